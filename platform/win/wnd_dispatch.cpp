// Message dispatch: a message to a window's object and its message map, the
// pre-translation chain, queued and timed messages, and the default
// processing of every window class.

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMetaObject>
#include <QObject>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/win/controls.h"
#include "platform/win/gdi_defs.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/host_widget.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"
#include "platform/win/wnd_internal.h"

using wnd_detail::g_cursor;
using wnd_detail::IsToolkitControl;
using wnd_detail::OnGuiThread;
using wnd_detail::TitleWaits;

namespace {

// Gives a control's widget the font its window was given (a CFont*), as
// the drawing context makes it for the screen; without one the widget takes
// its parent's font again.
void ApplyControlFont(HWND__* r, bool redraw) {
    QWidget* widget = r->widget;
    if (widget == nullptr) return;
    const auto* font = static_cast<const CFont*>(r->font);
    // The record holds an untyped pointer, so the object must be both created and of the font kind
    // before its LOGFONT is read.
    if (font == nullptr || !font->IsCreated() || font->GetKind() != CGdiObject::Kind::Font) {
        widget->setFont(QFont());
    } else {
        LOGFONT lf;
        font->GetLogFont(&lf);
        DeviceFont made;
        gdi::MakeDeviceFont(made, lf, 1.0, kScreenDpi);
        widget->setFont(made.font);
    }
    if (redraw) widget->update();
}

}  // namespace

// Delivers a message synchronously. The record carries the message and its toolkit event while
// WindowProc runs, which is how Default and DefWindowProc find them without being passed the
// event. A window that is not live, or has no object, yields 0.
LRESULT WindowLayer::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              QEvent* event) {
    if (!OnGuiThread()) {
        LRESULT result = 0;
        // Blocking keeps the captured references valid and the result ready on return. The same
        // connection type used on the GUI thread itself would deadlock, hence the test above. The
        // event is not carried across, so the message gets the default processing of a plain
        // message.
        QMetaObject::invokeMethod(
            qApp, [&] { result = Dispatch(hwnd, message, wParam, lParam, nullptr); },
            Qt::BlockingQueuedConnection);
        return result;
    }
    HWND__* r = Live(hwnd);
    if (r == nullptr) return 0;
    // Handlers may send further messages to the same window, so the outer state is kept on the
    // stack. If a WM_SIZE handler sends WM_SETTEXT, a later Default() in that handler must still
    // see WM_SIZE.
    const MSG savedMessage = r->current;
    QEvent* const savedEvent = r->event;
    const bool savedDone = r->eventDone;
    r->current = MSG{hwnd, message, wParam, lParam, g_cursor};
    r->event = event;
    r->eventDone = false;
    ++r->depth;
    CWnd* object = ObjectOf(hwnd);
    const LRESULT result = object != nullptr ? object->WindowProc(message, wParam, lParam) : 0;
    // The record outlives the window (see AllRecords), so it can be restored.
    r->current = savedMessage;
    r->event = savedEvent;
    r->eventDone = savedDone;
    --r->depth;
    return result;
}

void WindowLayer::NotifyParent(HWND control, WORD code) {
    HWND__* r = Live(control);
    if (r == nullptr || r->parent == nullptr) return;
    // The id goes in the low word and the code in the high word: id 100 with code 3 gives
    // 0x00030064, which OnCommand takes apart again.
    Dispatch(r->parent, WM_COMMAND, MAKEWPARAM(r->id, code), reinterpret_cast<LPARAM>(control));
}

// Fills in the sender's handle and id; the code is left to the caller. The header is passed by
// address and delivery is synchronous, so it may sit on the caller's stack.
LRESULT WindowLayer::NotifyParent(HWND control, NMHDR* header) {
    HWND__* r = Live(control);
    if (r == nullptr || r->parent == nullptr) return 0;
    header->hwndFrom = control;
    header->idFrom = static_cast<std::uintptr_t>(r->id);
    return Dispatch(r->parent, WM_NOTIFY, static_cast<WPARAM>(r->id),
                    reinterpret_cast<LPARAM>(header));
}

