#pragma once
// Boundary and source assembly of the scalar-potential solvers: the terms of
// model edges and vertices (prescribed values, surface sources, convection
// and radiation, floating edges, point sources) and the cross-sections of
// conductors from their boundary edges.
//
// The record operations are members of the solver and its blocks
// (Solver::AssembleEdge, Solver::AssembleVertex,
// SolverBlock::DropFixedBoundaryCouplings, defined in boundary_assembly.cpp).
// They run after the swap of the two diagonals: `diagonal` is then the
// preconditioner diagonal and `secondDiagonal` the operator diagonal of a
// skeleton unknown, and the chain couplings along an edge are
// `nextCouplingApprox` (preconditioner) and `nextCouplingTrue` (operator).
//
// The per-segment terms are pure functions (namespace BoundaryTerms) so that
// they can be checked alone. A segment joins node s(j-1) to node s(j); l is
// its length.

namespace SolverSpace {

class Solver;
struct SolverBlock;
struct SolverEdge;

namespace BoundaryTerms {

// Shares of a surface source that varies linearly from v0 at s(j-1) to v1 at
// s(j): the integrals of v N ds (plane: s(j-1) gets l (v1 / 6 + v0 / 3)) or,
// radius-weighted for axisymmetric non-magnetic problems, of v r N ds with
// the products r v interpolated linearly (r0, r1 the radii).
struct SegmentPair {
    double first = 0.0;   // to s(j-1)
    double second = 0.0;  // to s(j)
};
SegmentPair SurfaceSourceShares(double length, double v0, double v1, double r0, double r1,
                                bool radiusWeighted);

// Convection with coefficient alpha toward the ambient value t0 over a
// segment of weighted length D (l, times the mean radius in axisymmetric
// problems): diagonal F = D alpha / 3 at both ends, coupling F / 2, right
// side 1.5 F t0 = D alpha t0 / 2 at both ends (value form).
struct ConvectionTerms {
    double diagonal = 0.0;
    double coupling = 0.0;
    double rightSide = 0.0;
};
ConvectionTerms Convection(double weightedLength, double alpha, double t0);

// Residual form of the same terms at the current end values tq (at s(j-1))
// and tr (at s(j)): right sides F (1.5 t0 - (tr / 2 + tq)) and
// F (1.5 t0 - (tq / 2 + tr)); zero when both ends are at t0.
SegmentPair ConvectionResidual(double weightedLength, double alpha, double t0, double tq,
                               double tr);

// Radiation beta (Tr^4 - T^4) over a segment of weighted length D with T
// linear from q (at s(j-1)) to r (at s(j)): the exact integrals against the
// segment's shape functions (right sides) and their derivatives (diagonals
// and coupling). q = r = 0 is replaced by q = r = 1.
struct RadiationTerms {
    double diagonalFirst = 0.0;
    double diagonalSecond = 0.0;
    double coupling = 0.0;
    double rightSideFirst = 0.0;
    double rightSideSecond = 0.0;
};
RadiationTerms Radiation(double weightedLength, double beta, double tr, double q, double r);

// The starting temperature of a radiating edge on the first pass: 1100 when
// Tr^4 < 1e12 (Tr below 1000), else 1.1 Tr.
double RadiationStartTemperature(double tr);

// Section shares of one segment from (x0, y0) to (x1, y1): h, its share of
// the shoelace area, and H, the boundary form of the area integral of 1/r
// (H = x0 - x1 on a segment of constant radius, else
// ln(y1 / y0) 2 h / (y1 - y0) with the logarithm taken of the f32 ratio and
// rounded to f32). Summed over a closed loop the H give the integral of 1/r
// over the enclosed area.
struct SectionShares {
    double area = 0.0;           // h
    double inverseRadius = 0.0;  // H
};
SectionShares SegmentSection(float x0, float y0, float x1, float y1);

}  // namespace BoundaryTerms

// Zeroes every coupling of the block's fixed boundary copies. In the value
// form (linear family) each neighbour's right side first loses the coupling
// times the copy's prescribed value (`work`); the residual form (nonlinear
// family) only drops them. SolverBlock::DropFixedBoundaryCouplings is the
// value form.
void DropFixedBoundaryCouplings(SolverBlock& block, bool valueForm);

// Conductor sections from the boundary edges, on the first pass of a steady
// problem or of the first time step: adds the edge's segment shares to the
// conductor records of the blocks on its two sides (the tip-0 side adds, the
// tip-1 side subtracts). Called for every active edge once its inner nodes
// have their coordinates.
void AccumulateEdgeSections(Solver& solver, SolverEdge& edge);
// After all edges: every series conductor adds 1 / section to its label's
// sum of reciprocal sections (a conductor without area adds nothing).
void FinishConductorSections(Solver& solver);

}  // namespace SolverSpace
