#include "PolicySite.h"

#ifndef TAVO_POLICY_SITE
#define TAVO_POLICY_SITE "https://policy.tavo-kids.example"
#endif

namespace {
std::string& current() {
    static std::string address = TAVO_POLICY_SITE;
    return address;
}
}  // namespace

std::string PolicySite::address() {
    std::string a = current();
    while (!a.empty() && a.back() == '/') a.pop_back();
    return a;
}

void PolicySite::setAddress(const std::string& address) { current() = address; }
