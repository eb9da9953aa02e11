// The threaded kernels of the iterative stress solve: the chunked loop
// runner, the matrix products split into chunks of rows (against plain
// row-by-row references), the transpose and the Galerkin product, the multigrid cycle whose large
// levels are swept in chunks at the same time (still symmetric and positive, as conjugate gradients
// need), and a solve large enough for every chunked path, which must give the same numbers with one
// thread and with many and meet Lame's displacement.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "solver/stress/aggregation_preconditioner.h"
#include "solver/stress/parallel_chunks.h"
#include "solver/stress/sparse_pcg.h"
#include "solver/stress/stress_system.h"
#include "tests/stress_solver/stress_test_meshes.h"

namespace {

using namespace SolverSpaceStress;
using stress_test::Column;
using stress_test::Mesh;
using stress_test::Row;

// Restores the processors' thread count when a test ends.
struct SlotLimit {
    explicit SlotLimit(int slots) { SetSlotLimit(slots); }
    ~SlotLimit() { SetSlotLimit(0); }
};

// In this test program every loop of more than one chunk goes to the
// threads, as the loops of a large solve do, so that small systems take the
// threaded paths.
class Threaded : public ::testing::Environment {
  public:
    void SetUp() override { SetParallelWork(0); }
    void TearDown() override { SetParallelWork(-1); }
};
const auto* const kThreaded = ::testing::AddGlobalTestEnvironment(new Threaded);

TEST(ParallelChunks, RunsEveryChunkOnceAndPassesFailuresOn) {
    for (const int slots : {1, 0}) {
        SCOPED_TRACE(slots == 1 ? "one thread" : "all threads");
        SlotLimit limit(slots);
        if (slots == 1) {
            EXPECT_EQ(SlotCount(), 1);
        }
        const int64_t chunks = 1000;
        std::vector<std::atomic<int>> runs(chunks);
        std::atomic<bool> slotInRange{true};
        ParallelChunks(chunks, [&](int64_t c, int slot) {
            ++runs[static_cast<std::size_t>(c)];
            if (slot < 0 || slot >= SlotCount()) slotInRange = false;
        });
        for (int64_t c = 0; c < chunks; ++c) EXPECT_EQ(runs[static_cast<std::size_t>(c)], 1) << c;
        EXPECT_TRUE(slotInRange);
        // A failing chunk ends the loop with its exception, and the pool
        // serves the next loop.
        EXPECT_THROW(ParallelChunks(chunks,
                                    [](int64_t c, int) {
                                        if (c == 17) throw std::runtime_error("chunk 17");
                                    }),
                     std::runtime_error);
        std::atomic<int64_t> sum{0};
        ParallelChunks(chunks, [&](int64_t c, int) { sum += c; });
        EXPECT_EQ(sum, chunks * (chunks - 1) / 2);
    }
    // Chunk bounds cover the range without gaps.
    EXPECT_EQ(ChunkCount(10, 32), 1);
    EXPECT_EQ(ChunkCount(65, 32), 3);
    EXPECT_EQ(ChunkBegin(65, 3, 0), 0);
    EXPECT_EQ(ChunkBegin(65, 3, 3), 65);
}

// A random sparse matrix of `rows` x `cols` with about `perRow` entries a
// row, columns unsorted.
RowMatrix RandomMatrix(int32_t rows, int32_t cols, int perRow, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> column(0, cols - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    RowMatrix m;
    m.rows = rows;
    m.cols = cols;
    m.start.push_back(0);
    std::vector<int32_t> row;
    for (int32_t i = 0; i < rows; ++i) {
        row.clear();
        for (int k = 0; k < perRow; ++k) row.push_back(column(random));
        std::sort(row.begin(), row.end());
        row.erase(std::unique(row.begin(), row.end()), row.end());
        std::shuffle(row.begin(), row.end(), random);
        for (const int32_t j : row) {
            m.column.push_back(j);
            m.value.push_back(value(random));
        }
        m.start.push_back(static_cast<int64_t>(m.column.size()));
    }
    return m;
}

Values RandomVector(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Values v(n);
    for (double& e : v) e = uniform(random);
    return v;
}

TEST(ParallelProducts, MatchRowByRowReferences) {
    // Enough rows for several chunks of rows.
    const RowMatrix a = RandomMatrix(50000, 30000, 6, 1);
    const RowMatrix b = RandomMatrix(30000, 7000, 3, 2);
    const Values x = RandomVector(30000, 3), y0 = RandomVector(50000, 4);

    // The reference: each row on its own, entries in stored order.
    std::vector<double> reference(50000);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        double s = 0.0;
        for (int64_t p = a.start[i]; p < a.start[i + 1]; ++p)
            s += a.value[static_cast<std::size_t>(p)] *
                 x[static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)])];
        reference[i] = s;
    }
    Values y, sum = y0, residual;
    a.Multiply(x, y);
    a.MultiplyAdd(x, sum);
    a.Residual(y0, x, residual);
    ASSERT_EQ(y.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(y[i], reference[i]) << i;
        ASSERT_EQ(sum[i], y0[i] + reference[i]) << i;
        ASSERT_EQ(residual[i], y0[i] - reference[i]) << i;
    }

    // A B against sums of products collected entry by entry.
    const RowMatrix c = MultiplyMatrices(a, b);
    ASSERT_EQ(c.rows, a.rows);
    ASSERT_EQ(c.cols, b.cols);
    for (int32_t i = 0; i < a.rows; i += 17) {
        std::map<int32_t, double> expected;
        const auto ui = static_cast<std::size_t>(i);
        for (int64_t p = a.start[ui]; p < a.start[ui + 1]; ++p) {
            const auto k = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
            for (int64_t q = b.start[k]; q < b.start[k + 1]; ++q)
                expected[b.column[static_cast<std::size_t>(q)]] +=
                    a.value[static_cast<std::size_t>(p)] * b.value[static_cast<std::size_t>(q)];
        }
        std::map<int32_t, double> got;
        for (int64_t p = c.start[ui]; p < c.start[ui + 1]; ++p) {
            const int32_t j = c.column[static_cast<std::size_t>(p)];
            ASSERT_EQ(got.count(j), 0u) << "row " << i << " repeats column " << j;
            got[j] = c.value[static_cast<std::size_t>(p)];
        }
        ASSERT_EQ(got.size(), expected.size()) << i;
        for (const auto& [j, v] : expected) EXPECT_NEAR(got[j], v, 1e-14) << i << ", " << j;
    }
}

