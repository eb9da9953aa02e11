// Drawing on a surface whose device-pixel ratio is not 1, as a window's
// backing store is on a high-resolution screen: every call keeps its
// logical meaning, lines are as wide as a logical pixel, text and slanted
// shapes use the finer pixels, blocks keep their device pixels, and
// pictures leave at their logical size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/image_io.h"
#include "tests/win/dc_test_support.h"

namespace {

using dc_test::PatternSurface;

// The canvas the tests below draw on. w and h are logical, so RatioCanvas(48, 32, 2.0) has 96 x 64
// device pixels. The surface is declared before the context, so it is built first and destroyed
// last, and the context never outlives the surface attached to it.
struct RatioCanvas {
    CSurface surface;
    CDC dc;
    RatioCanvas(int w, int h, double ratio) : surface(w, h, 32, ratio) {
        dc.AttachSurface(&surface);
    }
};

// Whether every device pixel of `scaled` shows the logical pixel of `plain`
// it lies in: the scaled drawing is the plain one enlarged.
::testing::AssertionResult IsEnlargementOf(const CSurface& scaled, const CSurface& plain) {
    // The loops below take their bounds from `plain`, so equal logical sizes must be settled first
    // to keep the reads of `scaled` inside it.
    if (scaled.Width() != plain.Width() || scaled.Height() != plain.Height())
        return ::testing::AssertionFailure() << "logical sizes differ";
    // Each block is half-open, from the device coordinate of one logical pixel up to that of the
    // next, so neighbouring blocks neither overlap nor leave a gap. At ratio 2 logical x = 3 is
    // compared with device columns 6 and 7.
    for (int y = 0; y < plain.Height(); ++y)
        for (int x = 0; x < plain.Width(); ++x)
            for (int dy = scaled.DeviceCoord(y); dy < scaled.DeviceCoord(y + 1); ++dy)
                for (int dx = scaled.DeviceCoord(x); dx < scaled.DeviceCoord(x + 1); ++dx)
                    if (scaled.GetDevicePixel(dx, dy) != plain.GetPixel(x, y))
                        return ::testing::AssertionFailure()
                               << "device pixel (" << dx << ", " << dy << ") of logical (" << x
                               << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// The number of aligned 2 x 2 device blocks of a ratio-2 surface whose
// pixels are not all alike: detail finer than a logical pixel.
int MixedBlocks(const CSurface& s) {
    int n = 0;
    // Steps of two keep the blocks on the boundaries of logical pixels, so a plain enlargement at
    // ratio 2 counts 0. The `+ 1` in the bounds keeps the right and lower neighbours inside the
    // surface.
    for (int y = 0; y + 1 < s.DeviceHeight(); y += 2)
        for (int x = 0; x + 1 < s.DeviceWidth(); x += 2) {
            const COLORREF c = s.GetDevicePixel(x, y);
            // The comparison adds 0 or 1, so a block counts once however many of its pixels differ
            // from the top-left one.
            n += s.GetDevicePixel(x + 1, y) != c || s.GetDevicePixel(x, y + 1) != c ||
                 s.GetDevicePixel(x + 1, y + 1) != c;
        }
    return n;
}

// The box of the pixels that are not white, in logical pixels (device
// pixels divided by the ratio, outward).
CRect InkBox(const CSurface& s) {
    // The limits start inside out, so the first inked pixel sets all four, and r still at -1 after
    // the scan means that nothing was drawn.
    int l = s.DeviceWidth(), t = s.DeviceHeight(), r = -1, b = -1;
    for (int y = 0; y < s.DeviceHeight(); ++y)
        for (int x = 0; x < s.DeviceWidth(); ++x)
            if (s.GetDevicePixel(x, y) != RGB(255, 255, 255)) {
                l = std::min(l, x);
                t = std::min(t, y);
                // Right and bottom are exclusive, as in a RECT, hence the one added here and
                // below.
                r = std::max(r, x + 1);
                b = std::max(b, y + 1);
            }
    if (r < 0) return CRect();
    const double k = s.DevicePixelRatio();
    // Left and top are cut down, right and bottom rounded up, so a partly inked logical pixel
    // counts as inked. Device columns 7 to 12 at ratio 2 give l = 7 and r = 13, and so the logical
    // range 3 to 7.
    return CRect(static_cast<int>(l / k), static_cast<int>(t / k),
                 static_cast<int>(std::ceil(r / k)), static_cast<int>(std::ceil(b / k)));
}

using DrawFn = std::function<void(CDC&)>;

// One drawing as a function of the context, so that the same calls can run on a plain and on a
// scaled canvas and the results be compared.
struct DrawRow {
    const char* name;
    DrawFn draw;
};

// Drawings on whole logical pixels: at any whole ratio each logical pixel
// is drawn as its block of device pixels, exactly as at ratio 1.
std::vector<DrawRow> GridDrawings() {
    // The coordinates suit the 48 x 32 canvas of the test that runs them. Slanted lines, curves
    // and text have a test of their own, because there the finer pixels are meant to show and a
    // comparison block by block would fail.
    return {
        {"horizontal and vertical one-pixel lines",
         [](CDC& dc) {
             dc.MoveTo(3, 4);
             dc.LineTo(40, 4);
             // LineTo starts where the last one ended, so the corner (40, 4), left out by the
             // first line as its end point, is drawn by the second as its start.
             dc.LineTo(40, 30);
             dc.MoveTo(8, 28);
             dc.LineTo(8, 10);
         }},
        {"dotted line in opaque mode: dots keep their logical length",
         [](CDC& dc) {
             CPen pen(PS_DASHDOT, 1, RGB(200, 0, 0));
             dc.SelectObject(&pen);
             // In opaque mode the gaps of a styled pen are painted in the background colour, so
             // the marks and the gaps are both compared.
             dc.SetBkMode(OPAQUE);
             dc.SetBkColor(RGB(0, 0, 200));
             dc.MoveTo(2, 20);
             dc.LineTo(46, 20);
             // The pen is local to this lambda, so the stock pen is selected before it goes and
             // the context is not left on a pen that no longer exists.
             dc.SelectStockObject(BLACK_PEN);
         }},
        {"rectangle with a pen and a hatched brush",
         [](CDC& dc) {
             CBrush brush(HS_DIAGCROSS, RGB(0, 120, 0));
             dc.SelectObject(&brush);
             dc.Rectangle(5, 6, 37, 29);
             dc.SelectStockObject(WHITE_BRUSH);
         }},
        {"fills: solid, hatched, frame and 3-D frame",
         [](CDC& dc) {
             CBrush hatch(HS_CROSS, RGB(90, 0, 160));
             const RECT a{2, 2, 20, 16};
             dc.FillRect(&a, &hatch);
             dc.FillSolidRect(22, 3, 12, 9, RGB(250, 200, 0));
             CBrush black(RGB(0, 0, 0));
             const RECT b{24, 14, 44, 30};
             dc.FrameRect(&b, &black);
             dc.Draw3dRect(4, 18, 16, 10, RGB(255, 0, 0), RGB(0, 0, 255));
         }},
        {"inverted rectangle, focus frame and halftone drag frame",
         [](CDC& dc) {
             const RECT a{3, 3, 30, 18};
             dc.InvertRect(&a);
             const RECT b{10, 8, 44, 28};
             dc.DrawFocusRect(&b);
             const RECT c{6, 12, 26, 30};
             // A null last rectangle means there is no earlier drag frame to take away, so only
             // the new one is drawn.
             dc.DrawDragRect(&c, SIZE{2, 2}, nullptr, SIZE{});
         }},
        {"dots set one by one",
         [](CDC& dc) {
             // The dots stay on the canvas: x runs from 3 to 36 and y from 5 to 22, as i = 3 gives
             // 5 + 21 % 20 = 6. Red ends at 220, within its byte.
             for (int i = 0; i < 12; ++i)
                 dc.SetPixel(3 + 3 * i, 5 + (i * 7) % 20, RGB(i * 20, 0, 90));
         }},
        {"axis-aligned polygon and a clipped fill",
         [](CDC& dc) {
             // An L shape whose edges are all horizontal or vertical, so that no edge can cut
             // through a logical pixel.
             const POINT l[] = {{4, 4}, {20, 4}, {20, 12}, {12, 12}, {12, 26}, {4, 26}};
             CBrush brush(RGB(0, 160, 200));
             dc.SelectObject(&brush);
             dc.Polygon(l, 6);
             dc.SaveDC();
             dc.IntersectClipRect(24, 6, 44, 28);
             // The fill below covers the whole canvas, but the clip leaves a ring: 20 x 22 pixels
             // less the 6 x 10 hole, 380 in all. The polygon ends at x = 20 and is not touched.
             dc.ExcludeClipRect(30, 10, 36, 20);
             const RECT all{0, 0, 48, 32};
             dc.FillSolidRect(&all, RGB(220, 60, 60));
             dc.RestoreDC(-1);
         }},
        {"a y-up mapping as the views use it",
         [](CDC& dc) {
             // The mode comes before the extents, which GDI ignores in the fixed modes. Device y
             // is then 31 - y, so the rectangle from 25 down to 4 covers device rows from 6 up to
             // 27.
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(100, 100);
             dc.SetViewportExt(100, -100);
             dc.SetViewportOrg(0, 31);
             dc.Rectangle(6, 25, 30, 4);
             dc.MoveTo(2, 2);
             dc.LineTo(2, 28);
         }},
        {"a bitmap copied and stretched from a memory context",
         [](CDC& dc) {
             CDC memory;
             memory.CreateCompatibleDC(nullptr);
             CBitmap bitmap;
             bitmap.CreateBitmap(8, 6, 1, 32);
             CBitmap* old = memory.SelectObject(&bitmap);
             // Each of the 48 pixels gets its own colour, so a shifted, lost or doubled pixel
             // shows up in the copies.
             for (int y = 0; y < 6; ++y)
                 for (int x = 0; x < 8; ++x) memory.SetPixel(x, y, RGB(x * 30, y * 40, 100));
             dc.BitBlt(2, 2, 8, 6, &memory, 0, 0, SRCCOPY);
             // The stretch is by whole factors, 2 across and 3 down, so each source pixel becomes
             // a block of whole logical pixels.
             dc.StretchBlt(14, 4, 16, 18, &memory, 0, 0, 8, 6, SRCCOPY);
             // The target is still white here, so the exclusive-or leaves the complement of the
             // source: RGB(0, 0, 100) becomes RGB(255, 255, 155).
             dc.BitBlt(34, 2, 8, 6, &memory, 0, 0, SRCINVERT);
             // The bitmap is declared after the context and so destroyed before it; putting the
             // old one back first keeps the context from holding a destroyed bitmap.
             memory.SelectObject(old);
         }},
    };
}

TEST(DcDeviceRatio, DrawingsOnWholePixelsAreTheirLogicalDrawingsEnlarged) {
    for (const double ratio : {2.0, 3.0}) {
        for (const DrawRow& row : GridDrawings()) {
            SCOPED_TRACE(std::string(row.name) + ", ratio " + std::to_string(ratio));
            // Fresh canvases for each row, so that pens, mappings and clips set by one drawing
            // cannot reach the next.
            RatioCanvas plain(48, 32, 1.0), scaled(48, 32, ratio);
            row.draw(plain.dc);
            row.draw(scaled.dc);
            ASSERT_EQ(scaled.surface.DeviceWidth(), static_cast<int>(48 * ratio));
            // Two blank canvases would also pass as enlargements of each other, so the plain one
            // must hold both background and ink.
            EXPECT_GT(dc_test::CountColour(plain.surface, RGB(255, 255, 255)), 0);
            EXPECT_NE(dc_test::CountColour(plain.surface, RGB(255, 255, 255)), 48 * 32)
                << "the drawing shows";
            EXPECT_TRUE(IsEnlargementOf(scaled.surface, plain.surface));
        }
    }
}

TEST(DcDeviceRatio, AOnePixelLineIsAsWideAsALogicalPixel) {
    struct Row {
        const char* name;
        double ratio;
        POINT from, to;
        int width;  // device pixels across the line
    };
    const Row rows[] = {
        {"horizontal at ratio 2", 2.0, {4, 10}, {40, 10}, 2},
        {"vertical at ratio 2", 2.0, {20, 2}, {20, 30}, 2},
        {"horizontal at ratio 3", 3.0, {4, 10}, {40, 10}, 3},
        {"vertical at ratio 3", 3.0, {20, 2}, {20, 30}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RatioCanvas c(48, 32, row.ratio);
        c.dc.MoveTo(row.from);
        c.dc.LineTo(row.to);
        const bool horizontal = row.from.y == row.to.y;
        // Across the middle of the line: exactly `width` dark device pixels,
        // starting where the logical pixel starts.
        const int middle = c.surface.DeviceCoord(horizontal ? (row.from.x + row.to.x) / 2
                                                            : (row.from.y + row.to.y) / 2);
        const int first = c.surface.DeviceCoord(horizontal ? row.from.y : row.from.x);
        int dark = 0;
        // The scan crosses the whole surface rather than just the expected band, so a stray dark
        // pixel elsewhere fails too. For y = 10 at ratio 3 the band is device rows 30 to 32.
        for (int across = 0;
             across < (horizontal ? c.surface.DeviceHeight() : c.surface.DeviceWidth()); ++across) {
            const COLORREF p = horizontal ? c.surface.GetDevicePixel(middle, across)
                                          : c.surface.GetDevicePixel(across, middle);
            if (p == RGB(0, 0, 0)) {
                ++dark;
                EXPECT_GE(across, first);
                EXPECT_LT(across, first + row.width);
            }
        }
        EXPECT_EQ(dark, row.width);
        // The line still leaves out its last logical pixel.
        EXPECT_EQ(c.surface.GetPixel(row.to.x, row.to.y), RGB(255, 255, 255));
        EXPECT_EQ(c.surface.GetPixel(row.from.x, row.from.y), RGB(0, 0, 0));
    }
}

TEST(DcDeviceRatio, TextCurvesAndSlantsUseTheFinerPixels) {
    LOGFONT lf;
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    // The rows below capture the font by reference and the measurements at the end select it
    // again, so it has to live for the whole test.
    CFont font;
    font.CreateFontIndirect(&lf);
    const std::vector<DrawRow> rows = {
        {"text",
         [&font](CDC& dc) {
             dc.SelectObject(&font);
             dc.SetBkMode(TRANSPARENT);
             dc.TextOut(4, 6, "Field B (T)");
         }},
        {"ellipse", [](CDC& dc) { dc.Ellipse(6, 4, 60, 30); }},
        {"slanted line",
         [](CDC& dc) {
             dc.MoveTo(3, 3);
             dc.LineTo(70, 29);
         }},
        {"slanted thick line",
         [](CDC& dc) {
             CPen pen(PS_SOLID, 3, RGB(0, 0, 0));
             dc.SelectObject(&pen);
             dc.MoveTo(3, 28);
             dc.LineTo(70, 5);
             dc.SelectStockObject(BLACK_PEN);
         }},
    };
    for (const DrawRow& row : rows) {
        SCOPED_TRACE(row.name);
        RatioCanvas plain(80, 34, 1.0), scaled(80, 34, 2.0);
        row.draw(plain.dc);
        row.draw(scaled.dc);
        // Logical pixels merely enlarged would give 0 mixed blocks; asking for more than 10 takes
        // more than a few stray pixels.
        EXPECT_GT(MixedBlocks(scaled.surface), 10)
            << "drawn on device pixels, not as logical pixels enlarged";
        // In the same place, as large.
        const CRect a = InkBox(plain.surface), b = InkBox(scaled.surface);
        // Without this, two empty boxes would agree and the comparisons below would prove nothing.
        EXPECT_FALSE(a.IsRectEmpty());
        // One logical pixel of slack, since the finer drawing may end partway through a pixel and
        // InkBox rounds outward.
        EXPECT_NEAR(b.left, a.left, 1);
        EXPECT_NEAR(b.top, a.top, 1);
        EXPECT_NEAR(b.right, a.right, 1);
        EXPECT_NEAR(b.bottom, a.bottom, 1);
    }
    // Measurements stay logical.
    RatioCanvas plain(80, 34, 1.0), scaled(80, 34, 2.0);
    plain.dc.SelectObject(&font);
    scaled.dc.SelectObject(&font);
    EXPECT_EQ(scaled.dc.GetTextExtent("Field B (T)"), plain.dc.GetTextExtent("Field B (T)"));
    RECT clip{};
    scaled.dc.GetClipBox(&clip);
    EXPECT_EQ(CRect(clip), CRect(0, 0, 80, 34));
    EXPECT_EQ(scaled.dc.GetDeviceCaps(HORZRES), 80);
}

TEST(DcDeviceRatio, BlocksKeepTheirDevicePixels) {
    // A picture drawn at the screen's scale (as a tool-bar picture is) and
    // stretched into its logical size lands pixel for pixel.
    std::vector<std::uint32_t> bits(32 * 32);
    // Red follows x, green y and blue their exclusive-or, so no two pixels are alike: (5, 3) holds
    // 40, 24 and 48. The largest value is 31 * 8 = 248, which stays inside its byte.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            bits[static_cast<std::size_t>(y * 32 + x)] =
                static_cast<std::uint32_t>(((x * 8) << 16) | ((y * 8) << 8) | ((x ^ y) * 8));
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(32, 32, 1, 32, bits.data()));
    RatioCanvas window(40, 30, 2.0);
    {
        CDC memory;
        memory.CreateCompatibleDC(&window.dc);
        CBitmap* old = memory.SelectObject(&picture);
        // The 16 x 16 logical target at (5, 7) is 32 x 32 device pixels at (10, 14), exactly the
        // size of the source. The check below reads from that offset.
        window.dc.StretchBlt(5, 7, 16, 16, &memory, 0, 0, 32, 32, SRCCOPY);
        memory.SelectObject(old);
    }
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            wrong += window.surface.GetDevicePixel(10 + x, 14 + y) !=
                     picture.GetSurface()->GetPixel(x, y);
    EXPECT_EQ(wrong, 0) << "the picture's pixels, none lost or doubled";

    // A block saved from the window into a bitmap compatible with it and
    // put back restores every device pixel (a marker's save-under).
    window.surface = PatternSurface(40, 30, 2.0);
    const CSurface before = window.surface;
    CDC save;
    save.CreateCompatibleDC(&window.dc);
    CBitmap under;
    // The bitmap is made compatible with the window's context, not with `save`, so that it has the
    // window's ratio; at ratio 1 the block would lose its finer pixels. Its size is still reported
    // in logical pixels.
    ASSERT_TRUE(under.CreateCompatibleBitmap(&window.dc, 12, 9));
    EXPECT_EQ(under.GetSize(), CSize(12, 9));
    CBitmap* old = save.SelectObject(&under);
    save.BitBlt(0, 0, 12, 9, &window.dc, 20, 11, SRCCOPY);
    // The fill reaches two logical pixels beyond the saved block on each side, so it wipes the
    // block and leaves a visible border.
    window.dc.FillSolidRect(18, 9, 16, 13, RGB(255, 0, 255));
    window.dc.BitBlt(20, 11, 12, 9, &save, 0, 0, SRCCOPY);
    save.SelectObject(old);
    // The fill shows around the block; under it every device pixel is back.
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < window.surface.DeviceHeight(); ++y)
        for (int x = 0; x < window.surface.DeviceWidth(); ++x) {
            // The saved block in device pixels: logical (20, 11) with size 12 x 9 becomes columns
            // 40 to 63 and rows 22 to 39.
            const bool inside = x >= 40 && x < 64 && y >= 22 && y < 40;
            const bool differs = window.surface.GetDevicePixel(x, y) != before.GetDevicePixel(x, y);
            (inside ? changedInside : changedOutside) += differs;
        }
    EXPECT_EQ(changedInside, 0) << "the saved block came back whole";
    // The fill of 16 x 13 logical pixels is 32 x 26 on the device, less the restored 24 x 18: 832
    // - 432 = 400. The count is exact only while the pattern has no pixel of the fill's colour in
    // that border.
    EXPECT_EQ(changedOutside, (32 * 26) - (24 * 18));

    // Into a bitmap of ratio 1 a block takes one device pixel per logical
    // pixel, the one the surface answers for it.
    CDC plain;
    plain.CreateCompatibleDC(nullptr);
    CBitmap small;
    ASSERT_TRUE(small.CreateBitmap(10, 8, 1, 32));
    CBitmap* oldSmall = plain.SelectObject(&small);
    plain.BitBlt(0, 0, 10, 8, &window.dc, 22, 12, SRCCOPY);
    plain.SelectObject(oldSmall);
    int differ = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            differ += small.GetSurface()->GetPixel(x, y) != window.surface.GetPixel(22 + x, 12 + y);
    EXPECT_EQ(differ, 0);
}

TEST(DcDeviceRatio, PicturesLeaveAtTheirLogicalSize) {
    CSurface scaled = PatternSurface(30, 20, 2.0);
    struct Row {
        const char* name;
        PictureFormat format;
    };
    for (const Row& row : {Row{"png", PictureFormat::Png}, Row{"bmp", PictureFormat::Bmp}}) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(EncodePicture(scaled, row.format, PictureOptions{}, &bytes));
        CSurface back;
        ASSERT_TRUE(DecodePicture(bytes.data(), bytes.size(), &back));
        EXPECT_EQ(back.Width(), 30);
        EXPECT_EQ(back.Height(), 20);
        // Both formats must give back exact colours, so the decoded picture is compared pixel by
        // pixel with the logical view.
        EXPECT_TRUE(back.SamePixels(scaled.LogicalPixels()));
    }
    const std::vector<std::uint8_t> dib = PackedDib(scaled, 24);
    CSurface fromDib;
    ASSERT_TRUE(SurfaceFromPackedDib(dib.data(), dib.size(), &fromDib));
    EXPECT_EQ(CSize(fromDib.Width(), fromDib.Height()), CSize(30, 20));

