#pragma once
// Windowed frames, views and control bars: the document layer's CFrameWnd
// and CView interfaces (platform/frame.h, platform/view.h) given a window.
//
// CFrameWindow is a frame with a client area laid out by RecalcLayout:
// control bars take their edges first (in creation order; each says its
// size through CalcDynamicLayout), and the pane, the child with id
// AFX_IDW_PANE_FIRST, fills what is left. The bars at the left and right
// edges give way to the pane as the frame narrows: while the pane would be
// narrower than kMinPaneShare of the client area, they are drawn narrower
// in proportion to their widths, each down to kMinSideBarWidth (a bar
// narrower than that keeps its width); a bar's own width is kept, and it
// comes back as the frame widens again. Commands reach the active view
// first, then the frame. A frame and its views own themselves: destroying
// the window deletes the objects (PostNcDestroy).
//
// CViewWindow is a view with a window: a self-drawn one by default, or a
// control (CCtrlView: a tree, a list) whose class the derived view names.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/frame.h"
#include "platform/view.h"
#include "platform/win/wnd.h"

class CDocument;
class CFrameWindow;
class CMenu;
class CViewWindow;

inline constexpr UINT AFX_IDW_PANE_FIRST = 59648;
// The pane keeps this share of a frame's client width (percent) while the
// side bars can give way, and a side bar gives way down to this width.
inline constexpr int kMinPaneShare = 50;
inline constexpr int kMinSideBarWidth = 120;
// The string the status bar shows while nothing is explained ("Ready").
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

// A view's scroll code (CViewWindow::OnScroll) packs the horizontal SB_
// code in its low byte and the vertical one in its high byte;
// kNoScrollCode in a byte means no scrolling that way.
inline constexpr UINT kNoScrollCode = 0xFF;
constexpr UINT MakeScrollCode(UINT horizontal, UINT vertical) {
    return (horizontal & 0xFF) | ((vertical & 0xFF) << 8);
}

// Control bar styles: where a bar docks.
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0400;

// Layout modes of CalcDynamicLayout.
inline constexpr DWORD LM_STRETCH = 0x01;
inline constexpr DWORD LM_HORZ = 0x02;
inline constexpr DWORD LM_MRUWIDTH = 0x04;
inline constexpr DWORD LM_HORZDOCK = 0x08;
inline constexpr DWORD LM_VERTDOCK = 0x10;
inline constexpr DWORD LM_LENGTHY = 0x20;
inline constexpr DWORD LM_COMMIT = 0x40;

class CControlBar : public CWnd {
  public:
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) { m_dwStyle = style; }
    // The size the bar wants: `length` is the length offered (-1: the
    // bar's own), `mode` the LM_ bits of where it is docked.
    virtual CSize CalcFixedLayout(bool stretch, bool horizontal);
    virtual CSize CalcDynamicLayout(int length, DWORD mode);
    // Floating bars live in a window of their own (not docked at an edge).
    bool IsFloating() const { return m_bFloating; }
    void SetFloating(bool floating) { m_bFloating = floating; }
    // A bar docked beside the bar before it shares that bar's row (or
    // column) when both are docked at the same edge and shown: each takes
    // its own length, the last of the row the rest. Otherwise a bar starts
    // a row of its own, as long as the edge.
    void SetDockedBeside(bool beside) { m_bBeside = beside; }
    bool IsDockedBeside() const { return m_bBeside; }
    // Docked on the left or right edge.
    bool IsVertical() const { return (m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0; }
    // Shows the command states `target` gives for the bar's commands (on
    // idle, WM_IDLEUPDATECMDUI, with the frame that owns the bar).
    virtual void OnUpdateCmdUI(CFrameWindow* target, bool disableIfNoHandler);
    // The frame whose commands the bar shows: its owner when it has one
    // (a floating bar), else the nearest frame above it.
    CFrameWindow* GetCommandTarget() const;
    // With CBRS_FLYBY, the pointer moving over the bar tells the command
    // target (WM_SETMESSAGESTRING) the command under it, so the status bar
    // explains it, and leaving the command (or the bar) brings the idle
    // text back.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  protected:
    // The command at a point of the bar's client area, 0 for none.
    virtual UINT CommandAtPoint(CPoint) const { return 0; }

    DWORD m_dwStyle = 0;
    bool m_bFloating = false;
    bool m_bBeside = false;

  private:
    void ShowFlyBy(UINT id);
    UINT m_nFlyBy = 0;  // the command whose prompt the bar asked for
};

