// Coupling rings and the boundary copies of a block: ring insert, search,
// accumulate and removal against the ring invariants (closed, degree =
// length, tail semantics), and the boundary copies of a hand-built block
// whose loop walks one edge backwards, checked against the chain couplings
// computed independently from the edges, a round trip that must give back
// every field, and the split of the couplings into interior-boundary and
// boundary-boundary records.

#include "solver/coupling_pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/exceptions.h"
#include "solver/solver.h"

namespace {

using namespace SolverSpace;

// The unknowns a ring leads to, from its first half-link (the tail's next).
std::vector<SolverUnknown*> RingOf(const SolverUnknown& u) {
    std::vector<SolverUnknown*> out;
    if (u.couplingTail == nullptr) return out;
    miHalfLink* link = u.couplingTail->next;
    for (int guard = 0; guard < 1000; ++guard) {
        out.push_back(link->unknown);
        if (link == u.couplingTail) return out;
        link = link->next;
    }
    ADD_FAILURE() << "ring does not close";
    return out;
}

TEST(CouplingRings, AddAppendsBothHalvesAndCountsDegrees) {
    edge2pool pool;
    SolverUnknown u[4] = {};
    Couplings::Add(pool, u[0], u[1], 1.0);
    Couplings::Add(pool, u[0], u[2], 2.0);
    miHalfLink* second = Couplings::Add(pool, u[3], u[0], 3.0);
    // Appending keeps insertion order from the first half-link on.
    EXPECT_EQ(RingOf(u[0]), (std::vector<SolverUnknown*>{&u[1], &u[2], &u[3]}));
    EXPECT_EQ(RingOf(u[1]), (std::vector<SolverUnknown*>{&u[0]}));
    EXPECT_EQ(u[0].degree, 3);
    EXPECT_EQ(u[3].degree, 1);
    // Add returns the second half, which sits in Y's ring and points to X.
    EXPECT_EQ(second->side, 1);
    EXPECT_EQ(second->unknown, &u[3]);
    EXPECT_EQ(u[0].couplingTail, second);
    EXPECT_EQ(miEdge::Of(second)->value, 3.0);
    EXPECT_EQ(miEdge::Opposite(second)->unknown, &u[0]);
    EXPECT_EQ(Couplings::OwnerOf(second), &u[0]);
    EXPECT_EQ(pool.GetCount(), 3);
}

TEST(CouplingRings, AddOrAccumulateFindsTheExistingCouplingFromEitherSide) {
    edge2pool pool;
    SolverUnknown u[3] = {};
    Couplings::Add(pool, u[0], u[1], 1.0);
    Couplings::AddOrAccumulate(pool, u[0], u[1], 0.5);
    Couplings::AddOrAccumulate(pool, u[1], u[0], 0.25);  // the same entry, seen from Y
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_EQ(miEdge::Of(Couplings::Find(u[0], u[1]))->value, 1.75);
    Couplings::AddOrAccumulate(pool, u[2], u[1], 4.0);  // empty ring: a new item
    EXPECT_EQ(pool.GetCount(), 2);
    EXPECT_EQ(u[1].degree, 2);
    EXPECT_EQ(Couplings::Find(u[0], u[2]), nullptr);
}

TEST(CouplingRings, EliminationContextIsPerThreadAndScoped) {
    edge2pool pool;
    SolverUnknown a{}, b{};
    EXPECT_EQ(EliminationContext::Current().workingPool, nullptr);
    {
        EliminationContext context;
        context.workingPool = &pool;
        ScopedEliminationContext scope(context);
        Couplings::Add(a, b, 2.0);
        Couplings::AddOrAccumulate(b, a, 1.0);
    }
    EXPECT_EQ(EliminationContext::Current().workingPool, nullptr);
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_EQ(miEdge::Of(a.couplingTail)->value, 3.0);
}

TEST(CouplingRings, RemoveCouplingUnlinksBothHalvesAndMovesTheTails) {
    struct Row {
        const char* name;
        int remove;  // index of the item to remove (items: 0-1, 0-2, 0-3, 1-2)
    };
    const Row rows[] = {
        {"first of a ring", 0}, {"middle", 1}, {"tail", 2}, {"alone in one ring", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SolverBlock block;
        SolverUnknown u[4] = {};
        const int pairs[4][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}};
        std::vector<miEdge*> items;
        for (const auto& p : pairs)
            items.push_back(miEdge::Of(Couplings::Add(block.couplings, u[p[0]], u[p[1]], 1)));
        const int x = pairs[row.remove][0];
        const int y = pairs[row.remove][1];
        std::vector<SolverUnknown*> ringX = RingOf(u[x]);
        std::vector<SolverUnknown*> ringY = RingOf(u[y]);
        // Successors of the removed halves: the new tails.
        miHalfLink* nextX = items[row.remove]->half[0].next;
        miHalfLink* nextY = items[row.remove]->half[1].next;
        const bool aloneX = nextX == &items[row.remove]->half[0];
        const bool aloneY = nextY == &items[row.remove]->half[1];
        block.RemoveCoupling(items[row.remove]);
        std::erase(ringX, &u[y]);
        std::erase(ringY, &u[x]);
        // Rings keep their other members (as sets: the tail moves).
        const auto asSet = [](std::vector<SolverUnknown*> v) {
            return std::set<SolverUnknown*>(v.begin(), v.end());
        };
        EXPECT_EQ(asSet(RingOf(u[x])), asSet(ringX));
        EXPECT_EQ(asSet(RingOf(u[y])), asSet(ringY));
        EXPECT_EQ(u[x].couplingTail, aloneX ? nullptr : nextX);
        EXPECT_EQ(u[y].couplingTail, aloneY ? nullptr : nextY);
        EXPECT_EQ(block.couplings.GetCount(), 3);
        // Degrees are recounted later, not here.
        EXPECT_EQ(u[0].degree, 3);
        EXPECT_EQ(Couplings::CountRing(u[0], 100), x == 0 ? 2 : 3);
    }
}

TEST(CouplingRings, BrokenRingsAreBounded) {
    edge2pool pool;
    SolverUnknown a{}, b{}, c{};
    Couplings::Add(pool, a, b, 1);
    Couplings::Add(pool, a, c, 1);
    EXPECT_EQ(Couplings::CountRing(a, 100), 2);
    EXPECT_EQ(Couplings::CountRing(a, 1), 2);  // limit + 1: longer than the limit
    // A ring whose tail leads into a loop that does not come back.
    miHalfLink* first = a.couplingTail->next;
    first->next = first;
    EXPECT_EQ(Couplings::CountRing(a, 50), 51);
    EXPECT_FALSE(Couplings::Unlink(a, a.couplingTail, 50));
}

// A block bounded by three edges: e0 from v0 to v1 (2 inner nodes), e1 from
// v1 to v2 (no inner node), e2 from v0 to v2 (3 inner nodes), walked
// backwards by the loop v0 -> v1 -> v2 -> v0.
struct TriangleBlock {
    SolverVertex v[3] = {};
    SolverEdge e[3];
    SolverBlock block;
    std::vector<SolverEdgeNode> scratch;

