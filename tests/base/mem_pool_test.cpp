/*
 * Exercises the chunked memory pool and its typed variants by driving small pools through chosen
 * states and comparing slots, counts and walks with values worked out beforehand. Two slower
 * references back this up: an index model that random operations are replayed on, and a plain walk
 * of the chunk list that address and index lookups must agree with. Chunk memory passes through a
 * replaced aligned operator new, steered by shared globals for forced failures and for the arena,
 * so a test that sets them has to leave them off for the next one. Many tests are tables of rows,
 * each run on fresh pools under a trace naming the row.
 */
#include "base/mem_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/chunk_arena.h"

// Chunk memory comes from the aligned operator new. These replacements let a
// test make the next chunk allocation fail, or hand chunks out of a fixed
// arena in an order it chooses (falling, shuffled) so that address lookups
// meet chunks whose addresses do not rise with their index; everything else
// passes through to the heap.
namespace {
// Pool chunks normally come from the chunk arena; these tests need them from
// operator new (for the whole executable: the arena's own tests switch it
// back while they run).
const bool g_chunksFromHeap = (ChunkArena::SetHeapOnly(true), true);

int g_failAlignedNews = 0;  // > 0: that many aligned allocations from now on fail

// One slot holds one chunk, so a chunk larger than this cannot come from the arena; operator new
// refuses it.
constexpr std::size_t kArenaSlotBytes = 512;
constexpr std::size_t kArenaSlots = 1024;
// The slot size is a multiple of 64, so every slot start keeps the 64-byte alignment of the whole
// array.
alignas(64) std::byte g_arena[kArenaSlotBytes * kArenaSlots];
std::size_t g_arenaOrder[kArenaSlots];  // arena slot handed out n-th
// Count of slots handed out so far. Deleting a chunk does not lower it; the arena is reused only
// when a ChunkSource sets it back to 0.
std::size_t g_arenaNext = 0;
bool g_useArena = false;

// Compares integer addresses because the order of pointers into unrelated objects is unspecified,
// and heap pointers are passed here too.
bool InArena(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto base = reinterpret_cast<std::uintptr_t>(g_arena);
    return a >= base && a < base + sizeof g_arena;
}
}  // namespace

// Stands outside the unnamed namespace because a replacement allocation function must be a global
// one. Only the overload with an alignment is replaced, so vectors and maps of ordinary types
// neither use up a forced failure nor take arena slots. The failure counter is looked at first,
// which lets it act in arena mode as well.
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (g_failAlignedNews > 0) {
        --g_failAlignedNews;
        throw std::bad_alloc();
    }
    if (g_useArena) {
        // Running out of arena slots is reported like a full heap instead of reading past the end
        // of g_arenaOrder.
        if (size > kArenaSlotBytes || g_arenaNext == kArenaSlots) throw std::bad_alloc();
        return g_arena + g_arenaOrder[g_arenaNext++] * kArenaSlotBytes;
    }
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc is specified for sizes that are a multiple of the alignment, hence the
    // rounding up: 252 bytes at alignment 16 become 267 / 16 * 16 = 256. A size of 0 counts as 1
    // and so becomes one full alignment unit.
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded)) return p;
    throw std::bad_alloc();
}

// Arena memory was never obtained from aligned_alloc, so it must not reach free. The test goes by
// address and not by g_useArena, because the chunk may outlive the mode it was allocated in.
void operator delete(void* p, std::align_val_t) noexcept {
    if (!InArena(p)) std::free(p);
}
// A delete expression may pick this sized form instead of the unsized one, so both need the same
// arena test.
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    if (!InArena(p)) std::free(p);
}

namespace {

// Collects what a forward iteration yields, in pool order, without changing the pool. Typed pools
// can be passed through their MemPool base.
std::vector<void*> WalkForward(const MemPool& pool) {
    std::vector<void*> seen;
    MemPool::Iterator it;
    for (void* p = it.First(pool); p != nullptr; p = it.Next()) seen.push_back(p);
    return seen;
}

// Mirror of WalkForward: starts at Last and steps with Prev, so on an unchanged pool the result
// should be the forward list reversed.
std::vector<void*> WalkBackward(const MemPool& pool) {
    std::vector<void*> seen;
    MemPool::Iterator it;
    for (void* p = it.Last(pool); p != nullptr; p = it.Prev()) seen.push_back(p);
    return seen;
}

// Follows the next links to their end, so chunks kept after the current one are counted too. It
// does not use the pool's own ChunkCount, which makes it an independent check.
int ChunkCount(const MemPool& pool) {
    int count = 0;
    for (MemPoolChunk* c = pool.FirstChunk(); c != nullptr; c = c->next) ++count;
    return count;
}

// Returns the slots in the order they were handed out. On a pool with nothing free, position i in
// the result is then also the running index i, provided the pool was empty before.
std::vector<void*> AllocateMany(MemPool& pool, int count) {
    std::vector<void*> out;
    for (int i = 0; i < count; ++i) out.push_back(pool.Allocate());
    return out;
}

bool AllZero(const void* p, std::size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + bytes, [](unsigned char c) { return c == 0; });
}

// Fills an element with a recognisable pattern whose first byte keeps bit 0
// clear, as every live item must.
void Scribble(void* p, std::size_t bytes, unsigned char value) {
    // Fills the whole element first, then rewrites byte 0 with its low bit cleared: 0xAB leaves
    // 0xAA in front and 0xAB behind it. That low bit is the free mark, so a live item carrying it
    // would be skipped by a walk once the pool has free elements.
    std::memset(p, value, bytes);
    *static_cast<unsigned char*>(p) = static_cast<unsigned char>(value & 0xFE);
}

// ---------------------------------------------------------------------------
// Sizing

TEST(MemPoolTest, MinimumElementSizeHoldsMarkWordAndLink) {
    // A free slot has to store its mark and the link to the next free slot inside itself, which is
    // why smaller elements are raised to two pointers.
    EXPECT_EQ(MemPool::kMinElementSize, 2 * sizeof(void*));
}

TEST(MemPoolTest, SizingTable) {
    // The expected values are computed from this minimum, since it depends on the pointer size of
    // the platform.
    const unsigned m = MemPool::kMinElementSize;
    struct Row {
        // Label shown by SCOPED_TRACE when a check in this row fails.
        const char* name;
        unsigned elementSize, chunkSize;
        // Derived as wantPerChunk = (chunkSize - 12) / wantElement and wantEnd = 12 + wantPerChunk
        // * wantElement. For 140-byte items in 2048 bytes that is 2036 / 140 = 14 slots ending at
        // 12 + 1960 = 1972.
        unsigned wantElement, wantPerChunk, wantEnd;
    };
    const Row rows[] = {
        {"size 1 raised to the minimum", 1, 2048, m, (2048 - 12) / m, 12 + (2048 - 12) / m * m},
        {"one below the minimum", m - 1, 2048, m, (2048 - 12) / m, 12 + (2048 - 12) / m * m},
        {"at the minimum", m, 2048, m, (2048 - 12) / m, 12 + (2048 - 12) / m * m},
        {"one above the minimum", m + 1, 2048, m + 1, (2048 - 12) / (m + 1),
         12 + (2048 - 12) / (m + 1) * (m + 1)},
        {"140-byte items in 2048", 140, 2048, 140, 14, 1972},
        {"36-byte spline nodes in 2048", 36, 2048, 36, 56, 2028},
        {"exactly one element fits", 100, 112, 100, 1, 112},
        {"one byte short of one element", 100, 111, 0, 0, 12},
        {"largest chunk", 1000, 65535, 1000, 65, 12 + 65 * 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemPool pool(row.elementSize, row.chunkSize);
        EXPECT_EQ(pool.ElementSize(), row.wantElement);
        EXPECT_EQ(pool.ElementsPerChunk(), row.wantPerChunk);
        EXPECT_EQ(pool.EndOfSlots(), row.wantEnd);
        EXPECT_EQ(pool.ChunkSize(), row.chunkSize);
        EXPECT_EQ(pool.GetCount(), 0);
        // Construction alone allocates no chunk; the first one appears with the first PeekNext or
        // Allocate.
        EXPECT_EQ(pool.FirstChunk(), nullptr);
        EXPECT_EQ(pool.GetLocator(), &DefaultPageLocator::Instance());
        // With no slot per chunk there is nothing to allocate, and items.front() further down
        // would be undefined on an empty vector, so the row ends here. Allocate must report
        // length_error and not loop adding chunks that can never hold an element.
        if (row.wantPerChunk == 0) {
            EXPECT_THROW(pool.Allocate(), std::length_error);
            EXPECT_EQ(pool.At(0), nullptr);
            continue;
        }
        // Slots are contiguous, element-size apart, and all in the first chunk.
        std::vector<void*> items = AllocateMany(pool, static_cast<int>(row.wantPerChunk));
        auto* first = static_cast<std::byte*>(items.front());
        EXPECT_EQ(first, MemPool::FirstSlot(pool.FirstChunk()));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % MemPool::kSlotAlignment, 0u);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(static_cast<std::byte*>(items[i]), first + i * row.wantElement);
            EXPECT_EQ(pool.ChunkOf(items[i]), pool.FirstChunk());
        }
    }
}

// 65535 is the largest value 16 bits can hold and is accepted; one more is refused by the
// constructor itself, before any allocation.
TEST(MemPoolTest, ChunkSizeAbove16BitsIsRefused) {
    EXPECT_THROW(MemPool(16, 65536), std::length_error);
    EXPECT_NO_THROW(MemPool(16, 65535));
}

