// Scene replacement, fade transitions, enter/exit and freeing at the end of the frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "HeadlessDriver.h"
#include "Probes.h"

using namespace engine;

namespace {

// Follows scenes and nodes through entering, leaving and being freed, and also checks child order
// and coordinate conversion. Each test makes its own driver, sets up a scene or a few nodes, and
// steps frames where timing matters. Probe nodes write to logs and flags owned by the test, so
// these are declared before the driver and outlive it. Objects are reference counted: the pool
// drops the creation reference when a frame ends, and a node lives on only while something else
// holds it.
TEST(SceneLifecycle, FadeReplaceExitsAndFreesTheOutgoingSceneOnlyWhenItEnds) {
    bool oldFreed = false, newFreed = false;
    std::vector<std::string> log;
    HeadlessDriver driver;  // after what the probes write to: it tears them down
    auto* oldScene = probes::ProbeScene::create(&oldFreed, &log, "old");
    Director::getInstance()->runWithScene(oldScene);
    driver.step();
    auto* newScene = probes::ProbeScene::create(&newFreed, &log, "new");
    Director::getInstance()->replaceScene(TransitionFade::create(3.0f, newScene));
    driver.step();
    EXPECT_EQ(log, (std::vector<std::string>{"old:enter", "new:enter"}));

    driver.advance(2.9);
    EXPECT_FALSE(oldFreed);
    EXPECT_EQ(log.size(), 2u);
    driver.advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"old:enter", "new:enter", "old:exit"}));
    EXPECT_TRUE(oldFreed);
    EXPECT_FALSE(newFreed);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), newScene);
}

// The item is centred on the screen and covers it, so a tap can miss only because touches are off.
// The two ignored taps come in the first frame and at about half of the fade; the last comes after
// some 1.12 s, past its 1.0 s.
TEST(SceneLifecycle, TouchesAreOffDuringATransition) {
    HeadlessDriver driver;
    Director::getInstance()->runWithScene(Scene::create());
    Scene* next = Scene::create();
    int taps = 0;
    MenuItem* item = MenuItem::create(Size(1024, 614), [&](Ref*) { ++taps; });
    item->setPosition(Vec2(512, 307));
    next->addChild(Menu::create(item));
    Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
    driver.step();
    driver.tap(Vec2(512, 307));
    driver.advance(0.5);
    driver.tap(Vec2(512, 307));
    EXPECT_EQ(taps, 0);
    driver.advance(0.6);
    driver.tap(Vec2(512, 307));
    EXPECT_EQ(taps, 1);
}

TEST(SceneLifecycle, IncomingSceneRunsItsActionsDuringTheFade) {
    HeadlessDriver driver;
    Director::getInstance()->runWithScene(Scene::create());
    Scene* next = Scene::create();
    Node* n = Node::create();
    next->addChild(n);
    // Started while the scene is not yet running, the move must wait and then run during the fade.
    // After 1.1 s the move is complete though the 3.0 s fade is not.
    n->runAction(MoveTo::create(1.0f, Vec2(50, 0)));
    Director::getInstance()->replaceScene(TransitionFade::create(3.0f, next));
    driver.advance(1.1);
    EXPECT_EQ(n->getPosition(), Vec2(50, 0));
}

TEST(SceneLifecycle, RemovedNodeIsFreedAtTheEndOfTheFrameUnlessAContainerHoldsIt) {
    bool loneFreed = false, keptFreed = false;
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    auto* lone = probes::ProbeNode::create(&loneFreed);
    auto* kept = probes::ProbeNode::create(&keptFreed);
    scene->addChild(lone);
    scene->addChild(kept);
    // Ends the frame so that the creation references are gone and only the scene holds the two
    // nodes.
    driver.step();
    RefVector<Node> holder;
    holder.pushBack(kept);

    lone->removeFromParent();
    kept->removeFromParent();
    EXPECT_FALSE(loneFreed);  // still usable by the code that removed it
    driver.step();
    EXPECT_TRUE(loneFreed);
    EXPECT_FALSE(keptFreed);
    // The holder had the last reference, so clearing it frees the node at once, without another
    // frame.
    holder.clear();
    EXPECT_TRUE(keptFreed);
}

