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

// The dialog's layout for a text and style, in dialog units: the wrapped
// lines, and the size of the client area. Exposed for tests.
struct MessageBoxLayout {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};
MessageBoxLayout LayoutMessageBox(const std::string& text, unsigned style);
