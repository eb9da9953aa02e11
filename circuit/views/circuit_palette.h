#pragma once
// The entries of the drawing palette (ui/view_palette.h) by what the
// circuit pictures use them for: wires and devices in their normal look
// (grey pen Q3 and brush R3, texts in D1), in their selected look (red pen
// Q2 and brush R2, texts in D2), the yellow "?" marker of a block whose
// label is not in order (R4), and the inverting pen of trackers (P23).

#include "ui/view_palette.h"

struct CircuitPaletteRole {
    static CPen& Pen(CViewPalette& p) { return p.Pen2(3); }
    static CBrush& Brush(CViewPalette& p) { return p.Brush2(3); }
    static COLORREF TextColour(const CViewPalette& p) { return p.Colour2(1); }
    static CPen& SelectedPen(CViewPalette& p) { return p.Pen2(2); }
    static CBrush& SelectedBrush(CViewPalette& p) { return p.Brush2(2); }
    static COLORREF SelectedTextColour(const CViewPalette& p) { return p.Colour2(2); }
    static CBrush& MarkerBrush(CViewPalette& p) { return p.Brush2(4); }
    static CPen& TrackingPen(CViewPalette& p) { return p.Pen(23); }
};
