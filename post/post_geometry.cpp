/*
 * Answers where a point lies among the vertices, edges, blocks and mesh triangles of a document,
 * and measures edges and block outlines. Edges are seen in two ways: proximity tests and crossing
 * counts follow the polyline of an edge's nodes, while span, length, area and distance use the
 * exact line or arc, a zero radius meaning straight. A hit from GeometryHitTest can be passed to
 * LocateOnBlock, which refines it to a boundary node, a mesh half or a triangle and reads the
 * block's boundary nodes, so the ring has to be built first. The triangle search keeps temporary
 * marks in the mesh halves themselves, so two searches of one block must not overlap. Where
 * snapping is offered, the caller's point is moved in place, and only on a hit.
 */
#include "post/post_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/math_constants.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// Longest ring any walk follows; the loader guarantees closed rings, this
// only bounds the damage of a record changed behind its back.
constexpr int kRingStepLimit = 1 << 22;

// Positive when b lies counter-clockwise of a, and twice the signed area of the triangle they
// span. The side tests, sweeps and areas below all rely on this sign.
double CrossZ(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

FloatPoint VertexPoint(const PostVertex* v) {
    return v != nullptr ? FloatPoint{v->point.x, v->point.y} : FloatPoint{};
}

// Number of points of an edge's node polyline.
int PolylineCount(const PostEdge& edge) {
    // An edge without nodes counts as its two vertices, so segment loops run once over the
    // straight chord, even for an arc. With nodes, the array already includes both ends.
    return edge.nodes.empty() ? 2 : static_cast<int>(edge.nodes.size());
}

// Point i of the node polyline: start vertex, interior nodes, end vertex.
FloatPoint PolylinePoint(const PostEdge& edge, int i) {
    if (edge.nodes.empty()) return VertexPoint(i == 0 ? edge.StartVertex() : edge.EndVertex());
    const FieldPoint& p = edge.nodes[static_cast<std::size_t>(i)].point;
    return FloatPoint{p.x, p.y};
}

// Squared, so callers compare it with a squared tolerance and need no root. The subtraction is
// done in double to avoid single-precision rounding.
double Dist2(FloatPoint a, FloatPoint b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Counter-clockwise sweep of an arc edge from its start vertex to its end
// vertex, in (0, 2π].
double ArcSweep(const PostEdge& edge) {
    const FloatPoint s = VertexPoint(edge.StartVertex());
    const FloatPoint e = VertexPoint(edge.EndVertex());
    const double sx = double(s.x) - edge.centreX, sy = double(s.y) - edge.centreY;
    const double ex = double(e.x) - edge.centreX, ey = double(e.y) - edge.centreY;
    // The angle comes from the dot and cross products of the two radii. With the centre at the
    // origin, start (1,0) and end (0,-1) give dot 0 and cross -1, hence a sweep of 3π/2 and not
    // -π/2.
    double a = PositiveAngle(sx * ex + sy * ey, CrossZ(sx, sy, ex, ey));
    // Coinciding ends give angle zero, which stands for a full circle, not an empty arc.
    if (a == 0.0) a = kTwoPi;
    return a;
}

// Result of one polyline segment for the crossing count: +1 a crossing of
// the ray to the right, 0 none, -2 P on the segment.
int RayCrossing(FloatPoint a, FloatPoint b, FloatPoint p) {
    const double ax = double(a.x) - p.x, ay = double(a.y) - p.y;
    const double bx = double(b.x) - p.x, by = double(b.y) - p.y;
    // P on the segment (collinear and between the ends).
    const double c = CrossZ(ax, ay, bx, by);
    // The dot product is negative when the ends lie on opposite sides of P and zero when P is
    // itself an end, so both ends belong to the segment. The comparison is exact, without a
    // tolerance.
    if (c == 0.0 && ax * bx + ay * by <= 0.0) return -2;
    // Half-open rule: an end exactly at P's height counts for the segment
    // that lies above it, so a ray through a vertex is counted once.
    if ((ay > 0.0) == (by > 0.0)) return 0;
    // Lower end first.
    const double cross = ay < by ? c : -c;
    // With the lower end first, a positive product puts P to the left of the segment, where its
    // rightward ray meets it. For P at the origin, (1,-1) to (1,1) gives 2 and counts, while
    // (-1,-1) to (-1,1) gives -2 and does not.
    return cross > 0.0 ? 1 : 0;
}

}  // namespace

// The foot is not clamped to the segment: for a = (0,0), b = (4,0) and p = (6,3), s is 1.5 and p
// becomes (6,0). Callers that need a foot between the ends must check that first. Coinciding ends
// leave p as it was.
void ProjectOntoLine(FloatPoint& p, FloatPoint a, FloatPoint b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0) return;
    const double s = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2;
    p = FloatPoint{float(a.x + s * dx), float(a.y + s * dy)};
}

