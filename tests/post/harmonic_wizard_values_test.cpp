// What the AC impedance and inductance wizards compute, on the shipped round
// wire (1 A at 50 Hz in copper, A = 0 at R = 20 mm) against its analytic
// impedance per metre and inductance per metre, and the series impedance
// and its inductance against values worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "post/eddy/wizard_values.h"
#include "post/eddy/harmonic_results.h"
#include "post/wizard_values.h"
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
