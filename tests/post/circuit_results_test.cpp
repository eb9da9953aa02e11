// A transient magnetic problem with a coupled circuit, solved and rewritten
// by the post-solve stage, opened by the results document: the circuit
// block of every layer lies where the reader expects it, so the circuit
// values and the field that follows them both read back.

#include "post/eddy/circuit_results.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// The lines of one AC value: the RMS heading and the details beneath it,
// against values worked by hand.
TEST(CircuitResults, PhasorLinesOfAComplexValue) {
    struct Line {
        int level;
        const char* text;
    };
    const struct {
        const char* name;
        std::complex<double> z;
        bool impedance;
        double phase;
        std::vector<Line> lines;
    } rows[] = {
        {"1 + 1j A",
         {1, 1},
         false,
         0,
         {{0, "Current I = 1 A"},
          {1, "At 0 deg = 1 A"},
          {1, "Re = 1 A"},
          {1, "Im = 1 A"},
          {1, "Abs = 1.4142 A"},
          {1, "Phi = 45 deg"}}},
        {"at 90 degrees the imaginary part",
         {3, -4},
         false,
         90,
         {{0, "Current I = 3.5355 A"},
          {1, "At 90 deg = -4 A"},
          {1, "Re = 3 A"},
          {1, "Im = -4 A"},
          {1, "Abs = 5 A"},
          {1, "Phi = -53.13 deg"}}},
        {"impedance 0.5 - 0.5j",
         {0.5, -0.5},
         true,
         0,
         {{0, "Current I = 0.70711 A"},
          {1, "Phi = -45 deg"},
          {1, "Re = 0.5 A"},
          {1, "Im = -0.5 A"}}},
        {"nothing",
         {0, 0},
         true,
         0,
         {{0, "Current I = 0 A"}, {1, "Phi = 0 deg"}, {1, "Re = 0 A"}, {1, "Im = 0 A"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShowSpace::CCircuitStringSet set;
        ShowSpaceEddy::CShowCircuitDoc::AddComplexLines(set, row.z, "Current I", "A", 12, -2,
                                                        row.impedance, row.phase);
        ASSERT_EQ(set.size(), row.lines.size());
        for (std::size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(set[i].level, row.lines[i].level);
            EXPECT_EQ(set[i].text, row.lines[i].text);
            EXPECT_EQ(set[i].data, -2);
        }
    }
}

}  // namespace
