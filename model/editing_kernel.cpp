#include "model/editing_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "model/attributes.h"
#include "model/edge_geometry.h"
#include "model/kernel_grid.h"
#include "model/model_records.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Walks over rings and chains give up after this many steps: a sound ring
// never holds more tips than the model has.
constexpr int kWalkLimit = 1 << 24;

// A live vertex of the kernel's searches: not made by the mesher.
bool IsLiveVertex(const maNode& v) { return !v.HasFlag(FlagMesh); }

// The tip whose `next` is t (t itself when alone); null when the ring does
// not come back to t.
maTip* RingPredecessor(maTip* t) {
    maTip* before = t;
    for (int guard = 0; before->next != t; ++guard) {
        before = before->next;
        if (before == nullptr || guard > kWalkLimit) return nullptr;
    }
    return before;
}

double LengthFactor(const ModelCoordinates& coordinates) {
    return LengthUnitFactor(coordinates.lengthUnit);
}

// Display point to model point (the polar flag taken as off).
FloatPoint FromDisplay(const ModelCoordinates& coordinates, FloatPoint p) {
    const double f = LengthFactor(coordinates);
    return FloatPoint{static_cast<float>(p.x * f), static_cast<float>(p.y * f)};
}

FloatPoint ToDisplay(const ModelCoordinates& coordinates, FloatPoint p) {
    const double f = LengthFactor(coordinates);
    return FloatPoint{static_cast<float>(p.x / f), static_cast<float>(p.y / f)};
}

double SquaredDistance(const maNode& v, double x, double y) {
    const double dx = static_cast<double>(v.x) - x;
    const double dy = static_cast<double>(v.y) - y;
    return dx * dx + dy * dy;
}

// The point of the edge's line or circle nearest to p: the foot of the
// perpendicular on the line through the two vertices (not clamped), or
// where the ray from the centre through p meets the circle.
FloatPoint ProjectOntoEdge(const maEdge& e, double x, double y) {
    if (e.IsArc()) {
        const double dx = x - e.centreX;
        const double dy = y - e.centreY;
        const double d = std::hypot(dx, dy);
        if (d == 0.0) return FloatPoint{static_cast<float>(x), static_cast<float>(y)};
        const double k = e.radius / d;
        return FloatPoint{static_cast<float>(e.centreX + dx * k),
                          static_cast<float>(e.centreY + dy * k)};
    }
    const double sx = e.Start()->x;
    const double sy = e.Start()->y;
    const double ex = static_cast<double>(e.End()->x) - sx;
    const double ey = static_cast<double>(e.End()->y) - sy;
    const double len2 = ex * ex + ey * ey;
    if (len2 == 0.0) return e.Start()->Point();
    const double s = ((x - sx) * ex + (y - sy) * ey) / len2;
    return FloatPoint{static_cast<float>(sx + s * ex), static_cast<float>(sy + s * ey)};
}

// The counterclockwise angle around the arc's centre from a to b.
double SweepAround(const maEdge& arc, FloatPoint a, FloatPoint b) {
    const double ux = static_cast<double>(a.x) - arc.centreX;
    const double uy = static_cast<double>(a.y) - arc.centreY;
    const double vx = static_cast<double>(b.x) - arc.centreX;
    const double vy = static_cast<double>(b.y) - arc.centreY;
    return PositiveAngle(ux * vx + uy * vy, ux * vy - uy * vx);
}

// Whether v lies at one of the edge's ends (within eps) without being that
// end's vertex: a second vertex at the same point. Cutting the edge there
// would leave a part of no length and a part that carries the end's own
// vertex, to be cut there again, and so on without end; such a vertex is
// no place to cut.
bool KernelVertexAtEdgeEnd(const maEdge& e, const maNode& v, double eps) {
    return PointDistance(v.Point(), e.Start()->Point()) <= eps ||
           PointDistance(v.Point(), e.End()->Point()) <= eps;
}

// The document's grid when it can answer now, else null (the searches then
// walk the pools).
KernelGrid* KernelReadyGrid(const CModelDocImpl& doc) {
    if (!KernelGrid::Enabled()) return nullptr;
    if (!doc.kernelGrid) doc.kernelGrid = std::make_unique<KernelGrid>();
    return doc.kernelGrid->Ready(doc.nodes, doc.edges) ? doc.kernelGrid.get() : nullptr;
}

