#pragma once
// CrtRandom: the pseudo-random sequence of the C run-time library that the
// studies' random draws were designed against, kept bit for bit so that a
// stored analysis regenerates the same problems from the same seed:
//   state = state * 214013 + 2531011 (mod 2^32), value = (state >> 16) & 0x7FFF,
// values 0 to 32767 (kMax). A new generator is seeded with 1, as the run-time
// library is before its first seeding.
//
// The process-wide generator (ProcessRandom) is what "rand()" means for the
// tools: SeedProcessRandomFromEnvironmentOrClock seeds it once, from
// CALVORA_RANDOM_SEED when that holds a number (reproducible runs and tests),
// else from the clock's seconds. It is not thread-safe: the tools draw on
// their user-interface thread only.

#include <cstdint>

class CrtRandom {
  public:
    static constexpr int kMax = 32767;

    explicit CrtRandom(std::uint32_t seed = 1) : m_state(seed) {}

    void Seed(std::uint32_t seed) { m_state = seed; }
    // The next value, 0 to kMax.
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }
    std::uint32_t State() const { return m_state; }

  private:
    std::uint32_t m_state;
};

// The process's generator.
CrtRandom& ProcessRandom();
// Seeds ProcessRandom from CALVORA_RANDOM_SEED (a decimal number) or, when
// that is absent or not a number, from the current time in seconds. Returns
// the seed used.
std::uint32_t SeedProcessRandomFromEnvironmentOrClock();
