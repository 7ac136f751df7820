#include "core/IntervalActions.h"

#include <algorithm>
#include <cmath>

#include "core/Animation.h"
#include "core/Node.h"

namespace engine {

namespace {
// Slack for comparing elapsed times: t is a float, so t times the duration can fall a hair short
// of a child's end.
constexpr double kTimeEpsilon = 1e-6;

// The end value is set when the action's own time ends (its last step, or its container's,
// hands it exactly 1). An eased time past 1 (back-out, elastic) is applied as it comes, so
// the overshoot shows.
bool endsAt(float t) { return t == 1.f; }

template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

// From 200 to 100 at t 0.25 gives 175. The clamp matters for eased time below 0: from 0 to 255 at
// t -0.1 the raw value is -25.5, which would not fit a byte.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    float v = a + (static_cast<float>(b) - a) * t;
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 255.f)));
}

// One coordinate of a cubic Bezier curve, with a and d as the ends. For 0, 0, 10, 10 at t 0.5 it
// gives 3.75 + 1.25 = 5.
float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1.f - t;
    return u * u * u * a + 3.f * t * u * u * b + 3.f * t * t * u * c + t * t * t * d;
}

// Sums for children that run in turn, takes the longest for children that run together: lengths 1
// and 2 give 3 or 2. An empty list gives 0.
float durationOf(const std::vector<FiniteTimeAction*>& actions, bool sum) {
    float total = 0.f;
    for (FiniteTimeAction* a : actions) total = sum ? total + a->getDuration() : std::max(total, a->getDuration());
    return total;
}

// Drops nulls, so the containers can use their children unchecked. An action listed twice is
// retained twice, which matches the release per entry in the destructors.
std::vector<FiniteTimeAction*> retainedNonNull(const std::vector<FiniteTimeAction*>& in) {
    std::vector<FiniteTimeAction*> out;
    for (FiniteTimeAction* a : in) {
        if (!a) continue;
        a->retain();
        out.push_back(a);
    }
    return out;
}

std::vector<FiniteTimeAction*> clonedAll(const std::vector<FiniteTimeAction*>& in) {
    std::vector<FiniteTimeAction*> out;
    for (FiniteTimeAction* a : in) out.push_back(a->clone());
    return out;
}
}  // namespace

// DelayTime

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}

DelayTime* DelayTime::clone() const { return create(duration_); }

// MoveBy / MoveTo

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->delta_ = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Equal at first, so the opening update sees no outside movement.
    start_ = previous_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (!target_) return;
    // Fold in whatever else moved the node since the last step.
    start_ += target_->getPosition() - previous_;
    Vec2 p = endsAt(t) ? start_ + delta_ : start_ + delta_ * t;
    target_->setPosition(p);
    previous_ = p;
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->end_ = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t) {
    if (!target_) return;
    target_->setPosition(endsAt(t) ? end_ : start_ + (end_ - start_) * t);
}

MoveTo* MoveTo::clone() const { return create(duration_, end_); }

// JumpBy / JumpTo

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    auto* a = new JumpBy();
    a->initWithDuration(duration);
    a->delta_ = delta;
    a->height_ = height;
    // A negative count becomes 0, which leaves a straight move without any lift.
    a->jumps_ = std::max(0, jumps);
    return autoreleased(a);
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}

void JumpBy::update(float t) {
    if (!target_) return;
    start_ += target_->getPosition() - previous_;
    Vec2 p;
    if (endsAt(t)) {
        p = start_ + delta_;
    } else {
        float frac = std::fmod(t * static_cast<float>(jumps_), 1.f);
        float lift = height_ * 4.f * frac * (1.f - frac);
        p = start_ + Vec2(delta_.x * t, delta_.y * t + lift);
    }
    target_->setPosition(p);
    previous_ = p;
}

