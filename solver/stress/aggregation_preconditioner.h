#pragma once
// AggregationPreconditioner: a smoothed-aggregation multigrid V-cycle for
// the stiffness matrix of an elastic body, used as the preconditioner of
// conjugate gradients on systems too large to factorise.
//
// Level by level, the nodes (unknowns that move together: a mesh node's two
// components, later an aggregate's coarse unknowns) are grouped into
// aggregates of strongly coupled neighbours. On each aggregate the rigid
// motions given for the fine unknowns (the near-null space: two
// translations and the rotation) are orthonormalised into the columns of
// the tentative prolongator, one damped Jacobi step smooths it, and the
// coarse matrix is P^T A P. The V-cycle smooths with one forward
// Gauss-Seidel sweep before and one backward sweep after the coarse
// correction, so it is symmetric as conjugate gradients need (on large
// levels the sweeps run in chunks of rows at the same time, see Sweep); the coarsest
// level is factorised directly (SparseLdlt), or, when coarsening stalls
// above kLargestFactorised unknowns, smoothed by the same pair of sweeps.
//
// Build refuses (answers false) when the coarsest matrix does not factorise
// (the matrix is not positive definite) or a diagonal entry is not
// positive; the caller must not use the preconditioner then.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "solver/stress/sparse_pcg.h"

namespace SolverSpaceStress {

class SparseLdlt;

// R A P (R rows x P columns), the coarse matrix of a level with R = P^T.
// Formed in pieces of R's rows, the pieces at the same time: the rows of
// A P that a piece needs are formed for it alone, so A P (the largest
// matrix of the set-up) never exists whole; consecutive rows of R over the
// same columns (the modes of one aggregate) are formed together. The
// entries of a row are those of MultiplyMatrices(r, MultiplyMatrices(a, p)),
// each summed in the same order.
RowMatrix GalerkinProduct(const RowMatrix& r, const RowMatrix& a, const RowMatrix& p);

class AggregationPreconditioner {
  public:
    // Levels stop coarsening at this many unknowns, which are factorised.
    static constexpr int32_t kCoarsestUnknowns = 1200;
    // A coarsest level larger than this (coarsening stalled) is smoothed
    // instead of factorised.
    static constexpr int32_t kLargestFactorised = 6000;
    static constexpr int kMaxLevels = 16;
    // Near-null-space vectors per unknown.
    static constexpr int kModes = 3;

    AggregationPreconditioner();
    ~AggregationPreconditioner();
    AggregationPreconditioner(const AggregationPreconditioner&) = delete;
    AggregationPreconditioner& operator=(const AggregationPreconditioner&) = delete;

    // `a` the symmetric positive definite matrix (both triangles), `nodeOf`
    // the node of each unknown (0 .. nodes - 1; nodes without unknowns are
    // allowed), `modes` kModes values per unknown (row-major). The matrix
    // must outlive the preconditioner. `poll` (may be empty) is called between the steps and may
    // throw.
    bool Build(const RowMatrix& a, const LargeVector<int32_t>& nodeOf, int32_t nodes,
               const Values& modes, const std::function<void()>& poll = {});

    // z = M^-1 r (one V-cycle from zero).
    void Apply(const Values& r, Values& z) const;

    int Levels() const { return static_cast<int>(m_levels.size()); }
    // Unknowns of a level (0 the finest).
    int32_t LevelSize(int level) const { return m_levels[static_cast<std::size_t>(level)].a->rows; }

  private:
    struct Level {
        RowMatrix own;  // the level's matrix, except on the finest level
        const RowMatrix* a = nullptr;
        RowMatrix p;  // to this level from the next coarser one
        RowMatrix r;  // P^T
        Values inverseDiagonal;
        // The sweeps' chunks of rows (see Sweep) and the inverse of each
        // row's diagonal plus the magnitudes of its couplings to other
        // chunks (the diagonal itself with one chunk).
        int64_t sweepChunks = 1;
        Values sweepInverse;
    };

    void Cycle(std::size_t level, const Values& b, Values& x) const;
    // One Gauss-Seidel sweep, forward or backward, over the rows of each of
    // the level's chunks, the chunks at the same time: a column in another
    // chunk is read from `old` (x before the sweep; null when x is zero),
    // and the larger diagonal of sweepInverse keeps the sweep convergent
    // whatever those couplings (l1 Gauss-Seidel). The backward sweep is the
    // forward one transposed, so the cycle stays symmetric.
    void Sweep(const Level& level, const Values& b, Values& x, const Values* old,
               bool forward) const;

    std::vector<Level> m_levels;
    std::unique_ptr<SparseLdlt> m_coarse;
    // Work vectors of each level (residual, coarse right side, coarse
    // solution), reused by every cycle.
    mutable std::vector<Values> m_residual, m_coarseRhs, m_coarseX, m_old;
    mutable std::vector<double> m_coarseWork;
};

}  // namespace SolverSpaceStress
