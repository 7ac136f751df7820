// One cold start in a process of its own: from the process's start to a main menu that
// takes taps, as the first run after consent has it. Prints the main thread's CPU (the
// loader and static set-up included), the process's CPU (every thread), the peak resident
// memory and, of the main thread's CPU, what the first frame took, what the splash's own frames
// took while it waited (the black frames under the host's video), what the frame building the
// menu took and what the frames after it took (the fade, the reply) until the menu takes taps.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "AppDriver.h"
#include "MainScene.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/GlRenderer.h"
#include "services/UserDefault.h"

namespace {
double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// This process's own high-water mark (the rusage figure keeps the parent's across exec).
double peakResidentMb() {
    double kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024.0;
}
}  // namespace

int main() {
    // Before main: loading the program and its libraries, relocations, static set-up.
    const double beforeMain = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    AppDriver::Options options;
    options.render = true;
    options.drawEveryFrame = true;
    // The driver's set-up, counted as the host's: starting the video system and making the
    // GL context (loading the driver), which a phone's host does, and also the driver's own
    // temporary folder, settings, sound device and search paths.
    const double setUp0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    AppDriver app(options);
    const double contextMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - setUp0;
    // Of it, our renderer's own programs and buffers: the engine's work, whoever makes the context.
    const engine::GlRenderer* renderer = engine::GlRenderer::current();
    const double rendererSetUpMs = renderer ? renderer->setUpCpuMs() : 0;
    app.serveReply(AppDriver::kRunningReply);
    engine::UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
    app.host().setSplashAutoFinish(true);
    app.launch();
    // The first frame draws the splash's first kinds of quad (the driver makes their shaders).
    const double first0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    app.step();
    const double firstFrame = cpuMs(CLOCK_THREAD_CPUTIME_ID) - first0;
    // The splash's wait, a frame at a time: its frames end with the one that builds the
    // menu and starts the fade to it; the fade's frames follow.
    double splash = 0, menuFrame = 0;
    bool menuBuilt = false;
    const double waitStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    for (int frame = 0; frame < static_cast<int>(std::ceil(1.4 / engine::HeadlessDriver::kFrame - 1e-9)); ++frame) {
        const double t0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        app.step();
        const double ms = cpuMs(CLOCK_THREAD_CPUTIME_ID) - t0;
        if (menuBuilt) continue;
        menuBuilt = dynamic_cast<engine::TransitionScene*>(engine::Director::getInstance()->getRunningScene()) ||
                    app.runningLayer<MainScene>();
        (menuBuilt ? menuFrame : splash) += ms;
    }
    app.advance(0.2);  // the menu is built
    app.settleNetwork();
    app.step();  // the reply handled: header and popups; taps reach the menu
    const double afterMenu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - waitStart - splash - menuFrame;
    if (!app.runningLayer<MainScene>()) {
        std::printf("no menu\n");
        return 1;
    }
    const double mainMs = cpuMs(CLOCK_THREAD_CPUTIME_ID), processMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    std::printf("ready main_ms=%.3f process_ms=%.3f peak_mb=%.1f splash_main_ms=%.3f menu_frame_ms=%.3f "
                "before_main_ms=%.3f context_ms=%.3f first_frame_ms=%.3f after_menu_ms=%.3f renderer_setup_ms=%.3f\n",
                mainMs, processMs, peakResidentMb(), splash, menuFrame, beforeMain, contextMs, firstFrame, afterMenu,
                rendererSetUpMs);
    std::fflush(stdout);
    // Tearing the app down is not part of the start.
    std::_Exit(0);
}
