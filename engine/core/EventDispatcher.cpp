#include "core/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "core/Node.h"
#include "core/Scene.h"
#include "core/SessionTap.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventDispatcher::EventDispatcher() = default;

// The list holds one reference per entry, and the map owns the reference each Touch was created
// with.
EventDispatcher::~EventDispatcher() {
    for (EventListener* l : listeners_) l->release();
    for (auto& t : touches_) t.second->release();
}

// A listener that is already registered is left as it is, so it keeps its first node. The node is
// stored without a reference, so the listener has to be removed before the node dies.
void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->registered_) return;
    listener->retain();
    listener->registered_ = true;
    listener->node_ = node;
    // Zero marks scene-graph priority; orderedListeners sorts into its three groups by the sign of
    // this value.
    listener->fixedPriority_ = 0;
    // A node that is not running yet gets a paused listener, which hears nothing new until
    // resumeEventListenersForTarget reaches it.
    listener->paused_ = !node->isRunning();
    listeners_.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    // Priority 0 is refused because it would make the listener look like a scene-graph one without
    // a node.
    if (!listener || listener->registered_ || priority == 0) return;
    listener->retain();
    listener->registered_ = true;
    // With no node, the calls that pause, resume or remove by target never match this listener.
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    listener->paused_ = false;
    listeners_.push_back(listener);
}

// Does nothing inside a dispatch; the outermost one calls it again after its counter drops to
// zero. The stable partition keeps registration order, which settles ties between equal
// priorities.
void EventDispatcher::purgeRemoved() {
    if (dispatching_ > 0) return;
    auto gone = std::stable_partition(listeners_.begin(), listeners_.end(), [](EventListener* l) { return l->registered_; });
    // Copied out before the erase, and released last: a release may destroy a listener and
    // whatever its callbacks captured, and by then the list is consistent again.
    std::vector<EventListener*> removed(gone, listeners_.end());
    listeners_.erase(gone, listeners_.end());
    for (EventListener* l : removed) l->release();
}

// Takes effect at once even in the middle of a dispatch, since the loops test registered_ before
// each call. The list's reference may be the last one, so the caller needs its own to use the
// listener afterwards.
void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    listener->registered_ = false;
    listener->node_ = nullptr;
    purgeRemoved();
}

namespace {
// A node counts as being under itself, so a recursive match includes the starting node.
bool isUnder(const Node* node, const Node* ancestor) {
    for (const Node* n = node; n; n = n->getParent())
        if (n == ancestor) return true;
    return false;
}

bool matches(const EventListener* l, const Node* node, bool recursive) {
    const Node* owner = l->getAssociatedNode();
    if (!owner) return false;
    return recursive ? isUnder(owner, node) : owner == node;
}
}  // namespace

void EventDispatcher::removeEventListenersForTarget(const Node* node, bool recursive) {
    for (EventListener* l : listeners_)
        if (l->registered_ && matches(l, node, recursive)) {
            l->registered_ = false;
            l->node_ = nullptr;
        }
    purgeRemoved();
}

void EventDispatcher::removeAllEventListeners() {
    for (EventListener* l : listeners_) {
        l->registered_ = false;
        l->node_ = nullptr;
    }
    purgeRemoved();
}

// Pausing keeps the claims: a paused listener is left out of later snapshots for began, moved and
// keys, but finishTouch still tells it how its touch ended.
void EventDispatcher::pauseEventListenersForTarget(const Node* node, bool recursive) {
    for (EventListener* l : listeners_)
        if (matches(l, node, recursive)) l->paused_ = true;
}

void EventDispatcher::resumeEventListenersForTarget(const Node* node, bool recursive) {
    for (EventListener* l : listeners_)
        if (matches(l, node, recursive)) l->paused_ = false;
}

