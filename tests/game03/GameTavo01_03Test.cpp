// Game 3 played from the main menu like a child would: the right face is found by its tag,
// what the stage shows is read from the scene, never from a fixed random seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "SeededLaunch.h"
#include "AppDelegate.h"
#include "GamePlay.h"
#include "GameTavo01_03.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/Image.h"
#include "media/RenderTexture.h"
#include "media/GlRenderer.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;

namespace {

// Plays the game through its own scene with simulated touches and stepped time, and checks the
// stages, marks, sounds, layout and drawn pixels. The base fixture boots the app and launches the
// game; its helpers read the hidden friend, the faces and the marks from the sprites' frames, so
// the checks follow whatever the game has drawn. A right tap slides the cover up for 2 s, then the
// stage index moves on and an item starts to grow, and 1 s later the next stage is built with its
// faces closed for another 3 s. A tap before the faces open is ignored, so a test waits with
// waitForStage() before it answers. Derived fixtures turn the sound off or the drawing on before
// the app boots.
constexpr int kLaunchIndex = 1;
// The cover is 586 tall and placed by its centre, so a centre 293 below H puts its top edge
// exactly on the top of the screen.
constexpr float kCoverY = H - 293;

// Where each friend stands.
const std::map<std::string, Vec2>& standPlaces() {
    // Built at the first call and shared afterwards. The keys also serve keyShown() as the list of
    // names to try, so a friend missing here is not recognised on a face or as the hidden picture.
    static const std::map<std::string, Vec2> places = {
        {"vesto", {250, 285}}, {"tavo", {251, 355}},  {"lirra", {256, 325}},   {"tamuka", {251, 318}},
        {"kuno", {258, 316}},  {"nessa", {257, 340}}, {"zoppelle", {255, 306}}};
    return places;
}

SpriteFrame* frameNamed(const std::string& name) { return SpriteFrameCache::getInstance()->getSpriteFrameByName(name); }

// The key whose frame `pattern` (e.g. "%s_full.png") the sprite shows; empty when none.
std::string keyShown(const Sprite* sprite, const char* pattern) {
    // A failed dynamic_cast in a caller arrives here as null and becomes the empty key, which the
    // tests can assert on.
    if (!sprite) return {};
    for (const auto& [key, place] : standPlaces()) {
        char name[64];
        // The pattern must hold exactly one %s: "f_%s.png" with "kuno" gives "f_kuno.png".
        // snprintf cuts a longer name at 63 characters and still ends it with a zero.
        std::snprintf(name, sizeof name, pattern, key.c_str());
        if (sprite->isFrameDisplayed(frameNamed(name))) return key;
    }
    return {};
}

class Game03 : public ::testing::Test {
protected:
    explicit Game03(bool render = false) : app(options(render)) {}
    // Static because it runs in the constructor's initialiser list, before app exists. Drawing has
    // to be chosen there, since the driver takes its options when it is constructed.
    static AppDriver::Options options(bool render) {
        AppDriver::Options o;
        o.render = render;
        return o;
    }

    void SetUp() override {
        app.bootToMainMenu();
        game = gameplay::launch<GameTavo01_03>(app, kLaunchIndex);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use game
        // without checking it again.
        ASSERT_NE(game, nullptr);
    }

