/*
 * Checks how a model document keeps two independent selections and what is derived from them. The
 * EditContext passed to a call picks the flag bit and the counter array: FlagSelected with
 * selectedInView, or FlagShapeSelected with selectedInShapes. The fixture builds a new document
 * and scene for each test, so a test may set flags and links by hand. Changes made between
 * BeginOperation and EndOperation are expected in the history as flips, lists of changed addresses
 * that Undo and Redo apply. The later tests start from a selection, or from marks set by hand, and
 * check the work marks on vertices, edges and areas.
 */
#include "model/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;

// A triangle with an isolated vertex inside its block (held by a lone-node
// record, the block's only child).
struct Scene {
    Triangle t;
    maNode* lone = nullptr;
    maArea* holder = nullptr;
};

// Wires the records by hand, so every link has to be set on both sides: the holder names the
// vertex as its contour, and the vertex names the holder as its ring.
Scene MakeScene(CModelDocImpl& doc) {
    Scene s;
    s.t = AddTriangle(doc, 0, 0, 4);
    s.lone = doc.nodes.NewNode();
    s.lone->x = 1;
    s.lone->y = 1;
    // FlagIsolated goes with the kind of ring: here ring leads to an area record, while a vertex
    // with edges has an edge tip there, as in MakeChain.
    s.lone->flags |= FlagIsolated;
    s.holder = doc.areas.NewArea();
    s.holder->flags |= FlagLoneNode | FlagDegenerate;
    s.holder->contour = s.lone;
    s.lone->ring = s.holder;
    s.holder->parent = s.t.block;
    s.holder->prev = s.t.block;
    // With a single child, next and prev of the block both lead to it, and the child's prev leads
    // back to the block.
    s.t.block->next = s.holder;
    s.t.block->prev = s.holder;
    return s;
}

// Both contexts work on the same document, so a test can change one selection and check that the
// other stays as it was.
class SelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stamp counter is static and outlives a document; resetting it keeps a test
        // independent of the tests run before it.
        UndoRecording::SetStampCounterForTesting(0);
        doc = NewModel();
        scene = MakeScene(*doc);
        // The owner is only the address of an int member, not a view object, so nothing reached
        // from these tests may follow it. As a member it keeps its address for the whole test.
        view.owner = reinterpret_cast<CModelView*>(&viewObject);
        view.interactive = 1;
        view.grouping = 1;
    }
    // The hooks are global and tests install lambdas that capture locals or the fixture by
    // reference; resetting them here keeps a later test from calling into a dead one.
    void TearDown() override { GetModelHooks() = ModelHooks{}; }

    std::unique_ptr<CModelDocImpl> doc;
    Scene scene;
    int viewObject = 0;
    EditContext view;    // a model view's context: FlagSelected
    EditContext shapes;  // the automation context: FlagShapeSelected
};

using Counters = std::array<int32_t, 3>;

// ---------------------------------------------------------------------------
// Setters and counters

TEST_F(SelectionTest, SettersWorkOnTheContextsSelectionAndKeepItsCounters) {
    struct Row {
        const char* name;
        bool inView;
        int kind;  // 0 block, 1 edge, 2 vertex
    };
    const Row rows[] = {
        {"view vertex", true, kObjectVertex}, {"shape vertex", false, kObjectVertex},
        {"view edge", true, kObjectEdge},     {"shape edge", false, kObjectEdge},
        {"view block", true, kObjectBlock},   {"shape block", false, kObjectBlock},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EditContext& c = row.inView ? view : shapes;
        const uint16_t own = row.inView ? FlagSelected : FlagShapeSelected;
        const uint16_t other = row.inView ? FlagShapeSelected : FlagSelected;
        // The counters run opposite to the object kinds: a vertex is kind 2 but counter 0, an edge
        // is 1 in both, and a block is kind 0 but counter 2.
        const int counter = row.kind == kObjectVertex ? 0 : (row.kind == kObjectEdge ? 1 : 2);
        uint16_t* flags = nullptr;
        // Returns the setter's answer, which is the resulting state and not whether something
        // changed: deselecting an unselected object gives false again. As a side effect it points
        // flags at the record, so flags is null until the first call.
        auto set = [&](bool state) {
            switch (row.kind) {
                case kObjectVertex:
                    flags = &scene.t.v[1]->flags;
                    return doc->SetVertexSelected(scene.t.v[1], state, c);
                case kObjectEdge:
                    flags = &scene.t.e[1]->flags;
                    return doc->SetEdgeSelected(scene.t.e[1], state, c);
                default:
                    flags = &scene.t.block->flags;
                    return doc->SetBlockSelected(scene.t.block, state, c);
            }
        };
        const auto& mine = row.inView ? doc->selectedInView : doc->selectedInShapes;
        const auto& theirs = row.inView ? doc->selectedInShapes : doc->selectedInView;
        EXPECT_TRUE(set(true));
        EXPECT_TRUE(*flags & own);
        EXPECT_FALSE(*flags & other);
        EXPECT_EQ(mine[counter], 1);
        EXPECT_TRUE(set(true));  // already selected: counted once
        EXPECT_EQ(mine[counter], 1);
        EXPECT_EQ(theirs, (Counters{0, 0, 0}));
        EXPECT_TRUE(doc->AnySelected(c, 7));
        EXPECT_FALSE(doc->AnySelected(row.inView ? shapes : view, 7));
        EXPECT_FALSE(set(false));
        EXPECT_FALSE(*flags & own);
        EXPECT_EQ(mine[counter], 0);
        // A repeated deselection must not count down a second time, or the counter would fall to
        // -1.
        EXPECT_FALSE(set(false));
        EXPECT_EQ(mine[counter], 0);
    }
}

