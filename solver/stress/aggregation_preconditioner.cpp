#include "solver/stress/aggregation_preconditioner.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#include "solver/stress/sparse_ldlt.h"

namespace SolverSpaceStress {

namespace {

// Strength of coupling: nodes I and J are strongly coupled when the
// Frobenius norm of their block exceeds this share of the geometric mean of
// their diagonal blocks' norms. It halves on each coarser level, where the
// couplings spread over more neighbours.
constexpr double kStrength = 0.08;
// A level that keeps more than this share of its unknowns stops coarsening.
constexpr double kMinCoarsening = 0.85;
// A mode's column within an aggregate is dropped when orthogonalisation
// against the earlier ones leaves less than this share of its norm: the
// aggregate is too small to tell it from them.
constexpr double kDependentMode = 1e-9;
// Power-iteration steps for the largest eigenvalue of D^-1 A, and the
// margin above the estimate (which is from below).
constexpr int kPowerSteps = 12;
constexpr double kPowerMargin = 1.1;

std::size_t U(int64_t v) { return static_cast<std::size_t>(v); }

// Compressed lists: members of item k are list[start[k]] .. list[start[k+1]-1].
struct Lists {
    LargeVector<int64_t> start;
    LargeVector<int32_t> list;
};

// Groups items 0 .. n - 1 by key[item] (0 .. keys - 1; negative keys left
// out), in item order within a group.
Lists Group(const LargeVector<int32_t>& key, int32_t keys) {
    Lists g;
    g.start.assign(U(keys) + 1, 0);
    for (const int32_t k : key)
        if (k >= 0) ++g.start[U(k) + 1];
    for (std::size_t k = 0; k < U(keys); ++k) g.start[k + 1] += g.start[k];
    g.list.resize(U(g.start.back()));
    LargeVector<int64_t> next(g.start.begin(), g.start.end() - 1);
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] >= 0) g.list[U(next[U(key[i])]++)] = static_cast<int32_t>(i);
    return g;
}

// Aggregates of the nodes of `a` (unknown i at node nodeOf[i]); answers the
// aggregate of each node (-1 for nodes without unknowns) and their count.
LargeVector<int32_t> Aggregate(const RowMatrix& a, const LargeVector<int32_t>& nodeOf,
                               int32_t nodes, double threshold, int32_t& count) {
    const Lists dofs = Group(nodeOf, nodes);
    // Diagonal block norms (squared).
    Values diag(U(nodes), 0.0);
    for (int32_t i = 0; i < a.rows; ++i) {
        const int32_t node = nodeOf[U(i)];
        for (int64_t p = a.start[U(i)]; p < a.start[U(i) + 1]; ++p)
            if (nodeOf[U(a.column[U(p)])] == node) diag[U(node)] += a.value[U(p)] * a.value[U(p)];
    }
    // The strong neighbours of each node, with their relative strength.
    Lists strong;
    Values strength;
    strong.start.assign(U(nodes) + 1, 0);
    {
        Values acc(U(nodes), 0.0);
        LargeVector<int32_t> touched;
        const double t2 = threshold * threshold;
        for (int32_t node = 0; node < nodes; ++node) {
            touched.clear();
            for (int64_t d = dofs.start[U(node)]; d < dofs.start[U(node) + 1]; ++d) {
                const auto i = U(dofs.list[U(d)]);
                for (int64_t p = a.start[i]; p < a.start[i + 1]; ++p) {
                    const int32_t other = nodeOf[U(a.column[U(p)])];
                    if (other == node) continue;
                    if (acc[U(other)] == 0.0) touched.push_back(other);
                    acc[U(other)] += a.value[U(p)] * a.value[U(p)] + 1e-300;
                }
            }
            for (const int32_t other : touched) {
                const double share = acc[U(other)] / std::sqrt(diag[U(node)] * diag[U(other)]);
                acc[U(other)] = 0.0;
                if (share > t2) {
                    strong.list.push_back(other);
                    strength.push_back(share);
                }
            }
            strong.start[U(node) + 1] = static_cast<int64_t>(strong.list.size());
        }
    }

    LargeVector<int32_t> agg(U(nodes), -1);
    count = 0;
    const auto hasDofs = [&](int32_t node) {
        return dofs.start[U(node) + 1] > dofs.start[U(node)];
    };
    // 1. Whole neighbourhoods that are still free.
    for (int32_t node = 0; node < nodes; ++node) {
        if (agg[U(node)] >= 0 || !hasDofs(node)) continue;
        bool free = true;
        for (int64_t p = strong.start[U(node)]; p < strong.start[U(node) + 1] && free; ++p)
            free = agg[U(strong.list[U(p)])] < 0;
        if (!free) continue;
        agg[U(node)] = count;
        for (int64_t p = strong.start[U(node)]; p < strong.start[U(node) + 1]; ++p)
            agg[U(strong.list[U(p)])] = count;
        ++count;
    }
    // 2. Left-over nodes join their most strongly coupled aggregate of step 1.
    const LargeVector<int32_t> first = agg;
    for (int32_t node = 0; node < nodes; ++node) {
        if (agg[U(node)] >= 0 || !hasDofs(node)) continue;
        double best = 0.0;
        for (int64_t p = strong.start[U(node)]; p < strong.start[U(node) + 1]; ++p) {
            const int32_t other = strong.list[U(p)];
            if (first[U(other)] >= 0 && strength[U(p)] > best) {
                best = strength[U(p)];
                agg[U(node)] = first[U(other)];
            }
        }
    }
    // 3. What is still free forms aggregates with its free neighbours.
    for (int32_t node = 0; node < nodes; ++node) {
        if (agg[U(node)] >= 0 || !hasDofs(node)) continue;
        agg[U(node)] = count;
        for (int64_t p = strong.start[U(node)]; p < strong.start[U(node) + 1]; ++p)
            if (agg[U(strong.list[U(p)])] < 0) agg[U(strong.list[U(p)])] = count;
        ++count;
    }
    return agg;
}

