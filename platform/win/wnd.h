#pragma once
// CWnd: a window of the layer, an object behind a handle (HWND).
//
// Every window is created with a window class name. The class decides the
// window's own behaviour (its default window procedure) and the toolkit
// widget behind it:
//   - a custom class (any name not listed below; "CvWnd" by convention) is a
//     self-drawn window: its client area is a raster backing store
//     (CSurface) that device contexts draw on; WM_PAINT asks the object to
//     draw the invalid part, and the widget shows the store;
//   - the control classes "Button", "Edit", "Static", "ComboBox", "ListBox",
//     "msctls_progress32", "msctls_updown32", "SysTabControl32",
//     "SysTreeView32" and "#32770" (a dialog) are real toolkit widgets whose
//     behaviour is the toolkit's; their user actions reach the parent as the
//     usual notifications (WM_COMMAND with BN_CLICKED, EN_CHANGE, ...).
//
// Messages keep their numbers. A message goes to the object's WindowProc,
// which dispatches to the virtual handlers (OnPaint, OnLButtonDown, ...) and
// falls back to DefWindowProc, the class behaviour. Toolkit events (focus,
// mouse, keys, painting) arrive as messages first; a handler that does not
// call Default() keeps the toolkit from seeing the event, so a subclassed
// control can take over its painting or its keys.
//
// SubclassWindow / SubclassDlgItem attach an object of a derived class to an
// existing window (a control a dialog template made): from then on the
// window's messages reach that object. Destroying a window (DestroyWindow,
// or the destruction of its parent) sends WM_DESTROY to it and its
// children, detaches the objects and calls PostNcDestroy, which objects that
// own themselves use to delete themselves.
//
// Everything here runs on the GUI thread, except PostMessage, which any
// thread may call (the message is delivered on the GUI thread), and
// SendMessage from another thread, which waits for the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/win_defs.h"

struct LOGFONT;

class CScrollBar;
class CSurface;

// Where a top-level window shows (SW_SHOWNORMAL, SW_SHOWMAXIMIZED or
// SW_SHOWMINIMIZED) and its rectangle when neither maximised nor
// minimised, in screen coordinates.
struct WINDOWPLACEMENT {
    UINT showCmd = 0;
    RECT rcNormalPosition{};
};

// WM_GETMINMAXINFO: the sizes a top-level window or document window may
// take, in pixels of its outer rectangle. The layer fills in its own limits
// (no limit: 0 and a very large size) before it asks; what the window
// answers in the tracking sizes becomes the least and greatest size the
// user can drag it to (and that moving it by program gives). ptMaxSize and
// ptMaxPosition are carried for completeness; maximising fills the parent.
// The layer asks a top-level or document window when it is made, shown and
// taken hold of by the user (tracking_limits.cpp).
struct MINMAXINFO {
    POINT ptReserved{};
    POINT ptMaxSize{};
    POINT ptMaxPosition{};
    POINT ptMinTrackSize{};
    POINT ptMaxTrackSize{};
};

// One queued message, as the message loop and PreTranslateMessage see it.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    POINT pt{};
};

// The class name of self-drawn windows.
inline constexpr const char* kCustomWindowClass = "CvWnd";

class CWnd {
  public:
    CWnd();
    // Destroys the window when the object still has one.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object attached to a window: the one that created or subclassed
    // it, else a plain CWnd the layer keeps for the window's lifetime (so the
    // answer is never null for a live window). Null for a dead handle.
    static CWnd* FromHandle(HWND hwnd);
    // The attached object only, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    static bool IsWindow(HWND hwnd);

    // ---- Creation and destruction ----

    // Creates the window: WM_CREATE reaches the object before the call
    // returns (a handler answering -1 fails the creation, and the call
    // answers false). A child window (WS_CHILD) needs a parent.
    virtual bool CreateEx(DWORD exStyle, const char* className, const std::string& text,
                          DWORD style, const RECT& rect, CWnd* parent, UINT id);
    bool Create(const char* className, const std::string& text, DWORD style, const RECT& rect,
                CWnd* parent, UINT id) {
        return CreateEx(0, className, text, style, rect, parent, id);
    }
    // Destroys the window and its children (children first get WM_DESTROY
    // after their parent). Answers false when there is no window.
    virtual bool DestroyWindow();
    // Called after the window is gone; the object is detached by then.
    virtual void PostNcDestroy() {}

    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    // Called before the object takes over a window by subclassing.
    virtual void PreSubclassWindow() {}

