/*
 * Drives the headless app with random input, checks its state after the events, and plays recorded
 * scripts back to compare them with what was recorded. Monkey::run draws a start for each session
 * from one generator, and a Session boots a SessionApp on it against the LocalServer; generator,
 * event count and result are shared by the sessions, so the order of draws decides the whole run.
 * Session::give records an input before injecting it, and SessionApp::step waits for pending
 * replies before a frame, which ties both to frame numbers. Monkey::play uses the same SessionApp,
 * but takes inputs, frame lengths and checkpoints from a JournalPlayer. A crash handler prints the
 * position that the session keeps up to date in g_where.
 */
#include "Monkey.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

#include "AdAppPopup.h"
#include "AppDriver.h"
#include "CommonPopup.h"
#include "ConfigServer.h"
#include "EventAppPopup.h"
#include "GamePlay.h"
#include "GameScene.h"
#include "JournalPlayer.h"
#include "MainScene.h"
#include "OptionPopup.h"
#include "RandomSeed.h"
#include "SceneState.h"
#include "ServerAddress.h"
#include "TempFolder.h"
#include "ToastBox.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/Sprite.h"
#include "services/HttpClient.h"
#include "services/UserDefault.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature. Either way this
// switch makes installCrashReport leave the memory fault signals to the sanitizer's own handlers.
#define TAVO_MONKEY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_MONKEY_ASAN 1
#endif
#endif

#ifndef TAVO_MONKEY_OUTPUT
// Used when neither Options::replayFolder nor the TAVO_MONKEY_REPLAYS variable names a folder; it
// is relative to the working directory.
#define TAVO_MONKEY_OUTPUT "test-output/monkey"
#endif

using engine::Node;
using engine::Vec2;
using Verb = ReplayScript::Verb;

