#pragma once
// HTTP requests on one worker thread (libcurl), replies delivered on the main thread in
// the frame loop. Time-outs and a body cap keep a dead or hostile server from hanging or
// flooding the app.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Ref.h"

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;
    // Work on a reply's bytes that the frame must not wait for (checking a picture,
    // parsing a reply): run on the worker thread once a 2xx body is in, before the reply
    // is queued. It sees only the bytes and must touch nothing of the main thread; what it
    // returns travels with the reply (HttpResponse::getPrepared).
    using Prepare = std::function<std::shared_ptr<const void>(const std::vector<char>& body)>;

    static HttpRequest* create();

    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }
    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }
    // The POST body, sent byte for byte.
    void setRequestData(const char* data, size_t size) { body_.assign(data, data + size); }
    void setRequestData(const std::string& data) { body_.assign(data.begin(), data.end()); }
    const std::vector<char>& getRequestData() const { return body_; }
    // Extra header lines, "Name: value".
    void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
    const std::vector<std::string>& getHeaders() const { return headers_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }
    void setResponseCallback(Callback callback) { callback_ = std::move(callback); }
    const Callback& getResponseCallback() const { return callback_; }
    void setPrepare(Prepare prepare) { prepare_ = std::move(prepare); }
    const Prepare& getPrepare() const { return prepare_; }
    // The reply is dropped, callback not called, once this owner has expired: a requester
    // that may die first keeps a shared_ptr and hands its weak side here.
    void setOwner(std::weak_ptr<const void> owner) {
        owner_ = std::move(owner);
        hasOwner_ = true;
    }
    bool isOwnerGone() const { return hasOwner_ && owner_.expired(); }

private:
    HttpRequest() = default;
    Type type_ = Type::GET;
    std::string url_;
    std::vector<char> body_;
    std::vector<std::string> headers_;
    std::string tag_;
    Callback callback_;
    Prepare prepare_;
    std::weak_ptr<const void> owner_;
    bool hasOwner_ = false;
};

class HttpResponse {
public:
    HttpRequest* getHttpRequest() const { return request_; }
    // True for a completed exchange with a 2xx status.
    bool isSucceed() const { return succeed_; }
    long getResponseCode() const { return code_; }
    const std::vector<char>* getResponseData() const { return &body_; }
    std::string getResponseDataString() const { return std::string(body_.begin(), body_.end()); }
    // Why it failed: the transfer error, or "HTTP <status>".
    const std::string& getErrorBuffer() const { return error_; }
    // What the request's Prepare returned; null without one, for a failed exchange, or
    // when it could not finish.
    const std::shared_ptr<const void>& getPrepared() const { return prepared_; }

private:
    friend class HttpClient;
    HttpRequest* request_ = nullptr;
    bool succeed_ = false;
    long code_ = 0;
    std::vector<char> body_;
    std::string error_;
    std::shared_ptr<const void> prepared_;
};

class HttpClient {
public:
    struct Settings {
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds totalTimeout{30000};
        size_t maxBodyBytes = 8u * 1024 * 1024;
        int maxInFlight = 8;
    };

    static HttpClient* getInstance();
    // The client if it exists, without making one.
    static HttpClient* peekInstance();
    // Stops the worker; replies not yet delivered are dropped.
    static void destroyInstance();

    void setSettings(const Settings& settings);
    Settings getSettings() const;
    void setTimeoutForConnect(int seconds);
    void setTimeoutForRead(int seconds);

    // Whether the client can fetch this address at all: one it parses as a URL, with the
    // http or https scheme (or none, taken as http). Anything else fails every time.
    static bool isUsableAddress(const std::string& url);

    // Queues the request (retained until its reply is delivered or dropped).
    void send(HttpRequest* request);
    // Requests sent and not yet delivered or dropped.
    size_t getPendingCount() const { return pending_.size(); }
    // Main thread: delivers, in the order they were sent, the replies that have arrived
    // to requests sent before this frame began. The frame loop calls it. A reply never
    // comes in the frame its request was sent in, however fast the server was, so with
    // a wait for every reply before each frame (waitForAllReplies) the frame of delivery
    // is always the next one.
    void dispatchReplies();
    // Blocks until a reply is waiting for delivery or the time passes; for loops that
    // are not driven by a display (tests, tools).
    bool waitForReply(std::chrono::milliseconds limit);
    // Main thread: blocks until every request in flight has its reply waiting, so the
    // frame that delivers them does not depend on how fast the network was.
    bool waitForAllReplies(std::chrono::milliseconds limit);

    // A recorded session played back: no network. Each request takes the recorded reply
    // of its number (1 for the first sent), delivered in the recorded frame; one the
    // source has no reply for never gets one, as it never did in the recording.
    struct RecordedReply {
        unsigned long frame = 0;  // the director's frame count it is delivered in
        bool succeed = false;
        long code = 0;
        std::vector<char> body;
        std::string error;
    };
    using ReplySource = std::function<bool(uint64_t sequence, const std::string& url, RecordedReply* out)>;
    // Null goes back to the network for requests sent after.
    void setReplySource(ReplySource source) { source_ = std::move(source); }

private:
    struct Job;
    struct Result;
    HttpClient();
    ~HttpClient();
    void workerLoop();

    struct Pending {
        RefPtr<HttpRequest> request;
        unsigned long sentInFrame = 0;  // the director's frame count when it was sent
    };

    void sendRecorded(uint64_t id, const HttpRequest* request);
    void takeDueRecorded(unsigned long frame);

    Settings settings_;
    ReplySource source_;
    std::map<uint64_t, std::pair<unsigned long, std::unique_ptr<Result>>> recorded_;  // main thread only
    uint64_t nextId_ = 1;
    std::map<uint64_t, Pending> pending_;  // main thread only

    mutable std::mutex mutex_;
    std::condition_variable resultReady_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::deque<std::unique_ptr<Result>> results_;
    bool quit_ = false;
    bool dispatching_ = false;
    bool destroyAfterDispatch_ = false;
    void* multi_ = nullptr;
    std::thread worker_;
};

}  // namespace engine
