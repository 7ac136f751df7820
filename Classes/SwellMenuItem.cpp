/*
 * Gives a button its two images and enlarges the pressed one about the centre: a picture 100 wide
 * grows to 110, 5 on each side. The constructor autoreleases, so owners must not delete the item.
 */
#include "SwellMenuItem.h"

#include "media/Sprite.h"

using namespace engine;

namespace {
constexpr float kPressedScale = 1.1f;
}

SwellMenuItem::SwellMenuItem() {
    autorelease();
    initWithCallback(nullptr);
}

void SwellMenuItem::setImages(Sprite* normal, Sprite* pressed, const Callback& callback) {
    if (!normal) return;
    setNormalImage(normal);
    setSelectedImage(pressed);
    if (pressed) {
        pressed->setScale(kPressedScale);
        pressed->setAnchorPoint(Vec2(0.5f, 0.5f));
        pressed->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
    }
    setCallback(callback);
}
