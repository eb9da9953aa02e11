#include "base/spline_curve.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <stdexcept>

#include "base/numeric.h"

using SplineMisc::splineNode;

namespace {

// Points whose x agree to this many significant digits are the same point
// for IndexOf.
constexpr int kIndexDigits = 6;

}  // namespace

const splineNode& SplineMisc::NodeList::At(int index) const {
    if (index < 0 || m_nodes.empty()) throw std::out_of_range("spline node index out of range");
    return m_nodes[static_cast<std::size_t>(index) % m_nodes.size()];
}

int SplineCurve::SetPoint(double x, double y) {
    // The walk compares in the precision the nodes store, so that an x that
    // rounds to an existing node's x changes that node instead of adding a
    // second node at the same place.
    const auto xf = static_cast<float>(x);
    const auto yf = static_cast<float>(y);
    if (!std::isfinite(xf) || !std::isfinite(yf)) return -1;

    std::size_t index = 0;
    while (index < m_nodes.size() && !(xf < m_nodes[index].x)) {
        if (m_nodes[index].x == xf) {
            m_nodes[index].y = yf;
            Update();
            return static_cast<int>(index);
        }
        ++index;
    }
    splineNode node;
    node.x = xf;
    node.y = yf;
    m_nodes.insert(m_nodes.begin() + static_cast<std::ptrdiff_t>(index), node);
    Update();
    return static_cast<int>(index);
}

void SplineCurve::RemovePoint(int index) {
    if (index < 0 || index >= Count()) return;
    m_nodes.erase(m_nodes.begin() + index);
    Update();
}

void SplineCurve::Clear() { m_nodes.clear(); }

void SplineCurve::Update() {
    m_changed = true;
    ComputeCoefficients();
    KeepMonotone();
    FixEndSlope();
    // The raised end slope keeps the last segment going its way when the
    // slope at its start does; when that one lies outside its range, the
    // limiter takes it in now.
    KeepMonotone();
}

int SplineCurve::IndexOf(double x) const {
    for (int i = 0; i < Count(); ++i)
        if (NearlyEqual(x, m_nodes[i].x, kIndexDigits)) return i;
    return -1;
}

int SplineCurve::FindSegment(double x) const {
    if (m_nodes.empty()) return kNoSegment;
    const int segment = CurveSegmentAt(m_nodes, x);
    return segment < 0 ? kBelowFirst : segment;
}

double SplineCurve::Value(double x) const {
    return m_nodes.empty() ? m_emptyValue : CurveValueAt(m_nodes, x);
}

double SplineCurve::Value(double x, int segment) const {
    if (m_nodes.empty()) return m_emptyValue;
    const bool valid = segment == kBelowFirst || (segment >= 0 && segment < Count());
    assert(valid && "segment must come from FindSegment on this curve");
    if (!valid) segment = FindSegment(x);
    if (segment == kBelowFirst) {
        const splineNode& first = m_nodes.front();
        return first.y + (x - first.x) * first.b;
    }
    return CubicValueAt(m_nodes[segment], x);
}

void SplineCurve::GetRange(double a, double b, double* minimum, double* maximum) const {
    double low = Value(a);
    double high = low;
    auto take = [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    };
    take(Value(b));

    const int n = Count();
    for (int i = 0; i < n && b > m_nodes[i].x; ++i) {
        const splineNode& node = m_nodes[i];
        const bool last = i == n - 1;
        if (!last && !(m_nodes[i + 1].x > a)) continue;
        // A node before a is not part of the range; the value at a stands
        // for the curve there.
        if (node.x >= a) take(node.y);
        // The last segment is a straight line; it has no interior extremes.
        if (last) continue;

        // Extremes where b + 2 c t + 3 d t² vanishes.
        std::array<double, 2> roots{};
        int count = 0;
        if (node.d != 0) {
            const double d3 = 3.0 * node.d;
            count = SolveQuadratic(2.0 * node.c / d3, node.b / d3, roots);
        } else if (node.c != 0) {
            roots[0] = -node.b / (2.0 * node.c);
            count = 1;
        }
        for (int r = 0; r < count; ++r) {
            const double t = roots[r];
            const double xt = node.x + t;
            if (t > 0 && xt < m_nodes[i + 1].x && a < xt && xt < b) take(CubicValueAt(node, xt));
        }
    }
    if (minimum != nullptr) *minimum = low;
    if (maximum != nullptr) *maximum = high;
}

