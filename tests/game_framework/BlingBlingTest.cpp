// The sparkle effect: how many sparkles, where, how long, in which directions, with what sound.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "AppDriver.h"
#include "BlingBling.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"

using namespace engine;

namespace {

// Drops sparkle effects onto the main menu's scene and checks them by stepping the app's clock:
// how many sprites there are, where they start and end, and when they sound and vanish. Each test
// gets its own app and stage from the fixture, adds effects through one helper and then alternates
// between advancing time and reading the sprites. The effect's child count shows what is still on
// screen, while its sprite list keeps sparkles that have already left, so their final state can
// still be read.
class Sparkles : public ::testing::Test {
protected:
    void SetUp() override {
        app.bootToMainMenu();
        stage = app.director()->getRunningScene();
        // A fatal failure here makes gtest skip the test body, so the tests can use the stage
        // without checking it.
        ASSERT_NE(stage, nullptr);
    }
    BlingBling* drop(const Size& size, int kind, float scale, float delay, bool sound) {
        BlingBling* b = BlingBling::create(size, kind, scale, delay, sound);
        // The effect has to hang in the running scene for its actions to advance with the app. A
        // failed creation is handed back as null for the test to judge.
        if (b) stage->addChild(b, 50);
        return b;
    }
    size_t plays(const std::string& asset) { return app.timesPlayed(asset); }

    AppDriver app;
    // Borrowed from the director, not owned; good only while that scene exists.
    Node* stage = nullptr;
};

TEST_F(Sparkles, TwinkleFieldFillsTheAreaOnAGridAndFadesOutByIndex) {
    BlingBling* field = drop(Size(400, 500), BlingBling::kTwinkle, 1.0f, 0.5f, false);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getContentSize(), Size(400, 500));
    const auto& sprites = field->getBlingSprites();
    // The count fits one column and one row per 50 units plus one each: (400 / 50 + 1) x (500 / 50
    // + 1) = 9 x 11 = 99.
    ASSERT_EQ(sprites.size(), 99u);
    EXPECT_EQ(field->getChildrenCount(), 99u);
    std::set<float> scales;
    for (Sprite* s : sprites) {
        const Vec2 p = s->getPosition();
        // The places lie on steps of a twentieth of the area: 400 / 20 = 20 across and 500 / 20 =
        // 25 up.
        EXPECT_EQ(std::fmod(p.x, 20.f), 0.f) << p.x;
        EXPECT_EQ(std::fmod(p.y, 25.f), 0.f) << p.y;
        EXPECT_GE(p.x, 0.f);
        EXPECT_LE(p.x, 400.f);
        EXPECT_GE(p.y, 0.f);
        EXPECT_LE(p.y, 500.f);
        // The delay of 0.5 s has not passed yet, so nothing is visible.
        EXPECT_EQ(s->getOpacity(), 0);
        // Rounded to two decimals, so that float noise neither adds entries nor breaks the exact
        // comparison below.
        scales.insert(std::round(s->getScale() * 100.f) / 100.f);
    }
    for (float sc : scales) EXPECT_TRUE(sc == 0.3f || sc == 0.4f || sc == 0.5f || sc == 0.6f || sc == 0.7f) << sc;
    EXPECT_EQ(plays("sound/twinkle.mp3"), 0u) << "no sound flag, no sound";
    // The last sparkle fades in slowest: about 2.75 s after the delay it is gone too.
    app.advance(0.5 + 2.6);
    EXPECT_GT(field->getChildrenCount(), 0u);
    // The clock goes from 3.1 s to 3.35 s, across the end expected at about 0.5 + 2.75 = 3.25 s.
    app.advance(0.25);
    EXPECT_EQ(field->getChildrenCount(), 0u);
    EXPECT_EQ(field->getBlingSprites().size(), 99u) << "kept until the node goes";
}

TEST_F(Sparkles, ScaleFactorZeroGivesSmallTwinklesAndTheSoundWaitsForTheDelay) {
    BlingBling* field = drop(Size(120, 60), BlingBling::kTwinkle, 0.f, 1.0f, true);
    ASSERT_EQ(field->getBlingSprites().size(), 6u);  // (2 + 1) x (1 + 1)
    for (Sprite* s : field->getBlingSprites()) EXPECT_FLOAT_EQ(s->getScale(), 0.3f);
    // The two reads, at 0.9 s and 1.1 s, stand on either side of the delay of 1 s.
    app.advance(0.9);
    EXPECT_EQ(plays("sound/twinkle.mp3"), 0u);
    app.advance(0.2);
    EXPECT_EQ(plays("sound/twinkle.mp3"), 1u);
}

