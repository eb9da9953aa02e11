// The AC family's local values: the codes and their parts, the phasor
// parts against hand-computed sinusoids at many phases, the availability
// rules, the catalogues and automation ids, and the values on the solved
// copper slab against its analytic skin-effect solution.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>

#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "tests/post/family_results_fixture.h"

namespace {

using ShowSpaceEddy::AcContext;
using ShowSpaceEddy::AcMaterial;
using ShowSpaceEddy::AcPoint;
using ShowSpaceEddy::ComplexD;
using ShowSpaceEddy::FieldEvaluator;
using ShowSpaceEddy::MakeLocalValueCode;
using ShowSpaceEddy::Phase;
using ShowSpaceEddy::SplitLocalValueCode;
namespace Setup = Examples::Setup;

// Serves both as the factor from frequency to angular frequency and, divided by 360, as the step
// from degrees to radians.
constexpr double kTwoPi = 6.283185307179586;

// The mapping between a flat value code and its quantity q and part p is checked in both
// directions for kinds 6 and 8. Remaking each code from its split proves the inverse, and the set
// proves that no two codes share a pair. The table then pins the actual numbers, since a scheme
// that is consistent but shifted would pass the loop.
TEST(AcLocalValueCodes, EveryCodeRoundTripsAndNamesItsQuantityAndPart) {
    for (int kind : {6, 8}) {
        SCOPED_TRACE(kind);
        std::set<std::pair<int, int>> seen;
        for (int code = 0; code < ShowSpaceEddy::kAllLocalCodes; ++code) {
            const auto qp = SplitLocalValueCode(code, kind);
            EXPECT_EQ(MakeLocalValueCode(qp.q, qp.p, kind), code) << code;
            EXPECT_TRUE(seen.insert({qp.q, qp.p}).second) << "code " << code << " repeats";
        }
    }
    struct Row {
        const char* name;
        int kind, code, q, p;
    };
    // The parts of a scalar sit side by side: the potential has codes 0, 1 and 2. Two components
    // are interleaved by part instead, so from B_x at 9 the code is 9 + 2 p + (q - 3), and the
    // amplitude of B_y is 9 + 4 + 1 = 14. Conductivity and permeability take one code each, 57 and
    // 58, and the directional quantities start at 59.
    const Row rows[] = {
        {"B_x part 0 opens the interleaved block", 6, 9, 3, 0},
        {"B_y part 0", 6, 10, 4, 0},
        {"B_x RMS", 6, 11, 3, 1},
        {"B_y amplitude closes it", 6, 14, 4, 2},
        {"conductivity", 6, 57, 19, 0},
        {"relative permeability", 6, 58, 20, 0},
        {"normal B part 0", 6, 59, 21, 0},
        {"tangential Lorentz peak", 6, 82, 28, 2},
        {"Joule heat mean", 6, 34, 11, 1},
        {"kind 8 active x part 0", 8, 27, 9, 0},
        {"kind 8 active y part 0", 8, 28, 10, 0},
        {"kind 8 total y peak", 8, 50, 16, 2},
        {"kind 8 reactive normal", 8, 77, 27, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto qp = SplitLocalValueCode(row.code, row.kind);
        EXPECT_EQ(qp.q, row.q);
        EXPECT_EQ(qp.p, row.p);
    }
    // A pair out of range must give -1 and not some neighbour's code. Plain arithmetic would turn
    // (3, 3) into 9 + 6 = 15, which lies just past the B block that ends at 14.
    EXPECT_EQ(MakeLocalValueCode(29, 0, 6), -1);
    EXPECT_EQ(MakeLocalValueCode(3, 3, 6), -1);
}

// A conducting block of kind 6 with a source, a field, a potential: every
// value of the record equals ValueOfCode, and at 0 and 90 degrees the
// instantaneous values are the real and imaginary parts.
struct PlainPoint {
    // These three are the inputs of the evaluator's static functions, so the tests that use them
    // need no solved document.
    AcContext ctx;
    AcMaterial mat;
    AcPoint p;
};

// Potential and field have real and imaginary parts that differ and are not zero, so a swapped
// part, a lost sign or a missing conjugate changes the results instead of cancelling out.
PlainPoint MagneticPoint() {
    PlainPoint s;
    s.ctx.problemKind = 6;
    s.ctx.frequency = 50.0;
    s.mat.conducting = true;
    s.mat.hasConductor = true;
    s.mat.conductorValue = {3.0e6, -1.2e6};
    s.mat.sigma[0] = s.mat.sigma[1] = 5.8e7;
    // For kind 6 the pair holds the reciprocal of the permeability, here for a relative
    // permeability of 500, so that H is the pair times B.
    s.mat.pair[0] = s.mat.pair[1] = 1.0 / (500.0 * ShowSpaceEddy::kMu0);
    s.p.x = 0.3;
    s.p.y = -0.2;
    s.p.potential = {2.0e-3, -1.5e-3};
    s.p.field = {ComplexD{0.7, -0.4}, ComplexD{-0.25, 0.9}};
    return s;
}

// The counterpart for kind 8, where the potential is a voltage and the field is E. The material
// both conducts and polarises, which gives the active and the reactive current something to show.
PlainPoint ConductionPoint() {
    PlainPoint s;
    s.ctx.problemKind = 8;
    s.ctx.frequency = 1.0e6;
    s.mat.conducting = true;
    s.mat.sigma[0] = s.mat.sigma[1] = 2.0;
    // The same member that holds a reciprocal permeability for kind 6 holds the permittivity
    // itself for kind 8, here 40 times that of vacuum.
    s.mat.pair[0] = s.mat.pair[1] = 40.0 * ShowSpaceEddy::kEps0;
    s.p.x = 0.1;
    s.p.y = 0.05;
    s.p.potential = {12.0, -3.0};
    s.p.field = {ComplexD{300.0, 120.0}, ComplexD{-80.0, 240.0}};
    return s;
}

TEST(AcFieldEvaluator, InstantaneousValuesAtZeroAndNinetyDegreesAreRealAndImaginaryParts) {
    struct Row {
        const char* name;
        PlainPoint point;
        int q;  // a phasor or a component
    };
    const Row rows[] = {
        {"potential", MagneticPoint(), 0},     {"B_x", MagneticPoint(), 3},
        {"B_y", MagneticPoint(), 4},           {"H_y", MagneticPoint(), 7},
        {"total current", MagneticPoint(), 8}, {"eddy current", MagneticPoint(), 10},
        {"U", ConductionPoint(), 0},           {"E_y", ConductionPoint(), 4},
        {"D_x", ConductionPoint(), 6},         {"reactive j_y", ConductionPoint(), 13},
        {"total j_x", ConductionPoint(), 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy, because the phase in the context is changed below while the rows are const.
        PlainPoint s = row.point;
        const ComplexD x = FieldEvaluator::ComplexValueOf(s.ctx, s.mat, s.p, row.q);
        // The tolerances below scale with |x|. A zero phasor would compare zero with zero and the
        // row would prove nothing.
        ASSERT_NE(x, ComplexD(0.0, 0.0));
        const int code = MakeLocalValueCode(row.q, 0, s.ctx.problemKind);
        s.ctx.phase = Phase::FromDegrees(0.0);
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code), x.real(),
                    1e-12 * std::abs(x));
        s.ctx.phase = Phase::FromDegrees(90.0);
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code), x.imag(),
                    1e-12 * std::abs(x));
        // The step from part 0 to the RMS value depends on the shape: 1 for a scalar or a
        // magnitude, but 2 for a component because x and y alternate. For B_x that is 9 to 11;
        // adding 1 would land on B_y at 10.
        const bool component = ShowSpaceEddy::ShapeOf(row.q, s.ctx.problemKind) ==
                               ShowSpaceEddy::QuantityShape::Component;
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code + (component ? 2 : 1)),
                    std::abs(x) * ShowSpaceEddy::kRmsFactor, 1e-12 * std::abs(x));
        // The record holds the same values as the single codes.
        const auto record = FieldEvaluator::LocalValues(s.ctx, s.mat, s.p);
        // The record stores floats, hence the cast and the float comparison. Both sides use the
        // context as the checks above left it, at 90 degrees, so the part 0 values agree only if
        // the record honours the phase too.
        for (int c = 0; c < ShowSpaceEddy::kLocalValueCount; ++c)
            ASSERT_FLOAT_EQ(record[static_cast<std::size_t>(c)],
                            static_cast<float>(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, c)))
                << "code " << c;
    }
}

