// monkey: runs the seeded monkey by hand (long runs, other seeds) or plays a replay back.
//   monkey [--seed N] [--events N] [--session-events N] [--start-game I] [--replays DIR]
//          [--record FILE] [--trace] [--verbose] [--coverage]
//   monkey --play FILE [--screenshot PNG] [--unchecked-ok]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "JournalPlayer.h"
#include "Monkey.h"
#include "SceneState.h"
#include "core/Log.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: monkey [--seed N] [--events N] [--session-events N] [--start-game I] [--replays DIR]\n"
                 "              [--record FILE] [--trace] [--verbose] [--coverage]\n"
                 "       monkey --play FILE [--screenshot PNG] [--verbose] [--unchecked-ok]\n"
                 "         (a replay or a session journal; --unchecked-ok: a file with no digest to compare passes)\n");
}

// Accepts text only if the whole of it is a decimal number within low..high, both ends included.
// "12x" stops at the x and an empty string has no digits, so both fail. A number too big for long
// long is clamped by strtoll to the type's limit, which lies outside the ranges main passes. On
// failure *out is left untouched.
bool number(const char* text, long long low, long long high, long long* out) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a value already in the environment, so a caller can still pick a
    // real display or sound driver. SDL reads these when it starts up, so they are set before
    // anything else runs.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Monkey::Options o;
    std::string play;
    std::string screenshot;
    bool verbose = false;
    bool coverage = false;
    bool uncheckedOk = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        long long n = 0;
        if (flag == "--trace") {
            o.trace = true;
            continue;
        }
        if (flag == "--verbose") {
            verbose = true;
            continue;
        }
        if (flag == "--coverage") {
            coverage = true;
            continue;
        }
        if (flag == "--unchecked-ok") {
            uncheckedOk = true;
            continue;
        }
        // Flags that stand alone have already continued, so whatever gets here needs a value after
        // it.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        // A number out of range makes its condition false, and no later branch matches the flag,
        // so it ends in the usage text and status 2: "--start-game 8" does, as 7 is the highest
        // index taken.
        if (flag == "--seed" && number(value, 0, 1LL << 62, &n)) o.seed = static_cast<uint64_t>(n);
        else if (flag == "--events" && number(value, 1, 1LL << 40, &n)) o.events = static_cast<long>(n);
        else if (flag == "--session-events" && number(value, 1, 1LL << 40, &n)) o.sessionEvents = static_cast<long>(n);
        else if (flag == "--start-game" && number(value, -1, 7, &n)) o.startGame = static_cast<int>(n);
        else if (flag == "--replays") o.replayFolder = value;
        else if (flag == "--record") o.recordFile = value;
        else if (flag == "--play") play = value;
        else if (flag == "--screenshot") screenshot = value;
        else {
            usage();
            return 2;
        }
    }
    // The app's own log is loud and the monkey's lines are what matter.
    if (!verbose) engine::setLogQuiet(true);
    // Playing takes precedence: the options gathered in o are not used here.
    if (!play.empty()) {
        ReplayScript script;
        std::string error;
        Monkey::Played played;
        // The || stops at a failed load, so only a script that loaded is played, and error holds
        // the reason from whichever step failed.
        if (!ReplayScript::load(play, &script, &error) || !Monkey::play(script, &played, &error, screenshot)) {
            std::fprintf(stderr, "monkey: %s: %s\n", play.c_str(), error.c_str());
            return 1;
        }
        std::printf("monkey: %s ends at frame %ld with scene-state hash %s: %s\n", play.c_str(), script.endFrame,
                    scenestate::hex(played.hash).c_str(), played.verdict.c_str());
        return JournalPlayer::exitStatus(played.firstDifference, played.checked, uncheckedOk);
    }
    Monkey::Result r = Monkey(o).run();
    // Printed before the result is returned, so a failed run shows its coverage too, sorted by
    // name as the map keeps it.
    if (verbose || coverage)
        for (const auto& [what, events] : r.seen) std::printf("monkey: %8ld events in %s\n", events, what.c_str());
    return r.passed ? 0 : 1;
}
