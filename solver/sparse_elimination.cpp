#include "solver/sparse_elimination.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/coupling_pools.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace SparseElimination {

namespace {

// The coupling value of the item a half-link belongs to.
inline double& ValueOf(miHalfLink* link) { return miEdge::Of(link)->value; }

// Updates neighbour `n` of an eliminated unknown E (pivot or mass-eliminated
// neighbour) with its multiplier l: every coupling (n, m) with an unknown m
// that is another neighbour of E not updated yet loses c_Em * l, where c_Em
// was stashed in m.savedRightSide before the update began. The same walk
// rotates n's ring so that `toE` (n's half-link pointing to E) becomes its
// first half-link, so that the column collection takes it out in constant
// time. The updated m get kCoupled (fill-in test), and n loses kCandidate as
// soon as it has a neighbour other than E that is not one of E's.
void UpdateNeighbour(SolverUnknown& n, miHalfLink* toE, double l) {
    miHalfLink* const tail = n.couplingTail;
    miHalfLink* prev = tail;
    miHalfLink* beforeE = nullptr;
    do {
        miHalfLink* const g = prev->next;
        if (g == toE) {
            beforeE = prev;
        } else {
            SolverUnknown& m = *g->unknown;
            const uint16_t marks = m.workFlags & (kNeighbour | kUpdated);
            if (marks == kNeighbour) {
                ValueOf(g) -= m.savedRightSide * l;
                m.workFlags |= kCoupled;
            } else if (marks == 0) {
                n.workFlags &= static_cast<uint16_t>(~kCandidate);
            }
        }
        prev = g;
    } while (prev != tail);
    if (beforeE == nullptr) ThrowMessageId(kMsgBrokenFactor);
    n.couplingTail = beforeE;
}

// Marks E's neighbours with `marks` and stashes each one's coupling with E
// in its savedRightSide (free until the outer iteration saves the right
// side, which happens after the factorization).
void MarkNeighbours(miHalfLink* const tail, uint16_t marks) {
    miHalfLink* h = tail;
    do {
        SolverUnknown& n = *h->unknown;
        n.workFlags |= marks;
        n.savedRightSide = ValueOf(h);
        h = h->next;
    } while (h != tail);
}

// Reads the entries of a factor pool in the order they were appended, chunk
// by chunk, or backwards from the last. A factor pool is only ever appended
// to and emptied as a whole, so its live entries fill the slots from the
// first slot of its first chunk up to its carve point.
class FactorReader {
  public:
    explicit FactorReader(const MemPool& pool) : m_pool(pool) {}

    void StartForward() {
        m_chunk = m_pool.GetCount() > 0 ? m_pool.FirstChunk() : nullptr;
        if (m_chunk == nullptr) {
            m_pos = m_end = nullptr;
            return;
        }
        m_pos = Slots(m_chunk);
        m_end = ForwardEnd(m_chunk);
    }

    void StartBackward() {
        m_chunk = m_pool.GetCount() > 0 ? m_pool.CurrentChunk() : nullptr;
        if (m_chunk == nullptr) {
            m_pos = m_end = nullptr;
            return;
        }
        m_end = Slots(m_chunk);  // the lower bound when walking backwards
        m_pos = static_cast<miEdge3*>(m_pool.CarvePoint());
    }

    // Calls visit(entry) for the next `count` entries.
    template <class Visit>
    void Forward(int count, Visit&& visit) {
        while (count > 0) {
            if (m_pos == m_end) NextChunk();
            const int take = static_cast<int>(std::min<std::ptrdiff_t>(count, m_end - m_pos));
            for (int k = 0; k < take; ++k) visit(m_pos[k]);
            m_pos += take;
            count -= take;
        }
    }

    void Skip(int count) {
        Forward(count, [](const miEdge3&) {});
    }

    // The next `count` entries when all of them lie in the chunk being read
    // (the position moves past them); null, with the position unchanged,
    // when they do not.
    const miEdge3* TakeForward(int count) {
        if (m_pos == nullptr || m_end - m_pos < count) return nullptr;
        const miEdge3* const first = m_pos;
        m_pos += count;
        return first;
    }
    // The same backwards: the answer is one past the last of the `count`
    // entries before the position, which moves to the first of them.
    const miEdge3* TakeBackward(int count) {
        if (m_pos == nullptr || m_pos - m_end < count) return nullptr;
        const miEdge3* const end = m_pos;
        m_pos -= count;
        return end;
    }

