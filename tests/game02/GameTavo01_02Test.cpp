// Game 2 played from the main menu's first icon like a child would: the friend to serve and
// the cookies to drag are found by reading the scene (places, tags, frames), never by fixing
// the random seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SeededLaunch.h"
#include "AppDelegate.h"
#include "GamePlay.h"
#include "GameTavo01_02.h"
#include "Util.h"
#include "media/SpriteFrameCache.h"
#include "services/EffectAudioEngine.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using skeleton::SkeletonNode;

namespace {

// The menu icon index: start() launches through it, and the playthrough checks that the menu's
// factory at this index is GameTavo01_02::createScene.
constexpr int kLaunchIndex = 0;
// Time is sampled frame by frame, so an event can be noticed a little after it happened. Timings
// are therefore compared with two and a half frames of tolerance.
constexpr double kSlack = 2.5 * AppDriver::kFrame;
const Vec2 kFarFromTheMachine(60, 560);
// Its x is about midway between the columns at 170 and 345. A drop 95 below a place still serves,
// so a spot meant to miss has to stay further away than that.
const Vec2 kEmptySpace(257, 160);  // between the lower places and the tray, near none
const Vec2 kAboveTray(600, 320);    // between the rows, near no place

// Kept apart from the gtest bases so that the plain fixture, the seeded one and the drawn one can
// share it. The ASSERT macros in its void helpers leave just the helper: after such a failure the
// calling test carries on.
class Game02Base {
protected:
    explicit Game02Base(const AppDriver::Options& options = AppDriver::Options()) : app(options) {}

    // Boots to the menu (with the sound switch as given) and taps the first icon.
    bool start(bool sound = true) {
        // The setting has to be stored before the boot so that the app comes up with it; the
        // silent test relies on this when it checks Util's flag right after start(false).
        UserDefault::getInstance()->setBoolForKey("isBackSound", sound);
        app.bootToMainMenu();
        launchedAt = app.now();
        // launch gives null when the game did not come up, and start() turns that into false, so
        // tests wrap it in ASSERT_TRUE before touching game.
        game = gameplay::launch<GameTavo01_02>(app, kLaunchIndex);
        return game != nullptr;
    }

    bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
        return gameplay::waitUntil(app, done, seconds);
    }
    // Needs both conditions, because play is also disabled during a flight and after the tenth
    // landing. Called after the tenth friend it would run into its time limit.
    bool waitForMachine() {
        return waitUntil([&] { return game->isPlayEnabled() && game->isFirstStage(); });
    }
    // The limit is longer than the default because the change of stage alone takes about 7 s from
    // the tenth landing: 6 s until the tray comes and 1 s until it has faded in.
    bool waitForCookies() {
        return waitUntil([&] { return game->isPlayEnabled() && !game->isFirstStage(); }, 15);
    }

    // Where a person sees things.
    static Vec2 boxCentre(Node* node) {
        // The bounding box is in the parent's space, so the parent does the conversion. The middle
        // of the box is used and not the node's position, since the machine's position is the
        // middle of its lower edge and a press there would be on its border.
        Rect box = node->getBoundingBox();
        return node->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
    }
    // Places are indexed in serving order, 0 to 9, and their positions are in the game layer's
    // space.
    Vec2 placeOnScreen(size_t k) const { return game->convertToWorldSpace(game->getPlaces()[k]->getPosition()); }
    static bool near(const Vec2& a, const Vec2& b, float by = 0.5f) { return a.distance(b) <= by; }
    static bool showsFrame(Sprite* sprite, const std::string& frame) {
        // Comparing pointers is enough, as the cache hands out one frame object per name. The null
        // test comes first so that a sprite without a frame does not match a name the cache does
        // not know.
        return sprite->getSpriteFrame() &&
               sprite->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    }

    // Matches a piece of the asset name, so "44_" collects the counting clips of the first stage
    // together and an empty part takes in every clip. Plays at exactly `since` are included.
    std::vector<VirtualAudioDevice::Event> playsMatching(const std::string& part, double since = 0) {
        std::vector<VirtualAudioDevice::Event> out;
        for (const auto& e : app.audio().eventsOf("play"))
            if (e.time >= since && AppDriver::assetName(e.path).find(part) != std::string::npos) out.push_back(e);
        return out;
    }
    // Counts from the beginning of the run, so a test interested in later plays has to subtract a
    // count taken earlier. Give the name with its extension: "44_1" would also match "44_10.mp3".
    size_t plays(const std::string& asset) { return playsMatching(asset).size(); }

