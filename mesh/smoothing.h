#pragma once
// Laplacian smoothing of a piece's area mesh (see mesh/advancing_front.h).
//
// Every inner node moves to the centroid of the nodes its ring reaches;
// boundary nodes never move. Sweeps visit the inner nodes in pool order and
// move each at once, so later nodes of a sweep see the new positions
// (Gauss-Seidel order); sums are taken in single precision around each
// node's ring from its `ring` tip. The result depends only on the mesh: the
// same mesh gives the same positions, bit for bit.
//
// Sweeps repeat until a whole sweep moves no node by more than the
// tolerance (squared moves compared with SmoothingTolerance, an equal move
// counting as converged), and in any case end after the sweep limit, so a
// mesh whose averaging does not settle cannot hold the caller forever.

#include <cstdint>

namespace ModelOnlySpace {
struct maAreaCache;
}

namespace MeshSpace {

// Sweeps after which smoothing stops even when nodes still move. Meshes of
// the front settle in a few dozen sweeps; the limit only ends averaging that
// keeps oscillating (or converges far too slowly to matter).
inline constexpr int32_t kSmoothSweepLimit = 1000;

struct SmoothResult {
    int32_t sweeps = 0;      // sweeps run (0 for a mesh without inner nodes)
    bool converged = false;  // the last sweep stayed within the tolerance (true
                             // for a mesh without inner nodes)
};

// The tolerance on squared moves: 1e-4 times the smallest squared length of
// the boundary edges (the first N mesh edges, N the boundary-node count;
// differences and squares in single precision), that is a move of one per
// cent of the shortest boundary edge, whatever the size of the model. (A
// piece with a zero-length boundary edge has tolerance 0 and ends at the
// sweep limit at the latest.)
double SmoothingTolerance(const ModelOnlySpace::maAreaCache& mesh);

// Smooths the inner nodes of `mesh`, running at most `sweepLimit` sweeps
// (at least one when the mesh has inner nodes). Writes only their x and y.
SmoothResult SmoothMesh(ModelOnlySpace::maAreaCache& mesh, int32_t sweepLimit = kSmoothSweepLimit);

}  // namespace MeshSpace
