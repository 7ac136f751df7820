// What one sound may cost, on both audio devices alike: the virtual one of tests and
// replays, and SDL2_mixer on SDL's dummy output. Too large a file is refused on its size,
// too long an effect on its length, a sound that failed is not tried again, effects are
// decoded beside the frames and a scene's decoded effects go with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "HeadlessDriver.h"
#include "Support.h"
#include "core/EngineCore.h"
#include "services/EffectAudioEngine.h"
#include "services/MixerAudioDevice.h"
#include "services/SoundBudget.h"
#include "services/VirtualAudioDevice.h"

using namespace engine;
using support::TempFolder;

namespace {

using Kind = AudioDevice::Kind;

// A WAV of `dataBytes` of 8 kHz mono PCM; a sparse one holds no data on the disk.
void writeLongWav(const std::string& path, size_t dataBytes, bool sparse) {
    std::string header = support::wavBytes(0.0).substr(0, 40);  // up to the data chunk's size
    std::string riffSize;
    support::put32(riffSize, static_cast<uint32_t>(36 + dataBytes));
    header.replace(4, 4, riffSize);
    support::put32(header, static_cast<uint32_t>(dataBytes));
    std::ofstream out(path, std::ios::binary);
    out << header;
    if (sparse) {
        out.close();
        std::filesystem::resize_file(path, header.size() + dataBytes);
        return;
    }
    std::string block(1 << 16, '\x10');
    for (size_t left = dataBytes; left > 0; left -= std::min(left, block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
}

// Bytes of `seconds` decoded for the mixer's output: 44.1 kHz, stereo, 16 bits.
double decoded(double seconds) { return seconds * 44100 * 4; }

class SoundBudgetDevices : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            auto opened = MixerAudioDevice::open();
            ASSERT_TRUE(opened);
            mixer = opened.get();
            device = opened.get();
            setAudioDevice(std::move(opened));
        } else {
            auto made = std::make_unique<VirtualAudioDevice>();
            device = made.get();
            setAudioDevice(std::move(made));
        }
    }
    void TearDown() override { setAudioDevice(nullptr); }

    // Plays the file once and lets the device finish deciding: true when the clip plays.
    bool plays(const std::string& path, Kind kind) {
        AudioDevice::Handle h = device->play(path, kind, true, 1.f);
        if (h == AudioDevice::kNoClip) return false;
        if (mixer) mixer->waitForDecoding();
        device->update();
        bool playing = device->isActive(h);
        device->stop(h);
        return playing;
    }

    HeadlessDriver driver;
    TempFolder dir;
    AudioDevice* device = nullptr;
    MixerAudioDevice* mixer = nullptr;
};

TEST_P(SoundBudgetDevices, TooLargeTooLongOrBrokenSoundsAreRefusedWithOneLineAndNotTriedAgain) {
    const size_t cap = SoundBudget::kMaxFileBytes;
    writeLongWav(dir.file("over.wav"), cap - 44 + 1, false);  // one byte past the cap
    writeLongWav(dir.file("huge.wav"), size_t(200) << 20, true);
    writeLongWav(dir.file("long.wav"), size_t(8000 * 2 * 121), false);  // 121 s
    support::writeWav(dir, "fits.wav", 119.0);
    support::writeWav(dir, "short.wav", 0.5);
    support::writeFile(dir.file("noise.mp3"), std::string(4096, '\x5a'));
    struct Case {
        const char* name;
        bool asMusic, asEffect;
        const char* why;  // in the one line of a refusal
    };
    const Case cases[] = {
        {"over.wav", false, false, "16.0 MB, more than a sound may have (16 MB)"},
        {"huge.wav", false, false, "200.0 MB, more than a sound may have (16 MB)"},
        {"long.wav", true, false, "an effect of 121 s, longer than an effect may play (120 s)"},
        {"fits.wav", true, true, ""},
        {"short.wav", true, true, ""},
        {"noise.mp3", false, false, "is not played"},
        {"gone.wav", false, false, "no such file"},
    };
    for (const Case& c : cases) {
        for (Kind kind : {Kind::Music, Kind::Effect}) {
            const bool expected = kind == Kind::Music ? c.asMusic : c.asEffect;
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::Music ? " as music" : " as an effect"));
            support::LogCapture log;
            for (int play = 0; play < 3; ++play) EXPECT_EQ(plays(dir.file(c.name), kind), expected) << play;
            if (expected) {
                EXPECT_EQ(log.count("not played"), 0u);
            } else {
                EXPECT_EQ(log.lines().size(), 1u) << "one line for three plays";
                EXPECT_NE(log.find({"audio:", c.name, c.why}), "");
            }
        }
    }
    // A file written again is worth another try.
    std::filesystem::remove(dir.file("over.wav"));
    support::writeWav(dir, "over.wav", 0.5);
    EXPECT_TRUE(plays(dir.file("over.wav"), Kind::Effect));
    EXPECT_TRUE(plays(dir.file("over.wav"), Kind::Music));
}

