/*
 * Turns skeleton JSON and a parsed atlas into data that skeletons and animation states share.
 * SkeletonData::parse runs a SkeletonJsonReader over the document in the order bones, slots,
 * skins, animations, since the later sections refer to the earlier ones by name and are stored
 * with indices. Attachment corners are worked out once while reading, in bone space. Texture
 * coordinates need the page size, so setPageSize fills them, either at the end of parse or when
 * the caller supplies a size.
 */
#include "skeleton/SkeletonData.h"

#include <algorithm>
#include <cmath>

#include "core/Json.h"

namespace skeleton {

namespace {

constexpr float kPi = 3.14159265358979323846f;

using Value = rapidjson::Value;

// One coordinate of a cubic curve whose end points are fixed at 0 and 1, so only the two control
// values are passed. With c1 = 0, c2 = 1 and s = 0.5 it gives 0.375 + 0.125 = 0.5.
float bezier(float c1, float c2, float s) {
    float u = 1 - s;
    return 3 * u * u * s * c1 + 3 * u * s * s * c2 + s * s * s;
}

// Reads two hex digits per channel; six digits leave alpha at 1. "ff8000" becomes 1, 128 / 255 and
// 0. On a wrong length or digit, out keeps its old value.
bool parseHex(const std::string& s, Color4f& out) {
    if (s.size() != 6 && s.size() != 8) return false;
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char ch = s[i * 2 + k];
            int d;
            if (ch >= '0' && ch <= '9') d = ch - '0';
            else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
            else return false;
            v = v * 16 + d;
        }
        c[i] = static_cast<float>(v) / 255.f;
    }
    out = Color4f(c[0], c[1], c[2], c[3]);
    return true;
}

}  // namespace

// Maps the fraction of time between two keys to the fraction of their values to blend. The ends
// are exact for each curve type, and a stepped curve holds the first key's value until the next
// key is reached.
float Curve::apply(float t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (type) {
        case LINEAR: return t;
        case STEPPED: return 0;
        case BEZIER: break;
    }
    // x(s) rises from 0 to 1 (control x values are kept in 0..1): find s for x = t.
    float lo = 0, hi = 1, s = t;
    // Halving 24 times narrows s to about 6e-8, near what a float can resolve. With both control x
    // at 0, x(s) is s cubed, so t = 0.125 finds s = 0.5; with both control y at 1 the result is
    // 0.875.
    for (int i = 0; i < 24; ++i) {
        s = (lo + hi) * 0.5f;
        if (bezier(cx1, cx2, s) < t) lo = s;
        else hi = s;
    }
    return bezier(cy1, cy2, (lo + hi) * 0.5f);
}

// The slot index selects a map of attachments by name. Null covers a slot out of range as well as
// an unknown name, which lets Skeleton::getAttachment go on to the default skin.
const RegionAttachment* Skin::find(int slot, const std::string& name) const {
    if (slot < 0 || static_cast<size_t>(slot) >= attachments.size()) return nullptr;
    auto it = attachments[slot].find(name);
    return it == attachments[slot].end() ? nullptr : &it->second;
}

// Reads one document into a SkeletonData; the first fault stops it with a reason.
class SkeletonJsonReader {
public:
    // The data and the atlas are held by reference, so both must outlive the reader.
    SkeletonJsonReader(SkeletonData& d, const Atlas& atlas, float scale) : d_(d), atlas_(atlas), scale_(scale) {}

