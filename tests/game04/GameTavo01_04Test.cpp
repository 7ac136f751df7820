// Game 4 played from the main menu like a child would: the shadow on the curtain tells who
// it is, and the face of that character is tapped; nothing fixes the game's random seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SeededLaunch.h"
#include "AppDelegate.h"
#include "BlingBling.h"
#include "GamePlay.h"
#include "GameTavo01_04.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/ClippingNode.h"
#include "media/Image.h"
#include "media/Label.h"
#include "media/GlRenderer.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using gameplay::H;
using gameplay::W;
using skeleton::SkeletonNode;

namespace {

// Plays the shadow game with simulated touches and stepped time, and checks the course of the
// stages, the layout, the drawn wipe, interruptions and sound. The shared base starts the app and
// offers view(), which reads the current stage from the scene graph: who the shadow is, in which
// pose, and which face is right. Tests act on that snapshot and take a new one for the next stage.
// A right tap raises the stencil for 2 s, then the stage index moves on; 1 s later the next stage
// is built, and its faces open 3 s after that. Most checks rest on this timetable, and the
// stencil's tag tells whether an answer was taken.
constexpr int kLaunchIndex = 3;
// Time moves in whole frames, so an event is noticed a little after it is due. Two and a half
// frames are allowed for this when durations are compared.
constexpr double kSlack = 2.5 * AppDriver::kFrame;

// Where each character stands, pose 1 and pose 2, at the design height.
struct Standing {
    const char* key;
    // Poses are numbered from 1 in the frame names and from 0 here, so readers use pose - 1: grum
    // in pose 2 stands at pose[1], (258, 279).
    Vec2 pose[2];
};
const Standing kStanding[6] = {
    {"vesto", {{247, 265}, {247, 259}}}, {"tavo", {{246, 297}, {241, 288}}},  {"grum", {{234, 283}, {258, 279}}},
    {"kuno", {{257, 288}, {257, 289}}},  {"nessa", {{254, 284}, {241, 293}}}, {"zoppelle", {{260, 287}, {258, 289}}},
};
const Standing* standingOf(const std::string& key) {
    // Returns null for a name outside the table, the empty one included, so callers that use the
    // result directly need a recognised shadow first.
    for (const Standing& s : kStanding)
        if (key == s.key) return &s;
    return nullptr;
}

bool shows(Node* node, const std::string& frame) {
    auto* sprite = dynamic_cast<Sprite*>(node);
    SpriteFrame* wanted = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    // Compares the frame objects themselves, not their pictures. A null node, a node that is no
    // sprite and a name missing from the cache all give false, which lets callers pass unchecked
    // lookups.
    return sprite && wanted && sprite->getSpriteFrame() == wanted;
}
Node* faceImage(MenuItem* face) {
    auto* item = dynamic_cast<MenuItemSprite*>(face);
    return item ? item->getNormalImage() : nullptr;
}

// What the current stage shows, read from the scene.
struct StageView {
    // The pointers belong to the scene and are merely borrowed. They hold while the stage stands;
    // a finished stage is removed by the time the next faces open, so a view must not be kept
    // beyond that.
    Layer* layer = nullptr;
    Node* background = nullptr;
    ClippingNode* clipper = nullptr;
    Sprite* curtain = nullptr;
    Sprite* shadow = nullptr;
    Sprite* stencil = nullptr;
    SkeletonNode* skeleton = nullptr;
    Menu* menu = nullptr;
    std::vector<MenuItem*> faces;
    // Who the shadow belongs to and in which pose, from its frame.
    std::string key;
    // Stays 0 together with an empty key when the shadow shows none of the twelve known frames;
    // otherwise 1 or 2.
    int pose = 0;
    // The pose of the skeleton's files, from its atlas page.
    std::string skeletonFile;

    // Finds the face by its picture and not by its tag, so that the tests can check independently
    // that the right face carries the right tag.
    MenuItem* faceOf(const std::string& who) const {
        for (MenuItem* f : faces)
            if (shows(faceImage(f), "a_" + who + ".png")) return f;
        return nullptr;
    }
    MenuItem* wrongFace() const {
        // Takes the first face that does not show the shadow's character; null would mean that all
        // of them do.
        for (MenuItem* f : faces)
            if (!shows(faceImage(f), "a_" + key + ".png")) return f;
        return nullptr;
    }
};

// Not a gtest class itself, so that both the plain and the parameterised fixture can add it beside
// their own gtest base without inheriting testing::Test twice.
class Game04Base {
protected:
    void start(bool render = false, bool soundOn = true) {
        app = gameplay::bootedApp(render, soundOn);
        // The tests check game for null themselves, because this runs inside the test body and not
        // in SetUp, where a failure would skip the body.
        game = gameplay::launch<GameTavo01_04>(*app, kLaunchIndex);
    }

