#include "solver/sparse_elimination.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/array_elimination_impl.h"
#include "solver/coupling_pools.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"
#include "tests/solver/record_fixture.h"

namespace {

using namespace SolverSpace;
using namespace SolverTestFixture;

enum class Shape { Random, Grid, Path, Star, Components, Empty };

struct RandomRow {
    const char* name;
    Shape shape;
    int n;         // unknowns (grid: side length)
    double p;      // random pattern density
    bool mMatrix;  // negative couplings only
    unsigned seed;
};

std::set<std::pair<int, int>> MakePattern(const RandomRow& row, int& n, std::mt19937& rng) {
    n = row.n;
    switch (row.shape) {
        case Shape::Random:
            return RandomPattern(n, row.p, rng);
        case Shape::Grid:
            n = row.n * row.n;
            return GridPattern(row.n, true);
        case Shape::Path: {
            std::set<std::pair<int, int>> p;
            for (int i = 0; i + 1 < n; ++i) p.insert({i, i + 1});
            return p;
        }
        case Shape::Star: {
            std::set<std::pair<int, int>> p;
            for (int i = 1; i < n; ++i) p.insert({0, i});
            return p;
        }
        case Shape::Components: {
            // Three separate random clusters and a few isolated unknowns.
            std::set<std::pair<int, int>> p;
            const int third = n / 3;
            std::bernoulli_distribution take(row.p);
            for (int c = 0; c < 3; ++c)
                for (int i = c * third; i < (c + 1) * third; ++i)
                    for (int j = i + 1; j < (c + 1) * third; ++j)
                        if (take(rng)) p.insert({i, j});
            return p;
        }
        case Shape::Empty:
            return {};
    }
    return {};
}

const RandomRow kRandomRows[] = {
    {"single unknown", Shape::Empty, 1, 0, false, 1},
    {"diagonal only", Shape::Empty, 7, 0, false, 2},
    {"path of 2", Shape::Path, 2, 0, false, 3},
    {"path of 50", Shape::Path, 50, 0, true, 4},
    {"star of 30", Shape::Star, 30, 0, false, 5},
    {"sparse random 40", Shape::Random, 40, 0.08, false, 6},
    {"sparse random 120", Shape::Random, 120, 0.03, true, 7},
    {"denser random 60", Shape::Random, 60, 0.3, false, 8},
    {"dense 25", Shape::Random, 25, 1.0, false, 9},
    {"components 90", Shape::Components, 90, 0.1, false, 10},
    {"grid 12x12", Shape::Grid, 12, 0, true, 11},
    {"grid 20x20 mixed signs", Shape::Grid, 20, 0, false, 12},
};

TEST(SparseElimination, MinimumDegreeLdltMatchesDenseSolve) {
    for (const RandomRow& row : kRandomRows) {
        SCOPED_TRACE(row.name);
        std::mt19937 rng(row.seed);
        int n = 0;
        const auto pattern = MakePattern(row, n, rng);
        const SparseMatrix m = FromPattern(n, pattern, rng, row.mMatrix);
        RingSystem system(m);
        system.Factorize();

        // Every unknown eliminated exactly once; the degrees account for
        // every factor entry; every coupling item is back in the pool.
        const std::vector<int> order = system.Order();
        ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), static_cast<std::size_t>(n));
        int64_t entries = 0;
        for (int i = 0; i < n; ++i) {
            entries += system.At(i).degree;
            EXPECT_EQ(system.At(i).couplingTail, nullptr);
        }
        EXPECT_EQ(entries, system.factor.GetCount());
        EXPECT_EQ(system.pool.GetCount(), 0);
        EXPECT_TRUE(system.active.RingEmpty());

        // Two right sides on one factor, the second with zeros (the forward
        // sweep skips those unknowns).
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<double> b(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                b[static_cast<std::size_t>(i)] = (pass == 1 && i % 3 != 0) ? 0.0 : value(rng);
            const std::vector<double> expected = DenseSolve(m, b);
            const std::vector<double> x = system.Solve(b);
            EXPECT_LE(MaxAbsDifference(x, expected), 1e-11 * (1.0 + MaxAbs(expected)))
                << "pass " << pass;
            EXPECT_LE(MaxAbsDifference(Multiply(m, x), b), 1e-11 * (1.0 + MaxAbs(b)));
        }
    }
}

