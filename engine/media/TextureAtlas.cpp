/*
 * Sorts small pictures from files into shared pages by group. placeFile derives the group from the
 * path and hands on to place, which tries the group's newest page and then a fresh one. Members
 * keep pages alive while groups_ only points at them, so a page calls forget as it is destroyed,
 * and an atlas that goes first clears the pages' pointers to it.
 */
#include "media/TextureAtlas.h"

#include <algorithm>

#include "media/FileUtils.h"
#include "media/Texture2D.h"
#include "media/TexturePage.h"

namespace engine {

TextureAtlas::~TextureAtlas() {
    for (auto& group : groups_)
        for (TexturePage* p : group.second) p->atlas_ = nullptr;
}

bool TextureAtlas::joins(const Texture2D* texture) {
    return texture && texture->getImage() && !texture->page() && texture->getPixelsWide() <= kMaxImageSide &&
           texture->getPixelsHigh() <= kMaxImageSide;
}

// With a root of "assets/", "assets/game_x/ui/a.png" gives "game_x" and "assets/a.png" gives an
// empty group. The root needs its closing slash, or the rest would begin with one and the group
// come out empty.
bool TextureAtlas::groupOf(const std::string& filename, const std::string& fullPath, std::string* group) {
    if (FileUtils::isAbsolutePath(filename)) return false;
    for (const std::string& root : FileUtils::getInstance()->getSearchPaths()) {
        if (fullPath.compare(0, root.size(), root) != 0) continue;
        const std::string inside = fullPath.substr(root.size());
        const size_t slash = inside.find('/');
        *group = slash == std::string::npos ? std::string() : inside.substr(0, slash);
        return true;
    }
    return false;
}

bool TextureAtlas::placeFile(Texture2D* texture, const std::string& filename, const std::string& fullPath) {
    std::string group;
    return enabled_ && joins(texture) && groupOf(filename, fullPath, &group) && place(texture, group);
}

bool TextureAtlas::place(Texture2D* texture, const std::string& group) {
    if (!enabled_ || !joins(texture)) return false;
    std::vector<TexturePage*>& pages = groups_[group];
    // Only the newest page takes more: the older ones were full.
    if (!pages.empty() && pages.back()->add(texture)) return true;
    auto* page = new TexturePage(this);
    pages.push_back(page);
    const bool placed = page->add(texture);
    // From now on its members hold it.
    page->release();
    // After a failed add the release above destroyed the page, and forget may have erased the
    // group, so `pages` must not be used here.
    return placed;
}

void TextureAtlas::forget(TexturePage* page) {
    for (auto it = groups_.begin(); it != groups_.end(); ++it) {
        auto& pages = it->second;
        auto found = std::find(pages.begin(), pages.end(), page);
        if (found == pages.end()) continue;
        pages.erase(found);
        if (pages.empty()) groups_.erase(it);
        return;
    }
}

size_t TextureAtlas::pageCount() const {
    size_t n = 0;
    for (const auto& group : groups_) n += group.second.size();
    return n;
}

}  // namespace engine
