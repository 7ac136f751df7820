/*
 * Reads, writes and plays back a line-based text script of timed inputs. load reads a file up to a
 * size cap and hands the text to parse, which checks it line by line and gives the caller a script
 * only if all of it is valid. text puts the header, input lines and end line back together in the
 * layout parse reads. inject delivers a single input to the engine or the app at once, so its
 * caller has to pick the frame.
 */
#include "ReplayScript.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AppDelegate.h"
#include "HostCallbacks.h"
#include "core/EngineCore.h"

namespace {

const char* const kMagic = "tavo-replay";
const int kVersion = 1;

struct VerbText {
    ReplayScript::Verb verb;
    const char* name;
};
// Read in both directions, by verbOf when parsing and by verbName when writing, so a verb and its
// spelling need only one row.
const VerbText kVerbs[] = {
    {ReplayScript::Verb::Down, "down"},
    {ReplayScript::Verb::Move, "move"},
    {ReplayScript::Verb::Up, "up"},
    {ReplayScript::Verb::Cancel, "cancel"},
    {ReplayScript::Verb::Back, "back"},
    {ReplayScript::Verb::Background, "background"},
    {ReplayScript::Verb::Foreground, "foreground"},
    {ReplayScript::Verb::Resumed, "resumed"},
    {ReplayScript::Verb::SplashFinished, "splash"},
};

bool verbOf(const std::string& name, ReplayScript::Verb* out) {
    for (const VerbText& v : kVerbs)
        if (name == v.name) {
            *out = v.verb;
            return true;
        }
    return false;
}

// Accepts only text that is a number to its last character and within low..high; `out` is
// untouched on failure.
bool wholeNumber(const std::string& text, long long low, long long high, long long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

bool unsignedNumber(const std::string& text, uint64_t* out) {
    // strtoull accepts a minus sign and wraps the value, so "-1" would come back as the largest
    // number.
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// A coordinate in design space (1024 x 614), with room for a finger off the edge of a
// letterboxed window: up to the design size again on every side.
bool coordinate(const std::string& text, float size, float* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(text.c_str(), &end);
    // The range test is negated so that "nan", which strtof can read, fails it: comparisons with
    // NaN are false. For a width of 1024 the accepted range is -1024 to 2048.
    if (errno != 0 || *end != '\0' || !(v >= -size && v <= 2 * size)) return false;
    *out = v;
    return true;
}

// One to 32 lowercase letters or digits, so the name stays a single word and cannot contain the
// '#' that starts a comment.
bool plainName(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string formatFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));  // enough digits to read back the same float
    return buf;
}

}  // namespace

const std::vector<std::string>& ReplayScript::serverModes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> modes = {"demo",    "maintenance", "500",    "refused",
                                                   "badjson", "short",       "nested", "badpictures"};
    return modes;
}

const char* ReplayScript::verbName(Verb verb) {
    for (const VerbText& v : kVerbs)
        if (v.verb == verb) return v.name;
    // A verb without a row in the table is written as "?", which parse rejects as an unknown
    // input.
    return "?";
}

// Both parse and lineOf ask this whether a line carries a finger and a point, which keeps reading
// and writing in step.
bool ReplayScript::takesPoint(Verb verb) {
    return verb == Verb::Down || verb == Verb::Move || verb == Verb::Up || verb == Verb::Cancel;
}