    // Calls visit(entry) for the `count` entries before the position, last
    // first.
    template <class Visit>
    void Backward(int count, Visit&& visit) {
        while (count > 0) {
            if (m_pos == m_end) PreviousChunk();
            const int take = static_cast<int>(std::min<std::ptrdiff_t>(count, m_pos - m_end));
            for (int k = 1; k <= take; ++k) visit(m_pos[-k]);
            m_pos -= take;
            count -= take;
        }
    }

  private:
    static miEdge3* Slots(MemPoolChunk* chunk) {
        return reinterpret_cast<miEdge3*>(MemPool::FirstSlot(chunk));
    }
    miEdge3* ForwardEnd(MemPoolChunk* chunk) const {
        return chunk == m_pool.CurrentChunk() ? static_cast<miEdge3*>(m_pool.CarvePoint())
                                              : reinterpret_cast<miEdge3*>(m_pool.SlotsEnd(chunk));
    }
    void NextChunk() {
        if (m_chunk == nullptr || m_chunk == m_pool.CurrentChunk() || m_chunk->next == nullptr)
            ThrowMessageId(kMsgBrokenFactor);
        m_chunk = m_chunk->next;
        m_pos = Slots(m_chunk);
        m_end = ForwardEnd(m_chunk);
    }
    void PreviousChunk() {
        if (m_chunk == nullptr || m_chunk->prev == nullptr) ThrowMessageId(kMsgBrokenFactor);
        m_chunk = m_chunk->prev;
        m_end = Slots(m_chunk);
        m_pos = reinterpret_cast<miEdge3*>(m_pool.SlotsEnd(m_chunk));
    }

