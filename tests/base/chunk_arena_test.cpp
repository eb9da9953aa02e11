#include "base/chunk_arena.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ChunkArena::kArenaAlignment;
using ChunkArena::kMaxArenaBlock;

// Other tests of this executable take chunks from the heap; these use the
// arena itself.
class ChunkArenaTest : public ::testing::Test {
  protected:
    ChunkArenaTest() : m_wasHeapOnly(ChunkArena::SetHeapOnly(false)) {}
    ~ChunkArenaTest() override { ChunkArena::SetHeapOnly(m_wasHeapOnly); }

  private:
    bool m_wasHeapOnly;
};

struct Block {
    unsigned char* at;
    std::size_t bytes;
    unsigned char fill;
};

// Every byte of every live block still holds its own fill: no two blocks
// overlap and no allocation wrote into a live block.
void ExpectIntact(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        const bool intact =
            std::all_of(b.at, b.at + b.bytes, [&](unsigned char c) { return c == b.fill; });
        ASSERT_TRUE(intact) << b.bytes << " bytes filled with " << int(b.fill);
    }
}

TEST_F(ChunkArenaTest, BlocksOfEverySizeAreAlignedAndDisjoint) {
    // Around the class edges, the largest arena block and past it (the heap).
    const std::size_t sizes[] = {0,
                                 1,
                                 63,
                                 64,
                                 65,
                                 2048,
                                 2049,
                                 4096,
                                 7680,
                                 8191,
                                 65535,
                                 kMaxArenaBlock - 1,
                                 kMaxArenaBlock,
                                 kMaxArenaBlock + 1,
                                 3 * kMaxArenaBlock,
                                 ChunkArena::kMinMappedBlock - 1,
                                 ChunkArena::kMinMappedBlock,
                                 (5u << 20) + 1};
    std::vector<Block> blocks;
    unsigned char fill = 1;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t bytes : sizes) {
            auto* at = static_cast<unsigned char*>(ChunkArena::Allocate(bytes));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % kArenaAlignment, 0u) << bytes;
            std::memset(at, fill, bytes);
            blocks.push_back({at, bytes, fill});
            fill = static_cast<unsigned char>(fill % 250 + 1);
        }
    }
    ExpectIntact(blocks);
    // Free every other block, allocate the same sizes again: the new blocks
    // must not overlap the ones still live.
    std::vector<Block> kept;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0) {
            ChunkArena::Free(blocks[i].at, blocks[i].bytes);
        } else {
            kept.push_back(blocks[i]);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        const std::size_t bytes = blocks[i].bytes;
        auto* at = static_cast<unsigned char*>(ChunkArena::Allocate(bytes));
        std::memset(at, 251, bytes);
        kept.push_back({at, bytes, 251});
    }
    ExpectIntact(kept);
    for (const Block& b : kept) ChunkArena::Free(b.at, b.bytes);
    ChunkArena::Free(nullptr, 64);  // ignored
}

TEST_F(ChunkArenaTest, ThreadsShareTheArenaWithoutMixingBlocks) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<Block> live;
            const auto fill = static_cast<unsigned char>(10 + t);
            for (int i = 0; i < 4000; ++i) {
                const std::size_t bytes = 64 * (1 + (i * 7 + t) % 40);
                auto* at = static_cast<unsigned char*>(ChunkArena::Allocate(bytes));
                std::memset(at, fill, bytes);
                live.push_back({at, bytes, fill});
                if (i % 3 == 2) {
                    const Block b = live[live.size() / 2];
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
                    ChunkArena::Free(b.at, b.bytes);
                }
            }
            for (const Block& b : live) {
                if (!std::all_of(b.at, b.at + b.bytes, [&](unsigned char c) { return c == fill; }))
                    ++failures[static_cast<std::size_t>(t)];
                ChunkArena::Free(b.at, b.bytes);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
}

