#include "AdAppPopup.h"

#include "CommonRPC.h"
#include "ScaleMenuItem.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "services/EffectAudioEngine.h"

using namespace engine;

namespace {
const char* const kFont = "common/font/lanuki.ttf";
const Color4B kButtonTextColor(72, 42, 20, 255);
constexpr int kBlockMenus = 8;
}  // namespace

AdAppPopup::AdAppPopup() {
    autorelease();
    Layer::init();
    setPopupInfo();
    if (shownIndex_ < 0) return;
    makeBlockMenu();
    setUi();
}

void AdAppPopup::setPopupInfo() {
    Util* util = Util::getInstance();
    if (util->popupList.empty()) {
        log("AdAppPopup: no promotion entries; nothing to show");
        return;
    }
    int i = util->getPopupIndex();
    if (i < 0) i = 0;
    if (static_cast<size_t>(i) >= util->popupList.size()) i = 0;
    const PopupInfo& entry = util->popupList[static_cast<size_t>(i)];
    img_ = entry.img;
    package_ = entry.package;
    storeId_ = entry.package;
    imgText_ = entry.img_text;
    // The same name the picture chain stored the download under.
    pictureName_ = Util::getImageName(entry.img_url + entry.img);
    shownIndex_ = i;
    util->setPopupIndex(i + 1);
}

void AdAppPopup::makeBlockMenu() {
    Size win = Director::getInstance()->getVisibleSize();
    dim_ = LayerColor::create(Color4B(0, 0, 0, 100), win.width, win.height);
    addChild(dim_, 0, 0);
    for (int i = 0; i < kBlockMenus; ++i) {
        MenuItem* blocker = MenuItem::create(dim_->getContentSize());
        blocker->setAnchorPoint(Vec2(0, 0));
        blocker->setPosition(Vec2(0, 0));
        Menu* menu = Menu::create(blocker);
        menu->setAnchorPoint(Vec2(0, 0));
        menu->setPosition(Vec2(0, 0));
        dim_->addChild(menu, 0);
    }
}

void AdAppPopup::setUi() {
    Size win = Director::getInstance()->getVisibleSize();
    std::string path = FileUtils::joinFileName(FileUtils::getInstance()->getWritablePath(), pictureName_);
    picture_ = path.empty() ? nullptr : Sprite::create(path);
    if (!picture_) {
        log("AdAppPopup: no picture for %s; showing the buttons only", package_.c_str());
        picture_ = Sprite::create();
    }
    picture_->setPosition(Vec2(win.width / 2, win.height / 2));
    picture_->setScale(0.3f);
    dim_->addChild(picture_, 1, 1);
    Size size = picture_->getContentSize();

    menu_ = Menu::create();
    menu_->setAnchorPoint(Vec2(0, 0));
    menu_->setPosition(Vec2(0, 0));
    menu_->setContentSize(size);
    picture_->addChild(menu_, 2);

    std::string folder = kFolder;
    auto* close = new ScaleMenuItem(folder + "button_close.png", [this](Ref* sender) { menuButtonCallback(sender); });
    close->setPosition(Vec2(size.width - 20, size.height - 20));
    close->setTag(kCloseTag);
    menu_->addChild(close);

    auto* store = new ScaleMenuItem(folder + "button.png", [this](Ref* sender) { menuButtonCallback(sender); });
    store->setPosition(Vec2(size.width * 0.5f, -5));
    store->setTag(kStoreTag);
    menu_->addChild(store);
    Size b = store->getContentSize();
    storeLabel_ = Label::createWithTTF(Util::getLanguage() == "korean" ? "앱스토어 가기" : "Go to Store", kFont, 23,
                                       Size::ZERO, TextHAlignment::CENTER);
    if (storeLabel_) {
        storeLabel_->setTextColor(kButtonTextColor);
        storeLabel_->setPosition(Vec2(b.width / 2, b.height / 2));
        store->addChild(storeLabel_, 2);
    }

    textLabel_ = Label::createWithTTF(imgText_, kFont, 32, Size::ZERO, TextHAlignment::CENTER);
    if (textLabel_) {
        textLabel_->setTextColor(Color4B::WHITE);
        textLabel_->setPosition(Vec2(size.width * 0.5f, 396));
        float w = textLabel_->getContentSize().width;
        if (w > kTextMaxWidth) textLabel_->setScale(kTextMaxWidth / w);
        picture_->addChild(textLabel_, 1);
    }

    picture_->runAction(EaseBackOut::create(ScaleTo::create(0.3f, 1.f)));
    CommonRPC::getInstance()->setUserAction("show", Util::getPackageID(), Util::getOS(), Util::getLanguage(), 0, 0, 0,
                                            1, storeId_);
}

void AdAppPopup::menuButtonCallback(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    if (Util::getInstance()->isBackSound) EffectAudioEngine::getInstance()->play("sound/ui_base_2.mp3", false, 1.f);
    switch (item->getTag()) {
        case kStoreTag: moveAppStore(package_); break;
        case kCloseTag: removeFromParent(); break;
        default: break;
    }
}

void AdAppPopup::moveAppStore(const std::string& package) {
    CommonRPC::getInstance()->setUserAction("click", Util::getPackageID(), Util::getOS(), Util::getLanguage(), 0, 0,
                                            0, 1, storeId_);
    // The host resumes the loop when the app comes back to the front.
    Director::getInstance()->pause();
    Util::move_app(package);
    removeFromParent();
}
