#pragma once
// CProgressWnd: the pop-up TGD shows while it generates, solves and
// evaluates a series of problems: the operation's title and the share done
// in the caption, a few lines of text, a progress bar and Cancel.
//
// The runs work on the GUI thread and pump the window between their steps
// (PumpMessages); Cancel, Escape or a click on the button sets the
// cancelled flag, hides the window, and the run stops at its next test.
// While modal (GoModal) the main window takes no input. The window's
// position is kept in the profile ("Settings", "X" and "Y"); a stored
// position off the screen centres it over the main window.
//
// Closing the main window while a run goes on cancels the run, and the
// main window closes once the run has ended (CloseAfterRun).

#include <string>

#include "labeltool/engine/engine_ui.h"
#include "platform/win/controls.h"
#include "platform/win/wnd.h"

class CProgressWnd : public CWnd, public ProgressSink {
  public:
    static constexpr UINT kIdCancel = 10;
    static constexpr UINT kIdText = 11;
    static constexpr UINT kIdBar = 12;

    CProgressWnd();
    ~CProgressWnd() override;

    // Makes the top-most window, 390 pixels wide, owned by `parent` (the
    // main window when null), and shows it without activating it.
    bool Create(CWnd* parent, const std::string& title);
    // Creates the window when needed, then disables the owner.
    bool GoModal(const std::string& title);
    void SetRange(int upper);
    // The old position. Shows a hidden window again; the caption shows
    // "<title> [<n>%]" whenever the whole percentage changes.
    int SetPos(int position);
    int StepIt() { return SetPos(m_nPos + m_nStep); }
    int GetPercent() const { return m_nPercent; }
    const std::string& GetTitle() const { return m_strTitle; }
    bool PeekAndPump();
    void OnCancel();

    // ---- ProgressSink ----
    void SetText(const std::string& text) override;
    void PumpMessages() override { PeekAndPump(); }
    bool IsCancelled() const override { return m_bCancelled; }
    void Step() override { StepIt(); }

    bool DestroyWindow() override;

    // The window of the run going on now, or null.
    static CProgressWnd* Active();
    // Asks the main window to close once the run has ended (and cancels it).
    static void CloseAfterRun();
    // The main window waits to close until the run's window goes.
    static bool ClosingAfterRun();

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnClose() override;

  private:
    void UpdateLayout();
    void RestorePosition();
    void SavePosition();
    CWnd* OwnerWindow() const;

    CStatic m_text;
    CProgressCtrl m_bar;
    CButton m_cancel;
    std::string m_strTitle;
    int m_nPos = 0;
    int m_nPercent = 0;
    int m_nStep = 1;
    int m_nLower = 0;
    int m_nUpper = 100;
    bool m_bCancelled = false;
    bool m_bModal = false;
    bool m_bKeepPosition = true;
    CWnd* m_pParent = nullptr;
};
