#pragma once
// Internal to the window layer: what stands behind a window handle. An HWND
// points at a WindowRecord; the record lives from creation until the window
// is destroyed, and a destroyed handle is never reused while a stale copy
// of it may still be asked (records are kept in a graveyard set), so
// IsWindow on a dead handle answers false instead of reading freed memory.

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/surface.h"
#include "platform/win/wnd.h"

class QEvent;
class QTimer;

// The window classes the layer knows.
enum class WindowKind {
    Custom,    // self-drawn: a backing store the object paints
    Dialog,    // "#32770": a dialog box (a plain widget with a face colour)
    Button,    // push button, check box, radio button, group box, owner-drawn
    Edit,      // single- or multi-line edit
    Static,    // text, frame or icon
    ComboBox,  // drop-down list, with or without an edit
    ListBox,
    Progress,   // "msctls_progress32"
    UpDown,     // "msctls_updown32": a spin control
    Tab,        // "SysTabControl32"
    Tree,       // "SysTreeView32"
    ListView,   // "SysListView32"
    Header,     // "SysHeader32": a report list's column header
    ToolTip,    // "tooltips_class32": a tip window a control shows over itself
    ScrollBar,  // "ScrollBar"
    MdiClient,  // "MDIClient": the area that holds the document child frames
    HotKey,     // "msctls_hotkey32": a key combination the user presses
};

WindowKind KindOfClass(const std::string& className);

// The device-pixel ratio of the screen a widget shows on (within the
// ratios a surface takes); 1 without a widget.
inline double ScreenRatio(const QWidget* widget) {
    const double ratio = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
    return std::clamp(ratio > 0 ? ratio : 1.0, CSurface::kMinRatio, CSurface::kMaxRatio);
}

// One scroll bar's values: a window's own bar, or a scroll bar control's.
struct ScrollBarState {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;       // where the thumb is while it is dragged
    bool tracking = false;  // the thumb is being dragged
    bool disabled = false;  // shown but unusable (SIF_DISABLENOSCROLL)
};

struct HWND__ {
    WindowKind kind = WindowKind::Custom;
    std::string className;
    QPointer<QWidget> widget;  // the client area
    // The widget that places the window in its parent when that is not the
    // client widget itself: the frame that holds a self-drawn window's
    // scroll bars beside its client area, or the captioned sub-window of an
    // MDI child. Null otherwise.
    QPointer<QWidget> outer;
    ScrollBarState scroll[2];  // SB_HORZ, SB_VERT; a scroll bar control uses [0]
    // Where the window returns when restored, kept by the layer while it is
    // maximised or minimised (the toolkit keeps it for top-level windows
    // only); invalid while the window is normal.
    QRect normalGeometry;
    CWnd* object = nullptr;       // the attached object (created or subclassed)
    std::unique_ptr<CWnd> plain;  // the FromHandle object when none is attached
    HWND parent = nullptr;        // child windows: the parent
    HWND owner = nullptr;         // top-level windows: the owner
    std::vector<HWND> children;   // in creation order, the dialog's tab order
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::string text;  // the text of windows whose widget shows none itself
    std::map<std::uintptr_t, QTimer*> timers;
    const void* font = nullptr;

    // Self-drawn windows.
    CSurface surface;              // backing store, sized to the client area
    QRegion invalid;               // not yet painted by the object
    std::uint64_t paintCount = 0;  // WM_PAINTs the object has had
    // The store does not have the client area's size yet (made or resized
    // when next painted or read: EnsureWindowStore).
    bool storePending = false;
    // The store was shown on a screen since it was made: it is given back
    // when the window goes off view (GiveBackStore).
    bool storeShown = false;
    // The store is the window's picture: what was drawn on it at any time
    // stays until drawn over (a forms picture box), so it is never given
    // back (KeepWindowPicture).
    bool keepsPicture = false;
    // A document window's title is not given to its title bar yet: nobody
    // can look at the program (ShowWaitingTitles).
    bool titleWaits = false;
    // A top-level window shown before the desktop framed it (a window
    // manager adds the title bar only after the window appears): it is kept
    // on the work area again, title bar included, once its frame is known
    // (PlaceOnceFramed).
    bool placeWhenFramed = false;
    // A top-level window hidden while maximised: shown again, it is
    // maximised again (the toolkit takes the window manager's withdrawal
    // of the state from the hidden window for a restore).
    bool hiddenMaximized = false;

