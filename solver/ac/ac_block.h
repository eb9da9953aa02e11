#pragma once
// A block (model area) of the AC solver: its mesh linked into coupling
// rings, its element assembly, and the static condensation of its interior
// nodes.
//
// The block's boundary is handled in a shared workspace: an array of
// EdgeNode records into which LoadWorkspace copies the block's boundary
// nodes (vertices and edge chains) in the order of its boundary loop, so
// that the whole boundary is one closed chain: record k is boundary node k
// of the area's mesh, and its matrixNext / preconditionerNext are its
// couplings to record k + 1 (the last to record 0). StoreWorkspace adds what
// the assembly put into the records back to the vertices and edges.
//
// Per block, in this order:
//   LoadWorkspace, ReadMesh (the mesh records from the model stream, decoded
//   by ModelSpace::AreaMeshReader, which checks every index and ring, then
//   LinkMesh), Assemble, ApplyFixedNeighbours, StoreWorkspace,
//   SplitCouplings, FactorInterior.
// Imported values (linked problems) are not read here.
// Afterwards the block keeps its interior factor and the kept couplings
// between its boundary records and its interior nodes (miEdge4) or between
// two of its boundary records that are not consecutive (miEdge5); those
// name workspace records, which hold the block's boundary again whenever
// LoadWorkspace has run for it.
//
// What a block keeps is stored in arrays of exactly its size: at 1M nodes
// the solve keeps 16,000 blocks of some 60 interior nodes, and a pool's
// 2 KiB chunks would leave a partly used chunk per block and kind (a
// quarter of the kept couplings' memory, nearly all of the few
// boundary-boundary couplings'). The elimination itself works in pools
// whose chunks go back to the arena for the next block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/chunk_arena.h"
#include "solver/ac/ac_element_terms.h"
#include "solver/ac/ac_records.h"

class CFile;

namespace ModelSpace {
class AreaMeshReader;
struct AreaMeshCounts;
}  // namespace ModelSpace

namespace SolverSpaceEddy {

// What the assembly of one block needs besides its mesh.
struct AcBlockTerms {
    AcElementClass cls;
    AcBlockMaterial material;
    // The block's source density (BlockSourceDensity); when `sourceAt` is
    // set the density is instead evaluated at the middle of every mesh edge.
    Complex sourceDensity;
    std::function<Complex(double x, double y)> sourceAt;
    bool conductorWeights = false;    // block flags 0x40 or 0x80: build the nodes' weights
    double* conductorArea = nullptr;  // block flag 0x40: the conductor's area gains the weights
};

// One entry of a block's boundary loop: an edge and the direction in which
// the loop runs along it, with the conductor weight of the edge's first
// vertex in loop direction for this block.
struct LoopEntry {
    SolverEdge* edge = nullptr;
    bool along = true;  // the loop runs from the edge's start vertex to its end vertex
    float weight = 0.0f;
};

class SolverBlock {
  public:
    SolverBlock();
    SolverBlock(const SolverBlock&) = delete;
    SolverBlock& operator=(const SolverBlock&) = delete;

