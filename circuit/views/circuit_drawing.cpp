/*
 * Carries out the drawing calls of the circuit elements on a device context, and draws the grid,
 * through the view's own conversion from world to device units. The painter holds references to
 * the view and the context, so both must outlive it. It changes the context's state as it goes:
 * the hollow brush lives in a saved level of the context, and the other methods are written so
 * that this level stays balanced. Text is drawn in the font the context holds, but measured in a
 * font made for the purpose.
 */
#include "circuit/views/circuit_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "circuit/circuit_element.h"
#include "circuit/views/circuit_palette.h"
#include "circuit/views/common_circuit_view.h"
#include "platform/win/dc.h"
#include "platform/win/wnd.h"

namespace {

constexpr COLORREF kGridColour = RGB(128, 128, 128);

}  // namespace

// ---------------------------------------------------------------------------
// CircuitDCPainter

CircuitDCPainter::CircuitDCPainter(const CCommonCircuitView& view, CDC& dc)
    : m_view(view), m_dc(dc) {}

CircuitDCPainter::~CircuitDCPainter() {
    // Leaves no saved level open on the context if a drawing pass ends while still hollow.
    if (m_hollow) SetHollow(false);
}

void CircuitDCPainter::MoveTo(CircuitPoint p) { m_dc.MoveTo(p.x, p.y); }

void CircuitDCPainter::LineTo(CircuitPoint p) { m_dc.LineTo(p.x, p.y); }

void CircuitDCPainter::Ellipse(const IntRect& r) { m_dc.Ellipse(r.left, r.top, r.right, r.bottom); }

void CircuitDCPainter::Arc(const IntRect& r, CircuitPoint from, CircuitPoint to) {
    m_dc.Arc(r.left, r.top, r.right, r.bottom, from.x, from.y, to.x, to.y);
}

void CircuitDCPainter::Rectangle(const IntRect& r) { DrawRectangle(m_dc, r); }

CircuitPoint CircuitDCPainter::WorldToDevice(float x, float y) const {
    const CPoint p = m_view.WorldToDevice(x, y);
    return {p.x, p.y};
}

// The sign of the vertical scale only tells the direction of the axis; callers want a size.
double CircuitDCPainter::PixelsPerUnitY() const { return std::fabs(m_view.ScaleY()); }

void CircuitDCPainter::SetSelectionColours(bool selected) {
    if (m_feedback) return;
    const bool hollow = m_hollow;
    // Colours chosen inside the saved level would be lost when it is restored. So the level is
    // closed, the new look selected beneath it, and the null brush put on top again.
    if (hollow) SetHollow(false);
    const_cast<CCommonCircuitView&>(m_view).SetSelectionColours(m_dc, selected);
    if (hollow) SetHollow(true);
}

bool CircuitDCPainter::ShowsPinMarkers() const { return !m_feedback && m_view.ShowsPinMarkers(); }

void CircuitDCPainter::SetHollow(bool hollow) {
    // Repeating the same state does nothing, which pairs each save with one restore.
    if (hollow == m_hollow) return;
    if (hollow) {
        // The brush before is kept by the context's save level.
        m_dc.SaveDC();
        m_dc.SelectStockObject(NULL_BRUSH);
    } else {
        // Takes back the latest saved level with everything changed since, not just the brush. Any
        // other save made while hollow must be restored before this.
        m_dc.RestoreDC(-1);
    }
    m_hollow = hollow;
}

void CircuitDCPainter::DrawTextCentred(const IntRect& deviceRect, const std::string& text) {
    if (text.empty()) return;
    const int mode = m_dc.SetBkMode(TRANSPARENT);
    RECT r{deviceRect.left, deviceRect.top, deviceRect.right, deviceRect.bottom};
    // An ampersand in a name is drawn as it stands, not as an underline, and a text wider than the
    // rectangle runs over its edges uncut.
    m_dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    m_dc.SetBkMode(mode);
}

