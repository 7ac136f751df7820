// The JNI host bridge in a real JVM: the Java host class answers and records every call,
// classes that lack methods, throw or give no activity get the fallbacks with no exception
// left pending, and the two native callbacks reach the library's hooks. The engine view
// draws into the GL context current when the host calls it, as the Android view's is.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "AppDelegate.h"
#include "EngineView.h"
#include "ReplayScript.h"
#include "HostBridge.h"
#include "HostCallbacks.h"
#include "JniHostBridge.h"
#include "LogCapture.h"
#include "core/Director.h"
#include "core/Log.h"
#include "media/FileUtils.h"
#include "services/UserDefault.h"

// The JVM catches its own faults with signal handlers; the sanitizer must leave them be,
// and what the JVM keeps until exit is not ours to report.
extern "C" const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjli.so\nleak:libjava.so\n"; }

namespace {

// Filled by the first call of env() and kept for all later tests, because HotSpot does not let a
// process create a second JVM once it has had one.
JavaVM* g_vm = nullptr;

// Gives the JNIEnv of the calling thread and starts the JVM on first use. A JNIEnv belongs to one
// thread, so callers ask again instead of keeping one across threads.
JNIEnv* env() {
    if (!g_vm) {
        std::string classPath = std::string("-Djava.class.path=") + TAVO_JAVA_CLASS_PATH;
        // The option points into classPath's own buffer, so that string must live until
        // JNI_CreateJavaVM returns. -Xcheck:jni makes the JVM report misused JNI calls, and -Xrs
        // cuts down its use of operating system signals.
        JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr},
                                  {const_cast<char*>("-Xcheck:jni"), nullptr},
                                  {const_cast<char*>("-Xrs"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        // An option the JVM does not know makes creation fail here instead of being dropped
        // silently.
        args.ignoreUnrecognized = JNI_FALSE;
        void* e = nullptr;
        if (JNI_CreateJavaVM(&g_vm, &e, &args) != JNI_OK) {
            ADD_FAILURE() << "cannot create a JVM";
            return nullptr;
        }
    }
    JNIEnv* e = nullptr;
    g_vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
    return e;
}

// Writes each UTF-16 unit as four hex digits, so zero units, lone surrogates and replacements show
// up in plain ASCII. For example 'a' gives 0061 and U+1F600, a surrogate pair, gives d83dde00.
std::string hex(const std::u16string& units) {
    std::string out;
    char buf[8];
    for (char16_t u : units) {
        std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

jclass findClass(const char* path) {
    jclass c = env()->FindClass(path);
    EXPECT_NE(c, nullptr) << path;
    return c;
}

// Calls a static method that takes nothing and returns a String. The exception check comes before
// toUtf8 because most JNI functions may not be called while an exception is pending.
std::string callStaticString(jclass cls, const char* name) {
    JNIEnv* e = env();
    jmethodID m = e->GetStaticMethodID(cls, name, "()Ljava/lang/String;");
    auto s = static_cast<jstring>(e->CallStaticObjectMethod(cls, m));
    if (e->ExceptionCheck()) {
        e->ExceptionClear();
        ADD_FAILURE() << name << " threw";
        return std::string();
    }
    std::string out = JniHostBridge::toUtf8(e, s);
    e->DeleteLocalRef(s);
    return out;
}

// Advances the engine by one frame of 1/60 s on the calling thread, which makes the test's thread
// the engine thread.
void runFrame() { engine::Director::getInstance()->mainLoop(1.f / 60.f); }

using support::LogCapture;

// Three Korean syllables of three bytes each and an emoji of four. JNI's modified UTF-8 writes the
// emoji as two three-byte surrogates instead, so a conversion through NewStringUTF would not give
// the units below.
const std::string kUrl = "http://127.0.0.1/\xec\x9d\xb4\xeb\xb2\xa4\xed\x8a\xb8?x=\xf0\x9f\x98\x80";  // 이벤트, 😀
const std::u16string kUrlUnits = u"http://127.0.0.1/\uc774\ubca4\ud2b8?x=\U0001F600";

// Makes 13 calls, one to each bridge method the tests cover. Order and number matter: the tests
// compare the host's record line by line and count 13 log lines from here plus 4 from their own
// getter checks.
void callEverything(HostBridge& b) {
    b.playSplashVideo();
    b.stopMusic();
    b.isWifiConnected();
    b.isNetworkConnected();
    b.getVersionCode();
    b.getPackageID();
    b.showWebView(kUrl);
    b.moveWebView("http://127.0.0.1/event");
    // Two different faults in six bytes: FF can never start a sequence, and C3 wants a
    // continuation byte but meets '('. Each becomes its own U+FFFD and the '(' survives.
    b.moveYoutube(std::string("bad\xff\xc3(", 6));
    // The length 10 takes in the zero byte and the x after it; without it the string would end
    // after the 8 characters of org.tavo.
    b.moveAppStore(std::string("org.tavo\0x", 10));
    b.initBanner(3);
    b.initInterstitial(-2);
    b.forceUpdateApp();
}

// Gives each test a running JVM and the Java host class, and fails a test that ends with a Java
// exception pending. The JVM and the host's static fields outlive a test, so a test sets the
// values it relies on.
class JniHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(env(), nullptr);
        host = findClass(TAVO_HOST_CLASS);
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override {
        // A test's hooks capture its local variables by reference, so they must not stay set once
        // the test body has ended.
        HostCallbacks::setSplashFinished(nullptr);
        HostCallbacks::setResumed(nullptr);
        EXPECT_FALSE(env()->ExceptionCheck()) << "an exception was left pending";
        // Cleared even after a failure, so that one test's exception does not spoil the JNI calls
        // of the next.
        env()->ExceptionClear();
    }
    // Loads the native library from Java, as the host does; its load hook installs the bridge.
    void loadLibrary() {
        JNIEnv* e = env();
        jmethodID load = e->GetStaticMethodID(host, "loadNative", "(Ljava/lang/String;)V");
        jstring path = e->NewStringUTF(TAVO_JNI_LIBRARY);
        // Java ignores a repeated load of the same file by the same class loader, so several tests
        // can do this and the load hook runs the first time.
        e->CallStaticVoidMethod(host, load, path);
        ASSERT_FALSE(e->ExceptionCheck()) << "System.load failed";
        e->DeleteLocalRef(path);
    }
    void setStatic(const char* name, const char* sig, jvalue v) {
        JNIEnv* e = env();
        jfieldID f = e->GetStaticFieldID(host, name, sig);
        ASSERT_NE(f, nullptr) << name;
        if (sig[0] == 'Z') e->SetStaticBooleanField(host, f, v.z);
        if (sig[0] == 'I') e->SetStaticIntField(host, f, v.i);
        if (sig[0] == 'L') e->SetStaticObjectField(host, f, v.l);
    }

    // Calls one of the host class's static void methods, as the Java side would.
    template <class... Args>
    void callStatic(const char* name, const char* sig, Args... args) {
        JNIEnv* e = env();
        jmethodID m = e->GetStaticMethodID(host, name, sig);
        ASSERT_NE(m, nullptr) << name;
        e->CallStaticVoidMethod(host, m, args...);
        ASSERT_FALSE(e->ExceptionCheck()) << name;
    }

    jclass host = nullptr;
};

TEST_F(JniHost, EveryCallReachesTheJavaHostWithItsArgumentsAndResults) {
    loadLibrary();
    HostBridge* bridge = HostBridge::get();
    // The cast also gives null when no bridge is installed, so this one check covers both a
    // missing bridge and one of another kind.
    ASSERT_NE(dynamic_cast<JniHostBridge*>(bridge), nullptr) << "the load hook installs the JNI bridge";

    jvalue v;
    v.z = JNI_FALSE;
    setStatic("wifi", "Z", v);
    v.z = JNI_FALSE;
    setStatic("network", "Z", v);
    v.i = 77;
    setStatic("versionCode", "I", v);
    const std::u16string package = u"org.tavo.\uc571\U0001F600";
    // The length is in UTF-16 units, not characters: nine for "org.tavo.", one for the syllable
    // and two for the emoji, 12 in all.
    v.l = env()->NewString(reinterpret_cast<const jchar*>(package.data()), static_cast<jsize>(package.size()));
    setStatic("packageId", "Ljava/lang/String;", v);
    // The result is dropped on purpose. Taking the record here clears what earlier calls left,
    // since the comparison below covers the whole text.
    callStaticString(host, "takeCalls");

    // The engine must exist before the calls: the host answers playSplashVideo with a native
    // callback, which then waits for a frame instead of running at once.
    engine::Director::getInstance();
    callEverything(*bridge);
    EXPECT_FALSE(bridge->isWifiConnected());
    EXPECT_FALSE(bridge->isNetworkConnected());
    EXPECT_EQ(bridge->getVersionCode(), 77);
    EXPECT_EQ(bridge->getPackageID(), "org.tavo.\xec\x95\xb1\xf0\x9f\x98\x80");

    std::string expected = "playSplashVideoJNI\nstopMusicJni\nisWifiConnectedJNI\nisNetWorkConnectedJNI\n"
                           "getVersionCodeJni\ngetPackageID\n";
    expected += "showWebViewJNI " + hex(kUrlUnits) + "\n";
    expected += "moveWebView " + hex(u"http://127.0.0.1/event") + "\n";
    // The expected units are 0062 0061 0064 fffd fffd 0028, one replacement for each bad byte.
    expected += "moveYoutubeJni " + hex(u"bad\ufffd\ufffd(") + "\n";
    expected += "moveAppStoreJNI " + hex(std::u16string(u"org.tavo\0x", 10)) + "\n";
    expected += "initBannerJNI 3\ninitInterstitialJNI -2\nforceUpdateAppJNI\n";
    // These four lines come from the getter checks above, which call the host a second time after
    // callEverything.
    expected += "isWifiConnectedJNI\nisNetWorkConnectedJNI\ngetVersionCodeJni\ngetPackageID\n";
    EXPECT_EQ(callStaticString(host, "takeCalls"), expected);
    engine::Director::destroyInstance();
}

TEST_F(JniHost, BothNativeCallbacksReachTheLibraryOnTheEngineThread) {
    loadLibrary();
    engine::Director::getInstance();
    // Each run of a hook adds the id of its thread, so the size counts the runs and the entry
    // tells where it ran.
    std::vector<std::thread::id> splash, resumed;
    HostCallbacks::setSplashFinished([&] { splash.push_back(std::this_thread::get_id()); });
    HostCallbacks::setResumed([&] { resumed.push_back(std::this_thread::get_id()); });

    // The Java host ends its video at once and calls back from inside the call.
    HostBridge::get()->playSplashVideo();
    JNIEnv* e = env();
    jmethodID resume = e->GetStaticMethodID(host, "resumeFromHostThread", "()V");
    // The callback must already be queued when this returns, because the very next frame is
    // expected to run it.
    e->CallStaticVoidMethod(host, resume);
    ASSERT_FALSE(e->ExceptionCheck());
    EXPECT_TRUE(splash.empty());
    EXPECT_TRUE(resumed.empty()) << "the host's thread must not run app code";

    // The queued callbacks run inside this frame, on the thread that calls it.
    runFrame();
    ASSERT_EQ(splash.size(), 1u);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(splash[0], std::this_thread::get_id());
    EXPECT_EQ(resumed[0], std::this_thread::get_id());
    // A second frame must add nothing: a queued callback is taken off the queue when it runs.
    runFrame();
    EXPECT_EQ(splash.size(), 1u);
    EXPECT_EQ(resumed.size(), 1u);
    engine::Director::destroyInstance();

    // Before the engine runs there is no frame to wait for: the hook runs at once.
    HostBridge::get()->playSplashVideo();
    // The count goes from 1 to 2 without another runFrame, because the engine was destroyed just
    // before.
    EXPECT_EQ(splash.size(), 2u);
}

TEST_F(JniHost, TheLoadHookMakesTheAppAndTheViewRunsItWithSettingsInTheHostsFolder) {
    loadLibrary();
    ASSERT_NE(AppDelegate::current(), nullptr) << "no application object after the load hook";
    engine::FileUtils::getInstance()->addSearchPath(TAVO_TEST_PACK);
    // mkdtemp replaces the six X's in place, so this has to be a writable array. Afterwards it
    // holds the path of the new folder.
    char folder[] = "/tmp/tavo-jni-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // What the last session left when the process was ended: its journal, still open.
    const std::string journals = std::string(folder) + "/journal/";
    std::filesystem::create_directories(journals);
    // The text breaks off in the middle of a record, after a lone 3 without a newline. The last
    // complete frame mark is "at 9", hence the endFrame of 9 below. The temporary stream closes at
    // the end of the statement, so the file is fully written before the launch reads it.
    std::ofstream(journals + "session-000001.open") << "tavo-replay 2\nsetting b isCheckPrivacy true\nat 0\n5 1 back\nat 9\n3";
    JNIEnv* e = env();
    EXPECT_EQ(callStaticString(host, "nativeLastJournalPath"), "") << "none closed yet";
    jstring writable = e->NewStringUTF(folder);
    callStatic("nativeSurfaceCreated", "(IILjava/lang/String;)V", jint(2048), jint(1228), writable);
    e->DeleteLocalRef(writable);
    // The launch closed it, at its last complete frame, and journals itself anew.
    const std::string last = callStaticString(host, "nativeLastJournalPath");
    // The journal keeps its number and changes its ending from .open to .journal, while the new
    // session takes the next number, 2.
    EXPECT_EQ(last, journals + "session-000001.journal");
    ReplayScript closed;
    std::string why;
    EXPECT_TRUE(ReplayScript::load(last, &closed, &why)) << why;
    EXPECT_TRUE(closed.cutShort);
    EXPECT_EQ(closed.endFrame, 9);
    EXPECT_TRUE(std::filesystem::exists(journals + "session-000002.open"));
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* splash = director->getRunningScene();
    ASSERT_NE(splash, nullptr) << "the view's surface launches the app";

    // Frames at the choreographer's vsync times: the splash plays its video and moves on.
    jlong t = 1000000000LL;
    int frames = 0;
    // The limit of 240 frames, 4 seconds at 60 a second, turns a splash that never ends into a
    // failed check instead of a hang. The splash pointer is compared but not followed, as the
    // scene may be gone after the change.
    for (; frames < 240 && director->getRunningScene() == splash; ++frames) {
        // One sixtieth of a second in nanoseconds. The stamps must keep rising, since the view
        // takes its time step from the difference between them.
        t += 16666667LL;
        callStatic("nativeDrawFrame", "(J)V", t);
    }
    EXPECT_NE(callStaticString(host, "takeCalls").find("playSplashVideoJNI"), std::string::npos);
    EXPECT_NE(director->getRunningScene(), splash);
    // The tolerance is a little more than one frame of 0.0167 s, so it does not matter whether the
    // first stamp, which has none before it, counts as a frame. After 120 frames the total should
    // be about 2.0 s.
    EXPECT_NEAR(director->getTotalTime(), frames / 60.0, 0.02) << "virtual time from the vsync stamps";
    std::string settings = engine::UserDefault::getInstance()->getFilePath();
    // rfind with position 0 tries the start of the string alone, so a result of 0 means that the
    // path begins with the folder.
    EXPECT_EQ(settings.rfind(folder, 0), 0u) << settings;
    std::FILE* f = std::fopen(settings.c_str(), "rb");
    EXPECT_NE(f, nullptr) << "the splash's settings reached the host's folder";
    if (f) std::fclose(f);

    // Pause holds time still; after resume the time away does not count.
    callStatic("nativeOnPause", "()V");
    EXPECT_TRUE(director->isPaused());
    callStatic("nativeOnResume", "()V");
    const double before = director->getTotalTime();
    // Moves the clock on by 60 seconds. If the time away counted in full, the total would grow by
    // a minute and not by less than 0.1 s.
    t += 60LL * 1000000000LL;
    callStatic("nativeDrawFrame", "(J)V", t);
    EXPECT_LT(director->getTotalTime() - before, 0.1);
    // No state is checked after the touches and the back key: they have to return without a Java
    // exception, which callStatic asserts.
    callStatic("nativeTouch", "(IIFF)V", jint(0), jint(0), jfloat(100), jfloat(100));
    callStatic("nativeTouch", "(IIFF)V", jint(2), jint(0), jfloat(100), jfloat(100));
    callStatic("nativeBackKey", "()V");
    std::filesystem::remove_all(folder);
}

TEST_F(JniHost, AClassLackingTheMethodsGivesTheFallbacks) {
    LogCapture logs;
    // A class without the methods still gives a bridge. The lack shows up call by call, as a log
    // line and a fallback.
    auto bridge = JniHostBridge::forClass(g_vm, env(), "tavotest/LackingHost");
    ASSERT_NE(bridge, nullptr);
    callEverything(*bridge);
    EXPECT_FALSE(env()->ExceptionCheck());
    EXPECT_EQ(bridge->isWifiConnected(), HostBridge::kWifiFallback);
    EXPECT_EQ(bridge->isNetworkConnected(), HostBridge::kNetworkFallback);
    EXPECT_EQ(bridge->getVersionCode(), HostBridge::kVersionCodeFallback);
    EXPECT_EQ(bridge->getPackageID(), "");
    EXPECT_FALSE(env()->ExceptionCheck());
    // 13 calls from callEverything and the 4 getters repeated above make 17. A lookup that failed
    // before is reported again at the next call, not just once.
    EXPECT_EQ(logs.count("no such method, fallback used"), 17u);
    EXPECT_EQ(logs.count("host call isWifiConnectedJNI: no such method"), 2u);
}

TEST_F(JniHost, AThrowingMethodIsClearedAnsweredWithTheFallbackAndNotRetried) {
    LogCapture logs;
    auto bridge = JniHostBridge::forClass(g_vm, env(), "tavotest/ThrowingHost");
    ASSERT_NE(bridge, nullptr);
    jclass throwing = findClass("tavotest/ThrowingHost");
    callEverything(*bridge);
    EXPECT_FALSE(env()->ExceptionCheck());
    // Read before the getters are called again, so each of the 13 names must stand here exactly
    // once. A retry after the exception would show a name twice.
    EXPECT_EQ(callStaticString(throwing, "takeEntered"),
              "playSplashVideoJNI\nstopMusicJni\nisWifiConnectedJNI\nisNetWorkConnectedJNI\ngetVersionCodeJni\n"
              "getPackageID\nshowWebViewJNI\nmoveWebView\nmoveYoutubeJni\nmoveAppStoreJNI\ninitBannerJNI\n"
              "initInterstitialJNI\nforceUpdateAppJNI\n");
    EXPECT_EQ(bridge->isWifiConnected(), HostBridge::kWifiFallback);
    EXPECT_EQ(bridge->isNetworkConnected(), HostBridge::kNetworkFallback);
    EXPECT_EQ(bridge->getVersionCode(), HostBridge::kVersionCodeFallback);
    EXPECT_EQ(bridge->getPackageID(), "");
    EXPECT_FALSE(env()->ExceptionCheck());
    EXPECT_EQ(logs.count("the method threw, fallback used"), 17u);
}

TEST_F(JniHost, NoActivityAThrowingAccessorOrAStrangerGivesTheFallbacks) {
    LogCapture logs;
    auto bridge = JniHostBridge::forClass(g_vm, env(), "tavotest/NoActivityHost");
    ASSERT_NE(bridge, nullptr);
    jclass cls = findClass("tavotest/NoActivityHost");
    jfieldID throwing = env()->GetStaticFieldID(cls, "throwing", "Z");
    jfieldID reached = env()->GetStaticFieldID(cls, "reached", "I");
    // The first round has the accessor return no activity and the second has it throw. Two bridge
    // calls in each round give the two log lines of each kind expected below.
    for (jboolean t : {JNI_FALSE, JNI_TRUE}) {
        env()->SetStaticBooleanField(cls, throwing, t);
        EXPECT_EQ(bridge->isNetworkConnected(), HostBridge::kNetworkFallback);
        EXPECT_EQ(bridge->getPackageID(), "");
        EXPECT_FALSE(env()->ExceptionCheck());
    }
    // Switched off first, so that the accessor returns its object of another class instead of
    // throwing.
    env()->SetStaticBooleanField(cls, throwing, JNI_FALSE);
    env()->SetStaticBooleanField(cls, env()->GetStaticFieldID(cls, "stranger", "Z"), JNI_TRUE);
    EXPECT_EQ(bridge->isNetworkConnected(), HostBridge::kNetworkFallback);
    EXPECT_FALSE(bridge->moveAppStore("org.tavo.more")) << "the caller must not wait for a return";
    EXPECT_FALSE(env()->ExceptionCheck());
    // No host method may have been entered in any of the three cases. Calling a method on an
    // object of the wrong class is undefined in JNI, so the bridge has to check the class first.
    EXPECT_EQ(env()->GetStaticIntField(cls, reached), 0);
    EXPECT_EQ(logs.count("no activity, fallback used"), 2u);
    EXPECT_EQ(logs.count("the activity accessor threw, fallback used"), 2u);
    EXPECT_EQ(logs.count("the activity accessor returned an object of another class, fallback used"), 2u);
}

TEST_F(JniHost, AMissingClassGivesNoBridgeAndNoPendingException) {
    LogCapture logs;
    // A failed class lookup leaves a Java error pending, so forClass must clear it as well as
    // return null.
    EXPECT_EQ(JniHostBridge::forClass(g_vm, env(), "tavotest/NoSuchHost"), nullptr);
    EXPECT_FALSE(env()->ExceptionCheck());
    EXPECT_EQ(logs.count("no class tavotest/NoSuchHost"), 1u);
}

TEST_F(JniHost, CallsFromAThreadTheJvmDoesNotKnowAttachForTheCall) {
    // Made on this thread and used on another, so the bridge cannot depend on a JNIEnv or a local
    // reference from here: both are valid on one thread only.
    auto bridge = JniHostBridge::forClass(g_vm, env(), TAVO_HOST_CLASS);
    ASSERT_NE(bridge, nullptr);
    jvalue v;
    v.i = 12;
    setStatic("versionCode", "I", v);
    int code = 0;
    // The new thread has no JNIEnv until it is attached. The join comes before the read of code,
    // so the value is complete, and 12 differs from the initial 0.
    std::thread([&] { code = bridge->getVersionCode(); }).join();
    EXPECT_EQ(code, 12);
}

TEST_F(JniHost, StringsCrossAsExactUtf16WithBadBytesReplaced) {
    struct Case {
        std::string utf8;
        std::u16string units;
        std::string back;  // what the string reads as when it comes back
    };
    // A malformed sequence gives one U+FFFD as a whole, not one for each byte: C0 AF becomes a
    // single replacement and the z after it is kept. Bad input therefore does not come back as it
    // went in, which is why the expected return text has a field of its own.
    const std::vector<Case> cases = {
        {"", u"", ""},
        {"plain ascii", u"plain ascii", "plain ascii"},
        {kUrl, kUrlUnits, kUrl},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"\xff", u"\ufffd", "\xef\xbf\xbd"},
        {"\xc0\xafz", u"\ufffdz", "\xef\xbf\xbdz"},                          // overlong '/'
        {"\xed\xa0\x80", u"\ufffd", "\xef\xbf\xbd"},                       // encoded surrogate
        {"\xe2\x82", u"\ufffd", "\xef\xbf\xbd"},                           // cut short at the end
        {"\xf4\x90\x80\x80", u"\ufffd", "\xef\xbf\xbd"},                   // past U+10FFFF
    };
    JNIEnv* e = env();
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.units));
        jstring s = JniHostBridge::newJavaString(e, c.utf8);
        ASSERT_NE(s, nullptr);
        // GetStringLength counts UTF-16 units: the 33 bytes of kUrl become 25 units.
        std::u16string got(static_cast<size_t>(e->GetStringLength(s)), u'\0');
        // For the empty string this copies nothing, and &got[0] is still valid because it refers
        // to the terminator.
        e->GetStringRegion(s, 0, static_cast<jsize>(got.size()), reinterpret_cast<jchar*>(&got[0]));
        EXPECT_EQ(hex(got), hex(c.units));
        EXPECT_EQ(JniHostBridge::toUtf8(e, s), c.back);
        // Freed in each round because this thread does not return to Java, which would otherwise
        // release its local references.
        e->DeleteLocalRef(s);
    }
    // A lone surrogate from Java reads as U+FFFD.
    const jchar lone[] = {0x61, 0xD800, 0x62};
    jstring s = e->NewString(lone, 3);
    // The literal is split because \xbdb would be read as one hex escape, taking the letter b into
    // it.
    EXPECT_EQ(JniHostBridge::toUtf8(e, s), "a\xef\xbf\xbd" "b");
    e->DeleteLocalRef(s);
}


