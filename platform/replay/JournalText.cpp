/*
 * Turns bytes, texts and floats into single words without blanks, for lines that are split on
 * white space, and reads them back. An empty value would vanish between two blanks, so bodies and
 * texts each have a mark that stands for it. The readers return false on a malformed word, and
 * parseFloat takes finite values only.
 */
#include "JournalText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/TextEscape.h"

namespace journaltext {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, so the two must change together. '=' gives -1 as well, which is why
// padding is handled before the call.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64(const char* data, size_t size) {
    if (size == 0) return "-";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const unsigned a = static_cast<unsigned char>(data[i]);
        const unsigned b = i + 1 < size ? static_cast<unsigned char>(data[i + 1]) : 0;
        const unsigned c = i + 2 < size ? static_cast<unsigned char>(data[i + 2]) : 0;
        // A missing byte counts as zero here and its digit is written as '=': the single byte 77
        // gives "TQ==".
        const unsigned v = (a << 16) | (b << 8) | c;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// On false, out may hold the bytes decoded before the bad group.
bool fromBase64(const std::string& text, std::vector<char>* out) {
    out->clear();
    if (text == "-") return true;
    if (text.empty() || text.size() % 4 != 0) return false;
    out->reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding can stand only in the last two places of the last group: "TQ==" passes,
            // "T===" does not.
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return false;  // nothing after padding
            d[k] = base64Digit(c);
            if (d[k] < 0) return false;
        }
        const unsigned v = (static_cast<unsigned>(d[0]) << 18) | (static_cast<unsigned>(d[1]) << 12) |
                           (static_cast<unsigned>(d[2]) << 6) | static_cast<unsigned>(d[3]);
        out->push_back(static_cast<char>((v >> 16) & 255));
        // Two pads leave one byte of the group, one pad leaves two.
        if (pad < 2) out->push_back(static_cast<char>((v >> 8) & 255));
        if (pad < 1) out->push_back(static_cast<char>(v & 255));
    }
    return true;
}

std::string escape(const std::string& text) {
    // '#' starts a comment in a journal; an empty text still makes a word.
    return text.empty() ? "%" : engine::percentEscape(text, "#");
}

bool unescape(const std::string& text, std::string* out) {
    if (text == "%") {
        out->clear();
        return true;
    }
    return engine::percentUnescape(text, out);
}

std::string formatFloat(float value) {
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

bool parseFloat(const std::string& text, float* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    // strtof also reads "inf" and "nan", which isfinite turns away. The caller's value is
    // untouched on failure.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace journaltext
