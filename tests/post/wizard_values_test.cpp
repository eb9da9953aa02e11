// What the calculator wizards compute, against closed forms: the coaxial
// capacitor's C' = 2 pi eps0 / ln(b/a) and the concentric spheres' 4 pi
// eps0 / (1/a - 1/b), each by Q / U and by 2 W / U^2; the straight wire's
// L' = (mu0 / 2 pi)(1/4 + ln(R/a)) by flux linkage and by energy; and the
// formulas with their boundary cases.

#include "post/wizard_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "post/contour.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;
// Besides the closed forms, this is the sweep angle handed to each half arc, in radians.
constexpr double kPi = 3.141592653589793;

// A lone electrode is measured against 0 V, so -50 gives 50. With several, the span from lowest to
// highest counts: 20, -5 and 7 give 20 - (-5) = 25, and the middle value plays no part. An empty
// list must give 0, not fail.
TEST(WizardFormulas, VoltageIsTheSpanOfTheChosenPotentials) {
    const struct {
        const char* name;
        std::vector<double> potentials;
        double U;
    } rows[] = {
        {"none", {}, 0.0},
        {"one electrode stands against 0 V", {100.0}, 100.0},
        {"a negative one alone", {-50.0}, 50.0},
        {"electrode and ground", {100.0, 0.0}, 100.0},
        {"a symmetric pair is not cancelled", {50.0, -50.0}, 100.0},
        {"three: highest less lowest", {20.0, -5.0, 7.0}, 25.0},
        {"equal potentials", {30.0, 30.0}, 0.0},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since all rows share the same expectation lines.
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(ElectrodeVoltage(row.potentials), row.U);
    }
}

