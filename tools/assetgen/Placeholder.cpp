/*
 * Draws the placeholder picture for a manifest key. drawPlaceholder looks up the key's look and
 * notes, sets aside the strips that must stay clear, and hands the remaining area to one drawing
 * routine per look. Colours and shapes come from words in the file name, a hash, or a character's
 * place in the manifest, not from chance, so pictures of one character agree with each other. The
 * routines paint back to front: outlines go down first as slightly larger shapes, and later pieces
 * hide the joins of earlier ones. canDraw and fillsItsBox answer questions about a look without
 * drawing it.
 */
#include "Placeholder.h"

#include "Drawings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace assetgen {

namespace {

// The folder is cut off before the last dot is sought, so a dot in a folder name is not taken for
// an extension: "ui.v2/b_red_1.png" gives "b_red_1", and "ui.v2/logo" gives "logo".
std::string stemOf(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// 32-bit FNV-1a. The arithmetic is unsigned, so overflow wraps by definition, and reading the
// bytes as unsigned char gives the same result for non-ASCII names whether or not plain char is
// signed. Changing it changes the look of unnamed characters.
uint32_t hashOf(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// The empty test is needed because find_first_not_of also returns npos for an empty string, which
// would then pass as a number.
bool isNumber(const std::string& w) { return !w.empty() && w.find_first_not_of("0123456789") == std::string::npos; }

// Later numbers overwrite earlier ones, so "a_2_b_3" gives 3. A name without a purely numeric word
// gives 0, the same as one that ends in a 0.
int lastNumberIn(const std::string& stem) {
    int n = 0;
    for (const auto& word : nameWords(stem))
        if (isNumber(word)) n = std::atoi(word.c_str());
    return n;
}

// Placeholders named after a colour ("b_red_1", "bus_yellow") wear that colour, so the
// colour games can be played on them.
bool colourWord(const std::string& name, Rgba& out) {
    static const std::pair<const char*, Rgba> words[] = {
        {"black", {40, 40, 40, 255}},   {"blue", {0, 84, 255, 255}},     {"green", {47, 157, 39, 255}},
        {"red", {235, 30, 30, 255}},    {"white", {245, 245, 245, 255}}, {"yellow", {255, 230, 0, 255}},
        {"orange", {255, 127, 0, 255}},
    };
    // Whole words are compared, so "redo" is not red. The order of words in the name decides, not
    // the order of the table: "b_red_blue" is red.
    for (const auto& word : nameWords(stemOf(name)))
        for (const auto& w : words)
            if (word == w.first) {
                out = w.second;
                return true;
            }
    return false;
}

// A colour word in the name outranks the colour derived from the key.
Rgba baseColour(const std::string& key, const std::string& name) {
    Rgba c;
    return colourWord(name, c) ? c : colourForName(key);
}

// The weights add up to 1000, so the limit is a brightness of 128 out of 255. Yellow {255, 230, 0}
// scores 211255 and is light; blue {0, 84, 255} scores 78378 and is dark.
bool isDark(Rgba c) { return c.r * 299 + c.g * 587 + c.b * 114 < 128000; }

// Alpha is forced back to 255 so the mix can serve as an opaque ground, whatever lighter() leaves
// there.
Rgba mixWithWhite(Rgba c, float keep) {
    Rgba mixed = lighter(c, keep);
    mixed.a = 255;
    return mixed;
}

const Rgba kInk{30, 30, 30, 255};
const Rgba kWhite{255, 255, 255, 255};

// A 24th of the shorter side, at least one point: 240 x 480 gives 10, and a side under 48 gives 1.
// Callers use the same figure to keep their content inside the frame that box() draws.
int borderOf(int w, int h) { return std::max(1, std::min(w, h) / 24); }

Canvas box(int w, int h, Rgba base) {
    Canvas c(w, h, base);
    c.frameRect(0, 0, w, h, borderOf(w, h), shade(base, 0.55f));
    return c;
}

// A character of its own colour and head shape, both from its key, so every picture of one
// character (button, card, shadow) matches.
struct Creature {
    Rgba colour;
    int ears;  // 0 none, 1 round, 2 pointed
    // A factor on the head's base size, which drawHead widens by a further 1.3; both creatureOf
    // functions give 0.62, 0.70, 0.78 or 0.86.
    float wide;
    int crest = 0;  // 0 none, 1 an antenna, 2 a tuft: with the ears, no two named characters share a shape
};

Creature creatureOf(const std::string& seed) {
    // Mixed further than the name hash: names that differ in one letter still get far-apart hues.
    uint32_t h = hashOf(seed);
    // The shifts fold high bits down and the multiplications carry low bits up, so the remainders
    // taken below depend on the whole hash.
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // Hue, ears and width are taken from different parts of the hash. The crest stays 0, so
    // characters outside the manifest's names have none.
    return Creature{colourForHue(static_cast<float>(h % 360u), 0.6f, 0.88f), static_cast<int>((h >> 9) % 3),
                    0.62f + ((h >> 13) % 4) * 0.08f, 0};
}

// A named character's look comes from its place among the names, so no two share a colour or a
// head shape (a shadow or a glimpse through a hole must tell them apart); others from a hash.
Creature creatureOf(const Manifest& m, const std::string& seed) {
    // The map is sorted by key, so the position is alphabetical, and adding or removing a name can
    // change the look of the others. With six names the fourth (i = 3) gets hue 15 + 180 = 195, no
    // ears, width 0.86 and an antenna. Ears and crest together repeat after 9 names, and with the
    // width after 36; hues are spread evenly over however many names there are.
    auto it = m.names.find(seed);
    if (it == m.names.end()) return creatureOf(seed);
    const int i = static_cast<int>(std::distance(m.names.begin(), it));
    const int n = static_cast<int>(m.names.size());
    return Creature{colourForHue(15.f + 360.f * static_cast<float>(i) / static_cast<float>(n), 0.6f, 0.88f), i % 3,
                    0.62f + static_cast<float>(i % 4) * 0.08f, (i / 3) % 3};
}

// The head: an ellipse with ears in `area`; returns the ellipse box.
void drawHead(Canvas& c, const Creature& k, int ax, int ay, int aw, int ah, Rgba fill, int& hx, int& hy, int& hw,
              int& hh) {
    // The head is 0.9 of this size high while the area allows for 1.15, which leaves about a
    // quarter of the size above it for ears and crest. The widest head comes to 0.86 * 1.3 = 1.118
    // times the size, hence the cap at the area's width below.
    const int size = std::min(aw, static_cast<int>(ah / 1.15f));
    hw = std::max(4, static_cast<int>(size * k.wide * 1.3f));
    hw = std::min(hw, aw);
    hh = std::max(4, static_cast<int>(size * 0.9f));
    hx = ax + (aw - hw) / 2;
    // The head stands on the foot of the area, so spare height ends up above it, where the ears
    // and crest go.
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
    if (k.crest == 1) {
        const float cx = hx + hw * 0.5f, top = hy - hh * 0.3f;
        c.drawLine(cx, static_cast<float>(hy) + 2, cx, top, std::max(2.f, hw * 0.05f), fill);
        const int r = std::max(3, hw / 9);
        c.fillEllipse(static_cast<int>(cx) - r, static_cast<int>(top) - r, 2 * r, 2 * r, fill);
    } else if (k.crest == 2) {
        for (int i = -1; i <= 1; ++i) {
            const float bx = hx + hw * (0.5f + 0.12f * i);
            c.fillPolygon({bx - hw * 0.08f, hy + hh * 0.12f, bx + i * hw * 0.05f, hy - hh * 0.26f, bx + hw * 0.08f,
                           hy + hh * 0.12f},
                          fill);
        }
    }
    // The head goes on last and in the same colour, so it swallows the roots of ears and crest and
    // the whole reads as one outline. The box handed back is this ellipse alone; face() places
    // eyes, mouth and cheeks by it.
    c.fillEllipse(hx, hy, hw, hh, fill);
}

// The first whole word of the stem that is a character key wins, so "a_tavo_1" gives "tavo" if the
// manifest names it. Empty when no word matches.
std::string characterKey(const Manifest& m, const std::string& stem) {
    for (const auto& w : nameWords(stem))
        if (m.names.count(w)) return w;
    return std::string();
}

Canvas face(const PlaceholderFonts& f, const Manifest& m, const std::string& key, const std::string& stem,
            const std::string& text, int w, int h, bool silhouette, const PictureNotes& notes) {
    std::string who = characterKey(m, stem);
    // A face named by its text is that character's, in its colour and shape.
    for (const auto& n : m.names)
        if (who.empty() && !text.empty() && n.second == text) who = n.first;
    // A face that matches no character takes its look from a hash of its picture key, so two such
    // pictures usually differ even if their names are alike.
    Creature k = creatureOf(m, who.empty() ? key : who);
    if (notes.painted) {
        // Told apart by colour alone: one shape for every painted face.
        k = creatureOf("painted");
        // Each cast keeps the low 8 bits, so 0xFF8000 becomes 255, 128, 0. Only the colour is
        // replaced; ears and width stay those of the shared shape.
        k.colour = Rgba{static_cast<uint8_t>(notes.paint >> 16), static_cast<uint8_t>(notes.paint >> 8),
                        static_cast<uint8_t>(notes.paint), 255};
    }
    // The look's own text comes before the character's name from the manifest.
    std::string name = text;
    if (name.empty() && !who.empty()) name = m.names.at(who);
    // A name would give the answer away on a silhouette or a secret picture. It is cleared before
    // the name band is measured, so the head gets that room as well.
    if (silhouette || notes.secret) name.clear();
    // The name stays above whatever the app lays over the picture's foot.
    const int reserved = std::min(notes.coveredBottom, h / 2);
    // Silhouettes share one grey ground and one dark body colour, because the character's own
    // colour would identify it as surely as its name.
    Rgba back = silhouette ? Rgba{222, 222, 226, 255} : mixWithWhite(k.colour, 0.25f);
    Canvas c = box(w, h, back);
    const int t = borderOf(w, h);
    // At 240 x 240 with a name and nothing covered: border 10, band 48, top 34, so the head's area
    // is 146 high and ends at 180, two points above the band, which runs from 182 to 230. Any
    // covered foot is taken off both the head's area and the band's position.
    const int nameBand = name.empty() ? 0 : std::max(10, h / 5);
    const int top = t + std::max(6, h / 10);
    int hx, hy, hw, hh;
    Rgba body = silhouette ? Rgba{38, 38, 46, 255} : k.colour;
    drawHead(c, k, t + 2, top, w - 2 * t - 4, h - top - nameBand - reserved - t - 2, body, hx, hy, hw, hh);
    if (!silhouette) {
        const int ew = std::max(3, hw / 6), eh = std::max(4, hh / 4);
        const int ey = hy + hh * 3 / 10;
        for (int side : {-1, 1}) {
            const int ex = hx + hw / 2 + side * hw / 5 - ew / 2;
            c.fillEllipse(ex, ey, ew, eh, kWhite);
            // The pupil is about half the eye's size and starts a quarter of the way in, which
            // centres it.
            c.fillEllipse(ex + ew / 4, ey + eh / 4, ew / 2 + 1, eh / 2 + 1, kInk);
        }
        // A smile: a dark ellipse with the body's colour over its upper part.
        const int mw = hw * 2 / 5, mh = std::max(3, hh / 5);
        const int mx = hx + (hw - mw) / 2, my = hy + hh * 6 / 10;
        c.fillEllipse(mx, my, mw, mh, Rgba{120, 20, 30, 255});
        // The cover is in the body colour and moved up by half the mouth's height, so the lower
        // crescent stays visible. Eyes and mouth are skipped for silhouettes altogether.
        c.fillEllipse(mx, my - mh / 2, mw, mh, body);
        // Cheeks.
        const int cr = std::max(2, hw / 10);
        c.fillEllipse(hx + hw / 6 - cr / 2, my - cr, cr, cr, mixWithWhite(Rgba{255, 80, 100, 255}, 0.7f));
        c.fillEllipse(hx + hw - hw / 6 - cr / 2, my - cr, cr, cr, mixWithWhite(Rgba{255, 80, 100, 255}, 0.7f));
    }
    if (!name.empty())
        c.drawTextCentred(f.text, name, t, h - nameBand - reserved - t, w - 2 * t, nameBand, kInk, 40);
    return c;
}

Canvas number(const PlaceholderFonts& f, const std::string& key, const std::string& stem, const std::string& text,
              int w, int h) {
    // Kept as a string, so "07" is drawn with its zero. A text in the look wins; otherwise the
    // last numeric word of the name does.
    std::string n = text;
    if (n.empty())
        for (const auto& word : nameWords(stem))
            if (isNumber(word)) n = word;
    Rgba base = colourForName(key, 0.45f, 0.95f);
    Canvas c = box(w, h, base);
    const int t = borderOf(w, h);
    const int top = std::max(t + 2, h / 8);
    c.drawTextCentred(f.text, n, t, top, w - 2 * t, h - top - t, isDark(base) ? kWhite : kInk, h);
    return c;
}

// N cookies in rows, N from the text or the last number in the name.
Canvas count(const std::string& key, const std::string& stem, const std::string& text,
             int w, int h) {
    // A text that does not start with a number counts as 0. The name is consulted just when the
    // text is empty, not when it fails to parse.
    int n = std::atoi(text.c_str());
    if (text.empty())
        for (const auto& word : nameWords(stem))
            if (isNumber(word)) n = std::atoi(word.c_str());
    // Twelve is the most the grid is meant for: 3 columns by 4 rows. Larger numbers are cut to it,
    // so the picture then shows fewer cookies than its name says.
    n = std::clamp(n, 0, 12);
    Rgba base = mixWithWhite(colourForName(key), 0.3f);
    Canvas c = box(w, h, base);
    // Rows are rounded up: 4 cookies make 2 x 2, and 5 make 3 columns and (5 + 2) / 3 = 2 rows.
    // For n = 0 the division gives 0 rows, and the floor of 1 keeps the cell height below from
    // dividing by zero.
    const int cols = n <= 1 ? 1 : n <= 4 ? 2 : 3, rows = std::max(1, (n + cols - 1) / cols);
    const int t = borderOf(w, h), top = std::max(t + 2, h / 8);
    const int cw = (w - 2 * t) / cols, ch = (h - top - t) / rows, d = std::max(4, std::min(cw, ch) * 4 / 5);
    for (int i = 0; i < n; ++i) {
        // Cookies fill row by row: with 3 columns, index 4 falls in column 1 of row 1. Each is
        // centred in its cell.
        const int x = t + (i % cols) * cw + (cw - d) / 2, y = top + (i / cols) * ch + (ch - d) / 2;
        c.fillEllipse(x, y, d, d, Rgba{150, 95, 40, 255});
        c.fillEllipse(x + d / 10, y + d / 10, d * 4 / 5, d * 4 / 5, Rgba{214, 160, 90, 255});
        c.fillEllipse(x + d / 3, y + d / 3, d / 6 + 1, d / 6 + 1, Rgba{80, 45, 20, 255});
    }
    return c;
}

Canvas vehicle(const std::string& key, const std::string& stem, int w, int h) {
    Rgba paint = baseColour(key, stem);
    // On a clear ground: the vehicle stands on the scenery, not on a card.
    Canvas c(w, h);
    Rgba edge = shade(paint, 0.55f);
    // A pale paint can stay light even when shaded; a fixed dark grey then keeps the outline
    // visible against the scenery.
    if (isDark(edge) == false) edge = Rgba{70, 70, 70, 255};
    Rgba glass{170, 215, 240, 255};
    const std::vector<std::string> words = nameWords(stem);
    // Whole words decide the body. A name with both "bus" and "truck" is a bus, because that is
    // tested first, and a name with neither becomes a car.
    auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    const float ground = H * 0.80f, wheel = H * 0.22f;
    auto panel = [&](float x0, float y0, float x1, float y1) {
        // Takes two corners rather than a size. The edge rectangle reaches two points further on
        // each side, and what the paint leaves uncovered is the outline.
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
        // The cabin is two nested polygons, since panel() can outline rectangles but not slanted
        // sides.
        c.fillPolygon({W * 0.24f, H * 0.5f, W * 0.34f, H * 0.24f, W * 0.68f, H * 0.24f, W * 0.8f, H * 0.5f}, edge);
        c.fillPolygon({W * 0.27f, H * 0.48f, W * 0.36f, H * 0.27f, W * 0.66f, H * 0.27f, W * 0.76f, H * 0.48f}, paint);
        c.fillRect(static_cast<int>(W * 0.38f), static_cast<int>(H * 0.31f), static_cast<int>(W * 0.24f),
                   static_cast<int>(H * 0.14f), glass);
        wheels = {W * 0.25f, W * 0.75f};
    }
    // Wheels come after every panel and are centred on the bodies' lower edge, so their upper
    // halves hide part of it.
    for (float x : wheels) {
        c.fillEllipse(static_cast<int>(x - wheel), static_cast<int>(ground - wheel), static_cast<int>(2 * wheel),
                      static_cast<int>(2 * wheel), Rgba{30, 30, 30, 255});
        c.fillEllipse(static_cast<int>(x - wheel / 2.5f), static_cast<int>(ground - wheel / 2.5f),
                      static_cast<int>(wheel / 1.25f), static_cast<int>(wheel / 1.25f), Rgba{180, 180, 180, 255});
    }
    return c;
}

// Marks, cookies, arrows and shadows: the shape alone on a clear ground.
Canvas shape(Look kind, int w, int h) {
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
            // The clear colour must replace the green pixels rather than blend over them, or the
            // ring would not open. On a 100-point picture the disc is 80 and the opening 50, which
            // leaves a ring 15 wide.
            c.fillEllipse((w - r) / 2, (h - r) / 2, r, r, Rgba{0, 0, 0, 0});
            break;
        }
        case Look::Cookie: {
            const int d = static_cast<int>(m * 0.9f);
            const int x = (w - d) / 2, y = (h - d) / 2;
            c.fillEllipse(x, y, d, d, Rgba{150, 95, 40, 255});
            // The inner disc is 7/8 of the outer and moved in by 1/16, so the darker crust is even
            // all round. The chip positions below are fractions of the cookie's diameter and mark
            // each chip's top left corner.
            c.fillEllipse(x + d / 16, y + d / 16, d * 7 / 8, d * 7 / 8, Rgba{214, 160, 90, 255});
            const float chips[][2] = {{0.3f, 0.3f}, {0.62f, 0.25f}, {0.45f, 0.55f}, {0.7f, 0.62f}, {0.28f, 0.68f}};
            for (const auto& p : chips)
                c.fillEllipse(x + static_cast<int>(d * p[0]), y + static_cast<int>(d * p[1]), d / 8 + 1, d / 8 + 1,
                              Rgba{80, 45, 20, 255});
            break;
        }
        case Look::Arrow: {
            Rgba fill{255, 120, 0, 255}, edge{120, 50, 0, 255};
            // An upward arrow whose outline is pulled inwards by `in`. The dark one drawn at full
            // size and the orange one drawn 7% of the shorter side smaller leave a dark edge.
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
        case Look::Hole:  // erases a round peek hole: only its shape counts
            c.fillEllipse(0, 0, w, h, Rgba{20, 20, 20, 255});
            break;
        default:  // a shadow on the ground
            c.fillEllipse(0, 0, w, h, Rgba{0, 0, 0, 110});
            break;
    }
    return c;
}

// A ring around a peek hole `hole` points across: open in its middle, so the hole shows whole.
Canvas rim(int w, int h, const std::string& text) {
    Canvas c(w, h);
    const int m = std::min(w, h);
    // The cap leaves room for the wood around the opening, and it needs a picture of at least 8
    // points, because clamp requires its upper limit not to lie below its lower one. With a
    // 200-point picture and "150", hole is 150 and inner 146, so the ring is 27 wide.
    const int hole = std::clamp(std::atoi(text.c_str()), 0, m - 8);
    // Its inner edge a little inside the hole's, so no sliver of the cover shows between them.
    const int inner = std::max(0, hole - 4);
    c.fillEllipse((w - m) / 2, (h - m) / 2, m, m, Rgba{96, 58, 30, 255});
    c.fillEllipse((w - m) / 2 + 3, (h - m) / 2 + 3, m - 6, m - 6, Rgba{168, 112, 60, 255});
    c.fillEllipse((w - inner) / 2 - 3, (h - inner) / 2 - 3, inner + 6, inner + 6, Rgba{96, 58, 30, 255});
    // The four discs must be painted from largest to smallest, and this clear one has to come last
    // and replace what is under it to open the middle.
    c.fillEllipse((w - inner) / 2, (h - inner) / 2, inner, inner, Rgba{0, 0, 0, 0});
    return c;
}

// An animal of a species: its whole body, so the one of another species stands out at a glance.
Canvas animal(const std::string& species, int w, int h) {
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    struct Kind {
        const char* name;
        Rgba body, belly, ear;
    };
    static const Kind kinds[] = {
        {"rabbit", {246, 246, 246, 255}, {255, 214, 224, 255}, {255, 170, 190, 255}},
        {"bear", {139, 87, 45, 255}, {214, 170, 120, 255}, {100, 60, 30, 255}},
        {"cat", {250, 150, 40, 255}, {255, 226, 180, 255}, {200, 100, 20, 255}},
        {"bird", {255, 214, 0, 255}, {255, 244, 170, 255}, {240, 120, 0, 255}},
    };
    const Kind* k = nullptr;
    for (const auto& kind : kinds)
        if (species == kind.name) k = &kind;
    // An unknown species does not stop the run: it is reported on stderr and comes out as an
    // opaque grey box. The text must match a table name exactly.
    if (!k) {
        std::fprintf(stderr, "assetgen: no drawing of the animal '%s'; it is drawn as a grey box\n", species.c_str());
        return Canvas(w, h, Rgba{150, 150, 150, 255});
    }
    const Rgba edge = shade(k->body, 0.6f);
    // Draws an outlined ellipse: an edge-coloured one two points larger on each side, then the
    // fill. Since the outline belongs to each blob, overlapping parts such as head and body stay
    // distinct.
    auto blob = [&](float x, float y, float bw, float bh, Rgba col) {
        c.fillEllipse(static_cast<int>(x - 2), static_cast<int>(y - 2), static_cast<int>(bw + 4), static_cast<int>(bh + 4),
                      edge);
        c.fillEllipse(static_cast<int>(x), static_cast<int>(y), static_cast<int>(bw), static_cast<int>(bh), col);
    };
    const std::string sp = species;
    const float headW = W * 0.62f, headH = H * 0.36f, headX = (W - headW) / 2, headY = H * 0.22f;
    // Ears first, so the head overlaps their roots.
    if (sp == "rabbit") {
        for (float side : {-1.f, 1.f}) {
            const float ex = W / 2 + side * W * 0.14f - W * 0.08f;
            blob(ex, H * 0.02f, W * 0.16f, H * 0.3f, k->body);
            c.fillEllipse(static_cast<int>(ex + W * 0.04f), static_cast<int>(H * 0.05f), static_cast<int>(W * 0.08f),
                          static_cast<int>(H * 0.22f), k->ear);
        }
    } else if (sp == "bear") {
        for (float side : {-1.f, 1.f}) blob(W / 2 + side * W * 0.24f - W * 0.1f, H * 0.17f, W * 0.2f, W * 0.2f, k->ear);
    } else if (sp == "cat") {
        for (float side : {-1.f, 1.f}) {
            const float bx = W / 2 + side * W * 0.2f;
            c.fillPolygon({bx - W * 0.12f, headY + headH * 0.4f, bx + side * W * 0.04f, H * 0.08f, bx + W * 0.12f,
                           headY + headH * 0.3f},
                          edge);
        }
    }
    // Body, then head.
    blob(W * 0.2f, H * 0.5f, W * 0.6f, H * 0.46f, k->body);
    c.fillEllipse(static_cast<int>(W * 0.32f), static_cast<int>(H * 0.6f), static_cast<int>(W * 0.36f),
                  static_cast<int>(H * 0.3f), k->belly);
    if (sp == "bird") {
        // Wings instead of ears, a beak instead of a nose.
        for (float side : {-1.f, 1.f})
            c.fillPolygon({W / 2 + side * W * 0.28f, H * 0.58f, W / 2 + side * W * 0.48f, H * 0.7f, W / 2 + side * W * 0.3f,
                           H * 0.86f},
                          k->ear);
    }
    // The head reaches down to 0.58 of the height and the body begins at 0.5, so drawing the head
    // later joins them without a gap.
    blob(headX, headY, headW, headH, k->body);
    // The muzzle has to precede the nose, which is drawn on top of it further down.
    if (sp == "bear" || sp == "cat")
        c.fillEllipse(static_cast<int>(W * 0.38f), static_cast<int>(headY + headH * 0.5f), static_cast<int>(W * 0.24f),
                      static_cast<int>(headH * 0.4f), k->belly);
    for (float side : {-1.f, 1.f}) {
        const int ex = static_cast<int>(W / 2 + side * W * 0.13f - W * 0.04f);
        c.fillEllipse(ex, static_cast<int>(headY + headH * 0.3f), static_cast<int>(W * 0.08f), static_cast<int>(W * 0.08f),
                      kInk);
    }
    if (sp == "bird")
        c.fillPolygon({W * 0.43f, headY + headH * 0.58f, W * 0.57f, headY + headH * 0.58f, W * 0.5f, headY + headH * 0.9f},
                      k->ear);
    else
        c.fillEllipse(static_cast<int>(W * 0.46f), static_cast<int>(headY + headH * 0.55f), static_cast<int>(W * 0.08f),
                      static_cast<int>(W * 0.06f), sp == "rabbit" ? k->ear : kInk);
    return c;
}

// The colours and things a present's words name.
bool presentColour(const std::string& word, Rgba& out) {
    static const std::pair<const char*, Rgba> words[] = {
        {"빨간", {225, 30, 35, 255}},  {"노란", {255, 215, 0, 255}},   {"파란", {20, 90, 230, 255}},
        {"초록", {40, 160, 50, 255}},  {"주황", {255, 130, 0, 255}},   {"보라", {140, 60, 190, 255}},
        {"분홍", {255, 120, 180, 255}}, {"하얀", {248, 248, 248, 255}}, {"검은", {35, 35, 35, 255}},
    };
    for (const auto& w : words)
        if (word == w.first) {
            out = w.second;
            return true;
        }
    // An unknown word leaves `out` untouched; present() relies on that to keep the thing's own
    // colour.
    return false;
}

// A present: the thing its words name, in the colour they name (or the thing's own colour).
Canvas present(const std::string& text, int w, int h) {
    Canvas c(w, h);
    std::vector<std::string> words;
    // Splits at spaces and skips the empty pieces that double or trailing spaces produce. "빨간 선물"
    // becomes two words, of which the last names the thing.
    for (size_t at = 0; at < text.size();) {
        size_t sp = text.find(' ', at);
        std::string word = text.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
        if (!word.empty()) words.push_back(word);
        if (sp == std::string::npos) break;
        at = sp + 1;
    }
    const std::string thing = words.empty() ? std::string() : words.back();
    static const std::pair<const char*, Rgba> own[] = {
        {"선물", {225, 30, 35, 255}}, {"공", {20, 90, 230, 255}},    {"인형", {190, 130, 70, 255}}, {"책", {40, 160, 50, 255}},
        {"모자", {140, 60, 190, 255}}, {"자동차", {255, 130, 0, 255}}, {"풍선", {255, 120, 180, 255}},
    };
    Rgba paint{150, 150, 150, 255};
    bool known = false;
    // The table doubles as the list of things that can be drawn: a last word not in it leaves
    // `known` false.
    for (const auto& o : own)
        if (thing == o.first) {
            paint = o.second;
            known = true;
        }
    // A colour is looked for just in a text of exactly two words. "빨간 공" is a red ball, while "공"
    // alone keeps the blue of the table, as does a ball with an unknown colour word.
    if (words.size() == 2) presentColour(words[0], paint);
    if (!known) {
        std::fprintf(stderr, "assetgen: no drawing of the present '%s'; it is drawn as a grey box\n", text.c_str());
        return Canvas(w, h, paint);
    }
    // Dark paint gets a light outline and light paint a darker one. The blue {20, 90, 230} scores
    // 85030 in isDark, under the limit of 128000, so its edge is light grey.
    const Rgba edge = isDark(paint) ? Rgba{200, 200, 200, 255} : shade(paint, 0.55f);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    auto rect = [&](float x0, float y0, float x1, float y1, Rgba col) {
        c.fillRect(static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x1 - x0) + 4,
                   static_cast<int>(y1 - y0) + 4, edge);
        c.fillRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), col);
    };
    auto oval = [&](float x0, float y0, float x1, float y1, Rgba col) {
        c.fillEllipse(static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x1 - x0) + 4,
                      static_cast<int>(y1 - y0) + 4, edge);
        c.fillEllipse(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), col);
    };
    const Rgba white{250, 250, 250, 255};
    if (thing == "선물") {
        // A box tied with a ribbon and a bow.
        const Rgba ribbon = paint.r > 200 && paint.g > 180 ? Rgba{230, 40, 40, 255} : Rgba{255, 236, 120, 255};
        rect(W * 0.14f, H * 0.34f, W * 0.86f, H * 0.92f, paint);
        rect(W * 0.1f, H * 0.24f, W * 0.9f, H * 0.38f, paint);
        c.fillRect(static_cast<int>(W * 0.45f), static_cast<int>(H * 0.24f), static_cast<int>(W * 0.1f),
                   static_cast<int>(H * 0.68f), ribbon);
        c.fillEllipse(static_cast<int>(W * 0.28f), static_cast<int>(H * 0.06f), static_cast<int>(W * 0.22f),
                      static_cast<int>(H * 0.2f), ribbon);
        c.fillEllipse(static_cast<int>(W * 0.5f), static_cast<int>(H * 0.06f), static_cast<int>(W * 0.22f),
                      static_cast<int>(H * 0.2f), ribbon);
    } else if (thing == "공") {
        // A beach ball: coloured with white bands.
        const float d = std::min(W, H) * 0.84f, x = (W - d) / 2, y = (H - d) / 2;
        oval(x, y, x + d, y + d, paint);
        c.fillEllipse(static_cast<int>(x + d * 0.33f), static_cast<int>(y), static_cast<int>(d * 0.34f),
                      static_cast<int>(d), white);
        c.fillEllipse(static_cast<int>(x + d * 0.18f), static_cast<int>(y + d * 0.14f), static_cast<int>(d * 0.12f),
                      static_cast<int>(d * 0.12f), white);
    } else if (thing == "인형") {
        // A teddy: ears, head, body, arms.
        oval(W * 0.3f, H * 0.04f, W * 0.44f, H * 0.2f, paint);
        oval(W * 0.56f, H * 0.04f, W * 0.7f, H * 0.2f, paint);
        oval(W * 0.3f, H * 0.44f, W * 0.7f, H * 0.96f, paint);
        oval(W * 0.18f, H * 0.5f, W * 0.36f, H * 0.7f, paint);
        oval(W * 0.64f, H * 0.5f, W * 0.82f, H * 0.7f, paint);
        // The head follows the ears, body and arms so that it covers their joins: it reaches down
        // to 0.5 of the height and the body starts at 0.44.
        oval(W * 0.32f, H * 0.08f, W * 0.68f, H * 0.5f, paint);
        c.fillEllipse(static_cast<int>(W * 0.4f), static_cast<int>(H * 0.2f), static_cast<int>(W * 0.05f),
                      static_cast<int>(W * 0.05f), kInk);
        c.fillEllipse(static_cast<int>(W * 0.55f), static_cast<int>(H * 0.2f), static_cast<int>(W * 0.05f),
                      static_cast<int>(W * 0.05f), kInk);
        c.fillEllipse(static_cast<int>(W * 0.45f), static_cast<int>(H * 0.3f), static_cast<int>(W * 0.1f),
                      static_cast<int>(H * 0.08f), shade(paint, 0.5f));
    } else if (thing == "책") {
        // A closed book: cover, spine and the pages' edge.
        rect(W * 0.2f, H * 0.12f, W * 0.8f, H * 0.9f, paint);
        c.fillRect(static_cast<int>(W * 0.2f), static_cast<int>(H * 0.12f), static_cast<int>(W * 0.08f),
                   static_cast<int>(H * 0.78f), shade(paint, 0.6f));
        c.fillRect(static_cast<int>(W * 0.74f), static_cast<int>(H * 0.16f), static_cast<int>(W * 0.05f),
                   static_cast<int>(H * 0.7f), white);
        c.fillRect(static_cast<int>(W * 0.36f), static_cast<int>(H * 0.3f), static_cast<int>(W * 0.3f),
                   static_cast<int>(H * 0.1f), white);
    } else if (thing == "모자") {
        // A brimmed hat with a band.
        oval(W * 0.06f, H * 0.64f, W * 0.94f, H * 0.9f, paint);
        rect(W * 0.28f, H * 0.18f, W * 0.72f, H * 0.76f, paint);
        c.fillRect(static_cast<int>(W * 0.28f), static_cast<int>(H * 0.56f), static_cast<int>(W * 0.44f),
                   static_cast<int>(H * 0.1f), white);
    } else if (thing == "자동차") {
        // A car: body, cabin, window, wheels.
        rect(W * 0.06f, H * 0.46f, W * 0.94f, H * 0.78f, paint);
        c.fillPolygon({W * 0.22f, H * 0.48f, W * 0.32f, H * 0.2f, W * 0.7f, H * 0.2f, W * 0.8f, H * 0.48f}, edge);
        c.fillPolygon({W * 0.25f, H * 0.46f, W * 0.34f, H * 0.23f, W * 0.68f, H * 0.23f, W * 0.77f, H * 0.46f}, paint);
        c.fillRect(static_cast<int>(W * 0.36f), static_cast<int>(H * 0.27f), static_cast<int>(W * 0.28f),
                   static_cast<int>(H * 0.14f), Rgba{170, 215, 240, 255});
        for (float x : {W * 0.27f, W * 0.73f}) {
            c.fillEllipse(static_cast<int>(x - H * 0.14f), static_cast<int>(H * 0.64f), static_cast<int>(H * 0.28f),
                          static_cast<int>(H * 0.28f), Rgba{30, 30, 30, 255});
            c.fillEllipse(static_cast<int>(x - H * 0.06f), static_cast<int>(H * 0.72f), static_cast<int>(H * 0.12f),
                          static_cast<int>(H * 0.12f), Rgba{180, 180, 180, 255});
        }
    } else {  // 풍선: a balloon on a string
        // Unknown things have already returned, so just the balloon gets here. A thing added to
        // the table without a branch of its own would be drawn as a balloon too. The string goes
        // first, so the balloon hides its upper end.
        c.drawLine(W * 0.5f, H * 0.7f, W * 0.46f, H * 0.98f, 2.f, Rgba{80, 80, 80, 255});
        oval(W * 0.26f, H * 0.04f, W * 0.74f, H * 0.7f, paint);
        c.fillPolygon({W * 0.46f, H * 0.76f, W * 0.54f, H * 0.76f, W * 0.5f, H * 0.68f}, paint);
        c.fillEllipse(static_cast<int>(W * 0.36f), static_cast<int>(H * 0.14f), static_cast<int>(W * 0.08f),
                      static_cast<int>(H * 0.14f), white);
    }
    return c;
}

