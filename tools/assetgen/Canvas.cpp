/*
 * Draws shapes and text into one flat buffer of four bytes per pixel, row after row from the top,
 * and packs that buffer into a PNG. Shapes end in fillRect, which clips to the picture and
 * overwrites alpha along with colour, while text goes through drawSurface to blend, which
 * composites over what is there. The free functions ahead of the class work out colours from names
 * and hues and touch no canvas. Text calls need SDL_ttf running with an open font, and they leave
 * that font at the last size they tried.
 */
#include "Canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace assetgen {

// Hashes the bytes with 32-bit FNV-1a, relying on unsigned wrap-around, and takes the remainder by
// 360 as a whole-degree hue. Names can share a hue, and any change to the hash recolours the
// existing art.
Rgba colourForName(const std::string& name, float saturation, float value) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return colourForHue(static_cast<float>(h % 360u), saturation, value);
}

Rgba colourForHue(float hue, float saturation, float value) {
    // The inner fmod keeps the sign of its input, so 360 is added and the remainder taken again:
    // -30 becomes 330 and 750 becomes 30. The sector tests below need a hue from 0 up to 360.
    hue = std::fmod(std::fmod(hue, 360.f) + 360.f, 360.f);
    // c is the spread between the strongest and weakest channel, x the middle channel's share and
    // m the amount added to all three. Hue 90, saturation 0.5, value 0.8 gives c 0.4, x 0.2, m
    // 0.4, hence 153, 204, 102.
    float c = value * saturation;
    float x = c * (1 - std::fabs(std::fmod(hue / 60.f, 2.f) - 1));
    float m = value - c;
    float r = 0, g = 0, b = 0;
    if (hue < 60) { r = c; g = x; }
    else if (hue < 120) { r = x; g = c; }
    else if (hue < 180) { g = c; b = x; }
    else if (hue < 240) { g = x; b = c; }
    else if (hue < 300) { r = x; b = c; }
    else { r = c; b = x; }
    auto to8 = [&](float v) { return static_cast<uint8_t>(std::lround((v + m) * 255.f)); };
    return Rgba{to8(r), to8(g), to8(b), 255};
}

// Scales the channels by f and caps them at 255 before narrowing, so 200 at 1.5 stops at 255
// instead of wrapping. f must not be negative.
Rgba shade(Rgba c, float f) {
    auto s = [&](uint8_t v) { return static_cast<uint8_t>(std::min(255.f, std::round(v * f))); };
    return Rgba{s(c.r), s(c.g), s(c.b), c.a};
}

Rgba lighter(Rgba c, float keep) {
    // With keep 0.25 a channel of 55 is 200 short of white, keeps 50 of that and becomes 205. keep
    // must stay within 0 to 1 for the result to fit a byte.
    auto m = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(255 - (255 - v) * keep)); };
    return Rgba{m(c.r), m(c.g), m(c.b), c.a};
}

// Sizes below 1 are raised to 1, so the buffer always holds a pixel. pixels_ is sized from width_
// and height_, which must therefore stay declared before it.
Canvas::Canvas(int width, int height, Rgba fill)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = fill.r;
        pixels_[i + 1] = fill.g;
        pixels_[i + 2] = fill.b;
        pixels_[i + 3] = fill.a;
    }
}

void Canvas::fillRect(int x, int y, int w, int h, Rgba c) {
    // Clipping happens here once, so the loops need no bounds test: x -3 with w 5 paints columns 0
    // and 1. A zero or negative size leaves the range empty, which fillPolygon relies on for spans
    // that round to nothing.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            uint8_t* p = &pixels_[(static_cast<size_t>(yy) * width_ + xx) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
}

// The four bars lie inside the box and overlap at the corners, which is harmless because fillRect
// replaces pixels and does not blend them.
void Canvas::frameRect(int x, int y, int w, int h, int t, Rgba c) {
    fillRect(x, y, w, t, c);
    fillRect(x, y + h - t, w, t, c);
    fillRect(x, y, t, h, c);
    fillRect(x + w - t, y, t, h, c);
}

void Canvas::fillEllipse(int x, int y, int w, int h, Rgba c) {
    double rx = w / 2.0, ry = h / 2.0, cx = x + rx, cy = y + ry;
    for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx) {
            // Tests the pixel's centre, hence the 0.5. In a 4 by 4 box the corner pixel scores
            // 0.5625 + 0.5625 and is left out, while its neighbour scores 0.625 and is painted. An
            // empty box never gets here, so rx and ry are not zero.
            double dx = (xx + 0.5 - cx) / rx, dy = (yy + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) fillRect(xx, yy, 1, 1, c);
        }
}

