/*
 * Gives circuit windows their shared ground: the selection, hit tests, conversion between world
 * and client points, drawing, tool tips and zoom mode. The selection is a set of element indices
 * kept by the view, and each use looks them up in the document again, because a slot may have
 * become empty. WindowProc offers a message to the active tracker first, then handles the zoom
 * press, cursor and tip, and leaves the rest to CFloatView. Derived views supply colours, tip
 * texts and cursors through the virtual methods.
 */
#include "circuit/views/common_circuit_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "circuit/circuit_doc.h"
#include "circuit/circuit_element.h"
#include "circuit/views/circuit_drawing.h"
#include "circuit/views/circuit_trackers.h"
#include "platform/win/dc.h"
#include "platform/win/wnd.h"
#include "ui/view_palette.h"

namespace {

// The longest tool tip (characters).
constexpr int kMaxTipCharacters = 80;
// Pixels around an element's bounds that its pin markers and pens reach.
constexpr int kRepaintMargin = 5;

// Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2; NaN and infinity give 0. The limit is
// applied in double because float cannot hold 2147483647 exactly, and casting a value out of range
// is undefined. 1e12 thus becomes 2147483647.
std::int32_t CutToInt(float v) {
    if (!std::isfinite(v)) return 0;
    const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::clamp(std::trunc(static_cast<double>(v)), -limit, limit));
}

CircuitPoint CutToPoint(FloatPoint w) { return {CutToInt(w.x), CutToInt(w.y)}; }

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int count) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // before a leading byte and never splits a character. With "aéb" and count 2, the cut
        // comes at the b, after three bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}

}  // namespace

CCommonCircuitView::CCommonCircuitView() : CFloatView(0.1, 0.9, kIsotropic, true) {}

CCommonCircuitView::~CCommonCircuitView() = default;

// ---------------------------------------------------------------------------
// What the derived views decide

CCircuitDoc* CCommonCircuitView::GetCircuitDoc() const {
    // Null when the view has no document or one of another class, so callers must test the result.
    return dynamic_cast<CCircuitDoc*>(GetDocument());
}

void CCommonCircuitView::SetSelectionColours(CDC& /*dc*/, bool /*selected*/) {}

bool CCommonCircuitView::MayShowToolTip(std::int32_t, const CCircElement&) const { return true; }

// With no text from here, a view shows no tips until it overrides this method, although
// MayShowToolTip allows them.
bool CCommonCircuitView::GetToolTipText(std::string&, std::int32_t, const CCircElement&) const {
    return false;
}

int CCommonCircuitView::BlockLabelStatus(const CCircDevice& device) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    return doc != nullptr ? doc->GetBlockLabelStatus(device) : 0;
}

// ---------------------------------------------------------------------------
// Mode

void CCommonCircuitView::SetMouseMode(int mode) {
    m_mouseMode = mode;
    // The mode may be set before the window exists. With a window, the cursor is refreshed at
    // once, as otherwise it would show the old mode until the mouse moves.
    if (m_hWnd == nullptr) return;
    CPoint cursor = GetCursorPos();
    ScreenToClient(&cursor);
    UpdateCursor(cursor);
}

// ---------------------------------------------------------------------------
// Selection

std::int32_t CCommonCircuitView::CountSelected() const {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return 0;
    // Counts the indices that still lead to an element; the size of the set could be larger.
    return static_cast<std::int32_t>(
        std::count_if(m_selection.begin(), m_selection.end(),
                      [doc](std::int32_t i) { return doc->GetElement(i) != nullptr; }));
}

void CCommonCircuitView::SetSelection(const CircuitSelection& selection) {
    const CCircuitDoc* doc = GetCircuitDoc();
    const auto repaint = [this, doc](const CircuitSelection& set) {
        if (doc == nullptr) return;
        for (std::int32_t i : set)
            if (const CCircElement* e = doc->GetElement(i)) InvalidateElement(*e);
    };
    // The old selection is invalidated before it is overwritten, the new one after, so both those
    // losing and those gaining the mark are redrawn. Listeners are not told; callers that need it
    // call OnSelectionChanged themselves.
    repaint(m_selection);
    m_selection = selection;
    repaint(m_selection);
}

