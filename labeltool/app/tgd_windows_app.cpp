/*
 * Runs the windowed program around a main window that holds one analysis document at a time.
 * InitInstance records the process-wide hooks, puts its own in their place, makes a document
 * template for each analysis kind, opens the first analysis in a hidden frame, then shows the
 * frame and starts a channel for later starts; ExitInstance puts the recorded state back. Menu
 * commands, dropped files and channel commands end in OpenAnalysis or NewAnalysisOfKind, which
 * make the new document before AdoptDocument closes the old one. Neither asks about unsaved
 * changes, so their callers must settle that first.
 */
#include "labeltool/app/tgd_windows_app.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "labeltool/app/analysis_dlg.h"
#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_program.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "platform/dde_channel.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/resource_module.h"
#include "platform/win/file_dialog.h"
#include "platform/win/html_view.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"

// What the engine asks of the user, through the windows.
class TgdWindowsEngineUi : public EngineUi {
  public:
    explicit TgdWindowsEngineUi(CTGDApp& app) : m_app(app) {}
    void SetStatusText(const std::string& text) override {
        if (CTgdMainFrame* frame = m_app.GetMainFrame()) frame->SetStatusText(text);
    }
    // Returns false when there is no visible frame or its rectangle is empty. In the empty case
    // the four outputs have still been written, so callers must go by the return value.
    bool GetOwnWindowRect(int* left, int* top, int* width, int* height) override {
        CTgdMainFrame* frame = m_app.GetMainFrame();
        if (frame == nullptr || !frame->IsWindowVisible()) return false;
        CRect r;
        frame->GetWindowFrameRect(&r);
        *left = r.left;
        *top = r.top;
        *width = r.Width();
        *height = r.Height();
        return r.Width() > 0 && r.Height() > 0;
    }
    // True only between the making of the frame and the moment InitInstance sets m_bShown. With no
    // frame at all it is false, so messages are then shown at once.
    bool IsOwnWindowComing() override {
        const CTgdMainFrame* frame = m_app.GetMainFrame();
        return frame != nullptr && !frame->m_bShown;
    }
    // A message of the start (the analysis named on the command line
    // opened on the user's copy of its base problem) waits for the window
    // it is shown over, as when the analysis is opened from the menu.
    void ShowMessage(const std::string& text) override {
        if (IsOwnWindowComing()) {
            m_held.push_back(text);
            return;
        }
        EngineUi::ShowMessage(text);
    }
    // Once the window is shown: the main program that waited for it opens
    // beside it, then the messages held back are shown, from the loop (the
    // boxes come once the program runs).
    void WindowShown() {
        // The task may run after this object is gone. The weak pointer expires with m_alive, and
        // it has to be tested before anything is reached through this.
        WinApp::PostTask([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.expired()) return;
            ShowCvMainWindowWhenReady();
            ShowHeldMessages();
        });
    }
    // The messages held back, shown now (a start that fails has no
    // window to wait for).
    void ShowHeldMessages() {
        // The list is emptied before the first box opens, so a message held or a second call made
        // while a box is up neither disturbs this loop nor shows a text twice.
        for (const std::string& text : std::exchange(m_held, {})) EngineUi::ShowMessage(text);
    }

  private:
    CTGDApp& m_app;
    std::vector<std::string> m_held;
    // Holds no data of interest; only its lifetime counts, as the sign to posted tasks that this
    // object still exists.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The process-wide state as InitInstance found it, kept so that ExitInstance can put it back.
// While it exists there is something to restore.
struct CTGDApp::Previous {
    DocumentFrameworkHooks hooks;
    EngineUi* engineUi = nullptr;
    std::function<std::unique_ptr<ProgressSink>(const std::string&, int)> makeProgress;
    const Resources::ModuleTable* module = nullptr;
    HWND mainWindow = nullptr;
};

