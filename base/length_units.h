#pragma once
// The length units of models, problems and result pictures, by the index
// their files store (0..7).

#include <cstdint>

// Metres per length unit: metre, millimetre, centimetre, kilometre, inch,
// foot, mile (1609 m, as the model files were made with), micrometre. An
// index outside 0..7 answers 1, so a damaged index never reads past the
// table.
constexpr double LengthUnitFactor(std::int32_t unit) {
    constexpr double kFactors[8] = {1.0, 0.001, 0.01, 1000.0, 0.0254, 0.3048, 1609.0, 1e-6};
    return (unit >= 0 && unit < 8) ? kFactors[unit] : 1.0;
}
