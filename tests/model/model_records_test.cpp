/*
 * Tests the model records alone and linked together: what a copy takes over and what stays with
 * the destination, how tips, vertices and areas find each other, how pools number tips, and how an
 * operation is undone. The copy tests use loose records, whose pointers need not lead to real
 * neighbours. The link tests build small figures through Topology, where a vertex with edges
 * anchors a ring of the tips leaving it. The undo tests compare text snapshots of a whole document
 * taken before and after an operation.
 */
#include "model/model_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "record_topology.h"
#include "undo_fixtures.h"

namespace {

using namespace ModelOnlySpace;
using record_test::Topology;

// ---------------------------------------------------------------------------
// Record copies

struct FlagCopyRow {
    const char* name;
    uint16_t source;
    uint16_t destination;
    // The masks can be read off the first two rows: nodes take over 0xEF34, edges 0xC334 and areas
    // 0xE334, and the destination's FlagLinked adds 2. 0x0800 is in the node mask only, so the row
    // of work marks leaves that bit on a node and nothing on an edge or area, while 0x1000 and
    // 0x0008 are in none.
    uint16_t expectNode;
    uint16_t expectEdge;
    uint16_t expectArea;
};

// Copies take the source's bits under the kind's mask and keep the
// destination's own FlagLinked.
const FlagCopyRow kFlagCopies[] = {
    {"all bits, destination linked", 0xFFFE, FlagLinked, 0xEF36, 0xC336, 0xE336},
    {"all bits, destination unlinked", 0xFFFE, 0, 0xEF34, 0xC334, 0xE334},
    {"linked source into unlinked", FlagLinked | FlagSelected, 0, FlagSelected, FlagSelected,
     FlagSelected},
    {"work marks only", 0x1000 | 0x0800 | 0x0008, FlagLinked, FlagLinked | 0x0800, FlagLinked,
     FlagLinked},
    {"free source", FlagFree | FlagMesh, FlagLinked, FlagFree | FlagMesh | FlagLinked,
     FlagFree | FlagMesh | FlagLinked, FlagFree | FlagMesh | FlagLinked},
};

TEST(ModelRecordsCopy, FlagMasksPerKind) {
    for (const FlagCopyRow& row : kFlagCopies) {
        SCOPED_TRACE(row.name);
        maNode sn, dn;
        sn.flags = row.source;
        dn.flags = row.destination;
        dn.CopyFrom(sn);
        EXPECT_EQ(dn.flags, row.expectNode);

        maEdge se, de;
        se.flags = row.source;
        de.flags = row.destination;
        de.CopyFrom(se);
        EXPECT_EQ(de.flags, row.expectEdge);

        maArea sa, da;
        sa.flags = row.source;
        da.flags = row.destination;
        da.CopyFrom(sa);
        EXPECT_EQ(da.flags, row.expectArea);

        maLabel sl, dl;
        sl.flags = row.source;
        dl.flags = row.destination;
        dl.CopyFrom(sl);
        // Labels have no narrower mask: every source bit but FlagLinked comes over.
        const uint16_t labelExpect =
            static_cast<uint16_t>((row.source & ~FlagLinked) | (row.destination & FlagLinked));
        EXPECT_EQ(dl.flags, labelExpect);
    }
}

TEST(ModelRecordsCopy, LiveNodeCopiesGeometryButNotIdentity) {
    maNode source, destination;
    source.flags = FlagLinked | FlagUserSpacing;
    // The stamp and the entity belong to the slot and not to its contents, so the destination has
    // to keep its own 3 and 12 instead of taking 7 and 99.
    source.undoStamp = 7;
    source.spare = 0x11223344u;
    source.entity = {0, 99};
    source.x = 1.5f;
    source.y = -2.5f;
    source.spacing = 0.25f;
    source.label = 4;
    source.spare2 = 0x55u;
    // The copy takes over just the address in ring, so a plain int is enough to stand at its end.
    int dummy = 0;
    source.ring = &dummy;
    destination.undoStamp = 3;
    destination.entity = {0, 12};

    destination.CopyFrom(source);
    EXPECT_EQ(destination.undoStamp, 3);
    EXPECT_EQ(destination.entity.id, 12);
    EXPECT_EQ(destination.spare, 0x11223344u);
    EXPECT_EQ(destination.x, 1.5f);
    EXPECT_EQ(destination.y, -2.5f);
    EXPECT_EQ(destination.spacing, 0.25f);
    EXPECT_EQ(destination.label, 4);
    EXPECT_EQ(destination.spare2, 0x55u);
    EXPECT_EQ(destination.ring, &dummy);
}

// A free source brings only its flag word, `spare` and the pool's link word:
// the destination's geometry stays, and a free slot's free-list link
// survives the copy on any host.
TEST(ModelRecordsCopy, FreeSourceCopiesOnlyHead) {
    int linkTarget = 0;
    maNode sn, dn;
    sn.flags = FlagFree;
    sn.spare = 42;
    sn.poolLink = &linkTarget;
    // The coordinates and label of a free source are stale; the values here must not arrive in the
    // destination.
    sn.x = 9.0f;
    sn.label = 5;
    dn.x = 1.0f;
    dn.y = 2.0f;
    dn.spacing = 3.0f;
    dn.label = 6;
    dn.CopyFrom(sn);
    EXPECT_EQ(dn.flags, FlagFree);
    EXPECT_EQ(dn.spare, 42u);
    EXPECT_EQ(dn.poolLink, &linkTarget);
    EXPECT_EQ(dn.x, 1.0f);
    EXPECT_EQ(dn.y, 2.0f);
    EXPECT_EQ(dn.spacing, 3.0f);
    EXPECT_EQ(dn.label, 6);

    maEdge se, de;
    se.flags = FlagFree;
    se.poolLink = &linkTarget;
    se.radius = 5.0f;
    se.meshNodes.push_back({1, 1, 1});
    de.radius = 2.0f;
    de.meshNodes.push_back({7, 7, 7});
    de.meshNodes.push_back({8, 8, 8});
    de.CopyFrom(se);
    EXPECT_EQ(de.poolLink, &linkTarget);
    EXPECT_EQ(de.radius, 2.0f);
    EXPECT_EQ(de.meshNodes.size(), 2u);

    maArea sa, da;
    sa.flags = FlagFree;
    sa.label = 3;
    da.label = 8;
    da.CopyFrom(sa);
    EXPECT_EQ(da.label, 8);

    maLabel sl, dl;
    sl.flags = FlagFree;
    std::strcpy(sl.name, "gone");
    std::strcpy(dl.name, "kept");
    dl.CopyFrom(sl);
    EXPECT_STREQ(dl.name, "kept");
}

TEST(ModelRecordsCopy, EdgeCopyKeepsOwnTipsAndChoosesMeshNodes) {
    maNode a, b;
    maEdge source;
    source.flags = FlagLinked | FlagOwnNodes;
    source.radius = 2.0f;
    source.centreX = 1.0f;
    source.centreY = -1.0f;
    source.innerCount = 2;
    source.label = 3;
    source.tips[0].node = &b;
    source.tips[1].node = &a;
    source.tips[0].next = &source.tips[1];
    source.meshNodes = {{1, 2, 0.5f}, {3, 4, 0.5f}};
    source.entity.id = 77;

    // With false the source's two mesh nodes replace the list; with true the copy keeps its own
    // single entry, whose x is 9.
    for (const bool withoutNodes : {false, true}) {
        SCOPED_TRACE(withoutNodes ? "without mesh nodes" : "with mesh nodes");
        maEdge copy;
        copy.meshNodes = {{9, 9, 9}};
        copy.CopyFrom(source, withoutNodes);
        EXPECT_EQ(copy.radius, 2.0f);
        EXPECT_EQ(copy.centreX, 1.0f);
        EXPECT_EQ(copy.innerCount, 2);
        EXPECT_EQ(copy.label, 3);
        EXPECT_EQ(copy.entity.kind, 1);
        EXPECT_EQ(copy.entity.id, 0);
        EXPECT_EQ(copy.tips[0].node, &b);
        EXPECT_EQ(copy.tips[1].node, &a);
        EXPECT_EQ(copy.tips[0].next, &source.tips[1]);
        // The tips stay the copy's own.
        EXPECT_EQ(copy.tips[0].edge, &copy);
        EXPECT_EQ(copy.tips[1].edge, &copy);
        EXPECT_EQ(copy.tips[1].index, 1);
        ASSERT_EQ(copy.meshNodes.size(), withoutNodes ? 1u : 2u);
        EXPECT_EQ(copy.meshNodes[0].x, withoutNodes ? 9.0f : 1.0f);
    }
}

TEST(ModelRecordsCopy, CloneUnlinkedCopiesEverythingButLink) {
    maNode a, b;
    maEdge source;
    source.flags = FlagLinked | FlagSelected;
    source.undoStamp = 5;
    source.entity = {1, 31};
    source.tips[0].node = &b;
    source.tips[1].node = &a;
    source.meshNodes = {{1, 1, 1}};
    maEdge clone;
    // In contrast to CopyFrom, the stamp and the entity come along here. FlagLinked is dropped,
    // and the tips still name the clone as their edge.
    clone.CloneUnlinked(source);
    EXPECT_EQ(clone.flags, FlagSelected);
    EXPECT_EQ(clone.undoStamp, 5);
    EXPECT_EQ(clone.entity.id, 31);
    EXPECT_EQ(clone.tips[0].node, &b);
    EXPECT_EQ(clone.tips[0].edge, &clone);
    EXPECT_EQ(clone.meshNodes.size(), 1u);
}

TEST(ModelRecordsCopy, LabelNameIsCutToSixteenCharacters) {
    maLabel source, destination;
    std::memcpy(source.name, "ABCDEFGHIJKLMNOPQ", kLabelNameSize);  // no room for a terminator
    // The source fills its array to the last byte. The copy keeps A to P and puts the terminator
    // where Q stood, so reading the name cannot run past the array.
    destination.CopyFrom(source);
    EXPECT_EQ(std::strlen(destination.name), 16u);
    EXPECT_EQ(std::string(destination.name), "ABCDEFGHIJKLMNOP");
}

TEST(ModelRecords, NewRecordState) {
    maEdge e;
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.entity.kind, 1);
    EXPECT_EQ(e.innerCount, -1);
    EXPECT_EQ(e.tips[0].index, 0);
    EXPECT_EQ(e.tips[1].index, 1);
    EXPECT_EQ(e.tips[0].Partner(), &e.tips[1]);
    EXPECT_EQ(e.tips[1].Partner(), &e.tips[0]);
    maArea a;
    EXPECT_EQ(a.entity.kind, 2);
    EXPECT_EQ(a.label, -1);

