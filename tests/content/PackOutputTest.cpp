// What the generator writes: sheets, pictures, skeletons, sounds, fonts and story texts in
// the shapes the manifest gives, read back with independent readers.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Generator.h"
#include "Placeholder.h"
#include "PackFixture.h"

using namespace contenttest;

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    uint8_t alphaAt(int x, int y) const { return rgba[(static_cast<size_t>(y) * w + x) * 4 + 3]; }
};

bool loadPicture(const std::string& path, Picture& out) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out.w = c->w;
    out.h = c->h;
    out.rgba.resize(static_cast<size_t>(c->w) * c->h * 4);
    for (int y = 0; y < c->h; ++y)
        std::copy_n(static_cast<uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch, c->w * 4,
                    &out.rgba[static_cast<size_t>(y) * c->w * 4]);
    SDL_FreeSurface(c);
    return true;
}

std::vector<int> numbers(const std::string& s) {
    std::vector<int> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            char* end = nullptr;
            out.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// key -> value element of a plist dict
std::map<std::string, pugi::xml_node> entries(pugi::xml_node dict) {
    std::map<std::string, pugi::xml_node> out;
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) out[k.text().get()] = k.next_sibling();
    return out;
}

TEST(PackSheets, PlistsDescribeTheirPngInFormat3WithTheManifestFrames) {
    for (const auto& sheet : manifest().sheets) {
        SCOPED_TRACE(sheet.plistPath());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(inPack(sheet.plistPath()).c_str()));
        auto top = entries(doc.child("plist").child("dict"));
        ASSERT_TRUE(top.count("frames") && top.count("metadata"));
        auto meta = entries(top["metadata"]);
        EXPECT_EQ(meta["format"].text().as_int(), 3);
        std::string png = sheet.pngPath().substr(sheet.pngPath().rfind('/') + 1);
        EXPECT_EQ(std::string(meta["textureFileName"].text().get()), png);
        Picture page;
        ASSERT_TRUE(loadPicture(inPack(sheet.pngPath()), page));
        EXPECT_EQ(numbers(meta["size"].text().get()), (std::vector<int>{page.w, page.h}));
        // Older phone GPUs take textures up to 2048 pixels a side.
        EXPECT_LE(std::max(page.w, page.h), 2048);

        auto frames = entries(top["frames"]);
        EXPECT_EQ(frames.size(), sheet.frames.size());
        std::vector<std::vector<int>> rects;
        for (const auto& f : sheet.frames) {
            ASSERT_TRUE(frames.count(f.name)) << f.name;
            auto d = entries(frames[f.name]);
            for (const char* key : {"spriteOffset", "spriteSize", "spriteSourceSize", "textureRect", "textureRotated"})
                EXPECT_TRUE(d.count(key)) << f.name << " lacks " << key;
            EXPECT_EQ(std::string(d["textureRotated"].name()), "false");
            std::vector<int> r = numbers(d["textureRect"].text().get());
            ASSERT_EQ(r.size(), 4u);
            EXPECT_EQ(r[2], f.width) << f.name;
            EXPECT_EQ(r[3], f.height) << f.name;
            EXPECT_EQ(numbers(d["spriteSourceSize"].text().get()), (std::vector<int>{f.width, f.height}));
            ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= page.w && r[1] + r[3] <= page.h) << f.name;
            // The placeholder fills its rectangle; a mark or shadow crosses its middle row.
            int drawn = 0;
            for (int x = r[0]; x < r[0] + r[2]; ++x) drawn += page.alphaAt(x, r[1] + r[3] / 2) > 0;
            EXPECT_GE(drawn, r[2] / 5) << f.name;
            if (assetgen::fillsItsBox(manifest(), sheet.stem + "/" + f.name)) {
                EXPECT_EQ(page.alphaAt(r[0], r[1]), 255) << f.name;
                EXPECT_EQ(page.alphaAt(r[0] + r[2] - 1, r[1] + r[3] - 1), 255) << f.name;
            }
            for (const auto& o : rects)
                EXPECT_FALSE(r[0] < o[0] + o[2] && o[0] < r[0] + r[2] && r[1] < o[1] + o[3] && o[1] < r[1] + r[3])
                    << f.name << " overlaps another frame";
            rects.push_back(r);
        }
    }
}

TEST(PackImages, HaveTheManifestSizesAndJpegsAreRealJpeg) {
    for (const auto& img : manifest().images) {
        Picture p;
        ASSERT_TRUE(loadPicture(inPack(img.path), p)) << img.path;
        EXPECT_EQ(p.w, img.width) << img.path;
        EXPECT_EQ(p.h, img.height) << img.path;
        std::string head = readFile(inPack(img.path)).substr(0, 4);
        if (img.path.substr(img.path.size() - 4) == ".jpg")
            EXPECT_EQ(head.substr(0, 3), "\xFF\xD8\xFF") << img.path;
        else
            EXPECT_EQ(head, "\x89PNG") << img.path;
    }
}

