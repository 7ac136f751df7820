#pragma once
// Routes touches and keys to listeners: fixed negative priorities first, then nodes
// from the front-most drawn backwards, then fixed positive priorities.
#include <map>
#include <vector>

#include "core/Events.h"

namespace engine {

class Scene;

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // The listener follows the node: paused while it is off stage, gone with it.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Priority must not be 0; lower is asked earlier.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(const Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(const Node* node, bool recursive = false);
    void resumeEventListenersForTarget(const Node* node, bool recursive = false);

    // Off: every touch and key is dropped (the director turns it off during transitions).
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Touch points are in design space.
    void dispatchTouchBegan(int id, const Vec2& point);
    void dispatchTouchMoved(int id, const Vec2& point);
    void dispatchTouchEnded(int id, const Vec2& point);
    void dispatchTouchCancelled(int id, const Vec2& point);
    void dispatchKeyPressed(KeyCode key);
    void dispatchKeyReleased(KeyCode key);

    // The scene whose nodes get scene-graph priority.
    void setSceneRoot(Scene* scene) { root_ = scene; }
    size_t getListenerCount() const;

private:
    std::vector<EventListener*> orderedListeners(EventListener::Kind kind) const;
    void finishTouch(int id, const Vec2& point, bool cancelled);
    void dispatchKey(KeyCode key, bool pressed);
    void purgeRemoved();

    std::vector<EventListener*> listeners_;
    std::map<int, Touch*> touches_;
    Scene* root_ = nullptr;
    bool enabled_ = true;
    int dispatching_ = 0;
};

}  // namespace engine
