/*
 * Checks the pens, brushes, colours and scale settings of CViewPalette, which is built from a
 * black-and-white flag and a resolution, with 0 standing for the screen. The first two tests build
 * palettes and compare their entries with tables worked out by hand. The third changes the
 * application's palette and calls RefreshSystemColours to see which palettes follow. The last goes
 * through the global g_pCurrentPalette. Each test first needs WinApp::EnsureStarted to succeed,
 * and the last two put back the global state they change.
 */
#include "ui/view_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <string>

#include "platform/win/win_app.h"
#include "platform/win/wnd.h"

namespace {

TEST(ViewPalette, DevicePensAreGeometricAtTheirResolution) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    struct Row {
        int dpi;
        // Integer division drops the remainder: 300 / 54 gives 5 and 100 / 144 gives 0.
        int per144, per72, per54, sizeUnit;  // dpi / 144, / 72, / 54, / 36
    };
    // At 100 dpi the thinnest pens get width 0 and must still be geometric, so the kind of a pen
    // can't be told from its width.
    const Row rows[] = {{100, 0, 1, 1, 2}, {300, 2, 4, 5, 8}, {600, 4, 8, 11, 16}};
    for (const Row& row : rows) {
        for (bool bw : {false, true}) {
            SCOPED_TRACE(std::to_string(row.dpi) + (bw ? " dpi, black and white" : " dpi, colour"));
            CViewPalette palette(bw, row.dpi);
            struct Entry {
                const char* name;
                // A reference, so the check reads the palette's own pen. Pen and Pen2 must
                // therefore return something that outlives the call.
                CPen& pen;
                int width;
            };
            const Entry geometric[] = {
                {"P7", palette.Pen(7), row.per144},   {"P8", palette.Pen(8), row.per72},
                {"P11", palette.Pen(11), row.per72},  {"P12", palette.Pen(12), row.per54},
                {"P13", palette.Pen(13), row.per72},  {"P14", palette.Pen(14), row.per54},
                {"P15", palette.Pen(15), row.per72},  {"P16", palette.Pen(16), row.per144},
                {"P17", palette.Pen(17), row.per144}, {"P18", palette.Pen(18), row.per144},
                {"P21", palette.Pen(21), row.per144}, {"P22", palette.Pen(22), row.per144},
                {"Q1", palette.Pen2(1), row.per72},   {"Q2", palette.Pen2(2), row.per54},
                {"Q3", palette.Pen2(3), row.per72},
            };
            for (const Entry& e : geometric) {
                SCOPED_TRACE(e.name);
                const GdiPenValue v = e.pen.Value();
                EXPECT_TRUE(v.IsGeometric());
                EXPECT_EQ(v.width, e.width);
                EXPECT_EQ(v.LineStyle(), PS_SOLID);
                // Cap and join share the style word with the line style, so each is masked out
                // before comparing. In Win32 both round values are zero, so these two checks fail
                // as soon as another cap or join bit is set.
                EXPECT_EQ(v.style & PS_ENDCAP_MASK, PS_ENDCAP_ROUND);
                EXPECT_EQ(v.style & PS_JOIN_MASK, PS_JOIN_ROUND);
            }
            // Together with the P entries of the table above, this covers numbers 1 to 24 once
            // each. A pen that changes kind has to move from one list to the other.
            for (int cosmetic : {1, 2, 3, 4, 5, 6, 9, 10, 19, 20, 23, 24}) {
                SCOPED_TRACE("P" + std::to_string(cosmetic));
                EXPECT_FALSE(palette.Pen(cosmetic).Value().IsGeometric());
            }
            EXPECT_EQ(palette.m_sizeUnit, row.sizeUnit);
            EXPECT_EQ(palette.m_background, RGB(255, 255, 255));
            // Q4 and Q5 are never made for a device; S16 never at all.
            EXPECT_FALSE(palette.Pen2(4).IsCreated());
            EXPECT_FALSE(palette.Pen2(5).IsCreated());
            EXPECT_FALSE(palette.SeriesPen(16).IsCreated());
        }
    }
}

