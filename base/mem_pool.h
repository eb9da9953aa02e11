#pragma once
// Pools of fixed-size elements carved from large chunks.
//
// A pool hands out zero-filled elements, keeps freed elements on a free list
// that lives inside the elements themselves, numbers its slots by a running
// index, can be walked in slot order while elements are freed, can save and
// restore its allocation state (the model's undo relies on this) and can be
// compacted. Allocation and freeing are constant time; no per-element heap
// call is made.
//
// Element layout. A live element is the caller's item. A free element on the
// free list has bit 0 of its first byte set (the rest of its first word keeps
// what the item held) and holds the address of the next free element in its
// second pointer-sized word; the last free element points to the carve point.
// While an item is live, bit 0 of its first byte must be clear: every pooled
// item begins with a virtual-table pointer, an aligned pointer or a flag word
// whose bit 0 is reserved.
//
// Chunk layout. Sizes are accounted as if a chunk began with a 12-byte header
// (two 32-bit links and a 32-bit index): a pool of chunk size c and element
// size e holds n = (c - 12) / e elements per chunk and its slots end at
// 12 + n * e. Those are the numbers the pool reports and that running indices
// are built on, whatever the host. The native header (two pointers and the
// index) is larger on a 64-bit host; it is followed by padding so that slots
// start at a 16-byte boundary, and each chunk is allocated with the extra
// native header bytes on top of the chunk size.
//
// Nothing here is thread-safe: a pool is used by one thread at a time.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class MemPool;

// Root of the pool classes; holds no data.
class MemPoolContext {};

// Native header of a chunk; the slots follow at MemPool::kChunkHeaderBytes.
struct MemPoolChunk {
    MemPoolChunk* next;  // newer chunk, null for the newest
    MemPoolChunk* prev;  // older chunk, null for the first
    int32_t index;       // 0 for the first chunk, previous index + 1 after it
};

// Answer of a chunk lookup: (null, -1) when nothing was found.
struct ChunkLocation {
    MemPoolChunk* chunk = nullptr;
    int32_t index = -1;
};

// How a pool finds the chunk that holds an address or has a given index.
// Only chunks up to and including the pool's current chunk are ever found.
class ICVPageLocator {
  public:
    virtual ~ICVPageLocator() = default;
    virtual ChunkLocation FindChunk(const MemPool& pool, const void* address) const = 0;
    virtual ChunkLocation ChunkByIndex(const MemPool& pool, int32_t index) const = 0;
};

// Finds chunks through the pool's own chunk tables: by address with a binary
// search over the chunks in address order, by index directly. Answers are
// those of a walk of the chunk list from the first chunk that stops after the
// current chunk. Stateless; one shared instance serves every pool.
class DefaultPageLocator final : public ICVPageLocator {
  public:
    static DefaultPageLocator& Instance();

    ChunkLocation FindChunk(const MemPool& pool, const void* address) const override;
    ChunkLocation ChunkByIndex(const MemPool& pool, int32_t index) const override;
};