    const MemPool& m_pool;
    MemPoolChunk* m_chunk = nullptr;
    miEdge3* m_pos = nullptr;
    miEdge3* m_end = nullptr;
};

// Moves `u` from the active ring to the end of the eliminated list.
inline void MoveToEliminated(SolverUnknown& u, SolverUnknown& eliminated) {
    u.ringPrev->ringNext = u.ringNext;
    u.ringNext->ringPrev = u.ringPrev;
    SolverUnknown* last = eliminated.ringPrev;
    u.ringPrev = last;
    u.ringNext = &eliminated;
    last->ringNext = &u;
    eliminated.ringPrev = &u;
}

// Step 3 of an elimination: turns the pivot's ring into factor entries,
// takes the pivot's half-link out of every neighbour's ring and frees the
// items. Returns the last neighbour with kCandidate in ring order (null
// when none) and sets `lastCollected` to the last neighbour visited (null
// when the pivot had no couplings).
SolverUnknown* CollectColumn(SolverUnknown& pivot, EliminationContext& ctx,
                             SolverUnknown*& lastCollected,
                             std::vector<SolverUnknown*>& neighbours) {
    lastCollected = nullptr;
    neighbours.clear();
    SolverUnknown* candidate = nullptr;
    miHalfLink* const tail = pivot.couplingTail;
    if (tail == nullptr) {
        if (pivot.degree != 0) ThrowMessageId(kMsgTooManyCouplings);
        return nullptr;
    }
    unsigned count = 0;
    miHalfLink* h = tail;
    for (;;) {
        miHalfLink* const next = h->next;
        const bool last = next == tail;
        SolverUnknown& n = *h->unknown;
        n.workFlags &= static_cast<uint16_t>(~kUpdated);
        if ((n.workFlags & kCandidate) != 0) candidate = &n;
        // The neighbour's first half-link is the one pointing to the pivot.
        miHalfLink* const first = n.couplingTail->next;
        if (first == n.couplingTail) {
            n.couplingTail = nullptr;
        } else {
            n.couplingTail->next = first->next;
        }
        --n.degree;
        miEdge* const item = miEdge::Of(h);
        miEdge3* const entry = ctx.factorPool->Allocate();
        entry->multiplier = item->value;
        entry->target = &n;
        ctx.workingPool->Free(item);
        ++count;
        lastCollected = &n;
        neighbours.push_back(&n);
        if (last) break;
        h = next;
    }
    pivot.couplingTail = nullptr;
    // The degree is a 16-bit count of the ring; a ring that outgrew it
    // would make the substitutions read a wrong number of entries.
    if (count != pivot.degree) ThrowMessageId(kMsgTooManyCouplings);
    return candidate;
}

// Work space of the group elimination, kept per thread so that the steady
// state allocates nothing.
struct GroupScratch {
    std::vector<SolverUnknown*> neighbours;  // the pivot's column, in collection order
    std::vector<SolverUnknown*> members;     // the group first, then the rest
    std::vector<double> dense;               // couplings among the members, row-major
    std::vector<miEdge*> items;              // the group's items, freed at the end
};
thread_local GroupScratch t_scratch;

inline std::size_t IndexOf(const SolverUnknown& u) {
    return static_cast<std::size_t>(u.savedRightSide);
}

// Step 5 for all candidates at once. After the pivot's elimination its
// remaining neighbours K form a clique; those that carry kCandidate (the
// group G) have no neighbours outside K, so eliminating them one after the
// other creates no fill. Their rows are gathered once into a dense matrix
// over K, eliminated there in order, and the accumulated update of the
// couplings among the rest R = K \ G is written back with one walk of each
// ring of R (eliminating them one by one would walk every ring of K once per
// member of the group). Each member of G gets its reciprocal pivot, its
// factor entries (to the later members and to R, in elimination order) and
// its place in the eliminated list; the couplings of R lose their links to
// G, and R's neighbour marks are cleared. The members' savedRightSide holds
// their index in K meanwhile (free scratch until the outer iteration saves
// the right side, after the factorization).
void EliminateGroup(EliminationContext& ctx, SolverUnknown*& continuation) {
    GroupScratch& w = t_scratch;
    w.members.clear();
    for (auto it = w.neighbours.rbegin(); it != w.neighbours.rend(); ++it)
        if (((*it)->workFlags & kCandidate) != 0) w.members.push_back(*it);
    const std::size_t g = w.members.size();
    for (SolverUnknown* u : w.neighbours)
        if ((u->workFlags & kCandidate) == 0) w.members.push_back(u);
    const std::size_t k = w.members.size();
    for (std::size_t i = 0; i < k; ++i) w.members[i]->savedRightSide = static_cast<double>(i);

    w.dense.assign(k * k, 0.0);
    double* const a = w.dense.data();
    for (std::size_t i = 0; i < k; ++i) a[i * k + i] = w.members[i]->diagonal;
    w.items.clear();
    for (std::size_t t = 0; t < g; ++t) {
        SolverUnknown& u = *w.members[t];
        miHalfLink* const tail = u.couplingTail;
        std::size_t count = 0;
        if (tail != nullptr) {
            miHalfLink* h = tail;
            do {
                SolverUnknown& m = *h->unknown;
                if ((m.workFlags & kNeighbour) == 0) ThrowMessageId(kMsgBrokenFactor);
                const std::size_t j = IndexOf(m);
                a[t * k + j] = a[j * k + t] = ValueOf(h);
                if (j > t) w.items.push_back(miEdge::Of(h));
                ++count;
                h = h->next;
            } while (h != tail);
        }
        if (count != k - 1 || u.degree != count) ThrowMessageId(kMsgTooManyCouplings);
    }

    // Dense elimination of the group; the rows of R accumulate the update
    // of their couplings (their diagonals take it in place).
    for (std::size_t t = 0; t < g; ++t) {
        SolverUnknown& u = *w.members[t];
        double* const row = a + t * k;
        const double d = ReciprocalPivot(row[t]);
        u.diagonal = d;
        for (std::size_t j = t + 1; j < k; ++j) {
            const double l = row[j] * d;
            miEdge3* const entry = ctx.factorPool->Allocate();
            entry->multiplier = l;
            entry->target = w.members[j];
            const double c = row[j];
            if (c != 0.0) {
                double* const target = a + j * k;
                for (std::size_t m = j; m < k; ++m) target[m] -= c * (row[m] * d);
            }
        }
        u.degree = static_cast<uint16_t>(k - 1 - t);
    }

    // The rest: new diagonals, accumulated couplings, links to G removed.
    for (std::size_t i = g; i < k; ++i) {
        SolverUnknown& r = *w.members[i];
        r.diagonal = a[i * k + i];
        miHalfLink* tail = r.couplingTail;
        if (tail == nullptr) continue;
        miHalfLink* prev = tail;
        miHalfLink* h = tail->next;
        for (;;) {
            miHalfLink* const next = h->next;
            const bool last = h == tail;
            SolverUnknown& m = *h->unknown;
            bool removed = false;
            if ((m.workFlags & kNeighbour) != 0) {
                const std::size_t j = IndexOf(m);
                if (j < g) {
                    removed = true;
                    --r.degree;
                    if (prev == h) {
                        tail = nullptr;  // it was the only link
                    } else {
                        prev->next = next;
                        if (last) tail = prev;
                    }
                } else if (i < j) {
                    ValueOf(h) += a[i * k + j];
                }
            }
            if (!removed) prev = h;
            if (last) break;
            h = next;
        }
        r.couplingTail = tail;
    }
    for (std::size_t i = g; i < k; ++i)
        w.members[i]->workFlags &= static_cast<uint16_t>(~kNeighbour);

    for (miEdge* item : w.items) ctx.workingPool->Free(item);
    for (std::size_t t = 0; t < g; ++t) {
        SolverUnknown& u = *w.members[t];
        u.couplingTail = nullptr;
        if (&u == continuation) continuation = u.ringNext;
        MoveToEliminated(u, *ctx.eliminatedList);
    }
}

}  // namespace

