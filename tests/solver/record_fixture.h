#pragma once
// Hand-built solver records for the elimination and iteration tests: a
// symmetric sparse matrix stored as coupling rings on bare unknowns, random
// sparse symmetric positive-definite matrices, and a small dense Cholesky
// solver that serves as the independent oracle.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "solver/coupling_pools.h"
#include "solver/solver_records.h"
#include "solver/sparse_elimination.h"

namespace SolverTestFixture {

using SolverSpace::edge2pool;
using SolverSpace::miEdge3;
using SolverSpace::SolverUnknown;

// A symmetric matrix: its diagonal and its off-diagonal entries (i < j).
struct SparseMatrix {
    struct Entry {
        int i;
        int j;
        double value;
    };
    int n = 0;
    std::vector<double> diagonal;
    std::vector<Entry> entries;

    std::vector<double> Dense() const {
        std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i) a[Index(i, i)] = diagonal[static_cast<std::size_t>(i)];
        for (const Entry& e : entries) {
            a[Index(e.i, e.j)] += e.value;
            a[Index(e.j, e.i)] += e.value;
        }
        return a;
    }
    std::size_t Index(int i, int j) const { return static_cast<std::size_t>(i) * n + j; }
};

// Diagonally dominant values (hence positive definite) on a given pattern:
// off-diagonals uniform in [-1, 1] (or [-1, 0) for an M-matrix), each
// diagonal the sum of its row's magnitudes plus a margin in [0.1, 1].
inline SparseMatrix FromPattern(int n, const std::set<std::pair<int, int>>& pattern,
                                std::mt19937& rng, bool mMatrix) {
    SparseMatrix m;
    m.n = n;
    m.diagonal.assign(static_cast<std::size_t>(n), 0.0);
    std::uniform_real_distribution<double> off(-1.0, mMatrix ? -0.05 : 1.0);
    std::uniform_real_distribution<double> margin(0.1, 1.0);
    for (const auto& [i, j] : pattern) {
        const double v = off(rng);
        m.entries.push_back({i, j, v});
        m.diagonal[static_cast<std::size_t>(i)] += std::fabs(v);
        m.diagonal[static_cast<std::size_t>(j)] += std::fabs(v);
    }
    for (double& d : m.diagonal) d += margin(rng);
    return m;
}

// Pattern of random pairs, each present with probability p.
inline std::set<std::pair<int, int>> RandomPattern(int n, double p, std::mt19937& rng) {
    std::set<std::pair<int, int>> pattern;
    std::bernoulli_distribution take(p);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (take(rng)) pattern.insert({i, j});
    return pattern;
}

// Pattern of a triangulated k x k grid (each square split by one diagonal),
// the graph of a first-order triangle mesh; nodes numbered row by row.
inline std::set<std::pair<int, int>> GridPattern(int k, bool diagonals) {
    std::set<std::pair<int, int>> pattern;
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            const int u = r * k + c;
            if (c + 1 < k) pattern.insert({u, u + 1});
            if (r + 1 < k) pattern.insert({u, u + k});
            if (diagonals && c + 1 < k && r + 1 < k) pattern.insert({u, u + k + 1});
        }
    }
    return pattern;
}

// Dense Cholesky solve of A x = b (A symmetric positive definite).
inline std::vector<double> DenseSolve(const SparseMatrix& m, const std::vector<double>& b) {
    const int n = m.n;
    std::vector<long double> a(static_cast<std::size_t>(n) * n);
    const std::vector<double> d = m.Dense();
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = d[k];
    auto at = [&](int i, int j) -> long double& { return a[static_cast<std::size_t>(i) * n + j]; };
    for (int j = 0; j < n; ++j) {
        long double s = at(j, j);
        for (int k = 0; k < j; ++k) s -= at(j, k) * at(j, k);
        at(j, j) = std::sqrt(s);
        for (int i = j + 1; i < n; ++i) {
            long double t = at(i, j);
            for (int k = 0; k < j; ++k) t -= at(i, k) * at(j, k);
            at(i, j) = t / at(j, j);
        }
    }
    std::vector<long double> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        long double s = b[static_cast<std::size_t>(i)];
        for (int k = 0; k < i; ++k) s -= at(i, k) * y[static_cast<std::size_t>(k)];
        y[static_cast<std::size_t>(i)] = s / at(i, i);
    }
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        long double s = y[static_cast<std::size_t>(i)];
        for (int k = i + 1; k < n; ++k) s -= at(k, i) * y[static_cast<std::size_t>(k)];
        y[static_cast<std::size_t>(i)] = s / at(i, i);
        x[static_cast<std::size_t>(i)] = static_cast<double>(y[static_cast<std::size_t>(i)]);
    }
    return x;
}

// A x for the sparse matrix.
inline std::vector<double> Multiply(const SparseMatrix& m, const std::vector<double>& x) {
    std::vector<double> y(static_cast<std::size_t>(m.n));
    for (int i = 0; i < m.n; ++i)
        y[static_cast<std::size_t>(i)] =
            m.diagonal[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
    for (const auto& e : m.entries) {
        y[static_cast<std::size_t>(e.i)] += e.value * x[static_cast<std::size_t>(e.j)];
        y[static_cast<std::size_t>(e.j)] += e.value * x[static_cast<std::size_t>(e.i)];
    }
    return y;
}

// The matrix as bare unknowns with coupling rings, an active ring in index
// order and an empty eliminated list, as a block's interior is after its
// couplings are split.
class RingSystem {
  public:
    explicit RingSystem(const SparseMatrix& m)
        : unknowns(std::make_unique<SolverUnknown[]>(static_cast<std::size_t>(m.n))), n(m.n) {
        active.MakeEmptyRing();
        eliminated.MakeEmptyRing();
        SolverUnknown* last = &active;
        for (int i = 0; i < n; ++i) {
            SolverUnknown& u = At(i);
            u.diagonal = m.diagonal[static_cast<std::size_t>(i)];
            u.ringPrev = last;
            last->ringNext = &u;
            last = &u;
        }
        last->ringNext = &active;
        active.ringPrev = last;
        for (const auto& e : m.entries)
            SolverSpace::Couplings::Add(pool, At(e.i), At(e.j), e.value);
    }

    SolverUnknown& At(int i) { return unknowns[static_cast<std::size_t>(i)]; }

    void Factorize() {
        SolverSpace::SparseElimination::Factorize(active, eliminated, pool, factor);
    }

    std::vector<double> Solve(const std::vector<double>& b) {
        for (int i = 0; i < n; ++i) At(i).work = b[static_cast<std::size_t>(i)];
        SolverSpace::SparseElimination::Substitute(eliminated, factor);
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = At(i).work;
        return x;
    }

    // Unknowns in elimination order.
    std::vector<int> Order() {
        std::vector<int> order;
        for (SolverUnknown* u = eliminated.ringNext; u != &eliminated; u = u->ringNext)
            order.push_back(static_cast<int>(u - unknowns.get()));
        return order;
    }

    std::unique_ptr<SolverUnknown[]> unknowns;
    int n;
    SolverUnknown active{};
    SolverUnknown eliminated{};
    edge2pool pool;
    MemPoolT<miEdge3> factor;
};

inline double MaxAbsDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

inline double MaxAbs(const std::vector<double>& a) {
    double worst = 0.0;
    for (double v : a) worst = std::max(worst, std::fabs(v));
    return worst;
}

}  // namespace SolverTestFixture
