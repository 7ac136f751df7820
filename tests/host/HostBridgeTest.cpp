// The host bridge of the desktop and the tests: fallbacks of a host without a method, the
// fake's record, the desktop host's browser opening and its splash placeholder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DesktopHostBridge.h"
#include "FakeHostBridge.h"
#include "HeadlessDriver.h"
#include "HostBridge.h"
#include "HostCallbacks.h"
#include "LogCapture.h"
#include "TempFolder.h"
#include "services/UserDefault.h"

namespace {

using support::LogCapture;
using support::readFile;
using support::TempFolder;

// Every call of the interface once, with recognisable arguments.
void callEverything(HostBridge& b) {
    // The sequence matters: FakeHostBridge's record test compares the whole list in this order,
    // and the missing-method test expects as many calls here as methodNames() has entries. A
    // method added to the interface therefore needs a line here and one in that expected list.
    b.playSplashVideo();
    b.stopMusic();
    b.isWifiConnected();
    b.isNetworkConnected();
    b.getVersionCode();
    b.getPackageID();
    b.showWebView("http://127.0.0.1/policy/kr/privacy/");
    b.moveWebView("http://127.0.0.1/event");
    b.moveYoutube("http://127.0.0.1/video");
    b.moveAppStore("org.tavo.colors");
    b.initBanner(3);
    b.initInterstitial(-2);
    b.forceUpdateApp();
}

// Setting nullptr still leaves get() returning a usable bridge. It answers false for wifi, true
// for network, an empty package and version 0, so code that asks for the bridge gets an object
// even when no host is registered.
TEST(HostBridgeFallback, AHostWithoutMethodsAnswersTheFallbacks) {
    HostBridge::set(nullptr);
    HostBridge* b = HostBridge::get();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isWifiConnected());
    EXPECT_TRUE(b->isNetworkConnected());
    EXPECT_EQ(b->getPackageID(), "");
    EXPECT_EQ(b->getVersionCode(), 0);
    callEverything(*b);  // nothing to reach; must simply return

    FakeHostBridge fake;
    HostBridge::set(&fake);
    EXPECT_EQ(HostBridge::get(), &fake);
    // The registry keeps the pointer it was given, as the check above shows, and the fake is a
    // local. It has to be unregistered before the test returns, or get() would hand later code a
    // dangling pointer.
    HostBridge::set(nullptr);
    EXPECT_NE(HostBridge::get(), &fake);
}

TEST(FakeHostBridge, RecordsEveryCallWithItsArgumentAndAnswersConfiguredValues) {
    FakeHostBridge fake;
    fake.setWifiConnected(false);
    fake.setNetworkConnected(false);
    fake.setVersionCode(42);
    fake.setPackageID("org.tavo.test");
    EXPECT_FALSE(fake.isWifiConnected());
    EXPECT_FALSE(fake.isNetworkConnected());
    EXPECT_EQ(fake.getVersionCode(), 42);
    EXPECT_EQ(fake.getPackageID(), "org.tavo.test");
    // The four getters above were recorded as calls too. Without this they would stand in front of
    // the expected list and the comparison would fail.
    fake.clearCalls();

    engine::HeadlessDriver driver;
    callEverything(fake);
    // Entries carry the fake's own method names, which differ from the C++ names, and the argument
    // as text. For example, initInterstitial(-2) becomes "initInterstitialJNI" with "-2", and a
    // call without an argument has an empty string.
    const std::vector<FakeHostBridge::Call> expected = {
        {"playSplashVideoJNI", ""},
        {"stopMusicJni", ""},
        {"isWifiConnectedJNI", ""},
        {"isNetWorkConnectedJNI", ""},
        {"getVersionCodeJni", ""},
        {"getPackageID", ""},
        {"showWebViewJNI", "http://127.0.0.1/policy/kr/privacy/"},
        {"moveWebView", "http://127.0.0.1/event"},
        {"moveYoutubeJni", "http://127.0.0.1/video"},
        {"moveAppStoreJNI", "org.tavo.colors"},
        {"initBannerJNI", "3"},
        {"initInterstitialJNI", "-2"},
        {"forceUpdateAppJNI", ""},
    };
    EXPECT_EQ(fake.calls(), expected);
    ASSERT_EQ(fake.callsOf("moveAppStoreJNI").size(), 1u);
}