void CCommonCircuitView::ClearSelection() { SetSelection({}); }

// Like Deselect, it repaints but does not call OnSelectionChanged, so that a loop over many
// elements can report once at its end.
void CCommonCircuitView::AddToSelection(std::int32_t index) {
    m_selection.insert(index);
    if (const CCircuitDoc* doc = GetCircuitDoc())
        if (const CCircElement* e = doc->GetElement(index)) InvalidateElement(*e);
}

void CCommonCircuitView::Deselect(std::int32_t index) {
    m_selection.erase(index);
    if (const CCircuitDoc* doc = GetCircuitDoc())
        if (const CCircElement* e = doc->GetElement(index)) InvalidateElement(*e);
}

void CCommonCircuitView::InvalidateElement(const CCircElement& element) {
    // Without a window there is nothing to repaint, and without a height the client y cannot be
    // worked out.
    if (m_hWnd == nullptr || m_cy <= 0) return;
    CRect r = WorldRectToClient(element.GetBounds());
    // Bounds from 10 to 30 pixels are repainted from 5 to 35; a smaller area could leave traces of
    // markers behind.
    r.InflateRect(kRepaintMargin, kRepaintMargin);
    InvalidateRect(&r, true);
}

void CCommonCircuitView::SelectAtPoint(int flags, FloatPoint world) {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return;
    const CircuitPoint p = CutToPoint(world);
    const bool toggle = (flags & kCircuitModControl) != 0;
    // Clearing comes before the search, so a plain click on nothing empties the selection.
    if (!toggle) ClearSelection();
    for (const auto& e : doc->GetElements()) {
        if (!e || !e->HitTest(p)) continue;
        // Takes all elements under the point, not just the first. With Control each flips on its
        // own: where a selected and an unselected one overlap, they swap.
        if (toggle && IsSelected(e->index))
            Deselect(e->index);
        else
            AddToSelection(e->index);
    }
    OnSelectionChanged();
}

void CCommonCircuitView::SelectInRect(int flags, const FloatRect& world) {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return;
    if ((flags & kCircuitModControl) == 0) ClearSelection();
    FloatRect r = world;
    // The band may be drawn in any direction; the comparisons below need its lower edges in x0 and
    // y0.
    r.Normalize();
    const auto inside = [&r](CircuitPoint p) {
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
        return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
    };
    // Both pins must lie in the band, edges included: with a band from 0 to 10, a wire from 2 to
    // 12 stays out. Control only keeps the former selection here; unlike a click, it does not
    // toggle.
    for (const auto& e : doc->GetElements())
        if (e && inside(e->GetPin(0)) && inside(e->GetPin(1))) AddToSelection(e->index);
    OnSelectionChanged();
}

// ---------------------------------------------------------------------------
// Hit tests

std::int32_t CCommonCircuitView::HitTestElement(CircuitPoint p) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return -1;
    // Where elements overlap, the first in the document's order wins.
    for (const auto& e : doc->GetElements())
        if (e && e->HitTest(p)) return e->index;
    return -1;
}

std::int32_t CCommonCircuitView::HitTestDevice(CircuitPoint p) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return -1;
    // Asks for the body and not the whole element, so a press can hit a device in HitTestElement
    // and still miss it here.
    for (const auto& e : doc->GetElements())
        if (e && e->IsDevice() && static_cast<const CCircDevice&>(*e).HitBody(p)) return e->index;
    return -1;
}

