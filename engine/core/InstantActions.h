/*
 * Declares one-shot actions that share a pattern: create stores the settings, update applies them,
 * and clone builds a fresh action from the same settings. Nothing is recorded about the node's
 * earlier state, so none of them can undo its effect.
 */
#pragma once
// Actions that happen at once: calls, visibility, placement, removal.
#include <functional>

#include "core/Action.h"
#include "core/Types.h"

namespace engine {

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& fn);
    void update(float t) override;
    CallFunc* clone() const override;

private:
    // May be empty, in which case update does nothing.
    std::function<void()> fn_;
};

// Calls a function with the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(const std::function<void(Node*)>& fn);
    void update(float t) override;
    CallFuncN* clone() const override;

private:
    std::function<void(Node*)> fn_;
};

// Takes the target node out of its parent, typically as the last step of a sequence.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    RemoveSelf* clone() const override;

private:
    // Passed on to the node's removal call unchanged.
    bool cleanup_ = true;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float t) override;
    ToggleVisibility* clone() const override;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    void update(float t) override;
    Place* clone() const override;

private:
    // Absolute position, not an offset from where the node stands.
    Vec2 position_;
};

}  // namespace engine
