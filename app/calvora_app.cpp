#include "app/calvora_app.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "app/addin_registration.h"
#include "app/app_automation.h"
#include "app/app_commands.h"
#include "app/batch_solve.h"
#include "app/context_bars.h"
#include "app/cv_command_line.h"
#include "app/help_pane.h"
#include "app/help_places.h"
#include "app/help_store.h"
#include "app/main_frame.h"
#include "app/print_switches.h"
#include "app/program_modules.h"
#include "app/program_wiring.h"
#include "app/recent_file_menu.h"
#include "app/server_registration.h"
#include "app/shell_registration.h"
#include "app/single_instance.h"
#include "app/splash_wnd.h"
#include "app/ui_locale.h"
#include "app/window_placement.h"
#include "app/work_copy.h"
#include "circuit/views/circuit_frame.h"
#include "data/data_docs.h"
#include "platform/dde_channel.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/program_folders.h"
#include "platform/recent_file_list.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/menu.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "post/eddy/harmonic_results.h"
#include "post/show_doc.h"
#include "post/stress/views/stress_field_view.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "ui/about_dialog.h"
#include "ui/user_folder.h"

namespace {

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Problem kinds of the data templates in registration order, with their
// resource ids (the spare templates of kinds 3 and 7 follow separately).
struct DataTemplateRow {
    int kind;
    unsigned resourceId;
};
constexpr DataTemplateRow kDataTemplates[] = {
    {0, kIdrDataES}, {1, kIdrDataMS}, {2, kIdrDataHT}, {5, kIdrDataCF},
    {6, kIdrDataHE}, {4, kIdrDataSA}, {8, kIdrDataEC},
};

std::unique_ptr<CDocTemplate> DataTemplate(int kind, unsigned resourceId) {
    return std::make_unique<CChidDocTemplate>(
        resourceId, [kind]() -> std::unique_ptr<CDocument> { return CreateDataDocument(kind); },
        nullptr, LoadResString(resourceId));
}

// Documents of the spare templates (kinds 3 and 7) are not listed by the
// document manager; they are closed before their template goes.
struct SpareTemplates {
    std::unique_ptr<CDocTemplate> heat;      // transient heat transfer (kind 3)
    std::unique_ptr<CDocTemplate> magnetic;  // transient magnetics (kind 7)
};

SpareTemplates& Spares() {
    static SpareTemplates spares;
    return spares;
}

}  // namespace

namespace {

// Whether `folder` holds shipped examples: some <name>/<name>.pbm in it.
// (A build tree has an "examples" folder of its own, with the tools that
// write the examples and no problem in it.)
bool HoldsExamples(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (int looked = 0; !ec && it != std::filesystem::directory_iterator() && looked < 1000;
         it.increment(ec), ++looked) {
        const std::filesystem::path& entry = it->path();
        const std::filesystem::path problem = entry / (entry.filename().string() + ".pbm");
        std::error_code fileError;
        if (std::filesystem::is_regular_file(problem, fileError)) return true;
    }
    return false;
}

}  // namespace

std::string GetDefaultExamplesFolder() {
    const std::string chosen = AppProfile().GetProfileString(
        LoadResString(CMainFrame::kIdsSettingsSection), LoadResString(570));
    if (!chosen.empty()) return chosen;
    const std::filesystem::path program = std::filesystem::path(CurrentProgramPath()).parent_path();
    // Beside an installed program (bin/ and share/calvora/examples), or in
    // the source tree above a build folder, where scripts/run-example keeps
    // and solves them.
    for (const char* relative : {"examples", "../share/calvora/examples", "../examples",
                                 "../../examples", "../../../examples"}) {
        const std::filesystem::path folder = (program / relative).lexically_normal();
        if (HoldsExamples(folder)) return folder.string();
    }
    // A program of a build folder outside the source tree: the examples of
    // the tree it was configured from.
    if (const std::string source = ConfiguredSourceTree(program.string()); !source.empty()) {
        const std::filesystem::path folder = std::filesystem::path(source) / "examples";
        if (HoldsExamples(folder)) return folder.string();
    }
    return {};
}