TEST(SceneLifecycle, CreatedButNeverAddedNodeIsFreedByThePool) {
    bool freed = false;
    HeadlessDriver driver;
    // The result is dropped on purpose: the pool's reference is the only one.
    probes::ProbeNode::create(&freed);
    driver.step();
    EXPECT_TRUE(freed);
}

TEST(SceneLifecycle, RemovingWithCleanupStopsActionsWithoutKeepsThem) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    a->runAction(MoveBy::create(1.0f, Vec2(10, 0)));
    b->runAction(MoveBy::create(1.0f, Vec2(10, 0)));
    // Keeps both nodes valid after removal so their actions can be counted; the releases at the
    // end balance this.
    a->retain();
    b->retain();
    a->removeFromParentAndCleanup(true);
    b->removeFromParentAndCleanup(false);
    EXPECT_EQ(a->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(b->getNumberOfRunningActions(), 1u);
    // Back on the scene, the kept action carries on and covers its whole distance within one
    // second.
    scene->addChild(b);
    driver.advance(1.0);
    EXPECT_EQ(b->getPosition(), Vec2(10, 0));
    a->release();
    b->release();
}

TEST(SceneLifecycle, EnterAndExitReachDescendantsAddedToARunningParent) {
    std::vector<std::string> log;
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    auto* parent = probes::ProbeNode::create(nullptr, &log, "p");
    parent->addChild(probes::ProbeNode::create(nullptr, &log, "c"));
    // Adding a child to a parent that is not running must not send an enter.
    EXPECT_TRUE(log.empty());
    scene->addChild(parent);
    // A probe writes its line after the base class has handled the enter, and that is where
    // children are entered, so the child comes first.
    EXPECT_EQ(log, (std::vector<std::string>{"c:enter", "p:enter"}));
    parent->removeFromParent();
    // Guards the searches below, which start at the third entry. They accept the two exits in
    // either order.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(std::find(log.begin() + 2, log.end(), "p:exit"), log.end());
    EXPECT_NE(std::find(log.begin() + 2, log.end(), "c:exit"), log.end());
}

TEST(SceneLifecycle, ChildrenKeepArrivalOrderAmongEqualZ) {
    HeadlessDriver driver;
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    root->addChild(a, 1);
    root->addChild(b, 0);
    root->addChild(c, 1);
    root->sortAllChildren();
    // The lower z comes first; a and c share z 1 and keep the order they were added in.
    EXPECT_EQ(root->getChildren()[0], b);
    EXPECT_EQ(root->getChildren()[1], a);
    EXPECT_EQ(root->getChildren()[2], c);
    a->setLocalZOrder(1);  // re-set: now it arrived last among z 1
    root->sortAllChildren();
    EXPECT_EQ(root->getChildren()[2], a);
}

TEST(SceneLifecycle, TransformsBetweenSpacesRoundTrip) {
    HeadlessDriver driver;
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    parent->setPosition(Vec2(300, 200));
    parent->setRotation(90);  // clockwise
    Node* child = Node::create();
    child->setContentSize(Size(20, 10));
    child->setPosition(Vec2(200, 50));  // the parent's right edge, middle
    parent->addChild(child);
    // The parent turns about its middle, (100, 50), and the child sits 100 to the right of it. A
    // clockwise quarter turn makes that (0, -100), so from (300, 200) the child lands on (300,
    // 100).
    Vec2 w = child->convertToWorldSpaceAR(Vec2::ZERO);
    // Turned clockwise by 90 degrees, the right edge points down.
    EXPECT_NEAR(w.x, 300, 1e-3);
    EXPECT_NEAR(w.y, 100, 1e-3);
    Vec2 back = child->convertToNodeSpaceAR(w);
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
    // The box is in the parent's space, so the parent's rotation leaves it alone: 200 - 10 = 190
    // and 50 - 5 = 45.
    Rect bb = child->getBoundingBox();
    EXPECT_EQ(bb, Rect(190, 45, 20, 10));
}

}  // namespace
