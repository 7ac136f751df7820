#pragma once
// The settings dialog: large captioned buttons on a framed background and a close button.
// A button tap reports its tag and keeps the dialog; close removes it without a report.
#include <functional>
#include <string>

#include "core/Scene.h"

namespace engine {
class LayerColor;
class Menu;
class Ref;
class Sprite;
}  // namespace engine

class OptionPopup : public engine::Layer {
public:
    // The layouts; the main menu opens the settings one.
    enum E_CATEGORY : int { SETTINGS = 0 };
    using Callback = std::function<void(int tag)>;

    static constexpr int kPrivacyTag = 2;
    static constexpr int kCloseTag = 100;

    // Autoreleases itself and builds at once; an unknown category builds an empty layer.
    OptionPopup(E_CATEGORY category, const Callback& callback);
    ~OptionPopup() override;

    void makeBlockMenu();
    void createCloseButton();
    void setUITwo();
    void callbackMenuButtons(engine::Ref* sender);

    E_CATEGORY getCategory() const { return category_; }
    engine::Sprite* getBackground() const { return background_; }
    engine::Menu* getMenu() const { return menu_; }

private:
    Callback callback_;
    std::string backgroundPath_;
    E_CATEGORY category_;
    engine::LayerColor* dim_ = nullptr;
    engine::Sprite* background_ = nullptr;
    engine::Menu* menu_ = nullptr;
};
