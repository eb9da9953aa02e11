#pragma once
// Shared by the AC solver tests: the constants of the analytic answers, a
// dense reference solve and the solved nodes of a solver in file order.

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

#include "solver/ac/ac_solver.h"

namespace ac_test {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kMu0 = 4e-7 * kPi;

// Dense complex Gaussian elimination with partial pivoting (rows swapped for
// the largest modulus in the column): the reference solution. `a` is n by n,
// row by row.
inline std::vector<SolverSpaceEddy::Complex> DenseSolve(std::vector<SolverSpaceEddy::Complex> a,
                                                        std::vector<SolverSpaceEddy::Complex> b) {
    using SolverSpaceEddy::Complex;
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t best = c;
        for (std::size_t i = c + 1; i < n; ++i)
            if (std::abs(a[i * n + c]) > std::abs(a[best * n + c])) best = i;
        for (std::size_t j = 0; j < n; ++j) std::swap(a[c * n + j], a[best * n + j]);
        std::swap(b[c], b[best]);
        for (std::size_t i = c + 1; i < n; ++i) {
            const Complex f = a[i * n + c] / a[c * n + c];
            for (std::size_t j = c; j < n; ++j) a[i * n + j] -= f * a[c * n + j];
            b[i] -= f * b[c];
        }
    }
    std::vector<Complex> x(n);
    for (std::size_t c = n; c-- > 0;) {
        Complex s = b[c];
        for (std::size_t j = c + 1; j < n; ++j) s -= a[c * n + j] * x[j];
        x[c] = s / a[c * n + c];
    }
    return x;
}

struct NodeValue {
    double x, y;
    SolverSpaceEddy::Complex value;
};

// The solved nodes in the order of the results file.
inline std::vector<NodeValue> SolvedNodes(const SolverSpaceEddy::Solver& s) {
    using namespace SolverSpaceEddy;
    std::vector<NodeValue> out;
    const auto add = [&](const NodePart& n) { out.push_back({n.x, n.y, n.work}); };
    for (const VertexNode& v : s.vertices)
        if (v.flags & VertexNodeFlags::kLive) add(v);
    for (const SolverEdge& e : s.edges)
        if (e.flags & SolverEdgeFlags::kLive)
            for (std::size_t i = 0; i < e.ChainCount(); ++i) add(e.Node(i));
    for (const auto& b : s.blocks)
        if (b->flags & AcBlockFlags::kLive)
            for (const BlockNode& n : b->interior) add(n);
    return out;
}

}  // namespace ac_test
