#pragma once
// How a journal line carries bytes and texts: binary bodies as base64, texts as the
// settings file keeps them (engine/core/TextEscape.h) with '#' escaped too (so a value stays one word of one line), floats
// with enough digits to read back the same bits.
#include <string>
#include <vector>

namespace journaltext {

std::string base64(const char* data, size_t size);
// False for anything but base64 ('-' is the empty body).
bool fromBase64(const std::string& text, std::vector<char>* out);
std::string escape(const std::string& text);
bool unescape(const std::string& text, std::string* out);
std::string formatFloat(float value);
// A finite float written by formatFloat.
bool parseFloat(const std::string& text, float* out);

}  // namespace journaltext
