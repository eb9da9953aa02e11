/*
 * Exercises a model document through its whole life: creation, index lookups, marks, pending
 * updates, undo, labels, mesher support, opening, saving and closing. Tests build small triangles
 * in the fixture's document, change its fields or run work inside an operation, and then read the
 * pools, counters and history directly. The document reaches its views, dialogs and problem list
 * through process-wide hooks, which tests replace with lambdas that log the calls. A static switch
 * that defers updates is shared in the same way, so the fixture resets both after each test.
 * Lengths are stored in metres and convert to the chosen unit only in the display and hit-test
 * calls.
 */
#include "model/model_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <vector>

#include "model/attributes.h"
#include "platform/com/unknown.h"
#include "platform/doc_template.h"
#include "platform/registry/profile.h"
#include "platform/view.h"
#include "tests/model/undo_fixtures.h"
#include "tests/scoped_profile.h"
#include "tests/temp_dir.h"

namespace {

using namespace undo_test;

// Gives each test its own new model in doc. Tests that need a second model make it locally, so it
// is destroyed before this one.
class ModelDocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter belongs to the process, not to a model, so it is set back before the model
        // is made. Otherwise the stamps of a test would depend on the tests that ran before it.
        UndoRecording::SetStampCounterForTesting(0);
        doc = NewModel();
    }
    // Hooks usually capture locals of the test body by reference, and those locals are gone when
    // this runs. Resetting the hooks here, while doc still exists, keeps its later destruction
    // from calling into them. The switch is static too and would defer updates in the next test.
    void TearDown() override {
        GetModelHooks() = ModelHooks{};
        CModelDocImpl::DeferredUpdateSwitch() = false;
    }
    std::unique_ptr<CModelDocImpl> doc;
};

// A label with the name and usage bits.
maLabel* AddLabel(CModelDocImpl& doc, const char* name, uint16_t usage) {
    // NewLabel answers an index and LabelAt turns it into the record. The usage bits are added
    // with OR, so any flag the pool has already set on the record stays.
    maLabel* label = doc.LabelAt(doc.NewLabel(name));
    label->flags |= usage;
    return label;
}

// The usage bits of a label's flag word.
constexpr uint16_t kLabelUse = LabelUsedByArea | LabelUsedByEdge | LabelUsedByNode;

// Construction alone leaves the area pool empty; OnNewDocument adds the one region record. A
// caller that skips it has a model without the region that surrounds all blocks.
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
    // The region occupies slot 0 of the pool, as At(0) shows above, but the lookup by index hides
    // it because it is not a block. A null answer therefore does not mean that the slot is empty.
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

// The tolerance is the distance from the origin to the farther corner of the extent, times
// 1.1920929e-6. For (-30, -40)-(1, 1) the first corner is 50 away, which gives about 5.96e-5.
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
    // Each call recomputes the tolerance from the new extent alone, so nothing carries over
    // between rows. The last row shows that an extent shrunk to the origin gives a tolerance of
    // exactly 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->SetViewParameters(row.extent);
        EXPECT_DOUBLE_EQ(doc->tolerance, row.farthest * 1.1920929e-6);
        EXPECT_DOUBLE_EQ(doc->GetTolerance(), doc->tolerance);
        EXPECT_EQ(doc->GetExtentRect(), row.extent);
    }
}

// A context with an owner reads selectedInView and one without reads selectedInShapes. The
// counters are ordered vertex, edge, area, while the mask bits run the other way: 4, 2, 1. With
// counters {0, 3, 0}, mask 4 looks only at the vertex counter and answers false, while mask 2
// finds the three edges.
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
    // The empty operation only puts an entry into the history, so that there is a newest entry
    // whose saved copies can be counted before and after the marks are cleared.
    InOperation(*doc, ViewContext(), [&] {});
    for (maNode& n : doc->nodes) n.flags = 0xFFFE;
    for (maEdge& e : doc->edges) e.flags = 0xFFFE;
    for (maArea& a : doc->areas) a.flags = 0xFFFE;
    const std::size_t copies = doc->history.Newest()->nodesBefore.copies.size();
    doc->ClearNodeMarks();
    doc->ClearEdgeMarks();
    doc->ClearAreaMarks();
    // Each kind of record has its own mask of lasting bits. For a vertex 0xFFFE becomes 0xEF36, so
    // bits 0x10C8 are dropped; an edge loses 0x3CC8 and an area 0x1CC8. A new flag that must
    // outlive an operation has to lie inside the mask of its record kind.
    EXPECT_EQ(t.v[0]->flags, 0xFFFE & 0xEF37);
    EXPECT_EQ(t.e[0]->flags, 0xFFFE & 0xC337);
    EXPECT_EQ(t.block->flags, 0xFFFE & 0xE337);
    // Clearing marks saves no copy of a vertex: marks are scratch data and must not become part of
    // an undo step.
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), copies);
}

// The marks are set inside the operation and are gone once it has ended, so an algorithm cannot
// leave a mark in one operation and rely on it in the next.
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

// The triangle's area pool holds the region at 0, the block at 1 and the hole record at 2, and
// only index 1 is answered. An index outside the pool, negative or too large, gives null instead
// of a bad address.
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
    // Edge 0 ends at the flagged v[1] but starts at v[0], and it is still answered. Only an edge's
    // own flag and the flag of its start vertex hide it.
    EXPECT_EQ(doc->GetEdge(0), t.e[0]);
}

TEST_F(ModelDocTest, UpdatesAreDeferredOnlyInAnOpenBatchWithTheSwitchOn) {
    struct Row {
        bool batch, sw, deferred;
    };
    const Row rows[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    // batchOpen belongs to one document and the switch to the whole process. Both must be on, so
    // turning the switch on does not hold back a document that has no open batch.
    for (const Row& row : rows) {
        doc->batchOpen = row.batch;
        CModelDocImpl::DeferredUpdateSwitch() = row.sw;
        EXPECT_EQ(doc->IsUpdateDeferred(), row.deferred) << row.batch << row.sw;
    }
}

// A pending update recounts the usage bits of every label and runs the
// spacing pass: with no user spacing, each free vertex of the unit triangle
// gets the default spacing, 0.05 times the larger side of the extent (the
// link and edge-distance bounds, 0.5 and 0.35, do not bite).
TEST_F(ModelDocTest, PendingUpdatesRecountLabelUseAndRunTheSpacing) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    maLabel* iron = AddLabel(*doc, "Iron", 0);                  // used by the block: gains it
    maLabel* stale = AddLabel(*doc, "Stale", LabelUsedByEdge);  // used by nothing: loses it
    maLabel* pin = AddLabel(*doc, "Pin", LabelUsedByArea);      // used by a vertex only
    // Records refer to a label by its index in the label pool, stored as a 16-bit number, with -1
    // for no label. That is why the pointer is turned back into an index here.
    t.block->label = static_cast<int16_t>(doc->labels.IndexOf(iron));
    t.v[1]->label = static_cast<int16_t>(doc->labels.IndexOf(pin));
    doc->topologyChanged = true;

    doc->ApplyPendingUpdates(false);

    // Only the usage bits are compared, so other bits in the flag word do not matter. Iron gains
    // the area bit, Stale loses its edge bit, and Pin swaps the area bit for the vertex bit: the
    // bits are rebuilt from the records and not merely added to.
    EXPECT_EQ(iron->flags & kLabelUse, LabelUsedByArea);
    EXPECT_EQ(stale->flags & kLabelUse, 0);
    EXPECT_EQ(pin->flags & kLabelUse, LabelUsedByNode);
    EXPECT_FALSE(doc->topologyChanged);
    for (const maNode* v : t.v) EXPECT_FLOAT_EQ(v->spacing, 0.05f);
}

