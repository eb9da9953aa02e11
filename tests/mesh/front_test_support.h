#pragma once
// Shapes and an independent reader of area meshes for the front and
// smoothing tests. The reader takes the mesh apart from the rings alone
// (no code of the mesher is used) and checks the structure on the way.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "mesh/advancing_front.h"
#include "model/model_records.h"

namespace front_test {

using ModelOnlySpace::maAreaCache;
using ModelOnlySpace::miEdge;
using ModelOnlySpace::miNode;
using ModelOnlySpace::miTip;

constexpr double kPi = 3.14159265358979323846;

// A closed polyline with each side cut into equal parts of at most `h`
// (corners in counterclockwise order; the last corner joins the first).
inline std::vector<FloatPoint> Polygon(const std::vector<std::array<double, 2>>& corners,
                                       double h) {
    std::vector<FloatPoint> ring;
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % n];
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        const int parts = std::max(1, static_cast<int>(std::ceil(length / h - 1e-9)));
        for (int k = 0; k < parts; ++k) {
            const double t = static_cast<double>(k) / parts;
            ring.push_back(FloatPoint{static_cast<float>(a[0] + t * (b[0] - a[0])),
                                      static_cast<float>(a[1] + t * (b[1] - a[1]))});
        }
    }
    return ring;
}

// Points on a circle of radius r around (cx, cy) from angle a0 to a1
// (radians, either direction), the end point excluded, steps of at most h.
inline void AppendArc(std::vector<FloatPoint>& ring, double cx, double cy, double r, double a0,
                      double a1, double h) {
    const double length = std::fabs(a1 - a0) * r;
    const int parts = std::max(1, static_cast<int>(std::ceil(length / h - 1e-9)));
    for (int k = 0; k < parts; ++k) {
        const double a = a0 + (a1 - a0) * k / parts;
        ring.push_back(FloatPoint{static_cast<float>(cx + r * std::cos(a)),
                                  static_cast<float>(cy + r * std::sin(a))});
    }
}

inline void AppendLine(std::vector<FloatPoint>& ring, double x0, double y0, double x1, double y1,
                       double h) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int parts = std::max(1, static_cast<int>(std::ceil(length / h - 1e-9)));
    for (int k = 0; k < parts; ++k) {
        const double t = static_cast<double>(k) / parts;
        ring.push_back(FloatPoint{static_cast<float>(x0 + t * (x1 - x0)),
                                  static_cast<float>(y0 + t * (y1 - y0))});
    }
}

// The upper half of the annulus between radii r1 < r2 around the origin.
inline std::vector<FloatPoint> HalfAnnulus(double r1, double r2, double h) {
    std::vector<FloatPoint> ring;
    AppendLine(ring, r1, 0.0, r2, 0.0, h);
    AppendArc(ring, 0.0, 0.0, r2, 0.0, kPi, h);
    AppendLine(ring, -r2, 0.0, -r1, 0.0, h);
    AppendArc(ring, 0.0, 0.0, r1, kPi, 0.0, h);
    return ring;
}

// A regular n-gon of radius r around the origin.
inline std::vector<FloatPoint> Circle(double r, int n) {
    std::vector<FloatPoint> ring;
    AppendArc(ring, 0.0, 0.0, r, 0.0, 2.0 * kPi, 2.0 * kPi * r / n);
    return ring;
}

