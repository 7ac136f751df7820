// The placeholders play by each game's rules: presents are what the friends ask for, the
// animal stages have one odd one out, what a question shows carries no text that answers it,
// panels keep their labels where the stretching leaves them, and ending texts leave the
// reward cards their row.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Checker.h"
#include "Generator.h"
#include "PackFixture.h"
#include "Placeholder.h"

using namespace contenttest;
using assetgen::Look;

namespace {

// A frame of a generated sheet, cut out of its png by the plist's rectangle.
Picture frameOf(const std::string& sheetStem, const std::string& frame) {
    Picture page, out;
    assetgen::SheetInfo info;
    std::string error;
    if (!assetgen::readSheet(inPack(sheetStem + ".plist"), info, error) || !loadPicture(inPack(sheetStem + ".png"), page))
        return out;
    auto it = info.frames.find(frame);
    if (it == info.frames.end()) return out;
    const auto& r = it->second;
    out.w = r[2];
    out.h = r[3];
    out.rgba.resize(static_cast<size_t>(out.w) * out.h * 4);
    for (int y = 0; y < out.h; ++y)
        std::copy_n(page.at(r[0], r[1] + y), out.w * 4, &out.rgba[static_cast<size_t>(y) * out.w * 4]);
    return out;
}

// The most frequent opaque colour, in steps of 16 per channel so anti-aliasing does not split it.
std::array<int, 3> mainColour(const Picture& p) {
    std::map<int, int> counts;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* q = p.at(x, y);
            if (q[3] < 250) continue;
            ++counts[(q[0] / 16) << 8 | (q[1] / 16) << 4 | (q[2] / 16)];
        }
    int best = 0, n = -1;
    for (const auto& [k, c] : counts)
        if (c > n) {
            n = c;
            best = k;
        }
    return {(best >> 8) * 16 + 8, ((best >> 4) & 15) * 16 + 8, (best & 15) * 16 + 8};
}

// Share of pixels (0..1) that differ clearly between two pictures of one size.
double differingShare(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h || a.w == 0) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 4; ++k) d += std::abs(a.rgba[i + k] - b.rgba[i + k]);
        n += d > 60;
    }
    return static_cast<double>(n) / (a.rgba.size() / 4);
}

// ---------------------------------------------------------------- game 5: presents

// What each friend asks for, read from the story texts with the game's tags: friend 1 has tag g
// in variant g, present 1 is right for tag 1 and the last present for tag 0.
struct Wanted {
    const char* frame;
    const char* what;   // the words of the story text
    const char* colour; // the colour they name, or null
};
const Wanted kWanted[] = {
    {"a_3_2.png", "빨간 선물", "red"}, {"a_3_1.png", "노란 선물", "yellow"}, {"b_3_4.png", "공", nullptr},
    {"b_3_1.png", "인형", nullptr},    {"c_3_4.png", "책", nullptr},         {"c_3_1.png", "모자", nullptr},
    {"d_3_3.png", "자동차", nullptr},  {"d_3_1.png", "풍선", nullptr},
};

bool looksLike(const std::array<int, 3>& c, const std::string& colour) {
    const int r = c[0], g = c[1], b = c[2];
    if (colour == "red") return r > 180 && g < 90 && b < 90;
    if (colour == "yellow") return r > 200 && g > 170 && b < 100;
    return false;
}

TEST(PackLooks, EachPresentIsWhatItsFriendAsksForInTheColourItNames) {
    const auto& m = manifest();
    const std::string sheet = "game_Tavo01_05/data_item";
    for (const auto& want : kWanted) {
        SCOPED_TRACE(want.frame);
        auto look = m.looks.find(sheet + "/" + want.frame);
        ASSERT_NE(look, m.looks.end());
        EXPECT_EQ(look->second.kind, Look::Present);
        EXPECT_EQ(look->second.text, want.what);
        Picture p = frameOf(sheet, want.frame);
        ASSERT_GT(p.w, 0);
        if (want.colour) {
            const auto c = mainColour(p);
            EXPECT_TRUE(looksLike(c, want.colour))
                << "mostly (" << c[0] << ", " << c[1] << ", " << c[2] << "), not " << want.colour;
        }
    }
    // In each scene every present is its own picture, and those nobody asked for are neither wish.
    const std::map<char, int> counts{{'a', 2}, {'b', 4}, {'c', 4}, {'d', 3}};
    for (const auto& [letter, count] : counts) {
        std::vector<Picture> shown;
        std::set<std::string> wished;
        for (int i = 1; i <= count; ++i) {
            const std::string frame = std::string(1, letter) + "_3_" + std::to_string(i) + ".png";
            shown.push_back(frameOf(sheet, frame));
            if (i == 1 || i == count) wished.insert(m.looks.at(sheet + "/" + frame).text);
        }
        for (int i = 2; i < count; ++i) {
            const std::string frame = std::string(1, letter) + "_3_" + std::to_string(i) + ".png";
            EXPECT_FALSE(wished.count(m.looks.at(sheet + "/" + frame).text)) << frame << " is something asked for";
        }
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                EXPECT_GT(differingShare(shown[i], shown[j]), 0.15) << letter << ": presents " << i + 1 << " and " << j + 1;
    }
}

