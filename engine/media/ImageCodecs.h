#pragma once
// The picture decoders behind Image::decode: libpng and libjpeg called directly, so every
// decode runs under limits that do not depend on what the file holds (its size from the
// header, the number of JPEG scans, no ancillary PNG chunk inflated). They share no state,
// so any thread may decode.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {
namespace codecs {

// Pixels handed back by a decoder: RGBA rows, packed, owned by the caller (pixels::release
// with width x 4 x height bytes).
struct Decoded {
    int width = 0;
    int height = 0;
    uint8_t* pixels = nullptr;
};

// Both expect the header to have passed Image::readHeader. False with the reason in `why`;
// `out` is then left empty.
bool decodePng(const uint8_t* data, size_t size, int maxSide, Decoded* out, std::string* why);
bool decodeJpeg(const uint8_t* data, size_t size, int maxSide, int maxScans, Decoded* out, std::string* why);

}  // namespace codecs
}  // namespace engine
