/*
 * Tests the document's pools of nodes, edges, areas and labels from allocation through deletion,
 * undo and squeezing. Tests compare slot addresses, pool marks or text snapshots before and after
 * a step. Freed slots form a last-in, first-out list, and undo has to restore that list as well as
 * the records. Area caches come from a store reached through static calls, so its spares are
 * counted against an earlier reading or the store is emptied first. Relocation observers receive
 * an old and a new address, the new one being null for a deletion.
 */
#include "model/model_pools.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;

// Keeps the two addresses of each event in arrival order and reads neither record, so it serves
// whole records and the AttributableEntity inside them alike.
template <class T>
class PoolRelocationLog : public Observer<RelocationData<T>> {
  public:
    void Notify(RelocationData<T> event) override {
        events.emplace_back(event.oldAddress, event.newAddress);
    }
    std::vector<std::pair<T*, T*>> events;
};

class ModelPoolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stamp counter is static and outlives the document of a test; starting it at 0 gives
        // each test the same stamps whatever ran before.
        UndoRecording::SetStampCounterForTesting(0);
        doc = NewModel();
    }
    std::unique_ptr<CModelDocImpl> doc;
};

TEST_F(ModelPoolsTest, NewRecordsStartAsTheirKindAndAreLinked) {
    maNode* v = doc->nodes.NewNode();
    EXPECT_EQ(v->flags, FlagLinked);
    EXPECT_EQ(v->entity.kind, 0);

    maEdge* e = doc->edges.NewEdge();
    EXPECT_EQ(e->flags, FlagLinked);
    EXPECT_EQ(e->entity.kind, 1);
    EXPECT_EQ(e->entity.id, 0);
    EXPECT_EQ(e->innerCount, -1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(e->tips[i].index, i);
        EXPECT_EQ(e->tips[i].edge, e);
        EXPECT_EQ(e->tips[i].next, nullptr);
    }
    EXPECT_TRUE(e->meshNodes.empty());

    maArea* a = doc->areas.NewArea();
    EXPECT_EQ(a->entity.kind, 2);
    EXPECT_NE(a->cache, nullptr);
    EXPECT_TRUE(a->HasFlag(FlagLinked));

    maLabel* l = doc->labels.NewLabel();
    EXPECT_EQ(l->name[0], '\0');
    EXPECT_TRUE(l->HasFlag(FlagLinked));

    // AllocateEdge takes the pool as an argument, so an edge can be set up outside the document's
    // own pools. FlagLinked then stays clear.
    MemPoolC<maEdge> pending;
    maEdge* p = CMaEdgePool::AllocateEdge(pending);
    EXPECT_FALSE(p->HasFlag(FlagLinked));
    EXPECT_EQ(p->innerCount, -1);
    EXPECT_EQ(p->tips[1].edge, p);
}

// Allocating into a freed slot inside an operation and undoing it: the slot
// is free again with its free-list link, so the next allocations return the
// slots in the same order as before.
TEST_F(ModelPoolsTest, UndoOfAnAllocationGivesTheSlotBackWithItsFreeListLink) {
    maNode* n[4];
    for (maNode*& v : n) v = doc->nodes.NewNode();
    doc->nodes.DeleteNode(n[1]);
    doc->nodes.DeleteNode(n[2]);  // free list: n[2] -> n[1] -> carve point
    // With four slots carved and two freed, the mark holds n[2] as the free-list head, slot 4 as
    // the carve point and a live count of 2. All three must come back after undo.
    const MemPool::Mark before = doc->nodes.GetMark();
    const std::string snapshot = Snapshot(*doc);

    InOperation(*doc, ViewContext(), [&] {
        maNode* reused = doc->nodes.NewNode();
        EXPECT_EQ(reused, n[2]);
        reused->x = 3;
    });
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), snapshot);
    const MemPool::Mark after = doc->nodes.GetMark();
    EXPECT_EQ(after.freeHead, before.freeHead);
    EXPECT_EQ(after.carvePoint, before.carvePoint);
    EXPECT_EQ(after.liveCount, before.liveCount);
    EXPECT_TRUE(doc->nodes.IsBeforeMark(n[2]));

    // Three allocations use up the free list and then reach the carve point: n[2], n[1], then slot
    // 4. A lost link in n[2] would show at the second one.
    EXPECT_EQ(doc->nodes.NewNode(), n[2]);
    EXPECT_EQ(doc->nodes.NewNode(), n[1]);
    EXPECT_EQ(doc->nodes.NewNode(), static_cast<maNode*>(doc->nodes.At(4)));
}