    MenuItem* face(int tag) const {
        // Asks the game for its menu on each call, because a new stage brings a new menu and a
        // kept pointer would belong to the old one.
        Menu* menu = game->getAnswerMenu();
        return menu ? dynamic_cast<MenuItem*>(menu->getChildByTag(tag)) : nullptr;
    }
    Vec2 facePoint(int tag) const { return AppDriver::worldCentre(face(tag)); }
    std::string faceKey(int tag) const {
        auto* item = dynamic_cast<MenuItemSprite*>(face(tag));
        return item ? keyShown(dynamic_cast<Sprite*>(item->getNormalImage()), "f_%s.png") : std::string();
    }
    // The friend hiding in the current stage, read from its still picture.
    std::string hidden() const { return keyShown(game->getFullSprite(), "%s_full.png"); }
    bool waitForStage(int s, double seconds = 10) {
        // Both conditions are needed: the index already moves on when the cover has slid away,
        // while the faces of the new stage open about 4 s after that.
        return gameplay::waitUntil(
            app, [&] { return game->getStageIndex() == s && game->getAnswerMenu()->isEnabled(); }, seconds);
    }
    // Marks of a kind on the current stage's layer.
    size_t marks(const char* frame) const {
        size_t n = 0;
        // Looks at the direct children of the layer the index points to now. Once a slide has
        // ended this is the next stage's layer, so a tick left on the old stage is no longer
        // counted.
        if (Layer* L = game->getStageLayer(game->getStageIndex()))
            for (Node* c : L->getChildren())
                if (auto* s = dynamic_cast<Sprite*>(c)) n += s->isFrameDisplayed(frameNamed(frame));
        return n;
    }
    size_t plays(const std::string& asset) const { return app.timesPlayed(asset); }
    size_t playsSince(size_t from) {
        // The caller notes events().size() beforehand and passes it as the start. Entries of other
        // kinds, anything but "play", are passed over.
        size_t n = 0;
        const auto& events = app.audio().events();
        for (size_t i = from; i < events.size(); ++i) n += events[i].what == "play";
        return n;
    }
    // Taps the right face and waits until the next stage takes taps (or the ending shows).
    void answerRight() {
        const int s = game->getStageIndex();
        app.tap(facePoint(GameTavo01_03::kTagRightFace));
        // The 2 s slide has to end within 3 s. ASSERT leaves by a bare return, which is why the
        // helper returns void; a failure here ends the helper and is recorded, but the calling
        // test goes on.
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 3)) << s;
        // After the last stage the index equals kStages and no new faces will open, so there is
        // nothing to wait for.
        if (s + 1 < GameTavo01_03::kStages) {
            ASSERT_TRUE(waitForStage(s + 1)) << s;
        }
    }
    void playToTheEnding() {
        // Starts at the current stage, so a test may have answered some stages, or tapped a wrong
        // face, before it calls this.
        for (int s = game->getStageIndex(); s < GameTavo01_03::kStages; ++s) {
            ASSERT_TRUE(waitForStage(s)) << s;
            answerRight();
        }
        // The ending comes 3 s after the last slide has ended, and that end is where answerRight()
        // returned; 4 s leaves one to spare.
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 4));
    }

    AppDriver app;
    GameTavo01_03* game = nullptr;
};

// ---------------------------------------------------------------- the whole game, several seeds

