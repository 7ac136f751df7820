#pragma once
// The placeholder pictures: a box in a colour of its own (or the colour its name says), drawn
// as the manifest's look says (a face with a name, a number, a mark...), with the file name
// small in the top-left corner where the app draws no text.
#include <string>

#include "Canvas.h"
#include "Manifest.h"

namespace assetgen {

struct PlaceholderFonts {
    TTF_Font* label = nullptr;  // file names and grid coordinates
    TTF_Font* text = nullptr;   // names and numbers (has Korean glyphs)
};

// `key` is how the manifest's looks name the picture (image path, skeleton stem or
// "sheet stem/frame name"); `fileName` is the label. Large images without a look are drawn
// as backgrounds: a gradient with a 64-point grid and coordinates along the edges.
Canvas drawPlaceholder(const PlaceholderFonts& fonts, const Manifest& manifest, const std::string& key,
                       const std::string& fileName, int width, int height, bool isImage);

// Whether the picture is drawn opaque up to its edges (marks and shadows are shapes alone).
bool fillsItsBox(const Manifest& manifest, const std::string& key);

}  // namespace assetgen
