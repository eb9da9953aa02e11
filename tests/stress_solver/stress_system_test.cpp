// The stress system and its sparse factorisation against independent
// answers: a dense solve, the patch test (uniform stress reproduced exactly
// on a distorted mesh), free thermal expansion, rigid-body motions in polar
// frames and through springs, Lame's thick cylinder in plane stress, plane
// strain and axisymmetric form with second-order convergence; and the
// refusals: supports that leave a rigid-body motion free, a hinge, material
// data no stable material has, values that are not numbers, a stop.

#include "solver/stress/stress_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solver/solver.h"
#include "solver/stress/sparse_ldlt.h"
#include "tests/stress_solver/stress_test_meshes.h"

namespace {

using namespace SolverSpaceStress;
using stress_test::Mesh;

// ---------------------------------------------------------------------------
// SparseLdlt against a dense elimination.

std::vector<double> DenseReferenceSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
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

UpperColumns UpperOf(const std::vector<std::vector<double>>& a) {
    UpperColumns u;
    u.n = static_cast<int32_t>(a.size());
    u.start.push_back(0);
    for (std::size_t k = 0; k < a.size(); ++k) {
        for (std::size_t i = 0; i <= k; ++i) {
            if (a[i][k] == 0.0) continue;
            u.index.push_back(static_cast<int32_t>(i));
            u.value.push_back(a[i][k]);
        }
        u.start.push_back(static_cast<int64_t>(u.index.size()));
    }
    return u;
}

TEST(SparseLdlt, MatchesADenseSolveInNestedDissectionOrder) {
    // A grid graph of 9 x 7 nodes with random positive couplings, made
    // diagonally dominant, permuted by the dissection order of the grid.
    const int nx = 9, ny = 7, n = nx * ny;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> weight(0.1, 2.0);
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<double> x(n), y(n);
    std::vector<int64_t> offsets{0};
    std::vector<int32_t> adjacency;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int k = j * nx + i;
            x[k] = i;
            y[k] = j;
            const int neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i + 1, j + 1}};
            for (const auto& nb : neighbours) {
                if (nb[0] < 0 || nb[0] >= nx || nb[1] < 0 || nb[1] >= ny) continue;
                adjacency.push_back(nb[1] * nx + nb[0]);
            }
            offsets.push_back(static_cast<int64_t>(adjacency.size()));
        }
    }
    for (int k = 0; k < n; ++k) {
        for (int64_t p = offsets[k]; p < offsets[k + 1]; ++p) {
            const int m = adjacency[p];
            if (a[k][m] != 0.0) continue;
            const double w = weight(random);
            a[k][m] = a[m][k] = -w;
            a[k][k] += w;
            a[m][m] += w;
        }
        a[k][k] += 0.01;
    }
    // The graph must be symmetric for the dissection.
    std::vector<std::vector<int32_t>> lists(n);
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m)
            if (m != k && a[k][m] != 0.0) lists[k].push_back(m);
    offsets.assign(1, 0);
    adjacency.clear();
    for (const auto& l : lists) {
        adjacency.insert(adjacency.end(), l.begin(), l.end());
        offsets.push_back(static_cast<int64_t>(adjacency.size()));
    }
    const std::vector<int32_t> order = NestedDissection(x, y, offsets, adjacency);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
    std::vector<int> seen(n, 0);
    for (const int32_t k : order) ++seen[k];
    for (int k = 0; k < n; ++k) EXPECT_EQ(seen[k], 1) << k;

    std::vector<std::vector<double>> permuted(n, std::vector<double>(n));
    std::vector<double> b(n), pb(n);
    for (int k = 0; k < n; ++k) b[k] = std::sin(0.3 * k) + 0.5;
    for (int r = 0; r < n; ++r) {
        pb[r] = b[order[r]];
        for (int c = 0; c < n; ++c) permuted[r][c] = a[order[r]][order[c]];
    }
    SparseLdlt factor;
    ASSERT_EQ(factor.Factorize(UpperOf(permuted)), SparseLdlt::Status::kFactored);
    std::vector<double> solution = pb;
    factor.Solve(solution);
    const std::vector<double> dense = DenseReferenceSolve(a, b);
    for (int r = 0; r < n; ++r) EXPECT_NEAR(solution[r], dense[order[r]], 1e-10) << r;
}

