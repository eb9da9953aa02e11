#include "solver/skeleton_cg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "problem/solve_dialog.h"
#include "solver/coupling_pools.h"
#include "solver/parallel_chunks.h"
#include "solver/periodic.h"
#include "solver/solver.h"
#include "solver/sparse_elimination.h"
#include "solver/stage_times.h"

namespace SolverSpace {

namespace {

inline bool IsActive(const SolverVertex& v) { return (v.flags & VertexFlags::kActive) != 0; }
inline bool IsActive(const SolverBlock& b) { return (b.flags & BlockFlags::kActive) != 0; }
inline bool IsFreeChain(const SolverEdge& e) {
    return (e.flags & (EdgeFlags::kActive | EdgeFlags::kPrescribed)) == EdgeFlags::kActive &&
           e.innerNodes != nullptr;
}

[[noreturn]] void FailNotFinite() { ThrowMessageId(kMsgIterationNotFinite); }

// Whether the fixed join points' share of the side nodes (the lift) enters
// this solve. The linear family solves for values: always. The nonlinear
// family solves for corrections, and every free value starts the first pass
// of a step at 0: that pass's correction carries the side nodes next to a
// prescribed corner onto the tie, and every later correction keeps them
// there with 0 at the corner.
bool LiftsFixedJoinValues(const Solver& solver) {
    return !solver.setup.nonlinear || solver.nonlinearPasses <= 1;
}

// Asks the cache for the bytes [begin, begin + bytes), line by line. A hint
// only: it changes no value.
inline void PrefetchBytes(const void* begin, std::size_t bytes) {
#if defined(__GNUC__)
    constexpr std::size_t kLine = 64;
    const char* const p = static_cast<const char*>(begin);
    for (std::size_t offset = 0; offset < bytes; offset += kLine) __builtin_prefetch(p + offset);
#else
    (void)begin;
    (void)bytes;
#endif
}

// The live slots of a pool that is only appended to (the factor and the
// split couplings of a block): its chunks up to the carve point.
void PrefetchPool(const MemPool& pool) {
    for (MemPoolChunk* chunk = pool.FirstChunk(); chunk != nullptr; chunk = chunk->next) {
        std::byte* const first = MemPool::FirstSlot(chunk);
        if (chunk == pool.CurrentChunk()) {
            const std::byte* const carve = static_cast<const std::byte*>(pool.CarvePoint());
            if (carve > first) PrefetchBytes(first, static_cast<std::size_t>(carve - first));
            break;
        }
        PrefetchBytes(first, static_cast<std::size_t>(pool.SlotsEnd(chunk) - first));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of the operator product.

void ApplyChainOperator(SolverEdge& edge) {
    double toStart = 0.0, toEnd = 0.0;
    ApplyChainOperatorToNodes(edge, toStart, toEnd);
    edge.StartVertex()->product += toStart;
    edge.EndVertex()->product += toEnd;
}

void ApplyChainOperatorToNodes(SolverEdge& edge, double& toStart, double& toEnd) {
    const SolverSkeletonUnknown* const a = edge.StartVertex();
    const SolverSkeletonUnknown* const b = edge.EndVertex();
    const int n = edge.innerCount;
    if (n == 0 || edge.innerNodes == nullptr) {
        const double c = edge.startCouplingTrue;
        toStart = c * b->work;
        toEnd = c * a->work;
        return;
    }
    for (int i = 0; i < n; ++i) {
        SolverEdgeNode& node = edge.Inner(i);
        node.product = node.secondDiagonal * node.work;
    }
    // Segment 0: start vertex with node 0; each end vertex takes one term.
    double c = edge.startCouplingTrue;
    toStart = c * edge.Inner(0).work;
    edge.Inner(0).product += c * a->work;
    for (int i = 1; i < n; ++i) {
        SolverEdgeNode& prev = edge.Inner(i - 1);
        SolverEdgeNode& node = edge.Inner(i);
        c = prev.nextCouplingTrue;
        prev.product += c * node.work;
        node.product += c * prev.work;
    }
    SolverEdgeNode& last = edge.Inner(n - 1);
    c = last.nextCouplingTrue;
    last.product += c * b->work;
    toEnd = c * last.work;
}

void ApplyInteriorToBoundary(SolverBlock& block) { block.ApplyInteriorToBoundary(); }

void ApplyBoundaryCouplings(SolverBlock& block) { block.ApplyBoundaryCouplings(); }

// ---------------------------------------------------------------------------

SkeletonCg::SkeletonCg(Solver& solver, CancelCheck cancel)
    : m_solver(solver), m_cancel(std::move(cancel)) {}

int64_t SkeletonCg::IterationLimit() const {
    return std::max<int64_t>(m_limits.floor,
                             m_limits.perUnknown * static_cast<int64_t>(m_skeleton.size()));
}

void SkeletonCg::Collect() {
    m_skeleton.clear();
    m_vertices.clear();
    m_periodicSlaves.clear();
    m_joinChains.clear();
    m_edges.clear();
    m_blocks.clear();
    // The lists are sized from a first count, so that they are not copied
    // again and again as they grow (at 1M nodes the skeleton list alone
    // moved some 8 MB several times on this thread).
    {
        std::size_t free = 0, chainNodes = 0, chains = 0;
        for (const SolverVertex& v : m_solver.vertices)
            if (IsActive(v) && v.fixed == 0) ++free;
        for (const SolverEdge& e : m_solver.edges) {
            if (!IsFreeChain(e)) continue;
            ++chains;
            chainNodes += e.innerCount;
        }
        m_vertices.reserve(free);
        m_edges.reserve(chains);
        m_skeleton.reserve(free + chainNodes);
        m_blocks.reserve(static_cast<std::size_t>(std::max(m_solver.blockCount, 0)));
    }
    for (SolverVertex& v : m_solver.vertices) {
        if (!IsActive(v)) continue;
        if ((v.flags & VertexFlags::kPeriodicSlave) != 0) m_periodicSlaves.push_back(&v);
        if (v.fixed != 0) continue;
        m_vertices.push_back(&v);
        m_skeleton.push_back(&v);
    }
    for (SolverEdge& e : m_solver.edges) {
        if (!IsFreeChain(e)) continue;
        m_edges.push_back(&e);
        for (int i = 0; i < e.innerCount; ++i) m_skeleton.push_back(&e.Inner(i));
    }
    // The inner nodes of the join chains are unknowns of their own; the side
    // nodes stay in the skeleton with no equation (residual 0).
    for (PeriodicPair& pair : m_solver.periodicPairs) {
        for (std::size_t k = 0; k < pair.IteratedChainCount(); ++k) {
            SolverEdge& chain = pair.joinChains[k];
            m_joinChains.push_back(&chain);
            for (int i = 0; i < chain.innerCount; ++i) m_skeleton.push_back(&chain.Inner(i));
        }
    }
    for (int32_t i = 0; i < m_solver.blockCount; ++i) {
        SolverBlock& block = m_solver.Block(i);
        if (IsActive(block)) m_blocks.push_back(&block);
    }
    m_hasSharedUnknowns = false;
    for (const SolverVertex& v : m_solver.vertices)
        if (IsEquipotentialSlave(v)) m_hasSharedUnknowns = true;
    for (const SolverEdge& e : m_solver.edges)
        if (IsSharedFloating(e)) m_hasSharedUnknowns = true;
    std::size_t chainNodes = 0;
    for (const SolverEdge* e : m_edges) chainNodes += e->innerCount;
    m_skeletonIsVerticesAndChains = m_skeleton.size() == m_vertices.size() + chainNodes;

    // The boundary links: the loop walk of GatherBoundary and
    // ScatterBoundary, done once. Each block's links fill the slots of its
    // boundary copies (their count is the block's boundary count), so the
    // blocks are walked in chunks, on the threads in a threaded solve; a
    // loop that gives another count is refused as before. With the links
    // goes, per link, a number of its target (vertices by their place in
    // the solver's array, then the edges' inner nodes edge by edge; -1: no
    // target), which groups the scatter's copies below without a sort.
    m_blockLinks.assign(m_blocks.size() + 1, 0);
    for (std::size_t b = 0; b < m_blocks.size(); ++b)
        m_blockLinks[b + 1] = m_blockLinks[b] + m_blocks[b]->boundaryCount;
    // Every slot is written below (a block whose loop does not fill its
    // slots exactly is refused before any is read).
    m_boundaryLinks.clear();
    m_boundaryLinks.resize(m_blockLinks.back());
    const bool grouped = m_solver.parallelBlocks;
    const SolverVertex* const firstVertex = m_solver.vertices.data();
    const std::size_t vertexCount = m_solver.vertices.size();
    const SolverEdge* const firstEdge = m_solver.edges.data();
    const std::size_t edgeCount = m_solver.edges.size();
    std::vector<int64_t> edgeKeys;  // per edge the number of its first inner node
    UninitializedVector<int64_t> linkKeys;
    if (grouped) {
        edgeKeys.resize(edgeCount + 1);
        edgeKeys[0] = static_cast<int64_t>(vertexCount);
        for (std::size_t e = 0; e < edgeCount; ++e)
            edgeKeys[e + 1] = edgeKeys[e] + int64_t{m_solver.edges[e].innerCount};
        linkKeys.resize(m_boundaryLinks.size());
    }
    // A record's place in its array; -2 for one outside it.
    const auto placeOf = [](const auto* record, const auto* first, std::size_t count) -> int64_t {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(record) - reinterpret_cast<std::uintptr_t>(first);
        const std::size_t size = sizeof(*record);
        if (offset % size != 0 || offset / size >= count) return -2;
        return static_cast<int64_t>(offset / size);
    };
    const auto blocks = static_cast<int64_t>(m_blocks.size());
    constexpr int64_t kCollectChunk = 256;
    const int64_t blockChunks = ChunkCount(blocks, kCollectChunk);
    std::vector<char> brokenChunk(static_cast<std::size_t>(blockChunks), 0);
    std::vector<char> unkeyedChunk(static_cast<std::size_t>(blockChunks), 0);
    ParallelTasks(blockChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
        const auto end = static_cast<std::size_t>(ChunkBegin(blocks, blockChunks, chunk + 1));
        for (auto b = static_cast<std::size_t>(ChunkBegin(blocks, blockChunks, chunk)); b < end;
             ++b) {
            const std::size_t first = m_blockLinks[b];
            const std::size_t slots = m_blockLinks[b + 1] - first;
            std::size_t count = 0;
            const auto add = [&](SolverSkeletonUnknown* source, SolverSkeletonUnknown* target,
                                 int64_t key) {
                if (count < slots) {
                    m_boundaryLinks[first + count] = {source, target};
                    if (grouped) {
                        linkKeys[first + count] = target != nullptr ? key : -1;
                        if (target != nullptr && key < 0)
                            unkeyedChunk[static_cast<std::size_t>(chunk)] = 1;
                    }
                }
                ++count;
            };
            ForEachLoopTip(*m_blocks[b], [&](SolverTip& tip) {
                SolverEdge& edge = *tip.Edge();
                SolverVertex& vertex = *tip.Vertex();
                add(&vertex, vertex.fixed == 0 ? &vertex : nullptr,
                    grouped ? placeOf(&vertex, firstVertex, vertexCount) : -1);
                const int n = edge.innerCount;
                // A prescribed edge's copies take zeros (and so does an edge
                // whose nodes were never allocated, which has no values).
                const bool prescribed =
                    (edge.flags & EdgeFlags::kPrescribed) != 0 || edge.innerNodes == nullptr;
                const int64_t e = grouped ? placeOf(&edge, firstEdge, edgeCount) : -2;
                for (int m = 0; m < n; ++m) {
                    const int k = tip.side == 0 ? m : n - 1 - m;
                    SolverEdgeNode* node = prescribed ? nullptr : &edge.Inner(k);
                    add(node, node, e >= 0 ? edgeKeys[static_cast<std::size_t>(e)] + k : -2);
                }
            });
            // The copies are the block's slice of the scratch array, as long
            // as its boundary count: a loop longer than that would write past
            // it.
            if (count != slots) brokenChunk[static_cast<std::size_t>(chunk)] = 1;
        }
    });
    for (const char broken : brokenChunk)
        if (broken != 0) ThrowMessageId(kMsgBrokenFactor);

    // On threads the copies' products reach the skeleton target by target:
    // each target's copies in block order, as the block loop adds them.
    m_scatterTargets.clear();
    m_scatterStart.clear();
    m_scatterSources.clear();
    m_linkProducts.clear();
    if (!grouped) return;
    // Every slot is written by the first product, on the threads.
    m_linkProducts.resize(m_boundaryLinks.size());
    const bool keyed = std::none_of(unkeyedChunk.begin(), unkeyedChunk.end(),
                                    [](char unkeyed) { return unkeyed != 0; });
    // The links lie in block order, each block's in loop order, so a link's
    // number orders its copy as the block loop does.
    if (keyed) {
        // Grouped by target number on the threads: each target's copies are
        // counted and placed through atomic counters, then each target's
        // few copies are put in link order, which is block order: the
        // groups and their order are those of a counting sort in block
        // order. Done on one thread this took 0.15-0.4 s at 1M nodes while
        // the workers waited.
        const auto keys = static_cast<int64_t>(edgeKeys.back());
        // Per key its copies' count, then where its copies go next.
        UninitializedVector<int64_t> start(static_cast<std::size_t>(keys));
        UninitializedVector<SolverSkeletonUnknown*> targetOf(static_cast<std::size_t>(keys));
        constexpr int64_t kKeyChunk = int64_t{1} << 14;
        const int64_t keyChunks = ChunkCount(keys, kKeyChunk);
        const auto keyRange = [&](int64_t chunk) {
            return std::pair{static_cast<std::size_t>(ChunkBegin(keys, keyChunks, chunk)),
                             static_cast<std::size_t>(ChunkBegin(keys, keyChunks, chunk + 1))};
        };
        ParallelTasks(keyChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            const auto [first, end] = keyRange(chunk);
            std::fill(start.begin() + static_cast<std::ptrdiff_t>(first),
                      start.begin() + static_cast<std::ptrdiff_t>(end), 0);
            std::fill(targetOf.begin() + static_cast<std::ptrdiff_t>(first),
                      targetOf.begin() + static_cast<std::ptrdiff_t>(end), nullptr);
        });
        ParallelTasks(blockChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            const auto first =
                m_blockLinks[static_cast<std::size_t>(ChunkBegin(blocks, blockChunks, chunk))];
            const auto end =
                m_blockLinks[static_cast<std::size_t>(ChunkBegin(blocks, blockChunks, chunk + 1))];
            for (std::size_t i = first; i < end; ++i) {
                const int64_t key = linkKeys[i];
                if (key < 0) continue;
                const auto k = static_cast<std::size_t>(key);
                std::atomic_ref<int64_t>(start[k]).fetch_add(1, std::memory_order_relaxed);
                // Every link of a key names the same target.
                std::atomic_ref<SolverSkeletonUnknown*>(targetOf[k])
                    .store(m_boundaryLinks[i].target, std::memory_order_relaxed);
            }
        });
        // The groups and copies before each chunk of keys, then each group's
        // target and first copy, written chunk by chunk.
        std::vector<std::size_t> groupsBefore(static_cast<std::size_t>(keyChunks) + 1, 0);
        std::vector<std::size_t> copiesBefore(static_cast<std::size_t>(keyChunks) + 1, 0);
        ParallelTasks(keyChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            const auto [first, end] = keyRange(chunk);
            std::size_t groups = 0, copies = 0;
            for (std::size_t k = first; k < end; ++k) {
                groups += start[k] != 0 ? 1 : 0;
                copies += static_cast<std::size_t>(start[k]);
            }
            groupsBefore[static_cast<std::size_t>(chunk) + 1] = groups;
            copiesBefore[static_cast<std::size_t>(chunk) + 1] = copies;
        });
        for (std::size_t c = 0; c < static_cast<std::size_t>(keyChunks); ++c) {
            groupsBefore[c + 1] += groupsBefore[c];
            copiesBefore[c + 1] += copiesBefore[c];
        }
        const std::size_t groupCount = groupsBefore.back();
        const std::size_t copyCount = copiesBefore.back();
        m_scatterTargets.resize(groupCount);
        m_scatterStart.resize(groupCount + 1);
        m_scatterStart[groupCount] = copyCount;
        ParallelTasks(keyChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            const auto [first, end] = keyRange(chunk);
            std::size_t group = groupsBefore[static_cast<std::size_t>(chunk)];
            auto next = static_cast<int64_t>(copiesBefore[static_cast<std::size_t>(chunk)]);
            for (std::size_t k = first; k < end; ++k) {
                const int64_t count = start[k];
                start[k] = next;
                if (count == 0) continue;
                m_scatterTargets[group] = targetOf[k];
                m_scatterStart[group] = static_cast<std::size_t>(next);
                ++group;
                next += count;
            }
        });
        // Every slot is written below.
        m_scatterSources.clear();
        m_scatterSources.resize(copyCount);
        ParallelTasks(blockChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            const auto end = static_cast<std::size_t>(ChunkBegin(blocks, blockChunks, chunk + 1));
            for (auto b = static_cast<std::size_t>(ChunkBegin(blocks, blockChunks, chunk)); b < end;
                 ++b) {
                for (std::size_t i = m_blockLinks[b]; i < m_blockLinks[b + 1]; ++i) {
                    const int64_t key = linkKeys[i];
                    if (key < 0) continue;
                    const int64_t at =
                        std::atomic_ref<int64_t>(start[static_cast<std::size_t>(key)])
                            .fetch_add(1, std::memory_order_relaxed);
                    m_scatterSources[static_cast<std::size_t>(at)] = i;
                }
            }
        });
        const auto groups = static_cast<int64_t>(m_scatterTargets.size());
        constexpr int64_t kGroupChunk = int64_t{1} << 14;
        const int64_t groupChunks = ChunkCount(groups, kGroupChunk);
        ParallelTasks(groupChunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            const auto end = static_cast<std::size_t>(ChunkBegin(groups, groupChunks, chunk + 1));
            for (auto g = static_cast<std::size_t>(ChunkBegin(groups, groupChunks, chunk)); g < end;
                 ++g)
                std::sort(
                    m_scatterSources.begin() + static_cast<std::ptrdiff_t>(m_scatterStart[g]),
                    m_scatterSources.begin() + static_cast<std::ptrdiff_t>(m_scatterStart[g + 1]));
        });
        return;
    }
    std::vector<std::pair<SolverSkeletonUnknown*, std::size_t>> pairs;
    pairs.reserve(m_boundaryLinks.size());
    for (std::size_t i = 0; i < m_boundaryLinks.size(); ++i)
        if (SolverSkeletonUnknown* target = m_boundaryLinks[i].target) pairs.push_back({target, i});
    // Grouped by target; the stable sort keeps each target's copies in
    // block order, whatever order the groups take.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
        return std::less<SolverSkeletonUnknown*>()(x.first, y.first);
    });
    m_scatterSources.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i == 0 || pairs[i].first != pairs[i - 1].first) {
            m_scatterTargets.push_back(pairs[i].first);
            m_scatterStart.push_back(i);
        }
        m_scatterSources.push_back(pairs[i].second);
    }
    m_scatterStart.push_back(pairs.size());
}

