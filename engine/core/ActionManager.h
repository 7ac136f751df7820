#pragma once
// Steps every running action once per frame; safe against changes made by the actions.
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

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
    struct TargetActions {
        Node* target = nullptr;
        std::vector<Slot> slots;
    };
    TargetActions* entryOf(const Node* target) const;
    // Removal only empties the slot; the next update compacts once for the frame, so
    // tearing down n nodes costs O(n), not O(n^2).
    void removeSlot(Slot& slot);
    void compact();

    std::vector<std::unique_ptr<TargetActions>> entries_;
    std::unordered_map<const Node*, TargetActions*> index_;
    std::set<const Node*> paused_;
    bool updating_ = false;
    unsigned long pass_ = 0;  // counts update() calls
};

}  // namespace engine