bool SegmentNearPoint(FloatPoint& p, FloatPoint a, FloatPoint b, double t, bool snap) {
    const double ax = double(a.x) - p.x, ay = double(a.y) - p.y;
    const double bx = double(b.x) - p.x, by = double(b.y) - p.y;
    // Cheap rejection: both ends lie further than t from P on the same side along one axis.
    if ((ax > t && bx > t) || (ax < -t && bx < -t) || (ay > t && by > t) || (ay < -t && by < -t)) {
        return false;
    }
    // A positive dot product puts P outside the circle that has the segment as its diameter.
    // Points just beyond an end are therefore refused even within t, and a snapped foot falls
    // between the ends.
    if (ax * bx + ay * by > 0.0) return false;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double c = CrossZ(ax, ay, bx, by);
    // The distance to the line is |c| / |ab|; comparing squares avoids the root and the division.
    // With a = (0,0), b = (10,0), p = (5,1) and t = 2, c is 10 and 100 is not above 400, so P is
    // near.
    if (c * c > (dx * dx + dy * dy) * t * t) return false;
    if (snap) ProjectOntoLine(p, a, b);
    return true;
}

bool EdgeNearPoint(const PostEdge& edge, FloatPoint& p, double t, bool snap) {
    const int n = PolylineCount(edge);
    for (int i = 0; i + 1 < n; ++i) {
        if (SegmentNearPoint(p, PolylinePoint(edge, i), PolylinePoint(edge, i + 1), t, snap)) {
            return true;
        }
    }
    // On the outer side of a bend P can be close to a node yet outside the circles of both
    // adjoining segments, so interior nodes are tried by plain distance. The two end vertices are
    // left out; GeometryHitTest tests vertices on its own before it comes to the edges.
    for (int i = 1; i + 1 < n; ++i) {
        const FloatPoint q = PolylinePoint(edge, i);
        if (Dist2(p, q) < t * t) {
            if (snap) p = q;
            return true;
        }
    }
    return false;
}

// Returns 1 inside, 0 exactly on the outline and -1 outside or without a ring, so callers test for
// >= 0 to include the outline. It counts crossings of a ray to the right with the node polylines,
// so near a curved edge the answer follows the chords, not the true arc.
int BlockContainsPoint(const PostBlock& block, FloatPoint p) {
    if (block.ring == nullptr) return -1;
    if (block.head != nullptr && block.head->ring == nullptr) return -1;
    // The stored bounds are consulted for solved blocks alone; for others the ring walk decides.
    // Points on the rectangle's border go on to the walk.
    if (block.IsSolved()) {
        const FloatRect& r = block.bounds;
        if (r.IsEmpty() || p.x < r.x0 || p.x > r.x1 || p.y < r.y0 || p.y > r.y1) return -1;
    }
    int count = 0;
    const EdgeTip* tip = block.ring;
    int steps = 0;
    do {
        const PostEdge& edge = *tip->edge;
        // Edges without the solved flag add no crossings and cannot report P as lying on them.
        if ((edge.flags & PostEdge::kSolved) != 0) {
            const int n = PolylineCount(edge);
            for (int i = 0; i + 1 < n; ++i) {
                const int r = RayCrossing(PolylinePoint(edge, i), PolylinePoint(edge, i + 1), p);
                // Leaving here keeps the -2 marker out of the crossing count.
                if (r == -2) return 0;
                count += r;
            }
        }
        tip = tip->NextInBlock();
    } while (tip != nullptr && tip != block.ring && ++steps < kRingStepLimit);
    // An odd count means inside: a concave outline crossed twice to the right of P gives -1,
    // crossed three times gives 1.
    return (count & 1) != 0 ? 1 : -1;
}