TEST(PackLooks, PresentsAreReadFromTheTextsAndATextThatNamesNoWishIsRefused) {
    EXPECT_EQ(assetgen::wishIn("그럼이는 빨간 선물을, 자벨이는 노란 선물을 갖고 싶대요!", "자벨"), "노란 선물");
    EXPECT_EQ(assetgen::wishIn("타보는 자동차를, 쿠노는 풍선을 갖고 싶대요!", "타보"), "자동차");
    EXPECT_EQ(assetgen::wishIn("타보는 자동차를, 쿠노는 풍선을 갖고 싶대요!", "쿠노"), "풍선");
    EXPECT_EQ(assetgen::wishIn("타보는 자동차를 갖고 싶대요!", "쿠노"), "");

    auto parse = [](const std::string& a, const std::string& b, std::string& error) {
        assetgen::Manifest m;
        const std::string text = "folder /\nname p 피피\nname q 쿠쿠\nfolder g/\nsheet s\n  frame x_{1..3}.png 10x10\n"
                                 "presents s/x 3 tip p q\ntexts\n  key tip_0 " + a + "\n  key tip_1 " + b + "\n";
        const bool ok = assetgen::parseManifest(text, m, error);
        return std::make_pair(ok, m);
    };
    std::string error;
    auto [ok, m] = parse("피피는 공을, 쿠쿠는 책을 원해요", "쿠쿠는 공을, 피피는 책을 원해요", error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(m.looks["g/s/x_3.png"].text, "공");   // tag 0: friend 1 in variant 0
    EXPECT_EQ(m.looks["g/s/x_1.png"].text, "책");   // tag 1
    EXPECT_NE(m.looks["g/s/x_2.png"].text, "공");
    EXPECT_NE(m.looks["g/s/x_2.png"].text, "책");

    const struct {
        const char* a;
        const char* b;
        const char* says;
    } bad[] = {
        {"피피는 공을, 쿠쿠는 책을 원해요", "쿠쿠는 책을, 피피는 공을 원해요", "wants \"책\" in one text and \"공\""},
        {"피피는 공을 원해요", "쿠쿠는 공을, 피피는 책을 원해요", "says nothing 쿠쿠 wants"},
        {"피피는 우주선을, 쿠쿠는 책을 원해요", "쿠쿠는 우주선을, 피피는 책을 원해요", "no picture for \"우주선\""},
    };
    for (const auto& b : bad) {
        auto [bad_ok, unused] = parse(b.a, b.b, error);
        EXPECT_FALSE(bad_ok) << b.a;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_NE(error.find("manifest line 7"), std::string::npos) << error;
    }
}

// ---------------------------------------------------------------- game 7: odd one out

// How the pack draws a picture: its look and, for painted faces, their colour.
std::string lookOf(const std::string& key) {
    const auto& m = manifest();
    auto look = m.looks.find(key);
    if (look == m.looks.end()) return std::string();
    std::string id = std::to_string(static_cast<int>(look->second.kind)) + ":" + look->second.text;
    auto note = m.notes.find(key);
    if (note != m.notes.end() && note->second.painted) id += ":" + std::to_string(note->second.paint);
    return id;
}

// The picture of a frame ("sheet stem/frame") or of a skeleton's body.
Picture pictureOf(const std::string& key) {
    for (const auto& s : manifest().sheets)
        if (key.rfind(s.stem + "/", 0) == 0) return frameOf(s.stem, key.substr(s.stem.size() + 1));
    Picture p;
    for (const auto& k : manifest().skeletons)
        if (k.stem == key && loadPicture(inPack(k.pngPath()), p)) {
            p.h = std::min(p.h, k.height);  // the body, not the shadow below it
            p.rgba.resize(static_cast<size_t>(p.w) * p.h * 4);
        }
    return p;
}

struct OddStage {
    std::string what;
    std::vector<std::string> pictures;
    size_t right;
};

// Every stage game 7 can deal: the card, colour and animal kinds in both variants.
std::vector<OddStage> oddStages() {
    const std::string f = "game_Tavo01_07/";
    std::vector<OddStage> out;
    // Cards: variant 1 one "b" card among three "c" cards, variant 2 the other way.
    for (int n = 1; n <= 3; ++n) {
        auto card = [&](char letter, int k) { return f + "data_item/catch_" + letter + "_" + std::to_string(k) + ".png"; };
        out.push_back({"cards, variant 1", {card('b', n), card('c', 1), card('c', 2), card('c', 3)}, 0});
        out.push_back({"cards, variant 2", {card('b', 1), card('b', 2), card('b', 3), card('c', n)}, 3});
    }
    // Colours: the right friend of group F and letter x, three of the other group and letter y.
    for (int F = 1; F <= 2; ++F)
        for (char x : std::string("abcd"))
            for (char y : std::string("abcd")) {
                if (x == y) continue;
                const std::string right = f + "color_" + std::to_string(F) + "_" + x;
                const std::string wrong = f + "color_" + std::to_string(3 - F) + "_" + y;
                out.push_back({"colours", {right, wrong, wrong, wrong}, 0});
            }
    // Animals: variant 1 all three of a, b, c with one of d, e, f; variant 2 the other way.
    for (char single : std::string("def")) out.push_back({"animals, variant 1",
                                                          {f + "animal_a", f + "animal_b", f + "animal_c", f + "animal_" + single},
                                                          3});
    for (char single : std::string("abc")) out.push_back({"animals, variant 2",
                                                          {f + "animal_" + single, f + "animal_d", f + "animal_e", f + "animal_f"},
                                                          0});
    return out;
}

TEST(PackLooks, EveryOddOneOutStageHasExactlyOneOddOneOutAndItIsTheRightOne) {
    for (const auto& stage : oddStages()) {
        std::string list;
        for (const auto& p : stage.pictures) list += " " + p.substr(p.rfind('/') + 1);
        SCOPED_TRACE(stage.what + ":" + list);
        // By the pack's own look table.
        size_t odd = 0, oddAt = 0;
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_FALSE(lookOf(stage.pictures[i]).empty()) << stage.pictures[i] << " has no look";
            int alike = 0;
            for (size_t j = 0; j < 4; ++j) alike += j != i && lookOf(stage.pictures[j]) == lookOf(stage.pictures[i]);
            if (alike == 0) {
                ++odd;
                oddAt = i;
            } else {
                EXPECT_EQ(alike, 2) << stage.pictures[i];
            }
        }
        EXPECT_EQ(odd, 1u);
        EXPECT_EQ(oddAt, stage.right) << "the odd one out is not the right answer";
        // On pixels: the odd one differs from each of the others far more than they do.
        const Picture right = pictureOf(stage.pictures[stage.right]);
        ASSERT_GT(right.w, 0);
        for (size_t i = 0; i < 4; ++i) {
            if (i == stage.right) continue;
            const Picture p = pictureOf(stage.pictures[i]);
            EXPECT_GT(differingShare(right, p), 0.3) << stage.pictures[i];
            for (size_t j = i + 1; j < 4; ++j) {
                if (j == stage.right) continue;
                EXPECT_LT(differingShare(p, pictureOf(stage.pictures[j])), 0.05) << stage.pictures[i] << " vs " << stage.pictures[j];
            }
        }
    }
    // The animals' still pictures (which the game measures them by) are the same animals.
    for (char l : std::string("abcdef")) {
        const std::string f = "game_Tavo01_07/";
        EXPECT_EQ(lookOf(f + "data_item/animal_" + l + "_full.png"), lookOf(f + "animal_" + l)) << l;
    }
}

