#include "Placeholder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace assetgen {

namespace {

std::string stemOf(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

uint32_t hashOf(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

bool isNumber(const std::string& w) { return !w.empty() && w.find_first_not_of("0123456789") == std::string::npos; }

// Placeholders named after a colour ("b_red_1", "bus_yellow") wear that colour, so the
// colour games can be played on them.
bool colourWord(const std::string& name, Rgba& out) {
    static const std::pair<const char*, Rgba> words[] = {
        {"black", {40, 40, 40, 255}},   {"blue", {0, 84, 255, 255}},     {"green", {47, 157, 39, 255}},
        {"red", {235, 30, 30, 255}},    {"white", {245, 245, 245, 255}}, {"yellow", {255, 230, 0, 255}},
        {"orange", {255, 127, 0, 255}},
    };
    for (const auto& word : nameWords(stemOf(name)))
        for (const auto& w : words)
            if (word == w.first) {
                out = w.second;
                return true;
            }
    return false;
}

Rgba baseColour(const std::string& key, const std::string& name) {
    Rgba c;
    return colourWord(name, c) ? c : colourForName(key);
}

bool isDark(Rgba c) { return c.r * 299 + c.g * 587 + c.b * 114 < 128000; }

Rgba mixWithWhite(Rgba c, float keep) {
    auto m = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(255 - (255 - v) * keep)); };
    return Rgba{m(c.r), m(c.g), m(c.b), 255};
}

const Rgba kInk{30, 30, 30, 255};
const Rgba kWhite{255, 255, 255, 255};

int borderOf(int w, int h) { return std::max(1, std::min(w, h) / 24); }

// The file name, small, in the top-left corner.
void cornerName(const PlaceholderFonts& f, Canvas& c, const std::string& name, Rgba under) {
    const int t = borderOf(c.width(), c.height());
    const int size = std::clamp(std::min(c.width(), c.height()) / 8, 7, 12);
    Rgba ink = isDark(under) ? Rgba{235, 235, 235, 255} : Rgba{45, 45, 45, 255};
    c.drawText(f.label, name, t + 2, t, size, c.width() - 2 * t - 4, ink);
}

Canvas box(int w, int h, Rgba base) {
    Canvas c(w, h, base);
    c.frameRect(0, 0, w, h, borderOf(w, h), shade(base, 0.55f));
    return c;
}

Canvas background(const PlaceholderFonts& f, const std::string& name, int w, int h) {
    Rgba base = colourForName(name, 0.35f, 0.95f);
    Canvas c(w, h);
    c.verticalGradient(base, shade(base, 0.6f));
    Rgba line = shade(base, 0.75f);
    for (int x = 0; x < w; x += 64) c.fillRect(x, 0, 1, h, line);
    for (int y = h; y >= 0; y -= 64) c.fillRect(0, h - y, w, 1, line);
    for (int x = 128; x < w; x += 128) c.drawTextCentred(f.label, std::to_string(x), x - 30, h - 22, 60, 20, kInk);
    for (int y = 128; y < h; y += 128) c.drawTextCentred(f.label, std::to_string(y), 2, h - y - 10, 40, 20, kInk);
    cornerName(f, c, name, base);
    return c;
}

// A character of its own colour and head shape, both from its key, so every picture of one
// character (button, card, shadow) matches.
struct Creature {
    Rgba colour;
    int ears;  // 0 none, 1 round, 2 pointed
    float wide;
};

Creature creatureOf(const std::string& seed) {
    // Mixed further than the name hash: names that differ in one letter still get far-apart hues.
    uint32_t h = hashOf(seed);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return Creature{colourForHue(static_cast<float>(h % 360u), 0.6f, 0.88f), static_cast<int>((h >> 9) % 3),
                    0.62f + ((h >> 13) % 4) * 0.08f};
}

// The head: an ellipse with ears in `area`; returns the ellipse box.
void drawHead(Canvas& c, const Creature& k, int ax, int ay, int aw, int ah, Rgba fill, int& hx, int& hy, int& hw,
              int& hh) {
    const int size = std::min(aw, static_cast<int>(ah / 1.15f));
    hw = std::max(4, static_cast<int>(size * k.wide * 1.3f));
    hw = std::min(hw, aw);
    hh = std::max(4, static_cast<int>(size * 0.9f));
    hx = ax + (aw - hw) / 2;
    hy = ay + ah - hh;
    const int er = std::max(2, hw / 5);
    if (k.ears == 1) {
        c.fillEllipse(hx + hw / 8 - er / 2, hy - er / 3, 2 * er, 2 * er, fill);
        c.fillEllipse(hx + hw - hw / 8 - 3 * er / 2, hy - er / 3, 2 * er, 2 * er, fill);
    } else if (k.ears == 2) {
        const float top = static_cast<float>(hy) - hh * 0.22f;
        c.fillPolygon({hx + hw * 0.12f, hy + hh * 0.35f, hx + hw * 0.2f, top, hx + hw * 0.42f, hy + hh * 0.12f}, fill);
        c.fillPolygon({hx + hw * 0.88f, hy + hh * 0.35f, hx + hw * 0.8f, top, hx + hw * 0.58f, hy + hh * 0.12f}, fill);
    }
    c.fillEllipse(hx, hy, hw, hh, fill);
}

std::string characterKey(const Manifest& m, const std::string& stem) {
    for (const auto& w : nameWords(stem))
        if (m.names.count(w)) return w;
    return std::string();
}

Canvas face(const PlaceholderFonts& f, const Manifest& m, const std::string& key, const std::string& stem,
            const std::string& text, int w, int h, bool silhouette) {
    std::string who = characterKey(m, stem);
    // A face named by its text is that character's, in its colour and shape.
    for (const auto& n : m.names)
        if (who.empty() && !text.empty() && n.second == text) who = n.first;
    const Creature k = creatureOf(who.empty() ? key : who);
    std::string name = text;
    if (name.empty() && !who.empty()) name = m.names.at(who);
    if (silhouette) name.clear();
    Rgba back = silhouette ? Rgba{222, 222, 226, 255} : mixWithWhite(k.colour, 0.25f);
    Canvas c = box(w, h, back);
    const int t = borderOf(w, h);
    const int nameBand = name.empty() ? 0 : std::max(10, h / 5);
    const int top = t + std::max(6, h / 10);
    int hx, hy, hw, hh;
    Rgba body = silhouette ? Rgba{38, 38, 46, 255} : k.colour;
    drawHead(c, k, t + 2, top, w - 2 * t - 4, h - top - nameBand - t - 2, body, hx, hy, hw, hh);
    if (!silhouette) {
        const int ew = std::max(3, hw / 6), eh = std::max(4, hh / 4);
        const int ey = hy + hh * 3 / 10;
        for (int side : {-1, 1}) {
            const int ex = hx + hw / 2 + side * hw / 5 - ew / 2;
            c.fillEllipse(ex, ey, ew, eh, kWhite);
            c.fillEllipse(ex + ew / 4, ey + eh / 4, ew / 2 + 1, eh / 2 + 1, kInk);
        }
        // A smile: a dark ellipse with the body's colour over its upper part.
        const int mw = hw * 2 / 5, mh = std::max(3, hh / 5);
        const int mx = hx + (hw - mw) / 2, my = hy + hh * 6 / 10;
        c.fillEllipse(mx, my, mw, mh, Rgba{120, 20, 30, 255});
        c.fillEllipse(mx, my - mh / 2, mw, mh, body);
        // Cheeks.
        const int cr = std::max(2, hw / 10);
        c.fillEllipse(hx + hw / 6 - cr / 2, my - cr, cr, cr, mixWithWhite(Rgba{255, 80, 100, 255}, 0.7f));
        c.fillEllipse(hx + hw - hw / 6 - cr / 2, my - cr, cr, cr, mixWithWhite(Rgba{255, 80, 100, 255}, 0.7f));
    }
    if (!name.empty())
        c.drawTextCentred(f.text, name, t, h - nameBand - t, w - 2 * t, nameBand, kInk, 40);
    cornerName(f, c, stem, back);
    return c;
}

Canvas number(const PlaceholderFonts& f, const std::string& key, const std::string& stem, const std::string& text,
              int w, int h) {
    std::string n = text;
    if (n.empty())
        for (const auto& word : nameWords(stem))
            if (isNumber(word)) n = word;
    Rgba base = colourForName(key, 0.45f, 0.95f);
    Canvas c = box(w, h, base);
    const int t = borderOf(w, h);
    const int top = std::max(t + 2, h / 8);
    c.drawTextCentred(f.text, n, t, top, w - 2 * t, h - top - t, isDark(base) ? kWhite : kInk, h);
    cornerName(f, c, stem, base);
    return c;
}

// N cookies in rows, N from the text or the last number in the name.
Canvas count(const PlaceholderFonts& f, const std::string& key, const std::string& stem, const std::string& text,
             int w, int h) {
    int n = std::atoi(text.c_str());
    if (text.empty())
        for (const auto& word : nameWords(stem))
            if (isNumber(word)) n = std::atoi(word.c_str());
    n = std::clamp(n, 0, 12);
    Rgba base = mixWithWhite(colourForName(key), 0.3f);
    Canvas c = box(w, h, base);
    const int cols = n <= 1 ? 1 : n <= 4 ? 2 : 3, rows = std::max(1, (n + cols - 1) / cols);
    const int t = borderOf(w, h), top = std::max(t + 2, h / 8);
    const int cw = (w - 2 * t) / cols, ch = (h - top - t) / rows, d = std::max(4, std::min(cw, ch) * 4 / 5);
    for (int i = 0; i < n; ++i) {
        const int x = t + (i % cols) * cw + (cw - d) / 2, y = top + (i / cols) * ch + (ch - d) / 2;
        c.fillEllipse(x, y, d, d, Rgba{150, 95, 40, 255});
        c.fillEllipse(x + d / 10, y + d / 10, d * 4 / 5, d * 4 / 5, Rgba{214, 160, 90, 255});
        c.fillEllipse(x + d / 3, y + d / 3, d / 6 + 1, d / 6 + 1, Rgba{80, 45, 20, 255});
    }
    cornerName(f, c, stem, base);
    return c;
}

Canvas vehicle(const PlaceholderFonts& f, const std::string& key, const std::string& stem, int w, int h) {
    Rgba paint = baseColour(key, stem);
    Rgba back{206, 232, 246, 255};
    Canvas c = box(w, h, back);
    Rgba edge = shade(paint, 0.55f);
    if (isDark(edge) == false) edge = Rgba{70, 70, 70, 255};
    Rgba glass{170, 215, 240, 255};
    const std::vector<std::string> words = nameWords(stem);
    auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    const float ground = H * 0.80f, wheel = H * 0.22f;
    auto panel = [&](float x0, float y0, float x1, float y1) {
        c.fillRect(static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x1 - x0) + 4,
                   static_cast<int>(y1 - y0) + 4, edge);
        c.fillRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0),
                   paint);
    };
    std::vector<float> wheels;
    if (has("bus")) {
        panel(W * 0.06f, H * 0.22f, W * 0.94f, ground);
        for (int i = 0; i < 4; ++i)
            c.fillRect(static_cast<int>(W * (0.12f + 0.2f * i)), static_cast<int>(H * 0.3f), static_cast<int>(W * 0.14f),
                       static_cast<int>(H * 0.2f), glass);
        wheels = {W * 0.24f, W * 0.76f};
    } else if (has("truck")) {
        panel(W * 0.05f, H * 0.18f, W * 0.64f, ground);
        panel(W * 0.68f, H * 0.38f, W * 0.95f, ground);
        c.fillRect(static_cast<int>(W * 0.74f), static_cast<int>(H * 0.45f), static_cast<int>(W * 0.15f),
                   static_cast<int>(H * 0.15f), glass);
        wheels = {W * 0.2f, W * 0.5f, W * 0.8f};
    } else {
        panel(W * 0.06f, H * 0.48f, W * 0.94f, ground);
        c.fillPolygon({W * 0.24f, H * 0.5f, W * 0.34f, H * 0.24f, W * 0.68f, H * 0.24f, W * 0.8f, H * 0.5f}, edge);
        c.fillPolygon({W * 0.27f, H * 0.48f, W * 0.36f, H * 0.27f, W * 0.66f, H * 0.27f, W * 0.76f, H * 0.48f}, paint);
        c.fillRect(static_cast<int>(W * 0.38f), static_cast<int>(H * 0.31f), static_cast<int>(W * 0.24f),
                   static_cast<int>(H * 0.14f), glass);
        wheels = {W * 0.25f, W * 0.75f};
    }
    for (float x : wheels) {
        c.fillEllipse(static_cast<int>(x - wheel), static_cast<int>(ground - wheel), static_cast<int>(2 * wheel),
                      static_cast<int>(2 * wheel), Rgba{30, 30, 30, 255});
        c.fillEllipse(static_cast<int>(x - wheel / 2.5f), static_cast<int>(ground - wheel / 2.5f),
                      static_cast<int>(wheel / 1.25f), static_cast<int>(wheel / 1.25f), Rgba{180, 180, 180, 255});
    }
    cornerName(f, c, stem, back);
    return c;
}