class Game03Playthrough : public Game03, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Game03Playthrough, FiveStagesWithWrongFacesThenTheEndingAndANewMenu) {
    // From here the game's later reseeds (each turn's sparkles among them) follow the seed.
    gameplay::PinnedSeed pin(GetParam());
    // Sets drop duplicates, so a size of five after five stages proves that no friend and no
    // picture came twice.
    std::set<std::string> friends;
    std::set<int> pictures;
    for (int s = 0; s < GameTavo01_03::kStages; ++s) {
        ASSERT_TRUE(waitForStage(s)) << s;
        const std::string who = hidden();
        ASSERT_FALSE(who.empty()) << s;
        friends.insert(who);
        EXPECT_EQ(faceKey(0), who) << "the right face is tag 0";
        for (int t = 1; t <= 3; ++t) EXPECT_NE(faceKey(t), who) << s << " " << t;

        // A wrong face: the cover shakes, the mark shows, the stage stays; taps meanwhile do nothing.
        const size_t wrongSounds = plays("sound/game_base_6.mp3");
        // Gives tags 1, 2, 3, 1, 2 for stages 0 to 4: the wrong places take turns and tag 0, the
        // right face, is never chosen.
        const int wrong = 1 + s % 3;
        app.tap(facePoint(wrong));
        EXPECT_EQ(plays("sound/game_base_6.mp3"), wrongSounds + 1);
        EXPECT_EQ(marks("e_2.png"), 1u);
        float highest = 0;
        // Follows the shake frame by frame and keeps the highest point, because a single reading
        // could fall between two swings. The 30 frames must outlast the shake, as the cover is
        // expected back at rest right after them.
        for (int f = 0; f < 30; ++f) {
            highest = std::max(highest, AppDriver::worldCentre(game->getCoverTexture()).y);
            app.step();
        }
        EXPECT_FLOAT_EQ(highest, kCoverY + 3) << "shaken";
        EXPECT_FLOAT_EQ(AppDriver::worldCentre(game->getCoverTexture()).y, kCoverY) << "and back";
        app.tap(facePoint(0));  // still inside the mark's second
        EXPECT_EQ(game->getStageIndex(), s);
        EXPECT_EQ(marks("e_1.png"), 0u);
        ASSERT_TRUE(waitForStage(s, 1.0));
        EXPECT_EQ(marks("e_2.png"), 0u);

        // The right face: the friend comes alive, the cover slides up by H over 2 s.
        app.tap(facePoint(0));
        EXPECT_EQ(marks("e_1.png"), 1u);
        EXPECT_TRUE(game->getSkeleton()->isVisible());
        EXPECT_FALSE(game->getFullSprite()->isVisible());
        EXPECT_FALSE(game->getAnswerMenu()->isEnabled());
        EXPECT_EQ(plays("game_Tavo01_03/snd_succes.mp3"), static_cast<size_t>(s + 1));
        // One play is enough for the whole game because a friend hides in one stage; a repeated
        // friend would make this 2.
        EXPECT_EQ(plays("sound/character/" + who + "_yaho.mp3"), 1u);
        app.advance(1.0);
        // Half of the 2 s slide should have covered half of H. The tolerance of 12 takes in the
        // few frames the tap itself may use.
        EXPECT_NEAR(AppDriver::worldCentre(game->getCoverTexture()).y, kCoverY + H / 2, 12);
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 1.1));
        EXPECT_NEAR(AppDriver::worldCentre(game->getCoverTexture()).y, kCoverY + H, 0.01);

        // The item grows for 1 s, then flies 1 s into the next slot.
        app.advance(2.05);
        auto* item = dynamic_cast<Sprite*>(game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward + s));
        ASSERT_NE(item, nullptr) << s;
        // Slots lie 75 apart from x = 40, so stage 0 parks at 40 and stage 4 at 340.
        EXPECT_EQ(AppDriver::worldCentre(item), Vec2(40.f + 75.f * static_cast<float>(s), H - 40));
        EXPECT_FLOAT_EQ(item->getScale(), 0.15f);
        // Zero stands for "no known picture", since the frames are numbered 1.png to 5.png.
        int picture = 0;
        for (int n = 1; n <= 5; ++n)
            if (item->isFrameDisplayed(frameNamed(std::to_string(n) + ".png"))) picture = n;
        EXPECT_NE(picture, 0) << s;
        pictures.insert(picture);

        if (s + 1 < GameTavo01_03::kStages) {
            // The next stage is built 1 s after the item; for 3 s its faces take no tap.
            ASSERT_NE(game->getStageLayer(s + 1), nullptr);
            // About 2 s after the slide the new stage has stood for 1 s, so its faces are still
            // closed. Neither a wrong nor a right tap may leave a mark, a sound or a changed
            // index.
            app.tap(facePoint(1));
            app.tap(facePoint(0));
            EXPECT_EQ(game->getStageIndex(), s + 1);
            EXPECT_EQ(marks("e_1.png") + marks("e_2.png"), 0u);
            EXPECT_EQ(plays("sound/game_base_6.mp3"), wrongSounds + 1);
        }
    }
    EXPECT_EQ(friends.size(), 5u) << "five different friends";
    EXPECT_EQ(pictures.size(), 5u) << "five different pictures";
    EXPECT_EQ(game->getItemIndex(), 5);

    // The ending, 3 s after the last item: five pulsing reward buttons and the label above them.
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 2));
    Node* ending = game->getChildByTag(GameScene::kTagEndingLayer);
    ASSERT_NE(ending, nullptr);
    Node* rewards = ending->getChildByTag(GameScene::kTagRewardMenu);
    ASSERT_NE(rewards, nullptr);
    ASSERT_EQ(rewards->getChildrenCount(), 5u);
    // The buttons pulse, so one frame may catch them small. The largest scale over 150 frames has
    // to pass 0.21 * 1.2 = 0.252.
    std::vector<float> peak(5, 0.f);
    for (int f = 0; f < 150; ++f) {
        for (int i = 0; i < 5; ++i) peak[static_cast<size_t>(i)] =
            std::max(peak[static_cast<size_t>(i)], rewards->getChildByTag(i)->getScale());
        app.step();
    }
    for (int i = 0; i < 5; ++i) {
        Node* b = rewards->getChildByTag(i);
        ASSERT_NE(b, nullptr) << i;
        // Five buttons 102 apart from x = 308 end at 716, which puts the middle one at 512.
        EXPECT_EQ(AppDriver::worldCentre(b), Vec2(308.f + 102.f * static_cast<float>(i), 60)) << i;
        EXPECT_GT(peak[static_cast<size_t>(i)], 0.21f * 1.2f) << "pulsing " << i;
    }
    EXPECT_EQ(AppDriver::worldCentre(ending->getChildByTag(GameScene::kTagEndingLabel)), Vec2(W / 2, 120));

    MainScene* menu = gameplay::leaveEnding(app, game);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(app.runningLayer<GameTavo01_03>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Game03Playthrough, ::testing::Values(1u, 7u, 2024u));

