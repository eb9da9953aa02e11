/*
 * Computes the geometry of a model edge, straight or a circular arc: its shape, distances and hit
 * tests, crossings with another edge, and the positions of the mesh nodes along it. An arc is
 * stored as a centre and radius and runs counterclockwise from Start() (tip 1) to End() (tip 0),
 * so sweeps and span tests depend on the order of the ends. Most arc tests reduce to finding a
 * point on the full circle and asking InSpan whether the arc covers it. Mesh nodes take two steps:
 * GetSegmentCount yields the count, and EmitMeshNodes spreads that many nodes through Grade, using
 * the spacings at the ends and at stored entries.
 */
#include "model/edge_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/record_walk.h"
#include "model/undo.h"

namespace ModelOnlySpace {

namespace {

// The largest float below 1 and the float step around 1.
constexpr double kBelowOne = 8388607.0 / 8388608.0;
// Between these two bounds a growth factor counts as 1, because the quotient in GradingSteps would
// divide two differences that are nearly zero.
constexpr double kAboveOne = 8388609.0 / 8388608.0;
constexpr double kFloatEpsilonHalf = 1.0 / 8388608.0;  // 2^-23
// Upper bound of the interior-node count of one stretch, far above anything
// a mesh can use; keeps absurd spacings from overflowing the count.
constexpr double kMaxStretchNodes = 16777216.0;

struct Vec {
    double x;
    double y;
};

// a - b, each coordinate difference rounded to float.
Vec Diff(FloatPoint a, FloatPoint b) {
    // The differences are floats but are kept as doubles, so barring underflow and overflow a
    // product of two of them is exact and Cross or Dot rounds only when combining the two
    // products.
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return Vec{dx, dy};
}

// Positive when v points counterclockwise from u, zero when they are parallel or one is zero; the
// span and side tests read this sign.
double Cross(Vec u, Vec v) { return u.x * v.y - u.y * v.x; }
double Dot(Vec u, Vec v) { return u.x * v.x + u.y * v.y; }
double Norm2(Vec v) { return v.x * v.x + v.y * v.y; }
double Norm(Vec v) { return std::hypot(v.x, v.y); }

FloatPoint ToPoint(double x, double y) {
    return FloatPoint{static_cast<float>(x), static_cast<float>(y)};
}

// v turned counterclockwise by `angle`.
Vec Rotate(Vec v, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return Vec{c * v.x - s * v.y, s * v.x + c * v.y};
}

// The rectangle widened by m on every side.
FloatRect WidenedBox(const FloatRect& rect, double m) {
    const auto w = static_cast<float>(m);
    return FloatRect{rect.x0 - w, rect.y0 - w, rect.x1 + w, rect.y1 + w};
}

FloatRect PointRect(FloatPoint p) { return FloatRect{p.x, p.y, p.x, p.y}; }

// The four extreme points of the circle of an arc: C ± (R, 0), C ± (0, R).
std::array<FloatPoint, 4> ExtremePoints(const maEdge& e) {
    // These belong to the full circle, so a caller has to ask InSpan which of them the arc
    // reaches.
    const double cx = e.centreX;
    const double cy = e.centreY;
    const double r = e.radius;
    return {ToPoint(cx + r, cy), ToPoint(cx, cy + r), ToPoint(cx - r, cy), ToPoint(cx, cy - r)};
}

bool SameMeshNodes(const MeshNodeList& a, const MeshNodeList& b) {
    // The sizes are compared first because std::equal reads as many entries from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const MeshNodeEntry& u, const MeshNodeEntry& v) {
                                                  return u.x == v.x && u.y == v.y &&
                                                         u.spacing == v.spacing;
                                              });
}

// Replaces the edge's list (saving the edge first when it changes).
void ReplaceMeshNodes(maEdge& e, MeshNodeList&& list) {
    if (SameMeshNodes(e.meshNodes, list)) return;
    SaveEdgeState(&e);
    e.meshNodes = std::move(list);
}

// Grades n points from a (spacing sa) to b (spacing sb) along the edge and
// hands each to sink(x, y, spacing), rounded to float.
template <class Sink>
void Grade(const maEdge& e, FloatPoint a, float sa, FloatPoint b, float sb, int32_t n,
           Sink&& sink) {
    // Neither a nor b is handed out, only the n points between them, which split the stretch into
    // n + 1 steps. With spacings 1 and 8 and n = 2, the steps are 1/7, 2/7 and 4/7 of the stretch,
    // so the nodes fall at 1/7 and 3/7 with spacings 2 and 4.
    if (n <= 0) return;
    // Spacings that give no ratio grade uniformly.
    const double ratio = (sa > 0.0f && sb > 0.0f) ? static_cast<double>(sb) / sa : 1.0;
    const GradingStepsResult steps = GradingSteps(ratio, n + 1);
    // Position and spacing are carried in double and rounded only when handed out, so float
    // rounding does not build up from node to node.
    double spacing = sa;
    if (!e.IsArc()) {
        const Vec d = Diff(b, a);
        double stepX = d.x * steps.f;
        double stepY = d.y * steps.f;
        double x = a.x;
        double y = a.y;
        for (int32_t k = 1; k <= n; ++k) {
            x += stepX;
            y += stepY;
            stepX *= steps.q;
            stepY *= steps.q;
            spacing *= steps.q;
            sink(static_cast<float>(x), static_cast<float>(y), static_cast<float>(spacing));
        }
        return;
    }
    const double r = e.radius;
    // Length over radius gives back the sweep from a to b, of which the first step takes the share
    // f; later steps grow by q like those on a straight edge.
    double angle = (e.LengthBetween(a, b) / r) * steps.f;
    Vec v = Diff(a, e.Centre());
    for (int32_t k = 1; k <= n; ++k) {
        v = Rotate(v, angle);
        angle *= steps.q;
        spacing *= steps.q;
        sink(static_cast<float>(e.centreX + v.x), static_cast<float>(e.centreY + v.y),
             static_cast<float>(spacing));
    }
}

