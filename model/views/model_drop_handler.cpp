/*
 * Carries model geometry by OLE drag and drop, serving as source and target alike. StartDrag
 * writes the selection as a payload, records its document in DraggingDocument and waits in
 * DoDragDrop, while the handler of the model view under the cursor gets the enter, over, scroll,
 * leave and drop calls. Those read the payload into m_pasteCopy and draw it inverted at the
 * snapped cursor; drawing it again erases it, so copy and position must not change before
 * ErasePreviews has run. A drop runs as one document operation, and StartDrag then decides from
 * the returned effect and DraggingDocument whether its originals must go.
 */
#include "model/views/model_drop_handler.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "model/copy_operator.h"
#include "model/delete_selection.h"
#include "model/model_doc.h"
#include "model/undo.h"
#include "model/views/model_clipboard_format.h"
#include "model/views/model_drawing.h"
#include "model/views/model_primitives.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/drag_scroll.h"
#include "ui/view_palette.h"
#include "views/view_data_source.h"

namespace ModelSpace {

namespace {

// The document whose selection is being dragged (one drag at a time); a
// drop into the same document clears it, so the source knows whether its
// originals went to another document.
CModelDocImpl*& DraggingDocument() {
    static CModelDocImpl* doc = nullptr;
    return doc;
}

constexpr int kDeleteAfterMoveText = 32134;
constexpr int kDropMenuKeepConnections = 32931;
constexpr int kDropMenuMove = 32932;
constexpr int kDropMenuCopy = 32933;

// A pure shift: cosine and scale of 1 keep direction and size. StartDrag passes a zero shift,
// since each preview adds its own offset; PerformDrop passes the real one.
TransformParameters Translation(double dx, double dy) {
    TransformParameters t;
    t.kind = 0;
    t.x = static_cast<float>(dx);
    t.y = static_cast<float>(dy);
    t.cosine = 1.0;
    t.scale = 1.0;
    return t;
}

void ShowStatusText(const std::string& text) {
    if (const auto& show = GetModelHooks().showStatusMessage) show(text);
}

}  // namespace

// m_dropMarker merely points at the marker that m_ownMarker owns. Its bitmap needs a device
// context, so it is created at the first OnDragOver that has one.
ModelDropHandler::ModelDropHandler(CModelView& view)
    : m_view(view),
      m_ownMarker(std::make_unique<ModelMarker>(PaletteRole::MarkSize(CurrentPalette()),
                                                PaletteRole::DropMarkerColour(CurrentPalette()))) {
    m_dropMarker = m_ownMarker.get();
}

// The scroll callback holds a bare this pointer, so it has to come off the window before the
// handler goes.
ModelDropHandler::~ModelDropHandler() {
    if (DraggingDocument() == Document()) DraggingDocument() = nullptr;
    if (m_scrollWindow != nullptr) SetDragScrollHandler(m_scrollWindow, nullptr);
}

// The callback is attached only once registration has succeeded. The window handle is kept so that
// the destructor can detach it without asking the view.
bool ModelDropHandler::RegisterView() {
    if (!Register(&m_view)) return false;
    m_scrollWindow = m_view.GetSafeHwnd();
    SetDragScrollHandler(m_scrollWindow, [this](CWnd* wnd, DWORD keyState, CPoint point) {
        return OnDragScroll(wnd, keyState, point);
    });
    return true;
}

CModelDocImpl* ModelDropHandler::Document() const { return m_view.GetModelDocument(); }

// Without the null test, a view that has no document would match the null that stands for no drag.
bool ModelDropHandler::SameDocument() const {
    return Document() != nullptr && DraggingDocument() == Document();
}

// ---- The source side ----

bool ModelDropHandler::StartDrag(int /*keyFlags*/, FloatPoint start, CPoint pressed) {
    CModelDocImpl* doc = Document();
    if (doc == nullptr || !doc->AnySelected(m_view.GetEditContext(), 7)) return false;
    // Set before DoDragDrop, because OnDropEx runs while this method still waits there and
    // measures the slip of the pointer from this point.
    m_pressed = pressed;
    const EditContext context = m_view.GetEditContext();
    const ModelPayload payload = ModelClipboard::WriteSelection(*doc, context, &start);
    if (payload.empty()) return false;
    // From here until a drop into this document, SameDocument is true in its views, which makes a
    // move the plain effect and allows connections to be kept.
    DraggingDocument() = doc;
    m_sameDocument = true;
    // The marks of the selection stay set for the whole drag: a move
    // removes the marked originals.
    doc->BeginDragCopy(Translation(0.0, 0.0), context);
    DROPEFFECT effect = DROPEFFECT_NONE;
    {
        CViewDataSource source(&m_view);
        OfferModelPayload(source, payload);
        source.OfferFormats();
        effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_SCROLL);
    }
    // A drop into this document has already dealt with the originals and set DraggingDocument to
    // null. Without the second test, such a move would be followed by another deletion of the
    // selection.
    if ((effect & DROPEFFECT_MOVE) != 0 && DraggingDocument() == doc) {
        // The geometry went to another document: the originals go.
        doc->BeginOperation(std::make_unique<DeleteSelectionOperation>(kDeleteAfterMoveText),
                            context);
        ModelDragMarks(*doc, m_view.GetQuietContext()).Apply();
        doc->EndOperation();
    }
    m_pasteCopy.reset();
    doc->EndDragCopy();
    // The marks are cleared only now, because the removal above still goes by them.
    doc->ClearNodeMarks();
    doc->ClearEdgeMarks();
    doc->ClearAreaMarks();
    if (CDC* dc = m_view.GetDrawDC(); dc != nullptr && m_dropMarker->IsShown())
        m_dropMarker->Hide(*dc);
    // OnDropEx clears m_acceptable when the drop was no more than a click, so this result tells
    // the caller which of the two the press was. It has to be read before the reset below.
    const bool dragged = m_acceptable;
    m_acceptable = m_keepConnections = false;
    if (DraggingDocument() == doc) DraggingDocument() = nullptr;
    m_sameDocument = false;
    m_pressed = CPoint(kNoPoint, kNoPoint);
    ShowStatusText(std::string());
    return dragged;
}

