#include "platform/win/wnd.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <functional>
#include <utility>

#include "platform/win/controls.h"
#include "platform/win/gdi_defs.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/host_widget.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/program_cursors.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"

namespace {

// Live records, and every record ever made (dead ones are kept, emptied, so
// a stale handle is recognised instead of pointing at freed memory).
std::unordered_set<HWND__*>& LiveRecords() {
    static std::unordered_set<HWND__*> live;
    return live;
}
std::vector<std::unique_ptr<HWND__>>& AllRecords() {
    static std::vector<std::unique_ptr<HWND__>> all;
    return all;
}
std::unordered_map<const QWidget*, HWND>& WidgetHandles() {
    static std::unordered_map<const QWidget*, HWND> map;
    return map;
}

HWND g_capture = nullptr;
// Key state as the last key events left it (virtual key -> down).
std::unordered_map<UINT, bool>& KeyState() {
    static std::unordered_map<UINT, bool> keys;
    return keys;
}
CPoint g_cursor;
// NumLock's toggle state (on, as keyboards usually start).
bool g_numLock = true;

// What a key event shows of NumLock: it toggles with its own key, and the
// keypad's keys tell it (digits while it is on, arrows and the other
// movement keys while it is off).
void NoteNumLock(const QKeyEvent* e, bool press) {
    if (!press) return;
    const int key = e->key();
    if (key == Qt::Key_NumLock) {
        if (!e->isAutoRepeat()) g_numLock = !g_numLock;
        return;
    }
    if ((e->modifiers() & Qt::KeypadModifier) == 0) return;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        g_numLock = true;
        return;
    }
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Insert:
        case Qt::Key_Delete:
        case Qt::Key_Clear:
            g_numLock = false;
            break;
        default:
            break;
    }
}

bool OnGuiThread() { return qApp == nullptr || QThread::currentThread() == qApp->thread(); }

bool IsToolkitControl(WindowKind kind) {
    return kind != WindowKind::Custom && kind != WindowKind::Dialog;
}

// Gives a control's widget the font its window was given (a CFont*), as
// the drawing context makes it for the screen; without one the widget takes
// its parent's font again.
void ApplyControlFont(HWND__* r, bool redraw) {
    QWidget* widget = r->widget;
    if (widget == nullptr) return;
    const auto* font = static_cast<const CFont*>(r->font);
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

// The toolkit key of a virtual key and back.
UINT VirtualKeyOf(const QKeyEvent* e) {
    const int key = e->key();
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    if (keypad) {
        switch (key) {
            case Qt::Key_Asterisk:
                return VK_MULTIPLY;
            case Qt::Key_Plus:
                return VK_ADD;
            case Qt::Key_Minus:
                return VK_SUBTRACT;
            case Qt::Key_Period:
                return VK_DECIMAL;
            case Qt::Key_Slash:
                return VK_DIVIDE;
            default:
                break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + static_cast<UINT>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + static_cast<UINT>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        default:
            return 0;
    }
}

WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

void RememberModifiers(Qt::KeyboardModifiers modifiers) {
    KeyState()[VK_SHIFT] = (modifiers & Qt::ShiftModifier) != 0;
    KeyState()[VK_CONTROL] = (modifiers & Qt::ControlModifier) != 0;
    KeyState()[VK_MENU] = (modifiers & Qt::AltModifier) != 0;
}

// The message of a mouse event, 0 for none.
UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
    const bool left = button == Qt::LeftButton;
    const bool right = button == Qt::RightButton;
    switch (type) {
        case QEvent::MouseMove:
            return WM_MOUSEMOVE;
        case QEvent::MouseButtonPress:
            return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        case QEvent::MouseButtonRelease:
            return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
        case QEvent::MouseButtonDblClick:
            return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
        default:
            return 0;
    }
}

void DestroyRecord(HWND hwnd);

}  // namespace

// ---------------------------------------------------------------------------
// Records.

WindowKind KindOfClass(const std::string& name) {
    auto same = [&](const char* other) {
        return name.size() == std::strlen(other) &&
               std::equal(name.begin(), name.end(), other,
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    if (same("Button")) return WindowKind::Button;
    if (same("Edit")) return WindowKind::Edit;
    if (same("Static")) return WindowKind::Static;
    if (same("ComboBox")) return WindowKind::ComboBox;
    if (same("ListBox")) return WindowKind::ListBox;
    if (same("msctls_progress32")) return WindowKind::Progress;
    if (same("msctls_updown32")) return WindowKind::UpDown;
    if (same("msctls_hotkey32")) return WindowKind::HotKey;
    if (same("SysTabControl32")) return WindowKind::Tab;
    if (same("SysTreeView32")) return WindowKind::Tree;
    if (same("SysListView32")) return WindowKind::ListView;
    if (same("SysHeader32")) return WindowKind::Header;
    if (same("tooltips_class32")) return WindowKind::ToolTip;
    if (same("ScrollBar")) return WindowKind::ScrollBar;
    if (same(kMdiClientClass)) return WindowKind::MdiClient;
    if (same("#32770")) return WindowKind::Dialog;
    return WindowKind::Custom;
}

HWND__* WindowLayer::Live(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    return LiveRecords().count(hwnd) != 0 ? hwnd : nullptr;
}

HWND WindowLayer::HandleOfWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto it = WidgetHandles().find(w);
        if (it != WidgetHandles().end()) return it->second;
    }
    return nullptr;
}

CWnd* WindowLayer::ObjectOf(HWND hwnd) {
    HWND__* r = Live(hwnd);
    if (r == nullptr) return nullptr;
    if (r->object != nullptr) return r->object;
    return CWnd::FromHandle(hwnd);
}

LRESULT WindowLayer::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              QEvent* event) {
    if (!OnGuiThread()) {
        LRESULT result = 0;
        QMetaObject::invokeMethod(
            qApp, [&] { result = Dispatch(hwnd, message, wParam, lParam, nullptr); },
            Qt::BlockingQueuedConnection);
        return result;
    }
    HWND__* r = Live(hwnd);
    if (r == nullptr) return 0;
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
    Dispatch(r->parent, WM_COMMAND, MAKEWPARAM(r->id, code), reinterpret_cast<LPARAM>(control));
}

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
    return std::exchange(AppMessageFilter(), std::move(filter));
}

namespace {
// A top-level window whose input stays its own: a dialog, or any window
// that runs a modal loop (a preview, a box the program lays out itself).
bool KeepsItsInput(const HWND__* r) {
    return r->kind == WindowKind::Dialog || WinApp::IsInModalLoop(r->object);
}
}  // namespace

bool WindowLayer::PreTranslate(MSG* msg) {
    if (const WinApp::MessageFilter& filter = AppMessageFilter(); filter && filter(msg))
        return true;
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

HWND WindowLayer::EnclosingDialog(HWND hwnd) {
    HWND__* r = Live(hwnd);
    while (r != nullptr && r->parent != nullptr) r = Live(r->parent);
    return r != nullptr && KeepsItsInput(r) ? r : nullptr;
}

void WindowLayer::Reparent(HWND child, HWND parent, std::size_t index) {
    HWND__* c = Live(child);
    HWND__* p = Live(parent);
    if (c == nullptr || p == nullptr || c == p || p->widget == nullptr) return;
    if (HWND__* old = Live(c->parent)) {
        auto& list = old->children;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }
    c->parent = p;
    auto& list = p->children;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), c);
    QWidget* outer = OuterWidget(c);
    if (outer == nullptr) return;
    // The toolkit hides a widget that changes parents.
    const bool shown = !outer->isHidden();
    outer->setParent(p->widget.data());
    if (shown) outer->show();
}

void WindowLayer::DeliverQueued(const MSG& msg) {
    if (msg.hwnd == nullptr) return;
    if (Live(msg.hwnd) == nullptr) return;
    MSG copy = msg;
    if (PreTranslate(&copy)) return;
    Dispatch(copy.hwnd, copy.message, copy.wParam, copy.lParam);
}

// ---------------------------------------------------------------------------
// Event translation.

