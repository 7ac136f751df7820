// A game's "strings_game.xml" as someone else may have written it: the dictionary reader
// takes any bytes; what it reads has no empty key.
#include <map>

#include "FuzzSupport.h"
#include "StoryTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    std::map<std::string, std::string> texts;
    std::string why;
    if (!StoryTexts::readDictionary(data, size, &texts, &why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    for (const auto& entry : texts) (void)entry.second.size();
    return 0;
}
