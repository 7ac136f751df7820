#pragma once
// Skeleton data: the set-up pose, skins and animations read from a skeleton JSON file.
//
// Format note (what the loader reads; every other key is ignored):
//   "skeleton": object, optional; nothing in it is read.
//   "bones": array, parents before children. Per bone:
//       "name" (string, required, unique), "parent" (name of an earlier bone; absent only
//       for roots), "length", "x", "y", "rotation" (degrees, counter-clockwise),
//       "scaleX", "scaleY" (default 1), "shearX", "shearY" (degrees).
//   "slots": array in draw order (first drawn first). Per slot:
//       "name" (required, unique), "bone" (required), "color" ("RRGGBBAA" or "RRGGBB" hex,
//       default white), "attachment" (set-up attachment name), "blend" ("normal",
//       "additive", "multiply", "screen").
//   "skins": either an object {skinName: {slotName: {attachmentName: attachment}}} or an
//       array of {"name": skinName, "attachments": {slotName: {attachmentName: attachment}}}.
//       Attachment: "type" (only "region", the default, is read; others are skipped),
//       "name" and "path" (the atlas region; default the attachment name), "x", "y",
//       "rotation", "scaleX", "scaleY", "width", "height", "color". Every region attachment
//       must name a region that the atlas has. The skin named "default" (else the first)
//       backs every other skin.
//   "animations": {animationName: {"bones": {boneName: {timelines}}, "slots": {slotName:
//       {timelines}}}}. Bone timelines: "rotate" keys {"time", "angle" (or "value")},
//       "translate" and "scale" keys {"time", "x", "y"}. Slot timelines: "color" (or
//       "rgba") keys {"time", "color"}, "attachment" keys {"time", "name" (null: none)}.
//       "time" defaults to 0. A key's "curve" shapes the way to the next key: "linear"
//       (default), "stepped", a cubic Bezier as an array [cx1, cy1, cx2, cy2] or as the
//       numbers "curve": cx1, "c2": cy1, "c3": cx2, "c4": cy2, all in 0..1 of the segment.
//   Values are offsets from the set-up pose: rotate adds degrees (no wrapping: 0 to 360 is
//   a full turn), translate adds points, scale multiplies. An animation lasts until its
//   last key.
//   The load scale multiplies bone x, y and length, attachment x, y, width and height, and
//   translate keys.
// Atlas keys read (Atlas.h has the layout): page line (a plain file name beside the atlas),
//   "size:"; region name line, "rotate:" (true/90: stored turned 90 degrees clockwise),
//   "xy:", "size:", "bounds:", "orig:", "offset:", "offsets:", "index:". "format:",
//   "filter:", "repeat:" and "pma:" are accepted and not used.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "skeleton/Atlas.h"

namespace skeleton {

struct Color4f {
    float r = 1, g = 1, b = 1, a = 1;
    Color4f() = default;
    Color4f(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4f& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4f& o) const { return !(*this == o); }
};

struct BoneData {
    std::string name;
    int parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

enum class SlotBlend { NORMAL, ADDITIVE, MULTIPLY, SCREEN };

struct SlotData {
    std::string name;
    int bone = 0;
    Color4f color;
    std::string attachment;  // empty: none
    SlotBlend blend = SlotBlend::NORMAL;
};

struct RegionAttachment {
    std::string name;
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color4f color;
    int page = 0;
    // Corners in bone space: bottom-left, bottom-right, top-right, top-left (x, y pairs).
    float corners[8] = {};
    // Texture coordinates of the same corners, 0..1; valid once the page size is known.
    float uvs[8] = {};
    // The region in the page, kept to redo the texture coordinates.
    int regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
    bool rotated = false;
    // The region lies within its page (known once the page size is); one that does not is
    // never drawn: it would show the page's other pictures or its edge.
    bool insidePage = true;
};

struct Skin {
    std::string name;
    // Per slot index: attachment name to attachment.
    std::vector<std::unordered_map<std::string, RegionAttachment>> attachments;
    const RegionAttachment* find(int slot, const std::string& name) const;
};

struct Curve {
    enum Type { LINEAR, STEPPED, BEZIER };
    Type type = LINEAR;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    // Shapes the fraction 0..1 of the way between two keys.
    float apply(float t) const;
};

struct BoneTimeline {
    enum Kind { ROTATE, TRANSLATE, SCALE };
    struct Key {
        float time = 0;
        float x = 0, y = 0;  // rotate: x is the angle
        Curve curve;
    };
    int bone = 0;
    Kind kind = ROTATE;
    std::vector<Key> keys;
};

struct ColorTimeline {
    struct Key {
        float time = 0;
        Color4f color;
        Curve curve;
    };
    int slot = 0;
    std::vector<Key> keys;
};

struct AttachmentTimeline {
    struct Key {
        float time = 0;
        bool none = false;
        std::string name;
    };
    int slot = 0;
    std::vector<Key> keys;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<BoneTimeline> bones;
    std::vector<ColorTimeline> colors;
    std::vector<AttachmentTimeline> attachments;
};

class SkeletonData {
public:
    // The one entry point for skeleton JSON: null, with the reason in `error`, when the
    // text is not a skeleton this runtime can show with this atlas. The text need not end
    // in a NUL.
    static std::shared_ptr<SkeletonData> parse(const char* json, size_t length, const Atlas& atlas, float scale = 1.f,
                                               std::string* error = nullptr);

    const std::vector<BoneData>& bones() const { return bones_; }
    const std::vector<SlotData>& slots() const { return slots_; }
    const std::vector<Skin>& skins() const { return skins_; }
    const std::vector<Animation>& animations() const { return animations_; }
    const std::vector<AtlasPage>& pages() const { return pages_; }
    int findBone(const std::string& name) const;
    int findSlot(const std::string& name) const;
    const Skin* findSkin(const std::string& name) const;
    const Skin* defaultSkin() const { return defaultSkin_ < 0 ? nullptr : &skins_[defaultSkin_]; }
    const Animation* findAnimation(const std::string& name) const;

    // Sets a page's pixel size when the atlas did not give it, and redoes the texture
    // coordinates of the attachments on it.
    void setPageSize(int page, int width, int height);
    // The attachments whose region lies outside its page, as "attachment (page WxH)"; the
    // loader and the delivery checker judge by it.
    std::vector<std::string> regionsOutsidePages() const;

private:
    friend class SkeletonJsonReader;
    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<Skin> skins_;
    std::vector<Animation> animations_;
    std::vector<AtlasPage> pages_;
    int defaultSkin_ = -1;
    std::unordered_map<std::string, int> boneIndex_, slotIndex_, animationIndex_;
};

}  // namespace skeleton
