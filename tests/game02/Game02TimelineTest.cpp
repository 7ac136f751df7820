// Game 2 as a child sees and hears it, step by step in time; the draws over many seeds;
// where the machine, a cookie and a friend take a finger.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "GameTavo01_02.h"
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

// Plays the counting game with a recorder attached and compares what was seen and heard with a
// table of expected rows. Each row names an event and when it should come, counted from the game's
// music or from a named mark that the helpers set at a touch. The long test gathers its rows while
// it plays and matches them in one go at the end. Two shorter tests use the same marks to probe
// the edges of the touch areas, half a point to either side, and another creates the game under
// sixty seeds to see how the friends are drawn.
constexpr int kLaunchIndex = 0;

// Nothing is launched in SetUp, because the random source must be set before the game is created.
// A test sets it first and then calls start.
class Game02Timeline : public ::testing::Test {
protected:
    // The source is static and outlives the fixture, so it is cleared here; otherwise the next
    // test in the same process would draw from this test's seed.
    void TearDown() override { RandomSeed::setSource(nullptr); }

    void start(bool sound = true) {
        app = gameplay::bootedApp(false, sound);
        // The recorder is attached before the launch so that the game's first events are caught.
        // Its zero is then set to the game's music, and rows without a mark count from there.
        rec = std::make_unique<timeline::Recorder>(*app);
        game = gameplay::launch<GameTavo01_02>(*app, kLaunchIndex);
        ASSERT_NE(game, nullptr);
        rec->startAtGameMusic();
    }
    // The open pause menu is ruled out separately, so a true result means that a touch will reach
    // the game itself.
    bool waitForPlay() {
        return gameplay::waitUntil(*app, [&] { return game->isPlayEnabled() && !game->isPauseMenuOpen(); }, 12);
    }
    Vec2 place(int k) const { return game->convertToWorldSpace(game->getPlaces()[static_cast<size_t>(k)]->getPosition()); }
    // Presses the machine; the marks are set as the finger touches and as it lifts.
    void pressMachine(const std::string& name) {
        // Aims 40 points above the middle of the machine, a spot that is still on its picture.
        const Vec2 at = AppDriver::worldCentre(game->getMachine()) + Vec2(0, 40);
        rec->mark("press " + name);
        app->touchDown(at);
        // Eight frames between touch and lift keep the two marks apart, so the squash can be timed
        // from the press and everything after it from the release.
        app->step(8);
        rec->mark("release " + name);
        app->touchUp(at);
        app->step();
    }
    // Carries the finger over in quarters of the way, one frame each. The last move already
    // reaches the target, so what lies under the finger can react a frame before it lifts. The
    // mark is set just ahead of the lift, and the effects of the drop count from it.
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
    // Eaten cookies are skipped, as they have left the tray or lost the home tag. The search runs
    // in list order, so before anything is eaten it gives cookie 0; with none left it gives null.
    Sprite* cookieAtHome() const {
        for (Sprite* c : game->getCookies())
            if (c->getParent() && c->getTag() == GameTavo01_02::kTagCookieHome) return c;
        return nullptr;
    }
    // How many times each friend (in place order) leaves the ground in a span; a jump at
    // once is seen to start a frame before.
    std::vector<int> jumpsOfEach(double from, double to) const {
        std::vector<int> jumps;
        for (const std::string& file : friendFiles) {
            int n = 0;
            // Adds one for each move that rises by more than a point, so coming down again is not
            // counted. A friend that goes up and down twice gives 2.
            for (const auto& e : rec->events(Kind::Move, file))
                n += e.time > from - 0.05 && e.time < to && e.to.y > e.at.y + 1;
            jumps.push_back(n);
        }
        return jumps;
    }
    void sendAllFriends() {
        for (int k = 0; k < GameTavo01_02::kFriends; ++k) {
            // Play has to be open before each press, since a press during a friend's flight sends
            // nobody and the count would fall short of ten.
            ASSERT_TRUE(waitForPlay()) << k;
            pressMachine(std::to_string(k));
        }
    }

    std::unique_ptr<AppDriver> app;
    // Built on the app and declared after it, so it is destroyed first and never outlives what it
    // watches.
    std::unique_ptr<timeline::Recorder> rec;
    GameTavo01_02* game = nullptr;
    // Must be filled before jumpsOfEach is called; while it is empty that method returns an empty
    // list, not ten zeros.
    std::vector<std::string> friendFiles;  // in place order
};

