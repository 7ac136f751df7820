#pragma once
// One posed instance of skeleton data: bones with their local and world transforms, and
// slots with their colour and shown attachment.
#include <memory>
#include <string>
#include <vector>

#include "core/Types.h"
#include "skeleton/SkeletonData.h"

namespace skeleton {

struct Bone {
    const BoneData* data = nullptr;
    int parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // Bone space to skeleton space, filled by updateWorldTransform.
    engine::AffineTransform world;
    // Every number of the world transform is finite: what hangs on it can be drawn.
    bool hasFinitePose() const;
};

struct Slot {
    const SlotData* data = nullptr;
    int bone = 0;
    Color4f color;
    const RegionAttachment* attachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& data() const { return *data_; }
    const std::shared_ptr<const SkeletonData>& sharedData() const { return data_; }
    std::vector<Bone>& bones() { return bones_; }
    const std::vector<Bone>& bones() const { return bones_; }
    std::vector<Slot>& slots() { return slots_; }
    const std::vector<Slot>& slots() const { return slots_; }
    Bone* findBone(const std::string& name);
    Slot* findSlot(const std::string& name);

    void setToSetupPose() {
        setBonesToSetupPose();
        setSlotsToSetupPose();
    }
    void setBonesToSetupPose();
    // Colours and attachments as the data sets them up.
    void setSlotsToSetupPose();
    void updateWorldTransform();
    // The first bone whose world transform is not finite (a scale that overflowed, say):
    // what hangs on it cannot be drawn. Null when the pose is sound.
    const Bone* firstNonFiniteBone() const;

    // The attachment of that name for the slot: the current skin first, then the default.
    const RegionAttachment* getAttachment(int slot, const std::string& name) const;
    // An empty name shows nothing; false when the slot or the attachment is unknown.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    // False (and nothing changes) when the data has no such skin.
    bool setSkin(const std::string& name);

    // Skeleton space corners of a slot's attachment (bottom-left, bottom-right, top-right,
    // top-left); false when it shows none.
    bool attachmentCorners(const Slot& slot, engine::Vec2 out[4]) const;
    // The box around every shown attachment in skeleton space; zero when none is shown.
    engine::Rect bounds() const;

private:
    std::shared_ptr<const SkeletonData> data_;
    const Skin* skin_ = nullptr;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
};

}  // namespace skeleton
