#pragma once
// The model's undo framework: undoable operations, the per-document history
// and the program-wide recording values with the record hooks.
//
// Every change of a model runs between CModelDocImpl::BeginOperation and
// CModelDocImpl::EndOperation. While an operation records, every record is
// saved once, immediately before its first change, through one of the
// Save*State hooks below; the copy goes into the newest history entry (a
// ModelState). Undo writes the saved copies back and returns the pools to
// their allocation state at the start of the operation; redo re-applies the
// state that undo captured.
//
// Stamps. A record remembers in its 16-bit undoStamp the operation in which
// it was last saved. Stamps handed out to operations always lie in
// 1..kMaxStamp, so a stamp, its negation (used by selection-only operations)
// and 0 (never a stamp) can never be confused. When the counter would leave
// that range every open model is renumbered: the entries of each history get
// the stamps 1, 2, ... in history order, every record slot and every saved
// image that carried the old stamp of a live entry carries its new one, and
// every other stamp becomes 0. A stamp left in a record by an operation long
// gone can therefore never match a later operation by coincidence.
//
// Everything here runs on the GUI thread; only one model records at a time.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ModelOnlySpace {
struct maNode;
struct maEdge;
struct maArea;
struct maLabel;
}  // namespace ModelOnlySpace

namespace ModelSpace {

class CModelDocImpl;
class ModelState;
class AttributeGroup;

// Resource ids of the texts of the undo framework.
namespace UndoTextId {
constexpr int kNothingToUndo = 32100;  // "Can't Undo"
constexpr int kNothingToRedo = 32101;  // "Can't Redo"
constexpr int kUndoFormat = 32102;     // "Undo %s"
constexpr int kRedoFormat = 32103;     // "Redo %s"
constexpr int kBatch = 32120;          // the name of a batch of operations
constexpr int kProfileSection = 550;   // profile section of the main program
constexpr int kUndoDepthEntry = 551;   // profile entry of the undo depth
}  // namespace UndoTextId

// Command ids of the undo commands.
constexpr int kCommandUndo = 57643;
constexpr int kCommandRedo = 57644;
constexpr int kCommandUndoSettings = 57645;

// One undoable operation: what it is called, what it does when its recording
// ends, and how a selection operation replays a selection flip. The history
// entry (ModelState) owns its operation.
class UndoableOperation {
  public:
    explicit UndoableOperation(bool isTransparent = false) : transparent(isTransparent) {}
    virtual ~UndoableOperation() = default;
    UndoableOperation(const UndoableOperation&) = delete;
    UndoableOperation& operator=(const UndoableOperation&) = delete;

    // True for an operation that records only which vertices, edges and
    // areas it touched (their selection flips), not copies of them.
    virtual bool IsSelectionOnly() const { return false; }
    // The name shown in the undo and redo menu texts.
    virtual std::string GetName() const = 0;
    // A batch takes ownership of the operation whose changes it records;
    // every other operation ignores the call.
    virtual void SetInner(std::unique_ptr<UndoableOperation> inner);
    // Makes the entry's document the recording document.
    virtual void BeginRecording(ModelState& entry);
    // End-of-recording work (runs while the document still records, so its
    // changes belong to the entry), then clears the recording document.
    virtual void EndRecording(ModelState& entry);
    // Writes the entry's saved state back; nothing is recorded meanwhile.
    virtual void Undo(ModelState& entry);
    // Re-applies the state that the entry's last undo captured.
    virtual void Redo(ModelState& entry);
    // No effect in any class; a batch forwards it.
    virtual void Idle() {}
    // Replays one selection flip (selection operations only).
    virtual void ToggleArea(ModelOnlySpace::maArea* area);
    virtual void ToggleEdge(ModelOnlySpace::maEdge* edge);
    virtual void ToggleNode(ModelOnlySpace::maNode* node);

    // Undone and redone together with the operation below it in the history,
    // and passed over by the undo menu text.
    bool transparent;
};

// Several operations of a document without a model view (automation calls)
// merged into one history entry. It records through its current inner
// operation; its name is text 32120 whatever the inner operation is.
class BatchOperation : public UndoableOperation {
  public:
    BatchOperation() = default;
    ~BatchOperation() override;

