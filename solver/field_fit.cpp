/*
 * Recovers the field vector at the nodes of a solved scalar-potential problem from the nodal
 * values, then adjusts it to meet the conditions at boundaries and interfaces. Each node gets a
 * distance-weighted least-squares gradient over its neighbours, held as five running sums so that
 * contributions from several areas can be added before anything is solved. RecoverAreaFields fills
 * the sums area by area and solves what one area settles alone; AddSharedSums merges any deferred
 * edge sums; RecoverNodeFields solves vertices and ordinary edge nodes, so it must follow both.
 * CorrectEdgeNodes and CorrectVertexNode then rewrite those fields in components normal and
 * tangential to the edge, and need the recovered fields as input.
 */
#include "solver/field_fit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/tensor.h"
#include "data/data_item.h"
#include "solver/parallel_chunks.h"
#include "solver/post_solve_stage.h"
#include "solver/sector_fit.h"

namespace SolverSpace {

// ---------------------------------------------------------------------------
// The fit.

void AddNeighbour(GradientSums& sums, FloatPoint node, double nodeValue, FloatPoint neighbour,
                  double neighbourValue) {
    const float dx = neighbour.x - node.x;
    const float dy = neighbour.y - node.y;
    // The products are formed in doubles from float differences. A neighbour that coincides with
    // the node has no direction and would divide by zero below, so it adds nothing.
    const double r2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (r2 == 0.0) return;
    // Each neighbour's squared residual is weighted by 1 / distance^3, so near neighbours
    // dominate. For an offset (3, 4) and a value difference of 10, d3 is 125 and the sums grow by
    // sxx 0.072, syy 0.128, sxy 0.096, sxv 0.24 and syv 0.32.
    const double d3 = r2 * std::sqrt(r2);
    const double dv = neighbourValue - nodeValue;
    sums.sxx += static_cast<double>(dx) * dx / d3;
    sums.syy += static_cast<double>(dy) * dy / d3;
    sums.sxy += static_cast<double>(dx) * dy / d3;
    sums.sxv += dx * dv / d3;
    sums.syv += dy * dv / d3;
}

GradientSums AccumulateGradientSums(FloatPoint node, double nodeValue,
                                    std::span<const FloatPoint> neighbours,
                                    std::span<const double> values) {
    GradientSums sums;
    // Surplus entries of the longer span are ignored, and empty spans leave the sums as
    // constructed, which IsSingularFit is there to catch.
    const std::size_t n = std::min(neighbours.size(), values.size());
    for (std::size_t i = 0; i < n; ++i)
        AddNeighbour(sums, node, nodeValue, neighbours[i], values[i]);
    return sums;
}

bool IsSingularFit(const GradientSums& sums) {
    // The determinant of the 2x2 normal equations is compared with the square of their trace, so
    // the test does not depend on the units of length. Neighbours on one line through the node
    // give d = 0: a single one at (1, 0) has sxx = 1, syy = 0. The comparisons are negated so that
    // a NaN counts as singular too.
    const double d = sums.syy * sums.sxx - sums.sxy * sums.sxy;
    const double scale = sums.sxx + sums.syy;
    return !(scale > 0.0) || !(d > 1e-12 * scale * scale) || !std::isfinite(d);
}

FieldVector SolveGradient(const GradientSums& sums, FitClass cls, float nodeY, double nodeValue) {
    FieldVector g;
    if (!IsSingularFit(sums)) {
        const double d = sums.syy * sums.sxx - sums.sxy * sums.sxy;
        // Cramer's rule with the sign turned: g is minus the gradient. Neighbours at (1, 0) and
        // (0, 1) with value differences 2 and 3 give d = 1 and g = (-2, -3).
        g.x = -(sums.sxv * sums.syy - sums.syv * sums.sxy) / d;
        g.y = -(sums.syv * sums.sxx - sums.sxv * sums.sxy) / d;
    }
    // Other kinds want minus the gradient itself; magnetic kinds go on to turn it into the curl of
    // the potential.
    if (!cls.magnetic) return g;
    double gy = g.y;
    // The axisymmetric curl has the extra term value / radius. On the axis that quotient tends to
    // the radial derivative, hence the doubling instead of a division by zero. The term is applied
    // even when the fit was singular and g was not solved.
    if (cls.axisymmetric) gy = nodeY == 0.0f ? 2.0 * gy : gy - nodeValue / nodeY;
    // With g minus the gradient, this is (dA/dy, -dA/dx) in a plane problem: the g = (-2, -3) of
    // the example above becomes (3, -2).
    return FieldVector{-gy, g.x};
}

// ---------------------------------------------------------------------------
// Tolerances.

bool RelativelyEqual(double a, double b) {
    // The bound is 0.1 % of the summed magnitudes, about 0.2 % of either value: 1000 and 1001
    // pass, 1000 and 1003 do not. The comparison is inclusive so that two zeros are equal; zero
    // and a nonzero number are not.
    return (std::fabs(a) + std::fabs(b)) * 0.001 >= std::fabs(a - b);
}

bool AverageIfClose(int index, double* a, double* b) {
    const double x = a[index], y = b[index];
    // The limit is 5 % of the summed magnitudes, roughly 10 % of one value. 100 and 110 differ by
    // 10, within 10.5, and both become 105; 100 and 120 stay as they are. Negating the test makes
    // a NaN fail and leaves both arrays untouched.
    if (!(std::fabs(x - y) <= (std::fabs(x) + std::fabs(y)) * 0.05)) return false;
    a[index] = b[index] = (x + y) / 2.0;
    return true;
}

bool ApplyJumpIfClose(int index, double* a, double* b, double jump) {
    const double x = a[index], y = b[index];
    // Both tests measure the same mismatch, but against the magnitudes on side b and on side a in
    // turn. Both must pass, because a jump that nearly cancels one side would make the relative
    // limit there far tighter than on the other.
    if (!(std::fabs(x + jump - y) <= (std::fabs(x + jump) + std::fabs(y)) * 0.05)) return false;
    if (!(std::fabs(x - (y - jump)) <= (std::fabs(x) + std::fabs(y - jump)) * 0.05)) return false;
    // The mean is kept and the jump split evenly, so that b - a equals the jump exactly up to
    // rounding. With a = 10, b = 16 and jump 5 the mismatch of 1 is within 1.55 and 1.05, the mean
    // is 13, and the results are 10.5 and 15.5.
    const double m = (x + y) / 2.0;
    a[index] = m - jump / 2.0;
    b[index] = m + jump / 2.0;
    return true;
}

// ---------------------------------------------------------------------------
// Angles.

double ClockwiseAngle(FloatPoint from, FloatPoint to) {
    const double dot = static_cast<double>(from.x) * to.x + static_cast<double>(from.y) * to.y;
    const double cross = static_cast<double>(from.x) * to.y - static_cast<double>(from.y) * to.x;
    // Both products vanish together only if one of the vectors is zero; such a pair has no angle
    // and is given 0.
    if (dot == 0.0 && cross == 0.0) return 0.0;
    // A positive cross product means that `to` lies counterclockwise of `from`, so its sign is
    // turned to measure clockwise.
    return PositiveAngle(dot, -cross);
}

// Counterclockwise angle from the first direction to the second, the opposite sense to
// ClockwiseAngle; the order of the arguments therefore matters.
double BoundaryAngle(FloatPoint first, FloatPoint second) {
    const FloatPoint a = UnitVector(first);
    const FloatPoint b = UnitVector(second);
    const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y;
    const double cross = static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    return PositiveAngle(dot, cross);
}

// The directions must come in clockwise order around the node, as a ring walk gives them, for the
// angles between successive ones to be the sectors. The last pairs with the first: directions at 0
// and 170 degrees give 190 and 170, so the result is 170. Fewer than two directions leave the full
// turn.
double MinInterfaceAngle(std::span<const FloatPoint> directions) {
    double smallest = 2.0 * std::numbers::pi;
    const std::size_t n = directions.size();
    if (n < 2) return smallest;
    for (std::size_t i = 0; i < n; ++i) {
        const double angle = ClockwiseAngle(directions[i], directions[(i + 1) % n]);
        if (angle < smallest) smallest = angle;
    }
    return smallest;
}

// ---------------------------------------------------------------------------
// Side transformations.

FieldVector Normalized(double x, double y) {
    const double length = std::hypot(x, y);
    // A zero vector is returned unchanged instead of as NaNs. Used as a normal it makes the
    // determinant in MakeSideTransform zero, so the correction is skipped there.
    if (length == 0.0) return FieldVector{x, y};
    return FieldVector{x / length, y / length};
}

// Gives the field's normal quantity in out[0] and its tangential quantity in out[1]; Back is the
// inverse and may be used only when the transform is valid.
void SideTransform::Apply(const FieldVector& v, double out[2]) const {
    out[0] = m[0][0] * v.x + m[0][1] * v.y;
    out[1] = m[1][0] * v.x + m[1][1] * v.y;
}

FieldVector SideTransform::Back(const double in[2]) const {
    return FieldVector{inv[0][0] * in[0] + inv[0][1] * in[1],
                       inv[1][0] * in[0] + inv[1][1] * in[1]};
}

// Builds the map from a field to the pair of quantities that interface conditions speak about. The
// tangent is the normal turned a quarter counterclockwise. Magnetic kinds pair the normal field
// with the tangential component of tensor times field; the others pair the normal component of
// tensor times field with the tangential field. For a non-magnetic tensor of 2 and normal (1, 0),
// the field (3, 4) maps to (6, 4).
SideTransform MakeSideTransform(FieldVector n, const MaterialTensor& material, bool magnetic) {
    SideTransform t;
    const double tx = -n.y, ty = n.x;
    if (magnetic) {
        t.m[0][0] = n.x;
        t.m[0][1] = n.y;
        t.m[1][0] = tx * material.xx + ty * material.xy;
        t.m[1][1] = tx * material.xy + ty * material.yy;
    } else {
        t.m[0][0] = n.x * material.xx + n.y * material.xy;
        t.m[0][1] = n.x * material.xy + n.y * material.yy;
        t.m[1][0] = tx;
        t.m[1][1] = ty;
    }
    const double det = t.m[0][0] * t.m[1][1] - t.m[0][1] * t.m[1][0];
    // Zero, NaN and infinite determinants are all rejected. The inverse is not computed in that
    // case, so callers must test `valid` before calling Back.
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
        t.valid = false;
        return t;
    }
    t.inv[0][0] = t.m[1][1] / det;
    t.inv[0][1] = -t.m[0][1] / det;
    t.inv[1][0] = -t.m[1][0] / det;
    t.inv[1][1] = t.m[0][0] / det;
    return t;
}

