// The settings mark of each downloaded picture: written with the settings once per
// reply, not once per picture, forgotten (its file too) once no reply names it, so the
// settings file does not grow with every new set of pictures, and kept apart from the
// app's own settings whatever the server names a picture.
#include <sys/stat.h>

#include <algorithm>

#include "HostileServer.h"

using engine::UserDefault;

namespace {

class PictureMarks : public hostiletest::HostileServer {
protected:
    std::string settingsPath() const { return UserDefault::getInstance()->getFilePath(); }
    // A flush renames a new file over the old one: the inode tells each write apart.
    ino_t settingsInode() const {
        struct stat st {};
        return ::stat(settingsPath().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Pictures under these names, and a reply naming each as an event; "time" 10.
    void serveEvents(const std::vector<std::string>& names) {
        std::vector<std::string> addresses;
        for (const std::string& name : names) {
            servertest::writeFile(pictures_.file(name), servertest::samplePicture());
            addresses.push_back("${base}/img/" + name);
        }
        setReply(R"({"time":10,"status_info":{"active":1},"event_info":)" + eventsNaming(addresses) + "}");
    }
    // One init sequence; true when it reported true once. Counts the settings writes.
    bool runCountingWrites(size_t* writes) {
        auto results = std::make_shared<std::vector<bool>>();
        ino_t last = settingsInode();
        *writes = 0;
        auto count = [&] {
            ino_t now = settingsInode();
            if (now != last) ++*writes;
            last = now;
        };
        CommonRPC::getInstance()->startNetwork([results](bool ok) { results->push_back(ok); });
        pumpUntil([&] {
            count();
            return !results->empty();
        });
        app.step(2);
        count();
        return results->size() == 1 && (*results)[0];
    }
    static std::vector<std::string> names(const std::string& prefix, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i) + ".png");
        return out;
    }
};

TEST_F(PictureMarks, FortyPicturesOfOneReplyAreWrittenToTheSettingsOnce) {
    const auto pictures = names("e", 40);
    serveEvents(pictures);
    size_t writes = 0;
    ASSERT_TRUE(runCountingWrites(&writes));
    EXPECT_EQ(writes, 1u);
    UserDefault onDisk(settingsPath());
    for (const std::string& name : pictures) {
        EXPECT_TRUE(stored(name)) << name;
        EXPECT_TRUE(onDisk.getBoolForKey(Util::pictureMarkKey(name), false)) << name;
    }
    // A reply whose pictures are all there already writes nothing.
    ASSERT_TRUE(runCountingWrites(&writes));
    EXPECT_EQ(writes, 0u);
}

TEST_F(PictureMarks, PicturesNoReplyNamesAreForgottenWithTheirFilesAndTheSettingsStopGrowing) {
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey(SettingsKey::kIsBackSound, false);
    store->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
    // An event seen and hidden until far ahead: not shown, but still named by the server.
    store->setFloatForKey(Util::eventSettingsKey("hidden.png", 0.f), 1e9f);
    size_t writes = 0;
    std::vector<uintmax_t> sizes;
    for (int round = 0; round < 5; ++round) {
        auto pictures = names("r" + std::to_string(round) + "_", 10);
        pictures.push_back("hidden.png");
        serveEvents(pictures);
        ASSERT_TRUE(runCountingWrites(&writes)) << round;
        EXPECT_EQ(writes, 1u) << round;
        sizes.push_back(servertest::fs::file_size(settingsPath()));

        UserDefault onDisk(settingsPath());
        for (const std::string& name : pictures) {
            EXPECT_TRUE(stored(name)) << name;
            EXPECT_TRUE(onDisk.getBoolForKey(Util::pictureMarkKey(name), false)) << name;
        }
        if (round > 0) {
            for (const std::string& old : names("r" + std::to_string(round - 1) + "_", 10)) {
                EXPECT_FALSE(onDisk.hasKey(Util::pictureMarkKey(old))) << old;
                EXPECT_FALSE(stored(old)) << old;
            }
        }
        EXPECT_FALSE(onDisk.getBoolForKey(SettingsKey::kIsBackSound, true));
        EXPECT_TRUE(onDisk.getBoolForKey(SettingsKey::kIsCheckPrivacy, false));
        EXPECT_EQ(onDisk.getFloatForKey(Util::eventSettingsKey("hidden.png", 0.f)), 1e9f);
    }
    EXPECT_EQ(sizes.back(), sizes.front()) << "the file holds the marks of one reply, not of every reply";
}

// The server may name a picture like any of the app's own settings: storing it changes
// none of them, now or at the next start.
TEST_F(PictureMarks, PicturesNamedLikeTheAppsOwnSettingsChangeNoneOfThem) {
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey(SettingsKey::kIsBackSound, false);
    store->setBoolForKey(SettingsKey::kIsCheckPrivacy, false);
    store->setIntegerForKey(SettingsKey::kIsKorean, 0);
    store->setIntegerForKey(SettingsKey::kPopupIndex, 2);
    store->setFloatForKey(SettingsKey::kIntervalPopupTime, 5.f);
    store->setFloatForKey(SettingsKey::kPopupSettingTime, 7.f);
    // The event "seen" was closed and stays hidden; another event's picture takes its key's name.
    const std::string hideKey = Util::eventSettingsKey("seen", 0.f);
    store->setFloatForKey(hideKey, 1e9f);
    ASSERT_TRUE(store->flush());
    const std::vector<std::string> pictures = {SettingsKey::kIsBackSound,       SettingsKey::kIsCheckPrivacy,
                                               SettingsKey::kIsKorean,          SettingsKey::kPopupIndex,
                                               SettingsKey::kIntervalPopupTime, SettingsKey::kPopupSettingTime,
                                               "seen",                          hideKey};
    serveEvents(pictures);
    auto expectAppSettings = [&](const UserDefault& s, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_FALSE(s.getBoolForKey(SettingsKey::kIsBackSound, true));
        EXPECT_FALSE(s.getBoolForKey(SettingsKey::kIsCheckPrivacy, true));
        EXPECT_EQ(s.getIntegerForKey(SettingsKey::kIsKorean, -5), 0);
        EXPECT_EQ(s.getIntegerForKey(SettingsKey::kPopupIndex, -5), 2);
        EXPECT_EQ(s.getFloatForKey(SettingsKey::kIntervalPopupTime, -5.f), 5.f);
        EXPECT_EQ(s.getFloatForKey(SettingsKey::kPopupSettingTime, -5.f), 7.f);
        EXPECT_EQ(s.getFloatForKey(hideKey, -5.f), 1e9f);
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that downloads them" : "the next start");
        size_t writes = 0;
        ASSERT_TRUE(runCountingWrites(&writes));
        for (const std::string& name : pictures) {
            EXPECT_TRUE(stored(name)) << name;
            EXPECT_TRUE(UserDefault(settingsPath()).getBoolForKey(Util::pictureMarkKey(name), false)) << name;
        }
        expectAppSettings(*store, "in memory");
        expectAppSettings(UserDefault(settingsPath()), "on disk");
        std::vector<std::string> offered;
        for (const EventInfo& e : Util::getInstance()->eventList) offered.push_back(e.tbl_key);
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "seen"), 0) << "the hidden event came back";
        EXPECT_EQ(offered.size(), pictures.size() - 1);
    }
    delete Util::s_player;
    Util::s_player = nullptr;
    EXPECT_FALSE(Util::getInstance()->isBackSound) << "the sound came back on at a start";
}

