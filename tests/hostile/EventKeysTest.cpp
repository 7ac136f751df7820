// The settings key an event's hiding time is stored under carries the server's event key:
// one past a sane length leaves its event out, and the hiding time of an event no reply
// names any more is forgotten, so the settings file stays the size of the app's own.
#include "EventAppPopup.h"
#include "HostileServer.h"

using engine::UserDefault;

namespace {

class EventKeys : public hostiletest::HostileServer {
protected:
    static std::string event(const std::string& key, const std::string& name) {
        return R"({"tbl_key":")" + key + R"(","event_name":")" + name +
               R"(","interval":100,"img_url":"${base}/img/a.png","btn_text":"Go"})";
    }
    static std::string reply(const std::string& events) {
        return R"({"time":10,"status_info":{"active":1})" + (events.empty() ? "" : ",\"event_info\":" + events) +
               "}";
    }
    std::vector<std::string> offered() const {
        std::vector<std::string> out;
        for (const EventInfo& e : Util::getInstance()->eventList) out.push_back(e.event_name);
        return out;
    }
    std::vector<std::string> hideKeysOnDisk() const {
        std::vector<std::string> out;
        UserDefault(UserDefault::getInstance()->getFilePath()).forEachValue([&](const std::string& k, const std::string&) {
            if (k.compare(0, 6, "event_") == 0) out.push_back(k);
        });
        return out;
    }
};

TEST_F(EventKeys, AnEventWhoseKeyIsPastTheLimitIsLeftOutWithOneLine) {
    const std::string atLimit(SettingsKey::kMaxEventKeyLength, 'k');
    setReply(reply("[" + event(atLimit, "at_limit") + "," + event(atLimit + "o", "one_over") + "," +
                   event(std::string(100000, 'h'), "huge") + "]"));
    support::LogCapture log;
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildByTag(190), nullptr);
    EXPECT_EQ(offered(), std::vector<std::string>{"at_limit"});
    for (const char* name : {"one_over", "huge"}) EXPECT_EQ(linesNaming(log, name), 1u) << name;
    EXPECT_NE(log.find({"one_over", "key", "more than"}), "");

    // Closing the one shown stores its hiding time under a key of bounded length.
    auto* popup = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(popup, nullptr);
    app.advance(0.5);
    app.tap(AppDriver::worldCentre(popup->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
    app.step();
    EXPECT_EQ(hideKeysOnDisk(), std::vector<std::string>{Util::eventSettingsKey(atLimit, 0.f)});
    EXPECT_LT(servertest::fs::file_size(UserDefault::getInstance()->getFilePath()), 1024u);
    settle();
}

TEST_F(EventKeys, HidingTimesOfEventsNoReplyNamesAnyMoreAreForgotten) {
    UserDefault* store = UserDefault::getInstance();
    const std::string gone = Util::eventSettingsKey("gone", 0.f), kept = Util::eventSettingsKey("kept", 0.f),
                      again = Util::eventSettingsKey("again", 0.f);
    store->setFloatForKey(gone, 1e9f);
    store->setFloatForKey(kept, 1e9f);
    store->setFloatForKey(again, 5.f);  // its hiding time has passed
    store->setBoolForKey(SettingsKey::kIsBackSound, false);
    ASSERT_TRUE(store->flush());

    // A reply without an event list leaves the list, and what the old one named, as it was.
    setReply(reply(""));
    ASSERT_TRUE(initOk());
    EXPECT_EQ(hideKeysOnDisk(), (std::vector<std::string>{again, gone, kept}));

    setReply(reply("[" + event("kept", "kept") + "," + event("again", "again") + "]"));
    ASSERT_TRUE(initOk());
    EXPECT_EQ(offered(), std::vector<std::string>{"again"}) << "the one still hidden stays hidden";
    EXPECT_EQ(hideKeysOnDisk(), (std::vector<std::string>{again, kept}));

    setReply(reply("[]"));
    ASSERT_TRUE(initOk());
    EXPECT_EQ(hideKeysOnDisk(), std::vector<std::string>{});
    EXPECT_FALSE(UserDefault(store->getFilePath()).getBoolForKey(SettingsKey::kIsBackSound, true));
}

}  // namespace
