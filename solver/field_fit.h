#pragma once
// The field fit of the post-solve stage and the arithmetic of its interface
// and boundary corrections, as pure functions on coordinates, values and
// vectors (no records), so that each can be checked on its own. The stage
// members that apply them to the stage mesh (PostSolveStage::RecoverAreaFields,
// RecoverNodeFields, CorrectEdgeNodes, CorrectVertexNode) are defined in
// field_fit.cpp beside them.
//
// The fit: for a node (x0, y0) with value c and each neighbour (x, y) with
// value w, d = (x - x0, y - y0) rounded to floats and r3 = |d|^3,
//   Sxx += dx^2 / r3, Syy += dy^2 / r3, Sxy += dx dy / r3,
//   Sxv += dx (w - c) / r3, Syv += dy (w - c) / r3,
// and the weighted least-squares gradient solves the 2x2 normal equations.
// A linear field v = a x + b y + e is reproduced exactly (up to rounding) by
// any set of neighbours that is not all on one line through the node.

#include <span>

#include "base/geometry.h"

namespace SolverSpace {

// The five least-squares sums of one fit.
struct GradientSums {
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    double sxv = 0.0;
    double syv = 0.0;

    void Add(const GradientSums& other) {
        sxx += other.sxx;
        syy += other.syy;
        sxy += other.sxy;
        sxv += other.sxv;
        syv += other.syv;
    }
    void Clear() { *this = GradientSums{}; }
};

// A field vector in double precision.
struct FieldVector {
    double x = 0.0;
    double y = 0.0;
};

// What the fit's result means for a problem.
struct FitClass {
    bool magnetic = false;      // kinds 1, 6, 7: the result is the flux density
    bool axisymmetric = false;  // coordinate class 1: y is the radius
};

// Adds one neighbour of value `neighbourValue` at `neighbour` to the sums of
// the node at `node` of value `nodeValue`. A neighbour at the node's own
// position adds nothing (it carries no direction).
void AddNeighbour(GradientSums& sums, FloatPoint node, double nodeValue, FloatPoint neighbour,
                  double neighbourValue);

// The sums of a node over a set of neighbours (positions and values).
GradientSums AccumulateGradientSums(FloatPoint node, double nodeValue,
                                    std::span<const FloatPoint> neighbours,
                                    std::span<const double> values);

// True when the sums do not determine a gradient: no neighbour, or all of
// them on one straight line through the node (the determinant vanishes
// relative to the size of the sums).
bool IsSingularFit(const GradientSums& sums);

// The field vector of a fit: the negative gradient (-dv/dx, -dv/dy); for
// magnetic kinds the flux density (-gy, gx) made from it, where in
// axisymmetric problems gy is first replaced by 2 gy on the axis (y = 0) and
// by gy - value / y elsewhere (the value being the vector potential, not
// r times it). A singular fit gives the zero vector.
FieldVector SolveGradient(const GradientSums& sums, FitClass cls, float nodeY, double nodeValue);

// (|a| + |b|) * 0.001 >= |a - b|: two material values that count as equal.
bool RelativelyEqual(double a, double b);

// Component `index` (0 or 1) of a and b: when they agree within 5 percent of
// |a| + |b|, both become their mean; otherwise both stay. True when applied.
bool AverageIfClose(int index, double* a, double* b);

// Component `index` of a and b should satisfy b = a + jump. When both
// |a + J - b| <= (|a + J| + |b|) * 0.05 and |a - (b - J)| <= (|a| + |b - J|) *
// 0.05 hold, with m = (a + b) / 2 a becomes m - J/2 and b becomes m + J/2;
// otherwise both stay. True when applied.
bool ApplyJumpIfClose(int index, double* a, double* b, double jump);

// The angle in [0, 2 pi) swept clockwise from direction `from` to direction
// `to` (the order of the tips in a vertex ring). A zero direction counts as
// the angle 0.
double ClockwiseAngle(FloatPoint from, FloatPoint to);

// The angle between the two boundary edges of an outer-boundary node,
// PositiveAngle(dot, cross) of their unit directions: in [0, 2 pi).
double BoundaryAngle(FloatPoint first, FloatPoint second);

// The smallest clockwise angle between consecutive directions of a ring
// (given in ring order, cyclic); 2 pi for fewer than two directions.
double MinInterfaceAngle(std::span<const FloatPoint> directions);

// The interface and boundary corrections test an angle strictly inside
// (3 pi / 4, 5 pi / 4): two boundary edges or two interface edges that are
// nearly opposite.
inline constexpr double kLowCorrectionAngle = 2.356194490192345;    // 3 pi / 4
inline constexpr double kHighCorrectionAngle = 3.9269908169872414;  // 5 pi / 4

// A symmetric material tensor (xx, yy, xy) in double precision.
struct MaterialTensor {
    double xx = 1.0;
    double yy = 1.0;
    double xy = 0.0;
};

// The 2x2 transformation of one side of an interface, rows r0 and r1, and
// its inverse. With n the unit normal and t = (-n.y, n.x): non-magnetic kinds
// r0 = n M (the material-weighted normal component), r1 = t; magnetic kinds
// r0 = n, r1 = t M (the material-weighted tangential component). `valid` is
// false when the matrix cannot be inverted (a zero material, a zero normal):
// such a side is not corrected.
struct SideTransform {
    double m[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
    double inv[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
    bool valid = true;

    // Transformed components of a field vector.
    void Apply(const FieldVector& v, double out[2]) const;
    // The field vector of transformed components.
    FieldVector Back(const double in[2]) const;
};
SideTransform MakeSideTransform(FieldVector normal, const MaterialTensor& material, bool magnetic);

// The component an interface keeps continuous: 1 (tangential field) for
// non-magnetic kinds, 0 (normal flux density) for magnetic kinds. The other
// component carries the jump.
inline int ContinuityIndex(bool magnetic) { return magnetic ? 0 : 1; }
inline int JumpIndex(bool magnetic) { return magnetic ? 1 : 0; }

// The unit vector of (x, y) in double precision; a zero vector stays zero.
FieldVector Normalized(double x, double y);

}  // namespace SolverSpace
