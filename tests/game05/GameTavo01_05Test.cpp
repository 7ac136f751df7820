// Game 5 played from the main menu's fifth icon like a child would: the present each friend
// wants is found by reading the scene (character and present tags), never by fixing the seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SeededLaunch.h"
#include "AppDelegate.h"
#include "BlingBling.h"
#include "Game05Steps.h"
#include "GamePlay.h"
#include "GameTavo01_05.h"
#include "ToolTipNode.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "services/UserDefault.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using skeleton::SkeletonNode;

namespace {

using game05::kLaunchIndex;
constexpr float W = gameplay::W;
constexpr float H = gameplay::H;
// Moments are noticed a frame at a time, so a measured gap can be off by a frame at either end;
// two and a half frames of tolerance absorb that without hiding a real change of timing.
constexpr double kSlack = 2.5 * AppDriver::kFrame;
const Vec2 kNowhere(512, 520);  // farther than 150 from every friend of every scene

// The pattern must hold at most two %d: it is a runtime string, so a mismatch with the two ints
// need not be caught at compile time. Text beyond 127 characters is cut off, not overrun.
std::string format(const char* pattern, int a, int b) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// Compares frame objects, not names, so it relies on the cache handing out the same object the
// sprite was given. A null node, or a node that is no sprite, gives false. The check for a missing
// frame comes first; without it a sprite with no frame would match a name whose lookup also came
// back null.
bool shows(const Node* node, const std::string& frame) {
    auto* sprite = dynamic_cast<const Sprite*>(node);
    return sprite && sprite->getSpriteFrame() &&
           sprite->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
}

// An idle track and an entry without an animation both read as an empty string, so tests can
// compare with "" to say that nothing plays there. The skeleton itself must not be null.
std::string animationOn(const SkeletonNode* s, int track) {
    const skeleton::TrackEntry* e = s->getCurrent(track);
    return e && e->animation ? e->animation->name : "";
}

// Kept free of any gtest base so that the plain and the parameterised fixtures can both inherit
// it; TestWithParam already brings its own Test, and a second one here would make the base
// ambiguous. Tests call start() first and then assert that game is not null, because the helpers
// below use it unchecked.
class Game05Base {
protected:
    void start(bool render = false, bool soundOn = true) {
        app = gameplay::bootedApp(render, soundOn);
        // Taken after booting and before launching: playedSince(beforeLaunch) then leaves out the
        // sounds of the boot but covers those of the launch itself.
        beforeLaunch = app->playedPaths().size();
        game = gameplay::launch<GameTavo01_05>(*app, kLaunchIndex);
    }