// A long factorisation asks its poll now and then, and a poll that throws
// abandons it.
TEST(SparseLdlt, PollsAndCanBeAbandoned) {
    const int32_t n = 3 * SparseLdlt::kPollColumns;
    UpperColumns a;
    a.n = n;
    for (int32_t k = 0; k < n; ++k) {
        a.start.push_back(static_cast<int64_t>(a.index.size()));
        if (k > 0) {
            a.index.push_back(k - 1);
            a.value.push_back(-1.0);
        }
        a.index.push_back(k);
        a.value.push_back(2.5);
    }
    a.start.push_back(static_cast<int64_t>(a.index.size()));
    SparseLdlt factor;
    int polls = 0;
    EXPECT_EQ(factor.Factorize(a, [&polls] { ++polls; }), SparseLdlt::Status::kFactored);
    EXPECT_EQ(polls, 3);
    struct Stop {};
    EXPECT_THROW(factor.Factorize(a, [] { throw Stop{}; }), Stop);
}

TEST(SparseLdlt, RefusesSingularIndefiniteAndNonFiniteMatrices) {
    struct Row {
        const char* name;
        std::vector<std::vector<double>> a;
        SparseLdlt::Status status;
        int32_t column;
    };
    const double nan = std::nan("");
    const Row rows[] = {
        {"positive definite",
         {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}},
         SparseLdlt::Status::kFactored,
         -1},
        {"singular (free chain)",
         {{1, -1, 0}, {-1, 2, -1}, {0, -1, 1}},
         SparseLdlt::Status::kNotPositive,
         2},
        {"indefinite", {{1, 2}, {2, 1}}, SparseLdlt::Status::kNotPositive, 1},
        {"zero diagonal", {{0, 0}, {0, 1}}, SparseLdlt::Status::kNotPositive, 0},
        {"not a number", {{1, nan}, {nan, 1}}, SparseLdlt::Status::kNotFinite, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SparseLdlt factor;
        EXPECT_EQ(factor.Factorize(UpperOf(row.a)), row.status);
        EXPECT_EQ(factor.FailedColumn(), row.column);
    }
}

// ---------------------------------------------------------------------------
// The stress system.

using stress_test::Column;
using stress_test::Row;
using stress_test::SystemOf;
using stress_test::Traction;

// Uniaxial 100 MPa along x on a distorted mesh of a 1 x 0.5 plate: the
// constant-strain triangles reproduce the uniform strain exactly,
// eps_x = 5.0e-4 and eps_y = -1.5e-4 in plane stress, and the plane-strain
// values (1 - nu^2) / E and -nu (1 + nu) / E times the stress.
TEST(StressSystem, PatchTestReproducesUniformStressExactly) {
    struct Case {
        const char* name;
        Formulation formulation;
        double ex, ey;
    };
    // The label's constants are floats: E = 2e11 and nu = 0.3 to 8 digits.
    const double nu = static_cast<double>(0.3f), e = static_cast<double>(200e9f);
    const double strain = 100e6 / e;
    EXPECT_NEAR(strain, 5.0e-4, 5e-11);
    EXPECT_NEAR(-nu * strain, -1.5e-4, 5e-11);
    const Case cases[] = {
        {"plane stress", Formulation::kPlaneStress, strain, -nu * strain},
        {"plane strain", Formulation::kPlaneStrain, (1 - nu * nu) * strain,
         -nu * (1 + nu) * strain},
    };
    const Mesh m = stress_test::Rectangle(0, 1, 0, 0.5, 8, 5, 0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StressSystem s =
            SystemOf(m, c.formulation, MakeMaterialLaw(stress_test::Steel(), {}, c.formulation));
        for (const int32_t node : Column(m, 0)) s.Prescribe(node, 0, 0.0);
        s.Prescribe(m.At(0, 0), 1, 0.0);
        Traction(s, Column(m, m.columns - 1), 100e6, 0, 0.5, 0.25);
        s.Solve(1e-17);
        for (int32_t k = 0; k < s.NodeCount(); ++k) {
            EXPECT_NEAR(s.U(k), c.ex * s.X(k), 1e-16) << k;
            EXPECT_NEAR(s.V(k), c.ey * s.Y(k), 1e-16) << k;
        }
        EXPECT_EQ(s.FreeUnknowns(), 2 * s.NodeCount() - m.rows - 1);
    }
}

