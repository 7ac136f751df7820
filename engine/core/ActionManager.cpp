/*
 * Steps the actions of many targets once a frame, in the order their entries were made, while
 * those actions may add, remove or pause others. index_ owns one entry per target; running_,
 * resumed_ and untidy_ only point into it. During the walk nothing is erased: a removal just nulls
 * its slot, a pause just sets a flag, and a returning target waits in resumed_. update() merges
 * the waiting targets before the walk and compacts after it, the one place where entries are
 * freed.
 */
#include "core/ActionManager.h"

#include <algorithm>

#include "core/Action.h"
#include "core/Node.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::TargetActions* ActionManager::entryOf(const Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second.get();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    TargetActions* entry = entryOf(target);
    if (!entry) {
        auto fresh = std::make_unique<TargetActions>();
        entry = fresh.get();
        entry->target = target;
        entry->order = nextOrder_++;
        // paused_ remembers a pause even for a target without an entry, so a target paused before
        // its first action starts out paused.
        entry->paused = paused_.count(target) > 0;
        index_[target] = std::move(fresh);
    }
    action->retain();
    // The pass number keeps an action added during a walk from being stepped in that same walk.
    // Added in pass 7 it is skipped there and first stepped in pass 8; added between updates it is
    // also stamped 7, and the next update steps it at once.
    entry->slots.push_back({action, pass_});
    if (paused) {
        paused_.insert(target);
        entry->paused = true;
    }
    if (!entry->listed && !entry->paused) {
        // New targets come last in the order; one that had run before takes its place again.
        entry->listed = true;
        // running_ stays sorted by order: with 3 and 5 in it, a new 6 is appended, but a returning
        // 4 waits for the next merge, as inserting it now would shift the indices of a walk in
        // progress.
        if (running_.empty() || running_.back()->order < entry->order) running_.push_back(entry);
        else resumed_.push_back(entry);
    }
    action->startWithTarget(target);
}

// Empties the slot but leaves it in place, so indices and loops over the slots stay valid until
// compact(). The slot is cleared before stop() and release(), so a nested removal finds it null
// and the action is released only once.
void ActionManager::removeSlot(TargetActions& entry, Slot& slot) {
    if (!slot.action) return;
    Action* action = slot.action;
    slot.action = nullptr;
    if (!entry.untidy) {
        entry.untidy = true;
        untidy_.push_back(&entry);
    }
    action->stop();
    action->release();
}

void ActionManager::removeAllActions() {
    for (auto& kv : index_) {
        for (Slot& s : kv.second->slots) removeSlot(*kv.second, s);
        kv.second->paused = false;
    }
    paused_.clear();
}

// Lifts the pause along with removing the actions, unlike the removals by tag, which leave the
// target paused.
void ActionManager::removeAllActionsFromTarget(const Node* target) {
    TargetActions* entry = entryOf(target);
    if (paused_.erase(target) && entry && !entry->listed) {
        entry->listed = true;
        resumed_.push_back(entry);  // to be tidied away with the running ones
    }
    if (!entry) return;
    entry->paused = false;
    for (Slot& s : entry->slots) removeSlot(*entry, s);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    // The target's own list first: an action knows its target while it runs.
    if (TargetActions* entry = entryOf(action->getTarget()))
        for (Slot& s : entry->slots)
            if (s.action == action) {
                removeSlot(*entry, s);
                return;
            }
    // Reached when the action has no target or is not in its target's own slots; costs a search
    // over every target.
    for (auto& kv : index_)
        for (Slot& s : kv.second->slots)
            if (s.action == action) {
                removeSlot(*kv.second, s);
                return;
            }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    TargetActions* entry = entryOf(target);
    if (!entry) return;
    for (Slot& s : entry->slots)
        if (s.action && s.action->getTag() == tag) {
            removeSlot(*entry, s);
            break;
        }
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
    TargetActions* entry = entryOf(target);
    if (!entry) return;
    for (Slot& s : entry->slots)
        if (s.action && s.action->getTag() == tag) removeSlot(*entry, s);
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
    for (const auto& kv : index_) n += getNumberOfRunningActionsInTarget(kv.first);
    return n;
}

// Leaves running_ alone: the next update sees the flag, skips the target and has compact() take it
// out of the walk.
void ActionManager::pauseTarget(const Node* target) {
    paused_.insert(target);
    if (TargetActions* entry = entryOf(target)) entry->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
    if (!paused_.erase(target)) return;
    TargetActions* entry = entryOf(target);
    if (entry) entry->paused = false;
    // A target paused and resumed between two updates is still listed; adding it again would step
    // its actions twice a frame.
    if (entry && !entry->listed) {
        entry->listed = true;
        resumed_.push_back(entry);
    }
}

