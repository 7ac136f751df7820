#pragma once
// Two captured frames compared over a box of pixels: how many pixels lie how many levels
// apart (the largest difference of their colour channels). Needs the engine's images only.
#include <algorithm>
#include <cstdlib>

#include "media/Image.h"

namespace framepixels {

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

inline PixelBox wholeFrame(const engine::Image& frame) { return PixelBox{0, 0, frame.width(), frame.height()}; }

struct Difference {
    int most = 0;  // levels
    int pixelsBy[256] = {};  // by how many levels they differ
    int pixelsOver(int levels) const {
        int n = 0;
        for (int l = std::max(0, levels + 1); l < 256; ++l) n += pixelsBy[l];
        return n;
    }
};

inline Difference differenceOf(const engine::Image& a, const engine::Image& b, const PixelBox& box) {
    Difference d;
    for (int y = std::max(0, box.y0); y < std::min(a.height(), box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(a.width(), box.x1); ++x) {
            const engine::Color4B p = a.pixel(x, y), q = b.pixel(x, y);
            const int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            ++d.pixelsBy[m];
            d.most = std::max(d.most, m);
        }
    return d;
}

}  // namespace framepixels