TEST(ViewPalette, EntriesOfTheFourColumns) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    CViewPalette screenColour(false, 0), screenBw(true, 0), deviceColour(false, 300),
        deviceBw(true, 300);
    // The order must match the expected[4] columns, because the loop below pairs them by index.
    CViewPalette* columns[4] = {&screenColour, &screenBw, &deviceColour, &deviceBw};
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It lets one
        // table read colours, pens and brushes alike.
        COLORREF (*read)(CViewPalette&);
        COLORREF expected[4];  // screen colour, screen b/w, device colour, device b/w
    };
    const Row rows[] = {
        {"C1",
         [](CViewPalette& p) { return p.Colour(1); },
         {RGB(128, 200, 0), 0, RGB(128, 200, 0), 0}},
        {"C3",
         [](CViewPalette& p) { return p.Colour(3); },
         {RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192)}},
        {"P2 is C1",
         [](CViewPalette& p) { return p.Pen(2).Value().colour; },
         {RGB(128, 200, 0), 0, RGB(128, 200, 0), 0}},
        {"P21 blue on the screen, red on a device",
         [](CViewPalette& p) { return p.Pen(21).Value().colour; },
         {RGB(0, 0, 255), 0, RGB(255, 0, 0), 0}},
        {"P22 red on the screen, blue on a device",
         [](CViewPalette& p) { return p.Pen(22).Value().colour; },
         {RGB(255, 0, 0), 0, RGB(0, 0, 255), 0}},
        {"S2",
         [](CViewPalette& p) { return p.SeriesPen(2).Value().colour; },
         {RGB(170, 0, 85), RGB(15, 15, 15), RGB(170, 0, 85), RGB(15, 15, 15)}},
        {"S15",
         [](CViewPalette& p) { return p.SeriesPen(15).Value().colour; },
         {0, RGB(210, 210, 210), 0, RGB(210, 210, 210)}},
        {"B4",
         [](CViewPalette& p) { return p.Brush(4).Value().colour; },
         {RGB(0, 128, 128), RGB(128, 128, 128), RGB(0, 128, 128), RGB(128, 128, 128)}},
        {"B5",
         [](CViewPalette& p) { return p.Brush(5).Value().colour; },
         {RGB(128, 0, 0), RGB(255, 255, 255), RGB(128, 0, 0), RGB(255, 255, 255)}},
        {"D1",
         [](CViewPalette& p) { return p.Colour2(1); },
         {RGB(0, 60, 159), 0, RGB(0, 60, 159), 0}},
        {"R4",
         [](CViewPalette& p) { return p.Brush2(4).Value().colour; },
         {RGB(255, 255, 0), RGB(192, 192, 192), RGB(255, 255, 0), RGB(192, 192, 192)}},
    };
    for (const Row& row : rows) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::string(row.name) + ", column " + std::to_string(c));
            EXPECT_EQ(row.read(*columns[c]), row.expected[c]);
        }
    }
    // Entries made from the window colour, worked out here by XOR.
    EXPECT_EQ(screenColour.m_background, window);
    // The mask keeps the three colour bytes of a COLORREF. With a white window, green becomes 255
    // ^ 128 = 127, giving RGB(255, 127, 255).
    EXPECT_EQ(screenColour.Pen(5).Value().colour, (window ^ RGB(0, 128, 0)) & 0xFFFFFF);
    // This pen is mixed with the window colour even on a device, whereas the device's brush 3
    // below is mixed with white.
    EXPECT_EQ(deviceBw.Pen(6).Value().colour, (window ^ RGB(0, 0, 200)) & 0xFFFFFF);
    EXPECT_EQ(screenColour.Brush(3).Value().colour, (window ^ RGB(128, 0, 0)) & 0xFFFFFF);
    EXPECT_EQ(screenBw.Brush(3).Value().colour, (window ^ RGB(224, 224, 224)) & 0xFFFFFF);
    EXPECT_EQ(deviceColour.Brush(3).Value().colour, RGB(127, 255, 255)) << "white XOR 128,0,0";
    EXPECT_EQ(screenColour.Pen(13).Value().colour, (window ^ RGB(255, 0, 0)) & 0xFFFFFF);
    // In black and white this pen is the plain window colour, with no XOR.
    EXPECT_EQ(screenBw.Pen(13).Value().colour, window);
    // Widths of the screen's black-and-white pens.
    EXPECT_EQ(screenBw.Pen2(2).Value().width, 2);
    EXPECT_EQ(screenBw.Pen2(5).Value().width, 2);
    // Width 0 and width 1 are both accepted here.
    EXPECT_LE(screenColour.Pen2(2).Value().width, 1);
    // The colour scale.
    EXPECT_EQ(screenColour.m_scaleEndHue, 280);
    EXPECT_EQ(screenBw.m_scaleStartHue, -1);
    // Compared exactly, without a tolerance, so the stored value must equal the literal to the
    // last bit.
    EXPECT_EQ(screenBw.m_scaleStartValue, 0.35);
    EXPECT_EQ(deviceBw.m_scaleEndValue, 0.95);
}