// A refused selection returns false and must leave both flag and counter alone. A child record is
// not refused but redirected: the flag lands on the block that owns it, and the counter goes up
// for that block.
TEST_F(SelectionTest, OnlyRealVerticesAndBlocksWithAContourAreSelected) {
    scene.t.v[2]->flags |= FlagMesh;
    EXPECT_FALSE(doc->SetVertexSelected(scene.t.v[2], true, view));
    EXPECT_FALSE(scene.t.v[2]->HasFlag(FlagSelected));
    // The unbounded region and a record under it select nothing.
    EXPECT_FALSE(doc->SetBlockSelected(Region(*doc), true, view));
    EXPECT_FALSE(doc->SetBlockSelected(scene.t.hole, true, view));
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 0}));
    // A child record selects its block.
    EXPECT_TRUE(doc->SetBlockSelected(scene.holder, true, view));
    EXPECT_TRUE(scene.t.block->HasFlag(FlagSelected));
    EXPECT_FALSE(scene.holder->HasFlag(FlagSelected));
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 1}));
    // Toggling through the child resolves to the same block, so it takes back the selection made
    // above instead of adding one for the child.
    doc->ToggleBlock(scene.holder, view);
    EXPECT_FALSE(scene.t.block->HasFlag(FlagSelected));
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 0}));
}

// An edge A -> M -> B cut by the mesher vertex M.
struct Chain {
    // The real ends are a and b; m carries FlagMesh. Edge first runs from a to m and second from m
    // to b, with tips[1] at the start of an edge and tips[0] at its end.
    maNode* a;
    maNode* m;
    maNode* b;
    maEdge* first;
    maEdge* second;
};

// Builds the two-piece chain with its vertex rings. A tip belongs to the ring of the vertex it
// leaves, which is the node of the edge's other tip.
Chain MakeChain(CModelDocImpl& doc) {
    Chain c{};
    c.a = doc.nodes.NewNode();
    c.m = doc.nodes.NewNode();
    c.b = doc.nodes.NewNode();
    c.a->x = 10;
    c.m->x = 11;
    c.m->flags |= FlagMesh;
    c.b->x = 12;
    c.first = doc.edges.NewEdge();
    c.second = doc.edges.NewEdge();
    c.first->tips[1].node = c.a;
    c.first->tips[0].node = c.m;
    c.second->tips[1].node = c.m;
    c.second->tips[0].node = c.b;
    // A's ring: first.tip0; B's ring: second.tip1; M's ring: first.tip1 and
    // second.tip0.
    c.first->tips[0].next = &c.first->tips[0];
    c.second->tips[1].next = &c.second->tips[1];
    // The two tips leaving M link to each other, and this is what joins the pieces: arriving at M
    // by first.tip0, the next of its partner first.tip1 is second.tip0, which goes on to B.
    // Without both links the chain could not be followed in both directions.
    c.first->tips[1].next = &c.second->tips[0];
    c.second->tips[0].next = &c.first->tips[1];
    c.a->ring = &c.first->tips[0];
    c.b->ring = &c.second->tips[1];
    c.m->ring = &c.first->tips[1];
    return c;
}

