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
// Where the friends stand, from left to right. Later vehicle turns are built one screen width to
// the right, so their rows add W to these points.
const Vec2 kHomes[4] = {{210, 79}, {418, 79}, {631, 79}, {840, 79}};
// Vehicles and cargo have separate tables because one word can have two inks: green is 47,157,39
// for a vehicle and 0,255,0 for cargo. Lookups use at(), so a colour missing here throws and fails
// the test.
const std::map<std::string, Color4B> kVehicleInks = {
    {"black", {0, 0, 0, 255}}, {"blue", {0, 84, 255, 255}},       {"green", {47, 157, 39, 255}},
    {"red", {255, 0, 0, 255}}, {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}}};
const std::map<std::string, Color4B> kCargoInks = {
    {"green", {0, 255, 0, 255}}, {"orange", {255, 127, 0, 255}}, {"red", {255, 0, 0, 255}}, {"yellow", {255, 255, 0, 255}}};

// The tests share one pattern: start() boots the app and attaches a recorder, dropAt() plays and
// leaves a named mark at each lift, and expected rows are timed from those marks. The recorder
// compares all the rows in one go at the end, so rows may be written before or after the moment
// they describe.
class Game01Timeline : public ::testing::Test {
protected:
    // The source is set through a static call and would outlast the fixture, so each test's lambda
    // is taken out here.
    void TearDown() override { RandomSeed::setSource(nullptr); }