// ---------------------------------------------------------------------------
// Allocation and freeing

TEST(MemPoolTest, NewestChunkFullAddsNextChunkAtOnce) {
    MemPool pool(140, 2048);
    // Exactly the 14 slots of one chunk. Handing out the last of them already appends the second
    // chunk, so the carve point always has a real slot to stand on.
    std::vector<void*> items = AllocateMany(pool, 14);
    ASSERT_EQ(ChunkCount(pool), 2);
    MemPoolChunk* first = pool.FirstChunk();
    MemPoolChunk* second = pool.LastChunk();
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(pool.CurrentChunk(), second);
    EXPECT_EQ(pool.CarvePoint(), MemPool::FirstSlot(second));
    // With no freed slot waiting, the free head coincides with the carve point, so the next
    // allocation is read from the same place in both states.
    EXPECT_EQ(pool.FreeHead(), pool.CarvePoint());
    EXPECT_EQ(pool.GetCount(), 14);
    // Untouched: nothing handed out from it yet, and it is zero-filled.
    EXPECT_TRUE(AllZero(MemPool::FirstSlot(second), 14 * 140));
    EXPECT_EQ(pool.Allocate(), MemPool::FirstSlot(second));
    EXPECT_EQ(ChunkCount(pool), 2);
}

TEST(MemPoolTest, PeekNextTellsTheNextAllocation) {
    MemPool pool(24, 2048);
    // Peeking at an empty pool has to create the first chunk to have an address to return, but it
    // hands nothing out: the chunk count becomes 1 and the live count stays 0.
    void* peek = pool.PeekNext();
    ASSERT_NE(peek, nullptr);
    EXPECT_EQ(ChunkCount(pool), 1);
    EXPECT_EQ(pool.GetCount(), 0);
    void* a = pool.Allocate();
    EXPECT_EQ(a, peek);
    void* b = pool.Allocate();
    pool.Allocate();
    // b is not the newest element, so it goes onto the free list and becomes the next slot to be
    // handed out ahead of fresh ones.
    pool.Free(b);
    EXPECT_EQ(pool.PeekNext(), b);
    EXPECT_EQ(pool.Allocate(), b);
}

// A run hands out what single allocations from the same state would: the same
// slots in the same order, each zero-filled, and the same pool state after,
// whether it starts on a fresh pool, on chunks used before (dirty memory),
// behind free slots or short of a chunk the heap then refuses.
TEST(MemPoolTest, AllocateRunMatchesSingleAllocations) {
    struct Row {
        const char* name;
        unsigned elementSize;
        // Plain function pointer, so the lambdas used here must not capture. It runs once per
        // pool, which brings both into the same state independently.
        void (*setUp)(MemPool&);
        int count;
        bool failNextChunk;  // the first chunk added during the run fails
    };
    const auto none = [](MemPool&) {};
    // Leaves one slot in a 14-slot chunk, so the very first element of the run is the one that
    // makes the pool add a chunk.
    const auto thirteenUsed = [](MemPool& pool) { AllocateMany(pool, 13); };
    const auto reusedChunks = [](MemPool& pool) {
        // 30 items of 140 bytes dirty two full chunks and two slots of a third. Resetting without
        // freeing then makes the run enter memory holding 0x5A, where a missing zero fill would
        // show.
        for (void* p : AllocateMany(pool, 30)) Scribble(p, pool.ElementSize(), 0x5A);
        pool.Reset(false);
    };
    const auto freeSlots = [](MemPool& pool) {
        std::vector<void*> items = AllocateMany(pool, 10);
        for (void* p : items) Scribble(p, pool.ElementSize(), 0xC6);
        // None of these is the newest of the ten, so all three land on the free list. The run must
        // therefore start with slots 7, 5 and 2 and only then carve from slot 10.
        for (int i : {2, 5, 7}) pool.Free(items[i]);
    };
    const auto markBehindChunks = [](MemPool& pool) {
        AllocateMany(pool, 5);
        const MemPool::Mark mark = pool.GetMark();
        // With 42 slots of 48 bytes per chunk, indices 5 to 44 reach into the second chunk.
        // Restoring the mark puts the carve point back at 5 with dirty memory ahead of it.
        for (void* p : AllocateMany(pool, 40)) Scribble(p, pool.ElementSize(), 0x3C);
        pool.RestoreMark(mark);
    };
    // Peeking creates the first chunk ahead of time, so the forced failure hits the second chunk
    // and not the first.
    const auto firstChunkOnly = [](MemPool& pool) { pool.PeekNext(); };
    const Row rows[] = {
        {"nothing on an empty pool", 140, none, 0, false},
        {"one on an empty pool", 140, none, 1, false},
        {"a chunk but its last slot", 140, none, 13, false},
        {"a whole chunk adds the next at once", 140, none, 14, false},
        {"three chunks and a bit", 140, none, 45, false},
        {"from a chunk's last slot", 140, thirteenUsed, 3, false},
        {"mesh-edge sized, many chunks", 48, none, 500, false},
        {"chunks used before are entered, then added", 140, reusedChunks, 40, false},
        {"free slots first, then carved", 40, freeSlots, 20, false},
        {"behind a restored mark", 48, markBehindChunks, 120, false},
        {"the second chunk refused", 140, firstChunkOnly, 20, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two pools of the same shape are prepared alike; one is then served by single calls and
        // the other by one run, and the rest of the loop compares them.
        MemPool single(row.elementSize, 2048), run(row.elementSize, 2048);
        row.setUp(single);
        row.setUp(run);

        std::vector<void*> singles;
        bool singleFailed = false;
        // Armed only after both set-ups, whose own chunk allocations have to succeed. In the
        // refused row the 14th element needs the second chunk, so 13 slots are handed out before
        // the exception.
        g_failAlignedNews = row.failNextChunk ? 1 : 0;
        try {
            for (int i = 0; i < row.count; ++i) singles.push_back(single.Allocate());
        } catch (const std::bad_alloc&) {
            singleFailed = true;
        }
        std::vector<void*> runs;
        bool runFailed = false;
        // The loop over the single pool has used up the forced failure, so it is armed again for
        // the run.
        g_failAlignedNews = row.failNextChunk ? 1 : 0;
        try {
            // The count is checked with at least and not with equality, because a run may raise it
            // for a whole batch before visiting the items, and the set-up may have left live items
            // of its own.
            run.AllocateRun(row.count, [&](void* p) {
                // Handed out live: the count already holds it.
                EXPECT_GE(run.GetCount(), static_cast<int32_t>(runs.size()) + 1);
                runs.push_back(p);
            });
        } catch (const std::bad_alloc&) {
            runFailed = true;
        }
        // Disarmed before the checks below, because they allocate once more from both pools.
        g_failAlignedNews = 0;
        EXPECT_EQ(runFailed, row.failNextChunk);
        EXPECT_EQ(singleFailed, runFailed);

        // The pools are different objects: compare slots by running index.
        ASSERT_EQ(runs.size(), singles.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(run.IndexOf(runs[i]), single.IndexOf(singles[i])) << "element " << i;
            EXPECT_TRUE(AllZero(runs[i], row.elementSize)) << "element " << i;
        }
        EXPECT_EQ(run.GetCount(), single.GetCount());
        EXPECT_EQ(run.HasFreeElements(), single.HasFreeElements());
        EXPECT_EQ(ChunkCount(run), ChunkCount(single));
        // A run of zero elements on a fresh pool leaves both without a current chunk. Testing for
        // that first keeps the index and carve comparisons from going through a null chunk.
        ASSERT_EQ(run.CurrentChunk() == nullptr, single.CurrentChunk() == nullptr);
        if (run.CurrentChunk() != nullptr) {
            EXPECT_EQ(run.CurrentChunk()->index, single.CurrentChunk()->index);
            EXPECT_EQ(
                static_cast<std::byte*>(run.CarvePoint()) - MemPool::FirstSlot(run.CurrentChunk()),
                static_cast<std::byte*>(single.CarvePoint()) -
                    MemPool::FirstSlot(single.CurrentChunk()));
            EXPECT_EQ(run.IndexOf(run.FreeHead()), single.IndexOf(single.FreeHead()));
        }
        // What comes next is the same too.
        EXPECT_EQ(run.IndexOf(run.Allocate()), single.IndexOf(single.Allocate()));
        // Indices stand in for addresses again, so the two walks can be compared although the
        // pools own different chunks.
        std::vector<int32_t> walkRun, walkSingle;
        for (void* p : WalkForward(run)) walkRun.push_back(run.IndexOf(p));
        for (void* p : WalkForward(single)) walkSingle.push_back(single.IndexOf(p));
        EXPECT_EQ(walkRun, walkSingle);
    }
}

// 3000 bytes do not fit a 2048-byte chunk. A run of zero elements needs no slot and passes, while
// a run of two must throw before the first visit and leave the count at 0.
TEST(MemPoolTest, AllocateRunOfAnElementThatFitsNoChunkIsRefused) {
    MemPool pool(3000, 2048);
    int visits = 0;
    EXPECT_NO_THROW(pool.AllocateRun(0, [&](void*) { ++visits; }));
    EXPECT_THROW(pool.AllocateRun(2, [&](void*) { ++visits; }), std::length_error);
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(pool.GetCount(), 0);
}

TEST(MemPoolTest, FreeingTheNewestElementMovesTheCarvePointBack) {
    MemPool pool(24, 2048);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    // c is the newest element and nothing is free, so it is not put on a list: the carve point
    // simply steps back onto it. Its first byte therefore must not get the free mark.
    pool.Free(c);
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(pool.CarvePoint(), c);
    EXPECT_EQ(*static_cast<unsigned char*>(c) & 1u, 0u);
    // One element per call: b is now the newest and goes back too.
    pool.Free(b);
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(pool.CarvePoint(), b);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), c);
    EXPECT_EQ(pool.GetCount(), 3);
    EXPECT_EQ(WalkForward(pool), (std::vector<void*>{a, b, c}));
}

