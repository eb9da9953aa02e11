#pragma once
// Shared by the drawing tests: the toolkit started without a display before
// the first test, and small helpers over surfaces.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/dc.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace dc_test {

class ToolkitEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // Pictures must not depend on a display that happens to be there.
        setenv("CALVORA_QPA", "offscreen", 0);
        WinApp::EnsureStarted();
    }
};

inline testing::Environment* const kToolkit =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// The number of pixels of the surface that have the colour.
inline int CountColour(const CSurface& s, COLORREF colour) {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.GetPixel(x, y) == colour) ++n;
    return n;
}

// The number of pixels that differ between two surfaces of one size.
inline int CountDifferent(const CSurface& a, const CSurface& b) {
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) ++n;
    return n;
}

// A surface with a pattern of many colours, so that raster operations have
// something to combine with; at a device-pixel ratio every device pixel has
// a colour of its own.
inline CSurface PatternSurface(int width, int height, double ratio = 1.0) {
    CSurface s(width, height, 32, ratio);
    for (int y = 0; y < s.DeviceHeight(); ++y)
        for (int x = 0; x < s.DeviceWidth(); ++x)
            s.SetDevicePixel(x, y, RGB((x * 37) & 0xFF, (y * 53) & 0xFF, ((x + y) * 11) & 0xFF));
    return s;
}

// The number of device pixels that differ between two surfaces of one
// device size.
inline int CountDifferentDevicePixels(const CSurface& a, const CSurface& b) {
    int n = 0;
    for (int y = 0; y < a.DeviceHeight(); ++y)
        for (int x = 0; x < a.DeviceWidth(); ++x)
            if (a.GetDevicePixel(x, y) != b.GetDevicePixel(x, y)) ++n;
    return n;
}

// A drawing that uses most of what views use: a y-up mapping, cosmetic and
// geometric pens, solid, hatched and null brushes, polygons, ellipses and
// arcs, clipping inside a saved state, a path fill, a blit from a memory
// bitmap, text in a Latin and in the "Symbol" face, and an XOR band. Its
// size is 200 x 150 pixels.
inline void SampleDrawing(CDC& dc) {
    constexpr int kHeight = 150;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, -1000);
    dc.SetViewportOrg(0, kHeight - 1);

    CBrush background(RGB(230, 240, 255));
    const RECT all{0, kHeight, 200, 0};
    dc.FillRect(&all, &background);

    CPen blue(PS_SOLID, 1, RGB(0, 0, 200));
    CPen* oldPen = dc.SelectObject(&blue);
    dc.MoveTo(5, 5);
    dc.LineTo(195, 140);
    CPen dashed(PS_DASH, 1, RGB(120, 0, 0));
    dc.SelectObject(&dashed);
    const POINT zigzag[] = {{10, 130}, {40, 100}, {70, 130}, {100, 100}};
    dc.Polyline(zigzag, 4);

    LOGBRUSH lb{BS_SOLID, RGB(0, 140, 0), 0};
    CPen thick(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5, &lb);
    dc.SelectObject(&thick);
    CBrush yellow(RGB(250, 220, 0));
    CBrush* oldBrush = dc.SelectObject(&yellow);
    const POINT triangle[] = {{120, 20}, {180, 20}, {150, 70}};
    dc.Polygon(triangle, 3);

    dc.SelectObject(&blue);
    CBrush hatch(HS_DIAGCROSS, RGB(200, 0, 200));
    dc.SelectObject(&hatch);
    dc.SetBkMode(TRANSPARENT);
    dc.Ellipse(20, 90, 90, 30);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Arc(100, 140, 160, 80, 160, 110, 100, 110);
    dc.Rectangle(5, 145, 195, 3);

    const int saved = dc.SaveDC();
    dc.IntersectClipRect(60, 80, 140, 40);
    CBrush red(RGB(220, 40, 40));
    dc.SelectObject(&red);
    dc.SelectStockObject(NULL_PEN);
    dc.BeginPath();
    dc.MoveTo(40, 60);
    dc.LineTo(160, 60);
    dc.LineTo(100, 20);
    dc.CloseFigure();
    dc.EndPath();
    dc.FillPath();
    dc.RestoreDC(saved);

    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateBitmap(16, 8, 1, 32);
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) memory.SetPixel(x, y, RGB(x * 16, 255 - y * 30, 60));
    dc.BitBlt(170, 140, 16, 8, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(oldBitmap);

    LOGFONT lf;
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(10, 25, "Field B (T)");
    LOGFONT greek = lf;
    std::strcpy(greek.lfFaceName, "Symbol");
    CFont symbol;
    symbol.CreateFontIndirect(&greek);
    dc.SelectObject(&symbol);
    dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
    dc.TextOut(190, 10, "rjq");
    dc.SelectObject(oldFont);

    dc.SetROP2(R2_XORPEN);
    dc.SelectStockObject(WHITE_PEN);
    dc.MoveTo(30, 30);
    dc.LineTo(170, 30);
    dc.LineTo(170, 120);
    dc.SetROP2(R2_COPYPEN);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

inline CSurface DrawnSample() {
    CSurface surface(200, 150);
    CDC dc;
    dc.AttachSurface(&surface);
    SampleDrawing(dc);
    return surface;
}

}  // namespace dc_test