class MemPool : public MemPoolContext {
  public:
    // Free elements hold a mark word and a next-free link, so an element is at
    // least two pointers wide: 8 bytes on a 32-bit host, 16 on a 64-bit one.
    static constexpr unsigned kMinElementSize = 2 * sizeof(void*);
    // Header size used for all size accounting (see the file comment).
    static constexpr unsigned kLogicalChunkHeader = 12;
    // Alignment of the first slot of every chunk.
    static constexpr std::size_t kSlotAlignment = alignof(std::max_align_t);
    // Native header bytes in front of the first slot.
    static constexpr std::size_t kChunkHeaderBytes =
        (sizeof(MemPoolChunk) + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
    // The chunk size most pools of the program use.
    static constexpr unsigned kDefaultChunkSize = 2048;

    using Position = void*;  // an element address; null is the end position

    // The allocation state: a copy of exactly the pool's first four fields.
    struct Mark {
        Mark() = default;
        explicit Mark(const MemPool& pool)
            : freeHead(pool.m_freeHead),
              carvePoint(pool.m_carvePoint),
              currentChunk(pool.m_currentChunk),
              liveCount(pool.m_liveCount) {}

        std::byte* freeHead = nullptr;
        std::byte* carvePoint = nullptr;
        MemPoolChunk* currentChunk = nullptr;
        int32_t liveCount = 0;
    };

    class Iterator;

    // An element size below kMinElementSize is raised to it. When an element
    // does not fit a chunk (element size + 12 > chunk size) the pool gets
    // element size 0 and 0 elements per chunk and refuses to allocate. A chunk
    // size above 65535 throws std::length_error (sizes are 16-bit).
    MemPool(unsigned elementSize, unsigned chunkSize);
    virtual ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // Sets the locator to the shared DefaultPageLocator and returns it.
    virtual ICVPageLocator* UseDefaultLocator();
    // Squeezing calls this to move the live item in `source` into the free slot
    // `destination`. No effect here; squeezable pools relocate.
    virtual void MoveItem(void* destination, void* source);

    // A zero-filled element. Adds a chunk when the pool has none and, as soon
    // as the last slot of the newest chunk is handed out, the next chunk.
    // Chunk exhaustion throws std::bad_alloc and leaves the pool unchanged;
    // a pool whose element does not fit its chunk throws std::length_error.
    void* Allocate();
    // Gives an element back. Freeing the last live element rewinds the pool
    // to the first slot of its first chunk; freeing the element just before
    // the carve point while nothing is free moves the carve point back;
    // otherwise the element is marked and reused before any other (last
    // freed, first reused). Double frees and foreign addresses are the
    // caller's fault and are not detected.
    void Free(void* element);
    // The element the next Allocate returns (adds the first chunk if needed).
    void* PeekNext();
    // Hands out `count` elements exactly as `count` calls of Allocate would
    // (the same slots in the same order, the same chunks entered or added,
    // the same state after; a failure throws as Allocate does, after the
    // elements already handed out) and calls visit(element) for each, in
    // order, once it is live. Slots carved from a chunk are cleared in one
    // piece, which is what makes a run cheaper than single allocations: a
    // loaded mesh allocates its thousands of records this way.
    template <class Visit>
    void AllocateRun(int32_t count, Visit&& visit);

    // Empties the pool. With true every chunk is freed, with false the chunks
    // stay and are reused from the first.
    void Reset(bool freeChunks);
    // With true the pool forgets its chunks without freeing them (another pool
    // owns them now); then it restarts from its first chunk with count 0.
    void Rewind(bool forgetChunks);
    // Frees this pool's chunks, takes `other`'s allocation state and chunks
    // and rewinds `other` forgetting them: the chunks change owner. Both
    // pools must have the same sizes (std::invalid_argument otherwise).
    void TakeChunks(MemPool& other);
    // Makes this pool a descriptor copy of `other`: same allocation state,
    // chunks, locator and sizes. The chunks are shared, not copied, and stay
    // owned by `other`: this pool never frees them (nor destroys items in
    // them), only chunks it adds itself. A pool and its descriptor copy must
    // not both grow, since they share the newest chunk's next link.
    void CopyDescriptor(const MemPool& other);
    // Appends a new zero-filled chunk and makes it current.
    void AddChunk();

    // Running index of the slot holding `element`: chunk index times elements
    // per chunk plus slot number. -1 for null and for addresses in no chunk up
    // to the current one. Says nothing about liveness.
    int32_t IndexOf(const void* element) const;
    // The slot with running index `index`, live or not; null for a negative
    // index or one beyond the current chunk.
    void* At(int32_t index) const;
    // The chunk holding `element` (first and newest chunk tested directly,
    // then the locator), or null.
    MemPoolChunk* ChunkOf(const void* element) const;
    // Number of chunks the pool holds (first to last, owned or shared).
    std::size_t ChunkCount() const {
        return m_lastChunk != nullptr ? static_cast<std::size_t>(m_lastChunk->index) + 1 : 0;
    }

    static Position PositionOrEnd(void* element) { return element; }
    static void* FromPosition(Position position) { return position; }

    Mark GetMark() const { return Mark(*this); }
    // Restores an allocation state. A mark taken before the pool had a chunk
    // leaves an empty pool at the first slot of its first chunk. Chunks added
    // after the mark stay allocated and are reused.
    void RestoreMark(const Mark& mark);
    // True when `element`'s slot is not live in the current state: marked free
    // (while the pool has free elements), in no chunk up to the current one,
    // or at or after the carve point of the current chunk.
    bool IsBeforeMark(const void* element) const;

    int32_t GetCount() const { return m_liveCount; }
    bool HasFreeElements() const { return m_freeHead != m_carvePoint; }
    unsigned ElementSize() const { return m_elementSize; }
    unsigned ChunkSize() const { return m_chunkSize; }
    unsigned ElementsPerChunk() const { return m_elementsPerChunk; }
    // Offset of the end of the slots, in the logical 12-byte-header accounting.
    unsigned EndOfSlots() const { return m_endOfSlots; }
    ICVPageLocator* GetLocator() const { return m_locator; }

    MemPoolChunk* FirstChunk() const { return m_firstChunk; }
    MemPoolChunk* LastChunk() const { return m_lastChunk; }
    MemPoolChunk* CurrentChunk() const { return m_currentChunk; }
    void* FreeHead() const { return m_freeHead; }
    void* CarvePoint() const { return m_carvePoint; }

    static std::byte* FirstSlot(MemPoolChunk* chunk) {
        return reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes;
    }
    // One past the last slot of `chunk`.
    std::byte* SlotsEnd(MemPoolChunk* chunk) const {
        return FirstSlot(chunk) + std::size_t{m_elementsPerChunk} * m_elementSize;
    }
    // Whether `address` lies in the slots of `chunk`.
    bool SlotsHold(MemPoolChunk* chunk, const void* address) const;
    // Bit 0 of the slot's first byte: the free mark.
    static bool IsMarked(const void* slot) {
        return (*static_cast<const unsigned char*>(slot) & 1u) != 0;
    }

  protected:
    // Two-finger compaction: moves the live items at the end into the holes at
    // the front (through MoveItem), then puts the carve point right after the
    // last live item and drops the free list. The live count is unchanged;
    // running indices of moved items change.
    void CompactSlots();

  private:
    friend class MemPoolIterator;

    // Room for one more chunk in the chunk tables, then the zero-filled
    // memory of a chunk; either may throw std::bad_alloc, leaving the pool as
    // it was. LinkChunk then cannot fail.
    MemPoolChunk* NewChunkMemory();
    // The bytes of one chunk: its native header and the slots.
    std::size_t ChunkBytes() const noexcept;
    void LinkChunk(MemPoolChunk* chunk) noexcept;
    void InsertChunkEntry(MemPoolChunk* chunk) noexcept;
    void DropChunkTables() noexcept;
    void StartFromFirstChunk();
    void FreeOwnedChunks();
    // Takes `other`'s allocation state and chunk list, as pointers.
    void AdoptState(const MemPool& other);

    // Allocation state (the four fields of a Mark).
    std::byte* m_freeHead = nullptr;
    std::byte* m_carvePoint = nullptr;
    MemPoolChunk* m_currentChunk = nullptr;
    int32_t m_liveCount = 0;

    MemPoolChunk* m_firstChunk = nullptr;
    MemPoolChunk* m_lastChunk = nullptr;
    ICVPageLocator* m_locator = nullptr;
    uint16_t m_elementSize = 0;
    uint16_t m_endOfSlots = 0;
    uint16_t m_chunkSize = 0;
    uint16_t m_elementsPerChunk = 0;

    // Newest chunk this pool shares but does not own (descriptor copies);
    // null when it owns all its chunks.
    MemPoolChunk* m_sharedLast = nullptr;

    // The chunk tables hold every chunk from the first to the last, owned or
    // shared, once the pool has two chunks (empty before: the first chunk is
    // tested directly); chunks are only ever appended, or all let go. By index:
    // m_chunks[i] is the chunk with index i. By address: the same chunks in
    // increasing address order with their indices, for a logarithmic answer to
    // "which chunk holds this address" (a walk of the list touches one cold
    // chunk header per chunk and dominated the model's undo captures).
    struct ChunkEntry {
        MemPoolChunk* chunk;
        int32_t index;
    };
    std::vector<MemPoolChunk*> m_chunks;
    std::vector<ChunkEntry> m_chunksByAddress;

    friend class DefaultPageLocator;
    template <class, class>
    friend class MemPoolT;
};

template <class Visit>
void MemPool::AllocateRun(int32_t count, Visit&& visit) {
    while (count > 0) {
        // A run is carved from the current chunk while nothing is free; the
        // chunk's last slot, whose allocation enters the next chunk, and
        // every slot taken from the free list go through Allocate.
        const bool carving =
            m_elementsPerChunk != 0 && m_freeHead != nullptr && m_freeHead == m_carvePoint;
        std::size_t room = 0;
        if (carving) {
            room =
                static_cast<std::size_t>(SlotsEnd(m_currentChunk) - m_carvePoint) / m_elementSize;
        }
        if (room < 2) {
            visit(Allocate());
            --count;
            continue;
        }
        const std::size_t take = std::min(room - 1, static_cast<std::size_t>(count));
        std::byte* const first = m_carvePoint;
        std::memset(first, 0, take * m_elementSize);
        m_carvePoint = m_freeHead = first + take * m_elementSize;
        m_liveCount += static_cast<int32_t>(take);
        count -= static_cast<int32_t>(take);
        for (std::size_t i = 0; i < take; ++i) visit(first + i * m_elementSize);
    }
}

// Walks the live elements in slot order: chunk by chunk from the first, slot by
// slot, ending at the carve point; marked slots are skipped while the pool has
// free elements (with none free, every slot before the carve point is live and
// is visited whatever its first byte holds). Freeing elements during a walk is
// allowed; a give-back of the carve point behind the position ends the walk.
class MemPool::Iterator {
  public:
    Iterator() = default;