TEST_F(ModelPoolsTest, DeletionKeepsTheStampAndIsSavedOnce) {
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = doc->nodes.NewNode(); });
    InOperation(*doc, ViewContext(), [&] {
        SaveNodeState(v);
        v->x = 1;
        doc->nodes.DeleteNode(v);
        // A stamp equal to the current one marks the record as already saved in this operation.
        // Were it cleared on deletion, NewNode below would save the slot again in its changed
        // state.
        EXPECT_EQ(v->undoStamp, UndoRecording::CurrentStamp());
        // Allocating the freed slot again in the same operation saves
        // nothing more: the first copy is the one undo needs.
        EXPECT_EQ(doc->nodes.NewNode(), v);
    });
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 1u);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->nodes.GetCount(), 1);
    EXPECT_EQ(v->x, 0.0f);
}

TEST_F(ModelPoolsTest, UndoOfAnAreaDeletionRevivesItWithACache) {
    Triangle t;
    InOperation(*doc, ViewContext(), [&] { t = AddTriangle(*doc, 0, 0, 1); });
    const std::string snapshot = Snapshot(*doc);
    InOperation(*doc, ViewContext(), [&] { DeleteTriangle(*doc, t); });
    EXPECT_EQ(doc->areas.GetCount(), 1);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), snapshot);
    // The caches went back to the store on deletion, so undo has to take one for each revived
    // area. They must differ, as two areas sharing one would overwrite each other's mesh.
    ASSERT_NE(t.block->cache, nullptr);
    ASSERT_NE(t.hole->cache, nullptr);
    EXPECT_NE(t.block->cache, t.hole->cache);
    EXPECT_EQ(t.block->cache->meshNodes.GetCount(), 0);
    // Redo gives the caches back.
    const std::size_t spare = AreaCacheStore::SpareCount();
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(AreaCacheStore::SpareCount(), spare + 2);
}

TEST_F(ModelPoolsTest, TakeReturnsTheCacheOfTheLastDeletedAreaFirst) {
    // Spares left by earlier tests would upset the absolute count of 3 below.
    AreaCacheStore::ReleaseSpare();
    maArea* a[3];
    for (maArea*& area : a) area = doc->areas.NewArea();
    maAreaCache* caches[3] = {a[0]->cache, a[1]->cache, a[2]->cache};
    caches[1]->meshNodes.Allocate();
    // Deleted in the order 1, 0, 2, so that the expected takes 2, 0, 1 follow neither slot order
    // nor its reverse and can only come from the order of return.
    doc->areas.DeleteArea(a[1]);
    doc->areas.DeleteArea(a[0]);
    doc->areas.DeleteArea(a[2]);
    EXPECT_EQ(AreaCacheStore::SpareCount(), 3u);
    EXPECT_EQ(caches[1]->meshNodes.GetCount(), 0);  // emptied on return

    maAreaCache* first = AreaCacheStore::Take();
    maAreaCache* second = AreaCacheStore::Take();
    maAreaCache* third = AreaCacheStore::Take();
    EXPECT_EQ(first, caches[2]);
    EXPECT_EQ(second, caches[0]);
    EXPECT_EQ(third, caches[1]);
    maAreaCache* fresh = AreaCacheStore::Take();
    EXPECT_NE(fresh, caches[0]);
    EXPECT_NE(fresh, caches[1]);
    EXPECT_NE(fresh, caches[2]);
    for (maAreaCache* c : {first, second, third, fresh}) AreaCacheStore::Return(c);
    AreaCacheStore::ReleaseSpare();
    EXPECT_EQ(AreaCacheStore::SpareCount(), 0u);
}

