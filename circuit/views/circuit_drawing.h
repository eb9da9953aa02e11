#pragma once
// The circuit drawing primitives on a device context: the painter the
// elements draw and measure through (CircuitDCPainter), the element font
// and the circuit grid.
//
// Coordinates the painter hands to the context are the logical units of
// the drawing views' y-up mapping (one a device pixel), computed with the
// view's own world-to-device conversion, so the same painter draws on the
// screen, a printer page or an exported picture, whichever mapping the
// view holds at the time.

#include <string>

#include "circuit/circuit_geometry.h"
#include "circuit/circuit_painter.h"

class CDC;
class CFont;
class CCommonCircuitView;

// The painter of one drawing pass over `dc` in `view`'s mapping. The
// context keeps the pen, brush and text colour the view last selected for
// the selection look; SetHollow swaps the brush for the stock null brush
// and back.
class CircuitDCPainter final : public CircuitPainter, public CircuitTextMeasure {
  public:
    CircuitDCPainter(const CCommonCircuitView& view, CDC& dc);
    ~CircuitDCPainter();
    CircuitDCPainter(const CircuitDCPainter&) = delete;
    CircuitDCPainter& operator=(const CircuitDCPainter&) = delete;

    // Feedback of a tracker: the selection look is not changed (the tracker
    // has selected its inverting pen and brush), and no pin marker shows
    // when `markers` is false.
    void SetFeedback(bool on) { m_feedback = on; }

    // SymbolScriptSink
    void MoveTo(CircuitPoint p) override;
    void LineTo(CircuitPoint p) override;
    void Ellipse(const IntRect& r) override;
    void Arc(const IntRect& r, CircuitPoint from, CircuitPoint to) override;
    void Rectangle(const IntRect& r) override;

    // CircuitPainter
    CircuitPoint WorldToDevice(float x, float y) const override;
    double PixelsPerUnitY() const override;
    void SetSelectionColours(bool selected) override;
    bool ShowsPinMarkers() const override;
    void SetHollow(bool hollow) override;
    void DrawTextCentred(const IntRect& deviceRect, const std::string& text) override;
    void DrawBlockMarker(const IntRect& deviceRect) override;
    int BlockLabelStatus(const CCircDevice& device) const override;

    // CircuitTextMeasure: the text in the element font of 14 world units,
    // in world units (rounded up), the same at every zoom.
    CircuitSize TextSizeInWorld(const std::string& text) const override;

  private:
    const CCommonCircuitView& m_view;
    CDC& m_dc;
    bool m_feedback = false;
    bool m_hollow = false;
};

// A rectangle of four ints with the context's current pen and brush.
void DrawRectangle(CDC& dc, const IntRect& r);

// The font of element texts: "Arial", character height floor(0.5 - 14 x
// scale) pixels (14 world units; at least one pixel), default character
// set.
void CreateElementFont(CFont& font, double scaleX);

// The grid: the dots of `grid` over the world rectangle `world` at
// `pixelsPerUnit`, one grey (128, 128, 128) pixel each and a plus sign of
// four more pixels on the major dots. Nothing when no grid can be drawn
// (a client of one pixel or less, a scale that is not finite). The dots
// are placed with the view's conversion. Answers the number of dots.
std::int64_t DrawCircuitGrid(CDC& dc, const CCommonCircuitView& view, const CircuitGrid& grid,
                             const FloatRect& world, double pixelsPerUnit);

// 8 while Control is down, plus 4 while Shift is, plus 32 while Alt is.
int GetModifierFlags();
