// Skeletons: the cost of loading one against the cost of a frame of animating and drawing
// it, for a character of a realistic size (B bones, one region slot per bone).
#include <benchmark/benchmark.h>

#include <string>

#include "HeadlessDriver.h"
#include "media/FileUtils.h"
#include "media/Image.h"
#include "media/Texture2D.h"
#include "skeleton/SkeletonNode.h"

using namespace engine;
using namespace skeleton;

namespace {

// Lays regions out in 32-pixel cells, eight to a row: region 9 sits at 32, 32. Rows wrap at 256,
// so up to 64 regions have a cell of their own and region 64 would share that of region 0. The
// names r0, r1 and so on must match the attachments in skeletonJson.
std::string atlasText(int regions) {
    std::string s = "\nchar.png\nsize: 256,256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (int i = 0; i < regions; ++i) {
        s += "r" + std::to_string(i) + "\n  rotate: " + (i % 3 == 0 ? "true" : "false") + "\n  xy: " +
             std::to_string((i % 8) * 32) + ", " + std::to_string((i / 8) * 32 % 256) +
             "\n  size: 30, 30\n  orig: 32, 32\n  offset: 1, 1\n  index: -1\n";
    }
    return s;
}

// A chain of bones, each with a slot, and two animations keying every bone.
std::string skeletonJson(int bones) {
    std::string s = R"({"skeleton":{"width":200,"height":300},"bones":[{"name":"b0"})";
    // The parent index (i - 1) / 2 makes a binary tree rather than a single line: b1 and b2 hang
    // from b0, b5 from b2. A parent's index is always the lower one, so it is listed before its
    // children.
    for (int i = 1; i < bones; ++i)
        s += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string((i - 1) / 2) +
             R"(","x":10,"y":5,"rotation":)" + std::to_string(i * 7 % 90) + "}";
    s += R"(],"slots":[)";
    for (int i = 0; i < bones; ++i)
        s += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":"b)" + std::to_string(i) +
             R"(","attachment":"r)" + std::to_string(i) + R"("})";
    // Each slot's attachment is looked up by slot and then by name, so the skin repeats the pairs
    // used above: s3 holds r3.
    s += R"(],"skins":{"default":{)";
    for (int i = 0; i < bones; ++i)
        s += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{"r)" + std::to_string(i) +
             R"(":{"x":2,"y":3,"rotation":10,"width":32,"height":32}})";
    s += R"(}},"animations":{)";
    // Both animations hold the same keys and differ only in name, "1" and "2".
    for (int a = 1; a <= 2; ++a) {
        s += std::string(a > 1 ? "," : "") + "\"" + std::to_string(a) + R"(":{"bones":{)";
        for (int i = 0; i < bones; ++i) {
            s += std::string(i ? "," : "") + R"("b)" + std::to_string(i) + R"(":{"rotate":[)";
            // Nine keys cover one second in steps of 0.125. The angles wrap at 40, so for bone 0
            // they run 0, 13, 26, 39, 12, and the curve makes the steps between them non-linear.
            for (int k = 0; k <= 8; ++k)
                s += std::string(k ? "," : "") + R"({"time":)" + std::to_string(k * 0.125) + R"(,"angle":)" +
                     std::to_string((k * 13 + i) % 40) + R"(,"curve":[0.25,0,0.75,1]})";
            s += R"(],"translate":[{"time":0,"x":0,"y":0},{"time":0.5,"x":3,"y":4},{"time":1,"x":0,"y":0}]})";
        }
        // Only the first slot has a colour timeline, which fades its alpha from ff to 00 over the
        // second.
        s += R"(},"slots":{"s0":{"color":[{"time":0,"color":"ffffffff"},{"time":1,"color":"ffffff00"}]}}})";
    }
    s += "}}";
    return s;
}

// Counts what a frame would send to the screen.
class CountingRenderer : public Renderer {
public:
    void drawSolidRect(const AffineTransform&, const Rect&, const Color4B&) override {}
    // Nothing is rasterized, so a timed frame holds the engine's own work up to the draw call.
    void drawTriangles(Texture2D*, const TexturedVertex*, int vertexCount, const int*, int, BlendMode) override {
        vertices += vertexCount;
    }
    long vertices = 0;
};

}  // namespace

// The two texts are built once outside the loop. Atlas and skeleton data are made anew in each
// pass and destroyed at its end, so the time includes freeing them.
static void BM_SkeletonParse(benchmark::State& state) {
    int bones = static_cast<int>(state.range(0));
    std::string atlasSrc = atlasText(bones), json = skeletonJson(bones);
    for (auto _ : state) {
        Atlas atlas;
        atlas.parse(atlasSrc.data(), atlasSrc.size());
        auto data = SkeletonData::parse(json.data(), json.size(), atlas, 1.f);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_SkeletonParse)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Loading happens once, before the loop, and no node or renderer takes part.
static void BM_SkeletonFrame(benchmark::State& state) {
    int bones = static_cast<int>(state.range(0));
    std::string atlasSrc = atlasText(bones), json = skeletonJson(bones);
    Atlas atlas;
    atlas.parse(atlasSrc.data(), atlasSrc.size());
    auto data = SkeletonData::parse(json.data(), json.size(), atlas, 1.f);
    Skeleton skel(data);
    AnimationState tracks(data);
    tracks.setAnimation(0, "1", true);
    tracks.setAnimation(1, "2", true);
    for (auto _ : state) {
        // The order matters: time moves on first, the tracks then pose the skeleton, and the world
        // transforms are computed from that pose. Swapping the last two would leave them a frame
        // behind.
        tracks.update(1.f / 60.f);
        tracks.apply(skel);
        skel.updateWorldTransform();
        benchmark::DoNotOptimize(skel.bones().back().world);
    }
}
BENCHMARK(BM_SkeletonFrame)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// A whole frame of the loop with N characters of 16 bones: update and draw.
static void BM_SkeletonNodesFrame(benchmark::State& state) {
    HeadlessDriver driver;
    CountingRenderer renderer;
    Director::getInstance()->setRenderer(&renderer);
    FileUtils* fu = FileUtils::getInstance();
    std::string dir = fu->useTemporaryWritablePath();
    fu->setSearchPaths({dir});
    // The file name must be char.png, because the atlas text names that page, and its size matches
    // the 256,256 given there.
    Image(256, 256, Color4B(255, 0, 0, 255)).savePNG(dir + "char.png");
    fu->writeStringToFile(atlasText(16), dir + "char.atlas");
    fu->writeStringToFile(skeletonJson(16), dir + "char.json");
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    for (int64_t i = 0; i < state.range(0); ++i) {
        SkeletonNode* node = SkeletonNode::createWithFile("char.json", "char.atlas", 1.f);
        if (!node) {
            state.SkipWithError("no skeleton");
            return;
        }
        // Spreads the characters over a 1024 by 614 area: number 30 lands at 86, 362.
        node->setPosition(Vec2(static_cast<float>(i * 37 % 1024), static_cast<float>(i * 53 % 614)));
        node->setAnimation(0, "1", true);
        scene->addChild(node);
    }
    // One frame before timing keeps first-frame work out of the measurement.
    driver.step();
    for (auto _ : state) driver.step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Director::getInstance()->setRenderer(nullptr);
    TextureCache::destroyInstance();
    FileUtils::destroyInstance();
}
BENCHMARK(BM_SkeletonNodesFrame)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