// ---------------------------------------------------------------------------
// The stage's fit.

FieldVector ScalarPostSolveStage::SolveGradient(const GradientSums& sums, float nodeY,
                                                double nodeValue) const {
    // The qualified name is needed because the member of the same name hides the free function.
    return SolverSpace::SolveGradient(sums, m_fit, nodeY, nodeValue);
}

namespace {

// The sums of local node k of `area` over its neighbours inside the area,
// from the positions and values of the area's local nodes (boundary, then
// interior); empty for an area read without links.
GradientSums LocalSums(const PostArea& area, bool linked, const std::vector<FloatPoint>& points,
                       const std::vector<double>& values, std::size_t k) {
    GradientSums sums;
    if (!linked) return sums;
    const FloatPoint p = points[k];
    const double v = values[k];
    // The neighbours of node k are the entries from start[k] up to start[k + 1], which is why a
    // linked area has one more start entry than nodes. The entries are local node numbers,
    // indexing points and values directly.
    const int32_t end = area.start[k + 1];
    for (int32_t i = area.start[k]; i < end; ++i) {
        const auto m = static_cast<std::size_t>(area.neighbours[static_cast<std::size_t>(i)]);
        AddNeighbour(sums, p, v, points[m], values[m]);
    }
    return sums;
}

}  // namespace

