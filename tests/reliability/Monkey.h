#pragma once
// A seeded monkey on the app driver: random taps (most on what is shown and can be
// tapped), drags, long presses, several fingers at once, the back key, trips to the
// background and the host's callbacks, over sessions that each boot the app afresh
// against a local configuration server behaving well or badly. The host plays its part: a
// store page, web page or video the app opens takes the app to the background and back. All of its randomness
// comes from one generator seeded by the monkey's seed, one draw per statement; the app's
// random seed is pinned from it; every HTTP reply is in before the frame that delivers it,
// the one after its request's. A seed then runs the same under any load and, from the same
// source and pack, on each build compared (GCC and clang on x86-64, GCC on arm64).
//
// A run stops at the first failed check (a crash, a sanitizer report, a broken
// invariant, or a scene stuck for a minute of virtual time) with its seed and event
// number, and leaves the failing session as a replay file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ReplayScript.h"

class AppDriver;
namespace configserver {
class ConfigServer;
}

class Monkey {
public:
    struct Options {
        uint64_t seed = 1;
        long events = 1000;  // over all sessions
        // A session ends when the app asks to end or after this many events.
        long sessionEvents = 2000;
        // Launch index of the game each session starts (tapping its icon on the menu);
        // such sessions start consented, online and with a well-behaved server. -1: none.
        int startGame = -1;
        // Where failing runs are written; empty: $TAVO_MONKEY_REPLAYS or the build's test output.
        std::string replayFolder;
        // When set, the last session is written here as a replay, whether it failed or not.
        std::string recordFile;
        // Each input is printed as it is given.
        bool trace = false;
        // An extra check after every event: a non-empty text fails the run with it.
        std::function<std::string(AppDriver&)> check;
    };
    struct Result {
        bool passed = true;
        std::string failure;
        uint64_t seed = 0;
        long event = 0;  // the event the run stopped at (failure) or the number made
        long frame = 0;
        int session = 0;
        std::string replayFile;  // the failing session's replay
        uint64_t hash = 0;       // scene-state digest where the run ended
        uint64_t runDigest = 0;  // every session's final digest, mixed in order
        long frames = 0;         // over all sessions
        int sessions = 0;
        // What the run reached ("scene MainScene", "pause GameTavo01_03", "popup ToastBox"...):
        // the number of events that ended there.
        std::map<std::string, long> seen;
        std::string summary() const;
    };

    explicit Monkey(Options options);
    ~Monkey();
    Result run();

    struct Played {
        uint64_t hash = 0;  // the scene-state digest (with the audio log) where it ends
        int checked = 0;    // digests compared: a journal's checkpoints, a replay's end
        long firstDifference = -1;  // the first frame whose state differed
        std::string verdict;        // one line on what was checked and how it went
    };
    // Plays a recorded session (a replay or a session journal) on a fresh app; false with a
    // reason when it cannot. With a `screenshot` path, the app draws its last frame there.
    static bool play(const ReplayScript& script, Played* played, std::string* error,
                     const std::string& screenshot = std::string());

private:
    class Session;
    Options options_;
};
