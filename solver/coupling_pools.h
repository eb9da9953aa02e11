#pragma once
// Coupling rings and the pools they are allocated from.
//
// A coupling ring is a circular singly linked list of half-links: the
// unknown's couplingTail points to the last half-link, whose next is the
// first. Appending puts the new half-link after the tail and makes it the
// tail; `degree` counts the half-links. The order of a ring is meaningful
// (the mesh file stores the rings so that consecutive half-links around a
// node lead to the two other corners of one of its triangles).
//
// Every coupling item made by Couplings::Add comes from the working pool of
// the calling thread's EliminationContext; the factorizations set the
// context's four fields before they run.
//
// The coupling rings (`Couplings::Add`, `AddOrAccumulate`, `Find`, `Unlink`, `CountRing`), the
// per-thread `EliminationContext` (`ScopedEliminationContext`) and the boundary-loop walk
// `ForEachLoopTip`; `coupling_pools.cpp` defines `SolverBlock::RemoveCoupling`, `CopyInBoundary`,
// `CopyOutBoundary` (a round trip gives back every chain coupling and area weight, whichever way
// the loop walks an edge), `AddOutBoundary` (the sums of copies that started from 0 added to the
// skeleton, so that blocks assembled at once reach it in block order), `SplitCouplings` (bounded
// ring walks; a ring that does not close is refused), `GatherBoundary`, `ScatterBoundary` and the
// equipotential helpers `Solver::GatherSlaveWork`, `ScatterMasterWork`, `GatherSlaveProducts`.

#include <cstdint>

#include "solver/scoped_context.h"
#include "solver/solver_records.h"

namespace SolverSpace {

// The per-thread state of a factorization: where new coupling items come
// from and which rings and factor pool it works on. Two solves on two
// threads never share one.
struct EliminationContext {
    edge2pool* workingPool = nullptr;
    SolverUnknown* eliminatedList = nullptr;
    MemPoolT<miEdge3>* factorPool = nullptr;
    SolverUnknown* activeRing = nullptr;

