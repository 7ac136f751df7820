// Game 5 while a friend cries: no present moves until the tears are over, whatever thanks
// come meanwhile. Checked where the child sees it (the present's place on the screen) and
// hears it (the audio log).
#include <gtest/gtest.h>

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
constexpr int kSadTrack = 2;
constexpr double kCry = 1.5;  // the sad animation's length in the pack

class Game05Crying : public ::testing::Test {
protected:
    void SetUp() override {
        app = gameplay::bootedApp(false, true);
        game = gameplay::launch<GameTavo01_05>(*app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
    }
    bool waitForPlay(int stage) {
        return gameplay::waitUntil(
            *app, [&] { return game->getStageIndex() == stage && game->isPlayEnabled(); }, 8);
    }
    SkeletonNode* friendAt(size_t i) const { return game->getSkeletons()[i]; }
    Sprite* presentFor(const SkeletonNode* who) const { return game05::presentFor(game, who); }
    Sprite* presentOfNobody() const { return game05::presentOfNobody(game); }
    void give(const Sprite* present, const Node* to) { game05::give(*app, present, to); }
    bool crying(const SkeletonNode* s) const {
        const skeleton::TrackEntry* e = s->getCurrent(kSadTrack);
        return e && e->animation && e->animation->name == "4" && e->completions == 0;
    }
    double lastPlay(const std::string& asset) const {
        double t = -1;
        for (const auto& e : app->audio().eventsOf("play"))
            if (AppDriver::assetName(e.path) == asset) t = e.time;
        return t;
    }
    // Plays stages until one has a present nobody asked for (the first scene has none).
    bool reachStageWithASpareGift() {
        for (int s = 0; s < GameTavo01_05::kStages; ++s) {
            if (!waitForPlay(s)) return false;
            if (presentOfNobody()) return true;
            for (size_t i = 0; i < 2; ++i) give(presentFor(friendAt(i)), friendAt(i));
        }
        return false;
    }

    std::unique_ptr<AppDriver> app;
    GameTavo01_05* game = nullptr;
};

TEST_F(Game05Crying, AThanksDuringAnotherFriendsCryKeepsEveryPresentStillUntilTheCryEnds) {
    ASSERT_TRUE(reachStageWithASpareGift());
    SkeletonNode* a = friendAt(0);
    SkeletonNode* b = friendAt(1);
    const std::string thanksB = "sound/character/" + b->getName() + "_thanks.mp3";

    give(presentFor(a), a);
    const double thanked = app->now();
    give(presentOfNobody(), b);
    ASSERT_TRUE(crying(b));
    const double cried = lastPlay("sound/character/" + b->getName() + "_cry.mp3");
    ASSERT_GT(cried, thanked - 0.1);
    ASSERT_LT(cried - thanked, 1.0) << "the cry starts before the first thanks is over";

    // Past the first friend's thanks, the second still cries: its present stays in the box.
    app->advance(1.05 - (app->now() - thanked));
    ASSERT_TRUE(crying(b));
    Sprite* forB = presentFor(b);
    ASSERT_NE(forB, nullptr);
    const Vec2 inBox = AppDriver::worldCentre(forB);
    app->touchDown(inBox);
    app->step();
    app->touchMove(AppDriver::worldCentre(b));
    app->step();
    EXPECT_EQ(AppDriver::worldCentre(forB), inBox) << "the present does not follow the finger during the cry";
    app->touchUp(AppDriver::worldCentre(b));
    app->step();
    EXPECT_EQ(AppDriver::worldCentre(forB), inBox);
    EXPECT_NE(forB->getTag(), GameTavo01_05::kTagGiven);
    EXPECT_EQ(lastPlay(thanksB), -1) << "no thanks while it cries";
    EXPECT_EQ(game->getGiftCount(), 1);

    // Once the tears are over, the same drag gives the present.
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return !crying(b); }, kCry));
    EXPECT_NEAR(app->now() - cried, kCry, 2 * AppDriver::kFrame);
    app->step();
    give(forB, b);
    EXPECT_EQ(forB->getTag(), GameTavo01_05::kTagGiven);
    EXPECT_GE(lastPlay(thanksB), cried + kCry);
}

// After its cry a friend idles again: its pose keeps changing, frame after frame, rather
// than standing frozen on the cry's last frame.
TEST_F(Game05Crying, AFriendMovesAgainWhenItsCryIsOver) {
    ASSERT_TRUE(reachStageWithASpareGift());
    SkeletonNode* b = friendAt(1);
    EXPECT_GT(gameplay::poseChangesOver(*app, b, 1.0), 30) << "idling before the cry";
    give(presentOfNobody(), b);
    ASSERT_TRUE(crying(b));
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return !crying(b); }, kCry + 0.1));
    EXPECT_GT(gameplay::poseChangesOver(*app, b, 2.0), 60) << "standing frozen after the cry";
}

}  // namespace
