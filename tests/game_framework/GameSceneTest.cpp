// The game framework under a bare probe game and under game 1: story texts, the start of
// play, the pause menu and sound switch, the ending with item rewards, the sound helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "AppDriver.h"
#include "GameScene.h"
#include "GameTavo01_01.h"
#include "MainScene.h"
#include "MoveBackGround.h"
#include "MyMenuItem.h"
#include "GamePlay.h"
#include "ProbeGame.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"

using namespace engine;

namespace {

// Positions in the tests follow from these: the pause button at (W - 40, H - 40) is (984, 574),
// and the slots hang at the same height.
constexpr float W = 1024.f;
constexpr float H = 614.f;
const Vec2 kMiddle(W / 2, H / 2);

// Starts every test on a freshly booted main menu and offers ways to launch the probe game, supply
// its files and read back what was played or built.
class Framework : public ::testing::Test {
protected:
    void SetUp() override { app.bootToMainMenu(); }

    // The two frames after the launch let the game begin, so tests can look at the started state
    // at once.
    ProbeGame* launch(const std::string& folder, int slots) {
        ProbeGame* game = ProbeGame::launch(folder, slots);
        app.step(2);
        return game;
    }
    // Writes a file under a folder searched before the pack.
    void writeAsset(const std::string& name, const std::string& text) {
        // The folder lies under the app's writable folder and is put at the front of the search
        // order, so a file written here wins over one of the same name in the pack.
        std::string root = app.writableFolder() + "assets/";
        std::string full = root + name;
        // An output stream does not create folders, so the path up to the last slash has to exist
        // first.
        FileUtils::getInstance()->createDirectory(full.substr(0, full.rfind('/')));
        // The stream is a temporary: it closes at the end of this statement, and the text is in
        // the file before any game reads it.
        std::ofstream(full, std::ios::binary) << text;
        // One search path serves all files of a test, so it is added with the first file only.
        if (!searchAdded) FileUtils::getInstance()->addSearchPath(root, true);
        searchAdded = true;
    }
    // The audio device records paths, so each is turned into its asset name before the comparison.
    // Results keep the order of playing.
    std::vector<VirtualAudioDevice::Event> playsOf(const std::string& asset) {
        std::vector<VirtualAudioDevice::Event> out;
        for (const auto& e : app.audio().eventsOf("play"))
            if (AppDriver::assetName(e.path) == asset) out.push_back(e);
        return out;
    }
    size_t countPlays(const std::string& asset) { return playsOf(asset).size(); }
    // When the first clip of that asset played to its end; -1 when it has not.
    double finishOf(const std::string& asset) {
        // Times are never negative, so a caller comparing the -1 with a start time fails clearly
        // when the clip has not ended.
        for (const auto& e : app.audio().eventsOf("finish"))
            if (AppDriver::assetName(e.path) == asset) return e.time;
        return -1;
    }
    // The pause panel's button showing that frame, or null.
    MyMenuItem* pauseButton(const std::string& frame) {
        // Looks for the picture now on show, not for a fixed button. After the sound switch is
        // flipped, the same item is found under its other picture and no longer under the first.
        // An unknown frame gives null.
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        for (MyMenuItem* item : app.findAllOf<MyMenuItem>()) {
            auto* image = dynamic_cast<Sprite*>(item->getNormalImage());
            if (image && f && image->isFrameDisplayed(f)) return item;
        }
        return nullptr;
    }
    // Counts the game's direct children at the pause menu's height: 0 when closed, 1 when open,
    // and 2 would mean it was built twice.
    size_t pauseLayers(GameScene* game) {
        size_t n = 0;
        for (Node* child : game->getChildren())
            if (child->getLocalZOrder() == GameScene::kZPauseMenu) ++n;
        return n;
    }

