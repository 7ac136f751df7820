#include "SessionJournal.h"

#include <fstream>

#include "SceneDigest.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/HttpClient.h"
#include "services/UserDefault.h"

using Verb = ReplayScript::Verb;

namespace {
SessionJournal* g_current = nullptr;

Verb verbOf(engine::SessionTap::TouchPhase phase) {
    switch (phase) {
        case engine::SessionTap::TouchPhase::Began: return Verb::Down;
        case engine::SessionTap::TouchPhase::Moved: return Verb::Move;
        case engine::SessionTap::TouchPhase::Ended: return Verb::Up;
        case engine::SessionTap::TouchPhase::Cancelled: return Verb::Cancel;
    }
    return Verb::Cancel;
}

// What a host answers about its package goes in only as a plain name.
std::string plainAnswer(const std::string& answer) { return ReplayScript::plainFileName(answer) ? answer : "unknown"; }
}  // namespace

SessionJournal::SessionJournal(const Options& options) : options_(options) {}

SessionJournal::~SessionJournal() {
    if (bridge_ && HostBridge::get() == bridge_.get()) HostBridge::set(bridge_->inner());
}

SessionJournal* SessionJournal::current() { return g_current; }

std::string SessionJournal::lastSessionPath(const std::string& writableFolder) {
    return JournalFile::lastSession(writableFolder);
}

SessionJournal* SessionJournal::start(const std::string& writableFolder, const Options& options) {
    finish();
    if (writableFolder.empty()) {
        engine::log("journal: no writable folder; this session keeps no journal");
        return nullptr;
    }
    auto journal = std::unique_ptr<SessionJournal>(new SessionJournal(options));
    if (!journal->open(writableFolder)) return nullptr;
    g_current = journal.release();
    engine::setSessionTap(g_current);
    return g_current;
}

bool SessionJournal::open(const std::string& writableFolder) {
    std::string why;
    if (!file_.open(writableFolder, options_.limits, &why)) {
        engine::log("journal: %s; this session keeps no journal", why.c_str());
        return false;
    }
    bridge_ = std::make_unique<JournalHostBridge>(
        HostBridge::get(), [this](const std::string& what, const std::string& answer) { hostAnswered(what, answer); });
    startFrames_ = engine::Director::getInstance()->getTotalFrames();
    lastScene_ = engine::Director::getInstance()->getRunningScene();
    write(startText(writableFolder) + ReplayScript::atLine(0));
    // Answers asked from now on are the app's and go in when they change.
    HostBridge::set(bridge_.get());
    file_.handOver();
    return true;
}

std::string SessionJournal::startText(const std::string& writableFolder) {
    ReplayScript start;
    start.journal = true;
    engine::UserDefault* store = engine::UserDefault::getInstance();
    start.consented = store->getBoolForKey(SettingsKey::kIsCheckPrivacy, false);
    start.sound = store->getBoolForKey(SettingsKey::kIsBackSound, true);
    // The host's answers go in as the app asks for them (launching asks the host nothing).
    const std::string pictureMark = SettingsKey::kPictureMarkPrefix;
    std::vector<std::string> pictures;
    store->forEachRecord([&](char type, const std::string& key, const std::string& text) {
        start.settings.push_back(ReplayScript::Setting{type, key, text});
        if (key.compare(0, pictureMark.size(), pictureMark) == 0) pictures.push_back(key.substr(pictureMark.size()));
    });
    // The pictures stored by earlier sessions: the app shows them without fetching. They
    // take at most half the journal's room (in base64, a third more than their bytes).
    const size_t pictureLimit = engine::HttpClient::getInstance()->getSettings().maxBodyBytes;
    size_t room = options_.limits.sessionBytes / 2 / 4 * 3;
    size_t leftOut = 0;
    for (const std::string& name : pictures) {
        if (!ReplayScript::plainFileName(name)) continue;
        std::ifstream in(writableFolder + name, std::ios::binary);
        if (!in) continue;
        std::vector<char> bytes;
        char block[64 * 1024];
        while (in && bytes.size() <= pictureLimit) {
            in.read(block, sizeof block);
            bytes.insert(bytes.end(), block, block + in.gcount());
        }
        if (bytes.size() > pictureLimit) continue;
        if (bytes.size() > room) {
            ++leftOut;
            continue;
        }
        room -= bytes.size();
        start.files.push_back(ReplayScript::File{name, std::move(bytes)});
    }
    if (leftOut > 0)
        engine::log("journal: %zu stored pictures left out of its start (no room); played back, they are missing",
                    leftOut);
    return start.headerText();
}

void SessionJournal::finish() {
    SessionJournal* journal = g_current;
    if (!journal) return;
    g_current = nullptr;
    if (engine::sessionTap() == journal) engine::setSessionTap(nullptr);
    if (!journal->stopped_) {
        ReplayScript end;
        end.endFrame = journal->framesDone();
        end.endHash = scenestate::hex(scenestate::sessionHash());
        journal->file_.close(end.endText());
    }
    delete journal;
}

