#pragma once
// The records of the scalar-potential solvers.
//
// The solvers keep no global matrix: every unknown is a node record
// (SolverVertex on a model vertex, SolverEdgeNode inside a model edge, a bare
// SolverUnknown inside a model area), and the off-diagonal entries live in
// pooled coupling items (miEdge) linked into rings of half-links that hang on
// the unknowns, or in plain fields for the couplings along model edges. Rings
// and lists are intrusive pointers inside the records; nothing here allocates
// per entry.
//
// One record layout serves both families: the nonlinear family keeps the
// unknown's value in `value`, the linear family keeps it in `work` and leaves
// `value` unused. The records are plain data (trivially copyable where they
// are copied as a whole: node records, tips); the pooled items are
// zero-filled by their pool and never constructed.
//
// Flag words and their bits are listed with each record; the constants are
// in the namespaces below the records.
//
// Memory layout for the iteration: `SolverUnknown` keeps the fields every product and step reads
// (`areaWeight`/`workFlags`/`degree`, `ringPrev`, `ringNext`, `diagonal`, `rightSide`, `work`) as
// one 48-byte run at the end of its 96 bytes (no padding), and `SolverSkeletonUnknown` starts with
// `product`, `residual`, `previousResidual`, `previousIterate` (then `fixed`, `secondDiagonal`: no
// tail padding), so a skeleton record's iteration fields are contiguous and a gather's `work` and
// the scatter's `product` share a cache line. `ForEachAppended` (coupling_pools.h) reads a pool
// that is only appended to (the factor and split couplings of a block) as plain arrays chunk by
// chunk, falling back to the general walk when an item was freed; `SparseElimination::Substitute`
// takes an unknown's factor entries straight from the chunk when they lie in it. Arithmetic and
// its order are unchanged: results are bit for bit the same.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/chunk_arena.h"
#include "base/material_curve.h"
#include "base/mem_pool.h"
#include "data/readonly_item.h"

class CircuitBranch;

namespace SolverSpace {

struct SolverUnknown;
struct SolverVertex;
struct SolverEdge;
struct SolverBlock;
struct BlockData;
struct EdgeData;
struct VertexData;

// ---------------------------------------------------------------------------
// Coupling items.

// One half of a coupling item, sitting in the ring of one of its two
// unknowns and pointing to the other.
struct miHalfLink {
    uint8_t side;            // 0: first half of its item, 1: second half
    miHalfLink* next;        // next half-link of the same ring (circular)
    SolverUnknown* unknown;  // the other unknown of the coupling
};

// A coupling item: one symmetric off-diagonal entry between unknowns X and
// Y. The first half (side 0) sits in X's ring and points to Y, the second
// (side 1) sits in Y's ring and points to X.
struct miEdge {
    // Reserved for the pool: bit 0 marks a free item. Always 0 while live;
    // the solver never writes it.
    uintptr_t poolWord;
    double value;
    miHalfLink half[2];

