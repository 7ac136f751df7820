#pragma once
// One device texture shared by several small pictures, so that the renderer can draw them
// in one call. Each picture lies in it with a border copied from its own edge pixels:
// linear filtering at its edges reads what it read as a texture of its own (clamped to the
// edge). Pictures are packed bottom-left on a skyline; a page that has no room is packed
// again, from its members' images, at the next size (a side or both longer by kFirstSide,
// up to kMaxSide), which takes back the space of members gone. Members keep the page
// alive; it goes with its last one. A white block in its far corner, which no member takes,
// lets the renderer draw solid colours from the page in one call with its pictures.
#include <cstddef>
#include <utility>
#include <vector>

#include "core/Ref.h"

namespace engine {

class GlRenderer;
class Texture2D;
class TextureAtlas;

class TexturePage : public Ref {
public:
    static constexpr int kFirstSide = 256;
    static constexpr int kMaxSide = 2048;
    static constexpr int kBorder = 2;
    static constexpr int kWhiteSide = 4;

    ~TexturePage() override;

    // Places the texture's picture, growing the page when needed; false when it cannot take
    // it even at kMaxSide. A member holds a reference to its page.
    bool add(Texture2D* texture);
    // Called by a member going away.
    void remove(Texture2D* texture);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t memberCount() const { return slots_.size(); }
    // Made on a renderer, every member in it.
    bool isOnDevice() const { return device_ != 0 && !pending_; }
    // The page on the device, made on first use and brought up to date with the members
    // placed since; 0 when it cannot be made.
    unsigned deviceTexture(GlRenderer* renderer);
    // Marks the page to go on the device at the end of this frame's updates, before it is
    // drawn: once, however often it grows meanwhile (a scene being built fills it picture
    // by picture).
    void uploadBeforeNextFrame() { due_ = true; }
    // Called by the director's renderer once a frame's updates are done: the pages marked
    // go on it.
    static void uploadDue(GlRenderer* renderer);
    // Called by a renderer going away: forget every page made on it.
    static void dropDeviceTextures(GlRenderer* renderer);
    // Pages alive in the process.
    static size_t liveCount();
    // Bytes of the pages on the device.
    static size_t deviceBytes();

private:
    friend class TextureAtlas;
    explicit TexturePage(TextureAtlas* atlas);

    // A member: the top left of its picture in the page (the border lies around it).
    struct Slot {
        Texture2D* texture = nullptr;
        int x = 0;
        int y = 0;
        bool uploaded = false;
    };
    // The skyline: over [x, x + width) the page is taken from the top down to y.
    struct Segment {
        int x = 0;
        int y = 0;
        int width = 0;
    };
    static int paddedWidth(const Texture2D* texture);
    static int paddedHeight(const Texture2D* texture);
    // Finds the highest room for a padded w x h box under the skyline of a page of the
    // given size and takes it.
    static bool placeOnSkyline(std::vector<Segment>& skyline, int pageWidth, int pageHeight, int w, int h,
                               Slot& slot);
    // Whether a padded box at (x, y) reaches the white corner.
    static bool reachesWhiteCorner(int pageWidth, int pageHeight, int x, int y, int w, int h);
    static void raiseSkyline(std::vector<Segment>& skyline, size_t at, const Segment& box);
    // Every member and `extra` packed anew at the smallest larger size that holds them;
    // false (nothing changed) when none up to kMaxSide does.
    bool repackLarger(Texture2D* extra);
    static std::vector<std::pair<int, int>> largerSizes(int width, int height);
    bool packAll(std::vector<Slot>& slots, int width, int height, std::vector<Segment>& skyline) const;
    void updatePlacements();
    void releaseDevice();
    bool createDevice(GlRenderer* renderer);
    void uploadPending();
    void upload(Slot& slot);

    TextureAtlas* atlas_ = nullptr;
    int width_ = kFirstSide;
    int height_ = kFirstSide;
    std::vector<Slot> slots_;
    std::vector<Segment> skyline_{Segment{0, 0, kFirstSide}};
    bool pending_ = false;  // some member is not on the device yet
    bool due_ = false;  // to go on the device before the next frame
    GlRenderer* owner_ = nullptr;
    unsigned device_ = 0;
};

}  // namespace engine
