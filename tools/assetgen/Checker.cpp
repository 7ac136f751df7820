/*
 * Compares a folder of delivered assets with a manifest and returns one line of text for each
 * problem found. checkPack hands the manifest's entries, group by group, to a check function along
 * with a shared Report; a failed check adds its line and the run goes on with the next entry.
 * Pictures, sheets, skeletons and fonts are tried both with general libraries and with the
 * engine's own loaders, so the report can tell a broken file from one the app refuses. Sound
 * decoding keeps its device in file-level variables: the first decodedSeconds opens it and it
 * stays open until closeAudio, which checkPack leaves to its caller. Nothing guards those
 * variables, so the checks belong on one thread.
 */
#include "Checker.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/Json.h"
#include "services/SoundBudget.h"
#include "media/Image.h"
#include "media/Label.h"
#include "media/SpriteFrameCache.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Atlas.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"

namespace fs = std::filesystem;

namespace assetgen {

namespace {

// audioTried stays set after a failed opening, so the attempt and its message come once and not
// for each sound. The rate, channel and byte counts mean something only while audioOpen is true.
bool audioTried = false;
bool audioOpen = false;
int audioRate = 0;
int audioChannels = 0;
int audioBytes = 0;

// Fails only when the file cannot be opened; an empty file succeeds with empty text. Binary mode
// keeps the bytes as they are, which readBytes depends on for pictures and fonts.
bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Collects the whole numbers and skips everything between them: "{{2,3},{40,-1}}" gives 2, 3, 40,
// -1. Callers check how many came back to tell whether the text had the expected shape.
std::vector<int> numbersIn(const std::string& s) {
    std::vector<int> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            char* end = nullptr;
            out.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            // A minus with no digit after it leaves strtol where it began; without this exit the
            // loop would never move on.
            if (end == p) break;
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

std::string fmtSeconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

struct Report {
    std::vector<std::string> lines;
    void add(const std::string& path, const std::string& what) { lines.push_back(path + ": " + what); }
};

// True for regular files only, so a folder of the right name counts as missing. Passing the error
// code keeps the query from throwing.
bool exists(const std::string& dir, const std::string& rel) {
    std::error_code ec;
    return fs::is_regular_file(dir + "/" + rel, ec);
}

bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::string text;
    if (!readText(path, text)) return false;
    out.assign(text.begin(), text.end());
    return true;
}

// A picture as the app decodes it (the same formats and size limit): its size, or false
// with the app's reason.
bool appPictureSize(const std::string& path, int& w, int& h, std::string& why) {
    std::vector<uint8_t> bytes;
    engine::Image image;
    // w and h are written only on success. A caller that filled them earlier still holds the old
    // values after a refusal.
    if (!readBytes(path, bytes)) why = "unreadable";
    else if (!image.decode(bytes, &why)) {
        // The decoder may fail without giving a reason, and the report line needs one.
        if (why.empty()) why = "not a picture";
    } else {
        w = image.width();
        h = image.height();
        return true;
    }
    return false;
}

// Width and height of a picture file, or false when it is not a readable picture.
bool imageSize(const std::string& path, int& w, int& h) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    w = s->w;
    h = s->h;
    SDL_FreeSurface(s);
    return true;
}

// Reads the plist twice: the engine's reader supplies the frames as the app sees them, readSheet
// the metadata size. If either fails, the check ends there and the png is not looked at.
void checkSheet(const SheetEntry& entry, const std::string& dir, Report& r) {
    std::vector<uint8_t> plist;
    if (!exists(dir, entry.plistPath()) || !readBytes(dir + "/" + entry.plistPath(), plist)) {
        r.add(entry.plistPath(), "missing file");
        return;
    }
    // Read as the app reads it.
    engine::SheetData sheet;
    std::string error;
    if (!engine::SpriteFrameCache::readSheet(plist.data(), plist.size(), &sheet, &error)) {
        r.add(entry.plistPath(), error);
        return;
    }
    SheetInfo info;
    if (!readSheet(dir + "/" + entry.plistPath(), info, error)) {
        r.add(entry.plistPath(), error);
        return;
    }
    // Zero means that there is no usable picture, and the frame loop tests for it.
    int pw = 0, ph = 0;
    if (!exists(dir, entry.pngPath())) r.add(entry.pngPath(), "missing file");
    else if (!imageSize(dir + "/" + entry.pngPath(), pw, ph)) r.add(entry.pngPath(), "not a readable picture");
    else if (!appPictureSize(dir + "/" + entry.pngPath(), pw, ph, error)) {
        r.add(entry.pngPath(), "the app refuses it: " + error);
        // imageSize has already filled in a size by now; it is cleared so that frames are not
        // measured against a picture the app will not load.
        pw = ph = 0;
    } else if (info.width != pw || info.height != ph)
        r.add(entry.plistPath(), "metadata size " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                                    " but the png is " + std::to_string(pw) + "x" + std::to_string(ph));
    std::set<std::string> readable;
    for (const std::string& name : sheet.unreadable) r.add(entry.plistPath(), "frame " + name + " cannot be read");
    for (const engine::SheetFrame& f : sheet.frames) {
        // The name is recorded before the picture test, because the search for missing frames
        // below needs it even when there is no png to measure against.
        readable.insert(f.name);
        if (pw <= 0) continue;
        std::string problem = engine::SpriteFrameCache::frameProblem(f, pw, ph);
        if (!problem.empty()) r.add(entry.plistPath(), "frame " + f.name + " " + problem);
    }
    // Reports a manifest frame only if it is in neither list. One that is present but unreadable
    // was named above and would otherwise appear twice.
    for (const auto& f : entry.frames)
        if (!readable.count(f.name) &&
            std::find(sheet.unreadable.begin(), sheet.unreadable.end(), f.name) == sheet.unreadable.end())
            r.add(entry.plistPath(), "missing frame " + f.name);
}

void checkImage(const ImageEntry& entry, const std::string& dir, Report& r) {
    if (!exists(dir, entry.path)) {
        r.add(entry.path, "missing file");
        return;
    }
    int w = 0, h = 0;
    std::string why;
    if (!imageSize(dir + "/" + entry.path, w, h)) {
        r.add(entry.path, "not a readable picture");
        return;
    }
    // Replaces the first size with the one from the engine's decoder, and that is the size
    // compared below. Entries not marked exact may have any size.
    if (!appPictureSize(dir + "/" + entry.path, w, h, why)) {
        r.add(entry.path, "the app refuses it: " + why);
        return;
    }
    if (entry.exact && (w != entry.width || h != entry.height))
        r.add(entry.path, "is " + std::to_string(w) + "x" + std::to_string(h) + ", must be " +
                             std::to_string(entry.width) + "x" + std::to_string(entry.height));
}

// The first pose of the set-up and of each animation at each of its keys that is not finite.
std::string poseProblem(const std::shared_ptr<skeleton::SkeletonData>& data) {
    skeleton::Skeleton pose(data);
    pose.setToSetupPose();
    pose.updateWorldTransform();
    if (const skeleton::Bone* b = pose.firstNonFiniteBone())
        return "bone " + b->data->name + " has a set-up pose that is not finite";
    for (const skeleton::Animation& a : data->animations()) {
        // The set drops times shared by several bones and sorts the rest, so the earliest bad
        // moment is the one reported. Zero and the duration are included even when no key sits
        // there. Poses are sampled at these times only, not between them.
        std::set<float> times = {0.f, a.duration};
        for (const auto& tl : a.bones)
            for (const auto& k : tl.keys) times.insert(k.time);
        for (float t : times) {
            // Starts each time from the set-up pose, so values left by the previous time do not
            // carry over into this one.
            pose.setBonesToSetupPose();
            skeleton::applyAnimation(a, t, pose);
            pose.updateWorldTransform();
            if (const skeleton::Bone* b = pose.firstNonFiniteBone()) {
                char at[32];
                std::snprintf(at, sizeof at, "%.2f", static_cast<double>(t));
                return "bone " + b->data->name + " has a pose that is not finite in animation " + a.name + " at " + at +
                       " s";
            }
        }
    }
    return std::string();
}

// The app's own loading: the atlas, the skeleton against it, its pages as the app decodes
// them, regions within their pages and poses it can draw.
void checkSkeletonAsTheAppLoadsIt(const SkeletonEntry& entry, const std::string& dir, const std::string& json,
                                  const std::string& atlasText, Report& r) {
    // The steps build on each other: the skeleton is parsed against the atlas, and the region test
    // needs the page sizes. A refused atlas or skeleton therefore ends the check, while a refused
    // page only skips to the next.
    skeleton::Atlas atlas;
    std::string error;
    if (!atlas.parse(atlasText.data(), atlasText.size(), &error)) {
        r.add(entry.atlasPath(), "the app refuses it: " + error);
        return;
    }
    std::shared_ptr<skeleton::SkeletonData> data =
        skeleton::SkeletonData::parse(json.data(), json.size(), atlas, 1.f, &error);
    if (!data) {
        r.add(entry.jsonPath(), "the app refuses it: " + error);
        return;
    }
    const std::string folder = fs::path(entry.atlasPath()).parent_path().string();
    for (size_t i = 0; i < atlas.pages().size(); ++i) {
        // Page names are relative to the atlas's own folder: page "a.png" of an atlas in "hero" is
        // looked up as "hero/a.png".
        const std::string page = folder.empty() ? atlas.pages()[i].name : folder + "/" + atlas.pages()[i].name;
        int w = 0, h = 0;
        if (!exists(dir, page) || !imageSize(dir + "/" + page, w, h)) continue;  // named above
        if (!appPictureSize(dir + "/" + page, w, h, error)) {
            r.add(page, "the app refuses it: " + error);
            continue;
        }
        // An atlas may leave out a page's size, and then the decoded picture supplies it; a size
        // the atlas does state is kept. This relies on the skeleton data listing its pages in the
        // same order as the atlas.
        if (data->pages()[i].width <= 0 || data->pages()[i].height <= 0) data->setPageSize(static_cast<int>(i), w, h);
    }
    // Must follow the loop above, which fills in the page sizes that the regions are held against.
    for (const std::string& region : data->regionsOutsidePages())
        r.add(entry.atlasPath(), "the region of " + region + " lies outside its page");
    std::string pose = poseProblem(data);
    if (!pose.empty()) r.add(entry.jsonPath(), pose);
}

// Looks at the atlas text and the JSON separately first, so one missing file does not hide
// problems in the other. Only when both were read and the JSON parses does the app's own loading
// run.
void checkSkeleton(const SkeletonEntry& entry, const std::string& dir, Report& r) {
    std::string json, atlas;
    bool haveJson = exists(dir, entry.jsonPath()) && readText(dir + "/" + entry.jsonPath(), json);
    bool haveAtlas = exists(dir, entry.atlasPath()) && readText(dir + "/" + entry.atlasPath(), atlas);
    if (!haveJson) r.add(entry.jsonPath(), "missing file");
    if (!haveAtlas) r.add(entry.atlasPath(), "missing file");

    if (haveAtlas) {
        // Page lines name pictures; region lines are the unindented lines that follow a page's
        // header keys.
        std::istringstream in(atlas);
        std::string line;
        bool expectPage = true;
        while (std::getline(in, line)) {
            // Files with Windows line ends leave a carriage return on each line. It would become
            // part of the page's file name and keep blank lines from being seen as blank.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) {
                // A blank line ends a page's block, so the next plain line names a picture again.
                expectPage = true;
                continue;
            }
            // Indented lines and lines with a colon are properties. In "hero.png", "size: 64,64",
            // "arm", "  xy: 0,0" only the first and third get past this, and "arm" is then ignored
            // as a region because a page is no longer expected.
            if (line[0] == ' ' || line[0] == '\t' || line.find(':') != std::string::npos) continue;
            if (expectPage) {
                std::string page = fs::path(entry.atlasPath()).parent_path().string();
                page = page.empty() ? line : page + "/" + line;
                int w = 0, h = 0;
                if (!exists(dir, page)) r.add(page, "missing file (atlas page)");
                else if (!imageSize(dir + "/" + page, w, h)) r.add(page, "not a readable picture");
                expectPage = false;
            }
        }
    }
    if (!haveJson) return;
    rapidjson::Document doc;
    if (!engine::parseJson(doc, json) || !doc.IsObject()) {
        r.add(entry.jsonPath(), "not a skeleton JSON file");
        return;
    }
    auto anims = doc.FindMember("animations");
    for (const auto& a : entry.animations) {
        // The test for MemberEnd has to come first, since the iterator may not be followed when
        // the file has no animations. In that case each animation in the manifest is reported as
        // missing.
        if (anims == doc.MemberEnd() || !anims->value.IsObject() || !anims->value.HasMember(a.name.c_str()))
            r.add(entry.jsonPath(), "missing animation " + a.name);
    }
    // Slots are gathered with a type test at each step, because rapidjson asserts on access to an
    // absent member or a wrong type. Entries without a text name are passed over.
    std::set<std::string> slots;
    auto sl = doc.FindMember("slots");
    if (sl != doc.MemberEnd() && sl->value.IsArray())
        for (const auto& s : sl->value.GetArray())
            if (s.IsObject() && s.HasMember("name") && s["name"].IsString()) slots.insert(s["name"].GetString());
    for (const auto& s : entry.extraSlots)
        if (!slots.count(s)) r.add(entry.jsonPath(), "missing slot " + s);
    if (haveAtlas) checkSkeletonAsTheAppLoadsIt(entry, dir, json, atlas, r);
}

