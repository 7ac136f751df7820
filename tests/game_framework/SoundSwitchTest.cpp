// The pause menu's sound switch pressed several times in one visit, as heard on the audio
// device: switched back on, the narration, loops and music of the game go on when the menu
// closes; left off, what the menu paused never comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "GameTavo01_01.h"
#include "ProbeGame.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/MusicChannel.h"

using namespace engine;

namespace {

using Event = VirtualAudioDevice::Event;
// Two frames of tolerance for every time compared below, since a press or a clip's end is acted on
// in frame steps and can show up a frame or so after the exact moment.
constexpr double kSlack = 2 * AppDriver::kFrame;
const std::string kFirst = "game_Tavo01_03/narr_1.mp3";   // 3.0 s
const std::string kSecond = "game_Tavo01_03/narr_2.mp3";  // 3.0 s
const std::string kLoop = "game_Tavo01_02/snd_move.mp3";
const std::string kMusic = "sound/play0.mp3";

// Narrows the device's log of one kind of event to a single clip, keeping the log's order, so
// index 0 is the earliest. The result is empty when the clip had no such event.
std::vector<Event> eventsOf(AppDriver& app, const std::string& what, AudioDevice::Handle h) {
    std::vector<Event> out;
    for (const auto& e : app.audio().eventsOf(what))
        if (e.handle == h) out.push_back(e);
    return out;
}
// The loop runs on to the end of the log, so an asset played more than once gives its latest
// handle. One that was never played gives kNoClip, which the tests read as "did not start".
AudioDevice::Handle handleOf(AppDriver& app, const std::string& asset) {
    AudioDevice::Handle h = AudioDevice::kNoClip;
    for (const auto& e : app.audio().eventsOf("play"))
        if (AppDriver::assetName(e.path) == asset) h = e.handle;
    return h;
}
bool isActive(AppDriver& app, AudioDevice::Handle h) {
    for (AudioDevice::Handle p : app.audio().playing())
        if (p == h) return true;
    return false;
}

struct SwitchCase {
    const char* name;
    int presses;  // of the sound switch, in one visit of the pause menu
};
// GoogleTest finds this by argument lookup and prints the name in failure messages in place of the
// raw bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SoundSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SoundSwitch, WhatTheMenuPausedGoesOnWhenItClosesOnlyIfSoundIsOnAgain) {
    const SwitchCase& c = GetParam();
    // The sound starts switched on and each press flips it, so an even count ends on: 2 presses
    // give on, 3 give off.
    const bool on = c.presses % 2 == 0;
    AppDriver app;
    app.bootToMainMenu();
    ProbeGame* game = ProbeGame::launch("game_Tavo01_01/", 0);
    app.step(2);
    const std::string list[2] = {kFirst, kSecond};
    game->playEffects(list, 2);
    ProbeGame::playClip(kLoop, true);
    // Handles are taken before the menu opens and kept. A clip that was started anew instead of
    // resumed would get its own play event, and the checks on these handles would not accept it.
    const AudioDevice::Handle narration = handleOf(app, kFirst);
    const AudioDevice::Handle loop = handleOf(app, kLoop);
    const AudioDevice::Handle music = handleOf(app, kMusic);
    ASSERT_NE(narration, AudioDevice::kNoClip);
    ASSERT_NE(loop, AudioDevice::kNoClip);
    ASSERT_NE(music, AudioDevice::kNoClip);
    // One second into the 3.0 s narration, which leaves 2.0 s to play after the menu.
    app.advance(1.0);

