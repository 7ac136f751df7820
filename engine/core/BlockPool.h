#pragma once
// Small blocks of a few sizes, each size cut from slabs of its own in the order asked for.
// What a frame steps (actions, their targets' entries) then lies packed and in the order
// it was made, so walking it reads memory front to back instead of hopping between heap
// blocks mixed with everything else. A slab whose blocks are all freed goes back to the heap.
#include <cstddef>
#include <memory>

namespace engine {

namespace BlockPool {

// Largest block served; larger ones come from the heap.
constexpr size_t kLargestBlock = 256;

void* allocate(size_t bytes);
// `bytes` as given to allocate.
void deallocate(void* block, size_t bytes);

// Slabs held now, over every size (tests compare it across rounds).
size_t slabCount();

// For containers whose buffers belong with the pooled objects.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(BlockPool::allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { BlockPool::deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const Allocator<U>&) const { return false; }
};

}  // namespace BlockPool

}  // namespace engine
