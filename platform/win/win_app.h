#pragma once
// The window layer's application: the toolkit's application object, the
// message loop and modal loops.
//
// The toolkit starts on first use, on the thread that first asks (the GUI
// thread). Without a display (no DISPLAY or WAYLAND_DISPLAY), or when
// CALVORA_QPA names a platform ("offscreen"), it runs that platform: every
// window, dialog and picture then works without a screen, which is how the
// tests run. Numbers are always read and printed in the C locale: the
// toolkit's start-up sets the process locale from the environment, and the
// layer puts LC_NUMERIC back to "C" straight afterwards.

#include <functional>
#include <vector>

class CWnd;
struct MSG;
struct HWND__;
using HWND = HWND__*;

namespace WinApp {

// Starts the toolkit when it is not running yet. Answers whether it runs.
bool EnsureStarted();
// Whether the toolkit runs without a display.
bool IsHeadless();
// Whether windows shown now would reach somebody: a display is named
// (DISPLAY, WAYLAND_DISPLAY), or a platform is asked for by name
// (CALVORA_QPA or QT_QPA_PLATFORM, as tests ask for "offscreen"). Without
// either the toolkit would run offscreen, and a program whose only work is
// its window would wait for a user who cannot see it: such a program says
// so and ends instead.
bool ScreenAvailable();
// The message loop of the program: runs until PostQuitMessage; answers its
// exit code.
int Run();
// Ends the program's loop with the code (the loops of dialogs and menus
// inside it end too). While Run's loop is not running, the next Run returns
// the code at once, and the dialogs whose loops run now end with Cancel
// (a box shown before Run started, whose loop served the quit).
// PostQuitMessage posts a call of it.
void Quit(int exitCode);
// Whether the calling thread is the GUI thread (false before the toolkit
// starts).
bool IsGuiThread();
// Processes the events waiting now, once (a long task on the GUI thread
// keeps its windows alive with it). Does nothing on other threads.
void ProcessEvents();
// Sleeps until window events arrive or one of the file descriptors
// `readFds` can be read (or has closed), and processes the events waiting
// then: a loop that waits for other processes stays live without looking
// at the clock. On other threads, or before the toolkit runs, it waits for
// the descriptors alone.
void WaitForEvents(const std::vector<int>& readFds);
// Processes every waiting event and posted message, again until nothing is
// left (posted messages that post more are processed too, to a bound of
// 10000 rounds). Tests use it to let the windows settle.
void PumpUntilIdle();
// A nested loop for a modal window: runs until EndModalLoop for the same
// window, and answers the result given there. While it runs, the other
// top-level windows of the program do not take input.
int RunModalLoop(CWnd* wnd);
// Forgets an end asked for `wnd` outside its loop: a dialog about to be
// made calls it, so an end meant for an earlier window at the same address
// does not end the new one at once.
void ForgetModalState(const CWnd* wnd);
void EndModalLoop(CWnd* wnd, int result);
// Whether `wnd` runs a modal loop now.
bool IsInModalLoop(const CWnd* wnd);
// Whether any window runs a modal loop now (a dialog is up).
bool IsAnyModalLoopRunning();
// The windows whose modal loops run now, in no particular order.
std::vector<CWnd*> RunningModalWindows();
// Idle time: what the loop does each time it has handled everything and is
// about to wait. Every visible top-level window and its descendants get
// WM_IDLEUPDATECMDUI, so control bars show the command states of the
// moment. While nobody sees the program's windows (SetWindowsUnseen) only
// the top-level windows and the frames hear it (a frame's caption follows
// its document's title, which a client reads); the bars are brought up to
// date when they are seen again or a picture is taken of them
// (UpdateBarsNow). Tests call it directly (PumpUntilIdle does not).
void RunIdle();
// The idle update of every visible window, bars included, whether or not
// anybody sees them.
void UpdateBarsNow();
// The loop has served a request of another process: the idle pass waits
// until the requests pause (20 ms), so that a client calling many times in
// a row does not pay for one after each call. The loop's thread only.
void DeferIdleAfterRequest();
// The program's own message filter: sees every key and mouse message before
// the windows' PreTranslateMessage chain; answering true consumes it.
// Returns the previous filter.
using MessageFilter = std::function<bool(MSG* msg)>;
MessageFilter SetMessageFilter(MessageFilter filter);
// The program's main window (set by the program when it made it; null
// before, and once it is gone): what dialogs without an owner of their own
// belong to.
void SetMainWindow(HWND window);
HWND MainWindow();
// Runs `task` on the GUI thread from the loop, after the events already
// waiting. Any thread may post; tests script modal dialogs with it.
void PostTask(std::function<void()> task);

}  // namespace WinApp
