// Boundary preparation of the mesher: mesher vertices and edges, the node
// estimate, hole bridging and the boundary ring of a prepared piece.

#include <algorithm>
#include <cmath>
#include <string>

#include "mesh/area_cutting.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/model_records.h"
#include "model/record_walk.h"

using namespace ModelOnlySpace;
using namespace ModelSpace;

namespace MeshSpace {

namespace {

// A later candidate replaces an earlier one only when it is nearer by more
// than this (2^-23 metres).
constexpr double kNearerMargin = 1.1920928955078125e-07;

// A possible end of a bridge: a vertex, or an inner mesh node of an edge.
using BridgeEnd = AreaCutter::ChordEndPoint;

// Gives the edge its own mesh-node list when it has none, counting the new
// nodes into the document's node counter.
void FixEdgeNodes(CModelDocImpl& doc, maEdge* e) {
    if (e->HasFlag(FlagOwnNodes)) return;
    CheckEdgeNodeCount(*e);
    e->UpdateSegmentCount();
    doc.meshNodeCount += std::max(0, e->innerCount);
}

// The nearest and the second nearest of the edge's end vertices and inner
// mesh nodes to p, in that order (one when the edge offers only one).
std::vector<BridgeEnd> NearestOnEdge(CModelDocImpl& doc, maEdge* e, FloatPoint p) {
    FixEdgeNodes(doc, e);
    std::vector<BridgeEnd> points;
    points.push_back(BridgeEnd{e->Start(), e, e->Start()->x, e->Start()->y, e->Start()->spacing});
    for (const MeshNodeEntry& m : e->meshNodes) {
        points.push_back(BridgeEnd{nullptr, e, m.x, m.y, m.spacing});
    }
    points.push_back(BridgeEnd{e->End(), e, e->End()->x, e->End()->y, e->End()->spacing});

    const BridgeEnd* nearest = nullptr;
    const BridgeEnd* second = nullptr;
    double d1 = 0.0;
    double d2 = 0.0;
    for (const BridgeEnd& c : points) {
        const double d = PointDistance(FloatPoint{c.x, c.y}, p);
        if (nearest == nullptr || d < d1 - kNearerMargin) {
            second = nearest;
            d2 = d1;
            nearest = &c;
            d1 = d;
        } else if (second == nullptr || d < d2 - kNearerMargin) {
            second = &c;
            d2 = d;
        }
    }
    std::vector<BridgeEnd> result;
    if (nearest != nullptr) result.push_back(*nearest);
    if (second != nullptr) result.push_back(*second);
    return result;
}

// The children of a top-level record that bridging joins to its contour:
// lone vertices and inner contours, in list order.
std::vector<maArea*> InnerItems(maArea* area) {
    std::vector<maArea*> items;
    FindAlongLinks(
        area->next, [](maArea* c) { return c->next; },
        [&items](maArea* c) {
            if (c->HasFlag(FlagLoneNode) ? c->LoneVertex() != nullptr
                                         : c->ContourTip() != nullptr) {
                items.push_back(c);
            }
            return false;
        });
    return items;
}

}  // namespace

// ---------------------------------------------------------------------------
// Status text

std::string MeshNodeCountText(int32_t count) {
    std::string text = ModelResourceText(kMeshNodeCountTextId);
    if (text.empty()) text = "Meshing: %d nodes";
    const std::size_t at = text.find("%d");
    if (at == std::string::npos) return text + " " + std::to_string(count);
    return text.replace(at, 2, std::to_string(count));
}

void ShowMeshNodeCount(int32_t count) {
    if (const auto& show = GetModelHooks().showStatusMessage) show(MeshNodeCountText(count));
}

// ---------------------------------------------------------------------------
// Contours

void CheckEdgeNodeCount(const maEdge& e) {
    if (e.HasFlag(FlagOwnNodes)) return;
    if (e.GetSegmentCount() > ModelFile::kMaxInnerNodes) throw kEdgeNodeLimitMessage;
}

std::vector<maTip*> ContourTips(const maArea& record) {
    std::vector<maTip*> tips;
    maTip* const start = record.ContourTip();
    if (start == nullptr) return tips;
    LinkWalk<maTip> walk(start);
    do {
        tips.push_back(walk.Current());
    } while (walk.Step(walk.Current()->NextOnContour()));
    if (walk.Current()->NextOnContour() != start) throw kBrokenContourMessage;
    return tips;
}

std::vector<BoundaryPoint> CollectBoundaryRing(const maArea& piece) {
    std::vector<BoundaryPoint> ring;
    for (const maTip* t : ContourTips(piece)) {
        const maNode* v = t->From();
        ring.push_back(BoundaryPoint{v->x, v->y, v->spacing});
        const maEdge& e = *t->edge;
        MeshNodeList computed;
        const MeshNodeList* nodes = &e.meshNodes;
        if (!e.HasFlag(FlagOwnNodes)) {
            const int32_t n = e.GetSegmentCount();
            if (n > 0) e.BuildNodeList(computed, n, kNoDefaultSpacing, kNoDefaultSpacing);
            nodes = &computed;
        }
        if (t->index == 0) {
            for (const MeshNodeEntry& m : *nodes)
                ring.push_back(BoundaryPoint{m.x, m.y, m.spacing});
        } else {
            for (auto it = nodes->rbegin(); it != nodes->rend(); ++it) {
                ring.push_back(BoundaryPoint{it->x, it->y, it->spacing});
            }
        }
    }
    return ring;
}

// ---------------------------------------------------------------------------
// Mesher records

maNode* AddMesherVertex(CModelDocImpl& doc, maEdge* edge, float x, float y, float spacing) {
    if (edge == nullptr) return nullptr;
    for (maNode* end : {edge->Start(), edge->End()}) {
        if (end != nullptr && end->x == x && end->y == y) return end;
    }
    // Only an own mesh node of the edge can become a mesher vertex: the
    // split hands the nodes on either side of it to the two parts.
    if (!edge->HasFlag(FlagOwnNodes) || edge->FindMeshNode(x, y) == edge->meshNodes.end()) {
        return nullptr;
    }
    maNode* v = doc.NewNodeAt(x, y);
    v->SetFlag(FlagMesh, true);
    v->SetFlag(FlagFixedNode, true);
    v->SetSpacing(spacing > 0.0f ? spacing : edge->InterpolateSpacing(v->Point()));
    v->SetFlag(FlagNew, false);
    doc.SplitMeshedEdge(edge, v);
    return v;
}

maEdge* AddMesherEdge(CModelDocImpl& doc, maNode* a, maNode* b) {
    if (a == nullptr || b == nullptr || a == b) return nullptr;
    maEdge* e = doc.edges.NewEdge();
    e->SetFlag(FlagSelected | FlagShapeSelected | FlagOwnNodes | FlagNew, false);
    e->SetInnerCount(0);
    e->meshNodes.clear();
    e->SetFlag(FlagMesh, true);
    e->SetRadius(0.0f);
    e->tips[1].SetNode(a);
    e->tips[0].SetNode(b);
    e->SetLabel(-1);
    doc.LinkEdge(e, 1);
    CheckEdgeNodeCount(*e);
    e->UpdateSegmentCount();
    doc.meshNodeCount += std::max(0, e->innerCount);
    doc.SetModifiedFlag(true);
    return e;
}

// ---------------------------------------------------------------------------
// Estimate

double EstimateNodeCount(const CModelDocImpl& doc) {
    double estimate = doc.meshNodeCount;
    for (const maArea& a : doc.areas) {
        if (a.parent != nullptr || a.contour == nullptr || !a.HasFlag(FlagMark) ||
            a.HasFlag(FlagMesh)) {
            continue;
        }
        estimate += EstimateBlockNodes(a);
    }
    return estimate;
}

// ---------------------------------------------------------------------------
// Hole bridging

void AreaCutter::BridgeHoles(CModelDocImpl& doc, maArea* area, const CancelPoll& cancel) {
    if (area == nullptr || area->HasFlag(FlagLoneNode) || area->ContourTip() == nullptr) return;
    for (;;) {
        const std::vector<maArea*> items = InnerItems(area);
        if (items.empty()) return;
        if (cancel && cancel()) throw kMeshCancelled;

        // The closest pair of an outer edge and an inner item.
        struct Pair {
            maEdge* outer = nullptr;
            maEdge* inner = nullptr;  // null for a lone vertex
            maNode* lone = nullptr;
            FloatPoint onOuter{};
            FloatPoint onInner{};
            double distance = 0.0;
        } best;
        bool found = false;
        for (maTip* t : ContourTips(*area)) {
            for (maArea* item : items) {
                if (maNode* v = item->LoneVertex()) {
                    FloatPoint near{};
                    const double d = t->edge->DistanceToPoint(v->Point(), &near);
                    if (!found || d < best.distance - kNearerMargin) {
                        best = Pair{t->edge, nullptr, v, near, v->Point(), d};
                        found = true;
                    }
                    continue;
                }
                for (maTip* u : ContourTips(*item)) {
                    FloatPoint nearOuter{};
                    FloatPoint nearInner{};
                    const double d = t->edge->DistanceToEdge(*u->edge, &nearOuter, &nearInner);
                    if (!found || d < best.distance - kNearerMargin) {
                        best = Pair{t->edge, u->edge, nullptr, nearOuter, nearInner, d};
                        found = true;
                    }
                }
            }
        }
        if (!found) return;

        // Candidate points at both ends, then the nearest combination.
        const std::vector<BridgeEnd> outerEnds = NearestOnEdge(doc, best.outer, best.onOuter);
        std::vector<BridgeEnd> innerEnds;
        if (best.lone != nullptr) {
            innerEnds.push_back(
                BridgeEnd{best.lone, nullptr, best.lone->x, best.lone->y, best.lone->spacing});
        } else {
            innerEnds = NearestOnEdge(doc, best.inner, best.onInner);
        }
        BridgeEnd ends[2];
        double bestSquare = 0.0;
        bool chosen = false;
        for (const BridgeEnd& a : outerEnds) {
            for (const BridgeEnd& b : innerEnds) {
                const double dx = static_cast<double>(a.x) - b.x;
                const double dy = static_cast<double>(a.y) - b.y;
                const double d2 = dx * dx + dy * dy;
                if (!chosen || d2 < bestSquare) {
                    ends[0] = a;
                    ends[1] = b;
                    bestSquare = d2;
                    chosen = true;
                }
            }
        }
        if (!chosen) return;

        maNode* v[2] = {};
        MakeEndVertices(doc, ends, v);
        // A bridge that cannot be made would be sought again forever.
        if (v[0] == nullptr || v[1] == nullptr || v[0] == v[1]) return;
        AddMesherEdge(doc, v[0], v[1]);
        if (InnerItems(area).size() >= items.size()) return;
    }
}

}  // namespace MeshSpace
