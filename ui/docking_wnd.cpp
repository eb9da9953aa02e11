/*
 * Stacks docking frames in one bar: each frame has a caption row, and the expanded frames share
 * the height that remains. The frame list and the caption list run in parallel, and the expanded
 * count must match the frames' flags; Layout turns these into the rectangles that painting and
 * mouse hits use. Adding, removing, expanding or collapsing a frame changes this state first and
 * lays out afterwards. A splitter drag moves an inverted strip and changes the docked width only
 * when it is committed. The side dock variant measures against its document frame instead of the
 * main window.
 */
#include "ui/docking_wnd.h"

#include <algorithm>

#include "platform/document.h"
#include "platform/win/dc.h"
#include "ui/docking_frame.h"
#include "ui/side_dock_bars.h"

namespace {

// The look of the caption strips and borders, in pixels: the frame border
// of a sizable window, and the small caption with its buttons.
constexpr int kFrameBorder = 4;
constexpr int kSmallCaptionHeight = 16;
constexpr int kSmallCaptionButtonWidth = 14;
// The docked width is at most this many widths of "A" in the pane's font
// by default, so a wide main window does not give a pane half the screen.
constexpr int kMaxDefaultCharacters = 40;

// Two 3-pixel grip lines across a caption row.
void DrawGrip(CDC& dc, const CRect& row, int right, bool active) {
    // The buttons leave no room for a grip.
    if (right <= row.left) return;
    const int middle = (row.top + row.bottom) / 2;
    // In a 16-pixel row starting at 0 the middle is 8, so the lines cover rows 4 to 6 and 9 to 11
    // with a gap of two rows.
    for (const int top : {middle - 4, middle + 1}) {
        const CRect line(row.left, top, right, top + 3);
        if (active) {
            dc.FillSolidRect(&line, GetSysColor(COLOR_ACTIVECAPTION));
        } else {
            dc.Draw3dRect(&line, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Caption symbols and buttons.

void DrawCaptionGlyph(CDC& dc, char glyph, const RECT& box, COLORREF ink) {
    const CRect b(box);
    CPen pen(PS_SOLID, 1, ink);
    CBrush brush(ink);
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    const int w = b.Width(), h = b.Height();
    switch (glyph) {
        case 'r':
            // A cross two pixels thick.
            for (int dx = 0; dx < 2; ++dx) {
                // Both strokes advance by the height in x and y, so they run at 45 degrees. LineTo
                // leaves out its end pixel: in a 7-pixel box the first stroke covers 0 to 6, and
                // the opposite one starts at right - 1 to match.
                dc.MoveTo(b.left + dx, b.top);
                dc.LineTo(b.left + dx + h, b.top + h);
                dc.MoveTo(b.right - 1 - dx, b.top);
                dc.LineTo(b.right - 1 - dx - h, b.top + h);
            }
            break;
        case 'u': {
            // In a 7-pixel box the base lies at y = 5 and the tip at (3, 0).
            const POINT up[] = {{b.left, b.top + h * 3 / 4},
                                {b.right - 1, b.top + h * 3 / 4},
                                {b.left + (w - 1) / 2, b.top + h / 4 - 1}};
            dc.Polygon(up, 3);
            break;
        }
        case 't': {
            // In a 7-pixel box the base lies at y = 1 and the tip at (3, 6).
            const POINT down[] = {{b.left, b.top + h / 4},
                                  {b.right - 1, b.top + h / 4},
                                  {b.left + (w - 1) / 2, b.top + h * 3 / 4 + 1}};
            dc.Polygon(down, 3);
            break;
        }
        default:
            break;
    }
    // The pen and brush are locals, so the context must let go of them before they are destroyed.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

// The symbol is stored as the button's one-letter window text, which drawing reads back, so no
// separate field has to be kept in step.
bool CDockingButton::Create(char glyph, CWnd* parent, UINT id, CDockingFrame* owner) {
    m_pOwnerFrame = owner;
    return CButton::Create(std::string(1, glyph), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(),
                           parent, id);
}

// Turns the same button from expand to collapse or back. The id must change with the letter,
// because a click sends whatever id the button has at that moment.
void CDockingButton::SetCommand(UINT id, char glyph) {
    SetDlgCtrlID(static_cast<int>(id));
    SetWindowText(std::string(1, glyph));
    Invalidate();
}

char CDockingButton::GetGlyph() const {
    const std::string text = GetWindowText();
    return text.empty() ? '\0' : text[0];
}

void CDockingButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    const CRect r(item->rcItem);
    const bool pushed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    // Swapping the edge colours makes a pressed button look sunken.
    dc.Draw3dRect(&r, pushed ? dark : light, pushed ? light : dark);
    // The symbol of a 6-point face: 7 pixels square, centred across, its
    // top at y = 2.
    constexpr int kGlyph = 7;
    const int shift = pushed ? 1 : 0;
    // A button 14 pixels wide places the symbol 3 pixels in from the left, or 4 while pressed.
    const int x = r.left + (r.Width() - kGlyph) / 2 + shift;
    const int y = r.top + 2 + shift;
    const std::string text = GetWindowText();
    DrawCaptionGlyph(dc, text.empty() ? '\0' : text[0], CRect(x, y, x + kGlyph, y + kGlyph),
                     GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
}

bool CDockingButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // The click goes to the owning frame rather than to the parent, with a zero notification
        // code and no control handle, so it looks like a menu command. With the owner's window
        // gone the click is swallowed.
        if (m_pOwnerFrame != nullptr && m_pOwnerFrame->m_hWnd != nullptr)
            m_pOwnerFrame->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
        return true;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// CDockingWnd.

CDockingWnd::CDockingWnd()
    : m_cxCaptionButton(kSmallCaptionButtonWidth), m_cyCaption(kSmallCaptionHeight) {}

CDockingWnd::~CDockingWnd() {
    // A floating window's mini-frame must not stay behind empty: it goes
    // now and takes the window with it, without deleting this object again.
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(this)) {
        m_bAutoDelete = false;
        mini->DestroyWindow();
    }
    // A partner must not keep pointing at a destroyed object. After OnDestroy the link is already
    // cut and this does nothing.
    Link(nullptr);
}

bool CDockingWnd::Create(CWnd* owner, DWORD style, UINT id) {
    // The bar style lives in this field and not in the window's own style; DockedSide reads the
    // alignment from it.
    m_dwStyle = style | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
    return CWnd::Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(), owner,
                        id);
}

// Compares addresses without touching the frame, so a pointer to a frame that is already gone can
// be tested too. Null is never a member.
bool CDockingWnd::HasFrame(const CDockingFrame* frame) const {
    return frame != nullptr && std::find(m_frames.begin(), m_frames.end(), frame) != m_frames.end();
}

CDockHost* CDockingWnd::Host() const { return dynamic_cast<CDockHost*>(GetMainWindow()); }

CWnd* CDockingWnd::GetMainWindow() const {
    CWnd* site = GetLayoutOwner();
    // The way through the dock site matters while the bar floats, when its own top-level parent is
    // not the main window.
    return site != nullptr ? site->GetTopLevelParent() : GetTopLevelParent();
}

CWnd* CDockingWnd::GetLayoutOwner() const { return CMiniFrameWnd::DockSiteOf(this); }
CWnd* CDockingWnd::GetTrackerWindow() const { return GetLayoutOwner(); }

// The close box of a mini-frame follows this flag. A mini-frame that appears later gets it from
// the WM_DOCKSTATECHANGED handler.
void CDockingWnd::SetSelfDestroying(bool on) {
    m_bSelfDestroy = on;
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(this)) mini->EnableCloseBox(on);
}

// The amount by which a drag may widen the bar beyond its present width; ClampDrag adds it to the
// docked width.
int CDockingWnd::GetDragRoom() const {
    CWnd* main = GetMainWindow();
    if (main == nullptr) return 0;
    CRect r;
    main->GetWindowRect(&r);
    return r.Width();
}

DWORD CDockingWnd::DockedSide() const {
    // The alignment bits stay set while the bar floats, so floating has to be ruled out before
    // they are read.
    if (IsFloating()) return 0;
    if (m_dwStyle & CBRS_ALIGN_LEFT) return CBRS_ALIGN_LEFT;
    if (m_dwStyle & CBRS_ALIGN_RIGHT) return CBRS_ALIGN_RIGHT;
    return 0;
}

void CDockingWnd::FocusActiveView() {
    if (m_pActive == nullptr) return;
    if (CWnd* view = m_pActive->GetPaneView()) view->SetFocus();
}

// ---- Frames ----

void CDockingWnd::AddFrame(CDockingFrame* frame) {
    // A frame must already be a child of this window, and a second entry for the same frame would
    // upset the expanded count and the layout.
    if (frame == nullptr || HasFrame(frame) || frame->GetParent() != this) return;
    m_frames.insert(m_frames.begin(), frame);
    // A blank rectangle goes in at the same index to keep both lists parallel until Layout fills
    // it.
    m_captions.insert(m_captions.begin(), CRect());
    ActivateFrame(frame);
    // An empty bar takes no room unless a place is held, so the first frame makes the owner give
    // it a width.
    if (m_frames.size() == 1) RecalcOwnerLayout();
    Layout();
}

void CDockingWnd::SetActiveFrame(CDockingFrame* frame) {
    if (!HasFrame(frame)) return;
    CDockingFrame* previous = m_pActive;
    // Set before expanding, because ExpandFrame focuses the view of whichever frame is active.
    m_pActive = frame;
    // A frame that is active already is not reopened here, so a collapsed active frame stays
    // collapsed.
    if (previous != frame) ExpandFrame(frame, true);
    frame->RedrawCaption(previous);
}

void CDockingWnd::ActivateFrame(CDockingFrame* frame) {
    SetActiveFrame(frame);
    // SetActiveFrame ignores a frame that is not in the list; this test keeps such a frame from
    // being activated.
    if (frame != nullptr && m_pActive == frame) frame->Activate();
}

// Opens a frame without making it active; the focus goes to the active frame's view, even when
// nothing had to be opened. Pass false for relayout when the caller lays out afterwards, as
// RemoveFrame does.
void CDockingWnd::ExpandFrame(CDockingFrame* frame, bool relayout) {
    if (!HasFrame(frame)) return;
    if (!frame->m_bExpanded) {
        frame->m_bExpanded = true;
        ++m_nExpanded;
        frame->m_btnToggle.SetCommand(ID_DOCKING_COLLAPSE, 'u');
        if (relayout) Layout();
    }
    FocusActiveView();
}

// Keeps at least one frame open where it can. A sole frame collapses just by force, which
// RemoveFrame uses for a frame about to leave.
void CDockingWnd::CollapseFrame(CDockingFrame* frame, bool force) {
    if (!HasFrame(frame) || !frame->m_bExpanded) return;
    if (m_frames.size() == 1 && !force) return;
    frame->m_bExpanded = false;
    --m_nExpanded;
    frame->m_btnToggle.SetCommand(ID_DOCKING_EXPAND, 't');
    if (m_nExpanded > 0) {
        // The topmost open frame becomes active, whichever was active before. If A and C are open
        // among A, B and C, collapsing A activates C.
        ActivateFrame(FirstExpandedFrame());
        Layout();
        return;
    }
    // Nothing is open any more: the next frame (else the previous one)
    // opens instead.
    const auto it = std::find(m_frames.begin(), m_frames.end(), frame);
    CDockingFrame* neighbour = nullptr;
    // Among A, B and C with one open, collapsing B opens C and collapsing C opens B.
    if (it + 1 != m_frames.end()) {
        neighbour = *(it + 1);
    } else if (it != m_frames.begin()) {
        neighbour = *(it - 1);
    }
    // A sole frame was collapsed by force: the expanded count is now zero, which Layout accepts.
    if (neighbour == nullptr) {
        Layout();
        return;
    }
    ActivateFrame(neighbour);
    // An active frame that was collapsed is not expanded by becoming active
    // again; this one must open.
    ExpandFrame(neighbour, true);
}

CDockingFrame* CDockingWnd::FirstExpandedFrame() const {
    for (CDockingFrame* frame : m_frames)
        if (frame->m_bExpanded) return frame;
    return nullptr;
}

// Takes the frame out of the list without destroying it. A forced collapse first lets a neighbour
// open while the frame's position is still known; only then is it erased.
void CDockingWnd::RemoveFrame(CDockingFrame* frame) {
    if (!HasFrame(frame)) return;
    auto erase = [this, frame] {
        const auto it = std::find(m_frames.begin(), m_frames.end(), frame);
        // The caption goes first, since its index is computed from the iterator that the next
        // erase invalidates.
        m_captions.erase(m_captions.begin() + (it - m_frames.begin()));
        m_frames.erase(it);
        // Keeps the count right when the window is being destroyed, as no collapse ran before.
        if (frame->m_bExpanded) --m_nExpanded;
        frame->m_bExpanded = false;
        if (m_pActive == frame) m_pActive = nullptr;
    };
    if (m_bDestroying) {
        // The whole window goes: nothing to re-arrange.
        erase();
        return;
    }
    CDockHost* host = Host();
    // Noted before the collapse, which may activate a neighbour and so change the host's active
    // frame.
    const bool hostKnewIt = host != nullptr && host->GetActiveDockingFrame() == frame;
    CollapseFrame(frame, true);
    erase();
    if (!m_frames.empty() && m_nExpanded == 0) {
        // Made active first so that ExpandFrame focuses the view of the frame it opens. The layout
        // follows further down.
        m_pActive = m_frames.front();
        ExpandFrame(m_frames.front(), false);
    }
    if (m_frames.empty() && !m_bSelfDestroy && IsFloating()) {
        // A persistent window does not float empty: it docks back where it
        // was last (its alignment stays while it floats), the left side when
        // it never docked at the left or right.
        DockControlBar(this, (m_dwStyle & CBRS_ALIGN_RIGHT) && !(m_dwStyle & CBRS_ALIGN_LEFT)
                                 ? CBRS_ALIGN_RIGHT
                                 : CBRS_ALIGN_LEFT);
    }
    if (m_pActive == nullptr && !m_frames.empty()) m_pActive = FirstExpandedFrame();
    // The host is corrected only if it still points at the leaving frame; with no frame left it
    // gets null.
    if (hostKnewIt && host->GetActiveDockingFrame() == frame)
        host->SetActiveDockingFrame(m_pActive);
    // Layout no longer reaches a frame outside the list, so it would stay visible at its old
    // place.
    frame->ShowWindow(SW_HIDE);
    if (!m_frames.empty()) {
        Layout();
    } else {
        m_pActive = nullptr;
        // Lets the owner take back the room of the empty bar, unless a place is held.
        RecalcOwnerLayout();
        if (host != nullptr) host->RestoreOwnMenu();
    }
}

// Keeps room for a frame that is yet to come: while the count is above zero, CalcDynamicLayout
// gives an empty bar its normal size. Calls nest, and each needs its own ReleaseFramePlace.
void CDockingWnd::HoldFramePlace() {
    ++m_nHeldPlaces;
    // The width a first frame gives, taken as AddFrame takes it.
    if (m_nHeldPlaces == 1 && m_frames.empty()) RecalcOwnerLayout();
}

void CDockingWnd::ReleaseFramePlace() {
    // A release without a matching hold is ignored, so the count cannot go below zero.
    if (m_nHeldPlaces <= 0) return;
    --m_nHeldPlaces;
    // Nothing changes while another hold remains, a frame has arrived, or the window is being
    // destroyed.
    if (m_nHeldPlaces > 0 || !m_frames.empty() || m_bDestroying) return;
    // The last place given up with no frame come: as the last frame's
    // leaving does.
    m_pActive = nullptr;
    RecalcOwnerLayout();
    if (CDockHost* host = Host()) host->RestoreOwnMenu();
}

// Returns false as soon as a document refuses; frames closed before that stay closed.
bool CDockingWnd::CloseAllFrames() {
    // A copy: closing a frame takes it out of the list, and a document may
    // close other frames with it.
    const std::vector<CDockingFrame*> frames = m_frames;
    for (CDockingFrame* frame : frames) {
        if (!HasFrame(frame)) continue;
        CDocument* doc = frame->GetActiveDocument();
        if (doc == nullptr) continue;
        if (!doc->CanCloseFrame(frame)) return false;
        // A document that is not deleted automatically is left alone; its frame is destroyed in
        // the second loop.
        if (!doc->m_bAutoDelete) continue;
        // A document with a view in another frame must survive, so just this frame is closed.
        // Otherwise the document itself is closed.
        bool elsewhere = false;
        for (CView* view : doc->GetViews()) {
            CFrameWnd* other = view->GetParentFrame();
            if (other != nullptr && other != frame) elsewhere = true;
        }
        if (elsewhere) {
            doc->PreCloseFrame(frame);
            frame->DestroyWindow();
        } else {
            doc->OnCloseDocument();
        }
    }
    // Frames without a document (or whose document stays) close with the
    // window's content: nothing asked them to stay.
    for (CDockingFrame* frame : std::vector<CDockingFrame*>(m_frames))
        if (HasFrame(frame)) frame->DestroyWindow();
    // Fetched in advance, because DestroyWindow below may delete this object and no member may be
    // used after it.
    CWnd* owner = GetLayoutOwner();
    if (m_bSelfDestroy) {
        // The window (and with m_bAutoDelete this object) goes now.
        DestroyWindow();
        if (auto* frame = dynamic_cast<CFrameWindow*>(owner)) frame->RecalcLayout();
        return true;
    }
    RecalcOwnerLayout();
    return true;
}

// The mini-frame shows the document's title, or the frame's own text when it has no document. A
// docked bar has no mini-frame and nothing happens.
void CDockingWnd::UpdateFloatingTitle(CDockingFrame* frame) {
    CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(this);
    if (mini == nullptr || frame == nullptr) return;
    CDocument* doc = frame->GetActiveDocument();
    mini->SetWindowText(doc != nullptr ? doc->GetTitle() : frame->GetWindowText());
}

// Links are mutual, so old pairs are dissolved on both sides first. With A linked to B and C to D,
// A.Link(C) leaves A and C paired and B and D alone. Null just unlinks.
void CDockingWnd::Link(CDockingWnd* partner) {
    if (m_pPartner != nullptr && m_pPartner->m_pPartner == this) m_pPartner->m_pPartner = nullptr;
    m_pPartner = nullptr;
    if (partner == nullptr || partner == this) return;
    partner->Link(nullptr);
    m_pPartner = partner;
    partner->m_pPartner = this;
}

CRect CDockingWnd::GetCaptionRect(const CDockingFrame* frame) const {
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i] == frame && i < m_captions.size()) return m_captions[i];
    return CRect();
}

// Computes the splitter and margins from the docked side, then walks down the frames placing
// caption, buttons and frame window. Run it after a change to the frame list, the expanded flags
// or the bar's size.
void CDockingWnd::Layout() {
    if (m_hWnd == nullptr) return;
    CRect client;
    GetClientRect(&client);
    const int border = kFrameBorder;
    switch (DockedSide()) {
        case CBRS_ALIGN_LEFT:
            // The splitter lies on the edge facing the rest of the owner: 5 pixels wide, with a
            // margin of 12 on that side to keep the frames clear of it. Docking at the right
            // mirrors this.
            m_rcSplitter = CRect(client.right - (border + 1), 0, client.right, client.bottom);
            m_rcMargins = CRect(border, border, 3 * border, 2 * border);
            break;
        case CBRS_ALIGN_RIGHT:
            m_rcSplitter = CRect(0, 0, border + 1, client.bottom);
            m_rcMargins = CRect(3 * border, border, border, 2 * border);
            break;
        default:
            // An empty splitter contains no point and StartDrag refuses it, so a floating bar
            // cannot be dragged wider this way.
            m_rcSplitter.SetRectEmpty();
            m_rcMargins = CRect(1, 1, 1, 1);
            break;
    }
    const CRect inner(client.left + m_rcMargins.left, client.top + m_rcMargins.top,
                      client.right - m_rcMargins.right, client.bottom - m_rcMargins.bottom);
    const int count = static_cast<int>(m_frames.size());
    // Each caption row costs 17 pixels with the default caption height. With 300 pixels and three
    // frames, 249 remain; two open frames get 124 each and one pixel stays unused.
    const int freeHeight = std::max(0, inner.Height() - count * (m_cyCaption + 1));
    // No frame expanded (the last one collapsed by force): nothing to share.
    const int share = m_nExpanded > 0 ? freeHeight / m_nExpanded : 0;
    const int buttonWidth = m_cxCaptionButton - m_nCaptionGap;
    // Restores equal length before the loop writes captions by frame index.
    m_captions.resize(m_frames.size());
    int y = inner.top;
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        CDockingFrame* frame = m_frames[i];
        const bool expanded = frame->m_bExpanded;
        if (CWnd* view = frame->GetPaneView()) view->ShowWindow(expanded ? SW_SHOW : SW_HIDE);
        m_captions[i] = CRect(inner.left, y, inner.right, y + m_cyCaption);
        const CRect strip(inner.left, y + m_nCaptionGap, inner.right,
                          y + m_cyCaption - m_nCaptionGap);
        // Buttons are placed from the right: close at the edge, toggle one gap to its left.
        const CRect close(strip.right - buttonWidth, strip.top, strip.right, strip.bottom);
        const CRect toggle(close.left - m_nCaptionGap - buttonWidth, strip.top,
                           close.left - m_nCaptionGap, strip.bottom);
        frame->m_btnClose.MoveWindow(close);
        frame->m_btnToggle.MoveWindow(toggle);
        frame->m_btnClose.EnableWindow(true);
        // A sole frame cannot be collapsed by the user.
        frame->m_btnToggle.EnableWindow(count > 1);
        const int height = expanded ? share : 0;
        // The frame starts one pixel below its caption; a collapsed one keeps its place with
        // height zero.
        frame->MoveWindow(inner.left, y + m_cyCaption + 1, inner.Width(), height);
        y += m_cyCaption + 1 + height;
    }
    // The grips and the splitter are painted by this window, so they must be redrawn at their new
    // places.
    Invalidate();
}

