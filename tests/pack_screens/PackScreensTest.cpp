// The pack as a person sees it on screen: texts stand out from the pictures behind them, the
// labels the games lay under or beside pieces stay in sight, and the ending text of the games
// with reward cards clears the cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CommonPopup.h"
#include "FramePixels.h"
#include "GamePlay.h"
#include "GameTavo01_02.h"
#include "GameTavo01_03.h"
#include "GameTavo01_04.h"
#include "GameTavo01_08.h"
#include "OptionPopup.h"
#include "ToastBox.h"
#include "ToolTipNode.h"
#include "core/EngineCore.h"
#include "media/Image.h"
#include "media/Label.h"
#include "media/GlRenderer.h"
#include "media/Sprite.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using namespace framepixels;

namespace {

double luminance(const Color4B& c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(const Color4B& a, const Color4B& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// How well a label reads, measured on pixels: the frame with it against the frame without it.
// Its ink is what changes; the fill is the ink in the label's own colour, the rest its outline
// and shadow. Each part's figure is the median contrast of its pixels against what was there
// before; the label reads by its better part.
double measuredContrast(AppDriver& app, Label* label) {
    const PixelBox box = onScreen(app, label, 8);
    Image with = app.renderer()->captureFrame();
    label->setVisible(false);
    Image without = app.renderer()->captureFrame();
    label->setVisible(true);
    std::vector<double> fill, rest;
    const Color4B colour = label->getTextColor();
    for (int y = std::max(0, box.y0); y < std::min(with.height(), box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(with.width(), box.x1); ++x) {
            const Color4B a = with.pixel(x, y), b = without.pixel(x, y);
            if (distance(a, b) < 30) continue;
            (distance(a, colour) < 40 ? fill : rest).push_back(contrast(a, b));
        }
    auto median = [](std::vector<double>& v) {
        if (v.size() < 20) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return std::max(median(fill), median(rest));
}

// The labels a person sees: not empty, not inside a hidden node (a button's pressed image).
std::vector<Label*> labelsIn(AppDriver& app, Node* root) {
    std::vector<Label*> out;
    for (Label* l : app.findAllOf<Label>(root)) {
        bool shown = !l->getString().empty();
        for (Node* n = l; n && shown; n = n->getParent()) shown = n->isVisible();
        if (shown) out.push_back(l);
    }
    return out;
}

struct Figure {
    std::string where;
    double ratio;
};

void report(const std::vector<Figure>& figures) {
    const Figure* worst = nullptr;
    for (const auto& f : figures) {
        std::printf("contrast %-44s %5.2f\n", f.where.c_str(), f.ratio);
        if (!worst || f.ratio < worst->ratio) worst = &f;
    }
    if (worst) std::printf("worst contrast: %s %.2f\n", worst->where.c_str(), worst->ratio);
}

// ---------------------------------------------------------------- contrast

TEST(TextOnPictures, CaptionsAndButtonTextsStandOutFromWhatIsDirectlyBehindThem) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    Scene* scene = Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    std::vector<Figure> figures;

    // The speech bubble with each of game 1's colour words (its vehicle and cargo colours, as
    // the game sets them) before the plain text every game's caption uses.
    const struct {
        const char* word;
        Color4B colour;
    } words[] = {
        {"검정색", Color4B(0, 0, 0, 255)},   {"파란색", Color4B(0, 84, 255, 255)},  {"초록색", Color4B(47, 157, 39, 255)},
        {"빨간색", Color4B(255, 0, 0, 255)}, {"하얀색", Color4B(255, 255, 255, 255)}, {"노란색", Color4B(255, 255, 0, 255)},
        {"초록색", Color4B(0, 255, 0, 255)}, {"주황색", Color4B(255, 127, 0, 255)},
    };
    std::vector<Figure> bubble;
    for (const auto& w : words) {
        ToolTipNode* caption = ToolTipNode::create();
        ASSERT_NE(caption, nullptr);
        std::string texts[] = {w.word, " 자동차에 친구들을 태워 주세요!"};
        Color4B colours[] = {w.colour, Color4B(54, 54, 54, 255)};
        caption->setStrings(texts, colours, 2);
        scene->addChild(caption, 1000);
        std::vector<Label*> runs = labelsIn(app, caption);
        ASSERT_EQ(runs.size(), 2u);
        if (&w == &words[5]) {
            EXPECT_FALSE(app.saveTestScreenshot("pack_caption_yellow_word.png").empty());
        }
        char rgb[32];
        std::snprintf(rgb, sizeof rgb, "(%d,%d,%d)", w.colour.r, w.colour.g, w.colour.b);
        bubble.push_back({std::string("caption word ") + rgb, measuredContrast(app, runs[0])});
        bubble.push_back({"caption text (54,54,54)", measuredContrast(app, runs[1])});
        caption->removeFromParent();
    }
    // One ground cannot set off both the plain dark text and the light outline at 3:1: the
    // bubble takes the shade that serves the worse of the two best (a thin outline measures a
    // little under its colour).
    for (const auto& f : bubble) EXPECT_GE(f.ratio, 2.2) << f.where;
    figures.insert(figures.end(), bubble.begin(), bubble.end());

    // The dialogs and notices: every label on them.
    struct Box {
        std::string name;
        std::function<Node*()> make;
    };
    const Box boxes[] = {
        {"quit dialog", [] { return new ToastBox([](ToastBox*, int) {}, "앱을 종료할까요?", "아니요", "종료", false); }},
        {"titled dialog",
         [] { return new ToastBox([](ToastBox*, int) {}, "업데이트", "새 버전이 나왔어요.", "확인", "", false); }},
        {"network notice", [] { return new CommonPopup(CommonPopup::NETWORK_ERROR, [](int) {}); }},
        {"maintenance notice", [] { return new CommonPopup(CommonPopup::MAINTENANCE, [](int) {}); }},
        {"settings popup", [] { return new OptionPopup(OptionPopup::SETTINGS, [](int) {}); }},
    };
    for (const auto& b : boxes) {
        Node* box = b.make();
        ASSERT_NE(box, nullptr) << b.name;
        scene->addChild(box, 1000);
        app.step();
        std::vector<Label*> labels = labelsIn(app, box);
        EXPECT_FALSE(labels.empty()) << b.name;
        std::string shot = "pack_" + b.name + ".png";
        std::replace(shot.begin(), shot.end(), ' ', '_');
        EXPECT_FALSE(app.saveTestScreenshot(shot).empty());
        for (Label* l : labels) {
            const Figure f{b.name + " \"" + l->getString().substr(0, 24) + "\"", measuredContrast(app, l)};
            EXPECT_GE(f.ratio, 3.0) << f.where;
            figures.push_back(f);
        }
        box->removeFromParent();
    }
    report(figures);
}

TEST(TextOnPictures, TheConsentScreensTextsStandOutFromTheirPictures) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu(false);
    Scene* scene = Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    std::vector<Figure> figures;
    for (Label* l : labelsIn(app, scene)) {
        const Figure f{"consent \"" + l->getString().substr(0, 24) + "\"", measuredContrast(app, l)};
        EXPECT_GE(f.ratio, 3.0) << f.where;
        figures.push_back(f);
    }
    EXPECT_GE(figures.size(), 4u);
    report(figures);
}

// ---------------------------------------------------------------- labels beside pieces

TEST(LabelsBesidePieces, GameTwosNumberLabelsStayInSightAboveTheFriends) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    auto* game = gameplay::launch<GameTavo01_02>(app, 0);
    ASSERT_NE(game, nullptr);
    // Nine presses: each friend flies to its place and its number fades in above it (after the
    // tenth they all jump for joy).
    for (int k = 0; k < GameTavo01_02::kFriends - 1; ++k) {
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->isPlayEnabled() && game->isFirstStage(); }, 10)) << k;
        Sprite* machine = game->getMachine();
        const Rect r = machine->getBoundingBox();
        const Vec2 at = machine->getParent()->convertToWorldSpace(Vec2(r.getMidX(), r.getMidY()));
        app.tap(at);
        ASSERT_TRUE(gameplay::waitUntil(app, [&] { return game->getRightCount() == k + 1; }, 10)) << k;
    }
    app.advance(0.6);  // the last label fades in
    const auto& labels = game->getNumberLabels();
    ASSERT_EQ(labels.size(), 10u);
    // Through a whole round of the friends' idle sway: each label the same with the friends away.
    for (int t = 0; t < 6; ++t) {
        app.advance(0.25);
        Image shown = app.renderer()->captureFrame();
        if (t == 0) {
            EXPECT_FALSE(app.saveTestScreenshot("pack_game02_labels.png").empty());
        }
        for (auto* s : game->getSkeletons()) s->setVisible(false);
        Image friendsAway = app.renderer()->captureFrame();
        for (auto* s : game->getSkeletons()) s->setVisible(true);
        for (size_t i = 0; i + 1 < labels.size(); ++i) {
            const PixelBox box = onScreen(app, labels[i], 0);
            EXPECT_EQ(changedIn(shown, friendsAway, box), 0) << "a friend covers label " << i + 1 << " at step " << t;
        }
    }
}

