#pragma once
// The load computations of the import stages, as pure functions of one
// triangle or one edge segment: the heat a triangle gives its three nodes
// (Joule heat of an imported field), the thermal-strain loads of a stress
// triangle, and the Maxwell-stress forces (volume terms inside a stress body,
// tractions on its outer surface).
//
// Conventions: a triangle's nodes are given counter-clockwise; coordinates in
// model units; in axisymmetric problems x is the axis and y the radius, and
// every integral is taken per radian (weight r, no factor 2 pi). Plane
// integrals are per unit of depth. Every function only adds to its output, so
// loads accumulate over triangles, segments and quantities.
//
// All formulas are exact for fields that vary linearly over the triangle or
// along the segment and materials that are constant on it.

#include <array>

namespace SolverSpace::ImportLoads {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

// Plane symmetric tensor with the hoop component of axisymmetric problems.
struct StressTensor {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
    double hoop = 0.0;
};

// A material tensor (xx, yy, xy), e.g. permittivity or reluctivity.
struct MaterialTensor {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
};

// Twice the signed area of the triangle (positive counter-clockwise).
double TwiceArea(const std::array<Vec2, 3>& p);

// Heat of one triangle: the heat density q is a quadratic form Q of a
// quantity X known at the corners and linear inside. `qCorner[i]` is Q(X_i)
// and `qSide[i]` is Q(X_i + X_{i+1}) (indices mod 3). Adds the integral of
// q times each corner's shape function (times the radius in axisymmetric
// problems) to `load`.
void AddTriangleHeat(bool axisymmetric, const std::array<Vec2, 3>& p,
                     const std::array<double, 3>& qCorner, const std::array<double, 3>& qSide,
                     std::array<double, 3>& load);

// Heat factor |X|^2 of one triangle for a complex quantity X given as
// (re, im) at the corners and linear over the triangle (AddTriangleHeat with
// Q(X) = factor |X|^2).
void AddTriangleSquareHeat(bool axisymmetric, const std::array<Vec2, 3>& p,
                           const std::array<Vec2, 3>& x, double factor,
                           std::array<double, 3>& load);

// Time-averaged eddy-current loss of one triangle of an AC magnetic
// conductor of conductivity `sigma` at angular frequency `omega`: the total
// current density J = -j omega sigma A + J_s at each corner (`potential` the
// complex A, `source` the source current density there, both as (re, im)),
// linear over the triangle, and the loss density |J|^2 / (2 sigma).
// Nothing is added for sigma = 0.
void AddTriangleEddyHeat(bool axisymmetric, const std::array<Vec2, 3>& p,
                         const std::array<Vec2, 3>& potential, const std::array<Vec2, 3>& source,
                         double omega, double sigma, std::array<double, 3>& load);

// The total current density J = -j omega sigma A + J_s of an AC magnetic
// conductor at one point, from the complex potential A and the source
// current density J_s there (all as (re, im)).
Vec2 EddyCurrentDensity(Vec2 potential, Vec2 source, double omega, double sigma);

// A complex plane vector: its real and its imaginary part.
struct ComplexVec2 {
    Vec2 re;
    Vec2 im;
};

// The time average of the force density J x B of a complex out-of-plane
// current density J = (re, im) in a complex in-plane flux density B:
// 1/2 Re(J B*) turned a quarter, (-Re(J By*), Re(J Bx*)) / 2.
Vec2 LorentzForceDensity(Vec2 current, const ComplexVec2& b);

// The time-averaged Lorentz force of one side of a triangle (corners `side`
// and `side` + 1, the third corner opposite): the current density at the
// side's two ends is `jStart` and `jEnd`, the flux density `b` at the
// corners. The three sides of a triangle together add the integral of
// N_n LorentzForceDensity(J, B) (times the radius in axisymmetric problems)
// to each corner's load, exact for J and B linear over the triangle; a side
// of its own lets a source that varies in space enter side by side.
void AddSideLorentzForces(bool axisymmetric, const std::array<Vec2, 3>& p, int side, Vec2 jStart,
                          Vec2 jEnd, const std::array<ComplexVec2, 3>& b,
                          std::array<Vec2, 3>& load);
// The three sides with the current density `current` at the corners.
void AddTriangleLorentzForces(bool axisymmetric, const std::array<Vec2, 3>& p,
                              const std::array<Vec2, 3>& current,
                              const std::array<ComplexVec2, 3>& b, std::array<Vec2, 3>& load);

// Thermal stress per unit temperature rise of an elastic material: the
// in-plane components (x, y) and the out-of-plane or hoop one. `e` holds
// E_x, E_y, E_z, nu_xy, nu_xz, nu_yz as the elasticity item stores them,
// `alpha` the expansion coefficients along x, y and z (or hoop).
// `planeStress` selects the plane-stress form (plane problems without plane
// strain); otherwise the plane-strain / axisymmetric form.
struct ThermalStress {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
ThermalStress ThermalStressPerDegree(const std::array<double, 6>& e,
                                     const std::array<double, 3>& alpha, bool planeStress);

// Thermal-strain loads of one triangle: `twiceRise[k]` is twice the
// temperature rise (temperature minus the reference temperature) at the
// midpoint of side k (corners k and k + 1), `sigma` the
// thermal stress per degree (in polar axes when `polar`: then it is turned to
// x, y axes at each side's midpoint). Adds the nodal
// forces of the thermal strain (outwards for a rise) to `load`. In
// axisymmetric problems the hoop part pushes the nodes outwards in y.
void AddTriangleThermalLoads(bool axisymmetric, bool polar, const std::array<Vec2, 3>& p,
                             const std::array<double, 3>& twiceRise, const ThermalStress& sigma,
                             std::array<Vec2, 3>& load);

// Maxwell stress tensor of a real field vector V (E with the permittivity
// tensor, or B with the reluctivity tensor).
StressTensor MaxwellTensor(const MaterialTensor& m, Vec2 v);

// The same tensor from the field V and its partner W (D = M E, or H = M B;
// for a nonlinear magnetic material H = nu(|B|) B from its B-H curve):
// T = (V W^T + W V^T) / 2 - (V . W) / 2 I in the plane, hoop -(V . W) / 2.
// With W = M V it equals MaxwellTensor(m, v).
StressTensor MaxwellTensorOfPair(Vec2 v, Vec2 w);

// The material's partner M V of a field vector.
Vec2 ApplyMaterial(const MaterialTensor& m, Vec2 v);

// The weak divergence of the Maxwell stress inside one triangle: subtracts
// the integral of T grad N_n (and, axisymmetric, N_n T_hoop / r e_r, weighted
// by r) from each corner's load. `field[i]` is the vector at corner i; `m`
// the material (constant on the triangle).
void AddTriangleMaxwellForces(bool axisymmetric, const std::array<Vec2, 3>& p,
                              const std::array<Vec2, 3>& field, const MaterialTensor& m,
                              std::array<Vec2, 3>& load);
// As above with the partner W given at each corner (linear over the
// triangle, as the field): the stress of a sum of corners is taken from the
// sums of V and of W.
void AddTriangleMaxwellForces(bool axisymmetric, const std::array<Vec2, 3>& p,
                              const std::array<Vec2, 3>& field, const std::array<Vec2, 3>& partner,
                              std::array<Vec2, 3>& load);

// Maxwell-stress traction on one boundary segment from p to c: `normal` is
// the segment's normal scaled by its length, pointing out of the body into
// the region where `vp`, `vc` (the field at both ends) and `m` are taken.
// Adds the integral of N_n T n to both ends' loads.
void AddSegmentTraction(bool axisymmetric, Vec2 p, Vec2 c, Vec2 normal, Vec2 vp, Vec2 vc,
                        const MaterialTensor& m, Vec2& loadP, Vec2& loadC);
// As above with the partners wp, wc of the field at both ends.
void AddSegmentTraction(bool axisymmetric, Vec2 p, Vec2 c, Vec2 normal, Vec2 vp, Vec2 vc, Vec2 wp,
                        Vec2 wc, Vec2& loadP, Vec2& loadC);

}  // namespace SolverSpace::ImportLoads
