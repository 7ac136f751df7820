/*
 * Building blocks that popups put together: a dim layer with blockers goes onto the popup, a panel
 * or downloaded picture goes on the dim layer, and a menu the size of the panel takes the close
 * and caption buttons. Nothing is kept here between calls; the nodes belong to the parents they
 * are added to. A picture is added small and grown by popIn. Buttons are placed from the menu's
 * content size, so addButtonMenu has to be given a panel that already has its size.
 */
#include "PopupFrame.h"

#include "ScaleMenuItem.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/Texture2D.h"
#include "services/EffectAudioEngine.h"

using namespace engine;

namespace {
const char* const kCaptionFont = "common/font/lanuki.ttf";
const Color4B kCaptionColour(72, 42, 20, 255);
constexpr float kCaptionSize = 23.f;
constexpr float kCaptionButtonY = -5.f;
}  // namespace

LayerColor* PopupFrame::createDimLayer() {
    Size win = Director::getInstance()->getVisibleSize();
    return LayerColor::create(Color4B(0, 0, 0, 100), win.width, win.height);
}

void PopupFrame::addBlockMenus(Node* onto) {
    Size win = Director::getInstance()->getVisibleSize();
    for (int i = 0; i < kBlockMenus; ++i) {
        MenuItem* blocker = MenuItem::create(win);
        blocker->setAnchorPoint(Vec2(0, 0));
        blocker->setPosition(Vec2(0, 0));
        Menu* menu = Menu::create(blocker);
        menu->setAnchorPoint(Vec2(0, 0));
        menu->setPosition(Vec2(0, 0));
        // At z 0 the blockers stay below the picture that addPicture puts on the same layer at z
        // 1.
        onto->addChild(menu, 0);
    }
}

LayerColor* PopupFrame::addBlockLayer(Node* popup) {
    LayerColor* dim = createDimLayer();
    popup->addChild(dim, 0, kBlockLayerTag);
    addBlockMenus(dim);
    return dim;
}

Sprite* PopupFrame::loadDownloadedPicture(const std::string& fileName, const std::string& what) {
    // Checked before the name is joined to the folder, because the file at that path may be
    // deleted further down.
    if (!FileUtils::isSafeFileName(fileName)) return nullptr;
    std::string path = FileUtils::getInstance()->getWritablePath() + fileName;
    if (!FileUtils::getInstance()->isFileExist(path)) return nullptr;
    std::string why;
    Texture2D* texture = TextureCache::getInstance()->addImage(path, &why);
    if (!texture) {
        // Stored by an earlier version that kept pictures unchecked: removed, so the next
        // init sequence fetches it again (and checks it) instead of every start failing.
        FileUtils::getInstance()->removeFile(path);
        log("%s: its picture %s cannot be shown (%s); left out, and fetched again next time",
            loggable(what, 300).c_str(), fileName.c_str(), why.c_str());
        return nullptr;
    }
    return Sprite::createWithTexture(texture);
}

void PopupFrame::addPicture(Node* dim, Sprite* picture) {
    Size win = Director::getInstance()->getVisibleSize();
    picture->setPosition(Vec2(win.width / 2, win.height / 2));
    picture->setScale(0.3f);
    dim->addChild(picture, 1, 1);
}

Label* PopupFrame::addCaptionButton(Menu* menu, const std::string& image, int tag, const std::string& caption,
                                    float maxCaptionWidth, const std::function<void(Ref*)>& callback) {
    auto* button = new ScaleMenuItem(image, callback);
    button->setPosition(Vec2(menu->getContentSize().width * 0.5f, kCaptionButtonY));
    button->setTag(tag);
    menu->addChild(button);
    const std::string shown = maxCaptionWidth > 0 ? textTheBoxCanShow(caption, maxCaptionWidth) : caption;
    Label* label = Label::createWithTTF(shown, kCaptionFont, kCaptionSize, Size::ZERO, TextHAlignment::CENTER);
    // The button is already in the menu, so null means a missing caption, not a missing button.
    if (!label) return nullptr;
    Size b = button->getContentSize();
    label->setTextColor(kCaptionColour);
    label->setPosition(Vec2(b.width / 2, b.height / 2));
    float w = label->getContentSize().width;
    // A caption 250 wide with a limit of 200 is scaled to 0.8; one that fits keeps its size.
    if (maxCaptionWidth > 0 && w > maxCaptionWidth) label->setScale(maxCaptionWidth / w);
    button->addChild(label, 2);
    return label;
}

std::string PopupFrame::textTheBoxCanShow(const std::string& text, float boxWidth) {
    // The fraction is dropped, and a width of zero or less gives limit 0, which turns any text
    // into an empty string.
    size_t limit = boxWidth > 0 ? static_cast<size_t>(boxWidth) : 0;
    size_t codePoints = 0;
    // With a limit of 3, "abcd" returns at i = 3 as "abc". The cut falls just before a byte that
    // starts a code point, so it never splits a UTF-8 character.
    for (size_t i = 0; i < text.size(); ++i) {
        // A code point starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++codePoints > limit) return text.substr(0, i);
    }
    return text;
}

// ScaleTo ends at 1 whatever the starting scale; the ease overshoots a little before settling.
void PopupFrame::popIn(Sprite* picture) { picture->runAction(EaseBackOut::create(ScaleTo::create(0.3f, 1.f))); }

Menu* PopupFrame::addButtonMenu(Node* panel, int z) {
    Menu* menu = Menu::create();
    menu->setAnchorPoint(Vec2(0, 0));
    menu->setPosition(Vec2(0, 0));
    menu->setContentSize(panel->getContentSize());
    panel->addChild(menu, z);
    return menu;
}

void PopupFrame::addCloseButton(Menu* menu, const std::string& image, float inset, int tag,
                                const std::function<void(Ref*)>& callback) {
    Size size = menu->getContentSize();
    auto* close = new ScaleMenuItem(image, callback);
    // For a 600 by 400 menu and inset 14 the button sits at (586, 386).
    close->setPosition(Vec2(size.width - inset, size.height - inset));
    close->setTag(tag);
    menu->addChild(close);
}

void PopupFrame::playClick() {
    if (Util::getInstance()->isBackSound) EffectAudioEngine::getInstance()->play("sound/ui_base_2.mp3", false, 1.f);
}
