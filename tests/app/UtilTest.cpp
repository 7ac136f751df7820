// The shared state: popup rotation over the real settings file, host wrappers with
// their fallbacks, image names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FakeHostBridge.h"
#include "ProcessExit.h"
#include "Util.h"
#include "services/UserDefault.h"

using engine::UserDefault;

namespace {

// Each test works on a real settings file in its own temporary folder, with a fake host installed
// behind the static wrappers. SetUp puts folder and host in place before it builds the Util,
// because both are process-wide and the Util must not meet those of an earlier test. A test then
// sets public fields such as fixDate or serverTime, calls a method and checks the stored keys or
// the calls the host recorded. TearDown takes the globals back in turn, and the two plain tests at
// the end use static functions without this state.
class UtilState : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the test name keeps tests of one run apart.
        // Clearing the folder first removes leftovers of a run that had the same id.
        folder = std::filesystem::temp_directory_path() /
                 ("tavo-util-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        UserDefault::setStorageFolder(folder.string());
        HostBridge::set(&host);
        util = new Util();
    }
    void TearDown() override {
        delete util;
        // Host and handler are withdrawn here because the host dies with this fixture and a
        // handler may hold references to locals of a test body that has already returned.
        HostBridge::set(nullptr);
        ProcessExit::setHandler(nullptr);
        UserDefault::setStorageFolder("");
        std::filesystem::remove_all(folder);
    }
    // A fresh store read back from the file, as the next run would see it.
    UserDefault* reopened() {
        // Leaving the folder and setting it again makes the values come from the file. Reading the
        // store already in memory could pass even if nothing had been written.
        UserDefault::setStorageFolder("");
        UserDefault::setStorageFolder(folder.string());
        return UserDefault::getInstance();
    }

    std::filesystem::path folder;
    FakeHostBridge host;
    Util* util = nullptr;
};

TEST_F(UtilState, NewStateHasSoundOnAndNoServerConfiguration) {
    EXPECT_TRUE(util->isBackSound);
    EXPECT_EQ(util->active, 0);
    EXPECT_EQ(util->versionCode, 0);
    EXPECT_TRUE(util->eventList.empty());
    EXPECT_TRUE(util->youtubeLink.empty());
    // The field was true a moment ago, so false after init() shows that init() reads the stored
    // key again.
    UserDefault::getInstance()->setBoolForKey("isBackSound", false);
    util->init();
    EXPECT_FALSE(util->isBackSound);
}

TEST_F(UtilState, FirstRunRotationResetsAndStoresTheFixDate) {
    util->fixDate = 1234.f;
    util->savePopupInfo();
    UserDefault* store = reopened();
    // Each default differs from the expected value, so a key that was never written fails the
    // check instead of passing as 0.
    EXPECT_EQ(store->getIntegerForKey("popup_index", -1), 0);
    EXPECT_EQ(store->getFloatForKey("interval_popup_time", -5.f), 0.f);
    EXPECT_EQ(store->getFloatForKey("popup_setting_time", -1.f), 1234.f);
}

TEST_F(UtilState, SameFixDateKeepsRotationNewOneResetsIt) {
    util->popupList.resize(3);
    util->fixDate = 1000.f;
    util->serverTime = 777.f;
    util->savePopupInfo();
    // Index 2 is valid only because the list has three entries. It is set after the first save,
    // whose reset would otherwise take it back to 0.
    util->setPopupIndex(2);
    util->savePopupInfo();  // same set: kept
    EXPECT_EQ(util->getPopupIndex(), 2);
    EXPECT_EQ(UserDefault::getInstance()->getFloatForKey("interval_popup_time"), 777.f);

    util->fixDate = 2000.f;  // a new set: reset
    util->savePopupInfo();
    EXPECT_EQ(util->getPopupIndex(), 0);
    EXPECT_EQ(UserDefault::getInstance()->getFloatForKey("interval_popup_time", -1.f), 0.f);
}

TEST_F(UtilState, StoredIndexWithoutSettingTimeIsKept) {
    // An index with no setting time beside it does not count as a first run: the save keeps the 1
    // and does not record the fix date 5.
    UserDefault::getInstance()->setIntegerForKey("popup_index", 1);
    util->fixDate = 5.f;
    util->savePopupInfo();
    EXPECT_EQ(util->getPopupIndex(), 1);
    EXPECT_FALSE(UserDefault::getInstance()->hasKey("popup_setting_time"));
}

TEST_F(UtilState, SetPopupIndexOutsideTheListStoresZero) {
    util->popupList.resize(3);
    for (int bad : {5, 3, -1}) {
        // Storing 1 first means that a 0 read back comes from the bad call and not from the round
        // before. The value 3 is the first one past a list of three.
        util->setPopupIndex(1);
        util->setPopupIndex(bad);
        EXPECT_EQ(reopened()->getIntegerForKey("popup_index", -1), 0) << bad;
    }
}