// Whichever piece is picked, both pieces carry the flag, yet the edge counter moves by one.
// Counting flagged edge records would therefore give 2 where the counter holds 1.
TEST_F(SelectionTest, AnEdgeCutByMesherVerticesIsSelectedWholeAndCountsOnce) {
    Chain c = MakeChain(*doc);
    struct Row {
        const char* name;
        maEdge* picked;
    };
    for (const Row row : {Row{"first piece", c.first}, Row{"second piece", c.second}}) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(doc->SetEdgeSelected(row.picked, true, view));
        EXPECT_TRUE(c.first->HasFlag(FlagSelected));
        EXPECT_TRUE(c.second->HasFlag(FlagSelected));
        EXPECT_EQ(doc->selectedInView[1], 1);
        doc->ToggleEdge(row.picked, view);
        EXPECT_FALSE(c.first->HasFlag(FlagSelected));
        EXPECT_FALSE(c.second->HasFlag(FlagSelected));
        EXPECT_EQ(doc->selectedInView[1], 0);
    }
    // Select all: the chain once, its two real vertices, the triangle.
    doc->SelectAll(shapes);
    // Six vertices: three corners, the lone one, A and B, but not M. Four edges: three sides and
    // the chain as one. One block.
    EXPECT_EQ(doc->selectedInShapes, (Counters{3 + 1 + 2, 3 + 1, 1}));
    EXPECT_FALSE(c.m->HasFlag(FlagShapeSelected));
    EXPECT_TRUE(c.second->HasFlag(FlagShapeSelected));
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 0}));
    doc->ClearSelection(shapes);
    EXPECT_EQ(doc->selectedInShapes, (Counters{0, 0, 0}));
    // Counters at zero do not prove that the flags are gone, so every record is looked at,
    // including the second piece, which was flagged without being counted.
    for (maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagShapeSelected));
    for (maEdge& e : doc->edges) EXPECT_FALSE(e.HasFlag(FlagShapeSelected));
    for (maArea& a : doc->areas) EXPECT_FALSE(a.HasFlag(FlagShapeSelected));
}

// Both selections hold the same objects, three corners and the lone vertex, three edges and one
// block, so a clear that touched the wrong flag or counter would show at once.
TEST_F(SelectionTest, ClearingOneSelectionLeavesTheOther) {
    doc->SelectAll(view);
    doc->SelectAll(shapes);
    EXPECT_EQ(doc->selectedInView, (Counters{4, 3, 1}));
    doc->ClearSelection(view);
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 0}));
    EXPECT_EQ(doc->selectedInShapes, (Counters{4, 3, 1}));
    EXPECT_TRUE(scene.lone->HasFlag(FlagShapeSelected));
    EXPECT_FALSE(scene.lone->HasFlag(FlagSelected));
}

// ---------------------------------------------------------------------------
// Undo and redo of selection changes

struct FlagsOf {
    // Whole flag words in pool order plus both counter arrays. Comparing two captures thus finds a
    // change in any flag bit, not just in the selection. It needs the same live records at both
    // times, since a value is tied to its record only by position.
    std::vector<uint16_t> nodes, edges, areas;
    Counters inView, inShapes;
    bool operator==(const FlagsOf&) const = default;
};

FlagsOf Capture(CModelDocImpl& doc) {
    FlagsOf f;
    for (maNode& v : doc.nodes) f.nodes.push_back(v.flags);
    for (maEdge& e : doc.edges) f.edges.push_back(e.flags);
    for (maArea& a : doc.areas) f.areas.push_back(a.flags);
    f.inView = doc.selectedInView;
    f.inShapes = doc.selectedInShapes;
    return f;
}