TEST(LabelsBesidePieces, GameEightsFriendsNamesStayAboveTheirPlates) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    auto* game = gameplay::launch<GameTavo01_08>(app, 7);
    ASSERT_NE(game, nullptr);
    app.advance(0.5);
    Sprite* plates[] = {game->getLeftPlate(), game->getRightPlate()};
    skeleton::SkeletonNode* friends[] = {game->getLeftFriend(), game->getRightFriend()};
    Image withPlates = app.renderer()->captureFrame();
    EXPECT_FALSE(app.saveTestScreenshot("pack_game08_names.png").empty());
    for (Sprite* p : plates) p->setVisible(false);
    Image platesAway = app.renderer()->captureFrame();
    for (Sprite* p : plates) p->setVisible(true);
    for (int side = 0; side < 2; ++side) {
        // The name is the dark ink in the lower part of the friend's picture (its eyes sit higher).
        const PixelBox box = onScreen(app, friends[side], 0);
        int ink = 0, hidden = 0;
        for (int y = box.y0 + (box.y1 - box.y0) * 6 / 10; y < std::min(withPlates.height(), box.y1); ++y)
            for (int x = std::max(0, box.x0); x < std::min(withPlates.width(), box.x1); ++x) {
                const Color4B c = platesAway.pixel(x, y);
                if (c.r > 60 || c.g > 60 || c.b > 60) continue;
                ++ink;
                hidden += distance(c, withPlates.pixel(x, y)) > 30;
            }
        EXPECT_GT(ink, 150) << "no name to see on friend " << side;
        EXPECT_EQ(hidden, 0) << "the plate covers friend " << side << "'s name";
    }
}

