#include "post/contour.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/math_constants.h"
#include "post/block_triangle_grid.h"
#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Angle swept from direction a to direction b around a centre, counter-
// clockwise, in [0, 2π).
double CcwAngle(double ax, double ay, double bx, double by) {
    return PositiveAngle(ax * bx + ay * by, Cross(ax, ay, bx, by));
}

}  // namespace

// ---------------------------------------------------------------------------
// CLinePart

double CLinePart::SweepAngle() const {
    if (radius == 0.0f) return 0.0;
    const double sx = double(start.x) - centre.x, sy = double(start.y) - centre.y;
    const double ex = double(end.x) - centre.x, ey = double(end.y) - centre.y;
    if ((flags & kClockwise) != 0) {
        double a = CcwAngle(ex, ey, sx, sy);
        if (a == 0.0) a = kTwoPi;
        return -a;
    }
    double a = CcwAngle(sx, sy, ex, ey);
    if (a == 0.0) a = kTwoPi;
    return a;
}

double CLinePart::LengthTo(FloatPoint p) const {
    if (radius == 0.0f) {
        const double dx = double(end.x) - start.x, dy = double(end.y) - start.y;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0.0) return 0.0;
        double t = ((double(p.x) - start.x) * dx + (double(p.y) - start.y) * dy) / len2;
        t = std::clamp(t, 0.0, 1.0);
        return t * std::sqrt(len2);
    }
    const double sweep = std::fabs(SweepAngle());
    const double r = std::fabs(double(radius));
    if (PointsEqual(p, end)) return r * sweep;
    const double sx = double(start.x) - centre.x, sy = double(start.y) - centre.y;
    const double px = double(p.x) - centre.x, py = double(p.y) - centre.y;
    const double a =
        (flags & kClockwise) != 0 ? CcwAngle(px, py, sx, sy) : CcwAngle(sx, sy, px, py);
    if (a <= sweep) return r * a;
    // Outside the arc: the nearer end decides.
    return (kTwoPi - a) < (a - sweep) ? 0.0 : r * sweep;
}

FloatPoint CLinePart::FrameAt(FloatPoint p, int* sense, float* radiusOut) const {
    if (sense != nullptr) *sense = ArcSense();
    if (radiusOut != nullptr) *radiusOut = radius;
    if (radius == 0.0f) return FloatPoint{end.x - p.x, end.y - p.y};
    const double vx = double(p.x) - centre.x, vy = double(p.y) - centre.y;
    const double len = std::hypot(vx, vy);
    if (len == 0.0) return FloatPoint{};
    const double k = std::fabs(double(radius)) / len;
    if ((flags & kClockwise) != 0) return FloatPoint{float(vy * k), float(-vx * k)};
    return FloatPoint{float(-vy * k), float(vx * k)};
}

FloatPoint CLinePart::MidPointTo(FloatPoint p) const {
    if (radius == 0.0f) {
        return FloatPoint{float((double(start.x) + p.x) / 2), float((double(start.y) + p.y) / 2)};
    }
    const double sx = double(start.x) - centre.x, sy = double(start.y) - centre.y;
    const double px = double(p.x) - centre.x, py = double(p.y) - centre.y;
    double a = (flags & kClockwise) != 0 ? -CcwAngle(px, py, sx, sy) : CcwAngle(sx, sy, px, py);
    const double a0 = std::atan2(sy, sx) + a / 2;
    const double r = std::fabs(double(radius));
    return FloatPoint{float(centre.x + r * std::cos(a0)), float(centre.y + r * std::sin(a0))};
}

FloatPoint CLinePart::PointAt(double s) const {
    if (s <= 0.0) return start;
    if (s >= 1.0) return end;
    if (radius == 0.0f) {
        return FloatPoint{float(start.x + s * (double(end.x) - start.x)),
                          float(start.y + s * (double(end.y) - start.y))};
    }
    const double a0 = std::atan2(double(start.y) - centre.y, double(start.x) - centre.x);
    const double a = a0 + s * SweepAngle();
    const double r = std::fabs(double(radius));
    return FloatPoint{float(centre.x + r * std::cos(a)), float(centre.y + r * std::sin(a))};
}

FloatPoint CLinePart::OwnNormalAt(FloatPoint p) const {
    if (radius == 0.0f) return UnitVector(FloatPoint{end.y - start.y, start.x - end.x});
    if ((flags & kClockwise) != 0) return UnitVector(FloatPoint{centre.x - p.x, centre.y - p.y});
    return UnitVector(FloatPoint{p.x - centre.x, p.y - centre.y});
}

FloatPoint CLinePart::NormalAt(FloatPoint p) const {
    if (PointsEqual(p, start)) return EndNormal(0);
    if (PointsEqual(p, end)) return EndNormal(1);
    return OwnNormalAt(p);
}

FloatPoint CLinePart::EndNormal(int which) const {
    const FloatPoint at = which == 0 ? start : end;
    const FloatPoint own = OwnNormalAt(at);
    // The part meeting this one at that end.
    const CLinePart* other = which == 0 ? prev : next;
    if (other == nullptr) {
        // A closed chain meets itself: the part at its other end.
        const CLinePart* q = this;
        int guard = 0;
        if (which == 0) {
            while (q->next != nullptr && ++guard < 1000000) q = q->next;
            if (q != this && PointsEqual(q->end, start)) other = q;
        } else {
            while (q->prev != nullptr && ++guard < 1000000) q = q->prev;
            if (q != this && PointsEqual(q->start, end)) other = q;
        }
    }
    if (other == nullptr) return own;
    const FloatPoint theirs = other->OwnNormalAt(at);
    // Directions within 45 degrees: cos above sqrt(1/2).
    const double cosine = double(own.x) * theirs.x + double(own.y) * theirs.y;
    if (cosine <= 0.70710678118654752) return own;
    return UnitVector(FloatPoint{own.x + theirs.x, own.y + theirs.y});
}

void CLinePart::FollowEdge(EdgeTip& t) {
    PostEdge& edge = *t.edge;
    PostVertex* from = t.vertex;
    PostVertex* to = t.Twin()->vertex;
    tip = &t;
    flags &= ~(kFree | kStepStart | kStepEnd | kClockwise);
    start = FloatPoint{from->point.x, from->point.y};
    end = FloatPoint{to->point.x, to->point.y};
    startKind = endKind = kRefVertex;
    startRef = from;
    endRef = to;
    radius = edge.radius;
    centre = FloatPoint{edge.centreX, edge.centreY};
    if (radius != 0.0f && t.side == 1) flags |= kClockwise;
    if ((from->flags & PostVertex::kFileFlag) == 0) flags |= kStepStart;
    if ((to->flags & PostVertex::kFileFlag) == 0) flags |= kStepEnd;
    edge.flags |= kEdgeInContour;
}

// ---------------------------------------------------------------------------
// CBranch

CLinePart* CBranch::GetLastPart() const {
    CLinePart* p = first;
    if (p == nullptr) return nullptr;
    while (p->next != nullptr) p = p->next;
    return p;
}

int CBranch::PartCount() const {
    int n = 0;
    for (CLinePart* p = first; p != nullptr; p = p->next) ++n;
    return n;
}

double CBranch::LengthTo(const CLinePart* part, FloatPoint p) const {
    double sum = 0.0;
    for (const CLinePart* q = first; q != nullptr; q = q->next) {
        if (q == part) return sum + q->LengthTo(p);
        sum += q->LengthTo(q->end);
    }
    return sum;
}

namespace {

// The tip by which a branch continues through `vertex` after arriving over
// `arrival` (the tip leaving the vertex back along the edge just walked):
// the one other tip whose edge is neither excluded by the model file's flag
// nor an inner edge of the solved region; null when there is not exactly
// one.
EdgeTip* ContinuationAt(const PostVertex& vertex, const EdgeTip* arrival) {
    EdgeTip* found = nullptr;
    EdgeTip* t = vertex.ring;
    int guard = 0;
    do {
        if (t == nullptr) return nullptr;
        const std::uint16_t f = t->edge->flags;
        if (t != arrival && (f & PostEdge::kFileFlag) == 0 && (f & PostEdge::kInner) == 0) {
            if (found != nullptr) return nullptr;
            found = t;
        }
        t = t->next;
    } while (t != vertex.ring && ++guard < 100000);
    return found;
}

}  // namespace

CLinePart* CBranch::AppendEdge(PostEdge& edge, EdgeTip* from) {
    CLinePart* last = GetLastPart();
    // A walk that leaves a vertex along a tip goes the tip's way: an edge
    // whose first tip is at its far end would otherwise be walked backwards
    // into the vertex and stop there.
    EdgeTip* tip = from != nullptr && from->edge == &edge ? from : &edge.tip[0];
    if (last != nullptr) {
        const auto at = [&](const PostVertex* v) {
            if (v == nullptr) return false;
            if (last->endKind == kRefVertex && last->endRef == v) return true;
            return last->end.x == v->point.x && last->end.y == v->point.y;
        };
        if (at(edge.tip[0].vertex)) {
            tip = &edge.tip[0];
        } else if (at(edge.tip[1].vertex)) {
            tip = &edge.tip[1];
        } else {
            return nullptr;
        }
    }
    if (tip->vertex == nullptr || tip->Twin()->vertex == nullptr) return nullptr;
    CLinePart* part = NewLinePart();
    part->FollowEdge(*tip);
    part->flags |= CLinePart::kStepStart;
    CLinePart* result = part;
    const FloatPoint origin = first->start;
    // Follow the step through vertices that split a model edge.
    for (int guard = 0; guard < 1000000; ++guard) {
        const PostVertex* reached = tip->Twin()->vertex;
        if ((reached->flags & PostVertex::kFileFlag) == 0) break;
        if (PointsEqual(part->end, origin)) break;
        EdgeTip* next = ContinuationAt(*reached, tip->Twin());
        if (next == nullptr || next->Twin()->vertex == nullptr) break;
        tip = next;
        part = NewLinePart();
        part->FollowEdge(*tip);
    }
    if (PointsEqual(part->end, origin)) flags |= kClosed;
    if (contour != nullptr) contour->Recompute();
    return result;
}