// A body held at a pin and a roller, heated uniformly: it expands freely
// (u = alpha T x) and holds no stress.
TEST(StressSystem, FreeThermalExpansionLeavesNoStress) {
    const Mesh m = stress_test::Rectangle(0, 0.4, 0, 0.2, 6, 4, 0.25);
    const std::array<float, 3> alpha{1.2e-5f, 1.2e-5f, 1.2e-5f};
    const double t = 150.0, a = static_cast<double>(alpha[0]) * t;
    const MaterialLaw law = MakeMaterialLaw(stress_test::Steel(), alpha, Formulation::kPlaneStress);
    StressSystem s = SystemOf(m, Formulation::kPlaneStress, law, t);
    s.Prescribe(m.At(0, 0), 0, 0.0);
    s.Prescribe(m.At(0, 0), 1, 0.0);
    s.Prescribe(m.At(m.columns - 1, 0), 1, 0.0);
    s.Solve(1e-17);
    for (int32_t k = 0; k < s.NodeCount(); ++k) {
        EXPECT_NEAR(s.U(k), a * s.X(k), 1e-15);
        EXPECT_NEAR(s.V(k), a * s.Y(k), 1e-15);
    }
    for (const auto& tri : m.triangles) {
        Triangle geometry;
        ElementVector u{};
        for (int i = 0; i < 3; ++i) {
            geometry.x[i] = s.X(tri[i]);
            geometry.y[i] = s.Y(tri[i]);
            u[2 * i] = s.U(tri[i]);
            u[2 * i + 1] = s.V(tri[i]);
        }
        const auto sigma = TriangleStress(geometry, law, u, t, Formulation::kPlaneStress);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sigma[c], 0.0, 1e-3);  // Pa, of ~3.4e8 held back
    }
}

// Polar prescribed values and polar springs that amount to one Cartesian
// translation move the whole body by it, inner nodes included.
TEST(StressSystem, PolarFramesAndSpringsCarryRigidTranslation) {
    const Mesh m = stress_test::Rectangle(0.5, 1.0, 0.2, 0.6, 5, 4, 0.2);
    const double dx = 1e-3, dy = -2e-3;
    const MaterialLaw law = MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress);
    const auto polar = [&](const StressSystem& s, int32_t node, double& radial,
                           double& tangential) {
        const double r = std::hypot(s.X(node), s.Y(node));
        const double c = s.X(node) / r, sn = s.Y(node) / r;
        radial = c * dx + sn * dy;
        tangential = -sn * dx + c * dy;
    };
    {
        SCOPED_TRACE("polar prescribed boundary");
        StressSystem s = SystemOf(m, Formulation::kPlaneStress, law);
        std::vector<int32_t> boundary = Row(m, 0);
        for (const int32_t k : Row(m, m.rows - 1)) boundary.push_back(k);
        for (const int32_t k : Column(m, 0)) boundary.push_back(k);
        for (const int32_t k : Column(m, m.columns - 1)) boundary.push_back(k);
        for (const int32_t node : boundary) {
            double radial, tangential;
            polar(s, node, radial, tangential);
            s.SetPolarFrame(node);
            s.Prescribe(node, 0, radial);
            s.Prescribe(node, 1, tangential);
        }
        s.Solve(1e-17);
        for (int32_t k = 0; k < s.NodeCount(); ++k) {
            EXPECT_NEAR(s.U(k), dx, 1e-15);
            EXPECT_NEAR(s.V(k), dy, 1e-15);
        }
    }
    {
        SCOPED_TRACE("polar springs at three corners");
        StressSystem s = SystemOf(m, Formulation::kPlaneStress, law);
        for (const int32_t node : {m.At(0, 0), m.At(m.columns - 1, 0), m.At(0, m.rows - 1)}) {
            double radial, tangential;
            polar(s, node, radial, tangential);
            s.AddSpring(node, true, 1e9, radial, 3e9, tangential);
        }
        EXPECT_EQ(s.FreeMotion(), "");
        s.Solve(1e-17);
        for (int32_t k = 0; k < s.NodeCount(); ++k) {
            EXPECT_NEAR(s.U(k), dx, 1e-14);
            EXPECT_NEAR(s.V(k), dy, 1e-14);
        }
    }
}

