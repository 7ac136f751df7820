/*
 * Builds a pack of game assets on disk from a manifest: sprite sheets with their plists, single
 * images, skeletons with atlases, fonts, story texts and MP3 sounds. generatePack drives the work
 * in a fixed order. It queues the sounds on a process pool first, gives the pool a turn between
 * pictures, and drains it at the end. Failures of single items are added to one shared error list
 * and the run goes on, so success means that the list has not grown. The layout functions return
 * positions as well as text, and the drawing code must place its pixels by the same sums.
 */
#include "Generator.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Canvas.h"
#include "Placeholder.h"
#include "ProcessPool.h"
#include "Speech.h"

namespace fs = std::filesystem;

namespace assetgen {

namespace {

// Tones are made at this rate, and the speech synthesizer's output is refused when it comes at
// another.
constexpr int kSampleRate = 22050;
// Gap in pixels between neighbours on a sheet or atlas page, so that linear filtering does not
// pick up colour from the next picture. skeletonAtlas and the shadow drawing in generatePack must
// both step by it.
constexpr int kPadding = 2;

// Keeps six significant digits and drops trailing zeros, so 40.0 becomes 40 and 0.375 stays 0.375.
std::string fmtNum(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Works byte by byte, which leaves UTF-8 intact because the bytes of its multi-byte characters are
// never ASCII. Apostrophes pass unchanged, since the results here go between tags and not into
// attributes.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string jsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test below 0x20; the
        // cast keeps them out of the control character branch.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else out += c;
    }
    return out;
}

// A path without a slash comes back whole.
std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


// The length is tested first because the unsigned subtraction would wrap for a string shorter than
// the suffix. The comparison is case-sensitive.
bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Takes paths relative to the pack root and reports failures under those same paths. It holds only
// a reference to the error list, so the list must outlive it.
class Writer {
public:
    Writer(const std::string& root, std::vector<std::string>& errors) : root_(root), errors_(errors) {}

    std::string full(const std::string& rel) const { return root_ + "/" + rel; }

    // An existing folder counts as success. Code that writes without bytes(), such as the JPEG
    // writer and the sound jobs, has to call this first.
    bool makeParent(const std::string& rel) {
        std::error_code ec;
        fs::create_directories(fs::path(full(rel)).parent_path(), ec);
        if (ec) return fail(rel, "cannot create folder: " + ec.message());
        return true;
    }

