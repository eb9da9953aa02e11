/*
 * Builds the program's main window and routes its messages, hosts the analysis frame inside it and
 * fills the About box. OnCreate loads the menu and the shortcut tables and creates the bars; after
 * that, keys pass through PreTranslateMessage, commands through OnCmdMsg and window messages
 * through OnWndMsg. What the frame cannot decide itself it hands to hooks set from outside, each
 * tested before its call, so an unset hook is skipped. Closing runs from OnClose to PostNcDestroy,
 * which can end the message loop.
 */
#include "labeltool/app/tgd_frames.h"

#include <iterator>

#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/tgd_resources.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"

#ifndef CALVORA_TGD_VERSION
// Used only when the build does not define a version of its own.
#define CALVORA_TGD_VERSION "5.5"
#endif

namespace {

const UINT kTgdToolbarButtons[] = {kTgdCmdNew, kTgdCmdOpen,  57603, ID_SEPARATOR,
                                   kTgdCmdCopy, ID_SEPARATOR, kTgdCmdAbout};
// The position in this table is also the index into m_hAccelKinds, which has three places; a
// further kind needs a place there too.
const UINT kTgdKindResources[] = {kTgdIdrSerial, kTgdIdrTolerance, kTgdIdrOptimization};

}  // namespace

// ---------------------------------------------------------------------------
// CTgdMainFrame.

CTgdMainFrame::CTgdMainFrame() = default;

CTgdMainFrame::~CTgdMainFrame() {
    if (m_hAccelMain != nullptr) DestroyAcceleratorTable(m_hAccelMain);
    for (HACCEL table : m_hAccelKinds) {
        if (table != nullptr) DestroyAcceleratorTable(table);
    }
}

int CTgdMainFrame::OnCreate(void* createStruct) {
    if (CMDIFrameWindow::OnCreate(createStruct) == -1) return -1;
    CMenu menu;
    // Detach hands the menu over to the window; otherwise the local CMenu would destroy it at the
    // end of this function. A missing menu or shortcut table does not stop the creation, whereas a
    // bar that fails returns -1, which does.
    if (menu.LoadMenu(GetResourceId())) SetMenu(m_hWnd, menu.Detach());
    m_hAccelMain = LoadAccelerators(GetResourceId());
    for (std::size_t i = 0; i < std::size(kTgdKindResources); ++i)
        m_hAccelKinds[i] = LoadAccelerators(kTgdKindResources[i]);
    if (!m_wndToolBar.Create(this,
                             WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                             kIdToolBar) ||
        !m_wndToolBar.SetButtons(kTgdToolbarButtons,
                                 static_cast<int>(std::size(kTgdToolbarButtons))))
        return -1;
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndToolBar.LoadBitmap(kTgdIdrMainFrame);
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM, kIdStatusBar))
        return -1;
    const UINT panes[] = {ID_SEPARATOR};
    if (!m_wndStatusBar.SetIndicators(panes, 1)) return -1;
    m_wndStatusBar.SetPaneText(0, LoadResString(AFX_IDS_IDLEMESSAGE).c_str());
    return 0;
}

void CTgdMainFrame::SetStatusText(const std::string& text) {
    // Without a bar window, as before OnCreate, the text is dropped.
    if (m_wndStatusBar.m_hWnd == nullptr) return;
    const std::string shown = text.empty() ? LoadResString(AFX_IDS_IDLEMESSAGE) : text;
    m_wndStatusBar.SetPaneText(0, shown.c_str());
}

HACCEL CTgdMainFrame::ActiveAccelerators() {
    if (CMDIChildWindow* child = MDIGetActive()) {
        for (std::size_t i = 0; i < std::size(kTgdKindResources); ++i) {
            // The table may be null if it could not be loaded, so the caller tests for that.
            if (child->GetResourceId() == kTgdKindResources[i]) return m_hAccelKinds[i];
        }
    }
    return m_hAccelMain;
}

