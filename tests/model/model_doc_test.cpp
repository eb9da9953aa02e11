#include "model/model_doc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;

class ModelDocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UndoRecording::SetStampCounterForTesting(0);
        doc = NewModel();
    }
    void TearDown() override {
        GetModelHooks() = ModelHooks{};
        CModelDocImpl::DeferredUpdateSwitch() = false;
    }
    std::unique_ptr<CModelDocImpl> doc;
};

TEST_F(ModelDocTest, NewModelHoldsOnlyTheUnboundedRegion) {
    CModelDocImpl fresh;
    EXPECT_EQ(fresh.areas.GetCount(), 0);
    EXPECT_TRUE(fresh.topologyChanged);
    ASSERT_TRUE(fresh.OnNewDocument());
    EXPECT_EQ(fresh.areas.GetCount(), 1);
    EXPECT_EQ(fresh.nodes.GetCount(), 0);
    EXPECT_EQ(fresh.edges.GetCount(), 0);
    EXPECT_EQ(fresh.labels.GetCount(), 0);
    const maArea* region = fresh.areas.At(0);
    EXPECT_EQ(region->contour, nullptr);
    EXPECT_EQ(region->parent, nullptr);
    EXPECT_EQ(region->label, -1);
    EXPECT_NE(region->cache, nullptr);
    EXPECT_EQ(fresh.GetArea(0), nullptr);
    EXPECT_FALSE(fresh.IsModified());
    EXPECT_GT(fresh.created, 0);
    EXPECT_EQ(fresh.GetTypeCode(), CFloatDoc::kTypeModel);
    EXPECT_EQ(fresh.GetDockBarId(), 59396u);
    EXPECT_EQ(fresh.coordinates, ModelCoordinates{});
    EXPECT_EQ(fresh.history.count, 0);
    EXPECT_EQ(fresh.history.end, 0);
    EXPECT_FALSE(fresh.recording);
    EXPECT_FALSE(fresh.batchOpen);
    EXPECT_GT(fresh.entity.id, 0);  // registered with the attribute model
    EXPECT_EQ(fresh.entity.kind, -1);
}

TEST_F(ModelDocTest, ToleranceFollowsTheExtentRectangle) {
    // sqrt(2) * 5 * 2^-22 for the default extent (0, 0, 1, 1).
    EXPECT_NEAR(doc->tolerance, std::sqrt(2.0) * 1.1920929e-6, 1e-15);
    EXPECT_NEAR(doc->tolerance, 1.6858739e-6, 1e-13);
    struct Row {
        const char* name;
        FloatRect extent;
        double farthest;
    };
    const Row rows[] = {
        {"first corner farther", FloatRect{-30, -40, 1, 1}, 50.0},
        {"second corner farther", FloatRect{0, 0, 3, 4}, 5.0},
        {"degenerate at origin", FloatRect{0, 0, 0, 0}, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->SetViewParameters(row.extent);
        EXPECT_DOUBLE_EQ(doc->tolerance, row.farthest * 1.1920929e-6);
        EXPECT_DOUBLE_EQ(doc->GetTolerance(), doc->tolerance);
        EXPECT_EQ(doc->GetExtentRect(), row.extent);
    }
}

TEST_F(ModelDocTest, AnySelectedReadsTheContextsSelection) {
    EditContext shapes;
    EditContext view;
    view.owner = reinterpret_cast<CModelView*>(doc.get());  // any non-null owner
    struct Row {
        const char* name;
        std::array<int32_t, 3> inView, inShapes;
        int mask;
        bool viewAnswer, shapesAnswer;
    };
    const Row rows[] = {
        {"mask 0", {1, 1, 1}, {1, 1, 1}, 0, false, false},
        {"one vertex, all kinds", {1, 0, 0}, {0, 0, 0}, 7, true, false},
        {"one area, all kinds", {0, 0, 0}, {0, 0, 1}, 7, false, true},
        {"vertex asked, edge selected", {0, 3, 0}, {0, 3, 0}, 4, false, false},
        {"edge bit", {0, 3, 0}, {0, 0, 0}, 2, true, false},
        {"area bit", {0, 0, 2}, {0, 0, 2}, 1, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->selectedInView = row.inView;
        doc->selectedInShapes = row.inShapes;
        EXPECT_EQ(doc->AnySelected(view, row.mask), row.viewAnswer);
        EXPECT_EQ(doc->AnySelected(shapes, row.mask), row.shapesAnswer);
    }
}

TEST_F(ModelDocTest, ClearMarksKeepsOnlyTheLastingBits) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    InOperation(*doc, ViewContext(), [&] {});
    for (maNode& n : doc->nodes) n.flags = 0xFFFE;
    for (maEdge& e : doc->edges) e.flags = 0xFFFE;
    for (maArea& a : doc->areas) a.flags = 0xFFFE;
    const std::size_t copies = doc->history.Newest()->nodesBefore.copies.size();
    doc->ClearNodeMarks();
    doc->ClearEdgeMarks();
    doc->ClearAreaMarks();
    EXPECT_EQ(t.v[0]->flags, 0xFFFE & 0xEF37);
    EXPECT_EQ(t.e[0]->flags, 0xFFFE & 0xC337);
    EXPECT_EQ(t.block->flags, 0xFFFE & 0xE337);
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), copies);
}

