// Drawing primitives of the model picture, checked on pixels and on the
// calls a recording context receives.

#include "model/views/model_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/model_records.h"
#include "platform/win/gdi_record.h"
#include "platform/win/surface.h"
#include "tests/views/views_test_support.h"
#include "ui/picture_export.h"
#include "ui/view_palette.h"
#include "views/float_view.h"
#include "views/view_grid.h"

namespace {

using namespace ModelOnlySpace;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A view without a window: only its mapping, 10 pixels a unit with the
// world origin near the middle of a 201 x 201 picture.
class MappingView : public CFloatView {
  public:
    MappingView() : CFloatView(0.0, 0.0, kIsotropic, false) {
        FitRectToSize(FloatRect{-10, -10, 10, 10}, CSize(201, 201), false);
    }
};

struct Picture {
    Picture() : surface(201, 201) {
        dc.AttachSurface(&surface);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1000, 1000);
        dc.SetViewportExt(1000, -1000);
        dc.SetViewportOrg(0, 200);
    }
    int CountInRow(int row) const {
        int n = 0;
        for (int x = 0; x < surface.Width(); ++x) n += surface.GetPixel(x, row) != kWhite;
        return n;
    }
    CSurface surface;
    CDC dc;
};

TEST(ModelPrimitives, GridPointsNeedFivePixelsButTheAxesAlwaysShow) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    struct Row {
        const char* name;
        double step;
        bool lines;
    } rows[] = {{"4.9 pixels", 0.49, false}, {"5 pixels", 0.5, true}};
    MappingView view;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture;
        CPen grid(PS_SOLID, 1, RGB(0, 160, 0)), axis(PS_SOLID, 1, RGB(0, 0, 200));
        ModelPrimitives draw(view, picture.dc, CurrentPalette());
        const ViewGrid g(0.0, 0.0, row.step, row.step);
        draw.SetGrid(&g);
        draw.DrawGridLines(CRect(0, 0, 200, 200), grid, axis);
        // A row of grid points away from the x axis crosses the y axis and
        // holds a dot at every grid point when they are drawn; a row
        // between them only the axis.
        const int gridRow = 200 - view.WorldToDevice(0.0f, 3.5f).y;
        const int dots = picture.CountInRow(gridRow);
        if (row.lines) {
            EXPECT_GT(dots, 30);
            EXPECT_EQ(picture.CountInRow(gridRow + 2), 1) << "no lines between the points";
        } else {
            EXPECT_EQ(dots, 1);
        }
        // The y axis is drawn with the axis pen in XOR on the background.
        const CPoint origin = view.WorldToDevice(0.0f, 0.0f);
        EXPECT_EQ(picture.surface.GetPixel(origin.x, 37), RGB(255, 255, 55));
    }
}

TEST(ModelPrimitives, MarkerRestoresThePixelsAndIgnoresAMoveToItsOwnPoint) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    Picture picture;
    picture.surface.Fill(RGB(10, 20, 30));
    ModelMarker marker(4, RGB(255, 0, 0));
    ASSERT_TRUE(marker.Create(picture.dc));
    const CSurface before = picture.surface;
    marker.Show(picture.dc);  // no position yet: nothing
    EXPECT_TRUE(picture.surface.SamePixels(before));
    marker.MoveTo(picture.dc, 50, 60);
    EXPECT_TRUE(marker.IsShown());
    EXPECT_FALSE(picture.surface.SamePixels(before));
    // The filled diamond's centre is in the marker colour (logical y up).
    EXPECT_EQ(picture.surface.GetPixel(50, 200 - 60), RGB(255, 0, 0));
    const CSurface shown = picture.surface;
    marker.MoveTo(picture.dc, 50, 60);
    EXPECT_TRUE(picture.surface.SamePixels(shown));
    marker.MoveTo(picture.dc, 120, 80);
    EXPECT_EQ(picture.surface.GetPixel(50, 140), RGB(10, 20, 30));
    marker.Hide(picture.dc);
    EXPECT_TRUE(picture.surface.SamePixels(before));
}

// An arc of radius 5 around the origin from (5, 0) counter-clockwise to
// (-5, 0): the upper half circle.
struct HalfCircle {
    HalfCircle() {
        a.x = 5;
        b.x = -5;
        edge.tips[1].node = &a;  // start
        edge.tips[0].node = &b;  // end
        edge.radius = 5;
    }
    maNode a, b;
    maEdge edge;
};