    // The seed source has to be set before this call, because the first draws are made as the game
    // is created. The recorder is attached before the launch, and the game's music then gives the
    // zero of the timeline. A failed ASSERT leaves this helper only, not the test that called it.
    void start(bool sound = true) {
        app = gameplay::bootedApp(false, sound);
        rec = std::make_unique<timeline::Recorder>(*app);
        game = gameplay::launch<GameTavo01_01>(*app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        rec->startAtGameMusic();
    }
    // The stage is checked along with the play flag, so that play still open in one turn is not
    // taken for the start of the next.
    bool waitForPlay(bool vehicles) {
        return gameplay::waitUntil(*app, [&] { return game->isPlayEnabled() && game->isVehicleStage() == vehicles; }, 10);
    }
    // A finger drags from `from` to `to`; the mark is set as it lifts.
    void dropAt(const Vec2& from, const Vec2& to, const std::string& mark) {
        // The finger travels in four equal moves with a step after each, so the game sees it
        // hover: from x 210 to 610 it passes 310, 410 and 510. What the lift causes is timed from
        // 0, and what the hovering causes has a slightly negative time.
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
    // Touches are given in world points, while vehicles and cargo are placed within layers that
    // slide. Convert at the moment of use; a point kept from before a slide would be off.
    Vec2 onFirst(const Vec2& local) const { return game->getFirstLayer()->convertToWorldSpace(local); }
    Vec2 onSecond(const Vec2& local) const { return game->getSecondLayer()->convertToWorldSpace(local); }
    Vec2 cartPoint() const {
        Rect box = game->getCart()->getBoundingBox();
        return onSecond(Vec2(box.getMidX(), box.getMidY()));
    }
    std::string text(const std::string& key) const { return "label \"" + game->getStoryText(key) + "\""; }
    // The ink of the caption's colour word.
    Color4B colourOfWord(const std::string& key) const {
        engine::Label* word = layout::labelReading(app->director()->getRunningScene(), game->getStoryText(key));
        // The odd colour stands in neither table, so a missing caption fails the comparison
        // instead of crashing the test.
        return word ? word->getTextColor() : Color4B(1, 2, 3, 4);
    }

    // Declared before the recorder, which is built on it: members are destroyed in reverse, so the
    // recorder goes first. The game is a plain pointer that the fixture does not own.
    std::unique_ptr<AppDriver> app;
    std::unique_ptr<timeline::Recorder> rec;
    GameTavo01_01* game = nullptr;
};

// Each cycle plays a vehicle turn and then a cargo turn, both opening with a mistake. Marks carry
// the cycle number, and in "ride 12" the second digit is the friend, so the same row can be
// expected three times without mixing the turns up.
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
        // Times for the vehicle turn are b after the mark plus t after building. In cycle 0 there
        // is no mark and both are 0, so rows count from the music. In cycle 1 the mark is "cargo
        // 0", and the fades start at 1 + 5 = 6 s, just as the slide that began at 5 s ends.
        const double b = c == 0 ? 0.0 : 1.0;
        const double t = c == 0 ? 0.0 : 5.0;  // when it is in view and fades in
        const std::string colour = game->getBusColors()[static_cast<size_t>(c)];
        // 2 s into the first cycle, but 1 + 5 = 6 s after the last cargo in the later ones.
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
        // The rows above cover the time up to this point; the drags start only once the game
        // accepts them.
        ASSERT_TRUE(waitForPlay(true)) << c;
        EXPECT_EQ(colourOfWord(colour), kVehicleInks.at(colour)) << "the colour word in its colour";

        // One friend on a vehicle of another colour, then each on one of the named colour.
        Sprite* first = game->getCharacterButtons()[0];
        // The tag picks out a vehicle of a different colour. There is no break, so the last such
        // place is taken.
        Node* wrongPlace = nullptr;
        for (Node* p : game->getSlotNodes())
            if (p->getTag() == GameTavo01_01::kPlaceOtherColour) wrongPlace = p;
        ASSERT_NE(wrongPlace, nullptr);
        dropAt(AppDriver::worldCentre(first), onFirst(wrongPlace->getPosition()), "wrong vehicle " + cs);
        // In cycle 0 the wait has to outlast the friends' swelling, which starts at 3.0 s and ends
        // at 3.3 + 0.1 = 3.4 s, before the next drag disturbs it. Later the cross is what counts:
        // 0.5 s in and 0.5 s out.
        app->advance(c == 0 ? 3.5 : 1.1);
        if (c == 0)
            for (int k = 0; k < 4; ++k)
                rows.push_back(Row("after a drop the friends swell again in turn").when("wrong vehicle 0", 3.0 + 0.1 * k)
                                   .scales("a_*.png").where(kHomes[k]).to(1.1f).lasting(0.1));
        rows.push_back(Row("another colour: the wrong sound").when("wrong vehicle " + cs, 0).plays("sound/game_base_6.mp3"));
        rows.push_back(Row("the cross there fades in over 0.5 s").when("wrong vehicle " + cs, 0).fades("x.png")
                           .where(onFirst(wrongPlace->getPosition())).to(255).lasting(0.5));
        rows.push_back(Row("and out over 0.5 s").when("wrong vehicle " + cs, 0.5).fades("x.png").to(0).lasting(0.5));
        rows.push_back(Row("drawn over the vehicles").when("wrong vehicle " + cs, 0).appears("x.png")
                           .inFrontOf("game_Tavo01_01/*_*.json"));
        rows.push_back(Row("the friend goes home").when("wrong vehicle " + cs, 0).moves("a_*.png").toward(kHomes[0]));
        // The first four places are the ones in the named colour, so friend k goes to place k, and
        // the vehicle there has the same index.
        for (size_t k = 0; k < 4; ++k) {
            Sprite* button = game->getCharacterButtons()[k];
            Node* place = game->getSlotNodes()[k];
            skeleton::SkeletonNode* vehicle = game->getVehicles()[k];
            // The picture's name loses its two leading characters, then the four of ".png":
            // "a_x.png" becomes "x.png" and then "x". The key that is left names the friend's
            // cheer and rider picture.
            const std::string who = timeline::Recorder::nameOf(button).substr(2, std::string::npos);
            const std::string key = who.substr(0, who.size() - 4);
            const std::string ride = "ride " + cs + std::to_string(k);
            const Vec2 at = onFirst(place->getPosition());
            // The place's tag doubles as the kind of vehicle and is the index into the three seats
            // below, so it must be 0, 1 or 2.
            const int kind = place->getTag();
            dropAt(AppDriver::worldCentre(button), at, ride);
            app->advance(0.4);
            rows.push_back(Row("the friend's cheer").when(ride, 0).plays("sound/character/" + key + "_yaho.mp3"));
            // The time is negative because the vehicle swells while the finger is still over it,
            // before the lift that sets the mark.
            rows.push_back(Row("the vehicle swells under the finger").when(ride, -0.1).scales(vehicle->getSkeletonFile())
                               .to(1.2f).within(0.1));
            rows.push_back(Row("the button goes").when(ride, 0).goes("a_" + key + ".png"));
            rows.push_back(Row("the rider fades in over 0.5 s").when(ride, 0).fades("b_" + key + "_*.png").to(255).lasting(0.5));
            // The rider's seat by the kind of vehicle, on a vehicle still swollen under the finger
            // and a frame into its jump.
            const Vec2 seats[3] = {{22, -9}, {13, -2}, {-17, -7}};
            // The seat's offset grows with the vehicle. For kind 0, (22, -9) times 1.2 puts the
            // rider at (26.4, -10.8) from the place.
            const Vec2 seat = at + seats[kind] * 1.2f;
            rows.push_back(Row("on its seat on the vehicle, not behind it").when(ride, 0).appears("b_" + key + "_*.png")
                               .where(seat, 4).overItsParent());
            rows.push_back(Row("the vehicle jumps 30 points").when(ride, 0).moves(vehicle->getSkeletonFile()).lasting(0.3)
                               .toward(at + Vec2(0, 30), 1.0f));
            rows.push_back(Row("the burst's sound").when(ride, 0).plays("sound/ui_base_4.mp3"));
            rows.push_back(Row("its nine stars at the vehicle").when(ride, 0).appears("blingbling.png").where(at, 5).times(9));
        }
        // The fourth ride closes the turn, and everything up to the cargo turn is timed from it:
        // fades from 1 to 2 s, the cheer at 2 s, the slide from 5 to 6 s.
        const std::string vehicles = "ride " + cs + "3";
        rows.push_back(Row("four on board: the cheer 2 s later").when(vehicles, 2.0).plays("sound/game_base_7.mp3"));
        rows.push_back(Row("the field twinkles").when(vehicles, 2.0).plays("sound/twinkle.mp3"));
        rows.push_back(Row("over most of the screen").when(vehicles, 0).appears("twinkle.png").times(170));
        rows.push_back(Row("the strip fades out").when(vehicles, 1.0).fades("colour 0,217,173").to(0).lasting(1.0));
        rows.push_back(Row("the caption fades out").when(vehicles, 1.0).fades(text(colour)).to(0).lasting(1.0));
        // Built out of view, 4 s before it slides in.
        rows.push_back(Row("the cargo turn is built 1 s later").when(vehicles, 1.0).appears("game_Tavo01_01/2_back.jpg"));
        rows.push_back(Row("and slides in over 1 s").when(vehicles, 5.0).moves("game_Tavo01_01/2_back.jpg").lasting(1.0)
                           .toward(Vec2(0, 0)));
        // The strip's centre goes from W / 2 to -W / 2, one screen width to the left, in the same
        // second as the cargo turn comes in.
        rows.push_back(Row("the vehicles slide out").when(vehicles, 5.0).moves("colour 0,217,173").lasting(1.0)
                           .toward(Vec2(-W / 2, 79), 20));
        // All ten vehicles go, the four with riders and the six in other colours.
        rows.push_back(Row("and go").when(vehicles, 6.0).goes("game_Tavo01_01/*_*.json").times(10));

        // The cargo turn: a wrong piece, then the three of the named colour.
        ASSERT_TRUE(waitForPlay(false)) << c;
        const std::string cargoColour = game->getCartColors()[static_cast<size_t>(c)];
        EXPECT_EQ(colourOfWord(cargoColour), kCargoInks.at(cargoColour)) << "the colour word in its colour";
        rows.push_back(Row("the cargo colour is named").when(vehicles, 6.0).plays("game_Tavo01_01/narr_cart_" + cargoColour + ".mp3"));
        rows.push_back(Row("its caption fades in").when(vehicles, 6.0).fades(text(cargoColour)).to(255).lasting(1.0));
        // Finds the first piece that is not of the named colour. The search has no upper bound and
        // relies on the board holding at least one.
        size_t wrongPiece = 0;
        while (game->getCargoPieces()[wrongPiece]->getTag() == GameTavo01_01::kPieceTarget) ++wrongPiece;
        // By now getSlotNodes holds the cargo places, in the same order as the pieces, and they
        // belong to the second layer.
        const Vec2 wrongHome = onSecond(game->getSlotNodes()[wrongPiece]->getPosition());
        const std::string wrongFrame = timeline::Recorder::nameOf(game->getCargoPieces()[wrongPiece]);
        dropAt(AppDriver::worldCentre(game->getCargoPieces()[wrongPiece]), cartPoint(), "wrong cargo " + cs);
        // Just past the 1.5 s at which grum stops crying, so that his standing up is recorded
        // before the next drag.
        app->advance(1.6);
        const std::string wc = "wrong cargo " + cs;
        rows.push_back(Row("the cart swells a little under the piece").when(wc, -0.05).scales("c.png").to(1.01f).within(0.06));
        rows.push_back(Row("another colour: the wrong sound").when(wc, 0).plays("sound/game_base_6.mp3"));
        rows.push_back(Row("grum cries").when(wc, 0).plays("sound/character/grum_cry.mp3"));
        rows.push_back(Row("nessa cries").when(wc, 0).plays("sound/character/nessa_cry.mp3"));
        rows.push_back(Row("grum's crying on track 2").when(wc, 0).animates("game_Tavo01_01/a_grum.json", 2, "3"));
        rows.push_back(Row("nessa's on track 1").when(wc, 0).animates("game_Tavo01_01/a_nessa.json", 1, "3"));
        rows.push_back(Row("the cross on the cart").when(wc, 0).fades("x.png").where(Vec2(250, H - 481)).to(255).lasting(0.5));
        rows.push_back(Row("drawn over it").when(wc, 0).appears("x.png").inFrontOf("c.png"));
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
            // The first two pieces get time for the cheering. After the third, 0.2 s covers the
            // squash of the cart, and the rest of the turn runs during the next wait or the final
            // advance.
            app->advance(loaded < 2 ? 1.6 : 0.2);
            rows.push_back(Row("both cheer").when(load, 0).plays("sound/character/grum_yaho.mp3"));
            rows.push_back(Row("both cheer").when(load, 0).plays("sound/character/nessa_yaho.mp3"));
            rows.push_back(Row("grum jumps on track 2").when(load, 0).animates("game_Tavo01_01/a_grum.json", 2, "2"));
            rows.push_back(Row("nessa on track 1").when(load, 0).animates("game_Tavo01_01/a_nessa.json", 1, "2"));
            // The dragged piece vanishes, and a picture with the same frame appears on the way
            // into the cart, so one name is expected both to go and to appear.
            rows.push_back(Row("the piece leaves the board").when(load, 0).goes(frame));
            rows.push_back(Row("and drops into the cart").when(load, 0).appears(frame).inFrontOf("game_Tavo01_01/2_back.jpg"));
            rows.push_back(Row("the cart squashes").when(load, 0).scales("c.png").to(0.9f).lasting(0.1));
            rows.push_back(Row("a burst at the cart").when(load, 0).appears("blingbling.png").where(Vec2(250, H - 481), 5).times(9));
            ++loaded;
        }
        // Each cargo turn has exactly three pieces of the named colour; the mark below depends on
        // the third one.
        ASSERT_EQ(loaded, 3);
        const std::string cargo = "cargo " + cs;
        // A second name for the moment of the third load. The next cycle's vehicle rows are timed
        // from it, so it has to exist under this cycle's number.
        rec->mark(cargo, rec->markTime("load " + cs + "2"));
        rows.push_back(Row("three in the cart: the cheer 2 s later").when(cargo, 2.0).plays("sound/game_base_7.mp3"));
        rows.push_back(Row("the field twinkles").when(cargo, 2.0).plays("sound/twinkle.mp3"));
        rows.push_back(Row("the caption fades out").when(cargo, 1.0).fades(text(cargoColour)).to(0).lasting(1.0));
        // After the last cycle the ending comes at 5 s, where the slide to another vehicle turn
        // would have begun.
        if (c < 2) {
            rows.push_back(Row("the cargo slides out").when(cargo, 5.0).moves("game_Tavo01_01/2_back.jpg").lasting(1.0)
                               .toward(Vec2(-W, 0), 20));
            rows.push_back(Row("and goes").when(cargo, 6.0).goes("game_Tavo01_01/2_back.jpg"));
        }
    }
    // Long enough for the latest row, the narration 6.5 s after the last piece.
    app->advance(7.0);
    // The street behind the vehicles scrolls right, a picture width every 5 s.
    const auto street = rec->events(Kind::Move, "game_Tavo01_01/1_back.jpg");
    // Without a recorded move, front() below would have nothing to read. The speed is the distance
    // of the first move over its duration; W / 5 is positive, so a street scrolling left would
    // fail too.
    ASSERT_FALSE(street.empty());
    EXPECT_NEAR((street.front().to.x - street.front().at.x) / (street.front().until - street.front().time), W / 5, 2.0);
    rows.push_back(Row("the ending 5 s after the last piece").when("cargo 2", 5.0).appears("colour 0,0,0")
                       .tag(789));
    rows.push_back(Row("its narration 1.5 s in").when("cargo 2", 6.5).plays("game_Tavo01_01/narr_ed.mp3"));
    rows.push_back(Row("the story low on the screen: no slots").when("cargo 2", 5.0).appears("label *")
                       .where(Vec2(W / 2, 80)));
    // The one check of the whole timeline: until here the rows have only been gathered.
    EXPECT_TRUE(rec->matches(rows));
}

