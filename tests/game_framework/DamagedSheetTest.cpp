// A pack whose shared game sheet (the pause button and the pause menu) is damaged: no game
// starts, each says so in one log line, and the child stays on a main menu that takes taps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GamePlay.h"
#include "LogCapture.h"
#include "MainScene.h"
#include "TempFolder.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

enum class Damage { PlistMissing, PlistCutInHalf, PictureCutInHalf };
struct DamageCase {
    const char* name;
    Damage damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void cutInHalf(const std::string& path) {
    const std::string bytes = support::readFile(path);
    support::writeFile(path, bytes.substr(0, bytes.size() / 2));
}

// A copy of the generated pack (its files linked, the sheet's two files copied) with the
// shared game sheet damaged one way; the app reads it for as long as this lives.
class DamagedPack {
public:
    explicit DamagedPack(Damage damage) : folder_("tavo-damaged-pack") {
        const fs::path pack = fs::absolute(AppDriver::packFolder());
        for (const auto& entry : fs::directory_iterator(pack)) {
            const std::string name = entry.path().filename().string();
            const fs::path to = fs::path(folder_.path()) / name;
            if (name == "img_game.plist" || name == "img_game.png")
                fs::copy_file(entry.path(), to);
            else
                fs::create_symlink(entry.path(), to);
        }
        const std::string plist = folder_.file("img_game.plist");
        if (damage == Damage::PlistMissing) fs::remove(plist);
        if (damage == Damage::PlistCutInHalf) cutInHalf(plist);
        if (damage == Damage::PictureCutInHalf) cutInHalf(folder_.file("img_game.png"));
        setenv("TAVO_PACK", folder_.path().c_str(), 1);
    }
    ~DamagedPack() { unsetenv("TAVO_PACK"); }

private:
    support::TempFolder folder_;
};

class DamagedSheet : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSheet, NoGameStartsEachSaysSoOnceAndTheMenuStaysUsable) {
    DamagedPack pack(GetParam().damage);
    support::LogCapture log;
    std::unique_ptr<AppDriver> app = gameplay::bootedApp(false, true);
    ASSERT_TRUE(app->settleNetwork());
    MainScene* menu = app->runningLayer<MainScene>();
    ASSERT_NE(menu, nullptr);
    const char* folders[8] = {"game_Tavo01_02/", "game_Tavo01_03/", "game_Tavo01_01/", "game_Tavo01_04/",
                              "game_Tavo01_05/", "game_Tavo01_06/", "game_Tavo01_07/", "game_Tavo01_08/"};
    for (int icon = 0; icon < 8; ++icon) {
        SCOPED_TRACE(folders[icon]);
        log.lines().clear();
        EXPECT_EQ(gameplay::launch<GameScene>(*app, icon), nullptr) << "the game does not start";
        ASSERT_EQ(app->runningLayer<MainScene>(), menu) << "still the same menu";
        EXPECT_TRUE(menu->isTouchEnabledNow()) << "the menu takes taps again";
        EXPECT_EQ(log.count("does not start"), 1u);
        EXPECT_NE(log.find({folders[icon], "img_game.plist", "does not start"}), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, DamagedSheet,
                         ::testing::Values(DamageCase{"PlistMissing", Damage::PlistMissing},
                                           DamageCase{"PlistCutInHalf", Damage::PlistCutInHalf},
                                           DamageCase{"PictureCutInHalf", Damage::PictureCutInHalf}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