int CCommonCircuitView::HitTestWireEnd(FloatPoint world) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return -1;
    const CircuitPoint p = CutToPoint(world);
    for (const auto& e : doc->GetElements()) {
        if (!e || e->IsDevice()) continue;
        // The answer is the number of the wire's end, not an element index, and devices are passed
        // over.
        const int end = e->HitPin(p);
        if (end >= 0) return end;
    }
    return -1;
}

bool CCommonCircuitView::HitTestSelected(FloatPoint world) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return false;
    const CircuitPoint p = CutToPoint(world);
    // Looks only at selected elements, so one lying under an unselected neighbour still counts as
    // hit.
    for (std::int32_t i : m_selection)
        if (const CCircElement* e = doc->GetElement(i); e != nullptr && e->HitTest(p)) return true;
    return false;
}

std::int32_t CCommonCircuitView::FindNodeAt(FloatPoint world) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    return doc != nullptr ? doc->FindNodeAt(CutToPoint(world)) : -1;
}

// ---------------------------------------------------------------------------
// Coordinates

CircuitPoint CCommonCircuitView::ClientToWorldInt(CPoint client) const {
    return CutToPoint(ClientToWorld(client));
}

FloatRect CCommonCircuitView::ClientRectToWorld(const RECT& client) const {
    const FloatPoint a = ClientToWorld(CPoint(client.left, client.top));
    const FloatPoint b = ClientToWorld(CPoint(client.right, client.bottom));
    FloatRect r{a.x, a.y, b.x, b.y};
    // The vertical axis turns over between client and world, so the top corner need not have the
    // smaller y.
    r.Normalize();
    return r;
}