// A prolongator-like matrix: each row over two random groups of three
// consecutive columns (the modes of an aggregate), so that rows of its
// transpose come in threes over the same columns.
RowMatrix GroupedMatrix(int32_t rows, int32_t groups, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> group(0, groups - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    RowMatrix m;
    m.rows = rows;
    m.cols = 3 * groups;
    m.start.push_back(0);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t g0 = group(random);
        int32_t g1 = group(random);
        if (g1 == g0) g1 = (g0 + 1) % groups;
        for (const int32_t g : {g0, g1}) {
            for (int32_t k = 0; k < 3; ++k) {
                m.column.push_back(3 * g + k);
                m.value.push_back(value(random));
            }
        }
        m.start.push_back(static_cast<int64_t>(m.column.size()));
    }
    return m;
}

TEST(ParallelProducts, TransposeAndGalerkinProductMatchReferences) {
    const RowMatrix p = GroupedMatrix(40000, 1500, 5);
    const RowMatrix a = RandomMatrix(40000, 40000, 3, 6);
    // The transpose holds every entry once, in row order within a column.
    const RowMatrix r = Transpose(p);
    ASSERT_EQ(r.rows, p.cols);
    ASSERT_EQ(r.cols, p.rows);
    ASSERT_EQ(r.Entries(), p.Entries());
    std::vector<int64_t> next(r.start.begin(), r.start.end() - 1);
    for (int32_t i = 0; i < p.rows; ++i) {
        for (int64_t e = p.start[static_cast<std::size_t>(i)];
             e < p.start[static_cast<std::size_t>(i) + 1]; ++e) {
            const auto j = static_cast<std::size_t>(p.column[static_cast<std::size_t>(e)]);
            const auto at = static_cast<std::size_t>(next[j]++);
            ASSERT_EQ(r.column[at], i);
            ASSERT_EQ(r.value[at], p.value[static_cast<std::size_t>(e)]);
        }
    }
    // R A P against the two plain products, row by row and column by
    // column.
    const RowMatrix c = GalerkinProduct(r, a, p);
    const RowMatrix expected = MultiplyMatrices(r, MultiplyMatrices(a, p));
    ASSERT_EQ(c.rows, expected.rows);
    ASSERT_EQ(c.cols, expected.cols);
    ASSERT_EQ(c.Entries(), expected.Entries());
    for (int32_t i = 0; i < c.rows; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        ASSERT_EQ(c.start[ui + 1], expected.start[ui + 1]) << i;
        for (int64_t e = c.start[ui]; e < c.start[ui + 1]; ++e) {
            const auto ue = static_cast<std::size_t>(e);
            ASSERT_EQ(c.column[ue], expected.column[ue]) << i;
            ASSERT_NEAR(c.value[ue], expected.value[ue],
                        1e-12 * (1.0 + std::fabs(expected.value[ue])))
                << i;
        }
    }
}

// Lame's cylinder (plane strain, quarter annulus with rollers, 100 MPa
// inside) with about 68,000 free unknowns: the finest multigrid level is
// swept in three chunks of rows at the same time.
constexpr int kRings = 120, kSpokes = 280;

