// The two audio facilities on the virtual device, in virtual time.
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessDriver.h"
#include "Support.h"
#include "services/EffectAudioEngine.h"
#include "services/MusicChannel.h"
#include "services/VirtualAudioDevice.h"

using namespace engine;
using support::TempFolder;

namespace {

// One frame is the slack given to times read through driver.now() inside a callback, because
// callbacks arrive while a frame is being stepped. Times the device records itself are held to
// 1e-4 instead.
constexpr double kFrame = HeadlessDriver::kFrame;

// Each test installs its own virtual device as the global one, so both facilities play on a device
// whose events, volumes and handles the test can read. Clips are real WAV files in the test's
// folder, and playing time passes only as the driver advances its virtual clock.
class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto dev = std::make_unique<VirtualAudioDevice>();
        // The raw pointer is taken before the move because setAudioDevice takes over ownership. It
        // serves for inspection only and must not be used once TearDown has replaced the device.
        device = dev.get();
        setAudioDevice(std::move(dev));
        // Names as the app writes them, resolved against the test's folder.
        setAudioPathResolver([this](const std::string& name) { return dir.file(name); });
    }
    void TearDown() override {
        setAudioDevice(nullptr);
        // The resolver captures this fixture, so it has to be removed before the fixture and its
        // folder are destroyed.
        setAudioPathResolver(nullptr);
    }
    // Returns the bare name rather than the path, so a call can be nested inside play() and the
    // name still goes through the resolver.
    std::string wav(const std::string& name, double seconds) {
        support::writeWav(dir, name, seconds);
        return name;
    }
    // Gives -1 when there is no such event. No virtual time is negative, so a missing event fails
    // the comparison instead of reading from an empty list.
    double lastEventTime(const std::string& what) const {
        auto e = device->eventsOf(what);
        return e.empty() ? -1 : e.back().time;
    }

    HeadlessDriver driver;
    TempFolder dir;
    VirtualAudioDevice* device = nullptr;
    EffectAudioEngine* effects() { return EffectAudioEngine::getInstance(); }
    MusicChannel* music() { return MusicChannel::getInstance(); }
};

using EffectAudioEngineTiming = AudioFixture;

// Clips played back to back from finish callbacks, as narration lists are.
TEST_F(EffectAudioEngineTiming, ChainedClipsEndAtTheSumsOfTheirLengths) {
    // The clips should end at 0.5, then 0.5 + 1.0 = 1.5, then 1.5 + 0.25 = 1.75 seconds.
    std::vector<std::string> clips = {wav("a.wav", 0.5), wav("b.wav", 1.0), wav("c.wav", 0.25)};
    std::vector<double> endedAt;
    std::vector<std::string> endedPath;
    // Index of the clip to start next. playNext raises it before the clip can finish, so a finish
    // callback compares the following index: after the third clip it is 3, the list's size, and
    // the chain ends.
    size_t next = 0;
    // A std::function, since the lambda has to call itself through a reference. All the state is
    // captured by reference and must outlive the advance below.
    std::function<void()> playNext = [&] {
        int id = effects()->play(clips[next++], false, 1.f);
        // A failed assertion returns from this lambda alone. The chain then stops early and the
        // size check after the advance reports it.
        ASSERT_NE(id, EffectAudioEngine::INVALID_ID);
        effects()->setFinishCallback(id, [&](int, const std::string& path) {
            endedAt.push_back(driver.now());
            endedPath.push_back(path);
            if (next < clips.size()) playNext();
        });
    };
    playNext();
    driver.advance(3.0);

    // Fatal, because the loop below indexes endedAt up to 2.
    ASSERT_EQ(endedAt.size(), 3u);
    EXPECT_EQ(endedPath, clips);
    const double expected[] = {0.5, 1.5, 1.75};
    auto finishes = device->eventsOf("finish");
    auto plays = device->eventsOf("play");
    ASSERT_EQ(finishes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(finishes[i].time, expected[i], 1e-4);
        // Delivered in the frame the clip ends in, not later.
        EXPECT_GE(endedAt[i], expected[i] - 1e-4);
        EXPECT_LT(endedAt[i], expected[i] + kFrame);
        if (i > 0) {
            // The next clip starts at the moment the previous one ended, not at the end of that
            // frame. Otherwise each link could add up to a frame and the sums would drift.
            EXPECT_NEAR(plays[i].time, finishes[i - 1].time, 1e-4);
        }
    }
    EXPECT_EQ(effects()->getActiveCount(), 0u);
}

