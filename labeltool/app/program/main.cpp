// TGD, the label varier: serial, tolerance and optimisation analyses of a
// base problem of Calvex, and the server of TGD.SimpleInterface.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "base/crt_random.h"
#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_program.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/app/tgd_windows_server.h"
#include "platform/registry/profile.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"

namespace {

// Printed as it stands by main, which takes -h and /? for the same text too.
constexpr const char* kTgdHelp =
    "Usage: TGD [switches] [analysis file]\n"
    "\n"
    "The label varier of Calvora: serial analyses (.tgd), tolerance analyses (.kta)\n"
    "and optimisations (.kva) of a Calvex problem, and the automation server\n"
    "TGD.SimpleInterface that TGDCall and scripts drive.\n"
    "\n"
    "Switches (a switch starts with / or -):\n"
    "  /TS, /T, /TX    start a new serial analysis\n"
    "  /TT             start a new tolerance analysis\n"
    "  /TO             start a new optimisation\n"
    "  /U              start from the problem open in Calvex\n"
    "  /Automation     serve TGD.SimpleInterface to other programs without windows\n"
    "                  (clients start it so); see \"Ending\" below\n"
    "  /Embedding      the same\n"
    "  /Register       write the server's registry entries and end\n"
    "  /Unregister     remove them and end\n"
    "  --help          show this text\n"
    "\n"
    "Without a switch the analysis kind chosen last is started; a file name opens\n"
    "that analysis (in the TGD already running, when there is one). A TGD started\n"
    "with its windows serves TGD.SimpleInterface too, on the analysis it shows,\n"
    "and keeps running when its clients let go.\n"
    "\n"
    "Ending: a TGD started with /Automation ends when its last client lets go of\n"
    "its last object (a client that ends or is killed lets go of everything).\n"
    "When a client opened an analysis (TGDCall Open), it first waits 60 seconds\n"
    "for the next client, so that the next TGDCall of a script works on that\n"
    "analysis; a client coming meanwhile keeps it, and it ends 60 seconds after\n"
    "the last one. CALVORA_TGD_IDLE_SECONDS=N, set for the client that starts it,\n"
    "waits N seconds instead (0: end at once). SIGTERM or SIGINT ends it at once.\n"
    "With it ends the Calvex it started. A TGD the user started with its windows\n"
    "ends only when its main window is closed.\n"
    "\n"
    "Without a display (DISPLAY unset) a start with windows ends at once with a\n"
    "message; /Automation needs none. CALVORA_QPA=offscreen runs the windows\n"
    "offscreen.\n";

// Gives the path under which the server is registered. The /proc link names the running binary
// even when argv[0] is a bare name found through PATH; argv[0] serves only when the link cannot be
// read.
std::string TgdExecutablePath(const char* argv0) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one set
    // below.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return argv0;
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

// Goes through the starts in a fixed order: help, unregister, register, then either the windows or
// the server without windows. A failure that ends the program here gives exit code 1. A start with
// windows otherwise returns the code of the application's run, or the one set when a running TGD
// took the file.
int main(int argc, char** argv) {
    // Help is looked for before anything else, so asking for it touches neither the registry nor a
    // running TGD.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "/?") == 0) {
            std::fputs(kTgdHelp, stdout);
            return 0;
        }
    }
    SeedProcessRandomFromEnvironmentOrClock();
    CTGDCommandLineInfo info;
    ParseCommandLine(argc, argv, info);
    const std::string exe = TgdExecutablePath(argv[0]);
    // This must come before the registration below, which would otherwise write the entries again
    // on the very start meant to remove them.
    if (info.m_nShellCommand == CCommandLineInfo::AppUnregister) {
        if (!UnregisterTgdServer()) {
            std::fprintf(stderr, "TGD: the server's registry entries could not be removed\n");
            return 1;
        }
        return 0;
    }
    // Every start keeps the class entries current.
    if (!RegisterTgdServerIfChanged(exe)) {
        std::fprintf(stderr, "TGD: the server's registry entries could not be written\n");
        // Only /Register fails for good here, since writing the entries is its whole task. Any
        // other start goes on after the message.
        if (info.m_nShellCommand == CCommandLineInfo::AppRegister) return 1;
    }
    if (info.m_nShellCommand == CCommandLineInfo::AppRegister) return 0;
    if (!info.m_bRunAutomated && !info.m_bRunEmbedded) {
        // A file for a TGD that already runs goes there.
        if (ChooseTgdStart(info) == TgdStartChoice::ShellCommand) {
            int exitCode = 0;
            if (HandFileToRunningTgd(info.m_strFileName, std::cerr, &exitCode)) return exitCode;
        }
        // Without a display nobody would see the windows, and TGD would
        // wait for ever: it says so and ends.
        if (!WinApp::ScreenAvailable()) {
            std::fputs(
                "TGD: no display to show the windows on (DISPLAY is not set); TGD /Automation "
                "serves other programs without windows (TGD --help).\n",
                stderr);
            return 1;
        }
        // The user's TGD serves clients too (it keeps running when they let
        // go); SIGTERM and SIGINT close its window as the user would.
        TgdWindowsServer::BlockEndSignals();
        CTGDApp app;
        // InitInstance gets the whole command line, so a file or analysis kind named there is
        // dealt with inside the application, not by the switch further down.
        if (!app.InitInstance(info)) return 1;
        // The user reads messages and answers questions in boxes; a client's
        // call never sees one (its messages go back as the call's error).
        InstallMessageBoxDialogs(TgdAppString(57344));  // the program's title
        int code = 0;
        {
            // The inner block sets the server's lifetime: it holds a reference to app, and is
            // destroyed after the windows' loop ends but before ExitInstance takes the application
            // down.
            TgdWindowsServer server(app);
            std::string error;
            // A server that does not start costs only the access of other programs; the user still
            // gets the windows.
            if (!server.Start(&error))
                std::fprintf(stderr, "TGD: other programs cannot reach this TGD: %s\n",
                             error.c_str());
            code = app.Run();
        }
        app.ExitInstance();
        return code;
    }

    // Only /Automation and /Embedding starts arrive here, as the branch above returns on every
    // path. The analysis is set up first and then served, so a client finds it in place.
    TgdProgram program;
    switch (ChooseTgdStart(info)) {
        case TgdStartChoice::NewOfKind:
            program.NewAnalysis(TgdStartKind(info.m_strKind));
            break;
        case TgdStartChoice::NewFromHistory: {
            // The stored kind may be missing or out of range. Only 0 to 2 are accepted and
            // anything else becomes 0, so a stored 5 starts an analysis of kind 0.
            int kind = TgdProfile().GetProfileInt("History", "Analysis", 0);
            program.NewAnalysis(kind >= 0 && kind <= 2 ? kind : 0);
            break;
        }
        case TgdStartChoice::ShellCommand:
            // A file that cannot be opened ends the program before it serves, so no client meets a
            // server without the analysis asked for.
            if (!program.OpenAnalysisFile(info.m_strFileName)) {
                std::fprintf(stderr, "TGD: cannot open %s\n", info.m_strFileName.c_str());
                return 1;
            }
            break;
    }
    std::string error;
    // The call returns once serving is over; false means that it failed, with the reason in error.
    if (!program.ServeUntilReleased(&error)) {
        std::fprintf(stderr, "TGD: cannot serve other programs: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
