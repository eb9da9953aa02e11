#pragma once
// Integral quantities of the AC family: integrals along the user's contour,
// over the region its closed branches enclose, and over whole blocks (the
// wizards'). Field data are phasors: a linear quantity integrates to a
// complex value, a quadratic one (energy, loss, force, torque, power flow)
// to the constant part and the two coefficients of its double-frequency
// oscillation, per component.
//
// The walks are the general family's (post/contour_integration.h: exact
// clipping of cut triangles, the contour walker along the pieces); the
// integrands are this family's, evaluated at the points of exact
// quadrature rules (seven points in a triangle, three along a piece: exact
// for the cubic integrands that linear data and the axisymmetric radius
// weight make).
//
// Codes (the integral catalogue's): 0 ∫a ds, 1 ∫a dv, 2 ∫V·t dl, 3 ∫V·n ds,
// 4 ∫KV·t dl, 5 ∫KV·n ds, 6 ∫V dv, 7 ∫V·V dv, 8 ∫KV dv, 9 ∫KV·KV dv,
// 10 ∫V·KV ds, 11-13 ∫V·KV dv (12, 13 halved: the energies), 15 Maxwell
// force, 16 Maxwell torque, 17 flux linkage (the mean of a over the
// region), 18-20 total, source and eddy current, 21 Joule losses
// (∫J·J / σ in each conducting block), 22 the energy flow E × H through
// the contour, 23 Lorentz force, 24 Lorentz torque, 25-27 active, reactive
// and apparent current through the contour, 28-30 active, reactive and
// apparent power in the region; 100 length, 101 surface, 102 volume, 103
// cross-section; 201 (J, 1 in non-conducting blocks) and 202 (the same
// times a). K V is H (kind 6) or D (kind 8); in axisymmetric AC magnetics
// a is A (the stored r A divided by r).
//
// The energy flow (22) through pieces that run along a label region's mesh
// boundary comes from the weak form of the field equation there (AC
// magnetics), not from the nodal fields, which are fitted from one side
// and lag the face value by half an element.
//
// Units: SI after scaling (length per metre of depth in plane problems
// times the problem's depth unless the code's descriptor says otherwise;
// axisymmetric integrals over the swept surface or volume). The normal of
// a piece is on the right of its direction of travel: outward for a
// counter-clockwise closed branch.

#include <complex>
#include <cstdint>

#include "post/contour_integration.h"
#include "post/eddy/phasor_math.h"

namespace ShowSpace {
class CContour;
struct BlockLabelData;
struct PostBlock;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;
struct Conductor;

// 22 doubles: [0-1] the value of the geometric codes; [2-3] complex scalar;
// [4-6] quadratic scalar as (Re(a b*), Re(a b), Im(a b)) summed; [7-12]
// quadratic vector interleaved (x, y of each of the three); [13-16] complex
// vector (x re, y re, x im, y im); [17] contour length; [18] sum of the
// doubled signed triangle areas; [19] contour surface; [20] region area or
// volume; [21] doubled area of the last triangle.
struct IntegralResultAC {
    double v[22] = {};

    void Clear() {
        for (double& x : v) x = 0.0;
    }
    void Scale(double k) {
        for (double& x : v) x *= k;
    }
    void Divide(double k) {
        for (double& x : v) x /= k;
    }
    void Add(const IntegralResultAC& o) {
        for (int i = 0; i < 22; ++i) v[i] += o.v[i];
    }
    void Subtract(const IntegralResultAC& o) {
        for (int i = 0; i < 22; ++i) v[i] -= o.v[i];
    }
    void ScaleExtent(double k) {
        v[19] *= k;
        v[20] *= k;
    }
    void ScaleValues(double k) {
        for (int i = 0; i <= 16; ++i) v[i] *= k;
    }

    ComplexD ComplexValue() const { return {v[2], v[3]}; }
    CVector ComplexVector() const { return {ComplexD{v[13], v[15]}, ComplexD{v[14], v[16]}}; }
    // The real time function of a quadratic result: ½ of the summed triples
    // (mean, cos 2φ and sin 2φ coefficients).
    Product Quadratic() const { return {0.5 * v[4], 0.5 * v[5], 0.5 * v[6]}; }
    ProductVector QuadraticVector() const {
        return {Product{0.5 * v[7], 0.5 * v[9], 0.5 * v[11]},
                Product{0.5 * v[8], 0.5 * v[10], 0.5 * v[12]}};
    }
};

// Along every branch of the contour, scaled. NoContour without a branch.
ShowSpace::IntegrationOutcome IntegrateAlongContourAC(ShowDoc& doc, int code,
                                                      const ShowSpace::CContour& contour,
                                                      IntegralResultAC& r);
// Over the region of the closed branches, scaled. NoRegion without one.
ShowSpace::IntegrationOutcome IntegrateOverContourRegionAC(ShowDoc& doc, int code,
                                                           const ShowSpace::CContour& contour,
                                                           IntegralResultAC& r);
// Adds the integrals over every solved block of a label (all for null), or
// of a conductor; not scaled (ScaleRegionIntegralAC scales).
ShowSpace::IntegrationOutcome IntegrateOverAreasAC(ShowDoc& doc, int code, IntegralResultAC& r,
                                                   const ShowSpace::BlockLabelData* label);
ShowSpace::IntegrationOutcome IntegrateOverConductorAC(ShowDoc& doc, int code, IntegralResultAC& r,
                                                       const Conductor& conductor);
void ScaleRegionIntegralAC(const ShowDoc& doc, int code, IntegralResultAC& r);
void ScaleContourIntegralAC(const ShowDoc& doc, int code, IntegralResultAC& r);

}  // namespace ShowSpaceEddy
