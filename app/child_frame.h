#pragma once
// The MDI client of the main frame (the document windows themselves are
// ui/child_frame.h).
//
// CMDIClient subclasses the main frame's MDI client window and remembers
// whether document windows are maximised (profile "MDIMaximized", default
// 1): when they were, the first window opens maximised. InstallChildFrameHost
// gives the document windows their main frame and automation objects.

#include "app/window_automation.h"
#include "ui/child_frame.h"

class CMDIClient : public CWnd {
  public:
    // Reads the maximised flag from the profile.
    CMDIClient();
    bool IsMaximizedFlag() const { return m_bMaximized; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // The flag follows the active document window as it is now.
    void RefreshFlag();
    // Whether any document window shows now.
    bool AnyWindowShown() const;
    bool m_bMaximized = true;
};

// Fills the document windows' host (ui/child_frame.h) with the main frame
// and the automation links; idempotent.
void InstallChildFrameHost();

// The automation link of a document window, or null.
FrameAutomationLink* AutomationLinkOf(CChildFrame& frame);