// The interior nodes of the edge for count n and end spacings sS, sE,
// handed to sink(x, y, spacing). Own nodes come with spacing 0.
template <class Sink>
void EmitMeshNodes(const maEdge& e, int32_t n, float sS, float sE, Sink&& sink) {
    // Own nodes are handed out as stored; n and both spacings are ignored.
    if (e.HasFlag(FlagOwnNodes)) {
        for (const MeshNodeEntry& entry : e.meshNodes) sink(entry.x, entry.y, 0.0f);
        return;
    }
    // A count of -1 (an end without spacing) also stops here, so stored entries are not handed out
    // either.
    if (n <= 0) return;
    const maNode* s = e.Start();
    const maNode* end = e.End();
    // kNoDefaultSpacing asks for the spacing of the vertex itself.
    if (sS == kNoDefaultSpacing) sS = s->spacing;
    if (sE == kNoDefaultSpacing) sE = end->spacing;
    FloatPoint previous = s->Point();
    float previousSpacing = sS;
    for (const MeshNodeEntry& entry : e.meshNodes) {
        const FloatPoint at{entry.x, entry.y};
        // Stored entries are fixed points that divide the edge into stretches, each with a count
        // of its own. They must be ordered from start to end, since each stretch begins where the
        // previous one stopped.
        const int32_t m = e.CountBetween(previous, previousSpacing, at, entry.spacing);
        Grade(e, previous, previousSpacing, at, entry.spacing, m, sink);
        sink(entry.x, entry.y, entry.spacing);
        // n covers the whole edge, so the m graded nodes and the entry itself come off it. With n
        // = 7 and 3 nodes before the only entry, 3 remain for the last stretch.
        n -= m + 1;
        previous = at;
        previousSpacing = entry.spacing;
    }
    // The last stretch takes whatever count is left, so the total matches the n asked for.
    Grade(e, previous, previousSpacing, end->Point(), sE, n, sink);
}

}  // namespace

GradingStepsResult GradingSteps(double ratio, int32_t steps) {
    GradingStepsResult result;
    if (steps <= 0) return result;
    // Written as a negated comparison so that a NaN ratio is caught here too.
    if (!(ratio > 0.0) || !std::isfinite(ratio)) {
        // No grading law without a positive ratio: uniform steps.
        result.f = 1.0 / steps;
        return result;
    }
    // q is the growth from one step to the next and f the first step as a share of the whole. The
    // shares f, f·q, f·q² and so on must add up to 1, which gives f = (1 - q) / (1 - ratio). For
    // ratio 8 and 3 steps, q = 2 and f = 1/7.
    result.q = std::pow(ratio, 1.0 / steps);
    if (result.q >= kBelowOne && result.q <= kAboveOne) {
        result.f = 1.0 / steps;
    } else {
        result.f = (1.0 - result.q) / (1.0 - ratio);
    }
    return result;
}

ScratchEdge::ScratchEdge(FloatPoint a, FloatPoint b, float radius) {
    start.x = a.x;
    start.y = a.y;
    end.x = b.x;
    end.y = b.y;
    // The tips point at this object's own start and end, so the edge may be used only while the
    // object stays alive and in place.
    edge.tips[1].node = &start;
    edge.tips[0].node = &end;
    // Each tip is a ring of its own, so the scratch edge is not linked to the edges of the model.
    edge.tips[0].next = &edge.tips[0];
    edge.tips[1].next = &edge.tips[1];
    // Only the radius is set here; for an arc the caller has to fill in the centre as well, as
    // HitTest does.
    edge.radius = radius;
    edge.innerCount = -1;
}

ScratchEdge maEdge::MakeScratch(FloatPoint a, FloatPoint b, float radius) {
    // Returned as an unnamed temporary, which is built directly in the caller's storage, so the
    // tips' pointers stay right.
    return ScratchEdge(a, b, radius);
}

// ---------------------------------------------------------------------------
// Shape and measures

FloatPoint maEdge::ArcCentre(FloatPoint s, FloatPoint e, double sweep) {
    // The centre lies on the perpendicular bisector of the chord, to the left of s to e by half
    // the chord times cot(sweep/2); beyond half a turn the cotangent is negative and the centre
    // moves to the right. For s = (0,0), e = (2,0) and a quarter turn the result is (1,1). The
    // sweep must not be zero, as the sine divides.
    const double half = sweep / 2.0;
    const double cot = std::cos(half) / std::sin(half);
    const double mx = (static_cast<double>(s.x) + e.x) / 2.0;
    const double my = (static_cast<double>(s.y) + e.y) / 2.0;
    const Vec chord = Diff(e, s);
    return ToPoint(mx + cot * (-chord.y / 2.0), my + cot * (chord.x / 2.0));
}

void maEdge::SetArcAngle(double sweep) {
    // A radius of zero makes the edge straight; leaving here also keeps a zero sine out of
    // ArcCentre.
    if (sweep == 0.0) {
        SetRadius(0.0f);
        return;
    }
    const FloatPoint centre = ArcCentre(Start()->Point(), End()->Point(), sweep);
    SetCentre(centre);
    // Measured from the centre after its rounding to float, so that the start vertex stays on the
    // stored circle.
    SetRadius(static_cast<float>(PointDistance(centre, Start()->Point())));
}

void maEdge::Reshape(maNode* a, maNode* b, double sweep) {
    // Flags, nodes and label that belong to the old shape are dropped before the edge gets its new
    // ends.
    SetFlag(FlagSelected | FlagShapeSelected | FlagOwnNodes | FlagMesh, false);
    ReplaceMeshNodes(*this, MeshNodeList());
    SetInnerCount(0);
    SetFlag(FlagNew, true);
    // A negative sweep is stored by swapping the ends, which keeps arcs counterclockwise from
    // start to end: a, b with -π/2 becomes an arc from b to a with +π/2.
    if (sweep >= 0.0) {
        tips[1].SetNode(a);
        tips[0].SetNode(b);
    } else {
        tips[1].SetNode(b);
        tips[0].SetNode(a);
    }
    SetLabel(-1);
    // Must come after both SetNode calls, because it works out the centre from the current Start()
    // and End().
    SetArcAngle(std::fabs(sweep));
}

