#pragma once
// One entry of a model's undo history (ModelState) and the unlinked record
// copies it keeps.
//
// An entry belongs to one operation. It holds the document settings before
// the operation, the allocation state (mark) of the four record pools at its
// start, an unlinked copy of every vertex, edge, area and label as it was
// before its first change, a serialised copy of every attribute group that
// changed, and, for selection operations, the addresses of the records whose
// selection flipped. The first undo captures the current state of exactly
// those records (the redo half) and then writes the saved copies back; redo
// writes the redo half back.
//
// Restoring never allocates a slot: every copy goes back into the slot it
// was taken from, whether that slot is live, free or reused at that moment,
// and restoring the pool's mark then makes the pool's allocation state
// (free list, carve point, live count) agree.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/mem_pool.h"
#include "model/model_doc.h"
#include "model/model_pools.h"
#include "model/model_records.h"
#include "model/undo.h"

class CMemFile;

namespace ModelSpace {

class AttributeGroup;

// The document values an entry restores.
struct DocumentSettings {
    int32_t meshNodeCount = 0;
    double tolerance = 0.0;
    ModelCoordinates coordinates;
    bool topologyChanged = false;
    bool batchOpen = false;
    bool modified = false;
    std::array<int32_t, 3> selectedInView{};
    std::array<int32_t, 3> selectedInShapes{};
    FloatRect extent;

    void Capture(CModelDocImpl& document);
    // Writes the values back; the extent goes through SetViewParameters,
    // which recomputes the tolerance.
    void Apply(CModelDocImpl& document) const;
};

// A record image kept outside the pools, with the record's slot.
class UnlinkedBase {
  public:
    virtual ~UnlinkedBase() = default;
    MemPool::Position position = nullptr;
};

template <class T>
struct PoolIncrement;

// An unlinked copy of one record kind. The image's undoStamp and entity.id
// hold the record's values, and its FlagFree says the slot was not live when
// the copy was taken.
template <class Record, class Pool>
class UnlinkedCopy : public UnlinkedBase {
  public:
    using RecordType = Record;
    using PoolType = Pool;

    UnlinkedCopy() = default;
    UnlinkedCopy(const UnlinkedCopy&) = delete;
    UnlinkedCopy& operator=(const UnlinkedCopy&) = delete;

    // Copies the record into the image (edges with their mesh nodes), with
    // its stamp and id, and notes whether the slot is live in `pool`.
    void Capture(Record* record, const MemPool& pool);
    // Writes the image back into its slot of `pool`. With `redo`, the slot's
    // current content is captured into it first. A slot that comes back to
    // life is initialised as a new record first (an area takes a cache); a
    // slot that was made during the operation gives up its mesh nodes or
    // cache.
    void Restore(Pool& pool, PoolIncrement<UnlinkedCopy>* redo);
    // Copies another unlinked copy: position, image, stamp, id, and
    // FlagLinked as the source's.
    void CopyFrom(const UnlinkedCopy& other);

    Record image;
};

using MacroNodeUnlinked = UnlinkedCopy<ModelOnlySpace::maNode, CMaNodePool>;
using MacroEdgeUnlinked = UnlinkedCopy<ModelOnlySpace::maEdge, CMaEdgePool>;
using MacroAreaUnlinked = UnlinkedCopy<ModelOnlySpace::maArea, CMaAreaPool>;
using LabelUnlinked = UnlinkedCopy<ModelOnlySpace::maLabel, CLabelPool>;

// One pool's changes in one half of an entry: the pool's allocation state
// (null when none was taken) and the copies in the order they were saved.
template <class T>
struct PoolIncrement {
    PoolIncrement() = default;
    explicit PoolIncrement(const MemPool& pool) : mark(std::make_unique<MemPool::Mark>(pool)) {}

    // A new copy at the end of the list.
    T& Append() { return copies.emplace_back(); }
    // Empties the list and takes a new mark of the pool.
    void Restart(const MemPool& pool) {
        copies.clear();
        mark = std::make_unique<MemPool::Mark>(pool);
    }

    std::unique_ptr<MemPool::Mark> mark;
    std::list<T> copies;  // list nodes never move: the edge images own their tips
};

// Record addresses in the order they were noted; in the undo half, each
// record's flags as they were when it was noted, until the recording ends.
template <class T>
struct PointedSet {
    std::vector<T*> addresses;
    std::vector<uint16_t> flagsWhenNoted;
};

// The saved state of one attribute group: its serialised body, positioned
// at its start.
struct SavedAttributeGroup {
    std::u16string name;
    std::unique_ptr<CMemFile> file;

    explicit SavedAttributeGroup(std::u16string groupName);
    ~SavedAttributeGroup();
    SavedAttributeGroup(SavedAttributeGroup&&) noexcept;
    SavedAttributeGroup& operator=(SavedAttributeGroup&&) noexcept;
};

class ModelState {
  public:
    using GroupMap = std::map<std::u16string, SavedAttributeGroup>;

    // Captures the document settings and the marks of the four pools.
    ModelState(CModelDocImpl* document, std::unique_ptr<UndoableOperation> operation,
               int32_t stamp);
    virtual ~ModelState();
    ModelState(const ModelState&) = delete;
    ModelState& operator=(const ModelState&) = delete;

