#include "model/spacing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/spacing_calc.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace ModelSpace;
using namespace ModelOnlySpace;
using undo_test::AddTriangle;
using undo_test::NewModel;
using undo_test::Op;
using undo_test::Snapshot;
using undo_test::Triangle;

// The automation context (no owner): FlagShapeSelected, not merged.
EditContext ShapeContext() {
    EditContext c;
    c.grouping = 1;
    return c;
}

// A view's context. The owner is only compared with null on these paths.
EditContext OwnerContext() {
    alignas(16) static char fakeView[16];
    EditContext c = ShapeContext();
    c.owner = reinterpret_cast<CModelView*>(fakeView);
    return c;
}

struct LabelRecorder : Observer<const TypedLabel&> {
    struct Event {
        std::string name;
        int32_t kind;
        int32_t flag;
    };
    std::vector<Event> events;
    void Notify(const TypedLabel& label) override {
        events.push_back({label.name, label.kind, label.flag});
    }
};

class SpacingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        doc = NewModel();
        t = AddTriangle(*doc, 0.0f, 0.0f, 1.0f);  // A(0,0) B(1,0) C(0,1)
        doc->labelObservers.Add(&recorder);
        spacingPasses = 0;
        GetModelHooks().showStatusMessage = [this](std::string_view text) {
            if (!text.empty()) ++spacingPasses;
        };
    }
    void TearDown() override {
        doc->labelObservers.Remove(&recorder);
        GetModelHooks().showStatusMessage = nullptr;
    }
    void Select(maNode* v, const EditContext& c) { doc->SetVertexSelected(v, true, c); }

    std::unique_ptr<CModelDocImpl> doc;
    Triangle t;
    LabelRecorder recorder;
    int spacingPasses = 0;
};

// ---------------------------------------------------------------------------
// Length units

TEST(LengthUnits, FactorsAreExact) {
    struct Row {
        const char* name;
        int32_t unit;
        double metres;
    };
    const Row rows[] = {
        {"metre", 0, 1.0},          {"millimetre", 1, 0.001}, {"centimetre", 2, 0.01},
        {"kilometre", 3, 1000.0},   {"inch", 4, 0.0254},      {"foot", 5, 0.3048},
        {"mile", 6, 1609.0},        {"micrometre", 7, 1e-06}, {"below the table", -1, 1.0},
        {"past the table", 8, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LengthUnitFactor(row.unit), row.metres);
        auto doc = NewModel();
        doc->coordinates.lengthUnit = row.unit;
        EXPECT_DOUBLE_EQ(ToDisplayLength(*doc, 2.5 * row.metres), 2.5);
        EXPECT_DOUBLE_EQ(ToModelLength(*doc, 2.5), 2.5 * row.metres);
    }
}

// ---------------------------------------------------------------------------
// Spacing of the selection

TEST_F(SpacingTest, SelectionSpacingByState) {
    struct Vertex {
        bool selected;
        bool user;
        float spacing;
    };
    struct Row {
        const char* name;
        int32_t unit;
        Vertex v[3];
        double expected;
    };
    const Row rows[] = {
        {"nothing selected", 0, {{false, true, 0.5f}, {false, false, 0}, {false, false, 0}}, -3},
        {"one user spacing in mm",
         1,
         {{true, true, 0.5f}, {false, false, 0}, {false, false, 0}},
         500.0},
        {"equal user spacings in cm",
         2,
         {{true, true, 0.25f}, {true, true, 0.25f}, {false, false, 0}},
         25.0},
        {"user spacings differ",
         0,
         {{true, true, 0.25f}, {true, true, 0.5f}, {true, true, 0.25f}},
         -1},
        {"mixed", 0, {{true, true, 0.25f}, {true, false, 0.25f}, {false, false, 0}}, -2},
        {"none with user spacing",
         0,
         {{true, false, 0.1f}, {true, false, 0.3f}, {false, true, 1}},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        doc->coordinates.lengthUnit = row.unit;
        for (int i = 0; i < 3; ++i) {
            t.v[i]->spacing = row.v[i].spacing;
            if (row.v[i].user) t.v[i]->flags |= FlagUserSpacing;
            if (row.v[i].selected) Select(t.v[i], ShapeContext());
        }
        const auto counters = doc->selectedInShapes;
        EXPECT_DOUBLE_EQ(doc->GetSelectionSpacing(ShapeContext()), row.expected);
        // The query leaves the selection alone, so that a following set
        // acts on it.
        EXPECT_EQ(doc->selectedInShapes, counters);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.v[i]->HasFlag(FlagShapeSelected), row.v[i].selected);
        }
        TearDown();
    }
}