// Nonzeros of the factor of the natural (row by row) order, counted by a
// symbolic elimination on a dense boolean matrix.
int64_t NaturalOrderFill(int n, const std::set<std::pair<int, int>>& pattern) {
    std::vector<std::vector<char>> adj(static_cast<std::size_t>(n),
                                       std::vector<char>(static_cast<std::size_t>(n), 0));
    for (const auto& [i, j] : pattern) {
        adj[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
        adj[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = 1;
    }
    int64_t nonzeros = 0;
    for (int p = 0; p < n; ++p) {
        std::vector<int> later;
        for (int j = p + 1; j < n; ++j)
            if (adj[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)]) later.push_back(j);
        nonzeros += static_cast<int64_t>(later.size());
        for (int a : later)
            for (int b : later)
                if (a != b) adj[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = 1;
    }
    return nonzeros;
}

TEST(SparseElimination, FillStaysModerateOnGridGraph) {
    struct Row {
        const char* name;
        int side;
        double maxRatioToNatural;
    };
    const Row rows[] = {{"grid 20x20", 20, 0.6}, {"grid 40x40", 40, 0.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int n = row.side * row.side;
        const auto pattern = GridPattern(row.side, true);
        std::mt19937 rng(42);
        RingSystem system(FromPattern(n, pattern, rng, true));
        system.Factorize();
        const int64_t natural = NaturalOrderFill(n, pattern);
        const int64_t minimumDegree = system.factor.GetCount();
        // The original couplings are a floor for any order.
        EXPECT_GE(minimumDegree, static_cast<int64_t>(pattern.size()));
        EXPECT_LE(static_cast<double>(minimumDegree), row.maxRatioToNatural * natural)
            << "minimum degree " << minimumDegree << ", natural order " << natural;
        // Within a small multiple of n log2 n, the growth of a good order on
        // a planar mesh.
        EXPECT_LE(static_cast<double>(minimumDegree), 4.0 * n * std::log2(n));
    }
}

TEST(SparseElimination, InvalidPivotsFailTheSolve) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        SparseMatrix m;
    };
    const Row rows[] = {
        {"zero diagonal of an isolated unknown", {2, {1.0, 0.0}, {}}},
        {"NaN diagonal", {2, {nan, 1.0}, {{0, 1, 0.5}}}},
        {"infinite diagonal", {2, {2.0, inf}, {{0, 1, 0.5}}}},
        {"singular pair: second pivot zero", {2, {1.0, 1.0}, {{0, 1, 1.0}}}},
        {"NaN coupling reaches the next pivot", {3, {1.0, 2.0, 2.0}, {{0, 1, nan}}}},
        {"denormal pivot whose reciprocal overflows", {1, {1e-320}, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RingSystem system(row.m);
        try {
            system.Factorize();
            ADD_FAILURE() << "no failure";
        } catch (const SolverMessageError& e) {
            EXPECT_EQ(e.id, kMsgInvalidPivot);
        }
        // The thread's context is restored after the failure.
        EXPECT_EQ(EliminationContext::Current().workingPool, nullptr);
    }
}

TEST(SparseElimination, IsolatedUnknownGivesReciprocalAndNoEntries) {
    RingSystem system({1, {4.0}, {}});
    system.Factorize();
    EXPECT_DOUBLE_EQ(system.At(0).diagonal, 0.25);
    EXPECT_EQ(system.At(0).degree, 0);
    EXPECT_EQ(system.factor.GetCount(), 0);
    EXPECT_DOUBLE_EQ(system.Solve({2.0})[0], 0.5);
}

TEST(SparseElimination, PairIsEliminatedInOneCall) {
    RingSystem system({2, {2.0, 3.0}, {{0, 1, -1.0}}});
    EliminationContext context{&system.pool, &system.eliminated, &system.factor, &system.active};
    ScopedEliminationContext scope(context);
    SolverUnknown* next = SparseElimination::EliminateUnknown(system.At(0));
    // The second unknown became indistinguishable and went with the first.
    EXPECT_EQ(next, &system.active);
    EXPECT_TRUE(system.active.RingEmpty());
    EXPECT_EQ(system.Order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(system.At(0).degree, 1);
    EXPECT_EQ(system.At(1).degree, 0);
    EXPECT_EQ(system.factor.GetCount(), 1);
    EXPECT_DOUBLE_EQ(system.At(0).diagonal, 0.5);
    EXPECT_DOUBLE_EQ(system.At(1).diagonal, 1.0 / 2.5);  // 3 - 1 * 1 / 2
    const std::vector<double> x = system.Solve({1.0, 1.0});
    EXPECT_NEAR(x[0], 0.8, 1e-15);  // [[2,-1],[-1,3]] x = [1,1]
    EXPECT_NEAR(x[1], 0.6, 1e-15);
}

TEST(SparseElimination, FactorPoolThatLostItsEntriesIsRefused) {
    std::mt19937 rng(3);
    RingSystem system(FromPattern(9, GridPattern(3, true), rng, true));
    system.Factorize();
    system.factor.Reset(false);
    try {
        system.Solve(std::vector<double>(9, 1.0));
        ADD_FAILURE() << "no failure";
    } catch (const SolverMessageError& e) {
        EXPECT_EQ(e.id, kMsgBrokenFactor);
    }
}

// The plan's substitution against the plain sweep (bit for bit: the same
// operations in the same order) and against a dense solve, on one thread and
// on the pool, with subtrees cut small, by default and not at all.
TEST(SparseElimination, SubstitutionPlanGivesThePlainSweepsNumbers) {
    struct Cut {
        const char* name;
        int64_t pieceWork;
        int slots;
    };
    const Cut cuts[] = {{"every subtree tiny, 4 threads", 1, 4},
                        {"default cut, 8 threads", 0, 8},
                        {"default cut, 1 thread", 0, 1},
                        {"small pieces in rounds, 8 threads", 24, 8},
                        {"small pieces in rounds, 1 thread", 24, 1},
                        {"whole trees as pieces", int64_t{1} << 40, 4}};
    for (const RandomRow& row : kRandomRows) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(row.name) + ", " + cut.name);
            std::mt19937 rng(row.seed);
            int n = 0;
            const auto pattern = MakePattern(row, n, rng);
            const SparseMatrix m = FromPattern(n, pattern, rng, row.mMatrix);
            RingSystem system(m);
            system.Factorize();
            SparseElimination::SubstitutionPlan plan;
            ASSERT_TRUE(plan.Build(system.eliminated, system.factor, cut.pieceWork));
            EXPECT_TRUE(plan.Holds(system.factor));
            EXPECT_EQ(plan.Unknowns(), static_cast<std::size_t>(n));
            // Whole trees light enough are pieces of one task; with the
            // smallest cut every unknown with entries stays above.
            if (cut.pieceWork > (int64_t{1} << 30)) {
                EXPECT_EQ(plan.TopUnknowns(), 0U);
                EXPECT_EQ(plan.Tasks(), 1U);
            }
            if (cut.pieceWork == 1)
                EXPECT_EQ(plan.TopEntries(), static_cast<int64_t>(system.factor.GetCount()));
            // What one round leaves above is cut again: on the grids the
            // separators above the first round's pieces make more rounds.
            if (cut.pieceWork == 24 && row.shape == Shape::Grid) EXPECT_GE(plan.Rounds(), 2U);
            EXPECT_EQ(plan.Tasks() > 0, plan.Rounds() > 0);
            SetSlotLimit(cut.slots);
            std::uniform_real_distribution<double> value(-2.0, 2.0);
            for (int pass = 0; pass < 3; ++pass) {
                // The second right side has zeros (skipped terms), the third
                // negative zeros too (a skipped unknown keeps its zero's sign).
                std::vector<double> b(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    double& bi = b[static_cast<std::size_t>(i)];
                    bi = value(rng);
                    if (pass == 1 && i % 3 != 0) bi = 0.0;
                    if (pass == 2 && i % 2 == 0) bi = i % 4 == 0 ? -0.0 : 0.0;
                }
                const std::vector<double> plain = system.Solve(b);
                for (int i = 0; i < n; ++i) system.At(i).work = b[static_cast<std::size_t>(i)];
                plan.Substitute(cut.slots > 1);
                for (int i = 0; i < n; ++i) {
                    const double x = system.At(i).work;
                    const double y = plain[static_cast<std::size_t>(i)];
                    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0)
                        << "pass " << pass << " unknown " << i << ": " << x << " against " << y;
                }
                const std::vector<double> expected = DenseSolve(m, b);
                EXPECT_LE(MaxAbsDifference(plain, expected), 1e-11 * (1.0 + MaxAbs(expected)));
            }
            SetSlotLimit(0);
        }
    }
}