// ---------------------------------------------------------------- text on pictures

class PictureText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        const assetgen::GeneratorOptions o;
        fonts.label = TTF_OpenFont(o.labelFont.c_str(), 24);
        fonts.text = TTF_OpenFont(o.textFont.c_str(), 24);
        ASSERT_NE(fonts.label, nullptr);
        ASSERT_NE(fonts.text, nullptr);
    }
    void TearDown() override {
        if (fonts.label) TTF_CloseFont(fonts.label);
        if (fonts.text) TTF_CloseFont(fonts.text);
        TTF_Quit();
    }
    // Where a picture holds text: the pixels that change when it is drawn with no fonts.
    std::vector<std::pair<int, int>> textPixels(const std::string& key, const std::string& file, int w, int h,
                                                bool isImage = false) {
        const assetgen::PlaceholderFonts none;
        assetgen::Canvas with = assetgen::drawPlaceholder(fonts, manifest(), key, file, w, h, isImage);
        assetgen::Canvas without = assetgen::drawPlaceholder(none, manifest(), key, file, w, h, isImage);
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 4;
                if (!std::equal(&with.pixels()[i], &with.pixels()[i] + 4, &without.pixels()[i])) out.emplace_back(x, y);
            }
        return out;
    }
    assetgen::PlaceholderFonts fonts;
};

