#pragma once
// What the desktop host tells the person on screen, through the app's message box.
#include <string>

class DesktopNotice {
public:
    // The z order of the notice: over every scene's popups.
    static constexpr int kZ = 100000;
    // A link could not be opened (no web browser, or none that would start): says so on the
    // running scene until it is dismissed. One notice at a time.
    static void cannotOpen(const std::string& url);
};
