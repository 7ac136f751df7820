#include "ServerAddress.h"

#ifndef TAVO_CONFIG_SERVER
#define TAVO_CONFIG_SERVER "http://127.0.0.1:2021"
#endif

namespace {
std::string& current() {
    static std::string address = TAVO_CONFIG_SERVER;
    return address;
}
}  // namespace

std::string ServerAddress::base() {
    std::string a = current();
    while (!a.empty() && a.back() == '/') a.pop_back();
    return a;
}

void ServerAddress::set(const std::string& address) { current() = address; }