void CBranch::Recompute(bool withLengths) {
    flags &= ~(kHasFreePart | kClosed);
    if (withLengths) {
        length = 0.0;
        area = 0.0;
    }
    if (first == nullptr) return;
    CLinePart* last = first;
    for (CLinePart* p = first; p != nullptr; p = p->next) {
        if (p->IsFree()) flags |= kHasFreePart;
        if (withLengths) length += p->LengthTo(p->end);
        last = p;
    }

    // Closedness.
    const bool startAtVertex = first->startKind == kRefVertex;
    const bool endAtVertex = last->endKind == kRefVertex;
    bool closed = false;
    if (startAtVertex && endAtVertex) {
        closed = first->startRef == last->endRef && first->startRef != nullptr;
    } else {
        const double t = contour != nullptr ? contour->PickTolerance() : 0.0;
        const double d =
            std::hypot(double(last->end.x) - first->start.x, double(last->end.y) - first->start.y);
        if (d <= 2.0 * t && !startAtVertex) {
            // Snap the last point onto the free first point.
            last->end = first->start;
            last->endKind = first->startKind;
            last->endRef = first->startRef;
            closed = true;
        }
    }
    if (closed) flags |= kClosed;

    if (closed && withLengths) {
        double sum = 0.0;
        for (CLinePart* p = first; p != nullptr; p = p->next) {
            sum += double(p->start.x) * p->end.y - double(p->start.y) * p->end.x;
            if (p->radius != 0.0f) {
                const double sx = double(p->start.x) - p->centre.x;
                const double sy = double(p->start.y) - p->centre.y;
                const double ex = double(p->end.x) - p->centre.x;
                const double ey = double(p->end.y) - p->centre.y;
                const double r = p->radius;
                sum += r * r * p->SweepAngle() - Cross(sx, sy, ex, ey);
            }
        }
        area = 0.5 * sum;
    }
}

// ---------------------------------------------------------------------------
// Lockers

bool CLocker::Unlock() {
    if (m_count > 0) --m_count;
    return IsLocked();
}

void CContourLocker::Lock() {
    CLocker::Lock();
    if (m_frameLocker != nullptr) m_frameLocker->Lock();
}

bool CContourLocker::Unlock() {
    if (m_frameLocker != nullptr && Count() > 0) m_frameLocker->Unlock();
    return CLocker::Unlock();
}

// ---------------------------------------------------------------------------
// CContour

CContour::CContour(ShowDoc* doc, CLocker* frameLocker) : m_doc(doc), m_locker(frameLocker) {}

CContour::~CContour() {
    // The pools free their items; only the frame's lock is given back.
    while (m_locker.Count() > 0) m_locker.Unlock();
}

CLinePart* CContour::AllocatePart() { return m_parts.New(); }

void CContour::FreePart(CLinePart* part) { m_parts.Delete(part); }

bool CContour::Clear() {
    if (m_locker.IsLocked()) return true;
    m_branches.Clear(true);
    m_parts.Clear(true);
    m_head = nullptr;
    m_current = nullptr;
    m_branchCount = 0;
    m_flags = 0;
    m_totalLength = 0.0;
    m_totalArea = 0.0;
    m_editState = kEditNone;
    m_picked = FloatPoint{3.4028235e38f, 3.4028235e38f};
    return false;
}

void CContour::CopyFrom(const CContour& other) {
    if (&other == this || Clear()) return;
    other.ForEachBranch([&](CBranch* src) {
        CBranch* b = AddBranch();
        b->flags = src->flags;
        b->length = src->length;
        b->area = src->area;
        for (CLinePart* p = src->first; p != nullptr; p = p->next) {
            CLinePart* q = b->NewLinePart();
            CLinePart* keepPrev = q->prev;
            *q = *p;
            q->flags = p->flags & 0x3Eu;
            q->prev = keepPrev;
            q->next = nullptr;
        }
        if (src == other.m_current) m_current = b;
    });
    m_flags = other.m_flags;
    m_editState = other.m_editState;
    m_totalLength = other.m_totalLength;
    m_totalArea = other.m_totalArea;
    m_pickTolerance = other.m_pickTolerance;
    m_picked = other.m_picked;
}

void CContour::Recompute() {
    m_flags = 0;
    m_totalLength = 0.0;
    m_totalArea = 0.0;
    ForEachBranch([&](CBranch* b) {
        b->Recompute(true);
        if ((b->flags & CBranch::kHasFreePart) != 0) m_flags |= kHasFreePart;
        if (b->IsClosed()) m_flags |= kHasClosedBranch;
        m_totalLength += b->length;
        m_totalArea += b->area;
    });
}

void CContour::UnlinkBranch(CBranch* branch) {
    if (m_branchCount == 1) {
        m_head = nullptr;
    } else {
        branch->prev->next = branch->next;
        branch->next->prev = branch->prev;
        if (m_head == branch) m_head = branch->next;
    }
    --m_branchCount;
    if (m_current == branch) m_current = m_head != nullptr ? m_head->prev : nullptr;
    branch->prev = branch->next = nullptr;
}

void CContour::RemoveBranch(CBranch* branch) {
    if (branch == nullptr || m_branchCount == 0) return;
    UnlinkBranch(branch);
    CLinePart* p = branch->first;
    while (p != nullptr) {
        CLinePart* next = p->next;
        FreePart(p);
        p = next;
    }
    m_branches.Delete(branch);
    Recompute();
}

void CContour::TrimBranch(CBranch* branch) {
    if (branch == nullptr) branch = m_head;
    if (branch == nullptr) return;
    if (IsLocked() && branch->PartCount() <= 1) return;
    bool more = true;
    while (more) {
        CLinePart* last = branch->GetLastPart();
        if (last == nullptr) break;
        // Edge parts that neither are free nor start a step belong to the same
        // editing step as the part before them.
        more = !last->IsFree() && (last->flags & CLinePart::kStepStart) == 0;
        if (!last->IsFree() && last->tip != nullptr && last->tip->edge != nullptr) {
            last->tip->edge->flags &= static_cast<std::uint16_t>(~kEdgeInContour);
        }
        if (last->prev != nullptr) {
            last->prev->next = nullptr;
        } else {
            branch->first = nullptr;
        }
        FreePart(last);
    }
    if (branch->first == nullptr) {
        UnlinkBranch(branch);
        m_branches.Delete(branch);
        if (m_branchCount == 0) m_picked = FloatPoint{3.4028235e38f, 3.4028235e38f};
    }
    Recompute();
}

void CContour::ReverseBranch(CBranch* branch) {
    if (branch == nullptr) return;
    CLinePart* p = branch->first;
    CLinePart* newFirst = nullptr;
    while (p != nullptr) {
        CLinePart* next = p->next;
        std::swap(p->start, p->end);
        std::swap(p->startKind, p->endKind);
        std::swap(p->startRef, p->endRef);
        const bool s = (p->flags & CLinePart::kStepStart) != 0;
        const bool e = (p->flags & CLinePart::kStepEnd) != 0;
        p->flags &= ~(CLinePart::kStepStart | CLinePart::kStepEnd);
        if (s) p->flags |= CLinePart::kStepEnd;
        if (e) p->flags |= CLinePart::kStepStart;
        if (p->radius != 0.0f) p->flags ^= CLinePart::kClockwise;
        // An edge part is walked along its tip: the reversed part leaves
        // from the other end.
        if (p->tip != nullptr && p->tip->edge != nullptr) p->tip = p->tip->Twin();
        std::swap(p->next, p->prev);
        newFirst = p;
        p = next;
    }
    branch->first = newFirst;
    branch->area = -branch->area;
    m_totalArea = 0.0;
    ForEachBranch([&](CBranch* b) { m_totalArea += b->area; });
}

CBranch* CContour::SplitBranchAfter(CLinePart* part) {
    if (part == nullptr || part->next == nullptr) return nullptr;
    CBranch* owner = nullptr;
    ForEachBranch([&](CBranch* b) {
        for (CLinePart* p = b->first; p != nullptr && owner == nullptr; p = p->next) {
            if (p == part) owner = b;
        }
    });
    if (owner == nullptr) return nullptr;
    CLinePart* rest = part->next;
    part->next = nullptr;
    rest->prev = nullptr;
    CBranch* keepCurrent = m_current;
    CBranch* b = AddBranch();
    // Move the new branch right after its origin in the ring.
    if (b != owner->next) {
        UnlinkBranch(b);
        ++m_branchCount;
        b->prev = owner;
        b->next = owner->next;
        owner->next->prev = b;
        owner->next = b;
    }
    b->first = rest;
    for (CLinePart* p = rest; p != nullptr; p = p->next) {
        if (!p->IsFree() && p->tip != nullptr && p->tip->edge != nullptr) {
            p->tip->edge->flags &= static_cast<std::uint16_t>(~kEdgeUsedMark);
        }
    }
    m_current = keepCurrent;
    Recompute();
    return b;
}

bool CContour::JoinBranches(CBranch* first, CBranch* second) {
    if (first == nullptr || second == nullptr || first == second) return false;
    if (first->IsClosed() || second->IsClosed()) return false;
    CLinePart* last = first->GetLastPart();
    CLinePart* head = second->first;
    if (last == nullptr || head == nullptr) return false;
    if (last->endKind != kRefVertex || head->startKind != kRefVertex ||
        last->endRef != head->startRef) {
        return false;
    }
    last->next = head;
    head->prev = last;
    second->first = nullptr;
    UnlinkBranch(second);
    m_branches.Delete(second);
    Recompute();
    return true;
}

