// The circuit's conductance matrix: factorization in minimum-degree order
// and substitution, checked against a dense Gaussian elimination of the same
// matrix (ladders, stars, two separate parts), the elimination order of a
// star, and the refusal of a singular matrix.

#include "solver/circuit_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "solver/coupled_circuit.h"
#include "solver/solver.h"

namespace {

using SolverSpace::CircuitJunction;
using SolverSpace::CircuitMatrix;

struct Coupling {
    int a, b;
    double conductance;  // the branch conductance g: K gets -g off the diagonal
};

struct MatrixCase {
    const char* name;
    int size;
    std::vector<Coupling> couplings;
    std::vector<double> leak;  // conductance of each row to the (eliminated) ground
};

// Dense K of the case: diagonal = sum of the row's conductances + leak.
std::vector<std::vector<double>> DenseOf(const MatrixCase& c) {
    const auto n = static_cast<std::size_t>(c.size);
    std::vector<std::vector<double>> k(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) k[i][i] = c.leak[i];
    for (const Coupling& g : c.couplings) {
        const auto a = static_cast<std::size_t>(g.a), b = static_cast<std::size_t>(g.b);
        k[a][a] += g.conductance;
        k[b][b] += g.conductance;
        k[a][b] -= g.conductance;
        k[b][a] -= g.conductance;
    }
    return k;
}

// Gaussian elimination with partial pivoting.
std::vector<double> DenseMatrixSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t best = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[best][col])) best = r;
        std::swap(a[col], a[best]);
        std::swap(b[col], b[best]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            for (std::size_t k = col; k < n; ++k) a[r][k] -= f * a[col][k];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> x(n);
    for (std::size_t r = n; r-- > 0;) {
        double s = b[r];
        for (std::size_t k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

// Junctions and their matrix for a case, assembled as the circuit does.
struct Built {
    std::deque<CircuitJunction> junctions;
    std::vector<CircuitJunction*> rows;
    std::unique_ptr<CircuitMatrix> matrix;
};

void Build(const MatrixCase& c, Built& out) {
    for (int i = 0; i < c.size; ++i) {
        CircuitJunction& j = out.junctions.emplace_back();
        j.index = i;
        j.netNumber = i + 1;
        j.diagonal = c.leak[static_cast<std::size_t>(i)];
        out.rows.push_back(&j);
    }
    out.matrix = std::make_unique<CircuitMatrix>(out.rows);
    for (const Coupling& g : c.couplings) {
        out.rows[static_cast<std::size_t>(g.a)]->diagonal += g.conductance;
        out.rows[static_cast<std::size_t>(g.b)]->diagonal += g.conductance;
        out.matrix->AddCoupling(*out.rows[static_cast<std::size_t>(g.a)],
                                *out.rows[static_cast<std::size_t>(g.b)], -g.conductance);
    }
}

std::vector<MatrixCase> Cases() {
    std::vector<MatrixCase> cases;
    {
        // A ladder: series resistors along a chain, each rung to ground.
        MatrixCase c{"ladder of 8", 8, {}, {}};
        for (int i = 0; i + 1 < 8; ++i) c.couplings.push_back({i, i + 1, 1.0 + 0.5 * i});
        for (int i = 0; i < 8; ++i) c.leak.push_back(0.1 * (i + 1));
        cases.push_back(c);
    }
    {
        // A ladder with cross links: fill-in happens.
        MatrixCase c{"ladder with crossings", 6, {}, {0.3, 0, 0, 0, 0, 0.7}};
        for (int i = 0; i + 1 < 6; ++i) c.couplings.push_back({i, i + 1, 2.0});
        c.couplings.push_back({0, 3, 0.5});
        c.couplings.push_back({1, 4, 0.25});
        c.couplings.push_back({2, 5, 4.0});
        cases.push_back(c);
    }
    {
        // A star: the centre (row 0) couples to every leaf.
        MatrixCase c{"star of 6 leaves", 7, {}, {0.5, 1, 0, 2, 0, 3, 0}};
        for (int i = 1; i < 7; ++i) c.couplings.push_back({0, i, static_cast<double>(i)});
        cases.push_back(c);
    }
    {
        // Two separate parts, each with its own path to ground.
        MatrixCase c{"two separate parts",
                     6,
                     {{0, 1, 1.0}, {1, 2, 3.0}, {3, 4, 10.0}, {4, 5, 0.1}, {3, 5, 2.0}},
                     {1.0, 0, 0, 0, 0.5, 0}};
        cases.push_back(c);
    }
    return cases;
}

TEST(CircuitMatrix, SolveMatchesADenseSolve) {
    for (const MatrixCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Built built;
        Build(c, built);
        std::vector<double> b;
        for (int i = 0; i < c.size; ++i) b.push_back(std::sin(1.0 + i) * (i % 3 == 0 ? 2 : -1));
        const std::vector<double> expected = DenseMatrixSolve(DenseOf(c), b);
        built.matrix->Factorize();
        EXPECT_EQ(built.matrix->EliminationOrder().size(), static_cast<std::size_t>(c.size));
        // Two right sides through one factor: the factor is reusable.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            for (int i = 0; i < c.size; ++i)
                built.rows[static_cast<std::size_t>(i)]->value =
                    (pass + 1) * b[static_cast<std::size_t>(i)];
            built.matrix->Solve();
            for (int i = 0; i < c.size; ++i)
                EXPECT_NEAR(built.rows[static_cast<std::size_t>(i)]->value,
                            (pass + 1) * expected[static_cast<std::size_t>(i)], 1e-12)
                    << "row " << i;
        }
    }
}

TEST(CircuitMatrix, StarEliminatesLeavesFirstWithoutFillIn) {
    const MatrixCase star = Cases()[2];
    Built built;
    Build(star, built);
    EXPECT_EQ(built.matrix->Degree(*built.rows[0]), 6u);
    built.matrix->Factorize();
    const auto& order = built.matrix->EliminationOrder();
    ASSERT_EQ(order.size(), 7u);
    // Leaves of degree 1 go first, in row order; the centre waits until it
    // is down to one leaf (then the earlier row of the tie goes first).
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(order[i], built.rows[i + 1]);
    EXPECT_EQ(order[5], built.rows[0]);
    EXPECT_EQ(order[6], built.rows[6]);
    EXPECT_EQ(built.matrix->FillIn(), 0u);
}

TEST(CircuitMatrix, AddCouplingAccumulatesOneEntryPerPair) {
    Built built;
    Build({"pair", 2, {}, {1, 1}}, built);
    built.matrix->AddCoupling(*built.rows[0], *built.rows[1], -1.0);
    built.matrix->AddCoupling(*built.rows[1], *built.rows[0], -0.5);
    EXPECT_EQ(built.matrix->Degree(*built.rows[0]), 1u);
    EXPECT_DOUBLE_EQ(built.matrix->Entry(*built.rows[0], *built.rows[1]), -1.5);
    EXPECT_DOUBLE_EQ(built.matrix->Entry(*built.rows[1], *built.rows[0]), -1.5);
}

TEST(CircuitMatrix, SingularMatrixIsRefused) {
    struct Row {
        const char* name;
        MatrixCase matrix;
    };
    const Row rows[] = {
        // A row without any conductance.
        {"zero row", {"", 2, {{0, 0, 0.0}}, {1.0, 0.0}}},
        // Two rows joined to each other but to nothing else: the second
        // pivot vanishes by cancellation.
        {"floating pair", {"", 3, {{1, 2, 3.0}}, {1.0, 0.0, 0.0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MatrixCase c = row.matrix;
        c.couplings.erase(std::remove_if(c.couplings.begin(), c.couplings.end(),
                                         [](const Coupling& g) { return g.a == g.b; }),
                          c.couplings.end());
        Built built;
        Build(c, built);
        try {
            built.matrix->Factorize();
            ADD_FAILURE() << "a singular matrix was factorized";
        } catch (const SolverSpace::SolverTextError& e) {
            EXPECT_NE(std::string(e.what()).find("circuit node"), std::string::npos) << e.what();
        }
    }
    // A pivot that is not a number is refused the same way.
    Built built;
    Build({"", 1, {}, {std::nan("")}}, built);
    EXPECT_THROW(built.matrix->Factorize(), SolverSpace::SolverTextError);
}

}  // namespace