TEST_F(ChunkArenaTest, BlocksGoBackWhereTheyCameFrom) {
    // Blocks taken while the heap was forced are freed after the switch back
    // (and arena blocks while it is forced): each goes to its own source, so
    // the sanitizers and the heap see no foreign block.
    std::vector<Block> blocks;
    for (int i = 0; i < 8; ++i) {
        const bool heap = i % 2 == 0;
        ChunkArena::SetHeapOnly(heap);
        const std::size_t bytes = 64 * static_cast<std::size_t>(i + 1);
        auto* at = static_cast<unsigned char*>(ChunkArena::Allocate(bytes));
        std::memset(at, 100 + i, bytes);
        blocks.push_back({at, bytes, static_cast<unsigned char>(100 + i)});
    }
    ExpectIntact(blocks);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ChunkArena::SetHeapOnly(i % 2 != 0);
        ChunkArena::Free(blocks[i].at, blocks[i].bytes);
    }
    ChunkArena::SetHeapOnly(false);
}

// Fills `bytes` with blocks of `size` bytes, each filled with its own value.
std::vector<Block> TakeBlocks(std::size_t size, std::size_t bytes, unsigned char fill) {
    std::vector<Block> blocks;
    for (std::size_t done = 0; done < bytes; done += size) {
        auto* at = static_cast<unsigned char*>(ChunkArena::Allocate(size));
        std::memset(at, fill, size);
        blocks.push_back({at, size, fill});
    }
    return blocks;
}

// Minor page faults of this process so far.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void GiveBack(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) ChunkArena::Free(b.at, b.bytes);
}

TEST_F(ChunkArenaTest, EmptiedRegionsServeOtherSizesBeforeNewOnes) {
    // A stage frees everything it had (a solve), the next asks for other
    // sizes (the post-solve stage): the emptied regions serve it, so the
    // arena does not grow. Rows bracket a block class (64 bytes) and the
    // largest arena block.
    constexpr std::size_t kRegion = 32u << 20;
    struct Row {
        const char* name;
        std::size_t first;
        std::size_t second;
    };
    const Row rows[] = {
        {"next class up", 4096, 4096 + 64},
        {"next class down", 4096 + 64, 4096},
        {"small after large", kMaxArenaBlock, 64},
        {"large after small", 192, kMaxArenaBlock},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Block> first = TakeBlocks(row.first, 2 * kRegion, 1);
        if (ChunkArena::RegionBytes() == 0) {
            GiveBack(first);
            GTEST_SKIP() << "this build takes every block from the heap";
        }
        const std::size_t peak = ChunkArena::RegionBytes();
        ExpectIntact(first);
        GiveBack(first);
        const std::vector<Block> second = TakeBlocks(row.second, 2 * kRegion, 2);
        ExpectIntact(second);
        // At most the region being carved when the first stage ended is not
        // reused at once (it holds blocks of other tests).
        EXPECT_LE(ChunkArena::RegionBytes(), peak + kRegion);
        GiveBack(second);
    }
}