// Copies the area's nodes into one local numbering, sums each node's neighbours within the area,
// and stores the result by kind of node. Boundary slots come first and interior nodes after them,
// because the area's neighbour lists use that order. The scratch arrays are resized and refilled
// on each call, so nothing carries over from the previous area.
void ScalarPostSolveStage::RecoverAreaFields(PostArea& area, AreaScratch& scratch,
                                             std::vector<SharedEdgeSum>* shared) const {
    const std::vector<BoundarySlot>& slots = scratch.boundary;
    std::vector<FloatPoint>& points = scratch.points;
    std::vector<double>& values = scratch.values;
    const std::size_t boundary = slots.size();
    const std::size_t total = boundary + area.interior.size();
    // A start array of any other length is treated as no links at all; LocalSums then returns sums
    // without a single neighbour.
    const bool linked = area.start.size() == total + 1;
    points.resize(total);
    values.resize(total);
    for (std::size_t k = 0; k < boundary; ++k) {
        points[k] = FloatPoint{slots[k].x, slots[k].y};
        values[k] = slots[k].value;
    }
    for (std::size_t j = 0; j < area.interior.size(); ++j) {
        points[boundary + j] = FloatPoint{area.interior[j].x, area.interior[j].y};
        values[boundary + j] = area.interior[j].value;
    }
    for (std::size_t k = 0; k < boundary; ++k) {
        const BoundarySlot& slot = slots[k];
        const GradientSums sums = LocalSums(area, linked, points, values, k);
        // A tip belongs to one area, so its sums are simply stored and combined later by sector in
        // RecoverNodeFields. A slot without a tip must have an edge, which is read next. A true
        // interface keeps a separate field per side, so this area alone decides its side. Other
        // edge nodes need the sums of both adjoining areas: with a `shared` list these are only
        // noted, so that the call does not write to a node another area also writes to.
        if (slot.tip != nullptr) {
            slot.tip->sums = sums;
        } else if (slot.edge->flags & PostEdge::kTrueInterface) {
            slot.node->field[slot.side] = SolveGradient(sums, slot.y, slot.value);
        } else if (shared != nullptr) {
            shared->push_back({slot.node, sums});
        } else {
            slot.node->sums.Add(sums);
        }
    }
    for (std::size_t j = 0; j < area.interior.size(); ++j) {
        // The neighbours of an interior node all lie in this area, so its field can be solved at
        // once.
        PostInteriorNode& node = area.interior[j];
        node.field = SolveGradient(LocalSums(area, linked, points, values, boundary + j), node.y,
                                   node.value);
    }
}