    // The calling thread's context.
    static EliminationContext& Current();
};

// Sets the calling thread's context for the lifetime of the object and
// restores the former one afterwards.
using ScopedEliminationContext = ScopedContext<EliminationContext>;

namespace Couplings {

// Appends `link` to `owner`'s ring (after the tail; it becomes the tail).
// The degree is not changed.
inline void AppendToRing(SolverUnknown& owner, miHalfLink* link) {
    miHalfLink* tail = owner.couplingTail;
    if (tail == nullptr) {
        link->next = link;
    } else {
        link->next = tail->next;
        tail->next = link;
    }
    owner.couplingTail = link;
}

// A new coupling item from `pool` with `value`: its first half (pointing to
// y) is appended to x's ring, its second (pointing to x) to y's ring, and
// both degrees grow by one. Returns the second half-link.
inline miHalfLink* Add(edge2pool& pool, SolverUnknown& x, SolverUnknown& y, double value) {
    miEdge* item = pool.Allocate();  // zero-filled: pool word 0
    item->value = value;
    item->half[0].side = 0;
    item->half[0].unknown = &y;
    item->half[1].side = 1;
    item->half[1].unknown = &x;
    AppendToRing(x, &item->half[0]);
    AppendToRing(y, &item->half[1]);
    ++x.degree;
    ++y.degree;
    return &item->half[1];
}

// Add with the working pool of the calling thread's context.
inline miHalfLink* Add(SolverUnknown& x, SolverUnknown& y, double value) {
    return Add(*EliminationContext::Current().workingPool, x, y, value);
}

// The half-link of x's ring that points to y, searched from x's tail
// around; null when there is none.
inline miHalfLink* Find(const SolverUnknown& x, const SolverUnknown& y) {
    miHalfLink* const tail = x.couplingTail;
    if (tail == nullptr) return nullptr;
    miHalfLink* link = tail;
    do {
        if (link->unknown == &y) return link;
        link = link->next;
    } while (link != tail);
    return nullptr;
}

// Adds `value` to the coupling (x, y) when x's ring has one (the first
// found from x's tail), else makes it with Add.
inline void AddOrAccumulate(edge2pool& pool, SolverUnknown& x, SolverUnknown& y, double value) {
    if (miHalfLink* link = Find(x, y)) {
        miEdge::Of(link)->value += value;
        return;
    }
    Add(pool, x, y, value);
}

inline void AddOrAccumulate(SolverUnknown& x, SolverUnknown& y, double value) {
    AddOrAccumulate(*EliminationContext::Current().workingPool, x, y, value);
}

// The unknown whose ring holds `link` (the unknown the opposite half points
// to).
inline SolverUnknown* OwnerOf(miHalfLink* link) { return miEdge::Opposite(link)->unknown; }

// Unlinks `link` from its owner's ring. The owner's tail becomes null when
// the link was alone, else the link's successor. Returns false (and changes
// nothing) when the ring does not hold the link within `maxSteps` steps.
bool Unlink(SolverUnknown& owner, miHalfLink* link, int64_t maxSteps);

// Number of half-links in the ring of `unknown`, counted up to `limit`;
// returns limit + 1 when the ring is longer (or does not close).
int64_t CountRing(const SolverUnknown& unknown, int64_t limit);

}  // namespace Couplings

// A vertex that an equipotential merge made a slave: its unknown is its
// master's (ringPrev).
inline bool IsEquipotentialSlave(const SolverVertex& v) {
    return (v.flags & (VertexFlags::kFloatingEnd | VertexFlags::kEquipotential)) ==
               VertexFlags::kFloatingEnd &&
           v.ringPrev != nullptr;
}

// An active floating edge whose inner nodes share one unknown
// (sharedUnknown).
inline bool IsSharedFloating(const SolverEdge& e) {
    return (e.flags & (EdgeFlags::kActive | EdgeFlags::kFloating)) ==
               (EdgeFlags::kActive | EdgeFlags::kFloating) &&
           e.sharedUnknown != nullptr && e.innerNodes != nullptr;
}

// The boundary loop of a block: its tips, each with the vertex it leaves,
// in loop order (firstTip, then repeatedly the twin's next). The walk stops
// when the first tip comes round again; ReadMesh has checked that every
// loop closes.
template <typename Visit>
void ForEachLoopTip(SolverBlock& block, Visit&& visit) {
    SolverTip* const first = block.firstTip;
    if (first == nullptr) return;
    SolverTip* tip = first;
    do {
        visit(*tip);
        tip = tip->Twin()->next;
    } while (tip != first && tip != nullptr);
}

// Calls visit(item) for every live item of `pool` in slot order, as a
// range-for over the pool does. A pool that has never freed an item (the
// factor and the split couplings of a block are only appended to and
// emptied as a whole) holds its live items in every slot from the first
// slot of its first chunk up to its carve point; those are read as plain
// arrays, chunk by chunk, instead of testing each slot's free mark. Any
// other pool takes the general walk.
template <class Item, class Visit>
void ForEachAppended(const MemPoolT<Item>& pool, Visit&& visit) {
    if (pool.GetCount() == 0) return;
    if (pool.HasFreeElements() || pool.ElementSize() != sizeof(Item)) {
        for (const Item& item : pool) visit(item);
        return;
    }
    MemPoolChunk* const current = pool.CurrentChunk();
    for (MemPoolChunk* chunk = pool.FirstChunk(); chunk != nullptr; chunk = chunk->next) {
        const Item* item = reinterpret_cast<const Item*>(MemPool::FirstSlot(chunk));
        const Item* const end = chunk == current
                                    ? static_cast<const Item*>(pool.CarvePoint())
                                    : reinterpret_cast<const Item*>(pool.SlotsEnd(chunk));
        for (; item < end; ++item) visit(*item);
        if (chunk == current) break;
    }
}

}  // namespace SolverSpace
