/*
 * Turns frame time into progress: an interval adds up dt and calls update() with the elapsed
 * fraction, an instant calls update(1) on its first step, and a repeat restarts its inner action
 * whenever that is done. startWithTarget() sets the target and resets the progress, so the same
 * object can run again.
 */
#include "core/Action.h"

#include <algorithm>

#include "core/Node.h"

namespace engine {

namespace {
// Frame steps of 1/60 s add up with rounding error; a hair short of the end is the end.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void Action::startWithTarget(Node* target) {
    target_ = target;
    originalTarget_ = target;
}

void Action::stop() { target_ = nullptr; }

void Action::update(float) {}

bool ActionInterval::initWithDuration(float duration) {
    duration_ = std::max(0.f, duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    finished_ = false;
}

void ActionInterval::step(float dt) {
    if (finished_) return;
    elapsed_ += dt;
    // A zero duration ends here on the first step, so the division below never sees zero.
    if (elapsed_ + kTimeEpsilon >= duration_) {
        finished_ = true;
        update(1.f);
        return;
    }
    update(static_cast<float>(elapsed_ / duration_));
}

bool ActionInterval::isDone() const { return finished_; }

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float) {
    if (done_) return;
    done_ = true;
    update(1.f);
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* r = new RepeatForever();
    r->inner_ = action;
    action->retain();
    r->autorelease();
    return r;
}

RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    inner_->step(dt);
    // Zero-length loops restart once per frame rather than spinning.
    int guard = 0;
    // With a 0.5 s inner action at 0.48 s, a dt of 0.1 s leaves 0.08 s, which the restarted action
    // takes in the same frame. A stop() from inside the step clears target_ and ends the loop.
    while (inner_->isDone() && target_ && guard++ < 1000) {
        double over = inner_->getElapsed() - inner_->getDuration();
        inner_->startWithTarget(target_);
        if (inner_->getDuration() <= 0.f) break;
        inner_->step(static_cast<float>(std::max(0.0, over)));
    }
}

const Action* RepeatForever::steppedChild() const { return inner_; }

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

}  // namespace engine
