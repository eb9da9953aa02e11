// Walking a pool's slots: MemPoolIterator (the slot cursor), MemPool::Iterator
// (live elements in slot order) and the two-finger compaction built on them.

#include <cstdint>

#include "base/mem_pool.h"

namespace {

// Pointers into different chunks have no guaranteed order under `<`, so ordering tests compare the
// addresses as integers.
std::uintptr_t SlotAddress(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

// ---------------------------------------------------------------------------
// MemPoolIterator

MemPoolIterator::MemPoolIterator(const MemPool& pool, Direction direction, std::byte* position,
                                 MemPoolChunk* chunk)
    : m_direction(direction),
      m_step(direction == Direction::Forward ? std::ptrdiff_t{pool.m_elementSize}
                                             : -std::ptrdiff_t{pool.m_elementSize}),
      m_pool(&pool),
      m_position(position),
      m_chunk(chunk),
      m_limit(nullptr),
      m_nextChunk(nullptr) {
    // A cursor without a slot to stand on stays at null, and each Advance() on it then returns
    // false.
    if (m_position == nullptr || m_chunk == nullptr || pool.m_elementsPerChunk == 0) {
        m_position = nullptr;
        return;
    }
    EnterChunk(chunk);
}

// Sets the two facts Advance() needs at a chunk border: where to stop in this chunk and which
// chunk follows. The forward limit is exclusive, one past the last usable slot, while the backward
// limit is the first slot itself and still gets visited.
void MemPoolIterator::EnterChunk(MemPoolChunk* chunk) {
    const MemPool& pool = *m_pool;
    m_chunk = chunk;
    if (m_direction == Direction::Forward) {
        MemPoolChunk* current = pool.m_currentChunk;
        if (chunk == current) {
            // The current chunk is used only up to the carve point, and no chunk after it is
            // walked.
            m_limit = pool.m_carvePoint;
            m_nextChunk = nullptr;
        } else if (current == nullptr || chunk->index > current->index) {
            // Chunks after the current one hold nothing live.
            m_limit = MemPool::FirstSlot(chunk);
            m_nextChunk = nullptr;
        } else {
            m_limit = pool.SlotsEnd(chunk);
            m_nextChunk = chunk->next;
        }
    } else {
        m_limit = MemPool::FirstSlot(chunk);
        m_nextChunk = chunk->prev;
    }
}

// Steps first and reports afterwards, so the starting position is never visited itself. A backward
// walk can therefore start at the carve point, and a forward one at an element already handed out.
// Once it returns false the position is null and stays so.
bool MemPoolIterator::Advance() {
    if (m_position == nullptr) return false;
    m_stepped = true;
    if (m_direction == Direction::Forward) {
        std::byte* next = m_position + m_step;
        // With 16-byte slots and the limit at offset 64, a step from 48 gives 64 and leaves the
        // chunk. Using >= rather than == also stops a start that already lies past the limit.
        if (SlotAddress(next) >= SlotAddress(m_limit)) {
            if (m_nextChunk == nullptr) {
                m_position = nullptr;
                return false;
            }
            EnterChunk(m_nextChunk);
            next = MemPool::FirstSlot(m_chunk);
            if (SlotAddress(next) >= SlotAddress(m_limit)) {  // carve point at the first slot
                m_position = nullptr;
                return false;
            }
        }
        m_position = next;
    } else {
        if (m_position == m_limit) {
            if (m_nextChunk == nullptr) {
                m_position = nullptr;
                return false;
            }
            EnterChunk(m_nextChunk);
            // The end of the chunk plus the negative step is its last slot: 64 - 16 = 48 for four
            // 16-byte slots.
            m_position = m_pool->SlotsEnd(m_chunk) + m_step;
        } else {
            m_position += m_step;
        }
    }
    return true;
}

std::byte* MemPoolIterator::NextUnmarked() {
    while (Advance()) {
        if (!MemPool::IsMarked(m_position)) return m_position;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// MemPool::Iterator

void MemPool::Iterator::SetPosition(std::byte* position, MemPoolChunk* chunk) {
    // The first and last slots are cached so that Next() and Prev() can detect a chunk border by
    // equality. The recorded carve point is not touched here; callers refresh it themselves.
    m_position = position;
    m_chunk = chunk;
    m_chunkFirst = MemPool::FirstSlot(chunk);
    m_chunkLast = m_pool->SlotsEnd(chunk) - m_pool->m_elementSize;
}

// Tells whether the pool shrank past the iterator since its last step. An unchanged carve point
// settles it at once. Otherwise the position is lost when its chunk lies after the current one or
// it is at or past the carve point: at offset 48, a carve point pulled back from 64 to 32 gives
// true, one moved on to 80 gives false.
bool MemPool::Iterator::CarveMovedBehindPosition() const {
    const MemPool& pool = *m_pool;
    if (pool.m_carvePoint == m_carvePoint) return false;
    const MemPoolChunk* current = pool.m_currentChunk;
    if (current == nullptr) return true;
    if (m_chunk->index > current->index) return true;
    return m_chunk == current && SlotAddress(m_position) >= SlotAddress(pool.m_carvePoint);
}

void* MemPool::Iterator::First(const MemPool& pool) {
    m_pool = &pool;
    m_carvePoint = pool.m_carvePoint;
    if (pool.m_liveCount <= 0 || pool.m_firstChunk == nullptr || pool.m_elementsPerChunk == 0) {
        End();
        return nullptr;
    }
    SetPosition(MemPool::FirstSlot(pool.m_firstChunk), pool.m_firstChunk);
    // The mark is read only while free slots exist. If the first slot is free, Next() steps on
    // from it to the first live one.
    if (pool.HasFreeElements() && MemPool::IsMarked(m_position)) return Next();
    return m_position;
}

void* MemPool::Iterator::Next() {
    if (m_position == nullptr) return nullptr;
    const MemPool& pool = *m_pool;
    // Everything from the carve point on is gone, so a forward walk has nothing left to visit.
    if (CarveMovedBehindPosition()) {
        End();
        return nullptr;
    }
    if (!pool.HasFreeElements()) {
        // Nothing free: every slot before the carve point is live.
        MemPoolChunk* chunk = m_chunk;
        std::byte* next = nullptr;
        if (m_position == m_chunkLast) {
            chunk = m_chunk->next;
            // A following chunk may exist without being in use, so its index is checked against
            // the current chunk as well.
            if (chunk == nullptr || pool.m_currentChunk == nullptr ||
                chunk->index > pool.m_currentChunk->index) {
                End();
                return nullptr;
            }
            next = MemPool::FirstSlot(chunk);
        } else {
            next = m_position + pool.m_elementSize;
        }
        // Covers both a carve point inside this chunk and one resting on the first slot of the
        // next.
        if (next == pool.m_carvePoint) {
            End();
            return nullptr;
        }
        SetPosition(next, chunk);
    } else {
        // The cursor starts on the present element and steps before it looks, so that element's
        // own mark is never read and the walk goes on even if it has been freed meanwhile.
        MemPoolIterator cursor(pool, MemPoolIterator::Direction::Forward, m_position, m_chunk);
        std::byte* next = cursor.NextUnmarked();
        if (next == nullptr) {
            End();
            return nullptr;
        }
        SetPosition(next, cursor.Chunk());
    }
    // Later steps must measure movement from this carve point, not from the one seen when the walk
    // began.
    m_carvePoint = pool.m_carvePoint;
    return m_position;
}

void* MemPool::Iterator::Last(const MemPool& pool) {
    m_pool = &pool;
    m_carvePoint = pool.m_carvePoint;
    if (pool.m_liveCount <= 0 || pool.m_currentChunk == nullptr || pool.m_elementsPerChunk == 0) {
        End();
        return nullptr;
    }
    // The carve point is one past the last used slot, which suits a cursor that steps before it
    // reads. If it rests on a chunk's first slot, the first step goes to the previous chunk.
    MemPoolIterator cursor(pool, MemPoolIterator::Direction::Backward, pool.m_carvePoint,
                           pool.m_currentChunk);
    // With nothing free the slot before the carve point is live whatever its
    // first byte holds, as in a forward walk.
    std::byte* last = nullptr;
    if (pool.HasFreeElements()) {
        last = cursor.NextUnmarked();
    } else if (cursor.Advance()) {
        last = cursor.Position();
    }
    if (last == nullptr) {
        End();
        return nullptr;
    }
    SetPosition(last, cursor.Chunk());
    return m_position;
}

void* MemPool::Iterator::Prev() {
    if (m_position == nullptr) return nullptr;
    const MemPool& pool = *m_pool;
    // Unlike Next(), a backward walk still has elements ahead of it, so it resumes from the last
    // live one.
    if (CarveMovedBehindPosition()) return Last(pool);
    if (!pool.HasFreeElements()) {
        MemPoolChunk* chunk = m_chunk;
        std::byte* prev = nullptr;
        if (m_position == m_chunkFirst) {
            chunk = m_chunk->prev;
            if (chunk == nullptr) {
                End();
                return nullptr;
            }
            prev = pool.SlotsEnd(chunk) - pool.m_elementSize;
        } else {
            prev = m_position - pool.m_elementSize;
        }
        SetPosition(prev, chunk);
    } else {
        MemPoolIterator cursor(pool, MemPoolIterator::Direction::Backward, m_position, m_chunk);
        std::byte* prev = cursor.NextUnmarked();
        if (prev == nullptr) {
            End();
            return nullptr;
        }
        SetPosition(prev, cursor.Chunk());
    }
    m_carvePoint = pool.m_carvePoint;
    return m_position;
}

// Places the iterator on a given element so that a walk can go on from there. The pointer must be
// the start of a slot, because border tests compare for equality; whether the slot is live is not
// checked.
void* MemPool::Iterator::Seek(const MemPool& pool, void* element) {
    m_pool = &pool;
    m_carvePoint = pool.m_carvePoint;
    MemPoolChunk* chunk = pool.ChunkOf(element);
    if (chunk == nullptr) {
        End();
        return nullptr;
    }
    SetPosition(static_cast<std::byte*>(element), chunk);
    return m_position;
}

// ---------------------------------------------------------------------------
// Compaction

void MemPool::CompactSlots() {
    if (!HasFreeElements()) return;
    if (m_liveCount == 0) {
        Rewind(false);
        return;
    }

    // Forward finger: the slot it most recently filled (or found live); null
    // before the first slot.
    std::byte* filled = nullptr;
    MemPoolChunk* filledChunk = nullptr;
    auto stepForward = [&] {
        if (filled == nullptr) {
            filledChunk = m_firstChunk;
            filled = FirstSlot(filledChunk);
            return;
        }
        filled += m_elementSize;
        if (filled == SlotsEnd(filledChunk)) {
            // A live slot precedes the old carve point, which never rests at
            // the end of a chunk, so the next chunk exists.
            assert(filledChunk->next != nullptr);
            filledChunk = filledChunk->next;
            filled = FirstSlot(filledChunk);
        }
    };

    MemPoolIterator back(*this, MemPoolIterator::Direction::Backward, m_carvePoint, m_currentChunk);
    for (;;) {
        // Backward finger: the last live slot not yet packed.
        std::byte* source = nullptr;
        while (source == nullptr) {
            // Reaching the forward finger means every slot up to it is packed, so no source is
            // left.
            if (!back.Advance() || back.Position() == filled) break;
            if (!IsMarked(back.Position())) source = back.Position();
        }
        if (source == nullptr) break;

        // Forward finger: the first hole before it.
        bool hole = false;
        for (;;) {
            stepForward();
            // This must come before the mark test: meeting the source means no hole lies before
            // it, and it can stay where it is.
            if (filled == source) break;
            if (IsMarked(filled)) {
                hole = true;
                break;
            }
        }
        if (!hole) break;
        MoveItem(filled, source);
    }

    // Past the last live element: the new carve point; the free list is gone.
    stepForward();
    // The finger rests on the last packed slot, so one more step gives the first unused one,
    // possibly in the next chunk, which then becomes current.
    m_freeHead = m_carvePoint = filled;
    m_currentChunk = filledChunk;
}