    // Presses the machine and lifts the finger at `liftAt`; returns when the friend has landed.
    // False when no friend flew.
    bool sendNextFriend(const Vec2& liftAt = kFarFromTheMachine) {
        // The count is read before the wait for the machine, so this must not be called while a
        // friend is flying: that friend's landing would be taken for the one sent here.
        const int before = game->getRightCount();
        if (!waitForMachine()) return false;
        // Press, move and lift are spread over frames because the game launches on the lift, not
        // on the press. The lift counts wherever it happens, which is why the default spot is far
        // from the machine.
        app.touchDown(boxCentre(game->getMachine()));
        app.step();
        app.touchMove(liftAt);
        app.step();
        app.touchUp(liftAt);
        return waitUntil([&] { return game->getRightCount() == before + 1; });
    }
    // The loop ends on the count, since the first stage still lasts for a while after the tenth
    // landing. A flight that fails makes the ASSERT leave this helper, which also ends the loop.
    void sendAllFriends() {
        while (game->isFirstStage() && game->getRightCount() < GameTavo01_02::kFriends)
            ASSERT_TRUE(sendNextFriend()) << game->getRightCount();
    }
    Sprite* cookieAtHome() {
        // Served cookies stay in the list but lose their parent, so the tag alone is not enough.
        // The first match in list order is returned, and null when no cookie is left at home.
        for (Sprite* c : game->getCookies())
            if (c->getTag() == GameTavo01_02::kTagCookieHome && c->getParent()) return c;
        return nullptr;
    }
    // Drags a cookie lying at home to `to`.
    void dropCookieAt(const Vec2& to) {
        Sprite* cookie = cookieAtHome();
        ASSERT_NE(cookie, nullptr);
        app.drag(AppDriver::worldCentre(cookie), to);
    }
    void serveNextFriend() {
        // The count of friends already served is also the index of the next place: with 3 served,
        // the cookie goes to place 3, whose label reads 4.
        const int k = game->getRightCount();
        dropCookieAt(placeOnScreen(static_cast<size_t>(k)));
        // Checked with no waiting: the count has to rise within the drag itself.
        ASSERT_EQ(game->getRightCount(), k + 1);
    }
    void serveAllFriends() {
        while (game->getRightCount() < GameTavo01_02::kFriends && !game->isEndingShown()) serveNextFriend();
    }

    AppDriver app;
    // Borrowed from the running scene and not freed here. It must not be used once leaveEnding has
    // brought back the main menu.
    GameTavo01_02* game = nullptr;
    double launchedAt = 0;
};

class Game02 : public Game02Base, public ::testing::Test {};

// ---------------------------------------------------------------- the whole game

class Game02Playthrough : public Game02Base, public ::testing::TestWithParam<unsigned> {};