namespace {
WinApp::MessageFilter& AppMessageFilter() {
    static WinApp::MessageFilter filter;
    return filter;
}
}  // namespace

WinApp::MessageFilter WinApp::SetMessageFilter(MessageFilter filter) {
    // Returns the filter that was installed before; an empty one switches filtering off.
    return std::exchange(AppMessageFilter(), std::move(filter));
}

namespace {
// A top-level window whose input stays its own: a dialog, or any window
// that runs a modal loop (a preview, a box the program lays out itself).
bool KeepsItsInput(const HWND__* r) {
    return r->kind == WindowKind::Dialog || WinApp::IsInModalLoop(r->object);
}
}  // namespace

// Returns true once someone has consumed the message, which must then not be dispatched. The
// application's filter is asked first, then the target window, then its parents outwards, so an
// inner window can claim a key before its frame does.
bool WindowLayer::PreTranslate(MSG* msg) {
    if (const WinApp::MessageFilter& filter = AppMessageFilter(); filter && filter(msg))
        return true;
    // Liveness is checked anew on each round because a PreTranslateMessage call may destroy
    // windows. The walk ends at the first handle that is not live.
    for (HWND h = msg->hwnd; Live(h) != nullptr;) {
        HWND__* r = Live(h);
        if (r->object != nullptr && r->object->PreTranslateMessage(msg)) return true;
        if (r->parent != nullptr) {
            h = r->parent;
        } else if (KeepsItsInput(r)) {
            break;
        } else {
            // A floating bar or pane passes what it leaves to the frame
            // that owns it, so the frame's shortcuts work there too.
            h = r->owner;
        }
    }
    return false;
}

// Climbs parents only, never owners, and judges just the topmost window. A button in a pane in a
// dialog yields the dialog; a button in an ordinary frame yields null.
HWND WindowLayer::EnclosingDialog(HWND hwnd) {
    HWND__* r = Live(hwnd);
    while (r != nullptr && r->parent != nullptr) r = Live(r->parent);
    return r != nullptr && KeepsItsInput(r) ? r : nullptr;
}

// The common end of posted messages and timer ticks. The window may have gone since the message
// was queued, in which case the message is dropped.
void WindowLayer::DeliverQueued(const MSG& msg) {
    if (msg.hwnd == nullptr) return;
    if (Live(msg.hwnd) == nullptr) return;
    // Pre-translation gets a modifiable copy, and that copy is dispatched, so changes made by a
    // filter that returns false take effect.
    MSG copy = msg;
    if (PreTranslate(&copy)) return;
    Dispatch(copy.hwnd, copy.message, copy.wParam, copy.lParam);
}

// ---- Messages ----

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Points into the window's record, not at a copy: a nested dispatch overwrites the contents until
// it returns. Copy the MSG if it has to be kept.
const MSG* CWnd::GetCurrentMessage() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? &r->current : nullptr;
}

