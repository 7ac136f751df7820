// Tracks in virtual time: when completions are told, when queued animations start, what an
// unknown name does, listeners that change the tracks, and the set-up pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SkeletonFixture.h"

using namespace skeleton;
using skeltest::SkeletonFixture;

namespace {

constexpr double kFrame = engine::HeadlessDriver::kFrame;

struct Completion {
    int track;
    double at;  // virtual seconds since the animations were set
};

}  // namespace

class AnimationTracks : public SkeletonFixture {
protected:
    void SetUp() override {
        SkeletonFixture::SetUp();
        walker = addWalker();
        ASSERT_NE(walker, nullptr);
        start = driver->now();
        walker->setCompletionListener(
            [this](int track) { completions.push_back(Completion{track, driver->now() - start}); });
    }
    std::vector<double> timesOf(int track) const {
        std::vector<double> out;
        for (const auto& c : completions)
            if (c.track == track) out.push_back(c.at);
        return out;
    }
    // Told in the frame that reaches the time: no earlier, at most one frame later.
    static void expectTimes(const std::vector<double>& got, const std::vector<double>& want, int track) {
        ASSERT_EQ(got.size(), want.size()) << "track " << track;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_GE(got[i], want[i] - 1e-6) << "track " << track << " #" << i;
            EXPECT_LT(got[i], want[i] + kFrame + 1e-6) << "track " << track << " #" << i;
        }
    }

    SkeletonNode* walker = nullptr;
    double start = 0;
    std::vector<Completion> completions;
};

TEST_F(AnimationTracks, CompletionsOnThreeTracksComeAtTheirTimes) {
    ASSERT_TRUE(walker->setAnimation(0, "1", true));   // 1.0 s, looping
    ASSERT_TRUE(walker->setAnimation(1, "2", false));  // 0.5 s, once
    ASSERT_TRUE(walker->setAnimation(2, "3", false));  // 2.0 s, once
    driver->advance(3.5);
    expectTimes(timesOf(0), {1.0, 2.0, 3.0}, 0);
    expectTimes(timesOf(1), {0.5}, 1);
    expectTimes(timesOf(2), {2.0}, 2);
    // In time order across the tracks.
    for (size_t i = 1; i < completions.size(); ++i) EXPECT_LE(completions[i - 1].at, completions[i].at);
    // A finished one-shot holds its last pose and says nothing more.
    driver->advance(2.0);
    EXPECT_EQ(timesOf(1).size(), 1u);
    EXPECT_EQ(timesOf(2).size(), 1u);
    EXPECT_EQ(timesOf(0).size(), 5u);
    EXPECT_FLOAT_EQ(walker->getSkeleton().findBone("body")->x, 40.f);
    EXPECT_FLOAT_EQ(walker->getSkeleton().findBone("arm")->scaleX, 2.f);
}