void SplineCurve::ComputeCoefficients() {
    const int n = Count();
    if (n == 0) return;
    if (n == 1) {
        m_nodes[0].b = m_nodes[0].c = m_nodes[0].d = 0;
        return;
    }

    // Segment lengths and slopes.
    std::vector<double> h(n - 1);
    std::vector<double> s(n - 1);
    double bending = 0;
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = static_cast<double>(m_nodes[i + 1].x) - m_nodes[i].x;
        s[i] = (static_cast<double>(m_nodes[i + 1].y) - m_nodes[i].y) / h[i];
        bending += h[i] * s[i] * s[i];
    }
    const double scale =
        bending == 0 ? 1.0 : bending / (static_cast<double>(m_nodes[n - 1].x) - m_nodes[0].x);

    // Segment weights. The weight after the last segment only multiplies the
    // last node's c, which is 0, so any finite value serves.
    std::vector<double> w(n, 1.0);
    for (int i = 0; i + 1 < n; ++i) w[i] = std::pow(scale + s[i] * s[i], -2.5);

    // Forward elimination of the tridiagonal system for c (natural ends:
    // c_0 = 0 and w_(n-1) c_(n-1) = 0), as c_k = r_k - m_k c_(k+1).
    std::vector<double> m(n, 0.0);
    std::vector<double> r(n, 0.0);
    for (int k = 1; k + 1 < n; ++k) {
        const double pivot = 2.0 * w[k] * (h[k - 1] * w[k] + h[k] * w[k - 1]) -
                             h[k - 1] * w[k - 1] * w[k] * m[k - 1];
        m[k] = h[k] * w[k - 1] * w[k + 1] / pivot;
        r[k] = w[k - 1] * w[k] * (3.0 * (s[k] - s[k - 1]) - h[k - 1] * r[k - 1]) / pivot;
    }

    // The last node carries the end slope of the last segment and continues
    // as a straight line.
    splineNode& lastNode = m_nodes[n - 1];
    lastNode.b = static_cast<float>(s[n - 2] + h[n - 2] * r[n - 2] / 3.0);
    lastNode.c = 0;
    lastNode.d = 0;

    // Back substitution with the moments M_k = w_k c_k.
    double cNext = 0;
    double momentNext = 0;
    for (int k = n - 2; k >= 0; --k) {
        const double c = r[k] - m[k] * cNext;
        const double moment = w[k] * c;
        splineNode& node = m_nodes[k];
        node.b = static_cast<float>(s[k] - h[k] * (momentNext + 2.0 * moment) / (3.0 * w[k]));
        node.c = static_cast<float>(c);
        node.d = static_cast<float>((momentNext - moment) / (3.0 * h[k] * w[k]));
        cNext = c;
        momentNext = moment;
    }
}