// ---------------------------------------------------------------------------
// Planar helpers

double DistanceToLinePart(FloatPoint p, const CLinePart& part) {
    const double dStart = std::hypot(double(p.x) - part.start.x, double(p.y) - part.start.y);
    const double dEnd = std::hypot(double(p.x) - part.end.x, double(p.y) - part.end.y);
    if (IsWithinPart(part, p)) {
        if (part.radius != 0.0f) {
            return std::fabs(std::hypot(double(p.x) - part.centre.x, double(p.y) - part.centre.y) -
                             std::fabs(double(part.radius)));
        }
        const double dx = double(part.end.x) - part.start.x, dy = double(part.end.y) - part.start.y;
        const double len = std::hypot(dx, dy);
        if (len == 0.0) return dStart;
        return std::fabs(Cross(dx, dy, double(p.x) - part.start.x, double(p.y) - part.start.y)) /
               len;
    }
    return std::min(dStart, dEnd);
}

bool IsWithinPart(const CLinePart& part, FloatPoint p) {
    if (part.radius == 0.0f) {
        const double dx = double(part.end.x) - part.start.x, dy = double(part.end.y) - part.start.y;
        const double t = (double(p.x) - part.start.x) * dx + (double(p.y) - part.start.y) * dy;
        return t >= 0.0 && t <= dx * dx + dy * dy;
    }
    const double sx = double(part.start.x) - part.centre.x,
                 sy = double(part.start.y) - part.centre.y;
    const double px = double(p.x) - part.centre.x, py = double(p.y) - part.centre.y;
    if (px == 0.0 && py == 0.0) return false;
    const double sweep = std::fabs(part.SweepAngle());
    const double a = (part.flags & CLinePart::kClockwise) != 0 ? CcwAngle(px, py, sx, sy)
                                                               : CcwAngle(sx, sy, px, py);
    return a <= sweep;
}

namespace {
float SegmentFraction(FloatPoint p, FloatPoint s, FloatPoint e) {
    const float ex = e.x - s.x, ey = e.y - s.y;
    const float den = ex * ex + ey * ey;
    if (den == 0.0f) return 0.0f;
    const float px = p.x - s.x, py = p.y - s.y;
    return std::sqrt(std::fabs((px * px + py * py) / den));
}
}  // namespace

