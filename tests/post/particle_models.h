#pragma once
// Models for the particle beam tests (tests/post, tests/post_views): a
// plane magnetostatic box with a uniform flux density, solved like the
// shipped examples (post_fixture.h).

#include <cmath>

#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "post/particle_beam.h"

namespace particle_test {

// A square of vacuum W wide with A = 0 on x = 0 ("Left") and A = -B0 W on
// x = W ("Right"), the natural condition on the other two sides: A = -B0 x,
// so B = (dA/dy, -dA/dx) = (0, B0) everywhere, which the linear elements
// reproduce exactly.
namespace UniformB {
inline constexpr double kW = 0.02, kB0 = 0.01;

inline void Draw(Examples::ProblemBuilder& b) {
    using namespace Examples;
    b.Polygon({{0, 0}, {kW, 0}, {kW, kW}, {0, kW}});
    b.BlockLabel({kW / 2, kW / 2}, "Vacuum");
    b.EdgeLabel("Left", OnLineX(0)).EdgeLabel("Right", OnLineX(kW));
    b.Data(CDataDoc::kAreaList, "Vacuum", Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Left", PrescribedEdge(0.0f));
    b.Data(CDataDoc::kEdgeList, "Right", PrescribedEdge(static_cast<float>(-kB0 * kW)));
}

inline const Examples::Example& Example() {
    static const Examples::Example example = {
        "uniform_b",
        "Uniform flux density (plane magnetostatics)",
        1,
        0,
        1e-3,
        Draw,
        [](Examples::Point p) { return -kB0 * p.x; },
        [](Examples::Point) {
            return Examples::Vector2{0, kB0};
        },
        [](Examples::Point p) { return Examples::Setup::Box(p, kW, kW); },
        kB0 * kW,
        kB0,
        {},
        "Wb/m",
        "T"};
    return example;
}
}  // namespace UniformB

// An axisymmetric box of vacuum (x the axis, y the radius, both 0 to L)
// in the uniform axial flux density B0: the potential is r A, the flux
// through the circle of radius r over 2 pi, B0 r^2 / 2; 0 on the axis
// ("Axis") and B0 L^2 / 2 on y = L ("Outer"), the natural condition on the
// ends. The linear elements meet the quadratic potential only
// approximately.
namespace AxialB {
inline constexpr double kL = 0.02, kB0 = 0.01;

inline void Draw(Examples::ProblemBuilder& b) {
    using namespace Examples;
    b.Polygon({{0, 0}, {kL, 0}, {kL, kL}, {0, kL}});
    b.BlockLabel({kL / 2, kL / 2}, "Vacuum");
    b.EdgeLabel("Axis", OnLineY(0)).EdgeLabel("Outer", OnLineY(kL));
    b.Data(CDataDoc::kAreaList, "Vacuum", Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Axis", PrescribedEdge(0.0f));
    b.Data(CDataDoc::kEdgeList, "Outer", PrescribedEdge(static_cast<float>(kB0 * kL * kL / 2)));
}

inline const Examples::Example& Example() {
    static const Examples::Example example = {
        "axial_b",
        "Uniform axial flux density (axisymmetric magnetostatics)",
        1,
        1,
        1e-3,
        Draw,
        [](Examples::Point p) { return kB0 * p.y * p.y / 2; },
        [](Examples::Point) {
            return Examples::Vector2{kB0, 0};
        },
        [](Examples::Point p) { return Examples::Setup::Box(p, kL, kL); },
        kB0 * kL * kL / 2,
        kB0,
        {},
        "Wb",
        "T"};
    return example;
}
}  // namespace AxialB

// Sets a beam of one particle (SI values; the speed from the energy).
inline void SetOneParticle(ShowSpace::CPointSourceBeam& beam, double charge, double mass,
                           double energy) {
    beam.SetParticle(charge, mass, energy, ShowSpace::SpeedFromEnergy(energy, mass));
}

}  // namespace particle_test
