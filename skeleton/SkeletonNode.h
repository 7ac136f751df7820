#pragma once
// A scene-graph node that shows a skeleton: it advances its tracks with the frame loop and
// draws the region attachments of its slots. The skeleton's origin sits at the node's
// position; the node's colour and opacity tint every slot.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Node.h"
#include "core/Renderer.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"

namespace engine {
class Texture2D;
}

namespace skeleton {

class SkeletonNode : public engine::Node {
public:
    // From a skeleton JSON file and its atlas (asset names), the skeleton scaled by `scale`.
    // Null, with one log line naming the file, when either file or a page image is missing
    // or malformed.
    static SkeletonNode* createWithFile(const std::string& skeletonFile, const std::string& atlasFile,
                                        float scale = 1.f);
    ~SkeletonNode() override;

    // Tracks (see AnimationState): false with one log line for an unknown animation.
    bool setAnimation(int track, const std::string& name, bool loop);
    bool addAnimation(int track, const std::string& name, bool loop, float delay = 0.f);
    void clearTracks();
    void clearTrack(int track);
    const TrackEntry* getCurrent(int track) const { return state_->getCurrent(track); }
    // A one-shot reaction over the tracks below it: plays `name` once on `track`; when it
    // ends, the track is cleared and the skeleton goes back to its set-up pose, so what the
    // lower tracks play (the idle) shows again, and then `ended` runs. Setting, queueing on
    // or clearing the track before that drops `ended`. Its end is not told to the listener.
    bool playOnce(int track, const std::string& name, std::function<void()> ended = {});
    // Told the other completions (see AnimationState).
    void setCompletionListener(AnimationState::CompletionListener listener);
    void setTimeScale(float scale) { state_->setTimeScale(scale); }
    // The skeleton file it was made from (empty when made from data).
    const std::string& getSkeletonFile() const { return skeletonFile_; }

    // Bones and slots as the data sets them up.
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    // A slot by name, for its colour and attachment; null when there is none.
    Slot* findSlot(const std::string& slotName) { return skeleton_->findSlot(slotName); }
    // False when the slot is unknown.
    bool setSlotColor(const std::string& slotName, const Color4f& color);
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);

    Skeleton& getSkeleton() { return *skeleton_; }
    AnimationState& getState() { return *state_; }

    // The box around the shown attachments, in the parent's space.
    engine::Rect getBoundingBox() const override;

    void onEnter() override;
    void update(float dt) override;
    void draw(engine::Renderer* renderer, const engine::AffineTransform& transform) override;

private:
    SkeletonNode() = default;
    bool initWith(std::shared_ptr<SkeletonData> data, std::vector<engine::Texture2D*> pages);
    void trackCompleted(int track);

    std::string skeletonFile_;
    std::unique_ptr<Skeleton> skeleton_;
    std::unique_ptr<AnimationState> state_;
    AnimationState::CompletionListener listener_;
    std::map<int, std::function<void()>> onceTracks_;  // tracks playing a one-shot reaction
    std::vector<engine::Texture2D*> pages_;  // retained
    std::vector<engine::TexturedVertex> vertices_;
    std::vector<int> indices_;
    bool reportedPose_ = false;  // a pose that is not finite is said once
};

}  // namespace skeleton
