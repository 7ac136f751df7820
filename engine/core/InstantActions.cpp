/*
 * Implements actions whose whole effect happens in one update call, which ignores its time
 * argument. Each create returns an autoreleased object, so whoever wants to keep it must retain
 * it. Those that act on a node do nothing without a target.
 */
#include "core/InstantActions.h"

#include "core/Node.h"

namespace engine {

namespace {
template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}
}  // namespace

CallFunc* CallFunc::create(const std::function<void()>& fn) {
    auto* a = new CallFunc();
    a->fn_ = fn;
    return autoreleased(a);
}

void CallFunc::update(float) {
    if (!fn_) return;
    // The call may stop this action and drop the last reference to the function.
    std::function<void()> fn = fn_;
    fn();
}

// Copies the function object; anything it captured by pointer or reference is shared with the
// clone.
CallFunc* CallFunc::clone() const { return create(fn_); }

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& fn) {
    auto* a = new CallFuncN();
    a->fn_ = fn;
    return autoreleased(a);
}

void CallFuncN::update(float) {
    // Both are needed: an empty std::function throws when called, and the callback expects a node.
    if (!fn_ || !target_) return;
    std::function<void(Node*)> fn = fn_;
    fn(target_);
}

CallFuncN* CallFuncN::clone() const { return create(fn_); }

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->cleanup_ = cleanup;
    return autoreleased(a);
}

void RemoveSelf::update(float) {
    // Kept as the last statement, because removal with cleanup may stop this action or release the
    // node.
    if (target_) target_->removeFromParentAndCleanup(cleanup_);
}

RemoveSelf* RemoveSelf::clone() const { return create(cleanup_); }

Show* Show::create() { return autoreleased(new Show()); }
void Show::update(float) {
    if (target_) target_->setVisible(true);
}
Show* Show::clone() const { return create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::update(float) {
    if (target_) target_->setVisible(false);
}
Hide* Hide::clone() const { return create(); }

ToggleVisibility* ToggleVisibility::create() { return autoreleased(new ToggleVisibility()); }
void ToggleVisibility::update(float) {
    // Depends on the state at that moment, so running it twice restores the original visibility.
    if (target_) target_->setVisible(!target_->isVisible());
}
ToggleVisibility* ToggleVisibility::clone() const { return create(); }

Place* Place::create(const Vec2& position) {
    auto* a = new Place();
    a->position_ = position;
    return autoreleased(a);
}
void Place::update(float) {
    if (target_) target_->setPosition(position_);
}
Place* Place::clone() const { return create(position_); }

}  // namespace engine