    StageView view() const {
        StageView v;
        const int s = game->getStageIndex();
        v.layer = game->getLayer(s);
        v.menu = game->getAnswerMenu();
        v.stencil = game->getWipeStencil(s);
        v.skeleton = game->getSkeleton();
        // Without a layer there is nothing to search; the view then carries no key and no faces.
        if (!v.layer) return v;
        // The clipping node is the way in: its parent is the background and its tagged child the
        // curtain, so neither has to be asked of the game.
        auto clippers = app->findAllOf<ClippingNode>(v.layer);
        if (!clippers.empty()) {
            v.clipper = clippers.front();
            v.background = v.clipper->getParent();
            v.curtain = dynamic_cast<Sprite*>(v.clipper->getChildByTag(GameTavo01_04::kTagCurtain));
        }
        // The shadow is expected as the curtain's sole child. With none, or more than one, it
        // stays null and the key stays empty.
        if (v.curtain && v.curtain->getChildrenCount() == 1)
            v.shadow = dynamic_cast<Sprite*>(v.curtain->getChildren()[0]);
        // Tries six names in two poses, for example "grum2_shadow.png", and takes the name and the
        // pose from the frame that matches.
        for (const Standing& st : kStanding)
            for (int p = 1; p <= 2; ++p)
                if (shows(v.shadow, std::string(st.key) + std::to_string(p) + "_shadow.png")) {
                    v.key = st.key;
                    v.pose = p;
                }
        // The first atlas page is named after character and pose, like "grum2.png", which lets a
        // test compare the skeleton's pose with the shadow's.
        if (v.skeleton && !v.skeleton->getSkeleton().data().pages().empty())
            v.skeletonFile = v.skeleton->getSkeleton().data().pages()[0].name;
        if (v.menu)
            for (Node* n : v.menu->getChildren())
                if (auto* item = dynamic_cast<MenuItem*>(n)) v.faces.push_back(item);
        return v;
    }

    bool waitForAnswers(double seconds = 5) {
        return gameplay::waitUntil(
            *app, [&] { return game->getAnswerMenu() && game->getAnswerMenu()->isEnabled() && !game->isPauseMenuOpen(); },
            seconds);
    }
    // Takes the layer as an argument, so a test can still count on the stage it is working with
    // after the index has moved on.
    size_t marks(Layer* layer, const char* frame) const {
        size_t n = 0;
        if (layer)
            for (Node* child : layer->getChildren()) n += shows(child, frame);
        return n;
    }
    size_t plays(const std::string& asset) const { return app->timesPlayed(asset); }
    // A tap on the right face; returns when the wipe has ended (the stage counter moved on).
    bool answerRight() {
        // Face and index are read before the tap, since the index changes when the wipe ends.
        // False means that no right face was found or that the 2 s wipe did not end within 2.5 s.
        const StageView v = view();
        MenuItem* right = v.faceOf(v.key);
        if (!right) return false;
        const int stage = game->getStageIndex();
        app->tap(AppDriver::worldCentre(right));
        return gameplay::waitUntil(*app, [&] { return game->getStageIndex() == stage + 1; }, 2.5);
    }