    TriangleBlock() {
        const int inner[3] = {2, 0, 3};
        for (int i = 0; i < 3; ++i) {
            e[i].innerCount = static_cast<uint16_t>(inner[i]);
            e[i].AllocateInnerNodes();
        }
        // Ends: tip 0 leaves the start vertex, tip 1 the end vertex.
        Link(e[0], v[0], v[1]);
        Link(e[1], v[1], v[2]);
        Link(e[2], v[0], v[2]);
        // The loop: e0 forwards, e1 forwards, e2 backwards.
        e[0].tip[1].next = &e[1].tip[0];  // around v1
        e[1].tip[1].next = &e[2].tip[1];  // around v2
        e[2].tip[0].next = &e[0].tip[0];  // around v0
        e[0].tip[0].next = &e[2].tip[0];
        e[1].tip[0].next = &e[0].tip[1];
        e[2].tip[1].next = &e[1].tip[1];
        block.firstTip = &e[0].tip[0];
        block.boundaryCount = 3 + 2 + 0 + 3;
        scratch.resize(block.boundaryCount);
        block.boundaryCopies = scratch.data();
        // Distinct values everywhere.
        double value = 1;
        for (int i = 0; i < 3; ++i) {
            v[i].rightSide = value++;
            v[i].product = value++;
            e[i].startCouplingApprox = value++;
            e[i].startCouplingTrue = value++;
            e[i].tip[0].areaWeight = static_cast<float>(value++);
            e[i].tip[1].areaWeight = static_cast<float>(value++);
            for (int k = 0; k < e[i].innerCount; ++k) {
                SolverEdgeNode& n = e[i].Inner(k);
                n.rightSide = value++;
                n.work = value++;
                n.nextCouplingApprox = value++;
                n.nextCouplingTrue = value++;
                n.areaWeight = static_cast<float>(value++);
                n.otherAreaWeight = static_cast<float>(value++);
            }
        }
    }
    static void Link(SolverEdge& edge, SolverVertex& from, SolverVertex& to) {
        edge.tip[0].farVertex = &to;
        edge.tip[1].farVertex = &from;
    }
    // The skeleton records in loop order, with the chain coupling from each
    // to the next and the area weight on the block's side, computed from
    // the edges themselves.
    struct Expected {
        SolverUnknown* record;
        double approx;
        double exact;
        float weight;
    };
    std::vector<Expected> Loop() {
        std::vector<Expected> out;
        // e0 forwards from v0.
        out.push_back(
            {&v[0], e[0].startCouplingApprox, e[0].startCouplingTrue, e[0].tip[0].areaWeight});
        for (int k = 0; k < 2; ++k)
            out.push_back({&e[0].Inner(k), e[0].Inner(k).nextCouplingApprox,
                           e[0].Inner(k).nextCouplingTrue, e[0].Inner(k).areaWeight});
        // e1 forwards from v1, no inner node.
        out.push_back(
            {&v[1], e[1].startCouplingApprox, e[1].startCouplingTrue, e[1].tip[0].areaWeight});
        // e2 backwards from v2: v2 couples with inner node 2 through node 2's
        // next coupling, node k with node k - 1 through node k - 1's, node 0
        // with v0 through the edge's start coupling.
        out.push_back({&v[2], e[2].Inner(2).nextCouplingApprox, e[2].Inner(2).nextCouplingTrue,
                       e[2].tip[1].areaWeight});
        for (int k = 2; k >= 0; --k) {
            const double a =
                k > 0 ? e[2].Inner(k - 1).nextCouplingApprox : e[2].startCouplingApprox;
            const double t = k > 0 ? e[2].Inner(k - 1).nextCouplingTrue : e[2].startCouplingTrue;
            out.push_back({&e[2].Inner(k), a, t, e[2].Inner(k).otherAreaWeight});
        }
        return out;
    }
    // Links the second half of every boundary segment into the next copy's
    // ring, as reading the block's mesh does.
    void LinkSegments() {
        for (int i = 0; i < block.boundaryCount; ++i) {
            miEdge* item = block.couplings.At(i);
            Couplings::AppendToRing(*item->half[0].unknown, &item->half[1]);
        }
    }
};

TEST(BoundaryCopies, CopyInFollowsTheLoopWithItsChainCouplings) {
    TriangleBlock t;
    const std::vector<TriangleBlock::Expected> loop = t.Loop();
    t.block.CopyInBoundary();
    ASSERT_EQ(loop.size(), 8u);
    for (std::size_t i = 0; i < loop.size(); ++i) {
        SCOPED_TRACE(i);
        const SolverEdgeNode& copy = t.scratch[i];
        EXPECT_EQ(copy.rightSide, loop[i].record->rightSide);
        EXPECT_EQ(copy.nextCouplingApprox, loop[i].approx);
        EXPECT_EQ(copy.nextCouplingTrue, loop[i].exact);
        EXPECT_EQ(copy.areaWeight, loop[i].weight);
        // One boundary segment per copy, to the next copy, first in the pool.
        miEdge* item = t.block.couplings.At(static_cast<int32_t>(i));
        EXPECT_EQ(copy.couplingTail, &item->half[0]);
        EXPECT_EQ(item->half[0].unknown, &t.scratch[(i + 1) % loop.size()]);
        EXPECT_EQ(item->half[1].unknown, &copy);
    }
    EXPECT_EQ(t.block.couplings.GetCount(), 8);
}

TEST(BoundaryCopies, RoundTripGivesBackEveryField) {
    TriangleBlock t;
    TriangleBlock reference;  // the same values, untouched
    t.block.CopyInBoundary();
    t.block.CopyOutBoundary();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.v[i].rightSide, reference.v[i].rightSide);
        EXPECT_EQ(t.v[i].couplingTail, nullptr);  // the copies' rings stay with the copies
        EXPECT_EQ(t.e[i].startCouplingApprox, reference.e[i].startCouplingApprox);
        EXPECT_EQ(t.e[i].startCouplingTrue, reference.e[i].startCouplingTrue);
        EXPECT_EQ(t.e[i].tip[0].areaWeight, reference.e[i].tip[0].areaWeight);
        EXPECT_EQ(t.e[i].tip[1].areaWeight, reference.e[i].tip[1].areaWeight);
        for (int k = 0; k < t.e[i].innerCount; ++k) {
            const SolverEdgeNode& n = t.e[i].Inner(k);
            const SolverEdgeNode& r = reference.e[i].Inner(k);
            EXPECT_EQ(n.rightSide, r.rightSide);
            EXPECT_EQ(n.work, r.work);
            EXPECT_EQ(n.nextCouplingApprox, r.nextCouplingApprox);
            EXPECT_EQ(n.nextCouplingTrue, r.nextCouplingTrue);
            EXPECT_EQ(n.areaWeight, r.areaWeight);
            EXPECT_EQ(n.otherAreaWeight, r.otherAreaWeight);
        }
    }
}