void SkeletonCg::CollectChainEnds() {
    m_groupedEnds = false;
    m_productEndsPending = false;
    m_endVertices.clear();
    m_endStart.clear();
    m_endCodes.clear();
    m_targetEnds.clear();
    m_loneEnds.clear();
    if (!m_solver.parallelBlocks) return;
    const SolverSkeletonUnknown* const firstVertex = m_solver.vertices.data();
    const std::size_t vertexCount = m_solver.vertices.size();
    // A record's place in the solver's vertices, -1 for any other record.
    const auto vertexIndex = [&](const SolverSkeletonUnknown* u) -> int64_t {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(u) - reinterpret_cast<std::uintptr_t>(firstVertex);
        if (offset % sizeof(SolverVertex) != 0 || offset / sizeof(SolverVertex) >= vertexCount)
            return -1;
        return static_cast<int64_t>(offset / sizeof(SolverVertex));
    };
    std::vector<std::size_t> start(vertexCount + 1, 0);
    for (const SolverEdge* e : m_edges) {
        for (const SolverVertex* v : {e->StartVertex(), e->EndVertex()}) {
            const int64_t i = vertexIndex(v);
            if (i < 0) return;  // the plain loops stay
            ++start[static_cast<std::size_t>(i) + 1];
        }
    }
    std::vector<int64_t> endOf(vertexCount, -1);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        if (start[i + 1] != 0) {
            endOf[i] = static_cast<int64_t>(m_endVertices.size());
            m_endVertices.push_back(&m_solver.vertices[i]);
            m_endStart.push_back(start[i]);
        }
        start[i + 1] += start[i];
    }
    m_endStart.push_back(start.back());
    m_endCodes.resize(start.back());
    for (std::size_t k = 0; k < m_edges.size(); ++k) {
        const SolverEdge* const e = m_edges[k];
        m_endCodes[start[static_cast<std::size_t>(vertexIndex(e->StartVertex()))]++] = 2 * k;
        m_endCodes[start[static_cast<std::size_t>(vertexIndex(e->EndVertex()))]++] = 2 * k + 1;
    }
    std::vector<char> targeted(m_endVertices.size(), 0);
    m_targetEnds.assign(m_scatterTargets.size(), -1);
    for (std::size_t t = 0; t < m_scatterTargets.size(); ++t) {
        const int64_t i = vertexIndex(m_scatterTargets[t]);
        if (i < 0) continue;
        const int64_t end = endOf[static_cast<std::size_t>(i)];
        m_targetEnds[t] = end;
        if (end >= 0) targeted[static_cast<std::size_t>(end)] = 1;
    }
    for (std::size_t i = 0; i < m_endVertices.size(); ++i)
        if (targeted[i] == 0) m_loneEnds.push_back(i);
    m_groupedEnds = true;
}

void SkeletonCg::SubtractChainEnds() {
    const auto vertices = static_cast<int64_t>(m_endVertices.size());
    const int64_t chunks = ChunkCount(vertices, kEndChunk);
    // A small loop (a few terms per vertex): on the threads only when there
    // are enough terms to be worth waking them.
    ParallelChunks(chunks, static_cast<int64_t>(m_endCodes.size()),
                   [&](int64_t chunk, int) { SubtractChainEndsChunk(chunk, chunks); });
}

void SkeletonCg::SubtractChainEndsChunk(int64_t chunk, int64_t chunks) {
    const auto vertices = static_cast<int64_t>(m_endVertices.size());
    const auto end = static_cast<std::size_t>(ChunkBegin(vertices, chunks, chunk + 1));
    for (auto i = static_cast<std::size_t>(ChunkBegin(vertices, chunks, chunk)); i < end; ++i) {
        SolverVertex& v = *m_endVertices[i];
        for (std::size_t c = m_endStart[i]; c < m_endStart[i + 1]; ++c) {
            const ChainEnds& ends = m_chainEnds[m_endCodes[c] / 2];
            if (!ends.swept) continue;
            v.work -= m_endCodes[c] % 2 == 0 ? ends.fromStart : ends.fromEnd;
        }
    }
}

void SkeletonCg::AddChainEndProduct(std::size_t i) {
    SolverVertex& v = *m_endVertices[i];
    for (std::size_t c = m_endStart[i]; c < m_endStart[i + 1]; ++c) {
        const ChainEnds& ends = m_chainEnds[m_endCodes[c] / 2];
        v.product += m_endCodes[c] % 2 == 0 ? ends.fromStart : ends.fromEnd;
    }
}

void SkeletonCg::AddChainEndProducts(bool targetsToo) {
    if (targetsToo) {
        for (std::size_t i = 0; i < m_endVertices.size(); ++i) AddChainEndProduct(i);
    } else {
        for (const std::size_t i : m_loneEnds) AddChainEndProduct(i);
    }
    m_productEndsPending = false;
}

