#pragma once
// What the fuzz targets share: a check that ends the run with a line naming it (a finding,
// like a sanitizer report), the engine's log kept quiet, a private temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Ref.h"
#include "media/FileUtils.h"

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

namespace fuzz {

// Bad input is what the targets feed; its log lines would drown the fuzzer's own
// (TAVO_FUZZ_LOG=1 lets them through, to see what an input does).
inline void quiet() {
    static const bool once = [] {
        if (!std::getenv("TAVO_FUZZ_LOG")) engine::setLogQuiet(true);
        return true;
    }();
    (void)once;
}

// A folder of this process's own under the temporary folder, made once, with a slash.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-fuzz-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        return std::string(mkdtemp(buf.data()) ? buf.data() : "/tmp") + "/";
    }();
    return folder;
}

// What an input made and handed to the autorelease pool goes, as at the end of a frame.
class FramePool {
public:
    ~FramePool() { engine::AutoreleasePool::instance().clear(); }
};

// The app's writable folder, set to the scratch folder once; with a slash.
inline const std::string& writableFolder() {
    static const std::string folder = [] {
        engine::FileUtils::getInstance()->setWritablePath(scratchFolder());
        return engine::FileUtils::getInstance()->getWritablePath();
    }();
    return folder;
}

inline std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
