/*
 * Runs a change of scenes as a scene of its own, which holds a reference to the incoming and the
 * outgoing one until it is destroyed. Neither is added as a child, so it passes lifecycle calls on
 * to them itself, and TransitionFade visits them by hand. The fade's action sequence drives the
 * timing and ends in finish().
 */
#include "core/Transition.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/InstantActions.h"
#include "core/IntervalActions.h"

namespace engine {

TransitionScene::~TransitionScene() {
    if (inScene_) inScene_->release();
    if (outScene_) outScene_->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene || !Scene::init()) return false;
    duration_ = duration;
    inScene_ = scene;
    inScene_->retain();
    outScene_ = Director::getInstance()->getRunningScene();
    // A scene replacing itself has no outgoing side, or it would be exited and cleaned up as one.
    if (outScene_ == scene) outScene_ = nullptr;
    if (outScene_) outScene_->retain();
    return true;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    Director::getInstance()->getEventDispatcher()->setEnabled(false);
    if (outScene_) outScene_->onExitTransitionDidStart();
    inScene_->onEnter();
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    if (outScene_) outScene_->onExit();
    inScene_->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    // The incoming scene gets no cleanup here, as it is the one that goes on.
    if (outScene_) outScene_->cleanup();
}

void TransitionScene::finish() {
    inScene_->setVisible(true);
    Director::getInstance()->replaceScene(inScene_);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* t = new TransitionFade();
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->color_ = color;
    t->autorelease();
    return t;
}

void TransitionFade::onEnter() {
    TransitionScene::onEnter();
    cover_ = LayerColor::create(Color4B(color_.r, color_.g, color_.b, 0));
    addChild(cover_, 1);
    float half = duration_ / 2.f;
    // With duration 1 the cover is opaque at 0.5, where the scene behind it is switched, and clear
    // again at 1.
    cover_->runAction(Sequence::create(FadeIn::create(half), CallFunc::create([this] { showingIn_ = true; }),
                                       FadeOut::create(half), CallFunc::create([this] { finish(); })));
}

void TransitionFade::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    Scene* shown = (showingIn_ || !outScene_) ? inScene_ : outScene_;
    // Scene first, cover after: the cover is a child of this node and has to be drawn on top.
    shown->visit(renderer, parentTransform);
    Scene::visit(renderer, parentTransform);
}

}  // namespace engine