void SkeletonCg::CollectSumScatter() {
    m_sumsWithScatter = false;
    m_sumTargets.clear();
    m_sumLoneStart.clear();
    m_sumLoneEnds.clear();
    m_otherLoneEnds.clear();
    if (!FusesSteps() || m_hasSharedUnknowns) return;
    const auto unknowns = static_cast<int64_t>(m_skeleton.size());
    const int64_t chunks = LoopChunks(unknowns, kSumChunk);
    const auto chunkOf = [&](std::size_t c) {
        return static_cast<std::size_t>(ChunkBegin(unknowns, chunks, static_cast<int64_t>(c)));
    };
    // The targets are grouped by vertex in the solver's array, then by
    // chain node edge by edge, as the skeleton lists its unknowns: one walk
    // of both lists finds each chunk's targets, and a target it does not
    // meet in that order leaves the phases apart.
    m_sumTargets.resize(static_cast<std::size_t>(chunks) + 1);
    std::size_t t = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(chunks); ++c) {
        m_sumTargets[c] = t;
        for (std::size_t i = chunkOf(c); i < chunkOf(c + 1); ++i)
            if (t < m_scatterTargets.size() && m_scatterTargets[t] == m_skeleton[i]) ++t;
    }
    m_sumTargets.back() = t;
    if (t != m_scatterTargets.size()) {
        m_sumTargets.clear();
        return;
    }
    // The vertices with ends and no copies, in the solver's array order as
    // m_vertices (the skeleton's first unknowns) is.
    m_sumLoneStart.assign(static_cast<std::size_t>(chunks) + 1, 0);
    std::size_t c = 0;
    for (const std::size_t i : m_loneEnds) {
        SolverVertex* const v = m_endVertices[i];
        const auto at = std::lower_bound(m_vertices.begin(), m_vertices.end(), v,
                                         std::less<const SolverVertex*>());
        if (at == m_vertices.end() || *at != v) {
            m_otherLoneEnds.push_back(i);
            continue;
        }
        const auto place = static_cast<std::size_t>(at - m_vertices.begin());
        while (chunkOf(c + 1) <= place) m_sumLoneStart[++c] = m_sumLoneEnds.size();
        m_sumLoneEnds.push_back(i);
    }
    while (c < static_cast<std::size_t>(chunks)) m_sumLoneStart[++c] = m_sumLoneEnds.size();
    m_sumsWithScatter = true;
}

void SkeletonCg::ScatterAll() const {
    const int64_t chunks = ScatterChunks();
    const bool ends = m_productEndsPending;
    ParallelChunks(chunks, [&](int64_t chunk, int) { ScatterChunk(chunk, chunks, ends); });
}

int64_t SkeletonCg::ScatterChunks() const {
    return ChunkCount(static_cast<int64_t>(m_scatterTargets.size()), kScatterChunk);
}

void SkeletonCg::ScatterChunk(int64_t chunk, int64_t chunks, bool ends) const {
    const auto targets = static_cast<int64_t>(m_scatterTargets.size());
    ScatterTargets(static_cast<std::size_t>(ChunkBegin(targets, chunks, chunk)),
                   static_cast<std::size_t>(ChunkBegin(targets, chunks, chunk + 1)), ends);
}

void SkeletonCg::ScatterSumChunk(int64_t chunk, int64_t chunks) {
    const auto c = static_cast<std::size_t>(chunk);
    ScatterTargets(m_sumTargets[c], m_sumTargets[c + 1], m_productEndsPending);
    if (m_productEndsPending)
        for (std::size_t l = m_sumLoneStart[c]; l < m_sumLoneStart[c + 1]; ++l)
            AddChainEndProduct(m_sumLoneEnds[l]);
    ProductSumChunk(chunk, chunks);
}

void SkeletonCg::ScatterTargets(std::size_t first, std::size_t end, bool ends) const {
    for (std::size_t t = first; t < end; ++t) {
        SolverSkeletonUnknown* const target = m_scatterTargets[t];
        // A vertex's chain terms come first, as PreconditionBackward
        // adds them before the blocks' products.
        if (ends && m_targetEnds[t] >= 0) {
            const auto i = static_cast<std::size_t>(m_targetEnds[t]);
            for (std::size_t c = m_endStart[i]; c < m_endStart[i + 1]; ++c) {
                const ChainEnds& chain = m_chainEnds[m_endCodes[c] / 2];
                target->product += m_endCodes[c] % 2 == 0 ? chain.fromStart : chain.fromEnd;
            }
        }
        for (std::size_t i = m_scatterStart[t]; i < m_scatterStart[t + 1]; ++i)
            target->product += m_linkProducts[m_scatterSources[i]];
    }
}

void SkeletonCg::GatherBlock(std::size_t b) const {
    SolverEdgeNode* copy = m_blocks[b]->boundaryCopies;
    const BoundaryLink* const end = m_boundaryLinks.data() + m_blockLinks[b + 1];
    for (const BoundaryLink* link = m_boundaryLinks.data() + m_blockLinks[b]; link != end;
         ++link, ++copy) {
        if (const SolverSkeletonUnknown* source = link->source) {
            copy->work = source->work;
            copy->product = 0;
        } else {
            copy->work = 0;
            copy->product = 0;
        }
    }
}

void SkeletonCg::PrefetchBlock(std::size_t b) const {
    if (b >= m_blocks.size()) return;
    const SolverBlock& block = *m_blocks[b];
    if (block.HasCompactInterior()) {
        PrefetchBytes(block.compact.get(), sizeof(double) * block.compact.size());
    } else {
        PrefetchBytes(block.interiorNodes.get(), sizeof(SolverUnknown) * block.interiorCount);
        PrefetchPool(block.factorEntries);
        PrefetchPool(block.interiorBoundary);
        PrefetchPool(block.boundaryBoundary);
    }
    const BoundaryLink* const end = m_boundaryLinks.data() + m_blockLinks[b + 1];
    for (const BoundaryLink* link = m_boundaryLinks.data() + m_blockLinks[b]; link != end; ++link) {
        if (const SolverSkeletonUnknown* source = link->source) {
            PrefetchBytes(&source->work, sizeof source->work);
            PrefetchBytes(&source->product, sizeof source->product);
        }
    }
}

void SkeletonCg::PrefetchLinkedBlock(std::size_t b) const {
    if (b + 1 < m_blocks.size()) {
        const SolverBlock* const next = m_blocks[b + 1];
        PrefetchBytes(next, sizeof(SolverBlock::flags) + sizeof(SolverBlock::interiorCount));
        PrefetchBytes(&next->compact, sizeof next->compact);
    }
    if (b >= m_blocks.size()) return;
    const SolverBlock& block = *m_blocks[b];
    if (!block.HasCompactInterior()) {
        PrefetchBlock(b);
        return;
    }
    block.PrefetchCompactParts();
    const BoundaryLink* const end = m_boundaryLinks.data() + m_blockLinks[b + 1];
    for (const BoundaryLink* link = m_boundaryLinks.data() + m_blockLinks[b]; link != end; ++link)
        if (const SolverSkeletonUnknown* source = link->source)
            PrefetchBytes(&source->work, sizeof source->work);
}

void SkeletonCg::ScatterBlock(std::size_t b) const {
    const SolverEdgeNode* copy = m_blocks[b]->boundaryCopies;
    const BoundaryLink* const end = m_boundaryLinks.data() + m_blockLinks[b + 1];
    for (const BoundaryLink* link = m_boundaryLinks.data() + m_blockLinks[b]; link != end;
         ++link, ++copy) {
        if (SolverSkeletonUnknown* target = link->target) target->product += copy->product;
    }
}

void SkeletonCg::PreconditionForward(bool chainsDone) {
    if (!chainsDone)
        for (SolverEdge* e : m_edges) e->ChainForward();
    for (SolverEdge* e : m_joinChains) e->ChainForward();
    for (SolverVertex* v : m_periodicSlaves) v->ringPrev->work += v->work;
    if (m_hasSharedUnknowns) m_solver.GatherSlaveWork();
    m_solver.SolveVertexSystem();
    if (m_hasSharedUnknowns) m_solver.ScatterMasterWork();
    for (SolverVertex* v : m_periodicSlaves) v->work = v->ringPrev->work;
}

int64_t SkeletonCg::LoopChunks(int64_t n, int64_t size) const {
    return m_solver.largeSolve ? ChunkCount(n, size) : 1;
}

double SkeletonCg::SumInChunkOrder(const std::vector<double>& sums) {
    double sum = sums.empty() ? 0.0 : sums.front();
    for (std::size_t i = 1; i < sums.size(); ++i) sum += sums[i];
    return sum;
}