TEST_F(AnimationTracks, QueuedAnimationsStartAfterTheirDelay) {
    const struct {
        const char* why;
        bool firstLoops;
        double queueAt;  // seconds after the first was set
        float delay;
        double startsAt;
    } cases[] = {
        {"after a one-shot, with a delay", false, 0.0, 0.25f, 0.75},
        {"after a one-shot, no delay", false, 0.2, 0.f, 0.5},
        {"after a loop: the loop in progress ends first", true, 1.3, 0.f, 2.0},
        {"after a loop, with a delay", true, 0.1, 0.5f, 1.5},
        {"after a one-shot that already ended: counts from now", false, 1.0, 0.25f, 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        walker->clearTracks();
        completions.clear();
        ASSERT_TRUE(walker->setAnimation(1, c.firstLoops ? "1" : "2", c.firstLoops));
        start = driver->now();
        if (c.queueAt > 0) driver->advance(c.queueAt);
        double queuedAt = driver->now() - start;
        ASSERT_TRUE(walker->addAnimation(1, "3", false, c.delay));
        // Frame by frame until the queued one is current.
        double startedAt = -1;
        for (int i = 0; i < 400 && startedAt < 0; ++i) {
            driver->step();
            const TrackEntry* e = walker->getCurrent(1);
            ASSERT_NE(e, nullptr);
            if (e->animation->name == "3") startedAt = driver->now() - start - e->time;
        }
        ASSERT_GE(startedAt, queuedAt - 1e-6);
        EXPECT_NEAR(startedAt, c.startsAt, 1e-4);
        // It then runs its own 2.0 s and completes once.
        driver->advance(c.startsAt + 2.2 - (driver->now() - start));
        std::vector<double> t = timesOf(1);
        ASSERT_FALSE(t.empty());
        EXPECT_NEAR(t.back(), c.startsAt + 2.0, kFrame + 1e-4);
        EXPECT_EQ(walker->getCurrent(1)->completions, 1u);
    }
}

TEST_F(AnimationTracks, AnAnimationAddedToAnEmptyTrackWaitsItsDelay) {
    ASSERT_TRUE(walker->addAnimation(3, "2", false, 0.5f));
    driver->advance(0.45);
    EXPECT_FLOAT_EQ(walker->getSkeleton().findBone("body")->x, 0.f);
    EXPECT_TRUE(timesOf(3).empty());
    driver->advance(0.3);  // 0.25 s into "2": half way along its 40 points
    EXPECT_NEAR(walker->getSkeleton().findBone("body")->x, 20.f, 40.f * kFrame / 0.5f + 1e-3);
    driver->advance(0.5);
    expectTimes(timesOf(3), {1.0}, 3);
}

TEST_F(AnimationTracks, HigherTracksWinWhereBothKeyTheSameBone) {
    ASSERT_TRUE(walker->setAnimation(2, "upper", true));
    ASSERT_TRUE(walker->setAnimation(0, "2", false));
    driver->advance(0.25);
    EXPECT_FLOAT_EQ(walker->getSkeleton().findBone("body")->x, -10.f);
    EXPECT_FLOAT_EQ(walker->getSkeleton().findBone("body")->y, 5.f);
    // Track 0 still poses what track 2 leaves alone.
    EXPECT_EQ(walker->getSkeleton().findSlot("flag")->attachment, nullptr);
}

TEST_F(AnimationTracks, UnknownNameLogsOnceAndChangesNothing) {
    ASSERT_TRUE(walker->setAnimation(0, "1", true));
    ASSERT_TRUE(walker->addAnimation(0, "2", false, 0.f));
    driver->advance(0.25);
    const TrackEntry before = *walker->getCurrent(0);
    logLines.clear();
    EXPECT_FALSE(walker->setAnimation(0, "walk", true));
    EXPECT_FALSE(walker->addAnimation(0, "run", false, 1.f));
    EXPECT_FALSE(walker->setAnimation(5, "", false));
    EXPECT_FALSE(walker->setAnimation(-1, "1", false));
    ASSERT_EQ(logLines.size(), 4u);
    EXPECT_NE(logLines[0].find("walk"), std::string::npos);
    EXPECT_NE(logLines[1].find("run"), std::string::npos);
    const TrackEntry* after = walker->getCurrent(0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->animation, before.animation);
    EXPECT_EQ(after->time, before.time);
    EXPECT_EQ(walker->getState().getQueuedCount(0), 1u);
    EXPECT_EQ(walker->getCurrent(5), nullptr);
    driver->advance(0.5);
    EXPECT_GT(walker->getCurrent(0)->time, before.time);
}

TEST_F(AnimationTracks, ListenerMayResetAndReplaceTracksAsItIsTold) {
    // As the menu characters do: when track 1 ends, back to the set-up pose, clear every
    // track, idle on track 0 again.
    std::vector<int> told;
    walker->setCompletionListener([&](int track) {
        told.push_back(track);
        if (track != 1) return;
        walker->setToSetupPose();
        walker->clearTracks();
        walker->setAnimation(0, "1", true);
    });
    ASSERT_TRUE(walker->setAnimation(0, "1", true));
    ASSERT_TRUE(walker->setAnimation(1, "2", false));
    // Due in the same frame as track 1, but cleared by the listener first.
    ASSERT_TRUE(walker->setAnimation(2, "2", false));
    driver->advance(0.6);
    ASSERT_EQ(told, std::vector<int>({1}));
    EXPECT_EQ(walker->getCurrent(1), nullptr);
    EXPECT_EQ(walker->getCurrent(2), nullptr);
    ASSERT_NE(walker->getCurrent(0), nullptr);
    EXPECT_EQ(walker->getCurrent(0)->animation->name, "1");
    EXPECT_NEAR(walker->getCurrent(0)->time, 0.1, kFrame);
    // The set-up pose held: nothing from "2" survives.
    EXPECT_FLOAT_EQ(walker->getSkeleton().findBone("body")->x, 0.f);
    EXPECT_NE(walker->getSkeleton().findSlot("flag")->attachment, nullptr);
    EXPECT_FLOAT_EQ(walker->getSkeleton().findSlot("shadow")->color.a, 1.f);
    // The fresh idle loop reports its own loop a second after it was set.
    driver->advance(0.85);
    EXPECT_EQ(told, std::vector<int>({1}));
    driver->advance(0.1);
    EXPECT_EQ(told, std::vector<int>({1, 0}));
}

TEST_F(AnimationTracks, EventsOfEntriesTheListenerReplacedAreNotTold) {
    // Two completions due in the same frame on tracks 1 and 2; the first one's listener
    // replaces track 2, so track 2's old completion is stale.
    std::vector<int> told;
    walker->setCompletionListener([&](int track) {
        told.push_back(track);
        if (track == 1) walker->setAnimation(2, "1", true);
    });
    ASSERT_TRUE(walker->setAnimation(1, "2", false));
    ASSERT_TRUE(walker->setAnimation(2, "2", false));
    driver->advance(0.6);
    EXPECT_EQ(told, std::vector<int>({1}));
    EXPECT_EQ(walker->getCurrent(2)->animation->name, "1");
}

TEST_F(AnimationTracks, ListenerMayRemoveAndReleaseItsNode) {
    // Held as the games hold their characters: in the scene and in a retaining list.
    engine::RefVector<SkeletonNode> held;
    held.pushBack(walker);
    int told = 0;
    walker->setCompletionListener([&](int) {
        ++told;
        walker->removeFromParent();
        held.clear();
    });
    ASSERT_TRUE(walker->setAnimation(0, "2", false));
    ASSERT_TRUE(walker->setAnimation(1, "2", false));
    driver->advance(1.0);  // AddressSanitizer would catch a use after free here
    EXPECT_EQ(told, 2);  // both tracks of that frame, the second on a node on its way out
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(AnimationTracks, RemovedAndAddedAgainKeepsMoving) {
    ASSERT_TRUE(walker->setAnimation(0, "1", true));
    walker->removeFromParent();  // with clean-up, which drops its frame update
    scene->addChild(walker);
    driver->advance(0.5);
    EXPECT_NEAR(walker->getCurrent(0)->time, 0.5, kFrame);
}

// A one-shot reaction over the idle: while it plays it holds the body where it puts it;
// after its end the idle moves the body again (read from the pose, frame by frame).
TEST_F(AnimationTracks, AOneShotReactionGivesTheIdleBackWhenItEnds) {
    Skeleton& sk = walker->getSkeleton();
    auto rotationsOver = [&](double seconds) {
        std::vector<float> out;
        for (int f = 0; f < static_cast<int>(seconds / kFrame + 0.5); ++f) {
            driver->step();
            out.push_back(sk.findBone("body")->rotation);
        }
        return out;
    };
    auto spread = [](const std::vector<float>& v) {
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return *hi - *lo;
    };
    ASSERT_TRUE(walker->setAnimation(0, "1", true));
    std::vector<double> ended;
    ASSERT_TRUE(walker->playOnce(1, "late", [&] { ended.push_back(driver->now() - start); }));
    driver->advance(0.6);
    EXPECT_FLOAT_EQ(spread(rotationsOver(0.5)), 0.f) << "the reaction holds the body";
    EXPECT_FLOAT_EQ(sk.findBone("body")->rotation, 90.f);
    driver->advance(0.2);  // past its 1.25 s
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NEAR(ended[0], 1.25, kFrame + 1e-6);
    EXPECT_EQ(walker->getCurrent(1), nullptr);
    EXPECT_GT(spread(rotationsOver(0.5)), 5.f) << "the idle does not show again";
    EXPECT_LE(sk.findBone("body")->rotation, 20.f);
    // Its end is the reaction's own: the listener hears only the idle's loops.
    for (const auto& c : completions) EXPECT_EQ(c.track, 0);
}

TEST_F(AnimationTracks, AReactionReplacedOrClearedBeforeItsEndTellsNothing) {
    int ended = 0;
    ASSERT_TRUE(walker->playOnce(2, "2", [&] { ++ended; }));
    walker->clearTracks();
    ASSERT_TRUE(walker->playOnce(1, "2", [&] { ++ended; }));
    ASSERT_TRUE(walker->setAnimation(1, "2", false));
    ASSERT_TRUE(walker->playOnce(3, "2", [&] { ++ended; }));
    walker->clearTrack(3);
    EXPECT_FALSE(walker->playOnce(4, "no such animation", [&] { ++ended; }));
    driver->advance(1.0);
    EXPECT_EQ(ended, 0);
    // The plain animation that replaced the first reaction is told as any other.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].track, 1);
}

class SetupPose : public SkeletonFixture {};

TEST_F(SetupPose, RestoresBonesAndSlotsAfterAnAnimationMovedThem) {
    SkeletonNode* walker = addWalker();
    ASSERT_NE(walker, nullptr);
    Skeleton& sk = walker->getSkeleton();
    const RegionAttachment* flag = sk.findSlot("flag")->attachment;
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(sk.findSlot("gem")->attachment, nullptr);
    engine::Rect box = walker->getBoundingBox();

    ASSERT_TRUE(walker->setAnimation(0, "2", false));
    ASSERT_TRUE(walker->setAnimation(1, "3", false));
    ASSERT_TRUE(walker->setAnimation(2, "late", false));
    driver->advance(2.5);
    walker->clearTracks();
    driver->step();
    // Cleared tracks leave the last pose in place.
    EXPECT_FLOAT_EQ(sk.findBone("body")->x, 40.f);
    EXPECT_FLOAT_EQ(sk.findBone("body")->rotation, 90.f);
    EXPECT_FLOAT_EQ(sk.findBone("arm")->scaleY, 2.f);
    EXPECT_FLOAT_EQ(sk.findSlot("shadow")->color.a, 0.f);
    EXPECT_NEAR(sk.findSlot("body")->color.a, 128 / 255.f, 1e-6);
    EXPECT_EQ(sk.findSlot("flag")->attachment, nullptr);
    EXPECT_NE(sk.findSlot("gem")->attachment, nullptr);
    EXPECT_NE(walker->getBoundingBox().getMaxX(), box.getMaxX());

    walker->setToSetupPose();
    EXPECT_FLOAT_EQ(sk.findBone("body")->x, 0.f);
    EXPECT_FLOAT_EQ(sk.findBone("body")->rotation, 0.f);
    EXPECT_FLOAT_EQ(sk.findBone("arm")->x, 40.f);
    EXPECT_FLOAT_EQ(sk.findBone("arm")->scaleY, 1.f);
    EXPECT_EQ(sk.findSlot("shadow")->color, Color4f(1, 1, 1, 1));
    EXPECT_EQ(sk.findSlot("body")->color, Color4f(1, 1, 1, 1));
    EXPECT_EQ(sk.findSlot("flag")->attachment, flag);
    EXPECT_EQ(sk.findSlot("gem")->attachment, nullptr);
    // World transforms follow at once: the box is the set-up one again.
    engine::Rect now = walker->getBoundingBox();
    EXPECT_FLOAT_EQ(now.origin.x, box.origin.x);
    EXPECT_FLOAT_EQ(now.origin.y, box.origin.y);
    EXPECT_FLOAT_EQ(now.size.width, box.size.width);
    EXPECT_FLOAT_EQ(now.size.height, box.size.height);
}

TEST_F(SetupPose, BonesOnlyOrSlotsOnly) {
    SkeletonNode* walker = addWalker();
    ASSERT_NE(walker, nullptr);
    Skeleton& sk = walker->getSkeleton();
    ASSERT_TRUE(walker->setAnimation(0, "2", false));
    driver->advance(0.6);
    walker->clearTracks();
    walker->setBonesToSetupPose();
    EXPECT_FLOAT_EQ(sk.findBone("body")->x, 0.f);
    EXPECT_FLOAT_EQ(sk.findSlot("shadow")->color.a, 0.f);
    walker->setSlotsToSetupPose();
    EXPECT_FLOAT_EQ(sk.findSlot("shadow")->color.a, 1.f);
}
