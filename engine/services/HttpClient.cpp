/*
 * Sends HTTP requests on one worker thread with libcurl and hands the replies back on the main
 * thread. send copies a request into a Job and queues it; workerLoop runs the transfer and leaves
 * a Result; dispatchReplies, hooked into each frame, matches it to the pending request by id and
 * calls the callback. mutex_ guards what both threads touch: jobs_, results_, settings_ and quit_,
 * while pending_ and recorded_ belong to the main thread. With source_ set, recorded replies take
 * the network's place but leave through the same dispatch.
 */
#include "services/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "core/Director.h"
#include "core/Log.h"
#include "core/SessionTap.h"

namespace engine {

namespace {
HttpClient* g_client = nullptr;
std::once_flag g_curlInit;

void httpFrame(float) {
    if (g_client) g_client->dispatchReplies();
}
}  // namespace

// Everything the worker needs, copied from the request on the main thread: the worker
// never touches a Ref.
struct HttpClient::Job {
    uint64_t id = 0;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    HttpRequest::Prepare prepare;
    // Timeouts and body cap as they were when the request was sent; a later setSettings does not
    // reach this job.
    Settings settings;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<char> reply;
    bool overflow = false;
    char error[CURL_ERROR_SIZE] = {0};
};

// Carries one outcome to dispatchReplies. From the worker, a status outside 200 to 299 keeps its
// body beside the error text, while a transfer that broke off has an error and no body.
struct HttpClient::Result {
    uint64_t id = 0;
    bool succeed = false;
    long code = 0;
    std::vector<char> body;
    std::string error;
    std::shared_ptr<const void> prepared;
};

namespace {
// On the worker. The library throws nothing to its callers; a Prepare that runs out of
// memory leaves the reply without its result, which the requester takes as a failure.
std::shared_ptr<const void> runPrepare(const HttpRequest::Prepare& prepare, const std::vector<char>& body) {
    try {
        return prepare(body);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

HttpRequest* HttpRequest::create() {
    auto* r = new HttpRequest();
    r->autorelease();
    return r;
}

HttpClient* HttpClient::getInstance() {
    if (!g_client) g_client = new HttpClient();
    return g_client;
}

HttpClient* HttpClient::peekInstance() { return g_client; }

// Called from inside a callback, it only marks the client, since dispatchReplies is still running
// on it and deletes it at the end. g_client is cleared at once, so getInstance makes a new client
// meanwhile.
void HttpClient::destroyInstance() {
    HttpClient* c = g_client;
    if (!c) return;
    g_client = nullptr;
    if (c->dispatching_)
        c->destroyAfterDispatch_ = true;
    else
        delete c;
}

HttpClient::HttpClient() {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { workerLoop(); });
}

// The order matters: raise the flag, wake the worker from its poll, join it, and free multi_ when
// nothing uses it any more. Requests still queued or under way get no callback.
HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::setSettings(const Settings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
    // With less than 1 the worker would never take a job from the queue.
    if (settings_.maxInFlight < 1) settings_.maxInFlight = 1;
}

HttpClient::Settings HttpClient::getSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

// mutex_ is not recursive, so it is left to getSettings and setSettings to lock it in turn.
void HttpClient::setTimeoutForConnect(int seconds) {
    Settings s = getSettings();
    s.connectTimeout = std::chrono::seconds(seconds);
    setSettings(s);
}

void HttpClient::setTimeoutForRead(int seconds) {
    Settings s = getSettings();
    s.totalTimeout = std::chrono::seconds(seconds);
    setSettings(s);
}

bool HttpClient::isUsableAddress(const std::string& url) {
    // A NUL inside would cut the address short at c_str, and a different one would be checked.
    if (url.empty() || url.find('\0') != std::string::npos) return false;
    CURLU* u = curl_url();
    if (!u) return false;
    // The parser the transfer itself uses, guessing the scheme as the transfer does.
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK;
    char* scheme = nullptr;
    ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
         (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    curl_free(scheme);
    curl_url_cleanup(u);
    return ok;
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    auto job = std::make_unique<Job>();
    job->id = nextId_++;
    job->type = request->getRequestType();
    job->url = request->getUrl();
    job->body = request->getRequestData();
    job->headers = request->getHeaders();
    job->prepare = request->getPrepare();
    Director* director = Director::getInstance();
    // The reference keeps the request alive until its reply is dispatched, and the frame number
    // holds back a reply that arrives within the same frame.
    pending_.emplace(job->id, Pending{RefPtr<HttpRequest>(request), director->getTotalFrames()});
    director->addFrameHook("engine.http", httpFrame);
    if (source_) {
        sendRecorded(job->id, request);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job->settings = settings_;
        jobs_.push_back(std::move(job));
    }
    // Without this a job could wait up to a second for the worker's poll to return.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// active is touched by this thread alone and needs no lock. Each round takes new jobs, lets
// libcurl move data, turns finished transfers into results and then sleeps until something
// happens.
void HttpClient::workerLoop() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Job>> active;

    auto start = [&](std::unique_ptr<Job> job) {
        CURL* e = curl_easy_init();
        if (!e) {
            auto r = std::make_unique<Result>();
            r->id = job->id;
            r->error = "cannot create a transfer";
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(std::move(r));
            resultReady_.notify_all();
            return;
        }
        // From here libcurl is given pointers into the job. They survive the move into active
        // because the Job itself stays where it is on the heap.
        job->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, job->url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Only web addresses: a reply naming file:// or another scheme is not followed.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is therefore reported as a failure, such as HTTP 302 with its body.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job->settings.connectTimeout.count()));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(job->settings.totalTimeout.count()));
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job->settings.maxBodyBytes));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->error);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* j = static_cast<Job*>(user);
            size_t n = size * count;
            // The server's length header can lie or be absent: count what arrives.
            if (j->reply.size() + n > j->settings.maxBodyBytes) {
                // Accepting fewer bytes than offered makes libcurl end the transfer with a write
                // error; the flag lets the loop name the real cause. With a cap of 1000 and 900
                // held, 100 more are taken and 101 are not.
                j->overflow = true;
                return 0;
            }
            j->reply.insert(j->reply.end(), data, data + n);
            return n;
        });
        curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
        // No 100-continue round trip: some servers never answer it.
        job->headerList = curl_slist_append(job->headerList, "Expect:");
        for (const auto& h : job->headers) job->headerList = curl_slist_append(job->headerList, h.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->headerList);
        if (job->type == HttpRequest::Type::POST) {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, job->body.empty() ? "" : job->body.data());
        }
        curl_multi_add_handle(multi, e);
        active.emplace(e, std::move(job));
    };

    for (;;) {
        // Jobs are started after the lock is released, because start locks mutex_ itself when it
        // fails. With a limit of 4 and 3 active, one job is taken and the rest wait their turn.
        std::vector<std::unique_ptr<Job>> incoming;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_) break;
            while (!jobs_.empty() && static_cast<int>(active.size() + incoming.size()) < settings_.maxInFlight) {
                incoming.push_back(std::move(jobs_.front()));
                jobs_.pop_front();
            }
        }
        for (auto& job : incoming) start(std::move(job));

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Copied out now: msg is no longer valid once the handle is removed from multi.
            CURL* e = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = active.find(e);
            if (it == active.end()) continue;
            std::unique_ptr<Job> job = std::move(it->second);
            active.erase(it);
            auto r = std::make_unique<Result>();
            r->id = job->id;
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r->code);
            // Tested first, as an overflow also arrives as a write error in code.
            if (job->overflow || code == CURLE_FILESIZE_EXCEEDED) {
                r->error = "reply body larger than " + std::to_string(job->settings.maxBodyBytes) + " bytes";
            } else if (code != CURLE_OK) {
                r->error = job->error[0] ? job->error : curl_easy_strerror(code);
            } else if (r->code < 200 || r->code > 299) {
                r->error = "HTTP " + std::to_string(r->code);
                r->body = std::move(job->reply);
            } else {
                r->succeed = true;
                r->body = std::move(job->reply);
                // Runs without the lock, so the main thread is not held up, but other transfers
                // wait for it on this thread.
                if (job->prepare) r->prepared = runPrepare(job->prepare, r->body);
            }
            curl_multi_remove_handle(multi, e);
            curl_easy_cleanup(e);
            curl_slist_free_all(job->headerList);
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(std::move(r));
            resultReady_.notify_all();
        }
        // Sleeps for at most a second. A wakeup sent before the poll begins is not lost: the poll
        // then returns at once.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    for (auto& a : active) {
        curl_multi_remove_handle(multi, a.first);
        curl_easy_cleanup(a.first);
        curl_slist_free_all(a.second->headerList);
    }
}