CCalvoraApp::CCalvoraApp() : m_pErr(&std::cerr), m_pOut(&std::cout) {}

CCalvoraApp::~CCalvoraApp() {
    m_pAutomation.reset();
    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    if (m_pDocManager) {
        // The services must not keep templates that are about to go.
        services.m_pProblemTemplate = nullptr;
        services.m_pModelTemplate = nullptr;
        services.m_pCircuitTemplate = nullptr;
        for (int kind = 0; kind < 9; ++kind) services.SetDataTemplate(kind, nullptr);
        ShowSpace::ForgetShowTemplates();
        // The AC results' template.
        ShowSpaceEddy::ForgetDocTemplates();
        // The stress results' templates.
        ShowSpaceStress::ForgetStressTemplates();
        for (std::unique_ptr<CDocTemplate>* spare : {&Spares().heat, &Spares().magnetic}) {
            if (*spare) {
                (*spare)->CloseAllDocuments(true);
                spare->reset();
            }
        }
        m_pDocManager.reset();
    }
}

CDocTemplate* CCalvoraApp::GetDataTemplate(int kind) const {
    return (kind >= 0 && kind < 9) ? m_pDataTemplates[kind] : nullptr;
}

void CCalvoraApp::CreateTemplates() {
    if (m_pDocManager) return;
    m_pDocManager = std::make_unique<CDocManager>();
    m_pProblemTemplate = m_pDocManager->AddDocTemplate(std::make_unique<CDockingTemplate>(
        kIdrProblem, []() -> std::unique_ptr<CDocument> { return std::make_unique<CProblemDoc>(); },
        nullptr, LoadResString(kIdrProblem)));
    m_pModelTemplate = m_pDocManager->AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        kIdrModel,
        []() -> std::unique_ptr<CDocument> {
            return std::make_unique<ModelSpace::CModelDocImpl>();
        },
        nullptr, LoadResString(kIdrModel)));
    for (const DataTemplateRow& row : kDataTemplates)
        m_pDataTemplates[row.kind] =
            m_pDocManager->AddDocTemplate(DataTemplate(row.kind, row.resourceId));
    m_pCircuitTemplate = RegisterCircuitTemplate(*m_pDocManager);
    // The results windows (field, plots, tables, circuit) of solved problems.
    ShowSpace::RegisterShowTemplates(*m_pDocManager);
    // The AC results' field window.
    ShowSpaceEddy::RegisterDocTemplates(*m_pDocManager);
        // The stress results' templates.
    ShowSpaceStress::RegisterStressTemplates(*m_pDocManager);
    Spares().heat = DataTemplate(3, kIdrDataHT);
    Spares().magnetic = DataTemplate(7, kIdrDataMS);
    m_pDataTemplates[3] = Spares().heat.get();
    m_pDataTemplates[7] = Spares().magnetic.get();

    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    services.m_pProblemTemplate = m_pProblemTemplate;
    services.m_pModelTemplate = m_pModelTemplate;
    services.m_pCircuitTemplate = m_pCircuitTemplate;
    for (int kind = 0; kind < 9; ++kind) services.SetDataTemplate(kind, m_pDataTemplates[kind]);
}

void CCalvoraApp::InstallServices() {
    WireProgram(*this, nullptr);
    CreateTemplates();
}

void CCalvoraApp::PrintUsage(const char* program, std::ostream& out) {
    std::string name = program != nullptr ? program : "Calvex";
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Every form of the synopsis names the program as it was started.
    out << FormatResString(kIdsAppUsage, {name, name, name, name, name, name});
}

