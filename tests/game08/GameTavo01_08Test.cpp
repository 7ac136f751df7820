// Game 8 played from the main menu like a child would: cookies are dragged where a finger
// would drag them and the right answer is found by reading the numbers the scene shows,
// never by fixing the random seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SeededLaunch.h"
#include "AppDelegate.h"
#include "Game08Steps.h"
#include "ToolTipNode.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;

namespace {

using game08::fmt;
using game08::kLaunchIndex;
using game08::numberShown;
using game08::pictureShown;
using game08::shows;
// Tolerance, in seconds, for moments compared with the driver's clock: three frames to either
// side.
constexpr double kSlack = 3 * AppDriver::kFrame;

// Where the k-th cookie lies on a plate, per cookies a friend gets: x, and depth from the top.
const Vec2 kSlots[3][4] = {{{88, 56}, {147, 56}},
                           {{58, 56}, {117, 56}, {176, 56}},
                           {{103, 33}, {75, 80}, {163, 33}, {134, 80}}};

// Gives an empty string when the node, its track entry or the animation is null, so a comparison
// with "1", "2" or "3" fails in the test instead of crashing it.
std::string animationOn(skeleton::SkeletonNode* anim, int track = 0) {
    const skeleton::TrackEntry* e = anim ? anim->getCurrent(track) : nullptr;
    return e && e->animation ? e->animation->name : std::string();
}

// Each test calls start() itself, because the sound and render choices have to be made before the
// app boots, and then asserts that game is not null before using it. The helpers read the running
// scene anew on each call, so they can be used at any point of play.
class Game08 : public ::testing::Test {
protected:
    // Boots to the menu (sound on or off as saved before boot) and taps the eighth icon.
    void start(bool sound = true, bool render = false) {
        // The order differs from start(): bootedApp takes render first and sound second, so
        // start(false) boots with sound off and without rendering.
        driver = gameplay::bootedApp(render, sound);
        game = gameplay::launch<GameTavo01_08>(*driver, kLaunchIndex);
    }
    AppDriver& app() { return *driver; }

    // Turns a point of the sharing layer into the world point a finger touches. The result follows
    // the layer, which ends at x = -W once the adding scene is in.
    Vec2 shareWorld(const Vec2& local) const { return game->getShareLayer()->convertToWorldSpace(local); }
    // 320 and 710 are the middles of the two friends' areas, x 200..440 and 590..830, and y 320 is
    // well inside 150..500, so a drop here is far from every edge.
    Vec2 friendPoint(bool left) const { return shareWorld(left ? Vec2(320, 320) : Vec2(710, 320)); }
    Sprite* trayCookie(size_t skip = 0) const {
        // The && stops at hidden cookies, so skip counts down over visible ones only: skip 0 gives
        // the first visible cookie, skip 1 the second. Null means that too few are visible.
        for (Sprite* c : game->getCookies())
            if (c->isVisible() && skip-- == 0) return c;
        return nullptr;
    }
    // Does not check where the cookie ended, so it also serves for drops the game must refuse. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void give(bool left) {
        Sprite* cookie = trayCookie();
        ASSERT_NE(cookie, nullptr);
        app().drag(AppDriver::worldCentre(cookie), friendPoint(left));
    }
    // Fills both plates; a drop that does not land stops it instead of looping.
    void shareAll() {
        for (bool left : {true, false}) {
            // Read afresh on each pass, so the loop starts from what is already on the plate and
            // only tops it up. With 1 of 3 cookies there, two more are given.
            auto count = [&] { return left ? game->getLeftCount() : game->getRightCount(); };
            while (count() < game->getHalfCount()) {
                const int before = count();
                give(left);
                ASSERT_EQ(count(), before + 1) << "the cookie reached the " << (left ? "left" : "right") << " plate";
            }
        }
    }
    bool waitForQuestion(double seconds = 10) { return game08::waitForQuestion(app(), game, seconds); }
    int shownTotal() const { return game08::shownTotal(game); }
    // A button's tag is the number it answers with, so this lists the four values in button order.
    std::vector<int> dealt() const {
        std::vector<int> out;
        for (Sprite* b : game->getAnswerButtons()) out.push_back(b->getTag());
        return out;
    }
    Sprite* buttonWith(int value, bool equal = true) const { return game08::buttonWith(game, value, equal); }
    // Counts from the start of the app, not from the last check, so tests compare with running
    // totals such as round + 1.
    size_t plays(const std::string& asset) const { return driver->timesPlayed(asset); }
    // Goes through the events in their order and keeps the last match, unlike firstPlayAfter,
    // which stops at the first. It gives -1 when the clip never played.
    double lastPlay(const std::string& asset) const {
        double t = -1;
        for (const auto& e : driver->audio().eventsOf("play"))
            if (AppDriver::assetName(e.path) == asset) t = e.time;
        return t;
    }
    // Answers the question on show rightly; checks the answer buttons carry the total.
    void answerRight() {
        // Must be called while a question takes input. The total comes from the two visible
        // numbers, and a null button ends the helper before the tap, so callers notice a failure
        // by the correct count or the next wait.
        const int total = shownTotal();
        Sprite* right = buttonWith(total);
        ASSERT_NE(right, nullptr) << "the total " << total << " is among the answers";
        const auto set = pictureShown(game->getStandPictures()[0]).first;
        // Button and picture share an index. With 2 and 3 shown in set 1, the button tagged 5 must
        // have "2_c_1_5.png" at the same index, read back as {1, 5}.
        EXPECT_EQ(pictureShown(game->getAnswerPictures()[static_cast<size_t>(game->getAnswerButtons().indexOf(right))]),
                  std::make_pair(set, total));
        app().tap(AppDriver::worldCentre(right));
    }