void SessionJournal::finishAtExit() {
    // Ended in the middle of a frame: the journal ends at the last whole one, with no
    // digest of a state the frame left half done.
    engine::Director* director = engine::Director::getInstance();
    ReplayScript end;
    end.endFrame = framesDone() - (director->isInFrame() ? 1 : 0);
    if (!stopped_) {
        if (director->isInFrame()) file_.dropBuffered();
        file_.close(end.endText());
        stopped_ = true;
    }
    finish();  // deletes this
}

long SessionJournal::framesDone() const {
    return static_cast<long>(engine::Director::getInstance()->getTotalFrames() - startFrames_);
}

void SessionJournal::write(const std::string& lines) {
    if (stopped_) return;
    if (!file_.append(lines)) stop();
}

void SessionJournal::stop() {
    // Past its limit: the journal ends where it is, complete, and the session goes on.
    stopped_ = true;
    ReplayScript end;
    end.endFrame = lastAt_;
    file_.dropBuffered();
    engine::log("journal: %s reached its limit of %zu bytes; this session journals no more", file_.path().c_str(),
                file_.limits().sessionBytes);
    file_.close("# the journal reached its limit here\n" + end.endText());
}

void SessionJournal::addInput(ReplayScript::Input input) {
    engine::Director* director = engine::Director::getInstance();
    input.frame = framesDone();
    // Inside a frame (a host callback run among the main-thread tasks): played back the
    // same way, queued before that frame.
    if (director->isInFrame()) {
        input.frame -= 1;
        input.queued = true;
    }
    input.event = ++inputs_;
    write(ReplayScript::lineOf(input));
}

void SessionJournal::touch(TouchPhase phase, int id, const engine::Vec2& point) {
    ReplayScript::Input in;
    in.verb = verbOf(phase);
    in.finger = id;
    in.point = point;
    addInput(in);
}

void SessionJournal::key(engine::KeyCode key, bool pressed) {
    ReplayScript::Input in;
    if (key == engine::KeyCode::BACK && !pressed) {
        in.verb = Verb::Back;
    } else {
        in.verb = pressed ? Verb::KeyDown : Verb::KeyUp;
        in.key = static_cast<int>(key);
    }
    addInput(in);
}

void SessionJournal::lifecycle(const char* what) {
    ReplayScript::Input in;
    const std::string name = what;
    if (name == "background") in.verb = Verb::Background;
    else if (name == "foreground") in.verb = Verb::Foreground;
    else if (name == "splash") in.verb = Verb::SplashFinished;
    else if (name == "resumed") in.verb = Verb::Resumed;
    else if (name == "exit") return finishAtExit();
    else return;
    addInput(in);
    if (in.verb == Verb::Background) settle();
}

void SessionJournal::settle() {
    if (stopped_) return;
    // Between frames, what came since the last frame is whole too.
    if (!engine::Director::getInstance()->isInFrame() && file_.bufferedBytes() > 0) {
        write(ReplayScript::atLine(framesDone()));
        if (stopped_) return;
        lastAt_ = framesDone();
    }
    if (!file_.handOverAndWait(200)) engine::log("journal: the disk is slow; going on without waiting");
}

void SessionJournal::reseeded(unsigned seed) {
    ReplayScript::Input in;
    in.verb = Verb::Seed;
    in.seed = seed;
    addInput(in);
}

void SessionJournal::clipsEnded(const std::vector<int>& handles) {
    for (int handle : handles) {
        ReplayScript::Input in;
        in.verb = Verb::Ended;
        in.clip = handle;
        addInput(in);
    }
}

void SessionJournal::hostAnswered(const std::string& what, const std::string& answer) {
    ReplayScript::Input in;
    in.verb = Verb::Host;
    in.host = what;
    in.answer = what == "package" ? plainAnswer(answer) : answer;
    addInput(in);
}

void SessionJournal::reply(uint64_t sequence, const std::string&, bool succeed, long code,
                           const std::vector<char>& body, const std::string& error) {
    write(ReplayScript::replyLine(framesDone(), sequence, code, succeed, body, error));
}

void SessionJournal::frameDone(float dt) {
    if (stopped_) return;
    const long frame = framesDone();
    // A frame that brought nothing but its time step (a phone's every frame) needs no
    // mark of its own: cut after it, the journal plays to the frame marked before.
    const bool brought = file_.bufferedBytes() > 0;
    if (dt != lastStep_) {
        lastStep_ = dt;
        write(ReplayScript::stepLine(frame, dt));
    }
    const engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    const bool check = frame % options_.checkEvery == 0 || scene != lastScene_;
    if (check) {
        lastScene_ = scene;
        write(ReplayScript::checkLine(frame, scenestate::hex(scenestate::sessionHash())));
    }
    if (stopped_ || file_.bufferedBytes() == 0) return;
    if (!brought && !check) {
        file_.handOver();
        return;
    }
    write(ReplayScript::atLine(frame));
    if (stopped_) return;
    lastAt_ = frame;
    file_.handOver();
}
