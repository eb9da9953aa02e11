#pragma once
// Commands of the application's command table that need no more of the
// application object than its main frame:
//
//   57606  File > Print Setup: the print-setup dialog (app/print_setup.h)
//          over the main frame; the choice is stored in the profile and
//          later prints take it.
//   20050  the object model's help: the help pane opens on the topic that
//          lists the objects scripts can use (which this build has, which
//          it has not).
//
// Both are always enabled while there is a main frame.
//
// The application's Print Setup and object-model help commands; `print_setup.h`: the print setup
// dialog and the paper it stores in the profile; `print_switches.h`: the `-p` and `-pt` starts,
// which print documents' pictures to PDF files.

class CMainFrame;

inline constexpr unsigned kIdPrintSetup = 57606;
inline constexpr unsigned kIdObjectModelHelp = 20050;

// Runs or answers the state of one of the commands above for `frame` (a
// command of CN_COMMAND, a query of CN_UPDATE_COMMAND_UI with its CCmdUI in
// `extra`); false for any other id or code, and without a frame.
bool OnShellAppCommand(CMainFrame* frame, unsigned id, int code, void* extra);
