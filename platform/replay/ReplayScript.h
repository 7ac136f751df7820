#pragma once
// A recorded session of the app: what it started from (the pinned random seed, the
// server's behaviour, the host's version code, the first settings) and every input with
// the frame it came before. The monkey writes one for each failing run; the app keeps one
// of each real session (a session journal, which also holds every reply it received);
// the replay test, the monkey and the desktop app play either back frame for frame.
//
// Text, one item a line ('#' starts a comment):
//   tavo-replay 1      (2: a session journal, with the lines below the inputs)
//   seed 42            the monkey's seed        session 3       its session number
//   random 123456      the pinned random seed   server demo     the server's behaviour
//   version 1          the host's version code  consented 1     sound 1
//   <frame> <event> <verb> [<finger> <x> <y>] [queued]   one input: before frame
//                      <frame + 1>; queued: run among the main-thread tasks of that frame
//   end <frame> <hash> [cut]  the frame the run stopped at and its scene-state digest;
//                      cut: closed at the next start after the session was cut short
// A journal adds:
//   setting <type> <key> <text>              the settings as loaded (escaped)
//   file <name> <base64>                     a stored picture the session started with
//   <frame> <event> seed <n>                 a seed the random generator took
//   <frame> <event> ended <clip> queued      the sound device's clip <clip> ended
//   <frame> <event> host <what> <value>      the host's answer, when first asked and
//                                            when it changed
//   <frame> <event> keydown|keyup <code>     keys other than the back key's release
//   dt <frame> <seconds>                     frames from <frame> on step this
//   reply <frame> <n> <status> <ok> <body> <error>   request n's reply, delivered in
//                      frame <frame> (body base64, error escaped)
//   check <frame> <hash>                     the state's digest after frame <frame>
//   at <frame>                               every line before is written, up to this frame
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"

class ReplayScript {
public:
    enum class Verb {
        Down, Move, Up, Cancel, Back, Background, Foreground, Resumed, SplashFinished,
        KeyDown, KeyUp, Seed, Host, Ended
    };
    struct Input {
        long frame = 0;  // frames stepped since launch when it comes
        long event = 0;  // the monkey's event it belongs to (a journal counts its inputs)
        Verb verb = Verb::Back;
        int finger = 0;
        engine::Vec2 point;  // design space
        int key = 0;         // KeyDown, KeyUp: the key's code
        unsigned seed = 0;   // Seed
        int clip = 0;        // Ended: the handle of the clip that ended
        std::string host;    // Host: "version", "package", "network", "wifi" or "store"
        std::string answer;  // Host: what it answered
        bool queued = false;
        bool operator==(const Input& o) const {
            return frame == o.frame && event == o.event && verb == o.verb && finger == o.finger && point == o.point &&
                   key == o.key && seed == o.seed && clip == o.clip && host == o.host && answer == o.answer && queued == o.queued;
        }
    };
    struct Setting {
        char type = 's';
        std::string key;
        std::string text;
    };
    struct File {
        std::string name;
        std::vector<char> bytes;
    };
    struct TimeStep {
        long frame = 1;
        float seconds = 1.f / 60.f;
    };
    struct Reply {
        long frame = 0;
        uint64_t sequence = 0;
        long status = 0;
        bool succeed = false;
        std::vector<char> body;
        std::string error;
    };
    struct Check {
        long frame = 0;
        std::string hash;
    };
    // What a replay may ask, so that a hostile or broken file still plays to an end soon
    // and within memory: a day of app time, a few hundred inputs in one frame, touches
    // within a window's size around the design area, ten fingers.
    static constexpr long kMaxFrames = 60L * 60 * 60 * 24;
    static constexpr int kMaxInputsPerFrame = 256;
    static constexpr int kMaxFinger = 9;
    static constexpr long kMaxFileBytes = 64L * 1024 * 1024;
    // Server behaviours a session can meet; the desktop run starts its server to match.
    static const std::vector<std::string>& serverModes();

    uint64_t seed = 0;
    int session = 0;
    unsigned random = 0;
    std::string server = "demo";
    int versionCode = 1;
    bool consented = true;
    bool sound = true;
    std::vector<Input> inputs;
    long endFrame = -1;
    std::string endHash;
    // A session journal (version 2): what follows is only in journals.
    bool journal = false;
    std::vector<Setting> settings;
    std::vector<File> files;
    std::vector<TimeStep> steps;
    std::vector<Reply> replies;
    std::vector<Check> checks;
    // Closed at a later start (`end ... cut`), or read without its end: it plays to its
    // last complete frame; `cutNote` says why.
    bool cutShort = false;
    std::string cutNote;

    // False with the line and the reason for text that is not a replay.
    static bool parse(const std::string& text, ReplayScript* out, std::string* error);
    static bool load(const std::string& path, ReplayScript* out, std::string* error);

    std::string headerText() const;
    static std::string lineOf(const Input& input);
    std::string endText() const;
    std::string text() const;

    static const char* verbName(Verb verb);
    static bool takesPoint(Verb verb);
    // Lines of a journal, as the app writes them.
    static std::string settingLine(char type, const std::string& key, const std::string& text);
    static std::string fileLine(const std::string& name, const std::vector<char>& bytes);
    static std::string stepLine(long frame, float seconds);
    static std::string replyLine(long frame, uint64_t sequence, long status, bool succeed, const std::vector<char>& body,
                                 const std::string& error);
    static std::string checkLine(long frame, const std::string& hash);
    static std::string atLine(long frame);
    // The time step of frame `frame` (from 1).
    float stepOf(long frame) const;
    // A name a host may answer as its package, or a picture's file name: a plain word.
    static bool plainFileName(const std::string& name);
    // Hands the input to the running app: touches and the back key to the event
    // dispatcher, background and foreground to the application, the host's callbacks to
    // the library.
    static void inject(const Input& input);
};