JumpBy* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
    auto* a = new JumpTo();
    a->initWithDuration(duration);
    a->end_ = position;
    a->height_ = height;
    a->jumps_ = std::max(0, jumps);
    return autoreleased(a);
}

void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    // Must follow the base call, which records start_.
    delta_ = end_ - start_;
}

void JumpTo::update(float t) {
    if (endsAt(t) && target_) {
        target_->setPosition(end_);
        return;
    }
    JumpBy::update(t);
}

JumpTo* JumpTo::clone() const { return create(duration_, end_, height_, jumps_); }

// ScaleTo / ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->endX_ = sx;
    a->endY_ = sy;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    if (endsAt(t)) {
        target_->setScale(endX_, endY_);
        return;
    }
    target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::create(float duration, float factor) { return create(duration, factor, factor); }

ScaleBy* ScaleBy::create(float duration, float fx, float fy) {
    auto* a = new ScaleBy();
    a->initWithDuration(duration);
    a->factorX_ = fx;
    a->factorY_ = fy;
    return autoreleased(a);
}

// Turns the factors into absolute end scales once the base has read the start: scale 2 with factor
// 1.5 ends at 3. Starting again multiplies the scale the node has by then.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

// Passes the factors and not the computed ends, so the clone scales relative to its own target.
ScaleBy* ScaleBy::clone() const { return create(duration_, factorX_, factorY_); }

// RotateTo / RotateBy

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->end_ = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // Takes the shorter way round, between -180 and 180 degrees. From 350 to 10 the difference is
    // -340, which becomes 20, so the node turns forward and finishes at 370.
    diff_ = std::remainder(end_ - start_, 360.f);
}

void RotateTo::update(float t) {
    if (!target_) return;
    if (endsAt(t)) {
        // Land on the exact target when it is within half a turn; else on its equivalent.
        target_->setRotation(std::fabs(end_ - start_) <= 180.f ? end_ : start_ + diff_);
        return;
    }
    target_->setRotation(start_ + diff_ * t);
}

RotateTo* RotateTo::clone() const { return create(duration_, end_); }

RotateBy* RotateBy::create(float duration, float degrees) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->delta_ = degrees;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(endsAt(t) ? start_ + delta_ : start_ + delta_ * t);
}

RotateBy* RotateBy::clone() const { return create(duration_, delta_); }

// Fades

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->end_ = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (target_) target_->setOpacity(endsAt(t) ? end_ : lerpByte(start_, end_, t));
}

FadeTo* FadeTo::clone() const { return create(duration_, end_); }

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    // Sets the end value only; nothing here resets the node to transparent first.
    a->end_ = 255;
    return autoreleased(a);
}

FadeIn* FadeIn::clone() const { return create(duration_); }

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->end_ = 0;
    return autoreleased(a);
}

FadeOut* FadeOut::clone() const { return create(duration_); }

// TintTo

TintTo* TintTo::create(float duration, const Color3B& color) {
    auto* a = new TintTo();
    a->initWithDuration(duration);
    a->end_ = color;
    return autoreleased(a);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getColor();
}

void TintTo::update(float t) {
    if (!target_) return;
    if (endsAt(t)) {
        target_->setColor(end_);
        return;
    }
    target_->setColor(Color3B(lerpByte(start_.r, end_.r, t), lerpByte(start_.g, end_.g, t), lerpByte(start_.b, end_.b, t)));
}

TintTo* TintTo::clone() const { return create(duration_, end_); }

// Bezier

BezierBy* BezierBy::create(float duration, const BezierConfig& config) {
    auto* a = new BezierBy();
    a->initWithDuration(duration);
    a->config_ = config;
    return autoreleased(a);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}

void BezierBy::update(float t) {
    if (!target_) return;
    start_ += target_->getPosition() - previous_;
    const BezierConfig& c = config_;
    Vec2 offset = endsAt(t) ? c.endPosition
                           : Vec2(bezierAt(0, c.controlPoint1.x, c.controlPoint2.x, c.endPosition.x, t),
                                  bezierAt(0, c.controlPoint1.y, c.controlPoint2.y, c.endPosition.y, t));
    Vec2 p = start_ + offset;
    target_->setPosition(p);
    previous_ = p;
}