    AppDriver app;
    bool searchAdded = false;
};

// ---------------------------------------------------------------- story texts

struct TextCase {
    // Serves as the folder name and as the ending of the test's name, so it must be plain letters
    // or digits, and each case needs its own.
    const char* name;
    const char* xml;   // null: no file
    const char* json;  // null: no file
    // What the game should hold after reading, not a copy of the file: a repeated key appears once
    // here.
    std::vector<std::pair<std::string, std::string>> entries;
    const char* edText;
};

// GoogleTest finds this by the type of its argument and prints a failing case by name instead of
// as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Framework already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StoryTexts : public Framework, public ::testing::WithParamInterface<TextCase> {};

TEST_P(StoryTexts, ReadsWhatIsThereAndFallsBackToEmpty) {
    const TextCase& c = GetParam();
    const std::string folder = std::string("probe_") + c.name + "/";
    // A null pointer writes nothing, which is how the case without files is made. Both files must
    // be there before the launch.
    if (c.xml) writeAsset(folder + "strings_game.xml", c.xml);
    if (c.json) writeAsset(folder + "strings.json", c.json);
    ProbeGame* game = launch(folder, 0);
    ASSERT_NE(game, nullptr);
    // The count is compared as well as the values, so entries that should not have been read are
    // noticed too.
    EXPECT_EQ(game->getStoryTextCount(), c.entries.size());
    for (const auto& [key, value] : c.entries) EXPECT_EQ(game->getStoryText(key), value) << key;
    EXPECT_EQ(game->getStoryText("no-such-key"), "");
    EXPECT_EQ(game->getEndingText(), c.edText);
    EXPECT_EQ(game->begins, 1) << "play starts even without texts";
}

// The first case covers three rules at once: the second value of key a replaces the first, an
// integer is kept as the text "2", and a key with nothing after it holds an empty text, so four
// keys in the file give three entries. A dict inside a plist is found too. Cut-off XML gives no
// entries at all, not even the pair before the cut, and an edText that is a number, or a file that
// is a list, gives an empty ending text.
INSTANTIATE_TEST_SUITE_P(
    GameScene, StoryTexts,
    ::testing::Values(
        TextCase{"pairs",
                 "<dict><key>a</key><string>one</string><key>b</key><integer>2</integer>"
                 "<key>a</key><string>again</string><key>last</key></dict>",
                 R"({"edText": "the end", "other": 3})",
                 {{"a", "again"}, {"b", "2"}, {"last", ""}},
                 "the end"},
        TextCase{"nested", "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>v</string></dict></plist>",
                 R"({"edText": 5})", {{"k", "v"}}, ""},
        TextCase{"missing", nullptr, nullptr, {}, ""},
        TextCase{"broken", "<dict><key>a</key><string>one</dict", "{\"edText\": \"cut", {}, ""},
        TextCase{"notobject", "<other><key>a</key><string>b</string></other>", "[\"edText\"]", {}, ""},
        TextCase{"noedtext", "<dict></dict>", "{}", {}, ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The ending text is used later than the story texts, when its label is built, so the broken file
// is followed right into the ending scene.
TEST_F(Framework, BrokenEndingTextGivesAnEmptyLabelNotACrash) {
    writeAsset("probe_badjson/strings.json", "{ nope");
    ProbeGame* game = launch("probe_badjson/", 0);
    game->initEndingScene(Sprite::create(), nullptr, "");
    app.step();
    // The label is tag 2 inside the ending layer. A missing label would fail the next check, so
    // empty text is told apart from no text.
    auto* label = dynamic_cast<Label*>(game->getChildByTag(GameScene::kTagEndingLayer)->getChildByTag(2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "");
    EXPECT_EQ(label->getPosition(), Vec2(W / 2, 80));
}

// ---------------------------------------------------------------- start of play

TEST_F(Framework, FiveSlotsInARowAndTheGameStartsAtOnce) {
    ProbeGame* game = launch("game_Tavo01_03/", 5);
    EXPECT_EQ(game->begins, 1);
    Layer* items = game->getItemLayer();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->getLocalZOrder(), GameScene::kZItemLayer);
    // Slots take their index as tag and stand at x = 40, 115, 190, 265 and 340.
    ASSERT_EQ(items->getChildrenCount(), 5u);
    for (int i = 0; i < 5; ++i) {
        Node* slot = items->getChildByTag(i);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->getPosition(), Vec2(40.f + 75.f * i, H - 40)) << i;
    }
    // This popup is built at the start and kept hidden. The ending shows it again when a reward is
    // replayed, so it must exist before any reward is earned.
    Node* popup = game->getChildByTag(GameScene::kTagRewardPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(game->getItemSprite()->getParent(), popup);
    EXPECT_FLOAT_EQ(game->getItemSprite()->getScale(), 0.5f);
    EXPECT_EQ(countPlays("sound/play0.mp3"), 1u);
    EXPECT_EQ(countPlays("game_Tavo01_03/narr_ed.mp3"), 0u) << "no opening narration";
    Menu* option = game->getOptionMenu();
    // The menu holds the pause button alone, so its first child can be taken without searching.
    ASSERT_EQ(option->getChildrenCount(), 1u);
    EXPECT_EQ(option->getChildren()[0]->getPosition(), Vec2(W - 40, H - 40));
    EXPECT_TRUE(option->isEnabled());
}

TEST_F(Framework, NoSlotsStillMakesTheItemLayerAndTheBlackCoverLiftsInThreeSeconds) {
    ProbeGame* game = launch("game_Tavo01_01/", 0);
    EXPECT_EQ(game->getItemLayer()->getChildrenCount(), 0u);
    EXPECT_EQ(game->getItemLayer()->getParent(), game);
    // Counts by type and height together, since other children may share one of the two.
    auto covers = [&] {
        size_t n = 0;
        for (Node* c : game->getChildren())
            if (dynamic_cast<LayerColor*>(c) && c->getLocalZOrder() == GameScene::kZCover) ++n;
        return n;
    };
    EXPECT_EQ(covers(), 1u);
    // The cover must still be there at 2.8 s and gone at about 3.1 s, which brackets the 3 s lift
    // from both sides.
    app.advance(2.8);
    EXPECT_EQ(covers(), 1u);
    app.advance(0.3);
    EXPECT_EQ(covers(), 0u);
}

TEST_F(Framework, FadeAllReachesEveryDescendantButNotTheNodeItself) {
    ProbeGame* game = launch("game_Tavo01_01/", 0);
    Node* root = Node::create();
    Node* child = Node::create();
    Node* grandChild = Node::create();
    child->addChild(grandChild);
    root->addChild(child);
    game->addChild(root);
    // Even a fade of no length takes effect through an action, so a frame is stepped before the
    // opacities are read.
    game->fadeAll(root, true, 0);
    app.step();
    // Only what lies below the node is faded; a caller who wants the node itself to vanish has to
    // fade it separately.
    EXPECT_EQ(root->getOpacity(), 255);
    EXPECT_EQ(child->getOpacity(), 0);
    EXPECT_EQ(grandChild->getOpacity(), 0);
    game->fadeAll(root, false, 1.0f);
    app.advance(0.5);
    // Halfway through 1 s the opacity should be near 127. The wide band accepts a frame more or
    // less but neither a jump to full nor a standstill.
    EXPECT_GT(grandChild->getOpacity(), 60);
    EXPECT_LT(grandChild->getOpacity(), 200);
    app.advance(0.6);
    EXPECT_EQ(grandChild->getOpacity(), 255);
    game->fadeAll(nullptr, true, 0);  // nothing to do
}

// ---------------------------------------------------------------- sounds and effects

TEST_F(Framework, PlayEffectsPlaysTheClipsBackToBack) {
    ProbeGame* game = launch("game_Tavo01_03/", 0);
    const std::string paths[3] = {"game_Tavo01_03/narr_1.mp3", "sound/snd_click.mp3", "game_Tavo01_03/narr_2.mp3"};
    const double start = app.now();
    game->playEffects(paths, 3);
    app.advance(5.0);
    auto a = playsOf(paths[0]), b = playsOf(paths[1]), c = playsOf(paths[2]);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    // The next clip can start only on a frame after the last one has ended, so one and a half
    // frames are allowed.
    const double frame = AppDriver::kFrame * 1.5;
    EXPECT_NEAR(a[0].time, start, frame);
    // Also guards the checks below: a clip that never finished gives -1, and one cut short ends
    // too early.
    ASSERT_GT(finishOf(paths[0]), a[0].time + 2.5);
    EXPECT_NEAR(b[0].time, finishOf(paths[0]), frame) << "the second starts when the first ends";
    EXPECT_NEAR(c[0].time, finishOf(paths[1]), frame) << "the third when the second ends";
    // The count stays at the length of the list and the index stops on the last clip, 2, without
    // running past the end.
    EXPECT_EQ(ProbeGame::narrCnt, 3);
    EXPECT_EQ(ProbeGame::narrIdx, 2);
}

TEST_F(Framework, ANewNarrationListReplacesTheOldChain) {
    ProbeGame* game = launch("game_Tavo01_03/", 0);
    const std::string first[3] = {"game_Tavo01_03/narr_1.mp3", "game_Tavo01_03/narr_2.mp3",
                                  "game_Tavo01_03/narr_3.mp3"};
    const std::string second[2] = {"game_Tavo01_03/narr_4.mp3", "game_Tavo01_03/narr_5.mp3"};
    game->playEffects(first, 3);
    // One second in, the first clip of the old list is still sounding, so its end is still to come
    // when the new list arrives.
    app.advance(1.0);
    game->playEffects(second, 2);
    const double replaced = app.now();
    app.advance(8.0);
    // The old first clip ends at 3 s; it must not start anything of the new list.
    auto fifth = playsOf(second[1]);
    ASSERT_EQ(fifth.size(), 1u);
    EXPECT_NEAR(fifth[0].time, finishOf(second[0]), AppDriver::kFrame * 1.5);
    // The old clip would end 2 s after the change. Had its end moved the new list on, the second
    // clip would have started then, so anything later than 2.5 s shows that only the new chain
    // counts.
    EXPECT_GT(fifth[0].time, replaced + 2.5);
    EXPECT_EQ(countPlays(first[1]), 0u);
    EXPECT_EQ(countPlays(first[2]), 0u);
}

TEST_F(Framework, DelayedSoundsWaitAndSilenceLeavesNothingPending) {
    ProbeGame* game = launch("game_Tavo01_03/", 0);
    const double start = app.now();
    game->playEffectDelayed("sound/snd_click.mp3", 2.0f);
    const std::string list[2] = {"game_Tavo01_03/narr_1.mp3", "game_Tavo01_03/narr_2.mp3"};
    // The list starts at 1 s, before the click that was ordered first, which shows that the two
    // waits run side by side.
    game->playEffectsDelayed(list, 2, 1.0f);
    app.advance(1.9);
    EXPECT_EQ(countPlays("sound/snd_click.mp3"), 0u);
    // Brings the time to 6.9 s, enough for the click at 2 s and for both clips of the list.
    app.advance(5.0);
    auto click = playsOf("sound/snd_click.mp3");
    ASSERT_EQ(click.size(), 1u);
    EXPECT_NEAR(click[0].time, start + 2.0, AppDriver::kFrame * 1.5);
    auto n1 = playsOf(list[0]), n2 = playsOf(list[1]);
    ASSERT_EQ(n1.size(), 1u);
    ASSERT_EQ(n2.size(), 1u);
    EXPECT_NEAR(n1[0].time, start + 1.0, AppDriver::kFrame * 1.5);
    EXPECT_NEAR(n2[0].time, finishOf(list[0]), AppDriver::kFrame * 1.5);

    Util::getInstance()->isBackSound = false;
    const size_t before = app.playedPaths().size();
    // With sound off, neither a clip nor a waiting action may be left: an action started now could
    // still play something later.
    const size_t actions = game->getNumberOfRunningActions();
    game->playEffect("sound/snd_click.mp3");
    app.step();
    EXPECT_EQ(app.playedPaths().size(), before);
    EXPECT_EQ(game->getNumberOfRunningActions(), actions);
}

TEST_F(Framework, EndingNarrationOfOnePartPlaysOnlyNarrEd) {
    ProbeGame* game = launch("game_Tavo01_03/", 0);
    game->playNarration("ed");
    // Long enough for a second part to have followed the first, so its count of zero means
    // something.
    app.advance(7.0);
    EXPECT_EQ(countPlays("game_Tavo01_03/narr_ed.mp3"), 1u);
    EXPECT_EQ(countPlays("game_Tavo01_03/narr_ed_2.mp3"), 0u);
    // Switched off after one full playing, so the count has to stay at 1.
    Util::getInstance()->isBackSound = false;
    game->playNarration("ed");
    app.advance(1.0);
    EXPECT_EQ(countPlays("game_Tavo01_03/narr_ed.mp3"), 1u) << "silent with sound off";
}

TEST_F(Framework, StarBurstLastsHalfASecondAndLeavesNoNode) {
    ProbeGame* game = launch("game_Tavo01_01/", 0);
    // The burst is told from other children by its height, which works even before its frames are
    // looked at.
    auto stars = [&] {
        size_t n = 0;
        for (Node* c : game->getChildren())
            if (c->getLocalZOrder() == GameScene::kZStarBurst) ++n;
        return n;
    };
    game->showEffect(Vec2(300, 200));
    app.step();
    ASSERT_EQ(stars(), 1u);
    Node* star = nullptr;
    for (Node* c : game->getChildren())
        if (c->getLocalZOrder() == GameScene::kZStarBurst) star = c;
    EXPECT_EQ(star->getPosition(), Vec2(300, 200));
    EXPECT_FLOAT_EQ(star->getScale(), 1.2f);
    EXPECT_GT(star->getContentSize().width, 0.f) << "shows a star frame";
    // The two looks, a little past 0.4 s and a little past 0.55 s, lie on either side of the half
    // second.
    app.advance(0.4);
    EXPECT_EQ(stars(), 1u);
    app.advance(0.15);
    EXPECT_EQ(stars(), 0u);
}

TEST_F(Framework, ActionControlHoldsAndReleasesABranch) {
    ProbeGame* game = launch("game_Tavo01_01/", 0);
    Node* branch = Node::create();
    Node* leaf = Node::create();
    branch->addChild(leaf);
    game->addChild(branch);
    // Both nodes get the same movement, so the only difference between them is which side of the
    // held branch they are on.
    leaf->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
    branch->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
    // Holding a branch stops the nodes under it but not the top node, just as fadeAll spares the
    // node it is given.
    game->actionControl(branch, true);
    app.advance(0.5);
    EXPECT_EQ(leaf->getPositionX(), 0.f);
    EXPECT_GT(branch->getPositionX(), 0.f) << "the node itself is not touched";
    game->actionControl(branch, false);
    // The leaf had not used any of its second while held, so it needs the full 1 s from here to
    // come to 100.
    app.advance(1.1);
    EXPECT_FLOAT_EQ(leaf->getPositionX(), 100.f);
}

// ---------------------------------------------------------------- pause menu (in game 1)

class PauseMenu : public Framework {
protected:
    // Goes in the way a child does, by tapping an icon on the menu. The menu's network calls are
    // settled first, and 3.2 s then carry the test past the scene change into the game.
    void SetUp() override {
        Framework::SetUp();
        ASSERT_TRUE(app.settleNetwork());
        MainScene* menu = app.runningLayer<MainScene>();
        ASSERT_NE(menu, nullptr);
        app.tap(AppDriver::worldCentre(menu->getGameIcons()[2]));
        app.advance(3.2);
        game = app.runningLayer<GameTavo01_01>();
        ASSERT_NE(game, nullptr);
    }
    // The running scene keeps the game alive, so this pointer is good only until the game is left.
    GameTavo01_01* game = nullptr;
};

TEST_F(PauseMenu, ButtonAndBackKeyOpenItOnceAndTimeStandsStill) {
    ASSERT_FALSE(game->isPauseMenuOpen());
    app.tap(Vec2(W - 40, H - 40));
    EXPECT_TRUE(game->isPauseMenuOpen());
    EXPECT_EQ(pauseLayers(game), 1u);
    EXPECT_FALSE(game->getOptionMenu()->isEnabled());
    EXPECT_EQ(countPlays("sound/ui_base_10.mp3"), 1u);
    // The menu is already open, so two more presses must not add another layer.
    app.keyRelease(KeyCode::BACK);
    app.keyRelease(KeyCode::BACK);
    app.step();
    EXPECT_EQ(pauseLayers(game), 1u) << "built once";

    // Everything stands: the vehicles' skeleton clock, the sliding background, the timers.
    MoveBackGround* back = app.findFirstOf<MoveBackGround>();
    ASSERT_NE(back, nullptr);
    Vec2 strip = back->getChildren()[0]->getPosition();
    Sprite* button = game->getCharacterButtons()[0];
    const uint8_t shown = button->getOpacity();
    // Picture positions, an opacity and the number of clips played are all noted before the wait,
    // so that 10 s of standing still can be compared with them.
    const size_t played = app.playedPaths().size();
    app.advance(10.0);
    EXPECT_EQ(back->getChildren()[0]->getPosition(), strip);
    EXPECT_EQ(button->getOpacity(), shown);
    EXPECT_EQ(app.playedPaths().size(), played) << "no narration or effect while paused";
    // Silence is expected, so this body runs only for a clip that was not stopped, and names it.
    for (const auto& clip : app.audio().playing())
        ADD_FAILURE() << "still playing: " << clip;

    // The panel's three buttons where the child finds them, about the middle of the window:
    // home on the left, the sound switch (1.3 times its size) a little lower in the middle,
    // resume on the right.
    struct Place {
        const char* picture;
        Vec2 fromPanelMiddle;
        float scale;
    };
    MyMenuItem* home = pauseButton("home.png");
    ASSERT_NE(home, nullptr);
    // The button sits in a menu and the menu in the panel, hence two steps up.
    Node* panel = home->getParent()->getParent();
    const Vec2 panelMiddle = AppDriver::worldCentre(panel);
    const float pw = panel->getContentSize().width;
    // The x values are measured from the panel's left edge; taking away half its width turns them
    // into distances from the middle. With a panel 300 wide, 59.5 would become -90.5.
    for (const Place& p : {Place{"home.png", Vec2(59.5f - pw / 2, 0), 1.f},
                           Place{"edit_1.png", Vec2(150.5f - pw / 2, -11.5f), 1.3f},
                           Place{"cancel.png", Vec2(243.5f - pw / 2, 0), 1.f}}) {
        MyMenuItem* b = pauseButton(p.picture);
        ASSERT_NE(b, nullptr) << p.picture;
        EXPECT_NEAR(AppDriver::worldCentre(b).distance(panelMiddle + p.fromPanelMiddle), 0.f, 0.5f) << p.picture;
        EXPECT_FLOAT_EQ(b->getScale(), p.scale) << p.picture;
    }

    MyMenuItem* resume = pauseButton("cancel.png");
    ASSERT_NE(resume, nullptr);
    // Earlier taps may have made the same click, so only the increase is checked.
    const size_t clicks = countPlays("sound/ui_base_2.mp3");
    app.tap(AppDriver::worldCentre(resume));
    EXPECT_EQ(countPlays("sound/ui_base_2.mp3"), clicks + 1) << "resume's click";
    EXPECT_FALSE(game->isPauseMenuOpen());
    EXPECT_EQ(pauseLayers(game), 0u);
    EXPECT_TRUE(game->getOptionMenu()->isEnabled());
    app.advance(1.0);
    EXPECT_NE(back->getChildren()[0]->getPosition(), strip) << "play goes on";

    // The back key opens it again after resume.
    app.keyRelease(KeyCode::BACK);
    EXPECT_TRUE(game->isPauseMenuOpen());
    EXPECT_EQ(pauseLayers(game), 1u);
}

TEST_F(PauseMenu, TouchesDoNothingWhilePaused) {
    // Play has to be enabled first; otherwise the drag would be refused for another reason and the
    // test would prove nothing about the pause.
    app.advance(1.5);
    ASSERT_TRUE(game->isPlayEnabled());
    app.keyRelease(KeyCode::BACK);
    Sprite* button = game->getCharacterButtons()[0];
    const Vec2 home = button->getPosition();
    app.drag(AppDriver::worldCentre(button), Vec2(500, 300));
    EXPECT_EQ(button->getPosition(), home);
    // -1 means that no button was picked up, so the drag was not merely undone but never began.
    EXPECT_EQ(game->getSelectedIndex(), -1);
}

TEST_F(PauseMenu, SoundSwitchWritesTheSettingAndSetsBothVolumes) {
    app.keyRelease(KeyCode::BACK);
    MyMenuItem* sound = pauseButton("edit_1.png");
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(sound->getScale(), 1.3f);
    app.tap(AppDriver::worldCentre(sound));
    EXPECT_FALSE(Util::getInstance()->isBackSound);
    // The fallback is the opposite of what is expected: a setting that was never stored would read
    // as true and fail. The check after switching on again uses false for the same reason.
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey(SettingsKey::kIsBackSound, true));
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getBackgroundMusicVolume(), 0.f);
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getEffectsVolume(), 0.f);
    EXPECT_EQ(pauseButton("edit_1.png"), nullptr);
    // The switch changes its picture and stays the same object, so a caller may keep its pointer
    // over a flip.
    ASSERT_EQ(pauseButton("edit_1_1.png"), sound);
    // The written file says so too.
    UserDefault reread(UserDefault::getInstance()->getFilePath());
    // A second object built from the file's path reads what was saved, so a change held only in
    // memory would be caught here.
    EXPECT_FALSE(reread.getBoolForKey(SettingsKey::kIsBackSound, true));

    const size_t played = app.playedPaths().size();
    app.tap(AppDriver::worldCentre(pauseButton("cancel.png")));
    app.advance(4.0);
    EXPECT_EQ(app.playedPaths().size(), played) << "no click and no narration with sound off";
    // A clip may go on running with the sound off as long as its volume is zero, so volumes are
    // checked rather than an empty list.
    for (AudioDevice::Handle h : app.audio().playing())
        EXPECT_EQ(app.audio().volumeOf(h), 0.f) << "audible: clip " << h << "\n" << app.audio().describe();

    app.keyRelease(KeyCode::BACK);
    app.tap(AppDriver::worldCentre(pauseButton("edit_1_1.png")));
    EXPECT_TRUE(Util::getInstance()->isBackSound);
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey(SettingsKey::kIsBackSound, false));
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getBackgroundMusicVolume(), 1.f);
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getEffectsVolume(), 1.f);
    EXPECT_NE(pauseButton("edit_1.png"), nullptr);
}

