// The init call against a real configuration server: the body it posts, and how each
// kind of reply fills Util, the picture queue and the outcome.
#include <functional>

#include "ServerFixture.h"

using engine::UserDefault;
using servertest::ServerTest;

namespace {

// Posts the init call to the fixture's server and checks what each reply does to Util, to
// CommonRPC's imageQueue and to the stored settings. The table test starts every case with new
// Util and CommonRPC objects, while the later tests send several replies to the same ones to see
// what is kept. Since a full run also downloads and empties the queue, the test of the queue's
// order calls readInitReply() directly.
class CommonRPCInitReply : public ServerTest {};

// One row of the table: before() prepares Util ahead of the call, ok is the value the callback
// must get, and check() looks at the result. Without a reply text the server's current one stays,
// and the fault decides what the client sees.
struct ReplyCase {
    const char* name;
    std::string reply;  // "${base}" is the server; empty with a fault
    configserver::Fault::Kind fault;
    std::function<void(Util*)> before;
    bool ok;
    std::function<void(Util*, CommonRPC*)> check;
};

TEST_F(CommonRPCInitReply, PostsTheAppsIdentityToTheInitPath) {
    ASSERT_TRUE(initOk());
    auto bodies = bodiesOn(CommonRPC::kInitPath);
    ASSERT_EQ(bodies.size(), 1u);
    // Compared as one string, so the order of the fields counts too.
    EXPECT_EQ(bodies[0], "os=android&package_name=org.tavo.app&language=korean");
}

TEST_F(CommonRPCInitReply, EachKindOfReplyFillsUtilAsItShould) {
    using Kind = configserver::Fault::Kind;
    auto nothing = [](Util*) {};
    const std::vector<ReplyCase> cases = {
        {"status without version", R"({"status_info":{"active":0}})", Kind::None, nothing, true,
         [](Util* u, CommonRPC* rpc) {
             EXPECT_EQ(u->active, 0);
             EXPECT_EQ(u->versionCode, 0);
             EXPECT_EQ(u->serverLanguage, "korean");
             EXPECT_TRUE(rpc->imageQueue.empty());
         }},
        {"no status keeps the old values", R"({"time": 5})", Kind::None,
         [](Util* u) {
             // None of these is a default, so a reply that reset them would show.
             u->active = 1;
             u->versionCode = 7;
             u->serverLanguage = "english";
         },
         true,
         [](Util* u, CommonRPC*) {
             EXPECT_EQ(u->active, 1);
             EXPECT_EQ(u->versionCode, 7);
             EXPECT_EQ(u->serverLanguage, "english");
             EXPECT_EQ(u->serverTime, 5.f);
         }},
        {"null members and null language", R"({"popup_period":null,"review_period":3,"time":null,
           "status_info":{"use_banner":null,"language":null,"version_code":4,"active":1},
           "youtube_info":null,"more_info":{"package":"org.p","icon":null}})",
         Kind::None,
         [](Util* u) {
             // Set beforehand to tell a null that resets from a null that is passed over.
             u->popupPeriod = 9;
             u->serverTime = 9;
             u->youtubeLink = "kept";
         },
         true,
         [](Util* u, CommonRPC* rpc) {
             EXPECT_EQ(u->popupPeriod, 0);
             EXPECT_EQ(u->reviewPeriod, 3);
             // A null number is read as 0, so the 9 from before is gone.
             EXPECT_EQ(u->serverTime, 0.f);
             EXPECT_EQ(u->useBanner, 0);
             EXPECT_EQ(u->serverLanguage, "korean");
             EXPECT_EQ(u->versionCode, 4);
             // A null object counts as absent, so nothing belonging to it is touched.
             EXPECT_EQ(u->youtubeLink, "kept");
             EXPECT_EQ(u->morePackage, "org.p");
             EXPECT_EQ(u->moreAppleId, "org.p") << "apple_id missing: the package stands in";
             // A null icon becomes an empty string, and an empty address is not queued.
             EXPECT_EQ(u->moreIcon, "");
             EXPECT_TRUE(rpc->imageQueue.empty());
         }},
        {"empty info objects are not read", R"({"youtube_info":{},"more_info":{}})", Kind::None,
         [](Util* u) { u->morePackage = "kept"; }, true,
         [](Util* u, CommonRPC*) { EXPECT_EQ(u->morePackage, "kept"); }},
        {"members of the wrong type count as missing", R"({"popup_period":"24","status_info":{"active":"1"},
           "event_info":{"tbl_key":"x"},"popup_list":"none"})",
         Kind::None,
         [](Util* u) {
             u->active = 1;
             u->eventList.push_back(EventInfo{});
         },
         true,
         [](Util* u, CommonRPC*) {
             EXPECT_EQ(u->popupPeriod, 0);
             // It was 1 before: a status_info that is there sets an unreadable member to 0, while
             // a missing one leaves the old value, as in the second case.
             EXPECT_EQ(u->active, 0);
             // event_info is an object here, not an array, so the list is left alone; an empty
             // array would clear it.
             EXPECT_EQ(u->eventList.size(), 1u);
         }},
        {"a top level that is no object changes nothing", R"([1,2])", Kind::None,
         [](Util* u) { u->active = 1; }, true, [](Util* u, CommonRPC*) { EXPECT_EQ(u->active, 1); }},
        {"empty event array empties the list", R"({"event_info":[]})", Kind::None,
         [](Util* u) { u->eventList.push_back(EventInfo{}); }, true,
         [](Util* u, CommonRPC*) { EXPECT_TRUE(u->eventList.empty()); }},
        {"no event array keeps the list", R"({"time":1})", Kind::None,
         [](Util* u) { u->eventList.push_back(EventInfo{}); }, true,
         [](Util* u, CommonRPC*) { EXPECT_EQ(u->eventList.size(), 1u); }},
        {"events without a picture are dropped, popups need img and img_url",
         R"({"event_info":[{"tbl_key":"a","img_url":""},{"tbl_key":"b","img_url":"${base}/img/a.png"}],
           "popup_list":[{"package":"p1","img":"b.png","img_url":""},{"package":"p2","img":"","img_url":"${base}/img/"},
                         {"package":"p3","img":"c.png","img_url":"${base}/img/"}]})",
         Kind::None, nothing, true,
         [](Util* u, CommonRPC* rpc) {
             // Event "a" has an empty img_url and is dropped. Of the popups, p1 lacks img_url and
             // p2 lacks img, which leaves p3.
             ASSERT_EQ(u->eventList.size(), 1u);
             EXPECT_EQ(u->eventList[0].tbl_key, "b");
             ASSERT_EQ(u->popupList.size(), 1u);
             EXPECT_EQ(u->popupList[0].package, "p3");
             // The popup names no apple_id, so its package is used, as for more_info above.
             EXPECT_EQ(u->popupList[0].apple_id, "p3");
             EXPECT_TRUE(rpc->imageQueue.empty()) << "both pictures downloaded";
         }},
        {"a body of two bytes fails and changes nothing", "", Kind::Short, [](Util* u) { u->active = 1; }, false,
         [](Util* u, CommonRPC*) { EXPECT_EQ(u->active, 1); }},
        {"invalid JSON still sets up ads and runs the picture chain", "", Kind::BadJson,
         [](Util* u) {
             u->active = 1;
             // Set in advance, since a reply that cannot be parsed brings no banner value of its
             // own.
             u->useBanner = 3;
         },
         true,
         [this](Util* u, CommonRPC* rpc) {
             EXPECT_EQ(u->active, 1);
             // Counts this case alone, because the host's calls are cleared before each one.
             EXPECT_EQ(app.host().callsOf("initBannerJNI").size(), 1u);
             EXPECT_TRUE(rpc->imageQueue.empty());
             EXPECT_TRUE(stored("icon_more.png")) << "the queued picture was fetched";
         }},
        {"an HTTP error fails", "", Kind::Status, nothing, false, [](Util*, CommonRPC*) {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        delete Util::s_player;
        // Cleared by hand so that getInstance() makes a new Util and does not return the deleted
        // one.
        Util::s_player = nullptr;
        delete CommonRPC::_instance;
        Util* util = Util::getInstance();
        CommonRPC* rpc = CommonRPC::getInstance();
        app.host().clearCalls();
        c.before(util);
        // A broken reply queues nothing, so the chain is given a picture to fetch.
        if (c.fault == Kind::BadJson) rpc->imageQueue.push_back(picture("icon_more.png"));
        configserver::Fault fault;
        fault.kind = c.fault;
        // Set in every case, Kind::None included, which replaces the fault of the case before. It
        // is limited to the init path, so pictures are still served.
        server_->setFault(fault, CommonRPC::kInitPath);
        if (!c.reply.empty()) setReply(c.reply);
        auto results = runInit();
        // One callback per call, and a guard for results[0] below.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.ok);
        c.check(util, rpc);
    }
}

