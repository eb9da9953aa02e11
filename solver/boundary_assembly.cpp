// Boundary and source assembly of the scalar-potential solvers.

#include "solver/boundary_assembly.h"

#include <cmath>
#include <cstddef>

#include "base/math_constants.h"
#include "solver/element_assembly.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace BoundaryTerms {

// Integrates a source that varies linearly along the segment against the two end shape functions,
// so each end takes a third of its own value and a sixth of the other's. With length 6, v0 = 1 and
// v1 = 2 the shares are 4 and 5, together length times the mean value. Radius weighting multiplies
// the end values first, so the product of value and radius is what varies linearly.
SegmentPair SurfaceSourceShares(double length, double v0, double v1, double r0, double r1,
                                bool radiusWeighted) {
    if (radiusWeighted) {
        v0 *= r0;
        v1 *= r1;
    }
    return SegmentPair{length * (v1 / 6.0 + v0 / 3.0), length * (v1 / 3.0 + v0 / 6.0)};
}

// The 2:1 ratio of diagonal to coupling comes from linear shape functions. With weightedLength *
// alpha = 6 and t0 = 20 this gives diagonal 2, coupling 1 and right side 60; a row with both ends
// at 20 yields 3 * 20 = 60, so the ambient temperature solves it exactly.
ConvectionTerms Convection(double weightedLength, double alpha, double t0) {
    const double f = weightedLength * alpha / 3.0;
    return ConvectionTerms{f, f / 2.0, 1.5 * f * t0};
}

// Right side of Convection() minus its matrix applied to the current end temperatures, tq at the
// first end and tr at the second. Both parts vanish when tq = tr = t0. The factors must stay in
// step with Convection(), or the iteration would settle on a different solution.
SegmentPair ConvectionResidual(double weightedLength, double alpha, double t0, double tq,
                               double tr) {
    const double f = weightedLength * alpha / 3.0;
    return SegmentPair{f * (1.5 * t0 - (tr / 2.0 + tq)), f * (1.5 * t0 - (tq / 2.0 + tr))};
}

// Newton linearisation of beta * (tr^4 - T^4) with T linear between q and r: the matrix terms
// integrate 4 * T^3 and the right sides hold the remaining imbalance. For q = r = T they reduce to
// 40 * s * T^3 on the diagonals, 20 * s * T^3 as coupling and 15 * s * (tr^4 - T^4) on the right,
// which is zero at T = tr.
RadiationTerms Radiation(double weightedLength, double beta, double tr, double q, double r) {
    RadiationTerms t;
    // With both temperatures zero every T^3 term would vanish and radiation would add nothing to
    // the matrix, so a small nonzero pair stands in.
    if (q == 0.0 && r == 0.0) q = r = 1.0;
    const double p4 = tr * tr * tr * tr;
    const double s = weightedLength * beta / 30.0;
    const double q2 = q * q, r2 = r * r;
    t.diagonalFirst = s * (q2 * (12.0 * r + 20.0 * q) + r2 * (6.0 * q + 2.0 * r));
    t.diagonalSecond = s * (r2 * (20.0 * r + 12.0 * q) + q2 * (2.0 * q + 6.0 * r));
    t.coupling = s * (q2 * (6.0 * r + 4.0 * q) + r2 * (6.0 * q + 4.0 * r));
    t.rightSideFirst =
        s * (15.0 * p4 - q2 * (4.0 * q * r + 5.0 * q2 + 3.0 * r2) - r2 * (r2 + 2.0 * q * r));
    t.rightSideSecond =
        s * (15.0 * p4 - r2 * (4.0 * q * r + 5.0 * r2 + 3.0 * q2) - q2 * (q2 + 2.0 * q * r));
    return t;
}

// Ten percent above the radiating temperature, but at least 1100. The limit 1e12 is 1000^4, so
// both branches meet at 1100 there; 300 gives 1100 and 1200 gives 1320.
double RadiationStartTemperature(double tr) {
    const double p4 = tr * tr * tr * tr;
    return p4 < 1e12 ? 1100.0 : 1.1 * std::sqrt(std::sqrt(p4));
}