TEST_F(ModelDocTest, EndOperationClearsTheWorkMarks) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    InOperation(*doc, ViewContext(), [&] {
        t.v[0]->flags |= FlagMark | FlagMarkA;
        t.e[0]->flags |= FlagEdgeWork2000;
        t.block->flags |= FlagCollected;
    });
    EXPECT_FALSE(t.v[0]->HasFlag(FlagMark | FlagMarkA));
    EXPECT_FALSE(t.e[0]->HasFlag(FlagEdgeWork2000));
    EXPECT_FALSE(t.block->HasFlag(FlagCollected));
}

TEST_F(ModelDocTest, RecordsByIndexHideMesherRecordsAndNonBlocks) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    EXPECT_EQ(doc->GetNode(0), t.v[0]);
    EXPECT_EQ(doc->GetEdge(1), t.e[1]);
    EXPECT_EQ(doc->GetArea(1), t.block);
    EXPECT_EQ(doc->GetArea(2), nullptr);  // the hole record has a parent
    EXPECT_EQ(doc->GetArea(-1), nullptr);
    EXPECT_EQ(doc->GetNode(100000), nullptr);
    t.v[1]->flags |= FlagMesh;
    EXPECT_EQ(doc->GetNode(1), nullptr);
    EXPECT_EQ(doc->GetEdge(1), nullptr);  // starts at a mesher vertex
    t.e[2]->flags |= FlagMesh;
    EXPECT_EQ(doc->GetEdge(2), nullptr);
    EXPECT_EQ(doc->GetEdge(0), t.e[0]);
}

TEST_F(ModelDocTest, UpdatesAreDeferredOnlyInAnOpenBatchWithTheSwitchOn) {
    struct Row {
        bool batch, sw, deferred;
    };
    const Row rows[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Row& row : rows) {
        doc->batchOpen = row.batch;
        CModelDocImpl::DeferredUpdateSwitch() = row.sw;
        EXPECT_EQ(doc->IsUpdateDeferred(), row.deferred) << row.batch << row.sw;
    }
}

// Pending updates run after the operation has closed are recorded into the
// newest entry and undone with it.
TEST_F(ModelDocTest, PendingUpdatesAreRecordedIntoTheNewestEntry) {
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = doc->nodes.NewNode(); });
    InOperation(*doc, ViewContext(), [&] {
        SaveNodeState(v);
        v->x = 1;
    });
    int spacingRuns = 0;
    GetModelHooks().runSpacing = [&](CModelDocImpl& d, const EditContext&) {
        ++spacingRuns;
        EXPECT_TRUE(d.recording);
        SaveNodeState(v);
        v->spacing = 0.5f;
    };
    std::vector<int> hints;
    GetModelHooks().updateViews = [&](CModelDocImpl&, int hint, void*) { hints.push_back(hint); };
    CModelDocImpl::DeferredUpdateSwitch() = true;
    doc->ApplyPendingUpdates(true);
    EXPECT_EQ(spacingRuns, 1);
    EXPECT_FALSE(doc->recording);
    EXPECT_FALSE(UndoRecording::IsRecording());
    EXPECT_FALSE(CModelDocImpl::DeferredUpdateSwitch());
    EXPECT_EQ(hints, std::vector<int>{3});
    EXPECT_EQ(doc->history.count, 2);
    GetModelHooks().runSpacing = nullptr;

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->spacing, 0.0f);
}

TEST_F(ModelDocTest, FitExtentOperationsSetTheExtentFromTheContents) {
    InOperation(
        *doc, ViewContext(), [&] { AddTriangle(*doc, 2, -1, 3); },
        std::make_unique<MoveOperation>());
    EXPECT_EQ(doc->GetExtentRect(), (FloatRect{2, -1, 5, 2}));
    EXPECT_EQ(doc->GetCurrentUndoOperation()->GetName(), ModelResourceText(32138));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->GetExtentRect(), (FloatRect{0, 0, 1, 1}));
}

TEST_F(ModelDocTest, ExtentOfAnEmptyModelIsTheUnitSquareInItsLengthUnit) {
    struct Row {
        int32_t unit;
        float side;
    };
    for (const Row row : {Row{0, 1.0f}, Row{1, 0.001f}, Row{3, 1000.0f}, Row{4, 0.0254f}}) {
        doc->SetLengthUnit(&row.unit);
        FloatRect extent;
        doc->GetExtent(&extent, 0);
        EXPECT_EQ(extent, (FloatRect{0, 0, row.side, row.side})) << row.unit;
    }
}

TEST_F(ModelDocTest, LengthUnitsAndCoordinates) {
    const double factors[] = {1.0, 0.001, 0.01, 1000.0, 0.0254, 0.3048, 1609.0, 1e-6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(LengthUnitFactor(i), factors[i]) << i;
    EXPECT_EQ(LengthUnitFactor(8), 1.0);
    EXPECT_EQ(LengthUnitFactor(-1), 1.0);

    doc->SetCoordinates(3, 5, true);
    EXPECT_EQ(*doc->GetCoordinates(), (ModelCoordinates{3, 5, true}));
    doc->ChangeLengthUnit(5);
    EXPECT_EQ(*doc->GetLengthUnit(), 5);
    doc->ChangeLengthUnit(2);
    EXPECT_EQ(*doc->GetLengthUnit(), 2);
    EXPECT_FALSE(doc->IsModified());  // setting units marks nothing
}

TEST_F(ModelDocTest, ObservingPointersReachTheDocumentList) {
    ObservingPointer<CModelDoc> first(doc.get());
    ObservingPointer<CModelDoc> second(doc.get());
    EXPECT_EQ(doc->docObservers.Size(), 2u);
    doc->docObservers.Notify(doc.get());
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_TRUE(doc->docObservers.IsEmpty());
}

}  // namespace
