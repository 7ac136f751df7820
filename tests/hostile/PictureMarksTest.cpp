// The settings mark of each downloaded picture: written with the settings once per
// reply, not once per picture, and forgotten (its file too) once no reply names it, so
// the settings file does not grow with every new set of pictures.
#include <sys/stat.h>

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
        EXPECT_TRUE(onDisk.getBoolForKey(name, false)) << name;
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
            EXPECT_TRUE(onDisk.getBoolForKey(name, false)) << name;
        }
        if (round > 0) {
            for (const std::string& old : names("r" + std::to_string(round - 1) + "_", 10)) {
                EXPECT_FALSE(onDisk.hasKey(old)) << old;
                EXPECT_FALSE(stored(old)) << old;
            }
        }
        EXPECT_FALSE(onDisk.getBoolForKey(SettingsKey::kIsBackSound, true));
        EXPECT_TRUE(onDisk.getBoolForKey(SettingsKey::kIsCheckPrivacy, false));
        EXPECT_EQ(onDisk.getFloatForKey(Util::eventSettingsKey("hidden.png", 0.f)), 1e9f);
    }
    EXPECT_EQ(sizes.back(), sizes.front()) << "the file holds the marks of one reply, not of every reply";
}

}  // namespace
