/*
 * Runs the engine on virtual time: each step passes a number of seconds to the director's main
 * loop, with the optional hooks before and after it, and nothing here waits on a real clock. Input
 * goes straight to the director's event dispatcher, and tap and drag step frames in between. The
 * director is a single shared instance that construction replaces and destruction removes, so two
 * drivers cannot be used side by side.
 */
#include "HeadlessDriver.h"

#include <cmath>

namespace engine {

HeadlessDriver::HeadlessDriver(Size frame, Size design) {
    Director::destroyInstance();
    Director* d = Director::getInstance();
    d->setFrameSize(frame);
    d->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::SHOW_ALL);
    d->setAnimationInterval(kFrame);
}

HeadlessDriver::~HeadlessDriver() { Director::destroyInstance(); }

void HeadlessDriver::step(int frames) {
    for (int i = 0; i < frames; ++i) stepBy(static_cast<float>(kFrame));
}

void HeadlessDriver::stepBy(float seconds) {
    if (beforeFrame_) beforeFrame_();
    Director::getInstance()->mainLoop(seconds);
    if (afterFrame_) afterFrame_();
}

void HeadlessDriver::advance(double seconds) {
    // Rounds up to whole frames: 0.51 s is 30.6 frames and runs 31. The small subtraction keeps a
    // rounding error in the division from adding a frame, so 0.5 s stays at 30.
    int frames = static_cast<int>(std::ceil(seconds / kFrame - 1e-9));
    step(frames < 1 ? 1 : frames);
}

void HeadlessDriver::touchDown(const Vec2& point, int id) {
    director()->getEventDispatcher()->dispatchTouchBegan(id, point);
}

void HeadlessDriver::touchMove(const Vec2& point, int id) {
    director()->getEventDispatcher()->dispatchTouchMoved(id, point);
}

void HeadlessDriver::touchUp(const Vec2& point, int id) {
    director()->getEventDispatcher()->dispatchTouchEnded(id, point);
}

void HeadlessDriver::touchCancel(const Vec2& point, int id) {
    director()->getEventDispatcher()->dispatchTouchCancelled(id, point);
}

void HeadlessDriver::tap(const Vec2& point, int id) {
    touchDown(point, id);
    step();
    touchUp(point, id);
    step();
}

void HeadlessDriver::drag(const Vec2& from, const Vec2& to, int steps, int id) {
    touchDown(from, id);
    step();
    for (int i = 1; i <= steps; ++i) {
        // With 5 steps the moves land at fifths of the way, the last one on the end point. Zero
        // steps skip the loop, so nothing is divided by zero.
        touchMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)), id);
        step();
    }
    touchUp(to, id);
    step();
}

void HeadlessDriver::keyRelease(KeyCode key) { director()->getEventDispatcher()->dispatchKeyReleased(key); }
void HeadlessDriver::keyPress(KeyCode key) { director()->getEventDispatcher()->dispatchKeyPressed(key); }

std::vector<Node*> HeadlessDriver::findAll(const std::function<bool(Node*)>& match, Node* root) const {
    std::vector<Node*> out;
    if (!root) root = director()->getRunningScene();
    if (!root) return out;
    root->enumerateDescendants([&](Node* n) {
        if (match(n)) out.push_back(n);
    });
    return out;
}

Node* HeadlessDriver::findByTag(int tag, Node* root) const {
    auto all = findAll([tag](Node* n) { return n->getTag() == tag; }, root);
    return all.empty() ? nullptr : all.front();
}

Vec2 HeadlessDriver::worldCentre(const Node* node) {
    return node->convertToWorldSpace(node->getAnchorPointInPoints());
}

}  // namespace engine