    // All three conditions must hold in the same frame. The stage number matters as much as the
    // enabled flag: just after a stage is served, an open flag alone could still belong to the old
    // stage.
    bool waitForPlay(int stage, double seconds = 8) {
        return gameplay::waitUntil(
            *app,
            [&] { return game->getStageIndex() == stage && game->isPlayEnabled() && !game->isPauseMenuOpen(); },
            seconds);
    }
    // Read it again in each stage: the list follows the current scene, so a pointer kept from the
    // stage before is not one of the two friends now on show.
    SkeletonNode* friendAt(size_t i) const { return game->getSkeletons()[i]; }
    // Null once that friend is served, because friend and present then both carry kTagGiven and
    // the search skips that tag. A test that still needs the sprite after the gift has to fetch it
    // beforehand.
    Sprite* presentFor(const SkeletonNode* who) const { return game05::presentFor(game, who); }
    Sprite* presentOfNobody() const { return game05::presentOfNobody(game); }
    Vec2 slotOf(const Sprite* present) const { return game05::slotOf(game, present); }
    void give(const Sprite* present, const Node* to) { game05::give(*app, present, to); }
    size_t plays(const std::string& asset) const { return app->timesPlayed(asset); }
    // The list is copied once so that both iterators belong to the same vector, and the start is
    // clamped to its size. With 12 clips played, from = 10 gives the last two, and from = 15 gives
    // none instead of running past the end.
    std::vector<std::string> playedSince(size_t from) const {
        const std::vector<std::string> all = app->playedPaths();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    static std::string cry(const SkeletonNode* s) { return "sound/character/" + s->getName() + "_cry.mp3"; }
    static std::string thanks(const SkeletonNode* s) { return "sound/character/" + s->getName() + "_thanks.mp3"; }

    // Both friends get their present at once; returns when the stage has ended.
    bool serveBoth() {
        // Noted before the gifts, since the wait below looks for the index to go up by one. This
        // works in the last stage too, where the index moves on to kStages.
        const int stage = game->getStageIndex();
        for (size_t i = 0; i < 2; ++i) {
            Sprite* p = presentFor(friendAt(i));
            // Neither friend may have been served yet: a served one has no present to find, and
            // the helper then gives up without waiting.
            if (!p) return false;
            give(p, friendAt(i));
        }
        // The limit leaves room for the 1 s between a gift and its thanks being counted. The
        // second gift follows the first within that second, so the two waits overlap instead of
        // adding up.
        return gameplay::waitUntil(*app, [&] { return game->getStageIndex() == stage + 1; }, 1.5);
    }

    std::unique_ptr<AppDriver> app;
    // Not owned: it points into the app's running scene, so it must not be used once leaveEnding
    // has replaced that scene with the main menu.
    GameTavo01_05* game = nullptr;
    size_t beforeLaunch = 0;
};

class Game05 : public Game05Base, public ::testing::Test {};

// ---------------------------------------------------------------- playthrough

class Game05Playthrough : public Game05Base, public ::testing::TestWithParam<unsigned> {};

// Plays the whole game once for each seed. The wrong gifts come before the right ones in every
// stage, so the test also proves that a refused present stays available and can still be given to
// its own friend.
TEST_P(Game05Playthrough, FourStagesEachSceneOnceToTheEndingAndBackToANewMainMenu) {
    ASSERT_NE(MainScene::gameFactory(kLaunchIndex), nullptr);
    start();
    ASSERT_NE(game, nullptr);
    // From here the game's later reseeds (each turn's sparkles among them) follow the seed.
    gameplay::PinnedSeed pin(GetParam());

    std::set<int> scenes;
    // Has no meaning in the first stage, which is why the 5 s check starts with the second.
    double stageEnd = 0;
    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForPlay(s));
        if (s > 0) {
            EXPECT_NEAR(app->now() - stageEnd, 5.0, kSlack) << "the next stage plays 5 s after the last thanks";
            EXPECT_EQ(game->getLayer(s - 1), nullptr) << "the finished stage's layer is gone";
        }
        const int f = game->getCurrentScene();
        scenes.insert(f);
        ASSERT_EQ(game->getSkeletons().size(), 2u);
        SkeletonNode* first = friendAt(0);
        SkeletonNode* second = friendAt(1);
        // The first friend's tag is 0 or 1 and the second has the other value. This number selects
        // the narration, the bubble text and the present that fits.
        const int g = first->getTag();
        ASSERT_TRUE(g == 0 || g == 1);
        EXPECT_EQ(second->getTag(), 1 - g);
        EXPECT_EQ(first->getName(), GameTavo01_05::characterKey(f, 0));
        EXPECT_EQ(second->getName(), GameTavo01_05::characterKey(f, 1));
        app->step();
        // Scene 2 with a first friend tagged 1 must have played narr_2_1.mp3. The count covers the
        // whole run, and a scene comes up once in it, so 1 also rules out a repeat.
        EXPECT_EQ(plays(format("game_Tavo01_05/narr_%d_%d.mp3", f, g)), 1u);
        std::vector<Label*> words = app->findAllOf<Label>(game->getLayer(s)->getChildByTag(GameTavo01_05::kTagBubble));
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0]->getString(), game->getStoryText(format("tooltip%d_%d", f, g)));
        // Needed beside the comparison above: if the story text were missing and came back empty,
        // an empty label would still be equal to it.
        EXPECT_FALSE(words[0]->getString().empty());

        // Wrong first: the other friend's present, then one nobody asked for (where there is one).
        give(presentFor(second), first);
        EXPECT_EQ(game->getGiftCount(), 0);
        EXPECT_EQ(first->getTag(), g);
        ASSERT_TRUE(waitForPlay(s, 2));
        // Null in a scene with just two presents, where both are wanted; the second wrong gift is
        // then left out.
        if (Sprite* nobody = presentOfNobody()) {
            give(nobody, second);
            EXPECT_EQ(second->getTag(), 1 - g);
            ASSERT_TRUE(waitForPlay(s, 2));
        }
        EXPECT_EQ(game->getGiftCount(), 0);

        ASSERT_TRUE(serveBoth());
        // Read as soon as the stage index has gone up, so the 5 s to the next stage, or to the
        // ending, are measured from the end of this one.
        stageEnd = app->now();
        EXPECT_EQ(first->getTag(), GameTavo01_05::kTagGiven);
        EXPECT_EQ(second->getTag(), GameTavo01_05::kTagGiven);
    }
    EXPECT_EQ(scenes.size(), 4u) << "each scene once";

    // The ending 5 s after the fourth stage.
    app->advance(stageEnd + 4.9 - app->now());
    // Brackets the moment: at 4.9 s after the last stage the ending must not be there yet, and 0.2
    // s later, at 5.1 s, it must be.
    EXPECT_FALSE(game->isEndingShown());
    app->advance(0.2);
    ASSERT_TRUE(game->isEndingShown());
    EXPECT_EQ(plays("sound/end.mp3"), 1u);
    MainScene* menu = gameplay::leaveEnding(*app, game);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(app->runningLayer<GameTavo01_05>(), nullptr);
    EXPECT_EQ(plays("sound/back.mp3"), 2u) << "a new main menu";
}