bool TranslateWindowEvent(HWND hwnd, QWidget* widget, QEvent* event) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return false;
    // While the toolkit handles an event of this window, what it sends the
    // window again is its own business, except a change of focus: Tab
    // handled by an edit moves the focus on from inside its key press, and
    // the window must hear that it lost the focus (dialogs and forms read a
    // field when the user leaves it).
    const bool focus = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    if (r->passThrough && !(focus && event != r->event)) return false;
    // Only events of the window's own widget: inner widgets of a composite
    // control (the edit of a combo box) keep their own processing, except
    // focus, which the composite reports as its own.
    const bool own = widget == r->widget;
    switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (!own) return false;
            const bool in = event->type() == QEvent::FocusIn;
            HWND other = WindowLayer::HandleOfWidget(QApplication::focusWidget());
            if (other == hwnd) other = nullptr;
            WindowLayer::Dispatch(hwnd, in ? WM_SETFOCUS : WM_KILLFOCUS,
                                  reinterpret_cast<WPARAM>(other), 0, event);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (!own) return false;
            auto* e = static_cast<QMouseEvent*>(event);
            const UINT message = MouseMessage(event->type(), e->button());
            if (message == 0) return false;
            const QPoint global = e->globalPosition().toPoint();
            g_cursor = CPoint(global.x(), global.y());
            RememberModifiers(e->modifiers());
            HWND target = hwnd;
            QPoint local = e->position().toPoint();
            // A window that holds the capture gets every mouse message.
            if (g_capture != nullptr && g_capture != hwnd && WindowLayer::Live(g_capture)) {
                target = g_capture;
                local = WindowLayer::Live(g_capture)->widget->mapFromGlobal(global);
                event = nullptr;
            }
            MSG msg{target, message, MouseFlags(e->buttons(), e->modifiers()),
                    MAKELPARAM(local.x(), local.y()), g_cursor};
            // A press asks the window (and, by default, its parents) whether
            // it activates and whether the click counts.
            if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                message == WM_MBUTTONDOWN) {
                HWND__* t = WindowLayer::Live(target);
                if (t != nullptr && (t->style & WS_CHILD) != 0) {
                    CWnd* top = CWnd::FromHandle(target)->GetTopLevelParent();
                    const LRESULT answer = WindowLayer::Dispatch(
                        target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->m_hWnd),
                        MAKELPARAM(static_cast<int>(HTCLIENT), static_cast<int>(message)));
                    if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT ||
                        WindowLayer::Live(target) == nullptr)
                        return true;
                }
            }
            if (WindowLayer::PreTranslate(&msg)) return true;
            WindowLayer::Dispatch(target, message, msg.wParam, msg.lParam, event);
            return true;
        }
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            // Top-level windows hear that they became, or stopped being,
            // the active window; the toolkit goes on with its own handling.
            if (own && (r->style & WS_CHILD) == 0)
                WindowLayer::Dispatch(
                    hwnd, WM_ACTIVATE,
                    event->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
            return false;
        case QEvent::Leave: {
            if (!own) return false;
            MSG msg{hwnd, WM_MOUSELEAVE, 0, 0, g_cursor};
            if (!WindowLayer::PreTranslate(&msg) && WindowLayer::Live(hwnd) != nullptr)
                WindowLayer::Dispatch(hwnd, WM_MOUSELEAVE, 0, 0);
            // The toolkit still ends its own hover effects.
            return false;
        }
        case QEvent::ToolTip: {
            if (own) {
                const auto* help = static_cast<QHelpEvent*>(event);
                if (ShowToolTipOfTools(hwnd, help->pos().x(), help->pos().y(), help->globalPos()))
                    return true;
            }
            HWND__* parent = WindowLayer::Live(r->parent);
            if (!own || parent == nullptr || !parent->tipsOnDemand || !widget->toolTip().isEmpty())
                return false;
            TOOLTIPTEXT tip;
            tip.hdr.hwndFrom = hwnd;
            tip.hdr.idFrom = reinterpret_cast<std::uintptr_t>(hwnd);
            tip.hdr.code = TTN_NEEDTEXT;
            tip.uFlags = TTF_IDISHWND;
            WindowLayer::Dispatch(parent, WM_NOTIFY, tip.hdr.idFrom,
                                  reinterpret_cast<LPARAM>(&tip));
            if (tip.text.empty()) {
                QToolTip::hideText();
                event->ignore();
            } else if (WindowLayer::Live(hwnd) != nullptr) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   QString::fromStdString(tip.text), widget);
            }
            return true;
        }
        case QEvent::Wheel: {
            if (!own) return false;
            auto* e = static_cast<QWheelEvent*>(event);
            const QPoint global = e->globalPosition().toPoint();
            const int delta = e->angleDelta().y();
            WindowLayer::Dispatch(
                hwnd, WM_MOUSEWHEEL,
                MAKEWPARAM(static_cast<int>(MouseFlags(e->buttons(), e->modifiers())), delta),
                MAKELPARAM(global.x(), global.y()), event);
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            // Keys go to the window that has the focus and, through
            // PreTranslateMessage, to its parents first; a key the control
            // does not use never travels on to its parent as well.
            struct AcceptOnExit {
                QEvent* event;
                ~AcceptOnExit() { event->accept(); }
            } accept{event};
            RememberModifiers(e->modifiers());
            const UINT vk = VirtualKeyOf(e);
            const bool press = event->type() == QEvent::KeyPress;
            if (vk != 0) KeyState()[vk] = press;
            NoteNumLock(e, press);
            // Keys of an inner widget count as the composite's.
            const UINT message = press ? WM_KEYDOWN : WM_KEYUP;
            const LPARAM keypad = (e->modifiers() & Qt::KeypadModifier) ? KF_KEYPAD_BIT : 0;
            const LPARAM flags = (e->isAutoRepeat() ? (LPARAM{1} << 30) | 1 : 1) | keypad;
            MSG msg{hwnd, message, vk, flags, g_cursor};
            if (vk != 0 && WindowLayer::PreTranslate(&msg)) return true;
            const QString text = e->text();
            const bool hasChar = press && !text.isEmpty() && text.at(0).unicode() >= 0x20 &&
                                 text.at(0).unicode() != 0x7F;
            const bool enterOrEscape = vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB;
            if (!hasChar || enterOrEscape || !own) {
                // The key down carries the event: its Default() gives the
                // key to the toolkit.
                WindowLayer::Dispatch(hwnd, message, vk, flags, own ? event : nullptr);
                if (!own) return false;
                if (press &&
                    (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK)) {
                    const UINT ch = vk == VK_RETURN   ? 13u
                                    : vk == VK_ESCAPE ? 27u
                                    : vk == VK_TAB    ? 9u
                                                      : 8u;
                    WindowLayer::Dispatch(hwnd, WM_CHAR, ch, flags, nullptr);
                }
                return true;
            }
            // A typed character: the key down is told without the event,
            // and the character carries it, so a handler of WM_CHAR can keep
            // the character out of the control.
            WindowLayer::Dispatch(hwnd, WM_KEYDOWN, vk, flags, nullptr);
            if (!WindowLayer::Live(hwnd)) return true;
            const auto ucs4 = text.toUcs4();
            for (std::size_t i = 0; i < static_cast<std::size_t>(ucs4.size()); ++i)
                WindowLayer::Dispatch(hwnd, WM_CHAR, ucs4[static_cast<qsizetype>(i)], flags,
                                      i == 0 ? event : nullptr);
            return true;
        }
        case QEvent::Close: {
            if (!own) return false;
            WindowLayer::Dispatch(hwnd, WM_CLOSE, 0, 0, nullptr);
            event->ignore();
            return true;
        }
        case QEvent::ContextMenu: {
            if (!own) return false;
            const QPoint global = QCursor::pos();
            WindowLayer::Dispatch(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                                  MAKELPARAM(global.x(), global.y()), event);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            if (!own || !r->acceptFiles) return false;
            auto* e = static_cast<QDropEvent*>(event);
            if (!e->mimeData()->hasUrls()) return false;
            e->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            if (!own || !r->acceptFiles) return false;
            auto* e = static_cast<QDropEvent*>(event);
            DropFiles files;
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) files.paths.push_back(url.toLocalFile().toStdString());
            if (files.paths.empty()) return false;
            e->acceptProposedAction();
            WindowLayer::Dispatch(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0, nullptr);
            return true;
        }
        case QEvent::Paint: {
            if (!own || !IsToolkitControl(r->kind)) return false;
            r->objectPainted = false;
            WindowLayer::Dispatch(hwnd, WM_PAINT, 0, 0, event);
            HWND__* live = WindowLayer::Live(hwnd);
            if (live != nullptr && live->objectPainted && !live->scratch.IsNull()) {
                QPainter painter(widget);
                DrawSurface(painter, QPoint(0, 0), live->scratch);
            }
            return true;
        }
        case QEvent::Resize: {
            if (!own || !IsToolkitControl(r->kind)) return false;
            const QSize size = widget->size();
            WindowLayer::Dispatch(hwnd, WM_SIZE, SIZE_RESTORED,
                                  MAKELPARAM(size.width(), size.height()), nullptr);
            return false;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Painting on demand.

namespace {

bool g_windowsUnseen = false;
// Pictures being taken for a reader (RenderToSurface): every self-drawn
// window the toolkit paints meanwhile paints its store first.
int g_pictureTaken = 0;
// With a display, an unseen program's windows still catch up now and then,
// so a person who looks at one anyway sees it settle.
constexpr int kUnseenCatchUpMs = 250;

// While a picture of a window is taken: its self-drawn windows paint their
// stores, and the toolkit, held from painting an unseen program's windows,
// paints this one's widgets into the picture.
std::function<void()>& UnseenPictureHook() {
    static std::function<void()> hook;
    return hook;
}

void ShowWaitingTitles();

class PictureTaken {
  public:
    explicit PictureTaken(QWidget* widget = nullptr) {
        // Windows that wait for somebody come first, when the picture could
        // show them.
        if (g_windowsUnseen && OnGuiThread() && g_pictureTaken == 0)
            if (const std::function<void()> hook = UnseenPictureHook()) hook();
        // Menu bars that waited while nobody looked take their place first:
        // the picture shows the window laid out as a seen program lays it.
        ShowWaitingMenuBars();
        // The document windows' title bars show their titles.
        if (g_windowsUnseen) ShowWaitingTitles();
        // So do the command states of the bars, which an unseen program's
        // idle time leaves alone.
        if (g_windowsUnseen && OnGuiThread()) WinApp::UpdateBarsNow();
        ++g_pictureTaken;
        QWidget* top = widget != nullptr ? widget->window() : nullptr;
        if (top != nullptr && !top->updatesEnabled()) {
            m_held = top;
            top->setUpdatesEnabled(true);
        }
    }
    ~PictureTaken() {
        if (m_held != nullptr && g_windowsUnseen) m_held->setUpdatesEnabled(false);
        --g_pictureTaken;
    }
    PictureTaken(const PictureTaken&) = delete;
    PictureTaken& operator=(const PictureTaken&) = delete;

  private:
    QPointer<QWidget> m_held;
};

// A document window's title bar (the toolkit's MDI sub-window) elides its
// title again for nearly every event it gets: its size, the focus, its
// child's layout, some eighty times for a window a client opens, lays out
// and closes. Where nobody can look at the program at all (unseen, no
// display) the title waits in the record, and the title bar gets it when a
// picture is taken or somebody looks; the title bar's size and layout do
// not follow its text, and the program reads titles from the records.
bool TitleWaits(const HWND__* r) {
    if (!g_windowsUnseen || !WinApp::IsHeadless() || r->outer == nullptr) return false;
    const HWND__* parent = WindowLayer::Live(r->parent);
    return parent != nullptr && parent->kind == WindowKind::MdiClient;
}

void ShowWaitingTitles() {
    std::vector<HWND__*> waiting;
    for (HWND__* r : LiveRecords())
        if (r->titleWaits) waiting.push_back(r);
    for (HWND__* r : waiting) {
        if (WindowLayer::Live(r) == nullptr || !r->titleWaits) continue;
        r->titleWaits = false;
        if (QWidget* outer = OuterWidget(r)) outer->setWindowTitle(QString::fromStdString(r->text));
    }
}

// Whether a user can see the window's client area now.
bool Seen(const HWND__* r) {
    return !g_windowsUnseen && r->widget != nullptr && r->widget->isVisible();
}

// The live self-drawn windows that show on a screen now.
std::vector<HWND> ShownCustomWindows() {
    std::vector<HWND> shown;
    for (HWND hwnd : LiveRecords())
        if (hwnd->kind == WindowKind::Custom && hwnd->widget != nullptr &&
            hwnd->widget->isVisible())
            shown.push_back(hwnd);
    return shown;
}

// Brings what the shown self-drawn windows show up to date: their stores
// are painted where they wait for it, and the toolkit shows them again.
void ShowCurrentPictures() {
    for (HWND hwnd : ShownCustomWindows()) {
        PaintCustomWindow(hwnd);
        if (HWND__* r = WindowLayer::Live(hwnd); r != nullptr && r->widget != nullptr)
            r->widget->update();
    }
}

void CatchUpUnseen() {
    static QTimer* timer = nullptr;
    if (WinApp::IsHeadless() || !OnGuiThread()) return;
    if (timer == nullptr) {
        timer = new QTimer(qApp);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (g_windowsUnseen) ShowCurrentPictures();
        });
    }
    if (!timer->isActive()) timer->start(kUnseenCatchUpMs);
}