// Priority is by kind: vertices, edges, solved blocks, then the remaining blocks. Within a kind
// the first match in document order wins, not the nearest. `a` is the tolerance for ordinary items
// and `b` for those carrying kFileFlag.
HitRecord GeometryHitTest(const ShowDoc& doc, FloatPoint& p, double a, double b, bool snap) {
    HitRecord hit;
    for (const PostVertex& v : doc.m_Vertices) {
        if ((v.flags & PostVertex::kSolved) == 0) continue;
        // Vertices catch at twice the edge tolerance, so close to an edge's end the vertex is hit
        // and not the edge. With a = 3 an unflagged vertex answers within 6 and an unflagged edge
        // within 3.
        const double r = 2.0 * ((v.flags & PostVertex::kFileFlag) != 0 ? b : a);
        if (Dist2(p, VertexPoint(&v)) < r * r) {
            if (snap) p = VertexPoint(&v);
            hit.flags = HitRecord::kVertex;
            hit.item = const_cast<PostVertex*>(&v);
            return hit;
        }
    }
    for (const PostEdge& e : doc.m_Edges) {
        if ((e.flags & PostEdge::kSolved) == 0) continue;
        const double t = (e.flags & PostEdge::kFileFlag) != 0 ? b : a;
        if (EdgeNearPoint(e, p, t, snap)) {
            hit.flags = HitRecord::kEdge;
            hit.item = const_cast<PostEdge*>(&e);
            return hit;
        }
    }
    for (const PostBlock& blk : doc.m_Blocks) {
        if (blk.IsSolved() && BlockContainsPoint(blk, p) >= 0) {
            hit.flags = HitRecord::kBlock;
            hit.item = const_cast<PostBlock*>(&blk);
            return hit;
        }
    }
    for (const PostBlock& blk : doc.m_Blocks) {
        // A ring that runs clockwise bounds the unbounded region outside it,
        // which holds none of the points the ring encloses.
        if (!blk.IsSolved() && blk.ring != nullptr && blk.head == nullptr &&
            BlockContainsPoint(blk, p) >= 0 && BlockSignedArea(blk) > 0.0) {
            hit.flags = HitRecord::kBlock;
            hit.item = const_cast<PostBlock*>(&blk);
            return hit;
        }
    }
    return hit;
}

// Tells whether P falls between the edge's ends, whatever its distance: between the perpendiculars
// at the ends of a line, or inside the sector of an arc.
bool EdgeSpanContains(const PostEdge& edge, FloatPoint p) {
    const FloatPoint s = VertexPoint(edge.StartVertex());
    const FloatPoint e = VertexPoint(edge.EndVertex());
    if (edge.radius == 0.0f) {
        const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
        const double t = (double(p.x) - s.x) * dx + (double(p.y) - s.y) * dy;
        // t is the position along the edge times its squared length, so it is compared with that
        // square and nothing is divided. A zero-length edge accepts every point, which is why
        // callers test for that case before dividing.
        return t >= 0.0 && t <= dx * dx + dy * dy;
    }
    const double cx = edge.centreX, cy = edge.centreY;
    const double c1 = CrossZ(s.x - cx, s.y - cy, p.x - cx, p.y - cy);
    const double c2 = CrossZ(p.x - cx, p.y - cy, e.x - cx, e.y - cy);
    // Below a half turn P must lie past the start and before the end; from a half turn up either
    // is enough. For start (1,0), end (0,-1) and centre (0,0), the point (1,-1) gives -1 for both
    // products and is outside, while (-1,0) passes. Coinciding ends accept all points, as a full
    // circle should.
    if (CrossZ(s.x - cx, s.y - cy, e.x - cx, e.y - cy) > 0.0) return c1 >= 0.0 && c2 >= 0.0;
    return c1 >= 0.0 || c2 >= 0.0;
}

