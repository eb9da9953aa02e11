#pragma once
// CCircuitDoc: the document of a circuit file (kcr, "KY"): the element list
// of wires and devices, kept tidy after every edit (wires split at pins,
// zero-length and doubled wires removed, collinear wires joined), its
// circuit nodes, the netlist the solvers read, the time stamp problems
// compare their results with, the snapshot undo, the clipboard payload, and
// the observers of its closing and of a selected block.
//
// Elements live in slots: an element's index is its slot, a deleted element
// leaves its slot empty and the list only grows (undo snapshots rely on
// it). Saving writes the non-empty slots in order, so a reopened circuit
// has indexes 0 to n - 1.
//
// Every editing operation below (circuit_editing.cpp) is one undo step and
// ends with CircuitChanged: normalised, renumbered, its extent handed to the
// views, marked modified with a fresh stamp, the other views updated.
// Operations that take a CircuitViewLink keep that view's selection in
// step; null means no view.
//
// Files: Serialize reads through circuit/circuit_file.h, the one reader of
// the format; a file is checked whole and only then replaces the elements,
// so a refused file leaves the document as it was. Saving writes beside
// the file and renames (the framework's save), and the modified flag is
// cleared only after that succeeded.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/float_doc.h"
#include "base/geometry.h"
#include "base/observer.h"
#include "circuit/circuit_command_target.h"
#include "circuit/circuit_element.h"
#include "circuit/circuit_file.h"
#include "circuit/circuit_geometry.h"
#include "circuit/circuit_undo.h"
#include "circuit/circuit_view_link.h"

namespace ModelSpace {
struct TypedLabel;
}

// The label event the circuit sends (the model's record): a block's area
// label name (at most 16 characters), label kind 0 and action 1.
using TypedLabelEvent = ModelSpace::TypedLabel;

// Message and string ids of the circuit document.
namespace CircuitMsg {
inline constexpr unsigned kCreateFile = 1008;       // open of a missing file: create it?
inline constexpr unsigned kPathInUse = 4016;        // save under another open circuit's path
inline constexpr unsigned kBlockExists = 5103;      // a dropped label already has a block
inline constexpr unsigned kOldVersion = 5109;       // a file without elements (old version)
inline constexpr unsigned kReplaceDevice = 5110;    // placing over a horizontal device's pin
inline constexpr unsigned kBlockCheckFails = 5111;  // a dropped label fails the check
}  // namespace CircuitMsg

// The circuit tool bar.
inline constexpr unsigned kCircuitToolBarId = 32903;
inline constexpr const char* kCircuitClipboardFormatName = "Calvora Circuit Clipboard Format";

// What the circuit documents ask of the rest of the program. Each hook may
// be empty; the comment says what happens then.
struct CircuitDocHooks {
    // Seconds since 1970. Empty: the system clock.
    std::function<std::int64_t()> currentTime;
    // Documents are being opened silently (automation, problems). Empty:
    // they are not.
    std::function<bool()> isSilentOpen;
    // Detaches every problem attached to the document, then attaches every
    // open problem whose circuit is `path` (none when empty). Empty:
    // nothing.
    std::function<void(CCircuitDoc& doc, const std::string& path)> notifyProblemsOfCircuit;
    // Another open circuit document with that path, or null. Empty: none.
    std::function<CCircuitDoc*(const CCircuitDoc& doc, const std::string& path)> findOpenCircuit;
    // The label check of a block name against the problem that uses the
    // circuit (0 in order, 1-5 the reasons of CheckBlockLabel). Empty: 0.
    std::function<int(const CCircuitDoc& doc, const std::string& name, bool checkModel)>
        checkBlockLabel;
    // What the windows ask of the problem that uses the circuit, answered
    // by the problem library so the circuit library never reaches up to it.
    // The problem's kind, or nothing when no problem uses the circuit.
    // Empty: nothing.
    std::function<std::optional<int>(const CCircuitDoc& doc)> problemKind;
    // The problem's area label names in the model's order. Empty: none.
    std::function<std::vector<std::string>(const CCircuitDoc& doc)> problemAreaLabelNames;
    // The clipboard format of the problem's first data document's labels,
    // or nothing without one. Empty: nothing.
    std::function<std::optional<std::uint16_t>(const CCircuitDoc& doc)> labelClipboardFormat;
};

CircuitDocHooks& GetCircuitDocHooks();

class CCircuitDoc : public CFloatDoc, public MultiPointableObject<CCircuitDoc> {
  public:
    explicit CCircuitDoc(bool hidden = false);
    // Tells the observing pointers that the document goes away.
    ~CCircuitDoc() override;

