// The circuit drawing view: the zoom commands, the grid on the screen and
// none on paper (and none in a window of a pixel), the symbols and texts as
// drawn, printing to PDF, and the selection rule of its band.

#include "circuit/views/circuit_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/win/gdi_record.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/surface.h"
#include "tests/circuit_views/circuit_window_fixture.h"
#include "tests/temp_dir.h"
#include "views/view_data_source.h"

namespace {

using namespace circuit_views_test;
using Element = CircuitFileElement;

// Compared exactly with GetPixel below, so the grid is told from the rest of the drawing by this
// colour alone. Antialiased or blended grid pixels would fail the tests.
constexpr COLORREF kGrey = RGB(128, 128, 128);

int CountOps(const std::vector<GdiRecord>& records, GdiOp op) {
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [op](const GdiRecord& r) { return r.op == op; }));
}

// The whole string of one record must match. That is why looking for "1" below is not satisfied by
// the name "R1".
bool DrewText(const std::vector<GdiRecord>& records, const std::string& text) {
    return std::any_of(records.begin(), records.end(), [&](const GdiRecord& r) {
        return r.op == GdiOp::ExtTextOut && r.text == text;
    });
}

TEST_F(CircuitWindowTest, ZoomCommandsAndTheZoomBand) {
    // The wire stretches the circuit to x = 400 and y = 200, so its extent is much wider than the
    // resistor alone.
    Load({Element::Device(1, "R1", "1", {0, 0}), Element::Wire({0, 200}, {400, 200})});
    Show();
    // Measured in world units, so zooming in makes the number smaller: half the width means twice
    // the scale.
    const auto width = [this] {
        const FloatRect v = view->GetVisibleWorldRect();
        return v.x1 - v.x0;
    };
    // The whole circuit.
    view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit);
    const FloatRect extent = doc->GetExtent();
    const FloatRect fit = view->GetVisibleWorldRect();
    // Containment, not equality: the fitted view may show more than the circuit but must not cut
    // it off at either side.
    EXPECT_LE(fit.x0, extent.x0);
    EXPECT_GE(fit.x1, extent.x1);
    const float whole = width();
    // In by two about the middle, and back.
    view->SendMessage(WM_COMMAND, ViewCommand::kZoomIn);
    // The tolerance is one percent of the full width. With a whole width of 440, for instance,
    // anything from 215.6 to 224.4 passes, which leaves room for rounding to pixels.
    EXPECT_NEAR(width(), whole / 2, whole * 0.01f);
    view->SendMessage(WM_COMMAND, ViewCommand::kZoomBack);
    EXPECT_NEAR(width(), whole, whole * 0.01f);
    // The band: zoom mode, a rectangle dragged, the view shows it; the mode
    // stays until Escape.
    Command(ViewCommand::kZoom);
    EXPECT_EQ(State(ViewCommand::kZoom).m_nCheck, 1);
    Drag({{0, 0}, {50, 30}, {100, 60}});
    const FloatRect shown = view->GetVisibleWorldRect();
    // The drag is made in pixels, so the edges can miss 0 and 100 by a little; two units are
    // allowed at each side.
    EXPECT_NEAR(shown.x0, 0.0f, 2.0f);
    EXPECT_NEAR(shown.x1, 100.0f, 2.0f);
    EXPECT_EQ(Count(), 2) << "the band only zooms";
    EXPECT_EQ(view->GetMouseMode(), CircuitMouseMode::kZoom);
    InputSim::PressKey(view, VK_ESCAPE);
    EXPECT_EQ(view->GetMouseMode(), CircuitMouseMode::kSelect);
    EXPECT_EQ(State(ViewCommand::kZoom).m_nCheck, 0);
}

