#pragma once
// The document windows inside the main frame and the MDI client that holds
// them.
//
// CChildFrame is the frame of every document window (models, label data,
// field pictures, plots, tables). It keeps:
//   - a serial number from the counter documents also draw from, so frames
//     and documents are ordered by age;
//   - a may-show switch: a frame whose template did not make it visible (a
//     document opened by automation or by background work) stays hidden,
//     whatever else asks to show it, until it is activated for the first
//     time; that first activation puts its document on the recent-file
//     list;
//   - the bookkeeping of activation: activating a document window (by the
//     mouse or by ActivateFrame) takes the command routing back from the
//     docking frames (CMainFrame::SetFrameActivationHwnd with null), puts
//     the frame's menu in the main frame and its help id in the help
//     context.
// While a docking frame has the user's attention, document windows neither
// run nor enable commands.
//
// CMDIClient subclasses the main frame's MDI client window and remembers
// whether document windows are maximised (profile "MDIMaximized", default
// 1): when they were, the first window opens maximised.
//
// CChildSplitterWnd is the splitter of the model and field frames: each
// pane scrolls by itself, the shared bars follow the active pane.

#include <cstdint>
#include <functional>
#include <string>

#include "app/window_automation.h"
#include "platform/win/mdi.h"
#include "platform/win/splitter.h"

class CChildFrame : public CMDIChildWindow {
  public:
    CChildFrame();
    // Destroys the window first when it still exists.
    ~CChildFrame() override;

    // The creation function the document templates use: a new frame that
    // owns itself once its window exists.
    static CChildFrame* CreateObject();

    std::int32_t GetSerialNumber() const { return m_nSerial; }
    bool IsDestroyed() const { return m_bDestroyed; }
    bool MayShow() const { return m_bMayShow; }
    void SetMayShow(bool mayShow) { m_bMayShow = mayShow; }
    // The help id of the frame: 0x20000 plus its resource id.
    DWORD GetHelpId() const { return 0x20000 + GetResourceId(); }

    // Destroys the window (automation's Close, a document closing).
    virtual void CloseFrame();

    // ---- CFrameWnd ----
    // The template tells whether it made the frame visible.
    void SetMadeVisible(bool madeVisible) override { m_bMayShow = madeVisible; }
    bool DestroyWindow() override;
    void ActivateFrame(int cmdShow = -1) override;

    // ---- Window ----
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnClose() override;

    // ---- Automation (app/window_automation.h) ----
    // The frame's Corvane::Window (kind 6, a plain document window).
    FrameAutomationLink& GetAutomationLink() { return m_automation; }
    // Called by automation's Close after it hid the frame; nothing here.
    virtual void OnAutomationClose() {}

  protected:
    // Steps shared by the mouse activation and ActivateFrame: the docking
    // frames let go of the command routing, the frame's menu shows, the
    // help context follows.
    void TakeActivation();

  private:
    std::int32_t m_nSerial;
    bool m_bDestroyed = false;
    bool m_bMayShow = true;
    // Last member: the object is cut loose before the frame's parts go.
    FrameAutomationLink m_automation{this, Corvane::kWindowOtherDocument};
};

class CMDIClient : public CWnd {
  public:
    // Reads the maximised flag from the profile.
    CMDIClient();
    bool IsMaximizedFlag() const { return m_bMaximized; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // The flag follows the active document window as it is now.
    void RefreshFlag();
    bool m_bMaximized = true;
};

class CChildSplitterWnd : public CSplitterWnd {
  public:
    // The view alone scrolls; the other panes of its row and column stay.
    bool DoScroll(CView* view, UINT scrollCode, bool doScroll) override;
    // The shared bars' messages go to the active pane only; a bar the pane
    // does not own goes back to where it was.
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;

  private:
    void RouteScroll(UINT message, UINT code, UINT pos, CScrollBar* bar);
};

// The active document window of the main frame, or null.
CChildFrame* GetActiveChildFrame();
// Applies `visit` to the document windows in window order until it answers
// false.
void ForEachChildFrame(const std::function<bool(CChildFrame*)>& visit);