// Without a display nobody can look at an unseen program's windows at all:
// the toolkit's own widgets (controls, bars, frames) do not paint either.
// A picture asked of one is still rendered (RenderToSurface).
void HoldToolkitPaints(QWidget* topLevel) {
    if (topLevel != nullptr && g_windowsUnseen && WinApp::IsHeadless())
        topLevel->setUpdatesEnabled(false);
}

}  // namespace

void SetWindowsUnseen(bool unseen) {
    if (g_windowsUnseen == unseen) return;
    g_windowsUnseen = unseen;
    if (!OnGuiThread() || qApp == nullptr) return;
    if (WinApp::IsHeadless())
        for (QWidget* top : QApplication::topLevelWidgets()) top->setUpdatesEnabled(!unseen);
    // What waited while nobody looked is shown now that somebody does.
    if (!unseen) {
        ShowWaitingTitles();
        ShowWaitingMenuBars();
        WinApp::UpdateBarsNow();
        ShowCurrentPictures();
    }
}

bool WindowsUnseen() { return g_windowsUnseen; }

std::function<void()> SetUnseenPictureHook(std::function<void()> hook) {
    return std::exchange(UnseenPictureHook(), std::move(hook));
}

void EnsureWindowStore(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || !r->storePending || r->widget == nullptr) return;
    r->storePending = false;
    const QSize size = r->widget->size();
    if (size.width() <= 0 || size.height() <= 0) return;
    const double ratio = ScreenRatio(r->widget);
    // The store's pixels are made when something draws on it or reads it: a
    // view keeps a context on its window from its first update on, and in a
    // program nobody looks at, that context may never draw.
    if (r->surface.IsNull() || r->surface.DevicePixelRatio() != ratio) {
        r->surface.CreateWhiteOnUse(size.width(), size.height(), 32, ratio);
    } else if (r->surface.Width() != size.width() || r->surface.Height() != size.height()) {
        r->surface.Resize(size.width(), size.height());
    }
}

void PaintCustomWindow(HWND hwnd) {
    EnsureWindowStore(hwnd);
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->invalid.isEmpty() || r->painting) return;
    ++r->paintCount;
    WindowLayer::Dispatch(hwnd, WM_PAINT, 0, 0, nullptr);
    // A handler that painted nothing still leaves the window valid, so it is
    // not asked again and again.
    if (HWND__* live = WindowLayer::Live(hwnd)) live->invalid = QRegion();
}

HostWidget::HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_hwnd(hwnd) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (hwnd->kind == WindowKind::Custom) {
        // The backing store holds every pixel: no toolkit background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    } else {
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
    }
}

bool HostWidget::event(QEvent* event) {
    if (TranslateWindowEvent(m_hwnd, this, event)) return true;
    return QWidget::event(event);
}

void HostWidget::paintEvent(QPaintEvent* event) {
    HWND__* r = WindowLayer::Live(m_hwnd);
    if (r == nullptr || r->kind != WindowKind::Custom) return;
    EnsureWindowStore(m_hwnd);
    // A screen of another ratio (the window moved, or the first screen came
    // up): the store is made anew at that ratio and painted whole.
    const double ratio = ScreenRatio(this);
    if (!r->surface.IsNull() && r->surface.DevicePixelRatio() != ratio &&
        r->surface.Create(r->surface.Width(), r->surface.Height(), 32, ratio))
        r->invalid = QRegion(0, 0, r->surface.Width(), r->surface.Height());
    // An unseen program's window shows its store as it is (nobody looks);
    // a picture taken of it paints the store first.
    if (!g_windowsUnseen || g_pictureTaken > 0) {
        PaintCustomWindow(m_hwnd);
    } else if (!r->invalid.isEmpty()) {
        CatchUpUnseen();
    }
    r = WindowLayer::Live(m_hwnd);
    if (r == nullptr || r->surface.IsNull()) return;
    QPainter painter(this);
    painter.drawImage(event->rect(), SurfaceImage(r->surface),
                      ScaledRect(r->surface.DevicePixelRatio(), event->rect()));
}

void HostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    HWND__* r = WindowLayer::Live(m_hwnd);
    if (r == nullptr) return;
    const QSize size = event->size();
    if (r->kind == WindowKind::Custom) {
        // The toolkit also tells a size it told before (a hidden window's
        // first picture): a store of that size keeps its picture.
        const double ratio = ScreenRatio(this);
        const bool same =
            !r->storePending && !r->surface.IsNull() && r->surface.Width() == size.width() &&
            r->surface.Height() == size.height() && r->surface.DevicePixelRatio() == ratio;
        if (!same && !Seen(r)) {
            // Nobody sees it: the store takes its size when it is painted
            // or read, not at every size that laying out frames passes
            // through (each a store made anew and filled).
            r->storePending = true;
            r->invalid = QRegion(0, 0, size.width(), size.height());
        } else if (!same) {
            r->storePending = false;
            if (size.width() > 0 && size.height() > 0) {
                if (r->surface.IsNull() || r->surface.DevicePixelRatio() != ratio)
                    r->surface.Create(size.width(), size.height(), 32, ratio);
                else
                    r->surface.Resize(size.width(), size.height());
            }
            r->invalid = QRegion(0, 0, size.width(), size.height());
        }
    }
    // The size type tells a frame whether it is being maximised or
    // minimised (a child window is always restored).
    WPARAM type = SIZE_RESTORED;
    if (CWnd* wnd = CWnd::FromHandle(m_hwnd)) {
        if (wnd->IsIconic()) {
            type = SIZE_MINIMIZED;
        } else if (wnd->IsZoomed()) {
            type = SIZE_MAXIMIZED;
        }
    }
    WindowLayer::Dispatch(m_hwnd, WM_SIZE, type, MAKELPARAM(size.width(), size.height()));
}

namespace {

// Event filter of toolkit controls: their events become messages first.
class ControlEventFilter : public QObject {
  public:
    static ControlEventFilter& Instance() {
        static ControlEventFilter* filter = new ControlEventFilter();
        return *filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) return false;
        const HWND hwnd = WindowLayer::HandleOfWidget(widget);
        if (hwnd == nullptr) return false;
        return TranslateWindowEvent(hwnd, widget, event);
    }
};

void DestroyRecord(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->destroying) return;
    r->destroying = true;
    // Windows it owns (tool windows, modeless dialogs) go first.
    std::vector<HWND> owned;
    for (const auto& record : AllRecords())
        if (record->owner == hwnd && WindowLayer::Live(record.get()) != nullptr)
            owned.push_back(record.get());
    for (HWND window : owned) {
        if (CWnd* object = CWnd::FromHandlePermanent(window)) {
            object->DestroyWindow();
        } else {
            DestroyRecord(window);
        }
    }
    WindowLayer::Dispatch(hwnd, WM_DESTROY, 0, 0);
    // Children after their parent, each with its own WM_DESTROY.
    const std::vector<HWND> children = r->children;
    for (HWND child : children) DestroyRecord(child);
    for (auto& [id, timer] : r->timers) {
        timer->stop();
        timer->deleteLater();
    }
    r->timers.clear();
    if (g_capture == hwnd) g_capture = nullptr;
    MdiChildGone(hwnd);
    if (HWND__* parent = WindowLayer::Live(r->parent)) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    }
    if (QWidget* widget = r->widget) {
        WidgetHandles().erase(widget);
        widget->removeEventFilter(&ControlEventFilter::Instance());
        // The widget may be inside its own event handler: it goes once
        // control is back in the loop (with the frame around it, if any).
        // A borrowed widget stays with the widget that owns it.
        if (!r->borrowedWidget) {
            QWidget* outer = OuterWidget(r);
            outer->hide();
            outer->setParent(nullptr);
            outer->deleteLater();
        }
    }
    r->widget = nullptr;
    r->outer = nullptr;
    LiveRecords().erase(r);
    r->dead = true;
    CWnd* object = r->object;
    r->object = nullptr;
    r->surface.Destroy();
    r->scratch.Destroy();
    r->children.clear();
    if (r->plain) r->plain->m_hWnd = nullptr;
    if (object != nullptr) {
        object->m_hWnd = nullptr;
        object->PostNcDestroy();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CWnd.

CWnd::CWnd() = default;

CWnd::~CWnd() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    if (r->object == this) {
        // The object goes first: the window is destroyed without it (its
        // handlers are no longer reachable through a half-destroyed object).
        r->object = nullptr;
        m_hWnd = nullptr;
        DestroyRecord(r);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    return r != nullptr ? r->object : nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return nullptr;
    if (r->object != nullptr) return r->object;
    if (!r->plain) {
        r->plain = std::make_unique<CWnd>();
        r->plain->m_hWnd = hwnd;
    }
    return r->plain.get();
}

bool CWnd::IsWindow(HWND hwnd) { return WindowLayer::Live(hwnd) != nullptr; }

bool CWnd::CreateEx(DWORD exStyle, const char* className, const std::string& text, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id) {
    if (m_hWnd != nullptr || !WinApp::EnsureStarted()) return false;
    const bool child = (style & WS_CHILD) != 0;
    HWND__* parentRecord = parent != nullptr ? WindowLayer::Live(parent->m_hWnd) : nullptr;
    if (child && parentRecord == nullptr) return false;

    AllRecords().push_back(std::make_unique<HWND__>());
    HWND__* r = AllRecords().back().get();
    r->className = className != nullptr ? className : kCustomWindowClass;
    r->kind = KindOfClass(r->className);
    r->style = style;
    r->exStyle = exStyle;
    r->id = child ? static_cast<int>(id) : 0;
    r->text = text;
    if (child) {
        r->parent = parentRecord;
    } else {
        r->owner = parentRecord;
    }
    LiveRecords().insert(r);

    QWidget* parentWidget = parentRecord != nullptr ? parentRecord->widget.data() : nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (!child) flags = parentWidget != nullptr ? Qt::Dialog : Qt::Window;
    QWidget* widget = nullptr;
    if (IsToolkitControl(r->kind)) {
        widget = CreateControlWidget(r, child ? parentWidget : nullptr);
        if (!child) widget->setWindowFlags(flags);
        widget->installEventFilter(&ControlEventFilter::Instance());
        // Inner widgets (the edit of a combo box) report their keys too.
        for (QWidget* inner : widget->findChildren<QWidget*>())
            inner->installEventFilter(&ControlEventFilter::Instance());
    } else if (child && parentRecord->kind == WindowKind::MdiClient) {
        // A document window: it lives in a captioned sub-window of the area.
        widget = new HostWidget(r, nullptr, Qt::Widget);
    } else {
        widget = new HostWidget(r, parentWidget, flags);
    }
    r->widget = widget;
    WidgetHandles()[widget] = r;
    m_hWnd = r;
    r->object = this;
    if (parentRecord != nullptr && child) parentRecord->children.push_back(r);
    if (child && parentRecord->kind == WindowKind::MdiClient && !IsToolkitControl(r->kind))
        AddMdiChild(parentRecord, r);
    if (r->kind == WindowKind::Custom && (style & (WS_HSCROLL | WS_VSCROLL)) != 0)
        EnsureScrollFrame(r, false);

    CRect area(rect);
    // A combo box's height is that of its list when dropped; closed, it is
    // as high as its edit.
    if (r->kind == WindowKind::ComboBox && area.Height() > widget->sizeHint().height())
        area.bottom = area.top + widget->sizeHint().height();
    OuterWidget(r)->setGeometry(area.left, area.top, std::max(0, area.Width()),
                                std::max(0, area.Height()));
    if (r->outer != nullptr) EnsureScrollFrame(r, false);
    // The client area is the window less its scroll bars.
    const QSize client = widget->size();
    // The store is made when the window is first painted or read.
    if (r->kind == WindowKind::Custom) r->storePending = true;
    r->invalid = QRegion(0, 0, client.width(), client.height());
    if (IsToolkitControl(r->kind)) {
        SetControlText(r, text);
    } else if (!child || r->outer != nullptr) {
        r->titleWaits = TitleWaits(r);
        if (!r->titleWaits) OuterWidget(r)->setWindowTitle(QString::fromStdString(text));
    }
    OuterWidget(r)->setEnabled((style & WS_DISABLED) == 0);

    struct CreateStruct {
        const char* className;
        const std::string* text;
        DWORD style;
    } create{r->className.c_str(), &r->text, style};
    const LRESULT created =
        WindowLayer::Dispatch(r, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
    if (WindowLayer::Live(r) == nullptr) return false;
    if (created == -1) {
        DestroyWindow();
        return false;
    }
    WatchTrackingLimits(r);
    if (WindowLayer::Live(r) == nullptr) return false;
    if (OuterWidget(r)->isWindow()) HoldToolkitPaints(OuterWidget(r));
    if (style & WS_VISIBLE) OuterWidget(r)->show();
    return true;
}

bool CWnd::DestroyWindow() {
    HWND hwnd = m_hWnd;
    if (WindowLayer::Live(hwnd) == nullptr) return false;
    DestroyRecord(hwnd);
    return true;
}

bool CWnd::SubclassWindow(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || m_hWnd != nullptr) return false;
    if (r->object != nullptr) return false;  // already taken by another object
    m_hWnd = hwnd;
    PreSubclassWindow();
    if (WindowLayer::Live(hwnd) == nullptr) return false;
    r->object = this;
    return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return false;
    const HWND item = parent->GetDlgItemHandle(static_cast<int>(id));
    return item != nullptr && SubclassWindow(item);
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (HWND__* r = WindowLayer::Live(hwnd); r != nullptr && r->object == this) r->object = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

void CWnd::Detach() { m_hWnd = nullptr; }

// ---- Messages ----

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? &r->current : nullptr;
}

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

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT r = 0;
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
            return false;
    }
    *result = r;
    return true;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menus and accelerators (no control; an accelerator's high word is 1)
    // both send a command.
    return OnCmdMsg(LOWORD(wParam), lParam == 0 ? 0 : HIWORD(wParam), nullptr, nullptr);
}

