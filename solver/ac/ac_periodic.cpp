/*
 * Ties the two sides of a periodic boundary together by expressing the nodes of both through one
 * common chain of points. BuildPeriodicPairs sorts the periodic edges into sides and lists their
 * nodes by relative arc length; MergePeriodicSides then places the common points, gives each side
 * node two weights, and moves the sides' preconditioner onto the segments between the points
 * before condensing them. During a solve, Prolong spreads point values to the side nodes, and
 * GatherRhs and GatherResult apply the same weights the other way round. The records keep raw
 * pointers into the solver's edges and vertices, so those arrays must stay in place.
 */
#include "solver/ac/ac_periodic.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/ac/ac_solver.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

namespace {

using SolverSpace::SolverTextError;
using SolverSpace::ThrowMessageId;

constexpr int kMsgVertexJoinsThree = 3073;
constexpr int kMsgMoreThanTwoChains = 3074;
constexpr int kMsgOnlyLoops = 3075;
constexpr int kMsgSingleEdgeChain = 3076;
// Relative arc lengths closer than this are one place: the coordinates are
// floats, so nodes that the two meshes put at one place differ by rounding.
constexpr double kSameT = 1e-6;

[[noreturn]] void ThrowPeriodicNotAvailable(const std::string& what) {
    throw SolverTextError(what + " is not available in this build of the AC solver.");
}

double Distance(const NodePart& a, const NodePart& b) {
    const auto dx = static_cast<double>(a.x - b.x);
    const auto dy = static_cast<double>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The preconditioner couplings of a non-periodic edge at vertex v.
template <class Apply>
void ForEachCouplingAt(SolverEdge& edge, const VertexNode* v, Apply&& apply) {
    const std::size_t n = edge.ChainCount();
    if (edge.startVertex == v) apply(edge.startPreconditioner);
    // The coupling to the end vertex is stored with the last chain node. An edge without chain
    // nodes has a single coupling, startPreconditioner, which then serves both of its ends.
    if (edge.endVertex == v)
        apply(n > 0 ? edge.Node(n - 1).preconditionerNext : edge.startPreconditioner);
}

}  // namespace

// ---------------------------------------------------------------------------
// Side records.

double PeriodicPair::SideLength(const SolverEdge& edge) {
    // The length follows the mesh nodes of the chain, not the straight line between the two
    // vertices.
    double length = 0;
    const NodePart* previous = edge.startVertex;
    for (std::size_t i = 0; i < edge.ChainCount(); ++i) {
        length += Distance(*previous, edge.Node(i));
        previous = &edge.Node(i);
    }
    return length + Distance(*previous, *edge.endVertex);
}

// Flattens a side's edges into one list that runs from the side's first vertex to its last. Each
// record points at the coupling towards the record after it, so later steps need not know which
// way an edge was walked. An edge adds its first vertex and its chain nodes; its far vertex comes
// in as the first record of the next edge.
void PeriodicPair::BuildSideRecords() {
    for (PeriodicSide& s : side) {
        s.records.clear();
        for (const PeriodicEdgeEnd& end : s.ends) {
            SolverEdge& edge = *end.edge;
            const std::size_t n = edge.ChainCount();
            PeriodicSideRecord record;
            if (end.along) {
                record.node = record.vertex = edge.startVertex;
                record.couplingNext = &edge.startPreconditioner;
                s.records.push_back(record);
                for (std::size_t i = 0; i < n; ++i) {
                    PeriodicSideRecord r;
                    r.node = &edge.Node(i);
                    r.couplingNext = &edge.Node(i).preconditionerNext;
                    s.records.push_back(r);
                }
            } else {
                record.node = record.vertex = edge.endVertex;
                record.couplingNext =
                    n > 0 ? &edge.Node(n - 1).preconditionerNext : &edge.startPreconditioner;
                s.records.push_back(record);
                // A coupling is stored with the node that comes earlier along the edge, so walking
                // backwards takes it from node i - 1. With two chain nodes the order is the end
                // vertex with node 1's coupling, node 1 with node 0's, and node 0 with
                // startPreconditioner.
                for (std::size_t i = n; i-- > 0;) {
                    PeriodicSideRecord r;
                    r.node = &edge.Node(i);
                    r.couplingNext =
                        i > 0 ? &edge.Node(i - 1).preconditionerNext : &edge.startPreconditioner;
                    s.records.push_back(r);
                }
            }
        }
        // The last edge's far vertex has no following edge to record it, so it is added here,
        // without a coupling to a next record.
        const PeriodicEdgeEnd& last = s.ends.back();
        PeriodicSideRecord lastRecord;
        lastRecord.node = lastRecord.vertex =
            last.along ? last.edge->endVertex : last.edge->startVertex;
        s.records.push_back(lastRecord);
        double total = 0;
        for (std::size_t i = 1; i < s.records.size(); ++i) {
            total += Distance(*s.records[i - 1].node, *s.records[i].node);
            s.records[i].t = total;
        }
        // Written as a negated comparison so that a NaN length is refused too, before the division
        // below.
        if (!(total > 0.0) || !std::isfinite(total))
            throw SolverTextError(
                "A periodic side of the model has no length, so it cannot be matched with its "
                "partner.");
        for (PeriodicSideRecord& r : s.records) r.t /= total;
        // MergeSides compares the end position with exactly 1.0, so no rounding may be left in it.
        s.records.back().t = 1.0;
    }
}

// ---------------------------------------------------------------------------
// Merging the sides.

void PeriodicPair::AddPointDiagonal(int a, Complex value) {
    // A fixed point has a known value and no equation of its own, so what would go to its diagonal
    // is dropped.
    PeriodicCommonPoint& p = points[static_cast<std::size_t>(a)];
    if (!p.fixed) p.node->diagonal += value;
}

void PeriodicPair::AddPointCoupling(int a, int b, Complex value) {
    // The coupling is symmetric, so the pair can be put in ascending order; the lower point is the
    // one whose place holds the coupling to its successor.
    if (a > b) std::swap(a, b);
    if (points[static_cast<std::size_t>(a)].fixed || points[static_cast<std::size_t>(b)].fixed)
        return;
    if (b != a + 1) {
        // Not neighbours on the common chain: lumped, row sums kept.
        AddPointDiagonal(a, value);
        // A coupling of -2 between points 1 and 3 becomes -2 on both diagonals: each row keeps its
        // sum, and the chain keeps couplings between neighbours only.
        AddPointDiagonal(b, value);
        return;
    }
    // Position 0 is the segment's start vertex, and position p > 0 is chain node p - 1. Point a
    // lies before b here, so it is not the last point, the one whose segment is -1.
    const auto [segment, position] = m_place[static_cast<std::size_t>(a)];
    SolverEdge& s = segments[static_cast<std::size_t>(segment)];
    if (position == 0)
        s.startPreconditioner += value;
    else
        s.Node(static_cast<std::size_t>(position - 1)).preconditionerNext += value;
}

// Replaces each side node's value by its weighted sum of two point values and collects the
// resulting terms on the common chain. It needs the weights, point nodes and places that
// MergeSides has set up by then.
void PeriodicPair::ProjectPreconditioner() {
    for (PeriodicSide& s : side) {
        for (std::size_t r = 0; r < s.records.size(); ++r) {
            PeriodicSideRecord& R = s.records[r];
            const int idx[2] = {R.lower, R.upper};
            const double w[2] = {R.lowerWeight, R.upperWeight};
            if (R.vertex == nullptr && R.node->fixed == 0) {
                // The chain node's diagonal d (w_l p_l + w_u p_u)^2.
                const Complex d = R.node->diagonal;
                // Example: d = 4 with weights 0.75 and 0.25 adds 2.25 and 0.25 to the diagonals
                // and 0.75 to the coupling; counting the coupling twice, the total is 4 again.
                AddPointDiagonal(idx[0], w[0] * w[0] * d);
                AddPointDiagonal(idx[1], w[1] * w[1] * d);
                AddPointCoupling(idx[0], idx[1], w[0] * w[1] * d);
                R.node->diagonal = Complex{};
            }
            if (R.couplingNext == nullptr) continue;
            // Only the last record was built without a coupling, and it has been skipped above, so
            // r + 1 is in range.
            const PeriodicSideRecord& N = s.records[r + 1];
            // The side's own coupling is cleared even when its value is dropped below, so that the
            // term does not act both on the side and on the common chain.
            const Complex c = *R.couplingNext;
            *R.couplingNext = Complex{};
            if (c == Complex{} || R.node->fixed != 0 || N.node->fixed != 0) continue;
            const int nIdx[2] = {N.lower, N.upper};
            const double nW[2] = {N.lowerWeight, N.upperWeight};
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    // Example: c = -2 between a node with weights 1, 0 and a node with weights
                    // 0.5, 0.5 on the same two points gives -2 on the lower diagonal and -1 on the
                    // coupling. The diagonal gets twice the product because a symmetric coupling
                    // stands in two matrix entries.
                    const Complex value = c * w[i] * nW[j];
                    if (idx[i] == nIdx[j])
                        AddPointDiagonal(idx[i], 2.0 * value);
                    else
                        AddPointCoupling(idx[i], nIdx[j], value);
                }
        }
    }
}

