/*
 * Runs a frame that lives inside a docking window, from loading its menu and accelerators to
 * leaving the window's list on destruction. The frame keeps no pointer to its docking window but
 * finds it by casting its parent, so results are null-checked. Activation goes through the docking
 * window, which records and opens the frame first and then calls back Activate for the help id,
 * menu and focus. Commands take the opposite way: the docking window is offered them before the
 * frame. The pane variant for document frames replaces the activation steps.
 */
#include "ui/docking_frame.h"

#include "platform/win/mdi.h"
#include "ui/child_frame.h"
#include "ui/side_dock_bars.h"

// ---------------------------------------------------------------------------
// CDockingFrame.

CDockingFrame::CDockingFrame() = default;

CDockingFrame::~CDockingFrame() {
    if (m_hMenuShared != nullptr) ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable != nullptr) DestroyAcceleratorTable(m_hAccelTable);
}

bool CDockingFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    CMenu menu;
    // Detach passes the handle from the local menu object to the frame; otherwise it would be
    // destroyed at the end of this function.
    if (menu.LoadMenu(resourceId)) m_hMenuShared = menu.Detach();
    m_hAccelTable = LoadAccelerators(resourceId);
    return CFrameWindow::LoadFrame(resourceId, style | WS_CHILD, parent, context);
}

CDockingWnd* CDockingFrame::GetDockingWnd() const {
    return dynamic_cast<CDockingWnd*>(GetParent());
}

CWnd* CDockingFrame::GetMainWindow() const {
    CDockingWnd* dock = GetDockingWnd();
    return dock != nullptr ? dock->GetMainWindow() : GetTopLevelParent();
}

CDockHost* CDockingFrame::Host() const { return dynamic_cast<CDockHost*>(GetMainWindow()); }

// An active view counts while it has a window; failing that the first pane child is looked up, and
// with neither the result is null.
CWnd* CDockingFrame::GetPaneView() const {
    if (CViewWindow* view = GetActiveViewWindow(); view != nullptr && view->m_hWnd != nullptr)
        return view;
    const HWND pane = GetDlgItemHandle(static_cast<int>(AFX_IDW_PANE_FIRST));
    return pane != nullptr ? CWnd::FromHandle(pane) : nullptr;
}

void CDockingFrame::FocusPane() {
    CWnd* view = GetPaneView();
    if (view == nullptr) return;
    CWnd* focus = GetFocus();
    // A control inside the pane that already has the focus keeps it.
    if (focus != view && !view->IsChild(focus)) view->SetFocus();
}

void CDockingFrame::Activate() {
    if (CDockingWnd* dock = GetDockingWnd()) dock->UpdateFloatingTitle(this);
    CDockHost* host = Host();
    if (host != nullptr) {
        host->SetHelpContextId(GetHelpId());
        host->SetActiveDockingFrame(this);
    }
    CWnd* main = GetMainWindow();
    // Without a parent the top-level window can be this frame itself, whose menu must not be
    // replaced here.
    if (main != nullptr && main != this) {
        if (m_hMenuShared != nullptr) {
            // The frame's menu, with the main frame's window list in it.
            if (auto* mdi = dynamic_cast<CMDIFrameWindow*>(main)) {
                if (GetMenu(*main) != m_hMenuShared) mdi->MDISetMenu(m_hMenuShared, nullptr);
            } else if (GetMenu(*main) != m_hMenuShared) {
                ::SetMenu(*main, m_hMenuShared);
            }
            ::DrawMenuBar(*main);
        } else if (host != nullptr) {
            // A frame without a menu of its own shows the main frame's,
            // never the menu of the window that was active before.
            host->RestoreOwnMenu();
        }
    }
    FocusPane();
}

// Docking windows record their active frames separately, so being active in one is not enough: the
// host must name this frame too. Without a host the docking window's answer counts alone.
bool CDockingFrame::HasUserAttention() const {
    CDockingWnd* dock = GetDockingWnd();
    if (dock == nullptr || !dock->HasFrame(this)) return true;
    if (dock->GetActiveFrame() != this) return false;
    CDockHost* host = Host();
    return host == nullptr || host->GetActiveDockingFrame() == this;
}

bool CDockingFrame::RedrawCaption(CDockingFrame*) {
    if (CWnd* parent = GetParent()) parent->Invalidate();
    return true;
}

void CDockingFrame::ActivateFrame(int cmdShow) {
    if (CDockingWnd* dock = GetDockingWnd(); dock != nullptr && dock->HasFrame(this)) {
        // The docking window calls Activate itself once the frame is recorded, so calling it here
        // too would run it twice.
        dock->ActivateFrame(this);
    } else {
        Activate();
    }
    CFrameWindow::ActivateFrame(cmdShow);
}