TEST_F(SpacingTest, SetSelectionSpacingTable) {
    struct Row {
        const char* name;
        int32_t unit;
        float spacing;  // of A before
        bool user;      // of A before
        double value;   // in display units
        float expectedSpacing;
        bool expectedUser;
        bool recomputed;  // the free vertices were computed again
        bool modified;
    };
    const Row rows[] = {
        {"new user spacing in mm", 1, 0.0f, false, 200.0, 0.2f, true, true, true},
        {"same value only makes it a user spacing", 0, 0.2f, false, 0.20001, 0.20001f, true, false,
         true},
        {"zero on a free vertex changes nothing", 0, 0.3f, false, 0.0, 0.3f, false, false, false},
        {"negative keeps the value", 0, 0.3f, false, -1.0, 0.3f, true, false, true},
        {"new value for a user spacing", 2, 0.3f, true, 50.0, 0.5f, true, true, true},
        {"just outside the agreement", 0, 0.2f, false, 0.20003, 0.20003f, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        doc->coordinates.lengthUnit = row.unit;
        maNode* a = t.v[0];
        a->spacing = row.spacing;
        if (row.user) a->flags |= FlagUserSpacing;
        t.v[1]->spacing = 0.7f;
        t.v[2]->spacing = 0.7f;
        Select(a, ShapeContext());
        doc->topologyChanged = false;
        doc->SetModifiedFlag(false);
        doc->SetSelectionSpacing(row.value, ShapeContext());
        EXPECT_FLOAT_EQ(a->spacing, row.expectedSpacing);
        EXPECT_EQ(a->HasFlag(FlagUserSpacing), row.expectedUser);
        EXPECT_EQ(spacingPasses, row.recomputed ? 1 : 0);
        // Recomputed, B and C (free, A their one given neighbour) take A's.
        const float other =
            row.recomputed ? static_cast<float>(RoundToSignificant(row.expectedSpacing, 4)) : 0.7f;
        EXPECT_FLOAT_EQ(t.v[1]->spacing, other);
        EXPECT_FLOAT_EQ(t.v[2]->spacing, other);
        EXPECT_EQ(doc->IsModified(), row.modified);
        for (const maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagMark));
        TearDown();
    }
}

TEST_F(SpacingTest, RemovingAUserSpacingRecomputesTheVertex) {
    t.v[0]->flags |= FlagUserSpacing;
    t.v[0]->spacing = 0.3f;
    t.v[1]->flags |= FlagUserSpacing;
    t.v[1]->spacing = 0.1f;
    Select(t.v[0], ShapeContext());
    doc->SetSelectionSpacing(0.0, ShapeContext());
    EXPECT_FALSE(t.v[0]->HasFlag(FlagUserSpacing));
    // A and C are free; B's 0.1 is the only given spacing.
    EXPECT_FLOAT_EQ(t.v[0]->spacing, 0.1f);
    EXPECT_FLOAT_EQ(t.v[2]->spacing, 0.1f);
}

TEST_F(SpacingTest, SelectedEdgeSetsItsEnds) {
    doc->SetEdgeSelected(t.e[0], true, ShapeContext());  // A -> B
    doc->SetSelectionSpacing(0.4, ShapeContext());
    EXPECT_TRUE(t.v[0]->HasFlag(FlagUserSpacing));
    EXPECT_TRUE(t.v[1]->HasFlag(FlagUserSpacing));
    EXPECT_FALSE(t.v[2]->HasFlag(FlagUserSpacing));
    EXPECT_FLOAT_EQ(t.v[2]->spacing, 0.4f);
}

TEST_F(SpacingTest, SpacingChangeUndoesAndRedoes) {
    Select(t.v[0], ShapeContext());
    const std::string before = Snapshot(*doc);
    doc->BeginOperation(Op("Spacing"), ShapeContext());
    doc->SetSelectionSpacing(0.25, ShapeContext());
    doc->EndOperation();
    const std::string after = Snapshot(*doc);
    EXPECT_FLOAT_EQ(t.v[1]->spacing, 0.25f);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Snapshot(*doc), after);
}

// ---------------------------------------------------------------------------
// Labels

