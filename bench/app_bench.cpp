// The real app on the offscreen renderer: per scene, the main thread's CPU per frame, the
// fill per frame in screens (every pixel written, clears and stencil passes included,
// clipped to the view), the draw calls per frame (clears and stencil passes included) and
// the framebuffer switches;
// cold start to an interactive main menu and the return from a game to the menu.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppDriver.h"
#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "GameTavo01_02.h"
#include "GameTavo01_03.h"
#include "GameTavo01_04.h"
#include "GameTavo01_05.h"
#include "GameTavo01_06.h"
#include "GameTavo01_07.h"
#include "GameTavo01_08.h"
#include "MainScene.h"
#include "MyMenuItem.h"
#include "media/GlRenderer.h"
#include "media/Sprite.h"
#include "media/Texture2D.h"
#include "skeleton/SkeletonNode.h"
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

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Steps frames and keeps, per frame, the main thread's CPU, the draw calls and the fill.
class FrameMeter {
public:
    explicit FrameMeter(AppDriver& app) : app_(app) {
        if (app.renderer()) app.renderer()->setCountFill(true);
    }
    void step() {
        const double t0 = threadCpuMs();
        app_.step();
        const double ms = threadCpuMs() - t0;
        cpu_ += ms;
        cpuMax_ = std::max(cpuMax_, ms);
        if (GlRenderer* r = app_.renderer()) {
            const auto& st = r->frameStats();
            const double screens = st.pixelsFilled / (1024.0 * 614.0);
            calls_ += st.drawCalls;
            callsMax_ = std::max(callsMax_, st.drawCalls);
            fill_ += screens;
            fillMax_ = std::max(fillMax_, screens);
            blended_ += st.blendedDraws;
            switches_ += st.targetSwitches;
        }
        ++frames_;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    void report(benchmark::State& state) const {
        const double n = frames_ > 0 ? frames_ : 1;
        state.counters["cpu_ms"] = cpu_ / n;
        state.counters["cpu_ms_max"] = cpuMax_;
        state.counters["draw_calls"] = calls_ / n;
        state.counters["draw_calls_max"] = callsMax_;
        state.counters["blended"] = blended_ / n;
        state.counters["target_switches"] = switches_ / n;
        state.counters["fill_screens"] = fill_ / n;
        state.counters["fill_screens_max"] = fillMax_;
        state.counters["frames"] = frames_;
        const Texture2D::Footprint f = Texture2D::footprint();
        state.counters["texture_device_mb"] = static_cast<double>(f.deviceBytes) / 1048576.0;
        state.counters["texture_pixels_mb"] = static_cast<double>(f.pixelBytes) / 1048576.0;
    }

private:
    AppDriver& app_;
    double cpu_ = 0, cpuMax_ = 0, calls_ = 0, fill_ = 0, fillMax_ = 0, blended_ = 0, switches_ = 0;
    int callsMax_ = 0, frames_ = 0;
};

// Every frame the app draws from its boot on (the launch, its transitions and what
// `reach` plays included), read from the renderer at the start of the next frame: the
// worst fill and draw calls, and how many frames passed the budget of 2 screens or 8 calls.
class RunMeter {
public:
    static constexpr double kScreensBudget = 2.0;
    static constexpr int kCallsBudget = 8;
    explicit RunMeter(AppDriver& app) : app_(app) {
        if (GlRenderer* r = app.renderer()) r->setCountFill(true);
        Director::getInstance()->addFrameHook(kHook, [this](float) { take(); });
    }
    ~RunMeter() { Director::getInstance()->removeFrameHook(kHook); }
    void report(benchmark::State& state) {
        take();  // the last frame drawn
        state.counters["run_frames"] = frames_;
        state.counters["run_fill_screens_max"] = fillMax_;
        state.counters["run_draw_calls_max"] = callsMax_;
        state.counters["run_frames_over_fill"] = overFill_;
        state.counters["run_frames_over_calls"] = overCalls_;
    }

private:
    static constexpr const char* kHook = "bench.run-meter";
    void take() {
        GlRenderer* r = app_.renderer();
        if (!r || r->framesDrawn() == seen_) return;
        seen_ = r->framesDrawn();
        const auto& st = r->frameStats();
        const double screens = st.pixelsFilled / (1024.0 * 614.0);
        ++frames_;
        fillMax_ = std::max(fillMax_, screens);
        callsMax_ = std::max(callsMax_, st.drawCalls);
        if (screens > kScreensBudget + 1e-9) ++overFill_;
        if (st.drawCalls > kCallsBudget) ++overCalls_;
    }
    AppDriver& app_;
    unsigned long seen_ = 0;
    int frames_ = 0, callsMax_ = 0, overFill_ = 0, overCalls_ = 0;
    double fillMax_ = 0;
};

// One scene's busiest moment: `reach` plays up to it (not measured), then `frames` frames
// are measured, with `during` run before each (input that keeps the moment going). The
// argument turns the texture pages on (1) or off (0), so both are measured in one run.
using Reach = std::function<bool(AppDriver&)>;
void measureMoment(benchmark::State& state, const Reach& reach, int frames,
                   const std::function<void(AppDriver&, int)>& during = nullptr) {
    for (auto _ : state) {
        AppDriver app(drawing());
        TextureCache::getInstance()->atlas().setEnabled(state.range(0) != 0);
        RunMeter run(app);
        app.bootToMainMenu();
        if (!app.renderer()) {
            state.SkipWithError("no renderer");
            return;
        }
        if (!reach(app)) {
            state.SkipWithError("the moment was not reached");
            return;
        }
        FrameMeter meter(app);
        for (int f = 0; f < frames; ++f) {
            if (during) during(app, f);
            meter.step();
        }
        meter.report(state);
        run.report(state);
    }
}

#define SCENE_BENCHMARK(fn) BENCHMARK(fn)->ArgName("atlas")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)

template <class Game>
Game* launchAndWait(AppDriver& app, int icon, const std::function<bool(Game*)>& ready) {
    auto* game = gameplay::launch<Game>(app, icon);
    if (!game || !gameplay::waitUntil(app, [&] { return ready(game); }, 20)) return nullptr;
    return game;
}

// The main menu while a finger drags it back and forth.
void BM_MainMenuDragging(benchmark::State& state) {
    measureMoment(
        state, [](AppDriver& app) {
            app.touchDown(Vec2(900, 280));
            return true;
        },
        240, [](AppDriver& app, int frame) {
            const float x = 900.f - static_cast<float>(frame % 120 < 60 ? frame % 60 : 60 - frame % 60) * 10.f;
            app.touchMove(Vec2(x, 280));
        });
}
SCENE_BENCHMARK(BM_MainMenuDragging);

// Game 1's vehicle turn: four friends, ten vehicles, the caption.
void BM_Game01VehicleTurn(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        return launchAndWait<GameTavo01_01>(app, 2, [](GameTavo01_01* g) { return g->isPlayEnabled(); }) != nullptr;
    }, 240);
}
SCENE_BENCHMARK(BM_Game01VehicleTurn);