void Canvas::verticalGradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < height_; ++y) {
        // Dividing by height_ - 1 makes the last row exactly the bottom colour; a single row takes
        // the top one. The alpha of both inputs is ignored and the result is opaque.
        float t = height_ > 1 ? static_cast<float>(y) / static_cast<float>(height_ - 1) : 0.f;
        auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        fillRect(0, y, width_, 1, Rgba{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255});
    }
}

void Canvas::blit(const Canvas& src, int x, int y) {
    for (int yy = 0; yy < src.height_; ++yy) {
        int ty = y + yy;
        if (ty < 0 || ty >= height_) continue;
        for (int xx = 0; xx < src.width_; ++xx) {
            int tx = x + xx;
            if (tx < 0 || tx >= width_) continue;
            const uint8_t* s = &src.pixels_[(static_cast<size_t>(yy) * src.width_ + xx) * 4];
            // Copies all four bytes, so transparent source pixels also erase what lies under them.
            std::copy(s, s + 4, &pixels_[(static_cast<size_t>(ty) * width_ + tx) * 4]);
        }
    }
}

void Canvas::blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || c.a == 0) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    int sa = c.a, da = p[3];
    // Source-over compositing for colours not multiplied by alpha, which is why mix divides by
    // outA again. White at alpha 128 over opaque black gives outA 255 and channels of 128; over a
    // fully transparent pixel the colour arrives unchanged.
    int outA = sa + da * (255 - sa) / 255;
    if (outA == 0) return;
    auto mix = [&](int s, int d) { return static_cast<uint8_t>((s * sa + d * da * (255 - sa) / 255) / outA); };
    p[0] = mix(c.r, p[0]);
    p[1] = mix(c.g, p[1]);
    p[2] = mix(c.b, p[2]);
    p[3] = static_cast<uint8_t>(outA);
}

void Canvas::fillPolygon(const std::vector<float>& xy, Rgba c) {
    const size_t n = xy.size() / 2;
    if (n < 3) return;
    float top = xy[1], bottom = xy[1];
    for (size_t i = 0; i < n; ++i) {
        top = std::min(top, xy[2 * i + 1]);
        bottom = std::max(bottom, xy[2 * i + 1]);
    }
    std::vector<float> cuts;
    for (int y = std::max(0, static_cast<int>(std::floor(top))); y < std::min(height_, static_cast<int>(std::ceil(bottom)));
         ++y) {
        // Edges are cut at the middle of the pixel row. For the triangle (0,0), (4,0), (0,4), row
        // 1 is cut at 1.5, giving 0 and 2.5, which rounds to columns 0 to 2.
        const float sy = y + 0.5f;
        cuts.clear();
        for (size_t i = 0; i < n; ++i) {
            float ax = xy[2 * i], ay = xy[2 * i + 1];
            float bx = xy[2 * ((i + 1) % n)], by = xy[2 * ((i + 1) % n) + 1];
            // An edge counts only when its ends fall on different sides, with a point on the line
            // belonging to one fixed side. A shared corner is thus not counted twice, the cuts
            // come in pairs, and horizontal edges are skipped before they could divide by zero.
            if ((ay <= sy) != (by <= sy)) cuts.push_back(ax + (sy - ay) * (bx - ax) / (by - ay));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            int x0 = static_cast<int>(std::lround(cuts[k])), x1 = static_cast<int>(std::lround(cuts[k + 1]));
            fillRect(x0, y, x1 - x0, 1, c);
        }
    }
}

void Canvas::drawLine(float x0, float y0, float x1, float y1, float t, Rgba c) {
    float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return;
    // The line's normal at half the thickness: from (0,0) to (10,0) with t 4 it is (0,2), so the
    // body spans y -2 to 2. A line of no length has no normal and draws nothing.
    float nx = -dy / len * t / 2, ny = dx / len * t / 2;
    fillPolygon({x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny}, c);
    const int r = static_cast<int>(std::lround(t / 2));
    fillEllipse(static_cast<int>(std::lround(x0)) - r, static_cast<int>(std::lround(y0)) - r, 2 * r, 2 * r, c);
    fillEllipse(static_cast<int>(std::lround(x1)) - r, static_cast<int>(std::lround(y1)) - r, 2 * r, 2 * r, c);
}

