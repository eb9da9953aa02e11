#pragma once
// PoolPositions: the running index of a pool's live records in pool order,
// as the model file numbers them, looked up by address.
//
// A pool without free slots (the usual case at a save: the pools are
// squeezed first) numbers its slots by that same running index, so the
// position is the pool's own slot index and nothing is built. Otherwise a
// table of every live record is made once. Either way an address that is
// not a live record of the pool has no position (-1). Not for use by two
// threads at once: a lookup remembers the chunk it found.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

template <class Pool>
class PoolPositions {
  public:
    using Record = typename Pool::Record;

    // The pool must not change while the positions are used.
    explicit PoolPositions(Pool& pool)
        : m_pool(pool), m_count(pool.GetCount()), m_dense(!pool.HasFreeElements()) {
        if (m_dense) return;
        m_table.reserve(static_cast<std::size_t>(m_count));
        int32_t i = 0;
        for (const Record& record : pool) m_table.emplace(&record, i++);
    }

    int32_t Of(const Record* record) const {
        if (record == nullptr) return -1;
        if (m_dense) {
            // The slots of the chunk that held the last record found are
            // tried first: a save asks for the records its records link
            // to, mostly made next to each other, and the pool's chunk
            // search costs more than the arithmetic.
            const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(record) - m_runFirst;
            if (offset < m_runBytes) {
                const std::size_t size = m_pool.ElementSize();
                if (offset % size != 0) return -1;
                const int64_t i = m_runIndex + static_cast<int64_t>(offset / size);
                return i < m_count ? static_cast<int32_t>(i) : -1;
            }
            const int32_t i = m_pool.IndexOf(record);
            // The slot must lie before the carve point and start at the
            // address: a slot index alone would also number a freed slot
            // beyond the live ones or an address inside a record.
            if (!(i >= 0 && i < m_count && m_pool.At(i) == record)) return -1;
            const int32_t perChunk = static_cast<int32_t>(m_pool.ElementsPerChunk());
            const int32_t slot = i % perChunk;
            m_runIndex = i - slot;
            m_runFirst = reinterpret_cast<std::uintptr_t>(record) -
                         static_cast<std::uintptr_t>(slot) * m_pool.ElementSize();
            m_runBytes = static_cast<std::uintptr_t>(perChunk) * m_pool.ElementSize();
            return i;
        }
        const auto it = m_table.find(record);
        return it != m_table.end() ? it->second : -1;
    }

  private:
    Pool& m_pool;
    int32_t m_count;
    bool m_dense;
    std::unordered_map<const Record*, int32_t> m_table;
    // The slots of the last chunk a record was found in (a dense pool):
    // its first slot's address, its slots' bytes and its first slot's
    // running index. None before the first record is found.
    mutable std::uintptr_t m_runFirst = 0;
    mutable std::uintptr_t m_runBytes = 0;
    mutable int32_t m_runIndex = 0;
};
