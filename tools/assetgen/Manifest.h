#pragma once
// The content manifest: every file, frame, skeleton, sound, font and story text the app
// opens, with the shape a placeholder or a real delivery must have. The text format is
// described at the top of content/manifest.
#include <cstdint>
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
    // The most lines the ending text may take (0: as many as it needs): the game's reward
    // cards lie under a second line.
    int edTextLines = 0;
    std::string xmlPath() const { return folder + "strings_game.xml"; }
    std::string jsonPath() const { return folder + "strings.json"; }
};

// How the placeholder draws a picture a child must tell apart (a delivery is not held to it).
enum class Look {
    Box, Face, Silhouette, Number, Count, Cross, Ring, Arrow, Cookie, Vehicle, Shadow,
    Hole,     // an opaque disc: what the app erases a peek hole with
    Rim,      // a ring around a hole of TEXT points across, open in its middle
    Animal,   // an animal of the species TEXT names; one species, one look
    Present,  // the thing TEXT names ("빨간 선물", "공"), in the colour it names
    Icon,      // a pictogram TEXT names: home, play, sound-on, sound-off, gear, more, video...
    Scene,     // a main-menu icon: a small scene of the game TEXT names
    Lettering, // TEXT as lettering
    Scenery,   // a background: the plain scenery TEXT names (meadow, room, stage...)
    Panel,     // a frame for a dialog or a bubble
    Button,    // a rounded button the app writes its text on
    Banner,    // a server's picture: a drawing (first word of TEXT) and a title (the rest)
    Thing,     // an object of a game TEXT names: cart, cargo, plate, stick, place...
};

struct LookEntry {
    Look kind = Look::Box;
    std::string text;  // the name on a face, the number on a number; may be empty
};

// A colour the app draws text in on a picture, with the outline it gives that text.
struct Ink {
    uint32_t fill = 0;  // 0xRRGGBB
    bool outlined = false;
    uint32_t outline = 0;
};

// What the app does around a picture that the placeholder must leave room for.
struct PictureNotes {
    bool secret = false;    // it poses a question: no text on it, not even a name
    bool stretched = false; // drawn by a nine-part panel: its frame lies in the outer thirds
    int clearTop = 0;       // the app shows something behind this many top points: left transparent
    int clearBottom = 0;    // and behind this many bottom points
    int coveredBottom = 0;  // the app lays a piece over this many bottom points: no text there
    std::vector<Ink> inks;  // texts the app draws on it: its colour is chosen to set them off
    bool painted = false;   // a face in this colour (0xRRGGBB), all painted faces of one shape
    uint32_t paint = 0;
};

// Game 5's presents: frames PREFIX_1..PREFIX_COUNT; the text KEY_g names what each friend wants
// in variant g, where friend 1 has tag g and friend 2 tag 1 - g; present 1 is right for tag 1,
// the last present for tag 0, those between for nobody.
struct PresentsEntry {
    std::string prefix;  // "sheet stem/frame prefix"
    int count = 0;
    std::string key;
    std::string friends[2];  // character keys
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
    // Picture -> what the app does around it, keyed as `looks`.
    std::map<std::string, PictureNotes> notes;
    std::vector<PresentsEntry> presents;
    LineWidthEntry edTextWidth;
    bool hasEdTextWidth = false;

    // Every file the pack holds, relative to its root.
    std::vector<std::string> allFiles() const;
    // Every picture as looks and notes name it: "sheet stem/frame", image path, skeleton stem.
    std::vector<std::string> pictureKeys() const;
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

// What `friendName` asks for in a present text ("그럼이는 빨간 선물을, ..." -> "빨간 선물"); empty
// when the text names no wish of that friend.
std::string wishIn(const std::string& text, const std::string& friendName);

// The contrast ratio of two colours (0xRRGGBB) by their relative luminance, 1 to 21.
double contrastRatio(uint32_t a, uint32_t b);
// How well text in `ink` reads on `ground`: its fill's contrast, or its outline's when better.
double inkContrast(const Ink& ink, uint32_t ground);

// A relative path that stays inside its root: no leading '/', no "..", no empty part.
bool isSafeRelativePath(const std::string& path);

}  // namespace assetgen