// ---- The target side ----

bool ModelDropHandler::ReadPasteCopy(COleDataObject* data) {
    // The copy is parsed once and reused for later moves, along with the reference point in
    // m_pasteHeader. A failed read leaves it null, so the next call tries again.
    if (m_pasteCopy != nullptr) return true;
    CModelDocImpl* doc = Document();
    if (doc == nullptr || data == nullptr) return false;
    const std::optional<ModelPayload> payload = ReadModelPayload(*data);
    if (!payload) return false;
    try {
        m_pasteCopy = ModelClipboard::ReadCopy(*doc, *payload, &m_pasteHeader);
    } catch (const std::exception&) {
        // A damaged payload shows no preview; the drop reports it.
        m_pasteCopy.reset();
        return false;
    }
    return true;
}

DROPEFFECT ModelDropHandler::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                         CPoint point) {
    m_acceptable = data != nullptr && data->IsDataAvailable(GetModelClipboardFormat());
    if (!m_acceptable) return DROPEFFECT_NONE;
    // No real cursor position equals kNoPoint, so the OnDragOver call below sees a change and
    // draws the marker and preview at once.
    m_lastPoint = CPoint(kNoPoint, kNoPoint);
    m_lastKeys = 0;
    return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT ModelDropHandler::OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) {
    if (!m_acceptable) {
        m_acceptable = data != nullptr && data->IsDataAvailable(GetModelClipboardFormat());
        if (!m_acceptable) return DROPEFFECT_NONE;
    }
    // Latched, because OnDropEx gets no key state and the button is already up by then.
    if (!m_rightButton) m_rightButton = (keyState & MK_RBUTTON) != 0;
    m_sameDocument = SameDocument();
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    const bool alt = (keyState & MK_ALT) != 0;
    // Ctrl is tested first, so Ctrl together with Alt copies. The scroll flag added below is
    // stripped again in OnDropEx.
    DROPEFFECT effect = ctrl             ? DROPEFFECT_COPY
                        : alt            ? DROPEFFECT_MOVE
                        : m_sameDocument ? DROPEFFECT_MOVE
                                         : DROPEFFECT_COPY;
    effect |= DROPEFFECT_SCROLL;
    // OLE repeats this call while the pointer rests; drawing only on a change avoids flicker. The
    // keys count as well, since pressing Ctrl or Alt alters the preview without any movement.
    if (point != m_lastPoint || keyState != m_lastKeys) {
        const FloatPoint world = m_view.ClientToWorld(point);
        const SnapResult snapped = m_view.SnapToGridOrNode(world.x, world.y);
        // The old preview goes first, while m_previewAt still holds the place it was drawn at.
        // Inverting at the new place would leave both images on the screen.
        ErasePreviews();
        CDC* dc = m_view.GetDrawDC();
        if (dc != nullptr && m_dropMarker->IsShown()) m_dropMarker->Hide(*dc);
        m_keepConnections = m_sameDocument && !ctrl && !alt;
        if (dc != nullptr) {
            if (!m_created) m_created = m_dropMarker->Create(*dc);
            CPoint at = m_view.WorldToDevice(snapped.point.x, snapped.point.y);
            dc->LPtoDP(&at);
            if (m_created) m_dropMarker->MoveTo(*dc, at.x, at.y);
        }
        m_previewAt = snapped.point;
        if (ReadPasteCopy(data)) DrawPreviews();
        m_lastPoint = point;
        m_lastKeys = keyState;
        m_view.GetStringizer().ShowPoint(snapped.point);
    }
    // With the right button the drop menu decides, so there is no outcome to announce yet.
    if (!m_rightButton) ShowStatus(keyState);
    return effect;
}

