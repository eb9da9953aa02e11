/*
 * Checks the CrtRandom generator and the process-wide one behind ProcessRandom(): the sequence a
 * seed gives, the range of the draws, and how the process seed is picked from an environment
 * variable or the clock.
 */
#include "base/crt_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TEST(CrtRandom, SeedOneGivesTheRunTimeLibrarySequence) {
    CrtRandom generator(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(generator.Next(), value);
}

TEST(CrtRandom, StaysInRangeAndReseedsToTheSameSequence) {
    CrtRandom a(987654321u);
    CrtRandom b(0);
    b.Seed(987654321u);
    // Each bound starts at the opposite end, so the checks after the loop pass only if both 0 and
    // kMax were really drawn.
    int low = CrtRandom::kMax;
    int high = 0;
    for (int i = 0; i < 200000; ++i) {
        const int v = a.Next();
        ASSERT_EQ(v, b.Next());
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, CrtRandom::kMax);
}

TEST(CrtRandom, ProcessSeedComesFromTheEnvironmentWhenItIsANumber) {
    const char* old = std::getenv("CALVORA_RANDOM_SEED");
    // Copied, because a later setenv may invalidate the pointer getenv returned.
    const std::string saved = old != nullptr ? old : "";
    setenv("CALVORA_RANDOM_SEED", "1", 1);
    EXPECT_EQ(SeedProcessRandomFromEnvironmentOrClock(), 1u);
    EXPECT_EQ(ProcessRandom().Next(), 41);
    setenv("CALVORA_RANDOM_SEED", "12x", 1);  // not a number: the clock seeds
    const std::uint32_t seed = SeedProcessRandomFromEnvironmentOrClock();
    // The clock's seed cannot be known beforehand, so the returned value seeds a second generator
    // whose first draw must match.
    CrtRandom reference(seed);
    EXPECT_EQ(ProcessRandom().Next(), reference.Next());
    if (old != nullptr) {
        setenv("CALVORA_RANDOM_SEED", saved.c_str(), 1);
    } else {
        unsetenv("CALVORA_RANDOM_SEED");
    }
}

}  // namespace