// ---------------------------------------------------------------- draws over many seeds

TEST_F(Game01Timeline, OverManySeedsEveryColourKindPlaceAndFriendOrderTurnsUp) {
    // Booted without start(): the games here are created and inspected, not played, so no recorder
    // or launch is needed.
    app = gameplay::bootedApp(false, false);
    std::set<std::string> busFirst, cartFirst, firstFriend, pieceFrames;
    std::set<int> kinds;
    std::set<std::pair<float, float>> targetPlaces, targetPieces;
    // The seeds are fixed, so the coverage is the same on every run. If a draw changes and a count
    // below falls short, it is not bad luck that a second run would mend.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        RandomSeed::setSource([seed] { return seed; });
        GameTavo01_01* g = GameTavo01_01::create();
        ASSERT_NE(g, nullptr);
        busFirst.insert(g->getBusColors()[0]);
        cartFirst.insert(g->getCartColors()[0]);
        firstFriend.insert(timeline::Recorder::nameOf(g->getCharacterButtons()[0]));
        // The places are read before the cargo turn is built, because getSlotNodes then gives
        // cargo places. Only the first four are in the named colour.
        for (size_t i = 0; i < 4; ++i) {
            kinds.insert(g->getSlotNodes()[i]->getTag());
            targetPlaces.insert({g->getSlotNodes()[i]->getPositionX(), g->getSlotNodes()[i]->getPositionY()});
        }
        // Called directly, so the cargo draw can be inspected without playing through a vehicle
        // turn.
        g->makeSecondBg();
        for (Sprite* piece : g->getCargoPieces()) {
            // The last five characters, the digit and ".png", tell which of the two pictures was
            // drawn, whatever the colour.
            pieceFrames.insert(timeline::Recorder::nameOf(piece).substr(timeline::Recorder::nameOf(piece).size() - 5));
            if (piece->getTag() == GameTavo01_01::kPieceTarget)
                targetPieces.insert({piece->getPositionX(), piece->getPositionY()});
        }
        app->step();
    }
    // Six and four match the entries in the two ink tables, so a new colour means changing the
    // table and the count.
    EXPECT_EQ(busFirst.size(), 6u) << "every vehicle colour comes first in some game";
    EXPECT_EQ(cartFirst.size(), 4u) << "every cargo colour comes first in some game";
    EXPECT_EQ(firstFriend.size(), 4u) << "every friend stands first in some game";
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2})) << "bus, car and truck in the named colour";
    // Places are compared as exact coordinates, so each count is the number of distinct spots that
    // came up over all the seeds.
    EXPECT_EQ(targetPlaces.size(), 10u) << "the named colour stands in every place";
    EXPECT_EQ(targetPieces.size(), 12u) << "its cargo lies in every place";
    EXPECT_EQ(pieceFrames, (std::set<std::string>{"1.png", "2.png"})) << "both pictures of a piece";
}

