#pragma once
// Pixels in memory: RGBA, 8 bits a channel, straight (not premultiplied) alpha,
// rows from the top, rows packed (pitch = width x 4).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"

namespace engine {

class Image {
public:
    // The largest side of any picture the app holds: the texture size every GLES2 device
    // takes, twice the design width. Larger pictures are refused before any decoding.
    static constexpr int kMaxSide = 2048;
    // The most scans a JPEG may take: a progressive picture needs about ten, and each scan
    // costs a pass over all of its pixels however few bytes it takes in the file.
    static constexpr int kMaxJpegScans = 32;

    enum class Format { PNG, JPEG };
    // What the first bytes of a picture tell: its format (by signature) and its size.
    struct Header {
        Format format = Format::PNG;
        int width = 0;
        int height = 0;
    };
    // Reads the signature and the dimensions only. False (with the reason in `why`) unless
    // the bytes start a PNG or a JPEG of 1..kMaxSide pixels each way.
    static bool readHeader(const uint8_t* data, size_t size, Header* out, std::string* why = nullptr);

    Image() = default;
    // Empty when a side is not in 1..kMaxSide.
    Image(int width, int height, const Color4B& fill = Color4B(0, 0, 0, 0));
    Image(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(const Image& other);
    Image& operator=(Image&& other) noexcept;
    ~Image();

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    // Column x from the left, row y from the top; out of range gives transparent black.
    Color4B pixel(int x, int y) const;
    void setPixel(int x, int y, const Color4B& c);
    // Null for an empty image.
    uint8_t* data() { return pixels_; }
    const uint8_t* data() const { return pixels_; }
    int pitch() const { return width_ * 4; }

    // Decodes PNG or JPEG bytes, the decoder chosen by the signature, after the header has
    // passed readHeader; nothing else is handed to a decoder. The work has a bound that no
    // content moves: the size from the header, at most kMaxJpegScans scans, no ancillary
    // PNG chunk inflated. False (with the reason in `why`) when the bytes are not such a
    // picture, are cut short or pass a bound; the image is then empty. Safe on any thread.
    bool decode(const std::vector<uint8_t>& bytes, std::string* why = nullptr);
    bool decode(const uint8_t* data, size_t size, std::string* why = nullptr);
    // Writes a PNG; false (and a log line) when the file cannot be written.
    bool savePNG(const std::string& fullPath) const;

private:
    void release();

    int width_ = 0;
    int height_ = 0;
    uint8_t* pixels_ = nullptr;  // from pixels::allocate
};

}  // namespace engine
