#include "solver/stress/large_allocator.h"

#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace SolverSpaceStress::LargeBlocks {

namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Freed blocks by size, for the next requests: memory the process has
// touched once costs no more faults. A block serves a request of at least
// half its size.
struct Cache {
    std::mutex lock;
    std::multimap<std::size_t, void*> blocks;
};

Cache& TheCache() {
    // Never destroyed: blocks may be freed by statics destroyed after it.
    static Cache* cache = new Cache;
    return *cache;
}

}  // namespace

void* Allocate(std::size_t bytes) {
    if (bytes < kLargeBlock) return ::operator new(bytes == 0 ? 1 : bytes);
    const std::size_t size = Rounded(bytes);
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> hold(cache.lock);
        const auto it = cache.blocks.lower_bound(size);
        if (it != cache.blocks.end() && it->first <= 2 * size) {
            void* block = it->second;
            cache.blocks.erase(it);
            return block;
        }
    }
    void* block = std::aligned_alloc(kHugePage, size);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Advice only: memory without huge pages works the same, more slowly.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void Free(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeBlock) {
        ::operator delete(block);
        return;
    }
    // The block's true size is unknown here when it came from the cache
    // (it may be larger than asked): it is kept under the size asked, which
    // it holds at least.
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.blocks.emplace(Rounded(bytes), block);
}

void ReleaseCache() noexcept {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const auto& [size, block] : cache.blocks) std::free(block);
    cache.blocks.clear();
}

std::size_t CachedBytes() noexcept {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    std::size_t bytes = 0;
    for (const auto& entry : cache.blocks) bytes += entry.first;
    return bytes;
}

}  // namespace SolverSpaceStress::LargeBlocks