double ReciprocalPivot(double pivot) {
    if (pivot == 0.0 || !std::isfinite(pivot)) ThrowMessageId(kMsgInvalidPivot);
    const double d = 1.0 / pivot;
    if (!std::isfinite(d)) ThrowMessageId(kMsgInvalidPivot);
    return d;
}

SolverUnknown* EliminateUnknown(SolverUnknown& pivot) {
    EliminationContext& ctx = EliminationContext::Current();
    edge2pool& pool = *ctx.workingPool;
    SolverUnknown* continuation = &pivot;

    // Steps 1 and 2: the pivot with fill-in.
    const double d = ReciprocalPivot(pivot.diagonal);
    pivot.diagonal = d;
    if (miHalfLink* const tail = pivot.couplingTail) {
        MarkNeighbours(tail, kNeighbour | kCandidate);

        // Neighbours in the order of the pivot's ring starting at its tail.
        miHalfLink* h = tail;
        do {
            SolverUnknown& n = *h->unknown;
            miEdge* const item = miEdge::Of(h);
            const double c = item->value;
            const double l = c * d;
            item->value = l;
            n.diagonal -= c * l;
            // Existing couplings of n with the neighbours not yet updated;
            // the same walk tells whether n is indistinguishable from the
            // pivot.
            UpdateNeighbour(n, miEdge::Opposite(h), l);
            // Fill-in with the neighbours after n that are not coupled yet.
            for (miHalfLink* g = h->next; g != tail; g = g->next) {
                SolverUnknown& m = *g->unknown;
                if ((m.workFlags & kCoupled) == 0) {
                    Couplings::Add(pool, m, n, -(l * ValueOf(g)));
                } else {
                    m.workFlags &= static_cast<uint16_t>(~kCoupled);
                }
            }
            n.workFlags |= kUpdated;
            h = h->next;
        } while (h != tail);
    }

    // Steps 3 and 4, then step 5 for the indistinguishable neighbours.
    SolverUnknown* lastCollected = nullptr;
    SolverUnknown* const candidate = CollectColumn(pivot, ctx, lastCollected, t_scratch.neighbours);
    if (&pivot == continuation) continuation = pivot.ringNext;
    MoveToEliminated(pivot, *ctx.eliminatedList);
    if (candidate != nullptr) {
        EliminateGroup(ctx, continuation);
        return continuation;
    }

    // Step 6: the remaining neighbours form a clique around the last one
    // collected; their neighbour marks end with this step.
    if (lastCollected != nullptr) {
        lastCollected->workFlags &= static_cast<uint16_t>(~kNeighbour);
        if (miHalfLink* const tail = lastCollected->couplingTail) {
            miHalfLink* h = tail;
            do {
                h->unknown->workFlags &= static_cast<uint16_t>(~kNeighbour);
                h = h->next;
            } while (h != tail);
        }
    }
    return continuation;
}

void Factorize(SolverUnknown& activeRing, SolverUnknown& eliminatedList, edge2pool& workingPool,
               MemPoolT<miEdge3>& factorPool) {
    EliminationContext context;
    context.workingPool = &workingPool;
    context.eliminatedList = &eliminatedList;
    context.factorPool = &factorPool;
    context.activeRing = &activeRing;
    ScopedEliminationContext scope(context);

    while (!activeRing.RingEmpty()) {
        // The first unknown of minimum degree in ring order.
        SolverUnknown* start = activeRing.ringNext;
        unsigned minimum = start->degree;
        for (SolverUnknown* u = start->ringNext; u != &activeRing; u = u->ringNext) {
            if (u->degree < minimum) {
                minimum = u->degree;
                start = u;
            }
        }
        // Sweep to the end of the ring, eliminating every unknown whose
        // degree, when it is reached, is still at most the minimum.
        SolverUnknown* u = start;
        while (u != &activeRing) {
            if (u->degree > minimum) {
                u = u->ringNext;
            } else {
                u = EliminateUnknown(*u);
            }
        }
    }
}

