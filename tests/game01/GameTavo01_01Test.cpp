// Game 1 played from the main menu like a child would: right answers are found by reading
// the scene (place tags, piece tags), never by fixing the random seed.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "GameScene.h"
#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "MainScene.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;

namespace {

constexpr float W = 1024.f;
constexpr float H = 614.f;
// Two and a half frames of tolerance for event times, since the app moves on in whole frames and
// an event can land a frame or so away from its nominal time.
constexpr double kSlack = 2.5 * AppDriver::kFrame;

// Drives the real app from boot through the main menu, then plays by dragging between points
// worked out from the nodes' current positions. The game pointer is only borrowed from the running
// scene, so it must not be used once the game has been left.
class Game01 : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use game
        // without checking it for null.
        ASSERT_TRUE(app.settleNetwork());
        MainScene* menu = app.runningLayer<MainScene>();
        ASSERT_NE(menu, nullptr);
        app.tap(AppDriver::worldCentre(menu->getGameIcons()[2]));
        launchedAt = app.now();
        app.advance(3.2);  // the fade from the menu
        game = app.runningLayer<GameTavo01_01>();
        ASSERT_NE(game, nullptr);
    }

    // Counts app time in frames, not real time. The condition is checked before each step, so no
    // frame passes if it already holds, and once more at the end so that the last step counts too.
    bool waitUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += AppDriver::kFrame) {
            if (done()) return true;
            app.step();
        }
        return done();
    }
    // Both conditions are needed: play is switched off as soon as a turn ends, while the next one
    // is still on its way in. The 10 s limit leaves room for the longest change the tests expect,
    // about 7 s.
    bool waitForVehicles() {
        return waitUntil([&] { return game->isPlayEnabled() && game->isVehicleStage(); }, 10);
    }
    bool waitForCargo() {
        return waitUntil([&] { return game->isPlayEnabled() && !game->isVehicleStage(); }, 10);
    }
    // A place or piece of a turn, where a finger would put it.
    static Vec2 onScreen(Layer* layer, const Vec2& local) { return layer->convertToWorldSpace(local); }
    // Returns the first match in slot order, or null if there is none. Drops change the tags, so
    // ask again after each drop instead of keeping the result.
    Node* placeWith(const std::function<bool(int)>& tagMatches) {
        for (Node* place : game->getSlotNodes())
            if (tagMatches(place->getTag())) return place;
        return nullptr;
    }
    Sprite* freeButton() {
        for (Sprite* b : game->getCharacterButtons())
            if (b->getTag() != GameTavo01_01::kButtonRiding) return b;
        return nullptr;
    }
    size_t buttonIndex(Sprite* b) { return static_cast<size_t>(game->getCharacterButtons().indexOf(b)); }
    // The cart's box is in the second layer's coordinates, so its middle is converted to the
    // screen point a finger would use. It is worked out on each call because the layer slides
    // between turns.
    Vec2 cartPoint() {
        Rect box = game->getCart()->getBoundingBox();
        return onScreen(game->getSecondLayer(), Vec2(box.getMidX(), box.getMidY()));
    }
    // Matches part of the asset name and keeps the order of playing, so "narr_bus_" collects the
    // narration of every colour, one entry for each time it played.
    std::vector<VirtualAudioDevice::Event> playsMatching(const std::string& part) {
        std::vector<VirtualAudioDevice::Event> out;
        for (const auto& e : app.audio().eventsOf("play"))
            if (AppDriver::assetName(e.path).find(part) != std::string::npos) out.push_back(e);
        return out;
    }
    size_t plays(const std::string& asset) { return app.timesPlayed(asset); }

    // Puts every free character on a vehicle of the target colour; returns when the turn ends.
    void rideAll() {
        while (Sprite* button = freeButton()) {
            // Tags 0 to 2 mark a free vehicle of the target colour. A right drop changes the tag
            // to kPlaceTaken, so each pass finds another vehicle.
            Node* place = placeWith([](int tag) { return tag >= 0 && tag <= 2; });
            ASSERT_NE(place, nullptr);
            const int before = game->getRightCount();
            // Places and vehicles share their indexes, so the place's index also finds the vehicle
            // that should now carry the rider.
            const size_t index = static_cast<size_t>(game->getSlotNodes().indexOf(place));
            app.drag(AppDriver::worldCentre(button), onScreen(game->getFirstLayer(), place->getPosition()));
            EXPECT_EQ(place->getTag(), GameTavo01_01::kPlaceTaken);
            EXPECT_FALSE(button->isVisible());
            EXPECT_EQ(game->getVehicles()[index]->getChildrenCount(), 1u) << "the rider sits on the vehicle";
            // With 3 riders seated before this drop, it was the fourth and last. The turn is over
            // then, so the check is that play has stopped, not that the count has gone up.
            if (before == 3) {
                EXPECT_FALSE(game->isPlayEnabled()) << "the turn ends";
                return;
            }
            EXPECT_EQ(game->getRightCount(), before + 1);
        }
    }
    // Puts the three target pieces into the cart.
    void loadCart() {
        // Only pieces tagged as targets are dragged. The count runs 0, 1, 2 before the three
        // drops, so the one that starts from 2 ends the turn and returns.
        for (Sprite* piece : game->getCargoPieces()) {
            if (piece->getTag() != GameTavo01_01::kPieceTarget) continue;
            const int before = game->getRightCount();
            app.drag(AppDriver::worldCentre(piece), cartPoint());
            EXPECT_EQ(piece->getTag(), GameTavo01_01::kPieceInCart);
            EXPECT_FALSE(piece->isVisible());
            if (before == 2) {
                EXPECT_FALSE(game->isPlayEnabled());
                return;
            }
            EXPECT_EQ(game->getRightCount(), before + 1);
        }
    }

    AppDriver app;
    GameTavo01_01* game = nullptr;
    double launchedAt = 0;
};

