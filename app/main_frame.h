#pragma once
// CMainFrame: the one top-level window of Calvex.
//
// A multiple-document frame: the MDI client with the document windows
// (app/child_frame.h), a docking window at each side (the left one hosts
// the problem windows, the right one the help pane), the standard tool bar,
// the context bars that views show and hide, and the formatted status bar.
//
// Command routing. The frame keeps a fixed list of commands for itself
// (kOwnCommands); any other command goes to the frame that has the user's
// attention: the active docking frame when one has it, else the active
// document window, so a view's command reaches its window even while the
// keyboard focus is elsewhere. Menu updates ask the active docking frame
// first, then the usual MDI routing.
//
// The View menu shows and hides the standard tool bar, the status bar and
// the three context bars (each command is its bar's id, checked while the
// bar shows); Help > Help Topics opens the help pane on its contents.
//
// Creating the frame makes the print setup the user chose last (the
// profile's) the sheet of every print.
//
// Shortcuts. The frame translates its own accelerator table (resource 128)
// for every key typed in it that nothing inside took first (a document
// window's or docking frame's own table, a control); keys typed in a dialog
// or property sheet never reach it. Its commands take the menu's road.
//
// The status bar's coordinate panes (every pane after the first) belong to
// the window under the pointer: they are emptied when the pointer moves
// to another window or leaves the one that wrote them, and when that
// window closes.
//
// Closing writes the window placement ("AppPosition" as "(l,t,r,b)" of the
// restored rectangle, "AppMaximized"), the current folder ("Folder") and
// the document windows' maximised flag ("MDIMaximized") to the profile
// section of string 550, then closes as a frame does (documents are asked
// to save; a refusal keeps the program running).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "platform/win/menu.h"
#include "platform/win/status_bar.h"
#include "platform/win/tool_bar.h"
#include "ui/docking_wnd.h"
#include "ui/formatted_controls.h"
#include "ui/help_context.h"

class CEmbeddedHelpFrame;

class CMainFrame : public CMDIFrameWindow, public CDockHost {
  public:
    // Control ids of the frame's children.
    static constexpr UINT kIdToolBar = 59392;
    static constexpr UINT kIdStatusBar = 59393;
    static constexpr UINT kIdModelBar = 59396;
    static constexpr UINT kIdShowBar = 59397;
    static constexpr UINT kIdCircuitBar = 32903;
    // The help pane's command (an accelerator sends it as 85596).
    static constexpr UINT kIdHelpPane = 20060;
    // Profile section and keys.
    static constexpr unsigned kIdsSettingsSection = 550;
    // The right docking window is at least this wide while the help pane
    // shows (its tool bar fits).
    static constexpr int kHelpPaneWidth = 320;

    CMainFrame();
    ~CMainFrame() override;

    // ---- The frame's parts ----
    CDockingWnd* GetLeftDockingWnd() const { return m_pLeftDock; }
    CDockingWnd* GetRightDockingWnd() const { return m_pRightDock; }
    CStatusBarFmt& GetStatusBar() { return m_wndStatusBar; }
    CToolBar& GetToolBar() { return m_wndToolBar; }
    CMDIClient& GetMDIClientObject() { return m_wndMDIClient; }
    CEmbeddedHelpContext& GetHelpContextObject() { return m_helpContext; }

    // ---- Context bars ----
    // The bars views show and hide (model, show, circuit), in that order.
    // The frame's creation makes them through the factory given before
    // LoadFrame; without one there are none (every call below is then
    // harmless).
    using ContextBarFactory = std::function<std::vector<CControlBar*>(CMainFrame* frame)>;
    static void SetContextBarFactory(ContextBarFactory factory);
    const std::vector<CControlBar*>& GetContextBars() const { return m_contextBars; }
    CControlBar* FindContextBar(UINT id) const;
    // Shows the bar with that id and hides the others; an id that names
    // none hides all. A view asks when it takes the keyboard focus: the
    // frame remembers which window asked for which bar.
    static void ShowContextBar(UINT id);
    // A closing document's bar. The bars belong to the window the user
    // works in: while the window that last asked for a bar lives (the
    // document closing was somebody else's, a client's in the user's
    // program), the bars stay as they are. Once the document's windows
    // have gone and the asking window with them, the active document
    // window's view gets the bar it last asked for again; with none that
    // asked, the bar is hidden. With no asking window known it is hidden
    // at once.
    static void HideContextBar(UINT id);
    static void ShowOnlyContextBar(CControlBar* bar);

