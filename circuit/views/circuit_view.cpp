/*
 * Turns mouse presses, commands and drops in the circuit editor's window into calls on the circuit
 * document, and shows their state back in cursor, menus and tips. WindowProc routes a press by the
 * current mouse mode, but leaves messages to the base class while a tracker is active. OnCmdMsg
 * splits a command into its state (UpdateCommand) and its execution (RunCommand), and passes on
 * what neither knows. Edits are made by the document, with this view passed along, while the
 * selection belongs to the view. A right press stores m_contextPoint for a later paste, and a
 * drag's entry stores m_dropEffect for the moves that follow.
 */
#include "circuit/views/circuit_view.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_element.h"
#include "circuit/views/circuit_drawing.h"
#include "circuit/views/circuit_pages.h"
#include "circuit/views/circuit_palette.h"
#include "circuit/views/circuit_trackers.h"
#include "circuit/views/circuit_undo_dialog.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"
#include "ui/addin_context_menu.h"
#include "views/view_data_source.h"

// The view's receiver of dropped labels.
class CCircuitDropTarget final : public COleDropTarget {
  public:
    // Holds only a reference, so the target must not outlive its view; the view owns it through
    // m_dropTarget.
    explicit CCircuitDropTarget(CCircuitView& view) : m_view(view) {}

    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        return data != nullptr ? m_view.OnDragEnter(*data) : DROPEFFECT_NONE;
    }
    // Called for each move of the drag, so it answers the effect found on entry instead of reading
    // the data again.
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override {
        return m_view.OnDragOver();
    }
    bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override {
        return data != nullptr && m_view.OnDrop(*data, point);
    }

  private:
    CCircuitView& m_view;
};

namespace {

using namespace CircuitCommand;

// The rotation of a rotate command.
CircuitPoint RotationOf(UINT id) {
    // Read as cosine and sine, the pairs are turns of 90, 180 and -90 degrees. Any other id ends
    // in the default, so only the three rotate commands may be passed; RunCommand does just that.
    switch (id) {
        case kRotateLeft:
            return {0, 1};
        case kRotateHalf:
            return {-1, 0};
        default:
            return {0, -1};
    }
}

}  // namespace

CCircuitView::CCircuitView() = default;

// Must be defined here and not in the header: m_dropTarget is a unique_ptr to CCircuitDropTarget,
// which the header only declares, and deleting it needs the full class.
CCircuitView::~CCircuitView() = default;

int CCircuitView::OnCreate(void* createStruct) {
    const int result = CCommonCircuitView::OnCreate(createStruct);
    // -1 means that the window was not created, and then there is nothing to register a drop
    // target on.
    if (result != -1) {
        m_dropTarget = std::make_unique<CCircuitDropTarget>(*this);
        m_dropTarget->Register(this);
    }
    return result;
}

UINT CCircuitView::GetContextBarId() const { return kCircuitToolBarId; }

// ---------------------------------------------------------------------------
// Looks, tips and cursors

void CCircuitView::SetSelectionColours(CDC& dc, bool selected) {
    // The pen and brush that were in the DC are not handed back, so a caller that still needs them
    // has to save the DC first.
    CViewPalette& palette = CurrentPalette();
    if (selected) {
        dc.SelectObject(&CircuitPaletteRole::SelectedPen(palette));
        dc.SelectObject(&CircuitPaletteRole::SelectedBrush(palette));
        dc.SetTextColor(CircuitPaletteRole::SelectedTextColour(palette));
    } else {
        dc.SelectObject(&CircuitPaletteRole::Pen(palette));
        dc.SelectObject(&CircuitPaletteRole::Brush(palette));
        dc.SetTextColor(CircuitPaletteRole::TextColour(palette));
    }
}

// Asked by ToolTipForTool before the text is fetched; a wire is turned away here.
bool CCircuitView::MayShowToolTip(std::int32_t, const CCircElement& element) const {
    return element.IsDevice();
}