void maEdge::SetCentre(FloatPoint centre) {
    if (centreX == centre.x && centreY == centre.y) return;
    // Saved before the write, so that the saved state holds the old centre.
    SaveEdgeState(this);
    centreX = centre.x;
    centreY = centre.y;
}

double maEdge::SweepAngle() const { return SweepAngle(Start()->Point(), End()->Point()); }

double maEdge::SweepAngle(FloatPoint a, FloatPoint b) const {
    if (!IsArc()) return 0.0;
    // The angle is taken counterclockwise from a to b about the centre, so the points need not lie
    // exactly on the circle, and swapping them gives the rest of the turn.
    const Vec u = Diff(a, Centre());
    const Vec v = Diff(b, Centre());
    return PositiveAngle(Dot(u, v), Cross(u, v));
}

bool maEdge::IsMinorArc() const {
    if (!IsArc()) return true;
    // Positive for a sweep below half a turn. An exact half circle gives zero and does not count
    // as minor.
    return Cross(Diff(Start()->Point(), Centre()), Diff(End()->Point(), Centre())) > 0.0;
}

bool maEdge::InSpan(FloatPoint p) const {
    const FloatPoint s = Start()->Point();
    const FloatPoint e = End()->Point();
    if (!IsArc()) {
        const Vec d = Diff(e, s);
        // Only the projection onto the edge is tested, not the distance from it, so a point far to
        // the side can be in the span. On a zero-length edge any point passes.
        const double along = Dot(Diff(p, s), d);
        return along >= 0.0 && along <= Norm2(d);
    }
    const Vec cs = Diff(s, Centre());
    const Vec cp = Diff(p, Centre());
    const Vec ce = Diff(e, Centre());
    const bool a = Cross(cs, cp) >= 0.0;
    const bool b = Cross(cp, ce) >= 0.0;
    // An arc below half a turn needs p to be past the start and before the end; a longer one needs
    // only one of the two. For an arc from 0° to 270°, a point at 200° fails the first test but
    // passes the second and is inside, while one at 300° fails both. The centre itself gives zero
    // products and counts as inside.
    return Cross(cs, ce) > 0.0 ? (a && b) : (a || b);
}

double maEdge::LengthBetween(FloatPoint a, FloatPoint b) const {
    if (!IsArc()) return Norm(Diff(b, a));
    // The order of the points matters on an arc: b must follow a counterclockwise, or the length
    // of the remaining part of the circle comes back.
    return static_cast<double>(radius) * SweepAngle(a, b);
}

FloatPoint maEdge::MidPoint() const {
    const FloatPoint s = Start()->Point();
    const FloatPoint e = End()->Point();
    if (!IsArc())
        return ToPoint((static_cast<double>(s.x) + e.x) / 2.0,
                       (static_cast<double>(s.y) + e.y) / 2.0);
    // Turning the start by half the sweep also works for arcs beyond half a turn, where the side
    // of the chord would mislead.
    const Vec v = Rotate(Diff(s, Centre()), SweepAngle() / 2.0);
    return ToPoint(centreX + v.x, centreY + v.y);
}

FloatRect maEdge::GetBoundingRect(bool withMarks) const {
    FloatRect box = FloatRect::Union(Start()->MarkBox(withMarks), End()->MarkBox(withMarks));
    if (IsArc()) {
        // The ends alone do not bound an arc. One from 45° to 135° rises above both ends to the
        // top of its circle, so the extreme points inside the span widen the box.
        for (const FloatPoint p : ExtremePoints(*this)) {
            if (InSpan(p)) box = FloatRect::Union(box, PointRect(p));
        }
    }
    return box;
}

// ---------------------------------------------------------------------------
// Distances and hits

double maEdge::DistanceToPoint(FloatPoint p, FloatPoint* nearest) const {
    const FloatPoint s = Start()->Point();
    const FloatPoint e = End()->Point();
    if (IsArc()) {
        const Vec cp = Diff(p, Centre());
        const double d = Norm(cp);
        // At the centre there is no direction to project along and radius / d would divide by
        // zero; the ends answer instead.
        if (d != 0.0 && InSpan(p)) {
            if (nearest != nullptr) {
                const double k = radius / d;
                *nearest = ToPoint(centreX + cp.x * k, centreY + cp.y * k);
            }
            return std::fabs(d - radius);
        }
    } else {
        // Measured from the end towards the start, so u is 0 at e and 1 at s. For s = (0,0), e =
        // (4,0), p = (1,3): along = 12, len2 = 16, u = 0.75, the foot is (1,0) and the distance 12
        // / 4 = 3.
        const Vec es = Diff(s, e);
        const double len2 = Norm2(es);
        const double along = Dot(Diff(p, e), es);
        // A zero-length edge has no perpendicular; its ends answer.
        if (len2 > 0.0 && along >= 0.0 && along <= len2) {
            const double u = along / len2;
            const double fx = e.x + es.x * u;
            const double fy = e.y + es.y * u;
            if (nearest != nullptr) *nearest = ToPoint(fx, fy);
            return std::fabs(Cross(Diff(p, e), es)) / std::sqrt(len2);
        }
    }
    // Reached when p projects outside the edge; the nearest point is then a vertex, and the start
    // wins a tie.
    const double ds = PointDistance(p, s);
    const double de = PointDistance(p, e);
    if (ds <= de) {
        if (nearest != nullptr) *nearest = s;
        return ds;
    }
    if (nearest != nullptr) *nearest = e;
    return de;
}

