#pragma once
// CCircuitView: the window in which the user edits a circuit document (the
// view of the circuit template, 145).
//
// Modes (the mouse mode of CCommonCircuitView): 0 select, 1 zoom, 2 place
// a device of the document's current kind, 3 draw wires; commands 32885 to
// 32892 choose them (the placing commands also set the kind, shared by
// every view of the document), 32911 goes back to select.
//   - select: a click selects the elements under the pointer (Control
//     toggles), a press on a selected element drags the selection (a
//     circuit node when the press is on one: connected wires follow;
//     Control copies, Alt lets wires follow one step only), a press on
//     nothing draws a selection band;
//   - place: a click places a device with its first pin on the grid point
//     (a click on a device's body selects it instead); placing where a
//     horizontal device starts asks first (message 5110);
//   - wires: a drag draws two axis-parallel legs from the press to the
//     pointer (the first leg along the first motion).
// Every command runs through the document's editing steps, one undo step
// each: rotate (32882-32884, devices only), delete, cut, copy, paste (to
// the right of the circuit, or at the right click with 32918),
// properties (33002 and a double click: a device's sheet, else the
// selection page), undo, redo and the undo depth (57645). The circuit's
// clipboard payload goes with a picture of the view; an area label dragged
// from the problem's data tree makes a block of that name.
//
// The cursor shows what a click would do: the device to be placed, the
// wire pen, the sizing arrows over a wire end or an element. A block whose
// label is not in order carries a "?" and says why in its tool tip.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "circuit/circuit_geometry.h"
#include "circuit/views/common_circuit_view.h"

class CCircDevice;
class COleDataObject;
class COleDataSource;
class CCircuitDropTarget;

// Commands of the circuit editor.
namespace CircuitCommand {
inline constexpr UINT kSelectMode = 32885;
inline constexpr UINT kPlaceFirst = 32886;  // 32886-32891: kinds 1-6
inline constexpr UINT kPlaceLast = 32891;
inline constexpr UINT kWireMode = 32892;
inline constexpr UINT kBackToSelect = 32911;
inline constexpr UINT kSelectAll = 32805;
inline constexpr UINT kClearSelection = 32806;
inline constexpr UINT kRotateLeft = 32882;
inline constexpr UINT kRotateHalf = 32883;
inline constexpr UINT kRotateRight = 32884;
inline constexpr UINT kProperties = 33002;
inline constexpr UINT kDelete = 57632;
inline constexpr UINT kCopy = 57634;
inline constexpr UINT kCut = 57635;
inline constexpr UINT kPaste = 57637;
inline constexpr UINT kPasteHere = 32918;
inline constexpr UINT kUndo = 57643;
inline constexpr UINT kRedo = 57644;
inline constexpr UINT kUndoDepth = 57645;
}  // namespace CircuitCommand

// The context menu, its caption of the selection sheet and the cursors of
// the editor.
inline constexpr UINT kCircuitContextMenu = 1132;
inline constexpr unsigned kIdsSelectionSheet = 5108;
inline constexpr int kCircuitWireCursor = 1131;
inline constexpr int kCircuitBlockCursor = 1015;
inline constexpr int kCircuitDeviceCursorFirst = 1135;  // 1135-1139: kinds 1-5

class CCircuitView : public CCommonCircuitView {
  public:
    CCircuitView();
    ~CCircuitView() override;

    CCircuitDoc* GetCircuitDocument() const { return GetCircuitDoc(); }
    const CircuitGrid& GetGrid() const { return m_grid; }
    FloatPoint GetContextPoint() const { return m_contextPoint; }

    // ---- Helpers of the commands ----
    // Places a device of `kind` with its first pin at the world point (one
    // undo step); false when nothing was placed.
    bool PlaceDevice(CircuitPoint pin0, std::int32_t kind);
    // The device when exactly one element is selected and it is a device.
    CCircDevice* GetSingleSelectedDevice() const;
    // A single selected block tells the problem's views its label.
    void NotifyBlockSelection();
    // A client point in world, snapped to the grid and cut to integers.
    CircuitPoint SnappedWorldPoint(CPoint client) const;
    // The cursor resource of a click at the client point (see the header
    // comment); the view shows it as the pointer moves.
    int CursorAt(CPoint client) const;

    // ---- Clipboard and drops ----
    // The payload of the selected elements into `source` under the
    // circuit format; answers the number of elements copied.
    std::int32_t CopyToClipboard(COleDataSource& source);
    // Pastes the circuit format of `data` (nothing when absent) to the
    // right of the circuit or at the context point; the step is recorded
    // also when nothing was pasted. A damaged payload is reported and
    // changes nothing. Answers the number pasted.
    int Paste(COleDataObject& data, bool toTheRight);
    // The area label name of dropped label data (the data format of the
    // problem's first data document, index 0); none for anything else.
    std::optional<std::string> ReadDroppedLabel(COleDataObject& data) const;
    // The drop effect: copy (1) for an acceptable label, else none (0).
    DWORD OnDragEnter(COleDataObject& data);
    DWORD OnDragOver() const { return m_dropEffect; }
    bool OnDrop(COleDataObject& data, CPoint client);

    // ---- CCommonCircuitView ----
    void SetSelectionColours(CDC& dc, bool selected) override;
    bool MayShowToolTip(std::int32_t index, const CCircElement& element) const override;
    bool GetToolTipText(std::string& text, std::int32_t index,
                        const CCircElement& element) const override;
    UINT GetContextBarId() const override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(void* createStruct) override;

  protected:
    void UpdateCursor(CPoint client) override;

  private:
    void OnLeftPress(int flags, CPoint client);
    void OnRightPress(int flags, CPoint client);
    void DragSelection(CPoint client);
    bool UpdateCommand(UINT id, CCmdUI& ui);
    bool RunCommand(UINT id);
    void OnProperties();
    void OnCopy();
    void OnCut();
    void OnPasteCommand(bool toTheRight);
    void OnUndoDepth();
    void SelectAll();
    bool ClipboardHasCircuit() const;

    CircuitGrid m_grid;
    std::unique_ptr<CCircuitDropTarget> m_dropTarget;
    DWORD m_dropEffect = 0;
    FloatPoint m_contextPoint{0.0f, 0.0f};
};
