// A game's "strings.json" as someone else may have written it: the ending-text reader
// takes any bytes, however deep they nest.
#include "FuzzSupport.h"
#include "StoryTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    std::string text;
    std::string why;
    if (!StoryTexts::readEndingText(data, size, &text, &why)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(text.empty());
        return 0;
    }
    FUZZ_CHECK(text.size() <= size);
    return 0;
}
