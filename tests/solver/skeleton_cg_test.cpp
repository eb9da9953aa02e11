/*
 * Runs SkeletonCg on small random systems and checks its solution, step count, cancellation and
 * error messages. A SkeletonModel is fully built and factorized by its constructor; a test then
 * sets the right side, solves through model.solver and reads the result from the nodes' work
 * fields. The expected numbers come from DenseSolve on the same matrix, kept apart from the solver
 * records. Later tests switch a block to the compact interior layout before solving and compare it
 * with the pool layout, or plant a coupling that the layout must refuse.
 */
#include "solver/skeleton_cg.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "solver/solver.h"
#include "tests/solver/record_fixture.h"
#include "tests/solver/skeleton_fixture.h"

namespace {

using namespace SolverSpace;
using namespace SolverTestFixture;

// One block bounded by a triangle of three edges (V0 -> V1 -> V2 -> V0) with
// inner nodes, and interior unknowns, carrying a random matrix over all its
// unknowns (skeleton_fixture.h).
struct SkeletonModel : SkeletonBlock {
    SkeletonModel(const int inner[3], int interior, unsigned seed, bool mMatrix = true)
        : SkeletonBlock(3, {{0, 1, inner[0]}, {1, 2, inner[1]}, {2, 0, inner[2]}}, interior) {
        // The loop has to be set before Spread, which sizes the boundary copies and places their
        // couplings from the list SetLoop builds. Here each vertex and inner node is passed once,
        // so copies and skeleton unknowns match one to one.
        SetLoop({{0, 0}, {1, 0}, {2, 0}});
        // With mMatrix false the cross couplings take both signs, while the chain couplings along
        // the edges stay negative. The diagonals exceed the row sums of magnitudes either way, so
        // the matrix stays positive definite and the dense Cholesky oracle applies.
        Spread({.seed = seed,
                .take = 0.3,
                .crossLow = -0.5,
                .crossHigh = mMatrix ? -0.01 : 0.5,
                .alwaysCoupled = {}});
    }
};

TEST(SkeletonCg, MatchesDirectSolve) {
    struct Row {
        const char* name;
        int inner[3];
        int interior;
        bool mMatrix;
        unsigned seed;
    };
    const Row rows[] = {
        {"edges without inner nodes", {0, 0, 0}, 6, true, 1},
        {"one edge with nodes", {4, 0, 0}, 10, true, 2},
        {"all edges with nodes", {3, 5, 2}, 25, true, 3},
        {"mixed-sign couplings", {6, 4, 7}, 40, false, 4},
        {"no interior", {5, 5, 5}, 0, true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SkeletonModel model(row.inner, row.interior, row.seed, row.mMatrix);
        // Unknowns are numbered vertices first, then inner nodes, then the interior: inner counts
        // 3, 5, 2 with 25 interior unknowns give 3 + 10 + 25 = 38 entries. The shifted seed keeps
        // the right side from replaying the random stream that drew the matrix.
        const std::vector<double> b = RandomVector(model.matrix.n, row.seed + 100);
        model.SetRightSide(b);
        SkeletonCg cg(model.solver, nullptr);
        cg.Solve(1e-28);
        const std::vector<double> expected = DenseSolve(model.matrix, b);
        // Adding 1 to the largest magnitude makes the bound absolute for small solutions and
        // relative for large ones.
        EXPECT_LE(MaxAbsDifference(model.Work(), expected), 1e-10 * (1.0 + MaxAbs(expected)));
        // Conjugate gradients end within the skeleton size (plus rounding).
        EXPECT_LE(cg.Iterations(), static_cast<int64_t>(cg.SkeletonSize()) + 3);
    }
}

TEST(SkeletonCg, ZeroRightSideGivesZeroSolutionWithoutSteps) {
    const int inner[3] = {2, 3, 1};
    SkeletonModel model(inner, 8, 7);
    model.SetRightSide(std::vector<double>(static_cast<std::size_t>(model.matrix.n), 0.0));
    for (SolverUnknown* u : model.nodes) u->work = 5.0;  // stale values of an earlier solve
    SkeletonCg cg(model.solver, nullptr);
    EXPECT_EQ(cg.Start(), 0.0);
    cg.Solve(1e-20);
    // The count is expected to be 1, not 0, even though the right side is zero.
    EXPECT_EQ(cg.Iterations(), 1);
    // The comparison is exact, so the stale 5.0 must be replaced in the interior as well as on the
    // skeleton.
    for (double w : model.Work()) EXPECT_EQ(w, 0.0);
}

TEST(SkeletonCg, CancelCheckEndsTheSolve) {
    const int inner[3] = {3, 3, 3};
    SkeletonModel model(inner, 12, 8);
    model.SetRightSide(RandomVector(model.matrix.n, 9));
    int checks = 0;
    // The third call throws out of the middle of the solve. The count still being 3 afterwards
    // shows that the check was not called again once it had thrown.
    SkeletonCg cg(model.solver, [&checks] {
        if (++checks == 3) throw SolverMessageError{0};
    });
    try {
        cg.Solve(1e-28);
        ADD_FAILURE() << "no cancel";
    } catch (const SolverMessageError& e) {
        EXPECT_EQ(e.id, 0);
    }
    EXPECT_EQ(checks, 3);
}

TEST(SkeletonCg, FailuresEndTheSolveWithTheirMessage) {
    struct Row {
        const char* name;
        int expected;
        // A plain function pointer, so the lambdas in the table cannot capture; what they change
        // has to arrive through the two parameters.
        void (*spoil)(SkeletonModel&, CgLimits&);
    };
    const Row rows[] = {
        {"NaN right side", kMsgIterationNotFinite,
         [](SkeletonModel& m, CgLimits&) {
             // The last node is an interior unknown, so the NaN does not start on the skeleton
             // where the iteration runs.
             m.nodes.back()->rightSide = std::numeric_limits<double>::quiet_NaN();
         }},
        {"NaN operator diagonal", kMsgIterationNotFinite,
         [](SkeletonModel& m, CgLimits&) {
             // Set after the constructor has factorized, so the factors were computed from finite
             // numbers and only the operator's diagonal is spoiled.
             m.Skeleton(1)->secondDiagonal = std::numeric_limits<double>::quiet_NaN();
         }},
        {"iteration limit", kMsgIterationLimit,
         [](SkeletonModel&, CgLimits& limits) {
             // The skeleton has 3 + 8 + 9 + 7 = 27 unknowns, so three steps are too few for the
             // tolerance asked for.
             limits.floor = 3;
             limits.perUnknown = 0;
         }},
        {"stagnation: a preconditioner far from the operator", kMsgIterationStagnated,
         [](SkeletonModel& m, CgLimits& limits) {
             // Operator diagonals spread over six decades: slow progress
             // that a one-iteration window does not tolerate.
             for (int i = 0; i < m.skeletonCount; ++i)
                 m.Skeleton(i)->secondDiagonal *= std::pow(10.0, 6.0 * i / m.skeletonCount);
             // With 27 skeleton unknowns the factors above grow from 1 at index 0 to 10^(6 * 26 /
             // 27), about 6e5, at index 26. The factorization made in the constructor keeps the
             // unscaled diagonals.
             limits.stagnationWindow = 1;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int inner[3] = {8, 9, 7};
        SkeletonModel model(inner, 20, 11);
        model.SetRightSide(RandomVector(model.matrix.n, 12));
        CgLimits limits;
        // Must follow SetRightSide, which would overwrite a planted NaN, and precede SetLimits,
        // which hands over the changed limits. Each row builds a fresh model, so one fault does
        // not reach the next.
        row.spoil(model, limits);
        SkeletonCg cg(model.solver, nullptr);
        cg.SetLimits(limits);
        try {
            cg.Solve(1e-28);
            ADD_FAILURE() << "no failure";
        } catch (const SolverMessageError& e) {
            EXPECT_EQ(e.id, row.expected);
        }
    }
}

TEST(SkeletonCg, IterationLimitIsFarAboveTheSkeletonSize) {
    const int inner[3] = {1, 1, 1};
    SkeletonModel model(inner, 3, 13);
    model.SetRightSide(RandomVector(model.matrix.n, 14));
    SkeletonCg cg(model.solver, nullptr);
    cg.Solve(1e-20);
    // Three vertices and one inner node on each of three edges; the three interior unknowns do not
    // count.
    EXPECT_EQ(cg.SkeletonSize(), 6u);
    EXPECT_GE(cg.IterationLimit(), 20000);
}

TEST(SkeletonCg, AcceptCorrectionAddsWorkAndEmptiesFactorPools) {
    const int inner[3] = {2, 2, 2};
    SkeletonModel model(inner, 5, 15);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        model.nodes[i]->value = 1.0;
        // Corrections are written directly, without a solve, so the expected numbers are known in
        // advance.
        model.nodes[i]->work = 0.5 * static_cast<double>(i);
    }
    // AcceptCorrection returns the sum of the squared corrections. The 14 nodes (3 vertices, 6
    // inner, 5 interior) hold 0, 0.5, ..., 6.5, which gives 0.25 * 819 = 204.75.
    double expected = 0.0;
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        expected += 0.25 * static_cast<double>(i * i);
    EXPECT_DOUBLE_EQ(model.solver.AcceptCorrection(), expected);
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        EXPECT_DOUBLE_EQ(model.nodes[i]->value, 1.0 + 0.5 * static_cast<double>(i));
    const SolverBlock& block = model.solver.Block(0);
    EXPECT_EQ(block.factorEntries.GetCount(), 0);
    EXPECT_EQ(block.interiorBoundary.GetCount(), 0);
    EXPECT_EQ(block.boundaryBoundary.GetCount(), 0);
    EXPECT_EQ(model.solver.factorPool.GetCount(), 0);
}

}  // namespace

namespace {

// Comparing bit patterns tells 0.0 from -0.0, which == on doubles would treat as equal.
std::vector<uint64_t> BitsOf(const std::vector<double>& v) {
    std::vector<uint64_t> bits;
    for (const double x : v) bits.push_back(std::bit_cast<uint64_t>(x));
    return bits;
}

}  // namespace

// A large solve lays its blocks' factors and couplings out again for the
// iteration's products and gives the pools back: the solve must give the
// plain layout's numbers bit for bit (the same sums in the same order) and
// the dense solve's.
TEST(SkeletonCg, CompactBlockLayoutGivesThePlainSolveBitForBit) {
    struct Row {
        const char* name;
        int inner[3];
        int interior;
        bool mMatrix;
        unsigned seed;
    };
    const Row rows[] = {
        {"edges without inner nodes", {0, 0, 0}, 6, true, 11},
        {"all edges with nodes", {3, 5, 2}, 25, true, 12},
        {"mixed-sign couplings", {6, 4, 7}, 40, false, 13},
        {"a larger interior", {9, 8, 10}, 120, false, 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Equal arguments seed equal random streams, so both models carry the same matrix and
        // differ only in the layout chosen below.
        SkeletonModel plain(row.inner, row.interior, row.seed, row.mMatrix);
        SkeletonModel compact(row.inner, row.interior, row.seed, row.mMatrix);
        SolverBlock& block = compact.Block();
        // Read before the build, which empties the pool on success.
        const int64_t entries = block.factorEntries.GetCount();
        ASSERT_TRUE(block.BuildCompactInterior());
        EXPECT_EQ(block.compactEntries, entries);
        EXPECT_EQ(block.factorEntries.GetCount(), 0);
        EXPECT_EQ(block.interiorBoundary.GetCount(), 0);
        EXPECT_EQ(block.boundaryBoundary.GetCount(), 0);

        const std::vector<double> b = RandomVector(plain.matrix.n, row.seed + 100);
        plain.SetRightSide(b);
        compact.SetRightSide(b);
        SkeletonCg plainCg(plain.solver, nullptr);
        plainCg.Solve(1e-28);
        SkeletonCg compactCg(compact.solver, nullptr);
        compactCg.Solve(1e-28);
        EXPECT_EQ(compactCg.Iterations(), plainCg.Iterations());
        EXPECT_EQ(BitsOf(compact.Work()), BitsOf(plain.Work()));
        // Two layouts could agree bit for bit and still share an error, so the result is also held
        // against the dense solve.
        const std::vector<double> expected = DenseSolve(compact.matrix, b);
        EXPECT_LE(MaxAbsDifference(compact.Work(), expected), 1e-10 * (1.0 + MaxAbs(expected)));
    }
}

// Couplings that do not fit the layout leave the block as it was: its
// pools stay and its solve takes them.
TEST(SkeletonCg, CompactBlockLayoutRefusesCouplingsOutsideTheBlock) {
    struct Row {
        const char* name;
        int fault;
    };
    enum { kCopyOutside, kInteriorOutside, kSecondCopyOutside };
    const Row rows[] = {
        {"an interior coupling with a copy of another block", kCopyOutside},
        {"an interior coupling with another block's unknown", kInteriorOutside},
        {"a boundary coupling with a copy of another block", kSecondCopyOutside},
    };
    const int inner[3] = {2, 3, 1};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SkeletonModel model(inner, 12, 21, true);
        SolverBlock& block = model.Block();
        // Both records live outside the block's own arrays, so their addresses match none of its
        // copies or interior nodes.
        SolverEdgeNode elsewhere{};
        SolverUnknown stranger{};
        // Each case spoils one end of a coupling and keeps the other valid, so the refusal has to
        // come from checking that particular end.
        switch (row.fault) {
            case kCopyOutside:
                *block.interiorBoundary.Allocate() =
                    miEdge4{0.5, &elsewhere, &block.interiorNodes[0]};
                break;
            case kInteriorOutside:
                *block.interiorBoundary.Allocate() =
                    miEdge4{0.5, &block.boundaryCopies[0], &stranger};
                break;
            case kSecondCopyOutside:
                *block.boundaryBoundary.Allocate() =
                    miEdge5{0.5, &block.boundaryCopies[0], &elsewhere};
                break;
        }
        // Counted after planting, so the foreign coupling is included and must still be in its
        // pool after the refusal.
        const int64_t entries = block.factorEntries.GetCount();
        const int64_t ib = block.interiorBoundary.GetCount();
        const int64_t bb = block.boundaryBoundary.GetCount();
        EXPECT_FALSE(block.BuildCompactInterior());
        EXPECT_FALSE(block.HasCompactInterior());
        EXPECT_EQ(block.factorEntries.GetCount(), entries);
        EXPECT_EQ(block.interiorBoundary.GetCount(), ib);
        EXPECT_EQ(block.boundaryBoundary.GetCount(), bb);
    }
}
