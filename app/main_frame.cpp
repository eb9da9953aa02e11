#include "app/main_frame.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/addin_manager.h"
#include "app/help_pane.h"
#include "app/help_places.h"
#include "app/print_setup.h"
#include "app/shell_registration.h"
#include "app/window_placement.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/frame_window.h"
#include "platform/win/html_help.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/mini_frame.h"
#include "platform/win/win_app.h"
#include "ui/child_frame.h"
#include "ui/docking_frame.h"

namespace {

CWnd* g_mainWnd = nullptr;
// The frame whose help pane is the process's HTML Help viewer.
const CMainFrame* g_helpViewerFrame = nullptr;

CMainFrame::ContextBarFactory& ContextBarFactoryStore() {
    static CMainFrame::ContextBarFactory factory;
    return factory;
}

// The commands the main frame routes itself: the whole command parameter
// (id and notification code) is compared.
constexpr std::uint32_t kOwnCommands[] = {
    57664, 32700, 57665, 20050, 57600, 57601, 57606, 1115,  57616,
    59392, 59393, 59396, 59397, 32903, 32801, 34005, 32885, 1,
    16,    785,   783,   21,    57667, 57670, 57669, 57671, 20060,
    1000,  32870, 32871, 32872, 32874, 32873, 279,   866,   static_cast<std::uint32_t>(-520),
    867,   5,     57649, 57650, 57651, 57652, 2,     869,   288};

// The standard tool bar's buttons.
constexpr UINT kStandardButtons[] = {57600, 57601, ID_SEPARATOR, 32701, ID_SEPARATOR, 57664};

}  // namespace

// ---------------------------------------------------------------------------
// The main window.

CWnd* GetMainWnd() {
    return CWnd::IsWindow(g_mainWnd != nullptr ? g_mainWnd->m_hWnd : nullptr) ? g_mainWnd : nullptr;
}

void SetMainWnd(CWnd* wnd) {
    g_mainWnd = wnd;
    // Dialogs without an owner of their own belong to it.
    WinApp::SetMainWindow(wnd != nullptr ? wnd->m_hWnd : nullptr);
}

CMainFrame* GetMainFrame() { return dynamic_cast<CMainFrame*>(GetMainWnd()); }

void SetFrameActivationHwnd(CWnd* frame) {
    if (CMainFrame* main = GetMainFrame())
        main->SetFrameActivationHwnd(frame != nullptr ? frame->m_hWnd : nullptr);
}

// ---------------------------------------------------------------------------
// CMainFrame.

void CMainFrame::SetContextBarFactory(ContextBarFactory factory) {
    ContextBarFactoryStore() = std::move(factory);
}

CMainFrame::CMainFrame() {
    SetHelpContext(&m_helpContext);
    // Help books opened in this process (the add-ins' too) show in the help
    // pane of the newest main frame.
    SetHtmlHelpViewer([this](const std::string& file) { return ShowHelpFile(file); });
    g_helpViewerFrame = this;
    // Document windows reach their main frame and automation through it.
    InstallChildFrameHost();
}

CMainFrame::~CMainFrame() {
    if (m_hAccelTable != nullptr) DestroyAcceleratorTable(m_hAccelTable);
    if (GetHelpContext() == &m_helpContext) SetHelpContext(nullptr);
    if (g_helpViewerFrame == this) {
        SetHtmlHelpViewer({});
        g_helpViewerFrame = nullptr;
    }
    if (g_mainWnd == this) g_mainWnd = nullptr;
}

bool CMainFrame::IsOwnCommand(std::uint32_t wParam) {
    return std::find(std::begin(kOwnCommands), std::end(kOwnCommands), wParam) !=
           std::end(kOwnCommands);
}