// The relative luminance behind contrast figures.
uint32_t hexOf(Rgba c) { return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b; }

// The least readable ink decides. 21 is the highest contrast ratio there is, so it is a neutral
// start, and it is also the result for an empty list.
double worstInk(const std::vector<Ink>& inks, Rgba ground) {
    double worst = 21;
    for (const auto& ink : inks) worst = std::min(worst, inkContrast(ink, hexOf(ground)));
    return worst;
}

// A ground for the app's texts: of the picture's own hue, the nearest shade to its colour that
// sets every ink off at 3:1; where no shade does, the nearest of those whose worst ink reads best.
Rgba groundFor(const std::vector<Ink>& inks, const std::string& key) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : key) h = (h ^ ch) * 16777619u;
    // The hue is fixed by the key, and the search below varies just saturation and brightness, so
    // pictures keep distinct colours even when their inks are the same.
    const float hue = static_cast<float>(h % 360u);
    struct Shade {
        Rgba colour;
        double score, distance;
    };
    std::vector<Shade> shades;
    double top = 0;
    for (int si = 0; si <= 4; ++si)
        for (int vi = 4; vi <= 100; ++vi) {
            // Five saturations from 0.55 down to 0, which is grey, by 97 brightness values from
            // 0.04 to 1. The distance counts how far a shade lies from saturation 0.55 and
            // brightness 0.9.
            const float sat = 0.55f - 0.1375f * static_cast<float>(si), val = 0.01f * static_cast<float>(vi);
            const Rgba c = colourForHue(hue, sat, val);
            shades.push_back(Shade{c, worstInk(inks, c), std::fabs(val - 0.9f) + std::fabs(sat - 0.55f)});
            top = std::max(top, shades.back().score);
        }
    // A little over 3:1, for the anti-aliased edges of the letters.
    const double enough = std::min(3.3, top - 0.02);
    // If the best shade reaches 9:1, 3.3 is enough and the nearest such shade wins. If the best is
    // 2.5:1, the bar drops to 2.48 and just those about as good compete. On equal distance the
    // shade tried first stays, which is the more saturated one.
    const Shade* best = nullptr;
    for (const auto& s : shades)
        if (s.score >= enough && (!best || s.distance < best->distance)) best = &s;
    return best ? best->colour : colourForHue(hue, 0.55f, 0.9f);
}

}  // namespace

