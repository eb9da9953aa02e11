/*
 * Makes the pens, brushes and colours for drawing in four variants: colour or black and white,
 * each for the screen or for a device of a given resolution. The constructor settles the
 * resolution and the window colour, then Build fills the tables from them. The accessors take
 * numbers from 1 and return references to objects the palette owns. RefreshSystemColours later
 * remakes just the entries tied to the background, and CurrentPalette chooses which palette the
 * callers draw with.
 */
#include "ui/view_palette.h"

#include <cassert>

#include "platform/win/wnd.h"

namespace {

// Colours XOR bit by bit (the inverting pens and brushes).
COLORREF Xor(COLORREF a, COLORREF b) { return (a ^ b) & 0xFFFFFF; }

// The old pen is deleted first because RefreshSystemColours comes here again for pens that already
// exist. The CPen object itself stays in place, so a reference from Pen() then shows the new pen.
void Cosmetic(CPen& pen, COLORREF colour, int width = 1) {
    pen.DeleteObject();
    pen.CreatePen(PS_SOLID, width, colour);
}

// The width is in the units of the drawing; round caps and joins keep the corners of wide lines
// closed.
void Geometric(CPen& pen, COLORREF colour, int width) {
    pen.DeleteObject();
    LOGBRUSH brush{BS_SOLID, colour, 0};
    pen.CreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, width, &brush);
}

void Solid(CBrush& brush, COLORREF colour) {
    brush.DeleteObject();
    brush.CreateSolidBrush(colour);
}

}  // namespace

// Not an owner: whoever sets it keeps that palette alive and sets it back to null before the
// palette goes.
CViewPalette* g_pCurrentPalette = nullptr;

// A dpi of 0 means the screen. m_screen records this in the initialiser list, before the body
// replaces the 0 with the real resolution, so later code tests m_screen and not m_dpi.
CViewPalette::CViewPalette(bool blackAndWhite, int dpi)
    : m_blackAndWhite(blackAndWhite), m_screen(dpi == 0), m_dpi(dpi) {
    if (m_screen) {
        CDC screen;
        screen.CreateCompatibleDC(nullptr);
        m_dpi = screen.GetDeviceCaps(LOGPIXELSX);
    }
    // Must come before Build, which mixes this colour into the XOR pens.
    m_window = GetSysColor(COLOR_WINDOW);
    Build();
}

