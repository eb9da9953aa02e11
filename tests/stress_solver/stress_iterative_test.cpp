// The iterative stress solve against independent answers: conjugate
// gradients against a dense elimination, with their stopping rules (the
// iteration cap, stagnation, a matrix that is not positive definite,
// numbers that are not finite, the residual recomputed from the matrix);
// the multigrid preconditioner's levels and its effect on the iteration
// count; and the stress system solved iteratively against its own direct
// factorisation (plane strain, plane stress, axisymmetric, polar frames and
// springs), the automatic choice by size and the failures the iteration
// reports instead of displacements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "solver/solver.h"
#include "solver/stress/aggregation_preconditioner.h"
#include "solver/stress/large_allocator.h"
#include "solver/stress/sparse_pcg.h"
#include "solver/stress/stress_system.h"
#include "tests/stress_solver/stress_test_meshes.h"

namespace {

using namespace SolverSpaceStress;
using stress_test::Column;
using stress_test::Mesh;
using stress_test::Row;
using stress_test::SystemOf;
using stress_test::Traction;

using Dense = std::vector<std::vector<double>>;

RowMatrix RowsOf(const Dense& a) {
    RowMatrix m;
    m.rows = m.cols = static_cast<int32_t>(a.size());
    m.start.push_back(0);
    for (const auto& row : a) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (row[j] == 0.0) continue;
            m.column.push_back(static_cast<int32_t>(j));
            m.value.push_back(row[j]);
        }
        m.start.push_back(static_cast<int64_t>(m.column.size()));
    }
    return m;
}

// Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(Dense a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t k = n; k-- > 0;) {
        double s = b[k];
        for (std::size_t j = k + 1; j < n; ++j) s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return x;
}

// A grid Laplacian of m x m unknowns with a varying positive shift: SPD,
// condition number in the hundreds.
Dense GridMatrix(int m) {
    const auto n = static_cast<std::size_t>(m * m);
    Dense a(n, std::vector<double>(n, 0.0));
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m; ++i) {
            const auto k = static_cast<std::size_t>(j * m + i);
            a[k][k] = 4.0 + 0.01 * ((i * 7 + j * 3) % 5);
            if (i > 0) a[k][k - 1] = -1.0;
            if (i + 1 < m) a[k][k + 1] = -1.0;
            if (j > 0) a[k][k - static_cast<std::size_t>(m)] = -1.0;
            if (j + 1 < m) a[k][k + static_cast<std::size_t>(m)] = -1.0;
        }
    }
    return a;
}

Preconditioner Jacobi(const RowMatrix& a) {
    Values inverse(static_cast<std::size_t>(a.rows), 0.0);
    for (int32_t i = 0; i < a.rows; ++i)
        for (int64_t p = a.start[static_cast<std::size_t>(i)];
             p < a.start[static_cast<std::size_t>(i) + 1]; ++p)
            if (a.column[static_cast<std::size_t>(p)] == i)
                inverse[static_cast<std::size_t>(i)] = 1.0 / a.value[static_cast<std::size_t>(p)];
    return [inverse](const Values& r, Values& z) {
        z.resize(r.size());
        for (std::size_t i = 0; i < r.size(); ++i) z[i] = inverse[i] * r[i];
    };
}

Values RandomValues(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Values v(n);
    for (double& e : v) e = uniform(random);
    return v;
}

TEST(SparsePcg, MatchesADenseSolve) {
    const Dense dense = GridMatrix(12);
    const RowMatrix a = RowsOf(dense);
    const Values b = RandomValues(dense.size(), 7);
    Values x;
    PcgLimits limits;
    limits.target = 1e-12;
    const PcgOutcome out = SolvePcg(a, b, x, Jacobi(a), limits);
    ASSERT_EQ(out.status, PcgStatus::kConverged);
    EXPECT_LE(out.trueResidual, 1e-12);
    EXPECT_GT(out.iterations, 5);
    const std::vector<double> exact = DenseSolve(dense, std::vector<double>(b.begin(), b.end()));
    for (std::size_t i = 0; i < exact.size(); ++i) EXPECT_NEAR(x[i], exact[i], 1e-10);

    // A zero right side is solved by zero at once.
    Values zero(b.size(), 0.0), y(b.size(), 5.0);
    const PcgOutcome none = SolvePcg(a, zero, y, Jacobi(a), limits);
    EXPECT_EQ(none.status, PcgStatus::kConverged);
    EXPECT_EQ(none.iterations, 0);
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0.0);
}