FloatRect EdgeBoundingRect(const PostEdge& edge) {
    const FloatPoint s = VertexPoint(edge.StartVertex());
    const FloatPoint e = VertexPoint(edge.EndVertex());
    FloatRect r{std::min(s.x, e.x), std::min(s.y, e.y), std::max(s.x, e.x), std::max(s.y, e.y)};
    if (edge.radius != 0.0f) {
        const float cx = edge.centreX, cy = edge.centreY, rad = std::fabs(edge.radius);
        const FloatPoint extremes[4] = {
            {cx + rad, cy}, {cx, cy + rad}, {cx - rad, cy}, {cx, cy - rad}};
        for (const FloatPoint& q : extremes) {
            // An arc reaches beyond its end points only where it passes an axis extreme of its
            // circle. The upper half circle from (1,0) to (-1,0) contains (0,1) but not (0,-1), so
            // y1 grows to 1 and y0 stays 0.
            if (!EdgeSpanContains(edge, q)) continue;
            r.x0 = std::min(r.x0, q.x);
            r.y0 = std::min(r.y0, q.y);
            r.x1 = std::max(r.x1, q.x);
            r.y1 = std::max(r.y1, q.y);
        }
    }
    return r;
}

// Positive for a ring that runs counter-clockwise, negative for a clockwise one, zero without a
// ring. It uses vertices and true arcs, not nodes, so a block's mesh does not affect it.
double BlockSignedArea(const PostBlock& block) {
    if (block.ring == nullptr) return 0.0;
    double sum = 0.0;
    const EdgeTip* tip = block.ring;
    int steps = 0;
    do {
        const PostEdge& edge = *tip->edge;
        const FloatPoint a = VertexPoint(tip->vertex);
        const FloatPoint b = VertexPoint(tip->Twin()->vertex);
        // Shoelace term of the chord, twice the signed area; the sum is halved at the end.
        sum += double(a.x) * b.y - double(b.x) * a.y;
        if (edge.radius != 0.0f) {
            const double r = std::fabs(double(edge.radius));
            const double ax = double(a.x) - edge.centreX, ay = double(a.y) - edge.centreY;
            const double bx = double(b.x) - edge.centreX, by = double(b.y) - edge.centreY;
            // Walked from its start (side 0) the arc turns counter-clockwise.
            const double sweep = tip->side == 0 ? ArcSweep(edge) : -ArcSweep(edge);
            // Adds twice the area between chord and arc, the sector less its triangle. A unit half
            // circle from (1,0) to (-1,0) adds π - 0, giving π/2 after halving. Walked backwards,
            // both the sweep and the cross product change sign.
            sum += r * r * sweep - CrossZ(ax, ay, bx, by);
        }
        tip = tip->NextInBlock();
    } while (tip != nullptr && tip != block.ring && ++steps < kRingStepLimit);
    return 0.5 * sum;
}

// Gives the unit tangent with which the edge leaves `vertex`, which must be the vertex of `tip`,
// and for arcs a signed curvature, positive when the path turns left.
EdgeDirection EdgeDirectionAt(const EdgeTip& tip, const PostVertex& vertex) {
    EdgeDirection d;
    const PostEdge& edge = *tip.edge;
    const FloatPoint v = VertexPoint(&vertex);
    if (edge.radius == 0.0f) {
        const FloatPoint far = VertexPoint(tip.Twin()->vertex);
        d.direction = UnitVector(FloatPoint{far.x - v.x, far.y - v.y});
        return d;
    }
    const float rx = v.x - edge.centreX, ry = v.y - edge.centreY;
    const double r = std::fabs(double(edge.radius));
    // The tangent is the radius turned by a quarter. Leaving from the start the arc runs
    // counter-clockwise: at (1,0) about the origin it heads for (0,1). Leaving from the end it
    // runs the other way, towards (0,-1).
    if (tip.side == 0) {
        d.direction = UnitVector(FloatPoint{-ry, rx});
        d.curvature = 1.0 / r;
    } else {
        d.direction = UnitVector(FloatPoint{ry, -rx});
        d.curvature = -1.0 / r;
    }
    return d;
}

