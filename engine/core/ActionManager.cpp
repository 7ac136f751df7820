#include "core/ActionManager.h"

#include <algorithm>

#include "core/Action.h"
#include "core/Node.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::TargetActions* ActionManager::entryOf(const Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    TargetActions* entry = entryOf(target);
    if (!entry) {
        entries_.push_back(std::make_unique<TargetActions>());
        entry = entries_.back().get();
        entry->target = target;
        index_[target] = entry;
    }
    action->retain();
    entry->slots.push_back({action, pass_});
    if (paused) paused_.insert(target);
    action->startWithTarget(target);
}

void ActionManager::removeSlot(Slot& slot) {
    if (!slot.action) return;
    Action* action = slot.action;
    slot.action = nullptr;
    action->stop();
    action->release();
}

void ActionManager::removeAllActions() {
    for (auto& entry : entries_)
        for (Slot& s : entry->slots) removeSlot(s);
    paused_.clear();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    paused_.erase(target);
    TargetActions* entry = entryOf(target);
    if (!entry) return;
    for (Slot& s : entry->slots) removeSlot(s);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (auto& entry : entries_)
        for (Slot& s : entry->slots)
            if (s.action == action) {
                removeSlot(s);
                            return;
            }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    TargetActions* entry = entryOf(target);
    if (!entry) return;
    for (Slot& s : entry->slots)
        if (s.action && s.action->getTag() == tag) {
            removeSlot(s);
            break;
        }
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
    TargetActions* entry = entryOf(target);
    if (!entry) return;
    for (Slot& s : entry->slots)
        if (s.action && s.action->getTag() == tag) removeSlot(s);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    TargetActions* entry = entryOf(target);
    if (!entry) return nullptr;
    for (const Slot& s : entry->slots)
        if (s.action && s.action->getTag() == tag) return s.action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    TargetActions* entry = entryOf(target);
    if (!entry) return 0;
    return static_cast<size_t>(
        std::count_if(entry->slots.begin(), entry->slots.end(), [](const Slot& s) { return s.action != nullptr; }));
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (const auto& entry : entries_) n += getNumberOfRunningActionsInTarget(entry->target);
    return n;
}

void ActionManager::pauseTarget(const Node* target) { paused_.insert(target); }
void ActionManager::resumeTarget(const Node* target) { paused_.erase(target); }
bool ActionManager::isTargetPaused(const Node* target) const { return paused_.count(target) > 0; }

void ActionManager::compact() {
    for (auto& entry : entries_) {
        auto& slots = entry->slots;
        slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Slot& s) { return !s.action; }), slots.end());
    }
    auto emptyEntry = [this](const std::unique_ptr<TargetActions>& e) {
        if (!e->slots.empty()) return false;
        index_.erase(e->target);
        return true;
    };
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), emptyEntry), entries_.end());
}

void ActionManager::update(float dt) {
    updating_ = true;
    ++pass_;
    // Index loops: actions may add targets and actions while we walk.
    for (size_t i = 0; i < entries_.size(); ++i) {
        TargetActions* entry = entries_[i].get();
        if (paused_.count(entry->target)) continue;
        for (size_t j = 0; j < entry->slots.size(); ++j) {
            Action* action = entry->slots[j].action;
            if (!action || entry->slots[j].addedInPass == pass_) continue;
            action->retain();
            action->step(dt);
            if (entry->slots[j].action == action && action->isDone()) removeSlot(entry->slots[j]);
            action->release();
            if (paused_.count(entry->target)) break;
        }
    }
    updating_ = false;
    compact();
}

}  // namespace engine