// Works on a local script and moves it to `out` only after the last check, so a failed parse
// leaves the caller's script as it was. `error` may be null.
bool ReplayScript::parse(const std::string& text, ReplayScript* out, std::string* error) {
    ReplayScript script;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool sawMagic = false;
    int sameFrame = 0;  // inputs so far in the last input's frame
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Comments are cut and blank lines skipped only after the line is counted, so error
        // messages give the line's position in the text.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        if (!sawMagic) {
            long long version = 0;
            // Using kVersion as both low and high limit means only that exact version is accepted.
            if (w.size() != 2 || w[0] != kMagic || !wholeNumber(w[1], kVersion, kVersion, &version))
                return fail("not a replay (it starts with \"tavo-replay 1\")");
            sawMagic = true;
            continue;
        }
        long long n = 0;
        const std::string& key = w[0];
        // Header keys may come in any order after the first line, and a repeated key overwrites
        // the earlier value. The word count is part of each match: "seed 1 2" has three words, so
        // it falls through to the input branch and fails there as a bad frame number.
        if (key == "seed" && w.size() == 2) {
            if (!unsignedNumber(w[1], &script.seed)) return fail("bad seed");
        } else if (key == "session" && w.size() == 2) {
            if (!wholeNumber(w[1], 0, 1 << 30, &n)) return fail("bad session");
            script.session = static_cast<int>(n);
        } else if (key == "random" && w.size() == 2) {
            if (!wholeNumber(w[1], 0, 0xffffffffLL, &n)) return fail("bad random seed");
            script.random = static_cast<unsigned>(n);
        } else if (key == "server" && w.size() == 2) {
            if (!plainName(w[1])) return fail("bad server mode");
            script.server = w[1];
        } else if (key == "version" && w.size() == 2) {
            if (!wholeNumber(w[1], -(1LL << 31), (1LL << 31) - 1, &n)) return fail("bad version code");
            script.versionCode = static_cast<int>(n);
        } else if ((key == "consented" || key == "sound") && w.size() == 2) {
            if (!wholeNumber(w[1], 0, 1, &n)) return fail("bad " + key);
            (key == "consented" ? script.consented : script.sound) = n == 1;
        } else if (key == "end" && w.size() >= 2 && w.size() <= 3) {
            if (!wholeNumber(w[1], 0, kMaxFrames, &n))
                return fail("bad end frame (0 to " + std::to_string(kMaxFrames) + ")");
            script.endFrame = static_cast<long>(n);
            // The hash is stored as written, without a check. A later end line without one clears
            // an earlier hash.
            script.endHash = w.size() == 3 ? w[2] : std::string();
        } else if (w.size() >= 3) {
            Input in;
            long long event = 0;
            if (!wholeNumber(w[0], 0, kMaxFrames, &n) || !wholeNumber(w[1], 0, 1LL << 40, &event))
                return fail("bad frame or event number");
            in.frame = static_cast<long>(n);
            in.event = static_cast<long>(event);
            if (!verbOf(w[2], &in.verb)) return fail("unknown input \"" + w[2] + "\"");
            if (takesPoint(in.verb)) {
                long long finger = 0;
                // Six words are frame, event, verb, finger, x and y, as in "12 3 down 0 512 307".
                if (w.size() != 6 || !wholeNumber(w[3], 0, kMaxFinger, &finger) ||
                    !coordinate(w[4], 1024.f, &in.point.x) || !coordinate(w[5], 614.f, &in.point.y))
                    return fail("a touch needs a finger 0..9 and a point within -1024..2048, -614..1228");
                in.finger = static_cast<int>(finger);
            } else if (w.size() != 3) {
                return fail("\"" + w[2] + "\" takes no arguments");
            }
            // Equal frames are allowed, but going back is not. The end check after the loop relies
            // on this order.
            if (!script.inputs.empty() && in.frame < script.inputs.back().frame)
                return fail("inputs out of frame order");
            // Counts the run of inputs sharing a frame: frames 5, 5, 7 give 1, 2, 1. It must run
            // before push_back, while back() is still the previous input.
            sameFrame = !script.inputs.empty() && in.frame == script.inputs.back().frame ? sameFrame + 1 : 1;
            if (sameFrame > kMaxInputsPerFrame)
                return fail("more than " + std::to_string(kMaxInputsPerFrame) + " inputs in one frame");
            script.inputs.push_back(in);
        } else {
            return fail("unknown line \"" + key + "\"");
        }
    }
    if (!sawMagic) return fail("empty");
    // An end line can only set 0 or more, so a negative value here means none was read.
    if (script.endFrame < 0) return fail("no end line");
    // Checked after the loop because the end line may come before the inputs. The last input has
    // the highest frame, so testing it covers the rest; one on the end frame itself is accepted.
    if (!script.inputs.empty() && script.inputs.back().frame > script.endFrame) return fail("inputs after the end");
    *out = std::move(script);
    return true;
}

