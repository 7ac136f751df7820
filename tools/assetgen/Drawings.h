#pragma once
// Pictures drawn as what they are: pictograms, the menu's game scenes, scenery, frames, banners
// and the games' objects. Each takes the name the manifest's look gives it.
#include <string>

#include "Canvas.h"

namespace assetgen {

// Whether a drawing of `name` exists for the look kind ("icon", "scene", "scenery", "thing",
// "banner"'s first word); the generator refuses a look it cannot draw.
bool hasIcon(const std::string& name);
bool hasScene(const std::string& name);
bool hasScenery(const std::string& name);
bool hasThing(const std::string& name);
bool hasBannerDrawing(const std::string& name);

// A pictogram on a round button (marks without one: tick box, star, sparkle, loading).
Canvas drawIcon(const std::string& name, int w, int h);
// A main-menu icon: a card with a small scene of its game.
Canvas drawScene(const std::string& name, int w, int h);
// A background: sky and ground, and what the scenery holds; no text.
Canvas drawScenery(const std::string& name, int w, int h);
// A rounded frame filled with `ground` (dialogs, bubbles, rows, buttons).
Canvas drawPanel(Rgba ground, int w, int h, bool button);
// Text as outlined lettering on a clear ground.
Canvas drawLettering(TTF_Font* font, const std::string& text, int w, int h);
// A banner: a drawing on a sky card and a title beneath ("flower 봄 소풍").
Canvas drawBanner(TTF_Font* font, const std::string& text, int w, int h);
// A game's object; `paint` is its colour where the object takes one (cargo, sticks).
Canvas drawThing(const std::string& name, Rgba paint, int variant, int w, int h);

}  // namespace assetgen
