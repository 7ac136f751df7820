/*
 * Keeps one process-wide PCG state that seed resets and each draw advances, so an extra draw
 * anywhere changes all later ones.
 */
#include "RandomGenerator.h"

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;

struct State {
    uint64_t state = 0x853c49e6748fea9bULL;  // the reference's unseeded state
    uint64_t increment = 0xda3e39cb94b95bdbULL;
};

State& generator() {
    static State s;
    return s;
}

uint32_t step(State& s) {
    const uint64_t old = s.state;
    s.state = old * kMultiplier + s.increment;
    const auto xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<uint32_t>(old >> 59u);
    // The mask turns the shift by 32 at rotation 0 into a shift by 0, as shifting by the full
    // width is undefined.
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}
}  // namespace

void RandomGenerator::seed(uint64_t state, uint64_t stream) {
    State& s = generator();
    s.state = 0;
    s.increment = (stream << 1u) | 1u;
    step(s);
    s.state += state;
    step(s);
}

uint32_t RandomGenerator::next() { return step(generator()); }

uint32_t RandomGenerator::below(uint32_t n) {
    if (n <= 1) return 0;
    // 2^32 mod n: the draws under it would make the low values likelier.
    const uint32_t threshold = (0u - n) % n;
    for (;;) {
        const uint32_t r = next();
        // For n = 6 the threshold is 4: draws 0 to 3 are redrawn, leaving 4294967292 values, a
        // multiple of 6.
        if (r >= threshold) return r % n;
    }
}

int RandomGenerator::belowInt(int n) { return n <= 1 ? 0 : static_cast<int>(below(static_cast<uint32_t>(n))); }
