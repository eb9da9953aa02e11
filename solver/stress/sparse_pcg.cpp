/*
 * Provides the compressed-row matrix operations of an iterative solve and the preconditioned
 * conjugate gradient loop that uses them. The loops are cut into chunks for the worker pool; a
 * chunk writes only its own range or its slot's scratch arrays, so no locks are taken here. Matrix
 * product and transpose both count entries first, turn the counts into start positions, and then
 * fill. SolvePcg iterates on a cheaply updated residual, and accepts convergence only after
 * recomputing the residual from the matrix.
 */
#include "solver/stress/sparse_pcg.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "solver/stress/parallel_chunks.h"

namespace SolverSpaceStress {

namespace {

// Rows of a matrix product per chunk, and entries of a vector operation per
// chunk: large enough to pay for a thread's start, small enough to share
// out evenly.
constexpr int64_t kRowChunk = 8192;
constexpr int64_t kVectorChunk = 32768;
// Chunks of rows of a large transpose (each holds a count per column).
constexpr int64_t kTransposeChunks = 8;

// Sums body(begin, end) over fixed chunks of [0, n), added in chunk order:
// the same number for any thread count.
template <class Body>
double ChunkedSum(std::size_t n, Body&& body) {
    const int64_t chunks = ChunkCount(static_cast<int64_t>(n), kVectorChunk);
    if (chunks == 1) return body(std::size_t{0}, n);
    // Up to 1024 partial sums stay on the stack, so the usual dot product allocates nothing.
    double partial[1024];
    std::vector<double> more;
    double* sums = partial;
    if (chunks > 1024) {
        more.resize(static_cast<std::size_t>(chunks));
        sums = more.data();
    }
    // The body may also update vectors, as SolvePcg's does, provided it stays inside its own
    // range.
    ParallelChunks(chunks, static_cast<int64_t>(n), [&](int64_t c, int) {
        sums[c] =
            body(static_cast<std::size_t>(ChunkBegin(static_cast<int64_t>(n), chunks, c)),
                 static_cast<std::size_t>(ChunkBegin(static_cast<int64_t>(n), chunks, c + 1)));
    });
    // Added here and not in the workers: floating-point sums depend on their order, and the chunks
    // finish in no fixed one.
    double s = 0.0;
    for (int64_t c = 0; c < chunks; ++c) s += sums[c];
    return s;
}

// Runs body(begin, end) over fixed chunks of [0, n); `work` the values or
// entries the loop passes over.
template <class Body>
void ChunkedFor(std::size_t n, int64_t chunkSize, int64_t work, Body&& body) {
    const int64_t chunks = ChunkCount(static_cast<int64_t>(n), chunkSize);
    if (chunks == 1) {
        body(std::size_t{0}, n);
        return;
    }
    ParallelChunks(chunks, work, [&](int64_t c, int) {
        body(static_cast<std::size_t>(ChunkBegin(static_cast<int64_t>(n), chunks, c)),
             static_cast<std::size_t>(ChunkBegin(static_cast<int64_t>(n), chunks, c + 1)));
    });
}

// The length is taken from a, so b must have at least as many values.
double Dot(const Values& a, const Values& b) {
    return ChunkedSum(a.size(), [&](std::size_t begin, std::size_t end) {
        double s = 0.0;
        for (std::size_t i = begin; i < end; ++i) s += a[i] * b[i];
        return s;
    });
}

// Restarts from the iterate reached when the recurrence's residual says
// converged but the recomputed one does not: the recurrence has drifted
// from the matrix by rounding.
constexpr int kMaxRestarts = 2;

}  // namespace

// The sum follows the stored order of the entries, which therefore affects its rounding. An empty
// row gives 0.
double RowMatrix::RowProduct(std::size_t row, const Values& x) const {
    double s = 0.0;
    const int32_t* col = column.data();
    const double* val = value.data();
    for (int64_t p = start[row]; p < start[row + 1]; ++p)
        s += val[p] * x[static_cast<std::size_t>(col[p])];
    return s;
}

// Overwrites y, which must not be the same vector as x: other rows still read x while y is
// written.
void RowMatrix::Multiply(const Values& x, Values& y) const {
    assert(x.size() == static_cast<std::size_t>(cols));
    y.resize(static_cast<std::size_t>(rows));
    // The work passed is the number of entries, not of rows, since that is what the product costs.
    ChunkedFor(static_cast<std::size_t>(rows), kRowChunk, Entries(),
               [&](std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) y[i] = RowProduct(i, x);
               });
}

