// Timers: intervals, repeats, one-shots, unscheduling from inside, pause and resume.
#include <gtest/gtest.h>

#include <set>

#include "HeadlessDriver.h"
#include "Probes.h"

using namespace engine;

namespace {

// Checks when timers on a node fire and when they must stay silent. A test schedules callbacks
// that count their calls, steps the driver through frames of a sixtieth of a second and compares
// the counts. Timers are found again by their string key, and pausing can come from the node, the
// scheduler or the director.
class SchedulerTiming : public probes::NodeOnStage {};

TEST_F(SchedulerTiming, OnceFiresOnceAfterItsDelay) {
    int calls = 0;
    node->scheduleOnce([&](float) { ++calls; }, 0.5f, "once");
    // 0.5 s is 30 frames, so frame 29 is the last silent one.
    driver.step(29);
    EXPECT_EQ(calls, 0);
    driver.step(1);
    EXPECT_EQ(calls, 1);
    driver.advance(2.0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(node->isScheduled("once"));
}

TEST_F(SchedulerTiming, IntervalWithRepeatFiresRepeatPlusOneTimes) {
    int calls = 0;
    // The 2 counts repeats after the first call. Calls fall at 0.25, 0.5 and 0.75 s, so a zero
    // start delay does not mean a call at time 0.
    node->schedule([&](float) { ++calls; }, 0.25f, 2, 0.f, "tick");
    driver.advance(0.5);
    EXPECT_EQ(calls, 2);
    driver.advance(2.0);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTiming, UnschedulingFromInsideItsOwnCallbackStopsIt) {
    int calls = 0;
    node->schedule(
        [&](float) {
            // The timer is removed while its own callback is still running.
            if (++calls == 3) node->unschedule("tick");
        },
        0.1f, "tick");
    driver.advance(2.0);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTiming, UpdateRunsEveryFrameWithTheFrameStep) {
    struct Counter : Node {
        int frames = 0;
        float total = 0;
        void update(float dt) override {
            ++frames;
            total += dt;
        }
    };
    auto* c = new Counter();
    c->autorelease();
    scene->addChild(c);
    c->scheduleUpdate();
    driver.step(60);
    EXPECT_EQ(c->frames, 60);
    EXPECT_NEAR(c->total, 1.0f, 1e-4);
}

TEST_F(SchedulerTiming, PauseAllReturnsWhatItPausedAndResumeRestoresOnlyThat) {
    int a = 0, b = 0;
    Node* other = Node::create();
    scene->addChild(other);
    // An interval of 0 means one call per frame, hence five calls for five steps below.
    node->schedule([&](float) { ++a; }, 0.f, "a");
    other->schedule([&](float) { ++b; }, 0.f, "b");
    other->pause();  // already paused by its owner: must stay paused
    Scheduler* s = Director::getInstance()->getScheduler();
    std::set<const void*> paused = s->pauseAllTargets();
    EXPECT_EQ(paused.count(node), 1u);
    EXPECT_EQ(paused.count(other), 0u);
    driver.step(5);
    EXPECT_EQ(a, 0);
    // Only the returned set is resumed, so the node its owner had paused stays silent.
    s->resumeTargets(paused);
    driver.step(5);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
}

TEST_F(SchedulerTiming, DirectorPauseHoldsTimersAndActions) {
    int calls = 0;
    node->schedule([&](float) { ++calls; }, 0.f, "a");
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    Director::getInstance()->pause();
    driver.advance(1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    Director::getInstance()->resume();
    driver.advance(1.0);
    EXPECT_EQ(node->getPosition(), Vec2(60, 0));
}

TEST_F(SchedulerTiming, NodeFreedWithTimersPendingLeavesNothingBehind) {
    int calls = 0;
    Node* doomed = Node::create();
    scene->addChild(doomed);
    doomed->schedule([&](float) { ++calls; }, 0.f, "x");
    doomed->runAction(RepeatForever::create(MoveBy::create(0.1f, Vec2(1, 0))));
    // Without cleanup the timer and action stay attached, but off the scene they do not run. They
    // must go when the node is freed, or the manager would still count the action.
    doomed->removeFromParentAndCleanup(false);
    driver.step(3);  // freed at the end of the first of these frames
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Director::getInstance()->getActionManager()->getNumberOfRunningActions(), 0u);
}

}  // namespace