int CMainFrame::OnCreate(void* createStruct) {
    if (CMDIFrameWindow::OnCreate(createStruct) == -1) return -1;
    CMenu menu;
    if (menu.LoadMenu(GetResourceId())) SetMenu(m_hWnd, menu.Detach());
    if (m_hAccelTable == nullptr) m_hAccelTable = LoadAccelerators(GetResourceId());

    // The bars take the edges before the docking windows, so the tool bar
    // spans the whole width.
    if (!m_wndToolBar.Create(this,
                             WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                             kIdToolBar) ||
        !m_wndToolBar.SetButtons(kStandardButtons, static_cast<int>(std::size(kStandardButtons))))
        return -1;
    // The window style's bar bits are the bar's own: tips, and prompts in the
    // status bar while the pointer is over a button.
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY |
                             CBRS_SIZE_DYNAMIC);
    m_wndToolBar.LoadBitmap(128);
    m_wndToolBar.SetWindowText(LoadResString(34000));
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM, kIdStatusBar))
        return -1;
    const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR};
    m_wndStatusBar.SetIndicators(panes, 2);
    m_wndStatusBar.SetPaneInfo(1, ID_SEPARATOR, SBPS_NOBORDERS, 0);
    m_wndStatusBar.SetPaneText(0, LoadResString(AFX_IDS_IDLEMESSAGE).c_str());

    if (ContextBarFactoryStore()) {
        m_contextBars = ContextBarFactoryStore()(this);
        for (CControlBar* bar : m_contextBars) {
            if (bar == nullptr || bar->m_hWnd == nullptr) return -1;
            // Views show them when they get the focus.
            bar->ShowWindow(SW_HIDE);
        }
    }

    auto makeDock = [this](DWORD align, UINT id) -> CDockingWnd* {
        auto* dock = new CDockingWnd();
        dock->m_bAutoDelete = true;
        if (!dock->Create(this, align, id)) {
            delete dock;
            return nullptr;
        }
        // They stay when their last frame closes.
        dock->SetSelfDestroying(false);
        return dock;
    };
    m_pLeftDock = makeDock(CBRS_ALIGN_LEFT, AFX_IDW_DOCKING_LEFT);
    m_pRightDock = makeDock(CBRS_ALIGN_RIGHT, AFX_IDW_DOCKING_RIGHT);
    if (m_pLeftDock == nullptr || m_pRightDock == nullptr) return -1;
    m_pLeftDock->Link(m_pRightDock);
    // Prints take the sheet the user chose in an earlier session.
    ApplyStoredPrintSetup(AppProfile());
    return 0;
}

bool CMainFrame::OnCreateClient() {
    if (!CMDIFrameWindow::OnCreateClient()) return false;
    return m_wndMDIClient.SubclassWindow(m_hWndMDIClient);
}

CFrameWindow* CMainFrame::GetActiveFrame() {
    if (auto* docking =
            dynamic_cast<CFrameWindow*>(CWnd::FromHandlePermanent(m_hActiveDockingFrame)))
        return docking;
    return CMDIFrameWindow::GetActiveFrame();
}

bool CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    std::uint32_t value = static_cast<std::uint32_t>(wParam);
    // The help pane's accelerator.
    if (value == 85596) value = kIdHelpPane;
    // The active document window first; what it leaves (the recent
    // files, the application's commands) the frame routes itself.
    if (!IsOwnCommand(value)) {
        CFrameWindow* frame = GetActiveFrame();
        if (frame != nullptr && frame != this && frame->OnCommand(value, lParam)) return true;
    }
    return CMDIFrameWindow::OnCommand(value, lParam);
}