    // Created by start() and not with the fixture, because drawing and sound must be chosen before
    // the boot. The game belongs to the app's scene and is not deleted here.
    std::unique_ptr<AppDriver> app;
    GameTavo01_04* game = nullptr;
};

class Game04 : public Game04Base, public ::testing::Test {};

// ---------------------------------------------------------------- playthrough

class Game04Playthrough : public Game04Base, public ::testing::TestWithParam<unsigned> {};

TEST_P(Game04Playthrough, FiveShadowsToTheEndingAndBackToANewMainMenu) {
    ASSERT_NE(MainScene::gameFactory(kLaunchIndex), nullptr);
    start();
    ASSERT_NE(game, nullptr) << "the fourth icon starts the shadow game";
    // The game seeded from the clock in its init; the rest of this game follows the seed.
    // From here the game's later reseeds (each turn's sparkles among them) follow the seed.
    gameplay::PinnedSeed pin(GetParam());
    EXPECT_EQ(game->getItemCount(), 5);
    // insert().second is false for a name already in the set, so a repeated character fails in the
    // stage where it comes back.
    std::set<std::string> played;

    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_EQ(game->getStageIndex(), s);
        ASSERT_TRUE(waitForAnswers());
        StageView v = view();
        ASSERT_FALSE(v.key.empty()) << "the shadow shows a character";
        EXPECT_TRUE(played.insert(v.key).second) << v.key << " came twice";
        EXPECT_EQ(v.skeletonFile, v.key + std::to_string(v.pose) + ".png") << "the skeleton's pose is the shadow's";
        EXPECT_EQ(v.skeleton->getPosition(), standingOf(v.key)->pose[v.pose - 1]);
        ASSERT_EQ(v.faces.size(), 4u);
        std::set<std::string> faceKeys;
        // Compares the four faces with the six known names; a set of four then proves that they
        // are all different and all known.
        for (MenuItem* f : v.faces)
            for (const Standing& st : kStanding)
                if (shows(faceImage(f), std::string("a_") + st.key + ".png")) faceKeys.insert(st.key);
        EXPECT_EQ(faceKeys.size(), 4u) << "four different faces";
        ASSERT_NE(v.faceOf(v.key), nullptr);
        EXPECT_EQ(v.faceOf(v.key)->getTag(), GameTavo01_04::kTagRightFace);

        // A wrong face: the stencil shakes, the cross shows and the stage stays.
        MenuItem* wrong = v.wrongFace();
        ASSERT_NE(wrong, nullptr);
        // The resting height is read before the tap, as the reference for the shake, the return
        // and the rise.
        const float restY = AppDriver::worldCentre(v.stencil).y;
        app->tap(AppDriver::worldCentre(wrong));
        const double wrongAt = app->now();
        EXPECT_FALSE(v.menu->isEnabled());
        ASSERT_EQ(marks(v.layer, "b_2.png"), 1u);
        float highest = restY;
        // Keeps the highest point over 20 frames, since the 3 unit swing is soon over and one
        // reading could miss it.
        for (int f = 0; f < 20; ++f) {
            highest = std::max(highest, AppDriver::worldCentre(v.stencil).y);
            app->step();
        }
        EXPECT_FLOAT_EQ(highest, restY + 3.f);
        // The right face during the cross is not taken.
        app->tap(AppDriver::worldCentre(v.faceOf(v.key)));
        // The game marks the stencil with this tag as soon as a right answer is taken, so the tag
        // shows at once whether a tap counted, without waiting for the wipe.
        EXPECT_NE(v.stencil->getTag(), GameTavo01_04::kTagWipeDone);
        ASSERT_TRUE(waitForAnswers(2));
        // Measured from the tap: the faces come back together with the end of the cross, one
        // second later.
        EXPECT_NEAR(app->now() - wrongAt, 1.0, kSlack);
        EXPECT_FLOAT_EQ(AppDriver::worldCentre(v.stencil).y, restY);
        EXPECT_EQ(marks(v.layer, "b_2.png"), 0u);
        EXPECT_EQ(game->getStageIndex(), s);
        EXPECT_EQ(game->getItemIndex(), s);

        // The right face: the tick stays, the stencil rises for 2 s.
        app->tap(AppDriver::worldCentre(v.faceOf(v.key)));
        const double rightAt = app->now();
        EXPECT_FALSE(v.menu->isEnabled());
        EXPECT_EQ(marks(v.layer, "b_1.png"), 1u);
        EXPECT_EQ(v.stencil->getTag(), GameTavo01_04::kTagWipeDone);
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 2.5));
        const double wipedAt = app->now();
        EXPECT_NEAR(wipedAt - rightAt, 2.0, kSlack);
        // The stencil starts one curtain height below the curtain, so rising by its own height
        // brings it exactly over it. The clipping is inverted: what the stencil covers is no
        // longer drawn.
        EXPECT_FLOAT_EQ(AppDriver::worldCentre(v.stencil).y, restY + v.stencil->getContentSize().height);
        EXPECT_EQ(plays("sound/character/" + v.key + "_yaho.mp3"), 1u);
        EXPECT_FALSE(game->isEndingShown());
        // The character's item grows in the middle first.
        auto popped = app->findAll([&](Node* n) {
            return shows(n, v.key + ".png") && n->getParent() && n->getParent()->getLocalZOrder() == GameScene::kZRewardPopup;
        });
        // The same picture may also exist elsewhere, so the search asks for a parent at the
        // popup's depth, and exactly one must be growing there.
        ASSERT_EQ(popped.size(), 1u);
        EXPECT_EQ(AppDriver::worldCentre(popped.front()), Vec2(W / 2, H / 2));

        // The next stage comes 1 s later; its faces wait 3 s.
        Menu* next = nullptr;
        if (s < 4) {
            // A changed menu pointer is the first sign that the next stage has been built; the
            // index moved on a second earlier and cannot tell.
            ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getAnswerMenu() != v.menu; }, 1.5));
            EXPECT_NEAR(app->now() - wipedAt, 1.0, kSlack);
            next = game->getAnswerMenu();
            StageView n = view();
            app->tap(AppDriver::worldCentre(n.faceOf(n.key)));
            EXPECT_NE(n.stencil->getTag(), GameTavo01_04::kTagWipeDone) << "a tap on a new stage's first moment";
        }

        // The item flies into slot s.
        app->advance(wipedAt + 2.05 - app->now());
        auto* parked = dynamic_cast<Sprite*>(game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward + s));
        ASSERT_NE(parked, nullptr);
        EXPECT_TRUE(shows(parked, v.key + ".png"));
        Node* slot = game->getItemLayer()->getChildByTag(s);
        EXPECT_EQ(AppDriver::worldCentre(parked), AppDriver::worldCentre(slot));
        EXPECT_EQ(AppDriver::worldCentre(slot), Vec2(40.f + 75.f * static_cast<float>(s), H - 40.f));
        EXPECT_FLOAT_EQ(parked->getScale(), 0.15f);
        EXPECT_EQ(game->getItemIndex(), s + 1);

        if (s < 4) {
            // The stage was built at 1 s and its faces open at 4 s after the wipe. A tap at 3.9 s
            // tests the last moment at which it must be refused.
            app->advance(wipedAt + 3.9 - app->now());
            StageView n = view();
            app->tap(AppDriver::worldCentre(n.faceOf(n.key)));
            EXPECT_NE(n.stencil->getTag(), GameTavo01_04::kTagWipeDone) << "a tap before the new faces work";
            EXPECT_FALSE(next->isEnabled());
            ASSERT_TRUE(waitForAnswers(1));
            EXPECT_NEAR(app->now() - wipedAt, 4.0, kSlack) << "faces work 3 s after the stage is built";
            EXPECT_EQ(game->getLayer(s), nullptr) << "the finished stage is gone";
        } else {
            // The ending is due 3 s after the wipe: at 2.9 s it must not be there, and the wait
            // after the loop gives it until about 3.2 s.
            app->advance(wipedAt + 2.9 - app->now());
            EXPECT_FALSE(game->isEndingShown()) << "the ending waits 3 s";
        }
    }
    EXPECT_EQ(played.size(), 5u);
    EXPECT_EQ(game->getStageIndex(), game->getItemCount()) << "five stages for five slots";

    // The ending: five pulsing rewards on the slot row, the story over them.
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 0.3));
    Node* ending = game->getChildByTag(GameScene::kTagEndingLayer);
    ASSERT_NE(ending, nullptr);
    Node* rewards = ending->getChildByTag(GameScene::kTagRewardMenu);
    ASSERT_NE(rewards, nullptr);
    ASSERT_EQ(rewards->getChildrenCount(), 5u);
    // Gives the pulse time to start, so that the scales below lie measurably above the resting
    // 0.21.
    app->advance(0.25);
    for (int i = 0; i < 5; ++i) {
        auto* button = dynamic_cast<MenuItemSprite*>(rewards->getChildByTag(i));
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(AppDriver::worldCentre(button), Vec2(308.f + 102.f * static_cast<float>(i), 60.f)) << i;
        // The buttons keep the order of play: button i shows the item of the character from stage
        // i.
        EXPECT_TRUE(shows(button->getNormalImage(), game->getCharacters()[static_cast<size_t>(i)]->name + ".png"));
        EXPECT_GT(button->getScale(), 0.21f + 1e-3f) << "pulsing " << i;
    }
    Node* label = ending->getChildByTag(GameScene::kTagEndingLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(AppDriver::worldCentre(label), Vec2(W / 2, 120.f));
    EXPECT_EQ(game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward), nullptr) << "rewards became buttons";

    EXPECT_EQ(plays("game_Tavo01_04/narr.mp3"), 1u);
    // One success clip per stage. The taps refused during the cross or on closed faces must not
    // have added any, which the exact totals here and below also prove.
    EXPECT_EQ(plays("game_Tavo01_04/snd_succes.mp3"), 5u);
    EXPECT_EQ(plays("game_Tavo01_04/card_0.mp3"), 5u);
    EXPECT_EQ(plays("sound/game_base_6.mp3"), 5u);
    MainScene* menu = gameplay::leaveEnding(*app, game);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(app->runningLayer<GameTavo01_04>(), nullptr);
}