// A factor whose entries reach unknowns outside its list (a block's, whose
// boundary copies are not eliminated) has no plan: the plain sweep stays.
TEST(SparseElimination, SubstitutionPlanRefusesWhatItCannotStandFor) {
    std::mt19937 rng(5);
    RingSystem system(FromPattern(16, GridPattern(4, true), rng, true));
    system.Factorize();
    // The last unknown eliminated (it has no entries of its own) leaves the
    // list: the others' entries still reach it.
    SolverUnknown& outside = *system.eliminated.ringPrev;
    ASSERT_EQ(outside.degree, 0);
    outside.ringPrev->ringNext = outside.ringNext;
    outside.ringNext->ringPrev = outside.ringPrev;
    SparseElimination::SubstitutionPlan plan;
    EXPECT_FALSE(plan.Build(system.eliminated, system.factor));
    EXPECT_FALSE(plan.Holds(system.factor));
    EXPECT_EQ(plan.Unknowns(), 0U);

    // A plan built for one factor does not hold another, nor the same pool
    // once it was emptied.
    RingSystem other(FromPattern(9, GridPattern(3, true), rng, true));
    other.Factorize();
    ASSERT_TRUE(plan.Build(other.eliminated, other.factor));
    EXPECT_TRUE(plan.Holds(other.factor));
    EXPECT_FALSE(plan.Holds(system.factor));
    other.factor.Reset(false);
    EXPECT_FALSE(plan.Holds(other.factor));
}

// ---------------------------------------------------------------------------
// Edge chains.

struct ChainFixture {
    explicit ChainFixture(int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> coupling(-1.0, -0.1);
        std::uniform_real_distribution<double> margin(0.05, 0.5);
        edge.innerCount = static_cast<uint16_t>(n);
        edge.AllocateInnerNodes();
        edge.flags = EdgeFlags::kActive;
        edge.tip[1].farVertex = &a;
        edge.tip[0].farVertex = &b;
        // Unknowns 0 = A, 1..n = inner nodes, n + 1 = B.
        m.n = n + 2;
        m.diagonal.assign(static_cast<std::size_t>(n + 2), 0.0);
        for (int s = 0; s <= n; ++s) {
            const double c = coupling(rng);
            m.entries.push_back({s, s + 1, c});
            m.diagonal[static_cast<std::size_t>(s)] += -c;
            m.diagonal[static_cast<std::size_t>(s + 1)] += -c;
            if (s == 0) {
                edge.startCouplingApprox = c;
            } else {
                edge.Inner(s - 1).nextCouplingApprox = c;
            }
        }
        for (double& d : m.diagonal) d += margin(rng);
        a.diagonal = m.diagonal.front();
        b.diagonal = m.diagonal.back();
        for (int i = 0; i < n; ++i)
            edge.Inner(i).diagonal = m.diagonal[static_cast<std::size_t>(i + 1)];
    }

    SolverVertex a{};
    SolverVertex b{};
    SolverEdge edge;
    SparseMatrix m;
};

TEST(SparseElimination, ChainEliminationMatchesDenseSolve) {
    struct Row {
        const char* name;
        int inner;
    };
    const Row rows[] = {{"no inner node", 0},
                        {"one inner node", 1},
                        {"two inner nodes", 2},
                        {"seven inner nodes", 7},
                        {"forty inner nodes", 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChainFixture f(row.inner, 100 + static_cast<unsigned>(row.inner));
        const int n = row.inner;
        f.edge.FactorizeChain();

        // The condensed 2x2 system is the Schur complement onto A and B,
        // checked through its inverse: the dense inverse's corner block.
        const double sAA = f.a.diagonal, sBB = f.b.diagonal, sAB = f.edge.startCouplingApprox;
        const double det = sAA * sBB - sAB * sAB;
        std::vector<double> eA(static_cast<std::size_t>(n + 2), 0.0), eB = eA;
        eA.front() = 1.0;
        eB.back() = 1.0;
        const std::vector<double> colA = DenseSolve(f.m, eA), colB = DenseSolve(f.m, eB);
        EXPECT_NEAR(colA.front(), sBB / det, 1e-12 * std::fabs(sBB / det));
        EXPECT_NEAR(colB.back(), sAA / det, 1e-12 * std::fabs(sAA / det));
        EXPECT_NEAR(colA.back(), -sAB / det, 1e-12 * (1.0 + std::fabs(sAB / det)));

        // Forward elimination, the condensed solve, back substitution.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        std::vector<double> rhs(static_cast<std::size_t>(n + 2));
        for (double& v : rhs) v = value(rng);
        f.a.work = rhs.front();
        f.b.work = rhs.back();
        for (int i = 0; i < n; ++i) f.edge.Inner(i).work = rhs[static_cast<std::size_t>(i + 1)];
        f.edge.ChainForward();
        const double xA = (sBB * f.a.work - sAB * f.b.work) / det;
        const double xB = (sAA * f.b.work - sAB * f.a.work) / det;
        f.a.work = xA;
        f.b.work = xB;
        f.edge.ChainBackward();
        const std::vector<double> expected = DenseSolve(f.m, rhs);
        std::vector<double> x(static_cast<std::size_t>(n + 2));
        x.front() = xA;
        x.back() = xB;
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i + 1)] = f.edge.Inner(i).work;
        EXPECT_LE(MaxAbsDifference(x, expected), 1e-12 * (1.0 + MaxAbs(expected)));
    }
}