// The ordinary row is chosen so that both routes agree: 2e-9 / 100 = 2e-11 and 2 * 1e-7 / 100^2 =
// 2e-11. Without a voltage the energy route falls back on Q^2 / (2 W), here 4 / 8 = 0.5, while the
// charge route gives 0. The zero rows pin that a vanishing divisor yields 0 instead of infinity or
// NaN.
TEST(WizardFormulas, CapacitanceByChargeAndByEnergy) {
    const struct {
        const char* name;
        double U, Q, W, byCharge, byEnergy;
    } rows[] = {
        {"ordinary", 100.0, 2e-9, 1e-7, 2e-11, 2e-11},
        {"no voltage: charge and energy", 0.0, 2.0, 4.0, 0.0, 0.5},
        {"no voltage, no charge", 0.0, 0.0, 4.0, 0.0, 0.0},
        {"no energy", 10.0, 1.0, 0.0, 0.1, 0.0},
        {"nothing", 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Capacitances c = ComputeCapacitances(row.U, row.Q, row.W);
        EXPECT_DOUBLE_EQ(c.byCharge, row.byCharge);
        EXPECT_DOUBLE_EQ(c.byEnergy, row.byEnergy);
    }
}

TEST(WizardFormulas, FluxLinkageAndInductance) {
    // The mirror's own flux is 0, so the doubling in the rows below can come only from its flag: 3
    // against the mirror with 2 turns is 2 * 3 * 2 = 12. The optional fourth value is the
    // imaginary part of an AC flux.
    const ListFlux f1{3.0, false, 0}, f2{1.0, false, 0}, mirror{0.0, true, 0};
    const struct {
        const char* name;
        ListFlux forward, back;
        unsigned turns;
        double psi;
    } rows[] = {
        {"forward less return", f1, f2, 1, 2.0},
        {"the turns multiply", f1, f2, 5, 10.0},
        {"reversed lists give the same magnitude", f2, f1, 1, 2.0},
        {"symmetry mark as return doubles the forward", f1, mirror, 2, 12.0},
        {"symmetry mark as forward doubles the return", mirror, f2, 1, 2.0},
        {"both marks: nothing", mirror, mirror, 1, 0.0},
        // AC fluxes subtract as phasors: |(1 + j) - (1 - j)| = 2.
        {"phasors", ListFlux{1.0, false, 0, 1.0}, ListFlux{1.0, false, 0, -1.0}, 1, 2.0},
        {"phasor against its mirror", ListFlux{3.0, false, 0, 4.0}, mirror, 1, 10.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(FluxLinkage(row.forward, row.back, row.turns), row.psi);
    }
    // The last argument selects the factor: 2 * 4 / 2^2 = 2 for 1, and twice that for 4. A zero
    // current gives 0 here and in the flux formula, which also drops the sign of the flux.
    EXPECT_DOUBLE_EQ(InductanceByEnergy(4.0, 2.0, 1), 2.0);
    EXPECT_DOUBLE_EQ(InductanceByEnergy(4.0, 2.0, 4), 4.0) << "AC magnetics: 4 W / I^2";
    EXPECT_DOUBLE_EQ(InductanceByEnergy(4.0, 0.0, 1), 0.0);
    EXPECT_DOUBLE_EQ(InductanceByFlux(-3.0, 2.0), 1.5);
    EXPECT_DOUBLE_EQ(InductanceByFlux(3.0, 0.0), 0.0);
}

TEST(WizardFormulas, CurrentPerTurnAndSharedLabels) {
    CoilCandidate a, b, shared;
    a.current = 6.0;
    b.current = -2.0;
    shared.flags = CoilCandidate::kBlockLabel | CoilCandidate::kShared;
    shared.multiplicity = 3;
    shared.current = 1.5;
    unsigned turns = 2;
    // The signed currents are summed before the division by the turns: (6 - 2) / 2 = 2. The turns
    // go in by reference, and for ordinary parts they must come back unchanged.
    EXPECT_DOUBLE_EQ(CoilCurrent({&a, &b}, turns), 2.0);
    EXPECT_EQ(turns, 2u);
    // Reset to 1 so that the 3 expected afterwards can come only from the label's multiplicity.
    // The current stays 1.5 and is not divided by those 3 turns.
    turns = 1;
    EXPECT_DOUBLE_EQ(CoilCurrent({&shared}, turns), 1.5) << "per conductor";
    EXPECT_EQ(turns, 3u) << "the label's conductors become the turns";
    turns = 0;
    // Zero turns must give 0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(CoilCurrent({&a}, turns), 0.0);
    // AC currents add as phasors and count by their modulus:
    // |(3 + 1j) + (0 + 3j)| / 1 = 5.
    CoilCandidate p, q;
    p.current = 3.0;
    p.currentIm = 1.0;
    q.currentIm = 3.0;
    turns = 1;
    EXPECT_DOUBLE_EQ(CoilCurrent({&p, &q}, turns), 5.0);
}

// A circle of two counter-clockwise half arcs (model units).
void AddCircle(CContour& contour, float r) {
    // Both arcs go on one branch, the second starting where the first ends, so the contour closes
    // at (r, 0).
    CBranch* b = contour.AddBranch();
    b->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    b->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    contour.Recompute();
}

const ElectrodeCandidate* Named(const std::vector<ElectrodeCandidate>& list,
                                const std::string& name) {
    // The result points into the caller's list, so it is valid only while that vector lives and is
    // not resized. The first match wins.
    for (const ElectrodeCandidate& c : list)
        if (c.name == name) return &c;
    return nullptr;
}

TEST(WizardExamples, CoaxialCapacitanceByChargeAndByEnergy) {
    post_test::SolvedExample coax("coaxial");
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    ShowDoc& doc = coax.Doc();
    const std::vector<ElectrodeCandidate> electrodes = BuildElectrodeList(doc);
    ASSERT_EQ(electrodes.size(), 2u);
    const ElectrodeCandidate* inner = Named(electrodes, "Inner");
    const ElectrodeCandidate* outer = Named(electrodes, "Outer");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_NEAR(inner->potential, 100.0, 1e-4);
    EXPECT_EQ(inner->image, 6);
    EXPECT_NEAR(outer->potential, 0.0, 1e-6);
    EXPECT_EQ(outer->image, 7);
    // U comes from the solved potentials, about 100 - 0 = 100 V, so the whole chain from the
    // solution to C' is exercised.
    const double U = ElectrodeVoltage({inner->potential, outer->potential});

    CContour circle(&doc);
    AddCircle(circle, 0.015f);
    std::string error;
    const ElectrodeCandidate entry = ContourChargeCandidate(doc, circle, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(entry.image, 11);
    const double W = ElectricFieldEnergy(doc, &error);
    EXPECT_TRUE(error.empty()) << error;
    // Charge and energy are independent results, one taken along the contour and one from the
    // field energy, so an error in either shows up in its own comparison.
    const Capacitances c = ComputeCapacitances(U, entry.charge, W);
    const double expected = 2 * kPi * Examples::kEps0 / std::log(2.0);
    // Checks the closed form itself, with b = 2a: 5.563e-11 / 0.6931 = 80.26e-12 F/m. A changed
    // constant then fails here and not in the looser 1 % comparisons.
    EXPECT_NEAR(expected, 80.26e-12, 0.01e-12);
    EXPECT_NEAR(c.byCharge, expected, 1e-2 * expected);
    EXPECT_NEAR(c.byEnergy, expected, 1e-2 * expected);
}

TEST(WizardExamples, SpheresCapacitanceByChargeAndByEnergy) {
    post_test::SolvedExample spheres("spheres");
    ASSERT_TRUE(spheres.Ok()) << spheres.Error();
    ShowDoc& doc = spheres.Doc();
    const std::vector<ElectrodeCandidate> electrodes = BuildElectrodeList(doc);
    ASSERT_NE(Named(electrodes, "Inner"), nullptr);
    ASSERT_NE(Named(electrodes, "Outer"), nullptr);
    // The null checks above end the test on a missing name, so these lookups can be dereferenced
    // directly.
    const double U = ElectrodeVoltage(
        {Named(electrodes, "Inner")->potential, Named(electrodes, "Outer")->potential});
    // A half circle around the inner sphere: the flux of D through the
    // sphere it sweeps.
    const float r = 0.015f;
    CContour half(&doc);
    CBranch* branch = half.AddBranch();
    branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    half.Recompute();
    const double Q = ContourChargeCandidate(doc, half).charge;
    const double W = ElectricFieldEnergy(doc);
    const Capacitances c = ComputeCapacitances(U, Q, W);
    // The radii are 0.01 and 0.02 m, so the divisor is 100 - 50 = 50 and the result 1.11265e-10 /
    // 50 = 2.2253e-12 F.
    const double expected = 4 * kPi * Examples::kEps0 / (1 / 0.01 - 1 / 0.02);
    EXPECT_NEAR(expected, 2.2253e-12, 0.0001e-12);
    EXPECT_NEAR(c.byCharge, expected, 1e-2 * expected);
    EXPECT_NEAR(c.byEnergy, expected, 1e-2 * expected);
}

TEST(WizardExamples, StraightWireInductanceByFluxAndByEnergy) {
    using namespace Examples::Setup;
    post_test::SolvedExample wire("line_wire");
    ASSERT_TRUE(wire.Ok()) << wire.Error();
    ShowDoc& doc = wire.Doc();
    std::string error;
    const std::vector<CoilCandidate> parts = BuildCoilList(doc, &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(parts.size(), 2u) << "Wire and Air";
    const CoilCandidate* wireLabel = nullptr;
    const CoilCandidate* air = nullptr;
    // Whatever is not named Wire lands in air, which is unambiguous only because the size was
    // asserted to be 2. If the names were wrong, one pointer would stay null and be caught below.
    for (const CoilCandidate& c : parts) (c.name == "Wire" ? wireLabel : air) = &c;
    ASSERT_NE(wireLabel, nullptr);
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(wireLabel->image, 6) << "carries current";
    EXPECT_EQ(air->image, 4);
    EXPECT_DOUBLE_EQ(air->current, 0.0);
    // The meshed section is a polygon a little smaller than the circle.
    EXPECT_NEAR(wireLabel->current, kLineWireI, 3e-3 * kLineWireI);

    unsigned turns = 1;
    const double I = CoilCurrent({wireLabel}, turns);
    const ListFlux forward = FluxOfList(doc, {wireLabel}, nullptr, &error);
    // An empty list stands for no return conductor; it must not report an error.
    const ListFlux back = FluxOfList(doc, {}, nullptr, &error);
    EXPECT_TRUE(error.empty()) << error;
    const double expected = LineWireInductance();
    // The quoted number corresponds to R/a = 4: 2e-7 * (0.25 + 1.3863) = 3.2726e-7 H/m.
    EXPECT_NEAR(expected, 3.2726e-7, 0.0001e-7);
    const double byFlux = InductanceByFlux(FluxLinkage(forward, back, turns), I);
    EXPECT_NEAR(byFlux, expected, 1e-2 * expected);
    // The document's field kind picks the factor in front of W / I^2; a wrong kind would put the
    // result off by a factor of two.
    const double byEnergy = InductanceByEnergy(MagneticFieldEnergy(doc), I, doc.GetFieldKind());
    EXPECT_NEAR(byEnergy, expected, 1e-2 * expected);

    // The symmetry mark as return conductor: its mirror image doubles it.
    const CoilCandidate mark = SymmetryMark("Symmetry");
    const ListFlux mirrored = FluxOfList(doc, {&mark}, nullptr);
    EXPECT_TRUE(mirrored.symmetric);
    // Both sides use the same forward flux and current, so the ratio of 2 holds to rounding and
    // not just to the accuracy of the mesh.
    EXPECT_NEAR(InductanceByFlux(FluxLinkage(forward, mirrored, turns), I), 2 * byFlux,
                1e-12 * byFlux);
    // The air as return conductor: the flux linked between wire and air.
    const ListFlux airFlux = FluxOfList(doc, {air}, nullptr);
    // Together the two bounds make forward less air positive and smaller than the wire's flux
    // alone.
    EXPECT_GT(airFlux.flux, 0.0);
    EXPECT_LT(airFlux.flux, forward.flux);
    // The region of a circle just around the wire takes the same flux as
    // the wire's label.
    CContour circle(&doc);
    // The radius is given in metres while contours are in model units, hence the conversion.
    AddCircle(circle, static_cast<float>(kLineWireA * doc.GetUnitsPerMetre()));
    const CoilCandidate entry = ContourEntry("Contour");
    // The entry only refers to a contour, so the circle has to be passed along; the lists above
    // need none and pass nullptr.
    const ListFlux region = FluxOfList(doc, {&entry}, &circle, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NEAR(region.flux, forward.flux, 5e-3 * forward.flux);
}

}  // namespace
