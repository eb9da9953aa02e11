/*
 * Moves a block's boundary values between the skeleton records that blocks share and the block's
 * own loop-ordered copies, and turns the assembled couplings into the form the solve uses.
 * CopyInBoundary fills the copies and creates the segment items between them; after assembly,
 * CopyOutBoundary or AddOutBoundary returns the results, and SplitCouplings separates boundary
 * couplings from interior ones. During the solve, GatherBoundary brings work into the copies and
 * ScatterBoundary adds their products back. All of these walk the loop tips in the same order, so
 * position k means the same node in each. The Solver methods at the end fold slave and shared
 * unknowns into the one that stands for them.
 */
#include "solver/coupling_pools.h"

#include <cassert>
#include <functional>
#include <string>
#include <utility>

#include "platform/exceptions.h"
#include "solver/solver.h"

namespace SolverSpace {

// One context exists per thread, built on that thread's first call and kept until the thread ends.
// Whatever a caller leaves in it is still there at the next call, and the reference must not be
// handed to another thread.
EliminationContext& EliminationContext::Current() {
    thread_local EliminationContext context;
    return context;
}

namespace Couplings {

// Takes `link` out of the owner's ring and returns false if the ring is empty, open or longer than
// maxSteps. The ring is singly linked, so the predecessor is found by going all the way round.
bool Unlink(SolverUnknown& owner, miHalfLink* link, int64_t maxSteps) {
    miHalfLink* const tail = owner.couplingTail;
    if (tail == nullptr) return false;
    // Find the predecessor of `link`, walking from it around its ring.
    miHalfLink* before = link;
    int64_t steps = 0;
    while (before->next != link) {
        before = before->next;
        if (before == nullptr || ++steps > maxSteps) return false;
    }
    if (before == link) {
        // Alone in its ring: the ring must be the owner's.
        if (tail != link) return false;
        owner.couplingTail = nullptr;
        return true;
    }
    before->next = link->next;
    // The tail moves on even when `link` was not the tail, since any remaining member can serve as
    // the entry point. In a ring of two, the remaining link now points to itself, which is a valid
    // ring of one.
    owner.couplingTail = link->next;
    // The removed link becomes a ring of its own and no longer leads into the ring it left.
    link->next = link;
    return true;
}

// Returns 0 for an empty ring and limit + 1 for one that is open or does not return to its tail
// within `limit` links, so callers need only test for a result above the limit.
int64_t CountRing(const SolverUnknown& unknown, int64_t limit) {
    miHalfLink* const tail = unknown.couplingTail;
    if (tail == nullptr) return 0;
    int64_t count = 0;
    const miHalfLink* link = tail;
    do {
        if (++count > limit) return limit + 1;
        link = link->next;
        if (link == nullptr) return limit + 1;
    } while (link != tail);
    return count;
}

}  // namespace Couplings

namespace {

// A ring of a block never holds more half-links than the block has items;
// a walk longer than that has left its ring.
int64_t RingBound(const SolverBlock& block) { return 2 * int64_t{block.couplings.GetCount()} + 2; }

[[noreturn]] void ThrowBrokenRing(const char* what) {
    ThrowBadIndex(std::string(), std::string("block mesh: ") + what);
}

// The fields of a skeleton record that belong to the ring structures of the
// solve rather than to the values: a copy written back keeps the
// skeleton's own.
struct LinkFields {
    miHalfLink* couplingTail;
    uint16_t workFlags;
    uint16_t degree;
    SolverUnknown* ringPrev;
    SolverUnknown* ringNext;

