// A link that opens nothing on the desktop is told on screen, over whatever scene runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "AppDriver.h"
#include "DesktopHostBridge.h"
#include "DesktopNotice.h"
#include "FramePixels.h"
#include "TempFolder.h"
#include "ToastBox.h"
#include "media/GlRenderer.h"
#include "media/Image.h"
#include "media/Label.h"

using namespace engine;

namespace {

TEST(DesktopNotice, APolicyLinkWithNoBrowserSaysSoOnScreenOnceAndAPressClosesIt) {
    AppDriver::Options o;
    o.render = true;
    AppDriver app(o);
    app.bootToMainMenu();
    support::TempFolder dir;
    const std::string opener = dir.file("xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nexit 3\n";  // what xdg-open does with no browser
    chmod(opener.c_str(), 0700);
    DesktopHostBridge::Settings s;
    s.opener = opener;
    DesktopHostBridge host(s, DesktopHostBridge::Launcher());
    // Both failures must have been told before the notices are counted: the second comes
    // from the thread that reaps its opener, later than the first notice may show.
    std::atomic<int> told{0};
    host.setCannotOpen([&told](const std::string& url) {
        DesktopNotice::cannotOpen(url);
        ++told;
    });
    app.step();
    Image before = app.renderer()->captureFrame();
    host.showWebView("http://127.0.0.1/policy/kr/privacy/");
    host.showWebView("http://127.0.0.1/policy/kr/service/");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((told < 2 || !app.findFirstOf<ToastBox>()) && std::chrono::steady_clock::now() < deadline) app.step();
    ASSERT_EQ(told, 2) << "both openers failed";
    app.advance(1.0);  // its opening animation
    ASSERT_EQ(app.findAllOf<ToastBox>().size(), 1u) << "one notice for two failed links";
    ToastBox* box = app.findFirstOf<ToastBox>();
    ASSERT_NE(box->getMessageLabel(), nullptr);
    EXPECT_NE(box->getMessageLabel()->getString().find("브라우저"), std::string::npos);
    Image shown = app.renderer()->captureFrame();
    EXPECT_FALSE(app.saveTestScreenshot("desktop_no_browser.png").empty());
    EXPECT_GT(framepixels::changedIn(before, shown, framepixels::wholeFrame(before), 40), 20000) << "the notice is not on screen";
    app.tap(AppDriver::worldCentre(box->getButton(0)));
    app.advance(1.0);
    EXPECT_EQ(app.findFirstOf<ToastBox>(), nullptr);
}

}  // namespace