    // The item a half-link belongs to.
    static miEdge* Of(miHalfLink* link) {
        return reinterpret_cast<miEdge*>(reinterpret_cast<std::byte*>(link - link->side) -
                                         offsetof(miEdge, half));
    }
    // The other half of the same item.
    static miHalfLink* Opposite(miHalfLink* link) { return link + (link->side == 0 ? 1 : -1); }
};

// The pool of coupling items (chunks of 2048 bytes).
using edge2pool = MemPoolT<miEdge>;

// A factor entry of an eliminated unknown: the coupling divided by the pivot
// and the unknown the pivot's column reaches. Entries follow one another in
// elimination order; the unknown's `degree` says how many are its own.
struct miEdge3 {
    double multiplier;
    SolverUnknown* target;
};

struct SolverEdgeNode;

// Interior-boundary coupling of a block after its assembly.
struct miEdge4 {
    double value;
    SolverEdgeNode* boundary;  // a boundary copy of the block
    SolverUnknown* interior;   // an interior unknown of the block
};

// Boundary-boundary coupling across a block (not along one model edge).
struct miEdge5 {
    double value;
    SolverEdgeNode* first;   // a boundary copy
    SolverEdgeNode* second;  // another boundary copy
};

// ---------------------------------------------------------------------------
// Node records.

// One unknown of the system; the head of every node record. The interior
// nodes of a block are bare SolverUnknowns.
//
// Field order follows use, not meaning: the fields the steps of every
// conjugate-gradient iteration read (the substitutions walk ringNext /
// ringPrev and read degree, diagonal and work; the products and the
// iteration read rightSide and work) form one run of 48 bytes at the end of
// the head, so that a skeleton record's own iteration fields follow them
// directly; the fields of the other phases (time stepping, the outer
// iteration, the nonlinear family, assembly and factorization) come first.
// The record is 96 bytes with no padding. Nothing depends on these offsets:
// files are written field by field.
struct SolverUnknown {
    // --- Used outside the iteration.
    double previousValue;      // value at the last accepted step (or imported initial value)
    double rate;               // time rate of the last accepted step
    double savedRightSide;     // copy of the right side taken by the outer iteration
    double value;              // the nonlinear family's value; unused by the linear family
    float x, y;                // coordinates; y is the radius in axisymmetric problems
    miHalfLink* couplingTail;  // last half-link of the coupling ring; null when empty
    // --- Used by every iteration.
    float areaWeight;         // share in the area of its conductor block on the current side
    uint16_t workFlags;       // elimination marks, bits 1, 2, 4 and 8
    uint16_t degree;          // half-links in the ring; after elimination its factor entries
    SolverUnknown* ringPrev;  // node ring (active ring, eliminated list); a slave's master
    SolverUnknown* ringNext;
    double diagonal;   // operator diagonal (skeleton: preconditioner diagonal after the swap)
    double rightSide;  // assembled right side; on the skeleton later the CG iterate
    double work;       // work value; the linear family's value of the unknown

    // Marks of workFlags that a factorization uses; cleared before each.
    static constexpr uint16_t kEliminationMarks = 0x000F;

    // Empty node ring: linked to itself, no couplings, degree 0.
    void MakeEmptyRing() {
        ringPrev = ringNext = this;
        couplingTail = nullptr;
        degree = 0;
    }
    // Whether this sentinel's node ring is empty.
    bool RingEmpty() const { return ringNext == this; }
};
static_assert(sizeof(void*) != 8 || sizeof(SolverUnknown) == 96,
              "the head of a node record keeps its 96 bytes without padding");

// The part of a skeleton unknown (vertex or edge node) that the conjugate
// gradients and the preconditioner use, directly after the head. A boundary
// copy of a vertex takes the head and this extension.
// Its fields follow the head's iteration fields, the ones every product and
// step touches first. It ends with a double: no tail padding that a derived
// record's fields could occupy and a copy of this part could overwrite.
struct SolverSkeletonUnknown : SolverUnknown {
    double product;
    double residual;
    double previousResidual;
    double previousIterate;
    uint16_t fixed;         // nonzero: value prescribed; the solve gives no correction
    double secondDiagonal;  // preconditioner diagonal (operator diagonal after the swap)
};
static_assert(sizeof(void*) != 8 || sizeof(SolverSkeletonUnknown) == 144,
              "the extension of a skeleton record has no tail padding");

// Inner mesh node of a model edge.
struct SolverEdgeNode : SolverSkeletonUnknown {
    double startMultiplier;     // chain fill with the edge's start vertex
    double nextCouplingApprox;  // preconditioner coupling with the next node along the edge
    double nextCouplingTrue;    // operator coupling with the next node along the edge
    float otherAreaWeight;      // areaWeight for the block on the edge's other side
};

struct SolverTip;

// One node per model vertex.
struct SolverVertex : SolverSkeletonUnknown {
    uint16_t flags;       // VertexFlags
    SolverTip* firstTip;  // first tip of the ring leaving the vertex (after binding: first active)
    uint16_t labelIndex;  // the model's label index until binding; 0xFFFF none
    VertexData* vertexData;  // after binding: its label data, or null
};

namespace VertexFlags {
inline constexpr uint16_t kActive = 0x01;         // an active edge leaves it
inline constexpr uint16_t kPointSource = 0x02;    // its vertex data carry a source
inline constexpr uint16_t kFloatingEnd = 0x04;    // end of a floating edge
inline constexpr uint16_t kEquipotential = 0x08;  // equipotential mark (representative)
inline constexpr uint16_t kPeriodicSlave = 0x10;
inline constexpr uint16_t kConstructorClears = 0x1F;
}  // namespace VertexFlags

// One end of a model edge, seen from the vertex it leaves. A tip is one of
// the two tips of its SolverEdge; its twin is the other.
struct SolverTip {
    uint8_t side;             // 0 or 1: which end of its edge
    SolverTip* next;          // next tip in the ring around the vertex it leaves
    SolverVertex* farVertex;  // the vertex at the edge's other end
    SolverBlock* block;       // the block on this tip's side, or null
    float areaWeight;         // the left vertex's weight in that block

