/*
 * Holds RGBA pixels in one owned block and moves them between memory and PNG or JPEG bytes.
 * Decoding first drops the old picture, then reads format and size straight from the leading
 * bytes, and only a size within bounds reaches a codec, whose result must agree with that header.
 * Width, height and pixel pointer change together: the sides are set once a block exists, and they
 * give the byte count when it is freed. A failed allocation or decode therefore leaves an empty
 * image.
 */
#include "media/Image.h"

#include <png.h>

#include <cstring>

#include "core/Log.h"
#include "media/ImageCodecs.h"
#include "media/PixelMemory.h"

namespace engine {

namespace {
// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
// overflow when moved up 24 bits.
uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
int bigEndian16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// Returns false so that a caller can give the reason and fail in one statement; `why` may be null.
bool refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The PNG header chunk comes first: length 13, "IHDR", width, height.
bool readPngSize(const uint8_t* data, size_t size, uint32_t* w, uint32_t* h) {
    // 24 bytes cover the signature (0-7), chunk length (8-11), type (12-15), width (16-19) and
    // height (20-23).
    if (size < 24 || bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    *w = bigEndian32(data + 16);
    *h = bigEndian32(data + 20);
    return true;
}

// Walks the JPEG segments up to the first frame header (SOFn), which holds the size.
bool readJpegSize(const uint8_t* data, size_t size, uint32_t* w, uint32_t* h) {
    // Starts past the two-byte start-of-image marker, which readHeader has already matched.
    size_t i = 2;
    // Four bytes are a marker and its length, so both can be read without a further check.
    while (i + 4 <= size) {
        if (data[i] != 0xFF) return false;
        uint8_t marker = data[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
        size_t length = static_cast<size_t>(bigEndian16(data + i + 2));
        if (length < 2) return false;
        // C4, C8 and CC lie within the SOFn range but are not frame headers: Huffman tables, a
        // reserved code and arithmetic coding settings.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The length must cover itself (2), the precision (1), height (2) and width (2), hence
            // 7; with the marker that makes 9 bytes from i.
            if (length < 7 || i + 9 > size) return false;
            *h = static_cast<uint32_t>(bigEndian16(data + i + 5));
            *w = static_cast<uint32_t>(bigEndian16(data + i + 7));
            return true;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        i += 2 + length;
    }
    return false;
}
}  // namespace

bool Image::readHeader(const uint8_t* data, size_t size, Header* out, std::string* why) {
    Header h;
    uint32_t w = 0, hgt = 0;
    if (data && size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
        h.format = Format::PNG;
        if (!readPngSize(data, size, &w, &hgt)) return refuse(why, "a PNG without its header");
    } else if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        h.format = Format::JPEG;
        if (!readJpegSize(data, size, &w, &hgt)) return refuse(why, "a JPEG without a readable frame header");
    } else {
        return refuse(why, "not a PNG or JPEG picture");
    }
    // Compared while still unsigned: a PNG width of 0x80000000 would turn negative as an int and
    // slip under the upper limit.
    if (w == 0 || hgt == 0 || w > static_cast<uint32_t>(kMaxSide) || hgt > static_cast<uint32_t>(kMaxSide))
        return refuse(why, std::to_string(w) + "x" + std::to_string(hgt) + " pixels, outside 1.." +
                               std::to_string(kMaxSide) + " each way");
    h.width = static_cast<int>(w);
    h.height = static_cast<int>(hgt);
    if (out) *out = h;
    return true;
}

Image::Image(int width, int height, const Color4B& fill) {
    if (width <= 0 || height <= 0) return;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > uint64_t(PTRDIFF_MAX)) return;
    pixels_ = pixels::allocate(static_cast<size_t>(bytes));
    if (!pixels_) {
        log("Image: no memory for %dx%d pixels", width, height);
        return;
    }
    width_ = width;
    height_ = height;
    // memset repeats a single byte, so it serves only when all four channels are equal, as in the
    // default transparent black.
    if (fill.r == fill.g && fill.g == fill.b && fill.b == fill.a) {
        std::memset(pixels_, fill.r, static_cast<size_t>(bytes));
    } else {
        const uint8_t one[4] = {fill.r, fill.g, fill.b, fill.a};
        for (size_t i = 0; i < bytes; i += 4) std::memcpy(pixels_ + i, one, 4);
    }
}

Image::Image(const Image& other) {
    if (other.empty()) return;
    size_t bytes = static_cast<size_t>(other.pitch()) * static_cast<size_t>(other.height_);
    pixels_ = pixels::allocate(bytes);
    if (!pixels_) {
        log("Image: no memory for a copy of %dx%d pixels", other.width_, other.height_);
        return;
    }
    std::memcpy(pixels_, other.pixels_, bytes);
    width_ = other.width_;
    height_ = other.height_;
}

Image::Image(Image&& other) noexcept : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {
    other.width_ = other.height_ = 0;
    other.pixels_ = nullptr;
}

Image& Image::operator=(const Image& other) {
    // The copy is complete before the old pixels go, so both blocks exist for a moment. If the
    // copy finds no memory, this image ends up empty and does not keep its old picture.
    if (this != &other) *this = Image(other);
    return *this;
}

Image& Image::operator=(Image&& other) noexcept {
    if (this == &other) return *this;
    release();
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    other.width_ = other.height_ = 0;
    other.pixels_ = nullptr;
    return *this;
}

Image::~Image() { release(); }

void Image::release() {
    // The byte count comes from the sides, so they are zeroed only afterwards.
    pixels::release(pixels_, static_cast<size_t>(pitch()) * static_cast<size_t>(height_));
    pixels_ = nullptr;
    width_ = height_ = 0;
}

Color4B Image::pixel(int x, int y) const {
    // Also covers an empty image: with width 0 no x passes, so the null pointer is never used.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color4B(0, 0, 0, 0);
    // For a width of 10, pixel (3, 2) starts at byte (2 x 10 + 3) x 4 = 92.
    const uint8_t* p = pixels_ + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

void Image::setPixel(int x, int y, const Color4B& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = pixels_ + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

bool Image::decode(const std::vector<uint8_t>& bytes, std::string* why) {
    return decode(bytes.data(), bytes.size(), why);
}

bool Image::decode(const uint8_t* data, size_t size, std::string* why) {
    release();
    Header header;
    if (!readHeader(data, size, &header, why)) return false;
    codecs::Decoded decoded;
    const bool ok = header.format == Format::PNG
                        ? codecs::decodePng(data, size, kMaxSide, &decoded, why)
                        : codecs::decodeJpeg(data, size, kMaxSide, kMaxJpegScans, &decoded, why);
    // The decoder has already released its own pixels when it fails.
    if (!ok) return false;
    if (decoded.width != header.width || decoded.height != header.height) {
        // After a successful decode the block belongs to this method, so it must be freed here
        // before refusing.
        pixels::release(decoded.pixels, static_cast<size_t>(decoded.width) * 4 * static_cast<size_t>(decoded.height));
        return refuse(why, "its pixels do not match its header");
    }
    // Ownership passes to the image without a copy; release() at the top ensures no earlier block
    // is overwritten.
    pixels_ = decoded.pixels;
    width_ = decoded.width;
    height_ = decoded.height;
    return true;
}

bool Image::savePNG(const std::string& fullPath) const {
    if (empty()) {
        log("Image: nothing to save to %s", fullPath.c_str());
        return false;
    }
    // libpng, which decoding uses too: no other image library need be loaded at start.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width_);
    png.height = static_cast<png_uint_32>(height_);
    png.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&png, fullPath.c_str(), 0, pixels_, pitch(), nullptr) != 0;
    if (!ok) log("Image: cannot save %s: %s", fullPath.c_str(), png.message);
    png_image_free(&png);
    return ok;
}

}  // namespace engine
