#include "ScaleMenuItem.h"

#include "core/Log.h"
#include "media/Sprite.h"

using namespace engine;

ScaleMenuItem::ScaleMenuItem(const std::string& imagePath, const Callback& callback) {
    autorelease();
    initWithCallback(nullptr);
    Sprite* normal = Sprite::create(imagePath);
    if (!normal) {
        log("____ %s, IMAGE IS NOT CONSIST :: %s", "ScaleMenuItem", imagePath.c_str());
        return;
    }
    Sprite* pressed = Sprite::create(imagePath);
    setNormalImage(normal);
    setSelectedImage(pressed);
    if (pressed) {
        // Grows around the centre while the finger is down.
        pressed->setScale(1.1f);
        pressed->setAnchorPoint(Vec2(0.5f, 0.5f));
        pressed->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
    }
    setCallback(callback);
}
