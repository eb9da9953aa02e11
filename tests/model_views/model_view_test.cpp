// The model view draws a model (edges, arcs, meshes, selection) and fits
// it; the model frame answers its options and zooms.

#include "model/views/model_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/views/model_extent.h"
#include "model/views/model_frame.h"
#include "platform/win/surface.h"
#include "tests/model/undo_fixtures.h"
#include "tests/views/views_test_support.h"
#include "ui/view_palette.h"

namespace {

using namespace undo_test;

const std::string kCoaxialExample =
    std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial/coaxial.mod";

constexpr COLORREF kEdgePen = RGB(0, 80, 220);        // the edge pen
constexpr COLORREF kSelectedColour = RGB(255, 0, 0);  // the selected-edge pen
constexpr COLORREF kMeshPen = RGB(128, 128, 128);     // the mesh pen

// A frame that the test owns, holding one model view over `doc`.
class ModelViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        doc = NewModel();
        doc->m_bAutoDelete = false;
    }
    void TearDown() override {
        if (frame.m_hWnd != nullptr) frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // A square of side 4 at the origin and an arc on its right side that
    // bulges out to (6, 2).
    void DrawSquareAndArc() {
        InOperation(*doc, ViewContext(), [&] {
            maNode* a = AddLoneVertex(*doc, 0, 0);
            maNode* b = AddLoneVertex(*doc, 4, 0);
            maNode* c = AddLoneVertex(*doc, 4, 4);
            maNode* d = AddLoneVertex(*doc, 0, 4);
            bottom = LinkNewEdge(*doc, a, b);
            LinkNewEdge(*doc, b, c);
            LinkNewEdge(*doc, c, d);
            LinkNewEdge(*doc, d, a);
            arc = LinkNewEdge(*doc, b, c, 3.141592653589793);
        });
    }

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
        WinApp::PumpUntilIdle();
    }

    // The view's picture drawn into a surface of its client size.
    CSurface Picture() {
        CSurface surface(view->ClientWidth(), view->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        view->PrepareDC(&dc);
        view->OnDraw(&dc);
        return surface;
    }

    // Whether a pixel of the colour lies within one pixel of the world
    // point.
    bool ColourNear(const CSurface& s, float wx, float wy, COLORREF colour) const {
        const CPoint p = view->WorldToDevice(wx, wy);
        const int row = view->ClientHeight() - 1 - p.y;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (s.GetPixel(p.x + dx, row + dy) == colour) return true;
        return false;
    }

    static int Count(const CSurface& s, COLORREF colour) {
        int n = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == colour;
        return n;
    }

    class OwnedFrame : public CModelFrame {
      public:
        void PostNcDestroy() override {}
    };

    std::unique_ptr<CModelDocImpl> doc;
    OwnedFrame frame;
    ModelSpace::CModelView* view = nullptr;  // the window deletes it
    maEdge* bottom = nullptr;
    maEdge* arc = nullptr;
};

TEST_F(ModelViewTest, EdgesAndTheArcAreDrawnAndTheInsideIsNot) {
    DrawSquareAndArc();
    Show();
    const CSurface s = Picture();
    EXPECT_TRUE(ColourNear(s, 2.0f, 0.0f, kEdgePen)) << "bottom edge";
    EXPECT_TRUE(ColourNear(s, 0.0f, 2.0f, kEdgePen)) << "left edge";
    EXPECT_TRUE(ColourNear(s, 6.0f, 2.0f, kEdgePen)) << "the arc's outermost point";
    EXPECT_FALSE(ColourNear(s, 2.0f, 2.5f, kEdgePen)) << "inside the square";
    EXPECT_FALSE(ColourNear(s, 5.0f, 0.2f, kEdgePen)) << "outside the arc";
}

TEST_F(ModelViewTest, ASelectedEdgeIsDrawnInTheSelectionColourAndOnlyIt) {
    DrawSquareAndArc();
    Show();
    EditContext context = ViewContext();
    context.owner = view;
    ASSERT_TRUE(doc->SetEdgeSelected(bottom, true, context));
    const CSurface s = Picture();
    EXPECT_TRUE(ColourNear(s, 2.0f, 0.0f, kSelectedColour));
    EXPECT_FALSE(ColourNear(s, 2.0f, 0.0f, kEdgePen));
    EXPECT_FALSE(ColourNear(s, 2.0f, 4.0f, kSelectedColour)) << "the top edge is not selected";
    EXPECT_TRUE(ColourNear(s, 2.0f, 4.0f, kEdgePen));
}