void KernelGridAddNode(const CModelDocImpl& doc, maNode* v) {
    if (doc.kernelGrid) doc.kernelGrid->AddNode(v);
}

void KernelGridRemoveNode(const CModelDocImpl& doc, maNode* v) {
    if (doc.kernelGrid) doc.kernelGrid->RemoveNode(v);
}

void KernelGridPutEdge(const CModelDocImpl& doc, maEdge* e) {
    if (doc.kernelGrid) doc.kernelGrid->PutEdge(e);
}

// GetExtent(…, 0) of the document, from the grid's running union when it
// has one.
FloatRect KernelContentsExtent(const CModelDocImpl& doc) {
    FloatRect extent;
    KernelGrid* grid = KernelReadyGrid(doc);
    if (grid != nullptr) {
        if (!grid->Extent(extent)) {
            grid->RefreshExtent(doc.nodes, doc.edges);
            grid->Extent(extent);
        }
        // Empty contents: the document's default extent.
        if (!extent.IsEmpty()) return extent;
    }
    doc.GetExtent(&extent, 0);
    return extent;
}

bool KernelFiniteNonNegative(double t) { return std::isfinite(t) && t >= 0.0; }

void SetWorkMark(maEdge* e, int value) {
    if (value != 0) {
        e->flags |= EdgeMark::kMarked;
    } else {
        e->flags &= static_cast<uint16_t>(~EdgeMark::kMarked);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Edge marks

void EdgeMark::SetChained(maEdge* edge, int value) {
    if (edge == nullptr) return;
    SetWorkMark(edge, value);
    // From a tip that reaches a mesher vertex, the next piece of the chain
    // is the first following tip of that vertex's ring whose edge is no
    // mesher edge.
    for (maTip& end : edge->tips) {
        maTip* p = &end;
        for (int steps = 0; steps < kWalkLimit; ++steps) {
            if (p->node == nullptr || !p->node->HasFlag(FlagMesh)) break;
            maTip* const partner = p->Partner();
            maTip* piece = partner->next;
            int guard = 0;
            while (piece != nullptr && piece != partner && piece->edge->HasFlag(FlagMesh) &&
                   ++guard < kWalkLimit) {
                piece = piece->next;
            }
            if (piece == nullptr || piece == partner || piece->edge == edge ||
                piece->edge->HasFlag(FlagMesh)) {
                break;
            }
            SetWorkMark(piece->edge, value);
            p = piece;
        }
    }
}

// ---------------------------------------------------------------------------
// Searches

double CModelDocImpl::PickTolerance(const EditContext& context) const {
    if (context.owner != nullptr) {
        if (const auto& pick = GetModelHooks().viewPickDistance) return pick(*this, context.owner);
        const FloatRect extent = GetExtentRect();
        const double w = std::fabs(static_cast<double>(extent.x1) - extent.x0);
        const double h = std::fabs(static_cast<double>(extent.y1) - extent.y0);
        return 0.005 * std::min(w, h);
    }
    if (context.snap != 0) return 2.0 * std::min(context.grid.stepX, context.grid.stepY);
    return tolerance;
}

maNode* CModelDocImpl::NearestNode(double x, double y, double radius) const {
    maNode* best = nullptr;
    double bestDistance = 0.0;
    std::vector<maNode*> near;
    KernelGrid* grid = radius > 0.0 && std::isfinite(radius) ? KernelReadyGrid(*this) : nullptr;
    const bool narrowed =
        grid != nullptr && grid->NodesIn(KernelGrid::Around(x, y, radius), nodes, near);
    auto consider = [&](maNode& v) {
        if (!IsLiveVertex(v)) return;
        if (radius != 0.0 &&
            (std::fabs(v.x - x) > radius || std::fabs(static_cast<double>(v.y) - y) > radius)) {
            return;
        }
        const double d = SquaredDistance(v, x, y);
        if (best == nullptr || d < bestDistance) {
            best = &v;
            bestDistance = d;
        }
    };
    if (narrowed) {
        for (maNode* v : near) consider(*v);
    } else {
        for (maNode& v : const_cast<CMaNodePool&>(nodes)) consider(v);
    }
    if (best != nullptr && radius != 0.0 && bestDistance > radius * radius) return nullptr;
    return best;
}

maNode* CModelDocImpl::NodeWithin(double x, double y, double t) const {
    const double limit = 2.0 * t;
    std::vector<maNode*> near;
    KernelGrid* grid = limit > 0.0 && std::isfinite(limit) ? KernelReadyGrid(*this) : nullptr;
    if (grid != nullptr && grid->NodesIn(KernelGrid::Around(x, y, limit), nodes, near)) {
        for (maNode* v : near) {
            if (!IsLiveVertex(*v)) continue;
            if (std::sqrt(SquaredDistance(*v, x, y)) < limit) return v;
        }
        return nullptr;
    }
    for (maNode& v : const_cast<CMaNodePool&>(nodes)) {
        if (!IsLiveVertex(v)) continue;
        if (std::sqrt(SquaredDistance(v, x, y)) < limit) return &v;
    }
    return nullptr;
}

maNode* CModelDocImpl::NodeNearCursor(FloatPoint cursor, FloatPoint snapped,
                                      const EditContext& context) const {
    const double diagonal = std::hypot(context.grid.stepX, context.grid.stepY);
    // A grid without a positive diagonal would search the whole model.
    if (diagonal > 0.0) {
        if (maNode* v = NearestNode(cursor.x, cursor.y, diagonal)) {
            const double dx = static_cast<double>(snapped.x) - cursor.x;
            const double dy = static_cast<double>(snapped.y) - cursor.y;
            if (SquaredDistance(*v, cursor.x, cursor.y) <= dx * dx + dy * dy) return v;
        }
    }
    const double radius = 2.0 * PickTolerance(context);
    // Radius 0 would mean "anywhere": a zero pick tolerance finds nothing.
    if (!(radius > 0.0)) return nullptr;
    return NearestNode(snapped.x, snapped.y, radius);
}

// ---------------------------------------------------------------------------
// Vertices

maNode* CModelDocImpl::NewNodeAt(double x, double y) {
    maNode* v = nodes.NewNode();
    SetModifiedFlag(true);
    const auto px = static_cast<float>(x);
    const auto py = static_cast<float>(y);
    const FloatRect extent = GetExtentRect();
    const FloatRect widened = FloatRect::Union(extent, FloatRect{px, py, px, py});
    if (!(widened == extent)) SetViewParameters(widened);
    // The slot was saved when it was allocated: later writes in the same
    // operation need no saving.
    v->flags &= static_cast<uint16_t>(~(FlagFixedNode | FlagUserSpacing | FlagMesh));
    v->flags |= FlagIsolated | FlagNew;
    v->x = px;
    v->y = py;
    v->ring = nullptr;
    v->spacing = 0.0f;
    v->label = -1;
    KernelGridAddNode(*this, v);
    return v;
}

maEdge* CModelDocImpl::NewEdge() {
    maEdge* e = edges.NewEdge();
    if (attributes) attributes->RegisterEntity(&e->entity);
    return e;
}

maNode* CModelDocImpl::FindOrAddNode(double x, double y, double t, const EditContext& context) {
    KernelGridScope scope;
    if (maNode* v = NodeWithin(x, y, t)) return v;
    return AddNodeAt(x, y, t, context);
}

maNode* CModelDocImpl::AddNodeAt(double x, double y, double t, const EditContext& /*context*/) {
    KernelGridScope scope;
    const FloatPoint p{static_cast<float>(x), static_cast<float>(y)};
    maEdge* onEdge = nullptr;
    auto passesNear = [&](maEdge& e) {
        if (e.HasFlag(FlagMesh) || e.Start() == nullptr || e.End() == nullptr) return false;
        return e.PassesNear(p, t);
    };
    std::vector<maEdge*> near;
    KernelGrid* grid = KernelFiniteNonNegative(t) ? KernelReadyGrid(*this) : nullptr;
    if (grid != nullptr && grid->EdgesIn(KernelGrid::Around(p.x, p.y, t), edges, near)) {
        for (maEdge* e : near) {
            if (passesNear(*e)) {
                onEdge = e;
                break;
            }
        }
    } else {
        for (maEdge& e : edges) {
            if (passesNear(e)) {
                onEdge = &e;
                break;
            }
        }
    }

    maNode* v = nullptr;
    if (onEdge != nullptr) {
        const FloatPoint foot = ProjectOntoEdge(*onEdge, x, y);
        v = NewNodeAt(foot.x, foot.y);
        if (attributes) attributes->RegisterEntity(&v->entity);
        topologyChanged = true;
        maEdge* f = nullptr;
        try {
            f = NewEdge();
        } catch (...) {
            nodes.DeleteNode(v);
            throw;
        }
        SplitEdge(onEdge, v, f);
    } else {
        maArea* host = AreaAt(x, y);
        if (host != nullptr && host->HasFlag(FlagMesh)) {
            RebuildAreasOf(host);
            // Without the mesh the point may lie in another record.
            host = AreaAt(x, y);
        }
        v = NewNodeAt(x, y);
        if (attributes) attributes->RegisterEntity(&v->entity);
        topologyChanged = true;
        try {
            maArea* lone = areas.NewArea();
            v->ring = lone;
            lone->SetFlag(FlagSelected | FlagShapeSelected | FlagMesh, false);
            lone->SetLoneNode(v);
            lone->SetLabel(-1);
            if (host != nullptr) {
                host->Owner()->InsertAfter(lone);
            }
        } catch (...) {
            KernelGridRemoveNode(*this, v);
            nodes.DeleteNode(v);
            throw;
        }
    }
    v->flags &= static_cast<uint16_t>(~FlagNew);
    SetViewParameters(KernelContentsExtent(*this));
    return v;
}

// ---------------------------------------------------------------------------
// Splitting model edges

void CModelDocImpl::RelinkSplitTips(maEdge* e, maEdge* f, maNode* v) {
    maTip* const eTip1 = &e->tips[1];
    maTip* const fTip1 = &f->tips[1];
    maTip* const fTip0 = &f->tips[0];
    // f's tip 1 leaves the old end vertex (its tip 0 points there): it
    // takes e's tip 1's place in that vertex's ring.
    maNode* const oldEnd = fTip0->node;
    maTip* const after = eTip1->next;
    maTip* const before = RingPredecessor(eTip1);
    if (before == nullptr || before == eTip1 || after == nullptr || after == eTip1) {
        fTip1->SetNext(fTip1);
    } else {
        before->SetNext(fTip1);
        fTip1->SetNext(after);
    }
    if (oldEnd != nullptr && oldEnd->ring == eTip1) oldEnd->SetRing(fTip1);
    // e's tip 1 and f's tip 0 both leave v now.
    eTip1->SetNext(fTip0);
    fTip0->SetNext(eTip1);
    v->SetRing(fTip0);
    v->SetFlag(FlagIsolated, false);
}

void CModelDocImpl::SplitEdge(maEdge* e, maNode* v, maEdge* f) {
    if (e == nullptr || v == nullptr || f == nullptr) return;
    KernelGridScope scope;
    // Work on the whole user edge: its first piece, at its real start
    // vertex, after the meshes on both sides are gone.
    {
        maEdge copy;
        e->CopyTo(copy);
        if (copy.tips[0].next != nullptr) e = copy.tips[0].next->edge;
    }
    RebuildAreasAtEdge(e);

    // A holder of v as a lone vertex would be left pointing at a vertex
    // with edges.
    if (maArea* holder = v->HostArea()) {
        holder->Unlink();
        areas.DeleteArea(holder);
        v->SetRing(nullptr);
    }
    const bool ownNodes = e->HasFlag(FlagOwnNodes);
    f->CopyFrom(*e, true);
    f->SetFlag(FlagSelected | FlagShapeSelected, false);
    if (ownNodes) {
        // Fixed mesh nodes belong to the whole edge; the parts compute
        // theirs again.
        e->DropMeshNodes();
        f->DropMeshNodes();
    }
    if (v->spacing == 0.0f) v->SetSpacing(e->InterpolateSpacing(v->Point()));
    f->tips[1].SetNode(v);
    e->tips[0].SetNode(v);
    RelinkSplitTips(e, f, v);
    KernelGridPutEdge(*this, e);
    KernelGridPutEdge(*this, f);
    SetModifiedFlag(true);
}

void CModelDocImpl::SplitEdgesAt(maNode* v) {
    if (v == nullptr) return;
    KernelGridScope scope;
    auto carries = [&](maEdge& e) {
        if (e.HasFlag(FlagMesh) || e.Start() == nullptr || e.End() == nullptr) return false;
        return v->LiesOnEdge(e, tolerance) && !KernelVertexAtEdgeEnd(e, *v, tolerance);
    };
    maEdge* found = nullptr;
    std::vector<maEdge*> near;
    KernelGrid* grid = KernelFiniteNonNegative(tolerance) ? KernelReadyGrid(*this) : nullptr;
    if (grid != nullptr &&
        grid->EdgesIn(KernelGrid::Around(v->x, v->y, tolerance), edges, near)) {
        for (maEdge* e : near) {
            if (carries(*e)) {
                found = e;
                break;
            }
        }
    } else {
        for (maEdge& e : edges) {
            if (carries(e)) {
                found = &e;
                break;
            }
        }
    }
    if (found != nullptr) {
        maEdge& e = *found;
        maEdge* f = nullptr;
        try {
            f = NewEdge();
        } catch (...) {
            KernelGridRemoveNode(*this, v);
            nodes.DeleteNode(v);
            throw;
        }
        SplitEdge(&e, v, f);
        // v now has the two parts in its ring, and SplitEdge links a vertex
        // as if it had none. A second edge within ε of v would have to come
        // within ε of the first one here without meeting it at a vertex
        // (edges that meet at a vertex end there, which is no place to cut);
        // that second edge is left whole rather than its tips written over
        // v's ring.
        return;
    }
}

maEdge* CModelDocImpl::FindEqualEdge(CMaEdgePool& pool, const maEdge& edge, double t) const {
    auto equal = [&](maEdge& q) {
        const bool live =
            !q.HasFlag(FlagMesh) && q.Start() != nullptr && !q.Start()->HasFlag(FlagMesh);
        if (!live && &q != &edge) return false;
        if (q.Start() == nullptr || q.End() == nullptr) return false;
        return edge.CoincidesWith(q, t);
    };
    // An equal edge has the same two vertices, so its box holds the start.
    std::vector<maEdge*> near;
    KernelGrid* grid = &pool == &edges && edge.Start() != nullptr ? KernelReadyGrid(*this) : nullptr;
    if (grid != nullptr &&
        grid->EdgesIn(KernelGrid::Around(edge.Start()->x, edge.Start()->y, 0.0), edges, near)) {
        for (maEdge* q : near) {
            if (equal(*q)) return q;
        }
        return nullptr;
    }
    for (maEdge& q : pool) {
        if (equal(q)) return &q;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The pending-edge pool

CModelDocImpl::PendingEdges::PendingEdges(CModelDocImpl& document, const int* markValue)
    : doc(document), mark(markValue) {}

CModelDocImpl::PendingEdges::~PendingEdges() {
    for (maEdge* e : order) e->meshNodes.clear();
    order.clear();
    pool.Clear(true);
}

maEdge* CModelDocImpl::PendingEdges::Add() {
    order.reserve(order.size() + 1);
    maEdge* e = CMaEdgePool::AllocateEdge(pool);
    order.push_back(e);
    return e;
}

void CModelDocImpl::PendingEdges::Drop(maEdge* piece, maEdge* existing) {
    piece->flags &= static_cast<uint16_t>(~FlagNew);
    if (mark != nullptr && existing != nullptr) EdgeMark::SetChained(existing, *mark);
}

void CModelDocImpl::PendingEdges::SplitAtNodes(maEdge* piece, double t) {
    const auto m = static_cast<float>(t);
    const FloatRect box = piece->GetBoundingRect(false).Inflated(m, m);
    // Returns false once the piece is dropped: it is not cut further, its
    // parts would be dropped too.
    auto cutAt = [&](maNode& v) {
        if (!piece->HasFlag(FlagNew)) return false;
        if (v.HasFlag(FlagMesh) || &v == piece->Start() || &v == piece->End()) return true;
        if (!box.Contains(v.Point())) return true;
        if (KernelVertexAtEdgeEnd(*piece, v, doc.tolerance)) return true;
        if (!piece->CarriesNode(v, t)) return true;
        SplitPendingEdge(piece, &v, Add());
        return true;
    };
    std::vector<maNode*> near;
    KernelGrid* grid = box.IsEmpty() ? nullptr : KernelReadyGrid(doc);
    if (grid != nullptr &&
        grid->NodesIn(KernelGrid::Widened(KernelBox{box.x0, box.y0, box.x1, box.y1}, 0.0),
                      doc.nodes, near)) {
        for (maNode* v : near) {
            if (!cutAt(*v)) break;
        }
    } else {
        for (maNode& v : doc.nodes) {
            if (!cutAt(v)) break;
        }
    }
    if (piece->HasFlag(FlagNew)) {
        if (maEdge* same = doc.FindEqualEdge(doc.edges, *piece, t)) Drop(piece, same);
    }
}

void CModelDocImpl::PendingEdges::SplitPendingEdge(maEdge* e, maNode* v, maEdge* f) {
    f->CopyFrom(*e);
    f->flags &= static_cast<uint16_t>(~(FlagSelected | FlagShapeSelected));
    if (v->spacing == 0.0f) v->SetSpacing(e->InterpolateSpacing(v->Point()));
    const FloatPoint start = e->Start()->Point();
    const FloatPoint end = e->End()->Point();
    f->tips[1].node = v;
    e->tips[0].node = v;
    if (e->IsArc()) {
        const double first = SweepAround(*e, start, v->Point());
        const double second = SweepAround(*e, v->Point(), end);
        e->SetArcAngle(first);
        f->SetArcAngle(second);
    }
    for (maEdge* part : {e, f}) {
        if (!part->HasFlag(FlagNew)) continue;
        if (maEdge* same = doc.FindEqualEdge(doc.edges, *part, doc.tolerance)) Drop(part, same);
    }
}

void CModelDocImpl::PendingEdges::SplitPendingEdgesAt(maNode* v) {
    // Pieces added here start at v and are not cut again.
    const std::size_t count = order.size();
    for (std::size_t i = 0; i < count; ++i) {
        maEdge* piece = order[i];
        if (!piece->HasFlag(FlagNew)) continue;
        if (!v->LiesOnEdge(*piece, doc.tolerance) ||
            KernelVertexAtEdgeEnd(*piece, *v, doc.tolerance))
            continue;
        SplitPendingEdge(piece, v, Add());
    }
}

int CModelDocImpl::PendingEdges::IntersectWithEdge(const maEdge& piece, maEdge& edge) {
    maEdge copy;
    edge.CopyTo(copy);
    std::array<FloatPoint, 2> points{};
    const int count = piece.Intersect(copy, points, doc.tolerance);
    if (count <= 0) return 0;
    doc.RebuildAreasAtEdge(&edge);
    doc.topologyChanged = true;
    for (int i = 0; i < count; ++i) {
        maNode* v = doc.NewNodeAt(points[i].x, points[i].y);
        if (doc.attributes) doc.attributes->RegisterEntity(&v->entity);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Edges

void CModelDocImpl::InsertEdge(maNode* a, maNode* b, double angle, double t, void* /*extra*/) {
    InsertEdgeMarked(a, b, angle, t, nullptr);
}

void CModelDocImpl::InsertEdgeMarked(maNode* a, maNode* b, double angle, double t,
                                     const int* mark) {
    if (a == nullptr || b == nullptr || a == b) return;
    KernelGridScope scope;
    PendingEdges pending(*this, mark);
    maEdge* first = pending.Add();
    first->Reshape(a, b, angle);
    try {
        for (std::size_t i = 0; i < pending.Count(); ++i) {
            maEdge* piece = pending.At(i);
            if (piece->HasFlag(FlagNew)) pending.SplitAtNodes(piece, t);
        }

        int crossings = 0;
        auto cross = [&](const maEdge& piece, maEdge& e) {
            if (e.HasFlag(FlagMesh) || e.Start() == nullptr || e.End() == nullptr ||
                e.Start()->HasFlag(FlagMesh)) {
                return;
            }
            crossings += pending.IntersectWithEdge(piece, e);
        };
        std::vector<maEdge*> near;
        for (std::size_t i = 0; i < pending.Count(); ++i) {
            maEdge* piece = pending.At(i);
            if (!piece->HasFlag(FlagNew)) continue;
            // A crossing lies within ε of both edges' boxes.
            KernelGrid* grid = KernelFiniteNonNegative(tolerance) ? KernelReadyGrid(*this) : nullptr;
            if (grid != nullptr &&
                grid->EdgesIn(KernelGrid::Widened(KernelGrid::EdgeBox(*piece), 2.0 * tolerance),
                              edges, near)) {
                for (maEdge* e : near) cross(*piece, *e);
            } else {
                for (maEdge& e : edges) cross(*piece, e);
            }
        }

        if (crossings > 0) {
            for (maNode& v : nodes) {
                if (!v.HasFlag(FlagNew)) continue;
                SplitEdgesAt(&v);
                if (v.HasFlag(FlagIsolated) && v.ring == nullptr) {
                    // A crossing that no model edge carries within ε would
                    // leave a vertex without ring or holder.
                    KernelGridRemoveNode(*this, &v);
                    nodes.DeleteNode(&v);
                    continue;
                }
                v.flags &= static_cast<uint16_t>(~FlagNew);
                pending.SplitPendingEdgesAt(&v);
            }
        }

        for (std::size_t i = 0; i < pending.Count(); ++i) {
            maEdge* piece = pending.At(i);
            if (!piece->HasFlag(FlagNew)) continue;
            piece->flags &= static_cast<uint16_t>(~FlagNew);
            maEdge* added = InsertPendingEdge(piece);
            if (mark != nullptr) SetWorkMark(added, *mark);
        }
    } catch (...) {
        for (maNode& v : nodes) {
            if (v.HasFlag(FlagNew)) nodes.DeleteNode(&v);
        }
        FloatRect extent;
        GetExtent(&extent, 0);
        SetViewParameters(extent);
        throw;
    }
    SetViewParameters(KernelContentsExtent(*this));
}

maEdge* CModelDocImpl::InsertPendingEdge(maEdge* piece) {
    KernelGridScope scope;
    maEdge* e = NewEdge();
    e->CopyFrom(*piece);
    e->flags &= static_cast<uint16_t>(~FlagNew);
    LinkEdge(e, 0);
    KernelGridPutEdge(*this, e);
    SetModifiedFlag(true);
    const FloatRect extent = GetExtentRect();
    const FloatRect widened = FloatRect::Union(extent, e->GetBoundingRect(false));
    if (!(widened == extent)) SetViewParameters(widened);
    return e;
}

// ---------------------------------------------------------------------------
// Document operations in display coordinates

maNode* CModelDocImpl::AddNode(FloatPoint display, const EditContext& context) {
    const FloatPoint p = FromDisplay(coordinates, display);
    const FloatPoint snapped =
        (context.owner != nullptr || context.snap != 0) ? SnapToGrid(context.grid, p) : p;
    if (maNode* v = NodeNearCursor(p, snapped, context)) return v;
    const double t = PickTolerance(context);
    if (maNode* v = NodeWithin(snapped.x, snapped.y, t)) return v;
    return AddNodeAt(snapped.x, snapped.y, t, context);
}

bool CModelDocImpl::AddEdge(FloatPoint& start, FloatPoint& end, double angle,
                            const EditContext& context) {
    const double t = PickTolerance(context);
    const bool snap = context.owner != nullptr || context.snap != 0;
    const FloatPoint p0 = FromDisplay(coordinates, start);
    const FloatPoint p1 = FromDisplay(coordinates, end);
    const FloatPoint s0 = snap ? SnapToGrid(context.grid, p0) : p0;
    const FloatPoint s1 = snap ? SnapToGrid(context.grid, p1) : p1;
    maNode* a = NodeNearCursor(p0, s0, context);
    maNode* b = NodeNearCursor(p1, s1, context);
    const FloatPoint P = a != nullptr ? a->Point() : s0;
    const FloatPoint Q = b != nullptr ? b->Point() : s1;
    if ((a == nullptr || b == nullptr) && PointDistance(P, Q) <= t) return false;

    ClearSelection(GetEditContext());
    if (a == nullptr) a = FindOrAddNode(s0.x, s0.y, t, context);
    if (b == nullptr) b = FindOrAddNode(s1.x, s1.y, t, context);
    if (a == nullptr || b == nullptr) return false;
    InsertEdge(a, b, angle, t);
    start = ToDisplay(coordinates, a->Point());
    end = ToDisplay(coordinates, b->Point());
    return true;
}

}  // namespace ModelSpace
