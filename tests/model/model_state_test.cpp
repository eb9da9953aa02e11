/*
 * Exercises the undo history of a model through its public effects: each test changes the document
 * inside InOperation, then steps with Undo and Redo and compares the result. One group of tests
 * looks at the saved images themselves, namely what a slot capture, a fresh image or a stamp
 * renumbering holds. The others follow whole operations on vertices, edges, areas, labels and
 * attribute groups. Slots keep their addresses across undo and redo, so the tests hold raw
 * pointers throughout. The stamp counter and the model hooks outlive a single document, so the
 * fixture resets both.
 */
#include "model/model_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/attributes.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;

// A selection operation: records only which vertices, edges and areas it
// flipped, and flips FlagSelected back on undo.
class SelectTestOperation : public UndoableOperation {
  public:
    // Decides how vertices are recorded: under this operation a save notes only the address, not a
    // full copy, as the flip test below checks.
    bool IsSelectionOnly() const override { return true; }
    std::string GetName() const override { return "Select"; }
    // XOR is its own inverse, so the same toggle serves undo and redo, and two toggles of one
    // vertex cancel out.
    void ToggleNode(maNode* v) override { v->flags ^= FlagSelected; }
    void ToggleEdge(maEdge* e) override { e->flags ^= FlagSelected; }
    void ToggleArea(maArea* a) override { a->flags ^= FlagSelected; }
};

// The save comes before the flip and is repeated for each flip, so the number of noted addresses
// equals the number of flips to replay.
void FlipSelection(maNode* v) {
    SaveNodeState(v);
    v->flags ^= FlagSelected;
}

class ModelStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is shared between documents; resetting it keeps the stamps of one test
        // independent of the tests run before it.
        UndoRecording::SetStampCounterForTesting(0);
        doc = NewModel();
    }
    // Some hooks capture locals of a test body by reference, so they must not outlive it. This
    // also runs after a failed assertion, and before doc is destroyed.
    void TearDown() override { GetModelHooks() = ModelHooks{}; }

    std::unique_ptr<CModelDocImpl> doc;
};