    e.flags = FlagSelected | FlagOwnNodes;
    e.undoStamp = 9;
    e.innerCount = 4;
    e.meshNodes.push_back({});
    // InitAsNew resets the fields set above except the stamp. A slot freed and allocated again
    // within one operation needs it to be known as saved already.
    e.InitAsNew();
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.undoStamp, 9);
    EXPECT_EQ(e.innerCount, -1);
    EXPECT_TRUE(e.meshNodes.empty());
    EXPECT_EQ(e.tips[1].edge, &e);
}

// ---------------------------------------------------------------------------
// Link helpers

// A star: centre vertex with three edges leaving it.
struct Star {
    Topology topo;
    maNode* centre;
    maEdge* spokes[3];
    Star() {
        // Each line starts at the centre, so tip 0 of every spoke belongs to the centre's ring.
        // LinkRings runs last, when all three spokes exist.
        centre = topo.Node(0, 0);
        spokes[0] = topo.Line(centre, topo.Node(1, 0));
        spokes[1] = topo.Line(centre, topo.Node(0, 1));
        spokes[2] = topo.Line(centre, topo.Node(-1, -1));
        topo.LinkRings();
    }
    // The tip of spoke k that leaves the centre.
    maTip* Leaving(int k) { return &spokes[k]->tips[0]; }
};