TEST_F(ModelPoolsTest, DeletionTellsTheObserversExceptForMesherRecords) {
    PoolRelocationLog<maNode> nodeLog;
    PoolRelocationLog<AttributableEntity> entityLog;
    doc->nodes.observers.Add(&nodeLog);
    doc->nodes.entityObserver = &entityLog;
    maNode* plain = doc->nodes.NewNode();
    maNode* mesher = doc->nodes.NewNode();
    mesher->flags |= FlagMesh;
    // The mesher record goes first: a wrong report of it would sit in events[0] and make the count
    // 2.
    doc->nodes.DeleteNode(mesher);
    doc->nodes.DeleteNode(plain);
    ASSERT_EQ(nodeLog.events.size(), 1u);
    // The cast makes make_pair deduce maNode* for the second type instead of std::nullptr_t.
    EXPECT_EQ(nodeLog.events[0], std::make_pair(plain, static_cast<maNode*>(nullptr)));
    ASSERT_EQ(entityLog.events.size(), 1u);
    EXPECT_EQ(entityLog.events[0].first, &plain->entity);
    EXPECT_EQ(entityLog.events[0].second, nullptr);
    // Both logs are locals and the document lives until the fixture is destroyed, so they are
    // unhooked before they go out of scope.
    doc->nodes.observers.Remove(&nodeLog);
    doc->nodes.entityObserver = nullptr;
}

TEST_F(ModelPoolsTest, DeleteAllOfAreasReportsOnlyTheBlocks) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    Triangle u = AddTriangle(*doc, 3, 0, 1);
    PoolRelocationLog<maArea> log;
    doc->areas.observers.Add(&log);
    const std::size_t spare = AreaCacheStore::SpareCount();
    doc->areas.DeleteAll();
    std::vector<maArea*> reported;
    for (auto& [from, to] : log.events) {
        EXPECT_EQ(to, nullptr);
        reported.push_back(from);
    }
    EXPECT_EQ(reported, (std::vector<maArea*>{t.block, u.block}));
    EXPECT_EQ(doc->areas.GetCount(), 0);
    // Five caches for five areas: the region, two blocks and two holes. Areas that are not
    // reported give their cache back too.
    EXPECT_EQ(AreaCacheStore::SpareCount(), spare + 5);
    doc->areas.observers.Remove(&log);
}

TEST_F(ModelPoolsTest, SqueezeOfTheLabelPoolRelinksEveryUser) {
    maLabel* gone = doc->labels.NewLabel();
    maLabel* kept = doc->labels.NewLabel();
    std::strcpy(kept->name, "Copper");
    kept->flags |= LabelUsedByNode | LabelUsedByEdge | LabelUsedByArea;
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    t.v[0]->label = 1;
    t.v[2]->label = 1;
    t.v[1]->label = 0;  // the label about to go: left alone
    t.e[1]->label = 1;
    t.block->label = 1;
    doc->labels.DeleteLabel(gone);

    // Records refer to a label by index, so moving the label from slot 1 to slot 0 means rewriting
    // 1 to 0 in its users. The label pool reaches them through these three pointers.
    doc->labels.nodePool = &doc->nodes;
    doc->labels.edgePool = &doc->edges;
    doc->labels.areaPool = &doc->areas;
    doc->labels.Squeeze();

    maLabel* moved = doc->labels.At(0);
    EXPECT_STREQ(moved->name, "Copper");
    EXPECT_TRUE(moved->HasFlag(LabelUsedByNode));
    EXPECT_EQ(doc->labels.GetCount(), 1);
    EXPECT_EQ(t.v[0]->label, 0);
    EXPECT_EQ(t.v[2]->label, 0);
    EXPECT_EQ(t.e[1]->label, 0);
    EXPECT_EQ(t.block->label, 0);
    EXPECT_EQ(t.e[0]->label, -1);
}

