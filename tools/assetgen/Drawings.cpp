/*
 * Paints named pictures from code: icons, menu scenes, sceneries, banners, game objects, panels
 * and lettering. Small helpers take float centres or edges, round them to pixels and build the
 * larger shapes. Most drawings sit in static tables from name to function, built on first use; the
 * has functions ask the same tables the draw functions look in. A draw function makes the canvas,
 * lays any common ground, then runs the entry found, and an unknown name is no error but simply
 * adds nothing. Order is layering throughout: what is painted later covers what came before, and
 * many shapes are made by covering part of an earlier one.
 */
#include "Drawings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <functional>
#include <map>
#include <vector>

namespace assetgen {

namespace {

const Rgba kInk{30, 30, 30, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kWood{176, 118, 64, 255};
const float kPi = 3.14159265f;

// Rounds to the nearest pixel, halves away from zero (2.5 gives 3, -2.5 gives -3). A plain cast
// would cut toward zero and pull shapes up and left.
int px(float v) { return static_cast<int>(std::lround(v)); }

// The corner and the diameter are rounded separately, so the far side can lie a pixel off the
// exact place: cx 10 and r 2.3 give a left side of 8 and a width of 5, ending at 13 where the
// exact 12.3 would round to 12.
void disc(Canvas& c, float cx, float cy, float r, Rgba col) {
    c.fillEllipse(px(cx - r), px(cy - r), px(2 * r), px(2 * r), col);
}

// Takes the edges of the bounding box, not a centre and radii. The size is rounded from the
// difference of the edges.
void oval(Canvas& c, float x0, float y0, float x1, float y1, Rgba col) {
    c.fillEllipse(px(x0), px(y0), px(x1 - x0), px(y1 - y0), col);
}

// Takes edges like oval. Because position and size round apart, two boxes sharing an edge can
// overlap or part by a pixel; shapes that must join are therefore best given a small overlap.
void rect(Canvas& c, float x0, float y0, float x1, float y1, Rgba col) {
    c.fillRect(px(x0), px(y0), px(x1 - x0), px(y1 - y0), col);
}

// Two crossed bars fill everything except the four corners, and a disc fills each of those.
void roundRect(Canvas& c, float x0, float y0, float x1, float y1, float r, Rgba col) {
    // The radius is held to half the shorter side, or the bars would turn inside out: a bar 10
    // high asked for a radius of 8 gets 5, which makes its ends half circles.
    r = std::min({r, (x1 - x0) / 2, (y1 - y0) / 2});
    rect(c, x0 + r, y0, x1 - r, y1, col);
    rect(c, x0, y0 + r, x1, y1 - r, col);
    for (float x : {x0 + r, x1 - r})
        for (float y : {y0 + r, y1 - r}) disc(c, x, y, r, col);
}

// A shape with the dark edge every drawing of the pack wears.
void edgedRound(Canvas& c, float x0, float y0, float x1, float y1, float r, float t, Rgba fill) {
    // The edge is not a stroke: the whole shape goes down dark, then the fill goes on top, smaller
    // by t on each side, and what stays visible is the edge.
    roundRect(c, x0, y0, x1, y1, r, shade(fill, 0.55f));
    // Taking t off the radius too keeps the edge equally thick around the corners. Where t exceeds
    // r the inner corners become square instead of getting a negative radius.
    roundRect(c, x0 + t, y0 + t, x1 - t, y1 - t, std::max(0.f, r - t), fill);
}

// Same two layers as edgedRound. t must stay below r, or no fill is left; callers that pass a
// fixed t of 3 to 5 pixels count on a picture large enough for that.
void edgedDisc(Canvas& c, float cx, float cy, float r, float t, Rgba fill) {
    disc(c, cx, cy, r, shade(fill, 0.55f));
    disc(c, cx, cy, r - t, fill);
}

// Draws a curve as straight pieces of about 6 degrees, at least two of them: 0 to 360 takes 60
// pieces, -50 to 50 takes 16. Since y grows downward, angles run clockwise from the right, so 180
// to 360 is the upper half.
void arc(Canvas& c, float cx, float cy, float r, float fromDeg, float toDeg, float t, Rgba col) {
    const int steps = std::max(2, static_cast<int>(std::fabs(toDeg - fromDeg) / 6));
    for (int i = 0; i < steps; ++i) {
        // The end of one piece and the start of the next come from the same formula with the same
        // i, so the pieces meet without gaps.
        const float a0 = (fromDeg + (toDeg - fromDeg) * i / steps) * kPi / 180;
        const float a1 = (fromDeg + (toDeg - fromDeg) * (i + 1) / steps) * kPi / 180;
        c.drawLine(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), t, col);
    }
}

// Builds one polygon of 2 * points corners, switching between the outer and inner radius. With
// five points the corners lie 36 degrees apart. The -90 puts the first tip straight up, and
// turnDeg turns the star clockwise from there.
void star(Canvas& c, float cx, float cy, float outer, float inner, int points, float turnDeg, Rgba col) {
    std::vector<float> xy;
    for (int i = 0; i < 2 * points; ++i) {
        const float a = (turnDeg - 90 + 180.f * i / points) * kPi / 180;
        const float r = i % 2 ? inner : outer;
        xy.push_back(cx + r * std::cos(a));
        xy.push_back(cy + r * std::sin(a));
    }
    c.fillPolygon(xy, col);
}

// Here s is roughly the full width: the mark runs from 0.5 s left of cx to 0.55 s right of it.
// Both strokes share the low corner at (-0.12 s, +0.38 s); move it in both lines or the mark
// breaks apart.
void tick(Canvas& c, float cx, float cy, float s, float t, Rgba col) {
    c.drawLine(cx - s * 0.5f, cy, cx - s * 0.12f, cy + s * 0.38f, t, col);
    c.drawLine(cx - s * 0.12f, cy + s * 0.38f, cx + s * 0.55f, cy - s * 0.4f, t, col);
}

// Here s is the reach from the centre to each side, so the cross is 2 s wide, unlike tick, where s
// stands for about the whole width.
void cross(Canvas& c, float cx, float cy, float s, float t, Rgba col) {
    c.drawLine(cx - s, cy - s, cx + s, cy + s, t, col);
    c.drawLine(cx + s, cy - s, cx - s, cy + s, t, col);
}

// A friend's round face: what the menu's scenes show of the characters.
void friendFace(Canvas& c, float cx, float cy, float r, Rgba col, bool dark = false) {
    // In the dark form the ears and head share one colour, col is ignored and the function returns
    // before the eyes and mouth, leaving a bare outline shape.
    const Rgba body = dark ? Rgba{38, 38, 46, 255} : col;
    // The ears come before the head so that the head hides their inner parts.
    disc(c, cx - r * 0.62f, cy - r * 0.72f, r * 0.34f, body);
    disc(c, cx + r * 0.62f, cy - r * 0.72f, r * 0.34f, body);
    disc(c, cx, cy, r, body);
    if (dark) return;
    for (float side : {-1.f, 1.f}) {
        oval(c, cx + side * r * 0.36f - r * 0.14f, cy - r * 0.34f, cx + side * r * 0.36f + r * 0.14f, cy + r * 0.04f,
             kWhite);
        disc(c, cx + side * r * 0.36f, cy - r * 0.12f, r * 0.08f, kInk);
    }
    // The smile is what remains of a dark oval after the next line covers its upper part. At the
    // middle the dark shows from 0.42 r to 0.58 r below the centre. The cover has to be in the
    // body colour, or it would show as a patch.
    oval(c, cx - r * 0.36f, cy + r * 0.18f, cx + r * 0.36f, cy + r * 0.58f, Rgba{120, 20, 30, 255});
    oval(c, cx - r * 0.36f, cy + r * 0.06f, cx + r * 0.36f, cy + r * 0.42f, body);
}

void cookie(Canvas& c, float cx, float cy, float r) {
    disc(c, cx, cy, r, Rgba{150, 95, 40, 255});
    disc(c, cx, cy, r * 0.86f, Rgba{214, 160, 90, 255});
    // Chip centres as fractions of the radius, fixed so that every cookie looks the same.
    const float chips[][2] = {{-0.4f, -0.3f}, {0.3f, -0.4f}, {0.f, 0.1f}, {0.4f, 0.3f}, {-0.35f, 0.4f}};
    // The extra half pixel keeps chips visible on tiny cookies: at r 3 the diameter is 1.78, which
    // rounds to 2 pixels, where 0.78 would give 1.
    for (const auto& p : chips) disc(c, cx + r * p[0], cy + r * p[1], r * 0.13f + 0.5f, Rgba{80, 45, 20, 255});
}

void wheel(Canvas& c, float cx, float cy, float r) {
    disc(c, cx, cy, r, Rgba{30, 30, 30, 255});
    disc(c, cx, cy, r * 0.42f, Rgba{180, 180, 180, 255});
}

// The edge width t, 5 percent of the parcel's width but at least 2, sets the other parts too: a
// parcel 100 wide has an edge of 5, a ribbon of 10 and a cross line of 7.5. Ribbon and line stop t
// short of the sides so that the dark edge stays whole.
void parcel(Canvas& c, float x0, float y0, float x1, float y1, Rgba paint) {
    const float t = std::max(2.f, (x1 - x0) * 0.05f);
    edgedRound(c, x0, y0, x1, y1, t, t, paint);
    rect(c, (x0 + x1) / 2 - t, y0 + t, (x0 + x1) / 2 + t, y1 - t, lighter(paint, 0.45f));
    rect(c, x0 + t, y0 + (y1 - y0) * 0.3f, x1 - t, y0 + (y1 - y0) * 0.3f + 1.5f * t, shade(paint, 0.8f));
}

// The body takes only the upper 78 percent of the height. The wheels, centred at 80 percent with a
// radius of 18, reach 98 percent, so the whole bus stays inside the box given.
void bus(Canvas& c, float x0, float y0, float x1, float y1, Rgba paint) {
    const float w = x1 - x0, h = y1 - y0;
    edgedRound(c, x0, y0, x1, y0 + h * 0.78f, h * 0.12f, std::max(2.f, h * 0.05f), paint);
    // Windows are 0.2 w wide in steps of 0.28 w: 0.10 to 0.30, 0.38 to 0.58 and 0.66 to 0.86.
    for (int i = 0; i < 3; ++i)
        rect(c, x0 + w * (0.1f + 0.28f * i), y0 + h * 0.14f, x0 + w * (0.3f + 0.28f * i), y0 + h * 0.42f,
             Rgba{170, 215, 240, 255});
    wheel(c, x0 + w * 0.22f, y0 + h * 0.8f, h * 0.18f);
    wheel(c, x0 + w * 0.78f, y0 + h * 0.8f, h * 0.18f);
}

// Three ovals laid over each other make the rim, the plate and its hollow. Both insets are
// measured from the outer box, not from the oval before.
void plate(Canvas& c, float x0, float y0, float x1, float y1) {
    oval(c, x0, y0, x1, y1, Rgba{150, 160, 175, 255});
    const float dx = (x1 - x0) * 0.03f, dy = (y1 - y0) * 0.06f;
    oval(c, x0 + dx, y0 + dy, x1 - dx, y1 - dy, Rgba{250, 250, 252, 255});
    const float ix = (x1 - x0) * 0.18f, iy = (y1 - y0) * 0.22f;
    oval(c, x0 + ix, y0 + iy, x1 - ix, y1 - iy, Rgba{228, 232, 240, 255});
}

// The cloud reaches 0.85 s to each side of cx. The bar ends at cy + 0.35 s, level with the bottom
// of the side discs, which gives the flat underside.
void cloud(Canvas& c, float cx, float cy, float s) {
    const Rgba w{252, 252, 255, 255};
    disc(c, cx - s * 0.5f, cy, s * 0.35f, w);
    disc(c, cx + s * 0.5f, cy, s * 0.35f, w);
    disc(c, cx, cy - s * 0.2f, s * 0.5f, w);
    rect(c, cx - s * 0.5f, cy, cx + s * 0.5f, cy + s * 0.35f, w);
}

// ground is the y of the trunk's foot and everything grows upward from it. The crown's top lies
// 1.16 s above the foot (0.8 + 0.36), so s is not the full height.
void tree(Canvas& c, float x, float ground, float s) {
    rect(c, x - s * 0.08f, ground - s * 0.6f, x + s * 0.08f, ground, Rgba{120, 80, 40, 255});
    disc(c, x, ground - s * 0.8f, s * 0.36f, Rgba{60, 150, 60, 255});
    disc(c, x - s * 0.22f, ground - s * 0.62f, s * 0.26f, Rgba{70, 165, 70, 255});
    disc(c, x + s * 0.22f, ground - s * 0.62f, s * 0.26f, Rgba{70, 165, 70, 255});
}

// r is the distance of the petals' centres, not the size of the flower: with petals of 0.7 r it
// reaches 1.7 r from the centre.
void flower(Canvas& c, float cx, float cy, float r, Rgba petal) {
    for (int i = 0; i < 5; ++i) {
        const float a = 2 * kPi * i / 5;
        disc(c, cx + r * std::cos(a), cy + r * std::sin(a), r * 0.7f, petal);
    }
    disc(c, cx, cy, r * 0.6f, Rgba{255, 210, 40, 255});
}

// ---------------------------------------------------------------- icons

struct IconStyle {
    // Colour of the round button. drawIcon hands it to the glyph as base as well.
    Rgba disc;
    // Paints the sign on the button. m is the shorter side of the canvas and all measures are
    // fractions of it; the disc has a radius of 0.47 m, so a glyph should stay within that.
    // Painting in base makes a part look like a hole.
    std::function<void(Canvas&, float cx, float cy, float m, Rgba base)> glyph;
};

// Sits left of the centre, from -0.3 m to -0.02 m, which leaves the right side to the waves or the
// cross. The box and the cone overlap by 0.01 m so that rounding opens no seam between them.
void speaker(Canvas& c, float cx, float cy, float m, Rgba col) {
    rect(c, cx - m * 0.3f, cy - m * 0.09f, cx - m * 0.17f, cy + m * 0.09f, col);
    c.fillPolygon({cx - m * 0.18f, cy - m * 0.09f, cx - m * 0.02f, cy - m * 0.24f, cx - m * 0.02f, cy + m * 0.24f,
                   cx - m * 0.18f, cy + m * 0.09f},
                  col);
}

const std::map<std::string, IconStyle>& icons() {
    // An entry here is all a new round icon needs, since hasIcon and drawIcon both read this
    // table. A key that isBareIcon accepts would never be reached, because drawIcon asks that
    // first.
    static const std::map<std::string, IconStyle> table = {
        {"home", {{60, 130, 230, 255}, [](Canvas& c, float cx, float cy, float m, Rgba base) {
             c.fillPolygon({cx - m * 0.3f, cy - m * 0.01f, cx, cy - m * 0.29f, cx + m * 0.3f, cy - m * 0.01f}, kWhite);
             // The walls start 0.03 m above the lower edge of the roof, so the two white shapes
             // run into one.
             rect(c, cx - m * 0.2f, cy - m * 0.04f, cx + m * 0.2f, cy + m * 0.25f, kWhite);
             // The door is painted in the button's colour and reads as an opening.
             rect(c, cx - m * 0.06f, cy + m * 0.07f, cx + m * 0.06f, cy + m * 0.25f, base);
         }}},
        {"play", {{50, 170, 80, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             // The triangle reaches further right (0.25 m) than left (0.12 m) on purpose of
             // balance: the mean of its corners is then almost exactly cx. Equal reaches would
             // make it look shifted to the left.
             c.fillPolygon({cx - m * 0.12f, cy - m * 0.23f, cx + m * 0.25f, cy, cx - m * 0.12f, cy + m * 0.23f}, kWhite);
         }}},
        {"pause", {{250, 150, 40, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             rect(c, cx - m * 0.17f, cy - m * 0.2f, cx - m * 0.05f, cy + m * 0.2f, kWhite);
             rect(c, cx + m * 0.05f, cy - m * 0.2f, cx + m * 0.17f, cy + m * 0.2f, kWhite);
         }}},
        {"sound-on", {{250, 150, 30, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             speaker(c, cx, cy, m, kWhite);
             // Both waves are centred on the wide end of the cone at -0.02 m, so they seem to
             // spread from it.
             arc(c, cx - m * 0.02f, cy, m * 0.13f, -50, 50, m * 0.05f, kWhite);
             arc(c, cx - m * 0.02f, cy, m * 0.25f, -50, 50, m * 0.05f, kWhite);
         }}},
        {"sound-off", {{140, 140, 150, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             speaker(c, cx, cy, m, kWhite);
             // The wider white cross goes under the red one of the same reach and leaves a white
             // margin of 0.02 m along each side of the red strokes.
             cross(c, cx + m * 0.17f, cy, m * 0.1f, m * 0.1f, kWhite);
             cross(c, cx + m * 0.17f, cy, m * 0.1f, m * 0.06f, Rgba{220, 40, 40, 255});
         }}},
        {"gear", {{110, 120, 140, 255}, [](Canvas& c, float cx, float cy, float m, Rgba base) {
             // Eight spokes, 45 degrees apart, run from the centre to 0.29 m. The hub of 0.22 m
             // then covers all but their ends, which become the teeth.
             for (int i = 0; i < 8; ++i) {
                 const float a = kPi * i / 4;
                 c.drawLine(cx, cy, cx + m * 0.29f * std::cos(a), cy + m * 0.29f * std::sin(a), m * 0.11f, kWhite);
             }
             disc(c, cx, cy, m * 0.22f, kWhite);
             disc(c, cx, cy, m * 0.09f, base);
         }}},
        {"more", {{240, 90, 120, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             for (float dx : {-0.19f, 0.f, 0.19f}) disc(c, cx + m * dx, cy, m * 0.065f, kWhite);
         }}},
        {"video", {{70, 80, 200, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             // The screen lies 0.05 m inside this white plate, so the plate shows as a frame. The
             // bar below starts 0.04 m under it and stays apart as a foot.
             roundRect(c, cx - m * 0.3f, cy - m * 0.21f, cx + m * 0.3f, cy + m * 0.17f, m * 0.05f, kWhite);
             rect(c, cx - m * 0.25f, cy - m * 0.16f, cx + m * 0.25f, cy + m * 0.12f, Rgba{40, 40, 60, 255});
             c.fillPolygon({cx - m * 0.07f, cy - m * 0.1f, cx + m * 0.11f, cy - m * 0.02f, cx - m * 0.07f, cy + m * 0.06f},
                           Rgba{235, 60, 60, 255});
             rect(c, cx - m * 0.12f, cy + m * 0.21f, cx + m * 0.12f, cy + m * 0.25f, kWhite);
         }}},
        {"close", {{225, 50, 50, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             cross(c, cx, cy, m * 0.17f, m * 0.1f, kWhite);
         }}},
        {"tick", {{50, 170, 80, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             tick(c, cx, cy - m * 0.03f, m * 0.4f, m * 0.1f, kWhite);
         }}},
        {"ad", {{150, 80, 200, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             c.fillPolygon({cx - m * 0.22f, cy - m * 0.08f, cx + m * 0.2f, cy - m * 0.25f, cx + m * 0.2f, cy + m * 0.25f,
                            cx - m * 0.22f, cy + m * 0.08f},
                           kWhite);
             rect(c, cx - m * 0.28f, cy - m * 0.08f, cx - m * 0.2f, cy + m * 0.08f, kWhite);
             rect(c, cx - m * 0.16f, cy + m * 0.06f, cx - m * 0.08f, cy + m * 0.24f, kWhite);
         }}},
        {"privacy", {{40, 150, 170, 255}, [](Canvas& c, float cx, float cy, float m, Rgba base) {
             c.fillPolygon({cx - m * 0.24f, cy - m * 0.2f, cx, cy - m * 0.3f, cx + m * 0.24f, cy - m * 0.2f,
                            cx + m * 0.2f, cy + m * 0.08f, cx, cy + m * 0.3f, cx - m * 0.2f, cy + m * 0.08f},
                           kWhite);
             // The disc and the bar below overlap and, in the button's colour, make one keyhole in
             // the white shield.
             disc(c, cx, cy - m * 0.04f, m * 0.07f, base);
             rect(c, cx - m * 0.03f, cy - m * 0.02f, cx + m * 0.03f, cy + m * 0.14f, base);
         }}},
        {"wifi", {{40, 120, 220, 255}, [](Canvas& c, float cx, float cy, float m, Rgba) {
             // From -135 to -45 degrees is the quarter circle around straight up. All three arcs
             // share the dot as centre, which is lowered by 0.2 m so that the whole sign sits near
             // the middle of the button.
             for (float r : {0.14f, 0.26f, 0.38f}) arc(c, cx, cy + m * 0.2f, m * r, -135, -45, m * 0.06f, kWhite);
             disc(c, cx, cy + m * 0.2f, m * 0.05f, kWhite);
         }}},
        {"tools", {{240, 150, 30, 255}, [](Canvas& c, float cx, float cy, float m, Rgba base) {
             c.drawLine(cx - m * 0.2f, cy + m * 0.2f, cx + m * 0.1f, cy - m * 0.1f, m * 0.1f, kWhite);
             disc(c, cx + m * 0.13f, cy - m * 0.13f, m * 0.14f, kWhite);
             // Bites the jaw out of the wrench's head. The bite's centre is about 0.11 m from the
             // head's, and with its radius of 0.08 m it passes the head's rim at 0.14 m, so the
             // jaw is open to the upper right.
             disc(c, cx + m * 0.21f, cy - m * 0.21f, m * 0.08f, base);
         }}},
    };
    return table;
}

// Marks drawn without a round button.
Canvas bareIcon(const std::string& name, int w, int h) {
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h), m = std::min(W, H);
    // The frame number is the last digit of the name, or 0 without one: "star3" gives 3, "star"
    // gives 0. The cast is needed because isdigit is undefined for negative char values.
    const int phase = name.empty() || !std::isdigit(static_cast<unsigned char>(name.back())) ? 0 : name.back() - '0';
    if (name == "box" || name == "box-ticked") {
        edgedRound(c, m * 0.06f, m * 0.06f, W - m * 0.06f, H - m * 0.06f, m * 0.14f, std::max(2.f, m * 0.08f),
                   Rgba{252, 252, 252, 255});
        if (name == "box-ticked") {
            // The white tick under the green one is wider by 0.035 m on each side. It parts the
            // green from the box's dark edge, which the long stroke comes close to.
            tick(c, W / 2, H / 2 - m * 0.04f, m * 0.62f, m * 0.2f, kWhite);
            tick(c, W / 2, H / 2 - m * 0.04f, m * 0.62f, m * 0.13f, Rgba{30, 150, 60, 255});
        }
    } else if (name.rfind("star", 0) == 0) {
        // Each frame is a little larger and turned 7 degrees further: with m 100, "star3" has s 43
        // and a turn of 21 degrees.
        const float s = m * (0.4f + 0.01f * phase);
        // The darker star reaches 3 pixels beyond the lighter one at the tips and 2 at the inner
        // corners. These are fixed pixels, so the edge looks relatively thicker on small pictures.
        star(c, W / 2, H / 2, s + 2, s * 0.45f + 1, 5, 7.f * phase, Rgba{230, 140, 0, 255});
        star(c, W / 2, H / 2, s - 1, s * 0.45f - 1, 5, 7.f * phase, Rgba{255, 220, 40, 255});
    } else if (name == "sparkle") {
        star(c, W / 2, H / 2, m * 0.48f, m * 0.12f, 4, 0, Rgba{255, 236, 140, 255});
        star(c, W / 2, H / 2, m * 0.3f, m * 0.08f, 4, 0, kWhite);
    } else {  // loading1..3: a ring of dots, a third of them lit, turning with the frame
        for (int i = 0; i < 9; ++i) {
            // Nine dots, 40 degrees apart, starting at the top.
            const float a = 2 * kPi * i / 9 - kPi / 2;
            // Frame 1 lights dots 0, 3 and 6, frame 2 lights 1, 4 and 7, frame 3 lights 2, 5 and
            // 8. The light moves one dot per frame, and going from frame 3 back to 1 is the same
            // step, so the loop has no jump.
            const bool lit = i % 3 == (phase + 2) % 3;
            disc(c, W / 2 + m * 0.36f * std::cos(a), H / 2 + m * 0.36f * std::sin(a), m * (lit ? 0.09f : 0.07f),
                 lit ? Rgba{255, 140, 20, 255} : Rgba{225, 225, 230, 255});
        }
    }
    return c;
}

// Decides which names go to bareIcon. Keep it in step with the branches there: the last branch
// draws the loading ring for whatever is left, so a name accepted here without its own branch
// would come out as a ring. Stars take a single digit, so "star10" is refused.
bool isBareIcon(const std::string& n) {
    return n == "box" || n == "box-ticked" || n == "sparkle" || n == "star" ||
           (n.size() == 5 && n.rfind("star", 0) == 0 && std::isdigit(static_cast<unsigned char>(n[4]))) ||
           (n.size() == 8 && n.rfind("loading", 0) == 0 && n[7] >= '1' && n[7] <= '3');
}

// ---------------------------------------------------------------- menu scenes

const std::map<std::string, std::function<void(Canvas&, float, float)>>& scenes() {
    // Each entry paints on the panel drawScene has already laid down, in fractions of width and
    // height, and should keep clear of the panel's edge.
    static const std::map<std::string, std::function<void(Canvas&, float, float)>> table = {
        {"vehicles", [](Canvas& c, float W, float H) {
             rect(c, W * 0.06f, H * 0.74f, W * 0.94f, H * 0.9f, Rgba{120, 120, 130, 255});
             bus(c, W * 0.1f, H * 0.3f, W * 0.6f, H * 0.82f, Rgba{255, 200, 0, 255});
             parcel(c, W * 0.66f, H * 0.46f, W * 0.86f, H * 0.72f, Rgba{235, 60, 50, 255});
             // Its bottom at 0.46 H is the top of the parcel before, so it stands on it.
             parcel(c, W * 0.7f, H * 0.24f, W * 0.86f, H * 0.46f, Rgba{50, 120, 230, 255});
         }},
        {"counting", [](Canvas& c, float W, float H) {
             for (int i = 0; i < 3; ++i) {
                 const float cx = W * (0.25f + 0.25f * i);
                 cookie(c, cx, H * 0.42f, H * 0.16f);
                 // Puts i + 1 dots under cookie i, centred on it: for two dots the offsets are
                 // -0.5 and 0.5, for three -1, 0 and 1. The division must be in floats; in
                 // integers the pair would slide to the right.
                 for (int d = 0; d <= i; ++d)
                     disc(c, cx + (d - i / 2.f) * H * 0.09f, H * 0.74f, H * 0.035f, Rgba{60, 90, 200, 255});
             }
         }},
        {"peek", [](Canvas& c, float W, float H) {
             edgedRound(c, W * 0.18f, H * 0.14f, W * 0.82f, H * 0.88f, 4, H * 0.05f, kWood);
             rect(c, W * 0.24f, H * 0.22f, W * 0.76f, H * 0.8f, Rgba{120, 190, 110, 255});
             disc(c, W * 0.32f, H * 0.32f, H * 0.06f, Rgba{255, 220, 60, 255});
             // The dark hole has to hold the whole face drawn next: from the hole's centre the
             // ears reach about 0.18 H and the chin 0.20 H, inside its radius of 0.23 H.
             disc(c, W * 0.5f, H * 0.53f, H * 0.23f, Rgba{70, 45, 25, 255});
             friendFace(c, W * 0.5f, H * 0.57f, H * 0.16f, Rgba{240, 130, 170, 255});
         }},
        {"shadow", [](Canvas& c, float W, float H) {
             // The pale screen goes first, so the dark figure stands out against it.
             rect(c, W * 0.5f, H * 0.12f, W * 0.9f, H * 0.88f, Rgba{255, 246, 210, 255});
             friendFace(c, W * 0.28f, H * 0.56f, H * 0.22f, Rgba{90, 180, 240, 255});
             // Same size and height as the coloured friend, so the outlines match. The empty
             // colour is not used, since the dark form ignores it.
             friendFace(c, W * 0.7f, H * 0.56f, H * 0.22f, Rgba{}, true);
         }},
        {"presents", [](Canvas& c, float W, float H) {
             friendFace(c, W * 0.24f, H * 0.58f, H * 0.17f, Rgba{250, 170, 60, 255});
             const Rgba red{225, 40, 45, 255}, ribbon{255, 225, 80, 255};
             edgedRound(c, W * 0.46f, H * 0.42f, W * 0.86f, H * 0.86f, 3, 3, red);
             // The lid is wider than the box and overlaps its top by 0.02 H, so no gap shows
             // between them.
             edgedRound(c, W * 0.43f, H * 0.32f, W * 0.89f, H * 0.44f, 3, 3, red);
             // Painted after box and lid so that it crosses both. Its middle, 0.66 W, is also the
             // middle of the box and of the two bow discs.
             rect(c, W * 0.635f, H * 0.32f, W * 0.685f, H * 0.86f, ribbon);
             disc(c, W * 0.6f, H * 0.25f, H * 0.08f, ribbon);
             disc(c, W * 0.72f, H * 0.25f, H * 0.08f, ribbon);
         }},
        {"seesaw", [](Canvas& c, float W, float H) {
             c.fillPolygon({W * 0.5f, H * 0.58f, W * 0.4f, H * 0.86f, W * 0.6f, H * 0.86f}, Rgba{120, 80, 40, 255});
             // The plank's middle lies at (0.5 W, 0.58 H), the tip of the support, since 0.58 is
             // halfway between 0.66 and 0.5. The friends' heights follow the slope; if it changes,
             // they must move too.
             c.drawLine(W * 0.12f, H * 0.66f, W * 0.88f, H * 0.5f, H * 0.07f, kWood);
             friendFace(c, W * 0.2f, H * 0.48f, H * 0.14f, Rgba{120, 200, 120, 255});
             friendFace(c, W * 0.78f, H * 0.3f, H * 0.18f, Rgba{180, 130, 230, 255});
         }},
        {"odd", [](Canvas& c, float W, float H) {
             edgedDisc(c, W * 0.22f, H * 0.5f, H * 0.17f, 3, Rgba{235, 70, 60, 255});
             edgedDisc(c, W * 0.5f, H * 0.5f, H * 0.17f, 3, Rgba{235, 70, 60, 255});
             c.fillPolygon({W * 0.78f, H * 0.28f, W * 0.66f, H * 0.7f, W * 0.9f, H * 0.7f}, Rgba{40, 110, 210, 255});
             // A full turn of arc gives a ring that leaves the triangle visible, where a disc
             // would cover it.
             arc(c, W * 0.78f, H * 0.56f, H * 0.27f, 0, 360, 3, Rgba{255, 170, 0, 255});
         }},
        {"share", [](Canvas& c, float W, float H) {
             // Two equal shares and one cookie left over above them. Plates of 0.19 W to each
             // side, centred at 0.29 W and 0.71 W, stay 0.04 W apart.
             for (float cx : {W * 0.29f, W * 0.71f}) {
                 plate(c, cx - W * 0.19f, H * 0.5f, cx + W * 0.19f, H * 0.82f);
                 cookie(c, cx - W * 0.06f, H * 0.6f, H * 0.1f);
                 cookie(c, cx + W * 0.07f, H * 0.64f, H * 0.1f);
             }
             cookie(c, W * 0.5f, H * 0.3f, H * 0.12f);
         }},
    };
    return table;
}

// ---------------------------------------------------------------- scenery

struct Sky {
    Rgba top, bottom;
};

// Repaints the canvas, so it has to be the first step of a scenery. The gradient is given no lower
// limit; the ground simply covers its part below the horizon.
void skyAndGround(Canvas& c, Sky sky, float horizon, Rgba ground) {
    c.verticalGradient(sky.top, sky.bottom);
    rect(c, 0, horizon, static_cast<float>(c.width()), static_cast<float>(c.height()), ground);
}

void hills(Canvas& c, float horizon, Rgba colour) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    // x counts in canvas heights, so a wider canvas gets more hills, not stretched ones. Hills are
    // 0.7 H wide in steps of 0.55 H and overlap by 0.15 H. The limit of W / H + 0.3 makes the last
    // one reach past the right side: at W / H 1.78 the hills stand at -0.1, 0.45, 1.0 and 1.55,
    // ending at 1.9.
    for (float x = -0.1f; x < W / H + 0.3f; x += 0.55f)
        oval(c, (x - 0.35f) * H, horizon - H * 0.14f, (x + 0.35f) * H, horizon + H * 0.2f, colour);
}

