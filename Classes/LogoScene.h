#pragma once
// The splash: black while the host plays its video, then consent or the main menu.
#include "core/Events.h"
#include "core/Scene.h"

class LogoScene : public engine::Layer {
public:
    static engine::Scene* createScene();
    static LogoScene* create();
    ~LogoScene() override;
    bool init() override;
    // The host's video has ended.
    void videoPlayerCallback();
    void onKeyReleased(engine::KeyCode keyCode, engine::Event* event);

private:
    // The host may report the end more than once; the splash moves on after the first.
    bool videoEnded = false;
};

// The splash layer while it exists; null otherwise.
extern LogoScene* logoScene;
