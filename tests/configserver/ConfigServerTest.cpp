// The configuration server in-process on a free loopback port, reached through the
// engine's HTTP client: the demo reply, pictures, recorded reports and injected faults.
#include <rapidjson/document.h>

#include "Support.h"

using configserver::ConfigServer;
using configserver::Fault;
using cstest::Reply;

namespace {

// The tests run a ConfigServer inside this process, send it requests through the engine's HTTP
// client and compare the replies with files, with the server's own record of requests or with an
// injected fault. The fixture gives each test a started server and an empty picture folder. A test
// that needs other options stops that server and calls startWith() again, after which addresses
// must be built anew with url(). Faults and delays are set on the running server and act on the
// requests that follow. Tests without the fixture cover name, address and fault parsing, and
// starts that must be refused.
const char* const kInitBody = "os=android&package_name=org.tavo.app&language=korean";

// The picture addresses a reply names, in the order the app queues them.
std::vector<std::string> pictureAddresses(const rapidjson::Document& doc) {
    std::vector<std::string> out;
    // Looking up a member that does not exist trips an assertion in rapidjson, so callers check
    // for parse errors first. A promotion's address is split over two members, which are joined
    // here.
    out.push_back(doc["youtube_info"]["img"].GetString());
    out.push_back(doc["more_info"]["icon"].GetString());
    for (const auto& e : doc["event_info"].GetArray()) out.push_back(e["img_url"].GetString());
    for (const auto& p : doc["popup_list"].GetArray())
        out.push_back(std::string(p["img_url"].GetString()) + p["img"].GetString());
    return out;
}

std::string lastComponent(const std::string& address) { return address.substr(address.rfind('/') + 1); }

// Bytes no text handling would keep intact.
std::string pictureBytes(const std::string& name) {
    // The lengths are given because a plain C string would end at the first zero byte. Adding the
    // name makes the contents of each picture differ, so serving the wrong file is noticed.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += std::string("\0\xff\0", 3) + name;
    return bytes;
}

class ConfigServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startWith(cstest::quietOptions(pictures.path()))); }
    // The result is returned because gtest's fatal assertions work only in functions returning
    // void; callers wrap the call in ASSERT_TRUE. Assigning the pointer destroys the previous
    // server before the new one starts.
    bool startWith(configserver::Options options) {
        server = std::make_unique<ConfigServer>(std::move(options));
        std::string error;
        bool ok = server->start(&error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    std::string url(const std::string& path) const { return server->baseAddress() + path; }

    // Members are destroyed in reverse order, so the server goes first, then the client, and the
    // folder it serves from last.
    cstest::TempFolder pictures;
    cstest::ClientDriver http;
    std::unique_ptr<ConfigServer> server;
};

TEST_F(ConfigServerTest, DemoReplyCarriesTwoEventsThreePromotionsAndTheHeaderPictures) {
    Reply reply = http.post(url(ConfigServer::kInitPath), kInitBody);
    ASSERT_TRUE(reply.succeed) << reply.error;
    rapidjson::Document doc;
    doc.Parse(reply.body.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc["status_info"]["active"].GetInt(), 1);
    EXPECT_EQ(doc["event_info"].Size(), 2u);
    EXPECT_EQ(doc["popup_list"].Size(), 3u);
    EXPECT_STRNE(doc["youtube_info"]["link"].GetString(), "");
    EXPECT_STRNE(doc["more_info"]["package"].GetString(), "");
    EXPECT_EQ(reply.body.find(ConfigServer::kBasePlaceholder), std::string::npos);

    // Every picture is on this server and has a distinct file name ending in .png.
    std::vector<std::string> addresses = pictureAddresses(doc);
    // One header picture, one icon, two events and three promotions make seven.
    ASSERT_EQ(addresses.size(), 7u);
    std::set<std::string> names;
    for (const std::string& a : addresses) {
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the address begins with this server's picture prefix.
        EXPECT_EQ(a.rfind(url(ConfigServer::kPicturePrefix), 0), 0u) << a;
        std::string name = lastComponent(a);
        // The length is tested first because size() - 4 would wrap round for a shorter name. A
        // bare ".png" does not count as a name either.
        EXPECT_EQ(name.size() > 4 ? name.substr(name.size() - 4) : "", ".png") << a;
        names.insert(name);
    }
    // The set drops duplicates, so equal sizes mean that no file name occurs twice.
    EXPECT_EQ(names.size(), addresses.size());

    // The init body is kept as it came.
    auto got = server->receivedOn(ConfigServer::kInitPath);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, kInitBody);
}

