// Scalar solves on the worker threads: the coaxial capacitor solved as a
// large solve (its order forced at this size) on one, two, four and eight
// threads, and in the plain order of a small solve, against its analytic
// potential and capacitance and against each other: the large solves byte
// for byte whatever the threads, the plain one within the solver's
// tolerance of them; repeated threaded solves give the same file; the same
// at a mesh fine enough to fill many chunks of each loop. A table
// of examples that reach the other roads of a threaded assembly, one thread
// against four, byte for byte and against their analytic answers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "solver/install.h"
#include "solver/parallel_chunks.h"
#include "solver/post_solve_stage.h"
#include "tests/temp_dir.h"

namespace {

using namespace Examples;

// A results file's bytes with its time stamp (the first word of the header
// record after the signature) cleared: two solves a second apart differ
// there and nowhere else.
std::string StampFreeResultsBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kStamp = 6;
    if (bytes.size() >= kStamp + 4) bytes.replace(kStamp, 4, 4, '\0');
    return bytes;
}

class ScalarThreads : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    void TearDown() override {
        SolverSpace::SetSlotLimit(0);
        SolverSpace::SetParallelUnknowns(-1);
        SolverSpace::SetParallelBatchNodes(0);
        SolverSpace::SetLayerGroupBytes(0);
    }

    struct Solved {
        ExampleResults results;
        std::string solverBytes;  // the solver's own results file
        std::string finalBytes;   // the post-solve stage's
    };

    // How a solve's size is taken: as large whatever it is (the large
    // solve's order, on the threads when there are several), or by the
    // solver's own rule (these examples are small: the plain order).
    enum class Size { kLarge, kOwn };

    // Builds the example in a folder of its own and solves it on `threads`
    // threads; `nonlinear` takes the nonlinear family's solver; a positive
    // `spacing` meshes the example at that spacing instead of its own.
    Solved Solve(const Example& e, int threads, const std::string& tag, bool nonlinear = false,
                 double spacing = 0, Size size = Size::kLarge) {
        SolverSpace::SetSlotLimit(threads);
        SolverSpace::SetParallelUnknowns(size == Size::kLarge ? 0 : -1);
        // Batches of a few blocks, so that the solve passes several.
        SolverSpace::SetParallelBatchNodes(500);
        // Results layers written in groups of a few blocks, so that the
        // threaded writes beside the next group's layout are compared with
        // the one-thread walk.
        SolverSpace::SetLayerGroupBytes(4096);
        const std::string folder = m_dir.File(std::string(e.name) + "_" + tag);
        std::filesystem::create_directories(folder);
        e.Build(folder, spacing > 0 ? spacing : e.spacing);
        OpenedProblem problem(e.ProblemPath(folder));
        problem->m_bSolving = true;
        Solved out;
        int result = nonlinear ? SolverSpace::SolveNonlinearProblem(*problem, nullptr)
                               : SolverSpace::SolveLinearProblem(*problem, nullptr);
        const std::string resultsPath = ResultsPathOf(problem->GetPathName()).str();
        if (result == 0) {
            out.solverBytes = StampFreeResultsBytes(resultsPath);
            result = SolverSpace::RunScalarPostSolveStage(*problem, nullptr);
        }
        problem->m_bSolving = false;
        EXPECT_EQ(result, 0) << problem->m_SolveResult.GetText();
        out.finalBytes = StampFreeResultsBytes(resultsPath);
        out.results = ReadLastLayer(e, folder);
        return out;
    }

    ScopedMessageBoxPresenter m_presenter{[](const std::string&, unsigned) { return kIdOk; }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
};

// The capacitance per unit length over the permittivity, 2 pi / ln(b / a),
// from Gauss's law at every node well inside the gap: the charge per unit
// length is eps 2 pi r |E(r)|, so C / eps = 2 pi r |E| / U.
double CapacitanceOverPermittivity(const std::vector<NodeResult>& nodes, double margin) {
    double sum = 0;
    int count = 0;
    for (const NodeResult& n : nodes) {
        const double r = std::hypot(n.x, n.y);
        if (r < Setup::kCoaxA + margin || r > Setup::kCoaxB - margin) continue;
        sum += 2 * kPi * r * std::hypot(n.field.x, n.field.y) / Setup::kCoaxU;
        ++count;
    }
    return count > 0 ? sum / count : NAN;
}

