// Game 5's pick and drop areas at their edges, in design space: a present is picked only
// from the box's band and near it, and lands on a friend only within reach of the friend.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Game05Steps.h"
#include "GamePlay.h"
#include "GameTavo01_05.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {

using game05::kLaunchIndex;
constexpr float kReach = 150.f;  // how near a friend a present lands
constexpr float kPick = 80.f;    // how near a present a touch picks it
constexpr float kBand = 114.f;   // the box's band: no pick above it

class Game05Areas : public ::testing::Test {
protected:
    void SetUp() override {
        app = gameplay::bootedApp(false, true);
        game = gameplay::launch<GameTavo01_05>(*app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
    }
    bool waitForPlay(int stage) {
        return gameplay::waitUntil(*app, [&] { return game->getStageIndex() == stage && game->isPlayEnabled(); }, 8);
    }
    Sprite* presentFor(const SkeletonNode* who) const { return game05::presentFor(game, who); }
    Vec2 slotOf(const Sprite* p) const { return game05::slotOf(game, p); }
    size_t plays(const std::string& asset) const { return app->timesPlayed(asset); }
    // Drags `present` to `to`; returns the friend's scale seen while the present is held there.
    float dropAt(Sprite* present, const Vec2& to, const SkeletonNode* watched) {
        app->touchDown(AppDriver::worldCentre(present));
        app->touchMove(to);
        app->step();
        const float held = watched->getScale();
        app->touchUp(to);
        app->step();
        return held;
    }

    std::unique_ptr<AppDriver> app;
    GameTavo01_05* game = nullptr;
};

TEST_F(Game05Areas, APresentIsPickedOnlyInTheBandAndNearIt) {
    ASSERT_TRUE(waitForPlay(0));
    Sprite* p = game->getOptions()[0];
    const Vec2 at = AppDriver::worldCentre(p);
    struct Touch {
        const char* what;
        Vec2 point;
        bool picks;
    } touches[] = {
        {"on the band's top edge", Vec2(at.x, kBand), true},
        {"just above the band", Vec2(at.x, kBand + 1), false},
        {"just inside the reach, beside it", Vec2(at.x + kPick - 1, at.y), true},
        {"just beyond the reach, beside it", Vec2(at.x + kPick + 1, at.y), false},
        {"just inside the reach, up and aside", Vec2(at.x - 55, at.y + 55), true},
    };
    for (const Touch& t : touches) {
        app->touchDown(t.point);
        app->touchMove(Vec2(500, 420));
        app->step();
        EXPECT_EQ(AppDriver::worldCentre(p) == Vec2(500, 420), t.picks) << t.what;
        app->touchUp(Vec2(512, 520));  // far from both friends
        app->step();
        EXPECT_EQ(AppDriver::worldCentre(p), slotOf(p)) << t.what << ": back in its slot";
    }
}

TEST_F(Game05Areas, APresentLandsOnlyWithinReachOfAFriendInEveryDirection) {
    const Vec2 directions[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {0.6f, -0.8f}};
    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForPlay(s));
        SkeletonNode* friends[2] = {game->getSkeletons()[0], game->getSkeletons()[1]};
        for (int i = 0; i < 2; ++i) {
            SkeletonNode* who = friends[i];
            SkeletonNode* other = friends[1 - i];
            const Vec2 centre = AppDriver::worldCentre(who);
            const std::string cry = "sound/character/" + who->getName() + "_cry.mp3";
            for (const Vec2& d : directions) {
                SCOPED_TRACE("friend " + std::to_string(i) + " direction " + std::to_string(d.x) + "," +
                             std::to_string(d.y));
                // Its own present just beyond reach: it goes home, nothing is heard.
                Sprite* right = presentFor(who);
                const size_t wrongSounds = plays("sound/game_base_6.mp3");
                EXPECT_FLOAT_EQ(dropAt(right, centre + d * (kReach + 1), who), 1.0f) << "no lean out of reach";
                EXPECT_EQ(AppDriver::worldCentre(right), slotOf(right));
                EXPECT_EQ(who->getTag(), right->getTag()) << "not served";
                EXPECT_EQ(plays("sound/game_base_6.mp3"), wrongSounds);
                // The other friend's present just within reach: this friend cries.
                const size_t cries = plays(cry);
                EXPECT_FLOAT_EQ(dropAt(presentFor(other), centre + d * (kReach - 1), who), 1.1f) << "leans in reach";
                EXPECT_EQ(plays(cry), cries + 1);
                ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isPlayEnabled(); }, 3));
            }
        }
        // Each friend's own present at the edge of its reach, a different side each stage.
        for (int i = 0; i < 2; ++i) {
            SkeletonNode* who = friends[i];
            const Vec2 d = directions[(s + i) % 5];
            dropAt(presentFor(who), AppDriver::worldCentre(who) + d * (kReach - 1), who);
            EXPECT_EQ(who->getTag(), GameTavo01_05::kTagGiven) << "friend " << i << " served at the edge";
        }
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 2));
    }
}

}  // namespace