INSTANTIATE_TEST_SUITE_P(BothDevices, SoundBudgetDevices, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mixer" : "Virtual"; });

class MixerEffects : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        auto opened = MixerAudioDevice::open();
        ASSERT_TRUE(opened);
        mixer = opened.get();
        setAudioDevice(std::move(opened));
        setAudioPathResolver([this](const std::string& name) { return dir.file(name); });
        Director::getInstance()->runWithScene(Scene::create());
        driver.step();
    }
    void TearDown() override {
        setAudioDevice(nullptr);
        setAudioPathResolver(nullptr);
    }
    EffectAudioEngine* effects() { return EffectAudioEngine::getInstance(); }

    HeadlessDriver driver;
    TempFolder dir;
    MixerAudioDevice* mixer = nullptr;
};

// The frame that asks for an effect decodes nothing; the clip starts once it is decoded,
// paused or at the volume it was given meanwhile, and a clip stopped meanwhile never does.
TEST_F(MixerEffects, AreDecodedBesideTheFramesAndStartWhenReady) {
    support::writeWav(dir, "story.wav", 60.0, 22050);
    int paused = effects()->play("story.wav", false, 0.5f);
    int stopped = effects()->play("story.wav");
    ASSERT_NE(paused, EffectAudioEngine::INVALID_ID);
    ASSERT_NE(stopped, EffectAudioEngine::INVALID_ID);
    effects()->pause(paused);
    effects()->stop(stopped);
    EXPECT_EQ(mixer->decodedBytes(), 0u) << "decoded in the frame that asked";
    EXPECT_TRUE(mixer->isActive(paused));
    mixer->waitForDecoding();
    driver.step();
    EXPECT_NEAR(mixer->decodedBytes(), decoded(60), decoded(0.01)) << "decoded once, for both clips";
    EXPECT_EQ(effects()->getState(paused), EffectAudioEngine::State::Paused);
    EXPECT_TRUE(mixer->isActive(paused));
    EXPECT_FALSE(mixer->isActive(stopped));
    effects()->resume(paused);
    EXPECT_TRUE(mixer->isActive(paused));

    // A sound that cannot be decoded ends its clip at once, as if it had played: a list
    // played back to back goes on.
    support::writeFile(dir.file("cut.wav"), support::wavBytes(1.0).substr(0, 30));
    std::vector<std::string> finished;
    int cut = effects()->play("cut.wav");
    ASSERT_NE(cut, EffectAudioEngine::INVALID_ID);
    effects()->setFinishCallback(cut, [&](int, const std::string& path) { finished.push_back(path); });
    mixer->waitForDecoding();
    driver.step();
    EXPECT_EQ(finished, std::vector<std::string>{"cut.wav"});
    EXPECT_EQ(effects()->play("cut.wav"), EffectAudioEngine::INVALID_ID) << "not tried again";
}

// Effects decoded in a scene are freed when it goes, by a plain replace or at the end of
// its transition; one still playing keeps its sound.
TEST_F(MixerEffects, ASceneTakesItsDecodedEffectsAlong) {
    support::writeWav(dir, "click.wav", 1.0, 22050);
    support::writeWav(dir, "loop.wav", 2.0, 22050);
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "at the end of a fade" : "replaced");
        int click = effects()->play("click.wav");
        int looping = effects()->play("loop.wav", true);
        mixer->waitForDecoding();
        driver.step();
        effects()->stop(click);
        EXPECT_NEAR(mixer->decodedBytes(), decoded(3), decoded(0.01));
        Scene* next = Scene::create();
        Director::getInstance()->replaceScene(fade ? static_cast<Scene*>(TransitionFade::create(1.f, next)) : next);
        driver.step();
        if (fade) {
            EXPECT_NEAR(mixer->decodedBytes(), decoded(3), decoded(0.01)) << "the old scene is still shown";
            driver.advance(1.1);
        }
        EXPECT_NEAR(mixer->decodedBytes(), decoded(2), decoded(0.01)) << "only the loop still playing";
        effects()->stop(looping);
        Director::getInstance()->replaceScene(Scene::create());
        driver.step();
        EXPECT_EQ(mixer->decodedBytes(), 0u);
        // Played again, a sound is decoded again.
        EXPECT_NE(effects()->play("click.wav"), EffectAudioEngine::INVALID_ID);
        mixer->waitForDecoding();
        driver.step();
        EXPECT_NEAR(mixer->decodedBytes(), decoded(1), decoded(0.01));
        effects()->stopAll();
        Director::getInstance()->replaceScene(Scene::create());
        driver.step();
    }
}

}  // namespace