    // --- Framework ---
    // Storing: the whole file (the stamp renewed when modified). Loading:
    // the whole file checked, then the elements replaced; an archive
    // version below 2 shows message 5109 and gives no elements.
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    // View parameters (-100, -100, 100, 100) and the problems rebound.
    bool OnNewDocument() override;
    // A missing file asks message 1008 (silently yes for embedded documents
    // and silent opens): yes makes an empty circuit under that path.
    bool OnOpenDocument(const std::string& path) override;
    // Message 4016 when another open circuit has the path.
    bool OnSaveDocument(const std::string& path) override;
    // Problems detached and observers told, then the base's close.
    void OnCloseDocument() override;
    // Setting the flag renews the stamp.
    void SetModifiedFlag(bool modified = true) override;
    // Commands 33100-33103, 32700-32709 and 57612 go to the command
    // handler first.
    bool OnDocumentCommand(unsigned id, DocumentCommandUI* ui) override;
    unsigned GetDockBarId() override { return kCircuitToolBarId; }
    static bool IsHandlerCommand(unsigned id);

    // --- Problems, observers ---
    // The problem whose circuit this is; null for none.
    CDocument* GetCurrentProblem() const { return m_pCurrentProblem; }
    void SetCurrentProblem(CDocument* problem) { m_pCurrentProblem = problem; }
    // Clears the current problem only when it is `problem`.
    void ClearCurrentProblem(CDocument* problem);
    void SetCommandHandler(CircuitCommandTarget* target) { m_pCommandHandler = target; }
    // Clears the handler only when it is `target`; answers the one held
    // before.
    CircuitCommandTarget* ReleaseCommandHandler(CircuitCommandTarget* target);
    CircuitCommandTarget* GetCommandHandler() const { return m_pCommandHandler; }
    // At the head of the list; removal during a notification is deferred.
    void AddLabelObserver(Observer<const TypedLabelEvent&>* observer);
    void RemoveLabelObserver(Observer<const TypedLabelEvent&>* observer);
    // Tells the label observers that the block `name` (cut to 16 bytes at a
    // character boundary) is selected: label kind 0, action 1.
    void NotifyBlockSelected(const std::string& name);
    ObserverList<const CCircuitDoc*>& GetObserverList() override { return m_observers; }

    std::int32_t GetTimeStamp() const { return m_nStamp; }
    void SetTimeStamp(std::int32_t stamp) { m_nStamp = stamp; }
    static std::int32_t CurrentStamp();

    // --- Elements ---
    using ElementList = std::vector<std::unique_ptr<CCircElement>>;
    const ElementList& GetElements() const { return m_elements; }
    std::int32_t GetSlotCount() const { return static_cast<std::int32_t>(m_elements.size()); }
    // The element in a slot; null for an empty slot or an index out of range.
    CCircElement* GetElement(std::int32_t index) const;
    CCircDevice* GetDevice(std::int32_t index) const;
    // Non-empty slots.
    std::int32_t CountElements() const;
    // The element's index becomes the list length; answers it.
    std::int32_t AddElement(std::unique_ptr<CCircElement> element);
    // A new device of `code` with pin 0 at the point, named prefix + the
    // first free number; modified. Null for a code outside 1..6.
    CCircDevice* AddDevice(CircuitPoint pin0, std::int32_t code);
    // A copy of the wire, unless its ends coincide (then false); modified.
    bool AddWire(const CCircWire& wire);
    // Leaves the view's selection, repainted, deleted, its slot emptied.
    void DeleteElement(std::int32_t index, CircuitViewLink* view);
    // The first device other than `excluded` (-1: none) of the class (block:
    // code 6; else codes 1-5) whose name equals `name` exactly.
    CCircDevice* FindDeviceByName(const std::string& name, std::int32_t excluded, bool block) const;
    // prefix + n for the smallest n >= 1 that no device of the class has.
    std::string MakeUniqueName(const std::string& prefix, bool block) const;
    // The horizontal devices whose left pin is the point, in list order.
    std::vector<std::int32_t> DevicesStartingAt(CircuitPoint point) const;
    // Before a device is placed with pin 0 at the point: each horizontal
    // device starting there is selected and message 5110 asked (OK/Cancel).
    // Cancel answers false and deletes nothing (the selection is put back);
    // OK to all deletes them all and answers true.
    bool ConfirmReplaceAtPoint(CircuitPoint point, CircuitViewLink* view);

    // The device kind placing mode creates (1..6, 1 at start).
    std::int32_t GetCurrentKind() const { return m_nCurrentKind; }
    void SetCurrentKind(std::int32_t kind) { m_nCurrentKind = kind; }

    // --- Circuit ---
    // At least 300 x 300: the union of every element's bounds, widened to
    // the square of half-side 150 about its centre when smaller;
    // (-150, -150, 150, 150) with no elements.
    FloatRect GetExtent() const;
    // Runs the four tidying steps until none changes anything. True.
    bool Normalize(CircuitViewLink* view);
    // Numbers the nodes 0, 1, ... in order of first appearance (elements in
    // list order, pin 0 before pin 1) and sets the free flags.
    void RebuildNodes();
    std::int32_t GetNodeCount() const { return m_nNodeCount; }
    // The node at exactly that point after the last numbering, or -1.
    std::int32_t FindNodeAt(CircuitPoint point) const;
    // Pins (wire ends and device pins) at the node's point; 0 when unknown.
    std::int32_t NodePinCount(CircuitPoint point) const;
    // Renumbers, then one record per element in list order. True.
    bool GetNetlist(std::vector<CCircDeviceData>& list);
    // After every edit: normalised, renumbered, extent to the view
    // parameters, modified, the views but the link's updated with hint 0.
    void CircuitChanged(CircuitViewLink* view);

