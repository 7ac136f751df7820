#pragma once
// The journal of the running session, kept by every host in its writable folder: what the
// session started from (the settings as loaded, the stored pictures, the host's answers),
// then every input with its frame, each change of the time step, every seed the random
// generator takes, every HTTP reply delivered and the state's digest every 60 frames and
// at every scene change. A session journal is a replay (version 2) and plays back the same
// way, with the replies served from the file. Nothing personal goes in: no device
// identifier, no account, no path.
#include <memory>
#include <string>

#include "JournalFile.h"
#include "JournalHostBridge.h"
#include "ReplayScript.h"
#include "core/SessionTap.h"

namespace engine {
class Scene;
}

class SessionJournal : public engine::SessionTap {
public:
    struct Options {
        JournalFile::Limits limits;
        long checkEvery = 60;  // frames between checkpoints
    };
    // Starts journaling the session about to launch, with the settings store and the host
    // bridge the app will use already set; closes what a session cut short left. Null,
    // with a log line, when the writable folder cannot hold a journal.
    static SessionJournal* start(const std::string& writableFolder, const Options& options);
    static SessionJournal* start(const std::string& writableFolder) { return start(writableFolder, Options()); }
    // The session ends: the end line with the state's digest; the file takes its final name.
    static void finish();
    static SessionJournal* current();
    // The newest closed journal in the writable folder (the last session's, once the next
    // start has closed it); empty when there is none.
    static std::string lastSessionPath(const std::string& writableFolder);

    const std::string& path() const { return file_.path(); }
    size_t bytes() const { return file_.bytes(); }
    bool isStopped() const { return stopped_; }
    // Everything so far on disk (waiting at most a fraction of a second): as the app goes
    // to the background, where the system may end the process without a word.
    void settle();

    void touch(TouchPhase phase, int id, const engine::Vec2& point) override;
    void key(engine::KeyCode key, bool pressed) override;
    void lifecycle(const char* what) override;
    void reseeded(unsigned seed) override;
    void clipsEnded(const std::vector<int>& handles) override;
    void reply(uint64_t sequence, const std::string& url, bool succeed, long code, const std::vector<char>& body,
               const std::string& error) override;
    void frameDone(float dt) override;

    ~SessionJournal() override;

private:
    SessionJournal(const Options& options);
    bool open(const std::string& writableFolder);
    std::string startText(const std::string& writableFolder);
    long framesDone() const;
    void addInput(ReplayScript::Input input);
    void hostAnswered(const std::string& what, const std::string& answer);
    void write(const std::string& lines);
    void stop();
    void finishAtExit();

    Options options_;
    JournalFile file_;
    std::unique_ptr<JournalHostBridge> bridge_;
    unsigned long startFrames_ = 0;
    long inputs_ = 0;
    long lastAt_ = 0;  // the last frame handed over whole
    float lastStep_ = 1.f / 60.f;
    const engine::Scene* lastScene_ = nullptr;
    bool stopped_ = false;
};
