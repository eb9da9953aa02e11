#include "model/model_doc.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "model/attributes.h"
#include "model/model_records.h"
#include "model/model_state.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

// ---------------------------------------------------------------------------
// Program-wide parts

bool operator==(const ModelCoordinates& a, const ModelCoordinates& b) {
    return a.first == b.first && a.lengthUnit == b.lengthUnit && a.polar == b.polar;
}

double LengthUnitFactor(int32_t unit) {
    static constexpr double kFactors[8] = {1.0, 0.001, 0.01, 1000.0, 0.0254, 0.3048, 1609.0, 1e-6};
    return (unit >= 0 && unit < 8) ? kFactors[unit] : 1.0;
}

ModelHooks& GetModelHooks() {
    static ModelHooks hooks;
    return hooks;
}

std::string ModelResourceText(int id) {
    if (const auto& load = GetModelHooks().loadString) return load(id);
    switch (id) {
        case UndoTextId::kProfileSection:
            return "Settings";
        case UndoTextId::kUndoDepthEntry:
            return "UndoDepth";
        case UndoTextId::kNothingToUndo:
            return "Can't Undo";
        case UndoTextId::kNothingToRedo:
            return "Can't Redo";
        case UndoTextId::kUndoFormat:
            return "Undo %s";
        case UndoTextId::kRedoFormat:
            return "Redo %s";
        case UndoTextId::kBatch:
            return "Automation Changes";
        case 32130:
            return "Add Edge";
        case 32131:
            return "Add Node";
        case 32132:
            return "Build Mesh";
        case 32133:
            return "Copy";
        case 32137:
            return "Import DXF";
        case 32138:
            return "Move";
        case 32139:
            return "Remove Mesh";
        case 32146:
            return "Set Properties";
        case 32149:
            return "Refine Mesh";
        case 32154:
            return "Cut";
        case 32155:
            return "Paste";
        case 32156:
            return "Drag";
        case 32157:
            return "Drop";
        default:
            return {};
    }
}

bool& CModelDocImpl::DeferredUpdateSwitch() {
    static bool deferred = false;
    return deferred;
}

void CModelDocImpl::TypedLabelObserver::Notify(const TypedLabel& label) {
    if (const auto& select = GetModelHooks().selectByLabel) select(*document, label);
}

// ---------------------------------------------------------------------------
// Life

CModelDocImpl::CModelDocImpl() : attributes(std::make_unique<AttributableModel>(this)) {
    SetTypeCode(kTypeModel);
    tolerance = FarthestCornerDistance(GetExtentRect()) * kToleranceFactor;
    nodes.entityObserver = attributes.get();
    edges.entityObserver = attributes.get();
    areas.entityObserver = attributes.get();
    UndoRecording::RegisterDocument(this);
}

CModelDocImpl::~CModelDocImpl() {
    UndoRecording::UnregisterDocument(this);
    nodes.entityObserver = nullptr;
    edges.entityObserver = nullptr;
    areas.entityObserver = nullptr;
    attributes.reset();
    history.DeleteAll();
}

bool CModelDocImpl::OnNewDocument() {
    maArea* region = areas.NewArea();
    region->Reset();
    created = static_cast<int64_t>(std::time(nullptr));
    attributes->RegisterEntity(&entity);
    SetModifiedFlag(false);
    return true;
}

void CModelDocImpl::SetViewParameters(float left, float bottom, float right, float top) {
    CFloatDoc::SetViewParameters(left, bottom, right, top);
    tolerance = FarthestCornerDistance(GetExtentRect()) * kToleranceFactor;
}

void CModelDocImpl::SetViewParameters(const FloatRect& extent) {
    SetViewParameters(extent.x0, extent.y0, extent.x1, extent.y1);
}

// ---------------------------------------------------------------------------
// Interface

EditContext CModelDocImpl::GetEditContext() {
    // The model views come with the editor; until then every caller gets
    // the document's default context.
    return defaultContext;
}

FloatRect CModelDocImpl::GetExtentRect() const {
    return FloatRect{GetViewParameter(0), GetViewParameter(1), GetViewParameter(2),
                     GetViewParameter(3)};
}

double CModelDocImpl::GetTolerance() const {
    return FarthestCornerDistance(GetExtentRect()) * kToleranceFactor;
}

bool CModelDocImpl::AnySelected(const EditContext& context, int kindMask) const {
    const auto& counters = context.owner != nullptr ? selectedInView : selectedInShapes;
    int64_t sum = 0;
    if (kindMask & 4) sum += counters[0];
    if (kindMask & 2) sum += counters[1];
    if (kindMask & 1) sum += counters[2];
    return sum != 0;
}

maNode* CModelDocImpl::GetNode(int32_t index) {
    maNode* node = nodes.At(index);
    if (node == nullptr || node->HasFlag(FlagMesh)) return nullptr;
    return node;
}