    // ---- Messages ----

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // The default processing of the message being handled.
    LRESULT Default();
    // The class behaviour (the toolkit's processing for control classes).
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The object's message procedure: OnWndMsg, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Dispatches to the handlers below; true when one took the message.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // WM_COMMAND: routes the command (OnCmdMsg). True when handled. A
    // control's notification has been offered to the control first
    // (OnChildNotify); OnCommand sees it only when the control let it pass.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY, after the control's own handling as above.
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification of this control, offered to it before its parent's
    // handlers (message WM_COMMAND, WM_NOTIFY, WM_DRAWITEM). True when the
    // control took it; the parent then does not see it.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Command routing: `code` is the notification code (0 for a command,
    // -1 for a command-state query with `extra` a CCmdUI*). True when
    // handled.
    virtual bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);
    // Before a queued message is dispatched, the window it goes to and its
    // parents are asked in turn; true keeps it from being dispatched.
    virtual bool PreTranslateMessage(MSG* msg);
    // The message being handled (valid inside WindowProc).
    const MSG* GetCurrentMessage() const;

    // ---- Handlers (the default of each is Default()) ----

    virtual int OnCreate(void* createStruct);
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual bool OnEraseBkgnd(void* dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnEnable(bool enable);
    virtual void OnClose();
    virtual void OnTimer(std::uintptr_t id);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual bool OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnContextMenu(CWnd* wnd, CPoint point);
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual bool OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    // WM_HSCROLL / WM_VSCROLL: `bar` is the scroll bar control that sent it,
    // null for the window's own bar.
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    // ---- Attributes ----

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    int GetWindowTextLength() const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Changes style bits; a change of a control's type bits (button kinds)
    // also changes how the control looks.
    bool ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    void SetStyle(DWORD style);
    std::string GetClassName() const;

    // ---- Relations ----

    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetDlgItem(int id) const;
    HWND GetDlgItemHandle(int id) const;
    // GW_CHILD, GW_HWNDNEXT, GW_HWNDPREV, GW_HWNDFIRST, GW_HWNDLAST, GW_OWNER.
    CWnd* GetWindow(UINT relation) const;
    CWnd* GetNextWindow(UINT relation = GW_HWNDNEXT) const { return GetWindow(relation); }
    CWnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
    bool IsChild(const CWnd* wnd) const;
    // The nearest ancestor (or this) without WS_CHILD.
    CWnd* GetTopLevelParent() const;
    // Moves a child window to another parent (last in its child list);
    // answers the parent before, null when the move is refused (no child,
    // a dead parent, the window itself or one of its descendants).
    CWnd* SetParent(CWnd* newParent);
    // Sends the message to every child (and, with `deep`, their children),
    // parents before their children.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  bool deep = true) const;

    // ---- State ----

    // SW_HIDE, SW_SHOW..., and for top-level windows and document windows
    // SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE.
    bool ShowWindow(int command);
    bool IsWindowVisible() const;
    bool IsZoomed() const;
    bool IsIconic() const;
    bool GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    // Moves the window to the normal rectangle and shows it as the show
    // command says.
    bool SetWindowPlacement(const WINDOWPLACEMENT& placement);
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // Whether a click of the window system's gives this window the keyboard
    // focus (self-drawn windows: yes, until told otherwise). Bars and frames
    // say no: a click on a tool bar's button or a frame's edge leaves the
    // keys with the view that had them, and the window system then passes
    // the click on to no parent either.
    void SetFocusOnClick(bool take);
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static bool ReleaseCapture();
    // Timers deliver WM_TIMER with the id; an id already running restarts.
    std::uintptr_t SetTimer(std::uintptr_t id, UINT elapseMs);
    bool KillTimer(std::uintptr_t id);
    // WM_SETFONT with `font` a CFont* the caller keeps alive while the
    // window uses it (null: the control's own font again). A control shows
    // its text in that font (face, height, weight, italic, underline) from
    // then on; a tree draws its rows in it. WM_GETFONT answers it.
    void SetFont(const void* font, bool redraw = true);
    // Files dropped on the window (from a file manager) arrive as
    // WM_DROPFILES with wParam a `const DropFiles*`.
    void DragAcceptFiles(bool accept = true);
    // The cursor over the window, by cursor id (IDC_ARROW, IDC_HAND, ... or
    // a resource id CursorFromResource knows).
    void SetWindowCursor(int cursorId);
    int GetWindowCursor() const;
    // The tool tip shown when the mouse rests on the window; empty for none.
    void SetToolTip(const std::string& text);
    std::string GetToolTip() const;
    // A child without a tip of its own then asks this window for one each
    // time its tip is about to show (TTN_NEEDTEXT, see win_defs.h).
    void EnableToolTips(bool enable = true);

    // ---- Scroll bars ----
    //
    // A self-drawn window made with WS_HSCROLL or WS_VSCROLL has those bars
    // beside its client area, which is smaller by their width. Setting a
    // range shows the bar (and sets its style bit); a range that fits within
    // the page hides it again, unless SIF_DISABLENOSCROLL keeps it shown and
    // disabled. What the user does with a bar reaches the window as
    // WM_HSCROLL / WM_VSCROLL (code, position; SB_ENDSCROLL when the mouse
    // lets go); the position stays where the program puts it, except the
    // thumb while it is dragged (SB_THUMBTRACK). When GetScrollBarCtrl names
    // a scroll bar control for a bar (a splitter's shared bars), these work
    // on that control instead.

    // Answers the position after the change.
    int SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw = true);
    bool GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    // Answers the position before.
    int SetScrollPos(int bar, int pos, bool redraw = true);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    // The highest position: the range's maximum less the page (plus one).
    int GetScrollLimit(int bar) const;
    // SB_HORZ, SB_VERT or SB_BOTH.
    void ShowScrollBar(int bar, bool show = true);
    void EnableScrollBarCtrl(int bar, bool enable = true);
    // The control that stands for the window's bar, or null (the window's
    // own bar).
    virtual CScrollBar* GetScrollBarCtrl(int bar) const;
    // Moves the pixels of the client area (or of `scrollRect`) by dx, dy
    // and invalidates the part they uncover; child windows move along when
    // the whole area scrolls. `clipRect` limits what changes.
    void ScrollWindow(int dx, int dy, const RECT* scrollRect = nullptr,
                      const RECT* clipRect = nullptr);

    // ---- Geometry (pixels; client coordinates start at 0, 0) ----

    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const RECT& rect, bool repaint = true) {
        MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
    }
    bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    // Moves a top-level window so that its frame (title bar and borders
    // included) lies in the middle of the frame of `over`'s top-level window
    // (its owner's when null, else the active window's; the primary screen
    // when there is none, or when that window is hidden or minimised), kept
    // inside the free area of the screen nearest to that middle; a frame
    // larger than the area keeps its top left corner on the screen. A child
    // window centres on its parent.
    void CenterWindow(const CWnd* over = nullptr);
    // Moves a top-level window so that its frame, title bar and borders
    // included, lies inside the free area of the screen that holds most of
    // it (the nearest screen when none does). A window with a sizing border
    // larger than that area is made to fit it (on a display); another keeps
    // its size, and
    // its top left corner, with the title bar and system menu, on the
    // screen. Child, maximised and minimised
    // windows stay where they are. Every top-level window passes through
    // this as it is shown, so no saved placement or screen change can put
    // a window where the user cannot reach it.
    void KeepOnWorkArea();
    void GetClientRect(RECT* rect) const;
    // The window's rectangle in screen coordinates.
    void GetWindowRect(RECT* rect) const;
    // A top-level window's rectangle with the decoration the desktop draws
    // around it (title bar, borders), once it has been shown; else (and for
    // child windows) the window's rectangle.
    void GetWindowFrameRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;

    // ---- Painting ----

    void Invalidate(bool erase = true);
    void InvalidateRect(const RECT* rect, bool erase = true);
    // The bounding rectangle of the part waiting to be painted (empty when
    // none); true when some part waits.
    bool GetUpdateRect(RECT* rect) const;
    void ValidateRect(const RECT* rect);
    // Paints the invalid part now (WM_PAINT) when there is one and a user
    // sees the window. A self-drawn window that is hidden, or that belongs
    // to a program no user sees (SetWindowsUnseen), stays invalid: its store
    // is painted when the window shows or its pixels are asked for
    // (GetSurface, RenderToSurface, a client context reading it), so a
    // picture read from it is always the current one.
    void UpdateWindow();
    // The raster backing store of a self-drawn window, sized to the client
    // area in logical pixels and holding device pixels at the screen's
    // device-pixel ratio (see CSurface), its invalid part painted first;
    // null for control classes.
    CSurface* GetSurface() const;
    // How many times the layer has had a self-drawn window paint its store
    // (WM_PAINT), for the whole life of the window.
    std::uint64_t GetPaintCount() const;
    // What the window shows now, with its children, as the user sees it
    // (the toolkit paints it afresh), in logical pixels; false when it has
    // no size.
    bool RenderToSurface(CSurface& out) const;
    // The same at the screen's device-pixel ratio: `out` has the window's
    // logical size and that ratio, its device pixels as the screen shows
    // them.
    bool RenderAtScreenRatio(CSurface& out) const;
    // Tells the layer that the object drew into its surface outside WM_PAINT
    // (a rubber band): that part is shown again.
    void SurfaceChanged(const RECT* rect = nullptr);
    // Inside WM_PAINT: the part to paint. A device context made for the
    // window between BeginPaint and EndPaint draws on the backing store
    // (a control class: on a scratch surface shown over the control).
    CRect BeginPaint();
    void EndPaint();
    // The surface a paint handler draws on (valid between BeginPaint and
    // EndPaint); the backing store of a self-drawn window.
    CSurface* GetPaintSurface() const;

  protected:
    // Toolkit-free access for the layer's own control classes.
    friend struct WindowRecord;
    friend class WindowLayer;

  private:
    void Detach();
};