TEST_F(PauseMenu, ClipsSilencedByTheSwitchNeverComeBack) {
    app.advance(1.0);  // the turn's narration is under way
    // Without a clip already sounding there would be nothing to silence, and the rest would pass
    // without testing anything.
    ASSERT_FALSE(app.audio().playing().empty());
    app.keyRelease(KeyCode::BACK);
    app.tap(AppDriver::worldCentre(pauseButton("edit_1.png")));
    app.tap(AppDriver::worldCentre(pauseButton("cancel.png")));
    // Long enough with the sound off for play to go on well past the moment of the switch.
    app.advance(30.0);
    // Sound on again and the menu closed: what the switch silenced stays silent.
    app.keyRelease(KeyCode::BACK);
    app.tap(AppDriver::worldCentre(pauseButton("edit_1_1.png")));
    // Only events that follow from closing the menu are looked at; those from the taps before it
    // are left out.
    const size_t events = app.audio().events().size();
    app.tap(AppDriver::worldCentre(pauseButton("cancel.png")));
    for (size_t i = events; i < app.audio().events().size(); ++i) {
        const auto& e = app.audio().events()[i];
        // Music may resume with the game, so only sound effects count as a failure.
        EXPECT_FALSE(e.what == "resume" && e.kind == AudioDevice::Kind::Effect)
            << "a silenced clip came back: " << e.path;
    }
}