    inline SolverTip* Twin();
    inline const SolverTip* Twin() const;
    inline SolverEdge* Edge();
    inline const SolverEdge* Edge() const;
    // The vertex this tip leaves (the twin's far vertex).
    SolverVertex* Vertex() { return Twin()->farVertex; }
};

// One per model edge.
struct SolverEdge {
    uint16_t flags;
    double startCouplingApprox;  // start vertex with the first inner node (or end vertex);
                                 // on a floating edge: holds the shared unknown (see SharedUnknown)
    double startCouplingTrue;
    uint16_t innerCount;
    // innerCount records, no more: the edge's assembly keeps its copies of
    // the end vertices on its own stack. Null until the first assembly pass
    // allocates them; an edge without inner nodes then holds an empty
    // (non-null) array, so that null still means "not assembled".
    ChunkArena::Array<SolverEdgeNode> innerNodes;
    uint16_t labelIndex;  // the model's label index until binding; 0xFFFF none
    EdgeData* edgeData;   // after binding: its label data, or null
    SolverTip tip[2];     // end 0 (leaves the start vertex), end 1 (leaves the end vertex)
    // The unknown shared by all inner nodes of a floating edge (the merged
    // equipotential representative); kept apart from the coupling fields so
    // that no value is reinterpreted as a pointer.
    SolverVertex* sharedUnknown;

    SolverEdge();

    // Inner node i (0 .. innerCount - 1).
    SolverEdgeNode& Inner(int i) { return innerNodes[static_cast<std::size_t>(i)]; }
    const SolverEdgeNode& Inner(int i) const { return innerNodes[static_cast<std::size_t>(i)]; }
    SolverVertex* StartVertex() const { return tip[1].farVertex; }
    SolverVertex* EndVertex() const { return tip[0].farVertex; }
    // Allocates innerCount zeroed records (keeps existing ones).
    void AllocateInnerNodes();

