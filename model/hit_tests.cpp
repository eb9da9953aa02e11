/*
 * Answers what lies at a point, along a path or inside a rectangle of the model, and gathers
 * figures about its objects. AreaAt and NearestEdge, with NearestNode, are the base queries;
 * PickAt, HasSelectedAt and CollectAt combine them, and PickAt and CollectAt prefer a vertex to an
 * edge and an edge to a block. The rectangle and statistics methods walk the pools in order and
 * filter with the small "live" tests. CollectAt, CollectEdgesAlong and GetSelectionExtent convert
 * between display and model units; the other queries take model units as they are. SelectInRect
 * and SelectKindInRect are the ones that change selection, by way of the document's own selection
 * methods.
 */
#include "model/hit_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/edge_geometry.h"
#include "model/model_records.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Vertices made by the mesher carry FlagMesh and are hidden from the user-level lists and counts.
bool VertexIsLive(const maNode& v) { return !v.HasFlag(FlagMesh); }

// A part that starts at a mesher vertex is refused, so an edge cut by the mesher is not listed
// again for its later parts. Records without both ends are refused before the start is read.
bool EdgeIsLive(const maEdge& e) {
    return !e.HasFlag(FlagMesh) && e.Start() != nullptr && e.End() != nullptr &&
           !e.Start()->HasFlag(FlagMesh);
}

bool IsBlock(const maArea& a) { return a.IsTopLevel() && a.contour != nullptr; }

void Append(ObjectList& list, int32_t kind, void* object) {
    ObjectListEntry* entry = list.New();
    entry->kind = kind;
    entry->object = object;
}

// Multiplies by the unit factor; GetSelectionExtent divides by the same factor on the way out, so
// the two must stay inverse.
FloatPoint DisplayToModel(const ModelCoordinates& coordinates, FloatPoint p) {
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return FloatPoint{static_cast<float>(p.x * f), static_cast<float>(p.y * f)};
}

// Bounds a walk over a ring, a loop or the chain of an edge.
int64_t WalkLimit(const CModelDocImpl& doc) {
    // Each edge has two tips, so a ring or loop holds at most twice the edge count; the areas and
    // 2 are added for child lists and empty pools. The cast comes before the doubling so that the
    // product cannot overflow 32 bits. A damaged, endless ring then ends the walk instead of
    // hanging it.
    return 2 * static_cast<int64_t>(doc.edges.GetCount()) + doc.areas.GetCount() + 2;
}

// The bounding rectangle of an edge together with its chain across mesher
// vertices (its user-level copy).
FloatRect ChainRect(const maEdge& e) {
    maEdge copy;
    e.Init(copy);
    return copy.GetBoundingRect(false);
}

FloatRect BlockRect(const maArea& block) { return block.GetBoundingRect(false, true); }

// Whether `box` lies inside `rect` (bounds included). An empty box lies
// nowhere.
bool Within(const FloatRect& box, const FloatRect& rect) {
    // Tested first because the inverted bounds of an empty box could pass the four comparisons
    // below.
    if (box.IsEmpty()) return false;
    return box.x0 >= rect.x0 && box.x1 <= rect.x1 && box.y0 >= rect.y0 && box.y1 <= rect.y1;
}

// Folds a value into a "common value" field: -3 none seen, -2 mixed.
void Common(int32_t& field, int32_t value) {
    // With the labels 5, 5, 7, 5 the field goes from -3 to 5, stays 5, turns to -2 at the 7 and
    // stays there, since 5 differs from -2. The field must therefore start at -3.
    if (field == -3) {
        field = value;
    } else if (field != value) {
        field = -2;
    }
}

// Unit direction in which a tip leaves its vertex v (an arc: its tangent),
// and the signed curvature of that direction.
struct Leaving {
    double dx = 0.0;
    double dy = 0.0;
    double curvature = 0.0;
};

