/*
 * Checks text measuring and drawing on a context over an in-memory surface. The tests select a
 * font, ask the context for extents or metrics, and compare these with each other or with the
 * pixels that TextOut and DrawText leave. Exact glyph widths depend on the fonts at hand, so the
 * expectations are mostly relations, such as the drawn cell being as wide as the measured extent.
 * Several tests use an opaque background, because it makes the whole text cell visible and not
 * just the strokes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/dc.h"
#include "tests/win/dc_test_support.h"

namespace {

using dc_test::CountColour;
using dc_test::CountDifferent;

// The context is given the address of surface, which is declared first so that it outlives dc.
struct TextCanvas {
    CSurface surface;
    CDC dc;
    TextCanvas(int w, int h, int dpi = 96) : surface(w, h) { dc.AttachSurface(&surface, dpi, dpi); }
};

// Fields other than height, weight and face stay as a default LOGFONT has them. A face name longer
// than LF_FACESIZE - 1 characters is cut.
LOGFONT Font(const char* face, int height, int weight = FW_NORMAL) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

TEST(DcText, ExtentIsPositiveAndGrowsWithTheText) {
    const char* faces[] = {"MS Sans Serif", "Arial", "Small Fonts", "Courier New", "Symbol"};
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        TextCanvas c(10, 10);
        CFont font;
        const LOGFONT lf = Font(face, -13);
        font.CreateFontIndirect(&lf);
        c.dc.SelectObject(&font);
        const CSize one = c.dc.GetTextExtent("a");
        const CSize word = c.dc.GetTextExtent("abcdef");
        const CSize longer = c.dc.GetTextExtent("abcdefabcdef");
        EXPECT_GT(one.cx, 0);
        EXPECT_GT(word.cx, one.cx);
        // Holds only while widths are whole numbers per character, without kerning where the two
        // halves meet; callers can then add up the extents of pieces.
        EXPECT_EQ(longer.cx, 2 * word.cx) << "widths add up character by character";
        EXPECT_EQ(word.cy, one.cy);
        EXPECT_EQ(c.dc.GetTextExtent("").cx, 0);
    }
}

TEST(DcText, HeightSignChoosesCharacterOrCellHeight) {
    struct Row {
        const char* name;
        int height;
        int mapMode;
        int dpi;
        int charHeight;  // tmHeight - tmInternalLeading, logical units
        int cellHeight;  // tmHeight, or -1 when not fixed by the request
    };
    // A negative height asks for the character height, a positive one for the cell, which includes
    // the internal leading. The last row is 5.08 mm, or 508 * 96 / 2540 = 19.2 pixels, so rounding
    // to whole pixels cannot hit 508 exactly.
    const Row rows[] = {
        {"negative: character height 20 px", -20, MM_TEXT, 96, 20, -1},
        {"positive: cell height 20 px", 20, MM_TEXT, 96, -1, 20},
        {"negative in 0.01 mm at 96 dpi", -508, MM_HIMETRIC, 96, 508, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextCanvas c(10, 10, row.dpi);
        c.dc.SetMapMode(row.mapMode);
        CFont font;
        const LOGFONT lf = Font("Arial", row.height);
        font.CreateFontIndirect(&lf);
        c.dc.SelectObject(&font);
        TEXTMETRIC tm;
        ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GE(tm.tmInternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        // One device pixel is 26.5 hundredths of a millimetre at 96 dpi.
        const int tolerance = row.mapMode == MM_HIMETRIC ? 27 : 1;
        // A value of -1 marks the height that the request leaves to the font, so just the other
        // one is compared.
        if (row.charHeight >= 0) {
            EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, row.charHeight, tolerance);
        }
        if (row.cellHeight >= 0) {
            EXPECT_NEAR(tm.tmHeight, row.cellHeight, tolerance);
        }
    }
}

TEST(DcText, PointFontOfEightPointsIsElevenPixelsAt96Dpi) {
    TextCanvas c(10, 10);
    CFont font;
    // The size is given in tenths of a point, and the context supplies the 96 dpi for the
    // conversion. The result is rounded to 11 and stored as a negative, that is, a character
    // height.
    ASSERT_TRUE(font.CreatePointFont(80, "MS Sans Serif", &c.dc));
    EXPECT_EQ(font.Value().lfHeight, -11);  // 8 * 96 / 72 = 10.67
}

TEST(DcText, SymbolFaceDrawsGreekLetters) {
    struct Row {
        const char* text;   // as the program writes it in the "Symbol" face
        const char* greek;  // what must show
    };
    // Programs write plain Latin letters in the Symbol face, so r has to show as rho. The same
    // Greek letter drawn in Arial serves as the reference picture.
    const Row rows[] = {
        {"r", "\u03C1"}, {"a", "\u03B1"}, {"p", "\u03C0"}, {"q", "\u03B8"}, {"W", "\u03A9"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TextCanvas symbol(40, 30), plain(40, 30);
        CFont symbolFont, plainFont;
        const LOGFONT s = Font("Symbol", -20), p = Font("Arial", -20);
        symbolFont.CreateFontIndirect(&s);
        plainFont.CreateFontIndirect(&p);
        symbol.dc.SelectObject(&symbolFont);
        plain.dc.SelectObject(&plainFont);
        symbol.dc.TextOut(5, 2, row.text);
        plain.dc.TextOut(5, 2, row.greek);
        // Guards the comparison below, which two blank surfaces would pass as well.
        EXPECT_GT(CountDifferent(symbol.surface, CSurface(40, 30)), 10);
        EXPECT_TRUE(symbol.surface.SamePixels(plain.surface));
    }
}

TEST(DcText, AlignmentPlacesTheReferencePoint) {
    struct Row {
        const char* name;
        UINT align;
        int dx;  // expected left edge relative to the reference, in text widths
    };
    const Row rows[] = {{"left", TA_LEFT, 0}, {"center", TA_CENTER, -1}, {"right", TA_RIGHT, -2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextCanvas c(300, 40);
        // Strokes need not reach the edges of the text cell, but the opaque background does, so
        // the first and last touched columns mark the cell.
        c.dc.SetBkMode(OPAQUE);
        c.dc.SetBkColor(RGB(0, 255, 0));
        c.dc.SetTextAlign(row.align | TA_TOP);
        const CSize extent = c.dc.GetTextExtent("MMMM");
        c.dc.TextOut(150, 5, "MMMM");
        // The opaque background shows the text's cell.
        int left = -1, right = -1;
        for (int x = 0; x < 300; ++x) {
            bool touched = false;
            for (int y = 0; y < 40; ++y) touched |= c.surface.GetPixel(x, y) != RGB(255, 255, 255);
            if (touched && left < 0) left = x;
            if (touched) right = x;
        }
        // Here dx counts half extents. With an extent of 40 the left edges are 150, 130 and 110;
        // for an odd extent the centred offset is rounded towards zero, so 41 moves the text by
        // 20.
        EXPECT_EQ(left, 150 + row.dx * extent.cx / 2);
        EXPECT_EQ(right - left + 1, extent.cx);
    }
}

TEST(DcText, UpdateCurrentPositionAdvancesByTheExtent) {
    TextCanvas c(200, 40);
    c.dc.SetTextAlign(TA_UPDATECP);
    c.dc.MoveTo(10, 5);
    // With TA_UPDATECP the arguments (0, 0) are ignored: the text starts at the current position
    // (10, 5), and x alone moves on by the extent.
    c.dc.TextOut(0, 0, "abc");
    const int width = c.dc.GetTextExtent("abc").cx;
    EXPECT_EQ(c.dc.GetCurrentPosition(), CPoint(10 + width, 5));
}

TEST(DcText, DrawTextCalcRectAndAlignment) {
    TextCanvas c(200, 100);
    RECT r{10, 10, 10, 10};
    // DT_CALCRECT writes the needed size into the rectangle and keeps its left and top, so an
    // empty one will do as input. The return value is the text height.
    const int h = c.dc.DrawText("Hello", &r, DT_CALCRECT | DT_SINGLELINE);
    const CSize extent = c.dc.GetTextExtent("Hello");
    EXPECT_EQ(h, extent.cy);
    EXPECT_EQ(r.right - r.left, extent.cx);
    EXPECT_EQ(r.bottom - r.top, extent.cy);
    EXPECT_EQ(CountDifferent(c.surface, CSurface(200, 100)), 0) << "calcrect draws nothing";

    RECT two{0, 0, 200, 100};
    // Without DT_SINGLELINE the newline starts a second line. The height of one line does not
    // depend on its letters, so the extent of Hello can be doubled.
    const int lines = c.dc.DrawText("one\ntwo", &two, DT_CALCRECT);
    EXPECT_EQ(lines, 2 * extent.cy);

    // "&File" underlines the F and draws no ampersand: as wide as "File".
    RECT prefixed{0, 0, 0, 0};
    c.dc.DrawText("&File", &prefixed, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(prefixed.right, c.dc.GetTextExtent("File").cx);
    RECT literal{0, 0, 0, 0};
    // DT_NOPREFIX turns the ampersand into an ordinary character, which then counts towards the
    // width.
    c.dc.DrawText("&File", &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(literal.right, c.dc.GetTextExtent("&File").cx);
}

TEST(DcText, DrawTextClipsToItsRectangle) {
    TextCanvas c(200, 60);
    c.dc.SetBkMode(OPAQUE);
    c.dc.SetBkColor(RGB(0, 0, 255));
    RECT r{20, 10, 40, 30};
    // The text is far wider than the 20 pixels of the rectangle, so it would spill over if it were
    // not clipped. DT_VCENTER takes effect together with DT_SINGLELINE.
    c.dc.DrawText("WWWWWWWWWWWW", &r, DT_SINGLELINE | DT_VCENTER);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (x < 20 || x >= 40 || y < 10 || y >= 30) {
                // ASSERT ends the test at the first stray pixel; EXPECT could report thousands.
                ASSERT_EQ(c.surface.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
            }
    // An empty drawing would pass the loop above, so some of the 400 pixels inside must show the
    // background.
    EXPECT_GT(CountColour(c.surface, RGB(0, 0, 255)), 50);
}

}  // namespace
