// The delivery checker and the app judge a pack by one set of rules: each kind of damage the
// app refuses or will not draw, put into a copy of the pack, is named by `assetgen --check`
// and met by the app's own loader.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <functional>

#include "Checker.h"
#include "HeadlessDriver.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "core/Renderer.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "skeleton/SkeletonNode.h"

using namespace contenttest;

namespace {

// Replaces the text of the frame's textureRect.
void setFrameRect(const std::string& plist, const std::string& frame, const std::string& rect) {
    // The sheet is edited as text and not parsed and written back, so every byte outside the one
    // value stays as it was.
    std::string text = readFile(plist);
    size_t at = text.find("<key>" + frame + "</key>");
    ASSERT_NE(at, std::string::npos) << frame;
    // The search goes on from the frame's own key, so the first textureRect found is that frame's
    // and not an earlier one's.
    at = text.find("<key>textureRect</key>", at);
    // The 8 is the length of the opening string tag: open stands on the value's first character
    // and close just past its last.
    size_t open = text.find("<string>", at) + 8, close = text.find("</string>", open);
    text.replace(open, close - open, rect);
    writeFile(plist, text);
}

// Writes a one-colour picture of exactly the given size. A failed ASSERT here leaves only this
// helper; the test that called it goes on.
void writeWidePng(const std::string& path, int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    // The colour's first and last bytes are both ff, so the picture is opaque whichever end of the
    // number the machine stores first.
    SDL_FillRect(s, nullptr, 0xff8040ffu);
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// Counts what a node hands the renderer.
class CountingRenderer : public engine::Renderer {
public:
    // Adds up over both kinds of triangle call and is never reset, so use a fresh renderer for
    // each measurement.
    int triangles = 0;
    void drawSolidRect(const engine::AffineTransform&, const engine::Rect&, const engine::Color4B&) override {}
    void drawTriangles(engine::Texture2D*, const engine::TexturedVertex*, int, const int*, int indexCount,
                       engine::BlendMode) override {
        // Three indices make a triangle: a call with 12 indices adds 4.
        triangles += indexCount / 3;
    }
    void drawTrianglesBlended(engine::Texture2D*, const engine::TexturedVertex*, int, const int*, int indexCount,
                              const engine::BlendFunc&) override {
        triangles += indexCount / 3;
    }
};

// Draws the node twice after one update and returns the sum, so 0 means that neither draw gave the
// renderer a triangle. The second draw also gives a message a chance to repeat, which the case
// that counts its log lines relies on.
int trianglesDrawn(skeleton::SkeletonNode* node) {
    CountingRenderer r;
    node->update(0.1f);
    node->draw(&r, engine::AffineTransform());
    node->draw(&r, engine::AffineTransform());
    return r.triangles;
}

// Relative to the pack's folder, so the same text serves as a path inside the copy, as the name
// the app looks up and as the start of the checker's line.
const char* const kSheet = "game_Tavo01_01/data_item.plist";

// One kind of damage and how both sides must meet it. Every breakIt runs on the same copy before
// anything is checked, so a new case needs a file or a frame that no other case touches.
struct Case {
    std::string what;
    // The folder comes without a trailing slash.
    std::function<void(const std::string& dir)> breakIt;
    std::string reportedFile;  // the checker's line starts with it
    std::string reported;      // and holds this
    // The app's loader on the broken copy (the pack's folder is the search path).
    std::function<void()> appMeetsIt;
};

// Lists the frame names through the app's own sheet reader, in the reader's order. Whether the
// read succeeded is not looked at here; the caller demands at least three names instead.
std::vector<std::string> framesOf(const std::string& plist) {
    std::string bytes = readFile(plist);
    engine::SheetData sheet;
    std::string why;
    engine::SpriteFrameCache::readSheet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &sheet, &why);
    std::vector<std::string> names;
    for (const auto& f : sheet.frames) names.push_back(f.name);
    return names;
}

// Names are relative, so the search path must already point at the copy when this is called. Gives
// null for a skeleton the app refuses.
skeleton::SkeletonNode* loadSkeleton(const std::string& stem) {
    return skeleton::SkeletonNode::createWithFile("game_Tavo01_01/" + stem + ".json",
                                                  "game_Tavo01_01/" + stem + ".atlas");
}

void expectRefused(const std::string& stem) { EXPECT_EQ(loadSkeleton(stem), nullptr) << stem; }

// One copy takes all the damage, one checker run lists it, and only then does the app side start
// and each case compare the two.
TEST(AppRules, WhatTheCheckerPassesTheAppCanUseAndWhatTheAppRefusesTheCheckerNames) {
    TempDir dir;
    copyPack(dir.path());
    // Read from the pack the copy was made from, before any damage. Frames 0 to 2 are broken
    // below; the rest serve as the whole ones that must still load.
    const std::vector<std::string> frames = framesOf(inPack(kSheet));
    ASSERT_GE(frames.size(), 3u);
    // Returns a reference into the document, so what a case assigns through it changes the JSON
    // that is written back.
    auto bone = [](rapidjson::Document& j, size_t i) -> rapidjson::Value& { return j["bones"][rapidjson::SizeType(i)]; };

    const std::vector<Case> cases = {
        {"a sheet picture wider than the app takes",
         [](const std::string& d) { writeWidePng(d + "/img_effect.png", 2049, 16); }, "img_effect.png",
         "the app refuses it",
         [] { EXPECT_FALSE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("img_effect.plist")); }},
        {"a picture wider than the app takes",
         [](const std::string& d) { writeWidePng(d + "/tavo_title.png", 4096, 8); }, "tavo_title.png",
         "the app refuses it", [] { EXPECT_EQ(engine::TextureCache::getInstance()->addImage("tavo_title.png"), nullptr); }},
        {"a frame of zero width",
         [&](const std::string& d) { setFrameRect(d + "/" + kSheet, frames[0], "{{0,0},{0,10}}"); }, kSheet,
         "frame " + frames[0] + " has no size",
         [&] { EXPECT_EQ(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frames[0]), nullptr); }},
        {"a frame of negative width",
         [&](const std::string& d) { setFrameRect(d + "/" + kSheet, frames[1], "{{10,10},{-5,8}}"); }, kSheet,
         "frame " + frames[1] + " has no size",
         [&] { EXPECT_EQ(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frames[1]), nullptr); }},
        {"a frame at 1e308",
         [&](const std::string& d) { setFrameRect(d + "/" + kSheet, frames[2], "{{1e308,0},{10,10}}"); }, kSheet,
         "frame " + frames[2] + " cannot be read",
         [&] { EXPECT_EQ(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frames[2]), nullptr); }},
        {"a skeleton with no bones",
         [](const std::string& d) {
             // The key stays, with an empty array: the case is a skeleton of no bones, not a file
             // lacking the member.
             editJson(d + "/game_Tavo01_01/bus_black.json", [](rapidjson::Document& j) { j["bones"].Clear(); });
         },
         "game_Tavo01_01/bus_black.json", "the app refuses it", [] { expectRefused("bus_black"); }},
        {"a bone its own parent",
         [&](const std::string& d) {
             // The name given must be that of bone 1 itself, or the case would no longer be a
             // loop.
             editJson(d + "/game_Tavo01_01/bus_blue.json",
                      [&](rapidjson::Document& j) { bone(j, 1)["parent"].SetString("body"); });
         },
         "game_Tavo01_01/bus_blue.json", "the app refuses it", [] { expectRefused("bus_blue"); }},
        {"a slot without a bone",
         [](const std::string& d) {
             editJson(d + "/game_Tavo01_01/bus_green.json",
                      [](rapidjson::Document& j) { j["slots"][0].RemoveMember("bone"); });
         },
         "game_Tavo01_01/bus_green.json", "the app refuses it", [] { expectRefused("bus_green"); }},
        {"a bone at 1e308",
         [&](const std::string& d) {
             // Finite as a double and valid JSON, yet far beyond the largest float, about 3.4e38.
             editJson(d + "/game_Tavo01_01/bus_red.json",
                      [&](rapidjson::Document& j) { bone(j, 1)["x"].SetDouble(1e308); });
         },
         "game_Tavo01_01/bus_red.json", "the app refuses it", [] { expectRefused("bus_red"); }},
        {"an atlas region outside its page",
         [](const std::string& d) {
             std::string atlas = readFile(d + "/game_Tavo01_01/bus_white.atlas");
             size_t at = atlas.find("xy: 0, 0");
             ASSERT_NE(at, std::string::npos);
             // Only the first region placed at 0, 0 moves, to x = 150. The 8 is the length of the
             // text replaced; the new text is longer.
             atlas.replace(at, 8, "xy: 150, 0");
             writeFile(d + "/game_Tavo01_01/bus_white.atlas", atlas);
         },
         "game_Tavo01_01/bus_white.atlas", "lies outside its page",
         [] {
             // The capture starts before the load because the message is counted before anything
             // is drawn.
             support::LogCapture logs;
             skeleton::SkeletonNode* node = loadSkeleton("bus_white");
             // Unlike the refused skeletons this one must load; only its drawing comes to nothing.
             ASSERT_NE(node, nullptr);
             EXPECT_EQ(logs.count("lies outside its page; not drawn"), 1u);
             EXPECT_EQ(trianglesDrawn(node), 0);
         }},
        {"bone scales that overflow to infinity",
         [&](const std::string& d) {
             editJson(d + "/game_Tavo01_01/bus_yellow.json", [&](rapidjson::Document& j) {
                 // Each scale alone fits a float. Multiplied from parent to child, two of them
                 // make 1e60, which does not, so a single scaled bone would not show the case.
                 for (size_t i = 0; i < 2; ++i) {
                     // Assigning a rapidjson value moves it and leaves the source null, so each
                     // bone needs a new one.
                     rapidjson::Value scale(1e30);
                     if (bone(j, i).HasMember("scaleX")) bone(j, i)["scaleX"] = scale;
                     else bone(j, i).AddMember("scaleX", scale, j.GetAllocator());
                 }
             });
         },
         "game_Tavo01_01/bus_yellow.json", "not finite",
         [] {
             support::LogCapture logs;
             skeleton::SkeletonNode* node = loadSkeleton("bus_yellow");
             ASSERT_NE(node, nullptr);
             // Must come before the count: these two draws are the frames over which the message
             // may appear just once.
             EXPECT_EQ(trianglesDrawn(node), 0);
             EXPECT_EQ(logs.count("not finite"), 1u) << "said once, however many frames";
         }},
        {"a font cut short",
         [](const std::string& d) {
             const std::string whole = readFile(d + "/myfont1.ttf");
             writeFile(d + "/myfont1.ttf", whole.substr(0, whole.size() / 2));
         },
         "myfont1.ttf", "the app cannot draw with it: it is cut short",
         [] {
             support::LogCapture logs;
             // The fallback list is shared by all labels, so it is set for this one and emptied
             // straight after. The damaged font is still the one asked for.
             engine::Label::setFallbackFonts({"myfont.ttf"});
             engine::Label* label = engine::Label::createWithTTF("가나다", "myfont1.ttf", 24);
             engine::Label::setFallbackFonts({});
             ASSERT_NE(label, nullptr);
             const engine::Image* img = label->getTexture() ? label->getTexture()->getImage() : nullptr;
             ASSERT_NE(img, nullptr);
             // Counts pixels that are not fully transparent, to show that text was really drawn
             // and not just that a label came back.
             size_t lit = 0;
             for (int y = 0; y < img->height(); ++y)
                 for (int x = 0; x < img->width(); ++x) lit += img->pixel(x, y).a > 0;
             EXPECT_GT(lit, 50u);
             EXPECT_EQ(logs.count("myfont1.ttf is damaged"), 1u);
         }},
    };
    for (const Case& c : cases) c.breakIt(dir.path());

    std::vector<std::string> lines = assetgen::checkPack(manifest(), dir.path());
    assetgen::closeAudio();
    auto engineDriver = std::make_unique<engine::HeadlessDriver>();
    // The copy is the only search path, so a damaged file cannot be quietly replaced by the whole
    // one from the source pack.
    engine::FileUtils::getInstance()->setSearchPaths({dir.path()});
    // The sheet must load although three of its frames are bad. The frame cases then look in the
    // cache this fills, so it has to come before them.
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = c.reportedFile + ": ";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return l.compare(0, prefix.size(), prefix) == 0 &&
                                           l.find(c.reported) != std::string::npos;
                                }))
            << "the checker does not name it";
        c.appMeetsIt();
    }
    // The frames left whole still load: only the damage is refused.
    for (size_t i = 3; i < frames.size(); ++i)
        EXPECT_NE(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frames[i]), nullptr) << frames[i];
    // And nothing else in the copy is named.
    for (const std::string& l : lines) {
        // Compares the file name and the two characters of the colon and space after it. A second
        // line about a damaged file passes; a line about any other file does not.
        bool known = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
            return l.compare(0, c.reportedFile.size() + 2, c.reportedFile + ": ") == 0;
        });
        EXPECT_TRUE(known) << "reported besides: " << l;
    }
    // These are shared by the whole process and were filled from the temporary copy, so they are
    // emptied for later tests, while the engine driver still lives.
    engine::SpriteFrameCache::destroyInstance();
    engine::TextureCache::destroyInstance();
    engine::Label::purgeFontCache();
    engine::FileUtils::destroyInstance();
}

}  // namespace
