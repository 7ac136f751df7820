// What the app writes in its folder (the settings, downloaded pictures) goes first into a
// new file beside its target: a link planted at the fixed names an earlier version wrote
// through is never followed, so nothing outside the folder is overwritten and the target
// stays a file of the app's own.
#include <cstdio>

#include "HostileServer.h"

using engine::UserDefault;

namespace {

namespace fs = servertest::fs;

// The fixed name an earlier version wrote a picture through: ".part-" and the 64-bit
// FNV-1a of the target's path in hex.
std::string earlierPictureTemporary(const std::string& fullPath) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : fullPath) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, ".part-%016llx", static_cast<unsigned long long>(h));
    return fullPath.substr(0, fullPath.rfind('/') + 1) + name;
}

class TemporaryFiles : public hostiletest::HostileServer {};

TEST_F(TemporaryFiles, LinksPlantedWhereEarlierVersionsWroteFirstAreNeverFollowed) {
    support::TempFolder outside;
    const std::string settingsVictim = outside.file("settings_victim.txt");
    const std::string pictureVictim = outside.file("picture_victim.txt");
    servertest::writeFile(settingsVictim, "not yours");
    servertest::writeFile(pictureVictim, "not yours either");
    const std::string settings = UserDefault::getInstance()->getFilePath();
    fs::create_symlink(settingsVictim, settings + ".tmp");
    fs::create_symlink(pictureVictim, earlierPictureTemporary(writable() + "a.png"));

    const std::string png = servertest::samplePicture();
    ASSERT_TRUE(serveAndRun({{"a.png", png}}));  // stores the picture, then writes its mark

    EXPECT_EQ(servertest::readFile(settingsVictim), "not yours");
    EXPECT_EQ(servertest::readFile(pictureVictim), "not yours either");
    EXPECT_FALSE(fs::is_symlink(settings)) << "the settings file became the planted link";
    EXPECT_FALSE(fs::is_symlink(writable() + "a.png")) << "the picture became the planted link";
    EXPECT_EQ(servertest::readFile(writable() + "a.png"), png);
    EXPECT_TRUE(UserDefault(settings).getBoolForKey(Util::pictureMarkKey("a.png"), false));
    settle();
}

}  // namespace