TEST_F(PictureText, WhatAQuestionShowsCarriesNoTextAndTheAnswerButtonsKeepTheirNames) {
    // Game 3's still pictures peek through the hole; game 4's shadows lie on the curtain.
    std::vector<std::pair<std::string, std::string>> asked;  // sheet stem, frame
    for (const char* k : {"vesto", "tavo", "lirra", "tamuka", "kuno", "nessa", "zoppelle"})
        asked.emplace_back("game_Tavo01_03/data_card", std::string(k) + "_full.png");
    for (const char* k : {"vesto", "tavo", "grum", "kuno", "nessa", "zoppelle"})
        for (int pose : {1, 2}) asked.emplace_back("game_Tavo01_04/data_card", k + std::to_string(pose) + "_shadow.png");
    // Game 7's cards and colour friends: the odd one's name would point at it.
    for (const char* l : {"b", "c"})
        for (int n = 1; n <= 3; ++n)
            asked.emplace_back("game_Tavo01_07/data_item", std::string("catch_") + l + "_" + std::to_string(n) + ".png");
    for (const auto& k : manifest().skeletons) {
        if (k.stem.rfind("game_Tavo01_07/color_", 0) != 0) continue;
        const std::string file = k.stem.substr(k.stem.rfind('/') + 1);
        EXPECT_TRUE(textPixels(k.stem, file, k.width, k.height).empty()) << k.stem << " shows text";
    }
    std::map<std::string, assetgen::FrameEntry> frames;
    for (const auto& s : manifest().sheets)
        for (const auto& f : s.frames) frames[s.stem + "/" + f.name] = f;
    for (const auto& [stem, frame] : asked) {
        const std::string key = stem + "/" + frame;
        ASSERT_TRUE(frames.count(key)) << key;
        const auto& f = frames[key];
        EXPECT_TRUE(textPixels(key, frame, f.width, f.height).empty()) << key << " shows text";
        // And the pack holds that very picture.
        Picture p = frameOf(stem, frame);
        const assetgen::Canvas c = assetgen::drawPlaceholder(fonts, manifest(), key, frame, f.width, f.height, false);
        EXPECT_TRUE(p.rgba == c.pixels()) << key;
    }
    // The face buttons are the choices: they keep the friend's name.
    for (const char* key : {"game_Tavo01_03/data_card/f_tavo.png", "game_Tavo01_04/data_card/a_tavo.png"}) {
        const auto& f = frames[key];
        const std::string file = std::string(key).substr(std::string(key).rfind('/') + 1);
        EXPECT_GT(textPixels(key, file, f.width, f.height).size(), 200u) << key;
    }
}

TEST_F(PictureText, StretchedPanelsCarryNoTextAndKeepTheirFrameInTheOuterThirds) {
    int panels = 0;
    for (const auto& img : manifest().images) {
        if (img.path != "tooltip.png" && img.path != "image/toast/background.png") continue;
        SCOPED_TRACE(img.path);
        ++panels;
        const std::string file = img.path.substr(img.path.rfind('/') + 1);
        EXPECT_TRUE(textPixels(img.path, file, img.width, img.height, true).empty());
        // A nine-part panel stretches its middle: one colour there, the frame in the outer thirds.
        const assetgen::Canvas c = assetgen::drawPlaceholder(fonts, manifest(), img.path, file, img.width, img.height, true);
        const uint8_t* first = &c.pixels()[(static_cast<size_t>(img.height / 3) * img.width + img.width / 3) * 4];
        int other = 0;
        for (int y = img.height / 3; y < img.height * 2 / 3; ++y)
            for (int x = img.width / 3; x < img.width * 2 / 3; ++x)
                other += !std::equal(first, first + 4, &c.pixels()[(static_cast<size_t>(y) * img.width + x) * 4]);
        EXPECT_EQ(other, 0);
        EXPECT_EQ(first[3], 255) << "the middle is filled";
        const uint8_t* corner = &c.pixels()[(static_cast<size_t>(img.height / 2) * img.width + 1) * 4];
        EXPECT_FALSE(std::equal(first, first + 4, corner)) << "the frame shows at the edge";
    }
    EXPECT_EQ(panels, 2);
}

