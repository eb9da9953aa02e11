#include "solver/skeleton_cg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "solver/coupling_pools.h"
#include "solver/solver.h"
#include "solver/sparse_elimination.h"
#include "tests/solver/record_fixture.h"

namespace {

using namespace SolverSpace;
using namespace SolverTestFixture;

// One block bounded by a triangle of three edges (V0 -> V1 -> V2 -> V0) with
// inner nodes, and interior unknowns. A random symmetric, diagonally dominant
// matrix over all unknowns is spread over the records as the assembly leaves
// it: operator diagonals of the skeleton in secondDiagonal, chain couplings
// along the edges, cross-block couplings as miEdge5, interior-boundary
// couplings as miEdge4, interior couplings as rings (factorized). The
// preconditioner is the chain part with the same diagonals.
struct SkeletonModel {
    SkeletonModel(const int inner[3], int interior, unsigned seed, bool mMatrix = true)
        : solver(SolverSetup{}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> chain(-1.0, -0.1);
        std::uniform_real_distribution<double> cross(mMatrix ? -0.5 : -0.5, mMatrix ? -0.01 : 0.5);
        std::uniform_real_distribution<double> margin(0.05, 0.5);
        std::bernoulli_distribution take(0.3);

        solver.vertices.resize(3);
        solver.edges.resize(3);
        for (SolverVertex& v : solver.vertices) v.flags = VertexFlags::kActive;
        solver.blockCount = 1;
        solver.blocks = std::make_unique<SolverBlock[]>(1);
        SolverBlock& block = solver.Block(0);
        block.flags = BlockFlags::kActive;
        block.interiorCount = static_cast<uint16_t>(interior);
        block.AllocateInteriorNodes();

        // Global numbering: vertices, then each edge's inner nodes, then
        // the interior. Boundary loop order: V0, E0 nodes, V1, E1 nodes, ...
        for (int k = 0; k < 3; ++k) nodes.push_back(&solver.vertices[static_cast<std::size_t>(k)]);
        std::vector<int> loop;  // global indices in loop order
        for (int k = 0; k < 3; ++k) {
            SolverEdge& e = solver.edges[static_cast<std::size_t>(k)];
            e.flags = EdgeFlags::kActive;
            e.innerCount = static_cast<uint16_t>(inner[k]);
            e.AllocateInnerNodes();
            SolverVertex* from = &solver.vertices[static_cast<std::size_t>(k)];
            SolverVertex* to = &solver.vertices[static_cast<std::size_t>((k + 1) % 3)];
            e.tip[0].farVertex = to;
            e.tip[1].farVertex = from;
            e.tip[0].block = &block;
            loop.push_back(k);
            for (int i = 0; i < inner[k]; ++i) {
                loop.push_back(static_cast<int>(nodes.size()));
                nodes.push_back(&e.Inner(i));
            }
        }
        for (int k = 0; k < 3; ++k)
            solver.edges[static_cast<std::size_t>(k)].tip[1].next =
                &solver.edges[static_cast<std::size_t>((k + 1) % 3)].tip[0];
        block.firstTip = &solver.edges[0].tip[0];
        skeletonCount = static_cast<int>(nodes.size());
        for (int i = 0; i < interior; ++i) nodes.push_back(&block.interiorNodes[i]);
        const int n = static_cast<int>(nodes.size());
        matrix.n = n;
        matrix.diagonal.assign(static_cast<std::size_t>(n), 0.0);
        const auto couple = [&](int a, int b, double v) {
            matrix.entries.push_back({a, b, v});
            matrix.diagonal[static_cast<std::size_t>(a)] += std::fabs(v);
            matrix.diagonal[static_cast<std::size_t>(b)] += std::fabs(v);
        };

        // Chain couplings along each edge.
        for (int k = 0; k < 3; ++k) {
            SolverEdge& e = solver.edges[static_cast<std::size_t>(k)];
            int prev = k;
            for (int i = 0; i <= inner[k]; ++i) {
                const int next = i < inner[k] ? Index(&e.Inner(i)) : (k + 1) % 3;
                const double c = chain(rng);
                couple(prev, next, c);
                if (i == 0) {
                    e.startCouplingTrue = e.startCouplingApprox = c;
                } else {
                    e.Inner(i - 1).nextCouplingTrue = e.Inner(i - 1).nextCouplingApprox = c;
                }
                prev = next;
            }
        }
        // Boundary copies and cross couplings between copies that do not
        // follow each other in the loop.
        block.boundaryCount = static_cast<uint16_t>(loop.size());
        solver.boundaryScratch.assign(loop.size(), SolverEdgeNode{});
        block.boundaryCopies = solver.boundaryScratch.data();
        const int b = static_cast<int>(loop.size());
        for (int i = 0; i < b; ++i) {
            for (int j = i + 2; j < b; ++j) {
                if (i == 0 && j == b - 1) continue;  // neighbours around the loop
                if (!take(rng)) continue;
                const double v = cross(rng);
                couple(loop[static_cast<std::size_t>(i)], loop[static_cast<std::size_t>(j)], v);
                miEdge5* r = block.boundaryBoundary.Allocate();
                r->value = v;
                r->first = &solver.boundaryScratch[static_cast<std::size_t>(i)];
                r->second = &solver.boundaryScratch[static_cast<std::size_t>(j)];
            }
        }
        // Interior with the boundary and among itself.
        for (int i = 0; i < interior; ++i) {
            for (int j = 0; j < b; ++j) {
                if (!take(rng)) continue;
                const double v = cross(rng);
                couple(skeletonCount + i, loop[static_cast<std::size_t>(j)], v);
                miEdge4* r = block.interiorBoundary.Allocate();
                r->value = v;
                r->boundary = &solver.boundaryScratch[static_cast<std::size_t>(j)];
                r->interior = &block.interiorNodes[i];
            }
            for (int j = i + 1; j < interior; ++j) {
                if (!take(rng)) continue;
                const double v = cross(rng);
                couple(skeletonCount + i, skeletonCount + j, v);
                Couplings::Add(block.couplings, block.interiorNodes[i], block.interiorNodes[j], v);
            }
        }
        for (double& d : matrix.diagonal) d += margin(rng);

        // Diagonals: operator and preconditioner.
        for (int i = 0; i < n; ++i) {
            nodes[static_cast<std::size_t>(i)]->diagonal =
                matrix.diagonal[static_cast<std::size_t>(i)];
            if (i < skeletonCount)
                Skeleton(i)->secondDiagonal = matrix.diagonal[static_cast<std::size_t>(i)];
        }
        // Factorizations of the pass.
        SolverUnknown* last = &block.activeRing;
        for (int i = 0; i < interior; ++i) {
            SolverUnknown& u = block.interiorNodes[i];
            u.ringPrev = last;
            last->ringNext = &u;
            last = &u;
        }
        last->ringNext = &block.activeRing;
        block.activeRing.ringPrev = last;
        block.FactorizeInterior();
        for (SolverEdge& e : solver.edges) e.FactorizeChain();
        solver.FactorizeSkeleton();
    }

