// Entries that can never be fetched, stored or shown: each is skipped with one log line,
// the rest goes on, and the app stays usable at this start and at every later one.
#include "EventAppPopup.h"
#include "HostileServer.h"
#include "media/Sprite.h"

namespace {

class BadEntries : public hostiletest::HostileServer {};

TEST_F(BadEntries, ANameAtTheLengthLimitIsStoredOnceAndAnAddressTheClientRefusesIsSkipped) {
    const std::string longName = std::string(251, 'n') + ".png";  // 255 bytes, the most a name may have
    const std::string png = servertest::samplePicture();
    servePictures({{longName, png}});
    setReply(R"({"status_info":{"active":1},"event_info":)" +
             eventsNaming({"${base}/img/" + longName, "${base}/img/a b.png", "${base}/img/a.png"}) + "}");
    support::LogCapture log;
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";
    EXPECT_TRUE(stored(longName));
    EXPECT_TRUE(stored("a.png"));
    EXPECT_EQ(linesNaming(log, "a b.png"), 1u);
    EXPECT_NE(log.find({"skipping", "a b.png", "not an address"}), "");

    // The next start fetches nothing again: the picture changed on the server stays unseen.
    servertest::writeFile(pictures_.file(longName), "changed");
    log.lines().clear();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";
    EXPECT_EQ(servertest::readFile(writable() + longName), png);
    EXPECT_EQ(linesNaming(log, "a b.png"), 1u) << "skipped again, with its one line";
    auto* first = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getEventName(), longName);
    EXPECT_GT(first->getPicture()->getContentSize().width, 0.f) << "its picture shows";
    settle();
}

}  // namespace
