#include "core/BlockPool.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAVO_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_POOL_ASAN 1
#endif
#endif
#ifdef TAVO_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace BlockPool {

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kSizes = kLargestBlock / kGrain;
// Aligned to its size, so a block finds its slab by masking its address.
constexpr size_t kSlabBytes = 64 * 1024;
// Slabs are cut from chunks mapped on their own, all but the first asked to be huge pages:
// a frame over 100,000 nodes walks some 100 MB of them, and in 4 KB pages that misses the
// TLB on every few nodes. A chunk whose slabs are all free is unmapped.
constexpr size_t kChunkBytes = 2 * 1024 * 1024;
constexpr size_t kSlabsAChunk = kChunkBytes / kSlabBytes;
static_assert(kSlabsAChunk == 32, "a chunk's free slabs are one bit each of 32");

struct FreeBlock {
    FreeBlock* next;
};

struct Slab {
    Slab* prev = nullptr;  // in its size's list of slabs with room
    Slab* next = nullptr;
    FreeBlock* free = nullptr;
    char* bump = nullptr;  // blocks from here on were never handed out
    char* end = nullptr;
    size_t live = 0;
    size_t blockBytes = 0;
    bool open = false;  // in the list
};
constexpr size_t kHeaderBytes = (sizeof(Slab) + kGrain - 1) / kGrain * kGrain;

struct Size {
    Slab* open = nullptr;  // slabs with room, most recently opened first
};

struct Chunk {
    char* base;
    uint32_t freeSlabs;  // bit i: slab i is not in use
};

struct Pool {
    std::mutex lock;
    Size sizes[kSizes];
    size_t slabs = 0;
    std::vector<Chunk> chunks;
};

// Never destroyed: blocks may be freed by static destructors after it would have been.
Pool& pool() {
    static Pool* p = new Pool();
    return *p;
}

size_t sizeIndex(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

Slab* slabOf(void* block) {
    return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t(kSlabBytes) - 1));
}

void openSlab(Size& size, Slab* s) {
    s->open = true;
    s->prev = nullptr;
    s->next = size.open;
    if (size.open) size.open->prev = s;
    size.open = s;
}

void closeSlab(Size& size, Slab* s) {
    if (s->prev) s->prev->next = s->next;
    else size.open = s->next;
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->open = false;
}

bool full(const Slab* s) { return !s->free && s->bump + s->blockBytes > s->end; }

char* mapChunk(bool hugePages) {
    // Twice the size, then the aligned middle kept.
    void* wide = mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(wide);
    const uintptr_t aligned = (start + kChunkBytes - 1) & ~(uintptr_t(kChunkBytes) - 1);
    if (aligned > start) munmap(wide, aligned - start);
    if (aligned + kChunkBytes < start + 2 * kChunkBytes)
        munmap(reinterpret_cast<void*>(aligned + kChunkBytes), start + 2 * kChunkBytes - aligned - kChunkBytes);
    auto* chunk = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    if (hugePages) madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
#else
    (void)hugePages;
#endif
    return chunk;
}

// The lowest free slab of the first chunk with one: slabs made one after another lie in turn.
void* takeSlab(Pool& p) {
    Chunk* chunk = nullptr;
    for (Chunk& c : p.chunks)
        if (c.freeSlabs) {
            chunk = &c;
            break;
        }
    if (!chunk) {
        // The first chunk in small pages: a scene's few actions would hold a whole 2 MB
        // page resident for a few of its slabs.
        char* base = mapChunk(!p.chunks.empty());
        if (!base) return nullptr;
        p.chunks.push_back(Chunk{base, ~uint32_t(0)});
        chunk = &p.chunks.back();
    }
    const int slab = __builtin_ctz(chunk->freeSlabs);
    chunk->freeSlabs &= ~(uint32_t(1) << slab);
    return chunk->base + static_cast<size_t>(slab) * kSlabBytes;
}

void giveSlab(Pool& p, void* memory) {
    auto* at = static_cast<char*>(memory);
    for (size_t i = 0; i < p.chunks.size(); ++i) {
        Chunk& c = p.chunks[i];
        if (at < c.base || at >= c.base + kChunkBytes) continue;
        c.freeSlabs |= uint32_t(1) << ((at - c.base) / kSlabBytes);
        if (c.freeSlabs == ~uint32_t(0)) {
            munmap(c.base, kChunkBytes);
            p.chunks.erase(p.chunks.begin() + static_cast<long>(i));
        } else {
            // Its pages go back now: a chunk kept for another slab's few long-lived blocks
            // holds no more memory than they need.
            madvise(memory, kSlabBytes, MADV_DONTNEED);
        }
        return;
    }
}

Slab* newSlab(Pool& p, size_t blockBytes) {
    void* memory = takeSlab(p);
    if (!memory) return nullptr;
    Slab* s = new (memory) Slab();
    s->blockBytes = blockBytes;
    s->bump = static_cast<char*>(memory) + kHeaderBytes;
    s->end = static_cast<char*>(memory) + kSlabBytes;
    POOL_POISON(s->bump, static_cast<size_t>(s->end - s->bump));
    ++p.slabs;
    return s;
}

}  // namespace

void* allocate(size_t bytes) {
    if (bytes > kLargestBlock) return ::operator new(bytes);
    Pool& p = pool();
    const size_t index = sizeIndex(bytes);
    const size_t blockBytes = (index + 1) * kGrain;
    std::lock_guard<std::mutex> hold(p.lock);
    Size& size = p.sizes[index];
    Slab* s = size.open;
    if (!s) {
        s = newSlab(p, blockBytes);
        if (!s) throw std::bad_alloc();
        openSlab(size, s);
    }
    void* block;
    if (s->free) {
        block = s->free;
        POOL_UNPOISON(block, blockBytes);
        s->free = s->free->next;
    } else {
        block = s->bump;
        POOL_UNPOISON(block, blockBytes);
        s->bump += blockBytes;
    }
    ++s->live;
    if (full(s)) closeSlab(size, s);
    return block;
}

void deallocate(void* block, size_t bytes) {
    if (!block) return;
    if (bytes > kLargestBlock) {
        ::operator delete(block);
        return;
    }
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    Slab* s = slabOf(block);
    Size& size = p.sizes[sizeIndex(s->blockBytes)];
    auto* f = static_cast<FreeBlock*>(block);
    f->next = s->free;
    s->free = f;
    POOL_POISON(block, s->blockBytes);
    --s->live;
    if (!s->open) openSlab(size, s);
    // An empty slab goes unless it is the size's only one (a size in steady use would
    // otherwise take a slab and give it back over and over).
    if (s->live == 0 && (s->prev || s->next)) {
        closeSlab(size, s);
        s->~Slab();
        POOL_UNPOISON(s, kSlabBytes);
        giveSlab(p, s);
        --p.slabs;
    }
}

size_t slabCount() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.slabs;
}

}  // namespace BlockPool

}  // namespace engine
