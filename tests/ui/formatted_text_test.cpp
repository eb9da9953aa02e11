/*
 * Checks markup text from the token reader, through layout and bitmap rendering, to shortening for
 * a narrow place. Layout is observed by drawing into a metafile context and turning its records
 * into a list of runs, each with the font and position in force when it was drawn. Expected
 * positions are then built from widths and heights measured with the same fonts on separate
 * contexts, so the tables hold no font metrics. Bitmap tests count and compare pixels instead.
 * Tests that use fonts or contexts start the application first; the tokenizer and fitting tests
 * work on strings alone. Nothing is carried from one test to the next.
 */
#include "ui/formatted_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/win/dc_test_support.h"

namespace {

using dc_test::CountColour;
using dc_test::PatternSurface;

// Reads each text token by token, with pos carrying the place from one call to the next. The end
// is itself a token, 'E', so even an empty text gives one read, and text left before the end
// arrives together with that 'E'.
TEST(FormattedText, Tokenizer) {
    struct Row {
        const char* name;
        std::string text;
        // Each pair is the plain text passed over and then the token that stopped it. "B{+2}"
        // reads as "B" up to '{', nothing before '+', "2" up to '}', and nothing before 'E'. The
        // '+' counts as a token only because it directly follows the brace; in "a+b-g" the same
        // signs are plain text.
        std::vector<std::pair<std::string, char>> reads;  // run, token
    };
    const Row rows[] = {
        {"plain text", "abc", {{"abc", 'E'}}},
        {"superscript group", "B{+2}", {{"B", '{'}, {"", '+'}, {"2", '}'}, {"", 'E'}}},
        {"codes only after a brace", "a+b-g", {{"a+b-g", 'E'}}},
        {"greek group", "{gr}", {{"", '{'}, {"", 'g'}, {"r", '}'}, {"", 'E'}}},
        {"brace without a code", "{xy}z", {{"", '{'}, {"xy", '}'}, {"z", 'E'}}},
        {"access key", "&File", {{"", '&'}, {"File", 'E'}}},
        {"empty", "", {{"", 'E'}}},
        {"a run longer than 99 characters",
         std::string(150, 'W') + "{-i}",
         {{std::string(150, 'W'), '{'}, {"", '-'}, {"i", '}'}, {"", 'E'}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t pos = 0;
        for (const auto& [run, token] : row.reads) {
            // A new string for each read keeps text from an earlier token out of the comparison.
            std::string got;
            EXPECT_EQ(NextFormatToken(row.text, pos, got), token);
            EXPECT_EQ(got, run);
        }
        // After 'E' the position must be at the end, which shows that no characters were left
        // unread.
        EXPECT_EQ(pos, row.text.size());
    }
}

enum class Font { Normal, NormalUnderlined, Small, SmallUnderlined, Greek, GreekSmall };
// The order matters: the layout test casts these values to indices into lineTop, so Super must
// stay 0, Main 1 and Sub 2.
enum class Line { Super, Main, Sub };

// A run as the recording context kept it.
struct DrawnRun {
    std::string text;
    LOGFONT font;
    POINT at;
};

// Walks the records in drawing order and remembers the last font selected, because a text record
// is paired here with the font chosen before it. The runs hold their own text and font, so the
// list can be used after the picture is gone.
std::vector<DrawnRun> RecordedRuns(const CMetaFile& picture) {
    std::vector<DrawnRun> runs;
    LOGFONT font;
    for (const GdiRecord& r : picture.Records()) {
        if (r.op == GdiOp::SelectFont) font = r.font;
        if (r.op == GdiOp::ExtTextOut) runs.push_back({r.text, font, r.points[0]});
    }
    return runs;
}

// The fonts DrawFormattedText uses on a 96 dpi screen without a reference
// context: "MS Sans Serif" 8 points (11 pixels), "Small Fonts" 9 pixels,
// "Symbol" at both heights.
LOGFONT Expected(Font f) {
    LOGFONT lf;
    const bool small = f == Font::Small || f == Font::SmallUnderlined || f == Font::GreekSmall;
    const bool greek = f == Font::Greek || f == Font::GreekSmall;
    std::strcpy(lf.lfFaceName, greek ? "Symbol" : (small ? "Small Fonts" : "MS Sans Serif"));
    // A negative height asks for the character height without internal leading. Eight points at 96
    // dpi is 8 * 96 / 72 = 10.67, rounded to 11.
    lf.lfHeight = small ? -9 : -11;
    lf.lfUnderline = (f == Font::NormalUnderlined || f == Font::SmallUnderlined) ? 1 : 0;
    return lf;
}

// Width and height measured on a context of its own.
int Width(const LOGFONT& lf, const std::string& text) {
    CDC dc;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    return dc.GetTextExtent(text).cx;
}
// Returns the cell height, which includes internal leading and so can be more than the 11 or 9
// pixels asked for. Line positions depend on this value and not on lfHeight.
int Height(const LOGFONT& lf) {
    CDC dc;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    return tm.tmHeight;
}

// Draws each text into its own metafile and compares the runs in drawing order. A markup sign that
// leaked into the output would show up as a wrong text or an extra run.
TEST(FormattedText, LayoutOfRunsFontsAndLines) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    struct Run {
        std::string text;
        Font font;
        Line line;
        // The run starts after these earlier runs (indices), laid end to end.
        std::vector<int> after;
    };
    struct Row {
        const char* name;
        std::string text;
        std::vector<Run> runs;
    };
    // In the first row "2" and "xyz" both start where "B" ends, and "c" lists runs 0 and 2 because
    // "xyz" is the wider of the stacked pair. Greek letters are ordinary letters in the Symbol
    // font, so "{gr}" is recorded as "r". The last row shows that text still pending at the end is
    // drawn although its group was never closed.
    const Row rows[] = {
        {"superscript and subscript stacked after a character; main text after the widest",
         "B{+2}{-xyz}c",
         {{"B", Font::Normal, Line::Main, {}},
          {"2", Font::Small, Line::Super, {0}},
          {"xyz", Font::Small, Line::Sub, {0}},
          {"c", Font::Normal, Line::Main, {0, 2}}}},
        {"two subscript groups make one subscript",
         "x{-a}{-b}",
         {{"x", Font::Normal, Line::Main, {}},
          {"a", Font::Small, Line::Sub, {0}},
          {"b", Font::Small, Line::Sub, {0, 1}}}},
        {"greek inside a superscript, which goes on after it",
         "H{+{ga}b}",
         {{"H", Font::Normal, Line::Main, {}},
          {"a", Font::GreekSmall, Line::Super, {0}},
          {"b", Font::Small, Line::Super, {0, 1}}}},
        {"greek in main text",
         "{gr}=5",
         {{"r", Font::Greek, Line::Main, {}}, {"=5", Font::Normal, Line::Main, {0}}}},
        {"access key in main text",
         "&File",
         {{"F", Font::NormalUnderlined, Line::Main, {}}, {"ile", Font::Normal, Line::Main, {0}}}},
        {"access key in a superscript",
         "m{+&x2}",
         {{"m", Font::Normal, Line::Main, {}},
          {"x", Font::SmallUnderlined, Line::Super, {0}},
          {"2", Font::Small, Line::Super, {0, 1}}}},
        {"a brace without a code drops what follows it",
         "{qz}w",
         {{"w", Font::Normal, Line::Main, {}}}},
        {"a stray closing brace is left out",
         "a}b",
         {{"a", Font::Normal, Line::Main, {}}, {"b", Font::Normal, Line::Main, {0}}}},
        {"a power of ten",
         "10{+4} A/m",
         {{"10", Font::Normal, Line::Main, {}},
          {"4", Font::Small, Line::Super, {0}},
          {" A/m", Font::Normal, Line::Main, {0, 1}}}},
        {"a long run stays whole",
         std::string(120, 'i') + "{-0}",
         {{std::string(120, 'i'), Font::Normal, Line::Main, {}},
          {"0", Font::Small, Line::Sub, {0}}}},
        {"an unclosed group",
         "E{+2",
         {{"E", Font::Normal, Line::Main, {}}, {"2", Font::Small, Line::Super, {0}}}},
    };
    const int hn = Height(Expected(Font::Normal)), hs = Height(Expected(Font::Small));
    // The origin is off zero and differs in x and y, so an ignored or swapped coordinate would
    // fail. f is the vertical step between the lines when the small font is this low.
    const int x0 = 10, y0 = 20, f = 3;
    // The subscript cell ends f below the main cell. With cells of 13 and 11 pixels, for example,
    // the tops are 20, 23 and 28; the main text then ends at 36 and the subscript at 39.
    const int lineTop[3] = {y0, y0 + f, y0 + 2 * f + hn - hs};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMetaFileDC dc;
        CBitmapControl::DrawFormattedText(row.text, &dc, x0, y0);
        const std::vector<DrawnRun> drawn = RecordedRuns(dc.CloseEnhanced());
        // Must stop here on a mismatch, since the loop below uses the index of a drawn run to read
        // row.runs.
        ASSERT_EQ(drawn.size(), row.runs.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const Run& want = row.runs[i];
            SCOPED_TRACE("run " + std::to_string(i) + " \"" + want.text + "\"");
            const LOGFONT font = Expected(want.font);
            EXPECT_EQ(drawn[i].text, want.text);
            EXPECT_STREQ(drawn[i].font.lfFaceName, font.lfFaceName);
            EXPECT_EQ(drawn[i].font.lfUnderline, font.lfUnderline);
            EXPECT_EQ(drawn[i].font.lfHeight, font.lfHeight);
            // Adds up the widths of the listed runs, each in its own font. For "c" in the first
            // row that is 10 plus "B" in the normal font plus "xyz" in the small one.
            int x = x0;
            for (int k : want.after)
                x += Width(Expected(row.runs[static_cast<std::size_t>(k)].font),
                           row.runs[static_cast<std::size_t>(k)].text);
            EXPECT_EQ(drawn[i].at.x, x);
            EXPECT_EQ(drawn[i].at.y, lineTop[static_cast<int>(want.line)]);
        }
    }
}

TEST(FormattedText, EveryRenderingStartsFresh) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    // After a text with a stray brace, the next text lies out as if alone.
    CMetaFileDC first;
    // This text ends with an open superscript after a stray closing brace. If nesting, line or
    // position outlived the call, the "c" drawn next would be small, raised or shifted.
    CBitmapControl::DrawFormattedText("x}y{+", &first, 0, 0);
    CMetaFileDC second;
    CBitmapControl::DrawFormattedText("c", &second, 0, 0);
    const auto runs = RecordedRuns(second.CloseEnhanced());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].at.x, 0);
    // Main text lies 3 below the given y, which leaves room for the raised superscript line.
    EXPECT_EQ(runs[0].at.y, 3);
}