// Twice the signed area of a closed ring (counterclockwise positive).
inline double RingArea(const std::vector<FloatPoint>& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const FloatPoint& a = ring[i];
        const FloatPoint& b = ring[(i + 1) % ring.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum / 2.0;
}

inline double TriangleArea(FloatPoint a, FloatPoint b, FloatPoint c) {
    return ((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
            (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y)) /
           2.0;
}

// A mesh read from its rings: nodes numbered boundary first, then inner, in
// pool order; edges as node pairs in pool order; triangles counterclockwise,
// each listed once (from its corner with the smallest number).
struct MeshView {
    int boundaryCount = 0;
    std::vector<FloatPoint> points;
    std::vector<std::array<int, 2>> edges;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> ringSizes;
    bool sound = true;  // the rings passed every structural check
};

inline MeshView ReadMesh(const maAreaCache& mesh) {
    MeshView view;
    std::map<const miNode*, int> number;
    std::vector<const miNode*> nodes;
    for (const miNode& node : mesh.boundaryNodes) nodes.push_back(&node);
    view.boundaryCount = static_cast<int>(nodes.size());
    for (const miNode& node : mesh.meshNodes) nodes.push_back(&node);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        number[nodes[i]] = static_cast<int>(i);
        view.points.push_back(FloatPoint{nodes[i]->x, nodes[i]->y});
    }
    auto numberOf = [&](const miNode* node) {
        auto it = number.find(node);
        if (it == number.end()) {
            ADD_FAILURE() << "a mesh tip names a node outside the mesh";
            view.sound = false;
            return -1;
        }
        return it->second;
    };
    for (const miEdge& edge : mesh.meshEdges) {
        view.edges.push_back({numberOf(edge.tips[1].node), numberOf(edge.tips[0].node)});
    }
    if (!view.sound) return view;
    const int nb = view.boundaryCount;
    const int limit = 2 * static_cast<int>(view.edges.size()) + 2;
    std::size_t ringTips = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const miNode* node = nodes[i];
        const miTip* first = node->ring;
        if (first == nullptr) {
            ADD_FAILURE() << "node " << i << " has no ring";
            view.sound = false;
            continue;
        }
        std::vector<const miTip*> ring;
        const miTip* t = first;
        do {
            // A tip of the ring leaves this node: its partner points here.
            if (t->Partner()->node != node) {
                ADD_FAILURE() << "node " << i << ": a ring tip belongs to another node";
                view.sound = false;
                break;
            }
            ring.push_back(t);
            t = t->next;
        } while (t != nullptr && t != first && static_cast<int>(ring.size()) < limit);
        if (t != first) {
            ADD_FAILURE() << "node " << i << ": ring does not close";
            view.sound = false;
            continue;
        }
        ringTips += ring.size();
        view.ringSizes.push_back(static_cast<int>(ring.size()));
        const int me = static_cast<int>(i);
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const int b = numberOf(ring[k]->node);
            const int c = numberOf(ring[(k + 1) % ring.size()]->node);
            if (me < nb) {
                // The outside of a boundary node: from its contour successor
                // to its predecessor.
                if (b == (me + 1) % nb && c == (me + nb - 1) % nb) continue;
            }
            if (ring.size() < 2) continue;
            // Rings run clockwise: (me, c, b) is counterclockwise.
            if (me < b && me < c) view.triangles.push_back({me, c, b});
        }
    }
    if (ringTips != 2 * view.edges.size()) {
        ADD_FAILURE() << "rings hold " << ringTips << " tips for " << view.edges.size() << " edges";
        view.sound = false;
    }
    return view;
}

// A fresh area cache (the model's caches are pool items without owner).
struct Cache {
    Cache() { mesh = std::make_unique<maAreaCache>(); }
    std::unique_ptr<maAreaCache> mesh;
};

// Meshes a ring; returns the front's result (counter 0 in).
inline int32_t MeshRing(maAreaCache& mesh, const std::vector<FloatPoint>& ring,
                        MeshSpace::FrontSearch search = MeshSpace::FrontSearch::Automatic) {
    MeshSpace::AreaMesh::AppendBoundaryPoints(mesh, ring);
    MeshSpace::FrontOptions options;
    options.search = search;
    return MeshSpace::AreaMesh::MeshBoundaryRing(mesh, 0, options);
}

// Bit images of a mesh: node coordinates and edge end numbers.
inline std::vector<uint32_t> MeshBits(const MeshView& view) {
    std::vector<uint32_t> bits;
    for (const FloatPoint& p : view.points) {
        uint32_t x, y;
        std::memcpy(&x, &p.x, 4);
        std::memcpy(&y, &p.y, 4);
        bits.push_back(x);
        bits.push_back(y);
    }
    bits.push_back(0xFFFFFFFFu);
    for (const auto& e : view.edges) {
        bits.push_back(static_cast<uint32_t>(e[0]));
        bits.push_back(static_cast<uint32_t>(e[1]));
    }
    return bits;
}

}  // namespace front_test