// ---------------------------------------------------------------- where things stand

TEST_F(Game03, EveryStageStandsWhereItShould) {
    for (int s = 0; s < GameTavo01_03::kStages; ++s) {
        // Stages after the first are checked when built, while their faces still wait.
        if (s > 0) {
            // The index already names stage s while its layer is still empty; the first children
            // show that the stage has been built.
            ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageLayer(s)->getChildrenCount() > 0; }, 2));
        }
        EXPECT_EQ(game->getAnswerMenu()->isEnabled(), s == 0) << s;
        Layer* L = game->getStageLayer(s);
        ASSERT_NE(L, nullptr);
        auto* background = dynamic_cast<Sprite*>(L->getChildren().front());
        ASSERT_NE(background, nullptr);
        const std::string who = hidden();
        // Checked before at(), which would throw for a key the table lacks.
        ASSERT_EQ(standPlaces().count(who), 1u) << s;
        const Vec2 stand = standPlaces().at(who);

        struct Row {
            const char* what;
            Node* node;
            Node* parent;
            Vec2 at;
            int z;
            bool visible;
        };
        // The stage layer's z falls from 5 for stage 0 to 1 for stage 4, so a new stage is built
        // beneath the one before it. The skeleton stands on the same spot as the still picture and
        // stays hidden until the right answer swaps them.
        const Row rows[] = {
            {"stage layer", L, game, Vec2(0, 0), 5 - s, true},
            {"skeleton", game->getSkeleton(), background, stand, 0, false},
            {"still picture", game->getFullSprite(), background, stand, 0, true},
            {"cover", game->getCoverTexture(), background, Vec2(255, H - 293), GameTavo01_03::kZCoverTexture, true},
            {"answer menu", game->getAnswerMenu(), background, Vec2(0, 0), 0, true},
            {"item layer", game->getItemLayer(), game, Vec2(0, 0), GameScene::kZItemLayer, true},
            {"pause menu", game->getOptionMenu(), game, Vec2(0, 0), GameScene::kZOptionMenu, true},
        };
        for (const Row& r : rows) {
            ASSERT_NE(r.node, nullptr) << s << " " << r.what;
            EXPECT_EQ(r.node->getParent(), r.parent) << s << " " << r.what;
            // Layers are compared by their origin and the other nodes by their centre, which is
            // why layers and menus are listed at (0, 0).
            const bool byCorner = dynamic_cast<Layer*>(r.node) != nullptr;
            EXPECT_EQ(byCorner ? r.node->convertToWorldSpace(Vec2(0, 0)) : AppDriver::worldCentre(r.node), r.at)
                << s << " " << r.what;
            EXPECT_EQ(r.node->getLocalZOrder(), r.z) << s << " " << r.what;
            EXPECT_EQ(r.node->isVisible(), r.visible) << s << " " << r.what;
        }
        EXPECT_EQ(background->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0)) << "background by its corner";
        EXPECT_EQ(game->getCoverTexture()->getContentSize(), Size(511, 586));
        const Vec2 spot = game->getHoleSpot();
        // The hole has two possible heights, 2H - 818 and 2H - 941, on the same x; either is right
        // for a stage.
        EXPECT_TRUE(spot == Vec2(253, 2 * H - 232 - 586) || spot == Vec2(253, 2 * H - 355 - 586)) << spot.y;

        // Four faces on the corners of the grid: tags 0,1 share a column, 0,2 a row.
        std::set<std::pair<float, float>> corners;
        for (int t = 0; t < 4; ++t) {
            ASSERT_NE(face(t), nullptr) << s << " " << t;
            corners.insert({facePoint(t).x, facePoint(t).y});
        }
        // Two faces on one corner would leave three entries in the set, so equality also proves
        // that the four corners are all taken.
        EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{662, H - 170}, {662, H - 426}, {889, H - 170}, {889, H - 426}}));
        EXPECT_EQ(facePoint(0).x, facePoint(1).x);
        EXPECT_EQ(facePoint(2).x, facePoint(3).x);
        EXPECT_EQ(facePoint(0).y, facePoint(2).y);
        EXPECT_EQ(facePoint(1).y, facePoint(3).y);
        std::set<std::string> keys;
        for (int t = 0; t < 4; ++t) keys.insert(faceKey(t));
        EXPECT_EQ(keys.size(), 4u) << "four different faces";

        for (int i = 0; i < 5; ++i) {
            Node* slot = game->getItemLayer()->getChildByTag(i);
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(AppDriver::worldCentre(slot), Vec2(40.f + 75.f * static_cast<float>(i), H - 40));
        }
        ASSERT_TRUE(waitForStage(s, 3.1));
        // answerRight() would not do here: it returns when the next faces are open, but the next
        // round must see that stage while they are still closed.
        app.tap(facePoint(GameTavo01_03::kTagRightFace));
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 3)) << s;
    }
}

