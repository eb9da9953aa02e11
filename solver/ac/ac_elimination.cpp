#include "solver/ac/ac_elimination.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/solver.h"

namespace SolverSpaceEddy {

using namespace EliminationMarks;
using SolverSpace::ThrowMessageId;

EliminationContext& EliminationContext::Current() {
    thread_local EliminationContext context;
    return context;
}

namespace {

inline Complex& ValueOf(miHalfLink* link) { return miEdge::Of(link)->value; }

// Appends `link` to `owner`'s ring; it becomes the ring's last half.
inline void AppendToRing(NodePart& owner, miHalfLink* link) {
    miHalfLink* const last = owner.ring;
    if (last == nullptr) {
        link->next = link;
    } else {
        link->next = last->next;
        last->next = link;
    }
    owner.ring = link;
}

inline void CountOne(NodePart& node) {
    if (node.ringCount == UINT16_MAX) ThrowMessageId(kMsgTooManyCouplings);
    ++node.ringCount;
}

// Unlinks `link` from `owner`'s ring (see FreeCoupling).
void UnlinkFromRing(NodePart& owner, miHalfLink* link) {
    miHalfLink* const last = owner.ring;
    if (last == nullptr) ThrowMessageId(kMsgBrokenFactor);
    // A ring never holds more halves than a 16-bit count allows; a longer
    // walk means a ring that does not close through `link`.
    miHalfLink* prev = last;
    for (int steps = 0;; ++steps) {
        if (prev->next == link) break;
        prev = prev->next;
        if (prev == last || steps > UINT16_MAX) ThrowMessageId(kMsgBrokenFactor);
    }
    if (prev == link) {
        owner.ring = nullptr;
        return;
    }
    prev->next = link->next;
    if (owner.ring == link) owner.ring = link->next;
}

// Updates neighbour `n` of an eliminated node E with its multiplier l: every
// coupling (n, m) with a node m that is another neighbour of E not updated
// yet loses c(E, m) * l, c(E, m) stashed in m.scratch before the update
// began. The same walk turns n's ring so that `toE` (n's half naming E)
// becomes its first half, which the column collection then takes out in
// constant time. The updated m get kCoupled (no fill-in needed with them),
// and n loses kCandidate as soon as it has a neighbour other than E that is
// not one of E's.
void UpdateNeighbour(NodePart& n, miHalfLink* toE, Complex l) {
    miHalfLink* const last = n.ring;
    miHalfLink* prev = last;
    miHalfLink* beforeE = nullptr;
    do {
        miHalfLink* const g = prev->next;
        if (g == toE) {
            beforeE = prev;
        } else {
            NodePart& m = *g->node;
            const uint16_t marks = m.marks & (kNeighbour | kUpdated);
            if (marks == kNeighbour) {
                ValueOf(g) -= m.scratch * l;
                m.marks |= kCoupled;
            } else if (marks == 0) {
                n.marks &= static_cast<uint16_t>(~kCandidate);
            }
        }
        prev = g;
    } while (prev != last);
    if (beforeE == nullptr) ThrowMessageId(kMsgBrokenFactor);
    n.ring = beforeE;
}

// Marks E's neighbours and stashes each one's coupling with E in its
// scratch.
void MarkNeighbours(miHalfLink* const last, uint16_t marks) {
    miHalfLink* h = last;
    do {
        NodePart& n = *h->node;
        n.marks |= marks;
        n.scratch = ValueOf(h);
        h = h->next;
    } while (h != last);
}

// Moves `u` from the active list to the end of the eliminated list.
inline void MoveToEliminated(NodePart& u, NodePart& eliminated) {
    u.prev->next = u.next;
    u.next->prev = u.prev;
    NodePart* const tail = eliminated.prev;
    u.prev = tail;
    u.next = &eliminated;
    tail->next = &u;
    eliminated.prev = &u;
}

// Turns the pivot's ring (already scaled: each item holds l) into factor
// entries in processing order, takes the pivot's half out of every
// neighbour's ring (it is the neighbour's first half, see UpdateNeighbour)
// and frees the items. Returns the last neighbour with kCandidate (null when
// none) and sets `lastCollected` to the last neighbour visited.
NodePart* CollectColumn(NodePart& pivot, EliminationContext& ctx, NodePart*& lastCollected,
                        std::vector<NodePart*>& neighbours) {
    lastCollected = nullptr;
    neighbours.clear();
    NodePart* candidate = nullptr;
    miHalfLink* const last = pivot.ring;
    if (last == nullptr) {
        if (pivot.ringCount != 0) ThrowMessageId(kMsgBrokenFactor);
        return nullptr;
    }
    unsigned count = 0;
    miHalfLink* h = last;
    for (;;) {
        miHalfLink* const next = h->next;
        const bool end = next == last;
        NodePart& n = *h->node;
        n.marks &= static_cast<uint16_t>(~kUpdated);
        if ((n.marks & kCandidate) != 0) candidate = &n;
        miHalfLink* const first = n.ring->next;
        if (first == n.ring) {
            n.ring = nullptr;
        } else {
            n.ring->next = first->next;
        }
        --n.ringCount;
        miEdge* const item = miEdge::Of(h);
        miEdge3* const entry = ctx.factorPool->Allocate();
        entry->node = &n;
        entry->value = item->value;
        ctx.couplingPool->Free(item);
        ++count;
        lastCollected = &n;
        neighbours.push_back(&n);
        if (end) break;
        h = next;
    }
    pivot.ring = nullptr;
    if (count != pivot.ringCount) ThrowMessageId(kMsgBrokenFactor);
    return candidate;
}

// Work space of the group elimination, kept per thread so that the steady
// state allocates nothing.
struct GroupScratch {
    std::vector<NodePart*> neighbours;  // the pivot's column, in processing order
    std::vector<NodePart*> members;     // the group first, then the rest
    std::vector<Complex> dense;         // couplings among the members, row-major
    std::vector<miEdge*> items;         // the group's items, freed at the end
};
thread_local GroupScratch t_scratch;

inline std::size_t IndexOf(const NodePart& u) { return static_cast<std::size_t>(u.scratch.real()); }

// The indistinguishable neighbours, all at once. After the pivot's
// elimination its remaining neighbours K form a clique; those that carry
// kCandidate (the group G) have no neighbours outside K, so eliminating them
// one after the other creates no fill. Their rows are gathered once into a
// dense matrix over K and eliminated there in order; the update of the
// couplings among the rest R = K \ G is written back with one walk of each
// ring of R. Each member of G gets its reciprocal pivot, its factor entries
// (to the later members and to R, in elimination order) and its place in
// the eliminated list; the rings of R lose their halves naming G, and R's
// neighbour marks are cleared. The members' scratch holds their index in K
// meanwhile.
void EliminateGroup(EliminationContext& ctx, NodePart*& continuation) {
    GroupScratch& w = t_scratch;
    w.members.clear();
    for (auto it = w.neighbours.rbegin(); it != w.neighbours.rend(); ++it)
        if (((*it)->marks & kCandidate) != 0) w.members.push_back(*it);
    const std::size_t g = w.members.size();
    for (NodePart* u : w.neighbours)
        if ((u->marks & kCandidate) == 0) w.members.push_back(u);
    const std::size_t k = w.members.size();
    for (std::size_t i = 0; i < k; ++i) w.members[i]->scratch = Complex(static_cast<double>(i), 0);

    w.dense.assign(k * k, Complex{});
    Complex* const a = w.dense.data();
    for (std::size_t i = 0; i < k; ++i) a[i * k + i] = w.members[i]->diagonal;
    w.items.clear();
    for (std::size_t t = 0; t < g; ++t) {
        NodePart& u = *w.members[t];
        miHalfLink* const last = u.ring;
        std::size_t count = 0;
        if (last != nullptr) {
            miHalfLink* h = last;
            do {
                NodePart& m = *h->node;
                if ((m.marks & kNeighbour) == 0) ThrowMessageId(kMsgBrokenFactor);
                const std::size_t j = IndexOf(m);
                if (j >= k) ThrowMessageId(kMsgBrokenFactor);
                a[t * k + j] = a[j * k + t] = ValueOf(h);
                if (j > t) w.items.push_back(miEdge::Of(h));
                ++count;
                h = h->next;
            } while (h != last);
        }
        if (count != k - 1 || u.ringCount != count) ThrowMessageId(kMsgBrokenFactor);
    }

    for (std::size_t t = 0; t < g; ++t) {
        NodePart& u = *w.members[t];
        Complex* const row = a + t * k;
        const Complex d = ReciprocalPivot(row[t]);
        u.diagonal = d;
        for (std::size_t j = t + 1; j < k; ++j) {
            const Complex c = row[j];
            const Complex l = c * d;
            miEdge3* const entry = ctx.factorPool->Allocate();
            entry->node = w.members[j];
            entry->value = l;
            if (c != Complex{}) {
                Complex* const target = a + j * k;
                for (std::size_t m = j; m < k; ++m) target[m] -= c * (row[m] * d);
            }
        }
        u.ringCount = static_cast<uint16_t>(k - 1 - t);
    }

    for (std::size_t i = g; i < k; ++i) {
        NodePart& r = *w.members[i];
        r.diagonal = a[i * k + i];
        miHalfLink* last = r.ring;
        if (last == nullptr) continue;
        miHalfLink* prev = last;
        miHalfLink* h = last->next;
        for (;;) {
            miHalfLink* const next = h->next;
            const bool end = h == last;
            NodePart& m = *h->node;
            bool removed = false;
            if ((m.marks & kNeighbour) != 0) {
                const std::size_t j = IndexOf(m);
                if (j < g) {
                    removed = true;
                    --r.ringCount;
                    if (prev == h) {
                        last = nullptr;
                    } else {
                        prev->next = next;
                        if (end) last = prev;
                    }
                } else if (i < j && j < k) {
                    // Only the row of the earlier member holds the update
                    // of the pair (the dense update fills the upper part).
                    ValueOf(h) += a[i * k + j];
                }
            }
            if (!removed) prev = h;
            if (end) break;
            h = next;
        }
        r.ring = last;
    }
    for (std::size_t i = g; i < k; ++i) w.members[i]->marks &= static_cast<uint16_t>(~kNeighbour);

    for (miEdge* item : w.items) ctx.couplingPool->Free(item);
    for (std::size_t t = 0; t < g; ++t) {
        NodePart& u = *w.members[t];
        u.ring = nullptr;
        u.marks &= static_cast<uint16_t>(~NodePart::kEliminationMarks);
        if (&u == continuation) continuation = u.next;
        MoveToEliminated(u, *ctx.eliminated);
    }
}

}  // namespace

miHalfLink* AddCoupling(edge2pool& pool, NodePart& first, NodePart& second, Complex value) {
    CountOne(first);
    CountOne(second);
    miEdge* const item = pool.Allocate();
    item->value = value;
    item->half[0].side = 0;
    item->half[0].node = &first;
    item->half[1].side = 1;
    item->half[1].node = &second;
    AppendToRing(second, &item->half[0]);
    AppendToRing(first, &item->half[1]);
    return &item->half[1];
}

miHalfLink* AddCoupling(NodePart& first, NodePart& second, Complex value) {
    return AddCoupling(*EliminationContext::Current().couplingPool, first, second, value);
}

miHalfLink* FindCoupling(const NodePart& a, const NodePart& b) {
    miHalfLink* const last = a.ring;
    if (last == nullptr) return nullptr;
    miHalfLink* h = last;
    int steps = 0;
    do {
        if (h->node == &b) return h;
        h = h->next;
        if (++steps > UINT16_MAX + 1) ThrowMessageId(kMsgBrokenFactor);
    } while (h != last);
    return nullptr;
}

void AccumulateCoupling(edge2pool& pool, Complex value, NodePart& a, NodePart& b) {
    if (miHalfLink* const h = FindCoupling(a, b)) {
        ValueOf(h) += value;
        return;
    }
    AddCoupling(pool, b, a, value);
}

void AccumulateCoupling(Complex value, NodePart& a, NodePart& b) {
    AccumulateCoupling(*EliminationContext::Current().couplingPool, value, a, b);
}

void FreeCoupling(edge2pool& pool, miEdge* item) {
    // The first half lies in the second node's ring and the other way round.
    UnlinkFromRing(*item->half[1].node, &item->half[0]);
    UnlinkFromRing(*item->half[0].node, &item->half[1]);
    pool.Free(item);
}

Complex ReciprocalPivot(Complex d) {
    const double re = d.real();
    const double im = d.imag();
    if (!std::isfinite(re) || !std::isfinite(im) || (re == 0.0 && im == 0.0))
        ThrowMessageId(kMsgInvalidPivot);
    // Scaled by the larger part, so that neither the square of a tiny pivot
    // underflows nor that of a huge one overflows.
    Complex r;
    if (std::fabs(re) >= std::fabs(im)) {
        const double q = im / re;
        const double den = re + im * q;
        r = Complex(1.0 / den, -q / den);
    } else {
        const double q = re / im;
        const double den = re * q + im;
        r = Complex(q / den, -1.0 / den);
    }
    if (!std::isfinite(r.real()) || !std::isfinite(r.imag()) || r == Complex{})
        ThrowMessageId(kMsgInvalidPivot);
    return r;
}

NodePart* EliminateNode(NodePart& pivot) {
    EliminationContext& ctx = EliminationContext::Current();
    edge2pool& pool = *ctx.couplingPool;
    NodePart* continuation = &pivot;

    const Complex d = ReciprocalPivot(pivot.diagonal);
    pivot.diagonal = d;
    if (miHalfLink* const last = pivot.ring) {
        MarkNeighbours(last, kNeighbour | kCandidate);
        // Neighbours in processing order: the pivot's last half first.
        miHalfLink* h = last;
        do {
            NodePart& n = *h->node;
            miEdge* const item = miEdge::Of(h);
            const Complex c = item->value;
            const Complex l = c * d;
            item->value = l;
            n.diagonal -= c * l;
            UpdateNeighbour(n, miEdge::Opposite(h), l);
            // Fill-in with the later neighbours not coupled with n yet; their
            // items still hold the unscaled coupling with the pivot.
            for (miHalfLink* g = h->next; g != last; g = g->next) {
                NodePart& m = *g->node;
                if ((m.marks & kCoupled) == 0) {
                    AddCoupling(pool, n, m, -(l * ValueOf(g)));
                } else {
                    m.marks &= static_cast<uint16_t>(~kCoupled);
                }
            }
            n.marks |= kUpdated;
            h = h->next;
        } while (h != last);
    }

    NodePart* lastCollected = nullptr;
    NodePart* const candidate = CollectColumn(pivot, ctx, lastCollected, t_scratch.neighbours);
    pivot.marks &= static_cast<uint16_t>(~NodePart::kEliminationMarks);
    if (&pivot == continuation) continuation = pivot.next;
    MoveToEliminated(pivot, *ctx.eliminated);
    if (candidate != nullptr) {
        EliminateGroup(ctx, continuation);
        return continuation;
    }

    // The remaining neighbours form a clique around the last one collected;
    // their marks end with this step.
    if (lastCollected != nullptr) {
        lastCollected->marks &= static_cast<uint16_t>(~(kNeighbour | kCandidate));
        if (miHalfLink* const last = lastCollected->ring) {
            miHalfLink* h = last;
            do {
                h->node->marks &= static_cast<uint16_t>(~(kNeighbour | kCandidate));
                h = h->next;
            } while (h != last);
        }
    }
    return continuation;
}

void EliminateByMinimumDegree(NodePart& eliminated, NodePart& active, edge2pool& couplingPool,
                              MemPoolT<miEdge3>& factorPool) {
    EliminationContext context;
    context.eliminated = &eliminated;
    context.active = &active;
    context.couplingPool = &couplingPool;
    context.factorPool = &factorPool;
    ScopedEliminationContext scope(context);

    while (!active.ListEmpty()) {
        NodePart* start = active.next;
        unsigned minimum = start->ringCount;
        for (NodePart* u = start->next; u != &active; u = u->next) {
            if (u->ringCount < minimum) {
                minimum = u->ringCount;
                start = u;
            }
        }
        NodePart* u = start;
        while (u != &active) {
            if (u->ringCount > minimum) {
                u = u->next;
            } else {
                u = EliminateNode(*u);
            }
        }
    }
}

void SubstituteFactor(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool) {
    MemPool::Iterator it;
    // Forward: L z = b, then z *= D^-1.
    auto* entry = static_cast<miEdge3*>(it.First(factorPool));
    int64_t consumed = 0;
    for (NodePart* p = eliminated.next; p != &eliminated; p = p->next) {
        const int n = p->ringCount;
        consumed += n;
        const Complex w = p->work;
        const bool zero = w.real() == 0.0 && w.imag() == 0.0;
        for (int k = 0; k < n; ++k) {
            if (entry == nullptr) ThrowMessageId(kMsgBrokenFactor);
            if (!zero) entry->node->work -= entry->value * w;
            entry = static_cast<miEdge3*>(it.Next());
        }
        if (!zero) p->work = w * p->diagonal;
    }
    if (entry != nullptr || consumed != factorPool.GetCount()) ThrowMessageId(kMsgBrokenFactor);
    // Backward: L^T x = z, reading the pool from its last entry.
    entry = static_cast<miEdge3*>(it.Last(factorPool));
    for (NodePart* p = eliminated.prev; p != &eliminated; p = p->prev) {
        const int n = p->ringCount;
        Complex w = p->work;
        for (int k = 0; k < n; ++k) {
            if (entry == nullptr) ThrowMessageId(kMsgBrokenFactor);
            w -= entry->value * entry->node->work;
            entry = static_cast<miEdge3*>(it.Prev());
        }
        p->work = w;
    }
}

}  // namespace SolverSpaceEddy
