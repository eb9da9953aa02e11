#include "mesh/advancing_front.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/math_constants.h"
#include "mesh/front_index.h"
#include "model/model_records.h"
#include "model/record_walk.h"

namespace MeshSpace {

using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;
using ModelOnlySpace::maTip;
using ModelOnlySpace::miEdge;
using ModelOnlySpace::miNode;
using ModelOnlySpace::miTip;

namespace {

// 30000 / pi: pi maps to the angle value 30000.
constexpr double kAngleScale = 9549.29658551372;
// Below this many boundary nodes the whole-front walks are cheaper than
// building the indexes.
constexpr uint32_t kIndexedFromNodes = 48;

thread_local FrontStatistics t_statistics;

// The working state of one front run. The front is held by key (see
// mesh/front_index.h): boundary node i gets key N-1-i, so that the next
// neighbour (node i-1) has the next key; a new inner node takes the key of
// the node it replaces. All arrays are indexed by key and so stay as small
// as the boundary ring.
// The working arrays of a front run, kept per thread for the next run: a
// large model is meshed as thousands of small pieces, and allocating the
// arrays afresh for each cost more than many a piece's front. Every run
// sizes and fills them anew (Load), so a run never sees its predecessor's
// contents.
struct FrontWork {
    std::vector<float> x, y;
    std::vector<int32_t> value;
    std::vector<uint32_t> next, prev;
    std::vector<miNode*> node;
    std::vector<miTip*> link;
    detail::FrontMinimumIndex minimum;
    detail::FrontEdgeGrid grid;
};

thread_local FrontWork t_frontWork;
// What a thread keeps between runs at most: the arrays of a piece of some
// 20,000 boundary nodes.
constexpr std::size_t kKeptFrontBytes = std::size_t{4} << 20;

class Front {
  public:
    Front(maAreaCache& mesh, const FrontOptions& options) : m_mesh(mesh), m_options(options) {
        ExchangeWork();
    }
    ~Front() {
        // Arrays grown for an unusually large piece are not kept: a thread
        // that meshed one would hold their memory for good.
        const bool large = WorkBytes() > kKeptFrontBytes;
        ExchangeWork();
        if (large) t_frontWork = FrontWork{};
    }
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    // False when the cache does not hold a linked boundary ring and nothing
    // else (at least one boundary node, as many mesh edges, no inner node).
    bool Load();
    int32_t Run(int32_t counter);
    // Bytes of the working arrays and search structures.
    std::size_t WorkBytes() const;

  private:
    FloatPoint Point(uint32_t k) const { return FloatPoint{m_x[k], m_y[k]}; }
    uint32_t Next(uint32_t k) const { return m_next[k]; }
    uint32_t Prev(uint32_t k) const { return m_prev[k]; }

    void SetValue(uint32_t k, int32_t value);
    void UpdateAngleValue(uint32_t k);
    int32_t AngleAtPrevious(uint32_t r, FloatPoint q) const;
    int32_t AngleAtNext(uint32_t r, FloatPoint q) const;
    FloatPoint IdealPoint(uint32_t r) const;
    bool AcceptsPoint(uint32_t r, FloatPoint q) const;
    bool IsEar(uint32_t r) const;
    bool FrontCrossesSegment(FloatPoint a, FloatPoint b, uint32_t s, uint32_t e) const;
    bool CrossesLinear(FloatPoint a, FloatPoint b, uint32_t s, uint32_t e) const;
    uint32_t AddFrontNode(uint32_t r, FloatPoint q);
    uint32_t CloseEar(uint32_t r);
    uint32_t SmallestFrom(uint32_t p) const;

    void EnterEdge(uint32_t k) {
        if (m_indexed) {
            const uint32_t n = m_next[k];
            m_grid.Insert(k, m_x[k], m_y[k], m_x[n], m_y[n]);
        }
    }
    void DropEdge(uint32_t k) {
        if (m_indexed) {
            const uint32_t n = m_next[k];
            m_grid.Remove(k, m_x[k], m_y[k], m_x[n], m_y[n]);
        }
    }
    static void InsertAfter(miTip* at, miTip* tip) {
        tip->next = at->next;
        at->next = tip;
    }
    int64_t NodeBound() const;

    // Takes over the thread's working arrays, or gives them back.
    void ExchangeWork() {
        FrontWork& w = t_frontWork;
        m_x.swap(w.x);
        m_y.swap(w.y);
        m_value.swap(w.value);
        m_next.swap(w.next);
        m_prev.swap(w.prev);
        m_node.swap(w.node);
        m_link.swap(w.link);
        std::swap(m_minimum, w.minimum);
        std::swap(m_grid, w.grid);
    }

