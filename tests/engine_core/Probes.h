#pragma once
// Small node kinds that record what the engine does to them.
#include <functional>
#include <string>
#include <vector>

#include "core/EngineCore.h"

namespace probes {

// Counts lifecycle calls and sets a flag when freed.
class ProbeNode : public engine::Node {
public:
    static ProbeNode* create(bool* freed = nullptr, std::vector<std::string>* log = nullptr,
                             const std::string& name = "") {
        auto* n = new ProbeNode();
        n->freed_ = freed;
        n->log_ = log;
        n->label_ = name;
        n->autorelease();
        return n;
    }
    ~ProbeNode() override {
        if (freed_) *freed_ = true;
    }
    void onEnter() override {
        engine::Node::onEnter();
        note("enter");
    }
    void onExit() override {
        engine::Node::onExit();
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

class ProbeScene : public engine::Scene {
public:
    static ProbeScene* create(bool* freed = nullptr, std::vector<std::string>* log = nullptr,
                              const std::string& name = "") {
        auto* s = new ProbeScene();
        s->init();
        s->freed_ = freed;
        s->log_ = log;
        s->label_ = name;
        s->autorelease();
        return s;
    }
    ~ProbeScene() override {
        if (freed_) *freed_ = true;
    }
    void onEnter() override {
        engine::Scene::onEnter();
        note("enter");
    }
    void onExit() override {
        engine::Scene::onExit();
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

// A sized node at a place, for hit tests.
inline engine::Node* box(engine::Node* parent, float x, float y, float w, float h, int z = 0) {
    engine::Node* n = engine::Node::create();
    n->setContentSize(engine::Size(w, h));
    n->setPosition(engine::Vec2(x, y));
    parent->addChild(n, z);
    return n;
}

}  // namespace probes