void checkSound(const SoundEntry& entry, const std::string& dir, Report& r) {
    if (!exists(dir, entry.path)) {
        r.add(entry.path, "missing file");
        return;
    }
    // The app's rule: a file this large is refused before it is read (nor is it decoded here).
    std::error_code ec;
    // On failure file_size returns the largest possible value, so ec has to be tested before the
    // comparison or the file would be reported as too large.
    const uintmax_t bytes = std::filesystem::file_size(dir + "/" + entry.path, ec);
    if (!ec && bytes > engine::SoundBudget::kMaxFileBytes) {
        char why[96];
        // Sizes are shown in units of 1,048,576 bytes: 3,670,016 bytes reads as 3.5 MB. The shift
        // gives the limit in whole megabytes.
        std::snprintf(why, sizeof why, "%.1f MB, more than a sound may have (%.0f MB)", static_cast<double>(bytes) / (1 << 20),
                      static_cast<double>(engine::SoundBudget::kMaxFileBytes >> 20));
        r.add(entry.path, why);
        return;
    }
    double s = decodedSeconds(dir + "/" + entry.path);
    // Negative also stands for an audio device that did not open. Each sound is then reported
    // here, with the real cause printed once to stderr.
    if (s < 0) {
        r.add(entry.path, "cannot be decoded");
        return;
    }
    // The tolerance is a share of the expected length, not a fixed time. The message spells out 5
    // %, so it has to be changed together with kSoundTolerance.
    if (std::fabs(s - entry.seconds) > kSoundTolerance * entry.seconds)
        r.add(entry.path, "lasts " + fmtSeconds(s) + ", must last " + fmtSeconds(entry.seconds) + " (within 5 %)");
}