// Paused time does not count: a 0.5 s clip paused at 0.2 s and resumed at 1.0 s ends at 1.3 s,
// whichever way it is paused.
TEST_F(EffectAudioEngineTiming, PausedTimeDoesNotCount) {
    struct Route {
        const char* name;
        std::function<void(int id)> pause, resume;
    };
    const std::vector<Route> routes = {
        {"by id", [&](int id) { effects()->pause(id); }, [&](int id) { effects()->resume(id); }},
        {"all", [&](int) { effects()->pauseAll(); }, [&](int) { effects()->resumeAll(); }},
        {"background", [&](int) { audioEnterBackground(); }, [&](int) { audioEnterForeground(); }},
    };
    std::string clip = wav("half.wav", 0.5);
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        // The virtual clock runs on from one route to the next, so times are compared relative to
        // this start.
        double start = driver.now();
        double endedAt = -1;
        int id = effects()->play(clip);
        effects()->setFinishCallback(id, [&](int, const std::string&) { endedAt = driver.now(); });
        // The clip plays 0.2 s, leaving 0.3 s. The 0.8 s pause carries the clock to 1.0 s, well
        // past the 0.5 s at which an unpaused clip would have ended.
        driver.advance(0.2);
        route.pause(id);
        EXPECT_EQ(effects()->getState(id), EffectAudioEngine::State::Paused);
        driver.advance(0.8);
        EXPECT_LT(endedAt, 0);
        route.resume(id);
        // Now 0.2 + 0.25 = 0.45 s has been heard, so the clip must still be running. The next 0.1
        // s takes it over its end at 0.2 + 0.8 + 0.3 = 1.3 s.
        driver.advance(0.25);
        EXPECT_LT(endedAt, 0) << "ended while paused";
        driver.advance(0.1);
        EXPECT_NEAR(lastEventTime("finish") - start, 1.3, 1e-4);
        EXPECT_NEAR(endedAt - start, 1.3, kFrame);
    }
}

