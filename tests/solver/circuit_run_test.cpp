// Transient magnetic problems with a coupled circuit, end to end: real
// problems (model, data document, circuit file, problem file) solved through
// the solver's entry and, where it matters, the post-solve stage; the circuit
// block of the results file read back and compared with closed forms.
//
// The conductor is a square block of side s (its meshed area is exactly s^2)
// in a square air box whose outer edges hold A = 0.
//   - A voltage source V in series with the block: once the eddy currents
//     have died out the current is V sigma S / Lz.
//   - The same loop around an axisymmetric ring: the current is V over the
//     ring's resistance 2 pi rho / (s ln(b / a)) (and the resistor's).
//   - V, R and L in series with a block of very high conductivity (its
//     resistance and inductance vanish beside R and L): the currents follow
//     the backward-Euler sequence of L di/dt + R i = V.
// And the failures: a circuit named but unreadable, a conducting label
// without a block element, a block element naming no conducting label: each
// fails the solve with its text and leaves no results file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/binary_io.h"
#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "solver/solver.h"
#include "solver/solver_records.h"
#include "tests/solver/circuit_fixture.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using namespace circuit_test;
using Examples::kPi;

// The circuit block of every layer of a solver-layout file (kind 7: each
// layer starts with its time, then the block). `recordBytes` is the size of
// the nodal part, found from the first two layers' spacing.
struct CircuitLayers {
    std::vector<float> times;
    std::vector<CircuitValues> blocks;
};

// Reads the final layout (after the post-solve stage): time list and the
// circuit block at the start of each record.
CircuitLayers ReadFinal(const std::string& resultsPath, std::uint32_t elements) {
    CircuitLayers out;
    CFile file(resultsPath, CFile::modeRead);
    const FinalResultsLayout layout(file);
    out.times = layout.GetTimes();
    for (std::uint32_t i = 0; i < layout.GetLayerCount(); ++i) {
        layout.SeekLayer(file, i);
        BinaryReader reader(file);
        out.blocks.push_back(ReadCircuitBlock(reader, elements));
    }
    return out;
}