// The friends are shuffled again for every vehicle turn (each sparkle seeds the generator
// from the clock: here a clock that moves on).
TEST_F(Game01Timeline, EachVehicleTurnLinesTheFriendsUpAfresh) {
    // Each call moves the clock on by 13, giving 18, 31, 44 and so on. With a constant seed the
    // turns could draw alike and the check would prove nothing.
    RandomSeed::setSource([clock = 5u]() mutable { return clock += 13; });
    start(false);
    std::set<std::vector<std::string>> orders;
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(waitForPlay(true)) << c;
        std::vector<std::string> order;
        for (Sprite* b : game->getCharacterButtons()) order.push_back(timeline::Recorder::nameOf(b));
        orders.insert(order);
        // Every friend goes straight to a vehicle of the named colour, the shortest way through
        // the turn.
        for (size_t k = 0; k < 4; ++k)
            app->drag(AppDriver::worldCentre(game->getCharacterButtons()[k]), onFirst(game->getSlotNodes()[k]->getPosition()));
        ASSERT_TRUE(waitForPlay(false)) << c;
        for (Sprite* piece : game->getCargoPieces())
            if (piece->getTag() == GameTavo01_01::kPieceTarget) app->drag(AppDriver::worldCentre(piece), cartPoint());
    }
    // More than one order is enough, since two honest shuffles may come out the same.
    EXPECT_GT(orders.size(), 1u);
}

