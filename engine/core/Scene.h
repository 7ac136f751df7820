/*
 * Declares the types that hold a tree of nodes, plus a layer that draws a colour, all built on
 * Node. Their constructors are protected: objects come from the static create() functions, while a
 * derived type such as TransitionScene can still build on its base.
 */
#pragma once
// Scenes, layers and colour layers: placed by their lower-left corner, window-sized.
#include "core/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    Scene() = default;
};

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    Layer() = default;
};

class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer* renderer, const AffineTransform& transform) override;
    void changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

protected:
    LayerColor() = default;
};

}  // namespace engine
