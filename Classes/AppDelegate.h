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
    // Routes the host's splash-finished and resumed callbacks to the live layers.
    static void registerHostCallbacks();

    void initSurfaceAttributes() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
