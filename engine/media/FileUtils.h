#pragma once
// Where files come from and go to: asset roots searched in order, whole-file reads,
// and the writable folder. Asset names are relative; none may climb out of its root.
#include <cstdint>
#include <string>
#include <vector>

#include "core/FolderLock.h"

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    // Forgets the roots and the writable folder; tests call it between cases.
    static void destroyInstance();

    // Asset roots, searched first to last. A root is a folder; a trailing slash is added.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    // The full path of an asset: an absolute path that exists, or the first root holding
    // it. Empty when no root has it or when the name would leave its root ("../x").
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;

    // Whole-file reads by asset name or full path; false (and a log line) when unreadable.
    bool readFile(const std::string& filename, std::vector<uint8_t>& out) const;
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;
    // The same for a full path, silent and on any thread: false with what failed in
    // `problem` ("cannot open", "cannot read").
    static bool readFullPath(const std::string& path, std::vector<uint8_t>& out, const char** problem);
    std::string getStringFromFile(const std::string& filename) const;

    // Writes through a temporary file and a rename, so a full disk never leaves half a
    // file in place. The folder must exist.
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& fullPath) const;
    bool writeDataToFile(const void* data, size_t size, const std::string& fullPath) const;
    bool writeStringToFile(const std::string& text, const std::string& fullPath) const;
    bool removeFile(const std::string& fullPath) const;
    // Creates the folder and its parents.
    bool createDirectory(const std::string& path) const;

    // The folder the app may write to, ending in '/': by default a per-user folder
    // ($XDG_DATA_HOME/tavo or ~/.local/share/tavo); created on first use.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);
    // A fresh private folder under the system temporary folder, removed with its files
    // when this instance goes; for tests.
    std::string useTemporaryWritablePath();

    // The one checked way to put an outside-supplied file name into a folder: the name
    // must be a single plain component (no separator, not "." or "..", no control
    // characters). Empty (and a log line) when it is not.
    static std::string joinFileName(const std::string& folder, const std::string& fileName);
    static bool isSafeFileName(const std::string& fileName);

    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

private:
    FileUtils() = default;
    ~FileUtils();
    // The name with "." parts dropped; empty when it is absolute-less and climbs with "..".
    static std::string normaliseRelative(const std::string& name);
    void removeInterruptedWrites() const;

    std::vector<std::string> searchPaths_;
    mutable std::string writablePath_;
    mutable FolderLock writableLock_;
    std::string temporaryRoot_;
};

}  // namespace engine