    // Chain elimination of the preconditioner along the edge and its two
    // substitutions (sparse elimination).
    void FactorizeChain();
    // FactorizeChain's work on the inner nodes alone: what it would subtract
    // from the start vertex's diagonal and add to the end vertex's is
    // returned instead (false, and nothing changed, when the edge has no
    // chain), so that the chains of edges sharing a vertex can be factorized
    // at once and their vertex terms added afterwards in edge order.
    bool FactorizeChainNodes(double& fromStart, double& toEnd);
    void ChainForward();
    // ChainForward's sweep over the inner nodes alone: what it would take
    // from the start and end vertices' work is returned instead (false, and
    // nothing swept, when the edge has no chain to sweep), so that sweeps of
    // edges sharing a vertex can run at once.
    bool ChainForwardNodes(double& fromStart, double& fromEnd);
    void ChainBackward();
    // Sum of rightSide squared over the inner nodes (nonlinear family).
    double ChainNorm() const;
};

namespace EdgeFlags {
inline constexpr uint16_t kActive = 0x01;
inline constexpr uint16_t kPrescribed = 0x02;
inline constexpr uint16_t kSurfaceSource = 0x04;
inline constexpr uint16_t kPeriodic = 0x08;
inline constexpr uint16_t kOddPeriodic = 0x10;
inline constexpr uint16_t kConvection = 0x20;  // convection or radiation
inline constexpr uint16_t kStraight = 0x40;
inline constexpr uint16_t kFloating = 0x80;
inline constexpr uint16_t kVisited = 0x100;
inline constexpr uint16_t kConstructorClears = 0x1FF;
}  // namespace EdgeFlags

inline SolverTip* SolverTip::Twin() { return side == 0 ? this + 1 : this - 1; }
inline const SolverTip* SolverTip::Twin() const { return side == 0 ? this + 1 : this - 1; }
inline SolverEdge* SolverTip::Edge() {
    return reinterpret_cast<SolverEdge*>(reinterpret_cast<std::byte*>(this - side) -
                                         offsetof(SolverEdge, tip));
}
inline const SolverEdge* SolverTip::Edge() const {
    return reinterpret_cast<const SolverEdge*>(reinterpret_cast<const std::byte*>(this - side) -
                                               offsetof(SolverEdge, tip));
}

struct ConductorRecord;

// One per model area.
struct SolverBlock {
    uint16_t flags;  // BlockFlags
    uint16_t interiorCount;
    uint16_t meshEdgeCount;
    uint16_t boundaryCount;
    SolverTip* firstTip;             // first tip of the boundary loop, or null
    uint16_t labelIndex;             // the model's label index until binding; 0xFFFF none
    BlockData* blockData;            // after binding: its label data, or null
    SolverEdgeNode* boundaryCopies;  // into the solver's shared scratch array
    ChunkArena::Array<SolverUnknown> interiorNodes;
    edge2pool couplings;              // assembly couplings (miEdge)
    MemPoolT<miEdge3> factorEntries;  // factor of the interior
    MemPoolT<miEdge4> interiorBoundary;
    MemPoolT<miEdge5> boundaryBoundary;
    SolverUnknown activeRing;      // sentinel of the active ring (elimination)
    SolverUnknown eliminatedList;  // sentinel of the eliminated list
    SolverBlock* outer;            // the enclosing area's block, or null
    ConductorRecord* conductor;    // its conductor record, or null
    // The interior's factor and its couplings with the boundary copies laid
    // out again for the iteration (BuildCompactInterior), null when not laid
    // out: the values as doubles (reciprocal pivots, factor multipliers,
    // interior-boundary couplings, boundary-boundary couplings), then 16-bit
    // indices (the interior unknown at each place, each pivot's entry count,
    // the entries' targets, the interior-boundary pairs, the
    // boundary-boundary pairs). An interior unknown is named by its place:
    // the pivots in elimination order, then the unknowns not eliminated; a
    // copy by its place from boundaryCopies.
    ChunkArena::Array<double> compact;
    uint32_t compactPivots = 0;
    uint32_t compactEntries = 0;
    uint32_t compactInteriorBoundary = 0;
    uint32_t compactBoundaryBoundary = 0;

    // Flags clear, no interior, no outer area, no conductor, the four pools
    // with 2048-byte chunks, both sentinels empty rings.
    SolverBlock();
    SolverBlock(const SolverBlock&) = delete;
    SolverBlock& operator=(const SolverBlock&) = delete;

    // Allocates interiorCount zeroed interior unknowns (keeps existing ones).
    void AllocateInteriorNodes();