TEST_F(Sparkles, BurstSendsNineStarsOutInEightDifferentDirections) {
    BlingBling* burst = drop(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true);
    const auto& sprites = burst->getBlingSprites();
    ASSERT_EQ(sprites.size(), 9u);
    for (Sprite* s : sprites) {
        EXPECT_EQ(s->getPosition(), Vec2(50, 50));
        const float sc = s->getScale();
        EXPECT_TRUE(std::fabs(sc - 0.4f) < 1e-4f || std::fabs(sc - 0.5f) < 1e-4f || std::fabs(sc - 0.6f) < 1e-4f) << sc;
    }
    app.advance(0.1);
    EXPECT_EQ(plays("sound/ui_base_4.mp3"), 1u);
    app.advance(1.0);
    EXPECT_EQ(burst->getChildrenCount(), 0u) << "every star removed itself";
    // Where each star ended, relative to the centre, in units of the area: one of the eight
    // directions with at most a tenth of the area off.
    auto direction = [](const Vec2& p) {
        // A star strays at most 0.1 from its direction, so anything under 0.2 counts as no
        // movement on that axis. A star at (120, 57) is off by (0.7, 0.07) and gives (1, 0).
        auto axis = [](float v) { return std::fabs(v) < 0.2f ? 0 : (v > 0 ? 1 : -1); };
        const Vec2 o = (p - Vec2(50, 50)) / 100.f;
        return std::make_pair(axis(o.x), axis(o.y));
    };
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < 8; ++i) {
        // The stars have left the node by now; their last positions are read through the sprite
        // list.
        auto d = direction(sprites[i]->getPosition());
        EXPECT_NE(d, std::make_pair(0, 0)) << i;
        seen.insert(d);
        const Vec2 o = sprites[i]->getPosition() - Vec2(50, 50);
        const float len = o.length();
        EXPECT_GT(len, 55.f) << i;
        EXPECT_LT(len, 115.f) << i;
    }
    // Eight stars and eight different results, so no direction is missing or doubled among them.
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(direction(sprites[8]->getPosition()), direction(sprites[0]->getPosition()))
        << "the ninth repeats the first direction";
}

// Over a few bursts, each star's size and spin are drawn: all three sizes and both ways round
// show up (the seed is the test's pinned one; each burst reseeds from it).
TEST_F(Sparkles, BurstStarsComeInThreeSizesAndSpinBothWays) {
    std::set<int> sizes, spins;
    for (int k = 0; k < 4; ++k) {
        BlingBling* burst = drop(Size(100, 100), BlingBling::kBurst, 1.0f, 0, false);
        // Scaled to whole tenths, so 0.4 becomes 4 and small float errors cannot split a size in
        // two.
        for (Sprite* s : burst->getBlingSprites()) sizes.insert(static_cast<int>(std::lround(s->getScale() * 10.f)));
        app.advance(0.3);  // every star is on its way (each waits at most 0.2 s)
        for (Sprite* s : burst->getBlingSprites()) {
            // Zero would mean that the star has not begun to turn, and the line below would count
            // it as a backward spin.
            EXPECT_NE(s->getRotation(), 0.f);
            spins.insert(s->getRotation() > 0 ? 1 : -1);
        }
        // Lets this burst run out before the next one is dropped.
        app.advance(1.0);
    }
    EXPECT_EQ(sizes, (std::set<int>{4, 5, 6})) << "0.4, 0.5 and 0.6";
    EXPECT_EQ(spins, (std::set<int>{-1, 1}));
}

TEST_F(Sparkles, SoundOffPlaysNothingAndOtherKindsAreEmpty) {
    // The burst below still asks for sound, so its silence comes from this setting alone.
    Util::getInstance()->isBackSound = false;
    BlingBling* burst = drop(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true);
    app.advance(0.2);
    EXPECT_EQ(plays("sound/ui_base_4.mp3"), 0u);
    EXPECT_EQ(burst->getBlingSprites().size(), 9u);
    // Kinds other than the twinkle and the burst still give a node, but one without sparkles.
    for (int kind : {0, 3}) {
        BlingBling* none = drop(Size(300, 300), kind, 1.0f, 0, true);
        ASSERT_NE(none, nullptr) << kind;
        EXPECT_EQ(none->getChildrenCount(), 0u);
        EXPECT_TRUE(none->getBlingSprites().empty());
    }
}

TEST_F(Sparkles, ColourAndPauseReachEverySparkle) {
    BlingBling* burst = drop(Size(100, 100), BlingBling::kBurst, 1.0f, 0, false);
    burst->setBlingColor(Color3B(10, 20, 30));
    for (Sprite* s : burst->getBlingSprites()) EXPECT_EQ(s->getColor(), Color3B(10, 20, 30));
    // Every star must be moving before the pause, or standing still afterwards would prove
    // nothing.
    app.advance(0.3);
    burst->pauseBlingAction();
    std::vector<Vec2> held;
    for (Sprite* s : burst->getBlingSprites()) held.push_back(s->getPosition());
    // Without the pause this second would be enough for the stars to finish and remove themselves,
    // so nine remaining children show that the removal is held back too.
    app.advance(1.0);
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(burst->getBlingSprites()[i]->getPosition(), held[i]);
    EXPECT_EQ(burst->getChildrenCount(), 9u);
}

}  // namespace
