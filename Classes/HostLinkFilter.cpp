/*
 * Decides whether a link or package name is well formed by reading its characters alone, with no
 * lookup or network call. A web address passes a length check, a UTF-8 and space scan over the
 * whole text, a scheme check, and last the checks on host and port; a package name goes through
 * one pass over its segments. The two allow methods wrap these checks and log what they refuse.
 */
#include "HostLinkFilter.h"

#include <cctype>
#include <cstring>

#include "core/Log.h"

namespace {

// How much of a refused link goes into its log line.
constexpr size_t kLoggedLength = 200;

// The prefix must be in lower case, since only the text's characters are lowered.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Labels of letters, digits and '-', none empty, none starting or ending with '-'; one
// trailing dot (a fully qualified name) is allowed.
bool isHostName(std::string host) {
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    for (;;) {
        size_t dot = host.find('.', start);
        size_t end = dot == std::string::npos ? host.size() : dot;
        // The empty-label test comes first, so host[start] and host[end - 1] are read only inside
        // a real label.
        if (end == start || end - start > 63 || host[start] == '-' || host[end - 1] == '-') return false;
        for (size_t i = start; i < end; ++i)
            if (!isAsciiLetter(host[i]) && !isAsciiDigit(host[i]) && host[i] != '-') return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

bool isBracketedAddress(const std::string& host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    bool colon = false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
        char c = host[i];
        colon = colon || c == ':';
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return colon;
}

bool isPort(const std::string& port) {
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (!isAsciiDigit(c)) return false;
    // At most five digits reach std::stoi, so the value is 99999 or less and the conversion cannot
    // overflow.
    return std::stoi(port) <= 65535;
}

// The code point of the UTF-8 sequence at `i` (advanced past it); -1 when malformed.
long nextCodePoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : -1;
    if (extra < 0) return -1;
    // The mask keeps the lead byte's payload: five bits for one following byte, four for two,
    // three for three. For c3 a9 it leaves 3, and the loop makes (3 << 6) | 0x29 = 0xe9.
    long cp = c & (0x7f >> (extra + 1));
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return -1;
        unsigned char d = static_cast<unsigned char>(s[i++]);
        if ((d & 0xc0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3f);
    }
    // Indexed by the number of following bytes: a smaller value was written longer than needed, as
    // e0 80 80 for 0, and is refused along with surrogates.
    static const long kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
    return cp;
}

// Control characters (C0, DEL, C1) and every kind of Unicode space.
bool isControlOrSpace(long cp) {
    if (cp <= 0x20 || (cp >= 0x7f && cp <= 0xa0)) return true;
    if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200b) || cp == 0x2028 || cp == 0x2029) return true;
    return cp == 0x202f || cp == 0x205f || cp == 0x3000 || cp == 0xfeff;
}

bool isCleanText(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        long cp = nextCodePoint(s, i);
        // A backslash is refused because some URL parsers, browsers among them, read it as a slash
        // and so find another host.
        if (cp < 0 || isControlOrSpace(cp) || cp == '\\') return false;
    }
    return true;
}

}  // namespace

bool HostLinkFilter::isWebAddress(const std::string& url) {
    if (url.size() > kMaxAddressLength || !isCleanText(url)) return false;
    size_t start;
    if (startsWithNoCase(url, "http://"))
        start = 7;
    else if (startsWithNoCase(url, "https://"))
        start = 8;
    else
        return false;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only a host and a port: a name before '@' ("http://bank.example@evil.example") makes an
    // address read as another host, and '@' is no host name's.
    std::string host = authority;
    size_t colon = authority.rfind(':');
    // A ']' after the last colon means that colon belongs to a bracketed address: "[::1]" has no
    // port, while "[::1]:80" splits into "[::1]" and "80".
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        if (!isPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    return isHostName(host) || isBracketedAddress(host);
}

bool HostLinkFilter::isPackageName(const std::string& name) {
    if (name.empty() || name.size() > kMaxPackageLength) return false;
    size_t segments = 0;
    bool atSegmentStart = true;
    for (char c : name) {
        if (atSegmentStart) {
            if (!isAsciiLetter(c)) return false;
            atSegmentStart = false;
            ++segments;
        } else if (c == '.') {
            atSegmentStart = true;
        } else if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') {
            return false;
        }
    }
    // A trailing dot leaves atSegmentStart true, so "com.example." fails; "com..example" already
    // failed at its second dot.
    return !atSegmentStart && segments >= 2;
}

bool HostLinkFilter::allowWebAddress(const std::string& url, const char* what) {
    if (isWebAddress(url)) return true;
    engine::log("links: %s not opened, not an http(s) address with a host: \"%s\"", what,
                engine::loggable(url, kLoggedLength).c_str());
    return false;
}

bool HostLinkFilter::allowPackageName(const std::string& name, const char* what) {
    if (isPackageName(name)) return true;
    engine::log("links: %s not opened, not a package name: \"%s\"", what,
                engine::loggable(name, kLoggedLength).c_str());
    return false;
}