TEST_F(ChunkArenaTest, TheNextStageIsCarvedFromPagesAStageHadFirst) {
    // A stage ends part-way through a region (the solver's last one) and
    // frees everything; the next stage is carved from emptied regions'
    // pages that were written before (faulted in and cleared once), not from
    // the fresh rest of the region carving stopped in, which the kernel
    // would clear again: the next stage takes no page fault. Rows bracket
    // where in its last region the first stage ends, and the size of the
    // next stage's blocks.
    constexpr std::size_t kRegion = 32u << 20;
    struct Row {
        const char* name;
        std::size_t firstBytes;  // the first stage, in blocks of kMaxArenaBlock
        std::size_t second;      // the next stage's block size, one region of them
    };
    const Row rows[] = {
        {"ends just into its last region", 2 * kRegion + kMaxArenaBlock, 4096},
        {"ends a block short of its last region's end", 3 * kRegion - kMaxArenaBlock, 4096},
        {"ends half-way, smallest blocks next", 2 * kRegion + kRegion / 2, 64},
        {"ends half-way, largest blocks next", 2 * kRegion + kRegion / 2, kMaxArenaBlock},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Block> first = TakeBlocks(kMaxArenaBlock, row.firstBytes, 3);
        if (ChunkArena::RegionBytes() == 0) {
            GiveBack(first);
            GTEST_SKIP() << "this build takes every block from the heap";
        }
        GiveBack(first);
        // The list of the next stage's blocks is written through before
        // counting, so that only the arena's pages are counted.
        std::vector<unsigned char*> second(kRegion / row.second, nullptr);
        const long before = MinorFaults();
        for (unsigned char*& at : second) {
            at = static_cast<unsigned char*>(ChunkArena::Allocate(row.second));
            std::memset(at, 4, row.second);
        }
        const long faults = MinorFaults() - before;
        EXPECT_EQ(faults, 0) << "page faults for " << second.size() << " blocks";
        for (unsigned char* at : second) ChunkArena::Free(at, row.second);
    }
}

TEST_F(ChunkArenaTest, TheNextStagesFirstBlocksDoNotPinEmptiedRegions) {
    // A stage frees everything, the blocks of one size last; the next stage
    // first asks for a few blocks of that size, which its free list would
    // serve from every emptied region in turn, then fills regions with
    // another size. The emptied regions must serve that too. Rows: how many
    // blocks of the freed size the next stage takes first (0: none, as
    // above; then about one per region).
    constexpr std::size_t kRegion = 32u << 20;
    constexpr std::size_t kSize = 4096;
    constexpr std::size_t kPerRegion = kRegion / kSize;
    struct Row {
        const char* name;
        std::size_t reused;
    };
    const Row rows[] = {{"none", 0}, {"one", 1}, {"two per region", 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Room that earlier tests left is taken first, so that the stages
        // below find no region but their own.
        std::vector<Block> filler = TakeBlocks(kMaxArenaBlock, kMaxArenaBlock, 5);
        if (ChunkArena::RegionBytes() == 0) {
            GiveBack(filler);
            GTEST_SKIP() << "this build takes every block from the heap";
        }
        for (const std::size_t before = ChunkArena::RegionBytes();
             ChunkArena::RegionBytes() == before;) {
            const std::vector<Block> more = TakeBlocks(kMaxArenaBlock, kMaxArenaBlock, 5);
            filler.insert(filler.end(), more.begin(), more.end());
        }
        const std::vector<Block> first = TakeBlocks(kSize, 4 * kRegion, 6);
        const std::size_t peak = ChunkArena::RegionBytes();
        // Spread over the regions and freed last, so that their free list
        // hands them out first.
        std::vector<Block> spread, rest;
        for (std::size_t i = 0; i < first.size(); ++i)
            (i % (kPerRegion / 2) == kPerRegion / 4 ? spread : rest).push_back(first[i]);
        GiveBack(rest);
        std::reverse(spread.begin(), spread.end());
        GiveBack(spread);
        std::vector<Block> second = TakeBlocks(kSize, row.reused * kSize, 7);
        const std::vector<Block> other = TakeBlocks(kSize + 64, 4 * kRegion, 8);
        ExpectIntact(second);
        ExpectIntact(other);
        EXPECT_LE(ChunkArena::RegionBytes(), peak + kRegion);
        GiveBack(other);
        GiveBack(second);
        GiveBack(filler);
    }
}

// Resident bytes of this process.
long long ResidentBytes() {
    long pages[2] = {};
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages[0], &pages[1]) != 2) pages[1] = 0;
        std::fclose(statm);
    }
    return static_cast<long long>(pages[1]) * sysconf(_SC_PAGESIZE);
}