// A plain test instead of the fixture, because the setting has to be stored before the app boots
// and Framework boots in SetUp.
TEST(SoundOff, TheMenuMusicStopsWhenAGameStartsAndTheGameIsSilent) {
    AppDriver app;
    UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsBackSound, false);
    app.bootToMainMenu();
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    GameScene* game = gameplay::launch<GameScene>(app, 2);
    ASSERT_NE(game, nullptr);
    // Taken after the launch, so the menu's own music from before is not held against the game.
    const size_t before = app.audio().events().size();
    app.advance(20.0);
    for (AudioDevice::Handle h : app.audio().playing())
        ADD_FAILURE() << "audible in the game: clip " << h << "\n" << app.audio().describe();
    for (size_t i = before; i < app.audio().events().size(); ++i)
        EXPECT_NE(app.audio().events()[i].what, "play") << app.audio().events()[i].path;
    // Back on the menu its music plays again, as it does whatever the switch says.
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Home));
    app.advance(3.3);
    ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
    EXPECT_FALSE(app.audio().playing().empty());
}

TEST_F(PauseMenu, HomeLeavesAtOnceForANewMainMenu) {
    app.tap(Vec2(W - 40, H - 40));
    MyMenuItem* home = pauseButton("home.png");
    ASSERT_NE(home, nullptr);
    // Drops the calls made so far, so the single stop counted below comes from this tap.
    app.host().clearCalls();
    app.tap(AppDriver::worldCentre(home));
    // Disabled at once, so a second tap during the fade cannot start leaving again.
    EXPECT_FALSE(home->isEnabled());
    EXPECT_EQ(app.host().callsOf("stopMusicJni").size(), 1u);
    EXPECT_NE(dynamic_cast<TransitionFade*>(app.director()->getRunningScene()), nullptr) << "no fade before leaving";
    // The fade lasts 3 s, and only after it is the old game's layer gone and the new menu open to
    // touch.
    app.advance(3.1);
    MainScene* menu = app.runningLayer<MainScene>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(app.runningLayer<GameTavo01_01>(), nullptr);
    EXPECT_TRUE(menu->isTouchEnabledNow());
}