// Supports that leave a rigid-body motion free are refused before any
// factorisation, with the motion named; sufficient ones are accepted.
TEST(StressSystem, SupportsMustPreventEveryRigidMotion) {
    struct Hold {
        int32_t i, j;  // grid position
        int component;
        bool polar;
    };
    struct Case {
        const char* name;
        Formulation formulation;
        std::vector<Hold> holds;
        const char* refusal;  // nullptr: accepted
    };
    // The plate [1, 2] x [0, 1], 4 x 4 cells.
    const Case cases[] = {
        {"nothing", Formulation::kPlaneStress, {}, "can "},
        {"one pin", Formulation::kPlaneStress, {{0, 0, 0, false}, {0, 0, 1, false}}, "turn about"},
        {"pin and roller",
         Formulation::kPlaneStress,
         {{0, 0, 0, false}, {0, 0, 1, false}, {4, 0, 1, false}},
         nullptr},
        {"two rollers in y: slides along x",
         Formulation::kPlaneStress,
         {{0, 0, 1, false}, {4, 0, 1, false}},
         "move along the direction (1, 0)"},
        {"rollers in x on one vertical line",
         Formulation::kPlaneStress,
         {{0, 0, 0, false}, {0, 2, 0, false}, {0, 4, 0, false}},
         "move along the direction (0, 1)"},
        {"pin and a roller pointing at it",
         Formulation::kPlaneStress,
         {{0, 0, 0, false}, {0, 0, 1, false}, {4, 0, 0, false}},
         "turn about (1, 0)"},
        {"three x rollers at different heights and one y",
         Formulation::kPlaneStrain,
         {{0, 0, 0, false}, {0, 4, 0, false}, {2, 2, 1, false}},
         nullptr},
        {"radial holds towards the origin from a line",
         Formulation::kPlaneStress,
         {{0, 0, 0, true}, {0, 2, 0, true}, {0, 4, 0, true}},
         "turn about (0, 0)"},
        {"axisymmetric: radial holds only",
         Formulation::kAxisymmetric,
         {{0, 0, 1, false}, {4, 4, 1, false}},
         "along the axis"},
        {"axisymmetric: one axial hold", Formulation::kAxisymmetric, {{2, 2, 0, false}}, nullptr},
    };
    const Mesh m = stress_test::Rectangle(1, 2, 0, 1, 4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = c.formulation == Formulation::kAxisymmetric
                              ? stress_test::Rectangle(0, 1, 1, 2, 4, 4)
                              : m;
        StressSystem s =
            SystemOf(mesh, c.formulation, MakeMaterialLaw(stress_test::Steel(), {}, c.formulation));
        for (const Hold& h : c.holds) {
            if (h.polar) s.SetPolarFrame(mesh.At(h.i, h.j));
            s.Prescribe(mesh.At(h.i, h.j), h.component, 0.0);
        }
        Traction(s, Column(mesh, mesh.columns - 1), 1e6, 2e6, 0, 0);
        const std::string refusal = s.FreeMotion();
        if (c.refusal == nullptr) {
            EXPECT_EQ(refusal, "");
            EXPECT_NO_THROW(s.Solve(1e-17));
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
            try {
                s.Solve(1e-17);
                ADD_FAILURE() << "solved";
            } catch (const SolverSpace::SolverTextError& e) {
                EXPECT_EQ(std::string(e.what()), refusal);
            }
        }
    }
}