const std::map<std::string, std::function<void(Canvas&)>>& sceneries() {
    // Entries get only the canvas and read its size themselves. Things that repeat are spaced by
    // the height, so their number follows the shape of the canvas while their look stays the same.
    static const std::map<std::string, std::function<void(Canvas&)>> table = {
        {"meadow", [](Canvas& c) {
             const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
             skyAndGround(c, {{120, 190, 245, 255}, {205, 236, 252, 255}}, H * 0.62f, Rgba{120, 200, 90, 255});
             hills(c, H * 0.64f, Rgba{140, 210, 100, 255});
             disc(c, W - H * 0.16f, H * 0.14f, H * 0.08f, Rgba{255, 215, 60, 255});
             // Every second cloud hangs 30 pixels lower: x runs 0.12, 0.82, 1.52, and its
             // remainder by 1.4 is 0.12, 0.82, 0.12.
             for (float x = 0.12f; x * H < W; x += 0.7f) cloud(c, x * H, H * 0.16f + (std::fmod(x, 1.4f) > 0.7f ? 30 : 0), H * 0.09f);
             // The sine spreads the flowers between 0.72 H and 0.88 H. It looks scattered but uses
             // no random numbers, so each run gives the same picture.
             for (float x = 0.05f; x * H < W; x += 0.23f)
                 flower(c, x * H, H * (0.8f + 0.08f * std::sin(x * 9)), H * 0.014f, Rgba{255, 150, 190, 255});
         }},
        {"road", [](Canvas& c) {
             const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
             skyAndGround(c, {{130, 195, 245, 255}, {210, 238, 252, 255}}, H * 0.5f, Rgba{130, 205, 100, 255});
             // The trunks end at 0.52 H, just below the horizon at 0.5 H, so the trees stand on
             // the grass.
             for (float x = 0.1f; x * H < W; x += 0.5f) tree(c, x * H, H * 0.52f, H * 0.26f);
             rect(c, 0, H * 0.7f, W, H * 0.9f, Rgba{120, 120, 128, 255});
             // Dashes and gaps are both 0.08 H long, and the line is centred on 0.8 H, the middle
             // of the road.
             for (float x = 0; x < W; x += H * 0.16f) rect(c, x, H * 0.795f, x + H * 0.08f, H * 0.805f, kWhite);
             cloud(c, W * 0.3f, H * 0.14f, H * 0.08f);
             cloud(c, W * 0.75f, H * 0.2f, H * 0.07f);
         }},
        {"room", [](Canvas& c) {
             const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
             skyAndGround(c, {{250, 236, 205, 255}, {246, 226, 190, 255}}, H * 0.72f, Rgba{200, 150, 100, 255});
             for (float x = 0; x < W; x += H * 0.12f) rect(c, x, H * 0.72f, x + 2, H, Rgba{175, 125, 80, 255});
             edgedRound(c, W * 0.68f, H * 0.12f, W * 0.9f, H * 0.46f, 6, 8, Rgba{255, 255, 255, 255});
             rect(c, W * 0.69f + 8, H * 0.12f + 9, W * 0.89f - 8, H * 0.46f - 9, Rgba{150, 205, 245, 255});
             // Drawn after the pane, at the middle of the window, so it seems to float outside.
             cloud(c, W * 0.79f, H * 0.26f, H * 0.05f);
             edgedRound(c, W * 0.1f, H * 0.16f, W * 0.26f, H * 0.38f, 4, 7, kWood);
             rect(c, W * 0.1f + 7, H * 0.16f + 7, W * 0.26f - 7, H * 0.38f - 7, Rgba{160, 215, 140, 255});
         }},
        {"stage", [](Canvas& c) {
             const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
             skyAndGround(c, {{70, 40, 70, 255}, {110, 60, 90, 255}}, H * 0.78f, Rgba{170, 110, 60, 255});
             for (float x = 0; x < W; x += H * 0.1f) rect(c, x, H * 0.78f, x + 2, H, Rgba{140, 88, 45, 255});
             const Rgba curtain{190, 30, 50, 255}, fold{150, 20, 40, 255};
             rect(c, 0, 0, W * 0.14f, H * 0.8f, curtain);
             rect(c, W * 0.86f, 0, W, H * 0.8f, curtain);
             // x and 1 - x place the same folds on the left and the right curtain.
             for (float x = 0.02f; x < 0.14f; x += 0.04f) {
                 rect(c, W * x, 0, W * x + 5, H * 0.8f, fold);
                 rect(c, W * (1 - x), 0, W * (1 - x) + 5, H * 0.8f, fold);
             }
             // The top strip comes after the side curtains and their folds and hides their upper
             // ends.
             rect(c, 0, 0, W, H * 0.1f, curtain);
             oval(c, W * 0.3f, H * 0.74f, W * 0.7f, H * 0.86f, Rgba{220, 170, 100, 255});
         }},
        {"park", [](Canvas& c) {
             const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
             skyAndGround(c, {{110, 185, 240, 255}, {200, 232, 250, 255}}, H * 0.6f, Rgba{110, 195, 90, 255});
             tree(c, W * 0.08f, H * 0.66f, H * 0.5f);
             tree(c, W * 0.92f, H * 0.64f, H * 0.46f);
             oval(c, W * 0.25f, H * 0.7f, W * 0.75f, H * 0.98f, Rgba{215, 190, 140, 255});
             disc(c, W * 0.16f, H * 0.12f, H * 0.07f, Rgba{255, 215, 60, 255});
             cloud(c, W * 0.55f, H * 0.14f, H * 0.08f);
         }},
        {"ending", [](Canvas& c) {
             const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
             skyAndGround(c, {{255, 200, 140, 255}, {255, 236, 200, 255}}, H * 0.66f, Rgba{130, 205, 100, 255});
             hills(c, H * 0.68f, Rgba{150, 215, 110, 255});
             c.drawLine(0, H * 0.08f, W, H * 0.08f, 3, Rgba{120, 80, 40, 255});
             const Rgba flags[] = {{235, 60, 60, 255}, {255, 200, 0, 255}, {60, 150, 230, 255}, {70, 180, 80, 255}};
             int i = 0;
             // Each flag takes a step of 64 pixels and is 48 wide, leaving 8 free on both sides.
             // No flag starts with less than 50 pixels left; a canvas 640 wide gets ten.
             for (float x = 0; x + 50 <= W; x += 64, ++i)
                 c.fillPolygon({x + 8, H * 0.08f, x + 56, H * 0.08f, x + 32, H * 0.08f + 44}, flags[i % 4]);
             // Large steps wrapped by fmod spread the confetti without random numbers: at W 640, k
             // 10 lands at x 1370 - 1280 = 90. The heights stay between 0.2 H and 0.6 H, above the
             // ground at 0.66 H.
             for (int k = 0; k < 40; ++k)
                 disc(c, std::fmod(k * 137.f, W), H * 0.2f + std::fmod(k * 71.f, H * 0.4f), 5, flags[k % 4]);
         }},
    };
    return table;
}

