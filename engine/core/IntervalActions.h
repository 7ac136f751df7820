#pragma once
// Actions that take time: moves, jumps, scales, rotations, fades, tints, curves and groups.
#include <initializer_list>
#include <vector>

#include "core/Action.h"
#include "core/Types.h"

namespace engine {

// Only pointers to Animation appear below, so the name is enough; code that uses its members needs
// the full definition.
class Animation;

// Overrides neither startWithTarget nor update, so it adds no effect of its own on the node and
// just takes up time, for instance between two steps of a Sequence.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
};

// Relative moves add up when several run on one node, and respect outside position changes.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;

protected:
    // previous_ is what lets outside changes be told from this action's own steps: if the last
    // step left the node at (5, 0) and it now stands at (5, 3), then (0, 3) came from elsewhere
    // and has to be kept.
    Vec2 delta_, start_, previous_;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

private:
    // The end is absolute and there is no previous_, so unlike MoveBy this has no record for
    // telling outside moves from its own.
    Vec2 end_, start_;
};

class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    JumpBy* clone() const override;

protected:
    Vec2 delta_, start_, previous_;
    float height_ = 0.f;
    int jumps_ = 1;
};

// The inherited delta_ depends on where the node stands at the start, so the landing point is kept
// apart in end_. To reach (10, 0) the delta is (8, 0) from (2, 0), but (6, 0) from (4, 0).
class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    JumpTo* clone() const override;

private:
    Vec2 end_;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

protected:
    float endX_ = 1.f, endY_ = 1.f, startX_ = 1.f, startY_ = 1.f;
};

// Multiplies the scale the node has when the action starts.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float fx, float fy);
    // update is not overridden, so ScaleTo::update runs and knows nothing of the factors; they
    // have to become end scales at each start. With factor 2, a node at 1.5 ends at 3, and a
    // second run takes it to 6.
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;

private:
    float factorX_ = 1.f, factorY_ = 1.f;
};

// Turns the short way round to the target angle.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;

private:
    // diff_ is the signed turn, not simply end_ minus start_: from 350 to 10 degrees the short way
    // is +20, while plain subtraction gives -340.
    float end_ = 0.f, start_ = 0.f, diff_ = 0.f;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;

private:
    // Keeps no previous value, so unlike MoveBy it has no record of rotation applied by others
    // during the run.
    float delta_ = 0.f, start_ = 0.f;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    // Both are unsigned bytes, but subtraction promotes them to int, so fading from 255 to 0 gives
    // a difference of -255; storing that difference in a uint8_t would lose the sign.
    uint8_t end_ = 255, start_ = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    // Needed although FadeTo already has a clone: without it a copy would be a plain FadeTo.
    FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, const Color3B& color);
    // Each channel is a byte, so an int argument wraps modulo 256: 256 arrives as 0.
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b) { return create(duration, Color3B(r, g, b)); }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;

private:
    Color3B end_, start_;
};

struct BezierConfig {
    Vec2 controlPoint1;
    Vec2 controlPoint2;
    Vec2 endPosition;
};

// Cubic Bezier from the node's position; control points relative to it.
class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    BezierBy* clone() const override;

protected:
    BezierConfig config_;
    Vec2 start_, previous_;
};

// Cubic Bezier whose control points and end are absolute positions.
class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    BezierTo* clone() const override;

private:
    // The positions as given, kept apart from the inherited config_, which is relative to the
    // start and so differs with each starting position.
    BezierConfig absolute_;
};

// Runs its actions one after another; instant steps fire in the frame their time comes.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Sequence* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    const Action* steppedChild() const override { return current_; }

private:
    // The running child and its start kept here: a frame's step reads no other block.
    void settleOn(size_t next);

    // First, so they share the first cache line with the interval's own state: a frame's
    // step reads nothing else of this object.
    bool currentStarted_ = false;
    float currentStart_ = 0.f;             // starts_[next_]
    FiniteTimeAction* current_ = nullptr;  // actions_[next_], or null past the end
    size_t next_ = 0;        // first action not yet finished
    // In the heap, not the block pool: read only when a child ends, they would only thin
    // out the pool's runs of what each frame reads.
    std::vector<FiniteTimeAction*> actions_;
    std::vector<float> starts_;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Spawn* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;

private:
    std::vector<FiniteTimeAction*> actions_;
    // Members shorter than the group finish early: with 1 and 2 seconds the group lasts 2, and the
    // first must not be run again in the second half. Elements of vector<bool> are proxies, so
    // auto& will not bind to them.
    std::vector<bool> done_;
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Repeat* clone() const override;

private:
    FiniteTimeAction* inner_ = nullptr;
    unsigned times_ = 1;
    // Progress has to survive between updates, as one pass of the inner action may span many of
    // them.
    unsigned loopsDone_ = 0;
    bool innerStarted_ = false;
};

// Shows the frames of an animation on the target, one per delay unit.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    Animate* clone() const override;
    Animation* getAnimation() const { return animation_; }

private:
    Animation* animation_ = nullptr;
    // -1 matches no frame index, so frame 0 still counts as a change when it comes up first.
    int shown_ = -1;
};

// Runs an action on another node than the one it was given to.
class TargetedAction : public ActionInterval {
public:
    static TargetedAction* create(Node* target, FiniteTimeAction* action);
    ~TargetedAction() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    TargetedAction* clone() const override;

private:
    // The node the inner action runs on, whatever node startWithTarget is handed.
    Node* forced_ = nullptr;
    FiniteTimeAction* inner_ = nullptr;
};

}  // namespace engine
