#pragma once
// Shared by the AC elimination tests: complex-symmetric sparse systems by
// their pattern (chains, grids, dense rows, random patterns, stars, cliques,
// islands, an eddy-current operator), the nodes, lists and pools of one
// elimination of such a system, and the relative error of a solution.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "base/mem_pool.h"
#include "solver/ac/ac_elimination.h"
#include "solver/ac/ac_records.h"

namespace ac_test {

using SolverSpaceEddy::Complex;
using SolverSpaceEddy::edge2pool;
using SolverSpaceEddy::miEdge3;
using SolverSpaceEddy::NodePart;

inline double RelativeError(const std::vector<Complex>& x, const std::vector<Complex>& ref) {
    double err = 0.0;
    double size = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        err = std::max(err, std::abs(x[i] - ref[i]));
        size = std::max(size, std::abs(ref[i]));
    }
    return err / size;
}

// A complex-symmetric system by its pattern: couplings keyed (i < j).
struct SparseSystem {
    std::size_t n = 0;
    std::map<std::pair<std::size_t, std::size_t>, Complex> couplings;
    std::vector<Complex> diagonal;
    std::vector<Complex> rhs;

    std::vector<Complex> Dense() const {
        std::vector<Complex> a(n * n);
        for (std::size_t i = 0; i < n; ++i) a[i * n + i] = diagonal[i];
        for (const auto& [key, c] : couplings) {
            a[key.first * n + key.second] = c;
            a[key.second * n + key.first] = c;
        }
        return a;
    }
};

// The nodes, lists and pools of one sparse elimination.
struct SparseRun {
    std::vector<NodePart> nodes;
    NodePart active;
    NodePart eliminated;
    edge2pool couplingPool;
    MemPoolT<miEdge3> factorPool;

    explicit SparseRun(const SparseSystem& s) : nodes(s.n) {
        active.MakeEmptyList();
        eliminated.MakeEmptyList();
        NodePart* last = &active;
        for (std::size_t i = 0; i < s.n; ++i) {
            NodePart& node = nodes[i];
            node.diagonal = s.diagonal[i];
            node.rightSide = s.rhs[i];
            node.prev = last;
            last->next = &node;
            last = &node;
        }
        last->next = &active;
        active.prev = last;
        for (const auto& [key, c] : s.couplings)
            SolverSpaceEddy::AddCoupling(couplingPool, nodes[key.first], nodes[key.second], c);
    }

    void Factor() {
        SolverSpaceEddy::EliminateByMinimumDegree(eliminated, active, couplingPool, factorPool);
    }

    std::vector<Complex> Solve() {
        for (NodePart& node : nodes) node.work = node.rightSide;
        SolverSpaceEddy::SubstituteFactor(eliminated, factorPool);
        std::vector<Complex> x;
        for (const NodePart& node : nodes) x.push_back(node.work);
        return x;
    }
};

class SystemMaker {
  public:
    explicit SystemMaker(unsigned seed) : m_rng(seed) {}

    Complex Value() { return Complex(m_uniform(m_rng), m_uniform(m_rng)); }

    void Couple(SparseSystem& s, std::size_t i, std::size_t j) {
        if (i == j) return;
        s.couplings[{std::min(i, j), std::max(i, j)}] = Value();
    }

    // Diagonals that dominate their rows in modulus (so that the system is
    // regular and needs no pivoting) with a random phase, and a random
    // right-hand side.
    void Finish(SparseSystem& s) {
        std::vector<double> rowSum(s.n, 0.0);
        for (const auto& [key, c] : s.couplings) {
            rowSum[key.first] += std::abs(c);
            rowSum[key.second] += std::abs(c);
        }
        s.diagonal.resize(s.n);
        s.rhs.resize(s.n);
        for (std::size_t i = 0; i < s.n; ++i) {
            const double phase = m_uniform(m_rng) * 1.5;
            s.diagonal[i] = std::polar(1.2 * rowSum[i] + 0.5, phase);
            s.rhs[i] = Value();
        }
    }

    std::size_t Index(std::size_t limit) {
        return std::uniform_int_distribution<std::size_t>(0, limit - 1)(m_rng);
    }

  private:
    std::mt19937 m_rng;
    std::uniform_real_distribution<double> m_uniform{-1.0, 1.0};
};