// Runs the same edits for either context and follows them through the history entry, undo, redo
// and a second undo. The captured states must match exactly at each stop.
TEST_F(SelectionTest, SelectionChangesAreUndoneAndRedoneByTheirFlips) {
    struct Row {
        const char* name;
        bool inView;
    };
    for (const Row row : {Row{"view selection", true}, Row{"shape selection", false}}) {
        SCOPED_TRACE(row.name);
        EditContext c = row.inView ? view : ViewContext();  // grouping 1, own entry
        const uint16_t flag = CModelDocImpl::SelectionFlag(c);
        // Made outside any operation, so it belongs to the state that undo has to return to and
        // leaves no flip in the entry.
        doc->SetVertexSelected(scene.t.v[0], true, c);  // before: not recorded
        const FlagsOf before = Capture(*doc);
        std::vector<int> hints;
        // The hook captures hints, which lives for one row only, so it has to be removed before
        // the row ends. Removing it before Undo also keeps the list to what EndOperation and the
        // edits sent.
        GetModelHooks().updateViews = [&](CModelDocImpl&, int hint, void*) {
            hints.push_back(hint);
        };

        doc->BeginOperation(std::make_unique<SelectOperation>(kSelectByLabelName, flag), c);
        // The operation in progress reports selection-only; the one found in the finished entry
        // below reports false.
        ASSERT_TRUE(doc->GetCurrentUndoOperation()->IsSelectionOnly());
        // Deselecting an object that was selected beforehand is a flip like any other, so undo has
        // to select it again.
        doc->SetVertexSelected(scene.t.v[0], false, c);
        doc->ToggleVertex(scene.t.v[1], c);
        doc->ToggleVertex(scene.t.v[1], c);  // back again: both flips noted
        doc->ToggleVertex(scene.t.v[1], c);
        doc->SetEdgeSelected(scene.t.e[2], true, c);
        doc->SetBlockSelected(scene.t.block, true, c);
        doc->EndOperation();
        GetModelHooks().updateViews = nullptr;
        // One update for the whole operation, although six setter and toggle calls were made
        // inside it.
        EXPECT_EQ(hints, std::vector<int>{3});

        ModelState* entry = doc->history.Newest();
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->operation->IsSelectionOnly());
        // No record copies are kept: the flip lists alone have to be enough to restore the state.
        EXPECT_TRUE(entry->nodesBefore.copies.empty());
        EXPECT_TRUE(entry->edgesBefore.copies.empty());
        EXPECT_TRUE(entry->areasBefore.copies.empty());
        // One address per change, in order and with repeats. v[1] was toggled three times, so it
        // ends selected; flipping it three times again ends unselected. Dropping the repeats down
        // to an even number would leave it in the wrong state.
        EXPECT_EQ(entry->nodeFlipsBefore.addresses,
                  (std::vector<maNode*>{scene.t.v[0], scene.t.v[1], scene.t.v[1], scene.t.v[1]}));
        EXPECT_EQ(entry->edgeFlipsBefore.addresses, std::vector<maEdge*>{scene.t.e[2]});
        EXPECT_EQ(entry->areaFlipsBefore.addresses, std::vector<maArea*>{scene.t.block});
        const FlagsOf after = Capture(*doc);
        EXPECT_NE(after, before);

        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Capture(*doc), before);
        EXPECT_TRUE(scene.t.v[0]->HasFlag(flag));
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(Capture(*doc), after);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Capture(*doc), before);
        // After the last undo v[0] is still selected from before the operation; clearing it lets
        // the next row start with nothing selected.
        doc->ClearSelection(c);
    }
}

// ---------------------------------------------------------------------------
// Select by label and label announcements

maLabel* AddSelectionLabel(CModelDocImpl& doc, const char* name, uint16_t usage) {
    // Labels are referred to by index in the order they are added, so callers must add them in the
    // order their tests count on. The usage bits say which kinds of object the label is for.
    maLabel* label = doc.labels.NewLabel();
    std::strncpy(label->name, name, kLabelNameSize - 1);
    label->flags |= usage;
    return label;
}

// No viewEditContext hook is set here, so the call works on the automation selection. Two labels
// share the name Iron and differ only in usage, so the lookup has to match name and kind together.
TEST_F(SelectionTest, SelectByLabelClearsTheSelectionAndSelectsTheLabelled) {
    AddSelectionLabel(*doc, "Iron", LabelUsedByNode);  // index 0: not used by areas
    AddSelectionLabel(*doc, "Iron", LabelUsedByArea);  // index 1
    AddSelectionLabel(*doc, "Air", LabelUsedByEdge);   // index 2
    scene.t.block->label = 1;
    scene.t.e[0]->label = 2;
    scene.t.e[1]->label = 2;
    scene.t.v[2]->label = 0;
    struct Row {
        const char* name;
        const char* label;
        int32_t kind;
        Counters selected;
    };
    // The last three rows find nothing to select, but the earlier selection is still cleared. An
    // unknown kind therefore gives an empty selection, not an untouched one.
    const Row rows[] = {
        {"block by the label the areas use", "Iron", kObjectBlock, {0, 0, 1}},
        {"vertex", "Iron", kObjectVertex, {1, 0, 0}},
        {"edges", "Air", kObjectEdge, {0, 2, 0}},
        {"case counts", "iron", kObjectBlock, {0, 0, 0}},
        {"label of another kind", "Air", kObjectBlock, {0, 0, 0}},
        {"unknown kind", "Iron", 7, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with just the lone vertex selected. After the first row the undo below
        // has already restored it, and selecting it again leaves the count at 1.
        doc->SetVertexSelected(scene.lone, true, shapes);  // cleared by the call
        const int32_t entries = doc->history.count;
        doc->SelectByLabel(row.label, row.kind);
        EXPECT_EQ(doc->selectedInShapes, row.selected);
        EXPECT_FALSE(scene.lone->HasFlag(FlagShapeSelected));
        EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 0}));
        // One undo step gives the selection back.
        EXPECT_LE(doc->history.count, entries + 1);
        // A single step has to bring back the cleared vertex and remove what the label selected,
        // so clearing and selecting belong to one entry.
        ASSERT_TRUE(doc->Undo());
        EXPECT_TRUE(scene.lone->HasFlag(FlagShapeSelected));
        EXPECT_EQ(doc->selectedInShapes, (Counters{1, 0, 0}));
    }
}