bool ReplayScript::load(const std::string& path, ReplayScript* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    // Read in blocks up to the cap: the file may be a pipe, or lie about its size.
    std::string text;
    char block[64 * 1024];
    // The loop can pass the cap by at most one block, which is enough to tell that the file is too
    // large without reading all of it. A file of exactly the cap is still accepted.
    while (in && static_cast<long>(text.size()) <= kMaxFileBytes) {
        in.read(block, sizeof block);
        // The last read usually comes up short and sets the stream's fail state, but gcount still
        // gives the bytes that arrived.
        text.append(block, static_cast<size_t>(in.gcount()));
    }
    if (static_cast<long>(text.size()) > kMaxFileBytes) {
        if (error) *error = path + " is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB";
        return false;
    }
    return parse(text, out, error);
}

// Flags are written as 0 or 1 because parse accepts nothing else for them.
std::string ReplayScript::headerText() const {
    std::ostringstream out;
    out << kMagic << ' ' << kVersion << '\n'
        << "seed " << seed << '\n'
        << "session " << session << '\n'
        << "random " << random << '\n'
        << "server " << server << '\n'
        << "version " << versionCode << '\n'
        << "consented " << (consented ? 1 : 0) << '\n'
        << "sound " << (sound ? 1 : 0) << '\n';
    return out.str();
}

// A Down in frame 12, event 3, by finger 0 at (512, 307) becomes "12 3 down 0 512 307"; a Back
// there is just "12 3 back".
std::string ReplayScript::lineOf(const Input& input) {
    std::string line = std::to_string(input.frame) + ' ' + std::to_string(input.event) + ' ' + verbName(input.verb);
    if (takesPoint(input.verb))
        line += ' ' + std::to_string(input.finger) + ' ' + formatFloat(input.point.x) + ' ' + formatFloat(input.point.y);
    return line + '\n';
}

std::string ReplayScript::endText() const {
    return "end " + std::to_string(endFrame) + (endHash.empty() ? "" : " " + endHash) + '\n';
}

// Inputs are written in stored order without sorting, so they must already be in frame order for
// parse to accept the result.
std::string ReplayScript::text() const {
    std::string out = headerText();
    for (const Input& in : inputs) out += lineOf(in);
    return out + endText();
}

// Takes effect immediately and ignores the input's frame and event numbers.
void ReplayScript::inject(const Input& input) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    switch (input.verb) {
        case Verb::Down: dispatcher->dispatchTouchBegan(input.finger, input.point); break;
        case Verb::Move: dispatcher->dispatchTouchMoved(input.finger, input.point); break;
        case Verb::Up: dispatcher->dispatchTouchEnded(input.finger, input.point); break;
        case Verb::Cancel: dispatcher->dispatchTouchCancelled(input.finger, input.point); break;
        // Back is delivered as a key release alone, with no press before it.
        case Verb::Back: dispatcher->dispatchKeyReleased(engine::KeyCode::BACK); break;
        case Verb::Background:
            // Without a current app, the background and foreground inputs do nothing.
            if (AppDelegate* app = AppDelegate::current()) app->applicationDidEnterBackground();
            break;
        case Verb::Foreground:
            if (AppDelegate* app = AppDelegate::current()) app->applicationWillEnterForeground();
            break;
        case Verb::Resumed: HostCallbacks::resumed(); break;
        case Verb::SplashFinished: HostCallbacks::splashFinished(); break;
    }
}
