// The manifest format and the invariants the app's content relies on.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Manifest.h"
#include "PackFixture.h"

using assetgen::Manifest;

namespace {

TEST(ManifestFormat, ExpandsBracesAsAProductLeftVaryingSlowest) {
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // The rightmost group changes fastest: x is paired with 1, 2 and 3 before y is used. An empty
    // alternative is allowed, so `{,_en}` gives the plain name first. A range counts by value and
    // adds no padding, hence 9, 10, 11, and a group with a comma is a list even when its items
    // begin with digits.
    const Case cases[] = {
        {"plain.png", {"plain.png"}},
        {"a_{x,y}_{1..3}.png", {"a_x_1.png", "a_x_2.png", "a_x_3.png", "a_y_1.png", "a_y_2.png", "a_y_3.png"}},
        {"popup{,_en}.png", {"popup.png", "popup_en.png"}},
        {"{9..11}", {"9", "10", "11"}},
        {"{1_a,2_a}", {"1_a", "2_a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out;
        ASSERT_TRUE(assetgen::expandBraces(c.pattern, out)) << c.pattern;
        EXPECT_EQ(out, c.expected) << c.pattern;
    }
    // In order: a group never closed, a close without an open, a range running downwards, a group
    // inside a group, and a range whose first bound is not a number.
    for (const char* bad : {"a{b", "a}b", "{3..1}", "{a{b}}", "{x..2}"}) {
        std::vector<std::string> out;
        EXPECT_FALSE(assetgen::expandBraces(bad, out)) << bad;
    }
}

TEST(ManifestFormat, RejectsBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"frame a.png 10x10\n", 1},
        {"# c\nfolder ../x/\n", 2},
        {"folder x\n", 1},
        {"image /abs.png 1x1\n", 1},
        {"image ../up.png 1x1\n", 1},
        {"image a.png 10\n", 1},
        {"image a.png 0x5\n", 1},
        {"sound a.wav 1\n", 1},
        {"sound a.mp3 0\n", 1},
        {"sound a.mp3 1.0s\n", 1},
        {"skeleton a 10x10\n", 1},
        {"skeleton a 10x10 1:x\n", 1},
        {"skeleton a 10x10 1:1:forever\n", 1},
        {"font a.ttf ../../etc/passwd\n", 1},
        {"\n\nkey a b\n", 3},
        {"texts\nedtext\n", 2},
        {"bogus thing\n", 1},
        {"sheet s\nframe a{.png 1x1\n", 2},
        {"sound a.mp3 1 say\n", 1},
        {"sound a.mp3 1 tells x\n", 1},
        {"sound a_{1,2}.mp3 1 say {x,y,z}\n", 1},
        {"texts\n key k v\nsound a.mp3 1 say [nokey]\n", 3},
        {"sound a.mp3 1 say [k\ntexts\n key k v\n", 1},
        {"look x.png face\n", 1},
        {"image x.png 1x1\nlook x.png blob\n", 2},
        {"image x_{1,2}.png 1x1\nlook x_{1,2}.png number {1,2,3}\n", 2},
        {"name Tavo 타보\n", 1},
        {"name t a\nname t b\n", 2},
        {"linewidth edtext nofont.ttf 38 800\n", 1},
        {"font f.ttf F.ttf\nlinewidth title f.ttf 38 800\n", 2},
    };
    for (const auto& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(assetgen::parseManifest(c.text, m, error)) << c.text;
        EXPECT_NE(error.find("line " + std::to_string(c.line) + ":"), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ManifestFormat, RejectsAFileOrFrameListedTwice) {
    Manifest m;
    std::string error;
    // `folder /` goes back to the root, which is where parsing starts, so both lines mean the same
    // path. The differing sizes do not make them different files.
    EXPECT_FALSE(assetgen::parseManifest("image a.png 1x1\nfolder /\nimage a.png 2x2\n", m, error));
    EXPECT_NE(error.find("a.png is listed twice"), std::string::npos) << error;
    EXPECT_FALSE(assetgen::parseManifest("sheet s\n frame f.png 1x1\n frame f.png 2x2\n", m, error));
    EXPECT_NE(error.find("frame f.png twice"), std::string::npos) << error;
    // A skeleton's picture is a file too.
    EXPECT_FALSE(assetgen::parseManifest("skeleton k 10x10 1:1\nimage k.png 1x1\n", m, error));
}

TEST(ManifestFormat, ReadsEachKindInItsFolder) {
    // A `folder` line prefixes what follows until the next one, and `folder /` clears it, which is
    // why the font ends up as plain f.ttf. The `!` after a size sets `exact`. An animation is
    // written name:seconds with an optional `:loop`, so `1:2:loop` is animation 1, two seconds
    // long and looping, while `2:1.5` plays once.
    const char* text =
        "folder g/\n"
        "sheet s\n"
        "  frame f_{1,2}.png 10x20\n"
        "image bg.jpg 1024x614!\n"
        "skeleton k_{a,b} 30x40 1:2:loop 2:1.5 slot=shadow\n"
        "sound n_{1..2}.mp3 2.5\n"
        "texts\n"
        "  key t1 \" 앞에 빈칸\"\n"
        "  key t2 그냥 글\n"
        "  edtext 끝 이야기\n"
        "folder /\n"
        "font f.ttf NanumGothic.ttf\n";
    Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest(text, m, error)) << error;
    ASSERT_EQ(m.sheets.size(), 1u);
    EXPECT_EQ(m.sheets[0].plistPath(), "g/s.plist");
    ASSERT_EQ(m.sheets[0].frames.size(), 2u);
    EXPECT_EQ(m.sheets[0].frames[1].name, "f_2.png");
    EXPECT_EQ(m.sheets[0].frames[1].height, 20);
    ASSERT_EQ(m.images.size(), 1u);
    EXPECT_TRUE(m.images[0].exact);
    ASSERT_EQ(m.skeletons.size(), 2u);
    // Braces in a skeleton's name make one skeleton per name, k_a and then k_b, and each gets the
    // full list of animations and slots from the line.
    EXPECT_EQ(m.skeletons[1].jsonPath(), "g/k_b.json");
    ASSERT_EQ(m.skeletons[1].animations.size(), 2u);
    EXPECT_TRUE(m.skeletons[1].animations[0].loop);
    EXPECT_FALSE(m.skeletons[1].animations[1].loop);
    EXPECT_DOUBLE_EQ(m.skeletons[1].animations[1].seconds, 1.5);
    EXPECT_EQ(m.skeletons[1].extraSlots, std::vector<std::string>{"shadow"});
    ASSERT_EQ(m.sounds.size(), 2u);
    EXPECT_EQ(m.sounds[1].path, "g/n_2.mp3");
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0].xmlPath(), "g/strings_game.xml");
    // Quotes keep the leading blank, which matters when texts are joined into a sentence. Unquoted
    // text may still contain blanks inside it.
    EXPECT_EQ(m.texts[0].entries[0].second, " 앞에 빈칸");
    EXPECT_EQ(m.texts[0].entries[1].second, "그냥 글");
    EXPECT_EQ(m.texts[0].edText, "끝 이야기");
    ASSERT_EQ(m.fonts.size(), 1u);
    EXPECT_EQ(m.fonts[0].path, "f.ttf");
}