bool CCircuitView::GetToolTipText(std::string& text, std::int32_t,
                                  const CCircElement& element) const {
    if (!element.IsDevice()) return false;
    // The cast relies on the IsDevice test above it. Status 0 means there is nothing to explain,
    // which is also the answer without a document, and false then leaves the tip empty.
    const int status = BlockLabelStatus(static_cast<const CCircDevice&>(element));
    if (status == 0) return false;
    text = BlockCheckText(status);
    return true;
}

// Follows the choices of OnLeftPress, so a change to one needs the same change in the other. Wire
// ends and device bodies are looked for only when some element is under the pointer. The body test
// is separate because placing and wiring treat a press on a device differently from one on a wire.
int CCircuitView::CursorAt(CPoint client) const {
    const CircuitPoint p = ClientToWorldInt(client);
    const std::int32_t element = HitTestElement(p);
    const int end = element >= 0 ? HitTestWireEnd(ClientToWorld(client)) : -1;
    const std::int32_t body = element >= 0 ? HitTestDevice(p) : -1;
    switch (m_mouseMode) {
        case CircuitMouseMode::kSelect:
            if (element < 0) return IDC_ARROW;
            return end >= 0 ? IDC_SIZENWSE : IDC_SIZEALL;
        case CircuitMouseMode::kPlace: {
            if (body >= 0) return IDC_SIZEALL;
            const CCircuitDoc* doc = GetCircuitDoc();
            const std::int32_t kind = doc != nullptr ? doc->GetCurrentKind() : 0;
            // The device cursors lie in the order of the kinds, so kind 3 gives 1135 + 3 - 1 =
            // 1137. Without a document kind is 0, which belongs to no device and ends at the plain
            // cross.
            if (kind >= CircuitCode::kResistor && kind <= CircuitCode::kCurrentSource)
                return CursorFromResource(kCircuitDeviceCursorFirst + kind - 1);
            if (kind == CircuitCode::kBlock) return CursorFromResource(kCircuitBlockCursor);
            return IDC_CROSS;
        }
        case CircuitMouseMode::kWires:
            return body >= 0 ? IDC_SIZEALL : CursorFromResource(kCircuitWireCursor);
        default:
            return CursorFromResource(kCircuitZoomCursor);
    }
}

void CCircuitView::UpdateCursor(CPoint client) {
    if (m_hWnd == nullptr) return;
    SetWindowCursor(CursorAt(client));
}

// ---------------------------------------------------------------------------
// Helpers

bool CCircuitView::PlaceDevice(CircuitPoint pin0, std::int32_t kind) {
    CCircuitDoc* doc = GetCircuitDoc();
    return doc != nullptr && doc->PlaceDevice(pin0, kind, this) != nullptr;
}

CCircDevice* CCircuitView::GetSingleSelectedDevice() const {
    const CCircuitDoc* doc = GetCircuitDoc();
    // The selection may hold indices whose slots are empty by now. CountSelected leaves them out,
    // so the loop has to skip them too before it reaches the one element that counts.
    if (doc == nullptr || CountSelected() != 1) return nullptr;
    for (std::int32_t i : GetSelection())
        if (doc->GetElement(i) != nullptr) return doc->GetDevice(i);
    return nullptr;
}

// Runs after a left press in select mode and before the context menu, whether or not the selection
// changed, so the same label can be announced repeatedly.
void CCircuitView::NotifyBlockSelection() {
    CCircDevice* device = GetSingleSelectedDevice();
    if (device != nullptr && device->IsBlock())
        if (CCircuitDoc* doc = GetCircuitDoc()) doc->NotifyBlockSelected(device->name);
}

CircuitPoint CCircuitView::SnappedWorldPoint(CPoint client) const {
    // Snaps the exact float position; cutting to integers first could tip a point near the middle
    // of a cell to the other grid point.
    return m_grid.SnapToInt(ClientToWorld(client));
}

