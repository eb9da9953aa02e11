#include "solver/stress/aggregation_preconditioner.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#include "solver/stress/parallel_chunks.h"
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

// Nodes per chunk of the aggregation's loops.
constexpr int64_t kNodeChunk = 8192;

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
    const int64_t chunks = ChunkCount(nodes, kNodeChunk);
    const auto nodesOf = [&](int64_t chunk, int32_t& first, int32_t& last) {
        first = static_cast<int32_t>(ChunkBegin(nodes, chunks, chunk));
        last = static_cast<int32_t>(ChunkBegin(nodes, chunks, chunk + 1));
    };
    ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int) {
        int32_t first, last;
        nodesOf(chunk, first, last);
        for (int32_t node = first; node < last; ++node) {
            double sum = 0.0;
            for (int64_t d = dofs.start[U(node)]; d < dofs.start[U(node) + 1]; ++d) {
                const auto i = U(dofs.list[U(d)]);
                for (int64_t p = a.start[i]; p < a.start[i + 1]; ++p)
                    if (nodeOf[U(a.column[U(p)])] == node) sum += a.value[U(p)] * a.value[U(p)];
            }
            diag[U(node)] = sum;
        }
    });
    // The strong neighbours of each node (in the order its rows meet them),
    // with their relative strength; chunks of nodes at the same time, each
    // into its own lists, joined in order.
    Lists strong;
    Values strength;
    strong.start.assign(U(nodes) + 1, 0);
    {
        // Per thread, the lists of the chunks it ran one after another;
        // per chunk, its thread and where its lists start there.
        struct Found {
            LargeVector<int32_t> list;
            Values strength;
            Values sum;  // per node
            LargeVector<int32_t> touched;
        };
        struct Piece {
            int slot = 0;
            int64_t offset = 0, size = 0;
        };
        std::vector<Found> found(U(SlotCount()));
        std::vector<Piece> pieces(U(chunks));
        const double t2 = threshold * threshold;
        ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int slot) {
            Found& out = found[U(slot)];
            Piece& piece = pieces[U(chunk)];
            piece.slot = slot;
            piece.offset = static_cast<int64_t>(out.list.size());
            // Each neighbour's squared couplings summed in the order met
            // (a tiny addend marks a neighbour met with zero couplings).
            if (out.sum.empty()) out.sum.assign(U(nodes), 0.0);
            int32_t first, last;
            nodesOf(chunk, first, last);
            for (int32_t node = first; node < last; ++node) {
                out.touched.clear();
                for (int64_t d = dofs.start[U(node)]; d < dofs.start[U(node) + 1]; ++d) {
                    const auto i = U(dofs.list[U(d)]);
                    for (int64_t p = a.start[i]; p < a.start[i + 1]; ++p) {
                        const int32_t other = nodeOf[U(a.column[U(p)])];
                        if (other == node) continue;
                        if (out.sum[U(other)] == 0.0) out.touched.push_back(other);
                        out.sum[U(other)] += a.value[U(p)] * a.value[U(p)] + 1e-300;
                    }
                }
                for (const int32_t other : out.touched) {
                    const double share =
                        out.sum[U(other)] / std::sqrt(diag[U(node)] * diag[U(other)]);
                    out.sum[U(other)] = 0.0;
                    if (share > t2) {
                        out.list.push_back(other);
                        out.strength.push_back(share);
                    }
                }
                strong.start[U(node) + 1] = static_cast<int64_t>(out.list.size()) - piece.offset;
            }
            piece.size = static_cast<int64_t>(out.list.size()) - piece.offset;
        });
        int64_t total = 0;
        for (int64_t chunk = 0; chunk < chunks; ++chunk) {
            int32_t first, last;
            nodesOf(chunk, first, last);
            for (int32_t node = first; node < last; ++node) strong.start[U(node) + 1] += total;
            total += pieces[U(chunk)].size;
        }
        strong.list.reserve(U(total));
        strength.reserve(U(total));
        for (const Piece& piece : pieces) {
            const Found& f = found[U(piece.slot)];
            const auto from = piece.offset, to = piece.offset + piece.size;
            strong.list.insert(strong.list.end(), f.list.begin() + from, f.list.begin() + to);
            strength.insert(strength.end(), f.strength.begin() + from, f.strength.begin() + to);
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

}  // namespace

