/*
 * Reads and writes the text form of a recorded session and hands its inputs to the engine. parse
 * goes line by line into a local script, checks ranges and order as it goes, and gives the result
 * out only when the whole text holds; load is the same from a file. The line writers produce the
 * words parse expects, so a change to one side needs the same change on the other. Version 1 is a
 * plain replay, version 2 a journal with more kinds of line, and a text without an end line still
 * plays, cut back to what is known to be complete.
 */
#include "ReplayScript.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "AppDelegate.h"
#include "HostCallbacks.h"
#include "JournalText.h"
#include "core/EngineCore.h"

namespace {

const char* const kMagic = "tavo-replay";
// The highest version parse takes; the version read also decides which lines and verbs are
// allowed.
const int kVersion = 2;

struct VerbText {
    ReplayScript::Verb verb;
    const char* name;
};
// Read in both directions, by verbOf when parsing and by verbName when writing. A verb without a
// row here would be written as "?" and could not be read back.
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
    {ReplayScript::Verb::KeyDown, "keydown"},
    {ReplayScript::Verb::KeyUp, "keyup"},
    {ReplayScript::Verb::Seed, "seed"},
    {ReplayScript::Verb::Host, "host"},
    {ReplayScript::Verb::Ended, "ended"},
};

bool verbOf(const std::string& name, ReplayScript::Verb* out) {
    for (const VerbText& v : kVerbs)
        if (name == v.name) {
            *out = v.verb;
            return true;
        }
    return false;
}

// The whole word must be a decimal number within low and high. errno is cleared first because
// strtoll reports overflow only through it, and the out value is written on success alone.
bool wholeNumber(const std::string& text, long long low, long long high, long long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

bool unsignedNumber(const std::string& text, uint64_t* out) {
    // strtoull takes "-1" and wraps it to the largest value, so a minus sign is refused up front.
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
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (errno != 0 || *end != '\0' || !(v >= -size && v <= 2 * size)) return false;
    *out = v;
    return true;
}

bool plainName(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}


}  // namespace

const std::vector<std::string>& ReplayScript::serverModes() {
    // parse does not consult this list: a server line may hold whatever word passes plainName.
    static const std::vector<std::string> modes = {"demo",    "maintenance", "500",    "refused",
                                                   "badjson", "short",       "nested", "badpictures"};
    return modes;
}

const char* ReplayScript::verbName(Verb verb) {
    for (const VerbText& v : kVerbs)
        if (v.verb == verb) return v.name;
    return "?";
}

bool ReplayScript::takesPoint(Verb verb) {
    return verb == Verb::Down || verb == Verb::Move || verb == Verb::Up || verb == Verb::Cancel;
}

