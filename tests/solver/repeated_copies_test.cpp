// A block whose boundary loop passes a vertex and an edge twice: a triangle
// V0 -> V1 -> V2 with a dangling edge E3 from V0 to V3 inside it, so that
// the loop runs E3 forwards, E3 backwards, E0, E1, E2. V0 and E3's inner
// nodes then have two boundary copies each, and the couplings the assembly
// attaches to either copy belong to one and the same unknown. The solve on
// the records must agree with a dense solve of that matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/skeleton_cg.h"
#include "solver/solver.h"
#include "tests/solver/record_fixture.h"
#include "tests/solver/skeleton_fixture.h"

namespace {

using namespace SolverSpace;
using namespace SolverTestFixture;

// The triangle's edges E0-E2 and the dangling edge E3, with their inner
// node counts.
std::vector<SkeletonEdge> Edges(const int inner[4]) {
    return {{0, 1, inner[0]}, {1, 2, inner[1]}, {2, 0, inner[2]}, {0, 3, inner[3]}};
}
constexpr int kVertexCount = 4;

// The block with a random matrix over its unknowns (skeleton_fixture.h).
// Its loop runs E3 forwards, E3 backwards, E0, E1, E2: the tip at V3 leads
// to its own twin, the only tip there. Couplings the assembly attaches to
// either copy of a repeated record go to the one unknown behind both, and
// every interior unknown reaches both copies of V0, as the triangles on the
// two sides of the dangling edge do.
struct DanglingEdgeModel : SkeletonBlock {
    DanglingEdgeModel(const int inner[4], int interior, unsigned seed)
        : SkeletonBlock(kVertexCount, Edges(inner), interior) {
        SetLoop({{3, 0}, {3, 1}, {0, 0}, {1, 0}, {2, 0}});
        Spread({.seed = seed,
                .take = 0.4,
                .crossLow = -0.5,
                .crossHigh = -0.01,
                .alwaysCoupled = {0, FirstCopyOfStep(2)}});
    }
};

TEST(RepeatedBoundaryCopies, SkeletonSolveMatchesDenseSolve) {
    struct Row {
        const char* name;
        int inner[4];  // E0, E1, E2, dangling E3
        int interior;
        unsigned seed;
    };
    const Row rows[] = {
        {"dangling edge without inner nodes", {2, 3, 2, 0}, 12, 21},
        {"dangling edge with 3 inner nodes", {2, 3, 2, 3}, 12, 22},
        {"no interior unknowns", {3, 2, 4, 3}, 0, 23},
        {"triangle edges without inner nodes", {0, 0, 0, 4}, 9, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DanglingEdgeModel model(row.inner, row.interior, row.seed);
        const std::vector<double> b = RandomVector(model.matrix.n, row.seed + 100);
        model.SetRightSide(b);
        SkeletonCg cg(model.solver, nullptr);
        try {
            cg.Solve(1e-30);
        } catch (const SolverMessageError& e) {
            ADD_FAILURE() << "the iteration failed with message " << e.id;
            continue;
        }
        const std::vector<double> expected = DenseSolve(model.matrix, b);
        EXPECT_LE(MaxAbsDifference(model.Work(), expected), 1e-12 * (1.0 + MaxAbs(expected)));
        // Independent of the dense factorization: the residual of the
        // records' solution in the assembled matrix.
        const std::vector<double> r = Multiply(model.matrix, model.Work());
        EXPECT_LE(MaxAbsDifference(r, b), 1e-11 * (1.0 + MaxAbs(b)));
    }
}

// The block's own gather and scatter: every copy reads its record's work
// and starts with a zero product, and the scatter adds each copy's product
// to its record, so a record behind two copies gets both parts.
TEST(RepeatedBoundaryCopies, GatherAndScatterSumBothCopiesOfARecord) {
    const int inner[4] = {1, 2, 1, 3};
    DanglingEdgeModel model(inner, 3, 5);
    SolverBlock& block = model.solver.Block(0);
    for (int i = 0; i < model.skeletonCount; ++i) {
        model.Skeleton(i)->work = 10.0 + i;
        model.Skeleton(i)->product = 1000.0 * (i + 1);
    }
    const int copies = static_cast<int>(model.copyOf.size());
    for (int k = 0; k < copies; ++k) model.Copy(k).product = -7.0;  // stale
    block.GatherBoundary();
    for (int k = 0; k < copies; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(model.Copy(k).work, 10.0 + model.CopyOf(k));
        EXPECT_EQ(model.Copy(k).product, 0.0);
    }
    // Powers of two: every sum is exact and tells which parts arrived.
    std::vector<double> expected(static_cast<std::size_t>(model.skeletonCount));
    for (int i = 0; i < model.skeletonCount; ++i)
        expected[static_cast<std::size_t>(i)] = 1000.0 * (i + 1);
    for (int k = 0; k < copies; ++k) {
        model.Copy(k).product = std::ldexp(1.0, -k);
        expected[static_cast<std::size_t>(model.CopyOf(k))] += std::ldexp(1.0, -k);
    }
    block.ScatterBoundary();
    for (int i = 0; i < model.skeletonCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.Skeleton(i)->product, expected[static_cast<std::size_t>(i)]);
    }
    // V0: copy 0 and the copy that starts E0.
    const int second = model.FirstCopyOfStep(2);
    EXPECT_EQ(model.solver.vertices[0].product, 1000.0 + 1.0 + std::ldexp(1.0, -second));
    // E3's first inner node: the copy after V0 and the last before the
    // second copy of V0.
    const SolverEdgeNode& e3First = model.Edge(3).Inner(0);
    EXPECT_EQ(e3First.product, 1000.0 * (model.Index(&e3First) + 1) + std::ldexp(1.0, -1) +
                                   std::ldexp(1.0, -(second - 1)));
}

}  // namespace