    // The two views of the surface.
    const CSurface device = scaled.DevicePixels();
    EXPECT_EQ(CSize(device.Width(), device.Height()), CSize(60, 40));
    EXPECT_EQ(device.DevicePixelRatio(), 1.0);
    EXPECT_EQ(device.GetPixel(7, 5), scaled.GetDevicePixel(7, 5));
    const CSurface logical = scaled.LogicalPixels();
    EXPECT_EQ(CSize(logical.Width(), logical.Height()), CSize(30, 20));
    // The top-left device pixel of a block answers for its logical pixel: (7, 5) reads device (14,
    // 10) at ratio 2, both in this view and through GetPixel.
    EXPECT_EQ(logical.GetPixel(7, 5), scaled.GetDevicePixel(14, 10));
    EXPECT_EQ(scaled.GetPixel(7, 5), scaled.GetDevicePixel(14, 10));

    // Bitmaps the program makes for pictures have ratio 1.
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(30, 20, 1, 32));
    EXPECT_EQ(bitmap.GetSurface()->DevicePixelRatio(), 1.0);
}

TEST(DcDeviceRatio, SurfacesKeepTheirRatioAndRefuseTooManyDevicePixels) {
    CSurface s(20, 10, 32, 2.0);
    s.SetPixel(3, 4, RGB(10, 20, 30));
    // One logical dot fills its whole block, columns 6 and 7 by rows 8 and 9; column 8 already
    // belongs to the next logical pixel and stays white.
    EXPECT_EQ(s.GetDevicePixel(6, 8), RGB(10, 20, 30));
    EXPECT_EQ(s.GetDevicePixel(7, 9), RGB(10, 20, 30));
    EXPECT_EQ(s.GetDevicePixel(8, 9), RGB(255, 255, 255));
    // The new size is wider but shorter. Row 4 is the last that still fits, so the dot at (3, 4)
    // tests the edge of what is kept, while (25, 2) lies in the added columns and must be white.
    ASSERT_TRUE(s.Resize(30, 5));
    EXPECT_EQ(s.DevicePixelRatio(), 2.0);
    EXPECT_EQ(CSize(s.DeviceWidth(), s.DeviceHeight()), CSize(60, 10));
    EXPECT_EQ(s.GetPixel(3, 4), RGB(10, 20, 30)) << "the pixels that still fit stay";
    EXPECT_EQ(s.GetPixel(25, 2), RGB(255, 255, 255));

    struct Row {
        const char* name;
        int width, height;
        double ratio;
        bool made;
    };
    // The cap applies to device pixels: 17000 * 2 = 34000 is refused and 16383 * 2 = 32766 is
    // accepted. A ratio of 100 does not fail but is brought down to kMaxRatio or less.
    const Row rows[] = {
        {"wide at ratio 1", 17000, 10, 1.0, true},
        {"as wide at ratio 2: too many device pixels on a side", 17000, 10, 2.0, false},
        {"just inside the side cap at ratio 2", 16383, 10, 2.0, true},
        {"a ratio beyond the range is taken as its end", 10, 10, 100.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSurface t;
        EXPECT_EQ(t.Create(row.width, row.height, 32, row.ratio), row.made);
        // A refused Create must leave the surface null, so a caller can test either the result or
        // the surface.
        EXPECT_EQ(t.IsNull(), !row.made);
        if (row.made) EXPECT_LE(t.DevicePixelRatio(), CSurface::kMaxRatio);
    }
}

}  // namespace
