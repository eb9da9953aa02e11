// Focus and keyboard: which window takes the keys (enabled, focused), the
// virtual keys of toolkit key events, and the key state they leave.

#include "platform/win/wnd.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/win/server_keymap.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd_internal.h"

namespace {

// NumLock's toggle state (on, as keyboards usually start).
bool g_numLock = true;

// The holds of activation, and the top-level windows that refuse the
// toolkit's requests to activate them while it is held. Calls of clients
// come in runs (a study makes hundreds a point): the windows refuse from
// the first call of a run until a moment after its last, so that each call
// does not change the windows' flags twice.
constexpr int kRefusalGraceMs = 250;
int g_activationHolds = 0;
bool g_refusing = false;
unsigned g_releaseGeneration = 0;
std::vector<QPointer<QWindow>> g_refusingWindows;
QtMessageHandler g_outerMessageHandler = nullptr;

void StopRefusing(QWindow* window) {
    if (window != nullptr) window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
}

// The toolkit says every refused request on standard error; a refusal is
// what the hold is for, so those lines are left out.
void HeldMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QStringLiteral("requestActivate() called for")))
        return;
    if (g_outerMessageHandler != nullptr) g_outerMessageHandler(type, context, text);
}

// A click of the user's into a window that refuses activation (a long
// call, a run of calls) is the user's choice: that window takes the
// activation again at once.
class UserClickRelease : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWindow* window = widget != nullptr ? widget->window()->windowHandle() : nullptr;
        for (auto it = g_refusingWindows.begin(); it != g_refusingWindows.end(); ++it) {
            if (*it != window || window == nullptr) continue;
            g_refusingWindows.erase(it);
            StopRefusing(window);
            window->requestActivate();
            break;
        }
        return false;
    }
};

UserClickRelease* g_clickRelease = nullptr;

void BeginRefusal() {
    // A top-level window the user works in stays as it is: it is active
    // already, and its keyboard is not touched. Windows nobody sees are
    // never mapped, so nothing of theirs is activated.
    if (qApp == nullptr || WinApp::IsHeadless() || WindowsUnseen()) return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QWindow* window = top->windowHandle();
        if (window == nullptr || !top->isVisible() || top->isActiveWindow() ||
            (window->flags() & Qt::WindowDoesNotAcceptFocus) != 0)
            continue;
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        g_refusingWindows.emplace_back(window);
    }
    if (g_refusingWindows.empty()) return;
    g_refusing = true;
    g_outerMessageHandler = qInstallMessageHandler(&HeldMessageHandler);
    g_clickRelease = new UserClickRelease();
    qApp->installEventFilter(g_clickRelease);
}

void EndRefusal() {
    if (!g_refusing) return;
    for (const QPointer<QWindow>& window : g_refusingWindows) StopRefusing(window);
    g_refusingWindows.clear();
    if (qApp != nullptr) qApp->removeEventFilter(g_clickRelease);
    delete g_clickRelease;
    g_clickRelease = nullptr;
    qInstallMessageHandler(g_outerMessageHandler);
    g_outerMessageHandler = nullptr;
    g_refusing = false;
}

}  // namespace

void HoldActivation(bool hold) {
    if (hold) {
        if (g_activationHolds++ == 0 && !g_refusing) BeginRefusal();
        return;
    }
    if (g_activationHolds == 0 || --g_activationHolds > 0 || !g_refusing) return;
    // The refusal ends a moment after the last call of a run, unless the
    // next call has come meanwhile.
    const unsigned generation = ++g_releaseGeneration;
    QTimer::singleShot(kRefusalGraceMs, qApp, [generation] {
        if (generation == g_releaseGeneration && g_activationHolds == 0) EndRefusal();
    });
}

bool ActivationHeld() { return g_activationHolds > 0; }

namespace wnd_detail {

// Key state as the last key events left it (virtual key -> down).
std::unordered_map<UINT, bool>& KeyState() {
    static std::unordered_map<UINT, bool> keys;
    return keys;
}

namespace {

// The native scan code of each key's last press (the X server's key code
// under xcb, 0 where the platform has none).
std::unordered_map<UINT, quint32>& PressScanCodes() {
    static std::unordered_map<UINT, quint32> codes;
    return codes;
}

bool IsModifierKey(UINT virtualKey) {
    return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU;
}

}  // namespace

void NoteKey(UINT virtualKey, bool press, quint32 nativeScanCode) {
    if (virtualKey == 0) return;
    WatchKeyboardLoss();
    KeyState()[virtualKey] = press;
    if (press) PressScanCodes()[virtualKey] = nativeScanCode;
}

void ForgetHeldKeys() {
    // Shift, Ctrl and Alt come again with the next input event's modifiers.
    for (auto& [key, down] : KeyState())
        if (!IsModifierKey(key)) down = false;
}

void WatchKeyboardLoss() {
    static QPointer<QObject> watch;
    if (!watch.isNull() || qApp == nullptr || !OnGuiThread()) return;
    // Owned by the application: it goes when the toolkit ends.
    watch = new QObject(qApp);
    // The key's release goes to the window that has the keyboard then; once
    // another window (or another program) has it, this window never hears
    // of the release: the press that closed a dialog is released after the
    // dialog went.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, watch,
                     [](QWindow*) { ForgetHeldKeys(); });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, watch,
                     [](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) ForgetHeldKeys();
                     });
}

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