bool CCalvoraApp::InitInstance(int argc, const char* const* argv) {
    m_nExitCode = kExitSolved;
    const char* program = argc > 0 ? argv[0] : nullptr;

    // The resource module and the type library come first: every text,
    // menu and dialog of the program is the resource module's.
    m_pModules = std::make_unique<ProgramModules>();
    std::string missing;
    const std::string programPath = CurrentProgramPath();
    if (!m_pModules->Load(std::filesystem::path(programPath).parent_path().string(), &missing)) {
        ReportStartFailure(argc, argv, missing);
        m_pModules.reset();
        m_nExitCode = kExitSolveFailed;
        return false;
    }

    // Options of this program's own, looked at before the framework's parser:
    // help, and the verbose batch.
    for (int i = 1; i < argc; ++i) {
        std::string word;
        if (!SplitCommandLineSwitch(argv[i], &word)) continue;
        if (EqualNoCase(word, "help") || EqualNoCase(word, "h") || word == "?") {
            PrintUsage(program, *m_pOut);
            m_nExitCode = kExitSolved;
            return false;
        }
        if (EqualNoCase(word, "verbose")) m_bVerbose = true;
    }

    CCVCommandLineInfo info;
    ParseCommandLine(argc, argv, info);
    InstallServices();

    // Registration with the desktop: the register-only switch registers
    // and ends (also with the unregister switch); the unregister switch
    // removes what registration wrote and ends.
    const bool unregister = info.m_nShellCommand == CCommandLineInfo::AppUnregister;
    if (info.m_bRegisterOnly || info.m_nShellCommand == CCommandLineInfo::AppRegister ||
        unregister) {
        std::string error;
        bool ok = RegisterShell(CurrentProgramPath(), &error);
        if (ok && !RegisterServerIfChanged(*m_pModules, CurrentProgramPath(),
                                           FindHelpFolder(CurrentProgramPath()))) {
            error = LoadResString(kIdsAppServerEntries);
            ok = false;
        }
        // The shipped add-ins' libraries lie beside the program's modules.
        const std::string moduleFolder =
            std::filesystem::path(m_pModules->GetTypeLibPath()).parent_path().string();
        if (ok && !unregister) ok = RegisterShippedAddins(moduleFolder, &error);
        if (ok && unregister && !info.m_bRegisterOnly) {
            ok = UnregisterShell(CurrentProgramPath(), &error);
            if (ok && !UnregisterServer(*m_pModules)) {
                error = LoadResString(kIdsAppServerEntries);
                ok = false;
            }
            if (ok) ok = UnregisterShippedAddins(moduleFolder, &error);
        }
        if (!ok) *m_pErr << error << '\n';
        m_nExitCode = ok ? kExitSolved : kExitSolveFailed;
        return false;
    }
    if (!info.m_bSolveAndExit) {
        // A second start hands its files to the program already running.
        int handedCode = 0;
        if (HandFilesToRunningProgram(info, *m_pErr, &handedCode)) {
            m_nExitCode = handedCode;
            return false;
        }
        CSplashWnd::EnableSplashScreen(info.m_bShowSplash);
        // Every other start is the windowed program.
        if (StartWindows(info)) return true;
        if (m_nExitCode == kExitUsage) PrintUsage(program, *m_pErr);
        return false;
    }
    // Arguments that name no file are reported before anything is solved;
    // the problems that do exist are still solved.
    for (const std::string& unmatched : info.m_listUnmatched) {
        const bool pattern = unmatched.find_first_of("*?[") != std::string::npos;
        *m_pErr << FormatResString(pattern ? kIdsAppNoMatch : kIdsAppNoSuchFile, {unmatched})
                << '\n';
    }
    const int failures =
        static_cast<int>(info.m_listUnmatched.size()) + SolveListedProblems(info.m_listFiles);
    m_nExitCode = failures == 0 ? kExitSolved : kExitSolveFailed;
    return false;
}