TEST_F(ScalarThreads, CoaxOnOneAndOnSeveralThreadsMatchesTheCapacitorAndEachOther) {
    const Example& e = *FindExample("coaxial");
    const double exactC = 2 * kPi / std::log(Setup::kCoaxB / Setup::kCoaxA);
    const Solved plain = Solve(e, 4, "plain", false, 0, Size::kOwn);
    const Solved plainOne = Solve(e, 1, "plain_one", false, 0, Size::kOwn);
    const Solved one = Solve(e, 1, "one");
    const Solved two = Solve(e, 2, "two");
    const Solved four = Solve(e, 4, "four");
    const Solved eight = Solve(e, 8, "eight");
    const Solved again = Solve(e, 4, "again");

    struct Row {
        const char* name;
        const Solved* solved;
    };
    const Row rows[] = {{"plain order", &plain},
                        {"one thread", &one},
                        {"four threads", &four},
                        {"eight threads", &eight}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<NodeResult>& nodes = row.solved->results.nodes;
        ASSERT_GT(nodes.size(), 1000u);
        const Comparison c = Compare(e, nodes, 2 * e.spacing);
        EXPECT_LE(c.maxValueError, 2e-3 * e.valueScale);
        EXPECT_LE(c.rmsFieldError, 1e-2 * e.fieldScale);
        EXPECT_NEAR(CapacitanceOverPermittivity(nodes, 2 * e.spacing), exactC, 5e-3 * exactC);
    }

    // The large solve's order changes the rounding of its sums, not the
    // arithmetic: the values agree with the plain order's far inside the
    // solver's tolerance.
    ASSERT_EQ(plain.results.nodes.size(), four.results.nodes.size());
    for (std::size_t i = 0; i < plain.results.nodes.size(); ++i) {
        const NodeResult& a = plain.results.nodes[i];
        const NodeResult& b = four.results.nodes[i];
        ASSERT_NEAR(a.value, b.value, 1e-9 * Setup::kCoaxU) << i;
        ASSERT_NEAR(a.field.x, b.field.x, 1e-6 * e.fieldScale) << i;
        ASSERT_NEAR(a.field.y, b.field.y, 1e-6 * e.fieldScale) << i;
    }
    // Deterministic for a thread count: the same files, byte for byte.
    EXPECT_FALSE(four.solverBytes.empty());
    EXPECT_TRUE(four.solverBytes == again.solverBytes);
    EXPECT_TRUE(four.finalBytes == again.finalBytes);
    // And every sum keeps its order whatever the threads: the same files
    // on one, two, four and eight.
    const Row threaded[] = {
        {"two threads", &two}, {"four threads", &four}, {"eight threads", &eight}};
    for (const Row& row : threaded) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(one.solverBytes == row.solved->solverBytes);
        EXPECT_TRUE(one.finalBytes == row.solved->finalBytes);
    }
    // A small solve keeps the plain order on any number of threads.
    EXPECT_FALSE(plain.solverBytes.empty());
    EXPECT_TRUE(plain.solverBytes == plainOne.solverBytes);
    EXPECT_TRUE(plain.finalBytes == plainOne.finalBytes);
}