void CircuitDCPainter::DrawBlockMarker(const IntRect& deviceRect) {
    CViewPalette& palette = CurrentPalette();
    // The level number is kept and restored by name, so pen, brush, text colour and background
    // mode all return, also when the painter is hollow at the time.
    const int saved = m_dc.SaveDC();
    m_dc.SelectObject(&CircuitPaletteRole::MarkerBrush(palette));
    m_dc.SelectObject(&CircuitPaletteRole::SelectedPen(palette));
    m_dc.Ellipse(deviceRect.left, deviceRect.top, deviceRect.right, deviceRect.bottom);
    m_dc.SetTextColor(CircuitPaletteRole::SelectedTextColour(palette));
    m_dc.SetBkMode(TRANSPARENT);
    RECT r{deviceRect.left, deviceRect.top, deviceRect.right, deviceRect.bottom};
    m_dc.DrawText("?", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    m_dc.RestoreDC(saved);
}

int CircuitDCPainter::BlockLabelStatus(const CCircDevice& device) const {
    return m_view.BlockLabelStatus(device);
}

CircuitSize CircuitDCPainter::TextSizeInWorld(const std::string& text) const {
    // Measured in the element font's world size, whatever the zoom: a text
    // takes the same world room at every scale (the font drawn on the
    // screen only approaches it, down to a pixel), so the circuit's extent
    // never follows the zoom. Ten times the size keeps the rounding small.
    constexpr int kMeasureScale = 10;
    CFont font;
    ::CreateElementFont(font, kMeasureScale);
    CFont* old = m_dc.SelectObject(&font);
    const CSize extent = m_dc.GetTextExtent(text);
    // The measuring font must leave the context before it is destroyed at the end of the method.
    m_dc.SelectObject(old);
    // Rounds up to whole world units: 123 pixels at ten times the size give (123 + 9) / 10 = 13.
    // The cap bounds the result at 100000 units.
    const auto world = [](LONG pixels) {
        return static_cast<std::int32_t>(
            (std::min<LONG>(std::abs(pixels), 1000000) + kMeasureScale - 1) / kMeasureScale);
    };
    return {world(extent.cx), world(extent.cy)};
}

// ---------------------------------------------------------------------------
// Free functions

void DrawRectangle(CDC& dc, const IntRect& r) { dc.Rectangle(r.left, r.top, r.right, r.bottom); }

void CreateElementFont(CFont& font, double scaleX) {
    LOGFONT lf;
    // A negative height asks GDI for the height of the characters rather than of the line. Scale 1
    // gives floor(-13.5) = -14 and scale 2 gives -28; at 0.03 the result is 0, which the clamp
    // below turns into -1.
    const double height = std::floor(0.5 - 14.0 * std::fabs(scaleX));
    // At a scale too small for a pixel the text still has a size (a height
    // of 0 would mean the face's default size).
    lf.lfHeight = static_cast<LONG>(std::clamp(height, -4000.0, -1.0));
    lf.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    // Frees a font the object may already hold, so that the same CFont can be made anew for
    // another scale.
    font.DeleteObject();
    font.CreateFontIndirect(&lf);
}

std::int64_t DrawCircuitGrid(CDC& dc, const CCommonCircuitView& view, const CircuitGrid& grid,
                             const FloatRect& world, double pixelsPerUnit) {
    // The grid chooses the dots and tells the major ones; here they are only placed and coloured,
    // and its count is passed on.
    return grid.ForEachDot(world, pixelsPerUnit, [&](std::int32_t x, std::int32_t y, bool major) {
        const CPoint p = view.WorldToDevice(static_cast<float>(x), static_cast<float>(y));
        dc.SetPixelV(p.x, p.y, kGridColour);
        if (!major) return;
        dc.SetPixelV(p.x - 1, p.y, kGridColour);
        dc.SetPixelV(p.x + 1, p.y, kGridColour);
        dc.SetPixelV(p.x, p.y - 1, kGridColour);
        dc.SetPixelV(p.x, p.y + 1, kGridColour);
    });
}

int GetModifierFlags() {
    int flags = 0;
    if (IsKeyDown(VK_CONTROL)) flags |= kCircuitModControl;
    if (IsKeyDown(VK_SHIFT)) flags |= kCircuitModShift;
    // VK_MENU is the Alt key. Control and Alt together give 8 + 32 = 40.
    if (IsKeyDown(VK_MENU)) flags |= kCircuitModAlt;
    return flags;
}
