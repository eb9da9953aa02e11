// The model drawing's passes: Escape cutting the area pass short (never
// when printing), the redraw after an operation (selection flips inverted,
// nothing else touched), the dense-mesh fill when zoomed out, and the drag
// image (drawn twice it leaves no trace, and it never moves the copy).

#include "model/views/model_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/copy_operator.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/views/model_frame.h"
#include "model/views/model_view.h"
#include "platform/mem_file.h"
#include "platform/win/async_key_state.h"
#include "platform/win/gdi_record.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "tests/model/undo_fixtures.h"
#include "tests/views/views_test_support.h"
#include "ui/view_palette.h"

namespace {

using namespace undo_test;

const std::string kCoaxialModel =
    std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial/coaxial.mod";

// The tests count pixels of exactly these values, so they have to agree with the pens of the
// palette in use.
constexpr COLORREF kEdgeColour = RGB(0, 80, 220);     // the edge pen
constexpr COLORREF kMeshColour = RGB(128, 128, 128);  // the mesh pen

// A context drawing on a surface that keeps the calls it receives, with the
// pen or brush each drawing call used.
class RecordingDC : public CDC {
  public:
    // Recording does not replace drawing: the calls still go to the attached surface. That surface
    // is held by address and has to outlive the context, so the tests declare it first.
    explicit RecordingDC(CSurface& surface) {
        AttachSurface(&surface);
        SetRecording(true);
    }
    struct Call {
        GdiOp op;
        GdiPenValue pen;
        GdiBrushValue brush;
    };
    std::vector<Call> calls;

  protected:
    void OnRecord(const GdiRecord& record) override {
        // Handed over before the call takes effect: the current objects are
        // the ones it draws with.
        calls.push_back(Call{record.op, GetCurrentPenValue(), GetCurrentBrushValue()});
    }
};

// Presses Escape (through the toolkit, as a user's key) at chosen reads of
// the key's asynchronous state; counts the reads.
class EscapeScript {
  public:
    // The hook runs inside the read, before the read takes its answer, so a press at read n is
    // already seen by read n. Reads of other keys are neither counted nor answered with a press.
    EscapeScript(CWnd* target, std::vector<int> pressAt) : m_pressAt(std::move(pressAt)) {
        AsyncKeyState::SetReadHookForTesting([this, target](int key) {
            if (key != static_cast<int>(VK_ESCAPE)) return;
            ++reads;
            for (int at : m_pressAt)
                if (at == reads || at < 0) InputSim::PressKey(target, VK_ESCAPE);
        });
    }
    // The hook holds a pointer to this object and must be gone before the object is. Only one hook
    // is installed at a time, so two scripts cannot overlap.
    ~EscapeScript() { AsyncKeyState::SetReadHookForTesting(nullptr); }
    int reads = 0;