bool CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return false;
    return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(header->code),
                    const_cast<NMHDR*>(header), result);
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
bool CWnd::OnCmdMsg(UINT, int, void*, void*) { return false; }
bool CWnd::PreTranslateMessage(MSG*) { return false; }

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

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    // A message that came from a toolkit event: the toolkit processes the
    // event now, once.
    if (r->event != nullptr && !r->eventDone && r->current.message == message) {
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
                static_cast<QObject*>(widget)->event(event);
            } else {
                static_cast<HostWidget*>(widget)->BaseEvent(event);
            }
            if (HWND__* live = WindowLayer::Live(m_hWnd)) live->passThrough = wasPassing;
        }
        LRESULT extra = 0;
        if (WindowLayer::Live(m_hWnd) && IsToolkitControl(r->kind))
            ControlDefProc(m_hWnd, message, wParam, lParam, &extra);
        return extra;
    }
    switch (message) {
        case WM_SETTEXT: {
            const std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            r->text = text;
            if (IsToolkitControl(r->kind)) {
                SetControlText(m_hWnd, text);
            } else if (r->widget != nullptr &&
                       ((r->style & WS_CHILD) == 0 || r->outer != nullptr)) {
                r->titleWaits = TitleWaits(r);
                if (!r->titleWaits) OuterWidget(r)->setWindowTitle(QString::fromStdString(text));
            }
            // A document window's title is listed in the window menu.
            if (HWND__* parent = WindowLayer::Live(r->parent);
                parent != nullptr && parent->kind == WindowKind::MdiClient)
                ::SendMessage(parent, WM_MDIREFRESHMENU);
            return 1;
        }
        case WM_GETTEXT: {
            const std::string text = IsToolkitControl(r->kind) ? ControlText(m_hWnd) : r->text;
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (buffer == nullptr || wParam == 0) return 0;
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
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
            return 1;
        case WM_MOUSEACTIVATE:
            // The parent decides first; without an answer the window
            // activates and takes the click.
            if ((r->style & WS_CHILD) != 0 && WindowLayer::Live(r->parent) != nullptr) {
                const LRESULT answer =
                    WindowLayer::Dispatch(r->parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (answer != 0) return answer;
            }
            return MA_ACTIVATE;
        case WM_CLOSE:
            if (r->kind == WindowKind::Custom || r->kind == WindowKind::Dialog) DestroyWindow();
            return 0;
        case WM_SETFONT:
            r->font = reinterpret_cast<const void*>(wParam);
            // A tree draws its rows in the font itself (it reads it when
            // it paints).
            if (IsToolkitControl(r->kind) && r->kind != WindowKind::Tree)
                ApplyControlFont(r, LOWORD(lParam) != 0);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(r->font);
        case DM_GETDEFID:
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

// ---- Attributes ----

void CWnd::SetWindowText(const std::string& text) {
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string CWnd::GetWindowText() const {
    const LRESULT length = SendMessage(WM_GETTEXTLENGTH);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got = SendMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, got)));
    return text;
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

int CWnd::GetDlgCtrlID() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->id : 0;
}

int CWnd::SetDlgCtrlID(int id) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    const int old = r->id;
    r->id = id;
    return old;
}

DWORD CWnd::GetStyle() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    DWORD style = r->style & ~(WS_VISIBLE | WS_DISABLED);
    if (r->widget != nullptr) {
        if (!OuterWidget(r)->isHidden()) style |= WS_VISIBLE;
        if (!r->widget->isEnabled()) style |= WS_DISABLED;
        // A document window is maximised as its sub-window is now.
        if (HWND__* parent = WindowLayer::Live(r->parent);
            parent != nullptr && parent->kind == WindowKind::MdiClient) {
            style &= ~WS_MAXIMIZE;
            if (IsMdiChildMaximized(r)) style |= WS_MAXIMIZE;
        }
    }
    return style;
}

DWORD CWnd::GetExStyle() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->exStyle : 0;
}

void CWnd::SetStyle(DWORD style) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    const DWORD scrollBefore = r->style & (WS_HSCROLL | WS_VSCROLL);
    r->style = style;
    if (r->widget != nullptr) {
        OuterWidget(r)->setVisible((style & WS_VISIBLE) != 0);
        OuterWidget(r)->setEnabled((style & WS_DISABLED) == 0);
    }
    if (IsToolkitControl(r->kind)) ControlStyleChanged(m_hWnd);
    if (r->kind == WindowKind::Custom && (style & (WS_HSCROLL | WS_VSCROLL)) != scrollBefore)
        EnsureScrollFrame(m_hWnd);
}

bool CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    const DWORD old = GetStyle();
    const DWORD style = (old & ~remove) | add;
    if (style == old) return false;
    SetStyle(style);
    return true;
}

std::string CWnd::GetClassName() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->className : std::string();
}

// ---- Relations ----

CWnd* CWnd::GetParent() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    return FromHandle(r->parent != nullptr ? r->parent : r->owner);
}

CWnd* CWnd::GetOwner() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    return FromHandle(r->owner != nullptr ? r->owner : r->parent);
}

void CWnd::SetOwner(CWnd* owner) {
    if (HWND__* r = WindowLayer::Live(m_hWnd))
        r->owner = owner != nullptr ? owner->m_hWnd : nullptr;
}

HWND CWnd::GetDlgItemHandle(int id) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    for (HWND child : r->children)
        if (WindowLayer::Live(child) && child->id == id) return child;
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(GetDlgItemHandle(id)); }

CWnd* CWnd::GetWindow(UINT relation) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    if (relation == GW_CHILD)
        return r->children.empty() ? nullptr : FromHandle(r->children.front());
    if (relation == GW_OWNER) return FromHandle(r->owner);
    HWND__* parent = WindowLayer::Live(r->parent);
    if (parent == nullptr) return nullptr;
    const auto& list = parent->children;
    const auto it = std::find(list.begin(), list.end(), m_hWnd);
    if (it == list.end()) return nullptr;
    switch (relation) {
        case GW_HWNDFIRST:
            return FromHandle(list.front());
        case GW_HWNDLAST:
            return FromHandle(list.back());
        case GW_HWNDNEXT:
            return it + 1 != list.end() ? FromHandle(*(it + 1)) : nullptr;
        case GW_HWNDPREV:
            return it != list.begin() ? FromHandle(*(it - 1)) : nullptr;
        default:
            return nullptr;
    }
}

bool CWnd::IsChild(const CWnd* wnd) const {
    if (wnd == nullptr) return false;
    for (HWND__* r = WindowLayer::Live(wnd->m_hWnd); r != nullptr; r = WindowLayer::Live(r->parent))
        if (r->parent == m_hWnd) return true;
    return false;
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    while (r != nullptr && WindowLayer::Live(r->parent) != nullptr) r = r->parent;
    return r != nullptr ? FromHandle(r) : nullptr;
}

CWnd* CWnd::SetParent(CWnd* newParent) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    HWND__* p = newParent != nullptr ? WindowLayer::Live(newParent->m_hWnd) : nullptr;
    if (r == nullptr || p == nullptr || (r->style & WS_CHILD) == 0) return nullptr;
    for (HWND__* a = p; a != nullptr; a = WindowLayer::Live(a->parent))
        if (a == r) return nullptr;
    CWnd* before = GetParent();
    WindowLayer::Reparent(m_hWnd, p, p->children.size());
    return before;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, bool deep) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    // A handler may create or destroy windows: walk a copy, skip the dead.
    const std::vector<HWND> children = r->children;
    for (HWND child : children) {
        if (WindowLayer::Live(child) == nullptr) continue;
        WindowLayer::Dispatch(child, message, wParam, lParam);
        if (deep)
            if (CWnd* wnd = FromHandle(child))
                wnd->SendMessageToDescendants(message, wParam, lParam, true);
    }
}

