// The preconditioner's skeleton (vertices and edge chains) solved the AC
// solver's way (chains condensed, coarse vertex system factored, chains
// swept back) against a dense solve of the whole skeleton system.

#include "solver/ac/ac_coarse_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "solver/ac/ac_elimination.h"
#include "tests/ac_solver/ac_test_support.h"

namespace {

using namespace SolverSpaceEddy;
using ac_test::DenseSolve;

// One skeleton edge by numbers: start and end index the vertex array, and chain is how many
// interior nodes lie between them. With chain 0 the two vertices couple directly.
struct EdgeLayout {
    int start;
    int end;
    int chain;
    uint16_t flags;
};

// Builds one complex symmetric system twice from the same random values, as a dense matrix and in
// the solver's vertices and edges, then solves both and compares every unknown. A value written to
// one side must also reach the other, or the two describe different systems.
TEST(AcCoarseSystemTest, SkeletonSolveMatchesDenseSolve) {
    // Vertex 4 is a slave of vertex 2; edge 5 doubles the pair (1, 2); edge
    // 7 runs from vertex 2 to its own slave (its ends are one node); edge 8
    // is an equal-potential edge between them, which adds nothing.
    const EdgeLayout layout[] = {
        {0, 1, 3, SolverEdgeFlags::kLive},
        {1, 2, 2, SolverEdgeFlags::kLive},
        {2, 3, 0, SolverEdgeFlags::kLive},
        {3, 0, 1, SolverEdgeFlags::kLive},
        {0, 2, 2, SolverEdgeFlags::kLive},
        {2, 1, 1, SolverEdgeFlags::kLive},
        {3, 4, 1, SolverEdgeFlags::kLive},
        {2, 4, 0, SolverEdgeFlags::kLive},
        {4, 2, 0, SolverEdgeFlags::kLive | SolverEdgeFlags::kEqualPotential},
    };
    const int vertexCount = 5;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto value = [&] { return Complex(u(rng), u(rng)); };

    std::vector<VertexNode> vertices(static_cast<std::size_t>(vertexCount));
    for (VertexNode& v : vertices) v.flags = VertexNodeFlags::kLive;
    vertices[4].flags |= VertexNodeFlags::kSlave;
    // A slave finds its master through prev. Both stand for one unknown, which is why the dense
    // side maps index 4 to 2.
    vertices[4].prev = &vertices[2];
    std::vector<SolverEdge> edges(std::size(layout));

    // Dense unknowns: vertices 0-3 (4 merged into 2), then every chain node.
    auto vertexIndex = [](int v) { return static_cast<std::size_t>(v == 4 ? 2 : v); };
    // Chain nodes are numbered from 4 on in edge order, and each sequence holds the unknowns met
    // from start to end. Edge 0 becomes 0, 4, 5, 6, 1 and edge 1 becomes 1, 7, 8, 2. The chains
    // hold ten nodes, so there are 14 unknowns.
    std::size_t unknowns = 4;
    std::vector<std::vector<std::size_t>> sequence;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        std::vector<std::size_t> seq{vertexIndex(layout[e].start)};
        for (int i = 0; i < layout[e].chain; ++i) seq.push_back(unknowns++);
        seq.push_back(vertexIndex(layout[e].end));
        sequence.push_back(seq);
    }
    std::vector<Complex> a(unknowns * unknowns);
    std::vector<Complex> rhs(unknowns);
    auto at = [&](std::size_t i, std::size_t j) -> Complex& { return a[i * unknowns + j]; };
    // Adds a coupling symmetrically, without conjugation. When both ends are the same unknown, as
    // for edge 7, the two additions land on one diagonal entry, which gains 2c.
    auto couple = [&](std::size_t i, std::size_t j, Complex c) {
        at(i, j) += c;
        at(j, i) += c;
    };
    for (std::size_t e = 0; e < edges.size(); ++e) {
        SolverEdge& edge = edges[e];
        edge.flags = layout[e].flags;
        edge.startVertex = &vertices[static_cast<std::size_t>(layout[e].start)];
        edge.endVertex = &vertices[static_cast<std::size_t>(layout[e].end)];
        edge.AllocateChain(static_cast<uint16_t>(layout[e].chain));
        if ((edge.flags & SolverEdgeFlags::kEqualPotential) != 0) continue;
        const auto& seq = sequence[e];
        // Couples the start vertex to the first chain node or, with an empty chain, straight to
        // the end vertex. The later links belong to the nodes: each node's preconditionerNext
        // leads to its successor, the last one's to the end vertex.
        edge.startPreconditioner = value();
        couple(seq[0], seq[1], edge.startPreconditioner);
        for (std::size_t i = 0; i < edge.ChainCount(); ++i) {
            EdgeNode& node = edge.Node(i);
            // A chain row has two couplings, each of modulus at most sqrt(2), about 2.83 together.
            // A real part of 4 keeps the row diagonally dominant, so eliminating the chain without
            // pivoting stays accurate.
            node.diagonal = Complex(4.0, u(rng));
            node.preconditionerNext = value();
            node.rightSide = value();
            at(seq[i + 1], seq[i + 1]) += node.diagonal;
            rhs[seq[i + 1]] = node.rightSide;
            couple(seq[i + 1], seq[i + 2], node.preconditionerNext);
        }
    }
    for (int v = 0; v < vertexCount; ++v) {
        VertexNode& vertex = vertices[static_cast<std::size_t>(v)];
        vertex.diagonal = Complex(9.0, u(rng));
        // The slave has no right-hand side of its own, so whatever its work holds after the
        // forward sweep came from an edge chain.
        vertex.rightSide = v == 4 ? Complex{} : value();
        at(vertexIndex(v), vertexIndex(v)) += vertex.diagonal;
        // Added rather than assigned, because vertices 2 and 4 share a row. The diagonals above
        // accumulate for the same reason.
        rhs[vertexIndex(v)] += vertex.rightSide;
    }
    const std::vector<Complex> reference = DenseSolve(a, rhs);