    void* First(const MemPool& pool);
    void* Last(const MemPool& pool);
    void* Next();
    // Steps back; restarts at Last when the carve point moved behind the
    // position.
    void* Prev();
    // Positions on `element` without testing that it is live; null (or an
    // address in no chunk) gives an ended iterator.
    void* Seek(const MemPool& pool, void* element);

    void* Current() const { return m_position; }
    MemPoolChunk* Chunk() const { return m_chunk; }

  private:
    void End() {
        m_position = nullptr;
        m_chunk = nullptr;
    }
    void SetPosition(std::byte* position, MemPoolChunk* chunk);
    bool CarveMovedBehindPosition() const;

    std::byte* m_position = nullptr;    // null at the end
    std::byte* m_chunkFirst = nullptr;  // first slot of the position's chunk
    std::byte* m_chunkLast = nullptr;   // last slot of the position's chunk
    std::byte* m_carvePoint = nullptr;  // the pool's carve point at the last step
    MemPoolChunk* m_chunk = nullptr;    // the position's chunk
    const MemPool* m_pool = nullptr;
};

// Slot cursor that steps one slot at a time across chunks. Forward it stops at
// the carve point of the current chunk and never visits a chunk after the
// current one; backward it stops before the first slot of the first chunk.
class MemPoolIterator {
  public:
    enum class Direction { Forward, Backward };

