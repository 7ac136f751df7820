#pragma once
// The modal message box: a dimmed backdrop that swallows every touch, a stretchable panel
// with an optional title, a message and one or two buttons. A press reports the button's
// index (0 or 1) and closes the box.
#include <functional>
#include <string>

#include "core/Scene.h"

namespace engine {
class Ref;
class Label;
class MenuItemSprite;
class Scale9Sprite;
}  // namespace engine
class ToastBoxDelegate;

class ToastBox : public engine::Layer {
public:
    using ClickCallback = std::function<void(ToastBox* box, int index)>;
    using ShownCallback = std::function<void(bool shown)>;

    static constexpr const char* kFont = "common/font/lanuki.ttf";
    static constexpr const char* kPanelImage = "image/toast/background.png";
    static constexpr const char* kButtonImage = "image/toast/button.png";
    static constexpr float kWrapWidth = 600.f;

    // Each autoreleases itself and builds at once. An empty button1 gives one button.
    ToastBox(const ShownCallback& shown, const std::string& message, const std::string& button0,
             const std::string& button1, bool animate);
    ToastBox(const ClickCallback& click, const std::string& title, const std::string& message,
             const std::string& button0, const std::string& button1, bool animate);
    ToastBox(const ClickCallback& click, const std::string& message, const std::string& button0,
             const std::string& button1, bool animate);
    ToastBox(const std::string& message, const std::string& button0, const std::string& button1, bool animate);

    // Not owned; told the press when there is no click callback.
    void setDelegate(ToastBoxDelegate* delegate) { delegate_ = delegate; }
    ToastBoxDelegate* getDelegate() const { return delegate_; }

    void menuButtonCallback(engine::Ref* sender);

    // Read by tests and callers.
    engine::Node* getPanel() const { return panel_; }
    engine::Label* getMessageLabel() const { return message_; }
    engine::Label* getTitleLabel() const { return title_; }
    engine::MenuItemSprite* getButton(int index) const { return index == 0 ? button0_ : index == 1 ? button1_ : nullptr; }
    // The caption on the button's normal image.
    engine::Label* getButtonLabel(int index) const;

private:
    void setContents(const std::string& title, const std::string& message, const std::string& button0,
                     const std::string& button1);
    engine::MenuItemSprite* makeButton(const std::string& text, int index);

    ClickCallback click_;
    ShownCallback shown_;
    ToastBoxDelegate* delegate_ = nullptr;
    bool animate_ = true;
    bool pressed_ = false;
    engine::Node* panel_ = nullptr;
    engine::Label* message_ = nullptr;
    engine::Label* title_ = nullptr;
    engine::MenuItemSprite* button0_ = nullptr;
    engine::MenuItemSprite* button1_ = nullptr;
};