TEST_F(Game01, StartsWithFourFriendsAndTenVehiclesOnTheVehicleTurn) {
    ASSERT_TRUE(waitForVehicles());
    EXPECT_EQ(game->getStageIndex(), 0);
    ASSERT_EQ(game->getCharacterButtons().size(), 4u);
    const Vec2 homes[4] = {{210, 79}, {418, 79}, {631, 79}, {840, 79}};
    std::set<std::string> frames;
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(game->getCharacterButtons()[k]->getPosition(), homes[k]);
        EXPECT_EQ(game->getCharacterButtons()[k]->getOpacity(), 255);
    }
    ASSERT_EQ(game->getSlotNodes().size(), 10u);
    ASSERT_EQ(game->getVehicles().size(), 10u);
    int target = 0, other = 0;
    for (size_t i = 0; i < 10; ++i) {
        Node* place = game->getSlotNodes()[i];
        EXPECT_EQ(game->getVehicles()[i]->getPosition(), place->getPosition());
        // The target colour fills the first four places and other colours the remaining six. Four
        // places share the three tags 0 to 2, so at least two carry the same tag, and a tag alone
        // doesn't identify a vehicle.
        if (i < 4) {
            EXPECT_GE(place->getTag(), 0) << i;
            EXPECT_LE(place->getTag(), 2) << i;
            ++target;
        } else {
            EXPECT_EQ(place->getTag(), GameTavo01_01::kPlaceOtherColour) << i;
            ++other;
        }
    }
    EXPECT_EQ(target, 4);
    EXPECT_EQ(other, 6);
    EXPECT_NE(game->getFirstLayer()->getChildByTag(GameTavo01_01::kTagCaption), nullptr);
    EXPECT_EQ(game->getFirstLayer()->getChildByTag(GameTavo01_01::kTagStrip)->getOpacity(), 255);
}

TEST_F(Game01, WrongDropsNeverAdvance) {
    ASSERT_TRUE(waitForVehicles());
    Sprite* button = game->getCharacterButtons()[0];
    const Vec2 home = button->getPosition();

    // Another colour: the cross flashes there, the friend goes home.
    Node* wrong = placeWith([](int tag) { return tag == GameTavo01_01::kPlaceOtherColour; });
    ASSERT_NE(wrong, nullptr);
    app.drag(AppDriver::worldCentre(button), onScreen(game->getFirstLayer(), wrong->getPosition()));
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_EQ(button->getPosition(), home);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    EXPECT_TRUE(game->getWrongMark()->isVisible());
    EXPECT_EQ(game->getWrongMark()->getPosition(), wrong->getPosition());
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 1u);
    // The cross is still showing right after the drop and must be gone 1.1 s later.
    app.advance(1.1);
    EXPECT_FALSE(game->getWrongMark()->isVisible());

    // An empty spot between the rows: nothing but the way home.
    app.drag(AppDriver::worldCentre(button), Vec2(512, 326));
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_EQ(button->getPosition(), home);
    // The count is still 1 from the wrong colour above, so a drop on an empty spot makes no such
    // sound.
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 1u);

    // A vehicle already taken.
    Node* right = placeWith([](int tag) { return tag >= 0 && tag <= 2; });
    app.drag(AppDriver::worldCentre(button), onScreen(game->getFirstLayer(), right->getPosition()));
    ASSERT_EQ(game->getRightCount(), 1);
    // The first button is riding now, so the second friend tries the vehicle that was just taken.
    Sprite* next = game->getCharacterButtons()[1];
    const Vec2 nextHome = next->getPosition();
    app.drag(AppDriver::worldCentre(next), onScreen(game->getFirstLayer(), right->getPosition()));
    EXPECT_EQ(game->getRightCount(), 1);
    EXPECT_EQ(next->getPosition(), nextHome);
    EXPECT_TRUE(next->isVisible());

    // Only the first finger counts.
    app.touchDown(AppDriver::worldCentre(next), 1);
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), -1);
    app.touchUp(AppDriver::worldCentre(next), 1);
}