    // The solver's way: condense, move the slave's diagonal, build and
    // factor the coarse system.
    for (SolverEdge& edge : edges)
        if ((edge.flags & SolverEdgeFlags::kEqualPotential) == 0) edge.CondenseChain();
    // Done after condensing, so that anything a chain leaves on the slave's diagonal moves along,
    // and before the factorization, which does not take the slave as a pivot.
    vertices[2].diagonal += vertices[4].diagonal;
    vertices[4].diagonal = Complex{};
    CoarseSystem coarse(vertices);
    for (SolverEdge& edge : edges) coarse.AddEdge(edge);
    EXPECT_EQ(vertices[1].ringCount, 2) << "the two edges between 1 and 2 share one item";
    // The neighbours of vertex 2 are 0, 1 and 3. Edge 6 ends at the slave and so falls on the same
    // pair as edge 2, while edges 7 and 8 join the node to itself and add no item.
    EXPECT_EQ(vertices[2].ringCount, 3);
    EXPECT_EQ(edges[7].startPreconditioner, Complex{}) << "moved onto the diagonal";
    NodePart eliminated;
    MemPoolT<miEdge3> factor;
    coarse.Factor(eliminated, factor);
    int pivots = 0;
    // The pivots form a circular list with eliminated as its sentinel. Four are expected from five
    // vertices, since the slave is represented by its master.
    for (NodePart* p = eliminated.next; p != &eliminated; p = p->next) ++pivots;
    EXPECT_EQ(pivots, 4);

    // One application: forward chains, the slave's share gathered into its
    // master, the coarse solve, the master's value given back, the chains
    // swept back.
    for (VertexNode& v : vertices) v.work = v.rightSide;
    for (SolverEdge& edge : edges)
        for (std::size_t i = 0; i < edge.ChainCount(); ++i)
            edge.Node(i).work = edge.Node(i).rightSide;
    // The forward sweep carries the chains' right-hand sides to their end vertices. Edge 6 ends at
    // vertex 4, so the slave's share can be gathered only after this step.
    for (SolverEdge& edge : edges) edge.ForwardChain();
    vertices[2].work += vertices[4].work;
    vertices[4].work = Complex{};
    SubstituteFactor(eliminated, factor);
    // The backward sweep needs final values at both ends of a chain. Without this copy edge 6
    // would be swept back from a zero at vertex 4.
    vertices[4].work = vertices[2].work;
    for (SolverEdge& edge : edges) edge.BackwardChain();