int CDockingFrame::OnCreate(void* createStruct) {
    if (CFrameWindow::OnCreate(createStruct) == -1) return -1;
    // The caption buttons belong to the docking window, which draws the
    // caption; they start as a collapsed frame's.
    CWnd* parent = GetParent();
    if (parent == nullptr) return -1;
    if (!m_btnToggle.Create('t', parent, ID_DOCKING_EXPAND, this)) return -1;
    if (!m_btnClose.Create('r', parent, ID_DOCKING_CLOSE, this)) return -1;
    return 0;
}

void CDockingFrame::OnDestroy() {
    // The buttons must still exist here, because removal collapses an open frame and that changes
    // its toggle button.
    if (CDockingWnd* dock = GetDockingWnd()) dock->RemoveFrame(this);
    // The buttons are children of the docking window, so they would outlive the frame if they were
    // not destroyed here.
    m_btnToggle.DestroyWindow();
    m_btnClose.DestroyWindow();
    CFrameWindow::OnDestroy();
}

bool CDockingFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    CDockingWnd* dock = GetDockingWnd();
    if (dock != nullptr && dock->OnCmdMsg(id, code, extra, handlerInfo)) return true;
    if (id == ID_DOCKING_CLOSE || id == ID_DOCKING_COLLAPSE || id == ID_DOCKING_EXPAND) {
        if (code == CN_UPDATE_COMMAND_UI) {
            auto* ui = static_cast<CCmdUI*>(extra);
            // Close stays enabled; collapse and expand need a second frame, the same condition
            // under which Layout enables the toggle button.
            if (ui != nullptr)
                ui->Enable(id == ID_DOCKING_CLOSE ||
                           (dock != nullptr && dock->GetFrames().size() > 1));
            return true;
        }
        if (code != CN_COMMAND) return false;
        if (id == ID_DOCKING_CLOSE) {
            if (CanClose()) PostMessage(WM_CLOSE);
        } else if (dock != nullptr && id == ID_DOCKING_COLLAPSE) {
            // Without force the docking window refuses to collapse its sole frame.
            dock->CollapseFrame(this, false);
        } else if (dock != nullptr) {
            dock->ExpandFrame(this, true);
        }
        return true;
    }
    return CFrameWindow::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CDockingFrame::PreTranslateMessage(MSG* msg) {
    // A click anywhere in the frame, or a key typed in it, makes it the
    // frame with the user's attention: its menu, its commands.
    if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN ||
        msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
        // The pointer needs no check: HasUserAttention answers true when there is no docking
        // window.
        if (!HasUserAttention()) GetDockingWnd()->ActivateFrame(this);
    }
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP && m_hAccelTable != nullptr &&
        TranslateAccelerator(m_hWnd, m_hAccelTable, msg))
        return true;
    return CFrameWindow::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------
// CDockingFrameChild.

CDockingWndChild* CDockingFrameChild::GetDockingWnd() const {
    // Hides the base function, which is not virtual, so base class code still gets the plain
    // docking window type.
    return dynamic_cast<CDockingWndChild*>(GetParent());
}

CFrameWindow* CDockingFrameChild::GetDockSite() const {
    CDockingWndChild* dock = GetDockingWnd();
    return dock != nullptr ? dock->GetDockSite() : nullptr;
}

// The host is not asked, because Activate below does not make the pane the host's active docking
// frame.
bool CDockingFrameChild::HasUserAttention() const {
    CDockingWndChild* dock = GetDockingWnd();
    return dock == nullptr || !dock->HasFrame(this) || dock->GetActiveFrame() == this;
}

void CDockingFrameChild::Activate() {
    CDockingWndChild* dock = GetDockingWnd();
    if (dock != nullptr && dock->GetSideBars() != nullptr) dock->GetSideBars()->SetActivePane(this);
    if (CDockHost* host = Host()) host->SetHelpContextId(GetHelpId());
    CWnd* focus = GetFocus();
    // Taken before the dock site is activated, since that can move the focus.
    const bool focusInside = focus != nullptr && (focus == this || IsChild(focus));
    // A pane of a document window the program keeps out of sight (a
    // client's results in the user's program) does not bring it up.
    CFrameWindow* site = GetDockSite();
    const auto* document = dynamic_cast<CChildFrame*>(site);
    const bool keptHidden = document != nullptr && !document->MayShow();
    if (site != nullptr && !focusInside && !keptHidden) site->ActivateFrame();
    FocusPane();
}