// Takes away one method at a time, each from a fresh fake, so removals do not add up and the other
// methods can be checked to work as before.
TEST(FakeHostBridge, AMissingMethodGivesTheFallbackAndNeverReachesTheHost) {
    engine::HeadlessDriver driver;
    for (const std::string& method : FakeHostBridge::methodNames()) {
        SCOPED_TRACE(method);
        FakeHostBridge fake;
        // The configured values differ from the fallbacks on purpose: wifi true against false,
        // network false against true, version 7 against 0, a name against the empty string. Equal
        // values could not show which of the two was answered.
        fake.setWifiConnected(true);
        fake.setNetworkConnected(false);
        fake.setVersionCode(7);
        fake.setPackageID("org.tavo.test");
        ASSERT_TRUE(fake.removeMethod(method));
        EXPECT_FALSE(fake.hasMethod(method));
        callEverything(fake);
        EXPECT_TRUE(fake.callsOf(method).empty());
        // The missing method leaves no record, so the count is one short. This check has to come
        // before the getters below, since each of them adds to the record again.
        EXPECT_EQ(fake.calls().size(), FakeHostBridge::methodNames().size() - 1);
        // The answer of the missing method is its fallback; the others keep theirs.
        EXPECT_EQ(fake.isWifiConnected(), method == "isWifiConnectedJNI" ? HostBridge::kWifiFallback : true);
        EXPECT_EQ(fake.isNetworkConnected(), method == "isNetWorkConnectedJNI" ? HostBridge::kNetworkFallback : false);
        EXPECT_EQ(fake.getVersionCode(), method == "getVersionCodeJni" ? HostBridge::kVersionCodeFallback : 7);
        EXPECT_EQ(fake.getPackageID(), method == "getPackageID" ? "" : "org.tavo.test");
    }
    FakeHostBridge fake;
    // An unknown name is answered with false, which is what lets the ASSERT_TRUE in the loop catch
    // a name the fake does not have.
    EXPECT_FALSE(fake.removeMethod("noSuchMethodJNI"));
}

// The hooks are global state shared by all tests, and the lambdas registered here capture locals
// of the test body by reference. A test that registers a hook should use this fixture so that none
// outlives those locals.
class HostCallbacksTest : public ::testing::Test {
protected:
    // GoogleTest runs this after a failed ASSERT as well, which a clean-up at the end of a test
    // body would miss.
    void TearDown() override {
        HostCallbacks::setSplashFinished(nullptr);
        HostCallbacks::setResumed(nullptr);
    }
};

TEST_F(HostCallbacksTest, FiredCallbacksReachTheirRegisteredHooksOnly) {
    int splash = 0, resumed = 0;
    HostCallbacks::setSplashFinished([&] { ++splash; });
    HostCallbacks::setResumed([&] { ++resumed; });
    FakeHostBridge fake;
    fake.fireSplashFinished();
    EXPECT_EQ(splash, 1);
    EXPECT_EQ(resumed, 0);
    fake.fireResumed();
    fake.fireResumed();
    EXPECT_EQ(splash, 1);
    EXPECT_EQ(resumed, 2);

    // Unregistered: logged and ignored, the other hook unaffected.
    LogCapture logs;
    HostCallbacks::setResumed(nullptr);
    fake.fireResumed();
    EXPECT_EQ(resumed, 2);
    EXPECT_TRUE(logs.has("resumed: nothing registered"));
    fake.fireSplashFinished();
    EXPECT_EQ(splash, 2);
}

