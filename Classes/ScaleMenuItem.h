#pragma once
// A push button from an image file whose pressed image is the same picture 10 % larger.
#include <string>

#include "SwellMenuItem.h"

class ScaleMenuItem : public SwellMenuItem {
public:
    // Autoreleases itself. A missing image leaves an item with no images that no tap reaches.
    ScaleMenuItem(const std::string& imagePath, const Callback& callback);
};