// Every seed is a run of its own with a freshly booted app. The test takes scene and tags from the
// game, so further seeds can be added without touching its body.
INSTANTIATE_TEST_SUITE_P(Seeds, Game05Playthrough, ::testing::Values(1u, 7u, 2024u, 31337u));

// ---------------------------------------------------------------- rules

TEST_F(Game05, PicksOnlyInTheBoxAndGivesOnlyTheAskedForPresent) {
    start();
    ASSERT_NE(game, nullptr);
    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForPlay(s));
        // A sweep well above the box: it starts, moves and ends where nothing can be picked, so
        // every present has to stay in its slot.
        app->touchDown(Vec2(500, 400));
        app->touchMove(Vec2(600, 300));
        app->touchUp(Vec2(600, 300));
        app->step();
        for (Sprite* p : game->getOptions()) EXPECT_EQ(AppDriver::worldCentre(p), slotOf(p)) << "nothing held";
        SkeletonNode* a = friendAt(0);
        SkeletonNode* b = friendAt(1);
        // Both sprites are fetched once and kept for the whole stage, because presentFor finds
        // neither again after its gift.
        Sprite* forA = presentFor(a);
        Sprite* forB = presentFor(b);
        ASSERT_NE(forA, nullptr);
        ASSERT_NE(forB, nullptr);
        const Vec2 at = AppDriver::worldCentre(forA);

        // Where a touch picks: only at or below y = 114, and only within 80 of a present.
        struct Touch {
            const char* what;
            Vec2 point;
            bool picks;
        };
        // Presents wait at y = 57, so the box's edge at 114 is 57 above a centre, inside the reach
        // of 80; y = 120 is 63 above, near enough but outside the box. The offset (60, -55) is
        // about 81.4 away, just too far, and at y = 2 still in the box. The nearest other slot is
        // 160 along, so no neighbour is picked there either.
        const Touch touches[] = {
            {"above the box, 63 over the present", Vec2(at.x, 120), false},
            {"on the box's top edge", Vec2(at.x, GameTavo01_05::kBoxTop), true},
            {"81 from the present", Vec2(at.x + 60, at.y - 55), false},
            {"on the present", at, true},
        };
        // Compared after the loop, so that a single wrong sound from any of the four drops shows
        // up, whichever touch caused it.
        const size_t wrongBefore = plays("sound/game_base_6.mp3");
        for (const Touch& t : touches) {
            app->touchDown(t.point);
            app->step();
            EXPECT_EQ(game->getSelectedIndex() != -1, t.picks) << t.what;
            if (t.picks) {
                EXPECT_FLOAT_EQ(forA->getScale(), 1.2f) << t.what;
                EXPECT_EQ(forA->getLocalZOrder(), 1) << t.what;
            }
            app->touchUp(kNowhere);
            app->step();
            EXPECT_EQ(AppDriver::worldCentre(forA), slotOf(forA)) << t.what << ": back in its slot";
            if (t.picks) {
                EXPECT_FLOAT_EQ(forA->getScale(), 1.0f) << t.what;  // unpicked, it may be mid-bounce
            }
            EXPECT_EQ(forA->getLocalZOrder(), 0) << t.what;
            EXPECT_EQ(game->getSelectedIndex(), -1) << t.what;
        }
        EXPECT_EQ(plays("sound/game_base_6.mp3"), wrongBefore) << "a drop nowhere makes no wrong sound";
        // Those picks came while the box still faded in: it all still ends fully seen.
        app->advance(1.05);
        EXPECT_EQ(game->getLayer(s)->getChildByTag(GameTavo01_05::kTagBox)->getOpacity(), 255);
        for (Sprite* p : game->getOptions()) EXPECT_EQ(p->getOpacity(), 255);

        // While dragged over a friend, that friend grows.
        app->touchDown(AppDriver::worldCentre(forB));
        // 140 above the friend is inside the distance of 150 that kNowhere keeps from everyone, so
        // it counts as over this friend. The other friend stands more than 300 to the side and
        // must keep its size.
        app->touchMove(AppDriver::worldCentre(a) + Vec2(0, 140));
        app->step();
        EXPECT_FLOAT_EQ(a->getScale(), 1.1f);
        EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
        EXPECT_EQ(AppDriver::worldCentre(forB), AppDriver::worldCentre(a) + Vec2(0, 140));

        // A wrong present (another's, or nobody's): the friend cries on track 2 and play
        // waits for the tears.
        std::vector<Sprite*> wrongs = {forB};
        if (Sprite* nobody = presentOfNobody()) wrongs.push_back(nobody);
        for (Sprite* wrong : wrongs) {
            const size_t wrongSounds = plays("sound/game_base_6.mp3");
            const size_t cries = plays(cry(a));
            // The other friend's present is still held from the hover check above and only needs
            // letting go; a present of nobody has to be picked up and carried over first.
            if (wrong != forB) {
                app->touchDown(AppDriver::worldCentre(wrong));
                app->touchMove(AppDriver::worldCentre(a));
            }
            app->touchUp(AppDriver::worldCentre(a));
            app->step();
            EXPECT_EQ(a->getTag(), forA->getTag()) << "still waiting for its present";
            EXPECT_EQ(animationOn(a, 2), "4");
            // Crying on track 2 goes with an empty track 0: the idle animation "1" stops and must
            // be back once the tears are over, as checked at the end of this loop.
            EXPECT_EQ(animationOn(a, 0), "");
            EXPECT_EQ(plays("sound/game_base_6.mp3"), wrongSounds + 1);
            EXPECT_EQ(plays(cry(a)), cries + 1);
            EXPECT_EQ(AppDriver::worldCentre(wrong), slotOf(wrong));
            EXPECT_FALSE(game->isPlayEnabled());
            // Even the right present is refused here, which shows that the block comes from the
            // tears and not from a wrong match.
            give(forA, a);
            EXPECT_EQ(a->getTag(), forA->getTag()) << "nothing is taken while the friend cries";
            // Together with the wait of 0.4 s below, this pins the tears to roughly 1.3 to 1.7 s:
            // play must still be closed now and open shortly after.
            app->advance(1.3);
            EXPECT_FALSE(game->isPlayEnabled());
            ASSERT_TRUE(waitForPlay(s, 0.4)) << "play returns when the sad track completes";
            EXPECT_EQ(animationOn(a, 0), "1");
            EXPECT_EQ(game->getGiftCount(), 0);
        }
        const int nobodyTag = GameTavo01_05::kTagNobody;
        if (Sprite* nobody = presentOfNobody()) {
            give(nobody, b);
            EXPECT_EQ(animationOn(b, 2), "4") << "right for nobody";
            ASSERT_TRUE(waitForPlay(s, 2));
            EXPECT_EQ(nobody->getTag(), nobodyTag);
        }

        // The right present: a dance, thanks, a burst at the friend; the present is gone.
        const int tagA = a->getTag();
        // Counts bursts that hang directly on the game and leaves out those nested deeper, in a
        // stage's layer for instance. Earlier bursts may still be alive, so the test compares the
        // number before and after a gift.
        auto burstsOnGame = [&] {
            std::vector<BlingBling*> out;
            for (BlingBling* bb : app->findAllOf<BlingBling>(game))
                if (bb->getParent() == game) out.push_back(bb);
            return out;
        };
        const size_t bursts = burstsOnGame().size();
        give(forA, a);
        const double firstGift = app->now();
        EXPECT_EQ(a->getTag(), GameTavo01_05::kTagGiven);
        EXPECT_EQ(forA->getTag(), GameTavo01_05::kTagGiven);
        EXPECT_FALSE(forA->isVisible());
        EXPECT_EQ(animationOn(a, 0), tagA == 0 ? "2" : "3");
        EXPECT_EQ(plays(thanks(a)), 1u);  // each friend stands in one scene only
        const std::vector<BlingBling*> nowBursts = burstsOnGame();
        ASSERT_EQ(nowBursts.size(), bursts + 1);
        // The newest burst is taken to be the last one found; a change in the order of the search
        // would break this.
        BlingBling* burst = nowBursts.back();
        EXPECT_EQ(burst->getLocalZOrder(), GameTavo01_05::kZThanksBurst);
        EXPECT_EQ(burst->convertToWorldSpace(Vec2(50, 50)), AppDriver::worldCentre(a));

        // A served friend wants nothing more: only the wrong sound, no tears; the 1 s before
        // the thanks count is open to drags.
        EXPECT_TRUE(game->isPlayEnabled());
        const size_t wrongSounds = plays("sound/game_base_6.mp3");
        give(forB, a);
        EXPECT_EQ(plays("sound/game_base_6.mp3"), wrongSounds + 1);
        // One cry for each wrong present in the loop above, so one or two depending on the scene.
        // The gift just made must not add another.
        EXPECT_EQ(plays(cry(a)), wrongs.size());
        EXPECT_EQ(animationOn(a, 0), tagA == 0 ? "2" : "3");
        EXPECT_EQ(animationOn(a, 2), "");
        EXPECT_EQ(AppDriver::worldCentre(forB), slotOf(forB));
        EXPECT_EQ(forB->getTag(), b->getTag());
        EXPECT_EQ(game->getGiftCount(), 0);
        give(forB, b);
        EXPECT_EQ(b->getTag(), GameTavo01_05::kTagGiven);
        // Someone's left-over present held as the stage ends is not held in the next one.
        Sprite* held = presentOfNobody();
        if (held) app->touchDown(AppDriver::worldCentre(held));
        // The second condition catches a stage that has moved on before the count was seen, so the
        // wait cannot miss its moment.
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getGiftCount() >= 1 || game->getStageIndex() > s; }, 2));
        EXPECT_NEAR(app->now() - firstGift, 1.0, kSlack) << "thanks are counted 1 s later";
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 1.5));
        EXPECT_FALSE(game->isPlayEnabled());
        // The finger lifts only after the stage has changed, so the release reaches a game that
        // should no longer hold anything.
        if (held) app->touchUp(kNowhere);
        app->advance(1.05);
        // This sound comes once at the end of a stage, so the total over the run is the number of
        // stages finished: 3 after the third.
        EXPECT_EQ(plays("sound/game_base_7.mp3"), static_cast<size_t>(s + 1));
    }
}

