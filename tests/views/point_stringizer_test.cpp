// Coordinate texts of the status bar: decimals by zoom, units, polar form.

#include "views/point_stringizer.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/win/dc.h"
#include "platform/win/status_bar.h"
#include "views/view_hooks.h"
#include "views_test_support.h"

namespace {

using ModelSpace::ModelCoordinates;

// Each factor of ten in the scale adds a decimal: 5 pixels a unit give one, 50 two, 1000 four. The
// axes influence each other: 50 and 2 would give 2 and 1 and are levelled to 2, while 4 and 1 are
// too far apart for that. A scale of zero ends at 0 decimals and a huge one at 15.
TEST(PointStringizer, DecimalsFollowTheScale) {
    struct Row {
        const char* name;
        double px, py;
        int dx, dy;
    } rows[] = {
        {"1000 pixels a unit", 1000, 1000, 4, 4},      {"0.05 pixels a unit", 0.05, 0.05, 0, 0},
        {"50 and 2 meet at the larger", 50, 2, 2, 2},  {"5000 and 2 stay apart", 5000, 2, 4, 1},
        {"zero and infinite scales", 0, 1e300, 0, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PointStringizer s(1);
        s.SetRanges(row.px, row.py);
        EXPECT_EQ(s.DecimalsX(), row.dx);
        EXPECT_EQ(s.DecimalsY(), row.dy);
    }
}

TEST(PointStringizer, TextsOfPointsVectorsAndRectangles) {
    PointStringizer s(1);
    ModelCoordinates mm;
    mm.lengthUnit = 1;
    s.SetCoordinates(mm);
    s.SetRanges(100, 100);  // 3 decimals
    EXPECT_EQ(s.UnitText(), "mm");
    // Points come in metres and are multiplied for display, so 0.0015 reads as 1.500 mm.
    EXPECT_EQ(s.FormatPoint({0.0015f, -0.002f}), "1.500 mm, -2.000 mm");
    EXPECT_EQ(s.FormatVector({0.001f, 0.003f}), "1.000 mm : 3.000 mm");
    // The corners are passed with the larger one first, but the text puts the smaller one first.
    EXPECT_EQ(s.FormatRect({0.003f, 0.004f}, {0.001f, 0.002f}),
              "1.000 mm, 2.000 mm <--> 3.000 mm, 4.000 mm");

    ModelCoordinates polar;
    polar.polar = true;
    // The fresh coordinates also replace the millimetres set before, so lengths read in metres
    // again.
    s.SetCoordinates(polar);
    s.SetRanges(10, 10);
    // Radius with the length unit, angle with the degree sign; a vector
    // keeps the length unit.
    EXPECT_EQ(s.FormatPoint({0.0f, 2.0f}), "2.00 m, 90.00 \xC2\xB0");
    EXPECT_EQ(s.FormatVector({0.0f, 2.0f}), "0.00 m : 2.00 m");
}

// Every value says its unit: the length unit named as the model window
// names it (values given in that unit), a plot's own unit up its y axis;
// a value without a unit stands alone.
TEST(PointStringizer, EveryValueSaysItsUnit) {
    // Each row applies its unit setting to a new stringizer, so no unit carries over from the row
    // before. SetLengthUnitName merely names the unit: 75.2 stays 75.2, whereas SetCoordinates
    // above also converts the value.
    struct Row {
        const char* name;
        std::function<void(PointStringizer&)> set;
        const char* point;
        const char* rect;
    } const rows[] = {
        {"length unit named, values as given", [](PointStringizer& s) { s.SetLengthUnitName(1); },
         "75.2 mm, 29.6 mm", "1.0 mm, 2.0 mm <--> 75.2 mm, 29.6 mm"},
        {"inches", [](PointStringizer& s) { s.SetLengthUnitName(4); }, "75.2 in, 29.6 in",
         "1.0 in, 2.0 in <--> 75.2 in, 29.6 in"},
        {"a plot: length along, quantity up",
         [](PointStringizer& s) { s.SetUnitTexts("mm", "V/m"); }, "75.2 mm, 29.6 V/m",
         "1.0 mm, 2.0 V/m <--> 75.2 mm, 29.6 V/m"},
        {"a plot of a quantity without unit", [](PointStringizer& s) { s.SetUnitTexts("mm", ""); },
         "75.2 mm, 29.6", "1.0 mm, 2.0 <--> 75.2 mm, 29.6"},
        {"one unit again after a plot's two",
         [](PointStringizer& s) {
             s.SetUnitTexts("s", "A");
             // A single unit text must replace both earlier ones, or the y value would still read
             // "A".
             s.SetUnitText("m");
         },
         "75.2 m, 29.6 m", "1.0 m, 2.0 m <--> 75.2 m, 29.6 m"},
        {"no unit", [](PointStringizer& s) { s.SetUnitText(nullptr); }, "75.2, 29.6",
         "1.0, 2.0 <--> 75.2, 29.6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PointStringizer s(1);
        s.SetRanges(5, 5);  // 1 decimal
        row.set(s);
        // The inputs are floats, and one decimal hides that 29.6f is not exactly 29.6.
        EXPECT_EQ(s.FormatPoint({75.2f, 29.6f}), row.point);
        EXPECT_EQ(s.FormatRect({1.0f, 2.0f}, {75.2f, 29.6f}), row.rect);
    }
}

TEST(PointStringizer, ShowsInTheStatusBarPaneMeasuredOnce) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    views_test::TestFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED, CRect(0, 0, 600, 300),
                               nullptr, 0));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    // Two panes are needed because the text goes to pane 1, the second one.
    const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    bar.SetIndicators(ids, 2);
    // The hook refers to the local bar, so it has to be cleared before the bar goes out of scope.
    GetViewHooks().statusBar = [&bar] { return &bar; };

    PointStringizer s(1);
    s.SetUnitText("m");
    s.SetRanges(10, 10);
    // This width is taken before any text is shown; ShowPoint must then give the pane the same
    // one.
    const int width = s.PaneWidth();
    EXPECT_GT(width, 0);
    s.ShowPoint({1.0f, 2.0f});
    EXPECT_EQ(bar.GetPaneText(1), "1.00 m, 2.00 m");
    UINT id, style;
    int paneWidth;
    bar.GetPaneInfo(1, id, style, paneWidth);
    EXPECT_EQ(paneWidth, width);
    // Measured once: a later font does not change it.
    CFont big;
    // The size is in tenths of a point, so this is a font of 30 points, large enough that a second
    // measurement would show in the width.
    big.CreatePointFont(300, "Arial");
    s.MeasureWidth(&big, 1);
    EXPECT_EQ(s.PaneWidth(), width);

    // Cleared before the windows go, so that nothing run by the pump can reach the bar through the
    // hook.
    GetViewHooks().statusBar = nullptr;
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace
