#pragma once
// Fixture skeletons from tests/skeleton/fixtures, their page image painted here, a fresh
// headless director, a temporary asset folder and the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "LogCapture.h"
#include "TempFolder.h"
#include "core/EngineCore.h"
#include "media/FileUtils.h"
#include "media/Image.h"
#include "media/GlRenderer.h"
#include "media/Texture2D.h"
#include "skeleton/SkeletonNode.h"

namespace skeltest {

inline std::string fixturePath(const std::string& name) { return std::string(SKELETON_FIXTURES) + name; }

inline std::string readFixture(const std::string& name) { return support::readFile(fixturePath(name)); }

inline const engine::Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kYellow(255, 255, 0, 255), kWhite(255, 255, 255, 255), kGrey(40, 40, 40, 255);

// The page of walker.atlas: body red, shadow blue, the flag (8 x 16, green top half,
// yellow bottom half) stored turned clockwise, the gem white.
inline engine::Image walkerPage() {
    engine::Image img(64, 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            img.setPixel(x, y, kRed);
            img.setPixel(16 + x, y, kBlue);
        }
    // Unturned flag pixel (fx, fy), fy from the top, lands at (32 + 15 - fy, fx).
    for (int fy = 0; fy < 16; ++fy)
        for (int fx = 0; fx < 8; ++fx) img.setPixel(32 + 15 - fy, fx, fy < 8 ? kGreen : kYellow);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(48 + x, y, kWhite);
    return img;
}

class SkeletonFixture : public ::testing::Test {
protected:
    virtual bool wantsRenderer() const { return false; }

    void SetUp() override {
        driver = std::make_unique<engine::HeadlessDriver>();
        if (wantsRenderer()) {
            renderer = engine::GlRenderer::createWithWindow(1024, 614);
            ASSERT_NE(renderer, nullptr) << "no GL renderer (is SDL_VIDEODRIVER=offscreen set?)";
            engine::Director::getInstance()->setRenderer(renderer.get());
        }
        auto* fu = engine::FileUtils::getInstance();
        assets = fu->useTemporaryWritablePath() + "assets/";
        fu->createDirectory(assets);
        fu->setSearchPaths({assets, SKELETON_FIXTURES});
        ASSERT_TRUE(walkerPage().savePNG(assets + "walker.png"));
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        driver->step();
        logLines.clear();
    }

    void TearDown() override {
        driver.reset();
        engine::AutoreleasePool::instance().clear();
        engine::TextureCache::destroyInstance();
        engine::AutoreleasePool::instance().clear();
        renderer.reset();
        engine::FileUtils::destroyInstance();
    }

    void writeText(const std::string& name, const std::string& text) {
        ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile(text, assets + name));
    }

    // A walker in the scene at the centre of the screen.
    skeleton::SkeletonNode* addWalker(float scale = 1.f) {
        skeleton::SkeletonNode* node = skeleton::SkeletonNode::createWithFile("walker.json", "walker.atlas", scale);
        if (node) {
            node->setPosition(512, 307);
            scene->addChild(node);
        }
        return node;
    }

    // First, so that it outlives the rest.
    support::LogCapture logCapture;
    std::vector<std::string>& logLines = logCapture.lines();
    std::unique_ptr<engine::HeadlessDriver> driver;
    std::unique_ptr<engine::GlRenderer> renderer;
    engine::Scene* scene = nullptr;
    std::string assets;
};

}  // namespace skeltest