TEST_P(Game02Playthrough, FromTheFirstIconThroughBothStagesToANewMainMenu) {
    ASSERT_TRUE(start());
    // From here the game's later reseeds (each turn's sparkles among them) follow the seed.
    gameplay::PinnedSeed pin(GetParam());
    ASSERT_EQ(MainScene::gameFactory(kLaunchIndex), &GameTavo01_02::createScene);
    ASSERT_TRUE(waitForMachine());
    ASSERT_EQ(game->getSkeletons().size(), 10u);
    ASSERT_EQ(game->getNumberLabels().size(), 10u);
    ASSERT_NE(game->getArrow(), nullptr);
    // A set drops repeats, so a friend drawn twice among the ten would show up as a missing
    // number.
    std::set<int> numbers(game->getFriendNumbers().begin(), game->getFriendNumbers().end());
    EXPECT_EQ(numbers, std::set<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "each friend once";

    // Where friends leave the machine, 100 above the machine's position; the expected flight time
    // below is measured from here.
    const Vec2 start = game->getMachine()->getPosition() + Vec2(0, 100);
    // Taken in turn by k % 3: far away, low on the right, and on the machine itself. The launch
    // has to be the same for each, so the spot of the lift is shown not to matter.
    const Vec2 lifts[3] = {kFarFromTheMachine, Vec2(1000, 20), boxCentre(game->getMachine())};
    for (size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(waitForMachine());
        EXPECT_EQ(game->getRightCount(), static_cast<int>(k));
        // The label over place k reads k + 1, whatever friend comes there.
        EXPECT_TRUE(showsFrame(game->getNumberLabels()[k], "c_" + std::to_string(k + 1) + ".png"));
        // The label is in place from the beginning but transparent; it fades in after the friend
        // has landed.
        EXPECT_EQ(game->getNumberLabels()[k]->getOpacity(), 0);

        app.touchDown(boxCentre(game->getMachine()));
        app.step();
        EXPECT_EQ(game->getMachine()->getTag(), GameTavo01_02::kTagMachinePressed);
        EXPECT_EQ(game->getArrow(), nullptr) << "the first press takes the arrow away";
        EXPECT_FALSE(game->getSkeletons()[k]->isVisible()) << "nothing flies before the finger lifts";
        const Vec2 lift = lifts[k % 3];
        app.touchMove(lift);
        app.touchUp(lift);
        // Read before the next frame is run, so the measured time covers the squash as well as the
        // flight.
        const double liftedAt = app.now();
        app.step();
        EXPECT_FALSE(game->isPlayEnabled());
        EXPECT_EQ(game->getMachine()->getTag(), GameTavo01_02::kTagMachineIdle);

        // Presses during the flight send nobody.
        app.advance(0.15);
        // By now the 0.1 s squash is over and the friend is in the air, so the two taps that
        // follow really do fall into a flight.
        ASSERT_TRUE(game->getSkeletons()[k]->isVisible());
        app.tap(boxCentre(game->getMachine()));
        app.tap(boxCentre(game->getMachine()));
        // The tenth friend has no successor to look at.
        if (k + 1 < 10) {
            EXPECT_FALSE(game->getSkeletons()[k + 1]->isVisible());
        }
        EXPECT_EQ(game->getMachine()->getTag(), GameTavo01_02::kTagMachineIdle);
        EXPECT_NE(game->getMoveSoundId(), -1) << "the flight sound plays";

        ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == static_cast<int>(k) + 1; }));
        // The speed is 400 units a second over the straight distance, though the path is curved.
        // For place 0 that is 346 across and 311 up, about 465 units or 1.16 s; with the squash
        // the landing comes about 1.26 s after the lift.
        const double flight = start.distance(game->getPlaces()[k]->getPosition()) / 400.0;
        EXPECT_NEAR(app.now() - liftedAt, 0.1 + flight, kSlack) << "squash back, then d / 400 s on the curve";
        SkeletonNode* landed = game->getSkeletons()[k];
        EXPECT_TRUE(near(AppDriver::worldCentre(landed), placeOnScreen(k)));
        EXPECT_FLOAT_EQ(landed->getRotation(), 0.f);
        EXPECT_EQ(game->getMoveSoundId(), -1);
        const auto counted = playsMatching("game_Tavo01_02/44_");
        // The whole list is compared in size, so a number counted twice or a landing without a
        // voice fails at the friend where it happens.
        ASSERT_EQ(counted.size(), k + 1);
        EXPECT_EQ(AppDriver::assetName(counted.back().path), "game_Tavo01_02/44_" + std::to_string(k + 1) + ".mp3")
            << "the voice counts the place, not the friend";
        // Just longer than the label's fade, which must be complete at the next line.
        app.advance(0.55);
        EXPECT_EQ(game->getNumberLabels()[k]->getOpacity(), 255);
    }
    // Taken from the sound log because the clock has already moved 0.55 s past the landing. The
    // timings of the change of stage are measured from this moment.
    const double tenthLanding = playsMatching("game_Tavo01_02/44_10.mp3").front().time;
    EXPECT_EQ(plays("game_Tavo01_02/snd_move.mp3"), 10u);
    // Stops of other clips are in the log too, so they are filtered by name; the comparison adds 1
    // or 0.
    size_t flightStops = 0;
    for (const auto& e : app.audio().eventsOf("stop"))
        flightStops += AppDriver::assetName(e.path) == "game_Tavo01_02/snd_move.mp3";
    EXPECT_EQ(flightStops, 10u) << "each flight sound is stopped at its landing";
    EXPECT_EQ(plays("game_Tavo01_02/snd_stop.mp3"), 10u);
    EXPECT_FALSE(game->isPlayEnabled());

    // The second stage: 6 s after the tenth landing.
    app.advance(tenthLanding + 5.9 - app.now());
    // Two looks, at 5.9 s and at 6.1 s after the landing, bracket the change at 6 s without
    // depending on the exact frame.
    EXPECT_EQ(game->getChildByTag(GameTavo01_02::kTagTray), nullptr);
    EXPECT_FALSE(game->isFirstStage()) << "prepared at +1.5 s";
    app.advance(0.2);
    ASSERT_NE(game->getChildByTag(GameTavo01_02::kTagTray), nullptr);
    EXPECT_EQ(game->getFirstLayer(), nullptr) << "the first stage has gone";
    auto narr2 = playsMatching("game_Tavo01_02/narr_2.mp3");
    ASSERT_EQ(narr2.size(), 1u);
    EXPECT_NEAR(narr2[0].time - tenthLanding, 6.0, kSlack);
    ASSERT_TRUE(waitForCookies());
    EXPECT_NEAR(app.now() - tenthLanding, 7.0, 0.1) << "play starts when the tray has faded in";

    ASSERT_EQ(game->getCookies().size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(game->getArrow(), nullptr);
        // The arrow bounces up to 10 above its spot, so the usual half unit would fail on most
        // frames; 12 still tells neighbouring labels apart.
        EXPECT_TRUE(near(AppDriver::worldCentre(game->getArrow()),
                         AppDriver::worldCentre(game->getNumberLabels()[k]), 12.f))
            << "the arrow points at the number to serve";
        // The second stage shows the same numbers in other pictures: d_ frames where the first
        // stage had c_ frames.
        EXPECT_TRUE(showsFrame(game->getNumberLabels()[k], "d_" + std::to_string(k + 1) + ".png"));
        // Cookies are interchangeable: whichever is found first serves the friend whose turn it
        // is. The place of the drop is what decides.
        Sprite* cookie = cookieAtHome();
        ASSERT_NE(cookie, nullptr);
        app.drag(AppDriver::worldCentre(cookie), placeOnScreen(k));
        ASSERT_EQ(game->getRightCount(), static_cast<int>(k) + 1);
        // The sprite is read after it has left the scene, so something other than its parent must
        // keep it alive. cookieAtHome depends on this as well when it walks over served cookies.
        EXPECT_EQ(cookie->getParent(), nullptr) << "the friend has it";
        EXPECT_EQ(game->getSelectedIndex(), -1);
        const auto counted = playsMatching("game_Tavo01_02/45_");
        ASSERT_EQ(counted.size(), k + 1);
        EXPECT_EQ(AppDriver::assetName(counted.back().path), "game_Tavo01_02/45_" + std::to_string(k + 1) + ".mp3");
        app.advance(0.55);
        EXPECT_EQ(game->getNumberLabels()[k]->getOpacity(), 255);
    }
    // Takes back the wait at the end of the last turn, which leaves the moment of the tenth drop.
    const double lastCookie = app.now() - 0.55;
    EXPECT_FALSE(game->isPlayEnabled());
    EXPECT_EQ(game->getArrow(), nullptr);

    // The ending 6 s after the tenth cookie.
    app.advance(lastCookie + 5.9 - app.now());
    // Bracketed in the same way as the tray: absent at 5.9 s, present at 6.1 s.
    EXPECT_EQ(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    app.advance(0.2);
    ASSERT_NE(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    EXPECT_TRUE(game->isEndingShown());
    EXPECT_EQ(game->getSecondLayer(), nullptr);
    // The ending clears the friends and the second layer, so neither may be reached through the
    // game from here on.
    EXPECT_TRUE(game->getSkeletons().empty());
    MainScene* menu = gameplay::leaveEnding(app, game);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(app.runningLayer<GameTavo01_02>(), nullptr);
    EXPECT_EQ(plays("game_Tavo01_02/narr_ed.mp3"), 1u);
}

// The expectations are read from the scene, so they have to hold for whatever order and sparkles a
// seed brings. Another seed can be added without changing the test.
INSTANTIATE_TEST_SUITE_P(Seeds, Game02Playthrough, ::testing::Values(1u, 77u, 20240611u));

// ---------------------------------------------------------------- the cookies

TEST_F(Game02, WrongCookiesGoHomeAndNeverAdvance) {
    ASSERT_TRUE(start());
    sendAllFriends();
    ASSERT_TRUE(waitForCookies());
    // A baseline, because plays() counts from the beginning of the run and the first stage may
    // already have added to it.
    const size_t bad6 = plays("sound/game_base_6.mp3");

    struct Drop {
        const char* what;
        // A function and not a point, because it depends on the friends served when the drop is
        // made. The table is built with nobody served, where the last row's count minus 1 would
        // wrap round to a huge index.
        std::function<Vec2()> where;
        // Whether the cross and the wrong sound are expected. They answer a drop on a friend whose
        // turn has not come; empty space and a friend already served just send the cookie home.
        bool crossThere;
    };
    const Drop drops[] = {
        {"a later friend", [&] { return placeOnScreen(static_cast<size_t>(game->getRightCount()) + 2); }, true},
        {"the friend after next, lower row", [&] { return placeOnScreen(7); }, true},
        {"empty space", [] { return kEmptySpace; }, false},
        {"a friend already served", [&] { return placeOnScreen(static_cast<size_t>(game->getRightCount()) - 1); },
         false},
    };
    serveNextFriend();  // friend 0 served, so there is one to drop on again
    size_t crosses = 0;
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.what);
        app.advance(1.1);  // any earlier cross has gone
        Sprite* cookie = cookieAtHome();
        ASSERT_NE(cookie, nullptr);
        // Cookies and their homes share one index, so the home must be looked up by the cookie's
        // position in the list.
        const size_t index = static_cast<size_t>(game->getCookies().indexOf(cookie));
        const int before = game->getRightCount();
        // With one friend served the rows give place 3, place 7, the empty spot and place 0.
        const Vec2 to = d.where();
        app.drag(AppDriver::worldCentre(cookie), to);
        EXPECT_EQ(game->getRightCount(), before);
        EXPECT_EQ(cookie->getParent()->getTag(), GameTavo01_02::kTagTray);
        EXPECT_TRUE(near(cookie->getPosition(), game->getCookieHomes()[index]));
        // Scale, tag and order are changed when a cookie is picked up; all three have to be
        // restored or the cookie could not be picked again and would not look like the others.
        EXPECT_FLOAT_EQ(cookie->getScale(), 1.0f);
        EXPECT_EQ(cookie->getTag(), GameTavo01_02::kTagCookieHome);
        EXPECT_EQ(cookie->getLocalZOrder(), 0);
        EXPECT_EQ(game->getSelectedIndex(), -1) << "nothing is held after a drop";
        // The sound count is cumulative: a row with a cross raises it by one, and a row without
        // must leave it as it was.
        crosses += d.crossThere;
        EXPECT_EQ(plays("sound/game_base_6.mp3"), bad6 + crosses);
        EXPECT_EQ(game->getWrongMark()->isVisible(), d.crossThere);
        if (d.crossThere) {
            EXPECT_TRUE(near(AppDriver::worldCentre(game->getWrongMark()), to));
        }

        // A touch above the tray moves no cookie, whatever was dropped before.
        app.drag(kAboveTray, placeOnScreen(static_cast<size_t>(game->getRightCount())));
        // That drag ended on the right place, so a cookie still wrongly held from the drop before
        // would have been served and raised the count.
        EXPECT_EQ(game->getRightCount(), before);
        EXPECT_TRUE(near(cookie->getPosition(), game->getCookieHomes()[index]));
    }
    app.advance(1.1);
    EXPECT_FALSE(game->getWrongMark()->isVisible());
    EXPECT_EQ(game->getRightCount(), 1);
    serveNextFriend();  // and the right one still works
}

