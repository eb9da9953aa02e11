#include "model/attribute_host.h"

#include <cstddef>
#include <memory>
#include <type_traits>

#include "model/model_doc.h"
#include "model/model_pools.h"
#include "model/model_records.h"

namespace ModelSpace {

using ModelOnlySpace::FlagMesh;
using ModelOnlySpace::maArea;
using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;

namespace {

static_assert(std::is_standard_layout_v<maNode> && std::is_standard_layout_v<maEdge> &&
                  std::is_standard_layout_v<maArea>,
              "records embed their entity at a fixed offset");

// The record that embeds `entity`.
template <class Record>
Record* RecordOf(const AttributableEntity& entity) {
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
bool IsReported(const maArea& area) { return area.IsTopLevel() && area.contour != nullptr; }

template <class Pool>
AttributableEntity* LiveEntityAt(Pool& pool, std::int32_t index) {
    auto* record = pool.At(index);
    if (record == nullptr || pool.IsBeforeMark(record) || !record->IsLive()) return nullptr;
    return IsReported(*record) ? &record->entity : nullptr;
}

template <class Pool>
bool IsLiveIn(const Pool& pool, const AttributableEntity& entity) {
    using Record = typename Pool::Record;
    const Record* record = RecordOf<Record>(entity);
    return pool.IndexOf(record) >= 0 && !pool.IsBeforeMark(record) && record->IsLive();
}

}  // namespace

AttributableModel::AttributableModel(CModelDocImpl* document)
    : AttributableModel(std::make_unique<DocumentAttributeHost>(*document)) {}

AttributableEntity* DocumentAttributeHost::RecordEntityAt(std::int32_t kind,
                                                          std::int32_t index) const {
    if (index < 0) return nullptr;
    switch (kind) {
        case kEntityNode:
            return LiveEntityAt(doc.nodes, index);
        case kEntityEdge:
            return LiveEntityAt(doc.edges, index);
        case kEntityArea:
            return LiveEntityAt(doc.areas, index);
        default:
            return nullptr;
    }
}

std::int32_t DocumentAttributeHost::RecordIndexOf(const AttributableEntity& entity) const {
    switch (entity.kind) {
        case kEntityNode:
            return doc.nodes.IndexOf(RecordOf<maNode>(entity));
        case kEntityEdge:
            return doc.edges.IndexOf(RecordOf<maEdge>(entity));
        case kEntityArea:
            return doc.areas.IndexOf(RecordOf<maArea>(entity));
        default:
            return -1;
    }
}

bool DocumentAttributeHost::IsRecordLive(const AttributableEntity& entity) const {
    switch (entity.kind) {
        case kEntityNode:
            return IsLiveIn(doc.nodes, entity);
        case kEntityEdge:
            return IsLiveIn(doc.edges, entity);
        case kEntityArea:
            return IsLiveIn(doc.areas, entity);
        default:
            return false;
    }
}

AttributableEntity& DocumentAttributeHost::ModelEntity() { return doc.entity; }

void DocumentAttributeHost::BeginOperation(int nameId) {
    doc.BeginOperation(std::make_unique<AttributeOperation>(nameId), EditContext{});
}

void DocumentAttributeHost::EndOperation() { doc.EndOperation(); }

void DocumentAttributeHost::SaveGroupState(AttributeGroup& group) {
    SaveAttributeGroupState(&group);
}

}  // namespace ModelSpace
