#pragma once
// Seeds the app's generator (RandomGenerator) the games draw from: with the current time,
// unless a seed source is set (replays and seeded test runs, which must repeat exactly).
#include <functional>

class RandomSeed {
public:
    using Source = std::function<unsigned()>;
    // Seeds the generator from the source (the time when none is set).
    static void reseed();
    // Null restores the time.
    static void setSource(Source source);
    // The source set now (null: the time).
    static const Source& getSource();
};
