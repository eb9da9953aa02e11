#pragma once
// The element layer of the stress solver: material laws of plane stress,
// plane strain and axisymmetric elasticity, and the constant-strain
// triangle's stiffness and loads as pure functions.
//
// Units are SI throughout (metres, pascals, newtons, kelvin). Plane
// problems are per metre of depth, axisymmetric ones per radian of the
// swept body (no factor 2 pi anywhere here): stiffness and loads carry the
// same factor, so the displacements do not depend on it.
//
// Strains are ordered (eps_x, eps_y, gamma_xy, eps_theta); the hoop row
// (index 3) is used only by axisymmetric problems, whose axis of symmetry is
// the x axis and whose radius is y.

#include <array>

struct ElasticityData;

namespace SolverSpaceStress {

enum class Formulation { kPlaneStress, kPlaneStrain, kAxisymmetric };

// Stress from strain, sigma = D eps, and the stress a free thermal strain
// of one kelvin would cause if it were held back, s = D alpha.
struct MaterialLaw {
    std::array<std::array<double, 4>, 4> d{};
    std::array<double, 4> thermal{};
};

// The law of a block from its seven elastic constants (moduli E1, E2, E3,
// Poisson ratios nu1, nu2, nu3, shear modulus G; index 1 the first material
// axis, 2 the second, 3 the out-of-plane or hoop direction) and its three
// expansion coefficients. Plane stress leaves the third direction free,
// plane strain holds it at zero strain (the third row then only enters the
// thermal stresses), the axisymmetric law couples the hoop strain.
MaterialLaw MakeMaterialLaw(const ElasticityData& e, const std::array<float, 3>& alpha,
                            Formulation formulation);

// The same law seen from x and y when its first axis lies along the unit
// direction (c, s): D_xy = T^T D T, s_xy = T^T s with T the strain rotation.
MaterialLaw TurnMaterialLaw(const MaterialLaw& law, double c, double s);

// A linear triangle, counterclockwise or not (the functions order it).
struct Triangle {
    std::array<double, 3> x{};
    std::array<double, 3> y{};

    // Twice the signed area (positive when counterclockwise).
    double DoubleArea() const;
    // The centroid's radius (y) and coordinates.
    double CentroidX() const { return (x[0] + x[1] + x[2]) / 3.0; }
    double CentroidY() const { return (y[0] + y[1] + y[2]) / 3.0; }
};

// 6 x 6, unknowns ordered (u0, v0, u1, v1, u2, v2) in the triangle's node
// order (whatever its orientation).
using ElementMatrix = std::array<std::array<double, 6>, 6>;
using ElementVector = std::array<double, 6>;

// The weight of the triangle's integrals: 1 in plane problems, the
// centroid's radius in axisymmetric ones.
double ElementWeight(const Triangle& t, Formulation formulation);

// K_e = w A B^T D B, the hoop strain taken at the centroid (v0 + v1 + v2) /
// (3 r). The triangle must have a non-zero area (and, axisymmetric, a
// positive centroid radius); the caller checks.
ElementMatrix TriangleStiffness(const Triangle& t, const MaterialLaw& law, Formulation formulation);

// A uniform body force (N/m^3) shared equally: w A / 3 of it at each node.
ElementVector TriangleBodyForce(const Triangle& t, double fx, double fy, Formulation formulation);

// The equivalent nodal forces of a free thermal strain at temperature
// difference `temperature`: w A B^T s T. A body free to expand then takes
// the displacement of the free strain and no stress.
ElementVector TriangleThermalLoad(const Triangle& t, const MaterialLaw& law, double temperature,
                                  Formulation formulation);

// The stress of a displacement (eps from B u, minus the free thermal
// strain's share: sigma = D B u - s T).
std::array<double, 4> TriangleStress(const Triangle& t, const MaterialLaw& law,
                                     const ElementVector& u, double temperature,
                                     Formulation formulation);
// The strain B u.
std::array<double, 4> TriangleStrain(const Triangle& t, const ElementVector& u,
                                     Formulation formulation);

// The loads of one boundary segment from node i at (xi, yi) to node j:
// traction (N/m^2, x and y) and pressure (Pa, positive pushing into the
// body) at both ends, varying linearly between them. `inwardX`, `inwardY`
// is any vector pointing from the segment into the body. Axisymmetric
// problems weight each end's values by its radius. Answers (Fx_i, Fy_i,
// Fx_j, Fy_j): the exact integral of the linear load against the linear
// shape functions (F_i / 3 + F_j / 6 and F_i / 6 + F_j / 3).
std::array<double, 4> SegmentLoad(double xi, double yi, double xj, double yj, double inwardX,
                                  double inwardY, const std::array<double, 2>& tractionI,
                                  const std::array<double, 2>& tractionJ, double pressureI,
                                  double pressureJ, Formulation formulation);

}  // namespace SolverSpaceStress