// The chain's work on its nodes alone leaves both vertices as they were and
// hands back their terms: added to the vertices they give the condensed
// system of the dense inverse, and the nodes hold what FactorizeChain leaves
// (the threaded assembly factorizes chains this way and adds the terms
// afterwards in edge order).
TEST(SparseElimination, ChainNodesAloneGiveTheVertexTermsApart) {
    struct Row {
        const char* name;
        int inner;
        bool chain;  // what FactorizeChainNodes reports
    };
    const Row rows[] = {{"no inner node", 0, false},
                        {"one inner node", 1, true},
                        {"three inner nodes", 3, true},
                        {"forty inner nodes", 40, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const unsigned seed = 300 + static_cast<unsigned>(row.inner);
        ChainFixture apart(row.inner, seed);
        ChainFixture whole(row.inner, seed);
        const double aBefore = apart.a.diagonal, bBefore = apart.b.diagonal;
        double fromStart = -1.0, toEnd = -1.0;
        EXPECT_EQ(apart.edge.FactorizeChainNodes(fromStart, toEnd), row.chain);
        EXPECT_EQ(apart.a.diagonal, aBefore);
        EXPECT_EQ(apart.b.diagonal, bBefore);
        whole.edge.FactorizeChain();
        if (!row.chain) {
            EXPECT_EQ(whole.a.diagonal, aBefore);
            EXPECT_EQ(whole.b.diagonal, bBefore);
            continue;
        }
        const double sAA = aBefore - fromStart, sBB = bBefore + toEnd;
        const double sAB = apart.edge.startCouplingApprox;
        // The same numbers as the whole factorization, bit for bit.
        EXPECT_EQ(sAA, whole.a.diagonal);
        EXPECT_EQ(sBB, whole.b.diagonal);
        EXPECT_EQ(sAB, whole.edge.startCouplingApprox);
        for (int i = 0; i < row.inner; ++i) {
            EXPECT_EQ(apart.edge.Inner(i).diagonal, whole.edge.Inner(i).diagonal);
            EXPECT_EQ(apart.edge.Inner(i).startMultiplier, whole.edge.Inner(i).startMultiplier);
            EXPECT_EQ(apart.edge.Inner(i).nextCouplingApprox,
                      whole.edge.Inner(i).nextCouplingApprox);
        }
        // And the condensed system is the dense inverse's corner block.
        const int n = row.inner;
        const double det = sAA * sBB - sAB * sAB;
        std::vector<double> eA(static_cast<std::size_t>(n + 2), 0.0), eB = eA;
        eA.front() = 1.0;
        eB.back() = 1.0;
        const std::vector<double> colA = DenseSolve(apart.m, eA), colB = DenseSolve(apart.m, eB);
        EXPECT_NEAR(colA.front(), sBB / det, 1e-12 * std::fabs(sBB / det));
        EXPECT_NEAR(colB.back(), sAA / det, 1e-12 * std::fabs(sAA / det));
        EXPECT_NEAR(colA.back(), -sAB / det, 1e-12 * (1.0 + std::fabs(sAB / det)));
    }
}

TEST(SparseElimination, ChainWithZeroPivotFails) {
    ChainFixture f(3, 5);
    f.edge.Inner(1).diagonal = 0.0;
    f.edge.Inner(0).nextCouplingApprox = 0.0;  // keeps the zero through the elimination
    try {
        f.edge.FactorizeChain();
        ADD_FAILURE() << "no failure";
    } catch (const SolverMessageError& e) {
        EXPECT_EQ(e.id, kMsgInvalidPivot);
    }
}

// ---------------------------------------------------------------------------
// The vertex system.

TEST(SparseElimination, SkeletonFactorMatchesDenseVertexSystem) {
    Solver solver{SolverSetup{}};
    // Vertices 0-3 free, 4 fixed, 5 a periodic slave of 2, 6 inactive.
    solver.vertices.resize(7);
    const double diag[7] = {5.0, 6.0, 7.0, 4.5, 3.0, 2.0, 9.0};
    for (int i = 0; i < 7; ++i) {
        SolverVertex& v = solver.vertices[static_cast<std::size_t>(i)];
        v.flags = i == 6 ? 0 : VertexFlags::kActive;
        v.diagonal = diag[i];
    }
    solver.vertices[4].fixed = 1;
    solver.vertices[5].flags |= VertexFlags::kPeriodicSlave;
    solver.vertices[5].ringPrev = &solver.vertices[2];
    struct EdgeSpec {
        int from, to;
        double coupling;
        uint16_t flags;
    };
    const EdgeSpec specs[] = {
        {0, 1, -1.0, EdgeFlags::kActive},
        {1, 2, -0.5, EdgeFlags::kActive},
        {2, 3, -1.5, EdgeFlags::kActive},
        {3, 0, -0.25, EdgeFlags::kActive},
        {0, 2, -0.75, EdgeFlags::kActive},
        {1, 1, -0.4, EdgeFlags::kActive},                         // closed edge
        {3, 4, -2.0, EdgeFlags::kActive},                         // to a fixed vertex
        {1, 5, -0.6, EdgeFlags::kActive},                         // slave: onto 1-2
        {0, 3, -9.0, 0},                                          // inactive
        {2, 0, -9.0, EdgeFlags::kActive | EdgeFlags::kPeriodic},  // periodic
    };
    solver.edges.resize(std::size(specs));
    for (std::size_t k = 0; k < std::size(specs); ++k) {
        SolverEdge& e = solver.edges[k];
        e.flags = specs[k].flags;
        e.startCouplingApprox = specs[k].coupling;
        e.tip[1].farVertex = &solver.vertices[static_cast<std::size_t>(specs[k].from)];
        e.tip[0].farVertex = &solver.vertices[static_cast<std::size_t>(specs[k].to)];
    }
    // The expected system on vertices 0-3, written out by hand.
    SparseMatrix m;
    m.n = 4;
    m.diagonal = {5.0, 6.0 + 2 * -0.4, 7.0, 4.5};
    m.entries = {{0, 1, -1.0}, {1, 2, -0.5 - 0.6}, {2, 3, -1.5}, {0, 3, -0.25}, {0, 2, -0.75}};

    solver.FactorizeSkeleton();
    EXPECT_EQ(solver.edges[5].startCouplingApprox, 0.0);  // closed edge went onto the diagonal
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0};
    for (int i = 0; i < 4; ++i)
        solver.vertices[static_cast<std::size_t>(i)].work = b[static_cast<std::size_t>(i)];
    solver.vertices[4].work = 123.0;  // fixed: untouched
    solver.SolveVertexSystem();
    const std::vector<double> expected = DenseSolve(m, b);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(solver.vertices[static_cast<std::size_t>(i)].work,
                    expected[static_cast<std::size_t>(i)], 1e-13)
            << "vertex " << i;
    EXPECT_EQ(solver.vertices[4].work, 123.0);

    // A second pass refactorizes from scratch on the same records.
    for (int i = 0; i < 7; ++i) solver.vertices[static_cast<std::size_t>(i)].diagonal = diag[i];
    solver.edges[5].startCouplingApprox = -0.4;
    solver.FactorizeSkeleton();
    for (int i = 0; i < 4; ++i)
        solver.vertices[static_cast<std::size_t>(i)].work = b[static_cast<std::size_t>(i)];
    solver.SolveVertexSystem();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(solver.vertices[static_cast<std::size_t>(i)].work,
                    expected[static_cast<std::size_t>(i)], 1e-13);
}

}  // namespace

