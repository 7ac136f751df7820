/*
 * Hands out and frees pixel buffers, choosing between an anonymous mapping and the heap by size;
 * release repeats the same test, so it must be given the byte count that allocate got.
 */
#include "media/PixelMemory.h"

#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define TAVO_PIXELS_MAPPED 1
#endif

namespace engine {
namespace pixels {

uint8_t* allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
#ifdef TAVO_PIXELS_MAPPED
    if (kMapsLargeBuffers && bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null.
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
#endif
    return new (std::nothrow) uint8_t[bytes];
}

void release(uint8_t* data, size_t bytes) {
    if (!data) return;
#ifdef TAVO_PIXELS_MAPPED
    if (kMapsLargeBuffers && bytes >= kMappedFrom) {
        munmap(data, bytes);
        return;
    }
#endif
    delete[] data;
}

}  // namespace pixels
}  // namespace engine