TEST(SparsePcg, StopsAndSaysWhy) {
    const Dense grid = GridMatrix(12);
    const RowMatrix a = RowsOf(grid);
    const Values b = RandomValues(grid.size(), 11);
    // Indefinite: +1 and -1 on the diagonal, b = (1, 1) gives p^T A p = 0.
    const RowMatrix indefinite = RowsOf({{1.0, 0.0}, {0.0, -1.0}});
    const Values nan = {1.0, std::numeric_limits<double>::quiet_NaN()};
    const RowMatrix two = RowsOf({{2.0, 0.0}, {0.0, 3.0}});
    struct Case {
        const char* name;
        const RowMatrix& a;
        Values b;
        double target;
        int maxIterations;
        int window;
        PcgStatus status;
    };
    const Case cases[] = {
        {"cap", a, b, 1e-12, 3, 200, PcgStatus::kIterationCap},
        // The recurrence's residual falls below 1e-20, the recomputed one
        // stays at the rounding limit: restarts cannot help, and the solve
        // says so instead of converging.
        {"rounding limit", a, b, 1e-20, 100000, 200, PcgStatus::kStagnated},
        {"indefinite", indefinite, {1.0, 1.0}, 1e-12, 100, 200, PcgStatus::kBreakdown},
        {"not a number", two, nan, 1e-12, 100, 200, PcgStatus::kNotFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcgLimits limits;
        limits.target = c.target;
        limits.maxIterations = c.maxIterations;
        limits.stagnationWindow = c.window;
        Values x;
        const PcgOutcome out = SolvePcg(c.a, c.b, x, Jacobi(c.a), limits);
        EXPECT_EQ(out.status, c.status);
        EXPECT_LE(out.iterations, c.maxIterations);
        if (c.status == PcgStatus::kIterationCap) {
            EXPECT_EQ(out.iterations, 3);
            EXPECT_GT(out.trueResidual, 1e-12);
        }
        if (c.status == PcgStatus::kStagnated) {
            EXPECT_LT(out.trueResidual, 1e-13);
        }
    }
}

// A preconditioner that is not the inverse of anything positive definite
// (it flips the sign) is caught at the first step, not taken as progress.
TEST(SparsePcg, APreconditionerThatIsNotPositiveIsABreakdown) {
    const Dense grid = GridMatrix(6);
    const RowMatrix a = RowsOf(grid);
    Values x;
    const PcgOutcome out = SolvePcg(
        a, RandomValues(grid.size(), 3), x,
        [](const Values& r, Values& z) {
            z.resize(r.size());
            for (std::size_t i = 0; i < r.size(); ++i) z[i] = -r[i];
        },
        PcgLimits{});
    EXPECT_EQ(out.status, PcgStatus::kBreakdown);
}

// ---------------------------------------------------------------------------
// The stress system: Lame's cylinder (quarter annulus with rollers) and
// variants, iterative against direct.

struct Supported {
    Mesh mesh;
    Formulation formulation;
    bool polar;    // the inner ring's nodes in polar frames, held tangentially
    bool springs;  // springs to ground on the outer ring
};

StressSystem Build(const Supported& c) {
    const Mesh& m = c.mesh;
    StressSystem s =
        SystemOf(m, c.formulation, MakeMaterialLaw(stress_test::Steel(), {}, c.formulation));
    if (c.formulation == Formulation::kAxisymmetric) {
        for (const int32_t k : Column(m, 0)) s.Prescribe(k, 0, 0.0);
        for (const int32_t k : Column(m, m.columns - 1)) s.Prescribe(k, 0, 0.0);
        Traction(s, Row(m, 0), 0, 0, 0.025, 0.15, 100e6);
        return s;
    }
    for (const int32_t k : Column(m, 0)) s.Prescribe(k, 1, 0.0);
    for (const int32_t k : Column(m, m.columns - 1)) s.Prescribe(k, 0, 0.0);
    Traction(s, Row(m, 0), 0, 0, 0.15, 0.15, 100e6);
    if (c.polar) {
        for (const int32_t k : Row(m, 0)) {
            s.SetPolarFrame(k);
            s.Prescribe(k, 1, 0.0);
        }
    }
    if (c.springs)
        for (const int32_t k : Row(m, m.rows - 1)) s.AddSpring(k, true, 1e9, 0.0, 0.0, 0.0);
    return s;
}

TEST(StressSystemIterative, MatchesTheDirectSolve) {
    const Mesh annulus = stress_test::QuarterAnnulus(0.1, 0.2, 40, 80);
    const Mesh tube = stress_test::Rectangle(0, 0.05, 0.1, 0.2, 30, 60, 0.2);
    const Supported cases[] = {
        {annulus, Formulation::kPlaneStrain, false, false},
        {annulus, Formulation::kPlaneStress, false, false},
        {annulus, Formulation::kPlaneStrain, true, true},
        {tube, Formulation::kAxisymmetric, false, false},
    };
    const char* names[] = {"plane strain", "plane stress", "polar frames and springs",
                           "axisymmetric"};
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(names[row]);
        StressSystem direct = Build(cases[row]);
        direct.SetMethod(StressSystem::Method::kDirect);
        direct.Solve(1e-17);
        EXPECT_EQ(direct.UsedMethod(), StressSystem::Method::kDirect);
        StressSystem iterative = Build(cases[row]);
        iterative.SetMethod(StressSystem::Method::kIterative);
        iterative.Solve(1e-17);
        EXPECT_EQ(iterative.UsedMethod(), StressSystem::Method::kIterative);
        // A multigrid preconditioner: few iterations on ~6000 unknowns.
        EXPECT_GT(iterative.Iterations(), 2);
        EXPECT_LT(iterative.Iterations(), 60);
        EXPECT_LE(iterative.ResidualRatio(), StressSystem::kIterativeResidual);
        double largest = 0, worst = 0;
        for (int32_t k = 0; k < direct.NodeCount(); ++k) {
            largest = std::max(largest, std::hypot(direct.U(k), direct.V(k)));
            worst = std::max(
                worst, std::hypot(iterative.U(k) - direct.U(k), iterative.V(k) - direct.V(k)));
        }
        EXPECT_GT(largest, 5e-5);
        EXPECT_LT(worst, 1e-8 * largest);
    }
}