// Marks, cookies, arrows and shadows: the shape alone on a clear ground.
Canvas shape(const PlaceholderFonts& f, Look kind, const std::string& stem, int w, int h) {
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h), m = std::min(W, H);
    switch (kind) {
        case Look::Cross:
            c.drawLine(W * 0.2f, H * 0.2f, W * 0.8f, H * 0.8f, m * 0.16f, Rgba{225, 30, 40, 255});
            c.drawLine(W * 0.8f, H * 0.2f, W * 0.2f, H * 0.8f, m * 0.16f, Rgba{225, 30, 40, 255});
            break;
        case Look::Ring: {
            const int d = static_cast<int>(m * 0.8f), r = static_cast<int>(m * 0.5f);
            c.fillEllipse((w - d) / 2, (h - d) / 2, d, d, Rgba{30, 160, 60, 255});
            c.fillEllipse((w - r) / 2, (h - r) / 2, r, r, Rgba{0, 0, 0, 0});
            break;
        }
        case Look::Cookie: {
            const int d = static_cast<int>(m * 0.9f);
            const int x = (w - d) / 2, y = (h - d) / 2;
            c.fillEllipse(x, y, d, d, Rgba{150, 95, 40, 255});
            c.fillEllipse(x + d / 16, y + d / 16, d * 7 / 8, d * 7 / 8, Rgba{214, 160, 90, 255});
            const float chips[][2] = {{0.3f, 0.3f}, {0.62f, 0.25f}, {0.45f, 0.55f}, {0.7f, 0.62f}, {0.28f, 0.68f}};
            for (const auto& p : chips)
                c.fillEllipse(x + static_cast<int>(d * p[0]), y + static_cast<int>(d * p[1]), d / 8 + 1, d / 8 + 1,
                              Rgba{80, 45, 20, 255});
            break;
        }
        case Look::Arrow: {
            Rgba fill{255, 120, 0, 255}, edge{120, 50, 0, 255};
            auto arrow = [&](float in, Rgba col) {
                c.fillPolygon({W * 0.5f, H * 0.06f + in, W * 0.94f - in, H * 0.5f, W * 0.66f - in * 0.5f, H * 0.5f,
                               W * 0.66f - in * 0.5f, H * 0.94f - in, W * 0.34f + in * 0.5f, H * 0.94f - in,
                               W * 0.34f + in * 0.5f, H * 0.5f, W * 0.06f + in, H * 0.5f},
                              col);
            };
            arrow(0, edge);
            arrow(m * 0.07f, fill);
            break;
        }
        default:  // a shadow on the ground
            c.fillEllipse(0, 0, w, h, Rgba{0, 0, 0, 110});
            break;
    }
    cornerName(f, c, stem, Rgba{255, 255, 255, 255});
    return c;
}

}  // namespace