void Substitute(const SolverUnknown& eliminatedList, const MemPoolT<miEdge3>& factorPool) {
    // Every product of the iteration runs this once per block, so the walk
    // is kept tight: an unknown's entries nearly always lie in the chunk
    // being read and are then taken straight from the slots; the reader
    // handles the entries that continue in the next (or previous) chunk.
    // The arithmetic, and its order, is the same either way.
    FactorReader reader(factorPool);
    // Forward: L z = b, then z *= D^-1.
    reader.StartForward();
    int64_t consumed = 0;
    for (SolverUnknown* p = eliminatedList.ringNext; p != &eliminatedList; p = p->ringNext) {
        const int n = p->degree;
        consumed += n;
        const double w = p->work;
        const miEdge3* const first = reader.TakeForward(n);
        if (first != nullptr) {
            if (w == 0.0) continue;
            for (int k = 0; k < n; ++k) first[k].target->work -= first[k].multiplier * w;
        } else {
            if (w == 0.0) {
                reader.Skip(n);
                continue;
            }
            reader.Forward(n, [w](const miEdge3& e) { e.target->work -= e.multiplier * w; });
        }
        p->work = w * p->diagonal;
    }
    if (consumed != factorPool.GetCount()) ThrowMessageId(kMsgBrokenFactor);
    // Backward: L^T x = z.
    reader.StartBackward();
    for (SolverUnknown* p = eliminatedList.ringPrev; p != &eliminatedList; p = p->ringPrev) {
        const int n = p->degree;
        double w = p->work;
        if (const miEdge3* const last = reader.TakeBackward(n)) {
            for (int k = 1; k <= n; ++k) w -= last[-k].target->work * last[-k].multiplier;
        } else {
            reader.Backward(n, [&w](const miEdge3& e) { w -= e.target->work * e.multiplier; });
        }
        p->work = w;
    }
}

}  // namespace SparseElimination

// ---------------------------------------------------------------------------
// Block interiors.

void SolverBlock::FactorizeInterior() {
    // A new factor replaces whatever the pool held.
    factorEntries.Reset(false);
    SparseElimination::Factorize(activeRing, eliminatedList, couplings, factorEntries);
}

void SolverBlock::SolveInterior() { SparseElimination::Substitute(eliminatedList, factorEntries); }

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

}  // namespace

void Solver::FactorizeSkeleton() {
    SolverUnknown active;
    active.MakeEmptyRing();
    active.workFlags = 0;
    eliminatedVertices.MakeEmptyRing();
    factorPool.Reset(false);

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
    edge2pool local(MemPool::kDefaultChunkSize);
    const auto addChain = [&local](SolverEdge& e) {
        SolverVertex* a = e.StartVertex();
        SolverVertex* b = e.EndVertex();
        if (a == nullptr || b == nullptr || a->fixed != 0 || b->fixed != 0) return;
        a = MasterOf(a);
        b = MasterOf(b);
        if (a != b) {
            Couplings::AddOrAccumulate(local, *a, *b, e.startCouplingApprox);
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

    SparseElimination::Factorize(active, eliminatedVertices, local, factorPool);
}

void Solver::SolveVertexSystem() { SparseElimination::Substitute(eliminatedVertices, factorPool); }

// ---------------------------------------------------------------------------
// Edge chains of the preconditioner.

void SolverEdge::FactorizeChain() {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return;
    SolverVertex* const a = StartVertex();
    SolverVertex* const b = EndVertex();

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
    if (a != nullptr) a->diagonal -= s;
    if (b != nullptr) b->diagonal += node->nextCouplingApprox * u;
    startCouplingApprox = u * node->startMultiplier;
}

void SolverEdge::ChainForward() {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return;
    if ((flags & (EdgeFlags::kFloating | EdgeFlags::kPeriodic)) != 0) return;
    double sA = 0.0;
    double carry = 0.0;
    for (int i = 0; i < n; ++i) {
        SolverEdgeNode& node = Inner(i);
        const double w = node.work - carry;
        sA += node.startMultiplier * w;
        carry = node.nextCouplingApprox * w;
        node.work = w * node.diagonal;
    }
    StartVertex()->work -= sA;
    EndVertex()->work -= carry;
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
