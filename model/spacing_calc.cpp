#include "model/spacing_calc.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <optional>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/numeric.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/record_walk.h"
#include "platform/exceptions.h"

using namespace ModelOnlySpace;
using ModelSpace::CModelDocImpl;

namespace {

using Node = SpacingCalc::stNode;

bool IsFixedVertex(const maNode& v) {
    return v.HasFlag(FlagUserSpacing) || v.HasFlag(FlagFixedNode);
}

struct Point2 {
    double x;
    double y;
};

bool operator==(Point2 a, Point2 b) { return a.x == b.x && a.y == b.y; }

Point2 PointOf(const Node* n) { return {n->vertex->x, n->vertex->y}; }

double Distance2(Point2 a, Point2 b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// T lies behind M as seen from Q: the angle at M between Q and T is 90° or
// more, (T - M)·(Q - M) <= 0.
bool Behind(Point2 t, Point2 m, Point2 q) {
    return (t.x - m.x) * (q.x - m.x) + (t.y - m.y) * (q.y - m.y) <= 0.0;
}

// The convex hull of the points (counterclockwise, Andrew's monotone
// chain), each vertex pushed out from the centre of the hull by `margin`
// and a relative 1e-7; fewer than 3 vertices when the points are collinear.
std::vector<Point2> EnlargedHull(std::vector<Point2> p, double margin) {
    std::sort(p.begin(), p.end(),
              [](Point2 a, Point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return {};
    const auto cross = [](Point2 o, Point2 a, Point2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point2> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0) --k;
        hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0) --k;
        hull[k++] = p[i];
    }
    hull.resize(k - 1);
    if (hull.size() < 3) return {};
    Point2 c{0.0, 0.0};
    for (const Point2& v : hull) {
        c.x += v.x;
        c.y += v.y;
    }
    c.x /= static_cast<double>(hull.size());
    c.y /= static_cast<double>(hull.size());
    for (Point2& v : hull) {
        const double dx = v.x - c.x;
        const double dy = v.y - c.y;
        const double d = std::hypot(dx, dy);
        const double grow = 1e-7 + (d > 0.0 ? margin / d : 0.0);
        v = {v.x + dx * grow, v.y + dy * grow};
    }
    return hull;
}

// The part of a convex polygon that the nodes considered for one node q
// leave visible (see Behind), relative to q. Its farthest vertex bounds the
// distance of every point that may still be linked to q.
class VisibleRegion {
  public:
    void Reset(Point2 q, const std::vector<Point2>& polygon) {
        q_ = q;
        poly_.clear();
        for (const Point2& v : polygon) poly_.push_back({v.x - q.x, v.y - q.y});
    }
    // Keeps the part where x·m <= |m|², m the hider relative to q (the
    // closed side, so that rounding never loses a visible point).
    void Clip(Point2 hider) {
        const Point2 m{hider.x - q_.x, hider.y - q_.y};
        const double c = m.x * m.x + m.y * m.y;
        out_.clear();
        for (std::size_t i = 0; i < poly_.size(); ++i) {
            const Point2 a = poly_[i];
            const Point2 b = poly_[(i + 1) % poly_.size()];
            const double fa = c - (a.x * m.x + a.y * m.y);
            const double fb = c - (b.x * m.x + b.y * m.y);
            if (fa >= 0.0) out_.push_back(a);
            if ((fa >= 0.0) != (fb >= 0.0)) {
                const double t = fa / (fa - fb);
                out_.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            }
        }
        poly_.swap(out_);
    }
    double Reach() const {
        double reach = 0.0;
        for (const Point2& p : poly_) reach = std::max(reach, p.x * p.x + p.y * p.y);
        return std::sqrt(reach);
    }

  private:
    Point2 q_{0.0, 0.0};
    std::vector<Point2> poly_;
    std::vector<Point2> out_;
};

// A k-d tree over the graph's points. It only speeds up the searches of
// BuildGraph; every decision is taken by the same exact tests as a walk
// over all points would take, so the graph does not depend on the tree.
class PointTree {
  public:
    explicit PointTree(const std::vector<Point2>& points) : points_(points) {
        const std::size_t n = points.size();
        order_.resize(n);
        for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<int32_t>(i);
        double scale = 0.0;
        for (const Point2& p : points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
        margin_ = 1e-9 * scale + 1e-30;
        if (n > 0) Build(0, n);
        hull_ = EnlargedHull(points, margin_);
        if (hull_.size() < 3 && n > 0) {
            const Box& b = nodes_.front().box;
            hull_ = {{b.x0 - margin_, b.y0 - margin_},
                     {b.x1 + margin_, b.y0 - margin_},
                     {b.x1 + margin_, b.y1 + margin_},
                     {b.x0 - margin_, b.y1 + margin_}};
        }
    }

    // An absolute slack far above the rounding of any computation here.
    double Margin() const { return margin_; }
    // A convex polygon, slightly larger than the convex hull of the points,
    // that holds every point.
    const std::vector<Point2>& Hull() const { return hull_; }

    // Visits the points with an index above `after` in increasing distance
    // from q (lower index first on ties), as long as `visit` returns true.
    // Parts of the tree that `skip(box)` rules out are not entered; `skip`
    // may only rule out more as the walk goes on, never less.
    template <class Skip, class Visit>
    void Nearest(Point2 q, int32_t after, Skip skip, Visit visit) const {
        if (nodes_.empty()) return;
        // (squared distance, 0 for a tree node / 1 for a point, id): a tree
        // node comes before a point at the same distance, so every point at
        // that distance is queued before the first of them is visited.
        using Entry = std::tuple<double, int, int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        queue.emplace(BoxDistance2(nodes_.front().box, q), 0, 0);
        while (!queue.empty()) {
            const auto [d2, kind, id] = queue.top();
            queue.pop();
            if (kind == 1) {
                if (!visit(id, d2)) return;
                continue;
            }
            const TreeNode& node = nodes_[static_cast<std::size_t>(id)];
            if (node.maxIndex <= after || skip(node.box, d2)) continue;
            if (node.left < 0) {
                for (std::size_t k = node.begin; k < node.end; ++k) {
                    const int32_t i = order_[k];
                    if (i <= after) continue;
                    queue.emplace(Distance2(points_[static_cast<std::size_t>(i)], q), 1, i);
                }
            } else {
                for (const int32_t child : {node.left, node.right}) {
                    queue.emplace(BoxDistance2(nodes_[static_cast<std::size_t>(child)].box, q), 0,
                                  child);
                }
            }
        }
    }

    // Whether a point other than those at indexes qi and fi (and other than
    // points at the same place as q or f) lies in the closed circle whose
    // diameter is the segment from q to f (g: its squared length).
    bool AnyInCircle(Point2 q, Point2 f, double g, int32_t qi, int32_t fi) const {
        if (nodes_.empty()) return false;
        const Point2 mid{(q.x + f.x) / 2.0, (q.y + f.y) / 2.0};
        const double limit = g / 4.0;
        const double reach = std::sqrt(limit) + margin_;
        std::vector<int32_t> stack = {0};
        while (!stack.empty()) {
            const TreeNode& node = nodes_[static_cast<std::size_t>(stack.back())];
            stack.pop_back();
            if (BoxDistance2(node.box, mid) > reach * reach) continue;
            if (node.left >= 0) {
                stack.push_back(node.left);
                stack.push_back(node.right);
                continue;
            }
            for (std::size_t k = node.begin; k < node.end; ++k) {
                const int32_t i = order_[k];
                if (i == qi || i == fi) continue;
                const Point2 p = points_[static_cast<std::size_t>(i)];
                if (p == q || p == f) continue;
                if (Distance2(p, mid) <= limit) return true;
            }
        }
        return false;
    }

    struct Box {
        double x0, y0, x1, y1;
    };

  private:
    struct TreeNode {
        Box box;
        std::size_t begin;
        std::size_t end;
        int32_t left;  // -1 for a leaf
        int32_t right;
        int32_t maxIndex;  // the largest point index below the node
    };
    static constexpr std::size_t kLeafSize = 8;

    static double BoxDistance2(const Box& b, Point2 q) {
        const double dx = std::max({b.x0 - q.x, 0.0, q.x - b.x1});
        const double dy = std::max({b.y0 - q.y, 0.0, q.y - b.y1});
        return dx * dx + dy * dy;
    }

    int32_t Build(std::size_t begin, std::size_t end) {
        const auto id = static_cast<int32_t>(nodes_.size());
        nodes_.push_back({});
        Box box{points_[static_cast<std::size_t>(order_[begin])].x,
                points_[static_cast<std::size_t>(order_[begin])].y,
                points_[static_cast<std::size_t>(order_[begin])].x,
                points_[static_cast<std::size_t>(order_[begin])].y};
        int32_t maxIndex = order_[begin];
        for (std::size_t k = begin; k < end; ++k) {
            const Point2 p = points_[static_cast<std::size_t>(order_[k])];
            box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
                   std::max(box.y1, p.y)};
            maxIndex = std::max(maxIndex, order_[k]);
        }
        int32_t left = -1;
        int32_t right = -1;
        if (end - begin > kLeafSize) {
            const bool alongX = box.x1 - box.x0 >= box.y1 - box.y0;
            const std::size_t mid = begin + (end - begin) / 2;
            const auto key = [&](int32_t i) {
                const Point2 p = points_[static_cast<std::size_t>(i)];
                return alongX ? std::pair{p.x, p.y} : std::pair{p.y, p.x};
            };
            std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(begin),
                             order_.begin() + static_cast<std::ptrdiff_t>(mid),
                             order_.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](int32_t a, int32_t b) {
                                 return key(a) < key(b) || (key(a) == key(b) && a < b);
                             });
            left = Build(begin, mid);
            right = Build(mid, end);
        }
        nodes_[static_cast<std::size_t>(id)] = {box, begin, end, left, right, maxIndex};
        return id;
    }

