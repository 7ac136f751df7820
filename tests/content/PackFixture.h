#pragma once
// Shared by the content tests: the manifest, the pack the build generated, and scratch
// copies of it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Manifest.h"

namespace contenttest {

inline const assetgen::Manifest& manifest() {
    static assetgen::Manifest m;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        loaded = assetgen::loadManifest(TAVO_MANIFEST, m, error);
        if (!loaded) ADD_FAILURE() << error;
    }
    return m;
}

inline std::string packDir() { return TAVO_PACK_DIR; }
inline std::string inPack(const std::string& rel) { return packDir() + "/" + rel; }

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// An ending text as the manifest gives it: the pack sets it in lines.
inline std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

// A private folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-content-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The generated pack copied into `dir`, so a test may break it.
inline void copyPack(const std::string& dir) {
    std::filesystem::copy(packDir(), dir, std::filesystem::copy_options::recursive |
                                              std::filesystem::copy_options::overwrite_existing);
}

}  // namespace contenttest
