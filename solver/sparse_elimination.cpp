#include "solver/sparse_elimination.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "solver/array_elimination_impl.h"
#include "solver/coupling_pools.h"
#include "solver/minimum_degree_impl.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"
#include "solver/substitution_rounds.h"

namespace SolverSpace {

namespace {

// The scalar solvers' records as the shared elimination reads them.
struct ScalarRecords
    : detail::RecordLayout<&SolverUnknown::workFlags, &SolverUnknown::degree,
                           &SolverUnknown::couplingTail, &SolverUnknown::ringPrev,
                           &SolverUnknown::ringNext, &SolverUnknown::savedRightSide,
                           &miHalfLink::unknown, &miEdge3::target, &miEdge3::multiplier> {
    using Item = miEdge;
    static constexpr int kMsgBrokenFactor = SolverSpace::kMsgBrokenFactor;
    // Couplings::Add lets a degree wrap: a ring longer than its count has
    // outgrown the 16 bits.
    static constexpr int kMsgCountMismatch = kMsgTooManyCouplings;

    static void AddFill(edge2pool& pool, SolverUnknown& n, SolverUnknown& m, double value) {
        Couplings::Add(pool, m, n, value);
    }
    static double Reciprocal(double pivot) { return SparseElimination::ReciprocalPivot(pivot); }
};

using ScalarElimination = detail::MinimumDegreeElimination<ScalarRecords>;

}  // namespace

namespace SparseElimination {

double ReciprocalPivot(double pivot) {
    if (pivot == 0.0 || !std::isfinite(pivot)) ThrowMessageId(kMsgInvalidPivot);
    const double d = 1.0 / pivot;
    if (!std::isfinite(d)) ThrowMessageId(kMsgInvalidPivot);
    return d;
}

SolverUnknown* EliminateUnknown(SolverUnknown& pivot) {
    EliminationContext& ctx = EliminationContext::Current();
    return ScalarElimination::EliminateNode(pivot, *ctx.eliminatedList, *ctx.workingPool,
                                            *ctx.factorPool);
}

void Factorize(SolverUnknown& activeRing, SolverUnknown& eliminatedList, edge2pool& workingPool,
               MemPoolT<miEdge3>& factorPool) {
    const ScopedEliminationContext scope(EliminationContext{.workingPool = &workingPool,
                                                            .eliminatedList = &eliminatedList,
                                                            .factorPool = &factorPool,
                                                            .activeRing = &activeRing});
    ScalarElimination::EliminateAll(activeRing, eliminatedList, workingPool, factorPool);
}

void Substitute(const SolverUnknown& eliminatedList, const MemPoolT<miEdge3>& factorPool) {
    ScalarElimination::Substitute(eliminatedList, factorPool);
}

// ---------------------------------------------------------------------------
// The substitution plan.

void SubstitutionPlan::Clear() {
    m_built = false;
    m_pool = nullptr;
    m_entries = 0;
    m_topEntries = 0;
    m_nodes.clear();
    m_colStart.clear();
    m_colTarget.clear();
    m_colValue.clear();
    m_rowStart.clear();
    m_rowSource.clear();
    m_rowValue.clear();
    m_pieces.clear();
    m_taskStart.clear();
    m_roundStart.clear();
    m_top.clear();
    m_forward.clear();
    m_value.clear();
}

bool SubstitutionPlan::Build(const SolverUnknown& eliminatedList,
                             const MemPoolT<miEdge3>& factorPool, int64_t pieceWork) {
    Clear();
    std::unordered_map<const SolverUnknown*, int32_t> index;
    for (SolverUnknown* p = eliminatedList.ringNext; p != &eliminatedList; p = p->ringNext) {
        if (m_nodes.size() >= static_cast<std::size_t>(INT32_MAX)) return false;
        index.emplace(p, static_cast<int32_t>(m_nodes.size()));
        m_nodes.push_back(p);
    }
    const auto n = static_cast<int32_t>(m_nodes.size());
    m_colStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        m_colStart[static_cast<std::size_t>(i) + 1] =
            m_colStart[static_cast<std::size_t>(i)] + m_nodes[static_cast<std::size_t>(i)]->degree;
    const int64_t entries = m_colStart.back();
    if (entries != factorPool.GetCount()) {
        Clear();
        return false;
    }
    m_colTarget.resize(static_cast<std::size_t>(entries));
    m_colValue.resize(static_cast<std::size_t>(entries));
    // The elimination tree: each unknown's parent is the first unknown its
    // entries reach (-1: a root). Every entry must reach a later unknown.
    std::vector<int32_t> parent(static_cast<std::size_t>(n), -1);
    detail::FactorReader<miEdge3> reader(factorPool, kMsgBrokenFactor);
    reader.StartForward();
    bool sound = true;
    for (int32_t i = 0; i < n && sound; ++i) {
        auto k = static_cast<std::size_t>(m_colStart[static_cast<std::size_t>(i)]);
        int32_t first = -1;
        reader.Forward(m_nodes[static_cast<std::size_t>(i)]->degree, [&](const miEdge3& e) {
            const auto found = index.find(e.target);
            const int32_t t = found == index.end() ? -1 : found->second;
            if (t <= i) sound = false;
            m_colTarget[k] = t;
            m_colValue[k] = e.multiplier;
            ++k;
            if (t > i && (first < 0 || t < first)) first = t;
        });
        parent[static_cast<std::size_t>(i)] = first;
    }
    if (!sound) {
        Clear();
        return false;
    }

    // Rows: the sources of each unknown in elimination order (and a
    // source's entries in their own order), as the plain forward sweep
    // reached it.
    m_rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int64_t k = 0; k < entries; ++k)
        ++m_rowStart[static_cast<std::size_t>(m_colTarget[static_cast<std::size_t>(k)]) + 1];
    for (int32_t i = 0; i < n; ++i)
        m_rowStart[static_cast<std::size_t>(i) + 1] += m_rowStart[static_cast<std::size_t>(i)];
    m_rowSource.resize(static_cast<std::size_t>(entries));
    m_rowValue.resize(static_cast<std::size_t>(entries));
    {
        std::vector<int64_t> fill(m_rowStart.begin(), m_rowStart.end() - 1);
        for (int32_t i = 0; i < n; ++i) {
            for (int64_t k = m_colStart[static_cast<std::size_t>(i)];
                 k < m_colStart[static_cast<std::size_t>(i) + 1]; ++k) {
                const auto t = static_cast<std::size_t>(m_colTarget[static_cast<std::size_t>(k)]);
                const auto slot = static_cast<std::size_t>(fill[t]++);
                m_rowSource[slot] = i;
                m_rowValue[slot] = m_colValue[static_cast<std::size_t>(k)];
            }
        }
    }

