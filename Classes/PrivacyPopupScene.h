/*
 * Declares a layer that create() hands out fully built: init picks the language, setUi makes the
 * box, and setMenu puts the buttons on it.
 */
#pragma once
// First-run consent to the terms of service and the privacy policy.
#include "core/Scene.h"

namespace engine {
class Menu;
class MenuItemSprite;
class Sprite;
}  // namespace engine

class PrivacyPopupScene : public engine::Layer {
public:
    static engine::Scene* createScene();
    static PrivacyPopupScene* create();
    bool init() override;

    void setUi();
    void setMenu();
    void menuButtonCallbacks(engine::Ref* sender);
    void clickTermBox(int tag);
    void clickViewBox(int tag);
    void clickAcceptButton();
    bool isCheckEnable();

private:
    bool isKorean() const { return korean_; }
    engine::Node* popup() const;
    engine::MenuItemSprite* acceptButton() const;
    void setAcceptImages(bool bothTicked);

    engine::Menu* menu = nullptr;
    // Only a starting value; init() replaces it with the stored language choice.
    bool korean_ = true;
};