TEST_F(Game02Timeline, TenFriendsOutOfTheMachineTenCookiesAndTheEnding) {
    // A constant seed makes the order of friends the same on each run. The expected files and
    // points are still read from the game, so the rows do not depend on which order that is.
    RandomSeed::setSource([] { return 2u; });
    start();
    const Vec2 machineAt = AppDriver::worldCentre(game->getMachine());
    const float machineHeight = game->getMachine()->getContentSize().height;
    const Vec2 startPoint = machineAt + Vec2(0, 100);
    std::vector<Row> rows = {
        Row("the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("the first question 2 s in").when(2.0).plays("game_Tavo01_02/narr_1.mp3"),
        Row("its caption at once").when(0).appears("label \"" + game->getStoryText("tooltip1") + "\""),
        Row("the arrow over the machine").when(0).appears("game_Tavo01_02/arrow.png").where(machineAt + Vec2(0, machineHeight + 20)),
        Row("bouncing").when(0).moves("game_Tavo01_02/arrow.png").lasting(0.25).toward(machineAt + Vec2(0, machineHeight + 30), 0.6f),
        Row("the arrow goes at the first press").when("press 0", 0).goes("game_Tavo01_02/arrow.png"),
    };
    std::vector<float> flights;
    for (int k = 0; k < GameTavo01_02::kFriends; ++k) {
        ASSERT_TRUE(waitForPlay()) << k;
        const std::string press = "press " + std::to_string(k), release = "release " + std::to_string(k);
        const std::string skeleton = game->getSkeletons()[static_cast<size_t>(k)]->getSkeletonFile();
        pressMachine(std::to_string(k));
        // Friends fly at 400 points a second, so the time depends on how far the place is: 200
        // points take 0.5 s. Landing is counted from the release and adds the 0.1 s in which the
        // machine springs back, here 0.6 s.
        const float flight = startPoint.distance(place(k)) / 400.f;
        const double landed = 0.1 + flight;
        const std::string n = std::to_string(k + 1);
        // The spin follows from the flight time: 720 degrees a second gives 360 for a flight of
        // 0.5 s, one full turn. On landing the angle is set to 0, so friends stand upright even
        // when the flight ends partway through a turn.
        std::vector<Row> friendRows = {
            Row("a press clicks").when(press, 0).plays("game_Tavo01_02/snd_click.mp3"),
            Row("and squashes the machine").when(press, 0).scales("b_2.png").to(0.9f).lasting(0.1),
            Row("lifting, it springs back").when(release, 0).scales("b_2.png").to(1.0f).lasting(0.1),
            Row("then the friend comes out").when(release, 0.1).appears(skeleton).where(startPoint, 1.0f),
            Row("whizzing").when(release, 0.1).plays("game_Tavo01_02/snd_move.mp3").looping(),
            Row("flying up out of the machine").when(release, 0.1).moves(skeleton).where(startPoint, 1.f),
            Row("spinning a turn each half second").when(release, 0.1).turns(skeleton).from(0).to(720.f * flight)
                .lasting(flight).within(0.05),
            Row("upright when it lands").when(release, landed).turns(skeleton).to(0).within(0.05),
            Row("and down onto its place").when(release, 0.1).anytime().moves(skeleton).toward(place(k), 1.f),
            Row("the whizz stops on landing").when(release, landed).stops("game_Tavo01_02/snd_move.mp3"),
            Row("a thud").when(release, landed).plays("game_Tavo01_02/snd_stop.mp3"),
            Row("its number said").when(release, landed).plays("game_Tavo01_02/44_" + n + ".mp3"),
            Row("and shown above it").when(release, landed).fades("c_" + n + ".png").where(place(k) + Vec2(0, 75)).to(255)
                .lasting(0.5),
            Row("it stands and moves").when(release, landed).animates(skeleton, 0, "1").looping(),
        };
        rows.insert(rows.end(), friendRows.begin(), friendRows.end());
        flights.push_back(flight);
        // A press during the flight sends nobody.
        if (k == 0) {
            // The friend leaves the machine 0.1 s after the release, so by now it has been out for
            // about 0.1 s. The press gets a name of its own, which keeps it apart from the
            // numbered ones that other rows refer to.
            app->advance(0.2);
            pressMachine("in flight");
            rows.push_back(Row("a press in flight does nothing").when("press in flight", 0)
                               .plays("game_Tavo01_02/snd_click.mp3").never(0.1));
        }
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return !game->isFirstStage(); }, 5));
    for (skeleton::SkeletonNode* friendNode : game->getSkeletons()) friendFiles.push_back(friendNode->getSkeletonFile());
    // The tenth landing is no touch, so no helper marked it. Its time is taken from the record,
    // from the spoken number ten, and the mark is set back to that moment for the rows that
    // follow.
    const auto tenth = rec->firstTime(Kind::Play, "game_Tavo01_02/44_10.mp3");
    ASSERT_TRUE(tenth.has_value());
    rec->mark("tenth", *tenth);
    std::vector<Row> stageEnd = {
        Row("ten out: the cheer 2 s later").when("tenth", 2.0).plays("sound/game_base_7.mp3"),
        Row("the field twinkles").when("tenth", 2.0).plays("sound/twinkle.mp3"),
        Row("over most of the screen").when("tenth", 0).appears("twinkle.png").times(170),
        Row("the sparkle field leaves after 5 s").when("tenth", 5.0).goes("BlingBling"),
        Row("the caption fades out").when("tenth", 1.0).fades("label \"" + game->getStoryText("tooltip1") + "\"").to(0)
            .lasting(1.0),
        Row("the friends fade out").when("tenth", 4.0).fades("game_Tavo01_02/a_*.json").to(0).lasting(1.0).times(10),
        Row("the numbers fade out").when("tenth", 4.0).fades("c_*.png").to(0).lasting(1.0).times(10),
        Row("the machine fades out").when("tenth", 5.0).fades("b_2.png").to(0).lasting(1.0),
        Row("the first room fades").when("tenth", 5.0).fades("game_Tavo01_02/back_1.jpg").to(0).lasting(1.0),
        Row("and goes").when("tenth", 6.0).goes("game_Tavo01_02/back_1.jpg"),
        Row("the second room, unseen at first").when("tenth", 1.5).appears("game_Tavo01_02/back_2.jpg").to(0),
        Row("fades in").when("tenth", 5.0).fades("game_Tavo01_02/back_2.jpg").to(255).lasting(1.0),
        Row("the friends come back").when("tenth", 6.0).fades("game_Tavo01_02/a_*.json").to(255).lasting(1.0).times(10),
        Row("the second question").when("tenth", 6.0).plays("game_Tavo01_02/narr_2.mp3"),
        Row("its caption fades in").when("tenth", 6.0).fades("label \"" + game->getStoryText("tooltip2") + "\"").to(255)
            .lasting(1.0),
        Row("the tray fades in").when("tenth", 6.0).fades("e_back.png").to(255).lasting(1.0),
        Row("over the room").when("tenth", 6.0).appears("e_back.png").inFrontOf("game_Tavo01_02/back_2.jpg"),
        Row("ten cookies fade in").when("tenth", 6.0).fades("e_cookie.png").to(255).lasting(1.0).times(10),
        Row("the new numbers wait unseen").when("tenth", 6.0).appears("d_*.png").to(0).times(10),
        Row("the arrow points at number 1").when("tenth", 6.0).appears("game_Tavo01_02/arrow.png").where(place(0) + Vec2(0, 75)),
    };
    // The swelling runs along the tray a tenth of a second apart: cookie 0 starts at 9.0 s and
    // cookie 9 at 9.9 s, each growing for 0.1 s. The position picks out the cookie, as all ten
    // share one picture.
    for (int j = 0; j < GameTavo01_02::kFriends; ++j)
        stageEnd.push_back(Row("the cookies swell in turn").when("tenth", 9.0 + 0.1 * j).scales("e_cookie.png")
                               .where(game->getCookieHomes()[static_cast<size_t>(j)]).to(1.1f).lasting(0.1));
    rows.insert(rows.end(), stageEnd.begin(), stageEnd.end());
    // Goes to 10.2 s after the tenth landing, just past the end of the last swell at 10.0 s,
    // however long the waiting above has taken.
    app->advance(*tenth + 10.2 - app->now());
    ASSERT_TRUE(waitForPlay());

    // The friends jumped twice, each its own height.
    std::set<long> heights;
    for (const auto& e : rec->events(Kind::Move, "game_Tavo01_02/a_*.json"))
        if (e.time > *tenth && e.time < *tenth + 2.5 && e.to.y > e.at.y + 1) heights.insert(std::lround(e.to.y - e.at.y));
    EXPECT_GT(heights.size(), 1u) << "each friend jumps its own height";
    EXPECT_EQ(jumpsOfEach(*tenth, *tenth + 2.9), std::vector<int>(10, 2)) << "twice each";

    // A cookie on a friend whose turn has not come, then each friend in turn.
    dropAt(AppDriver::worldCentre(cookieAtHome()), place(3), "too soon");
    rows.push_back(Row("too soon: the wrong sound").when("too soon", 0).plays("sound/game_base_6.mp3"));
    rows.push_back(Row("the cross on that friend").when("too soon", 0).fades("x.png").where(place(3)).to(255).lasting(0.5));
    rows.push_back(Row("and out").when("too soon", 0.5).fades("x.png").to(0).lasting(0.5));
    rows.push_back(Row("drawn over the friends").when("too soon", 0).appears("x.png").inFrontOf("game_Tavo01_02/a_*.json"));
    rows.push_back(Row("the cookie goes home").when("too soon", 0).moves("e_cookie.png").toward(game->getCookieHomes()[0]));
    for (int k = 0; k < GameTavo01_02::kFriends; ++k) {
        // Looked up again for each friend, because the cookie from the last round has been eaten.
        Sprite* cookie = cookieAtHome();
        ASSERT_NE(cookie, nullptr);
        const std::string mark = "cookie " + std::to_string(k);
        const std::string skeleton = game->getSkeletons()[static_cast<size_t>(k)]->getSkeletonFile();
        const std::string n = std::to_string(k + 1);
        dropAt(AppDriver::worldCentre(cookie), place(k), mark);
        app->advance(0.3);
        // The growth is expected 0.1 s before the mark, since it answers the cookie being held
        // over the friend and not the drop.
        std::vector<Row> cookieRows = {
            Row("the friend grows under the cookie").when(mark, -0.1).scales(skeleton).to(1.2f).within(0.1),
            Row("the count goes on").when(mark, 0).plays("game_Tavo01_02/45_" + n + ".mp3"),
            Row("the friend is glad").when(mark, 0).animates(skeleton, 0, "2").looping(),
            Row("the cookie is eaten").when(mark, 0).goes("e_cookie.png"),
            Row("the number shows").when(mark, 0).fades("d_" + n + ".png").where(place(k) + Vec2(0, 75)).to(255).lasting(0.5),
            Row("a burst at the friend, in front of the friends").when(mark, 0).appears("blingbling.png").where(place(k), 5)
                .inFrontOf("game_Tavo01_02/a_*.json").times(9),
            Row("its sound").when(mark, 0).plays("sound/ui_base_4.mp3"),
        };
        // The tenth friend has no successor, and asking for an eleventh place would run past the
        // list. There the arrow disappears instead, which the closing rows check.
        if (k < 9)
            cookieRows.push_back(Row("the arrow moves on").when(mark, 0).moves("game_Tavo01_02/arrow.png")
                                     .within(0.3).toward(place(k + 1) + Vec2(0, 75), 12));
        rows.insert(rows.end(), cookieRows.begin(), cookieRows.end());
    }
    // The last row is due 7.5 s after the tenth cookie. The 0.3 s already spent in the loop and
    // these 8 s reach past it.
    app->advance(8.0);
    std::vector<Row> endRows = {
        Row("all fed: the arrow goes").when("cookie 9", 0).goes("game_Tavo01_02/arrow.png"),
        Row("the cheer 2 s later").when("cookie 9", 2.0).plays("sound/game_base_7.mp3"),
        Row("the caption fades out").when("cookie 9", 1.0).fades("label \"" + game->getStoryText("tooltip2") + "\"").to(0)
            .lasting(1.0),
        Row("the tray fades out").when("cookie 9", 1.0).fades("e_back.png").to(0).lasting(1.0),
        Row("the ending 6 s after the last cookie").when("cookie 9", 6.0).appears("colour 0,0,0")
            .tag(789),
        Row("its narration 1.5 s in").when("cookie 9", 7.5).plays("game_Tavo01_02/narr_ed.mp3"),
    };
    rows.insert(rows.end(), endRows.begin(), endRows.end());
    EXPECT_TRUE(rec->matches(rows));
    const double last = rec->markTime("cookie 9");
    EXPECT_EQ(jumpsOfEach(last, last + 4.5), std::vector<int>(10, 3)) << "all fed, each friend jumps three times";
}

