/*
 * Writes chosen bytes as %XX and turns them back, so unescaping an escaped text restores every
 * byte.
 */
#include "core/TextEscape.h"

#include <cstring>

namespace engine {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string percentEscape(const std::string& text, const char* alsoEscape) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Escaping '%' itself keeps decoding unambiguous; bytes from 0x80 up pass unchanged unless
        // alsoEscape has them.
        if (c <= 0x20 || c == '%' || c == 0x7F || (c != 0 && std::strchr(alsoEscape, c))) {
            out += '%';
            // c is unsigned, so the shift stays within 0..15: '%' (0x25) becomes "%25".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool percentUnescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // Both digits must exist: for "%4", i + 2 equals the size 2, so it fails.
        if (i + 2 >= text.size()) return false;
        const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        // On failure *out keeps what was decoded so far.
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace engine