  private:
    std::vector<int> m_pressAt;  // 1 for the first read; -1 every read
};

class ModelDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        doc = NewModel();
        // The fixture owns the document through a unique_ptr. A document that deleted itself when
        // its last view closed would be deleted a second time here.
        doc->m_bAutoDelete = false;
    }
    void TearDown() override {
        AsyncKeyState::SetReadHookForTesting(nullptr);
        // The windows go first, while the document the view refers to still exists. A test that
        // never called Show() has no window handles, hence the checks.
        if (frame.m_hWnd != nullptr) frame.DestroyWindow();
        if (keys.m_hWnd != nullptr) keys.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // The model has to be in the document before this is called, because the zoom is fitted to it.
    // The order inside matters too: the layout gives the view its size, and ZoomToModel() needs
    // that size to fit the model into the window.
    void Show() {
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Model", WS_OVERLAPPED,
                                   CRect(0, 0, 420, 340), nullptr, 0));
        view = new ModelSpace::CModelView();
        ASSERT_TRUE(view->CreateView(&frame, doc.get()));
        frame.SetActiveView(view);
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
        view->OnInitialUpdate();
        view->ZoomToModel();
        // Spacing circles share the dense-mesh colour; they are not what
        // these tests look at.
        view->SetViewOption(ModelViewOption::kSpacingCircles, false);
        WinApp::PumpUntilIdle();
        // The window Escape is pressed in (any window of the program).
        ASSERT_TRUE(keys.CreateEx(0, kCustomWindowClass, "Keys", WS_OVERLAPPED,
                                  CRect(0, 0, 100, 100), nullptr, 0));
    }

    // Selections made with this context belong to the view that draws them. The view pointer is
    // null until Show() has run, so this is for use after it.
    EditContext ViewOwned() const {
        EditContext context = ViewContext();
        context.owner = view;
        return context;
    }

    // The model drawn with `hint` over `start` (a fresh surface when none).
    CSurface Draw(std::intptr_t hint = 0, const CSurface* start = nullptr, bool printing = false) {
        // A starting picture is copied, so a redraw over it leaves the caller's picture as it was
        // for later comparison.
        CSurface surface =
            start != nullptr ? *start : CSurface(view->ClientWidth(), view->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.SetPrinting(printing);
        view->PrepareDC(&dc);
        DrawModel(*doc, *view, dc, hint, nullptr);
        return surface;
    }

    static int Count(const CSurface& s, COLORREF colour) {
        int n = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == colour;
        return n;
    }

    // Pixels of the colour in one picture that are not of it in the other.
    static int Unmatched(const CSurface& a, const CSurface& b, COLORREF colour) {
        // Pixels are counted in both directions, those lost from one picture and those added to
        // it, so 0 means the colour covers exactly the same places. The loops run over the size of
        // the first picture; both have to be equally large.
        int n = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                n += (a.GetPixel(x, y) == colour) != (b.GetPixel(x, y) == colour);
        return n;
    }

    // Counts the areas the area pass stops at: the Escape test expects one read of the key before
    // each of them.
    int Blocks() {
        int n = 0;
        for (maArea& a : doc->areas) n += a.IsTopLevel() && a.ContourTip() != nullptr;
        return n;
    }

    // A square block of side s with its lower left corner at (x, y).
    void AddSquare(double x, double y, double s) {
        InOperation(*doc, ViewContext(), [&] {
            // The corners run counterclockwise from the lower left: AddSquare(3, 0, 2) gives (3,
            // 0), (5, 0), (5, 2), (3, 2). The remainder in the edge loop joins the last corner to
            // the first, without which there would be no closed contour and no block.
            const double px[4] = {x, x + s, x + s, x};
            const double py[4] = {y, y, y + s, y + s};
            maNode* v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = doc->FindOrAddNode(px[k], py[k], 1e-6, ViewContext());
            for (int k = 0; k < 4; ++k) doc->InsertEdge(v[k], v[(k + 1) % 4], 0.0, 1e-6);
        });
    }

    // Returns the first match, or null when the point lies in no block; the tests ask with the
    // middle of a square and check the pointer before using it.
    maArea* BlockAt(float x, float y) {
        for (maArea& a : doc->areas)
            if (a.IsTopLevel() && a.ContourTip() != nullptr && a.Locate(FloatPoint{x, y}) == 2)
                return &a;
        return nullptr;
    }

    // Whether a device pixel lies inside the world rectangle's device box
    // grown by `grow` pixels.
    bool InsideBox(int x, int row, const FloatRect& world, int grow) const {
        const CPoint a = view->WorldToDevice(world.x0, world.y0);
        const CPoint b = view->WorldToDevice(world.x1, world.y1);
        // Device y counts upwards from the bottom of the view while picture rows count downwards
        // from the top, so y is turned over: in a view 300 pixels high, device y 0 is row 299.
        // Taking minimum and maximum afterwards keeps the box valid whichever corner comes first.
        const int h = view->ClientHeight() - 1;
        const int left = std::min(a.x, b.x) - grow, right = std::max(a.x, b.x) + grow;
        const int top = std::min(h - a.y, h - b.y) - grow,
                  bottom = std::max(h - a.y, h - b.y) + grow;
        return x >= left && x <= right && row >= top && row <= bottom;
    }

    class OwnedFrame : public CModelFrame {
      public:
        // A frame window normally deletes itself at this point. This one is a member of the
        // fixture, so it must not.
        void PostNcDestroy() override {}
    };

    std::unique_ptr<CModelDocImpl> doc;
    OwnedFrame frame;
    views_test::TestFrame keys;
    ModelSpace::CModelView* view = nullptr;  // the window deletes it
};