void checkFont(const FontEntry& entry, const std::string& dir, Report& r) {
    if (!exists(dir, entry.path)) {
        r.add(entry.path, "missing file");
        return;
    }
    std::vector<uint8_t> bytes;
    // fontProblem returns an empty string when the engine accepts the font, so an unreadable file
    // is given a reason of its own to take the same path.
    std::string why = readBytes(dir + "/" + entry.path, bytes) ? engine::Label::fontProblem(bytes) : "unreadable";
    if (!why.empty()) {
        r.add(entry.path, "the app cannot draw with it: " + why);
        return;
    }
    // Starts SDL_ttf only if it is not running yet. It is left running for the fonts and texts
    // that follow, and checkPack shuts it down.
    bool up = TTF_WasInit() || TTF_Init() == 0;
    TTF_Font* f = up ? TTF_OpenFont((dir + "/" + entry.path).c_str(), 20) : nullptr;
    if (!f) {
        r.add(entry.path, "not a readable TrueType font");
        return;
    }
    // The story texts are Korean.
    if (!TTF_GlyphIsProvided32(f, 0xAC00) || !TTF_GlyphIsProvided32(f, 0xD55C))
        r.add(entry.path, "has no Korean glyphs");
    TTF_CloseFont(f);
}

// Each line of a delivered ending text, drawn with the delivered font, fits where the game
// draws it.
void checkEndingLines(const Manifest& m, const TextsEntry& entry, const std::string& edText, const std::string& dir,
                      Report& r) {
    // Counts line breaks plus one, so "a\nb" has 2 lines and a break at the very end adds another.
    // However many lines are too many, one problem is reported, naming the first that does not
    // fit. A limit of 0 switches the test off.
    const long lines = 1 + std::count(edText.begin(), edText.end(), '\n');
    if (entry.edTextLines > 0 && lines > entry.edTextLines)
        r.add(entry.jsonPath(), "edText has " + std::to_string(lines) + " lines; line " +
                                    std::to_string(entry.edTextLines + 1) +
                                    " would run behind the game's reward cards: it must fit on " +
                                    std::to_string(entry.edTextLines) + (entry.edTextLines == 1 ? " line" : " lines"));
    if (!m.hasEdTextWidth || !exists(dir, m.edTextWidth.font)) return;
    bool up = TTF_WasInit() || TTF_Init() == 0;
    // Opened at the size the manifest gives, because the width limit holds for that size only.
    TTF_Font* f = up ? TTF_OpenFont((dir + "/" + m.edTextWidth.font).c_str(), m.edTextWidth.size) : nullptr;
    if (!f) return;  // the font check names it
    std::istringstream in(edText);
    std::string line;
    // Each line is measured by itself, as TTF_SizeUTF8 does not break text at newlines. A line it
    // cannot measure is passed over, and n starts at 1 to match the number shown in the message.
    for (int n = 1; std::getline(in, line); ++n) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0 && w > m.edTextWidth.points)
            r.add(entry.jsonPath(), "edText line " + std::to_string(n) + " is " + std::to_string(w) + " points wide in " +
                                        m.edTextWidth.font + " at " + std::to_string(m.edTextWidth.size) +
                                        ", must fit in " + std::to_string(m.edTextWidth.points));
    }
    TTF_CloseFont(f);
}

