/*
 * Arranges docked bars around a central pane and carries commands, prompts and focus between
 * frames, views, documents and bars. A size change leads to RecalcLayout, which asks the bars for
 * their sizes and moves them and the pane. A command goes from the frame to its active view, then
 * to that view's document, then to the frame's own handlers. Bars and menus send their prompts to
 * the frame, which writes them to the nearest status bar. The active view pointer ties these paths
 * together: SetActiveView sets it, and a view that gains the focus updates it.
 */
#include "platform/win/frame_window.h"

#include <algorithm>
#include <vector>

#include "platform/document.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/splitter.h"
#include "platform/win/status_bar.h"

// ---------------------------------------------------------------------------
// CControlBar.

CSize CControlBar::CalcFixedLayout(bool, bool) {
    // The default is the size the bar has now, whatever the arguments; a bar with a preferred size
    // overrides this.
    CRect r;
    GetClientRect(&r);
    return r.Size();
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
    // The offered length is dropped here, so a bar that wraps its contents to fit has to override
    // this method.
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

void CControlBar::OnUpdateCmdUI(CFrameWindow*, bool) {}

CFrameWindow* CControlBar::GetCommandTarget() const {
    if (auto* owner = dynamic_cast<CFrameWindow*>(GetOwner())) return owner;
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWindow*>(w)) return frame;
    return nullptr;
}

bool CControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) {
        // The base class handles the pointer message first and its answer is returned; the prompt
        // is only a side effect.
        const bool handled = CWnd::OnWndMsg(message, wParam, lParam, result);
        if (m_dwStyle & CBRS_FLYBY)
            ShowFlyBy(message == WM_MOUSEMOVE
                          ? CommandAtPoint(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
                          : 0);
        return handled;
    }
    if (message != WM_IDLEUPDATECMDUI) return CWnd::OnWndMsg(message, wParam, lParam, result);
    // Hidden bars are brought up to date when they show.
    if (IsWindowVisible()) OnUpdateCmdUI(GetCommandTarget(), wParam != 0);
    *result = 0;
    return true;
}

void CControlBar::ShowFlyBy(UINT id) {
    // Pointer moves arrive in streams, so a message goes out only when the command under the
    // pointer changes. Without this test each move would load the string and repaint the status
    // bar again.
    if (id == m_nFlyBy) return;
    m_nFlyBy = id;
    if (CFrameWindow* frame = GetCommandTarget())
        frame->SendMessage(WM_SETMESSAGESTRING, id != 0 ? id : AFX_IDS_IDLEMESSAGE);
}

// ---------------------------------------------------------------------------
// CFrameWindow.

bool CFrameWindow::DestroyWindow() { return CWnd::DestroyWindow(); }

void CFrameWindow::InitialUpdateFrame(CDocument*, bool makeVisible) {
    // Every view of the frame, also the panes of a splitter, gets its first
    // update, then the layout.
    std::vector<CViewWindow*> views;
    // The views are gathered before the first is updated, so the walk over the child windows does
    // not depend on what OnInitialUpdate does to them.
    for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        if (auto* view = dynamic_cast<CViewWindow*>(w)) {
            views.push_back(view);
        } else if (auto* splitter = dynamic_cast<CSplitterWnd*>(w)) {
            for (int r = 0; r < splitter->GetRowCount(); ++r)
                for (int c = 0; c < splitter->GetColumnCount(); ++c)
                    if (auto* pane = dynamic_cast<CViewWindow*>(splitter->GetPane(r, c)))
                        views.push_back(pane);
        }
    }
    // An active view chosen earlier is kept. Otherwise the first one found is set before the
    // updates run, so that they can already ask the frame for its active view and document.
    if (m_pActiveView == nullptr && !views.empty()) SetActiveView(views.front());
    for (CViewWindow* view : views) view->OnInitialUpdate();
    RecalcLayout();
    if (makeVisible) ActivateFrame();
}

void CFrameWindow::ActivateFrame(int cmdShow) { ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow); }

void CFrameWindow::SetActiveView(CView* view) {
    auto* window = dynamic_cast<CViewWindow*>(view);
    // The pointer is stored before the focus moves: SetFocus leads to CViewWindow::OnSetFocus,
    // which calls back here unless it finds itself already active. A null view, or one that is not
    // a CViewWindow, leaves the frame with no active view.
    m_pActiveView = window;
    // A hidden frame's view takes the focus when the frame is shown and
    // activated; taking it now would activate the hidden frame.
    if (window != nullptr && window->m_hWnd != nullptr && IsWindowVisible() && GetFocus() != window)
        window->SetFocus();
}

CDocument* CFrameWindow::GetActiveDocument() const {
    return m_pActiveView != nullptr ? m_pActiveView->GetDocument() : nullptr;
}