    // ---- Showing and hiding the bars (View menu) ----
    // The commands 59392 (standard tool bar), 59393 (status bar), 59396,
    // 59397 and 32903 (the context bars) show their bar when it is hidden
    // and hide it when it shows; their menu entries carry a check mark
    // while the bar shows. A context bar the user hid shows again when a
    // view of its kind takes the focus, as views always show their bar.
    // The bar a toggle command stands for (its control id), or null for
    // any other id and for a bar that has no window.
    CControlBar* GetBarOfCommand(UINT id);
    // Whether the bar is meant to show (also while the frame is hidden).
    static bool IsBarShown(const CControlBar& bar);
    // Shows or hides a bar, docked or floating (with its mini-frame), and
    // lays the frame out again; answers whether anything changed.
    static bool ShowControlBar(CControlBar* bar, bool show);

    // ---- The help pane ----
    // Opens the help pane in the right docking window, or closes it
    // (command 20060).
    void ToggleHelpPane();
    // Opens the pane when `paneOpen` says it is closed (the start page at
    // start-up), closes it when it says it is open; else nothing.
    void ShowStartPage(bool paneOpen);
    // Opens the help pane when it is closed and shows a topic of the help
    // (a path of the help folder, "/index.htm"). False when the pane cannot
    // open (the pane has said why) or the topic is missing (said here).
    bool ShowHelpTopic(const std::string& topic);
    // Opens the help pane when it is closed and shows a page file of any
    // help book (an add-in's pages): the program's HTML Help viewer while
    // this frame lives. False when the pane cannot open or show it.
    bool ShowHelpFile(const std::string& file);
    // The topics of Help > Help Topics (the contents) and of the object
    // model's help, as the resource module names them.
    static constexpr unsigned kIdsContentsTopic = 20071;
    static constexpr unsigned kIdsObjectModelTopic = 20072;
    // Help > Help Topics, and the help finder that does the same.
    static constexpr UINT kIdHelpTopics = 57667;
    static constexpr UINT kIdHelpFinder = 57671;
    CEmbeddedHelpFrame* GetHelpPane() const { return m_pHelpPane; }
    // Where the help pane finds its store and how it opens an example
    // problem; set by start-up.
    void SetHelpServices(std::string helpLocation, std::string examplesFolder,
                         std::function<bool(const std::string&)> openExample);

    // ---- Docking frames ----
    // The docking frame that has the user's attention: document windows
    // clear it (null) when they activate.
    void SetFrameActivationHwnd(HWND frame) {
        m_hActiveDockingFrame = frame;
        ++m_nAttentionMoves;
    }
    HWND GetFrameActivationHwnd() const { return m_hActiveDockingFrame; }
    // How often the attention was given to a docking frame or taken back
    // by a document window: a frame made late (one that waited for
    // somebody) takes the attention only when nothing else had it since
    // the moment it would have taken it.
    std::uint64_t GetAttentionMoves() const { return m_nAttentionMoves; }
    // Activates the current frame of the first docking window that holds
    // one, left first (the last document window closed).
    void ActivateDockedFrame();

    // ---- CDockHost ----
    void SetActiveDockingFrame(CDockingFrame* frame) override;
    CDockingFrame* GetActiveDockingFrame() const override;
    void SetHelpContextId(DWORD id) override { m_helpContext.SetContext(id); }
    void RestoreOwnMenu() override;

    // ---- Frame ----
    CFrameWindow* GetActiveFrame() override;
    bool OnCreateClient() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    int OnCreate(void* createStruct) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;