double maEdge::DistanceToEdge(const maEdge& other, FloatPoint* nearestOnThis,
                              FloatPoint* nearestOnOther) const {
    // With an arc, the nearest points can both lie inside the edges. They are then on the line
    // from the arc's centre to the nearest point q of the other edge: for a radius of 1 about the
    // origin and a line at y = 3, q is (0,3) and the distance 2.
    if (IsArc() || other.IsArc()) {
        // A: the arc of the smaller radius (or the only arc); B: the other.
        const bool thisIsA = IsArc() && (!other.IsArc() || radius <= other.radius);
        const maEdge& a = thisIsA ? *this : other;
        const maEdge& b = thisIsA ? other : *this;
        if (b.InSpan(a.Centre())) {
            FloatPoint q{};
            const double toCentre = b.DistanceToPoint(a.Centre(), &q);
            // Holds only if q lies outside A's circle and in a direction that A's sweep covers;
            // otherwise the end distances below decide.
            if (toCentre > a.radius && a.InSpan(q)) {
                FloatPoint onA{};
                const double d = a.DistanceToPoint(q, &onA);
                // A and B may be this and other in either order, so the two points are handed back
                // to the edge they lie on.
                if (nearestOnThis != nullptr) *nearestOnThis = thisIsA ? onA : q;
                if (nearestOnOther != nullptr) *nearestOnOther = thisIsA ? q : onA;
                return d;
            }
        }
    }
    // The smallest of the four distances from an end vertex of one edge to
    // the other edge; the first found wins a tie.
    double best = std::numeric_limits<double>::infinity();
    FloatPoint bestThis{};
    FloatPoint bestOther{};
    const FloatPoint ends[2] = {Start()->Point(), End()->Point()};
    for (const FloatPoint p : ends) {
        FloatPoint q{};
        const double d = other.DistanceToPoint(p, &q);
        if (d < best) {
            best = d;
            bestThis = p;
            bestOther = q;
        }
    }
    const FloatPoint otherEnds[2] = {other.Start()->Point(), other.End()->Point()};
    for (const FloatPoint p : otherEnds) {
        FloatPoint q{};
        const double d = DistanceToPoint(p, &q);
        if (d < best) {
            best = d;
            bestThis = q;
            bestOther = p;
        }
    }
    if (nearestOnThis != nullptr) *nearestOnThis = bestThis;
    if (nearestOnOther != nullptr) *nearestOnOther = bestOther;
    return best;
}

bool maEdge::PassesNear(FloatPoint p, double t) const {
    const FloatPoint s = Start()->Point();
    const FloatPoint e = End()->Point();
    if (IsArc()) {
        // The distance from the circle is tested first, then whether p lies within the sweep or
        // close to a mesher vertex at an end.
        if (std::fabs(Norm(Diff(p, Centre())) - radius) > t) return false;
        return NearAuxiliaryEnd(p, t) || InSpan(p);
    }
    const double sx = static_cast<double>(s.x) - p.x;
    const double ex = static_cast<double>(e.x) - p.x;
    // Rejects cheaply when both ends lie more than t to the same side of p, before any product is
    // formed.
    if ((sx > t && ex > t) || (sx < -t && ex < -t)) return false;
    const double sy = static_cast<double>(s.y) - p.y;
    const double ey = static_cast<double>(e.y) - p.y;
    if ((sy > t && ey > t) || (sy < -t && ey < -t)) return false;
    if (NearAuxiliaryEnd(p, t)) return true;
    // A positive product means p sees the ends at less than a right angle, so it lies outside the
    // circle drawn over the edge as diameter. Points beyond the ends drop out, and close to an end
    // the allowed distance shrinks below t.
    if (Dot(Diff(e, p), Diff(s, p)) > 0.0) return false;
    const Vec es = Diff(e, s);
    const double c = Cross(Diff(s, p), es);
    // c is the distance from the line times the edge length, so comparing squares needs neither a
    // root nor a division. For an edge from (0,0) to (10,0), p = (5,1) and t = 1, c² = 100 just
    // meets the limit of 100.
    return c * c <= Norm2(es) * t * t;
}

bool maEdge::CarriesNode(const maNode& vertex, double t) const {
    const FloatPoint p = vertex.Point();
    const double nearer =
        std::min(PointDistance(p, Start()->Point()), PointDistance(p, End()->Point()));
    // The tolerance is cut to a tenth of the distance to the nearer end, so a vertex close to an
    // end has to lie almost exactly on the edge. One at distance 1 from the end is tested with at
    // most 0.1.
    return PassesNear(p, std::min(t, 0.1 * nearer));
}

bool maNode::LiesOnEdge(const maEdge& edge, double t) const {
    // An edge's own ends lie on it by definition and are not reported.
    if (edge.Start() == this || edge.End() == this) return false;
    return edge.PassesNear(Point(), t);
}

bool maEdge::NearAuxiliaryEnd(FloatPoint p, double t) const {
    // Lets PassesNear accept a point slightly past an end, but only where that end is a mesher
    // vertex.
    if (End()->HasFlag(FlagMesh) && PointDistance(p, End()->Point()) < t) return true;
    return Start()->HasFlag(FlagMesh) && PointDistance(p, Start()->Point()) < t;
}

bool maEdge::InsideCircle(FloatPoint q, double r, double t) const {
    const double limit = std::fabs(r) + t;
    // The comparisons are negated so that a NaN distance counts as outside.
    if (!(PointDistance(Start()->Point(), q) < limit) ||
        !(PointDistance(End()->Point(), q) < limit)) {
        return false;
    }
    if (!IsArc()) return true;
    const Vec qc = Diff(Centre(), q);
    const double g = Norm(qc);
    // If the circles are nearly concentric there is no usable direction to the farthest point, and
    // if the arc's whole circle fits, the span does not matter.
    if (g < t || g + radius < r + t) return true;
    // The point of the arc's circle farthest from q lies beyond the centre at distance g + radius.
    // If the arc does not reach it, the ends are its farthest points, and they have passed
    // already. With q at the origin, centre (3,0) and radius 2, it is (5,0).
    const double k = (g + radius) / g;
    return !InSpan(ToPoint(q.x + qc.x * k, q.y + qc.y * k));
}

