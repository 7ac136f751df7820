/*
 * Draws a node's content through a mask taken from a second node, the stencil. The stencil is
 * retained but is not a child, so lifecycle calls are passed to it by hand, and setStencil()
 * catches it up when this node is already running. Entering reaches the node before the stencil;
 * leaving reaches the stencil before the node.
 */
#include "media/ClippingNode.h"

#include "core/Renderer.h"

namespace engine {

ClippingNode* ClippingNode::create() { return create(nullptr); }

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* c = new ClippingNode();
    c->init();
    c->setStencil(stencil);
    c->autorelease();
    return c;
}

ClippingNode::~ClippingNode() {
    if (stencil_) stencil_->release();
}

void ClippingNode::setStencil(Node* stencil) {
    // The same stencil again is left alone, or a running one would be exited and entered for
    // nothing.
    if (stencil == stencil_) return;
    if (stencil) stencil->retain();
    if (stencil_) {
        if (running_) {
            stencil_->onExitTransitionDidStart();
            stencil_->onExit();
        }
        stencil_->release();
    }
    stencil_ = stencil;
    if (stencil_ && running_) {
        stencil_->onEnter();
        stencil_->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_) stencil_->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (stencil_) stencil_->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart() {
    if (stencil_) stencil_->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
    if (stencil_) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!visible_) return;
    // The order of the tests matters: beginClip() is not called without a renderer and a stencil,
    // and endClip() is reached only after it returned true. When it returns false, the content is
    // drawn unclipped.
    if (!renderer || !stencil_ || !renderer->beginClip(alphaThreshold_, inverted_)) {
        // Nothing to clip with: an inverted node shows everything, a plain one nothing.
        if (!stencil_ && !inverted_) return;
        Node::visit(renderer, parentTransform);
        return;
    }
    // The stencil first: the content is tested against it as it is drawn.
    stencil_->visit(renderer, parentTransform.concat(getNodeToParentTransform()));
    renderer->beginClipContent();
    Node::visit(renderer, parentTransform);
    renderer->endClip();
}

}  // namespace engine