// ---------------------------------------------------------------- banners

const std::map<std::string, std::function<void(Canvas&, float, float, float, float)>>& bannerDrawings() {
    using Draw = std::function<void(Canvas&, float, float, float, float)>;
    // The four numbers are the edges of the free area drawBanner leaves between its upper band and
    // the title, so entries measure from them and not from the canvas.
    static const std::map<std::string, Draw> table = {
        {"flower", [](Canvas& c, float x0, float y0, float x1, float y1) {
             const float s = (y1 - y0);
             for (int i = 0; i < 3; ++i) {
                 const float cx = x0 + (x1 - x0) * (0.25f + 0.25f * i), cy = y0 + s * 0.45f;
                 // The stem goes first so that the blossom covers its upper end.
                 c.drawLine(cx, cy, cx, y1, 6, Rgba{60, 150, 60, 255});
                 flower(c, cx, cy, s * 0.11f, i == 1 ? Rgba{255, 120, 170, 255} : Rgba{250, 170, 60, 255});
             }
         }},
        {"stamp", [](Canvas& c, float x0, float y0, float x1, float y1) {
             const float s = (y1 - y0);
             for (int i = 0; i < 4; ++i) {
                 const float cx = x0 + (x1 - x0) * (0.2f + 0.2f * i), cy = y0 + s * 0.5f;
                 arc(c, cx, cy, s * 0.16f, 0, 360, 5, Rgba{220, 60, 60, 255});
                 // The fourth ring stays empty, as on a card with one stamp still to come.
                 if (i < 3) star(c, cx, cy, s * 0.12f, s * 0.05f, 5, 0, Rgba{220, 60, 60, 255});
             }
         }},
        {"colours", [](Canvas& c, float x0, float y0, float x1, float y1) {
             const Rgba band[] = {{235, 60, 60, 255}, {255, 150, 30, 255}, {255, 215, 0, 255},
                                  {70, 180, 80, 255}, {60, 130, 230, 255}, {140, 70, 200, 255}};
             // The rainbow's centre is the middle of the lower edge, so its half circles stand on
             // that edge.
             const float cx = (x0 + x1) / 2, cy = y1, r = (y1 - y0) * 0.95f;
             // Each band is 14 wide and its radius 14 smaller than the one before, so the bands
             // touch. The innermost has r - 70, which needs an area more than about 74 pixels
             // high.
             for (int i = 0; i < 6; ++i) arc(c, cx, cy, r - i * 14.f, 180, 360, 14, band[i]);
         }},
        {"numbers", [](Canvas& c, float x0, float y0, float x1, float y1) {
             const Rgba blocks[] = {{235, 60, 60, 255}, {60, 130, 230, 255}, {70, 180, 80, 255}};
             const float s = (y1 - y0) * 0.6f;
             for (int i = 0; i < 3; ++i) {
                 const float cx = x0 + (x1 - x0) * (0.25f + 0.25f * i), cy = y0 + (y1 - y0) * 0.5f;
                 edgedRound(c, cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, 8, 5, blocks[i]);
                 // The same centring as in the counting scene: block i carries i + 1 dots around
                 // its middle.
                 for (int d = 0; d <= i; ++d) disc(c, cx + (d - i / 2.f) * s * 0.28f, cy, s * 0.1f, kWhite);
             }
         }},
        {"shapes", [](Canvas& c, float x0, float y0, float x1, float y1) {
             // One half-size s serves all three shapes, so they look equally large; only the
             // triangle is a little wider, 1.1 s to each side.
             const float s = (y1 - y0) * 0.34f, cy = (y0 + y1) / 2, w = x1 - x0;
             edgedDisc(c, x0 + w * 0.25f, cy, s, 5, Rgba{235, 60, 60, 255});
             c.fillPolygon({x0 + w * 0.5f, cy - s, x0 + w * 0.5f - s * 1.1f, cy + s, x0 + w * 0.5f + s * 1.1f, cy + s},
                           Rgba{255, 190, 0, 255});
             edgedRound(c, x0 + w * 0.75f - s, cy - s, x0 + w * 0.75f + s, cy + s, 6, 5, Rgba{60, 130, 230, 255});
         }},
    };
    return table;
}

