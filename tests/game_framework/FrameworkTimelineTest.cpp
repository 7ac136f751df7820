// The framework's timings as a child sees and hears them: the start of play, the ending and
// the way out, the rewards, the star burst under a finger and the sparkles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "BlingBling.h"
#include "GamePlay.h"
#include "ProbeGame.h"
#include "RandomSeed.h"
#include "Timeline.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using timeline::Kind;
using timeline::Row;

namespace {

// The slash at the end matters: file names are joined straight onto it, as in kFolder + "ed.jpg".
const char* const kFolder = "game_Tavo01_03/";
// Frame names from the folder's data_item.plist, so they resolve only after launch() has loaded
// that sheet. Index n goes with reward number n + 1, whose sound is card_<n + 1>.mp3.
const char* const kRewards[5] = {"1.png", "2.png", "3.png", "4.png", "5.png"};

// Boots the app and attaches a recorder to it. A test plays its scene through first, marking
// moments by name, and then compares everything recorded with a table of rows.
class FrameworkTimeline : public ::testing::Test {
protected:
    void SetUp() override {
        app = gameplay::bootedApp(false, true);
        rec = std::make_unique<timeline::Recorder>(*app);
    }
    // Rows that give a bare number, such as when(3.0), count from the origin set here, right after
    // the launch and before any further time passes. Rows that name a mark count from that mark.
    ProbeGame* launch(int slots) {
        ProbeGame* game = ProbeGame::launch(kFolder, slots);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string(kFolder) + "data_item.plist");
        rec->setOrigin(app->now());
        return game;
    }

    // The recorder is built on the app, so it must go first. Members are destroyed in reverse
    // order of declaration, which is why app stands above rec.
    std::unique_ptr<AppDriver> app;
    std::unique_ptr<timeline::Recorder> rec;
};

// A reward's flight to its slot eases in: slow at first (under a tenth of the way at half
// time), then fast, landing on the slot in 1 s; frame by frame.
TEST_F(FrameworkTimeline, ARewardFliesToItsSlotSlowlyAtFirst) {
    ProbeGame* game = launch(5);
    // The black cover takes 3 s to lift, so 3.2 s puts the reward clear of the opening.
    app->advance(3.2);
    game->showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(kRewards[0]), 1);
    // Behind it the light turns once every 4 s.
    SpriteFrame* lightFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName("light.png");
    // A full turn in 4 s is 90 degrees a second, so the half second measured below should add 45.
    Sprite* light = nullptr;
    for (Sprite* sp : app->findAllOf<Sprite>())
        if (sp->isFrameDisplayed(lightFrame)) light = sp;
    ASSERT_NE(light, nullptr);
    const float turned = light->getRotation();
    app->advance(0.5);
    EXPECT_NEAR(light->getRotation() - turned, 45.f, 2.f) << "a quarter turn a second";
    Node* copy = nullptr;
    // The flying copy appears only once the reward has been shown for 1 s. Half a second is
    // already spent, so a 1.5 s limit leaves room. The condition also stores the copy it finds in
    // the variable the rest of the test uses.
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] {
        return (copy = game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward)) != nullptr;
    }, 1.5));
    // Slots carry their index as tag, and the first reward goes to slot 0. Start position and
    // scale are read before any further step, so the fractions below begin at nought.
    const Vec2 slot = game->getItemLayer()->getChildByTag(0)->getPosition();
    const Vec2 from = copy->getPosition();
    const float fromScale = copy->getScale();
    std::vector<float> travelled, shrunk;
    // Both lists hold fractions of the whole way: 0 at the start, 1 on arrival. The 62 steps run a
    // little past the 1 s flight so that the last values are those at rest.
    for (int f = 0; f < 62; ++f) {
        app->step();
        travelled.push_back(copy->getPosition().distance(from) / slot.distance(from));
        // The shrink as a share of the whole change, from the starting scale down to the slot's
        // 0.15. A copy halfway between the two would give 0.5.
        shrunk.push_back((fromScale - copy->getScale()) / (fromScale - 0.15f));
    }
    // Entry 29 is the state after the thirtieth step. The upper limit rules out steady motion,
    // which would be near 0.5 by then, and the check above zero rules out a copy that has not set
    // off.
    EXPECT_LT(travelled[29], 0.1f) << "its way eased in: slow at first";
    EXPECT_GT(travelled[29], 0.f);
    EXPECT_LT(shrunk[29], 0.1f) << "its shrinking eased in too";
    EXPECT_GT(shrunk[29], 0.f);
    EXPECT_EQ(copy->getPosition(), slot);
    EXPECT_FLOAT_EQ(copy->getScale(), 0.15f);
}