class PackSounds : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    }
    void TearDown() override {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_F(PackSounds, DecodeToTheManifestLength) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    for (const auto& s : manifest().sounds) {
        std::string bytes = readFile(inPack(s.path));
        ASSERT_GE(bytes.size(), 4u) << s.path;
        // An MP3 stream (frame sync or an ID3 tag), not a WAV renamed.
        EXPECT_TRUE(bytes.compare(0, 3, "ID3") == 0 ||
                    (static_cast<uint8_t>(bytes[0]) == 0xFF && (static_cast<uint8_t>(bytes[1]) & 0xE0) == 0xE0))
            << s.path;
        Mix_Chunk* c = Mix_LoadWAV(inPack(s.path).c_str());
        ASSERT_NE(c, nullptr) << s.path << ": " << Mix_GetError();
        double seconds = static_cast<double>(c->alen) / (rate * channels * (SDL_AUDIO_BITSIZE(format) / 8));
        Mix_FreeChunk(c);
        EXPECT_NEAR(seconds, s.seconds, 0.05 * s.seconds) << s.path;
    }
}

double lastKeyTime(const rapidjson::Value& timelines) {
    double last = 0;
    for (const auto& tl : timelines.GetObject())
        for (const auto& key : tl.value.GetArray())
            if (key.HasMember("time")) last = std::max(last, key["time"].GetDouble());
    return last;
}

TEST(PackSkeletons, AnimationsHaveTheListedNamesLengthsAndMove) {
    for (const auto& sk : manifest().skeletons) {
        SCOPED_TRACE(sk.jsonPath());
        std::string json = readFile(inPack(sk.jsonPath()));
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(doc.HasMember("animations") && doc["animations"].IsObject());
        const auto& anims = doc["animations"];
        EXPECT_EQ(anims.MemberCount(), sk.animations.size());
        for (const auto& a : sk.animations) {
            ASSERT_TRUE(anims.HasMember(a.name.c_str())) << a.name;
            const auto& bones = anims[a.name.c_str()]["bones"];
            double length = 0;
            bool moves = false;
            for (const auto& bone : bones.GetObject()) {
                length = std::max(length, lastKeyTime(bone.value));
                if (bone.value.HasMember("rotate"))
                    for (const auto& k : bone.value["rotate"].GetArray())
                        moves = moves || std::fabs(k["angle"].GetDouble()) >= 3;
            }
            EXPECT_NEAR(length, a.seconds, 1e-4) << a.name;
            EXPECT_TRUE(moves) << a.name << " does not visibly move";
        }
        std::set<std::string> slots;
        for (const auto& s : doc["slots"].GetArray()) slots.insert(s["name"].GetString());
        for (const auto& s : sk.extraSlots) EXPECT_TRUE(slots.count(s)) << "slot " << s;

        // The atlas: its page is the png beside it, and every skin attachment is a region of it.
        std::string atlas = readFile(inPack(sk.atlasPath()));
        std::string png = sk.pngPath().substr(sk.pngPath().rfind('/') + 1);
        EXPECT_EQ(atlas.compare(0, png.size() + 2, "\n" + png + "\n"), 0);
        Picture page;
        ASSERT_TRUE(loadPicture(inPack(sk.pngPath()), page));
        size_t at = atlas.find("size: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(numbers(atlas.substr(at, atlas.find('\n', at) - at)), (std::vector<int>{page.w, page.h}));
        for (const auto& slot : doc["skins"]["default"].GetObject())
            for (const auto& att : slot.value.GetObject()) {
                std::string region = "\n" + std::string(att.name.GetString()) + "\n  rotate:";
                EXPECT_NE(atlas.find(region), std::string::npos) << att.name.GetString();
            }
    }
}

bool hasHangul(const std::string& s) {
    // U+AC00..U+D7A3 are EA B0 80 .. ED 9E A3 in UTF-8.
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xEA && c <= 0xED) return true;
    }
    return false;
}

TEST(PackTexts, StoryFilesReadBackAsTheManifestSaysTheyDo) {
    for (const auto& t : manifest().texts) {
        SCOPED_TRACE(t.folder);
        // Read the dictionary the way the game scene does: the first "dict", key then value.
        std::string xml = readFile(inPack(t.xmlPath()));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
        pugi::xml_node dict = doc.child("dict");
        ASSERT_TRUE(dict);
        std::vector<std::pair<std::string, std::string>> read;
        for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling().next_sibling())
            read.emplace_back(k.text().get(), k.next_sibling().text().get());
        EXPECT_EQ(read, t.entries);

        std::string json = readFile(inPack(t.jsonPath()));
        rapidjson::Document d;
        d.Parse(json.c_str(), json.size());
        ASSERT_FALSE(d.HasParseError());
        ASSERT_TRUE(d.HasMember("edText") && d["edText"].IsString());
        EXPECT_EQ(oneLine(d["edText"].GetString()), t.edText);
        EXPECT_TRUE(hasHangul(t.edText)) << "the ending text is Korean";
    }
}