void EventDispatcher::setEnabled(bool enabled) {
    if (enabled_ && !enabled) {
        // Touches in flight are cut off; nobody hears their end.
        for (EventListener* l : listeners_)
            if (l->kind_ == EventListener::Kind::TOUCH_ONE_BY_ONE)
                static_cast<EventListenerTouchOneByOne*>(l)->claimed_.clear();
        // Later moves or ends for these ids find no entry and are ignored, even after dispatching
        // is enabled again.
        for (auto& t : touches_) t.second->release();
        touches_.clear();
    }
    enabled_ = enabled;
}

// Counts flags and not entries, because listeners removed during a dispatch stay in the list until
// the sweep.
size_t EventDispatcher::getListenerCount() const {
    return static_cast<size_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](const EventListener* l) { return l->registered_; }));
}

// Builds the snapshot for one dispatch: negative priorities ascending, then nodes from front to
// back, then positive priorities ascending. Each returned listener carries an extra reference that
// the caller must release. Nodes that are not under the root get no draw number, so their
// listeners are left out.
std::vector<EventListener*> EventDispatcher::orderedListeners(EventListener::Kind kind) const {
    // Drawing order of the running scene: later drawn is in front.
    std::unordered_map<const Node*, size_t> drawOrder;
    if (root_) {
        size_t next = 0;
        std::function<void(Node*)> walk = [&](Node* node) {
            // The split at z-order 0 below relies on the children being sorted.
            node->sortAllChildren();
            const auto& kids = node->getChildren().raw();
            size_t i = 0;
            for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) walk(kids[i]);
            // Children with negative z-order are numbered before their parent, the rest after it.
            // With A at -1 and B at 0 under P, A gets 0, P gets 1 and B gets 2, so a touch asks B,
            // then P, then A.
            drawOrder[node] = next++;
            for (; i < kids.size(); ++i) walk(kids[i]);
        };
        walk(root_);
    }
    std::vector<EventListener*> before, graph, after;
    for (EventListener* l : listeners_) {
        if (!l->registered_ || l->paused_ || !l->enabled_ || l->kind_ != kind) continue;
        if (l->fixedPriority_ < 0) {
            before.push_back(l);
        } else if (l->fixedPriority_ > 0) {
            after.push_back(l);
        } else if (drawOrder.count(l->node_)) {
            graph.push_back(l);
        }
    }
    auto byPriority = [](EventListener* a, EventListener* b) { return a->fixedPriority_ < b->fixedPriority_; };
    std::stable_sort(before.begin(), before.end(), byPriority);
    std::stable_sort(after.begin(), after.end(), byPriority);
    // Listeners on the same node compare equal and stay in registration order.
    std::stable_sort(graph.begin(), graph.end(),
                     [&](EventListener* a, EventListener* b) { return drawOrder[a->node_] > drawOrder[b->node_]; });
    std::vector<EventListener*> out = before;
    out.insert(out.end(), graph.begin(), graph.end());
    out.insert(out.end(), after.begin(), after.end());
    for (EventListener* l : out) l->retain();
    return out;
}

void EventDispatcher::dispatchTouchBegan(int id, const Vec2& point) {
    if (SessionTap* tap = sessionTap()) tap->touch(SessionTap::TouchPhase::Began, id, point);
    if (!enabled_) return;
    if (touches_.count(id)) finishTouch(id, point, true);  // a lost up: close the old one first
    auto* touch = new Touch(id, point);
    touches_[id] = touch;
    touch->retain();  // held over the dispatch in case the map entry goes
    ++dispatching_;
    std::vector<EventListener*> order = orderedListeners(EventListener::Kind::TOUCH_ONE_BY_ONE);
    Event event(Event::Type::TOUCH);
    for (EventListener* base : order) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        if (!l->registered_ || l->paused_ || !l->enabled_ || !l->onTouchBegan) continue;
        event.setCurrentTarget(l->node_);
        auto began = l->onTouchBegan;
        if (!began(touch, &event)) continue;
        if (!l->registered_) continue;
        l->claimed_.insert(id);
        if (l->swallow_ || event.isStopped()) break;
    }
    for (EventListener* l : order) l->release();
    --dispatching_;
    touch->release();
    purgeRemoved();
}