// Replacing a stored function normally destroys it, together with its captures. The dispatcher
// must keep the running hook alive until it returns, and the new hook must wait for the next
// event: two events give one run each.
TEST_F(HostCallbacksTest, AHookMayReplaceItselfWhileItRuns) {
    int first = 0, second = 0;
    HostCallbacks::setSplashFinished([&] {
        ++first;
        HostCallbacks::setSplashFinished([&] { ++second; });
    });
    HostCallbacks::splashFinished();
    HostCallbacks::splashFinished();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(HostCallbacksTest, FakeSplashAutoFinishEndsTheVideoInTheNextFrame) {
    engine::HeadlessDriver driver;
    int splash = 0;
    HostCallbacks::setSplashFinished([&] { ++splash; });
    FakeHostBridge fake;
    fake.playSplashVideo();
    driver.step(2);
    EXPECT_EQ(splash, 0) << "not asked to finish by itself";
    fake.setSplashAutoFinish(true);
    // The finish arrives in a later frame, so the caller of playSplashVideo has returned before
    // its hook runs. Code that starts the video can rely on finishing its own set-up first.
    fake.playSplashVideo();
    EXPECT_EQ(splash, 0) << "not inside the call";
    driver.step();
    EXPECT_EQ(splash, 1);
}

// The scheme is matched without regard to case and must be followed by "//" and a host. Shell
// characters such as ; $ and backticks are accepted, because the address is handed over as one
// argument and no shell reads it.
TEST(DesktopHostAddress, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
    for (const char* ok : {"http://127.0.0.1/policy/kr/privacy/", "https://127.0.0.1:2021/page/x?a=1&b=2",
                           "HTTP://127.0.0.1", "Https://localhost/a;b$(c)`d`"})
        EXPECT_TRUE(DesktopHostBridge::isOpenableAddress(ok)) << ok;
    for (const char* bad : {"", "http://", "https://", "http:///etc/passwd", "file:///etc/passwd", "javascript:alert(1)",
                            "ftp://127.0.0.1/", "httpx://127.0.0.1", "-http://127.0.0.1", " http://127.0.0.1",
                            "http://127.0.0.1/a b", "http://127.0.0.1/\n--new-window", "http:127.0.0.1",
                            "mailto:a@b.c", "org.tavo.colors", "http://127.0.0.1/\x7f"})
        EXPECT_FALSE(DesktopHostBridge::isOpenableAddress(bad)) << bad;
}

TEST(DesktopHostBridge, WebPagesGoToTheOpenerAsOneArgumentOthersAreOnlyLogged) {
    std::vector<std::vector<std::string>> launched;
    DesktopHostBridge::Settings s;
    s.opener = "my-opener";
    // This launcher stands in for starting a process: it keeps the argument vector and returns
    // true to report a successful start.
    DesktopHostBridge host(s, [&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    LogCapture logs;
    host.showWebView("http://127.0.0.1/policy/en/service/");
    host.moveWebView("https://127.0.0.1/event?id=1&x=$(reboot)");
    host.showWebView("file:///etc/passwd");
    host.moveWebView("javascript:alert(1)");
    host.moveYoutube("http://127.0.0.1/video");
    host.moveAppStore("org.tavo.colors");
    host.initBanner(1);
    host.initInterstitial(2);
    host.forceUpdateApp();
    // Nine calls give two launches. The refused addresses stop before the launcher, and
    // "$(reboot)" arrives letter for letter as part of a single argument.
    const std::vector<std::vector<std::string>> expected = {
        {"my-opener", "http://127.0.0.1/policy/en/service/"},
        {"my-opener", "https://127.0.0.1/event?id=1&x=$(reboot)"},
    };
    EXPECT_EQ(launched, expected);
    EXPECT_TRUE(logs.has("refused, not an http(s) address: \"file:///etc/passwd\""));
    EXPECT_TRUE(logs.has("refused, not an http(s) address: \"javascript:alert(1)\""));
    EXPECT_TRUE(logs.has("video link http://127.0.0.1/video"));
    EXPECT_TRUE(logs.has("store page of org.tavo.colors"));
    EXPECT_TRUE(logs.has("banner set up with 1"));
    EXPECT_TRUE(logs.has("interstitial set up with 2"));
    EXPECT_TRUE(logs.has("forced update requested"));
    EXPECT_TRUE(host.isNetworkConnected());
}

TEST(DesktopHostBridge, TheOpenerRunsWithoutAShellSoTheAddressStaysOneArgument) {
    TempFolder dir;
    // A stand-in browser that writes each argument on its own line.
    std::string opener = dir.file("opener");
    // The temporary stream closes at the end of this statement. That completes the script and
    // releases it, since Linux refuses to execute a file that is still open for writing.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.file("args")
                          << "\"\n";
    chmod(opener.c_str(), 0700);
    std::string marker = dir.file("injected");
    // Written with ${IFS} in place of spaces, because a literal space would have the address
    // refused before any launch. If a shell did read it, touch would create the marker file.
    std::string address = "http://127.0.0.1/a;touch${IFS}" + marker + "&b=$(touch${IFS}" + marker + ")|x";

    // With -1, WIFEXITED is false, so the assertion below also fails when the launcher was never
    // called.
    int status = -1;
    DesktopHostBridge::Settings s;
    s.opener = opener;
    DesktopHostBridge host(s, [&](const std::vector<std::string>& argv) {
        pid_t pid = DesktopHostBridge::spawnProgram(argv);
        if (pid < 0) return false;
        // Waiting for the child here means the argument file is fully written before it is read,
        // and no zombie process is left.
        waitpid(pid, &status, 0);
        return true;
    });
    host.moveWebView(address);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // One argument gives exactly one line. An address split anywhere would give several.
    EXPECT_EQ(readFile(dir.file("args")), address + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(DesktopHostBridge, AnOpenerThatCannotStartIsLoggedNotFatal) {
    LogCapture logs;
    DesktopHostBridge::Settings s;
    s.opener = "/nonexistent/tavo-opener";
    // An empty Launcher makes the host start the program itself, so this goes through the real
    // process start and its failure path.
    DesktopHostBridge host(s, DesktopHostBridge::Launcher());
    host.showWebView("http://127.0.0.1/");
    EXPECT_TRUE(logs.has("cannot start /nonexistent/tavo-opener"));
    EXPECT_EQ(DesktopHostBridge::spawnProgram({}), -1);
}

// The person is told when a link opens nothing: the opener cannot start, or it ends with an
// error (xdg-open without a browser); an opener that works tells nothing.
TEST(DesktopHostBridge, ALinkThatOpensNothingIsToldOnTheMainThreadOnce) {
    engine::HeadlessDriver driver;
    TempFolder dir;
    // Writes an executable script that only ends with the given code: 3 stands for an opener that
    // found no browser, 0 for one that worked.
    auto script = [&](const char* name, int exitCode) {
        const std::string path = dir.file(name);
        std::ofstream(path) << "#!/bin/sh\nexit " << exitCode << "\n";
        chmod(path.c_str(), 0700);
        return path;
    };
    struct Case {
        const char* what;
        std::string opener;
        int told;
    } cases[] = {
        {"no opener", "/nonexistent/tavo-opener", 1},
        {"an opener without a browser", script("nobrowser", 3), 1},
        {"an opener that works", script("works", 0), 0},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopHostBridge::Settings s;
        s.opener = c.opener;
        DesktopHostBridge host(s, DesktopHostBridge::Launcher());
        std::vector<std::string> told;
        host.setCannotOpen([&](const std::string& url) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            told.push_back(url);
        });
        LogCapture logs;
        host.showWebView("http://127.0.0.1/policy/");
        // The opener runs in real time: frames until it has been reaped, a few seconds at most.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (told.empty() && c.told && std::chrono::steady_clock::now() < deadline) driver.step();
        // Extra frames give a second, unwanted report time to show up. The working opener skips
        // the loop above, so these frames are its whole wait.
        for (int i = 0; i < 30; ++i) driver.step();
        // Fatal on purpose: told[0] below must not be read from an empty list.
        ASSERT_EQ(static_cast<int>(told.size()), c.told);
        if (c.told) {
            EXPECT_EQ(told[0], "http://127.0.0.1/policy/");
            EXPECT_TRUE(logs.has("nothing opened http://127.0.0.1/policy/"));
        }
    }
}

TEST(DesktopHostBridge, AnOpenerThatFailsAfterItsBridgeIsGoneTellsNoOne) {
    engine::HeadlessDriver driver;
    TempFolder dir;
    const std::string slow = dir.file("slow");
    std::ofstream(slow) << "#!/bin/sh\nsleep 0.3\nexit 3\n";
    chmod(slow.c_str(), 0700);
    // Declared outside the block, so it can still be counted into and checked after the bridge is
    // destroyed.
    int told = 0;
    {
        DesktopHostBridge::Settings s;
        s.opener = slow;
        DesktopHostBridge host(s, DesktopHostBridge::Launcher());
        host.setCannotOpen([&](const std::string&) { ++told; });
        // Returns while the script still sleeps, so the host is destroyed at the end of this block
        // with its opener running. The failure comes about 0.3 seconds later, well within the two
        // seconds of frames below.
        host.showWebView("http://127.0.0.1/");
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) driver.step();
    EXPECT_EQ(told, 0);
}

// Gives the splash tests their own suite name while keeping the clearing of hooks after each test.
class DesktopSplash : public HostCallbacksTest {};

TEST_F(DesktopSplash, ThePlaceholderEndsWithTheFinishCallbackAfterItsTime) {
    engine::HeadlessDriver driver;
    std::vector<double> finishedAt;
    HostCallbacks::setSplashFinished([&] { finishedAt.push_back(driver.now()); });
    DesktopHostBridge::Settings s;
    s.splashSeconds = 1.5f;
    DesktopHostBridge host(s, DesktopHostBridge::Launcher());
    host.playSplashVideo();
    driver.advance(1.4);
    EXPECT_TRUE(finishedAt.empty());
    driver.advance(0.2);
    ASSERT_EQ(finishedAt.size(), 1u);
    // The end can only fall on a frame, hence the tolerance of two frames around 1.5. The steps
    // around it agree: nothing at 1.4 seconds, one call by 1.6.
    EXPECT_NEAR(finishedAt[0], 1.5, 2 * engine::HeadlessDriver::kFrame);
    driver.advance(3);
    EXPECT_EQ(finishedAt.size(), 1u) << "once per video";
}

TEST_F(DesktopSplash, AHostGoneBeforeTheEndNeverCallsBack) {
    engine::HeadlessDriver driver;
    int finished = 0;
    // This hook stays registered after the host is gone, so a pending end that was not cancelled
    // with the host would raise the count.
    HostCallbacks::setSplashFinished([&] { ++finished; });
    {
        DesktopHostBridge host;
        host.playSplashVideo();
        driver.advance(0.5);
    }
    driver.advance(2);
    EXPECT_EQ(finished, 0);
}

TEST(DesktopHostSettings, VersionCodeAndPackageComeFromTheSettingsFile) {
    TempFolder dir;
    DesktopHostBridge::Settings defaults;
    defaults.versionCode = 5;
    defaults.packageId = "org.tavo.default";
    {
        engine::UserDefault store(dir.file("settings.txt"));
        // The file has neither key yet, so both values come from the defaults passed in.
        DesktopHostBridge::Settings s = DesktopHostBridge::settingsFrom(store, defaults);
        EXPECT_EQ(s.versionCode, 5);
        EXPECT_EQ(s.packageId, "org.tavo.default");
        store.setIntegerForKey(DesktopHostBridge::kVersionCodeKey, 31);
        store.setStringForKey(DesktopHostBridge::kPackageIdKey, "org.tavo.desktop");
        // Fatal because the second store reads the same file: without a successful write the
        // checks below would only see the defaults.
        ASSERT_TRUE(store.flush());
    }
    // A second store object, opened after the first is gone, proves the values come from the file
    // and not from memory. The stored 31 now wins over the default 5.
    engine::UserDefault reread(dir.file("settings.txt"));
    DesktopHostBridge host(DesktopHostBridge::settingsFrom(reread, defaults));
    EXPECT_EQ(host.getVersionCode(), 31);
    EXPECT_EQ(host.getPackageID(), "org.tavo.desktop");
}

}  // namespace
