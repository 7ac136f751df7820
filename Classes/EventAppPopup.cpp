/*
 * Shows one event from the server's list as a modal picture with two buttons. The constructor does
 * all the work in order: copy the event's fields, load its picture, then build the blocking layer
 * and the buttons and report the showing. Later taps use the copied fields, not the list. Both
 * buttons arrive at one callback, which stores the hiding time and takes the popup down.
 */
#include "EventAppPopup.h"

#include "CommonRPC.h"
#include "PopupFrame.h"
#include "ScaleMenuItem.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "services/UserDefault.h"

using namespace engine;

EventAppPopup::EventAppPopup(const Callback& callback) : callback_(callback) {
    autorelease();
    Layer::init();
    setPopupInfo();
    if (!built_) return;
    // A broken popup is worse than none: without its picture it is not built at all.
    picture_ = PopupFrame::loadDownloadedPicture(getImageName(img_url_), "EventAppPopup " + event_name_);
    if (!picture_) {
        built_ = false;
        return;
    }
    makeBlockMenu();
    setUi();
}

void EventAppPopup::setPopupInfo() {
    Util* util = Util::getInstance();
    if (util->eventList.empty()) {
        // This runs inside the constructor, before the caller has the new object, so the callback
        // must not count on a pointer to it.
        if (callback_) callback_();
        return;
    }
    const EventInfo& first = util->eventList.front();
    img_url_ = first.img_url;
    btn_text_ = first.btn_text;
    event_link_ = first.event_link;
    event_name_ = first.event_name;
    hideKey_ = Util::eventSettingsKey(first.tbl_key, first.fix_date);
    interval_ = first.interval;
    built_ = true;
}

std::string EventAppPopup::getImageName(const std::string& url) const { return Util::getImageName(url); }

void EventAppPopup::makeBlockMenu() { dim_ = PopupFrame::addBlockLayer(this); }

void EventAppPopup::setUi() {
    PopupFrame::addPicture(dim_, picture_);

    menu_ = PopupFrame::addButtonMenu(picture_, 2);
    std::string folder = kFolder;
    auto onButton = [this](Ref* sender) { menuButtonCallback(sender); };
    PopupFrame::addCloseButton(menu_, folder + "button_close.png", 20, kCloseTag, onButton);
    caption_ = PopupFrame::addCaptionButton(menu_, folder + "button.png", kEventTag, btn_text_, kCaptionMaxWidth,
                                            onButton);

    PopupFrame::popIn(picture_);
    CommonRPC::getInstance()->setEventAction(Util::getPackageID(), Util::getOS(), Util::getLanguage(), "show",
                                             event_name_);
}

void EventAppPopup::hideEvent() {
    UserDefault* store = UserDefault::getInstance();
    // The stored value is the moment the event may return: server time 5000 with interval 600
    // stores 5600. The flush writes it out at once.
    store->setFloatForKey(hideKey_, Util::getInstance()->serverTime + interval_);
    store->flush();
}

void EventAppPopup::menuButtonCallback(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    PopupFrame::playClick();
    switch (item->getTag()) {
        case kCloseTag: {
            // The callback may open the next popup and remove this one.
            retain();
            if (callback_) {
                // Stored before the callback, so whatever the callback opens next already finds
                // this event hidden.
                hideEvent();
                callback_();
            }
            removeFromParent();
            // Balances the retain above and may destroy the popup, so no member may be used after
            // it.
            release();
            break;
        }
        case kEventTag:
            // A link no host may open leaves the popup as it is (the close button still works).
            if (!moveEventPage(event_link_)) break;
            // Reached only when the page was opened; a refused link must not hide the event.
            hideEvent();
            removeFromParent();
            break;
        default: break;
    }
}

bool EventAppPopup::moveEventPage(const std::string& link) {
    if (!Util::moveEventWebView(link)) return false;
    // Comes after the link was accepted, so a refused one is not counted as a click.
    CommonRPC::getInstance()->setEventAction(Util::getPackageID(), Util::getOS(), Util::getLanguage(), "click",
                                             event_name_);
    return true;
}
