// The picture chain: one download at a time into the writable folder, skipping pictures
// already there, ending the init sequence with true, or false at the first failure; and
// failures of the init call itself.
#include <thread>

#include "LogCapture.h"
#include "core/FolderLock.h"
#include "ServerFixture.h"

using engine::HttpClient;
using engine::UserDefault;
using servertest::ServerTest;

namespace {

// Drives the CommonRPC singleton against the fixture's server and judges each run by three things:
// what the callback was told, what is left in imageQueue and which files lie in the writable
// folder. Chain tests fill the queue themselves and call runChain(), while the tests of the init
// call go through runInit() and let the server's reply supply the pictures. The queue is the state
// that links runs: a stored or skipped picture leaves it, a failed one stays, so a later run picks
// up there. A fault set on the server stays in force until it is replaced, which is why a retry
// clears it first.
class CommonRPCImageChain : public ServerTest {
protected:
    // Runs the chain on the queue as it stands; the values the callback was told.
    std::vector<bool> runChain() {
        // Shared with the callback by value, because the singleton can keep the callback after
        // this function has returned.
        auto results = std::make_shared<std::vector<bool>>();
        CommonRPC* rpc = CommonRPC::getInstance();
        rpc->setCallback([results](bool ok) { results->push_back(ok); });
        rpc->requestImageDownload();
        pumpUntil([&] { return !results->empty(); });
        // The wait ends at the first result; two more frames give a second, unwanted call the
        // chance to show up, so comparing with a one-element vector also checks "once".
        app.step(2);
        return *results;
    }
    std::vector<std::string>& queue() { return CommonRPC::getInstance()->imageQueue; }
};

// The flag is read straight after each request with no frame stepped in between, so the callback
// has to run inside requestImageDownload(). It is set once and serves both requests.
TEST_F(CommonRPCImageChain, AnEmptyQueueOrPicturesAlreadyThereReportTrueAtOnceWithoutARequest) {
    bool told = false;
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->setCallback([&](bool ok) { told = ok; });
    rpc->requestImageDownload();
    EXPECT_TRUE(told) << "no frame needed";

    for (const char* name : {"a.png", "b.png", "c.png"}) servertest::writeFile(writable() + name, "old");
    // The last address lies in another folder of the server but ends in c.png, which is enough for
    // it to count as present.
    queue() = {picture("a.png"), picture("b.png"), base() + "/elsewhere/c.png"};
    told = false;
    rpc->requestImageDownload();
    EXPECT_TRUE(told);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(HttpClient::getInstance()->getPendingCount(), 0u);
    EXPECT_EQ(servertest::readFile(writable() + "a.png"), "old");
}

TEST_F(CommonRPCImageChain, DownloadsInOrderMarksEachAndSkipsASecondAddressOfTheSameFile) {
    // The third address differs as text yet ends in b.png, which is already stored by the time its
    // turn comes.
    queue() = {picture("a.png"), picture("b.png"), base() + "/img/../img/b.png"};
    auto results = runChain();
    ASSERT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(servertest::readFile(writable() + "a.png"), servertest::samplePicture());
    EXPECT_EQ(servertest::readFile(writable() + "b.png"), servertest::samplePicture());
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey(Util::pictureMarkKey("a.png"), false));
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey(Util::pictureMarkKey("b.png"), false));
    EXPECT_TRUE(queue().empty());
    for (auto& entry : servertest::fs::directory_iterator(writable()))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(CommonRPCImageChain, TheSecondOfThreeFailingKeepsItAndTheThirdQueued) {
    // The server in trouble on the second (one it says it does not have is a bad entry, skipped).
    server_->setFault({configserver::Fault::Kind::Status, 503}, "/img/b.png");
    queue() = {picture("a.png"), picture("b.png"), picture("c.png")};
    auto results = runChain();
    ASSERT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(stored("a.png"));
    EXPECT_FALSE(stored("b.png"));
    EXPECT_FALSE(stored("c.png"));
    // The failed picture stays at the front, so the next run begins by trying it again; a.png left
    // the queue once stored.
    EXPECT_EQ(queue(), (std::vector<std::string>{picture("b.png"), picture("c.png")}));
}

