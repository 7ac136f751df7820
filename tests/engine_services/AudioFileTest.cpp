// Clip lengths read from real files: WAV written here, MP3 made by the lame encoder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "HeadlessDriver.h"
#include "Support.h"
#include "core/Director.h"
#include "services/EffectAudioEngine.h"
#include "services/AudioFile.h"
#include "services/MixerAudioDevice.h"

using namespace engine;
using support::TempFolder;

namespace {

bool haveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

// Encodes a WAV of `seconds` with lame and the given options; "" when it failed.
std::string encodeMp3(const TempFolder& dir, const std::string& name, double seconds, uint32_t rate,
                      const std::string& options) {
    std::string wav = support::writeWav(dir, name + ".wav", seconds, rate);
    std::string mp3 = dir.file(name + ".mp3");
    std::string cmd = "lame --quiet " + options + " '" + wav + "' '" + mp3 + "'";
    return std::system(cmd.c_str()) == 0 ? mp3 : "";
}

TEST(AudioFileLength, WavLengthIsItsSampleCount) {
    TempFolder dir;
    struct Case {
        double seconds;
        uint32_t rate;
    };
    for (Case c : {Case{0.25, 8000}, Case{1.0, 44100}, Case{1.75, 22050}, Case{0.0, 8000}}) {
        SCOPED_TRACE(c.seconds);
        AudioFileInfo info = probeAudioFile(support::writeWav(dir, "t.wav", c.seconds, c.rate));
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.format, "wav");
        EXPECT_NEAR(info.seconds, c.seconds, 1.0 / c.rate);
    }
    // A cut file plays what it holds, not what its header claims.
    std::string full = support::wavBytes(1.0);
    support::writeFile(dir.file("cut.wav"), full.substr(0, 44 + 8000));
    AudioFileInfo cut = probeAudioFile(dir.file("cut.wav"));
    ASSERT_TRUE(cut.ok);
    EXPECT_NEAR(cut.seconds, 0.5, 1e-9);
}

TEST(AudioFileLength, Mp3LengthFromTheGaplessTagOrTheFrames) {
    ASSERT_TRUE(haveLame()) << "lame is not installed (scripts/setup installs it)";
    TempFolder dir;
    struct Case {
        const char* name;
        double seconds;
        uint32_t rate;
        const char* options;
        double tolerance;  // without the tag the encoder's padding frames count too
    };
    const Case cases[] = {
        {"cbr", 0.5, 44100, "-b 128", 1e-3},
        {"vbr", 1.0, 22050, "-V 5", 1e-3},
        {"mono-low", 0.25, 8000, "-m m -b 32", 1e-3},
        {"no-tag", 0.5, 44100, "-t -b 128", 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string mp3 = encodeMp3(dir, c.name, c.seconds, c.rate, c.options);
        ASSERT_FALSE(mp3.empty());
        AudioFileInfo info = probeAudioFile(mp3);
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.format, "mp3");
        EXPECT_NEAR(info.seconds, c.seconds, c.tolerance);
        EXPECT_GE(info.seconds, c.seconds - 1e-3);
    }
    // An ID3 tag in front is skipped.
    std::string mp3 = support::readFile(dir.file("cbr.mp3"));
    std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + std::string(10, '\0');
    support::writeFile(dir.file("tagged.mp3"), id3 + mp3);
    AudioFileInfo tagged = probeAudioFile(dir.file("tagged.mp3"));
    ASSERT_TRUE(tagged.ok) << tagged.error;
    EXPECT_NEAR(tagged.seconds, 0.5, 1e-3);
}