// ---- Sizes ----

CSize CDockingWnd::GetDefaultSize(CWnd* owner) {
    if (owner == nullptr) return {};
    CRect area;
    owner->GetClientRect(&area);
    // A quarter of the owner's width and its full height, before the letter limit below.
    CSize size(area.Width() / 4, area.Height());
    // A held place measures letters as the coming frame's pane will: every
    // context starts with the same font, and a context of no window (a
    // pane's control draws itself, so its context has no store either)
    // costs no store.
    CWnd* pane = m_pActive != nullptr ? m_pActive->GetPaneView() : nullptr;
    if (pane != nullptr || (m_pActive == nullptr && m_nHeldPlaces > 0)) {
        CClientDC dc(pane);
        const int letter = dc.GetTextExtent("A").cx;
        // An owner 1600 pixels wide offers 400; if the letter is 8 pixels wide, the limit of 40
        // letters reduces that to 320.
        if (letter > 0) size.cx = std::min<int>(size.cx, kMaxDefaultCharacters * letter);
    }
    return size;
}

CSize CDockingWnd::CalcFixedLayout(bool, bool) { return GetDefaultSize(GetLayoutOwner()); }

CSize CDockingWnd::CalcDynamicLayout(int length, DWORD mode) {
    // An empty bar with no held place takes no room at all.
    if (m_frames.empty() && m_nHeldPlaces == 0) return {0, 0};
    if (DockedSide() != 0) {
        // The default is used until a width is known; afterwards the remembered one, as set by the
        // splitter, stays.
        if (m_sizeDocked.cx <= 0) m_sizeDocked = GetDefaultSize(GetLayoutOwner());
        m_sizeDocked.cy = std::max(0, length) + 4;
        return m_sizeDocked;
    }
    // Requests for the recent or a docked size must not overwrite the remembered floating size.
    const bool onlyRecent = (mode & (LM_MRUWIDTH | LM_HORZDOCK | LM_VERTDOCK)) != 0;
    if (!onlyRecent && length > 0) {
        // With LM_LENGTHY the length is a height, otherwise a width: 250 changes one side and
        // leaves the other as it was.
        if (mode & LM_LENGTHY) {
            m_sizeFloating.cy = length;
        } else {
            m_sizeFloating.cx = length;
        }
    }
    // The sides are filled in separately, so one that is already known survives.
    if (m_sizeFloating.cx <= 0 || m_sizeFloating.cy <= 0) {
        const CSize fallback = GetDefaultSize(GetLayoutOwner());
        if (m_sizeFloating.cx <= 0) m_sizeFloating.cx = fallback.cx;
        if (m_sizeFloating.cy <= 0) m_sizeFloating.cy = fallback.cy;
    }
    return m_sizeFloating;
}