// Every seed becomes a test of its own, numbered /0 to /3, so a failure names the seed that caused
// it by its position in this list.
INSTANTIATE_TEST_SUITE_P(Seeds, Game04Playthrough, ::testing::Values(1u, 7u, 2024u, 31337u));

// ---------------------------------------------------------------- layout

TEST_F(Game04, EachStagePutsCurtainShadowCharacterAndFacesWhereTheyBelong) {
    start();
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 5; ++i) {
        Node* slot = game->getItemLayer()->getChildByTag(i);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(AppDriver::worldCentre(slot), Vec2(40.f + 75.f * static_cast<float>(i), H - 40.f));
    }
    EXPECT_EQ(game->getItemLayer()->getLocalZOrder(), GameScene::kZItemLayer);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForAnswers());
        const StageView v = view();
        ASSERT_NE(v.curtain, nullptr);
        ASSERT_NE(v.shadow, nullptr);
        ASSERT_NE(v.skeleton, nullptr);
        ASSERT_EQ(v.faces.size(), 4u);
        const Vec2 stand = standingOf(v.key)->pose[v.pose - 1];
        const float curtainH = v.curtain->getContentSize().height;
        // The shadow is a child of the curtain and is placed from its lower left corner, so that
        // corner is worked out from the centre and half the size.
        const Vec2 curtainCorner = AppDriver::worldCentre(v.curtain) - Vec2(v.curtain->getContentSize().width / 2, curtainH / 2);
        struct Place {
            const char* what;
            Node* node;
            Vec2 at;
            int z;
        };
        // The shadow sits (-25, -47) from the character's place, measured on the curtain: vesto in
        // pose 1 at (247, 265) has a shadow at (222, 218) from the curtain's corner. The layer's z
        // falls from 5 to 1, so a new stage lies beneath the one before.
        const Place table[] = {
            {"curtain", v.curtain, {252, 312}, 0},
            {"stencil just below the curtain", v.stencil, {252, 312 - curtainH}, 0},
            {"shadow on the curtain", v.shadow, curtainCorner + stand + Vec2(-25, -47), 0},
            {"character behind the curtain", v.skeleton, stand, 0},
            {"clipping node over the character", v.clipper, {0, 0}, 1},
            {"background", v.background, {0, 0}, 0},
            {"stage layer", v.layer, {0, 0}, 5 - s},
        };
        for (const Place& p : table) {
            SCOPED_TRACE(p.what);
            ASSERT_NE(p.node, nullptr);
            // Clipping node, background and layer are compared by their origin, the sprites and
            // the skeleton by their centre.
            const Vec2 at = p.node == v.clipper || p.node == v.background || p.node == v.layer
                                ? p.node->convertToWorldSpace(Vec2(0, 0))
                                : AppDriver::worldCentre(p.node);
            EXPECT_NEAR(at.x, p.at.x, 1e-3);
            EXPECT_NEAR(at.y, p.at.y, 1e-3);
            EXPECT_EQ(p.node->getLocalZOrder(), p.z);
        }
        EXPECT_TRUE(shows(v.curtain, "c_1.png"));
        EXPECT_TRUE(shows(v.stencil, "c_1.png"));
        EXPECT_EQ(v.clipper->getStencil(), v.stencil);
        // Inverted, so the curtain shows where the stencil is not. With the stencil just below the
        // curtain, all of it hangs at the start.
        EXPECT_TRUE(v.clipper->isInverted());
        EXPECT_FLOAT_EQ(v.clipper->getAlphaThreshold(), 0.f);
        EXPECT_EQ(v.skeleton->getParent(), v.background);
        EXPECT_EQ(v.skeletonFile, v.key + std::to_string(v.pose) + ".png");
        EXPECT_EQ(v.key, game->getCharacters()[static_cast<size_t>(s)]->name);

        // The faces: a 2 x 2 grid, tags 0..3, the right one at tag 0.
        std::set<std::pair<float, float>> corners, expected = {{689, H - 158}, {897, H - 158}, {689, H - 420}, {897, H - 420}};
        std::set<int> tags;
        for (MenuItem* f : v.faces) {
            const Vec2 c = AppDriver::worldCentre(f);
            corners.insert({c.x, c.y});
            tags.insert(f->getTag());
            // Works both ways: tag 0 must show the shadow's character, and no other tag may.
            EXPECT_EQ(shows(faceImage(f), "a_" + v.key + ".png"), f->getTag() == 0) << f->getTag();
        }
        EXPECT_EQ(corners, expected);
        EXPECT_EQ(tags, (std::set<int>{0, 1, 2, 3}));

        // Marks and the sparkle: a cross and a tick at the face, the sparkle at the character.
        MenuItem* wrong = v.wrongFace();
        app->tap(AppDriver::worldCentre(wrong));
        for (Node* c : v.layer->getChildren())
            if (shows(c, "b_2.png")) {
                EXPECT_EQ(AppDriver::worldCentre(c), AppDriver::worldCentre(wrong));
                EXPECT_EQ(c->getLocalZOrder(), 1);
            }
        ASSERT_TRUE(waitForAnswers(2));
        // Fetched before the answer and still valid after it, because the next stage comes 1 s
        // after the wipe and the finished one is still standing when its marks are measured.
        MenuItem* right = v.faceOf(v.key);
        ASSERT_TRUE(answerRight());
        for (Node* c : v.layer->getChildren()) {
            if (shows(c, "b_1.png")) {
                EXPECT_EQ(AppDriver::worldCentre(c), AppDriver::worldCentre(right));
                EXPECT_EQ(c->getLocalZOrder(), 1);
            }
            if (dynamic_cast<BlingBling*>(c)) {
                EXPECT_EQ(AppDriver::worldCentre(c), stand);
                EXPECT_EQ(c->getLocalZOrder(), 10);
                EXPECT_EQ(c->getContentSize(), Size(400, 500));
            }
        }
        // The loop above checks a sparkle where it finds one but would pass without any; this
        // count makes sure that there is exactly one.
        EXPECT_EQ(app->findAllOf<BlingBling>(v.layer).size(), 1u);
    }
}

