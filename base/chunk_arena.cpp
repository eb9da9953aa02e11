#include "base/chunk_arena.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CALVORA_ARENA_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALVORA_ARENA_USES_HEAP 1
#endif
#endif

namespace ChunkArena {

namespace {

void* HeapAllocate(std::size_t bytes) {
    return ::operator new (bytes == 0 ? 1 : bytes, std::align_val_t{kArenaAlignment});
}

void HeapFree(void* block) noexcept {
    ::operator delete (block, std::align_val_t{kArenaAlignment});
}

std::atomic<bool> g_heapOnly{false};

#ifndef CALVORA_ARENA_USES_HEAP

constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kRegionBytes = 16 * kHugePage;
constexpr std::size_t kClassCount = kMaxArenaBlock / kArenaAlignment;

static_assert(kRegionBytes % kHugePage == 0 && kMaxArenaBlock <= kRegionBytes);

std::size_t ClassOf(std::size_t bytes) {
    return (bytes == 0 ? 0 : (bytes - 1) / kArenaAlignment);  // blocks of (class + 1) * 64
}

struct FreeBlock {
    FreeBlock* next;
};

class Arena {
  public:
    void* Allocate(std::size_t bytes) {
        const std::size_t c = ClassOf(bytes);
        const std::size_t size = (c + 1) * kArenaAlignment;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (FreeBlock* block = m_free[c]) {
            const std::size_t at = RegionIndex(reinterpret_cast<std::uintptr_t>(block));
            if (m_regions[at].live != 0 || at == m_current) {
                m_free[c] = block->next;
                Region& region = m_regions[at];
                if (region.live == 0) --m_emptyRegions;
                region.live += size;
                return block;
            }
            // The block lies in a region that has emptied (a finished stage):
            // taking it would pin that region for a block or two of the next
            // stage, which would then map fresh regions for its other sizes.
            // The emptied regions are carved afresh instead, once the region
            // being carved is full.
            CollectEmptyRegions(true);
        }
        if (static_cast<std::size_t>(m_touchedEnd - m_next) < size) {
            // Past the pages of the region being carved that are faulted in
            // already: an emptied region with pages faulted in serves first.
            if (static_cast<std::size_t>(m_end - m_next) < size || !TakeTouchedSpare())
                if (static_cast<std::size_t>(m_end - m_next) < size) NextRegion();
        }
        std::byte* const block = m_next;
        m_next += size;
        Region& region = m_regions[m_current];
        if (m_next > m_touchedEnd) {
            m_touchedEnd = m_next;
            region.carved =
                static_cast<std::size_t>(m_next - reinterpret_cast<std::byte*>(region.start));
        }
        if (region.live == 0) --m_emptyRegions;
        region.live += size;
        return block;
    }

    // Takes the block back when it lies in a region; false otherwise (it
    // came from the heap).
    bool Free(void* block, std::size_t bytes) noexcept {
        const std::size_t c = ClassOf(bytes);
        const std::size_t size = (c + 1) * kArenaAlignment;
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto after =
            std::upper_bound(m_regions.begin(), m_regions.end(), address,
                             [](std::uintptr_t a, const Region& r) { return a < r.start; });
        if (after == m_regions.begin() || address - (after - 1)->start >= kRegionBytes)
            return false;
        Region& region = *(after - 1);
        region.live -= size;
        if (region.live == 0) ++m_emptyRegions;
        auto* const item = static_cast<FreeBlock*>(block);
        item->next = m_free[c];
        m_free[c] = item;
        return true;
    }

    std::size_t RegionBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_regions.size() * kRegionBytes;
    }

    std::size_t LiveBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t live = 0;
        for (const Region& region : m_regions) live += region.live;
        return live;
    }

  private:
    struct Region {
        std::uintptr_t start = 0;
        std::size_t live = 0;  // bytes of the blocks handed out and not given back
        bool spare = false;    // emptied and taken off the free lists: carved afresh next
        // Bytes from its start ever carved: their pages are faulted in (and
        // were cleared once), so carving them again costs the kernel nothing.
        std::size_t carved = 0;
    };

    std::size_t RegionIndex(std::uintptr_t address) const {
        auto after =
            std::upper_bound(m_regions.begin(), m_regions.end(), address,
                             [](std::uintptr_t a, const Region& r) { return a < r.start; });
        return static_cast<std::size_t>(after - m_regions.begin()) - 1;
    }

    // Moves carving to a region with room. A region whose blocks have all
    // come back (a finished mesh or solve) is carved afresh before any new
    // one is mapped: its pages are already the process's, so the next
    // stage finds them without a page fault or the kernel clearing them,
    // whatever sizes it asks for. The rest of the current region is left
    // unused: it is smaller than the request.
    void NextRegion() {
        if (m_spare.empty() && m_emptyRegions > 0) CollectEmptyRegions(false);
        if (!m_spare.empty()) {
            const std::uintptr_t start = m_spare.back();
            m_spare.pop_back();
            StartCarving(start);
            return;
        }
        NewRegion();
    }