TEST(ViewPalette, ScreenColourPaletteFollowsTheWindowColour) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const QPalette saved = QApplication::palette();
    // Built before the change, so that all three start from the old window colour and only
    // RefreshSystemColours can bring in the new one.
    CViewPalette colour(false, 0), bw(true, 0), device(false, 150);
    const COLORREF before = colour.m_background;
    QPalette changed = saved;
    changed.setColor(QPalette::Base, QColor(10, 20, 30));
    QApplication::setPalette(changed);
    const COLORREF now = GetSysColor(COLOR_WINDOW);
    // The rest depends on GetSysColor reporting the Base colour of the Qt palette, so the test
    // stops here if it doesn't.
    ASSERT_EQ(now, RGB(10, 20, 30));
    colour.RefreshSystemColours();
    bw.RefreshSystemColours();
    device.RefreshSystemColours();
    // The expectations below need only the stored colours, so the application's palette can go
    // back before they run.
    QApplication::setPalette(saved);

    EXPECT_EQ(colour.m_background, now);
    EXPECT_EQ(colour.Pen(1).Value().colour, now);
    EXPECT_EQ(colour.Pen(14).Value().colour, now);
    EXPECT_EQ(colour.Brush(1).Value().colour, now);
    // Red becomes 10 ^ 128 = 138, so the brush is RGB(138, 20, 30). Entries derived from the
    // window colour must be worked out again, not just the background.
    EXPECT_EQ(colour.Brush(3).Value().colour, (now ^ RGB(128, 0, 0)) & 0xFFFFFF);
    EXPECT_EQ(colour.Pen(13).Value().colour, (now ^ RGB(255, 0, 0)) & 0xFFFFFF);
    EXPECT_EQ(bw.m_background, before) << "the black-and-white palette keeps its colour";
    EXPECT_EQ(device.m_background, RGB(255, 255, 255));
}

TEST(ViewPalette, CurrentPaletteStartsAsTheScreenColourPalette) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    CViewPalette* saved = g_pCurrentPalette;
    // With no palette set, CurrentPalette must fall back to the screen colour palette. Addresses
    // are compared, so an equal copy would fail.
    g_pCurrentPalette = nullptr;
    EXPECT_EQ(&CurrentPalette(), &ScreenColourPalette());
    CViewPalette print(true, 600);
    g_pCurrentPalette = &print;
    EXPECT_EQ(&CurrentPalette(), &print);
    // The global must stop pointing at print before that local is destroyed. The checks above are
    // EXPECT, not ASSERT, so a failure still reaches this line.
    g_pCurrentPalette = saved;
    EXPECT_NE(&ScreenColourPalette(), &ScreenBlackAndWhitePalette());
    EXPECT_TRUE(ScreenBlackAndWhitePalette().IsBlackAndWhite());
}

}  // namespace