double SkeletonCg::PreconditionBackward(bool innerProduct, bool chainProducts) {
    // The vertices' work is final here, and so is each edge's once its
    // backward sweep is done: the edge's part of the operator product can
    // follow at once, while its nodes are still in the cache. The vertex
    // products start before the first edge and gather the edges in the
    // same order as a separate sweep would.
    // Each edge's backward sweep reads its end vertices and writes its own
    // nodes alone, and so does its operator product but for one term of
    // each end vertex: the edges go in fixed chunks (on the threads in a
    // threaded solve), the vertices' terms are added afterwards in edge
    // order and the chunks' parts of (w, rho) in chunk order, so the sums
    // are the same with any number of threads.
    const double p = StartBackward(innerProduct, chainProducts);
    const auto edges = static_cast<int64_t>(m_edges.size());
    const int64_t chunks = LoopChunks(edges, kStepChunk);
    ParallelTasks(chunks, m_solver.parallelBlocks, [&](int64_t chunk) {
        BackwardChunk(chunk, chunks, chunk == 0 ? p : 0.0, innerProduct, chainProducts, nullptr);
    });
    FinishBackward(chainProducts);
    return SumInChunkOrder(m_chunkSums);
}

double SkeletonCg::StartBackward(bool innerProduct, bool chainProducts) {
    double p = 0.0;
    if (innerProduct)
        for (SolverVertex* v : m_vertices) p += v->work * v->residual;
    if (chainProducts)
        for (SolverVertex* v : m_vertices) v->product = v->secondDiagonal * v->work;
    m_chunkSums.assign(static_cast<std::size_t>(LoopChunks(static_cast<int64_t>(m_edges.size()), kStepChunk)),
                       0.0);
    if (chainProducts) m_chainEnds.resize(m_edges.size());
    return p;
}

void SkeletonCg::BackwardChunk(int64_t chunk, int64_t chunks, double part, bool innerProduct,
                               bool chainProducts, double* kept) {
    const auto edges = static_cast<int64_t>(m_edges.size());
    const auto end = static_cast<std::size_t>(ChunkBegin(edges, chunks, chunk + 1));
    for (auto k = static_cast<std::size_t>(ChunkBegin(edges, chunks, chunk)); k < end; ++k) {
        SolverEdge& e = *m_edges[k];
        e.ChainBackward();
        if (innerProduct && kept != nullptr) {
            for (int i = 0; i < e.innerCount; ++i) {
                const SolverEdgeNode& node = e.Inner(i);
                *kept++ = node.work * node.residual;
            }
        } else if (innerProduct) {
            for (int i = 0; i < e.innerCount; ++i) {
                const SolverEdgeNode& node = e.Inner(i);
                part += node.work * node.residual;
            }
        }
        if (chainProducts) {
            ChainEnds& ends = m_chainEnds[k];
            ApplyChainOperatorToNodes(e, ends.fromStart, ends.fromEnd);
        }
    }
    m_chunkSums[static_cast<std::size_t>(chunk)] = part;
}

void SkeletonCg::FinishBackward(bool chainProducts) {
    if (chainProducts && m_groupedEnds) {
        // The blocks' products come next and read no product of the
        // skeleton: the vertices' terms go with the scatter.
        m_productEndsPending = true;
    } else if (chainProducts) {
        for (std::size_t k = 0; k < m_edges.size(); ++k) {
            m_edges[k]->StartVertex()->product += m_chainEnds[k].fromStart;
            m_edges[k]->EndVertex()->product += m_chainEnds[k].fromEnd;
        }
    }
}

void SkeletonCg::ChainProducts() {
    for (SolverVertex* v : m_vertices) v->product = v->secondDiagonal * v->work;
    for (SolverEdge* e : m_edges) ApplyChainOperator(*e);
}

double SkeletonCg::ProlongatePeriodic(bool fixedValues) {
    double p = 0.0;
    // Every pair reads its join values before any side node changes: a
    // vertex may lie on the sides of both pairs.
    for (PeriodicPair& pair : m_solver.periodicPairs) p += pair.ReadJoinValues(fixedValues);
    for (PeriodicPair& pair : m_solver.periodicPairs) pair.FillSideNodes();
    return p;
}

void SkeletonCg::RestrictPeriodicProduct(bool restoreWork) {
    for (PeriodicPair& pair : m_solver.periodicPairs) pair.RestrictProduct(restoreWork);
}

void SkeletonCg::LiftFixedJoinValues() {
    for (SolverSkeletonUnknown* u : m_skeleton) u->work = 0.0;
    bool any = false;
    for (PeriodicPair& pair : m_solver.periodicPairs) any = pair.SetFixedShares() || any;
    if (any) {
        ChainProducts();
        OperatorProduct();
        for (SolverSkeletonUnknown* u : m_skeleton) u->rightSide -= u->product;
    }
    for (SolverVertex& v : m_solver.vertices)
        if (IsActive(v)) v.product = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) {
        u->product = 0.0;
        u->work = 0.0;
    }
}

void SkeletonCg::ForEachBlock(const std::function<void(std::size_t)>& work, bool scatter,
                              bool cancelAfter) {
    if (!m_solver.parallelBlocks) {
        for (std::size_t b = 0; b < m_blocks.size(); ++b) {
            PrefetchBlock(b + 1);
            if (!cancelAfter) Cancel();
            work(b);
            if (scatter) ScatterBlock(b);
            if (cancelAfter) Cancel();
        }
        return;
    }
    // Every block works on its own interior and boundary copies; the copies'
    // products reach the skeleton afterwards in block order, so the sums are
    // those of the loop above. The cancel check stays on this thread.
    if (!cancelAfter) Cancel();
    ParallelTasks(static_cast<int64_t>(m_blocks.size()), true,
                  [&](int64_t b) { work(static_cast<std::size_t>(b)); });
    if (scatter) ScatterAll();
    if (cancelAfter) Cancel();
}

void SkeletonCg::OperatorProduct() {
    // The skeleton's diagonal and chain terms are in place already
    // (PreconditionBackward); the blocks add theirs.
    if (m_solver.parallelBlocks)
        ForEachBlock([this](std::size_t b) { LinkedBlockProduct(b); }, true, false);
    else
        ForEachBlock([this](std::size_t b) { BlockProduct(b); }, true, false);
    if (m_productEndsPending) AddChainEndProducts(false);
    if (m_hasSharedUnknowns) m_solver.GatherSlaveProducts();
}

void SkeletonCg::BlockProduct(std::size_t b) {
    SolverBlock* const block = m_blocks[b];
    GatherBlock(b);
    if (block->HasCompactInterior()) {
        // The interior's values of a product are scratch: they stay in the
        // thread's own array.
        thread_local std::vector<double> interior;
        if (interior.size() < block->interiorCount) interior.resize(block->interiorCount);
        block->CompactOperatorProduct(interior.data());
        return;
    }
    for (int i = 0; i < block->interiorCount; ++i) block->interiorNodes[i].work = 0.0;
    ForEachAppended(block->interiorBoundary,
                    [](const miEdge4& r) { r.interior->work += r.value * r.boundary->work; });
    block->SolveInterior();
    ApplyInteriorToBoundary(*block);
    ApplyBoundaryCouplings(*block);
}

void SkeletonCg::LinkedBlockProduct(std::size_t b) {
    SolverBlock* const block = m_blocks[b];
    if (!block->HasCompactInterior()) {
        BlockProduct(b);
        KeepLinkProducts(b);
        return;
    }
    const std::size_t first = m_blockLinks[b];
    const std::size_t count = m_blockLinks[b + 1] - first;
    // The boundary's work and the interior's values are scratch of the
    // thread's own.
    thread_local std::vector<double> scratch;
    if (scratch.size() < count + block->interiorCount) scratch.resize(count + block->interiorCount);
    double* const work = scratch.data();
    double* const product = m_linkProducts.data() + first;
    const BoundaryLink* const links = m_boundaryLinks.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
        const SolverSkeletonUnknown* const source = links[i].source;
        work[i] = source != nullptr ? source->work : 0.0;
        product[i] = 0.0;
    }
    block->CompactOperatorProduct(work, product, work + count);
}