    // Whether the frame keeps the command parameter for itself.
    static bool IsOwnCommand(std::uint32_t wParam);
    // The application's own commands (new, open, about, exit, batch solve),
    // asked after the frame's routing found no handler: answers whether it
    // took the command (or, for CN_UPDATE_COMMAND_UI, answered the query).
    using AppCommandHandler = std::function<bool(UINT id, int code, void* extra)>;
    void SetAppCommandHandler(AppCommandHandler handler) { m_appCommands = std::move(handler); }
    // Asked when the frame closes: false keeps it open (a document the
    // user did not want to lose). Without one the frame closes.
    void SetCanCloseHook(std::function<bool()> canClose) { m_canClose = std::move(canClose); }
    // Asked when the frame closes: false writes none of the user's settings
    // (the window's place, the folder), as for a program that only served
    // clients, placed for them. Without one they are written.
    void SetWritesSettingsHook(std::function<bool()> writes) {
        m_writesSettings = std::move(writes);
    }
    // Shows the frame for a client: at its normal size (never maximised over
    // the client), beside `clientWindow` (the client's window on the screen,
    // or null when unknown), without taking the keyboard from the client.
    void ShowForClient(const CRect* clientWindow);
    // Opens one file dropped on the frame (WM_DROPFILES); without a handler
    // drops are ignored.
    void SetDropHandler(std::function<void(const std::string&)> open) { m_openDropped = std::move(open); }

    // The frame's own shortcuts (null before the frame is made).
    HACCEL GetAcceleratorTable() const { return m_hAccelTable; }
    // Empties the coordinate panes when the window that wrote them is gone.
    void DropStaleCoordinates();

    // ---- Automation (app/window_automation.h) ----
    // The application's MainWindow (kind 9); its Close quits.
    FrameAutomationLink& GetAutomationLink() { return m_automation; }

  private:
    // The active document window's shortcuts for a key typed elsewhere in
    // the frame: its menu bar (a menu closed again), a tool bar, the help
    // pane, the problem's tree (for keys its own table leaves). They work
    // wherever the keyboard is in the main window, as its own do, except
    // in a field that uses the key itself and while a menu is open.
    bool TranslateDocumentShortcut(MSG* msg);
    // The pointer moved to `msg`'s window or left it.
    void TrackPointer(const MSG& msg);
    void DropCoordinates();

    // The bars' owner after a document closed (see HideContextBar).
    void GiveBarsBack(UINT closedId);

    // The window that asked for the bars last, and the bar each living
    // window asked for last.
    HWND m_hBarAsker = nullptr;
    std::map<HWND, UINT> m_barsAsked;
    CDockingWnd* m_pRightDock = nullptr;
    CDockingWnd* m_pLeftDock = nullptr;
    HWND m_hActiveDockingFrame = nullptr;
    std::uint64_t m_nAttentionMoves = 0;
    CStatusBarFmt m_wndStatusBar;
    CToolBar m_wndToolBar;
    std::vector<CControlBar*> m_contextBars;
    CMDIClient m_wndMDIClient;
    CEmbeddedHelpContext m_helpContext;
    std::function<bool()> m_canClose;
    std::function<bool()> m_writesSettings;
    std::function<void(const std::string&)> m_openDropped;
    AppCommandHandler m_appCommands;
    CEmbeddedHelpFrame* m_pHelpPane = nullptr;
    std::string m_helpLocation;
    std::string m_examplesFolder;
    std::function<bool(const std::string&)> m_openExample;
    FrameAutomationLink m_automation{this, Corvane::kWindowMain};
    HACCEL m_hAccelTable = nullptr;
    // The window the pointer was last seen over.
    HWND m_hPointerWnd = nullptr;
};

// The program's main window as a CMainFrame, or null (none yet, or another
// kind of window).
CMainFrame* GetMainFrame();
// The program's main window (any kind), set by start-up.
CWnd* GetMainWnd();
void SetMainWnd(CWnd* wnd);
// Docking frames set themselves, document windows clear it with null.
void SetFrameActivationHwnd(CWnd* frame);