// The real signal of a phasor at phase φ.
double Signal(ComplexD x, double phi) {
    // This is the real part of X e^(-jφ), so the signal peaks where φ equals the argument of X.
    // For 0.7 - 0.4j it gives 0.7 at 0 degrees and -0.4 at 90 degrees.
    return x.real() * std::cos(phi) + x.imag() * std::sin(phi);
}

// A product of two sinusoids is a constant plus a sinusoid of double frequency, so it has no
// phasor of its own. The test rebuilds each product from the phasors of its factors and checks
// part 0 at each phase, part 1 against the average and part 2 against the largest absolute value
// of the cycle.
TEST(AcFieldEvaluator, ProductPartsAreTheProductOfTheSignalsItsMeanAndItsPeak) {
    // Each row: a product code and the product u(φ) v(φ) formed from the
    // phasors the evaluator exposes, computed here on its own.
    struct Row {
        const char* name;
        PlainPoint point;
        int q;
        std::function<double(const PlainPoint&, double)> product;
    };
    // The lambdas in the table capture this one by reference, so it has to be declared before the
    // rows and live as long as they do.
    const auto phasor = [](const PlainPoint& s, int q) {
        return FieldEvaluator::ComplexValueOf(s.ctx, s.mat, s.p, q);
    };
    const Row rows[] = {
        {"Joule heat j^2 / sigma", MagneticPoint(), 11,
         [&](const PlainPoint& s, double phi) {
             // Quantity 8 is the total current density, source and eddy part together, and that is
             // what heats the material.
             const double j = Signal(phasor(s, 8), phi);
             return j * j / s.mat.sigma[0];
         }},
        {"magnetic energy h.b / 2", MagneticPoint(), 12,
         [&](const PlainPoint& s, double phi) {
             return 0.5 * (Signal(phasor(s, 6), phi) * Signal(phasor(s, 3), phi) +
                           Signal(phasor(s, 7), phi) * Signal(phasor(s, 4), phi));
         }},
        {"Lorentz x: -j b_y", MagneticPoint(), 17,
         [&](const PlainPoint& s, double phi) {
             return -Signal(phasor(s, 8), phi) * Signal(phasor(s, 4), phi);
         }},
        {"Lorentz y: j b_x", MagneticPoint(), 18,
         [&](const PlainPoint& s, double phi) {
             return Signal(phasor(s, 8), phi) * Signal(phasor(s, 3), phi);
         }},
        {"Poynting y: e h_x, e = j / sigma", MagneticPoint(), 15,
         [&](const PlainPoint& s, double phi) {
             // E is obtained from the total current through Ohm's law, which works here because
             // the point conducts. The division is done on the phasor, before the signal is taken.
             return Signal(phasor(s, 8) / s.mat.sigma[0], phi) * Signal(phasor(s, 6), phi);
         }},
        {"active power j_a.e", ConductionPoint(), 17,
         [&](const PlainPoint& s, double phi) {
             // Quantity numbers mean different things in the two kinds. In kind 8, 3 and 4 are the
             // components of E, 9 and 10 those of the active current; in kind 6, 3 and 4 are the
             // components of B.
             return Signal(phasor(s, 9), phi) * Signal(phasor(s, 3), phi) +
                    Signal(phasor(s, 10), phi) * Signal(phasor(s, 4), phi);
         }},
        {"reactive power j_r.e", ConductionPoint(), 18,
         [&](const PlainPoint& s, double phi) {
             return Signal(phasor(s, 12), phi) * Signal(phasor(s, 3), phi) +
                    Signal(phasor(s, 13), phi) * Signal(phasor(s, 4), phi);
         }},
        {"total power j.e", ConductionPoint(), 1,
         [&](const PlainPoint& s, double phi) {
             // Quantity 1 is the total power in kind 8, while in kind 6 the same number is the
             // source voltage.
             return Signal(phasor(s, 15), phi) * Signal(phasor(s, 3), phi) +
                    Signal(phasor(s, 16), phi) * Signal(phasor(s, 4), phi);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlainPoint s = row.point;
        const int kind = s.ctx.problemKind;
        double sum = 0.0, largest = 0.0;
        constexpr int kPhases = 16;
        for (int i = 0; i < kPhases; ++i) {
            const double degrees = 360.0 * i / kPhases;
            s.ctx.phase = Phase::FromDegrees(degrees);
            // The context takes the phase in degrees but Signal takes radians, so the same angle
            // is converted here.
            const double expected = row.product(s, degrees * kTwoPi / 360.0);
            const double got =
                FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, MakeLocalValueCode(row.q, 0, kind));
            // The added 1.0 gives an absolute floor to the tolerance for phases at which the
            // product passes through zero.
            EXPECT_NEAR(got, expected, 1e-9 * (std::abs(expected) + 1.0)) << degrees;
            sum += expected;
            largest = std::max(largest, std::abs(expected));
        }
        // 16 samples average a double-frequency sinusoid exactly.
        const double mean =
            FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, MakeLocalValueCode(row.q, 1, kind));
        // Steps of 22.5 degrees are 45 degrees of the doubled frequency, so the oscillating part
        // runs through two full turns in 16 samples and sums to zero. What remains is the constant
        // part.
        EXPECT_NEAR(mean, sum / kPhases, 1e-9 * (std::abs(mean) + 1.0));
        // The peak is at least every sample and within the sampling's reach
        // of the largest (the signal turns 45 degrees between samples).
        const double peak =
            FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, MakeLocalValueCode(row.q, 2, kind));
        // Only a lower bound is possible here. The nearest sample may lie 22.5 degrees of the
        // doubled phase away from the crest, where the oscillating part has dropped to cos 22.5 =
        // 0.92 of its swing.
        EXPECT_GE(peak, largest * (1.0 - 1e-12));
        double dense = 0.0;
        for (int i = 0; i < 36000; ++i)
            dense = std::max(dense, std::abs(row.product(s, kTwoPi * i / 36000.0)));
        // The dense scan steps by 0.01 degrees, so it misses the crest by at most 0.01 degrees of
        // the doubled phase. The resulting relative error, about 1.5e-8, is far below the
        // tolerance.
        EXPECT_NEAR(peak, dense, 1e-6 * dense);
    }
}