BezierBy* BezierBy::clone() const { return create(duration_, config_); }

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
    auto* a = new BezierTo();
    a->initWithDuration(duration);
    a->absolute_ = config;
    return autoreleased(a);
}

// Converts the absolute points to offsets from the recorded start. absolute_ stays untouched, so
// the action can start again from another place and still reach the same end.
void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    config_.controlPoint1 = absolute_.controlPoint1 - start_;
    config_.controlPoint2 = absolute_.controlPoint2 - start_;
    config_.endPosition = absolute_.endPosition - start_;
}

void BezierTo::update(float t) {
    if (endsAt(t) && target_) {
        target_->setPosition(absolute_.endPosition);
        return;
    }
    BezierBy::update(t);
}

BezierTo* BezierTo::clone() const { return create(duration_, absolute_); }

// Sequence

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Sequence();
    a->actions_ = retainedNonNull(actions);
    a->initWithDuration(durationOf(a->actions_, true));
    float at = 0.f;
    // Notes when each child begins: lengths 1, 2 and 0.5 give starts 0, 1 and 3. Child durations
    // must not change afterwards, as neither these nor the total are recomputed.
    for (FiniteTimeAction* child : a->actions_) {
        a->starts_.push_back(at);
        at += child->getDuration();
    }
    return autoreleased(a);
}

Sequence::~Sequence() {
    for (FiniteTimeAction* a : actions_) a->release();
}

void Sequence::settleOn(size_t next) {
    next_ = next;
    current_ = next < actions_.size() ? actions_[next] : nullptr;
    currentStart_ = next < starts_.size() ? starts_[next] : 0.f;
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    settleOn(0);
    currentStarted_ = false;
}

void Sequence::stop() {
    if (currentStarted_ && current_) current_->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    double now = t >= 1.f ? duration_ : static_cast<double>(t) * duration_;
    // Each step may remove the target or stop this sequence: re-check after each.
    while (current_ && target_) {
        FiniteTimeAction* child = current_;
        double start = currentStart_;
        double length = child->getDuration();
        if (now + kTimeEpsilon < start) break;
        if (!currentStarted_) {
            child->startWithTarget(target_);
            currentStarted_ = true;
        }
        if (now + kTimeEpsilon >= start + length) {
            child->update(1.f);
            child->stop();
            currentStarted_ = false;
            settleOn(next_ + 1);
            continue;
        }
        child->update(static_cast<float>((now - start) / length));
        break;
    }
}

Sequence* Sequence::clone() const {
    // Children carry running state, so the copy gets clones of its own and does not share them.
    Sequence* s = create(clonedAll(actions_));
    s->setTag(tag_);
    return s;
}

// Spawn

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Spawn();
    a->actions_ = retainedNonNull(actions);
    a->initWithDuration(durationOf(a->actions_, false));
    return autoreleased(a);
}

Spawn::~Spawn() {
    for (FiniteTimeAction* a : actions_) a->release();
}

// Starts all children together, each reading the node before any of them has changed it. This also
// sizes done_, which stop() and update() index by child, so it has to run before them.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    done_.assign(actions_.size(), false);
    for (FiniteTimeAction* child : actions_) child->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!done_[i]) actions_[i]->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    double now = t >= 1.f ? duration_ : static_cast<double>(t) * duration_;
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        if (done_[i]) continue;
        double length = actions_[i]->getDuration();
        if (now + kTimeEpsilon >= length) {
            // Marked before the call, so if the child's update stops this action, stop() passes
            // over that child.
            done_[i] = true;
            actions_[i]->update(1.f);
            actions_[i]->stop();
        } else {
            actions_[i]->update(static_cast<float>(now / length));
        }
    }
}