// ---------------------------------------------------------------- draws over many seeds

TEST_F(Game02Timeline, OverManySeedsEveryFriendComesOutFirst) {
    app = gameplay::bootedApp(false, false);
    std::set<int> firsts, lasts;
    // The seeds are fixed numbers, so the outcome is the same on each run although it covers sixty
    // different draws.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        RandomSeed::setSource([seed] { return seed; });
        GameTavo01_02* g = GameTavo01_02::create();
        ASSERT_NE(g, nullptr);
        const auto& order = g->getFriendNumbers();
        // Putting the numbers in a set drops repeats, so a size of 10 shows ten different friends.
        // If one were drawn twice and another left out, the size would be 9.
        EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 10u) << "each friend once, seed " << seed;
        firsts.insert(order.front());
        lasts.insert(order.back());
        // Connects the drawn order with what is on screen: the first skeleton must be loaded from
        // the file of the first number.
        EXPECT_EQ(timeline::Recorder::nameOf(g->getSkeletons()[0]),
                  "game_Tavo01_02/a_" + std::to_string(order.front()) + ".json");
        app->step();
    }
    EXPECT_EQ(firsts.size(), 10u) << "every friend comes out first in some game";
    EXPECT_EQ(lasts.size(), 10u) << "and last in some game";
}