TEST(FormattedText, RenderMakesAMonochromeBitmapOfTheText) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    // Without contexts: "MS Sans Serif" 8 points and "Small Fonts" 9 pixels
    // at 96 pixels per inch.
    LOGFONT normal;
    std::strcpy(normal.lfFaceName, "MS Sans Serif");
    normal.lfHeight = -11;
    LOGFONT small;
    std::strcpy(small.lfFaceName, "Small Fonts");
    small.lfHeight = -9;
    const int hn = Height(normal);

    struct Row {
        const char* name;
        std::string text;
        int width;
    };
    const Row rows[] = {
        {"empty text", "", 0},
        {"plain", "Flux", Width(normal, "Flux")},
        {"with a superscript", "m{+2}", Width(normal, "m") + Width(small, "2")},
    };
    // One control serves all rows, so each Render has to replace the size left by the row before.
    CBitmapControl control;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRect r = control.Render(row.text);
        // The rectangle starts at 3, not 0, and its height is hn + 6: the main line plus 3 above
        // for superscripts and 3 below for subscripts. With hn = 13 it runs from 3 to 22. The
        // height is the same for empty text and for text without markup.
        EXPECT_EQ(r, CRect(0, 3, row.width, hn + 9));
        EXPECT_EQ(CBitmapControl::RenderedWidth(row.text), row.width);
        EXPECT_EQ(control.m_width, row.width);
        EXPECT_EQ(control.m_height, hn + 6);
        EXPECT_EQ(control.m_firstRender, 0);
        if (row.width == 0) continue;
        const CSurface* bitmap = control.m_bitmap.GetSurface();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->BitsPerPixel(), 1);
        const int black = CountColour(*bitmap, RGB(0, 0, 0));
        EXPECT_GT(black, 5);
        // Black and white together must account for every pixel, so no third colour can be
        // present.
        EXPECT_EQ(black + CountColour(*bitmap, RGB(255, 255, 255)),
                  bitmap->Width() * bitmap->Height());
    }
}

