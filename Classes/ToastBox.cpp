/*
 * Builds a modal box in its constructor and closes it after one button press. The four
 * constructors differ only in which callback they store and whether they take a title; setContents
 * does the rest. It measures the message first, sizes the panel from it, and then places title,
 * message and buttons in the panel's space. Each button carries its index as its tag, which
 * menuButtonCallback reads back to report the press to the click callback or, without one, to the
 * delegate.
 */
#include "ToastBox.h"

#include <algorithm>
#include <cmath>

#include "PopupFrame.h"
#include "ToastBoxDelegate.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Scale9Sprite.h"
#include "media/Sprite.h"

using namespace engine;

namespace {
const Color4B kTextColor(72, 42, 20, 255);
constexpr float kMessageSize = 25.f;
constexpr float kTitleSize = 26.f;
constexpr float kButtonTextSize = 23.f;
constexpr float kMinWidthOne = 450.f;
constexpr float kMinWidthTwo = 512.f;
constexpr float kSideMargin = 60.f;
constexpr float kExtraWithTitle = 181.f;
constexpr float kExtraWithoutTitle = 131.f;
constexpr float kButtonY = 50.f;
constexpr float kButtonGap = 50.f;
constexpr float kPressedScale = 1.05f;
}  // namespace

// The callback and the animate flag are set in the initialiser list because setContents already
// reads them. A bare nullptr as first argument fits both callback types, so the call would be
// ambiguous.
ToastBox::ToastBox(const ShownCallback& shown, const std::string& message, const std::string& button0,
                   const std::string& button1, bool animate)
    : shown_(shown), animate_(animate) {
    autorelease();
    Layer::init();
    setContents("", message, button0, button1);
}

ToastBox::ToastBox(const ClickCallback& click, const std::string& title, const std::string& message,
                   const std::string& button0, const std::string& button1, bool animate)
    : click_(click), animate_(animate) {
    autorelease();
    Layer::init();
    setContents(title, message, button0, button1);
}

ToastBox::ToastBox(const ClickCallback& click, const std::string& message, const std::string& button0,
                   const std::string& button1, bool animate)
    : click_(click), animate_(animate) {
    autorelease();
    Layer::init();
    setContents("", message, button0, button1);
}

ToastBox::ToastBox(const std::string& message, const std::string& button0, const std::string& button1, bool animate)
    : animate_(animate) {
    autorelease();
    Layer::init();
    setContents("", message, button0, button1);
}