// A command-state query (ON_UPDATE_COMMAND_UI): handlers enable, check or
// name the command; the caller reads what they set.
class CCmdUI {
  public:
    UINT m_nID = 0;
    bool m_bEnableChanged = false;
    bool m_bEnabled = true;
    int m_nCheck = -1;  // -1 untouched
    std::string m_strText;
    bool m_bTextChanged = false;
    bool m_bContinueRouting = false;

    virtual ~CCmdUI() = default;
    virtual void Enable(bool on = true) {
        m_bEnabled = on;
        m_bEnableChanged = true;
    }
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetText(const std::string& text) {
        m_strText = text;
        m_bTextChanged = true;
    }
    void ContinueRouting() { m_bContinueRouting = true; }
};

// The files of a WM_DROPFILES, full local paths in drop order.
struct DropFiles {
    std::vector<std::string> paths;
};

// Cursors.
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_HAND = 32649;
// The program's cursor resources: 1061 the splitter (IDC_SIZEWE) and 1064
// the link hand (IDC_HAND) as the standard shapes; the program's own
// drawings (1075 zoom, 1131 wire, 1135-1139 and 1015 the devices placed)
// answer their own id, which SetWindowCursor shows; other ids are the arrow.
int CursorFromResource(int resourceId);
// The hot spot of a cursor CursorFromResource answers with its own id, in
// the cursor's 32 x 32 picture; false for any other id.
bool GetCursorHotSpot(int cursorId, POINT* hotSpot);
// Adds a program's own cursor: `drawing` (static text) is the SVG body of a
// 32 x 32 user space, `hotSpot` where the pointer acts in it. From then on
// CursorFromResource answers `id` with itself and SetWindowCursor(id) shows
// the drawing. An id that is taken already keeps its first drawing (false).
bool RegisterCursorDrawing(int id, POINT hotSpot, const char* drawing);

