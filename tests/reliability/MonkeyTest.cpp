// The seeded monkey over every scene with fixed seeds; the same seed runs the same twice;
// a failing run leaves a replay that plays back to the state it failed in, and a crash
// names its seed and event; the replays kept in replays/ still reach their recorded state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "GameScene.h"
#include "MainScene.h"
#include "Monkey.h"
#include "SceneState.h"
#include "TempFolder.h"
#include "core/Log.h"

// Handed to posix_spawn below, so that each copy of the monkey program starts with the environment
// of this process.
extern char** environ;

namespace {

// The variable overrides the event count of each run that asks here. Unset, zero, negative or not
// a number, it leaves the fallback: atol gives 0 for "abc", so eventsOr(600) stays 600. The replay
// and crash tests set counts of their own, since they need their planted failure to be reached
// whatever the environment says.
long eventsOr(long fallback) {
    const char* env = std::getenv("TAVO_MONKEY_EVENTS");
    return env && std::atol(env) > 0 ? std::atol(env) : fallback;
}

// The app's log stays quiet while the monkey runs; its own summary is printed.
class QuietLog {
public:
    // Tied to the scope because a failed ASSERT returns from the test at once; the destructor
    // still turns the log on again. It sets false rather than the former value, so an inner
    // QuietLog would end the quiet of an outer one.
    QuietLog() { engine::setLogQuiet(true); }
    ~QuietLog() { engine::setLogQuiet(false); }
};

// A key the run never met counts as 0, so an EXPECT_GT on it fails with its message and needs no
// check for presence.
long seenOf(const Monkey::Result& r, const std::string& what) {
    auto it = r.seen.find(what);
    return it == r.seen.end() ? 0 : it->second;
}

// Adds up the counts of all keys that begin with the prefix: two matching keys with 3 and 2 give
// 5. rfind from position 0 can match only at the start, so a key with the prefix further in is not
// counted.
long seenStartingWith(const Monkey::Result& r, const std::string& prefix) {
    long n = 0;
    for (const auto& [what, events] : r.seen)
        if (what.rfind(prefix, 0) == 0) n += events;
    return n;
}

// The parameter is the monkey's seed.
class MonkeyFrontEnd : public ::testing::TestWithParam<uint64_t> {};

TEST_P(MonkeyFrontEnd, SplashConsentMenuPopupsAndGamesAgainstEveryServerBehaviour) {
    QuietLog quiet;
    Monkey::Options o;
    o.seed = GetParam();
    o.events = eventsOr(3000);
    Monkey::Result r = Monkey(o).run();
    ASSERT_TRUE(r.passed) << r.summary();
    // With a single session the run would never have come back to the start of the app, so more
    // than one is required.
    EXPECT_GT(r.sessions, 1);
    for (const char* scene : {"scene LogoScene", "scene PrivacyPopupScene", "scene MainScene"})
        EXPECT_GT(seenOf(r, scene), 0) << scene;
    EXPECT_GT(seenStartingWith(r, "popup "), 0);
    EXPECT_GT(seenStartingWith(r, "notice "), 0);
    EXPECT_GT(seenStartingWith(r, "scene GameTavo01_"), 0) << "the monkey finds its way into games";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyFrontEnd, ::testing::Values(101u, 102u, 103u));

// The parameter is the index of a menu icon, as MainScene::gameFactory takes it.
class MonkeyInGame : public ::testing::TestWithParam<int> {};

TEST_P(MonkeyInGame, EverySessionStartsTheGameOfTheIconAndPlaysOn) {
    const int launchIndex = GetParam();
    // An index with no game stops here, before a run is spent on it.
    ASSERT_NE(MainScene::gameFactory(launchIndex), nullptr) << "no game of icon " << launchIndex;
    QuietLog quiet;
    Monkey::Options o;
    // Icons 0 to 7 get the seeds 200 to 207, so no two icons share a seed, nor does one of them
    // use a front-end seed.
    o.seed = 200 + static_cast<uint64_t>(launchIndex);
    o.events = eventsOr(1500);
    o.sessionEvents = 300;
    o.startGame = launchIndex;
    Monkey::Result r = Monkey(o).run();
    ASSERT_TRUE(r.passed) << r.summary();
    std::string game;
    // Keys beginning with "start " name the game that was started. The first one fills `game`; a
    // second one finds it filled and fails, since one icon must lead to one game.
    for (const auto& [what, events] : r.seen)
        if (what.rfind("start ", 0) == 0) {
            EXPECT_TRUE(game.empty()) << "one game per icon: " << what;
            // "start " is six characters long, so what is left is the bare name, which makes up
            // the "scene " key looked up below.
            game = what.substr(6);
            // A session that did not start the game would leave this count below the number of
            // sessions.
            EXPECT_EQ(events, r.sessions) << "each session starts it";
        }
    ASSERT_FALSE(game.empty());
    EXPECT_GT(seenOf(r, "scene " + game), 0);
}

// Range leaves out its upper bound: the icons are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Icons, MonkeyInGame, ::testing::Range(0, 8));

TEST(MonkeySeed, TheSameSeedRunsTheSameAndAnotherSeedOtherwise) {
    QuietLog quiet;
    // Everything but the seed is the same in each call, so a difference between two results comes
    // from the seed or from something in the run that does not repeat.
    auto runOf = [](uint64_t seed) {
        Monkey::Options o;
        o.seed = seed;
        o.events = eventsOr(600);
        return Monkey(o).run();
    };
    const Monkey::Result first = runOf(7);
    ASSERT_TRUE(first.passed) << first.summary();
    const Monkey::Result again = runOf(7);
    EXPECT_EQ(again.hash, first.hash);
    EXPECT_EQ(again.runDigest, first.runDigest);
    EXPECT_EQ(again.frames, first.frames);
    EXPECT_EQ(again.seen, first.seen);
    const Monkey::Result other = runOf(8);
    // Only the digest has to differ: two seeds may well agree on a plain number such as the
    // frames.
    EXPECT_NE(other.runDigest, first.runDigest);
}

// Copies of the monkey program on one seed at once, so that the machine is loaded and the
// loopback and the HTTP worker answer at their slowest and most uneven: every copy ends on
// the same digest.
TEST(MonkeySeed, ManyCopiesAtOnceEndOnOneDigest) {
    constexpr int kCopies = 24;
    support::TempFolder folder;
#if defined(__SANITIZE_ADDRESS__)
    const long fallback = 1000;  // each copy runs several times slower; the default build runs 3000
#else
    const long fallback = 3000;
#endif
    const std::string events = std::to_string(eventsOr(fallback));
    std::vector<pid_t> children;
    for (int i = 0; i < kCopies; ++i) {
        // The copies share the folder, so each needs an output file of its own; the index finds it
        // again after the wait.
        const std::string out = folder.file("out-" + std::to_string(i) + ".txt");
        std::vector<std::string> args = {TAVO_MONKEY_PROGRAM, "--seed", "11", "--events", events, "--replays",
                                         folder.path()};
        // These pointers lead into the strings of `args`, which must stay alive and unchanged
        // until posix_spawn has returned. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // posix_spawn does not search PATH, so argv[0] must be a path to the program. It returns
        // the error number itself, hence the comparison with 0.
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << TAVO_MONKEY_PROGRAM;
        children.push_back(pid);
    }
    std::map<std::string, int> digests;
    // Waiting starts only when all copies have been spawned; a wait in the loop above would run
    // them one after another and load nothing. A copy that ends early keeps its status until its
    // turn.
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
        const std::string out = support::readFile(folder.file("out-" + std::to_string(i) + ".txt"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        const size_t at = out.find("scene-state hash ");
        // The key is the text from "scene-state hash " to the end of that line. A copy that
        // printed none is counted under its whole output, so it stands apart from the copies with
        // a digest and the failure message shows what it said.
        ++digests[at == std::string::npos ? "no digest: " + out : out.substr(at, out.find('\n', at) - at)];
    }
    // The text is built only when the expectation fails: one line for each digest with the number
    // of copies that ended on it.
    EXPECT_EQ(digests.size(), 1u) << [&] {
        std::string all;
        for (const auto& [digest, copies] : digests) all += std::to_string(copies) + " x " + digest + "\n";
        return all;
    }();
}

TEST(MonkeyReplay, AFailingRunLeavesAReplayThatPlaysBackToTheStateItFailedIn) {
    QuietLog quiet;
    support::TempFolder folder;
    Monkey::Options o;
    o.seed = 31;
    o.events = 5000;
    o.replayFolder = folder.path();
    // A planted failure once a game's pause menu is open: the run must stop there.
    o.check = [](AppDriver& app) {
        // An empty string means nothing is wrong. Outside a game there is no GameScene layer, so
        // the pointer is tested before the menu is asked for.
        GameScene* game = app.runningLayer<GameScene>();
        return game && game->isPauseMenuOpen() ? std::string("planted: the pause menu is open") : std::string();
    };
    const Monkey::Result r = Monkey(o).run();
    // A run that never opens a pause menu passes, and the test ends here, as there is no replay to
    // look at.
    ASSERT_FALSE(r.passed);
    EXPECT_EQ(r.failure, "planted: the pause menu is open");
    const std::string summary = r.summary();
    EXPECT_NE(summary.find("seed 31, session " + std::to_string(r.session) + ", event " + std::to_string(r.event)),
              std::string::npos)
        << summary;
    ASSERT_TRUE(std::filesystem::exists(r.replayFile)) << r.replayFile;
    EXPECT_EQ(std::filesystem::path(r.replayFile).parent_path(), std::filesystem::path(folder.path()));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "only the failing session's replay stays";

    ReplayScript script;
    std::string error;
    ASSERT_TRUE(ReplayScript::load(r.replayFile, &script, &error)) << error;
    EXPECT_EQ(script.seed, 31u);
    EXPECT_EQ(script.session, r.session);
    EXPECT_EQ(script.endFrame, r.frame);
    EXPECT_EQ(script.endHash, scenestate::hex(r.hash));
    ASSERT_FALSE(script.inputs.empty());
    // The last input must belong to the failing event; the cut further down relies on it.
    EXPECT_EQ(script.inputs.back().event, r.event);

    Monkey::Played played;
    ASSERT_TRUE(Monkey::play(script, &played, &error)) << error;
    EXPECT_EQ(scenestate::hex(played.hash), script.endHash);
    EXPECT_EQ(played.firstDifference, -1) << played.verdict;
    // Played without the last event, the state is another one.
    const long lastEvent = script.inputs.back().event;
    // One event can leave several inputs, so all with its number go. The end moves back to the
    // earliest of them: with inputs at frames 900 and 904, it becomes 900. endHash stays the
    // recorded one, which gives the shortened playback something to differ from.
    while (!script.inputs.empty() && script.inputs.back().event == lastEvent) {
        script.endFrame = script.inputs.back().frame;
        script.inputs.pop_back();
    }
    ASSERT_TRUE(Monkey::play(script, &played, &error)) << error;
    EXPECT_NE(scenestate::hex(played.hash), script.endHash);
    EXPECT_EQ(played.firstDifference, script.endFrame) << played.verdict;
}

TEST(MonkeyReplay, TheKeptReplaysReachTheirRecordedState) {
    QuietLog quiet;
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVO_MONKEY_REPLAYS_KEPT)) {
        if (entry.path().extension() != ".replay") continue;
        SCOPED_TRACE(entry.path().string());
        ReplayScript script;
        std::string error;
        ASSERT_TRUE(ReplayScript::load(entry.path().string(), &script, &error)) << error;
        // Without a recorded digest there would be nothing to compare the playback with.
        ASSERT_FALSE(script.endHash.empty());
        Monkey::Played played;
        ASSERT_TRUE(Monkey::play(script, &played, &error)) << error;
        EXPECT_EQ(scenestate::hex(played.hash), script.endHash)
            << "the app no longer does what it did when this was recorded; when that is meant, record it again "
               "(monkey --seed "
            << script.seed << " ... --record FILE, see the README)";
        ++kept;
    }
    // An empty folder would otherwise pass without a single replay played.
    EXPECT_GT(kept, 0u);
}

