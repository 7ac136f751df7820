#pragma once
// Sprite frames (a rectangle of a texture, maybe trimmed or stored turned) and the
// cache of named frames read from packed sprite sheets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Types.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // The whole rectangle of the texture, untrimmed.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect);
    // rect: where the frame's pixels sit in the texture (pixels, origin top left), with the
    // frame's own unturned width and height; rotated: stored turned 90 degrees clockwise;
    // offset: of the trimmed rectangle's centre from the original's centre (y up);
    // originalSize: the frame's size before trimming.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return texture_; }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }

private:
    SpriteFrame() = default;
    Texture2D* texture_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

// What a plist sheet holds, read by the rules the cache loads sheets by (the delivery
// checker reads them by the same).
struct SheetFrame {
    std::string name;
    Rect rect;  // pixels in the texture, origin top left, unturned width and height
    bool rotated = false;
    Vec2 offset;
    Size original;
    std::vector<std::string> aliases;
};
struct SheetData {
    int format = 0;
    std::string textureFileName;  // from the metadata; empty when not given
    std::vector<SheetFrame> frames;
    std::vector<std::string> unreadable;  // frames whose entry cannot be read
};

class SpriteFrameCache {
public:
    // False, with the reason, when the bytes are not a plist sheet of a known format.
    static bool readSheet(const uint8_t* data, size_t size, SheetData* out, std::string* why);
    // Why a frame cannot be shown from a texture of this size; empty when it can.
    static std::string frameProblem(const SheetFrame& frame, int textureWidth, int textureHeight);

    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // Reads a plist sheet and the png of the same stem; false (and a log line) when
    // either is missing or the plist cannot be read. Loading a sheet twice is a no-op.
    bool addSpriteFramesWithFile(const std::string& plist);
    // The same from the plist's bytes, read already; `plist` names the sheet (its png's stem).
    bool addSpriteFramesWithData(const std::string& plist, const uint8_t* data, size_t size);
    // Each frame the sheet added, by the name it was added under.
    void forEachFrameOf(const std::string& plist,
                        const std::function<void(const std::string&, const SpriteFrame*)>& visit) const;
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when no sheet loaded so far has the frame.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The name a frame was added under; empty for a frame the cache does not hold.
    std::string nameOf(const SpriteFrame* frame) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    // Every sheet whose plist lies in `folder` (an asset path such as "game_x/").
    void removeSpriteFramesFromFolder(const std::string& folder);
    // Drops every frame; sprites showing one keep it.
    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    size_t getSpriteFrameCount() const { return frames_.size(); }

private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    std::map<std::string, SpriteFrame*> frames_;
    std::map<std::string, std::vector<std::string>> framesOfFile_;
};

}  // namespace engine
