#pragma once
// A real renderer on the SDL offscreen driver, a temporary asset folder and the log,
// around a fresh headless director.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "LogCapture.h"
#include "core/EngineCore.h"
#include "media/EngineMedia.h"

namespace mediatest {

inline const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
inline const char* kFont = "DejaVuSans.ttf";

class MediaFixture : public ::testing::Test {
protected:
    // Window size in pixels; the design size stays 1024 x 614.
    virtual engine::Size frameSize() const { return engine::Size(1024, 614); }

    void SetUp() override {
        engine::Size frame = frameSize();
        driver = std::make_unique<engine::HeadlessDriver>(frame);
        renderer = engine::GlRenderer::createWithWindow(static_cast<int>(frame.width), static_cast<int>(frame.height));
        ASSERT_NE(renderer, nullptr) << "no GL renderer (is SDL_VIDEODRIVER=offscreen set?)";
        engine::Director::getInstance()->setRenderer(renderer.get());
        auto* fu = engine::FileUtils::getInstance();
        assets = fu->useTemporaryWritablePath() + "assets/";
        fu->createDirectory(assets);
        fu->setSearchPaths({assets, kFontFolder});
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        driver->step();
        logLines.clear();
    }

    void TearDown() override {
        driver.reset();
        engine::AutoreleasePool::instance().clear();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        engine::AutoreleasePool::instance().clear();
        renderer.reset();
        engine::FileUtils::destroyInstance();
    }

    void writePng(const std::string& name, const engine::Image& image) {
        ASSERT_TRUE(image.savePNG(assets + name));
    }
    void writeText(const std::string& name, const std::string& text) {
        ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile(text, assets + name));
    }

    // Draws the current frame and reads the window back.
    engine::Image shoot() { return renderer->captureFrame(); }
    // The window pixel under a design point of a shot.
    engine::Color4B at(const engine::Image& shot, float x, float y) const {
        engine::Vec2 p = renderer->designToWindowPixel(engine::Vec2(x, y));
        return shot.pixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }
    int logsMentioning(const std::string& word) const { return static_cast<int>(logCapture.count(word)); }

    // First, so that it outlives the rest.
    support::LogCapture logCapture;
    std::vector<std::string>& logLines = logCapture.lines();
    std::unique_ptr<engine::HeadlessDriver> driver;
    std::unique_ptr<engine::GlRenderer> renderer;
    engine::Scene* scene = nullptr;
    std::string assets;
};

// Colours of the test pictures.
inline const engine::Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kYellow(255, 255, 0, 255), kBlack(0, 0, 0, 255), kWhite(255, 255, 255, 255), kClear(0, 0, 0, 0);

// A picture split in four: red top left, green top right, blue bottom left, yellow bottom right.
inline engine::Image quadrants(int w, int h) {
    engine::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool right = x >= w / 2, bottom = y >= h / 2;
            img.setPixel(x, y, bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed));
        }
    return img;
}

// Copies `src` into `dst` at (x, y), optionally turned 90 degrees clockwise.
inline void paste(engine::Image& dst, const engine::Image& src, int x, int y, bool turnClockwise = false) {
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) {
            if (turnClockwise) dst.setPixel(x + (src.height() - 1 - sy), y + sx, src.pixel(sx, sy));
            else dst.setPixel(x + sx, y + sy, src.pixel(sx, sy));
        }
}

inline ::testing::AssertionResult sameColour(const engine::Color4B& a, const engine::Color4B& b, int tolerance = 2) {
    auto close = [&](int u, int v) { return std::abs(u - v) <= tolerance; };
    if (close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(a.r) << "," << int(a.g) << "," << int(a.b) << "," << int(a.a)
                                         << ") vs (" << int(b.r) << "," << int(b.g) << "," << int(b.b) << ","
                                         << int(b.a) << ")";
}

}  // namespace mediatest