TEST_F(SelectionTest, SelectByLabelInAViewIsASelectionOnlyOperation) {
    // The hook fills in the context and returns true, which moves SelectByLabel from the
    // automation selection to the view's selection.
    GetModelHooks().viewEditContext = [&](CModelDocImpl&, EditContext& c) {
        c = view;
        return true;
    };
    AddSelectionLabel(*doc, "Iron", LabelUsedByArea);
    scene.t.block->label = 0;
    doc->SelectByLabel("Iron", kObjectBlock);
    EXPECT_TRUE(scene.t.block->HasFlag(FlagSelected));
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 1}));
    ModelState* entry = doc->history.Newest();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->operation->GetName(), ModelResourceText(kSelectByLabelName));
    EXPECT_TRUE(entry->areasBefore.copies.empty());
    // The selection was empty beforehand, so the clear adds no flips and the block is the only
    // address in the list.
    EXPECT_EQ(entry->areaFlipsBefore.addresses, std::vector<maArea*>{scene.t.block});
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(scene.t.block->HasFlag(FlagSelected));
    EXPECT_EQ(doc->selectedInView, (Counters{0, 0, 0}));
}

// Copies name and kind into a string of its own, so the log does not depend on the label reference
// after Notify returns.
struct SelectionLabelLog : Observer<const TypedLabel&> {
    void Notify(const TypedLabel& label) override {
        seen.push_back(std::string(label.name) + "/" + std::to_string(label.kind));
    }
    std::vector<std::string> seen;
};

// An announcement needs a view context, an object that becomes selected, and a label on it. The
// block is picked through its child record, and the label announced is the block's own.
TEST_F(SelectionTest, SelectingInAViewAnnouncesTheObjectsLabel) {
    AddSelectionLabel(*doc, "Copper", LabelUsedByNode | LabelUsedByArea);
    scene.t.v[0]->label = 0;
    scene.t.block->label = 0;
    SelectionLabelLog log;
    doc->AddLabelObserver(&log);
    doc->SelectObject(kObjectVertex, scene.t.v[0], 1, view);    // announced
    doc->SelectObject(kObjectVertex, scene.t.v[0], 1, view);    // already selected
    doc->SelectObject(kObjectVertex, scene.t.v[0], 0, view);    // deselecting
    doc->SelectObject(kObjectEdge, scene.t.e[0], -1, view);     // no label
    doc->SelectObject(kObjectBlock, scene.holder, -1, view);    // through the child
    doc->SelectObject(kObjectVertex, scene.t.v[0], 1, shapes);  // automation: silent
    // Kind 2 is the vertex and kind 0 the block, in the order they were selected.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"Copper/2", "Copper/0"}));
    // The vertex was deselected again, while the unlabelled edge counts although it was not
    // announced. State -1 selected both the edge and the block, which were unselected before.
    EXPECT_EQ(doc->selectedInView, (Counters{0, 1, 1}));
    EXPECT_EQ(doc->selectedInShapes, (Counters{1, 0, 0}));
    // The observer is a local object, so it has to be removed before it goes out of scope; the
    // document outlives it.
    doc->RemoveLabelObserver(&log);
}

// ---------------------------------------------------------------------------
// Work marks

constexpr uint16_t kAB = FlagMarkA | FlagMarkB;
// As the SummariseMarks rows show, the first bit stands when at least one of the record's own
// vertices is marked, and the second when all of them are, mesher vertices aside. A record that
// moves whole has both.
constexpr uint16_t kAreaSummary = FlagAreaWork0400 | FlagAreaWork0800;