// Two bodies: the held one does not hold the other.
TEST(StressSystem, EveryBodyNeedsItsOwnSupports) {
    Mesh m = stress_test::Rectangle(0, 1, 0, 1, 2, 2);
    const Mesh second = stress_test::Rectangle(3, 4, 0, 1, 2, 2);
    const auto offset = static_cast<int32_t>(m.x.size());
    m.x.insert(m.x.end(), second.x.begin(), second.x.end());
    m.y.insert(m.y.end(), second.y.begin(), second.y.end());
    for (auto t : second.triangles)
        m.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    StressSystem s = SystemOf(m, Formulation::kPlaneStress,
                              MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress));
    s.Prescribe(0, 0, 0);
    s.Prescribe(0, 1, 0);
    s.Prescribe(2, 1, 0);
    const std::string refusal = s.FreeMotion();
    EXPECT_NE(refusal.find("around (3.5, 0.5)"), std::string::npos) << refusal;
}

// A hinge passes the rigid-body check (both blocks form one body with enough
// supports) but the elimination meets the free turn and refuses it.
TEST(StressSystem, HingeAndUnstableMaterialAreRefusedByTheFactorisation) {
    Mesh m = stress_test::Rectangle(0, 1, 0, 1, 2, 2);
    // A second square sharing only the corner (1, 1).
    const Mesh second = stress_test::Rectangle(1, 2, 1, 2, 2, 2);
    const auto offset = static_cast<int32_t>(m.x.size());
    m.x.insert(m.x.end(), second.x.begin(), second.x.end());
    m.y.insert(m.y.end(), second.y.begin(), second.y.end());
    const int32_t corner = m.At(2, 2);
    for (auto t : second.triangles) {
        std::array<int32_t, 3> shifted{};
        for (int i = 0; i < 3; ++i) shifted[i] = t[i] == 0 ? corner : t[i] + offset;
        m.triangles.push_back(shifted);
    }
    const MaterialLaw steel = MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress);
    StressSystem hinge = SystemOf(m, Formulation::kPlaneStress, steel);
    hinge.Prescribe(0, 0, 0);
    hinge.Prescribe(0, 1, 0);
    hinge.Prescribe(2, 1, 0);
    // The second square's own corner record, replaced by the shared one.
    hinge.Prescribe(offset, 0, 0);
    hinge.Prescribe(offset, 1, 0);
    hinge.AddForce(offset + 8, 1e3, 0);
    EXPECT_EQ(hinge.FreeMotion(), "");
    try {
        hinge.Solve(1e-17);
        ADD_FAILURE() << "solved";
    } catch (const SolverSpace::SolverTextError& e) {
        EXPECT_NE(std::string(e.what()).find("not stiff"), std::string::npos) << e.what();
    }

    // Poisson's ratio above 1/2 in plane strain: no stable material.
    const Mesh plate = stress_test::Rectangle(0, 1, 0, 1, 3, 3);
    const float nu = 0.6f;
    const ElasticityData unstable{1e9f, 1e9f, 1e9f, nu, nu, nu, static_cast<float>(1e9 / 3.2)};
    StressSystem bad = SystemOf(plate, Formulation::kPlaneStrain,
                                MakeMaterialLaw(unstable, {}, Formulation::kPlaneStrain));
    for (const int32_t k : Column(plate, 0)) {
        bad.Prescribe(k, 0, 0);
        bad.Prescribe(k, 1, 0);
    }
    bad.AddForce(plate.At(3, 3), 1e3, 0);
    EXPECT_THROW(bad.Solve(1e-17), SolverSpace::SolverTextError);

    // A modulus that is not a number.
    const ElasticityData broken{std::nanf(""), 1e9f, 1e9f, 0.3f, 0.3f, 0.3f, 4e8f};
    StressSystem nan = SystemOf(plate, Formulation::kPlaneStress,
                                MakeMaterialLaw(broken, {}, Formulation::kPlaneStress));
    for (const int32_t k : Column(plate, 0)) {
        nan.Prescribe(k, 0, 0);
        nan.Prescribe(k, 1, 0);
    }
    EXPECT_THROW(nan.Solve(1e-17), SolverSpace::SolverTextError);
}

