/*
 * Drives windows with made-up user input: each call resolves a CWnd to its live widget, builds a
 * Qt event and sends it at once, posts it, or hands it to Qt's own window-system entry. Keys go to
 * the window's focus proxy where it has one, mouse events to the window's own widget or, for the
 * whole-window calls, to the deepest child under the point. A null or dead window makes a call do
 * nothing. Handlers run inside the sends and may destroy the target, so a press can leave nothing
 * for its release to reach. The only state kept between calls is the clock of SystemDoubleClick.
 */
#include "platform/win/input_sim.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/win/window_record.h"
#include "platform/win/wnd_internal.h"

namespace {

// Finds the widget that takes the keys of a window: the focus proxy where one is set, since such a
// control hands its keyboard input to an inner widget, else the window's own widget. Null for a
// null wnd, a handle no longer live or a record without a widget; the callers then send nothing.
QWidget* TargetOf(CWnd* wnd) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return nullptr;
    QWidget* w = r->widget;
    return w->focusProxy() != nullptr ? w->focusProxy() : w;
}

// Tests the bits one by one, so kShift | kKeypad (1 + 8 = 9) gives ShiftModifier | KeypadModifier.
// Other bits are dropped.
Qt::KeyboardModifiers Modifiers(UINT bits) {
    Qt::KeyboardModifiers m;
    if (bits & InputSim::kShift) m |= Qt::ShiftModifier;
    if (bits & InputSim::kControl) m |= Qt::ControlModifier;
    if (bits & InputSim::kAlt) m |= Qt::AltModifier;
    if (bits & InputSim::kKeypad) m |= Qt::KeypadModifier;
    return m;
}

// Gives the text a key event carries beside its key code. Letters come out small unless kShift is
// set: 'B' gives b, with kShift B. Digits and signs ignore Shift. With Control or Alt, and for
// keys not listed such as the arrows, the text is empty.
QString TextOfKey(UINT vk, UINT modifiers) {
    if (modifiers & (InputSim::kControl | InputSim::kAlt)) return {};
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar((modifiers & InputSim::kShift) ? vk : vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9') return QString(QChar(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return QString(QChar('0' + (vk - VK_NUMPAD0)));
    switch (vk) {
        case VK_SPACE:
            return " ";
        case VK_RETURN:
            return "\r";
        case VK_ESCAPE:
            return QString(QChar(27));
        case VK_TAB:
            return "\t";
        case VK_BACK:
            return QString(QChar(8));
        case VK_MULTIPLY:
            return "*";
        case VK_ADD:
            return "+";
        case VK_SUBTRACT:
            return "-";
        case VK_DECIMAL:
            return ".";
        case VK_DIVIDE:
            return "/";
        default:
            return {};
    }
}

// The event goes to the window's own widget even when a child lies under the point. The argument
// button is the one that changed and buttons are those held after the event, so a release passes
// NoButton for the second and a move for the first. The window is looked up on each call, so
// nothing is sent once it has closed.
void SendMouse(CWnd* wnd, QEvent::Type type, CPoint point, Qt::MouseButton button,
               Qt::MouseButtons buttons, UINT modifiers) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* w = r->widget;
    const QPointF local(point.x, point.y);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent event(type, local, global, button, buttons, Modifiers(modifiers));
    QApplication::sendEvent(w, &event);
}