// Tells whether a picture is expected to cover its whole rectangle. A key without a look counts as
// filled, because drawPlaceholder gives it an opaque box.
bool fillsItsBox(const Manifest& m, const std::string& key) {
    auto note = m.notes.find(key);
    // A strip to be left clear outweighs the look. A covered foot does not count here, since the
    // picture is still drawn beneath it.
    if (note != m.notes.end() && (note->second.clearTop > 0 || note->second.clearBottom > 0)) return false;
    auto it = m.looks.find(key);
    if (it == m.looks.end()) return true;
    switch (it->second.kind) {
        // Face, silhouette, number and count all start from box(), which paints the full canvas;
        // vehicles, marks and animals start from a clear one.
        case Look::Face:
        case Look::Silhouette:
        case Look::Number:
        case Look::Count:
        case Look::Scenery: return true;
        default: return false;
    }
}

// Checks the look's text against the drawings on hand; `why` is written on failure and otherwise
// left as it was.
bool canDraw(const LookEntry& look, std::string& why) {
    const std::string first = look.text.substr(0, look.text.find(' '));
    bool ok = true;
    switch (look.kind) {
        case Look::Icon: ok = hasIcon(look.text); break;
        case Look::Scene: ok = hasScene(look.text); break;
        case Look::Scenery: ok = hasScenery(look.text); break;
        case Look::Thing: ok = hasThing(look.text); break;
        // A banner needs a drawing and a title. Without a space `first` is the whole text, so the
        // size comparison fails a text of one word.
        case Look::Banner: ok = hasBannerDrawing(first) && first.size() < look.text.size(); break;
        case Look::Lettering: ok = !look.text.empty(); break;
        // Animal and Present texts are not checked here; an unknown one gets as far as its drawing
        // routine, which reports it and returns a grey box.
        default: break;
    }
    if (!ok) why = "no drawing of \"" + look.text + "\" for its look";
    return ok;
}