// An offscreen GLES2 context with a stencil buffer, as the view's EGL surface is.
class OffscreenContext {
public:
    // Each failure leaves current_ false instead of throwing, so a test must ask isCurrent()
    // before it draws. The handles not reached keep their empty values, and the destructor skips
    // those.
    OffscreenContext(int width, int height) : width_(width), height_(height) {
        // Without a display server the surfaceless platform still gives pbuffers.
        auto platformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // The extension function may be absent. display_ then stays EGL_NO_DISPLAY and the default
        // display is tried below.
        if (platformDisplay) display_ = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
            display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
        }
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                               EGL_STENCIL_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        // eglChooseConfig succeeds even when nothing matches, so the count has to be checked too.
        if (!eglChooseConfig(display_, want, &config, 1, &found) || found < 1) return;
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, size);
        // eglCreateContext makes a context for the API bound at that moment, so GLES must be bound
        // first.
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, version);
        if (surface_ != EGL_NO_SURFACE && context_ != EGL_NO_CONTEXT)
            current_ = eglMakeCurrent(display_, surface_, surface_, context_);
    }
    ~OffscreenContext() {
        if (display_ == EGL_NO_DISPLAY) return;
        // Released first, because EGL puts off destroying a context or surface for as long as it
        // is current.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    }
    bool isCurrent() const { return current_; }
    // The surface's pixel at (x, y) from the top left, as last drawn.
    engine::Color4B pixel(int x, int y) const {
        uint8_t p[4] = {0, 0, 0, 0};
        // GL counts rows from the bottom, so y is turned over: y = 30 on a surface 768 high reads
        // row 737.
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return engine::Color4B(p[0], p[1], p[2], p[3]);
    }

private:
    int width_ = 0, height_ = 0;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool current_ = false;
};

