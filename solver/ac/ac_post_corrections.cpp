// The interface and boundary corrections of ACPostSolveStage: the rules of
// the scalar stage (solver/field_fit.h) applied to the real and the
// imaginary field alike, with the complex surface source as the jump.

#include <cmath>
#include <vector>

#include "base/geometry.h"
#include "base/tensor.h"
#include "solver/ac/ac_post_stage_impl.h"

namespace SolverSpaceEddy {

using SolverSpace::ApplyJumpIfClose;
using SolverSpace::AverageIfClose;
using SolverSpace::FieldVector;
using SolverSpace::MakeSideTransform;
using SolverSpace::MaterialTensor;
using SolverSpace::Normalized;
using SolverSpace::SideTransform;

namespace {

// Transformed components of both parts of a field: [0] real, [1] imaginary.
struct Components {
    // The second index selects the component across or along the interface. ContinuityIndex and
    // JumpIndex say which of the two is which for the current field kind, so code here must not
    // assume a fixed slot.
    double part[2][2];
};

Components Apply(const SideTransform& t, const ComplexField& f) {
    Components c;
    t.Apply(f.re, c.part[0]);
    t.Apply(f.im, c.part[1]);
    return c;
}

ComplexField Back(const SideTransform& t, const Components& c) {
    return ComplexField{t.Back(c.part[0]), t.Back(c.part[1])};
}

double Part(Complex z, int p) { return p == 0 ? z.real() : z.imag(); }

}  // namespace

MaterialTensor ACPostSolveStage::Impl::TensorAt(const Area* area, float x, float y) const {
    MaterialTensor t;
    if (area == nullptr || area->material == nullptr) return t;
    const AcPostMaterial& m = *area->material;
    // Kind 8 balances the conduction current (the conductivities), kind 6
    // the field strength (the reluctivities).
    const float* c = kind == 8 ? m.second : m.tensor;
    t.xx = c[0];
    t.yy = c[1];
    // Polar tensors give their two values along the radial and angular directions, so they are
    // turned into x and y at this very point, which can add an xy term. With equal values the
    // tensor looks the same in any frame and the turn is skipped.
    if ((m.flags & AcPostMaterial::kPolar) && c[0] != c[1]) {
        const SymTensor2F turned =
            RotateTensor(SymTensor2F{c[0], c[1], 0.0f}, FloatPoint{x, y}, -1);
        t.xx = turned.xx;
        t.yy = turned.yy;
        t.xy = turned.xy;
    }
    return t;
}

// A tip is twice the edge index plus the end: tip 7 is the end of edge 3, and tip ^ 1 gives its
// start, tip 6. The result points away from the tip's vertex into the edge and is not normalised,
// so callers scale it themselves.
FloatPoint ACPostSolveStage::Impl::EdgeDirectionAtTip(int32_t tip) const {
    const auto e = static_cast<std::size_t>(tip / 2);
    const ModelSpace::ModelTopology::Edge& record = topology.Edges()[e];
    const FloatPoint from = VertexAt(TipVertex(tip));
    if (record.Straight()) {
        const FloatPoint to = VertexAt(TipVertex(tip ^ 1));
        return FloatPoint{to.x - from.x, to.y - from.y};
    }
    // Arcs run counterclockwise around their centre from start to end.
    const float rx = from.x - record.centreX;
    const float ry = from.y - record.centreY;
    // At the end tip the tangent is reversed so that it still leaves the vertex. With the centre
    // at the origin, a start at (1, 0) gives (0, 1), and an end at (0, 1) gives (1, 0), back along
    // the arc.
    return tip % 2 == 0 ? FloatPoint{-ry, rx} : FloatPoint{ry, -rx};
}

FieldVector ACPostSolveStage::Impl::EdgeNormal(std::size_t edge, float x, float y) const {
    const ModelSpace::ModelTopology::Edge& record = topology.Edges()[edge];
    if (record.Straight()) {
        const FloatPoint a = VertexAt(topology.TipVertex()[2 * edge]);
        const FloatPoint b = VertexAt(topology.TipVertex()[2 * edge + 1]);
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        // Side 0 lies left of the edge's direction: the normal points right.
        return Normalized(dy, -dx);
    }
    // Arcs run counterclockwise, so the centre lies on their left and the outward radius points
    // right, the same side convention as for straight edges. Only arcs depend on x and y.
    return Normalized(static_cast<double>(x) - record.centreX,
                      static_cast<double>(y) - record.centreY);
}

// True only when the potential does not vary along the edge, which lets callers set the continuous
// component to zero. PrescribesPotential is wider: it also accepts prescribed values that vary.
bool ACPostSolveStage::Impl::HasConstantPotential(const Edge& edge) const {
    if (edge.conditionFlags & AcPostCondition::kConstant) return true;
    if (!(edge.conditionFlags & AcPostCondition::kPrescribed)) return false;
    if (edge.condition == nullptr) return true;  // the axis
    return edge.condition->constantValue;
}

bool ACPostSolveStage::Impl::PrescribesPotential(const Edge& edge) const {
    return (edge.conditionFlags & (AcPostCondition::kPrescribed | AcPostCondition::kConstant)) != 0;
}

Complex ACPostSolveStage::Impl::SourceAt(const Edge& edge, float x, float y) const {
    if (edge.condition == nullptr || !(edge.conditionFlags & AcPostCondition::kSurfaceSource))
        return Complex{};
    return edge.condition->SourceAt(x, y);
}

bool ACPostSolveStage::Impl::BesideNonConducting(std::size_t edge) const {
    if (kind != 8) return false;
    for (int s = 0; s < 2; ++s) {
        const Area* area = ActiveArea(TipArea(2 * static_cast<int32_t>(edge) + s));
        if (area != nullptr && area->material->NonConducting()) return true;
    }
    return false;
}

bool ACPostSolveStage::Impl::AroundNonConducting(const std::vector<int32_t>& ring) const {
    if (kind != 8) return false;
    for (const int32_t tip : ring) {
        const Area* area = ActiveArea(TipArea(tip));
        if (area != nullptr && area->material->NonConducting()) return true;
    }
    return false;
}

// Works on the inner nodes only; vertices go through CorrectVertexNode. Each node's two side
// fields are split into components by the edge normal, corrected for the real and imaginary part
// separately, and turned back.
void ACPostSolveStage::Impl::CorrectEdgeNodes(std::size_t e) {
    Edge& edge = edges[e];
    if (BesideNonConducting(e)) return;
    const bool magnetic = fit.magnetic;
    const int ci = SolverSpace::ContinuityIndex(magnetic);
    const int ji = SolverSpace::JumpIndex(magnetic);
    const bool zero = HasConstantPotential(edge);
    // The no-correction flag does not stop an edge of constant potential: its zero component is
    // still imposed below.
    if (!zero && (edge.conditionFlags & AcPostCondition::kNoCorrection)) return;
    // A prescribed potential that varies along a boundary drives a current
    // through it that the fit already carries; the boundary's source value
    // (0) would wipe it out, so such nodes keep their fit.
    if (!zero && !edge.trueInterface && PrescribesPotential(edge)) return;
    const int32_t tip0 = 2 * static_cast<int32_t>(e);
    const Area* a0 = ActiveArea(TipArea(tip0));
    const Area* a1 = ActiveArea(TipArea(tip0 + 1));
    const bool active0 = a0 != nullptr;
    // With one side inactive, the active side's tensor serves both transforms, so the two fields
    // of a boundary node are handled with the same material.
    const Area* side0 = active0 ? a0 : a1;
    const Area* side1 = a1 != nullptr ? a1 : a0;
    for (EdgeNode& node : edge.inner) {
        const FieldVector n = EdgeNormal(e, node.x, node.y);
        const SideTransform t0 = MakeSideTransform(n, TensorAt(side0, node.x, node.y), magnetic);
        const SideTransform t1 = MakeSideTransform(n, TensorAt(side1, node.x, node.y), magnetic);
        // Both transforms are checked before anything is written, so a node is corrected on both
        // sides or keeps both fitted fields.
        if (!t0.valid || !t1.valid) continue;
        Components c0 = Apply(t0, node.field[0]);
        Components c1 = Apply(t1, node.field[1]);
        const Complex jump = SourceAt(edge, node.x, node.y);
        for (int p = 0; p < 2; ++p) {
            if (zero) {
                c0.part[p][ci] = c1.part[p][ci] = 0.0;
            } else if (edge.trueInterface) {
                AverageIfClose(ci, c0.part[p], c1.part[p]);
                ApplyJumpIfClose(ji, c0.part[p], c1.part[p], Part(jump, p));
            } else {
                // The normal points from side 0 to side 1. It leaves the region when side 0 is
                // active and enters it when only side 1 is, hence the change of sign: a source of
                // 2 gives -2 in the first case and 2 in the second.
                const double v = active0 ? -Part(jump, p) : Part(jump, p);
                c0.part[p][ji] = c1.part[p][ji] = v;
            }
        }
        node.field[0] = Back(t0, c0);
        node.field[1] = Back(t1, c1);
    }
}

void ACPostSolveStage::Impl::CorrectVertexNode(std::size_t v) {
    const Vertex& vertex = vertices[v];
    if (vertex.pointSource) return;
    const std::vector<int32_t> ring = Ring(vertex.ring);
    if (AroundNonConducting(ring)) return;
    const bool magnetic = fit.magnetic;
    const int ci = SolverSpace::ContinuityIndex(magnetic);
    const int ji = SolverSpace::JumpIndex(magnetic);
    const std::size_t n = ring.size();
    const FloatPoint at = VertexAt(static_cast<int32_t>(v));
    const bool onAxis = axisMagnetic && at.y == 0.0f;
    // Indices wrap around the ring, so callers may pass i + n - 1 for the previous sector; plain i
    // - 1 would underflow at i = 0. TipArea of ring[i] is the sector between ring[i - 1] and
    // ring[i].
    const auto active = [&](std::size_t i) { return AreaActive(TipArea(ring[i % n])); };

    if (vertex.outer && !vertex.interface) {
        // One gap only: the run of inactive regions from ring[first] to
        // ring[last]; its boundary edges are the tip before it and its last.
        int gaps = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Counts the changes from active to inactive. A ring that is wholly active or wholly
            // inactive has none and is left alone, and the single change required below also
            // guarantees an active sector that ends the search for last.
            if (!active(i) && active(i + n - 1)) {
                ++gaps;
                first = i;
            }
        }
        if (gaps != 1) return;
        std::size_t last = first;
        while (!active(last + 1)) last = (last + 1) % n;
        // Example with four sectors, active, inactive, inactive, active: first is 1 and last is 2,
        // so the boundary tips are ring[0] and ring[2].
        const int32_t ta = ring[(first + n - 1) % n];
        const int32_t tb = ring[last];
        const FloatPoint ua = EdgeDirectionAtTip(ta);
        const FloatPoint ub = EdgeDirectionAtTip(tb);
        const double angle = SolverSpace::BoundaryAngle(ua, ub);
        if (!(angle > SolverSpace::kLowCorrectionAngle &&
              angle < SolverSpace::kHighCorrectionAngle))
            return;
        const FloatPoint da = UnitVector(ua);
        const FloatPoint db = UnitVector(ub);
        // The difference of the two unit directions, turned right, is a mean normal pointing into
        // the gap. For an active upper half plane, da = (1, 0) and db = (-1, 0) give (0, -1). This
        // outward direction is why the source is entered with a minus sign below.
        const FieldVector normal =
            Normalized(static_cast<double>(da.y) - db.y, -(static_cast<double>(da.x) - db.x));
        const Edge& ea = EdgeOf(ta);
        const Edge& eb = EdgeOf(tb);
        const SideTransform t =
            MakeSideTransform(normal, TensorAt(ActiveArea(TipArea(ta)), at.x, at.y), magnetic);
        if (!t.valid) return;
        // Without an interface one field stands for the whole ring: it is read from a single tip
        // here, and the corrected value is written to all the ring's tips.
        Components c = Apply(t, tipField[static_cast<std::size_t>(vertex.ring)]);
        const Complex jump = (SourceAt(ea, at.x, at.y) + SourceAt(eb, at.x, at.y)) / 2.0;
        const bool zero = onAxis || (HasConstantPotential(ea) && HasConstantPotential(eb));
        // The jump component is the flux through the boundary: known (the
        // surface source) only where neither edge fixes the potential.
        const bool setJump = !(ea.conditionFlags & AcPostCondition::kNoCorrection) &&
                             !(eb.conditionFlags & AcPostCondition::kNoCorrection) &&
                             !PrescribesPotential(ea) && !PrescribesPotential(eb);
        for (int p = 0; p < 2; ++p) {
            // Edges of constant potential rule out setJump, so both components can be imposed
            // together only at a vertex on the axis.
            if (zero) c.part[p][ci] = 0.0;
            if (setJump) c.part[p][ji] = -Part(jump, p);
        }
        const ComplexField corrected = Back(t, c);
        for (const int32_t tip : ring) tipField[static_cast<std::size_t>(tip)] = corrected;
        return;
    }
    if (!vertex.interface || vertex.outer) return;