bool ActionManager::isTargetPaused(const Node* target) const { return paused_.count(target) > 0; }

void ActionManager::mergeResumed() {
    if (resumed_.empty()) return;
    auto byOrder = [](const TargetActions* a, const TargetActions* b) { return a->order < b->order; };
    std::sort(resumed_.begin(), resumed_.end(), byOrder);
    const size_t before = running_.size();
    running_.insert(running_.end(), resumed_.begin(), resumed_.end());
    // Both parts are sorted by now, so merging them restores the order: 1, 4 with 2, 3 gives 1, 2,
    // 3, 4.
    std::inplace_merge(running_.begin(), running_.begin() + static_cast<long>(before), running_.end(), byOrder);
    resumed_.clear();
}

// Runs after the walk, when no index into the slots or running_ is in use any more. pausedSeen
// tells it that running_ holds paused targets, so the pass over the whole list is skipped in
// frames where nothing was emptied or paused.
void ActionManager::compact(bool pausedSeen) {
    bool emptied = false;
    std::vector<const Node*> gone;
    for (TargetActions* entry : untidy_) {
        auto& slots = entry->slots;
        slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Slot& s) { return !s.action; }), slots.end());
        entry->untidy = false;
        if (!slots.empty()) continue;
        // Set aside while paused: not in the walk, so it goes from here.
        if (entry->listed) emptied = true;
        else gone.push_back(entry->target);
    }
    untidy_.clear();
    // Paused targets leave the walk; empty ones go altogether.
    if (emptied || pausedSeen)
        running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [&](TargetActions* e) {
                                      if (e->slots.empty()) {
                                          gone.push_back(e->target);
                                          return true;
                                      }
                                      if (!e->paused) return false;
                                      // The entry and its order number stay in index_, so
                                      // resumeTarget() can put the target back in its old place.
                                      e->listed = false;
                                      return true;
                                  }),
                       running_.end());
    // Last, because this frees the entries that the loops above still read. paused_ is not
    // touched, so a paused target stays paused without an entry.
    for (const Node* target : gone) index_.erase(target);
}

void ActionManager::prefetchAhead(size_t i) const {
    // A target's entry, slots, node and each action it nests lie in blocks of their own;
    // with many targets they are not in cache, so each level is asked for a few targets
    // before its turn, read from the level asked for at the stage before.
    constexpr size_t kEntry = 16, kSlots = 12, kActions = 8, kChildren = 4;
    const size_t n = running_.size();
    // The entry asked for here at i = 0 is number 16; its slots are read at i = 4, its actions at
    // i = 8, their children at i = 12, and it is stepped at i = 16.
    if (i + kEntry < n) __builtin_prefetch(running_[i + kEntry]);
    if (i + kSlots < n) {
        const TargetActions* e = running_[i + kSlots];
        __builtin_prefetch(e->slots.data());
        __builtin_prefetch(e->target);
    }
    if (i + kActions < n)
        for (const Slot& s : running_[i + kActions]->slots) __builtin_prefetch(s.action);
    if (i + kChildren < n)
        for (const Slot& s : running_[i + kChildren]->slots)
            if (s.action) __builtin_prefetch(s.action->steppedChild());
}

void ActionManager::update(float dt) {
    updating_ = true;
    // Must come before the walk, so that slots stamped since the last pass count as old and get
    // stepped.
    ++pass_;
    mergeResumed();
    bool pausedSeen = false;
    // Index loops: actions may add targets and actions while we walk.
    for (size_t i = 0; i < running_.size(); ++i) {
        prefetchAhead(i);
        TargetActions* entry = running_[i];
        if (entry->paused) {
            pausedSeen = true;
            continue;
        }
        for (size_t j = 0; j < entry->slots.size(); ++j) {
            Action* action = entry->slots[j].action;
            if (!action || entry->slots[j].addedInPass == pass_) continue;
            // The step may remove this very action and drop the manager's reference; this one
            // keeps it alive until the release below.
            action->retain();
            action->step(dt);
            // The slot is looked up again by index, since the step may have grown the vector and
            // moved it. If the step already removed the action, the slot no longer holds it and
            // there is nothing left to remove.
            if (entry->slots[j].action == action && action->isDone()) removeSlot(*entry, entry->slots[j]);
            action->release();
            // A pause made by a step takes effect at once: the target's remaining actions wait
            // until it is resumed.
            if (entry->paused) {
                pausedSeen = true;
                break;
            }
        }
    }
    updating_ = false;
    compact(pausedSeen);
}

}  // namespace engine
