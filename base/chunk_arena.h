#pragma once
// ChunkArena: memory for pool chunks and the small record arrays of meshes
// and solvers, carved from large regions that the kernel may back with huge
// pages.
//
// A 1M-node mesh or solve touches some hundreds of megabytes in pieces of a
// few kilobytes. Taken from the general heap, every fresh 4 KiB page costs a
// page fault on first touch, and on virtual machines a fault costs tens of
// microseconds: about half the time of a large solve went there. Regions of
// 32 MiB, aligned to 2 MiB and marked for transparent huge pages, take one
// fault per 2 MiB and far fewer TLB misses.
//
// Blocks up to kMaxArenaBlock bytes come from the regions, in classes of 64
// bytes, each class with its own free list: a freed block serves the next
// request of its class. Regions are never given back to the system, so a
// process keeps the memory of its largest mesh or solve for the next one:
// a region whose blocks have all come back is carved afresh, for blocks of
// any size, before a new region is mapped (the stage after a solve finds
// the solve's pages, already faulted in and cleared once). Carving takes
// such written pages before fresh ones: the regions written furthest
// first, and it leaves the fresh rest of the region it was carving while
// an emptied region has written pages to give.
// Blocks of a megabyte and more (the solver's and the post-solve stage's
// node arrays) are mappings of their own in huge pages, kept for reuse when
// freed. Blocks in between, and every block in builds with AddressSanitizer
// (so that it still sees each block's bounds and lifetime), come from
// operator new.
// Thread-safe, and cheap from many threads at once: each thread keeps the
// blocks it frees in small caches of its own, one per class, and takes them
// again without a lock; it trades them with the shared free lists a batch at
// a time (a batch is at most 32 KiB or 32 blocks, a thread's caches hold at
// most 512 KiB), and carves fresh blocks up to 8 KiB from a span of 64 KiB
// of its own. A block may be freed by any thread. Cached blocks do not keep
// a region from emptying: a region whose blocks are all back, wherever they
// are cached, becomes a spare at once (its free lists, kept per region, are
// dropped whole; blocks of it in a thread's cache are dropped when the
// thread meets them). A thread's caches go back to the shared lists when
// it ends.
//
// `chunk_arena.h` (`chunk_arena.cpp`): `ChunkArena::Allocate`/`Free`, the memory of pool chunks
// and of the solver's node arrays (`ChunkArena::Array`, `MakeArray`): 32 MiB regions aligned to 2
// MiB and marked for transparent huge pages, carved in 64-byte classes with a free list per class
// and region; each thread takes and frees through caches of its own; regions stay with the process
// for the next mesh or solve. Builds with AddressSanitizer take
// every block from the heap so that the sanitizer sees each one; `SetHeapOnly` lets tests that
// replace operator new do the same.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace ChunkArena {

inline constexpr std::size_t kArenaAlignment = 64;
inline constexpr std::size_t kMaxArenaBlock = 128 * 1024;
// Blocks from this size on are mappings of their own in whole huge pages
// (2 MiB aligned); a freed one is kept for the next large block it fits.
// Blocks between kMaxArenaBlock and this size come from operator new.
inline constexpr std::size_t kMinMappedBlock = 1024 * 1024;

// At least `bytes` bytes aligned to kArenaAlignment, not cleared. Throws
// std::bad_alloc when no memory is left. `bytes` of 0 is taken as 1.
void* Allocate(std::size_t bytes);
// Gives back a block from Allocate with the same `bytes`. Null is ignored.
void Free(void* block, std::size_t bytes) noexcept;

// Bytes the regions hold (carved or not), for tests and benchmarks.
std::size_t RegionBytes() noexcept;
// Bytes of the region blocks handed out and not given back (in whole
// 64-byte classes), for tests and benchmarks.
std::size_t LiveBytes() noexcept;

