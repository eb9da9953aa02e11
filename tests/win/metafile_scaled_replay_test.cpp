// A recorded picture replayed into a rectangle of another size: it must
// look as the same drawing made directly at that size.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/image_io.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/surface.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// One drawing under a mapping. `zoom` is how many device pixels the drawing
// takes for each of the picture's: the direct drawing at that size.
struct MappedDrawing {
    const char* name;
    int mapMode;
    // Sets the mapping on a context of `zoom` times the picture's size (for
    // the metric modes the device resolution does it).
    void (*map)(CDC& dc, int zoom);
    // Text scales by whole font sizes, so it matches only where twice the
    // size is one.
    bool text;
};

void DrawShapes(CDC& dc, int unit, bool text) {
    // `unit` logical units are about a tenth of the picture's width.
    CPen outline(PS_SOLID, 0, RGB(200, 0, 0));
    CPen wide(PS_SOLID, unit / 10, RGB(0, 140, 0));
    CBrush fill(RGB(0, 90, 200));
    CPen* oldPen = dc.SelectObject(&outline);
    CBrush* oldBrush = dc.SelectObject(&fill);
    dc.Rectangle(unit, unit, 5 * unit, 4 * unit);
    dc.Ellipse(6 * unit, unit, 9 * unit, 5 * unit);
    const POINT triangle[] = {{unit, 5 * unit}, {4 * unit, 7 * unit}, {2 * unit, 7 * unit}};
    dc.Polygon(triangle, 3);
    dc.SelectObject(&wide);
    dc.MoveTo(5 * unit, 7 * unit);
    dc.LineTo(9 * unit, 6 * unit);
    if (text) {
        LOGFONT lf{};
        lf.lfHeight = -unit;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
        CFont font;
        font.CreateFontIndirect(&lf);
        CFont* oldFont = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(unit, 11 * unit / 2, "Ab");
        dc.SelectObject(oldFont);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// The picture's frame in 0.01 mm for a size in pixels at 96 dpi.
RECT FrameOf(int width, int height) {
    return RECT{0, 0, static_cast<LONG>(std::lround(width * 2540.0 / kScreenDpi)),
                static_cast<LONG>(std::lround(height * 2540.0 / kScreenDpi))};
}

void AnisotropicYUp(CDC& dc, int zoom) {
    // 1000 logical units across the width, y up from the bottom edge.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(kWidth * zoom, -kHeight * zoom);
    dc.SetViewportOrg(0, kHeight * zoom);
}

void Himetric(CDC& dc, int zoom) {
    // y up from the bottom edge, 0.01 mm a unit; the device's resolution
    // makes the size.
    dc.SetMapMode(MM_HIMETRIC);
    dc.SetViewportOrg(0, kHeight * zoom);
}

void DrawMapped(CDC& dc, const MappedDrawing& row, int zoom) {
    row.map(dc, zoom);
    // About a tenth of the width in each mapping.
    const int unit = row.mapMode == MM_HIMETRIC ? 420 : 100;
    if (row.mapMode == MM_HIMETRIC || row.mapMode == MM_ANISOTROPIC) {
        // y up: draw upwards from the bottom.
        dc.SetWindowOrg(0, 0);
    }
    DrawShapes(dc, unit, row.text);
}

CMetaFile Record(const MappedDrawing& row) {
    CMetaFileDC dc;
    const RECT frame = FrameOf(kWidth, kHeight);
    dc.CreateEnhanced(nullptr, &frame, nullptr);
    DrawMapped(dc, row, 1);
    return dc.CloseEnhanced();
}

CSurface Direct(const MappedDrawing& row, int zoom) {
    CSurface surface(kWidth * zoom, kHeight * zoom);
    CDC dc;
    dc.AttachSurface(&surface, kScreenDpi * zoom, kScreenDpi * zoom);
    DrawMapped(dc, row, zoom);
    return surface;
}

CSurface ReplayedInto(const CMetaFile& picture, int width, int height) {
    CSurface surface(width, height);
    CDC dc;
    dc.AttachSurface(&surface);
    EXPECT_TRUE(picture.Play(dc, RECT{0, 0, width, height}));
    return surface;
}

// Pixels of `a` whose colour `b` has nowhere within one pixel: what differs
// beyond the edges moving by a pixel.
int FarFromEdges(const CSurface& a, const CSurface& b) {
    int count = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const COLORREF c = a.GetPixel(x, y);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = b.GetPixel(x + dx, y + dy) == c;
            if (!near) ++count;
        }
    }
    return count;
}

int NonWhite(const CSurface& s) {
    int count = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) count += s.GetPixel(x, y) != RGB(255, 255, 255);
    return count;
}

const MappedDrawing kDrawings[] = {
    {"anisotropic, y up", MM_ANISOTROPIC, &AnisotropicYUp, true},
    {"HIMETRIC", MM_HIMETRIC, &Himetric, true},
    {"anisotropic, shapes only", MM_ANISOTROPIC, &AnisotropicYUp, false},
};