TEST_F(ModelViewTest, ZoomToTheModelFitsItsExtentWithTheMargin) {
    DrawSquareAndArc();
    Show();
    // Zoomed elsewhere first: the zoom must come back to the model.
    view->SetWorldRect(FloatRect{100.0f, 100.0f, 101.0f, 101.0f}, false);
    view->SendMessage(WM_COMMAND, ModelViewCommand::kZoomToModel);
    const FloatRect extent = ComputeModelExtent(*doc, false);
    EXPECT_FLOAT_EQ(extent.x1, 6.0f);  // the arc's bounding box
    const FloatRect v = view->GetVisibleWorldRect();
    EXPECT_LE(v.x0, extent.x0);
    EXPECT_LE(v.y0, extent.y0);
    EXPECT_GE(v.x1, extent.x1);
    EXPECT_GE(v.y1, extent.y1);
    // The tighter axis holds the extent plus 10 % on either side.
    const float fx = (extent.x1 - extent.x0) / (v.x1 - v.x0);
    const float fy = (extent.y1 - extent.y0) / (v.y1 - v.y0);
    EXPECT_NEAR(std::max(fx, fy), 1.0f / 1.2f, 0.02f);
    // The document keeps the model's extent for scrolling and tolerance.
    EXPECT_FLOAT_EQ(doc->GetExtentRect().x1, extent.x1);
}