namespace {

// Indexed by analysis kind, 0 to 2, so the order must match the kind constants. The save-path hook
// and the template loop both index it directly.
constexpr unsigned kTgdKindTemplates[] = {kTgdIdrSerial, kTgdIdrTolerance, kTgdIdrOptimization};
constexpr int kTgdRecentFiles = 4;

// Returns a new view that the caller must delete if CreateView fails. Any kind other than
// tolerance and optimisation gets the serial view.
CTGDView* MakeTgdView(int kind) {
    switch (kind) {
        case kToleranceAnalysis:
            return new CTAView();
        case kOptimization:
            return new COPView();
        default:
            return new CSAView();
    }
}

std::string TgdProgramPath() {
    char buffer[PATH_MAX];
    // readlink does not end the text with a zero; asking for one byte less than the buffer leaves
    // room for the one added below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return {};
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

// Returns the first page that exists, or an empty string. For /opt/x/bin/tgd and the title T the
// order is /opt/x/bin/tgd.htm, /opt/x/Help/tgd.htm, /opt/x/Help/T.htm, /opt/Help/T.htm and
// /opt/Help/tgd.htm.
std::string FindTgdHelpFile(const std::string& programPath, const std::string& title) {
    namespace fs = std::filesystem;
    const fs::path program(programPath);
    const fs::path folder = program.parent_path();
    const std::string name = program.stem().string();
    std::error_code error;
    auto canonical = [&error](const fs::path& path) {
        const fs::path normal = fs::weakly_canonical(path, error);
        // A path that cannot be resolved on disk is tidied as text only, so the search goes on
        // instead of failing.
        return error ? path.lexically_normal() : normal;
    };
    const fs::path help1 = canonical(folder / ".." / "Help");
    const fs::path help2 = canonical(folder / ".." / ".." / "Help");
    const fs::path candidates[] = {folder / name, help1 / name, help1 / title, help2 / title,
                                   help2 / name};
    // The help is an HTML page, which the help window shows.
    for (fs::path candidate : candidates) {
        // The ending is appended, not substituted, so a title with a dot in it keeps its whole
        // name.
        candidate += ".htm";
        if (fs::exists(candidate, error)) return candidate.string();
    }
    return {};
}

// Looks for tgd/index.htm in each candidate folder and returns the first regular file found, or an
// empty string.
std::string FindTgdHelpBook(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    // A variable that is set but empty counts as unset. When it names a folder, that is the only
    // one searched; the folders around the program are not tried as well.
    if (const char* dir = std::getenv("CALVORA_HELP_DIR"); dir != nullptr && *dir != '\0') {
        // The folder named is the help folder, as for the main program.
        folders.emplace_back(dir);
    } else {
        const fs::path programFolder = fs::path(programPath).parent_path();
        for (const char* relative : {"help", "../help", "../../help", "../share/calvora/help"})
            folders.push_back(programFolder / relative);
    }
    std::error_code error;
    for (const fs::path& folder : folders) {
        const fs::path page = folder / "tgd" / "index.htm";
        if (fs::is_regular_file(page, error)) return fs::weakly_canonical(page, error).string();
    }
    return {};
}

std::string TgdChannelPath(std::string* error) { return Dde::DefaultDdeSocketPath("TGD", error); }

// Returns true when this start has nothing more to do, with exitCode set to 0 or 1. Returns false
// when no running program took the call, and then exitCode is left untouched and the caller has to
// open the file itself.
bool HandFileToRunningTgd(const std::string& path, std::ostream& err, int* exitCode,
                          const std::string& socketPath) {
    std::string channelError;
    const std::string socket = socketPath.empty() ? TgdChannelPath(&channelError) : socketPath;
    if (socket.empty()) return false;
    std::error_code ignored;
    // The path is made absolute because the running program may have another working directory,
    // where a relative name would mean another file.
    const std::string full = std::filesystem::absolute(path, ignored).string();
    std::string answer;
    const Dde::DdeSendResult result = Dde::SendDdeCommand(
        socket, Dde::FormatDdeCommand("open", {full}), &channelError, 30000, &answer);
    switch (result) {
        case Dde::DdeSendResult::kNoServer:
            return false;
        case Dde::DdeSendResult::kExecuted:
            *exitCode = 0;
            return true;
        case Dde::DdeSendResult::kBusy:
        case Dde::DdeSendResult::kRefused:
            err << "TGD: the running TGD did not open " << full;
            if (!answer.empty()) err << ": " << answer;
            err << "\n";
            *exitCode = 1;
            return true;
        // A failed handover also returns true, with exit code 1: the caller is told of an error,
        // not that there is no running program.
        case Dde::DdeSendResult::kFailed:
            err << "TGD: " << full << " could not be handed to the running TGD: " << channelError
                << "\n";
            *exitCode = 1;
            return true;
    }
    return false;
}

CTGDApp::CTGDApp() : m_engineUi(std::make_unique<TgdWindowsEngineUi>(*this)) {}

CTGDApp::~CTGDApp() { ExitInstance(); }

CDocTemplate* CTGDApp::GetTemplate(int kind) const {
    return kind >= 0 && kind <= 2 ? m_templates[kind].get() : nullptr;
}

// Null when there is no document, when it has no view yet, or when its first view is not a
// CTGDView. Callers test for this, since hooks can fire at such moments.
CTGDView* CTGDApp::GetView() const {
    if (m_pDocument == nullptr || m_pDocument->GetViews().empty()) return nullptr;
    return dynamic_cast<CTGDView*>(m_pDocument->GetViews().front());
}

// The order matters: the old state is recorded before it is replaced, the hooks and templates
// exist before the first document is opened, and the frame is shown only once it holds a document.
// After a false return m_previous is still set, so ExitInstance, which the destructor calls too,
// undoes what was installed.
bool CTGDApp::InitInstance(const CTGDCommandLineInfo& info) {
    m_previous = std::make_unique<Previous>();
    m_previous->hooks = DocumentHooks();
    m_previous->makeProgress = CTGDDoc::s_makeProgress;
    m_previous->module = Resources::LoadedModule();
    m_previous->mainWindow = WinApp::MainWindow();
    InstallTgdResources();
    if (!WinApp::EnsureStarted()) {
        std::fputs("TGD: the windows cannot be shown (no display and no offscreen platform)\n",
                   stderr);
        return false;
    }
    m_recent = std::make_unique<CRecentFileList>(TgdProfile(), kTgdRecentFiles);
    m_recent->ReadList();
    // SetEngineUi hands back the interface it replaces. If the start fails before this line,
    // engineUi stays null, and ExitInstance does not use it because this program's interface is
    // not the current one.
    m_previous->engineUi = SetEngineUi(m_engineUi.get());
    CTGDDoc::s_makeProgress = [](const std::string& title,
                                 int range) -> std::unique_ptr<ProgressSink> {
        auto progress = std::make_unique<CProgressWnd>();
        progress->GoModal(title);
        progress->SetRange(range);
        return progress;
    };
    DocumentFrameworkHooks& hooks = DocumentHooks();
    // An analysis the user cannot write where it lies (an installed
    // example) is not listed: its copy is, once saved.
    hooks.addToRecentFileList = [this](const std::string& path) {
        if (AnalysisWorkedOnWhereItLies(path)) m_recent->Add(path);
    };
    hooks.askToSave = [](const CDocument& doc) {
        return ShowMessageBox(FormatResString(920, {doc.GetTitle()}),
                              MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    };
    hooks.askSavePath = [](const CDocument& doc) {
        const auto* tgd = dynamic_cast<const CTGDDoc*>(&doc);
        FileDialogRequest request;
        request.save = true;
        request.overwritePrompt = true;
        // An analysis proposes its own path. Another document offers its present path, or its
        // title when it has never had one.
        request.fileName = tgd != nullptr                ? tgd->ProposedSavePath()
                           : doc.GetPathName().empty() ? doc.GetTitle()
                                                       : doc.GetPathName();
        const unsigned id = tgd != nullptr ? kTgdKindTemplates[tgd->GetAnalysisKind()] : 129;
        // This template never makes a document, hence the empty factories. It exists only to split
        // the resource string into the filter name and the extension.
        CMultiDocTemplate probe(id, {}, {}, LoadResString(id));
        std::string filter, extension;
        probe.GetDocString(filter, CDocTemplate::filterName);
        probe.GetDocString(extension, CDocTemplate::filterExt);
        // With the name "Analyses" and the extension ".abc" the filter becomes "Analyses|*.abc||",
        // and the default extension below loses its dot to become "abc".
        request.filter = filter + "|*" + extension + "||";
        request.defaultExtension = extension.empty() ? "" : extension.substr(1);
        return ShowFileDialog(request);
    };
    hooks.reportMessage = [](unsigned id, const std::string& detail) {
        const std::string text = LoadResString(id);
        // When the id has no text in the resources, the detail is shown by itself, so the message
        // is not an empty box.
        ShowMessageBox(text.empty() ? detail : FormatResString(id, {detail}),
                       MB_OK | MB_ICONEXCLAMATION);
    };

    for (int kind = 0; kind < 3; ++kind) {
        const unsigned id = kTgdKindTemplates[kind];
        m_templates[kind] = std::make_unique<CMultiDocTemplate>(
            id,
            [kind]() -> std::unique_ptr<CDocument> {
                std::unique_ptr<CTGDDoc> doc = MakeTgdDocument(kind);
                // The program keeps only a plain pointer to the document and ends it with
                // OnCloseDocument; nothing here deletes it.
                doc->m_bAutoDelete = true;
                return doc;
            },
            [this, kind, id](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
                auto* child = new CTgdChildFrame();
                if (!child->Create(id, m_pMainFrame)) {
                    // A frame whose Create failed is deleted directly. Further down, where its
                    // window already exists, it is ended through DestroyWindow instead.
                    delete child;
                    return nullptr;
                }
                CTGDView* view = MakeTgdView(kind);
                if (!view->CreateView(child, doc)) {
                    delete view;
                    child->DestroyWindow();
                    return nullptr;
                }
                view->SetDestroyHook([this] { SaveWindowPlacement(); });
                child->SetActiveView(view);
                child->RecalcLayout();
                return child;
            },
            LoadResString(id));
    }

    m_pMainFrame = new CTgdMainFrame();
    if (!m_pMainFrame->LoadFrame(kTgdIdrMainFrame,
                                 WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                 nullptr)) {
        m_pMainFrame = nullptr;
        std::fputs("TGD: the main window could not be made\n", stderr);
        return false;
    }
    WinApp::SetMainWindow(m_pMainFrame->m_hWnd);
    m_pMainFrame->SetCommandHandler(
        [this](UINT id, int code, void* extra) { return HandleCommand(id, code, extra); });
    m_pMainFrame->SetMenuPopupHook([this](CMenu& menu) { UpdateRecentMenu(menu); });
    m_pMainFrame->SetCanCloseHook([this] {
        if (m_pDocument == nullptr) return true;
        // A false answer, such as a cancelled save, keeps the window open and the document in
        // place.
        if (!m_pDocument->SaveModified()) return false;
        SaveWindowPlacement();
        CTGDDoc* doc = m_pDocument;
        // The member is cleared before the document closes, so hooks that run during the closing
        // find no document instead of one half taken down.
        m_pDocument = nullptr;
        doc->OnCloseDocument();
        return true;
    });
    // Clearing the pointer is what lets the null tests on m_pMainFrame elsewhere hold once the
    // window has gone.
    m_pMainFrame->SetGoneHook([this] { m_pMainFrame = nullptr; });
    m_pMainFrame->SetDropHandler([this](const std::string& path) {
        if (CanReplaceDocument()) OpenAnalysis(path);
    });
    m_pMainFrame->SetActivationHook([this] {
        if (CTGDView* view = GetView()) view->ShowOutdatedNotice();
    });

    m_bUseCurrentProblem = info.m_bUseCurrent;
    switch (ChooseTgdStart(info)) {
        case TgdStartChoice::NewOfKind:
            NewAnalysisOfKind(TgdStartKind(info.m_strKind), false);
            break;
        case TgdStartChoice::NewFromHistory: {
            const int kind = TgdProfile().GetProfileInt("History", "Analysis", 0);
            // A stored kind outside 0 to 2 falls back to 0, since GetTemplate has no template for
            // it.
            NewAnalysisOfKind(kind >= 0 && kind <= 2 ? kind : 0, false);
            break;
        }
        case TgdStartChoice::ShellCommand:
            if (!OpenAnalysis(info.m_strFileName)) {
                // The window will never be shown, so the messages held for it, which may say why
                // the opening failed, have to come out now.
                m_engineUi->ShowHeldMessages();
                std::fprintf(stderr, "TGD: cannot open %s\n", info.m_strFileName.c_str());
                m_pMainFrame->DestroyWindow();
                m_pMainFrame = nullptr;
                return false;
            }
            break;
    }
    // The results of NewAnalysisOfKind are not looked at above; a failure there shows up here as a
    // missing document.
    if (m_pDocument == nullptr) {
        m_engineUi->ShowHeldMessages();
        m_pMainFrame->DestroyWindow();
        m_pMainFrame = nullptr;
        return false;
    }
    // The fit comes before the restore: when no size has been saved, RestoreWindowPlacement keeps
    // the size the window has at that moment, which is the fitted one.
    FitMainWindowToForm();
    RestoreWindowPlacement();
    m_pMainFrame->ShowWindow(SW_SHOW);
    m_pMainFrame->UpdateWindow();
    // From here on messages are no longer held back and SaveWindowPlacement begins to write.
    // WindowShown then posts the release of those already held.
    m_pMainFrame->m_bShown = true;
    m_engineUi->WindowShown();
    m_pMainFrame->DragAcceptFiles(true);
    // Posted, not called, so the command runs from the message loop after the start is complete.
    if (m_bUseCurrentProblem) m_pMainFrame->PostMessage(WM_COMMAND, kTgdCmdUseCurrentProblem);

    // The channel for a second start; without it the program runs alone.
    std::string error;
    const std::string socket = TgdChannelPath(&error);
    if (!socket.empty()) {
        auto channel = std::make_unique<Dde::DdeServer>();
        const bool started = channel->Start(
            socket, [](std::function<void()> task) { WinApp::PostTask(std::move(task)); },
            [this](const std::vector<Dde::DdeCommand>& commands) {
                Dde::DdeAnswer answer;
                // While a modal loop or a progress window is up, replacing the document would pull
                // it from under the code that is waiting, so the sender is told to try later.
                if (WinApp::IsAnyModalLoopRunning() || CProgressWnd::Active() != nullptr) {
                    answer.ack = Dde::DdeAck::kBusy;
                    return answer;
                }
                // Nobody is asked from here: an analysis with unsaved
                // changes stays, and the other start is told why.
                if (m_pDocument != nullptr && m_pDocument->IsModified()) {
                    answer.ack = Dde::DdeAck::kRefused;
                    answer.text = FormatResString(921, {m_pDocument->GetTitle()});
                    return answer;
                }
                std::string said;
                // While this object lives, messages are collected in said and questions are
                // declined, so opening a file for another start does not stop at a box. The
                // collected text goes back as the answer.
                ScopedThreadUnattended quiet(
                    [&said](const std::string& text) { said += text + "\n"; },
                    ScopedThreadUnattended::Answer::kDecline);
                answer.ack = Dde::DdeAck::kExecuted;
                // Stops at the first command that is not a single-argument open or that fails.
                // Commands already carried out stay in effect: if the second of two opens fails,
                // the first analysis remains open although the answer is refused.
                for (const Dde::DdeCommand& command : commands) {
                    if (command.name != "open" || command.args.size() != 1 ||
                        !OpenAnalysis(command.args.front())) {
                        answer.ack = Dde::DdeAck::kRefused;
                        break;
                    }
                }
                answer.text = said;
                return answer;
            },
            &error);
        if (started) m_channel = std::move(channel);
    }
    return true;
}

int CTGDApp::Run() { return WinApp::Run(); }

// May run twice, once by call and once from the destructor: the channel and m_previous are reset
// after use, so the second run skips both blocks.
void CTGDApp::ExitInstance() {
    if (m_channel) {
        // The channel goes first because its handler uses this object and its document.
        m_channel->Stop();
        m_channel.reset();
    }
    if (m_previous) {
        // Put back only if this program's interface is still the current one, so that one
        // installed later by others is not overwritten.
        if (&CurrentEngineUi() == m_engineUi.get()) SetEngineUi(m_previous->engineUi);
        CTGDDoc::s_makeProgress = m_previous->makeProgress;
        DocumentHooks() = m_previous->hooks;
        Resources::SetLoadedModule(m_previous->module);
        // The earlier main window is put back only when none is set now and its handle still names
        // a window.
        if (WinApp::MainWindow() == nullptr && m_previous->mainWindow != nullptr &&
            CWnd::IsWindow(m_previous->mainWindow))
            WinApp::SetMainWindow(m_previous->mainWindow);
        m_previous.reset();
    }
    DisconnectCvApplication();
}

// ---------------------------------------------------------------------------
// Commands.

bool CTGDApp::HandleCommand(unsigned id, int code, void* extra) {
    const bool ours = id == kTgdCmdNew || id == kTgdCmdOpen || id == kTgdCmdNewSpecial ||
                      id == kTgdCmdAbout || id == kTgdCmdHelpTopics || id == kTgdCmdExit ||
                      (id >= kTgdCmdMruFirst && id <= kTgdCmdMruLast);
    // False tells the frame that the command is not one of the program's own. Both the update
    // query and the command itself pass through this test.
    if (!ours) return false;
    // The query for a menu item's state. A recent-file item is enabled only while its place is in
    // the list: with two files, kTgdCmdMruFirst + 1 is enabled and kTgdCmdMruFirst + 2 is not.
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (id >= kTgdCmdMruFirst && id <= kTgdCmdMruLast)
            ui->Enable(static_cast<int>(id - kTgdCmdMruFirst) < m_recent->GetSize());
        else
            ui->Enable(true);
        return true;
    }
    if (code != CN_COMMAND) return false;
    if (id == kTgdCmdNew) OnFileNew();
    if (id == kTgdCmdNewSpecial) OnNewSpecial();
    if (id == kTgdCmdOpen) OnFileOpen();
    if (id == kTgdCmdAbout) OnAppAbout();
    if (id == kTgdCmdHelpTopics) OnHelp();
    // Posting WM_CLOSE makes Exit take the same way as closing the window, including the question
    // about unsaved changes.
    if (id == kTgdCmdExit && m_pMainFrame != nullptr) m_pMainFrame->PostMessage(WM_CLOSE);
    if (id >= kTgdCmdMruFirst && id <= kTgdCmdMruLast) OnOpenRecentFile(id);
    return true;
}

// To be asked before NewAnalysisOfKind or OpenAnalysis, which replace the document without a
// question. False means that the user kept the present one.
bool CTGDApp::CanReplaceDocument() { return m_pDocument == nullptr || m_pDocument->SaveModified(); }

// The new document is put in place before the old one closes, so hooks that fire during the
// closing already see the new one. Passing the document already held is allowed and closes
// nothing.
void CTGDApp::AdoptDocument(CTGDDoc* doc) {
    CTGDDoc* old = m_pDocument;
    m_pDocument = doc;
    m_nAnalysisKind = doc->GetAnalysisKind();
    if (old != nullptr && old != doc) old->OnCloseDocument();
    if (m_pMainFrame != nullptr) m_pMainFrame->PostMessage(WM_COMMAND, kTgdCmdMaximize);
}

// Returns false and leaves the present analysis open when the kind has no template or the document
// cannot be made. The caller must already have dealt with unsaved changes.
bool CTGDApp::NewAnalysisOfKind(int kind, bool copySettings) {
    CDocTemplate* templ = GetTemplate(kind);
    if (templ == nullptr) return false;
    SaveWindowPlacement();
    CTGDDoc* old = m_pDocument;
    auto* doc = dynamic_cast<CTGDDoc*>(templ->OpenDocumentFile(""));
    if (doc == nullptr) {
        if (old != nullptr) m_nAnalysisKind = old->GetAnalysisKind();
        return false;
    }
    if (copySettings && old != nullptr) {
        // Has to happen before AdoptDocument, which closes old. The views are then refreshed
        // because they were built before the settings arrived.
        doc->CopySettingsFrom(*old);
        doc->UpdateAllViews(nullptr);
    }
    AdoptDocument(doc);
    return true;
}

void CTGDApp::OnFileNew() {
    if (!CanReplaceDocument()) return;
    CAnalysisDlg dialog;
    dialog.m_nKind = m_nAnalysisKind;
    if (dialog.DoModal() != IDOK) return;
    const int kind = dialog.m_nKind;
    bool copy = false;
    // The question about copying is put only when the present analysis has values, variations or
    // steps to copy.
    if (m_pDocument != nullptr &&
        (!m_pDocument->m_values.empty() || !m_pDocument->m_variations.empty() ||
         m_pDocument->HasSteps()))
        copy = CurrentEngineUi().AskYesNo(TgdAppString(557));
    NewAnalysisOfKind(kind, copy);
}

void CTGDApp::OnNewSpecial() {
    // One question per decision: the tab that asked for this new analysis
    // has already asked whether to save the one it replaces.
    const bool agreed =
        m_pDocument != nullptr && std::exchange(m_pDocument->m_bReplacementAgreed, false);
    if (m_pDocument != nullptr && !agreed && !m_pDocument->SaveModified()) return;
    const int kind = TgdProfile().GetProfileInt("History", "Analysis", m_nAnalysisKind);
    bool copy = false;
    if (m_pDocument != nullptr &&
        (!m_pDocument->m_values.empty() || !m_pDocument->m_variations.empty() ||
         m_pDocument->HasSteps()))
        copy = CurrentEngineUi().AskYesNo(TgdAppString(557));
    NewAnalysisOfKind(kind >= 0 && kind <= 2 ? kind : 0, copy);
}

void CTGDApp::OnFileOpen() {
    if (!CanReplaceDocument()) return;
    FileDialogRequest request;
    request.title = TgdAppString(519);
    request.filter = TgdAppString(555);
    const std::string path = ShowFileDialog(request);
    if (path.empty()) return;
    OpenAnalysis(path);
}

// The kind, and with it the template, comes from the path alone. Returns true once the analysis is
// the one held, and false with the earlier one still open.
bool CTGDApp::OpenAnalysis(const std::string& path) {
    const int kind = TgdAnalysisKindOfPath(path);
    CDocTemplate* templ = GetTemplate(kind);
    if (templ == nullptr) {
        CurrentEngineUi().ShowMessage(FormatResString(195, {path}));
        return false;
    }
    // The analysis already open is not read again, so its unsaved changes stay.
    if (m_pDocument != nullptr && SameDocumentPath(m_pDocument->GetPathName(), path)) return true;
    SaveWindowPlacement();
    auto* doc = dynamic_cast<CTGDDoc*>(templ->OpenDocumentFile(path));
    if (doc == nullptr) {
        // The program's kind follows the analysis it still holds.
        if (m_pDocument != nullptr) {
            m_nAnalysisKind = m_pDocument->GetAnalysisKind();
            g_nAnalysisKind = m_nAnalysisKind;
        }
        return false;
    }
    AdoptDocument(doc);
    return true;
}

void CTGDApp::OnOpenRecentFile(unsigned command) {
    const int index = static_cast<int>(command - kTgdCmdMruFirst);
    if (index < 0 || index >= m_recent->GetSize()) return;
    if (!CanReplaceDocument()) return;
    // A copy of the entry, because a successful opening can change the list through the
    // recent-file hook.
    const std::string path = (*m_recent)[index];
    // An entry is dropped only when the opening failed and the file no longer exists. A file that
    // is there but could not be opened stays listed.
    if (!OpenAnalysis(path) && !std::filesystem::exists(path)) m_recent->Remove(index);
}

void CTGDApp::OnAppAbout() {
    CTgdAboutDlg about;
    about.DoModal();
}

namespace {

// The help file shown in an HTML view over the template's placeholder.
class TgdHelpDialog : public CDialog {
  public:
    explicit TgdHelpDialog(std::string path) : CDialog(kTgdIddHelp), m_path(std::move(path)) {}
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        CWnd* placeholder = GetDlgItem(kTgdHelpPlaceholder);
        if (placeholder == nullptr) return true;
        CRect rect;
        placeholder->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
        // client coordinates.
        ScreenToClient(&rect);
        placeholder->ShowWindow(SW_HIDE);
        // The view takes the id after the placeholder's, as the hidden placeholder still exists
        // under its own.
        if (m_view.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this, kTgdHelpPlaceholder + 1))
            m_view.Navigate(m_path);
        return true;
    }
    CHtmlView& GetView() { return m_view; }

  private:
    std::string m_path;
    CHtmlView m_view;
};

}  // namespace

