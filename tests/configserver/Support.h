/*
 * Lets a test make HTTP calls as if they were blocking, although the client answers through a
 * callback. ClientDriver hands a request to the client singleton, then alternates between waiting
 * for the network and stepping frames until the callback has filled a Reply. The server side is
 * started from quietOptions, which sets the canned reply file and the picture folder and leaves
 * the port at 0.
 */
#pragma once
// A configuration server on a free loopback port, and the engine's HTTP client driven
// through the headless frame loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigServer.h"
#include "HeadlessDriver.h"
#include "TempFolder.h"
#include "services/HttpClient.h"

namespace cstest {

using support::TempFolder;
using support::readFile;
using support::writeFile;

struct Reply {
    int calls = 0;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string error;
};

// Sends one request through the engine's client and runs frames until its reply arrives.
class ClientDriver {
public:
    ClientDriver() : client_(engine::HttpClient::getInstance()) {}
    // Runs before the members go, so the client is destroyed while driver_ still exists. The
    // client is shared, so two ClientDrivers must not be alive at once.
    ~ClientDriver() { engine::HttpClient::destroyInstance(); }

    engine::HttpClient* client() const { return client_; }
    engine::HeadlessDriver& driver() { return driver_; }

    Reply exchange(engine::HttpRequest::Type type, const std::string& url, const std::string& body = std::string(),
                   std::chrono::seconds limit = std::chrono::seconds(20)) {
        // Shared with the callback because a reply can arrive after the deadline, when this
        // function's locals are gone.
        auto reply = std::make_shared<Reply>();
        engine::HttpRequest* r = engine::HttpRequest::create();
        r->setRequestType(type);
        r->setUrl(url);
        if (type == engine::HttpRequest::Type::POST) r->setRequestData(body);
        r->setResponseCallback([reply](engine::HttpClient*, engine::HttpResponse* res) {
            ++reply->calls;
            reply->succeed = res->isSucceed();
            reply->code = res->getResponseCode();
            reply->body = res->getResponseDataString();
            reply->error = res->getErrorBuffer();
        });
        client_->send(r);
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (reply->calls == 0 && std::chrono::steady_clock::now() < deadline) {
            client_->waitForReply(std::chrono::milliseconds(100));
            driver_.step();
        }
        // Not fatal: after a timeout the caller still gets a Reply, with calls and code both 0.
        EXPECT_EQ(reply->calls, 1) << "no reply from " << url;
        return *reply;
    }
    Reply post(const std::string& url, const std::string& body) {
        return exchange(engine::HttpRequest::Type::POST, url, body);
    }
    Reply get(const std::string& url) { return exchange(engine::HttpRequest::Type::GET, url); }

private:
    engine::HeadlessDriver driver_;
    engine::HttpClient* client_;
};

inline configserver::Options quietOptions(const std::string& pictures) {
    configserver::Options o;
    o.port = 0;
    o.replyFile = TAVO_DEMO_REPLY;
    o.pictureFolder = pictures;
    o.echo = false;
    return o;
}

}  // namespace cstest
