#pragma once
// Shared by the media nodes: one textured rectangle through the renderer.
#include "core/Renderer.h"

namespace engine {

struct TexturedQuad {
    Texture2D* texture = nullptr;
    Rect dest;           // node space, y up
    Rect source;         // texture pixels, origin top left, unturned size
    bool rotated = false;  // stored turned 90 degrees clockwise
    bool flipX = false;
    bool flipY = false;
    Color4B color;
    BlendFunc blend;
};

void drawTexturedQuad(Renderer* renderer, const AffineTransform& nodeToWorld, const TexturedQuad& quad);

// The vertex colour of a tint and opacity for this texture's alpha kind.
Color4B tintFor(const Texture2D* texture, const Color3B& color, uint8_t opacity);

}  // namespace engine
