// Game 2's held cookie when its drag ends without a drop: the finger lifted under the pause
// menu (opened by the back key), or the touch cancelled. The cookie goes home, and the next
// touch, wherever it is, carries nothing.
#include <gtest/gtest.h>

#include <string>

#include "GamePlay.h"
#include "GameTavo01_02.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {

constexpr int kLaunchIndex = 0;
const Vec2 kFarFromTheMachine(60, 560);
const Vec2 kAboveTray(600, 300);
const Vec2 kHighUp(600, 450);  // far above the tray, where no cookie can be picked

enum class Way { BackKeyThenLift, Cancel };
struct EndCase {
    const char* name;
    Way way;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class Game02HeldCookie : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = gameplay::launch<GameTavo01_02>(app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        for (int k = 0; k < GameTavo01_02::kFriends; ++k) {
            ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isPlayEnabled(); }, 10)) << k;
            Node* machine = game->getMachine();
            Rect box = machine->getBoundingBox();
            app.touchDown(machine->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
            app.step();
            app.touchUp(kFarFromTheMachine);
            ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getRightCount() == k + 1; }, 10)) << k;
        }
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isPlayEnabled() && !game->isFirstStage(); }, 15));
    }
    Vec2 placeOnScreen(size_t k) const { return game->convertToWorldSpace(game->getPlaces()[k]->getPosition()); }
    size_t plays(const std::string& asset) const { return app.timesPlayed(asset); }

    AppDriver app;
    GameTavo01_02* game = nullptr;
};

TEST_P(Game02HeldCookie, ADragEndedWithoutADropSendsTheCookieHomeAndTheNextTouchCarriesNothing) {
    const EndCase& c = GetParam();
    Sprite* cookie = game->getCookies()[3];
    const Vec2 home = AppDriver::worldCentre(cookie);

    // Held over the friend whose turn it is: the friend swells under it.
    const Vec2 over = placeOnScreen(0);
    SkeletonNode* friendNode = game->getSkeletons()[0];
    app.touchDown(home);
    app.step();
    app.touchMove(kAboveTray);
    app.step();
    app.touchMove(over);
    app.step();
    ASSERT_EQ(game->getSelectedIndex(), 3);
    ASSERT_EQ(AppDriver::worldCentre(cookie), over);
    ASSERT_FLOAT_EQ(cookie->getScale(), 1.2f);
    ASSERT_FLOAT_EQ(friendNode->getScale(), 1.2f);

    if (c.way == Way::BackKeyThenLift) {
        app.keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen());
        app.touchUp(over);
        app.step();
    } else {
        app.touchCancel(over);
        app.step();
    }
    EXPECT_EQ(game->getRightCount(), 0) << "not given: nothing was dropped";
    EXPECT_EQ(AppDriver::worldCentre(cookie), home) << "home at once";
    EXPECT_FLOAT_EQ(cookie->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(friendNode->getScale(), 1.0f);
    EXPECT_EQ(cookie->getTag(), GameTavo01_02::kTagCookieHome);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    if (c.way == Way::BackKeyThenLift) {
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
        EXPECT_FALSE(game->isPauseMenuOpen());
    }

    // The next touch, high above the tray, drags nothing to the friend whose turn it is.
    app.drag(kHighUp, placeOnScreen(0));
    EXPECT_EQ(AppDriver::worldCentre(cookie), home);
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_EQ(plays("game_Tavo01_02/45_1.mp3"), 0u);
    // The cookies wait to be picked again, bouncing as before.
    EXPECT_TRUE(gameplay::waitUntil(app, [&] { return cookie->getScale() > 1.0f; }, 3.6));

    // And the same cookie, picked again, serves the friend.
    app.drag(home, placeOnScreen(0));
    EXPECT_EQ(game->getRightCount(), 1);
    EXPECT_EQ(cookie->getParent(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, Game02HeldCookie,
                         ::testing::Values(EndCase{"BackKeyThenLiftedUnderTheMenu", Way::BackKeyThenLift},
                                           EndCase{"Cancelled", Way::Cancel}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