FloatPoint InterpolateOnSegment(FloatPoint p, FloatPoint s, FloatPoint e, FloatPoint a,
                                FloatPoint b) {
    const float f = SegmentFraction(p, s, e);
    return FloatPoint{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

float InterpolateScalarOnSegment(FloatPoint p, FloatPoint s, FloatPoint e, float a, float b) {
    return a + SegmentFraction(p, s, e) * (b - a);
}

void InterpolateTensorOnSegment(FloatPoint p, FloatPoint s, FloatPoint e, const float a[3],
                                const float b[3], float out[3]) {
    const float f = SegmentFraction(p, s, e);
    for (int i = 0; i < 3; ++i) out[i] = a[i] + f * (b[i] - a[i]);
}

int IntersectSegments(const CLinePart& a, const CLinePart& b, FloatPoint* out) {
    const double ax = double(a.end.x) - a.start.x, ay = double(a.end.y) - a.start.y;
    const double bx = double(b.end.x) - b.start.x, by = double(b.end.y) - b.start.y;
    const double den = Cross(ax, ay, bx, by);
    if (den == 0.0) return 0;
    if (PointsEqual(a.start, b.start) || PointsEqual(a.start, b.end) ||
        PointsEqual(a.end, b.start) || PointsEqual(a.end, b.end)) {
        return 0;
    }
    const double wx = double(b.start.x) - a.start.x, wy = double(b.start.y) - a.start.y;
    const double s = Cross(wx, wy, bx, by) / den;
    const double t = Cross(wx, wy, ax, ay) / den;
    if (!(s > 0.0 && s <= 1.0 && t > 0.0 && t <= 1.0)) return 0;
    if (out != nullptr) *out = FloatPoint{float(a.start.x + s * ax), float(a.start.y + s * ay)};
    return 1;
}

int IntersectSegmentArc(const CLinePart& seg, const CLinePart& arc, double tol, FloatPoint* out,
                        double nearParam) {
    const double dx = double(seg.end.x) - seg.start.x, dy = double(seg.end.y) - seg.start.y;
    const double fx = double(seg.start.x) - arc.centre.x, fy = double(seg.start.y) - arc.centre.y;
    const double r = std::fabs(double(arc.radius));
    const double a = dx * dx + dy * dy;
    if (a == 0.0 || r == 0.0) return 0;
    const double b = 2 * (fx * dx + fy * dy);
    const double c = fx * fx + fy * fy - r * r;
    double disc = b * b - 4 * a * c;
    // A segment that grazes the circle within the tolerance touches it.
    if (disc < 0.0) {
        const double tMin = -b / (2 * a);
        const double cx = fx + tMin * dx, cy = fy + tMin * dy;
        if (std::fabs(std::hypot(cx, cy) - r) > tol) return 0;
        disc = 0.0;
    }
    const double sq = std::sqrt(disc);
    double roots[2] = {(-b - sq) / (2 * a), (-b + sq) / (2 * a)};
    if (std::fabs(roots[0] - nearParam) > std::fabs(roots[1] - nearParam)) {
        std::swap(roots[0], roots[1]);
    }
    const double tolParam = tol / std::sqrt(a);
    for (double t : roots) {
        if (t < -tolParam || t > 1.0 + tolParam) continue;
        t = std::clamp(t, 0.0, 1.0);
        const FloatPoint q{float(seg.start.x + t * dx), float(seg.start.y + t * dy)};
        if (!IsWithinPart(arc, q) && DistanceToLinePart(q, arc) > tol) continue;
        if (out != nullptr) *out = q;
        return 1;
    }
    return 0;
}

int SideOfLinePart(FloatPoint u, int senseU, double radiusU, FloatPoint v, int senseV,
                   double radiusV, double tol, bool nearZero) {
    const double ux = u.x, uy = u.y, vx = v.x, vy = v.y;
    const double cr = Cross(ux, uy, vx, vy);
    const double dot = ux * vx + uy * vy;
    const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
    const int dotSign = dot > 0.0 ? 1 : (dot < 0.0 ? -1 : 0);
    const double cr2 = cr * cr;
    if (senseU != 0 && senseV == 0) {
        if (cr2 <= vv * radiusU * tol) return -senseU * dotSign;
    } else if (senseU == 0 && senseV != 0) {
        if (cr2 <= uu * radiusV * tol) return senseV * dotSign;
    } else if (senseU != 0 && senseV != 0) {
        if (senseU == senseV) {
            const double d = std::hypot(ux - vx, uy - vy);
            if (cr2 <= 2 * tol * radiusU * radiusV * d) {
                const int r = radiusU > radiusV ? 1 : (radiusU < radiusV ? -1 : 0);
                return senseV * dotSign * r;
            }
        } else {
            const double d = std::hypot(ux + vx, uy + vy);
            if (cr2 <= 2 * tol * radiusU * radiusV * d) return senseV * dotSign;
        }
    }
    if (nearZero && cr2 < std::ldexp(1.0, -46) * uu * vv) return 0;
    return cr > 0.0 ? 1 : (cr < 0.0 ? -1 : 0);
}

// ---------------------------------------------------------------------------
// Arrow placement

void ContourPainter::SizeArrow(double L) {
    const double u = unit;
    const double half = L / 2;
    if (L > 30 * u) {
        arrow.length = 15 * u;
        arrow.width = 6 * u;
    } else if (half < u) {
        arrow.length = 0.0;
        arrow.width = 0.0;
    } else {
        arrow.length = half;
        arrow.width = half >= 5 * u ? 6 * u : std::max(4 * u, 0.8 * half);
    }
    arrow.notch = L < 4 * u ? 0.0 : u;
}

int ContourPainter::DrawLinePart(const CLinePart& part) {
    const double full = part.LengthTo(part.end);
    const double L = part.radius == 0.0f ? full : 0.75 * full;
    SizeArrow(L);
    if (arrow.length == 0.0 || arrow.width == 0.0 || 0.75 * L < 1.3 * arrow.length) return 0;
    if (full <= 0.0) return 0;
    const double sTip = 0.75;
    const double sBase = std::max(0.0, sTip - arrow.length / full);
    tip = part.PointAt(sTip);
    base = part.PointAt(sBase);
    return 1;
}

// ---------------------------------------------------------------------------
// The contour walker.
//
// A part is cut against every triangle of every solved block near it: the
// candidate parameters of a triangle are the part's ends, the mesh nodes
// within twice the step tolerance of the part and the crossings of the part
// with the triangle's edges (away from those nodes); each span between two
// consecutive candidates whose midpoint lies in the triangle is a piece.
// Every candidate is computed from the geometry of the node or mesh edge it
// stands for alone (mesh edges with their end nodes in coordinate order), so
// two triangles that share a node or an edge find the very same parameter
// and point: consecutive pieces share their end points exactly. Where the
// part runs along a mesh edge, the triangles on both sides offer the same
// span and the walk mode picks one.

namespace {

struct Candidate {
    double s = 0.0;
    FloatPoint p;
    int kind = 0;  // 1 on a mesh edge, 2 at a node, 4 inside (a part end)
    const FieldPoint* node = nullptr;
};

bool CoordLess(const FieldPoint* a, const FieldPoint* b) {
    return a->x < b->x || (a->x == b->x && a->y < b->y);
}

class PartCutter {
  public:
    PartCutter(const CLinePart& part, double tol) : m_part(part), m_tol(tol) {
        m_length = part.LengthTo(part.end);
        m_sweep = part.SweepAngle();
        if (part.IsArc()) {
            m_startX = double(part.start.x) - part.centre.x;
            m_startY = double(part.start.y) - part.centre.y;
            m_startAngle = std::atan2(m_startY, m_startX);
            // The ends are float points, on the circle only to their
            // rounding.
            const double r = std::fabs(double(part.radius));
            m_endsOffCircle = std::max(
                std::fabs(std::hypot(double(part.start.x) - part.centre.x,
                                     double(part.start.y) - part.centre.y) -
                          r),
                std::fabs(std::hypot(double(part.end.x) - part.centre.x,
                                     double(part.end.y) - part.centre.y) -
                          r));
        }
    }

    double Length() const { return m_length; }

    // The parameter of a point of the part (0..1).
    double ParamOf(FloatPoint p) const {
        if (m_length <= 0.0) return 0.0;
        if (PointsEqual(p, m_part.end)) return 1.0;
        return m_part.LengthTo(p) / m_length;
    }

    // The point of the part at parameter s: PointAt's, with the arc's start
    // angle and sweep taken once for the part instead of at every call.
    FloatPoint PointAt(double s) const {
        if (!m_part.IsArc() || s <= 0.0 || s >= 1.0) return m_part.PointAt(s);
        const double a = m_startAngle + s * m_sweep;
        const double r = std::fabs(double(m_part.radius));
        return FloatPoint{float(m_part.centre.x + r * std::cos(a)),
                          float(m_part.centre.y + r * std::sin(a))};
    }

    // Snaps a parameter near an end onto the end.
    Candidate Snapped(double s, FloatPoint p, int kind, const FieldPoint* node) const {
        if (s * m_length <= m_tol) return Candidate{0.0, m_part.start, 4, nullptr};
        if ((1.0 - s) * m_length <= m_tol) return Candidate{1.0, m_part.end, 4, nullptr};
        return Candidate{s, p, kind, node};
    }

    // The node as a candidate when it lies within twice the tolerance of the
    // part (and within its span).
    bool NodeCandidate(const FieldPoint* n, Candidate* out) const {
        const FloatPoint p{n->x, n->y};
        if (FarFromArc(p)) return false;
        if (DistanceToLinePart(p, m_part) > 2.0 * m_tol) return false;
        const double s = ParamOf(p);
        // A node near the line but beyond an end is no crossing.
        const double dStart =
            std::hypot(double(p.x) - m_part.start.x, double(p.y) - m_part.start.y);
        const double dEnd = std::hypot(double(p.x) - m_part.end.x, double(p.y) - m_part.end.y);
        if ((s <= 0.0 && dStart > 2.0 * m_tol) || (s >= 1.0 && dEnd > 2.0 * m_tol)) return false;
        *out = Snapped(s, p, 2, n);
        return true;
    }

    // Crossings of the part with mesh segment a-b (interior of the segment,
    // away from the nodes near the part).
    int EdgeCandidates(const FieldPoint* a, const FieldPoint* b, bool nearA, bool nearB,
                       Candidate out[2]) const {
        if (CoordLess(b, a)) {
            std::swap(a, b);
            std::swap(nearA, nearB);
        }
        const double ax = a->x, ay = a->y, bx = b->x, by = b->y;
        const double dx = bx - ax, dy = by - ay;
        // The length is zero exactly when both differences are; it is taken
        // only for a segment the part crosses.
        if (dx == 0.0 && dy == 0.0) return 0;
        double ts[2];
        int nt = 0;
        if (!m_part.IsArc()) {
            const double px = m_part.start.x, py = m_part.start.y;
            const double qx = double(m_part.end.x) - px, qy = double(m_part.end.y) - py;
            const double den = Cross(dx, dy, qx, qy);
            if (den == 0.0) return 0;
            const double wx = px - ax, wy = py - ay;
            const double t = Cross(wx, wy, qx, qy) / den;  // along the mesh segment
            const double s = Cross(wx, wy, dx, dy) / den;  // along the part
            if (s < 0.0 || s > 1.0) return 0;
            ts[nt++] = t;
        } else {
            const double fx = ax - m_part.centre.x, fy = ay - m_part.centre.y;
            const double r = std::fabs(double(m_part.radius));
            const double A = dx * dx + dy * dy, B = 2 * (fx * dx + fy * dy),
                         C = fx * fx + fy * fy - r * r;
            const double disc = B * B - 4 * A * C;
            if (disc < 0.0) return 0;
            const double sq = std::sqrt(disc);
            ts[nt++] = (-B - sq) / (2 * A);
            if (sq > 0.0) ts[nt++] = (-B + sq) / (2 * A);
        }
        int n = 0;
        const double len = std::hypot(dx, dy);
        for (int i = 0; i < nt; ++i) {
            const double t = ts[i];
            if (t < 0.0 || t > 1.0) continue;
            // Crossings next to a node near the part are that node.
            if ((nearA && t * len <= 2.0 * m_tol) || (nearB && (1.0 - t) * len <= 2.0 * m_tol)) {
                continue;
            }
            if (t * len <= 0.5 * m_tol || (1.0 - t) * len <= 0.5 * m_tol) continue;
            const FloatPoint q{float(ax + t * dx), float(ay + t * dy)};
            if (m_part.IsArc()) {
                double s = 0.0;
                if (!ArcParamOf(q, &s)) continue;
                out[n++] = Snapped(s, q, 1, nullptr);
                continue;
            }
            out[n++] = Snapped(ParamOf(q), q, 1, nullptr);
        }
        return n;
    }

  private:
    static double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

    // For a point of an arc's circle: false when IsWithinPart turns it away,
    // else true with ParamOf's parameter in `s`. Both take the same angle
    // from the start to the point, and the sweep is the part's: one angle
    // instead of IsWithinPart's and LengthTo's four, with their very values.
    bool ArcParamOf(FloatPoint p, double* s) const {
        const double px = double(p.x) - m_part.centre.x, py = double(p.y) - m_part.centre.y;
        if (px == 0.0 && py == 0.0) return false;
        const double sweep = std::fabs(m_sweep);
        const double a = (m_part.flags & CLinePart::kClockwise) != 0
                             ? CcwAngle(px, py, m_startX, m_startY)
                             : CcwAngle(m_startX, m_startY, px, py);
        if (!(a <= sweep)) return false;
        if (m_length <= 0.0) {
            *s = 0.0;
        } else if (PointsEqual(p, m_part.end)) {
            *s = 1.0;
        } else {
            const double r = std::fabs(double(m_part.radius));
            const double length = r * a;
            *s = length / m_length;
        }
        return true;
    }

    // True when `p` lies so far from an arc's circle that it cannot be
    // within twice the tolerance of the arc: the distance to the arc is at
    // least the distance to its circle, and the distance to an end at least
    // that less the end's rounding off the circle. A square root instead of
    // DistanceToLinePart's three hypotenuses and two angles for the many
    // nodes near the part that are no candidates; the slack covers the
    // square root's rounding, so no node DistanceToLinePart would accept is
    // turned away. False for straight parts.
    bool FarFromArc(FloatPoint p) const {
        if (!m_part.IsArc()) return false;
        const double vx = double(p.x) - m_part.centre.x, vy = double(p.y) - m_part.centre.y;
        const double d = std::sqrt(vx * vx + vy * vy);
        const double r = std::fabs(double(m_part.radius));
        return std::fabs(d - r) > 2.0 * m_tol + m_endsOffCircle + 1e-9 * (d + r);
    }

    const CLinePart& m_part;
    double m_tol;
    double m_length = 0.0;
    double m_sweep = 0.0;  // SweepAngle()
    double m_endsOffCircle = 0.0;
    // An arc's start relative to its centre, and its angle.
    double m_startX = 0.0, m_startY = 0.0, m_startAngle = 0.0;
};

}  // namespace

FloatRect ArcBox(const CLinePart& part) {
    const float r = std::fabs(part.radius);
    const double sx = double(part.start.x) - part.centre.x,
                 sy = double(part.start.y) - part.centre.y;
    const double sweep = std::fabs(part.SweepAngle());
    const bool clockwise = (part.flags & CLinePart::kClockwise) != 0;
    FloatRect box{std::min(part.start.x, part.end.x), std::min(part.start.y, part.end.y),
                  std::max(part.start.x, part.end.x), std::max(part.start.y, part.end.y)};
    const double axes[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};
    const FloatPoint extremes[4] = {{part.centre.x + r, part.centre.y},
                                    {part.centre.x, part.centre.y + r},
                                    {part.centre.x - r, part.centre.y},
                                    {part.centre.x, part.centre.y - r}};
    constexpr double kSlack = 1e-6;
    for (int k = 0; k < 4; ++k) {
        // The angle from the start to the axis in the arc's sense.
        const double a = (sx == 0.0 && sy == 0.0)
                             ? 0.0
                             : (clockwise ? CcwAngle(axes[k][0], axes[k][1], sx, sy)
                                          : CcwAngle(sx, sy, axes[k][0], axes[k][1]));
        if (a <= sweep + kSlack || a >= kTwoPi - kSlack) {
            box.x0 = std::min(box.x0, extremes[k].x);
            box.y0 = std::min(box.y0, extremes[k].y);
            box.x1 = std::max(box.x1, extremes[k].x);
            box.y1 = std::max(box.y1, extremes[k].y);
        }
    }
    return box;
}

namespace {

// The cross product of a->b with a->p: the signed distance of p from the
// line a->b (positive on the left) times the length of a->b.
double LeftCross(const FieldPoint* a, const FieldPoint* b, FloatPoint p) {
    const double dx = double(b->x) - a->x, dy = double(b->y) - a->y;
    return dx * (double(p.y) - a->y) - dy * (double(p.x) - a->x);
}

}  // namespace

struct PieceCandidate {
    WalkPiece piece;
    int side = 0;  // +1 the triangle lies left of the part, -1 right
};

void CContourWalker::Start(const CLinePart& part, ShowDoc& doc, int mode) {
    m_doc = &doc;
    m_part = part;
    m_part.next = m_part.prev = nullptr;
    m_mode = mode;
    m_docTol = doc.GetTolerance();
    const FloatRect& ext = doc.GetExtent();
    const double diag =
        ext.IsEmpty() ? 0.0 : std::hypot(double(ext.x1) - ext.x0, double(ext.y1) - ext.y0);
    m_stepTol = std::max(m_docTol, 5.9604645e-5 * diag);
    m_pieces.clear();
    m_groupBegin = m_groupEnd = m_next = 0;
    m_block = nullptr;
    m_piece = WalkPiece{};
    m_collected = false;
}

void CContourWalker::Collect() {
    m_collected = true;
    if (m_doc == nullptr) return;
    ShowDoc& doc = *m_doc;
    // A part with a coordinate that is not a number (a client's input)
    // has no pieces.
    const float coords[] = {m_part.start.x,  m_part.start.y,  m_part.end.x, m_part.end.y,
                            m_part.centre.x, m_part.centre.y, m_part.radius};
    for (float v : coords) {
        if (!std::isfinite(v)) return;
    }
    PartCutter cut(m_part, m_stepTol);
    if (!(cut.Length() > m_docTol) || !std::isfinite(cut.Length())) return;

    std::vector<PieceCandidate> found;

    if (!m_part.IsFree() && m_part.tip != nullptr) {
        // An edge part follows the edge's mesh nodes in the block on the
        // tip's side (the other side when that one is not solved).
        EdgeTip* tip = m_part.tip;
        PostEdge& edge = *tip->edge;
        PostBlock* block = tip->block;
        if (block == nullptr || !block->IsSolved()) block = tip->Twin()->block;
        if (block == nullptr || !block->IsSolved() || edge.nodes.size() < 2) return;
        doc.BuildBoundaryRing(*block);
        const int n = static_cast<int>(edge.nodes.size());
        const std::size_t bcount =
            std::min<std::size_t>(block->boundaryCount, block->meshEdges.size());
        const auto nodeAt = [&](int j) -> const FieldPoint& {
            return edge.nodes[static_cast<std::size_t>(tip->side == 0 ? j : n - 1 - j)].point;
        };
        for (int j = 0; j + 1 < n; ++j) {
            const FieldPoint& a = nodeAt(j);
            const FieldPoint& b = nodeAt(j + 1);
            for (std::size_t k = 0; k < bcount; ++k) {
                HalfEdge* h = &block->meshEdges[k].half[0];
                const FieldPoint* p = h->node;
                const FieldPoint* q = h->EndNode();
                if (p == nullptr || q == nullptr) continue;
                const bool same = p->x == a.x && p->y == a.y && q->x == b.x && q->y == b.y;
                const bool reversed = p->x == b.x && p->y == b.y && q->x == a.x && q->y == a.y;
                if (!same && !reversed) continue;
                PieceCandidate pc;
                pc.piece.block = block;
                pc.piece.triangle = h;
                pc.piece.from =
                    WalkPosition{FloatPoint{a.x, a.y}, 2, h, same ? p : q, double(j) / (n - 1)};
                pc.piece.to =
                    WalkPosition{FloatPoint{b.x, b.y}, 2, h, same ? q : p, double(j + 1) / (n - 1)};
                found.push_back(pc);
                break;
            }
        }
    } else {
        FloatRect box{
            std::min(m_part.start.x, m_part.end.x), std::min(m_part.start.y, m_part.end.y),
            std::max(m_part.start.x, m_part.end.x), std::max(m_part.start.y, m_part.end.y)};
        // An arc's own box, not its circle's: half the circle's triangles
        // for the half circles a client draws a circle with.
        if (m_part.IsArc()) box = ArcBox(m_part);
        const float pad = float(4.0 * m_stepTol);
        box = box.Inflated(pad, pad);
        const double eps = 1e-3 * m_stepTol;

        // The triangles that can hold a piece: those with a node within
        // twice the step tolerance of the part, a crossing of the part with
        // an edge, or a part end within eps outside their edges' lines
        // (which lies within 500 eps of the box of any triangle the grid
        // does not offer always). Each comes within the margin of the part
        // with its box.
        const double margin = 2.0 * pad;
        const FloatRect reach = box.Inflated(pad, pad);
        const double px = m_part.start.x, py = m_part.start.y;
        const double qx = m_part.end.x, qy = m_part.end.y;
        const double cx = m_part.centre.x, cy = m_part.centre.y;
        const double radius = std::fabs(double(m_part.radius));
        const double radiusSquared = radius * radius;
        const bool arc = m_part.IsArc();
        const BlockTriangleGrid::RectNear nearPart = [&](double x0, double y0, double x1,
                                                         double y1) {
            x0 -= margin;
            y0 -= margin;
            x1 += margin;
            y1 += margin;
            if (arc) {
                // Within the margin of the arc, a rectangle meets the arc's
                // own box; the test below takes the whole circle.
                if (x1 < box.x0 || x0 > box.x1 || y1 < box.y0 || y0 > box.y1) return false;
                // The whole circle: its nearest and farthest points of the
                // rectangle from the centre bracket the radius. Compared
                // squared: the rectangle holds the margin, far more than a
                // rounding of the distances could move, so the triangles
                // that can hold a piece are offered all the same.
                const double nx = std::max({x0 - cx, 0.0, cx - x1});
                const double ny = std::max({y0 - cy, 0.0, cy - y1});
                const double fx = std::max(std::fabs(x0 - cx), std::fabs(x1 - cx));
                const double fy = std::max(std::fabs(y0 - cy), std::fabs(y1 - cy));
                return nx * nx + ny * ny <= radiusSquared && fx * fx + fy * fy >= radiusSquared;
            }
            // The segment clipped to the rectangle (Liang-Barsky).
            double t0 = 0.0, t1 = 1.0;
            const double dx = qx - px, dy = qy - py;
            const auto clip = [&](double p, double q) {
                if (p == 0.0) return q >= 0.0;
                const double t = q / p;
                if (p < 0.0) {
                    if (t > t1) return false;
                    t0 = std::max(t0, t);
                } else {
                    if (t < t0) return false;
                    t1 = std::min(t1, t);
                }
                return true;
            };
            return clip(-dx, px - x0) && clip(dx, x1 - px) && clip(-dy, py - y0) &&
                   clip(dy, y1 - py) && t0 <= t1;
        };
        std::vector<std::uint32_t> nearby;
        std::vector<HalfEdge*> nearHalves;

        const bool everyTriangle = m_search == WalkSearch::EveryTriangle;
        const auto mayHold = [&](const PostBlock& block) {
            if (!block.IsSolved() || block.ring == nullptr || block.meshEdges.empty()) return false;
            const FloatRect& bb = block.bounds;
            if (bb.IsEmpty() || bb.x1 < box.x0 || bb.x0 > box.x1 || bb.y1 < box.y0 ||
                bb.y0 > box.y1) {
                return false;
            }
            // The block's triangles lie in its bounds: a block whose bounds
            // stay away from the part holds no piece of it, and its ring is
            // not built (an arc's box takes in many blocks far from the arc).
            return everyTriangle || nearPart(bb.x0, bb.y0, bb.x1, bb.y1);
        };
        const auto scansBoxes = [&](const PostBlock& block) {
            return m_search == WalkSearch::Boxes ||
                   (m_search == WalkSearch::Fastest && !BlockTriangleGrid::PaysFor(block));
        };
        // The next block the walk will scan, looked for ahead so that its
        // mesh is on its way into the caches while this one is scanned (the
        // look ahead only asks for memory; every block is tested again when
        // its turn comes).
        std::size_t ahead = 0;
        const std::size_t blockCount = doc.m_Blocks.size();
        for (std::size_t b = 0; b < blockCount; ++b) {
            PostBlock& block = doc.m_Blocks[b];
            if (!mayHold(block)) continue;
            if (!everyTriangle && ahead <= b) {
                ahead = b + 1;
                while (ahead < blockCount && !mayHold(doc.m_Blocks[ahead])) ++ahead;
                if (ahead < blockCount && scansBoxes(doc.m_Blocks[ahead]))
                    BlockTriangleGrid::Prefetch(doc.m_Blocks[ahead]);
            }
            doc.BuildBoundaryRing(block);
            const auto cutTriangle = [&](HalfEdge& h0, HalfEdge* h1, HalfEdge* h2) {
                const FieldPoint* n[3] = {h0.node, h1->node, h2->node};
                const float tx0 = std::min({n[0]->x, n[1]->x, n[2]->x});
                const float tx1 = std::max({n[0]->x, n[1]->x, n[2]->x});
                const float ty0 = std::min({n[0]->y, n[1]->y, n[2]->y});
                const float ty1 = std::max({n[0]->y, n[1]->y, n[2]->y});
                if (tx1 < box.x0 || tx0 > box.x1 || ty1 < box.y0 || ty0 > box.y1) return;

                // A point is inside when it lies left of each side's line
                // or less than eps right of it. The sides' lengths, each
                // taken once for all the points tested, are needed only for
                // a point right of a side (-1 until then): one on the line
                // or left of it is inside that side whatever its length.
                // A side of no length has every point on its line.
                double sideLength[3] = {-1.0, -1.0, -1.0};
                const auto inside = [&](FloatPoint p) {
                    for (int i = 0; i < 3; ++i) {
                        const FieldPoint* a = n[i];
                        const FieldPoint* b = n[(i + 1) % 3];
                        const double cross = LeftCross(a, b, p);
                        if (!(cross < 0.0)) continue;
                        if (sideLength[i] < 0.0) {
                            sideLength[i] = std::hypot(double(b->x) - a->x, double(b->y) - a->y);
                        }
                        if (sideLength[i] != 0.0 && cross / sideLength[i] < -eps) return false;
                    }
                    return true;
                };
                Candidate cands[16];
                int nc = 0;
                bool near[3] = {false, false, false};
                for (int i = 0; i < 3; ++i) {
                    Candidate c;
                    if (cut.NodeCandidate(n[i], &c)) {
                        near[i] = true;
                        cands[nc++] = c;
                    }
                }
                for (int i = 0; i < 3; ++i) {
                    Candidate c2[2];
                    const int m =
                        cut.EdgeCandidates(n[i], n[(i + 1) % 3], near[i], near[(i + 1) % 3], c2);
                    for (int j = 0; j < m; ++j) cands[nc++] = c2[j];
                }
                if (inside(m_part.start)) cands[nc++] = Candidate{0.0, m_part.start, 4, nullptr};
                if (inside(m_part.end)) cands[nc++] = Candidate{1.0, m_part.end, 4, nullptr};
                if (nc < 2) return;
                std::sort(cands, cands + nc,
                          [](const Candidate& a, const Candidate& b) { return a.s < b.s; });
                for (int i = 0; i + 1 < nc; ++i) {
                    const Candidate& a = cands[i];
                    const Candidate& b = cands[i + 1];
                    if (!(b.s > a.s)) continue;
                    const double sm = 0.5 * (a.s + b.s);
                    const FloatPoint mid = cut.PointAt(sm);
                    if (!inside(mid)) continue;
                    PieceCandidate pc;
                    pc.piece.block = &block;
                    pc.piece.triangle = &h0;
                    pc.piece.from = WalkPosition{a.p, a.kind, &h0, a.node, a.s};
                    pc.piece.to = WalkPosition{b.p, b.kind, &h0, b.node, b.s};
                    // Which side of the part the triangle lies on.
                    const FloatPoint dir = m_part.FrameAt(mid);
                    const double cx = (double(n[0]->x) + n[1]->x + n[2]->x) / 3 - mid.x;
                    const double cy = (double(n[0]->y) + n[1]->y + n[2]->y) / 3 - mid.y;
                    pc.side = double(dir.x) * cy - double(dir.y) * cx >= 0.0 ? 1 : -1;
                    found.push_back(pc);
                }
            };
            if (!everyTriangle) {
                if (scansBoxes(block)) {
                    BlockTriangleGrid::Scan(block, reach, nearPart, nearHalves);
                    for (HalfEdge* h0 : nearHalves) {
                        HalfEdge* h1 = h0->NextInTriangle();
                        cutTriangle(*h0, h1, h1->NextInTriangle());
                    }
                    continue;
                }
                BlockTriangleGrid& grid = GridOfBlock(block);
                grid.Near(reach, nearPart, nearby);
                for (std::uint32_t id : nearby) {
                    HalfEdge* h0 = grid.Triangles()[id].first;
                    HalfEdge* h1 = h0->NextInTriangle();
                    cutTriangle(*h0, h1, h1->NextInTriangle());
                }
                continue;
            }
            // Every triangle of the block, as the search over its mesh edges
            // meets them.
            for (MeshEdge& e : block.meshEdges) {
                e.half[0].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
                e.half[1].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
            }
            const std::size_t bcount =
                std::min<std::size_t>(block.boundaryCount, block.meshEdges.size());
            for (std::size_t k = 0; k < bcount; ++k) {
                block.meshEdges[k].half[1].side |= HalfEdge::kSearchMark;
            }
            for (MeshEdge& me : block.meshEdges) {
                for (HalfEdge& h0 : me.half) {
                    if ((h0.side & HalfEdge::kSearchMark) != 0) continue;
                    HalfEdge* h1 = NextInTriangle(&h0);
                    HalfEdge* h2 = h1 != nullptr ? NextInTriangle(h1) : nullptr;
                    h0.side |= HalfEdge::kSearchMark;
                    if (h1 == nullptr || h2 == nullptr || NextInTriangle(h2) != &h0) continue;
                    h1->side |= HalfEdge::kSearchMark;
                    h2->side |= HalfEdge::kSearchMark;
                    cutTriangle(h0, h1, h2);
                }
            }
            for (MeshEdge& e : block.meshEdges) {
                e.half[0].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
                e.half[1].side &= static_cast<std::uint8_t>(~HalfEdge::kSearchMark);
            }
        }
        if (m_part.IsArc()) CollectAlongArcEdges(found);
    }

    // Order along the part; where two triangles offer the same span (the
    // part runs along their common edge) the walk mode chooses the side.
    const int preferred = (m_mode & 1) != 0 ? -1 : 1;
    std::stable_sort(found.begin(), found.end(),
                     [](const PieceCandidate& a, const PieceCandidate& b) {
                         return a.piece.from.param < b.piece.from.param;
                     });
    double reached = -1.0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        PieceCandidate pc = found[i];
        // Among candidates with the same span keep the preferred side.
        std::size_t j = i + 1;
        while (j < found.size() && found[j].piece.from.param == pc.piece.from.param &&
               found[j].piece.to.param == pc.piece.to.param) {
            if (found[j].side == preferred && pc.side != preferred) pc = found[j];
            ++j;
        }
        i = j - 1;
        if (pc.piece.to.param <= reached) continue;   // covered already
        if (pc.piece.from.param < reached) continue;  // overlaps a kept piece
        m_pieces.push_back(pc.piece);
        reached = pc.piece.to.param;
    }
}

void CContourWalker::CollectAlongArcEdges(std::vector<PieceCandidate>& found) {
    // An arc drawn on a curved model edge bulges out of the chords of the
    // edge's mesh nodes, out of the triangles beside them: its spans between
    // the edge's nodes are walked along those chords, in the blocks beside
    // the edge.
    ShowDoc& doc = *m_doc;
    PartCutter cut(m_part, m_stepTol);
    const double tol = m_stepTol;
    const std::size_t triangleCount = found.size();
    for (PostEdge& edge : doc.m_Edges) {
        if (edge.radius == 0.0f || edge.nodes.size() < 2) continue;
        if ((edge.flags & PostEdge::kSolved) == 0) continue;
        if (std::fabs(double(std::fabs(edge.radius)) - std::fabs(double(m_part.radius))) > tol ||
            std::hypot(double(edge.centreX) - m_part.centre.x,
                       double(edge.centreY) - m_part.centre.y) > tol) {
            continue;
        }
        const std::size_t n = edge.nodes.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const FieldPoint* a = &edge.nodes[i].point;
            const FieldPoint* b = &edge.nodes[i + 1].point;
            Candidate ca, cb;
            bool hasA = cut.NodeCandidate(a, &ca);
            bool hasB = cut.NodeCandidate(b, &cb);
            const FloatPoint pa{a->x, a->y}, pb{b->x, b->y};
            // A part end between the two nodes, moved onto their chord.
            for (int end = 0; end < 2; ++end) {
                const FloatPoint q = end == 0 ? m_part.start : m_part.end;
                CLinePart arcPiece = m_part;
                arcPiece.start = pa;
                arcPiece.end = pb;
                arcPiece.flags &= ~CLinePart::kClockwise;
                // The node pair in the arc's own turning sense.
                const bool ccwPair = edge.radius > 0.0f;
                if (!ccwPair) std::swap(arcPiece.start, arcPiece.end);
                if (!IsWithinPart(arcPiece, q)) continue;
                FloatPoint onChord = q;
                ProjectOntoLine(onChord, pa, pb);
                const Candidate c{double(end), onChord, 4, nullptr};
                if (!hasA) {
                    ca = c;
                    hasA = true;
                } else if (!hasB) {
                    cb = c;
                    hasB = true;
                }
            }
            if (!hasA || !hasB || ca.s == cb.s) continue;
            if (cb.s < ca.s) std::swap(ca, cb);
            // Where the arc runs through triangles (the solved side into which
            // it bulges) those pieces stand; the chord only fills a span that
            // no triangle holds.
            double inside = 0.0;
            for (std::size_t f = 0; f < triangleCount; ++f) {
                const WalkPiece& t = found[f].piece;
                inside += std::max(0.0, std::min(t.to.param, cb.s) - std::max(t.from.param, ca.s));
            }
            if (inside > 0.5 * (cb.s - ca.s)) continue;
            for (EdgeTip& tip : edge.tip) {
                PostBlock* block = tip.block;
                if (block == nullptr || !block->IsSolved()) continue;
                doc.BuildBoundaryRing(*block);
                const std::size_t bcount =
                    std::min<std::size_t>(block->boundaryCount, block->meshEdges.size());
                for (std::size_t k = 0; k < bcount; ++k) {
                    HalfEdge* h = &block->meshEdges[k].half[0];
                    const FieldPoint* p = h->node;
                    const FieldPoint* q = h->EndNode();
                    if (p == nullptr || q == nullptr) continue;
                    const bool same = p->x == a->x && p->y == a->y && q->x == b->x && q->y == b->y;
                    const bool reversed =
                        p->x == b->x && p->y == b->y && q->x == a->x && q->y == a->y;
                    if (!same && !reversed) continue;
                    const FieldPoint* third = NextInTriangle(NextInTriangle(h))->node;
                    const auto nodeOf = [&](const Candidate& c) -> const FieldPoint* {
                        if (c.kind != 2 || c.node == nullptr) return nullptr;
                        return (c.node->x == p->x && c.node->y == p->y) ? p : q;
                    };
                    PieceCandidate pc;
                    pc.piece.block = block;
                    pc.piece.triangle = h;
                    pc.piece.from = WalkPosition{ca.p, ca.kind, h, nodeOf(ca), ca.s};
                    pc.piece.to = WalkPosition{cb.p, cb.kind, h, nodeOf(cb), cb.s};
                    const FloatPoint mid = m_part.PointAt(0.5 * (ca.s + cb.s));
                    const FloatPoint dir = m_part.FrameAt(mid);
                    const double cx = double(third->x) - mid.x, cy = double(third->y) - mid.y;
                    pc.side = double(dir.x) * cy - double(dir.y) * cx >= 0.0 ? 1 : -1;
                    found.push_back(pc);
                    break;
                }
            }
        }
    }
}

