// What the AC impedance and inductance wizards compute, on the shipped round
// wire (1 A at 50 Hz in copper, A = 0 at R = 20 mm) against its analytic
// impedance per metre and inductance per metre (also through the region of
// a contour), on the axisymmetric copper rod against its Bessel-function
// solution, the refusals that reach the pages as messages, and the series
// impedance and its inductance against values worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "post/contour.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/wizard_values.h"
#include "post/wizard_values.h"
#include "tests/post/ac_rod_reference.h"
#include "tests/post/family_results_fixture.h"

namespace {

using family_test::SolvedFamily;
using ShowSpaceEddy::ImpedanceConductor;
namespace Setup = Examples::Setup;

class HarmonicWizardValues : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ShowSpaceEddy::InstallHarmonicWizardValues();
        s_wire = new SolvedFamily<ShowSpaceEddy::ShowDoc>("round_wire");
    }
    static void TearDownTestSuite() {
        delete s_wire;
        s_wire = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_wire->Ok()) << s_wire->Error(); }

    static inline SolvedFamily<ShowSpaceEddy::ShowDoc>* s_wire = nullptr;
};

// The wire's inductance per metre: the reactance of its impedance over
// omega (its internal part shrunk a little by the skin effect), about
// (mu0 / 2 pi)(1/4 + ln 4) = 3.2726e-7 H/m.
double WireInductance() {
    return Setup::WireImpedance().imag() / (2 * std::numbers::pi * Setup::kAcFrequency);
}

TEST_F(HarmonicWizardValues, TheWiresImpedancePerMetre) {
    std::vector<ImpedanceConductor> conductors;
    std::string error;
    ASSERT_TRUE(BuildImpedanceConductorTable(s_wire->Document(), conductors, &error)) << error;
    // The air conducts nothing: the wire alone.
    ASSERT_EQ(conductors.size(), 1u);
    EXPECT_EQ(conductors[0].name, "Wire");
    EXPECT_NEAR(std::abs(conductors[0].I), Setup::kWireI, 2e-3);
    const ShowSpaceEddy::ImpedanceValues z =
        ShowSpaceEddy::ComputeImpedance({&conductors[0]}, Setup::kAcFrequency);
    const std::complex<double> exact = Setup::WireImpedance();  // 2.1990e-4 + 1.0280e-4j
    EXPECT_NEAR(z.resistance, exact.real(), 0.005 * exact.real());
    EXPECT_NEAR(z.reactance, exact.imag(), 0.01 * exact.imag());
    EXPECT_NEAR(z.modulus, std::abs(exact), 0.01 * std::abs(exact));
    EXPECT_NEAR(z.inductance, 3.272e-7, 0.01 * 3.272e-7);
    // Nothing chosen: nothing.
    EXPECT_EQ(ShowSpaceEddy::ComputeImpedance({}, Setup::kAcFrequency).modulus, 0.0);
}

TEST_F(HarmonicWizardValues, InductanceByEnergyAndByFluxAgree) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    std::string error;
    const std::vector<ShowSpace::CoilCandidate> coils = ShowSpace::BuildCoilList(doc, &error);
    EXPECT_TRUE(error.empty()) << error;
    const ShowSpace::CoilCandidate* wire = nullptr;
    for (const ShowSpace::CoilCandidate& c : coils)
        if (c.name == "Wire") wire = &c;
    ASSERT_NE(wire, nullptr);
    unsigned turns = 1;
    const double I = ShowSpace::CoilCurrent({wire}, turns);
    EXPECT_NEAR(I, Setup::kWireI, 2e-3);
    // Energy: L = 4 W / I^2 for amplitudes (field kind 4).
    const double W = ShowSpace::MagneticFieldEnergy(doc, &error);
    const double byEnergy = ShowSpace::InductanceByEnergy(W, I, doc.GetFieldKind());
    // Flux: the wire against the far circle, where A = 0.
    const ShowSpace::ListFlux forward = ShowSpace::FluxOfList(doc, {wire}, nullptr, &error);
    const ShowSpace::ListFlux back = ShowSpace::FluxOfList(doc, {}, nullptr, &error);
    const double byFlux = ShowSpace::InductanceByFlux(ShowSpace::FluxLinkage(forward, back, 1), I);
    EXPECT_NEAR(byEnergy, WireInductance(), 0.01 * WireInductance());
    EXPECT_NEAR(byFlux, WireInductance(), 0.01 * WireInductance());
    EXPECT_NEAR(byEnergy, byFlux, 0.01 * byFlux);
    // The symmetry mark stands for the mirror image: twice the flux.
    const ShowSpace::CoilCandidate mark = ShowSpace::SymmetryMark("mirror");
    const ShowSpace::ListFlux mirrored = ShowSpace::FluxOfList(doc, {&mark}, nullptr, &error);
    EXPECT_NEAR(ShowSpace::FluxLinkage(forward, mirrored, 1),
                2 * ShowSpace::FluxLinkage(forward, back, 1), 1e-12);
}

