#include "MyMenuItem.h"

#include "media/Sprite.h"

using namespace engine;

MyMenuItem::MyMenuItem(const std::string& frameName, const Callback& callback) {
    autorelease();
    initWithCallback(nullptr);
    Sprite* normal = Sprite::createWithSpriteFrameName(frameName);
    Sprite* pressed = Sprite::createWithSpriteFrameName(frameName);
    setNormalImage(normal);
    setSelectedImage(pressed);
    if (pressed) {
        pressed->setScale(1.1f);
        pressed->setAnchorPoint(Vec2(0.5f, 0.5f));
        pressed->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
    }
    setCallback(callback);
}