// The toolkit key of a virtual key and back.
int QtKeyOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return Qt::Key_0 + static_cast<int>(vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    switch (vk) {
        case VK_BACK:
            return Qt::Key_Backspace;
        case VK_TAB:
            return Qt::Key_Tab;
        case VK_RETURN:
            return Qt::Key_Return;
        case VK_ESCAPE:
            return Qt::Key_Escape;
        case VK_SPACE:
            return Qt::Key_Space;
        case VK_PRIOR:
            return Qt::Key_PageUp;
        case VK_NEXT:
            return Qt::Key_PageDown;
        case VK_END:
            return Qt::Key_End;
        case VK_HOME:
            return Qt::Key_Home;
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_UP:
            return Qt::Key_Up;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_INSERT:
            return Qt::Key_Insert;
        case VK_DELETE:
            return Qt::Key_Delete;
        case VK_MULTIPLY:
            return Qt::Key_Asterisk;
        case VK_ADD:
            return Qt::Key_Plus;
        case VK_SUBTRACT:
            return Qt::Key_Minus;
        case VK_DECIMAL:
            return Qt::Key_Period;
        case VK_DIVIDE:
            return Qt::Key_Slash;
        case VK_SHIFT:
            return Qt::Key_Shift;
        case VK_CONTROL:
            return Qt::Key_Control;
        case VK_MENU:
            return Qt::Key_Alt;
        case VK_NUMLOCK:
            return Qt::Key_NumLock;
        default:
            return Qt::Key_unknown;
    }
}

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

void RememberModifiers(Qt::KeyboardModifiers modifiers) {
    KeyState()[VK_SHIFT] = (modifiers & Qt::ShiftModifier) != 0;
    KeyState()[VK_CONTROL] = (modifiers & Qt::ControlModifier) != 0;
    KeyState()[VK_MENU] = (modifiers & Qt::AltModifier) != 0;
}

}  // namespace wnd_detail

using wnd_detail::KeyState;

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
    // A client's window in the user's program leaves the keyboard (and
    // with it the activation) with the document window the user works in.
    if (wnd_detail::FocusWaitsOutsideActiveDocumentWindow(r->widget)) return old;
    // The focus moves now, not when the window system gets round to
    // activating the window: the caller may read it straight away.
    QWidget* top = r->widget->window();
    // A window shown without activation (a tool's program, beside the
    // tool) leaves the keyboard with the window the user works in: the
    // focus is the window's for when the user activates it.
    const bool quiet = top != nullptr && !WinApp::IsHeadless() &&
                       (top->testAttribute(Qt::WA_ShowWithoutActivating) ||
                        !wnd_detail::MayActivateItself() || ActivationHeld());
    if (top != nullptr && !top->isActiveWindow() && !quiet) {
        top->activateWindow();
        if (!top->isActiveWindow()) QApplication::setActiveWindow(top);
    }
    QWidget* target =
        r->widget->focusProxy() != nullptr ? r->widget->focusProxy() : r->widget.data();
    target->setFocus(Qt::OtherFocusReason);
    return old;
}

void CWnd::SetFocusOnClick(bool take) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    r->widget->setFocusPolicy(take ? Qt::StrongFocus : Qt::NoFocus);
}

CWnd* CWnd::GetFocus() {
    if (qApp == nullptr) return nullptr;
    return FromHandle(WindowLayer::HandleOfWidget(QApplication::focusWidget()));
}

bool IsKeyDown(UINT virtualKey) {
    auto it = KeyState().find(virtualKey);
    return it != KeyState().end() && it->second;
}

bool wnd_detail::KeyDownNow(UINT virtualKey) {
    if (!IsKeyDown(virtualKey)) return false;
    // A key the program saw go down is down until its release, unless the
    // release went where the program could not hear it: the X server knows.
    const auto code = PressScanCodes().find(virtualKey);
    if (code == PressScanCodes().end() || code->second == 0 || !OnGuiThread()) return true;
    const std::optional<bool> server = ServerKeyDown(code->second);
    return !server.has_value() || *server;
}

short GetKeyState(int virtualKey) {
    short state = IsKeyDown(static_cast<UINT>(virtualKey)) ? static_cast<short>(0x8000) : 0;
    if (static_cast<UINT>(virtualKey) == VK_NUMLOCK && g_numLock) state |= 1;
    return state;
}