// Adds the noted sums in list order. Floating-point addition depends on order, so a reproducible
// result needs the lists in a fixed order. Must run before RecoverNodeFields solves the edge
// nodes.
void ScalarPostSolveStage::AddSharedSums(const std::vector<SharedEdgeSum>& shared) {
    for (const SharedEdgeSum& s : shared) s.node->sums.Add(s.sums);
}

namespace {

// The vertex nodes or edges one chunk of a large stage's node fits takes:
// a few thousand, so that the chunks even out across the threads.
constexpr int64_t kNodeFitChunk = 4096;

}  // namespace

// Solves the vertex nodes sector by sector through FitRingSectors and the inner nodes of ordinary
// edges from their combined sums, serially for a small stage and in chunks for a large one.
void ScalarPostSolveStage::RecoverNodeFields() {
    // The tips of one node as the sector fit reads them.
    struct NodeTips {
        // Holds references only, so it must not outlive the node it was made for.
        const ScalarPostSolveStage& stage;
        const PostNode& node;

        static PostTip* Next(PostTip* t) { return t->next; }
        bool Active(PostTip* t) const { return stage.IsActiveArea(t->area); }
        static bool TrueInterface(PostTip* t) {
            return (t->edge->flags & PostEdge::kTrueInterface) != 0;
        }
        static const GradientSums& Sums(PostTip* t) { return t->sums; }
        FieldVector Solve(const GradientSums& sums) const {
            return stage.SolveGradient(sums, node.y, node.value);
        }
        static void SetField(PostTip* t, const FieldVector& field) { t->field = field; }
    };
    // Each node's fit sets the fields of its own tips and each edge's those
    // of its own inner nodes, from sums no fit here changes: the nodes and
    // edges may go in any order and on any thread.
    const auto fitNodes = [this](std::size_t begin, std::size_t end,
                                 SectorScratch<PostTip*>& scratch) {
        for (std::size_t i = begin; i < end; ++i) {
            PostNode& node = m_nodes[i];
            if (!(node.flags & PostNode::kActive)) continue;
            NodeTips tips{*this, node};
            FitRingSectors(node.ring, (node.flags & PostNode::kInterface) != 0, tips, scratch);
        }
    };
    const auto fitEdges = [this](std::size_t begin, std::size_t end) {
        for (std::size_t e = begin; e < end; ++e) {
            // Inactive edges have nothing to solve, and true interfaces already received one field
            // per side in RecoverAreaFields, which a common fit would overwrite.
            PostEdge& edge = m_edges[e];
            if (!(edge.flags & PostEdge::kActive) || (edge.flags & PostEdge::kTrueInterface))
                continue;
            for (int i = 0; i < edge.innerCount; ++i) {
                PostEdgeNode& inner = edge.Inner(i);
                const FieldVector field = SolveGradient(inner.sums, inner.y, inner.value);
                // Both sides get the same field, so later code can read either side without asking
                // whether the edge is an interface.
                inner.field[0] = inner.field[1] = field;
            }
        }
    };
    if (!m_largeStage) {
        SectorScratch<PostTip*> scratch;
        fitNodes(0, m_nodes.size(), scratch);
        fitEdges(0, m_edges.size());
        return;
    }
    const auto nodes = static_cast<int64_t>(m_nodes.size());
    const auto edges = static_cast<int64_t>(m_edges.size());
    const int64_t nodeChunks = ChunkCount(nodes, kNodeFitChunk);
    const int64_t edgeChunks = ChunkCount(edges, kNodeFitChunk);
    // One scratch per thread slot, not per chunk: chunks that run at the same time have different
    // slots and so do not share buffers.
    std::vector<SectorScratch<PostTip*>> scratch(static_cast<std::size_t>(SlotCount()));
    // Nodes and edges share one chunk range, nodes first, so that threads running out of nodes
    // move straight on to edges. With 3 node chunks and 2 edge chunks, chunk 4 is edge chunk 1.
    ParallelChunks(nodeChunks + edgeChunks, [&](int64_t chunk, int slot) {
        if (chunk < nodeChunks) {
            fitNodes(static_cast<std::size_t>(ChunkBegin(nodes, nodeChunks, chunk)),
                     static_cast<std::size_t>(ChunkBegin(nodes, nodeChunks, chunk + 1)),
                     scratch[static_cast<std::size_t>(slot)]);
        } else {
            const int64_t c = chunk - nodeChunks;
            fitEdges(static_cast<std::size_t>(ChunkBegin(edges, edgeChunks, c)),
                     static_cast<std::size_t>(ChunkBegin(edges, edgeChunks, c + 1)));
        }
    });
}

