#pragma once
// PoolPositions: the running index of a pool's live records in pool order,
// as the model file numbers them, looked up by address.
//
// A pool without free slots (the usual case at a save: the pools are
// squeezed first) numbers its slots by that same running index, so the
// position is the pool's own slot index and nothing is built. Otherwise a
// table of every live record is made once. Either way an address that is
// not a live record of the pool has no position (-1).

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
            const int32_t i = m_pool.IndexOf(record);
            // The slot must lie before the carve point and start at the
            // address: a slot index alone would also number a freed slot
            // beyond the live ones or an address inside a record.
            return i >= 0 && i < m_count && m_pool.At(i) == record ? i : -1;
        }
        const auto it = m_table.find(record);
        return it != m_table.end() ? it->second : -1;
    }

  private:
    Pool& m_pool;
    int32_t m_count;
    bool m_dense;
    std::unordered_map<const Record*, int32_t> m_table;
};
