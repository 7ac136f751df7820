#pragma once
// Small pictures loaded from asset files share device pages (TexturePage), so that a scene
// of many of them draws in few calls. Pages are per group, the first folder of the asset
// path ("" at the root): leaving a game frees its folder's pictures and so its pages.
// Render targets, pictures made at run time, files outside the asset roots (downloads)
// and larger pictures keep a texture of their own.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace engine {

class Texture2D;
class TexturePage;

class TextureAtlas {
public:
    // Both sides at most this many pixels to join a page.
    static constexpr int kMaxImageSide = 512;

    TextureAtlas() = default;
    // Pages still held by textures live on without it.
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Off: textures loaded from now on keep their own (those placed stay where they are).
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Places a texture just loaded from the asset `filename` (found at `fullPath`) in a
    // page of its group; false when it stays alone.
    bool placeFile(Texture2D* texture, const std::string& filename, const std::string& fullPath);
    // Places a texture in a page of `group`; false when it stays alone.
    bool place(Texture2D* texture, const std::string& group);
    // The group of an asset: the first folder of its path under its root; false for a file
    // given by an absolute path or lying outside every root.
    static bool groupOf(const std::string& filename, const std::string& fullPath, std::string* group);
    // Pages of this atlas alive.
    size_t pageCount() const;

private:
    friend class TexturePage;
    static bool joins(const Texture2D* texture);
    void forget(TexturePage* page);

    bool enabled_ = true;
    std::map<std::string, std::vector<TexturePage*>> groups_;  // not owned: members own pages
};

}  // namespace engine
