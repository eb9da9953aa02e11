// AC solves on the worker threads: the skin effect in the copper slab solved
// as a large solve (its order forced at this size) on one thread and on two,
// four and eight, and in the plain order of a small solve, against its
// analytic answer and against each other: the large solves byte for byte
// whatever the threads, the plain one within the solver's tolerance of them;
// repeated threaded solves give the same file. A table of the AC
// examples at their own meshes, one thread against four, and one of damaged
// model files, which fail alike on one thread and on four.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examples/example_results.h"
#include "examples/example_set.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "solver/ac/ac_post_solve_stage.h"
#include "solver/ac/ac_solver.h"
#include "solver/parallel_chunks.h"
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

class AcThreads : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    void TearDown() override {
        SolverSpace::SetSlotLimit(0);
        SolverSpace::SetParallelUnknowns(-1);
        SolverSpace::SetParallelBatchNodes(0);
        SolverSpaceEddy::SetResultsBufferBytes(0);
        ModelSpace::ModelTopology::SetCheckChunks(0, 0);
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
    // threads.
    Solved Solve(const Example& e, double spacing, int threads, const std::string& tag,
                 Size size = Size::kLarge) {
        SolverSpace::SetSlotLimit(threads);
        SolverSpace::SetParallelUnknowns(size == Size::kLarge ? 0 : -1);
        // Batches of a few blocks, so that the solve passes several, and a
        // results buffer of a few blocks' values, so that the file is
        // written through many: on threads each full one is written beside
        // the filling of the next.
        SolverSpace::SetParallelBatchNodes(500);
        SolverSpaceEddy::SetResultsBufferBytes(4096);
        const std::string folder = m_dir.File(std::string(e.name) + "_" + tag);
        std::filesystem::create_directories(folder);
        e.Build(folder, spacing);
        OpenedProblem problem(e.ProblemPath(folder));
        problem->m_bSolving = true;
        Solved out;
        int result = SolverSpaceEddy::SolveHarmonicProblem(*problem, nullptr);
        const std::string resultsPath = ResultsPathOf(problem->GetPathName()).str();
        if (result == 0) {
            out.solverBytes = StampFreeResultsBytes(resultsPath);
            result = SolverSpaceEddy::RunACPostSolveStage(*problem, nullptr);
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

TEST_F(AcThreads, SlabOnOneAndOnSeveralThreadsMatchesTheSkinEffectAndEachOther) {
    const Example& e = *FindExample("ac_slab");
    // Finer than the shipped mesh, so that the slab has many blocks.
    const double spacing = e.spacing / 2;
    const Solved plain = Solve(e, spacing, 4, "plain", Size::kOwn);
    const Solved plainOne = Solve(e, spacing, 1, "plain_one", Size::kOwn);
    const Solved one = Solve(e, spacing, 1, "one");
    const Solved two = Solve(e, spacing, 2, "two");
    const Solved four = Solve(e, spacing, 4, "four");
    const Solved eight = Solve(e, spacing, 8, "eight");
    const Solved again = Solve(e, spacing, 4, "again");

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
        ASSERT_GT(nodes.size(), 4000u);
        const Comparison c = Compare(e, nodes, 2 * spacing);
        EXPECT_LE(c.maxValueError, 1e-3 * e.valueScale);
        EXPECT_LE(c.rmsFieldError, 5e-3 * e.fieldScale);
        // A(0) = 1 / cosh((1 + j) d / delta) on the centre plane.
        const NodeResult* centre = NearestNode(nodes, {0, Setup::kAcSlabH / 2});
        ASSERT_NE(centre, nullptr);
        ASSERT_NEAR(centre->x, 0.0, 1e-9);
        const std::complex<double> exact = Setup::AcSlabValue({0, 0});
        EXPECT_NEAR(centre->value, exact.real(), 1e-3);
        EXPECT_NEAR(centre->valueIm, exact.imag(), 1e-3);
    }

    // The large solve's order changes the rounding of its sums, not the
    // arithmetic: the values agree with the plain order's far inside the
    // solver's tolerance.
    ASSERT_EQ(plain.results.nodes.size(), four.results.nodes.size());
    for (std::size_t i = 0; i < plain.results.nodes.size(); ++i) {
        const NodeResult& a = plain.results.nodes[i];
        const NodeResult& b = four.results.nodes[i];
        ASSERT_NEAR(a.value, b.value, 1e-9) << i;
        ASSERT_NEAR(a.valueIm, b.valueIm, 1e-9) << i;
        ASSERT_NEAR(a.field.y, b.field.y, 1e-6 * e.fieldScale) << i;
        ASSERT_NEAR(a.fieldIm.y, b.fieldIm.y, 1e-6 * e.fieldScale) << i;
    }
    // Deterministic for a thread count: the same files, byte for byte.
    EXPECT_FALSE(four.solverBytes.empty());
    EXPECT_TRUE(four.solverBytes == again.solverBytes);
    EXPECT_TRUE(four.finalBytes == again.finalBytes);
    // And every sum keeps its order whatever the threads: the same files on
    // one, two, four and eight; a small solve keeps the plain order on any
    // number of threads.
    const Row threaded[] = {
        {"two threads", &two}, {"four threads", &four}, {"eight threads", &eight}};
    for (const Row& row : threaded) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(one.solverBytes == row.solved->solverBytes);
        EXPECT_TRUE(one.finalBytes == row.solved->finalBytes);
    }
    EXPECT_FALSE(plain.solverBytes.empty());
    EXPECT_TRUE(plain.solverBytes == plainOne.solverBytes);
    EXPECT_TRUE(plain.finalBytes == plainOne.finalBytes);
}

// The AC examples at their own meshes (the rod axisymmetric, the slab plane),
// each solved on one thread and on four: the same files byte for byte, both
// within the example's tolerance of its analytic answer.
TEST_F(AcThreads, ExamplesGiveTheSameFilesOnOneAndOnFourThreads) {
    for (const char* name : {"ac_rod", "ac_slab"}) {
        SCOPED_TRACE(name);
        const Example* e = FindExample(name);
        ASSERT_NE(e, nullptr);
        const Solved one = Solve(*e, e->spacing, 1, std::string(name) + "_one");
        const Solved four = Solve(*e, e->spacing, 4, std::string(name) + "_four");
        ASSERT_GT(one.results.nodes.size(), 100u);
        for (const Solved* solved : {&one, &four}) {
            const Comparison c = Compare(*e, solved->results.nodes, 2 * e->spacing);
            EXPECT_LE(c.maxValueError, e->valueTolerance);
            EXPECT_LE(c.rmsFieldError, e->fieldTolerance);
        }
        EXPECT_FALSE(one.solverBytes.empty());
        EXPECT_TRUE(one.solverBytes == four.solverBytes);
        EXPECT_TRUE(one.finalBytes == four.finalBytes);
    }
}

// Damaged model files solved on one thread and on four in batches of a few
// blocks: the mesh's checks and the blocks' reading run on the workers, and
// the failure must be the one the plain loop reports, with no results file
// left behind. Each row damages the bytes of the mesh section at a fraction
// of its length: early and late records, and a file cut short there. Every
// area's mesh is decoded and checked when the topology is read, so these
// faults are reported before the blocks' records are read again (a batch at a
// time, ahead of the batch before's assembly, on threads).
TEST_F(AcThreads, DamagedModelFilesFailAlikeOnOneAndOnFourThreads) {
    const Example& e = *FindExample("ac_slab");
    struct Row {
        const char* name;
        double at;         // where in the mesh section, as a fraction of it
        bool truncate;     // cut the file there, else overwrite 24 bytes
        const char* says;  // part of the failure's text
    };
    const Row rows[] = {
        {"early records overwritten", 0.1, false, "invalid or unsupported file contents"},
        {"late records overwritten", 0.9, false, "invalid or unsupported file contents"},
        {"cut short in the edges' points", 0.01, true, "end of file"},
        {"cut short early", 0.2, true, "end of file"},
        {"cut short late", 0.95, true, "end of file"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string texts[2];
        std::uint32_t ids[2] = {};
        const int threadCounts[2] = {1, 4};
        for (int k = 0; k < 2; ++k) {
            SolverSpace::SetSlotLimit(threadCounts[k]);
            SolverSpace::SetParallelUnknowns(0);
            SolverSpace::SetParallelBatchNodes(500);
            // The mesh's checks in many chunks too.
            ModelSpace::ModelTopology::SetCheckChunks(16, 2048);
            const std::string folder =
                m_dir.File(std::string("damaged_") + std::to_string(&row - rows));
            std::filesystem::create_directories(folder);
            e.Build(folder, e.spacing / 2);
            const std::string model = e.ModelPath(folder);
            std::uint64_t meshStart = 0;
            {
                CFile file;
                ASSERT_TRUE(file.Open(model, CFile::modeRead));
                ModelSpace::ModelTopology topology;
                topology.Read(file, model);
                meshStart = topology.MeshStart();
            }
            const std::uint64_t size = std::filesystem::file_size(model);
            ASSERT_GT(size, meshStart + 1000);
            const auto place = meshStart + static_cast<std::uint64_t>(
                                               row.at * static_cast<double>(size - meshStart));
            if (row.truncate) {
                std::filesystem::resize_file(model, place);
            } else {
                std::fstream out(model, std::ios::binary | std::ios::in | std::ios::out);
                out.seekp(static_cast<std::streamoff>(place));
                const std::string junk(24, '\xff');
                out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
                ASSERT_TRUE(out.good());
            }
            OpenedProblem problem(e.ProblemPath(folder));
            problem->m_bSolving = true;
            const int result = SolverSpaceEddy::SolveHarmonicProblem(*problem, nullptr);
            problem->m_bSolving = false;
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(problem->m_SolveResult.Failed());
            EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
            texts[k] = problem->m_SolveResult.GetText();
            ids[k] = problem->m_SolveResult.GetMessageId();
        }
        // The message names the damaged file.
        EXPECT_NE(texts[0].find("ac_slab.mod: "), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(row.says), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0], texts[1]);
        EXPECT_EQ(ids[0], ids[1]);
    }
}

// Damaged solver files post-processed on one thread and on four: the areas'
// fits run a batch of a few areas at a time on the threads, their records
// read in file order, and the failure must be the one the plain loop
// reports (the lowest node's), with no results file left behind. Each row
// damages the node values, which end the file (the blocks' interiors
// last): a value that is not a number at one or two places (the plain loop
// meets the earlier first), or the file cut short inside them.
TEST_F(AcThreads, DamagedSolverFilesFailAlikeInThePostSolveStage) {
    const Example& e = *FindExample("ac_slab");
    struct Row {
        const char* name;
        std::vector<double> bad;  // nodes spoiled, as fractions back from the file's end
        double cut;               // nodes cut off the end, as a fraction (0: none)
        const char* says;         // part of the failure's text
    };
    const Row rows[] = {
        {"a late value", {0.05}, 0, "interior node"},
        {"an early value", {0.7}, 0, "interior node"},
        {"an early and a late value", {0.6, 0.1}, 0, "interior node"},
        {"two values a few areas apart", {0.3, 0.28}, 0, "interior node"},
        {"cut short late", {}, 0.02, "end of file"},
        {"cut short early", {}, 0.6, "end of file"},
        {"cut short after an early bad value", {0.7}, 0.3, "interior node"},
        {"cut short a few areas after a bad value", {0.34}, 0.3, "interior node"},
        {"cut short some areas after a bad value", {0.4}, 0.3, "interior node"}};
    SolverSpace::SetParallelUnknowns(0);
    SolverSpace::SetParallelBatchNodes(500);
    SolverSpace::SetSlotLimit(1);
    const std::string folder = m_dir.File("post_damaged");
    std::filesystem::create_directories(folder);
    e.Build(folder, e.spacing / 2);
    std::string solved;  // the solver's own file
    std::string results;
    {
        OpenedProblem problem(e.ProblemPath(folder));
        problem->m_bSolving = true;
        ASSERT_EQ(SolverSpaceEddy::SolveHarmonicProblem(*problem, nullptr), 0)
            << problem->m_SolveResult.GetText();
        problem->m_bSolving = false;
        results = ResultsPathOf(problem->GetPathName()).str();
        std::ifstream in(results, std::ios::binary);
        solved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The blocks' interiors hold most of the 16-byte node values at the end.
    const std::size_t nodes = 3000;
    ASSERT_GT(solved.size(), 16 * nodes + 100);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string damaged = solved;
        const double nan = std::nan("");
        for (const double at : row.bad) {
            const std::size_t place =
                damaged.size() - 16 * static_cast<std::size_t>(at * static_cast<double>(nodes));
            std::memcpy(&damaged[place], &nan, sizeof nan);
        }
        if (row.cut > 0)
            damaged.resize(damaged.size() - 16 * static_cast<std::size_t>(
                                                    row.cut * static_cast<double>(nodes)) -
                           5);
        std::string texts[2];
        const int threadCounts[2] = {1, 4};
        for (int k = 0; k < 2; ++k) {
            SolverSpace::SetSlotLimit(threadCounts[k]);
            {
                std::ofstream out(results, std::ios::binary | std::ios::trunc);
                out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
                ASSERT_TRUE(out.good());
            }
            OpenedProblem problem(e.ProblemPath(folder));
            problem->m_bSolving = true;
            EXPECT_EQ(SolverSpaceEddy::RunACPostSolveStage(*problem, nullptr), -1);
            problem->m_bSolving = false;
            EXPECT_TRUE(problem->m_SolveResult.Failed());
            EXPECT_FALSE(std::filesystem::exists(results));
            texts[k] = problem->m_SolveResult.GetText();
        }
        EXPECT_NE(texts[0].find(row.says), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0], texts[1]);
    }
}

}  // namespace