// The coaxial capacitor meshed six times finer than its own files (some
// 85,000 nodes): its skeleton fills many chunks of every loop of a threaded
// iteration step (more than one chunk of vertex updates, dozens of chunks
// of the sum that shares its phase with the scatter, hundreds of edges' and
// blocks' chunks), so that each phase's chunks meet their ranges' ends. On
// any number of threads the files are the one-thread solve's (whose steps
// run the loops one after the other), and the capacitance is the analytic
// one.
TEST_F(ScalarThreads, FineCoaxGivesTheOneThreadFilesOnEveryThreadCount) {
    const Example& e = *FindExample("coaxial");
    const double spacing = e.spacing / 6;
    const double exactC = 2 * kPi / std::log(Setup::kCoaxB / Setup::kCoaxA);
    const Solved one = Solve(e, 1, "one", false, spacing);
    ASSERT_GT(one.results.nodes.size(), 50000u);
    EXPECT_NEAR(CapacitanceOverPermittivity(one.results.nodes, 2 * spacing), exactC, 5e-3 * exactC);
    struct Row {
        const char* name;
        int threads;
    };
    const Row rows[] = {
        {"two threads", 2}, {"three threads", 3}, {"four threads", 4}, {"eight threads", 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Solved solved = Solve(e, row.threads, row.name, false, spacing);
        EXPECT_FALSE(solved.solverBytes.empty());
        EXPECT_TRUE(one.solverBytes == solved.solverBytes);
        EXPECT_TRUE(one.finalBytes == solved.finalBytes);
    }
}

// The wire of the line-wire example given as its total current: the wire's
// blocks share a conductor and its section, and are assembled on the
// calling thread between the air's blocks assembled on the workers. The
// answer is the example's, whose density is that current over the wire's
// section.
void DrawLineWireByTotalCurrent(ProblemBuilder& b) {
    using namespace Setup;
    b.Circle(kLineWireA).Circle(kLineWireR);
    b.BlockLabel({0, 0}, "Wire").BlockLabel({(kLineWireA + kLineWireR) / 2, 0}, "Air");
    b.EdgeLabel("Far", OnCircle(kLineWireR));
    b.Data(CDataDoc::kAreaList, "Wire", Permeability(1.0, static_cast<float>(kLineWireI), true));
    b.Data(CDataDoc::kAreaList, "Air", Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Far", PrescribedEdge(0.0f));
}

const Example& LineWireByTotalCurrent() {
    static const Example example = [] {
        Example e = *FindExample("line_wire");
        e.name = "line_wire_total";
        e.draw = DrawLineWireByTotalCurrent;
        return e;
    }();
    return example;
}

// Problems whose solve takes the other roads of a threaded solve: blocks of
// a conductor assembled on the calling thread between blocks assembled on
// the workers, several passes of a time loop, the nonlinear family's passes
// with their residual norms, convection on the boundary, periodic sides.
// Each is solved on one thread and on four: the files must be the same byte
// for byte, and both must meet the example's analytic answer.
struct ThreadedExampleRow {
    const char* name;
    bool nonlinear;
    double coarsening;  // the mesh spacing over the example's: the time loops' solves are many
};

const ThreadedExampleRow kThreadedExampleRows[] = {
    {"line_wire", false, 1}, {"line_wire_total", false, 1}, {"current_slab", false, 1},
    {"heat_slab", false, 1}, {"transient_slab", false, 2},  {"coil_circuit", false, 2},
    {"iron_slab", true, 1},  {"periodic_sector", false, 1},
};

TEST_F(ScalarThreads, ExamplesGiveTheSameFilesOnOneAndOnFourThreads) {
    for (const ThreadedExampleRow& row : kThreadedExampleRows) {
        SCOPED_TRACE(row.name);
        const Example* e = std::string(row.name) == LineWireByTotalCurrent().name
                               ? &LineWireByTotalCurrent()
                               : FindExample(row.name);
        ASSERT_NE(e, nullptr);
        const double spacing = row.coarsening * e->spacing;
        const Solved one = Solve(*e, 1, "one", row.nonlinear, spacing);
        const Solved four = Solve(*e, 4, "four", row.nonlinear, spacing);
        ASSERT_GT(one.results.nodes.size(), 100u);
        for (const Solved* solved : {&one, &four}) {
            const Comparison c = Compare(*e, solved->results.nodes, 2 * spacing);
            EXPECT_LE(c.maxValueError, e->valueTolerance);
            EXPECT_LE(c.rmsFieldError, e->fieldTolerance);
        }
        if (e->circuitElement >= 0) {
            const auto element = static_cast<std::size_t>(e->circuitElement);
            ASSERT_GT(one.results.circuit.size(), element);
            EXPECT_NEAR(one.results.circuit[element].second, e->circuitCurrent,
                        2e-2 * std::fabs(e->circuitCurrent));
        }
        EXPECT_FALSE(one.solverBytes.empty());
        EXPECT_TRUE(one.solverBytes == four.solverBytes);
        EXPECT_TRUE(one.finalBytes == four.finalBytes);
    }
}

}  // namespace