// The mark bits of a vertex or edge; areas also carry the two summary bits
// (which on a vertex are FlagUserSpacing and FlagIsolated).
uint16_t Marks(const maNode* v) { return v->flags & (FlagMark | kAB); }
uint16_t Marks(const maEdge* e) { return e->flags & (FlagMark | kAB); }
uint16_t Marks(const maArea* a) { return a->flags & (FlagMark | kAB | kAreaSummary); }

// The last argument chooses between setting FlagMark and clearing it on the vertices reached by
// the selection: selected vertices, ends of selected edges, and vertices of selected blocks. M
// stays unmarked because a chain counts only by its real ends.
TEST_F(SelectionTest, ForEachSelectedMarksTheVerticesOfTheSelection) {
    Chain c = MakeChain(*doc);
    scene.t.v[2]->flags |= FlagMesh;
    // A selected mesher vertex is marked; one on a selected block is not.
    scene.t.v[2]->flags |= FlagSelected;
    // Flag and counter are set by hand because SetVertexSelected refuses a mesher vertex. The two
    // must be changed together, as they are again further down.
    doc->selectedInView[0] = 1;
    doc->SetEdgeSelected(c.first, true, view);
    doc->SetBlockSelected(scene.t.block, true, view);
    ModelSelection::ForEachSelected(*doc, shapes, true);  // the other selection: nothing
    for (maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagMark));
    ModelSelection::ForEachSelected(*doc, view, true);
    EXPECT_TRUE(scene.t.v[0]->HasFlag(FlagMark));
    EXPECT_TRUE(scene.t.v[1]->HasFlag(FlagMark));
    EXPECT_TRUE(scene.t.v[2]->HasFlag(FlagMark));  // selected itself
    EXPECT_TRUE(scene.lone->HasFlag(FlagMark));    // inside the selected block
    EXPECT_TRUE(c.a->HasFlag(FlagMark));
    EXPECT_TRUE(c.b->HasFlag(FlagMark));
    EXPECT_FALSE(c.m->HasFlag(FlagMark));
    ModelSelection::ForEachSelected(*doc, view, false);
    for (maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagMark));

    // Only through the block, the mesher vertex stays unmarked.
    scene.t.v[2]->flags &= static_cast<uint16_t>(~FlagSelected);
    doc->selectedInView[0] = 0;
    ModelSelection::ForEachSelected(*doc, view, true);
    EXPECT_FALSE(scene.t.v[2]->HasFlag(FlagMark));
    EXPECT_TRUE(scene.t.v[0]->HasFlag(FlagMark));
}

// A mesher edge is left out when it is reached through the block's contour. The second piece of
// the chain is marked because selecting the first piece flagged it as well.
TEST_F(SelectionTest, MarkSelectedEdgesMarksSelectedAndBlockContourEdges) {
    Chain c = MakeChain(*doc);
    scene.t.e[1]->flags |= FlagMesh;
    doc->SetEdgeSelected(c.first, true, view);
    doc->SetBlockSelected(scene.t.block, true, view);
    ModelSelection::MarkSelectedEdges(*doc, view, true);
    EXPECT_TRUE(scene.t.e[0]->HasFlag(FlagMark));
    EXPECT_FALSE(scene.t.e[1]->HasFlag(FlagMark));  // a mesher edge of the contour
    EXPECT_TRUE(scene.t.e[2]->HasFlag(FlagMark));
    EXPECT_TRUE(c.first->HasFlag(FlagMark));
    EXPECT_TRUE(c.second->HasFlag(FlagMark));  // selected with its chain
    ModelSelection::MarkSelectedEdges(*doc, view, false);
    for (maEdge& e : doc->edges) EXPECT_FALSE(e.HasFlag(FlagMark));
}

// Marks also includes FlagMark, so a mark that Compute used on the way and did not take back would
// fail here too.
TEST_F(SelectionTest, NothingSelectedLeavesOnlyTheUnconditionalSteps) {
    SelectionMarks::Compute(*doc, view);
    for (maNode& v : doc->nodes) EXPECT_EQ(Marks(&v), 0) << doc->nodes.IndexOf(&v);
    for (maEdge& e : doc->edges) EXPECT_EQ(Marks(&e), 0);
    // The block got FlagMarkB and lost it at its unmarked vertices.
    EXPECT_EQ(Marks(scene.t.block), 0);
}

