/*
 * Turns atlas text into page and region records and finds regions by name. parse walks the text
 * once, line by line: a line without a colon names a page or a region, depending on whether a page
 * is due, and a line with one sets a value on the page or region opened last. Regions refer to
 * their page by index, and the name table refers to regions by index. A failure empties all three
 * containers, so no half-read atlas is left behind.
 */
#include "skeleton/Atlas.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace skeleton {

namespace {

// Counting the carriage return as space lets text with CRLF line ends read the same.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Comma-separated numbers; false unless exactly `count` finite ones are there.
bool readNumbers(const std::string& value, int count, double* out) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        size_t comma = value.find(',', pos);
        // A comma has to follow each number except the last, which catches too few and too many
        // values alike: for a count of 2, "5" fails at its first part and "5,6,7" at its second.
        if ((comma == std::string::npos) != (i == count - 1)) return false;
        std::string part = trim(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (part.empty()) return false;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an older value
        // would be taken for a failure.
        errno = 0;
        double v = std::strtod(part.c_str(), &end);
        // strtod stops at the first character it cannot use, so leftovers as in "12px" fail here.
        if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
        out[i] = v;
        pos = comma + 1;
    }
    return true;
}

// Pixel values: whole numbers in a range no page comes near.
bool readInts(const std::string& value, int count, int* out, bool allowNegative = false) {
    double v[4];
    // The count is tested first because v has room for only four values.
    if (count > 4 || !readNumbers(value, count, v)) return false;
    for (int i = 0; i < count; ++i) {
        // The limit of 1e7 fits an int, so the cast below is exact.
        if (v[i] != std::floor(v[i]) || v[i] > 1e7 || v[i] < (allowNegative ? -1e7 : 0)) return false;
        out[i] = static_cast<int>(v[i]);
    }
    return true;
}

}  // namespace

bool Atlas::parse(const char* text, size_t length, std::string* error) {
    pages_.clear();
    regions_.clear();
    byName_.clear();
    auto fail = [&](size_t line, const std::string& why) {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        pages_.clear();
        regions_.clear();
        byName_.clear();
        return false;
    };
    if (!text) return fail(0, "no text");

    bool expectPage = true;  // at the start and after a blank line
    bool inRegion = false;
    bool haveOrig = false;
    size_t lineNo = 0;
    // Closes the open region, if there is one. The original size falls back to the packed size
    // only here, because the lines of a block may come in any order.
    auto finishRegion = [&]() {
        if (!inRegion) return;
        AtlasRegion& r = regions_.back();
        if (!haveOrig) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        inRegion = false;
    };

    size_t pos = 0;
    // With <= the empty piece after a final newline still counts as a line; empty text passes
    // through once and ends at "no page".
    while (pos <= length) {
        size_t end = pos;
        while (end < length && text[end] != '\n') ++end;
        std::string line = trim(std::string(text + pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.find('\0') != std::string::npos) return fail(lineNo, "NUL byte");
        if (line.empty()) {
            finishRegion();
            expectPage = true;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            finishRegion();
            if (expectPage) {
                pages_.push_back(AtlasPage{line, 0, 0});
                expectPage = false;
            } else {
                if (pages_.empty()) return fail(lineNo, "region before any page");
                if (byName_.count(line)) return fail(lineNo, "duplicate region " + line);
                AtlasRegion r;
                r.name = line;
                r.page = static_cast<int>(pages_.size() - 1);
                // An index and not a pointer, as push_back may move the regions.
                byName_[line] = regions_.size();
                regions_.push_back(r);
                inRegion = true;
                haveOrig = false;
            }
            continue;
        }
        if (pages_.empty()) return fail(lineNo, "entry before any page");
        // A key line right after a blank line therefore belongs to the last page, and the next
        // name line opens a region there.
        expectPage = false;
        std::string key = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        int v[4];
        if (!inRegion) {
            if (key == "size") {
                if (!readInts(value, 2, v)) return fail(lineNo, "bad page size");
                pages_.back().width = v[0];
                pages_.back().height = v[1];
            }
            continue;
        }
        AtlasRegion& r = regions_.back();
        if (key == "rotate") {
            if (value == "true" || value == "90") r.rotated = true;
            else if (value == "false" || value == "0") r.rotated = false;
            else return fail(lineNo, "bad rotate value " + value);
        } else if (key == "xy") {
            if (!readInts(value, 2, v)) return fail(lineNo, "bad xy");
            r.x = v[0];
            r.y = v[1];
        } else if (key == "size") {
            if (!readInts(value, 2, v)) return fail(lineNo, "bad size");
            r.width = v[0];
            r.height = v[1];
        } else if (key == "bounds") {
            if (!readInts(value, 4, v)) return fail(lineNo, "bad bounds");
            r.x = v[0];
            r.y = v[1];
            r.width = v[2];
            r.height = v[3];
        } else if (key == "orig") {
            if (!readInts(value, 2, v)) return fail(lineNo, "bad orig");
            r.originalWidth = v[0];
            r.originalHeight = v[1];
            haveOrig = true;
        } else if (key == "offset") {
            double o[2];
            if (!readNumbers(value, 2, o)) return fail(lineNo, "bad offset");
            r.offsetX = static_cast<float>(o[0]);
            r.offsetY = static_cast<float>(o[1]);
        } else if (key == "offsets") {
            // The first two numbers may be negative; the original size in the last two may not.
            if (!readInts(value, 4, v, true) || v[2] < 0 || v[3] < 0) return fail(lineNo, "bad offsets");
            r.offsetX = static_cast<float>(v[0]);
            r.offsetY = static_cast<float>(v[1]);
            r.originalWidth = v[2];
            r.originalHeight = v[3];
            haveOrig = true;
        } else if (key == "index") {
            if (!readInts(value, 1, v, true)) return fail(lineNo, "bad index");
            r.index = v[0];
        }
    }
    finishRegion();
    for (const AtlasRegion& r : regions_) {
        if (r.width <= 0 || r.height <= 0) return fail(0, "region " + r.name + " has no size");
    }
    if (pages_.empty()) return fail(0, "no page");
    return true;
}

// The pointer is into regions_, so it does not outlast the next parse.
const AtlasRegion* Atlas::findRegion(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &regions_[it->second];
}

}  // namespace skeleton