// For the Poynting vector, quantity 13, and the Lorentz force, quantity 16, the magnitude comes
// first and its x and y components follow at q + 1 and q + 2. The vector turns and changes length
// during the cycle, so each part of the magnitude needs its own rule.
TEST(AcFieldEvaluator, ProductVectorMagnitudeFollowsTheRotatingVector) {
    PlainPoint s = MagneticPoint();
    const auto code = [](int q, int p) { return MakeLocalValueCode(q, p, 6); };
    for (int q : {13, 16}) {
        SCOPED_TRACE(q);
        double largest = 0.0, meanX = 0.0, meanY = 0.0;
        constexpr int kSamples = 3600;
        for (int i = 0; i < kSamples; ++i) {
            s.ctx.phase = Phase::FromDegrees(360.0 * i / kSamples);
            const double x = FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code(q + 1, 0));
            const double y = FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code(q + 2, 0));
            EXPECT_NEAR(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code(q, 0)),
                        std::hypot(x, y), 1e-9 * std::hypot(x, y) + 1e-300);
            largest = std::max(largest, std::hypot(x, y));
            meanX += x / kSamples;
            meanY += y / kSamples;
        }
        // Part 1 is the length of the mean vector and not the mean of the length. The two differ
        // whenever the vector swings, since opposite directions cancel in the first.
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code(q, 1)),
                    std::hypot(meanX, meanY), 1e-9 * largest);
        const double peak = FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, code(q, 2));
        EXPECT_GT(peak, 0.0);
        // The peak is the largest length reached at one instant. Combining the peaks of x and y
        // would give too much, because they need not fall at the same phase.
        EXPECT_NEAR(peak, largest, 1e-5 * largest);
    }
}

