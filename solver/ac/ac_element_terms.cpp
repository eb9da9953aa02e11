/*
 * Computes what a linear triangle adds to the complex AC system, one edge at a time, and adds it
 * to the node and coupling records. MakeBlockMaterial prepares the coefficients, TriangleEdgeShare
 * turns them and the three points into a share, and BlockSourceDensity supplies the density that a
 * share's load factor is multiplied by. The two Apply functions put a share into the solver's
 * records, while TriangleElementMatrix collects the three edge shares of a triangle into a full
 * matrix. A node lies on two edges of its triangle, so its diagonal, load and weight are complete
 * only after both have been added.
 */
#include "solver/ac/ac_element_terms.h"

#include <cmath>

#include "base/geometry.h"
#include "data/labels_ac.h"
#include "solver/ac/ac_records.h"
#include "solver/element_assembly.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

namespace {

// NaN and infinities are refused along with 0, as the values tested here become divisors.
bool IsUsable(double value) { return std::isfinite(value) && value != 0.0; }

// What a share gives both its nodes alike, whichever records hold them: the
// load, and with `conductorWeights` the conductor weights (their sum added to
// `conductorArea` when given).
void AddLoadAndWeights(const AcEdgeShare& share, Complex sourceDensity, NodePart& u, NodePart& v,
                       bool conductorWeights, double* conductorArea) {
    // The nodes keep their weights in single precision, but the area sum takes the unrounded
    // doubles.
    const Complex load = share.loadFactor * sourceDensity;
    u.rightSide += load;
    v.rightSide += load;
    if (conductorWeights) {
        u.weight += static_cast<float>(share.weightU);
        v.weight += static_cast<float>(share.weightV);
        if (conductorArea != nullptr) *conductorArea += share.weightU + share.weightV;
    }
}

}  // namespace

Complex ComplexFromPolarDeg(double amplitude, double phaseDeg) {
    return {amplitude * CosDeg(phaseDeg), amplitude * SinDeg(phaseDeg)};
}

// A summed share is later multiplied by a single source density, so its load is right only when
// the triangles summed have the same density.
AcEdgeShare& AcEdgeShare::operator+=(const AcEdgeShare& other) {
    diagonal += other.diagonal;
    coupling += other.coupling;
    secondDiagonal += other.secondDiagonal;
    preconditionerCoupling += other.preconditionerCoupling;
    loadFactor += other.loadFactor;
    weightU += other.weightU;
    weightV += other.weightV;
    return *this;
}

// For conduction the pairs are stored crosswise: k2 and s2 go to x, k1 and s1 to y. That kind
// leaves sigma at its default, and the other kinds leave sx and sy at theirs.
AcBlockMaterial MakeBlockMaterial(int kind, float k1, float k2, float sigma, float s1, float s2,
                                  float omega, bool polar) {
    AcBlockMaterial m;
    m.omega = omega;
    m.polar = polar;
    if (kind == kKindAcConduction) {
        m.kx = k2;
        m.ky = k1;
        m.sx = s2;
        m.sy = s1;
        // With s1 and s2 both 0 a zero frequency is accepted, because TriangleEdgeShare skips the
        // division by omega then.
        if (omega == 0.0f && (s1 != 0.0f || s2 != 0.0f))
            throw SolverSpace::SolverTextError(
                "AC conduction at frequency 0 is not available in this build: its conduction "
                "terms are divided by the angular frequency. Solve a DC problem as current flow.");
    } else {
        m.kx = k1;
        m.ky = k2;
        m.sigma = sigma;
    }
    return m;
}

// The magnetic weight depends on the edge's two ends alone, so the three edges of one triangle can
// have different weights. With radii 1 and 3 on the edge and 5 opposite, it is 1 / 2 = 0.5, while
// the other kinds get (1 + 3 + 5) / 3 = 3.
double AxialWeight(AcElementClass cls, FloatPoint u, FloatPoint v, FloatPoint t) {
    if (!cls.axisymmetric) return 1.0;
    if (cls.kind == kKindAcMagnetic) {
        const double meanRadius = (static_cast<double>(u.y) + v.y) / 2.0;
        // An edge lying on the axis gets weight 0 instead of an infinite one.
        return meanRadius == 0.0 ? 0.0 : 1.0 / meanRadius;
    }
    return (static_cast<double>(u.y) + v.y + t.y) / 3.0;
}

