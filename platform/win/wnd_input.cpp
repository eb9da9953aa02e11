// Toolkit input events become the window's messages (mouse, wheel, keys,
// focus, tips, dropped files, a control's paint and size); the mouse
// capture and the cursor position every message records.

#include "platform/win/wnd.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <cstddef>
#include <string>

#include "platform/win/host_widget.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd_internal.h"

using wnd_detail::g_capture;
using wnd_detail::g_cursor;
using wnd_detail::IsToolkitControl;
using wnd_detail::KeyState;
using wnd_detail::NoteNumLock;
using wnd_detail::RememberModifiers;
using wnd_detail::VirtualKeyOf;

namespace wnd_detail {

HWND g_capture = nullptr;
CPoint g_cursor;

}  // namespace wnd_detail

namespace {

WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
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

}  // namespace

// ---------------------------------------------------------------------------
// Event translation.

bool TranslateWindowEvent(HWND hwnd, QWidget* widget, QEvent* event) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return false;
    // While the toolkit handles an event of this window, what it sends the
    // window again is its own business, except a change of focus: Tab
    // handled by an edit moves the focus on from inside its key press, and
    // the window must hear that it lost the focus (dialogs and forms read a
    // field when the user leaves it); and a paint: a button paints itself at
    // once as it is pressed, and a control its object draws (a caption with
    // subscripts) would show the toolkit's picture of it meanwhile.
    const bool focus = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    const bool paint = event->type() == QEvent::Paint;
    if (r->passThrough && !((focus || paint) && event != r->event)) return false;
    // Only events of the window's own widget: inner widgets of a composite
    // control (the edit of a combo box) keep their own processing, except
    // focus, which the composite reports as its own.
    const bool own = widget == r->widget;
    // The desktop's frame arrives with one of these, after the window
    // appeared.
    if (r->placeWhenFramed && own) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate ||
            type == QEvent::Paint || type == QEvent::Show) {
            PlaceOnceFramed(hwnd);
            r = WindowLayer::Live(hwnd);
            if (r == nullptr) return false;
        }
    }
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

CPoint GetCursorPos() { return g_cursor; }

bool SetCursorPos(int x, int y) {
    if (qApp == nullptr) return false;
    g_cursor = CPoint(x, y);
    // The offscreen platform has no pointer to move; the layer's position
    // is what the program reads back either way.
    if (!WinApp::IsHeadless()) QCursor::setPos(x, y);
    return true;
}