// Large blocks are reused once freed (memory already touched) and given
// back when a solve ends.
TEST(LargeBlocks, ReusedThenReleased) {
    LargeBlocks::ReleaseCache();
    const std::size_t big = 3 * LargeBlocks::kLargeBlock;
    void* first = LargeBlocks::Allocate(big);
    LargeBlocks::Free(first, big);
    EXPECT_GE(LargeBlocks::CachedBytes(), big);
    // A request of more than half the block takes it; a far smaller one
    // does not (it would waste most of it).
    void* small = LargeBlocks::Allocate(LargeBlocks::kLargeBlock);
    EXPECT_NE(small, first);
    void* again = LargeBlocks::Allocate(big - 1);
    EXPECT_EQ(again, first);
    LargeBlocks::Free(again, big - 1);
    LargeBlocks::Free(small, LargeBlocks::kLargeBlock);

    StressSystem s = Build(
        {stress_test::QuarterAnnulus(0.1, 0.2, 40, 80), Formulation::kPlaneStrain, false, false});
    s.SetMethod(StressSystem::Method::kIterative);
    s.Solve(1e-10);
    EXPECT_EQ(LargeBlocks::CachedBytes(), 0u);
}

// Lame's u(a) = 9.533e-5 m (plane strain) from the iterative solve on the
// cylinder in polar rows.
TEST(StressSystemIterative, LameCylinder) {
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, 32, 64);
    StressSystem s = Build({m, Formulation::kPlaneStrain, false, false});
    s.SetMethod(StressSystem::Method::kIterative);
    s.Solve(1e-10);
    double inner = 0;
    for (const int32_t k : Row(m, 0))
        inner += (s.U(k) * s.X(k) + s.V(k) * s.Y(k)) / std::hypot(s.X(k), s.Y(k));
    EXPECT_NEAR(inner / m.columns, 9.533e-5, 1e-3 * 9.533e-5);
}

