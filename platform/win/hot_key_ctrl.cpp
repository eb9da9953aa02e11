/*
 * Keeps one key combination for a hot-key control and shows it as text. Window messages drive it:
 * the window procedure finds the widget behind the handle, changes the key and modifiers stored
 * there, redraws the text, and for a key press tells the parent. The wrapper's calls travel as the
 * same set and get messages, so the widget's two fields are the one place where the combination
 * lives.
 */
#include "platform/win/hot_key_ctrl.h"

#include <QLineEdit>
#include <cstdio>

#include "platform/win/window_record.h"

namespace {

// Packs the key into the low byte and the modifiers into the next one. The key 'J' (0x4A) with
// Shift and Ctrl (0x01 | 0x02) gives 0x034A.
constexpr WORD HotKeyWord(WORD key, WORD modifiers) {
    return static_cast<WORD>((key & 0xFF) | ((modifiers & 0xFF) << 8));
}

// A read-only line that shows the kept combination; the keys reach the
// window procedure as the layer's messages.
class LayerHotKey : public QLineEdit {
  public:
    LayerHotKey(QWidget* parent) : QLineEdit(parent) {
        setReadOnly(true);
        setFocusPolicy(Qt::StrongFocus);
        setText(QString::fromStdString(HotKeyText(0, 0)));
    }
    WORD key = 0;
    WORD modifiers = 0;

    void Show() { setText(QString::fromStdString(HotKeyText(key, modifiers))); }
};

// Null for a handle that is no longer live and for a window whose widget is of another class; the
// window procedure then leaves the message unhandled.
LayerHotKey* HotKeyOf(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    return r != nullptr ? dynamic_cast<LayerHotKey*>(r->widget.data()) : nullptr;
}

// The virtual keys of digits and letters equal their ASCII codes, so the code itself is the name.
// Function and number-pad keys are counted from the first of their range: VK_F1 + 4 gives "F5". A
// key found nowhere is shown as its hexadecimal code.
std::string HotKeyName(WORD key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
    if (key >= VK_F1 && key <= VK_F1 + 23) return "F" + std::to_string(key - VK_F1 + 1);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return "Num " + std::to_string(key - VK_NUMPAD0);
    struct Named {
        WORD key;
        const char* name;
    };
    static const Named names[] = {
        {VK_SPACE, "Space"},    {VK_RETURN, "Enter"}, {VK_INSERT, "Insert"}, {VK_DELETE, "Delete"},
        {VK_HOME, "Home"},      {VK_END, "End"},      {VK_PRIOR, "Page Up"}, {VK_NEXT, "Page Down"},
        {VK_LEFT, "Left"},      {VK_RIGHT, "Right"},  {VK_UP, "Up"},         {VK_DOWN, "Down"},
        {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},      {VK_ESCAPE, "Esc"},
    };
    for (const Named& n : names)
        if (n.key == key) return n.name;
    char text[16];
    std::snprintf(text, sizeof text, "Key %02X", static_cast<unsigned>(key));
    return text;
}

bool IsModifierKey(WORD key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }

WORD HeldModifiers() {
    WORD held = 0;
    if (IsKeyDown(VK_SHIFT)) held |= HOTKEYF_SHIFT;
    if (IsKeyDown(VK_CONTROL)) held |= HOTKEYF_CONTROL;
    if (IsKeyDown(VK_MENU)) held |= HOTKEYF_ALT;
    return held;
}

// Runs after the new combination is stored, so a parent that answers EN_CHANGE with HKM_GETHOTKEY
// reads the new value.
void TellHotKeyChange(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->parent == nullptr) return;
    const int id = static_cast<int>(r->id);
    WindowLayer::Dispatch(r->parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                          reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

// The modifiers come in a fixed order, whatever order they were pressed in. With key 0 the text
// ends in the separator, as in "Ctrl + ", while the user has yet to press the key.
std::string HotKeyText(WORD virtualKey, WORD modifiers) {
    std::string text;
    if (modifiers & HOTKEYF_CONTROL) text += "Ctrl + ";
    if (modifiers & HOTKEYF_SHIFT) text += "Shift + ";
    if (modifiers & HOTKEYF_ALT) text += "Alt + ";
    if (virtualKey != 0) text += HotKeyName(virtualKey);
    return text.empty() ? "None" : text;
}

QWidget* CreateHotKeyControl(HWND, QWidget* parent) { return new LayerHotKey(parent); }

bool HotKeyControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    LayerHotKey* hot = HotKeyOf(hwnd);
    if (hot == nullptr) return false;
    switch (message) {
        case HKM_SETHOTKEY:
            // A combination set by message is stored and shown without EN_CHANGE; that
            // notification comes from key presses.
            hot->key = static_cast<WORD>(wParam & 0xFF);
            hot->modifiers = static_cast<WORD>((wParam >> 8) & 0xFF);
            hot->Show();
            *result = 0;
            return true;
        case HKM_GETHOTKEY:
            *result = static_cast<LRESULT>(HotKeyWord(hot->key, hot->modifiers));
            return true;
        case WM_KEYDOWN:
        // Windows sends combinations with Alt as WM_SYSKEYDOWN, so both messages are needed to
        // catch them.
        case WM_SYSKEYDOWN: {
            const WORD key = static_cast<WORD>(wParam & 0xFFFF);
            if (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) return false;
            const WORD held = HeldModifiers();
            if (IsModifierKey(key)) {
                hot->key = 0;
                hot->modifiers = held;
            } else if ((key == VK_BACK || key == VK_DELETE) && held == 0) {
                // A bare Backspace or Delete clears the combination. With a modifier held, as in
                // Ctrl + Delete, it falls to the next branch and is kept like another key.
                hot->key = 0;
                hot->modifiers = 0;
            } else if (key <= 0xFF) {
                hot->key = key;
                hot->modifiers = held;
            }
            hot->Show();
            TellHotKeyChange(hwnd);
            *result = 0;
            return true;
        }
        case WM_CHAR:
            // Typed characters never become text of the control.
            *result = 0;
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_WANTCHARS | DLGC_WANTARROWS;
            return true;
        default:
            return false;
    }
}

void CHotKeyCtrl::SetHotKey(WORD virtualKey, WORD modifiers) {
    SendMessage(HKM_SETHOTKEY, static_cast<WPARAM>(HotKeyWord(virtualKey, modifiers)));
}

void CHotKeyCtrl::GetHotKey(WORD& virtualKey, WORD& modifiers) const {
    const DWORD value = GetHotKey();
    virtualKey = static_cast<WORD>(value & 0xFF);
    modifiers = static_cast<WORD>((value >> 8) & 0xFF);
}

DWORD CHotKeyCtrl::GetHotKey() const { return static_cast<DWORD>(SendMessage(HKM_GETHOTKEY)); }
