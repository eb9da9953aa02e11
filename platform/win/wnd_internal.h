#pragma once
// Internal to the window layer: the state and helpers that the sources of
// CWnd share (wnd.cpp, wnd_dispatch.cpp, wnd_input.cpp, wnd_focus.cpp,
// wnd_geometry.cpp, wnd_paint.cpp, host_widget.cpp). Toolkit types appear
// here, so only the layer's own sources include it.

#include <QKeyEvent>
#include <QtGlobal>
#include <unordered_map>
#include <unordered_set>

#include "platform/win/win_defs.h"
#include "platform/win/window_record.h"

class QWidget;
class QWindow;

namespace wnd_detail {

// Whether the top-level window, shown from now on, leaves the keyboard
// where it is: the toolkit's attribute, and the mark its X11 platform reads
// from the native window (made once, maybe before the attribute was set).
void SetShowWithoutActivating(QWidget* top, bool quiet);
// Whether a window of the program may take the activation by itself now:
// not while the program keeps out of the user's way (SetWindowsQuiet) and
// none of its windows is active.
bool MayActivateItself();
// For its lifetime, the toolkit's own activation of the top-level window
// that holds `inside` is held back when the program may not activate
// itself: the toolkit activates the top-level window whenever an active
// document window is shown, maximised or restored, which would take the
// keyboard from the window the user works in. Nothing otherwise.
class ActivationHold {
  public:
    explicit ActivationHold(QWidget* inside);
    ~ActivationHold();
    ActivationHold(const ActivationHold&) = delete;
    ActivationHold& operator=(const ActivationHold&) = delete;

  private:
    QWindow* m_window = nullptr;
};

// ---- The object map (wnd.cpp) ----
// The live records: a handle is live while its record is in this set.
std::unordered_set<HWND__*>& LiveRecords();

// Whether the caller runs on the thread the toolkit's widgets belong to (or
// no toolkit has started yet).
bool OnGuiThread();
// Windows of a toolkit control class, as opposed to self-drawn windows and
// dialog boxes (whose widget is the layer's HostWidget).
bool IsToolkitControl(WindowKind kind);

// ---- Mouse (wnd_input.cpp) ----
// The window that holds the mouse capture, or null.
extern HWND g_capture;
// The cursor's screen position as the last mouse event (or SetCursorPos)
// left it; every message records it.
extern CPoint g_cursor;

// ---- Keyboard (wnd_focus.cpp) ----
// Key state as the last key events left it (virtual key -> down).
std::unordered_map<UINT, bool>& KeyState();
// A key event's press or release into KeyState; `nativeScanCode` (the X
// server's key code under xcb, else 0) lets IsKeyDown ask the server
// whether a key noted down is still down.
void NoteKey(UINT virtualKey, bool press, quint32 nativeScanCode);
// Whether the key is down now, not as the event being handled left it
// (IsKeyDown): a key noted down that the X server has up again (its
// release is still on the way, or went to another window) is up.
bool KeyDownNow(UINT virtualKey);
// The program lost the keyboard: the keys it saw go down count as up (the
// modifiers excepted, which every input event carries anew).
void ForgetHeldKeys();
// From the first key on, a change of the window with the keyboard or the
// application's deactivation forgets the held keys. GUI thread.
void WatchKeyboardLoss();
// What a key event shows of NumLock's toggle state.
void NoteNumLock(const QKeyEvent* e, bool press);
// The virtual key of a toolkit key event, 0 for a key without one.
UINT VirtualKeyOf(const QKeyEvent* e);
// The toolkit key of a virtual key, Qt::Key_unknown for one without.
int QtKeyOf(UINT vk);
// Shift, Ctrl and Alt as an input event carried them.
void RememberModifiers(Qt::KeyboardModifiers modifiers);

// ---- Document windows (mdi.cpp) ----
// Whether the widget lies in a minimised document window, under a
// maximised document window of the same client (which fills the client),
// or wholly under the document windows above its own or outside the client.
bool HiddenByDocumentWindows(const QWidget* widget);
// Whether a focus moved to the widget now stays where it is: the widget lies
// in a document window other than the active one while the program serves
// another program's call in the user's program (MdiChildComesInBehind). The
// window's view takes the focus when the user activates the window.
bool FocusWaitsOutsideActiveDocumentWindow(const QWidget* widget);

// ---- Painting on demand (wnd_paint.cpp) ----
// Nobody looks at the program's windows (SetWindowsUnseen).
extern bool g_windowsUnseen;
// Pictures being taken for a reader now (RenderToSurface), nested.
extern int g_pictureTaken;
// A document window's title waits in its record instead of going to its
// title bar, since nobody can look at the program.
bool TitleWaits(const HWND__* r);
// Whether the window's client area lies on the screen now: shown, and not
// in a minimised document window nor wholly under other document windows.
bool OnView(const HWND__* r);
// Whether a user can see the window's client area now (on view in a
// program somebody looks at).
bool Seen(const HWND__* r);
// Soon (when the loop next runs) the self-drawn windows off view in a shown
// window give their stores' pixels back (GiveBackStore).
void ReturnStoresOffView();
// The store's pixels go back and the whole window waits to be painted: it
// is painted anew when somebody sees it or reads it.
void GiveBackStore(HWND__* r);
// With a display, an unseen program's shown windows catch up a moment later.
void CatchUpUnseen();
// Without a display, an unseen program's new top-level window paints
// nothing of the toolkit's own.
void HoldToolkitPaints(QWidget* topLevel);

}  // namespace wnd_detail
