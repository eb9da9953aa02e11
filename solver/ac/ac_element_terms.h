#pragma once
// Element terms of the AC solver: what the first-order triangles of a block
// give the complex diagonals, couplings, right-hand sides and conductor
// weights, for AC magnetics (kind 6: complex vector potential; in the
// axisymmetric class the unknown is r times the potential) and AC
// conduction (kind 8: complex electric potential).
//
// The assembly works edge by edge: a mesh edge u-v sees one triangle
// (u, v, t) on each side inside the block (a boundary segment of the block
// sees one). Each triangle gives the edge one share (AcEdgeShare); the
// shares of an edge's triangles summed are what the edge adds to the two
// diagonals and to the coupling. These functions compute the shares from
// coordinates and material values alone, with no records involved, and the
// appliers at the end write a share into the records.
//
// Operators, per triangle of twice-area C:
// - kind 6: nu-stiffness (reluctivities kx on x differences, ky on y
//   differences) + j omega sigma times the consistent mass matrix (C / 24
//   off the diagonal, C / 12 on it); axisymmetric: every term weighted by
//   c = 1 / r_m, r_m the edge's mean radius;
// - kind 8: (k - j s / omega)-stiffness: k the permittivities, s the
//   conductivities; axisymmetric: weighted by the triangle's mean radius.
// The stiffness is the cotangent form: every row of a triangle's real
// stiffness sums to zero.
//
// Conventions:
// - Coordinates are 32-bit floats (y the radius in the axisymmetric class);
//   coordinate differences are rounded to floats, everything else is double.
// - A triangle's terms do not depend on the order of its corners: C is
//   taken positive whichever way round the ring lists them. A degenerate
//   triangle (C = 0) gives nothing.
// - On the axis (radius 0) nothing divides by the radius: an edge whose
//   mean radius is 0 has c = 0 (its nodes are held at 0 on the axis, so the
//   edge carries no term), and a node on the axis gets conductor weight 0
//   instead of C / 12 / 0: its potential is held at 0 there, so the weight
//   would only multiply a zero unknown (into NaN) and make the conductor's
//   area infinite; the conductor's current is carried by its nodes off the
//   axis.

#include <cstdint>

#include "base/geometry.h"
#include "solver/ac/ac_records.h"

namespace SolverSpaceEddy {

inline constexpr int kKindAcMagnetic = 6;
inline constexpr int kKindAcConduction = 8;

// What the terms depend on about the problem.
struct AcElementClass {
    int kind = kKindAcMagnetic;  // 6 or 8
    bool axisymmetric = false;   // coordinate class 1: y is the radius
};

// A block's material in the form the terms use.
struct AcBlockMaterial {
    double kx = 0.0;     // weight of the products of x differences
    double ky = 0.0;     // weight of the products of y differences
    double sigma = 0.0;  // kind 6: conductivity (mass term)
    double sx = 0.0;     // kind 8: conductivity on the x differences (s2)
    double sy = 0.0;     // kind 8: conductivity on the y differences (s1)
    double omega = 0.0;  // angular frequency
    bool polar = false;  // material axes radial and tangential
};

// The block material from the label's values: kind 6 keeps (k1, k2) as
// (kx, ky), kind 8 exchanges them (its x differences belong to the
// derivative along y). AC conduction at omega = 0 with a nonzero
// conductivity is refused with a "not available in this build" text
// (SolverTextError): its terms are scaled by 1 / omega, and dropping them
// would solve the dielectric problem and ignore the conduction.
AcBlockMaterial MakeBlockMaterial(int kind, float k1, float k2, float sigma, float s1, float s2,
                                  float omega, bool polar);

// The axial weight c of the triangle (u, v, t) for its edge u-v: plane 1;
// axisymmetric kind 6: 1 / ((yu + yv) / 2), 0 when that mean is 0;
// axisymmetric kind 8: (yu + yv + yt) / 3.
double AxialWeight(AcElementClass cls, FloatPoint u, FloatPoint v, FloatPoint t);

// What one triangle (u, v, t) gives its edge u-v.
struct AcEdgeShare {
    Complex diagonal;                // added to the diagonals of u and v
    Complex coupling;                // added to the coupling u-v
    Complex secondDiagonal;          // preconditioner: added to the second diagonals of u and v
    Complex preconditionerCoupling;  // preconditioner: added to the coupling u-v
    double loadFactor = 0.0;         // times the source density: added to the loads of u and v
    double weightU = 0.0;            // conductor weight of u
    double weightV = 0.0;            // conductor weight of v

