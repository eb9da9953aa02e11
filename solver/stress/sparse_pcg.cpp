#include "solver/stress/sparse_pcg.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace SolverSpaceStress {

namespace {

double Dot(const Values& a, const Values& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Restarts from the iterate reached when the recurrence's residual says
// converged but the recomputed one does not: the recurrence has drifted
// from the matrix by rounding.
constexpr int kMaxRestarts = 2;

}  // namespace

void RowMatrix::Multiply(const Values& x, Values& y) const {
    assert(x.size() == static_cast<std::size_t>(cols));
    y.resize(static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i) {
        double s = 0.0;
        for (int64_t p = start[i]; p < start[i + 1]; ++p)
            s += value[static_cast<std::size_t>(p)] *
                 x[static_cast<std::size_t>(column[static_cast<std::size_t>(p)])];
        y[i] = s;
    }
}

void RowMatrix::MultiplyAdd(const Values& x, Values& y) const {
    assert(x.size() == static_cast<std::size_t>(cols) &&
           y.size() == static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i) {
        double s = 0.0;
        for (int64_t p = start[i]; p < start[i + 1]; ++p)
            s += value[static_cast<std::size_t>(p)] *
                 x[static_cast<std::size_t>(column[static_cast<std::size_t>(p)])];
        y[i] += s;
    }
}

RowMatrix MultiplyMatrices(const RowMatrix& a, const RowMatrix& b) {
    assert(a.cols == b.rows);
    RowMatrix c;
    c.rows = a.rows;
    c.cols = b.cols;
    c.start.assign(static_cast<std::size_t>(a.rows) + 1, 0);
    LargeVector<int32_t> mark(static_cast<std::size_t>(b.cols), -1);
    // The pattern first, so the entries are allocated once at their size.
    for (int32_t i = 0; i < a.rows; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        int64_t count = 0;
        for (int64_t p = a.start[ui]; p < a.start[ui + 1]; ++p) {
            const auto k = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
            for (int64_t q = b.start[k]; q < b.start[k + 1]; ++q) {
                const auto j = static_cast<std::size_t>(b.column[static_cast<std::size_t>(q)]);
                if (mark[j] != i) {
                    mark[j] = i;
                    ++count;
                }
            }
        }
        c.start[ui + 1] = c.start[ui] + count;
    }
    c.column.resize(static_cast<std::size_t>(c.start.back()));
    c.value.resize(c.column.size());
    std::fill(mark.begin(), mark.end(), -1);
    LargeVector<int64_t> at(static_cast<std::size_t>(b.cols), 0);
    for (int32_t i = 0; i < a.rows; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        int64_t next = c.start[ui];
        for (int64_t p = a.start[ui]; p < a.start[ui + 1]; ++p) {
            const auto k = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
            const double v = a.value[static_cast<std::size_t>(p)];
            for (int64_t q = b.start[k]; q < b.start[k + 1]; ++q) {
                const auto j = static_cast<std::size_t>(b.column[static_cast<std::size_t>(q)]);
                const double w = v * b.value[static_cast<std::size_t>(q)];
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
    return c;
}

RowMatrix Transpose(const RowMatrix& a) {
    RowMatrix t;
    t.rows = a.cols;
    t.cols = a.rows;
    t.start.assign(static_cast<std::size_t>(a.cols) + 1, 0);
    for (const int32_t j : a.column) ++t.start[static_cast<std::size_t>(j) + 1];
    for (std::size_t j = 0; j < static_cast<std::size_t>(a.cols); ++j) t.start[j + 1] += t.start[j];
    t.column.resize(a.column.size());
    t.value.resize(a.value.size());
    LargeVector<int64_t> next(t.start.begin(), t.start.end() - 1);
    for (int32_t i = 0; i < a.rows; ++i) {
        for (int64_t p = a.start[static_cast<std::size_t>(i)];
             p < a.start[static_cast<std::size_t>(i) + 1]; ++p) {
            const auto j = static_cast<std::size_t>(a.column[static_cast<std::size_t>(p)]);
            const auto to = static_cast<std::size_t>(next[j]++);
            t.column[to] = i;
            t.value[to] = a.value[static_cast<std::size_t>(p)];
        }
    }
    return t;
}

PcgOutcome SolvePcg(const RowMatrix& a, const Values& b, Values& x,
                    const Preconditioner& precondition, const PcgLimits& limits,
                    const std::function<void()>& poll) {
    assert(a.rows == a.cols && b.size() == static_cast<std::size_t>(a.rows));
    const std::size_t n = b.size();
    if (x.size() != n) x.assign(n, 0.0);
    PcgOutcome out;
    const double bNorm = std::sqrt(Dot(b, b));
    if (!std::isfinite(bNorm)) return out;
    if (bNorm == 0.0) {
        std::fill(x.begin(), x.end(), 0.0);
        out.status = PcgStatus::kConverged;
        return out;
    }
    Values r(n), z(n), p(n), q(n);
    const auto trueResidual = [&] {
        a.Multiply(x, q);
        for (std::size_t i = 0; i < n; ++i) r[i] = b[i] - q[i];
        return std::sqrt(Dot(r, r)) / bNorm;
    };

    double ratio = trueResidual();
    for (int round = 0;; ++round) {
        if (!std::isfinite(ratio)) {
            out.status = PcgStatus::kNotFinite;
            break;
        }
        if (ratio <= limits.target) {
            out.status = PcgStatus::kConverged;
            break;
        }
        if (round > kMaxRestarts) {
            out.status = PcgStatus::kStagnated;
            break;
        }
        if (out.iterations >= limits.maxIterations) {
            out.status = PcgStatus::kIterationCap;
            break;
        }
        precondition(r, z);
        p = z;
        double rz = Dot(r, z);
        double windowBest = ratio;
        int windowStart = out.iterations;
        PcgStatus status = PcgStatus::kConverged;
        for (;;) {
            if (out.iterations >= limits.maxIterations) {
                status = PcgStatus::kIterationCap;
                break;
            }
            if (poll) poll();
            if (!std::isfinite(rz)) {
                status = PcgStatus::kNotFinite;
                break;
            }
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
            if (!(pq > 0.0)) {
                status = PcgStatus::kBreakdown;
                break;
            }
            const double alpha = rz / pq;
            for (std::size_t i = 0; i < n; ++i) {
                x[i] += alpha * p[i];
                r[i] -= alpha * q[i];
            }
            ++out.iterations;
            const double recurrence = std::sqrt(Dot(r, r)) / bNorm;
            if (!std::isfinite(recurrence)) {
                status = PcgStatus::kNotFinite;
                break;
            }
            if (recurrence <= limits.target) break;
            if (recurrence < 0.1 * windowBest) {
                windowBest = recurrence;
                windowStart = out.iterations;
            } else if (out.iterations - windowStart >= limits.stagnationWindow) {
                status = PcgStatus::kStagnated;
                break;
            }
            precondition(r, z);
            const double rzNext = Dot(r, z);
            const double beta = rzNext / rz;
            rz = rzNext;
            for (std::size_t i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
        }
        ratio = trueResidual();
        if (status != PcgStatus::kConverged) {
            out.status = std::isfinite(ratio) ? status : PcgStatus::kNotFinite;
            break;
        }
        // The recurrence says converged: the loop head checks the true
        // residual and restarts from x when it disagrees.
    }
    out.trueResidual = ratio;
    for (const double v : x) {
        if (!std::isfinite(v)) {
            out.status = PcgStatus::kNotFinite;
            break;
        }
    }
    return out;
}

}  // namespace SolverSpaceStress