// Builds the common chain in one pass: pairs, points, weights, masters and segments, edge signs,
// projection, condensation. Each step reads what the one before it left, and condensation has to
// come last because it works on the couplings that the projection adds.
void PeriodicPair::MergeSides(VertexNode* vertices, std::size_t vertexCount,
                              const std::vector<std::vector<SolverEdge*>>& vertexEdges) {
    std::vector<PeriodicSideRecord>& a = side[0].records;
    std::vector<PeriodicSideRecord>& b = side[1].records;
    // 1. Pairs of nearest points of the two sides.
    std::vector<std::pair<double, double>> pairs;
    // Both lists rise from 0 to 1, so two indices are enough. Sides at 0, 0.3, 0.6, 1 and 0, 0.5,
    // 1 give the pairs (0, 0), (0.3, 0.5), (0.5, 0.6) and (1, 1).
    for (std::size_t i = 0, k = 0; i < a.size() && k < b.size();) {
        const double ta = a[i].t, tb = b[k].t;
        if (std::abs(ta - tb) <= kSameT) {
            // Once either side has reached its end the pair is set to exactly 1, not to the mean,
            // because the check of the points compares with 1.0.
            const double t = std::max(ta, tb) >= 1.0 ? 1.0 : (ta + tb) / 2;
            pairs.emplace_back(t, t);
            ++i;
            ++k;
            if (t >= 1.0) break;
        } else if (ta < tb) {
            // A pair is made only when no other node of the same side lies between the two places;
            // otherwise the next node is the nearer partner.
            if (i + 1 < a.size() && tb < a[i + 1].t) pairs.emplace_back(ta, tb);
            ++i;
        } else {
            if (k + 1 < b.size() && ta < b[k + 1].t) pairs.emplace_back(tb, ta);
            ++k;
        }
    }
    // 2. One common point per pair, unless its gap is wider than both of
    // its neighbours'.
    points.clear();
    for (std::size_t m = 0; m < pairs.size(); ++m) {
        const auto [lo, hi] = pairs[m];
        double t = lo;
        if (lo != hi) {
            // An unequal pair at either end has no neighbour to measure its gap against, so it
            // makes no point.
            if (m == 0 || m + 1 == pairs.size()) continue;
            const double g = hi - lo;
            const double x = lo - pairs[m - 1].first;
            const double gap = pairs[m + 1].second - hi;
            if (g > x && g > gap) continue;
            // The point moves towards the end of the pair that faces the wider neighbouring gap.
            // For the pair (0.3, 0.5) above, x = 0.3 and gap = 0.1 give t = 0.45; for (0.5, 0.6)
            // the result is about 0.533.
            t = x + gap > 0 ? (hi * x + lo * gap) / (x + gap) : (lo + hi) / 2;
        }
        // Points have to rise by more than the tolerance, since the weights below divide by the
        // distance between neighbours.
        if (!points.empty() && !(t > points.back().t + kSameT)) {
            // The side's end stays a point of its own.
            if (t == 1.0 && points.size() > 1) points.back().t = 1.0;
            continue;
        }
        PeriodicCommonPoint p;
        p.t = t;
        points.push_back(p);
    }
    if (points.size() < 2 || points.front().t != 0.0 || points.back().t != 1.0)
        throw SolverTextError("The two sides of a periodic boundary cannot be matched.");
    // 3. Weights, and the vertices attached to their nearer point.
    for (int s = 0; s < 2; ++s) {
        // On the second side of an odd pair the values are the negatives of the first side's,
        // which is put into the weights, so that the transfers need no case for it.
        const double sign = odd && s == 1 ? -1.0 : 1.0;
        std::size_t c = 0;
        for (PeriodicSideRecord& r : side[s].records) {
            while (c + 2 < points.size() && points[c + 1].t <= r.t) ++c;
            const double span = points[c + 1].t - points[c].t;
            // With points at 0.45 and 0.533, a node at 0.5 gets j = 0.6 and so the weights 0.4 and
            // 0.6, or -0.4 and -0.6 on the second side of an odd pair.
            double j = std::clamp((r.t - points[c].t) / span, 0.0, 1.0);
            // Within the tolerance a node counts as lying on the point, so rounding in the
            // coordinates does not leave it a tiny share of the other point.
            if (r.t - points[c].t <= kSameT) j = 0.0;
            if (points[c + 1].t - r.t <= kSameT) j = 1.0;
            r.lower = static_cast<int>(c);
            r.upper = static_cast<int>(c + 1);
            r.lowerWeight = sign * (1.0 - j);
            r.upperWeight = sign * j;
            if (r.vertex != nullptr)
                points[j < 0.5 ? c : c + 1].attached.emplace_back(r.vertex, static_cast<int>(sign));
        }
    }
    // 4. Masters, slaves and segments.
    std::set<VertexNode*> claimed;
    segments.clear();
    m_place.assign(points.size(), {-1, 0});
    std::vector<std::size_t> chainCount;
    // The index of the segment being filled. A point with a vertex closes it and opens the next; a
    // point without one becomes a chain node of it, at a position counted from 1.
    int open = -1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        PeriodicCommonPoint& p = points[i];
        if (p.attached.empty()) {
            if (open < 0)
                throw SolverTextError("The two sides of a periodic boundary cannot be matched.");
            m_place[i] = {open, static_cast<int>(++chainCount[static_cast<std::size_t>(open)])};
            continue;
        }
        // The first attached vertex represents the point unless a fixed one is attached; with
        // several fixed ones the last of them is taken.
        VertexNode* master = p.attached.front().first;
        int masterSign = p.attached.front().second;
        for (const auto& [v, sign] : p.attached)
            if (v->fixed != 0) {
                master = v;
                masterSign = sign;
            }
        p.fixed = master->fixed != 0;
        p.node = master;
        // The point's value is the master's divided by its sign.
        p.fixedValue = p.fixed ? static_cast<double>(masterSign) * master->work : Complex{};
        // Tested before this point's own vertices are entered, so a vertex that both sides bring
        // to the same point passes, while one already held by an earlier point is refused.
        for (const auto& [v, sign] : p.attached)
            if (claimed.count(v) != 0)
                ThrowPeriodicNotAvailable("A vertex held by two points of a periodic boundary");
        for (const auto& [v, sign] : p.attached) {
            if (v->flags & (VertexNodeFlags::kLinkedMember | VertexNodeFlags::kSlave))
                ThrowPeriodicNotAvailable(
                    "A periodic side through an equal-potential edge's vertex, or through a "
                    "vertex another periodic side holds,");
            // The other free vertices become slaves that name the master through prev. Fixed
            // vertices keep their own value and are left alone.
            if (v == master || v->fixed != 0) continue;
            v->flags |= VertexNodeFlags::kSlave;
            v->prev = master;
        }
        for (const auto& [v, sign] : p.attached) claimed.insert(v);
        if (open >= 0) segments[static_cast<std::size_t>(open)].endVertex = master;
        SolverEdge segment;
        segment.flags = SolverEdgeFlags::kLive;
        segment.startVertex = master;
        segments.push_back(std::move(segment));
        chainCount.push_back(0);
        open = static_cast<int>(segments.size() - 1);
        m_place[i] = {open, 0};
    }
    // The last point opens a segment that closes nothing.
    segments.pop_back();
    chainCount.pop_back();
    m_place.back() = {-1, 0};
    // AllocateChain takes a 16-bit count, so the number is clipped here; the next loop refuses a
    // segment that was too long before any node of it is used.
    for (std::size_t s = 0; s < segments.size(); ++s)
        segments[s].AllocateChain(
            static_cast<uint16_t>(std::min<std::size_t>(chainCount[s], 0xFFFF)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].attached.empty()) continue;
        const auto [s, position] = m_place[i];
        if (chainCount[static_cast<std::size_t>(s)] > 0xFFFF)
            throw SolverTextError("A periodic boundary has too many nodes between two vertices.");
        // Node addresses are taken only now that the list of segments no longer changes and the
        // chains are allocated.
        EdgeNode& node =
            segments[static_cast<std::size_t>(s)].Node(static_cast<std::size_t>(position - 1));
        points[i].node = &node;
    }
    // Unfixed side nodes leaning on a fixed point with a value other than 0
    // carry a known part of their value.
    affine = false;
    // A point fixed at 0 adds nothing to such a node, so it does not set the flag; nor does one
    // that enters with weight 0.
    for (const PeriodicSide& s : side)
        for (const PeriodicSideRecord& r : s.records) {
            if (r.node->fixed != 0) continue;
            for (const auto& [index, weight] :
                 {std::pair{r.lower, r.lowerWeight}, std::pair{r.upper, r.upperWeight}}) {
                const PeriodicCommonPoint& p = points[static_cast<std::size_t>(index)];
                if (p.fixed && weight != 0.0 && p.fixedValue != Complex{}) affine = true;
            }
        }
    // 5. The non-periodic edges at attached vertices: negated coupling on
    // the second side of an odd pair, none at a vertex a fixed point holds.
    std::set<VertexNode*> done;
    for (const PeriodicCommonPoint& p : points)
        for (const auto& [v, sign] : p.attached) {
            // The set lets each vertex through once; a second visit would multiply its couplings
            // by the factor again and undo a negation.
            if (v->fixed != 0 || !done.insert(v).second) continue;
            const double factor = p.fixed ? 0.0 : static_cast<double>(sign);
            if (factor == 1.0) continue;
            const auto index = static_cast<std::size_t>(v - vertices);
            if (index >= vertexCount) continue;
            for (SolverEdge* edge : vertexEdges[index]) {
                // Periodic edges are left out because the projection moves their couplings with
                // weights that already carry the sign.
                if ((edge->flags & SolverEdgeFlags::kLive) == 0 ||
                    (edge->flags & SolverEdgeFlags::kPeriodic) != 0)
                    continue;
                ForEachCouplingAt(*edge, v, [&](Complex& c) { c *= factor; });
            }
        }
    // 6. The sides' preconditioner onto the common chain.
    ProjectPreconditioner();
    // 7. The segments' condensation.
    for (SolverEdge& s : segments) s.CondenseChain();
}

