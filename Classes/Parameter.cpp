/*
 * Values become text as they are put and sit unescaped in an ordered map; makeParameters escapes
 * them while joining, so encode is not to be applied beforehand or a '%' would be escaped twice.
 */
#include "Parameter.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "Util.h"
#include "core/Log.h"
#include "services/UserDefault.h"

namespace {
bool needsEscape(unsigned char c) { return c == '&' || c == '=' || c == '%' || c == '+' || c < 0x20 || c == 0x7f; }

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    // Room for the longest int64_t, 20 characters with its sign, and the terminator.
    char buf[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}
}  // namespace

Parameter::Parameter() = default;
Parameter::~Parameter() = default;

// The numeric overloads end here too, and emplace leaves an existing entry untouched.
void Parameter::putData(const std::string& key, const std::string& value) { values_.emplace(key, value); }
void Parameter::putData(const std::string& key, int value) { putData(key, formatted("%d", value)); }
void Parameter::putData(const std::string& key, int64_t value) { putData(key, formatted("%" PRId64, value)); }
void Parameter::putData(const std::string& key, float value) {
    putData(key, formatted("%f", static_cast<double>(value)));
}
void Parameter::putData(const std::string& key, double value) { putData(key, formatted("%f", value)); }

std::string Parameter::encode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (needsEscape(c)) {
            out += '%';
            // The high four bits give the first digit and the low four the second: '&' is 0x26 and
            // becomes %26.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Parameter::makeParameters() const {
    int korean = engine::UserDefault::getInstance()->getIntegerForKey(SettingsKey::kIsKorean, 0);
    std::string body;
    // Every pair brings its own '&', so the language can follow directly; with no pairs the body
    // is just the language entry.
    for (const auto& entry : values_) body += encode(entry.first) + "=" + encode(entry.second) + "&";
    body += "language=";
    body += korean == 1 ? "korean" : "english";
    engine::log("____ %s, Make Parametar :: %s", "makeParameters", body.c_str());
    return body;
}