void CCircuitView::SelectAll() {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return;
    // Gathers the indices first and sets them in one go, so the views' followers hear of one
    // change. SetSelection does not call OnSelectionChanged itself, hence the call after it.
    CircuitSelection all;
    for (const auto& e : doc->GetElements())
        if (e) all.insert(e->index);
    SetSelection(all);
    OnSelectionChanged();
}

// ---------------------------------------------------------------------------
// Mouse

void CCircuitView::DragSelection(CPoint client) {
    // Finish may run only after Track has answered true; an abandoned drag just lets the tracker
    // go.
    CDraggingTracker tracker(*this, client, m_grid);
    if (tracker.Track()) tracker.Finish();
}

void CCircuitView::OnLeftPress(int flags, CPoint client) {
    SetFocus();
    const FloatPoint w = ClientToWorld(client);
    const CircuitPoint p = ClientToWorldInt(client);
    switch (m_mouseMode) {
        case CircuitMouseMode::kPlace:
            // A press on free ground places at once, without waiting for a drag, and leaves the
            // selection to the document's step. Only a press on a device body goes on to selecting
            // and dragging.
            if (HitTestDevice(p) < 0) {
                const CCircuitDoc* doc = GetCircuitDoc();
                if (doc != nullptr) PlaceDevice(SnappedWorldPoint(client), doc->GetCurrentKind());
                return;
            }
            SelectAtPoint(flags, w);
            if (DetectDrag(*this, client)) DragSelection(client);
            break;
        case CircuitMouseMode::kWires: {
            // Asked once, before the hit test, because both branches need the answer: on free
            // ground a drag draws a wire and a mere click does nothing, while on a device the
            // click selects and a drag moves.
            const bool drag = DetectDrag(*this, client);
            if (HitTestDevice(p) < 0) {
                if (drag) {
                    CWireDrawingTracker tracker(*this, client, m_grid);
                    if (tracker.Track()) tracker.Finish();
                }
                return;
            }
            SelectAtPoint(flags, w);
            if (drag) DragSelection(client);
            break;
        }
        case CircuitMouseMode::kSelect: {
            // Remembers whether the press met a selected element, because selecting at once would
            // shrink a larger selection before it could be dragged. With three elements selected,
            // a press on one and a drag moves all three; without a drag, the plain click leaves
            // just the elements under the pointer.
            const bool hit = HitTestSelected(w);
            if (!hit) SelectAtPoint(flags, w);
            if (DetectDrag(*this, client)) {
                // Tested again and not taken from hit, since SelectAtPoint may just have selected
                // what lies under the pointer; then the same press drags it. If still nothing
                // selected is there, the drag is a band.
                if (HitTestSelected(w)) {
                    DragSelection(client);
                } else {
                    CRubberBandTracker band(*this, client);
                    if (band.Track()) SelectInRect(flags, band.GetRect());
                }
            } else if (hit) {
                // A plain click on a selected element selects it alone;
                // with Control it leaves the selection.
                SelectAtPoint(flags, w);
            }
            NotifyBlockSelection();
            break;
        }
        default:
            break;
    }
}

void CCircuitView::OnRightPress(int flags, CPoint client) {
    // Kept unsnapped for Paste, which runs later from the menu command. It stays until the next
    // right press and is the world origin before the first.
    m_contextPoint = ClientToWorld(client);
    // A right press on a selected element keeps the whole selection, so the menu's commands apply
    // to all of it; on another element it selects as a left click would.
    if (HitTestElement(ClientToWorldInt(client)) >= 0 && !HitTestSelected(m_contextPoint))
        SelectAtPoint(flags, m_contextPoint);
    NotifyBlockSelection();
    CMenu menu;
    if (!menu.LoadMenu(kCircuitContextMenu)) return;
    // A loaded menu resource is a menu bar; the popup to show is its first submenu.
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // The items' states are set before add-in commands are offered and the menu appears, and after
    // the selection above is settled, since many of them depend on it.
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "Circuit");
    CPoint screen = client;
    // TrackPopupMenu takes screen coordinates, while the press came in client coordinates.
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

