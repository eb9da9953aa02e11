#pragma once
// The editable form of a material curve: points through which a smooth
// interpolating cubic is kept up to date.

#include <vector>

namespace SplineMisc {

// One point of a spline curve and the cubic of the segment that starts at
// it: y(x) = y + b t + c t² + d t³ with t = x - this->x, the same shape as a
// material curve's point, so the curve editor can store the coefficients.
struct splineNode {
    float x = 0;  // abscissa
    float y = 0;  // value
    float b = 0;  // slope at x
    float c = 0;  // second-order coefficient of the segment that starts here
    float d = 0;  // third-order coefficient
};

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
// last point the curve continues as a straight line. After each change the
// end slope is raised, when needed, so that this continuation runs through
// the origin (with three or more points). Points that rise throughout give a
// curve that rises throughout (KeepRising).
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

    // y(x): the empty value for an empty curve; below the first point the
    // straight line y0 + (x - x0) b0; otherwise the cubic of the segment,
    // beyond the last point the last node's straight continuation.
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

    // For points that rise throughout: when a segment of the spline falls
    // somewhere (the weights can make the spline undershoot below a knee,
    // as below the saturation of a B-H curve stored as H(B)), each node
    // slope of a falling segment that lies outside what keeps a cubic
    // rising (above 0 and at most three times the slopes of the chords it
    // joins) becomes the harmonic mean of its two chord slopes (the chord
    // slope at the ends), and the segments beside it are rebuilt as the
    // cubics with those end slopes. Value and slope stay continuous; a
    // spline that rises already is left as it is.
    void KeepRising();

    // With three or more points: when the last slope is below y/x of the
    // last point (and that x is not 0), raises it to y/x and rebuilds the
    // last segment as the cubic with the same value and slope at its start
    // and the new slope at its end. Other segments keep their coefficients.
    void FixEndSlope();

  private:
    void Update();

    float m_emptyValue = 0;
    bool m_changed = false;
};