TEST_F(PictureText, NoPictureCarriesTextButTheWordsItsLookGivesAndEveryPictureHasALook) {
    // Text on a picture comes only from a look that carries words: a friend's name, a number,
    // the title, a banner's title. Never a file name.
    struct Item {
        std::string key, file;
        int w, h;
        bool image;
    };
    std::vector<Item> all;
    for (const auto& s : manifest().sheets)
        for (const auto& f : s.frames) all.push_back({s.stem + "/" + f.name, f.name, f.width, f.height, false});
    for (const auto& i : manifest().images)
        all.push_back({i.path, i.path.substr(i.path.rfind('/') + 1), i.width, i.height, true});
    for (const auto& k : manifest().skeletons) all.push_back({k.stem, k.stem.substr(k.stem.rfind('/') + 1), k.width, k.height, false});
    int withText = 0;
    for (const auto& item : all) {
        auto look = manifest().looks.find(item.key);
        ASSERT_NE(look, manifest().looks.end()) << item.key << " has no look";
        if (textPixels(item.key, item.file, item.w, item.h, item.image).empty()) continue;
        ++withText;
        const Look k = look->second.kind;
        EXPECT_TRUE(k == Look::Face || k == Look::Number || k == Look::Lettering || k == Look::Banner)
            << item.key << " shows text";
        const std::string stem = item.file.substr(0, item.file.rfind('.'));
        EXPECT_NE(look->second.text, stem) << item.key;
    }
    EXPECT_GT(withText, 100) << "the friends' names and the numbers are text";
}

TEST(PackLooks, GameSixsPlacesAreDottedOutlinesNothingLikeItsSticks) {
    const std::string sheet = "game_Tavo01_06/data_item";
    std::vector<std::array<int, 3>> sticks;
    for (char l : std::string("abc")) sticks.push_back(mainColour(frameOf(sheet, std::string("length_") + l + "_1.png")));
    for (char l : std::string("abc")) {
        SCOPED_TRACE(l);
        const Picture place = frameOf(sheet, std::string("length_") + l + "_2.png");
        ASSERT_GT(place.w, 0);
        int clear = 0, inked = 0, likeAStick = 0;
        for (int y = 0; y < place.h; ++y)
            for (int x = 0; x < place.w; ++x) {
                const uint8_t* p = place.at(x, y);
                if (p[3] == 0) {
                    ++clear;
                    continue;
                }
                ++inked;
                for (const auto& c : sticks)
                    likeAStick += std::abs(p[0] - c[0]) + std::abs(p[1] - c[1]) + std::abs(p[2] - c[2]) < 90;
            }
        // An outline: mostly clear inside, and broken (dots) along its long edges.
        EXPECT_GT(clear, 4 * inked);
        EXPECT_EQ(likeAStick, 0) << "an empty place in a stick's colour looks filled";
        int gaps = 0;
        for (int y = 0; y < place.h; ++y) {
            int inRow = 0;
            for (int x = 0; x < place.w; ++x) inRow += place.alphaAt(x, y) > 0;
            if (inRow > place.w / 4) gaps += inRow < place.w * 3 / 4;
        }
        EXPECT_GT(gaps, 0) << "the long edges are dotted, not solid";
        EXPECT_GT(inked, place.w / 2) << "the outline shows";
    }
}

// ---------------------------------------------------------------- telling friends apart