std::vector<CRect> GetScreenRects() {
    std::vector<CRect> rects;
    if (qApp == nullptr) return rects;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (const QScreen* screen : screens) {
        const QRect r = screen->availableGeometry();
        rects.emplace_back(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    }
    return rects;
}

namespace {
HWND g_mainWindow = nullptr;
}  // namespace

void WinApp::SetMainWindow(HWND window) { g_mainWindow = window; }

HWND WinApp::MainWindow() {
    return WindowLayer::Live(g_mainWindow) != nullptr ? g_mainWindow : nullptr;
}

CWnd* GetSafeOwner() {
    if (qApp != nullptr)
        if (QWidget* active = QApplication::activeWindow())
            if (HWND__* r = WindowLayer::Live(WindowLayer::HandleOfWidget(active))) {
                while (WindowLayer::Live(r->parent) != nullptr) r = r->parent;
                if (r->widget != nullptr && OuterWidget(r)->isVisible()) return CWnd::FromHandle(r);
            }
    return CWnd::FromHandle(WinApp::MainWindow());
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    for (const auto& record : AllRecords())
        if (WindowLayer::Live(record.get()) != nullptr && (record->style & WS_CHILD) == 0)
            windows.push_back(record.get());
    return windows;
}

// ---- State ----

bool CWnd::ShowWindow(int command) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    QWidget* outer = OuterWidget(r);
    const bool wasVisible = !outer->isHidden();
    // Top-level windows and document windows (in their sub-windows) can
    // be maximised and minimised; for other children these only show.
    const bool sizable = (r->style & WS_CHILD) == 0 || r->outer != nullptr;
    if (command == SW_HIDE) {
        outer->hide();
        r->style &= ~WS_VISIBLE;
        return wasVisible;
    }
    // Leaving the normal state, the layer remembers where to return.
    const bool normalNow = !outer->isMaximized() && !outer->isMinimized();
    if (sizable && normalNow &&
        (command == SW_MAXIMIZE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED))
        r->normalGeometry = outer->geometry();
    if (sizable && command == SW_MAXIMIZE) {
        outer->showMaximized();
    } else if (sizable && (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)) {
        outer->showMinimized();
    } else if (sizable && (command == SW_RESTORE || command == SW_SHOWNORMAL)) {
        outer->showNormal();
        if (r->normalGeometry.isValid()) PlaceWidget(outer, r->normalGeometry);
        r->normalGeometry = QRect();
        if ((r->style & WS_CHILD) == 0) KeepOnWorkArea();
    } else {
        const bool appearing = (r->style & WS_CHILD) == 0 && outer->isHidden();
        if (appearing) KeepOnWorkArea();
        outer->show();
        // The desktop may frame the window only as it appears: placed again
        // with the decoration it really has.
        if (appearing) KeepOnWorkArea();
    }
    r->style |= WS_VISIBLE;
    if ((r->style & WS_CHILD) == 0 && command != SW_SHOWNA && command != SW_MINIMIZE)
        outer->activateWindow();
    return wasVisible;
}

bool CWnd::IsZoomed() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    // A window minimised from maximised is minimised, not maximised.
    return r != nullptr && r->widget != nullptr && OuterWidget(r)->isMaximized() &&
           !OuterWidget(r)->isMinimized();
}

bool CWnd::IsIconic() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr && OuterWidget(r)->isMinimized();
}

bool CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (placement == nullptr || r == nullptr || r->widget == nullptr) return false;
    const QWidget* outer = OuterWidget(r);
    placement->showCmd = outer->isMinimized()   ? SW_SHOWMINIMIZED
                         : outer->isMaximized() ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
    // The rectangle the window returns to when it is restored.
    QRect normal = r->normalGeometry;
    if (!normal.isValid()) normal = outer->normalGeometry();
    if (!normal.isValid() || placement->showCmd == SW_SHOWNORMAL) normal = outer->geometry();
    placement->rcNormalPosition = CRect(normal.left(), normal.top(), normal.left() + normal.width(),
                                        normal.top() + normal.height());
    return true;
}

bool CWnd::SetWindowPlacement(const WINDOWPLACEMENT& placement) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    const CRect normal(placement.rcNormalPosition);
    QWidget* outer = OuterWidget(r);
    if (outer->isMaximized() || outer->isMinimized()) outer->showNormal();
    r->normalGeometry = QRect();
    PlaceWidget(outer, QRect(normal.left, normal.top, std::max(0, normal.Width()),
                             std::max(0, normal.Height())));
    switch (placement.showCmd) {
        case SW_SHOWMAXIMIZED:
            ShowWindow(SW_MAXIMIZE);
            break;
        case SW_SHOWMINIMIZED:
            ShowWindow(SW_MINIMIZE);
            break;
        case SW_HIDE:
            break;
        default:
            ShowWindow(SW_SHOWNORMAL);
            break;
    }
    return true;
}

bool CWnd::IsWindowVisible() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr && r->widget->isVisible();
}

bool CWnd::EnableWindow(bool enable) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    const bool wasDisabled = !r->widget->isEnabled();
    if (wasDisabled == !enable) return wasDisabled;
    OuterWidget(r)->setEnabled(enable);
    if (enable) {
        r->style &= ~WS_DISABLED;
    } else {
        r->style |= WS_DISABLED;
    }
    SendMessage(WM_ENABLE, enable ? 1 : 0);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr && r->widget->isEnabled();
}

CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return old;
    // The focus moves now, not when the window system gets round to
    // activating the window: the caller may read it straight away.
    QWidget* top = r->widget->window();
    if (top != nullptr && !top->isActiveWindow()) {
        top->activateWindow();
        if (!top->isActiveWindow()) QApplication::setActiveWindow(top);
    }
    QWidget* target =
        r->widget->focusProxy() != nullptr ? r->widget->focusProxy() : r->widget.data();
    target->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd* CWnd::GetFocus() {
    if (qApp == nullptr) return nullptr;
    return FromHandle(WindowLayer::HandleOfWidget(QApplication::focusWidget()));
}

CWnd* CWnd::SetCapture() {
    CWnd* old = GetCapture();
    if (WindowLayer::Live(m_hWnd) == nullptr) return old;
    const HWND previous = g_capture;
    g_capture = m_hWnd;
    if (previous != nullptr && previous != m_hWnd && WindowLayer::Live(previous))
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    return old;
}

CWnd* CWnd::GetCapture() { return FromHandle(g_capture); }

bool CWnd::ReleaseCapture() {
    const HWND previous = g_capture;
    g_capture = nullptr;
    if (previous != nullptr && WindowLayer::Live(previous))
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

std::uintptr_t CWnd::SetTimer(std::uintptr_t id, UINT elapseMs) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    QTimer*& timer = r->timers[id];
    if (timer == nullptr) {
        timer = new QTimer(r->widget);
        const HWND hwnd = m_hWnd;
        QObject::connect(timer, &QTimer::timeout, [hwnd, id] {
            WindowLayer::DeliverQueued(MSG{hwnd, WM_TIMER, id, 0, g_cursor});
        });
    }
    timer->start(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    return id;
}

bool CWnd::KillTimer(std::uintptr_t id) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return false;
    auto it = r->timers.find(id);
    if (it == r->timers.end()) return false;
    it->second->stop();
    it->second->deleteLater();
    r->timers.erase(it);
    return true;
}

void CWnd::SetFont(const void* font, bool redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? 1 : 0);
}

void CWnd::DragAcceptFiles(bool accept) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    r->acceptFiles = accept;
    r->widget->setAcceptDrops(accept);
}

void CWnd::SetWindowCursor(int cursorId) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    r->cursor = cursorId;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursorId) {
        case IDC_IBEAM:
            shape = Qt::IBeamCursor;
            break;
        case IDC_WAIT:
            shape = Qt::WaitCursor;
            break;
        case IDC_CROSS:
            shape = Qt::CrossCursor;
            break;
        case IDC_SIZEWE:
            shape = Qt::SplitHCursor;
            break;
        case IDC_SIZENS:
            shape = Qt::SplitVCursor;
            break;
        case IDC_SIZEALL:
            shape = Qt::SizeAllCursor;
            break;
        case IDC_SIZENWSE:
            shape = Qt::SizeFDiagCursor;
            break;
        case IDC_HAND:
            shape = Qt::PointingHandCursor;
            break;
        default:
            if (const ProgramCursor* own = FindProgramCursor(cursorId)) {
                r->widget->setCursor(ProgramCursorShape(*own));
                return;
            }
            break;
    }
    r->widget->setCursor(shape);
}

int CWnd::GetWindowCursor() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->cursor : IDC_ARROW;
}

void CWnd::SetToolTip(const std::string& text) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r != nullptr && r->widget != nullptr) r->widget->setToolTip(QString::fromStdString(text));
}

void CWnd::EnableToolTips(bool enable) {
    if (HWND__* r = WindowLayer::Live(m_hWnd)) r->tipsOnDemand = enable;
}

std::string CWnd::GetToolTip() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr ? r->widget->toolTip().toStdString()
                                                : std::string();
}

// ---- Geometry ----

// A hidden widget gets its resize event from the toolkit only when it is
// shown; a window is told of its new size at once, shown or not, so its
// layout is right before anyone sees it.
void PlaceWidget(QWidget* widget, const QRect& geometry) {
    const QSize old = widget->size();
    widget->setGeometry(geometry);
    if (!widget->isVisible() && widget->size() != old) {
        QResizeEvent event(widget->size(), old);
        QApplication::sendEvent(widget, &event);
    }
}