StressSystem LargeCylinder() {
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, kRings, kSpokes);
    const Formulation f = Formulation::kPlaneStrain;
    StressSystem s = stress_test::SystemOf(m, f, MakeMaterialLaw(stress_test::Steel(), {}, f));
    for (const int32_t k : Column(m, 0)) s.Prescribe(k, 1, 0.0);
    for (const int32_t k : Column(m, m.columns - 1)) s.Prescribe(k, 0, 0.0);
    stress_test::Traction(s, Row(m, 0), 0, 0, 0.15, 0.15, 100e6);
    s.SetMethod(StressSystem::Method::kIterative);
    return s;
}

TEST(ParallelSolve, SameNumbersWithAnyThreadCountAndLamesDisplacement) {
    StressSystem one = LargeCylinder();
    {
        SlotLimit limit(1);
        one.Solve(1e-10);
    }
    StressSystem many = LargeCylinder();
    many.Solve(1e-10);
    ASSERT_GT(many.FreeUnknowns(), 65536);
    EXPECT_EQ(one.Iterations(), many.Iterations());
    EXPECT_LE(many.ResidualRatio(), StressSystem::kIterativeResidual);
    for (int32_t k = 0; k < one.NodeCount(); ++k) {
        ASSERT_EQ(one.U(k), many.U(k)) << k;
        ASSERT_EQ(one.V(k), many.V(k)) << k;
    }
    // u(a) = 9.533e-5 m, the inner ring's radial displacement.
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, kRings, kSpokes);
    double inner = 0;
    for (const int32_t k : Row(m, 0))
        inner += (many.U(k) * many.X(k) + many.V(k) * many.Y(k)) / std::hypot(many.X(k), many.Y(k));
    EXPECT_NEAR(inner / m.columns, 9.533e-5, 1e-3 * 9.533e-5);
    // A multigrid cycle: the iterations do not grow with the mesh.
    EXPECT_LT(many.Iterations(), 60);
}

// The cycle with chunked sweeps is a symmetric positive definite operator:
// v . M^-1 u = u . M^-1 v and u . M^-1 u > 0.
TEST(ParallelSolve, ChunkedCycleIsSymmetricAndPositive) {
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, kRings, kSpokes);
    const Formulation f = Formulation::kPlaneStrain;
    const MaterialLaw law = MakeMaterialLaw(stress_test::Steel(), {}, f);
    const auto n = static_cast<int32_t>(m.x.size());
    // Rollers: y held on the first spoke, x on the last.
    std::vector<int32_t> dof(2 * static_cast<std::size_t>(n), -1);
    LargeVector<int32_t> nodeOf;
    int32_t free = 0;
    for (int32_t k = 0; k < n; ++k) {
        const bool holdY = k % m.columns == 0, holdX = k % m.columns == m.columns - 1;
        if (!holdX) dof[2 * static_cast<std::size_t>(k)] = free++, nodeOf.push_back(k);
        if (!holdY) dof[2 * static_cast<std::size_t>(k) + 1] = free++, nodeOf.push_back(k);
    }
    std::vector<std::map<int32_t, double>> rows(static_cast<std::size_t>(free));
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
                if (r >= 0 && c >= 0) rows[static_cast<std::size_t>(r)][c] += k[a][b];
            }
    }
    RowMatrix a;
    a.rows = a.cols = free;
    a.start.push_back(0);
    for (const auto& row : rows) {
        for (const auto& [c, v] : row) {
            a.column.push_back(c);
            a.value.push_back(v);
        }
        a.start.push_back(static_cast<int64_t>(a.column.size()));
    }
    rows = {};
    Values modes;
    for (int32_t d = 0; d < free; ++d) {
        const auto node = static_cast<std::size_t>(nodeOf[static_cast<std::size_t>(d)]);
        const bool isX = dof[2 * node] == d;
        modes.insert(modes.end(), {isX ? 1.0 : 0.0, isX ? 0.0 : 1.0, isX ? -m.y[node] : m.x[node]});
    }
    AggregationPreconditioner amg;
    ASSERT_TRUE(amg.Build(a, nodeOf, n, modes));
    ASSERT_GT(amg.LevelSize(0), 65536);

    const Values u = RandomVector(static_cast<std::size_t>(free), 11);
    const Values v = RandomVector(static_cast<std::size_t>(free), 12);
    Values mu, mv;
    amg.Apply(u, mu);
    amg.Apply(v, mv);
    double vmu = 0, umv = 0, umu = 0, scale = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        vmu += v[i] * mu[i];
        umv += u[i] * mv[i];
        umu += u[i] * mu[i];
        scale += std::fabs(v[i] * mu[i]) + std::fabs(u[i] * mv[i]);
    }
    EXPECT_NEAR(vmu, umv, 1e-12 * scale);
    EXPECT_GT(umu, 0.0);
    // And it is the same operator with one thread.
    SlotLimit limit(1);
    Values again;
    amg.Apply(u, again);
    for (std::size_t i = 0; i < u.size(); ++i) ASSERT_EQ(again[i], mu[i]) << i;
}

}  // namespace
