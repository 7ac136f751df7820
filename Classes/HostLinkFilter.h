#pragma once
// What a link from the server must look like before any host sees it. The server speaks
// plain HTTP, so an event page, a video link or a store package may come from anyone on
// the child's network: a host gets only an absolute http(s) address with a host name, or
// a well-formed package name. One rule for every host, kept here rather than in each.
#include <cstddef>
#include <string>

class HostLinkFilter {
public:
    // Longer addresses and names are refused (browsers and stores take far less in practice).
    static constexpr size_t kMaxAddressLength = 2048;
    static constexpr size_t kMaxPackageLength = 255;

    // "http://" or "https://" (any case), then a host name, an IPv4 address or a bracketed
    // IPv6 address, an optional port, and a path, query or fragment. No control character
    // or space anywhere (UTF-8 past the host is kept, if it is valid), no user name before
    // the host.
    static bool isWebAddress(const std::string& url);
    // Two or more dot-separated segments, each a letter followed by letters, digits or '_'.
    static bool isPackageName(const std::string& name);

    // The same, with one log line naming `what` (e.g. "event page") when refused.
    static bool allowWebAddress(const std::string& url, const char* what);
    static bool allowPackageName(const std::string& name, const char* what);
};