bool maEdge::InsideRect(const FloatRect& rect, double m) const {
    const FloatRect w = WidenedBox(rect, m);
    if (!w.Contains(Start()->Point()) || !w.Contains(End()->Point())) return false;
    if (!IsArc()) return true;
    for (const FloatPoint p : ExtremePoints(*this)) {
        // An extreme point outside the box matters only where the arc passes through it.
        if (!w.Contains(p) && InSpan(p)) return false;
    }
    return true;
}

bool maEdge::HitsRect(const FloatRect& rect, double m) const {
    const FloatRect w = WidenedBox(rect, m);
    const FloatPoint s = Start()->Point();
    const FloatPoint e = End()->Point();
    if (w.Contains(s) || w.Contains(e)) return true;
    if (!IsArc()) {
        const FloatPoint cs = w.Clamp(s);
        const FloatPoint ce = w.Clamp(e);
        // Both ends clamped to the same border, away from s, means that both lie beyond that side
        // and the straight edge cannot reach the box. An arc skips this test because it can bulge
        // into the box from there.
        if (cs.x == ce.x && cs.x != s.x) return false;
        if (cs.y == ce.y && cs.y != s.y) return false;
    }
    const FloatPoint corners[4] = {{w.x0, w.y0}, {w.x1, w.y0}, {w.x1, w.y1}, {w.x0, w.y1}};
    std::array<FloatPoint, 2> out{};
    for (int i = 0; i < 4; ++i) {
        // Both ends are outside by now, so an edge that reaches the box has to cross its outline;
        // the four sides are tried as straight scratch edges.
        const ScratchEdge side(corners[i], corners[(i + 1) % 4], 0.0f);
        if (Intersect(side.edge, out, m) > 0) return true;
    }
    return false;
}

bool maEdge::HitTest(FloatPoint a, FloatPoint b) const {
    // Tells whether a lies on the part from the start up to b. The scratch edge repeats this
    // edge's circle with b as its end, and the centre is copied because the constructor sets only
    // the radius.
    ScratchEdge stretch(Start()->Point(), b, radius);
    stretch.edge.centreX = centreX;
    stretch.edge.centreY = centreY;
    return stretch.edge.InSpan(a);
}

bool maEdge::CoincidesWith(const maEdge& other, double t) const {
    // Init replaces mesher vertices at the ends of the copy by the vertices their chains lead to,
    // so an edge split by the mesher compares with its user-level ends.
    maEdge copy;
    other.Init(copy);
    const bool same = copy.Start() == Start() && copy.End() == End();
    const bool opposite = copy.Start() == End() && copy.End() == Start();
    if (!same && !opposite) return false;
    if (!IsArc() && !copy.IsArc()) return true;
    if (!IsArc() || !copy.IsArc()) {
        const maEdge& arc = IsArc() ? *this : copy;
        const Vec chord = Diff(End()->Point(), Start()->Point());
        // An arc rises above its chord by about chord² / (8·radius), so this asks for a rise below
        // t / 2. With chord 2, radius 100 and t = 0.02, 4 < 8 holds and the rise is about 0.005.
        return arc.IsMinorArc() && Norm2(chord) < 4.0 * t * arc.radius;
    }
    const double centres = Norm(Diff(Centre(), copy.Centre()));
    // For two minor arcs over the same ends this difference is the gap between their highest
    // points; it is zero for equal circles.
    if (same) return centres - std::fabs(static_cast<double>(radius) - copy.radius) < 2.0 * t;
    // Arcs running in opposite directions bulge to opposite sides of the chord, and this is the
    // full width of the lens between them, so both have to be nearly flat.
    return IsMinorArc() && copy.IsMinorArc() &&
           static_cast<double>(radius) + copy.radius - centres < 2.0 * t;
}

// ---------------------------------------------------------------------------
// Intersections

int maEdge::Intersect(const maEdge& other, std::array<FloatPoint, 2>& out, double t) const {
    // Each case returns the number of points, 0 to 2, and fills out from the front. A mixed pair
    // runs with the straight edge as `this`, whichever was asked.
    if (!IsArc() && !other.IsArc()) return CrossLine(other, out);
    if (IsArc() && other.IsArc()) return CrossArcs(other, out, t);
    if (!IsArc()) return CrossArc(other, out, t);
    return other.CrossArc(*this, out, t);
}

int maEdge::CrossLine(const maEdge& other, std::array<FloatPoint, 2>& out) const {
    const maNode* const mine[2] = {Start(), End()};
    const maNode* const theirs[2] = {other.Start(), other.End()};
    for (const maNode* a : mine) {
        for (const maNode* b : theirs) {
            // Straight edges with a common vertex meet there already and get no further crossing.
            // Vertices are compared by identity, not by position.
            if (a == b) return 0;
        }
    }
    const FloatPoint p = Start()->Point();
    const FloatPoint q = End()->Point();
    const FloatPoint a = other.Start()->Point();
    const FloatPoint b = other.End()->Point();
    const Vec pq = Diff(q, p);
    const double d1 = Cross(Diff(a, p), pq);
    const double d2 = Cross(Diff(b, p), pq);
    // The other edge's ends must lie strictly on opposite sides, so mere touching gives no
    // crossing. It also keeps d1 - d2 below from being zero.
    if ((d1 >= 0.0 && d2 >= 0.0) || (d1 <= 0.0 && d2 <= 0.0)) return 0;
    // u is the position along this edge. For (0,0) to (4,0) crossed by (1,-1) to (1,1), d1 = 4, d2
    // = -4 and u = 2 / 8, which gives the point (1,0).
    const double u = Cross(Diff(a, p), Diff(b, p)) / (d1 - d2);
    if (!(u > 0.0 && u < 1.0)) return 0;
    out[0] = ToPoint(p.x + pq.x * u, p.y + pq.y * u);
    return 1;
}

