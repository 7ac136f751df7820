#pragma once
// The placeholder pictures, each drawn as the manifest's look says what it is (a face with a
// name, a number, a pictogram, scenery, a game's object...). No picture carries its file name.
#include <string>

#include "Canvas.h"
#include "Manifest.h"

namespace assetgen {

struct PlaceholderFonts {
    TTF_Font* label = nullptr;  // Latin lettering (the title)
    TTF_Font* text = nullptr;   // names and numbers (has Korean glyphs)
};

// `key` is how the manifest's looks name the picture (image path, skeleton stem or
// "sheet stem/frame name"); the words of `fileName` give a colour or a number where the look
// takes them from the name. A picture without a look is a plain box (the generator refuses it).
Canvas drawPlaceholder(const PlaceholderFonts& fonts, const Manifest& manifest, const std::string& key,
                       const std::string& fileName, int width, int height, bool isImage);

// Whether the look names a drawing there is; else why not.
bool canDraw(const LookEntry& look, std::string& why);

// Whether the picture is drawn opaque up to its edges (marks and shadows are shapes alone).
bool fillsItsBox(const Manifest& manifest, const std::string& key);

}  // namespace assetgen