TEST(FormattedText, DrawingTheBitmapByBackgroundMode) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    CBitmapControl control;
    control.Render("Wg{+2}");
    const CSurface& bitmap = *control.m_bitmap.GetSurface();
    const int text = CountColour(bitmap, RGB(0, 0, 0));
    const int w = control.m_width, h = control.m_height;
    const COLORREF red = RGB(250, 0, 0);

    // Transparent: the text pixels in the text colour, every other pixel
    // untouched.
    CSurface transparent = PatternSurface(w + 10, h + 10);
    // Taken before drawing, as the reference for which pixels changed.
    const CSurface before = transparent;
    CDC dc;
    dc.AttachSurface(&transparent);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(red);
    control.Draw(&dc, 5, 5);
    int changed = 0;
    for (int y = 0; y < transparent.Height(); ++y)
        for (int x = 0; x < transparent.Width(); ++x) {
            // A pattern pixel that already had the text colour looks unchanged and is skipped,
            // which is why the count below is compared with half the text pixels and not with all
            // of them.
            if (transparent.GetPixel(x, y) == before.GetPixel(x, y)) continue;
            ++changed;
            EXPECT_EQ(transparent.GetPixel(x, y), red);
            EXPECT_EQ(bitmap.GetPixel(x - 5, y - 5), RGB(0, 0, 0));
        }
    EXPECT_GT(changed, text / 2) << "the text shows (pixels already red stay)";
    // Draw must leave the caller's text colour as it found it.
    EXPECT_EQ(dc.GetTextColor(), red);

    // Opaque: the whole bitmap in text and background colours.
    CSurface opaque = PatternSurface(w + 10, h + 10);
    CDC odc;
    odc.AttachSurface(&opaque);
    odc.SetBkMode(OPAQUE);
    odc.SetTextColor(red);
    odc.SetBkColor(RGB(0, 0, 90));
    control.Draw(&odc, 5, 5);
    // Both counts also cover the five-pixel border of pattern around the bitmap, so the two
    // colours must be ones the pattern does not hold there.
    EXPECT_EQ(CountColour(opaque, red), text);
    EXPECT_EQ(CountColour(opaque, RGB(0, 0, 90)), w * h - text);

    // Any other mode draws nothing; crop margins keep their part out.
    control.SetCrop(0, 0, w / 2, 0);
    CSurface cropped = PatternSurface(w + 10, h + 10);
    const CSurface plain = cropped;
    CDC cdc;
    cdc.AttachSurface(&cropped);
    cdc.SetBkMode(OPAQUE);
    // An opaque fill in this colour makes a column drawn past the crop stand out from the pattern.
    cdc.SetBkColor(RGB(0, 0, 90));
    control.Draw(&cdc, 5, 5);
    for (int y = 0; y < cropped.Height(); ++y)
        for (int x = 5 + w - w / 2; x < cropped.Width(); ++x)
            ASSERT_EQ(cropped.GetPixel(x, y), plain.GetPixel(x, y)) << x << "," << y;
}