namespace {

// The vertex system of a small skeleton: vertices 0-3 free and coupled by
// chains, 4 fixed, 5 inactive; returns the system on 0-3 written out by hand.
SparseMatrix BuildSmallSkeleton(Solver& solver, double firstDiagonal) {
    solver.vertices.resize(6);
    const double diag[6] = {firstDiagonal, 6.0, 7.0, 4.5, 3.0, 9.0};
    for (int i = 0; i < 6; ++i) {
        SolverVertex& v = solver.vertices[static_cast<std::size_t>(i)];
        v.flags = i == 5 ? 0 : VertexFlags::kActive;
        v.diagonal = diag[i];
        // The outer iteration's field: the elimination keeps its scratch
        // elsewhere and must leave it as it is.
        v.savedRightSide = 100.0 + i;
    }
    solver.vertices[4].fixed = 1;
    struct EdgeSpec {
        int from, to;
        double coupling;
    };
    const EdgeSpec specs[] = {{0, 1, -1.0},  {1, 2, -0.5},  {2, 3, -1.5},
                              {3, 0, -0.25}, {0, 2, -0.75}, {3, 4, -2.0}};
    solver.edges.resize(std::size(specs));
    for (std::size_t k = 0; k < std::size(specs); ++k) {
        SolverEdge& e = solver.edges[k];
        e.flags = EdgeFlags::kActive;
        e.startCouplingApprox = specs[k].coupling;
        e.tip[1].farVertex = &solver.vertices[static_cast<std::size_t>(specs[k].from)];
        e.tip[0].farVertex = &solver.vertices[static_cast<std::size_t>(specs[k].to)];
    }
    SparseMatrix m;
    m.n = 4;
    m.diagonal = {firstDiagonal, 6.0, 7.0, 4.5};
    m.entries = {{0, 1, -1.0}, {1, 2, -0.5}, {2, 3, -1.5}, {0, 3, -0.25}, {0, 2, -0.75}};
    return m;
}

}  // namespace