double EdgeLength(const PostEdge& edge) {
    if (edge.radius == 0.0f) {
        return std::sqrt(Dist2(VertexPoint(edge.StartVertex()), VertexPoint(edge.EndVertex())));
    }
    return std::fabs(double(edge.radius)) * ArcSweep(edge);
}

double DistanceToEdge(const PostEdge& edge, FloatPoint p, FloatPoint* nearest) {
    const FloatPoint s = VertexPoint(edge.StartVertex());
    const FloatPoint e = VertexPoint(edge.EndVertex());
    if (edge.radius == 0.0f) {
        // The length check is needed because the span test accepts every point for a zero-length
        // edge, which would then divide by zero below.
        if (EdgeSpanContains(edge, p) && Dist2(s, e) > 0.0) {
            FloatPoint q = p;
            ProjectOntoLine(q, s, e);
            if (nearest != nullptr) *nearest = q;
            const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
            // Measured from the original point, not from q, whose coordinates have been rounded to
            // single precision.
            return std::fabs(CrossZ(dx, dy, double(p.x) - s.x, double(p.y) - s.y)) /
                   std::hypot(dx, dy);
        }
    } else {
        const double vx = double(p.x) - edge.centreX, vy = double(p.y) - edge.centreY;
        const double len = std::hypot(vx, vy);
        // At the exact centre there is no direction to project along. The end points then give the
        // answer, since they lie one radius away like the rest of the arc.
        if (len > 0.0 && EdgeSpanContains(edge, p)) {
            const double r = std::fabs(double(edge.radius));
            if (nearest != nullptr) {
                *nearest = FloatPoint{float(edge.centreX + r * vx / len),
                                      float(edge.centreY + r * vy / len)};
            }
            return std::fabs(len - r);
        }
    }
    const double ds = Dist2(p, s), de = Dist2(p, e);
    // On a tie the start vertex is reported.
    const bool endNearer = de < ds;
    if (nearest != nullptr) *nearest = endNearer ? e : s;
    return std::sqrt(endNearer ? de : ds);
}

