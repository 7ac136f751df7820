#pragma once
// A recorded session of the app: what it started from (the pinned random seed, the
// server's behaviour, the host's version code, the first settings) and every input with
// the frame it came before. The monkey writes one for each failing run; the replay test
// and the desktop app play it back frame for frame.
//
// Text, one item a line ('#' starts a comment):
//   tavo-replay 1
//   seed 42            the monkey's seed        session 3       its session number
//   random 123456      the pinned random seed   server demo     the server's behaviour
//   version 1          the host's version code  consented 1     sound 1
//   <frame> <event> <verb> [<finger> <x> <y>]   one input: before frame <frame + 1>
//   end <frame> <hash> the frame the run stopped at and its scene-state digest
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"

class ReplayScript {
public:
    enum class Verb { Down, Move, Up, Cancel, Back, Background, Foreground, Resumed, SplashFinished };
    struct Input {
        long frame = 0;  // frames stepped since launch when it comes
        long event = 0;  // the monkey's event it belongs to
        Verb verb = Verb::Back;
        int finger = 0;
        engine::Vec2 point;  // design space
        bool operator==(const Input& o) const {
            return frame == o.frame && event == o.event && verb == o.verb && finger == o.finger && point == o.point;
        }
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

    // False with the line and the reason for text that is not a replay.
    static bool parse(const std::string& text, ReplayScript* out, std::string* error);
    static bool load(const std::string& path, ReplayScript* out, std::string* error);

    std::string headerText() const;
    static std::string lineOf(const Input& input);
    std::string endText() const;
    std::string text() const;

    static const char* verbName(Verb verb);
    static bool takesPoint(Verb verb);
    // Hands the input to the running app: touches and the back key to the event
    // dispatcher, background and foreground to the application, the host's callbacks to
    // the library.
    static void inject(const Input& input);
};