TEST_F(Game02, OnlyCookiesAtHomeAndTouchesNearTheBottomPick) {
    ASSERT_TRUE(start());
    sendAllFriends();
    ASSERT_TRUE(waitForCookies());
    // Serve friend 5 (lower row) with a drop just inside reach, low down: that cookie is
    // then gone from a spot just above the tray.
    for (int k = 0; k < 5; ++k) serveNextFriend();
    Sprite* served = cookieAtHome();
    // 95 below the place of friend 5 is still within reach, so the drop serves although the finger
    // is well off the friend.
    const Vec2 lowDrop = placeOnScreen(5) - Vec2(0, 95);
    app.drag(AppDriver::worldCentre(served), lowDrop);
    ASSERT_EQ(game->getRightCount(), 6);
    ASSERT_EQ(served->getParent(), nullptr);
    app.advance(0.1);

    Sprite* home = cookieAtHome();
    ASSERT_NE(home, nullptr);
    // Six cookies have been taken in list order, so this is index 6. It stays valid for the whole
    // table because the row that picks the cookie lets it go where it flies home.
    const int homeIndex = game->getCookies().indexOf(home);
    struct Press {
        const char* what;
        Vec2 at;
        // The index in getCookies() that the press should select, or -1 when it should select
        // nothing.
        int picks;
    };
    const Press presses[] = {
        {"a cookie at home", AppDriver::worldCentre(home), homeIndex},
        {"just above a cookie", AppDriver::worldCentre(home) + Vec2(0, 45), -1},
        {"where a served cookie was left", Vec2(lowDrop.x, 110), -1},
        {"the served cookie's spot, higher", lowDrop, -1},
        {"the tray between cookies", Vec2(129, 60), -1},
    };
    for (const Press& t : presses) {
        SCOPED_TRACE(t.what);
        app.touchDown(t.at);
        app.step();
        EXPECT_EQ(game->getSelectedIndex(), t.picks);
        // Just the first row picks a cookie. The others go straight to the lift, which must change
        // nothing.
        if (t.picks >= 0) {
            Sprite* picked = game->getCookies()[static_cast<size_t>(t.picks)];
            EXPECT_EQ(picked->getTag(), GameTavo01_02::kTagCookieDragged);
            // A held cookie is enlarged and raised to order 1, above the cookies at order 0.
            EXPECT_FLOAT_EQ(picked->getScale(), 1.2f);
            EXPECT_EQ(picked->getLocalZOrder(), 1);
            // While held: the friend to serve grows when the finger nears its place.
            app.touchMove(placeOnScreen(6) + Vec2(30, 30));
            // The finger is 30 across and 30 up from place 6, about 42 away, which is near enough.
            // Friend 6 is the one that reacts because six are served.
            app.step();
            EXPECT_FLOAT_EQ(game->getSkeletons()[6]->getScale(), 1.2f);
            app.touchMove(kAboveTray);
            app.step();
            EXPECT_FLOAT_EQ(game->getSkeletons()[6]->getScale(), 1.0f);
        }
        // Lifting away from the places drops the cookie without serving, which keeps the count at
        // 6 for the next row.
        app.touchUp(kAboveTray);
        app.step();
        EXPECT_EQ(game->getSelectedIndex(), -1);
        EXPECT_EQ(game->getRightCount(), 6);
    }
}

