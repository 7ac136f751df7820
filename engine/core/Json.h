#pragma once
// The one way JSON is parsed, for everything that may come from outside (server replies,
// files someone else wrote): rapidjson's iterative parser, so however deep the input
// nests it costs heap, never stack. Header-only so the tools can use it too.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstddef>
#include <string>

namespace engine {

// False, with the reason and its byte offset in `why`, when the text is not JSON.
inline bool parseJson(rapidjson::Document& doc, const char* text, size_t size, std::string* why = nullptr) {
    doc.Parse<rapidjson::kParseIterativeFlag>(text, size);
    if (!doc.HasParseError()) return true;
    if (why)
        *why = std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " at byte " +
               std::to_string(doc.GetErrorOffset());
    return false;
}

inline bool parseJson(rapidjson::Document& doc, const std::string& text, std::string* why = nullptr) {
    return parseJson(doc, text.data(), text.size(), why);
}

}  // namespace engine
