#include "mesh/smoothing.h"

#include <algorithm>
#include <vector>

#include "mesh/advancing_front.h"
#include "model/model_records.h"

namespace MeshSpace {

using ModelOnlySpace::maAreaCache;
using ModelOnlySpace::miEdge;
using ModelOnlySpace::miNode;
using ModelOnlySpace::miTip;

namespace {

constexpr float kLargestFloat = 3.4028234663852886e38f;

// Flat copies of one piece's nodes and rings, kept per thread for the next
// piece: a large model is smoothed as thousands of small pieces, and the
// arrays' allocations cost more than many a piece's sweeps. Each call
// empties them before filling them.
struct SmoothWork {
    std::vector<miNode*> nodes;
    std::vector<uint32_t> savedHeads;
    std::vector<float> x, y;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> neighbours;
};

thread_local SmoothWork t_smoothWork;
// What a thread keeps between calls at most: arrays grown for an unusually
// large piece are let go, not held for good.
constexpr std::size_t kKeptSmoothBytes = std::size_t{4} << 20;

std::size_t SmoothWorkBytes(const SmoothWork& work) {
    return work.nodes.capacity() * sizeof(miNode*) +
           (work.savedHeads.capacity() + work.offsets.capacity() + work.neighbours.capacity()) *
               sizeof(uint32_t) +
           (work.x.capacity() + work.y.capacity()) * sizeof(float);
}

}  // namespace

double SmoothingTolerance(const maAreaCache& mesh) {
    const int32_t n = mesh.boundaryNodes.GetCount();
    float shortest = kLargestFloat;
    int32_t i = 0;
    for (const miEdge& edge : mesh.meshEdges) {
        if (i++ == n) break;
        const miNode* a = edge.tips[0].node;
        const miNode* b = edge.tips[1].node;
        if (a == nullptr || b == nullptr) continue;
        const float dx = a->x - b->x;
        const float dy = a->y - b->y;
        shortest = std::min(shortest, dx * dx + dy * dy);
    }
    // Relative to the piece alone: a fixed floor in metres would let the
    // nodes of a piece with centimetre edges stop after the first sweep.
    return static_cast<double>(shortest) * 0.0001;
}

SmoothResult SmoothMesh(maAreaCache& mesh, int32_t sweepLimit) {
    SmoothResult result;
    const int32_t boundaryCount = mesh.boundaryNodes.GetCount();
    const int32_t innerCount = mesh.meshNodes.GetCount();
    if (innerCount <= 0) {
        result.converged = true;  // nothing can move
        return result;
    }
    const double tolerance = SmoothingTolerance(mesh);

    // Work on flat copies: positions of all nodes (boundary first) and the
    // neighbour lists of the inner nodes in ring order from each node's ring
    // tip, so the sums add in exactly the order of a walk around the ring.
    // Nodes are numbered through their `head` word for the duration (an even
    // number keeps the pool's free mark clear); the words are restored.
    const std::size_t total = static_cast<std::size_t>(boundaryCount) + innerCount;
    SmoothWork& work = t_smoothWork;
    std::vector<miNode*>& nodes = work.nodes;
    std::vector<uint32_t>& savedHeads = work.savedHeads;
    std::vector<float>& x = work.x;
    std::vector<float>& y = work.y;
    nodes.clear();
    savedHeads.clear();
    x.clear();
    y.clear();
    nodes.reserve(total);
    savedHeads.reserve(total);
    x.reserve(total);
    y.reserve(total);
    for (miNode& node : mesh.boundaryNodes) nodes.push_back(&node);
    for (miNode& node : mesh.meshNodes) nodes.push_back(&node);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        savedHeads.push_back(nodes[i]->head);
        nodes[i]->head = static_cast<uint32_t>(2 * i);
        x.push_back(nodes[i]->x);
        y.push_back(nodes[i]->y);
    }
    const int64_t tipLimit = 2 * static_cast<int64_t>(mesh.meshEdges.GetCount());
    std::vector<uint32_t>& offsets = work.offsets;
    std::vector<uint32_t>& neighbours = work.neighbours;
    offsets.clear();
    neighbours.clear();
    offsets.reserve(static_cast<std::size_t>(innerCount) + 1);
    neighbours.reserve(static_cast<std::size_t>(innerCount) * 6);
    offsets.push_back(0);
    for (std::size_t i = boundaryCount; i < nodes.size(); ++i) {
        const miTip* first = nodes[i]->ring;
        const std::size_t start = neighbours.size();
        const miTip* t = first;
        int64_t steps = 0;
        bool sound = first != nullptr;
        while (sound) {
            const miNode* far = t->node;
            const std::size_t index = far != nullptr ? far->head / 2 : total;
            // A ring that leaves the mesh or does not close is not averaged.
            if (index >= total || nodes[index] != far || ++steps > tipLimit) {
                sound = false;
                break;
            }
            neighbours.push_back(static_cast<uint32_t>(index));
            t = t->next;
            if (t == nullptr) sound = false;
            if (t == first) break;
        }
        if (!sound) neighbours.resize(start);
        offsets.push_back(static_cast<uint32_t>(neighbours.size()));
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->head = savedHeads[i];

    const int32_t limit = std::max(sweepLimit, 1);
    bool moved = true;
    while (moved && result.sweeps < limit) {
        moved = false;
        for (int32_t j = 0; j < innerCount; ++j) {
            const uint32_t from = offsets[j], to = offsets[j + 1];
            if (from == to) continue;
            float sx = 0.0f, sy = 0.0f;
            for (uint32_t k = from; k < to; ++k) {
                sx += x[neighbours[k]];
                sy += y[neighbours[k]];
            }
            const float count = static_cast<float>(to - from);
            const std::size_t i = static_cast<std::size_t>(boundaryCount) + j;
            const float nx = sx / count, ny = sy / count;
            if (!moved) {
                const float dx = nx - x[i], dy = ny - y[i];
                if (dx * dx + dy * dy > tolerance) moved = true;
            }
            x[i] = nx;
            y[i] = ny;
        }
        ++result.sweeps;
    }
    result.converged = !moved;
    for (std::size_t i = boundaryCount; i < nodes.size(); ++i) {
        nodes[i]->x = x[i];
        nodes[i]->y = y[i];
    }
    if (SmoothWorkBytes(work) > kKeptSmoothBytes) work = SmoothWork{};
    return result;
}

void AreaMesh::Smooth(maArea& piece) {
    if (piece.cache != nullptr) SmoothMesh(*piece.cache);
}

}  // namespace MeshSpace