// Contributions to contour integrals, meaningful only when summed around a closed outline. The
// area share is the signed triangle spanned with the origin; the other share sums to the integral
// of 1/y over the enclosed area. For the square x 0..1, y 1..2 run counterclockwise the latter
// shares are -1, ln 2, 1 and 0, giving ln 2.
SectionShares SegmentSection(float x0, float y0, float x1, float y1) {
    SectionShares s;
    s.area = (static_cast<double>(y1) * x0 - static_cast<double>(y0) * x1) / 2.0;
    // A constant y would make the logarithm form 0/0; this is its limit. The sloped form leaves
    // out the term x1 - x0, which cancels around a closed outline, so the level case must carry x0
    // - x1 rather than zero.
    if (y1 == y0) {
        s.inverseRadius = static_cast<double>(x0) - x1;
    } else {
        const float ratio = y1 / y0;
        const float logarithm = static_cast<float>(std::log(ratio));
        s.inverseRadius = logarithm * 2.0 * s.area / (static_cast<double>(y1) - y0);
    }
    return s;
}

}  // namespace BoundaryTerms

namespace {

// Copies the head and the skeleton extension (up to `product`).
void CopySkeleton(SolverSkeletonUnknown& to, const SolverSkeletonUnknown& from) { to = from; }

float SegmentLengthCoordinate(float a, float b) {
    return static_cast<float>(static_cast<double>(b) - a);
}

}  // namespace