// In an axisymmetric problem the point's y is the radius and the potential is r A, so A needs a
// division by r. On the axis that would be zero by zero, and the evaluator must return exactly
// zero there.
TEST(AcFieldEvaluator, AxisymmetricFieldsDivideByTheRadiusAndVanishOnTheAxis) {
    PlainPoint s = MagneticPoint();
    s.ctx.axisymmetric = true;
    // Without a conductor value or a source, what is left to drive the field is the changing
    // potential, so the expected values follow from it alone.
    s.mat.hasConductor = false;
    s.mat.hasSource = false;
    s.p.y = 0.0;
    EXPECT_EQ(FieldEvaluator::ComplexValueOf(s.ctx, s.mat, s.p, 10), ComplexD(0.0, 0.0));
    // Outside conductors E = -j ω (r A) / r feeds the Poynting vector: 0 on
    // the axis, and at r = 0.2 m the field of A = (r A) / 0.2.
    s.mat.conducting = false;
    EXPECT_EQ(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, MakeLocalValueCode(13, 1, 6)), 0.0);
    s.p.y = 0.2;
    // With ω = 314.16 and a potential of 2.0e-3 - 1.5e-3j, A is 0.01 - 0.0075j at this radius and
    // E comes to about -2.36 - 3.14j.
    const ComplexD e = ComplexD(0.0, -kTwoPi * 50.0) * s.p.potential / 0.2;
    const ComplexD hx = FieldEvaluator::ComplexValueOf(s.ctx, s.mat, s.p, 6);
    // Mean S_y = ½ Re(E H_x*).
    EXPECT_NEAR(FieldEvaluator::ValueOfCode(s.ctx, s.mat, s.p, MakeLocalValueCode(15, 1, 6)),
                0.5 * (e * std::conj(hx)).real(), 1e-9 * std::abs(e * hx));
}