// Pending updates run after the operation has closed are recorded into the
// newest entry and undone with it.
TEST_F(ModelDocTest, PendingUpdatesAreRecordedIntoTheNewestEntry) {
    Triangle t;
    InOperation(*doc, ViewContext(), [&] { t = AddTriangle(*doc, 0, 0, 1); });
    maLabel* iron = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        iron = AddLabel(*doc, "Iron", 0);
        // The area is saved before its label changes, because undo restores this copy. Without it
        // the later Undo could not bring the label back to -1.
        SaveAreaState(t.block);
        t.block->label = static_cast<int16_t>(doc->labels.IndexOf(iron));
    });
    // The flag is raised after the operation has closed, so the spacing and usage changes that
    // follow are made with no operation open and ApplyPendingUpdates has to reopen the newest
    // entry for them.
    doc->topologyChanged = true;
    std::vector<int> hints;
    GetModelHooks().updateViews = [&](CModelDocImpl&, int hint, void*) { hints.push_back(hint); };
    CModelDocImpl::DeferredUpdateSwitch() = true;
    doc->ApplyPendingUpdates(true);
    EXPECT_FALSE(doc->topologyChanged);  // the spacing pass ran
    EXPECT_EQ(t.v[0]->spacing, 0.05f);
    EXPECT_EQ(iron->flags & kLabelUse, LabelUsedByArea);
    EXPECT_FALSE(doc->recording);
    EXPECT_FALSE(UndoRecording::IsRecording());
    EXPECT_FALSE(CModelDocImpl::DeferredUpdateSwitch());
    // The views are told once, after the work, with the hint for a change of the whole model. The
    // pass also turns the shared switch off and closes the recording it reopened.
    EXPECT_EQ(hints, std::vector<int>{3});
    EXPECT_EQ(doc->history.count, 2);

    // One Undo takes back both the label set inside the operation and the spacing computed after
    // it. The count stayed at 2 above, which shows that the updates joined an entry instead of
    // adding one.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(t.block->label, -1);
    EXPECT_EQ(t.v[0]->spacing, 0.0f);
}

TEST_F(ModelDocTest, FitExtentOperationsSetTheExtentFromTheContents) {
    // The triangle starts at (2, -1) with legs of 3, so the operation ends with the extent (2,
    // -1)-(5, 2). The extent belongs to the undo step as well, and Undo brings back the unit
    // square.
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
    // The side is the unit's factor in metres: 0.001 for unit 1 and 0.0254 for unit 4. An empty
    // model thus always measures one by one in the unit the user sees.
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
    // Indexes outside the table fall back to a factor of 1, which treats an unknown unit as
    // metres. A conversion that divides by the factor therefore never meets 0.
    EXPECT_EQ(LengthUnitFactor(8), 1.0);
    EXPECT_EQ(LengthUnitFactor(-1), 1.0);

    doc->SetCoordinates(3, 5, true);
    EXPECT_EQ(*doc->GetCoordinates(), (ModelCoordinates{3, 5, true}));
    // The length unit is the second of the three coordinate values, so it is already 5 at this
    // point. Asking for the unit in force leaves it alone, and the next call shows a real change.
    doc->ChangeLengthUnit(5);
    EXPECT_EQ(*doc->GetLengthUnit(), 5);
    doc->ChangeLengthUnit(2);
    EXPECT_EQ(*doc->GetLengthUnit(), 2);
    EXPECT_FALSE(doc->IsModified());  // setting units marks nothing
}

// Each observing pointer enters itself in the document's observer list when it is made. Notifying
// the list sets both pointers to null and takes them off it, so nothing that watches a document
// keeps a stale address.
TEST_F(ModelDocTest, ObservingPointersReachTheDocumentList) {
    ObservingPointer<CModelDoc> first(doc.get());
    ObservingPointer<CModelDoc> second(doc.get());
    EXPECT_EQ(doc->docObservers.Size(), 2u);
    doc->docObservers.Notify(doc.get());
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_TRUE(doc->docObservers.IsEmpty());
}

// ---------------------------------------------------------------------------
// New model, life and close

// The program's registry in a scratch folder for the test's duration.
struct ScopedRegistry : test_support::ScopedProfile {
    ScopedRegistry() : ScopedProfile("CalvoraModelDocTest", "Model") {}
};

TEST_F(ModelDocTest, NewModelStartsWithZeroCountersTheDefaultUnitAndTheProfileDepth) {
    ScopedRegistry registry;
    const std::string section = ModelResourceText(UndoTextId::kProfileSection);
    const std::string entry = ModelResourceText(UndoTextId::kUndoDepthEntry);
    struct Row {
        const char* name;
        std::optional<int> stored;
        int depth;
    };
    // An absent entry gives the default depth of 25, while a stored 0 is honoured as 0. Zero must
    // not be taken for a missing value.
    const Row rows[] = {{"absent", std::nullopt, 25}, {"stored 7", 7, 7}, {"stored 0", 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The entry is removed before each row, so a value written for one row cannot reach the
        // next and the first row really starts without one.
        AppProfile().DeleteProfileEntry(section, entry);
        if (row.stored) {
            ASSERT_TRUE(AppProfile().WriteProfileInt(section, entry, *row.stored));
        }
        CModelDocImpl fresh;
        ASSERT_TRUE(fresh.OnNewDocument());
        EXPECT_EQ(fresh.history.depth, row.depth);
        EXPECT_EQ(fresh.selectedInView, (std::array<int32_t, 3>{0, 0, 0}));
        EXPECT_EQ(fresh.selectedInShapes, (std::array<int32_t, 3>{0, 0, 0}));
        EXPECT_EQ(fresh.meshNodeCount, 0);
        EXPECT_EQ(*fresh.GetLengthUnit(), 0);
        EXPECT_EQ(fresh.GetExtentRect(), (FloatRect{0, 0, 1, 1}));
        EXPECT_NEAR(fresh.GetTolerance(), 1.6858739e-6, 1e-13);
        EXPECT_EQ(fresh.innerNodes, nullptr);
        EXPECT_EQ(fresh.commandTarget, nullptr);
    }
}

// A fake automation object that counts its references.
class CountedUnknown : public IUnknown {
  public:
    // As COM asks, a refused request sets the caller's pointer to null, so that no caller goes on
    // with an old value.
    HRESULT QueryInterface(const IID&, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++references); }
    unsigned long Release() override { return static_cast<unsigned long>(--references); }
    // Starts at 1 for the reference that the creator hands over. Release only counts and deletes
    // nothing, because the object lives on the test's stack and its final count must still be
    // readable.
    int references = 1;
};

// Hears the records that a pool reports.
template <class T>
struct RelocationLog : Observer<RelocationData<T>> {
    // Events are kept in the order of arrival. An event whose new address is null says that the
    // record is gone rather than moved.
    void Notify(RelocationData<T> event) override { events.push_back(event); }
    std::vector<RelocationData<T>> events;
};