    bool read(const Value& root) {
        if (!root.IsObject()) return fail("the document is not an object");
        // The order matters: slots look up bones, skins are sized by the slots and look them up,
        // and animations look up both. The first section that fails ends the reading.
        if (!readBones(root) || !readSlots(root) || !readSkins(root) || !readAnimations(root)) return false;
        return true;
    }
    const std::string& error() const { return error_; }

private:
    // Returns false so that callers can write return fail(...). Only the first reason is kept,
    // which is the one closest to the cause.
    bool fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    // A number member, `def` when absent; false when present but not a finite number.
    bool number(const Value& obj, const char* key, float def, float& out, float scale = 1.f) {
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) {
            // The default is stored as given, without the scale, so a caller whose default is a
            // length has to scale it beforehand, as readRegion does for width and height.
            out = def;
            return true;
        }
        if (!it->value.IsNumber()) return fail(std::string("\"") + key + "\" is not a number");
        double v = it->value.GetDouble() * scale;
        // The bound lies just under the largest float, so the narrowing below cannot overflow.
        if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return fail(std::string("\"") + key + "\" is out of range");
        out = static_cast<float>(v);
        return true;
    }
    // An absent optional member leaves out untouched, so callers preset it with their default, as
    // readSkin does with "region" for the type.
    bool string(const Value& obj, const char* key, std::string& out, bool required) {
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) {
            if (required) return fail(std::string("missing \"") + key + "\"");
            return true;
        }
        if (!it->value.IsString()) return fail(std::string("\"") + key + "\" is not a string");
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }
    bool color(const Value& obj, const char* key, Color4f& out) {
        std::string s;
        auto it = obj.FindMember(key);
        // An absent colour keeps the value the caller's object was created with.
        if (it == obj.MemberEnd()) return true;
        if (!it->value.IsString()) return fail(std::string("\"") + key + "\" is not a colour string");
        s.assign(it->value.GetString(), it->value.GetStringLength());
        if (!parseHex(s, out)) return fail("bad colour \"" + s + "\"");
        return true;
    }

    // Fills the bone list and its name index. A parent must already have been read, and this is
    // what lets updateWorldTransform work in a single pass from front to back.
    bool readBones(const Value& root) {
        auto it = root.FindMember("bones");
        if (it == root.MemberEnd()) return fail("no bones");
        if (!it->value.IsArray() || it->value.Empty()) return fail("\"bones\" is not a list of bones");
        for (const Value& b : it->value.GetArray()) {
            if (!b.IsObject()) return fail("a bone is not an object");
            BoneData bone;
            std::string parent;
            if (!string(b, "name", bone.name, true) || !string(b, "parent", parent, false)) return false;
            if (d_.boneIndex_.count(bone.name)) return fail("duplicate bone " + bone.name);
            // An empty parent name counts as no parent, and the bone stays a root.
            if (!parent.empty()) {
                auto p = d_.boneIndex_.find(parent);
                if (p == d_.boneIndex_.end()) return fail("bone " + bone.name + ": parent " + parent + " not before it");
                bone.parent = p->second;
            }
            // The load scale applies to lengths and positions only; angles, scales and shears have
            // no unit of length. With a load scale of 0.5, an x of 10 is stored as 5 and a
            // rotation of 90 stays 90.
            if (!number(b, "length", 0, bone.length, scale_) || !number(b, "x", 0, bone.x, scale_) ||
                !number(b, "y", 0, bone.y, scale_) || !number(b, "rotation", 0, bone.rotation) ||
                !number(b, "scaleX", 1, bone.scaleX) || !number(b, "scaleY", 1, bone.scaleY) ||
                !number(b, "shearX", 0, bone.shearX) || !number(b, "shearY", 0, bone.shearY))
                return false;
            // The index is taken before the push, when the list's size is the position the bone is
            // about to get.
            d_.boneIndex_[bone.name] = static_cast<int>(d_.bones_.size());
            d_.bones_.push_back(bone);
        }
        return true;
    }

    // Slots are optional, and their order in the document becomes the slot index that skins and
    // timelines use.
    bool readSlots(const Value& root) {
        auto it = root.FindMember("slots");
        if (it == root.MemberEnd()) return true;
        if (!it->value.IsArray()) return fail("\"slots\" is not a list");
        for (const Value& s : it->value.GetArray()) {
            if (!s.IsObject()) return fail("a slot is not an object");
            SlotData slot;
            std::string bone, blend;
            if (!string(s, "name", slot.name, true) || !string(s, "bone", bone, true) ||
                !string(s, "blend", blend, false) || !color(s, "color", slot.color))
                return false;
            auto a = s.FindMember("attachment");
            // A null attachment means the same as none. The name is not checked here, as skins are
            // read later; one that no skin resolves leaves the slot empty in the set-up pose.
            if (a != s.MemberEnd() && !a->value.IsNull()) {
                if (!a->value.IsString()) return fail("slot " + slot.name + ": attachment is not a string");
                slot.attachment.assign(a->value.GetString(), a->value.GetStringLength());
            }
            if (d_.slotIndex_.count(slot.name)) return fail("duplicate slot " + slot.name);
            auto b = d_.boneIndex_.find(bone);
            if (b == d_.boneIndex_.end()) return fail("slot " + slot.name + ": no bone " + bone);
            slot.bone = b->second;
            // Only these four blend names are accepted, with a missing one meaning normal; another
            // name fails the load instead of drawing the slot differently.
            if (blend.empty() || blend == "normal") slot.blend = SlotBlend::NORMAL;
            else if (blend == "additive") slot.blend = SlotBlend::ADDITIVE;
            else if (blend == "multiply") slot.blend = SlotBlend::MULTIPLY;
            else if (blend == "screen") slot.blend = SlotBlend::SCREEN;
            else return fail("slot " + slot.name + ": unknown blend " + blend);
            d_.slotIndex_[slot.name] = static_cast<int>(d_.slots_.size());
            d_.slots_.push_back(slot);
        }
        return true;
    }

    // Accepts two layouts: an object mapping skin names to their slots, or a list of objects with
    // "name" and "attachments". Both end in readSkin.
    bool readSkins(const Value& root) {
        auto it = root.FindMember("skins");
        if (it != root.MemberEnd()) {
            const Value& skins = it->value;
            if (skins.IsObject()) {
                for (auto m = skins.MemberBegin(); m != skins.MemberEnd(); ++m)
                    if (!readSkin(std::string(m->name.GetString(), m->name.GetStringLength()), m->value)) return false;
            } else if (skins.IsArray()) {
                for (const Value& s : skins.GetArray()) {
                    if (!s.IsObject()) return fail("a skin is not an object");
                    std::string name;
                    if (!string(s, "name", name, true)) return false;
                    auto a = s.FindMember("attachments");
                    // Stands in for a missing "attachments" member, so a skin without any is valid
                    // and empty. It is static because readSkin takes a reference and rapidjson
                    // values cannot be copied.
                    static const Value kEmpty(rapidjson::kObjectType);
                    if (!readSkin(name, a == s.MemberEnd() ? kEmpty : a->value)) return false;
                }
            } else {
                return fail("\"skins\" is neither an object nor a list");
            }
        }
        // The skin called "default" is the fallback for lookups; without one, the first skin read
        // takes that part. Duplicate names were refused, so at most one skin matches.
        for (size_t i = 0; i < d_.skins_.size(); ++i)
            if (d_.skins_[i].name == "default") d_.defaultSkin_ = static_cast<int>(i);
        if (d_.defaultSkin_ < 0 && !d_.skins_.empty()) d_.defaultSkin_ = 0;
        return true;
    }

    bool readSkin(const std::string& name, const Value& slots) {
        if (!slots.IsObject()) return fail("skin " + name + " is not an object");
        for (const Skin& s : d_.skins_)
            if (s.name == name) return fail("duplicate skin " + name);
        Skin skin;
        skin.name = name;
        // One map per slot, including slots this skin leaves empty, so the slot index can be used
        // directly. This is why the slots must be complete before skins are read.
        skin.attachments.resize(d_.slots_.size());
        for (auto m = slots.MemberBegin(); m != slots.MemberEnd(); ++m) {
            std::string slotName(m->name.GetString(), m->name.GetStringLength());
            int slot = d_.findSlot(slotName);
            if (slot < 0) return fail("skin " + name + ": no slot " + slotName);
            if (!m->value.IsObject()) return fail("skin " + name + ": slot " + slotName + " is not an object");
            for (auto a = m->value.MemberBegin(); a != m->value.MemberEnd(); ++a) {
                std::string attName(a->name.GetString(), a->name.GetStringLength());
                if (!a->value.IsObject()) return fail("attachment " + attName + " is not an object");
                std::string type = "region";
                if (!string(a->value, "type", type, false)) return false;
                // Other attachment types are skipped without an error, so looking one up later
                // finds nothing and the slot shows nothing for it.
                if (type != "region") continue;
                RegionAttachment att;
                if (!readRegion(attName, a->value, att)) return false;
                skin.attachments[slot][attName] = att;
            }
        }
        d_.skins_.push_back(std::move(skin));
        return true;
    }

    // Resolves the atlas region and works out the attachment's four corners in bone space.
    // att.name stays the key from the skin, which Skeleton::setSkin needs to find the same
    // attachment in another skin.
    bool readRegion(const std::string& name, const Value& v, RegionAttachment& att) {
        att.name = name;
        std::string path = name;
        // The region name is the attachment's key, replaced by "name" if present and then by
        // "path" if present, so "path" has the last word.
        if (!string(v, "name", path, false) || !string(v, "path", path, false)) return false;
        att.path = path;
        const AtlasRegion* region = atlas_.findRegion(path);
        if (!region) return fail("attachment " + name + ": the atlas has no region " + path);
        // Scaled here because number() leaves defaults alone. An untrimmed width of 100 at load
        // scale 0.5 defaults to 50, while an explicit "width" of 80 becomes 40.
        float defW = static_cast<float>(region->originalWidth) * scale_;
        float defH = static_cast<float>(region->originalHeight) * scale_;
        if (!number(v, "x", 0, att.x, scale_) || !number(v, "y", 0, att.y, scale_) ||
            !number(v, "rotation", 0, att.rotation) || !number(v, "scaleX", 1, att.scaleX) ||
            !number(v, "scaleY", 1, att.scaleY) || !number(v, "width", defW, att.width, scale_) ||
            !number(v, "height", defH, att.height, scale_) || !color(v, "color", att.color))
            return false;
        att.page = region->page;
        att.regionX = region->x;
        att.regionY = region->y;
        att.regionWidth = region->width;
        att.regionHeight = region->height;
        att.rotated = region->rotated;

        // A missing or zero original size would divide by zero just below, so 1 is used.
        float origW = region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : 1.f;
        float origH = region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : 1.f;
        // Attachment units per atlas pixel. The trimmed pixels are then placed inside the
        // untrimmed box, centred on the origin: original width 100, width 50, offset 10 and packed
        // width 60 give rsx = 0.5, x1 = -25 + 5 = -20 and x2 = -20 + 30 = 10.
        float rsx = att.width / origW * att.scaleX;
        float rsy = att.height / origH * att.scaleY;
        float x1 = -att.width / 2 * att.scaleX + region->offsetX * rsx;
        float y1 = -att.height / 2 * att.scaleY + region->offsetY * rsy;
        float x2 = x1 + static_cast<float>(region->width) * rsx;
        float y2 = y1 + static_cast<float>(region->height) * rsy;
        float rad = att.rotation * kPi / 180.f, c = std::cos(rad), s = std::sin(rad);
        // Bottom-left, bottom-right, top-right, top-left. setPageSize writes the texture
        // coordinates in the same corner order, so the two must change together.
        const float local[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
        for (int i = 0; i < 4; ++i) {
            float lx = local[i * 2], ly = local[i * 2 + 1];
            // Rotates about the attachment's own centre first and then moves by its position, so x
            // and y are not turned by the rotation.
            att.corners[i * 2] = att.x + lx * c - ly * s;
            att.corners[i * 2 + 1] = att.y + lx * s + ly * c;
        }
        // Values that are in range one by one can still overflow when multiplied above.
        for (float f : att.corners)
            if (!std::isfinite(f)) return fail("attachment " + name + " is out of range");
        return true;
    }

    // A key without a time sits at 0. Negative times are refused, so an animation's keys lie
    // between 0 and its duration.
    bool readTime(const Value& key, float& t) {
        if (!key.IsObject()) return fail("a key is not an object");
        if (!number(key, "time", 0, t)) return false;
        if (t < 0) return fail("a key has a negative time");
        return true;
    }

    // Without a "curve" member the key keeps its default curve. Otherwise it is a name, a list of
    // four numbers, or a first number continued by c2, c3 and c4.
    bool readCurve(const Value& key, Curve& curve) {
        auto it = key.FindMember("curve");
        if (it == key.MemberEnd()) return true;
        const Value& c = it->value;
        float v[4];
        if (c.IsString()) {
            std::string s(c.GetString(), c.GetStringLength());
            if (s == "stepped") curve.type = Curve::STEPPED;
            else if (s == "linear") curve.type = Curve::LINEAR;
            else return fail("unknown curve " + s);
            return true;
        }
        if (c.IsArray()) {
            // Entries after the fourth are ignored.
            if (c.Size() < 4) return fail("a Bezier curve needs four numbers");
            for (unsigned i = 0; i < 4; ++i) {
                if (!c[i].IsNumber()) return fail("a Bezier curve needs four numbers");
                v[i] = static_cast<float>(c[i].GetDouble());
            }
        } else if (c.IsNumber()) {
            // Missing parts default to 0, 1 and 1, so a lone "curve" of 0.25 gives the control
            // points (0.25, 0) and (1, 1).
            v[0] = static_cast<float>(c.GetDouble());
            if (!number(key, "c2", 0, v[1]) || !number(key, "c3", 1, v[2]) || !number(key, "c4", 1, v[3])) return false;
        } else {
            return fail("a curve is neither a name nor numbers");
        }
        // Checked before the clamping below, which would turn an infinite x into an ordinary 0 or
        // 1.
        for (float f : v)
            if (!std::isfinite(f)) return fail("a curve is out of range");
        curve.type = Curve::BEZIER;
        // Control x values outside 0..1 would make time run backwards.
        curve.cx1 = std::min(1.f, std::max(0.f, v[0]));
        // The y values are not clamped, so a curve may overshoot and carry a value past either
        // key.
        curve.cy1 = v[1];
        curve.cx2 = std::min(1.f, std::max(0.f, v[2]));
        curve.cy2 = v[3];
        return true;
    }

    template <class K>
    static void sortKeys(std::vector<K>& keys, float& duration) {
        // A stable sort keeps keys of equal time in document order. keyAt picks the last of them,
        // so two keys at one time make an instant jump to the later one.
        std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.time < b.time; });
        // The animation lasts until the latest key of its timelines: last keys at 0.8 and 1.2 give
        // 1.2.
        if (!keys.empty()) duration = std::max(duration, keys.back().time);
    }

    // Adds one timeline for each supported kind under a bone. An unknown bone fails the load, but
    // kinds other than rotate, translate and scale are passed over.
    bool readBoneTimelines(Animation& anim, const Value& bones) {
        if (!bones.IsObject()) return fail("animation " + anim.name + ": \"bones\" is not an object");
        for (auto m = bones.MemberBegin(); m != bones.MemberEnd(); ++m) {
            std::string boneName(m->name.GetString(), m->name.GetStringLength());
            int bone = d_.findBone(boneName);
            if (bone < 0) return fail("animation " + anim.name + ": no bone " + boneName);
            if (!m->value.IsObject()) return fail("animation " + anim.name + ": bone " + boneName + " is not an object");
            for (auto t = m->value.MemberBegin(); t != m->value.MemberEnd(); ++t) {
                std::string kindName(t->name.GetString(), t->name.GetStringLength());
                BoneTimeline tl;
                tl.bone = bone;
                if (kindName == "rotate") tl.kind = BoneTimeline::ROTATE;
                else if (kindName == "translate") tl.kind = BoneTimeline::TRANSLATE;
                else if (kindName == "scale") tl.kind = BoneTimeline::SCALE;
                else continue;
                if (!t->value.IsArray()) return fail("animation " + anim.name + ": a timeline is not a list");
                for (const Value& k : t->value.GetArray()) {
                    BoneTimeline::Key key;
                    if (!readTime(k, key.time) || !readCurve(k, key.curve)) return false;
                    if (tl.kind == BoneTimeline::ROTATE) {
                        // The angle may be stored under either name; "angle" wins when both are
                        // there.
                        const char* field = k.HasMember("angle") ? "angle" : "value";
                        if (!number(k, field, 0, key.x)) return false;
                    } else {
                        // A missing component must change nothing: scale keys multiply the set-up
                        // value, so theirs is 1, and translate keys add to it, so theirs is 0.
                        float def = tl.kind == BoneTimeline::SCALE ? 1.f : 0.f;
                        // Only translations are lengths; applying the load scale to scale keys
                        // would shrink the bone a second time.
                        float s = tl.kind == BoneTimeline::TRANSLATE ? scale_ : 1.f;
                        if (!number(k, "x", def, key.x, s) || !number(k, "y", def, key.y, s)) return false;
                    }
                    tl.keys.push_back(key);
                }
                // applyAnimation reads the first key without checking, so an empty timeline must
                // not be stored.
                if (tl.keys.empty()) continue;
                sortKeys(tl.keys, anim.duration);
                anim.bones.push_back(std::move(tl));
            }
        }
        return true;
    }

    // Adds the colour and attachment timelines of the slots. "color" and "rgba" are read alike,
    // and other kinds are skipped.
    bool readSlotTimelines(Animation& anim, const Value& slots) {
        if (!slots.IsObject()) return fail("animation " + anim.name + ": \"slots\" is not an object");
        for (auto m = slots.MemberBegin(); m != slots.MemberEnd(); ++m) {
            std::string slotName(m->name.GetString(), m->name.GetStringLength());
            int slot = d_.findSlot(slotName);
            if (slot < 0) return fail("animation " + anim.name + ": no slot " + slotName);
            if (!m->value.IsObject()) return fail("animation " + anim.name + ": slot " + slotName + " is not an object");
            for (auto t = m->value.MemberBegin(); t != m->value.MemberEnd(); ++t) {
                std::string kindName(t->name.GetString(), t->name.GetStringLength());
                if (kindName != "color" && kindName != "rgba" && kindName != "attachment") continue;
                if (!t->value.IsArray()) return fail("animation " + anim.name + ": a timeline is not a list");
                if (kindName == "attachment") {
                    AttachmentTimeline tl;
                    tl.slot = slot;
                    for (const Value& k : t->value.GetArray()) {
                        AttachmentTimeline::Key key;
                        if (!readTime(k, key.time)) return false;
                        auto n = k.FindMember("name");
                        // A missing or null name is a key that hides the attachment, kept apart
                        // from a name by the none flag.
                        if (n == k.MemberEnd() || n->value.IsNull()) key.none = true;
                        else if (n->value.IsString()) key.name.assign(n->value.GetString(), n->value.GetStringLength());
                        else return fail("animation " + anim.name + ": an attachment name is not a string");
                        // Attachment keys carry no curve: the slot switches at the key's time with
                        // no blend.
                        tl.keys.push_back(key);
                    }
                    if (tl.keys.empty()) continue;
                    sortKeys(tl.keys, anim.duration);
                    anim.attachments.push_back(std::move(tl));
                } else {
                    ColorTimeline tl;
                    tl.slot = slot;
                    for (const Value& k : t->value.GetArray()) {
                        ColorTimeline::Key key;
                        // A key without a colour keeps the default of a new key; it does not
                        // repeat the key before it.
                        if (!readTime(k, key.time) || !readCurve(k, key.curve) || !color(k, "color", key.color))
                            return false;
                        tl.keys.push_back(key);
                    }
                    if (tl.keys.empty()) continue;
                    sortKeys(tl.keys, anim.duration);
                    anim.colors.push_back(std::move(tl));
                }
            }
        }
        return true;
    }

    // Animations are optional, and either of their two sections may be missing. One with no
    // timelines is still stored and can be found by name.
    bool readAnimations(const Value& root) {
        auto it = root.FindMember("animations");
        if (it == root.MemberEnd()) return true;
        if (!it->value.IsObject()) return fail("\"animations\" is not an object");
        for (auto m = it->value.MemberBegin(); m != it->value.MemberEnd(); ++m) {
            Animation anim;
            anim.name.assign(m->name.GetString(), m->name.GetStringLength());
            if (d_.animationIndex_.count(anim.name)) return fail("duplicate animation " + anim.name);
            if (!m->value.IsObject()) return fail("animation " + anim.name + " is not an object");
            auto b = m->value.FindMember("bones");
            if (b != m->value.MemberEnd() && !readBoneTimelines(anim, b->value)) return false;
            auto s = m->value.FindMember("slots");
            if (s != m->value.MemberEnd() && !readSlotTimelines(anim, s->value)) return false;
            // The index is noted before the move, which empties anim, its name included.
            d_.animationIndex_[anim.name] = static_cast<int>(d_.animations_.size());
            d_.animations_.push_back(std::move(anim));
        }
        return true;
    }

    SkeletonData& d_;
    const Atlas& atlas_;
    float scale_;
    std::string error_;
};

