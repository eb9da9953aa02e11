#pragma once
// Items of the triangular mesh that an area keeps in its mesh cache
// (ModelOnlySpace::maAreaCache). The mesh generator and the model file own
// their meaning; this header fixes only what every user relies on: the ring
// structure, which is that of the model's own tips (a mesh tip lies in the
// ring of the mesh node its edge leaves and points to the node it reaches),
// and the pool heads.
//
// Every item is kept in a pool that marks a free slot by setting bit 0 of
// the slot's first byte: that bit is clear in every live item (miNode: bit 0
// of `head`; miEdge: tip 0's `index`, which is 0).

#include <cstdint>

namespace ModelOnlySpace {

struct miTip;

// A mesh node: a boundary point of an area or an interior node of its mesh.
struct miNode {
    // Bit 0 is the pool's free mark (0 in a live node). The mesh text export
    // and the boundary numbering write node numbers here; mesh-node pools
    // never free items, so a number with bit 0 set does not disturb a walk.
    uint32_t head = 0;
    float x = 0.0f;
    float y = 0.0f;
    // One mesh tip of the node's ring, or null.
    miTip* ring = nullptr;
};

// One end of a mesh edge, embedded in the edge (tip 0 first, then tip 1).
struct miTip {
    int32_t index = 0;       // 0 for tip 0, 1 for tip 1
    miTip* next = nullptr;   // next tip in the ring of the node this tip leaves
    miNode* node = nullptr;  // the mesh node this tip points to

    // The other tip of the same mesh edge.
    miTip* Partner() { return index == 0 ? this + 1 : this - 1; }
    const miTip* Partner() const { return index == 0 ? this + 1 : this - 1; }
};

// A mesh edge: its tip 0 followed by its tip 1.
struct miEdge {
    miTip tips[2];

    miEdge() noexcept { tips[1].index = 1; }
};

}  // namespace ModelOnlySpace
