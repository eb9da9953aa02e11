#include "ui/child_frame.h"

#include <algorithm>
#include <vector>

#include "base/float_doc.h"
#include "platform/document.h"
#include "platform/win/menu.h"
#include "platform/win/scroll_bar.h"
#include "ui/help_context.h"

ChildFrameHost& GetChildFrameHost() {
    static ChildFrameHost host;
    return host;
}

namespace {

CMDIFrameWindow* HostFrame() {
    const ChildFrameHost& host = GetChildFrameHost();
    return host.mainFrame ? host.mainFrame() : nullptr;
}

// The frames that may not show yet, so that an activation looks at these
// few instead of at every document window (GUI thread only).
std::vector<CChildFrame*>& KeptHidden() {
    // Never destroyed: a frame may outlive the statics at exit.
    static auto* frames = new std::vector<CChildFrame*>();
    return *frames;
}

}  // namespace

// ---------------------------------------------------------------------------
// CChildFrame.

CChildFrame::CChildFrame(std::int32_t kind) : m_nSerial(CFloatDoc::NextSerialNumber()) {
    if (const auto& make = GetChildFrameHost().makeAutomation) m_automation = make(this, kind);
}

CChildFrame::~CChildFrame() {
    std::erase(KeptHidden(), this);
    if (!m_bDestroyed && m_hWnd != nullptr) {
        // The window must not call back into a half-destroyed object.
        m_bDestroyed = true;
        CWnd::DestroyWindow();
    }
    if (m_hAccelTable != nullptr) DestroyAcceleratorTable(m_hAccelTable);
}

void CChildFrame::SetMadeVisible(bool madeVisible) {
    SetMayShow(madeVisible);
    if (!madeVisible && m_hWnd != nullptr && IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CChildFrame::SetMayShow(bool mayShow) {
    if (mayShow == m_bMayShow) return;
    m_bMayShow = mayShow;
    if (mayShow) {
        std::erase(KeptHidden(), this);
    } else {
        KeptHidden().push_back(this);
    }
}

HACCEL CChildFrame::GetDefaultAccelerator() {
    if (!m_bAccelLoaded && GetResourceId() != 0) {
        m_bAccelLoaded = true;
        m_hAccelTable = LoadAccelerators(GetResourceId());
    }
    return m_hAccelTable;
}

void CChildFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr && GetWindowText().empty()) {
        m_bTitleFromDocument = true;
        SetWindowText(doc->GetTitle());
    }
    CMDIChildWindow::InitialUpdateFrame(doc, makeVisible);
}

bool CChildFrame::PreTranslateMessage(MSG* msg) {
    if (msg->message < WM_KEYDOWN || msg->message > WM_SYSKEYUP)
        return CMDIChildWindow::PreTranslateMessage(msg);
    // A key typed in a document window is for that window, also when a
    // docking frame had the user's attention until now.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && !HasCommandRouting())
        TakeActivation();
    if (HACCEL table = GetDefaultAccelerator()) {
        CMDIFrameWindow* main = HostFrame();
        const HWND target = main != nullptr && main->m_hWnd != nullptr ? main->m_hWnd : m_hWnd;
        if (TranslateAccelerator(target, table, msg)) return true;
    }
    return CMDIChildWindow::PreTranslateMessage(msg);
}

bool CChildFrame::TranslateShortcut(MSG* msg) {
    HACCEL table = GetDefaultAccelerator();
    if (table == nullptr || AcceleratorCommand(table, msg) == 0) return false;
    if (!HasCommandRouting()) TakeActivation();
    CMDIFrameWindow* main = HostFrame();
    const HWND target = main != nullptr && main->m_hWnd != nullptr ? main->m_hWnd : m_hWnd;
    return TranslateAccelerator(target, table, msg);
}

CChildFrame* CChildFrame::CreateObject() { return new CChildFrame(); }

void CChildFrame::CloseFrame() { DestroyWindow(); }

bool CChildFrame::DestroyWindow() {
    m_bDestroyed = true;
    CMDIFrameWindow* main = HostFrame();
    const bool destroyed = CMDIChildWindow::DestroyWindow();
    if (GetChildFrameHost().frameGone) GetChildFrameHost().frameGone();
    // The last document window gone: the keyboard and the menu go to a
    // docking frame.
    if (main != nullptr && CWnd::IsWindow(main->m_hWnd) && main->MDIGetActive() == nullptr &&
        GetChildFrameHost().activateDockedFrame)
        GetChildFrameHost().activateDockedFrame();
    return destroyed;
}

bool CChildFrame::HasCommandRouting() {
    const auto& docking = GetChildFrameHost().activeDockingFrame;
    return !docking || docking() == nullptr;
}

void CChildFrame::TakeActivation() {
    if (CMDIFrameWindow* main = HostFrame()) {
        if (GetChildFrameHost().takeRoutingBack) GetChildFrameHost().takeRoutingBack();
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
    SetMayShow(true);
    // Asked for by a client while the user works in the program: the frame
    // comes in behind the user's window, which keeps its menu and help.
    if (!MdiChildComesInBehind(m_hWnd)) TakeActivation();
    CMDIChildWindow::ActivateFrame(cmdShow);
    // Activating one window can show another the program keeps hidden.
    // Only those are looked at: a pass over every document window at each
    // activation made opening n windows cost the square of n.
    CMDIFrameWindow* main = HostFrame();
    const std::vector<CChildFrame*> kept = KeptHidden();
    for (CChildFrame* frame : kept)
        if (std::ranges::find(KeptHidden(), frame) != KeptHidden().end() &&
            frame->GetMDIFrame() == main && frame->IsWindowVisible())
            frame->ShowWindow(SW_HIDE);
}

bool CChildFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // A docking frame has the user's attention: document windows keep out.
    if (!HasCommandRouting()) return false;
    return CMDIChildWindow::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CChildFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_IDLEUPDATECMDUI && m_bTitleFromDocument) {
        // The caption follows the document's title (a Save As renames it).
        if (CDocument* doc = GetActiveDocument();
            doc != nullptr && doc->GetTitle() != GetWindowText())
            SetWindowText(doc->GetTitle());
    }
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
    CMDIFrameWindow* main = HostFrame();
    return main != nullptr ? dynamic_cast<CChildFrame*>(main->MDIGetActive()) : nullptr;
}

void ForEachChildFrame(const std::function<bool(CChildFrame*)>& visit) {
    CMDIFrameWindow* main = HostFrame();
    if (main == nullptr || main->m_hWndMDIClient == nullptr) return;
    for (CMDIChildWindow* child : MdiChildren(main->m_hWndMDIClient)) {
        auto* frame = dynamic_cast<CChildFrame*>(child);
        if (frame != nullptr && !visit(frame)) return;
    }
}