// Held down, an ending reward shows its pressed picture: the same reward a tenth larger
// around the same middle, in place of the still one; let go, the still one again.
TEST_F(FrameworkTimeline, AHeldEndingRewardShowsItselfATenthLarger) {
    ProbeGame* game = launch(5);
    app->advance(3.2);
    // Each reward needs 1 s on show and 1 s of flight, so 2.5 s lets one park before the next is
    // given.
    for (int n = 0; n < 3; ++n) {
        game->showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(kRewards[n]), n + 1);
        app->advance(2.5);
    }
    game->initEndingScene(Sprite::create(std::string(kFolder) + "ed.jpg"), nullptr, "");
    app->advance(0.5);
    std::vector<MenuItemSprite*> buttons;
    // Walks the whole tree below a node, the node itself included. It is a std::function because
    // the lambda has to call itself by name.
    std::function<void(Node*)> collect = [&](Node* n) {
        if (auto* b = dynamic_cast<MenuItemSprite*>(n)) buttons.push_back(b);
        for (Node* c : n->getChildren()) collect(c);
    };
    collect(game);
    SpriteFrame* second = SpriteFrameCache::getInstance()->getSpriteFrameByName(kRewards[1]);
    // The button is known by the picture it shows: its normal image must hold the very frame
    // object that the cache returns for the second reward.
    MenuItemSprite* button = nullptr;
    for (MenuItemSprite* b : buttons)
        if (auto* image = dynamic_cast<Sprite*>(b->getNormalImage()); image && image->getSpriteFrame() == second) button = b;
    ASSERT_NE(button, nullptr);
    button->stopAllActions();  // the pulse would change the size under the measure
    // Gives a node's middle and its width on screen. Both opposite corners go through
    // convertToWorldSpace, so the scales of all its parents count too. The width is the difference
    // in x, which holds only for a node that is not rotated.
    auto worldBox = [](Node* n) {
        const Vec2 a = n->convertToWorldSpace(Vec2()), b = n->convertToWorldSpace(Vec2(n->getContentSize().width, n->getContentSize().height));
        return std::make_pair((a + b) * 0.5f, b.x - a.x);
    };
    // The row of slots under the story: 1.4 times the slot picture, 102 apart.
    SpriteFrame* slotFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName("item_slot.png");
    std::vector<float> xs;
    for (Sprite* sp : app->findAllOf<Sprite>()) {
        // The slots of play use the same picture but hang near the top of the screen. Only those
        // centred at height 60 belong to the ending's row.
        if (!sp->isFrameDisplayed(slotFrame) || std::fabs(AppDriver::worldCentre(sp).y - 60.f) > 0.5f) continue;
        EXPECT_NEAR(worldBox(sp).second / sp->getContentSize().width, 1.4f, 1e-3f);
        xs.push_back(AppDriver::worldCentre(sp).x);
    }
    // The search promises no left-to-right order, and the spacing check compares neighbours, so
    // the positions are sorted first.
    std::sort(xs.begin(), xs.end());
    // Only three rewards were earned, yet all five slots are drawn.
    ASSERT_EQ(xs.size(), 5u) << "one per slot of the game";
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 102.f, 0.01f);
    // Measured before the press, since the still picture is hidden while the button is held.
    const auto still = worldBox(button->getNormalImage());
    // Pressing without letting go keeps the button in its selected state while the larger picture
    // is measured.
    app->touchDown(still.first);
    app->step();
    ASSERT_TRUE(button->getSelectedImage()->isVisible());
    EXPECT_FALSE(button->getNormalImage()->isVisible());
    const auto held = worldBox(button->getSelectedImage());
    EXPECT_NEAR(held.second / still.second, 1.1f, 1e-3f);
    EXPECT_NEAR(held.first.distance(still.first), 0.f, 0.5f);
    app->touchUp(still.first);
    app->step();
    EXPECT_TRUE(button->getNormalImage()->isVisible());
    // The tap replays the reward over the light, which turns once every 4 s.
    SpriteFrame* lightFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName("light.png");
    Sprite* light = nullptr;
    // A light that exists under a hidden parent does not count; the one wanted is on show with the
    // replayed reward.
    for (Sprite* sp : app->findAllOf<Sprite>())
        if (sp->isFrameDisplayed(lightFrame) && sp->getParent() && sp->getParent()->isVisible()) light = sp;
    ASSERT_NE(light, nullptr);
    const float turned = light->getRotation();
    app->advance(0.5);
    EXPECT_NEAR(light->getRotation() - turned, 45.f, 2.f) << "a quarter turn a second";
}