void CWnd::MoveWindow(int x, int y, int width, int height, bool) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    PlaceWidget(OuterWidget(r), QRect(x, y, std::max(0, width), std::max(0, height)));
}

bool CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    QWidget* w = OuterWidget(r);
    const QPoint position = (flags & SWP_NOMOVE) ? w->pos() : QPoint(x, y);
    const QSize size = (flags & SWP_NOSIZE) ? w->size() : QSize(std::max(0, cx), std::max(0, cy));
    PlaceWidget(w, QRect(position, size));
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return true;
}

void CWnd::GetClientRect(RECT* rect) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    *rect = RECT{};
    if (r == nullptr || r->widget == nullptr) return;
    rect->right = r->widget->width();
    rect->bottom = r->widget->height();
}

namespace {

// The decoration around a top-level widget's client area (title bar and
// borders), as the desktop draws it: the widget's own once it has been
// shown with a frame, else that of the window it is centred on (windows
// of one program carry the same decoration), else none (no window
// manager, the offscreen platform).
QMargins FrameMargins(const QWidget* widget, const QWidget* reference) {
    for (const QWidget* w : {widget, reference}) {
        if (w == nullptr || !w->isWindow()) continue;
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        const QMargins m(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
        if (!m.isNull()) return m;
    }
    return {};
}

}  // namespace

void CWnd::CenterWindow(const CWnd* over) {
    HWND__* self = WindowLayer::Live(m_hWnd);
    if (self == nullptr || self->widget == nullptr) return;
    QWidget* own = OuterWidget(self);
    if ((GetStyle() & WS_CHILD) != 0) {
        // A child: the middle of its parent's client area.
        const QWidget* parent = own->parentWidget();
        if (parent != nullptr)
            MoveWindow((parent->width() - own->width()) / 2, (parent->height() - own->height()) / 2,
                       own->width(), own->height());
        return;
    }
    if (over == nullptr) over = GetOwner();
    // A window without an owner belongs with the one the user works in.
    if (over == nullptr) over = GetSafeOwner();
    if (over != nullptr && over->m_hWnd == m_hWnd) over = FromHandle(WinApp::MainWindow());
    if (over != nullptr && over->m_hWnd == m_hWnd) over = nullptr;
    // A dialog is centred on the window it belongs to, even when a view
    // inside that window made it.
    if (over != nullptr) over = over->GetTopLevelParent();
    HWND__* owner = over != nullptr ? WindowLayer::Live(over->m_hWnd) : nullptr;
    const QWidget* ownerWidget = owner != nullptr ? OuterWidget(owner) : nullptr;
    if (ownerWidget != nullptr && (!ownerWidget->isVisible() || ownerWidget->isMinimized()))
        ownerWidget = nullptr;

    const std::vector<CRect> screens = GetScreenRects();
    QRect area = screens.empty() ? QRect(0, 0, 1024, 768)
                                 : QRect(screens.front().left, screens.front().top,
                                         screens.front().Width(), screens.front().Height());
    QRect target = area;
    if (ownerWidget != nullptr) {
        target = ownerWidget->isWindow()
                     ? ownerWidget->frameGeometry()
                     : QRect(ownerWidget->mapToGlobal(QPoint(0, 0)), ownerWidget->size());
        // The screen that holds the owner's middle, else the one nearest
        // to it.
        const QPoint middle = target.center();
        long best = -1;
        for (const CRect& s : screens) {
            const QRect r(s.left, s.top, s.Width(), s.Height());
            const long dx = std::max({0, r.left() - middle.x(), middle.x() - r.right()});
            const long dy = std::max({0, r.top() - middle.y(), middle.y() - r.bottom()});
            const long distance = dx * dx + dy * dy;
            if (best < 0 || distance < best) {
                best = distance;
                area = r;
            }
        }
    }
    // Whole frames are placed: the title bar stays on the screen.
    const QMargins margins =
        FrameMargins(own, ownerWidget != nullptr ? ownerWidget->window() : nullptr);
    const int width = own->width();
    const int height = own->height();
    const int frameWidth = width + margins.left() + margins.right();
    const int frameHeight = height + margins.top() + margins.bottom();
    int x = target.left() + (target.width() - frameWidth) / 2;
    int y = target.top() + (target.height() - frameHeight) / 2;
    // Kept inside the screen's free area; a frame larger than it keeps its
    // top left corner (title bar and system menu) on the screen.
    x = std::max(area.left(), std::min(x, area.left() + area.width() - frameWidth));
    y = std::max(area.top(), std::min(y, area.top() + area.height() - frameHeight));
    MoveWindow(x + margins.left(), y + margins.top(), width, height);
}

void CWnd::KeepOnWorkArea() {
    HWND__* self = WindowLayer::Live(m_hWnd);
    if (self == nullptr || self->widget == nullptr || (GetStyle() & WS_CHILD) != 0) return;
    QWidget* own = OuterWidget(self);
    if (!own->isWindow() || own->isMaximized() || own->isMinimized()) return;
    const std::vector<CRect> screens = GetScreenRects();
    if (screens.empty()) return;
    // Before the desktop has framed a window with a title bar, its
    // decoration is taken to be that of the program's main window.
    const CWnd* main =
        (GetStyle() & WS_CAPTION) == WS_CAPTION ? FromHandle(WinApp::MainWindow()) : nullptr;
    HWND__* mainRecord = main != nullptr ? WindowLayer::Live(main->m_hWnd) : nullptr;
    const QMargins margins =
        FrameMargins(own, mainRecord != nullptr && mainRecord->widget != nullptr
                              ? OuterWidget(mainRecord)->window()
                              : nullptr);
    const QPoint origin = own->mapToGlobal(QPoint(0, 0));
    const QRect frame(origin.x() - margins.left(), origin.y() - margins.top(),
                      own->width() + margins.left() + margins.right(),
                      own->height() + margins.top() + margins.bottom());
    QRect area;
    long best = -1;
    for (const CRect& s : screens) {
        const QRect r(s.left, s.top, s.Width(), s.Height());
        const QRect common = r.intersected(frame);
        const long shared = common.isEmpty() ? 0L : long(common.width()) * common.height();
        const long dx = std::max({0, r.left() - frame.center().x(), frame.center().x() - r.right()});
        const long dy = std::max({0, r.top() - frame.center().y(), frame.center().y() - r.bottom()});
        // Shared area counts first; among screens sharing nothing, nearness.
        const long score = shared > 0 ? shared + (1L << 40) : (1L << 40) - 1 - (dx * dx + dy * dy);
        if (score > best) {
            best = score;
            area = r;
        }
    }
    int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
    int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
    if (x == frame.left() && y == frame.top()) return;
    MoveWindow(x + margins.left(), y + margins.top(), own->width(), own->height());
}

void CWnd::GetWindowRect(RECT* rect) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    *rect = RECT{};
    if (r == nullptr || r->widget == nullptr) return;
    const QWidget* outer = OuterWidget(r);
    const QPoint origin = outer->mapToGlobal(QPoint(0, 0));
    *rect =
        CRect(origin.x(), origin.y(), origin.x() + outer->width(), origin.y() + outer->height());
}

void CWnd::GetWindowFrameRect(RECT* rect) const {
    GetWindowRect(rect);
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || (r->style & WS_CHILD) != 0) return;
    const QRect frame = OuterWidget(r)->frameGeometry();
    *rect = CRect(frame.left(), frame.top(), frame.left() + frame.width(),
                  frame.top() + frame.height());
}

void CWnd::ClientToScreen(POINT* point) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    const QPoint p = r->widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(RECT* rect) const {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::ScreenToClient(POINT* point) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    const QPoint p = r->widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(RECT* rect) const {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}

// ---- Painting ----

void CWnd::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT* rect, bool) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    const QRect area = rect != nullptr ? QRect(rect->left, rect->top, rect->right - rect->left,
                                               rect->bottom - rect->top)
                                       : r->widget->rect();
    if (r->kind == WindowKind::Custom) {
        r->invalid += area.intersected(r->widget->rect());
        // Nobody sees it: the part waits until the window is shown or a
        // picture of it is asked for.
        if (!Seen(r)) {
            if (g_windowsUnseen && r->widget->isVisible()) CatchUpUnseen();
            return;
        }
    }
    r->widget->update(area);
}

bool CWnd::GetUpdateRect(RECT* rect) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    const QRect box = r != nullptr ? r->invalid.boundingRect() : QRect();
    if (rect != nullptr) {
        if (box.isEmpty()) {
            *rect = RECT{0, 0, 0, 0};
        } else {
            *rect = RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
        }
    }
    return !box.isEmpty();
}

void CWnd::ValidateRect(const RECT* rect) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    if (rect == nullptr) {
        r->invalid = QRegion();
    } else {
        r->invalid -=
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
}

