#pragma once
// A menu item of image files: normal, selected (pressed) and disabled. An empty name
// leaves that image out; a missing file is logged and leaves it out too.
#include <string>

#include "core/Menu.h"

namespace engine {

class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const Callback& callback = nullptr);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, const Callback& callback);
    // False (and a log line) when the file cannot be loaded; the image is unchanged then.
    bool setNormalImageFile(const std::string& file);
    bool setSelectedImageFile(const std::string& file);
    bool setDisabledImageFile(const std::string& file);

private:
    MenuItemImage() = default;
};

}  // namespace engine