// ---------------------------------------------------------------- interruptions

TEST_F(Game02, FingersPausesBackKeyAndBackgroundLeaveItPlayable) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForMachine());
    // Used up to the change of stage; the second stage has no machine to press.
    Sprite* machine = game->getMachine();

    // A second finger on the machine does nothing.
    app.tap(boxCentre(machine), 1);
    // Longer than the 0.1 s squash, so a friend wrongly sent would be visible by now.
    app.advance(0.3);
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_FALSE(game->getSkeletons()[0]->isVisible());

    // A cancelled press leaves the machine pressed: the next lift anywhere sends one friend.
    app.touchDown(boxCentre(machine));
    app.step();
    app.touchCancel(boxCentre(machine));
    app.step();
    // The cancel itself sends nobody; the launch waits for a real lift.
    EXPECT_FALSE(game->getSkeletons()[0]->isVisible());
    app.tap(kFarFromTheMachine);
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 1; }));
    // Time enough for a second friend to appear if the one press had been counted twice.
    app.advance(0.5);
    EXPECT_FALSE(game->getSkeletons()[1]->isVisible());

    // Pause button mid-flight: the friend stands still, the flight sound pauses; resume lands it.
    app.touchDown(boxCentre(machine));
    app.step();
    app.touchUp(kFarFromTheMachine);
    // Place 1 is about 355 units away, a landing near 0.99 s after the lift, so at 0.3 s the
    // friend is in the air.
    app.advance(0.3);
    SkeletonNode* flying = game->getSkeletons()[1];
    app.tap(gameplay::pauseButtonPoint());
    ASSERT_TRUE(game->isPauseMenuOpen());
    const Vec2 frozen = flying->getPosition();
    EXPECT_TRUE(app.audio().isPaused(game->getMoveSoundId()));
    app.tap(boxCentre(machine));  // under the menu: nothing
    // More than the rest of the flight, so without the pause the friend would have landed and been
    // counted.
    app.advance(2.0);
    // Compared exactly and without tolerance: a paused friend may not move at all.
    EXPECT_EQ(flying->getPosition(), frozen);
    EXPECT_EQ(game->getRightCount(), 1);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    EXPECT_FALSE(game->isPauseMenuOpen());
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 2; }));
    EXPECT_TRUE(near(AppDriver::worldCentre(flying), placeOnScreen(1)));

    // Back key mid-flight; a second back key while the menu is open does nothing.
    app.touchDown(boxCentre(machine));
    app.step();
    app.touchUp(kFarFromTheMachine);
    app.advance(0.2);
    app.keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    app.keyRelease(KeyCode::BACK);
    EXPECT_TRUE(game->isPauseMenuOpen());
    // The flight to place 2 takes about 0.78 s, so one second under the menu would be enough to
    // land it if the game were still running.
    app.advance(1.0);
    EXPECT_EQ(game->getRightCount(), 2);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 3; }));

    // Background mid-flight.
    app.touchDown(boxCentre(machine));
    app.step();
    app.touchUp(kFarFromTheMachine);
    app.advance(0.2);
    // The delegate is called directly, as the platform would do it. Unlike the pause menu, this
    // needs no Resume: the flight goes on by itself after the return.
    AppDelegate::current()->applicationDidEnterBackground();
    app.advance(3.0);
    EXPECT_EQ(game->getRightCount(), 3);
    AppDelegate::current()->applicationWillEnterForeground();
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 4; }));
    EXPECT_TRUE(near(AppDriver::worldCentre(game->getSkeletons()[3]), placeOnScreen(3)));

    // Background during the change of stage.
    sendAllFriends();
    // Three seconds after the tenth landing lies between the preparation at 1.5 s and the tray at
    // 6 s, so the background cuts into the waiting itself.
    app.advance(3.0);
    AppDelegate::current()->applicationDidEnterBackground();
    app.advance(5.0);
    AppDelegate::current()->applicationWillEnterForeground();
    ASSERT_TRUE(waitForCookies());

    // Second stage: a second finger during a drag is refused; the drag goes on.
    Sprite* cookie = cookieAtHome();
    app.touchDown(AppDriver::worldCentre(cookie));
    app.step();
    const int held = game->getSelectedIndex();
    ASSERT_GE(held, 0);
    // The second finger goes for a different cookie, 1 when the first is held and 0 otherwise, so
    // a stolen selection would show as a changed index.
    app.touchDown(AppDriver::worldCentre(game->getCookies()[static_cast<size_t>(held == 0 ? 1 : 0)]), 1);
    app.touchMove(Vec2(700, 400), 1);
    app.touchUp(Vec2(700, 400), 1);
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), held);
    // Back key mid-drag: the finger lifted under the menu drops nothing and the cookie goes
    // home; after resume it is picked afresh.
    app.touchMove(kAboveTray);
    app.step();
    app.keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    // Lifted over the right place on purpose: if the drag were still alive under the menu, this
    // would serve friend 0.
    app.touchUp(placeOnScreen(0));
    app.step();
    EXPECT_EQ(game->getRightCount(), 0);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    app.drag(AppDriver::worldCentre(cookie), placeOnScreen(0));
    EXPECT_EQ(game->getRightCount(), 1);

    // A cancelled drag sends the cookie home too; picked again, it serves.
    cookie = cookieAtHome();
    app.touchDown(AppDriver::worldCentre(cookie));
    app.step();
    app.touchMove(kAboveTray);
    // A cancel is not a drop: the selection is cleared and the cookie must be at home again for
    // the drag below to find it.
    app.touchCancel(kAboveTray);
    app.step();
    EXPECT_EQ(game->getSelectedIndex(), -1);
    app.drag(AppDriver::worldCentre(cookie), placeOnScreen(1));
    EXPECT_EQ(game->getRightCount(), 2);
    EXPECT_EQ(cookie->getParent(), nullptr);

    // Pause button in the second stage, then background mid-drag.
    app.tap(gameplay::pauseButtonPoint());
    ASSERT_TRUE(game->isPauseMenuOpen());
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    cookie = cookieAtHome();
    app.touchDown(AppDriver::worldCentre(cookie));
    app.step();
    // Going to the background keeps the drag, where the pause menu ends it: the same finger moves
    // on afterwards and its lift serves friend 2.
    AppDelegate::current()->applicationDidEnterBackground();
    app.advance(1.0);
    AppDelegate::current()->applicationWillEnterForeground();
    app.touchMove(placeOnScreen(2));
    app.step();
    app.touchUp(placeOnScreen(2));
    app.step();
    EXPECT_EQ(game->getRightCount(), 3);

    // To the ending; the back key does nothing for its first 3 s, then leaves.
    serveAllFriends();
    ASSERT_TRUE(waitUntil([&] { return game->isEndingShown(); }));
    app.keyRelease(KeyCode::BACK);
    EXPECT_FALSE(game->isLeaving());
    EXPECT_FALSE(game->isPauseMenuOpen());
    // isEndingShown comes first and isEndingEnabled later; the back key counts from the second on.
    ASSERT_TRUE(waitUntil([&] { return game->isEndingEnabled(); }));
    app.keyRelease(KeyCode::BACK);
    EXPECT_TRUE(game->isLeaving());
    // Leaving takes time, so 4.3 s are run in all before the main menu is looked for.
    app.advance(1.1);
    app.advance(3.2);
    EXPECT_NE(app.runningLayer<MainScene>(), nullptr);
}