void SkeletonCg::KeepLinkProducts(std::size_t b) {
    const SolverEdgeNode* const copies = m_blocks[b]->boundaryCopies;
    const std::size_t first = m_blockLinks[b];
    const std::size_t count = m_blockLinks[b + 1] - first;
    double* const product = m_linkProducts.data() + first;
    for (std::size_t i = 0; i < count; ++i) product[i] = copies[i].product;
}

bool SkeletonCg::Apply(double& p, double& q) { return ApplyPrepared(p, q, WorkState::kOther); }

bool SkeletonCg::ApplyPrepared(double& p, double& q, WorkState state) {
    if (state == WorkState::kOther)
        for (SolverSkeletonUnknown* u : m_skeleton) u->work = u->residual;
    m_workState = WorkState::kOther;  // the preconditioner overwrites work
    PreconditionForward(state == WorkState::kChainsForward);
    const bool periodic = !m_solver.periodicPairs.empty();
    if (periodic) {
        // The products need the side nodes' interpolated values.
        p = PreconditionBackward(true, false);
        p += ProlongatePeriodic(false);
        if (p == 0.0) return false;
        ChainProducts();
        OperatorProduct();
        RestrictPeriodicProduct(true);
    } else {
        // The chains' operator products ride along with the backward sweep
        // (they are not used when p turns out zero).
        p = PreconditionBackward(true, true);
        if (p == 0.0) {
            if (m_productEndsPending) AddChainEndProducts(true);
            return false;
        }
        OperatorProduct();
    }
    // In fixed chunks of the skeleton (on the threads in a threaded solve),
    // whose sums are added in chunk order: the same sum with any number of
    // threads.
    const auto unknowns = static_cast<int64_t>(m_skeleton.size());
    const int64_t chunks = LoopChunks(unknowns, kSumChunk);
    m_skeletonSums.assign(static_cast<std::size_t>(chunks), 0.0);
    ParallelTasks(chunks, m_solver.parallelBlocks,
                  [&](int64_t chunk) { ProductSumChunk(chunk, chunks); });
    q = SumInChunkOrder(m_skeletonSums);
    return true;
}

void SkeletonCg::ProductSumChunk(int64_t chunk, int64_t chunks) {
    const auto unknowns = static_cast<int64_t>(m_skeleton.size());
    double part = 0.0;
    const auto end = static_cast<std::size_t>(ChunkBegin(unknowns, chunks, chunk + 1));
    for (auto i = static_cast<std::size_t>(ChunkBegin(unknowns, chunks, chunk)); i < end; ++i) {
        const SolverSkeletonUnknown& u = *m_skeleton[i];
        part += (u.product - u.residual) * u.work;
    }
    m_skeletonSums[static_cast<std::size_t>(chunk)] = part;
}

double SkeletonCg::Start() {
    Collect();
    CollectChainEnds();
    CollectSumScatter();
    // The products are sums of this solve alone.
    for (SolverVertex& v : m_solver.vertices)
        if (IsActive(v)) v.product = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) u->product = 0.0;
    const bool periodic = !m_solver.periodicPairs.empty();
    if (periodic) {
        // The fixed join points' values are known: their part of the side
        // nodes leaves the right side (see LiftsFixedJoinValues).
        if (LiftsFixedJoinValues(m_solver)) LiftFixedJoinValues();
        for (PeriodicPair& pair : m_solver.periodicPairs) pair.RestrictRightSide();
    }

    ForEachBlock(
        [this](std::size_t b) {
            SolverBlock* const block = m_blocks[b];
            GatherBlock(b);
            for (int i = 0; i < block->interiorCount; ++i) {
                SolverUnknown& u = block->interiorNodes[i];
                u.work = u.rightSide;
            }
            block->SolveInterior();
            ApplyInteriorToBoundary(*block);
            if (m_solver.parallelBlocks) KeepLinkProducts(b);
        },
        true, true);
    if (m_hasSharedUnknowns) m_solver.GatherSlaveProducts();
    if (periodic) RestrictPeriodicProduct(false);
    for (SolverSkeletonUnknown* u : m_skeleton) {
        u->rightSide += u->product;
        u->residual = u->rightSide;
        u->previousIterate = u->rightSide;
        u->previousResidual = 0.0;
    }
    double p0 = 0.0, q0 = 0.0;
    if (!Apply(p0, q0)) return 0.0;
    if (!std::isfinite(p0)) FailNotFinite();
    double sum = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) {
        u->residual = u->product - u->residual;
        u->previousResidual = u->residual;
        u->work = u->residual;  // ready for the first step's preconditioner
        sum += u->residual * u->residual;
    }
    m_workState = WorkState::kResidual;
    if (!std::isfinite(sum)) FailNotFinite();
    return sum;
}

void SkeletonCg::UpdateUnknown(SolverSkeletonUnknown& u, double e, double q, double& squares) {
    const double y = u.rightSide;
    const double rho = u.residual;
    u.rightSide = y - (rho - e * (y - u.previousIterate)) / q;
    u.previousIterate = y;
    const double rhoNew = rho - (u.product - e * (rho - u.previousResidual)) / q;
    u.previousResidual = rho;
    u.residual = rhoNew;
    u.work = rhoNew;
    squares += rhoNew * rhoNew;
}

bool SkeletonCg::FusesSteps() const {
    return m_solver.parallelBlocks && m_solver.periodicPairs.empty() &&
           m_skeletonIsVerticesAndChains && m_groupedEnds;
}

