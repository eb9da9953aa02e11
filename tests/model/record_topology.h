#pragma once
// Hand-built planar maps for the record tests: vertices, edges and contour
// records in their own pools, without a model document. Rings are built from
// the geometry (tips ordered clockwise by their leaving direction), so the
// contour rule "next of the partner" traces faces with the area on the left.

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "base/mem_pool.h"
#include "model/model_records.h"

namespace record_test {

using namespace ModelOnlySpace;

class Topology {
  public:
    MemPoolC<maNode> nodes;
    MemPoolC<maEdge> edges;
    MemPoolC<maAreaCache> caches;
    MemPoolC<maArea> areas;

    // A linked, isolated vertex.
    maNode* Node(float x, float y, float spacing = 0.0f) {
        maNode* v = nodes.New();
        v->flags = FlagLinked | FlagIsolated;
        v->x = x;
        v->y = y;
        v->spacing = spacing;
        return v;
    }

    // A linked straight edge from s to e (tips not yet in rings).
    maEdge* Line(maNode* s, maNode* e) {
        maEdge* edge = edges.New();
        edge->flags = FlagLinked;
        edge->tips[1].node = s;
        edge->tips[0].node = e;
        edge->tips[0].next = &edge->tips[0];
        edge->tips[1].next = &edge->tips[1];
        return edge;
    }

    // A linked arc from s to e of counterclockwise sweep `sweep` (radians).
    maEdge* Arc(maNode* s, maNode* e, double sweep) {
        maEdge* edge = Line(s, e);
        edge->SetArcAngle(sweep);
        return edge;
    }

    // A linked arc from s to e around the exact centre (cx, cy), radius the
    // distance from the centre to s.
    maEdge* ArcAbout(maNode* s, maNode* e, float cx, float cy) {
        maEdge* edge = Line(s, e);
        edge->centreX = cx;
        edge->centreY = cy;
        edge->radius = static_cast<float>(std::hypot(s->x - cx, s->y - cy));
        return edge;
    }

    // Rebuilds every ring from the edges: the tips leaving a vertex, ordered
    // clockwise by the direction in which they leave it.
    void LinkRings() {
        std::map<maNode*, std::vector<std::pair<double, maTip*>>> leaving;
        for (maEdge& e : edges) {
            for (int i = 0; i < 2; ++i) {
                maTip* t = &e.tips[i];
                maNode* from = e.tips[1 - i].node;
                leaving[from].push_back({LeavingAngle(*t), t});
            }
        }
        for (auto& [vertex, tips] : leaving) {
            std::sort(tips.begin(), tips.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            for (std::size_t k = 0; k < tips.size(); ++k) {
                tips[k].second->next = tips[(k + 1) % tips.size()].second;
            }
            vertex->ring = tips.front().second;
            vertex->flags &= static_cast<uint16_t>(~FlagIsolated);
        }
    }

    // A linked contour record with a cache; with a contour tip, the loop is
    // assigned to it.
    maArea* Area(maTip* contour = nullptr) {
        maArea* a = areas.New();
        a->flags = FlagLinked;
        a->cache = caches.New();
        a->contour = contour;
        if (contour != nullptr) a->RefreshState();
        return a;
    }

    // A lone-node record holding the isolated vertex v.
    maArea* LoneHolder(maNode* v) {
        maArea* a = Area();
        a->SetLoneNode(v);
        v->ring = a;
        v->flags |= FlagIsolated;
        return a;
    }

    // A closed polygon of straight edges through the points, counterclockwise
    // when the points are; returns the edges in order (edge k from point k to
    // point k+1).
    std::vector<maEdge*> Polygon(const std::vector<maNode*>& corners) {
        std::vector<maEdge*> result;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            result.push_back(Line(corners[k], corners[(k + 1) % corners.size()]));
        }
        return result;
    }

  private:
    // The direction in which tip t leaves its vertex, as an angle.
    static double LeavingAngle(const maTip& t) {
        const maEdge& e = *t.edge;
        const maNode* from = e.tips[1 - t.index].node;
        const maNode* to = t.node;
        if (!e.IsArc()) return std::atan2(to->y - from->y, to->x - from->x);
        const double rx = from->x - e.centreX;
        const double ry = from->y - e.centreY;
        // Tip 0 runs counterclockwise around the centre, tip 1 clockwise.
        return t.index == 0 ? std::atan2(rx, -ry) : std::atan2(-rx, ry);
    }
};

}  // namespace record_test
