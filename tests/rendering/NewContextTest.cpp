// A phone's surface destroyed and made again brings a new GL context: every scene's first
// frame on it is its last frame on the old one, pixel for pixel (render targets included).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "EventAppPopup.h"
#include "GamePlay.h"
#include "GameTavo01_03.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "media/GlRenderer.h"
#include "media/Image.h"
#include "media/RenderTexture.h"

using namespace engine;

namespace {

struct Difference {
    size_t differing = 0;
    size_t lit = 0;  // pixels of the old frame that are not black
    size_t total = 0;
};

Difference compare(const Image& before, const Image& after) {
    Difference d;
    if (before.width() != after.width() || before.height() != after.height()) return d;
    d.total = static_cast<size_t>(before.width()) * static_cast<size_t>(before.height());
    const uint8_t* a = before.data();
    const uint8_t* b = after.data();
    for (size_t i = 0; i < d.total; ++i, a += 4, b += 4) {
        d.differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
        d.lit += a[0] + a[1] + a[2] > 0;
    }
    return d;
}

std::unique_ptr<AppDriver> bootedDrawing() {
    AppDriver::Options o;
    o.render = true;
    auto app = std::make_unique<AppDriver>(o);
    app->bootToMainMenu();
    app->settleNetwork();
    return app;
}

// The first event's popup over the menu, its picture in the writable folder as a download
// leaves it.
void showEventPopup(AppDriver& app) {
    std::ifstream in(AppDriver::packFolder() + "/common/img/popup/option/popup_back_4.png", std::ios::binary);
    std::ofstream(app.writableFolder() + "ev.png", std::ios::binary) << in.rdbuf();
    EventInfo e;
    e.tbl_key = "summer";
    e.event_name = "summer_fun";
    e.event_link = "http://127.0.0.1:2021/page/summer";
    e.img_url = "http://127.0.0.1:2021/img/ev.png";
    e.btn_text = "Go";
    Util::getInstance()->eventList.assign(1, e);
    auto* popup = new EventAppPopup([] {});
    ASSERT_TRUE(popup->isBuilt());
    Director::getInstance()->getRunningScene()->addChild(popup, 180);
    app.advance(0.5);  // popped in
}

TEST(NewContext, EverySceneComesBackPixelForPixel) {
    struct Case {
        std::string name;
        std::function<void(AppDriver&)> reach;
    };
    std::vector<Case> cases = {
        {"main menu", [](AppDriver& app) { app.advance(1.0); }},
        {"event popup", showEventPopup},
    };
    for (int icon = 0; icon < 8; ++icon) {
        cases.push_back({"game icon " + std::to_string(icon), [icon](AppDriver& app) {
                             ASSERT_NE(gameplay::launch<GameScene>(app, icon), nullptr);
                             app.advance(2.0);  // its first stage in play
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = bootedDrawing();
        ASSERT_NE(app->renderer(), nullptr);
        c.reach(*app);
        if (::testing::Test::HasFatalFailure()) return;
        const Image before = app->renderer()->captureFrame();
        app->replaceContext();
        ASSERT_NE(app->renderer(), nullptr);
        const Image after = app->renderer()->captureFrame();
        const Difference d = compare(before, after);
        ASSERT_GT(d.total, 0u) << "frames of different sizes";
        EXPECT_GT(d.lit, d.total / 4) << "the old frame is mostly black: nothing was compared";
        EXPECT_EQ(d.differing, 0u) << "of " << d.total << " pixels ("
                                   << 100.0 * static_cast<double>(d.differing) / static_cast<double>(d.total)
                                   << " %)";
        if (d.differing > 0) {
            app->saveTestScreenshot("new_context_" + c.name + ".png");
        }
    }
}

// Game 3's cover is a render target drawn once at the stage's start: on the new context it
// still hides the friend, and a target drawn into again there keeps what was drawn last.
TEST(NewContext, ARenderTargetKeepsWhatWasLastDrawnIntoIt) {
    auto app = bootedDrawing();
    GameTavo01_03* game = gameplay::launch<GameTavo01_03>(*app, 1);
    ASSERT_NE(game, nullptr);
    RenderTexture* cover = game->getCoverTexture();
    ASSERT_NE(cover, nullptr);
    const Image drawn = cover->newImage();
    ASSERT_FALSE(drawn.empty());

    app->replaceContext();
    EXPECT_EQ(compare(drawn, cover->newImage()).differing, 0u) << "the cover as drawn on the old context";

    // Drawn into on the new context, then a second new context: the newer pixels come back.
    cover->beginWithClear(0.f, 0.5f, 1.f, 1.f);
    cover->end();
    const Image blue = cover->newImage();
    app->replaceContext();
    const Image again = cover->newImage();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(compare(blue, again).differing, 0u);
    EXPECT_EQ(again.pixel(again.width() / 2, again.height() / 2), Color4B(0, 128, 255, 255));
}

}  // namespace