// The vertex elimination started beside other work (a solve on threads) or
// run at once, with and without the large solve's substitution plan: the
// same solution of the hand-written system, the outer iteration's field
// untouched, and a pivot that cannot be inverted reported where the factor
// is first used, as the solve's failure.
TEST(SparseElimination, SkeletonFactorOnItsOwnThreadSolvesAndFailsAsAtOnce) {
    struct Row {
        const char* name;
        bool parallelBlocks;
        bool largeSolve;
        double firstDiagonal;  // 0 with no coupling left: an invalid pivot
        bool fails;
    };
    const Row rows[] = {
        {"at once, plain sweep", false, false, 5.0, false},
        {"at once, plan", false, true, 5.0, false},
        {"own thread, plan", true, true, 5.0, false},
        {"own thread, plain sweep", true, false, 5.0, false},
        {"own thread, NaN pivot", true, true, std::numeric_limits<double>::quiet_NaN(), true},
        {"at once, NaN pivot", false, true, std::numeric_limits<double>::quiet_NaN(), true},
    };
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Solver solver{SolverSetup{}};
        const SparseMatrix m = BuildSmallSkeleton(solver, row.firstDiagonal);
        solver.parallelBlocks = row.parallelBlocks;
        solver.largeSolve = row.largeSolve;
        if (!row.parallelBlocks && row.fails) {
            try {
                solver.StartSkeletonFactor();
                ADD_FAILURE() << "no failure";
            } catch (const SolverMessageError& e) {
                EXPECT_EQ(e.id, kMsgInvalidPivot);
            }
            continue;
        }
        solver.StartSkeletonFactor();
        for (int i = 0; i < 4; ++i)
            solver.vertices[static_cast<std::size_t>(i)].work = b[static_cast<std::size_t>(i)];
        if (row.fails) {
            try {
                solver.SolveVertexSystem();
                ADD_FAILURE() << "no failure";
            } catch (const SolverMessageError& e) {
                EXPECT_EQ(e.id, kMsgInvalidPivot);
            }
            // Reported once: the factor is not waited for again.
            solver.AwaitSkeletonFactor();
            continue;
        }
        solver.SolveVertexSystem();
        std::vector<double> first(4);
        for (int i = 0; i < 4; ++i)
            first[static_cast<std::size_t>(i)] = solver.vertices[static_cast<std::size_t>(i)].work;
        // On its own thread the plan follows the factor and may not be there
        // for the first substitution (the plain sweep stands in); once the
        // thread has ended a large solve holds it.
        solver.AwaitSkeletonFactor();
        EXPECT_EQ(solver.vertexPlan.Holds(solver.factorPool), row.largeSolve);
        const std::vector<double> expected = DenseSolve(m, b);
        for (int i = 0; i < 4; ++i) {
            const SolverVertex& v = solver.vertices[static_cast<std::size_t>(i)];
            EXPECT_NEAR(v.work, expected[static_cast<std::size_t>(i)], 1e-13) << "vertex " << i;
        }
        // The next substitution (through the plan in a large solve) gives the
        // first one's numbers bit for bit.
        for (int i = 0; i < 4; ++i)
            solver.vertices[static_cast<std::size_t>(i)].work = b[static_cast<std::size_t>(i)];
        solver.SolveVertexSystem();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(solver.vertices[static_cast<std::size_t>(i)].work,
                      first[static_cast<std::size_t>(i)])
                << "vertex " << i;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(solver.vertices[static_cast<std::size_t>(i)].savedRightSide, 100.0 + i);
    }
    // A solver given up while its elimination may still run ends it first.
    for (int k = 0; k < 20; ++k) {
        Solver solver{SolverSetup{}};
        BuildSmallSkeleton(solver, 5.0);
        solver.parallelBlocks = true;
        solver.largeSolve = true;
        solver.StartSkeletonFactor();
    }
}

namespace {

// A vertex system through the solver's own records: one active vertex per
// unknown of `m`, one active edge without inner nodes per coupling (its
// coupling is what the chain leaves between its ends).
void BuildVertexSystem(Solver& solver, const SparseMatrix& m) {
    solver.vertices.resize(static_cast<std::size_t>(m.n));
    for (int i = 0; i < m.n; ++i) {
        SolverVertex& v = solver.vertices[static_cast<std::size_t>(i)];
        v.flags = VertexFlags::kActive;
        v.diagonal = m.diagonal[static_cast<std::size_t>(i)];
    }
    solver.edges.resize(m.entries.size());
    for (std::size_t k = 0; k < m.entries.size(); ++k) {
        SolverEdge& e = solver.edges[k];
        e.flags = EdgeFlags::kActive;
        e.startCouplingApprox = m.entries[k].value;
        e.tip[1].farVertex = &solver.vertices[static_cast<std::size_t>(m.entries[k].i)];
        e.tip[0].farVertex = &solver.vertices[static_cast<std::size_t>(m.entries[k].j)];
    }
}

// The factor as vertex indices and bits: the pivots in order (index,
// reciprocal pivot, entry count, marks, empty ring), then every entry.
std::vector<std::string> VertexFactorOf(const Solver& solver) {
    const auto indexOf = [&solver](const SolverUnknown* u) {
        return std::to_string(static_cast<const SolverVertex*>(u) - solver.vertices.data());
    };
    std::vector<std::string> out;
    for (const SolverUnknown* p = solver.eliminatedVertices.ringNext;
         p != &solver.eliminatedVertices; p = p->ringNext) {
        out.push_back("pivot " + indexOf(p) + " " +
                      std::to_string(std::bit_cast<uint64_t>(p->diagonal)) + " entries " +
                      std::to_string(p->degree) + " marks " +
                      std::to_string(p->workFlags & SolverUnknown::kEliminationMarks) +
                      (p->couplingTail == nullptr ? "" : " ring left"));
    }
    for (const miEdge3& e : solver.factorPool)
        out.push_back("entry " + indexOf(e.target) + " " +
                      std::to_string(std::bit_cast<uint64_t>(e.multiplier)));
    return out;
}

}  // namespace