TEST_F(ModelDrawingTest, EscapeEndsTheAreaPassButEdgesAndVerticesAreDrawn) {
    ASSERT_TRUE(doc->OnOpenDocument(kCoaxialModel));
    Show();
    const int blocks = Blocks();
    ASSERT_GE(blocks, 2) << "the coaxial model's blocks";
    const CSurface full = Draw();
    // A guard for the comparisons below: with hardly any mesh in the full picture, less than half
    // of it would prove nothing.
    ASSERT_GT(Count(full, kMeshColour), 500);
    struct Row {
        const char* name;
        int pressAt;  // read number; the first read arms the test
        bool cut;
    } rows[] = {
        {"a press before the pass is forgotten", 1, false},
        {"a press during the pass ends it before the next block", 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The script is made after the full picture was drawn, so that picture has no Escape in
        // it. Each row gets a new script, and with it a count of reads that starts at 0.
        EscapeScript script(&keys, {row.pressAt});
        const CSurface picture = Draw();
        if (row.cut) {
            // Armed, then read before the first block: no further read.
            EXPECT_EQ(script.reads, 2);
            EXPECT_LT(Count(picture, kMeshColour), Count(full, kMeshColour) / 2);
        } else {
            // One read arms the test and one follows before each block. The press at read 1 is
            // taken and cleared by the arming read itself, so none of the later reads sees it and
            // nothing is cut.
            EXPECT_EQ(script.reads, 1 + blocks);
            EXPECT_TRUE(picture.SamePixels(full));
        }
        // The edges and vertices are all there, the same as in the full
        // picture.
        EXPECT_EQ(Unmatched(picture, full, kEdgeColour), 0);
        EXPECT_GT(Count(picture, kEdgeColour), 100);
    }
}

TEST_F(ModelDrawingTest, TheAsyncKeyStateTellsAPressOnceAfterItsRelease) {
    Show();
    const int escape = static_cast<int>(VK_ESCAPE);
    // The lowest bit of the answer tells of a press since the last read, and reading clears it.
    // This first read starts the test from a known state.
    GetAsyncKeyState(escape);  // forgets whatever came before
    EXPECT_EQ(GetAsyncKeyState(escape), 0);
    InputSim::PressKey(&keys, VK_ESCAPE);  // pressed and released
    // The record is kept for each key: asking about Return must not use up the press of Escape,
    // which the next line still expects to find.
    EXPECT_EQ(GetAsyncKeyState(static_cast<int>(VK_RETURN)), 0) << "another key";
    // Exactly 1, not just nonzero: the key has been pressed but is up again, so the bit for a key
    // held down must be clear.
    EXPECT_EQ(GetAsyncKeyState(escape), 1);
    EXPECT_EQ(GetAsyncKeyState(escape), 0) << "the read cleared it";
}

TEST_F(ModelDrawingTest, PrintingNeverLooksAtEscape) {
    ASSERT_TRUE(doc->OnOpenDocument(kCoaxialModel));
    Show();
    const CSurface quiet = Draw(0, nullptr, true);
    // Measured before the script exists; from then on each read of Escape on the screen finds it
    // pressed.
    const int screenMesh = Count(Draw(), kMeshColour);
    EscapeScript script(&keys, {-1});
    const CSurface printed = Draw(0, nullptr, true);
    // The script presses the key only when it is read, so a count of 0 is the real proof here. The
    // equal picture alone could also come from a press that was read and ignored.
    EXPECT_EQ(script.reads, 0);
    EXPECT_TRUE(printed.SamePixels(quiet));
    EXPECT_GT(Count(printed, kMeshColour), 500);
    // On the screen the same key stops the pass before its first block.
    EXPECT_LT(Count(Draw(), kMeshColour), screenMesh);
    // Both reads come from the screen drawing, one to arm and one before the first block; the
    // printed picture added none.
    EXPECT_EQ(script.reads, 2);
}

TEST_F(ModelDrawingTest, ZoomedOutFarAMeshIsOneDenseFillInsteadOfItsEdges) {
    ASSERT_TRUE(doc->OnOpenDocument(kCoaxialModel));
    Show();
    const COLORREF dense = CurrentPalette().Brush(4).Value().colour;
    auto record = [&](RecordingDC& dc) {
        view->PrepareDC(&dc);
        DrawModel(*doc, *view, dc, 0, nullptr);
        int meshLines = 0, denseFills = 0;
        for (const RecordingDC::Call& c : dc.calls) {
            // An operation counts only together with the pen or brush it used. Edges are drawn
            // with lines too, and rectangles may serve other purposes, so the operation alone
            // would not tell mesh from the rest.
            meshLines += c.op == GdiOp::LineTo && c.pen.colour == kMeshColour;
            denseFills += c.op == GdiOp::Rectangle && c.brush.colour == dense;
        }
        return std::pair{meshLines, denseFills};
    };
    CSurface nearSurface(view->ClientWidth(), view->ClientHeight());
    RecordingDC nearDc(nearSurface);
    const auto [nearLines, nearFills] = record(nearDc);
    // Also gives the last comparison its meaning: with more than 1000 lines here, a twentieth is
    // at least 50, so a few remaining lines are allowed.
    EXPECT_GT(nearLines, 1000) << "fitted, the mesh is drawn edge by edge";
    EXPECT_EQ(nearFills, 0);

    const FloatRect e = doc->GetExtentRect();
    const float w = e.x1 - e.x0, h = e.y1 - e.y0;
    // Forty widths added on either side make the world 81 times as wide as the model. In a window
    // at most 420 pixels wide the model shrinks to a handful of pixels, far too few to show single
    // mesh edges.
    view->SetWorldRect(FloatRect{e.x0 - 40 * w, e.y0 - 40 * h, e.x1 + 40 * w, e.y1 + 40 * h},
                       false);
    CSurface farSurface(view->ClientWidth(), view->ClientHeight());
    RecordingDC farDc(farSurface);
    const auto [farLines, farFills] = record(farDc);
    EXPECT_GE(farFills, 1) << "one fill per meshed piece";
    EXPECT_LT(farLines, nearLines / 20) << "only the pieces' cut edges remain as lines";
}

TEST_F(ModelDrawingTest, AfterASelectionOnlyThatBlockIsInvertedAndTwiceRestores) {
    AddSquare(0, 0, 2);
    AddSquare(3, 0, 2);
    Show();
    maArea* left = BlockAt(1.0f, 1.0f);
    ASSERT_NE(left, nullptr);
    const CSurface before = Draw();

    // The operation is opened as a selection, not through the general helper the edit test uses.
    // That is what makes the history record a flip.
    doc->BeginOperation(std::make_unique<SelectOperation>(ModelUndoText::kSelect), ViewOwned());
    ASSERT_TRUE(doc->SetBlockSelected(left, true, ViewOwned()));
    doc->EndOperation();
    // A flip leaves the newest stamp negated on the block, while the edit in the next test leaves
    // it positive. The two redraws tested here, inverting and drawing again, go with these two
    // signs.
    ASSERT_EQ(left->undoStamp, -doc->history.Newest()->stamp) << "a selection flip";

    // Drawn over the picture from before the selection, so whatever the redraw leaves out stays
    // visible as a difference from the complete picture.
    const CSurface after = Draw(ModelDrawHint::kAfterOperation, &before);
    EXPECT_TRUE(after.SamePixels(Draw())) << "the same as the whole selected picture";
    int changedInside = 0, changedOutside = 0;
    // Each changed pixel is sorted by place. The box is one pixel larger than the block, so
    // rounding along its outline does not count as a change outside.
    for (int y = 0; y < after.Height(); ++y) {
        for (int x = 0; x < after.Width(); ++x) {
            if (after.GetPixel(x, y) == before.GetPixel(x, y)) continue;
            (InsideBox(x, y, FloatRect{0, 0, 2, 2}, 1) ? changedInside : changedOutside)++;
        }
    }
    EXPECT_GT(changedInside, 100);
    EXPECT_EQ(changedOutside, 0) << "the other block and the background stay";

    // The fill is inverted: the same redraw once more takes it away.
    const CSurface again = Draw(ModelDrawHint::kAfterOperation, &after);
    EXPECT_TRUE(again.SamePixels(before));
}

TEST_F(ModelDrawingTest, AfterAnEditOnlyTheChangedBlockIsDrawnAgain) {
    AddSquare(0, 0, 2);
    AddSquare(3, 0, 2);
    Show();
    maArea* left = BlockAt(1.0f, 1.0f);
    maArea* right = BlockAt(4.0f, 1.0f);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // A picture with a stain in the middle of each block.
    CSurface stained = Draw();
    // A colour unlike the edge and mesh colours, put where a redraw must cover it. Whether it
    // survives tells directly if a block was painted again.
    const COLORREF stain = RGB(255, 0, 255);
    const int h = view->ClientHeight() - 1;
    for (const FloatPoint c : {FloatPoint{1.0f, 1.0f}, FloatPoint{4.0f, 1.0f}}) {
        const CPoint p = view->WorldToDevice(c.x, c.y);
        // Seven by seven pixels make 49 for each block, the number expected to survive on the
        // right.
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) stained.SetPixel(p.x + dx, h - p.y + dy, stain);
    }
    // An edit of the left block (its selection recorded as a change).
    InOperation(*doc, ViewOwned(), [&] { doc->SetBlockSelected(left, true, ViewOwned()); });
    ASSERT_EQ(left->undoStamp, doc->history.Newest()->stamp);
    // The right block comes from an earlier operation, so its stamp is not the newest one and the
    // redraw has to pass it by.
    ASSERT_NE(right->undoStamp, doc->history.Newest()->stamp);

    const CSurface after = Draw(ModelDrawHint::kAfterOperation, &stained);
    const CSurface whole = Draw();
    int stainLeft = 0, stainRight = 0, differInLeft = 0;
    for (int y = 0; y < after.Height(); ++y) {
        for (int x = 0; x < after.Width(); ++x) {
            const bool inLeft = InsideBox(x, y, FloatRect{0, 0, 2, 2}, 0);
            if (after.GetPixel(x, y) == stain) (inLeft ? stainLeft : stainRight)++;
            // The comparison with the complete picture stays 0.1 inside the block and so leaves
            // out the pixels along its outline. The search for the stain covers the whole box.
            if (InsideBox(x, y, FloatRect{0.1f, 0.1f, 1.9f, 1.9f}, 0))
                differInLeft += after.GetPixel(x, y) != whole.GetPixel(x, y);
        }
    }
    EXPECT_EQ(stainLeft, 0) << "the changed block is erased and drawn selected";
    EXPECT_EQ(differInLeft, 0);
    EXPECT_EQ(stainRight, 49) << "the block the edit left alone is not drawn again";

    // Undo switched off: nothing tells what changed, the whole picture is
    // drawn.
    doc->history.DeleteAll();
    doc->history.depth = 0;
    doc->SetBlockSelected(right, true, ViewOwned());
    // The stained picture is used again on purpose: equality with a new picture means both stains
    // were painted over, the one in the left block included.
    EXPECT_TRUE(Draw(ModelDrawHint::kAfterOperation, &stained).SamePixels(Draw()));
}

