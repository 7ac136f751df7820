// A settings file as a crash, a full disk or someone else may have left it: loading never
// fails, and what loads is written back and read again unchanged. An input whose first
// byte is odd is a file body that gets the trailer the store writes (record count and
// checksum), so the records behind the checksum get fuzzed too; an even one is the
// whole file.
#include <fstream>
#include <map>

#include "FuzzSupport.h"
#include "services/UserDefault.h"

namespace {
std::string fileOf(const uint8_t* data, size_t size) {
    if (size == 0) return std::string();
    std::string rest = fuzz::text(data + 1, size - 1);
    if ((data[0] & 1) == 0) return rest;
    if (!rest.empty() && rest.back() != '\n') rest += '\n';
    size_t lines = 0;
    for (char c : rest) lines += c == '\n';
    char trailer[64];
    std::snprintf(trailer, sizeof trailer, "end %zu %08x\n", lines > 0 ? lines - 1 : 0, engine::UserDefault::checksum(rest));
    return rest + trailer;
}

std::map<std::string, std::string> valuesOf(const engine::UserDefault& store) {
    std::map<std::string, std::string> out;
    store.forEachValue([&](const std::string& key, const std::string& text) { out[key] = text; });
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    const std::string folder = fuzz::scratchFolder() + "settings/";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    const std::string file = folder + engine::UserDefault::fileNameInFolder();
    const std::string bytes = fileOf(data, size);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::map<std::string, std::string> loaded;
    {
        engine::UserDefault store(file);
        loaded = valuesOf(store);
        for (const auto& [key, text] : loaded) {
            (void)store.getBoolForKey(key);
            (void)store.getIntegerForKey(key);
            (void)store.getFloatForKey(key);
            (void)store.getDoubleForKey(key);
            (void)store.getStringForKey(key);
        }
        FUZZ_CHECK(store.flush());
    }
    engine::UserDefault again(file);
    FUZZ_CHECK(again.getSetAsidePath().empty());
    FUZZ_CHECK(valuesOf(again) == loaded);
    return 0;
}