    std::unique_ptr<AppDriver> driver;
    // A plain pointer to the running scene, which the fixture never deletes; start() sets it.
    GameTavo01_08* game = nullptr;
};

// ---------------------------------------------------------------- layout

struct Place {
    // Put into each failure message, as the rows of a table all fail at the same source line.
    const char* what;
    Node* node;
    Vec2 at;       // design space
    int z;
    float scale;   // < 0: not checked
    int opacity;   // < 0: not checked
};

// A null node ends the table at once, since the checks after it would read through the pointer;
// other mismatches let the remaining rows run, so one pass reports them all.
void expectPlaces(const std::vector<Place>& rows) {
    for (const Place& r : rows) {
        ASSERT_NE(r.node, nullptr) << r.what;
        const Vec2 at = AppDriver::worldCentre(r.node);
        EXPECT_NEAR(at.x, r.at.x, 0.01) << r.what;
        EXPECT_NEAR(at.y, r.at.y, 0.01) << r.what;
        EXPECT_EQ(r.node->getLocalZOrder(), r.z) << r.what;
        if (r.scale >= 0) {
            EXPECT_FLOAT_EQ(r.node->getScale(), r.scale) << r.what;
        }
        if (r.opacity >= 0) {
            EXPECT_EQ(r.node->getOpacity(), r.opacity) << r.what;
        }
    }
}

// A bottom strip: 114 high over the window's width, at the bottom, tag 128, z 2.
void expectStrip(Layer* layer, int opacity) {
    // Looked up by tag among the layer's children.
    Node* strip = layer->getChildByTag(GameTavo01_08::kTagStrip);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getLocalZOrder(), 2);
    EXPECT_EQ(strip->getOpacity(), opacity);
    const Vec2 low = strip->convertToWorldSpace(Vec2(0, 0));
    const Vec2 high = strip->convertToWorldSpace(Vec2(strip->getContentSize().width, strip->getContentSize().height));
    // x is measured from the layer's own origin, so the check holds for a layer that waits off
    // screen at x = W as well as for one at 0. y is taken as it is, so the layer must stand at
    // height 0.
    const Vec2 origin = layer->convertToWorldSpace(Vec2(0, 0));
    EXPECT_NEAR(low.x - origin.x, 0, 0.01);
    EXPECT_NEAR(low.y, 0, 0.01);
    EXPECT_NEAR(high.x - origin.x, W, 0.01);
    EXPECT_NEAR(high.y, 114, 0.01);
}