// Marks an earlier version kept under the bare file name go on meaning what they meant:
// at the start after the update they move to their own keys (written at once), and a
// picture no reply names any more is still forgotten with its file.
TEST_F(PictureMarks, MarksOfAnEarlierVersionMoveToTheirOwnKeysAtStart) {
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey(SettingsKey::kIsBackSound, false);
    store->setBoolForKey(SettingsKey::kIsCheckPrivacy, true);
    store->setIntegerForKey(SettingsKey::kIsKorean, 1);
    store->setFloatForKey(Util::eventSettingsKey("spring", 0.f), 1e9f);
    // Marks as that version wrote them, one of them over the rotation's index.
    for (const char* name : {"kept.png", "old.png", SettingsKey::kPopupIndex}) {
        store->setBoolForKey(name, true);
        servertest::writeFile(writable() + name, servertest::samplePicture());
    }
    ASSERT_TRUE(store->flush());
    // The updated app starts on that folder.
    delete Util::s_player;
    Util::s_player = nullptr;
    UserDefault::destroyInstance();
    Util* util = Util::getInstance();

    UserDefault onDisk(settingsPath());
    for (const char* name : {"kept.png", "old.png", SettingsKey::kPopupIndex}) {
        EXPECT_FALSE(onDisk.hasKey(name)) << name;
        EXPECT_TRUE(onDisk.getBoolForKey(Util::pictureMarkKey(name), false)) << name;
        EXPECT_TRUE(stored(name)) << name;
    }
    EXPECT_FALSE(util->isBackSound);
    EXPECT_TRUE(onDisk.getBoolForKey(SettingsKey::kIsCheckPrivacy, false));
    EXPECT_EQ(onDisk.getIntegerForKey(SettingsKey::kIsKorean, -1), 1);
    EXPECT_EQ(onDisk.getFloatForKey(Util::eventSettingsKey("spring", 0.f), 0.f), 1e9f);
    EXPECT_EQ(util->getPopupIndex(), -1) << "a mark over the index is no index";

    serveEvents({"kept.png"});
    size_t writes = 0;
    ASSERT_TRUE(runCountingWrites(&writes));
    UserDefault after(settingsPath());
    EXPECT_TRUE(after.getBoolForKey(Util::pictureMarkKey("kept.png"), false));
    EXPECT_TRUE(stored("kept.png"));
    for (const char* gone : {"old.png", SettingsKey::kPopupIndex}) {
        EXPECT_FALSE(after.hasKey(Util::pictureMarkKey(gone))) << gone;
        EXPECT_FALSE(stored(gone)) << gone;
    }
    EXPECT_FALSE(after.getBoolForKey(SettingsKey::kIsBackSound, true));
}

}  // namespace
