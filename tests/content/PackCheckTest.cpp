// assetgen --check: what a delivery lacks or has in the wrong shape, and nothing else.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Checker.h"
#include "PackFixture.h"

using namespace contenttest;

namespace {

// Cuts out the frame's key together with its value, so the plist stays well formed.
void removeFrame(const std::string& plist, const std::string& frame) {
    std::string text = readFile(plist);
    size_t at = text.find("<key>" + frame + "</key>");
    ASSERT_NE(at, std::string::npos);
    size_t end = text.find("</dict>", at);
    ASSERT_NE(end, std::string::npos);
    // The 7 is the length of the closing dict tag. The cut ends at the first such tag, so a
    // frame's entry must hold no dict of its own.
    text.erase(at, end + 7 - at);
    writeFile(plist, text);
}

// Game 1's ending text in one line, measured as the checker measures it.
int oneLineWidth() {
    // Starts the font library only if nobody has yet. If it or the font fails to open, the width
    // stays 0.
    bool up = TTF_WasInit() || TTF_Init() == 0;
    TTF_Font* f = up ? TTF_OpenFont(inPack("myfont.ttf").c_str(), 38) : nullptr;
    int w = 0, h = 0;
    for (const auto& t : manifest().texts)
        if (f && t.folder == "game_Tavo01_01/") TTF_SizeUTF8(f, t.edText.c_str(), &w, &h);
    if (f) TTF_CloseFont(f);
    return w;
}

// The baseline for the tests below: they expect exact lists, which hold only if the undamaged pack
// gives no line.
TEST(PackCheck, TheGeneratedPackHasNoProblems) {
    std::vector<std::string> lines;
    EXPECT_EQ(runCheck(packDir(), lines), 0);
    // The message is built only when the check fails, so there is a first line to show.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(PackCheck, NamesExactlyTheRemovedFrameAndAnimation) {
    TempDir dir;
    copyPack(dir.path());
    removeFrame(dir.path() + "/game_Tavo01_01/data_item.plist", "x.png");
    editJson(dir.path() + "/game_Tavo01_01/a_grum.json",
             [](rapidjson::Document& d) { d["animations"].RemoveMember("2"); });

    std::vector<std::string> lines;
    EXPECT_EQ(runCheck(dir.path(), lines), 1);
    // Sorted so that the order in which the checker visits files does not matter; the expected
    // list is written in sorted order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"game_Tavo01_01/a_grum.json: missing animation 2",
                                               "game_Tavo01_01/data_item.plist: missing frame x.png"}));
}