TEST_F(SpacingTest, FindAndCreateLabels) {
    const int32_t steel = doc->NewLabel("Steel");
    const int32_t lower = doc->NewLabel("steel");
    const int32_t longName = doc->NewLabel("ABCDEFGHIJKLMNOPQRST");  // 20 characters
    EXPECT_NE(steel, lower);
    EXPECT_EQ(doc->FindLabel("Steel"), steel);
    EXPECT_EQ(doc->FindLabel("steel"), lower);
    EXPECT_EQ(doc->FindLabel("STEEL"), -1);
    EXPECT_EQ(doc->FindLabel(""), -1);
    EXPECT_STREQ(doc->LabelAt(longName)->name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(doc->FindLabel("ABCDEFGHIJKLMNOP"), longName);
    // A long name finds the label it made before instead of making another.
    EXPECT_EQ(doc->FindOrAddLabel("ABCDEFGHIJKLMNOPQRST"), longName);
    EXPECT_EQ(doc->FindOrAddLabel(""), -1);
    const int32_t copper = doc->FindOrAddLabel("Copper");
    EXPECT_EQ(doc->FindOrAddLabel("Copper"), copper);
    EXPECT_EQ(doc->labels.GetCount(), 4);
    // A duplicate name: the first label in pool order wins.
    const int32_t again = doc->NewLabel("Steel");
    EXPECT_NE(again, steel);
    EXPECT_EQ(doc->FindLabel("Steel"), steel);
}

TEST_F(SpacingTest, LabelNamesOfRecords) {
    const int32_t air = doc->NewLabel("Air");
    t.v[0]->label = static_cast<int16_t>(air);
    t.e[0]->label = static_cast<int16_t>(air);
    t.block->label = static_cast<int16_t>(air);
    t.v[1]->label = 999;  // names no label
    EXPECT_STREQ(doc->NodeLabelName(t.v[0]), "Air");
    EXPECT_STREQ(doc->EdgeLabelName(t.e[0]), "Air");
    EXPECT_STREQ(doc->AreaLabelName(t.block), "Air");
    EXPECT_EQ(doc->NodeLabelName(t.v[1]), nullptr);
    EXPECT_EQ(doc->NodeLabelName(t.v[2]), nullptr);
    EXPECT_EQ(doc->NodeLabelName(nullptr), nullptr);
    EXPECT_EQ(doc->EdgeLabelName(nullptr), nullptr);
    EXPECT_EQ(doc->AreaLabelName(nullptr), nullptr);
}

// Saving deletes unused labels and squeezes the rest. A record the usage
// count passes over (here edges that end at a mesh vertex, which a damaged
// file can make) must follow: it loses a label that goes, and still names
// its own label after that label moved.
TEST_F(SpacingTest, SavingKeepsTheLabelsOfUncountedRecordsRight) {
    const int32_t gone = doc->NewLabel("Gone");
    const int32_t kept = doc->NewLabel("Kept");
    ASSERT_EQ(gone, 0);
    ASSERT_EQ(kept, 1);
    t.e[0]->label = static_cast<int16_t>(gone);  // named only by an uncounted edge
    t.e[1]->label = static_cast<int16_t>(kept);
    t.block->label = static_cast<int16_t>(kept);  // a counted user keeps it
    for (int i : {0, 1}) t.e[i]->End()->flags |= FlagMesh;
    doc->PrepareForSave();
    ASSERT_EQ(doc->labels.GetCount(), 1);
    EXPECT_EQ(t.e[0]->label, -1) << "its label went";
    EXPECT_EQ(doc->EdgeLabelName(t.e[1]) != nullptr ? std::string(doc->EdgeLabelName(t.e[1])) : "",
              "Kept");
    EXPECT_STREQ(doc->AreaLabelName(t.block), "Kept");
}

TEST_F(SpacingTest, AnyLabelledByKind) {
    struct Row {
        const char* name;
        int labelled;  // 4 vertex, 2 edge, 1 area record (a child counts)
        int mask;
        bool expected;
    };
    const Row rows[] = {
        {"nothing labelled", 0, 7, false},    {"vertex", 4, 4, true},
        {"vertex, asked edges", 4, 3, false}, {"edge", 2, 2, true},
        {"hole record", 1, 1, true},          {"mask 0", 7, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.labelled & 4) t.v[2]->label = 0;
        if (row.labelled & 2) t.e[1]->label = 0;
        if (row.labelled & 1) t.hole->label = 0;
        EXPECT_EQ(doc->AnyLabelled(row.mask), row.expected);
        TearDown();
    }
}

TEST_F(SpacingTest, SetNodeLabelKeepsUsageAndSendsEvents) {
    Select(t.v[0], ShapeContext());
    Select(t.v[1], ShapeContext());
    doc->SetNodeLabel("  Iron core  ", ShapeContext());
    const int32_t iron = doc->FindLabel("Iron core");
    ASSERT_NE(iron, -1);
    EXPECT_EQ(t.v[0]->label, iron);
    EXPECT_EQ(t.v[1]->label, iron);
    EXPECT_EQ(t.v[2]->label, -1);
    EXPECT_TRUE(doc->LabelAt(iron)->HasFlag(LabelUsedByNode));
    EXPECT_FALSE(doc->LabelAt(iron)->HasFlag(LabelUsedByEdge));
    EXPECT_TRUE(doc->IsModified());
    // No former label: one use event for the new label, flag 2; no
    // announcement without an owner.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].name, "Iron core");
    EXPECT_EQ(recorder.events[0].kind, kLabelKindNode);
    EXPECT_EQ(recorder.events[0].flag, kLabelUseEventFlag);

    // Relabel one vertex through a view: the former label is reported for
    // it, the new one used and announced.
    recorder.events.clear();
    doc->SetVertexSelected(t.v[0], true, OwnerContext());
    doc->SetNodeLabel("Air", OwnerContext());
    const int32_t air = doc->FindLabel("Air");
    EXPECT_EQ(t.v[0]->label, air);
    EXPECT_TRUE(doc->LabelAt(iron)->HasFlag(LabelUsedByNode));  // B still has it
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].name, "Iron core");
    EXPECT_EQ(recorder.events[1].name, "Air");
    EXPECT_EQ(recorder.events[1].flag, 2);
    EXPECT_EQ(recorder.events[2].name, "Air");
    EXPECT_EQ(recorder.events[2].flag, 1);

    // An empty name removes the labels of the selection.
    recorder.events.clear();
    doc->SetNodeLabel("   ", ShapeContext());
    EXPECT_EQ(t.v[0]->label, -1);
    EXPECT_EQ(t.v[1]->label, -1);
    EXPECT_FALSE(doc->LabelAt(iron)->HasFlag(LabelUsedByNode));
    EXPECT_FALSE(doc->LabelAt(air)->HasFlag(LabelUsedByNode));
    ASSERT_EQ(recorder.events.size(), 2u);  // the former labels of A and B
    EXPECT_EQ(recorder.events[0].name, "Air");
    EXPECT_EQ(recorder.events[1].name, "Iron core");
}