// ---------------------------------------------------------------- where a drop counts

TEST_F(Game01Timeline, AFriendRidesWithin80PointsAndIsPickedOnlyBelowTheStrip) {
    RandomSeed::setSource([] { return 2u; });
    start();
    ASSERT_TRUE(waitForPlay(true));
    Sprite* button = game->getCharacterButtons()[0];
    // Taken before the first drag, as the point the friend has to return to.
    const Vec2 home = button->getPosition();
    const Vec2 place = onFirst(game->getSlotNodes()[0]->getPosition());
    // Six characters go in all, "a_" in front and ".png" behind: a name 8 long leaves a key of 2.
    const std::string key = timeline::Recorder::nameOf(button).substr(2, timeline::Recorder::nameOf(button).size() - 6);
    // The two drops fall half a point either side of 80, one off to the side and one below, so the
    // limit is tried along both axes.
    dropAt(AppDriver::worldCentre(button), place + Vec2(80.5f, 0), "beyond");
    EXPECT_EQ(button->getPosition(), home) << "80.5 points off: back home";
    dropAt(AppDriver::worldCentre(button), place + Vec2(0, -79.5f), "within");
    EXPECT_FALSE(button->isVisible()) << "79.5 points off: it rides";

    // The strip, not the picture, decides where a friend can be picked: raised, a friend's
    // picture reaches above it.
    Sprite* raised = game->getCharacterButtons()[1];
    raised->setPositionY(150);
    // Makes sure that the picture covers the height of both taps; otherwise the upper one would
    // miss the friend for the wrong reason.
    ASSERT_GT(layout::worldBox(raised).getMaxY(), 170.f);
    const float x = AppDriver::worldCentre(raised).x;
    rec->mark("above");
    // 158.5 and 157.5 lie half a point either side of the strip's upper edge at 158, twice the
    // height of its centre at 79.
    app->tap(Vec2(x, 158.5f));
    rec->mark("below");
    app->tap(Vec2(x, 157.5f));
    // The "never" rows watch only a brief moment after their marks, because the next touch follows
    // closely and is expected to make the very sound that is ruled out here.
    EXPECT_TRUE(rec->matches({
        Row("80.5 points off: no cheer").when("beyond", 0).plays("sound/character/*_yaho.mp3").never(0.05),
        Row("79.5 points off: the cheer").when("within", 0).plays("sound/character/" + key + "_yaho.mp3"),
        Row("on the picture above the strip: not picked").when("above", 0).plays("sound/snd_click.mp3").never(0.02),
        Row("just below the strip: picked").when("below", 0).plays("sound/snd_click.mp3"),
    }));
}