void CTGDApp::OnHelp() {
    const std::string help = FindHelpFile();
    if (help.empty()) {
        CurrentEngineUi().ShowMessage(FormatResString(900, {LoadResString(906)}));
        return;
    }
    TgdHelpDialog dialog(help);
    dialog.DoModal();
}

// A help file named after the program or its title wins; the book folder is searched only when
// there is none.
std::string CTGDApp::FindHelpFile() const {
    const std::string file = FindTgdHelpFile(TgdProgramPath(), TgdAppString(57344));
    return file.empty() ? FindTgdHelpBook(TgdProgramPath()) : file;
}

// Takes out the old recent-file items, remembers where the first one stood and inserts the present
// list there. A menu without such items is left as it is.
void CTGDApp::UpdateRecentMenu(CMenu& menu) {
    int position = -1;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const UINT id = menu.GetMenuItemID(i);
        if (id >= kTgdCmdMruFirst && id <= kTgdCmdMruLast) {
            if (position < 0) position = i;
            menu.RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
            // Removal moves the later items up by one, so the same position is looked at again.
            // With Open, R1, R2, Exit, R1 goes from position 1 and R2 is then found there too.
            --i;
        }
    }
    if (position < 0) return;
    if (m_recent->GetSize() == 0) {
        // The greyed item carries the first recent-file id, so that the next update still finds
        // the place to insert at.
        menu.InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED, kTgdCmdMruFirst,
                        "Recent File");
        return;
    }
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string() + "/";
    for (int i = 0; i < m_recent->GetSize(); ++i)
        menu.InsertMenu(static_cast<UINT>(position + i), MF_BYPOSITION, kTgdCmdMruFirst + i,
                        m_recent->GetMenuText(i, folder));
}

