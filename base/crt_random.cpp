/*
 * Keeps the one generator the process shares and seeds it from the clock unless the environment
 * gives a wholly numeric text.
 */
#include "base/crt_random.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

CrtRandom& ProcessRandom() {
    static CrtRandom generator;
    return generator;
}

std::uint32_t SeedProcessRandomFromEnvironmentOrClock() {
    std::uint32_t seed = static_cast<std::uint32_t>(std::time(nullptr));
    if (const char* text = std::getenv("CALVORA_RANDOM_SEED"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // A larger number keeps its low 32 bits: 4294967297 seeds 1.
        if (errno == 0 && end != text && *end == '\0') seed = static_cast<std::uint32_t>(value);
    }
    ProcessRandom().Seed(seed);
    return seed;
}