TEST(StressSystemIterative, ChosenBySize) {
    struct Case {
        const char* name;
        int nr;
        StressSystem::Method expected;
    };
    // (nr + 1) (2 nr + 1) nodes, two unknowns each, less the rollers.
    const Case cases[] = {{"below the limit", 60, StressSystem::Method::kDirect},
                          {"above the limit", 72, StressSystem::Method::kIterative}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StressSystem s = Build({stress_test::QuarterAnnulus(0.1, 0.2, c.nr, 2 * c.nr),
                                Formulation::kPlaneStrain, false, false});
        s.Solve(1e-10);
        EXPECT_EQ(s.UsedMethod(), c.expected);
        EXPECT_EQ(s.FreeUnknowns() > StressSystem::kDirectLimit,
                  c.expected == StressSystem::Method::kIterative);
        EXPECT_EQ(s.Iterations() > 0, c.expected == StressSystem::Method::kIterative);
    }
}

int FailureOf(StressSystem& s) {
    try {
        s.Solve(1e-17);
    } catch (const SolverSpace::SolverMessageError& e) {
        return e.id;
    } catch (const SolverSpace::SolverTextError&) {
        return -1;
    }
    return 0;
}

// The cap fails with message 3086; a hinge (a body that still turns about
// one node, passing the rigid-body check) and material data no stable
// material has fail with 3087, a modulus that is not a number with 3085 or
// 3087 (the preconditioner refuses it first): never displacements.
TEST(StressSystemIterative, FailuresAreReported) {
    StressSystem capped = Build(
        {stress_test::QuarterAnnulus(0.1, 0.2, 40, 80), Formulation::kPlaneStrain, false, false});
    capped.SetMethod(StressSystem::Method::kIterative);
    capped.SetIterationLimit(2);
    EXPECT_EQ(FailureOf(capped), 3086);

    // A stop during the iteration ends the solve.
    StressSystem stopped = Build(
        {stress_test::QuarterAnnulus(0.1, 0.2, 40, 80), Formulation::kPlaneStrain, false, false});
    stopped.SetMethod(StressSystem::Method::kIterative);
    int polls = 0;
    EXPECT_THROW(stopped.Solve(1e-17,
                               [&polls] {
                                   if (++polls == 12) throw SolverSpace::SolverMessageError{0};
                               }),
                 SolverSpace::SolverMessageError);
    EXPECT_EQ(polls, 12);

    // Two plates meeting at one corner, each held only enough as one body.
    Mesh m = stress_test::Rectangle(0, 1, 0, 1, 30, 30);
    const Mesh second = stress_test::Rectangle(1, 2, 1, 2, 30, 30);
    const auto offset = static_cast<int32_t>(m.x.size());
    m.x.insert(m.x.end(), second.x.begin(), second.x.end());
    m.y.insert(m.y.end(), second.y.begin(), second.y.end());
    const int32_t corner = m.At(30, 30);
    for (auto t : second.triangles) {
        std::array<int32_t, 3> shifted{};
        for (int i = 0; i < 3; ++i) shifted[i] = t[i] == 0 ? corner : t[i] + offset;
        m.triangles.push_back(shifted);
    }
    const MaterialLaw steel = MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress);
    StressSystem hinge = SystemOf(m, Formulation::kPlaneStress, steel);
    hinge.Prescribe(0, 0, 0);
    hinge.Prescribe(0, 1, 0);
    hinge.Prescribe(30, 1, 0);
    hinge.Prescribe(offset, 0, 0);
    hinge.Prescribe(offset, 1, 0);
    hinge.AddForce(offset + 30 * 31 + 30, 1e3, 0);
    ASSERT_EQ(hinge.FreeMotion(), "");
    hinge.SetMethod(StressSystem::Method::kIterative);
    EXPECT_EQ(FailureOf(hinge), 3087);

    const Mesh plate = stress_test::Rectangle(0, 1, 0, 1, 40, 40);
    const float nu = 0.6f;
    const ElasticityData unstable{1e9f, 1e9f, 1e9f, nu, nu, nu, static_cast<float>(1e9 / 3.2)};
    StressSystem bad = SystemOf(plate, Formulation::kPlaneStrain,
                                MakeMaterialLaw(unstable, {}, Formulation::kPlaneStrain));
    for (const int32_t k : Column(plate, 0)) bad.Prescribe(k, 0, 0), bad.Prescribe(k, 1, 0);
    bad.AddForce(plate.At(40, 40), 1e3, 0);
    bad.SetMethod(StressSystem::Method::kIterative);
    EXPECT_EQ(FailureOf(bad), 3087);

    const ElasticityData broken{std::nanf(""), 1e9f, 1e9f, 0.3f, 0.3f, 0.3f, 4e8f};
    StressSystem nan = SystemOf(plate, Formulation::kPlaneStress,
                                MakeMaterialLaw(broken, {}, Formulation::kPlaneStress));
    for (const int32_t k : Column(plate, 0)) nan.Prescribe(k, 0, 0), nan.Prescribe(k, 1, 0);
    nan.AddForce(plate.At(40, 40), 1e3, 0);
    nan.SetMethod(StressSystem::Method::kIterative);
    const int failure = FailureOf(nan);
    EXPECT_TRUE(failure == 3085 || failure == 3087) << failure;
}