// The real device, opened on SDL's dummy output: clips start, stop and report nothing
// they should not. (How long they play is real time here, so it is not checked.)
TEST(MixerAudioDevice, PlaysRealFilesAndRefusesBrokenOnes) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // never a real sound card in tests
    support::LogCapture logs;
    auto device = MixerAudioDevice::open();
    ASSERT_TRUE(device) << "SDL's dummy audio output did not open: " << (logs.lines().empty() ? "" : logs.lines().back());
    TempFolder dir;
    std::string wav = support::writeWav(dir, "tone.wav", 5.0, 22050);
    support::writeFile(dir.file("bad.wav"), "RIFF....WAVEjunk");

    AudioDevice::Handle effect = device->play(wav, AudioDevice::Kind::Effect, false, 0.5f);
    AudioDevice::Handle track = device->play(wav, AudioDevice::Kind::Music, true, 1.f);
    ASSERT_NE(effect, AudioDevice::kNoClip);
    ASSERT_NE(track, AudioDevice::kNoClip);
    EXPECT_NE(effect, track);
    EXPECT_TRUE(device->isActive(effect));
    EXPECT_TRUE(device->isActive(track));
    device->pause(effect);
    device->setVolume(effect, 0.f);
    device->resume(effect);
    EXPECT_EQ(device->play(dir.file("none.wav"), AudioDevice::Kind::Effect, false, 1.f), AudioDevice::kNoClip);
    EXPECT_EQ(device->play(dir.file("bad.wav"), AudioDevice::Kind::Music, false, 1.f), AudioDevice::kNoClip);
    EXPECT_NE(logs.find({"audio", "none.wav"}), "");
    // A new track replaces the old one.
    AudioDevice::Handle track2 = device->play(wav, AudioDevice::Kind::Music, false, 1.f);
    EXPECT_FALSE(device->isActive(track));
    device->stop(effect);
    device->stop(track2);
    EXPECT_FALSE(device->isActive(effect));
    EXPECT_FALSE(device->isActive(track2));
    EXPECT_TRUE(device->update().empty()) << "stopped clips are not finished clips";
}

// More effects in one frame than the mixer has channels: each one refused is counted in
// the log, not written on a line of its own (it was 1,936 lines for 1,000 effects).
TEST(MixerAudioDevice, AThousandEffectsInOneFrameWriteAFewLogLines) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    HeadlessDriver driver;
    TempFolder dir;
    auto opened = MixerAudioDevice::open();
    ASSERT_TRUE(opened);
    MixerAudioDevice* mixer = opened.get();
    setAudioDevice(std::move(opened));
    setAudioPathResolver([&dir](const std::string& name) { return dir.file(name); });
    support::writeWav(dir, "cheer.wav", 60.0, 22050);  // none ends while the test runs
    // Decoded once before, as a sound the scene already played.
    EffectAudioEngine::getInstance()->stop(EffectAudioEngine::getInstance()->play("cheer.wav"));
    mixer->waitForDecoding();
    driver.step();
    Director::getInstance()->performInMainThread([] {
        for (int i = 0; i < 1000; ++i) EffectAudioEngine::getInstance()->play("cheer.wav");
    });
    support::LogCapture logs;
    driver.step();
    const size_t refused = 1000 - MixerAudioDevice::kDefaultChannels;
    EXPECT_EQ(EffectAudioEngine::getInstance()->getActiveCount(), size_t(MixerAudioDevice::kDefaultChannels));
    EXPECT_EQ(logs.count("no free channel for"), 4u);
    EXPECT_EQ(logs.count("cannot play cheer.wav"), 4u);
    const std::string counted = "(repeated " + std::to_string(refused - 3) + " more times)";
    EXPECT_NE(logs.find({"no free channel for", counted}), "");
    EXPECT_NE(logs.find({"cannot play cheer.wav", counted}), "");
    EXPECT_EQ(logs.lines().size(), 8u);

    // The next frame starts counting anew; outside frames every line is written.
    logs.lines().clear();
    EffectAudioEngine::getInstance()->play("cheer.wav");
    EffectAudioEngine::getInstance()->play("cheer.wav");
    EXPECT_EQ(logs.count("no free channel for"), 2u);
    Director::getInstance()->performInMainThread([] { EffectAudioEngine::getInstance()->play("cheer.wav"); });
    driver.step();
    EXPECT_EQ(logs.count("no free channel for"), 3u);
    EXPECT_EQ(logs.find({"repeated"}), "");
    setAudioDevice(nullptr);
    setAudioPathResolver(nullptr);
}

}  // namespace