    // Starts at `position` in `chunk`; the start itself is not examined.
    MemPoolIterator(const MemPool& pool, Direction direction, std::byte* position,
                    MemPoolChunk* chunk);

    // Moves one slot; false (and a null position) when the walk has ended.
    bool Advance();
    // Advances to the next slot whose free mark is clear; null at the end.
    std::byte* NextUnmarked();

    std::byte* Position() const { return m_position; }
    MemPoolChunk* Chunk() const { return m_chunk; }

  private:
    void EnterChunk(MemPoolChunk* chunk);

    Direction m_direction;
    std::ptrdiff_t m_step;  // plus or minus the element size
    const MemPool* m_pool;
    std::byte* m_position;
    MemPoolChunk* m_chunk;
    std::byte* m_limit;         // forward: carve point or end of slots; backward: first slot
    MemPoolChunk* m_nextChunk;  // the chunk to visit after this one, or null
    bool m_stepped = false;     // the position has been stepped at least once
};

// Typed pool: element size sizeof(Item). `Owner` names the class the pool
// belongs to; it is the item type itself for nearly every pool.
//
// Allocate returns zero-filled storage; items with constructors are made with
// New (placement construction on the zero-filled slot) and ended with Delete.
template <class Item, class Owner = Item>
class MemPoolT : public MemPool {
    static_assert(alignof(Item) <= MemPool::kSlotAlignment, "pooled items are at most 16-aligned");

  public:
    using ItemType = Item;
    using OwnerType = Owner;

    explicit MemPoolT(unsigned chunkSize = kDefaultChunkSize)
        : MemPool(static_cast<unsigned>(sizeof(Item)), chunkSize) {}

    Item* Allocate() { return static_cast<Item*>(MemPool::Allocate()); }
    Item* PeekNext() { return static_cast<Item*>(MemPool::PeekNext()); }
    void Free(Item* item) { MemPool::Free(item); }

    // Allocates a slot and constructs an Item in it; the slot is given back
    // when the constructor throws.
    template <class... Args>
    Item* New(Args&&... args) {
        void* slot = MemPool::Allocate();
        try {
            return ::new (slot) Item(std::forward<Args>(args)...);
        } catch (...) {
            MemPool::Free(slot);
            throw;
        }
    }
    // Allocates `count` slots as MemPool::AllocateRun does, constructs an
    // Item in each with no arguments (a constructor that cannot throw) and
    // calls visit(item) for each, in pool order.
    template <class Visit>
    void NewRun(int32_t count, Visit&& visit) {
        static_assert(std::is_nothrow_default_constructible_v<Item>,
                      "a run's items are made where nothing can fail half-way");
        MemPool::AllocateRun(count, [&visit](void* slot) { visit(::new (slot) Item()); });
    }
    // Runs the item's destructor and frees its slot; null is ignored.
    void Delete(Item* item) {
        if (item == nullptr) return;
        item->~Item();
        MemPool::Free(item);
    }

