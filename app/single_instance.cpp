#include "app/single_instance.h"

#include <strings.h>

#include <atomic>
#include <ostream>
#include <sstream>

#include "app/cv_command_line.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"

namespace {

std::atomic<int> g_busy{0};

bool IsOpenCommand(const Dde::DdeCommand& command) {
    return strcasecmp(command.name.c_str(), "open") == 0;
}

bool IsShowCommand(const Dde::DdeCommand& command) {
    return strcasecmp(command.name.c_str(), "show") == 0;
}

// The user asked for the program: its main window comes back on the
// screen (a tool may have hidden it, the user may have minimised it) and
// is activated.
void ShowMainWindow(CWnd& frame) {
    frame.ShowWindow(frame.IsIconic() ? SW_RESTORE : SW_SHOW);
}

}  // namespace

ScopedShellBusy::ScopedShellBusy() { ++g_busy; }
ScopedShellBusy::~ScopedShellBusy() { --g_busy; }
bool ScopedShellBusy::IsBusy() { return g_busy.load() > 0; }

Dde::DdeAnswer ExecuteShellCommands(HWND mainFrame, const std::vector<Dde::DdeCommand>& commands,
                                    const DdeOpenDocument& openDocument,
                                    const std::function<bool()>& isModal) {
    CWnd* frame = CWnd::IsWindow(mainFrame) ? CWnd::FromHandle(mainFrame) : nullptr;
    if (frame == nullptr) return {Dde::DdeAck::kRefused, {}};
    if (!frame->IsWindowEnabled() || ScopedShellBusy::IsBusy() || (isModal && isModal()))
        return {Dde::DdeAck::kBusy, LoadResString(kIdsDdeBusyNow)};
    // The whole text is checked before anything runs, so that a refused text
    // has done nothing. Paths are full ones: the sender's working folder is
    // not this program's.
    for (const Dde::DdeCommand& command : commands) {
        if (IsShowCommand(command)) {
            if (!command.args.empty()) return {Dde::DdeAck::kRefused, {}};
            continue;
        }
        if (!IsOpenCommand(command))
            return {Dde::DdeAck::kRefused, FormatResString(kIdsDdeUnknownCommand, {command.name})};
        if (command.args.size() != 1 || command.args[0].empty() || command.args[0][0] != '/')
            return {Dde::DdeAck::kRefused, {}};
    }
    Dde::DdeAnswer answer{Dde::DdeAck::kExecuted, {}};
    for (const Dde::DdeCommand& command : commands) {
        if (IsShowCommand(command)) {
            ShowMainWindow(*frame);
            continue;
        }
        // A file the user opens is seen: a main window a tool hid comes
        // back for it.
        if (!frame->IsWindowVisible()) ShowMainWindow(*frame);
        const std::string& path = command.args[0];
        // Nobody is asked: a box the open shows takes the answer that
        // declines (nothing is made that nobody asked for), and its text
        // goes to the client.
        std::vector<std::string> said;
        bool opened = false;
        {
            ScopedThreadUnattended quiet([&said](const std::string& text) { said.push_back(text); },
                                         ScopedThreadUnattended::Answer::kDecline);
            opened = openDocument && openDocument(path);
        }
        if (opened) continue;
        answer.ack = Dde::DdeAck::kRefused;
        for (const std::string& text : said) {
            if (!answer.text.empty()) answer.text += '\n';
            answer.text += text.find(path) == std::string::npos ? path + ": " + text : text;
        }
    }
    return answer;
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
                                            std::ostream& err, const std::string& socketPath,
                                            int timeoutMs) {
    if (paths.empty()) return ForwardOutcome::kNoRunningProgram;
    std::string path = socketPath;
    std::string error;
    if (path.empty()) path = Dde::DefaultDdeSocketPath(kDdeServiceName, &error);
    if (path.empty()) return ForwardOutcome::kNoRunningProgram;
    bool allOpened = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string text = Dde::FormatDdeCommand("open", {paths[i]});
        std::string said;
        switch (Dde::SendDdeCommand(path, text, &error, timeoutMs, &said)) {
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
                if (!said.empty()) err << said << '\n';
                allOpened = false;
                break;
            case Dde::DdeSendResult::kRefused:
                err << FormatResString(kIdsDdeForwardRefused, {paths[i]}) << '\n';
                if (!said.empty()) err << said << '\n';
                allOpened = false;
                break;
            case Dde::DdeSendResult::kFailed:
                err << FormatResString(kIdsDdeForwardFailed, {error}) << '\n';
                return ForwardOutcome::kFailed;
        }
    }
    return allOpened ? ForwardOutcome::kForwarded : ForwardOutcome::kFailed;
}

bool ShowRunningProgram(std::ostream& err, const std::string& socketPath, int timeoutMs) {
    std::string path = socketPath;
    std::string error;
    if (path.empty()) path = Dde::DefaultDdeSocketPath(kDdeServiceName, &error);
    if (path.empty()) return false;
    std::string said;
    switch (Dde::SendDdeCommand(path, Dde::FormatDdeCommand("show", {}), &error, timeoutMs,
                                &said)) {
        case Dde::DdeSendResult::kExecuted:
            return true;
        case Dde::DdeSendResult::kNoServer:
            return false;
        case Dde::DdeSendResult::kBusy:
            // Busy with a question or a solve: it is on the screen already,
            // and a second window of the user's would not help.
            err << LoadResString(kIdsDdeBusyNow) << '\n';
            if (!said.empty()) err << said << '\n';
            return true;
        case Dde::DdeSendResult::kRefused:
        case Dde::DdeSendResult::kFailed:
            err << FormatResString(kIdsDdeForwardFailed, {error.empty() ? said : error}) << '\n';
            return true;
    }
    return false;
}

bool HandFilesToRunningProgram(const CCVCommandLineInfo& info, std::ostream& err, int* exitCode,
                               const std::string& socketPath) {
    const bool plain = !info.m_bSolveAndExit && !info.m_bRegisterOnly && !info.m_bRunEmbedded &&
                       !info.m_bRunAutomated;
    // A plain start of the program while the user's runs: the running one
    // comes to the front (also when a tool hid it) and this start ends.
    if (plain && info.m_nShellCommand == CCommandLineInfo::FileNew && info.m_listFiles.empty() &&
        info.m_listUnmatched.empty()) {
        std::ostringstream said;
        if (!ShowRunningProgram(said, socketPath)) return false;
        err << said.str();
        *exitCode = said.str().empty() ? 0 : 1;
        return true;
    }
    const bool opensOnly = plain && info.m_nShellCommand == CCommandLineInfo::FileOpen;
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