TEST_F(PauseMenu, LeavingFreesTheGamesOwnPicturesAndKeepsTheShared) {
    TextureCache* textures = TextureCache::getInstance();
    auto gameTextures = [&] {
        size_t n = 0;
        // Adds 1 for each of the two pictures still in the texture cache, so 0 after leaving means
        // that both were freed.
        for (const char* sheet : {"game_Tavo01_01/data_item.png", "game_Tavo01_01/1_back.jpg"})
            n += textures->getTextureForKey(sheet) != nullptr;
        return n;
    };
    ASSERT_GT(gameTextures(), 0u) << "the game's sheets are loaded while it runs";
    Texture2D* shared = textures->getTextureForKey("data_game.png");
    ASSERT_NE(shared, nullptr);
    shared->retain();  // so a fresh decode could never reuse its address
    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Home));
    app.advance(3.3);
    ASSERT_NE(app.runningLayer<MainScene>(), nullptr);
    EXPECT_EQ(gameTextures(), 0u);
    // The same address means that the picture stayed loaded over the change of scenes. Had it been
    // freed and read again, the retained old object would differ from the new one.
    EXPECT_EQ(textures->getTextureForKey("data_game.png"), shared) << "decoded again for the new menu";
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("tavo_c_1.png"), nullptr);
    // Gives back the reference taken above, so the test itself does not keep the texture alive.
    shared->release();
}