// ---------------------------------------------------------------- where a finger counts

TEST_F(Game02Timeline, TheMachineTakesAPressOnItsPictureOnly) {
    RandomSeed::setSource([] { return 5u; });
    start();
    ASSERT_TRUE(waitForPlay());
    const Rect box = layout::worldBox(game->getMachine());
    rec->mark("beside");
    app->tap(Vec2(box.getMinX() - 0.5f, box.getMidY()));
    app->tap(Vec2(box.getMaxX() + 0.5f, box.getMidY()));
    app->tap(Vec2(box.getMidX(), box.getMaxY() + 0.5f));
    rec->mark("on");
    // Half a point inside the top left corner. A press here shows that the whole rectangle counts,
    // corners included, and the three taps before it lie half a point beyond the left, right and
    // top edges.
    app->tap(Vec2(box.getMinX() + 0.5f, box.getMaxY() - 0.5f));
    EXPECT_TRUE(rec->matches({
        Row("beside the machine: nothing").when("beside", 0).plays("game_Tavo01_02/snd_click.mp3").never(0.05),
        Row("on its corner: a press").when("on", 0).plays("game_Tavo01_02/snd_click.mp3"),
    }));
}

TEST_F(Game02Timeline, CookiesArePickedInTheBottomBandAndTakenWithin100Points) {
    RandomSeed::setSource([] { return 6u; });
    start();
    sendAllFriends();
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return !game->isFirstStage() && game->isPlayEnabled(); }, 12));

    // The band, not the picture, decides: a cookie raised so its picture reaches above it.
    Sprite* raised = game->getCookies()[4];
    // At this height the picture reaches above 140, so the taps at 120.5 and 120 both fall on the
    // cookie. Only the limit of the band at 120 can tell them apart.
    raised->setPositionY(110);
    ASSERT_GT(layout::worldBox(raised).getMaxY(), 140.f);
    const float x = AppDriver::worldCentre(raised).x;
    rec->mark("above the band");
    app->tap(Vec2(x, 120.5f));
    rec->mark("in the band");
    app->tap(Vec2(x, 120.f));
    // Back to its home before the drops begin, so the rest of the test starts with a tidy tray.
    raised->setPositionY(game->getCookieHomes()[4].y);

    // Friend 1 takes a cookie within 100 points; friend 2, not yet served, shows the cross
    // within 100 points of the finger.
    dropAt(AppDriver::worldCentre(cookieAtHome()), place(1) + Vec2(0, 100.5f), "next, too far");
    dropAt(AppDriver::worldCentre(cookieAtHome()), place(1) + Vec2(0, 99.5f), "next, near");
    // Long enough for the cross to fade in and out, half a second each, before the next drops.
    app->advance(1.1);
    dropAt(AppDriver::worldCentre(cookieAtHome()), place(0) + Vec2(0, 100.5f), "too far");
    dropAt(AppDriver::worldCentre(cookieAtHome()), place(0) + Vec2(0, 99.5f), "near");
    // Of the four drops just one counts, the last: near enough, and on the friend whose turn it
    // is.
    EXPECT_EQ(game->getRightCount(), 1);
    EXPECT_TRUE(rec->matches({
        Row("above the band: not picked").when("above the band", 0).plays("sound/snd_click.mp3").never(0.02),
        Row("in the band: picked").when("in the band", 0).plays("sound/snd_click.mp3"),
        Row("100.5 points from a friend to come: no cross").when("next, too far", 0).plays("sound/game_base_6.mp3").never(0.02),
        Row("99.5 points: the cross").when("next, near", 0).plays("sound/game_base_6.mp3"),
        Row("100.5 points from the friend: not taken").when("too far", 0).plays("game_Tavo01_02/45_1.mp3").never(0.02),
        Row("99.5 points: taken").when("near", 0).plays("game_Tavo01_02/45_1.mp3"),
    }));
}

}  // namespace
