#pragma once
// The app's server side against a real configuration server on a free loopback port:
// the app driver (fake host, temporary writable folder and settings), a reply file and a
// picture folder of our own, and the engine's HTTP client pumped through the frame loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "CommonRPC.h"
#include "ConfigServer.h"
#include "ServerAddress.h"
#include "TempFolder.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "services/HttpClient.h"
#include "services/UserDefault.h"

namespace servertest {

namespace fs = std::filesystem;

using support::readFile;
using support::TempFolder;
using support::writeFile;

// A real picture of the pack, so sprites made from downloaded files load.
inline std::string samplePicture() {
    return readFile(AppDriver::packFolder() + "/common/img/popup/option/popup_back_4.png");
}

// The pictures the tests' replies name.
inline const std::vector<std::string>& pictureNames() {
    static const std::vector<std::string> names = {"btn_video.png",     "icon_more.png",     "event_spring.png",
                                                   "event_stamp.png",   "popup_colors.png",  "popup_numbers.png",
                                                   "popup_shapes.png",  "a.png",             "b.png",
                                                   "c.png"};
    return names;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string png = samplePicture();
        ASSERT_FALSE(png.empty()) << "the content pack is missing";
        fs::create_directories(pictures_.path());
        for (const std::string& name : pictureNames()) writeFile(pictures_.file(name), png);
        setReply("{\"popup_period\": 1}");
        configserver::Options o;
        o.port = 0;
        o.replyFile = folder_.file("reply.json");
        o.pictureFolder = pictures_.path();
        o.echo = false;
        server_ = std::make_unique<configserver::ConfigServer>(o);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        ServerAddress::set(server_->baseAddress());
        engine::UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 1);
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        app.step();
    }
    void TearDown() override {
        if (server_) server_->stop();
        engine::HttpClient::destroyInstance();
        ServerAddress::set("http://127.0.0.1:2021");
    }

    // The reply file; "${base}" becomes the server's address.
    void setReply(const std::string& json) { writeFile(folder_.file("reply.json"), json); }
    std::string base() const { return server_->baseAddress(); }
    std::string picture(const std::string& name) const { return base() + "/img/" + name; }
    std::string writable() const { return app.writableFolder(); }
    bool stored(const std::string& name) const { return fs::exists(writable() + name); }

    // Frames until `done` holds or the real-time limit passes (the server is a real one).
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::HttpClient::getInstance()->waitForReply(std::chrono::milliseconds(20));
            app.step();
        }
        return true;
    }

    // One init sequence; the values the callback was told, in order.
    std::vector<bool> runInit() {
        auto results = std::make_shared<std::vector<bool>>();
        CommonRPC::getInstance()->startNetwork([results](bool ok) { results->push_back(ok); });
        pumpUntil([&] { return !results->empty(); });
        // A second report would be a fault; give stray replies a chance to show it.
        app.step(2);
        return *results;
    }
    bool initOk() {
        auto r = runInit();
        EXPECT_EQ(r.size(), 1u);
        return r.size() == 1 && r[0];
    }

    // Bodies posted to a path, once `count` of them have arrived.
    std::vector<std::string> bodiesOn(const std::string& path, size_t count = 1) {
        pumpUntil([&] { return server_->receivedOn(path).size() >= count; });
        std::vector<std::string> out;
        for (auto& r : server_->receivedOn(path)) out.push_back(r.body);
        return out;
    }
    // Waits for every request the client still has in flight.
    void settle() {
        pumpUntil([] { return engine::HttpClient::getInstance()->getPendingCount() == 0; });
    }

    AppDriver app;
    TempFolder folder_;
    TempFolder pictures_;
    std::unique_ptr<configserver::ConfigServer> server_;
};

}  // namespace servertest