TEST(FormattedText, PrintingUsesArialAtTheContextsHeight) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    CMetaFileDC dc;
    CDC printer;
    printer.SetPrinting(true);
    const RECT frame{0, 0, 10000, 10000};
    dc.CreateEnhanced(&printer, &frame, nullptr);
    // The metafile context takes its printing state from the reference context; without it the
    // screen fonts would be expected here.
    ASSERT_TRUE(dc.IsPrinting());
    LOGFONT big;
    std::strcpy(big.lfFaceName, "Arial");
    big.lfHeight = 40;  // cell height: tmHeight 40
    CFont font;
    font.CreateFontIndirect(&big);
    dc.SelectObject(&font);
    CBitmapControl::DrawFormattedText("B{-r}", &dc, 0, 0);
    const auto runs = RecordedRuns(dc.CloseEnhanced());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_STREQ(runs[0].font.lfFaceName, "Arial");
    EXPECT_EQ(runs[0].font.lfHeight, 40);
    EXPECT_STREQ(runs[1].font.lfFaceName, "Arial");
    // The small font is three quarters of the main one: 40 * 3 / 4 = 30.
    EXPECT_EQ(runs[1].font.lfHeight, 30);
    // Small text above 14 units keeps the lines a third of Hn apart.
    const int hn = Height(runs[0].font), hs = Height(runs[1].font);
    ASSERT_GT(hs, 14);
    EXPECT_EQ(runs[0].at.y, hn / 3);
    // With cells of 40 and 30 the step is 40 / 3 = 13, so the main text lies at 13 and the
    // subscript at 26 + 40 - 30 = 36.
    EXPECT_EQ(runs[1].at.y, 2 * (hn / 3) + hn - hs);
}