// ---------------------------------------------------------------- ending and rewards

TEST_F(Framework, EndingBackKeyLeavesOnlyAfterTheButtonIsEnabled) {
    ProbeGame* game = launch("game_Tavo01_01/", 0);
    game->initEndingScene(Sprite::create(), nullptr, "");
    app.step();
    EXPECT_TRUE(game->isEndingShown());
    EXPECT_FALSE(game->getOptionMenu()->isEnabled());
    // The ending opens its way out after 3 s; at 2.8 s both the key and a tap in the middle must
    // still be refused.
    app.advance(2.8);
    app.keyRelease(KeyCode::BACK);
    app.tap(kMiddle);
    app.step();
    EXPECT_FALSE(game->isLeaving());
    EXPECT_EQ(pauseLayers(game), 0u) << "no pause menu during the ending";
    app.advance(0.3);
    EXPECT_TRUE(game->isEndingEnabled());
    app.keyRelease(KeyCode::BACK);
    EXPECT_TRUE(game->isLeaving());
    app.keyRelease(KeyCode::BACK);  // a second press changes nothing
    // Leaving takes 1 s to black before the scenes change, so at 0.9 s the game is still the
    // running layer.
    app.advance(0.9);
    EXPECT_EQ(app.runningLayer<ProbeGame>(), game) << "the fade to black comes first";
    // Cleared just before the change of scenes, so the one stop counted next belongs to it.
    app.host().clearCalls();
    app.advance(0.2);
    EXPECT_EQ(app.host().callsOf("stopMusicJni").size(), 1u);
    // Sees the 3 s transition through to its end, when the old game is no longer found.
    app.advance(3.1);
    EXPECT_NE(app.runningLayer<MainScene>(), nullptr);
    EXPECT_EQ(app.runningLayer<ProbeGame>(), nullptr);
}