void CViewPalette::Build() {
    const bool bw = m_blackAndWhite, screen = m_screen;
    // The value of the column this palette belongs to.
    auto pick = [&](COLORREF screenColour, COLORREF screenBw, COLORREF deviceColour,
                    COLORREF deviceBw) {
        return screen ? (bw ? screenBw : screenColour) : (bw ? deviceBw : deviceColour);
    };
    // A pen that is cosmetic on the screen and geometric, dpi / `divisor`
    // wide, on a device.
    auto penByDevice = [&](CPen& pen, COLORREF colour, int divisor) {
        // The division is in whole numbers: at 600 dpi a divisor of 144 gives a width of 4, 72
        // gives 8 and 54 gives 11.
        if (screen)
            Cosmetic(pen, colour);
        else
            Geometric(pen, colour, m_dpi / divisor);
    };
    constexpr COLORREF kBlack = RGB(0, 0, 0);

    const COLORREF colours[6] = {RGB(128, 200, 0), RGB(255, 0, 0),     RGB(192, 192, 192),
                                 RGB(153, 102, 0), RGB(255, 100, 100), RGB(255, 100, 100)};
    const COLORREF mono[6] = {kBlack, kBlack, RGB(192, 192, 192), kBlack, kBlack, kBlack};
    // Filled before any pen or brush, since P2 to P4 and B2 take their colours from this table
    // through Colour().
    for (int i = 0; i < 6; ++i) m_colours[i] = bw ? mono[i] : colours[i];
    if (bw) {
        // With saturation 0 the hue has no effect, so the scale runs from dark grey (0.35) to
        // light grey (0.95). The colour scale instead keeps saturation and value at 1 and changes
        // the hue alone, starting at red.
        m_scaleStartHue = -1, m_scaleStartSaturation = 0, m_scaleStartValue = 0.35;
        m_scaleEndHue = -1, m_scaleEndSaturation = 0, m_scaleEndValue = 0.95;
    } else {
        m_scaleStartHue = 0, m_scaleStartSaturation = 1, m_scaleStartValue = 1;
        m_scaleEndHue = 280, m_scaleEndSaturation = 1, m_scaleEndValue = 1;
    }

    // Makes P1, P13, P14, B1 and B3, which is why the lists below skip those numbers.
    BuildBackgroundEntries();
    Cosmetic(m_pens[1], Colour(1));                                  // P2
    Cosmetic(m_pens[2], Colour(3));                                  // P3
    Cosmetic(m_pens[3], Colour(4));                                  // P4
    // Drawn by XOR, the window colour cancels out. On white the pen becomes (255, 127, 255), and
    // XORing that onto white leaves the dark green (0, 128, 0).
    Cosmetic(m_pens[4], Xor(m_window, RGB(0, 128, 0)));              // P5
    Cosmetic(m_pens[5], Xor(m_window, RGB(0, 0, 200)));              // P6
    penByDevice(m_pens[6], bw ? kBlack : RGB(128, 0, 128), 144);     // P7
    penByDevice(m_pens[7], bw ? kBlack : RGB(255, 0, 0), 72);        // P8
    Cosmetic(m_pens[8], bw ? kBlack : RGB(0, 128, 128));             // P9
    Cosmetic(m_pens[9], bw ? kBlack : RGB(128, 0, 0));               // P10
    penByDevice(m_pens[10], bw ? kBlack : RGB(0, 80, 220), 72);      // P11
    penByDevice(m_pens[11], bw ? kBlack : RGB(255, 0, 0), 54);       // P12
    penByDevice(m_pens[14], bw ? kBlack : RGB(0, 80, 220), 72);      // P15
    penByDevice(m_pens[15], bw ? kBlack : RGB(128, 128, 255), 144);  // P16
    penByDevice(m_pens[16], kBlack, 144);                            // P17
    penByDevice(m_pens[17], bw ? kBlack : RGB(128, 128, 128), 144);  // P18
    Cosmetic(m_pens[18], kBlack);                                    // P19
    Cosmetic(m_pens[19], bw ? kBlack : RGB(64, 64, 64));             // P20
    // P21 and P22 exchange blue and red between the screen and a device.
    penByDevice(m_pens[20], pick(RGB(0, 0, 255), kBlack, RGB(255, 0, 0), kBlack), 144);  // P21
    penByDevice(m_pens[21], pick(RGB(255, 0, 0), kBlack, RGB(0, 0, 255), kBlack), 144);  // P22
    Cosmetic(m_pens[22], kBlack);                                                        // P23
    Cosmetic(m_pens[23], bw ? kBlack : RGB(0, 0, 128));                                  // P24

    const COLORREF series[15] = {RGB(0, 170, 85),    RGB(170, 0, 85),   RGB(0, 0, 170),
                                 RGB(170, 85, 170),  RGB(85, 170, 170), RGB(170, 170, 85),
                                 RGB(110, 110, 110), RGB(0, 255, 0),    RGB(255, 0, 255),
                                 RGB(0, 0, 255),     RGB(255, 0, 0),    RGB(0, 255, 255),
                                 RGB(177, 177, 177), RGB(255, 255, 0),  RGB(0, 0, 0)};
    for (int i = 0; i < 15; ++i) {
        // Black and white: greys from 0 up in steps of 15.
        const int grey = 15 * i;
        // The last grey is 15 * 14 = 210, so even the lightest series still shows on white.
        Cosmetic(m_seriesPens[i], bw ? RGB(grey, grey, grey) : series[i]);
    }

    Solid(m_brushes[1], Colour(1));                                   // B2
    Solid(m_brushes[3], bw ? RGB(128, 128, 128) : RGB(0, 128, 128));  // B4
    Solid(m_brushes[4], bw ? RGB(255, 255, 255) : RGB(128, 0, 0));    // B5
    // One thirty-sixth of an inch in whole pixels: 2 at 96 dpi, 16 at 600 dpi.
    m_sizeUnit = m_dpi / 36;

    penByDevice(m_pens2[0], bw ? kBlack : RGB(0, 80, 220), 72);  // Q1
    if (screen) {
        // Without colour, a width of 2 sets Q2, Q3 and Q5 apart from Q1 and Q4, which stay 1 wide.
        Cosmetic(m_pens2[1], bw ? kBlack : RGB(255, 0, 0), bw ? 2 : 1);   // Q2
        Cosmetic(m_pens2[2], bw ? kBlack : RGB(75, 75, 75), bw ? 2 : 1);  // Q3
        Cosmetic(m_pens2[3], kBlack);                                     // Q4
        Cosmetic(m_pens2[4], bw ? kBlack : RGB(255, 0, 0), bw ? 2 : 1);   // Q5
    } else {
        Geometric(m_pens2[1], bw ? kBlack : RGB(255, 0, 0), m_dpi / 54);   // Q2
        Geometric(m_pens2[2], bw ? kBlack : RGB(75, 75, 75), m_dpi / 72);  // Q3
        // Q4 and Q5 are not made for a device.
    }

    const COLORREF colours2[4] = {RGB(0, 60, 159), RGB(220, 0, 0), kBlack, RGB(220, 0, 0)};
    for (int i = 0; i < 4; ++i) m_colours2[i] = bw ? kBlack : colours2[i];
    // R1 to R3 have the colours of the pens Q1 to Q3, in colour as in black and white.
    Solid(m_brushes2[0], bw ? kBlack : RGB(0, 80, 220));               // R1
    Solid(m_brushes2[1], bw ? kBlack : RGB(255, 0, 0));                // R2
    Solid(m_brushes2[2], bw ? kBlack : RGB(75, 75, 75));               // R3
    Solid(m_brushes2[3], bw ? RGB(192, 192, 192) : RGB(255, 255, 0));  // R4
}