    // The elimination tree's subtrees in rounds for the threads; the
    // caller works alone what the last round leaves (at 1M nodes two fifths
    // of the entries are the pieces' separators, cut again round after round).
    if (!PlanSubstitutionRounds<int32_t, int64_t>(parent, m_colStart, pieceWork, m_pieces,
                                                  m_taskStart, m_roundStart, m_top)) {
        Clear();
        return false;
    }
    for (const int32_t i : m_top)
        m_topEntries +=
            m_colStart[static_cast<std::size_t>(i) + 1] - m_colStart[static_cast<std::size_t>(i)];

    m_forward.assign(static_cast<std::size_t>(n), 0.0);
    m_value.assign(static_cast<std::size_t>(n), 0.0);
    m_pool = &factorPool;
    m_entries = entries;
    m_built = true;
    return true;
}

inline void SubstitutionPlan::Forward(int32_t i) {
    const auto u = static_cast<std::size_t>(i);
    SolverUnknown& node = *m_nodes[u];
    double w = node.work;
    const int64_t end = m_rowStart[u + 1];
    for (int64_t k = m_rowStart[u]; k < end; ++k) {
        // A source whose value was 0 gave no term (the plain sweep skips it).
        const double source =
            m_forward[static_cast<std::size_t>(m_rowSource[static_cast<std::size_t>(k)])];
        if (source != 0.0) w -= m_rowValue[static_cast<std::size_t>(k)] * source;
    }
    m_forward[u] = w;
    m_value[u] = w == 0.0 ? w : w * node.diagonal;
}

inline void SubstitutionPlan::Backward(int32_t i) {
    const auto u = static_cast<std::size_t>(i);
    double w = m_value[u];
    const int64_t begin = m_colStart[u];
    for (int64_t k = m_colStart[u + 1] - 1; k >= begin; --k)
        w -= m_value[static_cast<std::size_t>(m_colTarget[static_cast<std::size_t>(k)])] *
             m_colValue[static_cast<std::size_t>(k)];
    m_value[u] = w;
    m_nodes[u]->work = w;
}

void SubstitutionPlan::Substitute(bool parallel) {
    if (!m_built) return;
    const auto tasks = static_cast<int64_t>(Tasks());
    if (!parallel || tasks <= 1) {
        // In elimination order: each round's pieces hang only on the rounds
        // before, and the unknowns above on all of them.
        for (const int32_t i : m_pieces) Forward(i);
        for (const int32_t i : m_top) Forward(i);
        for (auto it = m_top.rbegin(); it != m_top.rend(); ++it) Backward(*it);
        for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) Backward(*it);
        return;
    }
    // One loop of the pool: the rounds forward, the last separators forward
    // and back on the thread that ends the last round, the rounds back; the
    // threads are woken once.
    const std::size_t rounds = Rounds();
    std::vector<ParallelPhase> phases;
    phases.reserve(2 * rounds);
    const auto roundTasks = [this](std::size_t r) {
        return static_cast<int64_t>(m_roundStart[r + 1] - m_roundStart[r]);
    };
    for (std::size_t r = 0; r < rounds; ++r) {
        const std::size_t firstTask = m_roundStart[r];
        ParallelPhase& phase = phases.emplace_back();
        phase.chunks = roundTasks(r);
        phase.body = [this, firstTask](int64_t t, int) {
            const std::size_t task = firstTask + static_cast<std::size_t>(t);
            const std::size_t end = m_taskStart[task + 1];
            for (std::size_t k = m_taskStart[task]; k < end; ++k) Forward(m_pieces[k]);
        };
    }
    phases.back().after = [this] {
        for (const int32_t i : m_top) Forward(i);
        for (auto it = m_top.rbegin(); it != m_top.rend(); ++it) Backward(*it);
        return true;
    };
    for (std::size_t r = rounds; r-- > 0;) {
        const std::size_t firstTask = m_roundStart[r];
        ParallelPhase& phase = phases.emplace_back();
        phase.chunks = roundTasks(r);
        phase.body = [this, firstTask](int64_t t, int) {
            const std::size_t task = firstTask + static_cast<std::size_t>(t);
            const std::size_t begin = m_taskStart[task];
            for (std::size_t k = m_taskStart[task + 1]; k > begin; --k) Backward(m_pieces[k - 1]);
        };
    }
    ParallelPhases(phases, true);
}

}  // namespace SparseElimination