TEST(StressSystem, DegenerateTriangleAndStopAreReported) {
    StressSystem s(Formulation::kPlaneStress, {0, 1, 2}, {0, 0, 0});
    EXPECT_THROW(s.AddTriangle({0, 1, 2},
                               MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress),
                               0, 0, 0),
                 SolverSpace::SolverTextError);

    const Mesh m = stress_test::Rectangle(0, 1, 0, 1, 3, 3);
    StressSystem t = SystemOf(m, Formulation::kPlaneStress,
                              MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress));
    for (const int32_t k : Column(m, 0)) t.Prescribe(k, 0, 0), t.Prescribe(k, 1, 0);
    int polls = 0;
    EXPECT_THROW(t.Solve(1e-17,
                         [&polls] {
                             if (++polls == 2) throw SolverSpace::SolverMessageError{0};
                         }),
                 SolverSpace::SolverMessageError);
}

// Every node prescribed: nothing to solve, the prescribed values stand.
// A load that is not a number fails with message 3085, nothing kept.
TEST(StressSystem, NothingFreeAndLoadsThatAreNotNumbers) {
    const Mesh m = stress_test::Rectangle(0, 1, 0, 1, 2, 2);
    const MaterialLaw steel = MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStress);
    StressSystem s = SystemOf(m, Formulation::kPlaneStress, steel);
    for (int32_t k = 0; k < s.NodeCount(); ++k) {
        s.Prescribe(k, 0, 1e-3 * s.X(k));
        s.Prescribe(k, 1, -2e-3);
    }
    s.Solve(1e-30);
    EXPECT_EQ(s.FreeUnknowns(), 0);
    for (int32_t k = 0; k < s.NodeCount(); ++k) {
        EXPECT_EQ(s.U(k), 1e-3 * s.X(k));
        EXPECT_EQ(s.V(k), -2e-3);
    }

    StressSystem bad = SystemOf(m, Formulation::kPlaneStress, steel);
    for (const int32_t k : Column(m, 0)) bad.Prescribe(k, 0, 0), bad.Prescribe(k, 1, 0);
    bad.AddForce(m.At(2, 2), std::nan(""), 0);
    try {
        bad.Solve(1e-17);
        ADD_FAILURE() << "solved";
    } catch (const SolverSpace::SolverMessageError& e) {
        EXPECT_EQ(e.id, 3085);
    }
}

// ---------------------------------------------------------------------------
// Lame's thick cylinder, a = 0.1 m, b = 0.2 m, inner pressure 100 MPa,
// E = 200 GPa, nu = 0.3: u(a) = 9.533e-5 m in plane strain and 9.833e-5 m in
// plane stress. Linear triangles converge in the displacement with order 2.

double LameRadialDisplacement(double r, bool planeStrain) {
    const double a = 0.1, b = 0.2, p = 100e6, e = 200e9, nu = static_cast<double>(0.3f);
    const double k = p * a * a / (e * (b * b - a * a));
    return planeStrain ? k * (1 + nu) * ((1 - 2 * nu) * r + b * b / r)
                       : k * ((1 - nu) * r + (1 + nu) * b * b / r);
}

// The largest error of the radial displacement over all nodes of a quarter
// annulus held by its symmetry planes.
double PlaneLameError(Formulation f, int n, double* innerMean = nullptr) {
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, n, 2 * n);
    StressSystem s = SystemOf(m, f, MakeMaterialLaw(stress_test::Steel(), {}, f));
    for (const int32_t k : Column(m, 0)) s.Prescribe(k, 1, 0.0);  // theta = 0: v = 0
    for (const int32_t k : Column(m, m.columns - 1)) s.Prescribe(k, 0, 0.0);
    Traction(s, Row(m, 0), 0, 0, 0.15, 0.15, 100e6);
    s.Solve(1e-17);
    double worst = 0, inner = 0;
    for (int32_t k = 0; k < s.NodeCount(); ++k) {
        const double r = std::hypot(s.X(k), s.Y(k));
        const double ur = (s.U(k) * s.X(k) + s.V(k) * s.Y(k)) / r;
        worst = std::max(worst, std::fabs(ur - LameRadialDisplacement(r, f == Formulation::kPlaneStrain)));
    }
    for (const int32_t k : Row(m, 0))
        inner += (s.U(k) * s.X(k) + s.V(k) * s.Y(k)) / std::hypot(s.X(k), s.Y(k));
    if (innerMean != nullptr) *innerMean = inner / m.columns;
    return worst;
}