// Adds the edge's boundary terms to the rows of its inner nodes and both end vertices. The order
// matters: sources and convection first, then the folding of a floating edge, then the removal of
// couplings to fixed ends, since the later steps consume the couplings the earlier ones build up.
// The write-back to the vertices comes last.
void Solver::AssembleEdge(SolverEdge& edge) {
    const int n = edge.innerCount;
    if (edge.innerNodes == nullptr) edge.AllocateInnerNodes();
    // Each inner row becomes 1 * unknown = work. Returning here leaves the end vertices and the
    // edge's start coupling untouched.
    if ((edge.flags & EdgeFlags::kPrescribed) != 0) {
        for (int i = 0; i < n; ++i) {
            SolverEdgeNode& node = edge.Inner(i);
            node.rightSide = node.work;
            node.diagonal = 1.0;
            node.secondDiagonal = 0.0;
        }
        return;
    }
    SolverVertex& vertexA = *edge.StartVertex();
    SolverVertex& vertexB = *edge.EndVertex();
    const bool closed = &vertexA == &vertexB;
    // Taken before any write-back: on a closed edge vertexB is vertexA, and its old sums are
    // needed later to isolate what the end copy received.
    const SolverSkeletonUnknown originalB = vertexB;

    // The chain s(-1) = A, s(0) .. s(n-1) = inner nodes, s(n) = B. The end
    // vertices are worked on as copies here and written back at the end;
    // the copies' fields beyond the skeleton part are set before they are
    // read, so they need no place beside the inner nodes.
    SolverEdgeNode a{};
    SolverEdgeNode b{};
    // With no inner nodes s(-1) is A and s(0) is B, so the loops over j = 0..n still visit the
    // single segment between them.
    const auto s = [&](int j) -> SolverEdgeNode& {
        return j < 0 ? a : j == n ? b : edge.Inner(j);
    };
    CopySkeleton(a, vertexA);
    CopySkeleton(b, vertexB);
    // A coupling is stored at the start node of its segment. The one of the first segment is kept
    // on the edge instead of the vertex, so it is loaded here and stored back at the end.
    a.nextCouplingApprox = edge.startCouplingApprox;
    a.nextCouplingTrue = edge.startCouplingTrue;

    const bool axisymmetric = setup.IsAxisymmetric();
    const double time = AssemblyState::CurrentTime(*this);
    const EdgeData* const data = edge.edgeData;

    if ((edge.flags & EdgeFlags::kSurfaceSource) != 0 && data != nullptr) {
        const bool radiusWeighted = axisymmetric && !setup.IsMagnetic();
        // The source is sampled at the nodes and each sample serves two segments, as the end of
        // one and the start of the next.
        double previous = data->sourceItem.ValueAt(time, a.x, a.y, kNotGiven);
        for (int j = 0; j <= n; ++j) {
            SolverEdgeNode& from = s(j - 1);
            SolverEdgeNode& to = s(j);
            const double v = data->sourceItem.ValueAt(time, to.x, to.y, kNotGiven);
            const double length =
                std::hypot(static_cast<double>(SegmentLengthCoordinate(from.x, to.x)),
                           static_cast<double>(SegmentLengthCoordinate(from.y, to.y)));
            const auto shares = BoundaryTerms::SurfaceSourceShares(length, previous, v, from.y,
                                                                   to.y, radiusWeighted);
            from.rightSide += shares.first;
            to.rightSide += shares.second;
            previous = v;
        }
    }

    if ((edge.flags & EdgeFlags::kConvection) != 0 && data != nullptr) {
        const bool nonlinear = setup.nonlinear;
        const bool startValues = nonlinear && AssemblyState::IsFirstPassOfSolve(*this);
        for (int j = 0; j <= n; ++j) {
            SolverEdgeNode& from = s(j - 1);
            SolverEdgeNode& to = s(j);
            const double length =
                std::hypot(static_cast<double>(SegmentLengthCoordinate(from.x, to.x)),
                           static_cast<double>(SegmentLengthCoordinate(from.y, to.y)));
            // Coefficients and temperatures are sampled once at the midpoint and taken as constant
            // over the segment, unlike the surface source, which varies between its nodes.
            const float midX = static_cast<float>((static_cast<double>(from.x) + to.x) / 2.0);
            const float midY = static_cast<float>((static_cast<double>(from.y) + to.y) / 2.0);
            const double alpha =
                data->convectionItem.coefficient.ValueAt(time, midX, midY, kNotGiven);
            const double ambient =
                data->convectionItem.temperature.ValueAt(time, midX, midY, kNotGiven);
            double weighted = length;
            // The mean radius turns length into a weight without the factor 2 pi: length 2 between
            // radii 1 and 3 counts as 4.
            if (axisymmetric) weighted *= (static_cast<double>(from.y) + to.y) / 2.0;
            const auto terms = BoundaryTerms::Convection(weighted, alpha, ambient);
            from.diagonal += terms.diagonal;
            to.diagonal += terms.diagonal;
            from.secondDiagonal += terms.diagonal;
            to.secondDiagonal += terms.diagonal;
            from.nextCouplingApprox += terms.coupling;
            from.nextCouplingTrue += terms.coupling;
            if (!nonlinear) {
                // The value form has no radiation term: radiation needs the
                // current temperatures.
                from.rightSide += terms.rightSide;
                to.rightSide += terms.rightSide;
                continue;
            }
            // In the nonlinear case the unknown is a correction to the current values, so the
            // right side takes the remaining imbalance instead of the full ambient term.
            const auto residual =
                BoundaryTerms::ConvectionResidual(weighted, alpha, ambient, from.value, to.value);
            from.rightSide += residual.first;
            to.rightSide += residual.second;

            const double beta =
                data->radiationItem.coefficient.ValueAt(time, midX, midY, kNotGiven);
            const double radiant =
                data->radiationItem.temperature.ValueAt(time, midX, midY, kNotGiven);
            // Without radiation the current temperatures stay as they are, even on a first pass.
            if (beta == 0.0) continue;
            if (startValues) {
                // A first guess near radiating temperatures, where the
                // linearisation of T^4 is meaningful.
                from.value = to.value = BoundaryTerms::RadiationStartTemperature(radiant);
            }
            // Evaluated after the start values are set, so matrix and right side are linearised
            // about the same temperatures.
            const auto r = BoundaryTerms::Radiation(weighted, beta, radiant, from.value, to.value);
            from.diagonal += r.diagonalFirst;
            from.secondDiagonal += r.diagonalFirst;
            to.diagonal += r.diagonalSecond;
            to.secondDiagonal += r.diagonalSecond;
            from.nextCouplingApprox += r.coupling;
            from.nextCouplingTrue += r.coupling;
            from.rightSide += r.rightSideFirst;
            to.rightSide += r.rightSideSecond;
        }
    }

    if ((edge.flags & EdgeFlags::kFloating) != 0) {
        // One unknown for the whole edge, carried by A.
        a.diagonal += a.nextCouplingApprox;
        // Must precede the loop below, which clears these couplings.
        b.diagonal += s(n - 1).nextCouplingApprox;
        for (int j = 0; j <= n; ++j) {
            SolverEdgeNode& from = s(j - 1);
            SolverEdgeNode& to = s(j);
            from.nextCouplingApprox = 0.0;
            // Equal values along the edge let each coupling act like a diagonal entry, so it is
            // added to the rows at both of its ends. A convecting segment with diagonals 2 and
            // coupling 1 gives 3 + 3 = 6, its full weightedLength * alpha.
            from.secondDiagonal += from.nextCouplingTrue;
            to.secondDiagonal += from.nextCouplingTrue;
            from.nextCouplingTrue = 0.0;
        }
        for (int i = 0; i < n; ++i) {
            SolverEdgeNode& node = s(i);
            // The row sums of the inner nodes move into A's row; the nodes are then cleared so
            // that nothing is counted twice.
            a.secondDiagonal += node.secondDiagonal;
            a.rightSide += node.rightSide;
            node.diagonal = 0.0;
            node.secondDiagonal = 0.0;
            node.rightSide = 0.0;
        }
    }

    // Couplings to prescribed end values are dropped; the value form first
    // moves them to the right side, the residual form keeps the prescribed
    // value in place of any start value set above.
    if (vertexA.fixed != 0) {
        if (setup.nonlinear) {
            // vertexA still holds its value from before this call, because the copies have not
            // been written back yet.
            a.value = vertexA.value;
        } else {
            // The known product of coupling and value leaves the matrix: coupling -2 and value 10
            // add 20 to the neighbour's right side. Without inner nodes that neighbour is B's
            // copy.
            s(0).rightSide -= vertexA.work * a.nextCouplingTrue;
        }
        a.nextCouplingApprox = 0.0;
        a.nextCouplingTrue = 0.0;
    }
    if (vertexB.fixed != 0) {
        // The coupling to B sits on the node before it, which is A's copy when there are no inner
        // nodes. If A is fixed too, that coupling is already zero and nothing moves twice.
        SolverEdgeNode& last = s(n - 1);
        if (setup.nonlinear) {
            b.value = vertexB.value;
        } else {
            last.rightSide -= vertexB.work * last.nextCouplingTrue;
        }
        last.nextCouplingApprox = 0.0;
        last.nextCouplingTrue = 0.0;
    }

    CopySkeleton(vertexA, a);
    if (closed) {
        // Both ends are one vertex: add what the end copy received.
        vertexA.diagonal += b.diagonal - originalB.diagonal;
        // Both copies began with the same sums, so only the difference may be added. If the vertex
        // held 5, A's copy reached 7 and B's copy 8, the result is 7 + 3 = 10.
        vertexA.secondDiagonal += b.secondDiagonal - originalB.secondDiagonal;
        vertexA.rightSide += b.rightSide - originalB.rightSide;
    } else {
        CopySkeleton(vertexB, b);
    }
    // Stored after the floating and fixed-end steps, so a coupling they cleared stays cleared on
    // the edge.
    edge.startCouplingApprox = a.nextCouplingApprox;
    edge.startCouplingTrue = a.nextCouplingTrue;
}