// The nodal values of the last layer of a solver-layout file of a kind-7
// problem with a circuit, in the order of the import data (active vertices,
// inner nodes of active edges, interior nodes of active blocks): each
// record's time, circuit block, values, derivatives and block values are
// read past as the problem's model and labels lay them out.
std::vector<double> LastLayerValues(CProblemDoc& problem) {
    using namespace SolverSpace;
    Solver layout(SolverSetup::FromProblem(problem));
    CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
    layout.ReadMesh(model);
    layout.LoadLabelData();
    layout.BindLabelData();
    layout.CheckModel();
    const auto conducting = [](const SolverBlock* block) {
        return block != nullptr && (block->flags & BlockFlags::kActive) &&
               block->blockData != nullptr && block->blockData->conductivity != 0;
    };
    // Per node of the record: whether a derivative follows; -1 marks a
    // block value.
    std::vector<int> slots;
    for (const SolverVertex& v : layout.vertices)
        if (v.flags & VertexFlags::kActive) slots.push_back(1);
    for (const SolverEdge& e : layout.edges) {
        if (!(e.flags & EdgeFlags::kActive)) continue;
        const int derivative = conducting(e.tip[0].block) || conducting(e.tip[1].block) ? 1 : 0;
        for (int i = 0; i < e.innerCount; ++i) slots.push_back(derivative);
    }
    for (int32_t b = 0; b < layout.blockCount; ++b) {
        const SolverBlock& block = layout.Block(b);
        if (!(block.flags & BlockFlags::kActive)) continue;
        const bool dynamic = conducting(&block);
        if (dynamic) slots.push_back(-1);
        for (int j = 0; j < block.interiorCount; ++j) slots.push_back(dynamic ? 1 : 0);
    }
    CFile file(ResultsPathOf(problem.GetPathName()).str(), CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    BinaryReader reader(file);
    std::vector<double> values;
    for (int layer = 0; layer < header.layerCount; ++layer) {
        values.clear();
        reader.ReadF32();
        ReadCircuitBlock(reader, 64);
        for (const int slot : slots) {
            const double v = reader.ReadF64();
            if (slot >= 0) values.push_back(v);
            if (slot == 1) reader.ReadF64();
        }
    }
    return values;
}

class CircuitRun : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

TEST_F(CircuitRun, SourceInSeriesWithASolidConductorReachesVSigmaSOverLz) {
    // Without a resistor the loop reduces to the block alone, driven by the
    // emf; with one, a junction between them is solved for by the coupled
    // iteration. At the end I = V / (R + Lz / (sigma S)).
    struct Row {
        const char* name;
        const char* resistor;  // null: none
        double r;
    };
    const Row rows[] = {{"source and block", nullptr, 0.0},
                        {"source, resistor and block", "0.005", 0.005}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        CoupledProblem s;
        const double V = 0.02;
        s.output = {0.0001f, 0.002f, 0.0001f, 0};  // every step
        std::vector<std::tuple<std::int32_t, std::string, std::string>> devices = {
            {CircuitCode::kVoltageSource, "V1", "0.02"}};
        if (row.resistor != nullptr)
            devices.emplace_back(CircuitCode::kResistor, "R1", row.resistor);
        devices.emplace_back(CircuitCode::kBlock, "Copper", "");
        s.circuit = SeriesLoop(devices);
        const std::size_t block = devices.size() - 1;
        const std::size_t count = devices.size() + 3;
        const std::string path = BuildProblem(dir.Path(), s);
        OpenedProblem problem(path);
        ASSERT_TRUE(ProblemCarriesCircuit(*problem));
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        const std::string results = ResultsPathOf(path).str();

        // The solver's layout: the first layer's time, then its circuit block.
        {
            CFile file(results, CFile::modeRead);
            const ResultsHeader header = ReadResultsHeader(file);
            EXPECT_EQ(header.layerCount, 20);
            BinaryReader reader(file);
            EXPECT_FLOAT_EQ(reader.ReadF32(), 0.0001f);
            EXPECT_EQ(ReadCircuitBlock(reader, 16).size(), count);  // devices and 3 wires
        }

        ASSERT_EQ(PostSolve(*problem), 0) << problem->m_SolveResult.GetText();
        const CircuitLayers layers = ReadFinal(results, 16);
        ASSERT_EQ(layers.blocks.size(), 20u);
        EXPECT_FLOAT_EQ(layers.times.back(), 0.002f);
        const CircuitValues& last = layers.blocks.back();
        const double blockResistance = s.depth / (s.sigma * s.side * s.side);
        const double expected = V / (row.r + blockResistance);
        // One current through the loop (20 time constants: eddy currents
        // gone).
        EXPECT_NEAR(last[block].second / expected, 1.0, 1e-3);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_NEAR(last[i].second, last[block].second, 1e-5 * expected) << i;
        // The block's voltage is its share of the emf; the source's own
        // voltage (its nodes, without the emf) is -V.
        EXPECT_NEAR(last[block].first, expected * blockResistance, 1e-3 * V);
        EXPECT_NEAR(last[0].first, -V, 1e-6);
        // Early on the inductance and the eddy currents hold the current
        // back; it then rises to its end value.
        EXPECT_LT(layers.blocks.front()[block].second, 0.9 * expected);
        for (std::size_t n = 1; n < layers.blocks.size(); ++n)
            EXPECT_GE(layers.blocks[n][block].second,
                      layers.blocks[n - 1][block].second * (1 - 1e-6))
                << n;
    }
    EXPECT_TRUE(m_boxes.empty());
}

// An axisymmetric coil: a solid ring of square section s x s about the
// axis at the mean radius r_c, in series with a source V (and a resistor R).
// Once the eddy currents and the loop's L / R have died out (t_end is some
// 40 of them) the current is the direct current I = V / (R + R_ring), with
// the ring's resistance R_ring = 2 pi rho / (s ln(b / a)) for its radii a =
// r_c - s/2, b = r_c + s/2 (the current density of a turn falls as 1 / r;
// 2 pi r_c rho / S of a thin ring to 0.1 %): 6.278 mohm here.
TEST_F(CircuitRun, AxisymmetricCoilInSeriesReachesItsDirectCurrent) {
    struct Row {
        const char* name;
        const char* resistor;  // null: none
        double r;
    };
    const Row rows[] = {{"source and ring", nullptr, 0.0},
                        {"source, resistor and ring", "0.005", 0.005}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        CoupledProblem s;
        s.coordinateClass = 1;
        const double V = 0.02;
        s.output = {0.0001f, 0.002f, 0.0001f, 0};
        std::vector<std::tuple<std::int32_t, std::string, std::string>> devices = {
            {CircuitCode::kVoltageSource, "V1", "0.02"}};
        if (row.resistor != nullptr)
            devices.emplace_back(CircuitCode::kResistor, "R1", row.resistor);
        devices.emplace_back(CircuitCode::kBlock, "Copper", "");
        s.circuit = SeriesLoop(devices);
        const std::size_t block = devices.size() - 1;
        const std::size_t count = devices.size() + 3;
        const std::string path = BuildProblem(dir.Path(), s);
        OpenedProblem problem(path);
        ASSERT_EQ(problem->m_nClass, 1);
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        ASSERT_EQ(PostSolve(*problem), 0) << problem->m_SolveResult.GetText();
        const CircuitLayers layers = ReadFinal(ResultsPathOf(path).str(), 16);
        ASSERT_EQ(layers.blocks.size(), 20u);
        const double a = s.centre - s.side / 2, b = s.centre + s.side / 2;
        const double ring = 2 * kPi / (s.sigma * s.side * std::log(b / a));
        EXPECT_NEAR(ring, 2 * kPi * s.centre / (s.sigma * s.side * s.side), 1e-3 * ring);
        const double expected = V / (row.r + ring);
        const CircuitValues& last = layers.blocks.back();
        ASSERT_EQ(last.size(), count);
        EXPECT_NEAR(last[block].second / expected, 1.0, 1e-3);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_NEAR(last[i].second, last[block].second, 1e-5 * expected) << i;
        // The ring takes its share of the emf, the resistor the rest.
        EXPECT_NEAR(last[block].first, expected * ring, 1e-3 * V);
        if (row.resistor != nullptr) EXPECT_NEAR(last[1].first, expected * row.r, 1e-3 * V);
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CircuitRun, RlCircuitWithANearlyIdealConductorFollowsBackwardEuler) {
    CoupledProblem s;
    s.sigma = 1e9;  // resistance Lz / (sigma S) = 1e-5 ohm beside R = 1
    s.depth = 1.0f;
    s.output = {0.0f, 1.0f, 0.1f, 0};  // with the initial layer
    s.steps = {0.0f, 1.0f, 0.1f, 0};
    s.circuit = SeriesLoop({{CircuitCode::kVoltageSource, "V", "1"},
                            {CircuitCode::kResistor, "R", "1"},
                            {CircuitCode::kInductor, "L", "1"},
                            {CircuitCode::kBlock, "Copper", ""}});
    const std::string path = BuildProblem(m_dir.Path(), s);
    OpenedProblem problem(path);
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(PostSolve(*problem), 0) << problem->m_SolveResult.GetText();
    const CircuitLayers layers = ReadFinal(ResultsPathOf(path).str(), 16);
    ASSERT_EQ(layers.blocks.size(), 11u);
    // The initial layer: the circuit as built, no current.
    EXPECT_EQ(layers.times.front(), 0.0f);
    for (const auto& [voltage, current] : layers.blocks.front()) EXPECT_EQ(current, 0.0f);
    double i = 0;
    for (std::size_t n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        i = (1.0 + 10.0 * i) / 11.0;
        const CircuitValues& block = layers.blocks[n];
        EXPECT_NEAR(layers.times[n], 0.1 * n, 1e-6);
        EXPECT_NEAR(block[2].second, i, 1e-5);  // the inductor
        EXPECT_NEAR(block[3].second, i, 1e-5);  // the conductor
        EXPECT_NEAR(block[1].first, i, 1e-5);   // R = 1: its voltage is i
    }
    EXPECT_NEAR(layers.blocks[1][2].second, 0.090909, 1e-5);
    EXPECT_NEAR(layers.blocks[2][2].second, 0.173554, 1e-5);
    EXPECT_NEAR(layers.blocks[10][2].second, 0.614457, 1e-5);
}

// A solve that starts from an imported state: the steady field of the
// current I0 = V sigma S / Lz, driven on by the same source, must keep I0 at
// every step. The accepted current counts the induced current against the
// imported previous values, not against a zero field.
TEST_F(CircuitRun, ImportedSteadyStateKeepsItsCurrent) {
    CoupledProblem s;
    const double V = 0.02;
    s.output = {0.0f, 0.004f, 0.004f, 0};  // the end only
    s.steps = {0.0f, 0.004f, 0.0002f, 0};
    s.circuit = SeriesLoop(
        {{CircuitCode::kVoltageSource, "V1", "0.02"}, {CircuitCode::kBlock, "Copper", ""}});
    const std::string path = BuildProblem(m_dir.Path(), s);
    OpenedProblem problem(path);
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const std::vector<double> steady = LastLayerValues(*problem);
    ASSERT_FALSE(steady.empty());
    // The import data under the results name, and a link that asks for it.
    {
        CFile file(ResultsPathOf(path).str(), CFile::modeCreate | CFile::modeWrite);
        WriteResultsHeader(file, ResultsHeader{});
        BinaryWriter writer(file);
        for (const double v : steady) writer.WriteF32(static_cast<float>(v));
    }
    problem->m_nLinks = 1;
    problem->m_Links[0].m_nTag = kLinkTagMagneticState;
    problem->m_Links[0].m_nSourceKind = 7;
    problem->m_OutputTimes = {0.0002f, 0.001f, 0.0002f, 0};
    problem->m_StepTimes = {0.0f, 0.001f, 0.0002f, 0};
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    problem->m_nLinks = 0;
    ASSERT_EQ(PostSolve(*problem), 0) << problem->m_SolveResult.GetText();
    const CircuitLayers layers = ReadFinal(ResultsPathOf(path).str(), 16);
    ASSERT_EQ(layers.blocks.size(), 5u);
    const double expected = V * s.sigma * s.side * s.side / s.depth;
    for (std::size_t n = 0; n < layers.blocks.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(layers.blocks[n][1].second / expected, 1.0, 1e-3);
    }
}

// The coupled iteration is bounded: a solve that reaches the bound fails
// with its message and keeps no results, never ends as a success.
TEST_F(CircuitRun, CoupledIterationLimitFailsTheSolve) {
    // A resistor beside the block leaves a junction to solve for (a loop of
    // the source and the block alone has none: the block takes the emf).
    CoupledProblem s;
    s.circuit = SeriesLoop({{CircuitCode::kVoltageSource, "V1", "0.02"},
                            {CircuitCode::kResistor, "R1", "0.005"},
                            {CircuitCode::kBlock, "Copper", ""}});
    const std::string path = BuildProblem(m_dir.Path(), s);
    OpenedProblem problem(path);
    SolveDialog dialog;
    problem->m_bSolving = true;
    int result = 0;
    {
        SolverSpace::Solver solver(&*problem, &dialog);
        solver.circuitLimits = {0, 0};
        result = solver.Run();
    }
    problem->m_bSolving = false;
    EXPECT_EQ(result, -1);
    const std::string text = problem->m_SolveResult.GetText();
    EXPECT_NE(text.find("did not converge"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
}

TEST_F(CircuitRun, CircuitsThatCannotBeBuiltFailTheSolve) {
    struct Row {
        const char* name;
        std::vector<CircuitFileElement> circuit;
        bool deleteFile;
        const char* expected;  // part of the failure text
        bool untimed = false;  // no output interval: solved as a steady problem
    };
    const Row rows[] = {
        {"circuit file missing",
         SeriesLoop({{CircuitCode::kVoltageSource, "V", "1"}, {CircuitCode::kBlock, "Copper", ""}}),
         true, "circuit.kcr"},
        {"conducting label without block element",
         SeriesLoop({{CircuitCode::kVoltageSource, "V", "1"}, {CircuitCode::kResistor, "R", "1"}}),
         false, "Copper"},
        {"block element naming no conducting label",
         SeriesLoop({{CircuitCode::kVoltageSource, "V", "1"},
                     {CircuitCode::kBlock, "Copper", ""},
                     {CircuitCode::kBlock, "Iron", ""}}),
         false, "Iron"},
        {"voltage source shorted by a wire",
         [] {
             auto c = SeriesLoop({{CircuitCode::kVoltageSource, "Vshort", "1"},
                                  {CircuitCode::kBlock, "Copper", ""}});
             c.push_back(CircuitFileElement::Wire({0, 0}, {60, 0}));
             return c;
         }(),
         false, "Vshort"},
        {"inductor value that does not parse",
         SeriesLoop({{CircuitCode::kVoltageSource, "V", "1"},
                     {CircuitCode::kInductor, "Lbad", "3*("},
                     {CircuitCode::kBlock, "Copper", ""}}),
         false, "Lbad"},
        // A circuit's inductors and capacitors live in time steps: a problem
        // without output interval (solved as a steady one) cannot carry it.
        {"circuit in a problem without output interval",
         SeriesLoop({{CircuitCode::kVoltageSource, "V", "1"}, {CircuitCode::kBlock, "Copper", ""}}),
         false, "give the problem an output interval", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        CoupledProblem s;
        s.circuit = row.circuit;
        if (row.untimed) s.output = s.steps = TimeRecord{};
        const std::string path = BuildProblem(dir.Path(), s);
        if (row.deleteFile) std::filesystem::remove(dir.File("circuit.kcr"));
        OpenedProblem problem(path);
        m_boxes.clear();
        EXPECT_EQ(Solve(*problem), -1);
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        const std::string text = problem->m_SolveResult.GetText();
        EXPECT_NE(text.find(row.expected), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
    }
}

}  // namespace
