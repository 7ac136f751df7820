/*
 * Counts references and deletes an object when its last one goes; autorelease() puts off one
 * release until the shared pool is next cleared.
 */
#include "core/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() { ++refCount_; }

void Ref::release() {
    assert(refCount_ > 0);
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::instance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::clear() {
    // Releasing may free objects whose destructors autorelease others: keep draining.
    while (!objects_.empty()) {
        std::vector<Ref*> batch;
        // Emptying the list first lets destructors call add() during the loop without invalidating
        // its iterators; their objects form the next batch.
        batch.swap(objects_);
        for (Ref* r : batch) r->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