void CContourWalker::Rewind() {
    m_groupBegin = m_groupEnd = m_next = 0;
    m_block = nullptr;
    m_piece = WalkPiece{};
}

int CContourWalker::NextCrossing(const BlockFilter* filter) {
    if (!m_collected) Collect();
    m_block = nullptr;
    m_next = m_groupEnd;
    while (m_next < m_pieces.size()) {
        PostBlock* block = m_pieces[m_next].block;
        std::size_t end = m_next;
        while (end < m_pieces.size() && m_pieces[end].block == block) ++end;
        m_groupBegin = m_next;
        m_groupEnd = end;
        if (filter != nullptr && *filter && !(*filter)(*block)) {
            m_next = end;
            continue;
        }
        m_block = block;
        m_doc->BuildBoundaryRing(*block);
        m_doc->SetCurrentBlock(block);
        return 1;
    }
    m_groupBegin = m_groupEnd = m_next = m_pieces.size();
    return 0;
}

int CContourWalker::NextPiece() {
    if (!m_collected) Collect();
    if (m_block == nullptr) {
        if (NextCrossing() == 0) return 0;
    }
    if (m_next >= m_groupEnd) return 0;
    m_piece = m_pieces[m_next++];
    return 1;
}

int CContourWalker::CrossNode(const CLinePart& part, const HalfEdge& half, FloatPoint* out) const {
    const FieldPoint* a = half.node;
    const FieldPoint* b = half.EndNode();
    if (a == nullptr || b == nullptr) return 0;
    const double tol = m_stepTol;
    CLinePart seg;
    seg.start = FloatPoint{a->x, a->y};
    seg.end = FloatPoint{b->x, b->y};
    FloatPoint q{};
    if (part.IsArc()) {
        if (IntersectSegmentArc(seg, part, tol, &q) != 0) {
            if (out != nullptr) *out = q;
            return 1;
        }
    } else {
        const double ax = double(part.end.x) - part.start.x, ay = double(part.end.y) - part.start.y;
        const double bx = double(seg.end.x) - seg.start.x, by = double(seg.end.y) - seg.start.y;
        const double den = ax * by - ay * bx;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (den != 0.0 && la > 0.0 && lb > 0.0) {
            const double wx = double(seg.start.x) - part.start.x;
            const double wy = double(seg.start.y) - part.start.y;
            const double s = (wx * by - wy * bx) / den;
            const double t = (wx * ay - wy * ax) / den;
            if (s >= -tol / la && s <= 1.0 + tol / la && t >= -tol / lb && t <= 1.0 + tol / lb) {
                const double sc = std::clamp(s, 0.0, 1.0);
                if (out != nullptr) {
                    *out = FloatPoint{float(part.start.x + sc * ax), float(part.start.y + sc * ay)};
                }
                return 1;
            }
        }
    }
    FloatPoint e = part.end;
    if (SegmentNearPoint(e, seg.start, seg.end, tol, false)) {
        if (out != nullptr) *out = part.end;
        return 1;
    }
    return 0;
}