TEST(PackLooks, EachFriendsShadowAndGlimpseIsItsOwn) {
    // Game 4: a shadow shows only the head's outline; each of the six must be its own.
    const std::vector<std::string> four{"vesto", "tavo", "grum", "kuno", "nessa", "zoppelle"};
    for (int pose : {1, 2})
        for (size_t i = 0; i < four.size(); ++i)
            for (size_t j = i + 1; j < four.size(); ++j) {
                const Picture a = frameOf("game_Tavo01_04/data_card", four[i] + std::to_string(pose) + "_shadow.png");
                const Picture b = frameOf("game_Tavo01_04/data_card", four[j] + std::to_string(pose) + "_shadow.png");
                EXPECT_GT(differingShare(a, b), 0.03) << four[i] << " and " << four[j] << " cast one shadow";
            }
    // Game 3: through the hole a child sees a part of the head; each friend has a colour of its own.
    const std::vector<std::string> three{"vesto", "tavo", "lirra", "tamuka", "kuno", "nessa", "zoppelle"};
    std::vector<std::array<int, 3>> body;
    for (const auto& k : three) {
        Picture p = frameOf("game_Tavo01_03/data_card", k + "_full.png");
        // The head's colour: the most frequent colour in the picture's middle band.
        Picture middle = p;
        middle.h = p.h / 5;
        middle.rgba.assign(p.rgba.begin() + static_cast<long>(p.w) * (p.h * 2 / 5) * 4,
                           p.rgba.begin() + static_cast<long>(p.w) * (p.h * 3 / 5) * 4);
        middle.h = p.h * 3 / 5 - p.h * 2 / 5;
        body.push_back(mainColour(middle));
    }
    for (size_t i = 0; i < three.size(); ++i)
        for (size_t j = i + 1; j < three.size(); ++j) {
            const int d = std::abs(body[i][0] - body[j][0]) + std::abs(body[i][1] - body[j][1]) + std::abs(body[i][2] - body[j][2]);
            EXPECT_GT(d, 60) << three[i] << " and " << three[j] << " look alike through the hole";
        }
}

// ---------------------------------------------------------------- the peek hole

TEST(PackLooks, TheHolesFrameIsARingOpenOverTheWholeHole) {
    const std::string sheet = "game_Tavo01_03/data_card";
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        Picture hole = frameOf(sheet, "b_" + std::to_string(n) + ".png");
        Picture rim = frameOf(sheet, "c_" + std::to_string(n) + ".png");
        ASSERT_GT(hole.w, 0);
        ASSERT_GT(rim.w, 0);
        // Both centred on the spot: how much of what the hole cuts the frame leaves open.
        const int dx = (rim.w - hole.w) / 2, dy = (rim.h - hole.h) / 2;
        int cut = 0, open = 0;
        for (int y = 0; y < hole.h; ++y)
            for (int x = 0; x < hole.w; ++x) {
                if (hole.at(x, y)[3] < 255) continue;
                ++cut;
                const int rx = x + dx, ry = y + dy;
                const bool covered = rx >= 0 && ry >= 0 && rx < rim.w && ry < rim.h && rim.at(rx, ry)[3] > 0;
                open += !covered;
            }
        EXPECT_GT(cut, hole.w * hole.h * 3 / 4) << "the hole is a disc filling its box";
        EXPECT_GT(open, cut * 9 / 10) << "the frame covers the hole";
        // The frame rings the hole: it is drawn all round it, just outside.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{rim.w / 2, dy + 1}, {rim.w / 2, rim.h - dy - 2},
                                                                 {dx + 1, rim.h / 2}, {rim.w - dx - 2, rim.h / 2}})
            EXPECT_EQ(rim.at(x, y)[3], 255) << x << "," << y;
    }
}

// ---------------------------------------------------------------- ending texts over reward cards

TEST(PackLooks, EndingTextsOverRewardCardsTakeOneLineAndTheCheckNamesOneThatDoesNot) {
    // Games 3 and 4 lay five reward cards under the ending text's second line.
    for (const char* folder : {"game_Tavo01_03/", "game_Tavo01_04/"}) {
        const assetgen::TextsEntry* t = nullptr;
        for (const auto& e : manifest().texts)
            if (e.folder == folder) t = &e;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->edTextLines, 1) << folder;
        rapidjson::Document d;
        const std::string json = readFile(inPack(t->jsonPath()));
        d.Parse(json.c_str(), json.size());
        ASSERT_TRUE(d.IsObject() && d.HasMember("edText") && d["edText"].IsString()) << folder;
        EXPECT_EQ(std::string(d["edText"].GetString()).find('\n'), std::string::npos) << folder;
    }

    TempDir dir;
    copyPack(dir.path());
    const std::string path = dir.path() + "/game_Tavo01_04/strings.json";
    writeFile(path, "{\"edText\": \"그림자만 보고도\\n친구를 척척 맞혔어요!\"}");
    std::vector<std::string> lines;
    EXPECT_EQ(runCheck(dir.path(), lines), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "game_Tavo01_04/strings.json: edText has 2 lines; line 2 would run behind the game's reward cards: it "
              "must fit on 1 line");
    // Game 1 has no cards: two lines are its own business.
    lines.clear();
    copyPack(dir.path());
    writeFile(dir.path() + "/game_Tavo01_01/strings.json", "{\"edText\": \"알록달록\\n자동차\"}");
    EXPECT_EQ(runCheck(dir.path(), lines), 0);
    EXPECT_TRUE(lines.empty());
}