void CDockingWnd::RecalcOwnerLayout() {
    if (auto* frame = dynamic_cast<CFrameWindow*>(GetLayoutOwner())) frame->RecalcLayout();
}

// ---- The splitter ----

UINT CDockingWnd::HitTest(CPoint client) const {
    return m_rcSplitter.PtInRect(client) ? kHitSplitter : kHitClient;
}

// The strip's place for a proposed width, in the tracker window's coordinates. Going from 200 to
// 230 moves it 30 pixels right when docked at the left, and 30 pixels left when docked at the
// right.
CRect CDockingWnd::TrackerRect(int position) const {
    CRect r = m_rcSplitter;
    const int change = position - m_sizeDocked.cx;
    r.OffsetRect(DockedSide() == CBRS_ALIGN_RIGHT ? -change : change, 0);
    CWnd* target = GetTrackerWindow();
    if (target == nullptr) return r;
    ClientToScreen(&r);
    target->ScreenToClient(&r);
    return r;
}

void CDockingWnd::StartDrag() {
    if (m_bDragging || m_rcSplitter.IsRectEmpty()) return;
    SetCapture();
    // The focus brings Enter and Escape to OnKeyDown during the drag.
    SetFocus();
    Invalidate();
    m_nDragPos = m_sizeDocked.cx;
    m_bDragging = true;
    DrawTracker(TrackerRect(m_nDragPos));
}