// A mouse event at a point of the window's outer widget, delivered to the
// deepest widget there.
void SendWindowMouse(CWnd* wnd, QEvent::Type type, CPoint point, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* outer = OuterWidget(r);
    const QPoint at(point.x, point.y);
    // childAt answers null where no visible child covers the point; the outer widget then takes
    // the event itself. The point is mapped into the target: a child at 180, 0 sees the outer
    // point 185, 40 as 5, 40.
    QWidget* target = outer->childAt(at);
    if (target == nullptr) target = outer;
    const QPointF local = target->mapFrom(outer, at);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// The toolkit's entry for input as the window system reports it (exported by
// Qt's GUI library for its test library).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

namespace InputSim {

void TypeText(CWnd* wnd, const std::string& text) {
    QWidget* w = TargetOf(wnd);
    if (w == nullptr) return;
    const QString chars = QString::fromStdString(text);
    for (const QChar c : chars) {
        const QPointer<QWidget> target = w;
        int key = Qt::Key_unknown;
        // Qt's letter codes have no case: d and D both give Key_A + 3, and the case travels in the
        // text and the Shift modifier. A sign uses its own character code, which for ASCII signs
        // is Qt's key code too.
        if (c.isLetter() && c.unicode() < 128)
            key = Qt::Key_A + (c.toUpper().unicode() - 'A');
        else if (c.isDigit())
            key = Qt::Key_0 + (c.unicode() - '0');
        else if (c == ' ')
            key = Qt::Key_Space;
        else
            key = c.unicode();
        const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
        QApplication::sendEvent(target, &press);
        // A handler of the press may have destroyed the widget: nothing is left to take the
        // release or the remaining characters.
        if (target.isNull()) return;
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void PressKey(CWnd* wnd, UINT virtualKey, UINT modifiers) {
    QWidget* w = TargetOf(wnd);
    if (w == nullptr) return;
    const QPointer<QWidget> target = w;
    int key = wnd_detail::QtKeyOf(virtualKey);
    QString text = TextOfKey(virtualKey, modifiers);
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) {
        // The keypad's digit keys: digits while NumLock is on, else the
        // movement keys printed under them, as a keyboard sends them.
        modifiers |= kKeypad;
        // Bit 0 of GetKeyState is the toggle state of a lock key. With NumLock off VK_NUMPAD7
        // becomes Key_Home without text; with it on the key keeps the code from QtKeyOf and the
        // text 7.
        if ((GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) == 0) {
            static constexpr int kUnderDigit[10] = {
                Qt::Key_Insert, Qt::Key_End,   Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Left,
                Qt::Key_Clear,  Qt::Key_Right, Qt::Key_Home, Qt::Key_Up,       Qt::Key_PageUp};
            key = kUnderDigit[virtualKey - VK_NUMPAD0];
            text.clear();
        }
    }
    QKeyEvent press(QEvent::KeyPress, key, Modifiers(modifiers), text);
    QApplication::sendEvent(target, &press);
    // The press may have closed the window, as Escape does in many dialogs; the release then has
    // no receiver.
    if (target.isNull()) return;
    QKeyEvent release(QEvent::KeyRelease, key, Modifiers(modifiers), text);
    QApplication::sendEvent(target, &release);
}

void KeyDown(CWnd* wnd, UINT virtualKey) {
    QWidget* w = TargetOf(wnd);
    if (w == nullptr) return;
    QKeyEvent press(QEvent::KeyPress, wnd_detail::QtKeyOf(virtualKey), Qt::NoModifier,
                    TextOfKey(virtualKey, 0));
    QApplication::sendEvent(w, &press);
}

// Looks the window up again instead of relying on KeyDown, because whatever happened while the key
// was held may have closed it.
void KeyUp(CWnd* wnd, UINT virtualKey) {
    QWidget* w = TargetOf(wnd);
    if (w == nullptr) return;
    QKeyEvent release(QEvent::KeyRelease, wnd_detail::QtKeyOf(virtualKey), Qt::NoModifier,
                      TextOfKey(virtualKey, 0));
    QApplication::sendEvent(w, &release);
}

void QueueKey(CWnd* wnd, UINT virtualKey) {
    QWidget* w = TargetOf(wnd);
    if (w == nullptr) return;
    const int key = wnd_detail::QtKeyOf(virtualKey);
    const QString text = TextOfKey(virtualKey, 0);
    // The events must come from the heap: postEvent takes ownership and deletes them after
    // delivery, or drops them if the widget is destroyed first. Posting in this order keeps the
    // press ahead of the release.
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void MouseDown(CWnd* wnd, CPoint point, bool right, UINT modifiers) {
    const Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
    // A real press moves the focus to a control that takes it by clicking
    // before the control sees the press; a made-up event does not, so the
    // press does it here.
    if (QWidget* w = TargetOf(wnd); w != nullptr && !right && w->isEnabled() &&
                                    (w->focusPolicy() & Qt::ClickFocus) != 0 && !w->hasFocus()) {
        // The window is activated first: setFocus in an inactive window only records the widget as
        // that window's focus widget, and the control would not have the focus when the press
        // arrives.
        if (QWidget* top = w->window(); top != nullptr && !top->isActiveWindow())
            QApplication::setActiveWindow(top);
        w->setFocus(Qt::MouseFocusReason);
    }
    // The focus change above runs handlers, so SendMouse resolves the window anew. The widget w
    // may also be a focus proxy, while the press belongs to the window's own widget.
    SendMouse(wnd, QEvent::MouseButtonPress, point, b, b, modifiers);
}

void MouseUp(CWnd* wnd, CPoint point, bool right, UINT modifiers) {
    const Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
    SendMouse(wnd, QEvent::MouseButtonRelease, point, b, Qt::NoButton, modifiers);
}

void Click(CWnd* wnd, CPoint point, bool right, UINT modifiers) {
    // The press may close the window (a menu command chosen while the
    // button is down): the release then has no window to go to.
    const HWND hwnd = wnd != nullptr ? wnd->m_hWnd : nullptr;
    // The handle was read beforehand, so the check after the press does not depend on the CWnd
    // object.
    MouseDown(wnd, point, right, modifiers);
    if (WindowLayer::Live(hwnd) == nullptr) return;
    MouseUp(wnd, point, right, modifiers);
}

void DoubleClick(CWnd* wnd, CPoint point) {
    Click(wnd, point);
    // Qt reports a double click as press, release, double click, release: this event stands in the
    // place of the second press, and a release must still follow it.
    SendMouse(wnd, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton, 0);
    MouseUp(wnd, point);
}

bool PressKeyInActiveWindow(UINT virtualKey, UINT modifiers) {
    // The program's active window (the layer activates windows at once,
    // before the window system reports it).
    const QWidget* active = QApplication::activeWindow();
    // The key is given to the native window, not to a widget, so that Qt chooses the receiver
    // itself. A widget without a native window yet has no handle, and the answer is false although
    // it counts as active.
    QWindow* window = active != nullptr ? active->windowHandle() : nullptr;
    if (window == nullptr) return false;
    const QPointer<QWindow> alive = window;
    const int key = wnd_detail::QtKeyOf(virtualKey);
    const QString text = TextOfKey(virtualKey, modifiers);
    qt_handleKeyEvent(window, QEvent::KeyPress, key, Modifiers(modifiers), text, false, 1);
    // The press may destroy the window. The key has reached the program all the same, so the
    // answer is true either way.
    if (!alive.isNull())
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, Modifiers(modifiers), text, false, 1);
    return true;
}

void SystemDoubleClick(CWnd* wnd, CPoint point) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* top = r->widget->window();
    QWindow* window = top != nullptr ? top->windowHandle() : nullptr;
    if (window == nullptr) return;
    // The native window belongs to the top-level widget, so the client point is mapped up to it;
    // Qt finds the inner widget again from there.
    const QPointF local = r->widget->mapTo(top, QPointF(point.x, point.y));
    const QPointF global = top->mapToGlobal(local);
    // Each call starts well after the last one, so that two calls never
    // make one double click; the clicks of one call lie 10 ms apart.
    static int clock = 1000000;
    // The first call stamps its presses 1010000 and 1010010 and leaves the clock at 1010020; the
    // second starts at 1020020, ten seconds on. The stamps must keep rising, as Qt tells a double
    // click by the time between presses.
    clock += 10000;
    const QPointer<QWindow> alive = window;
    for (int click = 0; click < 2 && !alive.isNull(); ++click) {
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, clock);
        // Checked between press and release as well as between the clicks, since either event may
        // close the window.
        if (alive.isNull()) break;
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, clock);
        clock += 10;
    }
}