    int Index(const SolverUnknown* u) const {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == u) return static_cast<int>(i);
        return -1;
    }
    SolverSkeletonUnknown* Skeleton(int i) {
        return static_cast<SolverSkeletonUnknown*>(nodes[static_cast<std::size_t>(i)]);
    }
    void SetRightSide(const std::vector<double>& b) {
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->rightSide = b[i];
    }
    std::vector<double> Work() const {
        std::vector<double> x;
        for (const SolverUnknown* u : nodes) x.push_back(u->work);
        return x;
    }

    Solver solver;
    std::vector<SolverUnknown*> nodes;
    int skeletonCount = 0;
    SparseMatrix matrix;
};

std::vector<double> RandomVector(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(n));
    for (double& v : b) v = value(rng);
    return b;
}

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
        const std::vector<double> b = RandomVector(model.matrix.n, row.seed + 100);
        model.SetRightSide(b);
        SkeletonCg cg(model.solver, nullptr);
        cg.Solve(1e-28);
        const std::vector<double> expected = DenseSolve(model.matrix, b);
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
    EXPECT_EQ(cg.Iterations(), 1);
    for (double w : model.Work()) EXPECT_EQ(w, 0.0);
}

TEST(SkeletonCg, CancelCheckEndsTheSolve) {
    const int inner[3] = {3, 3, 3};
    SkeletonModel model(inner, 12, 8);
    model.SetRightSide(RandomVector(model.matrix.n, 9));
    int checks = 0;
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
        void (*spoil)(SkeletonModel&, CgLimits&);
    };
    const Row rows[] = {
        {"NaN right side", kMsgIterationNotFinite,
         [](SkeletonModel& m, CgLimits&) {
             m.nodes.back()->rightSide = std::numeric_limits<double>::quiet_NaN();
         }},
        {"NaN operator diagonal", kMsgIterationNotFinite,
         [](SkeletonModel& m, CgLimits&) {
             m.Skeleton(1)->secondDiagonal = std::numeric_limits<double>::quiet_NaN();
         }},
        {"iteration limit", kMsgIterationLimit,
         [](SkeletonModel&, CgLimits& limits) {
             limits.floor = 3;
             limits.perUnknown = 0;
         }},
        {"stagnation: a preconditioner far from the operator", kMsgIterationStagnated,
         [](SkeletonModel& m, CgLimits& limits) {
             // Operator diagonals spread over six decades: slow progress
             // that a one-iteration window does not tolerate.
             for (int i = 0; i < m.skeletonCount; ++i)
                 m.Skeleton(i)->secondDiagonal *= std::pow(10.0, 6.0 * i / m.skeletonCount);
             limits.stagnationWindow = 1;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int inner[3] = {8, 9, 7};
        SkeletonModel model(inner, 20, 11);
        model.SetRightSide(RandomVector(model.matrix.n, 12));
        CgLimits limits;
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
    EXPECT_EQ(cg.SkeletonSize(), 6u);
    EXPECT_GE(cg.IterationLimit(), 20000);
}

TEST(SkeletonCg, AcceptCorrectionAddsWorkAndEmptiesFactorPools) {
    const int inner[3] = {2, 2, 2};
    SkeletonModel model(inner, 5, 15);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        model.nodes[i]->value = 1.0;
        model.nodes[i]->work = 0.5 * static_cast<double>(i);
    }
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
