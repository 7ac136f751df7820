// One frame of the loop (actions, timers, scene visit) with N nodes each running a
// repeat-forever sequence.
#include <benchmark/benchmark.h>

#include "HeadlessDriver.h"

using namespace engine;

static void BM_FrameWithRepeatingNodes(benchmark::State& state) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    for (int64_t i = 0; i < state.range(0); ++i) {
        Node* node = Node::create();
        node->setPosition(Vec2(static_cast<float>(i % 1024), static_cast<float>(i % 614)));
        scene->addChild(node, static_cast<int>(i % 7));
        node->runAction(RepeatForever::create(Sequence::create(
            MoveBy::create(0.5f, Vec2(10, 0)), ScaleTo::create(0.25f, 1.2f), DelayTime::create(0.1f),
            CallFunc::create([] {}), MoveBy::create(0.5f, Vec2(-10, 0)), ScaleTo::create(0.25f, 1.f))));
    }
    driver.step();
    for (auto _ : state) driver.step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithRepeatingNodes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