// ---------------------------------------------------------------- the games' objects

using ThingDraw = std::function<void(Canvas&, float W, float H, Rgba paint, int variant)>;

void plank(Canvas& c, float x0, float y0, float x1, float y1) {
    const float t = std::max(2.f, std::min(x1 - x0, y1 - y0) * 0.08f);
    edgedRound(c, x0, y0, x1, y1, t * 1.5f, t, kWood);
    // Grain lines start at 35 percent of the height and follow every 30 percent, short of the
    // lower edge: a plank 100 high and longer than that has t 8 and gets lines at 35 and 65. With
    // no height the step is 0, but t is at least 2, so the loop does not start.
    for (float y = y0 + (y1 - y0) * 0.35f; y < y1 - t; y += (y1 - y0) * 0.3f)
        rect(c, x0 + t * 3, y, x1 - t * 3, y + std::max(1.f, t * 0.4f), shade(kWood, 0.85f));
}

const std::map<std::string, ThingDraw>& things() {
    // Every entry receives the paint and the variant, but few use them: the paint matters to
    // cargo, medal, picture and stick, the variant to cargo and stand.
    static const std::map<std::string, ThingDraw> table = {
        // Open above its low front wall, the wall of slats with gaps: cargo put behind it shows.
        {"cart", [](Canvas& c, float W, float H, Rgba, int) {
             const float top = H * 0.64f, bottom = H * 0.86f;
             c.drawLine(W * 0.04f, H * 0.34f, W * 0.12f, top + 4, 7, Rgba{90, 60, 30, 255});
             rect(c, W * 0.06f, top - 4, W * 0.94f, top + 6, Rgba{110, 70, 35, 255});
             // Slats are 0.075 W wide in steps of 0.11 W, which leaves gaps of 0.035 W that this
             // entry does not paint.
             for (float x = W * 0.06f; x < W * 0.94f; x += W * 0.11f) rect(c, x, top, x + W * 0.075f, bottom, kWood);
             rect(c, W * 0.06f, bottom - 8, W * 0.94f, bottom, Rgba{110, 70, 35, 255});
             wheel(c, W * 0.24f, H * 0.88f, H * 0.11f);
             wheel(c, W * 0.76f, H * 0.88f, H * 0.11f);
         }},
        {"cargo", [](Canvas& c, float W, float H, Rgba paint, int variant) {
             if (variant == 2) {  // a sack tied at the top
                 oval(c, W * 0.12f, H * 0.26f, W * 0.88f, H * 0.96f, shade(paint, 0.55f));
                 oval(c, W * 0.16f, H * 0.3f, W * 0.84f, H * 0.92f, paint);
                 // The neck is painted over the sack's dark edge so that both are one piece, and
                 // the dark band that follows is the tie.
                 c.fillPolygon({W * 0.34f, H * 0.06f, W * 0.66f, H * 0.06f, W * 0.56f, H * 0.32f, W * 0.44f, H * 0.32f},
                               paint);
                 rect(c, W * 0.38f, H * 0.26f, W * 0.62f, H * 0.32f, shade(paint, 0.55f));
             } else {
                 parcel(c, W * 0.08f, H * 0.12f, W * 0.92f, H * 0.92f, paint);
             }
         }},
        {"shelf", [](Canvas& c, float W, float H, Rgba, int) { plank(c, 0, H * 0.2f, W, H); }},
        {"slot", [](Canvas& c, float W, float H, Rgba, int) {
             edgedRound(c, 1, 1, W - 1, H - 1, W * 0.2f, std::max(2.f, W * 0.06f), Rgba{255, 244, 214, 255});
             roundRect(c, W * 0.16f, H * 0.16f, W * 0.84f, H * 0.84f, W * 0.14f, Rgba{240, 222, 180, 255});
         }},
        {"glow", [](Canvas& c, float W, float H, Rgba, int) {
             const float cx = W / 2, cy = H / 2, r = std::min(W, H) / 2;
             // Twelve rays, one every 30 degrees, each a thin triangle about 7 degrees wide (0.12
             // radians). Their alpha of 110 and the centre's 150 leave the glow partly
             // see-through.
             for (int i = 0; i < 12; ++i) {
                 const float a = 2 * kPi * i / 12, b = a + 0.12f;
                 c.fillPolygon({cx, cy, cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(b),
                                cy + r * std::sin(b)},
                               Rgba{255, 236, 140, 110});
             }
             disc(c, cx, cy, r * 0.4f, Rgba{255, 244, 190, 150});
         }},
        {"machine", [](Canvas& c, float W, float H, Rgba, int) {
             const Rgba body{80, 160, 220, 255};
             edgedRound(c, W * 0.1f, H * 0.06f, W * 0.9f, H * 0.8f, W * 0.08f, 4, body);
             edgedDisc(c, W * 0.5f, H * 0.34f, W * 0.22f, 4, Rgba{220, 240, 255, 255});
             cookie(c, W * 0.5f, H * 0.34f, W * 0.12f);
             edgedDisc(c, W * 0.3f, H * 0.66f, W * 0.07f, 3, Rgba{235, 60, 60, 255});
             edgedRound(c, W * 0.48f, H * 0.62f, W * 0.8f, H * 0.72f, 4, 3, Rgba{255, 210, 60, 255});
             rect(c, W * 0.2f, H * 0.8f, W * 0.3f, H * 0.98f, Rgba{60, 70, 90, 255});
             rect(c, W * 0.7f, H * 0.8f, W * 0.8f, H * 0.98f, Rgba{60, 70, 90, 255});
         }},
        {"machine-base", [](Canvas& c, float W, float H, Rgba, int) {
             edgedRound(c, W * 0.02f, H * 0.2f, W * 0.98f, H * 0.7f, H * 0.12f, 4, Rgba{120, 130, 150, 255});
             for (float x : {0.15f, 0.38f, 0.62f, 0.85f}) wheel(c, W * x, H * 0.78f, H * 0.16f);
         }},
        {"tray", [](Canvas& c, float W, float H, Rgba, int) {
             edgedRound(c, 0, H * 0.1f, W, H, H * 0.2f, std::max(2.f, H * 0.06f), Rgba{255, 236, 200, 255});
             rect(c, H * 0.2f, H * 0.3f, W - H * 0.2f, H * 0.34f, Rgba{235, 205, 160, 255});
         }},
        {"medal", [](Canvas& c, float W, float H, Rgba paint, int) {
             const float m = std::min(W, H);
             // The ribbons come before the disc, which hides their lower ends; the second ribbon
             // crosses over the first.
             c.fillPolygon({W / 2 - m * 0.3f, 0, W / 2 - m * 0.1f, 0, W / 2 + m * 0.05f, H * 0.4f, W / 2 - m * 0.12f, H * 0.45f},
                           Rgba{60, 120, 220, 255});
             c.fillPolygon({W / 2 + m * 0.3f, 0, W / 2 + m * 0.1f, 0, W / 2 - m * 0.05f, H * 0.4f, W / 2 + m * 0.12f, H * 0.45f},
                           Rgba{220, 60, 70, 255});
             edgedDisc(c, W / 2, H * 0.62f, m * 0.34f, m * 0.04f, paint);
             star(c, W / 2, H * 0.63f, m * 0.22f, m * 0.09f, 5, 0, lighter(paint, 0.4f));
         }},
        // Square to its corners: the app cuts the peek hole out of it and keeps the rest whole.
        {"picture", [](Canvas& c, float W, float H, Rgba paint, int) {
             const float t = std::min(W, H) * 0.07f;
             c.fillRect(0, 0, px(W), px(H), shade(kWood, 0.6f));
             c.fillRect(3, 3, px(W) - 6, px(H) - 6, kWood);
             c.fillRect(px(t), px(t), px(W - 2 * t), px(H - 2 * t), lighter(paint, 0.35f));
             // Both hills run down to 1.1 H, past the picture's lower edge, so only their rounded
             // tops show.
             oval(c, t, H * 0.62f, W * 0.7f, H * 1.1f, Rgba{110, 190, 90, 255});
             oval(c, W * 0.4f, H * 0.7f, W - t, H * 1.1f, Rgba{90, 170, 80, 255});
             disc(c, W * 0.78f, H * 0.2f, W * 0.08f, Rgba{255, 215, 60, 255});
             cloud(c, W * 0.28f, H * 0.2f, W * 0.1f);
             c.frameRect(px(t), px(t), px(W - 2 * t), px(H - 2 * t), px(t * 0.25f) + 1, shade(kWood, 0.6f));
             // Paints the lower bar of the frame again, because the hills have run over it. The
             // sides need no such repair: the hills start at t and end at W - t.
             c.fillRect(0, px(H - t), px(W), px(t), kWood);
             // The dark outer line at the bottom was covered by the bar just painted and has to be
             // drawn once more.
             c.fillRect(0, px(H) - 3, px(W), 3, shade(kWood, 0.6f));
         }},
        // Opaque everywhere, one colour down each column: it is also the wipe's stencil.
        {"curtain", [](Canvas& c, float W, float H, Rgba, int) {
             c.fillRect(0, 0, px(W), px(H), Rgba{196, 36, 56, 255});
             // A fold is a dark stripe with a light one right beside it: at W 200 the first is
             // dark from 16 to 22 and light from 22 to 25, and the next starts 24 further on. Each
             // stripe must run the full height to keep the columns in one colour.
             for (float x = W * 0.08f; x < W; x += W * 0.12f) {
                 c.fillRect(px(x), 0, px(W * 0.03f), px(H), Rgba{160, 24, 44, 255});
                 c.fillRect(px(x + W * 0.03f), 0, px(W * 0.015f), px(H), Rgba{220, 70, 86, 255});
             }
         }},
        {"board", [](Canvas& c, float W, float H, Rgba, int) {
             // The legs go first; the board then hides them down to 0.84 H and only their feet
             // remain visible.
             c.drawLine(W * 0.2f, H * 0.9f, W * 0.3f, H * 0.05f, 10, kWood);
             c.drawLine(W * 0.8f, H * 0.9f, W * 0.7f, H * 0.05f, 10, kWood);
             edgedRound(c, W * 0.04f, H * 0.04f, W * 0.96f, H * 0.84f, 10, 8, Rgba{70, 120, 90, 255});
         }},
        {"bush", [](Canvas& c, float W, float H, Rgba, int) {
             const Rgba leaf{70, 160, 70, 255}, dark{50, 130, 55, 255};
             oval(c, 0, H * 0.35f, W * 0.55f, H, dark);
             oval(c, W * 0.45f, H * 0.3f, W, H, dark);
             // The lighter middle overlaps the two dark sides, which gives the bush its depth.
             oval(c, W * 0.15f, H * 0.05f, W * 0.85f, H * 0.9f, leaf);
             for (int i = 0; i < 6; ++i) flower(c, W * (0.2f + 0.12f * i), H * (0.4f + 0.1f * (i % 2)), W * 0.02f,
                                                 Rgba{255, 140, 180, 255});
         }},
        {"tree", [](Canvas& c, float W, float H, Rgba, int) { tree(c, W / 2, H, std::min(W * 1.1f, H)); }},
        {"plate", [](Canvas& c, float W, float H, Rgba, int) { plate(c, 1, H * 0.08f, W - 1, H * 0.95f); }},
        {"tile", [](Canvas& c, float W, float H, Rgba, int) {
             edgedRound(c, 1, 1, W - 1, H - 1, W * 0.14f, 4, Rgba{255, 250, 236, 255});
         }},
        {"stand", [](Canvas& c, float W, float H, Rgba, int variant) {
             const Rgba col = variant == 1 ? Rgba{110, 72, 36, 255} : Rgba{150, 100, 50, 255};
             // A dark triangle with a smaller one on top, the same way edgedRound makes its edge.
             c.fillPolygon({W * 0.5f, 0, W * 0.08f, H, W * 0.92f, H}, shade(col, 0.7f));
             c.fillPolygon({W * 0.5f, H * 0.08f, W * 0.14f, H - 3, W * 0.86f, H - 3}, col);
         }},
        {"seesaw", [](Canvas& c, float W, float H, Rgba, int) { plank(c, 0, 0, W, H); }},
        // A measuring stick: solid, in the puzzle's colour, with marked ends.
        {"stick", [](Canvas& c, float W, float H, Rgba paint, int) {
             edgedRound(c, 1, H * 0.12f, W - 1, H * 0.88f, H * 0.2f, 3, paint);
             rect(c, 6, H * 0.3f, 10, H * 0.7f, shade(paint, 0.55f));
             rect(c, W - 10, H * 0.3f, W - 6, H * 0.7f, shade(paint, 0.55f));
         }},
        // Where a stick goes: a dotted outline on a clear ground, no fill a stick could be taken for.
        {"place", [](Canvas& c, float W, float H, Rgba, int) {
             const Rgba dot{70, 70, 80, 255};
             // These rows follow the upper and lower edge of the stick, 0.12 H and 0.88 H, moved 2
             // pixels inward. If the stick's shape changes, change these with it, or the outline
             // no longer fits.
             const float y0 = H * 0.12f + 2, y1 = H * 0.88f - 2, step = 12;
             for (float x = 3; x < W - 3; x += step) {
                 disc(c, x + 2, y0, 2.2f, dot);
                 disc(c, x + 2, y1, 2.2f, dot);
             }
             for (float y = y0; y <= y1; y += step) {
                 disc(c, 4, y, 2.2f, dot);
                 disc(c, W - 4, y, 2.2f, dot);
             }
         }},
        {"pencil", [](Canvas& c, float W, float H, Rgba, int) {
             const float y0 = H * 0.25f, y1 = H * 0.75f;
             rect(c, W * 0.12f, y0, W * 0.88f, y1, Rgba{255, 200, 40, 255});
             rect(c, W * 0.12f, y0 + (y1 - y0) * 0.4f, W * 0.88f, y0 + (y1 - y0) * 0.6f, Rgba{240, 170, 20, 255});
             roundRect(c, W * 0.86f, y0, W, y1, (y1 - y0) * 0.3f, Rgba{240, 130, 150, 255});
             // The metal band comes last of the three and covers the seam where the body, ending
             // at 0.88 W, overlaps the rubber, starting at 0.86 W.
             rect(c, W * 0.84f, y0, W * 0.88f, y1, Rgba{170, 170, 180, 255});
             c.fillPolygon({W * 0.12f, y0, W * 0.12f, y1, 0, H * 0.5f}, Rgba{240, 205, 160, 255});
             // The lead fits the wooden cone: at 0.04 W the cone is about 0.083 H high on each
             // side of the middle, and the lead takes 0.08 H.
             c.fillPolygon({W * 0.04f, H * 0.42f, W * 0.04f, H * 0.58f, 0, H * 0.5f}, kInk);
         }},
        {"train", [](Canvas& c, float W, float H, Rgba, int) {
             const Rgba cars[] = {{235, 60, 60, 255}, {60, 130, 230, 255}, {70, 180, 80, 255}};
             const float cw = W / 3;
             for (int i = 0; i < 3; ++i) {
                 // Three pixels left free on both sides of each car make gaps of 6 between the
                 // cars.
                 edgedRound(c, cw * i + 3, H * 0.2f, cw * (i + 1) - 3, H * 0.75f, 6, 3, cars[i]);
                 rect(c, cw * i + cw * 0.2f, H * 0.3f, cw * i + cw * 0.45f, H * 0.5f, Rgba{170, 215, 240, 255});
                 rect(c, cw * i + cw * 0.55f, H * 0.3f, cw * i + cw * 0.8f, H * 0.5f, Rgba{170, 215, 240, 255});
                 wheel(c, cw * i + cw * 0.25f, H * 0.8f, H * 0.14f);
                 wheel(c, cw * i + cw * 0.75f, H * 0.8f, H * 0.14f);
             }
         }},
        {"caterpillar", [](Canvas& c, float W, float H, Rgba, int) {
             const float r = H * 0.3f;
             // Segments 2 r wide in steps of 1.2 r overlap, each over the one before. They stop
             // 2.2 r before the right side to leave room for the head: at 300 by 100, r is 30 and
             // six segments stand from 30 to 210, with the head at 267.
             for (float x = r; x <= W - r * 2.2f; x += r * 1.2f) edgedDisc(c, x, H * 0.55f, r, 3, Rgba{120, 200, 70, 255});
             friendFace(c, W - r * 1.1f, H * 0.5f, r * 1.05f, Rgba{150, 215, 80, 255});
         }},
    };
    return table;
}

}  // namespace

