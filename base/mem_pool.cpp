#include "base/mem_pool.h"

#include "base/chunk_arena.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>

namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A free element keeps its next-free link in its second pointer-sized word.
// Slots of odd-sized elements are not pointer-aligned, hence memcpy.
std::byte* ReadLink(const std::byte* slot) {
    std::byte* next = nullptr;
    std::memcpy(&next, slot + sizeof(void*), sizeof next);
    return next;
}

void WriteLink(std::byte* slot, std::byte* next) {
    std::memcpy(slot + sizeof(void*), &next, sizeof next);
}

}  // namespace

// ---------------------------------------------------------------------------
// DefaultPageLocator

DefaultPageLocator& DefaultPageLocator::Instance() {
    // Never destroyed, so pools that live until the end of the program can
    // still use it from their destructors.
    static DefaultPageLocator* const instance = new DefaultPageLocator;
    return *instance;
}

ChunkLocation DefaultPageLocator::FindChunk(const MemPool& pool, const void* address) const {
    if (address == nullptr || pool.m_currentChunk == nullptr) return {};
    const auto& table = pool.m_chunksByAddress;
    if (table.empty()) {
        // A pool of one chunk keeps no table.
        if (pool.SlotsHold(pool.m_firstChunk, address)) return {pool.m_firstChunk, 0};
        return {};
    }
    const std::uintptr_t a = Address(address);
    // The last chunk starting at or below the address is the only one whose
    // slots can hold it: chunks do not overlap.
    auto it = std::upper_bound(table.begin(), table.end(), a,
                               [](std::uintptr_t value, const MemPool::ChunkEntry& e) {
                                   return value < Address(e.chunk);
                               });
    if (it == table.begin()) return {};
    --it;
    if (!pool.SlotsHold(it->chunk, address)) return {};
    // Chunks after the current one are not reached.
    if (it->index > pool.m_currentChunk->index) return {};
    return {it->chunk, it->index};
}

ChunkLocation DefaultPageLocator::ChunkByIndex(const MemPool& pool, int32_t index) const {
    if (index < 0 || pool.m_currentChunk == nullptr) return {};
    if (index > pool.m_currentChunk->index) return {};
    if (index == 0) return {pool.m_firstChunk, 0};
    const auto i = static_cast<std::size_t>(index);
    if (i >= pool.m_chunks.size()) return {};
    return {pool.m_chunks[i], index};
}

// ---------------------------------------------------------------------------
// MemPool: sizing and chunks

MemPool::MemPool(unsigned elementSize, unsigned chunkSize)
    : m_locator(&DefaultPageLocator::Instance()) {
    if (chunkSize > 0xFFFFu) throw std::length_error("MemPool: chunk size above 65535 bytes");
    const uint64_t e = std::max(elementSize, kMinElementSize);
    if (e + kLogicalChunkHeader > chunkSize) {
        // The element does not fit a chunk: such a pool cannot allocate.
        m_elementSize = 0;
        m_elementsPerChunk = 0;
        m_endOfSlots = kLogicalChunkHeader;
    } else {
        const uint64_t n = (chunkSize - kLogicalChunkHeader) / e;
        m_elementSize = static_cast<uint16_t>(e);
        m_elementsPerChunk = static_cast<uint16_t>(n);
        m_endOfSlots = static_cast<uint16_t>(kLogicalChunkHeader + n * e);
    }
    m_chunkSize = static_cast<uint16_t>(chunkSize);
}

MemPool::~MemPool() { Reset(true); }

ICVPageLocator* MemPool::UseDefaultLocator() {
    m_locator = &DefaultPageLocator::Instance();
    return m_locator;
}

void MemPool::MoveItem(void*, void*) {}

std::size_t MemPool::ChunkBytes() const noexcept {
    const std::size_t usable =
        std::max<std::size_t>(m_chunkSize, kLogicalChunkHeader) - kLogicalChunkHeader;
    return kChunkHeaderBytes + usable;
}

MemPoolChunk* MemPool::NewChunkMemory() {
    // The tables start with the second chunk (most pools never get one) and
    // grow geometrically, before the chunk exists, so that a failure changes
    // nothing and LinkChunk needs no allocation.
    if (m_lastChunk != nullptr) {
        const auto needed = static_cast<std::size_t>(m_lastChunk->index) + 2;
        if (m_chunks.capacity() < needed) {
            m_chunks.reserve(std::max(needed, 2 * m_chunks.capacity()));
        }
        if (m_chunksByAddress.capacity() < needed) {
            m_chunksByAddress.reserve(std::max(needed, 2 * m_chunksByAddress.capacity()));
        }
    }
    const std::size_t bytes = ChunkBytes();
    void* memory = ChunkArena::Allocate(bytes);
    std::memset(memory, 0, bytes);
    return static_cast<MemPoolChunk*>(memory);
}

