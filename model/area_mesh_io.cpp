#include "model/area_mesh_io.h"

#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

#include "model/model_records.h"

namespace ModelOnlySpace {

namespace {

struct BoundaryPoint {
    float x;
    float y;
};

}  // namespace

bool AreaMesh::CollectBoundaryNodes(maAreaCache& mesh, maTip* start) {
    if (mesh.boundaryNodes.GetCount() != 0) return false;
    if (start == nullptr) return true;
    // The points are gathered first and the nodes made as one run of the
    // pool (node by node, the allocations cost more than the points). The
    // scratch stays with the thread for the next area.
    thread_local std::vector<BoundaryPoint> points;
    points.clear();
    maTip* t = start;
    do {
        const maEdge& edge = *t->edge;
        const maNode* from = t->From();
        points.push_back({from->x, from->y});
        MeshNodeList computed;
        const MeshNodeList* list = &edge.meshNodes;
        if (!edge.HasFlag(FlagOwnNodes)) {
            const int32_t count = edge.GetSegmentCount();
            if (count > 0)
                edge.BuildNodeList(computed, count, kNoDefaultSpacing, kNoDefaultSpacing);
            list = &computed;
        }
        // The list runs from the edge's start to its end: tip 0 leaves the
        // start, tip 1 the end.
        if (t->index == 0) {
            for (const MeshNodeEntry& entry : *list) points.push_back({entry.x, entry.y});
        } else {
            for (auto it = list->rbegin(); it != list->rend(); ++it) {
                points.push_back({it->x, it->y});
            }
        }
        t = t->NextOnContour();
    } while (t != nullptr && t != start);
    std::size_t i = 0;
    mesh.boundaryNodes.NewRun(static_cast<int32_t>(points.size()), [&i](miNode* node) {
        node->x = points[i].x;
        node->y = points[i].y;
        ++i;
    });
    return true;
}

bool AreaMesh::BindRing(miNode& node, int32_t tipCount) {
    miTip* const first = node.ring;
    if (first == nullptr) return false;
    miTip* t = first;
    int32_t steps = 0;
    do {
        if (t == nullptr || ++steps > tipCount) return false;
        miTip* opposite = t->Partner();
        if (opposite->node != nullptr && opposite->node != &node) return false;
        opposite->node = &node;
        t = t->next;
    } while (t != first);
    return true;
}

int32_t maAreaCache::AllocateStoredEdges(std::vector<miEdge*>& inPoolOrder) {
    inPoolOrder.clear();
    // A pool without free slots carves new edges one after the other, in
    // the order its walk visits them; otherwise the walk decides.
    const bool carved = meshEdges.GetCount() == 0 && !meshEdges.HasFreeElements();
    if (carved) {
        inPoolOrder.reserve(edgeCount);
        meshEdges.NewRun(edgeCount, [&inPoolOrder](miEdge* edge) { inPoolOrder.push_back(edge); });
    } else {
        meshEdges.NewRun(edgeCount, [](miEdge*) {});
        for (miEdge& edge : meshEdges) inPoolOrder.push_back(&edge);
    }
    return edgeCount;
}

void maAreaCache::AllocateStoredNodes() {
    meshNodes.NewRun(nodeCount, [](miNode*) {});
}

bool maAreaCache::AttachBoundaryEdges(std::span<miEdge* const> edges) {
    assert(edges.size() == static_cast<std::size_t>(meshEdges.GetCount()));
    if (static_cast<std::size_t>(boundaryNodes.GetCount()) > edges.size()) return false;
    std::size_t i = 0;
    for (miNode& node : boundaryNodes) node.ring = &edges[i++]->tips[0];
    return true;
}

bool maAreaCache::BindNodeRings() {
    const int32_t tipCount = 2 * meshEdges.GetCount();
    for (miNode& node : boundaryNodes) {
        if (!AreaMesh::BindRing(node, tipCount)) return false;
    }
    return true;
}

bool maAreaCache::FinishLoadedMesh(maTip* contourStart, std::span<miEdge* const> edges) {
    if (boundaryNodes.GetCount() != 0) return true;
    AreaMesh::CollectBoundaryNodes(*this, contourStart);
    if (!AttachBoundaryEdges(edges) || !BindNodeRings()) return false;
    for (const miEdge* edge : edges) {
        if (edge->tips[0].node == nullptr || edge->tips[1].node == nullptr) return false;
    }
    return true;
}

}  // namespace ModelOnlySpace
