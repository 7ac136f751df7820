// A font of the pack cut short: the labels set in it still draw, in another of the pack's
// fonts, and one log line names the damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppDriver.h"
#include "LogCapture.h"
#include "TempFolder.h"
#include "ToastBox.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/Label.h"
#include "media/Texture2D.h"

using namespace engine;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the size check in the test then catches.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts the pixels with any alpha at all. A label without a texture or image counts as 0, so it
// fails the test as blank instead of crashing it.
size_t litPixels(Label* label) {
    Texture2D* t = label->getTexture();
    const Image* img = t ? t->getImage() : nullptr;
    if (!img) return 0;
    size_t n = 0;
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) n += img->pixel(x, y).a > 0;
    return n;
}

TEST(DamagedFont, ADialogFontCutShortDrawsItsLabelsWithAnotherAndSaysSoOnce) {
    const std::string font = "common/font/lanuki.ttf";
    const std::string whole = readAll(AppDriver::packFolder() + "/" + font);
    ASSERT_GT(whole.size(), 1000u);
    // Three kinds of damage: half the file, all but its last byte, and a 64-byte stub.
    for (size_t keep : {whole.size() / 2, whole.size() - 1, size_t(64)}) {
        SCOPED_TRACE("kept " + std::to_string(keep) + " of " + std::to_string(whole.size()) + " bytes");
        AppDriver app;
        app.bootToMainMenu();
        // A temporary pack in front of the built one, holding only the damaged font.
        support::TempFolder pack;
        std::filesystem::create_directories(pack.path() + "/common/font");
        std::ofstream(pack.path() + "/" + font, std::ios::binary) << whole.substr(0, keep);
        FileUtils::getInstance()->addSearchPath(pack.path(), true);
        // Drops the fonts already loaded, so that the box's labels look the file up again and meet
        // the cut one in front.
        Label::purgeFontCache();

        support::LogCapture logs;
        auto* box = new ToastBox("정말 끝낼까요?", "네", "아니요", false);
        Director::getInstance()->getRunningScene()->addChild(box, 1000);
        app.step();
        std::vector<Label*> labels = app.findAllOf<Label>(box);
        ASSERT_GE(labels.size(), 3u) << "the message and two buttons";
        for (Label* l : labels) EXPECT_GT(litPixels(l), 50u) << "blank label \"" << l->getString() << "\"";
        // The box has at least three labels, yet the damage may be logged only once.
        EXPECT_EQ(logs.count("is damaged"), 1u);
        EXPECT_NE(logs.find({font, "is damaged", "instead"}), "");
        // Leaves the pack folder as the only search path before `pack` goes out of scope.
        FileUtils::getInstance()->setSearchPaths({AppDriver::packFolder()});
    }
}

}  // namespace
