#pragma once
// Shared by the content tests: the manifest, the pack the build generated, and scratch
// copies of it.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Rewrites a JSON file after `edit`.
inline void editJson(const std::string& path, const std::function<void(rapidjson::Document&)>& edit) {
    std::string text = readFile(path);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    ASSERT_FALSE(doc.HasParseError()) << path;
    edit(doc);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    doc.Accept(w);
    writeFile(path, out.GetString());
}

// A picture's pixels, RGBA, rows top down.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
    uint8_t alphaAt(int x, int y) const { return at(x, y)[3]; }
};

inline bool loadPicture(const std::string& path, Picture& out) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out.w = c->w;
    out.h = c->h;
    out.rgba.resize(static_cast<size_t>(c->w) * c->h * 4);
    for (int y = 0; y < c->h; ++y)
        std::copy_n(static_cast<uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch, c->w * 4,
                    &out.rgba[static_cast<size_t>(y) * c->w * 4]);
    SDL_FreeSurface(c);
    return true;
}

// Runs the real `assetgen --check DIR`; returns its exit status and fills the lines it printed.
inline int runCheck(const std::string& dir, std::vector<std::string>& lines) {
    std::string cmd = std::string("'") + TAVO_ASSETGEN + "' --check '" + dir + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