// The XML and the JSON are judged independently: trouble in the XML is noted and the JSON is still
// checked.
void checkTexts(const Manifest& m, const TextsEntry& entry, const std::string& dir, Report& r) {
    std::string xml;
    if (!exists(dir, entry.xmlPath()) || !readText(dir + "/" + entry.xmlPath(), xml)) {
        r.add(entry.xmlPath(), "missing file");
    } else {
        pugi::xml_document doc;
        pugi::xml_node dict;
        if (doc.load_buffer(xml.data(), xml.size())) {
            dict = doc.child("dict");
            // Accepts dict as the root or nested deeper, as in a plist. If the XML did not parse,
            // dict stays empty and the file is reported as having none.
            if (!dict) dict = doc.find_node([](pugi::xml_node n) { return std::string(n.name()) == "dict"; });
        }
        if (!dict) {
            r.add(entry.xmlPath(), "no dict element");
        } else {
            std::map<std::string, std::string> have;
            for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) {
                // A key's text is in the element right after it, whatever that element is called.
                // A key with nothing after it counts as empty, and the last of several equal keys
                // wins.
                pugi::xml_node v = k.next_sibling();
                have[k.text().get()] = v ? v.text().get() : "";
            }
            // Only keys from the manifest are looked up; additional ones in the file are not
            // reported.
            for (const auto& e : entry.entries) {
                auto it = have.find(e.first);
                if (it == have.end()) r.add(entry.xmlPath(), "missing key " + e.first);
                else if (it->second.empty()) r.add(entry.xmlPath(), "empty text for key " + e.first);
            }
        }
    }
    std::string json;
    if (!exists(dir, entry.jsonPath()) || !readText(dir + "/" + entry.jsonPath(), json)) {
        r.add(entry.jsonPath(), "missing file");
        return;
    }
    rapidjson::Document doc;
    // An edText is demanded only where the manifest has one, but a text that is present is
    // measured either way. The order matters, since HasMember and the string calls need an object.
    if (!engine::parseJson(doc, json) || !doc.IsObject()) r.add(entry.jsonPath(), "not a JSON object");
    else if (entry.hasEdText && (!doc.HasMember("edText") || !doc["edText"].IsString() ||
                                doc["edText"].GetStringLength() == 0))
        r.add(entry.jsonPath(), "missing text edText");
    else if (doc.HasMember("edText") && doc["edText"].IsString())
        checkEndingLines(m, entry, doc["edText"].GetString(), dir, r);
}

}  // namespace

