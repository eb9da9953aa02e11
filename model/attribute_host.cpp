/*
 * Connects the attribute model to one document: it turns a kind and pool index into the entity
 * embedded in a vertex, edge or area record and back, tells whether that record is live, and runs
 * attribute edits as document operations. Lookups use the pool's own chunk walk or, between
 * BeginRecordLookups and EndRecordLookups, a sorted listing of its chunks. A listing that no
 * longer matches its pool is passed over, so a pool that has grown costs speed, not correctness.
 * Both Begin and End pairs nest through depth counters and must be balanced.
 */
#include "model/attribute_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/model_doc.h"
#include "model/model_pools.h"
#include "model/model_records.h"

namespace ModelSpace {

using ModelOnlySpace::FlagMesh;
using ModelOnlySpace::maArea;
using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;

namespace {

// RecordOf steps back from an entity by offsetof, which is dependable only for standard-layout
// types. A virtual method or fields of mixed access in a record would stop the build here.
static_assert(std::is_standard_layout_v<maNode> && std::is_standard_layout_v<maEdge> &&
                  std::is_standard_layout_v<maArea>,
              "records embed their entity at a fixed offset");

// The record that embeds `entity`.
template <class Record>
Record* RecordOf(const AttributableEntity& entity) {
    // The entity must really sit inside a Record. The callers choose the type by `kind`, so a
    // wrong kind would give a pointer to no record at all.
    auto* bytes = reinterpret_cast<const std::byte*>(&entity) - offsetof(Record, entity);
    return reinterpret_cast<Record*>(const_cast<std::byte*>(bytes));
}

// Whether the pools report the record's moves and removal to the entity
// observer: what the pools skip can carry no attribute or id.
bool IsReported(const maNode& node) { return !node.HasFlag(FlagMesh); }
bool IsReported(const maEdge& edge) {
    const maNode* start = edge.tips[1].node;
    return !edge.HasFlag(FlagMesh) && (start == nullptr || !start->HasFlag(FlagMesh));
}
// Child records and an area without a contour are left out.
bool IsReported(const maArea& area) { return area.IsTopLevel() && area.contour != nullptr; }

// The chunks of one pool that its lookups reach (from the first chunk up to
// and including the current one), listed by position and by address. The
// lookups below answer exactly as the pool's own IndexOf, At and
// IsBeforeMark do, with a binary search instead of a walk of the chunk list.
class ChunkTable {
  public:
    explicit ChunkTable(const MemPool& pool)
        : first(pool.FirstChunk()), last(pool.LastChunk()), current(pool.CurrentChunk()) {
        int32_t index = 0;
        for (MemPoolChunk* chunk = first; chunk != nullptr; chunk = chunk->next, ++index) {
            byIndex.push_back(chunk);
            byAddress.push_back(Span{Address(MemPool::FirstSlot(chunk)),
                                     Address(pool.SlotsEnd(chunk)), chunk, index});
            if (chunk == current) break;
        }
        // List order need not be address order, so each span carries its list position through the
        // sort and IndexOf can still work from it.
        std::sort(byAddress.begin(), byAddress.end(),
                  [](const Span& a, const Span& b) { return a.first < b.first; });
    }

    // Whether the pool still has the chunk list (and current chunk) it had
    // when it was listed; chunks are only ever appended or all let go.
    bool Matches(const MemPool& pool) const {
        return pool.FirstChunk() == first && pool.LastChunk() == last &&
               pool.CurrentChunk() == current;
    }

    int32_t IndexOf(const MemPool& pool, const void* element) const {
        if (element == nullptr || pool.ElementsPerChunk() == 0) return -1;
        const Span* span = Find(element);
        if (span == nullptr) return -1;
        // With 100 elements of 48 bytes per chunk, an element 144 bytes into chunk 2 has index 2 *
        // 100 + 144 / 48 = 203. At undoes this: 203 / 100 is chunk 2, 203 % 100 is slot 3.
        const auto offset = static_cast<int32_t>(Address(element) - span->first);
        return span->index * static_cast<int32_t>(pool.ElementsPerChunk()) +
               offset / static_cast<int32_t>(pool.ElementSize());
    }