// ---------------------------------------------------------------------------
// Window placement: the main window's right edge's distance from the
// screen's right edge, its top, and its size.

void CTGDApp::FitMainWindowToForm() {
    // Enlarges the main window until the form's template size fits into the view. It never shrinks
    // the window, because a negative difference counts as 0.
    CTGDView* view = GetView();
    if (m_pMainFrame == nullptr || view == nullptr || view->GetForm().m_hWnd == nullptr) return;
    m_pMainFrame->RecalcLayout();
    if (CFrameWindow* child = view->GetParentFrameWindow()) child->RecalcLayout();
    // The form's own size (its template's), against the room the view has.
    const Resources::DialogTemplate* form = Resources::FindDialogTemplate(view->GetFormId());
    if (form == nullptr) return;
    const CSize units = GetDialogBaseUnits();
    // Dialog templates measure in quarters of the base width and eighths of the base height. With
    // a base width of 8, a form 400 units wide needs 400 * 8 / 4 = 800 pixels; if the view has
    // 700, the window grows by 100.
    const int formWidth = form->cx * units.cx / 4;
    const int formHeight = form->cy * units.cy / 8;
    CRect room;
    view->GetClientRect(&room);
    CRect window;
    m_pMainFrame->GetWindowRect(&window);
    const int width = window.Width() + std::max(0, formWidth - room.Width());
    const int height = window.Height() + std::max(0, formHeight - room.Height());
    m_pMainFrame->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    m_pMainFrame->RecalcLayout();
}

