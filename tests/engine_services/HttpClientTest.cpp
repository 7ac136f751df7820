// The real client against a real server on 127.0.0.1, with the faults a server can show.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "HeadlessDriver.h"
#include "Support.h"
#include "services/HttpClient.h"

using namespace engine;

namespace {

// A port nobody listens on: bound, then closed.
int closedPort() {
    // The address is zeroed, so bind is asked for port 0 and the system picks a free one, which
    // getsockname then reads back. As listen is not called and the socket is closed, a connection
    // to that port is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// What a response callback saw, copied out for checking after the frame. The callback holds a
// reference to it, so a Reply must outlive its request. calls is counted rather than flagged,
// which makes a second delivery visible.
struct Reply {
    int calls = 0;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string error;
    std::thread::id thread;
    double frameTime = -1;
};

// A real httplib server listens on its own thread while the test thread acts as the main thread
// and steps the client's frames. The mutex guards what the two sides share: received, heldWaiting
// and released. Tests use /held to keep replies back until release(), which lets them set the
// order of events without sleeping.
class HttpClientServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Locked just for the copy, since this runs on a server thread while the test
                // reads received from its own.
                std::lock_guard<std::mutex> lock(mutex);
                received = req.body;
            }
            res.set_content(req.body, "application/octet-stream");
        });
        server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.Get("/status500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        // Reports its arrival, then blocks until release(). Waiting gives up the mutex, so several
        // requests can be held at once. The 20 s limit keeps a handler from blocking for good if
        // no release comes.
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex);
            ++heldWaiting;
            // Tests waiting for arrivals and handlers waiting for release share this condition
            // variable, so everyone is woken and rechecks its own condition.
            heldChanged.notify_all();
            heldChanged.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
            res.set_content("late", "text/plain");
        });
        // 2 MiB sent with its length in the header, so the size is announced before the body.
        server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2 * 1024 * 1024, 'x'), "text/plain");
        });
        // Chunked replies carry no total length, so a size cap can act only on the bytes as they
        // arrive.
        server.Get("/huge-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // offset is what has been written so far: 64 blocks of 64 KiB reach 4 MiB and end
                // the body. A failed write returns false and stops the provider, as when the
                // client hangs up at its cap.
                if (offset >= 4u * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                std::string block(64 * 1024, 'y');
                return sink.write(block.data(), block.size());
            });
        });
        // Bound on the test thread, so the port is known and checked before the server thread
        // starts.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
        client = HttpClient::getInstance();
    }
    // The order matters. Held handlers are released first, or stopping the server could wait out
    // their 20 s limit. The client goes next, while the server is still there, and the thread is
    // joined last because destroying a joinable std::thread ends the program.
    void TearDown() override {
        release();
        HttpClient::destroyInstance();
        server.stop();
        serverThread.join();
    }
    // The flag is set under the mutex, so a handler between its check and its wait cannot miss the
    // wake-up. It is not reset: later requests to /held are answered at once.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        heldChanged.notify_all();
    }
    // Returns once n requests in total have reached /held; the count does not go down when they
    // are answered. After 10 s it returns anyway and leaves the failure to the checks that follow.
    void waitHeld(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        heldChanged.wait_for(lock, std::chrono::seconds(10), [&] { return heldWaiting >= n; });
    }
    // A port of 0 stands for the fixture's own server.
    std::string url(const std::string& path, int p = 0) const {
        return "http://127.0.0.1:" + std::to_string(p ? p : port) + path;
    }
    // Builds a request whose callback fills reply. It also checks that the client handed to the
    // callback is the fixture's, so a test that replaces the client has to update that field.
    HttpRequest* request(HttpRequest::Type type, const std::string& address, Reply& reply) {
        HttpRequest* r = HttpRequest::create();
        r->setRequestType(type);
        r->setUrl(address);
        r->setResponseCallback([this, &reply](HttpClient* c, HttpResponse* res) {
            EXPECT_EQ(c, client);
            ++reply.calls;
            reply.succeed = res->isSucceed();
            reply.code = res->getResponseCode();
            reply.body = res->getResponseDataString();
            reply.error = res->getErrorBuffer();
            reply.thread = std::this_thread::get_id();
            reply.frameTime = driver.now();
        });
        return r;
    }
    // Runs frames until `done` holds; waits for the worker between frames, never for long.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(15)) {
        // The limit is checked between waits of at most 200 ms, so a reply that does not come
        // gives false instead of a hang. The wait's own result is ignored, because only a step
        // delivers and done() decides.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            client->waitForReply(std::chrono::milliseconds(200));
            driver.step();
        }
        return true;
    }

    HeadlessDriver driver;
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    HttpClient* client = nullptr;
    std::mutex mutex;
    std::condition_variable heldChanged;
    int heldWaiting = 0;
    bool released = false;
    // The body as the server got it. Comparing it apart from the echoed reply tells whether the
    // sending or the receiving side changed bytes.
    std::string received;
};