// One long run from launch to the new menu. The first half only acts and sets marks; the
// expectations are gathered in rows afterwards and checked together, so a change to a wait up here
// can shift what the rows below see.
TEST_F(FrameworkTimeline, StartRewardsEndingAndTheWayOut) {
    ProbeGame* game = launch(5);
    app->advance(3.2);
    for (int n = 0; n < 5; ++n) {
        rec->mark("reward " + std::to_string(n));
        game->showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(kRewards[n]), n + 1);
        app->advance(2.5);
    }
    rec->mark("ending");
    game->initEndingScene(Sprite::create(std::string(kFolder) + "ed.jpg"), nullptr, "");
    // The last of the five pulses starts at 0.2 s and lasts 0.3 s, so half a second lets each
    // finish its first swell before the tap on a reward.
    app->advance(0.5);
    rec->mark("replay");
    // 308 + 204 = 512 is the middle of the third button, index 2, which is why the replay rows
    // look for kRewards[2].
    app->tap(Vec2(308 + 102 * 2, 60));
    // The replay lasts 2 s. With the 0.5 s before it the ending is now 2.8 s old, still inside the
    // 3 s in which tap and back key must do nothing.
    app->advance(2.3);
    rec->mark("too early");
    app->tap(Vec2(W / 2, H / 2));
    app->keyRelease(KeyCode::BACK);
    // Brings the ending to 3.1 s, just past the wait, so the same tap now works.
    app->advance(0.3);
    rec->mark("leave");
    app->tap(Vec2(W / 2, H / 2));
    // Long enough for 1 s to black and the 3 s transition that follows.
    app->advance(4.5);

    std::vector<Row> rows = {
        Row("play starts with the game's music").when(0).plays("sound/play0.mp3").music().looping(),
        Row("from black").when(0).appears("colour 0,0,0").z(99).to(255).inFrontOf("item_slot.png"),
        Row("lifting over 3 s").when(0).fades("colour 0,0,0").z(99).to(0).lasting(3.0),
        Row("the cover goes").when(3.0).goes("colour 0,0,0"),
        Row("the pause button").when(0).appears("button option.png").where(Vec2(W - 40, H - 40)),
        Row("no narration at the start").when(0).plays("*narr*").never(3.0),
    };
    for (int i = 0; i < 5; ++i) {
        const std::string r = "reward " + std::to_string(i);
        // Slots stand 75 apart from x = 40, so reward 4 flies to x = 340.
        const Vec2 slot(40.f + 75.f * static_cast<float>(i), H - 40.f);
        // The spring is checked as two stretches: up to 1.373, beyond the resting size of 1, then
        // back to 0.868 below it from 0.13 s on. A plain growth to 1 would match neither row.
        std::vector<Row> reward = {
            Row("a slot").when(0).appears("item_slot.png").where(slot),
            Row("an earned reward's card").when(r, 0).plays(std::string(kFolder) + "card_" + std::to_string(i + 1) + ".mp3"),
            Row("and its sound").when(r, 0).plays("sound/game_base_3.mp3"),
            Row("the music at half").when(r, 0).volume("sound/play0.mp3", 0.5f),
            Row("the reward springs up in the middle, past its size").when(r, 0).scales(kRewards[i]).to(1.373f)
                .where(Vec2(W / 2, H / 2)),
            Row("and swings back under it, elastic").when(r, 0.13).scales(kRewards[i]).from(1.373f).to(0.868f),
            Row("over a light, in front of all").when(r, 0).appears("light.png").where(Vec2(W / 2, H / 2))
                .inFrontOf("item_slot.png"),
            Row("after 1 s it flies to its slot in 1 s").when(r, 1.0).moves(kRewards[i]).lasting(1.0).toward(slot),
            Row("shrinking to the slot's size").when(r, 1.0).scales(kRewards[i]).to(0.15f).lasting(1.0),
            Row("the light goes").when(r, 1.0).goes("light.png"),
        };
        rows.insert(rows.end(), reward.begin(), reward.end());
    }
    // Times count from three different marks. From "leave", black takes 1 s, the transition then
    // starts together with the new menu, and its 3 s end at 4.0.
    std::vector<Row> ending = {
        Row("the game's music stops").when("ending", 0).stops("sound/play0.mp3"),
        Row("the ending's sound").when("ending", 0).plays("sound/game_base_4.mp3"),
        Row("the ending's music").when("ending", 0).plays("sound/end.mp3").music().looping(),
        Row("the narration 1.5 s in").when("ending", 1.5).plays(std::string(kFolder) + "narr_ed.mp3"),
        Row("the black ending layer").when("ending", 0).appears("colour 0,0,0").z(99)
            .tag(789).to(255),
        Row("the picture fades in over 1 s").when("ending", 0).fades(std::string(kFolder) + "ed.jpg")
            .where(Vec2(W / 2, H / 2)).from(0).to(255).lasting(1.0),
        Row("the story above the slots, over the picture").when("ending", 0).appears("label *").where(Vec2(W / 2, 120))
            .z(1).inFrontOf(std::string(kFolder) + "ed.jpg"),
        Row("a tap on a reward: its sound").when("replay", 0).plays("sound/ui_base_4.mp3"),
        Row("the ending's music at full again when the replay ends").when("replay", 2.0).volume("sound/end.mp3", 1.0f),
        Row("the reward springs up in the middle, past its size").when("replay", 0).scales(kRewards[2]).to(1.373f)
            .where(Vec2(W / 2, H / 2)),
        Row("and swings back under it, elastic").when("replay", 0.13).scales(kRewards[2]).from(1.373f).to(0.868f),
        Row("it shows 2 s, then goes").when("replay", 2.0).goes(kRewards[2]).where(Vec2(W / 2, H / 2)),
        Row("with its light").when("replay", 2.0).goes("light.png"),
        Row("the middle sleeps for 3 s").when("too early", 0).fades("colour 0,0,0").to(255).never(0.3),
        Row("a tap fades to black over 1 s").when("leave", 0).fades("colour 0,0,0").z(99).to(255)
            .lasting(1.0),
        Row("over everything").when("leave", 0).appears("colour 0,0,0").inFrontOf("label *"),
        Row("the sounds stop").when("leave", 0).stops("sound/end.mp3"),
        Row("then the 3 s fade to the menu").when("leave", 1.0).appears("TransitionFade"),
        Row("the new menu").when("leave", 1.0).appears("MainScene"),
        Row("the fade ends").when("leave", 4.0).goes("TransitionFade"),
    };
    rows.insert(rows.end(), ending.begin(), ending.end());
    for (int i = 0; i < 5; ++i) {
        // Places run 308, 410, 512, 614, 716, the same row the replay tap aimed at.
        const Vec2 at(308.f + 102.f * static_cast<float>(i), 60.f);
        rows.push_back(Row("a slot picture in the row").when("ending", 0).appears("item_slot.png").where(at));
        rows.push_back(Row("the reward on it").when("ending", 0).appears(std::string("button ") + kRewards[i]).where(at)
                           .inFrontOf("item_slot.png"));
        // Each button starts 0.05 s after its left neighbour, so the fifth begins at 0.2 s. The
        // peak is 0.21 * 1.3 = 0.273.
        rows.push_back(Row("pulsing one after another").when("ending", 0.05 * i).scales(std::string("button ") + kRewards[i])
                           .to(0.21f * 1.3f).lasting(0.3));
    }
    EXPECT_TRUE(rec->matches(rows));
    size_t stops = 0;
    // The comparison adds 1 for each matching call. Exactly one is wanted, so a second stop on the
    // way out would fail as well.
    for (const auto& call : app->host().calls()) stops += call.method == "stopMusicJni";
    EXPECT_EQ(stops, 1u) << "the host is told to stop its music on the way out";
}

