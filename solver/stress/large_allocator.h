#pragma once
// LargeAllocator: an allocator for the big arrays of a stress solve (the
// assembled matrix, the multigrid levels, the iteration's vectors) that
// takes blocks of kLargeBlock bytes and more from 2 MiB-aligned memory
// marked for transparent huge pages.
//
// A million-node solve touches over a gigabyte of fresh memory. In 4 KiB
// pages every first touch is a page fault, and on virtual machines a fault
// costs tens of microseconds: a third of a solve's time went there. Marked
// memory takes one fault per 2 MiB where the kernel grants huge pages (and
// behaves as ordinary memory where it does not). Freed large blocks are
// kept for the next requests until ReleaseCache: the arrays of a solve
// reuse memory already touched (a solve releases the cache when it ends,
// so the process does not hold the memory of its largest solve). Smaller
// blocks come from operator new.

#include <cstddef>
#include <vector>

namespace SolverSpaceStress {

namespace LargeBlocks {
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 22;
// At least `bytes` bytes aligned for any type; throws std::bad_alloc.
void* Allocate(std::size_t bytes);
// Gives back a block of Allocate with the same `bytes` (kept for reuse).
void Free(void* block, std::size_t bytes) noexcept;
// Returns the kept blocks to the system.
void ReleaseCache() noexcept;
// Bytes of the kept blocks.
std::size_t CachedBytes() noexcept;
}  // namespace LargeBlocks

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(LargeBlocks::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { LargeBlocks::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace SolverSpaceStress
