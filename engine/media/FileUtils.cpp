/*
 * Maps asset names to files under an ordered list of roots, reads files whole, and replaces files
 * through a temporary file and a rename. One lazily made instance holds the roots, the writable
 * folder with its lock, and the temporary folder made for tests. Reads by name resolve to a full
 * path first and then share one reader; the write variants all end in the pointer-and-size one.
 * Choosing a writable folder creates it before clearing out leftovers of earlier writes.
 */
#include "media/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/Log.h"
#include "core/TempFile.h"

namespace engine {

namespace {
FileUtils* g_instance = nullptr;

// An empty path stays empty instead of becoming "/", so an empty root means the working directory,
// not the file system's root.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Where a file is written before it is renamed into place: a short name whatever the
// target's length (a name near the 255-byte limit has no room for a suffix), fresh each
// time, so a file or link planted under it is never written through.
constexpr const char* kTemporaryPrefix = ".part-";

// stat follows links, so a link to a regular file counts; folders, pipes and devices do not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

FileUtils* FileUtils::getInstance() {
    if (!g_instance) g_instance = new FileUtils();
    return g_instance;
}

// Pointers from getInstance dangle after this; the next call builds an instance with no roots.
void FileUtils::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// Only the folder made by useTemporaryWritablePath is deleted, never one given to setWritablePath.
// The error_code overload keeps a failed removal from throwing out of the destructor.
FileUtils::~FileUtils() {
    if (!temporaryRoot_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temporaryRoot_, ec);
    }
}

// Duplicates collapse to their first place: "a", "b", "a/" gives "a/", "b/".
void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (const auto& p : paths) addSearchPath(p);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string root = withSlash(path);
    // Added again to the front: it moves there, so it wins over the others.
    for (size_t i = 0; i < searchPaths_.size(); ++i)
        if (searchPaths_[i] == root) {
            if (!front) return;
            searchPaths_.erase(searchPaths_.begin() + static_cast<long>(i));
            break;
        }
    if (front) searchPaths_.insert(searchPaths_.begin(), root);
    else searchPaths_.push_back(root);
}

// Works on the text alone, one part at a time: "a/./b//../c" collects a and b, drops b at "..",
// then adds c, giving "a/c". In "a/../../x" the second ".." finds nothing left to drop, so the
// result is empty. "a/.." is empty too, and the caller treats both as not found.
std::string FileUtils::normaliseRelative(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::string();
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    // A name with a NUL inside would be cut short by c_str(), so the file checked would not be the
    // one named.
    if (filename.empty() || filename.find('\0') != std::string::npos) return std::string();
    // Absolute paths skip both the roots and the normalising.
    if (isAbsolutePath(filename)) return isRegularFile(filename) ? filename : std::string();
    std::string relative = normaliseRelative(filename);
    if (relative.empty()) return std::string();
    for (const auto& root : searchPaths_) {
        std::string candidate = root + relative;
        if (isRegularFile(candidate)) return candidate;
    }
    return std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const { return !fullPathForFilename(filename).empty(); }

bool FileUtils::readFile(const std::string& filename, std::vector<uint8_t>& out) const {
    out.clear();
    std::string path = fullPathForFilename(filename);
    if (path.empty()) {
        log("FileUtils: file not found: %s", filename.c_str());
        return false;
    }
    const char* problem = nullptr;
    if (!readFullPath(path, out, &problem)) {
        log("FileUtils: %s %s", problem, path.c_str());
        return false;
    }
    return true;
}

// Sets `problem` only on failure, to a string literal nobody frees; the pointer itself must not be
// null. `out` is empty after a failure.
bool FileUtils::readFullPath(const std::string& path, std::vector<uint8_t>& out, const char** problem) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = "cannot open";
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which must be caught before the cast to size_t makes it huge.
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        *problem = "cannot read";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    // An empty file skips the read and succeeds with no bytes.
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        *problem = "cannot read";
        out.clear();
        return false;
    }
    return true;
}