TEST_F(Game08, EachStageLaysOutItsScene) {
    ASSERT_NE(MainScene::gameFactory(kLaunchIndex), nullptr);
    start();
    ASSERT_NE(game, nullptr);

    // Sharing.
    EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateSharing);
    const int half = game->getHalfCount();
    // The rest relies on this range: half picks the row of kSlots, and the tray holds 2 * half
    // cookies, so 4, 6 or 8.
    ASSERT_TRUE(half >= 2 && half <= 4) << half;
    ASSERT_EQ(game->getCookies().size(), static_cast<size_t>(2 * half));
    // Friends and plates leave opacity out with -1, while the cookies added below leave out scale
    // and must be fully opaque.
    std::vector<Place> sharing = {
        {"left friend", game->getLeftFriend(), {319, H - 269}, 1, 1, -1},
        {"right friend", game->getRightFriend(), {710, H - 271}, 1, 1, -1},
        {"left plate", game->getLeftPlate(), {321, H - 416}, 2, 1, -1},
        {"right plate", game->getRightPlate(), {717, H - 416}, 2, 1, -1},
    };
    // Neighbours are 107 apart and the row is centred on x 515.5 for any half. With half 2 the
    // cookies stand at 355, 462, 569 and 676; with half 4 they run from 141 to 890.
    for (size_t i = 0; i < game->getCookies().size(); ++i)
        sharing.push_back({"cookie", game->getCookies()[i], {569.f + 107.f * (static_cast<float>(i) - half), 57}, 3, -1, 255});
    expectPlaces(sharing);
    EXPECT_EQ(game->getShareLayer()->getLocalZOrder(), 0);
    EXPECT_EQ(game->getQuizLayer()->getLocalZOrder(), 1);
    EXPECT_EQ(game->getQuizLayer()->getPositionX(), W) << "the adding scene waits off screen";
    expectStrip(game->getShareLayer(), 100);
    // Off screen is not enough: the answers must also start invisible, because they fade in only
    // after the adding scene has arrived.
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(game->getAnswerButtons()[k]->getOpacity(), 0) << k;
        EXPECT_EQ(game->getAnswerPictures()[k]->getOpacity(), 0) << k;
    }
    // The tray is found by the picture it shows among the layer's children, so the flag is needed
    // to tell a missing tray from a correct one.
    bool trayFound = false;
    for (Node* n : game->getShareLayer()->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(n))
            if (shows(s, "1_c.png")) {
                trayFound = true;
                EXPECT_EQ(AppDriver::worldCentre(s), Vec2(512, H - 491));
                EXPECT_EQ(s->getLocalZOrder(), 2);
            }
    EXPECT_TRUE(trayFound);
    ToolTipNode* caption = game->getCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getParent(), game);
    EXPECT_EQ(caption->getLocalZOrder(), 2);
    ASSERT_GT(caption->getChildrenCount(), 0u);
    Node* bubble = caption->getChildren().at(0);
    // (0, height) is the bubble's top left corner, so this pins it 28 points from the left and
    // from the top of the window.
    EXPECT_EQ(bubble->convertToWorldSpace(Vec2(0, bubble->getContentSize().height)), Vec2(28, H - 28));

    // Adding, once the plates are full and the scene has slid in.
    shareAll();
    ASSERT_TRUE(waitForQuestion());
    app().advance(0.6);  // the controls fade in
    // The sharing layer has moved one window width to the left, as the adding layer came from W to
    // 0.
    EXPECT_EQ(game->getShareLayer()->getPositionX(), -W);
    const int a = numberShown(game->getCountPictures()[0]);
    const int b = numberShown(game->getCountPictures()[1]);
    const int set = pictureShown(game->getStandPictures()[0]).first;
    // The first question must use the first entry of the drawn set order, and both of its pictures
    // come from that one set.
    EXPECT_EQ(game->getSetOrder()[0], set);
    EXPECT_EQ(pictureShown(game->getStandPictures()[0]), std::make_pair(set, a));
    EXPECT_EQ(pictureShown(game->getStandPictures()[1]), std::make_pair(set, b));
    EXPECT_TRUE(shows(game->getStandPictures()[2], "2_c_4.png")) << "the total is not found yet";
    // The third number already holds the total while its opacity is still 0, as the table below
    // checks. A right answer only has to fade it in.
    EXPECT_EQ(numberShown(game->getCountPictures()[2]), a + b);
    // The cross's expected place is worked out from its own position, so that row mainly pins z,
    // scale and opacity 0. Where the cross belongs is checked after the wrong tap below.
    std::vector<Place> adding = {
        {"tavo", game->getTavoAnim(), {135, H - 280}, 2, 1, -1},
        {"cross", game->getCrossMark(), game->getQuizLayer()->convertToWorldSpace(game->getCrossMark()->getPosition()), 3,
         0.6f, 0},
        {"third number", game->getCountPictures()[2], {849, H - 354}, 1, 1.5f, 0},
    };
    const float standX[3] = {380, 618, 849};
    for (size_t r = 0; r < 3; ++r) {
        adding.push_back({"stand picture", game->getStandPictures()[r], {standX[r], H - 221}, 1, 1, 255});
        // Only the first two numbers are visible now; the third has its own row above with opacity
        // 0.
        if (r < 2) adding.push_back({"number", game->getCountPictures()[r], {standX[r], H - 354}, 1, 1.5f, 255});
        // Each stand picture carries the number below it as its user object, which ties the two
        // together.
        EXPECT_EQ(game->getStandPictures()[r]->getUserObject(), game->getCountPictures()[r]);
    }
    for (size_t k = 0; k < 4; ++k) {
        // Buttons stand 136 apart at x 315, 451, 587 and 723, each with its picture on the same
        // centre at 0.6 of its size.
        const Vec2 at(315.f + 136.f * static_cast<float>(k), 57);
        adding.push_back({"answer button", game->getAnswerButtons()[k], at, 2, 1, 255});
        adding.push_back({"answer picture", game->getAnswerPictures()[k], at, 2, 0.6f, 255});
    }
    expectPlaces(adding);
    expectStrip(game->getQuizLayer(), 100);

    // A wrong answer: the cross over the button.
    Sprite* wrong = buttonWith(a + b, false);
    // Taken before the tap, because the buttons start to shake afterwards and the cross has to
    // match the button's place at rest.
    const Vec2 wrongAt = AppDriver::worldCentre(wrong);
    app().tap(wrongAt);
    expectPlaces({{"cross on the wrong button", game->getCrossMark(), wrongAt, 3, 0.6f, 255}});
    ASSERT_TRUE(waitForQuestion(2));
    app().advance(0.3);

    // A right answer: the total's picture and number come up.
    answerRight();
    // Just past the 1 s in which the total fades in, and well before the next question comes at 4
    // s.
    app().advance(1.05);
    EXPECT_EQ(pictureShown(game->getStandPictures()[2]), std::make_pair(set, a + b));
    EXPECT_EQ(game->getStandPictures()[2]->getOpacity(), 255);
    EXPECT_EQ(game->getCountPictures()[2]->getOpacity(), 255);
    // The strip and all four buttons must be gone by now, so nothing is left to tap while the
    // total is on show.
    expectStrip(game->getQuizLayer(), 0);
    for (Sprite* button : game->getAnswerButtons()) EXPECT_EQ(button->getOpacity(), 0);
}

// ---------------------------------------------------------------- sharing