// ---------------------------------------------------------------- what a person sees

bool near(const Color4B& a, const Color4B& b) {
    // Each colour channel may differ by up to 11, and alpha is ignored: 200 and 211 count as
    // equal, 200 and 212 do not.
    return std::abs(a.r - b.r) < 12 && std::abs(a.g - b.g) < 12 && std::abs(a.b - b.b) < 12;
}

// Draws only the frames the test reads: between them the scene is stepped undrawn.
class DrawOnRequest {
public:
    // The renderer is remembered before the director loses it. This has to happen after the app
    // has started with drawing on, or there would be no renderer to give back.
    DrawOnRequest() : drawing_(Director::getInstance()->getRenderer()) { Director::getInstance()->setRenderer(nullptr); }
    // Runs at the end of the test body, also when an ASSERT leaves it early, and thus before the
    // fixture lets go of the app.
    ~DrawOnRequest() { Director::getInstance()->setRenderer(drawing_); }

private:
    Renderer* drawing_;
};

TEST_F(Game04, TheCurtainIsWipedFromTheBottomAndEachStageIsKeptAsAScreenshot) {
    start(true);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(app->renderer(), nullptr);
    DrawOnRequest onRequest;
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForAnswers());
        app->step();
        EXPECT_FALSE(app->saveTestScreenshot("game04_stage" + std::to_string(s + 1) + ".png").empty());
        const StageView v = view();
        // Two points on the curtain beside the shadow, inside its frame and below the slot row.
        const Vec2 low(60, 60), high(60, 500);
        // Turns a design point into a window pixel first, as the window may have another size than
        // the design.
        auto pixel = [&](const Image& frame, const Vec2& design) {
            const Vec2 p = app->renderer()->designToWindowPixel(design);
            return frame.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
        };
        Image before = app->renderer()->captureFrame();
        // The colour at the high point serves as the reference for the whole stage, so the test
        // needs no fixed colour value.
        const Color4B curtain = pixel(before, high);
        EXPECT_TRUE(near(pixel(before, low), curtain)) << "the whole curtain shows";
        app->tap(AppDriver::worldCentre(v.faceOf(v.key)));
        // Half of the wipe. The stencil's top edge starts half a curtain height below 312 and an
        // even rise brings it to about 312 now, between the low point at 60 and the high one at
        // 500.
        app->advance(1.0);
        Image half = app->renderer()->captureFrame();
        if (s == 0) {
            EXPECT_FALSE(app->saveTestScreenshot("game04_wipe.png").empty());
        }
        EXPECT_FALSE(near(pixel(half, low), curtain)) << "the bottom is wiped away";
        EXPECT_TRUE(near(pixel(half, high), curtain)) << "the top still hangs";
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 1.5));
        app->step();
        Image after = app->renderer()->captureFrame();
        EXPECT_FALSE(near(pixel(after, low), curtain));
        EXPECT_FALSE(near(pixel(after, high), curtain)) << "the curtain is gone";
        // From now on the wiped curtain is not drawn, which changes no pixel.
        Sprite* wiped = game->getCurtain(s);
        ASSERT_NE(wiped, nullptr);
        // Flips the visibility whichever way the game left it, takes a second picture and puts it
        // back. Equal pictures mean that the curtain is wiped completely, drawn or not.
        const bool drawn = wiped->isVisible();
        wiped->setVisible(!drawn);
        const Image other = app->renderer()->captureFrame();
        wiped->setVisible(drawn);
        // Both sizes must agree before the bytes are compared, or memcmp would read past the end
        // of the smaller picture. It compares four bytes per pixel.
        ASSERT_EQ(other.width(), after.width());
        ASSERT_EQ(other.height(), after.height());
        EXPECT_EQ(std::memcmp(other.data(), after.data(), static_cast<size_t>(after.width()) * after.height() * 4), 0);
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 3.5));
    app->advance(1.2);
    EXPECT_FALSE(app->saveTestScreenshot("game04_ending.png").empty());
}