// ---------------------------------------------------------------- endings over reward cards

// Plays a face game to its ending by tapping the right face (tag 0) whenever the menu takes taps.
template <class Game>
bool playToTheEnding(AppDriver& app, Game* game) {
    for (int s = 0; s < 5; ++s) {
        if (!gameplay::waitUntil(app, [&] { return game->getStageIndex() == s && game->getAnswerMenu()->isEnabled(); }, 12))
            return false;
        Node* right = game->getAnswerMenu()->getChildByTag(0);
        if (!right) return false;
        app.tap(AppDriver::worldCentre(right));
        if (!gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 4)) return false;
    }
    return gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 5);
}

// Through a whole round of the cards' pulses, no card covers any of the ending text's ink.
void expectTheCardsClearTheText(AppDriver& app, GameScene* game, const std::string& shot) {
    Node* ending = game->getChildByTag(GameScene::kTagEndingLayer);
    ASSERT_NE(ending, nullptr);
    auto* label = dynamic_cast<Label*>(ending->getChildByTag(GameScene::kTagEndingLabel));
    Node* cards = ending->getChildByTag(GameScene::kTagRewardMenu);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(cards, nullptr);
    ASSERT_EQ(cards->getChildrenCount(), 5u) << "every reward is a card";
    EXPECT_EQ(label->getStringNumLines(), 1);
    app.advance(1.2);  // the picture has faded in
    EXPECT_FALSE(app.saveTestScreenshot(shot).empty());
    // The text's ink: what the label changes with the cards away.
    cards->setVisible(false);
    Image textShown = app.renderer()->captureFrame();
    label->setVisible(false);
    Image textAway = app.renderer()->captureFrame();
    label->setVisible(true);
    cards->setVisible(true);
    std::vector<std::pair<int, int>> ink;
    for (int y = 0; y < textShown.height(); ++y)
        for (int x = 0; x < textShown.width(); ++x)
            if (distance(textShown.pixel(x, y), textAway.pixel(x, y)) > 30) ink.emplace_back(x, y);
    ASSERT_GT(ink.size(), 2000u);
    int covered = 0, frames = 0;
    for (double t = 0; t < 2.2; t += 2 * AppDriver::kFrame, ++frames) {
        app.step(2);
        Image withCards = app.renderer()->captureFrame();
        cards->setVisible(false);
        Image withoutCards = app.renderer()->captureFrame();
        cards->setVisible(true);
        for (const auto& [x, y] : ink) covered += distance(withCards.pixel(x, y), withoutCards.pixel(x, y)) > 30;
    }
    EXPECT_EQ(covered, 0) << "the pulsing cards cover the text (pixels over " << frames << " frames)";
    // Nor does the text run over the slots under the cards: no ink where a slot is drawn.
    Node* slots = ending->getChildByTag(GameScene::kTagSlotPictures);
    ASSERT_NE(slots, nullptr);
    ASSERT_EQ(slots->getChildrenCount(), 5u);
    cards->setVisible(false);
    label->setVisible(false);
    Image slotsShown = app.renderer()->captureFrame();
    slots->setVisible(false);
    Image slotsAway = app.renderer()->captureFrame();
    slots->setVisible(true);
    label->setVisible(true);
    cards->setVisible(true);
    int overSlots = 0, slotPixels = 0, inkFoot = 0, slotTop = 0;
    for (int y = 0; y < slotsShown.height(); ++y)
        for (int x = 0; x < slotsShown.width(); ++x)
            if (distance(slotsShown.pixel(x, y), slotsAway.pixel(x, y)) > 30) {
                ++slotPixels;
                slotTop = slotTop ? std::min(slotTop, y) : y;
            }
    for (const auto& [x, y] : ink) {
        overSlots += distance(slotsShown.pixel(x, y), slotsAway.pixel(x, y)) > 30;
        inkFoot = std::max(inkFoot, y);
    }
    ASSERT_GT(slotPixels, 5000);
    EXPECT_EQ(overSlots, 0) << "the text runs over the slots: its foot at row " << inkFoot << ", their top at row "
                            << slotTop;
}

// Plays the game of `launchIndex` from the menu to its ending and checks the text there.
template <class Game>
void expectTheEndingTextClearsTheCards(int launchIndex, const char* shot) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    auto* game = gameplay::launch<Game>(app, launchIndex);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(playToTheEnding(app, game));
    expectTheCardsClearTheText(app, game, shot);
}

TEST(EndingOverCards, GameThreesEndingTextClearsItsRewardCards) {
    expectTheEndingTextClearsTheCards<GameTavo01_03>(1, "pack_game03_ending.png");
}

TEST(EndingOverCards, GameFoursEndingTextClearsItsRewardCards) {
    expectTheEndingTextClearsTheCards<GameTavo01_04>(3, "pack_game04_ending.png");
}

}  // namespace