TEST(BoundaryCopies, CopyOutPutsChangedCouplingsWhereTheyBelong) {
    TriangleBlock t;
    t.block.CopyInBoundary();
    // The assembly changes the copy-to-next couplings and weights.
    for (int i = 0; i < t.block.boundaryCount; ++i) {
        t.scratch[static_cast<std::size_t>(i)].nextCouplingApprox = 100 + i;
        t.scratch[static_cast<std::size_t>(i)].nextCouplingTrue = 200 + i;
        t.scratch[static_cast<std::size_t>(i)].areaWeight = static_cast<float>(300 + i);
    }
    t.block.CopyOutBoundary();
    // Loop positions: 0 v0, 1-2 e0 nodes, 3 v1, 4 v2, 5 e2 node 2, 6 node 1, 7 node 0.
    EXPECT_EQ(t.e[0].startCouplingApprox, 100);
    EXPECT_EQ(t.e[0].Inner(0).nextCouplingApprox, 101);
    EXPECT_EQ(t.e[0].Inner(1).nextCouplingTrue, 202);
    EXPECT_EQ(t.e[1].startCouplingApprox, 103);
    EXPECT_EQ(t.e[2].Inner(2).nextCouplingApprox, 104);  // v2 to node 2
    EXPECT_EQ(t.e[2].Inner(1).nextCouplingApprox, 105);  // node 2 to node 1
    EXPECT_EQ(t.e[2].Inner(0).nextCouplingTrue, 206);    // node 1 to node 0
    EXPECT_EQ(t.e[2].startCouplingApprox, 107);          // node 0 to v0
    EXPECT_EQ(t.e[0].tip[0].areaWeight, 300.0f);
    EXPECT_EQ(t.e[2].tip[1].areaWeight, 304.0f);
    // Walked backwards: the block's weight is the nodes' other-side weight.
    EXPECT_EQ(t.e[2].Inner(2).otherAreaWeight, 305.0f);
    EXPECT_EQ(t.e[0].Inner(1).areaWeight, 302.0f);
}

