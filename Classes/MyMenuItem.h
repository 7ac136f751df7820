#pragma once
// A push button from a sprite-sheet frame; pressed, it shows the frame 10 % larger.
#include <string>

#include "SwellMenuItem.h"

class MyMenuItem : public SwellMenuItem {
public:
    // Autoreleases itself.
    MyMenuItem(const std::string& frameName, const Callback& callback);
    // Stored for the owner; the item itself plays nothing.
    void setSoundEnable(bool enabled) { soundEnabled = enabled; }
    bool isSoundEnabled() const { return soundEnabled; }

private:
    bool soundEnabled = false;
};