LRESULT CCircuitView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // During a drag the base class must get the messages, because it offers them to the tracker
    // first; handling a press here would start a second action inside the running one.
    if (GetActiveTracker() != nullptr)
        return CCommonCircuitView::WindowProc(message, wParam, lParam);
    // The macros keep the sign, which matters for positions left of or above the client area. Both
    // values are meaningful only for the mouse messages below.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const int flags = static_cast<int>(wParam);
    switch (message) {
        case WM_LBUTTONDOWN:
            // Leaves the switch without returning, so that the base class starts the zoom band.
            if (m_mouseMode == CircuitMouseMode::kZoom) break;
            OnLeftPress(flags, point);
            return 0;
        case WM_LBUTTONDBLCLK:
            // The first press of the double click has already gone through OnLeftPress, so the
            // properties are those of the selection it left.
            if (m_mouseMode != CircuitMouseMode::kZoom) OnProperties();
            break;
        case WM_RBUTTONDOWN:
            OnRightPress(flags, point);
            return 0;
        default:
            break;
    }
    return CCommonCircuitView::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Drawing

void CCircuitView::OnDraw(CDC* dc) {
    // Follows the base class's drawing with the grid added between background and elements, so
    // that elements cover the grid. The grid is left out in print. The old font goes back into the
    // DC before the local one is destroyed, since GDI does not delete a font that is still
    // selected.
    if (dc == nullptr || GetCircuitDoc() == nullptr) return;
    FillBackground(*dc);
    CFont font;
    CreateElementFont(font);
    CFont* old = dc->SelectObject(&font);
    // A client of a pixel or less has no room for a grid.
    if (!dc->IsPrinting() && ClientWidth() > 1 && ClientHeight() > 1)
        DrawCircuitGrid(*dc, *this, m_grid,
                        ClientRectToWorld(CRect(0, 0, ClientWidth(), ClientHeight())), ScaleX());
    DrawElements(*dc);
    dc->SelectObject(old);
}

// ---------------------------------------------------------------------------
// Clipboard and drops

bool CCircuitView::ClipboardHasCircuit() const {
    const CCircuitDoc* doc = GetCircuitDoc();
    // Looks only for the format, not at the bytes, so an enabled Paste may still meet a damaged
    // payload.
    return doc != nullptr && IsClipboardFormatAvailable(doc->GetClipboardFormat());
}

std::int32_t CCircuitView::CopyToClipboard(COleDataSource& source) {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return 0;
    std::vector<std::uint8_t> payload = doc->CopyToPayload(GetSelection());
    // Without a payload no format is put into the source, so the clipboard does not claim to hold
    // a circuit.
    if (payload.empty()) return 0;
    source.CacheGlobalData(doc->GetClipboardFormat(), std::move(payload));
    return CountSelected();
}

void CCircuitView::OnCopy() {
    CViewDataSource source(this);
    // With nothing selected the circuit format is left out, but the view's other formats are still
    // offered. SetClipboard comes last, once the source holds all it offers.
    if (CountSelected() > 0) CopyToClipboard(source);
    source.OfferFormats();
    source.SetClipboard();
}

void CCircuitView::OnCut() {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr || CountSelected() == 0) return;
    const std::uint16_t format = doc->GetClipboardFormat();
    // The payload comes from the cut step itself, not from a separate copy, so what reaches the
    // clipboard is what was cut. Unlike OnCopy, only the circuit format is offered.
    std::vector<std::uint8_t> payload = doc->CutSelection(this);
    if (payload.empty()) return;
    COleDataSource source;
    source.CacheGlobalData(format, std::move(payload));
    source.SetClipboard();
}

