// A process flushing settings in a loop, killed with SIGKILL at random moments: the file
// always loads as the last flushed state or the one being written, never torn. And a second
// run on the same folder while it flushes: the first's write in progress is no leftover.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SettingsPattern.h"
#include "TempFolder.h"
#include "core/Log.h"
#include "services/UserDefault.h"

// Spawns the settings writer as a child process, follows the step numbers it prints through a
// pipe, kills it and reopens its file. A number is printed after its flush has returned, so the
// pipe tells which state must be on disk at least. The trials share one file, and each writer
// continues from the counter the one before left behind.
extern char** environ;

namespace {

int trials() {
    const char* env = std::getenv("TAVO_KILL_TRIALS");
    return env ? std::atoi(env) : 100;
}

struct Writer {
    pid_t pid = -1;
    std::FILE* out = nullptr;
};

Writer startWriter(const std::string& file) {
    int fds[2];
    // An empty Writer has pid -1 and no stream, which the test's assertions stop at.
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // After the dup the child needs neither original descriptor; its stdout is the write end.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string program = TAVO_SETTINGS_WRITER;
    char* argv[] = {program.data(), const_cast<char*>(file.c_str()), nullptr};
    Writer w;
    if (posix_spawn(&w.pid, program.c_str(), &actions, nullptr, argv, environ) != 0) w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open, reading after the kill would never reach end of file.
    close(fds[1]);
    w.out = fdopen(fds[0], "r");
    return w;
}

TEST(SettingsKill, EveryKillLeavesTheLastOrTheNextWholeState) {
    support::TempFolder folder;
    const std::string file = folder.path() + "/settings.txt";
    const unsigned seed = 20261223u;
    std::mt19937 random(seed);
    int last = 0;
    for (int trial = 0; trial < trials(); ++trial) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
        Writer w = startWriter(file);
        ASSERT_GT(w.pid, 0);
        ASSERT_NE(w.out, nullptr);
        // Let it finish a random number of flushes, then kill it wherever it is.
        const int flushes = 1 + static_cast<int>(random() % 12);
        int n = 0;
        // One to twelve numbers are read, fewer if the pipe ends first.
        for (int i = 0; i < flushes && std::fscanf(w.out, "%d", &n) == 1; ++i) last = n;
        kill(w.pid, SIGKILL);
        int status = 0;
        // The writer must be gone before its file is read.
        waitpid(w.pid, &status, 0);
        // Whatever it printed before dying was flushed too.
        while (std::fscanf(w.out, "%d", &n) == 1) last = n;
        std::fclose(w.out);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

        engine::UserDefault reread(file);
        EXPECT_TRUE(reread.getSetAsidePath().empty()) << "the file was damaged";
        const int counter = reread.getIntegerForKey("counter", -1);
        // The kill can fall between a flush and its printed number: after 41 the file may hold 41
        // or 42.
        ASSERT_TRUE(counter == last || counter == last + 1) << "counter " << counter << " after " << last;
        EXPECT_EQ(reread.getStringForKey("payload"), settingspattern::payload(counter));
        for (int k = 0; k < settingspattern::kKeys; ++k)
            EXPECT_EQ(reread.getIntegerForKey(settingspattern::key(k), -1), counter * 10 + k);
        // The next writer starts from the stored counter, not from the last printed number. With
        // 42 stored after 41 was printed, it may leave 43, which 41 would not allow.
        last = counter;
    }
}

size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos;
    return n;
}

TEST(SettingsTwoRuns, ASecondRunLeavesTheFirstRunsWriteInProgressAlone) {
    support::TempFolder folder;
    const std::string file = folder.path() + "/settings.txt";
    Writer first = startWriter(file);
    ASSERT_GT(first.pid, 0);
    ASSERT_NE(first.out, nullptr);
    int n = 0;
    ASSERT_EQ(std::fscanf(first.out, "%d", &n), 1) << "the first run never flushed";

    std::vector<std::string> lines;
    engine::LogSink previous = engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    engine::setLogQuiet(true);
    // Second runs starting while the first flushes: each would take its temporary file for a
    // leftover of a crash.
    const int kSecondRuns = 300;
    int exited = 0, status = 0;
    for (int i = 0; i < kSecondRuns && exited == 0; ++i) {
        engine::UserDefault second(file);
        EXPECT_TRUE(second.getSetAsidePath().empty()) << "a second run found the file damaged";
        exited = waitpid(first.pid, &status, WNOHANG);
    }
    engine::setLogQuiet(false);
    engine::setLogSink(previous);

    // The first run flushes on as if alone.
    const int before = n;
    for (int i = 0; i < 20 && exited == 0 && std::fscanf(first.out, "%d", &n) == 1; ++i) {
    }
    EXPECT_EQ(exited, 0) << "the first run stopped: its flush failed";
    EXPECT_GE(n, before + 20) << "the first run stopped flushing";
    if (exited == 0) {
        kill(first.pid, SIGKILL);
        waitpid(first.pid, &status, 0);
    }
    std::fclose(first.out);
    EXPECT_EQ(countContaining(lines, "removed"), 0u);
    EXPECT_EQ(countContaining(lines, "in use by another run"), lines.size()) << "one line each, saying why";
    EXPECT_EQ(lines.size(), static_cast<size_t>(kSecondRuns));

    // Once the first run is gone, what its kill left is a leftover again.
    const std::string planted = folder.path() + "/settings.txt.tmp-Ab12Cd";
    std::ofstream(planted) << "cut short";
    lines.clear();
    previous = engine::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    { engine::UserDefault alone(file); }
    engine::setLogSink(previous);
    EXPECT_FALSE(std::filesystem::exists(planted));
    EXPECT_EQ(countContaining(lines, "in use"), 0u);
}

}  // namespace