// True for round and bare icons alike, the two kinds drawIcon can draw. Since the draw functions
// do not report an unknown name, this check and its fellows below are the way to find one out.
bool hasIcon(const std::string& name) { return icons().count(name) || isBareIcon(name); }
bool hasScene(const std::string& name) { return scenes().count(name) > 0; }
bool hasScenery(const std::string& name) { return sceneries().count(name) > 0; }
bool hasThing(const std::string& name) { return things().count(name) > 0; }
bool hasBannerDrawing(const std::string& name) { return bannerDrawings().count(name) > 0; }

// Bare marks are handled first and get no button. A name in neither group returns the canvas with
// nothing drawn on it.
Canvas drawIcon(const std::string& name, int w, int h) {
    if (isBareIcon(name)) return bareIcon(name, w, h);
    Canvas c(w, h);
    auto it = icons().find(name);
    if (it == icons().end()) return c;
    const float W = static_cast<float>(w), H = static_cast<float>(h), m = std::min(W, H);
    const Rgba base = it->second.disc;
    edgedDisc(c, W / 2, H / 2, m * 0.47f, std::max(2.f, m * 0.05f), base);
    // A lighter oval near the top gives the button its shine. It goes under the glyph, so the sign
    // stays clear.
    oval(c, W / 2 - m * 0.26f, H / 2 - m * 0.38f, W / 2 + m * 0.26f, H / 2 - m * 0.22f, lighter(base, 0.6f));
    // The glyph gets the same base colour as the disc, so the holes it paints match the button. It
    // sits 0.02 m below the middle.
    it->second.glyph(c, W / 2, H / 2 + m * 0.02f, m, base);
    return c;
}