void CCalvoraApp::ReportStartFailure(int argc, const char* const* argv,
                                     const std::string& message) {
    *m_pErr << message << '\n';
    // A user who started the program from the desktop sees a box; a batch
    // run (solve-and-exit) never does.
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        std::string word;
        if (SplitCommandLineSwitch(argv[i], &word) &&
            EqualNoCase(word, LoadResString(IDS_SWITCH_SOLVE_AND_EXIT).c_str()))
            batch = true;
    }
    if (!batch && WinApp::EnsureStarted() && !WinApp::IsHeadless())
        RunMessageBoxDialog(message, MB_OK | MB_ICONERROR, "Calvex");
}

int CCalvoraApp::ExitInstance() {
    // A solve still running stops, and its thread is joined, before the
    // windows and hooks it reports to go.
    ProblemSpace::StopAndJoinSolverThreads();
    // Clients can no longer reach a program that is ending.
    CoCalvoraApp::Instance().SetUserControlHook({});
    m_pAutomation.reset();
    m_pDdeServer.reset();
    // The hooks reach this object and its windows: nothing may call them
    // once it goes.
    if (m_pRecentFiles) UnwireProgram();
    if (m_pDocManager) m_pDocManager->CloseAllDocuments(true);
    return m_nExitCode;
}

int CCalvoraApp::Run(int argc, const char* const* argv) {
    if (InitInstance(argc, argv)) m_nExitCode = WinApp::Run();
    return ExitInstance();
}

