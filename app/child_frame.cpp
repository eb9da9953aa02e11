#include "app/child_frame.h"

#include <vector>

#include "app/main_frame.h"
#include "base/float_doc.h"
#include "platform/document.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/scroll_bar.h"
#include "ui/help_context.h"

// ---------------------------------------------------------------------------
// CChildFrame.

CChildFrame::CChildFrame() : m_nSerial(CFloatDoc::NextSerialNumber()) {}

CChildFrame::~CChildFrame() {
    if (!m_bDestroyed && m_hWnd != nullptr) {
        // The window must not call back into a half-destroyed object.
        m_bDestroyed = true;
        CWnd::DestroyWindow();
    }
}

CChildFrame* CChildFrame::CreateObject() { return new CChildFrame(); }

void CChildFrame::CloseFrame() { DestroyWindow(); }

bool CChildFrame::DestroyWindow() {
    m_bDestroyed = true;
    CMainFrame* main = GetMainFrame();
    const bool destroyed = CMDIChildWindow::DestroyWindow();
    // The last document window gone: the keyboard and the menu go to a
    // docking frame.
    if (main != nullptr && CWnd::IsWindow(main->m_hWnd) && main->MDIGetActive() == nullptr)
        main->ActivateDockedFrame();
    return destroyed;
}

void CChildFrame::TakeActivation() {
    if (CMainFrame* main = GetMainFrame()) {
        main->SetFrameActivationHwnd(nullptr);
        OnUpdateFrameMenu(true, this, nullptr);
        DrawMenuBar(main->m_hWnd);
    }
    if (CEmbeddedHelpContext* help = GetHelpContext()) help->SetContext(GetHelpId());
}

void CChildFrame::ActivateFrame(int cmdShow) {
    // The first activation of a frame opened hidden puts its document on
    // the recent-file list.
    CDocument* doc = GetActiveDocument();
    const std::string path = doc != nullptr ? doc->GetPathName() : std::string();
    if (!m_bMayShow && !path.empty() && DocumentHooks().addToRecentFileList)
        DocumentHooks().addToRecentFileList(path);
    m_bMayShow = true;
    TakeActivation();
    CMDIChildWindow::ActivateFrame(cmdShow);
    // Activating one window can show another the program keeps hidden.
    ForEachChildFrame([](CChildFrame* frame) {
        if (!frame->MayShow() && frame->IsWindowVisible()) frame->ShowWindow(SW_HIDE);
        return true;
    });
}

bool CChildFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // A docking frame has the user's attention: document windows keep out.
    if (CMainFrame* main = GetMainFrame();
        main != nullptr && main->GetFrameActivationHwnd() != nullptr)
        return false;
    return CMDIChildWindow::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CChildFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_MOUSEACTIVATE) {
        TakeActivation();
        if (m_pActiveView != nullptr) m_pActiveView->SetFocus();
        // The parents decide the answer.
        *result = Default();
        return true;
    }
    return CMDIChildWindow::OnWndMsg(message, wParam, lParam, result);
}

void CChildFrame::OnClose() {
    if (CEmbeddedHelpContext* help = GetHelpContext();
        help != nullptr && help->GetContext() == GetHelpId())
        help->SetContext(0);
    CMDIChildWindow::OnClose();
}

// ---------------------------------------------------------------------------
// CMDIClient.

CMDIClient::CMDIClient() {
    m_bMaximized = AppProfile().GetProfileInt(LoadResString(CMainFrame::kIdsSettingsSection),
                                              "MDIMaximized", 1) != 0;
}

void CMDIClient::RefreshFlag() {
    if (CMainFrame* main = GetMainFrame()) {
        bool maximized = false;
        if (main->MDIGetActive(&maximized) != nullptr) m_bMaximized = maximized;
    }
}

LRESULT CMDIClient::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MDICREATE: {
            auto* create = reinterpret_cast<MDICREATESTRUCT*>(lParam);
            bool anyVisible = false;
            for (CMDIChildWindow* child : MdiChildren(m_hWnd))
                anyVisible |= child->IsWindowVisible();
            if (m_bMaximized && anyVisible) return CWnd::WindowProc(message, wParam, lParam);
            if (m_bMaximized && create != nullptr) create->style |= WS_MAXIMIZE;
            const LRESULT created = CWnd::WindowProc(message, wParam, lParam);
            SendMessage(WM_MDIREFRESHMENU);
            return created;
        }
        case WM_MDIDESTROY: {
            if (CWnd* child = CWnd::FromHandle(reinterpret_cast<HWND>(wParam));
                child != nullptr && child->IsWindowVisible())
                RefreshFlag();
            CWnd::WindowProc(message, wParam, lParam);
            SendMessage(WM_MDIREFRESHMENU);
            return 0;
        }
        case WM_MDIRESTORE:
        case WM_MDIMAXIMIZE:
        case WM_MDITILE:
        case WM_MDICASCADE:
        case WM_MDIICONARRANGE:
        case WM_MDIACTIVATE:
        case WM_MDISETMENU:
            RefreshFlag();
            return CWnd::WindowProc(message, wParam, lParam);
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// CChildSplitterWnd.

bool CChildSplitterWnd::DoScroll(CView* view, UINT scrollCode, bool doScroll) {
    auto* pane = dynamic_cast<CViewWindow*>(view);
    if (pane == nullptr || !IsChildPane(pane, nullptr, nullptr)) return false;
    return pane->OnScroll(scrollCode, 0, doScroll);
}

void CChildSplitterWnd::RouteScroll(UINT message, UINT code, UINT pos, CScrollBar* bar) {
    int row = 0;
    int col = 0;
    CWnd* active = GetActivePane(&row, &col);
    if (active == nullptr) return;
    const int before = bar != nullptr ? bar->GetScrollPos() : 0;
    active->SendMessage(message, MAKEWPARAM(static_cast<int>(code), static_cast<int>(pos)),
                        reinterpret_cast<LPARAM>(bar != nullptr ? bar->m_hWnd : nullptr));
    // A bar below (or beside) another row's (column's) pane is not this
    // pane's to move.
    const bool own = message == WM_HSCROLL ? row == GetRowCount() - 1 : col == GetColumnCount() - 1;
    if (bar != nullptr && !own) bar->SetScrollPos(before);
}

void CChildSplitterWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    RouteScroll(WM_HSCROLL, code, pos, bar);
}

void CChildSplitterWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    RouteScroll(WM_VSCROLL, code, pos, bar);
}

// ---------------------------------------------------------------------------
// Walks.

CChildFrame* GetActiveChildFrame() {
    CMainFrame* main = GetMainFrame();
    return main != nullptr ? dynamic_cast<CChildFrame*>(main->MDIGetActive()) : nullptr;
}

void ForEachChildFrame(const std::function<bool(CChildFrame*)>& visit) {
    CMainFrame* main = GetMainFrame();
    if (main == nullptr || main->m_hWndMDIClient == nullptr) return;
    for (CMDIChildWindow* child : MdiChildren(main->m_hWndMDIClient)) {
        auto* frame = dynamic_cast<CChildFrame*>(child);
        if (frame != nullptr && !visit(frame)) return;
    }
}
