// Skeleton JSON as an art tool or someone else may have written it, against a small fixed
// atlas: what parses is posed, animated on two tracks, re-skinned and measured.
#include "FuzzSupport.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Atlas.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"

namespace {
// Region a is upright and untrimmed. Region b is rotated and trimmed: 16 by 32 is kept of 20 by
// 36, with 2 pixels cut from each side, so attachments can meet both layouts.
const char kAtlas[] =
    "fuzz.png\n"
    "size: 64,64\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "a\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "b\n"
    "  rotate: true\n"
    "  xy: 16, 0\n"
    "  size: 16, 32\n"
    "  orig: 20, 36\n"
    "  offset: 2, 2\n"
    "  index: -1\n";

const skeleton::Atlas& atlas() {
    static const skeleton::Atlas a = [] {
        skeleton::Atlas parsed;
        // The size leaves out the literal's closing null byte, which is not part of the atlas
        // text. The parse runs once, and all inputs share the result.
        parsed.parse(kAtlas, sizeof kAtlas - 1);
        return parsed;
    }();
    return a;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    std::string error;
    std::shared_ptr<skeleton::SkeletonData> parsed =
        skeleton::SkeletonData::parse(reinterpret_cast<const char*>(data), size, atlas(), 1.f, &error);
    if (!parsed) return 0;
    std::shared_ptr<const skeleton::SkeletonData> skeletonData = parsed;
    skeleton::Skeleton body(skeletonData);
    body.setToSetupPose();
    body.updateWorldTransform();
    (void)body.bounds();
    skeleton::AnimationState state(skeletonData);
    int completions = 0;
    state.setCompletionListener([&completions](int) { ++completions; });
    for (const skeleton::Animation& animation : skeletonData->animations()) {
        state.setAnimation(0, animation.name, true);
        state.addAnimation(1, animation.name, false, 0.05f);
        // The steps cover no time at all, an ordinary frame, and jumps up to 10 s, 11.266 s in
        // total per animation. World transforms are recomputed after each apply, so the bounds
        // below measure the animated pose.
        for (float dt : {0.f, 0.016f, 0.25f, 1.f, 10.f}) {
            state.update(dt);
            state.apply(body);
            body.updateWorldTransform();
        }
        (void)body.bounds();
    }
    for (const skeleton::Skin& skin : skeletonData->skins()) {
        body.setSkin(skin.name);
        // The slots are reset after the skin change, so they start from the setup pose under the
        // new skin rather than from what the last animation left.
        body.setSlotsToSetupPose();
        body.updateWorldTransform();
        (void)body.bounds();
    }
    state.clearTracks();
    return 0;
}
