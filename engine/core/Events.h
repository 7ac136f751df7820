/*
 * Holds the data passed between the dispatcher and its listeners. A Touch lives from began to its
 * end and tracks its positions, while an Event is made anew for each dispatch and carries the stop
 * flag and current node. Listeners store the callbacks, and the dispatcher, as a friend, writes
 * their registration state directly.
 */
#pragma once
// Touches, key codes, events and the listeners that receive them.
#include <functional>
#include <set>

#include "core/Ref.h"
#include "core/Types.h"

namespace engine {

class Node;

// Key codes; the Android back key (Escape on the desktop) is BACK, value 6.
enum class KeyCode : int {
    NONE = 0,
    PAUSE = 1,
    SCROLL_LOCK = 2,
    PRINT = 3,
    SYSREQ = 4,
    BREAK = 5,
    BACK = 6,
    // Same value as BACK, so a switch cannot have a case for both.
    ESCAPE = BACK,
    BACKSPACE = 7,
    TAB = 8,
    ENTER = 9,
    SPACE = 10,
    MENU = 11,
    LEFT_ARROW = 12,
    RIGHT_ARROW = 13,
    UP_ARROW = 14,
    DOWN_ARROW = 15,
};

class Touch : public Ref {
public:
    Touch(int id, const Vec2& location) : id_(id), location_(location), previous_(location), start_(location) {}
    int getId() const { return id_; }
    // In design-space points, origin bottom left.
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    // Shifts the current location into previous_ and leaves start_ alone. From (10, 10) to (15,
    // 10) and then (18, 10), getDelta gives (3, 0) and the start stays (10, 10).
    void moveTo(const Vec2& location) {
        previous_ = location_;
        location_ = location;
    }

private:
    int id_;
    Vec2 location_, previous_, start_;
};

class Event {
public:
    enum class Type { TOUCH, KEYBOARD };
    explicit Event(Type type) : type_(type) {}
    Type getType() const { return type_; }
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // Null while a fixed-priority listener is being called, as it has no node.
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* node) { currentTarget_ = node; }

private:
    Type type_;
    bool stopped_ = false;
    Node* currentTarget_ = nullptr;
};

// Reference counted; the dispatcher holds a reference while the listener is registered.
class EventListener : public Ref {
public:
    enum class Kind { TOUCH_ONE_BY_ONE, KEYBOARD };
    Kind getKind() const { return kind_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // For the dispatcher.
    Node* getAssociatedNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }
    bool isPaused() const { return paused_; }
    bool isRegistered() const { return registered_; }

protected:
    explicit EventListener(Kind kind) : kind_(kind) {}

private:
    friend class EventDispatcher;
    Kind kind_;
    // The user's own switch, kept apart from paused_, which follows the node, so resuming a node
    // does not turn on a listener that was disabled by hand.
    bool enabled_ = true;
    bool paused_ = false;
    bool registered_ = false;
    // Not retained; cleared when the listener is removed.
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
};

// Each touch goes to the first listener whose began returns true, and, unless it
// swallows, on to the ones behind it. Only claimers hear moved, ended and cancelled.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    // Needed to receive anything: without it no touch is claimed, so the other three callbacks
    // stay silent.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    EventListenerTouchOneByOne() : EventListener(Kind::TOUCH_ONE_BY_ONE) {}
    friend class EventDispatcher;
    bool swallow_ = false;
    // Ids of the touches this listener has claimed; a set, because several fingers may be down at
    // once.
    std::set<int> claimed_;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Kind::KEYBOARD) {}
};

}  // namespace engine