// Counts the tips by following next from the anchor until it comes round. A vertex without a ring
// tip gives 0, and the cap of 100 ends a walk whose links never return to the anchor.
int RecordRingSize(const maNode& v) {
    const maTip* first = v.RingTip();
    if (first == nullptr) return 0;
    int n = 0;
    const maTip* t = first;
    do {
        ++n;
        t = t->next;
    } while (t != first && n < 100);
    return n;
}

TEST(ModelRecordsLinks, RingIsClockwise) {
    Star s;
    ASSERT_EQ(RecordRingSize(*s.centre), 3);
    // Leaving directions: east (0), north (90), south-west (-135): clockwise
    // from north comes east, then south-west.
    EXPECT_EQ(s.Leaving(1)->next, s.Leaving(0));
    EXPECT_EQ(s.Leaving(0)->next, s.Leaving(2));
    EXPECT_EQ(s.Leaving(2)->next, s.Leaving(1));
}

TEST(ModelRecordsLinks, RemoveFromRingMovesAnchorAndIsolatesTip) {
    Star s;
    // The ring runs 1, 0, 2. Taking out the anchor 0 joins 1 to 2 and passes the anchor to 2;
    // taking out 1 then leaves 2 linked to itself.
    s.centre->ring = s.Leaving(0);
    s.Leaving(0)->RemoveFromRing();
    EXPECT_EQ(s.Leaving(0)->next, s.Leaving(0));
    EXPECT_EQ(s.centre->ring, s.Leaving(2));  // the removed tip's successor
    EXPECT_EQ(s.Leaving(1)->next, s.Leaving(2));
    EXPECT_EQ(RecordRingSize(*s.centre), 2);

    // A tip that does not anchor the ring leaves the anchor alone.
    s.Leaving(1)->RemoveFromRing();
    EXPECT_EQ(s.centre->ring, s.Leaving(2));
    EXPECT_EQ(s.Leaving(2)->next, s.Leaving(2));

    // The last tip stays the anchor and forms a ring of its own.
    s.Leaving(2)->RemoveFromRing();
    EXPECT_EQ(s.centre->ring, s.Leaving(2));
    EXPECT_EQ(s.Leaving(2)->next, s.Leaving(2));
}

