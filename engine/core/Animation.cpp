/*
 * Builds a frame list that holds one reference per entry, taken in addFrame and given back in the
 * destructor.
 */
#include "core/Animation.h"

namespace engine {

Animation* Animation::create() {
    auto* a = new Animation();
    a->autorelease();
    return a;
}

Animation* Animation::create(const std::vector<Ref*>& frames, float delayPerUnit, unsigned loops) {
    Animation* a = create();
    for (Ref* f : frames) a->addFrame(f);
    a->delay_ = delayPerUnit;
    a->loops_ = loops;
    return a;
}

Animation::~Animation() {
    for (Ref* f : frames_) f->release();
}

void Animation::addFrame(Ref* frame) {
    // Null frames are skipped, so getFrameCount() can be lower than the number passed in.
    if (!frame) return;
    frame->retain();
    frames_.push_back(frame);
}

}  // namespace engine
