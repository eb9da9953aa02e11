#include "solver/ac/ac_coarse_system.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "solver/ac/ac_array_elimination.h"
#include "solver/ac/ac_elimination.h"
#include "solver/parallel_chunks.h"
#include "solver/substitution_rounds.h"

namespace SolverSpaceEddy {

namespace {

using namespace VertexNodeFlags;

bool StandsForAnother(const VertexNode& v) {
    return (v.flags & kSlave) != 0 ||
           (v.flags & (kLinkedMember | kMasterOrVisited)) == kLinkedMember;
}

}  // namespace

VertexNode* CoarseSystem::Representative(VertexNode* v) {
    // A chain of masters is followed a bounded number of steps: a cycle of
    // slaves would be a broken model, and the vertex itself then stands.
    for (int steps = 0; v != nullptr && StandsForAnother(*v) && v->prev != nullptr && steps < 64;
         ++steps)
        v = static_cast<VertexNode*>(v->prev);
    return v;
}

CoarseSystem::CoarseSystem(VertexNode* vertices, std::size_t count) {
    m_active.MakeEmptyList();
    NodePart* last = &m_active;
    for (std::size_t i = 0; i < count; ++i) {
        VertexNode& v = vertices[i];
        if ((v.flags & kLive) == 0 || v.fixed != 0 || StandsForAnother(v)) continue;
        v.marks = 0;
        v.ringCount = 0;
        v.ring = nullptr;
        v.prev = last;
        last->next = &v;
        last = &v;
    }
    last->next = &m_active;
    m_active.prev = last;
}

void CoarseSystem::AddEdge(SolverEdge& edge) {
    if ((edge.flags & SolverEdgeFlags::kLive) == 0 ||
        (edge.flags & SolverEdgeFlags::kPeriodic) != 0)
        return;
    VertexNode* a = edge.startVertex;
    VertexNode* b = edge.endVertex;
    if (a == nullptr || b == nullptr || a->fixed != 0 || b->fixed != 0) return;
    a = Representative(a);
    b = Representative(b);
    // A periodic slave held by a fixed point has no unknown.
    if (a->fixed != 0 || b->fixed != 0) return;
    if (a != b) {
        AccumulateCoupling(m_pool, edge.startPreconditioner, *a, *b);
    } else if ((edge.flags & SolverEdgeFlags::kEqualPotential) == 0) {
        a->diagonal += 2.0 * edge.startPreconditioner;
        edge.startPreconditioner = Complex{};
    }
}

void CoarseSystem::AddCoupling(NodePart& a, NodePart& b, Complex value) {
    if (a.fixed != 0 || b.fixed != 0 || &a == &b) return;
    AccumulateCoupling(m_pool, value, a, b);
}

void CoarseSystem::Factor(NodePart& eliminated, MemPoolT<miEdge3>& factorPool) {
    eliminated.MakeEmptyList();
    factorPool.Reset(false);
    // The same factor as the rings' walk, in a fraction of its time; rings
    // that cannot be copied (a broken model) go the rings' way.
    if (!EliminateInArrays(eliminated, m_active, factorPool))
        EliminateByMinimumDegree(eliminated, m_active, m_pool, factorPool);
    m_pool.Reset(true);
}

void CoarseSubstitution::Build(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool,
                               const VertexNode* vertices, std::size_t count, int64_t pieceWork,
                               bool plan) {
    m_built = true;
    m_dense = false;
    m_planned = false;
    m_planTried = false;
    m_pivots.clear();
    // A vertex's pivot position by its index (kNone: not a pivot); other
    // nodes through the map.
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> byVertex(count, kNone);
    std::unordered_map<const NodePart*, uint32_t> byAddress;
    const auto indexOf = [&](const NodePart* p) -> std::size_t {
        if (count == 0) return count;
        const auto address = reinterpret_cast<std::uintptr_t>(p);
        const auto first = reinterpret_cast<std::uintptr_t>(vertices);
        if (address < first || address >= first + count * sizeof(VertexNode)) return count;
        const std::size_t offset = address - first;
        const std::size_t i = offset / sizeof(VertexNode);
        return static_cast<const NodePart*>(&vertices[i]) == p ? i : count;
    };
    for (NodePart* p = eliminated.next; p != &eliminated; p = p->next) {
        if (m_pivots.size() >= kNone) return;
        const auto at = static_cast<uint32_t>(m_pivots.size());
        if (const std::size_t v = indexOf(p); v < count)
            byVertex[v] = at;
        else
            byAddress.emplace(p, at);
        m_pivots.push_back(p);
    }
    const std::size_t n = m_pivots.size();
    m_diagonal.resize(n);
    m_first.assign(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        m_diagonal[k] = m_pivots[k]->diagonal;
        m_first[k + 1] = m_first[k] + m_pivots[k]->ringCount;
    }
    if (m_first[n] != static_cast<std::size_t>(factorPool.GetCount())) return;
    m_targets.clear();
    m_values.clear();
    m_targets.reserve(m_first[n]);
    m_values.reserve(m_first[n]);
    // The pool holds the entries pivot after pivot, in the list's order.
    for (const miEdge3& entry : factorPool) {
        uint32_t at = kNone;
        if (const std::size_t v = indexOf(entry.node); v < count) {
            at = byVertex[v];
        } else if (const auto found = byAddress.find(entry.node); found != byAddress.end()) {
            at = found->second;
        }
        if (at == kNone) return;
        m_targets.push_back(at);
        m_values.push_back(entry.value);
    }
    if (m_values.size() != m_first[n]) return;
    m_x.resize(n);
    m_dense = true;
    m_pieceWork = pieceWork;
    if (plan) {
        m_planTried = true;
        Plan(pieceWork);
    }
}

void CoarseSubstitution::Plan(int64_t pieceWork) {
    m_rowStart.clear();
    m_rowSource.clear();
    m_rowValue.clear();
    m_forward.clear();
    m_pieces.clear();
    m_taskStart.clear();
    m_roundStart.clear();
    m_top.clear();
    const std::size_t n = m_pivots.size();
    // The elimination tree; every entry must reach a later pivot.
    constexpr uint32_t kRoot = UINT32_MAX;
    std::vector<uint32_t> parent(n, kRoot);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t e = m_first[k]; e < m_first[k + 1]; ++e) {
            const uint32_t t = m_targets[e];
            if (t <= k) return;
            if (t < parent[k]) parent[k] = t;
        }
    }
    // Rows: the sources of each pivot in elimination order.
    const std::size_t entries = m_first[n];
    m_rowStart.assign(n + 1, 0);
    for (std::size_t e = 0; e < entries; ++e) ++m_rowStart[m_targets[e] + 1];
    for (std::size_t k = 0; k < n; ++k) m_rowStart[k + 1] += m_rowStart[k];
    m_rowSource.resize(entries);
    m_rowValue.resize(entries);
    {
        std::vector<std::size_t> fill(m_rowStart.begin(), m_rowStart.end() - 1);
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t e = m_first[k]; e < m_first[k + 1]; ++e) {
                const std::size_t slot = fill[m_targets[e]]++;
                m_rowSource[slot] = static_cast<uint32_t>(k);
                m_rowValue[slot] = m_values[e];
            }
    }
    // The elimination tree's subtrees in rounds for the threads; the caller
    // works alone what the last round leaves (a seventh of the entries at
    // 1M nodes, where the pieces' separators are half of them).
    if (!SolverSpace::PlanSubstitutionRounds<uint32_t, std::size_t>(
            parent, m_first, pieceWork, m_pieces, m_taskStart, m_roundStart, m_top))
        return;
    m_forward.assign(n, Complex{});
    m_planned = true;
}

