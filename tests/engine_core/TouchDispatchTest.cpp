// Touch claiming, swallowing and priority; keyboard delivery.
#include <gtest/gtest.h>

#include <string>

#include "HeadlessDriver.h"
#include "Probes.h"

using namespace engine;

namespace {

// Checks in what order the event dispatcher asks listeners, who keeps a touch and who is left out.
// Each test puts nodes in a fresh scene, hooks listeners to them, sends made-up input through the
// driver and compares the result. Listeners made by listen append to one shared string, so a
// single comparison catches a missing call, an extra one and a wrong order alike. A claim decides
// whether a listener hears the rest of a touch; swallowing decides whether later listeners hear of
// it at all.
class TouchDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }

    // A listener on `node` that logs "<name>:<phase><id>" and claims when `claim` says so.
    EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool swallow,
                                       std::function<bool(Touch*)> claim = nullptr) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // Name and claim are captured by copy because the listener outlives this call. The begin
        // is logged before claim is consulted, so a refused touch still leaves its "b" entry; with
        // no claim given, each touch is accepted.
        l->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            log += name + ":b" + std::to_string(t->getId()) + " ";
            return claim ? claim(t) : true;
        };
        l->onTouchMoved = [this, name](Touch* t, Event*) { log += name + ":m" + std::to_string(t->getId()) + " "; };
        l->onTouchEnded = [this, name](Touch* t, Event*) { log += name + ":e" + std::to_string(t->getId()) + " "; };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }

    HeadlessDriver driver;
    Scene* scene = nullptr;
    std::string log;
};

// The listeners are added from back to front, the reverse of the order in which they should be
// asked, so registration order cannot produce the expected log by luck.
TEST_F(TouchDispatch, FrontMostNodeIsAskedFirstAndSwallows) {
    Node* back = probes::box(scene, 0, 0, 100, 100, 5);
    Node* front = probes::box(scene, 0, 0, 100, 100, 5);  // same z, later: drawn in front
    Node* behind = probes::box(scene, 0, 0, 100, 100, 1);
    listen(behind, "behind", false);
    listen(back, "back", false);
    listen(front, "front", true);
    driver.tap(Vec2(50, 50));
    EXPECT_EQ(log, "front:b0 front:e0 ");
}

TEST_F(TouchDispatch, HigherZOrderWinsOverOrderOfArrival) {
    Node* high = probes::box(scene, 0, 0, 100, 100, 10);
    Node* low = probes::box(scene, 0, 0, 100, 100, 2);
    // A negative z puts the child behind its own parent, so the parent is asked first even though
    // the child was registered before it. The whole order is then high (10), its child, low (2).
    Node* child = probes::box(high, 0, 0, 10, 10, -1);  // drawn before its parent
    listen(low, "low", false);
    listen(child, "child", false);
    listen(high, "high", false);
    driver.touchDown(Vec2(5, 5));
    EXPECT_EQ(log, "high:b0 child:b0 low:b0 ");
}

TEST_F(TouchDispatch, NonSwallowingListenersAllHearAndEachClaimerGetsTheEnd) {
    Node* a = probes::box(scene, 0, 0, 10, 10);
    Node* b = probes::box(scene, 0, 0, 10, 10);
    listen(a, "a", false);
    // Being the later sibling at equal z, b is asked first. It refuses, so its begin is logged but
    // no move or end follows, while a claims and gets all three.
    listen(b, "b", false, [](Touch*) { return false; });
    driver.touchDown(Vec2(1, 1));
    driver.touchMove(Vec2(2, 2));
    driver.touchUp(Vec2(2, 2));
    EXPECT_EQ(log, "b:b0 a:b0 a:m0 a:e0 ");
}

TEST_F(TouchDispatch, SecondFingerDoesNotReachAListenerThatRefusesIt) {
    Node* n = probes::box(scene, 0, 0, 10, 10);
    // A claim is kept per touch, not per listener: n holds touch 0, yet the move and the end of
    // the refused touch 1 must not show up in the log.
    listen(n, "n", true, [](Touch* t) { return t->getId() == 0; });
    driver.touchDown(Vec2(1, 1), 0);
    driver.touchDown(Vec2(3, 3), 1);
    driver.touchMove(Vec2(4, 4), 1);
    driver.touchMove(Vec2(2, 2), 0);
    driver.touchUp(Vec2(4, 4), 1);
    driver.touchUp(Vec2(2, 2), 0);
    EXPECT_EQ(log, "n:b0 n:b1 n:m0 n:e0 ");
}