// ---------------------------------------------------------------- where things are

TEST_F(Game05, EachStagePutsFriendsBoxAndPresentsWhereTheyBelong) {
    // One row for each scene: the letter that starts its present pictures' names, where its two
    // friends stand, and the x of its slots from left to right. The number of slots is also the
    // number of presents.
    struct SceneRow {
        char letter;
        Vec2 friends[2];
        std::vector<float> slots;
    };
    const SceneRow kScenes[4] = {
        {'a', {{370, H - 293}, {707, H - 333}}, {432, 592}},
        {'b', {{361, H - 299}, {698, H - 299}}, {272, 432, 592, 752}},
        {'c', {{363, H - 306}, {694, H - 306}}, {272, 432, 592, 752}},
        {'d', {{355, H - 286}, {699, H - 272}}, {312, 512, 712}},
    };
    start();
    ASSERT_NE(game, nullptr);
    // Layer 0 gets 4 and layer 3 gets 1, so an earlier stage lies in front of the later ones until
    // its layer is removed.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(game->getLayer(i)->getLocalZOrder(), 4 - i) << "layer " << i;

    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForPlay(s));
        app->advance(1.05);  // the box has faded in
        // Looked up by scene, not by stage: the stages show the scenes in an order that changes
        // from run to run.
        const SceneRow& row = kScenes[game->getCurrentScene()];
        Layer* L = game->getLayer(s);

        // The background fills the window from its lower-left corner.
        Node* back = nullptr;
        // The background is recognised by its shape: exactly two children, the first of them a
        // skeleton. Adding a child to it would make this search fail.
        for (Node* n : L->getChildren())
            if (n->getChildrenCount() == 2 && dynamic_cast<SkeletonNode*>(n->getChildren()[0])) back = n;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));
        EXPECT_EQ(back->getContentSize(), Size(W, H));

        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(AppDriver::worldCentre(friendAt(i)), row.friends[i]) << "friend " << i;
            EXPECT_EQ(friendAt(i)->getParent(), back);
            EXPECT_EQ(animationOn(friendAt(i), 0), "1");
            EXPECT_TRUE(friendAt(i)->getCurrent(0)->loop);
        }

        Node* box = L->getChildByTag(GameTavo01_05::kTagBox);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(shows(box, "back_box.png"));
        EXPECT_EQ(box->getLocalZOrder(), 1);
        EXPECT_EQ(box->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));
        EXPECT_EQ(box->getOpacity(), 255);
        Node* bubble = L->getChildByTag(GameTavo01_05::kTagBubble);
        // The cast gives null for a missing bubble as well as for a node of another type, so one
        // check covers both.
        ASSERT_NE(dynamic_cast<ToolTipNode*>(bubble), nullptr);
        EXPECT_EQ(bubble->getLocalZOrder(), 10);
        EXPECT_EQ(bubble->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));

        // Presents: frame number n sits in some slot; 1 is tagged 1, the last 0, the rest -1.
        const auto& presents = game->getOptions();
        ASSERT_EQ(presents.size(), row.slots.size());
        std::set<float> xs;
        for (size_t j = 0; j < presents.size(); ++j) {
            Sprite* p = presents[j];
            EXPECT_EQ(p->getParent(), box);
            // The list of presents runs in slot order from left to right, whatever picture each
            // one shows; the loop below finds out which picture that is.
            EXPECT_EQ(AppDriver::worldCentre(p), Vec2(row.slots[j], 57)) << "slot " << j;
            EXPECT_EQ(p->getOpacity(), 255);
            int number = 0;
            for (int n = 1; n <= static_cast<int>(presents.size()); ++n)
                if (shows(p, std::string(1, row.letter) + "_3_" + std::to_string(n) + ".png")) number = n;
            ASSERT_NE(number, 0) << "slot " << j;
            // With four presents, number 1 is tagged 1, number 4 is tagged 0, and 2 and 3 get -1.
            // With two, number 1 gets 1 and number 2 gets 0, so nobody's present does not exist.
            const int want = number == 1 ? 1 : number == static_cast<int>(presents.size()) ? 0 : -1;
            EXPECT_EQ(p->getTag(), want) << "present " << number;
            xs.insert(p->getPositionX());
        }
        EXPECT_EQ(xs.size(), presents.size()) << "one present a slot";
        ASSERT_TRUE(serveBoth());
    }
}