void ModelDropHandler::ShowStatus(DWORD keyState) {
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    const bool alt = (keyState & MK_ALT) != 0;
    unsigned id;
    if (m_sameDocument) {
        id = ctrl ? kIdsSameCopy : alt ? kIdsSameMoveLoose : kIdsSameMove;
    } else {
        id = alt ? kIdsOtherMove : ctrl ? kIdsOtherCopy : kIdsOtherDefault;
    }
    ShowStatusText(LoadResString(id));
}

// The shift runs from the payload's reference point to the snapped cursor: a reference of (2, 3)
// and a cursor at (5, 3) give an offset of (3, 0). When connections are kept, the document's
// copier is drawn with the same offset.
void ModelDropHandler::DrawPreviews() {
    CModelDocImpl* doc = Document();
    CDC* dc = m_view.GetDrawDC();
    if (doc == nullptr || dc == nullptr || m_pasteCopy == nullptr) return;
    const FloatPoint offset{m_previewAt.x - m_pasteHeader.reference.x,
                            m_previewAt.y - m_pasteHeader.reference.y};
    DrawDragImage(*doc, m_view, *dc, *m_pasteCopy, offset);
    if (m_keepConnections && doc->copier != nullptr)
        DrawDragImage(*doc, m_view, *dc, *doc->copier, offset);
    m_previewShown = true;
    // Recorded because m_keepConnections can change before ErasePreviews has to repeat exactly
    // what was drawn.
    m_previewKeep = m_keepConnections;
}

// Repeats the drawing of DrawPreviews with the same offset and copies, which inverts the pixels
// back. A call without a preview on the screen would paint one instead, hence the test of
// m_previewShown.
void ModelDropHandler::ErasePreviews() {
    if (!m_previewShown) return;
    CModelDocImpl* doc = Document();
    CDC* dc = m_view.GetDrawDC();
    m_previewShown = false;
    if (doc == nullptr || dc == nullptr || m_pasteCopy == nullptr) return;
    const FloatPoint offset{m_previewAt.x - m_pasteHeader.reference.x,
                            m_previewAt.y - m_pasteHeader.reference.y};
    DrawDragImage(*doc, m_view, *dc, *m_pasteCopy, offset);
    if (m_previewKeep && doc->copier != nullptr)
        DrawDragImage(*doc, m_view, *dc, *doc->copier, offset);
}