TEST_F(FrameworkTimeline, WithoutSlotsTheStorySitsLowAndTheBackKeyWaitsToo) {
    ProbeGame* game = launch(0);
    app->advance(3.2);
    rec->mark("ending");
    game->initEndingScene(Sprite::create(std::string(kFolder) + "ed.jpg"), nullptr, "");
    // 2.8 s is short of the 3 s wait, so this back key must be ignored; 0.4 s later, at 3.2 s, the
    // same key leaves.
    app->advance(2.8);
    rec->mark("too early");
    app->keyRelease(KeyCode::BACK);
    app->advance(0.4);
    rec->mark("leave");
    app->keyRelease(KeyCode::BACK);
    // Covers the 1 s fade to black and the first moments of the transition.
    app->advance(1.2);
    EXPECT_TRUE(rec->matches({
        Row("no slots: the story low on the screen").when("ending", 0).appears("label *").where(Vec2(W / 2, 80)),
        Row("no slot row").when("ending", 0).appears("item_slot.png").never(1.0),
        Row("the back key waits for the button").when("too early", 0).fades("colour 0,0,0").to(255).never(0.3),
        Row("then leaves like it, over 1 s").when("leave", 0).fades("colour 0,0,0").z(99).to(255)
            .lasting(1.0),
        Row("to the menu").when("leave", 1.0).appears("TransitionFade"),
    }));
}