TEST_F(HttpClientServer, PostBodyArrivesByteForByteAndTheReplyComesInAFrame) {
    std::string body;
    // Every byte value once, starting with zero, so any handling as a C string would cut the body
    // to nothing.
    for (int i = 0; i < 256; ++i) body += static_cast<char>(i);
    // Characters that form encoding would rewrite, and some multi-byte UTF-8, must arrive
    // unchanged too.
    body += "os=android&package_name=com.example&language=korean 한국어 = & ?";
    body += std::string(6000, 'z');  // past curl's small-body shortcut, under the server's form limit
    Reply reply;
    HttpRequest* r = request(HttpRequest::Type::POST, url("/echo"), reply);
    r->setRequestData(body);
    client->send(r);
    // The reply waits for the frame loop: nothing is delivered from the worker.
    ASSERT_TRUE(client->waitForReply(std::chrono::seconds(10)));
    // The reply is already in at this point, yet the callback must not have run.
    EXPECT_EQ(reply.calls, 0);
    driver.step();
    ASSERT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.thread, std::this_thread::get_id());
    EXPECT_TRUE(reply.succeed) << reply.error;
    EXPECT_EQ(reply.code, 200);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes rather than thousands
        // of binary bytes.
        EXPECT_TRUE(received == body) << received.size() << " bytes arrived of " << body.size();
    }
    EXPECT_TRUE(reply.body == body) << reply.body.size() << " bytes came back of " << body.size();
    EXPECT_EQ(client->getPendingCount(), 0u);
}

TEST_F(HttpClientServer, FaultsComeBackAsFailuresOnTheMainThread) {
    struct Fault {
        const char* name;
        std::string address;
        HttpClient::Settings settings;
        // 0 where no HTTP status arrived. The over-cap rows expect 200, since the status line
        // comes before the body that is refused.
        long code;
        // Part of the expected message. Some leave out the first letter so that its case does not
        // matter: "onnect" fits both "Connect" and "connect". An empty text matches anything, so
        // for that row the check for a non-empty error does the work.
        const char* errorWords;
    };
    HttpClient::Settings defaults;
    HttpClient::Settings shortWait = defaults;
    // /held does not answer until released, so any total limit below its 20 s has to expire; 300
    // ms keeps the test quick.
    shortWait.totalTimeout = std::chrono::milliseconds(300);
    HttpClient::Settings smallCap = defaults;
    // 1 MiB is the 1048576 named in the expected message, and lies below both the 2 MiB and the 4
    // MiB replies.
    smallCap.maxBodyBytes = 1024 * 1024;
    const std::vector<Fault> faults = {
        {"server error", url("/status500"), defaults, 500, "HTTP 500"},
        {"refused", url("/ok", closedPort()), defaults, 0, "onnect"},
        {"time-out", url("/held"), shortWait, 0, "imed out"},
        {"body over the cap", url("/huge"), smallCap, 200, "larger than 1048576"},
        {"chunked body over the cap", url("/huge-chunked"), smallCap, 200, "larger than 1048576"},
        {"not a web address", "file:///etc/hostname", defaults, 0, ""},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        support::LogCapture logs;
        // Set before the send, so that this row's request runs under its own limits.
        client->setSettings(fault.settings);
        Reply reply;
        client->send(request(HttpRequest::Type::GET, fault.address, reply));
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil([&] { return reply.calls > 0; }));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "hung";
        // Three more frames give a duplicate delivery the chance to show up in calls.
        driver.step(3);
        EXPECT_EQ(reply.calls, 1);
        EXPECT_FALSE(reply.succeed);
        EXPECT_EQ(reply.code, fault.code);
        EXPECT_NE(reply.error.find(fault.errorWords), std::string::npos) << reply.error;
        EXPECT_FALSE(reply.error.empty());
        EXPECT_EQ(reply.thread, std::this_thread::get_id());
        EXPECT_NE(logs.find({"http", "failed"}), "");
    }
    // The client still works after all that.
    client->setSettings(defaults);
    Reply ok;
    client->send(request(HttpRequest::Type::GET, url("/ok"), ok));
    ASSERT_TRUE(pumpUntil([&] { return ok.calls > 0; }));
    EXPECT_TRUE(ok.succeed);
    EXPECT_EQ(ok.body, "hello");
}