// All breaks go into one copy, and the checker's lines must match the expected ones in both
// directions.
TEST(PackCheck, FindsEachKindOfWrongShape) {
    TempDir dir;
    copyPack(dir.path());
    const std::string d = dir.path() + "/";
    namespace fs = std::filesystem;
    // Here the expected text is the whole line, not a part of it. Each case needs its own file,
    // and must not break one that another case copies from, such as tavo_title.png.
    struct Case {
        std::function<void()> breakIt;
        std::string expected;
    };
    // The expected texts are made here, before any break runs, so the one-line width is measured
    // on its own and not taken from the checker.
    const Case cases[] = {
        {[&] { fs::remove(d + "sound/back.mp3"); }, "sound/back.mp3: missing file"},
        {[&] { fs::copy_file(d + "game_Tavo01_02/44_1.mp3", d + "game_Tavo01_02/narr_1.mp3",
                             fs::copy_options::overwrite_existing); },
         "game_Tavo01_02/narr_1.mp3: lasts 1.00 s, must last 3.50 s (within 5 %)"},
        {[&] { fs::resize_file(d + "sound/play0.mp3", 17u << 20); },
         "sound/play0.mp3: 17.0 MB, more than a sound may have (16 MB)"},
        {[&] { fs::copy_file(d + "tavo_title.png", d + "game_Tavo01_03/bg.jpg", fs::copy_options::overwrite_existing); },
         "game_Tavo01_03/bg.jpg: is 420x70, must be 1024x614"},
        {[&] { fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", d + "myfont1.ttf",
                             fs::copy_options::overwrite_existing); },
         "myfont1.ttf: has no Korean glyphs"},
        {[&] {
             std::string x = readFile(d + "game_Tavo01_07/strings_game.xml");
             size_t at = x.find("  <key>tooltip3</key>");
             // Removes the key and its string. The 10 is the nine characters of the closing tag
             // and the one after it.
             x.erase(at, x.find("</string>", at) + 10 - at);
             writeFile(d + "game_Tavo01_07/strings_game.xml", x);
         },
         "game_Tavo01_07/strings_game.xml: missing key tooltip3"},
        {[&] {
             editJson(d + "game_Tavo01_07/animal_c.json", [](rapidjson::Document& j) {
                 auto& slots = j["slots"];
                 for (auto it = slots.Begin(); it != slots.End(); ++it)
                     if (std::string((*it)["name"].GetString()) == "shadow") {
                         slots.Erase(it);
                         // Erasing shifts the later slots and would upset the iteration, so the
                         // loop ends at once. Only the slot goes; the skin's mention of it stays
                         // and causes a second line.
                         break;
                     }
             });
         },
         "game_Tavo01_07/animal_c.json: missing slot shadow"},
        {[&] { writeFile(d + "img_loading.plist", readFile(d + "img_loading.plist").substr(0, 200)); },
         "img_loading.plist: not a readable plist"},
        {[&] { writeFile(d + "twinkle.png", "\x89PNG garbage"); }, "twinkle.png: not a readable picture"},
        {[&] { writeFile(d + "game_Tavo01_05/strings.json", "{\"other\": 1}"); },
         "game_Tavo01_05/strings.json: missing text edText"},
        {[&] {
             // The ending text in one line, as the art team might deliver it.
             std::string j = readFile(d + "game_Tavo01_01/strings.json");
             // Looks for a backslash followed by an n, the JSON escape as it stands in the file,
             // not a real line break. Each pair becomes one space.
             size_t at = 0;
             while ((at = j.find("\\n", at)) != std::string::npos) j.replace(at, 2, " ");
             writeFile(d + "game_Tavo01_01/strings.json", j);
         },
         "game_Tavo01_01/strings.json: edText line 1 is " + std::to_string(oneLineWidth()) +
             " points wide in myfont.ttf at 38, must fit in 860"},
        {[&] { fs::remove(d + "game_Tavo01_04/grum2.atlas"); }, "game_Tavo01_04/grum2.atlas: missing file"},
        // Nested a million deep: refused, not a stack overflow.
        {[&] { writeFile(d + "game_Tavo01_03/kuno.json", "{\"a\":" + std::string(1000000, '[')); },
         "game_Tavo01_03/kuno.json: not a skeleton JSON file"},
        {[&] { writeFile(d + "game_Tavo01_03/strings.json", "{\"a\":" + std::string(1000000, '[')); },
         "game_Tavo01_03/strings.json: not a JSON object"},
        {[&] { fs::remove(d + "game_Tavo01_06/seesaw_kuno.png"); },
         "game_Tavo01_06/seesaw_kuno.png: missing file (atlas page)"},
        {[&] { writeFile(d + "game_Tavo01_08/narr_ed.mp3", "not a sound"); },
         "game_Tavo01_08/narr_ed.mp3: cannot be decoded"},
    };
    for (const auto& c : cases) c.breakIt();

    // Called directly and not through a helper, so only the lines are judged here, not an exit
    // code.
    std::vector<std::string> lines = assetgen::checkPack(manifest(), dir.path());
    assetgen::closeAudio();
    // The failed decodes left SDL's per-thread error text behind.
    SDL_Quit();
    // What follows from a break as the app loads the file: the skin still names the slot.
    std::vector<std::string> expected = {"game_Tavo01_07/animal_c.json: the app refuses it: skin default: no slot shadow"};
    // Sixteen cases and the one consequence above make 17 lines.
    for (const auto& c : cases) expected.push_back(c.expected);
    for (const auto& e : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << "not reported: " << e;
    // Catches a line reported twice, which the searches in either direction would let through.
    EXPECT_EQ(lines.size(), expected.size());
    for (const auto& l : lines)
        if (std::find(expected.begin(), expected.end(), l) == expected.end()) ADD_FAILURE() << "reported besides: " << l;
}

// Two failures with different codes: a folder that is not there gives 1, like a pack with
// problems, and a manifest that cannot be used gives 2.
TEST(PackCheck, AMissingFolderOrBadManifestIsNotAClean) {
    std::vector<std::string> lines;
    EXPECT_EQ(runCheck("/nonexistent/delivery", lines), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "/nonexistent/delivery: not a folder");

    TempDir dir;
    // The path climbs out of the pack's folder, which is what makes this manifest bad.
    writeFile(dir.path() + "/bad.manifest", "image ../outside.png 1x1\n");
    // Runs the real program, since its exit code is what is tested. The quotes keep paths with
    // spaces whole.
    std::string cmd = std::string("'") + TAVO_ASSETGEN + "' --check '" + packDir() + "' '" + dir.path() +
                      "/bad.manifest' >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // The value from system is a wait status, not the exit code: on Linux an exit with 2 arrives
    // as 512.
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
