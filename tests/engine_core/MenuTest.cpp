// Menu press, move off, release; disabled menus and items; image states.
#include <gtest/gtest.h>

#include "HeadlessDriver.h"
#include "Probes.h"

using namespace engine;

namespace {

// Plays touches against a menu with one item and checks the item's state and how often its
// callback ran. The setup builds the item from a normal and a pressed node, places it at (300,
// 300) and puts its menu on a running scene. Tests then press, move and release through the
// driver; the item's callback counts taps and keeps the sender for comparison. One last test works
// on an item directly, without touches or a menu.
class MenuTouch : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        normal = probes::box(scene, 0, 0, 80, 40);
        pressed = probes::box(scene, 0, 0, 80, 40);
        // The helper needs a parent, so both nodes are taken off the scene again before the item
        // gets them. They outlive the removal because no frame ends in between.
        normal->removeFromParent();
        pressed->removeFromParent();
        item = MenuItemSprite::create(normal, pressed, [this](Ref* sender) {
            ++taps;
            lastSender = sender;
        });
        item->setPosition(Vec2(300, 300));
        menu = Menu::create(item);
        scene->addChild(menu);
    }
    HeadlessDriver driver;
    Scene* scene = nullptr;
    Node* normal = nullptr;
    Node* pressed = nullptr;
    MenuItemSprite* item = nullptr;
    Menu* menu = nullptr;
    int taps = 0;
    Ref* lastSender = nullptr;
};

TEST_F(MenuTouch, PressSelectsMoveOffUnselectsReleaseOnActivates) {
    driver.touchDown(Vec2(310, 305));
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());

    driver.touchMove(Vec2(500, 500));
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());

    // The menu keeps following a touch that has left the item, so coming back selects it again and
    // the release counts.
    driver.touchMove(Vec2(295, 295));
    EXPECT_TRUE(item->isSelected());
    driver.touchUp(Vec2(295, 295));
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(lastSender, item);
}

TEST_F(MenuTouch, ReleasingOffTheItemDoesNothing) {
    driver.touchDown(Vec2(300, 300));
    driver.touchMove(Vec2(600, 100));
    driver.touchUp(Vec2(600, 100));
    EXPECT_EQ(taps, 0);
}

TEST_F(MenuTouch, TapOutsideEveryItemIsNotClaimed) {
    int below = 0;
    // Nodes are placed by their middle, so this one reaches up to (512, 307) and lies under both
    // tap points. The second tap fails to arrive only because the menu above claims it.
    Node* under = probes::box(scene, 0, 0, 1024, 614, -1);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++below;
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, under);
    driver.tap(Vec2(10, 10));
    EXPECT_EQ(below, 1);
    driver.tap(Vec2(300, 300));  // on the item: the menu swallows it
    EXPECT_EQ(below, 1);
    EXPECT_EQ(taps, 1);
}

TEST_F(MenuTouch, DisabledMenuOrItemOrHiddenMenuIgnoresTaps) {
    menu->setEnabled(false);
    driver.tap(Vec2(300, 300));
    menu->setEnabled(true);
    item->setEnabled(false);
    driver.tap(Vec2(300, 300));
    item->setEnabled(true);
    menu->setVisible(false);
    driver.tap(Vec2(300, 300));
    EXPECT_EQ(taps, 0);
    menu->setVisible(true);
    driver.tap(Vec2(300, 300));
    EXPECT_EQ(taps, 1);
}

// While the first finger is down, the second one's press and release are ignored, even on the
// item.
TEST_F(MenuTouch, OnlyOneFingerAtATime) {
    driver.touchDown(Vec2(300, 300), 0);
    driver.touchDown(Vec2(301, 301), 1);
    driver.touchUp(Vec2(301, 301), 1);
    EXPECT_EQ(taps, 0);
    driver.touchUp(Vec2(300, 300), 0);
    EXPECT_EQ(taps, 1);
}

TEST_F(MenuTouch, CallbackMayRemoveTheMenu) {
    // Holds the menu through its own removal, so that its parent can still be read afterwards.
    RefPtr<Menu> keep = menu;
    item->setCallback([this](Ref*) {
        ++taps;
        menu->removeFromParent();
    });
    driver.tap(Vec2(300, 300));
    EXPECT_EQ(keep->getParent(), nullptr);
    driver.tap(Vec2(300, 300));
    EXPECT_EQ(taps, 1);
}

TEST(MenuItemImages, WithoutAPressedImageTheNormalOneStaysAndDisabledShowsItsOwn) {
    HeadlessDriver driver;
    Node* normal = Node::create();
    Node* disabled = Node::create();
    normal->setContentSize(Size(30, 20));
    // The third argument is an image here, not a callback. The item takes its size from the normal
    // image.
    MenuItemSprite* item = MenuItemSprite::create(normal, nullptr, disabled);
    EXPECT_EQ(item->getContentSize(), Size(30, 20));
    item->selected();
    EXPECT_TRUE(normal->isVisible());
    item->unselected();
    item->setEnabled(false);
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(disabled->isVisible());
}

}  // namespace