// Walks the contour from `start` and answers its length; every tip must
// name `area`.
int ContourLength(maTip* start, maArea* area) {
    // The cap of 100 ends the walk when broken links never lead back to the start; the result is
    // then 100 and fails the caller's comparison with 3.
    int n = 0;
    maTip* t = start;
    do {
        EXPECT_EQ(t->area, area);
        t = t->NextOnContour();
        ++n;
    } while (t != start && n < 100);
    return n;
}

TEST_F(ModelPoolsTest, SqueezeOfTheEdgePoolMovesRingAndContourAnchors) {
    maEdge* dummy = doc->edges.NewEdge();
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    // The dummy takes slot 0 and the triangle's edges slots 1 to 3, so squeezing moves the last
    // one, e[2], into slot 0. Hanging both contours and the ring of v[2] on e[2] makes these
    // anchors point at the record that moves.
    t.block->contour = &t.e[2]->tips[0];
    t.hole->contour = &t.e[2]->tips[1];
    t.v[2]->ring = &t.e[2]->tips[0];
    doc->edges.DeleteEdge(dummy);
    PoolRelocationLog<maEdge> log;
    PoolRelocationLog<AttributableEntity> entities;
    doc->edges.observers.Add(&log);
    doc->edges.entityObserver = &entities;
    t.e[2]->entity.id = 77;

    const std::string before = Snapshot(*doc);
    InOperation(*doc, ViewContext(), [&] { doc->edges.Squeeze(); });

    maEdge* moved = doc->edges.At(0);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], std::make_pair(t.e[2], moved));
    ASSERT_EQ(entities.events.size(), 1u);
    EXPECT_EQ(entities.events[0].second, &moved->entity);
    EXPECT_EQ(moved->entity.id, 77);
    EXPECT_EQ(moved->entity.kind, 1);
    EXPECT_EQ(t.v[2]->ring, &moved->tips[0]);
    EXPECT_EQ(t.block->contour, &moved->tips[0]);
    EXPECT_EQ(t.hole->contour, &moved->tips[1]);
    // The ring links of the neighbouring edges also point into the moved record: e[0] meets it at
    // v[0], e[1] at v[2].
    EXPECT_EQ(t.e[0]->tips[0].next, &moved->tips[1]);
    EXPECT_EQ(t.e[1]->tips[1].next, &moved->tips[0]);
    EXPECT_EQ(moved->tips[0].edge, moved);
    EXPECT_EQ(ContourLength(&moved->tips[0], t.block), 3);
    EXPECT_EQ(ContourLength(&moved->tips[1], t.hole), 3);

    // Undo puts the unsqueezed pool back.
    doc->edges.observers.Remove(&log);
    doc->edges.entityObserver = nullptr;
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
}

TEST_F(ModelPoolsTest, SqueezeOfTheNodeAndAreaPoolsRelinks) {
    maNode* dummyNode = doc->nodes.NewNode();
    maArea* dummyArea = doc->areas.NewArea();
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    doc->nodes.DeleteNode(dummyNode);
    doc->areas.DeleteArea(dummyArea);
    doc->nodes.Squeeze();
    doc->areas.Squeeze();

    // The dummy left slot 0 free, so the last node moved there. t.v[2] still holds the old address
    // and is not used from here on; the same goes for t.hole.
    maNode* v = doc->nodes.At(0);  // was t.v[2]
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->y, 1.0f);
    EXPECT_EQ(t.e[1]->tips[0].node, v);
    EXPECT_EQ(t.e[2]->tips[1].node, v);

    maArea* hole = doc->areas.At(1);  // was t.hole, a child of the region
    EXPECT_EQ(hole->parent, Region(*doc));
    EXPECT_EQ(Region(*doc)->next, hole);
    EXPECT_EQ(Region(*doc)->prev, hole);
    EXPECT_NE(hole->cache, nullptr);
    EXPECT_EQ(ContourLength(&t.e[0]->tips[1], hole), 3);
}

}  // namespace