// Ends a drag from every way out: with commit the tracked width becomes the docked width, without
// it the old width stays.
void CDockingWnd::EndDrag(bool commit) {
    if (!m_bDragging) return;
    // Cleared before the capture is released, because OnCaptureChanged would otherwise end the
    // drag a second time as cancelled.
    m_bDragging = false;
    if (GetCapture() == this) ReleaseCapture();
    FocusActiveView();
    // Drawing the strip again erases it. This must come before the width is committed, since
    // TrackerRect measures from the docked width.
    DrawTracker(TrackerRect(m_nDragPos));
    if (commit) m_sizeDocked.cx = m_nDragPos;
    RecalcOwnerLayout();
    Layout();
}

void CDockingWnd::ClampDrag(int* position) {
    const int activeWidth = [this] {
        if (m_pActive == nullptr || m_pActive->m_hWnd == nullptr) return 0;
        CRect r;
        m_pActive->GetWindowRect(&r);
        return static_cast<int>(r.Width());
    }();
    // The bar may shrink by no more than the active frame's width. With a docked width of 200, an
    // active frame of 180 and a room of 800, positions run from 20 to 1000.
    const int low = m_sizeDocked.cx - activeWidth;
    const int high = m_sizeDocked.cx + GetDragRoom();
    *position = std::clamp(*position, std::min(low, high), high);
}

