// What the server sends reaches the log with its control bytes masked: a newline or an
// escape sequence in an address, a name or a text can neither forge a log line nor drive
// the terminal that shows it.
#include "HostileServer.h"
#include "media/Image.h"
#include "services/HttpClient.h"

namespace {

class OutsideTextInLogs : public hostiletest::HostileServer {
protected:
    static std::vector<std::string> linesWithControlBytes(const support::LogCapture& log) {
        std::vector<std::string> bad;
        for (const std::string& line : log.lines())
            for (unsigned char c : line)
                if (c < 0x20 || c == 0x7f) {
                    bad.push_back(line);
                    break;
                }
        return bad;
    }
};

TEST_F(OutsideTextInLogs, AddressesNamesAndErrorsAreLoggedWithControlBytesMasked) {
    const std::string forged = "\\nFORGED LINE \\u001b[2J\\u007f";  // as JSON escapes
    // A picture whose header passes and whose pixels are cut, stored by an earlier version:
    // refused when shown, and the line says which event it was.
    support::TempFolder scratch;
    ASSERT_TRUE(engine::Image(32, 32, engine::Color4B(1, 2, 3, 255)).savePNG(scratch.file("p.png")));
    servertest::writeFile(writable() + "cut.png", servertest::readFile(scratch.file("p.png")).substr(0, 60));
    setReply(R"({"status_info":{"active":1},"event_info":[
        {"tbl_key":"cut","event_name":"cut)" + forged + R"(","img_url":"${base}/img/cut.png","btn_text":"Go"},
        {"tbl_key":"name","event_name":"n","img_url":"${base}/img/x)" + forged + R"(.png","btn_text":"Go"},
        {"tbl_key":"path","event_name":"p","img_url":"${base}/img)" + forged + R"(/y.png","btn_text":"Go"}]})");
    support::LogCapture log;
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildByTag(106), nullptr) << "none of the three can be shown";

    // The client's own failure line, for an address it cannot even parse.
    bool answered = false;
    engine::HttpRequest* request = engine::HttpRequest::create();
    request->setUrl(base() + "/img/\nFORGED LINE \x1b[2J");
    request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse*) { answered = true; });
    engine::HttpClient::getInstance()->send(request);
    ASSERT_TRUE(pumpUntil([&] { return answered; }));

    EXPECT_NE(log.find({"RPC_RESULT", "FORGED LINE"}), "");
    EXPECT_NE(log.find({"skipping", "FORGED LINE", "x?FORGED"}), "");
    EXPECT_NE(log.find({"skipping", "img?FORGED"}), "");
    EXPECT_NE(log.find({"cut?FORGED LINE ?[2J?", "cannot be shown"}), "");
    EXPECT_NE(log.find({"http:", "failed", "FORGED LINE ?[2J"}), "");
    EXPECT_EQ(linesWithControlBytes(log), std::vector<std::string>{});
    for (const std::string& line : log.lines()) EXPECT_NE(line.rfind("FORGED", 0), 0u) << "a line of its own";
}

}  // namespace
