#pragma once
// The interactive face of the program's message boxes.
//
// InstallMessageBoxDialogs makes every ShowMessageBox of an interactive run
// a real modal dialog: the text (lines wrapped at words), the buttons of the
// style in their usual order with the style's default button, Escape
// answering Cancel where the box has one (OK in a box with only OK, nothing
// in a Yes/No or Abort/Retry/Ignore box). A box asked on another thread (a
// solver's question) is shown on the GUI thread while the asking thread
// waits for the answer; a GUI thread that waits for such a thread serves it
// through ServeWaitingMessageBoxes (platform/message_box.h).
//
// Quiet mode, unattended threads and a responder installed by a test still
// take precedence: they never reach the dialog.

#include <string>
#include <vector>

#include "platform/win/win_defs.h"

class CWnd;

// Installs the dialog as the message-box presenter (unless a presenter is
// installed already: a test's responder stays) and the server of boxes
// waiting on other threads. `caption` is the title of every box that names
// none; the first call of the process sets it (the program's, as it
// starts) and later calls (an add-in's, whose boxes name their own
// caption) keep it.
void InstallMessageBoxDialogs(const std::string& caption);

// Shows one box on the GUI thread and answers the button pressed (kIdOk,
// kIdYes, ...). The program's main window, when `owner` is null, owns it.
int RunMessageBoxDialog(const std::string& text, unsigned style, const std::string& caption,
                        CWnd* owner = nullptr);

// While one lives, the boxes the GUI thread shows wait beside the user's
// work instead of over it: shown without taking the keyboard and blocking
// no other window, while their own loop waits for the answer. The rest of
// the program
// keeps its keys and clicks, so what the user types on meanwhile reaches the
// window it was typed in, and the box stands clear of `keepClear` (screen
// coordinates: the fields the question is about), above it where the screen
// has room, else below it. Scopes nest; the innermost one places.
class ScopedBoxesBeside {
  public:
    explicit ScopedBoxesBeside(const CRect& keepClear);
    ~ScopedBoxesBeside();
    ScopedBoxesBeside(const ScopedBoxesBeside&) = delete;
    ScopedBoxesBeside& operator=(const ScopedBoxesBeside&) = delete;

    // The innermost scope, or null.
    static const ScopedBoxesBeside* Current();
    const CRect& KeepClear() const { return m_keepClear; }

  private:
    const ScopedBoxesBeside* m_previous;
    CRect m_keepClear;
};

// The box waiting beside the user's work now, or null.
CWnd* BoxBeside();
// Turns the user to that box: it is activated and takes the keyboard, its
// default button the focus (nothing without one).
void TurnToBoxBeside();

// The dialog's layout for a text and style, in dialog units: the wrapped
// lines, and the size of the client area. Exposed for tests.
struct MessageBoxLayout {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};
MessageBoxLayout LayoutMessageBox(const std::string& text, unsigned style);
