#include "app/single_instance.h"

#include <strings.h>

#include <atomic>
#include <ostream>

#include "app/cv_command_line.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"

namespace {

std::atomic<int> g_busy{0};

bool IsOpenCommand(const Dde::DdeCommand& command) {
    return strcasecmp(command.name.c_str(), "open") == 0;
}

}  // namespace

ScopedShellBusy::ScopedShellBusy() { ++g_busy; }
ScopedShellBusy::~ScopedShellBusy() { --g_busy; }
bool ScopedShellBusy::IsBusy() { return g_busy.load() > 0; }

Dde::DdeAck ExecuteShellCommands(HWND mainFrame, const std::vector<Dde::DdeCommand>& commands,
                                 const DdeOpenDocument& openDocument,
                                 const std::function<bool()>& isModal) {
    CWnd* frame = CWnd::IsWindow(mainFrame) ? CWnd::FromHandle(mainFrame) : nullptr;
    if (frame == nullptr) return Dde::DdeAck::kRefused;
    if (!frame->IsWindowEnabled() || ScopedShellBusy::IsBusy() || (isModal && isModal()))
        return Dde::DdeAck::kBusy;
    // The whole text is checked before anything runs, so that a refused text
    // has done nothing. Paths are full ones: the sender's working folder is
    // not this program's.
    for (const Dde::DdeCommand& command : commands)
        if (!IsOpenCommand(command) || command.args.size() != 1 || command.args[0].empty() ||
            command.args[0][0] != '/')
            return Dde::DdeAck::kRefused;
    bool all = true;
    for (const Dde::DdeCommand& command : commands)
        if (!openDocument || !openDocument(command.args[0])) all = false;
    return all ? Dde::DdeAck::kExecuted : Dde::DdeAck::kRefused;
}

std::unique_ptr<Dde::DdeServer> StartSingleInstanceServer(HWND mainFrame,
                                                          DdeOpenDocument openDocument,
                                                          std::function<bool()> isModal,
                                                          std::string* error,
                                                          const std::string& socketPath) {
    std::string path = socketPath;
    if (path.empty()) path = Dde::DefaultDdeSocketPath(kDdeServiceName, error);
    if (path.empty()) return nullptr;
    auto server = std::make_unique<Dde::DdeServer>();
    const bool started = server->Start(
        path, [](std::function<void()> task) { WinApp::PostTask(std::move(task)); },
        [mainFrame, openDocument = std::move(openDocument),
         isModal = std::move(isModal)](const std::vector<Dde::DdeCommand>& commands) {
            return ExecuteShellCommands(mainFrame, commands, openDocument, isModal);
        },
        error);
    if (!started) return nullptr;
    return server;
}

ForwardOutcome ForwardFilesToRunningProgram(const std::vector<std::string>& paths,
                                            std::ostream& err, const std::string& socketPath) {
    if (paths.empty()) return ForwardOutcome::kNoRunningProgram;
    std::string path = socketPath;
    std::string error;
    if (path.empty()) path = Dde::DefaultDdeSocketPath(kDdeServiceName, &error);
    if (path.empty()) return ForwardOutcome::kNoRunningProgram;
    bool allOpened = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string text = Dde::FormatDdeCommand("open", {paths[i]});
        switch (Dde::SendDdeCommand(path, text, &error)) {
            case Dde::DdeSendResult::kExecuted:
                break;
            case Dde::DdeSendResult::kNoServer:
                // Only before the first file: nobody listens, so this start
                // opens the files itself.
                if (i == 0) return ForwardOutcome::kNoRunningProgram;
                err << FormatResString(kIdsDdeForwardFailed, {error}) << '\n';
                return ForwardOutcome::kFailed;
            case Dde::DdeSendResult::kBusy:
                err << FormatResString(kIdsDdeForwardBusy, {paths[i]}) << '\n';
                allOpened = false;
                break;
            case Dde::DdeSendResult::kRefused:
                err << FormatResString(kIdsDdeForwardRefused, {paths[i]}) << '\n';
                allOpened = false;
                break;
            case Dde::DdeSendResult::kFailed:
                err << FormatResString(kIdsDdeForwardFailed, {error}) << '\n';
                return ForwardOutcome::kFailed;
        }
    }
    return allOpened ? ForwardOutcome::kForwarded : ForwardOutcome::kFailed;
}

bool HandFilesToRunningProgram(const CCVCommandLineInfo& info, std::ostream& err, int* exitCode,
                               const std::string& socketPath) {
    const bool opensOnly = info.m_nShellCommand == CCommandLineInfo::FileOpen &&
                           !info.m_bSolveAndExit && !info.m_bRegisterOnly && !info.m_bRunEmbedded &&
                           !info.m_bRunAutomated;
    if (!opensOnly) return false;
    switch (ForwardFilesToRunningProgram(info.m_listFiles, err, socketPath)) {
        case ForwardOutcome::kNoRunningProgram:
            return false;
        case ForwardOutcome::kForwarded:
            *exitCode = 0;
            return true;
        case ForwardOutcome::kFailed:
            *exitCode = 1;
            return true;
    }
    return false;
}