    double size = 0.0;
    for (const Complex& x : reference) size = std::max(size, std::abs(x));
    for (int v = 0; v < vertexCount; ++v)
        EXPECT_LE(std::abs(vertices[static_cast<std::size_t>(v)].work - reference[vertexIndex(v)]),
                  1e-12 * size)
            << "vertex " << v;
    // The sequence starts with the edge's start vertex, so chain node i is found at position i +
    // 1.
    for (std::size_t e = 0; e < edges.size(); ++e)
        for (std::size_t i = 0; i < edges[e].ChainCount(); ++i)
            EXPECT_LE(std::abs(edges[e].Node(i).work - reference[sequence[e][i + 1]]), 1e-12 * size)
                << "edge " << e << " node " << i;
}

// Of the four vertices just vertex 0 may become a pivot: 1 is fixed, 2 is not live and 3 is
// represented by 0.
TEST(AcCoarseSystemTest, FixedAndDeadVerticesStayOut) {
    std::vector<VertexNode> vertices(4);
    for (VertexNode& v : vertices) {
        v.flags = VertexNodeFlags::kLive;
        v.diagonal = Complex(2, 1);
    }
    vertices[1].fixed = 1;
    vertices[2].flags = 0;
    // Member of a linked group that is not its master.
    vertices[3].flags |= VertexNodeFlags::kLinkedMember;
    vertices[3].prev = &vertices[0];
    SolverEdge toFixed;
    toFixed.flags = SolverEdgeFlags::kLive;
    toFixed.startVertex = &vertices[0];
    toFixed.endVertex = &vertices[1];
    // The coupling is nonzero, so the empty ring at vertex 0 shows that the fixed end kept the
    // edge out, not a vanishing value.
    toFixed.startPreconditioner = Complex(5, 0);
    CoarseSystem coarse(vertices);
    coarse.AddEdge(toFixed);
    EXPECT_EQ(vertices[0].ringCount, 0);
    NodePart eliminated;
    MemPoolT<miEdge3> factor;
    coarse.Factor(eliminated, factor);
    // The first pivot is vertex 0, and the next link is the sentinel again, so the list has
    // exactly one entry.
    ASSERT_EQ(eliminated.next, &vertices[0]);
    EXPECT_EQ(eliminated.next->next, &eliminated);
    EXPECT_EQ(CoarseSystem::Representative(&vertices[3]), &vertices[0]);
}

