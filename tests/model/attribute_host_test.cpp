/*
 * Checks that attributes and ids stay with the right records while a model is undone, redone, has
 * records deleted, squeezes its pools or answers lookups in runs. Attributes attach to the entity
 * embedded in each vertex, edge and block. Lookups go by id or by a kind and slot index, with 0
 * for nodes, 1 for edges and 2 for areas. DocFixture supplies two registered triangles, and each
 * test changes the document and then looks the same entities up again.
 */
#include "model/attribute_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/binary_io.h"
#include "platform/mem_file.h"
#include "undo_fixtures.h"

namespace {

using namespace undo_test;

// A model with two triangles whose vertices, edges and blocks are
// registered with the attribute model.
struct DocFixture {
    DocFixture() : doc(NewModel()), attributes(*doc->GetAttributes()) {
        // Built in this order in a new model, so t1 takes vertex and edge slots 0 to 2 and t2
        // takes 3 to 5. The index checks below count on it.
        t1 = AddTriangle(*doc, 0, 0, 1);
        t2 = AddTriangle(*doc, 5, 0, 1);
        for (const Triangle* t : {&t1, &t2}) {
            for (maNode* v : t->v) attributes.RegisterEntity(&v->entity);
            for (maEdge* e : t->e) attributes.RegisterEntity(&e->entity);
            attributes.RegisterEntity(&t->block->entity);
        }
    }
    // Declared before attributes because members are initialised in this order and the reference
    // is taken from the finished document.
    std::unique_ptr<CModelDocImpl> doc;
    AttributableModel& attributes;
    Triangle t1, t2;
};

// Gives -1 for a missing attribute, so a failed lookup shows up as a wrong value instead of a null
// dereference.
std::int32_t ValueOf(CAttribute* a) { return a == nullptr ? -1 : a->GetValue().lVal; }

TEST(AttributeHostTest, NamesOnlyReportedLiveRecords) {
    DocFixture f;
    AttributableModel& m = f.attributes;
    EXPECT_EQ(m.EntityAt(0, 0), &f.t1.v[0]->entity);
    // Edge 1 of the second triangle comes after the three edges of the first, so its slot is 3 + 1
    // = 4.
    EXPECT_EQ(m.EntityAt(1, 4), &f.t2.e[1]->entity);
    EXPECT_EQ(m.IndexOfEntity(&f.t2.e[1]->entity), 4);
    EXPECT_EQ(m.EntityAt(2, m.IndexOfEntity(&f.t1.block->entity)), &f.t1.block->entity);
    EXPECT_EQ(m.EntityAt(2, 0), nullptr);  // the unbounded region: no contour
    EXPECT_EQ(m.EntityAt(2, m.IndexOfEntity(&f.t1.hole->entity)), nullptr);  // not a block
    // Kind -1 names the document itself; the index 7 plays no part in the answer.
    EXPECT_EQ(m.EntityAt(-1, 7), &f.doc->entity);
    EXPECT_EQ(f.doc->entity.id, 1);
    f.t1.v[2]->flags |= FlagMesh;  // the mesher's vertex
    EXPECT_EQ(m.EntityAt(0, 2), nullptr);
    // Two triangles use vertex slots 0 to 5, so 6 is the first slot not in use.
    EXPECT_EQ(m.EntityAt(0, 6), nullptr);  // beyond the carved slots
}

TEST(AttributeHostTest, UndoAndRedoOfAttributeChanges) {
    DocFixture f;
    AttributableModel& m = f.attributes;
    AttributeGroup& group = m.GetGroup(u"Load");
    CAttribute* a = group.NewAttribute();
    Variant five(std::int32_t{5});
    a->SetValue(&five);                              // entry 1 (a batch)
    m.SetAttribute(u"Load", &f.t1.v[0]->entity, a);  // joins the batch
    m.SetAttribute(u"Load", &f.t2.block->entity, a);
    // The value and both assignments share one history entry, so the single Undo below has to take
    // back all three.
    EXPECT_EQ(f.doc->history.count, 1);

    ASSERT_TRUE(f.doc->Undo());
    // The attribute was created before the batch, so undo keeps it and takes away only its value
    // and its users.
    ASSERT_EQ(group.AttributeCount(), 1);
    // Fetched again from the group instead of reusing the earlier pointer, as the restored
    // attribute need not be the same object.
    CAttribute* restored = group.Attributes()[0];
    EXPECT_EQ(restored->GetValue().vt, VT_EMPTY);  // as before the batch
    EXPECT_TRUE(restored->Users().empty());
    EXPECT_EQ(m.FindAttribute(u"Load", &f.t1.v[0]->entity), nullptr);

    ASSERT_TRUE(f.doc->Redo());
    CAttribute* again = m.FindAttribute(u"Load", &f.t1.v[0]->entity);
    EXPECT_EQ(ValueOf(again), 5);
    // Both entities must share one attribute object again, not two that merely hold equal values.
    EXPECT_EQ(m.FindAttribute(u"Load", &f.t2.block->entity), again);
    EXPECT_EQ(again->Users().size(), 2u);
}

TEST(AttributeHostTest, UndoOfADeletionBringsBackIdsAndEveryGroup) {
    DocFixture f;
    AttributableModel& m = f.attributes;
    CAttribute* first = m.GetGroup(u"First").NewAttribute();
    CAttribute* second = m.GetGroup(u"Second").NewAttribute();
    Variant one(std::int32_t{1}), two(std::int32_t{2});
    first->SetValue(&one);
    second->SetValue(&two);
    maNode* v = f.t1.v[1];
    m.SetAttribute(u"First", &v->entity, first);
    m.SetAttribute(u"Second", &v->entity, second);
    // Saved before the deletion, since the id is what the lookups on both sides of the undo are
    // made with.
    const std::int32_t id = v->entity.id;

    // The deletion runs inside an operation so that there is a history step for Undo to take back.
    InOperation(*f.doc, ViewContext(), [&] { DeleteTriangle(*f.doc, f.t1); });
    EXPECT_EQ(m.FindEntity(id), nullptr);
    EXPECT_EQ(m.FindAttribute(u"First", &v->entity), nullptr);
    EXPECT_EQ(m.FindAttribute(u"Second", &v->entity), nullptr);

    ASSERT_TRUE(f.doc->Undo());
    // The id must lead to the same address as before, so the vertex has returned to its old slot.
    EXPECT_EQ(m.FindEntity(id), &v->entity);
    EXPECT_EQ(ValueOf(m.FindAttribute(u"First", &v->entity)), 1);
    EXPECT_EQ(ValueOf(m.FindAttribute(u"Second", &v->entity)), 2);
}

TEST(AttributeHostTest, SqueezedRecordsKeepIdsAndAttributesInEveryGroup) {
    DocFixture f;
    AttributableModel& m = f.attributes;
    CAttribute* first = m.GetGroup(u"First").NewAttribute();
    CAttribute* second = m.GetGroup(u"Second").NewAttribute();
    maNode* v = f.t2.v[2];
    m.SetAttribute(u"First", &v->entity, first);
    m.SetAttribute(u"Second", &v->entity, second);
    const std::int32_t id = v->entity.id;
    DeleteTriangle(*f.doc, f.t1);
    // Deleting t1 freed vertex slots 0 to 2. Squeezing moves the vertices of t2 down into them, so
    // v no longer points at the record, and only its old address is compared below.
    f.doc->nodes.Squeeze();

    AttributableEntity* moved = m.FindEntity(id);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, &v->entity);
    EXPECT_LT(m.IndexOfEntity(moved), 3);
    EXPECT_EQ(m.FindAttribute(u"First", moved), first);
    EXPECT_EQ(m.FindAttribute(u"Second", moved), second);