int CCircuitView::Paste(COleDataObject& data, bool toTheRight) {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return 0;
    const std::optional<ClipboardBytes> bytes = data.GetGlobalData(doc->GetClipboardFormat());
    try {
        // Missing data goes on as a null pointer instead of ending here, so the document's paste
        // step runs in that case too. The pointer refers into bytes and is good only during the
        // call.
        return doc->Paste(bytes ? &*bytes : nullptr, toTheRight, m_contextPoint, this);
    } catch (const CException& e) {
        // A damaged payload: nothing was pasted and nothing changed.
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
}

void CCircuitView::OnPasteCommand(bool toTheRight) {
    COleDataObject data;
    data.AttachClipboard();
    Paste(data, toTheRight);
    // Fits the view even when Paste answered 0.
    ZoomToFit();
}

std::optional<std::string> CCircuitView::ReadDroppedLabel(COleDataObject& data) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    const auto& formatOf = GetCircuitDocHooks().labelClipboardFormat;
    // The hook may be unset, and it may answer no format; either way, as without a document,
    // nothing can be dropped.
    const std::optional<std::uint16_t> format =
        doc != nullptr && formatOf ? formatOf(*doc) : std::nullopt;
    if (!format) return std::nullopt;
    const std::optional<ClipboardBytes> bytes = data.GetGlobalData(*format);
    if (!bytes) return std::nullopt;
    return ReadDroppedLabelName(*bytes);
}

DWORD CCircuitView::OnDragEnter(COleDataObject& data) {
    m_dropEffect = ReadDroppedLabel(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return m_dropEffect;
}

bool CCircuitView::OnDrop(COleDataObject& data, CPoint client) {
    CCircuitDoc* doc = GetCircuitDoc();
    // Reads the label afresh instead of trusting m_dropEffect. Only kAdded counts as a drop; the
    // document's other results answer false.
    const std::optional<std::string> name = ReadDroppedLabel(data);
    if (doc == nullptr || !name) return false;
    return doc->DropLabel(*name, SnappedWorldPoint(client), this) ==
           CCircuitDoc::DropResult::kAdded;
}

// ---------------------------------------------------------------------------
// Commands

void CCircuitView::OnProperties() {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr || CountSelected() == 0) return;
    // A single wire goes the other way with the larger selections, since it yields no device here.
    if (CCircDevice* device = GetSingleSelectedDevice()) {
        doc->EditDeviceProperties(
            device->index,
            [doc](CCircDevice& copy) { return EditCircuitDeviceProperties(*doc, copy); }, this);
        return;
    }
    ShowCircuitSelectionSheet(*this);
}

void CCircuitView::OnUndoDepth() {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return;
    CircuitUndoManager& undo = doc->GetUndoManager();
    // The bounds are passed upper first, then lower. The depth is written only after OK.
    CCircUndoSettingsDlg dialog(undo.GetDepth(), CircuitUndoManager::kMaxDepth, 0);
    if (dialog.DoModal() == IDOK) undo.SetDepth(dialog.GetValue());
}

