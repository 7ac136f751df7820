// The session journal: a real session against the local server plays back to every
// checkpoint it recorded, with the replies served from the file; so does what a kill or
// a crash at any frame leaves, once the next start has closed it, and a file cut in the
// middle of a line. A changed input is named at the checkpoint after it. The journals are
// bounded and hold nothing of the user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CommonPopup.h"
#include "JournalFile.h"
#include "JournalSession.h"
#include "LogCapture.h"
#include "Monkey.h"
#include "SessionJournal.h"
#include "TempFolder.h"
#include "Util.h"
#include "services/UserDefault.h"
#include "services/AudioDevice.h"
#include "services/VirtualAudioDevice.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program to its end; its status as waitpid gives it, its output in `out`.
int run(std::vector<std::string> args, std::string* out = nullptr) {
    support::TempFolder folder("tavo-run");
    const std::string file = folder.file("out.txt");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (out) *out = support::readFile(file);
    return status;
}

// A phone's sound device, as the virtual one but each clip ends `late` frames after its
// length: a decoder that reads the file otherwise, a mixer's buffer.
class LateAudioDevice : public engine::AudioDevice {
public:
    explicit LateAudioDevice(int late) : late_(late) {}
    Handle play(const std::string& path, Kind kind, bool loop, float volume) override {
        return inner_.play(path, kind, loop, volume);
    }
    void stop(Handle h) override { inner_.stop(h); }
    void pause(Handle h) override { inner_.pause(h); }
    void resume(Handle h) override { inner_.resume(h); }
    void setVolume(Handle h, float volume) override { inner_.setVolume(h, volume); }
    bool isActive(Handle h) const override { return inner_.isActive(h); }
    std::vector<Handle> update() override {
        ++frame_;
        for (Handle h : inner_.update()) ending_.push_back({frame_ + late_, h});
        std::vector<Handle> ended;
        while (!ending_.empty() && ending_.front().first <= frame_) {
            ended.push_back(ending_.front().second);
            ending_.erase(ending_.begin());
        }
        return ended;
    }

private:
    engine::VirtualAudioDevice inner_;
    int late_;
    long frame_ = 0;
    std::vector<std::pair<long, Handle>> ending_;
};

// The session of JournalSession.h in `writable`, in this process; with `lateClips`, on a
// device whose clips end that many frames late.
void playSession(const std::string& writable, uint32_t seed, int lateClips = 0) {
    std::string error;
    auto server = journalsession::startServer(TAVO_DEMO_REPLY, &error);
    ASSERT_TRUE(server) << error;
    AppDriver::Options o;
    o.writableFolder = writable;
    {
        AppDriver app(o);
        if (lateClips > 0) engine::setAudioDevice(std::make_unique<LateAudioDevice>(lateClips));
        journalsession::play(app, seed);
    }
    server->stop();
}

std::vector<std::string> journalsIn(const std::string& writable) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(writable + "/" + JournalFile::kFolder, ec)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

ReplayScript load(const std::string& path) {
    ReplayScript script;
    std::string error;
    EXPECT_TRUE(ReplayScript::load(path, &script, &error)) << path << ": " << error;
    return script;
}

Monkey::Played played(const ReplayScript& script) {
    Monkey::Played p;
    std::string error;
    EXPECT_TRUE(Monkey::play(script, &p, &error)) << error;
    return p;
}

size_t count(const ReplayScript& s, ReplayScript::Verb verb) {
    size_t n = 0;
    for (const ReplayScript::Input& in : s.inputs) n += in.verb == verb;
    return n;
}