TEST_F(Game08, SharingFillsBothPlatesByHalfAndRefusesMore) {
    start();
    ASSERT_NE(game, nullptr);
    const int half = game->getHalfCount();
    const size_t n = static_cast<size_t>(2 * half);

    // Half to the left: each lands on its slot of the plate, shrinking to 0.55.
    for (int k = 0; k < half; ++k) {
        give(true);
        EXPECT_EQ(game->getLeftCount(), k + 1);
        // A cookie that lands leaves the list, not just the screen. With half 3, the first drop
        // takes it from 6 to 5.
        EXPECT_EQ(game->getCookies().size(), n - static_cast<size_t>(k) - 1);
        EXPECT_EQ(game->getDragCopy(), nullptr);
    }
    EXPECT_EQ(plays("sound/character/tamuka_smile.mp3"), static_cast<size_t>(half));
    // Longer than the 0.4 s in which a cookie settles at its final scale.
    app().advance(0.5);
    Sprite* plate = game->getLeftPlate();
    ASSERT_EQ(plate->getChildrenCount(), static_cast<size_t>(half));
    for (int k = 0; k < half; ++k) {
        Node* onPlate = plate->getChildren().at(static_cast<size_t>(k));
        // half 2, 3 or 4 picks row 0, 1 or 2. The depth is measured from the top while y grows
        // upwards, so slot {75, 80} becomes the point (75, height - 80) of the plate. The plate's
        // children must be in the order the cookies were given.
        const Vec2 slot = kSlots[half - 2][k];
        EXPECT_EQ(AppDriver::worldCentre(onPlate),
                  plate->convertToWorldSpace(Vec2(slot.x, plate->getContentSize().height - slot.y)))
            << k;
        EXPECT_NEAR(onPlate->getScale(), 0.55f, 0.01f);
    }

    // One more for the full plate: it goes back to the tray and the right friend cries.
    Sprite* refused = trayCookie();
    const Vec2 home = refused->getPosition();
    // The left plate already holds half, so this drop is inside the left friend's area and still
    // refused.
    give(true);
    EXPECT_EQ(game->getLeftCount(), half);
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(refused->getPosition(), home);
    EXPECT_EQ(game->getCookies().size(), static_cast<size_t>(half));
    // It is the friend who was not chosen that cries: the left plate is full, so the right friend
    // plays "3" and returns to "1" within 1.5 s.
    EXPECT_EQ(plays("sound/character/vesto_cry.mp3"), 1u);
    EXPECT_EQ(animationOn(game->getRightFriend()), "3");
    app().advance(1.5);
    EXPECT_EQ(animationOn(game->getRightFriend()), "1") << "back to idle";

    // Dropped between the friends: back on the tray, nothing else.
    app().drag(AppDriver::worldCentre(refused), shareWorld(Vec2(515, 320)));
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(refused->getPosition(), home);
    EXPECT_EQ(game->getLeftCount() + game->getRightCount(), half);
    // The one cry is still the one from the refused cookie above, so the drop in the gap added
    // none.
    EXPECT_EQ(plays("sound/character/vesto_cry.mp3") + plays("sound/character/tamuka_cry.mp3"), 1u);

    // A second finger while the first drags picks nothing.
    Sprite* first = trayCookie();
    // The tray still has half cookies, at least two, so a second one is there to pick.
    Sprite* second = trayCookie(1);
    ASSERT_NE(second, nullptr);
    app().touchDown(AppDriver::worldCentre(first), 0);
    app().touchMove(AppDriver::worldCentre(first) + Vec2(30, 60), 0);
    app().touchDown(AppDriver::worldCentre(second), 1);
    // The second finger ends on the right friend, whose plate is empty, so a cookie wrongly picked
    // by it would land and show in the count.
    app().touchMove(friendPoint(false), 1);
    app().touchUp(friendPoint(false), 1);
    EXPECT_TRUE(second->isVisible());
    // The second finger's release must not end the first finger's drag either.
    EXPECT_EQ(game->getPickedNode(), first);
    EXPECT_EQ(game->getRightCount(), 0);
    // The first finger's touch is cancelled: the cookie is back on the tray.
    app().touchCancel(AppDriver::worldCentre(first), 0);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(game->getPickedNode(), nullptr);
    EXPECT_EQ(game->getDragCopy(), nullptr);
    EXPECT_EQ(game->getRightCount(), 0);

    // The adding scene waits for the last cookie.
    for (int k = game->getRightCount(); k < half - 1; ++k) give(false);
    ASSERT_EQ(game->getRightCount(), half - 1);
    // Longer than the 5 s that the change to the adding scene takes, so a change started too early
    // would be seen here.
    app().advance(6);
    EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateSharing);
    EXPECT_EQ(game->getQuizLayer()->getPositionX(), W);
    give(false);
    // The moment of the last drop, from which the voices, the slide and the first question are
    // timed.
    const double done = app().now();
    EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateBusy);
    EXPECT_EQ(plays("sound/character/tamuka_thanks.mp3"), 1u);
    EXPECT_EQ(plays("sound/character/vesto_thanks.mp3"), 1u);
    EXPECT_EQ(animationOn(game->getLeftFriend()), "2");
    EXPECT_EQ(animationOn(game->getRightFriend()), "2");
    // Touches during the slide show the star and do nothing else.
    Sprite* plateCookie = static_cast<Sprite*>(game->getRightPlate()->getChildren().at(0));
    // Tries to pull a cookie off the right plate and hand it to the left friend while the state is
    // busy; the left count must stay at half.
    app().drag(AppDriver::worldCentre(plateCookie), friendPoint(true));
    EXPECT_EQ(game->getLeftCount(), half);
    // Subtracts the time already used by the drag above, so the check falls at 3.9 s after the
    // last cookie, just before the slide.
    app().advance(3.9 - (app().now() - done));
    EXPECT_EQ(game->getQuizLayer()->getPositionX(), W) << "the slide starts 4 s later";
    ASSERT_TRUE(waitForQuestion(2));
    // 4 s of waiting and 1 s of sliding bring the adding layer to x 0.
    EXPECT_NEAR(app().now() - done, 5.0, kSlack);
    EXPECT_NEAR(lastPlay("sound/game_base_7.mp3") - done, 1.0, kSlack);
    EXPECT_EQ(game->getShareLayer()->getPositionX(), -W);
    EXPECT_EQ(animationOn(game->getTavoAnim()), "1");
}

// ---------------------------------------------------------------- adding

// A cookie given lands on the plate at 0.7 of its size and settles, elastic, at 0.55 in 0.4 s:
// it swings below that size on the way, seen frame by frame.
TEST_F(Game08, ACookieOnThePlateSettlesElastically) {
    start();
    ASSERT_NE(game, nullptr);
    give(true);
    ASSERT_EQ(game->getLeftPlate()->getChildrenCount(), 1u);
    Node* onPlate = game->getLeftPlate()->getChildren().at(0);
    // Starts above the landing scale of 0.7, so the first frame already replaces it.
    float lowest = 1.f;
    // 30 frames are 0.5 s, which covers the 0.4 s settling and leaves the last value at rest.
    for (int f = 0; f < 30; ++f) {
        lowest = std::min(lowest, onPlate->getScale());
        app().step();
    }
    // A plain shrink from 0.7 to 0.55 would never go below 0.55, so a value under 0.53 can only
    // come from the swing past the final size.
    EXPECT_LT(lowest, 0.53f) << "no elastic swing";
    EXPECT_EQ(onPlate->getScale(), 0.55f);
}