    bool bytes(const std::string& rel, const std::vector<uint8_t>& data) {
        if (!makeParent(rel)) return false;
        std::ofstream out(full(rel), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        // Tested after close() because buffered data may reach the disk only then. The stream
        // keeps its failure state, so this one test covers opening, writing and closing.
        if (!out) return fail(rel, "cannot write (disk full or read-only?)");
        return true;
    }

    bool text(const std::string& rel, const std::string& s) {
        return bytes(rel, std::vector<uint8_t>(s.begin(), s.end()));
    }

    // Returns false so that a caller can record the reason and leave in one statement.
    bool fail(const std::string& rel, const std::string& why) {
        errors_.push_back(rel + ": " + why);
        return false;
    }

private:
    std::string root_;
    std::vector<std::string>& errors_;
};

bool saveJpeg(const Canvas& c, const std::string& path) {
    // The surface borrows the canvas's pixels instead of copying them, so the canvas must live
    // until the surface is freed. A row is width times 4 bytes, one byte per RGBA channel.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(c.pixels().data()), c.width(),
                                                        c.height(), 32, c.width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    int rc = IMG_SaveJPG(s, path.c_str(), 90);
    SDL_FreeSurface(s);
    return rc == 0;
}

// The first folder holding the file wins, so the order of fontFolders matters. A folder that
// cannot be read counts as no match, and an empty string means the font was not found.
std::string findFont(const GeneratorOptions& o, const std::string& name) {
    for (const auto& dir : o.fontFolders) {
        std::string p = dir + "/" + name;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::string();
}

// Replaces what `out` held. An empty file is a success with no bytes.
bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A fifth of the body's height but at least 8: 100 gives 20, and 30 gives 8 instead of 6. The
// JSON, the atlas and the drawing all use this, so the regions match the pixels.
int shadowHeight(const SkeletonEntry& s) { return std::max(8, s.height / 5); }

// For a status other than 0 only; whatever is not one of the pool's two own codes counts as a
// failure of the program itself.
std::string describe(int status, const char* program) {
    if (status == ProcessPool::kNotStarted)
        return std::string("cannot start the ") + program + " (run scripts/setup)";
    if (status == ProcessPool::kLost) return std::string("lost the ") + program;
    return std::string(program) + " failed";
}

// The sounds of the pack: tones through the MP3 encoder, voices through the synthesizer
// first. Every temporary file is removed, whatever happens.
class SoundMaker {
public:
    // The job callbacks hold `this`, so the maker and the objects it refers to must live until the
    // pool has run them. generatePack sees to that by calling finish() before it returns.
    SoundMaker(const Manifest& m, Writer& w, ProcessPool& pool, const SpeechFolder& folder)
        : m_(m), w_(w), pool_(pool), folder_(folder) {}

    // Starts the work and reports nothing back: the MP3 appears, or an error is recorded, once the
    // pool's jobs have run.
    void make(const SoundEntry& s) {
        if (!w_.makeParent(s.path)) return;
        if (s.say.empty()) {
            writeAndEncode(s.path, synthesiseWav(s.path, s.seconds, kSampleRate));
            return;
        }
        // Checked here and not at the start, so that tones are still made when speech is
        // impossible.
        if (folder_.path().empty()) {
            w_.fail(s.path, "cannot make a private folder for the speech synthesizer");
            return;
        }
        // speak() builds this name again from the same path, so the two expressions must stay
        // alike.
        std::string text = w_.full(s.path) + ".txt";
        std::ofstream out(text, std::ios::binary | std::ios::trunc);
        out << s.say << "\n";
        out.close();
        if (!out) {
            w_.fail(s.path, "cannot write the temporary text");
            return;
        }
        speak(s, kSpeechRate);
    }

private:
    // Makes one attempt at the given rate; its callback either encodes the result or calls speak()
    // again with a faster rate. The text file stays for the next attempt and is removed when the
    // attempts end. The chain stops once fasterRate returns 0.
    void speak(const SoundEntry& s, int rate) {
        const std::string text = w_.full(s.path) + ".txt", raw = w_.full(s.path) + ".say.wav";
        // The strings and the rate are captured by value because this call returns before the
        // callback needs them. `s` is captured by reference, so the entry must stay in place in
        // the manifest until the job is done.
        pool_.run(speechCommand(voiceFor(m_, s.path), rate, text, raw), [this, &s, rate, text, raw](int status) {
            std::vector<uint8_t> bytes;
            std::vector<int16_t> pcm;
            int sampleRate = 0;
            std::string why;
            if (status != 0) {
                why = describe(status, "speech synthesizer 'espeak-ng'");
            } else if (!readBytes(raw, bytes) || !readWav(bytes, pcm, sampleRate, why)) {
                // readWav may have left a reason in `why`, which is appended after a colon. When
                // the file could not be read at all, `why` is still empty and the colon is left
                // out.
                why = "espeak-ng wrote no readable WAV" + (why.empty() ? std::string() : ": " + why);
            } else if (sampleRate != kSampleRate) {
                why = "espeak-ng spoke at " + std::to_string(sampleRate) + " Hz";
            }
            // The samples are in `pcm` by now, so the raw file can go before the outcome is
            // judged, and a retry writes it afresh.
            std::remove(raw.c_str());
            if (!why.empty()) {
                std::remove(text.c_str());
                w_.fail(s.path, why);
                return;
            }
            // A result other than 0 is the next rate to try, because the speech ran too long for
            // the seconds the manifest allows.
            if (int faster = fasterRate(spokenSeconds(pcm, sampleRate), s.seconds, rate)) {
                speak(s, faster);
                return;
            }
            std::remove(text.c_str());
            writeAndEncode(s.path, wavBytes(fitSpeech(pcm, sampleRate, s.seconds), sampleRate));
        }, speechEnvironment(folder_.path()));
    }

    // Writes the WAV beside its target, so a sound at `x` uses `x.wav` for a while. The callback
    // removes it whether or not the encoder succeeded.
    void writeAndEncode(const std::string& rel, const std::vector<uint8_t>& data) {
        std::string wav = w_.full(rel) + ".wav", mp3 = w_.full(rel);
        std::ofstream out(wav, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::remove(wav.c_str());
            w_.fail(rel, "cannot write the temporary WAV");
            return;
        }
        // Quality 7 favours speed over fidelity; the output is mono at 64 kbit/s, which suits
        // samples that hold one value per instant.
        pool_.run({"lame", "--quiet", "--noreplaygain", "-q", "7", "-b", "64", "-m", "m", wav, mp3},
                  [this, rel, wav](int status) {
                      std::remove(wav.c_str());
                      if (status != 0) w_.fail(rel, describe(status, "MP3 encoder 'lame'"));
                  });
    }

    const Manifest& m_;
    Writer& w_;
    ProcessPool& pool_;
    const SpeechFolder& folder_;
};

}  // namespace

// Words of `text` in as few lines as fit `maxWidth` at the font's size, the breaks chosen so the
// widest line is as narrow as it can be (as a person would set copy).
std::string wrapText(TTF_Font* font, const std::string& text, int maxWidth) {
    std::vector<std::string> words;
    std::istringstream in(text);
    // Splitting at white space drops line breaks already in the text and joins runs of spaces into
    // one.
    for (std::string w; in >> w;) words.push_back(w);
    const size_t k = words.size();
    // Without a font nothing can be measured, and a single word cannot be broken, so the text is
    // returned exactly as it came.
    if (!font || k < 2) return text;
    // width[i][j]: words i..j-1 on one line.
    std::vector<std::vector<int>> width(k + 1, std::vector<int>(k + 1, 0));
    for (size_t i = 0; i < k; ++i) {
        std::string line;
        for (size_t j = i + 1; j <= k; ++j) {
            line += (j > i + 1 ? " " : "") + words[j - 1];
            int w = 0, h = 0;
            // Each candidate line is measured whole, so that the spaces and any kerning between
            // words count.
            TTF_SizeUTF8(font, line.c_str(), &w, &h);
            width[i][j] = w;
        }
    }
    // best[n][j]: the narrowest widest line setting words 0..j-1 on n lines; cut[n][j] the last break.
    const int kHuge = 1 << 30;
    std::vector<std::vector<int>> best(k + 1, std::vector<int>(k + 1, kHuge));
    std::vector<std::vector<size_t>> cut(k + 1, std::vector<size_t>(k + 1, 0));
    best[0][0] = 0;
    // Stays at one word per line if no count of lines fits, which happens when a single word is
    // wider than maxWidth.
    size_t lines = k;
    // Line counts are tried upwards, so the first that fits is the smallest. Take words 30, 30 and
    // 40 wide, spaces of 5 and a limit of 70. One line needs 110. On two lines, a break after the
    // first word gives 75 and after the second gives 65, so the second break is kept and the
    // search ends.
    for (size_t n = 1; n <= k; ++n) {
        for (size_t j = 1; j <= k; ++j)
            for (size_t i = n - 1; i < j; ++i) {
                // The n-1 lines before this one need at least a word each, which is why `i` starts
                // at n-1; states that were never reached are skipped.
                if (best[n - 1][i] == kHuge) continue;
                int worst = std::max(best[n - 1][i], width[i][j]);
                if (worst < best[n][j]) {
                    best[n][j] = worst;
                    cut[n][j] = i;
                }
            }
        if (best[n][k] <= maxWidth) {
            lines = n;
            break;
        }
    }
    std::vector<std::string> out;
    // Follows the stored breaks back from the last line. Each cut is where that line starts and so
    // where the one before it ends; `j` reaches 0 with the first line.
    for (size_t n = lines, j = k; n > 0; --n) {
        size_t i = cut[n][j];
        std::string line;
        for (size_t w = i; w < j; ++w) line += (w > i ? " " : "") + words[w];
        out.insert(out.begin(), line);
        j = i;
    }
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    return joined;
}



// Packs in shelves, left to right and then down. Taking the tallest frames first means that the
// first frame on a shelf sets its height and little space is lost below the others.
std::vector<PlacedFrame> packFrames(const std::vector<FrameEntry>& frames, int& sheetWidth, int& sheetHeight) {
    std::vector<FrameEntry> order(frames);
    std::stable_sort(order.begin(), order.end(), [](const FrameEntry& a, const FrameEntry& b) {
        if (a.height != b.height) return a.height > b.height;
        if (a.width != b.width) return a.width > b.width;
        // The name settles ties in size, so the layout does not depend on the order of the
        // manifest.
        return a.name < b.name;
    });
    double area = 0;
    int widest = 1;
    for (const auto& f : order) {
        area += static_cast<double>(f.width + kPadding) * (f.height + kPadding);
        widest = std::max(widest, f.width + kPadding);
    }
    // The width limit doubles from 64 until it reaches the side of a square with a fifth more than
    // the padded area. Ten frames of 98 by 98 cover 100000 with padding; the root of 120000 is
    // about 346, so the limit is 512. Five frames fit a shelf, and the sheet comes out 498 by 198.
    int limit = 64;
    while (limit < std::sqrt(area * 1.2) && limit < 4096) limit *= 2;
    // A frame wider than the limit raises it, so a frame at the start of a shelf always fits.
    limit = std::max(limit, widest);

    std::vector<PlacedFrame> out;
    int x = 0, y = 0, shelf = 0, used = 0;
    for (const auto& f : order) {
        if (x + f.width > limit) {
            x = 0;
            y += shelf + kPadding;
            shelf = 0;
        }
        out.push_back(PlacedFrame{f, x, y});
        x += f.width + kPadding;
        used = std::max(used, x - kPadding);
        shelf = std::max(shelf, f.height);
    }
    // The sheet is trimmed to the space used, without the last padding. With no frames it is still
    // 1 by 1, so the canvas has a valid size.
    sheetWidth = std::max(1, used);
    sheetHeight = std::max(1, y + shelf);
    return out;
}

// Depends only on its arguments, so a sound of the same name, length and rate comes out the same
// on each run.
std::vector<uint8_t> synthesiseWav(const std::string& name, double seconds, int rate) {
    const uint32_t n = static_cast<uint32_t>(std::lround(seconds * rate));
    // FNV-1a hash of the name, which picks the notes below.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    static const double notes[] = {261.63, 293.66, 329.63, 392.0, 440.0, 523.25, 587.33, 659.25};
    std::vector<int16_t> pcm(n);
    // From 1.5 seconds on a sound is treated as narration; anything shorter is a single gliding
    // tone.
    const bool speech = seconds >= 1.5;
    const double syllable = 0.22;
    for (uint32_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double freq, env;
        if (speech) {
            // Syllable-like beeps with short gaps, so narrations sound like someone talking.
            int k = static_cast<int>(t / syllable);
            double in = t - k * syllable;
            // The shift is at most 28, which keeps it within the 32 bits and leaves at least the
            // three bits that choose one of eight notes.
            freq = notes[(h >> (k % 29)) % 8];
            // Each beep swells and fades over 0.17 seconds, and the remaining 0.05 of the 0.22 is
            // silence.
            env = in < 0.17 ? std::sin(M_PI * in / 0.17) : 0.0;
        } else {
            // As the frequency is multiplied by `t` again in the sine, the pitch heard climbs
            // twice as fast as this factor: it ends an octave above the starting note.
            freq = notes[h % 8] * (1.0 + 0.5 * t / seconds);
            // Fades of 20 ms at both ends avoid the click of a sudden start or stop.
            env = std::min(1.0, std::min(t, seconds - t) / 0.02);
        }
        // The peak of 9000 lies well inside the 16-bit range of 32767, so the conversion cannot
        // overflow.
        pcm[i] = static_cast<int16_t>(std::lround(9000.0 * env * std::sin(2 * M_PI * freq * t)));
    }
    return wavBytes(pcm, rate);
}

std::string skeletonJson(const SkeletonEntry& s) {
    // The body bone sits at the feet, so rotation and scaling pivot there. For a height of 200
    // with a centred origin, footY is -100 and the attachment is lifted by 100, which puts the
    // picture's middle at 0. Otherwise footY is 0 and the middle lies at 100.
    const double bodyY = s.originAtCentre ? 0.0 : s.height / 2.0;
    const double footY = s.originAtCentre ? -s.height / 2.0 : 0.0;
    std::string j = "{\n";
    j += "\"skeleton\": {\"hash\": \"" + jsonEscape(baseName(s.stem)) + "\", \"width\": " +
         std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) + ", \"images\": \"\"},\n";
    j += "\"bones\": [\n  {\"name\": \"root\"},\n  {\"name\": \"body\", \"parent\": \"root\", \"x\": 0, \"y\": " +
         fmtNum(footY) + "}\n],\n";
    // Slots draw in the order listed, so the extra ones come first and lie behind the body.
    j += "\"slots\": [\n";
    for (const auto& extra : s.extraSlots)
        j += "  {\"name\": \"" + jsonEscape(extra) + "\", \"bone\": \"root\", \"attachment\": \"" + jsonEscape(extra) +
             "\", \"color\": \"ffffffff\"},\n";
    j += "  {\"name\": \"body\", \"bone\": \"body\", \"attachment\": \"body\", \"color\": \"ffffffff\"}\n],\n";
    j += "\"skins\": {\"default\": {\n";
    for (const auto& extra : s.extraSlots) {
        // Extra slots hang on the root bone at foot height. The animations move only the body
        // bone, so the shadows stay on the ground during a hop.
        j += "  \"" + jsonEscape(extra) + "\": {\"" + jsonEscape(extra) + "\": {\"x\": 0, \"y\": " + fmtNum(footY) +
             ", \"width\": " + std::to_string(s.width) + ", \"height\": " + std::to_string(shadowHeight(s)) +
             "}},\n";
    }
    j += "  \"body\": {\"body\": {\"x\": 0, \"y\": " + fmtNum(bodyY - footY) + ", \"width\": " +
         std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) + "}}\n}},\n";
    j += "\"animations\": {\n";
    for (size_t i = 0; i < s.animations.size(); ++i) {
        const auto& a = s.animations[i];
        const double L = a.seconds;
        // Turns a fraction of the animation into seconds, so one set of key frames serves any
        // length: 0.25 of 2 seconds is 0.5. Each track ends in its rest pose, which lets a loop
        // restart without a jump.
        auto t = [&](double f) { return fmtNum(L * f); };
        std::string rotate, translate, scale;
        if (a.loop && i == 0) {
            // Idle: a gentle sway and breath.
            rotate = "[{\"time\": 0, \"angle\": 0}, {\"time\": " + t(0.25) + ", \"angle\": 5}, {\"time\": " + t(0.75) +
                     ", \"angle\": -5}, {\"time\": " + t(1) + ", \"angle\": 0}]";
            translate = "[{\"time\": 0, \"x\": 0, \"y\": 0}, {\"time\": " + t(0.5) + ", \"x\": 0, \"y\": 6}, {\"time\": " +
                        t(1) + ", \"x\": 0, \"y\": 0}]";
            scale = "[{\"time\": 0, \"x\": 1, \"y\": 1}, {\"time\": " + t(0.5) + ", \"x\": 1.03, \"y\": 0.97}, {\"time\": " +
                    t(1) + ", \"x\": 1, \"y\": 1}]";
        } else {
            // Reactions: hops (happy) or a droop and shake, told apart by their order.
            const double sign = (i % 2) ? 1.0 : -1.0;
            // Odd and even positions lean opposite ways first, and a position divisible by three
            // hops 10 units instead of 40.
            const double hop = i % 3 == 0 ? 10.0 : 40.0;
            rotate = "[{\"time\": 0, \"angle\": 0}, {\"time\": " + t(0.25) + ", \"angle\": " + fmtNum(12 * sign) +
                     "}, {\"time\": " + t(0.5) + ", \"angle\": " + fmtNum(-12 * sign) + "}, {\"time\": " + t(0.75) +
                     ", \"angle\": " + fmtNum(8 * sign) + "}, {\"time\": " + t(1) + ", \"angle\": 0}]";
            translate = "[{\"time\": 0, \"x\": 0, \"y\": 0}, {\"time\": " + t(0.3) + ", \"x\": 0, \"y\": " + fmtNum(hop) +
                        "}, {\"time\": " + t(0.6) + ", \"x\": 0, \"y\": 0}, {\"time\": " + t(0.8) +
                        ", \"x\": 0, \"y\": " + fmtNum(hop / 2) + "}, {\"time\": " + t(1) + ", \"x\": 0, \"y\": 0}]";
            scale = "[{\"time\": 0, \"x\": 1, \"y\": 1}, {\"time\": " + t(0.3) + ", \"x\": 1.15, \"y\": 1.15}, {\"time\": " +
                    t(1) + ", \"x\": 1, \"y\": 1}]";
        }
        j += "  \"" + jsonEscape(a.name) + "\": {\"bones\": {\"body\": {\"rotate\": " + rotate +
             ", \"translate\": " + translate + ", \"scale\": " + scale + "}}}";
        // JSON allows no comma after the last member.
        j += i + 1 < s.animations.size() ? ",\n" : "\n";
    }
    j += "}\n}\n";
    return j;
}