TEST_F(UtilState, PopupIsDueWhenItsPeriodHasPassed) {
    util->popupPeriod = 1;  // one hour of millisecond time
    util->serverTime = 1.7e12f;  // a millisecond clock of today
    EXPECT_TRUE(util->isTimeToShowPopup()) << "never shown: due at once";
    // Small numbers are needed for the boundary: near 1.7e12 a float moves in steps of 131072,
    // about two minutes in milliseconds. Here 1000 + 3600000 = 3601000 is held exactly, so
    // equality can be told from being past.
    UserDefault::getInstance()->setFloatForKey("interval_popup_time", 1000.f);
    util->serverTime = 1000.f + 3600000.f;
    EXPECT_FALSE(util->isTimeToShowPopup()) << "exactly one period later is not yet strictly past";
    util->serverTime = 1000.f + 3700000.f;
    EXPECT_TRUE(util->isTimeToShowPopup());
}

TEST_F(UtilState, LanguageIsKoreanOnlyForOne) {
    EXPECT_EQ(Util::getLanguage(), "korean");  // default 1
    // The setting is compared with 1 and not used as a truth value, so 2 and -1 give English as
    // well.
    for (int v : {0, 2, -1}) {
        UserDefault::getInstance()->setIntegerForKey("is_korean", v);
        EXPECT_EQ(Util::getLanguage(), "english") << v;
    }
    UserDefault::getInstance()->setIntegerForKey("is_korean", 1);
    EXPECT_EQ(Util::getLanguage(), "korean");
}

TEST_F(UtilState, HostWrappersPassThroughAndFallBackWhenAMethodIsMissing) {
    host.setWifiConnected(true);
    host.setPackageID("org.example.kids");
    util->useBanner = 3;
    EXPECT_EQ(Util::getOS(), "android");
    EXPECT_TRUE(Util::isWifiConnected());
    EXPECT_EQ(Util::getPackageID(), "org.example.kids");
    util->initBanner();
    Util::move_app("org.example.other");
    EXPECT_EQ(host.callsOf("initBannerJNI").at(0).argument, "3");
    EXPECT_EQ(host.callsOf("moveAppStoreJNI").at(0).argument, "org.example.other");

    // Wifi was set to true above, so the false below is the fallback and not the fake's answer.
    // The fallbacks differ: no wifi, but a network is assumed.
    host.removeMethod("isWifiConnectedJNI");
    host.removeMethod("isNetWorkConnectedJNI");
    host.removeMethod("getPackageID");
    EXPECT_FALSE(Util::isWifiConnected());
    EXPECT_TRUE(Util::isNetWorkConnected());
    EXPECT_EQ(Util::getPackageID(), "");
}

TEST_F(UtilState, UpdateAsksTheHostThenEndsTheProcess) {
    int exitStatus = -1;
    size_t askedBeforeExit = 0;
    // The handler takes the place of the real exit, so the test goes on after updateApp(). The
    // count is taken inside it because a count taken afterwards would be 1 in either order.
    ProcessExit::setHandler([&](int status) {
        exitStatus = status;
        askedBeforeExit = host.callsOf("forceUpdateAppJNI").size();
    });
    Util::updateApp();
    EXPECT_EQ(host.callsOf("forceUpdateAppJNI").size(), 1u);
    EXPECT_EQ(askedBeforeExit, 1u) << "the host is asked to update before the process ends";
    EXPECT_EQ(exitStatus, 0);
}

TEST(UtilImageName, TakesTheFileNameOfThePngAddress) {
    // The name starts after the last slash before the first ".png" and runs to the end of the
    // address, so a query stays in it and other dots, as in "dir.v2", do not matter.
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/a/b/pic_01.png", "pic_01.png"},
        {"https://cdn.example/x/y/banner.png?v=3", "banner.png?v=3"},
        {"http://h/dir.v2/img.png", "img.png"},
        {"http://h/a.png/b/c.png", "a.png/b/c.png"},  // the first ".png" decides
    };
    for (const Case& c : cases) EXPECT_EQ(Util::getImageName(c.url), c.name) << c.url;
}

TEST(UtilEventKey, UsesSixDecimalsOfTheStamp) {
    // A float of this size moves in steps of 128, and 1577836800 is a multiple of 128, so it
    // prints exactly. Other stamps would show up rounded in the key.
    EXPECT_EQ(Util::eventSettingsKey("summer", 1577836800.f), "event_summer_1577836800.000000");
}

}  // namespace
