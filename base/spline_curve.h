#pragma once
// The editable form of a material curve: points through which a smooth
// interpolating cubic is kept up to date.
//
// `SplineCurve`, the editable curve: points (x, y) in increasing x through which a slope-weighted
// natural cubic spline is recomputed after every change; between two points it goes the way they
// go (rising, falling or level: `KeepMonotone` limits the node slopes where the spline would
// turn), and the end slope is raised towards the line through the origin only as far as the last
// segment keeps its way (a falling curve continues level); `GetRange` gives the extremes over an
// interval. Nodes (`SplineMisc::splineNode`, the same type as `CurvePoint`) live in a
// `std::vector` behind `SplineMisc::NodeList::At`.

#include <vector>

#include "base/curve_point.h"

namespace SplineMisc {

// One point of a spline curve and the cubic of the segment that starts at
// it. It is the material curve's point itself, so that the curve editor
// stores the coefficients as they are and the solvers evaluate exactly what
// the editor drew.
using splineNode = CurvePoint;

// The points of a spline in strictly increasing x. The list is circular: the
// node after the last is the first.
class NodeList {
  public:
    int Count() const { return static_cast<int>(m_nodes.size()); }

    // The node reached from the first node by `index` next links (0 gives
    // the first node, Count() the first again). Throws std::out_of_range for
    // a negative index or an empty list.
    const splineNode& At(int index) const;

  protected:
    std::vector<splineNode> m_nodes;
};

}  // namespace SplineMisc

// A weighted natural cubic spline through an ordered set of points. Each
// segment's weight falls with the square of its slope, (S + s²)^(-5/2) with S
// the mean squared slope over the curve, which approximates the curve of
// least bending energy along the arc and keeps steep segments from
// overshooting. Value and slope are continuous; at every inner node the
// second derivatives on both sides satisfy w_left y''(left) =
// w_right y''(right); the second derivative is 0 at both ends, and beyond the
// last point the curve continues as a straight line.
//
// The curve goes the way its points go: between two points whose values
// rise it rises, between two that fall it falls, between two equal values it
// is level (KeepMonotone). Where the spline alone would turn inside such a
// segment, the slopes at its ends are limited, and value and slope stay
// continuous.
//
// With three or more points the end slope is raised, when needed, so that
// the continuation beyond the last point runs through the origin, but never
// so far that the last segment stops going its way (FixEndSlope): a curve
// whose last points fall (a conductivity over temperature) continues level
// at its last value, never turning up and never running down through 0.
//
// Value, FindSegment and GetRange evaluate the nodes with the functions of
// curve_point.h, as MaterialCurve does with the same coefficients once they
// are stored.
class SplineCurve : public SplineMisc::NodeList {
  public:
    // FindSegment answers for an empty curve and for arguments below the
    // first point.
    static constexpr int kNoSegment = -1;
    static constexpr int kBelowFirst = -2;

    // An empty curve: empty value 0, no points, changed flag clear.
    SplineCurve() = default;

    // The value of a curve without points.
    float EmptyValue() const { return m_emptyValue; }
    void SetEmptyValue(float value) { m_emptyValue = value; }

    // Set by every insertion, change or removal of a point; only the owner
    // clears it.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Inserts the point (x, y), or changes the y of the point whose x equals
    // x once both are 32-bit floats, then recomputes the coefficients and the
    // end slope. Returns the zero-based index of that point. A point that
    // is not finite as 32-bit floats is refused: the answer is -1 and the
    // curve does not change.
    int SetPoint(double x, double y);

    // Removes the point `index` and recomputes the curve; indices outside 0
    // to Count() - 1 are ignored.
    void RemovePoint(int index);

    // Removes every point; the storage is kept for reuse and the changed
    // flag is left as it is.
    void Clear();

    // Index of the first point whose x equals x to 6 significant digits,
    // else -1.
    int IndexOf(double x) const;

    // Index of the node that starts the segment holding x (the last node
    // whose x is not above x); kNoSegment for an empty curve, kBelowFirst
    // when x lies below the first point.
    int FindSegment(double x) const;

    // y(x): the empty value for an empty curve; otherwise CurveValueAt of the
    // nodes: below the first point the straight line y0 + (x - x0) b0, then
    // the cubic of the segment, beyond the last point the last node's cubic
    // (the straight continuation of a curve computed here).
    double Value(double x) const;

    // y(x) on the segment given by a previous FindSegment for an x in that
    // segment. A segment that is not an answer FindSegment can give for this
    // curve is looked up again.
    double Value(double x, int segment) const;

    // The smallest and largest value of the curve between a and b (a <= b):
    // the values at a and b, the points that lie from a on and before b, and
    // the interior extremes of the segment cubics strictly between a and b.
    // Either out pointer may be null.
    void GetRange(double a, double b, double* minimum, double* maximum) const;

    // Recomputes b, c, d of every node as the weighted natural spline.
    void ComputeCoefficients();

    // Makes every segment go the way its points go: where the cubic of a
    // segment turns against its chord (its slope takes the opposite sign
    // somewhere, or a level segment is not constant), each of its two node
    // slopes that lies outside the range that keeps both neighbouring cubics
    // going their way is replaced, and the segments beside it are rebuilt as
    // the cubics of their end values and slopes. The range: between 0 and
    // three times the gentler of the two chord slopes when both chords go the
    // same way, else only 0 (the node is the top or bottom of the data, or
    // lies beside a level segment); end nodes have one chord. A replaced
    // slope is the harmonic mean of the two chord slopes (the chord slope at
    // an end), or 0. Repeated until no segment turns; a segment that goes its
    // way already keeps its cubic.
    void KeepMonotone();

    // With three or more points and a last x that is not 0: when the last
    // slope is below y/x of the last point, raises it to y/x, but at most to
    // the slope beyond which the last segment would stop going its way: three
    // times the last chord slope when the last two points rise, 0 when they
    // fall or are level. The last segment is rebuilt as the cubic with the
    // same value and slope at its start and the new slope at its end; other
    // segments keep their coefficients.
    void FixEndSlope();

  private:
    void Update();

    float m_emptyValue = 0;
    bool m_changed = false;
};
