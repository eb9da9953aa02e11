#pragma once
// The six device symbol templates and the interpreter of their drawing
// scripts.
//
// A template lies along the x axis with pin 0 at the origin: its points and
// rectangles are in template coordinates, its script draws them, two of its
// rectangles are the pin boxes (their centres are the pins), one is the
// body (the rectangle that encloses the whole symbol: bounds, the click test
// of texts and body, and the block marker rest on it) and two points are the
// text anchors (anchor 0 for orientations (1, 0) and (0, -1), anchor 1 for
// the others, so texts stay on one side of the symbol as it turns).

#include <cstdint>
#include <span>
#include <vector>

#include "circuit/circuit_geometry.h"

// Commands of a symbol script; each is followed by its operands (indexes
// into the point and rectangle lists).
namespace SymbolScript {
inline constexpr int kMoveTo = 0;     // point a
inline constexpr int kLineTo = 1;     // point a
inline constexpr int kEllipse = 2;    // rectangle a
inline constexpr int kArc = 3;        // rectangle a, from point b to point c
inline constexpr int kRectangle = 4;  // rectangle a
inline constexpr int kEnd = -1;
}  // namespace SymbolScript

struct DeviceSymbol {
    std::int32_t code = 0;
    std::vector<CircuitPoint> points;
    std::vector<IntRect> rects;
    std::vector<int> script;  // ends with kEnd
    int pins[2] = {0, 1};     // rectangle indexes of the pin boxes
    int body = 0;             // rectangle index of the body
    int anchors[2] = {0, 0};  // point indexes of the text anchors
    bool showValue = true;
};

// The template of device code 1..6 (resistor, inductor, capacitor, voltage
// source, current source, block of the field model); null for other codes.
const DeviceSymbol* GetDeviceSymbol(std::int32_t code);

// What a symbol script draws on; coordinates are device pixels.
class SymbolScriptSink {
  public:
    virtual void MoveTo(CircuitPoint p) = 0;
    virtual void LineTo(CircuitPoint p) = 0;
    virtual void Ellipse(const IntRect& r) = 0;
    virtual void Arc(const IntRect& r, CircuitPoint from, CircuitPoint to) = 0;
    virtual void Rectangle(const IntRect& r) = 0;

  protected:
    ~SymbolScriptSink() = default;
};

// Runs a script over the (already converted) points and rectangles. Codes
// are read one int at a time; an unknown code is skipped alone and the next
// int read as a code; kEnd, or the end of the script, stops. A command whose
// operands are missing or name a point or rectangle that does not exist
// stops the script there. Answers the number of commands drawn.
int RunSymbolScript(std::span<const int> script, std::span<const CircuitPoint> points,
                    std::span<const IntRect> rects, SymbolScriptSink& sink);