bool CMainFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (auto* docking =
            dynamic_cast<CFrameWindow*>(CWnd::FromHandlePermanent(m_hActiveDockingFrame));
        docking != nullptr && docking->OnCmdMsg(id, code, extra, handlerInfo))
        return true;
    if (CMDIFrameWindow::OnCmdMsg(id, code, extra, handlerInfo)) return true;
    // The frame's own commands.
    if (code == CN_COMMAND || (code == CN_UPDATE_COMMAND_UI && extra != nullptr)) {
        auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
        if (id == kIdHelpPane) {
            if (ui == nullptr) {
                ToggleHelpPane();
            } else {
                ui->SetCheck(m_pHelpPane != nullptr ? 1 : 0);
            }
            return true;
        }
        if (CControlBar* bar = GetBarOfCommand(id)) {
            if (ui == nullptr) {
                ShowControlBar(bar, !IsBarShown(*bar));
            } else {
                ui->SetCheck(IsBarShown(*bar) ? 1 : 0);
            }
            return true;
        }
        if (id == kIdHelpTopics || id == kIdHelpFinder) {
            if (ui == nullptr) ShowHelpTopic(LoadResString(kIdsContentsTopic));
            return true;
        }
    }
    // The help pane's options, while it is open.
    if (id >= 32870 && id <= 32874 && m_pHelpPane != nullptr)
        return m_pHelpPane->OnCmdMsg(id, code, extra, handlerInfo);
    return m_appCommands && m_appCommands(id, code, extra);
}

bool CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The tips of the add-ins' buttons, whose commands the program learns
    // at run time.
    if (message == WM_NOTIFY && lParam != 0) {
        auto* tip = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        if (tip->hdr.code == TTN_NEEDTEXT && (tip->uFlags & TTF_IDISHWND) == 0 &&
            GetAddinManager().GetToolTipText(static_cast<UINT>(tip->hdr.idFrom), &tip->text)) {
            *result = 0;
            return true;
        }
    }
    if (message == WM_IDLEUPDATECMDUI) DropStaleCoordinates();
    if (message == WM_DROPFILES && m_openDropped) {
        // Copied first: opening a document may show boxes that pump messages.
        const std::vector<std::string> paths = reinterpret_cast<const DropFiles*>(wParam)->paths;
        for (const std::string& path : paths) m_openDropped(path);
        if (result != nullptr) *result = 0;
        return true;
    }
    return CMDIFrameWindow::OnWndMsg(message, wParam, lParam, result);
}

bool CMainFrame::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_MOUSELEAVE) TrackPointer(*msg);
    // What the window with the focus and the frames around it left.
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP) {
        // The add-ins' shortcuts come first, as the user gave them.
        if (GetAddinManager().TranslateAccelerator(m_hWnd, msg)) return true;
        if (TranslateDocumentShortcut(msg)) return true;
        if (m_hAccelTable != nullptr && TranslateAccelerator(m_hWnd, m_hAccelTable, msg))
            return true;
    }
    return CMDIFrameWindow::PreTranslateMessage(msg);
}

bool CMainFrame::TranslateDocumentShortcut(MSG* msg) {
    auto* child = dynamic_cast<CChildFrame*>(MDIGetActive());
    // A key typed in the document window has met its shortcuts already.
    if (child == nullptr || child->m_hWnd == msg->hwnd ||
        child->IsChild(CWnd::FromHandle(msg->hwnd)))
        return false;
    // An open menu has the keys; a text field keeps those it edits with.
    // A pane with a document of its own (the problem's tree) has tried its
    // own table already: what it leaves is the document window's, which
    // then takes the user's attention back, so its menu shows what the key
    // did.
    if (MenuInput::IsOpen() || FocusUsesKey(msg)) return false;
    return child->TranslateShortcut(msg);
}

void CMainFrame::TrackPointer(const MSG& msg) {
    if (msg.message == WM_MOUSEMOVE) {
        // A window that shows coordinates writes its own right after.
        if (msg.hwnd != m_hPointerWnd) DropCoordinates();
        m_hPointerWnd = msg.hwnd;
    } else if (msg.hwnd == m_hPointerWnd) {
        DropCoordinates();
        m_hPointerWnd = nullptr;
    }
}