// Repeats the message as it was dispatched. Changes a handler makes to its own parameters don't
// reach the default processing this way; they have to be passed to DefWindowProc directly.
LRESULT CWnd::Default() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    const MSG msg = r->current;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Returns true with *result filled in when the message was handled. False leaves *result untouched
// and makes WindowProc run the default processing. The On... handlers for single messages count as
// handled here, and their base versions call Default() themselves, so an override that skips the
// base call suppresses the default.
bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT r = 0;
    // The coordinates are read as signed 16-bit values, so a low word of 0xFFF6 is -10. Points
    // left of or above the origin occur while the mouse is captured. For messages that carry no
    // point the value is simply not used.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_COMMAND: {
            // The control's own handling (reflection) comes before any
            // handler of the parent, derived or not.
            if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
                child != nullptr && child != this &&
                child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                break;
            if (!OnCommand(wParam, lParam)) return false;
            break;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header != nullptr) {
                if (CWnd* child = FromHandlePermanent(header->hwndFrom);
                    child != nullptr && child != this &&
                    child->OnChildNotify(WM_NOTIFY, wParam, lParam, &r))
                    break;
            }
            if (!OnNotify(wParam, lParam, &r)) return false;
            break;
        }
        case WM_HSCROLL:
        case WM_VSCROLL: {
            // A scroll bar control's notification is the control's first.
            auto* bar =
                dynamic_cast<CScrollBar*>(FromHandlePermanent(reinterpret_cast<HWND>(lParam)));
            // bar is null when the message comes from the window's own scroll bars, or from a
            // control whose object is not a CScrollBar; the handlers then receive null.
            if (bar != nullptr && bar != this && bar->OnChildNotify(message, wParam, lParam, &r))
                break;
            if (message == WM_HSCROLL) {
                OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
            } else {
                OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
            }
            break;
        }
        case WM_DRAWITEM:
        case WM_MEASUREITEM: {
            // Owner drawing belongs to the control: reflected to its object.
            // An item being drawn names its control; a measured one only its id.
            CWnd* child = nullptr;
            if (message == WM_DRAWITEM && lParam != 0) {
                child =
                    FromHandlePermanent(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem);
            } else if (lParam != 0) {
                const int id =
                    static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID);
                child = FromHandlePermanent(GetDlgItemHandle(id));
            }
            if (child == nullptr || !child->OnChildNotify(message, wParam, lParam, &r))
                return false;
            // Overrides whatever the control stored, so a handled item always reports 1.
            r = 1;
            break;
        }
        case WM_CREATE:
            r = OnCreate(reinterpret_cast<void*>(lParam));
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_ERASEBKGND:
            r = OnEraseBkgnd(reinterpret_cast<void*>(wParam)) ? 1 : 0;
            break;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_SETFOCUS:
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case WM_ENABLE:
            OnEnable(wParam != 0);
            break;
        case WM_CLOSE:
            OnClose();
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(static_cast<UINT>(wParam), point);
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(static_cast<UINT>(wParam), point);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(static_cast<UINT>(wParam), point);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(static_cast<UINT>(wParam), point);
            break;
        case WM_RBUTTONDOWN:
            OnRButtonDown(static_cast<UINT>(wParam), point);
            break;
        case WM_RBUTTONUP:
            OnRButtonUp(static_cast<UINT>(wParam), point);
            break;
        case WM_MOUSEWHEEL:
            // The wheel distance is signed: a high word of 0xFF88 becomes -120 only through the
            // cast to short, and would otherwise read as 65416.
            r = OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point) ? 1 : 0;
            break;
        case WM_KEYDOWN:
            OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_KEYUP:
            OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_CHAR:
            OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_CONTEXTMENU:
            OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point);
            break;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
            break;
        case WM_SETCURSOR:
            r = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),
                            HIWORD(lParam))
                    ? 1
                    : 0;
            break;
        default:
            // Everything not listed, WM_SETTEXT and WM_SETFONT among them, goes on to
            // DefWindowProc.
            return false;
    }
    *result = r;
    return true;
}

// Without a control the code is forced to 0, so a menu item and its accelerator look alike. A
// wParam of 0x00010064 means id 100, code 0 when lParam is 0, but id 100, code 1 when a control
// sent it.
bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menus and accelerators (no control; an accelerator's high word is 1)
    // both send a command.
    return OnCmdMsg(LOWORD(wParam), lParam == 0 ? 0 : HIWORD(wParam), nullptr, nullptr);
}

bool CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return false;
    // The untyped arguments carry the header and the result pointer, and an override has to cast
    // them back to those types. For commands both are null.
    return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(header->code),
                    const_cast<NMHDR*>(header), result);
}

// False means not handled: the message stays with the parent, falls through to default processing
// or continues along the pre-translation chain.
bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
bool CWnd::OnCmdMsg(UINT, int, void*, void*) { return false; }
bool CWnd::PreTranslateMessage(MSG*) { return false; }