maEdge* CModelDocImpl::GetEdge(int32_t index) {
    maEdge* edge = edges.At(index);
    if (edge == nullptr || edge->HasFlag(FlagMesh)) return nullptr;
    if (edge->Start() != nullptr && edge->Start()->HasFlag(FlagMesh)) return nullptr;
    return edge;
}

maArea* CModelDocImpl::GetArea(int32_t index) {
    maArea* area = areas.At(index);
    if (area == nullptr || area->parent != nullptr || area->contour == nullptr) return nullptr;
    return area;
}

bool CModelDocImpl::IsUpdateDeferred() const { return batchOpen && DeferredUpdateSwitch(); }

void CModelDocImpl::ApplyPendingUpdates(bool clearSwitch) {
    bool reopened = false;
    ModelState* newest = history.Newest();
    if (!recording && newest != nullptr && newest->operation) {
        history.ResumeRecording(*this);
        reopened = true;
    }
    const ModelHooks& hooks = GetModelHooks();
    if (hooks.updateLabelUse) hooks.updateLabelUse(*this);
    if (hooks.runSpacing) hooks.runSpacing(*this, GetEditContext());
    if (reopened) EndOperation();
    if (hooks.updateViews) hooks.updateViews(*this, 3, nullptr);
    if (clearSwitch) DeferredUpdateSwitch() = false;
}

void CModelDocImpl::SetCoordinates(int32_t first, int32_t unit, bool polar) {
    coordinates.first = first;
    coordinates.lengthUnit = unit;
    coordinates.polar = polar;
}

void CModelDocImpl::SetLengthUnit(const int32_t* unit) {
    if (unit != nullptr) coordinates.lengthUnit = *unit;
}

void CModelDocImpl::ChangeLengthUnit(int32_t unit) {
    if (unit != coordinates.lengthUnit) SetLengthUnit(&unit);
}

// ---------------------------------------------------------------------------
// Operations

void CModelDocImpl::BeginOperation(std::unique_ptr<UndoableOperation> operation,
                                   const EditContext& context) {
    if (history.depth <= 0) return;  // undo is off: the operation goes
    const bool join = context.grouping == 0;
    const bool wasOpen = batchOpen;
    bool continuing = false;
    if (join) {
        ModelState* newest = history.Newest();
        auto* open = (wasOpen && newest != nullptr)
                         ? dynamic_cast<BatchOperation*>(newest->operation.get())
                         : nullptr;
        if (open != nullptr) {
            open->SetInner(std::move(operation));
            continuing = true;
        } else {
            auto batch = std::make_unique<BatchOperation>();
            batch->SetInner(std::move(operation));
            operation = std::move(batch);
        }
    }
    batchOpen = join;
    if (!continuing) {
        if (!IsModified()) history.clean = history.count;
        const int32_t stamp = UndoRecording::NextStamp();
        history.Push(std::make_unique<ModelState>(this, std::move(operation), stamp));
    }
    history.ResumeRecording(*this);
}

void CModelDocImpl::EndOperation() { EndRecordingWith(nullptr); }

void CModelDocImpl::EndRecordingWith(UndoableOperation* operation) {
    ModelState* newest = history.Newest();
    if (recording && newest != nullptr) {
        UndoableOperation* ending = operation != nullptr ? operation : newest->operation.get();
        ending->EndRecording(*newest);
        recording = false;
        if (UndoRecording::RecordingDocument() == this) UndoRecording::Stop();
        if (const auto& wait = GetModelHooks().waitCursor) wait(false);
    }
    ClearMarksAndStatus();
}

UndoableOperation* CModelDocImpl::GetCurrentUndoOperation() const {
    ModelState* newest = history.Newest();
    return newest != nullptr ? newest->operation.get() : nullptr;
}

bool CModelDocImpl::Undo() {
    if (history.count <= 0) return false;
    if (const auto& wait = GetModelHooks().waitCursor) wait(true);
    if (!IsModified()) history.clean = history.count;
    bool transparent = false;
    do {
        --history.count;
        ModelState* e = history.Entry(history.count);
        e->operation->Undo(*e);
        transparent = e->operation->transparent;
    } while (history.count > 0 && transparent);
    batchOpen = false;
    SetModifiedFlag(history.clean != history.count);
    FinishUndoRedo();
    return true;
}

bool CModelDocImpl::Redo() {
    if (history.count >= history.end) return false;
    if (const auto& wait = GetModelHooks().waitCursor) wait(true);
    do {
        ModelState* e = history.Entry(history.count);
        ++history.count;
        e->operation->Redo(*e);
    } while (history.count != history.end && history.Entry(history.count)->operation->transparent);
    SetModifiedFlag(history.clean != history.count);
    FinishUndoRedo();
    return true;
}