inline SparseSystem Chain(SystemMaker& m, std::size_t n) {
    SparseSystem s;
    s.n = n;
    for (std::size_t i = 0; i + 1 < n; ++i) m.Couple(s, i, i + 1);
    m.Finish(s);
    return s;
}

// Grid of nx by ny nodes, numbered row by row; `diagonals` adds the two
// diagonals of every cell (a triangulated grid couples one, a 9-point
// stencil both).
inline SparseSystem Grid(SystemMaker& m, std::size_t nx, std::size_t ny, int diagonals) {
    SparseSystem s;
    s.n = nx * ny;
    for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            const std::size_t k = j * nx + i;
            if (i + 1 < nx) m.Couple(s, k, k + 1);
            if (j + 1 < ny) m.Couple(s, k, k + nx);
            if (i + 1 < nx && j + 1 < ny && diagonals >= 1) m.Couple(s, k, k + nx + 1);
            if (i + 1 < nx && j + 1 < ny && diagonals >= 2) m.Couple(s, k + 1, k + nx);
        }
    }
    m.Finish(s);
    return s;
}

// A triangulated grid of nx by ny nodes after `dense` nodes coupled with
// every other node.
inline SparseSystem DenseRows(SystemMaker& m, std::size_t nx, std::size_t ny, std::size_t dense) {
    SparseSystem s;
    s.n = dense + nx * ny;
    for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            const std::size_t k = dense + j * nx + i;
            if (i + 1 < nx) m.Couple(s, k, k + 1);
            if (j + 1 < ny) m.Couple(s, k, k + nx);
            if (i + 1 < nx && j + 1 < ny) m.Couple(s, k, k + nx + 1);
        }
    }
    for (std::size_t d = 0; d < dense; ++d)
        for (std::size_t i = 0; i < s.n; ++i) m.Couple(s, d, i);
    m.Finish(s);
    return s;
}

inline SparseSystem Random(SystemMaker& m, std::size_t n, std::size_t couplings) {
    SparseSystem s;
    s.n = n;
    for (std::size_t k = 0; k < couplings; ++k) m.Couple(s, m.Index(n), m.Index(n));
    m.Finish(s);
    return s;
}

inline SparseSystem Star(SystemMaker& m, std::size_t n) {
    SparseSystem s;
    s.n = n;
    for (std::size_t i = 1; i < n; ++i) m.Couple(s, 0, i);
    m.Finish(s);
    return s;
}

inline SparseSystem Clique(SystemMaker& m, std::size_t n) {
    SparseSystem s;
    s.n = n;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) m.Couple(s, i, j);
    m.Finish(s);
    return s;
}

// Separate cliques and lone nodes without couplings (a lone node's solution
// is w / d).
inline SparseSystem Islands(SystemMaker& m) {
    SparseSystem s;
    s.n = 30;
    for (std::size_t base : {0u, 10u})
        for (std::size_t i = base; i < base + 6; ++i)
            for (std::size_t j = i + 1; j < base + 6; ++j) m.Couple(s, i, j);
    m.Finish(s);
    return s;
}

// A triangulated grid with the operator of an eddy-current problem: a
// real Laplacian (rows summing to zero in the interior, not dominant) plus
// a small imaginary mass, and a Dirichlet-like boost on the border nodes.
inline SparseSystem EddyGrid(std::size_t nx, std::size_t ny) {
    SparseSystem s;
    s.n = nx * ny;
    s.diagonal.assign(s.n, Complex{});
    s.rhs.assign(s.n, Complex{});
    auto couple = [&s](std::size_t a, std::size_t b) {
        s.couplings[{std::min(a, b), std::max(a, b)}] = Complex(-1.0, 0.05);
        s.diagonal[a] += Complex(1.0, 0.1);
        s.diagonal[b] += Complex(1.0, 0.1);
    };
    for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            const std::size_t k = j * nx + i;
            if (i + 1 < nx) couple(k, k + 1);
            if (j + 1 < ny) couple(k, k + nx);
            if (i + 1 < nx && j + 1 < ny) couple(k, k + nx + 1);
            if (i == 0 || j == 0) s.diagonal[k] += 3.0;
            s.rhs[k] = Complex(std::sin(0.3 * static_cast<double>(k)), 1.0 / (1.0 + k));
        }
    }
    return s;
}

}  // namespace ac_test
