#pragma once
// The cross-promotion popup: the entry of Util's popup list that the rotation picks, as a
// picture with its text, a store button and a close button. It reports the showing when
// built and a store tap, and moves the rotation on as it is built.
#include <string>

#include "PopupInfo.h"
#include "core/Scene.h"

namespace engine {
class Label;
class LayerColor;
class Menu;
class Ref;
class Sprite;
}  // namespace engine

class AdAppPopup : public engine::Layer {
public:
    static constexpr const char* kFolder = "common/img/popup/adpopup/";
    static constexpr int kStoreTag = 10;
    static constexpr int kCloseTag = 100;
    static constexpr float kTextMaxWidth = 664.f;

    // Autoreleases itself and builds at once. It shows the entry the rotation names, or the
    // next after it whose picture can be shown; with an empty popup list, or no picture that
    // can be shown, it builds nothing (isBuilt() false, getShownIndex() -1).
    AdAppPopup();

    void setPopupInfo();
    void makeBlockMenu();
    void setUi();
    void menuButtonCallback(engine::Ref* sender);
    void moveAppStore(const std::string& package);
    // How long a taken store call may leave the app in front before play goes on, seconds.
    static constexpr float kStoreReturnWait = 2.0f;

    // The entry shown, and what was built (tests and the caller read them).
    bool isBuilt() const { return picture_ != nullptr; }
    int getShownIndex() const { return shownIndex_; }
    const std::string& getPackage() const { return package_; }
    engine::Sprite* getPicture() const { return picture_; }
    engine::Label* getTextLabel() const { return textLabel_; }
    engine::Label* getStoreLabel() const { return storeLabel_; }
    engine::Menu* getMenu() const { return menu_; }

private:
    static void watchForTheStorePage();
    // Copies the entry when its picture can be shown.
    bool takeEntry(const PopupInfo& entry);
    std::string img_;
    std::string package_;
    std::string storeId_;
    std::string imgText_;
    std::string pictureName_;  // the downloaded file's name
    int shownIndex_ = -1;
    engine::LayerColor* dim_ = nullptr;
    engine::Sprite* picture_ = nullptr;
    engine::Menu* menu_ = nullptr;
    engine::Label* textLabel_ = nullptr;
    engine::Label* storeLabel_ = nullptr;
};