// The cream panel is drawn for any name; an unknown one returns just the panel.
Canvas drawScene(const std::string& name, int w, int h) {
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    edgedRound(c, 1, 1, W - 1, H - 1, H * 0.14f, std::max(3.f, H * 0.035f), Rgba{255, 250, 232, 255});
    auto it = scenes().find(name);
    if (it != scenes().end()) it->second(c, W, H);
    return c;
}

Canvas drawScenery(const std::string& name, int w, int h) {
    // This pale blue shows only for an unknown name, since every scenery begins by repainting the
    // canvas.
    Canvas c(w, h, Rgba{200, 230, 250, 255});
    auto it = sceneries().find(name);
    if (it != sceneries().end()) it->second(c);
    return c;
}

Canvas drawPanel(Rgba ground, int w, int h, bool button) {
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h), m = std::min(W, H);
    // Buttons are much rounder than panels, and on large panels both measures stop growing: a
    // button 200 by 80 gets a radius of 32 and an edge of 4.8, a panel 600 by 400 a radius of 28
    // and an edge of 7.
    const float r = button ? m * 0.4f : std::min(m * 0.2f, 28.f), t = std::max(2.f, std::min(m * 0.06f, 7.f));
    edgedRound(c, 0, 0, W, H, r, t, ground);
    // The shine begins and ends one radius in from the sides, clear of the round corners, and lies
    // 2 pixels below the edge.
    if (button) rect(c, r, t + 2, W - r, t + 2 + std::max(2.f, H * 0.06f), lighter(ground, 0.7f));
    return c;
}

