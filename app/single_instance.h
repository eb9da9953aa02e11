#pragma once
// One Calvex per user: the running program listens on the single-instance
// channel (platform/dde_channel.h) and a second start hands its files to it
// as the shell's open commands ("[open(\"/full/path.pbm\")]") instead of
// opening a window of its own. A program that clients started listens only
// once the user has taken it over, so the user's files never go to a
// program only its clients use.
//
// The running program's side executes what the shell's DDE interpreter
// would: "open" with one argument, a full path, opens that file (and shows
// a main window that a tool hid); "show" without arguments shows the main
// window (restored, when minimised) and activates it. The
// acknowledgement is the real outcome: executed only when every command of
// the text was executed; busy while the main frame cannot take commands (it
// is disabled, a modal dialog or the batch solve runs, or the program holds
// a ScopedShellBusy); refused for an unknown command, a wrong argument
// count or a file that did not open. An open never asks anything: it runs
// unattended, every message it would show takes its default answer, and
// their texts go back to the client in the answer (a missing file, a file
// of no kind the program opens) instead of waiting for somebody to read
// them.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/dde_channel.h"
#include "platform/win/win_defs.h"

class CCVCommandLineInfo;

// The service name of the channel (the socket is "<runtime folder>/Calvex.dde").
inline constexpr const char* kDdeServiceName = "Calvex";

// Texts of the channel (lexipack/strings_startup.cpp).
inline constexpr unsigned kIdsDdeForwarded = 1790;       // "%s" path
inline constexpr unsigned kIdsDdeForwardRefused = 1791;  // "%s" path
inline constexpr unsigned kIdsDdeForwardBusy = 1792;     // "%s" path
inline constexpr unsigned kIdsDdeForwardFailed = 1793;   // "%s" reason
inline constexpr unsigned kIdsDdeServerFailed = 1794;    // "%s" reason
inline constexpr unsigned kIdsDdeBusyNow = 1795;
inline constexpr unsigned kIdsDdeUnknownCommand = 1796;  // "%s" command

// Opens a document for the channel; answers whether it opened.
using DdeOpenDocument = std::function<bool(const std::string& path)>;

// While one lives, commands from the channel are answered busy (the batch
// solve, which runs the solver on the GUI thread, holds one). Nests.
class ScopedShellBusy {
  public:
    ScopedShellBusy();
    ~ScopedShellBusy();
    ScopedShellBusy(const ScopedShellBusy&) = delete;
    ScopedShellBusy& operator=(const ScopedShellBusy&) = delete;
    static bool IsBusy();
};

// Executes the commands of one text for the main frame `mainFrame` (on the
// GUI thread). See the header comment for the answer; its text is the
// busy text (kIdsDdeBusyNow), the unknown command (kIdsDdeUnknownCommand)
// or, for files that did not open, the messages their opens gave, each
// line "<path>: <message>". `isModal` (may be empty) tells whether a modal
// dialog is up.
Dde::DdeAnswer ExecuteShellCommands(HWND mainFrame, const std::vector<Dde::DdeCommand>& commands,
                                    const DdeOpenDocument& openDocument,
                                    const std::function<bool()>& isModal = {});

// Starts the channel of the running program on `socketPath` (the default
// path of kDdeServiceName when empty): commands run on the GUI thread
// (WinApp::PostTask) through ExecuteShellCommands. Null, with `error`, when
// the channel cannot be had (the program then runs without it). Stop it
// (destroy it) before the main frame goes.
std::unique_ptr<Dde::DdeServer> StartSingleInstanceServer(HWND mainFrame,
                                                          DdeOpenDocument openDocument,
                                                          std::function<bool()> isModal = {},
                                                          std::string* error = nullptr,
                                                          const std::string& socketPath = {});

// What handing the files to a running program came to.
enum class ForwardOutcome {
    kNoRunningProgram,  // nothing listens: this start goes on as usual
    kForwarded,         // the running program opened every file
    kFailed,            // it refused or could not take some file (reported)
};

// Hands each file (full paths, in order) to the running program as an open
// command; reports every file it refused or could not take on `err`, with
// what the running program said about it. With no file there is nothing to
// hand over: kNoRunningProgram without asking. Stops at the first file the
// channel cannot deliver. `timeoutMs` bounds the wait for each answer.
ForwardOutcome ForwardFilesToRunningProgram(const std::vector<std::string>& paths,
                                            std::ostream& err, const std::string& socketPath = {},
                                            int timeoutMs = 30000);

// Asks the running program to show its main window and come to the front
// (the "show" command, no argument; also a main window a tool hid comes
// back). False when nobody listens; true when it was asked, with anything
// that went wrong (busy, refused) reported on `err`.
bool ShowRunningProgram(std::ostream& err, const std::string& socketPath = {},
                        int timeoutMs = 30000);

// Start-up, once the command line is parsed and before the main window is
// made: a plain start (no file, no switch) while the user's program runs
// shows that one (ShowRunningProgram) and ends, 0 when it showed, 1 with
// the reason on `err`; a start that only opens files (the shell's open: file arguments
// without the solve-and-exit, register-only, embedding, automation, print
// or DDE switches) hands every file the arguments matched to a running
// Calvex. True when this start ends here, with `exitCode` 0 when the
// running program opened every file and 1 when it did not (each reported on
// `err`). False when nothing runs or there is nothing to hand over: the
// start goes on as usual.
bool HandFilesToRunningProgram(const CCVCommandLineInfo& info, std::ostream& err, int* exitCode,
                               const std::string& socketPath = {});