// A crash in the middle of a run still tells the seed and the event: the monkey prints
// where it is from the signal handler or the sanitizers' last word.
TEST(MonkeyCrash, ACrashNamesTheSeedAndTheEvent) {
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of going on from a bare fork, which matters once a process has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto crashAt = [](long at, bool abortIt) {
        // Set directly, without QuietLog: this runs in the child, which is meant to die, so there
        // is nothing to restore.
        engine::setLogQuiet(true);
        Monkey::Options o;
        o.seed = 77;
        o.events = 1000;
        long events = 0;
        o.check = [&events, at, abortIt](AppDriver&) {
            // Counts the calls of the check, which need not match the event number in the message;
            // the patterns below therefore accept any number there.
            if (++events == at) {
                if (abortIt) std::abort();
                // volatile keeps the compiler from dropping the write, which has to happen to
                // raise the fault.
                volatile int* nowhere = nullptr;
                *nowhere = 1;
            }
            return std::string();
        };
        Monkey(o).run();
    };
    // Both ways to die are tried, an abort and a write through a null pointer, as they arrive as
    // different signals. A run that came to its end would fail here too, since the child must die.
    EXPECT_DEATH(crashAt(40, true), "stopped at seed 77, session [0-9]+, event [0-9]+, frame [0-9]+; the session so far: ");
    EXPECT_DEATH(crashAt(25, false), "stopped at seed 77, session [0-9]+, event [0-9]+, frame [0-9]+; the session so far: ");
}

}  // namespace
