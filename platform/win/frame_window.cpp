#include "platform/win/frame_window.h"

#include <vector>

#include "platform/document.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/splitter.h"

// ---------------------------------------------------------------------------
// CControlBar.

CSize CControlBar::CalcFixedLayout(bool, bool) {
    CRect r;
    GetClientRect(&r);
    return r.Size();
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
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
    if (message != WM_IDLEUPDATECMDUI) return CWnd::OnWndMsg(message, wParam, lParam, result);
    // Hidden bars are brought up to date when they show.
    if (IsWindowVisible()) OnUpdateCmdUI(GetCommandTarget(), wParam != 0);
    *result = 0;
    return true;
}

// ---------------------------------------------------------------------------
// CFrameWindow.

bool CFrameWindow::DestroyWindow() { return CWnd::DestroyWindow(); }

void CFrameWindow::InitialUpdateFrame(CDocument*, bool makeVisible) {
    // Every view of the frame, also the panes of a splitter, gets its first
    // update, then the layout.
    std::vector<CViewWindow*> views;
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
    if (m_pActiveView == nullptr && !views.empty()) SetActiveView(views.front());
    for (CViewWindow* view : views) view->OnInitialUpdate();
    RecalcLayout();
    if (makeVisible) ActivateFrame();
}

void CFrameWindow::ActivateFrame(int cmdShow) { ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow); }

void CFrameWindow::SetActiveView(CView* view) {
    auto* window = dynamic_cast<CViewWindow*>(view);
    m_pActiveView = window;
    if (window != nullptr && window->m_hWnd != nullptr && GetFocus() != window) window->SetFocus();
}

CDocument* CFrameWindow::GetActiveDocument() const {
    return m_pActiveView != nullptr ? m_pActiveView->GetDocument() : nullptr;
}

bool CFrameWindow::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void*) {
    m_nIDResource = resourceId;
    std::string title = LoadResString(resourceId);
    const auto newline = title.find('\n');
    if (newline != std::string::npos) title.resize(newline);
    return CreateEx(0, kCustomWindowClass, title, style, CRect(0, 0, 400, 300), parent,
                    (style & WS_CHILD) ? resourceId : 0);
}

void CFrameWindow::RecalcLayout(bool) {
    if (m_hWnd == nullptr) return;
    CRect free;
    GetClientRect(&free);
    CWnd* pane = nullptr;
    for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        if (w->GetDlgCtrlID() == static_cast<int>(AFX_IDW_PANE_FIRST)) pane = w;
        auto* bar = dynamic_cast<CControlBar*>(w);
        // A bar counts when it is meant to be shown, also while the frame
        // itself is still hidden.
        if (bar == nullptr || bar->IsFloating() || (bar->GetStyle() & WS_VISIBLE) == 0) continue;
        const DWORD align = bar->GetBarStyle() & CBRS_ALIGN_ANY;
        if (align & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) {
            const CSize size = bar->CalcDynamicLayout(free.Height(), LM_VERTDOCK);
            const int width = std::min<int>(size.cx, free.Width());
            if (align & CBRS_ALIGN_LEFT) {
                bar->MoveWindow(free.left, free.top, width, free.Height());
                free.left += width;
            } else {
                bar->MoveWindow(free.right - width, free.top, width, free.Height());
                free.right -= width;
            }
        } else if (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) {
            const CSize size = bar->CalcDynamicLayout(free.Width(), LM_HORZ | LM_HORZDOCK);
            const int height = std::min<int>(size.cy, free.Height());
            if (align & CBRS_ALIGN_TOP) {
                bar->MoveWindow(free.left, free.top, free.Width(), height);
                free.top += height;
            } else {
                bar->MoveWindow(free.left, free.bottom - height, free.Width(), height);
                free.bottom -= height;
            }
        }
    }
    if (pane != nullptr) pane->MoveWindow(free);
}

bool CFrameWindow::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (m_pActiveView != nullptr && m_pActiveView->m_hWnd != nullptr &&
        m_pActiveView->OnCmdMsg(id, code, extra, handlerInfo))
        return true;
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CFrameWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_INITMENUPOPUP) return CWnd::OnWndMsg(message, wParam, lParam, result);
    if (CMenu* menu = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam))) {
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
    DestroyWindow();
}

void CFrameWindow::PostNcDestroy() { delete this; }

// ---------------------------------------------------------------------------
// CViewWindow.

bool CViewWindow::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style, const RECT& rect) {
    if (!CreateEx(0, GetViewClassName(), "", style | WS_CHILD, rect, parent, id)) return false;
    if (doc != nullptr) doc->AddView(this);
    return true;
}

CFrameWnd* CViewWindow::GetParentFrame() const { return GetParentFrameWindow(); }

CFrameWindow* CViewWindow::GetParentFrameWindow() const {
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWindow*>(w)) return frame;
    return nullptr;
}

void CViewWindow::OnUpdate(CView*, std::intptr_t, void*) { Invalidate(); }

bool CViewWindow::OnScroll(UINT, UINT, bool) { return false; }
bool CViewWindow::OnScrollBy(CSize, bool) { return false; }

CScrollBar* CViewWindow::GetScrollBarCtrl(int bar) const {
    if (const auto* splitter = dynamic_cast<const CSplitterWnd*>(GetParent()))
        if (CScrollBar* shared = splitter->GetPaneScrollBar(this, bar)) return shared;
    return CWnd::GetScrollBarCtrl(bar);
}

void CViewWindow::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    if (CFrameWindow* frame = GetParentFrameWindow();
        frame != nullptr && frame->GetActiveViewWindow() != this)
        frame->SetActiveView(this);
}

void CViewWindow::PostNcDestroy() { delete this; }
