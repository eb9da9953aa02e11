#pragma once
// GraphPlot: one result of a study plotted over its variable parameters,
// independent of the window that shows it. Kind One draws the result over
// the single variable parameter as one dark red curve; kind Two draws one
// black curve per row of the result list (the first parameter's value)
// over the second parameter and highlights in dark red the curve nearest
// the mouse. Coordinates are twips in the drawing box, origin top left, y
// down. Points whose result failed (the no-value mark) take no part in the
// ranges, the labels or the curves.
//
// In a large box the axes carry a scale: round ticks (ChooseAxisTicks, the
// choice of the main program's XY plots) with their values, the axes
// running from the tick at or below the smallest value to the one at or
// above the largest, and the titles name the parameter and the result with
// their units. A range of one value keeps the value itself as its one
// labelled tick.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/axis_ticks.h"
#include "study/atelion/session_doc.h"

namespace Atelion {

// Where a plot draws: the window's drawing box, or a recorder in tests.
class GraphCanvas {
  public:
    virtual ~GraphCanvas() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // White background, nothing drawn.
    virtual void Clear() = 0;
    // Black, or dark red (165, 0, 0).
    virtual void Line(int x1, int y1, int x2, int y2, bool darkRed) = 0;
    // The text with its top-left corner at (left, top).
    virtual void Text(int left, int top, const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) const = 0;
    // The height of one line of text; 0 where the canvas does not know.
    virtual int TextHeight() const { return 0; }
};

// The scales and origin of the axes: a data point (x, y) lies at
// (SX + (x - X0) * RX, SY + (y - Y0) * RY), X0 and Y0 being the values at
// the axes' origin.
struct GraphAxes {
    double SX = 0, SY = 0, RX = 0, RY = 0;
    double X0 = 0, Y0 = 0;
};

// Draws both axes in black on `canvas` (when not null) for a box of W x H
// twips and answers the scales. A box narrower than 3000 or lower than
// 2000 gets the small margins (SX 120, bottom 120, right 120), else SX 840,
// bottom 480 and right 120; SX grows past 840 when the widest value label
// (`labelWidth`) and the gap before its tick need more, as with large
// desktop fonts; the bottom grows past 480 when two lines of `textHeight`
// (the x labels and the parameter's title under them) need more; the right
// margin grows to `rightRoom` (half the last x label, centred on the axis'
// end, and a gap). ArgMin lies on the y axis (X0) and ArgMax the right
// margin before the right edge, ValMin on the x axis (Y0) and ValMax 60
// below the top.
GraphAxes DrawAxis(GraphCanvas* canvas, double W, double H, double ArgMin, double ArgMax,
                   double ValMin, double ValMax, double labelWidth = 0, double textHeight = 0,
                   double rightRoom = 120);

using GraphCurve = std::vector<std::pair<double, double>>;  // (x, y), ascending x

// The 1-based index of the curve nearest (X, Y) in data units (x and y
// mixed without scaling), over the segments of neighbours with different
// x: outside a segment's x span the nearer end counts, inside it the
// perpendicular distance (clamped to the ends). The first curve wins a
// tie; 0 when no curve has such a segment.
int NearestCurve(const std::vector<GraphCurve>& curves, double X, double Y);

// The read-out under the mouse.
struct GraphReadout {
    std::string line, point, value;  // lblLine, lblPoint, lblValue
    bool cross = false;              // the cross pointer, else the arrow
};

class GraphPlot {
  public:
    enum class Kind { One, Two };
    // `what`: the 1-based position of the plotted result.
    GraphPlot(Kind kind, const SessionDoc& doc, int what);

    Kind GetKind() const { return m_kind; }
    // "'result' depends on 'parameter'" (and "and 'parameter'" for Two).
    std::string Caption() const;
    // The axes' titles: the varied parameter along x and the plotted result
    // up y, each with its unit in brackets when it has one.
    std::string XTitle() const;
    std::string YTitle() const;
    // Re-reads the points when their number changed, clears, draws the
    // axes, the ticks, labels and titles (large box only) and the curves.
    void Draw(GraphCanvas& canvas);
    // Updates the highlighted curve (Two) and answers the read-out texts,
    // each value followed by its unit.
    GraphReadout OnMouseMove(GraphCanvas& canvas, double x, double y);

    const GraphAxes& Axes() const { return m_axes; }
    int CurrentLine() const { return m_current; }
    double ArgMin() const { return m_argMin; }
    double ArgMax() const { return m_argMax; }
    double ValMin() const { return m_valMin; }
    double ValMax() const { return m_valMax; }

  private:
    void Read();
    // The curve of a result row (1-based), failed points left out.
    GraphCurve RowCurve(long row) const;
    void DrawCurve(GraphCanvas& canvas, const GraphCurve& curve, bool darkRed) const;
    void SelectLine(GraphCanvas& canvas, int row);
    // The point (x, y) in the box's twips.
    double PlaceX(double x) const { return m_axes.SX + (x - m_axes.X0) * m_axes.RX; }
    double PlaceY(double y) const { return m_axes.SY + (y - m_axes.Y0) * m_axes.RY; }

    Kind m_kind;
    const SessionDoc& m_doc;
    int m_what;
    std::int32_t m_readCount = -1;
    GraphCurve m_byX, m_byY;  // (x, y) by x; (y, x) by y
    double m_argMin = 0, m_argMax = 0, m_valMin = 0, m_valMax = 0;
    GraphAxes m_axes;
    int m_current = 0;
};

// The number pattern of graph read-outs (and of the one label of a range
// of one value): "0.000e+00".
std::string GraphNumberText(double value);
// A tick's value as its label: as many decimals as the step needs (none
// from a step of 1 on), in the exponent form with as many mantissa digits
// as the step needs when the axis reaches 1E+6 or stays below 1E-3 in
// magnitude; the user's decimal separator. A value within a millionth of a
// step of 0 is 0.
std::string GraphTickText(double value, const AxisTicks& ticks);

}  // namespace Atelion