    bool IsSelectionOnly() const override { return false; }
    std::string GetName() const override;
    // Deletes the previous inner operation and keeps the new one.
    void SetInner(std::unique_ptr<UndoableOperation> op) override;
    void BeginRecording(ModelState& entry) override;
    void EndRecording(ModelState& entry) override;
    void Undo(ModelState& entry) override;
    void Redo(ModelState& entry) override;
    void Idle() override;
    void ToggleArea(ModelOnlySpace::maArea* area) override;
    void ToggleEdge(ModelOnlySpace::maEdge* edge) override;
    void ToggleNode(ModelOnlySpace::maNode* node) override;

    UndoableOperation* Inner() const { return inner.get(); }

  private:
    std::unique_ptr<UndoableOperation> inner;
};

// Stands for an existing history entry when a resumed recording is closed
// without the entry's own end-of-recording work.
class ResumedOperation : public UndoableOperation {
  public:
    explicit ResumedOperation(std::string operationName) : name(std::move(operationName)) {}
    std::string GetName() const override { return name; }

  private:
    std::string name;
};

// What an editor operation does when its recording ends, before the
// recording document is cleared.
enum class EndOfRecording {
    None,
    // Unless updates are deferred, the pending updates run (label use, mesh
    // spacing, views).
    ApplyUpdates,
    // The extent rectangle becomes the extent of the contents, then as
    // ApplyUpdates, then the work marks of every record are cleared.
    FitExtentAndApplyUpdates,
};

// An operation named by a resource id with one of the standard
// end-of-recording steps; the editor's operation classes derive from it.
class StandardOperation : public UndoableOperation {
  public:
    StandardOperation(int nameId, EndOfRecording work, bool isTransparent = false)
        : UndoableOperation(isTransparent), nameId(nameId), work(work) {}
    std::string GetName() const override;
    void EndRecording(ModelState& entry) override;
    int NameId() const { return nameId; }

  private:
    int nameId;
    EndOfRecording work;
};

// A StandardOperation with its name and end-of-recording step fixed.
template <int Id, EndOfRecording Work>
class FixedOperation : public StandardOperation {
  public:
    explicit FixedOperation(bool isTransparent = false)
        : StandardOperation(Id, Work, isTransparent) {}
};

// The operations of the model editor, the mesher and the file import.
class AddEdgeOperation : public FixedOperation<32130, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class AddNodeOperation : public FixedOperation<32131, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class BuildMeshOperation : public FixedOperation<32132, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class CopyOperation : public FixedOperation<32133, EndOfRecording::FitExtentAndApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class ImportDXFOperation : public FixedOperation<32137, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class MoveOperation : public FixedOperation<32138, EndOfRecording::FitExtentAndApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class RemoveMeshOperation : public FixedOperation<32139, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class SetPropertiesOperation : public FixedOperation<32146, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class RefineMeshOperation : public FixedOperation<32149, EndOfRecording::ApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class CutOperation : public FixedOperation<32154, EndOfRecording::FitExtentAndApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class PasteOperation : public FixedOperation<32155, EndOfRecording::FitExtentAndApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class DragOperation : public FixedOperation<32156, EndOfRecording::FitExtentAndApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};
class DropOperation : public FixedOperation<32157, EndOfRecording::FitExtentAndApplyUpdates> {
  public:
    using FixedOperation::FixedOperation;
};

// The undo history of one model document: at most 100 entries, the oldest
// first. Invariant: 0 <= count <= end <= depth <= 100.
class UndoHistory {
  public:
    static constexpr int kSlots = 100;
    static constexpr int kDefaultDepth = 25;

