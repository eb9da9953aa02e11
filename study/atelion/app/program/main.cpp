// Atelion, the parametric study program: checks the main program's
// version, makes sure the study library and the iterator plug-in are
// registered, and opens its main window, with a session file when the
// command line names one.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/com/client/activation.h"
#include "platform/com/client/calvora_version.h"
#include "platform/com/com_ptr.h"
#include "platform/forms/form.h"
#include "platform/loadable_module.h"
#include "platform/message_box.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "study/ak/com/study_servers.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/process.h"
#include "study/atelion/version_check.h"

namespace {

const char* kAtelionHelp =
    "Usage: Atelion [/debug] [session.aks]\n"
    "       Atelion /regserver | /unregserver | --help\n"
    "\n"
    "The parametric study program: it binds an exploring object (a registered plug-in\n"
    "library that builds and solves one problem of Calvex per point), sweeps one or two\n"
    "of its input parameters, and keeps the results in a session file (.aks).\n"
    "\n"
    "  session.aks     open this session (quotes around the path are dropped)\n"
    "  /debug          register libraries without running calvora-regsvr on them\n"
    "  /regserver      check the main program and end\n"
    "  /unregserver    end at once\n"
    "  --help          this text\n"
    "\n"
    "Points of an object registered as parallel are solved side by side, each by\n"
    "Atelpoint with a Calvex of its own (\"Points at once\" on the General page).\n"
    "An asynchronous exploring object\n"
    "solves without blocking the window: Calvex solves, and Atelpump meshes, loads,\n"
    "saves and integrates, reporting in the registry.\n"
    "Atelion needs Calvex 5.2 to 5.5 registered (Calvex /Regserver), and a display:\n"
    "started without one (DISPLAY unset) it ends at once with a message.\n";

// Resolves the link /proc/self/exe, so the folder is that of the real binary even when the program
// is started through a symbolic link or by its bare name. Only when the link cannot be read is
// argv[0] taken, made absolute against the current folder.
std::string AtelionProgramFolder(const char* argv0) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path().string();
    return std::filesystem::absolute(argv0, ec).parent_path().string();
}

int AtelionStartMessage(int id) {
    ShowMessageBox(Atelion::Text(id), MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd;
    // The parts are joined with one space each, so a path such as "my study.aks" gives the same
    // text whether it came as one argument or two. The tests below then work on that one string.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmd += ' ';
        cmd += argv[i];
    }
    // Searching with rfind at position 0 is a prefix test, so text after the switch does not
    // matter. Standing before the display test, this switch and the help also work without a
    // screen.
    if (cmd.rfind("/unregserver", 0) == 0 || cmd.rfind("-unregserver", 0) == 0) return 0;
    if (cmd == "--help" || cmd == "-h" || cmd == "/?") {
        std::fputs(kAtelionHelp, stdout);
        return 0;
    }
    // Every other start shows a window or a box: without a display nobody
    // would see it, and the program would wait for ever.
    if (!WinApp::ScreenAvailable()) {
        std::fputs("Atelion: no display to show the window on (DISPLAY is not set).\n", stderr);
        return 1;
    }
    if (!WinApp::EnsureStarted()) {
        std::fputs("Atelion: the window system cannot start.\n", stderr);
        return 1;
    }
    // Messages and questions reach the user in boxes, not on standard error.
    InstallMessageBoxDialogs(Atelion::Text(Atelion::Txt::kTitle));
    {
        // The block limits the life of this reference: the main program's object is let go before
        // the study window is built.
        ComPtr<IDispatch> application;
        std::string error;
        if (FAILED(ComClient::CreateObject(Atelion::Text(165), application.Receive(), &error)) ||
            !application)
            return AtelionStartMessage(502);
        ComClient::ProductVersion version;
        std::string shown;
        if (!ComClient::ReadProductVersion(application.Get(), &version, &shown, &error) ||
            !Atelion::AcceptedCalvoraVersion(shown))
            return AtelionStartMessage(501);
    }
    bool debug = false;
    if (!cmd.empty()) {
        // Coming after the version check, exit code 0 here means that the main program was created
        // and its version accepted; otherwise the start has already ended with 1.
        if (cmd.rfind("/regserver", 0) == 0 || cmd.rfind("-regserver", 0) == 0) return 0;
        if (cmd.rfind("/debug", 0) == 0) {
            debug = true;
            // The switch has six characters and the seventh is the space after it: "/debug a.aks"
            // leaves "a.aks", and "/debug" alone leaves nothing.
            cmd = cmd.size() > 7 ? cmd.substr(7) : std::string();
        }
        // The first and last characters are cut off a quoted path, so a.aks in quotes shrinks from
        // 7 characters to 5. A lone quote leaves an empty command, which opens no session.
        if (!cmd.empty() && cmd.front() == '"')
            cmd = cmd.size() >= 2 ? cmd.substr(1, cmd.size() - 2) : std::string();
    }
    const std::string folder = AtelionProgramFolder(argv[0]);
    std::string message;
    // The study servers lie beside the program in a build, in
    // ../lib/calvora when installed.
    for (const auto& [probe, file] : {std::pair{&AK::AkProbeClass(), "AK.so"},
                                      std::pair{&AK::RandomProbeClass(), "Random.so"}}) {
        std::string path = FindProgramModule(file, folder);
        if (path.empty()) path = folder + "/" + file;  // named in the registration's message
        AK::EnsureServerRegistered(*probe, path, &message);
    }
    std::string regsvr = folder + "/calvora-regsvr";
    if (access(regsvr.c_str(), X_OK) != 0) regsvr = "calvora-regsvr";

    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    controller.SetPointSolver(folder + "/Atelpoint");
    controller.SetRunner(folder + "/Atelpump");
    Atelion::StudyController::ClearStaleRunReports(Atelion::OtherInstanceRunning());
    Atelion::frmMain window(controller, regsvr, debug);
    window.Show();
    WinApp::SetMainWindow(window.GetSafeHwnd());
    // What is left of the command line is taken whole as the session's path, once the window is
    // shown and before the event loop runs.
    if (!cmd.empty()) controller.RunFile(cmd);
    const int code = WinApp::Run();
    // The window is declared after the controller and so destroyed first; the controller must not
    // keep a pointer to it beyond that point.
    controller.SetWindow(nullptr);
    return code;
}
