#pragma once
// Docking frames: small frame windows that live in a docking window
// (ui/docking_wnd.h), each with its own menu, accelerators, title and pane
// view (the view with id AFX_IDW_PANE_FIRST).
//
// A docking frame is created as a child of its docking window (LoadFrame
// with that window as parent), its pane view inside it, and then handed to
// the docking window (AddFrame). When it becomes active, the top-level
// frame routes commands to it first and takes its help id (resource id +
// 0x20000) (CDockHost), and shows its menu (the top-level frame's own when
// the frame has none); its pane view gets the focus. A click anywhere
// inside it, or a key typed in it, activates it unless it has the user's
// attention already. Its accelerators translate keys meant for its views;
// keys it does not know go on to the main frame.
//
// Commands reach the docking window first, then the frame and its views.
// The caption commands: close (20001) closes the frame when CanClose
// agrees (through WM_CLOSE, posted, so a click on the close button never
// destroys the button under its own handler); collapse (20002) and expand
// (20003). Destroying the frame takes it out of its docking window.

#include "platform/win/menu.h"
#include "ui/docking_wnd.h"

class CDockingFrame : public CFrameWindow {
  public:
    CDockingFrame();
    // Destroys the frame's menu and accelerator table.
    ~CDockingFrame() override;

    // Child style always; menu and accelerators loaded under the resource
    // id (when the module has them), the title from its string.
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;

    // Menu, help id, the host's active frame, then the focus to the pane.
    virtual void Activate();
    // Redraws the caption; answers true.
    virtual bool RedrawCaption(CDockingFrame* previous);
    // The active view, else the child with id AFX_IDW_PANE_FIRST.
    virtual CWnd* GetPaneView() const;
    virtual bool CanClose() { return true; }
    // Whether the frame is the one its docking window and the top-level
    // frame treat as active (also when it is in no docking window: then
    // there is nothing to activate).
    virtual bool HasUserAttention() const;

    CDockingWnd* GetDockingWnd() const;
    // The program's main window: the top-level window of the docking
    // window's dock site, also while the docking window floats.
    CWnd* GetMainWindow() const;
    bool IsExpanded() const { return m_bExpanded; }
    DWORD GetHelpId() const { return GetResourceId() + 0x20000; }
    HMENU GetMenuHandle() const { return m_hMenuShared; }
    HACCEL GetAcceleratorTable() const { return m_hAccelTable; }

    CDockingButton m_btnToggle;
    CDockingButton m_btnClose;

    // ---- Overrides ----

    // Goes through the docking window (SetActiveFrame, then Activate),
    // then shows the frame.
    void ActivateFrame(int cmdShow = -1) override;
    int OnCreate(void* createStruct) override;
    void OnDestroy() override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool PreTranslateMessage(MSG* msg) override;

  protected:
    // The pane view gets the focus unless the focus is inside it already.
    void FocusPane();
    CDockHost* Host() const;

  private:
    friend class CDockingWnd;
    bool m_bExpanded = false;
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;
};

// A pane of a document frame's side dock.
class CDockingFrameChild : public CDockingFrame {
  public:
    CDockingWndChild* GetDockingWnd() const;
    // The document frame that keeps the side dock.
    CFrameWindow* GetDockSite() const;

    // The side docks' active pane becomes this one, then the help id; the
    // dock site is brought forward unless the focus is inside this pane;
    // then the pane view gets the focus.
    void Activate() override;
    // The side docks' active pane (the document frame keeps the routing).
    bool HasUserAttention() const override;
};