Spawn* Spawn::clone() const { return create(clonedAll(actions_)); }

// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    // No action to repeat gives null instead of an object, so callers must check the result.
    if (!action) return nullptr;
    auto* a = new Repeat();
    a->inner_ = action;
    action->retain();
    a->times_ = times;
    a->initWithDuration(action->getDuration() * static_cast<float>(times));
    return autoreleased(a);
}

Repeat::~Repeat() {
    if (inner_) inner_->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    loopsDone_ = 0;
    innerStarted_ = false;
}

void Repeat::stop() {
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    ActionInterval::stop();
}

// Restarts the inner action for each loop, so relative actions build on the previous loop's
// result. With an inner length of 0.5 and 3 loops, t 0.8 means 1.2 elapsed: two loops are complete
// and the third gets (1.2 - 1.0) / 0.5 = 0.4.
void Repeat::update(float t) {
    double now = t >= 1.f ? duration_ : static_cast<double>(t) * duration_;
    double length = inner_->getDuration();
    while (loopsDone_ < times_ && target_) {
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        // Multiplied afresh each time, so rounding errors do not pile up over many loops.
        double loopStart = length * loopsDone_;
        if (now + kTimeEpsilon >= loopStart + length) {
            inner_->update(1.f);
            inner_->stop();
            innerStarted_ = false;
            ++loopsDone_;
            continue;
        }
        inner_->update(static_cast<float>((now - loopStart) / length));
        break;
    }
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

// Animate

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* a = new Animate();
    a->animation_ = animation;
    animation->retain();
    a->initWithDuration(animation->getDuration());
    return autoreleased(a);
}

Animate::~Animate() {
    if (animation_) animation_->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Matches no frame index, so the first update displays its frame even after a restart.
    shown_ = -1;
}

void Animate::update(float t) {
    if (!target_) return;
    size_t frames = animation_->getFrameCount();
    if (frames == 0) return;
    // A loop count of 0 is treated as 1.
    unsigned loops = std::max(1u, animation_->getLoops());
    size_t index;
    if (t >= 1.f) {
        // Stays on the last frame; the formula below would wrap to frame 0 at t 1.
        index = frames - 1;
    } else {
        // Counts frames across all loops, then wraps. With 4 frames and 2 loops, t 0.6 gives 4.8,
        // so unit 4 and index 0: the second loop's first frame.
        auto unit = static_cast<size_t>(std::floor(static_cast<double>(t) * frames * loops));
        index = unit % frames;
    }
    // Touches the node only when the frame changes, as many updates fall within one frame.
    if (static_cast<int>(index) == shown_) return;
    shown_ = static_cast<int>(index);
    target_->displayAnimationFrame(animation_->getFrame(index));
}

// The clone shares the Animation and holds its own reference to it.
Animate* Animate::clone() const { return create(animation_); }

// TargetedAction

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action) {
    if (!target || !action) return nullptr;
    auto* a = new TargetedAction();
    a->forced_ = target;
    a->inner_ = action;
    // Retained because the action runs through another node, whose lifetime says nothing about
    // this one.
    target->retain();
    action->retain();
    a->initWithDuration(action->getDuration());
    return autoreleased(a);
}

TargetedAction::~TargetedAction() {
    if (inner_) inner_->release();
    if (forced_) forced_->release();
}

void TargetedAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The base is bound to the node the action runs on, while the inner action works on the chosen
    // one.
    inner_->startWithTarget(forced_);
}

void TargetedAction::stop() {
    inner_->stop();
    ActionInterval::stop();
}

// Both durations are equal, so progress passes through unchanged.
void TargetedAction::update(float t) { inner_->update(t); }

// The clone acts on the same node but has its own copy of the inner action, so the two can run
// independently.
TargetedAction* TargetedAction::clone() const { return create(forced_, inner_->clone()); }

}  // namespace engine
