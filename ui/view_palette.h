#pragma once
// CViewPalette: the pens, brushes and colours every picture of the program
// draws with (model editor, circuit editor, field pictures, plots, legends),
// made for one output: the screen or a device of a given resolution, in
// colour or black and white.
//
// Entries keep the names of the table they come from: colours C1-C6, the
// colour scale (start and end hue, saturation, value; hue -1 is grey), pens
// P1-P24, series pens S1-S16 (S16 is never made), brushes B1-B5, the size
// unit (dpi / 36), pens Q1-Q5 (Q4 and Q5 only on the screen), colours D1-D4
// and brushes R1-R4. Every pen is solid. A screen palette's pens are
// cosmetic (widths in pixels); a device palette makes the pens the table
// marks as geometric, with widths dpi / 144, dpi / 72 or dpi / 54 (integer
// division, so 0 at low resolutions) and round ends and joins.
//
// The window colour is the system's window background at the time the
// palette is built; a screen palette's background is that colour, a device
// palette's is white. RefreshSystemColours rebuilds the entries that follow
// the background (screen colour palette only).

#include "platform/win/dc.h"

class CViewPalette {
  public:
    // `dpi` 0 makes a screen palette (its resolution is the screen's, read
    // through a memory context); any other value a device palette.
    CViewPalette(bool blackAndWhite, int dpi);
    ~CViewPalette() = default;
    CViewPalette(const CViewPalette&) = delete;
    CViewPalette& operator=(const CViewPalette&) = delete;

    // Reads the window colour again and rebuilds P1, P14, B1, B3 and P13 from
    // it (screen colour palettes only; others are left as they are).
    void RefreshSystemColours();

    bool IsBlackAndWhite() const { return m_blackAndWhite; }
    bool IsScreen() const { return m_screen; }
    int Dpi() const { return m_dpi; }

    // Entries by their number in the table (1-based); asserting on a number
    // outside the table.
    COLORREF Colour(int n) const;   // C1-C6
    CPen& Pen(int n);               // P1-P24
    CPen& SeriesPen(int n);         // S1-S16
    CBrush& Brush(int n);           // B1-B5
    CPen& Pen2(int n);              // Q1-Q5
    COLORREF Colour2(int n) const;  // D1-D4
    CBrush& Brush2(int n);          // R1-R4

    // Fields in the order of the table.
    COLORREF m_background = 0;
    COLORREF m_colours[6] = {};
    double m_scaleStartHue = 0, m_scaleStartSaturation = 0, m_scaleStartValue = 0;
    double m_scaleEndHue = 0, m_scaleEndSaturation = 0, m_scaleEndValue = 0;
    CPen m_pens[24];
    CPen m_seriesPens[16];
    CBrush m_brushes[5];
    int m_sizeUnit = 0;
    CPen m_pens2[5];
    COLORREF m_colours2[4] = {};
    CBrush m_brushes2[4];

  private:
    void Build();
    void BuildBackgroundEntries();

    bool m_blackAndWhite;
    bool m_screen;
    int m_dpi;
    COLORREF m_window = 0;
};

// The two palettes of the screen, built on first use and kept for the run.
CViewPalette& ScreenColourPalette();
CViewPalette& ScreenBlackAndWhitePalette();

// The palette drawing code uses. Null stands for the screen colour palette
// (the initial current palette); CurrentPalette() resolves it.
extern CViewPalette* g_pCurrentPalette;
CViewPalette& CurrentPalette();
