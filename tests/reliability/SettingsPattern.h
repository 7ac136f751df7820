#pragma once
// What the settings writer stores at step n, so a reader can tell a whole state from a torn one.
#include <string>

namespace settingspattern {

inline std::string payload(int n) {
    // Lengths vary from step to step, so a torn file cannot look whole by chance.
    std::string text(static_cast<size_t>((n * 397) % 5000), static_cast<char>('a' + n % 26));
    return text + "#" + std::to_string(n);
}
constexpr int kKeys = 8;
inline std::string key(int k) { return "key_" + std::to_string(k); }

}  // namespace settingspattern