TEST_F(SpacingTest, SetLabelIgnoresNullNameAndEmptySelection) {
    doc->SetNodeLabel("Steel", ShapeContext());  // nothing selected
    Select(t.v[0], ShapeContext());
    doc->SetNodeLabel(nullptr, ShapeContext());
    doc->SetEdgeLabel("Steel", ShapeContext());  // no edge selected
    EXPECT_EQ(doc->labels.GetCount(), 0);
    EXPECT_EQ(t.v[0]->label, -1);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SpacingTest, LongNameIsCutTo16Characters) {
    Select(t.v[0], ShapeContext());
    doc->SetNodeLabel("Transformer steel", ShapeContext());  // 17 characters
    EXPECT_STREQ(doc->NodeLabelName(t.v[0]), "Transformer stee");
}

TEST_F(SpacingTest, AreaLabelFollowsMeshedPieces) {
    // A meshed block with two mesher pieces after it.
    maArea* piece1 = doc->areas.NewArea();
    maArea* piece2 = doc->areas.NewArea();
    t.block->flags |= FlagMesh;
    t.block->next = piece1;
    piece1->flags |= FlagMesh;
    piece1->parent = t.block;
    piece1->next = piece2;
    piece2->parent = t.block;
    doc->SetBlockSelected(t.block, true, ShapeContext());
    doc->SetAreaLabel("Coil", ShapeContext());
    const int32_t coil = doc->FindLabel("Coil");
    EXPECT_EQ(t.block->label, coil);
    EXPECT_EQ(piece1->label, coil);
    EXPECT_EQ(piece2->label, coil);  // written because piece1 is meshed
    EXPECT_TRUE(doc->LabelAt(coil)->HasFlag(LabelUsedByArea));
    EXPECT_EQ(t.hole->label, -1);
}

