// Action timing and end values under the frame-stepped virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "Probes.h"

using namespace engine;

namespace {

// Runs actions on nodes under a clock that moves 1/60 s a step, so durations turn into frame
// counts (1.0 s is 60 steps), and checks in which frame things happen and what values are left.
// The fixture tests share the inherited node, scene and driver; the ease tests that need a node
// build their own driver and put a new scene on the Director first. The flow is to give a node its
// actions, step the clock, then read the node back. Where a float is compared with EXPECT_EQ, an
// action that ends a rounding error off its target fails.
class ActionTiming : public probes::NodeOnStage {};

TEST_F(ActionTiming, SequenceFiresItsCallInTheFrameItsTimeComes) {
    // Stays -1 if the call never fires, which no real frame number can equal.
    int calledAtFrame = -1;
    // Declared outside the loop because the callback captures it by reference and must see the
    // number of the frame being stepped.
    int frame = 0;
    node->setPosition(Vec2(0.1f, 0.2f));
    node->runAction(Sequence::create(MoveBy::create(1.0f, Vec2(0.3f, -0.7f)), DelayTime::create(0.5f),
                                     CallFunc::create([&] { calledAtFrame = frame; })));
    // Runs 30 frames past the expected call, so a second firing would overwrite calledAtFrame and
    // show.
    for (frame = 1; frame <= 120; ++frame) {
        driver.step();
        if (frame == 59) {
            EXPECT_NE(node->getPosition(), Vec2(0.1f, 0.2f) + Vec2(0.3f, -0.7f));
        }
        if (frame == 60) {
            EXPECT_EQ(node->getPosition(), Vec2(0.1f, 0.2f) + Vec2(0.3f, -0.7f));
        }
    }
    // The move takes 60 frames and the delay 30, so the call belongs to frame 90 itself, not the
    // one after.
    EXPECT_EQ(calledAtFrame, 90);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Steps without a duration do not use up a frame each: a and b both run in one step, and the
// sequence then waits in the delay.
TEST_F(ActionTiming, InstantStepsAtTheStartFireOnTheFirstFrame) {
    std::string order;
    node->runAction(Sequence::create(CallFunc::create([&] { order += "a"; }), CallFunc::create([&] { order += "b"; }),
                                     DelayTime::create(0.1f), CallFunc::create([&] { order += "c"; })));
    driver.step();
    EXPECT_EQ(order, "ab");
    driver.advance(0.1);
    EXPECT_EQ(order, "abc");
}

TEST_F(ActionTiming, SpawnRunsTogetherAndEachPartEndsExactly) {
    // Gives the fade a distance to cover; from 0 the check at 0.5 s would prove nothing.
    node->setOpacity(255);
    node->runAction(Spawn::create(MoveTo::create(1.0f, Vec2(333.3f, 77.7f)), FadeTo::create(0.5f, 0),
                                  ScaleTo::create(0.75f, 1.7f, 0.3f)));
    // The parts end at different steps: the fade at 30 (0.5 s), the scale at 45 (0.75 s) and the
    // move at 60 (1.0 s).
    driver.step(30);
    EXPECT_EQ(node->getOpacity(), 0);
    // The move is only half done here, so a part that ends early must neither finish the spawn nor
    // pull the others to their ends.
    EXPECT_NE(node->getPosition(), Vec2(333.3f, 77.7f));
    driver.step(15);
    EXPECT_EQ(node->getScaleX(), 1.7f);
    EXPECT_EQ(node->getScaleY(), 0.3f);
    driver.step(15);
    EXPECT_EQ(node->getPosition(), Vec2(333.3f, 77.7f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTiming, RepeatForeverLoopsWithoutDrift) {
    int loops = 0;
    node->setPosition(Vec2(5, 5));
    node->runAction(RepeatForever::create(Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)),
                                                           MoveBy::create(0.5f, Vec2(-10, 0)),
                                                           CallFunc::create([&] { ++loops; }))));
    // Float frame steps run a hair long, so the next loop may have just begun.
    driver.step(600);
    // One loop is 0.5 + 0.5 s, or 60 frames, so 600 steps make 10 loops.
    EXPECT_EQ(loops, 10);
    EXPECT_NEAR(node->getPositionX(), 5.f, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // Half a loop more completes the outward move, 5 + 10 = 15. An error gathered in the ten loops
    // before would show here too.
    driver.step(30);
    EXPECT_NEAR(node->getPositionX(), 15.f, 1e-3);
}

// The calls fall at 0.2, 0.4 and 0.6 s: two by 0.5 s, the third by 1.5 s, and none after it
// although time for more has passed.
TEST_F(ActionTiming, RepeatRunsItsActionTheGivenNumberOfTimes) {
    int calls = 0;
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.2f), CallFunc::create([&] { ++calls; })), 3));
    driver.advance(0.5);
    EXPECT_EQ(calls, 2);
    driver.advance(1.0);
    EXPECT_EQ(calls, 3);
}

