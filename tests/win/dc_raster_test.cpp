/*
 * Draws through a drawing context into an in-memory surface and reads the pixels back. A test
 * builds a canvas, sets state on the context, draws, and compares sampled or counted pixels with
 * values worked out by hand or with a copy of the surface taken beforehand. The expectations lean
 * on a new surface being white and a new context holding a black pen. Canvases in the table-driven
 * tests are built anew for a row, so state does not leak between rows. The last tests check
 * selected objects, saved states and device figures instead of pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "tests/win/dc_test_support.h"

namespace {

using dc_test::CountColour;
using dc_test::CountDifferent;
using dc_test::PatternSurface;

// The context receives the address of the surface member, so surface is declared first: it is
// built before dc and destroyed after it. That address belongs to this very object, so build a
// canvas in place rather than copying one.
struct RasterCanvas {
    CSurface surface;
    CDC dc;
    // Takes the surface by value so that a prepared one, such as a PatternSurface, can be moved
    // in. Attaching waits for the constructor body, when the surface has reached its final
    // address.
    explicit RasterCanvas(CSurface s, int dpi = 96) : surface(std::move(s)) {
        dc.AttachSurface(&surface, dpi, dpi);
    }
    RasterCanvas(int w, int h, int dpi = 96) : RasterCanvas(CSurface(w, h), dpi) {}
};

// ---------------------------------------------------------------------------
// Raster operations: every shape drawn twice in an inverting operation
// leaves the pixels exactly as they were, and drawn once it changes them.

using DrawFn = std::function<void(CDC&)>;

struct ShapeRow {
    const char* name;
    DrawFn draw;
};

// A callback runs twice on one context and must touch the same pixels both times, so it must not
// depend on where the last run left the current position. Local pens and brushes are deselected
// before they die. Fill mode, background and mapping are left changed; the caller's SaveDC and
// RestoreDC undo them after the first run.
std::vector<ShapeRow> InvertingShapes() {
    return {
        {"rubber band of four LineTo calls",
         [](CDC& dc) {
             // The outline closes without inverting a corner twice: a line stops short of its end
             // point, so (90, 10) belongs to the second line and (10, 10) to the first.
             dc.MoveTo(10, 10);
             dc.LineTo(90, 10);
             dc.LineTo(90, 60);
             dc.LineTo(10, 60);
             dc.LineTo(10, 10);
         }},
        {"self-crossing polyline",
         [](CDC& dc) {
             // Where segments cross, a pixel may be inverted twice within one drawing and look
             // untouched. The second drawing repeats the same number of inversions, so the total
             // is even and the pixel comes back.
             const POINT p[] = {{5, 5}, {95, 70}, {95, 5}, {5, 70}, {50, 2}};
             dc.Polyline(p, 5);
         }},
        {"filled rectangle with pen and brush",
         [](CDC& dc) {
             CBrush brush(RGB(200, 30, 60));
             CBrush* old = dc.SelectObject(&brush);
             dc.Rectangle(12, 8, 80, 66);
             dc.SelectObject(old);
         }},
        {"ellipse with a hatched brush",
         [](CDC& dc) {
             CBrush brush(HS_DIAGCROSS, RGB(0, 90, 200));
             CBrush* old = dc.SelectObject(&brush);
             dc.Ellipse(4, 4, 96, 70);
             dc.SelectObject(old);
         }},
        {"winding star polygon",
         [](CDC& dc) {
             const POINT p[] = {{50, 2}, {70, 70}, {5, 25}, {95, 25}, {30, 70}};
             // The outline winds twice around the middle of the star, so WINDING fills it, where
             // ALTERNATE would leave a hole.
             dc.SetPolyFillMode(WINDING);
             dc.Polygon(p, 5);
         }},
        {"thick geometric polyline with round joins",
         [](CDC& dc) {
             LOGBRUSH lb{BS_SOLID, RGB(10, 200, 10), 0};
             CPen pen(PS_GEOMETRIC | PS_SOLID, 7, &lb);
             CPen* old = dc.SelectObject(&pen);
             const POINT p[] = {{10, 10}, {60, 50}, {90, 12}};
             dc.Polyline(p, 3);
             dc.SelectObject(old);
         }},
        {"dashed cosmetic line in opaque mode",
         [](CDC& dc) {
             CPen pen(PS_DASH, 1, RGB(255, 0, 0));
             CPen* old = dc.SelectObject(&pen);
             // In opaque mode the gaps between the dashes take the background colour, so they are
             // combined with the surface too and have to be undone like the dashes.
             dc.SetBkMode(OPAQUE);
             dc.SetBkColor(RGB(0, 0, 255));
             dc.MoveTo(3, 40);
             dc.LineTo(97, 45);
             dc.SelectObject(old);
         }},
        {"arc and pie",
         [](CDC& dc) {
             dc.Arc(10, 10, 90, 70, 90, 40, 10, 40);
             dc.Pie(20, 20, 60, 60, 60, 40, 40, 20);
         }},
        {"y-up mapping as the views use it",
         [](CDC& dc) {
             // The negative extent turns the y axis over and the origin sits on the last of the 75
             // rows, so device y is 74 - y. Logical (0, 0) lands on (0, 74), (99, 74) on (99, 0),
             // and the rectangle spans device y 14 to 69.
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(1000, 1000);
             dc.SetViewportExt(1000, -1000);
             dc.SetViewportOrg(0, 74);
             dc.Rectangle(10, 60, 70, 5);
             dc.MoveTo(0, 0);
             dc.LineTo(99, 74);
         }},
    };
}

// A value XORed in twice cancels out: 0x3C ^ 0xFF is 0xC3, and 0xC3 ^ 0xFF is 0x3C again. This
// holds for whatever colour a shape's own pen or brush brings, so those rows need no special
// colours.
TEST(DcRaster, InvertingOperationsDrawnTwiceRestoreThePixels) {
    // Each operation with the pen that makes it invert: XOR with white,
    // NOT-XOR with black (XOR with black and NOT-XOR with white change
    // nothing).
    struct Rop {
        int rop;
        int stockPen;
    };
    const Rop rops[] = {{R2_XORPEN, WHITE_PEN}, {R2_NOTXORPEN, BLACK_PEN}, {R2_NOT, BLACK_PEN}};
    // On the backing store of a screen of another device-pixel ratio too,
    // where every device pixel must come back.
    for (const double ratio : {1.0, 2.0, 1.5}) {
        for (const ShapeRow& row : InvertingShapes()) {
            for (const Rop& rop : rops) {
                SCOPED_TRACE(std::string(row.name) + ", rop " + std::to_string(rop.rop) +
                             ", ratio " + std::to_string(ratio));
                RasterCanvas c(PatternSurface(100, 75, ratio));
                // A copy taken before drawing; both later comparisons need the untouched pixels.
                const CSurface before = c.surface;
                c.dc.SetROP2(rop.rop);
                c.dc.SelectStockObject(rop.stockPen);
                // Saved after the operation and pen are chosen, so the restore keeps those two for
                // the second drawing and drops just what the shape changed, such as its mapping or
                // fill mode.
                const int saved = c.dc.SaveDC();
                row.draw(c.dc);
                c.dc.RestoreDC(saved);
                // Without this check a shape that drew nothing at all would pass the comparisons
                // below.
                EXPECT_GT(CountDifferent(before, c.surface), 20) << "the first drawing shows";
                row.draw(c.dc);
                // Compares device pixels, because a comparison by logical pixel could miss some of
                // them at ratios above 1. The count also tells on failure how much was left
                // behind, which SamePixels does not.
                EXPECT_EQ(dc_test::CountDifferentDevicePixels(before, c.surface), 0);
                EXPECT_TRUE(c.surface.SamePixels(before));
            }
        }
    }
}

TEST(DcRaster, RasterOperationsCombinePenAndPixelAsTheirFormulas) {
    // One pixel of a known colour under a one-pixel line of another.
    const COLORREF pen = RGB(0xF0, 0x0F, 0x55), dest = RGB(0x3C, 0xA5, 0x0F);
    struct Row {
        const char* name;
        int rop;
        COLORREF expected;
    };
    // The operations work bit by bit, so the formulas can be applied to whole COLORREF values. Pen
    // F0 0F 55 and pixel 3C A5 0F give CC AA 5A for xor and 30 05 05 for and. The mask removes the
    // top byte that ~ sets and that is no part of the colour.
    const Row rows[] = {
        {"copy", R2_COPYPEN, pen},
        {"xor", R2_XORPEN, pen ^ dest},
        {"not xor", R2_NOTXORPEN, ~(pen ^ dest) & 0xFFFFFF},
        {"not", R2_NOT, ~dest & 0xFFFFFF},
        {"mask (and)", R2_MASKPEN, pen & dest},
        {"merge (or)", R2_MERGEPEN, pen | dest},
        {"not copy", R2_NOTCOPYPEN, ~pen & 0xFFFFFF},
        {"nop", R2_NOP, dest},
        {"black", R2_BLACK, 0},
        {"white", R2_WHITE, 0xFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RasterCanvas c(10, 10);
        c.surface.Fill(dest);
        CPen p(PS_SOLID, 1, pen);
        c.dc.SelectObject(&p);
        c.dc.SetROP2(row.rop);
        c.dc.MoveTo(2, 5);
        c.dc.LineTo(8, 5);
        // The line covers columns 2 to 7 of row 5, so column 4 lies well inside it and row 4 must
        // keep the old colour.
        EXPECT_EQ(c.surface.GetPixel(4, 5), row.expected);
        EXPECT_EQ(c.surface.GetPixel(4, 4), dest) << "beside the line";
    }
}

// Joined lines depend on this rule: the next LineTo starts on the pixel left out here, so a shared
// corner is drawn once, which matters in an inverting operation. From x = 2 to x = 10 the pixels
// are 2 to 9, eight in all, while the current position still moves to 10.
TEST(DcRaster, LinesLeaveOutTheirLastPixel) {
    RasterCanvas c(20, 20);
    c.dc.MoveTo(2, 3);
    c.dc.LineTo(10, 3);
    EXPECT_EQ(c.surface.GetPixel(2, 3), RGB(0, 0, 0));
    EXPECT_EQ(c.surface.GetPixel(9, 3), RGB(0, 0, 0));
    EXPECT_EQ(c.surface.GetPixel(10, 3), RGB(255, 255, 255));
    EXPECT_EQ(CountColour(c.surface, RGB(0, 0, 0)), 8);
    EXPECT_EQ(c.dc.GetCurrentPosition(), CPoint(10, 3));
}

TEST(DcRaster, RectangleCoversItsBoxWithoutRightAndBottomEdges) {
    struct Row {
        const char* name;
        bool nullPen;
        int black;  // pixels of the black outline
        int grey;   // pixels of the grey fill
    };
    // Rectangle(2, 2, 12, 8): the outline runs through columns 2..11 and
    // rows 2..7 (10 x 6 box, 28 pixels around); the brush fills the inside
    // (8 x 4). With a null pen the brush covers 2..10 x 2..6 (9 x 5).
    const Row rows[] = {
        {"black pen, grey brush", false, 28, 32},
        {"null pen", true, 0, 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RasterCanvas c(20, 20);
        CBrush grey(RGB(128, 128, 128));
        c.dc.SelectObject(&grey);
        if (row.nullPen) c.dc.SelectStockObject(NULL_PEN);
        c.dc.Rectangle(2, 2, 12, 8);
        // The two counts together show that outline and fill neither overlap nor leave a gap: 28 +
        // 32 is the whole 10 x 6 box.
        EXPECT_EQ(CountColour(c.surface, RGB(0, 0, 0)), row.black);
        EXPECT_EQ(CountColour(c.surface, RGB(128, 128, 128)), row.grey);
    }
}

// The thickness of the drawn pixels in column `x`.
int ColumnThickness(const CSurface& s, int x, COLORREF colour) {
    // Counts matches anywhere in the column, so the result is a thickness only while a single
    // solid line crosses it.
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
        if (s.GetPixel(x, y) == colour) ++n;
    return n;
}

TEST(DcRaster, GeometricPenWidthFollowsTheMappingCosmeticDoesNot) {
    struct Row {
        const char* name;
        int dpi;
        UINT type;
        int width;      // pen width as created
        int thickness;  // pixels across the line
    };
    // A geometric width of 254 in 0.01 mm is 0.1 inch: 10 pixels at 100 dpi,
    // 30 at 300 dpi. A cosmetic width stays in pixels.
    const Row rows[] = {
        {"geometric at 100 dpi", 100, PS_GEOMETRIC, 254, 10},
        {"geometric at 300 dpi", 300, PS_GEOMETRIC, 254, 30},
        {"cosmetic 3 at 100 dpi", 100, PS_COSMETIC, 3, 3},
        {"cosmetic 3 at 300 dpi", 300, PS_COSMETIC, 3, 3},
        {"cosmetic 0 is one pixel", 300, PS_COSMETIC, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RasterCanvas c(200, 100, row.dpi);
        c.dc.SetMapMode(MM_HIMETRIC);
        LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
        CPen pen;
        // A geometric pen takes its colour from a LOGBRUSH and its width in logical units. The
        // cosmetic rows use the plain form, whose width must come out in pixels although the
        // mapping is in 0.01 mm.
        if (row.type == PS_GEOMETRIC)
            pen.CreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, row.width, &lb);
        else
            pen.CreatePen(PS_SOLID, row.width, RGB(0, 0, 255));
        c.dc.SelectObject(&pen);
        // Half way down the surface: y = -50 pixels in 0.01 mm.
        const int y = -50 * 2540 / row.dpi;
        c.dc.MoveTo(0, y);
        // The line runs over the full 200 pixels, 5080 units at 100 dpi, so column 100 is far from
        // both ends and their caps.
        c.dc.LineTo(200 * 2540 / row.dpi, y);
        EXPECT_EQ(ColumnThickness(c.surface, 100, RGB(0, 0, 255)), row.thickness);
    }
}

TEST(DcRaster, ClippingConfinesAFill) {
    struct Row {
        const char* name;
        std::function<void(CDC&)> clip;
        int inside;  // pixels the fill may reach
    };
    const Row rows[] = {
        {"no clip", [](CDC&) {}, 40 * 30},
        {"intersected rectangle", [](CDC& dc) { dc.IntersectClipRect(10, 5, 20, 25); }, 10 * 20},
        {"two intersections",
         [](CDC& dc) {
             // Intersections add up: columns 10..19 and rows 5..24 cut with columns 15..39 and
             // rows 0..9 leave columns 15..19 and rows 5..9, a block of 5 x 5.
             dc.IntersectClipRect(10, 5, 20, 25);
             dc.IntersectClipRect(15, 0, 40, 10);
         },
         5 * 5},
        {"excluded rectangle", [](CDC& dc) { dc.ExcludeClipRect(0, 0, 20, 30); }, 20 * 30},
        {"region of two rectangles",
         [](CDC& dc) {
             CRgn a, b, both;
             a.CreateRectRgn(0, 0, 5, 5);
             b.CreateRectRgn(30, 20, 40, 30);
             // CombineRgn writes into a region that already exists, so the target is first created
             // empty.
             both.CreateRectRgn(0, 0, 0, 0);
             both.CombineRgn(&a, &b, RGN_OR);
             dc.SelectClipRgn(&both);
         },
         25 + 100},
        {"clip removed again",
         [](CDC& dc) {
             dc.IntersectClipRect(0, 0, 1, 1);
             // A null region removes the clip altogether instead of selecting an empty one, so the
             // fill reaches the whole surface again.
             dc.SelectClipRgn(nullptr);
         },
         40 * 30},
        {"restored state drops the clip",
         [](CDC& dc) {
             const int saved = dc.SaveDC();
             dc.IntersectClipRect(0, 0, 1, 1);
             dc.RestoreDC(saved);
         },
         40 * 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RasterCanvas c(40, 30);
        row.clip(c.dc);
        CBrush red(RGB(255, 0, 0));
        // Larger than the 40 x 30 surface on all sides, so the clip and the surface edges alone
        // decide how many pixels turn red.
        const RECT all{-10, -10, 100, 100};
        c.dc.FillRect(&all, &red);
        EXPECT_EQ(CountColour(c.surface, RGB(255, 0, 0)), row.inside);
    }
}

TEST(DcRaster, ClipBoxIsInLogicalUnitsWithCornersConvertedAlone) {
    RasterCanvas c(100, 50);
    // With this mapping logical y is 49 - device y. The exclusive bottom edge, device 50,
    // therefore becomes -1, and the box is handed back without swapping top and bottom.
    c.dc.SetMapMode(MM_ANISOTROPIC);
    c.dc.SetWindowExt(1000, 1000);
    c.dc.SetViewportExt(1000, -1000);
    c.dc.SetViewportOrg(0, 49);
    RECT box;
    EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
    // Device (0, 0)-(100, 50) is logical (0, 49)-(100, -1): top above bottom.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 49);
    EXPECT_EQ(box.right, 100);
    EXPECT_EQ(box.bottom, -1);
}

// ---------------------------------------------------------------------------
// Bit blocks

TEST(DcRaster, MemoryContextBitBltCopiesPixels) {
    RasterCanvas screen(60, 40);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen.dc));
    CBitmap bitmap;
    // Made compatible with the screen context, not the memory one: in GDI a new memory context
    // holds a monochrome bitmap, and a bitmap compatible with that would be monochrome too.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen.dc, 12, 8));
    EXPECT_EQ(bitmap.GetSurface()->BitsPerPixel(), 32);
    CBitmap* old = memory.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);
    // The products stay within a byte (at most 220 and 210) and no two pixels of the block share a
    // colour, so a shifted or flipped copy shows up as wrong pixels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) memory.SetPixel(x, y, RGB(x * 20, y * 30, 77));
    ASSERT_TRUE(screen.dc.BitBlt(30, 20, 12, 8, &memory, 0, 0, SRCCOPY));
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            if (screen.surface.GetPixel(30 + x, 20 + y) != RGB(x * 20, y * 30, 77)) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(screen.surface.GetPixel(29, 20), RGB(255, 255, 255));
    // The comparison is with a fresh white surface. With blue at 77 no copied pixel is white, so
    // exactly the 96 pixels of the block must differ.
    EXPECT_EQ(CountDifferent(screen.surface, CSurface(60, 40)), 12 * 8);
    // The bitmap is destroyed before the memory context, being declared later, so it is deselected
    // first.
    memory.SelectObject(old);
}

TEST(DcRaster, BlitRasterOperationsCombineSourceAndDestination) {
    const COLORREF src = RGB(0xC3, 0x5A, 0x0F), dst = RGB(0x99, 0x0F, 0xF0);
    struct Row {
        const char* name;
        DWORD rop;
        COLORREF expected;
    };
    // For C3 5A 0F over 99 0F F0, SRCAND gives 81 0A 00, SRCINVERT 5A 55 FF and SRCERASE, the
    // source with the inverted destination, 42 50 0F.
    const Row rows[] = {
        {"SRCCOPY", SRCCOPY, src},
        {"SRCAND", SRCAND, src & dst},
        {"SRCPAINT", SRCPAINT, src | dst},
        {"SRCINVERT", SRCINVERT, src ^ dst},
        {"NOTSRCCOPY", NOTSRCCOPY, ~src & 0xFFFFFF},
        {"SRCERASE", SRCERASE, src & ~dst & 0xFFFFFF},
        {"DSTINVERT", DSTINVERT, ~dst & 0xFFFFFF},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RasterCanvas target(8, 8), source(8, 8);
        target.surface.Fill(dst);
        source.surface.Fill(src);
        // The block covers columns and rows 2 to 5, so (3, 3) is inside and (1, 1) must stay as
        // filled.
        target.dc.BitBlt(2, 2, 4, 4, &source.dc, 0, 0, row.rop);
        EXPECT_EQ(target.surface.GetPixel(3, 3), row.expected);
        EXPECT_EQ(target.surface.GetPixel(1, 1), dst);
    }
}

TEST(DcRaster, MonochromeBitmapTakesTextAndBackgroundColours) {
    RasterCanvas screen(10, 4);
    CDC memory;
    memory.CreateCompatibleDC(&screen.dc);
    CBitmap mono;
    // One row: black, white, black, white, ... (1 bits are white).
    const BYTE bits[] = {0x55, 0x00};
    // The highest bit is the leftmost pixel: 0x55 is 01010101, so even columns are 0. The second
    // byte pads the row to a 16-bit boundary.
    ASSERT_TRUE(mono.CreateBitmap(8, 1, 1, 1, bits));
    memory.SelectObject(&mono);
    // The colours are set on the destination, which is where GDI looks them up: 0 bits take its
    // text colour and 1 bits its background colour.
    screen.dc.SetTextColor(RGB(200, 0, 0));
    screen.dc.SetBkColor(RGB(0, 0, 200));
    screen.dc.BitBlt(0, 0, 8, 1, &memory, 0, 0, SRCCOPY);
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(screen.surface.GetPixel(x, 0), x % 2 == 0 ? RGB(200, 0, 0) : RGB(0, 0, 200));
    }
}

TEST(DcRaster, PatInvertWithTheHalftoneBrushTwiceRestores) {
    RasterCanvas c(PatternSurface(30, 20));
    const CSurface before = c.surface;
    c.dc.SelectObject(CDC::GetHalftoneBrush());
    c.dc.PatBlt(3, 3, 20, 10, PATINVERT);
    // Half the pixels of the block are inverted (the white dots).
    EXPECT_EQ(CountDifferent(before, c.surface), 100);
    c.dc.PatBlt(3, 3, 20, 10, PATINVERT);
    EXPECT_TRUE(c.surface.SamePixels(before));
}

TEST(DcRaster, FocusAndInvertedRectanglesToggle) {
    RasterCanvas c(PatternSurface(30, 20));
    const CSurface before = c.surface;
    const RECT r{4, 4, 24, 14};
    c.dc.DrawFocusRect(&r);
    // The outline of a 20 x 10 box has 56 pixels, so even with every second one dotted 28 would
    // change.
    EXPECT_GT(CountDifferent(before, c.surface), 20);
    c.dc.DrawFocusRect(&r);
    EXPECT_TRUE(c.surface.SamePixels(before));
    c.dc.InvertRect(&r);
    // An inverted pixel can never equal the old one, so the count is the full area whatever the
    // pattern holds.
    EXPECT_EQ(CountDifferent(before, c.surface), 20 * 10);
    c.dc.InvertRect(&r);
    EXPECT_TRUE(c.surface.SamePixels(before));
}

// ---------------------------------------------------------------------------
// Objects and state

TEST(DcRaster, SelectObjectHandsBackThePreviousObject) {
    RasterCanvas c(4, 4);
    CPen a(PS_SOLID, 1, RGB(1, 2, 3)), b(PS_DASH, 1, RGB(4, 5, 6));
    CPen* first = c.dc.SelectObject(&a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetStockId(), BLACK_PEN);
    EXPECT_EQ(c.dc.SelectObject(&b), &a);
    EXPECT_EQ(c.dc.SelectObject(first), &b);
    EXPECT_EQ(c.dc.GetCurrentPenValue().colour, RGB(0, 0, 0));
}

TEST(DcRaster, ADestroyedSelectedPenKeepsDrawingAndIsHandedBackAsACopy) {
    RasterCanvas c(10, 10);
    CPen* original = nullptr;
    {
        // The pen dies at the end of this block while it is still selected, so the line below has
        // to be drawn from what the context itself kept.
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        original = c.dc.SelectObject(&red);
    }
    c.dc.MoveTo(0, 5);
    c.dc.LineTo(10, 5);
    EXPECT_EQ(c.surface.GetPixel(5, 5), RGB(255, 0, 0));
    // The old address of red is no longer valid, so the pen handed back is judged by its value and
    // not by its pointer.
    CPen* gone = c.dc.SelectObject(original);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->Value().colour, RGB(255, 0, 0));
}

TEST(DcRaster, RestoreDcByLevel) {
    RasterCanvas c(4, 4);
    c.dc.SetTextColor(RGB(1, 1, 1));
    // SaveDC returns the level it created, counted from 1. Level 1 now holds colour (1, 1, 1) and
    // level 2 will hold (2, 2, 2); -1 restores the newest and uses it up.
    const int one = c.dc.SaveDC();
    c.dc.SetTextColor(RGB(2, 2, 2));
    const int two = c.dc.SaveDC();
    c.dc.SetTextColor(RGB(3, 3, 3));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    EXPECT_TRUE(c.dc.RestoreDC(-1));
    EXPECT_EQ(c.dc.GetTextColor(), RGB(2, 2, 2));
    // Puts a second level back on the stack, so that restoring level 1 has to discard the one
    // above it as well.
    c.dc.SaveDC();
    EXPECT_TRUE(c.dc.RestoreDC(one));
    EXPECT_EQ(c.dc.GetTextColor(), RGB(1, 1, 1));
    EXPECT_FALSE(c.dc.RestoreDC(1)) << "level 1 is used up";
}

TEST(DcRaster, DeviceCapsOfASurface) {
    // Width, height and resolution all differ, so figures that were mixed up would not pass.
    RasterCanvas c(321, 123, 150);
    EXPECT_EQ(c.dc.GetDeviceCaps(LOGPIXELSX), 150);
    EXPECT_EQ(c.dc.GetDeviceCaps(LOGPIXELSY), 150);
    EXPECT_EQ(c.dc.GetDeviceCaps(HORZRES), 321);
    EXPECT_EQ(c.dc.GetDeviceCaps(VERTRES), 123);
    EXPECT_EQ(c.dc.GetDeviceCaps(BITSPIXEL), 32);
    EXPECT_EQ(c.dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(c.dc.GetDeviceCaps(HORZSIZE), 54);  // 321 px at 150 dpi = 54.4 mm
    EXPECT_FALSE(c.dc.IsPrinting());
}

}  // namespace
