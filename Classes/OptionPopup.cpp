/*
 * The constructor builds the whole dialog: setUITwo lays the dim layer and background, then the
 * button menu sized to that background, then the close button and a captioned button for each
 * table row. Each step uses what an earlier one made, so the order matters. Taps come back through
 * callbackMenuButtons, which tells the buttons apart by tag.
 */
#include "OptionPopup.h"

#include "PopupFrame.h"
#include "ScaleMenuItem.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"

using namespace engine;

namespace {
const std::string kFolder = "common/img/popup/option/";
const char* const kFont = "common/font/lanuki.ttf";
const Color4B kTextColor(72, 42, 20, 255);
constexpr float kIconY = 203.f;
constexpr float kButtonY = 99.f;
constexpr float kCloseInset = 14.f;

struct OptionButton {
    int tag;
    float x;
    const char* icon;
    const char* korean;
    const char* english;
};
const OptionButton kSettingsButtons[] = {
    {OptionPopup::kPrivacyTag, 351, "icon_setup_privacy.png", "개인정보방침", "Privacy Policy"},
};
}  // namespace

OptionPopup::OptionPopup(E_CATEGORY category, const Callback& callback) : callback_(callback), category_(category) {
    // The reference from new now belongs to the autorelease pool, so the caller has to add the
    // popup to a parent before the pool is next drained.
    autorelease();
    Layer::init();
    switch (category_) {
        case SETTINGS:
            // Set before setUITwo, because makeBlockMenu loads the background from this path.
            backgroundPath_ = kFolder + "popup_back_4.png";
            setUITwo();
            break;
        default: log("OptionPopup: unknown category %d; nothing built", static_cast<int>(category_)); break;
    }
}

OptionPopup::~OptionPopup() = default;

void OptionPopup::makeBlockMenu() {
    dim_ = PopupFrame::addBlockLayer(this);
    Size win = Director::getInstance()->getVisibleSize();
    background_ = Sprite::create(backgroundPath_);
    if (!background_) background_ = Sprite::create();  // the close button still works
    background_->setPosition(Vec2(win.width / 2, win.height / 2));
    dim_->addChild(background_, 1, 1);
}

void OptionPopup::createCloseButton() {
    PopupFrame::addCloseButton(menu_, kFolder + "button_close.png", kCloseInset, kCloseTag,
                               [this](Ref* sender) { callbackMenuButtons(sender); });
}

void OptionPopup::setUITwo() {
    makeBlockMenu();
    menu_ = PopupFrame::addButtonMenu(background_, 4);
    createCloseButton();

    // Read once while building, so a popup already open keeps its captions if the language
    // changes.
    bool korean = Util::getLanguage() == "korean";
    for (const OptionButton& b : kSettingsButtons) {
        if (Sprite* icon = Sprite::create(kFolder + b.icon)) {
            icon->setPosition(Vec2(b.x, kIconY));
            background_->addChild(icon, 2);
        }
        auto* button = new ScaleMenuItem(kFolder + "button.png", [this](Ref* sender) { callbackMenuButtons(sender); });
        button->setPosition(Vec2(b.x, kButtonY));
        button->setTag(b.tag);
        menu_->addChild(button);
        Size size = button->getContentSize();
        // Without a caption the button is still in the menu and still reports its tag.
        if (Label* caption = Label::createWithTTF(korean ? b.korean : b.english, kFont, 22, Size::ZERO,
                                                  TextHAlignment::CENTER)) {
            caption->setTextColor(kTextColor);
            caption->setPosition(Vec2(size.width / 2, size.height / 2));
            button->addChild(caption, 2);
        }
    }
}

void OptionPopup::callbackMenuButtons(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    // A null sender also ends here, since the cast then yields null.
    if (!item) return;
    PopupFrame::playClick();
    switch (item->getTag()) {
        case kPrivacyTag:
            // An empty std::function throws when called, so a popup made without a callback just
            // plays the click.
            if (callback_) callback_(kPrivacyTag);
            break;
        case kCloseTag: removeFromParent(); break;
        default: break;
    }
}