void MemPool::LinkChunk(MemPoolChunk* chunk) noexcept {
    chunk->next = nullptr;
    chunk->prev = m_lastChunk;
    if (m_lastChunk != nullptr) {
        m_lastChunk->next = chunk;
        chunk->index = m_lastChunk->index + 1;
    } else {
        chunk->index = 0;
        m_firstChunk = chunk;
    }
    m_lastChunk = chunk;
    m_currentChunk = chunk;
    m_freeHead = m_carvePoint = FirstSlot(chunk);

    // Capacity was reserved by NewChunkMemory: no insertion allocates. The
    // heap mostly hands out rising addresses, so a new entry usually goes at
    // the end of the address table.
    if (chunk->index == 0) return;  // a single chunk needs no table
    if (m_chunks.empty()) InsertChunkEntry(m_firstChunk);
    InsertChunkEntry(chunk);
}

void MemPool::InsertChunkEntry(MemPoolChunk* chunk) noexcept {
    assert(static_cast<std::size_t>(chunk->index) == m_chunks.size());
    m_chunks.push_back(chunk);
    const ChunkEntry entry{chunk, chunk->index};
    auto at = std::upper_bound(m_chunksByAddress.begin(), m_chunksByAddress.end(), entry,
                               [](const ChunkEntry& a, const ChunkEntry& b) {
                                   return Address(a.chunk) < Address(b.chunk);
                               });
    m_chunksByAddress.insert(at, entry);
}

void MemPool::DropChunkTables() noexcept {
    std::vector<MemPoolChunk*>().swap(m_chunks);
    std::vector<ChunkEntry>().swap(m_chunksByAddress);
}

void MemPool::AddChunk() { LinkChunk(NewChunkMemory()); }

void MemPool::FreeOwnedChunks() {
    MemPoolChunk* chunk = m_lastChunk;
    while (chunk != nullptr && chunk != m_sharedLast) {
        MemPoolChunk* prev = chunk->prev;
        ChunkArena::Free(chunk, ChunkBytes());
        chunk = prev;
    }
    // A descriptor copy unhooks its own chunks from the shared list.
    if (m_sharedLast != nullptr) m_sharedLast->next = nullptr;
}

void MemPool::StartFromFirstChunk() {
    m_currentChunk = m_firstChunk;
    m_freeHead = m_carvePoint = m_firstChunk != nullptr ? FirstSlot(m_firstChunk) : nullptr;
    m_liveCount = 0;
}

bool MemPool::SlotsHold(MemPoolChunk* chunk, const void* address) const {
    const std::uintptr_t a = Address(address);
    return a >= Address(FirstSlot(chunk)) && a < Address(SlotsEnd(chunk));
}

// ---------------------------------------------------------------------------
// MemPool: allocation

void* MemPool::Allocate() {
    if (m_elementsPerChunk == 0) {
        throw std::length_error("MemPool: element does not fit a chunk");
    }
    if (m_freeHead == nullptr) AddChunk();

    std::byte* p = m_freeHead;
    if (p != m_carvePoint) {
        m_freeHead = ReadLink(p);
    } else {
        std::byte* next = p + m_elementSize;
        if (next == SlotsEnd(m_currentChunk)) {
            // The carve point never rests at the end of a chunk's slots: the
            // next chunk is entered (or added) as soon as the last slot goes.
            // A new chunk is obtained before anything changes, so a failed
            // allocation leaves the pool as it was.
            if (m_currentChunk != m_lastChunk) {
                m_currentChunk = m_currentChunk->next;
            } else {
                LinkChunk(NewChunkMemory());
            }
            next = FirstSlot(m_currentChunk);
        }
        m_carvePoint = m_freeHead = next;
    }
    std::memset(p, 0, m_elementSize);
    ++m_liveCount;
    return p;
}

void* MemPool::PeekNext() {
    if (m_elementsPerChunk == 0) {
        throw std::length_error("MemPool: element does not fit a chunk");
    }
    if (m_freeHead == nullptr) AddChunk();
    return m_freeHead;
}

void MemPool::Free(void* element) {
    if (element == nullptr) return;
    // Freeing into an empty pool is a caller's fault; it is refused rather
    // than let the count go negative and the chunk links be followed from
    // nothing.
    assert(m_liveCount > 0 && "freeing into an empty pool");
    if (m_liveCount <= 0) return;
    auto* p = static_cast<std::byte*>(element);

    if (--m_liveCount == 0) {
        StartFromFirstChunk();
        return;
    }
    if (m_freeHead == m_carvePoint) {
        if (p + m_elementSize == m_carvePoint) {
            m_carvePoint = m_freeHead = p;
            return;
        }
        MemPoolChunk* prev = m_currentChunk->prev;
        if (prev != nullptr && m_carvePoint == FirstSlot(m_currentChunk) &&
            p + m_elementSize == SlotsEnd(prev)) {
            m_carvePoint = m_freeHead = p;
            m_currentChunk = prev;
            return;
        }
    }
    *p |= std::byte{1};
    WriteLink(p, m_freeHead);
    m_freeHead = p;
}

// ---------------------------------------------------------------------------
// MemPool: emptying, ownership, marks

void MemPool::Reset(bool freeChunks) {
    if (freeChunks) {
        FreeOwnedChunks();
        m_firstChunk = m_lastChunk = m_sharedLast = nullptr;
        DropChunkTables();
    }
    StartFromFirstChunk();
}

void MemPool::Rewind(bool forgetChunks) {
    if (forgetChunks) {
        m_firstChunk = m_lastChunk = m_sharedLast = nullptr;
        DropChunkTables();
    }
    StartFromFirstChunk();
}

void MemPool::AdoptState(const MemPool& other) {
    m_freeHead = other.m_freeHead;
    m_carvePoint = other.m_carvePoint;
    m_currentChunk = other.m_currentChunk;
    m_liveCount = other.m_liveCount;
    m_firstChunk = other.m_firstChunk;
    m_lastChunk = other.m_lastChunk;
}

void MemPool::TakeChunks(MemPool& other) {
    if (&other == this) return;
    if (other.m_elementSize != m_elementSize || other.m_chunkSize != m_chunkSize) {
        throw std::invalid_argument("MemPool::TakeChunks: pools of different sizes");
    }
    Reset(true);
    AdoptState(other);
    m_sharedLast = other.m_sharedLast;
    m_chunks = std::move(other.m_chunks);
    m_chunksByAddress = std::move(other.m_chunksByAddress);
    other.Rewind(true);
}

void MemPool::CopyDescriptor(const MemPool& other) {
    if (&other == this) return;
    // The tables are copied first: a failed copy leaves this pool as it was.
    std::vector<MemPoolChunk*> chunks(other.m_chunks);
    std::vector<ChunkEntry> byAddress(other.m_chunksByAddress);
    Reset(true);
    AdoptState(other);
    m_chunks = std::move(chunks);
    m_chunksByAddress = std::move(byAddress);
    m_locator = other.m_locator;
    m_elementSize = other.m_elementSize;
    m_endOfSlots = other.m_endOfSlots;
    m_chunkSize = other.m_chunkSize;
    m_elementsPerChunk = other.m_elementsPerChunk;
    m_sharedLast = other.m_lastChunk;
}

void MemPool::RestoreMark(const Mark& mark) {
    m_liveCount = mark.liveCount;
    m_freeHead = mark.freeHead;
    m_carvePoint = mark.carvePoint;
    m_currentChunk = mark.currentChunk;
    if (mark.freeHead == nullptr && m_firstChunk != nullptr) {
        m_currentChunk = m_firstChunk;
        m_freeHead = m_carvePoint = FirstSlot(m_firstChunk);
    }
}

bool MemPool::IsBeforeMark(const void* element) const {
    if (element == nullptr) return true;
    if (HasFreeElements() && IsMarked(element)) return true;
    // Records are mostly looked up soon after they were made: the current
    // chunk answers without a search (chunks do not overlap, so the locator
    // would name the same chunk).
    if (m_currentChunk != nullptr && SlotsHold(m_currentChunk, element)) {
        return Address(element) >= Address(m_carvePoint);
    }
    const ChunkLocation found = m_locator->FindChunk(*this, element);
    if (found.chunk == nullptr) return true;
    if (found.chunk == m_currentChunk) return Address(element) >= Address(m_carvePoint);
    return false;
}

// ---------------------------------------------------------------------------
// MemPool: running indices

int32_t MemPool::IndexOf(const void* element) const {
    if (element == nullptr || m_elementsPerChunk == 0) return -1;
    MemPoolChunk* chunk = nullptr;
    int32_t chunkIndex = 0;
    if (m_firstChunk != nullptr && SlotsHold(m_firstChunk, element)) {
        chunk = m_firstChunk;
    } else {
        const ChunkLocation found = m_locator->FindChunk(*this, element);
        if (found.chunk == nullptr || found.index < 0) return -1;
        chunk = found.chunk;
        chunkIndex = found.index;
    }
    const auto offset = static_cast<int32_t>(Address(element) - Address(FirstSlot(chunk)));
    return chunkIndex * m_elementsPerChunk + offset / m_elementSize;
}

void* MemPool::At(int32_t index) const {
    if (index < 0 || m_elementsPerChunk == 0) return nullptr;
    MemPoolChunk* chunk = nullptr;
    if (index < m_elementsPerChunk) {
        chunk = m_firstChunk;
    } else {
        chunk = m_locator->ChunkByIndex(*this, index / m_elementsPerChunk).chunk;
    }
    if (chunk == nullptr) return nullptr;
    return FirstSlot(chunk) + std::size_t(index % m_elementsPerChunk) * m_elementSize;
}

MemPoolChunk* MemPool::ChunkOf(const void* element) const {
    if (element == nullptr) return nullptr;
    if (m_firstChunk != nullptr && SlotsHold(m_firstChunk, element)) return m_firstChunk;
    if (m_lastChunk != nullptr && SlotsHold(m_lastChunk, element)) return m_lastChunk;
    return m_locator->FindChunk(*this, element).chunk;
}
