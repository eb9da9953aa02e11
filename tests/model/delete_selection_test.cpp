// Deleting the selection: dissolved vertices, dependent edges, merged
// blocks, the question before unselected objects go, and undo.

#include "model/delete_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "model/model_records.h"
#include "platform/document.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using model_edit_test::Blocks;
using model_edit_test::Edge;
using model_edit_test::EdgeBetween;
using model_edit_test::kPi;
using model_edit_test::Polygon;
using model_edit_test::TwoBlocks;
using model_edit_test::Vertex;
using model_edit_test::VertexAt;

// Comparing the text of the faults with an empty string makes a failure show what is wrong with
// the map, at the line of the test that used the macro.
#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(FaultText(PlanarMapFaults(doc)), "")

// The automation selection, no question, no operation of its own.
EditContext Quiet() { return ViewContext(); }

// An interactive context: asks, and opens its own operation.
EditContext Asking() {
    EditContext c = ViewContext();
    c.interactive = 1;
    return c;
}

// Counts the questions and answers them.
struct Answering {
    // While the object lives, the global hook holds its address, so it must stay where it was
    // created. It also checks that the question is the expected yes/no one.
    int asked = 0;
    explicit Answering(int answer) {
        GetModelHooks().messageBox = [this, answer](int id, const std::string&, int buttons) {
            EXPECT_EQ(id, 103);
            EXPECT_EQ(buttons, kMessageYesNo);
            ++asked;
            return answer;
        };
    }
    // The hook is global and outlives the test; left in place it would call into a destroyed
    // object.
    ~Answering() { GetModelHooks().messageBox = nullptr; }
};

// Deletes in a quiet context inside one operation, checks the map, then
// undo (byte for byte) and redo.
void DeleteAndCheck(CModelDocImpl& doc, const std::function<void()>& select) {
    // The selection is made before the snapshot is taken, so undo has to bring back the selection
    // along with the deleted objects.
    select();
    const std::string before = Snapshot(doc);
    InOperation(doc, Quiet(), [&] { doc.DeleteSelection(Quiet()); });
    EXPECT_SOUND_MAP(doc);
    const std::string after = Snapshot(doc);
    // A deletion that did nothing would pass the undo comparison trivially, so the two states must
    // differ.
    ASSERT_NE(before, after);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Snapshot(doc), before);
    EXPECT_SOUND_MAP(doc);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(Snapshot(doc), after);
}

// ---------------------------------------------------------------------------
// Dissolving