TEST_F(ConfigServerTest, EveryPictureOfTheDemoReplyIsServedByteForByte) {
    Reply reply = http.post(url(ConfigServer::kInitPath), kInitBody);
    ASSERT_TRUE(reply.succeed) << reply.error;
    rapidjson::Document doc;
    doc.Parse(reply.body.c_str());
    ASSERT_FALSE(doc.HasParseError());
    // The files are created only now, after the server has started, because their names come from
    // its reply. The server must therefore look into the folder at the time of the request.
    for (const std::string& address : pictureAddresses(doc))
        cstest::writeFile(pictures.file(lastComponent(address)), pictureBytes(lastComponent(address)));
    for (const std::string& address : pictureAddresses(doc)) {
        SCOPED_TRACE(address);
        Reply picture = http.get(address);
        EXPECT_TRUE(picture.succeed) << picture.error;
        EXPECT_EQ(picture.body, pictureBytes(lastComponent(address)));
    }
}

TEST_F(ConfigServerTest, PicturesOutsideTheFolderOrMissingAreRefused) {
    cstest::writeFile(pictures.file("here.png"), "picture");
    cstest::TempFolder outside;
    cstest::writeFile(outside.file("secret.png"), "secret");
    // The slashes are written as %2F so that the whole path arrives as a single name and is not
    // taken apart on the way.
    std::string climb = "..%2F" + std::filesystem::path(outside.path()).filename().string() + "%2Fsecret.png";
    struct Case {
        std::string path;
        long code;
    };
    // A name refused for its form, such as two dots, a leading dot or a space, expects 400. A
    // missing file expects 404, and so does the climbing path with its encoded slashes.
    for (const Case& c : std::vector<Case>{{"/img/here.png", 200},
                                           {"/img/missing.png", 404},
                                           {"/img/" + climb, 404},
                                           {"/img/%2E%2E", 400},
                                           {"/img/.hidden.png", 400},
                                           {"/img/a%20b.png", 400}}) {
        SCOPED_TRACE(c.path);
        Reply r = http.get(url(c.path));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.succeed, c.code == 200);
        // The body is searched as well as the code, so an error reply may not carry the outside
        // file's contents either.
        EXPECT_EQ(r.body.find("secret"), std::string::npos);
    }
}

TEST(ConfigServerNames, PictureNamesAreOnePlainComponent) {
    for (const char* ok : {"a.png", "event_spring.png", "A-1.PNG", "x"}) EXPECT_TRUE(ConfigServer::isSafePictureName(ok)) << ok;
    // A percent sign is refused in itself, so the function expects a name that has already been
    // decoded.
    for (const char* bad : {"", ".", "..", ".x.png", "a/b.png", "a\\b.png", "a b.png", "a\n.png", "%2e%2e"})
        EXPECT_FALSE(ConfigServer::isSafePictureName(bad)) << bad;
}