    Item* At(int32_t index) const { return static_cast<Item*>(MemPool::At(index)); }
    using MemPool::IndexOf;
    int32_t IndexOf(const Item* item) const { return MemPool::IndexOf(item); }

    // Typed form of MemPool::Iterator.
    class ItemIterator {
      public:
        Item* First(const MemPoolT& pool) { return static_cast<Item*>(m_it.First(pool)); }
        Item* Last(const MemPoolT& pool) { return static_cast<Item*>(m_it.Last(pool)); }
        Item* Next() { return static_cast<Item*>(m_it.Next()); }
        Item* Prev() { return static_cast<Item*>(m_it.Prev()); }
        Item* Seek(const MemPoolT& pool, Item* item) {
            return static_cast<Item*>(m_it.Seek(pool, item));
        }
        Item* Current() const { return static_cast<Item*>(m_it.Current()); }
        MemPoolChunk* Chunk() const { return m_it.Chunk(); }

      private:
        MemPool::Iterator m_it;
    };

    // Range-for over the live items in slot order. Freeing the current item
    // inside the loop body is allowed.
    template <class Ref>
    class RangeIterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = std::remove_reference_t<Ref>*;
        using reference = Ref;

        RangeIterator() = default;
        explicit RangeIterator(const MemPool& pool) { m_it.First(pool); }

        reference operator*() const { return *static_cast<pointer>(m_it.Current()); }
        pointer operator->() const { return static_cast<pointer>(m_it.Current()); }
        RangeIterator& operator++() {
            m_it.Next();
            return *this;
        }
        RangeIterator operator++(int) {
            RangeIterator before = *this;
            m_it.Next();
            return before;
        }
        friend bool operator==(const RangeIterator& a, const RangeIterator& b) {
            return a.m_it.Current() == b.m_it.Current();
        }

      private:
        MemPool::Iterator m_it;
    };

    using iterator = RangeIterator<Item&>;
    using const_iterator = RangeIterator<const Item&>;

    iterator begin() { return iterator(*this); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(*this); }
    const_iterator end() const { return const_iterator(); }

  protected:
    // Whether `chunk` belongs to this pool (as opposed to being shared from
    // the pool this one is a descriptor copy of).
    bool OwnsChunk(const MemPoolChunk* chunk) const {
        return m_sharedLast == nullptr || chunk->index > m_sharedLast->index;
    }
};

// Typed pool of objects with a virtual (or no meaningful) destructor: clearing
// or destroying the pool first destroys every live item it owns.
template <class Item>
class MemPoolC : public MemPoolT<Item, Item> {
  public:
    explicit MemPoolC(unsigned chunkSize = MemPool::kDefaultChunkSize)
        : MemPoolT<Item, Item>(chunkSize) {}
    ~MemPoolC() override { Clear(true); }

    // Runs the destructor of every live item (without freeing its slot), then
    // MemPool::Reset with `freeChunks`. Items in chunks shared from another
    // pool (descriptor copies) are left to that pool.
    void Clear(bool freeChunks) {
        if constexpr (!std::is_trivially_destructible_v<Item>) {
            MemPool::Iterator it;
            for (void* p = it.First(*this); p != nullptr; p = it.Next()) {
                if (this->OwnsChunk(it.Chunk())) static_cast<Item*>(p)->~Item();
            }
        }
        MemPool::Reset(freeChunks);
    }
};

// A pool that can be compacted. `Base` is MemPoolC<Item> for the model pools.
// Squeeze moves live items from the end into the holes at the front through
// the virtual MoveItem; the default relocation move-constructs the item into
// the hole and destroys the source. Pools whose items carry links into each
// other override MoveItem to rewrite those links.
template <class Item, class Base = MemPoolC<Item>>
class SqueezablePool : public Base {
  public:
    using Base::Base;

    // Compacts the pool: afterwards the live items fill the first GetCount()
    // slots in their old relative order and nothing is free. Nothing happens
    // when no element is free; a pool with live count 0 is rewound.
    void Squeeze() { MemPool::CompactSlots(); }

    void MoveItem(void* destination, void* source) override {
        if constexpr (std::is_move_constructible_v<Item>) {
            Item* from = static_cast<Item*>(source);
            std::memset(destination, 0, this->ElementSize());
            ::new (destination) Item(std::move(*from));
            from->~Item();
        } else {
            (void)destination;
            (void)source;
            assert(false && "items that cannot be moved need their own MoveItem");
        }
    }
};