// Shared out: both plates jump twice, 20 points high over 0.5 s, then 10 over 0.3 s.
TEST_F(Game08, SharedOutBothPlatesJumpTwice) {
    start();
    ASSERT_NE(game, nullptr);
    Sprite* plates[2] = {game->getLeftPlate(), game->getRightPlate()};
    // Read before any cookie is given, since the last drop starts the jumps at once and the
    // heights are measured against rest.
    const float rest[2] = {plates[0]->getPositionY(), plates[1]->getPositionY()};
    const int half = game->getHalfCount();
    // The first half of the drops go to the left and the others to the right: with half 3, k 0 to
    // 2 and then k 3 to 5.
    for (int k = 0; k < 2 * half; ++k) give(k < half);
    ASSERT_EQ(game->getLeftCount() + game->getRightCount(), 2 * half);
    std::vector<float> lift[2];
    // One second of frames, enough for both jumps (0.8 s) and a short rest. Each height is stored
    // before the step, so entry 0 belongs to the moment of the last drop.
    for (int f = 0; f < 60; ++f) {
        for (int p = 0; p < 2; ++p) lift[p].push_back(plates[p]->getPositionY() - rest[p]);
        app().step();
    }
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p == 0 ? "left" : "right");
        // The highest point of each jump: the first 0.5 s, then the next 0.3 s.
        const float first = *std::max_element(lift[p].begin(), lift[p].begin() + 30);
        // The second jump takes 0.3 s, or 18 frames, from frame 30 to frame 48. The range starts
        // one frame late so that it holds nothing of the first jump.
        const float second = *std::max_element(lift[p].begin() + 31, lift[p].begin() + 48);
        EXPECT_NEAR(first, 20.f, 1.f);
        EXPECT_NEAR(second, 10.f, 1.f);
        // Looks at frames 26 to 33, around the landing at frame 30. Without a low point there, the
        // two peaks could belong to one long movement.
        EXPECT_LT(*std::min_element(lift[p].begin() + 26, lift[p].begin() + 34), 0.5f) << "down between the jumps";
        EXPECT_EQ(plates[p]->getPositionY(), rest[p]);
    }
}

// A wrong answer shakes every answer: down 5 points and back, five times in half a second.
TEST_F(Game08, AWrongAnswerShakesTheAnswersFiveTimes) {
    start();
    ASSERT_NE(game, nullptr);
    shareAll();
    ASSERT_TRUE(waitForQuestion());
    Sprite* wrong = buttonWith(shownTotal(), false);
    ASSERT_NE(wrong, nullptr);
    std::vector<float> rest;
    // The heights at rest, read before the tap that starts the shake; every dip is measured
    // against them.
    for (Sprite* b : game->getAnswerButtons()) rest.push_back(b->getPositionY());
    app().tap(AppDriver::worldCentre(wrong));
    std::vector<int> dips(rest.size(), 0);
    std::vector<bool> down(rest.size(), false);
    // 45 frames are 0.75 s: longer than the half second of shaking, and over before the answers
    // are dealt again at 1 s.
    for (int f = 0; f < 45; ++f) {
        for (size_t k = 0; k < rest.size(); ++k) {
            // Half of the 5 point dip, so a button counts as down only when it is clearly below
            // rest, whichever frames happen to catch it.
            const bool now = game->getAnswerButtons()[k]->getPositionY() < rest[k] - 2.5f;
            // Only the change from up to down is counted. Frames seen as up, down, down, up, down
            // give 2 dips, not 3.
            dips[k] += now && !down[k] ? 1 : 0;
            down[k] = now;
        }
        app().step();
    }
    for (size_t k = 0; k < rest.size(); ++k) {
        EXPECT_EQ(dips[k], 5) << "button " << k;
        EXPECT_EQ(game->getAnswerButtons()[k]->getPositionY(), rest[k]);
    }
}