// The direction is seen from tip.From() towards tip.node. NearestEdge compares these values to
// find the gap between neighbouring edges in which a point lies.
Leaving LeavingOf(const maTip& tip) {
    Leaving d;
    const maEdge& e = *tip.edge;
    const maNode* v = tip.From();
    if (e.IsArc()) {
        // The tangent is the radius turned a quarter counterclockwise (y up) for tip 0 and
        // reversed for tip 1. With the centre at (0,0) and v at (1,0), tip 0 leaves along (0,1)
        // and tip 1 along (0,-1). The curvature takes the same sign, so positive means bending
        // counterclockwise.
        const double m = tip.index == 0 ? 1.0 : -1.0;
        d.dx = m * (static_cast<double>(e.centreY) - v->y);
        d.dy = m * (static_cast<double>(v->x) - e.centreX);
        d.curvature = m / e.radius;
    } else {
        d.dx = static_cast<double>(tip.node->x) - v->x;
        d.dy = static_cast<double>(tip.node->y) - v->y;
    }
    const double n = std::hypot(d.dx, d.dy);
    // Coinciding ends give length 0; the direction then stays (0,0) and nothing is divided by
    // zero.
    if (n > 0.0) {
        d.dx /= n;
        d.dy /= n;
    }
    return d;
}