// The vertex system is eliminated on a copy of its rings in arrays: the same
// pivots, entries and numbers, bit for bit, as the ring procedure run on the
// same rings (the blocks' elimination), on patterns that fill in, form
// indistinguishable groups and leave lone vertices; and the solutions of a
// dense solve.
TEST(SparseElimination, VertexSystemInArraysGivesTheRingFactorBitForBit) {
    std::vector<RandomRow> rows(std::begin(kRandomRows), std::end(kRandomRows));
    rows.push_back({"grid 60x60 (a skeleton's size of separators)", Shape::Grid, 60, 0, true, 13});
    rows.push_back({"sparse random 1500", Shape::Random, 1500, 0.003, false, 14});
    for (const RandomRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::mt19937 rng(row.seed);
        int n = 0;
        const std::set<std::pair<int, int>> pattern = MakePattern(row, n, rng);
        const SparseMatrix m = FromPattern(n, pattern, rng, row.mMatrix);

        Solver arrays{SolverSetup{}};
        BuildVertexSystem(arrays, m);
        arrays.FactorizeSkeleton();
        EXPECT_TRUE(arrays.skeletonActive.RingEmpty());

        Solver rings{SolverSetup{}};
        BuildVertexSystem(rings, m);
        rings.PrepareSkeletonFactor();
        SparseElimination::Factorize(rings.skeletonActive, rings.eliminatedVertices,
                                     *rings.skeletonCouplings, rings.factorPool);

        const std::vector<std::string> expected = VertexFactorOf(rings);
        const std::vector<std::string> got = VertexFactorOf(arrays);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i;

        std::vector<double> b(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(0.7 * i + 0.3);
        for (int i = 0; i < n; ++i) {
            arrays.vertices[static_cast<std::size_t>(i)].work = b[static_cast<std::size_t>(i)];
            rings.vertices[static_cast<std::size_t>(i)].work = b[static_cast<std::size_t>(i)];
        }
        arrays.SolveVertexSystem();
        rings.SolveVertexSystem();
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            x[static_cast<std::size_t>(i)] = arrays.vertices[static_cast<std::size_t>(i)].work;
            ASSERT_EQ(std::bit_cast<uint64_t>(x[static_cast<std::size_t>(i)]),
                      std::bit_cast<uint64_t>(rings.vertices[static_cast<std::size_t>(i)].work))
                << "vertex " << i;
        }
        if (n <= 400) EXPECT_LT(MaxAbsDifference(x, DenseSolve(m, b)), 1e-10 * (1 + MaxAbs(b)));
    }
}

// The vertex system's order found from its pattern ahead of its numbers
// (StartSkeletonOrder, as while the blocks are assembled), then taken by
// StartSkeletonFactor: the ring procedure's factor bit for bit, with the
// numbers changed after the order was found; and when the pattern changed
// meanwhile (a vertex fixed, a chain gone or added), the order is not taken
// and the factor is again the rings' for the pattern as it is then.
TEST(SparseElimination, VertexOrderFoundAheadGivesTheRingFactorBitForBit) {
    enum class Change { None, Numbers, VertexFixed, ChainGone, ChainAdded, RepeatedChain };
    struct ChangeRow {
        const char* name;
        Change change;
        // Whether the order had the time to end (as the blocks' assembly
        // gives it); otherwise it may be stopped on its way.
        bool given = true;
    };
    const ChangeRow changes[] = {
        {"pattern as ordered", Change::None},
        {"numbers changed after ordering", Change::Numbers},
        {"a vertex fixed after ordering", Change::VertexFixed},
        {"a chain inactive after ordering", Change::ChainGone},
        {"a chain more after ordering", Change::ChainAdded},
        {"a chain repeated onto a coupling", Change::RepeatedChain},
        {"order not waited for", Change::Numbers, false},
    };
    std::vector<RandomRow> rows(std::begin(kRandomRows), std::end(kRandomRows));
    rows.push_back({"grid 60x60 (a skeleton's size of separators)", Shape::Grid, 60, 0, true, 13});
    rows.push_back({"sparse random 1500", Shape::Random, 1500, 0.003, false, 14});
    for (const RandomRow& row : rows) {
        const bool large = &row >= &rows[std::size(kRandomRows)];
        for (const ChangeRow& change : changes) {
            // The large patterns with the numbers alone changed.
            if (large && change.change != Change::Numbers) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + change.name);
            std::mt19937 rng(row.seed);
            int n = 0;
            const std::set<std::pair<int, int>> pattern = MakePattern(row, n, rng);
            SparseMatrix m = FromPattern(n, pattern, rng, row.mMatrix);
            if (change.change == Change::RepeatedChain && !m.entries.empty()) {
                // Two chains between the same vertices, the second one
                // named the other way round: one coupling of both.
                SparseMatrix::Entry repeated = m.entries[m.entries.size() / 2];
                std::swap(repeated.i, repeated.j);
                repeated.value = -0.125;
                m.entries.push_back(repeated);
            }
            const auto changeSystem = [&](Solver& solver) {
                switch (change.change) {
                    case Change::None:
                    case Change::RepeatedChain:
                        return;
                    case Change::Numbers:
                        for (SolverVertex& v : solver.vertices) v.diagonal *= 1.5;
                        for (SolverEdge& e : solver.edges) e.startCouplingApprox *= 0.75;
                        return;
                    case Change::VertexFixed:
                        solver.vertices[static_cast<std::size_t>(n / 2)].fixed = 1;
                        return;
                    case Change::ChainGone:
                        if (!solver.edges.empty()) solver.edges.front().flags = 0;
                        return;
                    case Change::ChainAdded:
                        if (n >= 2) {
                            SolverEdge& e = solver.edges.emplace_back();
                            e.flags = EdgeFlags::kActive;
                            e.startCouplingApprox = -0.3;
                            e.tip[1].farVertex = &solver.vertices.front();
                            e.tip[0].farVertex = &solver.vertices.back();
                        }
                        return;
                }
            };
            Solver ahead{SolverSetup{}};
            BuildVertexSystem(ahead, m);
            ahead.parallelBlocks = true;
            ahead.largeSolve = true;
            ahead.StartSkeletonOrder();
            changeSystem(ahead);
            if (change.given && ahead.skeletonOrderThread.joinable())
                ahead.skeletonOrderThread.join();
            ahead.StartSkeletonFactor();
            ahead.AwaitSkeletonFactor();
            // The order stands for the elimination exactly when the pattern
            // is still the one ordered (and, not waited for, when it ended
            // in time: either way the factor is the rings').
            const bool patternChanged =
                change.change == Change::VertexFixed ||
                (change.change == Change::ChainGone && !m.entries.empty()) ||
                (change.change == Change::ChainAdded && n >= 2);
            if (change.given) EXPECT_EQ(ahead.skeletonReplayed, !patternChanged);
            EXPECT_TRUE(ahead.skeletonActive.RingEmpty());

            Solver rings{SolverSetup{}};
            BuildVertexSystem(rings, m);
            changeSystem(rings);
            rings.PrepareSkeletonFactor();
            SparseElimination::Factorize(rings.skeletonActive, rings.eliminatedVertices,
                                         *rings.skeletonCouplings, rings.factorPool);

            const std::vector<std::string> expected = VertexFactorOf(rings);
            const std::vector<std::string> got = VertexFactorOf(ahead);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << "line " << i;
            // The scratch each vertex is left with, as the arrays' run on
            // the rings leaves it (the ring procedure keeps it elsewhere).
            Solver arrays{SolverSetup{}};
            BuildVertexSystem(arrays, m);
            changeSystem(arrays);
            arrays.FactorizeSkeleton();
            ASSERT_EQ(ahead.vertexScratch.size(), arrays.vertexScratch.size());
            for (std::size_t i = 0; i < ahead.vertices.size(); ++i) {
                EXPECT_EQ(std::bit_cast<uint64_t>(ahead.vertices[i].diagonal),
                          std::bit_cast<uint64_t>(rings.vertices[i].diagonal))
                    << "vertex " << i;
                EXPECT_EQ(std::bit_cast<uint64_t>(ahead.vertexScratch[i]),
                          std::bit_cast<uint64_t>(arrays.vertexScratch[i]))
                    << "vertex " << i;
            }

            // The plan built from it substitutes as the rings' plain sweep.
            for (std::size_t i = 0; i < ahead.vertices.size(); ++i) {
                const double bi = std::sin(0.7 * static_cast<double>(i) + 0.3);
                ahead.vertices[i].work = bi;
                rings.vertices[i].work = bi;
            }
            ahead.SolveVertexSystem();
            rings.SolveVertexSystem();
            for (std::size_t i = 0; i < ahead.vertices.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(ahead.vertices[i].work),
                          std::bit_cast<uint64_t>(rings.vertices[i].work))
                    << "vertex " << i;
        }
    }
}