TEST(ManifestFormat, VoicesSayTheirWordsPairedWithTheNamesOrFromTheTexts) {
    // Three words in braces pair by position with three names, while a `say` without braces is
    // repeated for each name. `[{a,b}][tip]` first expands to `[a][tip]` and `[b][tip]`, then each
    // bracket is replaced by the text under that key, so q_a says the text of a followed directly
    // by the text of tip. The texts come after the sounds here, so references cannot be settled
    // while a sound's line is being read.
    const char* text =
        "folder g/\n"
        "sound n_{1..3}.mp3 1 say {하나,둘,셋}\n"
        "sound all_{a,b}.mp3 1 say 야호!\n"
        "sound q_{a,b}.mp3 2 say [{a,b}][tip]\n"
        "sound ed.mp3 6 say \"[edtext] \"\n"
        "sound tone.mp3 1\n"
        "texts\n"
        "  key a 빨간\n"
        "  key b 파란\n"
        "  key tip \" 공을 주세요\"\n"
        "  edtext 끝 이야기\n";
    Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest(text, m, error)) << error;
    std::map<std::string, std::string> says;
    for (const auto& s : m.sounds) says[s.path] = s.say;
    EXPECT_EQ(says, (std::map<std::string, std::string>{{"g/n_1.mp3", "하나"},
                                                         {"g/n_2.mp3", "둘"},
                                                         {"g/n_3.mp3", "셋"},
                                                         {"g/all_a.mp3", "야호!"},
                                                         {"g/all_b.mp3", "야호!"},
                                                         {"g/q_a.mp3", "빨간 공을 주세요"},
                                                         {"g/q_b.mp3", "파란 공을 주세요"},
                                                         {"g/ed.mp3", "끝 이야기 "},
                                                         {"g/tone.mp3", ""}}));
}