    const std::vector<Point2>& points_;
    std::vector<int32_t> order_;
    std::vector<TreeNode> nodes_;
    std::vector<Point2> hull_;
    double margin_ = 0.0;
};

// The status text of the calculation.
std::string StatusText() {
    std::string text = ModelSpace::ModelResourceText(SpacingCalc::kStatusMessageId);
    return text.empty() ? std::string("Calculating mesh spacing...") : text;
}

void Report(std::string_view message) {
    if (const auto& hook = SpacingCalc::ReportHook()) {
        hook(message);
    } else {
        std::cerr << message << '\n';
    }
}

void InsertHalf(Node* n, SpacingCalc::stHalfLink* h) {
    if (n->links == nullptr) {
        h->next = h;
    } else {
        h->next = n->links->next;
        n->links->next = h;
    }
    n->links = h;
    ++n->linkCount;
}

// Calls f(half) for each half of n's ring; f may not change the ring.
template <class F>
void ForEachHalf(const Node* n, F f) {
    if (n->links == nullptr) return;
    SpacingCalc::stHalfLink* h = n->links;
    do {
        f(h);
        h = h->next;
    } while (h != n->links);
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

SpacingSettings& SpacingSettings::Instance() {
    static SpacingSettings settings;
    return settings;
}

double SpacingSettings::GetFactor(int index) const {
    return (index >= 0 && index < kFactorCount) ? factors[static_cast<std::size_t>(index)] : 0.0;
}

void SpacingSettings::SetFactor(int index, double value) {
    if (index >= 0 && index < kFactorCount) factors[static_cast<std::size_t>(index)] = value;
}

void SpacingSettings::Reset() { *this = SpacingSettings(); }

// ---------------------------------------------------------------------------
// The graph

SpacingCalc::SpacingCalc(bool grading, CModelDocImpl* document, double p0, double p1, double p2,
                         double p3)
    : doc(document), factors{p0, p1, p2, p3} {
    for (std::unique_ptr<stNode>* head : {&workHead, &resultHead}) {
        *head = std::make_unique<stNode>();
        stNode* h = head->get();
        h->flags = FlagGiven;
        h->next = h;
        h->prev = h;
    }
    noUserSpacing = grading ? 1 : 0;
    if (grading && doc != nullptr) {
        FloatRect extent;
        doc->GetExtent(&extent, 0);
        const double width = static_cast<double>(extent.x1) - extent.x0;
        const double height = static_cast<double>(extent.y1) - extent.y0;
        defaultSpacing = std::max(width, height) * p0;
    }
}

SpacingCalc::SpacingCalc(bool grading, CModelDocImpl* document, const SpacingSettings& settings)
    : SpacingCalc(grading, document, settings.GetFactor(0), settings.GetFactor(1),
                  settings.GetFactor(2), settings.GetFactor(3)) {}

SpacingCalc::~SpacingCalc() {
    workHead.reset();
    resultHead.reset();
    // The pools follow as members, factorPool first and nodePool last; each
    // frees its chunks whole.
}

std::function<void(std::string_view)>& SpacingCalc::ReportHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

SpacingCalc::stNode* SpacingCalc::AddNode(maNode* vertex) {
    stNode* n = nodePool.Allocate();  // zero-filled; throws before any list changes
    n->flags &= ~kWorkMarks;
    n->diagonal = 0.0f;
    n->value = 0.0f;
    n->vertex = vertex;
    n->links = nullptr;
    n->linkCount = 0;
    stNode* const head = workHead.get();
    if (IsFixedVertex(*vertex)) {
        n->flags |= FlagGiven;
        if (noUserSpacing != 0) n->value = vertex->spacing;
        n->next = head;
        n->prev = head->prev;
    } else {
        n->flags &= ~FlagGiven;
        if (noUserSpacing != 0) n->value = static_cast<float>(defaultSpacing);
        n->next = head->next;
        n->prev = head;
    }
    n->prev->next = n;
    n->next->prev = n;
    return n;
}

SpacingCalc::stEdge* SpacingCalc::AddEdge(stNode* first, stNode* second, double value) {
    stEdge* e = linkPool.Allocate();
    e->flags = 0;
    e->weight = static_cast<float>(value);
    e->half[0] = stHalfLink{second, nullptr, 0};
    e->half[1] = stHalfLink{first, nullptr, 1};
    InsertHalf(first, &e->half[0]);
    InsertHalf(second, &e->half[1]);
    return e;
}

SpacingCalc::stEdge* SpacingCalc::FindEdge(const stNode* n, const stNode* neighbour) {
    stEdge* found = nullptr;
    ForEachHalf(n, [&](stHalfLink* h) {
        if (found == nullptr && h->neighbour == neighbour) found = stEdge::Of(h);
    });
    return found;
}

SpacingCalc::stHalfLink* SpacingCalc::Unhook(stNode* n, const stNode* neighbour) {
    if (n->links == nullptr) return nullptr;
    stHalfLink* prev = n->links;
    do {
        stHalfLink* const h = prev->next;
        if (h->neighbour == neighbour) {
            if (h == prev) {
                n->links = nullptr;
            } else {
                prev->next = h->next;
                if (n->links == h) n->links = prev;
            }
            h->next = h;
            --n->linkCount;
            return h;
        }
        prev = h;
    } while (prev != n->links);
    return nullptr;
}

void SpacingCalc::MoveToResult(stNode* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    stNode* const head = resultHead.get();
    n->next = head;
    n->prev = head->prev;
    head->prev->next = n;
    head->prev = n;
}

// ---------------------------------------------------------------------------
// Graph construction

void SpacingCalc::BuildGraph() {
    stNode* const head = workHead.get();
    std::vector<stNode*> order;
    for (stNode* n = head->next; n != head; n = n->next) order.push_back(n);
    std::vector<Point2> points;
    points.reserve(order.size());
    for (const stNode* n : order) points.push_back(PointOf(n));
    const PointTree tree(points);
    const bool grading = noUserSpacing != 0;
    const double distanceFactor = factors[2];

    const auto link = [&](stNode* q, stNode* f, double length) {
        if (grading) {
            AddEdge(q, f, length);
            const double bound = distanceFactor * length;
            q->value = static_cast<float>(std::min(static_cast<double>(q->value), bound));
            if ((f->flags & FlagGiven) == 0) {
                f->value = static_cast<float>(std::min(static_cast<double>(f->value), bound));
            }
            return;
        }
        const double w = 1.0 / length;
        if ((f->flags & FlagGiven) != 0) {
            // A fixed vertex without a spacing has no value to pass on.
            const double spacing = f->vertex->spacing;
            if (spacing > 0.0) {
                q->diagonal = static_cast<float>(q->diagonal + w);
                q->value = static_cast<float>(q->value + w * spacing);
            }
            return;
        }
        q->diagonal = static_cast<float>(q->diagonal + w);
        f->diagonal = static_cast<float>(f->diagonal + w);
        AddEdge(q, f, -w);
    };

    std::vector<Point2> hiders;
    VisibleRegion region;
    const auto count = static_cast<int32_t>(order.size());
    for (int32_t qi = 0; qi < count; ++qi) {
        stNode* const q = order[static_cast<std::size_t>(qi)];
        if ((q->flags & FlagGiven) != 0) break;
        const Point2 qp = points[static_cast<std::size_t>(qi)];
        // The nodes linked to q before hide what lies behind them.
        hiders.clear();
        ForEachHalf(q, [&](stHalfLink* h) { hiders.push_back(PointOf(h->neighbour)); });
        region.Reset(qp, tree.Hull());
        for (const Point2& m : hiders) region.Clip(m);
        double reach = region.Reach();
        const auto visible = [&](Point2 t) {
            return std::none_of(hiders.begin(), hiders.end(),
                                [&](Point2 m) { return Behind(t, m, qp); });
        };
        // A box that lies beyond the visible region, or wholly behind one
        // of the hiders (the hidden side of a hider is a half-plane), holds
        // no candidate.
        const auto skip = [&](const PointTree::Box& b, double d2) {
            if (std::sqrt(d2) > reach * (1.0 + 1e-7) + tree.Margin()) return true;
            const Point2 corners[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
            // With a relative margin, so that rounding cannot make a point
            // inside the box test visible while its corners test hidden.
            return std::any_of(hiders.begin(), hiders.end(), [&](Point2 m) {
                return std::all_of(std::begin(corners), std::end(corners), [&](Point2 c) {
                    const double dot = (c.x - m.x) * (qp.x - m.x) + (c.y - m.y) * (qp.y - m.y);
                    return dot < -1e-9 * std::sqrt(Distance2(c, m) * Distance2(qp, m));
                });
            });
        };
        // Candidates in increasing distance, first in the list on ties.
        tree.Nearest(qp, qi, skip, [&](int32_t fi, double g) {
            const Point2 fp = points[static_cast<std::size_t>(fi)];
            // A vertex at the very same point is no neighbour.
            if (g == 0.0 || !visible(fp)) return true;
            stNode* const f = order[static_cast<std::size_t>(fi)];
            if (q->linkCount == 0 || !tree.AnyInCircle(qp, fp, g, qi, fi)) {
                link(q, f, std::sqrt(g));
            }
            // Taken or dropped, f now hides what lies behind it.
            hiders.push_back(fp);
            region.Clip(fp);
            reach = region.Reach();
            return true;
        });
    }

    // The fixed nodes leave the work list; they stay in the pool and in
    // their neighbours' rings.
    stNode* lastFree = head;
    while ((lastFree->next->flags & FlagGiven) == 0) lastFree = lastFree->next;
    lastFree->next = head;
    head->prev = lastFree;

    if (grading) ApplyEdgeBounds();
}

void SpacingCalc::ApplyEdgeBounds() {
    if (doc == nullptr) return;
    const double distanceFactor = factors[2];
    const double arcFactor = factors[3];
    std::unordered_map<const maNode*, stNode*> nodeOf;
    for (stNode& n : nodePool) nodeOf.emplace(n.vertex, &n);
    const auto nodeFor = [&](const maNode* v) -> stNode* {
        const auto found = v != nullptr ? nodeOf.find(v) : nodeOf.end();
        return found != nodeOf.end() ? found->second : nullptr;
    };
    const auto isFree = [](const stNode* n) { return n != nullptr && (n->flags & FlagGiven) == 0; };
    const auto lower = [](stNode* n, double bound) {
        if (bound < n->value) n->value = static_cast<float>(bound);
    };

    // The model edges at free vertices.
    for (maEdge& e : doc->edges) {
        if (!e.IsLive() || e.Start() == nullptr || e.End() == nullptr) continue;
        stNode* const s = nodeFor(e.Start());
        stNode* const t = nodeFor(e.End());
        if (!isFree(s) && !isFree(t)) continue;
        const double length = e.LengthBetween(e.Start()->Point(), e.End()->Point());
        if (s != nullptr && t != nullptr && s != t && length > 0.0) {
            if (stEdge* existing = FindEdge(s, t)) {
                if (length < existing->weight) existing->weight = static_cast<float>(length);
            } else {
                AddEdge(s, t, length);
            }
        }
        const double bound = e.IsArc() ? arcFactor * std::fabs(static_cast<double>(e.radius))
                                       : distanceFactor * length;
        if (bound > 0.0) {
            if (isFree(s)) lower(s, bound);
            if (isFree(t)) lower(t, bound);
        }
    }

    // The distances to the contour edges of the blocks around each free
    // vertex.
    std::vector<const maArea*> blocks;
    ForEachFree([&](stNode* n) {
        const maNode& v = *n->vertex;
        const FloatPoint p = v.Point();
        blocks.clear();
        const auto addBlock = [&](const maArea* a) {
            if (a != nullptr && std::find(blocks.begin(), blocks.end(), a) == blocks.end()) {
                blocks.push_back(a);
            }
        };
        if (v.HasFlag(FlagIsolated)) {
            if (const maArea* host = v.HostArea()) addBlock(host->Owner());
        } else if (maTip* const first = v.RingTip()) {
            // Walks end on links a failed edit or a damaged file broke.
            FindAlongLinks(
                first, [](maTip* t) { return t->next; },
                [&](maTip* t) {
                    addBlock(t->Owner());
                    return false;
                });
        }
        double value = n->value;
        const auto measure = [&](const maArea& record) {
            if (record.HasFlag(FlagLoneNode)) return;
            maTip* const start = record.ContourTip();
            if (start == nullptr) return;
            FindAlongLinks(
                start, [](maTip* t) { return t->NextOnContour(); },
                [&](maTip* t) {
                    const maEdge& e = *t->edge;
                    if (e.Start() != &v && e.End() != &v) {
                        // A cheap lower bound of the distance first.
                        double near = 0.0;
                        if (e.IsArc()) {
                            near = std::fabs(std::hypot(p.x - e.centreX, p.y - e.centreY) -
                                             std::fabs(static_cast<double>(e.radius)));
                        } else {
                            const double x0 = std::min(e.Start()->x, e.End()->x);
                            const double x1 = std::max(e.Start()->x, e.End()->x);
                            const double y0 = std::min(e.Start()->y, e.End()->y);
                            const double y1 = std::max(e.Start()->y, e.End()->y);
                            near = std::hypot(std::max({x0 - p.x, 0.0, p.x - x1}),
                                              std::max({y0 - p.y, 0.0, p.y - y1}));
                        }
                        if (distanceFactor * near < value) {
                            const double d = e.DistanceToPoint(p);
                            // A vertex lying on an edge (a broken map) sets no bound.
                            if (d > 0.0) value = std::min(value, distanceFactor * d);
                        }
                    }
                    return false;
                });
        };
        for (const maArea* block : blocks) {
            measure(*block);
            FindAlongLinks(
                const_cast<maArea*>(block->next), [](maArea* a) { return a->next; },
                [&](maArea* child) {
                    measure(*child);
                    return false;
                });
        }
        n->value = static_cast<float>(value);
    });
}

// ---------------------------------------------------------------------------
// Grading

void SpacingCalc::Grade() {
    // A ratio at or below 1 would let values fall without end; 1 keeps them.
    const double k = std::max(factors[1], 1.0);
    for (stNode& n : nodePool) n.flags = (n.flags & ~FlagChangedNow) | FlagChangedLast;
    for (;;) {
        bool changed = false;
        // R takes the bound of S when S changed in the last pass.
        const auto bound = [&](const stNode* s, stNode* r, double length) {
            if ((s->flags & FlagChangedLast) == 0 || (r->flags & FlagGiven) != 0) return;
            // A fixed vertex without a spacing bounds nothing.
            if (!(s->value > 0.0f)) return;
            const auto x = static_cast<float>(((k - 1.0) * length + s->value) / k);
            if (r->value > x) {
                r->value = x;
                r->flags |= FlagChangedNow;
                changed = true;
            }
        };
        for (stEdge& e : linkPool) {
            stNode* const a = e.half[1].neighbour;
            stNode* const b = e.half[0].neighbour;
            if (((a->flags | b->flags) & FlagChangedLast) == 0) continue;
            // The smaller value bounds the larger; the larger can bound the
            // smaller only when both exceed the edge's length.
            stNode* const s = b->value < a->value ? b : a;
            stNode* const r = s == a ? b : a;
            bound(s, r, e.weight);
            bound(r, s, e.weight);
        }
        if (!changed) break;
        for (stNode& n : nodePool) {
            n.flags &= ~FlagChangedLast;
            if (n.flags & FlagChangedNow) n.flags = (n.flags & ~FlagChangedNow) | FlagChangedLast;
        }
    }
    for (stNode& n : nodePool) n.flags &= ~(FlagChangedLast | FlagChangedNow);
    resultHead = std::move(workHead);
}

// ---------------------------------------------------------------------------
// Interpolation

void SpacingCalc::EliminateOne(stNode* node, std::vector<stNode*>& around) {
    const double diagonal = node->diagonal;
    const double pivot = diagonal > 0.0 ? std::sqrt(diagonal) : 0.0;
    node->diagonal = static_cast<float>(pivot);
    struct Entry {
        stNode* neighbour;
        float value;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(std::max(node->linkCount, 0)));
    // A zero pivot (no positive diagonal) couples the node to nothing.
    ForEachHalf(node, [&](stHalfLink* h) {
        const double value = pivot > 0.0 ? stEdge::Of(h)->weight / pivot : 0.0;
        entries.push_back({h->neighbour, static_cast<float>(value)});
    });
    for (const Entry& e : entries) {
        stEdge* factor = factorPool.Allocate();
        factor->flags = 0;
        factor->weight = e.value;
        factor->half[0].neighbour = e.neighbour;
        const double v = e.value;
        e.neighbour->diagonal = static_cast<float>(e.neighbour->diagonal - v * v);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            stNode* const a = entries[i].neighbour;
            stNode* const b = entries[j].neighbour;
            const double product = static_cast<double>(entries[i].value) * entries[j].value;
            if (stEdge* existing = FindEdge(a, b)) {
                existing->weight = static_cast<float>(existing->weight - product);
            } else {
                AddEdge(a, b, -product);
            }
        }
    }
    while (node->links != nullptr) {
        stHalfLink* const h = node->links;
        stNode* const neighbour = h->neighbour;
        stEdge* const edge = stEdge::Of(h);
        Unhook(node, neighbour);
        Unhook(neighbour, node);
        linkPool.Free(edge);
    }
    node->linkCount = static_cast<int32_t>(entries.size());
    node->flags |= FlagEliminated;
    MoveToResult(node);
    for (const Entry& e : entries) around.push_back(e.neighbour);
}

SpacingCalc::stNode* SpacingCalc::EliminateNode(stNode* node) {
    stNode* after = node->next;
    std::vector<stNode*> around;
    EliminateOne(node, around);
    for (stNode* j : around) j->flags |= FlagNeighbour;
    std::vector<stNode*> scratch;
    for (stNode* j : around) {
        if ((j->flags & FlagEliminated) != 0) continue;
        bool inside = true;
        ForEachHalf(j, [&](stHalfLink* h) {
            if ((h->neighbour->flags & FlagNeighbour) == 0) inside = false;
        });
        if (!inside) continue;
        if (after == j) after = j->next;
        scratch.clear();
        EliminateOne(j, scratch);
    }
    for (stNode* j : around) j->flags &= ~FlagNeighbour;
    return after;
}

void SpacingCalc::Factor() {
    stNode* const head = workHead.get();
    while (head->next != head) {
        stNode* first = head->next;
        for (stNode* n = first->next; n != head; n = n->next) {
            if (n->linkCount < first->linkCount) first = n;
        }
        const int32_t degree = first->linkCount;
        for (stNode* n = first; n != head;) {
            n = n->linkCount <= degree ? EliminateNode(n) : n->next;
        }
    }
    linkPool.Reset(true);
}

void SpacingCalc::Solve() {
    stNode* const head = resultHead.get();
    MemPool::Iterator forward;
    void* entry = forward.First(factorPool);
    for (stNode* n = head->next; n != head; n = n->next) {
        if (n->diagonal != 0.0f) n->value = static_cast<float>(n->value / n->diagonal);
        const double v = n->value;
        for (int32_t k = 0; k < n->linkCount && entry != nullptr; ++k) {
            const auto* e = static_cast<const stEdge*>(entry);
            stNode* const j = e->half[0].neighbour;
            j->value = static_cast<float>(j->value - e->weight * v);
            entry = forward.Next();
        }
    }
    MemPool::Iterator backward;
    entry = backward.Last(factorPool);
    for (stNode* n = head->prev; n != head; n = n->prev) {
        double sum = n->value;
        for (int32_t k = 0; k < n->linkCount && entry != nullptr; ++k) {
            const auto* e = static_cast<const stEdge*>(entry);
            sum -= static_cast<double>(e->weight) * e->half[0].neighbour->value;
            entry = backward.Prev();
        }
        if (n->diagonal != 0.0f) sum /= n->diagonal;
        n->value = static_cast<float>(sum);
    }
}

// ---------------------------------------------------------------------------
// Results

void SpacingCalc::WriteBack() {
    stNode* const head = resultHead.get();
    for (stNode* n = head->next; n != head; n = n->next) {
        n->value = static_cast<float>(RoundToSignificant(n->value, 4));
        const float value = n->value;
        // 0 means "no spacing": a result that is no positive number (a node
        // that nothing bounds or that no fixed value reaches) is not stored.
        if (!std::isfinite(value) || !(value > 0.0f)) continue;
        maNode* const v = n->vertex;
        if (!(std::fabs(static_cast<double>(v->spacing) - value) >= 0.0001 * value)) continue;
        doc->RebuildAreasAround(v);
        if (v->spacing != value) v->SetSpacing(value);
    }
}

void SpacingCalc::Run(CModelDocImpl& doc, const ModelSpace::EditContext& /*context*/) {
    if (!doc.topologyChanged) return;
    doc.topologyChanged = false;
    bool anyGiven = false;
    bool anyAutomatic = false;
    for (const maNode& v : doc.nodes) {
        if (v.HasFlag(FlagMesh)) continue;
        if (v.HasFlag(FlagUserSpacing)) {
            anyGiven = true;
        } else if (!v.HasFlag(FlagFixedNode)) {
            anyAutomatic = true;
        }
        if (anyGiven && anyAutomatic) break;
    }
    if (!anyAutomatic) return;
    const bool grading = !anyGiven;

    std::optional<SpacingCalc> calc;
    try {
        calc.emplace(grading, &doc, SpacingSettings::Instance());
        if (const auto& show = ModelSpace::GetModelHooks().showStatusMessage) show(StatusText());
        for (maNode& v : doc.nodes) {
            if (!v.HasFlag(FlagMesh)) calc->AddNode(&v);
        }
        calc->BuildGraph();
        if (grading) {
            calc->Grade();
        } else {
            calc->Factor();
            calc->Solve();
        }
        calc->WriteBack();
    } catch (const CException& e) {
        Report(e.what());
    } catch (const std::bad_alloc&) {
        Report(CMemoryException().what());
    } catch (...) {
        // Any other failure leaves the spacings as they were.
    }
}