TEST_F(EffectAudioEngineTiming, StoppedAndLoopingClipsNeverCallBack) {
    int calls = 0;
    auto count = [&](int, const std::string&) { ++calls; };
    int looping = effects()->play(wav("loop.wav", 0.25), true, 0.5f);
    int stopped = effects()->play(wav("stop.wav", 0.5));
    effects()->setFinishCallback(looping, count);
    effects()->setFinishCallback(stopped, count);
    // Long enough for the 0.25 s loop to wrap once, while the other clip is stopped with 0.2 s
    // still to play.
    driver.advance(0.3);
    effects()->stop(stopped);
    driver.advance(2.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(effects()->getState(looping), EffectAudioEngine::State::Playing);
    // A stopped sound's id is forgotten, whereas a paused one keeps its state.
    EXPECT_EQ(effects()->getState(stopped), EffectAudioEngine::State::Invalid);
    // The engine's id is also the device's handle, which lets the tests ask the device about it
    // directly.
    EXPECT_FLOAT_EQ(device->volumeOf(looping), 0.5f);
    // Ending the engine stops the loop on the device as well, and that must not count as a finish
    // either.
    EffectAudioEngine::end();
    EXPECT_FALSE(device->isActive(looping));
    driver.advance(1.0);
    EXPECT_EQ(calls, 0);
}

TEST_F(EffectAudioEngineTiming, StopAllPlayingKeepsPausedSoundsToResumeLater) {
    int paused = effects()->play(wav("voice.wav", 1.0));
    int looping = effects()->play(wav("loop.wav", 0.25), true);
    double endedAt = -1;
    effects()->setFinishCallback(paused, [&](int, const std::string&) { endedAt = driver.now(); });
    // The voice has 0.6 s left when it is paused.
    driver.advance(0.4);
    effects()->pause(paused);
    effects()->pause(looping);
    const double start = driver.now();
    // Started after the other two were paused, so it is the one sound that stopAllPlaying should
    // hit.
    int click = effects()->play(wav("click.wav", 0.5));
    driver.advance(0.1);
    effects()->stopAllPlaying();
    EXPECT_EQ(effects()->getState(click), EffectAudioEngine::State::Invalid);
    EXPECT_FALSE(device->isActive(click));
    EXPECT_EQ(effects()->getState(paused), EffectAudioEngine::State::Paused);
    EXPECT_EQ(effects()->getState(looping), EffectAudioEngine::State::Paused);
    driver.advance(1.0);
    effects()->resumeAll();
    const double resumed = driver.now();
    driver.advance(1.0);
    EXPECT_NEAR(endedAt - resumed, 0.6, 2 * kFrame) << "the voice plays its last 0.6 s";
    // Measured from the pause, the end should come near 0.1 + 1.0 + 0.6 = 1.7 s. A voice that had
    // kept running would have ended at 0.6 s.
    EXPECT_GT(endedAt - start, 1.0);
    EXPECT_EQ(effects()->getState(looping), EffectAudioEngine::State::Playing);
}

TEST_F(EffectAudioEngineTiming, UnplayableFilesGiveTheInvalidIdAndALogLine) {
    support::writeFile(dir.file("text.mp3"), "this is not a sound\n");
    support::writeFile(dir.file("empty.wav"), "");
    // The usual 44-byte header is 12 bytes of RIFF, 24 of fmt and 8 of data header, so 36 bytes
    // stop just before the data chunk.
    std::string header = support::wavBytes(0.5).substr(0, 36);  // fmt but no data chunk
    support::writeFile(dir.file("headeronly.wav"), header);
    // Three bytes are less than one four-byte MPEG frame header.
    support::writeFile(dir.file("cut.mp3"), std::string("\xFF\xFB\x90", 3));
    for (const char* name : {"missing.mp3", "text.mp3", "empty.wav", "headeronly.wav", "cut.mp3"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so a line logged for an earlier file cannot satisfy the
        // check.
        support::LogCapture logs;
        EXPECT_EQ(effects()->play(name), EffectAudioEngine::INVALID_ID);
        EXPECT_NE(logs.find({"audio", name}), "");
        // MusicChannel reports failure as 0, not as the effect engine's INVALID_ID.
        EXPECT_EQ(music()->playEffect(name), 0);
        music()->playBackgroundMusic(name);
        EXPECT_FALSE(music()->isBackgroundMusicPlaying());
    }
    EXPECT_EQ(effects()->getActiveCount(), 0u);
    EXPECT_TRUE(device->playing().empty());
    // Five files, each tried as an engine effect, a channel effect and a track: 5 * 3 = 15
    // failures.
    EXPECT_EQ(device->eventsOf("fail").size(), 15u);
}

using MusicChannelPlayback = AudioFixture;

TEST_F(MusicChannelPlayback, VolumesApplyToWhatPlaysAndWhatComesNext) {
    int before = music()->playEffect(wav("e1.wav", 2.0));
    music()->playBackgroundMusic(wav("m1.wav", 3.0), true);
    // playBackgroundMusic hands no handle back here, so the track is picked up as the last entry
    // of the device's playing list.
    AudioDevice::Handle firstTrack = device->playing().back();
    music()->setEffectsVolume(0.f);
    music()->setBackgroundMusicVolume(0.25f);
    int after = music()->playEffect("e1.wav");
    // One effect began before the volume change and one after it; both must be silent.
    EXPECT_EQ(device->volumeOf(before), 0.f);
    EXPECT_EQ(device->volumeOf(after), 0.f);
    EXPECT_EQ(device->volumeOf(firstTrack), 0.25f);
    // A new track replaces the old one and keeps the music volume.
    music()->playBackgroundMusic(wav("m2.wav", 3.0), false);
    EXPECT_FALSE(device->isActive(firstTrack));
    auto plays = device->eventsOf("play");
    EXPECT_EQ(plays.back().kind, AudioDevice::Kind::Music);
    EXPECT_EQ(plays.back().volume, 0.25f);
    EXPECT_FALSE(plays.back().loop);
    // Volumes above the range are clamped, so 7 is read back as 1.
    music()->setBackgroundMusicVolume(7.f);
    EXPECT_EQ(music()->getBackgroundMusicVolume(), 1.f);
    // A track that does not loop ends on its own.
    driver.advance(3.1);
    EXPECT_FALSE(music()->isBackgroundMusicPlaying());
    // Resuming after a natural end must not start the track again.
    music()->resumeBackgroundMusic();
    EXPECT_FALSE(music()->isBackgroundMusicPlaying());
}

TEST_F(MusicChannelPlayback, EndStopsTheTrackAndTheEffects) {
    music()->playBackgroundMusic(wav("m.wav", 3.0));
    music()->playEffect(wav("e.wav", 2.0), true);
    ASSERT_EQ(device->playing().size(), 2u);
    MusicChannel::end();
    EXPECT_TRUE(device->playing().empty());
    // One stop for the track and one for the looping effect.
    EXPECT_EQ(device->eventsOf("stop").size(), 2u);
    EXPECT_FALSE(MusicChannel::getInstance()->isBackgroundMusicPlaying());
}

// Going to the background pauses what plays on both facilities; coming back resumes
// exactly that, through the lifecycle calls or through the facility calls the app makes.
TEST_F(MusicChannelPlayback, ForegroundResumesWhatPlayedAndLeavesAStoppedTrackStopped) {
    // The two routes differ in one result: resumeAll also wakes a sound the app had paused itself,
    // while the lifecycle calls leave it paused.
    struct Route {
        const char* name;
        std::function<void()> background, foreground;
        bool keepsOwnPauses;  // a sound paused before the background stays paused
    };
    const std::vector<Route> routes = {
        {"lifecycle", [] { audioEnterBackground(); }, [] { audioEnterForeground(); }, true},
        {"facility calls",
         [&] {
             music()->pauseAllEffects();
             music()->pauseBackgroundMusic();
             effects()->pauseAll();
         },
         [&] {
             music()->resumeAllEffects();
             music()->resumeBackgroundMusic();
             effects()->resumeAll();
         },
         false},
    };
    // Track and ding outlast a whole pass, so neither can finish and disturb the finish times. The
    // 1 s voice would end during the 5 s in the background if it were not paused.
    std::string track = wav("music.wav", 60.0), clip = wav("voice.wav", 1.0), ding = wav("ding.wav", 30.0);
    for (const auto& route : routes) {
        for (bool trackStopped : {false, true}) {
            SCOPED_TRACE(std::string(route.name) + (trackStopped ? ", track stopped" : ", track playing"));
            music()->playBackgroundMusic(track);
            int channelEffect = music()->playEffect(ding);
            int voice = effects()->play(clip);
            // Looping, so under the route that wakes it, it still adds no finish event.
            int held = effects()->play(clip, true);
            effects()->pause(held);
            if (trackStopped) music()->stopBackgroundMusic();
            driver.advance(0.5);
            // Resuming must continue the existing clips. A play event after this count would mean
            // one had been restarted from its beginning.
            size_t playsBefore = device->eventsOf("play").size();

            route.background();
            EXPECT_FALSE(music()->isBackgroundMusicPlaying());
            EXPECT_TRUE(device->playing().empty());
            driver.advance(5.0);
            EXPECT_EQ(effects()->getState(voice), EffectAudioEngine::State::Paused) << "ended in the background";
            route.foreground();

            EXPECT_EQ(music()->isBackgroundMusicPlaying(), !trackStopped);
            EXPECT_EQ(device->eventsOf("play").size(), playsBefore) << "something was started anew";
            EXPECT_EQ(effects()->getState(voice), EffectAudioEngine::State::Playing);
            EXPECT_FALSE(device->isPaused(channelEffect));
            EXPECT_TRUE(device->isActive(channelEffect));
            if (route.keepsOwnPauses) {
                EXPECT_EQ(effects()->getState(held), EffectAudioEngine::State::Paused);
            }
            double resumedAt = driver.now();
            // The voice played 0.5 s before the background, so its remaining 0.5 s ends within
            // this 0.6 s.
            driver.advance(0.6);
            EXPECT_NEAR(lastEventTime("finish"), resumedAt + 0.5, 1e-4);
            // Both facilities are emptied so that the next of the four passes starts with nothing
            // playing.
            MusicChannel::end();
            EffectAudioEngine::end();
        }
    }
}

}  // namespace
