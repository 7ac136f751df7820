/*
 * Keeps a session's text in a numbered file that ends in .open while the session runs and in
 * .journal once it is closed. The caller's lines gather in a buffer of its own, pass under the
 * mutex to a second string, and are written from there by a writer thread, so the caller waits for
 * the disk only when it asks to or closes. Opening first finishes the files of sessions that ended
 * without closing, then drops the oldest and takes the next number. A lock on the open file tells
 * a running session from a dead one.
 */
#include "JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Log.h"

namespace fs = std::filesystem;

namespace {

const char* const kPrefix = "session-";
const char* const kOpen = ".open";
const char* const kClosed = ".journal";

// The session number of "session-<n><suffix>", or -1.
long numberOf(const std::string& name, const std::string& suffix) {
    const std::string prefix = kPrefix;
    // The length test comes first: it leaves room for at least one digit and keeps the size
    // subtractions after it from wrapping.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits fit even a 32-bit long, so the conversion cannot throw.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(digits);
}

struct Entry {
    long number;
    fs::path path;
};

std::vector<Entry> entries(const std::string& folder, const std::string& suffix) {
    std::vector<Entry> out;
    std::error_code ec;
    // With the error code passed in, a folder that is missing or cannot be read gives an empty
    // list instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const long n = numberOf(it->path().filename().string(), suffix);
        if (n >= 0) out.push_back({n, it->path()});
    }
    // A directory lists its files in no set order; callers take the last entry as the newest and
    // remove from the front.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    return out;
}

std::string nameOf(long number, const char* suffix) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%06ld%s", kPrefix, number, suffix);
    return buf;
}

bool readAtMost(const fs::path& path, size_t limit, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->clear();
    char block[64 * 1024];
    while (in && out->size() <= limit) {
        in.read(block, sizeof block);
        out->append(block, static_cast<size_t>(in.gcount()));
    }
    if (out->size() > limit) out->resize(limit);
    return true;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    // A write may take only part of the data, so the loop goes on from what is done, and a call
    // interrupted by a signal is tried again.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A joinable thread destroyed without a join would end the program, so a journal still open is
// closed here, with no last line.
JournalFile::~JournalFile() {
    if (isOpen()) close(std::string());
}

// Text that runs to "at 7", two more lines and half a line keeps everything through "at 7" and
// gains "end 7 cut". Text that already has an end line is returned up to that line, without
// whatever follows.
std::string JournalFile::closedText(const std::string& text) {
    // The last complete "at" line: every line before it was written whole.
    size_t keep = 0;
    long frame = 0;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        const size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) break;  // a line cut in the middle
        if (text.compare(lineStart, 4, "end ") == 0) return text.substr(0, lineEnd + 1);  // closed already
        if (text.compare(lineStart, 3, "at ") == 0) {
            keep = lineEnd + 1;
            frame = std::strtol(text.c_str() + lineStart + 3, nullptr, 10);
        }
        lineStart = lineEnd + 1;
    }
    // Cut inside its start: what the start holds whole, played to frame 0.
    if (keep == 0) keep = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    return text.substr(0, keep) + "end " + std::to_string(frame) + " cut\n";
}

namespace {

// A journal another running app writes holds its lock; one whose session ended does not.
bool isLive(const fs::path& path) {
    // The lock belongs to each separate open of the file, so this probe also conflicts with a
    // journal held by this same process. If the probe gets the lock, closing the descriptor gives
    // it back.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool live = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return live;
}

}  // namespace

void JournalFile::closeUnfinished(const std::string& folder) {
    for (const Entry& e : entries(folder, kOpen)) {
        if (isLive(e.path)) continue;
        std::string text;
        const fs::path closed = e.path.parent_path() / nameOf(e.number, kClosed);
        std::error_code ec;
        // Twice the limit covers a file the limit has since shrunk under.
        if (!readAtMost(e.path, 2 * Limits().sessionBytes + 4096, &text) ||
            text.compare(0, 11, "tavo-replay") != 0) {
            engine::log("journal: %s is not a journal; removed", e.path.filename().c_str());
            fs::remove(e.path, ec);
            continue;
        }
        const std::string whole = closedText(text);
        // The open file is removed only after the closed copy is written. A stop between the two
        // leaves both, and the next start writes the copy afresh.
        std::ofstream out(closed, std::ios::binary | std::ios::trunc);
        out << whole;
        out.flush();
        if (!out) {
            // A full disk: the open file stays, the only copy, for a later start to close.
            engine::log("journal: cannot close %s (disk full?); left as it is", e.path.filename().c_str());
            out.close();
            fs::remove(closed, ec);
            continue;
        }
        out.close();
        fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write, ec);
        fs::remove(e.path, ec);
        engine::log("journal: %s was cut short; closed at its last complete frame", closed.filename().c_str());
    }
}