// ---------------------------------------------------------------------------
// Block interiors.

void SolverBlock::FactorizeInterior() {
    // A new factor replaces whatever the pool held, and its layout.
    factorEntries.Reset(false);
    compact.reset();
    SparseElimination::Factorize(activeRing, eliminatedList, couplings, factorEntries);
}

// Each product of the iteration streams every block's factor and couplings
// (at 1M nodes a hundred megabytes and more, twice a step) and the interior
// records they point to: with the threads on, the products wait on memory
// more than on the processors. The same numbers in fewer bytes: a
// multiplier and a 16-bit target per entry (instead of a multiplier and a
// pointer), the couplings with 16-bit indices instead of two pointers, and
// in a product the interior's values in a small array of the thread's own
// instead of in 96-byte records.

namespace {

// The layout's parts (see SolverBlock::compact).
struct CompactParts {
    const double* diagonal;
    const double* multiplier;
    const double* ibValue;
    const double* bbValue;
    const uint16_t* order;
    const uint16_t* count;
    const uint16_t* target;
    const uint16_t* ibIndex;
    const uint16_t* bbIndex;
};

CompactParts PartsOf(double* base, std::size_t interior, std::size_t pivots, std::size_t entries,
                     std::size_t ib, std::size_t bb) {
    CompactParts p{};
    p.diagonal = base;
    p.multiplier = p.diagonal + pivots;
    p.ibValue = p.multiplier + entries;
    p.bbValue = p.ibValue + ib;
    p.order = reinterpret_cast<const uint16_t*>(p.bbValue + bb);
    p.count = p.order + interior;
    p.target = p.count + pivots;
    p.ibIndex = p.target + entries;
    p.bbIndex = p.ibIndex + 2 * ib;
    return p;
}

CompactParts PartsOf(const SolverBlock& block) {
    return PartsOf(block.compact.get(), block.interiorCount, block.compactPivots,
                   block.compactEntries, block.compactInteriorBoundary,
                   block.compactBoundaryBoundary);
}

// L D L^T x = b in place on the places' values, as SparseElimination::
// Substitute does on the records: a pivot whose value is exactly 0 gives no
// terms and keeps its value; going back, each pivot's entries from its last.
void CompactSweeps(const CompactParts& p, std::size_t pivots, double* x) {
    const double* m = p.multiplier;
    const uint16_t* t = p.target;
    for (std::size_t i = 0; i < pivots; ++i) {
        const std::size_t c = p.count[i];
        const double w = x[i];
        if (w != 0.0) {
            for (std::size_t j = 0; j < c; ++j) x[t[j]] -= m[j] * w;
            x[i] = w * p.diagonal[i];
        }
        m += c;
        t += c;
    }
    for (std::size_t i = pivots; i-- > 0;) {
        const std::size_t c = p.count[i];
        m -= c;
        t -= c;
        double w = x[i];
        for (std::size_t j = c; j-- > 0;) w -= x[t[j]] * m[j];
        x[i] = w;
    }
}

// The calling thread's array of a block's interior values.
double* InteriorScratch(std::size_t count) {
    thread_local std::vector<double> scratch;
    if (scratch.size() < count) scratch.resize(count);
    return scratch.data();
}

}  // namespace