TEST(PackLooks, APictureWithoutALookOrWithALookThereIsNoDrawingForIsAGenerationError) {
    assetgen::Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest("folder g/\nimage plain.png 20x20\nimage odd.png 20x20\nimage ok.png 20x20\n"
                                        "image flag.png 40x20\nsheet s\n  frame f.png 10x10\nlook odd.png icon kite\n"
                                        "look ok.png icon home\nlook s/f.png thing cart\nlook flag.png banner flower\n",
                                        m, error))
        << error;
    TempDir dir;
    std::vector<std::string> errors;
    EXPECT_FALSE(assetgen::generatePack(m, dir.path(), assetgen::GeneratorOptions(), errors));
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "g/flag.png: no drawing of \"flower\" for its look",
                          "g/odd.png: no drawing of \"kite\" for its look",
                          "g/plain.png: no look: the manifest must say what the picture is",
                      }));
    // The rest is still drawn.
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/g/ok.png"));
}

TEST(PackLooks, AnEndingTextTooLongForItsLinesIsAGenerationError) {
    assetgen::Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest("font myfont.ttf NanumGothicBold.ttf\nlinewidth edtext myfont.ttf 38 300\n"
                                        "folder g/\ntexts\n  edlines 1\n  edtext 그림 뒤에 숨어 있던 친구들을 모두 찾았어요!\n",
                                        m, error))
        << error;
    TempDir dir;
    std::vector<std::string> errors;
    EXPECT_FALSE(assetgen::generatePack(m, dir.path(), assetgen::GeneratorOptions(), errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("g/strings.json: the ending text takes ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("the game has room for 1"), std::string::npos) << errors[0];
}

TEST(PackLooks, NotesOnPicturesNameTheirLineWhenMalformed) {
    const struct {
        const char* line;
        const char* says;
    } bad[] = {
        {"clear s/x.png middle 4", "clear takes PICTURE top|bottom POINTS"},
        {"covered s/x.png bottom", "covered takes PICTURE bottom POINTS"},
        {"ink s/x.png red", "ink takes PICTURE RRGGBB[/RRGGBB]..."},
        {"secret s/x.png extra", "secret takes PICTURE"},
        {"stretched s/nothing.png", "look names no frame, picture or skeleton g/s/nothing.png"},
        {"presents s/x 1 tip p q", "presents takes SHEET/PREFIX COUNT KEY FRIEND1 FRIEND2"},
    };
    for (const auto& b : bad) {
        assetgen::Manifest m;
        std::string error;
        EXPECT_FALSE(assetgen::parseManifest(std::string("folder g/\nsheet s\n  frame x.png 4x4\n") + b.line + "\n", m, error))
            << b.line;
        EXPECT_EQ(error, std::string("manifest line 4: ") + b.says) << b.line;
    }
    assetgen::Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest("folder g/\nsheet s\n  frame x.png 4x4\nclear s/x.png top 3\ncovered s/x.png bottom 2\n"
                                        "ink s/x.png 363636 ffffff/c8c8c8\nsecret s/x.png\n",
                                        m, error))
        << error;
    const auto& n = m.notes["g/s/x.png"];
    EXPECT_EQ(n.clearTop, 3);
    EXPECT_EQ(n.coveredBottom, 2);
    EXPECT_TRUE(n.secret);
    ASSERT_EQ(n.inks.size(), 2u);
    EXPECT_EQ(n.inks[1].fill, 0xffffffu);
    EXPECT_TRUE(n.inks[1].outlined);
    EXPECT_EQ(n.inks[1].outline, 0xc8c8c8u);
}

}  // namespace