// Whether a quantity has a value depends on the kind, the quantity and the block flags together.
// Each row is checked twice, through the evaluator and through the catalogue entry, because the
// two must not disagree.
TEST(AcFieldEvaluator, AvailabilityFollowsEachKindsOwnRule) {
    constexpr std::uint16_t kConducts = ShowSpace::PostBlock::kConducting;
    constexpr std::uint16_t kSource = ShowSpace::PostBlock::kHasSource;
    struct Row {
        const char* name;
        int kind;
        int q;
        std::uint16_t flags;
        bool unavailable;
    };
    // The flags are not interchangeable. In kind 6 a source alone is enough for the Lorentz force,
    // but Joule heat needs a conducting block even when a source is present. Conductivity is
    // hidden in air for kind 6 yet shown in a dielectric for kind 8.
    const Row rows[] = {
        {"6: source voltage in air", 6, 1, 0, true},
        {"6: source voltage in copper", 6, 1, kConducts, false},
        {"6: eddy current in air", 6, 10, 0, true},
        {"6: Joule heat in air with a source", 6, 11, kSource, true},
        {"6: source current density without source", 6, 9, kConducts, true},
        {"6: source current density in a non-conducting coil", 6, 9, kSource, false},
        {"6: total current in air", 6, 8, 0, true},
        {"6: Lorentz force in air", 6, 16, 0, true},
        {"6: Lorentz force in a coil", 6, 16, kSource, false},
        {"6: B everywhere", 6, 2, 0, false},
        {"6: conductivity of air", 6, 19, 0, true},
        {"8: conduction current in a dielectric", 8, 8, 0, true},
        {"8: active power in a dielectric", 8, 17, 0, true},
        {"8: normal active current in a dielectric", 8, 25, 0, true},
        {"8: reactive normal current in a dielectric", 8, 27, 0, false},
        {"8: total current in a dielectric", 8, 14, 0, false},
        {"8: conductivity of a dielectric", 8, 19, 0, false},
        {"8: active current in a conductor", 8, 8, kConducts, false},
        {"8: source voltage code is power of total current", 8, 1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Availability belongs to the quantity, so its three parts must give the same answer.
        for (int p = 0; p < 3; ++p) {
            const int code = MakeLocalValueCode(row.q, p, row.kind);
            EXPECT_EQ(FieldEvaluator::IsValueUnavailable(row.kind, code, row.flags),
                      row.unavailable);
        }
        // The catalogue entry says the same.
        ProblemSummary summary;
        summary.Init(row.kind);
        const auto list = ShowSpaceEddy::BuildLocalQuantityList(summary);
        // The catalogue is searched by quantity number and not by value code. A quantity that the
        // list does not carry is skipped.
        if (const auto* entry = list->FindByCode(row.q))
            EXPECT_EQ(entry->IsApplicable(row.flags), !row.unavailable);
    }
}

TEST(AcQuantityCatalogue, ListsTextsAndAutomationIds) {
    struct Row {
        const char* name;
        int kind;
        int coordinateClass;
        int count;
        int first;
        bool hasCode0;
    };
    // The axisymmetric magnetic list still has 29 entries, but it opens with code 29 in place of
    // code 0. The lists for current flow are the same length and start at 0 in both geometries.
    const Row rows[] = {
        {"plane AC magnetics", 6, 0, 29, 0, true},
        {"axisymmetric AC magnetics", 6, 1, 29, 29, false},
        {"AC current flow", 8, 0, 29, 0, true},
        {"axisymmetric AC current flow", 8, 1, 29, 0, true},
        {"magnetostatics has no AC list", 1, 0, 0, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemSummary summary;
        summary.Init(row.kind);
        summary.coordinateClass = row.coordinateClass;
        const auto list = ShowSpaceEddy::BuildLocalQuantityList(summary);
        ASSERT_EQ(list->Count(), row.count);
        // A kind without AC quantities yields an empty list, not a null one. The checks below take
        // the front entry, which an empty list does not have.
        if (row.count == 0) continue;
        EXPECT_EQ(list->Entries().front()->GetCode(), row.first);
        EXPECT_EQ(list->FindByCode(0) != nullptr, row.hasCode0);
        for (const auto& e : list->Entries()) {
            SCOPED_TRACE(e->GetCode());
            EXPECT_FALSE(e->GetName().empty());
            EXPECT_FALSE(e->GetSymbol().empty());
            EXPECT_EQ(e->GetSymbol().find('@'), std::string::npos);
            // Codes 21-28 need a direction; no other does.
            EXPECT_EQ((e->GetDescriptor() & 0x2) != 0, e->GetCode() >= 21 && e->GetCode() <= 28);
        }
        const auto integrals = ShowSpaceEddy::BuildIntegralQuantityList(summary);
        // The integral count depends on the kind alone: the plane and the axisymmetric rows expect
        // the same number.
        EXPECT_EQ(integrals->Count(), row.kind == 6 ? 26 : 23);
        for (const auto& e : integrals->Entries()) {
            SCOPED_TRACE(e->GetCode());
            EXPECT_FALSE(e->GetName().empty());
            EXPECT_NE(e->GetDescriptor() & 0x200, 0u);
            // The two descriptors are not the same value. The entry's must carry bit 0x200, while
            // the one looked up here need only differ from zero and can lack that bit, as 0x0401
            // for code 22 of kind 6 does.
            EXPECT_NE(ShowSpaceEddy::GetIntegralDescriptor(e->GetCode(), row.kind), 0u);
        }
    }
    // Ids and codes.
    EXPECT_EQ(ShowSpaceEddy::QuantityIdToCodeAC(5022, 6), 0);
    EXPECT_EQ(ShowSpaceEddy::QuantityIdToCodeAC(9, 6), -1);
    EXPECT_EQ(ShowSpaceEddy::QuantityIdToCodeAC(5105, 8), 27);
    // Code 29 exists in the axisymmetric catalogue but has no automation id.
    EXPECT_EQ(ShowSpaceEddy::QuantityCodeToIdAC(29, 6), -1);
    EXPECT_EQ(ShowSpaceEddy::QuantityCodeToIdAC(1, 8), 167);
    EXPECT_EQ(ShowSpaceEddy::QuantityCodeToIdAC(13, 6), 106);
    for (int kind : {6, 8})
        for (int code = 0; code <= 28; ++code) {
            // A negative id means that the code has none, so there is nothing to map back. Where
            // an id exists, it must lead to the same code within the same kind.
            const int id = ShowSpaceEddy::QuantityCodeToIdAC(code, kind);
            if (id >= 0) EXPECT_EQ(ShowSpaceEddy::QuantityIdToCodeAC(id, kind), code);
        }
    EXPECT_EQ(ShowSpaceEddy::GetIntegralDescriptor(22, 6), 0x0401u);
    EXPECT_EQ(ShowSpaceEddy::GetIntegralDescriptor(5, 8), 0x0009u);
    EXPECT_EQ(ShowSpaceEddy::GetIntegralDescriptor(103, 8), 0x0A12u);
    // Zero is the answer for a code that names no integral of the kind.
    EXPECT_EQ(ShowSpaceEddy::GetIntegralDescriptor(11, 6), 0u);
}

// ---- The solved copper slab ----

class AcSlabValues : public ::testing::Test {
  protected:
    // The slab is solved once and shared by the tests of this suite. The phase set on its document
    // therefore outlasts a test, and a test that depends on it has to set it.
    static void SetUpTestSuite() {
        s_slab = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_slab");
    }
    static void TearDownTestSuite() {
        delete s_slab;
        s_slab = nullptr;
    }
    // A failed solve stops each test here with its message, before the document is used.
    void SetUp() override { ASSERT_TRUE(s_slab->Ok()) << s_slab->Error(); }

    // The values at (x, y) metres, with the document's current phase.
    static bool At(double x, double y, ShowSpace::FieldPoint& record) {
        ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
        ShowSpaceEddy::HarmonicSample sample;
        // A point without a solution returns false and leaves the caller's record untouched, which
        // is why the tests assert on the result.
        if (!doc.SolutionAt(static_cast<float>(x), static_cast<float>(y), sample)) return false;
        record = ShowSpace::FieldPoint{};
        record.x = static_cast<float>(x);
        record.y = static_cast<float>(y);
        // The record has only real members, so the complex sample is split: the real parts go to U
        // and V, the imaginary parts to dUdt and T. The evaluator joins them again, and mixing
        // them up would shift the phase by 90 degrees.
        record.U = sample.value.real();
        record.dUdt = sample.value.imag();
        record.V[0] = sample.field[0].real();
        record.V[1] = sample.field[1].real();
        record.T[0] = sample.field[0].imag();
        record.T[1] = sample.field[1].imag();
        return true;
    }

    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_slab = nullptr;
};

TEST_F(AcSlabValues, CentreAndFacesMatchTheSkinEffectSolution) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    doc.SetPhaseDegrees(0.0);
    ShowSpace::FieldPoint centre;
    ASSERT_TRUE(At(0.0, Setup::kAcSlabH / 2, centre));
    const ComplexD a = FieldEvaluator::ComplexValueOf(doc, 0, centre);
    EXPECT_NEAR(a.real(), 0.41503, 1e-3);
    EXPECT_NEAR(a.imag(), -0.59860, 1e-3);
    EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, 2, centre), 0.72840, 1e-3);
    EXPECT_NEAR(std::arg(a) * 360.0 / kTwoPi, -55.27, 0.1);
    // The instantaneous value at the phase of A is its amplitude.
    doc.SetPhaseDegrees(-55.27);
    // With cos(-55.27) = 0.570 and sin(-55.27) = -0.822 the signal is 0.41503 * 0.570 + 0.59860 *
    // 0.822 = 0.728, the amplitude read from code 2 above.
    EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, 0, centre), 0.72840, 1e-3);
    doc.SetPhaseDegrees(0.0);

    // |B| near the faces against |k sinh(kx) / cosh(kd)|: 171.6 T peak and
    // 121.3 T RMS at the faces themselves. The linear elements' field lags
    // most beside the faces, where it turns fastest.
    const double faceB = std::abs(Setup::AcSlabBy({Setup::kAcSlabD, 0}));
    EXPECT_NEAR(faceB, 171.6, 0.1);
    // The points lie on both sides of the centre, so the magnitude is also checked where B_y has
    // the opposite sign.
    for (double x : {-0.0098, -0.005, 0.002, 0.0098}) {
        SCOPED_TRACE(x);
        ShowSpace::FieldPoint p;
        ASSERT_TRUE(At(x, Setup::kAcSlabH / 2, p));
        const double expected = std::abs(Setup::AcSlabBy({x, 0}));
        // The tolerance is a share of the face field, about 2.6 T, and not of the local value. B
        // falls to zero at the centre, so a relative bound would be far stricter at x = 0.002 than
        // near the faces.
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, MakeLocalValueCode(2, 2, 6), p), expected,
                    0.015 * faceB);
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, MakeLocalValueCode(2, 1, 6), p),
                    expected * ShowSpaceEddy::kRmsFactor, 0.015 * faceB);
        // Joule heat mean |J|^2 / (2 sigma) with J = -j omega sigma A.
        const ComplexD j = ComplexD(0.0, -kTwoPi * Setup::kAcFrequency * Setup::kCopperSigma) *
                           Setup::AcSlabValue({x, 0});
        // std::norm is already the squared magnitude. The 2 comes from averaging the square of a
        // sinusoid given by its amplitude.
        const double loss = std::norm(j) / (2.0 * Setup::kCopperSigma);
        EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, MakeLocalValueCode(11, 1, 6), p), loss,
                    0.01 * loss);
    }
    EXPECT_NEAR(faceB * ShowSpaceEddy::kRmsFactor, 121.3, 0.1);
}

