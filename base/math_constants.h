#pragma once
// The circle constants, for code that measures angles and rotations.

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