// The shell's "open" of an address (a web or mail link, a local file):
// above 32 when it was handed on, 32 or less when not. Only http, https,
// mailto and file addresses are opened; anything else is refused, so a
// text that reaches here can never start a program.
int ShellOpen(const std::string& address);
using ShellOpenHandler = std::function<int(const std::string& address)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
// The warning sound; tests count them through the hook.
void MessageBeep(UINT type = 0);
std::function<void(UINT)> SetMessageBeepHook(std::function<void(UINT)> hook);

// No user sees the program's windows (a program started for automation
// clients that no user has taken over): self-drawn windows then paint only
// when a picture of them is asked for (see UpdateWindow), not at every
// change. With a display they catch up a few times a second, so a window
// that somebody looks at anyway settles. Turning it off shows every
// window's current picture.
void SetWindowsUnseen(bool unseen);
bool WindowsUnseen();
// The program keeps out of the way of the window the user works in (a
// program started for clients that no user has taken over: what it shows
// is a client's request, and the user works in the client's window). While
// none of its windows is active, none activates itself: a top-level window
// shows without activating, a focus moved in a window waits there until the
// user activates it, and a document window shown, maximised or restored
// leaves the activation where it is. A click activates its windows as ever,
// and once one is active they activate each other as usual.
void SetWindowsQuiet(bool quiet);
bool WindowsQuiet();
// A self-drawn window whose store is its picture (drawn on at any moment
// through a client DC and never painted anew from a model: a forms picture
// box) keeps its store while nobody can see it. Every other self-drawn
// window gives its store back while off view and is painted anew when seen.
void KeepWindowPicture(HWND hwnd);
// Run before a picture is taken of a window while nobody sees the program:
// the program makes there the windows that wait for somebody and would
// show in a picture (a problem's tree in the main window's dock), so that
// the picture is the seen program's. Empty: nothing. Returns the hook it
// replaces.
std::function<void()> SetUnseenPictureHook(std::function<void()> hook);

