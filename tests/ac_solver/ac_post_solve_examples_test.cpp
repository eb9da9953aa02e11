// The shipped AC examples, built at their spacing, solved and post-processed
// in-process, and their final results compared with the analytic answers:
// the skin effect in a copper slab (complex potential and flux density) and
// the round wire at a prescribed current (the flux density inside and
// outside the wire, and the impedance from the conductor value).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>

#include "examples/example_results.h"
#include "examples/example_set.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "solver/ac/ac_post_solve_stage.h"
#include "solver/ac/ac_solver.h"
#include "tests/temp_dir.h"

namespace {

using namespace Examples;

class AcExamples : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    // Builds, solves and post-processes the example in its own folder.
    ExampleResults Solved(const Example& e) {
        const std::string folder = m_dir.File(e.name);
        std::filesystem::create_directories(folder);
        e.Build(folder, e.spacing);
        OpenedProblem problem(e.ProblemPath(folder));
        problem->m_bSolving = true;
        int result = SolverSpaceEddy::SolveHarmonicProblem(*problem, nullptr);
        if (result == 0) result = SolverSpaceEddy::RunACPostSolveStage(*problem, nullptr);
        problem->m_bSolving = false;
        EXPECT_EQ(result, 0) << problem->m_SolveResult.GetText();
        return ReadLastLayer(e, folder);
    }

    ScopedMessageBoxPresenter m_presenter{[](const std::string&, unsigned) { return kIdOk; }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
};

TEST_F(AcExamples, SlabWireAndRodMatchTheirAnalyticAnswers) {
    struct Row {
        const char* name;
        double maxValueError;  // relative to the example's value scale
        double rmsFieldError;  // relative to its field scale, off the boundary
    };
    const Row rows[] = {
        {"ac_slab", 2e-3, 5e-3}, {"round_wire", 3e-3, 1e-2}, {"ac_rod", 2e-3, 5e-3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Example* e = FindExample(row.name);
        ASSERT_NE(e, nullptr);
        const ExampleResults results = Solved(*e);
        ASSERT_GT(results.nodes.size(), 2000u);
        const Comparison c = Compare(*e, results.nodes, 2 * e->spacing);
        EXPECT_GT(c.fieldNodes, static_cast<int>(results.nodes.size()) / 2);
        EXPECT_LE(c.maxValueError, row.maxValueError);
        EXPECT_LE(c.rmsFieldError, row.rmsFieldError);
    }
}

TEST_F(AcExamples, SlabCentreHoldsTheSkinEffectValue) {
    const ExampleResults results = Solved(*FindExample("ac_slab"));
    const NodeResult* centre = NearestNode(results.nodes, {0, Setup::kAcSlabH / 2});
    ASSERT_NE(centre, nullptr);
    ASSERT_NEAR(centre->x, 0.0, 1e-9);
    EXPECT_NEAR(centre->value, 0.41503, 1e-3);
    EXPECT_NEAR(centre->valueIm, -0.59860, 1e-3);
    // No flux density at the centre plane; at the face |B| = |k tanh(k d)|.
    EXPECT_NEAR(std::hypot(centre->field.y, centre->fieldIm.y), 0.0, 0.5);
}

TEST_F(AcExamples, WireFieldInsideAndOutsideAndItsImpedance) {
    const Example& e = *FindExample("round_wire");
    const ExampleResults results = Solved(e);
    // B_phi at radii inside (skin effect: complex) and outside (mu0 I / (2 pi
    // r), in phase with the current), from the nodes nearest each point,
    // within 1.5 percent of the field at the wire's surface.
    const double scale = kMu0 * Setup::kWireI / (2 * kPi * Setup::kWireA);
    const double radii[] = {0.0015, 0.003, 0.0042, 0.008, 0.012, 0.016};
    for (const double r : radii) {
        SCOPED_TRACE(r);
        const NodeResult* n = NearestNode(results.nodes, {0, r});
        ASSERT_NE(n, nullptr);
        const double rn = std::hypot(n->x, n->y);
        // The azimuthal component (-y, x) / r of each part.
        const std::complex<double> computed((-n->field.x * n->y + n->field.y * n->x) / rn,
                                            (-n->fieldIm.x * n->y + n->fieldIm.y * n->x) / rn);
        const std::complex<double> exact = Setup::WireBPhi(rn);
        EXPECT_LT(std::abs(computed - exact), 0.015 * scale)
            << computed << " where " << exact << " at r = " << rn;
        if (rn > Setup::kWireA) {
            EXPECT_LT(std::fabs(computed.imag()), 0.015 * scale);
        }
    }
    ASSERT_EQ(results.conductors.size(), 1u);
    const std::complex<double> js(results.conductors[0].first, results.conductors[0].second);
    const std::complex<double> z = js / (Setup::kCopperSigma * Setup::kWireI);
    const std::complex<double> exact = Setup::WireImpedance();
    EXPECT_NEAR(exact.real(), 2.1990e-4, 1e-7);
    EXPECT_NEAR(exact.imag(), 1.0280e-4, 1e-7);
    EXPECT_NEAR(z.real(), exact.real(), 0.004 * exact.real());
    EXPECT_NEAR(z.imag(), exact.imag(), 0.01 * exact.imag());
}

}  // namespace