// Allows values up to 7 out of 255 for rounding and ignores alpha.
bool isBlack(const engine::Color4B& c) { return c.r < 8 && c.g < 8 && c.b < 8; }

TEST_F(JniHost, TheViewDrawsItsFramesIntoTheContextItMadeAndIntoANewOneAfterLosingIt) {
    loadLibrary();
    engine::FileUtils::getInstance()->addSearchPath(TAVO_TEST_PACK);
    char folder[] = "/tmp/tavo-view-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    JNIEnv* e = env();
    jlong t = 1000000000LL;
    // The clock t is shared by both surfaces, so the stamps go on rising when the context is
    // replaced.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            t += 16666667LL;
            callStatic("nativeDrawFrame", "(J)V", t);
        }
    };
    struct Surface {
        int width, height;
        std::vector<std::pair<int, int>> bars;     // output pixels the show-all policy leaves black
        std::vector<std::pair<int, int>> picture;  // output pixels of the consent popup and its background
    };
    // 4:3 leaves 77 pixels above and below; 2:1 leaves 102 on either side.
    const Surface surfaces[] = {
        {1024, 768, {{5, 30}, {512, 30}, {1018, 740}}, {{512, 77 + 307}, {20, 77 + 614 - 20}}},
        {1228, 614, {{50, 300}, {1180, 20}}, {{102 + 512, 307}, {102 + 20, 614 - 20}}},
    };
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.width);
        // A new surface comes with a new context; the old one is gone first, as on a device.
        OffscreenContext context(s.width, s.height);
        ASSERT_TRUE(context.isCurrent()) << "no offscreen GLES2 context";
        jstring writable = e->NewStringUTF(folder);
        callStatic("nativeSurfaceCreated", "(IILjava/lang/String;)V", jint(s.width), jint(s.height), writable);
        e->DeleteLocalRef(writable);
        callStatic("nativeSurfaceChanged", "(II)V", jint(s.width), jint(s.height));
        // Past the splash and the fade to the consent scene; on the new surface, one frame.
        frames(s.width == 1024 ? 150 : 1);
        // Both kinds of point are needed: a frame with nothing drawn would pass the black bars but
        // fail the picture.
        for (const auto& p : s.bars) EXPECT_TRUE(isBlack(context.pixel(p.first, p.second))) << p.first << "," << p.second;
        for (const auto& p : s.picture)
            EXPECT_FALSE(isBlack(context.pixel(p.first, p.second))) << p.first << "," << p.second;
        // The context goes without a word to the engine, as when the view loses it.
    }
    // Both contexts are gone by now, so the view must let go of its renderer before a later test
    // uses the engine.
    EngineView::detachRenderer();
    std::filesystem::remove_all(folder);
}

}  // namespace
