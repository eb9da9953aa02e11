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

double CubicAt(const splineNode& node, double t) {
    return node.y + t * (node.b + t * (node.c + t * static_cast<double>(node.d)));
}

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
    KeepRising();
    FixEndSlope();
}

int SplineCurve::IndexOf(double x) const {
    for (int i = 0; i < Count(); ++i)
        if (NearlyEqual(x, m_nodes[i].x, kIndexDigits)) return i;
    return -1;
}

int SplineCurve::FindSegment(double x) const {
    if (m_nodes.empty()) return kNoSegment;
    for (int i = Count() - 1; i >= 0; --i)
        if (!(m_nodes[i].x > x)) return i;
    return kBelowFirst;
}

double SplineCurve::Value(double x) const { return Value(x, FindSegment(x)); }

double SplineCurve::Value(double x, int segment) const {
    if (m_nodes.empty()) return m_emptyValue;
    const bool valid = segment == kBelowFirst || (segment >= 0 && segment < Count());
    assert(valid && "segment must come from FindSegment on this curve");
    if (!valid) segment = FindSegment(x);
    if (segment == kBelowFirst) {
        const splineNode& first = m_nodes.front();
        return first.y + (x - first.x) * first.b;
    }
    const splineNode& node = m_nodes[segment];
    return CubicAt(node, x - node.x);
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
            if (t > 0 && xt < m_nodes[i + 1].x && a < xt && xt < b) take(CubicAt(node, t));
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

// The lowest slope of a segment's cubic over [0, h].
double LowestSlope(const splineNode& node, double h) {
    const double b = node.b, c = node.c, d = node.d;
    double lowest = std::min(b, b + 2 * c * h + 3 * d * h * h);
    if (d != 0) {
        const double t = -c / (3 * d);
        if (t > 0 && t < h) lowest = std::min(lowest, b + 2 * c * t + 3 * d * t * t);
    }
    return lowest;
}

// The cubic from `node` to `next` with the slopes the two nodes hold.
void RebuildSegment(splineNode& node, const splineNode& next) {
    const double h = static_cast<double>(next.x) - node.x;
    const double s = (static_cast<double>(next.y) - node.y) / h;
    node.c = static_cast<float>((3 * s - 2.0 * node.b - next.b) / h);
    node.d = static_cast<float>((static_cast<double>(node.b) + next.b - 2 * s) / (h * h));
}

}  // namespace

void SplineCurve::KeepRising() {
    const int n = Count();
    if (n < 3) return;
    std::vector<double> s(n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        s[i] = (static_cast<double>(m_nodes[i + 1].y) - m_nodes[i].y) /
               (static_cast<double>(m_nodes[i + 1].x) - m_nodes[i].x);
        if (!(s[i] > 0)) return;
    }
    // A cubic whose end slopes lie in [0, 3 s] rises over its chord of
    // slope s.
    std::vector<bool> falls(n - 1);
    for (int k = 0; k + 1 < n; ++k)
        falls[k] =
            LowestSlope(m_nodes[k], static_cast<double>(m_nodes[k + 1].x) - m_nodes[k].x) < 0;
    std::vector<bool> rebuild(n - 1, false);
    for (int k = 0; k < n; ++k) {
        const bool before = k > 0 && falls[k - 1];
        const bool after = k + 1 < n && falls[k];
        if (!before && !after) continue;
        const double left = k > 0 ? s[k - 1] : s[0];
        const double right = k + 1 < n ? s[k] : s[n - 2];
        const double b = m_nodes[k].b;
        if (b > 0 && b <= 3 * std::min(left, right)) continue;
        m_nodes[k].b = static_cast<float>(2 * left * right / (left + right));
        if (k > 0) rebuild[k - 1] = true;
        if (k + 1 < n) rebuild[k] = true;
    }
    for (int k = 0; k + 1 < n; ++k)
        if (rebuild[k]) RebuildSegment(m_nodes[k], m_nodes[k + 1]);
}

void SplineCurve::FixEndSlope() {
    const int n = Count();
    if (n < 3) return;
    splineNode& last = m_nodes[n - 1];
    splineNode& before = m_nodes[n - 2];
    // A last x of 0 has no line through the origin to follow.
    if (last.x == 0) return;
    const double throughOrigin = static_cast<double>(last.y) / last.x;
    if (!(last.b < throughOrigin)) return;
    last.b = static_cast<float>(throughOrigin);

    const double h = static_cast<double>(last.x) - before.x;
    const double e = (static_cast<double>(last.y) - before.y) / h;
    const double c = (3.0 * e - last.b - 2.0 * before.b) / h;
    before.c = static_cast<float>(c);
    before.d = static_cast<float>(((e - before.b) / h - c) / h);
}