int maEdge::CrossArc(const maEdge& arc, std::array<FloatPoint, 2>& out, double t) const {
    // The parameter (0 at the start, 1 at the end) of a vertex shared with
    // the arc, or -1.
    double shared = -1.0;
    const bool startShared = Start() == arc.Start() || Start() == arc.End();
    const bool endShared = End() == arc.Start() || End() == arc.End();
    // With both ends on the arc, the line has used up its two meetings with the circle.
    if (startShared && endShared) return 0;
    if (startShared) shared = 0.0;
    if (endShared) shared = 1.0;

    const FloatPoint p = Start()->Point();
    const Vec d = Diff(End()->Point(), p);
    const double len2 = Norm2(d);
    if (len2 == 0.0) return 0;  // a zero-length edge crosses nothing
    const Vec cp = Diff(arc.Centre(), p);
    const double r = arc.radius;
    const double cross = Cross(cp, d);
    // cross² / len2 is the squared distance of the centre from the line, so h is the squared half
    // chord cut from the circle; a negative h means a miss.
    const double h = r * r - cross * cross / len2;
    const double u0 = Dot(cp, d) / len2;
    const auto at = [&](double u) { return ToPoint(p.x + d.x * u, p.y + d.y * u); };
    const auto counts = [&](double u, FloatPoint point) {
        // Unlike in CrossLine, the ends of the line are included.
        return u >= 0.0 && u <= 1.0 && arc.InSpan(point);
    };

    double first = u0;
    bool haveSecond = false;
    FloatPoint second{};
    if (h < -r * t) return 0;
    // Within this band the line counts as touching, and the single point at u0, the foot of the
    // centre, is used.
    if (h <= r * t) {
        if (shared >= 0.0) return 0;  // tangent at the shared vertex
    } else {
        // The half chord as a share of the line's length. For (0,0) to (10,0), centre (5,3) and
        // radius 5, h = 16, u0 = 0.5 and root = 0.4, so the points lie at u = 0.1 and 0.9.
        const double root = std::sqrt(h / len2);
        const double plus = u0 + root;
        const double minus = u0 - root;
        if (shared >= 0.0) {
            // One of the two roots is the shared vertex itself; the one farther from it is the
            // real candidate.
            first = std::fabs(plus - shared) > std::fabs(minus - shared) ? plus : minus;
        } else {
            const FloatPoint point = at(plus);
            if (counts(plus, point)) {
                haveSecond = true;
                second = point;
            }
            first = minus;
        }
    }
    const FloatPoint firstPoint = at(first);
    if (counts(first, firstPoint)) {
        // When both points count they are stored in the order of the line's direction, the smaller
        // parameter first.
        out[0] = firstPoint;
        if (haveSecond) out[1] = second;
        return haveSecond ? 2 : 1;
    }
    if (haveSecond) {
        out[0] = second;
        return 1;
    }
    return 0;
}