// Measured without a bitmap, a text is as wide as Render makes it, on the
// screen, on a finer device and with a reference font.
TEST(FormattedText, RenderedWidthIsTheWidthRenderGives) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    // Declared before the contexts that point to them, so the surfaces are destroyed after those
    // contexts.
    CSurface screenSurface(40, 20), fineSurface(40, 20);
    CDC screen, fine;
    screen.AttachSurface(&screenSurface);
    fine.AttachSurface(&fineSurface, 192, 192);
    LOGFONT arial{};
    std::strcpy(arial.lfFaceName, "Arial");
    arial.lfHeight = -20;
    CFont big;
    big.CreateFontIndirect(&arial);
    CDC withFont;
    CSurface fontSurface(40, 20);
    withFont.AttachSurface(&fontSurface);
    withFont.SelectObject(&big);
    const char* texts[] = {"", "Flux", "m{+2}", "B{-r} 10{+4}", "{*a}{*b} / m{+2}"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CBitmapControl control;
        EXPECT_EQ(CBitmapControl::RenderedWidth(text), control.Render(text).Width());
        EXPECT_EQ(CBitmapControl::RenderedWidth(text, &screen),
                  control.Render(text, &screen).Width());
        // Kept for the comparison with the screen width below. Eight points come to 11 pixels at
        // 96 dpi and about 21 at 192. Empty text is left out there, as its width is zero on both.
        const int onFine = CBitmapControl::RenderedWidth(text, &fine);
        EXPECT_EQ(onFine, control.Render(text, &fine).Width());
        EXPECT_EQ(CBitmapControl::RenderedWidth(text, &screen, &withFont),
                  control.Render(text, &screen, &withFont).Width());
        // A finer device gives point fonts more pixels.
        if (*text != '\0') EXPECT_GT(onFine, CBitmapControl::RenderedWidth(text, &screen));
    }
}

// A text too wide for its place: shortened with "...", its unit kept,
// never cut inside a markup group or a character; measured here by a width
// of one per byte, so the expected cuts can be counted by hand.
TEST(FormattedText, FitShortensTheNameAndKeepsTheUnit) {
    const auto bytes = [](std::string_view s) { return static_cast<int>(s.size()); };
    struct Row {
        const char* name;
        std::string text;
        int width;
        std::string fitted;
    };
    // At width 26 the dots take 3, leaving 23 bytes: "Von Mises equivalent st". At 18 the 15 bytes
    // left end in a comma, which is dropped, so the result is 17 long. For "B{-rms} (T)" at 8, the
    // unit with its space takes 4 and the dots 3, leaving just "B".
    const Row rows[] = {
        {"fits exactly", "Von Mises equivalent stress", 27, "Von Mises equivalent stress"},
        {"one too narrow", "Von Mises equivalent stress", 26, "Von Mises equivalent st..."},
        {"a comma and space before the cut go", "Field gradient, first normal component", 18,
         "Field gradient..."},
        {"the unit stays whole", "{gs}{-M} (*10{+8} Pa)", 17, "{gs}... (*10{+8} Pa)"},
        {"no cut inside a group", "B{-rms} (T)", 8, "B... (T)"},
        {"no cut inside a character", "\xce\xbcm long name", 6, "\xce\xbcm..."},
        {"no room: the shortest cut", "Potential", 1, "P..."},
        {"no width given: whole", "Potential", 0, "Potential"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fitted = FitFormattedText(row.text, row.width, bytes);
        EXPECT_EQ(fitted, row.fitted);
        // Three rows expect a result wider than asked: the unit row gives 20 bytes for 17, since
        // its first group cannot be split, "P..." gives 4 for 1, and width 0 means no limit. The
        // width is therefore checked only where the expected text fits.
        if (row.width >= static_cast<int>(row.fitted.size()))
            EXPECT_LE(bytes(fitted), row.width);
    }
}

}  // namespace
