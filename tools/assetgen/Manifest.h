#pragma once
// The content manifest: every file, frame, skeleton, sound, font and story text the app
// opens, with the shape a placeholder or a real delivery must have. The text format is
// described at the top of content/manifest.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct FrameEntry {
    std::string name;
    int width = 0;
    int height = 0;
};

struct SheetEntry {
    std::string stem;  // folder + name, without ".plist" / ".png"
    std::vector<FrameEntry> frames;
    std::string plistPath() const { return stem + ".plist"; }
    std::string pngPath() const { return stem + ".png"; }
};

struct ImageEntry {
    std::string path;
    int width = 0;
    int height = 0;
    bool exact = false;  // a delivery must have exactly this size
};

struct AnimationEntry {
    std::string name;
    double seconds = 0;
    bool loop = false;
};

struct SkeletonEntry {
    std::string stem;  // folder + name: stem.json, stem.atlas, stem.png
    int width = 0;
    int height = 0;
    bool originAtCentre = false;  // else the origin sits at the feet
    std::vector<AnimationEntry> animations;
    std::vector<std::string> extraSlots;  // slots the code looks up by name
    std::string jsonPath() const { return stem + ".json"; }
    std::string atlasPath() const { return stem + ".atlas"; }
    std::string pngPath() const { return stem + ".png"; }
};

struct SoundEntry {
    std::string path;
    double seconds = 0;
    // The words of a voice clip, spoken by the placeholder; empty for effects and music.
    std::string say;
};

struct FontEntry {
    std::string path;
    std::string source;  // a file name of the system font folders
};

struct TextsEntry {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> entries;  // key, text, in order
    std::string edText;
    bool hasEdText = false;
    std::string xmlPath() const { return folder + "strings_game.xml"; }
    std::string jsonPath() const { return folder + "strings.json"; }
};

// How the placeholder draws a picture a child must tell apart (a delivery is not held to it).
enum class Look { Box, Face, Silhouette, Number, Count, Cross, Ring, Arrow, Cookie, Vehicle, Shadow };

struct LookEntry {
    Look kind = Look::Box;
    std::string text;  // the name on a face, the number on a number; may be empty
};

// Ending texts are drawn with `font` at `size` points; every line must fit in `points`.
struct LineWidthEntry {
    std::string font;  // a font entry's path
    int size = 0;
    int points = 0;
};

struct Manifest {
    std::vector<SheetEntry> sheets;
    std::vector<ImageEntry> images;
    std::vector<SkeletonEntry> skeletons;
    std::vector<SoundEntry> sounds;
    std::vector<FontEntry> fonts;
    std::vector<TextsEntry> texts;
    // Character key -> the name drawn on its pictures.
    std::map<std::string, std::string> names;
    // Picture -> its look: keyed by image path, skeleton stem or "sheet stem/frame name".
    std::map<std::string, LookEntry> looks;
    LineWidthEntry edTextWidth;
    bool hasEdTextWidth = false;

    // Every file the pack holds, relative to its root.
    std::vector<std::string> allFiles() const;
};

// Parses manifest text; on failure `error` says which line and why.
bool parseManifest(const std::string& text, Manifest& out, std::string& error);
bool loadManifest(const std::string& path, Manifest& out, std::string& error);

// "a_{x,y}_{1..3}.png" -> every combination, left alternatives varying slowest.
// False for an unbalanced brace or a bad range.
bool expandBraces(const std::string& pattern, std::vector<std::string>& out);

// The words of a picture or file stem ("a_tavo_1" -> a, tavo, 1; "vesto2_shadow" -> vesto, shadow):
// split at '_' and '-', trailing digits dropped from a word that has letters.
std::vector<std::string> nameWords(const std::string& stem);

// A relative path that stays inside its root: no leading '/', no "..", no empty part.
bool isSafeRelativePath(const std::string& path);

}  // namespace assetgen