void CViewPalette::BuildBackgroundEntries() {
    const bool bw = m_blackAndWhite;
    // A device gets white whatever the user's window colour is.
    m_background = m_screen ? m_window : RGB(255, 255, 255);
    Cosmetic(m_pens[0], m_background);  // P1
    if (m_screen) {
        Cosmetic(m_pens[13], m_background);                                       // P14
        // In black and white the pen is the window colour itself: XORed onto the window it gives
        // 0, which is black.
        Cosmetic(m_pens[12], bw ? m_window : Xor(m_background, RGB(255, 0, 0)));  // P13
    } else {
        Geometric(m_pens[13], m_background, m_dpi / 54);                        // P14
        Geometric(m_pens[12], bw ? RGB(0, 0, 0) : RGB(255, 0, 0), m_dpi / 72);  // P13
    }
    Solid(m_brushes[0], m_background);                                                 // B1
    // Also for XOR drawing: on a white background the black and white brush is (31, 31, 31) and
    // leaves the light grey (224, 224, 224).
    Solid(m_brushes[2], Xor(m_background, bw ? RGB(224, 224, 224) : RGB(128, 0, 0)));  // B3
}

void CViewPalette::RefreshSystemColours() {
    // A device palette has a fixed white background, so nothing in it follows the system; the
    // black and white screen palette keeps the window colour it read when made.
    if (!m_screen || m_blackAndWhite) return;
    // Read before the rebuild, which takes the screen background from m_window.
    m_window = GetSysColor(COLOR_WINDOW);
    BuildBackgroundEntries();
}

// The assert disappears in builds with NDEBUG, so callers must keep to the range themselves; this
// holds for the accessors below too.
COLORREF CViewPalette::Colour(int n) const {
    assert(n >= 1 && n <= 6 && "colour C1-C6");
    return m_colours[n - 1];
}
CPen& CViewPalette::Pen(int n) {
    assert(n >= 1 && n <= 24 && "pen P1-P24");
    return m_pens[n - 1];
}
CPen& CViewPalette::SeriesPen(int n) {
    assert(n >= 1 && n <= 16 && "series pen S1-S16");
    return m_seriesPens[n - 1];
}
CBrush& CViewPalette::Brush(int n) {
    assert(n >= 1 && n <= 5 && "brush B1-B5");
    return m_brushes[n - 1];
}
// Numbers 4 and 5 have a pen only in a screen palette; drawing on a device has to keep to 1 to 3.
CPen& CViewPalette::Pen2(int n) {
    assert(n >= 1 && n <= 5 && "pen Q1-Q5");
    return m_pens2[n - 1];
}
COLORREF CViewPalette::Colour2(int n) const {
    assert(n >= 1 && n <= 4 && "colour D1-D4");
    return m_colours2[n - 1];
}
CBrush& CViewPalette::Brush2(int n) {
    assert(n >= 1 && n <= 4 && "brush R1-R4");
    return m_brushes2[n - 1];
}

// Built at the first call and kept until the program ends, so the system colours and resolution
// are those of that moment, not of program start.
CViewPalette& ScreenColourPalette() {
    static CViewPalette palette(false, 0);
    return palette;
}

CViewPalette& ScreenBlackAndWhitePalette() {
    static CViewPalette palette(true, 0);
    return palette;
}

// With no palette set, drawing falls back to the screen's colours, so callers need no null test.
CViewPalette& CurrentPalette() {
    return g_pCurrentPalette != nullptr ? *g_pCurrentPalette : ScreenColourPalette();
}