// The largest eigenvalue of D^-1 A, estimated from below by power iteration
// and raised by a margin.
double LargestEigenvalue(const RowMatrix& a, const Values& inverseDiagonal) {
    const std::size_t n = U(a.rows);
    Values v(n), w(n);
    // A fixed start with components of both signs and no structure.
    uint32_t seed = 12345u;
    for (double& e : v) {
        seed = seed * 1664525u + 1013904223u;
        e = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    }
    double estimate = 1.0;
    for (int step = 0; step < kPowerSteps; ++step) {
        a.Multiply(v, w);
        double norm = 0.0, vNorm = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            w[i] *= inverseDiagonal[i];
            norm += w[i] * w[i];
            vNorm += v[i] * v[i];
        }
        norm = std::sqrt(norm);
        if (!(norm > 0.0) || !std::isfinite(norm)) break;
        estimate = norm / std::sqrt(vNorm);
        for (std::size_t i = 0; i < n; ++i) v[i] = w[i] / norm;
    }
    return kPowerMargin * estimate;
}

// Coarse rows per piece of the Galerkin product.
constexpr int32_t kGalerkinRows = 4096;

// R A P with R = P^T, in pieces of coarse rows: the rows of A P that a piece
// needs are formed for it alone, so the product A P (the largest matrix of
// the set-up) never exists whole.
RowMatrix GalerkinProduct(const RowMatrix& r, const RowMatrix& a, const RowMatrix& p) {
    RowMatrix c;
    c.rows = c.cols = r.rows;
    c.start.assign(U(r.rows) + 1, 0);
    LargeVector<int32_t> localOf(U(a.rows), -1);
    LargeVector<int32_t> fineRows;
    LargeVector<int64_t> localStart;
    LargeVector<int32_t> localColumn;
    Values localValue;
    LargeVector<int32_t> mark(U(p.cols), -1);
    LargeVector<int64_t> at(U(p.cols), 0);
    int32_t stamp = 0;
    for (int32_t first = 0; first < r.rows; first += kGalerkinRows) {
        const int32_t last = std::min(r.rows, first + kGalerkinRows);
        fineRows.clear();
        for (int32_t row = first; row < last; ++row) {
            for (int64_t e = r.start[U(row)]; e < r.start[U(row) + 1]; ++e) {
                const int32_t i = r.column[U(e)];
                if (localOf[U(i)] >= 0) continue;
                localOf[U(i)] = static_cast<int32_t>(fineRows.size());
                fineRows.push_back(i);
            }
        }
        // The rows of A P that the piece needs.
        localStart.assign(1, 0);
        localColumn.clear();
        localValue.clear();
        for (const int32_t i : fineRows) {
            ++stamp;
            for (int64_t e = a.start[U(i)]; e < a.start[U(i) + 1]; ++e) {
                const auto k = U(a.column[U(e)]);
                const double v = a.value[U(e)];
                for (int64_t f = p.start[k]; f < p.start[k + 1]; ++f) {
                    const auto j = U(p.column[U(f)]);
                    if (mark[j] != stamp) {
                        mark[j] = stamp;
                        at[j] = static_cast<int64_t>(localColumn.size());
                        localColumn.push_back(static_cast<int32_t>(j));
                        localValue.push_back(v * p.value[U(f)]);
                    } else {
                        localValue[U(at[j])] += v * p.value[U(f)];
                    }
                }
            }
            localStart.push_back(static_cast<int64_t>(localColumn.size()));
        }
        // The piece's rows of R (A P).
        for (int32_t row = first; row < last; ++row) {
            ++stamp;
            for (int64_t e = r.start[U(row)]; e < r.start[U(row) + 1]; ++e) {
                const auto local = U(localOf[U(r.column[U(e)])]);
                const double v = r.value[U(e)];
                for (int64_t f = localStart[local]; f < localStart[local + 1]; ++f) {
                    const auto j = U(localColumn[U(f)]);
                    if (mark[j] != stamp) {
                        mark[j] = stamp;
                        at[j] = static_cast<int64_t>(c.column.size());
                        c.column.push_back(static_cast<int32_t>(j));
                        c.value.push_back(v * localValue[U(f)]);
                    } else {
                        c.value[U(at[j])] += v * localValue[U(f)];
                    }
                }
            }
            c.start[U(row) + 1] = static_cast<int64_t>(c.column.size());
        }
        for (const int32_t i : fineRows) localOf[U(i)] = -1;
    }
    return c;
}

}  // namespace

