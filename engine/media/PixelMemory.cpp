#include "media/PixelMemory.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define TAVO_PIXELS_MAPPED 1
#endif

namespace engine {
namespace pixels {

#ifdef TAVO_PIXELS_MAPPED
namespace {
// Unmapping is the kernel's work on every page (and on every core running one of the
// process's threads): a thread of its own does it, so the frame that drops pixels once
// they are uploaded does not wait for it.
struct Unmapper {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::vector<std::pair<void*, size_t>> due;
    bool busy = false;
    bool running = false;
};

void unmapAll(Unmapper* u) {
    for (;;) {
        std::vector<std::pair<void*, size_t>> batch;
        {
            std::unique_lock<std::mutex> lock(u->mutex);
            u->busy = false;
            u->idle.notify_all();
            u->wake.wait(lock, [u] { return !u->due.empty(); });
            batch.swap(u->due);
            u->busy = true;
        }
        for (const auto& block : batch) munmap(block.first, block.second);
    }
}

// Never destroyed: the thread may still wait on it while the process exits.
Unmapper* unmapper() {
    static Unmapper* u = [] {
        auto* made = new Unmapper();
        try {
            std::thread(unmapAll, made).detach();
            made->running = true;
        } catch (const std::system_error&) {
            // No thread: buffers are unmapped where they are freed.
        }
        return made;
    }();
    return u;
}
}  // namespace
#endif

uint8_t* allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
#ifdef TAVO_PIXELS_MAPPED
    if (kMapsLargeBuffers && bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
#endif
    return new (std::nothrow) uint8_t[bytes];
}

void release(uint8_t* data, size_t bytes) {
    if (!data) return;
#ifdef TAVO_PIXELS_MAPPED
    if (kMapsLargeBuffers && bytes >= kMappedFrom) {
        Unmapper* u = unmapper();
        if (!u->running) {
            munmap(data, bytes);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(u->mutex);
            u->due.emplace_back(data, bytes);
        }
        u->wake.notify_one();
        return;
    }
#endif
    delete[] data;
}

void settle() {
#ifdef TAVO_PIXELS_MAPPED
    if (!kMapsLargeBuffers) return;
    Unmapper* u = unmapper();
    std::unique_lock<std::mutex> lock(u->mutex);
    u->idle.wait(lock, [u] { return u->due.empty() && !u->busy; });
#endif
}

}  // namespace pixels
}  // namespace engine