AcEdgeShare TriangleEdgeShare(AcElementClass cls, const AcBlockMaterial& material, FloatPoint u,
                              FloatPoint v, FloatPoint t) {
    using namespace ElementTerms;
    AcEdgeShare share;
    // The triangle (t, u, v) seen from its edge, turned counter-clockwise
    // when the ring listed it the other way: the terms are symmetric in u
    // and v, so only the sign of C changes.
    FloatPoint p = u;
    FloatPoint q = v;
    EdgeTriangle tri = MakeEdgeTriangle(t, p, q);
    if (tri.L < 0.0) {
        std::swap(p, q);
        tri = MakeEdgeTriangle(t, p, q);
    }
    // Written as a negated comparison so that a NaN is caught too; a degenerate triangle returns
    // the share as it was constructed.
    if (!(tri.L > 0.0) || !std::isfinite(tri.L)) return share;
    // Equal x and y values look the same in any frame, so only an anisotropic polar material needs
    // the turn. The points go in as p and q, the order tri was built with.
    if (material.polar && (material.kx != material.ky || material.sx != material.sy))
        tri = TurnToCentroidFrame(tri, t, p, q);

    const double c = AxialWeight(cls, u, v, t);
    const double twiceArea = tri.L;

    const double a = LinearStiffness(tri, MaterialPair{material.kx, material.ky}, c);
    const double pre = LinearPreconditioner(tri, MaterialPair{material.kx, material.ky}, c);
    // Opposite signs on diagonal and coupling make each row of the stiffness sum to 0, so a
    // constant potential produces no stiffness term.
    share.diagonal = Complex(a, 0.0);
    share.coupling = Complex(-a, 0.0);
    share.secondDiagonal = Complex(pre, 0.0);
    share.preconditionerCoupling = Complex(-pre, 0.0);

    if (cls.kind == kKindAcMagnetic) {
        // Here the diagonal and the coupling get the same sign, as in a mass matrix. With omega *
        // sigma * c = 1 and twiceArea = 24, m is 1: over two edges a node's diagonal collects 2,
        // its two couplings are 1 each, and the row sums to 4, a third of the area 12.
        const double m = material.omega * material.sigma * c * twiceArea / 24.0;
        share.diagonal += Complex(0.0, m);
        share.coupling += Complex(0.0, m);
        share.secondDiagonal += Complex(0.0, m / 2.0);
        share.preconditionerCoupling += Complex(0.0, m / 2.0);
    } else if (material.omega != 0.0) {
        // The conduction loss acts as a second stiffness with an imaginary factor -1 / omega,
        // hence the opposite signs again.
        const double b =
            LinearStiffness(tri, MaterialPair{material.sx, material.sy}, c) / material.omega;
        share.diagonal -= Complex(0.0, b);
        share.coupling += Complex(0.0, b);
        share.secondDiagonal -= Complex(0.0, b / 2.0);
        share.preconditionerCoupling += Complex(0.0, b / 2.0);
    }

    // This is a sixth of the area: two nodes on each of three edges take it once, which adds up to
    // the whole triangle.
    const double twelfth = twiceArea / 12.0;
    const bool weightedLoad =
        cls.axisymmetric && (cls.kind == kKindAcConduction || material.sigma != 0.0);
    share.loadFactor = weightedLoad ? twelfth * c : twelfth;
    if (cls.axisymmetric) {
        // Each node divides by its own radius, so a twelfth of 1 at radii 2 and 4 gives 0.5 and
        // 0.25. A node on the axis gets 0 to avoid dividing by zero.
        share.weightU = u.y == 0.0f ? 0.0 : twelfth / u.y;
        share.weightV = v.y == 0.0f ? 0.0 : twelfth / v.y;
    } else {
        share.weightU = share.weightV = twelfth;
    }
    return share;
}

