#include "base/chunk_arena.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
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

// The arena's lock: held for a few microseconds at most (a batch of blocks
// moved, a region retired), so a thread that finds it taken spins a little
// before it sleeps; on a virtual machine each sleep and wake-up is a system
// call that costs more than the wait.
class ArenaMutex {
  public:
    void lock() noexcept {
        for (int i = 0; i < kSpins; ++i) {
            if (m_mutex.try_lock()) return;
            Pause();
        }
        m_mutex.lock();
    }
    void unlock() noexcept { m_mutex.unlock(); }

  private:
    // About as long as the longest hold.
    static constexpr int kSpins = 2000;

    static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }

    std::mutex m_mutex;
};

struct FreeBlock {
    FreeBlock* next;
};

// A region's live bytes and its epoch in one word, so that a thread taking
// a block it cached and the arena retiring the region (making it a spare,
// to be carved afresh) agree in one atomic step: the block is taken only
// while the epoch it was cached in still holds.
constexpr std::uint64_t kLiveMask = 0xffffffffu;
constexpr std::uint32_t LiveOf(std::uint64_t state) { return std::uint32_t(state & kLiveMask); }
constexpr std::uint32_t EpochOf(std::uint64_t state) { return std::uint32_t(state >> 32); }
static_assert(kRegionBytes <= kLiveMask, "a region's live bytes fit the low half of its state");

// A region's own records lie at its start, in the pages its first blocks
// fault in anyway (one huge page), so that they cost no heap pages.
struct Region {
    // Epoch (high half) and bytes of the blocks handed out and not given
    // back (low half). Blocks in free lists and in threads' caches are not
    // live: a region is empty when its callers hold none of its blocks.
    // The epoch rises, under the arena's lock, each time the region becomes
    // a spare; blocks cached in an older epoch are dropped when met.
    alignas(64) std::atomic<std::uint64_t> state{0};
    std::uintptr_t start = 0;
    // Bytes from its start ever carved (its records included): their pages
    // are faulted in (and were cleared once), so carving them again costs
    // the kernel nothing.
    std::size_t carved = 0;
    bool spare = false;  // emptied and off the free lists: carved afresh next
    // The region's free blocks by class, and its links in the list of
    // regions with a free block of each class (under the arena's lock).
    // Retiring a region drops its lists whole, without visiting a block.
    std::array<FreeBlock*, kClassCount> free{};
    std::array<Region*, kClassCount> prevWithFree{};
    std::array<Region*, kClassCount> nextWithFree{};
    std::array<std::uint64_t, kClassCount / 64> classesWithFree{};
};