void EventDispatcher::dispatchTouchMoved(int id, const Vec2& point) {
    if (SessionTap* tap = sessionTap()) tap->touch(SessionTap::TouchPhase::Moved, id, point);
    if (!enabled_) return;
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    Touch* touch = it->second;
    touch->retain();
    touch->moveTo(point);
    ++dispatching_;
    std::vector<EventListener*> order = orderedListeners(EventListener::Kind::TOUCH_ONE_BY_ONE);
    Event event(Event::Type::TOUCH);
    for (EventListener* base : order) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        if (!l->registered_ || !l->claimed_.count(id)) continue;
        event.setCurrentTarget(l->node_);
        if (auto moved = l->onTouchMoved) moved(touch, &event);
        if (event.isStopped()) break;
    }
    for (EventListener* l : order) l->release();
    --dispatching_;
    touch->release();
    purgeRemoved();
}

void EventDispatcher::dispatchTouchEnded(int id, const Vec2& point) {
    if (SessionTap* tap = sessionTap()) tap->touch(SessionTap::TouchPhase::Ended, id, point);
    if (!enabled_) return;
    finishTouch(id, point, false);
}

void EventDispatcher::dispatchTouchCancelled(int id, const Vec2& point) {
    if (SessionTap* tap = sessionTap()) tap->touch(SessionTap::TouchPhase::Cancelled, id, point);
    if (!enabled_) return;
    finishTouch(id, point, true);
}

// Ends a touch for both up and cancel. Stopping the event has no effect here, so one claimer
// cannot hide the end from another.
void EventDispatcher::finishTouch(int id, const Vec2& point, bool cancelled) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    Touch* touch = it->second;
    // Out of the map before any callback, so a handler may begin a new touch with the same id. The
    // map's reference now belongs to this function and is released at the end.
    touches_.erase(it);
    touch->moveTo(point);
    ++dispatching_;
    // Claimers hear the end even if they were paused meanwhile, so none is left waiting.
    std::vector<EventListener*> claimers;
    // The snapshot's references pass over to claimers, so they are not retained again.
    for (EventListener* base : orderedListeners(EventListener::Kind::TOUCH_ONE_BY_ONE)) claimers.push_back(base);
    for (EventListener* base : listeners_) {
        if (base->kind_ != EventListener::Kind::TOUCH_ONE_BY_ONE) continue;
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        if (l->registered_ && l->claimed_.count(id) &&
            std::find(claimers.begin(), claimers.end(), base) == claimers.end()) {
            // Matches the references that came with the snapshot, so one release loop serves both
            // kinds.
            base->retain();
            claimers.push_back(base);
        }
    }
    Event event(Event::Type::TOUCH);
    for (EventListener* base : claimers) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        // Erasing both tests for the claim and clears it. It comes first, so the claim goes even
        // when the listener has been removed.
        if (!l->claimed_.erase(id) || !l->registered_) continue;
        event.setCurrentTarget(l->node_);
        auto handler = cancelled ? l->onTouchCancelled : l->onTouchEnded;
        if (handler) handler(touch, &event);
    }
    for (EventListener* l : claimers) l->release();
    --dispatching_;
    touch->release();
    purgeRemoved();
}

void EventDispatcher::dispatchKeyPressed(KeyCode key) { dispatchKey(key, true); }

void EventDispatcher::dispatchKeyReleased(KeyCode key) { dispatchKey(key, false); }

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (SessionTap* tap = sessionTap()) tap->key(key, pressed);
    if (!enabled_) return;
    ++dispatching_;
    std::vector<EventListener*> order = orderedListeners(EventListener::Kind::KEYBOARD);
    Event event(Event::Type::KEYBOARD);
    for (EventListener* base : order) {
        auto* l = static_cast<EventListenerKeyboard*>(base);
        auto handler = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (!l->isRegistered() || l->isPaused() || !handler) continue;
        event.setCurrentTarget(l->getAssociatedNode());
        handler(key, &event);
        if (event.isStopped()) break;
    }
    for (EventListener* l : order) l->release();
    --dispatching_;
    purgeRemoved();
}

}  // namespace engine