// One ease under test: wrap puts the curve around whatever action it is given, so one case can
// serve several property actions.
struct EaseCase {
    const char* name;
    std::function<ActionInterval*(ActionInterval*)> wrap;
    // GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
    // parameter would be shown as raw bytes.
    friend void PrintTo(const EaseCase& c, std::ostream* os) { *os << c.name; }
};

class EaseEndValues : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseEndValues, LandExactlyOnTheTarget) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Node* n = Node::create();
    scene->addChild(n);
    // 1.1f and 2.2f are rounded values, so computing start + (target - start) can miss the target
    // in its last bit. The exact check below depends on such a start.
    n->setPosition(Vec2(1.1f, 2.2f));
    // wrap is called anew for each action, giving three separate eases that run on the node at
    // once with different durations.
    n->runAction(GetParam().wrap(MoveTo::create(0.7f, Vec2(123.4f, -56.7f))));
    n->runAction(GetParam().wrap(ScaleTo::create(0.3f, 2.5f)));
    n->runAction(GetParam().wrap(RotateBy::create(0.45f, 37.5f)));
    // Irregular steps, as a real frame loop gives.
    for (int i = 0; i < 40; ++i) Director::getInstance()->mainLoop(i % 2 ? 0.013f : 0.031f);
    // The 40 steps add up to 20 x 0.031 + 20 x 0.013 = 0.88 s, past the longest duration of 0.7 s,
    // and the ends do not fall on step boundaries.
    EXPECT_EQ(n->getPosition(), Vec2(123.4f, -56.7f));
    EXPECT_EQ(n->getScale(), 2.5f);
    EXPECT_EQ(n->getRotation(), 37.5f);
}