// Two passes share one squared best distance: edges whose span holds P, then vertices for points
// beyond every span. When a vertex wins, one of its edges still has to be chosen. Edges with
// kFileFlag do not take part.
PostEdge* FindEdgeNearPoint(const ShowDoc& doc, FloatPoint p, double t) {
    const auto excluded = [](const PostEdge& e) { return (e.flags & PostEdge::kFileFlag) != 0; };
    double best = 3.4e38;
    const PostEdge* bestEdge = nullptr;
    for (const PostEdge& e : doc.m_Edges) {
        if (excluded(e) || e.StartVertex() == nullptr || e.EndVertex() == nullptr) continue;
        if (!EdgeSpanContains(e, p)) continue;
        double d;
        if (e.radius != 0.0f) {
            const double r =
                std::hypot(double(p.x) - e.centreX, double(p.y) - e.centreY) - std::fabs(e.radius);
            d = r * r;
        } else {
            const FloatPoint s = VertexPoint(e.StartVertex()), q = VertexPoint(e.EndVertex());
            const double dx = double(q.x) - s.x, dy = double(q.y) - s.y;
            const double len2 = dx * dx + dy * dy;
            // Such an edge has passed the span test, and the division below needs a length.
            if (len2 == 0.0) continue;
            const double c = CrossZ(dx, dy, double(p.x) - s.x, double(p.y) - s.y);
            d = c * c / len2;
        }
        if (d < best) {
            best = d;
            bestEdge = &e;
        }
    }
    const PostVertex* bestVertex = nullptr;
    for (const PostVertex& v : doc.m_Vertices) {
        // Besides skipping vertices without edges, this ensures that the first tip of the ring
        // walked below is not an excluded one.
        if (v.ring == nullptr || excluded(*v.ring->edge)) continue;
        const double d = Dist2(p, VertexPoint(&v));
        // Strictly nearer, so when P projects exactly onto an edge's end the edge found in the
        // first pass is kept.
        if (d < best) {
            best = d;
            bestVertex = &v;
        }
    }
    if (bestVertex != nullptr) {
        // Choose between the edges meeting at the vertex: the pair of
        // neighbouring directions that encloses P decides.
        const EdgeTip* first = bestVertex->ring;
        const EdgeTip* c = first;
        EdgeDirection dc = EdgeDirectionAt(*c, *bestVertex);
        const EdgeTip* n = c->next;
        EdgeDirection dn{};
        int steps = 0;
        while (n != nullptr && n != first && ++steps < kRingStepLimit) {
            // Excluded tips are stepped over without moving c, so the comparison is between
            // neighbours among the remaining edges.
            if (!excluded(*n->edge)) {
                dn = EdgeDirectionAt(*n, *bestVertex);
                const double turn = double(dn.direction.x) * dc.direction.y -
                                    double(dn.direction.y) * dc.direction.x;
                // The walk goes on while the next direction lies clockwise of the current one by
                // less than a half turn, or on the same line with a smaller curvature. It stops at
                // the first pair that breaks this order, where the wide gap between edges opens.
                if (!(turn > 0.0 || (turn == 0.0 && dc.curvature > dn.curvature))) break;
                c = n;
                dc = dn;
            }
            n = n->next;
        }
        // No gap was found before the ring closed, so the pair is the last tip and the first. With
        // a single edge both are the same tip and the choice below makes no difference.
        if (n == nullptr || n == first) {
            n = first;
            dn = EdgeDirectionAt(*n, *bestVertex);
        }
        const double px = double(p.x) - bestVertex->point.x;
        const double py = double(p.y) - bestVertex->point.y;
        // This is the cross product of P's offset with the sum of both directions, so its sign
        // tells on which side of their bisector P lies. With dc = (1,0), dn = (0,1) and offset
        // (-1,-2) it is 2 - 1 = 1, and c, the nearer in angle, is taken.
        const double s = (dc.direction.y * px - dc.direction.x * py) +
                         (dn.direction.y * px - dn.direction.x * py);
        bestEdge = s > 0.0 ? c->edge : n->edge;
    }
    if (bestEdge == nullptr) return nullptr;
    // A tolerance of zero means no limit. `best` is a square, and after a vertex win it is the
    // distance to the vertex.
    if (t != 0.0 && best > t * t) return nullptr;
    return const_cast<PostEdge*>(bestEdge);
}

PostBlock* FindBlockAtPoint(const ShowDoc& doc, FloatPoint p) {
    for (const PostBlock& b : doc.m_Blocks) {
        if (b.IsSolved() && BlockContainsPoint(b, p) >= 0) return const_cast<PostBlock*>(&b);
    }
    const PostBlock* best = nullptr;
    double bestArea = 0.0;
    for (const PostBlock& b : doc.m_Blocks) {
        if (b.IsSolved() || b.ring == nullptr) continue;
        // The null check matters when the document has no outer region: without it every block
        // lacking a head would match and be skipped.
        if (b.head != nullptr && b.head == doc.GetOuterRegion()) continue;
        if (&b == doc.GetOuterRegion()) continue;
        if (BlockContainsPoint(b, p) < 0) continue;
        const double a = std::fabs(BlockSignedArea(b));
        // The smallest enclosing outline wins, so where unsolved blocks are nested the innermost
        // is returned. Absolute area makes the ring's direction irrelevant.
        if (best == nullptr || a < bestArea) {
            best = &b;
            bestArea = a;
        }
    }
    return const_cast<PostBlock*>(best);
}

HalfEdge* NextInTriangle(const HalfEdge* h) { return h->NextInTriangle(); }