TEST_F(Game08, AWrongAnswerRedealsTheSameQuestion) {
    start();
    ASSERT_NE(game, nullptr);
    shareAll();
    ASSERT_TRUE(waitForQuestion());
    const int total = shownTotal();
    const auto first = pictureShown(game->getStandPictures()[0]);
    const auto second = pictureShown(game->getStandPictures()[1]);

    // Lifted outside the button: nothing.
    Sprite* any = game->getAnswerButtons()[0];
    app().touchDown(AppDriver::worldCentre(any));
    // A held button grows to 1.1 and drops back to 1.0 as soon as the finger leaves it, which
    // shows the player that lifting there will not answer.
    EXPECT_FLOAT_EQ(any->getScale(), 1.1f);
    app().touchMove(AppDriver::worldCentre(any) + Vec2(0, 200));
    EXPECT_FLOAT_EQ(any->getScale(), 1.0f);
    app().touchUp(AppDriver::worldCentre(any) + Vec2(0, 200));
    EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateAdding);
    EXPECT_EQ(plays("sound/character/tavo_cry.mp3"), 0u);

    // The answers are drawn anew after each mistake, so several rounds check the rules of the deal
    // on several draws.
    for (int round = 0; round < 6; ++round) {
        std::vector<int> values = dealt();
        // The total must be there exactly once, with three different wrong values from 1 to 6
        // beside it; otherwise a question could have no right button, or two.
        EXPECT_EQ(std::count(values.begin(), values.end(), total), 1) << round;
        EXPECT_EQ(std::set<int>(values.begin(), values.end()).size(), 4u) << "four different answers";
        for (int v : values) EXPECT_TRUE(v >= 1 && v <= 6) << v;

        Sprite* wrong = buttonWith(total, false);
        const Vec2 at = wrong->getPosition();
        app().touchDown(AppDriver::worldCentre(wrong));
        app().touchUp(AppDriver::worldCentre(wrong));
        const double wrongAt = app().now();
        EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateBusy);
        EXPECT_EQ(game->getCorrectCount(), 0);
        // The counts run on over the rounds: in round 2 it is the third cry.
        EXPECT_EQ(plays("sound/character/tavo_cry.mp3"), static_cast<size_t>(round + 1));
        EXPECT_EQ(plays("minigame_sets/sound/game_base_10.mp3"), static_cast<size_t>(round + 1));
        EXPECT_EQ(animationOn(game->getTavoAnim()), "3");
        // Taps while the cross shows do nothing.
        app().tap(AppDriver::worldCentre(buttonWith(total)));
        EXPECT_EQ(game->getCorrectCount(), 0);
        // Waits for what is left until 0.95 s after the mistake, whatever time the tap took. With
        // the 0.1 s below, the end of the pause is held between 0.95 and 1.05 s.
        app().advance(wrongAt + 0.95 - app().now());
        EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateBusy);
        app().advance(0.1);
        EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateAdding);
        for (Sprite* b : game->getAnswerButtons()) EXPECT_EQ(b->getPositionY(), 57.f) << "the shake is over";
        EXPECT_EQ(wrong->getPosition(), at);
        // The cross outlasts the pause a little: input is open again before it has faded out.
        app().advance(0.25);
        EXPECT_EQ(game->getCrossMark()->getOpacity(), 0);
        EXPECT_EQ(shownTotal(), total) << "the same question";
        // Number, picture set and both stand pictures stay the same, so only the answers are dealt
        // again.
        EXPECT_EQ(pictureShown(game->getStandPictures()[0]), first);
        EXPECT_EQ(pictureShown(game->getStandPictures()[1]), second);
    }
    answerRight();
    // Six mistakes leave no trace in the count; the first right answer still makes it 1.
    EXPECT_EQ(game->getCorrectCount(), 1);
}

// From the icon to the ending and back, over several seeds of the later draws.
class Game08Play : public Game08, public ::testing::WithParamInterface<unsigned> {};

// Plays a whole round: three questions, one mistake or two on the way, the ending and the way
// back. Times are taken from the last right answer, so a mistake made before it does not shift
// them.
TEST_P(Game08Play, ThreeQuestionsOnePerPictureSetToTheEndingAndBackToTheMenu) {
    start();
    ASSERT_NE(game, nullptr);
    // From here the game's later reseeds (each turn's sparkles among them) follow the seed.
    gameplay::PinnedSeed pin(GetParam());
    shareAll();
    std::set<int> sets;
    double lastRight = 0;
    for (int q = 0; q < 3; ++q) {
        ASSERT_TRUE(waitForQuestion()) << q;
        if (q > 0) {
            EXPECT_NEAR(app().now() - lastRight, 4.0, kSlack) << "the next question 4 s after a right answer";
        }
        const int set = pictureShown(game->getStandPictures()[0]).first;
        EXPECT_EQ(set, game->getSetOrder()[static_cast<size_t>(q)]);
        EXPECT_EQ(pictureShown(game->getStandPictures()[1]).first, set);
        sets.insert(set);
        const int total = shownTotal();
        // Buttons have pictures for 1 to 6 only, so a larger total could not be shown as an
        // answer.
        EXPECT_LE(total, 6);
        // The mistakes alternate with seed and question: odd seeds miss on the second question
        // only, even seeds on the first and the third. Both paths to the next question and to the
        // ending are covered.
        if ((GetParam() + static_cast<unsigned>(q)) % 2 == 0) {
            app().tap(AppDriver::worldCentre(buttonWith(total, false)));
            EXPECT_EQ(game->getCorrectCount(), q) << "a wrong answer never advances";
            ASSERT_TRUE(waitForQuestion(2));
        }
        answerRight();
        lastRight = app().now();
        EXPECT_EQ(game->getCorrectCount(), q + 1);
        EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateBusy);
        // The clip is named after the total, so 5 needs "85_5.mp3". At least one play is asked
        // for, not exactly one, since an earlier question can have had the same total.
        EXPECT_EQ(plays(fmt("game_Tavo01_08/85_%d.mp3", total)) >= 1, true);
        EXPECT_EQ(animationOn(game->getTavoAnim()), "2");
    }
    // Three questions and three different sets, so no set may come twice.
    EXPECT_EQ(sets, (std::set<int>{1, 2, 3}));

    // Checks on both sides of the 5 s mark, at 4.9 s and at 5.1 s after the third right answer.
    app().advance(lastRight + 4.9 - app().now());
    EXPECT_NEAR(lastPlay("sound/character/tamuka_yaho.mp3") - lastRight, 1.0, kSlack);
    EXPECT_FALSE(game->isEndingShown());
    app().advance(0.2);
    EXPECT_TRUE(game->isEndingShown()) << "the ending 5 s after the third right answer";
    // Both stage layers are gone once the ending is up, so helpers that read the layers, such as
    // waitForQuestion and friendPoint, must not be called from here on.
    EXPECT_EQ(game->getShareLayer(), nullptr);
    EXPECT_EQ(game->getQuizLayer(), nullptr);
    EXPECT_NE(game->getChildByTag(GameScene::kTagEndingLayer), nullptr);
    MainScene* menu = gameplay::leaveEnding(app(), game);
    ASSERT_NE(menu, nullptr);
    // The game's layer no longer runs after the return to the menu, so the fixture's game pointer
    // is not read again.
    EXPECT_EQ(app().runningLayer<GameTavo01_08>(), nullptr);
}

