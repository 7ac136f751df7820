// journal_session: plays the journal tests' session in a writable folder of the caller's,
// keeping its journal there, and with --die-at dies at that frame by the signal named.
//   journal_session --writable DIR [--seed N] [--die-at FRAME --signal kill|segv] [--start-only]
//                   [--killed-in-background]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "JournalSession.h"
#include "SessionJournal.h"
#include "core/Log.h"

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string writable;
    uint32_t seed = 1;
    long dieAt = -1;
    int sig = SIGKILL;
    bool startOnly = false;
    bool killedAway = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--start-only") {
            startOnly = true;
            continue;
        }
        if (flag == "--killed-in-background") {
            killedAway = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "journal_session: %s needs a value\n", flag.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (flag == "--writable") writable = value;
        else if (flag == "--seed") seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (flag == "--die-at") dieAt = std::strtol(value.c_str(), nullptr, 10);
        else if (flag == "--signal" && (value == "kill" || value == "segv")) sig = value == "kill" ? SIGKILL : SIGSEGV;
        else {
            std::fprintf(stderr, "journal_session: unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (writable.empty()) {
        std::fprintf(stderr, "journal_session: --writable DIR is needed\n");
        return 2;
    }
    engine::setLogQuiet(true);
    std::string error;
    auto server = journalsession::startServer(TAVO_DEMO_REPLY, &error);
    if (!server) {
        std::fprintf(stderr, "journal_session: the local server did not start: %s\n", error.c_str());
        return 1;
    }
    AppDriver::Options o;
    o.writableFolder = writable;
    AppDriver app(o);
    if (startOnly) {
        app.boot();
        return 0;
    }
    long frames = 0;
    app.setAfterFrame([&] {
        if (++frames != dieAt) return;
        // Killed once the disk has what the app handed over (as after a trip to the
        // background); a crash comes while the writer may be at work.
        if (sig == SIGKILL && SessionJournal::current()) SessionJournal::current()->settle();
        signal(sig, SIG_DFL);
        raise(sig);
    });
    // The system ends a process in the background without a word.
    journalsession::play(app, seed, [killedAway] {
        if (killedAway) raise(SIGKILL);
    });
    server->stop();
    return 0;
}