void CMainFrame::DropStaleCoordinates() {
    if (m_hPointerWnd != nullptr && !CWnd::IsWindow(m_hPointerWnd)) {
        DropCoordinates();
        m_hPointerWnd = nullptr;
    }
}

void CMainFrame::DropCoordinates() {
    if (m_wndStatusBar.m_hWnd == nullptr) return;
    for (int i = 1; i < m_wndStatusBar.GetCount(); ++i)
        if (!m_wndStatusBar.GetPaneText(i).empty()) m_wndStatusBar.SetPaneText(i, "");
}

void CMainFrame::SetHelpServices(std::string helpLocation, std::string examplesFolder,
                                 std::function<bool(const std::string&)> openExample) {
    m_helpLocation = std::move(helpLocation);
    m_examplesFolder = std::move(examplesFolder);
    m_openExample = std::move(openExample);
}

void CMainFrame::ToggleHelpPane() {
    if (m_pHelpPane != nullptr) {
        m_pHelpPane->Close();
        return;
    }
    if (m_helpLocation.empty()) {
        // The user asked for help: say where it was looked for, so that
        // they know where it belongs.
        ShowMessageBox(HelpMissingText(CurrentProgramPath()), MB_OK | MB_ICONWARNING);
        return;
    }
    HelpPaneServices services;
    services.profile = &AppProfile();
    services.context = &m_helpContext;
    services.examplesFolder = m_examplesFolder;
    services.openExample = m_openExample;
    services.onClosed = [this] { m_pHelpPane = nullptr; };
    auto* pane = new CEmbeddedHelpFrame(std::move(services));
    if (m_pRightDock == nullptr || !pane->Create(this, m_pRightDock, m_helpLocation)) {
        // The pane has said why; it is not open.
        delete pane;
        return;
    }
    m_pHelpPane = pane;
    // The pane's tool bar wants room.
    if (m_pRightDock->GetDockedSize().cx < kHelpPaneWidth)
        m_pRightDock->SetDockedWidth(kHelpPaneWidth);
    RecalcLayout();
}

void CMainFrame::ShowStartPage(bool paneOpen) {
    if (paneOpen == (m_pHelpPane != nullptr)) ToggleHelpPane();
}

bool CMainFrame::ShowHelpFile(const std::string& file) {
    if (m_pHelpPane == nullptr) ToggleHelpPane();
    if (m_pHelpPane == nullptr || !m_pHelpPane->IsOpen()) return false;
    return m_pHelpPane->GetControl().Navigate("file://" + file);
}