TEST(MetafileScaledReplay, IntoItsOwnFrameDrawsTheDirectPixels) {
    for (const MappedDrawing& row : kDrawings) {
        SCOPED_TRACE(row.name);
        const CSurface direct = Direct(row, 1);
        ASSERT_GT(NonWhite(direct), kWidth * kHeight / 5);
        EXPECT_TRUE(ReplayedInto(Record(row), kWidth, kHeight).SamePixels(direct));
    }
}

TEST(MetafileScaledReplay, IntoTwiceTheSizeMatchesADirectDrawingThere) {
    for (const MappedDrawing& row : kDrawings) {
        SCOPED_TRACE(row.name);
        const CSurface direct = Direct(row, 2);
        const CSurface replayed = ReplayedInto(Record(row), 2 * kWidth, 2 * kHeight);
        EXPECT_EQ(FarFromEdges(replayed, direct), 0);
        EXPECT_EQ(FarFromEdges(direct, replayed), 0);
        // The shapes cover three to four times the pixels of the picture at
        // its own size (outlines stay one pixel, pens round to pixels).
        const int small = NonWhite(ReplayedInto(Record(row), kWidth, kHeight));
        EXPECT_GT(NonWhite(replayed), 3 * small);
        EXPECT_LT(NonWhite(replayed), 4 * small);
    }
}

TEST(MetafileScaledReplay, StretchesEachAxisOnItsOwnAndMovesWithTheRectangle) {
    const CMetaFile picture = Record(kDrawings[2]);
    // Twice as wide, as high, 30 pixels in from the left and 10 from the top.
    CSurface surface(2 * kWidth + 40, kHeight + 20);
    CDC dc;
    dc.AttachSurface(&surface);
    ASSERT_TRUE(picture.Play(dc, RECT{30, 10, 30 + 2 * kWidth, 10 + kHeight}));
    const CSurface own = ReplayedInto(picture, kWidth, kHeight);
    // Every pixel of the picture lands at (30 + 2x, 10 + y), within a pixel.
    CSurface expected(2 * kWidth + 40, kHeight + 20);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            expected.SetPixel(30 + 2 * x, 10 + y, own.GetPixel(x, y));
            expected.SetPixel(31 + 2 * x, 10 + y, own.GetPixel(x, y));
        }
    // The wide line's pen keeps one width (the horizontal scale's), so it
    // is not the stretched line: the few pixels along its sides.
    EXPECT_LT(FarFromEdges(surface, expected), 60);
    EXPECT_LT(FarFromEdges(expected, surface), 60);
    // Nothing outside the rectangle.
    for (int y = 0; y < surface.Height(); ++y) {
        EXPECT_EQ(surface.GetPixel(5, y), RGB(255, 255, 255));
        EXPECT_EQ(surface.GetPixel(surface.Width() - 3, y), RGB(255, 255, 255));
    }
}

TEST(MetafileScaledReplay, EmptyPictureOrRectangleDrawsNothing) {
    CSurface surface(20, 20);
    CDC dc;
    dc.AttachSurface(&surface);
    EXPECT_FALSE(CMetaFile().Play(dc, RECT{0, 0, 20, 20}));
    EXPECT_FALSE(Record(kDrawings[0]).Play(dc, RECT{5, 5, 5, 20}));
    EXPECT_EQ(NonWhite(surface), 0);
}

TEST(MetafileScaledReplay, PngIsTheReplayAtItsSize) {
    const CMetaFile picture = Record(kDrawings[1]);
    const std::vector<std::uint8_t> png = picture.ToPng(CSize(2 * kWidth, 2 * kHeight));
    ASSERT_GT(png.size(), 8u);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    CSurface decoded;
    std::string error;
    ASSERT_TRUE(DecodePicture(png.data(), png.size(), &decoded, &error)) << error;
    EXPECT_TRUE(decoded.SamePixels(ReplayedInto(picture, 2 * kWidth, 2 * kHeight)));
    EXPECT_TRUE(picture.ToPng(CSize(0, 5)).empty());
    EXPECT_FALSE(DecodePicture(png.data(), 20, &decoded, &error));
    EXPECT_FALSE(error.empty());
}

TEST(MetafileScaledReplay, SvgSizeIsReadByParsingTheDocument) {
    const CMetaFile picture = Record(kDrawings[0]);
    CSize size;
    std::string error;
    ASSERT_TRUE(ReadSvgSize(picture.ToSvg(), &size, &error)) << error;
    // The frame: 160 x 120 pixels at 96 dpi.
    EXPECT_NEAR(size.cx, kWidth, 1);
    EXPECT_NEAR(size.cy, kHeight, 1);
    struct Bad {
        const char* name;
        const char* text;
    };
    const Bad bad[] = {
        {"not closed", "<svg width=\"10\" height=\"10\"><rect/>"},
        {"another root", "<html/>"},
        {"no element", ""},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.name);
        error.clear();
        EXPECT_FALSE(ReadSvgSize(row.text, &size, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