// Two odd and two even seeds, so each pattern of mistakes is played twice.
INSTANTIATE_TEST_SUITE_P(Seeds, Game08Play, ::testing::Values(1u, 2u, 77u, 4242u));

// ---------------------------------------------------------------- interruptions

TEST_F(Game08, PauseBackKeyAndBackgroundLeaveEveryStagePlayable) {
    start();
    ASSERT_NE(game, nullptr);

    // Sharing, mid-drag: the back key opens the pause menu once; the lifted finger leaves
    // the cookie on the tray.
    Sprite* cookie = trayCookie();
    app().touchDown(AppDriver::worldCentre(cookie));
    app().touchMove(friendPoint(true));
    app().keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    // With the menu open, the second press must not stack another one; the search below counts the
    // nodes at the pause menu's z order.
    app().keyRelease(KeyCode::BACK);
    EXPECT_EQ(app().findAll([](Node* n) { return n->getLocalZOrder() == GameScene::kZPauseMenu; }).size(), 1u);
    // The finger lifts over the left friend, where the cookie would land in normal play, so a
    // count of 0 shows that the drag had been given up.
    app().touchUp(friendPoint(true));
    EXPECT_TRUE(cookie->isVisible());
    EXPECT_EQ(game->getDragCopy(), nullptr);
    EXPECT_EQ(game->getLeftCount(), 0);
    // Touches on the dimmed game do nothing.
    app().drag(AppDriver::worldCentre(cookie), friendPoint(true));
    EXPECT_EQ(game->getLeftCount(), 0);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    EXPECT_FALSE(game->isPauseMenuOpen());
    give(true);
    EXPECT_EQ(game->getLeftCount(), 1);

    // Into the background while the plates jump, and the pause button during the slide.
    shareAll();
    // Stops within the first jump, which lasts 0.5 s, so the plates are in the air when the app
    // goes to the background.
    app().advance(0.2);
    AppDelegate::current()->applicationDidEnterBackground();
    app().advance(2.0);
    AppDelegate::current()->applicationWillEnterForeground();
    // 0.2 + 4.3 = 4.5 s of play since the last cookie, halfway through the slide from 4 to 5 s.
    // The 2 s in the background must not count, or the slide would be over by now.
    app().advance(4.5 - 0.2);
    EXPECT_EQ(AppDriver::worldCentre(game->getLeftPlate()), game->getShareLayer()->convertToWorldSpace(Vec2(321, H - 416)))
        << "the plates landed where they were";
    app().tap(gameplay::pauseButtonPoint());
    ASSERT_TRUE(game->isPauseMenuOpen());
    // Has to lie strictly between 0 and W; at either end, the check that the layer holds still
    // would prove nothing about a running slide.
    const float x = game->getQuizLayer()->getPositionX();
    EXPECT_LT(x, W);
    EXPECT_GT(x, 0.f) << "mid-slide";
    app().advance(3.0);
    EXPECT_EQ(game->getQuizLayer()->getPositionX(), x) << "held while paused";
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    ASSERT_TRUE(waitForQuestion(2));

    // Adding: a tap while paused does nothing; after resume the answer counts.
    app().keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    app().tap(AppDriver::worldCentre(buttonWith(shownTotal())));
    EXPECT_EQ(game->getCorrectCount(), 0);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    // A button held when the pause menu opens is let go.
    Sprite* held = game->getAnswerButtons()[0];
    app().touchDown(AppDriver::worldCentre(held));
    app().keyRelease(KeyCode::BACK);
    // The finger lifts on the same button it pressed, which would be an answer in normal play. The
    // menu must have dropped the press, and the button must be back at its normal size.
    app().touchUp(AppDriver::worldCentre(held));
    EXPECT_FLOAT_EQ(held->getScale(), 1.0f);
    EXPECT_EQ(game->getPickedNode(), nullptr);
    EXPECT_EQ(game->getCorrectCount(), 0);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    // The wrong-answer pause, interrupted by the background.
    app().tap(AppDriver::worldCentre(buttonWith(shownTotal(), false)));
    AppDelegate::current()->applicationDidEnterBackground();
    // Longer than the 1 s pause after a mistake, so the app comes back with that pause cut in two;
    // the question must still return within 2 s.
    app().advance(3.0);
    AppDelegate::current()->applicationWillEnterForeground();
    ASSERT_TRUE(waitForQuestion(2));
    answerRight();
    EXPECT_EQ(game->getCorrectCount(), 1);

    // The right-answer pause, held by the pause menu.
    app().advance(0.5);
    app().keyRelease(KeyCode::BACK);
    // 0.5 s of the 4 s pause have passed; 6 s more would end it if the menu did not hold the
    // clock. After resuming, about 3.5 s remain, which fits in the 5 s wait below.
    app().advance(6.0);
    EXPECT_EQ(game->getPlayState(), GameTavo01_08::kStateBusy);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    ASSERT_TRUE(waitForQuestion(5));
    answerRight();
    ASSERT_TRUE(waitForQuestion(5));
    answerRight();
    EXPECT_EQ(game->getCorrectCount(), 3);

    // The ending: the back key waits for the ending's button, then leaves.
    ASSERT_TRUE(gameplay::waitUntil(app(), [&] { return game->isEndingShown(); }, 5));
    app().advance(1.0);
    app().keyRelease(KeyCode::BACK);
    // Until the ending's button is enabled, the key must neither leave nor open the pause menu.
    EXPECT_FALSE(game->isLeaving());
    EXPECT_FALSE(game->isPauseMenuOpen());
    app().tap(Vec2(100, 100));  // beside the ending's button
    ASSERT_TRUE(gameplay::waitUntil(app(), [&] { return game->isEndingEnabled(); }, 5));
    app().keyRelease(KeyCode::BACK);
    EXPECT_TRUE(game->isLeaving());
    app().advance(1.1);
    app().advance(3.2);
    EXPECT_NE(app().runningLayer<MainScene>(), nullptr);
}