inline void CoarseSubstitution::Forward(std::size_t j) {
    Complex w = m_x[j];
    const std::size_t end = m_rowStart[j + 1];
    for (std::size_t e = m_rowStart[j]; e < end; ++e) {
        // A source whose value was 0 gave no term (the plain sweep skips it).
        const Complex source = m_forward[m_rowSource[e]];
        if (source != Complex{}) w -= m_rowValue[e] * source;
    }
    m_forward[j] = w;
    m_x[j] = w == Complex{} ? w : w * m_diagonal[j];
}

inline void CoarseSubstitution::Backward(std::size_t k) {
    Complex w = m_x[k];
    for (std::size_t e = m_first[k + 1]; e-- > m_first[k];) w -= m_x[m_targets[e]] * m_values[e];
    m_x[k] = w;
}

void CoarseSubstitution::Substitute(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool,
                                    bool parallel) {
    if (!m_dense) {
        SubstituteFactor(eliminated, factorPool);
        return;
    }
    const std::size_t n = m_pivots.size();
    Complex* const x = m_x.data();
    for (std::size_t k = 0; k < n; ++k) x[k] = m_pivots[k]->work;
    // The plan is made at the first substitution on the threads: a solve on
    // one thread never needs its arrays.
    if (parallel && !m_planTried) {
        m_planTried = true;
        Plan(m_pieceWork);
    }
    const auto tasks = static_cast<int64_t>(Tasks());
    if (parallel && m_planned && tasks > 1) {
        // One loop of the pool: the rounds going forward, the last
        // separators on the thread that ends the last round, the rounds
        // going back; the threads are woken once a substitution.
        const std::size_t rounds = Rounds();
        std::vector<SolverSpace::ParallelPhase> phases;
        phases.reserve(2 * rounds);
        const auto roundTasks = [this](std::size_t r) {
            return static_cast<int64_t>(m_roundStart[r + 1] - m_roundStart[r]);
        };
        for (std::size_t r = 0; r < rounds; ++r) {
            const std::size_t firstTask = m_roundStart[r];
            phases.push_back({roundTasks(r),
                              [this, firstTask](int64_t t, int) {
                                  const std::size_t task = firstTask + static_cast<std::size_t>(t);
                                  const std::size_t end = m_taskStart[task + 1];
                                  for (std::size_t i = m_taskStart[task]; i < end; ++i)
                                      Forward(m_pieces[i]);
                              },
                              nullptr});
        }
        phases.back().after = [this] {
            for (const uint32_t k : m_top) Forward(k);
            for (auto it = m_top.rbegin(); it != m_top.rend(); ++it) Backward(*it);
            return true;
        };
        for (std::size_t r = rounds; r-- > 0;) {
            const std::size_t firstTask = m_roundStart[r];
            phases.push_back({roundTasks(r),
                              [this, firstTask](int64_t t, int) {
                                  const std::size_t task = firstTask + static_cast<std::size_t>(t);
                                  const std::size_t begin = m_taskStart[task];
                                  for (std::size_t i = m_taskStart[task + 1]; i > begin; --i)
                                      Backward(m_pieces[i - 1]);
                              },
                              nullptr});
        }
        SolverSpace::ParallelPhases(phases, true);
        for (std::size_t k = 0; k < n; ++k) m_pivots[k]->work = x[k];
        return;
    }
    // Forward: L z = b, then z *= D^-1.
    for (std::size_t k = 0; k < n; ++k) {
        const Complex w = x[k];
        if (w == Complex{}) continue;
        for (std::size_t e = m_first[k]; e < m_first[k + 1]; ++e)
            x[m_targets[e]] -= m_values[e] * w;
        x[k] = w * m_diagonal[k];
    }
    // Backward: L^T x = z, each pivot's entries from its last.
    for (std::size_t k = n; k-- > 0;) {
        Complex w = x[k];
        for (std::size_t e = m_first[k + 1]; e-- > m_first[k];) w -= x[m_targets[e]] * m_values[e];
        x[k] = w;
    }
    for (std::size_t k = 0; k < n; ++k) m_pivots[k]->work = x[k];
}

}  // namespace SolverSpaceEddy
