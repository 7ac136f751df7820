#pragma once
// Small node kinds that record what the engine does to them, and a plain node on a
// running scene of a fresh headless director.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "core/EngineCore.h"

namespace probes {

// Logs enter and exit as "<name>:enter" / "<name>:exit" and sets a flag when freed.
template <class Base>
class Probe : public Base {
public:
    static Probe* create(bool* freed = nullptr, std::vector<std::string>* log = nullptr, const std::string& name = "") {
        auto* n = new Probe();
        n->init();
        n->freed_ = freed;
        n->log_ = log;
        n->label_ = name;
        n->autorelease();
        return n;
    }
    ~Probe() override {
        if (freed_) *freed_ = true;
    }
    void onEnter() override {
        Base::onEnter();
        note("enter");
    }
    void onExit() override {
        Base::onExit();
        note("exit");
    }

private:
    void note(const char* what) {
        if (log_) log_->push_back(label_ + ":" + what);
    }
    bool* freed_ = nullptr;
    std::vector<std::string>* log_ = nullptr;
    std::string label_;
};

using ProbeNode = Probe<engine::Node>;
using ProbeScene = Probe<engine::Scene>;

// A sized node at a place, for hit tests.
inline engine::Node* box(engine::Node* parent, float x, float y, float w, float h, int z = 0) {
    engine::Node* n = engine::Node::create();
    n->setContentSize(engine::Size(w, h));
    n->setPosition(engine::Vec2(x, y));
    parent->addChild(n, z);
    return n;
}

class NodeOnStage : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        node = engine::Node::create();
        scene->addChild(node);
    }
    engine::HeadlessDriver driver;
    engine::Scene* scene = nullptr;
    engine::Node* node = nullptr;
};

}  // namespace probes