RowMatrix GalerkinProduct(const RowMatrix& r, const RowMatrix& a, const RowMatrix& p) {
    RowMatrix c;
    c.rows = c.cols = r.rows;
    c.start.assign(U(r.rows) + 1, 0);
    struct Scratch {
        LargeVector<int32_t> localOf;
        LargeVector<int32_t> fineRows;
        LargeVector<int64_t> localStart;
        LargeVector<int32_t> localColumn;
        Values localValue;
        LargeVector<int32_t> mark;
        LargeVector<int64_t> at;
        LargeVector<int32_t> groupColumn;
        Values groupValue;
        // The entries of the pieces the thread formed, one after another
        // (kept for all pieces, so no piece allocates memory of its own).
        LargeVector<int32_t> outColumn;
        Values outValue;
        int32_t stamp = 0;
    };
    // A piece's entries in its thread's output, from `offset` on.
    struct Piece {
        int slot = 0;
        int64_t offset = 0, size = 0;
    };
    std::vector<Scratch> scratch(U(SlotCount()));
    const int64_t pieces = ChunkCount(r.rows, kGalerkinRows);
    std::vector<Piece> out(U(pieces));
    ParallelChunks(pieces, a.Entries(), [&](int64_t piece, int slot) {
        Scratch& w = scratch[U(slot)];
        if (w.localOf.empty()) {
            w.localOf.assign(U(a.rows), -1);
            w.mark.assign(U(p.cols), -1);
            w.at.assign(U(p.cols), 0);
        }
        Piece& result = out[U(piece)];
        result.slot = slot;
        result.offset = static_cast<int64_t>(w.outColumn.size());
        const auto first = static_cast<int32_t>(ChunkBegin(r.rows, pieces, piece));
        const auto last = static_cast<int32_t>(ChunkBegin(r.rows, pieces, piece + 1));
        w.fineRows.clear();
        for (int32_t row = first; row < last; ++row) {
            for (int64_t e = r.start[U(row)]; e < r.start[U(row) + 1]; ++e) {
                const int32_t i = r.column[U(e)];
                if (w.localOf[U(i)] >= 0) continue;
                w.localOf[U(i)] = static_cast<int32_t>(w.fineRows.size());
                w.fineRows.push_back(i);
            }
        }
        // The rows of A P that the piece needs.
        w.localStart.assign(1, 0);
        w.localColumn.clear();
        w.localValue.clear();
        for (const int32_t i : w.fineRows) {
            const int32_t stamp = ++w.stamp;
            for (int64_t e = a.start[U(i)]; e < a.start[U(i) + 1]; ++e) {
                const auto k = U(a.column[U(e)]);
                const double v = a.value[U(e)];
                for (int64_t f = p.start[k]; f < p.start[k + 1]; ++f) {
                    const auto j = U(p.column[U(f)]);
                    if (w.mark[j] != stamp) {
                        w.mark[j] = stamp;
                        w.at[j] = static_cast<int64_t>(w.localColumn.size());
                        w.localColumn.push_back(static_cast<int32_t>(j));
                        w.localValue.push_back(v * p.value[U(f)]);
                    } else {
                        w.localValue[U(w.at[j])] += v * p.value[U(f)];
                    }
                }
            }
            w.localStart.push_back(static_cast<int64_t>(w.localColumn.size()));
        }
        // The piece's rows of R (A P). Consecutive rows over the same fine
        // rows (the modes of one aggregate) are formed together: one look-up
        // of each column serves them all.
        constexpr int kGroup = AggregationPreconditioner::kModes;
        for (int32_t row = first; row < last;) {
            const int64_t begin = r.start[U(row)], length = r.start[U(row) + 1] - begin;
            int32_t end = row + 1;
            while (end < last && end - row < kGroup &&
                   r.start[U(end) + 1] - r.start[U(end)] == length &&
                   std::equal(r.column.begin() + begin, r.column.begin() + begin + length,
                              r.column.begin() + r.start[U(end)]))
                ++end;
            const int rows = end - row;
            const int32_t stamp = ++w.stamp;
            w.groupColumn.clear();
            w.groupValue.clear();
            for (int64_t t = 0; t < length; ++t) {
                const auto local = U(w.localOf[U(r.column[U(begin + t)])]);
                double coefficient[kGroup] = {};
                for (int m = 0; m < rows; ++m) coefficient[m] = r.value[U(r.start[U(row + m)] + t)];
                for (int64_t f = w.localStart[local]; f < w.localStart[local + 1]; ++f) {
                    const auto j = U(w.localColumn[U(f)]);
                    const double v = w.localValue[U(f)];
                    if (w.mark[j] != stamp) {
                        w.mark[j] = stamp;
                        w.at[j] = static_cast<int64_t>(w.groupColumn.size());
                        w.groupColumn.push_back(static_cast<int32_t>(j));
                        for (int m = 0; m < kGroup; ++m) w.groupValue.push_back(coefficient[m] * v);
                    } else {
                        double* sum = &w.groupValue[U(w.at[j]) * kGroup];
                        for (int m = 0; m < rows; ++m) sum[m] += coefficient[m] * v;
                    }
                }
            }
            for (int m = 0; m < rows; ++m) {
                for (std::size_t e = 0; e < w.groupColumn.size(); ++e) {
                    w.outColumn.push_back(w.groupColumn[e]);
                    w.outValue.push_back(w.groupValue[e * kGroup + U(m)]);
                }
                c.start[U(row + m) + 1] = static_cast<int64_t>(w.outColumn.size()) - result.offset;
            }
            row = end;
        }
        for (const int32_t i : w.fineRows) w.localOf[U(i)] = -1;
        result.size = static_cast<int64_t>(w.outColumn.size()) - result.offset;
    });
    // Each piece's row ends are counted from its own start.
    int64_t total = 0;
    for (int64_t piece = 0; piece < pieces; ++piece) {
        const auto first = ChunkBegin(r.rows, pieces, piece);
        const auto last = ChunkBegin(r.rows, pieces, piece + 1);
        for (int64_t row = first; row < last; ++row) c.start[U(row) + 1] += total;
        total += out[U(piece)].size;
    }
    c.column.resize(U(total));
    c.value.resize(U(total));
    ParallelChunks(pieces, a.Entries(), [&](int64_t piece, int) {
        const Piece& result = out[U(piece)];
        const Scratch& w = scratch[U(result.slot)];
        const int64_t at = c.start[U(ChunkBegin(r.rows, pieces, piece))];
        std::copy(w.outColumn.begin() + result.offset,
                  w.outColumn.begin() + result.offset + result.size, c.column.begin() + at);
        std::copy(w.outValue.begin() + result.offset,
                  w.outValue.begin() + result.offset + result.size, c.value.begin() + at);
    });
    return c;
}