// ---------------------------------------------------------------------------
// Materials and conditions at a node.

double ScalarPostSolveStage::MaterialScalar(const AreaMaterial& material, double nodeValue,
                                            const FieldVector& field) const {
    // A magnetic curve is evaluated from the field vector, other curves from the nodal value; only
    // the magnetic result therefore depends on the fitted field.
    if (m_fit.magnetic) return material.curve.RatioOfVector(field.x, field.y);
    return material.curve.Value(nodeValue);
}

MaterialTensor ScalarPostSolveStage::TensorAt(const PostArea* area, float x, float y, double value,
                                              const FieldVector& field) const {
    MaterialTensor t;
    if (area == nullptr || area->material == nullptr) return t;
    const AreaMaterial& m = *area->material;
    // Nonlinear materials are treated as isotropic: one scalar on both diagonal entries, with no
    // turning needed.
    if (m.flags & AreaMaterial::kNonlinear) {
        const double s = MaterialScalar(m, value, field);
        t.xx = t.yy = s;
        return t;
    }
    t.xx = m.tensor[0];
    t.yy = m.tensor[1];
    // A polar material has its axes along and across the direction of (x, y), so its x-y tensor
    // varies from node to node and gains an xy entry. Equal diagonal values are left alone, since
    // a turn does not change an isotropic tensor.
    if ((m.flags & AreaMaterial::kPolar) && m.tensor[0] != m.tensor[1]) {
        const SymTensor2F turned =
            RotateTensor(SymTensor2F{m.tensor[0], m.tensor[1], 0.0f}, FloatPoint{x, y}, -1);
        t.xx = turned.xx;
        t.yy = turned.yy;
        t.xy = turned.xy;
    }
    return t;
}

double ScalarPostSolveStage::CoerciveTerm(const PostArea* area, float x, float y,
                                          const FieldVector& n) const {
    // The material is read only once the area has proved active and flagged as coercive.
    if (!m_fit.magnetic || !IsActiveArea(area) || !(area->flags & PostArea::kCoercive)) return 0.0;
    const AreaMaterial& m = *area->material;
    FloatPoint h{m.coerciveForce[0], m.coerciveForce[1]};
    if (m.flags & AreaMaterial::kPolar) h = RotatePointByDirection(h, FloatPoint{x, y}, -1);
    // This is minus the component of the coercive force along the tangent (-n.y, n.x) that
    // MakeSideTransform uses. For n = (1, 0) and h = (0, 5) it is -5.
    return h.x * n.y - h.y * n.x;
}

double ScalarPostSolveStage::HeatExchangeFlux(const PostEdge& edge, float x, float y,
                                              double value) const {
    const EdgeCondition* c = edge.condition;
    if (c == nullptr || !(edge.flags & PostEdge::kHeatExchange)) return 0.0;
    const EdgeData& items = c->items;
    const double h = items.convectionItem.coefficient.ValueAt(m_dTime, x, y, kNotGiven);
    const double ambient = items.convectionItem.temperature.ValueAt(m_dTime, x, y, kNotGiven);
    // Positive when the surface is hotter than its surroundings, that is for heat leaving the
    // body: a coefficient of 10 at 350 against an ambient 300 gives 500.
    double q = h * (value - ambient);
    const double r = items.radiationItem.coefficient.ValueAt(m_dTime, x, y, kNotGiven);
    // The radiation temperature is evaluated only when there is a radiation coefficient to
    // multiply it.
    if (r != 0.0) {
        const double tr = items.radiationItem.temperature.ValueAt(m_dTime, x, y, kNotGiven);
        q += r * (value * value * value * value - tr * tr * tr * tr);
    }
    return q;
}

double ScalarPostSolveStage::SourceTerm(const PostEdge& edge, float x, float y,
                                        double value) const {
    const EdgeCondition* c = edge.condition;
    if (c == nullptr) return 0.0;
    double j = 0.0;
    if (edge.flags & PostEdge::kSurfaceSource)
        j += c->items.sourceItem.ValueAt(m_dTime, x, y, kNotGiven);
    // Heat exchange is positive outwards while a source is positive inwards, hence the
    // subtraction: a source of 800 with a loss of 500 leaves 300.
    j -= HeatExchangeFlux(edge, x, y, value);
    return j;
}