// A fixed vertex gets the row 1 * unknown = work, and a point source on it is ignored. Otherwise
// the source is added to what the right side already holds.
void Solver::AssembleVertex(SolverVertex& vertex) {
    if (vertex.fixed != 0) {
        vertex.rightSide = vertex.work;
        vertex.diagonal = 1.0;
        vertex.secondDiagonal = 0.0;
        return;
    }
    if ((vertex.flags & VertexFlags::kPointSource) == 0 || vertex.vertexData == nullptr) return;
    const double value = vertex.vertexData->sourceItem.ValueAt(AssemblyState::CurrentTime(*this),
                                                               vertex.x, vertex.y, kNotGiven);
    // The segment terms weight by radius alone, without 2 pi, so a point source is divided by 2 pi
    // to match their scale.
    const double divisor = setup.IsAxisymmetric() && !setup.IsMagnetic() ? kTwoPi : 1.0;
    vertex.rightSide += value / divisor;
}

void SolverBlock::DropFixedBoundaryCouplings() {
    // The qualified name is needed: inside the member, the plain name would find the member itself
    // and hide the free function.
    SolverSpace::DropFixedBoundaryCouplings(*this, true);
}

// Removes the mesh couplings of the fixed boundary copies by walking the ring of half-links at
// each one. With valueForm the known product goes to the right side of the linked unknown first;
// without it the couplings are just zeroed.
void DropFixedBoundaryCouplings(SolverBlock& block, bool valueForm) {
    // A ring holds at most one half-link per mesh edge of the block.
    const std::size_t limit = 2 * std::size_t{block.meshEdgeCount} + 2;
    for (std::size_t k = 0; k < block.boundaryCount; ++k) {
        SolverEdgeNode& copy = block.boundaryCopies[k];
        if (copy.fixed == 0) continue;
        miHalfLink* const tail = copy.couplingTail;
        if (tail == nullptr) continue;
        miHalfLink* link = tail;
        std::size_t steps = 0;
        do {
            miEdge* const item = miEdge::Of(link);
            if (valueForm && link->unknown != nullptr) {
                link->unknown->rightSide -= item->value * copy.work;
            }
            // Clearing the shared edge value also ensures that an edge reached again from a second
            // fixed copy contributes nothing more.
            item->value = 0.0;
            // The walk ends on returning to the tail, on a null link or at the step limit, so an
            // unclosed or damaged ring cannot loop forever.
            link = link->next;
        } while (link != nullptr && link != tail && ++steps < limit);
    }
}