TEST(BoundaryCopies, FixedRecordsAndPrescribedEdgesAreNotWrittenBack) {
    TriangleBlock t;
    TriangleBlock reference;
    t.v[1].fixed = 1;
    t.e[2].flags |= EdgeFlags::kPrescribed;
    t.block.CopyInBoundary();
    for (SolverEdgeNode& copy : t.scratch) copy.rightSide = -1;
    t.block.CopyOutBoundary();
    EXPECT_EQ(t.v[0].rightSide, -1);
    EXPECT_EQ(t.v[1].rightSide, reference.v[1].rightSide);
    EXPECT_EQ(t.e[0].Inner(0).rightSide, -1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t.e[2].Inner(k).rightSide, reference.e[2].Inner(k).rightSide);
}

TEST(BoundaryCopies, SplitCouplingsMakesOneRecordPerCouplingAndDropsFixedOnes) {
    TriangleBlock t;
    t.block.interiorCount = 2;
    t.block.AllocateInteriorNodes();
    SolverUnknown* in0 = &t.block.interiorNodes[0];
    SolverUnknown* in1 = &t.block.interiorNodes[1];
    t.block.CopyInBoundary();
    t.LinkSegments();
    SolverEdgeNode* c = t.scratch.data();
    c[3].fixed = 1;  // v1's copy
    edge2pool& pool = t.block.couplings;
    Couplings::Add(pool, c[0], *in0, 1.5);  // interior-boundary
    Couplings::Add(pool, *in1, c[5], 2.5);  // interior-boundary, seen from the interior
    Couplings::Add(pool, c[1], c[6], 3.5);  // across the block
    Couplings::Add(pool, c[3], *in1, 4.5);  // touches a fixed copy: dropped
    Couplings::Add(pool, c[2], c[3], 5.5);  // boundary to fixed: dropped
    Couplings::Add(pool, *in0, *in1, 6.5);  // interior-interior: stays
    in0->workFlags = 0xFF;
    t.block.SplitCouplings();

    std::vector<std::pair<double, std::pair<SolverEdgeNode*, SolverUnknown*>>> fours;
    for (miEdge4& r : t.block.interiorBoundary)
        fours.push_back({r.value, {r.boundary, r.interior}});
    ASSERT_EQ(fours.size(), 2u);
    std::sort(fours.begin(), fours.end());
    EXPECT_EQ(fours[0],
              (std::pair<double, std::pair<SolverEdgeNode*, SolverUnknown*>>{1.5, {&c[0], in0}}));
    EXPECT_EQ(fours[1],
              (std::pair<double, std::pair<SolverEdgeNode*, SolverUnknown*>>{2.5, {&c[5], in1}}));
    int fives = 0;
    for (miEdge5& r : t.block.boundaryBoundary) {
        ++fives;
        EXPECT_EQ(r.value, 3.5);
        EXPECT_EQ(std::set<SolverEdgeNode*>({r.first, r.second}),
                  std::set<SolverEdgeNode*>({&c[1], &c[6]}));
    }
    EXPECT_EQ(fives, 1);
    for (SolverEdgeNode& copy : t.scratch) EXPECT_EQ(copy.couplingTail, nullptr);
    // Only the interior coupling is left; the interior is the active ring.
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_EQ(in0->degree, 1);
    EXPECT_EQ(in1->degree, 1);
    EXPECT_EQ(in0->workFlags, 0xF0);
    EXPECT_EQ(t.block.activeRing.ringNext, in0);
    EXPECT_EQ(in0->ringNext, in1);
    EXPECT_EQ(in1->ringNext, &t.block.activeRing);
    EXPECT_EQ(t.block.activeRing.ringPrev, in1);
    EXPECT_TRUE(t.block.eliminatedList.RingEmpty());
}

