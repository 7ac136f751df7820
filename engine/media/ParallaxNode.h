#pragma once
// Children that follow this node's position by a ratio each, plus an offset: a child with
// ratio r and offset o sits at p * r + o in the parent's space when this node is at p.
#include <vector>

#include "core/Node.h"

namespace engine {

class ParallaxNode : public Node {
public:
    static ParallaxNode* create();
    void addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset);
    using Node::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setPosition(const Vec2& position) override;
    using Node::setPosition;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;

private:
    ParallaxNode() = default;
    struct Entry {
        Node* child;
        Vec2 ratio;
        Vec2 offset;
    };
    // This node's position summed with its ancestors'.
    Vec2 absolutePosition() const;
    void placeChildren();
    std::vector<Entry> entries_;
    Vec2 lastPlaced_{NAN, NAN};
};

}  // namespace engine
