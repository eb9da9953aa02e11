#pragma once
// One block on the solver records with a random symmetric, diagonally
// dominant matrix over its unknowns, spread over the records as the assembly
// leaves it: operator diagonals of the skeleton in secondDiagonal, chain
// couplings along the edges (once per edge, however often the loop passes
// it), couplings between boundary copies as miEdge5, interior-boundary
// couplings as miEdge4, interior couplings as rings; the interior, the edge
// chains and the skeleton are then factorized as a pass does it. The same
// matrix is kept as a SparseMatrix for the dense oracle, every coupling
// added to the unknown behind its copy. The preconditioner is the chain part
// with the same diagonals.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/chunk_arena.h"
#include "solver/coupling_pools.h"
#include "solver/solver.h"
#include "tests/solver/record_fixture.h"

namespace SolverTestFixture {

// A model edge: the vertices it runs between and its inner node count.
struct SkeletonEdge {
    int from;
    int to;
    int inner;
};

// A step of the block's boundary loop: side 0 runs along the edge, side 1
// against it.
struct LoopStep {
    int edge;
    int side;
};

// How the random matrix is drawn: chain couplings uniform in [-1, -0.1],
// the others uniform in [crossLow, crossHigh], each present with
// probability `take`; every diagonal the sum of its row's magnitudes plus a
// margin in [0.05, 0.5].
struct RandomSpread {
    unsigned seed;
    double take;
    double crossLow;
    double crossHigh;
    // Boundary copies every interior unknown couples with (besides the
    // random ones).
    std::vector<int> alwaysCoupled;
};

class SkeletonBlock {
  public:
    // The vertices, the edges with their inner nodes and the block with its
    // interior. Global numbering: vertices, each edge's inner nodes, the
    // interior.
    SkeletonBlock(int vertexCount, const std::vector<SkeletonEdge>& edges, int interior)
        : solver(SolverSpace::SolverSetup{}), m_ends(edges) {
        using namespace SolverSpace;
        solver.vertices.resize(static_cast<std::size_t>(vertexCount));
        solver.edges.resize(edges.size());
        for (SolverVertex& v : solver.vertices) v.flags = VertexFlags::kActive;
        solver.blockCount = 1;
        solver.blocks = SolverBlocks::Make(1, false);
        SolverBlock& block = Block();
        block.flags = BlockFlags::kActive;
        block.interiorCount = static_cast<uint16_t>(interior);
        block.AllocateInteriorNodes();

        for (SolverVertex& v : solver.vertices) nodes.push_back(&v);
        for (std::size_t k = 0; k < edges.size(); ++k) {
            SolverEdge& e = Edge(static_cast<int>(k));
            e.flags = EdgeFlags::kActive;
            e.innerCount = static_cast<uint16_t>(edges[k].inner);
            e.AllocateInnerNodes();
            e.tip[0].farVertex = &solver.vertices[static_cast<std::size_t>(edges[k].to)];
            e.tip[1].farVertex = &solver.vertices[static_cast<std::size_t>(edges[k].from)];
            for (int i = 0; i < edges[k].inner; ++i) nodes.push_back(&e.Inner(i));
        }
        skeletonCount = static_cast<int>(nodes.size());
        for (int i = 0; i < interior; ++i) nodes.push_back(&block.interiorNodes[i]);
    }

    // Links the tips of the loop (each tip's twin leads on, through the ring
    // around the vertex it reaches, to the next tip) and lists the unknown
    // behind every boundary copy in loop order.
    void SetLoop(const std::vector<LoopStep>& loop) {
        m_loop = loop;
        const std::size_t steps = loop.size();
        for (std::size_t s = 0; s < steps; ++s) {
            SolverSpace::SolverTip& tip = Tip(loop[s]);
            tip.block = &Block();
            tip.Twin()->next = &Tip(loop[(s + 1) % steps]);
        }
        Block().firstTip = &Tip(loop[0]);
        copyOf.clear();
        for (const LoopStep& step : loop) {
            const SkeletonEdge& end = m_ends[static_cast<std::size_t>(step.edge)];
            copyOf.push_back(step.side == 0 ? end.from : end.to);
            const int n = end.inner;
            for (int m = 0; m < n; ++m)
                copyOf.push_back(Index(&Edge(step.edge).Inner(step.side == 0 ? m : n - 1 - m)));
        }
    }