// An unreadable file and an empty one both come back empty; use readFile to tell them apart.
std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const {
    std::vector<uint8_t> data;
    readFile(filename, data);
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::vector<uint8_t> data;
    if (!readFile(filename, data)) return std::string();
    return std::string(data.begin(), data.end());
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& fullPath) const {
    return writeDataToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeDataToFile(const void* data, size_t size, const std::string& fullPath) const {
    if (fullPath.empty()) return false;
    std::string temp, why;
    FILE* f = createTemporaryBeside(fullPath, kTemporaryPrefix, &temp, &why);
    if (!f) {
        log("FileUtils: cannot write %s: %s", fullPath.c_str(), why.c_str());
        return false;
    }
    // With size 0 the data pointer, which may be null for an empty vector, is never handed to
    // fwrite.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The calls stand left of && so that they run even after a failed write: the file is always
    // closed, and a full disk may only show up when the buffer is flushed.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        log("FileUtils: writing %s failed: %s", fullPath.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return false;
    }
    // rename swaps the new file in as one step, so a reader opening the path gets the old content
    // or the new, never a mix. It cannot cross file systems, hence a temporary beside the target.
    if (std::rename(temp.c_str(), fullPath.c_str()) != 0) {
        log("FileUtils: cannot replace %s: %s", fullPath.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) const {
    return writeDataToFile(std::vector<uint8_t>(text.begin(), text.end()), fullPath);
}

// False also when nothing was there. std::remove deletes an empty folder as well.
bool FileUtils::removeFile(const std::string& fullPath) const {
    return !fullPath.empty() && std::remove(fullPath.c_str()) == 0;
}

// A folder that already exists counts as success.
bool FileUtils::createDirectory(const std::string& path) const {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        log("FileUtils: cannot create folder %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

std::string FileUtils::getWritablePath() const {
    // Worked out once and kept; later changes to the environment have no effect while a path is
    // set. A relative value is passed over for the next choice.
    if (writablePath_.empty()) {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (data && *data == '/') writablePath_ = withSlash(data) + "tavo/";
        else if (home && *home == '/') writablePath_ = withSlash(home) + ".local/share/tavo/";
        else writablePath_ = "/tmp/tavo/";
        createDirectory(writablePath_);
        removeInterruptedWrites();
    }
    return writablePath_;
}

void FileUtils::setWritablePath(const std::string& path) {
    writablePath_ = withSlash(path);
    // An empty path drops the choice, and the next getWritablePath picks the default again.
    if (writablePath_.empty()) return;
    createDirectory(writablePath_);
    removeInterruptedWrites();
}

void FileUtils::removeInterruptedWrites() const {
    // A write killed before its rename leaves its temporary file; nothing else would remove it.
    // Another run's writes in progress look the same: only the run holding the folder removes.
    writableLock_ = FolderLock(writablePath_);
    if (!writableLock_.held()) return;
    for (const std::string& leftover : removeTemporariesIn(writablePath_, kTemporaryPrefix))
        log("FileUtils: removed %s, left by an interrupted write", leftover.c_str());
}

std::string FileUtils::useTemporaryWritablePath() {
    if (temporaryRoot_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) {
            log("FileUtils: cannot create a temporary folder: %s", std::strerror(errno));
            return getWritablePath();
        }
        temporaryRoot_ = buf.data();
    }
    // A second call returns to the same folder, with the files already in it.
    writablePath_ = withSlash(temporaryRoot_);
    return writablePath_;
}

bool FileUtils::isSafeFileName(const std::string& fileName) {
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.size() > 255) return false;
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and be refused. The 255 limit above counts bytes, not letters.
    for (unsigned char c : fileName)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string FileUtils::joinFileName(const std::string& folder, const std::string& fileName) {
    if (!isSafeFileName(fileName)) {
        // The name came from outside: keep control characters out of the log too.
        log("FileUtils: refused file name \"%s\"", loggable(fileName, 80).c_str());
        return std::string();
    }
    return withSlash(folder) + fileName;
}

}  // namespace engine