// The last lambda turns each name into part of the test name, as in
// ActionTiming/EaseEndValues.LandExactlyOnTheTarget/BackOut. Names must therefore be unique and
// hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    ActionTiming, EaseEndValues,
    ::testing::Values(EaseCase{"BackOut", [](ActionInterval* a) { return EaseBackOut::create(a); }},
                      EaseCase{"BackIn", [](ActionInterval* a) { return EaseBackIn::create(a); }},
                      EaseCase{"BackInOut", [](ActionInterval* a) { return EaseBackInOut::create(a); }},
                      EaseCase{"ElasticOut", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.4f); }},
                      EaseCase{"ElasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a); }},
                      EaseCase{"ElasticInOut", [](ActionInterval* a) { return EaseElasticInOut::create(a); }},
                      EaseCase{"ExponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); }},
                      EaseCase{"ExponentialOut", [](ActionInterval* a) { return EaseExponentialOut::create(a); }},
                      EaseCase{"ExponentialInOut", [](ActionInterval* a) { return EaseExponentialInOut::create(a); }},
                      EaseCase{"BounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); }},
                      EaseCase{"BounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); }},
                      EaseCase{"BounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); }},
                      EaseCase{"SineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); }},
                      EaseCase{"PowerInOut", [](ActionInterval* a) { return EaseInOut::create(a, 3.f); }}),
    [](const ::testing::TestParamInfo<EaseCase>& info) { return std::string(info.param.name); });

// A back-out ease overshoots its end value mid-way and lands exactly on it: every property
// action passes an eased time past 1 through, and sets its end value only when its time ends.
TEST(Easing, BackOutOvershootsThenEndsExactlyForEveryPropertyAction) {
    // make is a factory so that the action is created inside the loop, just before a node takes
    // it. An autoreleased action built in the table would have no owner while earlier cases step
    // their frames.
    struct Case {
        const char* name;
        std::function<ActionInterval*()> make;
        std::function<float(Node*)> read;
        // Must be above zero: the reads start at 0 and the overshoot is measured as a share of
        // this value.
        float end;
    };
    // The control points lie on the x axis at nearly even distances, so x follows the eased time
    // almost in proportion (120t + 0.5t³) and an overshoot in time shows in x.
    const BezierConfig curve{Vec2(40, 0), Vec2(80, 0), Vec2(120.5f, 0)};
    // The fade and tint end at 200 because opacity and colour are bytes: 5% over 200 is 210, which
    // fits, while 5% over 255 would not. The jumps have height 0, so only x changes.
    const std::vector<Case> cases = {
        {"ScaleTo", [] { return ScaleTo::create(0.3f, 1.f); }, [](Node* n) { return n->getScaleX(); }, 1.f},
        {"MoveTo", [] { return MoveTo::create(0.3f, Vec2(100.5f, 0)); }, [](Node* n) { return n->getPositionX(); }, 100.5f},
        {"MoveBy", [] { return MoveBy::create(0.3f, Vec2(100.5f, 0)); }, [](Node* n) { return n->getPositionX(); }, 100.5f},
        {"JumpTo", [] { return JumpTo::create(0.3f, Vec2(100.5f, 0), 0.f, 1); }, [](Node* n) { return n->getPositionX(); }, 100.5f},
        {"JumpBy", [] { return JumpBy::create(0.3f, Vec2(100.5f, 0), 0.f, 1); }, [](Node* n) { return n->getPositionX(); }, 100.5f},
        {"BezierTo", [curve] { return BezierTo::create(0.3f, curve); }, [](Node* n) { return n->getPositionX(); }, 120.5f},
        {"BezierBy", [curve] { return BezierBy::create(0.3f, curve); }, [](Node* n) { return n->getPositionX(); }, 120.5f},
        {"RotateTo", [] { return RotateTo::create(0.3f, 90.f); }, [](Node* n) { return n->getRotation(); }, 90.f},
        {"RotateBy", [] { return RotateBy::create(0.3f, 90.f); }, [](Node* n) { return n->getRotation(); }, 90.f},
        {"FadeTo", [] { return FadeTo::create(0.3f, 200); }, [](Node* n) { return float(n->getOpacity()); }, 200.f},
        {"TintTo", [] { return TintTo::create(0.3f, Color3B(200, 0, 0)); }, [](Node* n) { return float(n->getColor().r); }, 200.f},
    };
    for (const Case& c : cases) {
        HeadlessDriver driver;
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        Node* n = Node::create();
        scene->addChild(n);
        // Scale, opacity and colour start at 0, like position and rotation, so the value read is
        // the end value times the eased time.
        n->setScale(0.f);
        n->setOpacity(0);
        n->setColor(Color3B(0, 0, 0));
        n->runAction(EaseBackOut::create(c.make()));
        // Every frame of the 0.3 s (18 frames) and a few after.
        float peak = 0;
        // Stops one frame short of the end, so peak holds mid-way values only.
        for (int frame = 1; frame <= 17; ++frame) {
            driver.step();
            peak = std::max(peak, c.read(n));
        }
        EXPECT_GT(peak, c.end * 1.05f) << c.name << ": no overshoot";
        // Brings the count to 22 frames, four past the end, so the action has finished and been
        // removed.
        driver.step(5);
        EXPECT_EQ(c.read(n), c.end) << c.name;
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u) << c.name;
    }
}

TEST(Easing, CurvesHaveTheirShape) {
    // Back-out and elastic-out overshoot; exponential-in lags; bounce-out touches 1 before the end.
    float maxBack = 0, maxElastic = 0;
    // Leaves out 0 and 1, sampling only the inside of the curves.
    for (int i = 1; i < 100; ++i) {
        maxBack = std::max(maxBack, easing::backOut(i / 100.f));
        maxElastic = std::max(maxElastic, easing::elasticOut(i / 100.f, 0.3f));
    }
    EXPECT_GT(maxBack, 1.05f);
    EXPECT_GT(maxElastic, 1.1f);
    // The usual form 2^(10(t - 1)) gives about 0.031 at half time.
    EXPECT_LT(easing::exponentialIn(0.5f), 0.05f);
    // The standard bounce is made of parabolas: the first reaches 1 at 1/2.75, and the next dips
    // to 0.75 at 1.5/2.75, hence the bound of 0.8 below.
    EXPECT_NEAR(easing::bounceOut(1.f / 2.75f), 1.f, 1e-4);
    EXPECT_LT(easing::bounceOut(1.5f / 2.75f), 0.8f);
}

TEST_F(ActionTiming, JumpRisesToItsHeightAndLandsOnItsTarget) {
    node->setPosition(Vec2(100, 100));
    node->runAction(JumpTo::create(0.6f, Vec2(160, 100), 30, 1));
    float highest = 0;
    for (int i = 0; i < 36; ++i) {
        driver.step();
        highest = std::max(highest, node->getPositionY());
    }
    // The top, 100 + 30, comes at frame 18 of 36. The tolerance allows for sampling: on a parabola
    // even frame 17 gives a rise of about 29.9.
    EXPECT_NEAR(highest, 130.f, 0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(160, 100));
}

// Two moves change the same position at once, so each must add its own share. If either wrote its
// start plus its progress, it would wipe out what the other had done.
TEST_F(ActionTiming, RelativeMovesAddUp) {
    node->setPosition(Vec2(0, 0));
    node->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
    node->runAction(MoveBy::create(0.5f, Vec2(0, 40)));
    driver.advance(1.0);
    EXPECT_EQ(node->getPosition(), Vec2(100, 40));
}

// Where a turning node carries what it holds: each frame's angle, not the first one seen.
TEST_F(ActionTiming, ATurningNodeCarriesItsChildRoundWithEachFramesAngle) {
    node->setPosition(Vec2(200, 100));
    Node* rider = Node::create();
    rider->setPosition(Vec2(50, 0));
    node->addChild(rider);
    // 60 frames to 90 degrees, then 30 frames to -45, which together fill the 90-frame loop.
    node->runAction(Sequence::create(RotateBy::create(1.0f, 90.f), RotateTo::create(0.5f, -45.f)));
    for (int frame = 1; frame <= 90; ++frame) {
        driver.step();
        // The minus turns the node's clockwise angle into the counter-clockwise one cos and sin
        // expect: at 90 degrees the rider is at (200, 50), below the node.
        const float radians = -node->getRotation() * 3.14159265f / 180.f;  // positive turns clockwise
        const Vec2 seen = rider->convertToWorldSpace(Vec2::ZERO);
        EXPECT_NEAR(seen.x, 200 + 50 * std::cos(radians), 1e-3f) << "frame " << frame;
        EXPECT_NEAR(seen.y, 100 + 50 * std::sin(radians), 1e-3f) << "frame " << frame;
    }
    EXPECT_EQ(node->getRotation(), -45.f);
    // A quarter turn clockwise put the rider below; the turn back left it up and to the right.
    const Vec2 end = rider->convertToWorldSpace(Vec2::ZERO);
    // At -45 degrees both offsets are 50 x 0.7071, so the rider ends near (235.36, 135.36).
    EXPECT_NEAR(end.x, 200 + 50 * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(end.y, 100 + 50 * std::sqrt(0.5f), 1e-3f);
}

TEST_F(ActionTiming, BezierEndsOnItsEndPoint) {
    node->setPosition(Vec2(10, 10));
    // Two control points, then the end point. Start and end share y = 10, so only the control
    // points can lift the path: half-way y is (10 + 3 x 200 + 3 x 200 + 10) / 8 = 152.5.
    BezierConfig c{Vec2(50, 200), Vec2(150, 200), Vec2(210.5f, 10)};
    node->runAction(BezierTo::create(0.8f, c));
    driver.advance(0.4);
    EXPECT_GT(node->getPositionY(), 100.f);
    driver.advance(0.4);
    EXPECT_EQ(node->getPosition(), Vec2(210.5f, 10));
}

TEST_F(ActionTiming, TagsFindAndStopActions) {
    Action* a = MoveBy::create(1.0f, Vec2(10, 0));
    a->setTag(7);
    node->runAction(a);
    // Has no tag 7, so it must go on when the move is stopped; the opacity of 0 at the end shows
    // that it did.
    node->runAction(FadeOut::create(1.0f));
    EXPECT_EQ(node->getActionByTag(7), a);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    driver.advance(1.0);
    // The move was stopped before its first step, so the node never left the origin.
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTiming, RemoveSelfEndsTheSequenceAndFreesTheNodeAtFrameEnd) {
    bool freed = false, calledAfter = false;
    auto* probe = probes::ProbeNode::create(&freed);
    scene->addChild(probe);
    driver.step();  // the pool lets go of the creation reference
    probe->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                      CallFunc::create([&] { calledAfter = true; })));
    // probe must not be used after this line, since the node is expected to be gone.
    driver.advance(0.1);
    EXPECT_TRUE(freed);
    // Removing the node also ends its running sequence, so the step behind RemoveSelf is dropped
    // even though it has no duration to wait for.
    EXPECT_FALSE(calledAfter);
}

// The callback stops the very sequence that is running it. Both calls would otherwise run in one
// frame, so the sequence has to notice the stop before going on to its next step.
TEST_F(ActionTiming, StoppingAllActionsFromACallStopsTheRestOfTheSequence) {
    int later = 0;
    node->runAction(Sequence::create(CallFunc::create([&] { node->stopAllActions(); }),
                                     CallFunc::create([&] { ++later; })));
    driver.step(3);
    EXPECT_EQ(later, 0);
}

TEST_F(ActionTiming, PausedNodeHoldsItsActionsAndResumes) {
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    driver.advance(0.5);
    node->pause();
    driver.advance(1.0);
    // Half of the 60 units are done, and the paused second adds nothing. On resume the move goes
    // on from 30 with 0.5 s left; paused time is not caught up.
    EXPECT_EQ(node->getPosition(), Vec2(30, 0));
    node->resume();
    driver.advance(0.5);
    EXPECT_EQ(node->getPosition(), Vec2(60, 0));
}

// Nodes step in the order they first got an action, however often some were paused and
// resumed; one whose actions all went while paused runs new ones after the rest.
// A pause menu over a running scene: what a paused node is given waits for its resume,
// whether it had actions before or its last one had ended.
TEST_F(ActionTiming, AnActionGivenToAPausedNodeWaitsForItsResume) {
    // Measures from the position at the call, so it can run twice: first on a node that has had no
    // action, then on one whose action list has emptied. The second run goes from (60, 0) to (60,
    // 30).
    auto givenWhilePaused = [&](const Vec2& by) {
        const Vec2 from = node->getPosition();
        node->pause();
        node->runAction(MoveBy::create(1.0f, by));
        driver.advance(1.0);
        EXPECT_EQ(node->getPosition(), from);
        node->resume();
        driver.advance(1.0);
        EXPECT_EQ(node->getPosition(), from + by);
    };
    givenWhilePaused(Vec2(60, 0));  // its first action
    driver.advance(0.5);  // that one has ended and gone
    givenWhilePaused(Vec2(0, 30));
}

TEST_F(ActionTiming, PausingAndResumingKeepsTheOrderNodesStepIn) {
    std::string order;
    std::vector<Node*> nodes;
    for (char name : std::string("abcde")) {
        Node* n = Node::create();
        node->addChild(n);
        // Each child adds its letter once a frame, so the string for one frame spells out the
        // stepping order. name is captured by value because it changes with each child.
        Action* a = n->runAction(RepeatForever::create(Sequence::create(
            CallFunc::create([&order, name] { order += name; }), DelayTime::create(1.f / 60.f))));
        a->setTag(7);
        nodes.push_back(n);
    }
    // This frame is thrown away: the delay is one frame long, so a loop can end in the frame it
    // starts and the next loop's letter may fall in it as well.
    driver.step();
    order.clear();
    driver.step();
    EXPECT_EQ(order, "abcde");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string frame;  // who steps in the next frame
    };
    // The cases build on each other, so their order matters. Resumed nodes return to their old
    // places, but a loses its place when its only action is stopped during the pause, so its new
    // call comes last, giving bcdeA. That call runs once and is absent from the last case.
    const Case cases[] = {
        {"b and d paused", [&] { nodes[1]->pause(); nodes[3]->pause(); }, "ace"},
        {"d resumed first", [&] { nodes[3]->resume(); }, "acde"},
        {"then b", [&] { nodes[1]->resume(); }, "abcde"},
        {"a paused", [&] { nodes[0]->pause(); }, "bcde"},
        {"its action stopped while paused", [&] { nodes[0]->stopActionByTag(7); }, "bcde"},
        {"a resumed", [&] { nodes[0]->resume(); }, "bcde"},
        {"a given a call", [&] { nodes[0]->runAction(CallFunc::create([&order] { order += 'A'; })); }, "bcdeA"},
        {"c paused and resumed within the frame", [&] { nodes[2]->pause(); nodes[2]->resume(); }, "bcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Cleared after the change and before the step, so the string holds one frame only.
        order.clear();
        driver.step();
        EXPECT_EQ(order, c.frame);
    }
}

TEST_F(ActionTiming, FrameAnimationShowsEachFrameForItsDelay) {
    // Records each call to the display hook. Showing a frame again on every step would make the
    // list longer than the sizes checked below.
    struct FrameSink : Node {
        std::vector<Ref*> shown;
        void displayAnimationFrame(Ref* f) override { shown.push_back(f); }
    };
    // A local struct without a create() of its own, so it is handed to the pool by hand; the scene
    // then keeps it alive.
    auto* sink = new FrameSink();
    sink->autorelease();
    scene->addChild(sink);
    Node* f1 = Node::create();
    Node* f2 = Node::create();
    Node* f3 = Node::create();
    Animation* anim = Animation::create({f1, f2, f3}, 0.1f);
    sink->runAction(Animate::create(anim));
    driver.step();
    // ASSERT rather than EXPECT, because the next line indexes into the list.
    ASSERT_EQ(sink->shown.size(), 1u);
    EXPECT_EQ(sink->shown[0], f1);
    // Time is now about 0.117 s, within the second frame's span of 0.1 to 0.2 s.
    driver.advance(0.1);
    ASSERT_EQ(sink->shown.size(), 2u);
    EXPECT_EQ(sink->shown[1], f2);
    // Time is now about 0.317 s, past the full 0.3 s: the third frame was shown once and the end
    // added no further call.
    driver.advance(0.2);
    ASSERT_EQ(sink->shown.size(), 3u);
    EXPECT_EQ(sink->shown[2], f3);
}

}  // namespace