    void* At(const MemPool& pool, int32_t index) const {
        const auto perChunk = static_cast<int32_t>(pool.ElementsPerChunk());
        if (index < 0 || perChunk == 0) return nullptr;
        const auto chunk = static_cast<std::size_t>(index / perChunk);
        if (chunk >= byIndex.size()) return nullptr;
        return MemPool::FirstSlot(byIndex[chunk]) +
               static_cast<std::size_t>(index % perChunk) * pool.ElementSize();
    }

    // True for whatever is not an element in use: null, a marked slot while the pool has free
    // elements, an address outside the listed chunks, and a slot of the current chunk from the
    // carve point up. In the chunks before it every slot counts as carved.
    bool IsBeforeMark(const MemPool& pool, const void* element) const {
        if (element == nullptr) return true;
        if (pool.HasFreeElements() && MemPool::IsMarked(element)) return true;
        const Span* span = Find(element);
        if (span == nullptr) return true;
        if (span->chunk == pool.CurrentChunk()) {
            return Address(element) >= Address(pool.CarvePoint());
        }
        return false;
    }

  private:
    struct Span {
        std::uintptr_t first;  // first slot
        std::uintptr_t end;    // one past the last slot
        MemPoolChunk* chunk;
        int32_t index;  // position in the chunk list
    };

    static std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

    // The listed chunk whose slots hold the address, or null.
    const Span* Find(const void* element) const {
        // The first chunk that starts beyond the address is found, and the one before it is the
        // only candidate. With chunks 1000 to 1400 and 2000 to 2400, address 1500 picks the first
        // and fails its end test, giving null.
        const std::uintptr_t a = Address(element);
        auto it =
            std::upper_bound(byAddress.begin(), byAddress.end(), a,
                             [](std::uintptr_t value, const Span& s) { return value < s.first; });
        if (it == byAddress.begin()) return nullptr;
        --it;
        return a < it->end ? &*it : nullptr;
    }

    MemPoolChunk* first;
    MemPoolChunk* last;
    MemPoolChunk* current;
    std::vector<MemPoolChunk*> byIndex;
    std::vector<Span> byAddress;
};

// The lookups of one pool: through its listing while a run has one that
// still matches the pool, else through the pool's own walks.
template <class Pool>
class PoolLookup {
  public:
    // The match is tested once, here, so a lookup object should serve one query and not outlive a
    // change of the pool.
    PoolLookup(const Pool& pool, const ChunkTable* table)
        : m_pool(pool), m_table(table != nullptr && table->Matches(pool) ? table : nullptr) {}

    int32_t IndexOf(const void* element) const {
        return m_table != nullptr ? m_table->IndexOf(m_pool, element) : m_pool.IndexOf(element);
    }
    typename Pool::Record* At(int32_t index) const {
        return static_cast<typename Pool::Record*>(m_table != nullptr ? m_table->At(m_pool, index)
                                                                      : m_pool.MemPool::At(index));
    }
    bool IsBeforeMark(const void* element) const {
        return m_table != nullptr ? m_table->IsBeforeMark(m_pool, element)
                                  : m_pool.IsBeforeMark(element);
    }