    // The id table written now names the new slot.
    CMemFile file;
    BinaryWriter out(file);
    m.WriteIds(out);
    // Writing leaves the file position at the end, so it has to be rewound before the reader
    // starts.
    file.SeekToBegin();
    auto fresh = NewModel();
    // One triangle in a new model takes vertex slots 0 to 2, the slots that the squeezed vertices
    // now have in the written table.
    AddTriangle(*fresh, 5, 0, 1);
    BinaryReader in(file);
    fresh->GetAttributes()->ReadIds(in);
    AttributableEntity* reread = fresh->GetAttributes()->FindEntity(id);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(fresh->GetAttributes()->IndexOfEntity(reread), m.IndexOfEntity(moved));
}

// Every lookup that the host answers inside a run of lookups (from its
// chunk listings) matches the answer outside one (from the pools' walks):
// live, free and carved-off slots of several chunks, mesher records, foreign
// records, and a pool that gains a chunk in the middle of the run.
TEST(AttributeHostTest, LookupsInARunAnswerAsOutsideOne) {
    auto doc = NewModel();
    auto other = NewModel();
    AttributeModelHost& host = doc->GetAttributes()->Host();
    std::vector<maNode*> vertices;
    std::vector<maEdge*> edges;
    for (int i = 0; i < 120; ++i) vertices.push_back(doc->nodes.NewNode());
    for (int i = 0; i < 60; ++i) edges.push_back(doc->edges.NewEdge());
    for (int i = 0; i < 3; ++i) AddTriangle(*doc, 10.0f * i, 0, 1);
    ASSERT_GT(vertices.size(), 2u * doc->nodes.ElementsPerChunk());
    // The deletions come after the triangles are added, so no new record refills these slots and
    // the pool keeps free gaps at its start and inside its chunks.
    for (int i : {0, 17, 55, 119}) doc->nodes.DeleteNode(vertices[static_cast<std::size_t>(i)]);
    doc->edges.DeleteEdge(edges[30]);
    vertices[40]->flags |= FlagMesh;
    // Lives in the other model's pool. The host must answer -1 and not live for it, both inside
    // and outside a run.
    const AttributableEntity* foreign = &other->nodes.NewNode()->entity;

    struct Answers {
        std::vector<AttributableEntity*> at;
        std::vector<std::int32_t> index;
        std::vector<bool> live;
    };
    // Every running index up to a few slots beyond the carved ones, and the
    // slots those name, of the three pools; then a record of another model.
    auto ask = [&] {
        Answers a;
        const MemPool* pools[3] = {&doc->nodes, &doc->edges, &doc->areas};
        for (std::int32_t kind = 0; kind < 3; ++kind) {
            const MemPool& pool = *pools[kind];
            for (std::int32_t i = -1; i <= 300; ++i) {
                // Asked for each index, including -1 and those past the end. Index and liveness
                // are asked only where the pool returns a slot, since they need an entity to start
                // from.
                a.at.push_back(host.RecordEntityAt(kind, i));
                void* slot = pool.At(i);
                if (slot == nullptr) continue;
                // The entity is a member of the record, so the slot has to be cast to the record
                // type of its kind before the address can be taken.
                const AttributableEntity* entity = kind == 0 ? &static_cast<maNode*>(slot)->entity
                                                   : kind == 1
                                                       ? &static_cast<maEdge*>(slot)->entity
                                                       : &static_cast<maArea*>(slot)->entity;
                a.index.push_back(host.RecordIndexOf(*entity));
                a.live.push_back(host.IsRecordLive(*entity));
            }
        }
        a.index.push_back(host.RecordIndexOf(*foreign));
        a.live.push_back(host.IsRecordLive(*foreign));
        return a;
    };
    // Taken before any run begins, so these answers come from walking the pools and serve as the
    // reference for the listed ones.
    const Answers walked = ask();
    EXPECT_EQ(walked.index.back(), -1);
    EXPECT_FALSE(walked.live.back());
    host.BeginRecordLookups();
    host.BeginRecordLookups();  // runs nest
    const Answers listed = ask();
    EXPECT_EQ(listed.at, walked.at);
    EXPECT_EQ(listed.index, walked.index);
    EXPECT_EQ(listed.live, walked.live);

    // A chunk added during the run: the new records are found all the same.
    maNode* late = nullptr;
    for (std::uint32_t i = 0; i <= doc->nodes.ElementsPerChunk(); ++i) late = doc->nodes.NewNode();
    // Compared with the pool's own IndexOf, so an answer from a listing made before this record
    // existed would fail.
    EXPECT_EQ(host.RecordIndexOf(late->entity), doc->nodes.IndexOf(late));
    EXPECT_EQ(host.RecordEntityAt(0, doc->nodes.IndexOf(late)), &late->entity);
    EXPECT_TRUE(host.IsRecordLive(late->entity));
    // Two calls match the two nested begins; the lookup after them is made outside a run again.
    host.EndRecordLookups();
    host.EndRecordLookups();
    EXPECT_EQ(host.RecordIndexOf(late->entity), doc->nodes.IndexOf(late));
}

}  // namespace