    // --- Coupling storage (coupling_pools.cpp) ---
    // Unlinks both halves of `item` from their rings and frees it to
    // `couplings`. An owner whose ring held only that half gets a null tail;
    // otherwise its tail becomes the removed half's successor. Degrees are
    // not changed.
    void RemoveCoupling(miEdge* item);
    // Fills the boundary copies in loop order and allocates one boundary
    // segment item per copy (copy i to copy i + 1), whose first half becomes
    // the copy's coupling tail. With kCleared the copies' sums (diagonals,
    // right side, chain couplings) start from 0 instead of the skeleton's,
    // for AddOutBoundary; the rest is copied either way.
    enum class BoundarySums { kTaken, kCleared };
    void CopyInBoundary(BoundarySums sums = BoundarySums::kTaken);
    // Writes the copies back into the skeleton records.
    void CopyOutBoundary();
    // Adds the copies' sums (copied in kCleared) to the skeleton records and
    // writes back the block's own area weights; no other field is written,
    // so blocks copied in before an earlier block's sums arrive lose nothing.
    // A record that the loop passes twice gets both parts. Fixed vertices and
    // the nodes of prescribed edges take nothing, as in CopyOutBoundary.
    void AddOutBoundary();
    // Turns the remaining couplings of the copies into miEdge4 / miEdge5
    // records, frees their items and links the interior unknowns into the
    // active ring with their degrees.
    void SplitCouplings();
    // Copies the skeleton's work into the copies and clears their products
    // (solve).
    void GatherBoundary();
    // Adds the copies' products to the skeleton (solve): a record that the
    // loop passes twice gets both parts.
    void ScatterBoundary();
    // --- Boundary assembly, elimination ---
    void DropFixedBoundaryCouplings();
    void FactorizeInterior();
    // Solves the interior's system in place on its unknowns' `work`.
    void SolveInterior();
    // Lays out `compact` from the factor, interiorBoundary and
    // boundaryBoundary as they stand (after FactorizeInterior) and gives
    // those three pools' chunks back: from then on the block's solves and
    // products read the layout alone, with the same numbers in the same
    // order. Leaves everything as it was, and answers false, when they do
    // not fit the layout: an entry or coupling naming an unknown outside the
    // interior or a copy outside the block's, or a factor that does not
    // match its counts.
    bool BuildCompactInterior();
    bool HasCompactInterior() const { return compact != nullptr; }
    // Asks the cache for the first lines of each part of the layout that an
    // operator product reads (the hardware follows each part from there). A
    // hint only: it changes no value.
    void PrefetchCompactParts() const;
    // Each interior unknown's work less its couplings times the copies'
    // work.
    void SubtractBoundaryFromInterior();
    // Each copy's product less its couplings times the interior's work.
    void ApplyInteriorToBoundary();
    // Each copy's product plus its boundary-boundary couplings times the
    // other copies' work.
    void ApplyBoundaryCouplings();
    // The operator product of the interior on the copies (a block with its
    // layout): with the copies' work gathered and products 0, adds to the
    // copies' products what zeroing the interior's work, adding the
    // interior-boundary couplings, SolveInterior, ApplyInteriorToBoundary
    // and ApplyBoundaryCouplings add, in the same order with the same
    // numbers. The interior's values stay in `scratch` (interiorCount
    // values), not in its records.
    void CompactOperatorProduct(double* scratch) const;
    // The same with the copies' values in arrays of the caller's, by the
    // copies' places: `copyWork` for their work, `copyProduct` for the
    // products it adds to (the same numbers in the same order). The copies'
    // records are not read or written.
    void CompactOperatorProduct(const double* copyWork, double* copyProduct, double* scratch) const;
    // Sum of rightSide squared over the interior unknowns (nonlinear family).
    double InteriorNorm() const;
};

// The solver's blocks, one per model area, in the arena: made in chunks of
// blocks, on the worker pool when asked (their records' fresh pages are
// most of what making them costs, and are cleared where they are first
// touched). Move-only, empty when default-made.
class SolverBlocks {
  public:
    SolverBlocks() noexcept = default;
    SolverBlocks(SolverBlocks&& other) noexcept;
    SolverBlocks& operator=(SolverBlocks&& other) noexcept;
    SolverBlocks(const SolverBlocks&) = delete;
    SolverBlocks& operator=(const SolverBlocks&) = delete;
    ~SolverBlocks() { reset(); }

    // `count` blocks as SolverBlock() makes them; on the pool when
    // `parallel`. A failure leaves nothing behind.
    static SolverBlocks Make(std::size_t count, bool parallel);

    SolverBlock* get() const noexcept { return m_items; }
    std::size_t size() const noexcept { return m_count; }
    SolverBlock& operator[](std::size_t i) const noexcept { return m_items[i]; }
    void reset() noexcept;

  private:
    SolverBlock* m_items = nullptr;
    std::size_t m_count = 0;
};

namespace BlockFlags {
inline constexpr uint16_t kActive = 0x01;
inline constexpr uint16_t kSource = 0x02;
inline constexpr uint16_t kMagnet = 0x04;
inline constexpr uint16_t kPolarAxes = 0x10;
inline constexpr uint16_t kTotalCurrent = 0x20;       // one conductor of all blocks of the label
inline constexpr uint16_t kPrescribedCurrent = 0x40;  // conductor in a transient or circuit solve
inline constexpr uint16_t kSeriesConductor = 0x80;    // one conductor per block, in series
inline constexpr uint16_t kSourceByRadius = 0x100;
inline constexpr uint16_t kConstructorClears = 0x1FF;
}  // namespace BlockFlags

// ---------------------------------------------------------------------------
// Labels and label data.

// One per model label; freed once the label data are bound.
struct SolverLabel {
    uint16_t kinds;  // SolverLabel::kVertex, kEdge, kBlock
    uint16_t vertexIndex = 0xFFFF;
    uint16_t edgeIndex = 0xFFFF;
    uint16_t blockIndex = 0xFFFF;
    char name[17] = {};