// Tests the triangles one by one in mesh order. The returned half points into the block's
// meshEdges and is valid only while that array is not resized.
HalfEdge* FindTriangleInBlock(PostBlock& block, FloatPoint p) {
    const std::size_t n = block.meshEdges.size();
    for (MeshEdge& e : block.meshEdges) {
        e.half[0].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
        e.half[1].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
    }
    // The first boundaryCount mesh edges form the outline; marking their second halves beforehand
    // keeps the search from starting a triangle on them.
    const std::size_t boundary = std::min<std::size_t>(block.boundaryCount, n);
    for (std::size_t k = 0; k < boundary; ++k)
        block.meshEdges[k].half[1].side |= HalfEdge::kSearchMark;
    HalfEdge* found = nullptr;
    for (std::size_t k = 0; k < n && found == nullptr; ++k) {
        for (HalfEdge& h : block.meshEdges[k].half) {
            if ((h.side & HalfEdge::kSearchMark) != 0) continue;
            HalfEdge* h1 = NextInTriangle(&h);
            HalfEdge* h2 = h1 != nullptr ? NextInTriangle(h1) : nullptr;
            h.side |= HalfEdge::kSearchMark;
            // Three steps must lead back to the start; halves that do not form a closed triangle
            // are passed over.
            if (h1 == nullptr || h2 == nullptr || NextInTriangle(h2) != &h) continue;
            // Marking the other two halves means the triangle is not tested again when the loop
            // reaches them.
            h1->side |= HalfEdge::kSearchMark;
            h2->side |= HalfEdge::kSearchMark;
            const FieldPoint* a = h.node;
            const FieldPoint* b = h1->node;
            const FieldPoint* c = h2->node;
            const auto side = [&](const FieldPoint* u, const FieldPoint* v) {
                return CrossZ(double(v->x) - u->x, double(v->y) - u->y, double(p.x) - u->x,
                              double(p.y) - u->y);
            };
            // Zero is accepted, so a point on a shared edge goes to whichever triangle comes
            // first, unlike the exclusive rule of IsPointInTriangle. For corners (0,0), (4,0),
            // (0,4) and P = (1,1) the products are 4, 8 and 4. Clockwise corners would fail for
            // interior points.
            if (side(a, b) >= 0.0 && side(b, c) >= 0.0 && side(c, a) >= 0.0) {
                found = &h;
                break;
            }
        }
    }
    // Only the search bit is cleared, after success as well as failure, because `side` also
    // carries other flags.
    for (MeshEdge& e : block.meshEdges) {
        e.half[0].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
        e.half[1].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
    }
    return found;
}

MeshLocation LocateOnBlock(FloatPoint& p, PostBlock& block, const HitRecord& hit, double t,
                           bool snap) {
    MeshLocation loc;
    loc.block = &block;
    if (hit.flags == HitRecord::kNothing) return loc;
    const int count = block.boundaryCount;
    const auto boundaryNode = [&](int k) -> FieldPoint* {
        if (block.boundary == nullptr || count <= 0) return nullptr;
        // Wraps in both directions: with 8 nodes, index 9 gives node 1 and index -1 gives node 7.
        return &block.boundary[(k % count + count) % count].point;
    };
    if (hit.flags == HitRecord::kVertex || hit.flags == HitRecord::kEdge) {
        if (block.ring == nullptr) return loc;
        const PostVertex* vertex = hit.Vertex();
        const PostEdge* edge = hit.Edge();
        // Index in the boundary array of the current tip's vertex. An edge with 3 inner nodes
        // starting at 0 fills 1 to 3, and the next vertex is 4, so the step must match the order
        // in which the ring was laid out.
        int k = 0;
        const EdgeTip* tip = block.ring;
        int steps = 0;
        do {
            const int inner = tip->edge->InnerCount();
            if (vertex != nullptr) {
                FieldPoint* node = boundaryNode(k);
                if (node != nullptr && node->x == vertex->point.x && node->y == vertex->point.y) {
                    loc.flags = HitRecord::kVertex;
                    loc.node = node;
                    if (snap) p = FloatPoint{node->x, node->y};
                    return loc;
                }
            } else if (tip->edge == edge) {
                // Nodes, both ends included, are tried before segments; otherwise a point close to
                // a node would be reported as lying on the adjoining segment.
                for (int j = 0; j <= inner + 1; ++j) {
                    FieldPoint* node = boundaryNode(k + j);
                    if (node != nullptr && Dist2(p, FloatPoint{node->x, node->y}) < t * t) {
                        loc.flags = HitRecord::kVertex;
                        loc.node = node;
                        if (snap) p = FloatPoint{node->x, node->y};
                        return loc;
                    }
                }
                for (int j = 0; j <= inner; ++j) {
                    FieldPoint* a = boundaryNode(k + j);
                    FieldPoint* b = boundaryNode(k + j + 1);
                    // Boundary mesh edge i joins boundary nodes i and i + 1, so the segment's
                    // index, wrapped at the end of the ring, also selects its mesh edge.
                    const int mesh = (k + j) % count;
                    if (a == nullptr || b == nullptr ||
                        static_cast<std::size_t>(mesh) >= block.meshEdges.size()) {
                        continue;
                    }
                    if (SegmentNearPoint(p, FloatPoint{a->x, a->y}, FloatPoint{b->x, b->y}, t,
                                         snap)) {
                        loc.flags = HitRecord::kEdge;
                        loc.half = &block.meshEdges[static_cast<std::size_t>(mesh)].half[0];
                        return loc;
                    }
                }
                return loc;
            }
            k += inner + 1;
            tip = tip->NextInBlock();
        } while (tip != nullptr && tip != block.ring && ++steps < kRingStepLimit);
        return loc;
    }
    if (HalfEdge* h = FindTriangleInBlock(block, p)) {
        loc.flags = HitRecord::kBlock;
        loc.half = h;
    }
    return loc;
}