TEST_F(SpacingTest, EdgeLabelAndRecount) {
    doc->SetEdgeSelected(t.e[1], true, ShapeContext());
    doc->SetEdgeLabel("Gap", ShapeContext());
    const int32_t gap = doc->FindLabel("Gap");
    EXPECT_EQ(t.e[1]->label, gap);
    EXPECT_TRUE(doc->LabelAt(gap)->HasFlag(LabelUsedByEdge));

    // Records that do not count: mesher vertices, edges ending at a mesher
    // vertex, child area records.
    const int32_t unused = doc->NewLabel("Unused");
    maNode* m = doc->nodes.NewNode();
    m->flags |= FlagMesh;
    m->label = static_cast<int16_t>(unused);
    t.hole->label = static_cast<int16_t>(unused);
    t.e[1]->label = static_cast<int16_t>(unused);
    t.e[1]->tips[0].node->flags |= FlagMesh;
    doc->LabelAt(unused)->flags |= LabelUsedByArea | LabelUsedByEdge | LabelUsedByNode;
    doc->UpdateLabelUse();
    EXPECT_FALSE(doc->LabelAt(unused)->HasFlag(LabelUsedByArea));
    EXPECT_FALSE(doc->LabelAt(unused)->HasFlag(LabelUsedByEdge));
    EXPECT_FALSE(doc->LabelAt(unused)->HasFlag(LabelUsedByNode));
    EXPECT_FALSE(doc->LabelAt(gap)->HasFlag(LabelUsedByEdge));
    for (const maLabel& l : doc->labels) EXPECT_FALSE(l.HasFlag(FlagMark));

    // Counting records bring the bits back.
    t.e[1]->tips[0].node->flags &= static_cast<uint16_t>(~FlagMesh);
    t.block->label = static_cast<int16_t>(unused);
    doc->UpdateLabelUse();
    EXPECT_TRUE(doc->LabelAt(unused)->HasFlag(LabelUsedByArea));
    EXPECT_TRUE(doc->LabelAt(unused)->HasFlag(LabelUsedByEdge));
    EXPECT_FALSE(doc->LabelAt(unused)->HasFlag(LabelUsedByNode));
}

TEST_F(SpacingTest, LabelChangesUndo) {
    Select(t.v[0], ShapeContext());
    const std::string before = Snapshot(*doc);
    doc->BeginOperation(Op("Label"), ShapeContext());
    doc->SetNodeLabel("Steel", ShapeContext());
    doc->EndOperation();
    EXPECT_NE(Snapshot(*doc), before);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
}

// A recount saves each label whose bits change as it was before the pass,
// without the pass's work mark, so undo gives the labels back exactly.
TEST_F(SpacingTest, RecountUndoesToTheLabelsAsTheyWere) {
    t.block->label = static_cast<int16_t>(doc->NewLabel("Iron"));    // gains the area bit
    doc->LabelAt(doc->NewLabel("Stale"))->flags |= LabelUsedByEdge;  // loses the edge bit
    const std::string before = Snapshot(*doc);
    doc->BeginOperation(Op("Recount"), ShapeContext());
    doc->UpdateLabelUse();
    doc->SetModifiedFlag(true);
    doc->EndOperation();
    EXPECT_TRUE(doc->LabelAt(doc->FindLabel("Iron"))->HasFlag(LabelUsedByArea));
    EXPECT_FALSE(doc->LabelAt(doc->FindLabel("Stale"))->HasFlag(LabelUsedByEdge));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
}

TEST_F(SpacingTest, AllLabelsEvent) {
    doc->NotifyAllLabelsUse();
    doc->NotifyLabelUse(-1, kLabelKindNode);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].name, "");
    EXPECT_EQ(recorder.events[0].kind, kLabelKindAll);
    EXPECT_EQ(recorder.events[0].flag, 2);
}

TEST_F(SpacingTest, SaveAreasAroundNodeAnswersTheLastTipsArea) {
    // Ring of A: tip 0 of e[0] (block on its left), then tip 1 of e[2]
    // (the hole record, whose owner is the region).
    doc->BeginOperation(Op("Areas"), ShapeContext());
    maArea* last = SaveAreasAroundNode(t.v[0]);
    doc->EndOperation();
    EXPECT_EQ(last, undo_test::Region(*doc));
    EXPECT_EQ(SaveAreasAroundNode(nullptr), nullptr);
}

}  // namespace