std::string JournalFile::lastSession(const std::string& writableFolder) {
    std::vector<Entry> closed = entries(writableFolder + kFolder, kClosed);
    return closed.empty() ? std::string() : closed.back().path.string();
}

bool JournalFile::open(const std::string& writableFolder, const Limits& limits, std::string* why) {
    limits_ = limits;
    const std::string folder = writableFolder + kFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        *why = "cannot make the folder " + std::string(kFolder);
        return false;
    }
    // Runs before the listing below, so journals closed just now count for the next number and for
    // the clearing of old ones.
    closeUnfinished(folder);
    std::vector<Entry> closed = entries(folder, kClosed);
    const std::vector<Entry> live = entries(folder, kOpen);  // other apps' sessions on this folder
    long next = closed.empty() ? 1 : closed.back().number + 1;
    // With closed journals up to 7 and a running session at 9, the new one is 10.
    if (!live.empty()) next = std::max(next, live.back().number + 1);
    // Oldest first, leaving room for this one.
    const int keepOld = std::max(0, limits.keep - 1);
    // With a keep of 5 and 7 closed journals, keepOld is 4 and the first three go, leaving four
    // beside the new one.
    for (size_t i = 0; i + static_cast<size_t>(keepOld) < closed.size(); ++i) fs::remove(closed[i].path, ec);
    path_ = folder + nameOf(next, kOpen);
    finalPath_ = folder + nameOf(next, kClosed);
    // O_EXCL makes this fail if the name is already taken, so two apps that pick the same number
    // never write to one file.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        *why = "cannot make " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // Held while the session runs: a second app on this folder leaves the file alone.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    bytes_ = 0;
    quit_ = false;
    // Started last, because the writer reads quit_ and fd_ from here on.
    writer_ = std::thread([this] { writerLoop(); });
    return true;
}

bool JournalFile::append(const std::string& lines) {
    // The limit counts the whole session, not just what is waiting. Lines that do not fit are
    // refused together, never in part.
    if (!isOpen() || bytes_ + lines.size() > limits_.sessionBytes) return false;
    buffer_ += lines;
    bytes_ += lines.size();
    return true;
}

void JournalFile::handOver() {
    if (buffer_.empty() || !isOpen()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping avoids a copy when the writer has caught up; otherwise the new text goes behind
        // what still waits, which keeps the order.
        if (handed_.empty()) handed_.swap(buffer_);
        else handed_ += buffer_;
    }
    buffer_.clear();
    wake_.notify_one();
}

bool JournalFile::handOverAndWait(int limitMs) {
    handOver();
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty handed_ is not enough, since the writer empties it before it writes. The result is
    // false on a timeout, but true after a failed write, whose data is dropped.
    return written_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return handed_.empty() && !writing_; });
}

void JournalFile::writerLoop() {
    std::string data;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writing_ = false;
            written_.notify_all();
            wake_.wait(lock, [this] { return quit_ || !handed_.empty(); });
            data.swap(handed_);
            handed_.clear();
            // Quitting waits until nothing is left, so text handed over just before the close is
            // still written.
            if (data.empty() && quit_) return;
            writing_ = true;
        }
        // A full disk: said once; the session goes on without the rest.
        if (!failed_ && !writeAll(fd_, data)) {
            failed_ = true;
            engine::log("journal: writing %s failed (%s); this session journals no more", path_.c_str(),
                        std::strerror(errno));
        }
        data.clear();
    }
}

void JournalFile::close(const std::string& lastLine) {
    if (!isOpen()) return;
    buffer_ += lastLine;  // past the limit too: the end line keeps the file playable
    handOver();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    // The join comes before the descriptor is closed, as the writer may still be using it. The
    // rename comes last, so the file takes its closed name only after the writer has finished.
    writer_.join();
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    fs::rename(path_, finalPath_, ec);
    if (ec) engine::log("journal: cannot close %s: %s", path_.c_str(), ec.message().c_str());
    path_ = finalPath_;
}