TEST(ManifestFormat, LooksNamePicturesOfEachKindAndNamesAreKept) {
    // A look points at a picture by path: a frame as sheet path plus frame name, a skeleton
    // without an extension, an image by its file name. Two frames, two skeletons and one image
    // make the five looks expected below.
    const char* text =
        "font f.ttf F.ttf\n"
        "linewidth edtext f.ttf 38 860\n"
        "folder g/\n"
        "sheet s\n"
        "  frame c_{1,2}.png 10x10\n"
        "image bg.jpg 100x100\n"
        "skeleton k_{a,b} 10x10 1:1\n"
        "folder /\n"
        "name tavo 타보\n"
        "look g/s/c_{1,2}.png number\n"
        "look g/k_{a,b} face {하나,둘}\n"
        "look g/bg.jpg cookie\n";
    Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest(text, m, error)) << error;
    EXPECT_EQ(m.names, (std::map<std::string, std::string>{{"tavo", "타보"}}));
    ASSERT_EQ(m.looks.size(), 5u);
    EXPECT_EQ(m.looks["g/s/c_2.png"].kind, assetgen::Look::Number);
    EXPECT_EQ(m.looks["g/k_b"].kind, assetgen::Look::Face);
    EXPECT_EQ(m.looks["g/k_b"].text, "둘");
    EXPECT_EQ(m.looks["g/bg.jpg"].kind, assetgen::Look::Cookie);
    ASSERT_TRUE(m.hasEdTextWidth);
    EXPECT_EQ(m.edTextWidth.font, "f.ttf");
    EXPECT_EQ(m.edTextWidth.size, 38);
    EXPECT_EQ(m.edTextWidth.points, 860);
    // Digits at the end of a word are dropped, so vesto2 becomes vesto, but a piece made only of
    // digits is kept whole.
    EXPECT_EQ(assetgen::nameWords("vesto2_shadow"), (std::vector<std::string>{"vesto", "shadow"}));
    EXPECT_EQ(assetgen::nameWords("2_c_10"), (std::vector<std::string>{"2", "c", "10"}));
}

// Cuts after the first slash, so the result is the top folder with its slash:
// `game_Tavo01_01/data_item` gives `game_Tavo01_01/`. A path without a slash belongs to the root
// and gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TEST(ContentManifest, EveryGameHasItsEndingPictureNarrationAndTexts) {
    const Manifest& m = contenttest::manifest();
    for (int game = 1; game <= 8; ++game) {
        std::string folder = "game_Tavo01_0" + std::to_string(game) + "/";
        // An ed.jpg listed with the wrong size, or without `exact`, leaves `picture` false just as
        // a missing one does.
        bool picture = false, narration = false, texts = false;
        for (const auto& i : m.images)
            if (i.path == folder + "ed.jpg") picture = i.exact && i.width == 1024 && i.height == 614;
        for (const auto& s : m.sounds)
            if (s.path == folder + "narr_ed.mp3") narration = true;
        for (const auto& t : m.texts)
            if (t.folder == folder) texts = t.hasEdText;
        EXPECT_TRUE(picture) << folder;
        EXPECT_TRUE(narration) << folder;
        EXPECT_TRUE(texts) << folder;
    }
}

TEST(ContentManifest, SheetsLoadedTogetherShareNoFrameName) {
    // The frame cache is keyed by frame name: the main menu's sheets and one game's sheets
    // are loaded at the same time.
    const Manifest& m = contenttest::manifest();
    std::map<std::string, std::map<std::string, std::string>> byFolder;  // folder -> frame -> sheet
    for (const auto& s : m.sheets)
        for (const auto& f : s.frames) {
            auto& names = byFolder[folderOf(s.stem)];
            // emplace does not replace an existing entry, so when it fails the map still holds the
            // first sheet and the message can name both.
            EXPECT_TRUE(names.emplace(f.name, s.stem).second)
                << f.name << " is in " << names[f.name] << " and " << s.stem;
        }
    // Indexing creates an empty entry if no sheet lies in the root, so the check below is what
    // keeps the comparison from passing with nothing to compare.
    const auto& root = byFolder[""];
    EXPECT_FALSE(root.empty());
    for (const auto& folder : byFolder) {
        // The root would collide with itself on every frame. Two games' folders are not compared
        // with each other, so they may reuse a frame name.
        if (folder.first.empty()) continue;
        for (const auto& f : folder.second)
            EXPECT_EQ(root.count(f.first), 0u) << f.first << " of " << f.second << " is also a shared frame";
    }
}

TEST(ContentManifest, BackgroundsFillTheWindowAndTheMenuPictureScrolls) {
    const Manifest& m = contenttest::manifest();
    int backgrounds = 0;
    for (const auto& i : m.images) {
        // The length test comes first because size() is unsigned, and subtracting 4 from a shorter
        // path would wrap round to a huge offset.
        if (i.path.size() > 4 && i.path.compare(i.path.size() - 4, 4, ".jpg") == 0 && i.path != "tavo_back.jpg") {
            EXPECT_TRUE(i.exact && i.width == 1024 && i.height == 614) << i.path;
            ++backgrounds;
        }
        if (i.path == "tavo_back.jpg") {
            // The menu picture has the window's height but must be wider than its 1024, or there
            // would be nothing to scroll.
            EXPECT_GT(i.width, 1024);
            EXPECT_EQ(i.height, 614);
        }
    }
    // Guards against the loop finding too little to check. The eight ending pictures account for
    // half of the sixteen.
    EXPECT_GE(backgrounds, 8 + 8);
}

}  // namespace