// Adds the edge's part of the outline integral to the conductors on its two sides. A section is
// complete only after all edges bounding the conductor have been visited.
void AccumulateEdgeSections(Solver& solver, SolverEdge& edge) {
    SolverBlock* const blockW = edge.tip[0].block;
    SolverBlock* const blockU = edge.tip[1].block;
    ConductorRecord* const conductorW = blockW != nullptr ? blockW->conductor : nullptr;
    ConductorRecord* const conductorU = blockU != nullptr ? blockU->conductor : nullptr;
    // An edge inside one conductor, or between two sides without any, is not part of an outline;
    // its two contributions would cancel.
    if (conductorW == conductorU) return;
    const auto has = [](const SolverBlock* block, uint16_t flag) {
        return block != nullptr && (block->flags & flag) != 0;
    };
    const bool wanted = (conductorW != nullptr && !has(blockW, BlockFlags::kPrescribedCurrent)) ||
                        (conductorU != nullptr && !has(blockU, BlockFlags::kPrescribedCurrent)) ||
                        has(blockW, BlockFlags::kSourceByRadius) ||
                        has(blockU, BlockFlags::kSourceByRadius);
    if (!wanted) return;
    const bool inverseRadius =
        solver.setup.IsAxisymmetric() &&
        (has(blockW, BlockFlags::kSeriesConductor) || has(blockU, BlockFlags::kSeriesConductor) ||
         has(blockW, BlockFlags::kSourceByRadius) || has(blockU, BlockFlags::kSourceByRadius));

    // Which measure a side's conductor takes: the 1/r form H, the plain area
    // h, or nothing. A side takes one measure at most.
    enum class Measure { None, Area, InverseRadius };
    // A block with a source by radius is measured even under prescribed current; otherwise
    // prescribed current rules out a measure. Total current without a series conductor takes the
    // plain area, even in axisymmetric problems.
    const auto measureOf = [&](const SolverBlock* block) {
        if (has(block, BlockFlags::kSourceByRadius) ||
            (!has(block, BlockFlags::kPrescribedCurrent) &&
             has(block, BlockFlags::kSeriesConductor))) {
            return inverseRadius ? Measure::InverseRadius : Measure::Area;
        }
        if (has(block, BlockFlags::kTotalCurrent) && !has(block, BlockFlags::kPrescribedCurrent) &&
            !has(block, BlockFlags::kSeriesConductor)) {
            return Measure::Area;
        }
        return Measure::None;
    };
    const Measure measureW = conductorW != nullptr ? measureOf(blockW) : Measure::None;
    const Measure measureU = conductorU != nullptr ? measureOf(blockU) : Measure::None;
    if (measureW == Measure::None && measureU == Measure::None) return;

    const int n = edge.innerCount;
    const SolverVertex& start = *edge.StartVertex();
    const SolverVertex& end = *edge.EndVertex();
    float x0 = start.x, y0 = start.y;
    for (int j = 0; j <= n; ++j) {
        const SolverUnknown& next = j < n ? static_cast<const SolverUnknown&>(edge.Inner(j))
                                          : static_cast<const SolverUnknown&>(end);
        const auto shares = BoundaryTerms::SegmentSection(x0, y0, next.x, next.y);
        const auto pick = [&](Measure m) {
            return m == Measure::InverseRadius ? shares.inverseRadius
                                               : (m == Measure::Area ? shares.area : 0.0);
        };
        // The two sides see the edge in opposite directions, hence the opposite signs. A measure
        // other than None implies a conductor that is not null.
        if (measureW != Measure::None) conductorW->section += pick(measureW);
        if (measureU != Measure::None) conductorU->section -= pick(measureU);
        x0 = next.x;
        y0 = next.y;
    }
}

// Run after the edge sections are accumulated. Each call adds to the label's sum again, so it
// belongs once after each accumulation.
void FinishConductorSections(Solver& solver) {
    for (ConductorRecord& conductor : solver.conductors) {
        if ((conductor.flags & ConductorRecord::kSeries) == 0 || conductor.label == nullptr)
            continue;
        // Several series conductors may share a label: sections 2 and 4 add 0.5 + 0.25 = 0.75. A
        // zero section is passed over to avoid dividing by zero.
        if (conductor.section != 0.0) conductor.label->inverseSectionSum += 1.0 / conductor.section;
    }
}

}  // namespace SolverSpace
