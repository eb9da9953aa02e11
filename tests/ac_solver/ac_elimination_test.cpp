// The AC solver's complex-symmetric sparse LDL^T against an independent
// dense Gaussian elimination with partial pivoting.

#include "solver/ac/ac_elimination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "solver/solver.h"
#include "tests/ac_solver/ac_sparse_systems.h"
#include "tests/ac_solver/ac_test_support.h"

namespace {

using namespace ac_test;
using SolverSpaceEddy::Complex;
using SolverSpaceEddy::edge2pool;
using SolverSpaceEddy::miEdge3;
using SolverSpaceEddy::NodePart;

// Each pattern is factored once and solved twice, so the test checks the node lists and pools left
// by Factor() as well as the numbers. Every row but the eddy-current grid draws on the same seeded
// maker, and a braced list is evaluated in order, so inserting or moving a row changes the systems
// of the rows after it.
TEST(AcEliminationTest, MatchesDenseSolveOnPatterns) {
    SystemMaker m(20261214);
    struct Row {
        const char* name;
        SparseSystem system;
        bool fillExpected;  // the factor holds more entries than the couplings
    };
    // The rows without fill have a simple reason. A chain can be eaten from its ends and a star
    // from its leaves, one coupling at a time, and a clique has every pair coupled already: 14
    // nodes give 14 * 13 / 2 = 91 couplings and 91 factor entries.
    const Row rows[] = {
        {"chain of 60", Chain(m, 60), false},
        {"star of 40 (one dense row, no fill)", Star(m, 40), false},
        {"5-point grid 12x12", Grid(m, 12, 12, 0), true},
        {"triangulated grid 10x9", Grid(m, 10, 9, 1), true},
        {"9-point grid 8x8", Grid(m, 8, 8, 2), true},
        {"grid 7x7 with two dense rows", DenseRows(m, 7, 7, 2), true},
        {"grid 9x8 with five dense rows", DenseRows(m, 9, 8, 5), true},
        {"clique of 14", Clique(m, 14), false},
        {"islands and lone nodes", Islands(m), false},
        {"random 120 nodes, 300 couplings", Random(m, 120, 300), true},
        {"random 400 nodes, 900 couplings", Random(m, 400, 900), true},
        {"eddy-current grid 15x15", EddyGrid(15, 15), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SparseSystem& s = row.system;
        const std::vector<Complex> ref = DenseSolve(s.Dense(), s.rhs);

        SparseRun run(s);
        run.Factor();
        EXPECT_TRUE(run.active.ListEmpty());
        std::size_t listed = 0;
        // The list is a ring through its head, which is not a node of the system: the walk ends
        // when it comes back to the head.
        for (NodePart* p = run.eliminated.next; p != &run.eliminated; p = p->next) ++listed;
        // Nodes without couplings must be moved to the eliminated list too, or the islands row
        // would come up short here.
        EXPECT_EQ(listed, s.n);
        EXPECT_EQ(run.couplingPool.GetCount(), 0) << "every coupling and fill item is freed";
        const auto entries = static_cast<std::size_t>(run.factorPool.GetCount());
        if (row.fillExpected) {
            // Each coupling yields one factor entry and each fill item one more, so a count above
            // the number of couplings shows that fill took place.
            EXPECT_GT(entries, s.couplings.size());
        } else {
            EXPECT_EQ(entries, s.couplings.size());
        }

        const std::vector<Complex> x = run.Solve();
        EXPECT_LT(RelativeError(x, ref), 1e-12);
        // The factor stays: a second right-hand side through the same factor.
        for (std::size_t i = 0; i < s.n; ++i) run.nodes[i].rightSide *= Complex(0.5, -2.0);
        // The reference is computed anew from the scaled right-hand side. The comparison holds
        // only if the first Solve() left the nodes' rightSide as it was loaded, since the scaling
        // above works on it in place.
        std::vector<Complex> rhs2 = s.rhs;
        for (Complex& v : rhs2) v *= Complex(0.5, -2.0);
        EXPECT_LT(RelativeError(run.Solve(), DenseSolve(s.Dense(), rhs2)), 1e-12);
    }
}

TEST(AcEliminationTest, SystemIsSymmetricNotHermitian) {
    // [[2, j], [j, 1]]: the transpose, not the conjugate transpose; x = A^-1 b
    // with det = 2 + 1 = 3.
    SparseSystem s;
    s.n = 2;
    s.diagonal = {Complex(2, 0), Complex(1, 0)};
    // One stored entry stands for both A[0][1] and A[1][0], with the same sign of j.
    s.couplings[{0, 1}] = Complex(0, 1);
    s.rhs = {Complex(1, 0), Complex(0, 0)};
    SparseRun run(s);
    run.Factor();
    const std::vector<Complex> x = run.Solve();
    // The inverse is [[1, -j], [-j, 2]] / 3, whose first column is (1/3, -j/3). Conjugating one of
    // the off-diagonal entries would make the determinant 2 - 1 = 1 and x[0] = 1, far outside the
    // tolerance.
    EXPECT_NEAR(std::abs(x[0] - Complex(1.0 / 3.0, 0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(x[1] - Complex(0, -1.0 / 3.0)), 0.0, 1e-15);
}

TEST(AcEliminationTest, TiesGoToTheFirstNodeOfTheList) {
    // Path b - a - c listed as (b, a, c): b and c both have one coupling; b
    // comes first, then a (now of degree 1), and c, left indistinguishable
    // from a, goes with it.
    SparseSystem s;
    s.n = 3;
    // Node 0 is b, node 1 is a and node 2 is c, so the degrees at the start are 1, 2, 1.
    s.couplings[{0, 1}] = Complex(1, 0);
    s.couplings[{1, 2}] = Complex(1, 0);
    // The diagonals keep the pivots away from zero: 3 for b, then 3 + j - 1/3 for a. Only the
    // order is under test.
    s.diagonal = {Complex(3, 0), Complex(3, 1), Complex(3, 0)};
    s.rhs = {Complex(1, 0), Complex(0, 0), Complex(0, 0)};
    SparseRun run(s);
    run.Factor();
    std::vector<const NodePart*> order;
    for (NodePart* p = run.eliminated.next; p != &run.eliminated; p = p->next) order.push_back(p);
    // A fatal check, because the lines below index the vector.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &run.nodes[0]);
    EXPECT_EQ(order[1], &run.nodes[1]);
    EXPECT_EQ(order[2], &run.nodes[2]);
}

TEST(AcEliminationTest, InvalidPivotsFailWithTheirMessage) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Row {
        const char* name;
        std::vector<Complex> diagonal;
        Complex coupling;  // between nodes 0 and 1 when there are two
    };
    // The pivots fail at different stages. A lone node fails on its own diagonal; with two nodes
    // the first pivot is good and the second becomes bad through the update, as 1 - 1 * 1 / 1 = 0
    // or 2 - NaN. The last row is finite and nonzero, yet 1 / 1e-310 exceeds the largest double.
    const Row rows[] = {
        {"zero diagonal of a lone node", {Complex(0, 0)}, {}},
        {"NaN real part", {Complex(nan, 1)}, {}},
        {"infinite imaginary part", {Complex(1, inf)}, {}},
        {"second pivot cancels exactly: [[1, 1], [1, 1]]",
         {Complex(1, 0), Complex(1, 0)},
         Complex(1, 0)},
        // Complex-symmetric only: the Schur complement -j - 1 / j is 0.
        {"[[j, 1], [1, -j]]", {Complex(0, 1), Complex(0, -1)}, Complex(1, 0)},
        {"NaN coupling", {Complex(2, 0), Complex(2, 0)}, Complex(nan, 0)},
        {"pivot whose reciprocal overflows", {Complex(1e-310, 0)}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SparseSystem s;
        s.n = row.diagonal.size();
        s.diagonal = row.diagonal;
        s.rhs.assign(s.n, Complex(1, 0));
        if (s.n == 2) s.couplings[{0, 1}] = row.coupling;
        SparseRun run(s);
        try {
            run.Factor();
            // A non-fatal failure, so the remaining rows still run.
            ADD_FAILURE() << "the factorization succeeded";
        } catch (const SolverSpace::SolverMessageError& e) {
            EXPECT_EQ(e.id, SolverSpaceEddy::kMsgInvalidPivot);
        }
    }
}

TEST(AcEliminationTest, ReciprocalPivotOfExtremeValues) {
    struct Row {
        const char* name;
        Complex d;
    };
    // The squared magnitude is out of range for the extreme rows: |d| = 5e200 would square to
    // 2.5e401 and 5e-200 to 2.5e-399. The textbook form conj(d) / |d|^2 therefore breaks down on
    // them, though the reciprocal itself is representable.
    const Row rows[] = {
        {"plain", Complex(3, -4)},
        {"tiny", Complex(3e-200, 4e-200)},
        {"huge", Complex(3e200, -4e200)},
        {"imaginary", Complex(0, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Complex r = SolverSpaceEddy::ReciprocalPivot(row.d);
        // d r = 1, checked with the parts scaled back separately.
        const Complex one = (row.d / std::abs(row.d)) * (r * std::abs(row.d));
        EXPECT_NEAR(one.real(), 1.0, 1e-15);
        EXPECT_NEAR(one.imag(), 0.0, 1e-15);
    }
}

TEST(AcEliminationTest, AccumulateAndFreeKeepRingsConsistent) {
    edge2pool pool;
    NodePart a, b, c;
    SolverSpaceEddy::AccumulateCoupling(pool, Complex(1, 2), a, b);
    // The same pair with its ends swapped must add to the existing coupling: (1 + 2j) + (0.5 - j)
    // = 1.5 + j, exact in binary, so it can be compared for equality below.
    SolverSpaceEddy::AccumulateCoupling(pool, Complex(0.5, -1), b, a);
    SolverSpaceEddy::AccumulateCoupling(pool, Complex(3, 0), a, c);
    EXPECT_EQ(pool.GetCount(), 2);
    // A coupling takes one pool item but sits in the rings of both its ends, so a counts two and b
    // one.
    EXPECT_EQ(a.ringCount, 2);
    EXPECT_EQ(b.ringCount, 1);
    auto* ab = SolverSpaceEddy::FindCoupling(a, b);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(SolverSpaceEddy::miEdge::Of(ab)->value, Complex(1.5, 1));
    ASSERT_NE(SolverSpaceEddy::FindCoupling(b, a), nullptr);
    // The ring entries found from a and from b lead to one shared coupling.
    EXPECT_EQ(SolverSpaceEddy::miEdge::Of(SolverSpaceEddy::FindCoupling(b, a)),
              SolverSpaceEddy::miEdge::Of(ab));

    // Freeing takes the coupling out of both rings; ab must not be used after this.
    SolverSpaceEddy::FreeCoupling(pool, SolverSpaceEddy::miEdge::Of(ab));
    EXPECT_EQ(pool.GetCount(), 1);
    // An empty ring is a null pointer, while a ring of one item points to itself.
    EXPECT_EQ(b.ring, nullptr);
    EXPECT_EQ(SolverSpaceEddy::FindCoupling(a, b), nullptr);
    ASSERT_NE(SolverSpaceEddy::FindCoupling(a, c), nullptr);
    EXPECT_EQ(a.ring->next, a.ring) << "a keeps exactly its coupling with c";
}

// A chain A - n0 - ... - n(k-1) - B condensed onto its ends, the ends solved
// through the coarse factor, then the chain swept back: the dense solution
// of the whole system.
TEST(AcEliminationTest, ChainCondensationMatchesDenseSolve) {
    SystemMaker m(77);
    // With k = 1 the single chain node is coupled to both ends, the shortest chain tried.
    for (std::size_t k : {1u, 2u, 7u, 40u}) {
        SCOPED_TRACE(k);
        const SparseSystem s = Chain(m, k + 2);  // 0 = A, 1 .. k the chain, k + 1 = B
        const std::vector<Complex> ref = DenseSolve(s.Dense(), s.rhs);

        SolverSpaceEddy::VertexNode a, b;
        SolverSpaceEddy::SolverEdge edge;
        edge.startVertex = &a;
        edge.endVertex = &b;
        edge.flags = SolverSpaceEddy::SolverEdgeFlags::kLive;
        edge.AllocateChain(static_cast<uint16_t>(k));
        a.diagonal = s.diagonal[0];
        b.diagonal = s.diagonal[k + 1];
        // The k + 1 couplings are split up: the edge holds the one from A to the first node, and
        // each node holds the one to its successor, the last of them leading to B.
        edge.startPreconditioner = s.couplings.at({0, 1});
        for (std::size_t i = 0; i < k; ++i) {
            edge.Node(i).diagonal = s.diagonal[i + 1];
            edge.Node(i).preconditionerNext = s.couplings.at({i + 1, i + 2});
        }
        // Condensing updates the diagonals of a and b and leaves their mutual coupling in
        // startPreconditioner. For k = 1 with couplings c0, c1 and diagonal d, that coupling is
        // -c0 * c1 / d. It has to come before AddCoupling, which reads the result.
        edge.CondenseChain();

        // The coarse system of A and B through the sparse factor.
        NodePart active, eliminated;
        active.MakeEmptyList();
        eliminated.MakeEmptyList();
        // The list is linked by hand as the ring active, a, b, with both directions set.
        active.next = &a;
        a.prev = &active;
        a.next = &b;
        b.prev = &a;
        b.next = &active;
        active.prev = &b;
        edge2pool pool;
        MemPoolT<miEdge3> factor;
        SolverSpaceEddy::AddCoupling(pool, a, b, edge.startPreconditioner);
        SolverSpaceEddy::EliminateByMinimumDegree(eliminated, active, pool, factor);

        // The right-hand side goes into work, which the three steps below turn into the solution
        // in place.
        a.work = s.rhs[0];
        b.work = s.rhs[k + 1];
        for (std::size_t i = 0; i < k; ++i) edge.Node(i).work = s.rhs[i + 1];
        // The order is fixed: the forward sweep carries the chain's right-hand side to a and b,
        // the factor then solves for these two, and the backward sweep needs their solved values.
        edge.ForwardChain();
        SolverSpaceEddy::SubstituteFactor(eliminated, factor);
        edge.BackwardChain();

        std::vector<Complex> x{a.work};
        for (std::size_t i = 0; i < k; ++i) x.push_back(edge.Node(i).work);
        x.push_back(b.work);
        EXPECT_LT(RelativeError(x, ref), 1e-12);
    }
}

TEST(AcEliminationTest, ChainWithAZeroPivotFails) {
    SolverSpaceEddy::VertexNode a, b;
    SolverSpaceEddy::SolverEdge edge;
    edge.startVertex = &a;
    edge.endVertex = &b;
    // The ends' diagonals are left unset, since the pivots under test are those of the chain
    // nodes.
    edge.AllocateChain(2);
    edge.startPreconditioner = Complex(1, 0);
    edge.Node(0).diagonal = Complex(0, 1);
    edge.Node(0).preconditionerNext = Complex(1, 0);
    edge.Node(1).diagonal = Complex(0, -1);  // -j - 1 / j = 0
    edge.Node(1).preconditionerNext = Complex(1, 0);
    try {
        edge.CondenseChain();
        ADD_FAILURE() << "the condensation succeeded";
    } catch (const SolverSpace::SolverMessageError& e) {
        EXPECT_EQ(e.id, SolverSpaceEddy::kMsgInvalidPivot);
    }
}

TEST(AcEliminationTest, TwoThreadsEliminateIndependently) {
    // Each thread's elimination takes its pools from its own context.
    SystemMaker m(99);
    const SparseSystem first = Grid(m, 14, 13, 1);
    const SparseSystem second = Random(m, 300, 700);
    std::vector<Complex> x1, x2;
    {
        // The run is built inside the thread so that it uses this thread's context. Assertions
        // stay outside, and an exception leaving the lambda would end the process.
        std::thread a([&] {
            SparseRun run(first);
            run.Factor();
            x1 = run.Solve();
        });
        std::thread b([&] {
            SparseRun run(second);
            run.Factor();
            x2 = run.Solve();
        });
        // Both joins must come before x1 and x2 are read; until then each vector belongs to its
        // thread.
        a.join();
        b.join();
    }
    EXPECT_LT(RelativeError(x1, DenseSolve(first.Dense(), first.rhs)), 1e-12);
    EXPECT_LT(RelativeError(x2, DenseSolve(second.Dense(), second.rhs)), 1e-12);
    EXPECT_EQ(SolverSpaceEddy::EliminationContext::Current().couplingPool, nullptr)
        << "the calling thread's context is untouched";
}

}  // namespace