// ---------------------------------------------------------------- screenshots

TEST_F(Game05, EachStageIsKeptAsAScreenshot) {
    // Rendering is off by default and is turned on here, since the pictures are the point of this
    // test.
    start(true);
    ASSERT_NE(game, nullptr);
    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        ASSERT_TRUE(waitForPlay(s)) << s;
        app->advance(1.05);
        EXPECT_FALSE(app->saveTestScreenshot("game05_stage" + std::to_string(s + 1) + ".png").empty());
        ASSERT_TRUE(serveBoth()) << s;
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingEnabled(); }, 10));
    EXPECT_FALSE(app->saveTestScreenshot("game05_ending.png").empty());
}

// ---------------------------------------------------------------- interruptions

TEST_F(Game05, FingersPausesBackKeyAndBackgroundLeaveEveryStagePlayable) {
    start();
    ASSERT_NE(game, nullptr);
    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_TRUE(waitForPlay(s));
        SkeletonNode* a = friendAt(0);
        SkeletonNode* b = friendAt(1);
        Sprite* forA = presentFor(a);
        Sprite* forB = presentFor(b);

        // The back key opens the pause menu once; a drag behind it gives nothing.
        app->keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen());
        app->keyRelease(KeyCode::BACK);
        // The second press of the back key must not stack another menu, so exactly one node may
        // sit at the pause menu's z-order.
        EXPECT_EQ(app->findAll([](Node* n) { return n->getLocalZOrder() == GameScene::kZPauseMenu; }).size(), 1u);
        give(forA, a);
        EXPECT_NE(a->getTag(), GameTavo01_05::kTagGiven);
        EXPECT_EQ(AppDriver::worldCentre(forA), slotOf(forA));
        // The menu is already open for this press; the same call below starts with it closed, so
        // both ways of getting to the resume button are covered.
        ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        // The pause button, then resume.
        ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        ASSERT_TRUE(waitForPlay(s, 0.1));

        // A second finger neither picks nor drops: only the first counts.
        app->touchDown(AppDriver::worldCentre(forB), 1);
        app->step();
        EXPECT_EQ(game->getSelectedIndex(), -1);
        app->touchUp(AppDriver::worldCentre(b), 1);
        app->touchDown(AppDriver::worldCentre(forA), 0);
        app->touchDown(AppDriver::worldCentre(forB), 1);
        app->touchMove(AppDriver::worldCentre(b), 1);
        app->touchUp(AppDriver::worldCentre(b), 1);
        app->step();
        // The first finger still holds its own present although the second has made a complete
        // drag to a friend in the meantime.
        EXPECT_EQ(game->getSelectedIndex(), game->getOptions().indexOf(forA));
        EXPECT_EQ(AppDriver::worldCentre(forA), slotOf(forA)) << "the second finger moved nothing";
        app->touchUp(kNowhere, 0);
        EXPECT_NE(b->getTag(), GameTavo01_05::kTagGiven);

        // A cancelled drag takes the present home.
        app->touchDown(AppDriver::worldCentre(forA));
        app->touchMove(AppDriver::worldCentre(a));
        app->step();
        EXPECT_FLOAT_EQ(a->getScale(), 1.1f);
        // The present is the right one and lies on its friend, so a normal release would have
        // given it; a cancel must not.
        app->touchCancel(AppDriver::worldCentre(a));
        app->step();
        EXPECT_EQ(game->getSelectedIndex(), -1);
        EXPECT_EQ(AppDriver::worldCentre(forA), slotOf(forA));
        EXPECT_FLOAT_EQ(forA->getScale(), 1.0f);
        EXPECT_FLOAT_EQ(a->getScale(), 1.0f);
        EXPECT_NE(a->getTag(), GameTavo01_05::kTagGiven);

        // The back key mid-drag: the lift under the menu is lost, and the held present goes
        // home at the next touch instead of hanging where nothing can pick it.
        app->touchDown(AppDriver::worldCentre(forB));
        app->touchMove(Vec2(500, 300));
        app->keyRelease(KeyCode::BACK);
        ASSERT_TRUE(game->isPauseMenuOpen());
        app->touchUp(Vec2(500, 300));
        ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        app->step();
        app->tap(AppDriver::worldCentre(forA));
        EXPECT_EQ(AppDriver::worldCentre(forB), slotOf(forB));
        EXPECT_EQ(AppDriver::worldCentre(forA), slotOf(forA));
        EXPECT_EQ(game->getSelectedIndex(), -1);

        // Mid-thanks: the pause menu (odd stages) or the background (even stages) holds the
        // 1 s before the thanks count.
        give(forA, a);
        ASSERT_EQ(a->getTag(), GameTavo01_05::kTagGiven);
        // Half of the 1 s before the thanks count has now passed, and the interruption below lasts
        // 3 s, far longer than the rest. A timer that kept running would be seen.
        app->advance(0.5);
        if (s % 2 == 1) {
            app->tap(gameplay::pauseButtonPoint());
            ASSERT_TRUE(game->isPauseMenuOpen());
            app->advance(3.0);
            EXPECT_EQ(game->getGiftCount(), 0);
            ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
        } else {
            AppDelegate::current()->applicationDidEnterBackground();
            app->advance(3.0);
            EXPECT_EQ(game->getGiftCount(), 0);
            AppDelegate::current()->applicationWillEnterForeground();
        }
        // Only about 0.5 s is left after the interruption. The limit of 0.6 s fails if the delay
        // starts over from 1 s instead of going on.
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getGiftCount() == 1; }, 0.6));
        give(forB, b);
        ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->getStageIndex() == s + 1; }, 1.2));
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingShown(); }, 5.5));
    ASSERT_NE(gameplay::leaveEnding(*app, game), nullptr);
}