// Game 1's cargo turn: the scrolling strip, the cart, the pieces.
void BM_Game01CargoTurn(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        auto* game = launchAndWait<GameTavo01_01>(app, 2, [](GameTavo01_01* g) { return g->isPlayEnabled(); });
        if (!game) return false;
        // The vehicle turn, played as a child would: each friend onto a vehicle of the colour.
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
        return gameplay::waitUntil(app, [&] { return game->isPlayEnabled() && !game->isVehicleStage(); }, 20);
    }, 240);
}
SCENE_BENCHMARK(BM_Game01CargoTurn);

// Game 2's cookie stage: ten friends in their places, ten cookies on the tray.
void BM_Game02CookieStage(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        auto* game = launchAndWait<GameTavo01_02>(app, 0, [](GameTavo01_02* g) { return g->isPlayEnabled(); });
        if (!game) return false;
        for (int k = 0; k < GameTavo01_02::kFriends; ++k) {
            if (!gameplay::waitUntil(app, [&] { return game->isPlayEnabled() && game->isFirstStage(); }, 10)) return false;
            const Vec2 machine = AppDriver::worldCentre(game->getMachine());
            app.touchDown(machine);
            app.step();
            app.touchUp(machine);
            if (!gameplay::waitUntil(app, [&] { return game->getRightCount() == k + 1; }, 10)) return false;
        }
        return gameplay::waitUntil(app, [&] { return game->isPlayEnabled() && !game->isFirstStage(); }, 15);
    }, 240);
}
SCENE_BENCHMARK(BM_Game02CookieStage);

// Game 3: a friend revealed after the right face (the cover lifts, the reward flies).
bool answerGame03(AppDriver& app, GameTavo01_03* game) {
    const int s = game->getStageIndex();
    if (!gameplay::waitUntil(app, [&] { return game->getStageIndex() == s && game->getAnswerMenu()->isEnabled(); }, 10))
        return false;
    auto* right = game->getAnswerMenu()->getChildByTag(GameTavo01_03::kTagRightFace);
    if (!right) return false;
    app.tap(AppDriver::worldCentre(right));
    return gameplay::waitUntil(app, [&] { return game->getStageIndex() == s + 1; }, 4);
}
void BM_Game03Reveal(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        auto* game = launchAndWait<GameTavo01_03>(app, 1, [](GameTavo01_03* g) { return g->getAnswerMenu()->isEnabled(); });
        return game && answerGame03(app, game);
    }, 180);
}
SCENE_BENCHMARK(BM_Game03Reveal);

