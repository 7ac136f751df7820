#pragma once
// What the scene graph draws through. The media layer implements it over SDL;
// without one, frames still run (scheduler, actions, input) and nothing is drawn.
#include "core/Types.h"

namespace engine {

class Texture2D;

// One corner of a textured triangle: design-space position, texture coordinate 0..1, tint.
struct TexturedVertex {
    Vec2 position;
    Vec2 uv;
    Color4B color;
};

enum class BlendMode {
    ALPHA,     // premultiplied-free normal blending
    ADDITIVE,
    ERASE,     // clears the destination where the source is opaque (render-texture eraser)
    NONE,
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Called by the director around each drawn frame.
    virtual void beginFrame() {}
    virtual void endFrame() {}
    // A filled rectangle given in node space, placed by the node-to-world transform.
    virtual void drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) = 0;
    // Triangles in design space; indices in threes.
    virtual void drawTriangles(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                               const int* indices, int indexCount, BlendMode blend) = 0;
};

}  // namespace engine