// Stacks the body and then each extra region downwards, and returns the page size that the caller
// must draw. With a height of 100 and two extras, the regions start at 0, 102 and 124 and the page
// is 144 high.
std::string skeletonAtlas(const SkeletonEntry& s, int& pageWidth, int& pageHeight) {
    const int sh = shadowHeight(s);
    pageWidth = s.width;
    pageHeight = s.height;
    int y = s.height + kPadding;
    std::string a = "\n" + baseName(s.pngPath()) + "\n";
    // Collected apart from the header, because the page height written there is known only after
    // the last region is placed.
    std::string regions;
    auto region = [&](const std::string& name, int rx, int ry, int w, int h) {
        regions += name + "\n  rotate: false\n  xy: " + std::to_string(rx) + ", " + std::to_string(ry) +
                   "\n  size: " + std::to_string(w) + ", " + std::to_string(h) + "\n  orig: " + std::to_string(w) +
                   ", " + std::to_string(h) + "\n  offset: 0, 0\n  index: -1\n";
    };
    region("body", 0, 0, s.width, s.height);
    for (const auto& extra : s.extraSlots) {
        region(extra, 0, y, s.width, sh);
        y += sh + kPadding;
        // The padding below the last region is not part of the page; without extras the page is
        // just the body.
        pageHeight = y - kPadding;
    }
    a += "size: " + std::to_string(pageWidth) + "," + std::to_string(pageHeight) +
         "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n" + regions;
    return a;
}