TEST(BoundaryCopies, SplitCouplingsRefusesABrokenRing) {
    TriangleBlock t;
    t.block.CopyInBoundary();
    t.LinkSegments();
    // A copy's ring whose half-link leads into a loop that never returns.
    Couplings::Add(t.block.couplings, t.scratch[0], t.scratch[4], 1.0);
    miHalfLink* tail = t.scratch[0].couplingTail;
    tail->next->next = tail->next;
    EXPECT_THROW(t.block.SplitCouplings(), CArchiveException);
}

// Copies start with a zero product and add theirs back, so that a record
// reached through two copies gets the sum of both parts.
TEST(BoundaryCopies, GatherAndScatterMoveTheSolveValues) {
    TriangleBlock t;
    t.block.CopyInBoundary();
    t.e[1].flags |= EdgeFlags::kPrescribed;
    t.v[0].work = 10;
    t.v[0].product = 11;
    t.e[2].Inner(0).work = 12;
    t.block.GatherBoundary();
    EXPECT_EQ(t.scratch[0].work, 10);
    EXPECT_EQ(t.scratch[0].product, 0);
    EXPECT_EQ(t.scratch[7].work, 12);  // e2 backwards: node 0 is last
    t.scratch[0].product = 20;
    t.scratch[7].product = 21;
    t.v[1].fixed = 1;
    t.scratch[3].product = 22;
    t.block.ScatterBoundary();
    EXPECT_EQ(t.v[0].product, 31);
    EXPECT_EQ(t.e[2].Inner(0).product, TriangleBlock().e[2].Inner(0).product + 21);
    EXPECT_EQ(t.v[1].product, TriangleBlock().v[1].product);  // fixed: not written
}