// True when the potential does not vary along the edge, so that its tangential derivative is zero.
// A prescribed value qualifies only without a formula and with both slopes zero.
bool ScalarPostSolveStage::HasConstantPotential(const PostEdge& edge) const {
    if (edge.flags & PostEdge::kConstant) return true;
    if (!(edge.flags & PostEdge::kPrescribed)) return false;
    const EdgeCondition* c = edge.condition;
    if (c == nullptr || !(c->flags & EdgeCondition::kPrescribed)) return true;  // the axis
    const DataItemLinearRO& item = c->items.valueItem;
    return item.GetFormula() == nullptr && item.ax == 0.0f && item.ay == 0.0f;
}

bool ScalarPostSolveStage::PrescribesPotential(const PostEdge& edge) const {
    // Wider than HasConstantPotential: a prescribed value that varies along the edge counts here
    // as well.
    return (edge.flags & (PostEdge::kPrescribed | PostEdge::kConstant)) != 0;
}

// Direction in which the edge leaves the tip's node, not normalized: a chord for straight edges, a
// tangent as long as the radius for arcs.
FloatPoint ScalarPostSolveStage::EdgeDirectionAtTip(const PostTip& tip) const {
    const PostEdge& edge = *tip.edge;
    const PostNode& from = *tip.node;
    if (edge.flags & PostEdge::kStraight) {
        const PostNode& to = *tip.Twin()->node;
        return FloatPoint{to.x - from.x, to.y - from.y};
    }
    // Arcs run counterclockwise around their centre from start to end.
    const float rx = from.x - edge.centreX;
    const float ry = from.y - edge.centreY;
    return tip.index == 0 ? FloatPoint{-ry, rx} : FloatPoint{ry, -rx};
}

FieldVector ScalarPostSolveStage::EdgeNormal(const PostEdge& edge, float x, float y) const {
    if (edge.flags & PostEdge::kStraight) {
        const PostNode& a = *edge.StartNode();
        const PostNode& b = *edge.EndNode();
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        // Side 0 lies left of the edge's direction: the normal points right.
        return Normalized(dy, -dx);
    }
    // The outward radius is the right-hand side of a counterclockwise arc, so arcs and straight
    // edges share one convention: the normal points from side 0 to side 1.
    return Normalized(static_cast<double>(x) - edge.centreX, static_cast<double>(y) - edge.centreY);
}

// ---------------------------------------------------------------------------
// Corrections.

void ScalarPostSolveStage::CorrectEdgeNodes(PostEdge& edge) {
    const bool magnetic = m_fit.magnetic;
    const int ci = ContinuityIndex(magnetic);
    const int ji = JumpIndex(magnetic);
    const bool zero = HasConstantPotential(edge);
    const bool interface = (edge.flags & PostEdge::kTrueInterface) != 0;
    // The no-correction flag does not stop the constant-potential condition, which is still
    // imposed below.
    if (!zero && (edge.flags & PostEdge::kNoCorrection)) return;
    // A prescribed potential that varies along a boundary drives a flux
    // through it that the fit already carries; forcing the boundary's
    // Neumann value there would be wrong, so such nodes keep their fit.
    if (!zero && !interface && PrescribesPotential(edge)) return;
    const bool active0 = IsActiveArea(edge.tip[0].area);
    const bool active1 = IsActiveArea(edge.tip[1].area);
    // An inactive side borrows the area of the other side, so that both transforms have a material
    // on an outer boundary.
    const PostArea* area0 = active0 ? edge.tip[0].area : edge.tip[1].area;
    const PostArea* area1 = active1 ? edge.tip[1].area : edge.tip[0].area;
    for (int i = 0; i < edge.innerCount; ++i) {
        PostEdgeNode& node = edge.Inner(i);
        const FieldVector n = EdgeNormal(edge, node.x, node.y);
        const SideTransform t0 = MakeSideTransform(
            n, TensorAt(area0, node.x, node.y, node.value, node.field[0]), magnetic);
        const SideTransform t1 = MakeSideTransform(
            n, TensorAt(area1, node.x, node.y, node.value, node.field[1]), magnetic);
        // Without an inverse there is no way back to x and y, so the node keeps its fitted field.
        if (!t0.valid || !t1.valid) continue;
        double a0[2], a1[2];
        t0.Apply(node.field[0], a0);
        t1.Apply(node.field[1], a1);
        if (zero) {
            // A constant potential has no derivative along the edge, so the component tied to that
            // derivative is set to zero on both sides.
            a0[ci] = a1[ci] = 0.0;
        } else if (interface) {
            const double jump = SourceTerm(edge, node.x, node.y, node.value) +
                                CoerciveTerm(edge.tip[0].area, node.x, node.y, n) -
                                CoerciveTerm(edge.tip[1].area, node.x, node.y, n);
            // The results are ignored on purpose of the logic here: a pair that disagrees by more
            // than the tolerance simply keeps its fitted components. The jump is side 1 minus side
            // 0, matching a normal that points from 0 to 1.
            AverageIfClose(ci, a0, a1);
            ApplyJumpIfClose(ji, a0, a1, jump);
        } else if (magnetic || !(edge.flags & PostEdge::kHeatExchange)) {
            double jump = CoerciveTerm(edge.tip[0].area, node.x, node.y, n) -
                          CoerciveTerm(edge.tip[1].area, node.x, node.y, n);
            if (edge.condition != nullptr && (edge.flags & PostEdge::kSurfaceSource))
                jump +=
                    edge.condition->items.sourceItem.ValueAt(m_dTime, node.x, node.y, kNotGiven);
            // With nothing on the inactive side, the condition a1 - a0 = jump leaves -jump for an
            // active side 0 and jump for an active side 1. Without source or coercive force the
            // component becomes zero.
            const double v = active0 ? -jump : jump;
            a0[ji] = a1[ji] = v;
        } else {
            const double q = HeatExchangeFlux(edge, node.x, node.y, node.value);
            // The flux q leaves the body. The normal points out of side 0 and into side 1, so q is
            // taken as it is when side 0 is the body and negated when side 1 is.
            a0[0] = a1[0] = active1 ? -q : q;
        }
        node.field[0] = t0.Back(a0);
        node.field[1] = t1.Back(a1);
    }
}