// Unlike Multiply, y is read as well, so it must already have its size and values.
void RowMatrix::MultiplyAdd(const Values& x, Values& y) const {
    assert(x.size() == static_cast<std::size_t>(cols) &&
           y.size() == static_cast<std::size_t>(rows));
    ChunkedFor(static_cast<std::size_t>(rows), kRowChunk, Entries(),
               [&](std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) y[i] += RowProduct(i, x);
               });
}

// r may be the same vector as b, since row i reads only b[i], but not the same as x.
void RowMatrix::Residual(const Values& b, const Values& x, Values& r) const {
    assert(x.size() == static_cast<std::size_t>(cols) &&
           b.size() == static_cast<std::size_t>(rows));
    r.resize(static_cast<std::size_t>(rows));
    ChunkedFor(static_cast<std::size_t>(rows), kRowChunk, Entries(),
               [&](std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) r[i] = b[i] - RowProduct(i, x);
               });
}

// Builds row i of the product by merging the rows of b that row i of a selects. The columns of a
// result row stand in the order they are first met, not sorted, and an entry whose terms cancel to
// zero is kept.
RowMatrix MultiplyMatrices(const RowMatrix& a, const RowMatrix& b) {
    assert(a.cols == b.rows);
    RowMatrix c;
    c.rows = a.rows;
    c.cols = b.cols;
    c.start.assign(static_cast<std::size_t>(a.rows) + 1, 0);
    const int64_t chunks = ChunkCount(a.rows, kRowChunk);
    // Per thread: the last row that met each column, and where its entry is.
    const auto slots = static_cast<std::size_t>(SlotCount());
    std::vector<LargeVector<int32_t>> marks(slots);
    std::vector<LargeVector<int64_t>> ats(slots);
    const auto rowsOf = [&](int64_t chunk, int32_t& first, int32_t& last) {
        first = static_cast<int32_t>(ChunkBegin(a.rows, chunks, chunk));
        last = static_cast<int32_t>(ChunkBegin(a.rows, chunks, chunk + 1));
    };
    // The pattern first, so the entries are allocated once at their size.
    ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int slot) {
        LargeVector<int32_t>& mark = marks[static_cast<std::size_t>(slot)];
        // Made by the first chunk a slot runs, so idle slots take no memory. Later chunks reuse it
        // as it is: they hold other row numbers, so old marks never match, and -1 is no row.
        if (mark.empty()) mark.assign(static_cast<std::size_t>(b.cols), -1);
        int32_t first, last;
        rowsOf(chunk, first, last);
        for (int32_t i = first; i < last; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            int64_t count = 0;
            for (int64_t p = a.start[ui]; p < a.start[ui + 1]; ++p) {
                const auto k = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
                for (int64_t q = b.start[k]; q < b.start[k + 1]; ++q) {
                    const auto j = static_cast<std::size_t>(b.column[static_cast<std::size_t>(q)]);
                    // Counts a column once per row: if row i selects rows of b with columns {2, 5}
                    // and {5, 7}, the count is 3, not 4.
                    if (mark[j] != i) {
                        mark[j] = i;
                        ++count;
                    }
                }
            }
            // Stored one place up, so that the running sum below makes starts of the counts: 3, 0,
            // 2 become 0, 3, 3, 5.
            c.start[ui + 1] = count;
        }
    });
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.rows); ++i) c.start[i + 1] += c.start[i];
    c.column.resize(static_cast<std::size_t>(c.start.back()));
    c.value.resize(c.column.size());
    // The second pass meets the same row numbers again. With the old marks left in place, a
    // column's first term would be taken for a repeat and added at a position never set for this
    // row.
    for (auto& mark : marks) std::fill(mark.begin(), mark.end(), -1);
    ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int slot) {
        LargeVector<int32_t>& mark = marks[static_cast<std::size_t>(slot)];
        LargeVector<int64_t>& at = ats[static_cast<std::size_t>(slot)];
        // A slot that ran no chunk in the first pass may run one now, so its marks may still have
        // to be made.
        if (mark.empty()) mark.assign(static_cast<std::size_t>(b.cols), -1);
        if (at.empty()) at.assign(static_cast<std::size_t>(b.cols), 0);
        int32_t first, last;
        rowsOf(chunk, first, last);
        for (int32_t i = first; i < last; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            // The row's range was fixed by the first pass and overlaps no other, so chunks fill
            // their rows side by side.
            int64_t next = c.start[ui];
            for (int64_t p = a.start[ui]; p < a.start[ui + 1]; ++p) {
                const auto k = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
                const double v = a.value[static_cast<std::size_t>(p)];
                for (int64_t q = b.start[k]; q < b.start[k + 1]; ++q) {
                    const auto j = static_cast<std::size_t>(b.column[static_cast<std::size_t>(q)]);
                    const double w = v * b.value[static_cast<std::size_t>(q)];
                    // at[j] holds a position of this row only when mark[j] is i; otherwise it is
                    // left from another row.
                    if (mark[j] != i) {
                        mark[j] = i;
                        at[j] = next;
                        c.column[static_cast<std::size_t>(next)] = static_cast<int32_t>(j);
                        c.value[static_cast<std::size_t>(next)] = w;
                        ++next;
                    } else {
                        c.value[static_cast<std::size_t>(at[j])] += w;
                    }
                }
            }
        }
    });
    return c;
}

