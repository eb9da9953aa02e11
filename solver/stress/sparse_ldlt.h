#pragma once
// SparseLdlt: the sparse L D L^T factorisation of a symmetric positive
// definite matrix, with the ordering that keeps the factor small on
// two-dimensional meshes.
//
// The matrix comes as its upper triangle (diagonal included) in compressed
// columns, already in the elimination order. `NestedDissection` finds that
// order from the node coordinates and the node graph of a mesh: the nodes
// are split at the median of the wider extent, the nodes of one half that
// touch the other form the separator and are numbered last, and both halves
// are ordered the same way (fill grows like n log n on planar meshes).
//
// The factorisation is up-looking (row by row along the elimination tree).
// It refuses, instead of producing numbers: a pivot that is not finite, and
// a pivot at or below `kSingularPivot` times its original diagonal (a
// matrix that is not positive definite: a structure that can still move, or
// material data no body can have). The failure names the first bad column.

#include <cstdint>
#include <functional>
#include <vector>

namespace SolverSpaceStress {

// The upper triangle of a symmetric matrix in compressed columns: column k
// holds rows index[start[k]] .. index[start[k + 1] - 1], each at most k,
// sorted or not, without duplicates.
struct UpperColumns {
    int32_t n = 0;
    std::vector<int64_t> start;  // n + 1 entries
    std::vector<int32_t> index;
    std::vector<double> value;
};

// The node order that nested dissection gives. `x`, `y` are the node
// coordinates, `neighbours` the node graph in compressed rows (row i:
// adjacency[offsets[i]] .. adjacency[offsets[i + 1] - 1]). Answers the nodes
// in elimination order (a permutation of 0 .. n - 1).
std::vector<int32_t> NestedDissection(const std::vector<double>& x, const std::vector<double>& y,
                                      const std::vector<int64_t>& offsets,
                                      const std::vector<int32_t>& adjacency);

class SparseLdlt {
  public:
    // A pivot at or below this share of its column's diagonal means the
    // matrix is singular to working precision.
    static constexpr double kSingularPivot = 1e-12;

    enum class Status { kFactored, kNotFinite, kNotPositive };

    // Columns between two calls of the factorisation's `poll`.
    static constexpr int32_t kPollColumns = 2048;

    // Factorises; on failure `FailedColumn` names the column. A factor
    // already held is dropped first. `poll` (may be empty) is called every
    // kPollColumns columns and may throw to abandon the factorisation.
    Status Factorize(const UpperColumns& a, const std::function<void()>& poll = {});
    int32_t FailedColumn() const { return m_failedColumn; }

    // Solves L D L^T x = b in place (b of the factorised size).
    void Solve(std::vector<double>& b) const;

    int32_t Size() const { return m_n; }
    // Entries of L below the diagonal.
    int64_t FactorEntries() const { return static_cast<int64_t>(m_li.size()); }

  private:
    int32_t m_n = 0;
    int32_t m_failedColumn = -1;
    std::vector<int64_t> m_lp;
    std::vector<int32_t> m_li;
    std::vector<double> m_lx;
    std::vector<double> m_d;
};

}  // namespace SolverSpaceStress