bool fillsItsBox(const Manifest& m, const std::string& key) {
    auto it = m.looks.find(key);
    if (it == m.looks.end()) return true;
    switch (it->second.kind) {
        case Look::Cross:
        case Look::Ring:
        case Look::Cookie:
        case Look::Arrow:
        case Look::Shadow: return false;
        default: return true;
    }
}

Canvas drawPlaceholder(const PlaceholderFonts& f, const Manifest& m, const std::string& key,
                       const std::string& fileName, int w, int h, bool isImage) {
    const std::string stem = stemOf(fileName);
    auto it = m.looks.find(key);
    const Look kind = it == m.looks.end() ? Look::Box : it->second.kind;
    const std::string text = it == m.looks.end() ? std::string() : it->second.text;
    switch (kind) {
        case Look::Face: return face(f, m, key, stem, text, w, h, false);
        case Look::Silhouette: return face(f, m, key, stem, text, w, h, true);
        case Look::Number: return number(f, key, stem, text, w, h);
        case Look::Count: return count(f, key, stem, text, w, h);
        case Look::Vehicle: return vehicle(f, key, stem, w, h);
        case Look::Box: break;
        default: return shape(f, kind, stem, w, h);
    }
    if (isImage && w >= 400 && h >= 300) return background(f, fileName, w, h);
    Rgba base = baseColour(key, fileName);
    Canvas c = box(w, h, base);
    cornerName(f, c, stem, base);
    return c;
}

}  // namespace assetgen
