#pragma once
// A plain RGBA picture to draw placeholders on, with a PNG encoder of our own.
#include <cstdint>
#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace assetgen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A distinct, stable colour for a name.
Rgba colourForName(const std::string& name, float saturation = 0.55f, float value = 0.9f);
// The colour of a hue (degrees) at a saturation and value.
Rgba colourForHue(float hue, float saturation, float value);
Rgba shade(Rgba c, float factor);
// Towards white, keeping `keep` of the colour's distance from it (alpha as it is).
Rgba lighter(Rgba c, float keep);

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = Rgba{0, 0, 0, 0});
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }

    void fillRect(int x, int y, int w, int h, Rgba c);
    void frameRect(int x, int y, int w, int h, int thickness, Rgba c);
    void fillEllipse(int x, int y, int w, int h, Rgba c);
    // A filled polygon (even-odd rule), points as x, y pairs.
    void fillPolygon(const std::vector<float>& xy, Rgba c);
    // A straight stroke of the given thickness with round ends.
    void drawLine(float x0, float y0, float x1, float y1, float thickness, Rgba c);
    void verticalGradient(Rgba top, Rgba bottom);
    // Copies another canvas in at (x, y), replacing what is there.
    void blit(const Canvas& src, int x, int y);
    // Text centred in the box, shrunk to fit; it starts from `maxSize` points when given, else
    // from a third of the box's height (at most 32). Nothing when no font is given.
    void drawTextCentred(TTF_Font* font, const std::string& text, int x, int y, int w, int h, Rgba colour,
                         int maxSize = 0);
    // Text from its top-left corner at (x, y), `size` points, shrunk to fit `maxWidth`.
    void drawText(TTF_Font* font, const std::string& text, int x, int y, int size, int maxWidth, Rgba colour);

    // PNG bytes: 8-bit RGBA, no interlace; the same pixels always give the same bytes.
    std::vector<uint8_t> encodePng() const;

private:
    void blend(int x, int y, Rgba c);
    void drawSurface(void* surface, int x, int y);
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

}  // namespace assetgen