// ---------------------------------------------------------------- sound

TEST_F(Game02, WithSoundOffTheWholeGameIsSilent) {
    ASSERT_TRUE(start(false));
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    // The list of plays is cut at this moment so that sounds of the menu before the tap are not
    // held against the game.
    const double since = app.now() - 3.2;  // from the icon tap
    ASSERT_TRUE(waitForMachine());
    // The first flight: no loop, and landing's stop of it is harmless.
    app.touchDown(boxCentre(game->getMachine()));
    app.step();
    app.touchUp(kFarFromTheMachine);
    app.advance(0.2);
    // -1 means that no flight sound is playing, so the landing has nothing to stop.
    EXPECT_EQ(game->getMoveSoundId(), -1);
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 1; }));
    EXPECT_EQ(EffectAudioEngine::getInstance()->getActiveCount(), 0u);
    sendAllFriends();
    ASSERT_TRUE(waitForCookies());
    serveAllFriends();
    ASSERT_TRUE(waitUntil([&] { return game->isEndingShown(); }));
    app.advance(4.0);  // the ending narration would have started
    std::vector<std::string> heard;
    for (const auto& e : playsMatching("", since)) heard.push_back(AppDriver::assetName(e.path));
    // gtest evaluates the streamed message just when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(heard.empty()) << heard.size() << " clips started, the first " << heard.front();
    ASSERT_NE(gameplay::leaveEnding(app, game), nullptr);
}

