// The real app on the offscreen renderer: per scene, the main thread's CPU per frame, the
// fill per frame in screens (area drawn, clipped to the view) and the draw calls per frame;
// cold start to an interactive main menu and the return from a game to the menu.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "AppDriver.h"
#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "media/SdlRenderer.h"
#include "media/Sprite.h"
#include "services/UserDefault.h"
#include "Util.h"

using namespace engine;

namespace {

AppDriver::Options drawing() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    AppDriver::Options o;
    o.render = true;
    o.drawEveryFrame = true;
    return o;
}

// Steps one frame per iteration and reports what the last frame drew.
void measureFrames(benchmark::State& state, AppDriver& app, const std::function<void(int)>& beforeFrame) {
    SdlRenderer* r = app.renderer();
    if (!r) {
        state.SkipWithError("no renderer");
        return;
    }
    r->setCountFill(true);
    int frame = 0;
    double fill = 0, calls = 0;
    for (auto _ : state) {
        beforeFrame(frame++);
        app.step();
        fill += r->frameStats().pixelsFilled;
        calls += r->frameStats().drawCalls;
    }
    const double screen = 1024.0 * 614.0;
    state.counters["fill_screens"] = benchmark::Counter(fill / screen, benchmark::Counter::kAvgIterations);
    state.counters["draw_calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
}

void BM_MainMenuDragging(benchmark::State& state) {
    AppDriver app(drawing());
    app.bootToMainMenu();
    app.touchDown(Vec2(900, 280));
    measureFrames(state, app, [&](int frame) {
        const float x = 900.f - static_cast<float>(frame % 120 < 60 ? frame % 60 : 60 - frame % 60) * 10.f;
        app.touchMove(Vec2(x, 280));
    });
    app.touchUp(Vec2(900, 280));
}
BENCHMARK(BM_MainMenuDragging)->Unit(benchmark::kMicrosecond);

// Game 1's cargo turn: its busiest frames (the scrolling strip, the cart, the pieces).
void BM_Game01CargoTurn(benchmark::State& state) {
    AppDriver app(drawing());
    app.bootToMainMenu();
    auto* game = gameplay::launch<GameTavo01_01>(app, 2);
    if (!game) {
        state.SkipWithError("game 1 did not start");
        return;
    }
    // The vehicle turn, played as a child would: each friend onto a vehicle of the colour.
    gameplay::waitUntil(app, [&] { return game->isPlayEnabled(); }, 10);
    for (int guard = 0; guard < 8 && game->isVehicleStage(); ++guard) {
        Sprite* button = nullptr;
        for (Sprite* b : game->getCharacterButtons())
            if (b->getTag() != GameTavo01_01::kButtonRiding) button = b;
        Node* place = nullptr;
        for (Node* p : game->getSlotNodes())
            if (p->getTag() >= 0 && p->getTag() <= 2) place = p;
        if (!button || !place) break;
        app.drag(AppDriver::worldCentre(button), game->getFirstLayer()->convertToWorldSpace(place->getPosition()));
        gameplay::waitUntil(app, [&] { return game->isPlayEnabled() || !game->isVehicleStage(); }, 10);
    }
    if (!gameplay::waitUntil(app, [&] { return game->isPlayEnabled() && !game->isVehicleStage(); }, 20)) {
        state.SkipWithError("the cargo turn did not come");
        return;
    }
    measureFrames(state, app, [](int) {});
}
BENCHMARK(BM_Game01CargoTurn)->Unit(benchmark::kMicrosecond);

// From loading the library to a main menu that takes taps, on the main thread (the frames
// of the splash's and the server's specified waits are stepped with the timer stopped).
void BM_ColdStartToInteractiveMenu(benchmark::State& state) {
    bool menuUp = false;
    for (auto _ : state) {
        {
            AppDriver app(drawing());
            app.serveReply(AppDriver::kRunningReply);
            UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
            app.host().setSplashAutoFinish(true);
            app.boot();
            state.PauseTiming();
            app.advance(1.4);  // the splash's wait
            state.ResumeTiming();
            app.advance(0.2);  // the menu is built
            state.PauseTiming();
            app.settleNetwork();
            state.ResumeTiming();
            app.step();  // the reply handled: header and popups
            state.PauseTiming();  // tearing the app down is not part of the start
            menuUp = app.runningLayer<MainScene>() != nullptr;
        }
        state.ResumeTiming();
        if (!menuUp) {
            state.SkipWithError("no main menu");
            break;
        }
    }
}
BENCHMARK(BM_ColdStartToInteractiveMenu)->Unit(benchmark::kMillisecond)->Iterations(5);

// The frames of the return from game 1 that do work, on the main thread: the home tap
// (the game stops, the new menu is built) and the end of the fade (the game is released).
void BM_ReturnFromAGameToTheMenu(benchmark::State& state) {
    AppDriver app(drawing());
    app.bootToMainMenu();
    for (auto _ : state) {
        state.PauseTiming();
        GameScene* game = gameplay::launch<GameScene>(app, 2);
        app.advance(1.0);
        if (!game) {
            state.SkipWithError("no game to leave");
            break;
        }
        state.ResumeTiming();
        gameplay::pressInPauseMenu(app, gameplay::PauseButton::Home);
        state.PauseTiming();
        app.advance(2.9);
        state.ResumeTiming();
        app.advance(0.2);
        state.PauseTiming();
        const bool back = app.runningLayer<MainScene>() != nullptr;
        app.settleNetwork();
        state.ResumeTiming();
        if (!back) {
            state.SkipWithError("no menu after the fade");
            break;
        }
    }
}
BENCHMARK(BM_ReturnFromAGameToTheMenu)->Unit(benchmark::kMillisecond)->Iterations(10);

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The frames from the tap on game 1's icon to the end of its fade-in, on the main thread:
// the tap's frame (the game is built), the worst of the other frames, and their sum.
void BM_LaunchingAGame(benchmark::State& state) {
    AppDriver app(drawing());
    app.bootToMainMenu();
    double tap = 0, worst = 0, rest = 0, worstWall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.settleNetwork();
        MainScene* menu = app.runningLayer<MainScene>();
        if (!menu) {
            state.SkipWithError("no menu");
            break;
        }
        Sprite* icon = menu->getGameIcons()[2];
        app.touchDown(AppDriver::worldCentre(icon));
        app.step();
        state.ResumeTiming();
        double t0 = threadCpuMs();
        app.touchUp(AppDriver::worldCentre(icon));
        app.step();
        tap += threadCpuMs() - t0;
        for (int f = 0; f < 240; ++f) {
            t0 = threadCpuMs();
            const auto w0 = std::chrono::steady_clock::now();
            app.step();
            const double ms = threadCpuMs() - t0;
            worst = std::max(worst, ms);
            worstWall = std::max(worstWall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
            rest += ms;
        }
        state.PauseTiming();
        const bool inGame = app.runningLayer<GameTavo01_01>() != nullptr;
        gameplay::pressInPauseMenu(app, gameplay::PauseButton::Home);
        app.advance(3.5);
        state.ResumeTiming();
        if (!inGame) {
            state.SkipWithError("game 1 did not start");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tap_frame_ms"] = tap / n;
    state.counters["worst_later_frame_ms"] = worst;
    state.counters["later_frames_ms"] = rest / n;
    state.counters["worst_wall_ms"] = worstWall;
}
BENCHMARK(BM_LaunchingAGame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
