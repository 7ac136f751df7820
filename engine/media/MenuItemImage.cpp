/*
 * Builds a menu item's pictures from file names, turning each name into a sprite and handing it to
 * the inherited sprite item. Creation accepts missing pictures, while the setters load first and
 * replace the current picture only once the new one exists.
 */
#include "media/MenuItemImage.h"

#include "media/Sprite.h"

namespace engine {

namespace {
// Null stands for "no picture", both for an empty name and for a sprite that could not be created,
// so callers need one test only.
Node* imageOf(const std::string& file) { return file.empty() ? nullptr : Sprite::create(file); }
}  // namespace

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const Callback& callback) {
    return create(normalImage, selectedImage, std::string(), callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const Callback& callback) {
    auto* item = new MenuItemImage();
    item->initWithNormalSprite(imageOf(normalImage), imageOf(selectedImage), imageOf(disabledImage), callback);
    item->autorelease();
    return item;
}

// An empty name also returns false, so this cannot be used to remove a picture.
bool MenuItemImage::setNormalImageFile(const std::string& file) {
    Node* image = imageOf(file);
    if (!image) return false;
    setNormalImage(image);
    return true;
}

bool MenuItemImage::setSelectedImageFile(const std::string& file) {
    Node* image = imageOf(file);
    if (!image) return false;
    setSelectedImage(image);
    return true;
}

bool MenuItemImage::setDisabledImageFile(const std::string& file) {
    Node* image = imageOf(file);
    if (!image) return false;
    setDisabledImage(image);
    return true;
}

}  // namespace engine
