// Game 1's held friend or cargo piece when its drag ends without a drop: the finger lifted
// under the pause menu (opened by the back key), or the touch cancelled. What was held goes
// back to its place, and the next touch, wherever it is, carries nothing.
#include <gtest/gtest.h>

#include <functional>

#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;

namespace {

constexpr int kLaunchIndex = 2;
const Vec2 kHighUp(512, 560);  // above everything a child can pick in either turn

enum class Way { BackKeyThenLift, Cancel };
struct EndCase {
    const char* name;
    bool cargo;  // the cargo turn, else the vehicle turn
    Way way;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class Game01HeldPiece : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        game = gameplay::launch<GameTavo01_01>(app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(waitFor(true));
    }
    bool waitFor(bool vehicles) {
        return gameplay::waitUntil(
            app, [&] { return game->isPlayEnabled() && game->isVehicleStage() == vehicles; }, 10);
    }
    Node* freeRightPlace() const {
        for (Node* place : game->getSlotNodes())
            if (place->getTag() >= 0 && place->getTag() <= 2) return place;
        return nullptr;
    }
    Vec2 onFirst(const Vec2& local) const { return game->getFirstLayer()->convertToWorldSpace(local); }
    Vec2 cartPoint() const {
        Rect box = game->getCart()->getBoundingBox();
        return game->getSecondLayer()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
    }
    void rideAll() {
        for (Sprite* button : game->getCharacterButtons()) {
            Node* place = freeRightPlace();
            ASSERT_NE(place, nullptr);
            app.drag(AppDriver::worldCentre(button), onFirst(place->getPosition()));
        }
    }

    AppDriver app;
    GameTavo01_01* game = nullptr;
};

TEST_P(Game01HeldPiece, ADragEndedWithoutADropPutsThePieceBackAndTheNextTouchCarriesNothing) {
    const EndCase& c = GetParam();
    if (c.cargo) {
        rideAll();
        ASSERT_TRUE(waitFor(false));
    }
    // What is held, and where a drop would be right.
    Sprite* held = nullptr;
    Vec2 target;
    float restScale = 1.0f;
    Node* highlightable = nullptr;
    if (c.cargo) {
        for (size_t i = 0; i < game->getCargoPieces().size() && !held; ++i)
            if (game->getCargoPieces()[i]->getTag() == GameTavo01_01::kPieceTarget) {
                held = game->getCargoPieces()[i];
                restScale = game->getSlotNodes()[i]->getTag() == GameTavo01_01::kPlaceUpperRow ? 0.9f : 1.0f;
            }
        target = cartPoint();
    } else {
        held = game->getCharacterButtons()[0];
        Node* place = freeRightPlace();
        ASSERT_NE(place, nullptr);
        target = onFirst(place->getPosition());
        highlightable = game->getVehicles()[static_cast<size_t>(game->getSlotNodes().indexOf(place))];
    }
    ASSERT_NE(held, nullptr);
    const Vec2 home = AppDriver::worldCentre(held);

    app.touchDown(home);
    app.step();
    app.touchMove(target);
    app.step();
    ASSERT_NE(game->getSelectedIndex(), -1);
    ASSERT_EQ(AppDriver::worldCentre(held), target);
    if (highlightable) {
        ASSERT_FLOAT_EQ(highlightable->getScale(), 1.2f) << "the vehicle swells under the friend";
    }

    if (c.way == Way::BackKeyThenLift) {
        app.keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen());
        app.touchUp(target);
        app.step();
    } else {
        app.touchCancel(target);
        app.step();
    }
    EXPECT_EQ(AppDriver::worldCentre(held), home) << "back in its place at once";
    EXPECT_FLOAT_EQ(held->getScale(), restScale);
    EXPECT_EQ(held->getLocalZOrder(), 0);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    if (highlightable) {
        EXPECT_FLOAT_EQ(highlightable->getScale(), 1.0f);
    }
    if (c.way == Way::BackKeyThenLift) {
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    }

    // The next touch, far from every piece, moves nothing to where it would count.
    app.drag(kHighUp, target);
    EXPECT_EQ(AppDriver::worldCentre(held), home);
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_TRUE(held->isVisible());

    // Picked again, the same piece counts.
    app.drag(home, target);
    EXPECT_EQ(game->getRightCount(), 1);
    EXPECT_FALSE(held->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Game01HeldPiece,
    ::testing::Values(EndCase{"FriendBackKeyThenLiftedUnderTheMenu", false, Way::BackKeyThenLift},
                      EndCase{"FriendCancelled", false, Way::Cancel},
                      EndCase{"CargoBackKeyThenLiftedUnderTheMenu", true, Way::BackKeyThenLift},
                      EndCase{"CargoCancelled", true, Way::Cancel}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
