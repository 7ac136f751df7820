#pragma once
// Menus and their items. A menu swallows the touches it claims: press selects the
// item under the finger, moving off unselects it, releasing on it activates it.
#include <functional>
#include <vector>

#include "core/Scene.h"

namespace engine {

class EventListenerTouchOneByOne;
class Touch;

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;
    // An item with no image: tappable over its content size.
    static MenuItem* create(const Callback& callback = nullptr);
    static MenuItem* create(const Size& size, const Callback& callback = nullptr);
    bool initWithCallback(const Callback& callback);

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    void setCallback(const Callback& callback) { callback_ = callback; }
    // The item's rectangle in its menu's space.
    Rect rect() const { return getBoundingBox(); }

protected:
    MenuItem() = default;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// An item drawn by nodes: normal, selected (pressed) and disabled images.
// Images are children placed at the item's lower-left corner with anchor (0, 0);
// the item takes the normal image's size.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, const Callback& callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, const Callback& callback = nullptr);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selectedImage_; }
    Node* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;
    void replaceImage(Node*& slot, Node* image);
    void updateImagesVisibility();
    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

// An item showing any node, usually a label; it takes the label's size.
class MenuItemLabel : public MenuItem {
public:
    static MenuItemLabel* create(Node* label, const Callback& callback = nullptr);
    Node* getLabel() const { return label_; }

protected:
    MenuItemLabel() = default;
    Node* label_ = nullptr;
};

class Menu : public Layer {
public:
    static Menu* create();
    static Menu* createWithItems(const std::vector<MenuItem*>& items);
    template <class... I>
    static Menu* create(MenuItem* first, I*... rest) {
        return createWithItems(std::vector<MenuItem*>{first, static_cast<MenuItem*>(rest)...});
    }
    bool init() override;
    ~Menu() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void removeChild(Node* child, bool cleanup = true) override;
    void onExit() override;
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsVerticallyWithPadding(float padding);
    MenuItem* getSelectedItem() const { return selectedItem_; }

protected:
    Menu() = default;
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);
    MenuItem* itemForTouch(Touch* touch) const;
    bool isShownOnStage() const;

    EventListenerTouchOneByOne* listener_ = nullptr;
    MenuItem* selectedItem_ = nullptr;
    bool tracking_ = false;
    bool enabled_ = true;
};

}  // namespace engine