    // Carving moves to the spare region at `start`.
    void StartCarving(std::uintptr_t start) {
        m_current = RegionIndex(start);
        m_regions[m_current].spare = false;
        ++m_emptyRegions;  // empty until its first block is carved
        m_next = reinterpret_cast<std::byte*>(start);
        m_end = m_next + kRegionBytes;
        m_touchedEnd = m_next + m_regions[m_current].carved;
    }

    // When carving has reached fresh pages of its region: moves it to the
    // spare or emptied region with the most pages already faulted in, if
    // any (the region left keeps its live blocks; its fresh rest is carved
    // when it empties and comes round again). True when carving moved. The
    // emptied regions are collected only when some region other than the
    // one being carved has emptied since the last collection, so a stage
    // that grows into fresh memory pays a comparison a block.
    bool TakeTouchedSpare() {
        const Region& current = m_regions[m_current];
        const std::size_t emptiedElsewhere = m_emptyRegions - (current.live == 0 ? 1 : 0);
        if (emptiedElsewhere > 0) CollectEmptyRegions(true);
        if (m_spare.empty() || m_regions[RegionIndex(m_spare.back())].carved == 0) return false;
        if (current.live == 0) {
            // Nothing of it is in use: it joins the spares for later.
            --m_emptyRegions;
            m_regions[m_current].spare = true;
            PurgeSpareBlocks();
            m_spare.push_back(current.start);
            SortSpares();
        }
        const std::uintptr_t start = m_spare.back();
        m_spare.pop_back();
        StartCarving(start);
        return true;
    }

    // The most carved spare last (taken first); of equally carved ones the
    // lowest address, as a fresh process would carve them.
    void SortSpares() {
        std::sort(m_spare.begin(), m_spare.end(), [this](std::uintptr_t a, std::uintptr_t b) {
            const std::size_t ca = m_regions[RegionIndex(a)].carved;
            const std::size_t cb = m_regions[RegionIndex(b)].carved;
            return ca != cb ? ca < cb : a > b;
        });
    }

    // Takes the blocks of every empty region off the free lists and keeps
    // those regions as spares; with `keepCurrent` the region being carved
    // stays as it is. One pass over the free lists, done only when carving
    // needs a region or a stage's first block would fall into an emptied
    // one, so its cost is small beside the region's.
    void CollectEmptyRegions(bool keepCurrent) {
        m_emptyRegions = 0;
        for (std::size_t i = 0; i < m_regions.size(); ++i) {
            Region& region = m_regions[i];
            if (region.live != 0 || region.spare) continue;
            if (keepCurrent && i == m_current) {
                m_emptyRegions = 1;
                continue;
            }
            region.spare = true;
            m_spare.push_back(region.start);
        }
        if (m_spare.empty()) return;
        PurgeSpareBlocks();
        SortSpares();
    }

    // Takes the blocks of spare regions off the free lists.
    void PurgeSpareBlocks() {
        for (FreeBlock*& head : m_free) {
            FreeBlock** link = &head;
            while (FreeBlock* block = *link) {
                if (m_regions[RegionIndex(reinterpret_cast<std::uintptr_t>(block))].spare) {
                    *link = block->next;
                } else {
                    link = &block->next;
                }
            }
        }
    }

    // Maps a region aligned to the huge-page size (mapping one huge page
    // more and trimming both ends) and asks for huge pages.
    void NewRegion() {
        const std::size_t mapped = kRegionBytes + kHugePage;
        void* const raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        try {
            m_regions.reserve(m_regions.size() + 1);
            m_spare.reserve(m_regions.size() + 1);
        } catch (...) {
            ::munmap(raw, mapped);
            throw;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
        if (aligned > start) ::munmap(raw, aligned - start);
        const std::uintptr_t tail = start + mapped - (aligned + kRegionBytes);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + kRegionBytes), tail);
        // Without transparent huge pages the region still serves, page by page.
        ::madvise(reinterpret_cast<void*>(aligned), kRegionBytes, MADV_HUGEPAGE);
        Region region;
        region.start = aligned;
        const auto at = m_regions.insert(
            std::upper_bound(m_regions.begin(), m_regions.end(), aligned,
                             [](std::uintptr_t a, const Region& r) { return a < r.start; }),
            region);
        m_current = static_cast<std::size_t>(at - m_regions.begin());
        // A new region is empty until its first block is carved.
        ++m_emptyRegions;
        m_next = reinterpret_cast<std::byte*>(aligned);
        m_end = m_next + kRegionBytes;
        m_touchedEnd = m_next;
    }

    std::mutex m_mutex;
    std::array<FreeBlock*, kClassCount> m_free{};
    std::vector<Region> m_regions;        // by rising start
    std::vector<std::uintptr_t> m_spare;  // starts of spare regions, the lowest last
    std::size_t m_current = 0;            // the region being carved
    std::size_t m_emptyRegions = 0;       // regions with no live block, spares not counted
    std::byte* m_next = nullptr;
    std::byte* m_touchedEnd = nullptr;  // end of the carved pages of the region being carved
    std::byte* m_end = nullptr;
};

