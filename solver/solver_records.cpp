/*
 * Sets the starting state of the solver's records and manages the arena memory behind them. Edges
 * and blocks are constructed first with no node arrays; these are allocated later, once the inner
 * or interior count is known, and a second request keeps what is there. The blocks of a model
 * share one arena array with a single owner, which is built chunk by chunk, can be handed on by
 * move, and is destroyed and freed as a whole.
 */
#include "solver/solver_records.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "solver/parallel_chunks.h"

namespace SolverSpace {

namespace {
constexpr unsigned kChunk = MemPool::kDefaultChunkSize;  // 2048 bytes
}  // namespace

SolverEdge::SolverEdge()
    : flags(0),
      startCouplingApprox(0),
      startCouplingTrue(0),
      innerCount(0),
      labelIndex(SolverLabel::kNone),
      edgeData(nullptr),
      tip{},
      sharedUnknown(nullptr) {
    // Twin and Edge compute addresses from side, so each tip must hold its own array index: with 0
    // in tip[1], Twin would step past the end of the array.
    tip[0].side = 0;
    tip[1].side = 1;
}

void SolverEdge::AllocateInnerNodes() {
    // innerCount must be final before the first call, since an existing array is never resized.
    if (innerNodes != nullptr) return;
    // Value-initialised: every field zero.
    innerNodes = ChunkArena::MakeArray<SolverEdgeNode>(std::size_t{innerCount} + 2);
}

SolverBlock::SolverBlock()
    : flags(0),
      interiorCount(0),
      meshEdgeCount(0),
      boundaryCount(0),
      firstTip(nullptr),
      labelIndex(SolverLabel::kNone),
      blockData(nullptr),
      boundaryCopies(nullptr),
      couplings(kChunk),
      factorEntries(kChunk),
      interiorBoundary(kChunk),
      boundaryBoundary(kChunk),
      activeRing{},
      eliminatedList{},
      outer(nullptr),
      conductor(nullptr) {
    // Zeroed links are not an empty ring: RingEmpty compares ringNext with the sentinel's own
    // address. A block therefore cannot be copied bytewise to another place.
    activeRing.MakeEmptyRing();
    eliminatedList.MakeEmptyRing();
}

// Only the array pointer changes hands, so the blocks stay put and pointers to them or to their
// ring sentinels remain valid.
SolverBlocks::SolverBlocks(SolverBlocks&& other) noexcept
    : m_items(other.m_items), m_count(other.m_count) {
    other.m_items = nullptr;
    other.m_count = 0;
}

SolverBlocks& SolverBlocks::operator=(SolverBlocks&& other) noexcept {
    if (this != &other) {
        reset();
        m_items = other.m_items;
        m_count = other.m_count;
        other.m_items = nullptr;
        other.m_count = 0;
    }
    return *this;
}

void SolverBlocks::reset() noexcept {
    if (m_items == nullptr) return;
    std::destroy_n(m_items, m_count);
    ChunkArena::Free(m_items, m_count * sizeof(SolverBlock));
    m_items = nullptr;
    m_count = 0;
}

SolverBlocks SolverBlocks::Make(std::size_t count, bool parallel) {
    static_assert(alignof(SolverBlock) <= ChunkArena::kArenaAlignment,
                  "arena blocks are 64-byte aligned");
    SolverBlocks made;
    if (count == 0) return made;
    auto* const items =
        static_cast<SolverBlock*>(ChunkArena::Allocate(count * sizeof(SolverBlock)));
    constexpr int64_t kBlockChunk = 512;
    const auto n = static_cast<int64_t>(count);
    // One char per chunk lets tasks set their marks concurrently; the packed bits of vector<bool>
    // would race.
    const int64_t chunks = ChunkCount(n, kBlockChunk);
    // Which chunks were made whole, so that a failure destroys exactly those.
    std::vector<char> whole(static_cast<std::size_t>(chunks), 0);
    try {
        ParallelTasks(chunks, parallel, [&](int64_t chunk) {
            const auto first = static_cast<std::size_t>(ChunkBegin(n, chunks, chunk));
            const auto end = static_cast<std::size_t>(ChunkBegin(n, chunks, chunk + 1));
            std::uninitialized_value_construct(items + first, items + end);
            whole[static_cast<std::size_t>(chunk)] = 1;
        });
    } catch (...) {
        for (int64_t chunk = 0; chunk < chunks; ++chunk) {
            // An unmarked chunk holds no live blocks, as uninitialized_value_construct destroys
            // its partial work before it throws.
            if (whole[static_cast<std::size_t>(chunk)] == 0) continue;
            const auto first = static_cast<std::size_t>(ChunkBegin(n, chunks, chunk));
            const auto end = static_cast<std::size_t>(ChunkBegin(n, chunks, chunk + 1));
            std::destroy(items + first, items + end);
        }
        ChunkArena::Free(items, count * sizeof(SolverBlock));
        throw;
    }
    // Ownership passes only now; earlier, the destructor of made would destroy the blocks again
    // after the handler had freed them.
    made.m_items = items;
    made.m_count = count;
    return made;
}

void SolverBlock::AllocateInteriorNodes() {
    // With no interior the pointer stays null, so null alone does not mean that this call is still
    // due.
    if (interiorNodes != nullptr || interiorCount == 0) return;
    interiorNodes = ChunkArena::MakeArray<SolverUnknown>(interiorCount);
}

BlockData::BlockData()
    : flags(0),
      materialX(0),
      materialY(0),
      conductivity(0),
      seriesSum(0),
      inverseSectionSum(0),
      name{},
      sourceItem(65, 1.0),
      coerciveForce{0, 0},
      capacityFactor(0),
      capacity(0),
      accumulator(0) {}

EdgeData::EdgeData()
    : flags(0),
      valueItem(100, 1.0),
      sourceItem(110, 1.0),
      convectionItem(122),
      radiationItem(131, RadiationSigma) {}

void EdgeData::SetTime(double time) {
    // These data belong to a label, not to one place on an edge, so there are no coordinates to
    // give.
    sourceItem.SetDefaults(time, kNotGiven, kNotGiven);
    convectionItem.SetDefaults(time, kNotGiven, kNotGiven);
    radiationItem.SetDefaults(time, kNotGiven, kNotGiven);
}

VertexData::VertexData() : flags(0), valueItem(200, 1.0), sourceItem(210, 1.0) {}

}  // namespace SolverSpace
