/*
 * Loads the same file twice, because the normal and pressed images must be separate sprites to be
 * scaled differently.
 */
#include "ScaleMenuItem.h"

#include "core/Log.h"
#include "media/Sprite.h"

using namespace engine;

ScaleMenuItem::ScaleMenuItem(const std::string& imagePath, const Callback& callback) {
    Sprite* normal = Sprite::create(imagePath);
    if (!normal) {
        log("____ %s, IMAGE IS NOT CONSIST :: %s", "ScaleMenuItem", imagePath.c_str());
        return;
    }
    setImages(normal, Sprite::create(imagePath), callback);
}
