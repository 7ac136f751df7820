#pragma once
// The one generator behind every random choice the app draws: PCG32 (XSH RR, 64-bit state,
// 32-bit output; M. E. O'Neill, "PCG: A Family of Simple Fast Space-Efficient Statistically
// Good Algorithms for Random Number Generation", 2014). Only fixed-width integer arithmetic,
// so a seed draws the same on every compiler, C library and CPU. RandomSeed seeds it.
#include <cstddef>
#include <cstdint>
#include <utility>

class RandomGenerator {
public:
    // The reference seeding: state and stream from two words.
    static void seed(uint64_t state, uint64_t stream = kStream);
    // The next 32 bits.
    static uint32_t next();
    // Uniform in [0, n) without modulo bias (rejects the short tail); 0 when n is 0 or 1.
    static uint32_t below(uint32_t n);
    // Uniform index in [0, n) for a container size.
    static int belowInt(int n);
    // Uniform shuffle (Fisher-Yates), one draw per swap.
    template <class T>
    static void shuffle(T* items, size_t n) {
        for (size_t i = n; i > 1; --i) {
            const size_t j = below(static_cast<uint32_t>(i));
            std::swap(items[i - 1], items[j]);
        }
    }

    // The stream the app uses (the reference's default).
    static constexpr uint64_t kStream = 54u;
};
