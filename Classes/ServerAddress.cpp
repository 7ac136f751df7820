/*
 * Keeps one address for the whole process, created from the build setting on first use and
 * replaced by set().
 */
#include "ServerAddress.h"

#include "AddressSetting.h"

#ifndef TAVO_CONFIG_SERVER
#define TAVO_CONFIG_SERVER "http://127.0.0.1:2021"
#endif

namespace {
AddressSetting& current() {
    static AddressSetting address(TAVO_CONFIG_SERVER);
    return address;
}
}  // namespace

std::string ServerAddress::base() { return current().get(); }

void ServerAddress::set(const std::string& address) { current().set(address); }
