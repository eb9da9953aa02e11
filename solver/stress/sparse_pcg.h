#pragma once
// RowMatrix and SolvePcg: a sparse matrix in compressed rows with the
// products the iterative stress solve needs, and preconditioned conjugate
// gradients on a symmetric positive definite system.
//
// SolvePcg never reports a convergence it has not checked: it stops on the
// recurrence's residual, then recomputes b - A x from the matrix and
// answers that true residual (restarting from x, at most twice, while the
// two disagree; still disagreeing, it reports stagnation). It gives up, saying why, when the
// iteration cap is reached, when the residual has not fallen tenfold within a whole stagnation
// window (rounding has taken over, or the preconditioner does not fit the matrix), when a curvature
// p^T A p or r^T z is not positive (the matrix or the preconditioner is not positive definite), or
// when a number stops being finite. x holds the last iterate.
//
// The products, the transpose and the vector updates of large systems run
// in chunks of rows on the threads of ParallelChunks (parallel_chunks.h);
// sums over a vector are added chunk by chunk in a fixed order, so the
// numbers are the same with any number of threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "solver/stress/large_allocator.h"

namespace SolverSpaceStress {

// The values of an iterative solve (large arrays: see LargeAllocator).
using Values = LargeVector<double>;

// rows x cols, row i holding column[start[i]] .. column[start[i + 1] - 1]
// (unsorted, no duplicates) with their values.
struct RowMatrix {
    int32_t rows = 0;
    int32_t cols = 0;
    LargeVector<int64_t> start;  // rows + 1 entries
    LargeVector<int32_t> column;
    Values value;

    int64_t Entries() const { return start.empty() ? 0 : start.back(); }
    // y = A x (x of `cols` entries; y resized to `rows`).
    void Multiply(const Values& x, Values& y) const;
    // y += A x.
    void MultiplyAdd(const Values& x, Values& y) const;
    // r = b - A x (r resized to `rows`).
    void Residual(const Values& b, const Values& x, Values& r) const;
    // Row `row` of A times x.
    double RowProduct(std::size_t row, const Values& x) const;
};

// A B (columns of A match rows of B).
RowMatrix MultiplyMatrices(const RowMatrix& a, const RowMatrix& b);
// A^T.
RowMatrix Transpose(const RowMatrix& a);

enum class PcgStatus { kConverged, kIterationCap, kStagnated, kBreakdown, kNotFinite };

struct PcgLimits {
    // Relative residual norm ||b - A x|| / ||b|| to reach.
    double target = 1e-10;
    int maxIterations = 2000;
    // Iterations within which the residual must fall tenfold.
    int stagnationWindow = 200;
};

struct PcgOutcome {
    PcgStatus status = PcgStatus::kNotFinite;
    int iterations = 0;
    // ||b - A x|| / ||b|| of the x answered, recomputed from the matrix (0
    // for b = 0).
    double trueResidual = 0.0;
};

// z = M^-1 r for the preconditioner M (symmetric positive definite).
using Preconditioner = std::function<void(const Values& r, Values& z)>;

// Solves A x = b from the x given (resized to the system and zeroed when
// its size differs). `poll` (may be empty) is called every iteration and
// may throw to abandon the solve.
PcgOutcome SolvePcg(const RowMatrix& a, const Values& b, Values& x,
                    const Preconditioner& precondition, const PcgLimits& limits,
                    const std::function<void()>& poll = {});

}  // namespace SolverSpaceStress