// Called before a document is replaced and when a view or the window goes. The m_bShown test also
// matters during the start, when the first document is opened before RestoreWindowPlacement has
// read the values: without it the default place would overwrite them.
void CTGDApp::SaveWindowPlacement() {
    // Only a window the user has seen has a placement worth keeping.
    if (m_pMainFrame == nullptr || m_pMainFrame->m_hWnd == nullptr || !m_pMainFrame->m_bShown)
        return;
    CRect window;
    m_pMainFrame->GetWindowRect(&window);
    const std::vector<CRect> screens = GetScreenRects();
    const int screenRight = screens.empty() ? window.right : screens.front().right;
    const Profile& profile = TgdProfile();
    // The distance from the right edge is stored, not the left position: on a screen ending at
    // 1920, a window ending at 1900 is saved as 20.
    profile.WriteProfileInt("Settings", "MainWindowX", screenRight - window.right);
    profile.WriteProfileInt("Settings", "MainWindowY", window.top);
    profile.WriteProfileInt("Settings", "MainWindowCX", window.Width());
    profile.WriteProfileInt("Settings", "MainWindowCY", window.Height());
}

void CTGDApp::RestoreWindowPlacement() {
    if (m_pMainFrame == nullptr || m_pMainFrame->m_hWnd == nullptr) return;
    const Profile& profile = TgdProfile();
    const int fromRight = profile.GetProfileInt("Settings", "MainWindowX", 2);
    const int top = profile.GetProfileInt("Settings", "MainWindowY", 2);
    int width = profile.GetProfileInt("Settings", "MainWindowCX", -1);
    int height = profile.GetProfileInt("Settings", "MainWindowCY", -1);
    CRect window;
    m_pMainFrame->GetWindowRect(&window);
    // A width of -1 means that no size has been saved; both measures are then taken from the
    // window as it is.
    if (width == -1) {
        width = window.Width();
        height = window.Height();
    }
    const std::vector<CRect> screens = GetScreenRects();
    const CRect screen = screens.empty() ? CRect(0, 0, 1280, 1024) : screens.front();
    // Part of the window always stays on the screen.
    int left = screen.right - fromRight - width;
    // Keeps at least 50 pixels of the width on the screen. On a screen from 0 to 1920, an 800 wide
    // window may start between -750 and 1870, so a computed left of 2020 becomes 1870.
    left = std::max(screen.left - width + 50, std::min(left, screen.right - 50));
    // The top may not lie above the screen, and at least 50 pixels remain above its lower edge.
    const int y = std::max(screen.top, std::min(top, screen.bottom - 50));
    m_pMainFrame->SetWindowPos(nullptr, left, y, width, height, SWP_NOZORDER);
    // The title bar above the window stays on the screen too, and a saved
    // place from a larger screen does not leave the window half off this one.
    m_pMainFrame->KeepOnWorkArea();
}