TEST_F(ModelDrawingTest, ADragImageDrawnTwiceLeavesNoTraceAndNeverMovesTheCopy) {
    const double pi = std::numbers::pi;
    InOperation(*doc, ViewContext(), [&] {
        maNode* a = doc->FindOrAddNode(0, 0, 1e-6, ViewContext());
        maNode* b = doc->FindOrAddNode(4, 0, 1e-6, ViewContext());
        maNode* c = doc->FindOrAddNode(4, 4, 1e-6, ViewContext());
        maNode* d = doc->FindOrAddNode(0, 4, 1e-6, ViewContext());
        maNode* far = doc->FindOrAddNode(8, 8, 1e-6, ViewContext());
        doc->InsertEdge(a, b, 0.0, 1e-6);
        // The half circle from (4, 0) to (4, 4) has its centre at (4, 2) and radius 2, and bulges
        // out to (6, 2). The other edges are straight, and the one to (8, 8) leaves the square.
        doc->InsertEdge(b, c, pi, 1e-6);
        doc->InsertEdge(c, d, 0.0, 1e-6);
        doc->InsertEdge(d, a, 0.0, 1e-6);
        doc->InsertEdge(c, far, 0.0, 1e-6);
    });
    Show();
    // A fixed world rectangle wide enough for the original and for the images of all three rows,
    // so no image falls outside the picture.
    view->SetWorldRect(FloatRect{-12, -12, 22, 22}, false);
    InOperation(*doc, ViewContext(), [&] {
        // Everything but the vertex (8, 8) and the edge leading to it is selected. That edge has
        // one end that moves and one that stays. The view must exist by now, since the selection
        // is made in its name.
        for (maNode& v : doc->nodes)
            if (v.x < 7.0f) doc->SetVertexSelected(&v, true, ViewOwned());
        for (maEdge& e : doc->edges)
            if (e.Start()->x < 7.0f && e.End()->x < 7.0f)
                doc->SetEdgeSelected(&e, true, ViewOwned());
    });

    struct Row {
        const char* name;
        int32_t kind;
        float px, py;
        double value;
        // Worked from the outermost point (6, 2) and the offset (1, 1). Shifted by (5, 0) it is
        // (11, 2), shown at (12, 3). A quarter turn takes it to (-2, 6), shown at (-1, 7). The
        // mirror takes it to (6, -2), shown at (7, -1).
        FloatPoint apex;  // where the arc's outermost point lands, offset included
    } rows[] = {
        {"translation", 0, 5.0f, 0.0f, 0.0, {12.0f, 3.0f}},
        {"rotation by a quarter turn", 1, 0.0f, 0.0f, pi / 2, {-1.0f, 7.0f}},
        {"mirror in the x axis", 3, 0.0f, 0.0f, 0.0, {7.0f, -1.0f}},
    };
    const FloatPoint offset{1.0f, 1.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TransformParameters p;
        p.Set(row.kind, row.px, row.py, row.value);
        CopyOperator copy(p, 1, *doc, ViewOwned());
        // The marks tell the copy what to take, so they are computed before the nodes are
        // collected and the edges added. They are needed no longer once the ends are linked, and
        // are cleared before any picture is drawn.
        SelectionMarks::Compute(*doc, ViewOwned());
        copy.CollectMarkedNodes();
        int stretched = 0;
        for (maEdge& e : doc->edges) {
            if (!e.HasFlag(FlagMarkA) || e.HasFlag(FlagMesh)) continue;
            // An edge that is taken but lacks the second mark has only one moving end. Here that
            // can only be the edge to (8, 8), which the check below relies on.
            stretched += !e.HasFlag(FlagMarkB);
            copy.AddEdge(&e);
        }
        copy.RestoreSourceRings();
        copy.ClearNodeLinks();
        copy.LinkEnds();
        doc->ClearNodeMarks();
        doc->ClearEdgeMarks();
        doc->ClearAreaMarks();
        ASSERT_EQ(stretched, 1) << "the edge to (8, 8)";
        copy.SetStep(1);
        // The copy is written out as bytes before the first image. Comparing these with a second
        // writing at the end finds a change in any record it saves, however small.
        CMemFile saved;
        copy.Save(saved);
        const std::vector<std::uint8_t> bytes = saved.Detach();

        const CSurface before = Draw();
        CSurface surface = before;
        CDC dc;
        dc.AttachSurface(&surface);
        view->PrepareDC(&dc);
        DrawDragImage(*doc, *view, dc, copy, offset);
        // Kept apart because the second image is drawn on the same surface and erases the first.
        const CSurface shown = surface;
        EXPECT_FALSE(shown.SamePixels(before));
        // The arc's image bulges the right way.
        const CPoint apex = view->WorldToDevice(row.apex.x, row.apex.y);
        // One pixel of tolerance on each side absorbs rounding. An arc bulging the wrong way would
        // miss by far: in the first row its outermost point would be shown at (8, 3) instead of
        // (12, 3). The mirror row matters most, since a reflection reverses the sense of an arc.
        bool near = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const int x = apex.x + dx, y = view->ClientHeight() - 1 - apex.y + dy;
                near |= shown.GetPixel(x, y) != before.GetPixel(x, y);
            }
        EXPECT_TRUE(near) << "the moved arc passes its moved outermost point";
        DrawDragImage(*doc, *view, dc, copy, offset);
        EXPECT_TRUE(surface.SamePixels(before));

        // The offset is passed anew with each image. If drawing added it to the copy's own
        // records, the images would drift and no longer cancel, and the saved bytes would differ.
        // With the two images above the total is 1002.
        for (int k = 0; k < 1000; ++k) DrawDragImage(*doc, *view, dc, copy, offset);
        CMemFile after;
        copy.Save(after);
        EXPECT_EQ(after.Detach(), bytes) << "the copy's records are untouched";
        EXPECT_TRUE(surface.SamePixels(before)) << "an even number of images";
    }
}

}  // namespace