FloatPoint CCommonCircuitView::DeviceSizeToWorld(int width, int height) const {
    // Converts two points and takes their distance, which drops the world's offset; a single
    // converted point would contain it. The sizes are positive whichever way an axis runs.
    const FloatPoint a = DeviceToWorld(0, 0);
    const FloatPoint b = DeviceToWorld(width, height);
    return {std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

CPoint CCommonCircuitView::WorldToClient(FloatPoint world) const {
    const CPoint d = WorldToDevice(world.x, world.y);
    // Device rows count from the bottom, client rows from the top. In a client 200 high, device
    // row 0 is client row 199, and row 199 is client row 0.
    return CPoint(d.x, m_cy - 1 - d.y);
}

CRect CCommonCircuitView::WorldRectToClient(const FloatRect& world) const {
    const CRect d = WorldRectToDevice(world);
    const int y0 = m_cy - 1 - d.top, y1 = m_cy - 1 - d.bottom;
    // Turning y over exchanges top and bottom, so the edges are put in order again for InflateRect
    // and InvalidateRect.
    return CRect(std::min(d.left, d.right), std::min(y0, y1), std::max(d.left, d.right),
                 std::max(y0, y1));
}

// ---------------------------------------------------------------------------
// Drawing

void CCommonCircuitView::CreateElementFont(CFont& font) const {
    ::CreateElementFont(font, ScaleX());
}

void CCommonCircuitView::FillBackground(CDC& dc) {
    CRect clip;
    // Paints only the part to be redrawn, with one unit to spare on each side.
    dc.GetClipBox(&clip);
    clip.NormalizeRect();
    clip.InflateRect(1, 1);
    dc.FillSolidRect(&clip, CurrentPalette().m_background);
}

void CCommonCircuitView::DrawElements(CDC& dc) {
    CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr) return;
    // Drawing changes pens, brushes and text colours in the DC; restoring the saved state takes
    // them out again. The caller must have selected the element font already.
    const int saved = dc.SaveDC();
    CircuitDCPainter painter(*this, dc);
    for (const auto& e : doc->GetElements()) {
        if (!e) continue;
        // Texts are laid out against this very DC before the element is drawn, since their sizes
        // depend on its font and may differ between screen and printer.
        e->LayoutTexts(&painter);
        e->Draw(painter, IsSelected(e->index));
    }
    dc.RestoreDC(saved);
}

CircuitSize CCommonCircuitView::TextSizeInWorld(const std::string& text) const {
    CDC* dc = GetDrawDC();
    // Without a DC the size is estimated at 8 by 16 for each character, so "R12" counts as 24 by
    // 16.
    if (dc == nullptr) return {8 * CountCharacters(text), 16};
    return CircuitDCPainter(*this, *dc).TextSizeInWorld(text);
}

void CCommonCircuitView::OnDraw(CDC* dc) {
    if (dc == nullptr || GetCircuitDoc() == nullptr) return;
    FillBackground(*dc);
    CFont font;
    CreateElementFont(font);
    CFont* old = dc->SelectObject(&font);
    DrawElements(*dc);
    dc->SelectObject(old);
}

// ---------------------------------------------------------------------------
// Tool tips

std::string CCommonCircuitView::ToolTipAt(CPoint client) const {
    const std::int32_t index = HitTestElement(ClientToWorldInt(client));
    // Tool ids are element indices plus one, which leaves 0 free; ToolTipForTool takes the one off
    // again.
    return index < 0 ? std::string() : ToolTipForTool(index + 1);
}

std::string CCommonCircuitView::ToolTipForTool(std::int32_t id) const {
    const CCircuitDoc* doc = GetCircuitDoc();
    if (doc == nullptr || id < 1 || id > doc->GetSlotCount()) return {};
    const CCircElement* e = doc->GetElement(id - 1);
    if (e == nullptr || !MayShowToolTip(id - 1, *e)) return {};
    std::string text;
    if (!GetToolTipText(text, id - 1, *e)) return {};
    return FirstCharacters(text, kMaxTipCharacters);
}

void CCommonCircuitView::UpdateToolTip(CPoint client) {
    const std::string tip = ToolTipAt(client);
    // Runs on each mouse move, so the tip is set only when its text changes. Leaving an element
    // gives an empty text, which counts as a change.
    if (tip == m_shownTip) return;
    m_shownTip = tip;
    SetToolTip(tip);
}

// ---------------------------------------------------------------------------
// Zoom

bool CCommonCircuitView::OnZoomPress(CPoint client) {
    if (m_mouseMode != CircuitMouseMode::kZoom) return false;
    SetFocus();
    CRubberBandTracker band(*this, client);
    // An abandoned band still answers true: the press belonged to zoom mode and must not be
    // handled further.
    if (!band.Track()) return true;
    // The band answers in world coordinates, while the zoom step expects a device rectangle in
    // normal order.
    CRect device = WorldRectToDevice(band.GetRect());
    device.NormalizeRect();
    OnRubberBandDone(ViewCommand::kZoom, device);
    return true;
}

void CCommonCircuitView::OnZoomCommand(UINT id) {
    const auto leaveZoom = [this] {
        if (m_mouseMode == CircuitMouseMode::kZoom) SetMouseMode(m_savedMode);
    };
    switch (id) {
        case ViewCommand::kZoom:
            if (m_mouseMode == CircuitMouseMode::kZoom) {
                SetMouseMode(m_savedMode);
            } else {
                // Saved only on entering; saving again inside zoom mode would make zoom the mode
                // to return to, with no way out.
                m_savedMode = m_mouseMode;
                SetMouseMode(CircuitMouseMode::kZoom);
            }
            return;
        case ViewCommand::kZoomBack:
            leaveZoom();
            OnRubberBandDone(ViewCommand::kZoomBack, CRect());
            return;
        case ViewCommand::kZoomFitCircuit:
            leaveZoom();
            ZoomToFit();
            return;
        case ViewCommand::kZoomIn: {
            CRect visible = GetVisibleDeviceRect();
            visible.NormalizeRect();
            const CPoint c = visible.CenterPoint();
            // Zooms in through the same path as a drawn band, with a rectangle of no size at the
            // middle of the visible part: for 0 to 400 by 0 to 300 that is the point 200, 150. The
            // mouse mode stays as it is.
            OnRubberBandDone(ViewCommand::kZoom, CRect(c.x, c.y, c.x, c.y));
            return;
        }
        default:
            return;
    }
}

void CCommonCircuitView::UpdateCursor(CPoint /*client*/) {
    if (m_mouseMode == CircuitMouseMode::kZoom)
        SetWindowCursor(CursorFromResource(kCircuitZoomCursor));
}

// ---------------------------------------------------------------------------
// Framework

void CCommonCircuitView::OnInitialUpdate() {
    CFloatView::OnInitialUpdate();
    if (CCircuitDoc* doc = GetCircuitDoc()) {
        // The device texts are measured through this view first, and the nodes rebuilt, before the
        // extent is read and handed to the document.
        for (const auto& e : doc->GetElements())
            if (e && e->IsDevice()) e->LayoutTexts(this);
        doc->RebuildNodes();
        const FloatRect extent = doc->GetExtent();
        doc->SetViewParameters(extent.x0, extent.y0, extent.x1, extent.y1);
    }
    ZoomToFit();
    // The window may have no real size yet, and a fit to it would be useless; the flag lets OnSize
    // repeat it.
    m_fitWhenSized = ClientWidth() <= 2 || ClientHeight() <= 2;
}

void CCommonCircuitView::OnSize(UINT type, int cx, int cy) {
    CFloatView::OnSize(type, cx, cy);
    if (m_fitWhenSized && cx > 2 && cy > 2) {
        // Cleared first so that the fit is made once; later size changes do not repeat it.
        m_fitWhenSized = false;
        ZoomToFit();
    }
}

FloatRect CCommonCircuitView::GetDocumentExtent() const {
    if (const CCircuitDoc* doc = GetCircuitDoc()) return doc->GetExtent();
    return CFloatView::GetDocumentExtent();
}

bool CCommonCircuitView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const bool zoom = id == ViewCommand::kZoom || id == ViewCommand::kZoomBack ||
                      id == ViewCommand::kZoomFitCircuit || id == ViewCommand::kZoomIn;
    if (zoom && code == -1) {
        // A state request counts as handled even when no CCmdUI comes with it.
        if (auto* ui = static_cast<CCmdUI*>(extra)) {
            ui->Enable(true);
            if (id == ViewCommand::kZoom)
                ui->SetCheck(m_mouseMode == CircuitMouseMode::kZoom ? 1 : 0);
        }
        return true;
    }
    if (zoom && code == 0) {
        OnZoomCommand(id);
        return true;
    }
    return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
}