TEST_F(ModelDocTest, CloseEmptiesThePoolsAndClearsEveryObserver) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    RelocationLog<maNode> nodeLog;
    RelocationLog<maEdge> edgeLog;
    RelocationLog<maArea> areaLog;
    doc->GetNodeObservers().Add(&nodeLog);
    doc->GetEdgeObservers().Add(&edgeLog);
    doc->GetAreaObservers().Add(&areaLog);
    std::vector<std::string> problemPaths;
    GetModelHooks().notifyProblemsOfModel = [&](CModelDocImpl&, const std::string& path) {
        // An empty path is logged as a visible word, so that a failure message tells a call with
        // no path from a call that never came.
        problemPaths.push_back(path.empty() ? "<none>" : path);
    };
    CountedUnknown automation;
    GetModelHooks().createAutomationObject = [&](CModelDocImpl&) -> IUnknown* {
        return &automation;
    };
    EXPECT_EQ(doc->GetAutomationObject(), &automation);
    EXPECT_EQ(doc->GetAutomationObject(), &automation);  // made once
    ObservingPointer<CModelDoc> problem(doc.get());
    ObservingPointer<CModelDoc> thunk(doc.get());

    // The fixture owns the document through a unique_ptr. With auto-delete on, closing would also
    // delete it, and the checks below would read freed memory.
    doc->m_bAutoDelete = false;
    doc->OnCloseDocument();

    EXPECT_EQ(doc->nodes.GetCount(), 0);
    EXPECT_EQ(doc->edges.GetCount(), 0);
    EXPECT_EQ(doc->areas.GetCount(), 0);
    // Every vertex and edge went away; of the areas only the block is
    // reported (the region and the hole record are no blocks).
    ASSERT_EQ(nodeLog.events.size(), 3u);
    EXPECT_EQ(nodeLog.events[0].oldAddress, t.v[0]);
    EXPECT_EQ(nodeLog.events[0].newAddress, nullptr);
    EXPECT_EQ(edgeLog.events.size(), 3u);
    ASSERT_EQ(areaLog.events.size(), 1u);
    EXPECT_EQ(areaLog.events[0].oldAddress, t.block);
    EXPECT_EQ(problem.Get(), nullptr);
    EXPECT_EQ(thunk.Get(), nullptr);
    EXPECT_TRUE(doc->docObservers.IsEmpty());
    EXPECT_EQ(doc->nodes.entityObserver, nullptr);
    EXPECT_EQ(doc->edges.entityObserver, nullptr);
    EXPECT_EQ(doc->areas.entityObserver, nullptr);
    // The document took over the one starting reference and gave it back on close, so the count
    // goes from 1 to 0. A value above 0 would mean a leak, and a value below 0 a second release.
    EXPECT_EQ(automation.references, 0);
    EXPECT_EQ(doc->PeekAutomationObject(), nullptr);
    EXPECT_EQ(problemPaths, std::vector<std::string>{"<none>"});
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(ModelDocTest, DestroyingAnUnclosedModelStillClearsItsObservingPointers) {
    ObservingPointer<CModelDoc> first(doc.get());
    ObservingPointer<CModelDoc> second(doc.get());
    // The destructor has to clear the pointers itself, since OnCloseDocument was never called.
    // TearDown touches only process-wide state, so it copes with the now empty doc.
    doc.reset();
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
}

// The three pools each hold their own observer pointer, but it is set and removed for all of them
// together. Detaching compares first, so an observer that has been replaced cannot remove its
// successor.
TEST_F(ModelDocTest, EntityObserverIsSetOnAndDetachedFromTheThreePools) {
    RelocationLog<AttributableEntity> other;
    EXPECT_EQ(doc->nodes.entityObserver, doc->GetAttributes());
    doc->DetachEntityObserver(&other);  // not theirs: nothing changes
    EXPECT_EQ(doc->edges.entityObserver, doc->GetAttributes());
    doc->SetEntityObserver(&other);
    EXPECT_EQ(doc->nodes.entityObserver, &other);
    EXPECT_EQ(doc->edges.entityObserver, &other);
    EXPECT_EQ(doc->areas.entityObserver, &other);
    doc->DetachEntityObserver(&other);
    // Detaching leaves the pools with no entity observer at all; the attribute model set at
    // creation does not come back by itself.
    EXPECT_EQ(doc->nodes.entityObserver, nullptr);
    EXPECT_EQ(doc->edges.entityObserver, nullptr);
    EXPECT_EQ(doc->areas.entityObserver, nullptr);
}

TEST_F(ModelDocTest, FreeSlotsAreNotAnsweredByIndex) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    // The index is taken while the vertex is alive. Its slot stays inside the pool after the
    // deletion, so the index is still in range and a range check alone would hand out a dead
    // record.
    const int32_t index = doc->nodes.IndexOf(t.v[1]);
    doc->nodes.DeleteNode(t.v[1]);
    EXPECT_EQ(doc->GetNode(index), nullptr);
    // A slot of the current chunk beyond the carve point.
    EXPECT_EQ(doc->GetNode(doc->nodes.IndexOf(doc->nodes.CarvePoint())), nullptr);
    EXPECT_EQ(doc->GetEdge(doc->edges.IndexOf(doc->edges.CarvePoint())), nullptr);
}

// The lookup needs a group of that name, an entity with that id and an attribute joining the two.
// The three null answers each lack one of these.
TEST_F(ModelDocTest, AttributesAreFoundByEntityId) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    AttributableModel& model = *doc->GetAttributes();
    model.RegisterEntity(&t.v[0]->entity);
    const int32_t id = t.v[0]->entity.id;
    EXPECT_EQ(doc->FindEntity(id), &t.v[0]->entity);
    EXPECT_EQ(doc->GetAttribute(u"Colour", id), nullptr);  // no such group
    // GetGroup makes the group when it is missing, so this call changes the model. From here on
    // the lookup fails only for want of an attribute.
    AttributeGroup& group = model.GetGroup(u"Colour");
    EXPECT_EQ(doc->GetAttribute(u"Colour", id), nullptr);   // group without attribute
    EXPECT_EQ(doc->GetAttribute(u"Colour", 999), nullptr);  // no such entity
    (void)group;
}

// ---------------------------------------------------------------------------
// Views and commands

struct CountingView : CView {
    void OnUpdate(CView*, std::intptr_t hint, void* object) override {
        hints.push_back(hint);
        objects.push_back(object);
    }
    std::vector<std::intptr_t> hints;
    std::vector<void*> objects;
};

TEST_F(ModelDocTest, NotifyViewsUsesHint4WithAnObjectAndHint3Without) {
    CountingView view;
    doc->m_bAutoDelete = false;  // the test owns the document
    doc->AddView(&view);
    int object = 0;
    // Hint 4 comes with the object that changed, and hint 3, with no object, stands for the whole
    // model. The views must tell them apart by the hint, because the object can be null.
    doc->NotifyViews(&object);
    doc->NotifyViews(nullptr);
    EXPECT_EQ(view.hints, (std::vector<std::intptr_t>{4, 3}));
    EXPECT_EQ(view.objects, (std::vector<void*>{&object, nullptr}));
    // The view is a local and the document outlives it, so it must leave the document's list
    // before it goes out of scope.
    doc->RemoveView(&view);
}

