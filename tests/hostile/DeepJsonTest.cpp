// JSON nested far deeper than any real file: the init reply through the local server and
// the HTTP client, the server's own reply file, story texts and skeletons are each read
// or refused cleanly; none of them runs out of stack.
#include "LogCapture.h"
#include "ProbeGame.h"
#include "ServerFixture.h"
#include "skeleton/SkeletonNode.h"

using servertest::ServerTest;

namespace {

constexpr size_t kDepth = 1000000;

// `{"a":` and a million '[' never closed: a 1 MB body, well under the reply cap.
std::string cutDeep() { return "{\"a\":" + std::string(kDepth, '['); }
// The same closed again, then `rest` as further members of the outer object.
std::string closedDeep(const std::string& rest) { return cutDeep() + std::string(kDepth, ']') + rest + "}"; }

class DeepJson : public ServerTest {
protected:
    // A file in a folder searched before the pack.
    void writeAsset(const std::string& name, const std::string& text) {
        std::string root = writable() + "assets/";
        std::string full = root + name;
        servertest::fs::create_directories(servertest::fs::path(full).parent_path());
        servertest::writeFile(full, text);
        engine::FileUtils::getInstance()->addSearchPath(root, true);
    }
};

TEST_F(DeepJson, ADeeplyNestedInitReplyIsServedAndReadLikeAnyOther) {
    setReply(closedDeep(R"(,"time":7,"status_info":{"active":1},"event_info":[[[[[]]]]])"));
    ASSERT_TRUE(initOk());
    EXPECT_EQ(Util::getInstance()->active, 1);
    EXPECT_EQ(Util::getInstance()->serverTime, 7.f);
    EXPECT_TRUE(Util::getInstance()->eventList.empty());
}

TEST_F(DeepJson, ACutDeepReplyIsRefusedByTheServerAndByTheApp) {
    // A server started on such a file says why it will not serve it.
    servertest::writeFile(folder_.file("deep.json"), cutDeep());
    configserver::Options o;
    o.port = 0;
    o.replyFile = folder_.file("deep.json");
    o.echo = false;
    configserver::ConfigServer fresh(o);
    std::string error;
    EXPECT_FALSE(fresh.start(&error));
    EXPECT_NE(error.find("not JSON"), std::string::npos) << error;

    // A running one keeps serving its last good reply.
    setReply(R"({"status_info":{"active":1}})");
    ASSERT_TRUE(initOk());
    setReply(cutDeep());
    Util::getInstance()->active = 3;
    ASSERT_TRUE(initOk());
    EXPECT_EQ(Util::getInstance()->active, 1);

    // The app handed the body itself keeps what it had, with one log line.
    Util::getInstance()->active = 3;
    support::LogCapture log;
    CommonRPC::getInstance()->readInitReply(cutDeep());
    EXPECT_EQ(Util::getInstance()->active, 3);
    EXPECT_EQ(log.count("not a JSON object"), 1u);
}

TEST_F(DeepJson, DeepStoryTextsAndSkeletonsAreReadOrRefusedWithoutACrash) {
    writeAsset("probe_cut/strings.json", cutDeep());
    writeAsset("probe_closed/strings.json", closedDeep(R"(,"edText":"the end")"));
    writeAsset("deep_cut.json", cutDeep());
    writeAsset("deep_closed.json", closedDeep(""));
    support::LogCapture log;

    ProbeGame* cut = ProbeGame::create("probe_cut/", 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->getEndingText(), "");
    EXPECT_TRUE(log.has("probe_cut/strings.json is not a JSON object"));
    ProbeGame* closed = ProbeGame::create("probe_closed/", 0);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->getEndingText(), "the end");

    EXPECT_EQ(skeleton::SkeletonNode::createWithFile("deep_cut.json", "tavo_d.atlas", 1.f), nullptr);
    EXPECT_TRUE(log.has("bad skeleton deep_cut.json"));
    // Valid JSON without a single bone: whatever the reader makes of it, it returns.
    skeleton::SkeletonNode::createWithFile("deep_closed.json", "tavo_d.atlas", 1.f);
}

}  // namespace
