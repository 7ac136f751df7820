#pragma once
// The application object: the engine's launch, background and foreground hooks.
#include <memory>

#include "core/Application.h"

class AppDelegate : public engine::Application {
public:
    AppDelegate();
    ~AppDelegate() override;

    // The library was loaded: a new application object replaces any earlier one.
    static void onLibraryLoaded();
    static AppDelegate* current();

    void initSurfaceAttributes() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
