#include "ConfigServer.h"

#include "core/Json.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <sstream>

namespace configserver {

namespace {

const char* const kJsonType = "application/json; charset=utf-8";
const size_t kStreamChunk = 64 * 1024;
// A PNG's signature and header chunk: a corrupted picture still looks like one.
const size_t kCorruptKeep = 33;

// Posted bodies come from outside: one line each in the log, control characters escaped.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // The backslash is escaped too, so a literal "\x0a" in a body cannot be mistaken for an
        // escaped newline. Bytes from 0x80 up pass through, which keeps UTF-8 text readable.
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Writes to out only on success, so a failed read leaves the caller's text as it was. An empty
// file counts as success.
bool readWholeFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    *out = ss.str();
    return true;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool parseNumber(const std::string& text, long long low, long long high, long long* out) {
    // Eighteen digits always fit in a long long, so the sum below cannot overflow. Signs and
    // spaces are refused as non-digits.
    if (text.empty() || text.size() > 18) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace

// Accepts a bare status such as "503", a pair such as "status=503" or "huge=1000", or a plain
// word. The result is built in f and copied at the end, so out is untouched when the text is
// refused.
bool Fault::parse(const std::string& text, Fault* out) {
    Fault f;
    long long n = 0;
    std::string name = text, value;
    size_t eq = text.find('=');
    if (eq != std::string::npos) {
        name = text.substr(0, eq);
        value = text.substr(eq + 1);
    }
    if (eq == std::string::npos && parseNumber(text, 100, 599, &n)) {
        f.kind = Kind::Status;
        f.status = static_cast<int>(n);
    } else if (name == "status" && parseNumber(value, 100, 599, &n)) {
        f.kind = Kind::Status;
        f.status = static_cast<int>(n);
    } else if (name == "huge" && (eq == std::string::npos || parseNumber(value, 1, 1LL << 40, &n))) {
        f.kind = Kind::Huge;
        // Plain "huge" keeps the default size of the Fault; a given size may be up to 2^40 bytes.
        if (eq != std::string::npos) f.hugeBytes = static_cast<size_t>(n);
    } else if (name == "nested" && (eq == std::string::npos || parseNumber(value, 1, 16LL << 20, &n))) {
        f.kind = Kind::Nested;
        if (eq != std::string::npos) f.nestedDepth = static_cast<size_t>(n);
    } else if (eq != std::string::npos) {
        // Pairs not taken above end here: unknown names, numbers out of range, and words that take
        // no value, such as "none=1".
        return false;
    } else if (text == "none") {
        f.kind = Kind::None;
    } else if (text == "short") {
        f.kind = Kind::Short;
    } else if (text == "badjson") {
        f.kind = Kind::BadJson;
    } else if (text == "drop") {
        f.kind = Kind::Drop;
    } else if (text == "endless") {
        f.kind = Kind::Endless;
    } else if (text == "corrupt") {
        f.kind = Kind::Corrupt;
    } else {
        return false;
    }
    *out = f;
    return true;
}

std::string Fault::describe() const {
    switch (kind) {
    case Kind::None: return "none";
    case Kind::Status: return "status " + std::to_string(status);
    case Kind::Short: return "short body";
    case Kind::BadJson: return "bad JSON";
    case Kind::Huge: return "huge body of " + std::to_string(hugeBytes) + " bytes";
    case Kind::Drop: return "dropped connection";
    case Kind::Endless: return "endless body";
    case Kind::Nested: return "JSON nested " + std::to_string(nestedDepth) + " deep";
    case Kind::Corrupt: return "corrupted body";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return "?";
}

ConfigServer::ConfigServer(Options options) : options_(std::move(options)) {}

ConfigServer::~ConfigServer() { stop(); }

bool ConfigServer::isLoopbackAddress(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

bool ConfigServer::isSafePictureName(const std::string& name) {
    // With no leading dot here and no slash allowed below, a name cannot be ".." or lead into
    // another folder when it is joined to the picture folder.
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string ConfigServer::baseAddress() const {
    // An IPv6 address needs brackets in a URL, or its colons would run into the port.
    std::string host = options_.bind == "::1" ? "[::1]" : options_.bind;
    return "http://" + host + ":" + std::to_string(port_);
}

bool ConfigServer::start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (running()) return fail("already running");
    if (!isLoopbackAddress(options_.bind))
        return fail("refusing to bind " + options_.bind + ": only loopback addresses are served");
    if (options_.port < 0 || options_.port > 65535) return fail("bad port " + std::to_string(options_.port));

    std::string text;
    if (!readWholeFile(options_.replyFile, &text)) return fail("cannot read the reply file " + options_.replyFile);
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, text, &why))
        return fail("the reply file " + options_.replyFile + " is not JSON: " + why);
    lastReply_ = text;

    stopping_ = false;
    server_ = std::make_unique<httplib::Server>();
    httplib::Server& s = *server_;
    // One request per connection: an idle kept-alive connection would hold stop() up.
    s.set_keep_alive_max_count(1);
    s.set_read_timeout(options_.readTimeout);
    s.set_write_timeout(options_.writeTimeout);
    const size_t workers = static_cast<size_t>(std::max(1, options_.workers));
    s.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    s.Post(kInitPath, [this](const httplib::Request& q, httplib::Response& r) { handleInit(q, r); });
    for (const char* path :
         {"/rpc/mobile/advertise/show", "/rpc/mobile/advertise/click", "/rpc/mobile/advertise/event", "/"})
        s.Post(path, [this](const httplib::Request& q, httplib::Response& r) { handleReport(q, r); });
    s.Get(R"(/img/([^/]+))", [this](const httplib::Request& q, httplib::Response& r) { handlePicture(q, r); });
    s.Get(R"(/page/([^/]+))", [this](const httplib::Request& q, httplib::Response& r) { handlePage(q, r); });
    if (options_.echo) {
        s.set_logger([](const httplib::Request& q, const httplib::Response& r) {
            std::cout << "configserver: " << q.method << " " << printable(q.path) << " -> " << r.status << std::endl;
        });
    }

    // Address reuse only: a port another server listens on must be refused, not shared
    // (shared, each server would get some of the app's connections).
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (options_.port == 0) {
        port_ = s.bind_to_any_port(options_.bind);
        if (port_ <= 0) return fail("cannot bind " + options_.bind);
    } else {
        if (!s.bind_to_port(options_.bind, options_.port))
            return fail("cannot bind " + options_.bind + ":" + std::to_string(options_.port) +
                        " (is another server using the port?)");
        port_ = options_.port;
    }
    // Bound and listening: connections wait in the backlog until the loop accepts them.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a loop that has started.
    while (!server_->is_running()) std::this_thread::yield();
    return true;
}

void ConfigServer::stop() {
    // A joinable thread is the sign that start() succeeded, so a second stop(), or the destructor
    // after one, does nothing.
    if (!thread_.joinable()) return;
    {
        // Set under the mutex that waiting handlers hold while they test the flag. Without it the
        // wake-up could fall between a handler's test and its sleep, and the handler would sleep
        // its full time.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    // Handlers have to be woken before this point, because the listening thread ends only when
    // they have returned. The server object must outlive that thread, so it is released
    // afterwards.
    thread_.join();
    server_.reset();
}

std::vector<ConfigServer::Received> ConfigServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<ConfigServer::Received> ConfigServer::receivedOn(const std::string& path) const {
    std::vector<Received> out;
    // Works on the copy that received() returns, so the strings can be moved out and the mutex is
    // not held during the search.
    for (Received& r : received())
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

void ConfigServer::setFault(const Fault& fault, const std::string& faultPath) {
    // send() reads both values under the same lock, so a request never sees a new fault with an
    // old path. Replies already past that point keep the former fault.
    std::lock_guard<std::mutex> lock(mutex_);
    options_.fault = fault;
    options_.faultPath = faultPath;
}

void ConfigServer::setLatency(std::chrono::milliseconds latency) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.latency = latency;
}

void ConfigServer::record(const std::string& path, const std::string& body) {
    std::string line = "POST " + path + " " + printable(body);
    // One lock covers the list, the console and the file, so all three have the same order and
    // lines of parallel requests do not mix.
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(Received{path, body});
    if (options_.echo) std::cout << "configserver: " << line << std::endl;
    if (!options_.logFile.empty()) {
        // Opened anew for each line, so the file can be moved or deleted while the server runs.
        std::ofstream out(options_.logFile, std::ios::app);
        if (out)
            out << line << '\n';
        else
            std::cerr << "configserver: cannot append to the log file " << options_.logFile << std::endl;
    }
}

bool ConfigServer::delay() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (options_.latency.count() <= 0) return !stopping();
    // wait_for() returns the predicate's value: true means the server is stopping, false that the
    // full latency has passed. Negated, the result tells the caller whether to go on and answer.
    return !wake_.wait_for(lock, options_.latency, [this] { return stopping(); });
}

std::string ConfigServer::replyText() {
    std::string text;
    std::lock_guard<std::mutex> lock(mutex_);
    // Read again for every request, so edits to the file take effect without a restart. A
    // half-written file fails to parse and leaves the last good reply in use.
    if (readWholeFile(options_.replyFile, &text)) {
        rapidjson::Document doc;
        if (engine::parseJson(doc, text)) {
            lastReply_ = text;
        } else {
            std::cerr << "configserver: the reply file " << options_.replyFile
                      << " is no longer JSON; serving the last good reply" << std::endl;
        }
    } else {
        std::cerr << "configserver: cannot read the reply file " << options_.replyFile
                  << "; serving the last good reply" << std::endl;
    }
    return lastReply_;
}

void ConfigServer::send(const httplib::Request& req, httplib::Response& res, const std::string& body,
                        const char* type) {
    Fault fault;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The path is matched as a prefix: "/img/" hits every picture, and an empty faultPath hits
        // every request. The fault is copied out, so the lock is not held while the body is sent.
        if (options_.faultPath.empty() || req.path.compare(0, options_.faultPath.size(), options_.faultPath) == 0)
            fault = options_.fault;
    }
    switch (fault.kind) {
    case Fault::Kind::None:
        res.set_content(body, type);
        return;
    case Fault::Kind::Status:
        res.status = fault.status;
        res.set_content("injected fault: status " + std::to_string(fault.status), "text/plain");
        return;
    case Fault::Kind::Short:
        res.set_content("{}", kJsonType);
        return;
    case Fault::Kind::BadJson:
        res.set_content("{\"status_info\": {\"active\": 1, \"version_code\": ", kJsonType);
        return;
    case Fault::Kind::Huge: {
        // Never less than the real body, which is sent first and then padded with spaces, so JSON
        // stays valid and is only too long.
        size_t total = std::max(fault.hugeBytes, body.size());
        res.set_content_provider(total, type, [this, body, total](size_t offset, size_t, httplib::DataSink& sink) {
            if (stopping()) return false;
            // For a total of 100000 and a body of 300 bytes, the first piece is 65536 bytes, the
            // body and spaces, and the second is 34464 spaces. Pieces are made as they are sent,
            // so the full size is never held in memory.
            size_t n = std::min(kStreamChunk, total - offset);
            std::string chunk;
            if (offset < body.size()) chunk = body.substr(offset, n);
            chunk.resize(n, ' ');
            return sink.write(chunk.data(), chunk.size());
        });
        return;
    }
    case Fault::Kind::Drop:
        // The header announces the full length but only half is sent, 50 bytes of 100, and
        // returning false then breaks off the transfer. The lambda owns a copy of the body because
        // it runs after send() has returned.
        res.set_content_provider(body.size(), type, [body](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) sink.write(body.data(), body.size() / 2);
            return false;
        });
        return;
    case Fault::Kind::Nested:
        // A depth of 3 gives "[[[]]]": valid JSON that strains a recursive parser.
        res.set_content(std::string(fault.nestedDepth, '[') + std::string(fault.nestedDepth, ']'), kJsonType);
        return;
    case Fault::Kind::Corrupt: {
        std::string damaged = body;
        // XOR with a non-zero value always changes the byte, so every third byte after the kept
        // start is wrong while the length stays right. A body of 33 bytes or fewer is sent
        // unchanged.
        for (size_t i = kCorruptKeep; i < damaged.size(); i += 3) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        res.set_content(damaged, type);
        return;
    }
    case Fault::Kind::Endless:
        // Chunked transfer announces no length, so the client cannot tell that the body will not
        // end. The real body goes out first, then a space about every 20 ms until the server stops
        // or the client leaves.
        res.set_chunked_content_provider(type, [this, body](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(body.data(), body.size());
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping(); })) return false;
            // Released before writing, so a slow client does not hold up the other handlers.
            lock.unlock();
            return sink.is_writable() && sink.write(" ", 1);
        });
        return;
    }
}

