#pragma once
// Element assembly of the scalar-potential solvers: the pure coefficients of
// first-order triangles (namespace ElementTerms) and the helpers that the
// record assembly (Solver::ReadEdgeMesh, Solver::ReadBlockMesh,
// Solver::AssembleBlock, defined in element_assembly.cpp) shares with the
// boundary assembly.
//
// Coefficients of first-order triangles.
//
// The solvers assemble edge by edge: a mesh edge P-Q sees the triangle
// (Y, P, Q) on each of its sides, and each triangle contributes one
// coefficient per edge (the cotangent form). These functions compute those
// per-edge, per-triangle coefficients from coordinates and material values
// alone, with no records involved, so that they can be checked in isolation.
// The whole-element helpers at the end add the three edge terms of one
// triangle into a 3x3 matrix and a load vector in the node order (Y, P, Q).
//
// Conventions shared by every function here:
// - Coordinates are 32-bit floats; y is the radius in axisymmetric problems.
//   Coordinate differences are rounded to 32-bit floats before use, all
//   other arithmetic is in doubles.
// - L is twice the signed area of (Y, P, Q); the mesh lists triangles
//   counter-clockwise, so L > 0 for a sound mesh. A degenerate triangle
//   (L == 0) contributes nothing: every coefficient is 0 rather than an
//   infinity or NaN.
// - "Stiffness" K is the positive coefficient that is added to the diagonals
//   of P and Q and subtracted from their coupling.
//
// `Solver::ReadBlockMesh` and `ScalarPostSolveStage::BuildAreaMesh` decode each block's mesh with
// `ModelSpace::AreaMeshReader` (model/area_mesh_reader.h), which does every check of the mesh
// records; they link the half-links, unknowns and neighbour lists from its arrays.

#include <cstddef>
#include <cstdint>

#include "base/geometry.h"

