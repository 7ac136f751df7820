#pragma once
// A named list of frames shown one per delay unit by the Animate action.
#include <string>
#include <vector>

#include "core/Ref.h"

namespace engine {

class Animation : public Ref {
public:
    // Frames are the media layer's sprite frames, held as references.
    static Animation* create(const std::vector<Ref*>& frames, float delayPerUnit, unsigned loops = 1);
    static Animation* create();
    ~Animation() override;
    void addFrame(Ref* frame);
    size_t getFrameCount() const { return frames_.size(); }
    Ref* getFrame(size_t index) const { return frames_[index]; }
    void setDelayPerUnit(float delay) { delay_ = delay; }
    float getDelayPerUnit() const { return delay_; }
    void setLoops(unsigned loops) { loops_ = loops; }
    unsigned getLoops() const { return loops_; }
    float getDuration() const { return delay_ * static_cast<float>(frames_.size()) * static_cast<float>(loops_); }

private:
    std::vector<Ref*> frames_;
    float delay_ = 0.f;
    unsigned loops_ = 1;
};

}  // namespace engine