TEST_F(ChunkArenaTest, PagesOnlyFreeBlocksCoverGoBackToTheSystem) {
    // A cancelled stage: 64 MB of 2 KB blocks (a model's pool chunks), of
    // which one in 64 lives on. Its regions cannot empty, but the pages
    // between the blocks that live on go back, and what lives on keeps its
    // bytes; blocks taken afterwards come whole from the arena.
    constexpr std::size_t kRegion = 32u << 20;
    std::vector<Block> first = TakeBlocks(2048, 2 * kRegion, 7);
    if (ChunkArena::RegionBytes() == 0) {
        GiveBack(first);
        GTEST_SKIP() << "this build takes every block from the heap";
    }
    std::vector<Block> kept;
    std::vector<Block> dropped;
    for (std::size_t i = 0; i < first.size(); ++i)
        (i % 64 == 0 ? kept : dropped).push_back(first[i]);
    GiveBack(dropped);
    const long long before = ResidentBytes();
    const std::size_t released = ChunkArena::ReleaseUnusedPages();
    const long long after = ResidentBytes();
    // 63 of every 64 blocks went: 31 of every 32 pages are free of live
    // blocks (the page of a live block stays).
    EXPECT_GT(released, std::size_t{50} << 20);
    EXPECT_GT(before - after, 50ll << 20) << before << " -> " << after;
    ExpectIntact(kept);
    const std::vector<Block> again = TakeBlocks(2048, kRegion, 8);
    const std::vector<Block> other = TakeBlocks(4096 + 64, kRegion, 9);
    ExpectIntact(kept);
    ExpectIntact(again);
    ExpectIntact(other);
    GiveBack(other);
    GiveBack(again);
    GiveBack(kept);
}

TEST_F(ChunkArenaTest, RegionsWithALiveBlockAreNotCarvedAgain) {
    // One block kept in every region: nothing may be carved over it, so the
    // kept blocks keep their bytes while another size fills more regions.
    constexpr std::size_t kRegion = 32u << 20;
    std::vector<Block> first = TakeBlocks(8192, 2 * kRegion, 3);
    if (ChunkArena::RegionBytes() == 0) {
        GiveBack(first);
        GTEST_SKIP() << "this build takes every block from the heap";
    }
    std::vector<Block> kept;
    std::vector<Block> dropped;
    for (std::size_t i = 0; i < first.size(); ++i)
        (i % 512 == 0 ? kept : dropped).push_back(first[i]);
    GiveBack(dropped);
    const std::vector<Block> second = TakeBlocks(8192 + 64, 2 * kRegion, 4);
    // Carving over a kept block would have overwritten it or a new one.
    ExpectIntact(kept);
    ExpectIntact(second);
    // Blocks of the first size still come from their free list, beside the
    // kept ones.
    const std::vector<Block> again = TakeBlocks(8192, kRegion, 5);
    ExpectIntact(kept);
    ExpectIntact(second);
    ExpectIntact(again);
    GiveBack(again);
    GiveBack(second);
    GiveBack(kept);
}

