// One frame of N moving sprites from one sheet through the engine (actions, scene visit,
// renderer, present) against the floor: the same N quads moved by hand and sent as one
// bare SDL_RenderGeometry call per frame. Both on the SDL offscreen video driver, with the
// same linear filtering, the same bounded back-and-forth motion, and a frame that is only
// over once the rasterizer has finished it; timed as process CPU (the rasterizer's threads
// included) and real time. The engine's cost is the ratio of the two.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "HeadlessDriver.h"
#include "media/EngineMedia.h"

using namespace engine;

namespace {

constexpr int kFrameSize = 32;   // pixels of one sheet frame
constexpr int kSheetFrames = 16;  // 4 x 4

void useOffscreenDriver() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

Image sheetImage() {
    Image img(kFrameSize * 4, kFrameSize * 4);
    for (int f = 0; f < kSheetFrames; ++f)
        for (int y = 2; y < kFrameSize - 2; ++y)
            for (int x = 2; x < kFrameSize - 2; ++x)
                img.setPixel((f % 4) * kFrameSize + x, (f / 4) * kFrameSize + y,
                             Color4B(static_cast<uint8_t>(f * 16), static_cast<uint8_t>(255 - f * 16), 128, 255));
    return img;
}

void BM_EngineSprites(benchmark::State& state) {
    useOffscreenDriver();
    const int n = static_cast<int>(state.range(0));
    HeadlessDriver driver;
    auto renderer = SdlRenderer::createWithWindow(1024, 614);
    if (!renderer) {
        state.SkipWithError("no SDL renderer");
        return;
    }
    renderer->setFinishEachFrame(true);
    Director::getInstance()->setRenderer(renderer.get());
    Texture2D* sheet = TextureCache::getInstance()->addImage(sheetImage(), "bench/sheet.png");
    for (int f = 0; f < kSheetFrames; ++f)
        SpriteFrameCache::getInstance()->addSpriteFrame(
            SpriteFrame::create(sheet, Rect(static_cast<float>((f % 4) * kFrameSize),
                                            static_cast<float>((f / 4) * kFrameSize), kFrameSize, kFrameSize)),
            "f" + std::to_string(f) + ".png");
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1024), y(0, 614), d(-40, 40);
    for (int i = 0; i < n; ++i) {
        Sprite* s = Sprite::createWithSpriteFrameName("f" + std::to_string(i % kSheetFrames) + ".png");
        // One draw per statement, in the bare SDL loop's order, so both draw the same scene.
        const float px = x(rng);
        const float py = y(rng);
        const float dx = d(rng);
        const float dy = d(rng);
        s->setPosition(Vec2(px, py));
        Vec2 step(dx, dy);
        s->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, step), MoveBy::create(0.5f, Vec2(-step.x, -step.y)))));
        scene->addChild(s);
    }
    driver.step(2);
    for (auto _ : state) driver.step();
    state.counters["draw_calls"] = renderer->frameStats().drawCalls;
    state.SetItemsProcessed(state.iterations() * n);
    Director::destroyInstance();
    AutoreleasePool::instance().clear();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
}

void BM_BareRenderGeometry(benchmark::State& state) {
    useOffscreenDriver();
    const int n = static_cast<int>(state.range(0));
    auto renderer = SdlRenderer::createWithWindow(1024, 614);
    if (!renderer) {
        state.SkipWithError("no SDL renderer");
        return;
    }
    SDL_Renderer* r = renderer->sdlRenderer();
    Image img = sheetImage();
    SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width(), img.height());
    SDL_UpdateTexture(tex, nullptr, img.data(), img.pitch());
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    // As the engine's sprites: out by up to 40 points over 30 frames, then back.
    constexpr int kLeg = 30;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1024), y(0, 614), d(-40.f / kLeg, 40.f / kLeg);
    std::vector<SDL_Vertex> v(static_cast<size_t>(n) * 4);
    std::vector<int> idx(static_cast<size_t>(n) * 6);
    std::vector<SDL_FPoint> pos(static_cast<size_t>(n)), vel(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float px = x(rng);
        const float py = y(rng);
        const float dx = d(rng);
        const float dy = d(rng);
        pos[static_cast<size_t>(i)] = SDL_FPoint{px, py};
        vel[static_cast<size_t>(i)] = SDL_FPoint{dx, dy};
        float u = static_cast<float>((i % kSheetFrames) % 4) * 0.25f, w = static_cast<float>((i % kSheetFrames) / 4) * 0.25f;
        const SDL_FPoint uv[4] = {{u, w + 0.25f}, {u + 0.25f, w + 0.25f}, {u + 0.25f, w}, {u, w}};
        for (int k = 0; k < 4; ++k) v[static_cast<size_t>(i * 4 + k)] = SDL_Vertex{{0, 0}, {255, 255, 255, 255}, uv[k]};
        const int q[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) idx[static_cast<size_t>(i * 6 + k)] = i * 4 + q[k];
    }
    const float h = kFrameSize / 2.f;
    int frame = 0;
    for (auto _ : state) {
        const float way = (frame++ / kLeg) % 2 == 0 ? 1.f : -1.f;
        for (int i = 0; i < n; ++i) {
            SDL_FPoint& p = pos[static_cast<size_t>(i)];
            p.x += way * vel[static_cast<size_t>(i)].x;
            p.y += way * vel[static_cast<size_t>(i)].y;
            SDL_Vertex* q = &v[static_cast<size_t>(i * 4)];
            q[0].position = {p.x - h, p.y + h};
            q[1].position = {p.x + h, p.y + h};
            q[2].position = {p.x + h, p.y - h};
            q[3].position = {p.x - h, p.y - h};
        }
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderGeometry(r, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
        SDL_RenderPresent(r);
        Uint32 pixel = 0;
        SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);  // the frame is finished
    }
    state.SetItemsProcessed(state.iterations() * n);
    SDL_DestroyTexture(tex);
}

}  // namespace

BENCHMARK(BM_EngineSprites)->Arg(2000)->Arg(10000)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRenderGeometry)
    ->Arg(2000)
    ->Arg(10000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
