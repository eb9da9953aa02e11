#pragma once
// CircuitMatrix: the nodal conductance matrix K of the coupled circuit over
// its active junctions, factorized as K = L D L^T by symmetric elimination
// in minimum-degree order (the junction of fewest couplings first, ties to
// the earlier junction).
//
// Each junction keeps its own diagonal (CircuitJunction::diagonal), which
// becomes its reciprocal pivot; the matrix holds the off-diagonal entries
// and the factor. A pivot that is zero, not finite, or lost to cancellation
// (below 1e-12 of the junction's own assembled diagonal) means a junction
// whose potential K does not fix: Factorize fails with kMsgCircuitSingular
// naming the junction's circuit node.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace SolverSpace {

struct CircuitJunction;

class CircuitMatrix {
  public:
    // Rows: the active junctions, in this order.
    explicit CircuitMatrix(const std::vector<CircuitJunction*>& rows);

    // Adds v to the entry (a, b) (and (b, a)), creating it when missing. Both
    // must be rows; a and b differ.
    void AddCoupling(CircuitJunction& a, CircuitJunction& b, double v);
    // The entry (a, b); 0 when there is none.
    double Entry(const CircuitJunction& a, const CircuitJunction& b) const;
    // Number of off-diagonal entries of a row (its degree).
    std::size_t Degree(const CircuitJunction& a) const;

    // Eliminates every row.
    void Factorize();
    // In place on the rows' values: value = K^-1 value.
    void Solve();

    // The rows in the order they were eliminated.
    const std::vector<CircuitJunction*>& EliminationOrder() const { return m_order; }
    // Factor entries created by fill-in.
    std::size_t FillIn() const { return m_fillIn; }

  private:
    std::size_t RowOf(const CircuitJunction& j) const;

    std::vector<CircuitJunction*> m_rows;
    std::vector<std::map<std::size_t, double>> m_entries;  // off-diagonal, per row
    std::vector<CircuitJunction*> m_order;
    // Per eliminated row, in elimination order: (row, multiplier).
    std::vector<std::vector<std::pair<std::size_t, double>>> m_factor;
    std::size_t m_fillIn = 0;
};

}  // namespace SolverSpace