    // The message being handled, and the toolkit event it came from.
    MSG current{};
    QEvent* event = nullptr;
    bool eventDone = false;    // Default() already gave the event to the toolkit
    bool passThrough = false;  // the toolkit handles the event now
    int depth = 0;             // nested WindowProc calls

    // Painting.
    bool painting = false;
    CRect paintRect;
    CSurface scratch;  // controls: what the object painted
    bool objectPainted = false;

    bool destroying = false;
    bool dead = false;
    LRESULT userData = 0;
    const void* image = nullptr;  // a button's icon (BM_SETIMAGE)
    bool acceptFiles = false;     // DragAcceptFiles
    // The widget belongs to another window's widget (a list's header): it
    // goes with that widget, not with this window.
    bool borrowedWidget = false;
    bool tipsOnDemand = false;  // EnableToolTips: children's tips asked of this window
    int cursor = IDC_ARROW;
    std::uintptr_t defaultButton = 0;  // dialogs: DM_SETDEFID
};

// ---- Layer internals shared by the window sources, controls and dialogs ----
class WindowLayer {
  public:
    // The live record of a handle, or null for a null or dead handle.
    static HWND__* Live(HWND hwnd);
    // The record whose widget is `widget` or one of its ancestors.
    static HWND HandleOfWidget(const QWidget* widget);
    // Delivers a message to the window's object (the attached one, else the
    // plain one) on the GUI thread.
    static LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            QEvent* event = nullptr);
    // The object that handles the window's messages.
    static CWnd* ObjectOf(HWND hwnd);
    // The parent gets WM_COMMAND(id, code) from the control.
    static void NotifyParent(HWND control, WORD code);
    // The parent gets WM_NOTIFY with the header (and what follows it).
    static LRESULT NotifyParent(HWND control, NMHDR* header);
    // Runs the queued message through the PreTranslateMessage chain, then
    // dispatches it unless one took it.
    static void DeliverQueued(const MSG& msg);
    // Runs PreTranslateMessage from the window up through its parents, and
    // from a top-level window on to its owner, except from a dialog: keys
    // and clicks inside a dialog (or a window running a modal loop) are the
    // dialog's, and no shortcut of the window behind it sees them.
    static bool PreTranslate(MSG* msg);
    // The dialog that holds `hwnd` (the window itself or its top-level
    // ancestor, when that is a dialog or runs a modal loop), or null.
    static HWND EnclosingDialog(HWND hwnd);
    // Makes `child` a child of `parent`, at `index` of its child list (the
    // end when past it), keeping its position in client coordinates and
    // whether it is shown.
    static void Reparent(HWND child, HWND parent, std::size_t index);
};

// The widget that places a window in its parent, shows, hides and moves it.
inline QWidget* OuterWidget(const HWND__* r) {
    return r->outer != nullptr ? r->outer.data() : r->widget.data();
}

// Asks a top-level window or document window for its tracking limits
// (WM_GETMINMAXINFO) and applies them to its outer widget, now and from then
// on whenever it shows or the user starts to size it (tracking_limits.cpp).
void WatchTrackingLimits(HWND hwnd);

// The most characters of a window's title the toolkit is given, as its
// title bar's text and as its entry in the window menu: about what the
// widest title bar shows. A longer title is cut once, as it is set, and
// ends in an ellipsis; the window keeps its whole text (GetWindowText).
// The toolkit lays every title out again (eliding it to its bar) whenever
// the windows change, at a cost that grows faster than the title's length:
// showing a program's 200 document windows again took 0.6 s with titles of
// 20 characters, 2.3 s with 250, 16 s with 1,000 and 7 minutes uncut with
// 70,000 (wnd.cpp).
inline constexpr int kMaxShownTitle = 256;
QString ShownTitle(const std::string& text);

// Moves and sizes a widget; a hidden one is told of its new size at once
// (wnd_geometry.cpp).
void PlaceWidget(QWidget* widget, const QRect& geometry);
// A top-level window waiting for its frame (placeWhenFramed) is kept on the
// work area, frame included, as soon as the desktop has framed it
// (wnd_geometry.cpp); nothing happens before that or for other windows.
void PlaceOnceFramed(HWND hwnd);

