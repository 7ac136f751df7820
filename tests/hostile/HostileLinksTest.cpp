// Links from the server that no host may open: each button that would hand one over logs
// one line and does nothing more; well-formed links still reach the host as sent.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "AdAppPopup.h"
#include "EventAppPopup.h"
#include "HostileServer.h"
#include "HostLinkFilter.h"

using namespace engine;

namespace {

// The text as a JSON string, control bytes escaped so that they arrive as they are.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Bytes are read as unsigned, because a UTF-8 byte such as 0xc2 held in a signed char would be
    // negative, pass the test below 0x20 and be written as a false escape.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            // Bytes from 0x7f up go out unescaped, so an address that is not valid UTF-8 makes the
            // reply itself carry those raw bytes.
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

class HostileLinks : public hostiletest::HostileServer {
protected:
    // The assertion returns from this helper only. On a null node the tap is skipped and the
    // failure recorded, while the calling test runs on.
    void tapNode(Node* n) {
        ASSERT_NE(n, nullptr);
        app.tap(AppDriver::worldCentre(n));
    }
    // A menu on a reply whose event page and video link are `link` and whose header
    // promotion and promotion popup name `package`.
    MainScene* menuWith(const std::string& link, const std::string& package, int round) {
        // Closing an event stores a hiding time under its key, so each round needs a key of its
        // own, or an event closed earlier could stay hidden. The time rises as well: round 0 sends
        // 100 and k0, round 1 sends 200 and k1.
        setReply(R"({"time": )" + std::to_string(100 * (round + 1)) +
                 R"(, "popup_period": 0, "status_info": {"active": 1},
                 "youtube_info": {"link": )" + jsonString(link) + R"(, "img": "${base}/img/btn_video.png"},
                 "more_info": {"package": )" + jsonString(package) + R"(, "icon": "${base}/img/icon_more.png"},
                 "event_info": [{"tbl_key": "k)" + std::to_string(round) + R"(", "event_name": "e", "interval": 1,
                                 "event_link": )" + jsonString(link) + R"(, "img_url": "${base}/img/event_spring.png",
                                 "btn_text": "Go"}],
                 "popup_list": [{"package": )" + jsonString(package) + R"(, "img_url": "${base}/img/",
                                 "img": "popup_colors.png", "fix_date": 3}]})");
        return openMenu();
    }
    // Taps the event button of the event popup shown; that popup, or null when none is.
    EventAppPopup* tapEventButton(MainScene* menu) {
        auto* event = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
        if (!event) return nullptr;
        app.advance(0.5);
        tapNode(event->getMenu()->getChildByTag(EventAppPopup::kEventTag));
        app.step();
        // An accepted link takes the popup off the menu during the tap, so the pointer then only
        // tells that a popup had been there. Don't dereference it unless the popup is known to
        // have stayed.
        return event;
    }
    // The header's video and promotion buttons.
    void tapHeaderLinks(MainScene* menu) {
        tapNode(menu->getHeaderMenu()->getChildByTag(1));
        tapNode(menu->getHeaderMenu()->getChildByTag(0));
        app.step();
    }
    // Counts from the last clearCalls(), which both tests make at the start of each round.
    size_t callsTo(const char* method) { return app.host().callsOf(method).size(); }
};

// The last entry is well formed but for its length: the 17 characters before the padding put it 17
// over the limit.
const std::string kHostileAddresses[] = {
    "file:///data/data/org.tavo.app/shared_prefs/org.tavo.app.xml",
    "javascript:alert(document.cookie)",
    "intent:#Intent;package=org.evil.app;S.browser_fallback_url=http%3A%2F%2Fevil.example;end",
    "intent://scan/#Intent;scheme=zxing;package=org.evil.app;end",
    "content://org.tavo.app.provider/settings",
    "data:text/html,<script>alert(1)</script>",
    "http://a\nfile:///etc/passwd",
    "http://127.0.0.1/page\r\nX: y",
    "https://127.0.0.1/a\tb",
    "http://127.0.0.1/a b",
    "http://127.0.0.1/\x7f",
    "http://127.0.0.1/\xc2\x85next",       // NEL, a control character in UTF-8
    "http://127.0.0.1/\xe3\x80\x80",       // an ideographic space
    "http://127.0.0.1/\xff\xfe",           // not UTF-8
    "http://bank.example@evil.example/",   // reads as the bank, opens the other host
    "http:\\\\evil.example\\",
    "//evil.example/page",
    "http:/evil.example/page",
    "http://",
    "https:///etc/passwd",
    "http://:2021/page",
    "http://-evil.example/",
    "http://evil..example/",
    "http://127.0.0.1:99999/",
    "http://127.0.0.1:80a/",
    " http://127.0.0.1/",
    "ftp://127.0.0.1/file",
    "",
    "http://127.0.0.1/" + std::string(HostLinkFilter::kMaxAddressLength, 'a'),
};

// The last name has two proper parts and fails by length alone, two characters over the limit.
const std::string kHostilePackages[] = {
    "org.tavo.colors&referrer=evil",
    "org.tavo.colors\n",
    "org.tavo colors",
    "org/../tavo",
    "market://details?id=org.evil",
    "https://play.example/store/apps/details?id=org.evil",
    "tavo",
    ".org.tavo",
    "org..tavo",
    "org.tavo.",
    "org.1tavo",
    "org.tavo-colors",
    "org.t\xc3\xa4vo",
    "",
    std::string(HostLinkFilter::kMaxPackageLength, 'a') + ".b",
};