TEST_F(ConfigServerTest, ReportsAreRecordedInOrderAndLoggedOneLineEach) {
    cstest::TempFolder logs;
    // The log file is one of the options handed over at construction, so the fixture's server is
    // stopped and a new one takes its place.
    server->stop();
    configserver::Options o = cstest::quietOptions(pictures.path());
    o.logFile = logs.file("reports.log");
    ASSERT_TRUE(startWith(o));

    struct Post {
        std::string path;
        std::string body;
    };
    const std::vector<Post> posts = {
        {"/rpc/mobile/advertise/show",
         "banner=0&country=korean&home=1&list=0&os=android&package=org.tavo.app&popup=0&popup_package=org.tavo.more&"
         "language=korean"},
        {"/rpc/mobile/advertise/click",
         "banner=0&click_package=org.tavo.colors&country=english&home=0&list=0&os=android&package=org.tavo.app&"
         "popup=1&language=english"},
        {"/rpc/mobile/advertise/event",
         "country=korean&event_name=spring picnic&os=android&package=org.tavo.app&type=show&language=korean"},
        {"/", "country=korean&home=1&language=korean"},
        {"/rpc/mobile/advertise/event", "event_name=a\nPOST /rpc/mobile/advertise/click forged&type=click"},
    };
    // Each post waits for its reply before the next is sent, which is what makes the recorded
    // order predictable.
    for (const Post& p : posts) {
        Reply r = http.post(url(p.path), p.body);
        EXPECT_TRUE(r.succeed) << p.path << ": " << r.error;
    }
    auto got = server->received();
    ASSERT_EQ(got.size(), posts.size());
    for (size_t i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(got[i].path, posts[i].path);
        EXPECT_EQ(got[i].body, posts[i].body);
    }

    // One line per report: a newline in a body cannot forge a second entry.
    std::string log = cstest::readFile(o.logFile);
    std::vector<std::string> lines;
    // Only text closed by a newline counts as a line, so an entry that was not finished would make
    // the count below too small.
    for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(log.substr(at, nl - at));
    ASSERT_EQ(lines.size(), posts.size());
    EXPECT_EQ(lines[0], "POST " + posts[0].path + " " + posts[0].body);
    // The newline inside the fifth body is written as the four characters \x0a. Left as it was, it
    // would split the entry and give six lines for five posts.
    EXPECT_EQ(lines[4].rfind("POST /rpc/mobile/advertise/event event_name=a\\x0aPOST", 0), 0u) << lines[4];
}