double SkeletonCg::FusedStep(double& pPrev, double& qPrev) {
    // The step of Step below, its loops run as the phases of one loop of
    // the pool: each phase's chunks and each sum's order are those of the
    // separate loops, so the numbers are theirs bit for bit; the threads
    // are woken once instead of for every loop and wait at each phase's end
    // for its last chunk, not for every thread. The vertices' updates and
    // the chains' shares of the vertices' work, each vertex on its own, run
    // in phases rather than between phases on one thread while the others
    // wait; only the vertices' squares are added there, in vertex order.
    // Loops with nothing to wait for between them share a phase: the
    // vertices' updates with the edges', and where it can
    // (m_sumsWithScatter) the scatter with the sum that reads its targets.
    if (m_workState == WorkState::kOther)
        for (SolverSkeletonUnknown* u : m_skeleton) u->work = u->residual;
    const bool chainsDone = m_workState == WorkState::kChainsForward;
    m_workState = WorkState::kOther;  // the preconditioner overwrites work
    PreconditionForward(chainsDone);
    // The blocks' cancel check, on this thread before the phases start.
    Cancel();

    const auto edges = static_cast<int64_t>(m_edges.size());
    const int64_t edgeChunks = LoopChunks(edges, kStepChunk);
    // What StartBackward does besides its vertex loops, which run in the
    // backward phase.
    m_chunkSums.assign(static_cast<std::size_t>(edgeChunks), 0.0);
    m_chainEnds.resize(m_edges.size());
    const auto blocks = static_cast<int64_t>(m_blocks.size());
    const int64_t blockChunks = std::min<int64_t>(blocks, int64_t{128} * SlotCount());
    const int64_t scatterChunks = ScatterChunks();
    const int64_t sumChunks = LoopChunks(static_cast<int64_t>(m_skeleton.size()), kSumChunk);
    m_skeletonSums.assign(static_cast<std::size_t>(sumChunks), 0.0);
    const auto vertices = static_cast<int64_t>(m_vertices.size());
    const int64_t vertexChunks = LoopChunks(vertices, kVertexChunk);
    m_vertexTerms.resize(m_vertices.size());
    const auto vertexRange = [&](int64_t chunk) {
        return std::pair{static_cast<std::size_t>(ChunkBegin(vertices, vertexChunks, chunk)),
                         static_cast<std::size_t>(ChunkBegin(vertices, vertexChunks, chunk + 1))};
    };
    // The first chunk of edges keeps its nodes' terms of the sums instead
    // of adding them: they follow the vertices'.
    const auto firstChunkEdges = static_cast<std::size_t>(ChunkBegin(edges, edgeChunks, 1));
    std::size_t firstChunkNodes = 0;
    for (std::size_t k = 0; k < firstChunkEdges; ++k) firstChunkNodes += m_edges[k]->innerCount;
    m_firstChunkTerms.resize(firstChunkNodes);
    const int64_t endChunks = ChunkCount(static_cast<int64_t>(m_endVertices.size()), kEndChunk);

    double p = 0.0, e = 0.0, q = 0.0;
    bool stepped = false;
    std::vector<ParallelPhase> phases;
    phases.reserve(6);
    // The vertices' products and terms of (w, rho), then w = M^-1 rho on the
    // chains, their products and (w, rho).
    ParallelPhase& backward = phases.emplace_back();
    backward.chunks = vertexChunks + edgeChunks;
    backward.body = [&](int64_t chunk, int) {
        if (chunk < vertexChunks) {
            const auto [begin, end] = vertexRange(chunk);
            for (std::size_t i = begin; i < end; ++i) {
                SolverVertex& v = *m_vertices[i];
                m_vertexTerms[i] = v.work * v.residual;
                v.product = v.secondDiagonal * v.work;
            }
            return;
        }
        chunk -= vertexChunks;
        BackwardChunk(chunk, edgeChunks, 0.0, true, true,
                      chunk == 0 ? m_firstChunkTerms.data() : nullptr);
    };
    backward.after = [&] {
        // (w, rho) of the first chunk in the order of the plain loop: the
        // vertices', then the first chunk's nodes'.
        double part = 0.0;
        for (const double term : m_vertexTerms) part += term;
        for (const double term : m_firstChunkTerms) part += term;
        m_chunkSums[0] = part;
        FinishBackward(true);
        p = SumInChunkOrder(m_chunkSums);
        if (p != 0.0) return true;
        if (m_productEndsPending) AddChainEndProducts(true);
        return false;
    };
    // The blocks' products, each into its own links' slots.
    ParallelPhase& products = phases.emplace_back();
    products.chunks = blockChunks;
    products.body = [&](int64_t chunk, int) {
        const int64_t end = ChunkBegin(blocks, blockChunks, chunk + 1);
        for (int64_t b = ChunkBegin(blocks, blockChunks, chunk); b < end; ++b) {
            PrefetchLinkedBlock(static_cast<std::size_t>(b) + 1);
            LinkedBlockProduct(static_cast<std::size_t>(b));
        }
    };
    // The step's factors from (w, S w - rho).
    const auto factors = [&] {
        const double qp = SumInChunkOrder(m_skeletonSums);
        e = qPrev == 0.0 ? 0.0 : p * qPrev / pPrev;
        q = qp / p + 1.0 - e;
        if (!std::isfinite(e) || !std::isfinite(q) || q == 0.0) FailNotFinite();
        m_chunkSums.assign(static_cast<std::size_t>(edgeChunks), 0.0);
        return true;
    };
    if (m_sumsWithScatter) {
        // The blocks' boundary products added to the skeleton in block
        // order, each chunk of the sum's unknowns right before its part of
        // (w, S w - rho), while they are in the cache.
        ParallelPhase& sums = phases.emplace_back();
        sums.chunks = sumChunks;
        sums.body = [&](int64_t chunk, int) { ScatterSumChunk(chunk, sumChunks); };
        sums.after = [&] {
            if (m_productEndsPending) {
                for (const std::size_t i : m_otherLoneEnds) AddChainEndProduct(i);
                m_productEndsPending = false;
            }
            return factors();
        };
    } else {
        // The blocks' boundary products added to the skeleton in block order.
        ParallelPhase& scatter = phases.emplace_back();
        scatter.chunks = scatterChunks;
        scatter.body = [&](int64_t chunk, int) {
            ScatterChunk(chunk, scatterChunks, m_productEndsPending);
        };
        scatter.after = [&] {
            if (m_productEndsPending) AddChainEndProducts(false);
            if (m_hasSharedUnknowns) m_solver.GatherSlaveProducts();
            return true;
        };
        // (w, S w - rho).
        ParallelPhase& sums = phases.emplace_back();
        sums.chunks = sumChunks;
        sums.body = [&](int64_t chunk, int) { ProductSumChunk(chunk, sumChunks); };
        sums.after = factors;
    }
    // The vertices' updates, then the edges' nodes with the next step's
    // forward chain sweeps.
    ParallelPhase& updates = phases.emplace_back();
    updates.chunks = vertexChunks + edgeChunks;
    updates.body = [&](int64_t chunk, int) {
        if (chunk < vertexChunks) {
            const auto [begin, end] = vertexRange(chunk);
            for (std::size_t i = begin; i < end; ++i) {
                SolverVertex& v = *m_vertices[i];
                double unused = 0.0;
                UpdateUnknown(v, e, q, unused);
                m_vertexTerms[i] = v.residual;
            }
            return;
        }
        chunk -= vertexChunks;
        double squares = 0.0;
        double* kept = chunk == 0 ? m_firstChunkTerms.data() : nullptr;
        const auto end = static_cast<std::size_t>(ChunkBegin(edges, edgeChunks, chunk + 1));
        for (auto k = static_cast<std::size_t>(ChunkBegin(edges, edgeChunks, chunk)); k < end; ++k) {
            SolverEdge& edge = *m_edges[k];
            for (int i = 0; i < edge.innerCount; ++i) {
                SolverEdgeNode& node = edge.Inner(i);
                UpdateUnknown(node, e, q, squares);
                if (kept != nullptr) *kept++ = node.residual;
            }
            ChainEnds& ends = m_chainEnds[k];
            ends.swept = edge.ChainForwardNodes(ends.fromStart, ends.fromEnd);
        }
        if (chunk != 0) m_chunkSums[static_cast<std::size_t>(chunk)] = squares;
    };
    updates.after = [&] {
        // The squares in the order of the plain loop: the vertices, then the
        // first chunk's nodes.
        double sum = 0.0;
        for (const double rho : m_vertexTerms) sum += rho * rho;
        for (const double rho : m_firstChunkTerms) sum += rho * rho;
        m_chunkSums[0] = sum;
        return true;
    };
    // The sweeps' shares of their end vertices, each vertex's in edge order.
    ParallelPhase& ends = phases.emplace_back();
    ends.chunks = endChunks;
    ends.body = [&](int64_t chunk, int) { SubtractChainEndsChunk(chunk, endChunks); };
    ends.after = [&] {
        stepped = true;
        return true;
    };
    ParallelPhases(phases, true);
    if (!stepped) return 0.0;
    qPrev = q;
    pPrev = p;
    m_workState = WorkState::kChainsForward;
    return SumInChunkOrder(m_chunkSums);
}

double SkeletonCg::Step(double& pPrev, double& qPrev) {
    if (FusesSteps()) return FusedStep(pPrev, qPrev);
    double p = 0.0, qp = 0.0;
    if (!ApplyPrepared(p, qp, m_workState)) return 0.0;
    const double e = qPrev == 0.0 ? 0.0 : p * qPrev / pPrev;
    const double q = qp / p + 1.0 - e;
    if (!std::isfinite(e) || !std::isfinite(q) || q == 0.0) FailNotFinite();
    qPrev = q;
    double sum = 0.0;
    const auto update = [e, q](SolverSkeletonUnknown& u, double& squares) {
        UpdateUnknown(u, e, q, squares);
    };
    // The vertices first, then the edges' nodes edge by edge with each
    // edge's forward chain sweep of the next step's preconditioner as soon
    // as its nodes hold their new residuals: the sweep reads nothing else
    // that changes here (its end vertices are updated first), and the nodes
    // are still in the cache. The edges go in fixed chunks (on the threads
    // in a threaded solve): the sweeps' shares of the end vertices and the
    // chunks' sums are added afterwards in edge and chunk order.
    if (m_skeletonIsVerticesAndChains) {
        for (SolverVertex* v : m_vertices) update(*v, sum);
        const auto edges = static_cast<int64_t>(m_edges.size());
        const int64_t chunks = LoopChunks(edges, kStepChunk);
        m_chunkSums.assign(static_cast<std::size_t>(chunks), 0.0);
        m_chainEnds.resize(m_edges.size());
        ParallelTasks(chunks, m_solver.parallelBlocks, [&](int64_t chunk) {
            double squares = chunk == 0 ? sum : 0.0;
            const auto end = static_cast<std::size_t>(ChunkBegin(edges, chunks, chunk + 1));
            for (auto k = static_cast<std::size_t>(ChunkBegin(edges, chunks, chunk)); k < end;
                 ++k) {
                SolverEdge& edge = *m_edges[k];
                for (int i = 0; i < edge.innerCount; ++i) update(edge.Inner(i), squares);
                ChainEnds& ends = m_chainEnds[k];
                ends.swept = edge.ChainForwardNodes(ends.fromStart, ends.fromEnd);
            }
            m_chunkSums[static_cast<std::size_t>(chunk)] = squares;
        });
        if (m_groupedEnds) {
            SubtractChainEnds();
        } else {
            for (std::size_t k = 0; k < m_edges.size(); ++k) {
                const ChainEnds& ends = m_chainEnds[k];
                if (!ends.swept) continue;
                m_edges[k]->StartVertex()->work -= ends.fromStart;
                m_edges[k]->EndVertex()->work -= ends.fromEnd;
            }
        }
        sum = SumInChunkOrder(m_chunkSums);
        m_workState = WorkState::kChainsForward;
    } else {
        for (SolverSkeletonUnknown* u : m_skeleton) update(*u, sum);
        m_workState = WorkState::kResidual;
    }
    pPrev = p;
    return sum;
}