TEST_F(SelectionTest, AVertexSharedWithAnUnselectedEdgeDoesNotMoveWhole) {
    doc->SetEdgeSelected(scene.t.e[0], true, view);  // v0 -> v1
    SelectionMarks::Compute(*doc, view);
    // FlagMarkA alone means the vertex is touched by the selection; with FlagMarkB added it moves
    // whole. Both v[0] and v[1] also end a side that is not selected, so neither gets FlagMarkB,
    // though the edge between them does.
    EXPECT_EQ(Marks(scene.t.v[0]), FlagMarkA);
    EXPECT_EQ(Marks(scene.t.v[1]), FlagMarkA);
    EXPECT_EQ(Marks(scene.t.v[2]), 0);
    EXPECT_EQ(Marks(scene.lone), 0);
    EXPECT_EQ(Marks(scene.t.e[0]), kAB);
    EXPECT_EQ(Marks(scene.t.e[1]), FlagMarkA);  // touches the selection
    EXPECT_EQ(Marks(scene.t.e[2]), FlagMarkA);
    // The block: a vertex is marked, not every one.
    EXPECT_EQ(Marks(scene.t.block), FlagMarkA | FlagAreaWork0400);
    // Only the two mark bits are compared, so the holder's summary bits are left open here.
    EXPECT_EQ(Marks(scene.holder) & kAB, FlagMarkA);

    // The document's clear-marks keep none of them.
    doc->ClearNodeMarks();
    doc->ClearEdgeMarks();
    doc->ClearAreaMarks();
    for (maNode& v : doc->nodes) EXPECT_EQ(Marks(&v), 0);
    for (maEdge& e : doc->edges) EXPECT_EQ(Marks(&e), 0);
    for (maArea& a : doc->areas) EXPECT_EQ(Marks(&a), 0);
    EXPECT_TRUE(scene.t.e[0]->HasFlag(FlagSelected));  // the selection stays
}

// With the block selected no unselected neighbour holds anything back: corners, sides and the lone
// vertex all get both marks, and the child record gets the same marks as its block.
TEST_F(SelectionTest, ASelectedBlockMovesWholeWithItsIsolatedVertices) {
    doc->SetBlockSelected(scene.t.block, true, view);
    SelectionMarks::Compute(*doc, view);
    for (maNode* v : scene.t.v) EXPECT_EQ(Marks(v), kAB);
    EXPECT_EQ(Marks(scene.lone), kAB);
    for (maEdge* e : scene.t.e) EXPECT_EQ(Marks(e), kAB);
    EXPECT_EQ(Marks(scene.t.block), kAB | kAreaSummary);
    EXPECT_EQ(Marks(scene.holder), kAB | kAreaSummary);
    // The same selection seen from automation marks nothing.
    doc->ClearNodeMarks();
    // Everything is cleared before the second run, so a mark found afterwards could only come from
    // Compute with the other context.
    doc->ClearEdgeMarks();
    doc->ClearAreaMarks();
    SelectionMarks::Compute(*doc, shapes);
    for (maNode& v : doc->nodes) EXPECT_EQ(Marks(&v), 0);
}

// The record passed in decides first. Without FlagMarkA on it the result is 0 even with all
// corners marked; with both marks the result is whole even with no corner marked. Only FlagMarkA
// alone makes the record's own vertices matter.
TEST_F(SelectionTest, SummariseMarksLooksAtTheRecordsOwnVertices) {
    struct Row {
        const char* name;
        // Flags of the record passed to SummariseMarks; expected below is read from the block it
        // is called on.
        uint16_t top;
        std::array<bool, 3> marked;
        bool mesherV2;
        uint16_t expected;
    };
    const Row rows[] = {
        {"top unmarked", 0, {true, true, true}, false, 0},
        {"top whole", kAB, {false, false, false}, false, kAB | kAreaSummary},
        {"some marked", FlagMarkA, {true, false, false}, false, FlagMarkA | FlagAreaWork0400},
        {"all marked", FlagMarkA, {true, true, true}, false, FlagMarkA | kAreaSummary},
        {"none marked", FlagMarkA, {false, false, false}, false, FlagMarkA},
        {"unmarked one is a mesher vertex",
         FlagMarkA,
         {true, true, false},
         true,
         FlagMarkA | kAreaSummary},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 3; ++i) {
            // Clears FlagMarkA and FlagMesh left by the row before and keeps the other bits, then
            // marks the corner if the row asks for it.
            scene.t.v[i]->flags = static_cast<uint16_t>(
                (scene.t.v[i]->flags & ~(FlagMarkA | FlagMesh)) | (row.marked[i] ? FlagMarkA : 0));
        }
        if (row.mesherV2) scene.t.v[2]->flags |= FlagMesh;
        // A free-standing record outside the pool; only its flags are set.
        maArea top;
        top.flags = row.top;
        scene.t.block->flags &= static_cast<uint16_t>(~(kAB | kAreaSummary));
        scene.t.block->SummariseMarks(&top);
        EXPECT_EQ(Marks(scene.t.block), row.expected);
    }
    // A lone-vertex record looks at its vertex.
    maArea top;
    top.flags = FlagMarkA;
    scene.lone->flags |= FlagMarkA;
    scene.holder->SummariseMarks(&top);
    EXPECT_EQ(Marks(scene.holder), FlagMarkA | kAreaSummary);
    scene.lone->flags &= static_cast<uint16_t>(~FlagMarkA);
    // The holder still carries both summary bits from the call before, so SummariseMarks has to
    // drop them itself and not merely add bits.
    scene.holder->SummariseMarks(&top);
    EXPECT_EQ(Marks(scene.holder), FlagMarkA);
}