TEST(MemPoolTest, FreeingTheLastSlotOfThePreviousChunkMakesItCurrent) {
    MemPool pool(140, 2048);
    std::vector<void*> items = AllocateMany(pool, 14);
    MemPoolChunk* first = pool.FirstChunk();
    MemPoolChunk* second = pool.LastChunk();
    // After 14 allocations the carve point stands at the start of the empty second chunk. Freeing
    // slot 13 has to step back across the chunk border, which also changes which chunk is current.
    pool.Free(items.back());
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(pool.CurrentChunk(), first);
    EXPECT_EQ(pool.CarvePoint(), items.back());
    // The same slot comes back, and the kept second chunk becomes current again
    // without a third chunk being added.
    EXPECT_EQ(pool.Allocate(), items.back());
    EXPECT_EQ(pool.CurrentChunk(), second);
    EXPECT_EQ(pool.CarvePoint(), MemPool::FirstSlot(second));
    EXPECT_EQ(ChunkCount(pool), 2);
}

TEST(MemPoolTest, FreedElementsAreReusedLastFreedFirstAndZeroFilled) {
    MemPool pool(40, 2048);
    std::vector<void*> items = AllocateMany(pool, 5);
    for (void* p : items) Scribble(p, 40, 0xAB);
    // Neither slot 1 nor slot 3 is the newest of the five, so both are marked and linked. Slot 3
    // was freed last and so sits at the head.
    pool.Free(items[1]);
    pool.Free(items[3]);
    EXPECT_TRUE(pool.HasFreeElements());
    EXPECT_EQ(*static_cast<unsigned char*>(items[3]) & 1u, 1u);
    EXPECT_EQ(*static_cast<unsigned char*>(items[1]) & 1u, 1u);
    // The rest of the first byte keeps what the item held.
    EXPECT_EQ(*static_cast<unsigned char*>(items[3]), 0xAB);

    void* x = pool.Allocate();
    EXPECT_EQ(x, items[3]);
    EXPECT_TRUE(AllZero(x, 40));
    void* y = pool.Allocate();
    EXPECT_EQ(y, items[1]);
    EXPECT_TRUE(AllZero(y, 40));
    EXPECT_FALSE(pool.HasFreeElements());
    // Both freed slots are used up, so this one is carved right behind items[4]. The count goes
    // from 5 to 3 by the frees and back to 6 by three allocations.
    EXPECT_EQ(pool.Allocate(), static_cast<std::byte*>(items[4]) + 40);
    EXPECT_EQ(pool.GetCount(), 6);
}

TEST(MemPoolTest, FreeingTheLastLiveElementRewinds) {
    MemPool pool(140, 2048);
    // 14 slots fill the first chunk and the other 6 lie in the second.
    std::vector<void*> items = AllocateMany(pool, 20);  // two chunks in use
    MemPoolChunk* last = pool.LastChunk();
    // Free in an order that leaves marked elements behind until the end.
    for (int i = 0; i < 20; i += 2) pool.Free(items[i]);
    for (int i = 1; i < 20; i += 2) pool.Free(items[i]);
    EXPECT_EQ(pool.GetCount(), 0);
    // The last free empties the pool, which drops the whole free list and puts the carve point
    // back on slot 0. Without that, the next allocation would return a freed slot from the middle.
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(pool.CurrentChunk(), pool.FirstChunk());
    EXPECT_EQ(pool.LastChunk(), last);  // chunks are kept
    EXPECT_EQ(pool.Allocate(), MemPool::FirstSlot(pool.FirstChunk()));
    EXPECT_EQ(pool.Allocate(), static_cast<std::byte*>(items[0]) + 140);
}

TEST(MemPoolTest, FailedChunkAllocationPropagatesAndLeavesThePoolUsable) {
    MemPool pool(140, 2048);
    // Fails the first chunk. The counter drops to 0 with that throw, so the 13 allocations after
    // it work normally.
    g_failAlignedNews = 1;
    EXPECT_THROW(pool.Allocate(), std::bad_alloc);
    EXPECT_EQ(pool.FirstChunk(), nullptr);
    EXPECT_EQ(pool.GetCount(), 0);

    std::vector<void*> items = AllocateMany(pool, 13);
    g_failAlignedNews = 1;  // the 14th allocation must add the second chunk
    EXPECT_THROW(pool.Allocate(), std::bad_alloc);
    g_failAlignedNews = 0;
    EXPECT_EQ(pool.GetCount(), 13);
    EXPECT_EQ(ChunkCount(pool), 1);
    // The carve point still stands on slot 13: the refused allocation must not hand out the last
    // slot nor move past it, so that a retry returns that same slot.
    EXPECT_EQ(pool.CarvePoint(), static_cast<std::byte*>(items.back()) + 140);
    EXPECT_EQ(pool.Allocate(), static_cast<std::byte*>(items.back()) + 140);
    EXPECT_EQ(ChunkCount(pool), 2);
}

TEST(MemPoolTest, ResetKeepsOrFreesChunks) {
    MemPool pool(140, 2048);
    // 30 items at 14 per chunk give three chunks, the third holding two of them.
    AllocateMany(pool, 30);
    MemPoolChunk* first = pool.FirstChunk();
    pool.Reset(false);
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_EQ(pool.FirstChunk(), first);
    EXPECT_EQ(ChunkCount(pool), 3);
    EXPECT_EQ(pool.Allocate(), MemPool::FirstSlot(first));
    // With the chunks freed, each pointer into them has to become null. The walk and the
    // allocation that follow show that the pool then behaves like a new one.
    pool.Reset(true);
    EXPECT_EQ(pool.FirstChunk(), nullptr);
    EXPECT_EQ(pool.LastChunk(), nullptr);
    EXPECT_EQ(pool.CurrentChunk(), nullptr);
    EXPECT_EQ(pool.FreeHead(), nullptr);
    EXPECT_EQ(WalkForward(pool), std::vector<void*>{});
    EXPECT_NE(pool.Allocate(), nullptr);
}

TEST(MemPoolTest, TakeChunksMovesOwnership) {
    MemPool source(24, 256);
    // 10 slots of 24 bytes fit a 256-byte chunk, so the source owns three chunks when it is taken
    // over.
    std::vector<void*> items = AllocateMany(source, 25);
    source.Free(items[3]);
    MemPool target(24, 256);
    AllocateMany(target, 3);  // its own chunks are given back first
    target.TakeChunks(source);
    EXPECT_EQ(source.FirstChunk(), nullptr);
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(target.GetCount(), 24);
    std::vector<void*> expected = items;
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(WalkForward(target), expected);
    // The free list travels with the chunks: the slot freed in the source is the first one the
    // target hands out.
    EXPECT_EQ(target.Allocate(), items[3]);

    MemPool other(32, 256);
    // Slots laid out for 24-byte elements cannot be read as 32-byte ones, so pools of different
    // element size refuse the transfer.
    EXPECT_THROW(other.TakeChunks(target), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Walking

TEST(MemPoolTest, WalkWhileFreeing) {
    struct Row {
        const char* name;
        int positionBeforeFree;  // index of the element the walk stands on
        int freed;               // index freed while standing there
        // Expected indices in visiting order. Freeing B while on A gives {0, 2} since B is marked
        // and skipped; freeing C while on B moves the carve point back onto C, so the walk ends
        // after {0, 1}.
        std::vector<int> visited;
    };
    const Row rows[] = {
        {"free B while on A", 0, 1, {0, 2}},
        {"free C while on B: C goes back to the carve point", 1, 2, {0, 1}},
        {"free A while on A", 0, 0, {0, 1, 2}},
        {"free B while on B", 1, 1, {0, 1, 2}},
        {"free A while on C", 2, 0, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemPool pool(24, 2048);
        std::vector<void*> abc = AllocateMany(pool, 3);
        std::vector<int> visited;
        MemPool::Iterator it;
        for (void* p = it.First(pool); p != nullptr; p = it.Next()) {
            const int index = static_cast<int>(std::find(abc.begin(), abc.end(), p) - abc.begin());
            visited.push_back(index);
            // Frees while the iterator still stands on an element. In the rows that free the
            // current element, Next must find its way on from a slot that has just been marked.
            if (index == row.positionBeforeFree) pool.Free(abc[row.freed]);
        }
        EXPECT_EQ(visited, row.visited);
        EXPECT_EQ(pool.GetCount(), 2);
    }
}

TEST(MemPoolTest, WalkFreeingEveryElementEnds) {
    MemPool pool(140, 2048);
    std::vector<void*> items = AllocateMany(pool, 30);
    int visits = 0;
    MemPool::Iterator it;
    for (void* p = it.First(pool); p != nullptr; p = it.Next()) {
        ++visits;
        // The free of the 30th element empties the pool and rewinds the carve point to slot 0, far
        // behind the iterator. Next must then end instead of running on through slots that are no
        // longer live.
        pool.Free(p);
    }
    EXPECT_EQ(visits, 30);
    EXPECT_EQ(pool.GetCount(), 0);
}

TEST(MemPoolTest, WalkBackwardSkipsFreeAndRestartsWhenTheCarvePointPasses) {
    MemPool pool(24, 128);  // 4 slots per chunk
    // Index 8 is the first slot of the third chunk, so the backward walk crosses two chunk borders
    // on its way to slot 0.
    std::vector<void*> items = AllocateMany(pool, 9);
    pool.Free(items[4]);  // first slot of the second chunk
    pool.Free(items[1]);
    std::vector<void*> expected{items[8], items[7], items[6], items[5],
                                items[3], items[2], items[0]};
    EXPECT_EQ(WalkBackward(pool), expected);

    MemPool::Iterator it;
    EXPECT_EQ(it.Last(pool), items[8]);
    pool.Allocate();  // takes items[1]
    pool.Allocate();  // takes items[4]: nothing free any more
    // Nothing is free now, so freeing the newest element moves the carve point onto the slot the
    // iterator stands on. Prev can no longer step from there and starts again from the last live
    // element.
    pool.Free(items[8]);
    EXPECT_EQ(pool.CarvePoint(), items[8]);
    EXPECT_EQ(it.Prev(), items[7]);  // restarted at Last
    EXPECT_EQ(it.Prev(), items[6]);
}

TEST(MemPoolTest, WithNothingFreeEverySlotIsVisitedWhateverItsFirstByte) {
    MemPool pool(24, 128);
    std::vector<void*> items = AllocateMany(pool, 7);
    // Items whose first byte has bit 0 set (a double, for instance).
    for (void* p : items) std::memset(p, 0xFF, 24);
    // The free mark is consulted only while the pool has free elements. With none, bit 0 is
    // ordinary item data and must not hide a slot in either direction.
    EXPECT_EQ(WalkForward(pool), items);
    std::vector<void*> reversed(items.rbegin(), items.rend());
    EXPECT_EQ(WalkBackward(pool), reversed);
}

TEST(MemPoolTest, SeekPositionsOnAnElement) {
    MemPool pool(24, 128);
    std::vector<void*> items = AllocateMany(pool, 7);
    MemPool::Iterator it;
    // Seek sets the position as if the walk had arrived there. Index 3 is the last slot of its
    // chunk and index 4 the first of the next, so the steps after it cross a border both ways.
    EXPECT_EQ(it.Seek(pool, items[3]), items[3]);
    EXPECT_EQ(it.Next(), items[4]);
    EXPECT_EQ(it.Seek(pool, items[4]), items[4]);
    EXPECT_EQ(it.Prev(), items[3]);
    // A null or foreign address gives no position, and Next after such a Seek also reports the
    // end.
    EXPECT_EQ(it.Seek(pool, nullptr), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
    int local = 0;
    EXPECT_EQ(it.Seek(pool, &local), nullptr);
}

// ---------------------------------------------------------------------------
// Running indices

TEST(MemPoolTest, RunningIndicesRoundTrip) {
    MemPool pool(24, 128);  // 4 slots per chunk
    std::vector<void*> items = AllocateMany(pool, 14);
    // The index is chunk index * 4 + slot within the chunk. Slot 1 of the third chunk gives 2 * 4
    // + 1 = 9.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(pool.IndexOf(items[i]), i) << i;
    pool.Free(items[5]);
    pool.Free(items[9]);
    // Freed slots are skipped by the walk and do not shift the indices of the others, because an
    // index names a place and not a rank among live items.
    for (void* p : WalkForward(pool)) EXPECT_EQ(pool.At(pool.IndexOf(p)), p);
    // A slot in the middle of an element belongs to that element's index.
    EXPECT_EQ(pool.IndexOf(static_cast<std::byte*>(items[6]) + 5), 6);
}

TEST(MemPoolTest, RunningIndexBoundaries) {
    MemPool pool(24, 128);                              // 4 slots per chunk
    std::vector<void*> items = AllocateMany(pool, 10);  // chunks 0..2, carve at index 10
    int local = 0;
    struct Row {
        const char* name;
        int32_t index;
        bool found;
    };
    // Ten items fill chunks 0 and 1 and half of chunk 2. Indices 10 and 11 are not live but lie in
    // the current chunk, so At still answers for them; 12 would be in a fourth chunk.
    const Row rows[] = {
        {"negative", -1, false},
        {"first slot", 0, true},
        {"last slot of the first chunk", 3, true},
        {"first slot of the second chunk", 4, true},
        {"carve point (not live, still a slot)", 10, true},
        {"last slot of the current chunk", 11, true},
        {"first slot after the current chunk", 12, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* p = pool.At(row.index);
        EXPECT_EQ(p != nullptr, row.found);
        if (p != nullptr) {
            EXPECT_EQ(pool.IndexOf(p), row.index);
        }
    }
    EXPECT_EQ(pool.IndexOf(nullptr), -1);
    EXPECT_EQ(pool.IndexOf(&local), -1);

    // Chunks after the current one are found by neither lookup.
    pool.Reset(false);
    // One allocation makes only the first chunk current, although three are still held. Index 5
    // lies in the second one and is therefore not found.
    pool.Allocate();
    EXPECT_EQ(pool.IndexOf(items[5]), -1);
    EXPECT_EQ(pool.At(5), nullptr);
    EXPECT_EQ(pool.At(3), items[3]);                      // the first chunk is always there
    EXPECT_EQ(pool.ChunkOf(items[9]), pool.LastChunk());  // the newest is tested directly
}

// ---------------------------------------------------------------------------
// Marks

TEST(MemPoolTest, MarkOnAnEmptyPoolRestoredAfterGrowth) {
    MemPool pool(140, 2048);
    // Taken before the first chunk exists, so the mark holds no chunk or slot. Restoring it must
    // translate that into the start of the first chunk the pool has by then.
    const MemPool::Mark mark(pool);
    EXPECT_EQ(mark.freeHead, nullptr);
    AllocateMany(pool, 40);
    MemPoolChunk* last = pool.LastChunk();
    pool.RestoreMark(mark);
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_EQ(pool.CurrentChunk(), pool.FirstChunk());
    EXPECT_EQ(pool.CarvePoint(), MemPool::FirstSlot(pool.FirstChunk()));
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(pool.LastChunk(), last);
    EXPECT_EQ(WalkForward(pool), std::vector<void*>{});
    EXPECT_EQ(pool.Allocate(), MemPool::FirstSlot(pool.FirstChunk()));
}

TEST(MemPoolTest, RestoreMarkGivesBackTheFourFields) {
    MemPool pool(24, 128);
    std::vector<void*> items = AllocateMany(pool, 6);
    pool.Free(items[2]);
    // Five live, slot 2 at the head of the free list, carve point at 6.
    const MemPool::Mark mark = pool.GetMark();
    pool.Allocate();
    AllocateMany(pool, 9);
    pool.Free(items[0]);
    // Only the pool's fields are compared and no walk is made: the bytes in the slots are not part
    // of a mark, and slot 2 lost its free mark and link when it was reused. Undoing fully needs
    // the slots written back as well.
    pool.RestoreMark(mark);
    EXPECT_EQ(pool.FreeHead(), mark.freeHead);
    EXPECT_EQ(pool.CarvePoint(), mark.carvePoint);
    EXPECT_EQ(pool.CurrentChunk(), mark.currentChunk);
    EXPECT_EQ(pool.GetCount(), 5);
}

// Despite its name the query returns true for a slot that is not live: marked free, at or after
// the carve point, null, or outside the pool's chunks.
TEST(MemPoolTest, IsBeforeMarkTellsWhetherASlotIsLive) {
    MemPool pool(24, 128);                             // 4 slots per chunk
    std::vector<void*> items = AllocateMany(pool, 6);  // carve at index 6
    pool.Free(items[2]);
    int local = 0;
    struct Row {
        const char* name;
        void* slot;
        bool beforeMark;
    };
    const Row rows[] = {
        {"live in the first chunk", items[0], false},
        {"marked free", items[2], true},
        {"live in the current chunk", items[5], false},
        {"carve point", pool.At(6), true},
        {"after the carve point", pool.At(7), true},
        {"null", nullptr, true},
        {"foreign address", &local, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pool.IsBeforeMark(row.slot), row.beforeMark);
    }
    // A mark restored to a state with nothing free: a slot freed after the
    // mark is live again although its first byte still carries the free mark.
    pool.Allocate();
    const MemPool::Mark mark(pool);
    // Slot 1 is not the newest, so it gets the free mark. The mark taken above has nothing free,
    // and after it is restored that leftover bit must not be looked at.
    pool.Free(items[1]);
    pool.RestoreMark(mark);
    EXPECT_FALSE(pool.IsBeforeMark(items[1]));
}

// ---------------------------------------------------------------------------
// Randomized comparison with an index model, undo protocol included

// The model numbers slots by running index: live set, the free list as a
// stack and the carve index.
struct PoolModel {
    std::set<int> live;
    // The back is the head of the pool's free list, the slot freed last and reused first.
    std::vector<int> freeStack;
    // Index of the next slot never handed out since the last rewind. Each index below it is either
    // live or on freeStack.
    int carve = 0;
    std::map<int, uint64_t> payload;

    int NextIndex() const { return freeStack.empty() ? carve : freeStack.back(); }
    // The index passed in must be NextIndex(), since the model removes the back of the stack or
    // advances carve without checking it.
    void Allocate(int index, uint64_t value) {
        if (freeStack.empty()) {
            ++carve;
        } else {
            freeStack.pop_back();
        }
        live.insert(index);
        payload[index] = value;
    }
    void Free(int index) {
        live.erase(index);
        payload.erase(index);
        // Three cases in the order the pool decides them. The last live element rewinds
        // everything; otherwise the newest one, with nothing free, moves carve back; otherwise the
        // slot is stacked. With 0, 1, 2 live, freeing 2 sets carve to 2, freeing 0 then stacks it,
        // and freeing 1 rewinds to 0.
        if (live.empty()) {
            carve = 0;
            freeStack.clear();
        } else if (freeStack.empty() && index == carve - 1) {
            carve = index;
        } else {
            freeStack.push_back(index);
        }
    }
    // Two-finger pairing: the highest live slots fill the lowest holes.
    std::vector<std::pair<int, int>> Squeeze() {  // (destination, source)
        std::vector<std::pair<int, int>> moves;
        // With an empty stack the live slots already fill 0 to carve - 1 without gaps.
        if (freeStack.empty()) return moves;
        // After squeezing, the k live items must occupy exactly indices 0 to k - 1. Each hole
        // below k has one live slot at or above k to match it, so holes and sources are equally
        // long.
        const int k = static_cast<int>(live.size());
        std::vector<int> holes, sources;
        for (int i = 0; i < k; ++i) {
            if (!live.count(i)) holes.push_back(i);
        }
        // Runs from the highest live index down and stops at the first one already below k. With
        // 12 slots and 0, 3, 9 freed, k is 9, the holes are 0 and 3, and the sources are 11 and
        // 10.
        for (auto it = live.rbegin(); it != live.rend() && *it >= k; ++it) sources.push_back(*it);
        for (std::size_t i = 0; i < holes.size(); ++i) {
            moves.emplace_back(holes[i], sources[i]);
            live.erase(sources[i]);
            live.insert(holes[i]);
            payload[holes[i]] = payload[sources[i]];
            payload.erase(sources[i]);
        }
        carve = k;
        freeStack.clear();
        return moves;
    }
};

// Items: an even tag word (bit 0 clear while live), then a payload word.
struct Tagged {
    uint64_t tag;
    uint64_t payload;
};

// Pool of tagged items that notes every relocation Squeeze asks for, so the moves and their order
// can be compared with the expected pairs.
class RecordingPool : public SqueezablePool<Tagged, MemPoolT<Tagged>> {
  public:
    using SqueezablePool::SqueezablePool;
    // Records (destination, source) as running indices before copying the bytes. The tag is copied
    // unchanged, so a moved item still carries the tag of its old index until the test rewrites
    // it.
    void MoveItem(void* destination, void* source) override {
        moves.emplace_back(IndexOf(static_cast<Tagged*>(destination)),
                           IndexOf(static_cast<Tagged*>(source)));
        std::memcpy(destination, source, sizeof(Tagged));
    }
    std::vector<std::pair<int, int>> moves;
};

// Compares the pool with the model by forward walk, backward walk, count and item contents. It
// returns void because ASSERT_ macros leave the function with a plain return; the caller has to
// ask for failures itself. The per-slot scan is switched by slots so that it need not run on each
// step.
void CheckAgainstModel(RecordingPool& pool, const PoolModel& model, int maxIndex, bool slots) {
    ASSERT_EQ(pool.GetCount(), static_cast<int32_t>(model.live.size()));
    std::vector<int> forward, backward;
    for (Tagged& item : pool) {
        const int index = pool.IndexOf(&item);
        forward.push_back(index);
        // Stops here when the walk yields an index the model does not hold, since payload.at would
        // throw on the next line.
        ASSERT_TRUE(model.payload.count(index)) << index;
        EXPECT_EQ(item.payload, model.payload.at(index)) << index;
        EXPECT_EQ(item.tag, uint64_t(index) << 1) << index;
    }
    for (void* p : WalkBackward(pool)) backward.push_back(pool.IndexOf(p));
    const std::vector<int> expected(model.live.begin(), model.live.end());
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, std::vector<int>(expected.rbegin(), expected.rend()));
    for (int i = 0; slots && i < maxIndex; ++i) {
        void* slot = pool.At(i);
        // At returns null beyond the current chunk, and the scan deliberately runs a little past
        // the highest index used.
        if (slot == nullptr) continue;
        EXPECT_EQ(pool.IsBeforeMark(slot), model.live.count(i) == 0) << i;
    }
}

TEST(MemPoolTest, RandomOperationsMatchAnIndexModel) {
    struct Row {
        const char* name;
        // Derived from 16-byte items and the 12 bytes a chunk keeps for itself: 12 + 5 * 16 = 92
        // gives 5 slots, 28 gives a single one, and 2048 gives 2036 / 16 = 127. One slot per chunk
        // makes each step cross a chunk border.
        unsigned chunkSize;
        unsigned seed;
    };
    const Row rows[] = {
        {"5 slots per chunk", 12 + 5 * 16, 1},
        {"1 slot per chunk", 12 + 16, 2},
        {"127 slots per chunk", 2048, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingPool pool(row.chunkSize);
        PoolModel model;
        std::mt19937 rng(row.seed);

        // The undo protocol: every slot touched after the mark is saved
        // before its first change and written back before RestoreMark.
        MemPool::Mark mark(pool);
        // Copy of the model as it stood when the mark was taken. It is replaced together with mark
        // and saved, since the three describe the same moment.
        PoolModel markModel = model;
        std::map<void*, Tagged> saved;
        auto save = [&](void* slot) {
            // Only the first save after a mark counts. A later one would store bytes already
            // changed since then and bring back the wrong state.
            if (!saved.count(slot)) {
                Tagged copy;
                std::memcpy(&copy, slot, sizeof copy);
                saved.emplace(slot, copy);
            }
        };
        int maxIndex = 0;

        for (int step = 0; step < 4000; ++step) {
            // Out of 100 draws, 48 allocate, 44 free, 4 take a new mark, 3 restore it and 1
            // squeezes. The slight excess of allocations lets the pool grow over time while frees
            // still pile up.
            const unsigned op = rng() % 100;
            if (op < 48) {
                // Allocating zero-fills the slot and so wipes its free mark and link. The slot has
                // to be known and saved beforehand, which is what PeekNext is for.
                void* next = pool.PeekNext();
                save(next);
                Tagged* item = pool.Allocate();
                ASSERT_EQ(static_cast<void*>(item), next);
                const int index = pool.IndexOf(item);
                ASSERT_EQ(index, model.NextIndex());
                ASSERT_TRUE(AllZero(item, sizeof(Tagged)));
                const uint64_t value = rng();
                // The index shifted left by one is even, which keeps bit 0 clear as a live item
                // needs, and still tells on a later walk which slot the item was written for.
                item->tag = uint64_t(index) << 1;
                item->payload = value;
                model.Allocate(index, value);
                maxIndex = std::max(maxIndex, index + 1);
            } else if (op < 92) {
                if (model.live.empty()) continue;
                auto it = model.live.begin();
                std::advance(it, rng() % model.live.size());
                Tagged* item = pool.At(*it);
                // Freeing writes the mark and link into the item, so its bytes are saved first as
                // well.
                save(item);
                pool.Free(item);
                model.Free(*it);
            } else if (op < 96) {
                mark = pool.GetMark();
                markModel = model;
                saved.clear();
            } else if (op < 99) {
                // The slot bytes go back first and the pool's fields after them, because the
                // restored free head points into links that these bytes contain.
                for (auto& [slot, copy] : saved) std::memcpy(slot, &copy, sizeof copy);
                pool.RestoreMark(mark);
                model = markModel;
                saved.clear();
            } else {
                pool.moves.clear();
                pool.Squeeze();
                EXPECT_EQ(pool.moves, model.Squeeze());
                // Moved items still hold the tag of the slot they came from. All tags are
                // rewritten from the model, so the tag check that follows can go by the current
                // index.
                for (auto& [index, value] : model.payload) {
                    pool.At(index)->tag = uint64_t(index) << 1;
                }
                EXPECT_EQ(pool.CarvePoint(), pool.At(model.carve));
                // Squeeze moved items without saving their slots, so the earlier mark can no
                // longer be undone to. A new one is taken at once with its own model copy.
                mark = pool.GetMark();
                markModel = model;
                saved.clear();
            }
            CheckAgainstModel(pool, model, maxIndex + 8, step % 16 == 0);
            // Once pool and model differ, each later step would only report consequences of the
            // first difference.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

// ---------------------------------------------------------------------------
// Squeezing

TEST(MemPoolTest, SqueezeTable) {
    struct Row {
        const char* name;
        int allocated;
        // The order matters: an element freed while it is the newest and nothing is free goes back
        // to the carve point instead of onto the free list.
        std::vector<int> freed;  // in this order
        // Pairs of (destination, source), lowest hole first and highest live slot first. For 14
        // slots with 2, 4, 5, 12 freed, ten stay live, so holes 2, 4, 5 are filled from 13, 11, 10
        // and the carve index becomes 10.
        std::vector<std::pair<int, int>> moves;
        int carveIndex;
    };
    const Row rows[] = {
        {"nothing free", 6, {}, {}, 6},
        {"free elements only after the last live one", 8, {5, 7, 6}, {}, 5},
        {"one hole", 6, {1}, {{1, 5}}, 5},
        {"holes at both ends of the first chunk", 12, {0, 3, 9}, {{0, 11}, {3, 10}}, 9},
        {"holes across chunks", 14, {2, 4, 5, 12}, {{2, 13}, {4, 11}, {5, 10}}, 10},
        {"two holes filled from the end", 9, {0, 8, 1}, {{0, 7}, {1, 6}}, 6},
        {"new carve point at the start of a chunk", 10, {1, 9}, {{1, 8}}, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingPool pool(12 + 4 * 16);  // 4 slots per chunk
        for (int i = 0; i < row.allocated; ++i) {
            Tagged* item = pool.Allocate();
            // An even tag, so that bit 0 stays clear and the item is not taken for a free one.
            item->tag = 2;
            item->payload = 1000 + i;
        }
        // Order is left out on purpose: squeezing changes positions, and only the set of surviving
        // values must stay the same.
        std::multiset<uint64_t> payloads;
        for (int i = 0; i < row.allocated; ++i) payloads.insert(1000 + i);
        for (int index : row.freed) {
            payloads.erase(1000 + index);
            pool.Free(pool.At(index));
        }
        const int32_t count = pool.GetCount();
        pool.Squeeze();
        EXPECT_EQ(pool.moves, row.moves);
        EXPECT_EQ(pool.GetCount(), count);
        EXPECT_FALSE(pool.HasFreeElements());
        EXPECT_EQ(pool.CarvePoint(), pool.At(row.carveIndex));
        // In the last row the carve index 8 is the first slot of the third chunk, so that chunk
        // must be current and not the full one before it.
        EXPECT_EQ(pool.CurrentChunk(), pool.ChunkOf(pool.CarvePoint()));
        // Contiguous, and every item's content survived.
        std::multiset<uint64_t> after;
        int expectedIndex = 0;
        for (Tagged& item : pool) {
            EXPECT_EQ(pool.IndexOf(&item), expectedIndex++);
            after.insert(item.payload);
        }
        EXPECT_EQ(expectedIndex, count);
        EXPECT_EQ(after, payloads);
    }
}

TEST(MemPoolTest, SqueezeWithLiveCountZeroRewinds) {
    RecordingPool pool(12 + 4 * 16);
    std::vector<Tagged*> items;
    for (int i = 0; i < 6; ++i) items.push_back(pool.Allocate());
    pool.Free(items[1]);
    MemPool::Mark mark(pool);
    // Ordinary frees do not reach this state, since freeing the last live element rewinds and
    // empties the free list. The live count in the mark is therefore edited by hand before
    // restoring it.
    mark.liveCount = 0;  // a state with free elements and nothing live
    pool.RestoreMark(mark);
    ASSERT_TRUE(pool.HasFreeElements());
    pool.Squeeze();
    EXPECT_TRUE(pool.moves.empty());
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(pool.CarvePoint(), MemPool::FirstSlot(pool.FirstChunk()));
    EXPECT_EQ(pool.CurrentChunk(), pool.FirstChunk());
}

// ---------------------------------------------------------------------------
// Typed pools

struct MoveCounted {
    // Keeps a shared count of constructed objects, raised by both constructors and lowered by the
    // destructor, so a skipped or doubled destruction shows as a wrong total. The count outlives
    // each test, which is why tests set it to 0 first.
    explicit MoveCounted(int v) : value(v) { ++alive; }
    MoveCounted(MoveCounted&& other) noexcept : value(other.value) { ++alive; }
    virtual ~MoveCounted() { --alive; }
    int value;
    static inline int alive = 0;
};

struct Throwing {
    // The zero word keeps bit 0 of the first byte clear while the item is live.
    explicit Throwing(bool fail) : word(0) {
        if (fail) throw std::runtime_error("constructor failed");
    }
    uint64_t word;
};

TEST(MemPoolTest, TypedNewDeleteAndRangeFor) {
    // Room for three items per chunk, so the seven items spread over three chunks.
    MemPoolT<MoveCounted> pool(12 + 3 * sizeof(MoveCounted));
    MoveCounted::alive = 0;
    std::vector<MoveCounted*> items;
    for (int i = 0; i < 7; ++i) items.push_back(pool.New(i * 10));
    EXPECT_EQ(MoveCounted::alive, 7);
    pool.Delete(items[2]);
    EXPECT_EQ(MoveCounted::alive, 6);
    std::vector<int> values;
    for (MoveCounted& c : pool) values.push_back(c.value);
    EXPECT_EQ(values, (std::vector<int>{0, 10, 30, 40, 50, 60}));
    const MemPoolT<MoveCounted>& constPool = pool;
    // Needs begin and end on a const pool, with iterators that std::distance can step through.
    EXPECT_EQ(std::distance(constPool.begin(), constPool.end()), 6);
    // Deleting the current item inside the loop is allowed.
    for (MoveCounted& c : pool) {
        // Removes 0, 40 and 60, which leaves 10, 30 and 50. The reference c is dead after Delete,
        // so the loop has to advance from the slot's place and not from the item.
        if (c.value % 20 == 0) pool.Delete(&c);
    }
    values.clear();
    for (MoveCounted& c : pool) values.push_back(c.value);
    EXPECT_EQ(values, (std::vector<int>{10, 30, 50}));
    EXPECT_EQ(pool.At(pool.IndexOf(items[3])), items[3]);
    for (MoveCounted& c : pool) pool.Delete(&c);
    EXPECT_EQ(MoveCounted::alive, 0);
}

// A typed run constructs every item (a pool's zero fill alone would leave
// the default member values unset) and hands them out in pool order.
TEST(MemPoolTest, TypedNewRunConstructsItemsInPoolOrder) {
    struct Seeded {
        uint32_t head = 0;
        // A value the zero fill cannot produce, so it shows that the constructor really ran. The
        // first member starts at 0 and keeps bit 0 of the item clear.
        int32_t seed = 7;
        double weight = 0.5;
    };
    MemPoolT<Seeded> pool(12 + 5 * sizeof(Seeded));
    Seeded* freed = pool.New();
    Seeded* kept = pool.New();
    pool.Delete(freed);
    std::vector<Seeded*> items;
    // The freed slot 0 comes first and the other eleven are carved from slot 2 on, across three
    // chunks. Slot 1 stays with kept, which is why the walk below leaves it out.
    pool.NewRun(12, [&](Seeded* item) { items.push_back(item); });
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items.front(), freed);  // the free slot first, as New would
    for (Seeded* item : items) {
        EXPECT_EQ(item->seed, 7);
        EXPECT_EQ(item->weight, 0.5);
    }
    std::vector<Seeded*> walked;
    for (Seeded& item : pool) {
        if (&item != kept) walked.push_back(&item);
    }
    EXPECT_EQ(walked, items);
}

TEST(MemPoolTest, TypedNewGivesTheSlotBackWhenTheConstructorThrows) {
    MemPoolT<Throwing> pool;
    Throwing* a = pool.New(false);
    Throwing* b = pool.New(false);
    // The slot is already taken when the constructor throws. It is the newest one and nothing is
    // free, so giving it back moves the carve point to right behind b.
    EXPECT_THROW(pool.New(true), std::runtime_error);
    EXPECT_EQ(pool.GetCount(), 2);
    EXPECT_FALSE(pool.HasFreeElements());
    EXPECT_EQ(static_cast<void*>(pool.PeekNext()),
              reinterpret_cast<std::byte*>(b) + pool.ElementSize());
    EXPECT_EQ(pool.IndexOf(a), 0);
}

TEST(MemPoolTest, MemPoolCDestroysLiveItems) {
    MoveCounted::alive = 0;
    {
        MemPoolC<MoveCounted> pool(12 + 3 * sizeof(MoveCounted));
        std::vector<MoveCounted*> items;
        for (int i = 0; i < 8; ++i) items.push_back(pool.New(i));
        pool.Delete(items[4]);
        MemPoolChunk* first = pool.FirstChunk();
        // Runs the destructors of the seven live items and must pass over the slot of the deleted
        // one. The chunks stay, so the first chunk is the same afterwards.
        pool.Clear(false);
        EXPECT_EQ(MoveCounted::alive, 0);
        EXPECT_EQ(pool.GetCount(), 0);
        EXPECT_EQ(pool.FirstChunk(), first);
        // Left alive on purpose: the end of the scope has to destroy these five.
        for (int i = 0; i < 5; ++i) pool.New(i);
        EXPECT_EQ(MoveCounted::alive, 5);
    }
    EXPECT_EQ(MoveCounted::alive, 0);
}

TEST(MemPoolTest, DefaultRelocationMovesTypedItems) {
    MoveCounted::alive = 0;
    {
        SqueezablePool<MoveCounted> pool(12 + 3 * sizeof(MoveCounted));
        std::vector<MoveCounted*> items;
        for (int i = 0; i < 9; ++i) items.push_back(pool.New(i));
        pool.Delete(items[0]);
        pool.Delete(items[4]);
        pool.Squeeze();
        // Moving constructs one object and destroys another, so the total stays at 7 only if each
        // source is destroyed after its move.
        EXPECT_EQ(MoveCounted::alive, 7);
        std::vector<int> values;
        for (MoveCounted& c : pool) values.push_back(c.value);
        // Seven items stay live, so the holes at 0 and 4 are filled from 8 and 7 in that order.
        // Items already below index 7 keep their places.
        EXPECT_EQ(values, (std::vector<int>{8, 1, 2, 3, 7, 5, 6}));
    }
    EXPECT_EQ(MoveCounted::alive, 0);
}

TEST(MemPoolTest, DescriptorCopySharesChunksWithoutOwningThem) {
    MoveCounted::alive = 0;
    MemPoolC<MoveCounted> pool(12 + 3 * sizeof(MoveCounted));
    std::vector<MoveCounted*> items;
    for (int i = 0; i < 5; ++i) items.push_back(pool.New(i));
    // Leaves slot 1 on the free list and slot 5 still to be carved, so a copy can place two items
    // in the shared chunks before it needs one of its own.
    pool.Delete(items[1]);
    {
        MemPoolC<MoveCounted> copy;
        copy.CopyDescriptor(pool);
        EXPECT_EQ(copy.GetCount(), 4);
        EXPECT_EQ(copy.FirstChunk(), pool.FirstChunk());
        EXPECT_EQ(copy.ElementSize(), pool.ElementSize());
        EXPECT_EQ(copy.ElementsPerChunk(), 3u);
        EXPECT_EQ(WalkForward(copy), WalkForward(pool));
        EXPECT_EQ(copy.At(3), items[3]);
    }  // neither destroys the shared items nor frees the shared chunks
    EXPECT_EQ(MoveCounted::alive, 4);
    EXPECT_EQ(pool.At(4)->value, 4);
    {
        // Chunks a copy adds itself are its own and freed with it.
        MemPoolC<MoveCounted> copy;
        copy.CopyDescriptor(pool);
        copy.New(100);  // reuses the shared free slot 1
        // The first goes into shared slot 5, the last of the two shared chunks, and the other five
        // fill indices 6 to 10 in two chunks the copy adds.
        for (int i = 0; i < 6; ++i) copy.New(200 + i);
        EXPECT_EQ(ChunkCount(copy), 4);
    }
    // The copy destroyed the five items in its own two chunks and left the two
    // it placed in shared slots; the original's chunk list ends where it did.
    EXPECT_EQ(MoveCounted::alive, 4 + 2);
    EXPECT_EQ(ChunkCount(pool), 2);
    // While the copy lived, the last shared chunk linked on to the chunks the copy added. That
    // link must be gone with them, or the original would follow it into freed memory.
    EXPECT_EQ(pool.LastChunk()->next, nullptr);
}

// ---------------------------------------------------------------------------
// Chunk lookup over many chunks, against a walk of the chunk list

enum class ChunkOrder { Heap, Falling, Shuffled };

// Chunks of the scenarios below come from the heap, or from the arena in the
// given order, while the object lives.
class ChunkSource {
  public:
    explicit ChunkSource(ChunkOrder order) {
        // Heap order needs no set-up; g_useArena stays false and operator new goes on to
        // aligned_alloc.
        if (order == ChunkOrder::Heap) return;
        for (std::size_t i = 0; i < kArenaSlots; ++i) {
            g_arenaOrder[i] = order == ChunkOrder::Falling ? kArenaSlots - 1 - i : i;
        }
        if (order == ChunkOrder::Shuffled) {
            // The fixed seed repeats the same shuffle on each run with a given standard library,
            // so a failing row can be reproduced.
            std::mt19937 rng(7);
            std::shuffle(g_arenaOrder, g_arenaOrder + kArenaSlots, rng);
        }
        // Starts handing out from the beginning again. This is allowed only when no chunk from an
        // earlier use is still held, since the same memory is given out a second time.
        g_arenaNext = 0;
        g_useArena = true;
    }
    // Only stops new chunks from coming out of the arena. Chunks still held may be deleted later,
    // as operator delete recognises them by address.
    ~ChunkSource() { g_useArena = false; }
    ChunkSource(const ChunkSource&) = delete;
    ChunkSource& operator=(const ChunkSource&) = delete;
};

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The lookups as a walk from the first chunk that stops after the current one.
ChunkLocation WalkFind(const MemPool& pool, const void* address) {
    if (address == nullptr) return {};
    int32_t index = 0;
    for (MemPoolChunk* c = pool.FirstChunk(); c != nullptr; c = c->next, ++index) {
        const std::uintptr_t first = Addr(MemPool::FirstSlot(c));
        // The range is half open and ends after the last whole slot, so leftover bytes at the end
        // of a chunk belong to no element.
        const std::uintptr_t end = first + pool.ElementsPerChunk() * pool.ElementSize();
        if (Addr(address) >= first && Addr(address) < end) return {c, index};
        // Checked after the chunk itself has been tested: the current chunk can be found, those
        // kept behind it cannot.
        if (c == pool.CurrentChunk()) break;
    }
    return {};
}

// Reference for lookups by chunk number, with the same limit as WalkFind: a number beyond the
// current chunk gives an empty result even when such a chunk is held.
ChunkLocation WalkByIndex(const MemPool& pool, int32_t wanted) {
    if (wanted < 0) return {};
    int32_t index = 0;
    for (MemPoolChunk* c = pool.FirstChunk(); c != nullptr; c = c->next, ++index) {
        if (index == wanted) return {c, index};
        if (c == pool.CurrentChunk()) break;
    }
    return {};
}

// Slots of every chunk from the first to the last, current or not.
std::vector<const void*> AllSlots(const MemPool& pool) {
    std::vector<const void*> out;
    for (MemPoolChunk* c = pool.FirstChunk(); c != nullptr; c = c->next) {
        for (unsigned i = 0; i < pool.ElementsPerChunk(); ++i) {
            out.push_back(MemPool::FirstSlot(c) + i * pool.ElementSize());
        }
        // Stops at this pool's own last chunk instead of following next to null, because a
        // descriptor copy may have linked its own chunks on behind it.
        if (c == pool.LastChunk()) break;
    }
    return out;
}

// Checks every lookup of `pool` against the walk: the slots of its chunks
// (read by IsBeforeMark too), addresses just outside each chunk's slots and
// `elsewhere` (addresses in chunks the pool no longer has, never read).
void CheckLookups(const MemPool& pool, const std::vector<const void*>& elsewhere) {
    const std::vector<const void*> slots = AllSlots(pool);
    std::vector<const void*> probes = elsewhere;
    for (MemPoolChunk* c = pool.FirstChunk(); c != nullptr; c = c->next) {
        // One byte before the first slot and the first byte after the last one: a range test that
        // is off by one at either end would accept one of them.
        probes.push_back(MemPool::FirstSlot(c) - 1);
        probes.push_back(pool.SlotsEnd(c));
        if (c == pool.LastChunk()) break;
    }
    int local = 0;
    probes.push_back(&local);
    probes.push_back(nullptr);

    const int32_t perChunk = static_cast<int32_t>(pool.ElementsPerChunk());
    // Chunk index * slots per chunk plus the byte offset divided by the element size. With 10
    // slots of 24 bytes, offset 53 in chunk 3 gives 30 + 53 / 24 = 32; the division also covers
    // addresses inside an element.
    auto expectedIndex = [&](const void* p) -> int32_t {
        const ChunkLocation at = WalkFind(pool, p);
        if (at.chunk == nullptr) return -1;
        return at.index * perChunk +
               static_cast<int32_t>(Addr(p) - Addr(MemPool::FirstSlot(at.chunk))) /
                   static_cast<int32_t>(pool.ElementSize());
    };
    auto expectedChunkOf = [&](const void* p) -> MemPoolChunk* {
        if (p == nullptr) return nullptr;
        // ChunkOf tests the first and last chunk directly, so it can return the last one even when
        // it lies beyond the current chunk. For the chunks between, it follows the same limit as
        // the walk.
        for (MemPoolChunk* c : {pool.FirstChunk(), pool.LastChunk()}) {
            if (c != nullptr && Addr(p) >= Addr(MemPool::FirstSlot(c)) &&
                Addr(p) < Addr(pool.SlotsEnd(c))) {
                return c;
            }
        }
        return WalkFind(pool, p).chunk;
    };
    auto check = [&](const void* p, bool readable) {
        const ChunkLocation want = WalkFind(pool, p);
        const ChunkLocation got = pool.GetLocator()->FindChunk(pool, p);
        EXPECT_EQ(got.chunk, want.chunk) << p;
        EXPECT_EQ(got.index, want.index) << p;
        EXPECT_EQ(pool.IndexOf(p), expectedIndex(p)) << p;
        EXPECT_EQ(pool.ChunkOf(p), expectedChunkOf(p)) << p;
        // IsBeforeMark may read the first byte of the slot. Probes can point into chunks already
        // given back or just past one, so they stop here.
        if (!readable) return;
        bool before = false;
        // The mark bit counts only while the pool has free elements. Otherwise a slot is not live
        // when its chunk is past the current one, or when it lies at or after the carve point in
        // the current chunk.
        if (pool.HasFreeElements() && MemPool::IsMarked(p)) {
            before = true;
        } else if (want.chunk == nullptr) {
            before = true;
        } else if (want.chunk == pool.CurrentChunk()) {
            before = Addr(p) >= Addr(pool.CarvePoint());
        }
        EXPECT_EQ(pool.IsBeforeMark(p), before) << p;
    };
    for (const void* p : slots) check(p, true);
    for (const void* p : probes) check(p, false);

    const auto chunkCount = static_cast<int32_t>(pool.ChunkCount());
    // Goes one below and two past the valid chunk numbers, so both ends of the range test are
    // covered.
    for (int32_t i = -1; i <= chunkCount + 1; ++i) {
        const ChunkLocation want = WalkByIndex(pool, i);
        const ChunkLocation got = pool.GetLocator()->ChunkByIndex(pool, i);
        EXPECT_EQ(got.chunk, want.chunk) << "chunk " << i;
        EXPECT_EQ(got.index, want.index) << "chunk " << i;
    }
    for (int32_t i = -1; i <= (chunkCount + 1) * perChunk; ++i) {
        // A negative index is mapped to chunk -1 explicitly, because integer division truncates
        // toward zero and -1 / 10 would name chunk 0.
        const ChunkLocation at = WalkByIndex(pool, i < 0 ? -1 : i / perChunk);
        const void* want = at.chunk == nullptr
                               ? nullptr
                               : MemPool::FirstSlot(at.chunk) + (i % perChunk) * pool.ElementSize();
        EXPECT_EQ(pool.At(i), want) << "index " << i;
    }
    // Every live element is found in its chunk.
    for (void* p : WalkForward(pool)) {
        EXPECT_FALSE(pool.IsBeforeMark(p)) << p;
        EXPECT_NE(pool.GetLocator()->FindChunk(pool, p).chunk, nullptr) << p;
        EXPECT_EQ(pool.At(pool.IndexOf(p)), p);
    }
    // An empty pool has no last chunk to read an index from, so its count is compared with 0
    // directly.
    if (pool.FirstChunk() == nullptr) {
        EXPECT_EQ(pool.ChunkCount(), 0u);
    } else {
        EXPECT_EQ(pool.ChunkCount(), static_cast<std::size_t>(pool.LastChunk()->index) + 1);
    }
}

// 10 slots of 24 bytes per chunk.
constexpr unsigned kLookupElement = 24;
// 252 bytes for exactly 10 slots, small enough for a chunk to fit in one arena slot. The 16-byte
// typed items get 240 / 16 = 15 slots from the same size.
constexpr unsigned kLookupChunk = 12 + 10 * 24;

// Pools for one scenario, made fresh for each row and order. Members are destroyed in reverse
// order, so copy goes before typed, whose chunks it may share.
struct LookupCase {
    MemPool pool{kLookupElement, kLookupChunk};
    MemPool other{kLookupElement, kLookupChunk};
    MemPoolC<Tagged> typed{kLookupChunk};
    MemPoolC<Tagged> copy{kLookupChunk};
    std::vector<const MemPool*> checked;  // the pools whose lookups are checked
    std::vector<const void*> gone;        // slots of chunks no longer held
};

// Starts at position 1, so with a step above 1 the first element stays live and the pool never
// empties and rewinds here.
void FreeEvery(MemPool& pool, const std::vector<void*>& items, std::size_t step) {
    for (std::size_t i = 1; i < items.size(); i += step) pool.Free(items[i]);
}

// Must run while the chunks are still held, since it walks them. Afterwards the stored addresses
// serve only as probes that should no longer be found, or should be found wherever that memory is
// in use again.
void Remember(std::vector<const void*>& gone, const MemPool& pool) {
    for (const void* p : AllSlots(pool)) gone.push_back(p);
}

TEST(MemPoolTest, ChunkLookupAcrossManyChunksMatchesAWalk) {
    struct Row {
        const char* name;
        void (*build)(LookupCase&);
    };
    const Row rows[] = {
        {"one chunk",
         [](LookupCase& c) {
             FreeEvery(c.pool, AllocateMany(c.pool, 6), 4);
             c.checked = {&c.pool};
         }},
        {"grown over 40 chunks, some freed",
         [](LookupCase& c) {
             // 400 items fill 40 chunks, and the last allocation adds a forty-first that is still
             // empty.
             FreeEvery(c.pool, AllocateMany(c.pool, 400), 7);
             c.checked = {&c.pool};
         }},
        {"reset keeping chunks, regrown part way",
         [](LookupCase& c) {
             AllocateMany(c.pool, 400);
             c.pool.Reset(false);
             // 125 items fill 12 chunks and half of the next, so chunk 12 is current and the kept
             // chunks behind it must not be found.
             AllocateMany(c.pool, 125);
             c.checked = {&c.pool};
         }},
        {"reset freeing chunks, regrown",
         [](LookupCase& c) {
             AllocateMany(c.pool, 400);
             Remember(c.gone, c.pool);
             c.pool.Reset(true);
             FreeEvery(c.pool, AllocateMany(c.pool, 150), 5);
             c.checked = {&c.pool};
         }},
        {"reset freeing chunks, empty",
         [](LookupCase& c) {
             AllocateMany(c.pool, 300);
             Remember(c.gone, c.pool);
             c.pool.Reset(true);
             c.checked = {&c.pool};
         }},
        {"rewound keeping chunks",
         [](LookupCase& c) {
             FreeEvery(c.pool, AllocateMany(c.pool, 400), 3);
             c.pool.Rewind(false);
             // 35 items make chunk 3 current, in memory where freed slots of the first round had
             // carried marks.
             AllocateMany(c.pool, 35);
             c.checked = {&c.pool};
         }},
        {"mark restored to an earlier chunk",
         [](LookupCase& c) {
             AllocateMany(c.pool, 100);
             // At 100 items the carve point stands at the start of chunk 10, so restoring ends
             // exactly on a chunk border with many chunks behind it.
             const MemPool::Mark mark(c.pool);
             FreeEvery(c.pool, AllocateMany(c.pool, 300), 9);
             c.pool.RestoreMark(mark);
             c.checked = {&c.pool};
         }},
        {"carve point given back into the previous chunk",
         [](LookupCase& c) {
             std::vector<void*> items = AllocateMany(c.pool, 101);
             c.pool.Free(items[100]);
             c.pool.Free(items[99]);  // chunk 9 is current again, chunk 10 beyond it
             c.checked = {&c.pool};
         }},
        {"chunks taken by another pool",
         [](LookupCase& c) {
             AllocateMany(c.pool, 50);
             Remember(c.gone, c.pool);  // given back before the take
             FreeEvery(c.other, AllocateMany(c.other, 400), 6);
             c.pool.TakeChunks(c.other);
             // The emptied source is checked too: it must not find the chunks it has just given
             // away.
             c.checked = {&c.pool, &c.other};
         }},
        {"chunks taken, then grown by the taker",
         [](LookupCase& c) {
             AllocateMany(c.other, 200);
             c.pool.TakeChunks(c.other);
             AllocateMany(c.pool, 150);
             // The source starts over with chunks of its own while the taker holds the old ones,
             // so neither may find the other's.
             AllocateMany(c.other, 30);
             c.checked = {&c.pool, &c.other};
         }},
        {"descriptor copy grown beyond the shared chunks",
         [](LookupCase& c) {
             std::vector<Tagged*> items;
             for (int i = 0; i < 200; ++i) items.push_back(c.typed.Allocate());
             for (std::size_t i = 3; i < items.size(); i += 8) c.typed.Free(items[i]);
             c.copy.CopyDescriptor(c.typed);
             // 25 of the 200 slots were freed, so the copy reuses those first and carves the other
             // 125, growing from 14 shared chunks to 22. The original must still stop at its own
             // last chunk.
             for (int i = 0; i < 150; ++i) c.copy.Allocate();
             c.checked = {&c.copy, &c.typed};
         }},
        {"descriptor copy of a one-chunk pool, grown",
         [](LookupCase& c) {
             for (int i = 0; i < 3; ++i) c.typed.Allocate();
             c.copy.CopyDescriptor(c.typed);
             // First, last and current chunk are the same one when the descriptor is copied. The
             // copy then grows to four chunks while the original keeps just that one.
             for (int i = 0; i < 50; ++i) c.copy.Allocate();
             c.checked = {&c.copy, &c.typed};
         }},
        {"descriptor copy reset after growing",
         [](LookupCase& c) {
             for (int i = 0; i < 120; ++i) c.typed.Allocate();
             c.copy.CopyDescriptor(c.typed);
             for (int i = 0; i < 80; ++i) c.copy.Allocate();
             // Includes the shared chunks as well, which the original keeps. After Clear the copy
             // must find none of them, while the original still finds its own.
             Remember(c.gone, c.copy);
             c.copy.Clear(true);
             for (int i = 0; i < 15; ++i) c.typed.Allocate();  // the original grows again
             c.checked = {&c.copy, &c.typed};
         }},
    };
    const std::pair<ChunkOrder, const char*> orders[] = {
        {ChunkOrder::Heap, "heap"},
        {ChunkOrder::Falling, "falling addresses"},
        {ChunkOrder::Shuffled, "shuffled addresses"},
    };
    for (const auto& [order, orderName] : orders) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + orderName);
            // Pools end before the arena is handed out again.
            ChunkSource source(order);
            LookupCase c;
            row.build(c);
            for (const MemPool* pool : c.checked) {
                CheckLookups(*pool, c.gone);
                // Ends the whole test at the first failing row, as CheckLookups makes many checks
                // and each could repeat the same message.
                if (HasFailure()) return;
            }
        }
    }
}

TEST(MemPoolTest, FailedSecondChunkLeavesThePoolAndItsLookupsUnchanged) {
    MemPool pool(kLookupElement, kLookupChunk);
    // Nine of the ten slots, so the next allocation takes the last one and needs the second chunk
    // with it.
    std::vector<void*> items = AllocateMany(pool, 9);
    const MemPool::Mark before(pool);
    g_failAlignedNews = 1;
    EXPECT_THROW(pool.Allocate(), std::bad_alloc);  // the last slot needs a second chunk
    EXPECT_EQ(pool.ChunkCount(), 1u);
    EXPECT_EQ(pool.CarvePoint(), before.carvePoint);
    EXPECT_EQ(pool.GetCount(), 9);
    // The retry succeeds because the forced failure was used up. It returns the same last slot and
    // adds the chunk, which the lookups checked next must then know about.
    items.push_back(pool.Allocate());
    CheckLookups(pool, {});
    EXPECT_EQ(pool.ChunkCount(), 2u);
}

}  // namespace
