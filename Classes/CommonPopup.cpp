/*
 * Builds a modal notice from a small layout record. The constructor maps the type to one of three
 * set...UI() methods, each of which fills a Layout and hands it to build(), where the sprites,
 * labels and button are made. A tap on the button comes back through callbackMenuButtons().
 */
#include "CommonPopup.h"

#include "PopupFrame.h"
#include "ScaleMenuItem.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"

using namespace engine;

namespace {
const char* const kFont = "common/font/lanuki.ttf";
const Color4B kTextColor(73, 42, 21, 255);

bool isKorean() { return Util::getLanguage() == "korean"; }

// Returns null when the label cannot be made; the popup then simply lacks that text.
Label* addLabel(Node* parent, const std::string& text, float size, const Color4B& color, const Vec2& at, int z) {
    Label* label = Label::createWithTTF(text, kFont, size, Size::ZERO, TextHAlignment::CENTER);
    if (!label) return nullptr;
    label->setTextColor(color);
    label->setPosition(at);
    parent->addChild(label, z);
    return label;
}
}  // namespace

CommonPopup::CommonPopup(E_POPUP type, const Callback& callback) : callback_(callback), type_(type) {
    autorelease();
    Layer::init();
    // Measured before the switch, because build() reads it to choose the font sizes.
    designWidth_ = Director::getInstance()->getVisibleSize().width == 1024.f;
    switch (type_) {
        case NETWORK_ERROR: setNetworkErrorUI(); break;
        case MAINTENANCE: setMaintanenceUI(); break;
        case RPC_EXCEPTION: setRPCExceptionUI(); break;
        // With nothing built, getBackground() and getMenu() stay null.
        default: log("CommonPopup: unknown type %d; nothing built", static_cast<int>(type_)); break;
    }
}

void CommonPopup::makeBlockMenu() { dim_ = PopupFrame::addBlockLayer(this); }

void CommonPopup::setNetworkErrorUI() {
    build({"common/img/popup/network/", "icon_wifi.png", 285,
           isKorean() ? "네트워크 연결이 불안정해요.\n앱을 재실행해 주세요." : "Something went wrong.\nPlease try again.",
           173, nullptr, 0, "확인"});
}

void CommonPopup::setMaintanenceUI() {
    build({"common/img/popup/maintenance/", "icon_maintenance.png", 291,
           isKorean() ? "서비스 점검 중이에요." : "The app is current under\nmaintenance.", 187,
           "(점검 일시 : 2021/02/03))", 150, isKorean() ? "확인" : "OK"});
}

void CommonPopup::setRPCExceptionUI() {
    build({"common/img/popup/maintenance/", "icon_maintenance.png", 291,
           isKorean() ? "에러가 발생했어요.\n앱을 재실행해 주세요." : "Something went wrong.\nPlease try again.", 116,
           nullptr, 0, isKorean() ? "확인" : "OK"});
}

void CommonPopup::build(const Layout& layout) {
    // Must come first: it creates dim_, the parent of the background.
    makeBlockMenu();
    Size win = Director::getInstance()->getVisibleSize();
    std::string folder = layout.folder;
    background_ = Sprite::create(folder + "popup_back_3.png");
    if (!background_) background_ = Sprite::create();  // the notice still offers its button
    background_->setPosition(Vec2(win.width / 2, win.height / 2));
    dim_->addChild(background_, 1, 1);
    // Children are placed in the background's own coordinates, so half its width centres them: 600
    // wide gives 300.
    float cx = background_->getContentSize().width / 2;

    if (Sprite* icon = Sprite::create(folder + layout.icon)) {
        icon->setPosition(Vec2(cx, layout.iconY));
        background_->addChild(icon);
    }
    addLabel(background_, layout.message, designWidth_ ? 26.f : 36.f, kTextColor, Vec2(cx, layout.messageY), 0);
    if (layout.secondLine)
        addLabel(background_, layout.secondLine, designWidth_ ? 22.f : 32.f, kTextColor, Vec2(cx, layout.secondLineY),
                 0);

    menu_ = PopupFrame::addButtonMenu(background_, 4);

    auto* button = new ScaleMenuItem(folder + "button.png", [this](Ref* sender) { callbackMenuButtons(sender); });
    button->setPosition(Vec2(cx, 73));
    // callbackMenuButtons() recognises the button by this tag; without it a tap would only click.
    button->setTag(kConfirmTag);
    Size b = button->getContentSize();
    addLabel(button, layout.caption, designWidth_ ? 23.f : 32.f, Color4B::WHITE, Vec2(b.width / 2, b.height / 2), 2);
    menu_->addChild(button);
}

void CommonPopup::callbackMenuButtons(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    PopupFrame::playClick();
    if (item->getTag() != kConfirmTag) return;
    // The callback may remove this popup itself. The extra reference keeps the object, and the
    // callback stored in it, alive until removeFromParent() has run.
    retain();
    if (callback_) callback_(0);
    removeFromParent();
    release();
}