void CDockingWnd::DrawTracker(const CRect& rect) {
    CWnd* target = GetTrackerWindow();
    if (target == nullptr || rect.IsRectEmpty()) return;
    CClientDC dc(target);
    CBrush* old = dc.SelectObject(CDC::GetHalftoneBrush());
    // Inverting the same rectangle twice restores the pixels, so the strip must be erased with
    // exactly the position it was drawn at.
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    dc.SelectObject(old);
}

// ---- Messages ----

LRESULT CDockingWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CANCELMODE && m_bDragging) {
        EndDrag(false);
        return 0;
    }
    if (message == WM_DOCKSTATECHANGED) {
        if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(this)) {
            // A persistent window cannot be closed from its mini-frame.
            mini->EnableCloseBox(m_bSelfDestroy);
            UpdateFloatingTitle(m_pActive);
        }
        // Splitter and margins follow where the window is now.
        Layout();
        return 0;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}

bool CDockingWnd::DestroyWindow() {
    // A floating bar goes together with its mini-frame, which would otherwise remain empty.
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(this)) return mini->DestroyWindow();
    return CControlBar::DestroyWindow();
}

void CDockingWnd::OnClose() {
    if (m_bSelfDestroy) CloseAllFrames();
}

void CDockingWnd::OnDestroy() {
    // Set first, so that frames destroyed along with this window leave through the short path of
    // RemoveFrame, without a new layout.
    m_bDestroying = true;
    if (m_bDragging) {
        // EndDrag is not used here because it would focus a view and lay out a window that is
        // going away.
        m_bDragging = false;
        if (GetCapture() == this) ReleaseCapture();
    }
    Link(nullptr);
    CControlBar::OnDestroy();
}