// Blocks of at least kMinMappedBlock bytes: each its own mapping, in whole
// huge pages and marked for them, so that a large array costs one page
// fault per 2 MiB instead of one per 4 KiB (a fault costs tens of
// microseconds on a virtual machine). A freed mapping is kept (up to a
// gigabyte in all, the oldest given back first) and serves the next large
// block it fits without wasting more than half of it, so that a stage after
// a solve reuses the solve's arrays' pages.
class LargeBlocks {
  public:
    void* Allocate(std::size_t bytes) {
        const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The smallest kept mapping that fits, of equal ones the last freed.
        auto best = m_kept.end();
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->size >= size && it->size / 2 <= size &&
                (best == m_kept.end() || it->size < best->size))
                best = std::prev(it.base());
        }
        m_live.reserve(m_live.size() + 1);
        Mapping mapping;
        if (best != m_kept.end()) {
            mapping = *best;
            m_keptBytes -= best->size;
            m_kept.erase(best);
        } else {
            mapping = Map(size);
        }
        m_live.insert(std::upper_bound(m_live.begin(), m_live.end(), mapping), mapping);
        return reinterpret_cast<void*>(mapping.start);
    }

    // Takes the block back when it is one of these mappings.
    bool Free(void* block) noexcept {
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::lower_bound(m_live.begin(), m_live.end(), Mapping{address, 0});
        if (it == m_live.end() || it->start != address) return false;
        const Mapping mapping = *it;
        m_live.erase(it);
        try {
            m_kept.push_back(mapping);
            m_keptBytes += mapping.size;
        } catch (...) {
            ::munmap(reinterpret_cast<void*>(mapping.start), mapping.size);
        }
        // What is kept stays bounded: the oldest kept mappings go back to
        // the system first.
        while (m_keptBytes > kMaxKeptBytes && !m_kept.empty()) {
            m_keptBytes -= m_kept.front().size;
            ::munmap(reinterpret_cast<void*>(m_kept.front().start), m_kept.front().size);
            m_kept.erase(m_kept.begin());
        }
        return true;
    }

  private:
    struct Mapping {
        std::uintptr_t start = 0;
        std::size_t size = 0;
        friend bool operator<(const Mapping& a, const Mapping& b) { return a.start < b.start; }
    };

    // A mapping of `size` bytes (whole huge pages) aligned to the huge-page
    // size: one huge page more is mapped and both ends trimmed.
    static Mapping Map(std::size_t size) {
        const std::size_t mapped = size + kHugePage;
        void* const raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
        if (aligned > start) ::munmap(raw, aligned - start);
        const std::uintptr_t tail = start + mapped - (aligned + size);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
        ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
        return Mapping{aligned, size};
    }

    // Freed mappings kept beyond this many bytes are given back.
    static constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 30;

    std::mutex m_mutex;
    std::vector<Mapping> m_live;  // by rising start
    std::vector<Mapping> m_kept;  // freed, for the next large block; the oldest first
    std::size_t m_keptBytes = 0;
};

LargeBlocks& TheLargeBlocks() {
    static LargeBlocks* const blocks = new LargeBlocks;
    return *blocks;
}

// Never destroyed: pools of static objects may give their chunks back
// after every other static is gone.
Arena& TheArena() {
    static Arena* const arena = new Arena;
    return *arena;
}

#endif

}  // namespace

void* Allocate(std::size_t bytes) {
#ifndef CALVORA_ARENA_USES_HEAP
    if (!g_heapOnly.load(std::memory_order_relaxed)) {
        if (bytes <= kMaxArenaBlock) return TheArena().Allocate(bytes);
        if (bytes >= kMinMappedBlock) return TheLargeBlocks().Allocate(bytes);
    }
#endif
    return HeapAllocate(bytes);
}

void Free(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
#ifndef CALVORA_ARENA_USES_HEAP
    if (bytes <= kMaxArenaBlock && TheArena().Free(block, bytes)) return;
    if (bytes >= kMinMappedBlock && TheLargeBlocks().Free(block)) return;
#endif
    (void)bytes;
    HeapFree(block);
}

bool KeepFreedHeapMemory() noexcept {
#if defined(__GLIBC__) && !defined(CALVORA_ARENA_USES_HEAP)
    // The largest threshold the library takes on 64-bit systems; setting it
    // also stops the library from moving it with the sizes it sees freed.
    const bool threshold = ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1;
    // Free memory at the top of the heap is never trimmed.
    const bool trim = ::mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
    return threshold && trim;
#else
    // A sanitizer's allocator stands in for the library's and keeps freed
    // memory by rules of its own.
    return false;
#endif
}

bool SetHeapOnly(bool heapOnly) noexcept { return g_heapOnly.exchange(heapOnly); }

std::size_t RegionBytes() noexcept {
#ifndef CALVORA_ARENA_USES_HEAP
    return TheArena().RegionBytes();
#else
    return 0;
#endif
}

std::size_t LiveBytes() noexcept {
#ifndef CALVORA_ARENA_USES_HEAP
    return TheArena().LiveBytes();
#else
    return 0;
#endif
}

}  // namespace ChunkArena