// `key` selects the look and the notes, while `fileName` supplies the words that name a character,
// a colour or a number. The height must be at least 1, since the clear strips are clamped to h -
// 1.
Canvas drawPlaceholder(const PlaceholderFonts& f, const Manifest& m, const std::string& key,
                       const std::string& fileName, int w, int h, bool) {
    const std::string stem = stemOf(fileName);
    auto it = m.looks.find(key);
    const Look kind = it == m.looks.end() ? Look::Box : it->second.kind;
    const std::string text = it == m.looks.end() ? std::string() : it->second.text;
    auto noted = m.notes.find(key);
    const PictureNotes notes = noted == m.notes.end() ? PictureNotes() : noted->second;
    // Whatever lies behind the picture's top or foot shows through: the picture is drawn between.
    const int top = std::clamp(notes.clearTop, 0, h - 1);
    // With h = 200, 30 clear points on top and 20 at the foot, the drawing is 150 high and fills
    // rows 30 to 179. At least one row is kept even if the two strips together exceed the height.
    const int ph = std::max(1, h - top - std::clamp(notes.clearBottom, 0, h - 1));
    // Texts the app writes on the picture set its ground.
    const Rgba ground = notes.inks.empty() ? mixWithWhite(colourForName(key), 0.35f) : groundFor(notes.inks, key);
    Canvas c(w, ph);
    switch (kind) {
        // Every routine is given the reduced height, so its proportions follow the part that is
        // drawn, and a covered foot is measured from the bottom of that part.
        case Look::Face: c = face(f, m, key, stem, text, w, ph, false, notes); break;
        case Look::Silhouette: c = face(f, m, key, stem, text, w, ph, true, notes); break;
        case Look::Number: c = number(f, key, stem, text, w, ph); break;
        case Look::Count: c = count(key, stem, text, w, ph); break;
        case Look::Vehicle: c = vehicle(key, stem, w, ph); break;
        case Look::Rim: c = rim(w, ph, text); break;
        case Look::Animal: c = animal(text, w, ph); break;
        case Look::Present: c = present(text, w, ph); break;
        case Look::Icon: c = drawIcon(text, w, ph); break;
        case Look::Scene: c = drawScene(text, w, ph); break;
        case Look::Scenery: c = drawScenery(text, w, ph); break;
        // Panel, Button and Box are the looks that use `ground`; inks noted for a picture of
        // another look do not change its colours.
        case Look::Panel: c = drawPanel(ground, w, ph, false); break;
        case Look::Button: c = drawPanel(ground, w, ph, true); break;
        case Look::Lettering: c = drawLettering(f.label, text, w, ph); break;
        case Look::Banner: c = drawBanner(f.text, text, w, ph); break;
        // A colour word in the name paints the thing, and the last number in the name goes along
        // with it, or 0 if there is none.
        case Look::Thing: c = drawThing(text, baseColour(key, stem), lastNumberIn(stem), w, ph); break;
        case Look::Box: c = box(w, ph, ground); break;
        // Cross, ring, arrow, cookie, hole and shadow end up here. A new look without a case of
        // its own would too, and shape() would draw it as a shadow.
        default: c = shape(kind, w, ph); break;
    }
    if (ph == h) return c;
    // The full-size canvas starts out clear, so the rows above and below the drawing stay
    // transparent.
    Canvas out(w, h);
    out.blit(c, 0, top);
    return out;
}

}  // namespace assetgen