// The block contour around the wire encloses the wire: the flux through its
// region is the wire's, and the inductance by flux the analytic one. An
// open contour or none encloses no region: the flux is refused with its
// reason and no partial sum of the other parts is given.
TEST_F(HarmonicWizardValues, TheFluxThroughAContoursRegion) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    std::string error;
    const std::vector<ShowSpace::CoilCandidate> coils = ShowSpace::BuildCoilList(doc, &error);
    ASSERT_TRUE(error.empty()) << error;
    const ShowSpace::CoilCandidate* wire = nullptr;
    for (const ShowSpace::CoilCandidate& c : coils)
        if (c.name == "Wire") wire = &c;
    ASSERT_NE(wire, nullptr);
    ShowSpace::PostBlock* block = nullptr;
    for (ShowSpace::PostBlock& b : doc.m_Blocks)
        if (b.data == wire->block) block = &b;
    ASSERT_NE(block, nullptr);

    ShowSpace::CContour around(&doc);
    ASSERT_TRUE(around.BuildFromRegion(doc, *block));
    ASSERT_EQ(around.BranchCount(), 1);
    const ShowSpace::CoilCandidate entry = ShowSpace::ContourEntry("contour");
    const ShowSpace::ListFlux byContour = ShowSpace::FluxOfList(doc, {&entry}, &around, &error);
    EXPECT_TRUE(error.empty()) << error;
    const ShowSpace::ListFlux byLabel = ShowSpace::FluxOfList(doc, {wire}, nullptr, &error);
    EXPECT_NEAR(byContour.flux, byLabel.flux, 1e-9 * std::hypot(byLabel.flux, byLabel.fluxIm));
    EXPECT_NEAR(byContour.fluxIm, byLabel.fluxIm, 1e-9 * std::hypot(byLabel.flux, byLabel.fluxIm));
    unsigned turns = 1;
    const double I = ShowSpace::CoilCurrent({wire}, turns);
    const double L =
        ShowSpace::InductanceByFlux(ShowSpace::FluxLinkage(byContour, ShowSpace::ListFlux{}, 1), I);
    EXPECT_NEAR(L, WireInductance(), 0.01 * WireInductance());

    ShowSpace::CContour open(&doc);
    ShowSpace::CBranch* branch = open.AddBranch();
    const float d = static_cast<float>(doc.GetUnitsPerMetre());
    branch->AddLinePart(-0.001f * d, 0, ShowSpace::kRefNothing, nullptr, 0.001f * d, 0,
                        ShowSpace::kRefNothing, nullptr, 0.0);
    open.Recompute();
    ShowSpace::CContour empty(&doc);
    const struct {
        const char* name;
        const ShowSpace::CContour* contour;
    } refusals[] = {{"an open contour", &open}, {"an empty contour", &empty}, {"none", nullptr}};
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        std::string why;
        const ShowSpace::ListFlux f = ShowSpace::FluxOfList(doc, {wire, &entry}, row.contour, &why);
        EXPECT_NE(why.find("contour encloses no region"), std::string::npos) << why;
        EXPECT_EQ(f.flux, 0.0);
        EXPECT_EQ(f.fluxIm, 0.0);
    }
}

// The copper rod in its axial field (axisymmetric): no coil of its own, the
// eddy current through its section, the flux linked with one turn spread
// over its section and over the region of a contour inside it, and the
// time-averaged energy, against the Bessel-function solution.
class HarmonicWizardValuesOnTheRod : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ShowSpaceEddy::InstallHarmonicWizardValues();
        s_rod = new SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_rod");
    }
    static void TearDownTestSuite() {
        delete s_rod;
        s_rod = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_rod->Ok()) << s_rod->Error(); }

    static inline SolvedFamily<ShowSpaceEddy::ShowDoc>* s_rod = nullptr;
};