    // Settings, vertices, edges, areas, labels, groups, then the selection
    // flips, in that order.
    virtual void Undo();
    // Settings, selection flips, then the records and groups.
    virtual void Redo();
    virtual void UndoNodes();
    virtual void RedoNodes();
    virtual void UndoNodeFlips();
    virtual void RedoNodeFlips();
    virtual void UndoEdges();
    virtual void RedoEdges();
    virtual void UndoEdgeFlips();
    virtual void RedoEdgeFlips();
    virtual void UndoAreas();
    virtual void RedoAreas();
    virtual void UndoAreaFlips();
    virtual void RedoAreaFlips();
    virtual void UndoLabels();
    virtual void RedoLabels();
    virtual void UndoAttributeGroups();
    virtual void RedoAttributeGroups();
    virtual void UndoSettings();
    virtual void RedoSettings();

    // The saving side of the record hooks. Under a selection-only operation
    // vertices, edges and areas are only noted by address; otherwise (and
    // always for labels) an unlinked copy is appended.
    void SaveNode(ModelOnlySpace::maNode* node);
    void SaveEdge(ModelOnlySpace::maEdge* edge);
    void SaveArea(ModelOnlySpace::maArea* area);
    void SaveLabel(ModelOnlySpace::maLabel* label);
    // Serialises the group under its name; a group saved already stays.
    void SaveAttributeGroup(AttributeGroup* group);

    // Renumbers the stamps held in the images of both halves.
    void RemapStamps(const StampMap& map);

    // Ends a selection-only recording: forgets every noted record whose
    // `selectionFlag` is back where it was when first noted (cleared and set
    // again within the operation). A record is noted once per flip, and
    // undo replays each note as one flip, so a changed record keeps all its
    // notes and an unchanged one none.
    void KeepChangedFlips(uint16_t selectionFlag);
    // True when the entry holds nothing to undo: no record, label or group
    // saved and no selection flip kept.
    bool SavedNothing() const;

    CModelDocImpl* document;
    std::unique_ptr<UndoableOperation> operation;
    int32_t stamp;
    DocumentSettings before;

    PoolIncrement<MacroNodeUnlinked> nodesBefore;
    PoolIncrement<MacroEdgeUnlinked> edgesBefore;
    PoolIncrement<MacroAreaUnlinked> areasBefore;
    PoolIncrement<LabelUnlinked> labelsBefore;
    GroupMap groupsBefore;
    PointedSet<ModelOnlySpace::maNode> nodeFlipsBefore;
    PointedSet<ModelOnlySpace::maEdge> edgeFlipsBefore;
    PointedSet<ModelOnlySpace::maArea> areaFlipsBefore;

    std::unique_ptr<DocumentSettings> after;

    PoolIncrement<MacroNodeUnlinked> nodesAfter;
    PoolIncrement<MacroEdgeUnlinked> edgesAfter;
    PoolIncrement<MacroAreaUnlinked> areasAfter;
    PoolIncrement<LabelUnlinked> labelsAfter;
    GroupMap groupsAfter;
    PointedSet<ModelOnlySpace::maNode> nodeFlipsAfter;
    PointedSet<ModelOnlySpace::maEdge> edgeFlipsAfter;
    PointedSet<ModelOnlySpace::maArea> areaFlipsAfter;

  private:
    void AfterAreas();
};

// The records an edit makes and removes again within one recording, given
// back as if they had never been made.
//
// A mesh build that does not finish (cancelled, failed) removes every piece,
// cut vertex and cut edge it made, but each of them was saved into the
// open history entry when its slot was taken: tens of thousands of copies
// of free slots per large build, which undo would only write back into
// slots that are free anyway. Noted at the build's start, the pools'
// allocation state and the entry's copy counts let the end of such a build
// put every slot it took back as it was (its free-list link and stamp),
// return the pools to their state at the start, and drop those copies: the
// entry keeps only what the build changed of the records that outlive it,
// and the next build takes the same slots again.
class TransientRecords {
  public:
    // Notes the state when `document` records into its newest entry;
    // otherwise there is nothing to give back and Forget does nothing.
    explicit TransientRecords(CModelDocImpl& document);
    ~TransientRecords();
    TransientRecords(const TransientRecords&) = delete;
    TransientRecords& operator=(const TransientRecords&) = delete;

    // Once the records made since the construction are gone again: writes
    // their slots back, restores the pools' allocation state and drops the
    // copies from the entry. A record made since that is still live takes
    // the slot of one live before and gone now (the pool's own relocation,
    // links rewritten); a pool whose live records differ otherwise is left
    // as it is (its copies stay needed). Answers the number of copies
    // dropped.
    std::size_t Forget();

  private:
    template <class Copy, class Pool>
    struct PoolPoint;

    CModelDocImpl& document;
    ModelState* entry = nullptr;
    std::unique_ptr<PoolPoint<MacroNodeUnlinked, CMaNodePool>> nodes;
    std::unique_ptr<PoolPoint<MacroEdgeUnlinked, CMaEdgePool>> edges;
    std::unique_ptr<PoolPoint<MacroAreaUnlinked, CMaAreaPool>> areas;
};

}  // namespace ModelSpace