AggregationPreconditioner::AggregationPreconditioner() = default;
AggregationPreconditioner::~AggregationPreconditioner() = default;

bool AggregationPreconditioner::Build(const RowMatrix& fine, const LargeVector<int32_t>& fineNodeOf,
                                      int32_t fineNodes, const Values& fineModes,
                                      const std::function<void()>& poll) {
    assert(fine.rows == fine.cols && fineNodeOf.size() == U(fine.rows) &&
           fineModes.size() == U(kModes) * U(fine.rows));
    const auto check = [&poll] {
        if (poll) poll();
    };
    m_levels.clear();
    m_coarse.reset();
    RowMatrix a;  // the next coarser level's matrix
    bool finest = true;
    LargeVector<int32_t> nodeOf = fineNodeOf;
    Values modes = fineModes;
    int32_t nodes = fineNodes;
    double threshold = kStrength;
    for (;;) {
        check();
        Level level;
        if (!finest) level.own = std::move(a);
        const RowMatrix& m = finest ? fine : level.own;
        finest = false;
        const auto n = U(m.rows);
        level.inverseDiagonal.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            double d = 0.0;
            for (int64_t p = m.start[i]; p < m.start[i + 1]; ++p)
                if (U(m.column[U(p)]) == i) d += m.value[U(p)];
            if (!(d > 0.0) || !std::isfinite(d)) return false;
            level.inverseDiagonal[i] = 1.0 / d;
        }
        if (m.rows <= kCoarsestUnknowns || static_cast<int>(m_levels.size()) + 1 >= kMaxLevels) {
            m_levels.push_back(std::move(level));
            break;
        }

        // Aggregates and the tentative prolongator.
        int32_t count = 0;
        const LargeVector<int32_t> aggOfNode = Aggregate(m, nodeOf, nodes, threshold, count);
        LargeVector<int32_t> aggOfDof(n);
        for (std::size_t i = 0; i < n; ++i) aggOfDof[i] = aggOfNode[U(nodeOf[i])];
        const Lists members = Group(aggOfDof, count);
        Values q(members.list.size() * kModes, 0.0);  // orthonormal columns
        LargeVector<int32_t> kept(U(count), 0);
        LargeVector<int32_t> coarseStart(U(count) + 1, 0);
        Values coarseModes;
        LargeVector<int32_t> coarseNodeOf;
        for (int32_t c = 0; c < count; ++c) {
            const int64_t first = members.start[U(c)], last = members.start[U(c) + 1];
            double r[kModes][kModes] = {};
            int32_t columns = 0;
            for (int mode = 0; mode < kModes; ++mode) {
                double* v = &q[U(first) * kModes];  // column `columns`, stride kModes
                double original = 0.0;
                for (int64_t k = first; k < last; ++k) {
                    const double e = modes[U(members.list[U(k)]) * kModes + U(mode)];
                    v[U(k - first) * kModes + U(columns)] = e;
                    original += e * e;
                }
                for (int32_t prior = 0; prior < columns; ++prior) {
                    double dot = 0.0;
                    for (int64_t k = 0; k < last - first; ++k)
                        dot += v[U(k) * kModes + U(prior)] * v[U(k) * kModes + U(columns)];
                    for (int64_t k = 0; k < last - first; ++k)
                        v[U(k) * kModes + U(columns)] -= dot * v[U(k) * kModes + U(prior)];
                    r[prior][mode] = dot;
                }
                double norm = 0.0;
                for (int64_t k = 0; k < last - first; ++k)
                    norm += v[U(k) * kModes + U(columns)] * v[U(k) * kModes + U(columns)];
                norm = std::sqrt(norm);
                if (!(norm > kDependentMode * std::sqrt(original))) {
                    for (int64_t k = 0; k < last - first; ++k) v[U(k) * kModes + U(columns)] = 0;
                    continue;
                }
                for (int64_t k = 0; k < last - first; ++k) v[U(k) * kModes + U(columns)] /= norm;
                r[columns][mode] = norm;
                ++columns;
            }
            kept[U(c)] = columns;
            coarseStart[U(c) + 1] = coarseStart[U(c)] + columns;
            for (int32_t k = 0; k < columns; ++k) {
                coarseNodeOf.push_back(c);
                for (int mode = 0; mode < kModes; ++mode) coarseModes.push_back(r[k][mode]);
            }
        }
        const int32_t coarseSize = coarseStart.back();
        if (coarseSize == 0 || static_cast<double>(coarseSize) > kMinCoarsening * m.rows) {
            m_levels.push_back(std::move(level));
            break;
        }
        RowMatrix t;
        t.rows = m.rows;
        t.cols = coarseSize;
        t.start.assign(n + 1, 0);
        LargeVector<int64_t> position(n, 0);
        for (int32_t c = 0; c < count; ++c)
            for (int64_t k = members.start[U(c)]; k < members.start[U(c) + 1]; ++k)
                position[U(members.list[U(k)])] = k;
        for (std::size_t i = 0; i < n; ++i) t.start[i + 1] = t.start[i] + kept[U(aggOfDof[i])];
        t.column.resize(U(t.start.back()));
        t.value.resize(t.column.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = U(aggOfDof[i]);
            for (int32_t k = 0; k < kept[c]; ++k) {
                t.column[U(t.start[i] + k)] = coarseStart[c] + k;
                t.value[U(t.start[i] + k)] = q[U(position[i]) * kModes + U(k)];
            }
        }
        check();

        // P = (I - omega D^-1 A) T, omega = 4 / (3 lambda_max(D^-1 A)).
        const double omega = 4.0 / (3.0 * LargestEigenvalue(m, level.inverseDiagonal));
        RowMatrix p = MultiplyMatrices(m, t);
        for (std::size_t i = 0; i < n; ++i) {
            const double scale = -omega * level.inverseDiagonal[i];
            for (int64_t e = p.start[i]; e < p.start[i + 1]; ++e) p.value[U(e)] *= scale;
            for (int64_t f = t.start[i]; f < t.start[i + 1]; ++f) {
                int64_t e = p.start[i];
                while (e < p.start[i + 1] && p.column[U(e)] != t.column[U(f)]) ++e;
                assert(e < p.start[i + 1]);
                p.value[U(e)] += t.value[U(f)];
            }
        }
        t = RowMatrix{};
        check();
        level.r = Transpose(p);
        a = GalerkinProduct(level.r, m, p);
        level.p = std::move(p);
        m_levels.push_back(std::move(level));
        nodeOf = std::move(coarseNodeOf);
        modes = std::move(coarseModes);
        nodes = count;
        threshold *= 0.5;
    }

    // The coarsest level, factorised: its upper triangle by columns is each
    // row's part at or left of the diagonal. A level where coarsening
    // stalled while still large is only smoothed (its factor in the given
    // order could fill in completely).
    check();
    for (std::size_t i = 0; i < m_levels.size(); ++i)
        m_levels[i].a = i == 0 ? &fine : &m_levels[i].own;
    m_residual.assign(m_levels.size(), {});
    m_coarseRhs.assign(m_levels.size(), {});
    m_coarseX.assign(m_levels.size(), {});
    const RowMatrix& last = *m_levels.back().a;
    if (last.rows > kLargestFactorised) return true;
    UpperColumns upper;
    upper.n = last.rows;
    upper.start.assign(U(last.rows) + 1, 0);
    for (int32_t i = 0; i < last.rows; ++i) {
        for (int64_t p = last.start[U(i)]; p < last.start[U(i) + 1]; ++p) {
            if (last.column[U(p)] > i) continue;
            upper.index.push_back(last.column[U(p)]);
            upper.value.push_back(last.value[U(p)]);
        }
        upper.start[U(i) + 1] = static_cast<int64_t>(upper.index.size());
    }
    m_coarse = std::make_unique<SparseLdlt>();
    if (m_coarse->Factorize(upper) != SparseLdlt::Status::kFactored) {
        m_levels.clear();
        m_coarse.reset();
        return false;
    }
    return true;
}