// Game 3's ending with its five rewards pulsing.
void BM_Game03EndingWithFiveRewards(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        auto* game = launchAndWait<GameTavo01_03>(app, 1, [](GameTavo01_03* g) { return g->getAnswerMenu()->isEnabled(); });
        if (!game) return false;
        for (int s = 0; s < GameTavo01_03::kStages; ++s)
            if (!answerGame03(app, game)) return false;
        if (!gameplay::waitUntil(app, [&] { return game->isEndingShown(); }, 6)) return false;
        app.advance(1.5);  // the picture has faded in
        return game->getItemIndex() == 5;
    }, 240);
}
SCENE_BENCHMARK(BM_Game03EndingWithFiveRewards);

// Game 4: one stage giving way to the next (both on screen until the first has faded).
void BM_Game04NextStage(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        auto* game = launchAndWait<GameTavo01_04>(app, 3, [](GameTavo01_04* g) {
            return g->getAnswerMenu() && g->getAnswerMenu()->isEnabled();
        });
        if (!game) return false;
        // The right face is the one the curtain's shadow belongs to: tag kTagRightFace.
        MenuItem* right = dynamic_cast<MenuItem*>(game->getAnswerMenu()->getChildByTag(GameTavo01_04::kTagRightFace));
        if (!right) return false;
        app.tap(AppDriver::worldCentre(right));
        return gameplay::waitUntil(app, [&] { return game->getStageIndex() == 1; }, 4);
    }, 300);
}
SCENE_BENCHMARK(BM_Game04NextStage);

// Game 5's first stage: the friends asking, the presents in the box.
void BM_Game05FirstStage(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        return launchAndWait<GameTavo01_05>(app, 4, [](GameTavo01_05* g) { return g->isPlayEnabled(); }) != nullptr;
    }, 240);
}
SCENE_BENCHMARK(BM_Game05FirstStage);

// Game 6's seesaw: the friends, the board, the host.
void BM_Game06Seesaw(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        return launchAndWait<GameTavo01_06>(app, 5, [](GameTavo01_06* g) { return g->isPlayEnabled(); }) != nullptr;
    }, 240);
}
SCENE_BENCHMARK(BM_Game06Seesaw);

// Game 7: each of its six stages in turn, answered right as soon as it opens.
void BM_Game07Stages(benchmark::State& state) {
    GameTavo01_07* game = nullptr;
    auto open = [&] {
        const int s = game->getStageIndex();
        if (s >= GameTavo01_07::kStageCount) return false;
        Layer* L = game->getLayer(s);
        if (!L || L->getPositionX() != 0.f) return false;
        return game->kindOf(s) == GameTavo01_07::kCardKind ? game->getCardMenu() && game->getCardMenu()->isEnabled()
                                                           : game->isPlayEnabled();
    };
    measureMoment(state, [&](AppDriver& app) {
        game = launchAndWait<GameTavo01_07>(app, 6, [&](GameTavo01_07*) { return true; });
        return game && gameplay::waitUntil(app, open, 15);
    }, 900, [&](AppDriver& app, int) {
        if (!open()) return;
        const int s = game->getStageIndex();
        if (game->kindOf(s) == GameTavo01_07::kCardKind) {
            for (MyMenuItem* c : game->getCards())
                if (c->getTag() == GameTavo01_07::kTagRightCard) {
                    app.touchDown(AppDriver::worldCentre(c));
                    app.touchUp(AppDriver::worldCentre(c));
                    return;
                }
        }
        for (size_t i = 0; i < game->getCharacters().size(); ++i)
            if (game->getCharacters()[i]->getTag() == GameTavo01_07::kTagRightCharacter) {
                app.touchDown(game->pickPointOnScreen(i));
                app.touchUp(game->pickPointOnScreen(i));
                return;
            }
    });
}
SCENE_BENCHMARK(BM_Game07Stages);

// Game 8's sharing scene: the friends, their plates and the cookies.
void BM_Game08Sharing(benchmark::State& state) {
    measureMoment(state, [](AppDriver& app) {
        return launchAndWait<GameTavo01_08>(app, 7, [](GameTavo01_08* g) {
            return g->getPlayState() == GameTavo01_08::kStateSharing;
        }) != nullptr;
    }, 240);
}
SCENE_BENCHMARK(BM_Game08Sharing);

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