// ---------------------------------------------------------------------------
// Transfers.

void PeriodicPair::GatherRhs() {
    for (PeriodicCommonPoint& p : points) p.value = Complex{};
    for (PeriodicSide& s : side)
        for (PeriodicSideRecord& r : s.records) {
            if (r.node->fixed != 0) continue;
            const Complex v = r.node->rightSide;
            points[static_cast<std::size_t>(r.lower)].value += r.lowerWeight * v;
            points[static_cast<std::size_t>(r.upper)].value += r.upperWeight * v;
            // Cleared straight after reading, so that a vertex in the records of both sides counts
            // once. The sums wait in the points because a master is a side node too and would
            // otherwise be overwritten before its own value is read.
            r.node->rightSide = Complex{};
        }
    for (PeriodicCommonPoint& p : points)
        if (!p.fixed) p.node->rightSide = p.value;
}

// Gathers the matrix product as GatherRhs does the right side, and then gives the points' nodes
// their working values back. It expects the point values of the preceding Prolong, so GatherRhs,
// which uses the same field, must not run in between.
void PeriodicPair::GatherResult() {
    for (PeriodicCommonPoint& p : points) p.gathered = Complex{};
    for (PeriodicSide& s : side)
        for (PeriodicSideRecord& r : s.records) {
            if (r.node->fixed != 0) continue;
            const Complex y = r.node->product;
            points[static_cast<std::size_t>(r.lower)].gathered += r.lowerWeight * y;
            points[static_cast<std::size_t>(r.upper)].gathered += r.upperWeight * y;
            r.node->product = Complex{};
        }
    for (PeriodicCommonPoint& p : points) {
        if (p.fixed) continue;
        p.node->product = p.gathered;
        // Prolong may have replaced a master's value by an interpolated one, when the vertex does
        // not lie exactly on its point; this restores the point's value.
        p.node->work = p.value;
    }
}