void ToastBox::setContents(const std::string& title, const std::string& message, const std::string& button0,
                           const std::string& button1) {
    Size win = Director::getInstance()->getVisibleSize();

    // Backdrop: every tap outside the panel ends here.
    LayerColor* backdrop = PopupFrame::createDimLayer();
    addChild(backdrop);
    PopupFrame::addBlockMenus(backdrop);

    bool hasTitle = !title.empty();
    message_ = Label::createWithTTF(message, kFont, kMessageSize, Size::ZERO,
                                    hasTitle ? TextHAlignment::LEFT : TextHAlignment::CENTER);
    Size messageSize;
    if (message_) {
        message_->setTextColor(kTextColor);
        // Only a message wider than 600 is wrapped. The size is read again afterwards, since
        // wrapping changes the height the panel is built from.
        if (message_->getContentSize().width > kWrapWidth) message_->setDimensions(kWrapWidth, 0);
        messageSize = message_->getContentSize();
    }

    bool twoButtons = !button1.empty();
    float minWidth = twoButtons ? kMinWidthTwo : kMinWidthOne;
    // An untitled message of 200 by 30 with one button gives max(450, 260) = 450 by 30 + 131 =
    // 161; a message 600 wide gives 660.
    Size panelSize(std::max(minWidth, messageSize.width + kSideMargin),
                   messageSize.height + (hasTitle ? kExtraWithTitle : kExtraWithoutTitle));
    Scale9Sprite* panelImage = Scale9Sprite::create(kPanelImage);
    if (panelImage) {
        panelImage->setPreferredSize(panelSize);
        panel_ = panelImage;
    } else {
        log("ToastBox: no panel image %s; the box is drawn without it", kPanelImage);
        panel_ = Node::create();
        panel_->setContentSize(panelSize);
    }
    panel_->setPosition(Vec2(win.width / 2, win.height / 2));
    panel_->setScale(animate_ ? 0.7f : 1.f);
    addChild(panel_, 1);

    // Leaves 30 between the panel's top edge and the message: with height 161 and a message 30
    // high the centre lies at 161 - 15 - 30 = 116.
    float baseY = panelSize.height - messageSize.height / 2 - 30.f;
    float messageY = baseY;
    if (hasTitle) {
        title_ = Label::createWithTTF(title, kFont, kTitleSize, Size::ZERO, TextHAlignment::CENTER);
        if (title_) {
            title_->setTextColor(kTextColor);
            float titleHeight = title_->getContentSize().height;
            title_->setPosition(Vec2(panelSize.width / 2, panelSize.height - titleHeight - 40.f));
            panel_->addChild(title_, 2);
            messageY = baseY - 1.5f * titleHeight;
        }
    }
    if (message_) {
        message_->setPosition(Vec2(panelSize.width / 2, std::trunc(messageY)));
        panel_->addChild(message_, 2);
    }

    if (animate_) {
        // The action holds its own copy of the callback and does not need the box's member. The
        // callback runs when the panel has reached full size, so a box without animation does not
        // call it.
        ShownCallback shown = shown_;
        panel_->runAction(Sequence::create(EaseBackOut::create(ScaleTo::create(0.3f, 1.f)), CallFunc::create([shown] {
                                               if (shown) shown(true);
                                           })));
    }

    Menu* menu = Menu::create();
    menu->setPosition(Vec2(0, 0));
    panel_->addChild(menu, 3);
    button0_ = makeButton(button0, 0);
    if (button0_) {
        float b = button0_->getContentSize().width;
        // With a panel 512 wide and buttons 180 wide the centres are 256 - 140 = 116 and 256 + 140
        // = 396. The gap between the buttons is therefore 100, twice kButtonGap.
        if (twoButtons) {
            button0_->setPosition(Vec2(panelSize.width / 2 - (b / 2 + kButtonGap), kButtonY));
            button1_ = makeButton(button1, 1);
            if (button1_) {
                button1_->setPosition(Vec2(panelSize.width / 2 + b / 2 + kButtonGap, kButtonY));
                menu->addChild(button1_);
            }
        } else {
            button0_->setPosition(Vec2(panelSize.width / 2, kButtonY));
        }
        menu->addChild(button0_);
    }
}

MenuItemSprite* ToastBox::makeButton(const std::string& text, int index) {
    Sprite* normal = Sprite::create(kButtonImage);
    Sprite* pressed = Sprite::create(kButtonImage);
    if (!normal || !pressed) {
        log("ToastBox: no button image %s; button %d left out", kButtonImage, index);
        return nullptr;
    }
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed, [this](Ref* sender) { menuButtonCallback(sender); });
    item->setTag(index);
    Size size = normal->getContentSize();
    // A 200 wide image grows by 10 at this scale, so the shift of -5 for index 0 puts half of the
    // growth on each side.
    pressed->setScale(kPressedScale);
    // The first button's pressed image grows around its centre.
    if (index == 0) pressed->setPosition(Vec2(-0.025f * size.width, -0.025f * size.height));
    for (Sprite* image : {normal, pressed}) {
        Label* caption = Label::createWithTTF(text, kFont, kButtonTextSize, Size::ZERO, TextHAlignment::CENTER);
        if (!caption) continue;
        caption->setTextColor(kTextColor);
        float room = size.width - 20.f;
        float width = caption->getContentSize().width;
        // Shrinks a caption that is too wide in proportion: 200 wide in a room of 160 gives 23 *
        // 160 / 200 = 18.4, rounded down to 18.
        if (width > room && width > 0.f) caption->setFontSize(std::floor(kButtonTextSize * room / width));
        caption->setPosition(Vec2(size.width / 2, size.height / 2));
        image->addChild(caption, 1);
    }
    return item;
}

Label* ToastBox::getButtonLabel(int index) const {
    MenuItemSprite* button = getButton(index);
    if (!button || !button->getNormalImage()) return nullptr;
    for (Node* child : button->getNormalImage()->getChildren())
        if (auto* label = dynamic_cast<Label*>(child)) return label;
    return nullptr;
}

void ToastBox::menuButtonCallback(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    if (!item || pressed_) return;
    // Set before the callback runs, so a further press reported meanwhile is ignored and the box
    // answers once.
    pressed_ = true;
    PopupFrame::playClick();
    // The callback may remove this box itself.
    retain();
    int index = item->getTag();
    if (click_)
        click_(this, index);
    else if (delegate_)
        delegate_->clickedButtonAtIndex(this, index);
    // Closes the box whatever the callback did. The release may destroy it, so no member may be
    // used after that.
    removeFromParent();
    release();
}