    // Draws the matrix, spreads it over the records and factorizes.
    void Spread(const RandomSpread& spread) {
        using namespace SolverSpace;
        std::mt19937 rng(spread.seed);
        std::uniform_real_distribution<double> chain(-1.0, -0.1);
        std::uniform_real_distribution<double> cross(spread.crossLow, spread.crossHigh);
        std::uniform_real_distribution<double> margin(0.05, 0.5);
        std::bernoulli_distribution take(spread.take);
        SolverBlock& block = Block();

        const int n = static_cast<int>(nodes.size());
        matrix.n = n;
        matrix.diagonal.assign(static_cast<std::size_t>(n), 0.0);

        // Chain couplings along each edge.
        for (std::size_t k = 0; k < m_ends.size(); ++k) {
            SolverEdge& e = Edge(static_cast<int>(k));
            const SkeletonEdge& end = m_ends[k];
            int prev = end.from;
            for (int i = 0; i <= end.inner; ++i) {
                const int next = i < end.inner ? Index(&e.Inner(i)) : end.to;
                const double c = chain(rng);
                Couple(prev, next, c);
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
        solver.boundaryScratch.reset(new SolverEdgeNode[static_cast<std::size_t>(b)]());
        block.boundaryCopies = solver.boundaryScratch.get();
        for (int i = 0; i < b; ++i) {
            for (int j = i + 2; j < b; ++j) {
                if (i == 0 && j == b - 1) continue;
                if (CopyOf(i) == CopyOf(j) || !take(rng)) continue;
                const double v = cross(rng);
                Couple(CopyOf(i), CopyOf(j), v);
                miEdge5* r = block.boundaryBoundary.Allocate();
                r->value = v;
                r->first = &Copy(i);
                r->second = &Copy(j);
            }
        }
        // The interior with the copies and among itself.
        const int interior = block.interiorCount;
        for (int i = 0; i < interior; ++i) {
            for (int j = 0; j < b; ++j) {
                if (!AlwaysCoupled(spread, j) && !take(rng)) continue;
                const double v = cross(rng);
                Couple(skeletonCount + i, CopyOf(j), v);
                miEdge4* r = block.interiorBoundary.Allocate();
                r->value = v;
                r->boundary = &Copy(j);
                r->interior = &block.interiorNodes[i];
            }
            for (int j = i + 1; j < interior; ++j) {
                if (!take(rng)) continue;
                const double v = cross(rng);
                Couple(skeletonCount + i, skeletonCount + j, v);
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

    SolverSpace::SolverBlock& Block() { return solver.Block(0); }
    SolverSpace::SolverEdge& Edge(int k) { return solver.edges[static_cast<std::size_t>(k)]; }
    SolverSpace::SolverTip& Tip(const LoopStep& s) { return Edge(s.edge).tip[s.side]; }
    SolverSpace::SolverEdgeNode& Copy(int k) {
        return solver.boundaryScratch[static_cast<std::size_t>(k)];
    }
    int CopyOf(int k) const { return copyOf[static_cast<std::size_t>(k)]; }
    // The copy of the vertex that loop step s leaves.
    int FirstCopyOfStep(int s) const {
        int k = 0;
        for (int i = 0; i < s; ++i) k += 1 + m_ends[static_cast<std::size_t>(m_loop[i].edge)].inner;
        return k;
    }
    int Index(const SolverSpace::SolverUnknown* u) const {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == u) return static_cast<int>(i);
        return -1;
    }
    SolverSpace::SolverSkeletonUnknown* Skeleton(int i) {
        return static_cast<SolverSpace::SolverSkeletonUnknown*>(nodes[static_cast<std::size_t>(i)]);
    }
    void SetRightSide(const std::vector<double>& b) {
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->rightSide = b[i];
    }
    std::vector<double> Work() const {
        std::vector<double> x;
        for (const SolverSpace::SolverUnknown* u : nodes) x.push_back(u->work);
        return x;
    }

    SolverSpace::Solver solver;
    std::vector<SolverSpace::SolverUnknown*> nodes;
    std::vector<int> copyOf;  // global index behind each boundary copy
    int skeletonCount = 0;
    SparseMatrix matrix;

  private:
    void Couple(int a, int b, double v) {
        matrix.entries.push_back({a, b, v});
        matrix.diagonal[static_cast<std::size_t>(a)] += std::fabs(v);
        matrix.diagonal[static_cast<std::size_t>(b)] += std::fabs(v);
    }
    static bool AlwaysCoupled(const RandomSpread& spread, int copy) {
        for (int k : spread.alwaysCoupled)
            if (k == copy) return true;
        return false;
    }

    std::vector<SkeletonEdge> m_ends;
    std::vector<LoopStep> m_loop;
};

// A right side uniform in [-1, 1].
inline std::vector<double> RandomVector(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(n));
    for (double& v : b) v = value(rng);
    return b;
}

}  // namespace SolverTestFixture