bool CFrameWindow::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void*) {
    // Stored before the window is created, so that handlers running during creation can read it.
    m_nIDResource = resourceId;
    std::string title = LoadResString(resourceId);
    const auto newline = title.find('\n');
    if (newline != std::string::npos) title.resize(newline);
    if (!CreateEx(0, kCustomWindowClass, title, style, CRect(0, 0, 400, 300), parent,
                  (style & WS_CHILD) ? resourceId : 0))
        return false;
    // A click on the frame's own parts (its edges, the space around its
    // bars) leaves the keys where they were; its view takes them when the
    // frame activates.
    if (m_hWnd != nullptr && (style & WS_CHILD) == 0) SetFocusOnClick(false);
    return m_hWnd != nullptr;
}

// Works in passes: group the bars into rows, wrap rows that are too long, narrow the side rows in
// favour of the pane, then place the rows one by one. `free` is the area not yet taken; it keeps
// its full size until the placing pass.
void CFrameWindow::RecalcLayout(bool) {
    if (m_hWnd == nullptr) return;
    CRect free;
    GetClientRect(&free);
    CWnd* pane = nullptr;
    // The bars of each edge in child order, grouped into rows: a bar docked
    // beside the one before it at the same edge joins its row.
    struct Row {
        DWORD align = 0;
        std::vector<CControlBar*> bars;
    };
    std::vector<Row> rows;
    for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        if (w->GetDlgCtrlID() == static_cast<int>(AFX_IDW_PANE_FIRST)) pane = w;
        auto* bar = dynamic_cast<CControlBar*>(w);
        // A bar counts when it is meant to be shown, also while the frame
        // itself is still hidden.
        if (bar == nullptr || bar->IsFloating() || (bar->GetStyle() & WS_VISIBLE) == 0) continue;
        const DWORD align = bar->GetBarStyle() & CBRS_ALIGN_ANY;
        if (align == 0) continue;
        // Only the latest row can be joined. With bars in the order top, left, top, the third
        // starts a new row even when it is marked as docked beside.
        if (bar->IsDockedBeside() && !rows.empty() && rows.back().align == align)
            rows.back().bars.push_back(bar);
        else
            rows.push_back({align, {bar}});
    }
    // Bars that share a row but do not fit in it wrap to a row of their own
    // after it, rather than one of them being squeezed to nothing: each
    // bar keeps at least its own length while the row has room for it.
    std::vector<Row> fitted;
    for (const Row& row : rows) {
        const bool vertical = (row.align & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0;
        const int length = vertical ? free.Height() : free.Width();
        int used = 0;
        for (CControlBar* bar : row.bars) {
            const CSize size = bar->CalcFixedLayout(false, !vertical);
            const int own = vertical ? size.cy : size.cx;
            // With an edge of 500 and bars of 200, 250 and 100, the first two use 450 and the
            // third would reach 550, so it starts a new row. A bar longer than the edge still gets
            // a row, since nothing is used before it.
            if (used > 0 && used + own > length) {
                fitted.push_back({row.align, {}});
                used = 0;
            } else if (used == 0) {
                fitted.push_back({row.align, {}});
            }
            fitted.back().bars.push_back(bar);
            used += own;
        }
    }
    // The row's thickness is its thickest bar's; each bar but the last
    // takes its own length.
    const auto measure = [](const Row& row, int length, std::vector<int>* lengths) {
        const bool vertical = (row.align & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0;
        int thickness = 0;
        for (CControlBar* bar : row.bars) {
            const bool alone = row.bars.size() == 1;
            // A bar alone in its row is offered the whole length and may adapt its thickness to
            // it; bars sharing a row are measured at their fixed size.
            const CSize size = alone ? bar->CalcDynamicLayout(
                                           length, vertical ? LM_VERTDOCK : LM_HORZ | LM_HORZDOCK)
                                     : bar->CalcFixedLayout(false, !vertical);
            thickness = std::max<int>(thickness, vertical ? size.cx : size.cy);
            if (lengths != nullptr) lengths->push_back(vertical ? size.cy : size.cx);
        }
        return thickness;
    };
    // The side rows' widths, narrowed where the pane needs the room.
    std::vector<int> sideWidths(fitted.size(), -1);
    {
        int wanted = 0;
        int floors = 0;
        for (std::size_t r = 0; r < fitted.size(); ++r) {
            // Rows at the top and bottom keep the -1, which marks them as not taking part in the
            // narrowing.
            if ((fitted[r].align & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) == 0) continue;
            sideWidths[r] = measure(fitted[r], free.Height(), nullptr);
            wanted += sideWidths[r];
            floors += std::min(sideWidths[r], kMinSideBarWidth);
        }
        const int room = free.Width() - free.Width() * kMinPaneShare / 100;
        // The side rows may use what the pane's share leaves, but are not pushed below their
        // floors. At a width of 400 the room is 200; two rows with floors of 120 still get 240,
        // and the pane 160.
        const int target = std::max(room, floors);
        if (wanted > target && wanted > floors) {
            // Each row gives up the same share of what it has above its floor.
            const long long give = wanted - target, above = wanted - floors;
            for (int& width : sideWidths) {
                if (width < 0) continue;
                const int floor = std::min(width, kMinSideBarWidth);
                width -= static_cast<int>((width - floor) * give / above);
            }
        }
    }
    // Each row cuts its strip off `free`, so earlier rows span the full edge and later ones fit
    // between them. Changing the row order changes who owns the corners.
    for (std::size_t r = 0; r < fitted.size(); ++r) {
        const Row& row = fitted[r];
        const bool vertical = (row.align & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0;
        const int length = vertical ? free.Height() : free.Width();
        std::vector<int> lengths;
        // Measured again because earlier rows may have shortened this edge, which can change a
        // lone bar's thickness. The limits that follow apply the narrowed side width and the space
        // still left.
        int thickness = measure(row, length, &lengths);
        if (sideWidths[r] >= 0) thickness = std::min(thickness, sideWidths[r]);
        thickness = std::min<int>(thickness, vertical ? free.Width() : free.Height());
        int at = vertical ? free.top : free.left;
        const int end = vertical ? free.bottom : free.right;
        for (std::size_t i = 0; i < row.bars.size(); ++i) {
            const bool last = i + 1 == row.bars.size();
            // The last bar takes the rest of the edge: with an end at 500 and lengths of 200 and
            // 250, the bars span 0 to 200 and 200 to 500. A bar with no space left gets 0, not a
            // negative span.
            const int span = std::max(0, last ? end - at : std::min(lengths[i], end - at));
            CRect place;
            if (row.align & CBRS_ALIGN_LEFT)
                place = CRect(free.left, at, free.left + thickness, at + span);
            else if (row.align & CBRS_ALIGN_RIGHT)
                place = CRect(free.right - thickness, at, free.right, at + span);
            else if (row.align & CBRS_ALIGN_TOP)
                place = CRect(at, free.top, at + span, free.top + thickness);
            else
                place = CRect(at, free.bottom - thickness, at + span, free.bottom);
            row.bars[i]->MoveWindow(place);
            at += span;
        }
        if (row.align & CBRS_ALIGN_LEFT)
            free.left += thickness;
        else if (row.align & CBRS_ALIGN_RIGHT)
            free.right -= thickness;
        else if (row.align & CBRS_ALIGN_TOP)
            free.top += thickness;
        else
            free.bottom -= thickness;
    }
    if (pane != nullptr) pane->MoveWindow(free);
}

bool CFrameWindow::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (m_pActiveView != nullptr && m_pActiveView->m_hWnd != nullptr) {
        // A true answer ends the routing, so a command handled by the view reaches neither the
        // document nor the frame.
        if (m_pActiveView->OnCmdMsg(id, code, extra, handlerInfo)) return true;
        // What the view leaves goes to the document it shows.
        if (CDocument* doc = m_pActiveView->GetDocument();
            doc != nullptr && RouteToDocument(*doc, id, code, extra))
            return true;
    }
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

bool RouteToDocument(CDocument& doc, UINT id, int code, void* extra) {
    // The null state tells the document to carry the command out; a state object asks only how the
    // command should look.
    if (code == CN_COMMAND) return doc.OnDocumentCommand(id, nullptr);
    if (code != CN_UPDATE_COMMAND_UI || extra == nullptr) return false;
    auto* cmdUI = static_cast<CCmdUI*>(extra);
    DocumentCommandUI state;
    state.text = cmdUI->m_strText;
    // An unhandled query returns before `cmdUI` is touched, leaving the next handler to decide. In
    // a handled one, a negative check value leaves the check mark as it was.
    if (!doc.OnDocumentCommand(id, &state)) return false;
    cmdUI->Enable(state.enabled);
    if (state.check >= 0) cmdUI->SetCheck(state.check);
    if (state.textChanged) cmdUI->SetText(state.text);
    return true;
}

CStatusBar* CFrameWindow::GetMessageBar() const {
    for (const CWnd* w = this; w != nullptr; w = w->GetParent()) {
        if (dynamic_cast<const CFrameWindow*>(w) == nullptr) continue;
        // A child with this id that is not a CStatusBar counts as none, and the search goes on to
        // the frames further out.
        if (auto* bar = dynamic_cast<CStatusBar*>(w->GetDlgItem(static_cast<int>(AFX_IDW_STATUS_BAR)))) return bar;
    }
    return nullptr;
}

LRESULT CFrameWindow::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    UINT id = static_cast<UINT>(wParam);
    std::string text;
    if (id == 0 && lParam != 0) text = reinterpret_cast<const char*>(lParam);
    // A hook that supplies its own text must also set the id to 0, because any other id has its
    // text loaded from the resources below. The id remembered as the last message is the one the
    // hook leaves.
    if (m_promptHook) m_promptHook(id, text);
    if (id != 0) {
        // The prompt is the string's first line; the tip follows it.
        text = LoadResString(id);
        if (const auto newline = text.find('\n'); newline != std::string::npos)
            text.resize(newline);
    }
    const UINT previous = m_nIDLastMessage;
    m_nIDLastMessage = id;
    if (CStatusBar* bar = GetMessageBar()) {
        bar->SetPaneText(0, text.c_str());
        // Shown now: the pointer may be on its way to a menu that keeps
        // the program busy.
        bar->UpdateWindow();
    }
    return previous;
}

bool CFrameWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_SETMESSAGESTRING) {
        *result = OnSetMessageString(wParam, lParam);
        return true;
    }
    if (message == WM_MENUSELECT) {
        const UINT id = LOWORD(static_cast<DWORD>(wParam));
        const UINT flags = HIWORD(static_cast<DWORD>(wParam));
        UINT shown = 0;
        // This case has to come first: 0xFFFF also contains the MF_POPUP and MF_SEPARATOR bits, so
        // a closing menu would otherwise blank the prompt instead of restoring the idle text.
        if (flags == 0xFFFF && lParam == 0)
            shown = AFX_IDS_IDLEMESSAGE;  // the menu closed
        else if ((flags & (MF_POPUP | MF_SEPARATOR)) == 0)
            shown = id;
        if (shown != 0)
            OnSetMessageString(shown, 0);
        else
            OnSetMessageString(0, reinterpret_cast<LPARAM>(""));
        *result = 0;
        return true;
    }
    if (message != WM_INITMENUPOPUP) return CWnd::OnWndMsg(message, wParam, lParam, result);
    if (CMenu* menu = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam))) {
        // The hook runs before the states are worked out, so entries it adds are enabled, disabled
        // or checked like the others.
        if (m_menuPopupHook) m_menuPopupHook(*menu);
        UpdateMenuCommandUI(menu, this, true);
    }
    *result = 0;
    return true;
}

