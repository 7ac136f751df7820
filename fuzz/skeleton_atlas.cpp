// Atlas text as an art tool or someone else may have written it: what parses names pages
// that exist and regions found by their names.
#include "FuzzSupport.h"
#include "skeleton/Atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    skeleton::Atlas atlas;
    std::string error;
    if (!atlas.parse(reinterpret_cast<const char*>(data), size, &error)) return 0;
    for (const skeleton::AtlasRegion& region : atlas.regions()) {
        FUZZ_CHECK(region.page >= 0 && static_cast<size_t>(region.page) < atlas.pages().size());
        FUZZ_CHECK(atlas.findRegion(region.name) != nullptr);
    }
    return 0;
}