bool CCalvoraApp::StartWindows(const CCVCommandLineInfo& info) {
    if (!WinApp::EnsureStarted()) {
        *m_pErr << LoadResString(kIdsAppNoDisplay) << '\n';
        m_nExitCode = kExitUsage;
        return false;
    }
    Profile& profile = AppProfile();
    profile.SetRegistryKey(LoadResString(127));
    profile.SetApplicationName("Calvex");
    const std::string section = LoadResString(CMainFrame::kIdsSettingsSection);
    ProblemSpace::AppServices::Instance().SetUiLocale(ChooseUiLocale(CurrentUiLocaleInputs()));
    WinApp::SetMessageFilter(&CCalvoraApp::PreTranslateMessage);
    m_pRecentFiles = std::make_unique<CRecentFileList>(profile);
    m_pRecentFiles->ReadList();

    CMainFrame::SetContextBarFactory([](CMainFrame* main) { return MakeContextBars(main); });
    auto* frame = new CMainFrame();
    if (!frame->LoadFrame(128, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, nullptr)) {
        // A frame whose window failed has deleted itself.
        m_nExitCode = kExitSolveFailed;
        return false;
    }
    m_pMainFrame = frame;
    SetMainWnd(frame);
    // The server's entries are written when any is missing or different,
    // so that activation finds this program.
    if (!RegisterServerIfChanged(*m_pModules, CurrentProgramPath(),
                                 FindHelpFolder(CurrentProgramPath())))
        *m_pErr << LoadResString(kIdsAppServerEntries) << '\n';
    // Automation clients reach this program from now on; an automation
    // start also registers it as the running Calvora.Application.
    m_pAutomation = std::make_unique<ApplicationAutomation>(*this, info.m_bRunAutomated);
    std::string remoteWhy;
    if (!m_pAutomation->ServeOtherProcesses(info.m_bRunAutomated || info.m_bRunEmbedded,
                                            &remoteWhy))
        *m_pErr << "Automation clients of other processes cannot reach this program: " << remoteWhy
                << '\n';
    // Every hook of the program, from one place.
    WireProgram(*this, frame);
    frame->SetWindowText("Calvex");
    frame->DragAcceptFiles(true);
    // The print switches print their documents and end the program.
    int printed = kExitPrinted;
    if (RunPrintSwitches(
            info, m_pDocManager.get(),
            [this](const std::string& path) { return OpenDocumentFile(path); }, *m_pOut,
            &printed)) {
        m_nExitCode = printed;
        return false;
    }

    // The working folder stays where the program was started: the user's
    // folder is where the file dialogs start (ui/user_folder.h), and the
    // program's own files are found by path from the program.

    // A program started for clients is theirs: while nobody sees it its
    // main window stays off the screen (the window layer keeps an unseen
    // program's main window unmapped), and a client that shows it has it
    // open beside the client at its normal size (CMainFrame::ShowForClient).
    const bool forClients = info.m_bRunAutomated || info.m_bRunEmbedded;
    WINDOWPLACEMENT placement;
    placement.showCmd = SW_SHOWNORMAL;
    const std::vector<CRect> screens = ScreenRects();
    if (!ParseWindowPosition(profile.GetProfileString(section, "AppPosition"), screens,
                             &placement.rcNormalPosition))
        placement.rcNormalPosition = DefaultWindowRect(screens);
    if (profile.GetProfileInt(section, "AppMaximized", 0) != 0)
        placement.showCmd = SW_SHOWMAXIMIZED;
    frame->SetWindowPlacement(placement);
    frame->UpdateWindow();

    CSplashWnd::ShowSplashScreen(frame);
    // A second start must not hand the user's files to a program of
    // clients, so it serves the single-instance channel only once the user
    // takes it over. Until then the recent files name nothing of the
    // clients' (program_wiring.cpp).
    if (forClients) {
        CoCalvoraApp::Instance().SetUserControlHook([this] { StartSingleInstanceChannel(); });
    } else {
        StartSingleInstanceChannel();
    }
    // Nobody may be there to answer a box: missing help is said once where
    // it is seen (the status bar, or standard error for a start without a
    // user), and the start page opens only for a user who has help to see.
    const bool unattended = forClients || IsMessageBoxQuiet();
    if (UsableHelpFolder(CurrentProgramPath()).empty()) {
        std::string text = HelpMissingText(CurrentProgramPath());
        if (unattended) {
            *m_pErr << text << '\n';
        } else {
            std::replace(text.begin(), text.end(), '\n', ' ');
            frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    } else if (!unattended && HelpPaneWantsStartPage(&profile)) {
        frame->ShowStartPage(false);
    }
    // A client may have ended the program while the start waited (a box
    // pumps the clients' calls): its window is gone and Run ends at once.
    if (GetMainFrame() == nullptr) return true;
    // A plain start opens the recent file that suits best; it never makes
    // an empty document. A start for a client opens nothing: the client
    // finds only the documents it opens itself.
    if (info.m_listFiles.empty() && info.m_listUnmatched.empty() &&
        info.m_nShellCommand == CCommandLineInfo::FileNew && !info.m_bRunAutomated &&
        !info.m_bRunEmbedded) {
        const std::string recent =
            ChooseRecentFile(m_pRecentFiles->Entries(), [this](const std::string& path) {
                std::error_code ec;
                if (!std::filesystem::is_regular_file(path, ec)) return RecentFileFit::Missing;
                CDocument* open = nullptr;
                const CDocTemplate::Confidence fit = m_pProblemTemplate->MatchDocType(path, open);
                return fit == CDocTemplate::yesAttemptNative || fit == CDocTemplate::yesAlreadyOpen
                           ? RecentFileFit::Native
                           : RecentFileFit::Foreign;
            });
        if (!recent.empty()) OpenDocumentFile(recent);
    }
    // A user's files (a double-click in the file manager) open as the
    // user's other opens do: a problem that cannot be solved where it lies
    // as the user's copy.
    const bool usersFiles = !info.m_bRunAutomated && !info.m_bRunEmbedded;
    for (const std::string& path : info.m_listFiles)
        if (GetMainFrame() != nullptr)
            usersFiles ? OpenDocumentForUser(path) : OpenDocumentFile(path);
    for (const std::string& unmatched : info.m_listUnmatched)
        if (GetMainFrame() != nullptr)
            ShowMessageBox(FormatResString(kIdsAppNoSuchFile, {unmatched}),
                           MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void CCalvoraApp::StartSingleInstanceChannel() {
    CMainFrame* frame = GetMainFrame();
    if (m_pDdeServer != nullptr || frame == nullptr) return;
    std::string why;
    m_pDdeServer = StartSingleInstanceServer(
        frame->GetSafeHwnd(),
        [this](const std::string& path) {
            // Another program's request opens what exists; it never offers
            // to make a missing file.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {
                ShowMessageBox(FormatResString(kIdsAppNoSuchFile, {path}),
                               MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
            return OpenDocumentForUser(path) != nullptr;
        },
        [] { return WinApp::IsAnyModalLoopRunning(); }, &why);
    if (m_pDdeServer == nullptr) *m_pErr << FormatResString(kIdsDdeServerFailed, {why}) << '\n';
}

CMainFrame* CCalvoraApp::GetMainFrame() const {
    // The frame deletes itself with its window; the program's main window
    // is cleared then, so a frame that went is never answered.
    return m_pMainFrame != nullptr && GetMainWnd() == m_pMainFrame ? m_pMainFrame : nullptr;
}

bool CCalvoraApp::OnAppCommand(unsigned id, int code, void* extra) {
    if (OnShellAppCommand(GetMainFrame(), id, code, extra)) return true;
    auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
    if (code != CN_COMMAND && ui == nullptr) return false;
    switch (id) {
        case 57600:  // a new problem, through the new-problem wizard
            if (ui == nullptr && m_pProblemTemplate != nullptr) {
                // The user takes over an automated program.
                CoCalvoraApp::Instance().SetUserControl(true);
                m_pProblemTemplate->OpenDocumentFile("", true);
            }
            return true;
        case 57601: {  // open
            if (ui != nullptr) return true;
            CoCalvoraApp::Instance().SetUserControl(true);
            FileDialogRequest request;
            std::string filter;
            m_pProblemTemplate->GetDocString(filter, CDocTemplate::filterName);
            request.filter = filter + "|*.pbm|";
            std::string circuits;
            if (m_pCircuitTemplate != nullptr &&
                m_pCircuitTemplate->GetDocString(circuits, CDocTemplate::filterName))
                request.filter += circuits + "|*.kcr|";
            request.filter += "All files (*.*)|*.*||";
            request.defaultExtension = "pbm";
            request.initialFolder = GetUserStartFolder();
            const std::string path = ShowFileDialog(request);
            if (path.empty()) return true;
            RememberUserFolder(path);
            OpenDocumentForUser(path);
            return true;
        }
        case 57664:  // about
            if (ui == nullptr) {
                CAboutLinkedDlg about("Calvex",
                                      "Two-dimensional finite-element analysis of physical fields");
                about.DoModal();
            }
            return true;
        case 57665:  // exit
            if (ui == nullptr && GetMainFrame() != nullptr) GetMainFrame()->PostMessage(WM_CLOSE);
            return true;
        case 32700:  // batch solve
            if (ui != nullptr) {
                ui->Enable(IsBatchSolveEnabled(m_pProblemTemplate));
            } else {
                RunBatchSolve(m_pProblemTemplate, GetMainFrame());
            }
            return true;
        default:
            break;
    }
    if (id >= kIdFileMruFirst && id <= kIdFileMruLast && m_pRecentFiles) {
        const int index = static_cast<int>(id - kIdFileMruFirst);
        if (ui != nullptr) {
            ui->Enable(index < m_pRecentFiles->GetSize());
            return true;
        }
        if (index >= m_pRecentFiles->GetSize()) return true;
        // A file that can no longer be opened leaves the list (the reason
        // has been shown).
        const std::string path = (*m_pRecentFiles)[index];
        if (OpenDocumentForUser(path) == nullptr) m_pRecentFiles->Remove(index);
        return true;
    }
    return false;
}

bool CCalvoraApp::PreTranslateMessage(MSG* msg) {
    constexpr LPARAM kRepeatBit = LPARAM{1} << 30;
    return msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 &&
           (msg->lParam & kRepeatBit) == 0 && !IsKeyDown(VK_SHIFT) && !IsKeyDown(VK_CONTROL) &&
           !IsKeyDown(VK_MENU);
}

CDocument* CCalvoraApp::OpenDocumentFile(const std::string& path) {
    if (m_pDocManager == nullptr) return nullptr;
    // Problems, models, circuits and label data open in their windows; a kind without
    // a window would open invisible, so it is refused.
    const std::string suffix = std::filesystem::path(path).extension().string();
    auto matches = [&suffix](CDocTemplate* docTemplate) {
        std::string ext;
        return docTemplate != nullptr && docTemplate->GetDocString(ext, CDocTemplate::filterExt) &&
               strcasecmp(suffix.c_str(), ext.c_str()) == 0;
    };
    bool dataWindow = false;
    for (CDocTemplate* data : m_pDataTemplates)
        dataWindow = dataWindow || (matches(data) && data->HasFrames());
    if (!matches(m_pProblemTemplate) &&
        !(matches(m_pModelTemplate) && m_pModelTemplate->HasFrames()) &&
        !(matches(m_pCircuitTemplate) && m_pCircuitTemplate->HasFrames()) && !dataWindow) {
        ShowMessageBox(FormatResString(kIdsAppNoWindowKind, {path}), MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    return m_pDocManager->OpenDocumentFile(path, true);
}

CDocument* CCalvoraApp::OpenDocumentForUser(const std::string& path) {
    CoCalvoraApp::Instance().SetUserControl(true);
    // The user sees what they opened, also in a program a client had
    // kept out of sight.
    if (CMainFrame* frame = GetMainFrame(); frame != nullptr && !frame->IsWindowVisible())
        frame->ShowWindow(SW_SHOW);
    std::string opened = path;
    std::string note;
    if (!WorkCopyForUser(path, &opened, &note)) return nullptr;
    CDocument* document = OpenDocumentFile(opened);
    if (document != nullptr && !note.empty())
        if (CMainFrame* frame = GetMainFrame()) frame->GetStatusBar().SetPaneText(0, note.c_str());
    return document;
}

bool CCalvoraApp::WorkCopyForUser(const std::string& path, std::string* opened, std::string* note) {
    std::string extension;
    if (m_pProblemTemplate == nullptr ||
        !m_pProblemTemplate->GetDocString(extension, CDocTemplate::filterExt))
        return true;
    const std::string suffix = std::filesystem::path(path).extension().string();
    if (strcasecmp(suffix.c_str(), extension.c_str()) != 0) return true;
    std::string blocker;
    if (CanSolveInPlace(path, &blocker)) return true;
    std::string copy, error;
    bool reused = false;
    std::string folder = DefaultWorkCopyFolder(path);
    bool made = !folder.empty() && MakeWorkCopy(path, folder, &copy, &reused, &error);
    if (!made) {
        // No copy in the user's folder: the user learns why (another user
        // could change the way to it, say) and says where it goes.
        if (!error.empty())
            ShowMessageBox(FormatResString(kIdsAppWorkCopyElsewhere, {path, error}),
                           MB_OK | MB_ICONINFORMATION);
        FileDialogRequest request;
        request.save = true;
        request.title = LoadResString(kIdsAppWorkCopyAsk);
        std::string filter;
        m_pProblemTemplate->GetDocString(filter, CDocTemplate::filterName);
        request.filter = filter + "|*" + extension + "||";
        request.defaultExtension = extension.substr(1);
        request.fileName = std::filesystem::path(path).filename().string();
        request.initialFolder = GetUserStartFolder();
        request.overwritePrompt = true;
        const std::string chosen = ShowFileDialog(request);
        if (chosen.empty()) return false;
        folder = std::filesystem::path(chosen).parent_path().string();
        error.clear();
        made = MakeWorkCopy(path, folder, &copy, &reused, &error);
    }
    if (!made) {
        ShowMessageBox(FormatResString(kIdsAppWorkCopyFailed, {path, error}),
                       MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    *opened = copy;
    // The folder chosen for this problem, "<folder>-N" when another
    // problem's copy holds the first.
    *note = FormatResString(
        reused ? kIdsAppWorkCopyKept : kIdsAppWorkCopy,
        {PathShownFromHome(std::filesystem::path(copy).parent_path().string()), blocker});
    return true;
}

int CCalvoraApp::SolveListedProblems(const std::vector<std::string>& paths) {
    InstallServices();
    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    ProblemSpace::ScopedUnattended unattended(true);
    int failures = 0;
    for (const std::string& path : paths) {
        // A file that went away since the command line was read.
        if (!FileExists(path)) {
            *m_pErr << FormatResString(kIdsAppNoSuchFile, {path}) << '\n';
            ++failures;
            continue;
        }
        CProblemDoc* problem = OpenForBatch(path);
        if (problem == nullptr) {
            // The problem document has reported why it could not be read.
            *m_pErr << FormatResString(kIdsAppOpenFailed, {path}) << '\n';
            ++failures;
            continue;
        }

        // Another run of this problem (a second command line, a batch)
        // finishes its solve first; the status below is then the one it
        // left.
        // A wait longer than a second is said, so that a run that seems to
        // hang tells what it waits for.
        std::optional<ProblemSolveTurn> turn;
        turn.emplace(problem->GetPathName(),
                     [&] { *m_pErr << FormatResString(kIdsAppSolveWaits, {path}) << std::endl; });
        if (!turn->WhyNoTurn().empty())
            *m_pErr << FormatResString(kIdsAppSolveNoTurn, {path, turn->WhyNoTurn()}) << '\n';
        // A problem whose files are missing or whose links are invalid
        // cannot be solved; the driver would only show why.
        std::string statusText;
        const int status = problem->CheckStatus(&statusText, true);
        bool solved = false;
        std::string reason;
        if (status == ResultStatus::kMissingInput || status == ResultStatus::kBadLink) {
            reason = statusText;
        } else {
            // The steps of the problem's own close-after-solve, with its
            // refining controller: out-of-date results are solved once;
            // current results refine the mesh once (the refinement saves the
            // model) and are solved again. Kinds this build cannot refine
            // are solved once.
            services.SetLoadingDocument(problem);
            problem->m_pSolvingState = nullptr;
            const auto controller = ProblemSpace::MakeBatchController(*problem);
            problem->SolveWithController(false, controller.get());
            services.SetLoadingDocument(nullptr);
            if (problem->m_SolveResult.Failed()) {
                reason = problem->m_SolveResult.GetText();
            } else if (!problem->m_strRefinementFailure.empty()) {
                // The run promised a refined solve: results of the mesh as
                // it was are not what was asked for (another run refining
                // the same problem at once holds its results, say).
                reason = problem->m_strRefinementFailure;
            } else if (problem->CheckStatus(nullptr, true) != ResultStatus::kCurrent) {
                // Nothing said the solve failed, but it left no current
                // results: never report that as a success.
                reason = LoadResString(kIdsAppFailureUnknown);
            } else {
                solved = true;
            }
        }
        turn.reset();
        // Closing may delete the problem: nothing of it is used afterwards.
        ProblemSpace::CloseDocumentIfNoViews(problem);

        if (solved) {
            if (m_bVerbose) *m_pErr << FormatResString(kIdsAppSolved, {path}) << '\n';
        } else {
            if (reason.empty()) reason = LoadResString(kIdsAppFailureUnknown);
            *m_pErr << FormatResString(kIdsAppSolveFailed, {path, reason}) << '\n';
            ++failures;
        }
    }
    return failures;
}