namespace {

// Which way a chord of slope s goes: 1 up, -1 down, 0 level.
int Direction(double s) { return s > 0 ? 1 : (s < 0 ? -1 : 0); }

// Whether the cubic of `node` over [0, h] goes the way `direction` says:
// its slope never takes the opposite sign; a level segment is constant.
bool GoesItsWay(const splineNode& node, double h, int direction) {
    if (direction == 0) return node.b == 0 && node.c == 0 && node.d == 0;
    // The slope b + 2 c t + 3 d t² is extreme at the ends or where its
    // derivative vanishes.
    const double b = node.b, c = node.c, d = node.d;
    auto against = [&](double t) { return direction * (b + 2 * c * t + 3 * d * t * t) < 0; };
    if (against(0) || against(h)) return false;
    if (d != 0) {
        const double t = -c / (3 * d);
        if (t > 0 && t < h && against(t)) return false;
    }
    return true;
}

// Whether a node slope keeps the cubics on both sides going their way,
// whatever the slope at their far ends within the same range: for a cubic
// of chord slope s whose end slopes both lie between 0 and 3 s, that holds.
// `left` and `right` are the chord slopes beside the node (the same chord
// twice at an end).
bool SlopeInRange(double slope, double left, double right) {
    const int direction = Direction(left);
    if (direction == 0 || Direction(right) != direction) return slope == 0;
    const double gentle = std::min(direction * left, direction * right);
    return direction * slope >= 0 && direction * slope <= 3 * gentle;
}

// The slope that replaces one outside that range: the harmonic mean of the
// two chord slopes (at most twice the gentler one), or 0 at a top, a bottom
// or beside a level segment.
double SlopeWithinRange(double left, double right) {
    const int direction = Direction(left);
    if (direction == 0 || Direction(right) != direction) return 0;
    return 2 * left * right / (left + right);
}

// The cubic from `node` to `next` with the slopes the two nodes hold.
void RebuildSegment(splineNode& node, const splineNode& next) {
    const double h = static_cast<double>(next.x) - node.x;
    const double s = (static_cast<double>(next.y) - node.y) / h;
    node.c = static_cast<float>((3 * s - 2.0 * node.b - next.b) / h);
    node.d = static_cast<float>((static_cast<double>(node.b) + next.b - 2 * s) / (h * h));
}

}  // namespace

void SplineCurve::KeepMonotone() {
    const int n = Count();
    if (n < 2) return;
    std::vector<double> h(n - 1);
    std::vector<double> s(n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = static_cast<double>(m_nodes[i + 1].x) - m_nodes[i].x;
        s[i] = (static_cast<double>(m_nodes[i + 1].y) - m_nodes[i].y) / h[i];
    }
    // A slope once taken into its range is never changed again, and every
    // pass that changes something takes one in; so at most n passes.
    std::vector<bool> goes(n - 1);
    std::vector<bool> rebuild(n - 1);
    for (int pass = 0; pass < n; ++pass) {
        for (int k = 0; k + 1 < n; ++k) goes[k] = GoesItsWay(m_nodes[k], h[k], Direction(s[k]));
        std::fill(rebuild.begin(), rebuild.end(), false);
        bool changed = false;
        for (int k = 0; k < n; ++k) {
            const bool before = k > 0 && !goes[k - 1];
            const bool after = k + 1 < n && !goes[k];
            if (!before && !after) continue;
            const double left = k > 0 ? s[k - 1] : s[0];
            const double right = k + 1 < n ? s[k] : s[n - 2];
            if (SlopeInRange(m_nodes[k].b, left, right)) continue;
            m_nodes[k].b = static_cast<float>(SlopeWithinRange(left, right));
            if (k > 0) rebuild[k - 1] = true;
            if (k + 1 < n) rebuild[k] = true;
            changed = true;
        }
        if (!changed) return;
        for (int k = 0; k + 1 < n; ++k)
            if (rebuild[k]) RebuildSegment(m_nodes[k], m_nodes[k + 1]);
    }
}

void SplineCurve::FixEndSlope() {
    const int n = Count();
    if (n < 3) return;
    splineNode& last = m_nodes[n - 1];
    splineNode& before = m_nodes[n - 2];
    // A last x of 0 has no line through the origin to follow.
    if (last.x == 0) return;
    const double h = static_cast<double>(last.x) - before.x;
    const double e = (static_cast<double>(last.y) - before.y) / h;
    // Steeper than three chord slopes a rising last segment would dip before
    // its end; any rise would turn a falling or level one up.
    const double highest = e > 0 ? 3 * e : 0.0;
    const double raised = std::min(static_cast<double>(last.y) / last.x, highest);
    if (!(last.b < raised)) return;
    last.b = static_cast<float>(raised);
    RebuildSegment(before, last);
}
