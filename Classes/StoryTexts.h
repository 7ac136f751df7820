#pragma once
// A game's story texts read from the bytes of its two files: "strings_game.xml", a
// dictionary of key and text elements, and "strings.json", whose "edText" is the ending
// text. Any bytes are taken; what cannot be read gives a reason and nothing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class StoryTexts {
public:
    using Dictionary = std::map<std::string, std::string>;
    // False with the reason ("does not parse ...", "has no dict element") when the bytes
    // hold no dictionary; `out` is then empty. A last key without a text maps to "".
    static bool readDictionary(const uint8_t* data, size_t size, Dictionary* out, std::string* why);
    // False with the reason when the bytes are not a JSON object; `out` is then empty. An
    // object without a string "edText" gives an empty text.
    static bool readEndingText(const uint8_t* data, size_t size, std::string* out, std::string* why);
};