// Gives either complete data or null with a reason. Nothing half-read escapes: on failure the only
// pointer to the data goes away here.
std::shared_ptr<SkeletonData> SkeletonData::parse(const char* json, size_t length, const Atlas& atlas, float scale,
                                                  std::string* error) {
    // Returns nullptr so that failing paths can report and return in one statement; error itself
    // may be null.
    auto setError = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (!json || length == 0) return setError("empty skeleton file");
    if (!std::isfinite(scale) || scale <= 0) return setError("bad load scale");
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, json, length, &why)) return setError("JSON error: " + why);
    auto data = std::shared_ptr<SkeletonData>(new SkeletonData());
    // The pages are copied before anything else because setPageSize checks its index against this
    // list. The atlas is not needed once parse returns.
    data->pages_ = atlas.pages();
    SkeletonJsonReader reader(*data, atlas, scale);
    if (!reader.read(doc)) return setError(reader.error());
    // Pages whose size the atlas gives get their texture coordinates now. The others have to wait
    // for a setPageSize call with the texture's size.
    for (size_t i = 0; i < data->pages_.size(); ++i)
        if (data->pages_[i].width > 0 && data->pages_[i].height > 0)
            data->setPageSize(static_cast<int>(i), data->pages_[i].width, data->pages_[i].height);
    return data;
}