    // Empty, with the depth read from the profile.
    UndoHistory();
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Changes the depth (0 switches undo off): the oldest done entries go
    // when the new depth is below the number of done entries, otherwise the
    // redoable entries above it. A depth outside 0..100 is clamped. The depth
    // is written to the profile.
    void SetDepth(int newDepth);
    // Reads the depth from the profile (25 when absent), clamped to 0..100.
    void LoadDepth();
    void SaveDepth() const;
    // Drops the redoable entries (and the oldest when the history is full)
    // and appends the entry as the newest done one.
    void Push(std::unique_ptr<ModelState> entry);
    // Deletes entries i to end - 1; end = i. The clean point is lost when it
    // lay above i.
    void TruncateFrom(int i);
    // Deletes the n oldest entries and moves the others down; only called
    // while end equals count.
    void DropOldest(int n);
    // Deletes the newest done entry (nothing when there is none): count and
    // end step back by one; the clean point stays where it was.
    void DropNewest();
    // Deletes every entry: the history is empty (no done or redoable entry,
    // clean at 0); the depth stays.
    void DeleteAll();
    // Reopens recording into the newest done entry (nothing when there is
    // none): drops the redoable entries, takes the entry's stamp, sets the
    // document's recording flag and begins the entry's recording.
    void ResumeRecording(CModelDocImpl& document);

    // Entry i (0 <= i < kSlots) or null.
    ModelState* Entry(int i) const;
    // The newest done entry, or null.
    ModelState* Newest() const { return count > 0 ? Entry(count - 1) : nullptr; }

    std::array<std::unique_ptr<ModelState>, kSlots> entries;
    int32_t count = 0;  // done entries
    int32_t clean = 0;  // count when last not modified, -1 when unreachable
    int32_t end = 0;    // entries in use
    int32_t depth = kDefaultDepth;
};

// The program-wide recording values: the document whose changes are being
// recorded, the stamp of the operation that records and the stamp counter.
class UndoRecording {
  public:
    // Stamps handed out lie in 1..kMaxStamp (see the file comment).
    static constexpr int32_t kMaxStamp = 32767;

    static CModelDocImpl* RecordingDocument() { return recordingDocument; }
    static int32_t CurrentStamp() { return currentStamp; }
    static int32_t StampCounter() { return stampCounter; }

    // True while a document records (recording document set and its
    // recording flag on).
    static bool IsRecording();
    // currentStamp = the entry's stamp.
    static void SetStamp(const ModelState& entry);
    static void Start(CModelDocImpl* document) { recordingDocument = document; }
    // Clears the recording document.
    static void Stop() { recordingDocument = nullptr; }
    // The stamp of a new history entry: the counter's next value, after
    // renumbering every open model when the counter would pass kMaxStamp.
    static int32_t NextStamp();

    // Open model documents take part in renumbering.
    static void RegisterDocument(CModelDocImpl* document);
    static void UnregisterDocument(CModelDocImpl* document);

    // For tests: puts the counter anywhere in 0..kMaxStamp.
    static void SetStampCounterForTesting(int32_t value);

  private:
    static void RenumberAll();

    static CModelDocImpl* recordingDocument;
    static int32_t currentStamp;
    static int32_t stampCounter;
};

// Old stamp -> new stamp of one document's renumbering; a stamp that is not
// a key becomes 0.
using StampMap = std::map<int16_t, int16_t>;

// The renumbered value of a stored stamp: its mapped value, 0 when unmapped.
inline int16_t RemapStamp(const StampMap& map, int16_t stored) {
    const auto it = map.find(stored);
    return it != map.end() ? it->second : int16_t{0};
}

// True when the stamp stored in a record marks it as saved in the operation
// that records now.
inline bool StampMatches(int16_t stored, int32_t current) {
    return static_cast<int32_t>(stored) == current;
}

}  // namespace ModelSpace

// The record hooks. Each is called immediately before the first change of a
// field of a record (and only when the value differs). They do nothing when
// no document records, when the record's stamp equals the current stamp
// (already saved in this operation) or when the record lacks FlagLinked (it
// is not part of the model). Otherwise the record is saved into the newest
// history entry and takes the current stamp; under a selection-only
// operation a vertex, edge or area is only noted and takes -stamp (0 when it
// held -stamp already), so that every later flip is noted too. They answer
// the record's resulting stamp, 0 when nothing was recorded.
int SaveNodeState(ModelOnlySpace::maNode* node);
int SaveEdgeState(ModelOnlySpace::maEdge* edge);
int SaveAreaState(ModelOnlySpace::maArea* area);
int SaveLabelState(ModelOnlySpace::maLabel* label);
// Saves a copy of the whole group once per operation.
int SaveAttributeGroupState(ModelSpace::AttributeGroup* group);