namespace {

// How far the lines read so far reach: kept at each "at" line, so a journal cut after it
// drops what it holds of the frame being written.
struct Mark {
    size_t inputs = 0, steps = 0, replies = 0, checks = 0;
    // -1 means no "at" line has been read yet, so the first one may name frame 0.
    long frame = -1;
};

Mark markOf(const ReplayScript& s, long frame) {
    return Mark{s.inputs.size(), s.steps.size(), s.replies.size(), s.checks.size(), frame};
}

// The lists only grow while parsing, so a resize to earlier counts just drops the tail. Settings
// and files are left out of the mark, as they describe the start and belong to no frame.
void cutTo(ReplayScript& s, const Mark& m) {
    s.inputs.resize(m.inputs);
    s.steps.resize(m.steps);
    s.replies.resize(m.replies);
    s.checks.resize(m.checks);
}

// Sixteen lowercase hex digits. Capitals are refused because the player compares digests as text,
// where "AB" and "ab" would differ.
bool hexHash(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

// With no separator allowed and "." and ".." refused, a name joined to the writable folder stays
// directly inside it. Having no blank or '#', it can also be written to a line without escaping.
// Package answers are held to the same rule.
bool ReplayScript::plainFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

bool ReplayScript::parse(const std::string& whole, ReplayScript* out, std::string* error) {
    ReplayScript script;
    // A journal cut in the middle of a line: the part line goes.
    std::string text = whole;
    bool partLine = false;
    // A last line without its line break may have lost characters and still look valid, such as
    // "end 12" left from "end 120". It is therefore dropped even when it would parse.
    if (!text.empty() && text.back() != '\n') {
        const size_t lastBreak = text.rfind('\n');
        // Without a single line break nothing is left, and the text is later refused as empty.
        text.erase(lastBreak == std::string::npos ? 0 : lastBreak + 1);
        partLine = true;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    int version = 0;
    // Starts again at 1 when the frame changes: inputs at frames 5, 5, 6 give 1, 2, 1.
    int sameFrame = 0;  // inputs so far in the last input's frame
    Mark mark;
    bool sawEnd = false;
    // Uses the line being read; after the loop, number stays at the last line, so later failures
    // name that one.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Cut before the words are split, so a '#' inside a value has to be escaped by the writer
        // or the rest of the line is lost.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        // The first line that isn't blank or a comment must be the magic word and the version, as
        // the branches below depend on it.
        if (version == 0) {
            long long v = 0;
            if (w.size() != 2 || w[0] != kMagic || !wholeNumber(w[1], 1, kVersion, &v))
                return fail("not a replay (it starts with \"tavo-replay 1\" or 2)");
            version = static_cast<int>(v);
            script.journal = version == 2;
            continue;
        }
        // Blank and comment lines were skipped above, so those may still follow the end line.
        if (sawEnd) return fail("lines after the end");
        long long n = 0;
        const std::string& key = w[0];
        if (key == "seed" && w.size() == 2) {
            // The seed spans the full unsigned 64 bits, which wholeNumber's signed result could
            // not hold.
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
        } else if (key == "end" && w.size() >= 2 && w.size() <= 4) {
            if (!wholeNumber(w[1], 0, kMaxFrames, &n))
                return fail("bad end frame (0 to " + std::to_string(kMaxFrames) + ")");
            script.endFrame = static_cast<long>(n);
            size_t next = 2;
            // The digest and the word "cut" are both optional: "end 120", "end 120 cut", "end 120
            // <hash>" and "end 120 <hash> cut" are all taken.
            if (w.size() > next && w[next] != "cut") script.endHash = w[next++];
            if (w.size() > next) {
                // Whatever is left must be the single word "cut", so "end 120 cut x" is refused.
                if (w[next] != "cut" || next + 1 != w.size()) return fail("bad end line");
                script.cutShort = true;
                script.cutNote = "the session was cut short after frame " + std::to_string(script.endFrame) +
                                 " (closed at a later start)";
            }
            sawEnd = true;
        } else if (version == 2 && key == "setting" && w.size() == 4) {
            Setting st;
            // The type must be one of these five letters. It is passed on to the settings store
            // unchanged when the journal is played.
            if (w[1].size() != 1 || std::string("bifds").find(w[1][0]) == std::string::npos ||
                !journaltext::unescape(w[2], &st.key) || !journaltext::unescape(w[3], &st.text))
                return fail("bad setting");
            st.type = w[1][0];
            script.settings.push_back(std::move(st));
        } else if (version == 2 && key == "file" && w.size() == 3) {
            File f;
            if (!plainFileName(w[1])) return fail("bad file name");
            if (!journaltext::fromBase64(w[2], &f.bytes)) return fail("bad file bytes");
            f.name = w[1];
            script.files.push_back(std::move(f));
        } else if (version == 2 && key == "dt" && w.size() == 3) {
            TimeStep t;
            if (!wholeNumber(w[1], 1, kMaxFrames, &n) || !journaltext::parseFloat(w[2], &t.seconds) ||
                t.seconds < 0 || t.seconds > 1)
                return fail("bad time step (frame, then 0 to 1 s)");
            t.frame = static_cast<long>(n);
            // Strictly rising frames, because stepOf finds its step by binary search and two steps
            // for one frame would be ambiguous.
            if (!script.steps.empty() && t.frame <= script.steps.back().frame) return fail("time steps out of order");
            script.steps.push_back(t);
        } else if (version == 2 && key == "reply" && w.size() == 7) {
            Reply r;
            long long seq = 0, status = 0, ok = 0;
            // Frames and sequence numbers start at 1 here. An empty body arrives as "-" and an
            // empty error as "%", which keeps the count at seven words.
            if (!wholeNumber(w[1], 1, kMaxFrames, &n) || !wholeNumber(w[2], 1, 1LL << 40, &seq) ||
                !wholeNumber(w[3], 0, 999, &status) || !wholeNumber(w[4], 0, 1, &ok) ||
                !journaltext::fromBase64(w[5], &r.body) || !journaltext::unescape(w[6], &r.error))
                return fail("bad reply");
            r.frame = static_cast<long>(n);
            r.sequence = static_cast<uint64_t>(seq);
            r.status = static_cast<long>(status);
            r.succeed = ok == 1;
            script.replies.push_back(std::move(r));
        } else if (version == 2 && key == "check" && w.size() == 3) {
            if (!wholeNumber(w[1], 0, kMaxFrames, &n) || !hexHash(w[2])) return fail("bad check");
            script.checks.push_back(Check{static_cast<long>(n), w[2]});
        } else if (version == 2 && key == "at" && w.size() == 2) {
            // The same frame may be marked twice, but a mark never goes back.
            if (!wholeNumber(w[1], 0, kMaxFrames, &n) || n < mark.frame) return fail("bad at line");
            // Everything read up to here belongs to finished frames, so this is where a journal
            // without an end is cut.
            mark = markOf(script, static_cast<long>(n));
        } else if (w.size() >= 3) {
            // What is left must be an input line: frame, event, verb, then the verb's own
            // arguments. A journal-only line such as "dt 1 0.5" in a version 1 text also lands
            // here and fails on its first word.
            Input in;
            long long event = 0;
            if (!wholeNumber(w[0], 0, kMaxFrames, &n) || !wholeNumber(w[1], 0, 1LL << 40, &event))
                return fail("bad frame or event number");
            in.frame = static_cast<long>(n);
            in.event = static_cast<long>(event);
            // Taken off before the argument counts are checked, so the sizes below are those of
            // the line without it.
            if (w.back() == "queued" && w.size() > 3) {
                in.queued = true;
                w.pop_back();
            }
            // Version 1 knows the verbs up to SplashFinished in enum order, so a newer verb has to
            // be declared after it.
            if (!verbOf(w[2], &in.verb) || (version < 2 && static_cast<int>(in.verb) > static_cast<int>(Verb::SplashFinished)))
                return fail("unknown input \"" + w[2] + "\"");
            if (takesPoint(in.verb)) {
                long long finger = 0;
                // The accepted points reach one design size past each edge, so a drag that leaves
                // the window is kept.
                if (w.size() != 6 || !wholeNumber(w[3], 0, kMaxFinger, &finger) ||
                    !coordinate(w[4], 1024.f, &in.point.x) || !coordinate(w[5], 614.f, &in.point.y))
                    return fail("a touch needs a finger 0..9 and a point within -1024..2048, -614..1228");
                in.finger = static_cast<int>(finger);
            } else if (in.verb == Verb::KeyDown || in.verb == Verb::KeyUp) {
                if (w.size() != 4 || !wholeNumber(w[3], 0, 1 << 16, &n)) return fail("a key needs its code");
                in.key = static_cast<int>(n);
            } else if (in.verb == Verb::Seed) {
                if (w.size() != 4 || !wholeNumber(w[3], 0, 0xffffffffLL, &n)) return fail("bad seed");
                in.seed = static_cast<unsigned>(n);
            } else if (in.verb == Verb::Ended) {
                if (w.size() != 4 || !wholeNumber(w[3], 1, (1LL << 31) - 1, &n)) return fail("bad clip");
                in.clip = static_cast<int>(n);
            } else if (in.verb == Verb::Host) {
                const bool known = w.size() == 5 && (w[3] == "version" || w[3] == "package" || w[3] == "network" ||
                                                     w[3] == "wifi" || w[3] == "store");
                // The package is a text; the other answers are numbers in the range of a 32-bit
                // int. n can be reused because the frame is already stored.
                if (!known || (w[3] == "package" ? !plainFileName(w[4])
                                                 : !wholeNumber(w[4], -(1LL << 31), (1LL << 31) - 1, &n)))
                    return fail("bad host answer");
                in.host = w[3];
                in.answer = w[4];
            } else if (w.size() != 3) {
                return fail("\"" + w[2] + "\" takes no arguments");
            }
            // The player's cursors stop at the first later frame, so an input out of order would
            // be given late.
            if (!script.inputs.empty() && in.frame < script.inputs.back().frame)
                return fail("inputs out of frame order");
            // The first input has no predecessor and counts as 1.
            sameFrame = !script.inputs.empty() && in.frame == script.inputs.back().frame ? sameFrame + 1 : 1;
            if (sameFrame > kMaxInputsPerFrame)
                return fail("more than " + std::to_string(kMaxInputsPerFrame) + " inputs in one frame");
            script.inputs.push_back(std::move(in));
        } else {
            return fail("unknown line \"" + key + "\"");
        }
    }
    // Reached when no line held a word, since a wrong first line has already failed.
    if (version == 0) return fail("empty");
    if (!sawEnd) {
        // A session that ended without closing its file (a crash, a kill, the power, a copy
        // taken while it ran): it plays to its last complete frame.
        const std::string why = partLine ? "it is cut in the middle of a line" : "it has no end line";
        if (script.journal) {
            // For example, after "at 10" a time step and an input for frame 11 are dropped and the
            // session ends at frame 10. Without an "at" line all four lists become empty and the
            // end is frame 0.
            cutTo(script, mark);
            script.endFrame = mark.frame < 0 ? 0 : mark.frame;
        } else {
            // A plain replay has no "at" lines, so its last input is the furthest point known.
            script.endFrame = script.inputs.empty() ? 0 : script.inputs.back().frame;
        }
        script.cutShort = true;
        script.cutNote = why + "; it plays to its last complete frame, " + std::to_string(script.endFrame);
    } else if (partLine) {
        // The end line was complete, so the part line came after it and is refused like a whole
        // line there.
        return fail("lines after the end");
    }
    // For a journal cut short this looks at the inputs that survived the cut, against the end
    // frame set above.
    if (!script.inputs.empty() && script.inputs.back().frame > script.endFrame) return fail("inputs after the end");
    *out = std::move(script);
    return true;
}

// False with the reason when the file can't be read or is too large; otherwise the answer is
// parse's own.
bool ReplayScript::load(const std::string& path, ReplayScript* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    // Read in blocks up to the cap: the file may be a pipe, or lie about its size.
    std::string text;
    char block[64 * 1024];
    // Can pass the cap by at most one block, which is enough for the test below to notice.
    while (in && static_cast<long>(text.size()) <= kMaxFileBytes) {
        in.read(block, sizeof block);
        // The last read usually fails for coming up short, yet gcount still tells how many bytes
        // it brought.
        text.append(block, static_cast<size_t>(in.gcount()));
    }
    if (static_cast<long>(text.size()) > kMaxFileBytes) {
        if (error) *error = path + " is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB";
        return false;
    }
    return parse(text, out, error);
}

std::string ReplayScript::headerText() const {
    std::ostringstream out;
    out << kMagic << ' ' << (journal ? 2 : 1) << '\n';
    // A journal's seeds, server and host answers are lines of their own.
    if (!journal)
        out << "seed " << seed << '\n'
            << "session " << session << '\n'
            << "random " << random << '\n'
            << "server " << server << '\n'
            << "version " << versionCode << '\n';
    // Written for both versions, although a journal's playback starts from its setting lines
    // instead.
    out << "consented " << (consented ? 1 : 0) << '\n' << "sound " << (sound ? 1 : 0) << '\n';
    if (!journal) return out.str();
    for (const Setting& st : settings) out << settingLine(st.type, st.key, st.text);
    for (const File& f : files) out << fileLine(f.name, f.bytes);
    return out.str();
}

std::string ReplayScript::settingLine(char type, const std::string& key, const std::string& text) {
    // Key and text are escaped, so blanks or '#' in them can't break the four words parse counts.
    return std::string("setting ") + type + ' ' + journaltext::escape(key) + ' ' + journaltext::escape(text) + '\n';
}

std::string ReplayScript::fileLine(const std::string& name, const std::vector<char>& bytes) {
    // The name is written as it stands, so it must already satisfy plainFileName.
    return "file " + name + ' ' + journaltext::base64(bytes.data(), bytes.size()) + '\n';
}

std::string ReplayScript::stepLine(long frame, float seconds) {
    return "dt " + std::to_string(frame) + ' ' + journaltext::formatFloat(seconds) + '\n';
}

std::string ReplayScript::replyLine(long frame, uint64_t sequence, long status, bool succeed,
                                    const std::vector<char>& body, const std::string& error) {
    // The success flag is written with its blank, and the body and error are never empty words, so
    // parse finds seven.
    return "reply " + std::to_string(frame) + ' ' + std::to_string(sequence) + ' ' + std::to_string(status) + ' ' +
           (succeed ? "1 " : "0 ") + journaltext::base64(body.data(), body.size()) + ' ' + journaltext::escape(error) +
           '\n';
}

std::string ReplayScript::checkLine(long frame, const std::string& hash) {
    return "check " + std::to_string(frame) + ' ' + hash + '\n';
}

std::string ReplayScript::atLine(long frame) { return "at " + std::to_string(frame) + '\n'; }

float ReplayScript::stepOf(long frame) const {
    // Steps are in frame order (the parser refuses others); a phone's change almost every
    // frame, so this is looked up, not walked.
    auto after = std::upper_bound(steps.begin(), steps.end(), frame,
                                  [](long f, const TimeStep& t) { return f < t.frame; });
    // A step holds until the next one: with steps at frames 1 and 5, frame 4 takes the first and
    // frame 5 the second. Before the first step, or with none, a frame lasts a sixtieth of a
    // second.
    return after == steps.begin() ? 1.f / 60.f : std::prev(after)->seconds;
}

// Writes the arguments in the order parse reads them for the same verb. Verbs without arguments
// fall through every branch and end as three words.
std::string ReplayScript::lineOf(const Input& input) {
    std::string line = std::to_string(input.frame) + ' ' + std::to_string(input.event) + ' ' + verbName(input.verb);
    if (takesPoint(input.verb))
        line += ' ' + std::to_string(input.finger) + ' ' + journaltext::formatFloat(input.point.x) + ' ' +
                journaltext::formatFloat(input.point.y);
    else if (input.verb == Verb::KeyDown || input.verb == Verb::KeyUp)
        line += ' ' + std::to_string(input.key);
    else if (input.verb == Verb::Seed)
        line += ' ' + std::to_string(input.seed);
    else if (input.verb == Verb::Ended)
        line += ' ' + std::to_string(input.clip);
    else if (input.verb == Verb::Host)
        line += ' ' + input.host + ' ' + input.answer;
    // Comes last on the line because parse looks for it only there.
    return line + (input.queued ? " queued\n" : "\n");
}

std::string ReplayScript::endText() const {
    // The reason for a cut is not stored; parse words it anew when it meets "cut".
    return "end " + std::to_string(endFrame) + (endHash.empty() ? "" : " " + endHash) + (cutShort ? " cut" : "") + '\n';
}

// Lines are grouped by kind rather than by time, which parse accepts because it checks order only
// within a kind. No "at" lines are written, so a journal text made here needs its end line to keep
// its inputs.
std::string ReplayScript::text() const {
    std::string out = headerText();
    for (const Input& in : inputs) out += lineOf(in);
    for (const TimeStep& t : steps) out += stepLine(t.frame, t.seconds);
    for (const Reply& r : replies) out += replyLine(r.frame, r.sequence, r.status, r.succeed, r.body, r.error);
    for (const Check& c : checks) out += checkLine(c.frame, c.hash);
    return out + endText();
}

// Passes one input to the engine at once. The queued flag is not looked at here: the caller
// decides whether to call directly or from the next frame.
void ReplayScript::inject(const Input& input) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    switch (input.verb) {
        case Verb::Down: dispatcher->dispatchTouchBegan(input.finger, input.point); break;
        case Verb::Move: dispatcher->dispatchTouchMoved(input.finger, input.point); break;
        case Verb::Up: dispatcher->dispatchTouchEnded(input.finger, input.point); break;
        case Verb::Cancel: dispatcher->dispatchTouchCancelled(input.finger, input.point); break;
        // Back is a key release alone, with no press before it.
        case Verb::Back: dispatcher->dispatchKeyReleased(engine::KeyCode::BACK); break;
        case Verb::KeyDown: dispatcher->dispatchKeyPressed(static_cast<engine::KeyCode>(input.key)); break;
        case Verb::KeyUp: dispatcher->dispatchKeyReleased(static_cast<engine::KeyCode>(input.key)); break;
        case Verb::Seed:
        case Verb::Host:
        case Verb::Ended: break;  // answers the player gives when asked, not inputs
        case Verb::Background:
            // Without a running app the change is skipped silently.
            if (AppDelegate* app = AppDelegate::current()) app->applicationDidEnterBackground();
            break;
        case Verb::Foreground:
            if (AppDelegate* app = AppDelegate::current()) app->applicationWillEnterForeground();
            break;
        case Verb::Resumed: HostCallbacks::resumed(); break;
        case Verb::SplashFinished: HostCallbacks::splashFinished(); break;
    }
}