TEST_F(CommonRPCImageChain, APictureTheServerDoesNotHaveIsSkippedAndTheChainGoesOn) {
    queue() = {picture("a.png"), picture("missing.png"), picture("c.png")};
    support::LogCapture log;
    auto results = runChain();
    ASSERT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(stored("a.png"));
    EXPECT_FALSE(stored("missing.png"));
    EXPECT_TRUE(stored("c.png"));
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(log.count("skipping the picture"), 1u);
}

TEST_F(CommonRPCImageChain, ADownloadCutShortLeavesNoFileThatALaterRunWouldTakeAsPresent) {
    server_->setFault({configserver::Fault::Kind::Drop, 500}, "/img/");
    queue() = {picture("a.png")};
    EXPECT_EQ(runChain(), std::vector<bool>{false});
    EXPECT_FALSE(stored("a.png"));
    EXPECT_FALSE(stored("a.png.part"));
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey(Util::pictureMarkKey("a.png"), false));
    server_->setFault({}, "");
    // Nothing is queued anew: the failed run kept a.png. Had it left a partial file under that
    // name, this run could pass it over and the content check below would fail.
    EXPECT_EQ(runChain(), std::vector<bool>{true});
    EXPECT_EQ(servertest::readFile(writable() + "a.png"), servertest::samplePicture());
}

TEST_F(CommonRPCImageChain, AnUnusableFileNameIsSkippedWithALogLineAndNeverBecomesAPath) {
    // Whatever lands outside the writable folder would show up here.
    servertest::TempFolder outside;
    // Two levels deep, so that a name climbing out with "../../" still lands under the outside
    // folder, where the walk at the end finds it.
    std::string sandbox = outside.path() + "/a/b/";
    servertest::fs::create_directories(sandbox);
    engine::FileUtils::getInstance()->setWritablePath(sandbox);
    ASSERT_EQ(engine::FileUtils::getInstance()->getWritablePath(), sandbox);

    const std::vector<std::string> unusable = {
        picture("a.png") + "/../../x",  base() + "/img/",           picture("a.png") + "\\..\\..\\x",
        picture("a.png") + "..",        picture("a.png\x01"),       "a.png/../../x",
    };
    std::vector<std::string> lines;
    auto old = engine::setLogSink([&](const std::string& line) {
        if (line.find("CommonRPC") != std::string::npos) lines.push_back(line);
    });
    queue() = unusable;
    // A good picture comes last, so the result also shows that the chain got past every bad entry.
    queue().push_back(picture("c.png"));
    auto results = runChain();
    // Put back before the local vector that the sink writes to goes away.
    engine::setLogSink(old);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(lines.size(), unusable.size()) << "one line for each skipped picture";
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("skipping"), std::string::npos) << line;
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control bytes.
        for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << "control byte logged";
    }
    // Only the good picture was written, and only inside the writable folder (beside the
    // run's claim on it).
    std::vector<std::string> files;
    for (auto& entry : servertest::fs::recursive_directory_iterator(outside.path()))
        if (entry.is_regular_file() && entry.path().filename() != engine::FolderLock::kFileName)
            files.push_back(entry.path().string());
    EXPECT_EQ(files, (std::vector<std::string>{sandbox + "c.png"}));
}