TEST_F(CircuitWindowTest, TheGridShowsOnTheScreenOnly) {
    Load({Element::Device(1, "R1", "1", {0, 0})});
    Show();
    view->Invalidate(true);
    WinApp::PumpUntilIdle();
    CSurface screen;
    ASSERT_TRUE(view->RenderToSurface(screen));
    struct Row {
        const char* name;
        FloatPoint at;
        // The offsets are in pixels so that the arms of a plus sign are tested one pixel from its
        // centre at whatever scale the view has. Pixel y grows downwards, so -1 is the pixel
        // above.
        int dx, dy;  // pixels from the point
        bool grey;
    };
    // The points lie clear of the resistor, which runs along y = 0 from x = 0 to 60. 100 and 120
    // are multiples of ten, while 105 and 125 fall halfway between such points.
    const Row rows[] = {
        {"a grid point", {100, 120}, 0, 0, true},
        {"a plain grid point has no plus sign", {100, 120}, 1, 0, false},
        {"a major point's plus sign", {-50, -50}, 1, 0, true},
        {"and its upper arm", {-50, -50}, 0, -1, true},
        {"but no diagonal", {-50, -50}, 1, 1, false},
        {"between grid points", {105, 125}, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CPoint p = At(row.at);
        // Comparing two booleans lets one line check both kinds of row: grey where it is expected,
        // and some other colour where it is not.
        EXPECT_EQ(screen.GetPixel(p.x + row.dx, p.y + row.dy) == kGrey, row.grey);
    }
    // As a picture (what is printed and exported): the circuit without the
    // grid.
    CViewDataSourceImpl source(view);
    const std::optional<CMetaFile> picture = source.RecordPicture(CSize(400, 300));
    ASSERT_TRUE(picture.has_value());
    // A recorded picture has no pixels to read, so the grid is looked for among the drawing calls:
    // no SetPixel record may be there at all.
    EXPECT_EQ(CountOps(picture->Records(), GdiOp::SetPixel), 0);
    EXPECT_GE(CountOps(picture->Records(), GdiOp::LineTo), 9) << "the resistor's zigzag";
    EXPECT_TRUE(DrewText(picture->Records(), "R1"));
    EXPECT_TRUE(DrewText(picture->Records(), "1"));
}

TEST_F(CircuitWindowTest, AWindowOfAPixelDrawsNoGrid) {
    Load({Element::Device(1, "R1", "1", {0, 0})});
    Show();
    // Zero follows one because an empty client area is a separate edge case for code that divides
    // by its size or makes a bitmap of it.
    for (const int side : {1, 0}) {
        SCOPED_TRACE(side);
        view->MoveWindow(0, 0, side, side);
        view->Invalidate(true);
        WinApp::PumpUntilIdle();
        EXPECT_LE(view->ClientWidth(), 1);
        CSurface tiny;
        // A window this small may have nothing to render, and a false result is accepted. If there
        // is a surface, not one of its pixels may be grey.
        if (view->RenderToSurface(tiny))
            for (int y = 0; y < tiny.Height(); ++y)
                for (int x = 0; x < tiny.Width(); ++x) EXPECT_NE(tiny.GetPixel(x, y), kGrey);
    }
    // The grid's own answer at scales no grid can be drawn at.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // NaN needs its own case because every ordered comparison with it is false: a test such as
    // scale <= 0 alone would let it through.
    for (const double scale : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(DrawCircuitGrid(dc, *view, CircuitGrid{}, {-100, -100, 100, 100}, scale), 0);
}

TEST_F(CircuitWindowTest, ASchematicPrintsToPdf) {
    // The three devices stand end to end, each 60 units wide, from x = 0 to 180, and the three
    // wires lead back to (0, 0). The printed circuit is thus a closed loop with a source, a
    // resistor and a block.
    Load({Element::Device(4, "V1", "100", {0, 0}), Element::Device(1, "R1", "0.005", {60, 0}),
          Element::Device(6, "Copper", "", {120, 0}), Element::Wire({180, 0}, {180, 200}),
          Element::Wire({180, 200}, {0, 200}), Element::Wire({0, 200}, {0, 0})});
    Show();
    test_support::TempDir dir;
    const std::string path = dir.File("circuit.pdf");
    ASSERT_TRUE(view->PrintToPdf(path));
    std::ifstream in(path, std::ios::binary);
    // Filled with zeros first, so a file that is too short or does not open leaves a string that
    // fails the comparison.
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    // The signature alone would also pass for a file that stops after its header; the size shows
    // that more was written.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

TEST_F(CircuitWindowTest, BandsTakeElementsWithBothPinsInsideBordersIncluded) {
    // The load order gives the indices used in the expected selections: the wire is 0 and the
    // resistor is 1.
    Load({Element::Wire({0, 60}, {60, 60}), Element::Device(1, "R1", "1", {0, 0})});
    Show();
    struct Row {
        const char* name;
        FloatRect band;
        int flags;
        CircuitSelection expected;
    };
    // The first band has no height, yet it takes the wire, because points on the border count as
    // inside. At 59.5 the right border misses the end at x = 60, and the wire is left out.
    const Row rows[] = {
        {"exactly on the wire's ends", {0, 60, 60, 60}, 0, {0}},
        {"one end short", {0, 60, 59.5f, 60}, 0, {}},
        {"both pins of the resistor", {0, -1, 60, 1}, 0, {1}},
        {"Control keeps what was selected", {0, 60, 60, 60}, kCircuitModControl, {0, 1}},
    };
    // The rows share one view and must keep their order: the last expects {0, 1} because the row
    // before it left the resistor selected.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->SelectInRect(row.flags, row.band);
        EXPECT_EQ(view->GetSelection(), row.expected);
    }
}

}  // namespace
