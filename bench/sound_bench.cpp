// What one large sound costs the frame loop and the memory, through both audio devices:
// the virtual one (tests, replays, a desktop run without sound) and SDL2_mixer (desktop,
// Android) on SDL's dummy output. The sounds are valid MP3s made here from a short lame
// tone repeated to the size asked for. Each case reports the longest frame of the ones
// that play it (`worst_frame_ms`, real time), the resident memory after them and the
// process's peak. Run one case per process for the memory figures:
// bench_sound --benchmark_filter=<case>/.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "HeadlessDriver.h"
#include "TempFolder.h"
#include "core/EngineCore.h"
#include "services/EffectAudioEngine.h"
#include "services/MixerAudioDevice.h"
#include "services/MusicChannel.h"
#include "services/VirtualAudioDevice.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

double statusMB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

// A tagless CBR MP3 of at least `bytes`: the frames of a 2 s tone, again and again.
std::string writeMp3(const support::TempFolder& dir, const std::string& name, size_t bytes) {
    std::string wav = dir.file("tone.wav"), unit = dir.file("tone.mp3");
    if (!std::filesystem::exists(unit)) {
        // Two seconds of a stereo 44.1 kHz square tone.
        std::string pcm(2 * 44100 * 4, '\0');
        for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<char>((i / 200) % 2 ? 20 : -20);
        std::ofstream out(wav, std::ios::binary);
        auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        put32(static_cast<uint32_t>(36 + pcm.size()));
        out << "WAVEfmt ";
        put32(16), put16(1), put16(2), put32(44100), put32(44100 * 4), put16(4), put16(16);
        out << "data";
        put32(static_cast<uint32_t>(pcm.size()));
        out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
        out.close();
        std::string enc = "lame --quiet -t -b 128 '" + wav + "' '" + unit + "'";
        if (std::system(enc.c_str()) != 0) return std::string();
    }
    std::string frames = support::readFile(unit);
    std::string path = dir.file(name);
    std::ofstream out(path, std::ios::binary);
    for (size_t written = 0; written < bytes; written += frames.size()) out << frames;
    return path;
}

enum class Device { Virtual, Mixer };

MixerAudioDevice* g_mixer = nullptr;

bool install(Device device) {
    g_mixer = nullptr;
    if (device == Device::Virtual) {
        setAudioDevice(std::make_unique<VirtualAudioDevice>());
        return true;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto mixer = MixerAudioDevice::open();
    if (!mixer) return false;
    g_mixer = mixer.get();
    setAudioDevice(std::move(mixer));
    return true;
}

// The effects asked for are decoded (or refused) beside the frames; wait for that.
void waitForDecoding(HeadlessDriver& driver) {
    if (g_mixer) g_mixer->waitForDecoding();
    driver.step();
}

// Frames of 1/60 s until `frames` have run; the longest one, in ms.
double worstFrame(HeadlessDriver& driver, int frames) {
    double worst = 0;
    for (int i = 0; i < frames; ++i) {
        auto t0 = Clock::now();
        driver.step();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return worst;
}

// One sound of `kb` KB as the music or an effect, played `plays` times a second apart.
void largeSound(benchmark::State& state, Device device, bool music, size_t kb, int plays) {
    support::TempFolder dir("tavo-sound-bench");
    const std::string path = writeMp3(dir, "large.mp3", kb << 10);
    if (path.empty()) {
        state.SkipWithError("lame is missing");
        return;
    }
    for (auto _ : state) {
        HeadlessDriver driver;
        if (!install(device)) {
            state.SkipWithError("no mixer on the dummy output");
            return;
        }
        Director::getInstance()->runWithScene(Scene::create());
        const double before = statusMB("VmRSS:");
        double worst = 0;
        for (int i = 0; i < plays; ++i) {
            Director::getInstance()->performInMainThread([&] {
                if (music)
                    MusicChannel::getInstance()->playBackgroundMusic(path, false);
                else
                    EffectAudioEngine::getInstance()->play(path);
            });
            worst = std::max(worst, worstFrame(driver, 60));
            waitForDecoding(driver);
        }
        state.counters["worst_frame_ms"] = worst;
        state.counters["rss_growth_MB"] = statusMB("VmRSS:") - before;
        state.counters["peak_MB"] = statusMB("VmHWM:");
        setAudioDevice(nullptr);
    }
}

// Every sound of the pack played once as an effect in one scene, then the next scene:
// what the decoded effects hold before and after it.
void packEffectsThenNextScene(benchmark::State& state) {
    std::vector<std::string> sounds;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(TAVO_PACK, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".mp3") sounds.push_back(it->path().string());
    for (auto _ : state) {
        HeadlessDriver driver;
        if (!install(Device::Mixer)) {
            state.SkipWithError("no mixer on the dummy output");
            return;
        }
        Director::getInstance()->runWithScene(Scene::create());
        driver.step();
        const double before = statusMB("VmRSS:");
        for (const std::string& s : sounds) {
            Director::getInstance()->performInMainThread([s] { EffectAudioEngine::getInstance()->play(s); });
            driver.step();
            EffectAudioEngine::getInstance()->stopAll();
        }
        waitForDecoding(driver);
        const double played = statusMB("VmRSS:");
        Director::getInstance()->replaceScene(Scene::create());
        driver.step(3);
        const double after = statusMB("VmRSS:");
        state.counters["sounds"] = static_cast<double>(sounds.size());
        state.counters["effects_MB_in_scene"] = played - before;
        state.counters["effects_MB_next_scene"] = after - before;
        setAudioDevice(nullptr);
    }
}

}  // namespace

#define SOUND_CASE(name, ...) \
    BENCHMARK_CAPTURE(largeSound, name, __VA_ARGS__)->Iterations(1)->Unit(benchmark::kMillisecond)
SOUND_CASE(virtual_music_200MB, Device::Virtual, true, 200 << 10, 3);
SOUND_CASE(virtual_effect_200MB, Device::Virtual, false, 200 << 10, 3);
SOUND_CASE(mixer_music_200MB, Device::Mixer, true, 200 << 10, 3);
SOUND_CASE(mixer_effect_60MB, Device::Mixer, false, 60 << 10, 1);
SOUND_CASE(mixer_effect_200MB, Device::Mixer, false, 200 << 10, 3);
// The most that may play: a 15 MB track (16 minutes) and a 1.5 MB effect (98 s).
SOUND_CASE(virtual_music_15MB, Device::Virtual, true, 15 << 10, 3);
SOUND_CASE(mixer_music_15MB, Device::Mixer, true, 15 << 10, 3);
SOUND_CASE(mixer_effect_1500KB, Device::Mixer, false, 1500, 3);
BENCHMARK(packEffectsThenNextScene)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