TEST_F(ConfigServerTest, InjectedFaultsReachTheClient) {
    rapidjson::Document demo;
    std::string demoText = cstest::readFile(TAVO_DEMO_REPLY);
    demo.Parse(demoText.c_str());
    // The demo file must itself be valid, so that a reply that fails to parse below can be put
    // down to the fault.
    ASSERT_FALSE(demo.HasParseError());

    engine::HttpClient::Settings defaults = http.client()->getSettings();
    engine::HttpClient::Settings shortWait = defaults;
    // An endless body ends only by the client's time-out, so that case gets 400 milliseconds
    // instead of the default wait.
    shortWait.totalTimeout = std::chrono::milliseconds(400);
    Fault small;
    small.kind = Fault::Kind::Huge;
    small.hugeBytes = 200 * 1024;
    Fault overCap;
    overCap.kind = Fault::Kind::Huge;
    // One byte over the limit is the smallest body the client has to refuse. The other size, 200 *
    // 1024 = 204800 bytes, has to pass.
    overCap.hugeBytes = defaults.maxBodyBytes + 1;

    struct Case {
        const char* name;
        Fault fault;
        engine::HttpClient::Settings settings;
        bool succeed;
        long code;
        std::function<void(const Reply&)> check;
    };
    auto parse = [](const Reply& r) {
        rapidjson::Document d;
        d.Parse(r.body.c_str(), r.body.size());
        return !d.HasParseError() && d.IsObject();
    };
    // A text that does not parse is recorded as a failure and a default Fault is returned, since a
    // lambda with a result cannot use a fatal assertion.
    auto fault = [](const char* text) {
        Fault f;
        EXPECT_TRUE(Fault::parse(text, &f)) << text;
        return f;
    };
    // Code and success are separate: a dropped, oversized or endless reply still has code 200,
    // because the status came before the body failed. Short and broken bodies count as successes,
    // so noticing them is left to whoever reads the reply.
    const std::vector<Case> cases = {
        {"status 500", fault("500"), defaults, false, 500, [](const Reply& r) { EXPECT_EQ(r.error, "HTTP 500"); }},
        {"status 503", fault("status=503"), defaults, false, 503, nullptr},
        {"short body", fault("short"), defaults, true, 200, [](const Reply& r) { EXPECT_LE(r.body.size(), 2u); }},
        {"bad JSON", fault("badjson"), defaults, true, 200,
         [&](const Reply& r) {
             EXPECT_GT(r.body.size(), 2u);
             EXPECT_FALSE(parse(r));
         }},
        {"huge but under the cap", small, defaults, true, 200,
         [&](const Reply& r) {
             EXPECT_EQ(r.body.size(), small.hugeBytes);
             EXPECT_TRUE(parse(r)) << "padding keeps the reply JSON";
         }},
        {"huge over the cap", overCap, defaults, false, 200,
         [](const Reply& r) { EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error; }},
        {"dropped connection", fault("drop"), defaults, false, 200, [](const Reply& r) { EXPECT_NE(r.error, ""); }},
        {"endless body", fault("endless"), shortWait, false, 200,
         [](const Reply& r) { EXPECT_NE(r.error.find("imed out"), std::string::npos) << r.error; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setFault(c.fault);
        // The settings are set in every round, because the same client serves all cases and the
        // short time-out would otherwise carry over.
        http.client()->setSettings(c.settings);
        auto started = std::chrono::steady_clock::now();
        Reply r = http.post(url(ConfigServer::kInitPath), kInitBody);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(r.succeed, c.succeed) << r.error;
        EXPECT_EQ(r.code, c.code);
        if (c.check) c.check(r);
    }

    // Back to normal, the same server answers the demo reply again.
    server->setFault(Fault());
    http.client()->setSettings(defaults);
    Reply r = http.post(url(ConfigServer::kInitPath), kInitBody);
    EXPECT_TRUE(r.succeed) << r.error;
    EXPECT_TRUE(parse(r));
}

TEST_F(ConfigServerTest, FaultOnOnePathLeavesTheOthersAlone) {
    cstest::writeFile(pictures.file("p.png"), "picture");
    Fault f;
    ASSERT_TRUE(Fault::parse("500", &f));
    // The second argument limits the fault to paths with this prefix, so pictures answer 500 while
    // the init path works as usual.
    server->setFault(f, ConfigServer::kPicturePrefix);
    EXPECT_EQ(http.get(url("/img/p.png")).code, 500);
    EXPECT_TRUE(http.post(url(ConfigServer::kInitPath), kInitBody).succeed);
}

TEST_F(ConfigServerTest, NestedAndCorruptBodiesKeepTheirShape) {
    Fault nested;
    ASSERT_TRUE(Fault::parse("nested=5000", &nested));
    server->setFault(nested);
    Reply deep = http.post(url(ConfigServer::kInitPath), kInitBody);
    EXPECT_TRUE(deep.succeed);
    // The depth counts the brackets on each side, so 5000 gives a body of 10000 characters: valid
    // JSON, but very deep.
    EXPECT_EQ(deep.body, std::string(5000, '[') + std::string(5000, ']'));

    std::string picture(100, '\0');
    // Bytes 0 to 99 all differ, so a body that was shifted or reordered cannot look unchanged.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i);
    cstest::writeFile(pictures.file("p.png"), picture);
    Fault corrupt;
    ASSERT_TRUE(Fault::parse("corrupt", &corrupt));
    server->setFault(corrupt, ConfigServer::kPicturePrefix);
    Reply damaged = http.get(url("/img/p.png"));
    EXPECT_TRUE(damaged.succeed);
    ASSERT_EQ(damaged.body.size(), picture.size());
    // A PNG file starts with an 8-byte signature and a 25-byte header chunk, 33 bytes together.
    // With those intact, the damage lies in what follows.
    EXPECT_EQ(damaged.body.substr(0, 33), picture.substr(0, 33)) << "signature and header kept";
    size_t changed = 0;
    for (size_t i = 33; i < picture.size(); ++i) changed += damaged.body[i] != picture[i];
    // This is 67 / 3 rounded up: (100 - 33 + 2) / 3 = 23, as many as the positions 33, 36 and so
    // on up to 99. The number of changed bytes is checked, not their places.
    EXPECT_EQ(changed, (picture.size() - 33 + 2) / 3);
}

TEST_F(ConfigServerTest, LatencyDelaysTheReplyPastAShortTimeOut) {
    server->setLatency(std::chrono::milliseconds(1500));
    engine::HttpClient::Settings s = http.client()->getSettings();
    s.totalTimeout = std::chrono::milliseconds(300);
    http.client()->setSettings(s);
    Reply late = http.post(url(ConfigServer::kInitPath), kInitBody);
    EXPECT_FALSE(late.succeed);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(late.error.find("imed out"), std::string::npos) << late.error;

    server->setLatency(std::chrono::milliseconds(100));
    s.totalTimeout = std::chrono::seconds(10);
    http.client()->setSettings(s);
    // The steady clock is used because changes to the system time do not affect it. Only the lower
    // bound is checked, since a busy machine may take longer than the delay.
    auto started = std::chrono::steady_clock::now();
    Reply slow = http.post(url(ConfigServer::kInitPath), kInitBody);
    EXPECT_TRUE(slow.succeed) << slow.error;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
}

TEST_F(ConfigServerTest, AStoppedServerRefusesTheConnection) {
    // The address is taken while the server is still running, before stop() gives the port up.
    std::string address = url(ConfigServer::kInitPath);
    server->stop();
    Reply r = http.post(address, kInitBody);
    EXPECT_FALSE(r.succeed);
    // Code 0 means that no HTTP status arrived at all, unlike the failed replies with code 200
    // above.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.error, "");
}

TEST_F(ConfigServerTest, StopEndsRepliesInProgress) {
    // An endless body and a long delay must not hold stop() up.
    Fault f;
    ASSERT_TRUE(Fault::parse("endless", &f));
    server->setFault(f);
    engine::HttpRequest* r = engine::HttpRequest::create();
    r->setRequestType(engine::HttpRequest::Type::POST);
    r->setUrl(url(ConfigServer::kInitPath));
    // The request is sent directly because http.post() waits for a reply, and this one does not
    // end. The loop below runs until the server has recorded the request, so that stop() meets a
    // reply in progress.
    http.client()->send(r);
    while (server->received().empty()) http.client()->waitForReply(std::chrono::milliseconds(10));
    auto started = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST(ConfigServerOptions, FaultTextsParse) {
    struct Case {
        const char* text;
        bool ok;
        Fault::Kind kind;
        int status;
    };
    // A bare number is short for "status=" and 99 and 600 lie just outside the HTTP range. "huge"
    // and "nested" are given a count, which may not be missing for the first or zero for the
    // second, while "short" and "corrupt" refuse a value.
    for (const Case& c : std::vector<Case>{{"500", true, Fault::Kind::Status, 500},
                                           {"status=404", true, Fault::Kind::Status, 404},
                                           {"short", true, Fault::Kind::Short, 0},
                                           {"badjson", true, Fault::Kind::BadJson, 0},
                                           {"huge=1000", true, Fault::Kind::Huge, 0},
                                           {"drop", true, Fault::Kind::Drop, 0},
                                           {"endless", true, Fault::Kind::Endless, 0},
                                           {"nested=1000", true, Fault::Kind::Nested, 0},
                                           {"corrupt", true, Fault::Kind::Corrupt, 0},
                                           {"none", true, Fault::Kind::None, 0},
                                           {"99", false, Fault::Kind::None, 0},
                                           {"600", false, Fault::Kind::None, 0},
                                           {"status=abc", false, Fault::Kind::None, 0},
                                           {"huge=", false, Fault::Kind::None, 0},
                                           {"short=1", false, Fault::Kind::None, 0},
                                           {"nested=0", false, Fault::Kind::None, 0},
                                           {"corrupt=1", false, Fault::Kind::None, 0},
                                           {"slow", false, Fault::Kind::None, 0}}) {
        SCOPED_TRACE(c.text);
        Fault f;
        f.kind = Fault::Kind::Drop;  // must stay untouched on failure
        ASSERT_EQ(Fault::parse(c.text, &f), c.ok);
        EXPECT_EQ(f.kind, c.ok ? c.kind : Fault::Kind::Drop);
        if (c.ok && c.kind == Fault::Kind::Status) {
            EXPECT_EQ(f.status, c.status);
        }
        if (c.ok && c.kind == Fault::Kind::Huge) {
            // The number after the equals sign lands in a different field for each kind: bytes
            // here, depth for "nested".
            EXPECT_EQ(f.hugeBytes, 1000u);
        }
        if (c.ok && c.kind == Fault::Kind::Nested) {
            EXPECT_EQ(f.nestedDepth, 1000u);
        }
    }
}

TEST(ConfigServerOptions, OnlyLoopbackAddressesAreServed) {
    for (const char* ok : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
        EXPECT_TRUE(ConfigServer::isLoopbackAddress(ok)) << ok;
    for (const char* bad : {"0.0.0.0", "", "::", "192.168.0.1", "10.0.0.1", "128.0.0.1", "127.0.0.1 ", "example.org"})
        EXPECT_FALSE(ConfigServer::isLoopbackAddress(bad)) << bad;

    configserver::Options o;
    o.bind = "0.0.0.0";
    o.port = 0;
    o.replyFile = TAVO_DEMO_REPLY;
    // Construction accepts any address; the check comes in start(), which returns false and
    // explains itself through the error text.
    ConfigServer server(o);
    std::string error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error.find("loopback"), std::string::npos) << error;
}

TEST_F(ConfigServerTest, APortAnotherServerListensOnIsRefused) {
    configserver::Options o = cstest::quietOptions(pictures.path());
    o.port = server->port();
    ConfigServer second(o);
    std::string error;
    // The bind itself must fail. If both servers could listen on the port, the system might hand
    // some connections to the second, which is why the first is then asked four times.
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find("cannot bind 127.0.0.1:" + std::to_string(server->port())), std::string::npos) << error;
    // The first one still answers every request.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(http.post(url(ConfigServer::kInitPath), kInitBody).succeed);
}

TEST(ConfigServerOptions, AReplyFileThatIsNotJsonIsRefusedAtStart) {
    cstest::TempFolder dir;
    // The text breaks off after the colon, so the file can be read but not parsed. That sets it
    // apart from the absent file further down, which has a different message.
    cstest::writeFile(dir.file("reply.json"), "{\"time\": ");
    configserver::Options o = cstest::quietOptions(dir.path());
    o.replyFile = dir.file("reply.json");
    ConfigServer bad(o);
    std::string error;
    EXPECT_FALSE(bad.start(&error));
    EXPECT_NE(error.find("not JSON"), std::string::npos) << error;
    o.replyFile = dir.file("absent.json");
    ConfigServer missing(o);
    EXPECT_FALSE(missing.start(&error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(ConfigServerTest, AReplyFileBrokenWhileRunningKeepsTheLastGoodReply) {
    cstest::TempFolder dir;
    cstest::writeFile(dir.file("reply.json"), "{\"time\": 5, \"url\": \"${base}/img/a.png\"}");
    server->stop();
    configserver::Options o = cstest::quietOptions(pictures.path());
    o.replyFile = dir.file("reply.json");
    ASSERT_TRUE(startWith(o));
    // The expected text keeps the file's spacing, so the reply must be the file as written with
    // only the placeholder replaced. The address is that of the new server, hence it is built
    // after startWith().
    std::string expected = "{\"time\": 5, \"url\": \"" + server->baseAddress() + "/img/a.png\"}";
    EXPECT_EQ(http.post(url(ConfigServer::kInitPath), kInitBody).body, expected);
    // The file is looked at again while the server runs: broken text leaves the last good reply in
    // use, and the valid text written next is served without a restart.
    cstest::writeFile(dir.file("reply.json"), "{\"time\": 6");
    EXPECT_EQ(http.post(url(ConfigServer::kInitPath), kInitBody).body, expected);
    cstest::writeFile(dir.file("reply.json"), "{\"time\": 7}");
    EXPECT_EQ(http.post(url(ConfigServer::kInitPath), kInitBody).body, "{\"time\": 7}");
}

}  // namespace
