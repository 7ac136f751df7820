// The desktop program and scripts/run as a newcomer meets them: a bad flag, a missing pack
// or no display ends at once with one clear line and a non-zero exit; two runs at once
// each talk to a server of their own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "media/Image.h"

// Starts the desktop program and its run script as real processes and judges them by exit code,
// captured output and the screenshot they leave. Child spawns a process with an edited copy of
// this environment and sends its output to files; finish() waits for it, stops it at a time limit
// and returns a Ran. run() does both in one step, while tests that need processes side by side
// create several Child objects before finishing the first. The script tests build their command
// and environment with runScript() and scriptEnv().
extern char** environ;

namespace {

struct Ran {
    int exit = -1;  // 128 + signal when killed; -2 when it had to be stopped
    std::string out;
    std::string err;
    // Text after the last line break counts as a line, but a final break adds none: "a\n" and "a"
    // both give one line, and empty output gives none. Blank lines are counted, so a test asking
    // for one line notices them.
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        size_t from = 0;
        for (size_t at = err.find('\n'); at != std::string::npos; from = at + 1, at = err.find('\n', from))
            lines.push_back(err.substr(from, at - from));
        if (from < err.size()) lines.push_back(err.substr(from));
        return lines;
    }
};

// A started child whose stdout and stderr go to files in a folder of its own.
class Child {
public:
    // `env` entries replace the inherited ones of the same name; an empty value removes it.
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            size_t eq = entry.find('=');
            // Splits at the first '=', so a value may itself contain one. An entry without '=' is
            // skipped.
            if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        // The sanitizer build's leak check would speak of SDL's own allocations at exit.
        all["ASAN_OPTIONS"] = "detect_leaks=0";
        for (const auto& [k, v] : env) {
            if (v.empty()) all.erase(k);
            else all[k] = v;
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        // posix_spawn takes pointers to writable characters, so the arguments are copied into the
        // object and the pointers refer to that copy.
        args_ = args;
        for (std::string& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Files, unlike pipes, cannot fill up and block the child, so nothing has to read while it
        // runs. The folder is new for each Child, so the files start empty.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folder_.file("out").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folder_.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its own group: a script's children go with it
        // posix_spawn does not search PATH, so the first argument must be a usable path. On
        // failure pid_ becomes -1, and finish() then returns at once with exit still -1.
        if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            // The child leads a process group numbered like its own pid, so the negative number
            // also reaches what a script has started. The wait that follows keeps no zombie
            // behind.
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits for the end, at most `limit` of real time (a program that would run on is stopped).
    Ran finish(std::chrono::seconds limit = std::chrono::seconds(60)) {
        Ran r;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (pid_ > 0) {
            // Polls without blocking, about every 10 ms, so that the deadline can be checked
            // between two looks.
            pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                // Follows the shell's convention: a normal exit gives its own code, while a child
                // ended by signal 11 gives 128 + 11 = 139.
                r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // Once the child is reaped the system may give its pid to another process, so the
                // destructor must not signal it.
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                r.exit = -2;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Read after the loop, when the child has ended or been killed, so the text it wrote is
        // complete.
        r.out = support::readFile(folder_.file("out"));
        r.err = support::readFile(folder_.file("err"));
        return r;
    }

private:
    // Members are destroyed after the destructor's body, so a child still running is killed before
    // its output folder goes.
    support::TempFolder folder_{"tavo-child"};
    std::vector<std::string> args_;
    pid_t pid_ = -1;
};

Ran run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
        std::chrono::seconds limit = std::chrono::seconds(60)) {
    return Child(args, env).finish(limit);
}

const std::map<std::string, std::string> kOffscreen = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
// Empty values remove a variable from the child's environment, so a display of the machine running
// the tests is not passed on.
const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}};