TEST(SessionJournal, ARealSessionPlaysBackToEveryCheckpointWithTheRepliesFromTheFile) {
    support::TempFolder writable;
    engine::setLogQuiet(true);
    playSession(writable.path(), 7);
    // The next session starts with the pictures the first one stored.
    playSession(writable.path(), 8);
    const std::vector<std::string> files = journalsIn(writable.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(SessionJournal::lastSessionPath(writable.path() + "/"), files[1]);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ReplayScript s = load(file);
        ASSERT_TRUE(s.journal);
        EXPECT_FALSE(s.cutShort);
        // What the session met is in it: the menu's replies and pictures, the host's
        // callbacks and answers, the trip to the background, the seeds, the touches.
        size_t pictures = 0;
        for (const ReplayScript::Reply& r : s.replies)
            pictures += r.succeed && r.body.size() > 8 && std::string(r.body.data() + 1, 3) == "PNG";
        if (file == files[0]) {
            EXPECT_GT(pictures, 0u);
        } else {
            EXPECT_FALSE(s.files.empty()) << "the pictures the first session stored";
        }
        EXPECT_GE(s.replies.size(), 1u);
        EXPECT_GE(count(s, ReplayScript::Verb::SplashFinished), 1u);
        EXPECT_TRUE(s.inputs[0].verb != ReplayScript::Verb::SplashFinished || s.inputs[0].queued);
        EXPECT_EQ(count(s, ReplayScript::Verb::Background), 1u);
        EXPECT_GE(count(s, ReplayScript::Verb::Host), 3u);
        EXPECT_GE(count(s, ReplayScript::Verb::Seed), 1u);
        EXPECT_GE(count(s, ReplayScript::Verb::Ended), 1u);
        EXPECT_GE(count(s, ReplayScript::Verb::Down), 12u);
        EXPECT_GE(s.checks.size(), static_cast<size_t>(s.endFrame / 60));
        // Besides every 60 frames, one at each change of scene: the transitions' starts and ends.
        const long sceneChanges = std::count_if(s.checks.begin(), s.checks.end(),
                                                [](const ReplayScript::Check& c) { return c.frame % 60 != 0; });
        EXPECT_GE(sceneChanges, 4);
        EXPECT_FALSE(s.endHash.empty());

        engine::setLogQuiet(true);
        const Monkey::Played p = played(s);
        EXPECT_EQ(p.firstDifference, -1) << p.verdict;
        EXPECT_EQ(p.checked, static_cast<int>(s.checks.size()) + 1) << p.verdict;

        // Nothing of the user's: no path of this machine's, nothing from its environment.
        const std::string text = support::readFile(file);
        EXPECT_EQ(text.find(writable.path()), std::string::npos);
        EXPECT_EQ(text.find(fs::temp_directory_path().string() + "/"), std::string::npos);
        const char* home = std::getenv("HOME");
        if (home && std::string(home).size() > 1) {
            EXPECT_EQ(text.find(home), std::string::npos);
        }
    }
}

// A phone's device ends its clips on its own time; the journal keeps when, so the session
// plays on the desktop's virtual device to the same state.
TEST(SessionJournal, ClipsEndInThePlaybackWhereTheyEndedOnTheRecordingsDevice) {
    support::TempFolder writable;
    engine::setLogQuiet(true);
    playSession(writable.path(), 9, 45);
    ReplayScript s = load(journalsIn(writable.path())[0]);
    ASSERT_GE(count(s, ReplayScript::Verb::Ended), 1u);
    Monkey::Played p = played(s);
    EXPECT_EQ(p.firstDifference, -1) << p.verdict;
    EXPECT_EQ(p.checked, static_cast<int>(s.checks.size()) + 1);
    // Without the recorded ends the virtual device's own come 45 frames early somewhere.
    s.inputs.erase(std::remove_if(s.inputs.begin(), s.inputs.end(),
                                  [](const ReplayScript::Input& in) { return in.verb == ReplayScript::Verb::Ended; }),
                   s.inputs.end());
    p = played(s);
    EXPECT_GE(p.firstDifference, 0) << "the clips' ends made no difference: " << p.verdict;
}

// A kill or a crash at any frame (frames drawn from a fixed seed), then a new start: the
// journal left behind is closed at its last complete frame and plays to its checkpoints.
TEST(SessionJournal, AKillOrACrashAtAnyFrameLeavesAJournalThatPlays) {
    std::mt19937 draw(2027);
    const char* signals[] = {"kill", "segv"};
    for (int trial = 0; trial < 6; ++trial) {
        const std::string signal = signals[trial % 2];
        const long frame = 30 + static_cast<long>(draw() % 900);
        SCOPED_TRACE(signal + " at frame " + std::to_string(frame));
        support::TempFolder writable;
        std::string out;
        const int status = run({TAVO_JOURNAL_SESSION, "--writable", writable.path(), "--seed", std::to_string(trial),
                                "--die-at", std::to_string(frame), "--signal", signal},
                               &out);
        // The sanitizers catch a segmentation fault themselves and exit.
        ASSERT_TRUE(WIFSIGNALED(status) || (signal == "segv" && WIFEXITED(status) && WEXITSTATUS(status) != 0)) << out;
        ASSERT_EQ(journalsIn(writable.path()).size(), 1u);
        EXPECT_NE(journalsIn(writable.path())[0].find(".open"), std::string::npos);
        ASSERT_EQ(run({TAVO_JOURNAL_SESSION, "--writable", writable.path(), "--start-only"}, &out), 0) << out;
        const std::vector<std::string> files = journalsIn(writable.path());
        ASSERT_EQ(files.size(), 2u);
        ReplayScript s = load(files[0]);
        EXPECT_TRUE(s.cutShort);
        EXPECT_NE(s.cutNote.find("cut short"), std::string::npos) << s.cutNote;
        EXPECT_LE(s.endFrame, frame);
        // Killed with all handed over on disk, it ends at the last frame that wrote
        // something: a checkpoint comes every 60 frames.
        if (signal == "kill") {
            EXPECT_GE(s.endFrame, frame - 60);
        }
        engine::setLogQuiet(true);
        const Monkey::Played p = played(s);
        EXPECT_EQ(p.firstDifference, -1) << p.verdict;
        EXPECT_GT(p.checked, 0);
        EXPECT_NE(p.verdict.find("cut short"), std::string::npos) << p.verdict;
    }
}

