#pragma once
// The policy web site's address (scheme and host): a build setting (TAVO_POLICY_SITE)
// that a host may override at start; the paths are fixed.
#include <string>

class PolicySite {
public:
    static std::string address();
    static void setAddress(const std::string& address);
};