    explicit LinkFields(const SolverUnknown& u)
        : couplingTail(u.couplingTail),
          workFlags(u.workFlags),
          degree(u.degree),
          ringPrev(u.ringPrev),
          ringNext(u.ringNext) {}
    void RestoreInto(SolverUnknown& u) const {
        u.couplingTail = couplingTail;
        u.workFlags = workFlags;
        u.degree = degree;
        u.ringPrev = ringPrev;
        u.ringNext = ringNext;
    }
};

// Copies the head and extension of `from` into `to`, keeping `to`'s ring
// fields.
void WriteBackSkeleton(SolverSkeletonUnknown& to, const SolverSkeletonUnknown& from) {
    // The ring fields must be saved before the assignment, which overwrites the whole record.
    // Without this the skeleton would end up pointing into the block's own coupling items.
    const LinkFields keep(to);
    to = from;
    keep.RestoreInto(to);
}

void WriteBackNode(SolverEdgeNode& to, const SolverEdgeNode& from) {
    const LinkFields keep(to);
    to = from;
    keep.RestoreInto(to);
}

void TakeCouplings(SolverEdgeNode& to, double approx, double exact) {
    to.nextCouplingApprox = approx;
    to.nextCouplingTrue = exact;
}

// The sums of the assembly in a copy: cleared before a block adds to them.
void ClearSums(SolverEdgeNode& copy) {
    copy.diagonal = 0;
    copy.rightSide = 0;
    copy.secondDiagonal = 0;
    TakeCouplings(copy, 0, 0);
}

// Adds a copy's diagonals and right side to its record.
void AddSums(SolverSkeletonUnknown& to, const SolverEdgeNode& from) {
    to.diagonal += from.diagonal;
    to.rightSide += from.rightSide;
    to.secondDiagonal += from.secondDiagonal;
}

void AddCouplings(double& approx, double& exact, const SolverEdgeNode& from) {
    approx += from.nextCouplingApprox;
    exact += from.nextCouplingTrue;
}

}  // namespace

// A half-link sits in the ring of the unknown named by the opposite half: for a coupling of A and
// B, the half naming B is in A's ring and the half naming A is in B's. Both halves must be out of
// their rings before the item is freed, or a ring would keep a pointer to a freed item.
void SolverBlock::RemoveCoupling(miEdge* item) {
    const int64_t bound = RingBound(*this);
    for (int side = 0; side < 2; ++side) {
        miHalfLink* link = &item->half[side];
        SolverUnknown* owner = item->half[1 - side].unknown;
        if (owner == nullptr || !Couplings::Unlink(*owner, link, bound))
            ThrowBrokenRing("a coupling ring does not hold its own item");
    }
    couplings.Free(item);
}

// Lays out the copies as each tip's vertex followed by its edge's inner nodes in loop direction.
// Every copy's coupling then leads to the next copy, whichever way the edge itself runs.
void SolverBlock::CopyInBoundary(BoundarySums sums) {
    SolverEdgeNode* const copies = boundaryCopies;
    int k = 0;
    ForEachLoopTip(*this, [&](SolverTip& tip) {
        SolverEdge& edge = *tip.Edge();
        SolverVertex& vertex = *tip.Vertex();
        const int n = edge.innerCount;
        assert((n == 0 || edge.innerNodes != nullptr) && "inner nodes are read before the blocks");
        assert(k + 1 + n <= boundaryCount &&
               "boundary loop longer than the block's boundary count");
        SolverEdgeNode& vertexCopy = copies[k++];
        // The reset is needed because the next assignment covers only the skeleton part; the
        // edge-node fields would otherwise keep values from an earlier use.
        vertexCopy = SolverEdgeNode{};
        static_cast<SolverSkeletonUnknown&>(vertexCopy) = vertex;
        vertexCopy.areaWeight = tip.areaWeight;
        if (tip.side == 0) {
            TakeCouplings(vertexCopy, edge.startCouplingApprox, edge.startCouplingTrue);
            for (int i = 0; i < n; ++i) copies[k++] = edge.Inner(i);
        } else {
            // On a reversed edge each coupling is stored with the node at its other end. With n =
            // 2 the copies are the vertex, node 1 and node 0: the vertex takes node 1's coupling,
            // node 1 takes node 0's, and node 0 takes the edge's start coupling.
            if (n == 0) {
                TakeCouplings(vertexCopy, edge.startCouplingApprox, edge.startCouplingTrue);
            } else {
                const SolverEdgeNode& last = edge.Inner(n - 1);
                TakeCouplings(vertexCopy, last.nextCouplingApprox, last.nextCouplingTrue);
            }
            for (int j = n - 1; j >= 0; --j) {
                SolverEdgeNode& copy = copies[k++];
                copy = edge.Inner(j);
                if (j > 0) {
                    const SolverEdgeNode& before = edge.Inner(j - 1);
                    TakeCouplings(copy, before.nextCouplingApprox, before.nextCouplingTrue);
                } else {
                    TakeCouplings(copy, edge.startCouplingApprox, edge.startCouplingTrue);
                }
                // The two weights belong to the two sides of the edge. After the swap, areaWeight
                // is this block's own weight in every copy, whatever the direction.
                std::swap(copy.areaWeight, copy.otherAreaWeight);
            }
        }
    });
    assert(k == boundaryCount && "boundary loop and boundary count agree (checked on reading)");
    if (sums == BoundarySums::kCleared)
        for (int i = 0; i < k; ++i) ClearSums(copies[i]);
    // One boundary segment item per copy, in loop order: copy i to copy i + 1.
    for (int i = 0; i < k; ++i) {
        SolverEdgeNode& from = copies[i];
        // The modulo closes the loop: with k = 3 the items join 0 to 1, 1 to 2 and 2 to 0.
        // SplitCouplings looks for these items at the first pool positions, so nothing may be
        // allocated ahead of them.
        SolverEdgeNode& to = copies[(i + 1) % k];
        miEdge* item = couplings.Allocate();
        item->half[0].side = 0;
        item->half[0].unknown = &to;
        item->half[0].next = &item->half[0];
        item->half[1].side = 1;
        item->half[1].unknown = &from;
        item->half[1].next = &item->half[1];
        // Replaces the ring pointer copied from the skeleton. Only the half naming `to` is in a
        // ring so far; the other must be joined into `to`'s ring before RemoveCoupling can accept
        // the item.
        from.couplingTail = &item->half[0];
        from.degree = 0;
        from.workFlags = 0;
    }
}

// Overwrites the skeleton, so it suits copies that were filled without clearing their sums. If a
// diagonal of 5 was copied in and the block added 2, the copy holds 7 and 7 is written. Fixed
// vertices and the inner nodes of prescribed edges keep their own values, but area weights of tips
// and start couplings are still stored.
void SolverBlock::CopyOutBoundary() {
    SolverEdgeNode* const copies = boundaryCopies;
    int k = 0;
    ForEachLoopTip(*this, [&](SolverTip& tip) {
        SolverEdge& edge = *tip.Edge();
        SolverVertex& vertex = *tip.Vertex();
        const int n = edge.innerCount;
        const bool prescribed = (edge.flags & EdgeFlags::kPrescribed) != 0;
        const SolverEdgeNode& vertexCopy = copies[k++];
        if (vertex.fixed == 0) WriteBackSkeleton(vertex, vertexCopy);
        tip.areaWeight = vertexCopy.areaWeight;
        if (tip.side == 0) {
            edge.startCouplingApprox = vertexCopy.nextCouplingApprox;
            edge.startCouplingTrue = vertexCopy.nextCouplingTrue;
            if (!prescribed) {
                for (int i = 0; i < n; ++i) WriteBackNode(edge.Inner(i), copies[k + i]);
            }
            k += n;
            return;
        }
        // Walked backwards: copies[k + m] is inner node n - 1 - m and carries
        // the coupling to the node before it along the edge.
        if (!prescribed) {
            for (int m = 0; m < n; ++m) {
                const int j = n - 1 - m;
                SolverEdgeNode& node = edge.Inner(j);
                const double approx =
                    node.nextCouplingApprox;  // kept: set from its successor's copy
                const double exact = node.nextCouplingTrue;
                WriteBackNode(node, copies[k + m]);
                TakeCouplings(node, approx, exact);
                // Undoes the swap made on copying in, so the weights are again in the edge's own
                // order.
                std::swap(node.areaWeight, node.otherAreaWeight);
            }
            for (int j = 0; j + 1 < n; ++j) {
                // The coupling from node j to j + 1 is held by the copy of node j + 1. With n = 3
                // and j = 0 the index is k + 1, which is inner node 1.
                const SolverEdgeNode& after = copies[k + (n - 1 - (j + 1))];
                TakeCouplings(edge.Inner(j), after.nextCouplingApprox, after.nextCouplingTrue);
            }
            if (n > 0) {
                TakeCouplings(edge.Inner(n - 1), vertexCopy.nextCouplingApprox,
                              vertexCopy.nextCouplingTrue);
            }
        }
        if (n == 0) {
            edge.startCouplingApprox = vertexCopy.nextCouplingApprox;
            edge.startCouplingTrue = vertexCopy.nextCouplingTrue;
        } else {
            const SolverEdgeNode& firstCopy = copies[k + n - 1];  // inner node 0
            edge.startCouplingApprox = firstCopy.nextCouplingApprox;
            edge.startCouplingTrue = firstCopy.nextCouplingTrue;
        }
        k += n;
    });
}

// Counterpart of CopyOutBoundary for copies whose sums were cleared: a record of 5 and a copy of 2
// give 7. Adding copies that still held the old sums would count them twice, 5 + 7 = 12. Only
// sums, couplings and this block's weight are touched.
void SolverBlock::AddOutBoundary() {
    const SolverEdgeNode* const copies = boundaryCopies;
    int k = 0;
    ForEachLoopTip(*this, [&](SolverTip& tip) {
        SolverEdge& edge = *tip.Edge();
        SolverVertex& vertex = *tip.Vertex();
        const int n = edge.innerCount;
        const bool prescribed = (edge.flags & EdgeFlags::kPrescribed) != 0;
        const SolverEdgeNode& vertexCopy = copies[k++];
        if (vertex.fixed == 0) AddSums(vertex, vertexCopy);
        tip.areaWeight = vertexCopy.areaWeight;
        if (tip.side == 0) {
            AddCouplings(edge.startCouplingApprox, edge.startCouplingTrue, vertexCopy);
            if (!prescribed) {
                for (int i = 0; i < n; ++i) {
                    SolverEdgeNode& node = edge.Inner(i);
                    const SolverEdgeNode& copy = copies[k + i];
                    AddSums(node, copy);
                    AddCouplings(node.nextCouplingApprox, node.nextCouplingTrue, copy);
                    node.areaWeight = copy.areaWeight;
                }
            }
            k += n;
            return;
        }
        // Walked backwards: copies[k + m] is inner node n - 1 - m, carries
        // the coupling to the node before it along the edge and the block's
        // weight as its own.
        if (!prescribed) {
            for (int m = 0; m < n; ++m) {
                SolverEdgeNode& node = edge.Inner(n - 1 - m);
                const SolverEdgeNode& copy = copies[k + m];
                AddSums(node, copy);
                // The copy's own weight is the edge's other one here, because the direction is
                // reversed. The node's areaWeight belongs to the opposite side and is left alone.
                node.otherAreaWeight = copy.areaWeight;
            }
            for (int j = 0; j + 1 < n; ++j) {
                SolverEdgeNode& node = edge.Inner(j);
                AddCouplings(node.nextCouplingApprox, node.nextCouplingTrue,
                             copies[k + (n - 1 - (j + 1))]);
            }
            if (n > 0) {
                SolverEdgeNode& last = edge.Inner(n - 1);
                AddCouplings(last.nextCouplingApprox, last.nextCouplingTrue, vertexCopy);
            }
        }
        AddCouplings(edge.startCouplingApprox, edge.startCouplingTrue,
                     n == 0 ? vertexCopy : copies[k + n - 1]);
        k += n;
    });
}

// Empties the boundary copies' rings into two flat record lists, leaving only interior-to-interior
// couplings in the pool, then links the interior nodes into the active ring.
void SolverBlock::SplitCouplings() {
    SolverEdgeNode* const copies = boundaryCopies;
    const int count = boundaryCount;
    // The boundary segments are the first `count` items of the pool.
    if (count > 0) {
        // The pointers are collected first so that lookup by index is finished before the first
        // item is freed.
        std::vector<miEdge*> segments(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) segments[static_cast<std::size_t>(i)] = couplings.At(i);
        for (miEdge* item : segments) RemoveCoupling(item);
    }
    const SolverUnknown* const interiorBegin = interiorNodes.get();
    const SolverUnknown* const interiorEnd = interiorBegin + interiorCount;
    const auto isInterior = [&](const SolverUnknown* u) {
        // std::less gives a total order even for pointers into different arrays, which the
        // built-in comparison does not promise.
        return std::less_equal<const SolverUnknown*>()(interiorBegin, u) &&
               std::less<const SolverUnknown*>()(u, interiorEnd);
    };
    for (int i = 0; i < count; ++i) {
        SolverEdgeNode& copy = copies[i];
        // Every removal takes one half-link out of this ring; a ring that
        // does not shrink within its bound is broken.
        int64_t budget = RingBound(*this);
        while (copy.couplingTail != nullptr) {
            if (--budget < 0) ThrowBrokenRing("a boundary ring does not end");
            miHalfLink* link = copy.couplingTail;
            miEdge* item = miEdge::Of(link);
            SolverUnknown* other = link->unknown;
            // A coupling with a fixed end on the boundary is dropped without a record.
            // RemoveCoupling takes the item out of both rings, so a pair of boundary copies is
            // recorded once, by whichever is visited first.
            if (copy.fixed == 0) {
                if (isInterior(other)) {
                    miEdge4* record = interiorBoundary.Allocate();
                    record->value = item->value;
                    record->boundary = &copy;
                    record->interior = other;
                } else if (static_cast<SolverEdgeNode*>(other)->fixed == 0) {
                    miEdge5* record = boundaryBoundary.Allocate();
                    record->value = item->value;
                    record->first = &copy;
                    record->second = static_cast<SolverEdgeNode*>(other);
                }
            }
            RemoveCoupling(item);
        }
    }
    eliminatedList.MakeEmptyRing();
    activeRing.MakeEmptyRing();
    const int64_t bound = RingBound(*this);
    // The ring head is itself a list member: with no interior nodes it ends up linked to itself,
    // which marks an empty ring.
    SolverUnknown* last = &activeRing;
    for (int i = 0; i < interiorCount; ++i) {
        SolverUnknown& node = interiorNodes[static_cast<std::size_t>(i)];
        node.ringPrev = last;
        last->ringNext = &node;
        last = &node;
        node.workFlags &= static_cast<uint16_t>(~SolverUnknown::kEliminationMarks);
        // Counted only after the boundary couplings are gone, so the degree covers interior
        // neighbours alone. It must also fit the 16-bit field, hence the second limit of 65535.
        const int64_t degree = Couplings::CountRing(node, bound);
        if (degree > bound || degree > 0xFFFF) ThrowBrokenRing("an interior ring does not close");
        node.degree = static_cast<uint16_t>(degree);
    }
    last->ringNext = &activeRing;
    activeRing.ringPrev = last;
}

// Run before each block product: loads the current work values and zeroes the products, so that
// ScatterBoundary later adds this round's contribution only. Inner nodes of prescribed edges enter
// as 0.
void SolverBlock::GatherBoundary() {
    SolverEdgeNode* const copies = boundaryCopies;
    int k = 0;
    ForEachLoopTip(*this, [&](SolverTip& tip) {
        SolverEdge& edge = *tip.Edge();
        const SolverVertex& vertex = *tip.Vertex();
        const int n = edge.innerCount;
        SolverEdgeNode& vertexCopy = copies[k++];
        vertexCopy.work = vertex.work;
        vertexCopy.product = 0;
        if ((edge.flags & EdgeFlags::kPrescribed) != 0) {
            for (int m = 0; m < n; ++m) {
                copies[k + m].work = 0;
                copies[k + m].product = 0;
            }
        } else if (tip.side == 0) {
            // Only work and product of a copy take part in the solve (the
            // products read work, write product, and nothing else of a copy
            // changes after the assembly), so only they move: copying the
            // whole records would triple the memory traffic of every product.
            for (int i = 0; i < n; ++i) {
                const SolverEdgeNode& node = edge.Inner(i);
                copies[k + i].work = node.work;
                copies[k + i].product = 0;
            }
        } else {
            for (int m = 0; m < n; ++m) {
                const SolverEdgeNode& node = edge.Inner(n - 1 - m);
                copies[k + m].work = node.work;
                copies[k + m].product = 0;
            }
        }
        k += n;
    });
}

// Adds rather than assigns, because neighbouring blocks contribute to the same vertex or edge
// node. The skeleton's products must therefore be zeroed before the first block scatters.
void SolverBlock::ScatterBoundary() {
    SolverEdgeNode* const copies = boundaryCopies;
    int k = 0;
    ForEachLoopTip(*this, [&](SolverTip& tip) {
        SolverEdge& edge = *tip.Edge();
        SolverVertex& vertex = *tip.Vertex();
        const int n = edge.innerCount;
        const SolverEdgeNode& vertexCopy = copies[k++];
        if (vertex.fixed == 0) vertex.product += vertexCopy.product;
        if ((edge.flags & EdgeFlags::kPrescribed) == 0) {
            // The products are all a solve step changes in a copy.
            if (tip.side == 0) {
                for (int i = 0; i < n; ++i) edge.Inner(i).product += copies[k + i].product;
            } else {
                for (int m = 0; m < n; ++m) edge.Inner(n - 1 - m).product += copies[k + m].product;
            }
        }
        k += n;
    });
}

// Adds each slave's work to its master, reached through ringPrev, and zeroes the slave so that its
// share is counted once.
void Solver::GatherSlaveWork() {
    for (SolverVertex& v : vertices) {
        if (!IsEquipotentialSlave(v)) continue;
        v.ringPrev->work += v.work;
        v.work = 0;
    }
}

// Gives slaves and the inner nodes of shared floating edges the value of the unknown they follow.
// It has to run before GatherBoundary, which reads these records.
void Solver::ScatterMasterWork() {
    for (SolverVertex& v : vertices) {
        if (IsEquipotentialSlave(v)) v.work = v.ringPrev->work;
    }
    for (SolverEdge& e : edges) {
        if (!IsSharedFloating(e)) continue;
        const double w = e.sharedUnknown->work;
        for (int i = 0; i < e.innerCount; ++i) e.Inner(i).work = w;
    }
}

// The reverse of ScatterMasterWork: what was spread as one value is summed back into one product.
// It belongs after every block's ScatterBoundary, since products added to a slave later would not
// reach its master.
void Solver::GatherSlaveProducts() {
    for (SolverVertex& v : vertices) {
        if (!IsEquipotentialSlave(v)) continue;
        static_cast<SolverSkeletonUnknown*>(v.ringPrev)->product += v.product;
        v.product = 0;
    }
    // Edges are handled after the slaves, so a sharedUnknown must not itself be a slave: what is
    // added to it here is not passed on.
    for (SolverEdge& e : edges) {
        if (!IsSharedFloating(e)) continue;
        double& target = e.sharedUnknown->product;
        for (int i = 0; i < e.innerCount; ++i) {
            target += e.Inner(i).product;
            e.Inner(i).product = 0;
        }
    }
}

}  // namespace SolverSpace