void CDockingWnd::PostNcDestroy() {
    // Nothing may touch the object after this. The destructor clears the flag before destroying a
    // mini-frame to prevent a second delete.
    if (m_bAutoDelete) delete this;
}

void CDockingWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (!m_rcSplitter.IsRectEmpty())
        dc.Draw3dRect(&m_rcSplitter, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // With a single frame there is no other to tell it from, so its grip is not highlighted.
    const bool several = m_frames.size() >= 2;
    for (std::size_t i = 0; i < m_frames.size() && i < m_captions.size(); ++i) {
        CRect toggle;
        // The button's position comes in screen coordinates; the grip must end one gap before it.
        m_frames[i]->m_btnToggle.GetWindowRect(&toggle);
        ScreenToClient(&toggle);
        DrawGrip(dc, m_captions[i], toggle.left - m_nCaptionGap,
                 several && m_frames[i] == m_pActive);
    }
}

void CDockingWnd::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    Layout();
}

void CDockingWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_bDragging && HitTest(point) == kHitSplitter) {
        StartDrag();
        return;
    }
    for (std::size_t i = 0; i < m_frames.size() && i < m_captions.size(); ++i) {
        if (m_captions[i].PtInRect(point)) {
            // Clicking the caption of a frame that is active already does not open it, as
            // SetActiveFrame expands on a change alone.
            ActivateFrame(m_frames[i]);
            return;
        }
    }
    CControlBar::OnLButtonDown(flags, point);
}

void CDockingWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bDragging) {
        EndDrag(true);
        return;
    }
    CControlBar::OnLButtonUp(flags, point);
}

void CDockingWnd::OnRButtonDown(UINT flags, CPoint point) {
    if (m_bDragging) {
        EndDrag(false);
        return;
    }
    CControlBar::OnRButtonDown(flags, point);
}

void CDockingWnd::OnMouseMove(UINT flags, CPoint point) {
    if (!m_bDragging) {
        CControlBar::OnMouseMove(flags, point);
        return;
    }
    // The capture was lost without notice, so the drag is dropped and the old width kept.
    if (GetCapture() != this) {
        EndDrag(false);
        return;
    }
    // The strip's inner edge follows the mouse.
    int position = DockedSide() == CBRS_ALIGN_RIGHT
                       ? m_sizeDocked.cx - point.x + 1
                       : m_rcSplitter.right + point.x - m_rcSplitter.left + 1;
    // Docked at the right with width 200, a mouse at x = -30 asks for 231; docked at the left with
    // the 5-pixel strip, x = 230 asks for 236. The limits are applied after that.
    ClampDrag(&position);
    if (position == m_nDragPos) return;
    // The old strip must be erased before the position changes, or it would stay on the screen.
    DrawTracker(TrackerRect(m_nDragPos));
    m_nDragPos = position;
    DrawTracker(TrackerRect(m_nDragPos));
}

void CDockingWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_bDragging && (key == VK_RETURN || key == VK_ESCAPE)) {
        EndDrag(key == VK_RETURN);
        return;
    }
    CControlBar::OnKeyDown(key, repeat, flags);
}

void CDockingWnd::OnCaptureChanged(CWnd* wnd) {
    // Another window took the capture, which cancels the drag. A normal end has cleared the flag
    // already and passes by.
    if (m_bDragging && wnd != this) EndDrag(false);
    CControlBar::OnCaptureChanged(wnd);
}

// ---------------------------------------------------------------------------
// CDockingWndChild.

CFrameWindow* CDockingWndChild::GetDockSite() const {
    return dynamic_cast<CFrameWindow*>(CMiniFrameWnd::DockSiteOf(this));
}

// Layout and the tracking strip both stay within the document frame, not the main window.
CWnd* CDockingWndChild::GetLayoutOwner() const { return GetDockSite(); }
CWnd* CDockingWndChild::GetTrackerWindow() const { return GetDockSite(); }

// Limited by the client width of the document frame; zero without one, so the bar cannot be
// widened.
int CDockingWndChild::GetDragRoom() const {
    CFrameWindow* site = GetDockSite();
    if (site == nullptr) return 0;
    CRect r;
    site->GetClientRect(&r);
    return r.Width();
}

// The argument is ignored in favour of the dock site. A preferred width above zero from the active
// pane's view replaces the computed width, including its letter limit.
CSize CDockingWndChild::GetDefaultSize(CWnd*) {
    CSize size = CDockingWnd::GetDefaultSize(GetDockSite());
    if (m_pActive != nullptr) {
        if (auto* view = dynamic_cast<CPreferredWidthView*>(m_pActive->GetPaneView())) {
            const int width = view->GetPreferredWidth();
            if (width > 0) size.cx = width;
        }
    }
    return size;
}

void CDockingWndChild::RemoveFrame(CDockingFrame* frame) {
    // Asked beforehand, since the frame is out of the list after the base call. The side bars are
    // told last, when this bar has settled.
    const bool had = HasFrame(frame);
    CDockingWnd::RemoveFrame(frame);
    if (had && m_pSideBars != nullptr) m_pSideBars->OnPaneRemoved(frame);
}

void CDockingWndChild::RecalcOwnerLayout() {
    if (CFrameWindow* site = GetDockSite()) site->RecalcLayout();
}

void CDockingWndChild::OnDestroy() {
    if (m_pSideBars != nullptr) m_pSideBars->OnSideDestroyed(this);
    // Cleared so that panes removed later in the destruction find no side bars to notify.
    m_pSideBars = nullptr;
    CDockingWnd::OnDestroy();
}
