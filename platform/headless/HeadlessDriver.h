#pragma once
// Boots the engine without a window and drives it: virtual time in frames of 1/60 s,
// touches and keys at design-space points, node look-ups.
#include <functional>
#include <vector>

#include "core/EngineCore.h"

namespace engine {

class HeadlessDriver {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    // Starts a fresh director with the given window and design sizes.
    explicit HeadlessDriver(Size frame = Size(1024, 614), Size design = Size(1024, 614));
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    Director* director() const { return Director::getInstance(); }

    // Steps whole frames until `seconds` of virtual time have passed (at least one).
    void advance(double seconds);
    void step(int frames = 1);
    // One frame of `seconds` (a recorded session's own time step).
    void stepBy(float seconds);
    // Runs before every stepped frame (for example: wait for the network, so a run's frames
    // do not depend on how fast it answered).
    void setBeforeFrame(std::function<void()> hook) { beforeFrame_ = std::move(hook); }
    // Runs after every stepped frame (for example: record what the frame showed and played).
    void setAfterFrame(std::function<void()> hook) { afterFrame_ = std::move(hook); }
    double now() const { return Director::getInstance()->getTotalTime(); }

    // Touches at design-space points; the first finger is id 0.
    void touchDown(const Vec2& point, int id = 0);
    void touchMove(const Vec2& point, int id = 0);
    void touchUp(const Vec2& point, int id = 0);
    void touchCancel(const Vec2& point, int id = 0);
    // Down and up at one point, with a frame between as a finger would give.
    void tap(const Vec2& point, int id = 0);
    // Down at `from`, moves in a few steps, up at `to`.
    void drag(const Vec2& from, const Vec2& to, int steps = 5, int id = 0);
    void keyRelease(KeyCode key);
    void keyPress(KeyCode key);

    // Node look-ups in the running scene (depth first, child order).
    Node* findByTag(int tag, Node* root = nullptr) const;
    std::vector<Node*> findAll(const std::function<bool(Node*)>& match, Node* root = nullptr) const;
    template <class T>
    std::vector<T*> findAllOf(Node* root = nullptr) const {
        std::vector<T*> out;
        for (Node* n : findAll([](Node* node) { return dynamic_cast<T*>(node) != nullptr; }, root))
            out.push_back(static_cast<T*>(n));
        return out;
    }
    template <class T>
    T* findFirstOf(Node* root = nullptr) const {
        auto all = findAllOf<T>(root);
        return all.empty() ? nullptr : all.front();
    }
    // A node's anchor point in design space: where a finger would touch it.
    static Vec2 worldCentre(const Node* node);

private:
    std::function<void()> beforeFrame_;
    std::function<void()> afterFrame_;
};

}  // namespace engine
