#pragma once
// Pixels in memory: RGBA, 8 bits a channel, straight (not premultiplied) alpha,
// rows from the top.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"

namespace engine {

class Image {
public:
    Image() = default;
    Image(int width, int height, const Color4B& fill = Color4B(0, 0, 0, 0));

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    // Column x from the left, row y from the top; out of range gives transparent black.
    Color4B pixel(int x, int y) const;
    void setPixel(int x, int y, const Color4B& c);
    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    int pitch() const { return width_ * 4; }

    // Decodes PNG or JPEG bytes; false when they are not a readable image.
    bool decode(const std::vector<uint8_t>& bytes);
    // Writes a PNG; false (and a log line) when the file cannot be written.
    bool savePNG(const std::string& fullPath) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine
