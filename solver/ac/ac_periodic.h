#pragma once
// Periodic boundaries of the AC solver: two sides of the model whose
// potentials are equal (even) or opposite (odd), meshed alike or not.
//
// The two sides' nodes, placed by relative arc length t (0 at a side's
// first vertex, 1 at its last), are merged into one list of common points:
// nearest pairs of a node of each side give one point each, so a point lies
// on a node of both sides where their meshes match and between the two
// nodes elsewhere. The common points are the unknowns. Every node of
// either side is the linear interpolation (by t) of the two common points
// around it, with the sign reversed on the second side of an odd pair:
//   u_side = P p.
// The iteration solves P^T S P p = P^T b: right-hand sides and operator
// results of side nodes are gathered onto the points with P^T (GatherRhs,
// GatherResult), point values are carried to the side nodes with P
// (Prolong). Both traces then lie in the same piecewise linear space, so
// matching meshes tie node to node and non-matching ones to the accuracy of
// the interpolation.
//
// A common point that carries a side vertex is represented by that vertex
// (the first one attached, or a fixed one when there is one); the other
// vertices attached to it become its slaves (VertexNodeFlags::kSlave, the
// master in `prev`). Runs of points without vertices between two vertex
// points are the chain nodes of a segment, a SolverEdge of its own whose
// ends are the two vertex points; its chain is condensed like an edge's and
// its end coupling joins the coarse vertex system.
//
// The preconditioner on the points is the Galerkin projection P^T M P of the
// sides' one-dimensional preconditioner (chain-node diagonals and side
// links); a projected coupling between points that are not neighbours is
// lumped onto the two diagonals (row sums kept). The non-periodic edges that
// meet a vertex of the second side of an odd pair have their preconditioner
// coupling at that vertex negated, so the coarse system sees the point's
// value; those meeting a vertex held by a fixed point lose it.
//
// Refused with a message, never solved wrong:
//   - a vertex joining more than two periodic edges of one parity (3073),
//     more than two chains of one parity (3074), closed loops only (3075),
//     a single chain of one edge (3076);
//   - a side of zero length (a text);
//   - a side vertex that also belongs to an equal-potential group, or one
//     that the two pairs would both claim ("not available in this build");
// An unfixed side node that interpolates a fixed point with a prescribed
// value u0 carries the known part w u0: the iteration works on the rest,
// with S applied to the known part taken from the right-hand side.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/ac/ac_records.h"

namespace SolverSpaceEddy {

// One edge of a side and the direction the side runs along it.
struct PeriodicEdgeEnd {
    SolverEdge* edge = nullptr;
    bool along = true;  // false: the side runs from the edge's end vertex to its start
};

// One node of a side, from the side's first vertex to its last.
struct PeriodicSideRecord {
    SkeletonNode* node = nullptr;
    VertexNode* vertex = nullptr;  // the node as a vertex; null for a chain node
    Complex* couplingNext =
        nullptr;               // preconditioner coupling to the next record; null for the last
    int lower = 0, upper = 0;  // common points around it
    double lowerWeight = 0, upperWeight = 0;
    double t = 0;
};

struct PeriodicSide {
    std::vector<PeriodicEdgeEnd> ends;
    std::vector<PeriodicSideRecord> records;
};

struct PeriodicCommonPoint {
    double t = 0;
    // Attached vertices and their sign (-1 on the second side of an odd
    // pair).
    std::vector<std::pair<VertexNode*, int>> attached;
    SkeletonNode* node = nullptr;  // the unknown that stands for the point
    bool fixed = false;
    Complex fixedValue;  // a fixed point's value (its master's prescribed value times its sign)
    Complex gathered, value;
};

class PeriodicPair {
  public:
    PeriodicSide side[2];
    std::vector<PeriodicCommonPoint> points;
    // Segments between consecutive vertex points (flags kLive only).
    std::vector<SolverEdge> segments;
    bool odd = false;
    // Some unfixed side node leans on a fixed point whose value is not 0:
    // the known part of the side values (Prolong with the fixed values and
    // every point 0) enters the right-hand side.
    bool affine = false;

    // The side records from the edge ends (chains read, coordinates set);
    // t normalised to [0, 1]. A side of zero length throws a text.
    void BuildSideRecords();
    // Common points, weights, slaves, segments, the preconditioner's
    // projection and the segments' condensation (see the file comment).
    // Runs after the edge conditions and before the edges' condensation.
    // `vertexEdges` lists the edges at every vertex (by vertex index).
    void MergeSides(VertexNode* vertices, std::size_t vertexCount,
                    const std::vector<std::vector<SolverEdge*>>& vertexEdges);

    // Transfers (see the file comment).
    void GatherRhs();
    void GatherResult();
    // Side values from the point values; fixed points count as 0, or with
    // `withFixedValues` as their prescribed value (the final solution).
    void Prolong(bool withFixedValues = false);

    // The unknowns the pair adds to the iteration: its segments' chain
    // nodes.
    void CollectNodes(std::vector<SkeletonNode*>& out);

    // The length of an edge: straight distances from its start vertex
    // through its chain nodes to its end vertex.
    static double SideLength(const SolverEdge& edge);

  private:
    void ProjectPreconditioner();
    void AddPointCoupling(int a, int b, Complex value);
    void AddPointDiagonal(int a, Complex value);
    // Segment index and position of every point (position 0: the segment's
    // start vertex).
    std::vector<std::pair<int, int>> m_place;
};

}  // namespace SolverSpaceEddy
