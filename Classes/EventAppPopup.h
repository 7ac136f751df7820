#pragma once
// The event popup: the first entry of Util's event list as a picture with a captioned
// button to the event's page and a close button. Closing it or following the link hides
// the event for its interval of server time (the next init call reads the stored time).
#include <functional>
#include <string>

#include "core/Scene.h"

namespace engine {
class Label;
class LayerColor;
class Menu;
class Ref;
class Sprite;
}  // namespace engine

class EventAppPopup : public engine::Layer {
public:
    using Callback = std::function<void()>;

    static constexpr const char* kFolder = "common/img/popup/adpopup/";
    static constexpr int kEventTag = 10;
    static constexpr int kCloseTag = 100;
    static constexpr float kCaptionMaxWidth = 124.f;

    // Autoreleases itself and builds at once. With an empty event list it builds nothing
    // and calls the callback at once. When the first event's picture cannot be shown it
    // builds nothing either (isBuilt() false; dropping the entry is the caller's job). The
    // callback is called when the close button is used.
    explicit EventAppPopup(const Callback& callback);

    void setPopupInfo();
    void makeBlockMenu();
    void setUi();
    std::string getImageName(const std::string& url) const;
    void menuButtonCallback(engine::Ref* sender);
    // False (nothing opened, no report) when the link is refused.
    bool moveEventPage(const std::string& link);

    bool isBuilt() const { return built_; }
    const std::string& getEventName() const { return event_name_; }
    engine::Sprite* getPicture() const { return picture_; }
    engine::Label* getCaption() const { return caption_; }
    engine::Menu* getMenu() const { return menu_; }

private:
    // Stores server time + interval under the event's settings key.
    void hideEvent();

    Callback callback_;
    std::string img_url_;
    std::string btn_text_;
    std::string event_link_;
    std::string event_name_;
    // The settings key and interval of the event shown, kept from when it was built.
    std::string hideKey_;
    float interval_ = 0.f;
    bool built_ = false;
    engine::LayerColor* dim_ = nullptr;
    engine::Sprite* picture_ = nullptr;
    engine::Menu* menu_ = nullptr;
    engine::Label* caption_ = nullptr;
};