// Fills out as it reads, so after a false return it may hold part of the metadata; callers should
// use it only on success.
bool readSheet(const std::string& plistPath, SheetInfo& out, std::string& error) {
    pugi::xml_document doc;
    if (!doc.load_file(plistPath.c_str())) {
        error = "not a readable plist";
        return false;
    }
    pugi::xml_node root = doc.child("plist").child("dict");
    if (!root) {
        error = "no plist dict";
        return false;
    }
    pugi::xml_node frames, meta;
    // A plist dict is a flat run of key and value siblings, so each value is the node after its
    // key. The order of frames and metadata does not matter.
    for (pugi::xml_node k = root.child("key"); k; k = k.next_sibling("key")) {
        std::string name = k.text().get();
        if (name == "frames") frames = k.next_sibling();
        if (name == "metadata") meta = k.next_sibling();
    }
    if (!frames || !meta) {
        error = "plist lacks frames or metadata";
        return false;
    }
    for (pugi::xml_node k = meta.child("key"); k; k = k.next_sibling("key")) {
        std::string name = k.text().get();
        pugi::xml_node v = k.next_sibling();
        if (name == "format") out.format = v.text().as_int();
        if (name == "textureFileName") out.textureFileName = v.text().get();
        if (name == "size") {
            auto n = numbersIn(v.text().get());
            // "{512,256}" gives width 512 and height 256. Text with any other count of numbers
            // leaves both as they were.
            if (n.size() == 2) {
                out.width = n[0];
                out.height = n[1];
            }
        }
    }
    if (out.format != 3) {
        error = "plist metadata format is " + std::to_string(out.format) + ", must be 3";
        return false;
    }
    for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
        // pugixml's empty nodes can be queried without harm, so a frame with no dict after it
        // simply yields no rectangle.
        pugi::xml_node d = k.next_sibling("dict");
        std::vector<int> rect;
        for (pugi::xml_node fk = d.child("key"); fk; fk = fk.next_sibling("key"))
            if (std::string(fk.text().get()) == "textureRect") rect = numbersIn(fk.next_sibling().text().get());
        // "{{2,3},{40,20}}" is kept as 2, 3, 40, 20. A frame without four numbers is left out of
        // the map and is not an error.
        if (rect.size() == 4) out.frames[k.text().get()] = rect;
    }
    return true;
}