// A counting sort by column. Rows are passed in ascending order, so each row of the result has its
// columns ascending, whatever the order within the rows of a.
RowMatrix Transpose(const RowMatrix& a) {
    RowMatrix t;
    t.rows = a.cols;
    t.cols = a.rows;
    const auto cols = static_cast<std::size_t>(a.cols);
    t.start.assign(cols + 1, 0);
    t.column.resize(a.column.size());
    t.value.resize(a.value.size());
    // A fixed number of chunks of rows, each with its own count per column:
    // the entries of a column from each chunk go after those of the chunks
    // before it, in row order, as a single pass over the rows would put them.
    const int64_t chunks = a.rows < 4 * kRowChunk ? 1 : kTransposeChunks;
    // Holds the entries per column of each chunk at first, then the position where that chunk
    // writes its next entry of the column.
    std::vector<LargeVector<int64_t>> next(static_cast<std::size_t>(chunks));
    ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int) {
        LargeVector<int64_t>& count = next[static_cast<std::size_t>(chunk)];
        count.assign(cols, 0);
        const auto first = static_cast<std::size_t>(ChunkBegin(a.rows, chunks, chunk));
        const auto last = static_cast<std::size_t>(ChunkBegin(a.rows, chunks, chunk + 1));
        for (int64_t p = a.start[first]; p < a.start[last]; ++p)
            ++count[static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)])];
    });
    for (std::size_t j = 0; j < cols; ++j) {
        int64_t at = t.start[j];
        // With t.start[j] = 10 and counts of 2 and 3 from two chunks, the chunks write from 10 and
        // 12, and the next column starts at 15.
        for (auto& count : next) {
            const int64_t n = count[j];
            count[j] = at;
            at += n;
        }
        t.start[j + 1] = at;
    }
    // The chunk bounds must be those of the counting pass, or the positions would not fit the
    // entries written.
    ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int) {
        LargeVector<int64_t>& at = next[static_cast<std::size_t>(chunk)];
        const auto first = static_cast<int32_t>(ChunkBegin(a.rows, chunks, chunk));
        const auto last = static_cast<int32_t>(ChunkBegin(a.rows, chunks, chunk + 1));
        for (int32_t i = first; i < last; ++i) {
            for (int64_t p = a.start[static_cast<std::size_t>(i)];
                 p < a.start[static_cast<std::size_t>(i) + 1]; ++p) {
                const auto j = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
                const auto to = static_cast<std::size_t>(at[j]++);
                t.column[to] = i;
                t.value[to] = a.value[static_cast<std::size_t>(p)];
            }
        }
    });
    return t;
}