// The cargo friends cheer or cry once and idle again after it: their poses keep changing
// rather than standing on the reaction's last frame.
TEST_F(Game01, TheCargoFriendsIdleAgainAfterCryingAndCheering) {
    ASSERT_TRUE(waitForVehicles());
    rideAll();
    ASSERT_TRUE(waitForCargo());
    std::vector<skeleton::SkeletonNode*> friends;
    for (Node* n : game->getSecondLayer()->getChildren())
        if (auto* s = dynamic_cast<skeleton::SkeletonNode*>(n)) friends.push_back(s);
    ASSERT_EQ(friends.size(), 2u);
    // A piece already in the cart no longer has the target tag and would pass for a wrong one, so
    // hidden pieces are left out.
    auto firstOf = [&](bool target) {
        for (Sprite* p : game->getCargoPieces())
            if ((p->getTag() == GameTavo01_01::kPieceTarget) == target && p->isVisible()) return p;
        // The cast gives both returns the type Sprite*; a bare nullptr would keep the lambda's
        // return type from being deduced.
        return static_cast<Sprite*>(nullptr);
    };
    // The wrong piece comes first and only one right piece follows, which leaves the count at 1 of
    // 3. The turn therefore goes on, and the friends stay on stage to be watched.
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "cheering" : "crying");
        Sprite* piece = firstOf(right);
        ASSERT_NE(piece, nullptr);
        app.drag(AppDriver::worldCentre(piece), cartPoint());
        app.advance(1.6);  // the reactions' 1.5 s
        // More than 50 pose changes within one second mean that the pose moves on nearly all the
        // time, which a friend held on its last frame could not reach.
        for (skeleton::SkeletonNode* f : friends)
            EXPECT_GT(gameplay::poseChangesOver(app, f, 1.0), 50) << f->getSkeletonFile() << " stands frozen";
    }
}

TEST_F(Game01, AWrongCargoMakesBothCryAndGoesBackToItsPlace) {
    ASSERT_TRUE(waitForVehicles());
    rideAll();
    ASSERT_TRUE(waitForCargo());
    ASSERT_EQ(game->getCargoPieces().size(), 12u);
    int targets = 0;
    for (Sprite* p : game->getCargoPieces()) targets += p->getTag() == GameTavo01_01::kPieceTarget;
    EXPECT_EQ(targets, 3);
    // Three of the twelve pieces are targets, so the search for a wrong one always stops within
    // the list.
    size_t wrongIndex = 0;
    while (game->getCargoPieces()[wrongIndex]->getTag() == GameTavo01_01::kPieceTarget) ++wrongIndex;
    Sprite* piece = game->getCargoPieces()[wrongIndex];
    // The slot list now holds the cargo turn's places, in the same order as the pieces, so the
    // same index gives the place this piece must go back to.
    Node* place = game->getSlotNodes()[wrongIndex];
    app.drag(AppDriver::worldCentre(piece), cartPoint());
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_EQ(piece->getPosition(), place->getPosition());
    // Pieces in the upper row rest at a scale of 0.9 and the others at 1.0, so going home has to
    // restore the scale as well as the position.
    EXPECT_FLOAT_EQ(piece->getScale(), place->getTag() == GameTavo01_01::kPlaceUpperRow ? 0.9f : 1.0f);
    EXPECT_TRUE(game->getWrongMark()->isVisible());
    EXPECT_EQ(plays("sound/character/grum_cry.mp3"), 1u);
    EXPECT_EQ(plays("sound/character/nessa_cry.mp3"), 1u);
    // Dropped beside the cart: back home without a sound.
    app.drag(AppDriver::worldCentre(piece), Vec2(600, 500));
    EXPECT_EQ(piece->getPosition(), place->getPosition());
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 1u);
}