// ---------------------------------------------------------------- fingers, pause, back key, background

TEST_F(Game03, FingersPauseBackKeyAndBackgroundLeaveEveryStagePlayable) {
    for (int s = 0; s < GameTavo01_03::kStages; ++s) {
        ASSERT_TRUE(waitForStage(s)) << s;
        // A second finger while the first holds a face, then a cancelled touch: no answer.
        app.touchDown(facePoint(2), 0);
        app.tap(facePoint(0), 1);
        // Cancelling instead of lifting matters: a lift on face 2 would be a wrong answer and
        // leave its own mark.
        app.touchCancel(facePoint(2), 0);
        app.step();
        EXPECT_EQ(marks("e_1.png") + marks("e_2.png"), 0u) << s;
        // The first finger on the picture, a second one on the right face: still no answer.
        app.touchDown(Vec2(512, 40), 0);
        app.tap(facePoint(0), 1);
        app.touchUp(Vec2(512, 40), 0);
        app.step();
        EXPECT_EQ(marks("e_1.png"), 0u) << s;
        EXPECT_EQ(game->getStageIndex(), s);

        // The pause menu, by its button on even stages and the back key on odd ones; faces
        // under its dim layer do not answer, a second back key does nothing.
        if (s % 2 == 0) {
            app.tap(gameplay::pauseButtonPoint());
        } else {
            app.keyRelease(KeyCode::BACK);
            app.keyRelease(KeyCode::BACK);
            // Two back keys and still one node at the pause menu's depth: the second key neither
            // stacks another menu nor closes the first.
            EXPECT_EQ(app.findAll([](Node* n) { return n->getLocalZOrder() == GameScene::kZPauseMenu; }).size(), 1u);
        }
        ASSERT_TRUE(game->isPauseMenuOpen()) << s;
        app.tap(facePoint(0));
        // Time passes under the menu so that an answer wrongly taken, or merely delayed, would
        // show up in the index or the marks.
        app.advance(1.0);
        EXPECT_EQ(game->getStageIndex(), s);
        EXPECT_EQ(marks("e_1.png"), 0u);
        ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
        EXPECT_FALSE(game->isPauseMenuOpen());

        // Mid-slide to the background and back: the slide waits, then finishes.
        app.tap(facePoint(0));
        app.advance(0.5);
        AppDelegate::current()->applicationDidEnterBackground();
        const float y = AppDriver::worldCentre(game->getCoverTexture()).y;
        // About 1.5 s of the slide are left, so 3 s would finish it if it still ran. The height
        // has to stay the same to the float.
        app.advance(3.0);
        EXPECT_FLOAT_EQ(AppDriver::worldCentre(game->getCoverTexture()).y, y);
        EXPECT_EQ(game->getStageIndex(), s);
        AppDelegate::current()->applicationWillEnterForeground();
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 2)) << s;
    }
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 4));
    EXPECT_EQ(game->getItemIndex(), 5);
    EXPECT_NE(gameplay::leaveEnding(app, game), nullptr);
}

