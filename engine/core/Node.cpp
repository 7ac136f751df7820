/*
 * Implements the scene tree: parent and child links, local transforms, enter and exit notices, and
 * drawing. Children added under a running node enter at once; otherwise they enter when their
 * parent does, and removal runs the exit steps before the link is cut. Actions, timers and
 * listeners live in the director's managers keyed by node, so those calls are forwarded there, and
 * entering or exiting resumes or pauses them. Each draw pass sorts children only if their order
 * changed, then passes transform, opacity and colour down from parent to child.
 */
#include "core/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ActionManager.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/Scene.h"
#include "core/Scheduler.h"

namespace engine {

namespace {
// Shared by all parents and stepped on every insert or reorder, so among siblings of equal z the
// later arrival has the higher number.
unsigned g_nextArrival = 1;
size_t g_liveNodes = 0;

Scheduler& scheduler() { return *Director::getInstance()->getScheduler(); }
ActionManager& actions() { return *Director::getInstance()->getActionManager(); }
}  // namespace

Node::Node() { ++g_liveNodes; }

size_t Node::getLiveCount() { return g_liveNodes; }

Node::~Node() {
    --g_liveNodes;
    // Children may outlive us if someone else holds them; cut their link back.
    for (Node* child : children_) child->parent_ = nullptr;
    children_.clear();
    if (userObject_) userObject_->release();
    // Peeks because there may be no director when a node dies; with one, every entry keyed by this
    // pointer is dropped, so none is left referring to a freed node.
    Director* director = Director::peekInstance();
    if (director) {
        director->getActionManager()->removeAllActionsFromTarget(this);
        director->getScheduler()->unscheduleAllForTarget(this);
        director->getEventDispatcher()->removeEventListenersForTarget(this);
    }
}

Node* Node::create() {
    Node* node = new Node();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool Node::init() { return true; }

// The null test is needed here because the child's own z is read before the next overload can
// check it.
void Node::addChild(Node* child) { addChild(child, child ? child->localZOrder_ : 0); }

void Node::addChild(Node* child, int localZOrder) {
    if (!child) return;
    addChild(child, localZOrder, child->tag_);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // A child that already has a parent is ignored without notice, and its tag stays as it was; it
    // has to be removed from the old parent first.
    if (!child || child == this || child->parent_) return;
    child->tag_ = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child || child == this || child->parent_) return;
    child->name_ = name;
    insertChild(child, localZOrder);
}

// Callers have checked that the child is non-null and has no parent. The link, z and arrival are
// set before onEnter, so the child's handlers already see their parent and scene.
void Node::insertChild(Node* child, int z) {
    children_.pushBack(child);
    child->parent_ = this;
    child->localZOrder_ = z;
    child->orderOfArrival_ = g_nextArrival++;
    reorderDirty_ = true;
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::detachChild(Node* child, bool cleanup) {
    // Keep the child alive until the end of the frame: handlers that remove their
    // own node are still running on it.
    child->retain();
    child->autorelease();
    if (running_) {
        // Exit and cleanup run while parent_ is still set, so handlers can reach the parent; the
        // link and the list entry go last.
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->parent_ = nullptr;
    children_.eraseObject(child);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    detachChild(child, cleanup);
}

// Removes only the first match in current child order; others with the same tag stay.
void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Iterates a copy because removeChild edits children_. If a handler has already removed a
    // later child, the parent check in removeChild skips it. Going through removeChild also lets
    // overrides such as Menu's see each removal.
    RefVector<Node> copy = children_;
    for (Node* child : copy) removeChild(child, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : children_)
        if (child->tag_ == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : children_)
        if (child->name_ == name) return child;
    return nullptr;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->parent_ != this) return;
    child->localZOrder_ = localZOrder;
    // Even with an unchanged z the child moves behind its equals in the order. With A at arrival 5
    // and B at 6, both z 0, reordering A gives it 7, so it is now drawn after B.
    child->orderOfArrival_ = g_nextArrival++;
    reorderDirty_ = true;
}

void Node::setLocalZOrder(int z) {
    if (parent_) {
        parent_->reorderChild(this, z);
    } else {
        localZOrder_ = z;
    }
}

// Sorts children_ itself, lazily, so the order that lookups by tag or name walk can change after a
// draw.
void Node::sortAllChildren() {
    if (!reorderDirty_) return;
    std::vector<Node*>& raw = children_.rawMutable();
    std::stable_sort(raw.begin(), raw.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    reorderDirty_ = false;
}

// Climbs to the root of the tree; the result is null when that root is not a Scene, as for a
// detached branch.
Scene* Node::getScene() const {
    const Node* node = this;
    while (node->parent_) node = node->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::setUserObject(Ref* object) {
    // Retain comes before release so that setting the same object again cannot free it when this
    // node holds the last reference.
    if (object) object->retain();
    if (userObject_) userObject_->release();
    userObject_ = object;
}

void Node::setPosition(const Vec2& position) { position_ = position; }
void Node::setAnchorPoint(const Vec2& anchor) { anchorPoint_ = anchor; }
void Node::setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
void Node::setContentSize(const Size& size) { contentSize_ = size; }
void Node::setScaleX(float sx) { scaleX_ = sx; }
void Node::setScaleY(float sy) { scaleY_ = sy; }
void Node::setRotation(float degrees) { rotation_ = degrees; }

AffineTransform Node::getNodeToParentTransform() const {
    // parent <- translate(position) * rotate * scale * translate(-anchor)
    Vec2 anchor = getAnchorPointInPoints();
    Vec2 pos = position_;
    // Cancels the anchor offset subtracted below, so an unscaled, unrotated node has its
    // lower-left corner at position_.
    if (ignoreAnchor_) pos += anchor;
    // The last sine and cosine are kept under the exact bits of the angle, so trigonometry runs
    // again only when the rotation changes. Any new use of cos_ or sin_ must come after this
    // check.
    uint32_t bits;
    std::memcpy(&bits, &rotation_, sizeof bits);
    if (bits != trigFor_) {
        // The sign flip makes positive degrees turn clockwise with y up: at 90 the cosine is 0 and
        // the sine -1, so the x axis (1, 0) maps to (0, -1).
        const float radians = -rotation_ * 3.14159265358979323846f / 180.f;
        cos_ = std::cos(radians);
        sin_ = std::sin(radians);
        trigFor_ = bits;
    }
    const float cs = cos_, sn = sin_;
    AffineTransform t;
    t.a = cs * scaleX_;
    t.b = sn * scaleX_;
    t.c = -sn * scaleY_;
    t.d = cs * scaleY_;
    // Chosen so the anchor lands exactly on pos. With scale 2, no rotation, anchor (50, 20) and
    // pos (100, 100), tx is 0 and ty is 60, and the anchor maps back to (100, 100).
    t.tx = pos.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = pos.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor's transform goes on the left, so a point passes through the nearest parent
    // first and the root last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform().concat(t);
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // Measured from the anchor point, where convertToNodeSpace measures from the lower-left
    // corner.
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

uint8_t Node::getDisplayedOpacity() const {
    unsigned value = opacity_;
    // The climb stops at the first ancestor that does not cascade, so anything above it has no
    // effect. Integer division truncates: 128 under a cascading parent of 128 gives 16384 / 255 =
    // 64. This works without a prior visit, unlike drawOpacity_.
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) value = value * p->opacity_ / 255;
    return static_cast<uint8_t>(value);
}

Color3B Node::getDisplayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
        r = r * p->color_.r / 255;
        g = g * p->color_.g / 255;
        b = b * p->color_.b / 255;
    }
    return Color3B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

void Node::onEnter() {
    // Set before the copy is walked: a child added by another child's onEnter is entered at once
    // by insertChild, and, being absent from the copy, does not enter twice.
    running_ = true;
    RefVector<Node> copy = children_;
    for (Node* child : copy) child->onEnter();
    // Comes after the children have entered, so this node's own timers, actions and listeners wake
    // last.
    resume();
}

void Node::onEnterTransitionDidFinish() {
    RefVector<Node> copy = children_;
    for (Node* child : copy) child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    RefVector<Node> copy = children_;
    for (Node* child : copy) child->onExitTransitionDidStart();
}

void Node::onExit() {
    pause();
    // Cleared before the children exit, so a child added by an exit handler is not entered under a
    // node that is leaving.
    running_ = false;
    RefVector<Node> copy = children_;
    for (Node* child : copy) child->onExit();
}

// Drops actions and timers for the whole subtree; event listeners are not touched here. A node
// removed without cleanup keeps its actions and timers, and entering again resumes them.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    RefVector<Node> copy = children_;
    for (Node* child : copy) child->cleanup();
}

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // An action given to a node that is not running is added paused, and onEnter's resume starts
    // it. The schedule calls pass the same flag.
    actions().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() { actions().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actions().removeAction(action); }
void Node::stopActionByTag(int tag) { actions().removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { actions().removeAllActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actions().getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const { return actions().getNumberOfRunningActionsInTarget(this); }

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    scheduler().schedule(callback, this, interval, Scheduler::REPEAT_FOREVER, 0.f, !running_, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    scheduler().schedule(callback, this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    scheduler().schedule(callback, this, 0.f, 0, delay, !running_, key);
}

void Node::unschedule(const std::string& key) { scheduler().unschedule(key, this); }
bool Node::isScheduled(const std::string& key) const { return scheduler().isScheduled(key, this); }
void Node::unscheduleAllCallbacks() { scheduler().unscheduleAllForTarget(this); }

void Node::scheduleUpdate() {
    // The callback holds a bare pointer to this node; the destructor's unscheduleAllForTarget ends
    // it. The call is virtual, so a subclass override is what runs.
    scheduler().scheduleUpdate(this, [this](float dt) { update(dt); }, !running_);
}

void Node::unscheduleUpdate() { scheduler().unscheduleUpdate(this); }
void Node::update(float) {}

void Node::pause() {
    scheduler().pauseTarget(this);
    actions().pauseTarget(this);
    Director::getInstance()->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
    scheduler().resumeTarget(this);
    actions().resumeTarget(this);
    Director::getInstance()->getEventDispatcher()->resumeEventListenersForTarget(this);
}

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!visible_) return;
    Node* p = parent_;
    // Reads the parent's drawOpacity_, which is current because a parent sets its own before
    // visiting its children. Visiting a node outside that walk would use values from an earlier
    // pass.
    drawOpacity_ = (p && p->cascadeOpacity_) ? static_cast<uint8_t>(opacity_ * p->drawOpacity_ / 255) : opacity_;
    if (p && p->cascadeColor_) {
        drawColor_ = Color3B(static_cast<uint8_t>(color_.r * p->drawColor_.r / 255),
                             static_cast<uint8_t>(color_.g * p->drawColor_.g / 255),
                             static_cast<uint8_t>(color_.b * p->drawColor_.b / 255));
    } else {
        drawColor_ = color_;
    }
    AffineTransform transform = parentTransform.concat(getNodeToParentTransform());
    // Must precede the walk, since the split below relies on ascending z. With children at -1, 0
    // and 2, the first is drawn behind this node and the other two over it.
    sortAllChildren();
    // Drawing never changes the graph, so the children are walked in place.
    const std::vector<Node*>& kids = children_.raw();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->localZOrder_ < 0; ++i) visitChild(renderer, transform, kids, i);
    draw(renderer, transform);
    for (; i < kids.size(); ++i) visitChild(renderer, transform, kids, i);
}

void Node::visitChild(Renderer* renderer, const AffineTransform& transform, const std::vector<Node*>& kids,
                      size_t i) {
    // Many children (a swarm of sprites) are not in cache by the time the walk comes
    // back to them each frame: a few ahead are asked for, the lines a visit reads.
    constexpr size_t kAhead = 4;
    // Stops the look-ahead at the list's end: with 10 children, the visit of index 5 fetches index
    // 9 and later ones fetch nothing.
    if (i + kAhead < kids.size()) {
        const char* next = reinterpret_cast<const char*>(kids[i + kAhead]);
        // Steps by 64 bytes, taken as a cache line, over the Node part only; fields added by
        // subclasses are not fetched.
        for (size_t line = 0; line < sizeof(Node); line += 64) __builtin_prefetch(next + line);
    }
    kids[i]->visit(renderer, transform);
}

void Node::draw(Renderer*, const AffineTransform&) {}

void Node::displayAnimationFrame(Ref*) {}

void Node::enumerateDescendants(const std::function<void(Node*)>& visitor) {
    // The node comes before its descendants, and the copy is taken after the visitor ran, so
    // children it adds to this node are visited too.
    visitor(this);
    RefVector<Node> copy = children_;
    for (Node* child : copy) child->enumerateDescendants(visitor);
}

}  // namespace engine
