// Contour records: the tree of top-level records and children, the walk
// along a contour, contour assignment, and the measures and tests of an
// area (members of maArea and maTip, declared in model_records.h).

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/geometry.h"
#include "base/math_constants.h"
#include "model/model_records.h"
#include "model/record_walk.h"

namespace ModelOnlySpace {

namespace {

// The first tip of the loop from `start` (start included) for which
// test(tip) holds, or null. A loop that does not come back to its start is
// followed until a null link or until it has gone round the cycle it ran
// into (LinkWalk).
template <class Test>
maTip* FindOnLoop(maTip* start, Test&& test) {
    return FindAlongLinks(
        start, [](maTip* t) { return t->NextOnContour(); }, test);
}

// The records after `first` in a record list (children), each once, until a
// null link or a cycle the list ran into.
template <class Record, class Visit>
void ForEachInList(Record* first, Visit&& visit) {
    FindAlongLinks(
        first, [](Record* r) -> Record* { return r->next; },
        [&visit](Record* r) {
            visit(r);
            return false;
        });
}

template <class Visit>
void ForEachOnLoop(maTip* start, Visit&& visit) {
    FindOnLoop(start, [&visit](maTip* t) {
        visit(t);
        return false;
    });
}

// x0 - m <= x <= x1 + m and y0 - m <= y <= y1 + m.
bool InWidened(const FloatRect& rect, double m, FloatPoint p) {
    return rect.x0 - m <= p.x && p.x <= rect.x1 + m && rect.y0 - m <= p.y && p.y <= rect.y1 + m;
}

FloatRect Widened(const FloatRect& rect, double m) {
    const auto w = static_cast<float>(m);
    return FloatRect{rect.x0 - w, rect.y0 - w, rect.x1 + w, rect.y1 + w};
}

// A product of two floats is exact in double, so only the subtraction rounds. The sign is positive
// when b lies counterclockwise from a: (1, 0) and (0, 1) give 1.
double CrossOf(FloatPoint a, FloatPoint b) {
    return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

// a - b with each coordinate difference rounded to float.
FloatPoint Minus(FloatPoint a, FloatPoint b) { return FloatPoint{a.x - b.x, a.y - b.y}; }

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool SamePoint(FloatPoint a, FloatPoint b) { return a.x == b.x && a.y == b.y; }

// The vertex test of the contour searches: the lone vertex of a lone-node
// record, else the vertices the tips point to.
maNode* FindVertex(const maArea& record, bool (*test)(const maNode&, const FloatRect&, double),
                   const FloatRect& rect, double m) {
    if (record.HasFlag(FlagLoneNode)) {
        maNode* v = record.LoneVertex();
        return (v != nullptr && test(*v, rect, m)) ? v : nullptr;
    }
    maTip* t = FindOnLoop(record.ContourTip(), [&](maTip* tip) {
        return tip->node != nullptr && test(*tip->node, rect, m);
    });
    return t != nullptr ? t->node : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tree of records

void maArea::InsertAfter(maArea* q) {
    // A top-level record heads a list: its `next` is the first child, its `prev` the last, and
    // every child's `parent` is the head. The first child's `prev` is the head itself. Called on
    // the head this puts q first among the children; called on a child it puts q right behind it.
    maArea* const head = parent != nullptr ? parent : this;
    maArea* const following = next;
    q->SetNext(following);
    q->SetPrev(this);
    q->SetParent(head);
    if (following != nullptr) {
        following->SetPrev(q);
    } else {
        head->SetPrev(q);
    }
    SetNext(q);
}

// Does nothing for a top-level record. `parent` stays set, which lets Relink find the list again;
// Relink puts the record first among the children, not back at its old place.
void maArea::Unlink() {
    if (parent == nullptr) return;
    maArea* const before = prev;
    maArea* const after = next;
    if (before != nullptr) before->SetNext(after);
    if (after != nullptr) {
        after->SetPrev(before);
    } else {
        // An only child has the head as its `prev`; the emptied list is then marked by null, not
        // by the head pointing at itself.
        parent->SetPrev(before == parent ? nullptr : before);
    }
    SetNext(nullptr);
    SetPrev(nullptr);
}

void maArea::Relink() {
    if (parent != nullptr) parent->InsertAfter(this);
}

// Only the neighbours and children are redirected to s. The links of s itself are not written, so
// they must already match those of this record.
void maArea::ReplaceWith(maArea* s) {
    if (s == this) return;
    if (parent != nullptr) {
        if (prev != nullptr) prev->SetNext(s);
        if (next != nullptr) {
            next->SetPrev(s);
        } else {
            parent->SetPrev(s);
        }
        return;
    }
    if (next != nullptr) next->SetPrev(s);
    ForEachInList(next, [s](maArea* child) { child->SetParent(s); });
}

// Moves everything that follows q in its list: all children when q is a head, the later siblings
// when q is a child. q itself stays where it is.
void maArea::AdoptChildren(maArea* q) {
    maArea* const head = Owner();
    if (q == nullptr || q == head) return;
    maArea* const first = q->next;
    if (first == nullptr) return;
    maArea* const qHead = q->Owner();
    maArea* const last = qHead->prev;
    // q's list ends at q.
    if (q->parent == nullptr) {
        q->SetNext(nullptr);
        q->SetPrev(nullptr);
    } else {
        q->SetNext(nullptr);
        qHead->SetPrev(q);
    }
    // The moved run goes to the end of this record's children.
    maArea* const oldLast = head->prev;
    // `oldLast` is read after the cut, which matters when q is a child of this same head: it is
    // then q, and the run is hung back behind it. Read earlier it would be the last record of the
    // run, and the run would be linked into a cycle.
    if (oldLast != nullptr) {
        oldLast->SetNext(first);
        first->SetPrev(oldLast);
    } else {
        head->SetNext(first);
        first->SetPrev(head);
    }
    head->SetPrev(last);
    ForEachInList(first, [head](maArea* r) { r->SetParent(head); });
}

// list[0] must be this record: the loop starts at 1 and uses list[0] only as the `prev` of the
// first child. For {A, B, C}, A gets next B and prev C, B gets prev A and next C, and C gets prev
// B and next null.
void maArea::BuildFamily(const std::vector<maArea*>& list) {
    SetParent(nullptr);
    const std::size_t n = list.size();
    if (n <= 1) {
        SetNext(nullptr);
        SetPrev(nullptr);
        return;
    }
    SetNext(list[1]);
    SetPrev(list[n - 1]);
    for (std::size_t i = 1; i < n; ++i) {
        list[i]->SetParent(this);
        list[i]->SetPrev(list[i - 1]);
        list[i]->SetNext(i + 1 < n ? list[i + 1] : nullptr);
    }
}

// The old neighbours are not relinked here, so a record still in a list has to be unlinked first.
void maArea::Detach(maArea* p) {
    SetFlag(FlagSelected | FlagShapeSelected | FlagMesh, false);
    SetLabel(-1);
    if (p != nullptr) {
        p->InsertAfter(this);
        return;
    }
    SetNext(nullptr);
    SetPrev(nullptr);
    SetParent(nullptr);
}

void maArea::Reset() {
    Detach(nullptr);
    SetContour(nullptr);
    SetFlag(FlagLoneNode | FlagDegenerate, false);
}

// The contour field holds either a tip or a vertex, and FlagLoneNode tells which. A null vertex
// clears both flags along with the contour.
void maArea::SetLoneNode(maNode* vertex) {
    SetContour(vertex);
    SetFlag(FlagLoneNode | FlagDegenerate, vertex != nullptr);
}

// ---------------------------------------------------------------------------
// Contours

void maArea::RefreshState() {
    if (cache != nullptr) cache->boundaryNodes.Reset(false);
    if (HasFlag(FlagLoneNode)) {
        if (maNode* v = LoneVertex()) {
            v->SetRing(this);
            v->SetFlag(FlagIsolated, true);
        }
        SetFlag(FlagDegenerate, true);
        return;
    }
    maTip* const start = ContourTip();
    if (start == nullptr) {
        // Without a contour the record encloses the whole plane.
        SetFlag(FlagDegenerate, false);
        return;
    }
    // All tips get their area before the next test reads it through their partners. The record is
    // degenerate when no edge has another area on its other side: a single open line is passed on
    // both sides by one loop, while the edges of a plain square border a different area.
    ForEachOnLoop(start, [this](maTip* t) { t->SetArea(this); });
    const bool bounded =
        FindOnLoop(start, [this](maTip* t) { return t->Partner()->area != this; }) != nullptr;
    SetFlag(FlagDegenerate, !bounded);
}

void maTip::AssignArea(maArea* record) {
    // Read now, because the walk's first step overwrites `area`. The walk stops short of the old
    // record's contour tip, unless it started there, so only the tips from this one up to that
    // point change hands.
    maTip* const stop = area != nullptr ? area->ContourTip() : nullptr;
    FindOnLoop(this, [record, stop, this](maTip* t) {
        if (t == stop && t != this) return true;
        t->SetArea(record);
        return false;
    });
}

void maArea::AssignContourTo(maArea* a) {
    if (HasFlag(FlagLoneNode)) {
        if (maNode* v = LoneVertex()) {
            v->SetRing(a);
            v->SetFlag(FlagIsolated, true);
        }
        return;
    }
    ForEachOnLoop(ContourTip(), [a](maTip* t) { t->SetArea(a); });
}

maTip* maTip::ChainHead() {
    const maNode* start = edge->Start();
    if (!edge->HasFlag(FlagMesh) && (start == nullptr || !start->HasFlag(FlagMesh))) return this;
    maEdge copy;
    edge->CopyTo(copy);
    return copy.tips[index].next;
}

void maArea::ReleaseTip(maTip* p) {
    // The new contour tip is taken from the ring before p leaves it. When p is the ring's only
    // tip, its vertex is marked isolated and the record becomes a lone node.
    if (p->next != p) {
        SetContour(p->next->ChainHead());
        p->RemoveFromRing();
        return;
    }
    maNode* const v = p->From();
    v->SetRing(this);
    v->SetFlag(FlagIsolated, true);
    SetLoneNode(v);
}

int32_t maArea::CountBoundaryNodes() const {
    int32_t count = 0;
    // An edge with the same area on both sides is met once per side and counted twice. Two tips
    // whose edges report 3 and 0 add 4 and 1, giving 5.
    ForEachOnLoop(ContourTip(), [&count](maTip* t) { count += t->edge->GetSegmentCount() + 1; });
    return count;
}

void maArea::CollectMeshed(std::vector<maArea*>& list) {
    maArea* const owner = Owner();
    if (!owner->HasFlag(FlagMesh) || owner->HasFlag(FlagCollected)) return;
    list.push_back(owner);
    owner->flags |= FlagCollected;  // a work mark: not saved
}

// ---------------------------------------------------------------------------
// Contour searches

maTip* maTip::FirstRealTip() {
    return FindOnLoop(this,
                      [](maTip* t) { return t->node != nullptr && !t->node->HasFlag(FlagMesh); });
}

maTip* maTip::FindOtherSide() {
    return FindOnLoop(this, [](maTip* t) { return t->area != t->Partner()->area; });
}

maNode* maArea::MarkedVertex() const {
    return FindVertex(
        *this,
        [](const maNode& v, const FloatRect&, double) {
            return !v.HasFlag(FlagMesh) && v.HasFlag(FlagMarkA);
        },
        FloatRect{}, 0.0);
}

maNode* maArea::UnmarkedVertex() const {
    return FindVertex(
        *this,
        [](const maNode& v, const FloatRect&, double) {
            return !v.HasFlag(FlagMesh) && !v.HasFlag(FlagMarkA);
        },
        FloatRect{}, 0.0);
}

maNode* maArea::VertexOutsideRect(const FloatRect& rect, double m) const {
    return FindVertex(
        *this,
        [](const maNode& v, const FloatRect& r, double margin) {
            return !InWidened(r, margin, v.Point());
        },
        rect, m);
}

maNode* maArea::VertexInsideRect(const FloatRect& rect, double m) const {
    return FindVertex(
        *this,
        [](const maNode& v, const FloatRect& r, double margin) {
            return InWidened(r, margin, v.Point());
        },
        rect, m);
}

maTip* maArea::EdgeHittingRect(const FloatRect& rect, double m) const {
    if (HasFlag(FlagLoneNode)) return nullptr;
    return FindOnLoop(ContourTip(), [&](maTip* t) { return t->edge->HitsRect(rect, m); });
}

// Straight edges need no test, since they stay inside a rectangle that holds both their ends; an
// arc can bulge out of it.
maTip* maArea::ArcOutsideRect(const FloatRect& rect, double m) const {
    if (HasFlag(FlagLoneNode)) return nullptr;
    return FindOnLoop(ContourTip(),
                      [&](maTip* t) { return t->edge->IsArc() && !t->edge->InsideRect(rect, m); });
}

// ---------------------------------------------------------------------------
// Measures and tests

double maArea::SignedArea() const {
    // Twice the area is summed, one cross product for each tip's chord. The counterclockwise
    // square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, so an area of 1; clockwise it
    // gives -1.
    double twice = 0.0;
    ForEachOnLoop(ContourTip(), [&twice](maTip* t) {
        const FloatPoint a = t->From()->Point();
        const FloatPoint b = t->node->Point();
        twice += CrossOf(a, b);
        const maEdge& e = *t->edge;
        if (e.IsArc()) {
            const FloatPoint ca = Minus(a, e.Centre());
            const FloatPoint cb = Minus(b, e.Centre());
            const double dot = static_cast<double>(ca.x) * cb.x + static_cast<double>(ca.y) * cb.y;
            const double cross = CrossOf(ca, cb);
            double angle = PositiveAngle(dot, cross);
            // A tip of index 1 runs its arc clockwise, so the turn must be negative: 3/2 pi
            // becomes -1/2 pi.
            if (t->index == 1) angle -= kTwoPi;
            const double r = e.radius;
            // Adds twice the piece between chord and arc: the sector less the triangle. A half
            // circle of radius 1 has angle pi and cross 0 and adds pi, an area of pi / 2.
            twice += r * r * angle - cross;
        }
    });
    return twice / 2.0;
}

// Returns 2 inside, 1 on a vertex or straight edge, and 0 outside or for a degenerate record. The
// sum counts half turns of the contour about p, two for a full turn. For the counterclockwise
// square (0,0) to (2,2), p (1,1) gets +1 from the right and +1 from the left side; p (3,1) gets -1
// and +1, which cancel.
int maArea::Locate(FloatPoint p) const {
    if (contour == nullptr) return 2;
    if (HasFlag(FlagDegenerate) || HasFlag(FlagLoneNode)) return 0;
    maTip* const start = ContourTip();
    const FloatPoint v0 = start->From()->Point();
    if (SamePoint(v0, p)) return 1;
    // A point level with p counts as upper only when it lies to the right, so a vertex at p's
    // height falls on one definite side and a pass through it is counted once.
    const auto upper = [p](FloatPoint v) { return v.y > p.y || (v.y == p.y && v.x > p.x); };

    int sum = 0;
    FloatPoint u = v0;
    LinkWalk<maTip> walk(start);
    do {
        maTip* const t = walk.Current();
        const FloatPoint v = t->node->Point();
        if (SamePoint(v, p)) return 1;
        const int s = Sign(CrossOf(Minus(u, p), Minus(v, p)));
        const int k = t->index == 0 ? 1 : -1;
        const maEdge& e = *t->edge;
        const FloatPoint cp = Minus(e.Centre(), p);
        const double r = e.radius;
        const bool crosses = upper(u) != upper(v);
        if (e.IsArc() &&
            r * r > static_cast<double>(cp.x) * cp.x + static_cast<double>(cp.y) * cp.y) {
            // Here p lies inside the arc's circle, so the arc turns about p in direction k. With p
            // on the chord that is one half turn. If the chord turns the other way, the arc adds a
            // full turn, 2k, to the chord's share. For the half circle from (1,0) to (-1,0) and p
            // (0,0.5), s is -1, k is 1, and 2 is added.
            if (s == 0) {
                sum += k;
            } else {
                if (s == -k) sum += 2 * k;
                if (crosses) sum += s;
            }
        } else if (crosses) {
            if (!e.IsArc() && s == 0) return 1;
            sum += s;
        }
        u = v;
    } while (walk.Step(walk.Current()->NextOnContour()));
    return (sum == 2 || sum == -2) ? 2 : 0;
}

double maArea::DistanceFrom(FloatPoint p) const {
    if (contour == nullptr) return kNoMeasure;
    if (parent != nullptr && !HasFlag(FlagMesh)) return kNoMeasure;

    // A point inside is at distance 0 unless it falls in a hole. Only a hole's answer 2 counts, so
    // a point on a vertex or straight edge of the hole still gives 0.
    bool outside = Locate(p) == 0;
    if (!outside && !HasFlag(FlagMesh)) {
        const maArea* first = next;
        outside = FindAlongLinks(
                      first, [](const maArea* r) -> const maArea* { return r->next; },
                      [p](const maArea* child) { return child->Locate(p) == 2; }) != nullptr;
    }
    if (!outside) return 0.0;

    const auto vertexDistance = [p](const maNode* v) {
        return (v == nullptr || v->HasFlag(FlagMesh)) ? kNoMeasure : PointDistance(p, v->Point());
    };
    if (HasFlag(FlagLoneNode)) return vertexDistance(LoneVertex());

    double best = kNoMeasure;
    const auto measureContour = [&best, p](const maArea& record) {
        ForEachOnLoop(record.ContourTip(), [&best, p](maTip* t) {
            if (!t->edge->HasFlag(FlagMesh)) best = std::min(best, t->edge->DistanceToPoint(p));
        });
    };
    if (!HasFlag(FlagMesh)) {
        // The boundary of a block includes the boundaries of its holes: a
        // point in a hole is as far from the block as from the hole's edge.
        // (For a point outside the outer contour the holes are never nearer.)
        measureContour(*this);
        const maArea* first = next;
        ForEachInList(first, [&](const maArea* child) {
            if (!child->HasFlag(FlagLoneNode)) measureContour(*child);
        });
        return best;
    }
    // The step is taken from mesh records only: mesh records A and B followed by a plain record C
    // are all three measured, and the walk ends at C.
    FindAlongLinks(
        this,
        [](const maArea* r) -> const maArea* { return r->HasFlag(FlagMesh) ? r->next : nullptr; },
        [&](const maArea* record) {
            if (record->HasFlag(FlagLoneNode)) {
                best = std::min(best, vertexDistance(record->LoneVertex()));
            } else {
                measureContour(*record);
            }
            return false;
        });
    return best;
}

FloatRect maArea::GetBoundingRect(bool withMarks, bool whole) const {
    const maArea* const start = (whole && parent != nullptr) ? parent : this;
    FloatRect box = FloatRect::Empty();
    if (start->contour == nullptr) return box;
    const bool skipMesh = whole && HasFlag(FlagMesh);

    const auto addRecord = [&box, withMarks, skipMesh](const maArea& record) {
        if (record.HasFlag(FlagLoneNode)) {
            if (const maNode* v = record.LoneVertex()) {
                box = FloatRect::Union(box, v->MarkBox(withMarks));
            }
            return;
        }
        ForEachOnLoop(record.ContourTip(), [&](maTip* t) {
            const maEdge& e = *t->edge;
            if (skipMesh && e.HasFlag(FlagMesh)) return;
            const FloatRect part =
                e.IsArc() ? e.GetBoundingRect(withMarks) : t->node->MarkBox(withMarks);
            box = FloatRect::Union(box, part);
        });
    };
    addRecord(*start);
    if (skipMesh) {
        const maArea* first = start->next;
        FindAlongLinks(
            first,
            [](const maArea* r) -> const maArea* {
                return r->next != nullptr && r->next->parent != nullptr ? r->next : nullptr;
            },
            [&](const maArea* r) {
                if (r->parent == nullptr) return true;
                addRecord(*r);
                return false;
            });
    }
    return box;
}

bool maArea::InsideCircle(FloatPoint centre, double r, double t) const {
    // The unbounded region lies in no circle.
    if (contour == nullptr) return false;
    const maArea* outsideRecord = FindAlongLinks(
        this,
        [](const maArea* record) -> const maArea* {
            return record->HasFlag(FlagMesh) ? record->next : nullptr;
        },
        [&](const maArea* record) {
            if (record->HasFlag(FlagLoneNode)) {
                const maNode* v = record->LoneVertex();
                return v != nullptr && !v->HasFlag(FlagMesh) &&
                       !(PointDistance(v->Point(), centre) < std::fabs(r) + t);
            }
            const maTip* outside = FindOnLoop(record->ContourTip(), [&](maTip* tip) {
                if (tip->edge->HasFlag(FlagMesh) || tip->node->HasFlag(FlagMesh)) return false;
                return !tip->edge->InsideCircle(centre, r, t);
            });
            return outside != nullptr;
        });
    return outsideRecord == nullptr;
}

bool maArea::IntersectsRect(const FloatRect& rect, double m) const {
    const FloatRect w = Widened(rect, m);
    if (contour == nullptr) return true;
    if (VertexInsideRect(w, m) != nullptr || EdgeHittingRect(w, m) != nullptr) return true;
    const FloatPoint centre{static_cast<float>((static_cast<double>(w.x0) + w.x1) / 2.0),
                            static_cast<float>((static_cast<double>(w.y0) + w.y1) / 2.0)};
    // With no vertex inside and no edge touching, the rectangle lies wholly on one side of the
    // contour, so one point decides for all of it.
    return Locate(centre) != 0;
}

bool maArea::InsideRect(const FloatRect& rect, double m) const {
    const FloatRect w = Widened(rect, m);
    if (contour == nullptr) return false;
    return VertexOutsideRect(w, m) == nullptr && ArcOutsideRect(w, m) == nullptr;
}

}  // namespace ModelOnlySpace
