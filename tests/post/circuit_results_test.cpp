// A transient magnetic problem with a coupled circuit, solved and rewritten
// by the post-solve stage, opened by the results document: the circuit
// block of every layer lies where the reader expects it, so the circuit
// values and the field that follows them both read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "problem/circuit_netlist.h"
#include "tests/solver/circuit_fixture.h"
#include "tests/temp_dir.h"

namespace {

using namespace circuit_test;

TEST(CircuitResults, ResultsDocumentReadsTheCircuitBlock) {
    test_support::TempDir dir;
    setenv("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str(), 1);
    ScopedMessageBoxPresenter presenter{[](const std::string&, unsigned) { return kIdOk; }};
    CoupledProblem s;
    s.circuit = SeriesLoop(
        {{CircuitCode::kVoltageSource, "V1", "0.02"}, {CircuitCode::kBlock, "Copper", ""}});
    Examples::OpenedProblem problem(BuildProblem(dir.Path(), s));
    ASSERT_TRUE(ProblemCarriesCircuit(*problem));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(PostSolve(*problem), 0) << problem->m_SolveResult.GetText();

    auto doc = std::make_unique<ShowSpace::ShowDoc>();
    doc->m_bAutoDelete = false;
    ASSERT_TRUE(doc->OpenFor(*problem)) << doc->LastOpenError();
    ASSERT_EQ(doc->GetResult()->GetLayerCount(), 2);
    // The last layer is loaded: one current V sigma S / Lz through the loop.
    const double expected = 0.02 * s.sigma * s.side * s.side / s.depth;
    ASSERT_EQ(doc->GetCircuitValues().size(), 5u);
    EXPECT_NEAR(doc->CircuitValue(1, 1).re / expected, 1.0, 1e-3);
    EXPECT_NEAR(doc->CircuitValue(0, 1).re / expected, 1.0, 1e-3);
    EXPECT_NEAR(doc->CircuitValue(1, 0).re, 0.02, 1e-6);
    // The first layer too.
    doc->GetResult()->SelectLayer(0);
    ASSERT_EQ(doc->GetCircuitValues().size(), 5u);
    EXPECT_GT(doc->CircuitValue(1, 1).re, 0.0);
    doc->OnCloseDocument();
}

}  // namespace
