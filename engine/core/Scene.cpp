/*
 * Creates scenes, layers and colour-filled layers through a common path: construct, initialise,
 * then hand over to the autorelease pool or delete on failure. Each starts out at the director's
 * visible size, and a colour layer then takes its own size and draws itself as one solid
 * rectangle.
 */
#include "core/Scene.h"

#include "core/Director.h"
#include "core/Renderer.h"

namespace engine {

namespace {
template <class T>
T* finish(T* node, bool ok) {
    if (!ok) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// The centred anchor serves as pivot for scaling and rotation only, as positioning ignores it. The
// size is read once, so later changes to the visible size do not reach the node.
void coverWindow(Node* node) {
    node->setIgnoreAnchorPointForPosition(true);
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setContentSize(Director::getInstance()->getVisibleSize());
}
}  // namespace

Scene* Scene::create() {
    auto* s = new Scene();
    return finish(s, s->init());
}

bool Scene::init() {
    coverWindow(this);
    return true;
}

Layer* Layer::create() {
    auto* l = new Layer();
    return finish(l, l->init());
}

bool Layer::init() {
    coverWindow(this);
    return true;
}

// Alpha 0 means nothing is drawn until the opacity is raised.
LayerColor* LayerColor::create() { return create(Color4B(0, 0, 0, 0)); }

LayerColor* LayerColor::create(const Color4B& color) {
    Size s = Director::getInstance()->getVisibleSize();
    return create(color, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    return finish(l, l->initWithColor(color, width, height));
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Must come first, since it sets the window size that setContentSize() below replaces.
    Layer::init();
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& transform) {
    // Uses the opacity that visit() worked out, so a cascading parent at 0 also skips the
    // rectangle.
    if (!renderer || drawOpacity_ == 0) return;
    renderer->drawSolidRect(transform, Rect(0, 0, contentSize_.width, contentSize_.height),
                            Color4B(drawColor_.r, drawColor_.g, drawColor_.b, drawOpacity_));
}

}  // namespace engine