namespace ElementTerms {

// What the formulas depend on about the problem.
struct ElementClass {
    bool magnetic = false;      // kinds 1 and 7: the unknown is a vector potential
    bool axisymmetric = false;  // coordinate class 1: y is the radius
};

// A vector in double precision (flux densities).
struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

// The triangle (Y, P, Q) seen from its edge P-Q.
struct EdgeTriangle {
    FloatPoint a;    // P - Y
    FloatPoint b;    // Q - Y
    FloatPoint e;    // Q - P
    double L = 0.0;  // a.x b.y - a.y b.x: twice the signed area
};

EdgeTriangle MakeEdgeTriangle(FloatPoint y, FloatPoint p, FloatPoint q);

// The same triangle with a, b and e expressed in the radial-tangential frame
// of the direction P + Q + Y (the centroid seen from the origin): each vector
// v becomes (v . u, v . u-perpendicular) for the unit direction u. A zero
// direction leaves the vectors unchanged. L does not change under a turn.
EdgeTriangle TurnToCentroidFrame(const EdgeTriangle& t, FloatPoint y, FloatPoint p, FloatPoint q);

// A vector turned into the frame of the direction P + Q + Y, as above.
FloatPoint TurnByCentroid(FloatPoint v, FloatPoint y, FloatPoint p, FloatPoint q);

// The weight w of the triangle (Y, P, Q) for its edge P-Q:
// plane problems 1; axisymmetric magnetic problems 1 / r_m with
// r_m = (P.y + Q.y) / 2, and 0 when r_m is 0 (an edge on the axis carries no
// stiffness); other axisymmetric problems the centroid radius
// (P.y + Q.y + Y.y) / 3, which makes the radius-weighted stiffness exact for
// linear elements.
double TriangleWeight(ElementClass cls, FloatPoint y, FloatPoint p, FloatPoint q);

// The coefficient pair of a material coefficient (cx, cy): cx multiplies the
// products of x differences, cy those of y differences. For magnetic kinds
// (cx, cy) = (materialX, materialY); for the others (materialY, materialX),
// since the x differences belong to the derivatives along y.
struct MaterialPair {
    double cx = 0.0;
    double cy = 0.0;
};
MaterialPair CoefficientPair(bool magnetic, float materialX, float materialY);

// Linear material: K = w (cx a.x b.x + cy a.y b.y) / (2 L).
double LinearStiffness(const EdgeTriangle& t, MaterialPair c, double w);

// Preconditioner coefficient of a boundary segment, the one-dimensional
// approximation of the operator along the edge:
// A = w L / (3 (e.y^2 / cx + e.x^2 / cy)). A direction whose coefficient is 0
// has infinite resistance, so a zero coefficient with a nonzero difference
// gives A = 0; a zero difference drops its term (0 / 0 is read as 0). An edge
// of zero length gives 0.
double LinearPreconditioner(const EdgeTriangle& t, MaterialPair c, double w);

// Isotropic form of the preconditioner: w L k / (3 |e|^2); 0 for a zero-length
// edge.
double IsotropicPreconditioner(const EdgeTriangle& t, double k, double w);

// Nonlinear material coefficients of one triangle for its edge P-Q.
struct NonlinearCoefficients {
    double stiffness = 0.0;       // K: operator of the residual
    double jacobian = 0.0;        // K': coefficient of the Newton matrix
    double preconditioner = 0.0;  // A
};

// Magnetic material with reluctivity nu(|B|^2) = H / B and its derivative
// nuPrime = d nu / d(B^2) at the flux density B of the triangle:
// K = w nu (a . b) / (2 L); K' = K + w nu' (a . B)(b . B) / L;
// A = w L (nu + nu' |B|^2 / 2) / (3 |e|^2).
NonlinearCoefficients NonlinearMagneticCoefficients(const EdgeTriangle& t, Vec2 flux, double nu,
                                                    double nuPrime, double w);

// Other material with coefficient k at the triangle's mean value:
// K = K' = w k (a . b) / (2 L); A = w L k / (3 |e|^2).
NonlinearCoefficients NonlinearIsotropicCoefficients(const EdgeTriangle& t, double k, double w);

// Flux density (curl of the potential) of the triangle (Y, P, Q) with nodal
// values vy, vp, vq. Plane: B = (dA/dy, -dA/dx). Axisymmetric (the unknowns
// are r times the potential): with f, g, h the values of P, Q, Y divided by
// their radius (0 on the axis), B.x = (h + f + g) / (Y.y + Q.y + P.y) +
// (a.x (g - h) - (f - h) b.x) / D and B.y = ((g - h) a.y - (f - h) b.y) / D.
// A degenerate triangle gives (0, 0).
Vec2 FluxDensity(bool axisymmetric, FloatPoint y, FloatPoint p, FloatPoint q, double vy, double vp,
                 double vq);

// Off-diagonal entry of the consistent mass matrix times the time factor:
// m = w tf c L / 24 (the diagonal entry of a node is the sum of the m of its
// two edges in the triangle, that is w tf c L / 12).
double MassCoupling(const EdgeTriangle& t, double w, double timeFactor, double capacity);

// Share of a uniform density s that each of P and Q receives from the
// triangle through the edge P-Q in a plane problem: L s / 12 (a node receives
// two such shares per triangle, one third of the triangle's source).
double PlaneSourceShare(double L, double s);

// Radius-weighted shares of an axisymmetric non-magnetic density s through
// the edge P-Q: P gets L s (2 P.y + Q.y + Y.y) / 48, Q gets
// L s (2 Q.y + P.y + Y.y) / 48. Summed over a triangle's edges they are the
// exact integrals of s r N_i over the triangle.
struct SharePair {
    double p = 0.0;
    double q = 0.0;
};
SharePair AxisymmetricSourceShares(double L, double s, float py, float qy, float yy);

// Share of a uniform magnetization (coercive force Hx, Hy) on a boundary
// segment with d = P - Q: (Hx d.x + Hy d.y) / 2 for each of P and Q.
double MagnetShare(FloatPoint d, double hx, double hy);

// Element-level views for checks and callers that want whole triangles.
// Node order (Y, P, Q) = indexes 0, 1, 2.
struct ElementMatrix {
    double k[3][3] = {};
    double f[3] = {};
};

// Linear material stiffness of a whole triangle as the sum of its three edge
// terms (each with its own weight, so axisymmetric magnetic triangles weight
// each edge with its own mean radius). `polar` turns the vectors into the
// centroid frame first (skipped when cx equals cy, where it changes nothing).
ElementMatrix LinearElementStiffness(ElementClass cls, MaterialPair c, bool polar, FloatPoint y,
                                     FloatPoint p, FloatPoint q);

// Consistent mass matrix times tf c of a whole triangle, with the weight of
// each edge as in the stiffness.
ElementMatrix ElementMass(ElementClass cls, double timeFactor, double capacity, FloatPoint y,
                          FloatPoint p, FloatPoint q);

// Load vector of a uniform density s over a whole triangle: plane problems
// and magnetic kinds Area s / 3 per node; axisymmetric non-magnetic problems
// the radius-weighted integrals.
ElementMatrix ElementSource(ElementClass cls, double s, FloatPoint y, FloatPoint p, FloatPoint q);

}  // namespace ElementTerms

namespace SolverSpace {

class Solver;

// Where a solve stands, as the assembly tests it.
namespace AssemblyState {

// The problem has an output interval (kinds 3 and 7 with output times).
bool IsTransient(const Solver& solver);
// A steady problem, or the first time step of a transient one (the previous
// time still equals the computation start).
bool IsFirstStep(const Solver& solver);
// The first assembly pass of a steady problem or of the first time step:
// the pass that allocates node arrays and fills area weights and conductor
// sections.
bool IsFirstPassOfSolve(const Solver& solver);
// The pass that writes the initial layer: first pass of the first step of a
// transient problem whose first output time is 0.
bool WritesInitialLayer(const Solver& solver);
double CurrentTime(const Solver& solver);
// current time - previous time; 0 in steady problems.
double TimeStep(const Solver& solver);

}  // namespace AssemblyState

// Little-endian field access inside a buffer read in one piece.
namespace MeshBytes {

inline std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
float F32(const std::uint8_t* p);
void PutF64(std::uint8_t* p, double value);

}  // namespace MeshBytes

}  // namespace SolverSpace