void PeriodicPair::Prolong(bool withFixedValues) {
    // All point values are read before any node is written, because the masters are among the
    // nodes written below. Without the fixed values the transfer is purely linear, as a product
    // with a search direction needs.
    for (PeriodicCommonPoint& p : points)
        p.value = p.fixed ? (withFixedValues ? p.fixedValue : Complex{}) : p.node->work;
    for (PeriodicSide& s : side)
        for (PeriodicSideRecord& r : s.records) {
            if (r.node->fixed != 0) continue;
            r.node->work = r.lowerWeight * points[static_cast<std::size_t>(r.lower)].value +
                           r.upperWeight * points[static_cast<std::size_t>(r.upper)].value;
        }
}

void PeriodicPair::CollectNodes(std::vector<SkeletonNode*>& out) {
    // Lists the nodes that exist only on the common chain; points represented by a vertex are not
    // among them.
    for (SolverEdge& s : segments)
        for (std::size_t i = 0; i < s.ChainCount(); ++i) out.push_back(&s.Node(i));
}

// ---------------------------------------------------------------------------
// Building the pairs.

void Solver::BuildPeriodicPairs() {
    periodicPairs.clear();
    const auto vertexIndex = [&](const VertexNode* v) {
        return static_cast<std::size_t>(v - vertices.data());
    };
    std::vector<std::vector<std::size_t>> at(vertices.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const SolverEdge& edge = edges[e];
        if ((edge.flags & SolverEdgeFlags::kLive) == 0 ||
            (edge.flags & SolverEdgeFlags::kPeriodic) == 0)
            continue;
        at[vertexIndex(edge.startVertex)].push_back(e);
        at[vertexIndex(edge.endVertex)].push_back(e);
    }
    std::set<const VertexNode*> firstPairVertices;
    for (int set = 0; set < 2; ++set) {
        const auto inSet = [&](std::size_t e) {
            const SolverEdge& edge = edges[e];
            return (edge.flags & SolverEdgeFlags::kLive) != 0 &&
                   (edge.flags & SolverEdgeFlags::kPeriodic) != 0 &&
                   ((edge.flags & SolverEdgeFlags::kOddPeriodic) != 0) == (set == 1);
        };
        std::vector<char> remaining(edges.size(), 0);
        std::size_t left = 0;
        for (std::size_t e = 0; e < edges.size(); ++e)
            if (inSet(e)) {
                remaining[e] = 1;
                ++left;
            }
        if (left == 0) continue;
        // Counts the set's edges at a vertex whether or not a chain has taken them yet, so a
        // chain's ends stay the same while the chains are being collected.
        const auto count = [&](const VertexNode* v) {
            int n = 0;
            for (const std::size_t e : at[vertexIndex(v)]) n += inSet(e) ? 1 : 0;
            return n;
        };
        for (std::size_t e = 0; e < edges.size(); ++e)
            if (remaining[e] != 0 &&
                (count(edges[e].startVertex) > 2 || count(edges[e].endVertex) > 2))
                ThrowMessageId(kMsgVertexJoinsThree);
        std::vector<std::vector<PeriodicEdgeEnd>> chains;
        while (left > 0) {
            std::size_t first = edges.size();
            bool along = true;
            for (std::size_t e = 0; e < edges.size() && first == edges.size(); ++e) {
                if (remaining[e] == 0) continue;
                // A chain has to start at a vertex with one edge of the set. Edges that remain
                // without such a vertex form closed loops, which have no end to start from.
                if (count(edges[e].startVertex) == 1) {
                    first = e;
                    along = true;
                } else if (count(edges[e].endVertex) == 1) {
                    first = e;
                    along = false;
                }
            }
            if (first == edges.size()) ThrowMessageId(kMsgOnlyLoops);
            std::vector<PeriodicEdgeEnd> chain;
            std::size_t e = first;
            for (;;) {
                chain.push_back({&edges[e], along});
                remaining[e] = 0;
                --left;
                const VertexNode* v = along ? edges[e].endVertex : edges[e].startVertex;
                if (count(v) != 2) break;
                std::size_t next = edges.size();
                // No vertex has more than two edges of the set at this point, so at most one of
                // them is still free to continue the chain.
                for (const std::size_t candidate : at[vertexIndex(v)])
                    if (remaining[candidate] != 0 && inSet(candidate)) next = candidate;
                if (next == edges.size()) break;
                e = next;
                along = edges[e].startVertex == v;
            }
            chains.push_back(std::move(chain));
        }
        if (chains.size() > 2) ThrowMessageId(kMsgMoreThanTwoChains);
        const auto firstVertex = [](const std::vector<PeriodicEdgeEnd>& c) {
            return c.front().along ? c.front().edge->startVertex : c.front().edge->endVertex;
        };
        const auto lastVertex = [](const std::vector<PeriodicEdgeEnd>& c) {
            return c.back().along ? c.back().edge->endVertex : c.back().edge->startVertex;
        };
        // Turning a chain round reverses the order of its edges and also the direction in which
        // each is walked.
        const auto reverse = [](std::vector<PeriodicEdgeEnd>& c) {
            std::reverse(c.begin(), c.end());
            for (PeriodicEdgeEnd& end : c) end.along = !end.along;
        };
        PeriodicPair pair;
        pair.odd = set == 1;
        if (chains.size() == 2) {
            const VertexNode* a0 = firstVertex(chains[0]);
            const VertexNode* a1 = lastVertex(chains[0]);
            const VertexNode* b0 = firstVertex(chains[1]);
            const VertexNode* b1 = lastVertex(chains[1]);
            // Both sides must run the same way for equal arc lengths to face each other. Each end
            // of the first chain picks the nearer end of the second, and the end with the shorter
            // distance decides. For (0,0)-(0,2) and (1,2)-(1,0), d01 = 1 is less than d00 = 2.24,
            // so the second chain is reversed.
            const double d00 = Distance(*a0, *b0), d01 = Distance(*a0, *b1);
            const double d10 = Distance(*a1, *b0), d11 = Distance(*a1, *b1);
            const bool a0ToB0 = d00 <= d01;
            const bool a1ToB0 = d10 <= d11;
            const double dA0 = a0ToB0 ? d00 : d01, dA1 = a1ToB0 ? d10 : d11;
            const bool reversed = dA0 <= dA1 ? !a0ToB0 : a1ToB0;
            if (reversed) reverse(chains[1]);
            pair.side[0].ends = std::move(chains[0]);
            pair.side[1].ends = std::move(chains[1]);
        } else {
            std::vector<PeriodicEdgeEnd>& chain = chains[0];
            if (chain.size() < 2) ThrowMessageId(kMsgSingleEdgeChain);
            double total = 0;
            for (const PeriodicEdgeEnd& end : chain) total += PeriodicPair::SideLength(*end.edge);
            double before = 0;
            std::size_t cut = chain.size() - 1;
            for (std::size_t k = 0; k < chain.size(); ++k) {
                const double length = PeriodicPair::SideLength(*chain[k].edge);
                if (before + length >= total / 2) {
                    // Takes the vertex nearer to half the length. Edges of 3, 4 and 1 have their
                    // half at 4, which is 1 into the second edge and less than its own half of 2,
                    // so the cut comes before it.
                    cut = total / 2 - before < length / 2 ? k : k + 1;
                    break;
                }
                before += length;
            }
            // Each side keeps at least one edge.
            cut = std::clamp<std::size_t>(cut, 1, chain.size() - 1);
            pair.side[0].ends.assign(chain.begin(),
                                     chain.begin() + static_cast<std::ptrdiff_t>(cut));
            pair.side[1].ends.assign(chain.begin() + static_cast<std::ptrdiff_t>(cut), chain.end());
            // The second part is turned round so that both sides start at an outer end of the
            // chain and finish at the cut vertex.
            reverse(pair.side[1].ends);
        }
        pair.BuildSideRecords();
        // An odd pair whose sides share an end vertex holds it at 0.
        if (pair.odd) {
            for (const bool front : {true, false}) {
                const PeriodicSideRecord& r0 =
                    front ? pair.side[0].records.front() : pair.side[0].records.back();
                const PeriodicSideRecord& r1 =
                    front ? pair.side[1].records.front() : pair.side[1].records.back();
                // Such a vertex would have to equal its own negative, so its value is 0. It is
                // fixed here because MergeSides reads the flag and the value when it chooses the
                // masters.
                if (r0.node == r1.node) {
                    r0.node->fixed = 1;
                    r0.node->work = Complex{};
                }
            }
        }
        std::set<const VertexNode*> mine;
        for (const PeriodicSide& s : pair.side)
            for (const PeriodicSideRecord& r : s.records)
                if (r.vertex != nullptr) mine.insert(r.vertex);
        // A vertex on sides of both sets would need two masters at once, so this combination is
        // refused.
        for (const VertexNode* v : mine)
            if (firstPairVertices.count(v) != 0)
                ThrowPeriodicNotAvailable("Even and odd periodic sides that meet at a vertex");
        firstPairVertices.insert(mine.begin(), mine.end());
        periodicPairs.push_back(std::move(pair));
    }
}

// Does nothing without pairs. It moves the preconditioner values it finds in the edges, so these
// must be in place when it is called, and a second call would find the sides already emptied.
void Solver::MergePeriodicSides() {
    if (periodicPairs.empty()) return;
    std::vector<std::vector<SolverEdge*>> vertexEdges(vertices.size());
    for (SolverEdge& edge : edges) {
        vertexEdges[static_cast<std::size_t>(edge.startVertex - vertices.data())].push_back(&edge);
        // An edge that closes on its own vertex is listed there once, not twice.
        if (edge.endVertex != edge.startVertex)
            vertexEdges[static_cast<std::size_t>(edge.endVertex - vertices.data())].push_back(
                &edge);
    }
    for (PeriodicPair& pair : periodicPairs)
        pair.MergeSides(vertices.data(), vertices.size(), vertexEdges);
}

}  // namespace SolverSpaceEddy
