/*
 * Packs small pictures into shared pages, works out where each lies in texture coordinates and
 * copies them to a renderer's texture. Adding a picture first tries the room under the skyline;
 * failing that, the members are packed again at a larger size and the device texture is dropped.
 * The device side follows later: placing sets pending_, and deviceTexture creates the texture and
 * uploads the slots still missing. A set of live pages lets uploadDue and dropDeviceTextures reach
 * them. Nothing here locks, so calls belong on one thread.
 */
#include "media/TexturePage.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/Log.h"
#include "media/Image.h"
#include "media/GlRenderer.h"
#include "media/Texture2D.h"
#include "media/TextureAtlas.h"

namespace engine {

namespace {
// Every page alive, so a renderer going away can take back what it made.
std::set<TexturePage*>& livePages() {
    // Never deleted, so a page destroyed during static teardown can still erase itself from it.
    static auto* live = new std::set<TexturePage*>();
    return *live;
}

// The picture with kBorder copies of its edge pixels around it.
Image withBorder(const Image& image, int border) {
    const int w = image.width(), h = image.height();
    Image out(w + 2 * border, h + 2 * border);
    if (out.empty()) return out;
    // Clamping y repeats the first and last rows. With border 2 and height 10, output rows 0 to 2
    // copy picture row 0 and rows 11 to 13 copy row 9. Pixels are 4 bytes each.
    for (int y = 0; y < out.height(); ++y) {
        const uint8_t* row = image.data() + static_cast<size_t>(std::clamp(y - border, 0, h - 1)) * image.pitch();
        uint8_t* to = out.data() + static_cast<size_t>(y) * out.pitch();
        for (int b = 0; b < border; ++b) {
            std::memcpy(to + b * 4, row, 4);
            std::memcpy(to + (border + w + b) * 4, row + (w - 1) * 4, 4);
        }
        std::memcpy(to + border * 4, row, static_cast<size_t>(image.pitch()));
    }
    return out;
}
}  // namespace

TexturePage::TexturePage(TextureAtlas* atlas) : atlas_(atlas) { livePages().insert(this); }

TexturePage::~TexturePage() {
    releaseDevice();
    livePages().erase(this);
    if (atlas_) atlas_->forget(this);
}

size_t TexturePage::liveCount() { return livePages().size(); }

size_t TexturePage::deviceBytes() {
    size_t n = 0;
    for (const TexturePage* p : livePages())
        if (p->device_) n += static_cast<size_t>(p->width_) * static_cast<size_t>(p->height_) * 4;
    return n;
}

int TexturePage::paddedWidth(const Texture2D* texture) { return texture->getPixelsWide() + 2 * kBorder; }

int TexturePage::paddedHeight(const Texture2D* texture) { return texture->getPixelsHigh() + 2 * kBorder; }

// Refuses a texture that already has a page, so none holds two slots. The retain is the member's
// reference to the page. All placements are recomputed, because a repack moves the others and
// changes the size they are divided by.
bool TexturePage::add(Texture2D* texture) {
    if (!texture || !texture->getImage() || texture->page()) return false;
    Slot slot;
    slot.texture = texture;
    if (placeOnSkyline(skyline_, width_, height_, paddedWidth(texture), paddedHeight(texture), slot)) {
        slots_.push_back(slot);
        pending_ = true;
    } else if (!repackLarger(texture)) {
        return false;
    }
    texture->page_ = this;
    retain();
    updatePlacements();
    return true;
}

// Drops the slot alone. The skyline stays as it was, so the space is not used again until a
// repack, and the other members keep their coordinates.
void TexturePage::remove(Texture2D* texture) {
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.texture == texture; }),
                 slots_.end());
}