bool CMainFrame::ShowHelpTopic(const std::string& topic) {
    if (m_pHelpPane == nullptr) ToggleHelpPane();
    if (m_pHelpPane == nullptr || !m_pHelpPane->IsOpen()) return false;
    if (FAILED(m_pHelpPane->GetControl().NavigateToTopic(topic))) {
        ShowMessageBox(FormatResString(kIdsHelpTopicMissing, {topic}), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void CMainFrame::SetActiveDockingFrame(CDockingFrame* frame) {
    m_hActiveDockingFrame = frame != nullptr ? frame->m_hWnd : nullptr;
    ++m_nAttentionMoves;
}

CDockingFrame* CMainFrame::GetActiveDockingFrame() const {
    return dynamic_cast<CDockingFrame*>(CWnd::FromHandlePermanent(m_hActiveDockingFrame));
}

void CMainFrame::RestoreOwnMenu() {
    // With no docking frame holding the routing, the active document
    // window's menu is the one that fits.
    if (m_hActiveDockingFrame == nullptr)
        if (CMDIChildWindow* child = MDIGetActive()) {
            child->OnUpdateFrameMenu(true, child, nullptr);
            DrawMenuBar(m_hWnd);
            return;
        }
    if (m_hMenuDefault != nullptr && GetMenu(m_hWnd) != m_hMenuDefault) {
        MDISetMenu(m_hMenuDefault, nullptr);
        DrawMenuBar(m_hWnd);
    }
}

void CMainFrame::ActivateDockedFrame() {
    for (CDockingWnd* dock : {m_pLeftDock, m_pRightDock}) {
        if (dock == nullptr || dock->GetFrames().empty()) continue;
        if (CDockingFrame* frame = dock->GetActiveFrame()) {
            frame->Activate();
            return;
        }
    }
}

CControlBar* CMainFrame::FindContextBar(UINT id) const {
    for (CControlBar* bar : m_contextBars)
        if (bar != nullptr && bar->m_hWnd != nullptr &&
            static_cast<UINT>(bar->GetDlgCtrlID()) == id)
            return bar;
    return nullptr;
}

void CMainFrame::ShowOnlyContextBar(CControlBar* bar) {
    CMainFrame* main = GetMainFrame();
    if (main == nullptr) return;
    for (CControlBar* other : main->m_contextBars)
        if (other != bar) ShowControlBar(other, false);
    ShowControlBar(bar, true);
}

void CMainFrame::ShowContextBar(UINT id) {
    CMainFrame* main = GetMainFrame();
    if (main == nullptr) return;
    CWnd* focus = CWnd::GetFocus();
    main->m_hBarAsker = focus != nullptr ? focus->m_hWnd : nullptr;
    if (main->m_hBarAsker != nullptr) {
        std::erase_if(main->m_barsAsked, [](const auto& asked) { return !IsWindow(asked.first); });
        main->m_barsAsked[main->m_hBarAsker] = id;
    }
    ShowOnlyContextBar(main->FindContextBar(id));
}

void CMainFrame::HideContextBar(UINT id) {
    CMainFrame* main = GetMainFrame();
    if (main == nullptr) return;
    if (main->m_hBarAsker == nullptr) {
        ShowControlBar(main->FindContextBar(id), false);
        return;
    }
    // The closing document's windows go after this call: who owns the
    // bars is seen once they have gone.
    WinApp::PostTask([id] {
        if (CMainFrame* frame = GetMainFrame()) frame->GiveBarsBack(id);
    });
}

void CMainFrame::GiveBarsBack(UINT closedId) {
    if (IsWindow(m_hBarAsker)) return;
    m_hBarAsker = nullptr;
    CMDIChildWindow* child = m_hWndMDIClient != nullptr ? MDIGetActive() : nullptr;
    CViewWindow* view = child != nullptr ? child->GetActiveViewWindow() : nullptr;
    const auto asked = view != nullptr ? m_barsAsked.find(view->m_hWnd) : m_barsAsked.end();
    if (asked == m_barsAsked.end()) {
        ShowControlBar(FindContextBar(closedId), false);
        return;
    }
    m_hBarAsker = asked->first;
    ShowOnlyContextBar(FindContextBar(asked->second));
}

CControlBar* CMainFrame::GetBarOfCommand(UINT id) {
    CControlBar* bar = nullptr;
    if (id == kIdToolBar)
        bar = &m_wndToolBar;
    else if (id == kIdStatusBar)
        bar = &m_wndStatusBar;
    else if (id == kIdModelBar || id == kIdShowBar || id == kIdCircuitBar)
        bar = FindContextBar(id);
    return bar != nullptr && bar->m_hWnd != nullptr ? bar : nullptr;
}

bool CMainFrame::IsBarShown(const CControlBar& bar) { return (bar.GetStyle() & WS_VISIBLE) != 0; }

bool CMainFrame::ShowControlBar(CControlBar* bar, bool show) {
    if (bar == nullptr || bar->m_hWnd == nullptr) return false;
    // A floating bar shows and hides with its mini-frame; the dock site's
    // layout leaves it out either way.
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(bar)) {
        const bool changed = IsBarShown(*bar) != show || mini->IsWindowVisible() != show;
        bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
        mini->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
        return changed;
    }
    if (IsBarShown(*bar) == show) return false;
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    if (auto* site = dynamic_cast<CFrameWindow*>(CMiniFrameWnd::DockSiteOf(bar)))
        site->RecalcLayout();
    return true;
}

void CMainFrame::OnClose() {
    const Profile& profile = AppProfile();
    const std::string section = LoadResString(kIdsSettingsSection);
    const bool writes = !m_writesSettings || m_writesSettings();
    WINDOWPLACEMENT placement;
    if (writes && GetWindowPlacement(&placement)) {
        profile.WriteProfileInt(section, "AppMaximized",
                                placement.showCmd == SW_SHOWMAXIMIZED ? 1 : 0);
        const CRect& r = static_cast<const CRect&>(placement.rcNormalPosition);
        char text[64];
        std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", static_cast<int>(r.left),
                      static_cast<int>(r.top), static_cast<int>(r.right),
                      static_cast<int>(r.bottom));
        profile.WriteProfileString(section, "AppPosition", text);
    }
    char folder[4096];
    if (writes && getcwd(folder, sizeof folder) != nullptr)
        profile.WriteProfileString(section, "Folder", folder);
    if (writes)
        profile.WriteProfileInt(section, "MDIMaximized", m_wndMDIClient.IsMaximizedFlag() ? 1 : 0);
    // The documents are asked to save; a refusal keeps the program.
    if (m_canClose && !m_canClose()) return;
    DestroyWindow();
}

void CMainFrame::ShowForClient(const CRect* clientWindow) {
    WINDOWPLACEMENT placement;
    if (!GetWindowPlacement(&placement)) return;
    CRect normal(placement.rcNormalPosition);
    if (clientWindow != nullptr) {
        // The frame the window manager puts round the window counts: until
        // the window has been framed its size is not known, and a title
        // bar's and borders' worth is kept free.
        CRect inner, outer;
        GetWindowRect(&inner);
        GetWindowFrameRect(&outer);
        CRect margins(8, 40, 8, 8);
        if (outer != inner)
            margins = CRect(inner.left - outer.left, inner.top - outer.top,
                            outer.right - inner.right, outer.bottom - inner.bottom);
        const CSize size(normal.Width() + margins.left + margins.right,
                         normal.Height() + margins.top + margins.bottom);
        const CRect placed = PlaceBeside(size, *clientWindow, ScreenRects());
        normal = CRect(placed.left + margins.left, placed.top + margins.top,
                       placed.right - margins.right, placed.bottom - margins.bottom);
    }
    // Placed while hidden, then shown in its normal state: a maximised
    // frame would cover the client, and an activated one take its keys.
    const bool wasVisible = IsWindowVisible();
    if (wasVisible && (IsZoomed() || IsIconic())) ShowWindow(SW_SHOWNOACTIVATE);
    placement.showCmd = SW_HIDE;
    placement.rcNormalPosition = normal;
    if (!wasVisible || clientWindow != nullptr) SetWindowPlacement(placement);
    ShowWindow(SW_SHOWNOACTIVATE);
}

void CMainFrame::OnDestroy() {
    // The bars go with the frame's children, before the document windows
    // whose documents may still ask to hide one: none is found from now on.
    m_contextBars.clear();
    // The docking windows' frames close with their documents; the bars go
    // with the window.
    if (m_hMenuDefault != nullptr && GetMenu(m_hWnd) != m_hMenuDefault)
        SetMenu(m_hWnd, m_hMenuDefault);
    CMDIFrameWindow::OnDestroy();
    // The program ends with its main window.
    if (g_mainWnd == this) PostQuitMessage(0);
}

void CMainFrame::PostNcDestroy() {
    m_pHelpPane = nullptr;
    m_pLeftDock = nullptr;
    m_pRightDock = nullptr;
    m_contextBars.clear();
    m_wndMDIClient.UnsubclassWindow();
    if (g_mainWnd == this) g_mainWnd = nullptr;
    CMDIFrameWindow::PostNcDestroy();
}
