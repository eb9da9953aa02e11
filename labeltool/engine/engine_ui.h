#pragma once
// EngineUi: the only road from the engine to the user. Messages, questions,
// the status text and the busy state go through the installed object, so the
// engine runs unchanged in tests, in the console client and in the program
// with windows (which installs its own). The default object shows messages
// through the platform's message box (which, unattended, writes them to
// standard error and takes the default answer) and drops status texts.
//
// ProgressSink: the progress window of long runs, as the engine sees it.

#include <string>

class EngineUi {
  public:
    virtual ~EngineUi() = default;
    // An OK box with the exclamation icon.
    virtual void ShowMessage(const std::string& text);
    // An OK/Cancel box; true for OK. Unattended: OK.
    virtual bool AskOkCancel(const std::string& text);
    // A Yes/No box; true for Yes. Unattended: Yes.
    virtual bool AskYesNo(const std::string& text);
    // The status bar's first pane; an empty text clears it.
    virtual void SetStatusText(const std::string& text);
    // The wait cursor.
    virtual void BeginBusy() {}
    virtual void EndBusy() {}
    // The program's own window on the screen (left, top, width, height in
    // pixels), so that the main program shown for it opens beside it; false
    // when it shows none.
    virtual bool GetOwnWindowRect(int* left, int* top, int* width, int* height) {
        (void)left, (void)top, (void)width, (void)height;
        return false;
    }
    // The program's own window is made but not shown yet (the program
    // starts): the main program waits to be shown until it is, so that it
    // opens beside it (ShowCvMainWindowWhenReady).
    virtual bool IsOwnWindowComing() { return false; }
};

// The installed object (the default one until something is installed).
EngineUi& CurrentEngineUi();
// Installs `ui` (null: the default again); returns the previous one. The
// caller keeps ownership and uninstalls it before destroying it.
EngineUi* SetEngineUi(EngineUi* ui);

// The string-table text of `id` formatted with the arguments, in an OK box.
void MessageBoxFormat(int id, ...);
// The same for a format given as text.
void MessageBoxText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows `text` the first time this process reports it and never again: a
// missing member of the main program is told once, not once per run.
void ReportOnce(const std::string& text);
// Text 163: "<text>\n\nError in Calvora: <error>".
void ReportCvError(const std::string& text, const std::string& errorText);
// Formats the status text and begins the busy state.
void SetStatusText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Clears the status text and ends the busy state.
void EndBusy();

// What the engine needs of the progress window of a long run.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void SetText(const std::string& text) = 0;
    // Lets the user's window events through (and so the Cancel button).
    virtual void PumpMessages() = 0;
    virtual bool IsCancelled() const = 0;
    // One unit of the run is done.
    virtual void Step() {}
};