namespace {
// Makes the edge from copies of the text: eight in the edge colour, moved by edgeWidth in each
// direction, then one in the fill colour on top. edgeWidth must be above 0, because both loops
// advance by it and would never end otherwise.
void outlinedText(Canvas& c, TTF_Font* font, const std::string& text, int x, int y, int w, int h, Rgba fill,
                  Rgba edge, int edgeWidth) {
    for (int dy = -edgeWidth; dy <= edgeWidth; dy += edgeWidth)
        for (int dx = -edgeWidth; dx <= edgeWidth; dx += edgeWidth)
            if (dx || dy) c.drawTextCentred(font, text, x + dx, y + dy, w, h, edge, h);
    c.drawTextCentred(font, text, x, y, w, h, fill, h);
}
}  // namespace

Canvas drawLettering(TTF_Font* font, const std::string& text, int w, int h) {
    Canvas c(w, h);
    // The edge is a sixteenth of the height, at least 2. The text box shrinks by it on all sides,
    // so the moved copies keep their boxes inside the canvas: a height of 160 gives 10 and a box
    // 140 high.
    const int e = std::max(2, h / 16);
    // Each letter in its own colour would need per-glyph layout: one warm fill, a dark edge.
    outlinedText(c, font, text, e, e, w - 2 * e, h - 2 * e, Rgba{255, 190, 30, 255}, Rgba{120, 50, 20, 255}, e);
    return c;
}

