#pragma once
// Memory for decoded pixels. A large buffer is mapped on its own and unmapped when freed, so
// it goes back to the system at once whichever thread made it: from the heap, pixels decoded
// on a worker and freed on the main thread stayed in the worker's arena, and the heap's
// growing threshold for mapped blocks kept later pictures in the heap too.
#include <cstddef>
#include <cstdint>

namespace engine {
namespace pixels {

// Buffers of at least this many bytes are mapped on their own (a 128 x 128 picture; smaller
// ones come from the heap, where a mapping would waste most of a page).
constexpr size_t kMappedFrom = 64 * 1024;

// Whether this build maps them: not under AddressSanitizer, whose heap guards every byte of a
// block (and keeps freed ones a while on purpose), which a mapping of our own would not.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapsLargeBuffers = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapsLargeBuffers = false;
#else
constexpr bool kMapsLargeBuffers = true;
#endif
#else
constexpr bool kMapsLargeBuffers = true;
#endif

// Null when there is no memory for `bytes` (or `bytes` is 0). Not cleared.
uint8_t* allocate(size_t bytes);
// Frees what allocate gave for the same `bytes`; null is ignored.
void release(uint8_t* data, size_t bytes);

}  // namespace pixels
}  // namespace engine