TEST_F(ModelDocTest, EditContextComesFromTheFirstModelViewElseTheDefault) {
    EXPECT_EQ(doc->GetEditContext().owner, nullptr);
    EXPECT_EQ(doc->GetEditContext().interactive, 0);
    int viewObject = 0;
    // The address only serves as a recognisable non-null owner. It does not point to a view and
    // must never be dereferenced.
    auto* owner = reinterpret_cast<CModelView*>(&viewObject);
    GetModelHooks().viewEditContext = [&](CModelDocImpl&, EditContext& c) {
        c.owner = owner;
        c.interactive = 1;
        c.grouping = 1;
        return true;
    };
    EXPECT_EQ(doc->GetEditContext().owner, owner);
    EXPECT_EQ(doc->GetEditContext().grouping, 1);
    // A hook that answers false reports that there is no model view. The default context returns,
    // so the owner from the earlier call was not remembered.
    GetModelHooks().viewEditContext = [](CModelDocImpl&, EditContext&) { return false; };
    EXPECT_EQ(doc->GetEditContext().owner, nullptr);
}

// A command target that handles the commands of a set.
struct FakeTarget : CommandTarget {
    // Logs each id and then gives the same answer whatever the command is, so a test chooses
    // handled or not handled with one flag.
    bool OnCmdMsg(unsigned id, int, void*, void*) override {
        seen.push_back(id);
        return handles;
    }
    bool handles = true;
    std::vector<unsigned> seen;
};

TEST_F(ModelDocTest, SomeCommandsAreOfferedToTheCommandTargetFirst) {
    FakeTarget target;
    doc->SetCommandTarget(&target);
    struct Row {
        unsigned id;
        bool offered;
    };
    // The rows stand on both sides of each limit: 33100 to 33103 and 32700 to 32709 are offered to
    // the target, and so is 57612 alone. Their neighbours never reach it.
    const Row rows[] = {{33099, false}, {33100, true},  {33103, true}, {33104, false},
                        {32699, false}, {32700, true},  {32709, true}, {32710, false},
                        {57612, true},  {57611, false}, {57643, false}};
    for (const Row& row : rows) {
        target.seen.clear();
        const bool handled = doc->OnCmdMsg(row.id, kCommandExecute, nullptr, nullptr);
        EXPECT_EQ(target.seen.size(), row.offered ? 1u : 0u) << row.id;
        // The result is checked only for offered commands, because the document may or may not
        // handle the others itself.
        if (row.offered) {
            EXPECT_TRUE(handled) << row.id;
        }
    }
    // A target that does not handle it leaves the command to the document.
    target.handles = false;
    EXPECT_FALSE(doc->OnCmdMsg(33100, kCommandExecute, nullptr, nullptr));

    // Releasing by another target keeps the target.
    FakeTarget other;
    // The call returns the target held before it, whether or not it let go. A caller therefore
    // cannot read success from a non-null result: here &target comes back although it was kept.
    EXPECT_EQ(doc->ReleaseCommandTarget(&other), &target);
    EXPECT_EQ(doc->commandTarget, &target);
    EXPECT_EQ(doc->ReleaseCommandTarget(&target), &target);
    EXPECT_EQ(doc->commandTarget, nullptr);
    EXPECT_EQ(doc->ReleaseCommandTarget(&target), nullptr);
}

TEST_F(ModelDocTest, UndoCommandsAreRoutedToTheDocument) {
    maNode* v = nullptr;
    InOperation(
        *doc, ViewContext(), [&] { v = doc->nodes.NewNode(); }, Op("Add"));
    UndoCommandState state;
    // An update request fills the state passed as the third argument, and an execute request
    // changes the history. Undo takes the entry count from 1 to 0 and Redo brings it back to 1.
    ASSERT_TRUE(doc->OnCmdMsg(kCommandUndo, kCommandUpdate, &state, nullptr));
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.operationName, "Add");
    ASSERT_TRUE(doc->OnCmdMsg(kCommandUndo, kCommandExecute, nullptr, nullptr));
    EXPECT_EQ(doc->history.count, 0);
    ASSERT_TRUE(doc->OnCmdMsg(kCommandRedo, kCommandUpdate, &state, nullptr));
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(doc->OnCmdMsg(kCommandRedo, kCommandExecute, nullptr, nullptr));
    EXPECT_EQ(doc->history.count, 1);
    // The settings dialog: cancelled changes nothing, OK sets the depth.
    ScopedRegistry registry;
    EXPECT_TRUE(doc->OnCmdMsg(kCommandUndoSettings, kCommandExecute, nullptr, nullptr));
    EXPECT_EQ(doc->history.depth, 25);
    // The dialog receives the current depth by reference and returns true for OK, so 25 goes in
    // and 3 comes out. With no hook set, the command above counted as cancelled but was still
    // reported as handled.
    GetModelHooks().undoSettingsDialog = [](int& depth) {
        EXPECT_EQ(depth, 25);
        depth = 3;
        return true;
    };
    EXPECT_TRUE(doc->OnCmdMsg(kCommandUndoSettings, kCommandExecute, nullptr, nullptr));
    EXPECT_EQ(doc->history.depth, 3);
    EXPECT_FALSE(doc->OnCmdMsg(12345, kCommandExecute, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Display conversions and geometric tests

TEST_F(ModelDocTest, DisplayValuesAreModelValuesOverTheUnitFactor) {
    // Positions, centre and radius are stored in metres and divided by the unit factor: 0.002 /
    // 0.001 gives 2 mm. The centre and radius are written straight into the edge, since only the
    // conversion is tested.
    Triangle t = AddTriangle(*doc, 0.002f, 0.004f, 0.01f);
    t.e[0]->radius = 0.005f;
    t.e[0]->centreX = 0.003f;
    t.e[0]->centreY = -0.001f;
    doc->SetCoordinates(0, 1, false);  // millimetre
    const FloatPoint p = doc->NodeToDisplay(t.v[0]);
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.y, 4.0f);
    const FloatPoint c = doc->EdgeCentreToDisplay(t.e[0]);
    EXPECT_FLOAT_EQ(c.x, 3.0f);
    EXPECT_FLOAT_EQ(c.y, -1.0f);
    EXPECT_FLOAT_EQ(doc->EdgeRadiusToDisplay(t.e[0]), 5.0f);
}

TEST_F(ModelDocTest, VertexTestsWorkInTheLengthUnit) {
    Triangle t = AddTriangle(*doc, 0.003f, 0.004f, 0.01f);
    doc->SetCoordinates(0, 1, false);  // millimetre
    // From the origin the vertex at (3 mm, 4 mm) is 5 mm away.
    EXPECT_NEAR(doc->NodeDistance(t.v[0], 0, 0), 5.0, 1e-4);
    struct Row {
        const char* name;
        double tolerance, margin;
        bool hit;
    };
    // The margin is in metres, the tolerance in millimetres.
    const Row rows[] = {
        {"just outside", 4.99, 0.0, false},
        {"just inside", 5.01, 0.0, true},
        {"negative tolerance counts by size", -5.01, 0.0, true},
        {"margin in metres", 4.0, 0.00101, true},
        {"margin just short", 4.0, 0.00099, false},
    };
    // The vertex is 5 mm away. A margin of 0.00101 m adds 1.01 mm to the tolerance of 4 mm, so
    // 5.01 reaches it, while 0.00099 m gives 4.99 and misses.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(doc->NodeHit(t.v[0], 0, 0, row.tolerance, row.margin), row.hit);
    }
    // The rectangle and its tolerance are in millimetres; bounds count.
    EXPECT_TRUE(doc->NodeInRect(t.v[0], FloatRect{3, 4, 10, 10}, 0));
    EXPECT_FALSE(doc->NodeInRect(t.v[0], FloatRect{3.5f, 4, 10, 10}, 0));
    // The tolerance widens the rectangle on its sides: the left side moves from 3.5 to 2.9, and
    // the vertex at x = 3 is inside again.
    EXPECT_TRUE(doc->NodeInRect(t.v[0], FloatRect{3.5f, 4, 10, 10}, 0.6));
    // A mesher vertex is never near.
    t.v[0]->flags |= FlagMesh;
    EXPECT_EQ(NodeDistanceOrMax(*t.v[0], 0, 0), kNoMeasure);
    // The margin alone reaches a whole metre, far beyond the 5 mm to the vertex, so only the
    // mesher flag can make this miss.
    EXPECT_FALSE(doc->NodeHit(t.v[0], 0.003, 0.004, 1.0, 1.0));
}

