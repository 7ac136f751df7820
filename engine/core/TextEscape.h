#pragma once
// A text as one word of one line: every control, space, DEL and '%' byte (and the bytes of
// `alsoEscape`) becomes %XX, so files of records keep every byte of any value.
#include <string>

namespace engine {

std::string percentEscape(const std::string& text, const char* alsoEscape = "");
// False for a '%' not followed by two hex digits.
bool percentUnescape(const std::string& text, std::string* out);

}  // namespace engine
