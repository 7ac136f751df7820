/*
 * Holds the changing pose of one skeleton over shared, constant data. Callers change local bone
 * values and slots, through the set-up calls, an animation or directly; updateWorldTransform then
 * turns the local values into world transforms. attachmentCorners, bounds and the finite checks
 * read those world transforms, so they describe the pose as of the last update.
 */
#include "skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace skeleton {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.f;
}

// Bones and slots keep raw pointers into the data, which data_ keeps alive. The pointers must be
// in place before setToSetupPose, which reads through them.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    bones_.resize(data_->bones().size());
    for (size_t i = 0; i < bones_.size(); ++i) {
        bones_[i].data = &data_->bones()[i];
        bones_[i].parent = bones_[i].data->parent;
    }
    slots_.resize(data_->slots().size());
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].data = &data_->slots()[i];
        slots_[i].bone = slots_[i].data->bone;
    }
    setToSetupPose();
    updateWorldTransform();
}

Bone* Skeleton::findBone(const std::string& name) {
    int i = data_->findBone(name);
    return i < 0 ? nullptr : &bones_[i];
}

Slot* Skeleton::findSlot(const std::string& name) {
    int i = data_->findSlot(name);
    return i < 0 ? nullptr : &slots_[i];
}

void Skeleton::setBonesToSetupPose() {
    for (Bone& b : bones_) {
        const BoneData& d = *b.data;
        b.x = d.x;
        b.y = d.y;
        b.rotation = d.rotation;
        b.scaleX = d.scaleX;
        b.scaleY = d.scaleY;
        b.shearX = d.shearX;
        b.shearY = d.shearY;
    }
}

void Skeleton::setSlotsToSetupPose() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        s.color = s.data->color;
        s.attachment = s.data->attachment.empty() ? nullptr : getAttachment(static_cast<int>(i), s.data->attachment);
    }
}

void Skeleton::updateWorldTransform() {
    for (Bone& b : bones_) {
        // The two axes get their own angles, so shear can bend them apart. Rotation 90 with no
        // shear and unit scales gives an x axis of (0, 1) and a y axis of (-1, 0).
        float rx = (b.rotation + b.shearX) * kDegToRad;
        float ry = (b.rotation + 90.f + b.shearY) * kDegToRad;
        engine::AffineTransform local{std::cos(rx) * b.scaleX, std::sin(rx) * b.scaleX, std::cos(ry) * b.scaleY,
                                      std::sin(ry) * b.scaleY, b.x, b.y};
        // Parents come first in the data, so theirs is already done.
        b.world = b.parent < 0 ? local : bones_[b.parent].world.concat(local);
    }
}

const RegionAttachment* Skeleton::getAttachment(int slot, const std::string& name) const {
    if (skin_) {
        if (const RegionAttachment* a = skin_->find(slot, name)) return a;
    }
    const Skin* def = data_->defaultSkin();
    return def ? def->find(slot, name) : nullptr;
}

bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    int i = data_->findSlot(slotName);
    if (i < 0) return false;
    if (attachmentName.empty()) {
        slots_[i].attachment = nullptr;
        return true;
    }
    const RegionAttachment* a = getAttachment(i, attachmentName);
    if (!a) return false;
    slots_[i].attachment = a;
    return true;
}

bool Skeleton::setSkin(const std::string& name) {
    const Skin* skin = data_->findSkin(name);
    if (!skin) return false;
    // Set before the loop because getAttachment searches skin_. A slot whose attachment name is in
    // neither this skin nor the default one ends up showing nothing.
    skin_ = skin;
    // Slots keep showing the attachment of the same name from the new skin.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].attachment) continue;
        slots_[i].attachment = getAttachment(static_cast<int>(i), slots_[i].attachment->name);
    }
    return true;
}

// When false is returned, out is left unwritten. The stored corners already include the
// attachment's own offset, rotation and scale, so only the bone's transform is applied.
bool Skeleton::attachmentCorners(const Slot& slot, engine::Vec2 out[4]) const {
    if (!slot.attachment) return false;
    const engine::AffineTransform& m = bones_[slot.bone].world;
    const float* c = slot.attachment->corners;
    for (int i = 0; i < 4; ++i) out[i] = m.apply(engine::Vec2(c[i * 2], c[i * 2 + 1]));
    return true;
}

engine::Rect Skeleton::bounds() const {
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Slot& s : slots_) {
        engine::Vec2 v[4];
        if (!attachmentCorners(s, v)) continue;
        for (const engine::Vec2& p : v) {
            // The first corner seeds the box. Starting from the zeros instead would stretch a box
            // from 10 to 20 back to the origin.
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return any ? engine::Rect(minX, minY, maxX - minX, maxY - minY) : engine::Rect::ZERO;
}

bool Bone::hasFinitePose() const {
    for (float v : {world.a, world.b, world.c, world.d, world.tx, world.ty})
        if (!std::isfinite(v)) return false;
    return true;
}

// Bones are stored parents first, so the one returned is where the trouble starts, not a child
// that inherited it.
const Bone* Skeleton::firstNonFiniteBone() const {
    for (const Bone& b : bones_)
        if (!b.hasFinitePose()) return &b;
    return nullptr;
}

}  // namespace skeleton
