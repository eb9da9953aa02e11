#pragma once
// The records of the AC (time-harmonic) solver's sparse storage.
//
// Every nodal value is a complex amplitude (std::complex<double>: the real
// and imaginary part as two doubles). The system is complex symmetric, not
// Hermitian: A = A^T with complex entries, so no value is ever conjugated
// and the product of two couplings is the plain complex product.
//
// The solver keeps no global matrix. Each node record starts with a
// `NodePart` (diagonal, right-hand side, working value, coordinates and the
// node's coupling ring); each off-diagonal entry is a pooled coupling item
// (`miEdge`) whose two halves hang in the rings of its two nodes. The half
// that names the first node lies in the second node's ring and the other way
// round, so a node's ring lists the halves that name its neighbours. A ring
// is circular and singly linked; the node's `ring` points to its last half,
// whose successor is the first.
//
// Pooled items (miEdge, miEdge3) are zero-filled by their pool and never
// constructed. Each begins with a word whose bit 0 the pool
// reserves as its free mark: a pool word that stays 0, or an aligned
// pointer, so that the pool's walks can tell live items from free ones.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/chunk_arena.h"
#include "base/mem_pool.h"

class CFile;

namespace SolverSpaceEddy {

using Complex = std::complex<double>;

// The solver's per-edge chains, per-block node arrays and the iteration's
// vectors come from the chunk arena: at 1M nodes they are some hundreds of
// megabytes in pieces, which the general heap would fault in a 4 KiB page at
// a time; the arena serves them from huge pages and keeps what is freed for
// the next stage or solve.
template <class T>
using ArenaVector = std::vector<T, ChunkArena::Allocator<T>>;

// a (cos phase, sin phase), the phase in degrees.
Complex ComplexFromPolarDeg(double amplitude, double phaseDeg);

struct NodePart;
struct EdgeNode;

// One half of a coupling item: it lies in one node's ring and names the
// node at the other end.
struct miHalfLink {
    uint8_t side;      // 0: first half of its item, 1: second half
    miHalfLink* next;  // next half of the same ring (circular)
    NodePart* node;    // the node this half names
};

// One symmetric off-diagonal entry between a first and a second node. The
// first half names the first node and lies in the second node's ring; the
// second half names the second node and lies in the first node's ring.
struct miEdge {
    uintptr_t poolWord;  // reserved for the pool's free mark; 0 while live
    Complex value;
    miHalfLink half[2];

    // The item a half belongs to.
    static miEdge* Of(miHalfLink* link) {
        return reinterpret_cast<miEdge*>(reinterpret_cast<std::byte*>(link - link->side) -
                                         offsetof(miEdge, half));
    }
    // The other half of the same item.
    static miHalfLink* Opposite(miHalfLink* link) { return link + (link->side == 0 ? 1 : -1); }
};

// Coupling items in 2048-byte chunks.
using edge2pool = MemPoolT<miEdge>;

// A factor entry of an eliminated pivot: l = coupling / pivot and the
// neighbour it reaches. A pivot's entries follow one another in the factor
// pool in the order of its elimination; its `ringCount` tells how many there
// are. The node pointer comes first so that the pool's free mark never
// falls on a value's bits.
struct miEdge3 {
    NodePart* node;
    Complex value;
};

// A block's kept coupling between a boundary node and an interior node
// (miEdge4) or between two boundary nodes that are not consecutive along the
// block's boundary (miEdge5); the boundary nodes are the block's workspace
// records. Kept in arrays of the block, not in pools.
struct miEdge4 {
    EdgeNode* boundary;
    NodePart* other;
    Complex value;
};
struct miEdge5 {
    EdgeNode* boundary;
    EdgeNode* other;
    Complex value;
};

// The part every node record (vertex, chain node, block-interior node)
// begins with: what the elimination, the substitutions and the conductor
// integrals read. At 1M nodes nine in ten records are block-interior nodes,
// so what only the skeleton's nodes need lives in SkeletonNode, and the
// fields are ordered to leave no padding (112 bytes on a 64-bit host).
struct NodePart {
    Complex diagonal;   // after elimination: the reciprocal of the pivot
    Complex rightSide;  // assembled right-hand side
    Complex work;       // working value; the substitutions turn it into the solution in place
    // Next to the working value: the block products read both of every
    // boundary node, mostly from one cache line.
    uint16_t fixed = 0;      // nonzero: prescribed; never enters an elimination list
    uint16_t marks = 0;      // low four bits: elimination marks 1, 2, 4, 8
    uint16_t ringCount = 0;  // couplings in the ring; after elimination: factor entries
    float weight = 0.0f;     // share of the conductor of the block (chain nodes: first side)
    float x = 0.0f;          // axial coordinate in the axisymmetric class
    float y = 0.0f;          // radius in the axisymmetric class
    Complex scratch;         // elimination scratch (a neighbour's coupling with the pivot)
    miHalfLink* ring = nullptr;  // last half of the coupling ring; null when empty
    NodePart* prev = nullptr;    // place in an active or eliminated list
    NodePart* next = nullptr;

    static constexpr uint16_t kEliminationMarks = 0x000F;