TEST_F(ModelDocTest, EdgeAndAreaTestsWorkInTheLengthUnit) {
    // Triangle (0,0), (2,0), (0,2) in centimetres.
    Triangle t = AddTriangle(*doc, 0, 0, 0.02f);
    doc->SetCoordinates(0, 2, false);  // centimetre
    // The hypotenuse e[1] runs from (2,0) to (0,2): distance from the origin
    // is sqrt(2) cm.
    EXPECT_NEAR(doc->EdgeDistance(t.e[1], FloatPoint{0, 0}), std::sqrt(2.0), 1e-5);
    // The edge lies on y = 0 from x = 0 to 2, so the point (1, -3) is 3 cm away from it. The
    // arguments and the result are both in the length unit.
    EXPECT_NEAR(doc->EdgeDistance(t.e[0], FloatPoint{1, -3}), 3.0, 1e-5);
    // Inside the block the distance is 0; outside it is the boundary's.
    EXPECT_EQ(doc->AreaDistance(t.block, 0.5, 0.5), 0.0);
    EXPECT_NEAR(doc->AreaDistance(t.block, -1, 1), 1.0, 1e-5);
    // Rectangle tests in centimetres.
    EXPECT_TRUE(doc->EdgeInRect(t.e[0], FloatRect{-0.1f, -0.1f, 2.1f, 0.1f}, 0));
    EXPECT_FALSE(doc->EdgeInRect(t.e[0], FloatRect{-0.1f, -0.1f, 1.9f, 0.1f}, 0));
    // The edge ends at x = 2, beyond the right side at 1.9. A tolerance of 0.2 moves that side to
    // 2.1, and the whole edge fits.
    EXPECT_TRUE(doc->EdgeInRect(t.e[0], FloatRect{-0.1f, -0.1f, 1.9f, 0.1f}, 0.2));
    EXPECT_TRUE(doc->AreaInRect(t.block, FloatRect{-0.1f, -0.1f, 2.1f, 2.1f}, 0));
    EXPECT_FALSE(doc->AreaInRect(t.block, FloatRect{0.1f, -0.1f, 2.1f, 2.1f}, 0));
    // Circle tests: radius in centimetres.
    EXPECT_TRUE(doc->EdgeHit(t.e[0], 1, 0, 1.01, 0));
    // The circle is centred on the edge itself and still misses, because both ends are 1 cm away.
    // A hit needs the whole edge inside the circle, not just a point of it, so a distance of 0 is
    // not enough.
    EXPECT_FALSE(doc->EdgeHit(t.e[0], 1, 0, 0.99, 0));
    EXPECT_TRUE(doc->AreaHit(t.block, 0, 0, 2.9, 0));   // all three corners within
    EXPECT_FALSE(doc->AreaHit(t.block, 0, 0, 1.9, 0));  // (2,0) is not
    // Mesher edges and edges that start at a mesher vertex measure nothing.
    t.e[2]->flags |= FlagMesh;
    EXPECT_EQ(EdgeDistanceOrMax(*t.e[2], FloatPoint{0, 0}), kNoMeasure);
    t.v[0]->flags |= FlagMesh;
    EXPECT_EQ(EdgeDistanceOrMax(*t.e[0], FloatPoint{0, 0}), kNoMeasure);
}

// The edge opposes a direction when their dot product is negative. For (-0.001, 5) it is -0.001,
// so even a nearly perpendicular direction counts, while an exact right angle gives 0 and does
// not.
TEST_F(ModelDocTest, EdgeOpposesADirectionThatPointsBackAlongIt) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);  // e[0] runs from (0,0) to (1,0)
    struct Row {
        double dx, dy;
        bool opposes;
    };
    const Row rows[] = {{-1, 0, true}, {1, 0, false}, {0, 1, false}, {-0.001, 5, true}};
    for (const Row& row : rows) {
        EXPECT_EQ(EdgeOpposesDirection(*t.e[0], row.dx, row.dy), row.opposes)
            << row.dx << ',' << row.dy;
    }
}

TEST_F(ModelDocTest, CollectNodeEdgesListsTheRingsUserEdges) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    // A third edge at v[0], into its ring between the two triangle edges.
    maNode* w = doc->nodes.NewNode();
    w->x = -1;
    maEdge* spoke = doc->edges.NewEdge();
    // A tip hangs in the ring of the vertex it leaves, and its node names the far end. So tips[0]
    // goes into the ring of v[0] but points to w, and tips[1] belongs to w and points back to
    // v[0].
    spoke->tips[1].node = t.v[0];
    spoke->tips[0].node = w;
    maTip* out = &t.e[0]->tips[0];
    // The old successor is kept before the link is overwritten. Without it the rest of the ring,
    // with the other triangle edge, would be lost.
    maTip* in = out->next;
    out->next = &spoke->tips[0];
    spoke->tips[0].next = in;
    // A vertex with a single edge has a ring of one tip that leads back to itself, so a walk round
    // it ends where it began.
    spoke->tips[1].next = &spoke->tips[1];
    w->ring = &spoke->tips[1];

    ObjectList list;
    doc->CollectNodeEdges(t.v[0], list);
    std::vector<void*> found;
    for (const ObjectListEntry& e : list) {
        EXPECT_EQ(e.kind, kObjectEdge);
        found.push_back(e.object);
    }
    EXPECT_EQ(found, (std::vector<void*>{t.e[0], spoke, t.e[2]}));

    spoke->flags |= FlagMesh;
    ObjectList without;
    doc->CollectNodeEdges(t.v[0], without);
    // A mesher edge is left out of the list but stays linked in the ring. The walk must go on past
    // it to reach e[2].
    EXPECT_EQ(without.GetCount(), 2);

    maNode* lone = doc->nodes.NewNode();
    // No ring is built for this vertex; the flag says that it has no edges, and the result is an
    // empty list.
    lone->flags |= FlagIsolated;
    ObjectList none;
    doc->CollectNodeEdges(lone, none);
    EXPECT_EQ(none.GetCount(), 0);
}