class ItemRewards : public Framework {
protected:
    // The frames come from the card sheet, which the test loads itself, numbered c_1.png to
    // c_5.png for indices 0 to 4. The wait of 3.1 s then lets the opening cover go.
    void SetUp() override {
        Framework::SetUp();
        game = launch("game_Tavo01_03/", 5);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("game_Tavo01_03/data_card.plist");
        for (int i = 0; i < 5; ++i) {
            frames[i] = SpriteFrameCache::getInstance()->getSpriteFrameByName("c_" + std::to_string(i + 1) + ".png");
            ASSERT_NE(frames[i], nullptr);
        }
        app.advance(3.1);
    }
    // Gives a reward and waits 2.1 s, past its 1 s on show and its 1 s flight, so calls in a row
    // never overlap.
    void earn(int n) {
        game->showGetItemPopup(frames[n], n);
        app.advance(2.1);
    }
    ProbeGame* game = nullptr;
    SpriteFrame* frames[5] = {};
};

TEST_F(ItemRewards, AnEarnedRewardGrowsThenFliesIntoTheNextSlot) {
    game->showGetItemPopup(frames[0], 1);  // reward number 1 names its own card sound
    app.step();
    EXPECT_EQ(countPlays("game_Tavo01_03/card_1.mp3"), 1u);
    EXPECT_EQ(countPlays("sound/game_base_3.mp3"), 1u);
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getBackgroundMusicVolume(), 0.5f);
    // No copy is parked yet, so the sprite showing this frame is the large one in the popup.
    Sprite* big = nullptr;
    for (Sprite* s : app.findAllOf<Sprite>())
        if (s->isFrameDisplayed(frames[0])) big = s;
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getParent()->getLocalZOrder(), GameScene::kZRewardPopup);
    // By 0.9 s the elastic spring has settled near its full size, while the flight at 1 s has not
    // begun.
    app.advance(0.9);
    EXPECT_NEAR(big->getScale(), 1.0f, 0.02f) << "popup scale";
    // The index moves on when the flight starts, not when the reward is given: still 0 just before
    // 1 s and 1 just after.
    EXPECT_EQ(game->getItemIndex(), 0);
    app.advance(0.15);
    EXPECT_EQ(game->getItemIndex(), 1);
    Node* parked = game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward);
    ASSERT_NE(parked, nullptr);
    // The flight takes 1 s, so the copy must now rest exactly on slot 0 at the slot's scale.
    app.advance(1.05);
    EXPECT_EQ(parked->getPosition(), game->getItemLayer()->getChildByTag(0)->getPosition());
    EXPECT_FLOAT_EQ(parked->getScale(), 0.15f);
    EXPECT_EQ(app.findByTag(GameScene::kTagRewardPopup)->isVisible(), false);
    // Each earned reward brings a popup of its own, which must be gone by now, or the layers would
    // pile up with every reward.
    size_t popups = 0;
    for (Node* c : game->getChildren())
        if (c->getLocalZOrder() == GameScene::kZRewardPopup) ++popups;
    EXPECT_EQ(popups, 1u) << "only the hidden replay popup remains";
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getBackgroundMusicVolume(), 0.5f) << "stays at half";

    earn(1);
    // Parked copies are tagged from kTagParkedReward upwards in the order they were earned, so the
    // second is found at + 1.
    Node* second = game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward + 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getPosition(), game->getItemLayer()->getChildByTag(1)->getPosition());
}

