// Game 7's pick areas at their edges, in design space: a colour character is picked within
// reach of where it stands, an animal within reach of the middle of its body.
#include <gtest/gtest.h>

#include <string>

#include "Game07Steps.h"
#include "LayoutRows.h"
#include "MyMenuItem.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {

using game07::kLaunchIndex;
constexpr float kReach = 100.f;

TEST(Game07Areas, ACharacterIsPickedOnlyWithinReachOfItsPickPoint) {
    auto app = gameplay::bootedApp(false, true);
    auto* game = gameplay::launch<GameTavo01_07>(*app, kLaunchIndex);
    ASSERT_NE(game, nullptr);
    auto open = [&](int s) { return game07::waitForStage(*app, game, s); };
    auto clicks = [&] { return app->timesPlayed("sound/snd_click.mp3"); };
    // Up and down: no other character is near in either kind.
    const Vec2 directions[] = {{0, 1}, {0, -1}};
    for (int s = 0; s < 3; ++s) {
        ASSERT_TRUE(open(s)) << s;
        if (s == 0) {
            for (MyMenuItem* c : game->getCards())
                if (c->getTag() == GameTavo01_07::kTagRightCard) app->tap(AppDriver::worldCentre(c));
            continue;
        }
        SCOPED_TRACE(s == 1 ? "colour" : "animal");
        size_t right = 0;
        for (size_t i = 0; i < game->getCharacters().size(); ++i)
            if (game->getCharacters()[i]->getTag() == GameTavo01_07::kTagRightCharacter) right = i;
        // A colour character is picked where it stands, an animal at the middle of its body:
        // half its still picture above its feet.
        SkeletonNode* c = game->getCharacters()[right];
        Vec2 at = AppDriver::worldCentre(c);
        if (s == 2) {
            const std::string file = c->getSkeletonFile();
            at.y += layout::imageSize("animal_" + file.substr(file.size() - 6, 1) + "_full.png").height / 2;
        }
        for (const Vec2& d : directions) {
            const size_t before = clicks();
            app->tap(at + d * (kReach + 1));
            app->step();
            EXPECT_EQ(clicks(), before) << "just beyond reach: nothing picked";
            EXPECT_EQ(game->getStageIndex(), s) << "nor judged";
            app->touchDown(at + d * (kReach - 1));
            EXPECT_EQ(clicks(), before + 1) << "just within reach: picked";
            EXPECT_FLOAT_EQ(game->getCharacters()[right]->getScale(), 1.2f);
            if (d.y > 0) {
                // Slid just out of reach, it is let go and the release judges nothing.
                app->touchMove(at + d * (kReach + 1));
                EXPECT_FLOAT_EQ(game->getCharacters()[right]->getScale(), 1.0f);
                app->touchUp(at + d * (kReach + 1));
                app->step();
                EXPECT_EQ(game->getStageIndex(), s);
            } else {
                app->touchUp(at + d * (kReach - 1));
                app->step();
                EXPECT_EQ(game->getStageIndex(), s + 1) << "judged on release";
            }
        }
    }
}

}  // namespace