// Scroll bars (scroll_bar.cpp): the frame that gives a self-drawn window
// its bars (made when first needed), the scroll bar control's widget and
// class behaviour.
void EnsureScrollFrame(HWND hwnd, bool notify = true);
QWidget* CreateScrollBarControl(HWND hwnd, QWidget* parent);
bool ScrollBarControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The MDI client (mdi.cpp): its widget and class behaviour; a child window
// created inside it gets its captioned sub-window (AddMdiChild), and leaves
// it before its widgets go (MdiChildGone).
QWidget* CreateMdiClientWidget(HWND hwnd, QWidget* parent);
bool MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void AddMdiChild(HWND client, HWND child);
void MdiChildGone(HWND child);
bool IsMdiChildMaximized(HWND child);
// Called just before a document window is maximised (its area drops its
// scroll bars first, so the window is sized once, as maximised).
void MdiChildAboutToMaximize(HWND child);
// Kept while a hidden top-level window appears: the toolkit activates each
// document window of an MDI client inside it as it shows them, one after
// the other, and each activation passes over every document window (their
// title bars made anew, the program told of the change), so that showing a
// window again with many documents open took time as the square of their
// number. While one lives, the clients' document windows cannot be
// activated; at its end the window that was active last is active again,
// once.
class MdiAppearing {
  public:
    explicit MdiAppearing(QWidget* topLevel);
    ~MdiAppearing();
    MdiAppearing(const MdiAppearing&) = delete;
    MdiAppearing& operator=(const MdiAppearing&) = delete;

  private:
    struct Held;
    std::vector<Held> m_held;
};

// The MDI client's own scroll bars (shown while a document window reaches
// past it), as GetScrollInfo tells a window's bars; false when `client` is
// no MDI client.
bool MdiClientScrollInfo(HWND client, int bar, SCROLLINFO* info);

// Control classes (controls.cpp): the widget for a new control window, and
// the class behaviour of its messages (true when the class knows the
// message; `result` is its answer).
QWidget* CreateControlWidget(HWND hwnd, QWidget* parent);
bool ControlDefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The dialog code of a window of a control class.
LRESULT ControlDialogCode(HWND hwnd);
// After a style change: adapts the widget (button kinds, edit read-only).
void ControlStyleChanged(HWND hwnd);
// The widget's text for WM_GETTEXT / WM_SETTEXT of control classes.
std::string ControlText(HWND hwnd);
void SetControlText(HWND hwnd, const std::string& text);

// The tree control (tree_ctrl.cpp): its widget, its class behaviour, and the
// keys of its label edit (an "Edit" child the tree owns while a label is
// edited; true when the tree took the message).
QWidget* CreateTreeControl(HWND hwnd, QWidget* parent);
bool TreeControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool TreeLabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The hot-key control (hot_key_ctrl.cpp): its widget and its class behaviour.
QWidget* CreateHotKeyControl(HWND hwnd, QWidget* parent);
bool HotKeyControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The list view control (list_ctrl.cpp): its widget and its class behaviour.
QWidget* CreateListControl(HWND hwnd, QWidget* parent);
bool ListControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// A list's column header (header_ctrl.cpp): the list names the toolkit
// header its header window is to borrow (SetPendingListHeader) just before
// it makes that window; the widget and class behaviour of the window.
class LayerHeader;
void SetPendingListHeader(LayerHeader* header);
QWidget* CreateHeaderControl(HWND hwnd, QWidget* parent);
bool HeaderControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// A control's tip window (tool_tip.cpp): its widget and class behaviour,
// and a hidden tip window owned by `owner` that no object is attached to
// (null when it cannot be made).
QWidget* CreateToolTipControl(HWND hwnd, QWidget* parent);
bool ToolTipControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
HWND CreateControlTipWindow(HWND owner);
// Shows the tip of the tool of a tip window (tool_tip.h) that lies on
// `window` at `client` (its client coordinates), at the screen point
// `global`; false when no active tool lies there.
bool ShowToolTipOfTools(HWND window, int clientX, int clientY, const QPoint& global);