TEST(StressSystem, LameCylinderPlaneStrainAndPlaneStress) {
    EXPECT_NEAR(LameRadialDisplacement(0.1, true), 9.533e-5, 5e-9);
    EXPECT_NEAR(LameRadialDisplacement(0.1, false), 9.833e-5, 5e-9);
    struct Case {
        const char* name;
        Formulation formulation;
        double innerDisplacement;
    };
    const Case cases[] = {{"plane strain", Formulation::kPlaneStrain, 9.533e-5},
                          {"plane stress", Formulation::kPlaneStress, 9.833e-5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double mean = 0;
        const double coarse = PlaneLameError(c.formulation, 4);
        const double fine = PlaneLameError(c.formulation, 8);
        const double finest = PlaneLameError(c.formulation, 16, &mean);
        EXPECT_NEAR(mean, c.innerDisplacement, 2e-3 * c.innerDisplacement);
        // Order 2: each halving of the mesh size divides the error by about 4.
        EXPECT_GT(coarse / fine, 3.3);
        EXPECT_GT(fine / finest, 3.5);
        EXPECT_LT(finest, 3e-3 * c.innerDisplacement);
    }
}

// The same cylinder as an axisymmetric body held at both ends along the
// axis is in plane strain: u(a) = 9.533e-5 m, again with order 2.
double AxisymmetricLameError(int n, double* inner) {
    const Mesh m = stress_test::Rectangle(0, 0.05, 0.1, 0.2, n, 2 * n);
    StressSystem s =
        SystemOf(m, Formulation::kAxisymmetric,
                 MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kAxisymmetric));
    for (const int32_t k : Column(m, 0)) s.Prescribe(k, 0, 0.0);
    for (const int32_t k : Column(m, m.columns - 1)) s.Prescribe(k, 0, 0.0);
    Traction(s, Row(m, 0), 0, 0, 0.025, 0.15, 100e6);
    s.Solve(1e-17);
    double worst = 0;
    for (int32_t k = 0; k < s.NodeCount(); ++k) {
        EXPECT_NEAR(s.U(k), 0.0, 1e-2 * 9.533e-5);
        worst = std::max(worst, std::fabs(s.V(k) - LameRadialDisplacement(s.Y(k), true)));
    }
    *inner = s.V(m.At(n / 2, 0));
    return worst;
}

TEST(StressSystem, LameCylinderAxisymmetric) {
    double inner = 0;
    const double coarse = AxisymmetricLameError(2, &inner);
    const double fine = AxisymmetricLameError(4, &inner);
    const double finest = AxisymmetricLameError(8, &inner);
    EXPECT_NEAR(inner, 9.533e-5, 1e-3 * 9.533e-5);
    EXPECT_GT(coarse / fine, 3.3);
    EXPECT_GT(fine / finest, 3.5);
}

// Precision level 2 asks for a squared residual ratio of 1e-30, beyond
// double arithmetic on most systems: the solve ends at its rounding limit
// with a small residual instead of running on.
TEST(StressSystem, HighestPrecisionEndsAtTheRoundingLimit) {
    const Mesh m = stress_test::QuarterAnnulus(0.1, 0.2, 10, 20);
    StressSystem s = SystemOf(m, Formulation::kPlaneStrain,
                              MakeMaterialLaw(stress_test::Steel(), {}, Formulation::kPlaneStrain));
    for (const int32_t k : Column(m, 0)) s.Prescribe(k, 1, 0.0);
    for (const int32_t k : Column(m, m.columns - 1)) s.Prescribe(k, 0, 0.0);
    Traction(s, Row(m, 0), 0, 0, 0.15, 0.15, 100e6);
    s.Solve(1e-30);
    EXPECT_LT(s.ResidualRatio(), StressSystem::kAttainableResidual);
    EXPECT_NEAR((s.U(m.At(0, 0)) * s.X(m.At(0, 0))) / 0.1, LameRadialDisplacement(0.1, true), 1e-2 * 9.5e-5);
}

}  // namespace