TEST_F(HttpClientServer, SlowRepliesDoNotHoldBackOthers) {
    Reply held[3], quick;
    for (auto& h : held) client->send(request(HttpRequest::Type::GET, url("/held"), h));
    // All three must be at the server before the quick request goes out. Otherwise it might pass
    // requests that were not yet occupying anything.
    waitHeld(3);
    client->send(request(HttpRequest::Type::GET, url("/ok"), quick));
    ASSERT_TRUE(pumpUntil([&] { return quick.calls > 0; }));
    EXPECT_TRUE(quick.succeed);
    // None of the held replies can have come, as the server has not been released.
    for (auto& h : held) EXPECT_EQ(h.calls, 0);
    release();
    // A sum of 3 could hide one reply delivered twice and one missing, but the missing one would
    // keep succeed false and fail below.
    ASSERT_TRUE(pumpUntil([&] { return held[0].calls + held[1].calls + held[2].calls == 3; }));
    for (auto& h : held) {
        EXPECT_TRUE(h.succeed);
        EXPECT_EQ(h.body, "late");
    }
}

// The frame a reply is delivered in is the one after its request's, whether the server
// answers in a microsecond or a second: the same inputs then give the same frames.
TEST_F(HttpClientServer, ReplyComesInTheFrameAfterItsRequestHoweverQuickTheServer) {
    auto frameNow = [] { return Director::getInstance()->getTotalFrames(); };
    struct Case {
        const char* name;
        // Sends `send` at the moment the case is about; the frame it was sent in.
        std::function<unsigned long(const std::function<void()>& send)> sendAt;
    };
    const std::vector<Case> cases = {
        {"from a timer inside a frame",
         [&](const std::function<void()>& send) {
             // The scheduled callback holds this and send by reference, so it has to run within
             // the single step below. If it did not, the 0 returned would fail the assertion on
             // sentIn.
             unsigned long sentIn = 0;
             Director::getInstance()->getScheduler()->schedule(
                 [&](float) {
                     send();
                     sentIn = frameNow();
                     // The quickest server there is: the reply is in before the frame goes on.
                     EXPECT_TRUE(client->waitForReply(std::chrono::seconds(10)));
                 },
                 this, 0, 0, 0, false, "send");
             driver.step();
             return sentIn;
         }},
        {"between frames",
         [&](const std::function<void()>& send) {
             send();
             // Outside a step this is the number of the last frame run, so the next step is sentIn
             // + 1 here as well.
             return frameNow();
         }},
        {"from another reply's callback",
         [&](const std::function<void()>& send) {
             // Also serves as the loop's flag. It works because a frame has already run, so the
             // frame number stored by the callback cannot be 0.
             unsigned long sentIn = 0;
             HttpRequest* first = HttpRequest::create();
             first->setUrl(url("/ok"));
             first->setResponseCallback([&](HttpClient*, HttpResponse*) {
                 send();
                 sentIn = frameNow();
                 // The second reply is in before the first one's callback returns. A client that
                 // kept delivering until its queue was empty would hand it over in this same frame
                 // and fail the test.
                 EXPECT_TRUE(client->waitForReply(std::chrono::seconds(10)));
             });
             client->send(first);
             while (sentIn == 0) {
                 EXPECT_TRUE(client->waitForAllReplies(std::chrono::seconds(10)));
                 driver.step();
             }
             return sentIn;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the frame counter above 0, which leaves 0 free to mean "not sent".
        driver.step();
        unsigned long deliveredIn = 0;
        int calls = 0;
        HttpRequest* r = HttpRequest::create();
        r->setUrl(url("/ok"));
        r->setResponseCallback([&](HttpClient*, HttpResponse* res) {
            EXPECT_TRUE(res->isSucceed());
            ++calls;
            deliveredIn = frameNow();
        });
        const unsigned long sentIn = c.sendAt([&] { client->send(r); });
        ASSERT_GT(sentIn, 0u);
        // One frame is enough for delivery; the others would reveal a late or repeated one. For
        // example, a request sent in frame 7 must be delivered in frame 8, with calls still 1
        // after the third step.
        for (int i = 0; i < 3; ++i) {
            // The wait the drivers do before each frame.
            ASSERT_TRUE(client->waitForAllReplies(std::chrono::seconds(10)));
            driver.step();
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(deliveredIn, sentIn + 1);
    }
}

// Replies that are in by the same frame come in the order their requests were sent, not
// in the order the server finished them.
TEST_F(HttpClientServer, RepliesOfOneFrameComeInTheOrderSent) {
    std::vector<std::string> order;
    auto send = [&](const std::string& path) {
        HttpRequest* r = HttpRequest::create();
        r->setUrl(url(path));
        // path is copied because the parameter is gone when the callback runs, while order is
        // shared by both requests.
        r->setResponseCallback([&order, path](HttpClient*, HttpResponse*) { order.push_back(path); });
        client->send(r);
    };
    send("/held");
    // With /held known to be blocked at the server, the reply that comes in first must be that of
    // /ok, although it was sent second.
    waitHeld(1);
    send("/ok");
    ASSERT_TRUE(client->waitForReply(std::chrono::seconds(10)));  // the second one's
    release();
    // Both replies have to be in before the single step; otherwise they would fall into different
    // frames and the order would prove nothing.
    ASSERT_TRUE(client->waitForAllReplies(std::chrono::seconds(10)));
    driver.step();
    EXPECT_EQ(order, (std::vector<std::string>{"/held", "/ok"}));
}

// The requester goes away before its reply: the reply is dropped, its callback never runs.
TEST_F(HttpClientServer, ReplyForAGoneRequesterIsDropped) {
    struct Requester {
        int replies = 0;
    };
    auto gone = std::make_shared<Requester>();
    auto alive = std::make_shared<Requester>();
    for (auto* owner : {&gone, &alive}) {
        // The callback takes a plain pointer. Capturing the shared_ptr would keep the requester
        // alive through its own request, and it could not go away before the reply.
        Requester* raw = owner->get();
        HttpRequest* r = HttpRequest::create();
        r->setUrl(url("/held"));
        r->setOwner(*owner);
        r->setResponseCallback([raw](HttpClient*, HttpResponse*) { ++raw->replies; });
        client->send(r);
    }
    // Both requests are in flight before one owner disappears, so the drop has to happen when the
    // reply comes, not at sending.
    waitHeld(2);
    gone.reset();  // a use of it would be a use after free, which the sanitizer build reports
    release();
    // Waits on the pending count, since a dropped reply makes no callback that could be counted.
    ASSERT_TRUE(pumpUntil([&] { return client->getPendingCount() == 0; }));
    EXPECT_EQ(alive->replies, 1);
}

// Shutting down with requests in flight neither waits for the server nor delivers late.
TEST_F(HttpClientServer, ShutdownWithRequestsInFlight) {
    Reply reply;
    HttpRequest* r = request(HttpRequest::Type::GET, url("/held"), reply);
    // The test's own reference, which keeps the request readable after the client is gone. The
    // count of 1 checked below is this one, given back by the final release.
    r->retain();
    client->send(r);
    waitHeld(1);
    auto started = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    // The handler is still blocked and could stay so for up to 20 s, so finishing in under 5 s
    // shows that shutdown did not wait for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The old pointer is dead. The new client also lets the frames below show that the late answer
    // does not reach its callback.
    client = HttpClient::getInstance();
    release();
    driver.step(3);
    EXPECT_EQ(reply.calls, 0);
    EXPECT_EQ(r->getReferenceCount(), 1u) << "the client kept the request";
    r->release();
}

}  // namespace

namespace {

// A reply handler may shut the client down; the replies behind it are dropped, not sent
// to a freed client.
TEST_F(HttpClientServer, HandlerMayShutTheClientDown) {
    int calls = 0;
    for (int i = 0; i < 3; ++i) {
        HttpRequest* r = HttpRequest::create();
        r->setUrl(url("/ok"));
        r->setResponseCallback([&calls](HttpClient*, HttpResponse*) {
            ++calls;
            // Destroys the client from inside its own delivery, so nothing after the callback may
            // touch it.
            HttpClient::destroyInstance();
        });
        client->send(r);
    }
    // Wakes for the first reply; the other two may be in as well or still on their way. Either way
    // they must be dropped, so calls stays at 1.
    ASSERT_TRUE(client->waitForReply(std::chrono::seconds(10)));
    driver.step();
    EXPECT_EQ(calls, 1);
    client = HttpClient::getInstance();
    driver.step(3);
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// Result of the prepare step: which thread built it and how many body bytes it was given. It
// travels with the response as a pointer to const void.
struct Prepared {
    std::thread::id thread;
    size_t bytes = 0;
};

}  // namespace

TEST_F(HttpClientServer, PrepareRunsOnTheWorkerAndItsResultComesWithTheReply) {
    struct Case {
        const char* name;
        std::string address;
        // Whether the prepare function is expected to run. It should for a 2xx reply but not for
        // an error status or a failed connection.
        bool prepared;
        size_t bytes;
    };
    // The 5 bytes of the first row are the body "hello"; a row without preparation has no result
    // to measure.
    const std::vector<Case> cases = {
        {"2xx reply", url("/ok"), true, 5},
        {"server error", url("/status500"), false, 0},
        {"refused", url("/ok", closedPort()), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Atomic, because the worker raises it while the test thread reads it. It is captured by
        // reference, so the wait below must see the work finished before this pass ends.
        std::atomic<int> runs{0};
        std::shared_ptr<const Prepared> seen;
        bool delivered = false;
        HttpRequest* r = HttpRequest::create();
        r->setUrl(c.address);
        r->setPrepare([&runs](const std::vector<char>& body) -> std::shared_ptr<const void> {
            ++runs;
            auto p = std::make_shared<Prepared>();
            p->thread = std::this_thread::get_id();
            p->bytes = body.size();
            return p;
        });
        r->setResponseCallback([&](HttpClient*, HttpResponse* res) {
            delivered = true;
            // The cast must name the type that the prepare function built, as const void carries
            // no type to check against. The copied shared_ptr keeps the result alive after the
            // callback.
            seen = std::static_pointer_cast<const Prepared>(res->getPrepared());
        });
        client->send(r);
        // The work is done before the reply waits for its frame.
        ASSERT_TRUE(client->waitForAllReplies(std::chrono::seconds(10)));
        // Checked before the step: preparation is already done, while the callback has not run
        // yet.
        EXPECT_EQ(runs.load(), c.prepared ? 1 : 0);
        EXPECT_FALSE(delivered);
        driver.step();
        ASSERT_TRUE(delivered);
        ASSERT_EQ(seen != nullptr, c.prepared);
        // For the failed rows a null result is the expected one, and there is nothing further to
        // read.
        if (!seen) continue;
        EXPECT_NE(seen->thread, std::this_thread::get_id()) << "the frame did not wait for it";
        EXPECT_EQ(seen->bytes, c.bytes);
    }
}
