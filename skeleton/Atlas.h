#pragma once
// The text atlas: texture pages and the named regions packed into them.
//
// Layout: a page starts with its image file name on a line of its own (at the start of
// the file or after a blank line), followed by "key: value" lines for the page; then
// region blocks, each a name line followed by its "key: value" lines.
//   page keys read:   size: w,h (pixels; optional, the texture's own size otherwise)
//                     format:, filter:, repeat:, pma: are accepted and ignored
//   region keys read: rotate: true|false|90|0 (true/90: stored turned 90 degrees clockwise)
//                     xy: x,y        top-left pixel in the page (y down)
//                     size: w,h      packed (trimmed) size, unturned
//                     bounds: x,y,w,h  the same as xy + size in one line
//                     orig: w,h      size before trimming (default: size)
//                     offset: x,y    of the packed pixels inside orig, from its bottom left
//                     offsets: x,y,w,h  the same as offset + orig in one line
//                     index: n       (default -1)
//   other keys are ignored.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace skeleton {

struct AtlasPage {
    std::string name;  // image file, relative to the atlas file's folder
    int width = 0;     // 0: not given, taken from the texture
    int height = 0;
};

struct AtlasRegion {
    std::string name;
    int page = 0;
    int x = 0, y = 0;          // top-left pixel in the page
    int width = 0, height = 0;  // packed size, unturned
    bool rotated = false;
    float offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
};

class Atlas {
public:
    // Parses atlas text; false with a reason in `error` when it is malformed.
    bool parse(const char* text, size_t length, std::string* error = nullptr);

    const std::vector<AtlasPage>& pages() const { return pages_; }
    const std::vector<AtlasRegion>& regions() const { return regions_; }
    // Null when there is no region of that name.
    const AtlasRegion* findRegion(const std::string& name) const;

private:
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
    std::unordered_map<std::string, size_t> byName_;
};

}  // namespace skeleton
