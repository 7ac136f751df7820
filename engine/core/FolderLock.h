#pragma once
// A claim on a writable folder for as long as the holder lives: an advisory lock (flock)
// on a file in the folder, shared by every holder in this process and dropped by the
// system when the process ends, however it ends. Leftovers of interrupted writes may be
// removed only by the run holding it: another run's writes in progress are not leftovers.
#include <memory>
#include <string>

namespace engine {

struct FolderClaim;

class FolderLock {
public:
    static constexpr const char* kFileName = ".in-use";

    FolderLock() = default;
    // Claims `folder` (created beforehand); one log line when another run holds it.
    explicit FolderLock(const std::string& folder);

    // Whether this run holds the folder. False when another run does, or the folder could
    // not be locked at all (then nobody can tell which writes are live).
    bool held() const;

private:
    std::shared_ptr<FolderClaim> claim_;
};

}  // namespace engine