// Tries segments' left ends as the box's left edge and keeps the smallest y, on a tie the narrower
// segment. Segments are sorted by x and cover the whole page width, so the inner loop needs no
// bounds check. With segments (x 0, y 54, width 104) and (104, 0, 152) on a 256 page, a 60 x 60
// box goes to x 104, y 0, and the slot becomes (106, 2), inside the border.
bool TexturePage::placeOnSkyline(std::vector<Segment>& skyline, int pageWidth, int pageHeight, int w, int h,
                                 Slot& slot) {
    size_t best = skyline.size();
    int bestY = pageHeight, bestWidth = 0;
    for (size_t i = 0; i < skyline.size() && skyline[i].x + w <= pageWidth; ++i) {
        // The box rests on the lowest point of the segments it spans.
        int y = 0;
        for (size_t j = i, spanned = 0; spanned < static_cast<size_t>(w); spanned += skyline[j].width, ++j)
            y = std::max(y, skyline[j].y);
        if (y + h > pageHeight || reachesWhiteCorner(pageWidth, pageHeight, skyline[i].x, y, w, h)) continue;
        if (y < bestY || (y == bestY && skyline[i].width < bestWidth)) {
            best = i;
            bestY = y;
            bestWidth = skyline[i].width;
        }
    }
    if (best == skyline.size()) return false;
    slot.x = skyline[best].x + kBorder;
    slot.y = bestY + kBorder;
    raiseSkyline(skyline, best, Segment{skyline[best].x, bestY + h, w});
    return true;
}

bool TexturePage::reachesWhiteCorner(int pageWidth, int pageHeight, int x, int y, int w, int h) {
    return x + w > pageWidth - kWhiteSide && y + h > pageHeight - kWhiteSide;
}

// Inserting {104, 60, 60} before segment (104, 0, 152) gives end 164: 60 of that segment lies
// under the box, so it becomes (164, 0, 92). The widths still add up to the page's, as
// placeOnSkyline needs.
void TexturePage::raiseSkyline(std::vector<Segment>& skyline, size_t at, const Segment& box) {
    skyline.insert(skyline.begin() + static_cast<long>(at), box);
    // What the box spans is now under it.
    const int end = box.x + box.width;
    for (size_t i = at + 1; i < skyline.size() && skyline[i].x < end;) {
        const int under = end - skyline[i].x;
        if (skyline[i].width <= under) {
            skyline.erase(skyline.begin() + static_cast<long>(i));
            continue;
        }
        skyline[i].x += under;
        skyline[i].width -= under;
        break;
    }
    for (size_t i = 0; i + 1 < skyline.size();) {
        if (skyline[i].y == skyline[i + 1].y) {
            skyline[i].width += skyline[i + 1].width;
            skyline.erase(skyline.begin() + static_cast<long>(i + 1));
        } else {
            ++i;
        }
    }
}

// Reorders and overwrites the slots even when it then fails, so it must be given a copy. A later
// attempt starts from a fresh skyline.
bool TexturePage::packAll(std::vector<Slot>& slots, int width, int height, std::vector<Segment>& skyline) const {
    // Tallest first leaves the fewest holes under the skyline.
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        if (paddedHeight(a.texture) != paddedHeight(b.texture))
            return paddedHeight(a.texture) > paddedHeight(b.texture);
        return paddedWidth(a.texture) > paddedWidth(b.texture);
    });
    skyline.assign(1, Segment{0, 0, width});
    for (Slot& s : slots) {
        s.uploaded = false;
        if (!placeOnSkyline(skyline, width, height, paddedWidth(s.texture), paddedHeight(s.texture), s)) return false;
    }
    return true;
}

std::vector<std::pair<int, int>> TexturePage::largerSizes(int width, int height) {
    // Grown in steps of kFirstSide on one side or both, at most twice as long as wide,
    // smallest first: the page stays close to what it holds.
    std::vector<std::pair<int, int>> sizes;
    for (int w = width; w <= kMaxSide; w += kFirstSide)
        for (int h = height; h <= kMaxSide; h += kFirstSide)
            if ((w != width || h != height) && w <= 2 * h && h <= 2 * w) sizes.emplace_back(w, h);
    // From 256 x 256 this gives 256 x 512, 512 x 256, then 512 x 512. At 2048 x 2048 the list is
    // empty and the page cannot grow.
    std::stable_sort(sizes.begin(), sizes.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        return a.first * a.second < b.first * b.second;
    });
    return sizes;
}

