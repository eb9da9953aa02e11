#pragma once
// TGD's frames: CTgdMainFrame, the multiple-document main window with its
// menu, tool bar (New, Open, Save, Copy, About) and status bar, and
// CTgdChildFrame, the frame of the one analysis, always maximised inside
// it; CTgdAboutDlg, the About box.
//
// Commands reach the active analysis' view and document first, then the
// frame (the View menu's bar toggles), then the program (TgdCommandHandler:
// New, Open, the recent files, About, Help, Exit). Keys are translated
// with the shortcuts of the active analysis' kind (its template's
// accelerator table), or the frame's own when no analysis is open.
//
// Closing the frame while a run goes on cancels the run; the frame closes
// when it has ended. Otherwise the program's close check decides (the
// analysis asks to be saved).

#include <functional>
#include <string>

#include "platform/win/dialog.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/status_bar.h"
#include "platform/win/tool_bar.h"

class CTgdMainFrame : public CMDIFrameWindow {
  public:
    static constexpr UINT kIdToolBar = 59392;
    static constexpr UINT kIdStatusBar = 59393;
    static constexpr int kMinTrackWidth = 400;
    static constexpr int kMinTrackHeight = 250;

    CTgdMainFrame();
    ~CTgdMainFrame() override;

    CToolBar& GetToolBar() { return m_wndToolBar; }
    CStatusBar& GetStatusBar() { return m_wndStatusBar; }
    // The status bar's message pane; an empty text shows the idle text.
    void SetStatusText(const std::string& text);

    // The program's commands, asked after the frame's routing found no
    // handler (and for their states): true when taken.
    using CommandHandler = std::function<bool(UINT id, int code, void* extra)>;
    void SetCommandHandler(CommandHandler handler) { m_commands = std::move(handler); }
    // Asked before the frame closes: false keeps it open.
    void SetCanCloseHook(std::function<bool()> canClose) { m_canClose = std::move(canClose); }
    // Files dropped on the frame.
    void SetDropHandler(std::function<void(const std::string&)> open) { m_drop = std::move(open); }
    // Told as the frame's window has gone, before the object is deleted.
    void SetGoneHook(std::function<void()> gone) { m_gone = std::move(gone); }
    // Asked on application activation (the view checks its base problem).
    void SetActivationHook(std::function<void()> hook) { m_activated = std::move(hook); }
    bool m_bShown = false;

    int OnCreate(void* createStruct) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnClose() override;
    void PostNcDestroy() override;

  private:
    HACCEL ActiveAccelerators();

    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    HACCEL m_hAccelMain = nullptr;
    HACCEL m_hAccelKinds[3] = {nullptr, nullptr, nullptr};
    CommandHandler m_commands;
    std::function<bool()> m_canClose;
    std::function<void(const std::string&)> m_drop;
    std::function<void()> m_activated;
    std::function<void()> m_gone;
};

class CTgdChildFrame : public CMDIChildWindow {
  public:
    // Creates the frame maximised inside `main`, with the menu of
    // `resourceId` (the analysis kind's) while it is active.
    bool Create(UINT resourceId, CTgdMainFrame* main);
    ~CTgdChildFrame() override;

  private:
    HMENU m_hMenuOwned = nullptr;
};

class CTgdAboutDlg : public CDialog {
  public:
    static constexpr int kIdVersion = 1053;
    CTgdAboutDlg();
    bool OnInitDialog() override;
};