DROPEFFECT ModelDropHandler::OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point) {
    m_rightButton = (keyState & MK_RBUTTON) != 0;
    const CSize zone = DragScrollZoneOf(wnd, point);
    if (zone.cx == 0 && zone.cy == 0) return DROPEFFECT_NONE;
    // The previews are drawn inverted at device positions: they go before
    // the picture moves, and the next move outside the band draws them anew.
    ErasePreviews();
    if (CDC* dc = m_view.GetDrawDC(); dc != nullptr && m_dropMarker->IsShown())
        m_dropMarker->Hide(*dc);
    // Makes the next OnDragOver redraw even at an unchanged client point, which now shows another
    // part of the model.
    m_lastPoint = CPoint(kNoPoint, kNoPoint);
    // Client y grows downwards, the view's "up" shows larger world y.
    const UINT horizontal = zone.cx < 0 ? SB_LINELEFT : zone.cx > 0 ? SB_LINERIGHT : SB_ENDSCROLL;
    const UINT vertical = zone.cy < 0 ? SB_LINEUP : zone.cy > 0 ? SB_LINEDOWN : SB_ENDSCROLL;
    // The horizontal code takes the low byte and the vertical one the next. At the right edge
    // alone, SB_LINERIGHT (1) and SB_ENDSCROLL (8) give 1 + 8 * 256 = 2049, one line right and no
    // vertical step.
    m_view.OnScroll(horizontal | (vertical << 8), 0, true);
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    const bool alt = (keyState & MK_ALT) != 0;
    const DROPEFFECT effect = ctrl             ? DROPEFFECT_COPY
                              : alt            ? DROPEFFECT_MOVE
                              : SameDocument() ? DROPEFFECT_MOVE
                                               : DROPEFFECT_COPY;
    return effect | DROPEFFECT_SCROLL;
}

void ModelDropHandler::ResetDragOver() {
    m_lastKeys = 0;
    m_rightButton = false;
    m_lastPoint = CPoint(kNoPoint, kNoPoint);
}

// For a foreign drag the preview is erased before m_pasteCopy is reset, since erasing draws that
// copy once more. In a view of the dragged document the copy and m_acceptable stay, because
// StartDrag still returns the latter, and the second ErasePreviews does the erasing.
void ModelDropHandler::OnDragLeave(CWnd*) {
    if (!SameDocument()) {
        m_acceptable = false;
        ErasePreviews();
        m_pasteCopy.reset();
    }
    if (CDC* dc = m_view.GetDrawDC(); dc != nullptr && m_dropMarker->IsShown())
        m_dropMarker->Hide(*dc);
    ErasePreviews();
    ResetDragOver();
}

