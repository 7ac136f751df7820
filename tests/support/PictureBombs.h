#pragma once
// Crafted pictures whose header is honest and whose decoding is not cheap, made on the
// spot (zlib for PNG, libjpeg for JPEG): a progressive JPEG that repeats one of its scans,
// a PNG carrying compressed text chunks that inflate far, a large PNG cut short.
// Needs ZLIB::ZLIB and JPEG::JPEG.
#include <zlib.h>

#include <cstdint>
#include <cstdio>  // before jpeglib.h
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace bombs {

inline void putBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 255);
}

inline std::string pngChunk(const char* type, const std::string& data) {
    std::string out;
    putBig32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBig32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
    return out;
}

inline std::string deflated(const std::string& raw, int level = 9) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

// An RGBA PNG whose pixel (x, y) is colour(x, y) as 0xRRGGBBAA, with `extra` chunks
// between its header and its pixels.
template <typename Colour>
std::string png(int w, int h, Colour colour, const std::string& extra = std::string(), int level = 6) {
    std::string header;
    putBig32(header, static_cast<uint32_t>(w));
    putBig32(header, static_cast<uint32_t>(h));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string raw;
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 4 + 1));
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) putBig32(raw, colour(x, y));
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extra +
           pngChunk("IDAT", deflated(raw, level)) + pngChunk("IEND", "");
}

// One compressed text chunk ("zTXt") whose text inflates to `inflatedBytes`.
inline std::string zTxtChunk(size_t inflatedBytes) {
    return pngChunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(inflatedBytes, 'a')));
}

// A 1 x 1 PNG of 0x336699FF carrying `chunks` compressed text chunks of `inflatedBytes`.
inline std::string textBombPng(int chunks = 40, size_t inflatedBytes = 8u << 20) {
    std::string one = zTxtChunk(inflatedBytes), extra;
    for (int i = 0; i < chunks; ++i) extra += one;
    return png(1, 1, [](int, int) { return 0x336699FFu; }, extra);
}

// A w x h PNG of a gradient with its last `cut` bytes missing: the header passes, the
// pixels end early.
inline std::string cutPng(int w, int h, size_t cut = 64) {
    std::string whole = png(w, h, [](int x, int y) { return (uint32_t(x & 255) << 24) | (uint32_t(y & 255) << 16) | 0x80FFu; },
                            std::string(), 1);
    return whole.substr(0, whole.size() > cut ? whole.size() - cut : 0);
}

// A progressive greyscale JPEG of w x h, mid grey, in libjpeg's simple progression (six
// scans); with extraScans > 0 its second scan (the first of the AC coefficients) is
// repeated that many times more. Each repeat is a few dozen bytes that cost the decoder a
// pass over every block of the picture.
inline std::string progressiveJpeg(int w, int h, int extraScans = 0, int grey = 128) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w), static_cast<unsigned char>(grey));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    if (extraScans <= 0) return file;

    // Where each scan's segments begin (after the previous scan's data) and its data ends.
    std::vector<std::pair<size_t, size_t>> scans;
    size_t i = 2, segmentStart = 2;
    while (i + 4 <= file.size()) {
        const unsigned char marker = static_cast<unsigned char>(file[i + 1]);
        if (marker == 0xD9) break;
        const size_t length = (static_cast<unsigned char>(file[i + 2]) << 8) | static_cast<unsigned char>(file[i + 3]);
        i += 2 + length;
        if (marker != 0xDA) continue;
        // Entropy-coded data runs to the next marker that is not a stuffed zero or a restart.
        while (i + 1 < file.size() &&
               !(static_cast<unsigned char>(file[i]) == 0xFF && file[i + 1] != 0 &&
                 !(static_cast<unsigned char>(file[i + 1]) >= 0xD0 && static_cast<unsigned char>(file[i + 1]) <= 0xD7)))
            ++i;
        scans.push_back({segmentStart, i});
        segmentStart = i;
    }
    if (scans.size() < 2) return file;
    const std::string repeat = file.substr(scans[1].first, scans[1].second - scans[1].first);
    std::string out = file.substr(0, scans[1].second);
    out.reserve(file.size() + repeat.size() * static_cast<size_t>(extraScans));
    for (int k = 0; k < extraScans; ++k) out += repeat;
    return out + file.substr(scans[1].second);
}

}  // namespace bombs