    static constexpr uint16_t kVertex = 0x01;
    static constexpr uint16_t kEdge = 0x02;
    static constexpr uint16_t kBlock = 0x04;
    static constexpr uint16_t kNone = 0xFFFF;
};

// Material, source and conductor data of a block label.
struct BlockData {
    uint16_t flags;
    float materialX;  // principal material values (current flow: the conductivities)
    float materialY;
    float conductivity;        // sigma (transient magnetics)
    double seriesSum;          // work sum of the outer iteration
    double inverseSectionSum;  // sum of reciprocal conductor sections
    char name[17];
    DataAreaSourceRO sourceItem;  // source density or total current
    float coerciveForce[2];       // permanent magnet
    float capacityFactor;         // c1: specific heat (1.0 with a conductivity)
    float capacity;               // c2: density
    double accumulator;           // work field of the assembly
    MaterialCurve materialCurve;  // nonlinear family only
    MaterialCurve capacityCurve;  // nonlinear family only

    // Flags and numbers 0, empty name, source item code 65 with factor 1.0,
    // empty curves.
    BlockData();
};

namespace BlockDataFlags {
inline constexpr uint16_t kMaterial = 0x001;
inline constexpr uint16_t kSource = 0x002;
inline constexpr uint16_t kMagnet = 0x004;
inline constexpr uint16_t kMaterialCurve = 0x008;
inline constexpr uint16_t kValueDependentSource = 0x010;
inline constexpr uint16_t kCapacityCurve = 0x020;
inline constexpr uint16_t kPolarAxes = 0x080;
inline constexpr uint16_t kTotalCurrent = 0x100;
inline constexpr uint16_t kPrescribedCurrent = 0x200;
inline constexpr uint16_t kSeriesConductor = 0x400;
inline constexpr uint16_t kSourceByRadius = 0x800;
inline constexpr uint16_t kConstructorClears = 0xFFF;
}  // namespace BlockDataFlags

// Boundary conditions of an edge label.
struct EdgeData {
    uint16_t flags;
    DataItemLinearRO valueItem;          // prescribed value
    DataItemSingleRO<float> sourceItem;  // surface source
    DataEdgeThirdRO convectionItem;      // convection
    DataEdgeRadRO radiationItem;         // radiation

    EdgeData();
    // Gives the time to every item that may depend on it, both coordinates
    // unset.
    void SetTime(double time);
};

namespace EdgeDataFlags {
inline constexpr uint16_t kPrescribed = 0x01;
inline constexpr uint16_t kSurfaceSource = 0x02;
inline constexpr uint16_t kPeriodic = 0x04;
inline constexpr uint16_t kOddPeriodic = 0x08;
inline constexpr uint16_t kConvection = 0x10;
inline constexpr uint16_t kFloating = 0x20;
// Radiation: only the nonlinear family can solve it.
inline constexpr uint16_t kRadiation = 0x40;
}  // namespace EdgeDataFlags

// Prescribed value and point source of a vertex label.
struct VertexData {
    uint16_t flags;
    DataItemSingleRO<float> valueItem;   // prescribed value
    DataItemSingleRO<float> sourceItem;  // point source

    VertexData();
};

namespace VertexDataFlags {
inline constexpr uint16_t kPrescribed = 0x01;
inline constexpr uint16_t kPointSource = 0x02;
}  // namespace VertexDataFlags

// One conductor with a constrained total current (fields only; the outer
// iteration fills and uses them).
struct ConductorRecord {
    uint16_t flags = 0;          // bit 0 current prescribed, bit 1 member of a series loop
    BlockData* label = nullptr;  // the label's block data
    double section = 0;          // sum of the area weights of its nodes
    double sourceCurrent = 0;
    double previousSource = 0;
    double direction = 0;
    double previousDirection = 0;
    double response = 0;
    CircuitBranch* branch = nullptr;  // bound circuit branch, or null

    static constexpr uint16_t kPrescribed = 0x01;
    static constexpr uint16_t kSeries = 0x02;
    bool IsActive() const { return (flags & (kPrescribed | kSeries)) != 0; }
};

}  // namespace SolverSpace
