#include "AdAppPopup.h"

#include <memory>

#include "CommonRPC.h"
#include "HostLinkFilter.h"
#include "PopupFrame.h"
#include "ScaleMenuItem.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"

using namespace engine;

namespace {
const char* const kFont = "common/font/lanuki.ttf";
}  // namespace

AdAppPopup::AdAppPopup() {
    autorelease();
    Layer::init();
    setPopupInfo();
    if (!picture_) return;
    makeBlockMenu();
    setUi();
}

void AdAppPopup::setPopupInfo() {
    Util* util = Util::getInstance();
    if (util->popupList.empty()) {
        log("AdAppPopup: no promotion entries; nothing to show");
        return;
    }
    const size_t count = util->popupList.size();
    int start = util->getPopupIndex();
    if (start < 0 || static_cast<size_t>(start) >= count) start = 0;
    // The rotation counts over the list as the server sent it: an entry whose picture
    // cannot be shown is passed over, and the next showing follows the one shown.
    for (size_t step = 0; step < count; ++step) {
        size_t i = (static_cast<size_t>(start) + step) % count;
        if (takeEntry(util->popupList[i])) {
            shownIndex_ = static_cast<int>(i);
            util->setPopupIndex(shownIndex_ + 1);
            return;
        }
    }
    // None can be shown: nothing is, and the rotation stays where it is.
}

bool AdAppPopup::takeEntry(const PopupInfo& entry) {
    // The same name the picture chain stored the download under.
    std::string name = Util::getImageName(entry.img_url + entry.img);
    Sprite* picture = PopupFrame::loadDownloadedPicture(name, "AdAppPopup " + entry.package);
    if (!picture) return false;
    picture_ = picture;
    img_ = entry.img;
    package_ = entry.package;
    storeId_ = entry.package;
    imgText_ = entry.img_text;
    pictureName_ = name;
    return true;
}

void AdAppPopup::makeBlockMenu() { dim_ = PopupFrame::addBlockLayer(this); }

void AdAppPopup::setUi() {
    PopupFrame::addPicture(dim_, picture_);
    Size size = picture_->getContentSize();

    menu_ = PopupFrame::addButtonMenu(picture_, 2);
    std::string folder = kFolder;
    auto onButton = [this](Ref* sender) { menuButtonCallback(sender); };
    PopupFrame::addCloseButton(menu_, folder + "button_close.png", 20, kCloseTag, onButton);
    storeLabel_ = PopupFrame::addCaptionButton(menu_, folder + "button.png", kStoreTag,
                                               Util::getLanguage() == "korean" ? "앱스토어 가기" : "Go to Store", 0,
                                               onButton);

    textLabel_ = Label::createWithTTF(PopupFrame::textTheBoxCanShow(imgText_, kTextMaxWidth), kFont, 32, Size::ZERO,
                                      TextHAlignment::CENTER);
    if (textLabel_) {
        textLabel_->setTextColor(Color4B::WHITE);
        textLabel_->setPosition(Vec2(size.width * 0.5f, 396));
        float w = textLabel_->getContentSize().width;
        if (w > kTextMaxWidth) textLabel_->setScale(kTextMaxWidth / w);
        picture_->addChild(textLabel_, 1);
    }

    PopupFrame::popIn(picture_);
    CommonRPC::getInstance()->setUserAction("show", Util::getPackageID(), Util::getOS(), Util::getLanguage(), 0, 0, 0,
                                            1, storeId_);
}

void AdAppPopup::menuButtonCallback(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    PopupFrame::playClick();
    switch (item->getTag()) {
        case kStoreTag: moveAppStore(package_); break;
        case kCloseTag: removeFromParent(); break;
        default: break;
    }
}

void AdAppPopup::moveAppStore(const std::string& package) {
    // A package the store cannot take: no click, no pause, the popup stays.
    if (!HostLinkFilter::allowPackageName(package, "promotion popup")) return;
    CommonRPC::getInstance()->setUserAction("click", Util::getPackageID(), Util::getOS(), Util::getLanguage(), 0, 0,
                                            0, 1, storeId_);
    // The host resumes the loop when the app comes back to the front; a host that cannot
    // take the call never comes back, so then the loop must not stay paused.
    Director::getInstance()->pause();
    if (!Util::move_app(package)) {
        log("AdAppPopup: the host could not open the store page; nothing paused");
        Director::getInstance()->resume();
    } else {
        watchForTheStorePage();
    }
    removeFromParent();
}

void AdAppPopup::watchForTheStorePage() {
    // A host that took the call but whose store page never took the app away (no store on
    // the device, say) would leave the loop paused for good: after a while without going
    // to the background, play goes on. Frame hooks run while the loop is paused.
    static const char* const kKey = "AdAppPopup.storeReturn";
    auto waited = std::make_shared<float>(0.f);
    Director::getInstance()->addFrameHook(kKey, [waited](float dt) {
        Director* director = Director::getInstance();
        if (!director->isPaused() || !director->isAnimating()) {
            // Back already, or gone to the background: the host's return resumes the loop.
            director->removeFrameHook(kKey);
            return;
        }
        *waited += dt;
        if (*waited < kStoreReturnWait) return;
        log("AdAppPopup: the store page did not take the app away in %.1f s; going on",
            static_cast<double>(kStoreReturnWait));
        director->resume();
        director->removeFrameHook(kKey);
    });
}