TEST_F(TouchDispatch, FullWindowSwallowingLayerAboveAMenuBlocksIt) {
    int taps = 0;
    MenuItem* item = MenuItem::create(Size(100, 100), [&](Ref*) { ++taps; });
    item->setPosition(Vec2(200, 200));
    Menu* menu = Menu::create(item);
    scene->addChild(menu, 1);
    driver.tap(Vec2(200, 200));
    EXPECT_EQ(taps, 1);

    LayerColor* blocker = LayerColor::create(Color4B(0, 0, 0, 100));
    scene->addChild(blocker, 2);
    listen(blocker, "blocker", true);
    driver.tap(Vec2(200, 200));
    // The count staying at 1 shows that the item never got the second tap. The item reports
    // through taps rather than log, so the log holds the blocker's entries alone.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log, "blocker:b0 blocker:e0 ");

    // Removing the layer must be enough to free the menu, as nobody unregisters its listener by
    // hand.
    blocker->removeFromParent();
    driver.tap(Vec2(200, 200));
    EXPECT_EQ(taps, 2);
}

TEST_F(TouchDispatch, FixedPrioritiesSurroundTheSceneGraph) {
    Node* n = probes::box(scene, 0, 0, 10, 10);
    listen(n, "graph", false);
    auto fixed = [&](int priority, const std::string& name) {
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this, name](Touch*, Event*) {
            log += name + " ";
            // Refusing lets the touch go on to the next listener. The graph listener does claim,
            // but without swallowing, so the one with priority 5 is still asked.
            return false;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(l, priority);
    };
    fixed(5, "late");
    fixed(-3, "early");
    fixed(-9, "earliest");
    driver.touchDown(Vec2(1, 1));
    // Negative priorities run before the scene graph and positive ones after it, lowest first: -9,
    // -3, graph, 5. They were registered in a different order.
    EXPECT_EQ(log, "earliest early graph:b0 late ");
}

TEST_F(TouchDispatch, ListenersPauseWithTheirNodeAndGoWithIt) {
    Node* n = probes::box(scene, 0, 0, 10, 10);
    listen(n, "n", false);
    n->pause();
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(log, "");
    n->resume();
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(log, "n:b0 n:e0 ");

    size_t before = Director::getInstance()->getEventDispatcher()->getListenerCount();
    n->removeFromParent();
    // The count is read after a full step, which leaves the dispatcher that long to drop the
    // listener.
    driver.step();
    EXPECT_EQ(Director::getInstance()->getEventDispatcher()->getListenerCount(), before - 1);
}

TEST_F(TouchDispatch, NodeOffStageIsNotAsked) {
    // No parent owns the node during the first tap, so the RefPtr keeps it alive.
    RefPtr<Node> loose = Node::create();
    loose->setContentSize(Size(10, 10));
    listen(loose.get(), "loose", false);
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(log, "");
    scene->addChild(loose.get());
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(log, "loose:b0 loose:e0 ");
}

TEST_F(TouchDispatch, AHandlerMayRemoveItsOwnNode) {
    Node* n = probes::box(scene, 0, 0, 10, 10);
    auto* l = listen(n, "n", true);
    // Replaces the end handler set by listen, hence "gone" where "n:e0" would be. The node leaves
    // the scene while its own listener is being called; the second tap must then find nobody.
    l->onTouchEnded = [n, this](Touch*, Event*) {
        log += "gone ";
        n->removeFromParent();
    };
    driver.tap(Vec2(1, 1));
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(log, "n:b0 gone ");
}

TEST_F(TouchDispatch, KeyboardListenersBesideTouchOnesChangeNothing) {
    Node* n = probes::box(scene, 0, 0, 10, 10);
    auto* keys = EventListenerKeyboard::create();
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, n);
    listen(n, "n", true);
    driver.tap(Vec2(1, 1));
    driver.touchDown(Vec2(1, 1));
    // No cancel handler is set by listen, so the cancelled touch adds only its begin to the log.
    driver.touchCancel(Vec2(1, 1));
    EXPECT_EQ(log, "n:b0 n:e0 n:b0 ");
}

TEST_F(TouchDispatch, KeyReleasedReachesKeyboardListenersWithBackAsSix) {
    // Pins the numeric value, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(KeyCode::BACK), 6);
    Node* n = probes::box(scene, 0, 0, 10, 10);
    auto* keys = EventListenerKeyboard::create();
    std::vector<KeyCode> got;
    keys->onKeyReleased = [&](KeyCode k, Event*) { got.push_back(k); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, n);
    driver.keyRelease(KeyCode::BACK);
    // Asserted, not just expected, because got[0] must not be read from an empty vector.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], KeyCode::BACK);
}

}  // namespace
