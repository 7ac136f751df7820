/*
 * Both accessors share one function-local AddressSetting, which starts from TAVO_POLICY_SITE when
 * either of them is first called.
 */
#include "PolicySite.h"

#include "AddressSetting.h"

#ifndef TAVO_POLICY_SITE
#define TAVO_POLICY_SITE "https://policy.tavo-kids.example"
#endif

namespace {
AddressSetting& current() {
    static AddressSetting address(TAVO_POLICY_SITE);
    return address;
}
}  // namespace

std::string PolicySite::address() { return current().get(); }

void PolicySite::setAddress(const std::string& address) { current().set(address); }