// Killed as soon as it went to the background: the journal holds the session up to there.
TEST(SessionJournal, AnAppKilledInTheBackgroundLeavesItsJournalUpToThere) {
    support::TempFolder writable;
    std::string out;
    const int status = run({TAVO_JOURNAL_SESSION, "--writable", writable.path(), "--killed-in-background"}, &out);
    ASSERT_TRUE(WIFSIGNALED(status)) << out;
    ASSERT_EQ(run({TAVO_JOURNAL_SESSION, "--writable", writable.path(), "--start-only"}, &out), 0) << out;
    const ReplayScript s = load(journalsIn(writable.path())[0]);
    ASSERT_FALSE(s.inputs.empty());
    EXPECT_EQ(s.inputs.back().verb, ReplayScript::Verb::Background);
    engine::setLogQuiet(true);
    const Monkey::Played p = played(s);
    EXPECT_EQ(p.firstDifference, -1) << p.verdict;
}

TEST(SessionJournal, AFileCutInTheMiddleOfALinePlaysToItsLastCompleteFrameAndSaysSo) {
    support::TempFolder writable;
    engine::setLogQuiet(true);
    playSession(writable.path(), 3);
    const std::string text = support::readFile(journalsIn(writable.path())[0]);
    // Cut points drawn from a fixed seed, and one in the line after a frame's first input,
    // whose frame is then not whole.
    std::mt19937 draw(5);
    std::vector<size_t> cuts;
    for (int i = 0; i < 4; ++i) cuts.push_back(text.size() / 4 + draw() % (text.size() / 2));
    const size_t input = text.find("\n", text.find(" down ", text.size() / 2));
    cuts.push_back(input + 3);
    for (size_t trial = 0; trial < cuts.size(); ++trial) {
        const size_t cut = cuts[trial];
        const std::string part = text.substr(0, cut);
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        if (part.back() == '\n') continue;
        ReplayScript s;
        std::string error;
        ASSERT_TRUE(ReplayScript::parse(part, &s, &error)) << error;
        EXPECT_TRUE(s.cutShort);
        EXPECT_NE(s.cutNote.find("in the middle of a line"), std::string::npos) << s.cutNote;
        // Its end is the last frame written whole: the last "at" line before the cut.
        const size_t at = part.rfind("\nat ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(s.endFrame, std::stol(part.substr(at + 4)));
        // Closed as the next start closes it, it reads the same.
        ReplayScript closed;
        ASSERT_TRUE(ReplayScript::parse(JournalFile::closedText(part), &closed, &error)) << error;
        EXPECT_EQ(closed.endFrame, s.endFrame);
        EXPECT_EQ(closed.inputs, s.inputs);
        EXPECT_EQ(closed.checks.size(), s.checks.size());
        EXPECT_EQ(closed.replies.size(), s.replies.size());
        EXPECT_LE(s.inputs.back().frame, s.endFrame);
        if (trial == cuts.size() - 1) {
            EXPECT_EQ(part.find("\nat ", part.rfind(" down ")), std::string::npos) << "the cut frame's input goes";
            EXPECT_LT(s.inputs.back().frame, std::stol(part.substr(part.rfind('\n', part.rfind(" down ")) + 1)));
        }
        if (trial == 0) {
            const Monkey::Played p = played(s);
            EXPECT_EQ(p.firstDifference, -1) << p.verdict;
            EXPECT_GT(p.checked, 0);
        }
    }
}

// A consented session in `writable` from the splash (which the host ends at once): `setup`
// before the boot, `run` after it. Its journal, played back, reaches every checkpoint.
Monkey::Played recordAndPlay(const std::function<void(AppDriver&)>& setup, const std::function<void(AppDriver&)>& run,
                             ReplayScript* script) {
    support::TempFolder writable;
    engine::setLogQuiet(true);
    {
        AppDriver::Options o;
        o.writableFolder = writable.path();
        AppDriver app(o);
        app.host().setSplashAutoFinish(true);
        engine::UserDefault::getInstance()->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
        setup(app);
        app.boot();
        run(app);
    }
    *script = load(journalsIn(writable.path())[0]);
    const Monkey::Played p = played(*script);
    EXPECT_EQ(p.firstDifference, -1) << p.verdict;
    return p;
}

// The host's answers are the recorded ones: a session that began without a network plays
// without one, whatever the host at hand says.
TEST(SessionJournal, TheHostsAnswersAreTheRecordedOnes) {
    ReplayScript s;
    const Monkey::Played p = recordAndPlay(
        [](AppDriver& app) {
            app.host().setNetworkConnected(false);
            app.host().setWifiConnected(false);
        },
        [](AppDriver& app) {
            app.advance(6.0);
            EXPECT_EQ(app.host().callsOf("isNetWorkConnectedJNI").size(), 1u);
            // The network notice's button ends the app: its journal closes there.
            engine::Node* button = app.findByTag(100, app.findFirstOf<CommonPopup>());
            ASSERT_NE(button, nullptr);
            app.tap(AppDriver::worldCentre(button));
            app.advance(1.0);
            ASSERT_EQ(app.exitRequests().size(), 1u);
            EXPECT_EQ(SessionJournal::current(), nullptr);
        },
        &s);
    bool offline = false;
    for (const ReplayScript::Input& in : s.inputs) offline = offline || (in.host == "network" && in.answer == "0");
    EXPECT_TRUE(offline) << s.text();
    EXPECT_GE(p.checked, 3);
    EXPECT_FALSE(s.cutShort) << "ended, not cut short";
    EXPECT_EQ(s.inputs.back().verb, ReplayScript::Verb::Up) << "the release on the button ended it";
}

// A host's frames come at its display's pace: the time steps go in as they change and the
// played-back frames take them.
TEST(SessionJournal, FramesPlayWithTheTimeStepsTheHostGave) {
    ReplayScript s;
    const Monkey::Played p = recordAndPlay(
        [](AppDriver&) {},
        [](AppDriver& app) {
            std::mt19937 draw(17);
            for (int f = 0; f < 600; ++f)
                app.stepBy(f % 100 < 50 ? 1.f / 30.f : static_cast<float>(0.015 + (draw() % 40) * 1e-4));
        },
        &s);
    EXPECT_GT(s.steps.size(), 200u);
    EXPECT_FLOAT_EQ(s.stepOf(10), 1.f / 30.f);
    EXPECT_GE(p.checked, 10);
}

// One input line changed: the state differs from the first checkpoint after it on, and
// that checkpoint is the one named.
TEST(SessionJournal, AChangedInputIsNamedAtTheCheckpointAfterIt) {
    support::TempFolder writable;
    engine::setLogQuiet(true);
    playSession(writable.path(), 11);
    const ReplayScript recorded = load(journalsIn(writable.path())[0]);
    struct Change {
        const char* what;
        std::function<bool(ReplayScript::Input&)> apply;  // false: not this input
    };
    const std::vector<Change> changes = {
        {"the back key closing the first popup pressed as Enter",
         [](ReplayScript::Input& in) {
             if (in.verb != ReplayScript::Verb::Back) return false;
             in.verb = ReplayScript::Verb::KeyUp;
             in.key = static_cast<int>(engine::KeyCode::ENTER);
             return true;
         }},
        {"the trip to the background never made",
         [](ReplayScript::Input& in) {
             if (in.verb != ReplayScript::Verb::Background) return false;
             in.verb = ReplayScript::Verb::KeyUp;
             in.key = static_cast<int>(engine::KeyCode::ENTER);
             return true;
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ReplayScript s = recorded;
        long changedAt = -1;
        for (ReplayScript::Input& in : s.inputs)
            if (c.apply(in)) {
                changedAt = in.frame;
                break;
            }
        ASSERT_GE(changedAt, 0);
        long expected = -1;
        for (const ReplayScript::Check& check : s.checks)
            if (check.frame > changedAt) {
                expected = check.frame;
                break;
            }
        ASSERT_GT(expected, 0);
        // Through the text, as a person would edit the file.
        ReplayScript edited;
        std::string error;
        ASSERT_TRUE(ReplayScript::parse(s.text(), &edited, &error)) << error;
        const Monkey::Played p = played(edited);
        EXPECT_EQ(p.firstDifference, expected) << p.verdict;
        EXPECT_NE(p.verdict.find("first differs at frame " + std::to_string(expected)), std::string::npos) << p.verdict;
    }
}

TEST(SessionJournal, KeepsTheLastSessionsAndStopsOneAtItsLimitWithOneLine) {
    support::TempFolder writable;
    const std::string folder = writable.path() + "/";
    SessionJournal::Options small;
    small.limits.keep = 3;
    for (int i = 0; i < 5; ++i) {
        AppDriver::Options o;
        o.writableFolder = folder;
        o.journal = false;
        AppDriver app(o);
        engine::setLogQuiet(true);
        ASSERT_NE(SessionJournal::start(folder, small), nullptr);
        app.launch();
        app.advance(1.0);
    }
    std::vector<std::string> files = journalsIn(writable.path());
    ASSERT_EQ(files.size(), 3u) << "the oldest go first";
    EXPECT_EQ(fs::path(files[0]).filename(), "session-000003.journal");
    EXPECT_EQ(fs::path(files[2]).filename(), "session-000005.journal");

    small.limits.sessionBytes = 700;  // the start and about ten checkpoints
    support::LogCapture log;
    {
        AppDriver::Options o;
        o.writableFolder = folder;
        o.journal = false;
        AppDriver app(o);
        ASSERT_NE(SessionJournal::start(folder, small), nullptr);
        app.launch();
        app.advance(20.0);
        EXPECT_TRUE(SessionJournal::current()->isStopped());
    }
    EXPECT_EQ(log.count("reached its limit"), 1u);
    files = journalsIn(writable.path());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_LE(fs::file_size(files[2]), small.limits.sessionBytes + 100) << "within its limit, its end line with it";
    const ReplayScript s = load(files[2]);
    EXPECT_FALSE(s.cutShort);
    EXPECT_LT(s.endFrame, 20 * 60);
    const Monkey::Played p = played(s);
    EXPECT_EQ(p.firstDifference, -1) << p.verdict;
}

// Two apps on one writable folder: the second leaves the journal the first still writes
// alone and starts its own.
TEST(SessionJournal, ASecondAppOnTheFolderLeavesTheLiveJournalAlone) {
    support::TempFolder writable;
    const std::string folder = writable.path() + "/";
    JournalFile first, second;
    std::string why;
    ASSERT_TRUE(first.open(folder, JournalFile::Limits(), &why)) << why;
    ASSERT_TRUE(first.append("tavo-replay 2\nat 0\n"));
    ASSERT_TRUE(first.handOverAndWait(5000));
    ASSERT_TRUE(second.open(folder, JournalFile::Limits(), &why)) << why;
    EXPECT_TRUE(fs::exists(first.path())) << "still open, still the first app's";
    EXPECT_NE(first.path(), second.path());
    first.close("end 0\n");
    second.close("end 0\n");
    EXPECT_EQ(support::readFile(first.path()), "tavo-replay 2\nat 0\nend 0\n");
    EXPECT_EQ(journalsIn(writable.path()).size(), 2u);
}

// A journal left open whose closed copy cannot be written (a full disk; here a folder in its
// place) stays as it is, the only copy, for a later start to close.
TEST(SessionJournal, AnOpenJournalThatCannotBeClosedIsKept) {
    support::TempFolder writable;
    const std::string folder = writable.path() + "/" + JournalFile::kFolder;
    fs::create_directories(folder + "session-000001.journal");
    const std::string text = "tavo-replay 2\nat 0\n5 1 back\nat 9\n";
    { std::ofstream(folder + "session-000001.open") << text; }
    support::LogCapture log;
    JournalFile::closeUnfinished(folder);
    ASSERT_TRUE(fs::exists(folder + "session-000001.open")) << "the only copy was removed";
    EXPECT_EQ(support::readFile(folder + "session-000001.open"), text);
    EXPECT_EQ(log.count("cannot close"), 1u);
}

// A file with no digest plays and says nothing was checked, and fails unless asked not to.
TEST(SessionJournal, AFileWithNoDigestToCompareFailsUnlessAskedFor) {
    support::TempFolder folder;
    support::writeFile(folder.file("none.replay"), "tavo-replay 1\nserver demo\n1 0 back\nend 30\n");
    std::string out;
    int status = run({TAVO_MONKEY_PROGRAM, "--play", folder.file("none.replay")}, &out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << out;
    EXPECT_NE(out.find("nothing was checked"), std::string::npos) << out;
    status = run({TAVO_MONKEY_PROGRAM, "--play", folder.file("none.replay"), "--unchecked-ok"}, &out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

}  // namespace
