/*
 * Solves the circuit's symmetric equations by sparse elimination; the diagonal, right side and
 * solution live in the junctions, while the couplings and multipliers live here. Construction
 * numbers the junctions, the couplings are added next, Factorize consumes them into multipliers,
 * and Solve replays those as often as needed. The rows are plain pointers, so the junctions must
 * outlive the matrix and keep their diagonals untouched between Factorize and the last Solve.
 */
#include "solver/circuit_matrix.h"

#include <cassert>
#include <cmath>

#include "solver/coupled_circuit.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

// A pivot below this share of its row's assembled diagonal is taken as lost
// to cancellation: the row is singular.
constexpr double kPivotShare = 1e-12;

}  // namespace

CircuitMatrix::CircuitMatrix(const std::vector<CircuitJunction*>& rows)
    : m_rows(rows), m_entries(rows.size()) {
    // A junction holds a single row number, so a later matrix over the same junctions renumbers
    // them and an older matrix may no longer find its rows.
    for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i]->row = static_cast<std::int32_t>(i);
}

std::size_t CircuitMatrix::RowOf(const CircuitJunction& j) const {
    const auto row = static_cast<std::size_t>(j.row);
    assert(j.row >= 0 && row < m_rows.size() && m_rows[row] == &j && "junction is not a row");
    return row;
}

void CircuitMatrix::AddCoupling(CircuitJunction& a, CircuitJunction& b, double v) {
    const std::size_t ra = RowOf(a), rb = RowOf(b);
    if (ra == rb) return;
    m_entries[ra][rb] += v;
    m_entries[rb][ra] += v;
}

double CircuitMatrix::Entry(const CircuitJunction& a, const CircuitJunction& b) const {
    const auto& row = m_entries[RowOf(a)];
    const auto it = row.find(RowOf(b));
    return it == row.end() ? 0.0 : it->second;
}

std::size_t CircuitMatrix::Degree(const CircuitJunction& a) const {
    return m_entries[RowOf(a)].size();
}

void CircuitMatrix::Factorize() {
    const std::size_t n = m_rows.size();
    // Elimination overwrites the diagonals, so the original values are kept here for the relative
    // pivot test.
    std::vector<double> assembled(n);
    for (std::size_t i = 0; i < n; ++i) assembled[i] = m_rows[i]->diagonal;
    std::vector<bool> done(n, false);
    m_order.clear();
    m_factor.clear();
    m_fillIn = 0;
    for (std::size_t step = 0; step < n; ++step) {
        // The remaining row of smallest degree, ties to the earlier row.
        std::size_t p = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (!done[i] && (p == n || m_entries[i].size() < m_entries[p].size())) p = i;
        }
        CircuitJunction& pivot = *m_rows[p];
        const double d = pivot.diagonal;
        // Two junctions joined by a conductance of 1 and tied to nothing else have diagonals 1, 1
        // and entry -1; the second pivot is then 1 - 1 = 0 and fails here.
        if (!std::isfinite(d) || !(std::fabs(d) > kPivotShare * std::fabs(assembled[p])) || d == 0)
            ThrowFormattedMessage(kMsgCircuitSingular, {pivot.netNumber});
        const double reciprocal = 1 / d;
        // With diagonals 2 and 2 and entry -1, the first pivot stores 0.5, its multiplier is -0.5
        // and the other diagonal drops to 1.5.
        pivot.diagonal = reciprocal;
        // Neighbours with their entries (p, n).
        std::vector<std::pair<std::size_t, double>> neighbours(m_entries[p].begin(),
                                                               m_entries[p].end());
        std::vector<std::pair<std::size_t, double>> factor;
        factor.reserve(neighbours.size());
        for (std::size_t a = 0; a < neighbours.size(); ++a) {
            const auto [ra, ba] = neighbours[a];
            const double c = ba * reciprocal;
            m_rows[ra]->diagonal -= ba * c;
            for (std::size_t b = a + 1; b < neighbours.size(); ++b) {
                const auto [rb, bb] = neighbours[b];
                auto& entries = m_entries[ra];
                if (entries.find(rb) == entries.end()) ++m_fillIn;
                entries[rb] -= c * bb;
                m_entries[rb][ra] -= c * bb;
            }
            m_entries[ra].erase(p);
            factor.emplace_back(ra, c);
        }
        m_entries[p].clear();
        done[p] = true;
        m_order.push_back(&pivot);
        m_factor.push_back(std::move(factor));
    }
}

void CircuitMatrix::Solve() {
    // Forward: L y = b, then D^-1.
    for (std::size_t k = 0; k < m_order.size(); ++k) {
        CircuitJunction& j = *m_order[k];
        // The updates need the value before it is scaled by the reciprocal pivot, so the scaling
        // comes last.
        if (j.value != 0) {
            for (const auto& [row, c] : m_factor[k]) m_rows[row]->value -= c * j.value;
        }
        j.value *= j.diagonal;
    }
    // Backward: L^T x = z.
    for (std::size_t k = m_order.size(); k-- > 0;) {
        // A row's multipliers refer to rows eliminated after it, so going backward finds their
        // values already final.
        CircuitJunction& j = *m_order[k];
        const auto& factor = m_factor[k];
        for (auto it = factor.rbegin(); it != factor.rend(); ++it)
            j.value -= it->second * m_rows[it->first]->value;
    }
}

}  // namespace SolverSpace
