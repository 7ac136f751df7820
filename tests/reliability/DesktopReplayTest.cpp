// The desktop app plays a kept replay, and a session journal with no server at all, to the
// picture the headless app ends on, comparing the journal's checkpoints as it goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "ConfigServer.h"
#include "JournalSession.h"
#include "Monkey.h"
#include "SessionJournal.h"
#include "TempFolder.h"
#include "Util.h"
#include "core/Log.h"
#include "services/UserDefault.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace {

// The desktop program ends with memory SDL allocated while opening its window still held;
// that is not what this test reads, so the child runs without the leak check.
int runDesktop(const std::vector<std::string>& args) {
    // The pointers lead into the strings of `args`, which must stay alive until the spawn; the
    // null ends the list.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(*e);
    // The inherited entry was left out above, so the child finds exactly one.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // Taken only once `env` is complete, since another push_back could move the strings.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Takes argv[0] as a path, without searching PATH, and returns the error number itself.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // Here and below, -1 stands for no exit status at all, also when a signal ended the child;
    // real ones are 0 to 255.
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopReplay, EndsOnThePictureTheHeadlessReplayEndsOn) {
    const std::string kept = std::string(TAVO_MONKEY_REPLAYS_KEPT) + "/seed10.replay";
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(ReplayScript::load(kept, &script, &error)) << error;
    ASSERT_EQ(script.server, "demo");
    support::TempFolder folder;

    Monkey::Played played;
    {
        engine::setLogQuiet(true);
        ASSERT_TRUE(Monkey::play(script, &played, &error, folder.file("headless.png"))) << error;
        engine::setLogQuiet(false);
    }

    auto server = journalsession::startServer(TAVO_DEMO_REPLY, &error);
    ASSERT_TRUE(server) << error;
    // A replay's end digest holds the test's audio log, which only monkey --play compares:
    // the desktop checks nothing in it and says so with its status, unless asked not to.
    ASSERT_EQ(runDesktop({TAVO_DESKTOP, "--pack", AppDriver::packFolder(), "--server", server->baseAddress(),
                          "--replay", kept, "--screenshot", folder.file("desktop.png")}),
              3);
    ASSERT_EQ(runDesktop({TAVO_DESKTOP, "--pack", AppDriver::packFolder(), "--server", server->baseAddress(),
                          "--replay", kept, "--screenshot", folder.file("desktop.png"), "--unchecked-ok"}),
              0);
    server->stop();
    const std::string desktop = support::readFile(folder.file("desktop.png"));
    ASSERT_FALSE(desktop.empty());
    EXPECT_TRUE(desktop == support::readFile(folder.file("headless.png")))
        << "the desktop replay went its own way; pictures in " << folder.path();
}

// A session of the desktop app itself (drawing every frame, on the display's time, with
// its sound device and the network as they come) plays headless to every checkpoint.
TEST(DesktopReplay, TheDesktopsOwnJournalPlaysHeadlessToEveryCheckpoint) {
    support::TempFolder writable;
    {
        engine::UserDefault store(writable.file(engine::UserDefault::fileNameInFolder()));
        store.setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
        ASSERT_TRUE(store.flush());
    }
    std::string error;
    auto server = journalsession::startServer(TAVO_DEMO_REPLY, &error);
    ASSERT_TRUE(server) << error;
    ASSERT_EQ(runDesktop({TAVO_DESKTOP, "--pack", AppDriver::packFolder(), "--server", server->baseAddress(),
                          "--writable", writable.path(), "--screenshot", writable.file("shot.png"), "--seconds", "4"}),
              0);
    server->stop();
    ReplayScript script;
    ASSERT_TRUE(ReplayScript::load(SessionJournal::lastSessionPath(writable.path() + "/"), &script, &error)) << error;
    EXPECT_FALSE(script.replies.empty());
    EXPECT_FALSE(script.steps.empty()) << "the display's own pace";
    Monkey::Played played;
    engine::setLogQuiet(true);
    ASSERT_TRUE(Monkey::play(script, &played, &error)) << error;
    engine::setLogQuiet(false);
    EXPECT_EQ(played.firstDifference, -1) << played.verdict;
    EXPECT_GE(played.checked, 4) << played.verdict;
}

TEST(DesktopReplay, PlaysASessionJournalWithoutAServerToEveryCheckpoint) {
    support::TempFolder writable;
    support::TempFolder folder;
    engine::setLogQuiet(true);
    {
        std::string error;
        auto server = journalsession::startServer(TAVO_DEMO_REPLY, &error);
        ASSERT_TRUE(server) << error;
        AppDriver::Options o;
        o.writableFolder = writable.path();
        AppDriver app(o);
        journalsession::play(app, 21);
        server->stop();
    }
    const std::string journal = SessionJournal::lastSessionPath(writable.path() + "/");
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(ReplayScript::load(journal, &script, &error)) << error;
    Monkey::Played played;
    ASSERT_TRUE(Monkey::play(script, &played, &error, folder.file("headless.png"))) << error;
    ASSERT_EQ(played.firstDifference, -1) << played.verdict;
    engine::setLogQuiet(false);

    // Nothing listens at port 1: every reply must come from the file.
    ASSERT_EQ(runDesktop({TAVO_DESKTOP, "--pack", AppDriver::packFolder(), "--server", "http://127.0.0.1:1",
                          "--replay", journal, "--screenshot", folder.file("desktop.png")}),
              0)
        << "a checkpoint differed or none was compared";
    const std::string desktop = support::readFile(folder.file("desktop.png"));
    ASSERT_FALSE(desktop.empty());
    EXPECT_TRUE(desktop == support::readFile(folder.file("headless.png")))
        << "the desktop replay went its own way; pictures in " << folder.path();

    // A changed input line: the desktop names it with its status too.
    for (ReplayScript::Input& in : script.inputs)
        if (in.verb == ReplayScript::Verb::Back) {
            in.verb = ReplayScript::Verb::KeyUp;
            in.key = static_cast<int>(engine::KeyCode::ENTER);
            break;
        }
    support::writeFile(folder.file("changed.journal"), script.text());
    EXPECT_EQ(runDesktop({TAVO_DESKTOP, "--pack", AppDriver::packFolder(), "--server", "http://127.0.0.1:1",
                          "--replay", folder.file("changed.journal"), "--screenshot", folder.file("changed.png")}),
              1);
}

}  // namespace