class CFrameWindow : public CWnd, public CFrameWnd {
  public:
    CFrameWindow() = default;

    // ---- CFrameWnd (the document layer's side) ----
    bool DestroyWindow() override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    void ActivateFrame(int cmdShow = -1) override;
    void SetActiveView(CView* view) override;
    CDocument* GetActiveDocument() const override;
    bool IsFrameVisible() const override { return IsWindowVisible(); }

    // Creates the frame window (a top-level window, or a child with
    // WS_CHILD) with the title of string `resourceId` (its first line).
    virtual bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr);
    // Lays out the bars and the pane in the client area.
    virtual void RecalcLayout(bool notify = true);
    CViewWindow* GetActiveViewWindow() const { return m_pActiveView; }
    UINT GetResourceId() const { return m_nIDResource; }

    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // A menu about to open first passes the menu hook (which may add or
    // remove entries, such as the recent files), then shows the command
    // states the handlers give; entries nothing handles are disabled.
    //
    // Prompts. WM_SETMESSAGESTRING shows in the first pane of the message
    // bar the first line of string wParam (a command's prompt; the idle text
    // for AFX_IDS_IDLEMESSAGE), or with wParam 0 the text lParam points to,
    // and answers the id shown before. Before it shows, the prompt hook may
    // replace the id and text (commands the program adds at run time). A
    // highlighted menu entry (WM_MENUSELECT) shows its command's prompt, a
    // sub-menu or separator nothing, and the menu closing the idle text.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    void PostNcDestroy() override;
    using MenuPopupHook = std::function<void(CMenu& menu)>;
    void SetMenuPopupHook(MenuPopupHook hook) { m_menuPopupHook = std::move(hook); }
    using PromptHook = std::function<void(UINT& id, std::string& text)>;
    void SetPromptHook(PromptHook hook) { m_promptHook = std::move(hook); }
    // The status bar prompts show in: the frame's own (control id
    // AFX_IDW_STATUS_BAR), else that of the nearest frame around it; null
    // for none.
    class CStatusBar* GetMessageBar() const;

  protected:
    UINT m_nIDResource = 0;
    CViewWindow* m_pActiveView = nullptr;

  private:
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    MenuPopupHook m_menuPopupHook;
    PromptHook m_promptHook;
    UINT m_nIDLastMessage = AFX_IDS_IDLEMESSAGE;
};

class CViewWindow : public CWnd, public CView {
  public:
    // Creates the view's window as a child of `parent` (normally a frame,
    // with id AFX_IDW_PANE_FIRST) and attaches it to `doc`.
    virtual bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                            DWORD style = WS_CHILD | WS_VISIBLE, const RECT& rect = CRect());

    CFrameWnd* GetParentFrame() const override;
    CFrameWindow* GetParentFrameWindow() const;
    // Repaints the view; derived views narrow it with the hint.
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;

    // Scrolling asked for by a splitter that keeps its panes in step
    // (CSplitterWnd::DoScroll): by a scroll code (see MakeScrollCode) with
    // a thumb position, or by a distance in pixels. With `doScroll` false
    // the view only answers whether it would scroll. The view's own
    // scrolling decides; these default to not scrolling.
    virtual bool OnScroll(UINT scrollCode, UINT pos, bool doScroll = true);
    virtual bool OnScrollBy(CSize sizeScroll, bool doScroll = true);
    // A pane of a splitter with shared scroll bars scrolls with the bars of
    // its row and column.
    CScrollBar* GetScrollBarCtrl(int bar) const override;

    void OnSetFocus(CWnd* oldWnd) override;
    void PostNcDestroy() override;

  protected:
    // The window class the view is made with (a control view names its
    // control's class).
    virtual const char* GetViewClassName() const { return kCustomWindowClass; }
};

// Offers a command, or its state query (CN_UPDATE_COMMAND_UI with a
// CCmdUI), to a document (CDocument::OnDocumentCommand); true when the
// document handles it. Frames call it for the document of their active
// view, after the view.
bool RouteToDocument(CDocument& doc, UINT id, int code, void* extra);

// A view that is a standard control.
class CCtrlView : public CViewWindow {
  public:
    explicit CCtrlView(const char* className) : m_className(className) {}

  protected:
    const char* GetViewClassName() const override { return m_className; }

  private:
    const char* m_className;
};