void SkeletonCg::Finish() {
    for (SolverSkeletonUnknown* u : m_skeleton) u->work = u->rightSide;
    m_workState = WorkState::kOther;
    PreconditionForward(false);
    PreconditionBackward(false, false);
    // The side nodes' values, with the fixed join points' values when the
    // solve lifts them.
    if (!m_solver.periodicPairs.empty()) ProlongatePeriodic(LiftsFixedJoinValues(m_solver));
    // Each block's values are checked as soon as they are solved, while
    // they are at hand (on its thread), instead of in a pass of their own
    // over every interior node on this thread afterwards.
    m_blockNotFinite.assign(m_blocks.size(), 0);
    ForEachBlock(
        [this](std::size_t b) {
            SolverBlock* const block = m_blocks[b];
            GatherBlock(b);
            for (int i = 0; i < block->interiorCount; ++i) {
                SolverUnknown& u = block->interiorNodes[i];
                u.work = u.rightSide;
            }
            block->SubtractBoundaryFromInterior();
            block->SolveInterior();
            for (int i = 0; i < block->interiorCount; ++i)
                if (!std::isfinite(block->interiorNodes[i].work)) m_blockNotFinite[b] = 1;
        },
        false, false);
}

void SkeletonCg::CheckFiniteSolution() const {
    for (const SolverSkeletonUnknown* u : m_skeleton)
        if (!std::isfinite(u->work)) FailNotFinite();
    for (const char notFinite : m_blockNotFinite)
        if (notFinite != 0) FailNotFinite();
}

void SkeletonCg::Report(int64_t iteration, double fraction) {
    SolveDialog* const progress = m_solver.progress;
    if (progress == nullptr) return;
    const bool steady = m_solver.setup.outputInterval == 0;
    const int k = static_cast<int>(std::min<int64_t>(iteration, std::numeric_limits<int>::max()));
    progress->SetIteration(k);
    if (fraction <= 0.0) {
        // The first iteration.
        if (m_solver.setup.nonlinear) {
            if (steady)
                progress->FormatMessage(SolveDialog::kSecondIterationLine, CgText::kInnerIteration,
                                        {1});
        } else {
            progress->FormatMessage(
                steady ? SolveDialog::kStatusLine : SolveDialog::kSecondIterationLine,
                CgText::kIteration, {1});
            progress->SetStage(SolveDialog::kStageIterating);
        }
        return;
    }
    const double estimate = static_cast<double>(iteration) / fraction;
    const int total = static_cast<int>(std::min(estimate, double{std::numeric_limits<int>::max()}));
    progress->SetIterationTotal(total);
    const int percent = static_cast<int>(fraction * 100.0 + 0.5);
    const bool near = fraction >= 0.1;
    if (m_solver.setup.nonlinear) {
        if (steady) {
            progress->FormatMessage(SolveDialog::kSecondIterationLine,
                                    near ? CgText::kInnerIterationOf : CgText::kInnerIteration,
                                    {k, total});
            progress->SetProgressPercent(percent, SolveDialog::kSecondIterationBar);
        }
    } else {
        progress->FormatMessage(
            steady ? SolveDialog::kStatusLine : SolveDialog::kSecondIterationLine,
            near ? CgText::kIterationOf : CgText::kIteration, {k, total});
        progress->SetProgressPercent(
            percent, steady ? SolveDialog::kStatusBar : SolveDialog::kSecondIterationBar);
    }
    progress->SetStage(SolveDialog::kStageIterating);
}

void SkeletonCg::Solve(double tolerance) {
    SolveDialog* const progress = m_solver.progress;
    const bool steady = m_solver.setup.outputInterval == 0;
    const bool nonlinear = m_solver.setup.nonlinear;
    const int line = steady ? SolveDialog::kStatusLine : SolveDialog::kSecondIterationLine;
    const int bar = steady ? SolveDialog::kStatusBar : SolveDialog::kSecondIterationBar;
    if (progress != nullptr) {
        if (nonlinear) {
            if (steady) progress->SetProgressPercent(0, SolveDialog::kSecondIterationBar);
        } else {
            progress->FormatMessage(line, CgText::kStart);
            progress->SetProgressPercent(0, bar);
            progress->SetStage(SolveDialog::kStageIterating);
        }
    }

    const double g0 = Start();
    const double logTolerance = std::log(tolerance);
    Cancel();
    m_iterations = 1;
    Report(1, 0.0);

    double pPrev = 0.0, qPrev = 0.0;
    if (g0 != 0.0) {
        const int64_t limit = IterationLimit();
        double reference = 1.0;  // the ratio a run has to halve
        int64_t lastGain = 1;
        for (int64_t k = 2;; ++k) {
            const double r = Step(pPrev, qPrev) / g0;
            if (!std::isfinite(r)) FailNotFinite();
            m_iterations = k;
            const double fraction = std::clamp(std::log(r) / logTolerance, 0.02, 1.0);
            Report(k, std::isfinite(fraction) ? fraction : 1.0);
            Cancel();
            if (!(r > tolerance)) break;
            if (r <= 0.5 * reference) {
                reference = r;
                lastGain = k;
            } else if (k - lastGain >= m_limits.stagnationWindow) {
                ThrowMessageId(kMsgIterationStagnated);
            }
            if (k >= limit) ThrowMessageId(kMsgIterationLimit);
        }
    }

    Finish();
    CheckFiniteSolution();
    if (progress != nullptr) {
        if (nonlinear) {
            if (steady) progress->SetProgressPercent(100, SolveDialog::kSecondIterationBar);
        } else {
            progress->FormatMessage(line, CgText::kFinished);
            progress->SetProgressPercent(100, bar);
            progress->SetStage(SolveDialog::kStageIterationDone);
        }
    }
}

// ---------------------------------------------------------------------------
// The solver's entries.

void Solver::SolveLinearSystem(double tolerance) {
    const StageTimer timer("iteration");
    SkeletonCg cg(*this, [this] { CheckCancel(); });
    cg.Solve(tolerance);
}

double Solver::AcceptCorrection() {
    AwaitSkeletonFactor();
    const bool withCircuit = circuit != nullptr;
    double sum = 0.0;
    const auto accept = [&](SolverUnknown& u) {
        u.value += u.work;
        sum += u.work * u.work;
        if (withCircuit) u.work = u.value;
    };
    for (SolverVertex& v : vertices)
        if (IsActive(v) && v.fixed == 0) accept(v);
    for (SolverEdge& e : edges) {
        if (!IsFreeChain(e)) continue;
        for (int i = 0; i < e.innerCount; ++i) accept(e.Inner(i));
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        if (!IsActive(block)) continue;
        for (int k = 0; k < block.interiorCount; ++k) accept(block.interiorNodes[k]);
        block.factorEntries.Reset(false);
        block.interiorBoundary.Reset(false);
        block.boundaryBoundary.Reset(false);
        block.compact.reset();
    }
    factorPool.Reset(false);
    vertexPlanReady.store(false, std::memory_order_relaxed);
    vertexPlan.Clear();
    return sum;
}

}  // namespace SolverSpace
