/*
 * Moves children at their own rates by rewriting their local positions whenever this node's summed
 * position changes. Each child added with a ratio gets an entry, and placement walks those
 * entries, skipping the work while the position equals the last one placed. Both a position change
 * and every visit trigger the check.
 */
#include "media/ParallaxNode.h"

#include <cmath>

namespace engine {

ParallaxNode* ParallaxNode::create() {
    auto* p = new ParallaxNode();
    p->init();
    p->autorelease();
    return p;
}

void ParallaxNode::addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset) {
    // A child that already has a parent is refused before an entry is made, so no entry refers to
    // another node's child.
    if (!child || child->getParent()) return;
    entries_.push_back(Entry{child, ratio, offset});
    Node::addChild(child, localZOrder);
    // NaN compares unequal to everything, so the next call places the new child even though this
    // node has not moved.
    lastPlaced_ = Vec2(NAN, NAN);
    placeChildren();
}

// The entry holds a bare pointer, so it goes before the base class can release the child.
void ParallaxNode::removeChild(Node* child, bool cleanup) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].child == child) {
            entries_.erase(entries_.begin() + static_cast<long>(i));
            break;
        }
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
    entries_.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

void ParallaxNode::setPosition(const Vec2& position) {
    Node::setPosition(position);
    placeChildren();
}

// Only positions are added; the scale and rotation of ancestors play no part.
Vec2 ParallaxNode::absolutePosition() const {
    Vec2 p = position_;
    for (const Node* n = parent_; n; n = n->getParent()) p += n->getPosition();
    return p;
}

void ParallaxNode::placeChildren() {
    Vec2 p = absolutePosition();
    if (p == lastPlaced_) return;
    // With p.x = 100, ratio 0.5 and offset 10, the local x is -100 + 50 + 10 = -40, which shows at
    // 60 in the parent's space.
    lastPlaced_ = p;
    // Children live in this node's space, which already moves by p: take p back out.
    for (const Entry& e : entries_)
        e.child->setPosition(Vec2(-p.x + p.x * e.ratio.x + e.offset.x, -p.y + p.y * e.ratio.y + e.offset.y));
}

void ParallaxNode::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    // An ancestor may have moved without this node's setPosition() being called, so the position
    // is checked again before drawing.
    placeChildren();
    Node::visit(renderer, parentTransform);
}

}  // namespace engine