bool CCircuitView::UpdateCommand(UINT id, CCmdUI& ui) {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return false;
    const int mode = m_mouseMode;
    if (id >= kPlaceFirst && id <= kPlaceLast) {
        ui.Enable(true);
        // The placing commands are in the order of the kinds: 32888 gives 32888 - 32886 + 1 = 3.
        // The kind belongs to the document, so choosing one in another view moves the check mark
        // here too.
        const auto kind = static_cast<std::int32_t>(id - kPlaceFirst + 1);
        ui.SetCheck(mode == CircuitMouseMode::kPlace && doc->GetCurrentKind() == kind ? 1 : 0);
        return true;
    }
    switch (id) {
        case kSelectMode:
            ui.Enable(true);
            ui.SetCheck(mode == CircuitMouseMode::kSelect ? 1 : 0);
            return true;
        case kWireMode:
            ui.Enable(true);
            ui.SetCheck(mode == CircuitMouseMode::kWires ? 1 : 0);
            return true;
        case kBackToSelect:
            ui.Enable(mode != CircuitMouseMode::kSelect);
            return true;
        case kClearSelection:
            // Nothing selected: nothing to clear.
            ui.Enable(!GetSelection().empty());
            return true;
        case kSelectAll:
        case kCopy:
        case kUndoDepth:
            ui.Enable(true);
            return true;
        case kRotateLeft:
        case kRotateHalf:
        case kRotateRight:
            // Wires alone do not enable rotation; the selection needs at least one device.
            ui.Enable(CCircuitDoc::SelectionHasDevice(*doc, GetSelection()));
            return true;
        case kProperties:
        case kDelete:
        case kCut:
            // Counts live elements, so a selection of nothing but emptied slots leaves these
            // commands off.
            ui.Enable(CountSelected() > 0);
            return true;
        case kPaste:
        case kPasteHere:
            ui.Enable(ClipboardHasCircuit());
            return true;
        case kUndo:
        case kRedo: {
            // The undo manager fills a plain state instead of the menu item, and the item's text
            // is replaced only when the manager says it changed.
            DocumentCommandUI state;
            if (id == kUndo)
                doc->GetUndoManager().UpdateUndoCommand(state);
            else
                doc->GetUndoManager().UpdateRedoCommand(state);
            ui.Enable(state.enabled);
            if (state.textChanged) ui.SetText(state.text);
            return true;
        }
        default:
            return false;
    }
}

// Answers true for each command it knows, even if it had nothing to do, so that the command does
// not travel on; false lets OnCmdMsg pass it to the base class.
bool CCircuitView::RunCommand(UINT id) {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return false;
    if (id >= kPlaceFirst && id <= kPlaceLast) {
        // The kind must be set before the mode: SetMouseMode refreshes the cursor at once, and
        // CursorAt reads the kind for it.
        doc->SetCurrentKind(static_cast<std::int32_t>(id - kPlaceFirst + 1));
        SetMouseMode(CircuitMouseMode::kPlace);
        return true;
    }
    switch (id) {
        case kSelectMode:
        case kBackToSelect:
            SetMouseMode(CircuitMouseMode::kSelect);
            return true;
        case kWireMode:
            SetMouseMode(CircuitMouseMode::kWires);
            return true;
        case kSelectAll:
            SelectAll();
            return true;
        case kClearSelection:
            ClearSelection();
            return true;
        case kRotateLeft:
        case kRotateHalf:
        case kRotateRight:
            doc->RotateSelection(RotationOf(id), this);
            return true;
        case kProperties:
            OnProperties();
            return true;
        case kDelete:
            doc->DeleteSelection(this);
            return true;
        case kCopy:
            OnCopy();
            return true;
        case kCut:
            OnCut();
            return true;
        case kPaste:
            OnPasteCommand(true);
            return true;
        case kPasteHere:
            OnPasteCommand(false);
            return true;
        case kUndo:
            doc->GetUndoManager().Undo(this);
            return true;
        case kRedo:
            doc->GetUndoManager().Redo(this);
            return true;
        case kUndoDepth:
            OnUndoDepth();
            return true;
        default:
            return false;
    }
}

bool CCircuitView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Add-in commands come first, so an id they claim never reaches the editor's own tables. After
    // that, code -1 asks for a command's state, with a CCmdUI in extra, and code 0 runs it. The
    // zoom commands are unknown here and are served by the base class.
    if (HandleAddinContextCommand(id, code, extra, 4)) return true;
    if (code == -1 && extra != nullptr && UpdateCommand(id, *static_cast<CCmdUI*>(extra)))
        return true;
    if (code == 0 && RunCommand(id)) return true;
    return CCommonCircuitView::OnCmdMsg(id, code, extra, handlerInfo);
}