TEST(ModelRecordsLinks, RelinkRingPointsPartnersToVertex) {
    Star s;
    maNode* moved = s.topo.Node(0, 0);
    moved->flags = FlagLinked;
    moved->ring = s.centre->ring;
    // The new vertex has taken over the anchor, but the edges still name the old centre.
    // RelinkRing goes round the ring and writes the vertex into the partner of each tip, as a
    // tip's node is the vertex at its far end.
    moved->RelinkRing();
    for (maEdge* e : s.spokes) EXPECT_EQ(e->Start(), moved);

    // An isolated vertex is handed to its host area.
    maNode* lone = s.topo.Node(5, 5);
    maArea* host = s.topo.Area();
    // ring holds either a tip or, for a vertex without edges, its host area. RelinkRing has to
    // tell the two apart; here it enters the vertex in the area and raises both flags.
    lone->ring = host;
    lone->RelinkRing();
    EXPECT_EQ(host->LoneVertex(), lone);
    EXPECT_TRUE(host->HasFlag(FlagLoneNode));
    EXPECT_TRUE(host->HasFlag(FlagDegenerate));
}

TEST(ModelRecordsLinks, HasFixedMeshEdgeAndIsAttached) {
    Star s;
    EXPECT_FALSE(s.centre->HasFixedMeshEdge());
    // Marked on one spoke only: a single such edge in the ring is enough, unless the vertex itself
    // carries FlagMesh.
    s.spokes[2]->flags |= FlagOwnNodes;
    EXPECT_TRUE(s.centre->HasFixedMeshEdge());
    s.centre->flags |= FlagMesh;
    EXPECT_FALSE(s.centre->HasFixedMeshEdge());
    s.centre->flags &= static_cast<uint16_t>(~FlagMesh);

    EXPECT_TRUE(s.centre->IsAttached());
    s.centre->RingTip()->edge->flags |= FlagFree;
    EXPECT_FALSE(s.centre->IsAttached());

    maNode* lone = s.topo.Node(3, 3);
    EXPECT_FALSE(lone->IsAttached());  // no host yet
    maArea* host = s.topo.LoneHolder(lone);
    // ring now leads to an area, so the search for edges must not read it as a tip.
    EXPECT_FALSE(lone->HasFixedMeshEdge());
    EXPECT_TRUE(lone->IsAttached());
    host->flags |= FlagFree;
    EXPECT_FALSE(lone->IsAttached());
}

TEST(ModelRecordsLinks, MarkBoxWidensOnlyUserSpacingWithMarks) {
    maNode v;
    v.x = 1;
    v.y = 2;
    v.spacing = 0.5f;
    EXPECT_EQ(v.MarkBox(true), (FloatRect{1, 2, 1, 2}));
    v.flags = FlagUserSpacing;
    EXPECT_EQ(v.MarkBox(false), (FloatRect{1, 2, 1, 2}));
    // The spacing of 0.5 on each side of (1, 2): x from 0.5 to 1.5, y from 1.5 to 2.5. It takes
    // both FlagUserSpacing and the argument true; either alone gives the bare point.
    EXPECT_EQ(v.MarkBox(true), (FloatRect{0.5f, 1.5f, 1.5f, 2.5f}));
}

// ---------------------------------------------------------------------------
// Pools