TEST_F(Game02, ThePauseMenuSoundSwitchSilencesAndRestoresTheGame) {
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(sendNextFriend());
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    // The default passed is true, so a switch that changed the flag in memory but stored nothing
    // would fail here.
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("isBackSound", true));
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    // Taken after the menu has closed, so sounds made by its buttons do not count.
    const double off = app.now();
    app.touchDown(boxCentre(game->getMachine()));
    app.step();
    app.touchUp(kFarFromTheMachine);
    app.advance(0.2);
    EXPECT_EQ(game->getMoveSoundId(), -1);
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 2; }));
    EXPECT_TRUE(playsMatching("", off).empty()) << AppDriver::assetName(playsMatching("", off).front().path);

    // Switched back on mid-flight: the landing stops nothing and counts aloud again.
    app.touchDown(boxCentre(game->getMachine()));
    app.step();
    app.touchUp(kFarFromTheMachine);
    app.advance(0.2);
    // The flight began in silence and holds no sound id, so switching the sound on later leaves
    // its landing nothing to stop.
    ASSERT_EQ(game->getMoveSoundId(), -1);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 3; }));
    EXPECT_EQ(playsMatching("game_Tavo01_02/44_3.mp3").size(), 1u);
    ASSERT_TRUE(sendNextFriend());
    // Nothing had played between `off` and the second press of the switch, so a flight sound found
    // here shows that it works again.
    EXPECT_GE(playsMatching("game_Tavo01_02/snd_move.mp3", off).size(), 1u);
}

// ---------------------------------------------------------------- layout

struct Placement {
    const char* what;
    // Looks the node up when the row is checked, as the arrow, the labels and others are found
    // through the game's current stage.
    std::function<Node*(GameTavo01_02*)> node;
    Vec2 world;  // the node's anchor point in design space
    int z;
    int tag;
    const char* frame;  // empty: not a sheet frame
    // Allows for upward movement alone: with 10, a node may be from 0.5 below its place to 10.5
    // above it.
    float bounce = 0;   // how far above its place a bouncing node may be
};

// Stops at the first node that is missing or is not a sprite; wrong positions, orders and tags are
// reported row by row.
void expectPlacements(GameTavo01_02* game, const std::vector<Placement>& rows) {
    for (const Placement& row : rows) {
        SCOPED_TRACE(row.what);
        Node* n = row.node(game);
        ASSERT_NE(n, nullptr);
        EXPECT_NEAR(AppDriver::worldCentre(n).x, row.world.x, 0.5f);
        EXPECT_GE(AppDriver::worldCentre(n).y, row.world.y - 0.5f);
        EXPECT_LE(AppDriver::worldCentre(n).y, row.world.y + row.bounce + 0.5f);
        EXPECT_EQ(n->getLocalZOrder(), row.z);
        EXPECT_EQ(n->getTag(), row.tag);
        // An empty string ends at its first character, so rows without a frame skip the sprite
        // check and may name layers or other nodes.
        if (row.frame[0]) {
            auto* sprite = dynamic_cast<Sprite*>(n);
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(sprite->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName(row.frame));
        }
    }
}

// Looks at direct children alone and returns the first match, or null when there is none or the
// parent itself is null.
Node* childWhere(Node* parent, const std::function<bool(Node*)>& match) {
    if (!parent) return nullptr;
    for (Node* c : parent->getChildren())
        if (match(c)) return c;
    return nullptr;
}

