/*
 * Keeps one step of the edit history as the parts of a document the step touched, and swaps them
 * in and out on undo and redo. While an edit is recording, the Save calls put record copies,
 * selection flips and attribute groups in the before halves. Undo writes those back and stores
 * what it replaces in the after halves, which Redo writes in turn, so a Redo needs an earlier
 * Undo. Copies remember a pool position, so a record goes back into the slot it came from.
 * TransientRecords trims the step still being recorded by dropping copies of slots that were free
 * at a chosen point and can be made free again.
 */
#include "model/model_state.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "model/attributes.h"
#include "model/kernel_grid.h"
#include "platform/mem_file.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Saved attribute groups grow in steps of 1024 bytes.
constexpr unsigned kGroupFileGrowth = 1024;

// The cache object stays attached to its area; only the contents of its pools go.
void EmptyCachePools(maAreaCache& cache) {
    cache.boundaryNodes.Reset(false);
    cache.meshNodes.Reset(false);
    cache.meshEdges.Reset(false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Document settings

void DocumentSettings::Capture(CModelDocImpl& document) {
    meshNodeCount = document.meshNodeCount;
    tolerance = document.tolerance;
    coordinates = document.coordinates;
    topologyChanged = document.topologyChanged;
    batchOpen = document.batchOpen;
    modified = document.IsModified();
    selectedInView = document.selectedInView;
    selectedInShapes = document.selectedInShapes;
    extent = document.GetExtentRect();
}

// Values read through a getter in Capture go back through a setter; the rest are plain fields. The
// mesh node count set here may be replaced later in the same undo or redo, when AfterAreas counts
// again.
void DocumentSettings::Apply(CModelDocImpl& document) const {
    document.meshNodeCount = meshNodeCount;
    document.tolerance = tolerance;
    document.coordinates = coordinates;
    document.topologyChanged = topologyChanged;
    document.batchOpen = batchOpen;
    document.selectedInView = selectedInView;
    document.selectedInShapes = selectedInShapes;
    document.SetModifiedFlag(modified);
    document.SetViewParameters(extent);
}

// ---------------------------------------------------------------------------
// Unlinked copies

template <class Record, class Pool>
void UnlinkedCopy<Record, Pool>::Capture(Record* record, const MemPool& pool) {
    image.CopyFrom(*record);
    // The id and the undo stamp are copied explicitly, so the image holds them whatever CopyFrom
    // does with them. Labels are left out of the id copy at compile time.
    if constexpr (!std::is_same_v<Record, maLabel>) image.entity.id = record->entity.id;
    image.undoStamp = record->undoStamp;
    // IsBeforeMark is true for a free slot. FlagFree in the image is how Restore later knows that
    // there was no live record here.
    if (pool.IsBeforeMark(record)) image.flags |= FlagFree;
    position = MemPool::PositionOrEnd(record);
}

// Compares the slot at capture with the slot now. Take a node slot copied while free and filled
// since: undo finds a free image over a live record (created) and lets go of what the record
// holds. The redo copy taken on the way is live, so redo finds a live image over a free slot
// (revived) and builds a record first. If both are live or both free, only the contents change.
template <class Record, class Pool>
void UnlinkedCopy<Record, Pool>::Restore(Pool& pool, PoolIncrement<UnlinkedCopy>* redo) {
    auto* r = static_cast<Record*>(MemPool::FromPosition(position));
    const bool imageFree = (image.flags & FlagFree) != 0;
    const bool liveNow = !pool.IsBeforeMark(r);
    const bool revived = !imageFree && !liveNow;
    const bool created = imageFree && liveNow;

    // The current contents must be captured before anything below touches the slot, or redo would
    // bring back the undone state.
    if (redo != nullptr) redo->Append().Capture(r, pool);

    if (revived) {
        // The slot holds a free record (its mesh nodes were released and its
        // cache given back when it was freed): it becomes a new record.
        if constexpr (std::is_same_v<Record, maEdge>) {
            // Placement new runs no destructor on what was there, so storage the old list might
            // still own is released by the swap first.
            MeshNodeList().swap(r->meshNodes);
            ::new (r) maEdge();
            r->undoStamp = 0;
        } else if constexpr (std::is_same_v<Record, maArea>) {
            ::new (r) maArea();
            r->undoStamp = 0;
            // A freed area has given its cache back, so a revived one needs another before its
            // mesh can be rebuilt below.
            r->cache = AreaCacheStore::Take();
        } else {
            ::new (r) Record();
            r->undoStamp = 0;
            if constexpr (std::is_same_v<Record, maNode>) r->entity = AttributableEntity{0, 0};
        }
    }
    if (created) {
        if constexpr (std::is_same_v<Record, maEdge>) {
            MeshNodeList().swap(r->meshNodes);
        } else if constexpr (std::is_same_v<Record, maArea>) {
            // The slot is about to become free, so its cache goes back to the store and the
            // pointer is cleared, leaving no second owner.
            AreaCacheStore::Return(r->cache);
            r->cache = nullptr;
        }
    }

    r->flags |= FlagLinked;
    r->CopyFrom(image);
    if constexpr (!std::is_same_v<Record, maLabel>) r->entity.id = image.entity.id;
    r->undoStamp = image.undoStamp;
    // Set again because CopyFrom may have replaced the flags with those of the image.
    r->flags |= FlagLinked;

    // The mesh is generated again rather than brought back from the copy. The hooks are optional;
    // without them the area keeps its FlagMesh but has empty pools.
    if constexpr (std::is_same_v<Record, maArea>) {
        if (!imageFree && r->cache != nullptr) {
            EmptyCachePools(*r->cache);
            if (r->HasFlag(FlagMesh)) {
                const ModelHooks& hooks = GetModelHooks();
                if (hooks.meshAreaFromBoundary) hooks.meshAreaFromBoundary(r, 0);
                if (hooks.smoothAreaMesh) hooks.smoothAreaMesh(r);
            }
        }
    }
}

template <class Record, class Pool>
void UnlinkedCopy<Record, Pool>::CopyFrom(const UnlinkedCopy& other) {
    position = other.position;
    image.CopyFrom(other.image);
    image.undoStamp = other.image.undoStamp;
    if constexpr (!std::is_same_v<Record, maLabel>) image.entity.id = other.image.entity.id;
    // Takes only the FlagLinked bit from the other image; the remaining bits stay as CopyFrom left
    // them.
    image.flags =
        static_cast<uint16_t>((image.flags & ~FlagLinked) | (other.image.flags & FlagLinked));
}

// The member templates are defined in this source file, so other sources link against these
// instantiations. A further record type needs its own line here.
template class UnlinkedCopy<maNode, CMaNodePool>;
template class UnlinkedCopy<maEdge, CMaEdgePool>;
template class UnlinkedCopy<maArea, CMaAreaPool>;
template class UnlinkedCopy<maLabel, CLabelPool>;

// ---------------------------------------------------------------------------
// Saved attribute groups

SavedAttributeGroup::SavedAttributeGroup(std::u16string groupName)
    : name(std::move(groupName)), file(std::make_unique<CMemFile>(kGroupFileGrowth)) {}
// Defaulted here, where CMemFile is a complete type, as deleting through the unique_ptr requires.
SavedAttributeGroup::~SavedAttributeGroup() = default;
SavedAttributeGroup::SavedAttributeGroup(SavedAttributeGroup&&) noexcept = default;
SavedAttributeGroup& SavedAttributeGroup::operator=(SavedAttributeGroup&&) noexcept = default;

namespace {

// Rewinds after writing so that the next reader starts at the first byte.
void SerialiseGroup(const AttributeGroup& group, CMemFile& file) {
    group.SaveState(file);
    file.SeekToBegin();
}

}  // namespace

// ---------------------------------------------------------------------------
// Model state

ModelState::ModelState(CModelDocImpl* doc, std::unique_ptr<UndoableOperation> op, int32_t s)
    : document(doc),
      operation(std::move(op)),
      stamp(s),
      nodesBefore(doc->nodes),
      edgesBefore(doc->edges),
      areasBefore(doc->areas),
      labelsBefore(doc->labels) {
    // The settings are taken at construction, so the state has to be created before the edit
    // changes the document.
    before.Capture(*doc);
}

ModelState::~ModelState() = default;

// Settings go first, so that the redo settings are captured before the pools change. Nodes and
// edges precede areas because restoring a meshed area can call the mesh hooks, which then find the
// old nodes and edges in place. Redo keeps this order for the pools.
void ModelState::Undo() {
    // Saved copies go back into the pools without the record hooks.
    KernelGridEpoch::Bump();
    UndoSettings();
    UndoNodes();
    UndoEdges();
    UndoAreas();
    UndoLabels();
    UndoAttributeGroups();
    UndoNodeFlips();
    UndoEdgeFlips();
    UndoAreaFlips();
}

void ModelState::Redo() {
    KernelGridEpoch::Bump();
    RedoSettings();
    RedoNodeFlips();
    RedoEdgeFlips();
    RedoAreaFlips();
    RedoNodes();
    RedoEdges();
    RedoAreas();
    RedoLabels();
    RedoAttributeGroups();
}

namespace {

// The before copies are read but not used up, so the same step can be undone again after a redo.
// The mark goes back last, since Restore asks the pool whether each slot is live at that moment.
template <class Copy, class Pool>
void UndoPool(PoolIncrement<Copy>& undoHalf, PoolIncrement<Copy>& redoHalf, Pool& pool) {
    redoHalf.Restart(pool);
    for (Copy& copy : undoHalf.copies) copy.Restore(pool, &redoHalf);
    if (undoHalf.mark) pool.RestoreMark(*undoHalf.mark);
}

// Passing nullptr means nothing is captured on the way: the before half still holds what the next
// undo needs.
template <class Copy, class Pool>
void RedoPool(PoolIncrement<Copy>& redoHalf, Pool& pool) {
    for (Copy& copy : redoHalf.copies) copy.Restore(pool, nullptr);
    if (redoHalf.mark) pool.RestoreMark(*redoHalf.mark);
}

// Relies on the toggle being its own inverse. A record listed three times is toggled three times,
// which amounts to one change, and redo repeats the same list.
template <class T, class Toggle>
void UndoFlips(PointedSet<T>& undoHalf, PointedSet<T>& redoHalf, Toggle toggle) {
    redoHalf.addresses.clear();
    for (T* record : undoHalf.addresses) {
        toggle(record);
        redoHalf.addresses.push_back(record);
    }
}

template <class T, class Toggle>
void RedoFlips(PointedSet<T>& redoHalf, Toggle toggle) {
    for (T* record : redoHalf.addresses) toggle(record);
}

}  // namespace

void ModelState::UndoNodes() {
    UndoPool(nodesBefore, nodesAfter, static_cast<CMaNodePool&>(document->nodes));
}
void ModelState::RedoNodes() { RedoPool(nodesAfter, static_cast<CMaNodePool&>(document->nodes)); }
void ModelState::UndoEdges() {
    UndoPool(edgesBefore, edgesAfter, static_cast<CMaEdgePool&>(document->edges));
}
void ModelState::RedoEdges() { RedoPool(edgesAfter, static_cast<CMaEdgePool&>(document->edges)); }

void ModelState::UndoAreas() {
    UndoPool(areasBefore, areasAfter, static_cast<CMaAreaPool&>(document->areas));
    AfterAreas();
}

void ModelState::RedoAreas() {
    RedoPool(areasAfter, static_cast<CMaAreaPool&>(document->areas));
    AfterAreas();
}

// Runs after the area pool is back, because restoring areas may have rebuilt meshes and made the
// stored count stale. Without the hook the count from the settings stands.
void ModelState::AfterAreas() {
    const ModelHooks& hooks = GetModelHooks();
    if (hooks.countMeshNodes) document->meshNodeCount = hooks.countMeshNodes(*document);
}

void ModelState::UndoLabels() {
    UndoPool(labelsBefore, labelsAfter, static_cast<CLabelPool&>(document->labels));
}
void ModelState::RedoLabels() { RedoPool(labelsAfter, static_cast<CLabelPool&>(document->labels)); }

void ModelState::UndoNodeFlips() {
    UndoFlips(nodeFlipsBefore, nodeFlipsAfter, [this](maNode* r) { operation->ToggleNode(r); });
}
void ModelState::RedoNodeFlips() {
    RedoFlips(nodeFlipsAfter, [this](maNode* r) { operation->ToggleNode(r); });
}
void ModelState::UndoEdgeFlips() {
    UndoFlips(edgeFlipsBefore, edgeFlipsAfter, [this](maEdge* r) { operation->ToggleEdge(r); });
}
void ModelState::RedoEdgeFlips() {
    RedoFlips(edgeFlipsAfter, [this](maEdge* r) { operation->ToggleEdge(r); });
}
void ModelState::UndoAreaFlips() {
    UndoFlips(areaFlipsBefore, areaFlipsAfter, [this](maArea* r) { operation->ToggleArea(r); });
}
void ModelState::RedoAreaFlips() {
    RedoFlips(areaFlipsAfter, [this](maArea* r) { operation->ToggleArea(r); });
}

void ModelState::UndoAttributeGroups() {
    groupsAfter.clear();
    AttributableModel* model = document->GetAttributes();
    if (model == nullptr) return;
    // Each group's present contents are written out before RestoreGroup replaces them. Names do
    // not repeat, because SaveAttributeGroup refuses a second copy.
    for (auto& [name, saved] : groupsBefore) {
        auto [it, inserted] = groupsAfter.emplace(name, SavedAttributeGroup(name));
        SerialiseGroup(model->GetGroup(name), *it->second.file);
        model->RestoreGroup(name, *saved.file);
    }
}

void ModelState::RedoAttributeGroups() {
    AttributableModel* model = document->GetAttributes();
    if (model == nullptr) return;
    for (auto& [name, saved] : groupsAfter) model->RestoreGroup(name, *saved.file);
}

void ModelState::UndoSettings() {
    // Captured on the first undo only; later undos of this step reuse the same settings for redo.
    if (!after) {
        after = std::make_unique<DocumentSettings>();
        after->Capture(*document);
    }
    before.Apply(*document);
}

void ModelState::RedoSettings() {
    if (after) after->Apply(*document);
}

// Must be called before the node changes, since the copy or the noted flags stand for the old
// state. A selection-only operation needs just the address, as undo toggles the record instead of
// rewriting it. Edges and areas follow the same rule.
void ModelState::SaveNode(maNode* node) {
    if (operation->IsSelectionOnly()) {
        nodeFlipsBefore.addresses.push_back(node);
        nodeFlipsBefore.flagsWhenNoted.push_back(node->flags);
    } else {
        nodesBefore.Append().Capture(node, document->nodes);
    }
}

void ModelState::SaveEdge(maEdge* edge) {
    if (operation->IsSelectionOnly()) {
        edgeFlipsBefore.addresses.push_back(edge);
        edgeFlipsBefore.flagsWhenNoted.push_back(edge->flags);
    } else {
        edgesBefore.Append().Capture(edge, document->edges);
    }
}

void ModelState::SaveArea(maArea* area) {
    if (operation->IsSelectionOnly()) {
        areaFlipsBefore.addresses.push_back(area);
        areaFlipsBefore.flagsWhenNoted.push_back(area->flags);
    } else {
        areasBefore.Append().Capture(area, document->areas);
    }
}

// Labels have no flip list, so they are copied in full even for a selection-only operation.
void ModelState::SaveLabel(maLabel* label) {
    labelsBefore.Append().Capture(label, document->labels);
}

// The first save of a group in a step wins: a later one would record contents the edit had already
// changed.
void ModelState::SaveAttributeGroup(AttributeGroup* group) {
    if (group == nullptr || groupsBefore.count(group->GetName()) != 0) return;
    auto [it, inserted] =
        groupsBefore.emplace(group->GetName(), SavedAttributeGroup(group->GetName()));
    SerialiseGroup(*group, *it->second.file);
}

namespace {

template <class Copy>
void RemapImages(PoolIncrement<Copy>& half, const StampMap& map) {
    for (Copy& copy : half.copies) copy.image.undoStamp = RemapStamp(map, copy.image.undoStamp);
}

}  // namespace

namespace {

// Drops the notes of records whose selection ended where it began. With selectionFlag 0x4, flags
// 0x5 at first note and 0x1 now differ in that bit, so the record stays; 0x5 and 0x7 agree in it,
// so it goes. A kept record keeps all its notes, and their odd number still gives one net toggle.
template <class T>
void KeepFlipped(PointedSet<T>& set, uint16_t selectionFlag) {
    // A record flipped back and forth is noted once per flip; whether it
    // changed is decided by the flags of its first note.
    std::unordered_map<const T*, uint16_t> first;
    first.reserve(set.addresses.size());
    // emplace leaves an existing key alone, so the earliest note of a record is the one that
    // counts.
    for (std::size_t i = 0; i < set.addresses.size() && i < set.flagsWhenNoted.size(); ++i)
        first.emplace(set.addresses[i], set.flagsWhenNoted[i]);
    std::size_t kept = 0;
    for (T* record : set.addresses) {
        const auto noted = first.find(record);
        const bool unchanged =
            noted != first.end() && ((record->flags ^ noted->second) & selectionFlag) == 0;
        // Compacts in place: kept never passes the read position, so no unread address is
        // overwritten.
        if (!unchanged) set.addresses[kept++] = record;
    }
    set.addresses.resize(kept);
    // The noted flags have served their purpose, so this belongs after the last flip of the step;
    // later notes would no longer pair up by index.
    set.flagsWhenNoted.clear();
}

}  // namespace

void ModelState::KeepChangedFlips(uint16_t selectionFlag) {
    KeepFlipped(nodeFlipsBefore, selectionFlag);
    KeepFlipped(edgeFlipsBefore, selectionFlag);
    KeepFlipped(areaFlipsBefore, selectionFlag);
}

// Looks at the before halves only. Settings do not count, so a step that changed nothing else is
// reported as empty.
bool ModelState::SavedNothing() const {
    return nodesBefore.copies.empty() && edgesBefore.copies.empty() &&
           areasBefore.copies.empty() && labelsBefore.copies.empty() && groupsBefore.empty() &&
           nodeFlipsBefore.addresses.empty() && edgeFlipsBefore.addresses.empty() &&
           areaFlipsBefore.addresses.empty();
}

// Both halves are covered because either may be written back into the pools, and a restored record
// takes its stamp from the image.
void ModelState::RemapStamps(const StampMap& map) {
    RemapImages(nodesBefore, map);
    RemapImages(edgesBefore, map);
    RemapImages(areasBefore, map);
    RemapImages(labelsBefore, map);
    RemapImages(nodesAfter, map);
    RemapImages(edgesAfter, map);
    RemapImages(areasAfter, map);
    RemapImages(labelsAfter, map);
}

}  // namespace ModelSpace

// ---------------------------------------------------------------------------
// Records made and removed within a recording

namespace ModelSpace {

// Remembers one pool at a point within a recording, so that Forget can bring its free slots and
// mark back to that point. It refers to the entry's half and the pool without owning them, so both
// must outlive it.
template <class Copy, class Pool>
struct TransientRecords::PoolPoint {
    using Record = typename Copy::RecordType;

    PoolPoint(PoolIncrement<Copy>& entryHalf, Pool& recordPool, int32_t stamp)
        : half(entryHalf),
          pool(recordPool),
          mark(recordPool.GetMark()),
          copiesBefore(entryHalf.copies.size()) {
        // A slot the entry saved already (a record made or deleted earlier
        // in the same recording) is not saved again when it changes: a free
        // one's free-list link is kept here instead, a live one is noted.
        const std::size_t slots = pool.ChunkCount() * pool.ElementsPerChunk();
        // Walks the full capacity, not just the live records, because free slots matter too: 2
        // chunks of 100 elements give 200 slots to visit. A null slot ends the walk early.
        for (std::size_t i = 0; i < slots; ++i) {
            void* slot = pool.At(static_cast<int32_t>(i));
            if (slot == nullptr) break;
            auto* record = static_cast<Record*>(slot);
            if (!StampMatches(record->undoStamp, stamp)) continue;
            if (pool.IsBeforeMark(slot)) {
                savedFree.emplace_back().Capture(record, pool);
            } else {
                savedLive.push_back(slot);
            }
        }
    }

    // Returns how many copies were dropped, or 0 with pool and copies untouched when the live
    // slots cannot be matched up.
    std::size_t Forget() {
        // Records made since that are live now, and records live then that
        // are gone: a record the build removed and made again elsewhere (a
        // hole's record, dropped when the hole is bridged and made anew
        // when the mesh is removed). Each such record moves back into a
        // slot that was live then, so that the slots live are those of the
        // start again.
        std::vector<void*> madeLive;
        std::vector<void*> goneFree;
        // Copies are appended, so those past the remembered count were made since: with 5 then and
        // 8 now, the last 3 are examined.
        const auto first =
            std::next(half.copies.begin(), static_cast<std::ptrdiff_t>(copiesBefore));
        for (auto it = first; it != half.copies.end(); ++it) {
            void* slot = MemPool::FromPosition(it->position);
            const bool wasFree = (it->image.flags & FlagFree) != 0;
            const bool freeNow = pool.IsBeforeMark(slot);
            if (wasFree && !freeNow) madeLive.push_back(slot);
            if (!wasFree && freeNow) goneFree.push_back(slot);
        }
        // Slots the entry had saved earlier get no new copy when they change, so they are checked
        // against the two lists kept at the start.
        for (const Copy& c : savedFree) {
            if (!pool.IsBeforeMark(MemPool::FromPosition(c.position))) {
                madeLive.push_back(MemPool::FromPosition(c.position));
            }
        }
        for (void* slot : savedLive) {
            if (pool.IsBeforeMark(slot)) goneFree.push_back(slot);
        }
        // Any other difference keeps the copies as they are.
        if (pool.GetCount() != mark.liveCount || madeLive.size() != goneFree.size()) return 0;
        const auto inPoolOrder = [this](void* a, void* b) {
            return pool.MemPool::IndexOf(a) < pool.MemPool::IndexOf(b);
        };
        // Sorting both lists pairs the slots by pool order. If records were made in slots 12 and 7
        // while 5 and 3 were vacated, 7 moves to 3 and 12 to 5, keeping their relative order.
        std::sort(madeLive.begin(), madeLive.end(), inPoolOrder);
        std::sort(goneFree.begin(), goneFree.end(), inPoolOrder);
        for (std::size_t i = 0; i < madeLive.size(); ++i) pool.MoveItem(goneFree[i], madeLive[i]);

        std::size_t dropped = 0;
        auto it = first;
        while (it != half.copies.end()) {
            // After the moves this slot is free again, as it was at the start. Restoring the image
            // puts its free contents back, and the copy is then no longer needed. Copies of
            // records that were live stay, since undo still has to reverse their changes.
            if ((it->image.flags & FlagFree) != 0) {
                it->Restore(pool, nullptr);
                it = half.copies.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        // These slots keep their earlier copies in the entry; only their free contents at the
        // start are put back. The mark follows once all slots are in place.
        for (Copy& c : savedFree) c.Restore(pool, nullptr);
        savedFree.clear();
        pool.RestoreMark(mark);
        return dropped;
    }

    PoolIncrement<Copy>& half;
    Pool& pool;
    MemPool::Mark mark;
    std::size_t copiesBefore;
    std::list<Copy> savedFree;
    std::vector<void*> savedLive;
};

TransientRecords::TransientRecords(CModelDocImpl& doc) : document(doc) {
    ModelState* newest = doc.history.Newest();
    if (!doc.recording || newest == nullptr || UndoRecording::RecordingDocument() != &doc ||
        newest->operation == nullptr || newest->operation->IsSelectionOnly()) {
        return;
    }
    // Set only when this document is recording and its newest step takes full copies. Forget
    // treats a null entry as nothing to do.
    entry = newest;
    const int32_t stamp = UndoRecording::CurrentStamp();
    nodes = std::make_unique<PoolPoint<MacroNodeUnlinked, CMaNodePool>>(
        entry->nodesBefore, static_cast<CMaNodePool&>(doc.nodes), stamp);
    edges = std::make_unique<PoolPoint<MacroEdgeUnlinked, CMaEdgePool>>(
        entry->edgesBefore, static_cast<CMaEdgePool&>(doc.edges), stamp);
    areas = std::make_unique<PoolPoint<MacroAreaUnlinked, CMaAreaPool>>(
        entry->areasBefore, static_cast<CMaAreaPool&>(doc.areas), stamp);
}

// Has to be defined after PoolPoint, whose full type the unique_ptr members need for deletion.
TransientRecords::~TransientRecords() = default;

std::size_t TransientRecords::Forget() {
    // The entry must still be the one recording: anything else has moved
    // the history on, and its copies are another edit's.
    if (entry == nullptr || document.history.Newest() != entry || !document.recording) return 0;
    // Records are moved and restored directly in their slots, so the epoch advances as it does for
    // Undo.
    KernelGridEpoch::Bump();
    std::size_t dropped = nodes->Forget() + edges->Forget() + areas->Forget();
    // Works once per object: the remembered points are spent, and a second call returns 0.
    entry = nullptr;
    return dropped;
}

}  // namespace ModelSpace