    // An empty list: linked to itself.
    void MakeEmptyList() { prev = next = this; }
    bool ListEmpty() const { return next == this; }
};
static_assert(sizeof(void*) != 8 || sizeof(NodePart) == 112,
              "a block-interior node record grows the solve's memory by a megabyte per "
              "byte at 1M nodes");

// Mesh node strictly inside a block.
struct BlockNode : NodePart {};

// A node of the skeleton the iteration runs on (vertex, chain node, a
// block's workspace record): the operator's second diagonal and result.
struct SkeletonNode : NodePart {
    Complex secondDiagonal;  // the other diagonal of vertex and chain nodes
    Complex product;         // the iteration's operator result
};

// One node per model vertex.
struct VertexNode : SkeletonNode {
    uint16_t flags = 0;  // VertexNodeFlags
};

namespace VertexNodeFlags {
inline constexpr uint16_t kLive = 0x01;
inline constexpr uint16_t kPointSource = 0x02;
inline constexpr uint16_t kLinkedMember = 0x04;
inline constexpr uint16_t kMasterOrVisited = 0x08;
inline constexpr uint16_t kSlave = 0x10;
}  // namespace VertexNodeFlags

// Mesh node strictly inside a model edge.
struct EdgeNode : SkeletonNode {
    Complex preconditionerNext;  // preconditioner coupling to the next node of the chain
    Complex matrixNext;          // matrix coupling to the next node of the chain
    Complex startScaled;         // chain condensation: scaled coupling to the start vertex
    Complex nextScaled;          // chain condensation: scaled coupling to the next node
    float otherWeight = 0.0f;    // conductor share for the block on the edge's other side
};

// A model edge with its chain of mesh nodes, from its start vertex to its
// end vertex.
struct SolverEdge {
    uint16_t flags = 0;  // SolverEdgeFlags
    // Preconditioner coupling from the start vertex to the first chain node
    // (to the end vertex when the chain is empty); after CondenseChain the
    // condensed coupling between the two end vertices.
    Complex startPreconditioner;
    Complex startMatrix;  // matrix coupling from the start vertex to the first chain node
    // The chain's n records, from the start vertex's side to the end
    // vertex's. Empty until allocated.
    ArenaVector<EdgeNode> chain;
    VertexNode* endVertex = nullptr;
    VertexNode* startVertex = nullptr;

    // Allocates n chain nodes, each empty.
    void AllocateChain(uint16_t n);
    // Allocates n chain nodes and reads their coordinates from the model
    // stream (x, y: two little-endian floats each); every node is fixed when
    // the edge's value is prescribed (flag 2). A short read throws the
    // end-of-file file exception, a coordinate that is not a finite number
    // the bad-index archive exception; in the axisymmetric class a negative
    // radius throws message 3017 (SolverSpace::SolverMessageError).
    void ReadChain(CFile& modelFile, uint16_t n, bool axisymmetric);
    // ReadChain from the n records at `bytes` (8 n bytes, read by the
    // caller); `path` names the file in errors.
    void DecodeChain(const uint8_t* bytes, uint16_t n, bool axisymmetric, const std::string& path);
    uint16_t ChainCount() const { return static_cast<uint16_t>(chain.size()); }
    EdgeNode& Node(std::size_t i) { return chain[i]; }
    const EdgeNode& Node(std::size_t i) const { return chain[i]; }

    // Eliminates the chain's preconditioner (first diagonals and
    // preconditionerNext) onto the two end vertices: each chain node keeps
    // its reciprocal pivot in `diagonal` and its scaled couplings; the end
    // vertices' diagonals take the condensed terms and startPreconditioner
    // becomes the coupling between them. A chain without nodes keeps its
    // start coupling. A zero or non-finite pivot fails with message 3084.
    void CondenseChain();
    // CondenseChain's elimination of the chain's own nodes: what it would
    // take from the start and end vertices' diagonals is returned instead
    // (false, and nothing done, for a chain without nodes), so that the
    // chains of edges sharing a vertex can be condensed at once. The end
    // vertex's term comes first in CondenseChain.
    bool CondenseChainNodes(Complex& toStart, Complex& toEnd);
    // The two sweeps of a condensed chain on the working values: forward
    // (L, then D^-1) on the chain nodes, subtracting their share from the
    // end vertices; backward (L^T) once the end vertices hold their
    // solution. Edges with flags 8 (periodic) or 0x80 (equal potential) are
    // not swept.
    void ForwardChain();
    // ForwardChain's sweep of the chain's own nodes: what it would take from
    // the start and end vertices' working values is returned instead (false,
    // and nothing swept, when the chain has no sweep), so that the chains of
    // edges sharing a vertex can be swept at once.
    bool ForwardChainNodes(Complex& fromStart, Complex& fromEnd);
    void BackwardChain();
};

namespace SolverEdgeFlags {
inline constexpr uint16_t kLive = 0x01;
inline constexpr uint16_t kPrescribed = 0x02;
inline constexpr uint16_t kPeriodic = 0x08;
inline constexpr uint16_t kOddPeriodic = 0x10;  // with kPeriodic: the odd pair's edges
inline constexpr uint16_t kEqualPotential = 0x80;
}  // namespace SolverEdgeFlags

}  // namespace SolverSpaceEddy
