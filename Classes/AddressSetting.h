#pragma once
// An address (scheme and host) that is a build setting a host may override at start;
// read back without a trailing slash so paths can be appended.
#include <string>

class AddressSetting {
public:
    explicit AddressSetting(const char* builtIn) : value_(builtIn) {}
    std::string get() const {
        std::string a = value_;
        while (!a.empty() && a.back() == '/') a.pop_back();
        return a;
    }
    void set(const std::string& address) { value_ = address; }

private:
    std::string value_;
};
