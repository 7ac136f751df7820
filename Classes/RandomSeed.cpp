#include "RandomSeed.h"

#include <ctime>

#include "RandomGenerator.h"
#include "core/SessionTap.h"

namespace {
RandomSeed::Source& source() {
    static RandomSeed::Source s;
    return s;
}
}  // namespace

void RandomSeed::reseed() {
    const Source& s = source();
    const unsigned seed = s ? s() : static_cast<unsigned>(std::time(nullptr));
    // The session journal keeps it, so a played-back session draws the same.
    if (engine::SessionTap* tap = engine::sessionTap()) tap->reseeded(seed);
    RandomGenerator::seed(seed);
}

void RandomSeed::setSource(Source s) { source() = std::move(s); }

const RandomSeed::Source& RandomSeed::getSource() { return source(); }
