/*
 * Turns the polyline of an edge into boundary integrals and books them on the conductors at its
 * two sides. AddEdgeConductorAreas gathers the points from start vertex to end vertex, has
 * EdgeAreaIntegrals sum the shares, then picks for each side the integral its block flags ask for.
 * The caller's area sums are the shared state: they mean something only once the whole closed
 * boundary has been added.
 */
#include "solver/ac/ac_conductor_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/ac/ac_element_terms.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

namespace {

// y ln y with its limit 0 at y = 0.
double YLogY(double y) { return y == 0.0 ? 0.0 : y * std::log(y); }

// The mean of ln(r) along a segment whose radius runs linearly from ra to
// rb (both >= 0): -inf when both are 0.
double MeanLogRadius(double ra, double rb) {
    // The integral of ln r is r ln r - r, so radii 0 and 1 give (0 - 1 - 0 + 0) / 1 = -1. Nearly
    // equal radii would leave a difference of almost equal numbers over a tiny dr, so the
    // logarithm at the midpoint stands in; two zero radii also come here and give log(0).
    const double dr = rb - ra;
    const double larger = std::max(ra, rb);
    if (std::fabs(dr) <= 1e-6 * larger) return std::log((ra + rb) / 2.0);
    return (YLogY(rb) - rb - YLogY(ra) + ra) / dr;
}

bool MeasuresAlongEdges(uint16_t flags) {
    return (flags & AcBlockFlags::kAreaByRadius) != 0 || (flags & AcBlockFlags::kOuterSource) == 0;
}

}  // namespace

// Fewer than two points leave both shares at 0. The square (0,1), (1,1), (1,2), (0,2), closed
// counter-clockwise, sums to area -0.5 + 0.5 + 1 + 0 = 1, and its integral of dA / r is ln 2, all
// from the top side.
EdgeAreaShare EdgeAreaIntegrals(const FloatPoint* points, std::size_t count, bool axisymmetric) {
    EdgeAreaShare share;
    for (std::size_t j = 1; j < count; ++j) {
        const double ax = points[j - 1].x, ay = points[j - 1].y;
        const double bx = points[j].x, by = points[j].y;
        share.area += (ax * by - bx * ay) / 2.0;
        // A segment without dx adds nothing; skipping it also keeps 0 times -inf, a NaN, out of
        // the sum when a point on the axis is repeated.
        if (axisymmetric && bx != ax)
            share.areaByRadius -= (bx - ax) * MeanLogRadius(std::max(ay, 0.0), std::max(by, 0.0));
    }
    return share;
}

void AddEdgeConductorAreas(const SolverEdge& edge, const EdgeConductorSide& left,
                           const EdgeConductorSide& right, bool axisymmetric) {
    // Two sides without a conductor compare equal as well and stop here.
    if (left.conductor == right.conductor) return;
    const bool leftMeasures = left.conductor != nullptr && MeasuresAlongEdges(left.blockFlags);
    const bool rightMeasures = right.conductor != nullptr && MeasuresAlongEdges(right.blockFlags);
    if (!leftMeasures && !rightMeasures) return;
    if (edge.startVertex == nullptr || edge.endVertex == nullptr) return;

    std::vector<FloatPoint> points;
    points.reserve(std::size_t{edge.ChainCount()} + 2);
    points.push_back({edge.startVertex->x, edge.startVertex->y});
    for (std::size_t i = 0; i < edge.ChainCount(); ++i)
        points.push_back({edge.Node(i).x, edge.Node(i).y});
    points.push_back({edge.endVertex->x, edge.endVertex->y});

    constexpr uint16_t byRadiusFlags =
        AcBlockFlags::kSeparateConductor | AcBlockFlags::kAreaByRadius;
    // One side's flags are enough to have the radius integral computed; amount() still decides
    // which side takes it.
    const bool byRadius =
        axisymmetric && ((left.blockFlags | right.blockFlags) & byRadiusFlags) != 0;
    const EdgeAreaShare share = EdgeAreaIntegrals(points.data(), points.size(), byRadius);
    const double h = share.area;
    const double bigH = byRadius ? share.areaByRadius : share.area;

    // With 0x80 or 0xA0 a side takes bigH, with 0x20 alone h, and with 0x60 or 0xC0 nothing.
    const auto amount = [h, bigH](uint16_t flags) {
        using namespace AcBlockFlags;
        if ((flags & kAreaByRadius) != 0 ||
            (flags & (kSeparateConductor | kOuterSource)) == kSeparateConductor)
            return bigH;
        if ((flags & (kTotalCurrent | kOuterSource | kSeparateConductor)) == kTotalCurrent)
            return h;
        return 0.0;
    };
    const double gain = left.conductor != nullptr ? amount(left.blockFlags) : 0.0;
    const double loss = right.conductor != nullptr ? amount(right.blockFlags) : 0.0;
    // Both sides are tested before either sum is touched, so a throw leaves the two areas as they
    // were.
    if (!std::isfinite(gain) || !std::isfinite(loss))
        throw SolverSpace::SolverTextError(
            "A conductor of the axisymmetric AC problem runs along the axis: a current "
            "density that falls as 1 / r cannot carry its current there. Keep such "
            "conductors off the axis.");
    if (left.conductorArea != nullptr) *left.conductorArea += gain;
    if (right.conductorArea != nullptr) *right.conductorArea -= loss;
}

}  // namespace SolverSpaceEddy