// ---------------------------------------------------------------- sound

class Game03SoundOff : public Game03 {
protected:
    void SetUp() override {
        // Stored before the base SetUp boots the app, so the game starts with the sound already
        // off.
        UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsBackSound, false);
        Game03::SetUp();
    }
};

TEST_F(Game03SoundOff, TheWholeGameIsSilent) {
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    // The log may hold entries from the boot and the launch; the loop below looks at what comes
    // after this point.
    const size_t from = app.audio().events().size();
    app.tap(facePoint(1));
    playToTheEnding();
    app.advance(4.0);
    for (size_t i = from; i < app.audio().events().size(); ++i)
        EXPECT_NE(app.audio().events()[i].what, "play") << app.audio().events()[i].path;
    EXPECT_TRUE(app.audio().playing().empty()) << app.audio().describe();
}

TEST_F(Game03, ThePauseMenusSoundSwitchSilencesTheGameAndBringsItBack) {
    ASSERT_TRUE(waitForStage(0));
    answerRight();
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    // Taken after the switch was pressed, so sounds belonging to opening the menu do not count
    // against the silence.
    const size_t off = app.audio().events().size();
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    app.tap(facePoint(3));
    // Lets the wrong face's mark run out; a right tap made during that second would be ignored and
    // answerRight() would fail.
    app.advance(1.0);
    answerRight();
    app.advance(2.0);
    EXPECT_EQ(playsSince(off), 0u) << "silent while off";

    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    const size_t successes = plays("game_Tavo01_03/snd_succes.mp3");
    answerRight();
    EXPECT_EQ(plays("game_Tavo01_03/snd_succes.mp3"), successes + 1);
    app.advance(4.0);
    size_t narrations = 0;
    for (const auto& p : app.playedPaths())
        narrations += p.rfind("game_Tavo01_03/narr_", 0) == 0;
    EXPECT_EQ(narrations, 3u) << "stages 1, 2 and 4: the third was built while sound was off";
}

// ---------------------------------------------------------------- drawn frames

class Game03Drawn : public Game03 {
protected:
    Game03Drawn() : Game03(true) {}
};