void CContourWalker::EvaluateEnds(FieldPoint& start, FieldPoint& end) const {
    const auto fill = [&](const WalkPosition& pos, FieldPoint& out) {
        if (pos.kind == 2 && pos.node != nullptr) {
            out = *pos.node;
            out.x = pos.p.x;
            out.y = pos.p.y;
            return;
        }
        const HalfEdge* tri = m_piece.triangle;
        if (tri == nullptr) return;
        PointRecord::FillAt(out, tri, pos.p.x, pos.p.y);
    };
    fill(m_piece.from, start);
    fill(m_piece.to, end);
}

}  // namespace ShowSpace

namespace ShowSpace {

// ---------------------------------------------------------------------------
// Contours over the model's edges and regions.

FloatPoint StartDirection(const EdgeTip& tip, const PostVertex& vertex) {
    const PostEdge& edge = *tip.edge;
    const PostVertex* far = tip.Twin()->vertex;
    FloatPoint target = far != nullptr ? FloatPoint{far->point.x, far->point.y} : FloatPoint{};
    if (edge.radius != 0.0f && edge.nodes.size() > 2) {
        const std::size_t i = tip.side == 0 ? 1 : edge.nodes.size() - 2;
        target = FloatPoint{edge.nodes[i].point.x, edge.nodes[i].point.y};
    }
    return FloatPoint{target.x - vertex.point.x, target.y - vertex.point.y};
}

void MarkContourEdges(ShowDoc& doc, const CContour& contour) {
    for (PostEdge& e : doc.m_Edges) e.flags &= static_cast<std::uint16_t>(~kEdgeInContour);
    contour.ForEachBranch([](CBranch* b) {
        for (CLinePart* p = b->first; p != nullptr; p = p->next) {
            if (!p->IsFree() && p->tip != nullptr) p->tip->edge->flags |= kEdgeInContour;
        }
    });
}

bool EdgeUsedByContour(const CBranch& branch, const EdgeTip& tip) {
    // The edges of the step: the edge continued both ways through vertices
    // that carry the model file's flag, each time along the nearest tip of
    // the vertex's ring whose edge is not excluded (the ring link of the
    // edge's geometry copy).
    std::vector<const PostEdge*> step{tip.edge};
    for (int end = 0; end < 2; ++end) {
        const PostEdge* e = tip.edge;
        int k = end;  // the end of `e` the walk leaves through
        for (int guard = 0; guard < 100000; ++guard) {
            const PostVertex* v = e->tip[k].vertex;
            if (v == nullptr || (v->flags & PostVertex::kFileFlag) == 0) break;
            PostEdge copy;
            CopyGeometryRecord(*e, copy);
            const EdgeTip* next = copy.tip[k].next;
            if (next == nullptr || next == &e->tip[k] || next->edge == nullptr) break;
            if (std::find(step.begin(), step.end(), next->edge) != step.end()) break;
            step.push_back(next->edge);
            e = next->edge;
            k = next->side == 0 ? 1 : 0;
        }
    }
    for (const CLinePart* p = branch.first; p != nullptr; p = p->next) {
        if (p->IsFree() || p->tip == nullptr) continue;
        if (std::find(step.begin(), step.end(), p->tip->edge) != step.end()) return true;
    }
    return false;
}

void MarkEnclosedBlocks(ShowDoc& doc, const CContour& contour, const PostBlock* clicked) {
    constexpr std::uint16_t kBits = kBlockInRegion | kBlockEnclosed | kBlockWalked;
    for (PostEdge& e : doc.m_Edges) e.flags &= static_cast<std::uint16_t>(~kEdgeUsedMark);
    for (PostBlock& b : doc.m_Blocks) b.flags &= static_cast<std::uint16_t>(~kBits);
    MarkContourEdges(doc, contour);
    bool stop = false;
    contour.ForEachBranch([&](CBranch* branch) {
        if (stop) return;
        if (!branch->IsClosed()) {
            stop = true;
            return;
        }
        if ((branch->flags & CBranch::kHasFreePart) != 0) {
            for (PostVertex& v : doc.m_Vertices) {
                v.point.flags &=
                    static_cast<std::uint8_t>(~(FieldPoint::kMarkA | FieldPoint::kMarkB));
            }
            for (CLinePart* p = branch->first; p != nullptr; p = p->next) {
                if (p->IsFree()) {
                    CContourWalker walker;
                    walker.Start(*p, doc, 0);
                    while (walker.NextCrossing() != 0) {
                        walker.CurrentBlock()->flags |= kBlockEnclosed | kBlockWalked;
                    }
                } else if (p->tip != nullptr) {
                    for (PostVertex* v : {p->tip->vertex, p->tip->Twin()->vertex}) {
                        if (v == nullptr) continue;
                        v->point.flags |= FieldPoint::kMarkA;
                        v->point.flags &= static_cast<std::uint8_t>(~FieldPoint::kMarkB);
                    }
                    if (p->tip->block != nullptr) p->tip->block->flags |= kBlockEnclosed;
                }
            }
            return;
        }
        if (branch->area <= 0.0) return;
        // Flood from the blocks beside the branch's parts.
        std::vector<PostBlock*> queue;
        std::vector<char> seen(doc.m_Blocks.size(), 0);
        const auto push = [&](PostBlock* b) {
            if (b == nullptr) return;
            const std::size_t i = static_cast<std::size_t>(b - doc.m_Blocks.data());
            if (i >= seen.size() || seen[i] != 0) return;
            seen[i] = 1;
            b->flags |= kBlockEnclosed;
            queue.push_back(b);
        };
        for (CLinePart* p = branch->first; p != nullptr; p = p->next) {
            if (p->tip != nullptr) push(p->tip->block);
        }
        while (!queue.empty()) {
            PostBlock* b = queue.back();
            queue.pop_back();
            if (b->ring == nullptr) continue;
            EdgeTip* t = b->ring;
            int guard = 0;
            do {
                if ((t->edge->flags & kEdgeInContour) == 0) push(t->Twin()->block);
                t = t->NextInBlock();
            } while (t != nullptr && t != b->ring && ++guard < 1000000);
        }
    });
    const PostBlock* outer = doc.GetOuterRegion();
    if (clicked != nullptr && clicked == outer) {
        for (PostBlock& b : doc.m_Blocks) {
            if (b.ring != nullptr && (b.head == nullptr || b.head != outer))
                b.flags |= kBlockInRegion;
        }
    }
}

bool CContour::CanAppendEdge(const PostEdge& edge) {
    CBranch* b = m_current;
    if (b == nullptr || b->first == nullptr) return true;
    const CLinePart* last = b->GetLastPart();
    const auto meets = [&](FloatPoint q, int kind, const void* ref, const PostVertex* v) {
        if (v == nullptr) return false;
        if (kind == kRefVertex && ref == v) return true;
        return q.x == v->point.x && q.y == v->point.y;
    };
    const PostVertex* a = edge.tip[0].vertex;
    const PostVertex* z = edge.tip[1].vertex;
    if (meets(last->end, last->endKind, last->endRef, a) ||
        meets(last->end, last->endKind, last->endRef, z)) {
        return true;
    }
    const CLinePart* head = b->first;
    if (meets(head->start, head->startKind, head->startRef, a) ||
        meets(head->start, head->startKind, head->startRef, z)) {
        ReverseBranch(b);
        return true;
    }
    return false;
}

bool CContour::BuildFromRegion(ShowDoc& doc, PostBlock& block) {
    if (IsLocked()) return false;
    // The region: the block and the blocks of its chain.
    std::vector<PostBlock*> region{&block};
    for (PostBlock& b : doc.m_Blocks) {
        if (&b == &block) continue;
        const bool sameChain = block.head != nullptr && (b.head == block.head || &b == block.head);
        if (sameChain || b.head == &block) region.push_back(&b);
    }
    const auto inRegion = [&](const PostBlock* b) {
        return b != nullptr && std::find(region.begin(), region.end(), b) != region.end();
    };
    const bool outer = &block == doc.GetOuterRegion();

    // What the earlier contour leaves: its edges (in-contour bit renewed
    // here) and the blocks it encloses.
    MarkEnclosedBlocks(doc, *this, &block);
    if (!outer) {
        for (PostBlock* b : region) b->flags |= kBlockInRegion;
    }
    std::vector<char> earlierEdge(doc.m_Edges.size(), 0);
    for (std::size_t i = 0; i < doc.m_Edges.size(); ++i) {
        earlierEdge[i] = (doc.m_Edges[i].flags & kEdgeInContour) != 0 ? 1 : 0;
    }
    // Where each branch came from. A closed earlier branch is a block
    // contour: where the new region's boundary runs along it, the edge now
    // lies between two enclosed blocks (a block beside the contour) or
    // between two outside ones (the region taken out again), and it leaves
    // both the earlier and the new branches. An open earlier branch keeps
    // its edges and the new branches continue it.
    enum class Origin { kNew, kEarlierClosed, kEarlierOpen };
    std::map<const CBranch*, Origin> origin;
    ForEachBranch([&](CBranch* b) {
        origin[b] = b->IsClosed() ? Origin::kEarlierClosed : Origin::kEarlierOpen;
    });
    const auto originOf = [&](const CBranch* b) {
        const auto it = origin.find(b);
        return it != origin.end() ? it->second : Origin::kNew;
    };

    for (PostEdge& e : doc.m_Edges) {
        for (EdgeTip& t0 : e.tip) {
            // A boundary tip: the region on its side, not on the other.
            if ((e.flags & kEdgeUsedMark) != 0) break;
            if (!inRegion(t0.block) || inRegion(t0.Twin()->block)) continue;
            if (t0.vertex == nullptr || t0.Twin()->vertex == nullptr) continue;
            CBranch* b = AddBranch();
            EdgeTip* t = &t0;
            for (int guard = 0; guard < 1000000; ++guard) {
                CLinePart* part = b->NewLinePart();
                part->FollowEdge(*t);
                t->edge->flags |= kEdgeUsedMark;
                // The next boundary tip around the vertex reached: clockwise
                // from the edge just walked, the first tip whose far side
                // leaves the region.
                const EdgeTip* arrival = t->Twin();
                EdgeTip* u = arrival->next;
                int spin = 0;
                while (u != nullptr && u != arrival && inRegion(u->Twin()->block) &&
                       ++spin < 100000) {
                    u = u->next;
                }
                if (u == nullptr || u == arrival || u == &t0) break;
                if ((u->edge->flags & kEdgeUsedMark) != 0) break;
                t = u;
            }
            if (outer) ReverseBranch(b);
            b->Recompute();
        }
    }

    // The edges of the new region's boundary.
    std::vector<char> newEdge(doc.m_Edges.size(), 0);
    ForEachBranch([&](CBranch* b) {
        if (originOf(b) != Origin::kNew) return;
        for (const CLinePart* p = b->first; p != nullptr; p = p->next) {
            if (p->IsFree() || p->tip == nullptr || p->tip->edge == nullptr) continue;
            const std::size_t i = static_cast<std::size_t>(p->tip->edge - doc.m_Edges.data());
            if (i < newEdge.size()) newEdge[i] = 1;
        }
    });

    // The branches are cut back where the new boundary and the earlier
    // contour share an edge: each such part ends its branch (the parts after
    // it form a new one of the same origin) and is trimmed off.
    const auto shared = [&](const CBranch* b, const CLinePart* p) {
        if (p->IsFree() || p->tip == nullptr || p->tip->edge == nullptr) return false;
        const std::size_t i = static_cast<std::size_t>(p->tip->edge - doc.m_Edges.data());
        if (i >= earlierEdge.size()) return false;
        switch (originOf(b)) {
            case Origin::kNew:
                return earlierEdge[i] != 0;
            case Origin::kEarlierClosed:
                return newEdge[i] != 0;
            case Origin::kEarlierOpen:
                return false;
        }
        return false;
    };
    const auto present = [&](const CBranch* wanted) {
        bool found = false;
        ForEachBranch([&](CBranch* b) { found = found || b == wanted; });
        return found;
    };
    for (int guard = 0; guard < 1000000; ++guard) {
        CBranch* owner = nullptr;
        CLinePart* cut = nullptr;
        ForEachBranch([&](CBranch* b) {
            if (cut != nullptr) return;
            for (CLinePart* p = b->first; p != nullptr; p = p->next) {
                if (shared(b, p)) {
                    owner = b;
                    cut = p;
                    return;
                }
            }
        });
        if (cut == nullptr) break;
        // The parts after the cut keep their branch's origin (a closed
        // earlier branch stays one to cut though it is open now).
        const Origin kind = originOf(owner);
        if (CBranch* after = SplitBranchAfter(cut)) origin[after] = kind;
        TrimBranch(owner);
        // A branch the trim emptied is gone; its record could otherwise
        // be taken by a branch made later at the same address.
        if (!present(owner)) origin.erase(owner);
    }

    // A new branch whose first part lies beside a block of the region that
    // the earlier contour encloses takes the opposite direction.
    constexpr std::uint16_t kInBoth = kBlockInRegion | kBlockEnclosed;
    std::vector<CBranch*> fresh;
    ForEachBranch([&](CBranch* b) {
        if (originOf(b) == Origin::kNew) fresh.push_back(b);
    });
    for (CBranch* b : fresh) {
        const CLinePart* p = b->first;
        if (p == nullptr || p->tip == nullptr || p->tip->block == nullptr) continue;
        if ((p->tip->block->flags & kInBoth) == kInBoth) ReverseBranch(b);
    }

    // Branches that continue one another become one.
    for (int guard = 0; guard < 1000000; ++guard) {
        bool joined = false;
        std::vector<CBranch*> all;
        ForEachBranch([&](CBranch* b) { all.push_back(b); });
        for (CBranch* first : all) {
            for (CBranch* second : all) {
                if (first != second && JoinBranches(first, second)) {
                    joined = true;
                    break;
                }
            }
            if (joined) break;
        }
        if (!joined) break;
    }

    Recompute();
    MarkContourEdges(doc, *this);
    m_editState = kEditRegion;
    return true;
}

std::vector<FloatPoint> ArcPolyline(FloatPoint start, FloatPoint end, FloatPoint centre,
                                    bool clockwise, double scale) {
    std::vector<FloatPoint> out{start};
    const double sx = double(start.x) - centre.x, sy = double(start.y) - centre.y;
    const double ex = double(end.x) - centre.x, ey = double(end.y) - centre.y;
    const double r = std::hypot(sx, sy);
    double sweep = clockwise ? CcwAngle(ex, ey, sx, sy) : CcwAngle(sx, sy, ex, ey);
    if (sweep == 0.0) sweep = kTwoPi;
    const double step = 1.0 / std::sqrt(2.0 * r * std::max(scale, 0.0) + 1.0);
    const int n = std::max(1, static_cast<int>(std::ceil(sweep / step)));
    const double a0 = std::atan2(sy, sx);
    const double dir = clockwise ? -1.0 : 1.0;
    for (int i = 1; i < n; ++i) {
        const double a = a0 + dir * sweep * i / n;
        out.push_back(
            FloatPoint{float(centre.x + r * std::cos(a)), float(centre.y + r * std::sin(a))});
    }
    out.push_back(end);
    return out;
}

}  // namespace ShowSpace
