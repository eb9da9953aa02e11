// sondara: the host of the exploring-object class wizard. It plays the part
// of the development environment the wizard was made for: it connects the
// add-in, which opens the wizard window, and ends when that window closes.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "study/sondara/sondara_texts.h"
#include "study/sondara/ui/frm_wizard.h"
#include "study/sondara/ui/wizard_addin.h"
#include "study/sondara/ui/wizard_sources.h"

namespace {

const char kSondaraHelp[] =
    "Usage: sondara [--help]\n"
    "\n"
    "Opens the exploring-object class wizard. Its pages ask for the new\n"
    "exploring object's settings file, project name and folder, problem,\n"
    "basic model, data and sketch files, input parameters (with their bounds)\n"
    "and outputs (from the catalogue of the problem kind, or typed); Finish\n"
    "writes a C++ project (CMakeLists.txt, the class, the module Custom and a\n"
    "work folder with copies of the basic files) that the study program\n"
    "Atelion loads as \"ExpObj.<name>\" once built and registered.\n"
    "\n"
    "The wizard starts Calvex (or attaches to the running one) through its\n"
    "automation object and needs Calvex 5.2 to 5.5. It keeps every run's\n"
    "answers in a settings file GenerationN.akg in the folder WizardSessions\n"
    "of $XDG_DATA_HOME/calvora/sondara (or ~/.local/share/calvora/sondara);\n"
    "give another file on the Saving page to load an earlier run.\n"
    "\n"
    "Exit status: 0 the wizard was shown and closed, 1 it could not start\n"
    "(no display, or Calvex could not be started or has another version).\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Either branch returns, so the first argument decides the run: help ends with 0, anything
    // else with 2. The wizard opens only when there are no arguments.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kSondaraHelp, stdout);
            return 0;
        }
        std::fprintf(stderr, "sondara: unknown argument '%s' (sondara --help)\n", arg.c_str());
        return 2;
    }
    // The wizard is a conversation with its user: without a screen nobody
    // could answer it.
    if (!WinApp::EnsureStarted() || WinApp::IsHeadless()) {
        std::fputs("sondara: the wizard's windows cannot be shown: no display.\n", stderr);
        return 1;
    }
    InstallMessageBoxDialogs(sondara::SondaraText(sondara::kTextWizardTitle));
    // Stays 1 until the wizard has a window, so a connection that opens none is reported as a
    // failed start.
    int status = 1;
    {
        // Declared before the wizard, which is given its address: locals are destroyed in reverse
        // order, so the environment outlives the wizard.
        sondara::WizardEnvironment environment{sondara::WizardDataFolder(),
                                               &sondara::WizardProjectSources};
        sondara::Wizard wizard;
        // Closing the window is what ends WinApp::Run below. The handler is set before connecting,
        // so it is in place by the time the window opens.
        wizard.onWindowClosed = [] { WinApp::Quit(0); };
        wizard.OnConnection(&environment);
        // Without a window the loop is skipped, as no closing would ever come to end it.
        if (wizard.Window() != nullptr) {
            status = 0;
            WinApp::Run();
        }
        // Detached before the wizard is destroyed, so that its teardown cannot ask for another
        // Quit once the loop is over.
        wizard.onWindowClosed = nullptr;
    }
    // Runs after the block has destroyed the wizard, so work still queued at that point is handled
    // before the automation connections are dropped.
    WinApp::PumpUntilIdle();
    ComClient::DisconnectAll();
    return status;
}