TEST_F(ModelStateTest, CaptureNotesWhetherTheSlotIsLive) {
    maNode* n[4];
    for (maNode*& v : n) v = doc->nodes.NewNode();
    n[0]->x = 5;
    n[0]->undoStamp = 9;
    n[0]->entity.id = 12;
    doc->nodes.DeleteNode(n[1]);  // on the free list
    doc->nodes.DeleteNode(n[3]);  // gives the carve point back
    struct Row {
        const char* name;
        void* slot;
        bool free;
    };
    const Row rows[] = {
        {"live", n[0], false},
        {"on the free list", n[1], true},
        {"live after a hole", n[2], false},
        {"at the carve point", n[3], true},
        {"never carved", doc->nodes.At(10), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new copy for each row, so a flag captured from one slot cannot show up in the next.
        MacroNodeUnlinked copy;
        copy.Capture(static_cast<maNode*>(row.slot), doc->nodes);
        EXPECT_EQ(copy.position, row.slot);
        EXPECT_EQ((copy.image.flags & FlagFree) != 0, row.free);
    }
    MacroNodeUnlinked copy;
    copy.Capture(n[0], doc->nodes);
    EXPECT_EQ(copy.image.x, 5.0f);
    EXPECT_EQ(copy.image.undoStamp, 9);
    EXPECT_EQ(copy.image.entity.id, 12);

    MacroNodeUnlinked other;
    // Set on the source image only, after capture, to show that CopyFrom carries the flags over as
    // they are.
    copy.image.flags |= FlagLinked;
    other.CopyFrom(copy);
    EXPECT_EQ(other.position, copy.position);
    EXPECT_EQ(other.image.x, 5.0f);
    EXPECT_EQ(other.image.undoStamp, 9);
    EXPECT_EQ(other.image.entity.id, 12);
    EXPECT_TRUE(other.image.HasFlag(FlagLinked));
}

TEST_F(ModelStateTest, FreshEdgeImageIsANewEdgeOwningItsTips) {
    MacroEdgeUnlinked copy;
    EXPECT_EQ(copy.image.entity.kind, 1);
    EXPECT_EQ(copy.image.innerCount, -1);
    // The tip points back into the image that contains it, so a plain memberwise copy of an edge
    // would leave its tips pointing at the source.
    EXPECT_EQ(copy.image.tips[0].edge, &copy.image);
    EXPECT_EQ(copy.image.tips[1].index, 1);
    MacroAreaUnlinked area;
    EXPECT_EQ(area.image.entity.kind, 2);
}

TEST_F(ModelStateTest, UndoOfAnAddedVertexFreesItsSlotAndRestoresTheHost) {
    maArea* holder = nullptr;
    // The area gets an operation of its own, so undoing the next one removes the vertex but leaves
    // the area to be inspected.
    InOperation(*doc, ViewContext(), [&] { holder = doc->areas.NewArea(); });
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        v = doc->nodes.NewNode();
        v->flags |= FlagIsolated;
        v->ring = holder;
        // Nothing here saves the area explicitly; the single area copy expected below has to come
        // from within the calls of this operation.
        holder->SetLoneNode(v);
    });
    const ModelState& entry = *doc->history.Newest();
    ASSERT_EQ(entry.nodesBefore.copies.size(), 1u);  // the slot, not a vertex
    EXPECT_TRUE(entry.nodesBefore.copies.front().image.HasFlag(FlagFree));
    ASSERT_EQ(entry.areasBefore.copies.size(), 1u);
    EXPECT_EQ(entry.areasBefore.copies.front().position, holder);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->nodes.GetCount(), 0);
    EXPECT_EQ(holder->contour, nullptr);
    EXPECT_FALSE(holder->HasFlag(FlagLoneNode));
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(doc->nodes.GetCount(), 1);
    // Redo must bring the vertex back at the same address, or the area's link and the pointer v
    // would no longer agree.
    EXPECT_EQ(holder->LoneVertex(), v);
    EXPECT_TRUE(v->HasFlag(FlagIsolated));
}

TEST_F(ModelStateTest, UndoOfAnEdgeDeletionBringsBackItsMeshNodes) {
    Triangle t;
    InOperation(*doc, ViewContext(), [&] {
        t = AddTriangle(*doc, 0, 0, 1);
        t.e[0]->meshNodes = {{0.25f, 0, 0.1f}, {0.5f, 0, 0.1f}, {0.75f, 0, 0.1f}};
        t.e[0]->innerCount = 3;
        t.e[0]->flags |= FlagOwnNodes;
    });
    const std::string before = Snapshot(*doc);
    InOperation(*doc, ViewContext(), [&] { doc->edges.DeleteEdge(t.e[0]); });
    // Reads a deleted edge on purpose: its slot is still addressable, and deletion must already
    // have emptied its node list.
    EXPECT_TRUE(t.e[0]->meshNodes.empty());
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->edges.IsBeforeMark(t.e[0]));
    ASSERT_EQ(t.e[0]->meshNodes.size(), 3u);
    EXPECT_EQ(t.e[0]->meshNodes[1].x, 0.5f);
    EXPECT_EQ(Snapshot(*doc), before);
    // Redo releases them again; a second undo brings them back again.
    ASSERT_TRUE(doc->Redo());
    EXPECT_TRUE(doc->edges.IsBeforeMark(t.e[0]));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
}