void WindowManagerClose(CWnd* wnd) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* top = r->widget->window();
    // The event comes to the native window, as the window system delivers
    // it; a widget without one takes it itself.
    QCloseEvent event;
    if (QWindow* window = top->windowHandle())
        QCoreApplication::sendEvent(window, &event);
    else
        QCoreApplication::sendEvent(top, &event);
}

void MouseMove(CWnd* wnd, CPoint point, bool dragging, UINT modifiers) {
    SendMouse(wnd, QEvent::MouseMove, point, Qt::NoButton, dragging ? Qt::LeftButton : Qt::NoButton,
              modifiers);
}

void MouseLeave(CWnd* wnd) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(r->widget, &leave);
}

void Wheel(CWnd* wnd, CPoint point, int delta, UINT modifiers) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* w = r->widget;
    const QPointF local(point.x, point.y);
    // The turn is given as a vertical angle with an empty pixel delta and no scroll phase, as a
    // notched wheel reports it; a handler has to work from the angle.
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Modifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

void WindowMouseDown(CWnd* wnd, CPoint point) {
    SendWindowMouse(wnd, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
}

void WindowMouseUp(CWnd* wnd, CPoint point) {
    SendWindowMouse(wnd, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void WindowMouseMove(CWnd* wnd, CPoint point, bool dragging) {
    SendWindowMouse(wnd, QEvent::MouseMove, point, Qt::NoButton,
                    dragging ? Qt::LeftButton : Qt::NoButton);
}

std::string ShowToolTip(CWnd* wnd, CPoint point) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return {};
    // The toolkit hides a shown tip only after a delay: it goes at once, so
    // that what shows next is this rest's own tip.
    QToolTip::hideText();
    // The tip's label is a private class of Qt, so it is found by its class name among the
    // top-level widgets and hidden directly.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible()) top->hide();
    }
    QWidget* w = r->widget;
    const QPoint local(point.x, point.y);
    QHelpEvent event(QEvent::ToolTip, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &event);
    // sendEvent returns after the handlers have run, so a tip they showed is visible by now.
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

}  // namespace InputSim