// While activation is held (HoldActivation(true), nested holds counted,
// each ended by HoldActivation(false)) no window of the program takes the
// desktop's activation: a window that takes the focus keeps it for when the
// user activates the program, a top-level window shown appears without
// taking the keyboard, and a window that is not the active one refuses the
// toolkit's own requests to activate it (a document window made active
// inside it, for one) until a quarter of a second after the last hold
// ended, or until the user clicks into it. The program holds it while it
// serves another program's call, so that a client's request never takes
// the user's window from under the user. On the thread of the windows only.
void HoldActivation(bool hold);
bool ActivationHeld();

// ---- Functions over handles ----

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// The part of each screen that windows may use (without panels and task
// bars), the primary screen first; empty before the toolkit starts.
std::vector<CRect> GetScreenRects();
// The window a modal dialog without an owner of its own belongs to: the
// top-level window the user works in (the active one, a dialog too), else
// the program's main window (WinApp::MainWindow); null when there is none.
CWnd* GetSafeOwner();
// The live top-level windows, in the order they were made.
std::vector<HWND> TopLevelWindows();
// WM_QUIT for the running loop (see win_app.h).
void PostQuitMessage(int exitCode);
COLORREF GetSysColor(int index);
// The dialog base units (average character width and height of the dialog
// font) that dialog templates are laid out in.
CSize GetDialogBaseUnits();
// The dialog font itself: the face and the character height (negative,
// pixels) the standard controls draw their texts in, so that text a window
// draws itself beside them matches them. "MS Sans Serif" 8 points before
// the toolkit starts.
LOGFONT GetDialogFont();
// Mouse and keyboard state as the last input event left it.
bool IsKeyDown(UINT virtualKey);
// Bit 0x8000: the key is down; bit 1: the key is toggled on (NumLock,
// CapsLock). NumLock follows its key presses and what the keypad's own keys
// show of it (a keypad digit: on; a keypad arrow: off); it starts on.
short GetKeyState(int virtualKey);
CPoint GetCursorPos();
// The wait cursor over every window of the program while a long step runs;
// calls nest (each `true` is ended by one `false`). Nothing before the
// toolkit starts. Answers the nesting depth after the call.
int ShowWaitCursor(bool on);
// Puts the mouse cursor at a point of the screen: GetCursorPos answers it
// from now on, and where a display exists the toolkit's cursor moves there
// too. False before the toolkit starts.
bool SetCursorPos(int x, int y);
