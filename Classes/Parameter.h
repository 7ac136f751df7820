#pragma once
// Builds the body of every request to the configuration server: key=value pairs in
// byte-wise key order joined by '&', then the language entry. Numbers are formatted
// when they are put.
#include <cstdint>
#include <map>
#include <string>

class Parameter {
public:
    Parameter();
    ~Parameter();

    // A key already present keeps its first value.
    void putData(const std::string& key, const std::string& value);
    void putData(const std::string& key, const char* value) { putData(key, std::string(value ? value : "")); }
    void putData(const std::string& key, int value);
    void putData(const std::string& key, int64_t value);
    void putData(const std::string& key, float value);
    void putData(const std::string& key, double value);

    // "k1=v1&k2=v2&language=korean" (or english, from the "is_korean" setting).
    std::string makeParameters() const;

    // The text as sent: '&', '=', '%', '+' and control bytes are percent-encoded so that no
    // value can add or change a field; every other byte goes as it is.
    static std::string encode(const std::string& text);

private:
    std::map<std::string, std::string> values_;
};
