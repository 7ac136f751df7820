#pragma once
// The files of the session journals in their own folder of the writable folder
// ("journal/"): "session-<n>.open" while a session writes it, "session-<n>.journal" once
// closed. Lines are appended to a buffer on the main thread and written by a thread of
// its own (no fsync), so a frame never waits for the disk. Bounded: the last `keep`
// sessions are kept, each within `sessionBytes`.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class JournalFile {
public:
    struct Limits {
        size_t sessionBytes = 8u * 1024 * 1024;
        int keep = 4;  // closed sessions kept, the one being written included
    };
    static constexpr const char* kFolder = "journal/";

    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Closes what earlier sessions left open, drops the oldest past the limit and starts
    // a new file. False with the reason when the folder cannot hold one.
    bool open(const std::string& writableFolder, const Limits& limits, std::string* why);
    bool isOpen() const { return fd_ >= 0; }
    // Main thread. False, keeping nothing, once the lines would pass the session's limit.
    bool append(const std::string& lines);
    // Main thread: what is buffered goes to the writing thread; nothing waits.
    void handOver();
    // Hands over and waits, at most `limitMs`, until the writing thread has written it all.
    bool handOverAndWait(int limitMs);
    // Writes the last line and what is left, and closes the file under its final name.
    void close(const std::string& lastLine);
    const std::string& path() const { return path_; }
    size_t bytes() const { return bytes_; }
    size_t bufferedBytes() const { return buffer_.size(); }
    // Forgets what is buffered and not handed over (a frame left unfinished).
    void dropBuffered() {
        bytes_ -= buffer_.size();
        buffer_.clear();
    }
    const Limits& limits() const { return limits_; }

    // The folder's closed journals: each left open by a session that was cut short is
    // closed at its last complete frame, marked as cut short.
    static void closeUnfinished(const std::string& journalFolder);
    // The newest closed journal; empty when there is none.
    static std::string lastSession(const std::string& writableFolder);
    // What a journal left open becomes when closed: up to its last complete frame (its
    // last "at" line), then "end <frame> cut".
    static std::string closedText(const std::string& text);

private:
    void writerLoop();

    Limits limits_;
    std::string path_;
    std::string finalPath_;
    int fd_ = -1;
    size_t bytes_ = 0;
    std::string buffer_;  // main thread

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::string handed_;  // for the writer
    bool writing_ = false;
    bool quit_ = false;
    bool failed_ = false;  // the writer's own
    std::thread writer_;
};