void CFrameWindow::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CFrameWindow::OnClose() {
    // A frame whose document refuses to close stays.
    CDocument* doc = GetActiveDocument();
    if (doc != nullptr && !doc->CanCloseFrame(this)) return;
    // Destroying the window ends in PostNcDestroy, which deletes this frame, so no member may be
    // used after this call.
    DestroyWindow();
}

// The frame must have been created with new, and its owner must not delete it again once the
// window is gone.
void CFrameWindow::PostNcDestroy() { delete this; }

// ---------------------------------------------------------------------------
// CViewWindow.

bool CViewWindow::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style, const RECT& rect) {
    // The document learns of the view only once its window exists, so a failed creation leaves the
    // document's list of views alone.
    if (!CreateEx(0, GetViewClassName(), "", style | WS_CHILD, rect, parent, id)) return false;
    if (doc != nullptr) doc->AddView(this);
    return true;
}

CFrameWnd* CViewWindow::GetParentFrame() const { return GetParentFrameWindow(); }

CFrameWindow* CViewWindow::GetParentFrameWindow() const {
    // Windows in between, such as a splitter, are passed over.
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWindow*>(w)) return frame;
    return nullptr;
}

void CViewWindow::OnUpdate(CView*, std::intptr_t, void*) { Invalidate(); }

bool CViewWindow::OnScroll(UINT, UINT, bool) { return false; }
bool CViewWindow::OnScrollBy(CSize, bool) { return false; }

CScrollBar* CViewWindow::GetScrollBarCtrl(int bar) const {
    // A splitter may have no shared bar for this pane and direction; the view's own bar is used
    // then.
    if (const auto* splitter = dynamic_cast<const CSplitterWnd*>(GetParent()))
        if (CScrollBar* shared = splitter->GetPaneScrollBar(this, bar)) return shared;
    return CWnd::GetScrollBarCtrl(bar);
}

void CViewWindow::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    // Clicking or tabbing into a pane makes it the active view, so commands go to it first. The
    // comparison stops the exchange with SetActiveView, which itself sets the focus.
    if (CFrameWindow* frame = GetParentFrameWindow();
        frame != nullptr && frame->GetActiveViewWindow() != this)
        frame->SetActiveView(this);
}

// As with frames, the view must come from new, and pointers to it are invalid from here on.
void CViewWindow::PostNcDestroy() { delete this; }
