#pragma once
// What the scene graph draws through. The media layer implements it over GLES2;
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

// The factors of a blend function: result = source * src + destination * dst.
enum class BlendFactor {
    ZERO,
    ONE,
    SRC_COLOR,
    ONE_MINUS_SRC_COLOR,
    SRC_ALPHA,
    ONE_MINUS_SRC_ALPHA,
    DST_COLOR,
    ONE_MINUS_DST_COLOR,
    DST_ALPHA,
    ONE_MINUS_DST_ALPHA,
};

struct BlendFunc {
    BlendFactor src = BlendFactor::SRC_ALPHA;
    BlendFactor dst = BlendFactor::ONE_MINUS_SRC_ALPHA;
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    static const BlendFunc ALPHA_PREMULTIPLIED;      // ONE, ONE_MINUS_SRC_ALPHA
    static const BlendFunc ADDITIVE;                 // SRC_ALPHA, ONE
    static const BlendFunc ERASE;                    // ZERO, ONE_MINUS_SRC_ALPHA
    static const BlendFunc DISABLE;                  // ONE, ZERO

    static BlendFunc fromMode(BlendMode mode);
};

inline const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA};
inline const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA};
inline const BlendFunc BlendFunc::ADDITIVE{BlendFactor::SRC_ALPHA, BlendFactor::ONE};
inline const BlendFunc BlendFunc::ERASE{BlendFactor::ZERO, BlendFactor::ONE_MINUS_SRC_ALPHA};
inline const BlendFunc BlendFunc::DISABLE{BlendFactor::ONE, BlendFactor::ZERO};

inline BlendFunc BlendFunc::fromMode(BlendMode mode) {
    switch (mode) {
        case BlendMode::ADDITIVE: return ADDITIVE;
        case BlendMode::ERASE: return ERASE;
        case BlendMode::NONE: return DISABLE;
        case BlendMode::ALPHA: break;
    }
    return ALPHA_NON_PREMULTIPLIED;
}

class Renderer {
public:
    virtual ~Renderer() = default;
    // Called by the director once a frame's updates and scene change are done, whether the
    // frame is drawn or not: device work those left waiting goes now, before any drawing.
    virtual void afterUpdate() {}
    // Called by the director around each drawn frame.
    virtual void beginFrame() {}
    virtual void endFrame() {}
    // A filled rectangle given in node space, placed by the node-to-world transform.
    virtual void drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color) = 0;
    // Triangles in design space; indices in threes.
    virtual void drawTriangles(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                               const int* indices, int indexCount, BlendMode blend) = 0;
    // The same with any blend function; renderers without custom blending fall back to
    // the nearest fixed mode.
    virtual void drawTrianglesBlended(Texture2D* texture, const TexturedVertex* vertices, int vertexCount,
                                      const int* indices, int indexCount, const BlendFunc& blend) {
        BlendMode mode = BlendMode::ALPHA;
        if (blend == BlendFunc::ADDITIVE) mode = BlendMode::ADDITIVE;
        else if (blend == BlendFunc::ERASE) mode = BlendMode::ERASE;
        else if (blend == BlendFunc::DISABLE) mode = BlendMode::NONE;
        drawTriangles(texture, vertices, vertexCount, indices, indexCount, mode);
    }
    // Clipping: what is drawn after beginClip until beginClipContent is the stencil (its
    // pixels with alpha above the threshold count; all of its geometry when the threshold
    // is 1); what is drawn after beginClipContent until endClip shows only inside the
    // stencil, or only outside it when inverted. False: this renderer cannot clip, and
    // the caller draws the content unclipped.
    virtual bool beginClip(float alphaThreshold, bool inverted) {
        (void)alphaThreshold;
        (void)inverted;
        return false;
    }
    virtual void beginClipContent() {}
    virtual void endClip() {}
};

}  // namespace engine
