#pragma once
// The vertex spacing that gives the coaxial example (examples/example_set.h)
// about a wanted number of mesh nodes; shared by the solver benchmark and the
// whole-job benchmark so that "100k" and "1M" name the same meshes in both.

#include <cmath>

#include "examples/example_set.h"

namespace BenchCoax {

// Mesh nodes per h^2 of area that the coaxial model holds with vertex
// spacing h (measured at 10k-1M nodes).
inline constexpr double kDensity = 1.22;
inline constexpr double kArea = Examples::kPi * (Examples::Setup::kCoaxB * Examples::Setup::kCoaxB -
                                                 Examples::Setup::kCoaxA * Examples::Setup::kCoaxA);

// Metres, for about `nodes` mesh nodes.
inline double SpacingFor(double nodes) { return std::sqrt(kArea * kDensity / nodes); }

}  // namespace BenchCoax