TEST(ModelRecordsPools, TipReferencesRoundTrip) {
    TipPoolT<maTip, MemPoolC<maEdge>> pool;
    maEdge* e0 = pool.New();
    maEdge* e1 = pool.New();
    EXPECT_EQ(pool.TipIndexOf(&e0->tips[0]), 0);
    EXPECT_EQ(pool.TipIndexOf(&e0->tips[1]), 1);
    // A tip's number is twice its edge's index plus its own index, here 2 * 1 + 1 = 3, and TipAt
    // undoes this. -1 stands for no tip in both directions and also for a tip outside the pool.
    EXPECT_EQ(pool.TipIndexOf(&e1->tips[1]), 3);
    EXPECT_EQ(pool.TipAt(2), &e1->tips[0]);
    EXPECT_EQ(pool.TipAt(3), &e1->tips[1]);
    EXPECT_EQ(pool.TipIndexOf(nullptr), -1);
    EXPECT_EQ(pool.TipAt(-1), nullptr);
    maEdge foreign;
    EXPECT_EQ(pool.TipIndexOf(&foreign.tips[0]), -1);
}

TEST(ModelRecordsPools, CacheTakeFromMovesMeshWithoutCopy) {
    MemPoolC<maAreaCache> caches;
    maAreaCache* a = caches.New();
    maAreaCache* b = caches.New();
    miNode* n = b->meshNodes.New();
    n->x = 4.0f;
    b->boundaryNodes.New();
    b->boundaryNodes.New();
    b->meshEdges.New();
    a->meshNodes.New();  // replaced by b's
    a->TakeFrom(*b);
    EXPECT_EQ(a->meshNodes.GetCount(), 1);
    EXPECT_EQ(a->boundaryNodes.GetCount(), 2);
    EXPECT_EQ(a->meshEdges.GetCount(), 1);
    // The same address as before shows that the node changed hands without being copied, so
    // pointers to it stay valid.
    EXPECT_EQ(&*a->meshNodes.begin(), n);
    EXPECT_EQ(b->meshNodes.GetCount(), 0);
    EXPECT_EQ(b->boundaryNodes.GetCount(), 0);
    EXPECT_EQ(b->meshEdges.GetCount(), 0);
    // The emptied cache can be filled again.
    EXPECT_NE(b->meshNodes.New(), nullptr);
}

// ---------------------------------------------------------------------------
// Undo of record changes

// Every writer saves its record before the first change, so one undo brings
// the document back exactly, and redo forward again.
TEST(ModelRecordsUndo, RecordWritersAreUndoneExactly) {
    using namespace undo_test;
    UndoRecording::SetStampCounterForTesting(0);
    auto doc = NewModel();
    Triangle t = AddTriangle(*doc, 0, 0, 4);
    for (maNode* v : t.v) v->spacing = 1.0f;
    const std::string before = Snapshot(*doc);

    // Some records are changed twice: e[2] gets a label and then leaves a ring, the block is
    // refreshed and then detached. Undo needs the copy from before the first change. Leaving a
    // ring also alters a neighbouring tip's link, so that edge must be saved as well.
    InOperation(*doc, ViewContext(), [&] {
        t.e[0]->UpdateSegmentCount();
        t.e[1]->Reshape(t.v[1], t.v[2], 0.5);
        t.e[2]->SetLabel(3);
        t.v[0]->SetSpacing(0.5f);
        t.hole->SetLabel(1);
        t.e[2]->tips[0].RemoveFromRing();
        t.block->RefreshState();
        t.block->Detach(Region(*doc));
    });
    const std::string after = Snapshot(*doc);
    // Without a difference here the two comparisons below would prove nothing.
    ASSERT_NE(after, before);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Snapshot(*doc), after);
}

// Record copies carry the pool's link word: a free slot that an operation
// allocates and undo gives back keeps its place in the free list.
TEST(ModelRecordsUndo, UndoneAllocationsLeaveTheFreeListIntact) {
    using namespace undo_test;
    UndoRecording::SetStampCounterForTesting(0);
    auto doc = NewModel();
    AddTriangle(*doc, 0, 0, 1);
    Triangle second = AddTriangle(*doc, 5, 0, 1);
    AddTriangle(*doc, 10, 0, 1);
    InOperation(*doc, ViewContext(), [&] { DeleteTriangle(*doc, second); });
    const std::string holes = Snapshot(*doc);  // lists the free slots link by link
    InOperation(*doc, ViewContext(), [&] { AddTriangle(*doc, 20, 0, 1); });
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), holes);
    // The restored free lists hand out the same slots again.
    InOperation(*doc, ViewContext(), [&] {
        // The free list reverses the order of deletion: edges freed as 0, 1, 2 come back as 2, 1,
        // 0, and the vertices likewise.
        Triangle again = AddTriangle(*doc, 30, 0, 1);
        EXPECT_EQ(again.e[0], second.e[2]);  // last freed, first reused
        EXPECT_EQ(again.e[2], second.e[0]);
        EXPECT_EQ(again.v[0], second.v[2]);
    });
}

}  // namespace