// These base handlers ignore their arguments and rely on the record's current message. Call one
// only while its own message is being dispatched; otherwise it repeats the default processing of
// whatever message is current.
int CWnd::OnCreate(void*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
bool CWnd::OnEraseBkgnd(void*) { return Default() != 0; }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(bool) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(std::uintptr_t) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
bool CWnd::OnMouseWheel(UINT, short, CPoint) { return Default() != 0; }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
bool CWnd::OnSetCursor(CWnd*, UINT, UINT) { return Default() != 0; }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }

// Default processing has two routes. A message born from a toolkit event hands that event to the
// widget, once; any other message, or a repeated call, is answered by the switch below from the
// window's record and the control helpers.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    // A message that came from a toolkit event: the toolkit processes the
    // event now, once.
    if (r->event != nullptr && !r->eventDone && r->current.message == message) {
        // Set before the event is passed on, so that a re-entrant or second default call can't
        // deliver it twice. The message comparison above keeps a call for some other message from
        // using up the event.
        r->eventDone = true;
        QEvent* event = r->event;
        QWidget* widget = r->widget;
        if (widget != nullptr) {
            // A focus change told while the toolkit handles another event
            // of this window comes back here: the outer event is still the
            // toolkit's when it returns.
            const bool wasPassing = r->passThrough;
            r->passThrough = true;
            if (IsToolkitControl(r->kind)) {
                // event() is protected in QWidget but public in QObject, so the cast allows the
                // virtual call from here.
                static_cast<QObject*>(widget)->event(event);
            } else {
                static_cast<HostWidget*>(widget)->BaseEvent(event);
            }
            // Handling the event may have destroyed the window, so it is looked up again here and
            // before the control's own processing below.
            if (HWND__* live = WindowLayer::Live(m_hWnd)) live->passThrough = wasPassing;
        }
        LRESULT extra = 0;
        if (WindowLayer::Live(m_hWnd) && IsToolkitControl(r->kind))
            ControlDefProc(m_hWnd, message, wParam, lParam, &extra);
        return extra;
    }
    switch (message) {
        case WM_SETTEXT: {
            // A null pointer sets an empty text.
            const std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            r->text = text;
            if (IsToolkitControl(r->kind)) {
                SetControlText(m_hWnd, text);
            } else if (r->widget != nullptr &&
                       ((r->style & WS_CHILD) == 0 || r->outer != nullptr)) {
                // The title goes to the toolkit only for windows that are not children or that
                // have an outer widget. While it waits, just the flag and the stored text change.
                r->titleWaits = TitleWaits(r);
                if (!r->titleWaits) OuterWidget(r)->setWindowTitle(ShownTitle(text));
            }
            // A document window's new title reaches the window menu when
            // that menu next opens (it lists the windows then).
            return 1;
        }
        case WM_GETTEXT: {
            const std::string text = IsToolkitControl(r->kind) ? ControlText(m_hWnd) : r->text;
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (buffer == nullptr || wParam == 0) return 0;
            // wParam counts the terminator: a buffer of 5 receives "Wind" from "Window", plus the
            // zero, and the result is 4. The test above keeps wParam - 1 from wrapping round at 0.
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            // The length leaves out the terminator, so a buffer for WM_GETTEXT needs one byte
            // more.
            return static_cast<LRESULT>(
                (IsToolkitControl(r->kind) ? ControlText(m_hWnd) : r->text).size());
        case WM_GETDLGCODE: {
            if (!IsToolkitControl(r->kind)) return 0;
            // A control in a special part (a tree's label edit) may answer
            // for itself.
            LRESULT code = 0;
            if (ControlDefProc(m_hWnd, message, wParam, lParam, &code)) return code;
            return ControlDialogCode(m_hWnd);
        }
        case WM_PAINT:
            if (r->kind == WindowKind::Custom) {
                // Nothing drawn: the part is valid now.
                r->invalid = QRegion();
            }
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased although nothing is painted here.
            return 1;
        case WM_MOUSEACTIVATE:
            // The parent decides first; without an answer the window
            // activates and takes the click.
            if ((r->style & WS_CHILD) != 0 && WindowLayer::Live(r->parent) != nullptr) {
                // The parent's default processing asks its own parent in the same way, so the
                // question climbs to the outermost window before any default answer is given.
                const LRESULT answer =
                    WindowLayer::Dispatch(r->parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (answer != 0) return answer;
            }
            return MA_ACTIVATE;
        case WM_CLOSE:
            // Toolkit controls ignore WM_CLOSE; only custom windows and dialogs are destroyed by
            // it.
            if (r->kind == WindowKind::Custom || r->kind == WindowKind::Dialog) DestroyWindow();
            return 0;
        case WM_SETFONT:
            // The record keeps the pointer, not a copy. The CFont must outlive its use here, since
            // WM_GETFONT returns the same pointer and a tree reads it when painting.
            r->font = reinterpret_cast<const void*>(wParam);
            // A tree draws its rows in the font itself (it reads it when
            // it paints).
            if (IsToolkitControl(r->kind) && r->kind != WindowKind::Tree)
                ApplyControlFont(r, LOWORD(lParam) != 0);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(r->font);
        case DM_GETDEFID:
            // An id of 0 stands for no default button. The DC_HASDEFID flag in the high word lets
            // the caller tell a real answer from the plain 0 returned otherwise.
            if (r->kind == WindowKind::Dialog && r->defaultButton != 0)
                return static_cast<LRESULT>(
                    MAKELONG(static_cast<WORD>(r->defaultButton), DC_HASDEFID));
            break;
        case DM_SETDEFID:
            if (r->kind == WindowKind::Dialog) {
                r->defaultButton = wParam;
                return 1;
            }
            break;
        default:
            break;
    }
    LRESULT result = 0;
    if (IsToolkitControl(r->kind) && ControlDefProc(m_hWnd, message, wParam, lParam, &result))
        return result;
    return 0;
}

// Returns the id, or 0 if the window is not live. Calling it again with the same id restarts the
// existing timer with the new interval, so there is one timer for each id.
std::uintptr_t CWnd::SetTimer(std::uintptr_t id, UINT elapseMs) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    QTimer*& timer = r->timers[id];
    if (timer == nullptr) {
        // The widget is the Qt parent, so deleting the widget deletes the timer too.
        timer = new QTimer(r->widget);
        const HWND hwnd = m_hWnd;
        // The handle and id are captured instead of this, so the callback doesn't depend on the
        // CWnd object. Ticks go through DeliverQueued, which offers them to pre-translation and
        // drops them if the window is no longer live.
        QObject::connect(timer, &QTimer::timeout, [hwnd, id] {
            WindowLayer::DeliverQueued(MSG{hwnd, WM_TIMER, id, 0, g_cursor});
        });
    }
    // A zero interval would make a QTimer fire on every pass of the event loop; the minimum is 1
    // ms.
    timer->start(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    return id;
}

bool CWnd::KillTimer(std::uintptr_t id) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return false;
    auto it = r->timers.find(id);
    if (it == r->timers.end()) return false;
    it->second->stop();
    // OnTimer may kill its own timer, which is then still emitting timeout. Deferred deletion lets
    // that signal finish, and erasing the entry makes the next SetTimer create a new timer.
    it->second->deleteLater();
    r->timers.erase(it);
    return true;
}

// Runs the handler before returning and bypasses pre-translation, unlike a posted message.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowLayer::Dispatch(hwnd, message, wParam, lParam);
}

// True means that the message was queued, not that it will be handled: the window may be gone by
// delivery.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The set of live windows belongs to the GUI thread: another thread's
    // message is checked when it is delivered.
    if (hwnd != nullptr && OnGuiThread() && WindowLayer::Live(hwnd) == nullptr) return false;
    const MSG msg{hwnd, message, wParam, lParam, g_cursor};
    // The message is captured by value, but a pointer in wParam or lParam is not followed, so what
    // it points to must stay valid until delivery. Pre-translation sees the cursor position taken
    // at posting; Dispatch records a fresh one.
    WinApp::PostTask([msg] { WindowLayer::DeliverQueued(msg); });
    return true;
}
