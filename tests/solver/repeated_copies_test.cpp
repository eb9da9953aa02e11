// A block whose boundary loop passes a vertex and an edge twice: a triangle
// V0 -> V1 -> V2 with a dangling edge E3 from V0 to V3 inside it, so that
// the loop runs E3 forwards, E3 backwards, E0, E1, E2. V0 and E3's inner
// nodes then have two boundary copies each, and the couplings the assembly
// attaches to either copy belong to one and the same unknown. The solve on
// the records must agree with a dense solve of that matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "solver/coupling_pools.h"
#include "solver/skeleton_cg.h"
#include "solver/solver.h"
#include "solver/sparse_elimination.h"
#include "tests/solver/record_fixture.h"

namespace {

using namespace SolverSpace;
using namespace SolverTestFixture;

struct EdgeSpec {
    int from;
    int to;
};

// The triangle's edges E0-E2 and the dangling edge E3.
constexpr EdgeSpec kEdges[4] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}};
constexpr int kVertexCount = 4;

// The loop as (edge, side) pairs: side 0 runs along the edge, side 1
// against it.
struct LoopStep {
    int edge;
    int side;
};
constexpr LoopStep kLoop[5] = {{3, 0}, {3, 1}, {0, 0}, {1, 0}, {2, 0}};

// The block on the records with a random symmetric, diagonally dominant
// matrix over its unknowns, spread as the assembly leaves it: operator
// diagonals of the skeleton in secondDiagonal, chain couplings along the
// edges (once per edge, however often the loop passes it), couplings
// between boundary copies as miEdge5, interior-boundary couplings as miEdge4
// (on either copy of a repeated record), interior couplings as rings. The
// dense reference adds every coupling to the unknown behind its copy.
struct DanglingEdgeModel {
    DanglingEdgeModel(const int inner[4], int interior, unsigned seed) : solver(SolverSetup{}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> chain(-1.0, -0.1);
        std::uniform_real_distribution<double> cross(-0.5, -0.01);
        std::uniform_real_distribution<double> margin(0.05, 0.5);
        std::bernoulli_distribution take(0.4);

        solver.vertices.resize(kVertexCount);
        solver.edges.resize(4);
        for (SolverVertex& v : solver.vertices) v.flags = VertexFlags::kActive;
        solver.blockCount = 1;
        solver.blocks = std::make_unique<SolverBlock[]>(1);
        SolverBlock& block = solver.Block(0);
        block.flags = BlockFlags::kActive;
        block.interiorCount = static_cast<uint16_t>(interior);
        block.AllocateInteriorNodes();

        // Global numbering: vertices, each edge's inner nodes, the interior.
        for (SolverVertex& v : solver.vertices) nodes.push_back(&v);
        for (int k = 0; k < 4; ++k) {
            SolverEdge& e = Edge(k);
            e.flags = EdgeFlags::kActive;
            e.innerCount = static_cast<uint16_t>(inner[k]);
            e.AllocateInnerNodes();
            e.tip[0].farVertex = &solver.vertices[static_cast<std::size_t>(kEdges[k].to)];
            e.tip[1].farVertex = &solver.vertices[static_cast<std::size_t>(kEdges[k].from)];
            for (int i = 0; i < inner[k]; ++i) nodes.push_back(&e.Inner(i));
        }
        skeletonCount = static_cast<int>(nodes.size());
        for (int i = 0; i < interior; ++i) nodes.push_back(&block.interiorNodes[i]);

        // The loop: each tip's twin leads on (through the ring around the
        // vertex it reaches) to the next tip; the tip at V3 leads to its
        // own twin, the only tip there.
        constexpr int steps = static_cast<int>(std::size(kLoop));
        for (int s = 0; s < steps; ++s) {
            SolverTip& tip = Tip(kLoop[s]);
            tip.block = &block;
            tip.Twin()->next = &Tip(kLoop[(s + 1) % steps]);
        }
        block.firstTip = &Tip(kLoop[0]);
        // The unknown behind every copy, in loop order.
        for (const LoopStep& step : kLoop) {
            const EdgeSpec& spec = kEdges[step.edge];
            copyOf.push_back(step.side == 0 ? spec.from : spec.to);
            const int n = inner[step.edge];
            for (int m = 0; m < n; ++m)
                copyOf.push_back(Index(&Edge(step.edge).Inner(step.side == 0 ? m : n - 1 - m)));
        }

        const int n = static_cast<int>(nodes.size());
        matrix.n = n;
        matrix.diagonal.assign(static_cast<std::size_t>(n), 0.0);
        const auto couple = [&](int a, int b, double v) {
            matrix.entries.push_back({a, b, v});
            matrix.diagonal[static_cast<std::size_t>(a)] += std::fabs(v);
            matrix.diagonal[static_cast<std::size_t>(b)] += std::fabs(v);
        };

        // Chain couplings along each edge.
        for (int k = 0; k < 4; ++k) {
            SolverEdge& e = Edge(k);
            int prev = kEdges[k].from;
            for (int i = 0; i <= inner[k]; ++i) {
                const int next = i < inner[k] ? Index(&e.Inner(i)) : kEdges[k].to;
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
        // Couplings between copies that do not follow each other in the
        // loop (those are the chains) and are not two copies of one record.
        const int b = static_cast<int>(copyOf.size());
        block.boundaryCount = static_cast<uint16_t>(b);
        solver.boundaryScratch.assign(static_cast<std::size_t>(b), SolverEdgeNode{});
        block.boundaryCopies = solver.boundaryScratch.data();
        for (int i = 0; i < b; ++i) {
            for (int j = i + 2; j < b; ++j) {
                if (i == 0 && j == b - 1) continue;
                if (CopyOf(i) == CopyOf(j) || !take(rng)) continue;
                const double v = cross(rng);
                couple(CopyOf(i), CopyOf(j), v);
                miEdge5* r = block.boundaryBoundary.Allocate();
                r->value = v;
                r->first = &Copy(i);
                r->second = &Copy(j);
            }
        }
        // The interior with the copies and among itself. Every interior
        // unknown reaches both copies of V0, as the triangles on the two
        // sides of the dangling edge do.
        const int v0Copies[2] = {0, FirstCopyOfStep(2)};
        for (int i = 0; i < interior; ++i) {
            for (int j = 0; j < b; ++j) {
                const bool v0 = j == v0Copies[0] || j == v0Copies[1];
                if (!v0 && !take(rng)) continue;
                const double v = cross(rng);
                couple(skeletonCount + i, CopyOf(j), v);
                miEdge4* r = block.interiorBoundary.Allocate();
                r->value = v;
                r->boundary = &Copy(j);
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

    SolverEdge& Edge(int k) { return solver.edges[static_cast<std::size_t>(k)]; }
    SolverTip& Tip(const LoopStep& s) { return Edge(s.edge).tip[s.side]; }
    SolverEdgeNode& Copy(int k) { return solver.boundaryScratch[static_cast<std::size_t>(k)]; }
    int CopyOf(int k) const { return copyOf[static_cast<std::size_t>(k)]; }
    // The copy of the vertex that loop step s leaves.
    int FirstCopyOfStep(int s) const {
        int k = 0;
        for (int i = 0; i < s; ++i) {
            const LoopStep& step = kLoop[i];
            k += 1 + solver.edges[static_cast<std::size_t>(step.edge)].innerCount;
        }
        return k;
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
    std::vector<int> copyOf;  // global index behind each boundary copy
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