void CWnd::UpdateWindow() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    if (r->kind == WindowKind::Custom) {
        // A window nobody sees stays invalid: its store is painted when it
        // shows, or when its pixels are read (GetSurface, RenderToSurface, a
        // context reading it), so every picture read is the current one.
        if (!Seen(r)) return;
        PaintCustomWindow(m_hWnd);
        if (HWND__* live = WindowLayer::Live(m_hWnd); live != nullptr && live->widget != nullptr)
            live->widget->update();
    } else if (r->widget->isVisible()) {
        r->widget->repaint();
    }
}

CSurface* CWnd::GetSurface() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->kind != WindowKind::Custom) return nullptr;
    PaintCustomWindow(m_hWnd);
    r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->surface.IsNull()) return nullptr;
    return &r->surface;
}

std::uint64_t CWnd::GetPaintCount() const {
    const HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->paintCount : 0;
}

bool CWnd::RenderToSurface(CSurface& out) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || r->widget->width() <= 0 || r->widget->height() <= 0)
        return false;
    const PictureTaken taken(r->widget);
    if (r->kind == WindowKind::Custom) PaintCustomWindow(m_hWnd);
    if (!out.Create(r->widget->width(), r->widget->height())) return false;
    QImage& image = SurfaceImage(out);
    QPainter painter(&image);
    r->widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return true;
}

bool CWnd::RenderAtScreenRatio(CSurface& out) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || r->widget->width() <= 0 || r->widget->height() <= 0)
        return false;
    const PictureTaken taken(r->widget);
    if (r->kind == WindowKind::Custom) PaintCustomWindow(m_hWnd);
    const double ratio = ScreenRatio(r->widget);
    if (!out.Create(r->widget->width(), r->widget->height(), 32, ratio)) return false;
    // The toolkit paints on an image of that ratio as on the screen: its
    // own controls at their resolution, the backing stores pixel for pixel.
    QImage& image = SurfaceImage(out);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        r->widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    image.setDevicePixelRatio(1.0);
    return true;
}

void CWnd::SurfaceChanged(const RECT* rect) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    if (!Seen(r)) {
        if (g_windowsUnseen && r->widget->isVisible()) CatchUpUnseen();
        return;
    }
    if (rect == nullptr) {
        r->widget->update();
    } else {
        r->widget->update(
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    }
}

CRect CWnd::BeginPaint() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return CRect();
    r->painting = true;
    if (r->kind == WindowKind::Custom) {
        const QRect bounds = r->invalid.isEmpty() ? r->widget->rect() : r->invalid.boundingRect();
        r->paintRect = CRect(bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1);
        r->invalid = QRegion();
        return r->paintRect;
    }
    // A control painted by its object: a scratch surface of its size, in
    // the face colour, shown over the control when the paint ends.
    const QSize size = r->widget->size();
    if (size.width() > 0 && size.height() > 0) {
        r->scratch.Create(size.width(), size.height(), 32, ScreenRatio(r->widget));
        r->scratch.Fill(GetSysColor(COLOR_BTNFACE));
    }
    r->objectPainted = true;
    r->paintRect = CRect(0, 0, size.width(), size.height());
    return r->paintRect;
}

void CWnd::EndPaint() {
    if (HWND__* r = WindowLayer::Live(m_hWnd)) r->painting = false;
}

CSurface* CWnd::GetPaintSurface() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    CSurface* surface = r->kind == WindowKind::Custom ? &r->surface : &r->scratch;
    return surface->IsNull() ? nullptr : surface;
}

// ---------------------------------------------------------------------------
// Functions over handles.

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowLayer::Dispatch(hwnd, message, wParam, lParam);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The set of live windows belongs to the GUI thread: another thread's
    // message is checked when it is delivered.
    if (hwnd != nullptr && OnGuiThread() && WindowLayer::Live(hwnd) == nullptr) return false;
    const MSG msg{hwnd, message, wParam, lParam, g_cursor};
    WinApp::PostTask([msg] { WindowLayer::DeliverQueued(msg); });
    return true;
}

COLORREF GetSysColor(int index) {
    if (!WinApp::EnsureStarted()) return RGB(192, 192, 192);
    const QPalette palette = QApplication::palette();
    QColor c;
    switch (index) {
        case COLOR_SCROLLBAR:
            c = palette.color(QPalette::Button);
            break;
        case COLOR_ACTIVECAPTION:
            c = palette.color(QPalette::Highlight);
            break;
        case COLOR_MENU:
            c = palette.color(QPalette::Window);
            break;
        case COLOR_WINDOW:
            c = palette.color(QPalette::Base);
            break;
        case COLOR_WINDOWTEXT:
            c = palette.color(QPalette::Text);
            break;
        case COLOR_HIGHLIGHT:
            c = palette.color(QPalette::Highlight);
            break;
        case COLOR_HIGHLIGHTTEXT:
            c = palette.color(QPalette::HighlightedText);
            break;
        case COLOR_BTNFACE:
            c = palette.color(QPalette::Button);
            break;
        case COLOR_BTNSHADOW:
            c = palette.color(QPalette::Mid);
            break;
        case COLOR_GRAYTEXT:
            c = palette.color(QPalette::Disabled, QPalette::Text);
            break;
        case COLOR_BTNTEXT:
            c = palette.color(QPalette::ButtonText);
            break;
        case COLOR_BTNHIGHLIGHT:
            c = palette.color(QPalette::Light);
            break;
        case COLOR_3DDKSHADOW:
            c = palette.color(QPalette::Shadow);
            break;
        case COLOR_3DLIGHT:
            c = palette.color(QPalette::Midlight);
            break;
        case COLOR_INFOTEXT:
            c = palette.color(QPalette::ToolTipText);
            break;
        case COLOR_INFOBK:
            c = palette.color(QPalette::ToolTipBase);
            break;
        default:
            c = palette.color(QPalette::Window);
            break;
    }
    return RGB(c.red(), c.green(), c.blue());
}

CSize GetDialogBaseUnits() {
    if (!WinApp::EnsureStarted()) return {7, 15};
    const QFontMetrics metrics(QApplication::font());
    // The average width of the letters, as dialog units have always been
    // measured, and the height of a line.
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(letters / 26 + 1) / 2, metrics.height()};
}

LOGFONT GetDialogFont() {
    LOGFONT lf;
    const char* face = "MS Sans Serif";
    lf.lfHeight = -11;
    QByteArray family;
    if (WinApp::EnsureStarted()) {
        const QFont font = QApplication::font();
        family = font.family().toUtf8();
        face = family.constData();
        lf.lfHeight = -std::max(1, QFontInfo(font).pixelSize());
    }
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return lf;
}

bool IsKeyDown(UINT virtualKey) {
    auto it = KeyState().find(virtualKey);
    return it != KeyState().end() && it->second;
}

short GetKeyState(int virtualKey) {
    short state = IsKeyDown(static_cast<UINT>(virtualKey)) ? static_cast<short>(0x8000) : 0;
    if (static_cast<UINT>(virtualKey) == VK_NUMLOCK && g_numLock) state |= 1;
    return state;
}

CPoint GetCursorPos() { return g_cursor; }

int ShowWaitCursor(bool on) {
    static int depth = 0;
    if (qApp == nullptr) return depth;
    if (on) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++depth;
    } else if (depth > 0) {
        QGuiApplication::restoreOverrideCursor();
        --depth;
    }
    return depth;
}

bool SetCursorPos(int x, int y) {
    if (qApp == nullptr) return false;
    g_cursor = CPoint(x, y);
    // The offscreen platform has no pointer to move; the layer's position
    // is what the program reads back either way.
    if (!WinApp::IsHeadless()) QCursor::setPos(x, y);
    return true;
}

namespace {
ShellOpenHandler& ShellHandler() {
    static ShellOpenHandler handler;
    return handler;
}
std::function<void(UINT)>& BeepHook() {
    static std::function<void(UINT)> hook;
    return hook;
}
}  // namespace

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
    ShellOpenHandler previous = std::move(ShellHandler());
    ShellHandler() = std::move(handler);
    return previous;
}

int ShellOpen(const std::string& address) {
    constexpr int kRefused = 2;  // "file not found", as the shell answers
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file"))
        return kRefused;
    if (ShellHandler()) return ShellHandler()(url.toString().toStdString());
    if (!WinApp::EnsureStarted() || WinApp::IsHeadless()) return kRefused;
    return QDesktopServices::openUrl(url) ? 42 : kRefused;
}

std::function<void(UINT)> SetMessageBeepHook(std::function<void(UINT)> hook) {
    std::function<void(UINT)> previous = std::move(BeepHook());
    BeepHook() = std::move(hook);
    return previous;
}

void MessageBeep(UINT type) {
    if (BeepHook()) {
        BeepHook()(type);
    } else if (qApp != nullptr) {
        QApplication::beep();
    }
}
