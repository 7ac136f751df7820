// One frame of the loop (actions, timers, scene visit) with N nodes each running a
// repeat-forever sequence, or paused; tearing such a tree down.
#include <benchmark/benchmark.h>

#include <chrono>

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
BENCHMARK(BM_FrameWithRepeatingNodes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One frame with N nodes whose actions are paused (a pause menu over a full scene) and ten
// that run: what the frame costs should not grow with N.
static void BM_FrameWithPausedNodes(benchmark::State& state) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    for (int64_t i = 0; i < state.range(0) + 10; ++i) {
        Node* node = Node::create();
        scene->addChild(node);
        node->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f)));
        if (i >= 10) node->pause();
    }
    driver.step(2);
    for (auto _ : state) driver.step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithPausedNodes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Removing a layer of N nodes that each run an action, and the frame that follows.
static void BM_TeardownNodesWithActions(benchmark::State& state) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    driver.step();
    for (auto _ : state) {
        state.PauseTiming();
        Node* layer = Node::create();
        scene->addChild(layer);
        for (int64_t i = 0; i < state.range(0); ++i) {
            Node* node = Node::create();
            layer->addChild(node);
            node->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f)));
        }
        driver.step();
        state.ResumeTiming();
        layer->removeFromParent();
        driver.step();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TeardownNodesWithActions)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Per action, whatever the count: N nodes each running K repeat-forever actions of
// different kinds (a move back and forth, a turn, a pulse, a fade). The cost per action
// (time / (N * K)) from 1 to 4 actions a node and from 1k to 100k nodes, to see whether it
// holds (it steps up where nodes and actions leave the caches, between 10k and 50k).
static void BM_FrameActionsPerNode(benchmark::State& state) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    const int64_t nodes = state.range(0);
    const int64_t perNode = state.range(1);
    for (int64_t i = 0; i < nodes; ++i) {
        Node* node = Node::create();
        node->setPosition(Vec2(static_cast<float>(i % 1024), static_cast<float>(i % 614)));
        for (int64_t k = 0; k < perNode; ++k) {
            switch (k) {
                case 0:
                    node->runAction(RepeatForever::create(
                        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(-10, 0)))));
                    break;
                case 1: node->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f))); break;
                case 2:
                    node->runAction(RepeatForever::create(
                        Sequence::create(ScaleTo::create(0.25f, 1.2f), ScaleTo::create(0.25f, 1.f))));
                    break;
                default:
                    node->runAction(RepeatForever::create(
                        Sequence::create(FadeTo::create(0.4f, 128), FadeTo::create(0.4f, 255))));
                    break;
            }
        }
        scene->addChild(node);
    }
    driver.step(2);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) driver.step();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(state.iterations() * nodes * perNode);
    state.counters["us_per_action"] = us / static_cast<double>(state.iterations() * nodes * perNode);
}
BENCHMARK(BM_FrameActionsPerNode)
    ->ArgsProduct({{1000, 10000, 50000, 100000}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
