// The configserver program itself: with only a port it serves the demo reply; bad flags
// and a non-loopback address stop it with a message.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "Support.h"

// These tests start the real server program as a child process, with its output piped back, and
// check its messages and exit status. spawnServer() hands over the process id and the reading end
// of the pipe. readLine() serves while the child keeps running, whereas readAll() returns only
// when the output ends, so it is used once the child is stopping. Output is read before waitExit()
// collects the child, since a child facing a full pipe would never exit.
extern char** environ;

namespace {

// The pid stays -1 when the pipe or the spawn fails, which tests check first. The test owns the
// stream and closes it, and waitExit() collects the process.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;  // the program's stdout and stderr
};

Child spawnServer(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAVO_CONFIGSERVER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers borrow the characters held in argv, so argv must be complete before this loop
    // and outlive the spawn. The list has to end with a null pointer.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return Child();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go into one pipe, so a message is found whichever of them it was written to.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    Child c;
    if (posix_spawn(&c.pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end. While it is open the pipe never reports its end,
    // and readAll() would wait forever.
    close(fds[1]);
    c.out = fdopen(fds[0], "r");
    return c;
}

// An empty result means the end of the output or a null stream, because even a blank line brings
// its newline. A line over 4095 characters comes back in pieces.
std::string readLine(FILE* in) {
    char buf[4096];
    if (!in || !std::fgets(buf, sizeof buf, in)) return std::string();
    return buf;
}

std::string readAll(FILE* in) {
    std::string all;
    for (std::string line = readLine(in); !line.empty(); line = readLine(in)) all += line;
    return all;
}

// A death by signal gives 128 plus the signal number, as in a shell: SIGTERM, 15, becomes 143. A
// failed wait gives -1.
int waitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ConfigServerProgram, WithOnlyAPortItServesTheDemoReply) {
    Child c = spawnServer({"--port", "0"});
    ASSERT_GT(c.pid, 0);
    // Port 0 lets the system pick a free port, so the address is known only from this line.
    // Reading it also waits until the server has announced itself.
    std::string banner = readLine(c.out);
    size_t at = banner.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << banner;
    std::string base = banner.substr(at, banner.find_first_of(" \n", at) - at);

    {
        cstest::ClientDriver http;
        cstest::Reply r = http.post(base + configserver::ConfigServer::kInitPath, "os=android&language=korean");
        EXPECT_TRUE(r.succeed) << r.error;
        std::string demo = cstest::readFile(TAVO_DEMO_REPLY);
        // The placeholder "${base}" is 7 characters long. The expected body is the demo file with
        // each one replaced by the address from the banner.
        for (size_t p = demo.find("${base}"); p != std::string::npos; p = demo.find("${base}", p))
            demo.replace(p, 7, base);
        EXPECT_EQ(r.body, demo);
    }

    // An exit status of 0 below shows that the program handled the signal and ended in order;
    // dying from it would give 143.
    kill(c.pid, SIGTERM);
    std::string rest = readAll(c.out);
    EXPECT_NE(rest.find("POST /rpc/mobile/other/main/init/v2 os=android&language=korean"), std::string::npos) << rest;
    EXPECT_NE(rest.find("stopped"), std::string::npos) << rest;
    EXPECT_EQ(waitExit(c.pid), 0);
    std::fclose(c.out);
}

TEST(ConfigServerProgram, RefusesBadFlagsAndOtherAddresses) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* words;
    };
    // Status 2 goes with a command line that cannot be understood, status 1 with one that is well
    // formed but cannot be carried out.
    for (const Case& c : std::vector<Case>{{{"--bind", "0.0.0.0", "--port", "0"}, 1, "only loopback"},
                                           {{"--fault", "sometimes"}, 2, "bad option --fault"},
                                           {{"--port", "70000"}, 2, "bad option --port"},
                                           {{"--port"}, 2, "needs a value"},
                                           {{"--config", "/nonexistent/reply.json", "--port", "0"}, 1, "cannot read"}}) {
        SCOPED_TRACE(c.words);
        Child child = spawnServer(c.args);
        ASSERT_GT(child.pid, 0);
        std::string out = readAll(child.out);
        EXPECT_EQ(waitExit(child.pid), c.exitCode);
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
        std::fclose(child.out);
    }
}

TEST(ConfigServerProgram, ABusyPortEndsItWithAClearMessage) {
    cstest::TempFolder pictures;
    // This server holds the port until the test ends. It must be started before the child is
    // spawned, since port() has to supply the number in use.
    configserver::ConfigServer first(cstest::quietOptions(pictures.path()));
    std::string error;
    ASSERT_TRUE(first.start(&error)) << error;
    Child child = spawnServer({"--port", std::to_string(first.port())});
    ASSERT_GT(child.pid, 0);
    std::string out = readAll(child.out);
    EXPECT_EQ(waitExit(child.pid), 1);
    EXPECT_NE(out.find("is another server using the port?"), std::string::npos) << out;
    std::fclose(child.out);
}

}  // namespace
