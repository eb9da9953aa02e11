#pragma once
// Conductor areas measured along the edges that bound a conductor.
//
// A conductor of prescribed total current whose current spreads uniformly
// needs its area; one whose current follows a loop voltage in the
// axisymmetric class (density proportional to 1 / r) needs the integral of
// dA / r over its cross-section. Both are boundary integrals: every edge
// between two different conductors adds its share to the conductor on its
// left and takes it from the one on its right, so the sums over a closed
// boundary are the conductor's integrals whatever point the shares are
// taken from.
//
// Shares of a straight segment from a to b (summed along a polyline):
// - area: the shoelace term (a.x b.y - b.x a.y) / 2;
// - integral of dA / r: the integral of -ln(r) dx along the segment (Green's
//   theorem with P = -ln r), which is finite whenever one end lies off the
//   axis: a conductor that touches the axis in a corner has a finite
//   integral, and gets it. Only a segment lying on the axis (both radii 0,
//   dx != 0) has an infinite share: a 1 / r current density cannot carry a
//   finite current in a conductor that runs along the axis.

#include <cstddef>
#include <cstdint>

#include "base/geometry.h"
#include "solver/ac/ac_records.h"

namespace SolverSpaceEddy {

struct EdgeAreaShare {
    double area = 0.0;
    double areaByRadius = 0.0;  // integral of dA / r (axisymmetric class); infinite along the axis
};

// The shares of the polyline points[0] .. points[count - 1].
EdgeAreaShare EdgeAreaIntegrals(const FloatPoint* points, std::size_t count, bool axisymmetric);

// One side of an edge: the flags of the block there (AcBlockFlags) and its
// conductor (identity and area), or null when the side has no conductor.
struct EdgeConductorSide {
    uint16_t blockFlags = 0;
    const void* conductor = nullptr;  // compared only: which conductor record
    double* conductorArea = nullptr;
};

// Adds the edge's shares to the conductors on its two sides: `left` is the
// block whose boundary loop runs along the edge (its start vertex to its
// end vertex, through the chain nodes), `right` the other. Nothing happens
// when both sides have the same conductor record, or when neither is a
// conductor that measures its area along edges (flag 0x100, or a conductor
// without 0x40). A side gains (left) or loses (right) the integral of
// dA / r when its block has 0x100 or has 0x80 without 0x40, and the plain
// area when it has 0x20 without 0x40 and 0x80; the integral of dA / r is
// used in the axisymmetric class when either block has 0x80 or 0x100, the
// plain area otherwise. An infinite integral (a conductor along the axis)
// fails with a text (SolverSpace::SolverTextError).
void AddEdgeConductorAreas(const SolverEdge& edge, const EdgeConductorSide& left,
                           const EdgeConductorSide& right, bool axisymmetric);

}  // namespace SolverSpaceEddy