TEST(ModelPrimitives, ArcsOnTheScreenFollowTheCircle) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    MappingView view;
    Picture picture;
    HalfCircle arc;
    ModelPrimitives draw(view, picture.dc, CurrentPalette());
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    EXPECT_FALSE(draw.IsUnclippedDC());
    draw.DrawEdgeStroke(arc.edge, &pen, false);
    const CPoint top = view.WorldToDevice(0.0f, 5.0f);
    const CPoint bottom = view.WorldToDevice(0.0f, -5.0f);
    auto near = [&](CPoint p) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (picture.surface.GetPixel(p.x + dx, 200 - p.y + dy) != kWhite) return true;
        return false;
    };
    EXPECT_TRUE(near(top));
    EXPECT_FALSE(near(bottom));                          // the lower half is not part of the arc
    EXPECT_FALSE(near(view.WorldToDevice(0.0f, 0.0f)));  // nor the chord
}

TEST(ModelPrimitives, ArcToItsCentreIsAStraightLine) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    MappingView view;
    Picture picture;
    ModelPrimitives draw(view, picture.dc, CurrentPalette());
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    draw.DrawArcBetween({5, 0}, {0, 0}, FloatRect{-5, -5, 5, 5}, false, &pen);
    const CPoint mid = view.WorldToDevice(2.5f, 0.0f);
    EXPECT_NE(picture.surface.GetPixel(mid.x, 200 - mid.y), kWhite);
}

TEST(ModelPrimitives, RecordedPicturesGetArcsAsPolylines) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    MappingView view;
    CEnhDC dc;
    ASSERT_TRUE(dc.CreateEnhanced(nullptr, nullptr, nullptr));
    HalfCircle arc;
    arc.a.spacing = arc.b.spacing = 0.5f;
    ModelPrimitives draw(view, dc, CurrentPalette());
    const ViewGrid grid(0.0, 0.0, 0.5, 0.5);
    draw.SetGrid(&grid);
    EXPECT_TRUE(draw.IsUnclippedDC());
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    draw.DrawEdgeStroke(arc.edge, &pen, false);
    int lines = 0, arcs = 0;
    for (const GdiRecord& r : dc.Records()) {
        lines += r.op == GdiOp::LineTo;
        arcs += r.op == GdiOp::Arc || r.op == GdiOp::ArcTo;
    }
    dc.CloseEnhanced();
    EXPECT_EQ(arcs, 0);
    // Half a circle of radius 5 is about 15.7 long: some 30 pieces of 0.5.
    EXPECT_GE(lines, 25);
    EXPECT_LE(lines, 40);
}

TEST(ModelPrimitives, SpacingCircleOnlyWithItsViewOption) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    MappingView view;
    maNode node;
    node.x = 1;
    node.y = 1;
    node.spacing = 4;
    node.flags = FlagUserSpacing;
    for (int options : {0, 8}) {
        SCOPED_TRACE(options);
        Picture picture;
        ModelPrimitives draw(view, picture.dc, CurrentPalette());
        draw.SetOptions(options);
        draw.PaintNode(node, 0);
        const CPoint onCircle = view.WorldToDevice(5.0f, 1.0f);
        bool found = false;
        for (int dx = -1; dx <= 1; ++dx)
            found |= picture.surface.GetPixel(onCircle.x + dx, 200 - onCircle.y) != kWhite;
        EXPECT_EQ(found, options == 8);
        // The vertex mark itself is always there.
        const CPoint centre = view.WorldToDevice(1.0f, 1.0f);
        EXPECT_NE(picture.surface.GetPixel(centre.x, 200 - centre.y), kWhite);
    }
}

// The guards of the mapping against degenerate windows: the grid of the
// model picture stays finite however small the window or far the world.
TEST(FloatViewMapping, TinyWindowsAndHugeCoordinatesKeepEverythingFinite) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    struct Row {
        const char* name;
        FloatRect rect;
        CSize client;
        double gridStep;
    } rows[] = {
        {"one pixel", {0, 0, 10, 10}, {1, 1}, 1.0},
        {"no pixels", {0, 0, 10, 10}, {0, 0}, 1.0},
        {"far from the origin", {1e7f, 1e7f, 1e7f + 0.05f, 1e7f + 0.05f}, {200, 200}, 1e-3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MappingView view;
        view.FitRectToSize(row.rect, row.client, false);
        EXPECT_TRUE(std::isfinite(view.ScaleX()) && view.ScaleX() > 0.0f);
        EXPECT_TRUE(std::isfinite(view.OriginY()));
        CSurface surface(200, 200);
        CDC dc;
        dc.AttachSurface(&surface);
        ModelPrimitives draw(view, dc, CurrentPalette());
        const ViewGrid grid(0.0, 0.0, row.gridStep, row.gridStep);
        draw.SetGrid(&grid);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        draw.DrawGridLines(CRect(0, 0, 200, 200), pen, pen);  // ends
    }
}

}  // namespace