bool CTgdMainFrame::PreTranslateMessage(MSG* msg) {
    // The range covers the key and character messages. A key that was translated must go no
    // further, or the focused control would handle it as well.
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP) {
        if (HACCEL table = ActiveAccelerators();
            table != nullptr && TranslateAccelerator(m_hWnd, table, msg))
            return true;
    }
    return CMDIFrameWindow::PreTranslateMessage(msg);
}

bool CTgdMainFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (CMDIFrameWindow::OnCmdMsg(id, code, extra, handlerInfo)) return true;
    if (id == kTgdCmdViewToolbar || id == kTgdCmdViewStatusBar) {
        CControlBar& bar = id == kTgdCmdViewToolbar ? static_cast<CControlBar&>(m_wndToolBar)
                                                    : static_cast<CControlBar&>(m_wndStatusBar);
        if (code == CN_UPDATE_COMMAND_UI) {
            // The visible style is the only record of a bar's state: the menu's tick reads it here
            // and the command below flips it.
            static_cast<CCmdUI*>(extra)->SetCheck((bar.GetStyle() & WS_VISIBLE) != 0 ? 1 : 0);
            return true;
        }
        if (code == CN_COMMAND) {
            bar.ShowWindow((bar.GetStyle() & WS_VISIBLE) != 0 ? SW_HIDE : SW_SHOW);
            // Gives a hidden bar's space to the client area, or takes it back for a shown one.
            RecalcLayout();
            return true;
        }
    }
    return m_commands && m_commands(id, code, extra);
}

bool CTgdMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
        *result = 0;
        return true;
    }
    if (message == WM_DROPFILES && lParam == 0 && wParam != 0) {
        const auto* files = reinterpret_cast<const DropFiles*>(wParam);
        // Of several dropped files only the first is opened.
        if (m_drop && !files->paths.empty()) m_drop(files->paths.front());
        *result = 0;
        return true;
    }
    // A zero low word means the window is being deactivated. Unlike the two messages above, this
    // one still goes on to the base class.
    if (message == WM_ACTIVATE && LOWORD(wParam) != 0 && m_bShown && m_activated) m_activated();
    return CMDIFrameWindow::OnWndMsg(message, wParam, lParam, result);
}

void CTgdMainFrame::OnClose() {
    // A run in progress is cancelled first; the frame closes once it ends.
    if (CProgressWnd::Active() != nullptr) {
        CProgressWnd::CloseAfterRun();
        return;
    }
    if (m_canClose && !m_canClose()) return;
    CMDIFrameWindow::OnClose();
}

void CTgdMainFrame::PostNcDestroy() {
    // Quits the program if this frame is the main window or none is registered; with another main
    // window the message loop goes on.
    if (WinApp::MainWindow() == m_hWnd || WinApp::MainWindow() == nullptr) {
        WinApp::SetMainWindow(nullptr);
        PostQuitMessage(0);
    }
    // Must come before the base call, as the object, and m_gone with it, may be deleted there.
    if (m_gone) m_gone();
    CMDIFrameWindow::PostNcDestroy();
}

// ---------------------------------------------------------------------------
// CTgdChildFrame.

bool CTgdChildFrame::Create(UINT resourceId, CTgdMainFrame* main) {
    CMenu menu;
    if (menu.LoadMenu(resourceId)) {
        // The frame keeps the handle so that its destructor can free the menu, also when LoadFrame
        // fails below.
        m_hMenuOwned = menu.Detach();
        SetSharedMenu(m_hMenuOwned);
    }
    if (!LoadFrame(resourceId,
                   WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                   main))
        return false;
    MDIMaximize();
    return true;
}

CTgdChildFrame::~CTgdChildFrame() {
    // While the window still exists its menu may be in use, so it is left alone.
    if (m_hMenuOwned != nullptr && !CWnd::IsWindow(m_hWnd)) ::DestroyMenu(m_hMenuOwned);
}

// ---------------------------------------------------------------------------
// CTgdAboutDlg.

CTgdAboutDlg::CTgdAboutDlg() : CDialog(kTgdIddAbout) {}

bool CTgdAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(1052, FormatResString(908, {CALVORA_TGD_VERSION}));
    SetDlgItemText(kIdVersion, LoadResString(909));
    return true;
}