TEST_F(AcSlabValues, CopperIsConductingAndTheCatalogueBelongsToTheDocument) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    ASSERT_NE(doc.GetAcLocalQuantities(), nullptr);
    EXPECT_EQ(doc.GetAcLocalQuantities()->Count(), 29);
    ShowSpace::FieldPoint p;
    ASSERT_TRUE(At(0.001, 0.01, p));
    // The current block is read after At has looked up a point in the copper, so that it is the
    // block whose flags the next check needs.
    const ShowSpace::PostBlock* block = doc.GetCurrentBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(FieldEvaluator::IsValueUnavailable(doc, MakeLocalValueCode(10, 0, 6), block));
    EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, 57, p), Setup::kCopperSigma, 1.0);
    EXPECT_NEAR(FieldEvaluator::ValueOfCode(doc, 58, p), 1.0, 1e-5);
    // The catalogue entry's local value is part 0 of its code.
    const auto* by = doc.GetAcLocalQuantities()->FindByCode(4);
    // Quantity 4 is B_y and its part 0 is code 10, so this also shows that the entry converts its
    // quantity number before evaluating.
    ASSERT_NE(by, nullptr);
    EXPECT_DOUBLE_EQ(by->LocalValue(doc, p), FieldEvaluator::ValueOfCode(doc, 10, p));
}

}  // namespace