// The same start from the process's own start (loading, static set-up, the splash's frames
// and all): wall time from the spawn to the line saying the menu takes taps, and what the
// process says it spent.
void BM_ColdStartFromProcessStart(benchmark::State& state) {
    double mainMs = 0, processMs = 0, peakMb = 0, splashMs = 0, menuMs = 0, wall = 0, beforeMainMs = 0, contextMs = 0,
           firstFrameMs = 0, afterMenuMs = 0, rendererSetUpMs = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(TAVO_COLD_START), nullptr};
        const auto t0 = std::chrono::steady_clock::now();
        pid_t child = 0;
        const int spawned = posix_spawn(&child, TAVO_COLD_START, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string text;
        char buf[512];
        double seconds = 0;
        for (ssize_t n; spawned == 0 && (n = read(out[0], buf, sizeof buf)) > 0;) {
            text.append(buf, static_cast<size_t>(n));
            if (seconds == 0 && text.find('\n') != std::string::npos)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        close(out[0]);
        int status = 0;
        if (spawned == 0) waitpid(child, &status, 0);
        double m = 0, p = 0, k = 0, s = 0, f = 0, b = 0, c = 0, ff = 0, am = 0, r = 0;
        const size_t at = text.find("ready ");
        if (spawned != 0 || at == std::string::npos ||
            std::sscanf(text.c_str() + at,
                        "ready main_ms=%lf process_ms=%lf peak_mb=%lf splash_main_ms=%lf menu_frame_ms=%lf "
                        "before_main_ms=%lf context_ms=%lf first_frame_ms=%lf after_menu_ms=%lf "
                        "renderer_setup_ms=%lf",
                        &m, &p, &k, &s, &f, &b, &c, &ff, &am, &r) != 10) {
            state.SkipWithError("the cold start did not reach the menu");
            return;
        }
        state.SetIterationTime(seconds);
        mainMs += m;
        processMs += p;
        peakMb = std::max(peakMb, k);
        splashMs += s;
        menuMs += f;
        beforeMainMs += b;
        contextMs += c;
        firstFrameMs += ff;
        afterMenuMs += am;
        rendererSetUpMs += r;
        wall += seconds * 1e3;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["main_thread_ms"] = mainMs / n;
    state.counters["process_cpu_ms"] = processMs / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["peak_mb"] = peakMb;
    state.counters["splash_frames_main_ms"] = splashMs / n;
    state.counters["menu_frame_main_ms"] = menuMs / n;
    state.counters["before_main_ms"] = beforeMainMs / n;
    state.counters["context_ms"] = contextMs / n;
    // The renderer's programs and buffers are made in the driver's set-up but are ours.
    state.counters["renderer_setup_ms"] = rendererSetUpMs / n;
    state.counters["engine_main_ms"] = (mainMs - contextMs + rendererSetUpMs) / n;
    state.counters["first_frame_main_ms"] = firstFrameMs / n;
    state.counters["after_menu_frames_main_ms"] = afterMenuMs / n;
}
BENCHMARK(BM_ColdStartFromProcessStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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


double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Twenty rounds of menu -> game -> menu through every icon in turn: the resident memory in
// the menu after the first round and after the last, and the texture bytes there.
void BM_ResidentMemoryOverRounds(benchmark::State& state) {
    for (auto _ : state) {
        AppDriver app(drawing());
        app.bootToMainMenu();
        MainScene* menu = app.runningLayer<MainScene>();
        const int icons = menu ? static_cast<int>(menu->getGameIcons().size()) : 0;
        if (icons == 0) {
            state.SkipWithError("no menu");
            return;
        }
        double first = 0, last = 0, most = 0;
        for (int round = 0; round < 20; ++round) {
            app.settleNetwork();
            if (!gameplay::launch<GameScene>(app, round % icons)) {
                state.SkipWithError("a game did not start");
                return;
            }
            app.advance(4.0);
            gameplay::pressInPauseMenu(app, gameplay::PauseButton::Home);
            app.advance(3.5);
            app.settleNetwork();
            app.advance(0.5);
            if (!app.runningLayer<MainScene>()) {
                state.SkipWithError("no menu after a game");
                return;
            }
            last = residentMb();
            if (round == 0) first = last;
            most = std::max(most, last);
        }
        const Texture2D::Footprint f = Texture2D::footprint();
        state.counters["rss_first_mb"] = first;
        state.counters["rss_last_mb"] = last;
        state.counters["rss_most_mb"] = most;
        state.counters["menu_texture_device_mb"] = static_cast<double>(f.deviceBytes) / 1048576.0;
        state.counters["menu_texture_pixels_mb"] = static_cast<double>(f.pixelBytes) / 1048576.0;
    }
}
BENCHMARK(BM_ResidentMemoryOverRounds)->Unit(benchmark::kMillisecond)->Iterations(1);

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