TEST_F(Game03Drawn, ThePeekHoleIsCutThroughTheCover) {
    ASSERT_TRUE(waitForStage(0));
    RenderTexture* cover = game->getCoverTexture();
    Image pixels = cover->newImage();
    ASSERT_EQ(pixels.width(), 511);
    ASSERT_EQ(pixels.height(), 586);

    // The hole shape and its frame as the sheet holds them.
    std::vector<uint8_t> bytes;
    // The sheet is decoded from disk a second time to get the alpha of the original art, against
    // which the drawn cover is compared pixel by pixel.
    const std::string sheet = FileUtils::getInstance()->fullPathForFilename("game_Tavo01_03/data_card.png");
    ASSERT_TRUE(FileUtils::getInstance()->readFile(sheet, bytes));
    Image art;
    ASSERT_TRUE(art.decode(bytes));
    int picture = 0;
    app.advance(2.1);  // the narration names the picture
    for (int n = 1; n <= 5; ++n)
        if (plays("game_Tavo01_03/narr_" + std::to_string(n) + ".mp3")) picture = n;
    ASSERT_NE(picture, 0);
    const Rect hole = frameNamed("b_" + std::to_string(picture) + ".png")->getRect();
    const Rect rim = frameNamed("c_" + std::to_string(picture) + ".png")->getRect();
    const Vec2 spot = game->getHoleSpot();
    // Alpha of a frame at a texture pixel (x right, row from the top), centred on the spot.
    auto alphaOf = [&](const Rect& r, int x, int row) -> int {
        // The spot counts y from the bottom and the image counts rows from the top, hence 586
        // minus. A frame 200 high on a spot at y = 300 starts at row 586 - 400 = 186, and pixels
        // outside the frame count as transparent.
        const int left = static_cast<int>(spot.x - r.size.width / 2);
        const int top = 586 - static_cast<int>(spot.y + r.size.height / 2);
        const int u = x - left, v = row - top;
        if (u < 0 || v < 0 || u >= static_cast<int>(r.size.width) || v >= static_cast<int>(r.size.height)) return 0;
        return art.pixel(static_cast<int>(r.origin.x) + u, static_cast<int>(r.origin.y) + v).a;
    };
    int open = 0;
    Vec2 openAt;
    for (int row = 0; row < 586; ++row)
        for (int x = 0; x < 511; ++x) {
            const int b = alphaOf(hole, x, row), c = alphaOf(rim, x, row);
            const int got = pixels.pixel(x, row).a;
            // Order matters: where the rim is solid it wins over the hole. Soft edges, with an
            // alpha between 0 and 255, match none of the three cases and are left unchecked
            // because blending decides them.
            if (c == 255) {
                ASSERT_EQ(got, 255) << "the frame is drawn over the hole " << x << "," << row;
            } else if (b == 255 && c == 0) {
                ASSERT_EQ(got, 0) << "cut " << x << "," << row;
                // Remembers the first open pixel in reading order, to be looked through on the
                // screen later.
                if (open++ == 0) openAt = Vec2(static_cast<float>(x), static_cast<float>(row));
            } else if (b == 0 && c == 0) {
                ASSERT_EQ(got, 255) << "the picture " << x << "," << row;
            }
        }
    EXPECT_GT(open, 1000) << "some of the hole stays open";

    // On screen the hole shows what lies beneath: the same pixel with the cover hidden.
    const Vec2 bottomLeft = cover->convertToWorldSpace(Vec2(0, 0));
    // Flips the row back to an upward y and adds half a pixel to hit its centre: row 0 becomes
    // 585.5 above the cover's bottom edge.
    const Vec2 through = bottomLeft + Vec2(openAt.x + 0.5f, 586 - openAt.y - 0.5f);
    const Vec2 solid = bottomLeft + Vec2(20.5f, 20.5f);
    auto shot = [&](const Vec2& p) {
        // Captures a new frame per call, so a cover hidden in between is missing from the next
        // shot without a step.
        Image frame = app.renderer()->captureFrame();
        const Vec2 px = app.renderer()->designToWindowPixel(p);
        return frame.pixel(static_cast<int>(px.x), static_cast<int>(px.y));
    };
    const Color4B withHole = shot(through), withCover = shot(solid);
    cover->setVisible(false);
    const Color4B beneathHole = shot(through), beneathCover = shot(solid);
    EXPECT_EQ(std::make_tuple(withHole.r, withHole.g, withHole.b),
              std::make_tuple(beneathHole.r, beneathHole.g, beneathHole.b));
    // The counter-check: on the solid part hiding the cover must change the colour, otherwise the
    // equality above would also hold if the cover were not drawn at all.
    EXPECT_NE(std::make_tuple(withCover.r, withCover.g, withCover.b),
              std::make_tuple(beneathCover.r, beneathCover.g, beneathCover.b));
    cover->setVisible(true);
}

TEST_F(Game03Drawn, ScreenshotOfEveryStageAndTheEnding) {
    for (int s = 0; s < GameTavo01_03::kStages; ++s) {
        ASSERT_TRUE(waitForStage(s)) << s;
        app.advance(s == 0 ? 3.0 : 0.5);  // past the opening fade and the old stage
        EXPECT_FALSE(app.saveTestScreenshot("game03_stage" + std::to_string(s + 1) + ".png").empty());
        if (s == 2) {
            app.tap(facePoint(1));
            app.advance(0.3);
            EXPECT_FALSE(app.saveTestScreenshot("game03_wrong.png").empty());
            ASSERT_TRUE(waitForStage(s, 1.0));
        }
        app.tap(facePoint(0));
        app.advance(1.0);
        if (s == 0) {
            EXPECT_FALSE(app.saveTestScreenshot("game03_sliding.png").empty());
        }
        // Now 2.5 s after the tap: the slide took 2 s, so the item is half-way through its growth
        // in the picture.
        app.advance(1.5);
        if (s == 0) {
            EXPECT_FALSE(app.saveTestScreenshot("game03_item.png").empty());
        }
    }
    ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 4));
    app.advance(2.0);
    EXPECT_FALSE(app.saveTestScreenshot("game03_ending.png").empty());
}

}  // namespace