std::string storyXml(const TextsEntry& t) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>\n";
    for (const auto& e : t.entries)
        x += "  <key>" + xmlEscape(e.first) + "</key>\n  <string>" + xmlEscape(e.second) + "</string>\n";
    x += "</dict>\n";
    return x;
}

std::string storyJson(const TextsEntry& t) { return "{\n  \"edText\": \"" + jsonEscape(t.edText) + "\"\n}\n"; }

// Every picture says what it is: without a look it would be a plain box, and a look must name
// a drawing there is.
void checkLooks(const Manifest& m, std::vector<std::string>& errors) {
    for (const auto& key : m.pictureKeys()) {
        auto it = m.looks.find(key);
        // Problems are only recorded, so one run names every picture with a missing or unusable
        // look.
        std::string why;
        if (it == m.looks.end()) errors.push_back(key + ": no look: the manifest must say what the picture is");
        else if (!canDraw(it->second, why)) errors.push_back(key + ": " + why);
    }
}

bool generatePack(const Manifest& m, const std::string& outDir, const GeneratorOptions& o,
                  std::vector<std::string>& errors) {
    // Errors already in the caller's list do not count against this run.
    size_t before = errors.size();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        errors.push_back(outDir + ": cannot create the pack folder: " + ec.message());
        return false;
    }
    // Absolute, so that no file name handed to the encoder can read as an option.
    std::string root = fs::absolute(outDir).lexically_normal().string();
    // A folder given with a trailing slash keeps it through normalisation, and Writer::full adds
    // one of its own.
    if (!root.empty() && root.back() == '/') root.pop_back();
    Writer w(root, errors);

    // Sounds first: the synthesizer and the encoder run while the pictures are drawn.
    int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    SpeechFolder speechFolder;  // outlives the pool, which waits for every job
    ProcessPool pool(jobs);
    SoundMaker sounds(m, w, pool, speechFolder);
    for (const auto& s : m.sounds) sounds.make(s);

    checkLooks(m, errors);

    bool ttfUp = TTF_Init() == 0;
    PlaceholderFonts fonts;
    // A font that cannot be opened stays null and brings only a warning, so the pack can still
    // succeed without it.
    fonts.label = ttfUp ? TTF_OpenFont(o.labelFont.c_str(), 24) : nullptr;
    fonts.text = ttfUp ? TTF_OpenFont(o.textFont.c_str(), 24) : nullptr;
    if (!fonts.label) std::fprintf(stderr, "assetgen: no lettering font %s; the title stays blank\n", o.labelFont.c_str());
    if (!fonts.text) std::fprintf(stderr, "assetgen: no text font %s; faces stay unnamed\n", o.textFont.c_str());
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);

    for (const auto& sheet : m.sheets) {
        int sw = 0, sh = 0;
        std::vector<PlacedFrame> placed = packFrames(sheet.frames, sw, sh);
        Canvas page(sw, sh);
        std::map<std::string, const PlacedFrame*> byName;
        // These pointers lead into `placed`, which must not change while they are used. Frame
        // names must be unique within a sheet, since a later one replaces an earlier one here.
        for (const auto& p : placed) byName[p.frame.name] = &p;
        std::string frames;
        // Frames are listed in manifest order, whatever the packing did.
        for (const auto& entry : sheet.frames) {
            const PlacedFrame& p = *byName[entry.name];
            const auto& f = p.frame;
            // The look is found under the sheet's stem and the frame's name, joined by a slash.
            page.blit(drawPlaceholder(fonts, m, sheet.stem + "/" + f.name, f.name, f.width, f.height, false), p.x, p.y);
            std::string size = "{" + std::to_string(f.width) + "," + std::to_string(f.height) + "}";
            frames += "        <key>" + xmlEscape(f.name) + "</key>\n        <dict>\n";
            frames += "            <key>aliases</key>\n            <array/>\n";
            frames += "            <key>spriteOffset</key>\n            <string>{0,0}</string>\n";
            frames += "            <key>spriteSize</key>\n            <string>" + size + "</string>\n";
            frames += "            <key>spriteSourceSize</key>\n            <string>" + size + "</string>\n";
            // A frame of 64 by 32 placed at 66, 0 is written as {{66,0},{64,32}}. Frames are
            // neither trimmed nor rotated, so the offset is zero and both sizes are equal.
            frames += "            <key>textureRect</key>\n            <string>{{" + std::to_string(p.x) + "," +
                      std::to_string(p.y) + "}," + size + "}</string>\n";
            frames += "            <key>textureRotated</key>\n            <false/>\n        </dict>\n";
        }
        std::string png = baseName(sheet.pngPath());
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        plist += "    <key>frames</key>\n    <dict>\n" + frames + "    </dict>\n";
        plist += "    <key>metadata</key>\n    <dict>\n";
        plist += "        <key>format</key>\n        <integer>3</integer>\n";
        plist += "        <key>pixelFormat</key>\n        <string>RGBA8888</string>\n";
        plist += "        <key>premultiplyAlpha</key>\n        <false/>\n";
        plist += "        <key>realTextureFileName</key>\n        <string>" + xmlEscape(png) + "</string>\n";
        plist += "        <key>size</key>\n        <string>{" + std::to_string(sw) + "," + std::to_string(sh) +
                 "}</string>\n";
        plist += "        <key>textureFileName</key>\n        <string>" + xmlEscape(png) + "</string>\n";
        plist += "    </dict>\n</dict>\n</plist>\n";
        w.text(sheet.plistPath(), plist);
        w.bytes(sheet.pngPath(), page.encodePng());
    }

    // A spoken sound needs the encoder to follow the synthesizer, so the pool gets turns between
    // pictures instead of waiting for finish() to start the next step.
    pool.poll();

    for (const auto& img : m.images) {
        Canvas c = drawPlaceholder(fonts, m, img.path, baseName(img.path), img.width, img.height, true);
        if (endsWith(img.path, ".jpg") || endsWith(img.path, ".jpeg")) {
            // The JPEG is written by SDL_image and not by Writer::bytes, so its folder must be
            // made here.
            if (!w.makeParent(img.path)) continue;
            if (!saveJpeg(c, w.full(img.path))) w.fail(img.path, std::string("cannot write JPEG: ") + IMG_GetError());
        } else {
            w.bytes(img.path, c.encodePng());
        }
        pool.poll();
    }

    for (const auto& sk : m.skeletons) {
        int pw = 0, ph = 0;
        std::string atlas = skeletonAtlas(sk, pw, ph);
        Canvas page(pw, ph);
        Canvas body = drawPlaceholder(fonts, m, sk.stem, baseName(sk.stem), sk.width, sk.height, false);
        if (m.looks.find(sk.stem) == m.looks.end()) {
            // A darker head band shows which way a plain body leans.
            const uint8_t* mid = &body.pixels()[(static_cast<size_t>(body.height() / 2) * body.width() + body.width() / 2) * 4];
            // The centre pixel gives the body's own colour, which is copied into the Rgba before
            // the fill overwrites anything.
            body.fillRect(0, 0, sk.width, std::max(2, sk.height / 6), shade(Rgba{mid[0], mid[1], mid[2], 255}, 0.6f));
        }
        page.blit(body, 0, 0);
        // Walks down the page with the same steps as skeletonAtlas, so each shadow lands in its
        // region.
        int y = sk.height + kPadding;
        for (size_t i = 0; i < sk.extraSlots.size(); ++i) {
            Canvas shadow(sk.width, shadowHeight(sk));
            shadow.fillEllipse(0, 0, sk.width, shadowHeight(sk), Rgba{0, 0, 0, 110});
            page.blit(shadow, 0, y);
            y += shadowHeight(sk) + kPadding;
        }
        w.text(sk.jsonPath(), skeletonJson(sk));
        w.text(sk.atlasPath(), atlas);
        w.bytes(sk.pngPath(), page.encodePng());
        pool.poll();
    }

    for (const auto& f : m.fonts) {
        std::string src = findFont(o, f.source);
        std::vector<uint8_t> data;
        // A missing font is an error for that file alone, and the other fonts are still copied.
        if (src.empty() || !readBytes(src, data)) {
            w.fail(f.path, "no system font " + f.source + " (run scripts/setup: fonts-nanum)");
            continue;
        }
        w.bytes(f.path, data);
    }

    // Ending texts set in lines that fit where the game draws them.
    TTF_Font* ending = nullptr;
    if (m.hasEdTextWidth && ttfUp) {
        for (const auto& f : m.fonts)
            if (f.path == m.edTextWidth.font) {
                // Opens the same source file that was copied into the pack, so the lines are
                // measured with the face the game will use.
                std::string src = findFont(o, f.source);
                if (!src.empty()) ending = TTF_OpenFont(src.c_str(), m.edTextWidth.size);
            }
        if (!ending) errors.push_back(m.edTextWidth.font + ": cannot open it to set the ending texts in lines");
    }
    for (const auto& t : m.texts) {
        w.text(t.xmlPath(), storyXml(t));
        // Only this copy gets the line breaks; the manifest stays as it was.
        TextsEntry set = t;
        if (ending) set.edText = wrapText(ending, t.edText, m.edTextWidth.points);
        // Two line breaks make three lines. A limit of 0 in edTextLines means that none is
        // checked, and a text over its limit is reported but still written.
        const long lines = 1 + std::count(set.edText.begin(), set.edText.end(), '\n');
        if (t.edTextLines > 0 && lines > t.edTextLines)
            w.fail(t.jsonPath(), "the ending text takes " + std::to_string(lines) + " lines at " +
                                     std::to_string(m.edTextWidth.size) + " points; the game has room for " +
                                     std::to_string(t.edTextLines));
        w.text(t.jsonPath(), storyJson(set));
    }

    if (ending) TTF_CloseFont(ending);
    // Fonts must be closed while SDL_ttf is still running, so this comes before TTF_Quit.
    if (fonts.label) TTF_CloseFont(fonts.label);
    if (fonts.text) TTF_CloseFont(fonts.text);
    if (ttfUp) TTF_Quit();
    IMG_Quit();
    // Must come before the errors are counted, because failed sounds are recorded by callbacks
    // that may run only now.
    pool.finish();
    return errors.size() == before;
}

}  // namespace assetgen