TEST_F(Game01Timeline, CargoIsPickedOnItsPictureAndLoadedOnTheCart) {
    RandomSeed::setSource([] { return 3u; });
    start();
    ASSERT_TRUE(waitForPlay(true));
    for (size_t k = 0; k < 4; ++k)
        app->drag(AppDriver::worldCentre(game->getCharacterButtons()[k]), onFirst(game->getSlotNodes()[k]->getPosition()));
    ASSERT_TRUE(waitForPlay(false));
    // A piece of the named colour drawn at full scale is preferred; failing that, one at any scale
    // will do. Neither loop breaks, so the last match is used.
    Sprite* piece = nullptr;
    for (Sprite* p : game->getCargoPieces())
        if (p->getTag() == GameTavo01_01::kPieceTarget && p->getScale() == 1.0f) piece = p;
    if (!piece)
        for (Sprite* p : game->getCargoPieces())
            if (p->getTag() == GameTavo01_01::kPieceTarget) piece = p;
    ASSERT_NE(piece, nullptr);
    // Measured while the piece lies at rest. The taps then fall half a point outside and half a
    // point inside its right edge.
    const Rect pictureBox = layout::worldBox(piece);
    rec->mark("beside");
    app->tap(Vec2(pictureBox.getMaxX() + 0.5f, pictureBox.getMidY()));
    rec->mark("on");
    app->tap(Vec2(pictureBox.getMaxX() - 0.5f, pictureBox.getMidY()));

    // Measured before the finger hovers over it. The first drop is 2 points to the left, outside
    // the cart even when swollen; the second is half a point inside the upper left corner.
    const Rect cart = layout::worldBox(game->getCart());
    const Vec2 home = piece->getPosition();
    // Hovered, the cart swells by 1 %: a point on each side.
    dropAt(AppDriver::worldCentre(piece), Vec2(cart.getMinX() - 2.f, cart.getMidY()), "off the cart");
    EXPECT_EQ(piece->getPosition(), home) << "beside the cart: back to its place";
    dropAt(AppDriver::worldCentre(piece), Vec2(cart.getMinX() + 0.5f, cart.getMaxY() - 0.5f), "on the cart");
    // The tag tells that the piece was loaded, and the cheer in the rows below confirms it from
    // the recording.
    EXPECT_EQ(piece->getTag(), GameTavo01_01::kPieceInCart);
    EXPECT_TRUE(rec->matches({
        Row("beside the piece: not picked").when("beside", 0).plays("sound/snd_click.mp3").never(0.02),
        Row("on its edge: picked").when("on", 0).plays("sound/snd_click.mp3"),
        Row("beside the swollen cart: nobody cheers").when("off the cart", 0).plays("sound/character/grum_yaho.mp3")
            .never(0.02),
        Row("half a point on it: both cheer").when("on the cart", 0).plays("sound/character/grum_yaho.mp3"),
    }));
}

}  // namespace