TEST_F(ItemRewards, TheEndingTurnsParkedRewardsIntoPulsingButtonsThatReplay) {
    for (int n = 0; n < 5; ++n) earn(n);
    game->initEndingScene(Sprite::create(), nullptr, "");
    app.step();
    Node* ending = game->getChildByTag(GameScene::kTagEndingLayer);
    ASSERT_NE(ending, nullptr);
    // With a row of slots below it the story sits at 120; without slots it is at 80.
    EXPECT_EQ(ending->getChildByTag(2)->getPosition(), Vec2(W / 2, 120));
    Node* rewardMenu = ending->getChildByTag(GameScene::kTagRewardMenu);
    ASSERT_NE(rewardMenu, nullptr);
    ASSERT_EQ(rewardMenu->getChildrenCount(), 5u);
    // Five places 102 apart, centred on 512, the middle of the screen.
    const float xs[5] = {308, 410, 512, 614, 716};
    for (int i = 0; i < 5; ++i) {
        auto* b = dynamic_cast<MenuItemSprite*>(rewardMenu->getChildByTag(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->getPosition(), Vec2(xs[i], 60)) << i;
        EXPECT_TRUE(static_cast<Sprite*>(b->getNormalImage())->isFrameDisplayed(frames[i]));
        // The parked copy has to leave the item layer as its button appears, or the reward would
        // be there twice.
        EXPECT_EQ(game->getItemLayer()->getChildByTag(GameScene::kTagParkedReward + i), nullptr);
    }
    EXPECT_EQ(ending->getChildByTag(GameScene::kTagSlotPictures)->getChildrenCount(), 5u);
    // Pulsing: the first button peaks at 1.3 x 0.21 after 0.3 s.
    Node* first = rewardMenu->getChildByTag(0);
    app.advance(0.3);
    // The peak is 0.21 * 1.3 = 0.273, reached by the first button before the others since it
    // starts without a delay.
    EXPECT_NEAR(first->getScale(), 0.21f * 1.3f, 0.01f);

    Node* third = rewardMenu->getChildByTag(2);
    app.tap(AppDriver::worldCentre(third));
    EXPECT_EQ(countPlays("sound/ui_base_4.mp3"), 1u);
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getBackgroundMusicVolume(), 0.5f);
    // The replay uses the popup made at the start of play with its one sprite, which gets the
    // tapped reward's frame.
    Sprite* shown = game->getItemSprite();
    EXPECT_TRUE(shown->getParent()->isVisible());
    EXPECT_TRUE(shown->isFrameDisplayed(frames[2]));
    app.advance(1.0);
    EXPECT_NEAR(shown->getScale(), 1.0f, 0.01f);
    // Besides ending the pulses, the tap must put each button back to 0.21, whatever size it had
    // at that moment.
    for (Node* b : rewardMenu->getChildren()) EXPECT_FLOAT_EQ(b->getScale(), 0.21f) << "pulses stop for good";
    // Just past the 2 s of the replay: the popup is hidden again and the music returns from half
    // to full.
    app.advance(1.05);
    EXPECT_FALSE(shown->getParent()->isVisible());
    EXPECT_FLOAT_EQ(MusicChannel::getInstance()->getBackgroundMusicVolume(), 1.0f);
    // Looks once more well after the replay, in case its end had set the pulses going again.
    app.advance(3.0);
    for (Node* b : rewardMenu->getChildren()) EXPECT_FLOAT_EQ(b->getScale(), 0.21f);
}

TEST_F(ItemRewards, AMissingRewardLeavesItsSlotEmpty) {
    earn(0);
    earn(1);
    game->initEndingScene(Sprite::create(), nullptr, "");
    app.step();
    Node* rewardMenu = game->getChildByTag(GameScene::kTagEndingLayer)->getChildByTag(GameScene::kTagRewardMenu);
    // Buttons are made only for rewards that were earned, and each keeps its slot's index as tag,
    // so tag 2 is missing rather than filled by another.
    EXPECT_EQ(rewardMenu->getChildrenCount(), 2u);
    EXPECT_NE(rewardMenu->getChildByTag(0), nullptr);
    EXPECT_NE(rewardMenu->getChildByTag(1), nullptr);
    EXPECT_EQ(rewardMenu->getChildByTag(2), nullptr);
}

}  // namespace
