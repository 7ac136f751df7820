// The app's generator: the reference algorithm's draws, uniform picks and shuffles, and the
// seed RandomSeed hands it.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "RandomGenerator.h"
#include "RandomSeed.h"

namespace {

// Pearson's statistic of counts against an even spread.
double chiSquare(const std::vector<int>& counts, int draws) {
    const double expected = static_cast<double>(draws) / static_cast<double>(counts.size());
    double sum = 0;
    for (int c : counts) sum += (c - expected) * (c - expected) / expected;
    return sum;
}

TEST(RandomGenerator, DrawsTheReferenceSequenceOfItsAlgorithm) {
    // The published PCG32 demo's first draws for state 42, stream 54.
    RandomGenerator::seed(42u, 54u);
    const std::array<uint32_t, 6> expected = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u,
                                              0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    for (uint32_t want : expected) EXPECT_EQ(RandomGenerator::next(), want);
}

TEST(RandomGenerator, RandomSeedPinsTheSameDrawsAndAnotherSeedOthers) {
    auto drawsFor = [](unsigned seed) {
        RandomSeed::setSource([seed] { return seed; });
        RandomSeed::reseed();
        std::vector<uint32_t> out;
        for (int i = 0; i < 8; ++i) out.push_back(RandomGenerator::below(1000));
        return out;
    };
    const auto first = drawsFor(7);
    // The same on every platform, so a session recorded on a phone plays on the desktop.
    EXPECT_EQ(first, (std::vector<uint32_t>{3, 828, 333, 330, 480, 799, 206, 613}));
    EXPECT_EQ(drawsFor(7), first);
    EXPECT_NE(drawsFor(8), first);
    RandomSeed::setSource(nullptr);
}

TEST(RandomGenerator, PicksAreUniformAndStayInRange) {
    // Chi-square limits at p = 0.001 for 5, 6 and 2 degrees of freedom.
    struct Case {
        uint32_t n;
        double limit;
    };
    RandomGenerator::seed(1234u);
    for (const Case& c : {Case{6, 20.52}, Case{7, 22.46}, Case{3, 13.82}}) {
        std::vector<int> counts(c.n, 0);
        const int draws = 60000;
        for (int i = 0; i < draws; ++i) {
            const uint32_t r = RandomGenerator::below(c.n);
            ASSERT_LT(r, c.n);
            ++counts[r];
        }
        EXPECT_LT(chiSquare(counts, draws), c.limit) << "below(" << c.n << ")";
    }
    // Three quarters of the range: plain modulo would give its lowest third half the draws.
    const uint32_t big = 0xC0000000u;
    int low = 0;
    for (int i = 0; i < 30000; ++i) low += RandomGenerator::below(big) < big / 3 ? 1 : 0;
    EXPECT_NEAR(low, 10000, 400);
    EXPECT_EQ(RandomGenerator::below(0), 0u);
    EXPECT_EQ(RandomGenerator::below(1), 0u);
    EXPECT_EQ(RandomGenerator::belowInt(-3), 0);
}

TEST(RandomGenerator, ShufflesDealEveryOrderEvenly) {
    RandomGenerator::seed(99u);
    std::map<std::array<int, 4>, int> seen;
    const int draws = 48000;
    for (int i = 0; i < draws; ++i) {
        std::array<int, 4> items = {0, 1, 2, 3};
        RandomGenerator::shuffle(items.data(), items.size());
        ++seen[items];
    }
    ASSERT_EQ(seen.size(), 24u);
    std::vector<int> counts;
    for (const auto& [order, count] : seen) counts.push_back(count);
    EXPECT_LT(chiSquare(counts, draws), 49.73);  // 23 degrees of freedom, p = 0.001
}

}  // namespace
