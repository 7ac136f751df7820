#pragma once
// Steps every running action once per frame; safe against changes made by the actions.
// A frame costs what runs: paused targets are set aside until resumed, and only targets
// whose actions ended or were removed are tidied.
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/BlockPool.h"

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(const Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, const Node* target);
    void removeAllActionsByTag(int tag, const Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Slot {
        Action* action;  // null once removed
        unsigned long addedInPass;  // added during that pass: first step in the next one
    };
    // Entries and their slots lie in the block pool beside the actions, in the order made.
    struct TargetActions {
        static void* operator new(size_t bytes) { return BlockPool::allocate(bytes); }
        static void operator delete(void* block, size_t bytes) { BlockPool::deallocate(block, bytes); }
        Node* target = nullptr;
        std::vector<Slot, BlockPool::Allocator<Slot>> slots;
        unsigned long order = 0;  // targets step in the order they first got an action
        bool listed = false;  // in running_
        bool paused = false;  // its target is in paused_ (read in the walk instead of the set)
        bool untidy = false;  // in untidy_: some slot emptied
    };
    TargetActions* entryOf(const Node* target) const;
    // Removal only empties the slot; the next update compacts the targets it touched once
    // for the frame, so tearing down n nodes costs O(n), not O(n^2).
    void removeSlot(TargetActions& entry, Slot& slot);
    void compact(bool pausedSeen);
    // Paused targets resumed since the last update join the running ones in their order.
    void mergeResumed();
    void prefetchAhead(size_t i) const;

    std::unordered_map<const Node*, std::unique_ptr<TargetActions>> index_;
    std::vector<TargetActions*> running_;  // by order; some may have become paused or empty
    std::vector<TargetActions*> resumed_;
    std::vector<TargetActions*> untidy_;
    std::set<const Node*> paused_;
    bool updating_ = false;
    unsigned long pass_ = 0;  // counts update() calls
    unsigned long nextOrder_ = 0;
};

}  // namespace engine