void HttpClient::sendRecorded(uint64_t id, const HttpRequest* request) {
    RecordedReply reply;
    // Without a recorded reply the request stays pending and gets no callback.
    if (!source_(id, request->getUrl(), &reply)) return;
    auto r = std::make_unique<Result>();
    r->id = id;
    r->succeed = reply.succeed;
    r->code = reply.code;
    r->body = std::move(reply.body);
    r->error = std::move(reply.error);
    // A recorded body keeps to the cap a live one meets.
    if (r->body.size() > settings_.maxBodyBytes) {
        r->succeed = false;
        r->body.clear();
        r->error = "reply body larger than " + std::to_string(settings_.maxBodyBytes) + " bytes";
    }
    // Played back on the main thread: the frame waits for it, as nobody's frame counts here.
    if (r->succeed && request->getPrepare()) r->prepared = runPrepare(request->getPrepare(), r->body);
    recorded_[id] = {reply.frame, std::move(r)};
}

void HttpClient::takeDueRecorded(unsigned long frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = recorded_.begin(); it != recorded_.end();) {
        // A reply whose recorded frame has already passed is due as well, so none is skipped.
        if (it->second.first > frame) {
            ++it;
            continue;
        }
        results_.push_back(std::move(it->second.second));
        it = recorded_.erase(it);
    }
}

