// The session journal: what it costs the main thread per frame (every call it takes,
// timed on the thread's CPU clock) against the frame's own cost, and how much it writes
// per minute of play, in the main menu and in each game, with a child's taps and drags.
// The app steps the scene graph without drawing; a minute is 3,600 frames of 1/60 s.
#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <string>

#include "AppDriver.h"
#include "GamePlay.h"
#include "GameScene.h"
#include "JournalSession.h"
#include "SessionJournal.h"
#include "core/Log.h"
#include "core/SessionTap.h"

namespace {

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Passes every call on to the journal, timing it.
class TimedTap : public engine::SessionTap {
public:
    explicit TimedTap(engine::SessionTap* journal) : journal_(journal) {}
    double us = 0;
    double worstFrameUs = 0;

    void touch(TouchPhase phase, int id, const engine::Vec2& point) override {
        time([&] { journal_->touch(phase, id, point); });
    }
    void key(engine::KeyCode key, bool pressed) override { time([&] { journal_->key(key, pressed); }); }
    void lifecycle(const char* what) override { time([&] { journal_->lifecycle(what); }); }
    void reseeded(unsigned seed) override { time([&] { journal_->reseeded(seed); }); }
    void clipsEnded(const std::vector<int>& handles) override { time([&] { journal_->clipsEnded(handles); }); }
    void reply(uint64_t sequence, const std::string& url, bool succeed, long code, const std::vector<char>& body,
               const std::string& error) override {
        time([&] { journal_->reply(sequence, url, succeed, code, body, error); });
    }
    void frameDone(float dt) override {
        time([&] { journal_->frameDone(dt); });
        if (frameUs_ > worstFrameUs) worstFrameUs = frameUs_;
        frameUs_ = 0;
    }

private:
    template <class F>
    void time(F f) {
        const double start = threadCpuUs();
        f();
        const double spent = threadCpuUs() - start;
        us += spent;
        frameUs_ += spent;
    }
    engine::SessionTap* journal_;
    double frameUs_ = 0;
};

// A minute in the scene: a tap or a drag somewhere about every half second.
void playAMinute(AppDriver& app, std::mt19937& random, bool jitter) {
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const long frames = 3600;
    auto step = [&] {
        // A phone's frames come at the display's pace, never exactly 1/60 s apart.
        app.stepBy(jitter ? static_cast<float>(1.0 / 60.0 + (below(201) - 100) * 1e-6) : 1.f / 60.f);
    };
    for (long f = 0; f < frames;) {
        const engine::Vec2 from(static_cast<float>(60 + below(904)), static_cast<float>(60 + below(494)));
        const engine::Vec2 to(static_cast<float>(60 + below(904)), static_cast<float>(60 + below(494)));
        const int moves = below(2) == 0 ? 0 : 4 + below(12);
        app.touchDown(from);
        step();
        ++f;
        for (int m = 1; m <= moves && f < frames; ++m, ++f) {
            app.touchMove(from + (to - from) * (static_cast<float>(m) / static_cast<float>(moves)));
            step();
        }
        app.touchUp(moves ? to : from);
        for (int wait = 20 + below(20); wait > 0 && f < frames; --wait, ++f) step();
    }
}

// launchIndex -1: the main menu.
void journalMinute(benchmark::State& state, int launchIndex, bool jitter) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::setLogQuiet(true);
    for (auto _ : state) {
        std::string error;
        auto server = journalsession::startServer(TAVO_DEMO_REPLY, &error);
        if (!server) {
            state.SkipWithError(error.c_str());
            return;
        }
        AppDriver app;
        app.bootToMainMenu();
        if (launchIndex >= 0 && !gameplay::launch<GameScene>(app, launchIndex)) {
            state.SkipWithError("the game did not start");
            return;
        }
        SessionJournal* journal = SessionJournal::current();
        const size_t bytesBefore = journal->bytes();
        TimedTap timed(journal);
        engine::setSessionTap(&timed);
        std::mt19937 random(static_cast<uint32_t>(launchIndex + 100));
        const double cpuBefore = threadCpuUs();
        playAMinute(app, random, jitter);
        const double frameUs = (threadCpuUs() - cpuBefore) / 3600.0;
        engine::setSessionTap(journal);
        state.counters["journal_us_per_frame"] = timed.us / 3600.0;
        state.counters["worst_frame_journal_us"] = timed.worstFrameUs;
        state.counters["frame_us"] = frameUs;
        state.counters["journal_share"] = timed.us / 3600.0 / frameUs;
        state.counters["KB_per_minute"] = static_cast<double>(journal->bytes() - bytesBefore) / 1024.0;
        state.counters["stopped"] = journal->isStopped() ? 1 : 0;
        server->stop();
    }
}

void BM_JournalMenu(benchmark::State& state) { journalMinute(state, -1, false); }
void BM_JournalMenuVaryingSteps(benchmark::State& state) { journalMinute(state, -1, true); }
void BM_JournalGame(benchmark::State& state) { journalMinute(state, static_cast<int>(state.range(0)), false); }

BENCHMARK(BM_JournalMenu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalMenuVaryingSteps)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalGame)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