    AcEdgeShare& operator+=(const AcEdgeShare& other);
};

// The share of the triangle (u, v, t) for its edge u-v, with C the
// triangle's twice-area and c its axial weight:
// - stiffness a = c (kx dxu dxv + ky dyu dyv) / (2 C) (d.u = u - t,
//   d.v = v - t): diagonal += a, coupling -= a;
// - kind 6: m = omega sigma c C / 24: diagonal and coupling += j m;
// - kind 8 with omega != 0: b = c (sx dxu dxv + sy dyu dyv) / (2 C omega):
//   diagonal -= j b, coupling += j b;
// - preconditioner (the one-dimensional operator along the edge):
//   p = c C / (3 (lx^2 / ky + ly^2 / kx)) with (lx, ly) = u - v, plus half of
//   the mass (kind 6) or of b (kind 8) in the same places;
// - load factor C / 12, times c when axisymmetric and the source is a loop
//   voltage (kind 6, sigma != 0) or the problem is kind 8 (whose terms are
//   all radius weighted);
// - conductor weights C / 12 each, divided by the node's radius in the
//   axisymmetric class (0 on the axis).
// With `polar` the differences are first turned into the radial and
// tangential frame of the direction u + v + t.
AcEdgeShare TriangleEdgeShare(AcElementClass cls, const AcBlockMaterial& material, FloatPoint u,
                              FloatPoint v, FloatPoint t);

// A whole triangle (p0, p1, p2) as the sum of its three edge shares, for
// checks and for callers that want element matrices: the 3x3 complex
// matrix, the load of a unit source density per node and the conductor
// weights per node.
struct AcElementMatrix {
    Complex k[3][3];
    double load[3] = {};
    double weight[3] = {};
};
AcElementMatrix TriangleElementMatrix(AcElementClass cls, const AcBlockMaterial& material,
                                      FloatPoint p0, FloatPoint p1, FloatPoint p2);

// The source density J of a block (the given amplitude and phase already
// turned into a complex value at (0, 0)):
// - with a circuit and sigma != 0: 0 (the circuit drives it);
// - a total current spread over the conductor (block flag 0x20): 0 when the
//   outer iteration supplies the source (0x40), else J / area;
// - sigma != 0 (a voltage: across the depth, or per turn): J / (area x sum
//   of reciprocal areas) when the label's conductors share the source
//   (label flag 0x400), then times HEVoltageSourceFactor (data/labels_ac.h):
//   sigma / (2 pi) in the axisymmetric class or sigma / depth otherwise;
// - otherwise the given density, which the caller evaluates again at the
//   middle of every edge (`perEdge` set).
// A conductor area, reciprocal-area sum or plane depth that is 0 or not
// finite fails with a text (SolverTextError) instead of dividing by it.
struct AcBlockSource {
    uint16_t blockFlags = 0;
    uint16_t labelFlags = 0;
    bool circuit = false;
    double sigma = 0.0;
    double conductorArea = 0.0;
    double labelReciprocalAreaSum = 0.0;
    bool axisymmetric = false;
    double depth = 1.0;
};
Complex BlockSourceDensity(Complex given, const AcBlockSource& setting, bool& perEdge);

namespace AcBlockFlags {
inline constexpr uint16_t kLive = 0x01;
inline constexpr uint16_t kSource = 0x02;
inline constexpr uint16_t kPolarAxes = 0x10;
inline constexpr uint16_t kTotalCurrent = 0x20;
inline constexpr uint16_t kOuterSource = 0x40;
inline constexpr uint16_t kSeparateConductor = 0x80;
inline constexpr uint16_t kAreaByRadius = 0x100;
}  // namespace AcBlockFlags

namespace AcLabelFlags {
inline constexpr uint16_t kSharedSource = 0x400;
}  // namespace AcLabelFlags

// Writers of a share into the records. `conductorWeights` says whether the
// block's elements build up the nodes' conductor weights (block flags 0x40
// or 0x80); when `conductorArea` is not null the weights are also added to
// it (block flag 0x40).
//
// A boundary segment from v to u (u follows v along the block's boundary):
// both diagonals and second diagonals, v's couplings to its next node
// (matrixNext, preconditionerNext), the loads and the weights.
void ApplyBoundarySegment(const AcEdgeShare& share, Complex sourceDensity, EdgeNode& u, EdgeNode& v,
                          bool conductorWeights, double* conductorArea);
// An interior item (the sum of the shares of its two triangles): both
// diagonals, the item's value, the loads and the weights.
void ApplyInteriorItem(const AcEdgeShare& share, Complex sourceDensity, miEdge& item, NodePart& u,
                       NodePart& v, bool conductorWeights, double* conductorArea);

}  // namespace SolverSpaceEddy
