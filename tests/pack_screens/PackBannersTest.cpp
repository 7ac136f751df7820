// The first start against the demo reply of the local configuration server, served from the
// pack: the events and the promotion show drawings with their titles, not blank boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "AdAppPopup.h"
#include "AppDriver.h"
#include "EventAppPopup.h"
#include "FramePixels.h"
#include "GamePlay.h"
#include "MainScene.h"
#include "core/EngineCore.h"
#include "media/GlRenderer.h"
#include "media/Image.h"
#include "media/Sprite.h"
#include "services/UserDefault.h"

using namespace engine;

namespace {

// Distinct colours (in steps of 32 a channel) inside a node's box on the frame.
size_t coloursOf(AppDriver& app, Node* node) {
    const Image frame = app.renderer()->captureFrame();
    const framepixels::PixelBox box = framepixels::onScreen(app, node);
    std::set<int> colours;
    for (int y = std::max(0, box.y0); y < std::min(frame.height(), box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(frame.width(), box.x1); ++x) {
            const Color4B p = frame.pixel(x, y);
            colours.insert((p.r / 32) << 6 | (p.g / 32) << 3 | (p.b / 32));
        }
    return colours.size();
}

TEST(DemoBanners, TheFirstStartsEventsAndPromotionShowDrawings) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    // The app's own local server with the demo reply, serving the pack's demo pictures.
    for (const auto& e : std::filesystem::directory_iterator(AppDriver::packFolder() + "/configserver"))
        std::filesystem::copy_file(e.path(), app.writableFolder() + e.path().filename().string());
    std::ifstream demo(TAVO_DEMO_REPLY);
    app.serveReply(std::string(std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>()));
    app.bootToMainMenu();
    int events = 0;
    for (int shown = 0; shown < 3; ++shown) {
        auto up = [&] {
            auto* p = app.findFirstOf<AdAppPopup>();
            return app.findFirstOf<EventAppPopup>() || (p && p->getPicture());
        };
        ASSERT_TRUE(gameplay::waitUntil(app, up, 10))
            << "popup " << shown;
        app.advance(1.0);
        if (auto* e = app.findFirstOf<EventAppPopup>()) {
            ASSERT_NE(e->getPicture(), nullptr);
            EXPECT_FALSE(app.saveTestScreenshot("first_start_event" + std::to_string(++events) + ".png").empty());
            EXPECT_GT(coloursOf(app, e->getPicture()), 8u) << "event " << events << " shows no drawing";
            app.tap(AppDriver::worldCentre(e->getMenu()->getChildByTag(EventAppPopup::kCloseTag)));
            app.advance(0.5);
        } else {
            auto* p = app.findFirstOf<AdAppPopup>();
            ASSERT_NE(p->getPicture(), nullptr);
            EXPECT_FALSE(app.saveTestScreenshot("first_start_promotion.png").empty());
            EXPECT_GT(coloursOf(app, p->getPicture()), 8u) << "the promotion shows no drawing";
            break;
        }
        app.step();
    }
    EXPECT_EQ(events, 2);
}

}  // namespace