    // The records of the non-empty slots, in order (what Serialize writes).
    std::vector<CircuitFileElement> GetRecords() const;
    // The elements of a checked file or payload replace the document's
    // (indexes 0 .. n - 1, node numbers as stored); not modified.
    void SetRecords(const std::vector<CircuitFileElement>& records);

    // --- Clipboard ---
    std::uint16_t GetClipboardFormat() const { return m_clipboardFormat; }
    // The payload of the selected elements (list order); empty bytes for an
    // empty selection.
    std::vector<std::uint8_t> CopyToPayload(const CircuitSelection& selection) const;

    // --- Editing steps (circuit_editing.cpp), each one undo step ---
    // Places a device of `kind` with pin 0 at the point: asks first about
    // horizontal devices starting there (Cancel: nothing at all changes);
    // the placed device becomes the selection. Null when nothing was placed.
    CCircDevice* PlaceDevice(CircuitPoint pin0, std::int32_t kind, CircuitViewLink* view);
    // Deletes the selected elements; false (no step) when none is selected.
    bool DeleteSelection(CircuitViewLink* view);
    // The payload of the selection, then the selection deleted (one step);
    // empty bytes and no step when nothing is selected.
    std::vector<std::uint8_t> CutSelection(CircuitViewLink* view);
    // Turns the selected devices by a rotation ((0, 1), (-1, 0), (0, -1));
    // false (no step) when no selected element is a device.
    bool RotateSelection(CircuitPoint rotation, CircuitViewLink* view);
    static bool SelectionHasDevice(const CCircuitDoc& doc, const CircuitSelection& selection);
    // Where a payload's reference point lands: to the right, 50 right of the
    // rightmost pin (the highest among the rightmost), (0, 0) for an empty
    // circuit; else the context point snapped and cut to integers.
    CircuitPoint PasteTarget(bool toTheRight, FloatPoint contextPoint) const;
    // Pastes a payload: checked whole first (a damaged one throws
    // CArchiveException and changes nothing, no step). Each element moved
    // by target - reference, renamed unique, appended and selected; the
    // step is recorded also when the payload holds nothing (null payload:
    // the clipboard had no circuit). Answers the number pasted.
    int Paste(const std::vector<std::uint8_t>* payload, bool toTheRight, FloatPoint contextPoint,
              CircuitViewLink* view);
    // The wire tracker's two legs; a leg of length 0 is skipped. False (no
    // step) when both have length 0.
    bool AddWires(const CCircWire& first, const CCircWire& second, CircuitViewLink* view);
    // Runs `sheet` on a copy of the device; when it answers true the copy's
    // name, value and third texts become the device's (one step, modified,
    // no normalising). False (no step) without a device or on Cancel.
    bool EditDeviceProperties(std::int32_t index, const std::function<bool(CCircDevice&)>& sheet,
                              CircuitViewLink* view);
    // A label dropped at a point. Answers what happened: kAdded (one step,
    // the block selected), kExists (message 5103, the existing block
    // selected), kNoProblem, kCheckFails (message 5111 with the reason).
    enum class DropResult { kAdded, kExists, kNoProblem, kCheckFails };
    DropResult DropLabel(const std::string& label, CircuitPoint at, CircuitViewLink* view);
    // The label check of a block device (0 for other devices or without a
    // problem).
    int GetBlockLabelStatus(const CCircDevice& device) const;

    CircuitUndoManager& GetUndoManager() { return *m_pUndo; }
    const CircuitUndoManager& GetUndoManager() const { return *m_pUndo; }

  private:
    friend class CircuitSnapshot;
    void NotifyGone();
    bool SplitWiresAtPins();
    bool RemoveZeroLengthWires(CircuitViewLink* view);
    bool RemoveDuplicateWires(CircuitViewLink* view);
    bool MergeCollinearWires(CircuitViewLink* view);
    bool MergeAtEnd(std::int32_t wireIndex, int end, CircuitViewLink* view);
    void UpdateOtherViews(CircuitViewLink* view);

    ObserverList<const CCircuitDoc*> m_observers;
    ObserverList<const TypedLabelEvent&> m_labelObservers;
    CircuitCommandTarget* m_pCommandHandler = nullptr;
    CDocument* m_pCurrentProblem = nullptr;
    std::int32_t m_nStamp = 0;
    ElementList m_elements;
    std::int32_t m_nCurrentKind = CircuitCode::kResistor;
    std::int32_t m_nNodeCount = 0;
    // Point -> (node number, pin count), ordered by x, then y.
    std::map<CircuitPoint, std::pair<std::int32_t, std::int32_t>> m_nodes;
    std::uint16_t m_clipboardFormat = 0;
    std::unique_ptr<CircuitUndoManager> m_pUndo;
};