  private:
    const Pool& m_pool;
    const ChunkTable* m_table;
};

template <class Pool>
AttributableEntity* LiveEntityAt(const PoolLookup<Pool>& pool, std::int32_t index) {
    auto* record = pool.At(index);
    // The order matters: the slot must exist and be in use before IsLive may read it as a record.
    if (record == nullptr || pool.IsBeforeMark(record) || !record->IsLive()) return nullptr;
    return IsReported(*record) ? &record->entity : nullptr;
}

template <class Pool>
bool IsLiveIn(const PoolLookup<Pool>& pool, const AttributableEntity& entity) {
    using Record = typename Pool::Record;
    const Record* record = RecordOf<Record>(entity);
    // Membership is tested first, so IsLive is read only from a slot of this pool. Unlike
    // LiveEntityAt this does not ask IsReported, so a live mesh record counts as live.
    return pool.IndexOf(record) >= 0 && !pool.IsBeforeMark(record) && record->IsLive();
}

}  // namespace

struct DocumentAttributeHost::Tables {
    explicit Tables(const CModelDocImpl& doc)
        : nodes(doc.nodes), edges(doc.edges), areas(doc.areas) {}
    ChunkTable nodes;
    ChunkTable edges;
    ChunkTable areas;
};

AttributableModel::AttributableModel(CModelDocImpl* document)
    : AttributableModel(std::make_unique<DocumentAttributeHost>(*document)) {}

DocumentAttributeHost::DocumentAttributeHost(CModelDocImpl& document) : doc(document) {}

// Defined here, where Tables is complete; a unique_ptr cannot destroy an object of incomplete
// type.
DocumentAttributeHost::~DocumentAttributeHost() = default;

void DocumentAttributeHost::BeginRecordLookups() {
    // Only the outermost call builds the tables, and only the End that brings the depth back to 0
    // drops them; nested pairs share them.
    if (lookupDepth++ == 0) tables = std::make_unique<Tables>(doc);
}

void DocumentAttributeHost::EndRecordLookups() {
    if (lookupDepth > 0 && --lookupDepth == 0) tables.reset();
}

AttributableEntity* DocumentAttributeHost::RecordEntityAt(std::int32_t kind,
                                                          std::int32_t index) const {
    if (index < 0) return nullptr;
    switch (kind) {
        case kEntityNode:
            return LiveEntityAt(PoolLookup(doc.nodes, tables ? &tables->nodes : nullptr), index);
        case kEntityEdge:
            return LiveEntityAt(PoolLookup(doc.edges, tables ? &tables->edges : nullptr), index);
        case kEntityArea:
            return LiveEntityAt(PoolLookup(doc.areas, tables ? &tables->areas : nullptr), index);
        default:
            return nullptr;
    }
}

std::int32_t DocumentAttributeHost::RecordIndexOf(const AttributableEntity& entity) const {
    switch (entity.kind) {
        case kEntityNode:
            return PoolLookup(doc.nodes, tables ? &tables->nodes : nullptr)
                .IndexOf(RecordOf<maNode>(entity));
        case kEntityEdge:
            return PoolLookup(doc.edges, tables ? &tables->edges : nullptr)
                .IndexOf(RecordOf<maEdge>(entity));
        case kEntityArea:
            return PoolLookup(doc.areas, tables ? &tables->areas : nullptr)
                .IndexOf(RecordOf<maArea>(entity));
        default:
            return -1;
    }
}

bool DocumentAttributeHost::IsRecordLive(const AttributableEntity& entity) const {
    switch (entity.kind) {
        case kEntityNode:
            return IsLiveIn(PoolLookup(doc.nodes, tables ? &tables->nodes : nullptr), entity);
        case kEntityEdge:
            return IsLiveIn(PoolLookup(doc.edges, tables ? &tables->edges : nullptr), entity);
        case kEntityArea:
            return IsLiveIn(PoolLookup(doc.areas, tables ? &tables->areas : nullptr), entity);
        default:
            return false;
    }
}

AttributableEntity& DocumentAttributeHost::ModelEntity() { return doc.entity; }

void DocumentAttributeHost::BeginOperation(int nameId) {
    // Every level opens a document operation, but the flag is cleared only at the outermost, so an
    // edit in a nested operation is still known when the last one ends.
    if (operationDepth++ == 0) changedInOperation = false;
    doc.BeginOperation(std::make_unique<AttributeOperation>(nameId), EditContext{});
}

void DocumentAttributeHost::EndOperation() {
    doc.EndOperation();
    // Runs after the document operation is closed. An outermost operation in which no group state
    // was saved leaves the document's modified flag alone.
    if (operationDepth > 0 && --operationDepth == 0 && changedInOperation) {
        changedInOperation = false;
        doc.SetModifiedFlag(true);
    }
}

void DocumentAttributeHost::SaveGroupState(AttributeGroup& group) {
    // Loads and undo restore groups outside any operation: not an edit.
    if (operationDepth > 0) changedInOperation = true;
    SaveAttributeGroupState(&group);
}

}  // namespace ModelSpace
