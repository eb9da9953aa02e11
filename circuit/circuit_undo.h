#pragma once
// CircuitUndoManager: the circuit's snapshot undo. Before an editing step
// changes the circuit, the element list and the editing view's selection
// are copied; the step then records an entry naming its text and that
// snapshot (the state before it). Undo restores the entry's snapshot after
// capturing the present state for redo when it has none.
//
// An editing step is a CircuitUndoStep: it captures the state when it is
// made and puts its snapshot into the store only when it commits, together
// with its entry. A step abandoned before it commits (a cancelled sheet, a
// refused placing, a payload that does not read) leaves the store, the
// cursors and the redo list exactly as they were.
//
// Snapshots are named by ids that are never reused; a snapshot that no
// entry and not the present state names is freed at once, so trimming the
// undo list also frees the memory of the steps it drops.
//
// The depth (profile "CircuitUndoStackDepth" in the settings section 550,
// default 25) is clamped to 0..100: the undo cursor never exceeds it, so
// the list keeps at most depth + 1 entries (one at depth 0).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit_view_link.h"

class CCircuitDoc;
class CCircElement;
struct DocumentCommandUI;

// Resource ids of the entry texts and the menu formats.
namespace CircuitUndoText {
inline constexpr unsigned kPlace = 5119;       // a device placed or a label dropped
inline constexpr unsigned kDelete = 5120;      // selected elements deleted
inline constexpr unsigned kProperties = 5121;  // device properties changed
inline constexpr unsigned kRotate = 5122;      // selected devices rotated
inline constexpr unsigned kWires = 5123;       // wires drawn
inline constexpr unsigned kMove = 5124;        // elements moved by dragging
inline constexpr unsigned kCopy = 5125;        // elements copied by dragging
inline constexpr unsigned kCut = 5126;         // selected elements cut
inline constexpr unsigned kPaste = 5127;       // elements pasted
inline constexpr unsigned kUndoFormat = 5150;
inline constexpr unsigned kRedoFormat = 5151;
}  // namespace CircuitUndoText

// The element list (one slot per document slot, null where it was empty)
// and the selection at one moment.
class CircuitSnapshot {
  public:
    CircuitSnapshot(const CCircuitDoc& doc, const CircuitViewLink* view);
    ~CircuitSnapshot();
    // The document's elements become clones of the snapshot's, slot for
    // slot (node numbers and free flags as they were); the view's selection
    // becomes the snapshot's.
    void Restore(CCircuitDoc& doc, CircuitViewLink* view) const;

    const std::vector<std::unique_ptr<CCircElement>>& Elements() const { return m_elements; }
    const CircuitSelection& Selection() const { return m_selection; }

  private:
    std::vector<std::unique_ptr<CCircElement>> m_elements;
    CircuitSelection m_selection;
};

struct CircuitUndoEntry {
    unsigned textId = 0;
    std::string text;        // loaded when the entry is made
    std::int32_t state = 0;  // snapshot id
};

class CircuitUndoManager {
  public:
    static constexpr int kDefaultDepth = 25;
    static constexpr int kMaxDepth = 100;

    explicit CircuitUndoManager(CCircuitDoc& doc);
    ~CircuitUndoManager();
    CircuitUndoManager(const CircuitUndoManager&) = delete;
    CircuitUndoManager& operator=(const CircuitUndoManager&) = delete;

    // Depth from the profile, clamped to 0..100.
    void LoadDepth();
    // Clamps, trims the undo list to it, keeps it and writes the profile.
    void SetDepth(int depth);
    int GetDepth() const { return m_depth; }

    // Nothing with nothing to undo (redo). Otherwise the state is restored,
    // the modified flag follows whether it is the state last saved or
    // loaded, and all views are updated with hint 0.
    void Undo(CircuitViewLink* view);
    void Redo(CircuitViewLink* view);
    bool CanUndo() const { return m_undoCursor >= 0; }
    bool CanRedo() const { return m_redoCursor >= 0; }
    // The menu texts: format 5150 (5151) with the text of the entry the
    // next undo (redo) takes; empty when there is none.
    std::string UndoMenuText() const;
    std::string RedoMenuText() const;
    // Enabled while there is a step; the text as above.
    void UpdateUndoCommand(DocumentCommandUI& ui) const;
    void UpdateRedoCommand(DocumentCommandUI& ui) const;

    // Queries, for the views and tests.
    int GetUndoCursor() const { return m_undoCursor; }
    int GetRedoCursor() const { return m_redoCursor; }
    std::size_t UndoCount() const { return m_undo.size(); }
    std::size_t RedoCount() const { return m_redo.size(); }
    std::size_t SnapshotCount() const { return m_store.size(); }
    const CircuitUndoEntry* UndoEntry() const;  // the one the next undo takes
    const CircuitUndoEntry* RedoEntry() const;

  private:
    friend class CircuitUndoStep;
    // Stores a snapshot taken before a step and appends the step's entry.
    void Record(std::unique_ptr<CircuitSnapshot> before, bool wasModified, unsigned textId);
    // The present state into the store (the state after the last step).
    std::int32_t TakeSnapshot(const CircuitViewLink* view);
    std::int32_t Store(std::unique_ptr<CircuitSnapshot> snapshot, bool wasModified);
    void TrimUndo(int depth);
    void FreeUnnamedSnapshots();
    void ApplyModifiedAndUpdate();
    std::string MenuText(unsigned format, const CircuitUndoEntry* entry) const;

    CCircuitDoc& m_doc;
    std::deque<CircuitUndoEntry> m_undo;
    int m_undoCursor = -1;
    std::deque<CircuitUndoEntry> m_redo;
    int m_redoCursor = -1;
    std::map<std::int32_t, std::unique_ptr<CircuitSnapshot>> m_store;
    std::int32_t m_nextId = 0;
    std::int32_t m_current = -1;  // snapshot of the present state, -1 none
    std::int32_t m_saved = -2;    // snapshot of the state last saved or read
    int m_depth = kDefaultDepth;
};

// One editing step: made before the circuit changes (it captures the
// state), committed after the change with the step's text. Destroyed
// without a commit, it leaves the undo history untouched.
class CircuitUndoStep {
  public:
    CircuitUndoStep(CCircuitDoc& doc, const CircuitViewLink* view);
    ~CircuitUndoStep();
    CircuitUndoStep(const CircuitUndoStep&) = delete;
    CircuitUndoStep& operator=(const CircuitUndoStep&) = delete;

    void Commit(unsigned textId);
    bool IsCommitted() const { return m_snapshot == nullptr; }

  private:
    CCircuitDoc& m_doc;
    std::unique_ptr<CircuitSnapshot> m_snapshot;
    bool m_wasModified;
};
