#pragma once
// Base of every action: started on a target, stepped each frame by the action manager.
#include <cstddef>

#include "core/BlockPool.h"
#include "core/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;
    // Actions lie in the block pool: a frame steps them in the order they were made.
    static void* operator new(size_t bytes) { return BlockPool::allocate(bytes); }
    static void operator delete(void* block, size_t bytes) { BlockPool::deallocate(block, bytes); }

    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Sets the state at t in [0, 1] of the action's duration.
    virtual void update(float t);
    virtual bool isDone() const = 0;
    virtual Action* clone() const = 0;
    // The action this one steps next, for reading it ahead of its turn; null when none.
    virtual const Action* steppedChild() const { return nullptr; }

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }

protected:
    Action() = default;
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = INVALID_TAG;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float duration_ = 0.f;
};

// A duration-based action. Once its time is up it ends on update(1), its exact end value.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return elapsed_; }
    ActionInterval* clone() const override = 0;

protected:
    bool initWithDuration(float duration);
    double elapsed_ = 0;
    bool finished_ = false;
};

// Runs once, on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    ActionInstant* clone() const override = 0;

private:
    bool done_ = false;
};

// Repeats an interval action until stopped; time left over from one loop flows into the next.
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    const Action* steppedChild() const override;
    ActionInterval* getInnerAction() const { return inner_; }

private:
    ActionInterval* inner_ = nullptr;
};

}  // namespace engine