void SolverBlock::SolveInterior() {
    if (!HasCompactInterior()) {
        SparseElimination::Substitute(eliminatedList, factorEntries);
        return;
    }
    const CompactParts p = PartsOf(*this);
    const std::size_t n = interiorCount;
    double* const x = InteriorScratch(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = interiorNodes[p.order[k]].work;
    CompactSweeps(p, compactPivots, x);
    for (std::size_t k = 0; k < n; ++k) interiorNodes[p.order[k]].work = x[k];
}

void SolverBlock::SubtractBoundaryFromInterior() {
    if (!HasCompactInterior()) {
        ForEachAppended(interiorBoundary,
                        [](const miEdge4& r) { r.interior->work -= r.value * r.boundary->work; });
        return;
    }
    const CompactParts p = PartsOf(*this);
    for (std::size_t k = 0; k < compactInteriorBoundary; ++k)
        interiorNodes[p.order[p.ibIndex[2 * k]]].work -=
            p.ibValue[k] * boundaryCopies[p.ibIndex[2 * k + 1]].work;
}

void SolverBlock::ApplyInteriorToBoundary() {
    if (!HasCompactInterior()) {
        ForEachAppended(interiorBoundary, [](const miEdge4& r) {
            r.boundary->product -= r.value * r.interior->work;
        });
        return;
    }
    const CompactParts p = PartsOf(*this);
    for (std::size_t k = 0; k < compactInteriorBoundary; ++k)
        boundaryCopies[p.ibIndex[2 * k + 1]].product -=
            p.ibValue[k] * interiorNodes[p.order[p.ibIndex[2 * k]]].work;
}

void SolverBlock::ApplyBoundaryCouplings() {
    if (!HasCompactInterior()) {
        ForEachAppended(boundaryBoundary, [](const miEdge5& r) {
            r.first->product += r.value * r.second->work;
            r.second->product += r.value * r.first->work;
        });
        return;
    }
    const CompactParts p = PartsOf(*this);
    for (std::size_t k = 0; k < compactBoundaryBoundary; ++k) {
        SolverEdgeNode& first = boundaryCopies[p.bbIndex[2 * k]];
        SolverEdgeNode& second = boundaryCopies[p.bbIndex[2 * k + 1]];
        first.product += p.bbValue[k] * second.work;
        second.product += p.bbValue[k] * first.work;
    }
}

bool SolverBlock::BuildCompactInterior() {
    compact.reset();
    compactPivots = compactEntries = compactInteriorBoundary = compactBoundaryBoundary = 0;
    const std::size_t n = interiorCount;
    if (n == 0 || interiorNodes == nullptr) return false;
    SolverUnknown* const first = interiorNodes.get();
    const auto interiorIndex = [first, n](const SolverUnknown* u) -> std::ptrdiff_t {
        const std::ptrdiff_t i = u - first;
        return i >= 0 && static_cast<std::size_t>(i) < n ? i : -1;
    };
    const auto copyIndex = [this](const SolverEdgeNode* c) -> std::ptrdiff_t {
        const std::ptrdiff_t i = c - boundaryCopies;
        return boundaryCopies != nullptr && i >= 0 && i < boundaryCount ? i : -1;
    };
    // Places: the pivots in elimination order, then the interior unknowns
    // that were not eliminated (entries and couplings may still reach them).
    std::vector<int32_t> place(n, -1);
    std::size_t pivots = 0;
    int64_t entries = 0;
    for (const SolverUnknown* u = eliminatedList.ringNext; u != &eliminatedList; u = u->ringNext) {
        const std::ptrdiff_t i = interiorIndex(u);
        if (i < 0 || place[static_cast<std::size_t>(i)] >= 0) return false;
        place[static_cast<std::size_t>(i)] = static_cast<int32_t>(pivots++);
        entries += u->degree;
    }
    std::size_t next = pivots;
    for (int32_t& k : place)
        if (k < 0) k = static_cast<int32_t>(next++);
    if (entries != factorEntries.GetCount()) return false;
    const auto ibCount = static_cast<std::size_t>(interiorBoundary.GetCount());
    const auto bbCount = static_cast<std::size_t>(boundaryBoundary.GetCount());
    if (entries > UINT32_MAX || ibCount > UINT32_MAX || bbCount > UINT32_MAX) return false;
    const auto e = static_cast<std::size_t>(entries);
    const std::size_t values = pivots + e + ibCount + bbCount;
    const std::size_t indices = n + pivots + e + 2 * ibCount + 2 * bbCount;
    constexpr std::size_t kPerValue = sizeof(double) / sizeof(uint16_t);
    ChunkArena::Array<double> layout =
        ChunkArena::MakeArray<double>(values + (indices + kPerValue - 1) / kPerValue);
    const CompactParts parts = PartsOf(layout.get(), n, pivots, e, ibCount, bbCount);
    auto* const diagonal = const_cast<double*>(parts.diagonal);
    auto* const multiplier = const_cast<double*>(parts.multiplier);
    auto* const ibValue = const_cast<double*>(parts.ibValue);
    auto* const bbValue = const_cast<double*>(parts.bbValue);
    auto* const order = const_cast<uint16_t*>(parts.order);
    auto* const count = const_cast<uint16_t*>(parts.count);
    auto* const target = const_cast<uint16_t*>(parts.target);
    auto* const ibIndex = const_cast<uint16_t*>(parts.ibIndex);
    auto* const bbIndex = const_cast<uint16_t*>(parts.bbIndex);
    for (std::size_t i = 0; i < n; ++i)
        order[static_cast<std::size_t>(place[i])] = static_cast<uint16_t>(i);

    bool sound = true;
    std::size_t k = 0;
    std::size_t at = 0;
    detail::FactorReader<miEdge3> reader(factorEntries, kMsgBrokenFactor);
    reader.StartForward();
    for (const SolverUnknown* u = eliminatedList.ringNext; u != &eliminatedList; u = u->ringNext) {
        diagonal[k] = u->diagonal;
        count[k] = u->degree;
        reader.Forward(u->degree, [&](const miEdge3& entry) {
            const std::ptrdiff_t t = interiorIndex(entry.target);
            if (t < 0) {
                sound = false;
                return;
            }
            multiplier[at] = entry.multiplier;
            target[at] = static_cast<uint16_t>(place[static_cast<std::size_t>(t)]);
            ++at;
        });
        ++k;
    }
    if (!sound || at != e) return false;
    at = 0;
    ForEachAppended(interiorBoundary, [&](const miEdge4& r) {
        const std::ptrdiff_t i = interiorIndex(r.interior);
        const std::ptrdiff_t c = copyIndex(r.boundary);
        if (i < 0 || c < 0 || at >= ibCount) {
            sound = false;
            return;
        }
        ibValue[at] = r.value;
        ibIndex[2 * at] = static_cast<uint16_t>(place[static_cast<std::size_t>(i)]);
        ibIndex[2 * at + 1] = static_cast<uint16_t>(c);
        ++at;
    });
    if (!sound || at != ibCount) return false;
    at = 0;
    ForEachAppended(boundaryBoundary, [&](const miEdge5& r) {
        const std::ptrdiff_t a = copyIndex(r.first);
        const std::ptrdiff_t b = copyIndex(r.second);
        if (a < 0 || b < 0 || at >= bbCount) {
            sound = false;
            return;
        }
        bbValue[at] = r.value;
        bbIndex[2 * at] = static_cast<uint16_t>(a);
        bbIndex[2 * at + 1] = static_cast<uint16_t>(b);
        ++at;
    });
    if (!sound || at != bbCount) return false;
    compact = std::move(layout);
    compactPivots = static_cast<uint32_t>(pivots);
    compactEntries = static_cast<uint32_t>(e);
    compactInteriorBoundary = static_cast<uint32_t>(ibCount);
    compactBoundaryBoundary = static_cast<uint32_t>(bbCount);
    // The layout stands for the pools from here on; their chunks serve the
    // next blocks' factors.
    factorEntries.Reset(true);
    interiorBoundary.Reset(true);
    boundaryBoundary.Reset(true);
    return true;
}

namespace {

// The operator product of a laid-out interior on its copies, whatever holds
// the copies' values: `work(c)` is copy c's work, `product(c)` names its
// product.
template <typename Work, typename Product>
void CompactProduct(const SolverBlock& block, const CompactParts& p, Work work, Product product,
                    double* x) {
    const std::size_t ib = block.compactInteriorBoundary;
    std::fill(x, x + block.interiorCount, 0.0);
    for (std::size_t k = 0; k < ib; ++k)
        x[p.ibIndex[2 * k]] += p.ibValue[k] * work(p.ibIndex[2 * k + 1]);
    CompactSweeps(p, block.compactPivots, x);
    for (std::size_t k = 0; k < ib; ++k)
        product(p.ibIndex[2 * k + 1]) -= p.ibValue[k] * x[p.ibIndex[2 * k]];
    for (std::size_t k = 0; k < block.compactBoundaryBoundary; ++k) {
        const uint16_t first = p.bbIndex[2 * k];
        const uint16_t second = p.bbIndex[2 * k + 1];
        product(first) += p.bbValue[k] * work(second);
        product(second) += p.bbValue[k] * work(first);
    }
}

}  // namespace

void SolverBlock::PrefetchCompactParts() const {
#if defined(__GNUC__)
    if (!HasCompactInterior()) return;
    const CompactParts p = PartsOf(*this);
    const void* const starts[] = {p.diagonal, p.multiplier, p.ibValue, p.bbValue,
                                  p.count,    p.target,     p.ibIndex, p.bbIndex};
    constexpr std::size_t kLine = 64;
    for (const void* start : starts) {
        __builtin_prefetch(start);
        __builtin_prefetch(static_cast<const char*>(start) + kLine);
    }
#endif
}

void SolverBlock::CompactOperatorProduct(double* x) const {
    SolverEdgeNode* const copies = boundaryCopies;
    CompactProduct(
        *this, PartsOf(*this), [copies](uint16_t c) { return copies[c].work; },
        [copies](uint16_t c) -> double& { return copies[c].product; }, x);
}

void SolverBlock::CompactOperatorProduct(const double* copyWork, double* copyProduct,
                                         double* x) const {
    CompactProduct(
        *this, PartsOf(*this), [copyWork](uint16_t c) { return copyWork[c]; },
        [copyProduct](uint16_t c) -> double& { return copyProduct[c]; }, x);
}

// ---------------------------------------------------------------------------
// The vertex system of the preconditioner.

namespace {

bool IsSlave(const SolverVertex& v) {
    const bool equipotentialSlave =
        (v.flags & (VertexFlags::kFloatingEnd | VertexFlags::kEquipotential)) ==
        VertexFlags::kFloatingEnd;
    return equipotentialSlave || (v.flags & VertexFlags::kPeriodicSlave) != 0;
}

SolverVertex* MasterOf(SolverVertex* v) {
    if (IsSlave(*v) && v->ringPrev != nullptr) return static_cast<SolverVertex*>(v->ringPrev);
    return v;
}

// The vertex elimination keeps its scratch values in an array of the
// solver's, one per vertex, instead of the records' savedRightSide (which the
// outer iteration fills for conductors), so that it can run beside the
// iteration's set-up. The numbers are those of the shared records' layout:
// only where the scratch values live differs.
struct VertexScratch {
    double* values = nullptr;
    const SolverVertex* first = nullptr;
    std::size_t count = 0;
};
thread_local VertexScratch t_vertexScratch;

struct VertexRecords : ScalarRecords {
    static double& Scratch(SolverUnknown& n) {
        const VertexScratch& scratch = t_vertexScratch;
        const auto offset = reinterpret_cast<std::uintptr_t>(&static_cast<SolverVertex&>(n)) -
                            reinterpret_cast<std::uintptr_t>(scratch.first);
        const std::size_t i = offset / sizeof(SolverVertex);
        // Only vertices of the solver's array take part in its elimination.
        if (offset % sizeof(SolverVertex) != 0 || i >= scratch.count)
            ThrowMessageId(kMsgBrokenFactor);
        return scratch.values[i];
    }
};

using VertexElimination = detail::MinimumDegreeElimination<VertexRecords>;

}  // namespace

void Solver::FactorizeSkeleton() {
    AwaitSkeletonFactor();
    AwaitSkeletonOrder();
    PrepareSkeletonFactor();
    EliminateSkeleton();
    BuildVertexPlan();
}

void Solver::StartSkeletonOrder() {
    AwaitSkeletonOrder();
    if (!SkeletonFactorRunsBeside()) return;
    // A slave's master is only known once the equipotentials are merged;
    // periodic edges make periodic pairs, whose elimination does not run
    // beside.
    for (const SolverVertex& v : vertices)
        if (IsSlave(v)) return;
    for (const SolverEdge& e : edges)
        if ((e.flags & EdgeFlags::kActive) != 0 && (e.flags & EdgeFlags::kPeriodic) != 0) return;
    skeletonOrder = EliminationOrder{};
    if (!SkeletonPattern(skeletonOrderMembers, skeletonOrder.pairs, nullptr)) return;
    skeletonOrder.nodes = static_cast<int32_t>(skeletonOrderMembers.size());
    // The steps' record is written once, front to back. Grown by doubling
    // it was copied five times on its way to some 20 MB at 1M nodes, each
    // time into fresh pages that the kernel clears on first touch (on a
    // virtual machine that was half of the order's time). 192 numbers a
    // coupling hold it whole (134 at 1M nodes: 4.9 million for 36,666
    // couplings); pages reserved and never reached are never touched.
    skeletonOrder.tape.reserve(96 * skeletonOrder.pairs.size());
    skeletonOrderFound = false;
    skeletonOrderStop.store(false, std::memory_order_relaxed);
    try {
        skeletonOrderThread = std::thread([this] {
            try {
                skeletonOrderFound = detail::ArrayElimination<VertexRecords, true>::FindOrder(
                    skeletonOrder, &skeletonOrderStop);
            } catch (...) {
                // A pattern the array procedure refuses: the numeric run
                // meets it again and reports it where it always did.
                skeletonOrderFound = false;
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the elimination finds its order itself.
    }
}

bool Solver::AwaitSkeletonOrder() {
    if (skeletonOrderThread.joinable()) {
        skeletonOrderStop.store(true, std::memory_order_relaxed);
        skeletonOrderThread.join();
    }
    return std::exchange(skeletonOrderFound, false);
}

bool Solver::SkeletonPattern(std::vector<int32_t>& members,
                             EliminationOrder::Vector<int32_t>& pairs,
                             std::vector<double>* values) const {
    members.clear();
    pairs.clear();
    pairs.reserve(2 * edges.size());
    if (values != nullptr) {
        values->clear();
        values->reserve(edges.size());
    }
    members.reserve(vertices.size());
    std::vector<int32_t> place(vertices.size(), -1);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const SolverVertex& v = vertices[i];
        if ((v.flags & VertexFlags::kActive) == 0 || IsSlave(v) || v.fixed != 0) continue;
        place[i] = static_cast<int32_t>(members.size());
        members.push_back(static_cast<int32_t>(i));
    }
    const auto placeOf = [&](const SolverVertex* v) -> int32_t {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(v) - reinterpret_cast<std::uintptr_t>(vertices.data());
        const std::size_t i = offset / sizeof(SolverVertex);
        if (offset % sizeof(SolverVertex) != 0 || i >= vertices.size()) return -1;
        return place[i];
    };
    // The chains in PrepareSkeletonFactor's order, with its tests.
    const auto addChain = [&](SolverEdge& e) {
        SolverVertex* a = e.StartVertex();
        SolverVertex* b = e.EndVertex();
        if (a == nullptr || b == nullptr || a->fixed != 0 || b->fixed != 0) return true;
        a = MasterOf(a);
        b = MasterOf(b);
        if (a == b) return true;
        const int32_t pa = placeOf(a);
        const int32_t pb = placeOf(b);
        if (pa < 0 || pb < 0) return false;
        pairs.push_back(pa);
        pairs.push_back(pb);
        if (values != nullptr) values->push_back(e.startCouplingApprox);
        return true;
    };
    for (const SolverEdge& e : edges) {
        if ((e.flags & EdgeFlags::kActive) == 0 || (e.flags & EdgeFlags::kPeriodic) != 0) continue;
        if (!addChain(const_cast<SolverEdge&>(e))) return false;
    }
    for (const PeriodicPair& pair : periodicPairs)
        for (std::size_t k = 0; k < pair.IteratedChainCount(); ++k)
            if (!addChain(const_cast<SolverEdge&>(pair.joinChains[k]))) return false;
    return true;
}

void Solver::StartSkeletonFactor() {
    AwaitSkeletonFactor();
    const bool ordered = AwaitSkeletonOrder();
    skeletonReplayed = false;
    if (!SkeletonFactorRunsBeside()) {
        FactorizeSkeleton();
        return;
    }
    skeletonFactorFailure = nullptr;
    skeletonEliminationFailure = nullptr;
    skeletonEliminated.store(false, std::memory_order_relaxed);
    // The check of the pattern against the order (a pass over every edge)
    // and the ring's layout run on the elimination's thread too: this
    // thread goes on to the last batch's blocks at once instead of the
    // workers waiting for it. The order stands for the elimination only
    // when the pattern laid out now is the one it was found for, pair by
    // pair.
    const auto eliminate = [this, ordered] {
        std::vector<double> pairValues;
        bool replay = false;
        if (ordered) {
            std::vector<int32_t> members;
            EliminationOrder::Vector<int32_t> pairs;
            replay = SkeletonPattern(members, pairs, &pairValues) &&
                     members == skeletonOrderMembers && pairs == skeletonOrder.pairs;
        }
        skeletonReplayed = replay;
        PrepareSkeletonFactor(!replay);
        if (replay)
            ReplaySkeleton(pairValues);
        else
            EliminateSkeleton();
    };
    try {
        skeletonFactorThread = std::thread([this, eliminate] {
            try {
                eliminate();
            } catch (...) {
                skeletonEliminationFailure = std::current_exception();
            }
            const bool failed = skeletonEliminationFailure != nullptr;
            skeletonEliminated.store(true, std::memory_order_release);
            skeletonEliminated.notify_all();
            if (failed) return;
            try {
                BuildVertexPlan();
            } catch (...) {
                skeletonFactorFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the elimination runs here.
        skeletonEliminated.store(true, std::memory_order_relaxed);
        eliminate();
        BuildVertexPlan();
    }
}

void Solver::AwaitSkeletonFactor() {
    if (!skeletonFactorThread.joinable()) return;
    skeletonFactorThread.join();
    if (std::exception_ptr failure = std::exchange(skeletonEliminationFailure, nullptr))
        std::rethrow_exception(failure);
    if (std::exception_ptr failure = std::exchange(skeletonFactorFailure, nullptr))
        std::rethrow_exception(failure);
}

void Solver::AwaitSkeletonElimination() {
    if (!skeletonFactorThread.joinable()) return;
    skeletonEliminated.wait(false, std::memory_order_acquire);
    // A failed elimination is rethrown once its thread has ended.
    if (skeletonEliminationFailure != nullptr) AwaitSkeletonFactor();
}

void Solver::PrepareSkeletonFactor(bool rings) {
    SolverUnknown& active = skeletonActive;
    active.MakeEmptyRing();
    active.workFlags = 0;
    eliminatedVertices.MakeEmptyRing();
    factorPool.Reset(false);
    vertexPlanReady.store(false, std::memory_order_relaxed);
    vertexPlan.Clear();

    SolverUnknown* last = &active;
    for (SolverVertex& v : vertices) {
        if ((v.flags & VertexFlags::kActive) == 0 || IsSlave(v) || v.fixed != 0) continue;
        v.workFlags &= static_cast<uint16_t>(~SolverUnknown::kEliminationMarks);
        v.degree = 0;
        v.couplingTail = nullptr;
        v.ringPrev = last;
        last->ringNext = &v;
        last = &v;
    }
    last->ringNext = &active;
    active.ringPrev = last;

    // The fill coupling an eliminated chain leaves between its two end
    // vertices (or the direct coupling of a chain without inner nodes): the
    // edges', then the join chains' of the periodic pairs.
    skeletonCouplings = std::make_unique<edge2pool>(MemPool::kDefaultChunkSize);
    edge2pool& local = *skeletonCouplings;
    const auto addChain = [&local, rings](SolverEdge& e) {
        SolverVertex* a = e.StartVertex();
        SolverVertex* b = e.EndVertex();
        if (a == nullptr || b == nullptr || a->fixed != 0 || b->fixed != 0) return;
        a = MasterOf(a);
        b = MasterOf(b);
        if (a != b) {
            if (rings) Couplings::AddOrAccumulate(local, *a, *b, e.startCouplingApprox);
        } else if ((e.flags & EdgeFlags::kFloating) == 0) {
            a->diagonal += 2 * e.startCouplingApprox;
            e.startCouplingApprox = 0;
        }
    };
    for (SolverEdge& e : edges) {
        if ((e.flags & EdgeFlags::kActive) == 0 || (e.flags & EdgeFlags::kPeriodic) != 0) continue;
        addChain(e);
    }
    for (PeriodicPair& pair : periodicPairs)
        for (std::size_t k = 0; k < pair.IteratedChainCount(); ++k) addChain(pair.joinChains[k]);
    vertexScratch.assign(vertices.size(), 0.0);
}

void Solver::EliminateSkeleton() {
    edge2pool& local = *skeletonCouplings;
    const ScopedEliminationContext scope(EliminationContext{.workingPool = &local,
                                                            .eliminatedList = &eliminatedVertices,
                                                            .factorPool = &factorPool,
                                                            .activeRing = &skeletonActive});
    const VertexScratch former = t_vertexScratch;
    t_vertexScratch = {vertexScratch.data(), vertices.data(), vertices.size()};
    try {
        // The same factor as the rings' walk, in a fraction of its time;
        // rings that cannot be copied as they stand go the rings' way.
        if (!detail::ArrayElimination<VertexRecords>::Run(eliminatedVertices, skeletonActive,
                                                          factorPool))
            VertexElimination::EliminateAll(skeletonActive, eliminatedVertices, local, factorPool);
    } catch (...) {
        t_vertexScratch = former;
        throw;
    }
    t_vertexScratch = former;
    skeletonCouplings.reset();
}

void Solver::ReplaySkeleton(const std::vector<double>& pairValues) {
    std::vector<SolverUnknown*> nodes(skeletonOrderMembers.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i] = &vertices[static_cast<std::size_t>(skeletonOrderMembers[i])];
    const VertexScratch former = t_vertexScratch;
    t_vertexScratch = {vertexScratch.data(), vertices.data(), vertices.size()};
    try {
        detail::ReplayOrder<VertexRecords>(skeletonOrder, nodes.data(), pairValues.data(),
                                           eliminatedVertices, skeletonActive, factorPool);
    } catch (...) {
        t_vertexScratch = former;
        throw;
    }
    t_vertexScratch = former;
    skeletonCouplings.reset();
    // Its steps are some megabytes: the next pass finds its own.
    skeletonOrder = EliminationOrder{};
}

void Solver::BuildVertexPlan() {
    if (largeSolve && vertexPlan.Build(eliminatedVertices, factorPool))
        vertexPlanReady.store(true, std::memory_order_release);
}

void Solver::SolveVertexSystem() {
    AwaitSkeletonElimination();
    if (vertexPlanReady.load(std::memory_order_acquire) && vertexPlan.Holds(factorPool)) {
        vertexPlan.Substitute(parallelBlocks);
    } else {
        SparseElimination::Substitute(eliminatedVertices, factorPool);
    }
}

// ---------------------------------------------------------------------------
// Edge chains of the preconditioner.

void SolverEdge::FactorizeChain() {
    double fromStart = 0.0, toEnd = 0.0;
    if (!FactorizeChainNodes(fromStart, toEnd)) return;
    if (SolverVertex* const a = StartVertex()) a->diagonal -= fromStart;
    if (SolverVertex* const b = EndVertex()) b->diagonal += toEnd;
}

bool SolverEdge::FactorizeChainNodes(double& fromStart, double& toEnd) {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return false;

    SolverEdgeNode* node = &Inner(0);
    node->startMultiplier = startCouplingApprox;
    double r = SparseElimination::ReciprocalPivot(node->diagonal);
    node->diagonal = r;
    double t = node->startMultiplier;
    node->startMultiplier = t * r;
    double s = t * t * r;
    double u = -node->nextCouplingApprox;
    node->nextCouplingApprox *= r;
    for (int i = 1; i < n; ++i) {
        SolverEdgeNode* const prev = node;
        node = &Inner(i);
        node->diagonal += prev->nextCouplingApprox * u;
        node->startMultiplier = prev->startMultiplier * u;
        r = SparseElimination::ReciprocalPivot(node->diagonal);
        node->diagonal = r;
        t = node->startMultiplier;
        node->startMultiplier = t * r;
        s += t * t * r;
        u = -node->nextCouplingApprox;
        node->nextCouplingApprox *= r;
    }
    fromStart = s;
    toEnd = node->nextCouplingApprox * u;
    startCouplingApprox = u * node->startMultiplier;
    return true;
}

void SolverEdge::ChainForward() {
    double sA = 0.0, carry = 0.0;
    if (!ChainForwardNodes(sA, carry)) return;
    StartVertex()->work -= sA;
    EndVertex()->work -= carry;
}

bool SolverEdge::ChainForwardNodes(double& fromStart, double& fromEnd) {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return false;
    if ((flags & (EdgeFlags::kFloating | EdgeFlags::kPeriodic)) != 0) return false;
    double sA = 0.0;
    double carry = 0.0;
    for (int i = 0; i < n; ++i) {
        SolverEdgeNode& node = Inner(i);
        const double w = node.work - carry;
        sA += node.startMultiplier * w;
        carry = node.nextCouplingApprox * w;
        node.work = w * node.diagonal;
    }
    fromStart = sA;
    fromEnd = carry;
    return true;
}

void SolverEdge::ChainBackward() {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return;
    if ((flags & (EdgeFlags::kFloating | EdgeFlags::kPeriodic)) != 0) return;
    const double xA = StartVertex()->work;
    double xNext = EndVertex()->work;
    for (int i = n - 1; i >= 0; --i) {
        SolverEdgeNode& node = Inner(i);
        node.work -= node.nextCouplingApprox * xNext + node.startMultiplier * xA;
        xNext = node.work;
    }
}

}  // namespace SolverSpace