void FlattenChain(ShowDoc& doc, PostBlock& block) { doc.BuildBoundaryRing(block); }

namespace {

// The nearest tip after `tip` along its vertex's ring whose edge is not
// excluded; `tip` itself when there is none; null on a broken ring.
EdgeTip* NearestIncludedTip(const EdgeTip& tip) {
    EdgeTip* t = tip.next;
    for (int guard = 0; guard < kRingStepLimit; ++guard) {
        if (t == nullptr || t->edge == nullptr) return nullptr;
        // Tested before the flag, so a full turn ends here even when the tip's own edge is
        // excluded.
        if (t == &tip) return t;
        if ((t->edge->flags & PostEdge::kFileFlag) == 0) return t;
        t = t->next;
    }
    return nullptr;
}

}  // namespace

void CopyGeometryRecord(const PostEdge& edge, PostEdge& dest) {
    // Copying onto itself would otherwise clear the edge's own nodes below.
    if (&edge == &dest) return;
    dest.flags = edge.flags;
    dest.radius = edge.radius;
    dest.centreX = edge.centreX;
    dest.centreY = edge.centreY;
    dest.count = edge.count;
    // The nodes are dropped, not copied, and their memory is released, so the polyline functions
    // see the copy as its two vertices.
    dest.nodes.clear();
    dest.nodes.shrink_to_fit();
    dest.scratch.clear();
    dest.labelIndex = edge.labelIndex;
    dest.data = edge.data;
    for (int k = 0; k < 2; ++k) {
        const EdgeTip& from = edge.tip[k];
        EdgeTip& to = dest.tip[k];
        to.side = from.side;
        to.vertex = from.vertex;
        to.block = from.block;
        std::copy(std::begin(from.V), std::end(from.V), to.V);
        std::copy(std::begin(from.T), std::end(from.T), to.T);
        // The tip has to name the copy as its edge, while vertex, block and blockNext still point
        // at the original's neighbours and must outlive the copy's use.
        to.edge = &dest;
        to.blockNext = from.blockNext;
        // The original tip itself stands for "no other": the copy's own tip
        // is not part of any ring.
        to.next = NearestIncludedTip(from);
    }
}

FloatRect OffsetFloatRect(const FloatRect& rect, FloatPoint v) {
    // An empty rectangle is returned with its coordinates untouched instead of being shifted.
    if (rect.IsEmpty()) return rect;
    return FloatRect{rect.x0 + v.x, rect.y0 + v.y, rect.x1 + v.x, rect.y1 + v.y};
}

}  // namespace ShowSpace