void AggregationPreconditioner::Apply(const Values& r, Values& z) const {
    assert(!m_levels.empty() && r.size() == U(m_levels[0].a->rows));
    Cycle(0, r, z);
}

void AggregationPreconditioner::Cycle(std::size_t index, const Values& b, Values& x) const {
    const Level& level = m_levels[index];
    const bool coarsest = index + 1 == m_levels.size();
    if (coarsest && m_coarse != nullptr) {
        m_coarseWork.assign(b.begin(), b.end());
        m_coarse->Solve(m_coarseWork);
        x.assign(m_coarseWork.begin(), m_coarseWork.end());
        return;
    }
    const RowMatrix& a = *level.a;
    const auto n = U(a.rows);
    x.assign(n, 0.0);
    const auto relax = [&](std::size_t i) {
        double s = b[i];
        for (int64_t p = a.start[i]; p < a.start[i + 1]; ++p)
            s -= a.value[U(p)] * x[U(a.column[U(p)])];
        x[i] += s * level.inverseDiagonal[i];
    };
    for (std::size_t i = 0; i < n; ++i) relax(i);
    if (coarsest) {
        // Smoothed only: the symmetric pair of sweeps.
        for (std::size_t i = n; i-- > 0;) relax(i);
        return;
    }
    Values& residual = m_residual[index];
    a.Multiply(x, residual);
    for (std::size_t i = 0; i < n; ++i) residual[i] = b[i] - residual[i];
    Values& coarseRhs = m_coarseRhs[index];
    level.r.Multiply(residual, coarseRhs);
    Values& coarseX = m_coarseX[index];
    Cycle(index + 1, coarseRhs, coarseX);
    level.p.MultiplyAdd(coarseX, x);
    for (std::size_t i = n; i-- > 0;) relax(i);
}

}  // namespace SolverSpaceStress