// Positive when b lies counterclockwise of a with y up, negative when clockwise, zero when they
// are parallel or one is zero.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The next tip after t in its ring whose edge is no mesher edge; t itself
// when there is none.
maTip* NextReal(maTip* t, int64_t limit) {
    // Getting t itself back means that it is the only user-level edge at the vertex; the caller
    // sees this as having come full circle.
    maTip* p = t->next;
    for (int64_t steps = 0; p != nullptr && p != t && steps < limit; ++steps) {
        if (!p->edge->HasFlag(FlagMesh)) return p;
        p = p->next;
    }
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Points

maArea* CModelDocImpl::AreaAt(double x, double y) {
    const FloatPoint p{static_cast<float>(x), static_cast<float>(y)};
    for (maArea& a : areas) {
        if (a.HasFlag(FlagLoneNode)) continue;
        // A meshed area answers for its owner as soon as the point is not outside it, without
        // looking at holes.
        if (a.HasFlag(FlagMesh)) {
            if (a.contour != nullptr && a.Locate(p) != 0) return a.Owner();
            continue;
        }
        // Areas with a parent are looked at only through the child list of their top-level area,
        // below.
        if (a.parent != nullptr) continue;
        if (a.Locate(p) == 0) continue;
        bool inHole = false;
        int64_t steps = 0;
        const int64_t limit = WalkLimit(*this);
        // For a top-level area `next` leads into the list of its children. Only the result 2 for a
        // child takes the point out of the block; with any other result the block keeps it.
        for (maArea* child = a.next; child != nullptr && steps < limit;
             child = child->next, ++steps) {
            if (child->HasFlag(FlagLoneNode) || child->contour == nullptr) continue;
            if (child->Locate(p) == 2) {
                inHole = true;
                break;
            }
        }
        if (!inHole) return &a;
    }
    // A miss is reported to the user and still yields the first area rather than null. A caller
    // that must tell a block from a miss has to test the contour, as PickAt does.
    std::string text = ModelResourceText(kMessageNoBlockAtPoint);
    if (text.empty()) text = "The point lies in no block of the model.";
    if (const auto& box = GetModelHooks().messageBox) box(kMessageNoBlockAtPoint, text, kMessageOk);
    return areas.At(0);
}

maEdge* CModelDocImpl::NearestEdge(double x, double y, double radius) const {
    const FloatPoint p{static_cast<float>(x), static_cast<float>(y)};
    maEdge* best = nullptr;
    double bestScore = 0.0;
    // Scores are squared distances. The comparison is strict, so of equally near edges the first
    // in pool order wins.
    auto consider = [&](maEdge* e, double score) {
        if (best == nullptr || score < bestScore) {
            best = e;
            bestScore = score;
        }
    };
    CMaEdgeTipPool& edgePool = const_cast<CMaEdgeTipPool&>(edges);
    for (maEdge& e : edgePool) {
        if (e.HasFlag(FlagMesh) || e.Start() == nullptr || e.End() == nullptr) continue;
        if (e.IsArc()) {
            // Outside the arc's span the nearest point is an end, which the vertex pass below
            // takes care of.
            if (!e.InSpan(p)) continue;
            const double d = std::hypot(x - e.centreX, y - e.centreY) - e.radius;
            consider(&e, d * d);
        } else {
            const double sx = e.Start()->x;
            const double sy = e.Start()->y;
            const double dx = static_cast<double>(e.End()->x) - sx;
            const double dy = static_cast<double>(e.End()->y) - sy;
            const double len2 = dx * dx + dy * dy;
            const double along = (x - sx) * dx + (y - sy) * dy;
            // Only points whose foot falls on the segment count here, ends included. A segment of
            // no length is skipped, as the division by len2 below would fail.
            if (len2 == 0.0 || along < 0.0 || along > len2) continue;
            // The cross product divided by the length is the distance to the line. For an edge
            // from (0,0) to (10,0) and the point (3,4), c is -40 and the score 1600 / 100 = 16,
            // the square of 4.
            const double c = Cross(x - sx, y - sy, dx, dy);
            consider(&e, c * c / len2);
        }
    }

    // A vertex nearer than every edge's interior: one of its edges wins.
    maNode* vertex = nullptr;
    CMaNodePool& nodePool = const_cast<CMaNodePool&>(nodes);
    for (maNode& v : nodePool) {
        // Isolated vertices have no edge to offer, and a vertex whose ring tip belongs to a mesher
        // edge is passed over.
        if (v.HasFlag(FlagIsolated)) continue;
        maTip* first = v.RingTip();
        if (first == nullptr || first->edge->HasFlag(FlagMesh)) continue;
        const double dx = static_cast<double>(v.x) - x;
        const double dy = static_cast<double>(v.y) - y;
        const double d = dx * dx + dy * dy;
        // Strict again: at equal distance the edge found above stays, and no choice among the
        // vertex's edges is needed.
        if (best == nullptr || d < bestScore) {
            best = first->edge;
            bestScore = d;
            vertex = &v;
        }
    }
    if (vertex != nullptr) {
        const int64_t limit = WalkLimit(*this);
        maTip* const first = vertex->RingTip();
        maTip* previous = first;
        // Finds the neighbouring pair of edges with the gap that holds the point. A point nearer
        // to the vertex than to the inside of its straight edges lies in a gap of at least a half
        // turn. The ring runs clockwise (y up), so ordinary steps give a negative cross product,
        // and the first step that does not marks that gap.
        maTip* current = NextReal(previous, limit);
        Leaving dp = LeavingOf(*previous);
        Leaving dc = LeavingOf(*current);
        for (int64_t steps = 0; current != first && steps < limit; ++steps) {
            const double turn = Cross(dp.dx, dp.dy, dc.dx, dc.dy);
            // Edges that leave in the same direction give 0, and curvature orders them: the one
            // bending further clockwise comes later in the ring.
            const bool goOn = turn < 0.0 || (turn == 0.0 && dc.curvature < dp.curvature);
            if (!goOn) break;
            previous = current;
            dp = dc;
            current = NextReal(current, limit);
            dc = LeavingOf(*current);
        }
        const double px = x - vertex->x;
        const double py = y - vertex->y;
        // The two directions add up to the bisector, and the sign tells on which side of it the
        // point lies. With previous along (1,0), current along (0,1) and the point at (-1,-2) from
        // the vertex, side is 2 - 1 = 1, so the previous edge wins; it is the nearer one in angle.
        const double side = Cross(px, py, dp.dx, dp.dy) + Cross(px, py, dc.dx, dc.dy);
        best = side > 0.0 ? previous->edge : current->edge;
    }
    // The radius is applied only to the winner, squared like the score. Radius 0 means no limit,
    // so callers with a zero tolerance must not pass it on when they want a near edge.
    if (best != nullptr && radius != 0.0 && bestScore > radius * radius) return nullptr;
    return best;
}

ObjectListEntry CModelDocImpl::PickAt(double x, double y, double c, double d) {
    ObjectListEntry result;
    // The vertex is tried first, since it lies on its edges and they would otherwise hide it. A
    // negative d falls back to twice the edge radius: c = 3 and d = -1 search vertices within 6.
    if (maNode* v = NearestNode(x, y, d >= 0.0 ? d : 2.0 * c)) {
        result.kind = kObjectVertex;
        result.object = v;
        return result;
    }
    if (maEdge* e = NearestEdge(x, y, c)) {
        result.kind = kObjectEdge;
        result.object = e;
        return result;
    }
    maArea* block = AreaAt(x, y);
    // AreaAt also answers on a miss; an area without a contour is therefore reported as nothing.
    if (block != nullptr && block->contour != nullptr) {
        result.kind = kObjectBlock;
        result.object = block;
        return result;
    }
    result.kind = kObjectNothing;
    result.object = nullptr;
    return result;
}

bool CModelDocImpl::HasSelectedAt(double x, double y, double t) {
    // Any one of the three objects at the point is enough. FlagSelected is read directly, not the
    // flag that an EditContext would choose. AreaAt runs first, so its message can appear even
    // where a vertex or edge then decides.
    const maArea* block = AreaAt(x, y);
    if (block != nullptr && block->HasFlag(FlagSelected)) return true;
    if (const maNode* v = NearestNode(x, y, 2.0 * t); v != nullptr && v->HasFlag(FlagSelected)) {
        return true;
    }
    const maEdge* e = NearestEdge(x, y, t);
    return e != nullptr && e->HasFlag(FlagSelected);
}

// ---------------------------------------------------------------------------
// Collections

void CModelDocImpl::CollectAt(FloatPoint display, ObjectList& list, const EditContext& context) {
    const FloatPoint p = DisplayToModel(coordinates, display);
    const double t = PickTolerance(context);
    // Radius 0 means "anywhere": a zero tolerance finds nothing within it.
    maNode* v = t > 0.0 ? NearestNode(p.x, p.y, t) : nullptr;
    const bool vertexWithin = v != nullptr;
    // With nothing in reach the nearest vertex of the whole model still heads the list, but it
    // does not end the search; vertexWithin keeps the two cases apart.
    if (v == nullptr) v = NearestNode(p.x, p.y, 0.0);
    if (v != nullptr) Append(list, kObjectVertex, v);
    if (vertexWithin) {
        // An isolated vertex has no ring, so there are no edges or blocks to add.
        if (v->HasFlag(FlagIsolated)) return;
        CollectNodeEdges(v, list);
        maTip* const start = v->RingTip();
        maTip* tip = start;
        const int64_t limit = WalkLimit(*this);
        for (int64_t steps = 0; tip != nullptr && steps < limit; ++steps) {
            // Each user-level tip stands for one sector around the vertex. A block that meets the
            // vertex in two sectors is appended twice.
            if (!tip->edge->HasFlag(FlagMesh)) {
                maArea* block = tip->Owner();
                if (block != nullptr && block->contour != nullptr) {
                    Append(list, kObjectBlock, block);
                }
            }
            tip = tip->next;
            if (tip == start) break;
        }
        return;
    }
    maEdge* e = t > 0.0 ? NearestEdge(p.x, p.y, t) : nullptr;
    const bool edgeWithin = e != nullptr;
    // As for the vertex, the nearest edge anywhere is listed, and the search goes on to the block
    // at the point.
    if (e == nullptr) e = NearestEdge(p.x, p.y, 0.0);
    if (e != nullptr) Append(list, kObjectEdge, e);
    if (edgeWithin) {
        for (maTip& tip : e->tips) {
            maArea* block = tip.Owner();
            if (block != nullptr && block->contour != nullptr) Append(list, kObjectBlock, block);
        }
        return;
    }
    Append(list, kObjectBlock, AreaAt(p.x, p.y));
}

// The list order is fixed: vertices, then edges, then blocks, each in pool order.
void CModelDocImpl::CollectAll(bool vertices, bool withEdges, bool blocks, ObjectList& list) {
    if (vertices) {
        for (maNode& v : nodes) {
            if (VertexIsLive(v)) Append(list, kObjectVertex, &v);
        }
    }
    if (withEdges) {
        for (maEdge& e : edges) {
            if (EdgeIsLive(e)) Append(list, kObjectEdge, &e);
        }
    }
    if (blocks) {
        for (maArea& a : areas) {
            if (IsBlock(a)) Append(list, kObjectBlock, &a);
        }
    }
}

void CModelDocImpl::CollectInnerVertices(ObjectList& list, const EditContext& context) {
    const uint16_t sel = SelectionFlag(context);
    for (maNode& v : nodes) {
        if (!VertexIsLive(v)) continue;
        maArea* block = nullptr;
        // An isolated vertex finds its block through the area that hosts it, any other through its
        // ring. A ring tip on a user-level edge means that the vertex lies on a boundary and is no
        // inner one.
        if (v.HasFlag(FlagIsolated)) {
            if (maArea* holder = v.HostArea()) block = holder->Owner();
        } else {
            maTip* first = v.RingTip();
            if (first == nullptr || !first->edge->HasFlag(FlagMesh)) continue;
            block = first->Owner();
        }
        if (block != nullptr && block->HasFlag(sel)) Append(list, kObjectVertex, &v);
    }
}

void CModelDocImpl::CollectEdgesBySides(bool inner, bool boundary, ObjectList& list,
                                        const EditContext& context) {
    const uint16_t sel = SelectionFlag(context);
    for (maEdge& e : edges) {
        if (!EdgeIsLive(e)) continue;
        const maArea* sideA = e.tips[0].Owner();
        const maArea* sideB = e.tips[1].Owner();
        const bool a = sideA != nullptr && sideA->HasFlag(sel);
        const bool b = sideB != nullptr && sideB->HasFlag(sel);
        // With two selected blocks side by side, their common edge has a and b true and counts as
        // inner, while their outer edges have just one true and count as boundary. A side without
        // an owner counts as not selected.
        if ((boundary && a != b) || (inner && a && b)) Append(list, kObjectEdge, &e);
    }
}

void CModelDocImpl::CollectEdgesAlong(FloatPoint start, FloatPoint end, double angle,
                                      ObjectList& list) {
    FloatPoint p0 = DisplayToModel(coordinates, start);
    FloatPoint p1 = DisplayToModel(coordinates, end);
    // Swapping the ends lets the path be built with a positive angle; the edges are then collected
    // from the given end back to the given start.
    if (angle < 0.0) std::swap(p0, p1);
    const double t = 10.0 * tolerance;
    // A zero tolerance would make NearestNode search without limit; the negated test turns away a
    // NaN as well.
    if (!(t > 0.0)) return;
    maNode* from = NearestNode(p0.x, p0.y, t);
    if (from == nullptr) return;
    maNode* to = NearestNode(p1.x, p1.y, t);

    // Without a vertex near the far end the path stops at the bare point, and the walk goes on
    // until no edge fits any more.
    ScratchEdge path(from->Point(), to != nullptr ? to->Point() : p1, 0.0f);
    path.edge.SetArcAngle(std::fabs(angle));
    const bool arcPath = angle != 0.0;

    const int64_t limit = WalkLimit(*this);
    maNode* v = from;
    maTip* arrived = nullptr;  // the tip of the edge just used that leaves v
    for (int64_t steps = 0; steps < limit; ++steps) {
        maTip* const ring = v->RingTip();
        if (ring == nullptr) return;
        maTip* const first = arrived != nullptr ? arrived->next : ring;
        maTip* chosen = nullptr;
        maTip* tip = first;
        for (int64_t k = 0; tip != nullptr && k < limit; ++k) {
            // A straight edge with both ends on a straight path lies on it, so testing the far
            // vertex is enough. An arc needs its midpoint tested too, because arcs of different
            // bulge can share both ends.
            const maEdge& e = *tip->edge;
            // The edge just used would lead back.
            if (tip != arrived && e.IsArc() == arcPath && !e.HasFlag(FlagMesh) &&
                path.edge.DistanceToPoint(tip->node->Point()) <= t &&
                (!arcPath || path.edge.DistanceToPoint(e.MidPoint()) <= t)) {
                chosen = tip;
                break;
            }
            tip = tip->next;
            if (tip == first) break;
        }
        if (chosen == nullptr) return;
        maNode* const far = chosen->node;
        // Parts ending at a mesher vertex are followed but not listed. A chain A–m–B with the
        // mesher vertex m gives one entry, the part m–B.
        if (!far->HasFlag(FlagMesh)) Append(list, kObjectEdge, chosen->edge);
        if (far == to) return;
        // The partner is the same edge's tip at the far vertex; the next round starts behind it in
        // the ring and refuses it.
        arrived = chosen->Partner();
        v = far;
    }
}

// ---------------------------------------------------------------------------
// Blocks and rectangles

bool CModelDocImpl::AnyBlockWith(int required, int excluded) const {
    for (const maArea& a : const_cast<CMaAreaPool&>(areas)) {
        if (!IsBlock(a)) continue;
        int properties = BlockProperty::kAny;
        if (a.HasFlag(FlagMesh)) properties |= BlockProperty::kMeshed;
        if (a.label != -1) properties |= BlockProperty::kLabelled;
        if (a.HasFlag(FlagSelected)) properties |= BlockProperty::kSelected;
        // A block must have all required properties and none of the excluded ones: requiring
        // kMeshed and excluding kLabelled finds a meshed block without a label.
        if ((properties & required) == required && (properties & excluded) == 0) return true;
    }
    return false;
}

void CModelDocImpl::SelectInRect(int lowestKind, const FloatRect& rectangle, bool state,
                                 const EditContext& context) {
    // 2 covers vertices, blocks and edges, 0 blocks and edges, and 1 edges alone; other values do
    // nothing.
    if (lowestKind < 0 || lowestKind > 2) return;
    FloatRect rect = rectangle;
    rect.Normalize();
    const uint16_t sel = SelectionFlag(context);
    if (lowestKind == 2) {
        for (maNode& v : nodes) {
            // Objects already in the wanted state are passed over, so their setters are not called
            // again.
            if (!VertexIsLive(v) || v.HasFlag(sel) == state) continue;
            if (rect.Contains(v.Point())) SetVertexSelected(&v, state, context);
        }
    }
    if (lowestKind == 2 || lowestKind == 0) {
        for (maArea& a : areas) {
            if (!IsBlock(a) || a.HasFlag(sel) == state) continue;
            if (Within(BlockRect(a), rect)) SetBlockSelected(&a, state, context);
        }
    }
    for (maEdge& e : edges) {
        if (!EdgeIsLive(e) || e.HasFlag(sel) == state) continue;
        // The box of the whole chain is tested, so an edge cut by the mesher counts only when all
        // of it is inside, not just its first part.
        if (Within(ChainRect(e), rect)) SetEdgeSelected(&e, state, context);
    }
}

// Vertices come before blocks and blocks before edges, each in pool order. Blocks and edges must
// lie wholly inside; touching the rectangle is not enough.
ObjectListEntry CModelDocImpl::FirstUnselectedInRect(const FloatRect& rectangle,
                                                     const EditContext& context) {
    FloatRect rect = rectangle;
    rect.Normalize();
    const uint16_t sel = SelectionFlag(context);
    ObjectListEntry result;
    for (maNode& v : nodes) {
        if (VertexIsLive(v) && !v.HasFlag(sel) && rect.Contains(v.Point())) {
            result.kind = kObjectVertex;
            result.object = &v;
            return result;
        }
    }
    for (maArea& a : areas) {
        if (IsBlock(a) && !a.HasFlag(sel) && Within(BlockRect(a), rect)) {
            result.kind = kObjectBlock;
            result.object = &a;
            return result;
        }
    }
    for (maEdge& e : edges) {
        if (EdgeIsLive(e) && !e.HasFlag(sel) && Within(ChainRect(e), rect)) {
            result.kind = kObjectEdge;
            result.object = &e;
            return result;
        }
    }
    result.kind = kObjectNothing;
    result.object = nullptr;
    return result;
}

// Unlike SelectInRect, this handles one kind, only ever selects, and goes through SelectObject. An
// unknown kind leaves the model alone.
void CModelDocImpl::SelectKindInRect(int32_t kind, const FloatRect& rectangle,
                                     const EditContext& context) {
    FloatRect rect = rectangle;
    rect.Normalize();
    const uint16_t sel = SelectionFlag(context);
    switch (kind) {
        case kObjectVertex:
            for (maNode& v : nodes)
                if (VertexIsLive(v) && !v.HasFlag(sel) && rect.Contains(v.Point()))
                    SelectObject(kObjectVertex, &v, 1, context);
            break;
        case kObjectBlock:
            for (maArea& a : areas)
                if (IsBlock(a) && !a.HasFlag(sel) && Within(BlockRect(a), rect))
                    SelectObject(kObjectBlock, &a, 1, context);
            break;
        case kObjectEdge:
            for (maEdge& e : edges)
                if (EdgeIsLive(e) && !e.HasFlag(sel) && Within(ChainRect(e), rect))
                    SelectObject(kObjectEdge, &e, 1, context);
            break;
        default:
            break;
    }
}

void CModelDocImpl::GetSelectionExtent(FloatRect* out, const EditContext& context) {
    if (out == nullptr) return;
    const uint16_t sel = SelectionFlag(context);
    FloatRect box = FloatRect::Empty();
    for (maArea& a : areas) {
        if (IsBlock(a) && a.HasFlag(sel)) box = FloatRect::Union(box, BlockRect(a));
    }
    for (maEdge& e : edges) {
        if (EdgeIsLive(e) && e.HasFlag(sel)) box = FloatRect::Union(box, ChainRect(e));
    }
    for (maNode& v : nodes) {
        if (VertexIsLive(v) && v.HasFlag(sel)) box = FloatRect::Union(box, v.MarkBox(false));
    }
    // An empty box is handed out unscaled, so the caller can still recognise it with IsEmpty.
    if (!box.IsEmpty()) {
        const double f = LengthUnitFactor(coordinates.lengthUnit);
        box = FloatRect{static_cast<float>(box.x0 / f), static_cast<float>(box.y0 / f),
                        static_cast<float>(box.x1 / f), static_cast<float>(box.y1 / f)};
    }
    *out = box;
}

// ---------------------------------------------------------------------------
// Statistics

void CModelDocImpl::GetStatistics(ModelStatistics* out, const EditContext& context) {
    if (out == nullptr) return;
    ModelStatistics s;
    const uint16_t sel = SelectionFlag(context);
    // The owner is asked because selection is held by the top-level area; a missing area counts as
    // not selected.
    const auto selectedOwner = [sel](const maArea* a) {
        return a != nullptr && a->Owner()->HasFlag(sel);
    };

    for (maArea& a : areas) {
        const maArea* top = a.Owner();
        const bool selected = top->HasFlag(sel);
        // Mesh nodes are added up from three places: the interior nodes of each area here, the
        // inner nodes of edges and the fixed vertices in the loops below. Each node must belong to
        // just one of them or it is counted twice.
        const int32_t interior = a.cache != nullptr ? a.cache->meshNodes.GetCount() : 0;
        s.meshNodes += interior;
        if (selected) s.selectedMeshNodes += interior;
        if (IsBlock(a)) {
            ++s.blocks;
            if (a.label != -1) ++s.labelledBlocks;
            if (a.HasFlag(FlagMesh)) ++s.meshedBlocks;
            if (selected) {
                ++s.selectedBlocks;
                if (a.label != -1) ++s.selectedLabelledBlocks;
                if (a.HasFlag(FlagMesh)) ++s.selectedMeshedBlocks;
                Common(s.commonBlockLabel, a.label);
            }
        }
        if (top->contour == nullptr || a.HasFlag(FlagDegenerate) || a.HasFlag(FlagLoneNode) ||
            a.contour == nullptr) {
            continue;
        }
        // The sum is signed, so an area with a negative value is taken off: 100 and -20 give 80.
        const double area = a.SignedArea();
        s.blockArea += area;
        if (selected) s.selectedBlockArea += area;
    }

    for (maEdge& e : edges) {
        // Done before the live test, because mesher edges can carry nodes too although they are
        // not counted as edges. An edge between two selected blocks adds its nodes to the selected
        // count once.
        if (e.HasFlag(FlagOwnNodes)) {
            const int32_t n = std::max(e.innerCount, 0);
            s.meshNodes += n;
            if (selectedOwner(e.tips[0].area) || selectedOwner(e.tips[1].area)) {
                s.selectedMeshNodes += n;
            }
        }
        if (!EdgeIsLive(e)) continue;
        ++s.edges;
        if (e.label != -1) ++s.labelledEdges;
        if (e.HasFlag(sel)) {
            ++s.selectedEdges;
            if (e.label != -1) ++s.selectedLabelledEdges;
            Common(s.commonEdgeLabel, e.label);
        }
    }

    // Spacing has no "none seen" value of its own, so a flag marks the first vertex; -1 then
    // stands for mixed.
    bool spacingSeen = false;
    const int64_t limit = WalkLimit(*this);
    for (maNode& v : nodes) {
        // Fixed nodes are counted before the live test, so mesher vertices are included. One
        // selected area around the vertex is enough, and the walk stops there.
        if (v.HasFlag(FlagFixedNode)) {
            ++s.meshNodes;
            bool around = false;
            if (v.HasFlag(FlagIsolated)) {
                around = selectedOwner(v.HostArea());
            } else if (maTip* const start = v.RingTip()) {
                maTip* t = start;
                for (int64_t steps = 0; t != nullptr && steps < limit && !around; ++steps) {
                    around = selectedOwner(t->area);
                    t = t->next;
                    if (t == start) break;
                }
            }
            if (around) ++s.selectedMeshNodes;
        }
        // The common spacing is taken over vertices with FlagMark, not over those with the
        // context's selection flag, and mesher vertices are not left out.
        if (v.HasFlag(FlagMark)) {
            if (!spacingSeen) {
                s.commonSpacing = v.spacing;
                spacingSeen = true;
            } else if (s.commonSpacing != v.spacing) {
                s.commonSpacing = -1.0;
            }
            Common(s.commonUserSpacing, v.HasFlag(FlagUserSpacing) ? 1 : 0);
        }
        if (!VertexIsLive(v)) continue;
        const bool labelled = v.label != -1;
        const bool user = v.HasFlag(FlagUserSpacing);
        const bool isolated = v.HasFlag(FlagIsolated);
        ++s.vertices;
        if (labelled) ++s.labelledVertices;
        if (user) ++s.userSpacingVertices;
        if (isolated) ++s.isolatedVertices;
        if (v.HasFlag(sel)) {
            ++s.selectedVertices;
            if (labelled) ++s.selectedLabelledVertices;
            if (user) ++s.selectedUserSpacingVertices;
            if (isolated) ++s.selectedIsolatedVertices;
            Common(s.commonVertexLabel, v.label);
        }
    }
    *out = s;
}

// Runs the full statistics for one number; a caller that needs several should call GetStatistics
// once.
int32_t CModelDocImpl::CountMeshNodes(bool selectedOnly, const EditContext& context) {
    ModelStatistics s;
    GetStatistics(&s, context);
    return selectedOnly ? s.selectedMeshNodes : s.meshNodes;
}

}  // namespace ModelSpace
