#include "platform/win/async_key_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "platform/win/wnd.h"
#include "platform/win/wnd_internal.h"

namespace {

// The virtual key of a toolkit key event, 0 for a key without one.
UINT VirtualKeyOfEvent(const QKeyEvent& e) {
    const int key = e.key();
    const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + static_cast<UINT>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + static_cast<UINT>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    static constexpr std::pair<int, UINT> kKeys[] = {
        {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Space, VK_SPACE},    {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},       {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE}, {Qt::Key_NumLock, VK_NUMLOCK},
    };
    for (const auto& [qt, vk] : kKeys)
        if (qt == key) return vk;
    return 0;
}

// Pressed since the last read, by virtual key.
std::array<bool, 256>& Pressed() {
    static std::array<bool, 256> pressed{};
    return pressed;
}

// New presses noted so far, by virtual key.
std::array<unsigned, 256>& PressCounts() {
    static std::array<unsigned, 256> counts{};
    return counts;
}

// A key event that reaches the program, whichever window (or none of the
// layer's) it goes to: a new press counts, and the key state follows the
// key, so that a release the window layer never translates (held back
// during a busy step, or sent to a toolkit window of its own) still lets
// the key up.
void NoteKeyEvent(const QKeyEvent& e) {
    const UINT vk = VirtualKeyOfEvent(e);
    if (vk == 0 || vk >= Pressed().size() || e.isAutoRepeat()) return;
    const bool press = e.type() == QEvent::KeyPress;
    if (press) {
        Pressed()[vk] = true;
        ++PressCounts()[vk];
    }
    wnd_detail::NoteKey(vk, press, e.nativeScanCode());
}

std::function<void(int)>& ReadHook() {
    static std::function<void(int)> hook;
    return hook;
}

// Sees every key event the application delivers, before its window does.
class KeyPressWatcher : public QObject {
  public:
    using QObject::QObject;

  private:
    // A key event comes here once for each object it visits: the window
    // system's goes to the toolkit window first and on to the widget with
    // the focus, and any key goes on to the parents of a widget that
    // ignores it. Only its first visit counts.
    bool FirstSight(QObject* watched, const QEvent* event) {
        if (event->spontaneous()) return watched->isWindowType();
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool passedOn = event == m_last && widget != nullptr && !m_lastWidget.isNull() &&
                              widget->isAncestorOf(m_lastWidget);
        m_last = event;
        m_lastWidget = widget;
        return !passedOn;
    }

    const QEvent* m_last = nullptr;
    QPointer<QWidget> m_lastWidget;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key held down repeats its press; only a new press counts.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            FirstSight(watched, event))
            NoteKeyEvent(*static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }
};

// Holds the user's input back from the windows while a busy step delivers
// events; notes the key presses among it.
class BusyInputHolder : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // Held here on its first visit: it goes no further.
                NoteKeyEvent(*static_cast<QKeyEvent*>(event));
                return true;
            case QEvent::ShortcutOverride:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::Close:
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }
};

QPointer<KeyPressWatcher>& Watcher() {
    static QPointer<KeyPressWatcher> watcher;
    return watcher;
}

bool OnGuiThread() { return qApp != nullptr && QThread::currentThread() == qApp->thread(); }

}  // namespace

bool AsyncKeyState::StartWatching() {
    if (!OnGuiThread()) return false;
    if (Watcher().isNull()) {
        // Owned by the application: it goes when the toolkit ends.
        auto* watcher = new KeyPressWatcher(qApp);
        qApp->installEventFilter(watcher);
        Watcher() = watcher;
    }
    return true;
}

void AsyncKeyState::SetReadHookForTesting(std::function<void(int virtualKey)> hook) {
    ReadHook() = std::move(hook);
}

namespace {

std::chrono::steady_clock::time_point& NextBusyDelivery() {
    static std::chrono::steady_clock::time_point next{};
    return next;
}

}  // namespace

void AsyncKeyState::StartBusyStep() {
    if (OnGuiThread()) NextBusyDelivery() = {};
}

void AsyncKeyState::DeliverKeysWhileBusy() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point& nextDelivery = NextBusyDelivery();
    if (!StartWatching()) return;
    const Clock::time_point start = Clock::now();
    if (start < nextDelivery) return;
    BusyInputHolder holder;
    qApp->installEventFilter(&holder);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&holder);
    const Clock::time_point end = Clock::now();
    nextDelivery =
        end + std::max<Clock::duration>(std::chrono::milliseconds(40), 9 * (end - start));
}

short GetAsyncKeyState(int virtualKey) {
    if (!AsyncKeyState::StartWatching()) return 0;
    if (ReadHook()) {
        // A copy: the hook may remove itself.
        const std::function<void(int)> hook = ReadHook();
        hook(virtualKey);
    }
    if (virtualKey <= 0 || static_cast<std::size_t>(virtualKey) >= Pressed().size()) return 0;
    short state =
        wnd_detail::KeyDownNow(static_cast<UINT>(virtualKey)) ? static_cast<short>(0x8000) : 0;
    bool& pressed = Pressed()[static_cast<std::size_t>(virtualKey)];
    if (pressed) state |= 1;
    pressed = false;
    return state;
}

unsigned AsyncKeyState::PressCount(int virtualKey) {
    if (!StartWatching()) return 0;
    if (ReadHook()) {
        const std::function<void(int)> hook = ReadHook();
        hook(virtualKey);
    }
    if (virtualKey <= 0 || static_cast<std::size_t>(virtualKey) >= PressCounts().size()) return 0;
    return PressCounts()[static_cast<std::size_t>(virtualKey)];
}

AsyncKeyState::KeyPressWatch::KeyPressWatch(int virtualKey) : m_key(virtualKey) { Arm(); }

void AsyncKeyState::KeyPressWatch::Arm() { m_mark = PressCount(m_key); }

bool AsyncKeyState::KeyPressWatch::Pressed() {
    // Another thread sees no keys (its count would read 0).
    return OnGuiThread() && PressCount(m_key) != m_mark;
}

bool AsyncKeyState::KeyPressWatch::TakePress() {
    if (!OnGuiThread()) return false;
    const unsigned count = PressCount(m_key);
    const bool pressed = count != m_mark;
    m_mark = count;
    return pressed;
}
