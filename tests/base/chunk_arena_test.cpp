#include "base/chunk_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
                                 3 * kMaxArenaBlock};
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

}  // namespace
