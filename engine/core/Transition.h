#pragma once
// Scene transitions. Touches are off while one runs; the outgoing scene leaves and is
// released when it ends.
#include "core/Scene.h"

namespace engine {

class LayerColor;

class TransitionScene : public Scene {
public:
    ~TransitionScene() override;
    Scene* getInScene() const { return inScene_; }
    Scene* getOutScene() const { return outScene_; }
    float getDuration() const { return duration_; }
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    // Hands the stage to the incoming scene.
    void finish();

protected:
    bool initWithDuration(float duration, Scene* scene);
    Scene* inScene_ = nullptr;
    Scene* outScene_ = nullptr;
    float duration_ = 0.f;
};

// Fades the old scene to a colour over half the time, then the new one in from it.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);
    void onEnter() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;

private:
    Color3B color_;
    LayerColor* cover_ = nullptr;
    bool showingIn_ = false;
};

}  // namespace engine