// Kind 2 takes the value as a scale factor and leaves the rotation neutral. The other kinds in the
// table take it as an angle in radians, store it in degrees as well and keep the scale at 1. So pi
// / 2 gives angle 90, sine 1 and cosine 0.
TEST(TransformParametersTest, SetFillsScaleOrRotation) {
    struct Row {
        const char* name;
        int32_t kind;
        double value;
        double angle, scale, sine, cosine;
    };
    const Row rows[] = {
        {"scale", 2, 0.5, 0.0, 0.5, 0.0, 1.0},
        {"quarter turn", 0, std::numbers::pi / 2, 90.0, 1.0, 1.0, 0.0},
        {"half turn, kind 1", 1, std::numbers::pi, 180.0, 1.0, 0.0, -1.0},
        {"no turn", 3, 0.0, 0.0, 1.0, 0.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TransformParameters p;
        p.Set(row.kind, 1.5, -2.0, row.value);
        EXPECT_EQ(p.kind, row.kind);
        EXPECT_EQ(p.angle, row.angle);
        EXPECT_EQ(p.scale, row.scale);
        // Compared exactly on purpose: std::sin of the double nearest to pi is about 1.2e-16, not
        // 0. Quarter and half turns have to come out as clean 0, 1 and -1, or turned points would
        // pick up small errors.
        EXPECT_EQ(p.sine, row.sine);
        EXPECT_EQ(p.cosine, row.cosine);
        EXPECT_EQ(p.x, 1.5f);
        EXPECT_EQ(p.x2, 1.5f);
        EXPECT_EQ(p.y, -2.0f);
        EXPECT_EQ(p.y2, -2.0f);
    }
    // Before Set the cosine is 0, whereas a rotation by nothing has 1. A default object is
    // therefore not an identity transform and must be filled first.
    TransformParameters fresh;
    EXPECT_EQ(fresh.scale, 1.0);
    EXPECT_EQ(fresh.cosine, 0.0);
    EXPECT_EQ(fresh.angle, 0.0);
}

// ---------------------------------------------------------------------------
// Labels

std::vector<std::string> Names(ICVIteratorT<const char>& it) {
    // Reads the iterator to its end and checks that one more Next gives null. The iterator is used
    // up afterwards, so a caller that wants a second pass has to call Reset.
    std::vector<std::string> names;
    while (it.HasCurrent()) names.emplace_back(it.Next());
    EXPECT_EQ(it.Next(), nullptr);
    return names;
}

TEST_F(ModelDocTest, LabelIteratorWalksTheLabelsOfOneUsage) {
    auto empty = doc->CreateLabelIterator(0);
    EXPECT_FALSE(empty->HasCurrent());
    AddLabel(*doc, "Air", LabelUsedByArea);
    AddLabel(*doc, "Ground", LabelUsedByEdge | LabelUsedByNode);
    AddLabel(*doc, "Iron", LabelUsedByArea | LabelUsedByNode);
    AddLabel(*doc, "Unused", 0);
    struct Row {
        int bit;
        std::vector<std::string> names;
    };
    // Bit 0 stands for areas, 1 for edges and 2 for vertices. A label with several uses appears in
    // each of its lists, so Ground and Iron both come up for bit 2. Bits outside 0 to 2 give an
    // empty walk, not an error.
    const Row rows[] = {
        {0, {"Air", "Iron"}}, {1, {"Ground"}}, {2, {"Ground", "Iron"}}, {3, {}}, {-1, {}}};
    for (const Row& row : rows) {
        auto it = doc->CreateLabelIterator(row.bit);
        EXPECT_EQ(Names(*it), row.names) << row.bit;
        it->Reset();
        EXPECT_EQ(Names(*it), row.names) << row.bit;
    }
}

struct LabelLog : Observer<const TypedLabel&> {
    void Notify(const TypedLabel& label) override {
        names.emplace_back(label.name);
        kinds.push_back(label.kind);
        flags.push_back(label.flag);
        // Leaves the list from inside the notification, which changes the list while the document
        // is still walking it.
        if (list != nullptr) list->RemoveLabelObserver(this);
    }
    std::vector<std::string> names;
    std::vector<int32_t> kinds;
    std::vector<int32_t> flags;
    CModelDocImpl* list = nullptr;  // removes itself from this list when told
};

TEST_F(ModelDocTest, LabelObserversHearTheChosenLabel) {
    AddLabel(*doc, "Copper", LabelUsedByArea);
    AddLabel(*doc, "ABCDEFGHIJKLMNOP", LabelUsedByEdge);  // 16 characters
    LabelLog first;
    LabelLog second;
    doc->AddLabelObserver(&first);
    doc->AddLabelObserver(&second);
    // The arguments are the label's index and the kind to select. Observers receive the label's
    // name, not its index, together with that kind. The last two calls name no existing label, so
    // nobody is told.
    doc->NotifyLabelObservers(0, 0);
    doc->NotifyLabelObservers(1, 1);
    doc->NotifyLabelObservers(-1, 2);   // no label
    doc->NotifyLabelObservers(500, 2);  // no such label
    EXPECT_EQ(first.names, (std::vector<std::string>{"Copper", "ABCDEFGHIJKLMNOP"}));
    EXPECT_EQ(first.kinds, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(first.flags, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(second.names, first.names);

    // An observer that leaves the list while it is told: the walk goes on
    // and the list is short of it afterwards.
    second.list = doc.get();
    doc->NotifyLabelObservers(0, 0);
    EXPECT_EQ(first.names.size(), 3u);
    EXPECT_EQ(second.names.size(), 3u);
    EXPECT_FALSE(doc->labelObservers.Contains(&second));
    EXPECT_TRUE(doc->labelObservers.Contains(&first));
    doc->RemoveLabelObserver(&first);
    EXPECT_TRUE(doc->labelObservers.IsEmpty());
}

TEST_F(ModelDocTest, TypedLabelObserverSelectsByTheLabelInItsDocument) {
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    AddLabel(*doc, "Copper", LabelUsedByArea);
    t.block->label = 0;
    auto other = NewModel();
    AddLabel(*other, "Copper", LabelUsedByArea);
    // The observer belongs to doc but listens to the other model. Choosing the label Copper for
    // areas there selects the block that carries Copper here.
    other->AddLabelObserver(doc->GetLabelObserver());
    other->NotifyLabelObservers(0, 0);
    // Without a model view the document's own context is the automation one.
    EXPECT_TRUE(t.block->HasFlag(FlagShapeSelected));
    EXPECT_EQ(doc->selectedInShapes, (std::array<int32_t, 3>{0, 0, 1}));
    // The other model's list holds a pointer into doc, so the observer is taken off again by hand
    // before that model goes away.
    other->RemoveLabelObserver(doc->GetLabelObserver());
}

// ---------------------------------------------------------------------------
// Update deferral, refinement and views of the mesher

TEST_F(ModelDocTest, DeferredUpdatesWaitForTheSwitchToGoOff) {
    // The spacing pass clears topologyChanged: it shows whether the pending
    // updates ran.
    doc->topologyChanged = true;
    CModelDocImpl::DeferredUpdateSwitch() = true;
    // Two automation changes join one batch; their updates are deferred.
    for (int i = 0; i < 2; ++i) {
        InOperation(
            *doc, BatchContext(), [&] { doc->nodes.NewNode(); },
            std::make_unique<AddNodeOperation>());
    }
    // Both changes joined a single history entry because the batch stayed open between them. While
    // the batch is open and the switch is on, topologyChanged stays set, so the updates are still
    // owed.
    EXPECT_EQ(doc->history.count, 1);
    EXPECT_TRUE(doc->IsUpdateDeferred());
    EXPECT_TRUE(doc->topologyChanged);
    doc->ApplyPendingUpdates(true);
    EXPECT_FALSE(doc->topologyChanged);
    EXPECT_FALSE(CModelDocImpl::DeferredUpdateSwitch());
    EXPECT_FALSE(doc->IsUpdateDeferred());
    // A view's operation never defers.
    CModelDocImpl::DeferredUpdateSwitch() = true;
    // Applying the updates turned the switch off and cleared this flag, so both are set again.
    // Otherwise the check after the view's operation would pass without showing anything.
    doc->topologyChanged = true;
    InOperation(
        *doc, ViewContext(), [&] { doc->nodes.NewNode(); }, std::make_unique<AddNodeOperation>());
    EXPECT_FALSE(doc->topologyChanged);
}

TEST_F(ModelDocTest, InnerNodesConsumerRecordsIntoTheNewestEntry) {
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = doc->nodes.NewNode(); });
    doc->SetCoordinates(0, 1, false);
    doc->SetViewParameters(FloatRect{0, 0, 3, 4});
    CModelDocImpl::InnerNodesConsumer* consumer = nullptr;
    // Creating the consumer reopens recording into the newest entry, and FinishInnerNodes has to
    // close it. The document owns the consumer; the caller only borrows the pointer, which is set
    // to null at the end.
    doc->CreateInnerNodesConsumer(&consumer);
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(consumer, doc->innerNodes.get());
    EXPECT_TRUE(doc->recording);
    EXPECT_EQ(consumer->count, 0);
    EXPECT_DOUBLE_EQ(consumer->inverseFactor, 1000.0);
    // The pick distance is 50 times the tolerance: the extent's far corner (3, 4) is 5 from the
    // origin, which gives about 2.98e-4. The extent and the unit are set before the consumer is
    // made, since it takes its values from them.
    EXPECT_DOUBLE_EQ(consumer->pickDistance, 50 * 5 * 1.1920929e-6);
    SaveNodeState(v);
    v->x = 7;  // a change of the pass belongs to the entry
    consumer->count = 12;
    int rebuilt = 0;
    // The meshes are rebuilt while the document is still recording, so what the rebuild changes
    // falls into the same undo entry.
    GetModelHooks().rebuildRefinedMeshes = [&](CModelDocImpl& d) {
        EXPECT_TRUE(d.recording);
        ++rebuilt;
    };
    doc->FinishInnerNodes(&consumer);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(consumer, nullptr);
    EXPECT_EQ(doc->innerNodes, nullptr);
    // The count gathered by the consumer moves to the document before the consumer is destroyed.
    EXPECT_EQ(doc->meshNodeCount, 12);
    EXPECT_FALSE(doc->recording);
    EXPECT_EQ(doc->history.count, 1);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->nodes.GetCount(), 0);  // the pass went with the entry
}

