/*
 * Keeps the circular coupling rings that hold the off-diagonal terms of the AC matrix and hands
 * the elimination itself to the shared minimum-degree template, instantiated for the AC records.
 * One item carries a complex value and two halves, each lying in the ring of the node that the
 * other half names, so linking or freeing an item touches two rings. EliminateByMinimumDegree puts
 * the lists and pools into the thread's context; EliminateNode and the overloads without a pool
 * argument read them from there and need such a scope around them.
 */
#include "solver/ac/ac_elimination.h"

#include <cmath>

#include "solver/ac/ac_record_layout.h"
#include "solver/minimum_degree_impl.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

using SolverSpace::ThrowMessageId;

EliminationContext& EliminationContext::Current() {
    thread_local EliminationContext context;
    return context;
}

namespace {

inline Complex& ValueOf(miHalfLink* link) { return miEdge::Of(link)->value; }

// Appends `link` to `owner`'s ring; it becomes the ring's last half.
inline void AppendToRing(NodePart& owner, miHalfLink* link) {
    // The owner points at its last half and that one points at the first, so appending needs no
    // walk: A, B with B last becomes A, B, C with C pointing back to A.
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
    // Tested before the increment, since a 16-bit count would wrap from 65535 to 0.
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
    // Halves link one way only, so the predecessor has to be found by walking; a half that is
    // alone in its ring is its own predecessor.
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
    // With A, B, C and C last, removing C makes A the last half, so the ring then runs B, A.
    if (owner.ring == link) owner.ring = link->next;
}

using AcElimination = SolverSpace::detail::MinimumDegreeElimination<AcRecords>;

}  // namespace

miHalfLink* AddCoupling(edge2pool& pool, NodePart& first, NodePart& second, Complex value) {
    // Counting comes first, so an overflow is thrown before an item is taken from the pool or
    // linked into just one ring.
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
    // b goes in as the first node, so half 0, which names b, lands in a's ring.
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
        // Example: d = 3 + 4j comes here with q = 0.75 and den = 6.25, which gives 0.12 - 0.16j.
        const double q = re / im;
        const double den = re * q + im;
        r = Complex(q / den, -1.0 / den);
    }
    // A tiny nonzero pivot passes the first test and can still have an infinite reciprocal, while
    // a den that overflows gives a reciprocal of 0.
    if (!std::isfinite(r.real()) || !std::isfinite(r.imag()) || r == Complex{})
        ThrowMessageId(kMsgInvalidPivot);
    return r;
}

NodePart* EliminateNode(NodePart& pivot) {
    EliminationContext& ctx = EliminationContext::Current();
    return AcElimination::EliminateNode(pivot, *ctx.eliminated, *ctx.couplingPool, *ctx.factorPool);
}

void EliminateByMinimumDegree(NodePart& eliminated, NodePart& active, edge2pool& couplingPool,
                              MemPoolT<miEdge3>& factorPool) {
    const ScopedEliminationContext scope(EliminationContext{.eliminated = &eliminated,
                                                            .active = &active,
                                                            .couplingPool = &couplingPool,
                                                            .factorPool = &factorPool});
    AcElimination::EliminateAll(active, eliminated, couplingPool, factorPool);
}

void SubstituteFactor(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool) {
    AcElimination::Substitute(eliminated, factorPool);
}

}  // namespace SolverSpaceEddy