TEST(Equipotentials, SlaveWorkAndProductsGoThroughTheMaster) {
    Solver s{SolverSetup{}};
    s.vertices.resize(3);
    for (SolverVertex& v : s.vertices) v = SolverVertex{};
    SolverVertex& master = s.vertices[0];
    SolverVertex& slave = s.vertices[1];
    master.flags = VertexFlags::kFloatingEnd | VertexFlags::kEquipotential;
    slave.flags = VertexFlags::kFloatingEnd;
    slave.ringPrev = &master;
    s.vertices[2].work = 7;  // not on a floating edge
    master.work = 1;
    slave.work = 2;
    s.edges = decltype(s.edges)(1);
    SolverEdge& e = s.edges[0];
    e.flags = EdgeFlags::kActive | EdgeFlags::kFloating;
    e.innerCount = 2;
    e.AllocateInnerNodes();
    e.sharedUnknown = &master;
    e.Inner(0).product = 3;
    e.Inner(1).product = 4;
    slave.product = 5;
    s.GatherSlaveWork();
    EXPECT_EQ(master.work, 3);
    EXPECT_EQ(slave.work, 0);
    EXPECT_EQ(s.vertices[2].work, 7);
    s.ScatterMasterWork();
    EXPECT_EQ(slave.work, 3);
    EXPECT_EQ(e.Inner(0).work, 3);
    EXPECT_EQ(e.Inner(1).work, 3);
    s.GatherSlaveProducts();
    EXPECT_EQ(master.product, 12);
    EXPECT_EQ(slave.product, 0);
    EXPECT_EQ(e.Inner(0).product, 0);
}

}  // namespace
