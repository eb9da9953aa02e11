#include "model/linking.h"

#include <cmath>
#include <utility>
#include <vector>

#include "model/attributes.h"
#include "model/model_records.h"

using namespace ModelOnlySpace;

void ModelOnlySpace::maTip::InsertAfter(maTip* q) {
    if (q == nullptr || q == this) return;
    maTip* const following = next != nullptr ? next : this;
    q->SetNext(following);
    SetNext(q);
}

namespace ModelSpace {

namespace {

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A ring longer than this is broken: walks give up instead of looping.
constexpr int kRingWalkLimit = 1 << 24;

// The tip whose `next` is t (t itself when it is alone); null when the ring
// does not lead back to t.
maTip* PredecessorInRing(maTip* t) {
    maTip* before = t;
    for (int guard = 0; before->next != t; ++guard) {
        before = before->next;
        if (before == nullptr || guard > kRingWalkLimit) return nullptr;
    }
    return before;
}

// Whether the tip's side belongs to a meshed block.
bool OnMeshedBlock(const maTip* t) {
    return t != nullptr && t->area != nullptr &&
           (t->area->HasFlag(FlagMesh) || t->area->Owner()->HasFlag(FlagMesh));
}

// The vertex a child record stands at: its lone vertex, or the vertex its
// contour tip points to.
maNode* RecordVertex(const maArea& record) {
    if (record.HasFlag(FlagLoneNode)) return record.LoneVertex();
    const maTip* t = record.ContourTip();
    return t != nullptr ? t->node : nullptr;
}

// f's tip that leaves the old end vertex takes the place of e's tip 1 in
// that vertex's ring; e's tip 1 and f's tip 0, which both leave v, form
// v's ring, anchored at f's tip 0. The ring of the start vertex is kept.
void RelinkSplitRings(maEdge* e, maEdge* f, maNode* v, maNode* oldEnd) {
    maTip* const eTip1 = &e->tips[1];
    maTip* const fTip1 = &f->tips[1];
    maTip* const fTip0 = &f->tips[0];
    maTip* const after = eTip1->next;
    maTip* const before = PredecessorInRing(eTip1);
    if (before == nullptr || before == eTip1 || after == nullptr) {
        fTip1->SetNext(fTip1);
    } else {
        before->SetNext(fTip1);
        fTip1->SetNext(after);
    }
    if (oldEnd != nullptr && oldEnd->ring == eTip1) oldEnd->SetRing(fTip1);
    eTip1->SetNext(fTip0);
    fTip0->SetNext(eTip1);
    v->SetRing(fTip0);
    v->SetFlag(FlagIsolated, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Ring order

CModelDocImpl::TipDirection TipDirectionOf(const maTip& tip, int mode) {
    CModelDocImpl::TipDirection d;
    const maNode* v = tip.From();
    const maEdge& e = *tip.edge;
    if (!e.IsArc()) {
        d.dx = static_cast<float>(tip.node->x - v->x);
        d.dy = static_cast<float>(tip.node->y - v->y);
        return d;
    }
    if (mode == 0) {
        const int m = tip.index == 0 ? 1 : -1;
        d.dx = m * static_cast<double>(static_cast<float>(e.centreY - v->y));
        d.dy = m * static_cast<double>(static_cast<float>(v->x - e.centreX));
        d.sign = m;
        d.radius = e.radius;
        return d;
    }
    // Mesh mode: the chord to the first mesh node along the edge as seen
    // from V. Entries and graded nodes run from the start (left by tip 0)
    // towards the end (left by tip 1).
    FloatPoint target = tip.node->Point();
    if (e.HasFlag(FlagOwnNodes)) {
        if (!e.meshNodes.empty()) {
            const MeshNodeEntry& m = tip.index == 0 ? e.meshNodes.front() : e.meshNodes.back();
            target = FloatPoint{m.x, m.y};
        }
    } else {
        const int32_t n = e.GetSegmentCount();
        if (n > 0) {
            MemPoolT<FloatPoint> points;
            e.CollectMeshNodes(points, n, kNoDefaultSpacing, kNoDefaultSpacing);
            bool first = true;
            for (const FloatPoint& p : points) {
                if (tip.index == 0 && !first) break;
                target = p;
                first = false;
            }
        }
    }
    d.dx = static_cast<float>(target.x - v->x);
    d.dy = static_cast<float>(target.y - v->y);
    return d;
}

int CModelDocImpl::CompareDirections(const TipDirection& a, const TipDirection& b, double eps) {
    const double cross = a.dx * b.dy - a.dy * b.dx;
    const double dot = a.dx * b.dx + a.dy * b.dy;
    if (a.sign == 0 && b.sign == 0) return Sign(cross);
    if (b.sign == 0) {
        const double b2 = b.dx * b.dx + b.dy * b.dy;
        if (cross * cross > b2 * a.radius * eps) return Sign(cross);
        return -Sign(dot) * a.sign;
    }
    if (a.sign == 0) return -CompareDirections(b, a, eps);
    const double hx = a.sign == b.sign ? a.dx - b.dx : a.dx + b.dx;
    const double hy = a.sign == b.sign ? a.dy - b.dy : a.dy + b.dy;
    const double h = std::sqrt(hx * hx + hy * hy);
    if (cross * cross > h * 2.0 * eps * a.radius * b.radius) return Sign(cross);
    const int g = Sign(dot);
    if (a.sign != b.sign) return b.sign * g;
    return b.sign * g * Sign(a.radius - b.radius);
}

maTip* CModelDocImpl::FindRingPosition(maTip* t, int mode) const {
    maTip* const ring = t->From()->RingTip();
    maTip* s = ring;
    if (s == nullptr || s->next == s || s->next == nullptr) return s;
    const TipDirection d = TipDirectionOf(*t, mode);
    TipDirection ds = TipDirectionOf(*s, mode);
    int b = CompareDirections(d, ds, tolerance);
    int guard = 0;
    for (maTip* p = s->next; p != nullptr && p != ring && guard < kRingWalkLimit;
         p = p->next, ++guard) {
        const TipDirection dp = TipDirectionOf(*p, mode);
        const int c = CompareDirections(d, dp, tolerance);
        const int w = CompareDirections(dp, ds, tolerance);
        if ((w <= 0 && (c <= 0 || b > 0)) || (w > 0 && c <= 0 && b > 0)) return s;
        s = p;
        ds = dp;
        b = c;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Linking

void CModelDocImpl::AttachFirstTip(maTip* t) {
    maNode* const v = t->From();
    maArea* const lone = v->HostArea();
    v->SetFlag(FlagIsolated, false);
    if (lone != nullptr) lone->SetFlag(FlagLoneNode, false);
    v->SetRing(t);
    t->SetNext(t);
    if (t->area == nullptr && lone != nullptr) {
        t->SetArea(lone);
        lone->SetContour(t);
    }
}

void CModelDocImpl::LinkTip(maTip* t, int mode) {
    t->SetArea(nullptr);
    maNode* const v = t->From();
    if (!v->HasFlag(FlagIsolated) && v->RingTip() != nullptr) {
        maTip* s = FindRingPosition(t, mode);
        if (mode == 0 && !t->edge->HasFlag(FlagMesh)) {
            // Each removal clears one block's FlagMesh, so this ends.
            while (OnMeshedBlock(s->next)) {
                RebuildAreasOf(s->next->area);
                if (v->HasFlag(FlagIsolated) || v->RingTip() == nullptr) break;
                s = FindRingPosition(t, mode);
            }
        }
        if (!v->HasFlag(FlagIsolated) && v->RingTip() != nullptr) {
            s->InsertAfter(t);
            // The tip bounds the face it was put into: that of its successor.
            if (t->area == nullptr) t->SetArea(t->next->area);
            return;
        }
    }
    AttachFirstTip(t);
}

void CModelDocImpl::LinkEdge(maEdge* e, int mode) {
    if (e == nullptr) return;
    // An edit first clears the meshes in the way at both ends, so that no
    // mesh is removed while the edge is linked at one end only.
    if (mode == 0 && !e->HasFlag(FlagMesh)) {
        for (maTip& t : e->tips) {
            maNode* const v = t.From();
            for (int rounds = 0; rounds < kRingWalkLimit; ++rounds) {
                if (v->HasFlag(FlagIsolated) || v->RingTip() == nullptr) break;
                maTip* const s = FindRingPosition(&t, mode);
                if (!OnMeshedBlock(s->next)) break;
                RebuildAreasOf(s->next->area);
            }
        }
    }
    LinkTip(&e->tips[0], mode);
    LinkTip(&e->tips[1], mode);
    maArea* const a = e->tips[0].area;
    maArea* const b = e->tips[1].area;

    if (a != b) {
        // Two contours became one.
        maArea* survivor = a;
        maArea* gone = b;
        if (a == nullptr || (b != nullptr && a->parent != nullptr)) {
            survivor = b;
            gone = a;
            survivor->SetFlag(FlagLoneNode, false);
        }
        if (gone != nullptr) {
            gone->Unlink();
            areas.DeleteArea(gone);
        }
        survivor->RefreshState();
        return;
    }
    if (a == nullptr) return;

    // The edge closed a loop: the area splits.
    maArea* n = nullptr;
    try {
        n = areas.NewArea();
        n->CopyFrom(*a);
    } catch (...) {
        if (n != nullptr) areas.DeleteArea(n);
        e->tips[0].RemoveFromRing();
        e->tips[1].RemoveFromRing();
        edges.DeleteEdge(e);
        throw;
    }
    e->tips[0].SetArea(nullptr);
    e->tips[1].SetArea(nullptr);
    a->RefreshState();
    maTip* const lost = e->tips[0].area == a ? &e->tips[1] : &e->tips[0];
    if (lost->area == a) {
        // Both tips lie on one loop again: nothing was split.
        areas.DeleteArea(n);
        return;
    }
    n->SetContour(lost);
    if (n->SignedArea() < 0) {
        // The new record takes the enclosed (counterclockwise) loop.
        n->SetContour(lost->Partner());
        a->SetContour(lost);
        a->RefreshState();
    }
    a->SetFlag(FlagDegenerate, false);
    n->RefreshState();

    if (mode == 0 && attributes) attributes->RegisterEntity(&n->entity);
    n->SetFlag(FlagSelected | FlagShapeSelected, false);
    n->SetLabel(a->Owner()->label);
    n->SetNext(nullptr);
    n->SetPrev(nullptr);
    if (mode != 0) {
        // A piece cut by the mesher hangs in the list of the block it was
        // cut from, so that removing the mesh finds and deletes it.
        a->InsertAfter(n);
        return;
    }
    n->SetParent(nullptr);
    maArea* const top = a->Owner();
    std::vector<maArea*> inside;
    for (maArea* child = top->next; child != nullptr; child = child->next) {
        if (child == a) continue;
        const maNode* v = RecordVertex(*child);
        if (v != nullptr && n->Locate(v->Point()) != 0) inside.push_back(child);
    }
    for (maArea* child : inside) {
        child->Unlink();
        n->InsertAfter(child);
    }
}

void CModelDocImpl::SplitMeshedEdge(maEdge* e, maNode* v) {
    if (e == nullptr || v == nullptr) return;
    maEdge* const f = edges.NewEdge();
    f->CopyFrom(*e);
    if (!e->meshNodes.empty()) {
        f->TakeNodesAfter(*e, v->x, v->y);
        e->KeepNodesBefore(e->FindMeshNode(v->x, v->y));
    }
    if (v->spacing == 0.0f) v->SetSpacing(e->InterpolateSpacing(v->Point()));
    // A holder of v as a lone vertex would be left pointing at a vertex
    // with edges.
    if (maArea* holder = v->HostArea()) {
        holder->Unlink();
        areas.DeleteArea(holder);
    }
    maNode* const oldEnd = e->End();
    f->tips[1].SetNode(v);
    e->tips[0].SetNode(v);
    RelinkSplitRings(e, f, v, oldEnd);
}

// ---------------------------------------------------------------------------
// Unlinking

void CModelDocImpl::RemoveEdge(maEdge* e) {
    if (e == nullptr) return;
    maEdge* first = e;
    {
        maEdge copy;
        e->CopyTo(copy);
        if (copy.tips[0].next != nullptr) first = copy.tips[0].next->edge;
    }
    RebuildAreasAtEdge(first);
    const EditContext context = GetEditContext();
    SetEdgeSelected(first, false, context);

    maArea* const a = first->tips[0].area;
    maArea* const b = first->tips[1].area;
    if (a == b) {
        if (a != nullptr) {
            SplitOffContour(a, first);
        } else {
            first->tips[0].RemoveFromRing();
            first->tips[1].RemoveFromRing();
        }
    } else {
        maArea* survivor = (a != nullptr && a->parent != nullptr) ? a : b;
        maArea* other = survivor == a ? b : a;
        if (survivor == nullptr) std::swap(survivor, other);
        if (other != nullptr) {
            // Only a block that goes away leaves the selection; a child's
            // selection is its surviving block's.
            if (other->parent == nullptr) SetBlockSelected(other, false, context);
            MergeAreas(first, survivor, other);
        } else {
            first->tips[0].RemoveFromRing();
            first->tips[1].RemoveFromRing();
            survivor->RefreshState();
        }
        SaveAreaState(survivor);
    }
    edges.DeleteEdge(first);
    SetModifiedFlag(true);
}

void CModelDocImpl::MergeAreas(maEdge* e, maArea* p, maArea* q) {
    if (p->Owner() != q->Owner()) p->AdoptChildren(q);
    q->AssignContourTo(p);
    if (p->label != q->label && p->label != -1) p->SetLabel(-1);
    q->Unlink();
    areas.DeleteArea(q);
    maTip* anchor = e->tips[0].next;
    if (anchor == nullptr || anchor == &e->tips[0]) anchor = e->tips[1].next;
    if (anchor != nullptr && anchor != &e->tips[1]) {
        p->SetContour(anchor->ChainHead());
    }
    e->tips[0].RemoveFromRing();
    e->tips[1].RemoveFromRing();
    p->RefreshState();
}

void CModelDocImpl::SplitOffContour(maArea* a, maEdge* e) {
    maArea* const n = areas.NewArea();
    n->CopyFrom(*a);
    a->Owner()->InsertAfter(n);
    n->SetFlag(FlagSelected | FlagShapeSelected, false);
    if (a->parent == nullptr && n->label != -1) n->SetLabel(-1);
    a->ReleaseTip(&e->tips[0]);
    n->ReleaseTip(&e->tips[1]);
    a->RefreshState();
    if (a->parent == nullptr && e->End() != nullptr && a->Locate(e->End()->Point()) != 2) {
        SwapContours(a, n);
        a->RefreshState();
    }
    n->RefreshState();
    SaveAreaState(n->Owner());
}

void CModelDocImpl::SwapContours(maArea* a, maArea* b) {
    void* const contourA = a->contour;
    void* const contourB = b->contour;
    const bool loneA = a->HasFlag(FlagLoneNode);
    const bool loneB = b->HasFlag(FlagLoneNode);
    a->SetContour(contourB);
    b->SetContour(contourA);
    a->SetFlag(FlagLoneNode, loneB);
    b->SetFlag(FlagLoneNode, loneA);
}

}  // namespace ModelSpace