// A pivot that cannot be inverted fails through the order found ahead as it
// fails in the rings: the solve's failure, reported where the factor is
// first used.
TEST(SparseElimination, VertexOrderFoundAheadFailsOnAnInvalidPivotAsTheRings) {
    const double invalid[] = {0.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (const double first : invalid) {
        SCOPED_TRACE(first);
        Solver solver{SolverSetup{}};
        BuildSmallSkeleton(solver, 5.0);
        solver.parallelBlocks = true;
        solver.largeSolve = true;
        solver.StartSkeletonOrder();
        // The order ends while the blocks would be assembled; the numbers
        // arrive after it: vertex 0 loses its pivot.
        if (solver.skeletonOrderThread.joinable()) solver.skeletonOrderThread.join();
        solver.vertices[0].diagonal = first;
        for (SolverEdge& e : solver.edges)
            if (e.StartVertex() == &solver.vertices[0] || e.EndVertex() == &solver.vertices[0])
                e.startCouplingApprox = 0.0;
        solver.StartSkeletonFactor();
        try {
            solver.SolveVertexSystem();
            ADD_FAILURE() << "no failure";
        } catch (const SolverMessageError& e) {
            EXPECT_EQ(e.id, kMsgInvalidPivot);
        }
        solver.AwaitSkeletonFactor();
        EXPECT_TRUE(solver.skeletonReplayed);
    }
    // A solver given up while its order is still being found ends it first.
    for (int k = 0; k < 20; ++k) {
        Solver solver{SolverSetup{}};
        BuildSmallSkeleton(solver, 5.0);
        solver.parallelBlocks = true;
        solver.largeSolve = true;
        solver.StartSkeletonOrder();
    }
}

namespace {

// The scalar records as the elimination reads them (the solver's own
// description is private to its file).
struct PatternRecords
    : SolverSpace::detail::RecordLayout<
          &SolverUnknown::workFlags, &SolverUnknown::degree, &SolverUnknown::couplingTail,
          &SolverUnknown::ringPrev, &SolverUnknown::ringNext, &SolverUnknown::savedRightSide,
          &miHalfLink::unknown, &miEdge3::target, &miEdge3::multiplier> {
    using Item = SolverSpace::miEdge;
    static constexpr int kMsgBrokenFactor = SolverSpace::kMsgBrokenFactor;
    static double Reciprocal(double pivot) { return SparseElimination::ReciprocalPivot(pivot); }
};

}  // namespace

// An order asked to stop ends at its next pivot and gives none, so that the
// elimination runs as before; left alone, the same pattern is ordered.
TEST(SparseElimination, VertexOrderStoppedGivesNone) {
    const struct {
        const char* name;
        bool stop;
        bool found;
    } rows[] = {{"left alone", false, true}, {"stopped", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EliminationOrder order;
        order.nodes = 100;
        for (int i = 0; i + 1 < order.nodes; ++i) {
            order.pairs.push_back(i);
            order.pairs.push_back(i + 1);
        }
        const std::atomic<bool> stop{row.stop};
        EXPECT_EQ(
            (SolverSpace::detail::ArrayElimination<PatternRecords, true>::FindOrder(order, &stop)),
            row.found);
        if (row.found) EXPECT_EQ(order.eliminated.size(), 100u);
    }
}