int maEdge::CrossArcs(const maEdge& other, std::array<FloatPoint, 2>& out, double t) const {
    const maNode* sharedVertex = nullptr;
    int sharedCount = 0;
    for (const maNode* a : {Start(), End()}) {
        if (a == other.Start() || a == other.End()) {
            sharedVertex = a;
            ++sharedCount;
        }
    }
    // Two different circles meet in at most two points, and here both are already shared vertices.
    if (sharedCount >= 2) return 0;

    const Vec c12 = Diff(other.Centre(), Centre());
    const double d = Norm(c12);
    double r1 = radius;
    double r2 = other.radius;
    // No meeting if the circles are nearly concentric, too far apart, or one lies inside the other
    // without touching. Beyond this line d is large enough to divide by when t is not negative.
    if (d <= t || d > r1 + r2 + t || d < std::fabs(r1 - r2) - t) return 0;

    const auto acceptedByBoth = [&](FloatPoint point) {
        return InSpan(point) && other.InSpan(point);
    };

    if (d >= r1 + r2 - t || d <= std::fabs(r1 - r2) + t) {
        if (sharedVertex != nullptr) return 0;
        if (d < r1 + r2 - t) {
            // Internal tangency: the smaller circle's radius counts negative.
            if (r1 < r2) {
                // The negative radius lets one formula serve both kinds of touching. For radii 5
                // and 2 with centres 3 apart, r2 becomes -2, and both r1 / d and 1 - r2 / d give
                // 5/3, the point 5 from this centre.
                r1 = -r1;
            } else {
                r2 = -r2;
            }
        }
        // A new arc takes the touching point from the older circle.
        const double f = HasFlag(FlagNew) ? 1.0 - r2 / d : r1 / d;
        const FloatPoint point = ToPoint(centreX + c12.x * f, centreY + c12.y * f);
        if (!acceptedByBoth(point)) return 0;
        out[0] = point;
        return 1;
    }

    const double d2 = d * d;
    // The share of the line between the centres at which the common chord crosses it; k then gives
    // the half chord at right angles. For radii 5 and centres (0,0) and (6,0), along = 0.5 and k =
    // 48 / 72, so the points are (3,4) and (3,-4).
    const double along = (d2 + r1 * r1 - r2 * r2) / (2.0 * d2);
    const double mx = centreX + c12.x * along;
    const double my = centreY + c12.y * along;
    const double product = (d2 - (r1 - r2) * (r1 - r2)) * ((r1 + r2) * (r1 + r2) - d2);
    // Rounding can push the product slightly below zero close to tangency, and the root would then
    // be NaN.
    const double k = std::sqrt(std::max(0.0, product)) / (2.0 * d2);
    FloatPoint first = ToPoint(mx - k * c12.y, my + k * c12.x);
    const FloatPoint other2 = ToPoint(mx + k * c12.y, my - k * c12.x);
    bool haveSecond = false;
    FloatPoint second{};
    if (sharedVertex != nullptr) {
        const FloatPoint v = sharedVertex->Point();
        // The meeting point nearer to the shared vertex is that vertex, so the other one is kept.
        if (PointDistance(other2, v) > PointDistance(first, v)) first = other2;
    } else if (acceptedByBoth(other2)) {
        haveSecond = true;
        second = other2;
    }
    if (acceptedByBoth(first)) {
        out[0] = first;
        if (haveSecond) out[1] = second;
        return haveSecond ? 2 : 1;
    }
    if (haveSecond) {
        out[0] = second;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Mesh nodes

float maEdge::InterpolateSpacing(FloatPoint p) const {
    const double ds = PointDistance(p, Start()->Point());
    const double de = PointDistance(p, End()->Point());
    const double ss = Start()->spacing;
    const double se = End()->spacing;
    // Both ends coincide with p, so there are no weights to divide by.
    if (ds + de == 0.0) return Start()->spacing;
    // Each spacing is weighted by the distance to the opposite end, so the nearer vertex counts
    // more. With spacings 1 and 3 and distances 1 and 3 from start and end, the result is 6 / 4 =
    // 1.5.
    return static_cast<float>((ds * se + de * ss) / (ds + de));
}

int32_t maEdge::CountBetween(FloatPoint a, float sa, FloatPoint b, float sb) const {
    // Without positive spacings there is no law to place nodes by.
    if (!(sa > 0.0f) || !(sb > 0.0f)) return 0;
    const double length = LengthBetween(a, b);
    const double c = sa / (2.0 * length);
    const double d = sb / (2.0 * length);
    // A spacing of about twice the length or more leaves no room for a node. A zero length makes
    // both quotients infinite and ends here too.
    if (c >= kBelowOne || d >= kBelowOne) return 0;
    const double delta = std::fabs(c - d);
    double e = 0.0;
    if (delta > kFloatEpsilonHalf) {
        // The lower logarithm is the inverse hyperbolic sine of delta. For length 10 and spacings
        // 1 and 4, c = 0.05, d = 0.2 and e is about 4.64 segments, which rounds to 5 and leaves 4
        // nodes.
        e = std::fabs(std::log(d / c)) / (2.0 * std::log(delta + std::sqrt(delta * delta + 1.0)));
    } else {
        // Equal spacings would give 0 / 0 above; here e is simply length over spacing, so length
        // 10 at spacing 2 gives 5 segments and 4 nodes.
        e = 1.0 / (c + d);
    }
    // Has to come before the conversion, as a double beyond the range of int32_t must not be cast.
    e = std::min(e, kMaxStretchNodes);
    return std::max(0, static_cast<int32_t>(e + 0.5) - 1);
}

int32_t maEdge::GetSegmentCount(float defaultSpacing) const {
    float sS = Start()->spacing;
    float sE = End()->spacing;
    if (defaultSpacing != kNoDefaultSpacing) {
        // The default stands in only for a vertex whose spacing is zero.
        if (sS == 0.0f) sS = defaultSpacing;
        if (sE == 0.0f) sE = defaultSpacing;
    }
    // Asked before the spacings are checked, because own nodes are valid even if the ends have
    // none.
    if (HasFlag(FlagOwnNodes)) return static_cast<int32_t>(meshNodes.size());
    if (sS == 0.0f || sE == 0.0f) return -1;
    int32_t count = 0;
    FloatPoint previous = Start()->Point();
    float previousSpacing = sS;
    for (const MeshNodeEntry& entry : meshNodes) {
        const FloatPoint at{entry.x, entry.y};
        // The extra 1 is the stored entry itself, the same reckoning by which EmitMeshNodes uses
        // up n.
        count += CountBetween(previous, previousSpacing, at, entry.spacing) + 1;
        previous = at;
        previousSpacing = entry.spacing;
    }
    return count + CountBetween(previous, previousSpacing, End()->Point(), sE);
}

void maEdge::UpdateSegmentCount() {
    const int32_t count = GetSegmentCount();
    SetInnerCount(count);
    if (count < 1) {
        SetInnerCount(0);
        ReplaceMeshNodes(*this, MeshNodeList());
    } else {
        MeshNodeList list;
        // Built in a separate list, because the walk reads the edge's stored entries while it adds
        // nodes.
        BuildNodeList(list, count, kNoDefaultSpacing, kNoDefaultSpacing);
        SetInnerCount(static_cast<int32_t>(list.size()));
        ReplaceMeshNodes(*this, std::move(list));
    }
    // Set last: with the flag already on, EmitMeshNodes would hand back the stored entries rather
    // than grade new ones.
    SetFlag(FlagOwnNodes, true);
}

void maEdge::CollectMeshNodes(MemPoolT<FloatPoint>& pool, int32_t n, float sS, float sE) const {
    // Appends to the pool without emptying it, so the nodes of several edges can be gathered in a
    // row.
    EmitMeshNodes(*this, n, sS, sE, [&pool](float x, float y, float) {
        pool.New(FloatPoint{x, y});
    });
}

void maEdge::CollectSpacedNodes(MemPoolT<MeshNodeEntry>& pool, int32_t n, float sS,
                                float sE) const {
    EmitMeshNodes(*this, n, sS, sE, [&pool](float x, float y, float s) {
        pool.New(MeshNodeEntry{x, y, s});
    });
}

void maEdge::BuildNodeList(MeshNodeList& list, int32_t n, float sS, float sE) const {
    EmitMeshNodes(*this, n, sS, sE, [&list](float x, float y, float s) {
        list.push_back(MeshNodeEntry{x, y, s});
    });
}

void maEdge::FillSpacedNodes(MemPoolT<MeshNodeEntry>& pool) const {
    // Unlike the Collect methods, this starts from an emptied pool. An unknown count of -1 leaves
    // it empty.
    pool.Reset(false);
    CollectSpacedNodes(pool, GetSegmentCount(), kNoDefaultSpacing, kNoDefaultSpacing);
}

void maEdge::GradePoints(MemPoolT<FloatPoint>& pool, FloatPoint a, float sa, FloatPoint b, float sb,
                         int32_t n) const {
    Grade(*this, a, sa, b, sb, n, [&pool](float x, float y, float) { pool.New(FloatPoint{x, y}); });
}

void maEdge::GradeSpacedPoints(MemPoolT<MeshNodeEntry>& pool, FloatPoint a, float sa, FloatPoint b,
                               float sb, int32_t n) const {
    Grade(*this, a, sa, b, sb, n, [&pool](float x, float y, float s) {
        pool.New(MeshNodeEntry{x, y, s});
    });
}

void maEdge::AppendGradedNodes(MeshNodeList& list, FloatPoint a, float sa, FloatPoint b, float sb,
                               int32_t n) const {
    Grade(*this, a, sa, b, sb, n, [&list](float x, float y, float s) {
        list.push_back(MeshNodeEntry{x, y, s});
    });
}

void maEdge::DropMeshNodes() {
    SetInnerCount(0);
    ReplaceMeshNodes(*this, MeshNodeList());
    SetFlag(FlagOwnNodes, false);
}

void maEdge::PrepareInnerNodes() {
    // A count of zero or more declares the nodes to be the edge's own and makes room for that many
    // blank entries; a negative count clears the flag and is reset to zero.
    SetFlag(FlagOwnNodes, innerCount >= 0);
    if (HasFlag(FlagOwnNodes) && innerCount > 0) {
        ReplaceMeshNodes(*this, MeshNodeList(static_cast<std::size_t>(innerCount)));
        return;
    }
    SetInnerCount(0);
    ReplaceMeshNodes(*this, MeshNodeList());
}

MeshNodeList::iterator maEdge::FindMeshNode(float x, float y) {
    // Matches the floats exactly, so the coordinates have to be those of the stored entry, not
    // recomputed ones.
    return std::find_if(meshNodes.begin(), meshNodes.end(),
                        [x, y](const MeshNodeEntry& e) { return e.x == x && e.y == y; });
}

MeshNodeList::const_iterator maEdge::FindMeshNode(float x, float y) const {
    return std::find_if(meshNodes.begin(), meshNodes.end(),
                        [x, y](const MeshNodeEntry& e) { return e.x == x && e.y == y; });
}

void maEdge::TakeNodesAfter(const maEdge& other, float x, float y) {
    MeshNodeList taken;
    auto at = other.FindMeshNode(x, y);
    // The node at (x, y) itself is left out. If the other edge has no such node, this edge ends up
    // with an empty list.
    if (at != other.meshNodes.end()) taken.assign(at + 1, other.meshNodes.end());
    const auto count = static_cast<int32_t>(taken.size());
    ReplaceMeshNodes(*this, std::move(taken));
    SetInnerCount(count);
}

void maEdge::KeepNodesBefore(MeshNodeList::iterator position) {
    // The node at the position is dropped along with those after it; the end position means
    // nothing is to be cut, and nothing is saved.
    if (position == meshNodes.end()) return;
    const auto kept = static_cast<std::size_t>(position - meshNodes.begin());
    SaveEdgeState(this);
    meshNodes.resize(kept);
    SetInnerCount(static_cast<int32_t>(kept));
}

// ---------------------------------------------------------------------------
// User-level copies

maTip* maEdge::FollowChain(maTip* p) {
    // The pieces of the chain, walked as links from piece to piece: a chain
    // that runs into a cycle of mesher vertices ends there too.
    LinkWalk<maTip> chain(p);
    while (p->node != nullptr && p->node->HasFlag(FlagMesh)) {
        // The partner leaves the mesher vertex; the next piece of the chain
        // is the first following tip of that ring whose edge is no mesher
        // edge.
        maTip* const partner = p->Partner();
        maTip* const piece =
            partner->next == nullptr
                ? nullptr
                : FindAlongLinks(
                      partner->next,
                      [partner](maTip* t) { return t->next == partner ? nullptr : t->next; },
                      [](maTip* t) { return !t->edge->HasFlag(FlagMesh); });
        // A dead end or a chain that closes on itself ends the walk.
        if (piece == nullptr || piece == partner || !chain.Step(piece)) break;
        p = piece;
        // Adds the piece's nodes and the mesher vertex that joins it on: 3 nodes here and 2 in the
        // next piece make 6. An unknown count in one piece makes the total -1, and it stays so.
        const int32_t count = p->edge->GetSegmentCount();
        if (innerCount != -1) innerCount = count == -1 ? -1 : innerCount + count + 1;
    }
    return p;
}

void maEdge::Init(maEdge& copy) const {
    copy.InitAsNew();
    copy.CopyFrom(*this);
    // Counted while the copy still has this edge's own ends; FollowChain then adds the further
    // pieces to it.
    copy.innerCount = copy.GetSegmentCount();
    if (Start()->HasFlag(FlagMesh)) {
        // The cast only lets FollowChain take the tip; the chain is read, and what changes is the
        // copy's innerCount.
        copy.tips[1].node = copy.FollowChain(const_cast<maTip*>(&tips[1]))->node;
    }
    if (End()->HasFlag(FlagMesh)) {
        copy.tips[0].node = copy.FollowChain(const_cast<maTip*>(&tips[0]))->node;
    }
}

void maEdge::CopyTo(maEdge& copy) const {
    copy.InitAsNew();
    copy.CopyFrom(*this);
    copy.innerCount = copy.GetSegmentCount();
    maTip* farStart = const_cast<maTip*>(&tips[1]);
    maTip* farEnd = const_cast<maTip*>(&tips[0]);
    // As in Init, but the last tips are kept because their partners are needed for the links
    // below.
    if (Start()->HasFlag(FlagMesh)) farStart = copy.FollowChain(farStart);
    if (End()->HasFlag(FlagMesh)) farEnd = copy.FollowChain(farEnd);
    copy.tips[1].node = farStart->node;
    copy.tips[0].node = farEnd->node;
    // The links cross over: tip 0 takes the partner of the last tip on the start side, and tip 1
    // that of the last tip on the end side.
    copy.tips[0].next = farStart->Partner();
    copy.tips[1].next = farEnd->Partner();
}

}  // namespace ModelOnlySpace
