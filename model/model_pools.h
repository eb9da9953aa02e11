#pragma once
// The record pools of a model document and the program-wide store of area
// mesh caches.
//
// The pools add to the squeezable pool what the model needs:
// - allocation and deletion save the slot for undo before they change it,
//   so undo can give a slot back exactly as it was, free-list link included;
// - deletion and relocation tell the pool's observers (and its one entity
//   observer, the attribute model or its newest group) that a record moved
//   or went away;
// - relocation (MoveItem, called by Squeeze) rewrites every link into the
//   moved record, so the pools can be compacted before a save without
//   rebuilding the topology.
// Outside an undoable operation the recording hooks do nothing, so deleting
// and moving records while a model loads or closes saves nothing.

#include <cstddef>
#include <vector>

#include "base/mem_pool.h"
#include "base/observer.h"
#include "model/attributable_entity.h"
#include "model/model_records.h"
#include "model/tip_pool.h"

namespace ModelSpace {

using EntityObserver = Observer<RelocationData<AttributableEntity>>;

// Where areas get their mesh caches. A cache is held by exactly one area or
// lies in the spare list, until ReleaseSpare gives the spare ones back to
// the cache pool.
class AreaCacheStore {
  public:
    // The most recently returned spare cache, or a new one.
    static ModelOnlySpace::maAreaCache* Take();
    // Puts the cache on the spare list and empties its three pools, keeping
    // their chunks.
    static void Return(ModelOnlySpace::maAreaCache* cache);
    // Empties every spare cache freeing its chunks, gives the caches back to
    // the cache pool and clears the spare list (the problem document calls it
    // before a solve, a build that did not finish after its clean-up).
    static void ReleaseSpare();
    static std::size_t SpareCount();
};

class CMaNodePool : public SqueezablePool<ModelOnlySpace::maNode> {
  public:
    using Record = ModelOnlySpace::maNode;

    CMaNodePool() : SqueezablePool(MemPool::kDefaultChunkSize) {}

    // A zero-filled vertex with FlagLinked, already stamped as saved in the
    // recording operation (its slot was saved just before allocation).
    Record* NewNode();
    // Saves the vertex, tells the observers (unless it is a mesher vertex)
    // and frees the slot, keeping the vertex's undo stamp in it.
    void DeleteNode(Record* node);
    // Tells the observers about every reportable vertex, then empties the
    // pool keeping its chunks. Saves nothing.
    void DeleteAll();
    void MoveItem(void* destination, void* source) override;

    ObserverList<RelocationData<Record>> observers;
    EntityObserver* entityObserver = nullptr;
};

class CMaEdgePool : public SqueezablePool<ModelOnlySpace::maEdge> {
  public:
    using Record = ModelOnlySpace::maEdge;

    CMaEdgePool() : SqueezablePool(MemPool::kDefaultChunkSize) {}
    ~CMaEdgePool() override;

    // A new edge (kind 1, innerCount -1, tips 0 and 1 owned by it, no mesh
    // nodes) with FlagLinked, stamped as saved in the recording operation.
    Record* NewEdge();
    // An edge initialised as by NewEdge, from any edge pool (the editing
    // kernel's pending edges), without saving and without FlagLinked.
    static Record* AllocateEdge(MemPoolC<Record>& pool);
    // Saves the edge, tells the observers unless the edge or its start
    // vertex is a mesher record, releases its mesh nodes and frees the slot,
    // keeping the undo stamp.
    void DeleteEdge(Record* edge);
    void DeleteAll();
    void MoveItem(void* destination, void* source) override;

    ObserverList<RelocationData<Record>> observers;
    EntityObserver* entityObserver = nullptr;
};

// The document's edge pool: its tips are numbered through their edges.
using CMaEdgeTipPool = TipPoolT<ModelOnlySpace::maTip, CMaEdgePool>;

class CMaAreaPool : public SqueezablePool<ModelOnlySpace::maArea> {
  public:
    using Record = ModelOnlySpace::maArea;

    CMaAreaPool() : SqueezablePool(MemPool::kDefaultChunkSize) {}
    // Gives the live areas' caches back as DeleteAll does.
    ~CMaAreaPool() override;

    // A new area (kind 2) holding a cache from AreaCacheStore::Take, with
    // FlagLinked, stamped as saved in the recording operation.
    Record* NewArea();
    // Saves the area, gives its cache back, tells the observers when it is
    // a block (top-level with a contour) and frees the slot.
    void DeleteArea(Record* area);
    // Tells the observers about every block, gives every live area's cache
    // back to the store, last slot first (so that Take hands them out again
    // in slot order: a model rebuilt in the same order gets each area the
    // cache, and chunks, its predecessor had), then empties the pool
    // keeping its chunks. Saves nothing.
    void DeleteAll();
    void MoveItem(void* destination, void* source) override;

    ObserverList<RelocationData<Record>> observers;
    EntityObserver* entityObserver = nullptr;
};

class CLabelPool : public SqueezablePool<ModelOnlySpace::maLabel> {
  public:
    using Record = ModelOnlySpace::maLabel;

    CLabelPool() : SqueezablePool(MemPool::kDefaultChunkSize) {}

    // A label with an empty name and FlagLinked, stamped as saved.
    Record* NewLabel();
    // Saves the label and frees the slot.
    void DeleteLabel(Record* label);
    // Moves a label and rewrites the label index of every vertex, edge and
    // area that used it (the three pool pointers must be set).
    void MoveItem(void* destination, void* source) override;

    // Set by the save preparation just before squeezing; only relocation
    // uses them.
    CMaNodePool* nodePool = nullptr;
    CMaEdgePool* edgePool = nullptr;
    CMaAreaPool* areaPool = nullptr;
    // Some record names a label without counting as its user (a mesh
    // record, an inner area): a moved label then renumbers every record of
    // every kind, not only the kinds its usage bits name.
    bool relabelEveryRecord = false;
};

}  // namespace ModelSpace