TEST_F(FrameworkTimeline, AStarBurstUnderTheFingerAndTheTwoSparkles) {
    ProbeGame* game = launch(0);
    app->advance(3.2);
    rec->mark("burst");
    game->showEffect(Vec2(300, 200));
    // The fourth argument is the delay: 0.5 s for the twinkles and 0.2 s for the burst, the times
    // at which their rows expect the sounds.
    BlingBling* field = BlingBling::create(Size(400, 500), BlingBling::kTwinkle, 1.0f, 0.5f, true);
    BlingBling* stars = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0.2f, true);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(stars, nullptr);
    field->setPosition(Vec2(100, 50));
    // Anchored in its middle, the 100 by 100 burst lies around (700, 300), where the nine stars
    // are expected to appear.
    stars->setAnchorPoint(Vec2(0.5f, 0.5f));
    stars->setPosition(Vec2(700, 300));
    game->addChild(field, 5);
    game->addChild(stars, 5);
    // The twinkles cannot be told apart by picture, so two get names of their own for the rows.
    rec->name("twinkle 0", [field] { return field->getBlingSprites()[0]; });
    rec->name("twinkle 98", [field] { return field->getBlingSprites()[98]; });
    // The last twinkle is over at 0.5 + 2.45 + 0.3 = 3.25 s, and 3.6 s leaves room after it.
    app->advance(3.6);
    EXPECT_TRUE(rec->matches({
        Row("the star burst under the finger").when("burst", 0).appears("*").where(Vec2(300, 200)).z(98)
            .inFrontOf("button option.png"),
        Row("runs its ten frames").when("burst", 0.45).shows("effectStar9.png").within(0.06),
        Row("and is gone after half a second").when("burst", 0.5).goes("effectStar9.png"),
        Row("the twinkles' sound after the delay").when("burst", 0.5).plays("sound/twinkle.mp3"),
        Row("the first twinkle shows at once").when("burst", 0.5).fades("twinkle 0").to(255).within(0.05),
        Row("the last fades in slowest: 2.45 s").when("burst", 0.5).fades("twinkle 98").to(255).lasting(2.45),
        Row("then out over 0.3 s").when("burst", 2.95).fades("twinkle 98").to(0).lasting(0.3),
        Row("and goes").when("burst", 3.25).goes("twinkle 98"),
        Row("the burst's sound after its delay").when("burst", 0.2).plays("sound/ui_base_4.mp3"),
        Row("nine stars from the middle").when("burst", 0).appears("blingbling.png").where(Vec2(700, 300)).times(9),
    }));
    // The stars fly at 200 points a second, each in its own direction.
    size_t flights = 0;
    for (const auto& e : rec->events(Kind::Move, "blingbling.png")) {
        const double seconds = e.until - e.time;
        // Moves too short to give a reliable speed are left out. The count after the loop makes
        // sure that no real flight was lost this way.
        if (seconds < 0.2) continue;
        ++flights;
        EXPECT_NEAR(e.at.distance(e.to) / seconds, 200.0, 200.0 * 0.1) << timeline::kindName(e.kind);
        // The wait is 0.2 s; 0.04 s is allowed for the steps of the frame clock.
        EXPECT_GE(e.time - rec->markTime("burst"), 0.2 - 0.04) << "they wait the delay";
    }
    EXPECT_EQ(flights, 9u);
}