TEST_F(Game02, PlacesThingsWhereTheyBelongAtEachStage) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForMachine());
    // The machine's centre is at H - 510; half of its 220 height below that is the lower edge,
    // where its position lies.
    const float machineY = H - 510 - 110;  // the machine frame is 220 high
    const Vec2 start(516, machineY + 100);
    const float placeX[5] = {170, 345, 518, 673, 846};
    // Two rows of five. For i = 7 the column is 7 % 5 = 2, x 518, and the row is the lower one at
    // H - 373.
    auto place = [&](size_t i) { return Vec2(placeX[i % 5], i < 5 ? H - 209 : H - 373); };
    const int kNoTag = -1;  // a node never given a tag
    auto first = [](GameTavo01_02* g) -> Node* { return g->getFirstLayer(); };
    auto second = [](GameTavo01_02* g) -> Node* { return g->getSecondLayer(); };

    std::vector<Placement> stage1 = {
        {"first layer, over the window", first, {W / 2, H / 2}, 1, kNoTag, ""},
        {"second layer, over the window", second, {W / 2, H / 2}, 0, kNoTag, ""},
        {"machine", [](GameTavo01_02* g) -> Node* { return g->getMachine(); }, {516, machineY}, 2, -1, "b_2.png"},
        {"arrow over the machine", [](GameTavo01_02* g) -> Node* { return g->getArrow(); },
         {516, machineY + 220 + 20}, 2, kNoTag, "", 10},
        {"machine base",
         [](GameTavo01_02* g) {
             // The base has no tag to find it by, so it is recognised by its picture.
             return childWhere(g->getFirstLayer(), [](Node* c) {
                 auto* s = dynamic_cast<Sprite*>(c);
                 return s && s->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName("b_1.png");
             });
         },
         {514, H - 599}, 0, kNoTag, "b_1.png"},
        {"caption", [](GameTavo01_02* g) { return g->getFirstLayer()->getChildByTag(100); }, {0, 0}, 10, 100, ""},
    };
    for (size_t i = 0; i < 10; ++i) {
        // The index is captured by value because the rows are evaluated after this loop has ended.
        stage1.push_back({"number label", [i](GameTavo01_02* g) -> Node* { return g->getNumberLabels()[i]; },
                          place(i) + Vec2(0, 75), 0, kNoTag, ""});
        stage1.push_back({"friend waiting in the machine",
                          [i](GameTavo01_02* g) -> Node* { return g->getSkeletons()[i]; }, start, 1, kNoTag, ""});
    }
    expectPlacements(game, stage1);
    EXPECT_FLOAT_EQ(game->getArrow()->getRotation(), 180.f);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(showsFrame(game->getNumberLabels()[i], "c_" + std::to_string(i + 1) + ".png")) << i;
        EXPECT_EQ(game->getNumberLabels()[i]->getParent(), game->getFirstLayer());
        EXPECT_FALSE(game->getSkeletons()[i]->isVisible());
        // Friends belong to the game and not to the first layer, so they are still there when that
        // layer goes and the second stage needs them.
        EXPECT_EQ(game->getSkeletons()[i]->getParent(), game);
    }

    sendAllFriends();
    ASSERT_TRUE(waitForCookies());
    app.advance(0.1);  // the friends' fade back in ends with the tray's
    // Positions and tags are written as plain numbers, so a constant changed in the game fails
    // here and does not slip through on both sides.
    std::vector<Placement> stage2 = {
        {"second layer, over the window", second, {W / 2, H / 2}, 0, kNoTag, ""},
        {"tray", [](GameTavo01_02* g) { return g->getChildByTag(999); }, {0, 0}, 2, 999, "e_back.png"},
        {"arrow at number 1", [](GameTavo01_02* g) -> Node* { return g->getArrow(); }, place(0) + Vec2(0, 75), 1,
         kNoTag, "", 10},
        {"caption", [](GameTavo01_02* g) { return g->getSecondLayer()->getChildByTag(100); }, {0, 0}, 10, 100, ""},
        {"cross", [](GameTavo01_02* g) -> Node* { return g->getWrongMark(); }, {0, 0}, 0, kNoTag, "x.png"},
    };
    const float cookieX[10] = {81, 177, 272, 368, 465, 566, 663, 757, 853, 950};
    for (size_t i = 0; i < 10; ++i) {
        stage2.push_back({"cookie at home", [i](GameTavo01_02* g) -> Node* { return g->getCookies()[i]; },
                          {cookieX[i], 60}, 0, 10, "e_cookie.png"});
        stage2.push_back({"number label", [i](GameTavo01_02* g) -> Node* { return g->getNumberLabels()[i]; },
                          place(i) + Vec2(0, 75), 0, kNoTag, ""});
        stage2.push_back({"friend at its place", [i](GameTavo01_02* g) -> Node* { return g->getSkeletons()[i]; },
                          place(i), 1, kNoTag, ""});
    }
    expectPlacements(game, stage2);
    EXPECT_FLOAT_EQ(game->getArrow()->getRotation(), 180.f);
    EXPECT_FLOAT_EQ(game->getArrow()->getScale(), 0.7f);
    EXPECT_FALSE(game->getWrongMark()->isVisible());
    // The cross hangs on the tray, which sits at the origin, so its position on the tray is also
    // its position in the world.
    EXPECT_EQ(game->getWrongMark()->getParent(), game->getChildByTag(999));
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(showsFrame(game->getNumberLabels()[i], "d_" + std::to_string(i + 1) + ".png")) << i;
        // The labels are hidden again for the second stage and come back one by one as cookies are
        // given.
        EXPECT_EQ(game->getNumberLabels()[i]->getOpacity(), 0) << i;
        EXPECT_EQ(game->getCookies()[i]->getOpacity(), 255) << i;
        EXPECT_EQ(game->getSkeletons()[i]->getOpacity(), 255) << "back after fading out" << i;
    }
}

// ---------------------------------------------------------------- pictures

class Game02Pictures : public Game02Base, public ::testing::Test {
protected:
    // Static because its result is passed to the base constructor, before the object exists.
    // Rendering is switched on since these tests save what is on the screen.
    static AppDriver::Options drawn() {
        AppDriver::Options o;
        o.render = true;
        return o;
    }
    Game02Pictures() : Game02Base(drawn()) {}
};

TEST_F(Game02Pictures, ScreenshotAtEachStage) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForMachine());
    app.advance(2.0);  // past the fade from black
    // The picture is not compared with anything; an empty result is what fails the test.
    EXPECT_FALSE(app.saveTestScreenshot("game02_stage1.png").empty());
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(sendNextFriend());
    app.touchDown(boxCentre(game->getMachine()));
    app.step();
    app.touchUp(kFarFromTheMachine);
    // The fifth flight covers about 453 units in 1.13 s, so half a second after the lift the
    // friend is on its way.
    app.advance(0.5);  // a friend on its way
    EXPECT_FALSE(app.saveTestScreenshot("game02_stage1_flight.png").empty());
    // The friend must land first, since sendAllFriends relies on sendNextFriend, which reads the
    // count before it waits.
    ASSERT_TRUE(waitUntil([&] { return game->getRightCount() == 5; }));
    sendAllFriends();
    // Still before the preparation of the second stage, 1.5 s after the landing, so the finished
    // first stage is in the picture.
    app.advance(1.0);
    EXPECT_FALSE(app.saveTestScreenshot("game02_stage1_done.png").empty());
    ASSERT_TRUE(waitForCookies());
    EXPECT_FALSE(app.saveTestScreenshot("game02_stage2.png").empty());
    for (int k = 0; k < 4; ++k) serveNextFriend();
    Sprite* cookie = cookieAtHome();
    app.touchDown(AppDriver::worldCentre(cookie));
    app.step();
    // About 28 away from the place of friend 4, the next to serve, so the picture shows the cookie
    // held close to it, and the lift at the same spot serves.
    app.touchMove(placeOnScreen(4) + Vec2(20, -20));
    app.step();
    EXPECT_FALSE(app.saveTestScreenshot("game02_stage2_drag.png").empty());
    app.touchUp(placeOnScreen(4) + Vec2(20, -20));
    serveAllFriends();
    ASSERT_TRUE(waitUntil([&] { return game->isEndingShown(); }));
    app.advance(2.0);
    EXPECT_FALSE(app.saveTestScreenshot("game02_ending.png").empty());
}

}  // namespace