// ---------------------------------------------------------------- interruptions

TEST_F(Game04, FingersPausesBackKeyAndBackgroundLeaveEveryStagePlayable) {
    start();
    ASSERT_NE(game, nullptr);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForAnswers());
        StageView v = view();
        MenuItem* right = v.faceOf(v.key);
        MenuItem* wrong = v.wrongFace();

        // The back key opens the pause menu once; taps behind it do nothing.
        app->keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen());
        // A second key press with the menu open must neither add another one nor close it; the
        // count of nodes at that depth stays 1.
        app->keyRelease(KeyCode::BACK);
        EXPECT_EQ(app->findAll([](Node* n) { return n->getLocalZOrder() == GameScene::kZPauseMenu; }).size(), 1u);
        app->tap(AppDriver::worldCentre(right));
        // Longer than the whole 2 s wipe, so an answer taken behind the menu could not go
        // unnoticed.
        app->advance(2.5);
        EXPECT_NE(v.stencil->getTag(), GameTavo01_04::kTagWipeDone) << "no answer behind the pause menu";
        ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        EXPECT_FALSE(game->isPauseMenuOpen());

        // The pause button, then resume.
        ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        EXPECT_FALSE(game->isPauseMenuOpen());
        // The 0.1 s is short on purpose: after the menu closes, the faces must work at once and
        // not wait again.
        ASSERT_TRUE(waitForAnswers(0.1));

        // A second finger on the right face while the first holds a wrong one: only the first counts.
        app->touchDown(AppDriver::worldCentre(wrong), 0);
        app->step();
        app->tap(AppDriver::worldCentre(right), 1);
        app->touchUp(AppDriver::worldCentre(wrong), 0);
        app->step();
        EXPECT_NE(v.stencil->getTag(), GameTavo01_04::kTagWipeDone);
        // The first finger's lift counts as a normal wrong answer, so the cross shows and has to
        // run out before the next case.
        EXPECT_EQ(marks(v.layer, "b_2.png"), 1u);
        ASSERT_TRUE(waitForAnswers(2));

        // A second finger alone on the right face, the first resting on the background:
        // still nothing, the faces being menu items that would take any finger.
        app->touchDown(Vec2(512, 560), 0);
        app->step();
        app->tap(AppDriver::worldCentre(right), 1);
        app->touchUp(Vec2(512, 560), 0);
        app->step();
        EXPECT_NE(v.stencil->getTag(), GameTavo01_04::kTagWipeDone);
        EXPECT_EQ(marks(v.layer, "b_1.png"), 0u) << "no right mark";

        // A cancelled touch answers nothing.
        app->touchDown(AppDriver::worldCentre(right), 0);
        app->step();
        app->touchCancel(AppDriver::worldCentre(right), 0);
        app->step();
        EXPECT_NE(v.stencil->getTag(), GameTavo01_04::kTagWipeDone);
        // Faces that are still enabled show that the cancelled touch started neither a cross nor a
        // wipe.
        EXPECT_TRUE(v.menu->isEnabled());

        // Mid-wipe: the pause menu (odd stages) or the background (even stages) holds it.
        app->tap(AppDriver::worldCentre(right));
        app->advance(1.0);
        float midY = AppDriver::worldCentre(v.stencil).y;
        if (s % 2 == 1) {
            app->tap(gameplay::pauseButtonPoint());
            ASSERT_TRUE(game->isPauseMenuOpen());
            // Read again, because opening the menu took some time in which the stencil rose
            // further. Below 312, its final height, the wipe is still under way.
            midY = AppDriver::worldCentre(v.stencil).y;
            EXPECT_LT(midY, 312.f) << "held mid-wipe";
            // About 1 s of the wipe is left, so 3 s would complete it if it were not held.
            app->advance(3.0);
            EXPECT_FLOAT_EQ(AppDriver::worldCentre(v.stencil).y, midY);
            ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        } else {
            AppDelegate::current()->applicationDidEnterBackground();
            app->advance(3.0);
            EXPECT_FLOAT_EQ(AppDriver::worldCentre(v.stencil).y, midY);
            EXPECT_EQ(game->getStageIndex(), s);
            AppDelegate::current()->applicationWillEnterForeground();
        }
        // The wipe goes on from where it stopped: the remaining second has to be over within 1.2
        // s, which a wipe started anew could not manage.
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 1.2));
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 3.5));
    Node* rewards = game->getChildByTag(GameScene::kTagEndingLayer)->getChildByTag(GameScene::kTagRewardMenu);
    EXPECT_EQ(rewards->getChildrenCount(), 5u);
    ASSERT_NE(gameplay::leaveEnding(*app, game), nullptr);
}