    // A solve makes one block per model area, each with its pools' heads:
    // from the chunk arena they share huge pages instead of faulting in the
    // heap a 4 KiB page at a time.
    static void* operator new(std::size_t bytes) { return ChunkArena::Allocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept {
        ChunkArena::Free(block, bytes);
    }

    uint16_t flags = 0;               // AcBlockFlags
    std::size_t workspaceOffset = 0;  // its first record in the solver's workspace
    ArenaVector<LoopEntry> loop;      // the boundary loop, in loop order
    ArenaVector<BlockNode> interior;  // the mesh nodes strictly inside the block

    // Number of workspace records the block's boundary takes: one per loop
    // entry plus the edge's chain nodes.
    std::size_t BoundaryCount() const;

    // Copies the boundary into `workspace` (at least BoundaryCount()
    // records): per loop entry the edge's first vertex in loop direction,
    // then its chain nodes in loop order. Each record keeps the node's
    // coordinates, working value (the prescribed value of a fixed node) and
    // fixed mark; its diagonals, right-hand side, couplings to the next
    // record and weight start at 0 and collect what this block adds.
    void LoadWorkspace(EdgeNode* workspace, std::size_t capacity);
    // The products' form of LoadWorkspace: each record takes only its
    // node's working value (0 for a fixed node, so that nothing prescribed
    // enters a product) and fixed mark, and a product of 0. The other fields
    // keep what they hold, which the block's products, interior solves and
    // StoreBlockProducts never read; rewriting whole records for every
    // product of a threaded solve streamed a hundred megabytes a step.
    void LoadWorkingValues(EdgeNode* workspace, std::size_t capacity);
    // Adds the records' collections back: to the vertices (unless fixed),
    // to the chain nodes (a chain node's weight for the side the loop runs
    // along, its other weight when the loop runs against the edge), to the
    // edges' couplings (shifted back by one node where the loop runs against
    // the edge) and the vertices' weights to the loop entries. A node that
    // the loop passes twice keeps both contributions.
    void StoreWorkspace();

    // Links the mesh that `mesh` decoded (its boundary count must equal
    // BoundaryCount() of the loaded workspace, else the model is refused as
    // a bad index): one coupling item per mesh edge, the boundary segments
    // first (item k joins records k and k + 1), its halves linked into the
    // rings the file stores; the interior nodes with their coordinates.
    void LinkMesh(const ModelSpace::AreaMeshReader& mesh);
    // Reads the block's mesh records (as many bytes as `counts` ask for)
    // from the model stream, decodes them with `reader` (every count, index
    // and ring checked; `areaIndex` names the area in errors) and links
    // them. A short read throws the end-of-file file exception.
    void ReadMesh(CFile& modelFile, const ModelSpace::AreaMeshCounts& counts,
                  ModelSpace::AreaMeshReader& reader, int64_t areaIndex);
    // The first half of ReadMesh: the records read and checked into
    // `reader`, which LinkMesh takes later (on another thread, for a solve
    // on threads).
    void ReadMeshRecords(CFile& modelFile, const ModelSpace::AreaMeshCounts& counts,
                         ModelSpace::AreaMeshReader& reader, int64_t areaIndex);

    // The element terms of every mesh edge: a boundary segment (one
    // triangle inside the block, the third corner from the ring successor of
    // the item's second half) writes the chain couplings of its first
    // record and both preconditioner diagonals; every other item (the third
    // corners from the ring successors of both halves) its value.
    void Assemble(const AcBlockTerms& terms);

    // Moves the couplings of every fixed workspace record into its
    // neighbours' right-hand sides (value x the record's working value) and
    // clears them.
    void ApplyFixedNeighbours();

    // Frees the boundary segments' items, turns every other coupling of a
    // boundary record that is not fixed into a kept coupling (miEdge4 to an
    // interior node, miEdge5 to a boundary record that is not fixed; to a
    // fixed node it is dropped) and frees it; then puts the interior nodes
    // into the active list with clear marks and counted rings.
    void SplitCouplings();
    // Factors the interior (minimum-degree LDL^T), keeps the factor's
    // entries in elimination order as multipliers and interior indices, and
    // frees the chunks of the working pools. An entry that reaches a node
    // outside the interior fails with kMsgBrokenFactor.
    void FactorInterior();
    // Forward and backward substitution on the interior nodes' working
    // values (the arithmetic and its order those of SubstituteFactor).
    void SubstituteInterior();

    EdgeNode* Workspace() const { return m_workspace; }
    // Entries of the interior factor.
    std::size_t FactorCount() const { return m_factorValues.size(); }
    const ArenaVector<miEdge4>& InteriorBoundary() const { return m_interiorBoundary; }
    const ArenaVector<miEdge5>& BoundaryBoundary() const { return m_boundaryBoundary; }
    const NodePart& Eliminated() const { return m_eliminated; }
    // The coupling items of the linked mesh in mesh-edge order (until
    // SplitCouplings frees them).
    const ArenaVector<miEdge*>& Items() const { return m_items; }

  private:
    template <class Load>
    void LoadBoundary(EdgeNode* workspace, std::size_t capacity, Load load);
    bool IsInterior(const NodePart* node) const;

    EdgeNode* m_workspace = nullptr;
    std::size_t m_boundary = 0;
    edge2pool m_couplings;
    // The factor: per pivot of the eliminated list its ringCount entries,
    // each a multiplier and the index of the interior node it reaches.
    ArenaVector<Complex> m_factorValues;
    ArenaVector<uint16_t> m_factorTargets;
    ArenaVector<miEdge4> m_interiorBoundary;
    ArenaVector<miEdge5> m_boundaryBoundary;
    NodePart m_active;
    NodePart m_eliminated;
    ArenaVector<miEdge*> m_items;
};

}  // namespace SolverSpaceEddy