namespace {

// Rows per chunk of a level's smoothing sweeps. Chunks depend on the
// level's size alone, so the cycle is the same with any number of threads;
// smaller levels are swept whole, as plain Gauss-Seidel.
constexpr int64_t kSweepRows = 32768;

// The sweeps' chunks of a level and the diagonal they divide by: each
// row's diagonal plus the magnitudes of its couplings to other chunks.
template <class Level>
void PrepareSweeps(Level& level) {
    const RowMatrix& a = *level.a;
    const int64_t n = a.rows;
    level.sweepChunks = n < 2 * kSweepRows ? 1 : ChunkCount(n, kSweepRows);
    level.sweepInverse.assign(U(n), 0.0);
    const int64_t chunks = level.sweepChunks;
    ParallelChunks(chunks, a.Entries(), [&](int64_t chunk, int) {
        const int64_t lo = ChunkBegin(n, chunks, chunk), hi = ChunkBegin(n, chunks, chunk + 1);
        for (int64_t i = lo; i < hi; ++i) {
            double outside = 0.0;
            for (int64_t p = a.start[U(i)]; p < a.start[U(i) + 1]; ++p) {
                const int32_t j = a.column[U(p)];
                if (j < lo || j >= hi) outside += std::fabs(a.value[U(p)]);
            }
            level.sweepInverse[U(i)] = outside == 0.0
                                           ? level.inverseDiagonal[U(i)]
                                           : 1.0 / (1.0 / level.inverseDiagonal[U(i)] + outside);
        }
    });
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
    m_old.assign(m_levels.size(), {});
    for (Level& level : m_levels) PrepareSweeps(level);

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

void AggregationPreconditioner::Sweep(const Level& level, const Values& b, Values& x,
                                      const Values* old, bool forward) const {
    const RowMatrix& a = *level.a;
    const int64_t n = a.rows;
    const int32_t* column = a.column.data();
    const double* value = a.value.data();
    const double* inverse = level.sweepInverse.data();
    double* xs = x.data();
    if (level.sweepChunks == 1) {
        const auto relax = [&](int64_t i) {
            double s = b[U(i)];
            for (int64_t p = a.start[U(i)]; p < a.start[U(i) + 1]; ++p)
                s -= value[p] * xs[column[p]];
            xs[i] += s * inverse[i];
        };
        if (forward) {
            for (int64_t i = 0; i < n; ++i) relax(i);
        } else {
            for (int64_t i = n; i-- > 0;) relax(i);
        }
        return;
    }
    const double* before = old != nullptr ? old->data() : nullptr;
    ParallelChunks(level.sweepChunks, a.Entries(), [&](int64_t chunk, int) {
        const int64_t lo = ChunkBegin(n, level.sweepChunks, chunk);
        const int64_t hi = ChunkBegin(n, level.sweepChunks, chunk + 1);
        const auto width = static_cast<uint64_t>(hi - lo);
        const auto relax = [&](int64_t i) {
            double s = b[U(i)];
            for (int64_t p = a.start[U(i)]; p < a.start[U(i) + 1]; ++p) {
                const int32_t j = column[p];
                if (static_cast<uint64_t>(j - lo) < width)
                    s -= value[p] * xs[j];
                else if (before != nullptr)
                    s -= value[p] * before[j];
            }
            xs[i] += s * inverse[i];
        };
        if (forward) {
            for (int64_t i = lo; i < hi; ++i) relax(i);
        } else {
            for (int64_t i = hi; i-- > lo;) relax(i);
        }
    });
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
    Values& old = m_old[index];
    const auto backward = [&] {
        if (level.sweepChunks > 1) old.assign(x.begin(), x.end());
        Sweep(level, b, x, &old, false);
    };
    Sweep(level, b, x, nullptr, true);
    if (coarsest) {
        // Smoothed only: the symmetric pair of sweeps.
        backward();
        return;
    }
    Values& residual = m_residual[index];
    a.Residual(b, x, residual);
    Values& coarseRhs = m_coarseRhs[index];
    level.r.Multiply(residual, coarseRhs);
    Values& coarseX = m_coarseX[index];
    Cycle(index + 1, coarseRhs, coarseX);
    level.p.MultiplyAdd(coarseX, x);
    backward();
}

}  // namespace SolverSpaceStress