// The way out is the middle half of the screen: taps just outside it do nothing.
TEST_F(FrameworkTimeline, TheEndingLeavesOnlyFromTheMiddleHalf) {
    ProbeGame* game = launch(0);
    app->advance(3.2);
    game->initEndingScene(Sprite::create(std::string(kFolder) + "ed.jpg"), nullptr, "");
    // Past the 3 s wait, so a tap that does nothing here is refused for its place and not for its
    // time.
    app->advance(3.1);
    rec->mark("outside");
    // One point beyond each of the four edges in turn, with the other coordinate kept in the
    // middle, so each edge is tested alone.
    for (const Vec2& p : {Vec2(W / 4 - 1, H / 2), Vec2(3 * W / 4 + 1, H / 2), Vec2(W / 2, H / 4 - 1), Vec2(W / 2, 3 * H / 4 + 1)})
        app->tap(p);
    rec->mark("inside");
    // A corner one point inside on both axes tests two edges with one tap.
    app->tap(Vec2(W / 4 + 1, 3 * H / 4 - 1));
    app->advance(0.2);
    EXPECT_TRUE(rec->matches({
        Row("beside the middle half: nothing").when("outside", 0).fades("colour 0,0,0").to(255).never(0.1),
        Row("just inside its corner: the way out").when("inside", 0).fades("colour 0,0,0").z(99).within(0.05),
    }));
}

// Each burst deals its eight directions anew: over a few bursts the first star goes more
// than one way.
TEST_F(FrameworkTimeline, EachBurstDealsItsDirectionsAnew) {
    ProbeGame* game = launch(0);
    app->advance(0.1);
    std::set<std::pair<int, int>> firstWays;
    // Seeds 1 to 12 are set by hand, so the run gives the same result each time and does not hang
    // on chance.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        RandomSeed::setSource([seed] { return seed; });
        BlingBling* stars = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0, false);
        ASSERT_NE(stars, nullptr);
        game->addChild(stars);
        // At 200 points a second, 0.35 s carries a star about 70 points, well clear of the
        // 10-point band below.
        app->advance(0.35);
        const Vec2 d = stars->getBlingSprites()[0]->getPosition() - Vec2(50, 50);
        // Reduces the way flown from the middle (50, 50) to a sign on each axis. Within 10 points
        // counts as no movement, so a straight flight to the right gives (1, 0) and one up and to
        // the right gives (1, 1).
        firstWays.insert({d.x > 10 ? 1 : d.x < -10 ? -1 : 0, d.y > 10 ? 1 : d.y < -10 ? -1 : 0});
        stars->removeFromParent();
    }
    // The source is shared by all users of RandomSeed, so the fixed seeds must not stay behind for
    // later tests.
    RandomSeed::setSource(nullptr);
    EXPECT_GT(firstWays.size(), 1u);
}

}  // namespace