    maAreaCache& m_mesh;
    const FrontOptions& m_options;
    bool m_indexed = false;
    uint32_t m_count = 0;  // boundary nodes = keys
    std::vector<float> m_x, m_y;
    std::vector<int32_t> m_value;
    std::vector<uint32_t> m_next, m_prev;
    std::vector<miNode*> m_node;
    std::vector<miTip*> m_link;  // the front node's ring tip (towards its next neighbour)
    detail::FrontMinimumIndex m_minimum;
    detail::FrontEdgeGrid m_grid;
};

bool Front::Load() {
    const int32_t n = m_mesh.boundaryNodes.GetCount();
    if (n <= 0 || m_mesh.meshEdges.GetCount() != n || m_mesh.meshNodes.GetCount() != 0) {
        return false;
    }
    m_count = static_cast<uint32_t>(n);
    // Cleared first: what an earlier run left is never seen.
    m_x.clear();
    m_y.clear();
    m_next.clear();
    m_prev.clear();
    m_node.clear();
    m_link.clear();
    m_x.resize(m_count);
    m_y.resize(m_count);
    m_value.assign(m_count, kAngleBlocked);
    m_next.resize(m_count);
    m_prev.resize(m_count);
    m_node.resize(m_count);
    m_link.resize(m_count);
    uint32_t i = 0;
    for (miNode& node : m_mesh.boundaryNodes) {
        const uint32_t k = m_count - 1 - i;
        m_node[k] = &node;
        m_link[k] = node.ring;
        m_x[k] = node.x;
        m_y[k] = node.y;
        m_next[k] = (k + 1) % m_count;
        m_prev[k] = (k + m_count - 1) % m_count;
        if (node.ring == nullptr) return false;
        ++i;
    }
    switch (m_options.search) {
        case FrontSearch::Automatic:
            m_indexed = m_count >= kIndexedFromNodes;
            break;
        case FrontSearch::Indexed:
            m_indexed = true;
            break;
        case FrontSearch::Linear:
            m_indexed = false;
            break;
    }
    if (m_indexed) {
        m_minimum.Reset(m_count);
        float x0 = m_x[0], x1 = m_x[0], y0 = m_y[0], y1 = m_y[0];
        double perimeter = 0.0;
        for (uint32_t k = 0; k < m_count; ++k) {
            x0 = std::min(x0, m_x[k]);
            x1 = std::max(x1, m_x[k]);
            y0 = std::min(y0, m_y[k]);
            y1 = std::max(y1, m_y[k]);
            const uint32_t nk = m_next[k];
            perimeter += std::hypot(static_cast<double>(m_x[nk]) - m_x[k],
                                    static_cast<double>(m_y[nk]) - m_y[k]);
        }
        // Cells of about the mean boundary edge: a query segment then meets
        // a handful of cells holding a handful of edges each. The cell count
        // stays within a budget that grows with the ring.
        const double cell = perimeter / m_count;
        const std::size_t budget =
            std::clamp<std::size_t>(std::size_t{m_count} * m_count / 4, 1024, std::size_t{1} << 22);
        m_grid.Reset(x0, y0, x1, y1, cell, budget);
        for (uint32_t k = 0; k < m_count; ++k) EnterEdge(k);
    }
    return true;
}

void Front::SetValue(uint32_t k, int32_t value) {
    m_value[k] = value;
    if (m_indexed) m_minimum.Set(k, value);
}

void Front::UpdateAngleValue(uint32_t k) {
    const FloatPoint p = Point(k), b = Point(Next(k)), a = Point(Prev(k));
    const FloatPoint u{b.x - p.x, b.y - p.y};
    const FloatPoint v{a.x - p.x, a.y - p.y};
    SetValue(k, ClockwiseAngleValue(u, v));
}

int32_t Front::AngleAtPrevious(uint32_t r, FloatPoint q) const {
    const FloatPoint a = Point(Prev(r)), p = Point(r);
    return ClockwiseAngleValue(FloatPoint{p.x - a.x, p.y - a.y}, FloatPoint{q.x - a.x, q.y - a.y});
}

int32_t Front::AngleAtNext(uint32_t r, FloatPoint q) const {
    const FloatPoint b = Point(Next(r)), p = Point(r);
    return ClockwiseAngleValue(FloatPoint{q.x - b.x, q.y - b.y}, FloatPoint{p.x - b.x, p.y - b.y});
}

FloatPoint Front::IdealPoint(uint32_t r) const {
    const FloatPoint p = Point(r), a = Point(Prev(r)), b = Point(Next(r));
    const float ax = a.x - p.x, ay = a.y - p.y;
    const float bx = b.x - p.x, by = b.y - p.y;
    const float cx = a.x - b.x, cy = a.y - b.y;
    const float la = std::hypot(ax, ay);
    const float lb = std::hypot(bx, by);
    const float lc = std::hypot(cx, cy);
    const double length = (lc / 1.73205081 + la + lb) / 3.0;
    // The plain sum of the unit vectors: the point lies at 2 L cos(angle/2).
    const float sx = ax / la + bx / lb;
    const float sy = ay / la + by / lb;
    return FloatPoint{static_cast<float>(p.x + length * sx), static_cast<float>(p.y + length * sy)};
}

bool Front::AcceptsPoint(uint32_t r, FloatPoint q) const {
    const uint32_t a = Prev(r), b = Next(r);
    return m_value[a] >= AngleAtPrevious(r, q) && m_value[b] >= AngleAtNext(r, q) &&
           !FrontCrossesSegment(q, Point(b), b, b) && !FrontCrossesSegment(q, Point(a), a, a);
}

bool Front::IsEar(uint32_t r) const {
    const uint32_t a = Prev(r), b = Next(r);
    if (a == b) return true;
    return m_value[a] >= AngleAtPrevious(r, Point(b)) && m_value[b] >= AngleAtNext(r, Point(a)) &&
           !FrontCrossesSegment(Point(a), Point(b), a, b);
}

// Walks backwards from prev(s) and tests the front edges up to the one that
// ends at next(e); edges at s, at e and on the forward path from s to e are
// left out. When no edge remains, the single node prev(s) is tested.
bool Front::CrossesLinear(FloatPoint a, FloatPoint b, uint32_t s, uint32_t e) const {
    const detail::FrontSegmentTest test(a, b);
    uint32_t p = Prev(s);
    if (Prev(p) == e) return test.HoldsPoint(Point(p));
    while (Prev(p) != e) {
        const uint32_t q = Prev(p);
        if (test.Crosses(Point(p), Point(q))) return true;
        p = q;
    }
    return false;
}

bool Front::FrontCrossesSegment(FloatPoint a, FloatPoint b, uint32_t s, uint32_t e) const {
    if (!m_indexed) return CrossesLinear(a, b, s, e);
    // The edges left out, named by the key they start at: prev(s)'s edge
    // (towards s) and those of the forward path s, ..., e (the last one,
    // from e to next(e)). The loop uses paths of at most three nodes.
    uint32_t excluded[6];
    int count = 0;
    const uint32_t before = Prev(s);
    if (Prev(before) == e) return CrossesLinear(a, b, s, e);
    excluded[count++] = before;
    for (uint32_t k = s;; k = Next(k)) {
        if (count == 6) return CrossesLinear(a, b, s, e);
        excluded[count++] = k;
        if (k == e) break;
    }
    const detail::FrontSegmentTest test(a, b);
    return m_grid.AnyInBox(test.MinX(), test.MinY(), test.MaxX(), test.MaxY(), [&](uint32_t k) {
        for (int i = 0; i < count; ++i) {
            if (excluded[i] == k) return false;
        }
        // The walk meets this edge as (next(k), k).
        return test.Crosses(Point(Next(k)), Point(k));
    });
}

uint32_t Front::AddFrontNode(uint32_t r, FloatPoint q) {
    const uint32_t a = Prev(r), b = Next(r);
    miNode* n = m_mesh.meshNodes.New();
    n->x = q.x;
    n->y = q.y;
    miEdge* e1 = m_mesh.meshEdges.New();  // N - B
    miEdge* e2 = m_mesh.meshEdges.New();  // N - R
    miEdge* e3 = m_mesh.meshEdges.New();  // N - A
    e1->tips[0].node = n;
    e1->tips[1].node = m_node[b];
    e2->tips[0].node = n;
    e2->tips[1].node = m_node[r];
    e3->tips[0].node = n;
    e3->tips[1].node = m_node[a];
    // N's ring from its link: towards B, towards A, towards R.
    e1->tips[1].next = &e3->tips[1];
    e3->tips[1].next = &e2->tips[1];
    e2->tips[1].next = &e1->tips[1];
    n->ring = &e1->tips[1];
    InsertAfter(m_link[b], &e1->tips[0]);
    InsertAfter(m_link[r], &e2->tips[0]);
    InsertAfter(m_link[a], &e3->tips[0]);

    DropEdge(a);
    DropEdge(r);
    m_link[a] = &e3->tips[0];
    m_node[a]->ring = m_link[a];
    // N takes R's place (and key) on the front: A, N, B.
    m_node[r] = n;
    m_link[r] = n->ring;
    m_x[r] = q.x;
    m_y[r] = q.y;
    EnterEdge(a);
    EnterEdge(r);

    UpdateAngleValue(b);
    UpdateAngleValue(r);
    UpdateAngleValue(a);
    ++t_statistics.newNodes;
    return a;
}

uint32_t Front::CloseEar(uint32_t r) {
    const uint32_t a = Prev(r), b = Next(r);
    assert(a != b && "an ear needs two distinct neighbours");
    miEdge* e = m_mesh.meshEdges.New();
    e->tips[0].node = m_node[a];
    e->tips[1].node = m_node[b];
    InsertAfter(m_link[b], &e->tips[0]);
    InsertAfter(m_link[a], &e->tips[1]);

    DropEdge(a);
    DropEdge(r);
    m_link[a] = &e->tips[1];
    m_node[a]->ring = m_link[a];
    m_next[a] = b;
    m_prev[b] = a;
    SetValue(r, detail::FrontMinimumIndex::kVacant);
    EnterEdge(a);

    UpdateAngleValue(b);
    UpdateAngleValue(a);
    ++t_statistics.ears;
    return a;
}

uint32_t Front::SmallestFrom(uint32_t p) const {
    if (m_indexed) return m_minimum.FirstMinimumFrom(p);
    uint32_t best = p;
    for (uint32_t k = Next(p); k != p; k = Next(k)) {
        if (m_value[k] < m_value[best]) best = k;
    }
    return best;
}

std::size_t Front::WorkBytes() const {
    const std::size_t perKey = 2 * sizeof(float) + sizeof(int32_t) + 2 * sizeof(uint32_t) +
                               sizeof(miNode*) + sizeof(miTip*);
    std::size_t bytes = perKey * m_count;
    if (m_indexed) bytes += m_grid.Bytes() + m_minimum.Bytes();
    return bytes;
}

int64_t Front::NodeBound() const {
    if (m_options.maxInnerNodes > 0) return m_options.maxInnerNodes;
    double area2 = 0.0;
    double shortest = 0.0;
    for (uint32_t k = 0; k < m_count; ++k) {
        const uint32_t n = m_next[k];
        area2 += static_cast<double>(m_x[k]) * m_y[n] - static_cast<double>(m_x[n]) * m_y[k];
        const double dx = static_cast<double>(m_x[n]) - m_x[k];
        const double dy = static_cast<double>(m_y[n]) - m_y[k];
        const double l2 = dx * dx + dy * dy;
        if (l2 > 0.0 && (shortest == 0.0 || l2 < shortest)) shortest = l2;
    }
    // The keys run along the front's next direction, clockwise around the
    // piece, so the shoelace sum over them is minus twice the area.
    const double area = std::max(0.0, -area2 / 2.0);
    double bound = 4.0 * m_count + 64.0;
    if (shortest > 0.0) bound += 64.0 * area / (shortest * 0.4330127018922193);
    return bound < 2.0e9 ? static_cast<int64_t>(bound) : int64_t{2000000000};
}

int32_t Front::Run(int32_t counter) {
    for (uint32_t k = 0; k < m_count; ++k) UpdateAngleValue(k);
    const int64_t bound = NodeBound();
    int64_t inserted = 0;
    // P starts at boundary node 0.
    uint32_t p = m_count - 1;
    while (p != Next(Next(Next(p)))) {
        ++t_statistics.steps;
        const uint32_t r = SmallestFrom(p);
        const int32_t value = m_value[r];
        if (value >= kAngleBlocked) return -counter;
        bool placed = false;
        if (value > kNewNodeAngle ||
            (value > kEarLimitAngle && (AngleAtPrevious(r, Point(Next(r))) < kSmallestAngle ||
                                        AngleAtNext(r, Point(Prev(r))) < kSmallestAngle))) {
            const FloatPoint q = IdealPoint(r);
            if (AcceptsPoint(r, q)) {
                if (inserted >= bound) {
                    t_statistics.hitNodeBound = true;
                    return -counter;
                }
                if (m_options.counterLimit > 0 && counter >= m_options.counterLimit) {
                    t_statistics.hitCounterLimit = true;
                    return -counter;
                }
                p = AddFrontNode(r, q);
                ++inserted;
                ++counter;
                placed = true;
            }
        }
        if (!placed) {
            if (IsEar(r)) {
                p = CloseEar(r);
            } else {
                SetValue(r, kAngleFailed);
                ++t_statistics.failedNodes;
                p = r;
            }
        }
    }
    return counter;
}

}  // namespace

// ---------------------------------------------------------------------------

double ClockwiseAngle(FloatPoint u, FloatPoint v) {
    const double cross = static_cast<double>(u.y) * v.x - static_cast<double>(u.x) * v.y;
    const double dot = static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y;
    double angle = std::atan2(cross, dot);
    if (angle < 0.0) angle += 2.0 * kPi;
    return angle;
}

int32_t AngleValue(double angle) {
    if (angle > 0.0 && angle < kPi)
        return static_cast<int32_t>(std::floor(angle * kAngleScale + 0.5));
    return kAngleBlocked;
}

namespace {

// atan(z) for |z| <= tan(pi/8) by its series up to z^15. The series
// alternates with falling terms, so the error is below the first term left
// out: |z|^17 / 17 <= 1.8e-8. Rounding adds some 1e-16.
double AtanSmall(double z) {
    const double w = z * z;
    double p = -1.0 / 15.0;
    p = p * w + 1.0 / 13.0;
    p = p * w - 1.0 / 11.0;
    p = p * w + 1.0 / 9.0;
    p = p * w - 1.0 / 7.0;
    p = p * w + 1.0 / 5.0;
    p = p * w - 1.0 / 3.0;
    p = p * w + 1.0;
    return z * p;
}

// atan(t) for t in [0, 1]: above tan(pi/8), atan(t) = pi/4 + atan(z) with
// z = (t - 1) / (t + 1) in [-tan(pi/8), 0].
double AtanUnit(double t) {
    constexpr double kTanPiOver8 = 0.41421356237309503;
    if (t <= kTanPiOver8) return AtanSmall(t);
    return kPi / 4.0 + AtanSmall((t - 1.0) / (t + 1.0));
}

// How far from a rounding boundary, in angle values, the approximation must
// lie to decide the value alone: five times its error bound (1.8e-8 radians
// times kAngleScale, 1.7e-4) and far above the error of atan2 itself (an
// ulp, 4e-16 radians).
constexpr double kDecidedMargin = 1e-3;

}  // namespace

int32_t ClockwiseAngleValue(FloatPoint u, FloatPoint v) {
    const double cross = static_cast<double>(u.y) * v.x - static_cast<double>(u.x) * v.y;
    const double dot = static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y;
    // atan2(cross, dot) lies in (0, pi] only for a positive cross product;
    // otherwise the angle, brought into [0, 2 pi), is 0 (a zero cross
    // product towards +x, or both zero), pi (towards -x), beyond pi, or NaN:
    // blocked in every case.
    if (!(cross > 0.0)) return kAngleBlocked;
    if (std::isfinite(cross) && std::isfinite(dot)) {
        const double size = std::fabs(dot);
        double angle;
        if (size <= cross) {
            angle = kPi / 2.0 - std::copysign(AtanUnit(size / cross), dot);
        } else {
            const double a = AtanUnit(cross / size);
            angle = dot > 0.0 ? a : kPi - a;
        }
        const double x = angle * kAngleScale + 0.5;
        const double whole = std::floor(x);
        // Away from a boundary between two values the floor is the one the
        // exact angle gives. Near pi (value 30000.5 here) atan2 decides
        // whether the angle is pi itself, which is blocked.
        if (x - whole > kDecidedMargin && x - whole < 1.0 - kDecidedMargin &&
            x < 30000.5 - kDecidedMargin) {
            return static_cast<int32_t>(whole);
        }
    }
    return AngleValue(ClockwiseAngle(u, v));
}

const FrontStatistics& LastFrontStatistics() { return t_statistics; }

void AreaMesh::AddBoundaryEdges(maAreaCache& mesh) {
    const int32_t n = mesh.boundaryNodes.GetCount();
    for (int32_t i = 0; i < n; ++i) mesh.meshEdges.New();
}

void AreaMesh::LinkRingEdges(maAreaCache& mesh) {
    const int32_t n = mesh.boundaryNodes.GetCount();
    if (n <= 0 || mesh.meshEdges.GetCount() < n) return;
    std::vector<miNode*> nodes;
    std::vector<miEdge*> edges;
    nodes.reserve(static_cast<std::size_t>(n));
    edges.reserve(static_cast<std::size_t>(n));
    for (miNode& node : mesh.boundaryNodes) nodes.push_back(&node);
    for (miEdge& edge : mesh.meshEdges) {
        if (static_cast<int32_t>(edges.size()) == n) break;
        edges.push_back(&edge);
    }
    for (int32_t i = 0; i < n; ++i) {
        miEdge& edge = *edges[i];
        miEdge& before = *edges[(i + n - 1) % n];
        edge.tips[0].node = nodes[(i + 1) % n];
        edge.tips[1].node = nodes[i];
        // Node i's two-tip ring: tip 0 of edge i, tip 1 of edge i-1.
        edge.tips[0].next = &before.tips[1];
        before.tips[1].next = &edge.tips[0];
        nodes[i]->ring = &edge.tips[0];
    }
}

void AreaMesh::LinkBoundaryRing(maAreaCache& mesh) {
    AddBoundaryEdges(mesh);
    LinkRingEdges(mesh);
}

void AreaMesh::SetFrontLinks(maAreaCache& mesh) {
    const int32_t n = mesh.boundaryNodes.GetCount();
    if (n <= 0 || mesh.meshEdges.GetCount() < n) return;
    // Tip 1 of edge i-1 is the tip after tip 0 of edge i in node i's ring.
    for (miNode& node : mesh.boundaryNodes) {
        if (node.ring != nullptr) node.ring = node.ring->next;
    }
}

int32_t AreaMesh::AdvanceFront(maAreaCache& mesh, int32_t counter, const FrontOptions& options) {
    t_statistics = FrontStatistics{};
    if (mesh.boundaryNodes.GetCount() == 0) return counter;
    Front front(mesh, options);
    if (!front.Load()) return -counter;
    const int32_t result = front.Run(counter);
    t_statistics.indexBytes = static_cast<int64_t>(front.WorkBytes());
    return result;
}

int32_t AreaMesh::AdvanceFront(maArea& piece, int32_t counter) {
    if (piece.cache == nullptr) return -counter;
    return AdvanceFront(*piece.cache, counter);
}

int32_t AreaMesh::MeshBoundaryRing(maAreaCache& mesh, int32_t counter,
                                   const FrontOptions& options) {
    if (mesh.meshEdges.GetCount() != 0 || mesh.meshNodes.GetCount() != 0) return -counter;
    LinkBoundaryRing(mesh);
    SetFrontLinks(mesh);
    return AdvanceFront(mesh, counter, options);
}

void AreaMesh::AppendBoundaryPoints(maAreaCache& mesh, std::span<const FloatPoint> points) {
    for (const FloatPoint& p : points) {
        miNode* node = mesh.boundaryNodes.New();
        node->x = p.x;
        node->y = p.y;
    }
}

int32_t AreaMesh::Generate(maArea& piece, int32_t counter, int64_t counterLimit) {
    maAreaCache* mesh = piece.cache;
    if (mesh == nullptr || mesh->boundaryNodes.GetCount() != 0 || mesh->meshNodes.GetCount() != 0 ||
        mesh->meshEdges.GetCount() != 0) {
        return -counter;
    }
    maTip* const first = piece.ContourTip();
    CollectBoundaryNodes(*mesh, first);
    LinkBoundaryRing(*mesh);
    SetFrontLinks(*mesh);
    // Count the contour's model nodes once in the model's total, however
    // many meshed areas share them.
    if (first != nullptr) {
        ModelOnlySpace::LinkWalk<maTip> walk(first);
        do {
            maTip* const t = walk.Current();
            maEdge& edge = *t->edge;
            if (!edge.HasFlag(ModelOnlySpace::FlagOwnNodes)) {
                edge.UpdateSegmentCount();
                counter += std::max(edge.innerCount, 0);
            }
            maNode* vertex = t->node;
            if (vertex != nullptr && !vertex->HasFlag(ModelOnlySpace::FlagFixedNode)) {
                ++counter;
                vertex->SetFlag(ModelOnlySpace::FlagFixedNode, true);
            }
        } while (walk.Step(walk.Current()->NextOnContour()));
    }
    if (!piece.HasFlag(ModelOnlySpace::FlagMesh)) piece.SetFlag(ModelOnlySpace::FlagMesh, true);
    FrontOptions options;
    options.counterLimit = counterLimit;
    return AdvanceFront(*mesh, counter, options);
}

}  // namespace MeshSpace