TEST_F(ChunkArenaTest, BlocksFreedOnOtherThreadsComeBackAndEmptyTheirRegions) {
    // Threads take blocks; the same threads, others or the main thread give
    // them back, and the threads end. Every block must keep its bytes while
    // it is out, the arena must count none of them live afterwards (whatever
    // thread cached them), and the regions they filled must serve a next
    // stage of another size without the arena growing by more than the
    // region being carved. Rows bracket the block sizes carved from a
    // thread's own span (up to 8 KiB) and those carved under the lock.
    constexpr std::size_t kRegion = 32u << 20;
    constexpr int kThreads = 4;
    enum class FreedBy { kSameThread, kNextThread, kMainThread };
    struct Row {
        const char* name;
        std::size_t size;
        FreedBy freedBy;
    };
    const Row rows[] = {
        {"small blocks, each thread its own", 2112, FreedBy::kSameThread},
        {"small blocks, the next thread's", 2112, FreedBy::kNextThread},
        {"smallest blocks, by the main thread", 64, FreedBy::kMainThread},
        {"largest span block, the next thread's", 8192, FreedBy::kNextThread},
        {"just past the span blocks, the next thread's", 8192 + 64, FreedBy::kNextThread},
        {"largest blocks, by the main thread", kMaxArenaBlock, FreedBy::kMainThread},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* probe = ChunkArena::Allocate(64);
        if (ChunkArena::RegionBytes() == 0) {
            ChunkArena::Free(probe, 64);
            GTEST_SKIP() << "this build takes every block from the heap";
        }
        ChunkArena::Free(probe, 64);
        const std::size_t liveBefore = ChunkArena::LiveBytes();
        std::vector<std::vector<Block>> taken(kThreads);
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([t, &row, &taken] {
                    auto& mine = taken[static_cast<std::size_t>(t)];
                    mine = TakeBlocks(row.size, kRegion / 2, static_cast<unsigned char>(20 + t));
                    if (row.freedBy == FreedBy::kSameThread) {
                        ExpectIntact(mine);
                        GiveBack(mine);
                        mine.clear();
                    }
                });
            }
            for (std::thread& th : threads) th.join();
        }
        const std::size_t peak = ChunkArena::RegionBytes();
        if (row.freedBy == FreedBy::kNextThread) {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([t, &taken] {
                    auto& theirs = taken[static_cast<std::size_t>((t + 1) % kThreads)];
                    ExpectIntact(theirs);
                    GiveBack(theirs);
                });
            }
            for (std::thread& th : threads) th.join();
        } else if (row.freedBy == FreedBy::kMainThread) {
            for (const auto& blocks : taken) {
                ExpectIntact(blocks);
                GiveBack(blocks);
            }
        }
        EXPECT_EQ(ChunkArena::LiveBytes(), liveBefore);
        const std::vector<Block> next =
            TakeBlocks(row.size == 2112 ? 4096 : 2112, kThreads * kRegion / 2, 9);
        ExpectIntact(next);
        EXPECT_LE(ChunkArena::RegionBytes(), peak + kRegion);
        GiveBack(next);
    }
}

TEST_F(ChunkArenaTest, ThreadsHandingBlocksOnNeverShareOne) {
    // Threads take blocks of mixed sizes and hand some on to a shared queue,
    // from which every thread frees what it finds: blocks freed by another
    // thread than the one that took them go round the threads' caches while
    // all of them take and free. No block may be handed out twice: each is
    // filled by its taker and checked by whoever frees it.
    constexpr int kThreads = 6;
    constexpr int kRounds = 6000;
    std::mutex queueMutex;
    std::vector<Block> queue;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &queueMutex, &queue, &failures] {
            const auto fill = static_cast<unsigned char>(40 + t);
            auto& failed = failures[static_cast<std::size_t>(t)];
            std::vector<Block> live;
            const auto intact = [](const Block& b) {
                return std::all_of(b.at, b.at + b.bytes,
                                   [&](unsigned char c) { return c == b.fill; });
            };
            for (int i = 0; i < kRounds; ++i) {
                const std::size_t bytes = 64 * (1 + static_cast<std::size_t>(i * 13 + t) % 160);
                auto* at = static_cast<unsigned char*>(ChunkArena::Allocate(bytes));
                std::memset(at, fill, bytes);
                live.push_back({at, bytes, fill});
                if (i % 3 == 0) {
                    std::lock_guard<std::mutex> lock(queueMutex);
                    queue.push_back(live.back());
                    live.pop_back();
                }
                if (i % 4 == 1) {
                    Block b{};
                    {
                        std::lock_guard<std::mutex> lock(queueMutex);
                        if (queue.empty()) continue;
                        b = queue.back();
                        queue.pop_back();
                    }
                    if (!intact(b)) ++failed;
                    ChunkArena::Free(b.at, b.bytes);
                }
                if (i % 5 == 2) {
                    const Block b = live[live.size() / 2];
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
                    if (!intact(b)) ++failed;
                    ChunkArena::Free(b.at, b.bytes);
                }
            }
            for (const Block& b : live) {
                if (!intact(b)) ++failed;
                ChunkArena::Free(b.at, b.bytes);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
    ExpectIntact(queue);
    GiveBack(queue);
}

TEST_F(ChunkArenaTest, ContainersTakeTheirStorageFromTheArena) {
    std::vector<double, ChunkArena::Allocator<double>> values;
    for (int i = 0; i < 1000; ++i) values.push_back(i * 0.5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kArenaAlignment, 0u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], i * 0.5);
    std::vector<int, ChunkArena::Allocator<int>> copy(values.begin(), values.end());
    EXPECT_EQ(copy[999], 499);
}

