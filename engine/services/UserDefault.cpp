/*
 * Keeps typed settings as text in a sorted map and moves them between memory and one checksummed
 * file. The constructor calls load, which fills the map only from a file that passes every check;
 * a damaged file goes through setAside and the store starts empty. Setters change only the map, so
 * a change lasts only once flush has written it. flush and load must agree on the layout: a header
 * line, one line per record, then a trailer with the record count and checksum. The shared store
 * is built lazily from g_sharedPath.
 */
#include "services/UserDefault.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/Log.h"
#include "core/TempFile.h"
#include "core/TextEscape.h"

namespace engine {

namespace {

// load compares the first line with this text exactly, so changing it makes load set aside the
// files already written.
constexpr const char* kHeader = "tavo-settings 1";

// The path is read only when an instance is built, so a new path takes effect by deleting the old
// instance.
UserDefault* g_instance = nullptr;
std::string g_sharedPath;

// Keeps every byte: controls, spaces and '%' become %XX so a record stays on one line.
std::string escape(const std::string& in) { return percentEscape(in); }

bool unescape(const std::string& in, std::string& out) { return percentUnescape(in, &out); }

// The whole text must be one number in range: "12" is accepted, while "12px" stops at 'p' and is
// refused, as are an empty text and a leading space. out is meaningful only when this returns
// true.
template <class T>
bool parseWhole(const std::string& text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// to_chars writes the shortest text that parses back to the same value, so 0.1f becomes "0.1",
// whatever the locale. It adds no terminating zero, so the length comes from r.ptr.
template <class T>
std::string format(T value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Plain C reads: a read error is a return value here, never an exception.
bool readWholeFile(const std::string& path, std::string& out, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    char buf[16384];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. errno is read
    // before fclose, which may change it.
    bool ok = !std::ferror(f);
    if (!ok) why = std::strerror(errno);
    std::fclose(f);
    return ok;
}

// fflush hands the buffered bytes to the system, then the sync asks the system to put them on the
// disk. The sync alone would miss what is still in the stdio buffer.
bool syncFile(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#if defined(_WIN32)
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

UserDefault* UserDefault::getInstance() {
    if (!g_instance) g_instance = new UserDefault(g_sharedPath);
    return g_instance;
}

// Does not flush: values set since the last flush are lost, and pointers from getInstance become
// invalid.
void UserDefault::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

void UserDefault::setStorageFolder(const std::string& folder) {
    if (folder.empty()) {
        setStoragePath("");
        return;
    }
    std::string path = folder;
    if (path.back() != '/') path += '/';
    // "/data" and "/data/" both give "/data/settings.txt".
    setStoragePath(path + fileNameInFolder());
}

void UserDefault::setStoragePath(const std::string& filePath) {
    // Setting the same path again keeps the live instance, and with it any values not yet flushed.
    if (filePath == g_sharedPath && g_instance) return;
    g_sharedPath = filePath;
    destroyInstance();
}

UserDefault::UserDefault(const std::string& filePath) : path_(filePath) { load(); }

const UserDefault::Value* UserDefault::find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void UserDefault::put(const std::string& key, Type type, std::string text) {
    values_[key] = Value{type, std::move(text)};
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    const Value* v = find(key);
    if (!v) return defaultValue;
    // The stored type is not checked, only the text: an integer 1 reads as true, an integer 2
    // gives the default.
    if (v->text == "true" || v->text == "1") return true;
    if (v->text == "false" || v->text == "0") return false;
    return defaultValue;
}

// A float stored as 2.5 gives the default here, because parsing stops at the '.', but a float 3 is
// stored as "3" and reads as 3.
int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    const Value* v = find(key);
    int out = 0;
    return v && parseWhole(v->text, out) ? out : defaultValue;
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) const {
    const Value* v = find(key);
    float out = 0;
    return v && parseWhole(v->text, out) ? out : defaultValue;
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) const {
    const Value* v = find(key);
    double out = 0;
    return v && parseWhole(v->text, out) ? out : defaultValue;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    const Value* v = find(key);
    return v ? v->text : defaultValue;
}

void UserDefault::setBoolForKey(const std::string& key, bool value) { put(key, Type::Bool, value ? "true" : "false"); }
void UserDefault::setIntegerForKey(const std::string& key, int value) { put(key, Type::Int, format(value)); }
void UserDefault::setFloatForKey(const std::string& key, float value) { put(key, Type::Float, format(value)); }
void UserDefault::setDoubleForKey(const std::string& key, double value) { put(key, Type::Double, format(value)); }
void UserDefault::setStringForKey(const std::string& key, const std::string& value) { put(key, Type::String, value); }

void UserDefault::deleteValueForKey(const std::string& key) { values_.erase(key); }

bool UserDefault::putRecord(char type, const std::string& key, const std::string& text) {
    // strchr also matches the terminating zero of its string, so '\0' has to be refused first. The
    // text is not checked against the type; a bad number shows up later as the getter's default.
    if (type == '\0' || !std::strchr("bifds", type)) return false;
    put(key, static_cast<Type>(type), text);
    return true;
}

std::vector<std::string> UserDefault::getBoolKeys() const {
    std::vector<std::string> keys;
    for (const auto& kv : values_)
        if (kv.second.type == Type::Bool) keys.push_back(kv.first);
    return keys;
}

// FNV-1a: enough to tell a torn or edited file from one we wrote.
uint32_t UserDefault::checksum(const std::string& data) {
    // The bytes are taken as unsigned char so that those from 0x80 up hash alike whether char is
    // signed or not. The multiplication is meant to wrap at 32 bits.
    uint32_t h = 2166136261u;
    for (unsigned char c : data) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool UserDefault::flush() {
    if (path_.empty()) {
        log("settings: no storage folder set, values kept in memory only");
        return false;
    }
    std::string body = std::string(kHeader) + "\n";
    // A bool "sound on" becomes the line "b sound%20on true". Escaping leaves no space inside a
    // key or text, so the two spaces split the fields. The map's order makes equal contents give
    // equal bytes.
    for (const auto& kv : values_) {
        body += static_cast<char>(kv.second.type);
        body += ' ';
        body += escape(kv.first);
        body += ' ';
        body += escape(kv.second.text);
        body += '\n';
    }
    // The checksum covers the header and the records, not the trailer itself. The longest trailer,
    // with a 20-digit count, takes 34 characters and fits the buffer.
    char trailer[64];
    std::snprintf(trailer, sizeof trailer, "end %zu %08x\n", values_.size(), checksum(body));
    body += trailer;

    // Write a new sibling file and rename it over the old one: a crash leaves either file
    // whole. The sibling's name is fresh each time, so nothing planted there is followed.
    std::string tmp, why;
    std::FILE* f = createTemporaryBeside(path_, temporaryPrefix(), &tmp, &why);
    if (!f) {
        log("settings: cannot write a new file beside %s: %s", path_.c_str(), why.c_str());
        return false;
    }
    bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // syncFile and fclose stand before the && so they run even after a failed step; otherwise a
    // short write would leave the file open.
    ok = syncFile(f) && ok;
    int err = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        log("settings: writing %s failed (%s); %s keeps the previous values", tmp.c_str(), std::strerror(err),
            path_.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    // The data is synced before the rename, so the final name does not come to stand for contents
    // still waiting to be written.
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        log("settings: cannot replace %s: %s", path_.c_str(), std::strerror(errno));
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// For "/data/settings.txt" this is "settings.txt.tmp-". flush and removeLeftoverWrites share it,
// so the cleanup finds what flush creates.
std::string UserDefault::temporaryPrefix() const {
    size_t slash = path_.rfind('/');
    return (slash == std::string::npos ? path_ : path_.substr(slash + 1)) + ".tmp-";
}

void UserDefault::removeLeftoverWrites() {
    std::filesystem::path file(path_);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    // The lock is a member, so it outlives this call and tells other runs that the folder is in
    // use. Without it nothing is removed.
    folderLock_ = FolderLock(folder);
    if (!folderLock_.held()) return;
    // What flushes cut short by a crash left: ours, and the fixed name earlier versions used.
    for (const std::string& leftover : removeTemporariesIn(folder, temporaryPrefix(), file.filename().string() + ".tmp"))
        log("settings: removed %s, left by an interrupted write", leftover.c_str());
}

void UserDefault::load() {
    values_.clear();
    if (path_.empty()) return;
    // Done before the check for a missing file, so leftovers go even if the very first flush was
    // cut short.
    removeLeftoverWrites();
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path_, ec);
    // Tested before ec, because a missing file may set ec as well and would then be taken for a
    // read failure.
    if (status.type() == std::filesystem::file_type::not_found) return;  // first run
    std::string data, why;
    if (ec) why = ec.message();
    else if (!std::filesystem::is_regular_file(status)) why = "it is not a file";
    else if (!readWholeFile(path_, data, why)) data.clear();
    if (!why.empty()) {
        setAside("it could not be read: " + why);
        return;
    }

    // The trailer is the last line; everything before it is covered by the checksum.
    if (data.empty() || data.back() != '\n') {
        setAside("it is truncated");
        return;
    }
    // The search starts just before the final newline. For "ab\ncd\n", 6 bytes, it starts at 4 and
    // finds 2, so the trailer starts at 3 and is 6 - 1 - 3 = 2 bytes, "cd". With no earlier
    // newline the whole file is the trailer and nothing is covered.
    size_t trailerStart = data.rfind('\n', data.size() - 2);
    trailerStart = trailerStart == std::string::npos ? 0 : trailerStart + 1;
    std::string covered = data.substr(0, trailerStart);
    std::string trailer = data.substr(trailerStart, data.size() - 1 - trailerStart);
    size_t count = 0;
    unsigned sum = 0;
    char tail = 0;
    // The last %c catches extra text after the checksum: a match there makes the result 3, and the
    // line is refused.
    if (std::sscanf(trailer.c_str(), "end %zu %8x%c", &count, &sum, &tail) != 2) {
        setAside("it is truncated");
        return;
    }
    if (sum != checksum(covered)) {
        setAside("its checksum does not match");
        return;
    }

    std::istringstream lines(covered);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) {
        setAside("its header is unknown");
        return;
    }
    // Records gather in a local map and reach values_ only after the last check, so a bad record
    // cannot leave half the settings loaded.
    std::map<std::string, Value> loaded;
    while (std::getline(lines, line)) {
        // In "b sound%20on true" a is 1 and b is 12, so the key is the 10 characters from 2. An
        // empty text is valid: the line then ends with the second space.
        size_t a = line.find(' ');
        size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        std::string key, text;
        bool typeOk = a == 1 && std::strchr("bifds", line[0]) != nullptr;
        if (!typeOk || b == std::string::npos || !unescape(line.substr(a + 1, b - a - 1), key) ||
            !unescape(line.substr(b + 1), text)) {
            setAside("a record is malformed");
            return;
        }
        loaded[key] = Value{static_cast<Type>(line[0]), text};
    }
    // Also catches a repeated key, since two records for one key leave a single entry.
    if (loaded.size() != count) {
        setAside("its record count does not match");
        return;
    }
    values_.swap(loaded);
}

void UserDefault::setAside(const std::string& why) {
    values_.clear();
    // Never overwrite an earlier damaged copy: pick the first free name.
    std::string target;
    // A name that cannot be opened for reading counts as free. When all 999 are taken, target
    // stays empty and the file is left in place.
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = path_ + ".damaged-" + std::to_string(n);
        std::ifstream probe(candidate, std::ios::binary);
        if (!probe) {
            target = candidate;
            break;
        }
    }
    if (!target.empty() && std::rename(path_.c_str(), target.c_str()) == 0) {
        setAsidePath_ = target;
        log("settings: %s is damaged (%s); moved to %s, starting from defaults", path_.c_str(), why.c_str(),
            target.c_str());
    } else {
        log("settings: %s is damaged (%s) and could not be moved aside (%s); starting from defaults, "
            "the next flush replaces it",
            path_.c_str(), why.c_str(), std::strerror(errno));
    }
}

}  // namespace engine