void HttpClient::dispatchReplies() {
    const unsigned long frame = Director::getInstance()->getTotalFrames();
    if (!recorded_.empty()) takeDueRecorded(frame);
    std::vector<std::unique_ptr<Result>> results;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<std::unique_ptr<Result>> later;
        for (auto& r : results_) {
            auto it = pending_.find(r->id);
            if (it == pending_.end()) continue;
            // Sent in this frame: it waits for the next one, or a quick server would
            // decide the frame the app sees it in.
            if (it->second.sentInFrame == frame)
                later.push_back(std::move(r));
            else
                results.push_back(std::move(r));
        }
        results_.swap(later);
    }
    // Ids grow with each send: the order of arrival on the worker does not count.
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    dispatching_ = true;
    for (auto& r : results) {
        auto it = pending_.find(r->id);
        if (it == pending_.end()) continue;
        RefPtr<HttpRequest> request = it->second.request;
        // Erased before the callback, which may send the same request again; the local reference
        // keeps it alive meanwhile.
        pending_.erase(it);
        // The tap is told before the owner is checked, so it also gets replies nobody takes any
        // more.
        if (SessionTap* tap = sessionTap()) tap->reply(r->id, request->getUrl(), r->succeed, r->code, r->body, r->error);
        if (request->isOwnerGone()) continue;
        if (!r->succeed)
            log("http: %s failed: %s", loggable(request->getUrl(), 300).c_str(), loggable(r->error, 300).c_str());
        HttpResponse response;
        response.request_ = request.get();
        response.succeed_ = r->succeed;
        response.code_ = r->code;
        response.body_ = std::move(r->body);
        response.error_ = std::move(r->error);
        response.prepared_ = std::move(r->prepared);
        // A copy: the callback may replace itself on the request.
        HttpRequest::Callback callback = request->getResponseCallback();
        if (callback) callback(this, &response);
        if (destroyAfterDispatch_) break;
    }
    dispatching_ = false;
    // Has to be the last use of the object.
    if (destroyAfterDispatch_) delete this;
}

bool HttpClient::waitForAllReplies(std::chrono::milliseconds limit) {
    // Played back, the replies are in already (or never come, as in the recording).
    if (source_) return true;
    // Read without the lock, as only the main thread changes pending_ and it is the one waiting
    // here. With nothing pending the wait ends at once with true; false means the limit passed.
    const size_t inFlight = pending_.size();
    std::unique_lock<std::mutex> lock(mutex_);
    return resultReady_.wait_for(lock, limit, [this, inFlight] { return results_.size() >= inFlight; });
}

// Waits but delivers nothing: the result stays in results_ for the next dispatchReplies. One
// already there gives true at once.
bool HttpClient::waitForReply(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return resultReady_.wait_for(lock, limit, [this] { return !results_.empty(); });
}

}  // namespace engine
