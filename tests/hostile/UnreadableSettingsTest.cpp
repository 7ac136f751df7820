// A settings file that cannot be read at all (a folder where the file should be): the
// app starts on defaults, says so in one line, moves the thing aside and runs on,
// reaching the main menu through the local server and writing a sound file again.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppDriver.h"
#include "LogCapture.h"
#include "MainScene.h"
#include "TempFolder.h"
#include "Util.h"
#include "services/UserDefault.h"

namespace fs = std::filesystem;

namespace {

TEST(UnreadableSettings, AFolderInPlaceOfTheFileIsSetAsideAndTheAppRunsOnDefaults) {
    AppDriver app;
    const std::string settings = app.writableFolder() + engine::UserDefault::fileNameInFolder();
    fs::create_directories(settings);
    support::writeFile(settings + "/inside.txt", "kept");
    support::LogCapture log;

    app.bootToMainMenu();
    MainScene* menu = app.runningLayer<MainScene>();
    ASSERT_NE(menu, nullptr) << "the app got past the start";
    EXPECT_EQ(menu->getChildByTag(2), nullptr) << "the init call was answered";
    EXPECT_EQ(menu->getChildByTag(190), nullptr) << "no network-error notice";
    EXPECT_TRUE(Util::getInstance()->isBackSound) << "defaults";

    EXPECT_EQ(log.count("could not be read"), 1u);
    const std::string aside = engine::UserDefault::getInstance()->getSetAsidePath();
    ASSERT_FALSE(aside.empty());
    EXPECT_NE(log.find({"settings", settings, aside}), "");
    EXPECT_EQ(support::readFile(aside + "/inside.txt"), "kept") << "nothing of it lost";

    // The values the app wrote since reach a real file.
    ASSERT_TRUE(engine::UserDefault::getInstance()->flush());
    EXPECT_TRUE(fs::is_regular_file(settings));
    EXPECT_TRUE(engine::UserDefault(settings).getBoolForKey(SettingsKey::kIsCheckPrivacy, false));
}

}  // namespace
