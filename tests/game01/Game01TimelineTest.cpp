// Game 1 as a child sees and hears it, step by step in time; the draws over many seeds;
// where a friend or a piece of cargo is taken.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "LayoutRows.h"
#include "RandomSeed.h"
#include "Timeline.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using timeline::Kind;
using timeline::Row;

namespace {

constexpr int kLaunchIndex = 2;
const Vec2 kHomes[4] = {{210, 79}, {418, 79}, {631, 79}, {840, 79}};

class Game01Timeline : public ::testing::Test {
protected:
    void TearDown() override { RandomSeed::setSource(nullptr); }

    void start(bool sound = true) {
        app = gameplay::bootedApp(false, sound);
        rec = std::make_unique<timeline::Recorder>(*app);
        game = gameplay::launch<GameTavo01_01>(*app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        const auto music = rec->firstTime(Kind::Play, "sound/play0.mp3");
        if (music) rec->setOrigin(*music);
    }
    bool waitForPlay(bool vehicles) {
        return gameplay::waitUntil(*app, [&] { return game->isPlayEnabled() && game->isVehicleStage() == vehicles; }, 10);
    }
    // A finger drags from `from` to `to`; the mark is set as it lifts.
    void dropAt(const Vec2& from, const Vec2& to, const std::string& mark) {
        app->touchDown(from);
        app->step();
        for (int i = 1; i <= 4; ++i) {
            app->touchMove(from + (to - from) * (static_cast<float>(i) / 4.f));
            app->step();
        }
        rec->mark(mark);
        app->touchUp(to);
        app->step();
    }
    Vec2 onFirst(const Vec2& local) const { return game->getFirstLayer()->convertToWorldSpace(local); }
    Vec2 onSecond(const Vec2& local) const { return game->getSecondLayer()->convertToWorldSpace(local); }
    Vec2 cartPoint() const {
        Rect box = game->getCart()->getBoundingBox();
        return onSecond(Vec2(box.getMidX(), box.getMidY()));
    }
    std::string text(const std::string& key) const { return "label \"" + game->getStoryText(key) + "\""; }

    std::unique_ptr<AppDriver> app;
    std::unique_ptr<timeline::Recorder> rec;
    GameTavo01_01* game = nullptr;
};

TEST_F(Game01Timeline, ThreeCyclesOfVehiclesAndCargoToTheEnding) {
    RandomSeed::setSource([] { return 1u; });
    start();
    std::vector<Row> rows = {
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
    };
    for (int c = 0; c < 3; ++c) {
        const std::string cs = std::to_string(c);
        // The vehicle turn, built at once in cycle 0, 1 s after the last cargo later.
        const std::string built = c == 0 ? std::string() : "cargo " + std::to_string(c - 1);
        const double b = c == 0 ? 0.0 : 1.0;
        const double t = c == 0 ? 0.0 : 5.0;  // when it is in view and fades in
        const std::string colour = game->getBusColors()[static_cast<size_t>(c)];
        rows.push_back(Row("the colour is named").when(built, b + (c == 0 ? 2.0 : t))
                           .plays("game_Tavo01_01/narr_bus_" + colour + ".mp3"));
        rows.push_back(Row("the caption's colour word fades in").when(built, b + t).fades(text(colour)).to(255).lasting(1.0));
        rows.push_back(Row("the strip fades in").when(built, b + t).fades("colour 0,217,173").to(255).lasting(1.0));
        rows.push_back(Row("the four friends fade in").when(built, b + t).fades("a_*.png").to(255).lasting(1.0).times(4));
        if (c > 0)  // in cycle 0 the first drag comes before the first swell
            for (int k = 0; k < 4; ++k)
                rows.push_back(Row("and swell one after another, still out of view").when(built, b + 3.0 + 0.1 * k)
                                   .scales("a_*.png").where(kHomes[k] + Vec2(W, 0)).to(1.1f).lasting(0.1));
        if (c > 0)
            rows.push_back(Row("the turn slides in over 1 s").when(built, b + 4.0).moves("colour 0,217,173").lasting(1.0)
                               .toward(Vec2(W / 2, 79)));
        ASSERT_TRUE(waitForPlay(true)) << c;

        // One friend on a vehicle of another colour, then each on one of the named colour.
        Sprite* first = game->getCharacterButtons()[0];
        Node* wrongPlace = nullptr;
        for (Node* p : game->getSlotNodes())
            if (p->getTag() == GameTavo01_01::kPlaceOtherColour) wrongPlace = p;
        ASSERT_NE(wrongPlace, nullptr);
        dropAt(AppDriver::worldCentre(first), onFirst(wrongPlace->getPosition()), "wrong vehicle " + cs);
        app->advance(c == 0 ? 3.5 : 1.1);
        if (c == 0)
            for (int k = 0; k < 4; ++k)
                rows.push_back(Row("after a drop the friends swell again in turn").when("wrong vehicle 0", 3.0 + 0.1 * k)
                                   .scales("a_*.png").where(kHomes[k]).to(1.1f).lasting(0.1));
        rows.push_back(Row("another colour: the wrong sound").when("wrong vehicle " + cs, 0).plays("sound/game_base_6.mp3"));
        rows.push_back(Row("the cross there fades in over 0.5 s").when("wrong vehicle " + cs, 0).fades("x.png")
                           .where(onFirst(wrongPlace->getPosition())).to(255).lasting(0.5));
        rows.push_back(Row("and out over 0.5 s").when("wrong vehicle " + cs, 0.5).fades("x.png").to(0).lasting(0.5));
        rows.push_back(Row("the friend goes home").when("wrong vehicle " + cs, 0).moves("a_*.png").toward(kHomes[0]));
        for (size_t k = 0; k < 4; ++k) {
            Sprite* button = game->getCharacterButtons()[k];
            Node* place = game->getSlotNodes()[k];
            skeleton::SkeletonNode* vehicle = game->getVehicles()[k];
            const std::string who = timeline::Recorder::nameOf(button).substr(2, std::string::npos);
            const std::string key = who.substr(0, who.size() - 4);
            const std::string ride = "ride " + cs + std::to_string(k);
            const Vec2 at = onFirst(place->getPosition());
            dropAt(AppDriver::worldCentre(button), at, ride);
            app->advance(0.4);
            rows.push_back(Row("the friend's cheer").when(ride, 0).plays("sound/character/" + key + "_yaho.mp3"));
            rows.push_back(Row("the vehicle swells under the finger").when(ride, -0.1).scales(vehicle->getSkeletonFile())
                               .to(1.2f).within(0.1));
            rows.push_back(Row("the button goes").when(ride, 0).goes("a_" + key + ".png"));
            rows.push_back(Row("the rider fades in over 0.5 s").when(ride, 0).fades("b_" + key + "_*.png").to(255).lasting(0.5));
            rows.push_back(Row("the vehicle jumps 30 points").when(ride, 0).moves(vehicle->getSkeletonFile()).lasting(0.3)
                               .toward(at + Vec2(0, 30), 1.0f));
            rows.push_back(Row("the burst's sound").when(ride, 0).plays("sound/ui_base_4.mp3"));
            rows.push_back(Row("its nine stars at the vehicle").when(ride, 0).appears("blingbling.png").where(at, 5).times(9));
        }
        const std::string vehicles = "ride " + cs + "3";
        rows.push_back(Row("four on board: the cheer 2 s later").when(vehicles, 2.0).plays("sound/game_base_7.mp3"));
        rows.push_back(Row("the field twinkles").when(vehicles, 2.0).plays("sound/twinkle.mp3"));
        rows.push_back(Row("over most of the screen").when(vehicles, 0).appears("twinkle.png").times(170));
        rows.push_back(Row("the strip fades out").when(vehicles, 1.0).fades("colour 0,217,173").to(0).lasting(1.0));
        rows.push_back(Row("the caption fades out").when(vehicles, 1.0).fades(text(colour)).to(0).lasting(1.0));
        rows.push_back(Row("the cargo turn is built 1 s later").when(vehicles, 1.0).appears("game_Tavo01_01/2_back.jpg"));
        rows.push_back(Row("and slides in over 1 s").when(vehicles, 5.0).moves("game_Tavo01_01/2_back.jpg").lasting(1.0)
                           .toward(Vec2(0, 0)));
        rows.push_back(Row("the vehicles slide out").when(vehicles, 5.0).moves("colour 0,217,173").lasting(1.0)
                           .toward(Vec2(-W / 2, 79), 20));
        rows.push_back(Row("and go").when(vehicles, 6.0).goes("game_Tavo01_01/*_*.json").times(10));

        // The cargo turn: a wrong piece, then the three of the named colour.
        ASSERT_TRUE(waitForPlay(false)) << c;
        const std::string cargoColour = game->getCartColors()[static_cast<size_t>(c)];
        rows.push_back(Row("the cargo colour is named").when(vehicles, 6.0).plays("game_Tavo01_01/narr_cart_" + cargoColour + ".mp3"));
        rows.push_back(Row("its caption fades in").when(vehicles, 6.0).fades(text(cargoColour)).to(255).lasting(1.0));
        size_t wrongPiece = 0;
        while (game->getCargoPieces()[wrongPiece]->getTag() == GameTavo01_01::kPieceTarget) ++wrongPiece;
        const Vec2 wrongHome = onSecond(game->getSlotNodes()[wrongPiece]->getPosition());
        const std::string wrongFrame = timeline::Recorder::nameOf(game->getCargoPieces()[wrongPiece]);
        dropAt(AppDriver::worldCentre(game->getCargoPieces()[wrongPiece]), cartPoint(), "wrong cargo " + cs);
        app->advance(1.6);
        const std::string wc = "wrong cargo " + cs;
        rows.push_back(Row("another colour: the wrong sound").when(wc, 0).plays("sound/game_base_6.mp3"));
        rows.push_back(Row("grum cries").when(wc, 0).plays("sound/character/grum_cry.mp3"));
        rows.push_back(Row("nessa cries").when(wc, 0).plays("sound/character/nessa_cry.mp3"));
        rows.push_back(Row("grum's crying on track 2").when(wc, 0).animates("game_Tavo01_01/a_grum.json", 2, "3"));
        rows.push_back(Row("nessa's on track 1").when(wc, 0).animates("game_Tavo01_01/a_nessa.json", 1, "3"));
        rows.push_back(Row("the cross on the cart").when(wc, 0).fades("x.png").where(Vec2(250, H - 481)).to(255).lasting(0.5));
        rows.push_back(Row("the piece goes back to its place").when(wc, 0).moves(wrongFrame).toward(wrongHome)
                           .within(0.5));
        rows.push_back(Row("grum stands again when the cry ends").when(wc, 1.5).animates("game_Tavo01_01/a_grum.json", 0, "1"));
        int loaded = 0;
        for (size_t i = 0; i < game->getCargoPieces().size(); ++i) {
            Sprite* piece = game->getCargoPieces()[i];
            if (piece->getTag() != GameTavo01_01::kPieceTarget) continue;
            const std::string load = "load " + cs + std::to_string(loaded);
            const std::string frame = timeline::Recorder::nameOf(piece);
            dropAt(AppDriver::worldCentre(piece), cartPoint(), load);
            app->advance(loaded < 2 ? 1.6 : 0.2);
            rows.push_back(Row("both cheer").when(load, 0).plays("sound/character/grum_yaho.mp3"));
            rows.push_back(Row("both cheer").when(load, 0).plays("sound/character/nessa_yaho.mp3"));
            rows.push_back(Row("grum jumps on track 2").when(load, 0).animates("game_Tavo01_01/a_grum.json", 2, "2"));
            rows.push_back(Row("nessa on track 1").when(load, 0).animates("game_Tavo01_01/a_nessa.json", 1, "2"));
            rows.push_back(Row("the piece leaves the board").when(load, 0).goes(frame));
            rows.push_back(Row("and drops into the cart").when(load, 0).appears(frame).inFrontOf("game_Tavo01_01/2_back.jpg"));
            rows.push_back(Row("the cart squashes").when(load, 0).scales("c.png").to(0.9f).lasting(0.1));
            rows.push_back(Row("a burst at the cart").when(load, 0).appears("blingbling.png").where(Vec2(250, H - 481), 5).times(9));
            ++loaded;
        }
        ASSERT_EQ(loaded, 3);
        const std::string cargo = "cargo " + cs;
        rec->mark(cargo, rec->markTime("load " + cs + "2"));
        rows.push_back(Row("three in the cart: the cheer 2 s later").when(cargo, 2.0).plays("sound/game_base_7.mp3"));
        rows.push_back(Row("the field twinkles").when(cargo, 2.0).plays("sound/twinkle.mp3"));
        rows.push_back(Row("the caption fades out").when(cargo, 1.0).fades(text(cargoColour)).to(0).lasting(1.0));
        if (c < 2) {
            rows.push_back(Row("the cargo slides out").when(cargo, 5.0).moves("game_Tavo01_01/2_back.jpg").lasting(1.0)
                               .toward(Vec2(-W, 0), 20));
            rows.push_back(Row("and goes").when(cargo, 6.0).goes("game_Tavo01_01/2_back.jpg"));
        }
    }
    app->advance(7.0);
    rows.push_back(Row("the ending 5 s after the last piece").when("cargo 2", 5.0).appears("colour 0,0,0")
                       .tag(GameScene::kTagEndingLayer));
    rows.push_back(Row("its narration 1.5 s in").when("cargo 2", 6.5).plays("game_Tavo01_01/narr_ed.mp3"));
    rows.push_back(Row("the story low on the screen: no slots").when("cargo 2", 5.0).appears("label *")
                       .where(Vec2(W / 2, 80)));
    EXPECT_TRUE(rec->matches(rows));
}

}  // namespace