void CModelDocImpl::FinishUndoRedo() {
    const ModelHooks& hooks = GetModelHooks();
    if (hooks.updateViews) hooks.updateViews(*this, 0, nullptr);
    SetViewParameters(GetExtentRect());
    if (attributes) {
        for (maNode& node : nodes) {
            if (!node.HasFlag(FlagMesh)) attributes->ReplaceEntity(&node.entity, &node.entity);
        }
        for (maEdge& edge : edges) {
            const bool auxiliary = edge.HasFlag(FlagMesh) ||
                                   (edge.Start() != nullptr && edge.Start()->HasFlag(FlagMesh));
            if (!auxiliary) attributes->ReplaceEntity(&edge.entity, &edge.entity);
        }
        for (maArea& area : areas) {
            if (area.parent == nullptr && area.contour != nullptr) {
                attributes->ReplaceEntity(&area.entity, &area.entity);
            }
        }
    }
    if (hooks.waitCursor) hooks.waitCursor(false);
    ClearMarksAndStatus();
}

UndoCommandState CModelDocImpl::OnUpdateUndo() const {
    for (int i = history.count - 1; i >= 0; --i) {
        const ModelState* e = history.Entry(i);
        if (e != nullptr && !e->operation->transparent) {
            return UndoCommandState{UndoTextId::kUndoFormat, e->operation->GetName(), true};
        }
    }
    return UndoCommandState{UndoTextId::kNothingToUndo, {}, false};
}

UndoCommandState CModelDocImpl::OnUpdateRedo() const {
    if (history.count < history.end) {
        if (const ModelState* e = history.Entry(history.count)) {
            return UndoCommandState{UndoTextId::kRedoFormat, e->operation->GetName(), true};
        }
    }
    return UndoCommandState{UndoTextId::kNothingToRedo, {}, false};
}

namespace {

// Every slot of every chunk of the pool, live or not.
template <class Record, class F>
void ForEachSlot(const MemPool& pool, F f) {
    for (MemPoolChunk* chunk = pool.FirstChunk(); chunk != nullptr; chunk = chunk->next) {
        std::byte* const end = pool.SlotsEnd(chunk);
        for (std::byte* slot = MemPool::FirstSlot(chunk); slot < end; slot += pool.ElementSize()) {
            f(*reinterpret_cast<Record*>(slot));
        }
    }
}

template <class Record>
void RemapPool(const MemPool& pool, const StampMap& map) {
    ForEachSlot<Record>(pool, [&](Record& r) { r.undoStamp = RemapStamp(map, r.undoStamp); });
}

}  // namespace

void CModelDocImpl::RemapStamps(const StampMap& map) {
    RemapPool<maNode>(nodes, map);
    RemapPool<maEdge>(edges, map);
    RemapPool<maArea>(areas, map);
    RemapPool<maLabel>(labels, map);
    if (attributes) {
        for (auto& [name, group] : attributes->Groups()) {
            group.undoStamp = RemapStamp(map, group.undoStamp);
        }
    }
    for (int i = 0; i < UndoHistory::kSlots; ++i) {
        if (ModelState* e = history.Entry(i)) e->RemapStamps(map);
    }
}

// ---------------------------------------------------------------------------
// Helpers

void CModelDocImpl::ClearNodeMarks() {
    for (maNode& node : nodes) node.flags &= NodeKeepMask;
}

void CModelDocImpl::ClearEdgeMarks() {
    for (maEdge& edge : edges) edge.flags &= EdgeKeepMask;
}

void CModelDocImpl::ClearAreaMarks() {
    for (maArea& area : areas) area.flags &= AreaKeepMask;
}

void CModelDocImpl::ClearMarksAndStatus() {
    ClearNodeMarks();
    ClearEdgeMarks();
    ClearAreaMarks();
    if (const auto& show = GetModelHooks().showStatusMessage) show({});
}

void CModelDocImpl::GetExtent(FloatRect* out, int flag) const {
    if (out == nullptr) return;
    FloatRect extent = FloatRect::Empty();
    for (const maNode& node : nodes) {
        if (node.HasFlag(FlagMesh)) continue;
        extent = FloatRect::Union(extent, node.MarkBox(flag != 0));
    }
    for (const maEdge& edge : edges) {
        if (!edge.IsArc() || edge.Start() == nullptr || edge.End() == nullptr) continue;
        extent = FloatRect::Union(extent, edge.GetBoundingRect(flag != 0));
    }
    if (extent.IsEmpty()) {
        const auto f = static_cast<float>(LengthUnitFactor(coordinates.lengthUnit));
        extent = FloatRect{0.0f, 0.0f, f, f};
    }
    *out = extent;
}

void CModelDocImpl::NotifyViews(void* object) {
    if (const auto& update = GetModelHooks().updateViews) update(*this, object ? 4 : 3, object);
}

}  // namespace ModelSpace
