#pragma once
// Pictures of a delivery that would show nothing where a drawing is expected: every pixel
// clear (blank), or every pixel one flat colour (a box with nothing on it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Manifest.h"

namespace assetgen {

// Pixels within this distance (the sum over R, G, B and A) of the first one count as its colour,
// so a flat JPEG's noise is still one colour.
constexpr int kFlatTolerance = 24;

// Why the RGBA pixels (rows `stride` bytes apart) show nothing, or empty when they show something.
std::string whyNothingShows(const uint8_t* rgba, int w, int h, size_t stride);

// One line per picture, image frame or skeleton page of `dir` that shows nothing, "path: what".
// Pictures that cannot be read are left to the other checks.
std::vector<std::string> checkPictureContent(const Manifest& manifest, const std::string& dir);

}  // namespace assetgen