// Gives back to the system the pages no block uses: those of the regions
// whose blocks have all come back, the written rest of the region being
// carved, and the kept large mappings. For a stage that ended without
// result (a cancelled mesh), whose memory the next stage would not reuse
// soon: the regions stay mapped, and their pages are faulted in afresh
// when carved again. Answers the bytes given back.
std::size_t ReleaseUnusedPages() noexcept;

// While set, every new block comes from operator new (tests that replace it
// to fail or order allocations set it); blocks are still given back to
// where they came from. Returns the previous setting.
bool SetHeapOnly(bool heapOnly) noexcept;

// For a process that runs large stages one after another and then ends (a
// batch solve): the general heap keeps what a stage frees for the next
// stage instead of giving it back to the system, and serves blocks up to
// 32 MiB from its own memory rather than from mappings of their own (which
// go back to the system when freed). Memory given back and taken again is
// cleared again by the kernel on first touch, and on virtual machines that
// clearing is most of a large solve's system time. The process's peak
// stays that of its largest stage; memory is not returned before exit.
// Affects the whole process; call it once at start, before other threads.
// Does nothing, and says false, where the heap offers no such setting (an
// other C library, or a sanitizer's allocator in its place).
bool KeepFreedHeapMemory() noexcept;

// A block of bytes from Allocate, not cleared, given back when dropped:
// buffers of megabytes that a stage fills and drops (read buffers) come
// from mappings the arena keeps, instead of fresh heap pages each time.
struct BlockDeleter {
    std::size_t bytes = 0;
    void operator()(void* block) const noexcept { Free(block, bytes); }
};
using Bytes = std::unique_ptr<std::uint8_t[], BlockDeleter>;
inline Bytes AllocateBytes(std::size_t bytes) {
    return Bytes(static_cast<std::uint8_t*>(Allocate(bytes)), BlockDeleter{bytes});
}
// An owning array of value-initialised T from the arena: move-only, null
// when empty. A plain pair of pointer and count, so records holding one keep
// a standard layout.
template <class T>
class Array {
  public:
    Array() noexcept = default;
    Array(std::nullptr_t) noexcept {}
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&& other) noexcept : m_items(other.m_items), m_count(other.m_count) {
        other.m_items = nullptr;
        other.m_count = 0;
    }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            reset();
            m_items = other.m_items;
            m_count = other.m_count;
            other.m_items = nullptr;
            other.m_count = 0;
        }
        return *this;
    }
    ~Array() { reset(); }

    T* get() const noexcept { return m_items; }
    std::size_t size() const noexcept { return m_count; }
    T& operator[](std::size_t i) const noexcept { return m_items[i]; }
    explicit operator bool() const noexcept { return m_items != nullptr; }
    friend bool operator==(const Array& a, std::nullptr_t) noexcept { return a.m_items == nullptr; }

    void reset() noexcept {
        if (m_items == nullptr) return;
        std::destroy_n(m_items, m_count);
        Free(m_items, m_count * sizeof(T));
        m_items = nullptr;
        m_count = 0;
    }

  private:
    template <class U>
    friend Array<U> MakeArray(std::size_t count);

    T* m_items = nullptr;
    std::size_t m_count = 0;
};

template <class T>
Array<T> MakeArray(std::size_t count) {
    static_assert(alignof(T) <= kArenaAlignment, "arena blocks are 64-byte aligned");
    T* items = static_cast<T*>(Allocate(count * sizeof(T)));
    try {
        std::uninitialized_value_construct_n(items, count);
    } catch (...) {
        Free(items, count * sizeof(T));
        throw;
    }
    Array<T> array;
    array.m_items = items;
    array.m_count = count;
    return array;
}

// A standard allocator over the arena, for containers of small records
// that a stage makes and drops in large numbers (a vector per mesh area).
template <class T>
struct Allocator {
    using value_type = T;

    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= kArenaAlignment, "arena blocks are 64-byte aligned");
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }
    void deallocate(T* items, std::size_t count) noexcept { Free(items, count * sizeof(T)); }

    template <class U>
    friend bool operator==(const Allocator&, const Allocator<U>&) noexcept {
        return true;
    }
};

}  // namespace ChunkArena