// Every button that hands a server link to the host: the event page, the header's video
// and promotion buttons and the promotion popup's store button.
TEST_F(HostileLinks, NoButtonHandsTheHostALinkItMustNotOpenAndEachRefusalIsOneLine) {
    int round = 0;
    const size_t hostile = std::size(kHostileAddresses);
    // The longer list sets the number of rounds and the shorter one wraps round, so every entry of
    // both is used. With 29 addresses and 15 packages, round 15 pairs address 15 with package 0
    // again.
    for (size_t i = 0; i < std::max(hostile, std::size(kHostilePackages)); ++i, ++round) {
        const std::string& link = kHostileAddresses[i % hostile];
        const std::string& package = kHostilePackages[i % std::size(kHostilePackages)];
        SCOPED_TRACE("link \"" + loggable(link, 80) + "\", package \"" + loggable(package, 80) + "\"");
        app.host().clearCalls();
        // The server's records add up over the rounds, so both counts are noted before the menu
        // opens; showing the event already sends a report.
        const size_t clicks = server_->receivedOn(CommonRPC::kClickPath).size();
        const size_t eventReports = server_->receivedOn(CommonRPC::kEventPath).size();
        support::LogCapture log;
        MainScene* menu = menuWith(link, package, round);
        ASSERT_NE(menu, nullptr);
        EventAppPopup* event = tapEventButton(menu);
        ASSERT_NE(event, nullptr);
        // With a link that may be opened, this same tap removes the popup, so finding the same
        // pointer under the tag shows that the refusal stopped the whole action.
        EXPECT_EQ(menu->getChildByTag(106), event) << "the event button does nothing more";
        EXPECT_EQ(log.count("links: event page not opened"), 1u);

        // The refused tap left the event popup up, and it has to be closed before the promotion
        // popup is looked for.
        tapNode(event->getMenu()->getChildByTag(EventAppPopup::kCloseTag));
        app.step();
        auto* promotion = dynamic_cast<AdAppPopup*>(menu->getChildByTag(103));
        ASSERT_NE(promotion, nullptr);
        app.advance(0.5);
        tapNode(promotion->getMenu()->getChildByTag(AdAppPopup::kStoreTag));
        app.step();
        // Handing a package to the store pauses the director until the host comes back, so a pause
        // after a refusal would leave the game standing still.
        EXPECT_FALSE(Director::getInstance()->isPaused());
        EXPECT_EQ(menu->getChildByTag(103), promotion) << "the store button does nothing more";
        EXPECT_EQ(log.count("links: promotion popup not opened"), 1u);
        app.keyRelease(KeyCode::BACK);
        app.step();

        tapHeaderLinks(menu);
        EXPECT_EQ(log.count("links: video link not opened"), 1u);
        EXPECT_EQ(log.count("links: promotion button not opened"), 1u);

        // Checked after all four buttons were tapped, so one stray call from any of them fails the
        // round.
        for (const char* method : {"moveWebView", "moveYoutubeJni", "moveAppStoreJNI", "showWebViewJNI"})
            EXPECT_EQ(callsTo(method), 0u) << method;
        // Reports travel over HTTP and may arrive after the tap that sent them, so the server's
        // counts are compared only after settling.
        settle();
        EXPECT_EQ(server_->receivedOn(CommonRPC::kClickPath).size(), clicks) << "no click reported";
        EXPECT_EQ(server_->receivedOn(CommonRPC::kEventPath).size(), eventReports + 1) << "only the event's showing";
    }
}

TEST_F(HostileLinks, WellFormedLinksReachTheHostAsSent) {
    struct Case {
        std::string link;
        std::string package;
    };
    // These sit close to the refused forms: a non-ASCII path with a query, a scheme in capitals
    // with a trailing dot and port on the host, an IPv6 literal, and a package of two single
    // letters.
    const std::vector<Case> cases = {
        {"${base}/page/spring", "org.tavo.colors"},
        {"https://tavo.example/\xec\x9d\xb4\xeb\xb2\xa4\xed\x8a\xb8?id=1&x=$(y)#top", "com.example.Game_2"},
        {"HTTPS://Tavo.Example.:8443/a;b", "a.b"},
        {"http://[::1]:2021/page", "org.tavo.more"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string link = c.link;
        // The reply carries the placeholder and the host gets the real address, so the expected
        // text is built here: dropping the 7 characters of "${base}" leaves "/page/spring" to
        // follow base().
        if (link.rfind("${base}", 0) == 0) link = base() + link.substr(7);
        app.host().clearCalls();
        MainScene* menu = menuWith(c.link, c.package, round++);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(tapEventButton(menu), nullptr);
        EXPECT_EQ(menu->getChildByTag(106), nullptr);
        tapHeaderLinks(menu);
        using Calls = std::vector<FakeHostBridge::Call>;
        // Comparing the whole list checks the argument byte for byte and also that the button made
        // exactly one call.
        EXPECT_EQ(app.host().callsOf("moveYoutubeJni"), (Calls{{"moveYoutubeJni", link}}));
        EXPECT_EQ(app.host().callsOf("moveAppStoreJNI"), (Calls{{"moveAppStoreJNI", c.package}}));
        EXPECT_EQ(app.host().callsOf("moveWebView"), (Calls{{"moveWebView", link}}));
        Director::getInstance()->resume();  // the store page's pause; no host comes back here
        settle();
    }
}

}  // namespace