// ---------------------------------------------------------------- sound

TEST_F(Game05, WithSoundOffTheWholeGameIsSilent) {
    start(false, false);
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    for (int s = 0; s < GameTavo01_05::kStages; ++s) {
        ASSERT_TRUE(waitForPlay(s)) << s;
        // The wrong present is given first because it would set off both the wrong sound and the
        // cry, which serving the friends properly would leave untested.
        give(presentFor(friendAt(1)), friendAt(0));  // a cry, silently
        ASSERT_TRUE(waitForPlay(s, 2)) << s;
        ASSERT_TRUE(serveBoth()) << s;
    }
    ASSERT_TRUE(gameplay::waitUntil(*app, [&] { return game->isEndingEnabled(); }, 10));
    // Starts at the count taken before the launch, so opening the game from the menu has to be
    // silent as well.
    const std::vector<std::string> during = playedSince(beforeLaunch);
    EXPECT_TRUE(during.empty()) << during.size() << " clips, the first " << (during.empty() ? "" : during.front());
}

TEST_F(Game05, ThePauseMenusSoundSwitchSilencesTheGameAndBringsItBack) {
    start();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(waitForPlay(0));
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    // Reads the stored setting as well as the one in memory. The default is true, so a value that
    // was never saved fails the check instead of passing for "off".
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("isBackSound", true));
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
    // Taken after the menu has closed, so the sounds of the presses before it do not count against
    // the silence.
    const size_t silentFrom = app->playedPaths().size();
    give(presentFor(friendAt(1)), friendAt(0));
    ASSERT_TRUE(waitForPlay(0, 2));
    ASSERT_TRUE(serveBoth());
    ASSERT_TRUE(waitForPlay(1));  // the next stage's narration falls in here too
    EXPECT_EQ(playedSince(silentFrom), std::vector<std::string>{}) << "nothing starts while sound is off";

    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Sound));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
    // Asked for again because the game is now in its second stage, with two other friends.
    SkeletonNode* a = friendAt(0);
    give(presentFor(a), a);
    // Counted over the whole run, so exactly one of the presses so far may have made this sound.
    EXPECT_EQ(plays("sound/snd_click.mp3"), 1u);
    EXPECT_EQ(plays(thanks(a)), 1u);
}

}  // namespace