// Where carving starts in a region.
constexpr std::size_t kRegionHeader =
    (sizeof(Region) + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment;
static_assert(kRegionHeader + kMaxArenaBlock <= kHugePage,
              "the records and a block fit the first huge page");

// From an address to the region holding it, read without a lock: regions
// are aligned to 2 MiB, so each 2 MiB granule belongs to at most one. Two
// levels of 8192 entries cover 47-bit addresses (the user space of x86-64
// and AArch64 without a hint to mmap); entries are set before a region's
// first block is handed out and never cleared (regions stay). The top level
// is zeroed static storage and the leaves are fresh mappings: only the
// entries written cost pages, none comes from the heap (where the arena's
// own records would stand between the program's blocks).
class RegionMap {
  public:
    static constexpr unsigned kGranuleShift = 21;
    static constexpr unsigned kLeafBits = 13;
    static constexpr std::size_t kLeafSize = std::size_t{1} << kLeafBits;
    static constexpr unsigned kAddressBits = 47;
    static constexpr std::size_t kTopSize = std::size_t{1}
                                            << (kAddressBits - kGranuleShift - kLeafBits);
    static_assert(std::size_t{1} << kGranuleShift == kHugePage);

    static Region* Find(std::uintptr_t address) noexcept {
        if (address >> kAddressBits != 0) return nullptr;
        const std::uintptr_t key = address >> kGranuleShift;
        Region** const leaf = s_top[key >> kLeafBits].load(std::memory_order_acquire);
        if (leaf == nullptr) return nullptr;
        return std::atomic_ref<Region*>(leaf[key & (kLeafSize - 1)])
            .load(std::memory_order_acquire);
    }

    // Makes room for a region at `start` (throws std::bad_alloc); false when
    // the address lies beyond what the map covers. Under the arena's lock.
    static bool Prepare(std::uintptr_t start) {
        if ((start + kRegionBytes - 1) >> kAddressBits != 0) return false;
        for (std::uintptr_t a = start; a < start + kRegionBytes; a += kHugePage) {
            std::atomic<Region**>& slot = s_top[(a >> kGranuleShift) >> kLeafBits];
            if (slot.load(std::memory_order_relaxed) != nullptr) continue;
            void* const leaf = ::mmap(nullptr, kLeafSize * sizeof(Region*), PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (leaf == MAP_FAILED) throw std::bad_alloc();
            // A fresh mapping reads as null pointers.
            slot.store(static_cast<Region**>(leaf), std::memory_order_release);
        }
        return true;
    }

    // After Prepare.
    static void Add(Region* region) noexcept {
        for (std::uintptr_t a = region->start; a < region->start + kRegionBytes; a += kHugePage) {
            const std::uintptr_t key = a >> kGranuleShift;
            Region** const leaf = s_top[key >> kLeafBits].load(std::memory_order_relaxed);
            std::atomic_ref<Region*>(leaf[key & (kLeafSize - 1)])
                .store(region, std::memory_order_release);
        }
    }

  private:
    static constinit std::array<std::atomic<Region**>, kTopSize> s_top;
};

constinit std::array<std::atomic<Region**>, RegionMap::kTopSize> RegionMap::s_top{};

// A thread's free blocks of one class, taken and given back without the
// arena's lock. Refills take a batch under the lock, starting with one block
// and doubling up to the class's limit (a class a thread uses once costs
// nothing); when full, the older half goes back in one lock.
struct CachedBlock {
    FreeBlock* block;
    Region* region;
    std::uint32_t epoch;  // of the region when the block came free
};

// A batch holds up to this many bytes (and at most kMaxBatch blocks); a
// class's cache holds two batches.
constexpr std::size_t kBatchBytes = 32 * 1024;
constexpr std::uint32_t kMaxBatch = 32;
// A thread's caches hold no more than this many bytes in all: past it, a
// free gives the rest of its class's cache back, so that a thread that
// stops allocating holds little.
constexpr std::size_t kMaxThreadCachedBytes = 512 * 1024;

// A thread's span of fresh memory; blocks up to kMaxSpanBlock come from it
// (what is left of a span when a block does not fit is at most that).
constexpr std::size_t kSpanBytes = 64 * 1024;
constexpr std::size_t kMaxSpanBlock = 8 * 1024;

constexpr std::uint32_t BatchLimit(std::size_t size) {
    return std::uint32_t(std::clamp<std::size_t>(kBatchBytes / size, 1, kMaxBatch));
}

// Followed by room for two batches of its class.
struct alignas(alignof(CachedBlock)) ClassCache {
    std::uint32_t count = 0;
    std::uint32_t batch = 1;  // blocks the next refill takes
    std::uint32_t capacity = 0;
    CachedBlock* Items() noexcept { return reinterpret_cast<CachedBlock*>(this + 1); }
};

constexpr std::size_t ClassCacheBytes(std::size_t c) {
    return sizeof(ClassCache) + 2 * BatchLimit((c + 1) * kArenaAlignment) * sizeof(CachedBlock);
}

// A thread's caches lie in a mapping of their own, each class's placed
// where the last one ended when the thread first uses the class: a thread
// touches a few pages for them, and none of the heap's.
struct ThreadCache {
    // Fresh blocks up to kMaxSpanBlock bytes are carved from the thread's
    // span, taken from the region being carved a few dozen kilobytes at a
    // time; a block carved from it counts live in its region, under the
    // region's epoch like a cached block.
    std::byte* spanNext = nullptr;
    std::byte* spanEnd = nullptr;
    Region* spanRegion = nullptr;
    std::uint32_t spanEpoch = 0;
    std::array<ClassCache*, kClassCount> classes{};
    std::array<std::uint16_t, kClassCount> used{};  // the classes with a cache, in first use
    std::size_t usedCount = 0;
    std::size_t cachedBytes = 0;
    std::byte* next = nullptr;  // where the next class's cache goes
};

constexpr std::size_t ThreadCacheBytes() {
    std::size_t bytes = sizeof(ThreadCache);
    for (std::size_t c = 0; c < kClassCount; ++c) bytes += ClassCacheBytes(c);
    return (bytes + 4095) / 4096 * 4096;
}
static_assert(sizeof(ThreadCache) % alignof(ClassCache) == 0);

class Arena {
  public:
    Arena() {
        m_regions.reserve(64);
        m_spare.reserve(64);
    }

    void* Allocate(std::size_t bytes) {
        const std::size_t c = ClassOf(bytes);
        const std::size_t size = (c + 1) * kArenaAlignment;
        ThreadCache* const cache = TheThreadCache();
        ClassCache* const cc = cache != nullptr ? ClassCacheOf(*cache, c) : nullptr;
        if (cc == nullptr) {
            std::lock_guard<ArenaMutex> lock(m_mutex);
            const Taken taken = TakeLocked(c, size);
            taken.region->state.fetch_add(size, std::memory_order_relaxed);
            return taken.block;
        }
        if (cc->count > 0) {
            const CachedBlock item = cc->Items()[--cc->count];
            cache->cachedBytes -= size;
            if (TryTake(*item.region, item.epoch, size)) return item.block;
            // Its region emptied and became a spare since: a stage ended.
            // The block is carved instead, so that the next stage's first
            // blocks do not pin the region carving stopped in, which carving
            // retires too when nothing of it is held.
            cache->spanNext = cache->spanEnd;  // the span may lie in that region
            std::lock_guard<ArenaMutex> lock(m_mutex);
            FreeBlock* const block = Carve(size);
            m_current->state.fetch_add(size, std::memory_order_relaxed);
            return block;
        }
        // With no free block of the class anywhere (as far as a read without
        // the lock tells), the thread carves from its span.
        if (size <= kMaxSpanBlock && m_withFree[c].load(std::memory_order_relaxed) == nullptr &&
            static_cast<std::size_t>(cache->spanEnd - cache->spanNext) >= size &&
            TryTake(*cache->spanRegion, cache->spanEpoch, size)) {
            std::byte* const block = cache->spanNext;
            cache->spanNext += size;
            return block;
        }
        return Refill(*cache, *cc, c, size);
    }

    // Takes the block back when it lies in a region; false otherwise (it
    // came from the heap). Any thread may give back any thread's block.
    bool Free(void* block, std::size_t bytes) noexcept {
        Region* const region = RegionMap::Find(reinterpret_cast<std::uintptr_t>(block));
        if (region == nullptr) return false;
        const std::size_t c = ClassOf(bytes);
        const std::size_t size = (c + 1) * kArenaAlignment;
        auto* const item = static_cast<FreeBlock*>(block);
        ThreadCache* const cache = TheThreadCache();
        ClassCache* const cc = cache != nullptr ? ClassCacheOf(*cache, c) : nullptr;
        if (cc == nullptr) {
            std::lock_guard<ArenaMutex> lock(m_mutex);
            const std::uint64_t before = region->state.fetch_sub(size, std::memory_order_relaxed);
            PushFree(*region, c, item);
            if (LiveOf(before) == size) Retire(*region, false);
            return true;
        }
        // The block was live, so its region cannot have been retired: the
        // epoch read here is the one the block comes free in.
        const std::uint64_t before = region->state.fetch_sub(size, std::memory_order_acq_rel);
        assert(LiveOf(before) >= size && "a block given back twice or with another size");
        if (cc->count >= cc->capacity) GiveBack(*cache, *cc, c, cc->count / 2);
        cc->Items()[cc->count++] = CachedBlock{item, region, EpochOf(before)};
        cache->cachedBytes += size;
        if (cache->cachedBytes > kMaxThreadCachedBytes) Trim(*cache);
        if (LiveOf(before) == size) {
            std::lock_guard<ArenaMutex> lock(m_mutex);
            Retire(*region, false);
        }
        return true;
    }

    // A thread's caches go back when it ends.
    void GiveBackAll(ThreadCache& cache) noexcept {
        std::lock_guard<ArenaMutex> lock(m_mutex);
        for (std::size_t i = 0; i < cache.usedCount; ++i) {
            const std::size_t c = cache.used[i];
            GiveBackLocked(cache, *cache.classes[c], c, cache.classes[c]->count);
        }
    }

    std::size_t RegionBytes() {
        std::lock_guard<ArenaMutex> lock(m_mutex);
        return m_regions.size() * kRegionBytes;
    }

    // Gives back the whole pages that the region's free blocks cover
    // together (pages with a live block, or with the region's records, are
    // kept). The free blocks that lie on a page given back leave the free
    // lists: nothing hands them out again until the region empties and is
    // carved afresh (a region whose blocks are all back becomes a spare
    // whatever its free lists hold). Under the lock.
    std::size_t ReleaseFreePages(Region& region, std::uintptr_t page) noexcept {
        struct Range {
            std::uintptr_t start, end;
        };
        std::vector<Range> blocks;
        std::vector<Range> pages;
        try {
            for (std::size_t word = 0; word < region.classesWithFree.size(); ++word) {
                for (std::uint64_t bits = region.classesWithFree[word]; bits != 0;
                     bits &= bits - 1) {
                    const std::size_t c = word * 64 + std::size_t(std::countr_zero(bits));
                    const std::size_t size = (c + 1) * kArenaAlignment;
                    for (FreeBlock* b = region.free[c]; b != nullptr; b = b->next) {
                        const auto start = reinterpret_cast<std::uintptr_t>(b);
                        blocks.push_back(Range{start, start + size});
                    }
                }
            }
            std::sort(blocks.begin(), blocks.end(),
                      [](const Range& a, const Range& b) { return a.start < b.start; });
            // Runs of free blocks that touch, and the whole pages inside each.
            for (std::size_t i = 0; i < blocks.size();) {
                std::uintptr_t end = blocks[i].end;
                std::size_t j = i + 1;
                while (j < blocks.size() && blocks[j].start == end) end = blocks[j++].end;
                const std::uintptr_t from = (blocks[i].start + page - 1) / page * page;
                const std::uintptr_t to = end / page * page;
                if (to > from) pages.push_back(Range{from, to});
                i = j;
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (pages.empty()) return 0;
        std::size_t released = 0;
        for (const Range& r : pages) {
            if (::madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_DONTNEED) == 0)
                released += r.end - r.start;
        }
        // Free blocks on a page given back leave their lists.
        const auto onReleasedPage = [&pages](std::uintptr_t start, std::uintptr_t end) {
            auto it =
                std::upper_bound(pages.begin(), pages.end(), start,
                                 [](std::uintptr_t a, const Range& r) { return a < r.start; });
            if (it != pages.begin() && std::prev(it)->end > start) return true;
            return it != pages.end() && it->start < end;
        };
        std::array<std::uint64_t, kClassCount / 64> classes = region.classesWithFree;
        for (std::size_t word = 0; word < classes.size(); ++word) {
            for (std::uint64_t bits = classes[word]; bits != 0; bits &= bits - 1) {
                const std::size_t c = word * 64 + std::size_t(std::countr_zero(bits));
                const std::size_t size = (c + 1) * kArenaAlignment;
                FreeBlock** link = &region.free[c];
                while (FreeBlock* b = *link) {
                    const auto start = reinterpret_cast<std::uintptr_t>(b);
                    if (onReleasedPage(start, start + size)) {
                        *link = b->next;
                    } else {
                        link = &b->next;
                    }
                }
                if (region.free[c] == nullptr) UnlinkWithFree(region, c);
            }
        }
        return released;
    }

    // Gives the pages of the spare regions (past their records) and the
    // written but uncarved rest of the region being carved back to the
    // system; their addresses stay the arena's, and carving takes them as
    // fresh pages again. Answers the bytes given back.
    std::size_t ReleaseUnusedPages() noexcept {
        // The calling thread's cached blocks join the free lists first.
        if (ThreadCache* const cache = TheThreadCache()) GiveBackAll(*cache);
        std::lock_guard<ArenaMutex> lock(m_mutex);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        const std::uintptr_t page = pageSize > 0 ? static_cast<std::uintptr_t>(pageSize) : 4096;
        const auto pageUp = [page](std::uintptr_t a) { return (a + page - 1) / page * page; };
        std::size_t released = 0;
        for (Region* region : m_regions) {
            if (!region->spare) released += ReleaseFreePages(*region, page);
        }
        for (Region* region : m_spare) {
            const std::uintptr_t from = pageUp(region->start + kRegionHeader);
            const std::uintptr_t to = region->start + region->carved;
            if (to > from &&
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
                released += to - from;
                region->carved = kRegionHeader;
            }
        }
        SortSpares();
        if (m_current != nullptr) {
            const std::uintptr_t from = pageUp(reinterpret_cast<std::uintptr_t>(m_next));
            const auto to = reinterpret_cast<std::uintptr_t>(m_touchedEnd);
            if (to > from &&
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
                released += to - from;
                m_touchedEnd = reinterpret_cast<std::byte*>(from);
                m_current->carved = from - m_current->start;
            }
        }
        return released;
    }

    std::size_t LiveBytes() {
        std::lock_guard<ArenaMutex> lock(m_mutex);
        std::size_t live = 0;
        for (const Region* region : m_regions)
            live += LiveOf(region->state.load(std::memory_order_relaxed));
        return live;
    }

  private:
    struct Taken {
        FreeBlock* block;
        Region* region;
    };

    static ThreadCache* TheThreadCache() noexcept;

    // The class's cache of `cache`, made on first use (the mapping has room
    // for every class's).
    static ClassCache* ClassCacheOf(ThreadCache& cache, std::size_t c) noexcept {
        ClassCache*& cc = cache.classes[c];
        if (cc == nullptr) {
            cc = ::new (static_cast<void*>(cache.next)) ClassCache;
            cc->capacity = 2 * BatchLimit((c + 1) * kArenaAlignment);
            cache.next += ClassCacheBytes(c);
            cache.used[cache.usedCount++] = static_cast<std::uint16_t>(c);
        }
        return cc;
    }

    // Takes a cached block when its region is still in the epoch it was
    // cached in.
    static bool TryTake(Region& region, std::uint32_t epoch, std::size_t size) noexcept {
        std::uint64_t state = region.state.load(std::memory_order_relaxed);
        do {
            if (EpochOf(state) != epoch) return false;
        } while (!region.state.compare_exchange_weak(state, state + size, std::memory_order_acq_rel,
                                                     std::memory_order_relaxed));
        return true;
    }

    // One block for the caller and up to a batch less one for the cache,
    // under one lock.
    void* Refill(ThreadCache& cache, ClassCache& cc, std::size_t c, std::size_t size) {
        std::lock_guard<ArenaMutex> lock(m_mutex);
        Taken first;
        if (!TakeWrittenLocked(c, size, first)) {
            if (size <= kMaxSpanBlock) {
                // A new span for the thread, its first block for the caller.
                const std::size_t span = CarveSpan(size);
                cache.spanRegion = m_current;
                cache.spanEpoch = EpochOf(m_current->state.load(std::memory_order_relaxed));
                cache.spanNext = m_next - span + size;
                cache.spanEnd = m_next;
                first = {reinterpret_cast<FreeBlock*>(m_next - span), m_current};
            } else {
                first = {Carve(size), m_current};
            }
        }
        first.region->state.fetch_add(size, std::memory_order_relaxed);
        const std::uint32_t limit = BatchLimit(size);
        const std::uint32_t batch = std::min(cc.batch, limit);
        cc.batch = std::min(2 * batch, limit);
        for (std::uint32_t i = 1; i < batch && cc.count < cc.capacity; ++i) {
            Taken more;
            if (!TakeWrittenLocked(c, size, more)) break;
            cc.Items()[cc.count++] =
                CachedBlock{more.block, more.region,
                            EpochOf(more.region->state.load(std::memory_order_relaxed))};
            cache.cachedBytes += size;
        }
        // The cache hands out the lowest addresses first, as carving would.
        std::reverse(cc.Items(), cc.Items() + cc.count);
        return first.block;
    }

    // Gives the `count` oldest blocks of a class's cache back to the free
    // lists (those of regions retired since are dropped: their regions are
    // carved afresh).
    void GiveBack(ThreadCache& cache, ClassCache& cc, std::size_t c, std::uint32_t count) noexcept {
        if (count == 0) return;
        std::lock_guard<ArenaMutex> lock(m_mutex);
        GiveBackLocked(cache, cc, c, count);
    }

    void GiveBackLocked(ThreadCache& cache, ClassCache& cc, std::size_t c,
                        std::uint32_t count) noexcept {
        for (std::uint32_t i = 0; i < count; ++i) {
            const CachedBlock& item = cc.Items()[i];
            if (EpochOf(item.region->state.load(std::memory_order_relaxed)) == item.epoch &&
                !item.region->spare)
                PushFree(*item.region, c, item.block);
        }
        std::copy(cc.Items() + count, cc.Items() + cc.count, cc.Items());
        cc.count -= count;
        cache.cachedBytes -= count * (c + 1) * kArenaAlignment;
    }

    // A thread's caches have grown past their bound: every class gives back
    // its older half (its last block when it holds one), in one lock, so
    // that the caches keep at most half the bound and the next trim comes
    // only after as many bytes again have been freed.
    void Trim(ThreadCache& cache) noexcept {
        std::lock_guard<ArenaMutex> lock(m_mutex);
        for (std::size_t i = 0; i < cache.usedCount; ++i) {
            const std::size_t c = cache.used[i];
            ClassCache& cc = *cache.classes[c];
            GiveBackLocked(cache, cc, c, (cc.count + 1) / 2);
        }
    }

    // A free block of class `c` (the region with the last freed one first),
    // else a carved one; not yet counted live. Under the lock.
    // A free block, or one carved from pages written before, without
    // moving carving: fresh pages are carved a block at a time, for a
    // caller that writes it, so that a cache never holds a block whose
    // page nobody has touched (giving it back would fault the page in,
    // under the lock, for nothing). False when there is none.
    bool TakeWrittenLocked(std::size_t c, std::size_t size, Taken& taken) noexcept {
        if (Region* region = m_withFree[c].load(std::memory_order_relaxed)) {
            FreeBlock* const block = region->free[c];
            region->free[c] = block->next;
            if (region->free[c] == nullptr) UnlinkWithFree(*region, c);
            taken = {block, region};
            return true;
        }
        if (static_cast<std::size_t>(m_touchedEnd - m_next) < size) return false;
        taken = {reinterpret_cast<FreeBlock*>(m_next), m_current};
        m_next += size;
        return true;
    }

    Taken TakeLocked(std::size_t c, std::size_t size) {
        if (Region* region = m_withFree[c].load(std::memory_order_relaxed)) {
            FreeBlock* const block = region->free[c];
            region->free[c] = block->next;
            if (region->free[c] == nullptr) UnlinkWithFree(*region, c);
            return {block, region};
        }
        return {Carve(size), m_current};
    }

    void PushFree(Region& region, std::size_t c, FreeBlock* block) noexcept {
        block->next = region.free[c];
        region.free[c] = block;
        if (block->next != nullptr) return;
        // The region joins the head of its class's list: the next request of
        // the class takes the block just freed.
        region.prevWithFree[c] = nullptr;
        Region* const head = m_withFree[c].load(std::memory_order_relaxed);
        region.nextWithFree[c] = head;
        if (head != nullptr) head->prevWithFree[c] = &region;
        m_withFree[c].store(&region, std::memory_order_relaxed);
        region.classesWithFree[c / 64] |= std::uint64_t{1} << (c % 64);
    }

    void UnlinkWithFree(Region& region, std::size_t c) noexcept {
        Region* const prev = region.prevWithFree[c];
        Region* const next = region.nextWithFree[c];
        if (prev != nullptr) {
            prev->nextWithFree[c] = next;
        } else {
            m_withFree[c].store(next, std::memory_order_relaxed);
        }
        if (next != nullptr) next->prevWithFree[c] = prev;
        region.classesWithFree[c / 64] &= ~(std::uint64_t{1} << (c % 64));
    }

    // A region none of whose blocks is held becomes a spare, carved afresh
    // for blocks of any size before a new region is mapped: its pages are
    // already the process's, so the next stage finds them without a page
    // fault or the kernel clearing them. Its free lists go whole (a word per
    // 64 classes is read), and blocks of it in threads' caches are dropped
    // when met, by the epoch. The region being carved stays as it is unless
    // `evenCurrent`. Under the lock; true when it became a spare.
    bool Retire(Region& region, bool evenCurrent) noexcept {
        if (region.spare || (&region == m_current && !evenCurrent)) return false;
        std::uint64_t state = region.state.load(std::memory_order_relaxed);
        if (LiveOf(state) != 0) return false;
        // Fails when a thread took a cached block of it meanwhile.
        if (!region.state.compare_exchange_strong(state, std::uint64_t(EpochOf(state) + 1) << 32,
                                                  std::memory_order_acq_rel))
            return false;
        for (std::size_t word = 0; word < region.classesWithFree.size(); ++word) {
            for (std::uint64_t bits = region.classesWithFree[word]; bits != 0; bits &= bits - 1) {
                const std::size_t c = word * 64 + std::size_t(std::countr_zero(bits));
                UnlinkWithFree(region, c);
                region.free[c] = nullptr;
            }
        }
        region.spare = true;
        m_spare.push_back(&region);  // capacity reserved with the region
        SortSpares();
        return true;
    }

    // Carves a span for a thread, of at least `size` bytes and at most
    // kSpanBytes, by the rules of Carve: pages written before first, and a
    // span lies in written pages or in fresh ones, not across both. Returns
    // its length; it ends at m_next.
    std::size_t CarveSpan(std::size_t size) {
        MakeRoomFor(size);
        const auto written = static_cast<std::size_t>(m_touchedEnd - m_next);
        std::size_t span = std::min(
            kSpanBytes, written >= size ? written : static_cast<std::size_t>(m_end - m_next));
        span -= span % kArenaAlignment;
        m_next += span;
        if (m_next > m_touchedEnd) {
            m_touchedEnd = m_next;
            m_current->carved = static_cast<std::size_t>(m_next - m_regionStart);
        }
        return span;
    }

    // The region being carved has room for `size` bytes from m_next; takes
    // them. Carving takes pages written before ahead of fresh ones: past the
    // written pages of the region being carved, a spare with written pages
    // serves first.
    FreeBlock* Carve(std::size_t size) {
        MakeRoomFor(size);
        std::byte* const block = m_next;
        m_next += size;
        if (m_next > m_touchedEnd) {
            m_touchedEnd = m_next;
            m_current->carved = static_cast<std::size_t>(m_next - m_regionStart);
        }
        return reinterpret_cast<FreeBlock*>(block);
    }

    // Moves carving, when needed, to where `size` bytes are carved next.
    void MakeRoomFor(std::size_t size) {
        if (static_cast<std::size_t>(m_touchedEnd - m_next) < size) {
            if (static_cast<std::size_t>(m_end - m_next) < size || !TakeTouchedSpare())
                if (static_cast<std::size_t>(m_end - m_next) < size) NextRegion();
        }
    }

    // Moves carving to a region with room: a spare (the one with the most
    // pages written) before a new mapping. The region being carved, when
    // nothing of it is held, is a spare too. The rest of the region left is
    // unused: it is smaller than the request.
    void NextRegion() {
        if (m_spare.empty() && m_current != nullptr) Retire(*m_current, true);
        if (!m_spare.empty()) {
            Region* const next = m_spare.back();
            m_spare.pop_back();
            StartCarving(*next);
            return;
        }
        NewRegion();
    }

    // When carving has reached fresh pages of its region: moves it to the
    // spare with the most pages already faulted in, if any has some (the
    // region left keeps its live blocks; its fresh rest is carved when it
    // empties and comes round again). True when carving moved.
    bool TakeTouchedSpare() {
        if (m_spare.empty() || m_spare.back()->carved <= kRegionHeader) return false;
        // Nothing of it is in use: it joins the spares for later (or at
        // once, when it has the most pages written).
        Retire(*m_current, true);
        Region* const next = m_spare.back();
        m_spare.pop_back();
        StartCarving(*next);
        return true;
    }

    // Carving moves to the spare `region`; the region left becomes a spare
    // when nothing of it is held.
    void StartCarving(Region& region) {
        Region* const left = m_current;
        region.spare = false;
        SetCurrent(region);
        m_touchedEnd = m_regionStart + region.carved;
        if (left != nullptr && left != &region) Retire(*left, false);
    }

    void SetCurrent(Region& region) noexcept {
        m_current = &region;
        m_regionStart = reinterpret_cast<std::byte*>(region.start);
        m_next = m_regionStart + kRegionHeader;
        m_end = m_regionStart + kRegionBytes;
        m_touchedEnd = m_next;
    }

    // The most carved spare last (taken first); of equally carved ones the
    // lowest address, as a fresh process would carve them.
    void SortSpares() noexcept {
        std::sort(m_spare.begin(), m_spare.end(), [](const Region* a, const Region* b) {
            return a->carved != b->carved ? a->carved < b->carved : a->start > b->start;
        });
    }

    // Maps a region aligned to the huge-page size (mapping one huge page
    // more and trimming both ends) and asks for huge pages.
    void NewRegion() {
        const std::size_t mapped = kRegionBytes + kHugePage;
        void* const raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
        try {
            if (!RegionMap::Prepare(aligned)) throw std::bad_alloc();
            m_regions.reserve(m_regions.size() + 1);
            m_spare.reserve(m_regions.size() + 1);
        } catch (...) {
            ::munmap(raw, mapped);
            throw;
        }
        if (aligned > start) ::munmap(raw, aligned - start);
        const std::uintptr_t tail = start + mapped - (aligned + kRegionBytes);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + kRegionBytes), tail);
        // Without transparent huge pages the region still serves, page by page.
        ::madvise(reinterpret_cast<void*>(aligned), kRegionBytes, MADV_HUGEPAGE);
        Region* const region = ::new (reinterpret_cast<void*>(aligned)) Region;
        region->start = aligned;
        region->carved = kRegionHeader;
        RegionMap::Add(region);
        m_regions.push_back(region);  // regions stay with the process
        Region* const left = m_current;
        SetCurrent(*m_regions.back());
        if (left != nullptr) Retire(*left, false);
    }

    ArenaMutex m_mutex;
    // Per class: the regions with a free block. Written under the lock; read
    // without it only as a hint that the free lists may serve.
    std::array<std::atomic<Region*>, kClassCount> m_withFree{};
    std::vector<Region*> m_regions;
    std::vector<Region*> m_spare;  // the most carved last
    Region* m_current = nullptr;   // the region being carved
    std::byte* m_regionStart = nullptr;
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

    // Gives every kept mapping back to the system.
    std::size_t ReleaseKept() noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t released = m_keptBytes;
        for (const Mapping& mapping : m_kept)
            ::munmap(reinterpret_cast<void*>(mapping.start), mapping.size);
        m_kept.clear();
        m_keptBytes = 0;
        return released;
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

// A thread's caches, given back when the thread ends. Blocks freed after
// that (by objects destroyed later in the thread's or the process's end)
// take the lock.
thread_local ThreadCache* t_cache = nullptr;
thread_local bool t_cacheEnded = false;

struct ThreadCacheOwner {
    bool armed = false;
    ~ThreadCacheOwner() {
        if (t_cache != nullptr) {
            TheArena().GiveBackAll(*t_cache);
            ::munmap(t_cache, ThreadCacheBytes());
            t_cache = nullptr;
        }
        t_cacheEnded = true;
    }
};
thread_local ThreadCacheOwner t_cacheOwner;

ThreadCache* Arena::TheThreadCache() noexcept {
    if (t_cache != nullptr || t_cacheEnded) return t_cache;
    void* const mapped = ::mmap(nullptr, ThreadCacheBytes(), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;  // this thread takes the lock each time
    t_cache = ::new (mapped) ThreadCache;
    t_cache->next = static_cast<std::byte*>(mapped) + sizeof(ThreadCache);
    // Touching the owner has its end registered with the thread's.
    t_cacheOwner.armed = true;
    return t_cache;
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

std::size_t ReleaseUnusedPages() noexcept {
#ifndef CALVORA_ARENA_USES_HEAP
    return TheArena().ReleaseUnusedPages() + TheLargeBlocks().ReleaseKept();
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