// ---------------------------------------------------------------- sound

TEST_F(Game04, WithSoundOffTheWholeGameIsSilent) {
    start(false, false);
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    // Remembers how many clips were played up to here; the list below is cut at this point, so
    // just the game's own stages count.
    const size_t before = app->playedPaths().size();
    for (int s = 0; s < 5; ++s) {
        ASSERT_TRUE(waitForAnswers()) << s;
        app->tap(AppDriver::worldCentre(view().wrongFace()));
        ASSERT_TRUE(waitForAnswers(2)) << s;
        ASSERT_TRUE(answerRight()) << s;
    }
    // Waits for the ending to be enabled and not merely shown, so the silence also covers its
    // opening moments.
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingEnabled(); }, 8));
    const std::vector<std::string> all = app->playedPaths();
    const std::vector<std::string> during(all.begin() + static_cast<long>(before), all.end());
    EXPECT_TRUE(during.empty()) << during.size() << " clips, the first " << (during.empty() ? "" : during.front());
}

TEST_F(Game04, ThePauseMenusSoundSwitchSilencesTheGameAndBringsItBack) {
    start();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(waitForAnswers());
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    // The stored setting is checked as well as the running one. True is passed as the default, so
    // a switch that was never saved fails here.
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("isBackSound", true));
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
    const size_t silentFrom = app->playedPaths().size();
    app->tap(AppDriver::worldCentre(view().wrongFace()));
    ASSERT_TRUE(waitForAnswers(2));
    ASSERT_TRUE(answerRight());
    // Takes in the item's growth and flight and the building of the next stage, all of which must
    // stay silent too.
    app->advance(2.5);
    EXPECT_EQ(app->playedPaths().size(), silentFrom) << "nothing starts while sound is off";

    ASSERT_TRUE(waitForAnswers());
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Sound));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
    // Taken before the answer: the key is a copy and still names this stage's character after the
    // index has moved on.
    const StageView v = view();
    ASSERT_TRUE(answerRight());
    // A total of 1 after two answered stages proves both halves: the silent stage left no play
    // behind and this one was heard.
    EXPECT_EQ(plays("game_Tavo01_04/snd_succes.mp3"), 1u);
    EXPECT_EQ(plays("sound/character/" + v.key + "_yaho.mp3"), 1u);
    EXPECT_EQ(plays("game_Tavo01_04/card_0.mp3"), 1u);
}

}  // namespace