// ---------------------------------------------------------------- sound

TEST_F(Game08, WithSoundOffNothingPlaysAndThePauseMenuSwitchTurnsItOn) {
    start(false);
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    // The starting point for the silence check: whatever was recorded up to here is left out.
    const size_t atLaunch = app().playedPaths().size();
    // Cuts off the first `from` entries of the recorded paths, so an empty result means that
    // nothing has started since that count was taken.
    auto startedSince = [&](size_t from) {
        std::vector<std::string> all = app().playedPaths();
        return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
    };
    EXPECT_FALSE(MusicChannel::getInstance()->isBackgroundMusicPlaying());

    // Sharing, a wrong answer and a right one, all silent.
    app().advance(3.0);  // past the first narration's delay
    give(true);
    // The drop in the gap, the refused cookie and the mistake are included because each has its
    // own sounds or reactions, which must be silent as well.
    app().drag(AppDriver::worldCentre(trayCookie()), shareWorld(Vec2(515, 320)));
    while (game->getLeftCount() < game->getHalfCount()) give(true);
    give(true);  // refused: the other friend cries
    shareAll();
    ASSERT_TRUE(waitForQuestion());
    app().advance(3.0);  // past the hello voice
    app().tap(AppDriver::worldCentre(buttonWith(shownTotal(), false)));
    ASSERT_TRUE(waitForQuestion(2));
    answerRight();
    ASSERT_TRUE(waitForQuestion(5));
    EXPECT_EQ(startedSince(atLaunch), std::vector<std::string>{}) << "no clip while sound is off";

    // The pause menu's switch turns sound on: the next right answer is heard.
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Sound));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    // Counted after the menu is closed, so only what follows the resume can satisfy the check for
    // the total's clip.
    const size_t onAt = app().playedPaths().size();
    const int total = shownTotal();
    answerRight();
    std::vector<std::string> heard = startedSince(onAt);
    EXPECT_NE(std::find(heard.begin(), heard.end(), fmt("game_Tavo01_08/85_%d.mp3", total)),
              heard.end());

    // And off again: silent from the switch on.
    ASSERT_TRUE(waitForQuestion(5));
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    // Here the count is taken before the resume, so the closing of the menu has to be silent too.
    const size_t offAt = app().playedPaths().size();
    ASSERT_TRUE(gameplay::pressInPauseMenu(app(), gameplay::PauseButton::Resume));
    app().tap(AppDriver::worldCentre(buttonWith(shownTotal(), false)));
    ASSERT_TRUE(waitForQuestion(2));
    answerRight();
    // This was the third right answer, so 5.5 s reach past the ending's start at 5 s, and the 3 s
    // below leave time for its sounds to show up.
    app().advance(5.5);
    EXPECT_TRUE(game->isEndingShown());
    app().advance(3.0);
    EXPECT_EQ(startedSince(offAt), std::vector<std::string>{}) << "no clip while sound is off, ending included";
}

// ---------------------------------------------------------------- screenshots

TEST_F(Game08, ScreenshotsOfEachStage) {
    // The only test that renders; the others check nodes and sounds without drawing.
    start(true, true);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(app().renderer(), nullptr);
    app().advance(3.0);  // the fade from black
    // An empty result counts as a failed save. The pictures themselves are not compared with
    // anything, so this test only shows that every stage can be drawn and stored.
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage1_sharing.png").empty());
    give(true);
    give(false);
    Sprite* cookie = trayCookie();
    app().touchDown(AppDriver::worldCentre(cookie));
    app().touchMove(AppDriver::worldCentre(cookie) + Vec2(40, 150));
    app().step();
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage2_dragging.png").empty());
    // This drop may or may not land: a cookie at x 569 ends at (609, 207), inside the right
    // friend's area, while one at 462 ends at 502, in the gap. shareAll reads the counts and fills
    // what is missing in both cases.
    app().touchUp(AppDriver::worldCentre(cookie) + Vec2(40, 150));
    shareAll();
    // After the jumps, which take 0.8 s, and before the slide at 4 s, so the full plates stand
    // still in the picture.
    app().advance(1.5);
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage3_shared.png").empty());
    ASSERT_TRUE(waitForQuestion());
    app().advance(0.6);
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage4_adding.png").empty());
    app().tap(AppDriver::worldCentre(buttonWith(shownTotal(), false)));
    app().advance(0.6);  // the touch's star has gone from over the cross
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage5_wrong.png").empty());
    ASSERT_TRUE(waitForQuestion(2));
    answerRight();
    // Past the 1 s fade, so the total's picture and number are fully in.
    app().advance(1.2);
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage6_right.png").empty());
    // Two more right answers after the one above make three, which brings the ending.
    for (int q = 1; q < 3; ++q) {
        ASSERT_TRUE(waitForQuestion(5));
        answerRight();
    }
    ASSERT_TRUE(gameplay::waitUntil(app(), [&] { return game->isEndingShown(); }, 5));
    app().advance(1.5);
    EXPECT_FALSE(app().saveTestScreenshot("game08_stage7_ending.png").empty());
}

}  // namespace