// Lets the mixer decode the whole file and works out the length from the number of bytes. Returns
// -1 when the device or the file cannot be opened or the decoding fails.
double decodedSeconds(const std::string& path) {
    if (!audioTried) {
        audioTried = true;
        // Decoding needs no speaker.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            // The pack's own rate: no resampling, so lengths come out exact.
            if (Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024) == 0) {
                Uint16 format = 0;
                // Asks what was really opened, since the mixer converts sounds to that format and
                // the division below has to match it.
                Mix_QuerySpec(&audioRate, &format, &audioChannels);
                audioBytes = SDL_AUDIO_BITSIZE(format) / 8;
                audioOpen = audioRate > 0 && audioChannels > 0 && audioBytes > 0;
            }
        }
        if (!audioOpen) std::fprintf(stderr, "assetgen: cannot open audio to decode sounds: %s\n", SDL_GetError());
    }
    if (!audioOpen) return -1;
    // Our own stream, closed by us: the mixer leaks the one it opens when decoding fails.
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return -1;
    // The 0 tells the mixer not to close the stream, so the close on the next line is the only one
    // and happens on success and failure alike.
    Mix_Chunk* c = Mix_LoadWAV_RW(rw, 0);
    SDL_RWclose(rw);
    if (!c) return -1;
    // alen is in bytes. At 22050 Hz, one channel and two bytes per sample a second takes 44100
    // bytes, so 88200 bytes last 2 s.
    double s = static_cast<double>(c->alen) / (static_cast<double>(audioRate) * audioChannels * audioBytes);
    Mix_FreeChunk(c);
    return s;
}

// The device is closed before the subsystem under it. With the flags cleared, a later
// decodedSeconds opens the audio afresh.
void closeAudio() {
    if (audioOpen) Mix_CloseAudio();
    if (audioTried) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Mix_Quit();
    audioTried = audioOpen = false;
}

// Problems come out in the order of the groups below and, within a group, in the manifest's order.
// If dir is not a folder, that is the only line, in place of a missing file for each entry.
std::vector<std::string> checkPack(const Manifest& m, const std::string& dir) {
    Report r;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        r.add(dir, "not a folder");
        return r.lines;
    }
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    for (const auto& s : m.sheets) checkSheet(s, dir, r);
    for (const auto& i : m.images) checkImage(i, dir, r);
    for (const auto& k : m.skeletons) checkSkeleton(k, dir, r);
    for (const auto& s : m.sounds) checkSound(s, dir, r);
    for (const auto& f : m.fonts) checkFont(f, dir, r);
    for (const auto& t : m.texts) checkTexts(m, t, dir, r);
    // SDL_ttf is started by the font and text checks when they need it, so it may not be running
    // here.
    if (TTF_WasInit()) TTF_Quit();
    IMG_Quit();
    return r.lines;
}

}  // namespace assetgen