TEST_F(Game01, ThreeCyclesToTheEndingAndBackToTheMainMenu) {
    std::vector<double> turnEnds;  // when each cargo turn's last piece went in
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(waitForVehicles()) << cycle;
        EXPECT_EQ(game->getStageIndex(), cycle);
        EXPECT_FLOAT_EQ(game->getFirstLayer()->getPositionX(), 0.f);
        rideAll();
        // rideAll returns right after the fourth drop, so this is the moment the turn ended, and
        // the 6 s below are counted from it.
        const double vehiclesDone = app.now();
        ASSERT_TRUE(waitForCargo()) << cycle;
        EXPECT_NEAR(app.now() - vehiclesDone, 6.0, 0.1) << "the cargo turn slides in 5..6 s later";
        EXPECT_FLOAT_EQ(game->getSecondLayer()->getPositionX(), 0.f);
        loadCart();
        turnEnds.push_back(app.now());
        // The third cargo turn leads to the ending, so no vehicle turn is awaited after it.
        if (cycle < 2) {
            ASSERT_TRUE(waitForVehicles());
            EXPECT_NEAR(app.now() - turnEnds.back(), 7.0, 0.1) << "play starts when the strip has faded in";
        }
    }

    // The narration: 2 s into cycle 0, 5 s after each later turn was built (1 s after the cargo).
    auto music = playsMatching("sound/play0.mp3");
    ASSERT_EQ(music.size(), 1u);
    auto bus = playsMatching("narr_bus_");
    auto cart = playsMatching("narr_cart_");
    ASSERT_EQ(bus.size(), 3u);
    ASSERT_EQ(cart.size(), 3u);
    // The start of the game's music serves as time zero for the first cycle, which has no earlier
    // cargo turn to count from.
    EXPECT_NEAR(bus[0].time - music[0].time, 2.0, kSlack);
    EXPECT_NEAR(bus[1].time - turnEnds[0], 6.0, kSlack);
    EXPECT_NEAR(bus[2].time - turnEnds[1], 6.0, kSlack);
    std::set<std::string> busColours, cartColours;
    for (const auto& e : bus) busColours.insert(AppDriver::assetName(e.path));
    for (const auto& e : cart) cartColours.insert(AppDriver::assetName(e.path));
    EXPECT_EQ(busColours.size(), 3u) << "three different vehicle colours";
    EXPECT_EQ(cartColours.size(), 3u) << "three different cargo colours";
    // The colour lists are in order of play, so entry i must name the narration heard in cycle i,
    // for the vehicles and for the cargo alike.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AppDriver::assetName(bus[static_cast<size_t>(i)].path),
                  "game_Tavo01_01/narr_bus_" + game->getBusColors()[static_cast<size_t>(i)] + ".mp3");
        EXPECT_EQ(AppDriver::assetName(cart[static_cast<size_t>(i)].path),
                  "game_Tavo01_01/narr_cart_" + game->getCartColors()[static_cast<size_t>(i)] + ".mp3");
    }

    // The ending 5 s after the last piece.
    app.advance(turnEnds.back() + 4.9 - app.now());
    EXPECT_EQ(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    app.advance(0.2);
    ASSERT_NE(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    EXPECT_TRUE(game->isEndingShown());
    EXPECT_EQ(plays("sound/end.mp3"), 1u);
    EXPECT_EQ(plays("sound/game_base_4.mp3"), 1u);
    const Vec2 middle(W / 2, H / 2);
    app.tap(middle);
    // The ending came about 5 s after the last piece and the first tap at 5.1 s. This wait brings
    // the second tap to about 2.6 s into the ending, still too early; the further 0.5 s below
    // makes it about 3.1 s, past the 3 s wait.
    app.advance(2.5);
    app.tap(middle);
    EXPECT_FALSE(game->isLeaving()) << "the middle button waits 3 s";
    EXPECT_EQ(plays("game_Tavo01_01/narr_ed.mp3"), 1u);
    app.advance(0.5);
    app.tap(middle);
    EXPECT_TRUE(game->isLeaving());
    app.advance(1.1);
    app.advance(3.1);
    // The game's scene has been replaced by now, so the running layer is looked up again and the
    // old game pointer is left alone.
    EXPECT_EQ(app.runningLayer<GameTavo01_01>(), nullptr);
    MainScene* menu = app.runningLayer<MainScene>();
    ASSERT_NE(menu, nullptr);
    // One play belongs to the menu the app booted into and the second to the menu built on the way
    // back.
    EXPECT_EQ(plays("sound/back.mp3"), 2u) << "a new main menu";
}

}  // namespace
