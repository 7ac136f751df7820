#pragma once
// The configuration server's base address: plain HTTP on port 2021 at a host that is a
// build setting (TAVO_CONFIG_SERVER); a host may override it at start.
#include <string>

class ServerAddress {
public:
    // Without a trailing slash, e.g. "http://127.0.0.1:2021".
    static std::string base();
    static void set(const std::string& address);
};