LRESULT CCommonCircuitView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Must come first: what the tracker takes never reaches the zoom, cursor or tip code below.
    if (m_pTracker != nullptr && m_pTracker->OnTrackMessage(message, wParam, lParam)) return 0;
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_LBUTTONDOWN:
            if (OnZoomPress(point)) return 0;
            break;
        case WM_MOUSEMOVE:
            if (m_pTracker == nullptr) {
                UpdateCursor(point);
                UpdateToolTip(point);
            }
            break;
        case WM_SETCURSOR:
            // Here lParam holds a hit-test code and not a position, so the pointer is asked for.
            // Returning 1 keeps Windows from putting the window class's cursor back; outside the
            // client area the default handling stays.
            if (LOWORD(lParam) == HTCLIENT && m_pTracker == nullptr) {
                CPoint cursor = GetCursorPos();
                ScreenToClient(&cursor);
                UpdateCursor(cursor);
                return 1;
            }
            break;
        case WM_CHAR:
            // Escape leaves zoom mode for the mode that was active before it; in other modes the
            // key goes on to CFloatView.
            if (wParam == VK_ESCAPE && m_mouseMode == CircuitMouseMode::kZoom) {
                SetMouseMode(m_savedMode);
                return 0;
            }
            break;
        default:
            break;
    }
    return CFloatView::WindowProc(message, wParam, lParam);
}