int SkeletonData::findBone(const std::string& name) const {
    auto it = boneIndex_.find(name);
    return it == boneIndex_.end() ? -1 : it->second;
}

int SkeletonData::findSlot(const std::string& name) const {
    auto it = slotIndex_.find(name);
    return it == slotIndex_.end() ? -1 : it->second;
}

const Skin* SkeletonData::findSkin(const std::string& name) const {
    for (const Skin& s : skins_)
        if (s.name == name) return &s;
    return nullptr;
}

// The pointer leads into this object's own list, so a holder must keep the data alive, as
// AnimationState does with its shared pointer.
const Animation* SkeletonData::findAnimation(const std::string& name) const {
    auto it = animationIndex_.find(name);
    return it == animationIndex_.end() ? nullptr : &animations_[it->second];
}

// Recomputes the texture coordinates of the attachments on one page. It starts from the stored
// pixel values, so a later call with another size replaces the result cleanly. A bad page index or
// size changes nothing.
void SkeletonData::setPageSize(int page, int width, int height) {
    if (page < 0 || static_cast<size_t>(page) >= pages_.size() || width <= 0 || height <= 0) return;
    pages_[page].width = width;
    pages_[page].height = height;
    float pw = static_cast<float>(width), ph = static_cast<float>(height);
    for (Skin& skin : skins_) {
        for (auto& slot : skin.attachments) {
            for (auto& entry : slot) {
                RegionAttachment& a = entry.second;
                if (a.page != page) continue;
                float x = static_cast<float>(a.regionX), y = static_cast<float>(a.regionY);
                float w = static_cast<float>(a.regionWidth), h = static_cast<float>(a.regionHeight);
                // A turned region swaps its sides in the page: 30 by 10 unturned covers 10 by 30
                // pixels there.
                const float packedW = a.rotated ? h : w, packedH = a.rotated ? w : h;
                // Records whether the region fits: 30 pixels wide at x = 100 reaches 130 and does
                // not fit a page of 128. The coordinates are computed either way;
                // regionsOutsidePages reports the misfits.
                a.insidePage = x >= 0 && y >= 0 && w > 0 && h > 0 && x + packedW <= pw && y + packedH <= ph;
                if (a.rotated) {
                    // Stored turned clockwise: the unturned bottom-left sits at the top left.
                    float l = x / pw, r = (x + h) / pw, t = y / ph, b = (y + w) / ph;
                    // Follows the corner order of att.corners, each corner moved one place by the
                    // turn: bottom-right is found at the bottom left, top-right at the bottom
                    // right and top-left at the top right.
                    const float uv[8] = {l, t, l, b, r, b, r, t};
                    std::copy(uv, uv + 8, a.uvs);
                } else {
                    // Page pixels count downwards, so the bottom edge has the larger v. At x = 32
                    // and w = 64 on a page 128 wide, u runs from 0.25 to 0.75.
                    float l = x / pw, r = (x + w) / pw, t = y / ph, b = (y + h) / ph;
                    const float uv[8] = {l, b, r, b, r, t, l, t};
                    std::copy(uv, uv + 8, a.uvs);
                }
            }
        }
    }
}

// Depends on the flags set by setPageSize, so it is meaningful once the page sizes are known. A
// region used by several attachments is listed once for each of them.
std::vector<std::string> SkeletonData::regionsOutsidePages() const {
    std::vector<std::string> out;
    for (const Skin& skin : skins_)
        for (const auto& slot : skin.attachments)
            for (const auto& entry : slot) {
                const RegionAttachment& a = entry.second;
                if (a.insidePage || a.page < 0 || static_cast<size_t>(a.page) >= pages_.size()) continue;
                const AtlasPage& p = pages_[static_cast<size_t>(a.page)];
                out.push_back(a.path + " (page " + p.name + " " + std::to_string(p.width) + "x" +
                              std::to_string(p.height) + ")");
            }
    return out;
}

}  // namespace skeleton
