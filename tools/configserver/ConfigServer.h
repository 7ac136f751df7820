#pragma once
// The local configuration server of the desktop app and the tests: the init reply from a
// file, pictures from a folder, and a record of every report posted to it. Loopback only.
// Faults can be injected to see how the app copes with a bad server.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace configserver {

struct Fault {
    enum class Kind {
        None,
        Status,   // the reply carries `status` and a short text
        Short,    // a 2-byte body
        BadJson,  // a body that is not JSON
        Huge,     // the reply padded to `hugeBytes`
        Drop,     // the headers promise the whole body, half comes, then the connection closes
        Endless,  // a body that never ends
        Nested,   // a JSON body of arrays nested `nestedDepth` deep
        Corrupt,  // the body with every third byte past its first 33 flipped (a picture keeps
                  // its signature and header, its data is damaged)
    };
    Kind kind = Kind::None;
    int status = 500;
    size_t hugeBytes = 32u * 1024 * 1024;
    size_t nestedDepth = 100000;

    // "500" (any status 100..599), "status=500", "short", "badjson", "huge", "huge=BYTES",
    // "drop", "endless", "nested", "nested=DEPTH", "corrupt", "none". False for anything else.
    static bool parse(const std::string& text, Fault* out);
    std::string describe() const;
};

struct Options {
    std::string bind = "127.0.0.1";
    int port = 2021;  // 0: any free port
    std::string replyFile;
    std::string pictureFolder;
    std::string logFile;  // every posted body is appended here; empty: none
    bool echo = true;     // and printed on stdout
    std::chrono::milliseconds latency{0};
    Fault fault;
    // Only requests whose path starts with this get the fault; empty: every request.
    std::string faultPath;
    // A client silent this long while sending its request, or not reading its reply, is
    // dropped; the app's requests come whole, so a second is ample on loopback.
    std::chrono::milliseconds readTimeout{1000};
    std::chrono::milliseconds writeTimeout{5000};
    // Connections served at once: a client trickling faster than the read limit holds one.
    int workers = 64;
};

class ConfigServer {
public:
    static constexpr const char* kInitPath = "/rpc/mobile/other/main/init/v2";
    static constexpr const char* kPicturePrefix = "/img/";
    static constexpr const char* kBasePlaceholder = "${base}";

    struct Received {
        std::string path;
        std::string body;
    };

    explicit ConfigServer(Options options);
    ~ConfigServer();
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Loads the reply, binds and starts serving on a thread. False with a reason on failure.
    bool start(std::string* error);
    // Ends every reply in progress (also endless and delayed ones) and stops serving.
    void stop();
    bool running() const { return thread_.joinable(); }

    int port() const { return port_; }
    // "http://<bind>:<port>", what "${base}" in the reply file becomes.
    std::string baseAddress() const;

    // Every body posted so far (init calls and reports), in arrival order.
    std::vector<Received> received() const;
    std::vector<Received> receivedOn(const std::string& path) const;

    void setFault(const Fault& fault, const std::string& faultPath = std::string());
    void setLatency(std::chrono::milliseconds latency);

    // 127.0.0.0/8, ::1 and "localhost".
    static bool isLoopbackAddress(const std::string& address);
    // A picture name: one plain component of letters, digits, '.', '_' and '-', not
    // starting with '.'.
    static bool isSafePictureName(const std::string& name);

private:
    void handleInit(const httplib::Request& req, httplib::Response& res);
    void handlePicture(const httplib::Request& req, httplib::Response& res);
    void handlePage(const httplib::Request& req, httplib::Response& res);
    void handleReport(const httplib::Request& req, httplib::Response& res);
    // The reply text, the file read again so edits apply; the last good text if unreadable.
    std::string replyText();
    void record(const std::string& path, const std::string& body);
    // Waits out the latency; false when the server stops meanwhile.
    bool delay();
    // Sends `body` with `type` through the fault in force for this path.
    void send(const httplib::Request& req, httplib::Response& res, const std::string& body, const char* type);
    bool stopping() const { return stopping_.load(); }

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string lastReply_;
    std::vector<Received> received_;
};

}  // namespace configserver