TEST(DeleteSelection, CollinearVertexDissolves) {
    // The vertex at (1, 0) lies on the straight line from (0, 0) to (3, 0). Deleting it joins its
    // two edges into one instead of removing them.
    auto doc = NewModel();
    maNode* a = Vertex(*doc, 0, 0);
    maNode* m = Vertex(*doc, 1, 0);
    maNode* b = Vertex(*doc, 3, 0);
    Edge(*doc, a, m);
    Edge(*doc, m, b);
    Answering answers(IDYES);
    DeleteAndCheck(*doc, [&] { doc->SetVertexSelected(m, true, Quiet()); });
    EXPECT_EQ(doc->edges.GetCount(), 1);
    EXPECT_EQ(doc->nodes.GetCount(), 2);
    EXPECT_NE(EdgeBetween(*doc, a, b), nullptr);
    EXPECT_FALSE(EdgeBetween(*doc, a, b)->IsArc());
    EXPECT_EQ(answers.asked, 0);
    // The dissolved vertex was the only selected object, so the selection counters must all return
    // to zero.
    EXPECT_EQ(doc->selectedInShapes, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(DeleteSelection, CollinearVertexOfABlockSideDissolvesKeepingTheBlock) {
    auto doc = NewModel();
    // The second corner lies in the middle of the lower side. Without it the block is still the 4
    // by 2 rectangle with an area of 8, and its five edges become four.
    Polygon(*doc, {{0, 0}, {1, 0}, {4, 0}, {4, 2}, {0, 2}});
    DeleteAndCheck(*doc, [&] { doc->SetVertexSelected(VertexAt(*doc, 1, 0), true, Quiet()); });
    ASSERT_EQ(Blocks(*doc).size(), 1u);
    EXPECT_NEAR(BlockArea(*Blocks(*doc)[0]), 8.0, 1e-6);
    EXPECT_EQ(doc->edges.GetCount(), 4);
}

TEST(DeleteSelection, ArcsThatContinueEachOtherMergeOrGo) {
    struct Row {
        const char* name;
        double first, second;  // sweeps of the two arcs around the vertex
        bool dissolves;
    };
    // The limit for the joined sweep lies at 1.9 pi: twice 0.94 pi is 1.88 pi and still merges,
    // while twice 0.96 pi is 1.92 pi and does not.
    const Row rows[] = {
        {"half circle from two quarters", kPi / 2, kPi / 2, true},
        {"sum just below 1.9 pi", 0.94 * kPi, 0.94 * kPi, true},
        {"sum above 1.9 pi", 0.96 * kPi, 0.96 * kPi, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        // Vertices on the unit circle at 0, first, first + second.
        maNode* a = Vertex(*doc, 1, 0);
        maNode* m = Vertex(*doc, std::cos(row.first), std::sin(row.first));
        const double end = row.first + row.second;
        maNode* b = Vertex(*doc, std::cos(end), std::sin(end));
        Edge(*doc, a, m, row.first);
        Edge(*doc, m, b, row.second);
        ASSERT_EQ(doc->edges.GetCount(), 2);
        Answering answers(IDYES);
        // The position is copied now, because the vertex must not be read after its deletion.
        const FloatPoint at = m->Point();
        doc->SetVertexSelected(m, true, Asking());
        doc->DeleteSelection(Asking());
        EXPECT_SOUND_MAP(*doc);
        EXPECT_EQ(VertexAt(*doc, at.x, at.y), nullptr);
        if (row.dissolves) {
            EXPECT_EQ(answers.asked, 0);
            ASSERT_EQ(doc->edges.GetCount(), 1);
            const maEdge& merged = *doc->edges.begin();
            // The merged arc sweeps the sum of both parts and stays on the unit circle about the
            // origin.
            EXPECT_NEAR(merged.SweepAngle(), end, 1e-5);
            EXPECT_NEAR(merged.radius, 1.0, 1e-5);
            EXPECT_NEAR(merged.centreX, 0.0, 1e-5);
            EXPECT_NEAR(merged.centreY, 0.0, 1e-5);
        } else {
            // Both arcs go, after the question, with their lone ends.
            EXPECT_EQ(answers.asked, 1);
            EXPECT_EQ(doc->edges.GetCount(), 0);
            EXPECT_EQ(doc->nodes.GetCount(), 0);
        }
        // The interactive deletion is one undoable step of its own.
        ASSERT_TRUE(doc->Undo());
        // The test opened no operation itself, so this single Undo shows that the interactive
        // deletion opened one.
        EXPECT_EQ(doc->edges.GetCount(), 2);
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(DeleteSelection, DissolvingNeedsCompatibleEdges) {
    struct Row {
        const char* name;
        FloatPoint far;    // the second edge's far end, from (1, 0)
        bool labelSecond;  // the second edge gets a label
    };
    // In the first row the second edge turns off by 45 degrees towards (2, 1). In the second row
    // the edges lie in line and only the label on one of them stands in the way.
    const Row rows[] = {
        {"bent", {2, 1}, false},
        {"different labels", {2, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maNode* a = Vertex(*doc, 0, 0);
        maNode* m = Vertex(*doc, 1, 0);
        maNode* b = Vertex(*doc, row.far.x, row.far.y);
        Edge(*doc, a, m);
        Edge(*doc, m, b);
        if (row.labelSecond) {
            std::strcpy(doc->labels.NewLabel()->name, "wire");
            // The label just created is the first one in the model, so its index is 0.
            EdgeBetween(*doc, m, b)->label = 0;
        }
        ModelDragMarks marks(*doc, Quiet());
        // The decision is asked for directly here and then confirmed below by what the deletion
        // does.
        EXPECT_FALSE(marks.CanDissolve(m, doc->tolerance));
        // Deleted instead, with both edges and the ends left alone.
        DeleteAndCheck(*doc, [&] { doc->SetVertexSelected(m, true, Quiet()); });
        EXPECT_EQ(doc->edges.GetCount(), 0);
        EXPECT_EQ(doc->nodes.GetCount(), 0);
    }
}

// ---------------------------------------------------------------------------
// Deleting

TEST(DeleteSelection, DeletingAnEdgeMergesTheBlocks) {
    // The two blocks share the side from (2, 0) to (2, 2). Removing it leaves a single block whose
    // area is the sum of both, 8, and six of the seven edges.
    auto doc = TwoBlocks();
    maEdge* middle = EdgeBetween(*doc, VertexAt(*doc, 2, 0), VertexAt(*doc, 2, 2));
    DeleteAndCheck(*doc, [&] { doc->SetEdgeSelected(middle, true, Quiet()); });
    ASSERT_EQ(Blocks(*doc).size(), 1u);
    EXPECT_NEAR(BlockArea(*Blocks(*doc)[0]), 8.0, 1e-6);
    // The ends keep their other edges.
    EXPECT_EQ(doc->nodes.GetCount(), 6);
    EXPECT_EQ(doc->edges.GetCount(), 6);
}

TEST(DeleteSelection, DeletedVertexTakesItsEdgesAfterTheQuestion) {
    struct Row {
        const char* name;
        int answer;
        bool deleted;
    };
    const Row rows[] = {{"yes", IDYES, true}, {"no", IDNO, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = TwoBlocks();
        maNode* t = VertexAt(*doc, 2, 0);
        doc->SetVertexSelected(t, true, Asking());
        // Taken after the selection was made, so that the answer "no" is also shown to leave the
        // selection in place.
        const std::string before = Snapshot(*doc);
        Answering answers(row.answer);
        doc->DeleteSelection(Asking());
        EXPECT_EQ(answers.asked, 1);
        EXPECT_SOUND_MAP(*doc);
        if (!row.deleted) {
            // Nothing changed, the selection included.
            EXPECT_EQ(Snapshot(*doc), before);
            continue;
        }
        // Three edges meet at (2, 0), so four of seven remain, and five of six vertices. Each
        // block loses part of its contour, which leaves no block at all.
        EXPECT_EQ(doc->edges.GetCount(), 4);
        EXPECT_EQ(doc->nodes.GetCount(), 5);
        EXPECT_TRUE(Blocks(*doc).empty());
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(doc->edges.GetCount(), 7);
        EXPECT_EQ(Blocks(*doc).size(), 2u);
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(DeleteSelection, FarVerticesLeftAloneGoUnlessLabelledOrSpaced) {
    auto doc = NewModel();
    maNode* centre = Vertex(*doc, 0, 0);
    maNode* plain = Vertex(*doc, 1, 0);
    maNode* labelled = Vertex(*doc, 0, 1);
    maNode* spaced = Vertex(*doc, -1, -1);
    // Three edges run from the centre like a star, so deleting the centre leaves each far vertex
    // without an edge. Only the one with neither label nor spacing goes too.
    for (maNode* far : {plain, labelled, spaced}) Edge(*doc, centre, far);
    std::strcpy(doc->labels.NewLabel()->name, "pin");
    labelled->label = 0;
    spaced->flags |= FlagUserSpacing;
    spaced->spacing = 0.1f;
    DeleteAndCheck(*doc, [&] { doc->SetVertexSelected(centre, true, Quiet()); });
    EXPECT_EQ(doc->edges.GetCount(), 0);
    EXPECT_EQ(doc->nodes.GetCount(), 2);
    EXPECT_EQ(VertexAt(*doc, 1, 0), nullptr);
    EXPECT_EQ(VertexAt(*doc, 0, 1), labelled);
    EXPECT_EQ(VertexAt(*doc, -1, -1), spaced);
    EXPECT_TRUE(labelled->HasFlag(FlagIsolated));
    EXPECT_TRUE(spaced->HasFlag(FlagIsolated));
    // The surviving vertex still uses the label, so its record must stay.
    EXPECT_EQ(doc->labels.GetCount(), 1);
}

TEST(DeleteSelection, IsolatedVertexGoesWithItsRecordWithoutAQuestion) {
    auto doc = TwoBlocks();
    maNode* lone = Vertex(*doc, 1, 1);
    // The lone vertex inside the left block has a record of its own among the areas, so the count
    // must drop by exactly one.
    const int areasBefore = doc->areas.GetCount();
    // With the answer "no", an unexpected question would also stop the deletion, and the checks
    // below would fail.
    Answering answers(IDNO);
    doc->SetVertexSelected(lone, true, Asking());
    doc->DeleteSelection(Asking());
    EXPECT_EQ(answers.asked, 0);
    EXPECT_EQ(VertexAt(*doc, 1, 1), nullptr);
    EXPECT_EQ(doc->areas.GetCount(), areasBefore - 1);
    EXPECT_SOUND_MAP(*doc);
}

TEST(DeleteSelection, SelectedBlockTakesItsContourAndLoneVertices) {
    auto doc = TwoBlocks();
    Vertex(*doc, 1, 1);
    Vertex(*doc, 3, 1);
    maArea* left = nullptr;
    for (maArea* b : Blocks(*doc)) {
        // The left block is found by a point inside it; (1, 0.5) avoids the lone vertex at (1, 1).
        if (b->Locate(FloatPoint{1, 0.5f}) == 2) left = b;
    }
    ASSERT_NE(left, nullptr);
    DeleteAndCheck(*doc, [&] { doc->SetBlockSelected(left, true, Quiet()); });
    EXPECT_TRUE(Blocks(*doc).empty());
    // The four contour edges go, including the side shared with the right block, which is thereby
    // opened and vanishes as a block. The lone vertex at (3, 1) stays, and (2, 0) keeps its edge
    // to the right.
    EXPECT_EQ(doc->edges.GetCount(), 3);
    EXPECT_EQ(VertexAt(*doc, 1, 1), nullptr);
    EXPECT_NE(VertexAt(*doc, 3, 1), nullptr);
    EXPECT_EQ(VertexAt(*doc, 0, 0), nullptr);
    EXPECT_NE(VertexAt(*doc, 2, 0), nullptr);
}

TEST(DeleteSelection, QuietContextNeverAsksNorOpensAnOperation) {
    auto doc = TwoBlocks();
    Answering answers(IDNO);
    const int entries = doc->history.count;
    doc->SetVertexSelected(VertexAt(*doc, 2, 0), true, Quiet());
    // A quiet context leaves the operation to its caller, so the test opens one. The history must
    // then grow by exactly one entry; a second operation inside would add another.
    doc->BeginOperation(Op(), Quiet());
    doc->DeleteSelection(Quiet());
    doc->EndOperation();
    EXPECT_EQ(answers.asked, 0);
    EXPECT_EQ(doc->edges.GetCount(), 4);
    EXPECT_EQ(doc->history.count, entries + 1);
}

}  // namespace