// The preconditioner coarsens a mid-size mesh through several levels down
// to the factorised one, and cuts the iterations far below the diagonal's.
TEST(AggregationPreconditioner, CoarsensAndCutsTheIterations) {
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, 40, 80);
    const Formulation f = Formulation::kPlaneStrain;
    const MaterialLaw law = MakeMaterialLaw(stress_test::Steel(), {}, f);
    // The assembled matrix of the free unknowns, from a dense assembly of
    // the element matrices, rollers dropped.
    const auto n = static_cast<int32_t>(m.x.size());
    std::vector<int32_t> dof(2 * static_cast<std::size_t>(n), -1);
    LargeVector<int32_t> nodeOf;
    int32_t free = 0;
    for (int32_t k = 0; k < n; ++k) {
        const bool holdY = k % m.columns == 0, holdX = k % m.columns == m.columns - 1;
        if (!holdX) dof[2 * static_cast<std::size_t>(k)] = free++, nodeOf.push_back(k);
        if (!holdY) dof[2 * static_cast<std::size_t>(k) + 1] = free++, nodeOf.push_back(k);
    }
    std::vector<std::vector<std::pair<int32_t, double>>> rows(static_cast<std::size_t>(free));
    for (const auto& t : m.triangles) {
        Triangle tri;
        for (int i = 0; i < 3; ++i) {
            tri.x[i] = m.x[static_cast<std::size_t>(t[i])];
            tri.y[i] = m.y[static_cast<std::size_t>(t[i])];
        }
        const ElementMatrix k = TriangleStiffness(tri, law, f);
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) {
                const int32_t r = dof[2 * static_cast<std::size_t>(t[a / 2]) + a % 2];
                const int32_t c = dof[2 * static_cast<std::size_t>(t[b / 2]) + b % 2];
                if (r >= 0 && c >= 0) rows[static_cast<std::size_t>(r)].push_back({c, k[a][b]});
            }
    }
    RowMatrix a;
    a.rows = a.cols = free;
    a.start.push_back(0);
    for (auto& row : rows) {
        std::sort(row.begin(), row.end());
        for (std::size_t e = 0; e < row.size(); ++e) {
            if (e > 0 && row[e].first == row[e - 1].first) {
                a.value.back() += row[e].second;
                continue;
            }
            a.column.push_back(row[e].first);
            a.value.push_back(row[e].second);
        }
        a.start.push_back(static_cast<int64_t>(a.column.size()));
    }
    Values modes;
    for (int32_t d = 0; d < free; ++d) {
        const auto node = static_cast<std::size_t>(nodeOf[static_cast<std::size_t>(d)]);
        const bool isX = dof[2 * node] == d;
        modes.push_back(isX ? 1.0 : 0.0);
        modes.push_back(isX ? 0.0 : 1.0);
        modes.push_back(isX ? -m.y[node] : m.x[node]);
    }
    AggregationPreconditioner amg;
    ASSERT_TRUE(amg.Build(a, nodeOf, n, modes));
    EXPECT_GE(amg.Levels(), 2);
    for (int level = 1; level < amg.Levels(); ++level)
        EXPECT_LT(amg.LevelSize(level), amg.LevelSize(level - 1) / 3);
    EXPECT_LE(amg.LevelSize(amg.Levels() - 1), AggregationPreconditioner::kCoarsestUnknowns);

    const Values b = RandomValues(static_cast<std::size_t>(free), 5);
    PcgLimits limits;
    limits.target = 1e-8;
    limits.maxIterations = 5000;
    limits.stagnationWindow = 5000;
    Values x, y;
    const PcgOutcome multigrid = SolvePcg(
        a, b, x, [&amg](const Values& r, Values& z) { amg.Apply(r, z); }, limits);
    const PcgOutcome diagonal = SolvePcg(a, b, y, Jacobi(a), limits);
    ASSERT_EQ(multigrid.status, PcgStatus::kConverged);
    ASSERT_EQ(diagonal.status, PcgStatus::kConverged);
    EXPECT_LT(5 * multigrid.iterations, diagonal.iterations);

    // Nodes without couplings do not coarsen: the level is too large to
    // factorise in its order, so it is smoothed, which for a diagonal is
    // exact.
    {
        const int32_t size = AggregationPreconditioner::kLargestFactorised + 100;
        RowMatrix diag;
        diag.rows = diag.cols = size;
        LargeVector<int32_t> own;
        Values single;
        diag.start.push_back(0);
        for (int32_t i = 0; i < size; ++i) {
            diag.column.push_back(i);
            diag.value.push_back(1.0 + i % 7);
            diag.start.push_back(i + 1);
            own.push_back(i);
            single.insert(single.end(), {1.0, 0.0, 0.0});
        }
        AggregationPreconditioner smoothed;
        ASSERT_TRUE(smoothed.Build(diag, own, size, single));
        EXPECT_EQ(smoothed.Levels(), 1);
        Values z, rhs = RandomValues(static_cast<std::size_t>(size), 9);
        smoothed.Apply(rhs, z);
        for (int32_t i = 0; i < size; i += 997)
            EXPECT_NEAR(z[static_cast<std::size_t>(i)] * (1.0 + i % 7),
                        rhs[static_cast<std::size_t>(i)], 1e-14);
    }

    // A diagonal entry that is not positive is refused.
    RowMatrix broken = a;
    for (int64_t p = broken.start[0]; p < broken.start[1]; ++p)
        if (broken.column[static_cast<std::size_t>(p)] == 0)
            broken.value[static_cast<std::size_t>(p)] = -1.0;
    AggregationPreconditioner refused;
    EXPECT_FALSE(refused.Build(broken, nodeOf, n, modes));
}

}  // namespace