// Starts from x when it has the right size, from zero otherwise, and leaves the last iterate in x
// whatever the status. Each outer round is a fresh conjugate gradient run from the current x;
// iterations add up over the rounds. Both the matrix and the preconditioner have to act as
// symmetric positive definite ones for the recurrence to hold.
PcgOutcome SolvePcg(const RowMatrix& a, const Values& b, Values& x,
                    const Preconditioner& precondition, const PcgLimits& limits,
                    const std::function<void()>& poll) {
    assert(a.rows == a.cols && b.size() == static_cast<std::size_t>(a.rows));
    const std::size_t n = b.size();
    if (x.size() != n) x.assign(n, 0.0);
    PcgOutcome out;
    const double bNorm = std::sqrt(Dot(b, b));
    if (!std::isfinite(bNorm)) return out;
    // Zero is the exact answer here, and the relative residuals below would divide by zero.
    if (bNorm == 0.0) {
        std::fill(x.begin(), x.end(), 0.0);
        out.status = PcgStatus::kConverged;
        return out;
    }
    Values r(n), z(n), p(n), q(n);
    // Also replaces r by the recomputed residual, which is what the next round starts from.
    const auto trueResidual = [&] {
        a.Residual(b, x, r);
        return std::sqrt(Dot(r, r)) / bNorm;
    };

    double ratio = trueResidual();
    // The target is tested before the two limits, so a last round that reached it still counts as
    // converged, and a good starting x costs no iteration.
    for (int round = 0;; ++round) {
        if (!std::isfinite(ratio)) {
            out.status = PcgStatus::kNotFinite;
            break;
        }
        if (ratio <= limits.target) {
            out.status = PcgStatus::kConverged;
            break;
        }
        // With two restarts, rounds 0, 1 and 2 run and round 3 stops here.
        if (round > kMaxRestarts) {
            out.status = PcgStatus::kStagnated;
            break;
        }
        if (out.iterations >= limits.maxIterations) {
            out.status = PcgStatus::kIterationCap;
            break;
        }
        precondition(r, z);
        // The old search directions are dropped, since they belong to the residual that drifted.
        p = z;
        double rz = Dot(r, z);
        double windowBest = ratio;
        int windowStart = out.iterations;
        // Stays kConverged only when the inner loop ends at the target test; the other exits set
        // their own status.
        PcgStatus status = PcgStatus::kConverged;
        for (;;) {
            if (out.iterations >= limits.maxIterations) {
                status = PcgStatus::kIterationCap;
                break;
            }
            // If it throws, x keeps the iterate reached so far.
            if (poll) poll();
            // Comes before the sign test, which a NaN would fail too and so pass for a breakdown.
            if (!std::isfinite(rz)) {
                status = PcgStatus::kNotFinite;
                break;
            }
            // A nonzero residual gives a positive product with a positive definite preconditioner.
            // Going on with zero would also divide by it in beta.
            if (!(rz > 0.0)) {
                status = PcgStatus::kBreakdown;
                break;
            }
            a.Multiply(p, q);
            const double pq = Dot(p, q);
            if (!std::isfinite(pq)) {
                status = PcgStatus::kNotFinite;
                break;
            }
            // No positive curvature along p: the matrix does not act as positive definite, and the
            // step length would be meaningless.
            if (!(pq > 0.0)) {
                status = PcgStatus::kBreakdown;
                break;
            }
            const double alpha = rz / pq;
            // Updates x and r and sums the new residual's square in one pass, so the vectors go
            // through memory once.
            const double rr = ChunkedSum(n, [&](std::size_t begin, std::size_t end) {
                double s = 0.0;
                for (std::size_t i = begin; i < end; ++i) {
                    x[i] += alpha * p[i];
                    r[i] -= alpha * q[i];
                    s += r[i] * r[i];
                }
                return s;
            });
            ++out.iterations;
            const double recurrence = std::sqrt(rr) / bNorm;
            if (!std::isfinite(recurrence)) {
                status = PcgStatus::kNotFinite;
                break;
            }
            if (recurrence <= limits.target) break;
            // The window restarts only on a tenfold drop: from a best of 1e-2, a residual of 5e-3
            // lets it run on, while 9e-4 starts a new one. Slow progress therefore ends as
            // stagnation too.
            if (recurrence < 0.1 * windowBest) {
                windowBest = recurrence;
                windowStart = out.iterations;
            } else if (out.iterations - windowStart >= limits.stagnationWindow) {
                status = PcgStatus::kStagnated;
                break;
            }
            precondition(r, z);
            const double rzNext = Dot(r, z);
            // Needs the old rz, so it is computed before rz is replaced.
            const double beta = rzNext / rz;
            rz = rzNext;
            ChunkedFor(n, kVectorChunk, static_cast<int64_t>(n),
                       [&](std::size_t begin, std::size_t end) {
                           for (std::size_t i = begin; i < end; ++i) p[i] = z[i] + beta * p[i];
                       });
        }
        // Recomputed on every exit, so the reported residual belongs to the x returned and not to
        // the recurrence.
        ratio = trueResidual();
        if (status != PcgStatus::kConverged) {
            out.status = std::isfinite(ratio) ? status : PcgStatus::kNotFinite;
            break;
        }
        // The recurrence says converged: the loop head checks the true
        // residual and restarts from x when it disagrees.
    }
    out.trueResidual = ratio;
    // The residual misses a bad value in x when no matrix entry reads it, so x itself is checked
    // as well.
    for (const double v : x) {
        if (!std::isfinite(v)) {
            out.status = PcgStatus::kNotFinite;
            break;
        }
    }
    return out;
}

}  // namespace SolverSpaceStress
