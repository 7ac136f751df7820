/*
 * Implements tappable items and the menu that routes touches to them. The menu registers one touch
 * listener; a press picks an item and starts tracking, moves change the selected item, and a
 * release clears the tracking state before running the item's callback. tracking_ and
 * selectedItem_ carry the touch between these handlers, and removing the item or leaving the stage
 * resets them. Sprite items answer the same state changes by switching which image is visible.
 */
#include "core/Menu.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"

namespace engine {

// MenuItem

MenuItem* MenuItem::create(const Callback& callback) { return create(Size::ZERO, callback); }

MenuItem* MenuItem::create(const Size& size, const Callback& callback) {
    auto* item = new MenuItem();
    item->initWithCallback(callback);
    item->setContentSize(size);
    item->autorelease();
    return item;
}

bool MenuItem::initWithCallback(const Callback& callback) {
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    callback_ = callback;
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this item or replace its callback.
    retain();
    // Calling a copy keeps the function object alive even if the callback calls setCallback on
    // this item.
    Callback cb = callback_;
    cb(this);
    release();
}

void MenuItem::selected() { selected_ = true; }
void MenuItem::unselected() { selected_ = false; }
void MenuItem::setEnabled(bool enabled) { enabled_ = enabled; }

// MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const Callback& callback) {
    return create(normal, selected, nullptr, callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    auto* item = new MenuItemSprite();
    item->initWithNormalSprite(normal, selected, disabled, callback);
    item->autorelease();
    return item;
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    initWithCallback(callback);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// slot refers to the member itself, so one routine serves all three images. The equality test
// matters: setting the same image again would otherwise remove it with cleanup and then add it
// back. After removeChild the old pointer may dangle, so slot is overwritten at once.
void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    if (slot == image) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        addChild(image);
        image->setAnchorPoint(Vec2(0.f, 0.f));
        image->setPosition(Vec2(0.f, 0.f));
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    // A null normal image leaves the item's size, and so its touch area, as it was.
    if (normal_) setContentSize(normal_->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
    updateImagesVisibility();
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// Shows at most one image. The normal one also stands in for a missing image: a disabled item
// without a disabled image, or a pressed one without a selected image, still shows normal.
// Disabled wins over pressed.
void MenuItemSprite::updateImagesVisibility() {
    bool showDisabled = !enabled_ && disabled_;
    bool showSelected = enabled_ && selected_ && selectedImage_;
    if (normal_) normal_->setVisible(!showDisabled && !showSelected);
    if (selectedImage_) selectedImage_->setVisible(showSelected);
    if (disabled_) disabled_->setVisible(showDisabled);
}

// MenuItemLabel

MenuItemLabel* MenuItemLabel::create(Node* label, const Callback& callback) {
    auto* item = new MenuItemLabel();
    item->initWithCallback(callback);
    if (label) {
        item->label_ = label;
        item->addChild(label);
        label->setAnchorPoint(Vec2(0.f, 0.f));
        label->setPosition(Vec2(0.f, 0.f));
        // The size is taken once, here; a null label leaves the item without one.
        item->setContentSize(label->getContentSize());
    }
    item->autorelease();
    return item;
}

// Menu

Menu* Menu::create() { return createWithItems({}); }

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    menu->init();
    // Null entries are skipped, so a caller may pass optional items.
    for (MenuItem* item : items)
        if (item) menu->addChild(item);
    menu->autorelease();
    return menu;
}

bool Menu::init() {
    Layer::init();
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    // The handlers capture a plain this, so they must not be called once the menu is gone.
    listener_->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    listener_->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    listener_->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    listener_->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
    return true;
}

Menu::~Menu() = default;

void Menu::removeChild(Node* child, bool cleanup) {
    // Forget the item before the base call, which may free it. Ending the tracking too makes the
    // rest of this touch do nothing.
    if (child && child == selectedItem_) {
        selectedItem_ = nullptr;
        tracking_ = false;
    }
    Layer::removeChild(child, cleanup);
}

void Menu::onExit() {
    // The item stays a child here, so its pressed look must be undone or it would still show when
    // the menu returns.
    if (tracking_ && selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
    tracking_ = false;
    Layer::onExit();
}

bool Menu::isShownOnStage() const {
    // isVisible is asked of every ancestor as well, since a hidden parent hides the menu without
    // changing the menu's own answer.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

MenuItem* Menu::itemForTouch(Touch* touch) const {
    // Items' bounding boxes are in the menu's space, so the touch is converted once and compared
    // with each.
    Vec2 local = convertToNodeSpace(touch->getLocation());
    const auto& kids = children_.raw();
    // Front-most first: children are drawn in order, so walk backwards.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (item->getBoundingBox().containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // Returning false leaves the touch unclaimed. The tracking_ test turns away a second finger
    // while the first is still down.
    if (tracking_ || !enabled_ || !isShownOnStage()) return false;
    // itemForTouch takes the last child as front-most, which holds only once the children are
    // sorted.
    sortAllChildren();
    selectedItem_ = itemForTouch(touch);
    if (!selectedItem_) return false;
    tracking_ = true;
    selectedItem_->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!tracking_) return;
    MenuItem* item = itemForTouch(touch);
    if (item == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    // May become null when the finger leaves the items; tracking_ stays true, so sliding back, or
    // onto another item, selects it again.
    selectedItem_ = item;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::onTouchEnded(Touch*) {
    if (!tracking_) return;
    // All touch state is cleared before activate, so a callback that removes the item or closes
    // the menu finds nothing left to undo, and the item is already unpressed when it runs.
    tracking_ = false;
    MenuItem* item = selectedItem_;
    selectedItem_ = nullptr;
    if (!item) return;
    item->unselected();
    // Activation may tear the menu down; hold both until it returns.
    retain();
    item->retain();
    item->activate();
    item->release();
    release();
}

// Ends the touch as a release would, but without activating anything.
void Menu::onTouchCancelled(Touch*) {
    if (tracking_ && selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
    tracking_ = false;
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    // Starting at -padding cancels the one padding too many that the loop adds. Widths 40 and 60
    // with padding 10 give 110, so x starts at -55 and the items land at -35 and 25, spanning -55
    // to 55. Positions are slot middles, which suits items anchored at their centre.
    float width = -padding;
    for (Node* child : children_) width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2.f;
    for (Node* child : children_) {
        float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(Vec2(x + w / 2.f, 0.f));
        x += w + padding;
    }
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    float height = -padding;
    for (Node* child : children_) height += child->getContentSize().height * child->getScaleY() + padding;
    // The first child goes on top, so y starts at the upper edge and falls. Heights 20 and 30 with
    // padding 10 give 60: y starts at 30, and the items land at 20 and -15.
    float y = height / 2.f;
    for (Node* child : children_) {
        float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(Vec2(0.f, y - h / 2.f));
        y -= h + padding;
    }
}

}  // namespace engine
