#pragma once
// What circuit elements draw and measure through: the drawing view (and the
// result views) implement these over their device context, tests over a
// recorder. Elements decide what is drawn where; the painter maps world to
// device and owns pens, brushes, fonts and colours.

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "circuit/circuit_geometry.h"
#include "circuit/device_symbol.h"

class CCircDevice;

// A text's extent in world units (the view's element font through its
// mapping).
struct CircuitSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

class CircuitTextMeasure {
  public:
    // The width and height of `text` on one line, in world units.
    virtual CircuitSize TextSizeInWorld(const std::string& text) const = 0;

  protected:
    ~CircuitTextMeasure() = default;
};

// Symbol primitives (SymbolScriptSink) arrive in device pixels, with the
// current pen and brush.
class CircuitPainter : public SymbolScriptSink {
  public:
    // The view's mapping: floor(scale x w + origin) per axis.
    virtual CircuitPoint WorldToDevice(float x, float y) const = 0;
    // Device pixels one world unit spans vertically (absolute).
    virtual double PixelsPerUnitY() const = 0;
    // The normal or selected look: pen, brush and text colour.
    virtual void SetSelectionColours(bool selected) = 0;
    // Whether wire ends and device pins carry markers in this view.
    virtual bool ShowsPinMarkers() const = 0;
    // While true, shapes are drawn as outlines (the stock null brush);
    // false restores the brush that was selected before.
    virtual void SetHollow(bool hollow) = 0;
    // One line of text centred in a device rectangle, transparent
    // background, current text colour.
    virtual void DrawTextCentred(const IntRect& deviceRect, const std::string& text) = 0;
    // The "?" marker of a block whose label is not in order: a filled
    // ellipse in the marker brush with "?" centred, in the selected-circuit
    // text colour, colours restored afterwards.
    virtual void DrawBlockMarker(const IntRect& deviceRect) = 0;
    // The label check of a block device in this view's circuit (0: in order,
    // or no problem uses the circuit).
    virtual int BlockLabelStatus(const CCircDevice& device) const = 0;

  protected:
    ~CircuitPainter() = default;
};

// A world rectangle in device pixels: left and top from the minimum corner,
// right and bottom from the maximum corner, then top - 1 and right + 1 so
// the edges of the world rectangle are inside.
IntRect WorldRectToDevice(const CircuitPainter& painter, const FloatRect& world);

// The pin marker at a world point: half-size 3 pixels when one world unit
// spans at least 2 pixels vertically, else 2; an ellipse, or with `square`
// a rectangle one pixel larger on every side.
void DrawPinMarker(CircuitPainter& painter, CircuitPoint world, bool square);
