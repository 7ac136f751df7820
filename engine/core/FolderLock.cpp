#include "core/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "core/Log.h"

namespace engine {

// The open lock file; closing it drops the lock.
struct FolderClaim {
    int fd = -1;
    bool held = false;
    ~FolderClaim() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// One claim a folder in this process: a second open of the lock file and its flock would
// conflict with the first. Weak, so the last holder's end drops the lock.
std::map<std::string, std::weak_ptr<FolderClaim>>& claims() {
    static std::map<std::string, std::weak_ptr<FolderClaim>> byFolder;
    return byFolder;
}

std::string claimKey(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
    return ec ? folder : p.string();
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
    const std::string key = claimKey(folder);
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    auto& known = claims();
    auto found = known.find(key);
    if (found != known.end()) {
        claim_ = found->second.lock();
        if (claim_) return;
    }
    claim_ = std::make_shared<FolderClaim>();
    known[key] = claim_;
    for (auto it = known.begin(); it != known.end();) it = it->second.expired() ? known.erase(it) : std::next(it);

    const std::string path = (std::filesystem::path(key) / kFileName).string();
    // Close-on-exec: a page or a player the app starts must not keep the folder claimed.
    claim_->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (claim_->fd < 0) {
        log("writable folder %s cannot be locked (%s): leftovers of interrupted writes stay", key.c_str(),
            std::strerror(errno));
        return;
    }
    if (::flock(claim_->fd, LOCK_EX | LOCK_NB) == 0) {
        claim_->held = true;
        return;
    }
    if (errno == EWOULDBLOCK)
        log("writable folder %s is in use by another run: its writes in progress are left alone", key.c_str());
    else
        log("writable folder %s cannot be locked (%s): leftovers of interrupted writes stay", key.c_str(),
            std::strerror(errno));
}

bool FolderLock::held() const { return claim_ && claim_->held; }

}  // namespace engine