AcElementMatrix TriangleElementMatrix(AcElementClass cls, const AcBlockMaterial& material,
                                      FloatPoint p0, FloatPoint p1, FloatPoint p2) {
    AcElementMatrix e;
    const FloatPoint points[3] = {p0, p1, p2};
    for (int k = 0; k < 3; ++k) {
        // The node left over serves as the opposite corner: k = 1 takes edge 1-2 with corner 0.
        const int i = k;
        const int j = (k + 1) % 3;
        const int o = (k + 2) % 3;
        const AcEdgeShare s = TriangleEdgeShare(cls, material, points[i], points[j], points[o]);
        e.k[i][i] += s.diagonal;
        e.k[j][j] += s.diagonal;
        e.k[i][j] += s.coupling;
        e.k[j][i] += s.coupling;
        e.load[i] += s.loadFactor;
        e.load[j] += s.loadFactor;
        e.weight[i] += s.weightU;
        e.weight[j] += s.weightV;
    }
    return e;
}

// The order of the tests matters: a conducting circuit block gets no density of its own, then a
// total current goes before sigma, and only a block with neither sets perEdge and hands the given
// value back unchanged.
Complex BlockSourceDensity(Complex given, const AcBlockSource& setting, bool& perEdge) {
    perEdge = false;
    if (setting.circuit && setting.sigma != 0.0) return Complex{};
    const auto checkedDivisor = [](double value) {
        if (!IsUsable(value))
            throw SolverSpace::SolverTextError(
                "A conductor of the AC problem has no area: its current density cannot be "
                "found.");
        return value;
    };
    if ((setting.blockFlags & AcBlockFlags::kTotalCurrent) != 0) {
        if ((setting.blockFlags & AcBlockFlags::kOuterSource) != 0) return Complex{};
        // A current of 10 over an area of 0.5 becomes a density of 20.
        return given / checkedDivisor(setting.conductorArea);
    }
    if (setting.sigma != 0.0) {
        Complex j = given;
        if ((setting.labelFlags & AcLabelFlags::kSharedSource) != 0)
            j /= checkedDivisor(setting.conductorArea * setting.labelReciprocalAreaSum);
        // The stored value is a voltage (across the depth, or per turn);
        // the axisymmetric 1 / r comes with the load's axial weight.
        if (!setting.axisymmetric) checkedDivisor(setting.depth);
        // In a planar problem the depth has just been checked for the sake of the exception alone,
        // so a zero or non-finite depth does not get this far.
        return j * HEVoltageSourceFactor(setting.sigma, setting.axisymmetric, setting.depth);
    }
    perEdge = true;
    return given;
}

// The coupling is stored in v's record only, so the order of the arguments matters: v must be the
// node whose link leads to u.
void ApplyBoundarySegment(const AcEdgeShare& share, Complex sourceDensity, EdgeNode& u, EdgeNode& v,
                          bool conductorWeights, double* conductorArea) {
    u.diagonal += share.diagonal;
    v.diagonal += share.diagonal;
    u.secondDiagonal += share.secondDiagonal;
    v.secondDiagonal += share.secondDiagonal;
    v.matrixNext += share.coupling;
    v.preconditionerNext += share.preconditionerCoupling;
    AddLoadAndWeights(share, sourceDensity, u, v, conductorWeights, conductorArea);
}

// One item holds the coupling for both directions, which relies on the matrix being symmetric. The
// share's preconditioner parts are not used here.
void ApplyInteriorItem(const AcEdgeShare& share, Complex sourceDensity, miEdge& item, NodePart& u,
                       NodePart& v, bool conductorWeights, double* conductorArea) {
    u.diagonal += share.diagonal;
    v.diagonal += share.diagonal;
    item.value += share.coupling;
    AddLoadAndWeights(share, sourceDensity, u, v, conductorWeights, conductorArea);
}

}  // namespace SolverSpaceEddy