TEST_F(ChunkArenaTest, LiveBytesCountWholeClassesOfBlocksInUse) {
    // The count a region is found empty by: every block counts in whole
    // 64-byte classes while it is out, and nothing once it is back.
    struct Row {
        const char* name;
        std::size_t bytes;
        std::size_t counted;
    };
    const Row rows[] = {
        {"one byte", 1, 64},
        {"one class", 64, 64},
        {"just over a class", 65, 128},
        {"the largest arena block", kMaxArenaBlock, kMaxArenaBlock},
        {"a heap block", kMaxArenaBlock + 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* keep = ChunkArena::Allocate(64);
        if (ChunkArena::RegionBytes() == 0) {
            ChunkArena::Free(keep, 64);
            GTEST_SKIP() << "this build takes every block from the heap";
        }
        const std::size_t before = ChunkArena::LiveBytes();
        void* block = ChunkArena::Allocate(row.bytes);
        EXPECT_EQ(ChunkArena::LiveBytes() - before, row.counted);
        ChunkArena::Free(block, row.bytes);
        EXPECT_EQ(ChunkArena::LiveBytes(), before);
        ChunkArena::Free(keep, 64);
    }
}

TEST_F(ChunkArenaTest, FreedLargeBlocksServeTheNextLargeBlockTheyFit) {
    // A freed large block's pages serve the next large block that fits in
    // it without wasting more than half of it (the last freed of equal
    // ones); anything else gets its own. Sizes count in whole huge pages;
    // the rows' sizes lie far enough apart that what an earlier row leaves
    // does not fit a later one.
    constexpr std::size_t kMiB = 1u << 20;
    struct Row {
        const char* name;
        std::size_t first;
        std::size_t second;
        bool reused;
    };
    const Row rows[] = {
        {"same size", 96 * kMiB, 96 * kMiB, true},
        {"a little smaller", 40 * kMiB, 36 * kMiB + 1, true},
        {"half of it", 16 * kMiB, 8 * kMiB, true},
        {"less than half", 6 * kMiB, 2 * kMiB, false},
        {"larger", 2 * kMiB, 2 * kMiB + 1, false},
        {"the smallest size", ChunkArena::kMinMappedBlock, ChunkArena::kMinMappedBlock, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* first = static_cast<unsigned char*>(ChunkArena::Allocate(row.first));
        std::memset(first, 7, row.first);
        ChunkArena::Free(first, row.first);
        auto* second = static_cast<unsigned char*>(ChunkArena::Allocate(row.second));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % kArenaAlignment, 0u);
        std::memset(second, 8, row.second);
        // A live large block is never handed out twice.
        auto* third = static_cast<unsigned char*>(ChunkArena::Allocate(row.second));
        EXPECT_NE(third, second);
        std::memset(third, 9, row.second);
        ExpectIntact({{second, row.second, 8}, {third, row.second, 9}});
#if !defined(__SANITIZE_ADDRESS__)
        if (ChunkArena::RegionBytes() != 0) EXPECT_EQ(second == first, row.reused);
#endif
        ChunkArena::Free(third, row.second);
        ChunkArena::Free(second, row.second);
    }
}

struct Counted {
    static inline int live = 0;
    double value;
    Counted() : value(0) { ++live; }
    ~Counted() { --live; }
};

TEST_F(ChunkArenaTest, ArraysAreValueInitialisedAndDestroyed) {
    Counted::live = 0;
    {
        ChunkArena::Array<Counted> items = ChunkArena::MakeArray<Counted>(100);
        EXPECT_EQ(Counted::live, 100);
        items[99].value = 5;
        ChunkArena::Array<Counted> moved = std::move(items);
        EXPECT_TRUE(items == nullptr);
        EXPECT_EQ(moved[99].value, 5);
    }
    EXPECT_EQ(Counted::live, 0);
    // Plain records come zeroed even from a block that held other data.
    struct Plain {
        double a;
        int64_t b;
    };
    void* dirty = ChunkArena::Allocate(10 * sizeof(Plain));
    std::memset(dirty, 0xAB, 10 * sizeof(Plain));
    ChunkArena::Free(dirty, 10 * sizeof(Plain));
    ChunkArena::Array<Plain> plain = ChunkArena::MakeArray<Plain>(10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(plain[static_cast<std::size_t>(i)].a, 0.0);
        EXPECT_EQ(plain[static_cast<std::size_t>(i)].b, 0);
    }
}

// Where the pointer goes, so that the compiler keeps every allocation and
// every write to it.
void* volatile g_escape = nullptr;

// Takes `bytes` from the heap and writes a byte in every page.
void* TouchedHeapBlock(std::size_t bytes) {
    auto* const block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    for (std::size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    g_escape = block;
    return block;
}

TEST(HeapMemoryKept, TheNextStageReusesWhatAStageFreed) {
    // A stage takes `count` blocks of `bytes` and frees them all; the next
    // stage takes blocks of `nextBytes`, `nextCount` of them. The library's
    // own settings give blocks above its moving threshold mappings of their
    // own and every freed one back to the system, so the next stage's pages
    // came fresh (a fault for each).
    struct Row {
        const char* name;
        std::size_t bytes;
        int count;
        std::size_t nextBytes;
        int nextCount;
    };
    constexpr std::size_t kMiB = 1024 * 1024;
    const Row rows[] = {
        {"many medium blocks, then one large block", kMiB, 16, 12 * kMiB, 1},
        {"one large block, then the same again", 8 * kMiB, 1, 8 * kMiB, 1},
        {"two large blocks, then one their size together", 6 * kMiB, 2, 12 * kMiB, 1},
        {"large blocks, then medium ones", 10 * kMiB, 2, 2 * kMiB, 8},
    };
    if (!ChunkArena::KeepFreedHeapMemory())
        GTEST_SKIP() << "this build's heap keeps freed memory by rules of its own";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<void*> blocks;
        blocks.reserve(static_cast<std::size_t>(std::max(row.count, row.nextCount)));
        for (int i = 0; i < row.count; ++i) blocks.push_back(TouchedHeapBlock(row.bytes));
        for (void* block : blocks) {
            ASSERT_NE(block, nullptr);
            std::free(block);
        }
        blocks.clear();
        const long before = MinorFaults();
        for (int i = 0; i < row.nextCount; ++i) blocks.push_back(TouchedHeapBlock(row.nextBytes));
        const long faults = MinorFaults() - before;
        for (void* block : blocks) {
            ASSERT_NE(block, nullptr);
            std::free(block);
        }
        // Pages already the process's fault no more: a few for the heap's
        // own records at most.
        const auto pages = static_cast<long>(row.nextBytes * row.nextCount / 4096);
        EXPECT_LT(faults, pages / 16) << faults << " faults for " << pages << " pages";
    }
}

}  // namespace