DROPEFFECT ModelDropHandler::OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                                      DROPEFFECT /*dropList*/, CPoint point) {
    const FloatPoint world = m_view.ClientToWorld(point);
    const SnapResult snapped = m_view.SnapToGridOrNode(world.x, world.y);
    m_acceptable =
        data != nullptr && data->IsDataAvailable(GetModelClipboardFormat()) && ReadPasteCopy(data);
    // Kept in a variable because DraggingDocument is cleared before the last use below.
    const bool same = SameDocument();
    // m_pressed is set only in the handler that started the drag, and the limit applies to each
    // axis: after a press at (100, 100), a release at (104, 97) is a click, one at (105, 100) is
    // not.
    const bool nearPress = wnd == &m_view && m_pressed.x != kNoPoint &&
                           std::abs(point.x - m_pressed.x) <= kClickDistance &&
                           std::abs(point.y - m_pressed.y) <= kClickDistance;
    if (m_acceptable && same &&
        (nearPress ||
         m_view.WorldToDevice(snapped.point.x, snapped.point.y) ==
             m_view.WorldToDevice(m_pasteHeader.reference.x, m_pasteHeader.reference.y))) {
        // Dropped onto its own start, or where the pointer slipped to while
        // clicking: the press was a click.
        m_acceptable = false;
    }
    DROPEFFECT effect = DROPEFFECT_NONE;
    if (m_acceptable) {
        // Previews go before the menu opens or the model changes; inverting over altered pixels
        // would no longer remove them.
        ErasePreviews();
        if (CDC* dc = m_view.GetDrawDC(); dc != nullptr && m_dropMarker->IsShown())
            m_dropMarker->Hide(*dc);
        const bool askUser = m_rightButton;
        m_lastKeys = 0;
        m_lastPoint = CPoint(kNoPoint, kNoPoint);
        effect = dropDefault & ~DROPEFFECT_SCROLL;
        if (askUser) {
            // Both move choices give DROPEFFECT_MOVE and differ only in m_keepConnections, which
            // PerformDrop reads. Any other answer than the three choices does nothing, yet
            // m_acceptable stays true, so the press is not taken for a click.
            const UINT choice = m_view.TrackContextMenu(ModelContextMenu::kDrop, point, true);
            m_keepConnections = choice == kDropMenuKeepConnections;
            effect = choice == kDropMenuKeepConnections ? DROPEFFECT_MOVE
                     : choice == kDropMenuMove          ? DROPEFFECT_MOVE
                     : choice == kDropMenuCopy          ? DROPEFFECT_COPY
                                                        : DROPEFFECT_NONE;
        }
        if (effect != DROPEFFECT_NONE) PerformDrop(data, effect, snapped.point);
    }
    // OnDragLeave clears m_acceptable for a foreign drag and consults DraggingDocument, so the
    // flag is saved around it and the document cleared only afterwards. The null then tells the
    // waiting StartDrag to leave its originals alone.
    const bool keepAcceptable = m_acceptable;
    OnDragLeave(wnd);
    m_acceptable = keepAcceptable;
    if (DraggingDocument() == Document()) DraggingDocument() = nullptr;
    m_sameDocument = false;
    if (!same) {
        m_pasteCopy.reset();
        m_acceptable = false;
    }
    return effect;
}

// Everything happens between BeginOperation and EndOperation, so a move that removes and inserts
// is one operation of the document.
void ModelDropHandler::PerformDrop(COleDataObject* data, DROPEFFECT effect, FloatPoint point) {
    CModelDocImpl* doc = Document();
    if (doc == nullptr) return;
    const bool source = SameDocument();
    const EditContext context = m_view.GetEditContext();
    if (source) {
        doc->BeginOperation(std::make_unique<DragOperation>(), context);
    } else {
        doc->BeginOperation(std::make_unique<DropOperation>(), context);
    }
    const double dx = static_cast<double>(point.x) - m_pasteHeader.reference.x;
    const double dy = static_cast<double>(point.y) - m_pasteHeader.reference.y;
    if ((effect & DROPEFFECT_MOVE) != 0 && m_keepConnections && source) {
        // The selection moves in place and keeps its edges to the rest of
        // the model; a move the model cannot take is refused whole (the
        // document says why) and nothing changes.
        EditContext interactive = context;
        doc->TransformSelection(Translation(dx, dy), interactive);
    } else if ((effect & DROPEFFECT_MOVE) != 0 && source) {
        ModelDragMarks(*doc, m_view.GetQuietContext()).Apply();
        InsertPayload(data, point);
    } else {
        // Also taken for a move from another document: this side only inserts, and the StartDrag
        // of the source removes the originals.
        InsertPayload(data, point);
    }
    doc->EndOperation();
}

// Reads the payload from the data object again; m_pasteCopy serves the preview only. Exceptions
// from the insertion end here in a message box, so PerformDrop still reaches EndOperation.
bool ModelDropHandler::InsertPayload(COleDataObject* data, FloatPoint point) {
    CModelDocImpl* doc = Document();
    if (doc == nullptr || data == nullptr) return false;
    const std::optional<ModelPayload> payload = ReadModelPayload(*data);
    if (!payload) return false;
    try {
        ModelClipboard::InsertPayload(*doc, *payload, point, m_view.GetEditContext());
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// Moving the unique_ptr leaves the handler object in place, so the this pointer captured in
// RegisterView stays valid once the view owns it.
void InstallModelDropHandler(CModelView& view) {
    auto handler = std::make_unique<ModelDropHandler>(view);
    handler->RegisterView();
    view.SetDropHandler(std::move(handler));
}

}  // namespace ModelSpace