TEST_F(ModelDocTest, MeshingZoomsTheViewToTheEnlargedArea) {
    Triangle t = AddTriangle(*doc, 1, 2, 10);  // bounding rectangle (1,2)-(11,12)
    std::vector<FloatRect> zooms;
    GetModelHooks().zoomActiveView = [&](CModelDocImpl&, const FloatRect& r) {
        zooms.push_back(r);
    };
    // The rectangle (1, 2)-(11, 12) has sides of 10 and is shown with 1 more on every side, as (0,
    // 1)-(12, 13).
    doc->ShowAreaWhileMeshing(t.block);
    doc->ShowAreaWhileMeshing(Region(*doc));  // no contour: nothing to show
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_FLOAT_EQ(zooms[0].x0, 0.0f);
    EXPECT_FLOAT_EQ(zooms[0].y0, 1.0f);
    EXPECT_FLOAT_EQ(zooms[0].x1, 12.0f);
    EXPECT_FLOAT_EQ(zooms[0].y1, 13.0f);

    std::vector<CModelView*> fitted;
    GetModelHooks().zoomToFit = [&](CModelView* v) { fitted.push_back(v); };
    int viewObject = 0;
    EditContext view = ViewContext();
    view.owner = reinterpret_cast<CModelView*>(&viewObject);
    // The batch context has no owner, so there is no view to fit and the hook is not called. Only
    // the second call, whose context names a view, adds an entry.
    doc->FitAfterImport(BatchContext());
    doc->FitAfterImport(view);
    EXPECT_EQ(fitted, std::vector<CModelView*>{view.owner});
}

// ---------------------------------------------------------------------------
// Opening and saving

struct MessageLog {
    std::vector<int> ids;
    int answer = IDOK;
};