TEST_F(HarmonicWizardValuesOnTheRod, CurrentFluxEnergyAndImpedanceFollowTheBesselSolution) {
    namespace R = ac_rod_reference;
    ShowSpaceEddy::ShowDoc& doc = s_rod->Document();
    ASSERT_TRUE(doc.IsAxisymmetric());
    std::string error;
    const std::vector<ShowSpace::CoilCandidate> coils = ShowSpace::BuildCoilList(doc, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(coils.size(), 1u);
    const ShowSpace::CoilCandidate& copper = coils[0];
    EXPECT_EQ(copper.name, "Copper");

    // A contour inside the rod: x from l/4 to 3l/4, r from a/4 to 3a/4.
    const double d = doc.GetUnitsPerMetre();
    const auto at = [d](double metres) { return static_cast<float>(metres * d); };
    ShowSpace::CContour inner(&doc);
    ShowSpace::CBranch* branch = inner.AddBranch();
    const double x0 = R::kL / 4, x1 = 3 * R::kL / 4, r0 = R::kA / 4, r1 = 3 * R::kA / 4;
    const double corners[5][2] = {{x0, r0}, {x1, r0}, {x1, r1}, {x0, r1}, {x0, r0}};
    for (int i = 0; i < 4; ++i)
        branch->AddLinePart(at(corners[i][0]), at(corners[i][1]), ShowSpace::kRefNothing, nullptr,
                            at(corners[i + 1][0]), at(corners[i + 1][1]), ShowSpace::kRefNothing,
                            nullptr, 0.0);
    inner.Recompute();
    ASSERT_TRUE(branch->IsClosed());
    const ShowSpace::CoilCandidate entry = ShowSpace::ContourEntry("contour");

    std::complex<double> flux, innerFlux;
    ASSERT_TRUE(ShowSpaceEddy::LabelFlux(doc, *copper.block, flux, &error)) << error;
    ASSERT_TRUE(ShowSpaceEddy::ContourRegionFlux(doc, &inner, innerFlux, &error)) << error;
    const ShowSpace::ListFlux listed = ShowSpace::FluxOfList(doc, {&entry}, &inner, &error);
    EXPECT_TRUE(error.empty()) << error;
    double energy = 0;
    ASSERT_TRUE(ShowSpaceEddy::MeanMagneticEnergy(doc, energy, &error)) << error;
    const std::complex<double> current(copper.current, copper.currentIm);

    const std::complex<double> I = R::TotalCurrent();  // -14856 - 26936j A
    const std::complex<double> psi = R::MeanTurnFlux(0.0, R::kA);
    const std::complex<double> psiInner = R::MeanTurnFlux(r0, r1);
    const double W = R::MeanEnergy();  // 6.633 J
    const struct {
        const char* name;
        std::complex<double> value, reference;
        double tolerance;  // relative to the reference's modulus
    } rows[] = {
        {"the eddy current through the section", current, I, 0.005},
        {"the flux of a turn spread over the section", flux, psi, 0.005},
        {"the flux of a turn spread over the contour's region", innerFlux, psiInner, 0.005},
        {"the same through the contour entry", {listed.flux, listed.fluxIm}, psiInner, 0.005},
        {"the time-averaged field energy", energy, W, 0.005},
        {"L = |Psi / I|", ShowSpace::InductanceByFlux(std::abs(flux), std::abs(current)),
         std::abs(psi / I), 0.01},
        {"L = 4 W / I^2",
         ShowSpace::InductanceByEnergy(energy, std::abs(current), doc.GetFieldKind()),
         4 * W / std::norm(I), 0.01},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.value.real(), row.reference.real(),
                    row.tolerance * std::abs(row.reference));
        EXPECT_NEAR(row.value.imag(), row.reference.imag(),
                    row.tolerance * std::abs(row.reference));
    }

    // The impedance wizard's conductor: the rod carries its eddy current but
    // has no source, so no voltage drives it and its impedance is 0.
    std::vector<ImpedanceConductor> conductors;
    ASSERT_TRUE(BuildImpedanceConductorTable(doc, conductors, &error)) << error;
    ASSERT_EQ(conductors.size(), 1u);
    EXPECT_EQ(conductors[0].name, "Copper");
    EXPECT_NEAR(std::abs(conductors[0].I), std::abs(I), 0.005 * std::abs(I));
    EXPECT_EQ(conductors[0].U, std::complex<double>());
    EXPECT_EQ(ShowSpaceEddy::ComputeImpedance({&conductors[0]}, R::kF).modulus, 0.0);
}

TEST(HarmonicImpedance, SeriesConductorsAndTheInductanceOfAReactance) {
    const auto conductor = [](std::complex<double> U, std::complex<double> I) {
        ImpedanceConductor c;
        c.U = U;
        c.I = I;
        return c;
    };
    const ImpedanceConductor one = conductor(1.0, {1.0, 1.0});
    const ImpedanceConductor two = conductor({2.0, 0.0}, {0.0, 2.0});
    const ImpedanceConductor idle = conductor(5.0, 0.0);
    const ImpedanceConductor coil = conductor({0.0, 314.159}, 1.0);
    const struct {
        const char* name;
        std::vector<const ImpedanceConductor*> chosen;
        std::complex<double> Z;
        double inductance;
    } rows[] = {
        {"U = 1, I = 1 + 1j", {&one}, {0.5, -0.5}, -0.5 / (100 * std::numbers::pi)},
        // In series the impedances add: not (U1 + U2) over one current.
        {"two in series", {&one, &two}, {0.5, -1.5}, -1.5 / (100 * std::numbers::pi)},
        {"a conductor without current adds nothing",
         {&one, &idle},
         {0.5, -0.5},
         -0.5 / (100 * std::numbers::pi)},
        {"314.159 ohm at 50 Hz", {&coil}, {0.0, 314.159}, 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ShowSpaceEddy::ImpedanceValues v = ShowSpaceEddy::ComputeImpedance(row.chosen, 50.0);
        EXPECT_NEAR(v.resistance, row.Z.real(), 1e-12);
        EXPECT_NEAR(v.reactance, row.Z.imag(), 1e-12);
        EXPECT_NEAR(v.modulus, std::abs(row.Z), 1e-12);
        EXPECT_NEAR(v.inductance, row.inductance, 1e-6);
    }
    // At 0 Hz there is no inductance to give.
    EXPECT_EQ(ShowSpaceEddy::ComputeImpedance({&coil}, 0.0).inductance, 0.0);
}

}  // namespace