TEST_F(ModelStateTest, CreatedEdgeGivesUpItsMeshNodesOnUndo) {
    InOperation(*doc, ViewContext(), [&] {
        maEdge* e = doc->edges.NewEdge();
        e->meshNodes.assign(50, MeshNodeEntry{1, 2, 3});
    });
    ASSERT_TRUE(doc->Undo());  // the sanitizer reports the list if it leaked
    EXPECT_EQ(doc->edges.GetCount(), 0);
    ASSERT_TRUE(doc->Redo());
    ASSERT_EQ(doc->edges.GetCount(), 1);
    // Looked up by index because the pointer was local to the operation. All 50 entries must
    // survive the undo, kept for redo while the edge does not exist.
    EXPECT_EQ(doc->edges.At(0)->meshNodes.size(), 50u);
}

TEST_F(ModelStateTest, SelectionFlipsAreNotedEachTimeAndReplayed) {
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = doc->nodes.NewNode(); });

    // Selected and deselected within one operation: noted twice.
    InOperation(
        *doc, ViewContext(),
        [&] {
            // With stamp s, successive flips take the vertex stamp through 0, -s, 0, -s, 0:
            // negative after an odd number of flips, zero after an even number.
            const int32_t s = UndoRecording::CurrentStamp();
            FlipSelection(v);
            EXPECT_EQ(v->undoStamp, -s);
            FlipSelection(v);
            EXPECT_EQ(v->undoStamp, 0);
            FlipSelection(v);
            EXPECT_EQ(v->undoStamp, -s);
            FlipSelection(v);
        },
        std::make_unique<SelectTestOperation>());
    // Repeated addresses are kept, not merged. Four toggles cancel out, so the flag is clear both
    // before and after the undo; the single flip further down is what proves that replay changes
    // it.
    EXPECT_EQ(doc->history.Newest()->nodeFlipsBefore.addresses.size(), 4u);
    EXPECT_TRUE(doc->history.Newest()->nodesBefore.copies.empty());
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(v->HasFlag(FlagSelected));

    // A single selection: undo clears it, redo sets it again.
    InOperation(
        *doc, ViewContext(), [&] { FlipSelection(v); }, std::make_unique<SelectTestOperation>());
    EXPECT_TRUE(v->HasFlag(FlagSelected));
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(v->HasFlag(FlagSelected));
    ASSERT_TRUE(doc->Redo());
    EXPECT_TRUE(v->HasFlag(FlagSelected));
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(v->HasFlag(FlagSelected));
}

// The selection operation has toggles for vertices, edges and areas but none for labels, so a
// label must be saved as a full copy even here.
TEST_F(ModelStateTest, LabelsAreCopiedUnderASelectionOperation) {
    maLabel* l = nullptr;
    InOperation(*doc, ViewContext(), [&] { l = doc->labels.NewLabel(); });
    InOperation(
        *doc, ViewContext(),
        [&] {
            SaveLabelState(l);
            std::strcpy(l->name, "Air");
            // A full copy leaves the positive stamp, unlike the negative one that a noted flip
            // leaves on a vertex.
            EXPECT_EQ(l->undoStamp, UndoRecording::CurrentStamp());
        },
        std::make_unique<SelectTestOperation>());
    EXPECT_EQ(doc->history.Newest()->labelsBefore.copies.size(), 1u);
    ASSERT_TRUE(doc->Undo());
    EXPECT_STREQ(l->name, "");
}

TEST_F(ModelStateTest, AttributeGroupChangedTwiceIsSavedOnceAndRestored) {
    // Fetched outside any operation, so the group itself remains after all undos and only its
    // attributes go. The count runs 0, 1, 3, then back through 1 to 0.
    AttributeGroup& group = doc->GetAttributes()->GetGroup(u"Colour");
    InOperation(*doc, ViewContext(), [&] { group.NewAttribute(); });
    InOperation(*doc, ViewContext(), [&] {
        group.NewAttribute();
        group.NewAttribute();
    });
    EXPECT_EQ(group.AttributeCount(), 3);
    EXPECT_EQ(doc->history.Newest()->groupsBefore.size(), 1u);
    ASSERT_TRUE(doc->Undo());
    // Looked up by name again after each step rather than read through the earlier reference, so
    // the check does not depend on undo keeping the same object.
    EXPECT_EQ(doc->GetAttributes()->FindGroup(u"Colour")->AttributeCount(), 1);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(doc->GetAttributes()->FindGroup(u"Colour")->AttributeCount(), 3);
    ASSERT_TRUE(doc->Undo());
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->GetAttributes()->FindGroup(u"Colour")->AttributeCount(), 0);
}