std::vector<std::string> linesOf(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(s.substr(start, nl - start));
    out.push_back(s.substr(start));
    return out;
}

TEST(PackTexts, EndingTextsAreSetInLinesThatFitTheirWidth) {
    const auto& m = manifest();
    ASSERT_TRUE(m.hasEdTextWidth);
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFont(inPack(m.edTextWidth.font).c_str(), m.edTextWidth.size);
    ASSERT_NE(font, nullptr);
    for (const auto& t : m.texts) {
        std::string json = readFile(inPack(t.jsonPath()));
        rapidjson::Document d;
        d.Parse(json.c_str(), json.size());
        ASSERT_TRUE(d.HasMember("edText") && d["edText"].IsString()) << t.folder;
        std::vector<std::string> lines = linesOf(d["edText"].GetString());
        int whole = 0, h = 0;
        TTF_SizeUTF8(font, t.edText.c_str(), &whole, &h);
        // Broken only where one line cannot hold it, at spaces, into lines of like widths.
        EXPECT_EQ(lines.size() > 1, whole > m.edTextWidth.points) << t.folder;
        std::vector<int> widths;
        for (const auto& line : lines) {
            EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << t.folder << ": '" << line << "'";
            int w = 0;
            TTF_SizeUTF8(font, line.c_str(), &w, &h);
            EXPECT_LE(w, m.edTextWidth.points) << t.folder << ": " << line;
            widths.push_back(w);
        }
        EXPECT_GE(*std::min_element(widths.begin(), widths.end()) * 2, *std::max_element(widths.begin(), widths.end()))
            << t.folder << ": a short last line";
    }
    TTF_CloseFont(font);
    TTF_Quit();
}

// Code points of a UTF-8 text.
std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

TEST(PackFonts, EveryFontCanDrawEveryStoryText) {
    ASSERT_EQ(TTF_Init(), 0);
    std::set<uint32_t> needed;
    for (const auto& t : manifest().texts) {
        for (const auto& e : t.entries)
            for (uint32_t cp : codePoints(e.second)) needed.insert(cp);
        for (uint32_t cp : codePoints(t.edText)) needed.insert(cp);
    }
    ASSERT_GT(needed.size(), 100u);
    for (const auto& f : manifest().fonts) {
        TTF_Font* font = TTF_OpenFont(inPack(f.path).c_str(), 24);
        ASSERT_NE(font, nullptr) << f.path;
        for (uint32_t cp : needed)
            EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << f.path << " lacks U+" << std::hex << cp;
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

std::map<std::string, std::string> treeBytes(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            out[std::filesystem::relative(e.path(), root).string()] = readFile(e.path().string());
    return out;
}

TEST(PackGeneration, SameManifestGivesTheSameBytes) {
    TempDir dir;
    std::vector<std::string> errors;
    ASSERT_TRUE(assetgen::generatePack(manifest(), dir.path(), assetgen::GeneratorOptions(), errors));
    auto fresh = treeBytes(dir.path());
    auto built = treeBytes(packDir());
    ASSERT_EQ(fresh.size(), manifest().allFiles().size());
    for (const auto& f : manifest().allFiles()) {
        ASSERT_TRUE(fresh.count(f)) << f;
        ASSERT_TRUE(built.count(f)) << f;
        EXPECT_TRUE(fresh[f] == built[f]) << f << " differs between two runs";
    }
}

TEST(PackGeneration, ReportsWhatItCannotWriteOrEncode) {
    assetgen::Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest("image a.png 10x10\nsound s.mp3 0.5\nfont f.ttf NoSuchFont.ttf\n", m, error));

    // The pack folder is a file.
    TempDir dir;
    std::string blocker = dir.path() + "/blocker";
    writeFile(blocker, "x");
    std::vector<std::string> errors;
    EXPECT_FALSE(assetgen::generatePack(m, blocker, assetgen::GeneratorOptions(), errors));
    EXPECT_FALSE(errors.empty());

    // No encoder on the path, and a font that is nowhere: each named, the rest still written.
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.path().c_str(), 1);
    errors.clear();
    bool ok = assetgen::generatePack(m, dir.path() + "/pack", assetgen::GeneratorOptions(), errors);
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(ok);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("s.mp3: cannot start the MP3 encoder"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("f.ttf: no system font NoSuchFont.ttf"), std::string::npos) << errors[1];
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/pack/a.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pack/s.mp3.wav")) << "temporary WAV left behind";
}

}  // namespace