// The substitution in dense arrays against the pool's walk (the same bits)
// and against a dense solve of the vertex system, on grids of vertices
// whose minimum-degree factor fills in.
TEST(AcCoarseSystemTest, DenseSubstitutionMatchesThePoolsAndADenseSolve) {
    struct Row {
        const char* name;
        int nx, ny;
    };
    const Row rows[] = {
        {"one vertex", 1, 1}, {"path", 7, 1}, {"grid", 6, 5}, {"larger grid", 12, 11}};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int n = row.nx * row.ny;
        const auto index = [&](int x, int y) { return static_cast<std::size_t>(y * row.nx + x); };
        std::vector<VertexNode> vertices(static_cast<std::size_t>(n));
        std::vector<Complex> a(static_cast<std::size_t>(n * n));
        const auto at = [&](std::size_t i, std::size_t j) -> Complex& {
            return a[i * static_cast<std::size_t>(n) + j];
        };
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            vertices[v].flags = VertexNodeFlags::kLive;
            vertices[v].diagonal = Complex(6.0 + unit(random), 2.0 + unit(random));
            at(v, v) = vertices[v].diagonal;
        }
        std::vector<SolverEdge> edges;
        // A grid has 2n - nx - ny edges, 241 for 12 by 11, so this reservation is never outgrown
        // and the edges stay in place.
        edges.reserve(static_cast<std::size_t>(2 * n));
        // These edges have no chain nodes, so startPreconditioner is already the coupling between
        // the vertices and no condensation is needed before AddEdge.
        const auto join = [&](std::size_t p, std::size_t q) {
            SolverEdge& e = edges.emplace_back();
            e.flags = SolverEdgeFlags::kLive;
            e.startVertex = &vertices[p];
            e.endVertex = &vertices[q];
            e.startPreconditioner = Complex(-1.0 + 0.3 * unit(random), 0.5 * unit(random));
            at(p, q) += e.startPreconditioner;
            at(q, p) += e.startPreconditioner;
        };
        for (int y = 0; y < row.ny; ++y)
            for (int x = 0; x < row.nx; ++x) {
                // Looking just right and up joins each neighbouring pair once.
                if (x + 1 < row.nx) join(index(x, y), index(x + 1, y));
                if (y + 1 < row.ny) join(index(x, y), index(x, y + 1));
            }
        CoarseSystem coarse(vertices);
        for (SolverEdge& e : edges) coarse.AddEdge(e);
        NodePart eliminated;
        MemPoolT<miEdge3> factor;
        coarse.Factor(eliminated, factor);

        std::vector<Complex> b(static_cast<std::size_t>(n));
        for (Complex& x : b) x = Complex(unit(random), unit(random));
        // The substitution works in place on work, so b is kept apart and loaded again before
        // every run.
        for (std::size_t v = 0; v < vertices.size(); ++v) vertices[v].work = b[v];
        SubstituteFactor(eliminated, factor);
        std::vector<Complex> byPool;
        for (const VertexNode& v : vertices) byPool.push_back(v.work);

        const std::vector<Complex> reference = DenseSolve(a, b);
        double size = 0.0;
        for (const Complex& x : reference) size = std::max(size, std::abs(x));
        // The pivots found through the map, then by their place among the
        // vertices.
        for (const bool byPlace : {false, true}) {
            SCOPED_TRACE(byPlace ? "by place" : "by map");
            for (std::size_t v = 0; v < vertices.size(); ++v) vertices[v].work = b[v];
            CoarseSubstitution dense;
            if (byPlace)
                dense.Build(eliminated, factor, vertices.data(), vertices.size());
            else
                dense.Build(eliminated, factor);
            dense.Substitute(eliminated, factor);
            for (std::size_t v = 0; v < vertices.size(); ++v) {
                // Exact equality with the pool's walk: the dense arrays must perform the same
                // arithmetic with the same rounding. The dense solve rounds differently and is
                // held to a relative tolerance instead.
                EXPECT_EQ(vertices[v].work, byPool[v]) << "vertex " << v;
                EXPECT_LE(std::abs(vertices[v].work - reference[v]), 1e-12 * size)
                    << "vertex " << v;
            }
        }
        // On the threads, the subtrees cut small (many tasks) and at the
        // default size, with right-hand sides that are exactly 0 in places
        // (the sweep skips their terms): the pool's bits.
        std::vector<Complex> sparse = b;
        // Every third entry becomes 0. In the one-vertex case that is the whole right-hand side.
        for (std::size_t v = 0; v < sparse.size(); v += 3) sparse[v] = Complex{};
        for (const std::vector<Complex>* rhs : {&b, &sparse}) {
            for (std::size_t v = 0; v < vertices.size(); ++v) vertices[v].work = (*rhs)[v];
            SubstituteFactor(eliminated, factor);
            std::vector<Complex> expected;
            for (const VertexNode& v : vertices) expected.push_back(v.work);
            for (const int64_t pieceWork : {int64_t{0}, int64_t{8}})
                for (const bool early : {false, true}) {
                    SCOPED_TRACE(pieceWork);
                    SCOPED_TRACE(early ? "planned when built" : "planned at the first use");
                    CoarseSubstitution threaded;
                    threaded.Build(eliminated, factor, vertices.data(), vertices.size(), pieceWork,
                                   early);
                    // Without early planning the task count stays 0 until the first threaded
                    // substitution, so this check has to come before the passes below.
                    if (!early)
                        EXPECT_EQ(threaded.Tasks(), 0u)
                            << "no plan before a substitution on the threads";
                    else if (pieceWork > 0 && n >= 30)
                        EXPECT_GT(threaded.Tasks(), 1u);
                    // The second pass repeats the substitution on the same object, so a plan made
                    // at the first use is also checked when it is used again.
                    for (int pass = 0; pass < 2; ++pass) {
                        for (std::size_t v = 0; v < vertices.size(); ++v)
                            vertices[v].work = (*rhs)[v];
                        threaded.Substitute(eliminated, factor, true);
                        for (std::size_t v = 0; v < vertices.size(); ++v) {
                            ASSERT_EQ(vertices[v].work.real(), expected[v].real())
                                << "vertex " << v;
                            ASSERT_EQ(vertices[v].work.imag(), expected[v].imag())
                                << "vertex " << v;
                            // The comparisons above treat 0.0 and -0.0 as equal, so the sign bit
                            // is checked separately. A skipped zero term could otherwise change a
                            // zero's sign unnoticed.
                            ASSERT_EQ(std::signbit(vertices[v].work.real()),
                                      std::signbit(expected[v].real()))
                                << "vertex " << v;
                        }
                        // By now a substitution on the threads has run, so the plan must exist in
                        // both modes. The bound admits the 6 by 5 grid with its 30 vertices and
                        // the larger one. The check on rounds applies to the 132-vertex grid
                        // alone.
                        if (pieceWork > 0 && n >= 30) EXPECT_GT(threaded.Tasks(), 1u);
                        // Cut small, the separators above the first subtrees
                        // are cut again: later rounds hang on earlier ones.
                        if (pieceWork > 0 && n >= 100) EXPECT_GT(threaded.Rounds(), 1u);
                    }
                }
        }
    }
}