TEST_F(ModelStateTest, UndoOfAMeshedAreaMeshesItAgain) {
    std::vector<std::pair<maArea*, int>> meshed;
    std::vector<maArea*> smoothed;
    // Recorders stand in for the real meshing, so the test sees which area was requested, and with
    // which start, without building a mesh.
    GetModelHooks().meshAreaFromBoundary = [&](maArea* a, int start) {
        meshed.emplace_back(a, start);
    };
    GetModelHooks().smoothAreaMesh = [&](maArea* a) { smoothed.push_back(a); };

    Triangle t;
    InOperation(*doc, ViewContext(), [&] {
        t = AddTriangle(*doc, 0, 0, 1);
        t.block->flags |= FlagMesh;
        // One mesh node is allocated so that the count of 0 expected after undo shows a real
        // clearing, not a list that was empty all along.
        t.block->cache->meshNodes.Allocate();
    });
    InOperation(*doc, ViewContext(), [&] { DeleteTriangle(*doc, t); });
    ASSERT_TRUE(doc->Undo());
    ASSERT_EQ(meshed.size(), 1u);
    EXPECT_EQ(meshed[0], std::make_pair(t.block, 0));
    EXPECT_EQ(smoothed, std::vector<maArea*>{t.block});
    EXPECT_EQ(t.block->cache->meshNodes.GetCount(), 0);  // emptied before meshing
}

TEST_F(ModelStateTest, MeshNodeCountComesFromTheHookAfterAreas) {
    GetModelHooks().countMeshNodes = [](CModelDocImpl&) { return 123; };
    InOperation(*doc, ViewContext(), [&] { doc->areas.NewArea(); });
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->meshNodeCount, 123);
}

TEST_F(ModelStateTest, RedoHalfIsCapturedAtTheFirstUndo) {
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = doc->nodes.NewNode(); });
    InOperation(*doc, ViewContext(), [&] {
        SaveNodeState(v);
        v->x = 4;
    });
    // The pointer is used across Undo and Redo, so the entry has to stay in place while the
    // history moves over it.
    ModelState* entry = doc->history.Newest();
    EXPECT_EQ(entry->after, nullptr);
    EXPECT_EQ(entry->nodesAfter.mark, nullptr);
    ASSERT_TRUE(doc->Undo());
    ASSERT_NE(entry->after, nullptr);
    ASSERT_EQ(entry->nodesAfter.copies.size(), 1u);
    // 4 is the value the undo overwrites, so the redo image has to be captured before the old
    // state is written back.
    EXPECT_EQ(entry->nodesAfter.copies.front().image.x, 4.0f);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(v->x, 4.0f);
}

TEST_F(ModelStateTest, RemapStampsRenumbersEveryImage) {
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = doc->nodes.NewNode(); });
    // The save alone is enough to produce an image, even though the vertex is not changed.
    InOperation(*doc, ViewContext(), [&] { SaveNodeState(v); });
    ModelState* entry = doc->history.Newest();
    const int16_t old = entry->nodesBefore.copies.front().image.undoStamp;
    entry->RemapStamps(StampMap{{old, 5}});
    EXPECT_EQ(entry->nodesBefore.copies.front().image.undoStamp, 5);
    // The image now carries 5, which an empty map does not list; a stamp without an entry becomes
    // 0 rather than keeping its old number.
    entry->RemapStamps(StampMap{});
    EXPECT_EQ(entry->nodesBefore.copies.front().image.undoStamp, 0);
}

}  // namespace