// The first argument holds the bits to set and the second the bits to clear: (FlagMarkA,
// FlagMarkB) turns B into A, and (0, kAB) removes both. A hole or lone-node record is passed over
// in favour of the area that owns it.
TEST_F(SelectionTest, MaskingTheAreasAroundAVertex) {
    maArea* region = Region(*doc);
    // v0 lies between the block and the unbounded region (its hole record's
    // owner).
    scene.t.v[0]->MaskAreasAround(FlagMarkB, 0);
    EXPECT_TRUE(scene.t.block->HasFlag(FlagMarkB));
    EXPECT_TRUE(region->HasFlag(FlagMarkB));
    EXPECT_FALSE(scene.t.hole->HasFlag(FlagMarkB));
    scene.t.v[0]->MaskAreasAround(FlagMarkA, FlagMarkB);
    EXPECT_EQ(scene.t.block->flags & kAB, FlagMarkA);
    EXPECT_EQ(region->flags & kAB, FlagMarkA);
    // An isolated vertex reaches the block of its holder.
    scene.lone->MaskAreasAround(0, kAB);
    EXPECT_EQ(scene.t.block->flags & kAB, 0);
    // The lone vertex lies inside the block and does not border the unbounded region, so the
    // region keeps its mark.
    EXPECT_EQ(region->flags & kAB, FlagMarkA);
    EXPECT_FALSE(scene.holder->HasFlag(FlagMarkA));

    // A meshed block with FlagMarkB marks its vertices.
    scene.lone->MarkByMeshedArea();
    EXPECT_FALSE(scene.lone->HasFlag(FlagMarkA));
    scene.t.block->flags |= FlagMesh | FlagMarkB;
    scene.lone->MarkByMeshedArea();
    EXPECT_TRUE(scene.lone->HasFlag(FlagMarkA));
    scene.t.v[1]->MarkByMeshedArea();
    EXPECT_TRUE(scene.t.v[1]->HasFlag(FlagMarkA));
    scene.t.block->flags &= static_cast<uint16_t>(~FlagMarkB);
    // The vertex was marked by the call before. Losing the mark now shows that the method works
    // out FlagMarkA anew each time instead of only adding it.
    scene.t.v[1]->MarkByMeshedArea();
    EXPECT_FALSE(scene.t.v[1]->HasFlag(FlagMarkA));
}

// Both pieces must give the same answer, since each looks past M to A and B. With only A marked,
// second has no marked vertex of its own, M and B being unmarked, and still gets FlagMarkA.
TEST_F(SelectionTest, MarkAFromEndsFollowsTheChainToTheRealEnds) {
    Chain c = MakeChain(*doc);
    struct Row {
        const char* name;
        bool a, b;
        bool first, second;
    };
    const Row rows[] = {
        {"no end marked", false, false, false, false},
        {"start marked", true, false, true, true},
        {"end marked", false, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces only FlagMarkA on the two real ends; M is never marked, so a result can come
        // only from following the chain.
        c.a->flags = static_cast<uint16_t>((c.a->flags & ~FlagMarkA) | (row.a ? FlagMarkA : 0));
        c.b->flags = static_cast<uint16_t>((c.b->flags & ~FlagMarkA) | (row.b ? FlagMarkA : 0));
        // Set beforehand so that the last check can show MarkAFromEnds removing FlagMarkB, whether
        // or not an end is marked.
        c.first->flags |= FlagMarkB;
        c.first->MarkAFromEnds();
        c.second->MarkAFromEnds();
        EXPECT_EQ(c.first->HasFlag(FlagMarkA), row.first);
        EXPECT_EQ(c.second->HasFlag(FlagMarkA), row.second);
        EXPECT_FALSE(c.first->HasFlag(FlagMarkB));
    }
}

}  // namespace
