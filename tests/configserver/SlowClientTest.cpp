// Clients that trickle their request a byte at a time must not keep the server from
// answering everyone else: real sockets on loopback, the server's limits set from the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Support.h"

using configserver::ConfigServer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Connections that send the start of a request's headers, one byte every `interval`, until
// told to stop; each notes when the server was done with it.
class Tricklers {
public:
    Tricklers(int port, int count, milliseconds interval) : interval_(interval) {
        for (int i = 0; i < count; ++i) {
            int fd = connectTo(port);
            EXPECT_GE(fd, 0) << "slow client " << i << " could not connect";
            if (fd >= 0) sockets_.push_back({fd, false, {}});
        }
        // Times count from here: connections past the listen backlog wait out a SYN retry.
        started_ = Clock::now();
        thread_ = std::thread([this] { run(); });
    }
    ~Tricklers() {
        stop_ = true;
        thread_.join();
        for (Socket& s : sockets_) close(s.fd);
    }
    // How many the server is done with so far, and the latest it took.
    int closed(milliseconds* latest) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        *latest = milliseconds(0);
        for (const Socket& s : sockets_) {
            if (!s.closed) continue;
            ++n;
            *latest = std::max(*latest, std::chrono::duration_cast<milliseconds>(s.closedAt - started_));
        }
        return n;
    }
    int count() const { return static_cast<int>(sockets_.size()); }

private:
    struct Socket {
        int fd;
        bool closed;
        Clock::time_point closedAt;
    };
    void run() {
        static const std::string kHeaders = std::string("POST ") + ConfigServer::kInitPath +
                                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(4096, 'a');
        for (size_t sent = 0; !stop_; ++sent) {
            for (Socket& s : sockets_) sendOne(s, kHeaders[sent % kHeaders.size()]);
            for (auto until = Clock::now() + interval_; !stop_ && Clock::now() < until;)
                std::this_thread::sleep_for(milliseconds(5));
        }
    }
    void sendOne(Socket& s, char byte) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s.closed) return;
        char reply[512];
        // The server is done with it once it answers (an error reply), closes or resets it.
        ssize_t got = recv(s.fd, reply, sizeof reply, MSG_DONTWAIT);
        bool gone = got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        if (!gone) gone = ::send(s.fd, &byte, 1, MSG_NOSIGNAL) != 1;
        if (gone) {
            s.closed = true;
            s.closedAt = Clock::now();
        }
    }

    milliseconds interval_;
    Clock::time_point started_;
    std::vector<Socket> sockets_;
    mutable std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class SlowClients : public ::testing::Test {
protected:
    void start(configserver::Options options) {
        server = std::make_unique<ConfigServer>(std::move(options));
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    // The time a whole-request client waits for the init reply (once the tricklers are in).
    milliseconds timeToAnswer() {
        auto started = Clock::now();
        cstest::Reply r = http.post(server->baseAddress() + ConfigServer::kInitPath, "os=android");
        EXPECT_TRUE(r.succeed) << r.error;
        EXPECT_EQ(r.code, 200);
        return std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    }
    void settle() { std::this_thread::sleep_for(milliseconds(100)); }

    cstest::TempFolder pictures;
    cstest::ClientDriver http;
    std::unique_ptr<ConfigServer> server;
};

// The reply takes a few milliseconds on loopback; this leaves room for a loaded machine (a
// starved server answers nobody, however long one waits).
const milliseconds kAnswerBound(5000);

TEST_F(SlowClients, ClientsSilentPastTheReadLimitAreDroppedAndTheRestAnswered) {
    // The shape of a byte every 2 s against a 1 s limit, ten times faster.
    configserver::Options o = cstest::quietOptions(pictures.path());
    o.readTimeout = milliseconds(100);
    o.workers = 8;
    start(o);
    Tricklers slow(server->port(), 16, milliseconds(200));
    settle();
    EXPECT_LT(timeToAnswer(), kAnswerBound);

    milliseconds latest(0);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (slow.closed(&latest) < slow.count() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(slow.closed(&latest), slow.count()) << "slow clients the server kept";
    // Each is dropped at its first silence past the limit, waiting for a free worker at most
    // as long as the ones before it took.
    EXPECT_LT(latest, milliseconds(3000));
}

TEST_F(SlowClients, ClientsTricklingWithinTheReadLimitDoNotStarveTheRest) {
    // Under the limit they keep their connection; the default workers outnumber them.
    // A limit far above their pace, so a loaded machine's late trickle is not taken for silence.
    configserver::Options o = cstest::quietOptions(pictures.path());
    o.readTimeout = std::chrono::seconds(3);
    start(o);
    Tricklers slow(server->port(), 32, milliseconds(50));
    settle();
    for (int i = 0; i < 3; ++i) EXPECT_LT(timeToAnswer(), kAnswerBound) << "request " << i;
    milliseconds latest(0);
    EXPECT_EQ(slow.closed(&latest), 0) << "clients within the limit must be served, not cut";
}

}  // namespace