TEST_F(ModelDocTest, AMissingFileOpensAsANewModelWhenAllowed) {
    test_support::TempDir dir;
    const std::string path = dir.File("missing.mod");
    MessageLog log;
    GetModelHooks().messageBox = [&](int id, const std::string& text, int buttons) {
        log.ids.push_back(id);
        EXPECT_NE(text.find(path), std::string::npos);
        EXPECT_EQ(buttons, kMessageOkCancel);
        return log.answer;
    };
    std::vector<std::string> told;
    GetModelHooks().notifyProblemsOfModel = [&](CModelDocImpl&, const std::string& p) {
        told.push_back(p);
    };
    struct Row {
        const char* name;
        bool silent, embedded;
        int answer;
        bool opened;
        std::vector<int> asked;
    };
    // A silent or an embedded open never asks. Their rows are given IDCANCEL as the answer, so an
    // accidental question would turn the open into a failure and show up.
    const Row rows[] = {
        {"asked, OK", false, false, IDOK, true, {1008}},
        {"asked, cancelled", false, false, IDCANCEL, false, {1008}},
        {"silent", true, false, IDCANCEL, true, {}},
        {"embedded", false, true, IDCANCEL, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.ids.clear();
        log.answer = row.answer;
        told.clear();
        GetModelHooks().silentOpen = [&] { return row.silent; };
        CModelDocImpl fresh;
        fresh.m_bEmbedded = row.embedded;
        EXPECT_EQ(fresh.OnOpenDocument(path), row.opened);
        EXPECT_EQ(log.ids, row.asked);
        if (row.opened) {
            // Paths are compared as documents compare them and not letter by letter, because the
            // stored path may be spelled differently from the one passed in.
            EXPECT_TRUE(SameDocumentPath(fresh.GetPathName(), path));
            EXPECT_EQ(fresh.areas.GetCount(), 1);  // the unbounded region
            EXPECT_FALSE(fresh.IsModified());
            ASSERT_EQ(told.size(), 1u);
            EXPECT_TRUE(SameDocumentPath(told[0], path));
        } else {
            EXPECT_TRUE(fresh.GetPathName().empty());
            // After a cancel the document is as it was constructed, without even the unbounded
            // region. It is not a usable empty model.
            EXPECT_EQ(fresh.areas.GetCount(), 0);
        }
        // Opening a missing file only takes over the path; the file itself is not written until
        // the model is saved.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(ModelDocTest, SavingUnderThePathOfAnotherOpenModelIsRefused) {
    test_support::TempDir dir;
    CMultiDocTemplate models(130, [] { return std::make_unique<CModelDocImpl>(); });
    auto other = NewModel();
    other->SetPathName(dir.File("Other.mod"), false);
    models.AddDocument(doc.get());
    models.AddDocument(other.get());
    std::vector<int> messages;
    GetModelHooks().messageBox = [&](int id, const std::string&, int buttons) {
        messages.push_back(id);
        EXPECT_EQ(buttons, kMessageOk);
        return IDOK;
    };
    // Paths that differ only in the case of letters count as the same file, so OTHER.MOD clashes
    // with the open Other.mod. The save is refused with a message before a file is created.
    EXPECT_FALSE(doc->OnSaveDocument(dir.File("OTHER.MOD")));
    EXPECT_EQ(messages, std::vector<int>{4016});
    // Both spellings are checked, since on a file system that tells cases apart they would be two
    // different files.
    EXPECT_FALSE(std::filesystem::exists(dir.File("OTHER.MOD")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Other.mod")));

    // The other model's own path in other letters is its own: it saves
    // without looking at a third model listed under that path.
    auto third = NewModel();
    third->SetPathName(dir.File("other.mod"), false);
    models.AddDocument(third.get());
    std::vector<std::string> told;
    GetModelHooks().notifyProblemsOfModel = [&](CModelDocImpl&, const std::string& p) {
        told.push_back(p);
    };
    messages.clear();
    EXPECT_TRUE(other->OnSaveDocument(dir.File("OTHER.MOD")));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(told.empty());  // not a new path

    // A new free path saves and tells the problems.
    EXPECT_TRUE(doc->OnSaveDocument(dir.File("mine.mod")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("mine.mod")));
    EXPECT_EQ(told, std::vector<std::string>{dir.File("mine.mod")});
    // The hook writes to told, which is destroyed before the other model. It is cleared while told
    // still exists, so a late call cannot reach a dead vector.
    GetModelHooks().notifyProblemsOfModel = nullptr;
    // The template only lists the documents, and the unique_ptrs own them. They are taken off the
    // list first, so that it holds no pointer to a model already destroyed.
    models.RemoveDocument(third.get());
    models.RemoveDocument(doc.get());
    models.RemoveDocument(other.get());
}

TEST_F(ModelDocTest, ASavedModelOpensAgain) {
    test_support::TempDir dir;
    AddTriangle(*doc, 0, 0, 1);
    const std::string path = dir.File("triangle.mod");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    CModelDocImpl loaded;
    std::vector<std::string> told;
    GetModelHooks().notifyProblemsOfModel = [&](CModelDocImpl&, const std::string& p) {
        told.push_back(p);
    };
    ASSERT_TRUE(loaded.OnOpenDocument(path));
    EXPECT_TRUE(SameDocumentPath(loaded.GetPathName(), path));
    EXPECT_EQ(loaded.nodes.GetCount(), 3);
    EXPECT_EQ(loaded.edges.GetCount(), 3);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(SameDocumentPath(told[0], path));
    // Loading is not an undoable change: the history is empty, and Undo cannot take the loaded
    // model apart.
    EXPECT_EQ(loaded.history.count, 0);
    GetModelHooks().notifyProblemsOfModel = nullptr;
}

// A document that has been used (geometry, labels, attributes, history,
// selection, settings) loads another file in place: the framework empties
// it first, so nothing of the old model survives into the new one.
TEST_F(ModelDocTest, AUsedModelOpensAnotherFileInPlace) {
    test_support::TempDir dir;
    const std::string path = dir.File("triangle.mod");
    {
        // The source model lives only in this block, so everything found after the open must have
        // come from the file.
        auto saved = NewModel();
        Triangle t = AddTriangle(*saved, 0, 0, 1);
        t.block->label = static_cast<int16_t>(saved->NewLabel("Iron"));
        saved->SetCoordinates(0, 1, false);
        AttributableModel& attributes = *saved->GetAttributes();
        attributes.RegisterEntity(&t.v[0]->entity);
        CAttribute* load = attributes.GetGroup(u"Load").NewAttribute();
        attributes.SetAttribute(u"Load", &t.v[0]->entity, load);
        ASSERT_TRUE(saved->OnSaveDocument(path));
    }

    // The used document: two triangles in two operations, a label, an
    // attribute group, a selection, a length unit and a mesh-node count.
    Triangle first, second;
    InOperation(*doc, ViewContext(), [&] { first = AddTriangle(*doc, 5, 5, 2); });
    InOperation(*doc, ViewContext(), [&] { second = AddTriangle(*doc, 9, 5, 2); });
    doc->NewLabel("Copper");
    doc->GetAttributes()->GetGroup(u"Old").NewAttribute();
    doc->SetVertexSelected(first.v[0], true, ViewContext());
    doc->SetCoordinates(0, 4, false);
    doc->meshNodeCount = 17;
    // Set to false here so that the true found after loading proves that the open raised it. The
    // loaded geometry still needs its spacing pass.
    doc->topologyChanged = false;
    TransformParameters shift;
    shift.Set(0, 1, 0, 0);
    doc->BeginDragCopy(shift, ViewContext());  // a drag copy in progress
    ASSERT_NE(doc->copier, nullptr);
    struct Gone : Observer<RelocationData<maNode>> {
        // Counts only records that are gone and ignores moves, because a move reports a new
        // address that is not null.
        void Notify(RelocationData<maNode> e) override { count += e.newAddress == nullptr; }
        int count = 0;
    } gone;
    doc->nodes.observers.Add(&gone);

    ASSERT_TRUE(doc->OnOpenDocument(path));
    // The log is a local while the document lives on, and the second open below empties the pools
    // again, so it must leave the list now.
    doc->nodes.observers.Remove(&gone);
    EXPECT_EQ(gone.count, 6);  // every old vertex was announced gone
    EXPECT_EQ(doc->copier, nullptr);
    EXPECT_EQ(doc->nodes.GetCount(), 3);
    EXPECT_EQ(doc->edges.GetCount(), 3);
    EXPECT_EQ(doc->labels.GetCount(), 1);
    EXPECT_EQ(doc->FindLabel("Copper"), -1);
    // Vertex 1 of the saved triangle is at (1, 0), while the used document's triangles began at x
    // = 5 and x = 9. The value shows which model the three vertices belong to.
    EXPECT_EQ(doc->nodes.At(1)->x, 1.0f);
    EXPECT_EQ(doc->coordinates.lengthUnit, 1);
    EXPECT_EQ(doc->meshNodeCount, 0);
    EXPECT_TRUE(doc->topologyChanged);
    EXPECT_EQ(doc->selectedInView, (std::array<int32_t, 3>{}));
    EXPECT_EQ(doc->history.count, 0);
    EXPECT_EQ(doc->history.end, 0);
    EXPECT_FALSE(doc->Undo());
    EXPECT_FALSE(doc->IsModified());
    AttributableModel& attributes = *doc->GetAttributes();
    EXPECT_EQ(attributes.FindGroup(u"Old"), nullptr);
    EXPECT_NE(attributes.FindAttribute(u"Load", &doc->nodes.At(0)->entity), nullptr);
    // Id 1 leads to the document itself: the attribute data starts again in place, and the
    // document is once more the first entity registered.
    EXPECT_EQ(attributes.FindEntity(1), &doc->entity);

    // A missing file opened in place gives a new empty model.
    GetModelHooks().silentOpen = [] { return true; };
    ASSERT_TRUE(doc->OnOpenDocument(dir.File("missing.mod")));
    EXPECT_EQ(doc->nodes.GetCount(), 0);
    EXPECT_EQ(doc->edges.GetCount(), 0);
    EXPECT_EQ(doc->labels.GetCount(), 0);
    EXPECT_EQ(doc->areas.GetCount(), 1);  // the unbounded region alone
    EXPECT_TRUE(doc->GetAttributes()->Groups().empty());
    EXPECT_EQ(doc->entity.id, 1);
}

}  // namespace