void ScalarPostSolveStage::CorrectVertexNode(PostNode& node) {
    // The field grows without bound towards a point source, so no smooth boundary condition is
    // imposed on such a node.
    if (node.source != nullptr && (node.source->flags & VertexSource::kPointSource)) return;
    const bool magnetic = m_fit.magnetic;
    const int ci = ContinuityIndex(magnetic);
    const int ji = JumpIndex(magnetic);
    std::vector<PostTip*> ring;
    PostTip* tip = node.ring;
    // The tips form a closed circular list, and the node must have at least one, since the first
    // is read before any test.
    do {
        ring.push_back(tip);
        tip = tip->next;
    } while (tip != node.ring);
    const std::size_t n = ring.size();
    const bool outer = (node.flags & PostNode::kOuterBoundary) != 0;
    const bool interfaceNode = (node.flags & PostNode::kInterface) != 0;
    const bool onAxis = m_bAxisMagnetic && node.y == 0.0f;

    if (outer && !interfaceNode) {
        // One gap only: the run of inactive regions from ring[first] to
        // ring[last]; its boundary edges are the tip before it and its last.
        int gaps = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!IsActiveArea(ring[i]->area) && IsActiveArea(ring[(i + n - 1) % n]->area)) {
                ++gaps;
                first = i;
            }
        }
        // Exactly one gap also guarantees an active region in the ring, without which the search
        // for `last` below would not end. With five tips of which 4 and 0 are inactive, first is
        // 4, last is 0, and the bounding tips are 3 and 0.
        if (gaps != 1) return;
        std::size_t last = first;
        while (!IsActiveArea(ring[(last + 1) % n]->area)) last = (last + 1) % n;
        const PostTip& ta = *ring[(first + n - 1) % n];
        const PostTip& tb = *ring[last];
        const FloatPoint ua = EdgeDirectionAtTip(ta);
        const FloatPoint ub = EdgeDirectionAtTip(tb);
        // The ring runs clockwise through the gap from ta to tb, so this counterclockwise angle is
        // the one through the material. Only nearly straight boundaries have a meaningful single
        // normal; sharper corners keep their fit.
        const double angle = BoundaryAngle(ua, ub);
        if (!(angle > kLowCorrectionAngle && angle < kHighCorrectionAngle)) return;
        const FloatPoint da = UnitVector(ua);
        const FloatPoint db = UnitVector(ub);
        // The right-hand normal of the direction da - db, which points out of the material into
        // the gap. For da = (1, 0) and db = (-1, 0) the gap lies below and the normal is (0, -1).
        const FieldVector normal =
            Normalized(static_cast<double>(da.y) - db.y, -(static_cast<double>(da.x) - db.x));
        const PostEdge& ea = *ta.edge;
        const PostEdge& eb = *tb.edge;
        const PostArea* area = ta.area;
        // One field stands for the whole ring: it is read from the first tip and, once corrected,
        // written to every tip, inactive ones included.
        const FieldVector field = node.ring->field;
        const SideTransform t =
            MakeSideTransform(normal, TensorAt(area, node.x, node.y, node.value, field), magnetic);
        if (!t.valid) return;
        double a[2];
        t.Apply(field, a);
        // The two edges may carry different conditions; the vertex takes the mean of their source
        // terms. The material lies on the side the normal leaves, so the jump enters below with a
        // minus sign, as for side 0 of an edge.
        const double jump = (SourceTerm(ea, node.x, node.y, node.value) +
                             SourceTerm(eb, node.x, node.y, node.value)) /
                                2.0 +
                            CoerciveTerm(area, node.x, node.y, normal);
        if (onAxis || (HasConstantPotential(ea) && HasConstantPotential(eb))) a[ci] = 0.0;
        // The jump component is the flux through the boundary. Only where
        // neither edge fixes the potential is that flux known (the source
        // and heat-exchange terms); beside a prescribed or floating
        // potential it is what the solve produced, and the fit keeps it
        // (-J holds no term for it: applied there it would wipe out the
        // field of every vertex the mesher put on such an edge).
        if (!(ea.flags & PostEdge::kNoCorrection) && !(eb.flags & PostEdge::kNoCorrection) &&
            !PrescribesPotential(ea) && !PrescribesPotential(eb))
            a[ji] = -jump;
        const FieldVector corrected = t.Back(a);
        for (PostTip* r : ring) r->field = corrected;
        return;
    }
    // Nodes that are both on the outer boundary and on an interface keep their fit.
    if (!interfaceNode || outer) return;

    // Two nearly opposite interface edges.
    std::vector<std::size_t> at;
    std::vector<FloatPoint> directions;
    for (std::size_t i = 0; i < n; ++i) {
        if (ring[i]->edge->flags & PostEdge::kTrueInterface) {
            at.push_back(i);
            directions.push_back(EdgeDirectionAtTip(*ring[i]));
        }
    }
    // Two edges split the full turn into two sectors, and the smaller one is tested, so a lower
    // limit alone ensures that the interface runs nearly straight through the node.
    if (at.size() != 2 || !(MinInterfaceAngle(directions) > kLowCorrectionAngle)) return;
    const PostTip& e1 = *ring[at[0]];
    const PostTip& e2 = *ring[at[1]];
    if ((e1.edge->flags | e2.edge->flags) & PostEdge::kNoCorrection) return;
    // Sector 1 runs clockwise from e1 to e2 (closed by e2), sector 0 from e2
    // to e1; the normal points into sector 1.
    const FloatPoint u1 = UnitVector(directions[0]);
    const FloatPoint u2 = UnitVector(directions[1]);
    const FieldVector normal =
        Normalized(static_cast<double>(u1.y) - u2.y, -(static_cast<double>(u1.x) - u2.x));
    // A tip's area is the region that its edge closes in clockwise order, so e1 supplies the
    // material of sector 0 and e2 that of sector 1.
    const PostArea* area0 = e1.area;
    const PostArea* area1 = e2.area;
    FieldVector field0 = e1.field;
    FieldVector field1 = e2.field;
    const SideTransform t0 =
        MakeSideTransform(normal, TensorAt(area0, node.x, node.y, node.value, field0), magnetic);
    const SideTransform t1 =
        MakeSideTransform(normal, TensorAt(area1, node.x, node.y, node.value, field1), magnetic);
    if (!t0.valid || !t1.valid) return;
    double a0[2], a1[2];
    t0.Apply(field0, a0);
    t1.Apply(field1, a1);
    if (onAxis || (HasConstantPotential(*e1.edge) && HasConstantPotential(*e2.edge))) {
        a0[ci] = a1[ci] = 0.0;
    } else {
        const double jump = (SourceTerm(*e1.edge, node.x, node.y, node.value) +
                             SourceTerm(*e2.edge, node.x, node.y, node.value)) /
                                2.0 +
                            CoerciveTerm(area0, node.x, node.y, normal) -
                            CoerciveTerm(area1, node.x, node.y, normal);
        AverageIfClose(ci, a0, a1);
        ApplyJumpIfClose(ji, a0, a1, jump);
    }
    field0 = t0.Back(a0);
    field1 = t1.Back(a1);
    // Starts just after e1 and ends on e1 itself at j = n, so each tip is written once. With n = 6
    // and interface tips 1 and 4, tips 2, 3 and 4 get field1 and tips 5, 0 and 1 get field0.
    for (std::size_t j = 1; j <= n; ++j) {
        const std::size_t i = (at[0] + j) % n;
        // Tips after e1 up to e2 form sector 1; the rest, up to e1, sector 0.
        const bool inSector1 = j <= (at[1] + n - at[0]) % n;
        ring[i]->field = inSector1 ? field1 : field0;
    }
}

}  // namespace SolverSpace
