/*
 * Hands the base class two separate sprites of one frame and the callback.
 */
#include "MyMenuItem.h"

#include "media/Sprite.h"

using namespace engine;

MyMenuItem::MyMenuItem(const std::string& frameName, const Callback& callback) {
    setImages(Sprite::createWithSpriteFrameName(frameName), Sprite::createWithSpriteFrameName(frameName), callback);
}