Canvas drawBanner(TTF_Font* font, const std::string& text, int w, int h) {
    // The text carries two things: the first word names the drawing and the rest is the title, so
    // "flower Big day" draws the flowers over "Big day". Without a space the whole text is the
    // drawing's name and the title stays empty.
    const size_t space = text.find(' ');
    const std::string drawing = text.substr(0, space);
    const std::string title = space == std::string::npos ? std::string() : text.substr(space + 1);
    Canvas c(w, h);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    edgedRound(c, 0, 0, W, H, 24, 8, Rgba{214, 238, 252, 255});
    // A promotion's caption comes in white over the top: a deep band sets it off.
    roundRect(c, 8, 8, W - 8, H * 0.2f, 16, Rgba{40, 80, 150, 255});
    // Fills the band's lower half with square corners, so that only its upper corners stay round.
    rect(c, 8, H * 0.1f, W - 8, H * 0.2f, Rgba{40, 80, 150, 255});
    auto it = bannerDrawings().find(drawing);
    // The drawing gets the space from 0.24 H to 0.67 H, between the band ending at 0.2 H and the
    // title's plate starting at 0.7 H. For an unknown name it stays blank, and the title is still
    // drawn.
    if (it != bannerDrawings().end()) it->second(c, W * 0.12f, H * 0.24f, W * 0.88f, H * 0.67f);
    roundRect(c, W * 0.08f, H * 0.7f, W * 0.92f, H * 0.92f, 18, Rgba{255, 255, 255, 255});
    c.drawTextCentred(font, title, px(W * 0.1f), px(H * 0.72f), px(W * 0.8f), px(H * 0.18f), Rgba{60, 40, 30, 255},
                      px(H * 0.14f));
    return c;
}

// An unknown name returns the canvas with nothing drawn on it; hasThing tells beforehand.
Canvas drawThing(const std::string& name, Rgba paint, int variant, int w, int h) {
    Canvas c(w, h);
    auto it = things().find(name);
    if (it != things().end()) it->second(c, static_cast<float>(w), static_cast<float>(h), paint, variant);
    return c;
}

}  // namespace assetgen
