// Entries that can never be fetched, stored or shown: each is skipped with one log line,
// the rest goes on, and the app stays usable at this start and at every later one.
#include "AdAppPopup.h"
#include "EventAppPopup.h"
#include "HostileServer.h"
#include "media/Image.h"
#include "media/Sprite.h"

namespace {

class BadEntries : public hostiletest::HostileServer {};

// Covers two starts against the same server: the first stores the good pictures and skips the
// refused address, the second has to work from what is stored.
TEST_F(BadEntries, ANameAtTheLengthLimitIsStoredOnceAndAnAddressTheClientRefusesIsSkipped) {
    const std::string longName = std::string(251, 'n') + ".png";  // 255 bytes, the most a name may have
    const std::string png = servertest::samplePicture();
    servePictures({{longName, png}});
    setReply(R"({"status_info":{"active":1},"event_info":)" +
             eventsNaming({"${base}/img/" + longName, "${base}/img/a b.png", "${base}/img/a.png"}) + "}");
    support::LogCapture log;
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Tag 190 is where the network-error notice would sit; one refused entry must not be treated
    // as a failed connection.
    EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";
    EXPECT_TRUE(stored(longName));
    EXPECT_TRUE(stored("a.png"));
    EXPECT_EQ(linesNaming(log, "a b.png"), 1u);
    EXPECT_NE(log.find({"skipping", "a b.png", "not an address"}), "");

    // The next start fetches nothing again: the picture changed on the server stays unseen.
    servertest::writeFile(pictures_.file(longName), "changed");
    // The lines of the first start are dropped, so the count of 1 below belongs to the second
    // start alone.
    log.lines().clear();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";
    // The served file now reads "changed", so finding the original bytes here proves that the
    // stored copy was neither fetched again nor overwritten.
    EXPECT_EQ(servertest::readFile(writable() + longName), png);
    EXPECT_EQ(linesNaming(log, "a b.png"), 1u) << "skipped again, with its one line";
    // The cast gives null both when no child has the tag and when the child is of another class,
    // so one check covers both.
    auto* first = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getEventName(), longName);
    EXPECT_GT(first->getPicture()->getContentSize().width, 0.f) << "its picture shows";
    settle();
}

// The missing picture comes first in the list, so a client that stopped at the first error would
// never store a.png. The second start repeats the checks because gone.png is still not stored and
// the reply still names it.
TEST_F(BadEntries, APictureTheServerDoesNotHaveIsSkippedAndTheMenuGoesOn) {
    servePictures({{"a.png", servertest::samplePicture()}});
    setReply(R"({"status_info":{"active":1},"event_info":)" +
             eventsNaming({"${base}/img/gone.png", "${base}/img/a.png"}) + "}");
    support::LogCapture log;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        MainScene* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice for one missing picture";
        EXPECT_TRUE(stored("a.png"));
        EXPECT_FALSE(stored("gone.png"));
        auto* event = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
        ASSERT_NE(event, nullptr) << "the event whose picture is there shows";
        EXPECT_EQ(event->getEventName(), "a.png");
    }
    EXPECT_NE(log.find({"skipping", "gone.png", "404"}), "");
    settle();
}

// Puts refused pictures in the three places that use them, each beside a good one: header icons,
// events and promotions. The good entry must take its place on screen and the refused one must
// leave nothing behind but a log line.
TEST_F(BadEntries, EventsPromotionsAndHeaderButtonsWhosePictureIsRefusedAreLeftOutNotShownBroken) {
    const std::string png = servertest::samplePicture();
    // A well-formed image file, but not a PNG, so it is refused for its content although its name
    // ends in .png.
    const std::string notAPicture = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>";
    // A PNG whose header passes but whose pixels are cut off: refused by the check before
    // it is stored.
    support::TempFolder scratch;
    ASSERT_TRUE(engine::Image(64, 64, engine::Color4B(1, 2, 3, 255)).savePNG(scratch.file("p.png")));
    // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 bytes together. Keeping
    // 60 leaves the header whole and breaks off in what follows, so a check that reads only the
    // dimensions would accept it.
    const std::string cut = servertest::readFile(scratch.file("p.png")).substr(0, 60);
    servePictures({{"bad_icon.png", notAPicture}, {"bad_event.png", notAPicture}, {"cut_event.png", cut},
                   {"bad_promo.png", notAPicture}});
    setReply(R"({"time":10,"popup_period":0,"status_info":{"active":1},
        "youtube_info":{"link":"${base}/page/video","img":"${base}/img/btn_video.png"},
        "more_info":{"package":"org.more","icon":"${base}/img/bad_icon.png"},
        "event_info":)" +
             eventsNaming({"${base}/img/bad_event.png", "${base}/img/event_spring.png", "${base}/img/cut_event.png"}) +
             R"(,
        "popup_list":[{"package":"org.bad","img_url":"${base}/img/","img":"bad_promo.png"},
                      {"package":"org.good","img_url":"${base}/img/","img":"popup_colors.png"}]})");
    support::LogCapture log;
    MainScene* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";

    // The refused icon leaves its tag empty and the video button keeps tag 1; the buttons are not
    // renumbered to close the gap.
    EXPECT_EQ(menu->getHeaderMenu()->getChildByTag(0), nullptr) << "no button for a refused icon";
    ASSERT_NE(menu->getHeaderMenu()->getChildByTag(1), nullptr);
    EXPECT_GT(menu->getHeaderMenu()->getChildByTag(1)->getContentSize().width, 0.f);

    auto* event = dynamic_cast<EventAppPopup*>(menu->getChildByTag(106));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->getEventName(), "event_spring.png") << "the refused first event was left out";
    EXPECT_GT(event->getPicture()->getContentSize().width, 0.f);
    app.advance(0.5);
    // Of the three events only the middle one has a usable picture. Closing it would bring up the
    // next event, so this tap shows whether the cut one after it was dropped.
    app.tap(AppDriver::worldCentre(event->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
    app.step();
    EXPECT_EQ(menu->getChildByTag(106), nullptr) << "the cut picture's event was left out too";
    // Refused events are gone from the list itself, unlike promotions: popupList below still holds
    // both entries, and the refused one is passed over when a promotion is chosen.
    EXPECT_TRUE(Util::getInstance()->eventList.empty());

    auto* promotion = dynamic_cast<AdAppPopup*>(menu->getChildByTag(103));
    ASSERT_NE(promotion, nullptr);
    EXPECT_EQ(promotion->getPackage(), "org.good");
    EXPECT_GT(promotion->getPicture()->getContentSize().width, 0.f);
    EXPECT_EQ(Util::getInstance()->popupList.size(), 2u) << "the list stays as the server sent it";

    // One line for each entry left out.
    for (const char* name : {"bad_icon.png", "bad_event.png", "cut_event.png", "bad_promo.png"})
        EXPECT_EQ(linesNaming(log, name), 1u) << name;
    EXPECT_NE(log.find({"skipping", "cut_event.png", "not a readable PNG"}), "");
    // The check runs before storing, so no damaged file is left for a later start to take for a
    // good copy.
    EXPECT_FALSE(stored("cut_event.png"));
    settle();
}

}  // namespace