void Canvas::drawSurface(void* surface, int ox, int oy) {
    // Converts to a copy whose bytes are in R, G, B, A order on any machine. The copy is freed
    // here; the surface passed in stays with the caller.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(static_cast<SDL_Surface*>(surface), SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) return;
    for (int yy = 0; yy < s->h; ++yy) {
        // Steps by pitch, since SDL may pad a row beyond w * 4 bytes.
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(yy) * s->pitch;
        for (int xx = 0; xx < s->w; ++xx) {
            const uint8_t* q = row + xx * 4;
            blend(ox + xx, oy + yy, Rgba{q[0], q[1], q[2], q[3]});
        }
    }
    SDL_FreeSurface(s);
}

void Canvas::drawTextCentred(TTF_Font* font, const std::string& text, int x, int y, int w, int h, Rgba colour,
                             int maxSize) {
    if (!font || text.empty() || w < 4 || h < 4) return;
    int tw = 0, th = 0;
    // A given maxSize is held between 6 and the box height; otherwise a 60 high box starts at 20
    // and a 200 high one at 32.
    int size = maxSize > 0 ? std::max(6, std::min(maxSize, h)) : std::min(32, std::max(6, h / 3));
    // Shrink until it fits the box.
    for (; size >= 6; --size) {
        TTF_SetFontSize(font, size);
        if (TTF_SizeUTF8(font, text.c_str(), &tw, &th) != 0) return;
        if (tw <= w - 4 && th <= h) break;
    }
    // Size 5 means that even 6 did not fit, and the text is left out instead of spilling over.
    if (size < 6) return;
    SDL_Color fg{colour.r, colour.g, colour.b, 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), fg);
    if (!rendered) return;
    drawSurface(rendered, x + (w - rendered->w) / 2, y + (h - rendered->h) / 2);
    SDL_FreeSurface(rendered);
}

// Shrinks by width alone, so the height is up to the caller. A size below 6 draws nothing.
void Canvas::drawText(TTF_Font* font, const std::string& text, int x, int y, int size, int maxWidth, Rgba colour) {
    if (!font || text.empty() || maxWidth < 4) return;
    int tw = 0, th = 0;
    for (; size >= 6; --size) {
        TTF_SetFontSize(font, size);
        if (TTF_SizeUTF8(font, text.c_str(), &tw, &th) != 0) return;
        if (tw <= maxWidth) break;
    }
    if (size < 6) return;
    SDL_Color fg{colour.r, colour.g, colour.b, 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), fg);
    if (!rendered) return;
    drawSurface(rendered, x, y);
    SDL_FreeSurface(rendered);
}

namespace {
// Most significant byte first, the order PNG uses for its integers.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 24));
    v.push_back(static_cast<uint8_t>(x >> 16));
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is noted after
    // the length is written.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &out[start], static_cast<uInt>(out.size() - start));
    put32(out, static_cast<uint32_t>(crc));
}
}  // namespace

std::vector<uint8_t> Canvas::encodePng() const {
    std::vector<uint8_t> raw;
    size_t stride = static_cast<size_t>(width_) * 4;
    raw.reserve((stride + 1) * height_);
    // Filter "up" on every row but the first: flat placeholder art compresses far better.
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = &pixels_[y * stride];
        if (y == 0) {
            raw.push_back(0);
            raw.insert(raw.end(), row, row + stride);
        } else {
            // Each row is led by its filter type, 0 for none or 2 for up, which is why a row takes
            // stride + 1 bytes.
            raw.push_back(2);
            const uint8_t* prev = row - stride;
            // Differences are taken from the unfiltered row above and wrap modulo 256: 3 after 5
            // is stored as 254, and the decoder's addition wraps back.
            for (size_t i = 0; i < stride; ++i) raw.push_back(static_cast<uint8_t>(row[i] - prev[i]));
        }
    }
    // zlen goes in as the room available and comes back as the bytes used, so z is trimmed
    // afterwards. An empty result tells the caller that compression failed.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
    z.resize(zlen);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(width_));
    put32(ihdr, static_cast<uint32_t>(height_));
    // Eight bits per channel, colour type 6 for RGBA, then the standard compression and filter
    // methods and no interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace assetgen