TEST_F(CommonRPCInitReply, PicturesAreQueuedVideoIconEventsPopupsBehindWhatWasLeft) {
    CommonRPC* rpc = CommonRPC::getInstance();
    rpc->imageQueue.push_back("left/over.png");
    // Read without a server or a download, so the addresses can be mere words and the queue stays
    // full.
    rpc->readInitReply(R"({"youtube_info":{"link":"l","img":"v.png"},"more_info":{"package":"p","icon":"i.png"},
        "popup_list":[{"package":"p1","img":"p1.png","img_url":"u/"},{"package":"p2","img":"p2.png","img_url":"u/"}],
        "event_info":[{"tbl_key":"a","img_url":"e1.png"},{"tbl_key":"b","img_url":"e2.png"}]})");
    // The reply names the popups before the events, yet the events are queued first: the order is
    // the reader's, not the reply's. Popup addresses are joined, "u/" and "p1.png" giving
    // "u/p1.png".
    EXPECT_EQ(rpc->imageQueue,
              (std::vector<std::string>{"left/over.png", "v.png", "i.png", "e1.png", "e2.png", "u/p1.png", "u/p2.png"}));
    Util* u = Util::getInstance();
    EXPECT_EQ(u->youtubeLink, "l");
    EXPECT_EQ(u->youtubeImg, "v.png");
    EXPECT_EQ(u->moreIcon, "i.png");
}

