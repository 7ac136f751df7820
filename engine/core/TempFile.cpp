/*
 * Makes uniquely named files beside a target and clears away those left behind.
 * createTemporaryBeside() and isTemporaryName() share one length for the random part, which lets
 * removeTemporariesIn() recognise by name what the maker made.
 */
#include "core/TempFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace engine {

namespace {
constexpr size_t kUniquePart = 6;
}  // namespace

std::FILE* createTemporaryBeside(const std::string& target, const std::string& prefix, std::string* tempPath,
                                 std::string* why) {
    // The last slash stays with the folder: "a/b.txt" gives "a/", and a bare name gives an empty
    // folder, meaning the working directory.
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string pattern = folder + prefix + std::string(kUniquePart, 'X');
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // O_CREAT | O_EXCL under a fresh name, mode 0600.
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // errno is read before close() and unlink(), which may change it.
        if (why) *why = std::strerror(errno);
        ::close(fd);
        ::unlink(name.data());
        return nullptr;
    }
    if (tempPath) *tempPath = name.data();
    return f;
}

bool isTemporaryName(const std::string& fileName, const std::string& prefix) {
    if (fileName.size() != prefix.size() + kUniquePart || fileName.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < fileName.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(fileName[i]))) return false;
    return true;
}

std::vector<std::string> removeTemporariesIn(const std::string& folder, const std::string& prefix,
                                             const std::string& alsoName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Paths are gathered first and deleted after the walk, since it is unspecified whether a
    // directory iterator notices a deletion made under it.
    std::vector<fs::path> found;
    for (auto it = fs::directory_iterator(folder.empty() ? "." : folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!(isTemporaryName(name, prefix) || (!alsoName.empty() && name == alsoName))) continue;
        // is_directory() follows links, so the second test keeps a link to a folder on the list.
        if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
        found.push_back(it->path());
    }
    std::vector<std::string> removed;
    for (const auto& path : found)
        if (fs::remove(path, ec)) removed.push_back(path.string());
    return removed;
}

}  // namespace engine
