// The desktop app plays a kept replay to the picture the headless app ends on.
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
#include "Monkey.h"
#include "TempFolder.h"
#include "core/Log.h"

extern char** environ;

namespace {

// The desktop program ends with memory SDL allocated while opening its window still held;
// that is not what this test reads, so the child runs without the leak check.
int runDesktop(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(*e);
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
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

    configserver::Options o;
    o.port = 0;
    o.replyFile = TAVO_DEMO_REPLY;
    o.pictureFolder = AppDriver::packFolder() + "/configserver";
    o.echo = false;
    configserver::ConfigServer server(o);
    ASSERT_TRUE(server.start(&error)) << error;
    ASSERT_EQ(runDesktop({TAVO_DESKTOP, "--pack", AppDriver::packFolder(), "--server", server.baseAddress(),
                          "--replay", kept, "--screenshot", folder.file("desktop.png")}),
              0);
    server.stop();
    const std::string desktop = support::readFile(folder.file("desktop.png"));
    ASSERT_FALSE(desktop.empty());
    EXPECT_TRUE(desktop == support::readFile(folder.file("headless.png")))
        << "the desktop replay went its own way; pictures in " << folder.path();
}

}  // namespace