TEST_F(CommonRPCImageChain, AServerNamingPicturesOutsideTheFolderWritesNothingThere) {
    servertest::TempFolder outside;
    std::string sandbox = outside.path() + "/a/b/";
    servertest::fs::create_directories(sandbox);
    engine::FileUtils::getInstance()->setWritablePath(sandbox);
    setReply(R"({"event_info":[{"tbl_key":"e","img_url":"${base}/img/a.png/../../x"}],
        "popup_list":[{"package":"p2","img":"a.png/../../x","img_url":"${base}/img/"},
                      {"package":"p1","img":"../../x.png","img_url":"${base}/img/"}]})");
    runInit();
    settle();
    for (auto& entry : servertest::fs::recursive_directory_iterator(outside.path())) {
        if (!entry.is_regular_file()) continue;
        // parent_path() has no trailing slash, so one is added to match; a file in a subfolder of
        // the sandbox would fail too.
        EXPECT_EQ(entry.path().parent_path().string() + "/", sandbox) << entry.path();
    }
    // Where the names would lead if joined to the sandbox: from /a/b/, "../../x.png" gives /x.png
    // and "a.png/../../x" gives /a/x. Unlike the loop, exists() notices folders as well.
    EXPECT_FALSE(servertest::fs::exists(outside.path() + "/x.png"));
    EXPECT_FALSE(servertest::fs::exists(outside.path() + "/x"));
    EXPECT_FALSE(servertest::fs::exists(outside.path() + "/a/x"));
}

class CommonRPCInitFailure : public ServerTest {};

// The steps depend on their order: the picture that fails in the second is the leftover that the
// third downloads.
TEST_F(CommonRPCInitFailure, ServerDownHttp500TimeOutAndAFailedPictureEachReportFalseOnce) {
    // HTTP 500 on the init call.
    server_->setFault({configserver::Fault::Kind::Status, 500}, CommonRPC::kInitPath);
    EXPECT_EQ(runInit(), std::vector<bool>{false});

    // A failed picture: the init reply is fine, the picture answers 500 and stays queued.
    server_->setFault({configserver::Fault::Kind::Status, 500}, "/img/");
    setReply(R"({"more_info":{"package":"p","icon":"${base}/img/icon_more.png"},"status_info":{"active":1}})");
    EXPECT_EQ(runInit(), std::vector<bool>{false});
    // The reply was applied even though the sequence reported false for its picture.
    EXPECT_EQ(Util::getInstance()->active, 1);
    ASSERT_FALSE(CommonRPC::getInstance()->imageQueue.empty());
    EXPECT_EQ(CommonRPC::getInstance()->imageQueue.front(), picture("icon_more.png"));
    EXPECT_FALSE(stored("icon_more.png"));

    // The next sequence starts with the picture left over (served now) and succeeds.
    server_->setFault({}, "");
    EXPECT_EQ(runInit(), std::vector<bool>{true});
    EXPECT_TRUE(stored("icon_more.png"));

    // A time-out: the server answers later than the client waits.
    HttpClient::Settings saved = HttpClient::getInstance()->getSettings();
    HttpClient::Settings quick = saved;
    // The client gives up after 500 ms while the server holds its answer for 3000 ms.
    quick.totalTimeout = std::chrono::milliseconds(500);
    HttpClient::getInstance()->setSettings(quick);
    server_->setLatency(std::chrono::milliseconds(3000));
    EXPECT_EQ(runInit(), std::vector<bool>{false});
    // Latency and settings go back to normal so that the last case fails for want of a server, not
    // by this time-out.
    server_->setLatency(std::chrono::milliseconds(0));
    HttpClient::getInstance()->setSettings(saved);

    // Nobody listening.
    std::string address = base();
    server_->stop();
    ServerAddress::set(address);
    EXPECT_EQ(runInit(), std::vector<bool>{false});
}

TEST_F(CommonRPCInitFailure, RepliesArrivingAfterTheClientIsGoneAreDropped) {
    // Keeps the reply outstanding while the client is deleted; settle() then gives it time to
    // arrive.
    server_->setLatency(std::chrono::milliseconds(200));
    bool called = false;
    CommonRPC::getInstance()->startNetwork([&](bool) { called = true; });
    delete CommonRPC::_instance;
    // delete does not null the pointer, so the destructor has to.
    EXPECT_EQ(CommonRPC::_instance, nullptr);
    settle();
    EXPECT_FALSE(called);
}

}  // namespace
