#pragma once
// Captured frames compared pixel by pixel: how far two colours lie apart, where a node lies on
// the frame, and how many pixels of a box differ between two frames.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AppDriver.h"
#include "FrameDifference.h"
#include "core/EngineCore.h"
#include "media/GlRenderer.h"
#include "media/Image.h"

namespace framepixels {

// The sum of the channels' differences, 0 to 765.
inline int distance(const engine::Color4B& a, const engine::Color4B& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A node's bounding box on the captured frame, widened by `margin` pixels.
inline PixelBox onScreen(AppDriver& app, engine::Node* node, int margin = 0) {
    const engine::Rect box = node->getBoundingBox();
    const engine::Vec2 a = app.renderer()->designToWindowPixel(node->getParent()->convertToWorldSpace(box.origin));
    const engine::Vec2 b = app.renderer()->designToWindowPixel(
        node->getParent()->convertToWorldSpace(engine::Vec2(box.getMaxX(), box.getMaxY())));
    return PixelBox{static_cast<int>(std::floor(std::min(a.x, b.x))) - margin,
                    static_cast<int>(std::floor(std::min(a.y, b.y))) - margin,
                    static_cast<int>(std::ceil(std::max(a.x, b.x))) + margin,
                    static_cast<int>(std::ceil(std::max(a.y, b.y))) + margin};
}

// Pixels of `box` that differ by more than `threshold` between two frames.
inline int changedIn(const engine::Image& a, const engine::Image& b, const PixelBox& box, int threshold = 30) {
    int n = 0;
    for (int y = std::max(0, box.y0); y < std::min(a.height(), box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(a.width(), box.x1); ++x)
            n += distance(a.pixel(x, y), b.pixel(x, y)) > threshold;
    return n;
}

}  // namespace framepixels
