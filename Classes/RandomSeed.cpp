#include "RandomSeed.h"

#include <ctime>

#include "RandomGenerator.h"

namespace {
RandomSeed::Source& source() {
    static RandomSeed::Source s;
    return s;
}
}  // namespace

void RandomSeed::reseed() {
    const Source& s = source();
    RandomGenerator::seed(s ? s() : static_cast<unsigned>(std::time(nullptr)));
}

void RandomSeed::setSource(Source s) { source() = std::move(s); }

const RandomSeed::Source& RandomSeed::getSource() { return source(); }