namespace {

// The window in points. Targets are clipped to it, random points fall within it, and a node's
// share of the screen is measured against it.
constexpr float kW = 1024.f;
constexpr float kH = 614.f;
constexpr long kStuckFrames = 60 * 60;  // a minute of virtual time
constexpr size_t kMaxNodes = 20000;
constexpr size_t kMaxPlaying = 100;
constexpr long kLaunchTries = 40;
const char* const kClosedAddress = "http://127.0.0.1:1";  // nothing listens: connections are refused
// Real time, unlike the frame limits above. The failure texts spell out "20 s" themselves, so they
// have to change along with it.
const std::chrono::seconds kReplyLimit(20);

// Draws that come out the same with every standard library (its distributions do not).
class Random {
public:
    // seed_seq takes 32-bit values, so the seed goes in as two halves and its upper bits count
    // too.
    explicit Random(uint64_t seed) {
        std::seed_seq s{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
        gen_.seed(s);
    }
    uint32_t next() { return static_cast<uint32_t>(gen_()); }
    // For n of 1 or less nothing is drawn, so the generator does not advance. A changed range can
    // therefore shift all later draws of a run.
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
    // Both ends are included: between(2, 3) is 2 + below(2), so 2 or 3.
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // Uses the top 24 bits, which a float holds exactly. The largest result is 16777215 /
    // 16777216, so 1 is never reached and a point stays below the window's far edge.
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        // The list must not be empty: below(0) gives 0, which would index past its end. The
        // callers that pick from targets test for that first.
        return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
    }

private:
    std::mt19937 gen_;
};

// ---- where the run is, for a crash

char g_where[1024] = "monkey: not running\n";

void reportWhere() {
    // Runs inside signal handlers, so it only writes text that beginEvent has formatted in
    // advance; formatting or allocating here could hang or fault again.
    ssize_t n = write(STDERR_FILENO, g_where, std::strlen(g_where));
    (void)n;
}

void onFatalSignal(int sig) {
    reportWhere();
    // With the default action restored, raising the signal again ends the process by that same
    // signal, so a parent still sees the true cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

// Weak, so a build without sanitizers still links; the symbol's address is then null and has to be
// tested before a call.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// GCC links the address and the undefined-behaviour sanitizers as two runtimes, each with
// its own list of death callbacks: tell every loaded one.
int tellSanitizerRuntime(struct dl_phdr_info* info, size_t, void*) {
    // An entry without a name, such as the main program, has no library to open. Returning 0 lets
    // the walk go on; any other value would end it.
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    // RTLD_NOLOAD yields a handle only for a library already in the process, so the walk loads
    // nothing new; dlclose gives that handle back.
    void* lib = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return 0;
    using SetDeathCallback = void (*)(void (*)(void));
    if (auto set = reinterpret_cast<SetDeathCallback>(dlsym(lib, "__sanitizer_set_death_callback"))) set(reportWhere);
    dlclose(lib);
    return 0;
}

void installCrashReport() {
    // Both run and play install the report, and one process may call them many times; the first
    // call does the work.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The sanitizers print their report, then call this before the process ends.
    if (&__sanitizer_set_death_callback) __sanitizer_set_death_callback(reportWhere);
    dl_iterate_phdr(tellSanitizerRuntime, nullptr);
    // Taken over in sanitized builds too, so that abort and failed assertions also print the
    // position.
    signal(SIGABRT, onFatalSignal);
#ifndef TAVO_MONKEY_ASAN
    // Without the address sanitizer nobody else handles these; an own stack so that a
    // stack overflow is reported too.
    static std::vector<char> altStack(256 * 1024);
    stack_t ss{};
    // The buffer is static because the kernel keeps using it after this function has returned.
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    // SA_ONSTACK moves the handler to the stack set above, and SA_RESETHAND restores the default
    // action on entry, so a second fault inside the handler ends the process instead of looping.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
#endif
}

// ---- the local configuration server, in the mode a session asks for

class LocalServer {
public:
    LocalServer() {
        demo_ = support::readFile(TAVO_MONKEY_DEMO_REPLY);
        maintenance_ = support::readFile(TAVO_MONKEY_MAINTENANCE_REPLY);
        // The server reads a copy in the temporary folder, so use() can exchange the reply without
        // touching the files it came from.
        replyFile_ = folder_.file("reply.json");
        support::writeFile(replyFile_, demo_);
        configserver::Options o;
        o.port = 0;
        o.replyFile = replyFile_;
        o.pictureFolder = AppDriver::packFolder() + "/configserver";
        o.echo = false;
        server_ = std::make_unique<configserver::ConfigServer>(o);
        // A missing reply file stops the condition before start() is tried, which leaves error_
        // empty for the text below. A null server_ is what running() reports as failure.
        if (demo_.empty() || maintenance_.empty() || !server_->start(&error_)) {
            if (error_.empty()) error_ = "the demo or maintenance reply is missing";
            server_.reset();
        }
    }
    ~LocalServer() {
        if (server_) server_->stop();
    }
    const std::string& error() const { return error_; }
    bool running() const { return server_ != nullptr; }

    // Serves as `mode` says and points the app at it; false for an unknown mode.
    bool use(const std::string& mode) {
        // The plain modes send this untouched Fault to the server, which replaces whatever the
        // session before had set.
        configserver::Fault fault;
        std::string faultPath;
        if (mode == "demo" || mode == "maintenance" || mode == "refused") {
        } else if (mode == "500") {
            fault.kind = configserver::Fault::Kind::Status;
            fault.status = 500;
        } else if (mode == "badjson") {
            fault.kind = configserver::Fault::Kind::BadJson;
        } else if (mode == "short") {
            fault.kind = configserver::Fault::Kind::Short;
        } else if (mode == "nested") {
            fault.kind = configserver::Fault::Kind::Nested;
        } else if (mode == "badpictures") {
            fault.kind = configserver::Fault::Kind::Corrupt;
            // The one mode that names a path: its fault is meant for the pictures, while the
            // configuration reply stays the demo's.
            faultPath = configserver::ConfigServer::kPicturePrefix;
        } else {
            return false;
        }
        // Written on every successful call, since the session before may have left the other reply
        // in the file.
        support::writeFile(replyFile_, mode == "maintenance" ? maintenance_ : demo_);
        server_->setFault(fault, faultPath);
        // For "refused" the server keeps running and the app is pointed at the closed port
        // instead, so the next session can return to it without a restart.
        ServerAddress::set(mode == "refused" ? std::string(kClosedAddress) : server_->baseAddress());
        return true;
    }

private:
    // Declared first and so destroyed last: the server is gone before the folder it was given is.
    support::TempFolder folder_{"tavo-monkey"};
    std::string replyFile_;
    std::string demo_;
    std::string maintenance_;
    std::string error_;
    std::unique_ptr<configserver::ConfigServer> server_;
};

// ---- one boot of the app as a script's start describes it

class SessionApp {
public:
    // A monkey's session against the local server in the script's mode.
    SessionApp(const ReplayScript& start, LocalServer& server, std::string* error)
        : app_(std::make_unique<AppDriver>(options(false, true))) {
        // On an unknown mode the constructor stops before the boot, so the caller has to look at
        // *error before stepping the app.
        if (!server.use(start.server)) {
            *error = "unknown server mode \"" + start.server + "\"";
            return;
        }
        // Every reseed of a game takes the next number, so a run repeats game after game.
        RandomSeed::setSource([next = start.random]() mutable { return next++; });
        // The session's choices go into the store before boot(), so the app finds them there from
        // its first frame.
        engine::UserDefault* store = engine::UserDefault::getInstance();
        store->setBoolForKey(SettingsKey::kIsCheckPrivacy, start.consented);
        store->setBoolForKey(SettingsKey::kIsBackSound, start.sound);
        app_->host().setVersionCode(start.versionCode);
        app_->boot();
        // A session's count starts at 1 after boot(), while the playback constructor leaves it at
        // 0 after launch().
        frame_ = 1;
    }
    // A recorded session played back; a journal needs no server (its replies are in it).
    SessionApp(JournalPlayer& player, LocalServer* server, std::string* error, bool render)
        : app_(std::make_unique<AppDriver>(options(render, false))) {
        const ReplayScript& start = player.script();
        // The journal test comes first, so a null server is accepted for a journal and is never
        // dereferenced.
        if (!start.journal && (!server || !server->use(start.server))) {
            *error = "unknown server mode \"" + start.server + "\"";
            return;
        }
        app_->host().setVersionCode(start.versionCode);
        // The player gets the writable folder before the launch, while the app has not yet started
        // in it.
        player.prepare(app_->writableFolder());
        app_->launch();
    }
    ~SessionApp() {
        // The app goes first, while its number source is still set. The source is global and would
        // otherwise carry over into the next app.
        app_.reset();
        RandomSeed::setSource(nullptr);
    }
    SessionApp(const SessionApp&) = delete;
    SessionApp& operator=(const SessionApp&) = delete;

    AppDriver& app() { return *app_; }
    long frame() const { return frame_; }
    // Static because the constructors call it while setting up app_, before there is a whole
    // object.
    static AppDriver::Options options(bool render, bool journal) {
        AppDriver::Options o;
        o.render = render;
        o.journal = journal;
        return o;
    }
    bool ended() const { return !app_->exitRequests().empty(); }

    // One frame, after every reply still on its way has come: false when one did not.
    bool step(float seconds = static_cast<float>(engine::HeadlessDriver::kFrame)) {
        // Waiting in real time before the frame makes a reply arrive at the same frame on a fast
        // or a slow machine. When one fails to come, the app is not stepped and the frame count
        // stays.
        engine::HttpClient* http = engine::HttpClient::getInstance();
        if (http->getPendingCount() > 0 && !http->waitForAllReplies(kReplyLimit)) return false;
        app_->stepBy(seconds);
        ++frame_;
        return true;
    }

private:
    std::unique_ptr<AppDriver> app_;
    long frame_ = 0;
};

// ---- reading the scene

std::string demangled(const std::type_info& type) {
    int status = 0;
    // The returned name is allocated with malloc and has to be freed here. If demangling fails,
    // the raw type name is used; free accepts the null pointer.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

engine::Rect worldBox(const Node* node) {
    const engine::Size s = node->getContentSize();
    // All four corners are converted, as a rotated node's extremes may be any of them: a 100 by 20
    // node turned by 90 degrees gives a box 20 by 100.
    const Vec2 corners[4] = {node->convertToWorldSpace(Vec2(0, 0)), node->convertToWorldSpace(Vec2(s.width, 0)),
                             node->convertToWorldSpace(Vec2(0, s.height)),
                             node->convertToWorldSpace(Vec2(s.width, s.height))};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return engine::Rect(x0, y0, x1 - x0, y1 - y0);
}

// Points worth touching: centres of the enabled menu items shown (not the full-window
// blockers of popups) and of the smaller things shown (game pieces, icons, characters).
struct Targets {
    std::vector<Vec2> items;
    std::vector<Vec2> pieces;
};

void collectTargets(Node* node, bool menusEnabled, Targets& out) {
    if (!node->isVisible()) return;
    // Passed on by value, so a disabled menu switches off the items beneath it but not those of
    // its siblings.
    if (auto* menu = dynamic_cast<engine::Menu*>(node)) menusEnabled = menusEnabled && menu->isEnabled();
    const engine::Size s = node->getContentSize();
    if (s.width > 0 && s.height > 0) {
        engine::Rect box = worldBox(node);
        // Clipped to the window, so the centre taken below is a point that can be touched even
        // when the node is partly outside; a node wholly outside fails the next test.
        const float x0 = std::max(box.getMinX(), 0.f), x1 = std::min(box.getMaxX(), kW);
        const float y0 = std::max(box.getMinY(), 0.f), y1 = std::min(box.getMaxY(), kH);
        if (x0 < x1 && y0 < y1) {
            // Share of the window, from 0 to 1. A full-window blocker has 1 and is dropped; a 200
            // by 80 button has 16000 / 628736, about 0.025.
            const float share = (x1 - x0) * (y1 - y0) / (kW * kH);
            const Vec2 centre((x0 + x1) / 2, (y0 + y1) / 2);
            // A disabled item ends here as well and is not offered as a piece instead.
            if (auto* item = dynamic_cast<engine::MenuItem*>(node)) {
                if (menusEnabled && item->isEnabled() && share < 0.9f) out.items.push_back(centre);
            } else if (share < 0.5f) {
                out.pieces.push_back(centre);
            }
        }
    }
    // Children are visited even if this node has no size or lies outside the window, since they
    // may still be in view.
    for (Node* child : node->getChildren()) collectTargets(child, menusEnabled, out);
}

size_t countNodes(const Node* node) {
    size_t n = 1;
    for (const Node* child : node->getChildren()) n += countNodes(child);
    return n;
}

// Chains digests: the running value and the new one go through a fresh Digest, so the result
// depends on everything mixed in before.
uint64_t mix(uint64_t digest, uint64_t value) {
    scenestate::Digest d;
    d.add(static_cast<long long>(digest));
    d.add(static_cast<long long>(value));
    return d.value();
}

std::string outputFolder(const std::string& chosen) {
    std::string folder = chosen;
    // The caller's folder wins, then the environment variable, then the built-in default; an empty
    // variable counts as unset.
    if (folder.empty()) {
        const char* env = std::getenv("TAVO_MONKEY_REPLAYS");
        folder = env && *env ? env : TAVO_MONKEY_OUTPUT;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

}  // namespace

// ---- the monkey's session: events on one boot of the app

class Monkey::Session {
public:
    Session(const Options& options, Random& random, LocalServer& server, Result& result, long& made,
            const ReplayScript& start, const std::string& partFile)
        : options_(options), random_(random), result_(result), made_(made), script_(start), partFile_(partFile) {
        // The sessions of a run share this path, and "w" empties it, so the file holds just the
        // current session.
        record_ = std::fopen(partFile_.c_str(), "w");
        if (record_) {
            // Header on disk before the app boots, so a crash during the boot still leaves a file
            // that names the session's start.
            std::fputs(script_.headerText().c_str(), record_);
            std::fflush(record_);
        }
        std::string error;
        app_ = std::make_unique<SessionApp>(script_, server, &error);
        // A failure here makes run() skip its events and go straight to finish(), which still
        // closes the record.
        if (!error.empty()) fail(error);
    }
    ~Session() {
        if (record_) std::fclose(record_);
    }

    void run() {
        // Counts the events of this loop for the session's limit, while made_ counts over the
        // whole run and includes the splash and the launch tries. The 2000 frames held back cover
        // the longest event: 900 idle, 20 after it and up to 180 away make 1100.
        long events = 0;
        if (result_.passed) splash();
        if (result_.passed && options_.startGame >= 0) launchGame();
        // A session stays within what a replay may hold, so that each one plays back.
        while (result_.passed && !app_->ended() && made_ < options_.events && events < options_.sessionEvents &&
               app_->frame() < ReplayScript::kMaxFrames - 2000) {
            ++events;
            event();
            afterEvent();
        }
        if (result_.passed && app_->ended()) {
            // An app that asks to end is a normal close of the session; a status other than 0
            // turns it into a failure.
            for (int status : app_->app().exitRequests())
                if (status != 0) fail("the app asked to end with status " + std::to_string(status));
        }
        finish();
    }

private:
    // -- inputs

    bool give(Verb verb, int finger = 0, Vec2 point = Vec2()) {
        // False once the app has ended or a check has failed, so callers skip the wait that would
        // follow.
        if (app_->ended() || !result_.passed) return false;
        ReplayScript::Input in;
        // The input carries the number of frames run so far and takes effect in the next step;
        // playback injects it at the same count.
        in.frame = app_->frame();
        in.event = made_;
        in.verb = verb;
        in.finger = finger;
        in.point = point;
        script_.inputs.push_back(in);
        const std::string line = ReplayScript::lineOf(in);
        if (record_) {
            // Flushed before the injection, so an input that crashes the app is already the last
            // line of the file.
            std::fputs(line.c_str(), record_);
            std::fflush(record_);
        }
        if (options_.trace) std::fputs(line.c_str(), stdout);
        ReplayScript::inject(in);
        return true;
    }

    void wait(long frames) {
        for (long i = 0; i < frames && result_.passed && !app_->ended(); ++i)
            if (!app_->step()) fail("a reply did not come within 20 s");
    }

    // -- events

    void beginEvent() {
        ++made_;
        // Formatted before the event does anything, so a crash in the middle of it is reported
        // under its own number.
        std::snprintf(g_where, sizeof g_where,
                      "monkey: stopped at seed %llu, session %d, event %ld, frame %ld; the session so far: %s\n",
                      static_cast<unsigned long long>(options_.seed), script_.session, made_, app_->frame(),
                      partFile_.c_str());
    }

    void splash() {
        beginEvent();
        wait(random_.between(1, 90));
        give(Verb::SplashFinished);
        afterEvent();
    }

    // One draw per statement: the order in which a call's arguments are worked out is
    // the compiler's choice, and a run must not depend on it.
    Vec2 anywhere() {
        const float x = random_.unit() * kW;
        const float y = random_.unit() * kH;
        return Vec2(x, y);
    }
    Vec2 jitter(Vec2 p) {
        // Seven in ten touches hit the exact centre; the others move by up to 8 points on either
        // axis, which also tries the edges of small targets.
        if (random_.chance(70)) return p;
        const int dx = random_.between(-8, 8);
        const int dy = random_.between(-8, 8);
        return p + Vec2(static_cast<float>(dx), static_cast<float>(dy));
    }
    Vec2 somewhere(const Targets& t, int itemShare, int pieceShare) {
        // One roll serves both shares: with 40 and 40, 0 to 39 means an item, 40 to 79 a piece and
        // the rest anywhere. Without items a roll of 10 still satisfies the second test and goes
        // to a piece.
        const int roll = random_.below(100);
        if (roll < itemShare && !t.items.empty()) return jitter(random_.pick(t.items));
        if (roll < itemShare + pieceShare && !t.pieces.empty()) return jitter(random_.pick(t.pieces));
        return anywhere();
    }
    Targets targets() {
        Targets t;
        if (Node* scene = engine::Director::getInstance()->getRunningScene()) collectTargets(scene, true, t);
        return t;
    }

    void event() {
        beginEvent();
        // Out of a game, drags 20 and backs 8 give: tap 0-34, drag 35-54, long press 55-59,
        // fingers 60-66, back 67-74, background 75-77, resumed 78-80, splash end 81, idle 82-99.
        // In a game, 35 and 2 move the drags to 35-69, the back key to 82-83 and idle to 91-99.
        const int roll = random_.below(100);
        // In a game more drags (most games are played by dragging) and fewer back keys
        // (which open the pause menu there).
        const int drags = playing() ? 35 : 20, backs = playing() ? 2 : 8;
        if (roll < 35) tap();
        else if (roll < 35 + drags) drag();
        else if (roll < 40 + drags) longPress();
        else if (roll < 47 + drags) fingers();
        else if (roll < 47 + drags + backs) give(Verb::Back);
        else if (roll < 50 + drags + backs) background();
        else if (roll < 53 + drags + backs) give(Verb::Resumed);
        else if (roll < 54 + drags + backs) give(Verb::SplashFinished);
        else idle();
        // Between 0 and 20 frames, so some events follow one another within the same frame.
        wait(random_.below(21));
    }

    // In a game with its pause menu closed the one menu item is mostly the pause button:
    // pieces get the taps, so that games go on to their endings. With the pause menu open
    // its buttons do, so that it closes again.
    bool playing() {
        GameScene* game = app_->app().runningLayer<GameScene>();
        return game && !game->isPauseMenuOpen() && !game->isEndingShown();
    }
    bool paused() {
        GameScene* game = app_->app().runningLayer<GameScene>();
        return game && game->isPauseMenuOpen();
    }

    // Percent of touches on menu items and on pieces, given what is shown; the rest land
    // anywhere.
    struct Bias {
        int items;
        int pieces;
    };
    Bias bias(Bias elsewhere) {
        // These replace the caller's shares while a game or its pause menu is up; the remaining 17
        // and 10 percent land anywhere.
        if (playing()) return {3, 80};
        if (paused()) return {85, 5};
        return elsewhere;
    }
    Vec2 somewhere(const Targets& t, Bias b) { return somewhere(t, b.items, b.pieces); }

    void tap() {
        // Neither targets() nor bias() draws a number, so the order in which the two arguments are
        // worked out cannot change a run.
        Vec2 p = somewhere(targets(), bias({40, 40}));
        // Mostly back to the game from its pause menu; its other buttons still get a share.
        if (paused() && random_.chance(70))
            if (engine::MenuItem* resume = gameplay::pauseMenuButton(app_->app(), gameplay::PauseButton::Resume))
                p = AppDriver::worldCentre(resume);
        if (give(Verb::Down, 0, p)) wait(1);
        // Given outside the condition because give() tests again: the app may have ended during
        // the wait.
        give(Verb::Up, 0, p);
        wait(1);
    }

    void drag() {
        Targets t = targets();
        Vec2 from = somewhere(t, bias({10, 60}));
        // The chance is drawn whether or not there are pieces, and without any the drag ends
        // anywhere.
        Vec2 to = random_.chance(playing() ? 75 : 50) && !t.pieces.empty() ? random_.pick(t.pieces) : anywhere();
        const int steps = random_.between(2, 15);
        if (give(Verb::Down, 0, from)) wait(random_.between(1, 10));
        for (int i = 1; i <= steps; ++i) {
            // Even steps along the line: with 4 steps the first move is a quarter of the way, and
            // the last lands exactly on `to`, where the finger is then lifted.
            if (!give(Verb::Move, 0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)))) break;
            wait(1);
        }
        give(random_.chance(5) ? Verb::Cancel : Verb::Up, 0, to);
        wait(1);
    }

    void longPress() {
        Vec2 p = somewhere(targets(), bias({30, 50}));
        // Held for 20 to 150 frames, a third of a second to two and a half seconds of app time.
        if (give(Verb::Down, 0, p)) wait(random_.between(20, 150));
        if (random_.chance(30) && give(Verb::Move, 0, jitter(p))) wait(1);
        give(Verb::Up, 0, p);
        wait(1);
    }

    // Two or three fingers, not always starting with the first, lifted in any order.
    void fingers() {
        Targets t = targets();
        const int count = random_.between(2, 3);
        // One time in five the numbers start at 1, so a touch begins with no finger 0 down. The
        // lists below use the index f, and first + f is the finger the app sees.
        const int first = random_.chance(80) ? 0 : 1;
        std::vector<Vec2> at;
        for (int f = 0; f < count; ++f) {
            at.push_back(somewhere(t, bias({30, 50})));
            if (give(Verb::Down, first + f, at.back())) wait(random_.below(3));
        }
        const int moves = random_.below(6);
        for (int m = 0; m < moves; ++m) {
            const int f = random_.below(count);
            at[static_cast<size_t>(f)] = somewhere(t, 0, 50);
            if (give(Verb::Move, first + f, at[static_cast<size_t>(f)])) wait(1);
        }
        std::vector<int> order;
        for (int f = 0; f < count; ++f) order.push_back(f);
        // Shuffled by hand from the run's own draws, because std::shuffle may use a generator
        // differently in each standard library. Three fingers take below(3), then below(2).
        for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[static_cast<size_t>(random_.below(static_cast<int>(i)))]);
        for (int f : order) {
            if (give(random_.chance(10) ? Verb::Cancel : Verb::Up, first + f, at[static_cast<size_t>(f)]))
                wait(random_.below(3));
        }
    }

    void background() {
        // Away for up to five seconds of app time. The return is given without a condition, as
        // give() drops it if the app has ended.
        if (give(Verb::Background)) wait(random_.between(1, 300));
        give(Verb::Foreground);
        // The host tells the library it resumed as it comes back, mostly.
        if (random_.chance(50)) give(Verb::Resumed);
    }

    void idle() {
        const int roll = random_.below(100);
        // Seven in ten waits last up to one second, a quarter one to five, the rest five to
        // fifteen. Even 900 frames are a quarter of the 3600 after which an unchanged state counts
        // as stuck.
        wait(roll < 70 ? random_.between(1, 60) : roll < 95 ? random_.between(60, 300) : random_.between(300, 900));
    }

    // Taps its way to the game's icon: popups closed by the back key, the picture dragged
    // when the icon lies beyond the window, then the icon.
    void launchGame() {
        // Each try looks at the scene afresh and takes one step towards the game, and it counts as
        // an event of the run.
        for (long tries = 0; tries < kLaunchTries && result_.passed && !app_->ended(); ++tries) {
            beginEvent();
            AppDriver& app = app_->app();
            if (GameScene* game = app.runningLayer<GameScene>()) {
                ++result_.seen["start " + demangled(typeid(*game))];
                return;
            }
            MainScene* menu = app.runningLayer<MainScene>();
            bool popup = false;
            for (int tag : {2, 100, 102, 103, 105, 106, 190}) popup = popup || (menu && menu->getChildByTag(tag));
            const bool inTransition = dynamic_cast<engine::TransitionScene*>(app.director()->getRunningScene()) != nullptr;
            // Comes before the popup branch, so a child with tag 2 is waited out and gets no back
            // key, although that tag is in the list above.
            if (!menu || inTransition || menu->getChildByTag(2)) {
                wait(30);
            } else if (popup) {
                give(Verb::Back);
                wait(30);
            } else if (static_cast<size_t>(options_.startGame) < menu->getGameIcons().size()) {
                engine::Sprite* icon = menu->getGameIcons()[static_cast<size_t>(options_.startGame)];
                const Vec2 at = AppDriver::worldCentre(icon);
                if (at.x > kW - 120.f) {
                    // Drags by the icon's distance from mid-window, at most 600: for an icon at
                    // 1000 the finger goes from 924 to 436, for one at 1500 from 924 to 324, and
                    // the next try measures again.
                    const float by = std::min(600.f, at.x - kW / 2);
                    const Vec2 from(kW - 100.f, 280.f), to(kW - 100.f - by, 280.f);
                    if (give(Verb::Down, 0, from)) wait(1);
                    for (int i = 1; i <= 10; ++i) {
                        if (!give(Verb::Move, 0, from + (to - from) * (static_cast<float>(i) / 10.f))) break;
                        wait(1);
                    }
                    give(Verb::Up, 0, to);
                    wait(1);
                } else {
                    if (give(Verb::Down, 0, at)) wait(1);
                    give(Verb::Up, 0, at);
                    wait(200);  // the fade into the game
                }
            }
            afterEvent();
        }
        // The last try may itself have opened the game, so the layer is looked up once more before
        // this counts as a failure.
        if (result_.passed && !app_->ended() && !app_->app().runningLayer<GameScene>())
            fail("the game of icon " + std::to_string(options_.startGame) + " did not start");
    }

    // -- checks

    bool inEndState() {
        // States in which the app may rightly stand still: the maintenance notice, or a menu child
        // with tag 102. The stuck check makes an exception for them.
        AppDriver& app = app_->app();
        for (CommonPopup* p : app.findAllOf<CommonPopup>())
            if (p->getType() == CommonPopup::MAINTENANCE) return true;
        MainScene* menu = app.runningLayer<MainScene>();
        return menu && menu->getChildByTag(102);
    }

    uint64_t changeDigest() {
        scenestate::Digest d;
        if (const Node* scene = engine::Director::getInstance()->getRunningScene()) scenestate::addTree(d, scene, 0);
        // The count of sounds and the stored values are part of the digest, so an event that
        // changes nothing in the scene but plays or saves something still counts as a change.
        d.add(static_cast<long long>(app_->app().audioEvents().size()));
        engine::UserDefault::getInstance()->forEachValue([&](const std::string& key, const std::string& text) {
            d.add(key);
            d.add(text);
        });
        return d.value();
    }

    void noteWhatIsShown() {
        Node* scene = engine::Director::getInstance()->getRunningScene();
        if (!scene) return;
        // Names are collected first and counted after the walk. The counts grow after each checked
        // event, so a popup left open for ten events adds ten.
        std::vector<std::string> seen;
        scene->enumerateDescendants([&](Node* n) {
            if (dynamic_cast<engine::Scene*>(n->getParent()) && !dynamic_cast<engine::TransitionScene*>(n->getParent()) &&
                dynamic_cast<engine::Layer*>(n))
                seen.push_back("scene " + demangled(typeid(*n)));
            if (auto* game = dynamic_cast<GameScene*>(n)) {
                if (game->isPauseMenuOpen()) seen.push_back("pause " + demangled(typeid(*n)));
                if (game->isEndingShown()) seen.push_back("ending " + demangled(typeid(*n)));
            }
            if (auto* notice = dynamic_cast<CommonPopup*>(n))
                seen.push_back("notice " + std::to_string(static_cast<int>(notice->getType())));
            if (dynamic_cast<OptionPopup*>(n) || dynamic_cast<EventAppPopup*>(n) || dynamic_cast<AdAppPopup*>(n) ||
                dynamic_cast<ToastBox*>(n))
                seen.push_back("popup " + demangled(typeid(*n)));
        });
        for (const std::string& s : seen) ++result_.seen[s];
    }

    // What a host activity does when the app opens a store page, a web page or a video:
    // it goes to the front, the app to the background, and back when the person returns.
    void hostTakesTheAppAway() {
        const std::vector<FakeHostBridge::Call>& calls = app_->app().host().calls();
        bool away = false;
        // The index is kept between events, so a host call is considered once; several such calls
        // in one event make a single trip away.
        for (; hostCallsSeen_ < calls.size(); ++hostCallsSeen_) {
            const std::string& method = calls[hostCallsSeen_].method;
            away = away || method == "moveAppStoreJNI" || method == "showWebViewJNI" || method == "moveWebView" ||
                   method == "moveYoutubeJni";
        }
        if (!away) return;
        if (give(Verb::Background)) wait(random_.between(1, 180));
        give(Verb::Foreground);
        give(Verb::Resumed);
    }

    void afterEvent() {
        if (!result_.passed || app_->ended()) return;
        hostTakesTheAppAway();
        // Asked again because the trip to the background steps the app, which may fail or end
        // there.
        if (!result_.passed || app_->ended()) return;
        AppDriver& app = app_->app();
        Node* scene = app.director()->getRunningScene();
        if (!scene) return fail("no scene is running");
        const size_t nodes = countNodes(scene);
        if (nodes > kMaxNodes) return fail("the scene holds " + std::to_string(nodes) + " nodes");
        const size_t playing = app.audio().playing().size();
        if (playing > kMaxPlaying) return fail(std::to_string(playing) + " sounds play at once");
        if (options_.check) {
            // The caller's own check answers with a reason, or with nothing when the state is as
            // it should be.
            std::string why = options_.check(app);
            if (!why.empty()) return fail(why);
        }
        noteWhatIsShown();
        const uint64_t digest = changeDigest();
        // The run digest follows the state after every event, not only where sessions end:
        // a run that goes its own way for a while and meets again still differs.
        result_.runDigest = mix(result_.runDigest, digest);
        if (digest != lastDigest_) {
            // The frame of the last change is kept, not the event: stillness is measured in app
            // time, however many events fell into it.
            lastDigest_ = digest;
            lastChange_ = app_->frame();
        } else if (app_->frame() - lastChange_ >= kStuckFrames && !inEndState()) {
            return fail("nothing has changed for " + std::to_string((app_->frame() - lastChange_) / 60) +
                        " s of app time");
        }
    }

    void fail(const std::string& why) {
        // The first failure stays; later ones are often just its consequences.
        if (!result_.passed) return;
        result_.passed = false;
        result_.failure = why;
    }

    // -- the end of the session

    void finish() {
        script_.endFrame = app_->frame();
        // Read while the app still exists, as app_.reset() below ends it. The hash, event, frame
        // and session in the result are overwritten by each session; frames and runDigest build up
        // over the run.
        const uint64_t hash = scenestate::hashOf(app_->app());
        script_.endHash = scenestate::hex(hash);
        result_.hash = hash;
        result_.runDigest = mix(result_.runDigest, hash);
        result_.frames += script_.endFrame;
        result_.event = made_;
        result_.frame = script_.endFrame;
        result_.session = script_.session;
        if (record_) {
            std::fputs(script_.endText().c_str(), record_);
            if (!result_.passed) std::fprintf(record_, "# failure: %s\n", result_.failure.c_str());
            std::fclose(record_);
            record_ = nullptr;
        }
        app_.reset();
        std::error_code ec;
        // Copied after the record is closed, so the copy is complete. Later sessions overwrite it,
        // and the last one remains.
        if (!options_.recordFile.empty()) std::filesystem::copy_file(partFile_, options_.recordFile, std::filesystem::copy_options::overwrite_existing, ec);
        if (!result_.passed) {
            // A failing session gets a name of its own from seed and event, such as
            // monkey-7-event120.replay, which later runs with other numbers do not overwrite.
            result_.replayFile = std::filesystem::path(partFile_).parent_path().string() + "/monkey-" +
                                 std::to_string(options_.seed) + "-event" + std::to_string(made_) + ".replay";
            std::filesystem::rename(partFile_, result_.replayFile, ec);
            if (ec) result_.replayFile = partFile_;
        }
    }

    // These references belong to Monkey::run and outlive the session; made_ and random_ carry on
    // into the next one.
    const Options& options_;
    Random& random_;
    Result& result_;
    long& made_;
    ReplayScript script_;
    std::string partFile_;
    std::FILE* record_ = nullptr;
    std::unique_ptr<SessionApp> app_;
    uint64_t lastDigest_ = 0;
    long lastChange_ = 0;
    size_t hostCallsSeen_ = 0;
};

Monkey::Monkey(Options options) : options_(std::move(options)) {}
Monkey::~Monkey() = default;

Monkey::Result Monkey::run() {
    installCrashReport();
    Result result;
    result.seed = options_.seed;
    LocalServer server;
    if (!server.running()) {
        result.passed = false;
        result.failure = "the local configuration server did not start: " + server.error();
        return result;
    }
    const std::string folder = outputFolder(options_.replayFolder);
    // The process number keeps two runs with the same seed from writing into one file.
    const std::string partFile =
        folder + "/monkey-" + std::to_string(options_.seed) + "-" + std::to_string(getpid()) + ".part";
    Random random(options_.seed);
    const std::vector<std::string>& modes = ReplayScript::serverModes();
    long made = 0;
    for (int session = 0; made < options_.events && result.passed; ++session) {
        ReplayScript start;
        start.seed = options_.seed;
        start.session = session;
        // Drawn from the generator that also makes the events, so adding or moving a draw here
        // changes everything after it.
        start.random = random.next();
        // Mostly the demo reply; each bad behaviour now and then.
        start.server = random.chance(40) ? std::string("demo") : random.pick(modes);
        start.versionCode = random.chance(10) ? 0 : 1;
        start.consented = random.chance(50);
        start.sound = random.chance(80);
        // The draws above are made in any case and then overridden. Both modes left here serve the
        // demo reply, with consent given, so that the menu with its icons can be reached.
        if (options_.startGame >= 0) {
            start.server = start.server == "badpictures" ? "badpictures" : "demo";
            start.versionCode = 1;
            start.consented = true;
        }
        // A temporary: the session and its app are gone at the end of this statement, before the
        // next one boots.
        Session(options_, random, server, result, made, start, partFile).run();
        result.sessions = session + 1;
    }
    std::error_code ec;
    std::filesystem::remove(partFile, ec);
    std::snprintf(g_where, sizeof g_where, "monkey: not running\n");
    std::printf("%s\n", result.summary().c_str());
    std::fflush(stdout);
    return result;
}

std::string Monkey::Result::summary() const {
    std::ostringstream out;
    out << "monkey: seed " << seed << ": " << (passed ? "passed" : "FAILED") << ", " << event << " events, " << frames
        << " frames (" << frames / 60 << " s of app time), " << sessions << " sessions, scene-state hash "
        << scenestate::hex(hash) << ", run digest " << scenestate::hex(runDigest);
    if (!passed)
        out << "\nmonkey: FAILED at seed " << seed << ", session " << session << ", event " << event << ", frame "
            << frame << ": " << failure << "\nmonkey: replay: " << replayFile;
    return out.str();
}

// False means that the script could not be played through or pictured. A difference from the
// recording still returns true and is found in `played`, so callers have to check both.
bool Monkey::play(const ReplayScript& script, Played* played, std::string* error, const std::string& screenshot) {
    installCrashReport();
    // A journal brings its replies; a monkey's replay needs the server in its mode.
    std::unique_ptr<LocalServer> server;
    if (!script.journal) {
        server = std::make_unique<LocalServer>();
        if (!server->running()) {
            *error = "the local configuration server did not start: " + server->error();
            return false;
        }
    }
    JournalPlayer player(script);
    std::string why;
    // Rendering is switched on only when a picture is wanted.
    SessionApp app(player, server.get(), &why, !screenshot.empty());
    if (!why.empty()) {
        *error = why;
        return false;
    }
    // Compares the state after the launch, at frame 0, before any input.
    player.check(app.frame());
    while (true) {
        // Inputs come before the end test, so those recorded at the end frame are still given.
        // With endFrame 2: inputs 0, step, check 1, inputs 1, step, check 2, inputs 2, stop.
        player.giveInputs(app.frame());
        if (app.frame() >= script.endFrame) break;
        if (!app.step(player.nextStep(app.frame()))) {
            *error = "a reply did not come within 20 s";
            return false;
        }
        player.check(app.frame());
    }
    played->hash = scenestate::hashOf(app.app());
    played->checked = player.checked();
    played->firstDifference = player.firstDifference();
    played->verdict = player.verdict();
    if (!script.journal && !script.endHash.empty()) {
        // A monkey's replay ends on the digest with the audio log.
        ++played->checked;
        // An earlier difference keeps its frame and verdict; a negative firstDifference means none
        // so far.
        if (scenestate::hex(played->hash) != script.endHash && played->firstDifference < 0) {
            played->firstDifference = script.endFrame;
            played->verdict = "the state differs at its end, frame " + std::to_string(script.endFrame) +
                              " (recorded " + script.endHash + ", played " + scenestate::hex(played->hash) + ")";
        } else if (played->firstDifference < 0) {
            played->verdict = "its end's digest matches";
        }
        if (script.cutShort) played->verdict += "; " + script.cutNote;
    }
    if (!screenshot.empty()) {
        // Drawn after the hash was taken, so making the picture cannot affect the comparison.
        app.app().director()->drawScene();
        if (!app.app().screenshot(screenshot)) {
            *error = "no screenshot";
            return false;
        }
    }
    return true;
}