void ConfigServer::handleInit(const httplib::Request& req, httplib::Response& res) {
    // Recorded before the delay, so the request is listed even when the server stops before
    // answering.
    record(req.path, req.body);
    if (!delay()) return;
    // The address is filled in per request because the port may be known only once the server has
    // bound.
    send(req, res, replaceAll(replyText(), kBasePlaceholder, baseAddress()), kJsonType);
}

void ConfigServer::handleReport(const httplib::Request& req, httplib::Response& res) {
    record(req.path, req.body);
    if (!delay()) return;
    send(req, res, "{\"result\":\"ok\"}", kJsonType);
}

void ConfigServer::handlePicture(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    if (!isSafePictureName(name)) {
        // This answer and the 404 below bypass delay() and send(), so latency and faults do not
        // affect them.
        res.status = 400;
        res.set_content("bad picture name", "text/plain");
        return;
    }
    std::string data;
    if (!readWholeFile(options_.pictureFolder + "/" + name, &data)) {
        std::cerr << "configserver: no picture " << name << " in " << options_.pictureFolder << std::endl;
        res.status = 404;
        res.set_content("no such picture", "text/plain");
        return;
    }
    if (!delay()) return;
    // The ending is compared case-sensitively; other names are sent as plain bytes.
    bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    send(req, res, data, png ? "image/png" : "application/octet-stream");
}

void ConfigServer::handlePage(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    if (!isSafePictureName(name)) {
        res.status = 400;
        res.set_content("bad page name", "text/plain");
        return;
    }
    if (!delay()) return;
    // The name check leaves only letters, digits, dots, underscores and hyphens, so the name needs
    // no HTML escaping.
    send(req, res, "<!doctype html><meta charset=utf-8><title>" + name + "</title><h1>" + name + "</h1>",
         "text/html; charset=utf-8");
}

}  // namespace configserver