// A factor entry that reaches a node outside the pivots cannot be held by
// position: the substitution then walks the pool, with its results.
TEST(AcCoarseSystemTest, DenseSubstitutionFallsBackToThePoolForForeignTargets) {
    NodePart eliminated, pivot, outside;
    eliminated.MakeEmptyList();
    // Links a one-pivot list by hand. The node outside is deliberately left off it, though the
    // factor entry below points there.
    eliminated.next = eliminated.prev = &pivot;
    pivot.prev = pivot.next = &eliminated;
    // A pivot's diagonal holds the inverse of d, which is why the expected value below multiplies
    // by it.
    pivot.diagonal = Complex(0.5, 0.25);
    // The pivot owns one factor entry, the one allocated next.
    pivot.ringCount = 1;
    MemPoolT<miEdge3> factor;
    miEdge3* entry = factor.Allocate();
    entry->node = &outside;
    entry->value = Complex(2.0, -1.0);
    const Complex b0(1.0, 2.0), b1(-3.0, 0.5);
    pivot.work = b0;
    outside.work = b1;
    CoarseSubstitution dense;
    dense.Build(eliminated, factor);
    dense.Substitute(eliminated, factor);
    // By hand: forward z0 = b0 / d, b1 -= l b0; backward x0 = z0 - l b1'.
    const Complex l = entry->value;
    // l is already scaled by the pivot, so it multiplies the undivided b0: (2 - i)(1 + 2i) = 4 +
    // 3i, which leaves b1' = -7 - 2.5i.
    const Complex b1After = b1 - l * b0;
    EXPECT_EQ(outside.work, b1After);
    // b0 / d is 1.25i and b1' l is -16.5 + 2i, so x0 = 16.5 - 0.75i. These numbers are exact in
    // binary, which allows the comparison without a tolerance. The outside node gets the forward
    // update but is not solved for, since it is no pivot.
    EXPECT_EQ(pivot.work, b0 * pivot.diagonal - b1After * l);
}

}  // namespace