    app.keyRelease(KeyCode::BACK);
    ASSERT_TRUE(game->isPauseMenuOpen());
    for (int i = 0; i < c.presses; ++i) ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Sound));
    EXPECT_EQ(Util::getInstance()->isBackSound, on);
    app.advance(2.0);
    // Two seconds is as long as the narration had left, so a clip let go too early would show
    // here, also in the cases where the switch is already back on.
    for (AudioDevice::Handle h : {narration, loop, music})
        EXPECT_TRUE(eventsOf(app, "resume", h).empty()) << "nothing of the game under the menu: clip " << h;

    ASSERT_TRUE(gameplay::pressInPauseMenu(app, gameplay::PauseButton::Resume));
    // Closing time is the zero point for the checks below. The 5 s that follow hold the 2 s left
    // of the first narration and the 3 s of the second.
    const double closed = app.now();
    app.advance(5.0);

    if (on) {
        for (AudioDevice::Handle h : {narration, loop, music}) {
            const auto resumed = eventsOf(app, "resume", h);
            // Exactly one resume, however often the switch was pressed: with four presses a second
            // one would mean that the presses had piled up. It must be an ASSERT, as the next line
            // reads element 0.
            ASSERT_EQ(resumed.size(), 1u) << "clip " << h << "\n" << app.audio().describe();
            EXPECT_NEAR(resumed[0].time, closed, kSlack);
        }
        const auto finished = eventsOf(app, "finish", narration);
        ASSERT_EQ(finished.size(), 1u) << "the narration plays its last 2 s";
        // 3.0 s less the 1.0 s heard before the menu is 2.0 s. The time spent under the menu does
        // not count, so the narration was held in place and not left running silently.
        EXPECT_NEAR(finished[0].time, closed + 2.0, kSlack);
        const auto next = eventsOf(app, "play", handleOf(app, kSecond));
        ASSERT_EQ(next.size(), 1u) << "and the list goes on";
        EXPECT_NEAR(next[0].time, finished[0].time, kSlack);
        EXPECT_TRUE(isActive(app, loop)) << "the loop still plays";
        EXPECT_FLOAT_EQ(app.audio().volumeOf(loop), 1.f);
        EXPECT_TRUE(isActive(app, music));
        EXPECT_FLOAT_EQ(app.audio().volumeOf(music), 1.f);
    } else {
        // Music is left out here, because for it silence is enough; the volume check below covers
        // it.
        for (AudioDevice::Handle h : {narration, loop}) {
            EXPECT_TRUE(eventsOf(app, "resume", h).empty()) << "clip " << h;
            EXPECT_FALSE(app.audio().isActive(h)) << "clip " << h << " never comes back";
        }
        // The second narration starts when the first one finishes, so a first clip that never
        // comes back must also end the list.
        EXPECT_EQ(handleOf(app, kSecond), AudioDevice::kNoClip);
        // Clips may still be active on the device with the sound off, but whatever is playing has
        // to be at volume 0.
        for (AudioDevice::Handle h : app.audio().playing()) EXPECT_FLOAT_EQ(app.audio().volumeOf(h), 0.f) << h;
    }
}

// One to four presses cover both end states, each reached directly and after an extra round. The
// lambda turns the case name into the test's suffix, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Presses, SoundSwitch,
                         ::testing::Values(SwitchCase{"Off", 1}, SwitchCase{"OffThenOn", 2},
                                           SwitchCase{"OffOnOff", 3}, SwitchCase{"OffOnOffOn", 4}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

// A game begun with sound off has no music; switched on in its pause menu, the music starts
// when the menu closes, and the game's own sounds are heard again.
TEST(SoundSwitchFromOff, TheGamesMusicStartsWhenTheMenuCloses) {
    std::unique_ptr<AppDriver> app = gameplay::bootedApp(false, false);
    auto* game = gameplay::launch<GameTavo01_01>(*app, 2);
    ASSERT_NE(game, nullptr);
    ASSERT_FALSE(Util::getInstance()->isBackSound);
    EXPECT_EQ(handleOf(*app, kMusic), AudioDevice::kNoClip);

    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Sound));
    ASSERT_TRUE(Util::getInstance()->isBackSound);
    // The switch is on during this second, so only the open menu can be holding the music back.
    app->advance(1.0);
    EXPECT_EQ(handleOf(*app, kMusic), AudioDevice::kNoClip) << "not under the menu";
    ASSERT_TRUE(gameplay::pressInPauseMenu(*app, gameplay::PauseButton::Resume));
    const double closed = app->now();
    app->advance(8.0);

    const AudioDevice::Handle music = handleOf(*app, kMusic);
    ASSERT_NE(music, AudioDevice::kNoClip) << app->audio().describe();
    const auto started = eventsOf(*app, "play", music);
    // One start and no more: a second play event would be the same music laid over itself.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NEAR(started[0].time, closed, kSlack);
    EXPECT_TRUE(started[0].loop);
    EXPECT_TRUE(isActive(*app, music)) << "still playing 8 s later: it loops";
    EXPECT_FLOAT_EQ(app->audio().volumeOf(music), 1.f);

    // The game's clicks are heard too.
    const size_t before = app->playedPaths().size();
    app->tap(AppDriver::worldCentre(game->getCharacterButtons()[0]));
    // Only paths added after the tap are searched, from index `before` on. A click sound from the
    // earlier presses in the menu would otherwise satisfy the check by itself.
    std::vector<std::string> heard = app->playedPaths();
    EXPECT_NE(std::find(heard.begin() + static_cast<long>(before), heard.end(), "sound/snd_click.mp3"), heard.end());
}

}  // namespace
