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
//     mouse, by ActivateFrame, or by a key typed in it) takes the command
//     routing back from the docking frames (CMainFrame::SetFrameActivationHwnd
//     with null), puts the frame's menu in the main frame and its help id in
//     the help context;
//   - its shortcuts: the accelerator table of its resource id, translated
//     for keys typed in the window in the main frame's context, so a
//     shortcut's command takes the road of the menu entry it stands for
//     (the active window first, then the main frame and the application);
//   - its caption: a frame that names none itself shows its document's
//     title, and follows it when it changes (a Save As).
// While a docking frame has the user's attention, document windows neither
// run nor enable commands.
//
// The frames live below the shell, so that every document window (the
// drawing and plot views' frames among them) is one; what they ask of the
// main frame goes through the host the shell installs (ChildFrameHost).
//
// CChildSplitterWnd is the splitter of the model and field frames: each
// pane scrolls by itself, the shared bars follow the active pane.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/splitter.h"

// The automation side of a document window (the shell's Window object
// link); the frame owns it and destroys it first.
class CChildFrameAutomation {
  public:
    virtual ~CChildFrameAutomation() = default;
};

// What document windows ask of the main frame that holds them. The shell
// fills it; each member may be empty (then: no main frame, nothing to do).
struct ChildFrameHost {
    // The MDI main frame holding the document windows, or null.
    std::function<CMDIFrameWindow*()> mainFrame;
    // The docking frame that has the user's attention, or null.
    std::function<HWND()> activeDockingFrame;
    // A document window takes the command routing back from the docking
    // frames.
    std::function<void()> takeRoutingBack;
    // The last document window went: a docking frame takes the keyboard.
    std::function<void()> activateDockedFrame;
    // A document window's window is gone (what the main frame showed of it
    // goes too).
    std::function<void()> frameGone;
    // The automation side of a new frame of that window kind.
    std::function<std::unique_ptr<CChildFrameAutomation>(CFrameWindow* frame, std::int32_t kind)>
        makeAutomation;
};
ChildFrameHost& GetChildFrameHost();

class CChildFrame : public CMDIChildWindow {
  public:
    // `kind`: the window kind its automation object reports (6 a plain
    // document window; derived frames name their own).
    explicit CChildFrame(std::int32_t kind = 6);
    // Destroys the window first when it still exists.
    ~CChildFrame() override;

    // The creation function the document templates use: a new frame that
    // owns itself once its window exists.
    static CChildFrame* CreateObject();

    std::int32_t GetSerialNumber() const { return m_nSerial; }
    bool IsDestroyed() const { return m_bDestroyed; }
    bool MayShow() const { return m_bMayShow; }
    void SetMayShow(bool mayShow);
    // The help id of the frame: 0x20000 plus its resource id.
    DWORD GetHelpId() const { return 0x20000 + GetResourceId(); }

    // Destroys the window (automation's Close, a document closing).
    virtual void CloseFrame();

    // The shortcuts of the window: the accelerator table of its resource
    // id, loaded on first use (null when the resource module has none).
    HACCEL GetDefaultAccelerator();

    // ---- CFrameWnd ----
    // The template tells whether it made the frame visible; one opened out
    // of sight is hidden at once, before anybody sees it.
    void SetMadeVisible(bool madeVisible) override;
    bool DestroyWindow() override;
    void ActivateFrame(int cmdShow = -1) override;
    // A frame that has no caption yet takes its document's title.
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;

    // ---- Window ----
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnClose() override;
    // A key typed elsewhere in the main window (its menu bar, a tool bar, a
    // pane one only reads): the frame's own shortcuts take it as they take a
    // key typed in the frame, the frame taking the user's attention back
    // from a pane when one of them does. False when none is the key's.
    bool TranslateShortcut(MSG* msg);

    // ---- Automation ----
    // The frame's automation side, made by the shell's factory (null when
    // none is installed).
    CChildFrameAutomation* GetAutomation() const { return m_automation.get(); }
    // Called by automation's Close after it hid the frame; nothing here.
    virtual void OnAutomationClose() {}

  protected:
    // False while a docking frame has the user's attention: document
    // windows then neither run nor enable commands.
    static bool HasCommandRouting();
    // Steps shared by the mouse activation and ActivateFrame: the docking
    // frames let go of the command routing, the frame's menu shows, the
    // help context follows.
    void TakeActivation();

  private:
    std::int32_t m_nSerial;
    bool m_bDestroyed = false;
    bool m_bMayShow = true;
    HACCEL m_hAccelTable = nullptr;
    bool m_bAccelLoaded = false;
    // The caption is the document's title (kept current on idle).
    bool m_bTitleFromDocument = false;
    // Last member: the object is cut loose before the frame's parts go.
    std::unique_ptr<CChildFrameAutomation> m_automation;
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