TEST_F(CommonRPCInitReply, TwoRepliesDoNotDoubleTheListsAndFixDateStaysFromTheFirst) {
    // Event "a" has stamp 0 and is passed over, "b" gives 100, and the popup's 50 comes too late.
    setReply(R"({"time":10,"event_info":[{"tbl_key":"a","fix_date":0,"img_url":"${base}/img/a.png"},
        {"tbl_key":"b","fix_date":100,"img_url":"${base}/img/b.png"}],
        "popup_list":[{"package":"p","img":"c.png","img_url":"${base}/img/","fix_date":50}]})");
    ASSERT_TRUE(initOk());
    Util* u = Util::getInstance();
    EXPECT_EQ(u->eventList.size(), 2u);
    EXPECT_EQ(u->popupList.size(), 1u);
    EXPECT_EQ(u->fixDate, 100.f) << "the first non-zero stamp, events before popups";
    // The default of -1 would show a key that was never written; the same goes for the index
    // below.
    EXPECT_EQ(UserDefault::getInstance()->getFloatForKey(SettingsKey::kPopupSettingTime, -1.f), 100.f);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(SettingsKey::kPopupIndex, -1), 0);

    // Every stamp is now 300, so a fixDate of 100 afterwards can only be the one kept from the
    // first reply.
    setReply(R"({"time":20,"event_info":[{"tbl_key":"a","fix_date":300,"img_url":"${base}/img/a.png"},
        {"tbl_key":"b","fix_date":300,"img_url":"${base}/img/b.png"}],
        "popup_list":[{"package":"p","img":"c.png","img_url":"${base}/img/","fix_date":300}]})");
    ASSERT_TRUE(initOk());
    // Still two: the second reply refills the list and does not append to it.
    EXPECT_EQ(u->eventList.size(), 2u);
    EXPECT_EQ(u->popupList.size(), 1u);
    EXPECT_EQ(u->fixDate, 100.f);
}

TEST_F(CommonRPCInitReply, AStoredHidingTimeDropsTheEventUntilServerTimePassesIt) {
    UserDefault* store = UserDefault::getInstance();
    // Hides the event until server time 5000. The key joins tbl_key and fix_date, the latter with
    // six decimals, so another fix_date gives another key.
    store->setFloatForKey(Util::eventSettingsKey("seen", 7.f), 5000.f);
    EXPECT_EQ(Util::eventSettingsKey("seen", 7.f), "event_seen_7.000000");
    // Server times just before, at and just after the stored 5000. At 5000 itself the event is
    // still hidden; 5001 is the first time that shows both.
    struct {
        int time;
        size_t events;
    } rows[] = {{4999, 1}, {5000, 1}, {5001, 2}};
    for (auto& row : rows) {
        setReply(R"({"time":)" + std::to_string(row.time) + R"(,"event_info":[
            {"tbl_key":"seen","fix_date":7,"img_url":"${base}/img/a.png"},
            {"tbl_key":"fresh","fix_date":7,"img_url":"${base}/img/b.png"}]})");
        ASSERT_TRUE(initOk());
        ASSERT_EQ(Util::getInstance()->eventList.size(), row.events) << "time " << row.time;
        // Events keep the reply's order, so "seen" is in front whenever it is shown.
        EXPECT_EQ(Util::getInstance()->eventList.front().tbl_key, row.events == 2 ? "seen" : "fresh");
        EXPECT_TRUE(stored("a.png")) << "a hidden event's picture is still fetched";
    }
}

}  // namespace