    // Two nearly opposite interface edges.
    std::vector<std::size_t> where;
    std::vector<FloatPoint> directions;
    for (std::size_t i = 0; i < n; ++i) {
        if (EdgeOf(ring[i]).trueInterface) {
            where.push_back(i);
            directions.push_back(EdgeDirectionAtTip(ring[i]));
        }
    }
    // Exactly two interface edges are needed to form one normal and two sectors; a vertex where an
    // interface ends or three meet keeps its fit, as does one where the two edges form too sharp
    // an angle.
    if (where.size() != 2 ||
        !(SolverSpace::MinInterfaceAngle(directions) > SolverSpace::kLowCorrectionAngle))
        return;
    const int32_t e1 = ring[where[0]];
    const int32_t e2 = ring[where[1]];
    const Edge& edge1 = EdgeOf(e1);
    const Edge& edge2 = EdgeOf(e2);
    if ((edge1.conditionFlags | edge2.conditionFlags) & AcPostCondition::kNoCorrection) return;
    // Sector 1 runs clockwise from e1 to e2 (closed by e2), sector 0 from e2
    // to e1; the normal points into sector 1.
    const FloatPoint u1 = UnitVector(directions[0]);
    const FloatPoint u2 = UnitVector(directions[1]);
    const FieldVector normal =
        Normalized(static_cast<double>(u1.y) - u2.y, -(static_cast<double>(u1.x) - u2.x));
    // The tip e1 closes sector 0 and e2 closes sector 1, so the field and material of sector 0 are
    // taken at e1 and those of sector 1 at e2.
    const SideTransform t0 =
        MakeSideTransform(normal, TensorAt(ActiveArea(TipArea(e1)), at.x, at.y), magnetic);
    const SideTransform t1 =
        MakeSideTransform(normal, TensorAt(ActiveArea(TipArea(e2)), at.x, at.y), magnetic);
    if (!t0.valid || !t1.valid) return;
    Components c0 = Apply(t0, tipField[static_cast<std::size_t>(e1)]);
    Components c1 = Apply(t1, tipField[static_cast<std::size_t>(e2)]);
    const bool zero = onAxis || (HasConstantPotential(edge1) && HasConstantPotential(edge2));
    const Complex jump = (SourceAt(edge1, at.x, at.y) + SourceAt(edge2, at.x, at.y)) / 2.0;
    for (int p = 0; p < 2; ++p) {
        if (zero) {
            c0.part[p][ci] = c1.part[p][ci] = 0.0;
        } else {
            AverageIfClose(ci, c0.part[p], c1.part[p]);
            ApplyJumpIfClose(ji, c0.part[p], c1.part[p], Part(jump, p));
        }
    }
    const ComplexField field0 = Back(t0, c0);
    const ComplexField field1 = Back(t1, c1);
    // Starts just after e1 and ends on it, so each tip is written once. With n = 5 and interface
    // tips at 1 and 3, positions 2 and 3 get field1, and 4, 0 and 1 get field0. Tips of other
    // edges inside a sector take that sector's corrected field too.
    for (std::size_t j = 1; j <= n; ++j) {
        const std::size_t i = (where[0] + j) % n;
        // Tips after e1 up to e2 form sector 1; the rest, up to e1, sector 0.
        const bool inSector1 = j <= (where[1] + n - where[0]) % n;
        tipField[static_cast<std::size_t>(ring[i])] = inSector1 ? field1 : field0;
    }
}

}  // namespace SolverSpaceEddy