// Works on a copy of the slots, so failing at every size leaves the page and its device texture as
// they were.
bool TexturePage::repackLarger(Texture2D* extra) {
    std::vector<Slot> all = slots_;
    Slot added;
    added.texture = extra;
    all.push_back(added);
    for (const auto& size : largerSizes(width_, height_)) {
        std::vector<Segment> skyline;
        if (!packAll(all, size.first, size.second, skyline)) continue;
        // Every member moves: the old device page no longer fits them.
        releaseDevice();
        slots_ = std::move(all);
        skyline_ = std::move(skyline);
        width_ = size.first;
        height_ = size.second;
        // releaseDevice set this from the old slots, which are empty when the first picture is
        // already too big for the starting size.
        pending_ = true;
        return true;
    }
    return false;
}

// The border is left out: a picture 56 pixels wide at x 106 on a 256 page gets offsetU 106/256 =
// 0.414 and scaleU 56/256 = 0.219.
void TexturePage::updatePlacements() {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (const Slot& s : slots_) {
        Texture2D::Placement& p = s.texture->placement_;
        p.offsetU = static_cast<float>(s.x) / w;
        p.offsetV = static_cast<float>(s.y) / h;
        p.scaleU = static_cast<float>(s.texture->getPixelsWide()) / w;
        p.scaleV = static_cast<float>(s.texture->getPixelsHigh()) / h;
    }
}

void TexturePage::releaseDevice() {
    // A draw still queued with it is sent first.
    if (owner_) owner_->deleteTexture(device_);
    device_ = 0;
    owner_ = nullptr;
    for (Slot& s : slots_) s.uploaded = false;
    pending_ = !slots_.empty();
}

bool TexturePage::createDevice(GlRenderer* renderer) {
    device_ = renderer->createTexture(width_, height_, nullptr);
    if (!device_) {
        log("TexturePage: cannot create a %dx%d texture", width_, height_);
        return false;
    }
    owner_ = renderer;
    // On a 256 x 256 page the block covers 252 to 255 on both axes, and the point noted is 254/256
    // = 0.992.
    const Image white(kWhiteSide, kWhiteSide, Color4B(255, 255, 255, 255));
    renderer->updateTexture(device_, width_ - kWhiteSide, height_ - kWhiteSide, kWhiteSide, kWhiteSide, white.data());
    // Its middle: linear filtering there reads white alone.
    renderer->noteSolidTexel(device_, (static_cast<float>(width_) - kWhiteSide / 2.f) / static_cast<float>(width_),
                             (static_cast<float>(height_) - kWhiteSide / 2.f) / static_cast<float>(height_));
    return true;
}

// A page made on another renderer is released there first. Creation comes before the uploads,
// which need both device_ and owner_.
unsigned TexturePage::deviceTexture(GlRenderer* renderer) {
    if (!renderer) return 0;
    if (owner_ && owner_ != renderer) releaseDevice();
    if (!device_ && !createDevice(renderer)) return 0;
    if (pending_) uploadPending();
    return device_;
}

void TexturePage::uploadPending() {
    // Only space no queued draw reads is written: members are never placed where others lie.
    for (Slot& s : slots_)
        if (!s.uploaded) upload(s);
    pending_ = false;
}

void TexturePage::upload(Slot& slot) {
    Image padded = withBorder(*slot.texture->getImage(), kBorder);
    if (padded.empty() || !owner_)
        log("TexturePage: cannot upload a %dx%d picture", padded.width(), padded.height());
    else
        owner_->updateTexture(device_, slot.x - kBorder, slot.y - kBorder, padded.width(), padded.height(),
                              padded.data());
    // Set after a failure too, so a picture that cannot be sent is not logged again on each use.
    slot.uploaded = true;
}

// The mark is cleared before the upload, so a failed creation is not repeated here until the page
// is marked again.
void TexturePage::uploadDue(GlRenderer* renderer) {
    if (!renderer || renderer != GlRenderer::current()) return;
    for (TexturePage* p : livePages()) {
        if (!p->due_) continue;
        p->due_ = false;
        p->deviceTexture(renderer);
    }
}

// releaseDevice still calls deleteTexture on the renderer, so this has to run before the renderer
// is torn down.
void TexturePage::dropDeviceTextures(GlRenderer* renderer) {
    for (TexturePage* p : livePages())
        if (p->owner_ == renderer) p->releaseDevice();
}

}  // namespace engine