TEST_F(ModelViewTest, OptionsDependOnEachOtherAsTheMeshNeedsItsBoundaries) {
    Show();
    EXPECT_EQ(view->GetViewOptions(), ModelViewOption::kInitial);
    struct Row {
        const char* name;
        int start;
        int bit;
        bool on;
        int result;
    } rows[] = {
        {"mesh on brings the boundaries", 0, 1, true, 3},
        {"boundaries off take the mesh", 11, 2, false, 8},
        {"mesh off keeps the boundaries", 3, 1, false, 2},
        {"node marks alone", 0, 4, true, 4},
        {"circles off", 15, 8, false, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->SetViewOption(15, false);
        view->SetViewOption(row.start, true);
        view->SetViewOption(row.bit, row.on);
        EXPECT_EQ(view->GetViewOptions(), row.result);
    }
    // The toggle commands, through the frame's routing.
    view->SetViewOption(15, true);
    frame.SendMessage(WM_COMMAND, ModelViewCommand::kToggleMesh + 1);  // bit 2 off
    EXPECT_EQ(view->GetViewOptions(), 12);
}

TEST_F(ModelViewTest, TheMeshShowsOnlyWhileItsOptionIsOn) {
    ASSERT_TRUE(doc->OnOpenDocument(kCoaxialExample));
    Show();
    const CSurface shown = Picture();
    const int meshPixels = Count(shown, kMeshPen);
    EXPECT_GT(meshPixels, 500) << "the coaxial model's mesh";
    view->SetViewOption(ModelViewOption::kMeshBoundaries, false);
    const CSurface hidden = Picture();
    EXPECT_EQ(Count(hidden, kMeshPen), 0);
    // The boundaries alone (no mesh edges) are few pixels at most.
    view->SetViewOption(ModelViewOption::kMeshBoundaries, true);
    EXPECT_LT(Count(Picture(), kMeshPen), meshPixels / 4);
}

TEST_F(ModelViewTest, ZoomedOutAMeshTooDenseToSeeIsFilled) {
    ASSERT_TRUE(doc->OnOpenDocument(kCoaxialExample));
    Show();
    const COLORREF dense = RGB(0, 128, 128);                       // the dense-mesh brush
    view->SetViewOption(ModelViewOption::kSpacingCircles, false);  // drawn in the same colour
    EXPECT_EQ(Count(Picture(), dense), 0) << "fitted, the mesh edges show";
    const FloatRect e = doc->GetExtentRect();
    const float w = e.x1 - e.x0, h = e.y1 - e.y0;
    view->SetWorldRect(FloatRect{e.x0 - 4 * w, e.y0 - 4 * h, e.x1 + 4 * w, e.y1 + 4 * h}, false);
    const CSurface far = Picture();
    // The fill covers the ring between the cuts of the mesh's pieces, which
    // are still drawn in the mesh pen.
    EXPECT_GT(Count(far, dense), 100);
}

TEST_F(ModelViewTest, ASelectedAreaIsFilledInvertedOverTheBackground) {
    DrawSquareAndArc();
    Show();
    const CSurface plain = Picture();
    const CPoint inside = view->WorldToDevice(1.0f, 1.3f);
    const int row = view->ClientHeight() - 1 - inside.y;
    maArea* square = doc->GetArea(1);
    for (int i = 0; square == nullptr || square->Locate(FloatPoint{1.0f, 1.3f}) != 2; ++i) {
        ASSERT_LT(i, 8) << "no area holds the point";
        square = doc->GetArea(i);
    }
    EditContext context = ViewContext();
    context.owner = view;
    ASSERT_TRUE(doc->SetBlockSelected(square, true, context));
    const CSurface selected = Picture();
    EXPECT_NE(selected.GetPixel(inside.x, row), plain.GetPixel(inside.x, row));
    // Outside the square (left of it) nothing changes.
    const CPoint outside = view->WorldToDevice(-0.3f, 2.0f);
    const int outsideRow = view->ClientHeight() - 1 - outside.y;
    EXPECT_EQ(selected.GetPixel(outside.x, outsideRow), plain.GetPixel(outside.x, outsideRow));
}

TEST_F(ModelViewTest, FrameAnswersOptionsByIndexAndZoomsToPoints) {
    DrawSquareAndArc();
    Show();
    EXPECT_EQ(frame.GetActiveView(), view);
    bool value = false;
    EXPECT_EQ(frame.GetViewOption(0, &value), S_OK);
    EXPECT_TRUE(value) << "a fresh window shows the mesh";
    EXPECT_EQ(frame.GetViewOption(4, &value), E_INVALIDARG);
    EXPECT_EQ(frame.GetViewOption(0, nullptr), E_POINTER);
    EXPECT_EQ(frame.SetViewOption(1, false), S_OK);
    EXPECT_EQ(frame.GetViewOption(0, &value), S_OK);
    EXPECT_FALSE(value) << "hiding the boundaries hides the mesh";
    EXPECT_EQ(frame.SetViewOption(7, true), E_INVALIDARG);
    EXPECT_EQ(view->GetViewOptions(), 8);

    // One point: zoom in by 2 around it.
    const FloatRect before = view->GetVisibleWorldRect();
    const FloatPoint p{2.0f, 2.0f};
    EXPECT_EQ(frame.ZoomToPoints(nullptr, &p), S_OK);
    const FloatRect one = view->GetVisibleWorldRect();
    EXPECT_NEAR(one.x1 - one.x0, 0.5f * (before.x1 - before.x0), 0.05f * (before.x1 - before.x0));
    EXPECT_NEAR(0.5f * (one.x0 + one.x1), 2.0f, 0.1f);
    // Two points: their rectangle shows.
    const FloatPoint a{1.0f, 1.0f}, b{3.0f, 2.0f};
    EXPECT_EQ(frame.ZoomToPoints(&a, &b), S_OK);
    const FloatRect two = view->GetVisibleWorldRect();
    EXPECT_LE(two.x0, 1.05f);
    EXPECT_GE(two.x1, 2.95f);
    EXPECT_LT(two.x1 - two.x0, 3.0f);
    // None: the whole model again.
    EXPECT_EQ(frame.ZoomToPoints(nullptr, nullptr), S_OK);
    const FloatRect all = view->GetVisibleWorldRect();
    EXPECT_LE(all.x0, 0.0f);
    EXPECT_GE(all.x1, 6.0f);
}

TEST_F(ModelViewTest, ResizingHidesTheMarkerAndMaximisingSkipsItsNextMove) {
    Show();
    frame.OnSize(2, 400, 300);
    EXPECT_FALSE(view->IsPlacementMarkerShown());
    EXPECT_TRUE(view->GetSkipMarker());
    frame.OnSize(SIZE_RESTORED, 400, 300);
    EXPECT_FALSE(view->GetSkipMarker());
}

}  // namespace
