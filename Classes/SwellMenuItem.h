#pragma once
// A button with two copies of one picture: the pressed copy is 10 % larger around the
// same centre. Base of ScaleMenuItem (picture file) and MyMenuItem (sheet frame).
#include "core/Menu.h"

namespace engine {
class Sprite;
}

class SwellMenuItem : public engine::MenuItemSprite {
protected:
    // Autoreleases itself; images come with setImages.
    SwellMenuItem();
    // A null normal image leaves an item no tap reaches, without its callback.
    void setImages(engine::Sprite* normal, engine::Sprite* pressed, const Callback& callback);
};