TEST(DesktopFlags, AMistakeEndsAtOnceWithOneLineAndAnError) {
    support::TempFolder folder;
    const std::string shot = folder.file("shot.png");
    // The end frame is 2^40: a well-formed number, but one the program has to refuse instead of
    // playing on without end.
    support::writeFile(folder.file("endless.replay"), "tavo-replay 1\nserver demo\nend 1099511627776\n");
    std::filesystem::create_directories(folder.file("empty"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--bogus", "1"}, "unknown flag --bogus"},
        {{"--fullscreen"}, "unknown flag --fullscreen"},
        {{"--width"}, "--width needs a value"},
        {{"--width", "wide"}, "bad value for --width"},
        {{"--height", "0"}, "bad value for --height"},
        {{"--version-code", "1x"}, "bad value for --version-code"},
        {{"--screenshot", shot, "--seconds", "nan"}, "bad value for --seconds"},
        {{"--screenshot", shot, "--seconds", "inf"}, "bad value for --seconds"},
        {{"--screenshot", shot, "--seconds", "-1"}, "bad value for --seconds"},
        {{"--screenshot", shot}, "--screenshot needs --seconds"},
        {{"--pack", folder.file("missing")}, "does not exist"},
        {{"--pack", folder.file("empty")}, "holds no content pack"},
        {{"--replay", folder.file("endless.replay")}, "bad end frame"},
    };
    for (const Case& c : cases) {
        // A valid pack comes first, so a case fails for its own mistake and not for want of a
        // pack. In the cases that give --pack again, the later one has to win.
        std::vector<std::string> args = {TAVO_DESKTOP, "--pack", TAVO_PACK};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
        const Ran r = run(args, kOffscreen, std::chrono::seconds(20));
        // Zero would mean the mistake was accepted; the negative values mean that the program
        // never started or was still running at the limit.
        EXPECT_GT(r.exit, 0) << r.err;
        ASSERT_EQ(r.errLines().size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // rfind with position 0 can match only at the very start, so this checks the prefix of the
        // line.
        EXPECT_EQ(r.err.rfind("tavo_desktop: ", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
}

TEST(DesktopFlags, HelpListsEveryFlag) {
    // Help is an answer, not an error: exit code 0, with the text looked for on standard output.
    const Ran r = run({TAVO_DESKTOP, "--help"}, kOffscreen);
    EXPECT_EQ(r.exit, 0);
    for (const char* flag : {"--pack", "--server", "--policy-site", "--writable", "--package", "--version-code",
                             "--width", "--height", "--screenshot", "--seconds", "--replay", "--help"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag << " missing from\n" << r.out;
}

TEST(DesktopDisplay, WithoutAScreenItSaysSoInsteadOfRunningUnseen) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no display at all", kNoDisplay, "no display found"},
        {"a driver without a screen", kOffscreen, "'offscreen' video driver shows no window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder writable;
        // No screenshot is asked for, so a run without a window would be of no use to anybody.
        // DesktopWindow below uses the same offscreen driver with --screenshot and expects
        // success.
        const Ran r = run({TAVO_DESKTOP, "--pack", TAVO_PACK, "--writable", writable.path()}, c.env,
                          std::chrono::seconds(20));
        EXPECT_EQ(r.exit, 1) << "-2: it ran on unseen\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("xvfb-run"), std::string::npos) << r.err;
    }
}

// No sound system (an unknown driver, a sound server that is not there): one line says so
// and the app plays on silent past the splash; only a missing display stops it.
TEST(DesktopSound, WithoutASoundSystemItSaysSoOnceAndPlaysOnSilent) {
    const std::vector<std::string> drivers = {"nosuchdriver", "pulseaudio"};
    // Declared before runs and so destroyed after it: if an assertion leaves the test early, the
    // children are stopped before their folders are removed.
    std::vector<std::unique_ptr<support::TempFolder>> folders;
    std::vector<std::unique_ptr<Child>> runs;  // at once: each runs for seconds of real time
    for (const std::string& driver : drivers) {
        folders.push_back(std::make_unique<support::TempFolder>());
        const support::TempFolder& folder = *folders.back();
        std::map<std::string, std::string> env = kOffscreen;
        env["SDL_AUDIODRIVER"] = driver;
        env["PULSE_SERVER"] = "unix:" + folder.file("no-such-socket");  // a sound server that is not there
        runs.push_back(std::make_unique<Child>(
            std::vector<std::string>{TAVO_DESKTOP, "--pack", TAVO_PACK, "--writable", folder.path(), "--server",
                                     "http://127.0.0.1:1", "--screenshot", folder.file("shot.png"), "--seconds", "2.5"},
            env));
    }
    for (size_t i = 0; i < drivers.size(); ++i) {
        SCOPED_TRACE(drivers[i]);
        const Ran r = runs[i]->finish();
        EXPECT_EQ(r.exit, 0) << r.err;
        size_t said = 0;
        // Adds 1 for each line that mentions sound, so a message repeated on a second line fails
        // the check even when the wording is right.
        for (const std::string& line : r.errLines()) said += line.find("sound") != std::string::npos;
        EXPECT_EQ(said, 1u) << r.err;
        EXPECT_NE(r.err.find("desktop: no sound ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("playing on silent"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no display"), std::string::npos) << r.err;
        // Past the splash (1 s of black): the consent scene is on the screen.
        const std::string png = support::readFile(folders[i]->file("shot.png"));
        engine::Image shot;
        ASSERT_TRUE(shot.decode(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
        // Samples every eighth pixel both ways and counts distinct colours, each packed into one
        // number without alpha. A plain black frame gives 1, far below the 20 that must be
        // exceeded.
        std::set<uint32_t> colours;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8) {
                engine::Color4B c = shot.pixel(x, y);
                colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
            }
        EXPECT_GT(colours.size(), 20u) << "a blank screen, not the consent scene";
    }
}

TEST(DesktopWindow, IsTitledTavo) {
    support::TempFolder folder;
    const Ran r = run({TAVO_DESKTOP, "--pack", TAVO_PACK, "--writable", folder.path(), "--server", "http://127.0.0.1:1",
                       "--screenshot", folder.file("shot.png"), "--seconds", "0.2"},
                      kOffscreen);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("desktop: window \"Tavo\""), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("shot.png")));
}

// ---- scripts/run

std::vector<std::string> runScript(std::vector<std::string> args) {
    // Starts the script through bash, since posix_spawn gets a full path and the file then needs
    // no execute permission.
    args.insert(args.begin(), {"/bin/bash", TAVO_RUN_SCRIPT});
    return args;
}

// The empty port removes one inherited from the caller, which would otherwise send parallel runs
// to the same port. A test that wants a fixed port sets it on the returned map.
std::map<std::string, std::string> scriptEnv(std::map<std::string, std::string> extra = kOffscreen) {
    extra["TAVO_BUILD_DIR"] = TAVO_BUILD_DIR;
    extra["TAVO_SERVER_PORT"] = "";
    return extra;
}

// Returns the rest of the script's line that names its server. Without such a line the result is
// empty, and the address checks in the test below fail with the whole error output shown.
std::string serverOf(const Ran& r) {
    const std::string said = "run: configuration server on ";
    size_t at = r.err.find(said);
    if (at == std::string::npos) return std::string();
    at += said.size();
    return r.err.substr(at, r.err.find('\n', at) - at);
}

TEST(RunScript, TwoRunsAtOnceEachHaveAServerOfTheirOwn) {
    support::TempFolder first, second;
    Child a(runScript({"--writable", first.path(), "--screenshot", first.file("shot.png"), "--seconds", "4"}), scriptEnv());
    // Started before the first is waited for, so the two overlap; with four seconds each, both
    // servers are up together.
    Child b(runScript({"--writable", second.path(), "--screenshot", second.file("shot.png"), "--seconds", "4"}),
            scriptEnv());
    const Ran ra = a.finish(), rb = b.finish();
    EXPECT_EQ(ra.exit, 0) << ra.err;
    EXPECT_EQ(rb.exit, 0) << rb.err;
    const std::string sa = serverOf(ra), sb = serverOf(rb);
    ASSERT_EQ(sa.rfind("http://127.0.0.1:", 0), 0u) << ra.err;
    ASSERT_EQ(sb.rfind("http://127.0.0.1:", 0), 0u) << rb.err;
    EXPECT_NE(sa, sb);
    // Each app asked its own server for the init reply and got it.
    for (const Ran* r : {&ra, &rb}) EXPECT_EQ(r->err.find("RPC_RESULT : false"), std::string::npos) << r->err;
}

TEST(RunScript, APortAnotherProgramHoldsIsRefused) {
    // Something else listens there (and would even accept the readiness check).
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the system for a free one; getsockname below reads back which
    // it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The port is stored in network byte order, so ntohs has to come before it is turned into
    // text.
    const std::string port = std::to_string(ntohs(addr.sin_port));
    support::TempFolder folder;
    auto env = scriptEnv();
    env["TAVO_SERVER_PORT"] = port;
    const Ran r = run(runScript({"--writable", folder.path(), "--screenshot", folder.file("shot.png"), "--seconds", "2"}),
                      env);
    // The listener stays open until the script has ended, so the port is taken throughout the run.
    close(fd);
    EXPECT_NE(r.exit, 0) << r.err;
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot listen on port " + port), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("shot.png"))) << "the app ran against a stranger";
}

TEST(RunScript, MistakesEndWithTheAppsMessageOrItsOwn) {
    support::TempFolder folder;
    // A PATH without xvfb-run: only what the script needs before it looks for a display.
    const std::string bin = folder.file("bin");
    std::filesystem::create_directories(bin);
    // Links in just these two tools, and PATH is then set to this folder alone, so xvfb-run is not
    // found even where it is installed.
    for (const char* tool : {"bash", "dirname"}) std::filesystem::create_symlink(std::string("/usr/bin/") + tool, bin + "/" + tool);
    auto noDisplay = scriptEnv(kNoDisplay);
    noDisplay["PATH"] = bin;
    // Removed so that a value inherited from the caller cannot reach the script.
    noDisplay["TAVO_RUN_NESTED"] = "";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exit;
        const char* says;
    };
    // The code and prefix show who spoke: the app's own complaints come through as 2 with
    // "tavo_desktop:", the script's as 1 with "run:".
    const std::vector<Case> cases = {
        {"no display and no xvfb-run", {}, noDisplay, 1, "run: no display found and no xvfb-run"},
        {"a missing pack", {"--pack", folder.file("missing")}, scriptEnv(), 2, "tavo_desktop: the asset folder"},
        {"an unknown flag", {"--colour", "blue"}, scriptEnv(), 2, "tavo_desktop: unknown flag --colour"},
        {"a replay that is not there", {"--replay", folder.file("none.replay")}, scriptEnv(), 1,
         "run: cannot read the replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = run(runScript(c.args), c.env, std::chrono::seconds(30));
        // The exact code is compared, so the script must hand on the app's exit code unchanged.
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Asked for apart from the table, because it succeeds and its text is looked for on standard
    // output.
    const Ran help = run(runScript({"--help"}), scriptEnv());
    EXPECT_EQ(help.exit, 0) << help.err;
    EXPECT_NE(help.out.find("--replay FILE"), std::string::npos) << help.out;
}

}  // namespace
