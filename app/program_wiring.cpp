#include "app/program_wiring.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/addin_dialogs.h"
#include "app/addin_manager.h"
#include "app/app_automation.h"
#include "app/batch_solve.h"
#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/help_places.h"
#include "app/help_store.h"
#include "app/main_frame.h"
#include "app/recent_file_menu.h"
#include "app/result_window_automation.h"
#include "app/shell_registration.h"
#include "app/solve_progress_wnd.h"
#include "automation/document_objects.h"
#include "automation/value_objects.h"
#include "base/child_frame_lookup.h"
#include "base/float_doc.h"
#include "base/mem_pool.h"
#include "circuit/circuit_doc.h"
#include "circuit/views/circuit_frame.h"
#include "circuit/views/circuit_view.h"
#include "data/curve_checks.h"
#include "data/data_doc.h"
#include "data/formula.h"
#include "data/label_kinds.h"
#include "data/views/curve_editor.h"
#include "data/views/data_tree_view.h"
#include "data/views/label_sheet.h"
#include "data/views/label_view.h"
#include "mesh/mesh_driver.h"
#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/views/model_file_dialogs.h"
#include "model/views/model_frame.h"
#include "model/views/model_props.h"
#include "model/views/model_view.h"
#include "model/views/undo_settings_dialog.h"
#include "platform/clipboard_format.h"
#include "platform/com/remote/connection.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/recent_file_list.h"
#include "platform/resources.h"
#include "platform/win/async_key_state.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "post/eddy/ac_family.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "post/stress/stress_family.h"
#include "post/stress/views/stress_field_view.h"
#include "post/views/field_frame.h"
#include "ui/tree_view_ex.h"
#include "post/views/time_windows.h"
#include "post/views/result_windows.h"
#include "post/views/circuit_result_window.h"
#include "post/eddy/circuit_results.h"
#include "post/eddy/views/impedance_wizard.h"
#include "problem/app_services.h"
#include "problem/circuit_block_check.h"
#include "problem/problem_doc.h"
#include "problem/refinement_stage.h"
#include "problem/solve_controllers.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/views/new_problem_dialog.h"
#include "problem/views/problem_mail.h"
#include "problem/views/problem_sheet.h"
#include "problem/views/problem_tree_view.h"
#include "problem/views/refine_settings_dialog.h"
#include "solver/ac/ac_install.h"
#include "solver/import/import_stage.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "solver/stress/stress_solver.h"
#include "ui/addin_context_menu.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"
#include "views/view_hooks.h"

namespace {

using ModelSpace::CModelDocImpl;
using ModelSpace::CModelView;

// Whether a document opened now is a client's, opened in the user's own
// program by a call from another process: it shows in no window there (the
// user works in the client's window) until somebody asks for it. A program
// serving clients only shows none anyway until a user sees it.
bool ClientOpensInUsersProgram() { return Remote::ServingPeerCall() && !WindowsUnseen(); }

// The program-wide silent-open switch that the model and data documents
// share: while it is on, a missing file opens as a new document without a
// question (a problem opening its files on the user's behalf).
bool& SilentOpenSwitch() {
    static bool on = false;
    return on;
}

// The problem whose command (a solve, an adaptive solve) is running on
// the GUI thread; null between commands.
CProblemDoc*& CommandedProblem() {
    static CProblemDoc* problem = nullptr;
    return problem;
}

CMainFrame* MainFrame() { return dynamic_cast<CMainFrame*>(GetMainWnd()); }

// A problem whose tree waits for somebody: the main frame's count of
// attention moves and the window with the keyboard focus when it began to
// wait, when the tree would have taken both; once the tree is made, where
// the attention, the menu and the focus were just before, to be given back
// when somebody else took them since.
struct WaitingTree {
    std::uint64_t attentionMoves = 0;
    HWND focusAtOpen = nullptr;
    bool made = false;
    bool keepAttention = false;
    bool keepFocus = false;
    HWND attention = nullptr;
    HMENU menu = nullptr;
    HWND focus = nullptr;
};
std::map<const CDocument*, WaitingTree>& WaitingProblemTrees() {
    static std::map<const CDocument*, WaitingTree> waiting;
    return waiting;
}

HWND FocusWindow() {
    CWnd* focused = CWnd::GetFocus();
    return focused != nullptr ? focused->m_hWnd : nullptr;
}

// The open problems of the program, in document order.
std::vector<CProblemDoc*> OpenProblems(const CCalvoraApp& app) {
    std::vector<CProblemDoc*> problems;
    if (CDocTemplate* docTemplate = app.GetProblemTemplate())
        for (CDocument* doc : docTemplate->GetDocuments())
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) problems.push_back(problem);
    return problems;
}

// Brings the window of a document's first view to the front.
void ActivateDocumentWindow(CDocument& doc) {
    // A client's request in the user's program activates nothing: its
    // documents stay out of sight.
    if (ClientOpensInUsersProgram()) return;
    // Asked for: a frame that waited is made now.
    CDocTemplate::MakePendingFrame(doc);
    auto* view = dynamic_cast<CViewWindow*>(doc.GetFirstView());
    CFrameWindow* frame = view != nullptr ? view->GetParentFrameWindow() : nullptr;
    if (frame != nullptr) frame->ActivateFrame();
}

// A framework message's resource text with its detail (path and cause)
// put in place of "%s", or after the text when it has no place for one.
std::string FrameworkMessageText(unsigned id, const std::string& detail) {
    std::string text = LoadResString(id);
    if (text.empty()) return detail;
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, detail);
    } else if (!detail.empty()) {
        text += "\n\n" + detail;
    }
    return text;
}

// How the save question names a document: its title; a client's document
// (one a script left in the user's program) also as a client's, with its
// folder, so that it is never taken for one of the user's own files.
std::string SaveQuestionName(const CDocument& doc) {
    if (!doc.IsOpenedForClient()) return doc.GetTitle();
    const std::string folder = std::filesystem::path(doc.GetPathName()).parent_path().string();
    return doc.GetTitle() + ", a document a client program opened" +
           (folder.empty() ? std::string() : " in " + folder);
}

// The save dialog of a document without a path: its template's filter and
// extension, the title as the proposed name.
std::string AskSavePath(const CDocument& doc) {
    FileDialogRequest request;
    request.save = true;
    request.overwritePrompt = true;
    request.fileName = doc.GetTitle();
    std::string name;
    std::string extension;
    if (CDocTemplate* docTemplate = doc.GetDocTemplate()) {
        docTemplate->GetDocString(name, CDocTemplate::filterName);
        docTemplate->GetDocString(extension, CDocTemplate::filterExt);
    }
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    request.defaultExtension = extension;
    if (!extension.empty()) {
        if (name.empty()) name = "*." + extension;
        request.filter = name + "|*." + extension + "|All files (*.*)|*.*||";
        if (request.fileName.find('.') == std::string::npos) request.fileName += "." + extension;
    }
    return ShowFileDialog(request);
}

// ---------------------------------------------------------------------------
// The headless core: what a solve needs, with or without windows.

void WireCore() {
    ProblemSpace::AppServices::Instance().SetGuiThread(std::this_thread::get_id());
    // The mesher fills the model's meshing hooks (meshAreaFromBoundary,
    // smoothAreaMesh, rebuildRefinedMeshes).
    MeshSpace::InstallMesher();
    ModelSpace::GetModelHooks().countMeshNodes = [](CModelDocImpl& doc) {
        return doc.CountMeshNodes(false, doc.GetEditContext());
    };
    RegisterLabelKinds();
    // Documents make their automation objects (they need no window).
    Automation::InstallDocumentObjects();
    // The solvers and the import, post-solve and refinement stages enter
    // the problem's stage table.
    SolverSpace::InstallSolvers();
    SolverSpace::InstallPostSolveStage();
    SolverSpace::InstallImportStages();
    SolverSpaceStress::InstallStressSolver();
    SolverSpaceEddy::InstallHarmonicSolver();
    ProblemSpace::InstallRefinementStages();
    // A circuit's blocks are checked against the problem that uses it.
    InstallCircuitBlockCheck();
    // What the results document computes while it reads a layer: the nodal
    // field recovery, then the value ranges the pictures start from.
    ShowSpace::InstallDerivativeSteps();
    ShowSpace::InstallRangeSteps();
    // The stress family answers the tables, plots, exports and quantities
    // of stress results.
    ShowSpaceStress::RegisterStressFamily();
}

// ---------------------------------------------------------------------------
// Documents: the save question, the save path, framework messages.

void WireDocuments(CCalvoraApp& app, CMainFrame& frame) {
    DocumentFrameworkHooks& hooks = DocumentHooks();
    hooks.reportMessage = [](unsigned id, const std::string& detail) {
        ShowMessageBox(FrameworkMessageText(id, detail), MB_OK | MB_ICONEXCLAMATION, id);
    };
    hooks.addToRecentFileList = [&app](const std::string& path) {
        // The files a client opens and saves (a study's points, a label
        // varier's generated problems) are its own: the user's list names
        // only what the user worked on, also in the user's own program that
        // serves a client beside the user.
        if (CoCalvoraApp::Instance().ServesClientsOnly() || Remote::ServingPeerCall()) return;
        if (CRecentFileList* recent = app.GetRecentFileList()) recent->Add(path);
    };
    hooks.askToSave = [](const CDocument& doc) {
        // Nobody to ask (an automation call, a batch): the edits stay in
        // the document and nothing is written behind the user's back.
        if (IsMessageBoxQuiet()) return IDNO;
        return ShowMessageBox(FormatResString(AFX_IDP_ASK_TO_SAVE, {SaveQuestionName(doc)}),
                              MB_YESNOCANCEL | MB_ICONEXCLAMATION, AFX_IDP_ASK_TO_SAVE);
    };
    // A document opened by a call of another process is a client's, also
    // in the user's own program.
    hooks.openingForClient = [] { return Remote::ServingPeerCall(); };
    hooks.askSavePath = AskSavePath;

    FloatDocHooks& floatDoc = GetFloatDocHooks();
    // The frames the document objects reach.
    InstallDocumentWindowHooks();
    InstallResultWindowHooks();
    floatDoc.hideControlBar = [](unsigned id) { CMainFrame::HideContextBar(id); };
    ChildFramesHook() = [&frame] {
        std::vector<CFrameWnd*> frames;
        if (frame.m_hWndMDIClient == nullptr) return frames;
        CMDIChildWindow* active = frame.MDIGetActive();
        if (active != nullptr) frames.push_back(active);
        for (CMDIChildWindow* child : MdiChildren(frame.m_hWndMDIClient))
            if (child != active) frames.push_back(child);
        return frames;
    };
    floatDoc.addFrameToDockingWindow = [&frame](CFrameWnd* added) {
        auto* docking = dynamic_cast<CDockingFrame*>(added);
        CDockingWnd* dock = docking != nullptr ? docking->GetDockingWnd() : nullptr;
        if (dock == nullptr) dock = frame.GetLeftDockingWnd();
        if (dock != nullptr && docking != nullptr && !dock->HasFrame(docking))
            dock->AddFrame(docking);
    };
}

// ---------------------------------------------------------------------------
// Models: their windows, questions and dialogs.

void WireModels(CCalvoraApp& app, CMainFrame& frame) {
    if (CDocTemplate* models = app.GetModelTemplate()) {
        models->SetFrameFactory([&frame](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
            return CreateModelWindow(doc, &frame);
        });
        // A model a client opens in the user's program (a study's point
        // loading its problem's model) shows in no window there: its window
        // waits until somebody asks for it (the client for the model's
        // windows, the user opening the file, or taking the program over).
        models->SetFrameDeferral(
            [](const CDocument&, bool) { return ClientOpensInUsersProgram(); });
    }
    // The model view's own hooks: updateViews, zoomToFit, viewPickDistance.
    InstallModelViewHooks();

    ModelSpace::ModelHooks& hooks = ModelSpace::GetModelHooks();
    hooks.loadString = [](int id) { return LoadResString(static_cast<unsigned>(id)); };
    hooks.waitCursor = [](bool on) { ShowWaitCursor(on); };
    hooks.showStatusMessage = [](std::string_view text) {
        CMainFrame* main = MainFrame();
        if (main == nullptr) return;
        const std::string shown =
            text.empty() ? LoadResString(AFX_IDS_IDLEMESSAGE) : std::string(text);
        main->GetStatusBar().SetPaneText(0, shown.c_str());
    };
    hooks.viewEditContext = [](CModelDocImpl& doc, ModelSpace::EditContext& context) {
        for (CView* view : doc.GetViews())
            if (auto* model = dynamic_cast<CModelView*>(view)) {
                context = model->GetEditContext();
                return true;
            }
        return false;
    };
    hooks.zoomActiveView = [](CModelDocImpl& doc, const FloatRect& rect) {
        CModelView* view = ModelSpace::GetActiveModelView();
        if (view != nullptr && view->GetModelDocument() == &doc) view->SetWorldRect(rect, true);
    };
    // A model opened or saved under a path: an open problem that names the
    // file and shows no model yet takes it as its own (and so answers its
    // Solve and Analyze Results); a problem whose model was saved under
    // another name refers to the new file from now on (and has changed).
    hooks.notifyProblemsOfModel = [&app](CModelDocImpl& doc, const std::string& path) {
        if (path.empty()) return;
        for (CProblemDoc* problem : OpenProblems(app)) {
            const bool named = problem->ReferencesFile(path.c_str(), kSlotModel);
            if (problem->IsOwnDocument(kSlotModel, &doc)) {
                if (named) continue;
                problem->SetFileName(kSlotModel, std::string_view(path));
                problem->SetModifiedFlag(true);
                problem->UpdateAllViews(nullptr);
            } else if (named && problem->GetModelDocument() == nullptr) {
                problem->AttachModel(&doc, true);
            }
        }
    };
    hooks.messageBox = ModelSpace::ShowModelMessage;
    hooks.undoSettingsDialog = ModelSpace::RunUndoSettingsDialog;
    hooks.silentOpen = [] {
        return SilentOpenSwitch() || ProblemSpace::AppServices::Instance().IsUnattended();
    };

    ModelSpace::GetModelFileHooks().showMessage = [](int id) {
        ShowMessageBoxId(static_cast<unsigned>(id), MB_OK | MB_ICONEXCLAMATION);
    };

    ModelSpace::DxfHooks& dxf = ModelSpace::GetDxfHooks();
    dxf.openDialog = ModelSpace::RunDxfOpenDialog;
    dxf.exportDialog = ModelSpace::RunExportFileDialog;
    dxf.escapeKeyDown = ModelSpace::IsEscapeKeyDown;
    dxf.fileError = ModelSpace::ShowFileError;

    // Escape stops a mesh build made in a window. The build runs on the GUI
    // thread without returning to its loop, so at its cancel polls it
    // delivers the events waiting there (the user's other input is held
    // back from the windows meanwhile), where the key pressed waits. Each
    // poll takes the presses made since the previous one; the driver
    // discards what the poll at a build's start takes, so only a press made
    // during the build stops it. A key seen down is no press: the Escape
    // that closed a dialog is down in the program's eyes until its release
    // comes, which may never reach the program. A client's build (the object
    // model's BuildMesh) delivers nothing and is not stopped by the keyboard:
    // the client asked for it and gets its mesh; an Escape pressed in the
    // window meanwhile waits until the build has ended.
    MeshSpace::SetMeshCancelPoll([] {
        thread_local AsyncKeyState::KeyPressWatch escape(static_cast<int>(VK_ESCAPE));
        if (MeshSpace::InteractiveBuildRunning()) {
            AsyncKeyState::DeliverKeysWhileBusy();
        } else {
            AsyncKeyState::StartBusyStep();
        }
        return escape.TakePress();
    });

    // The label boxes of a model's property sheet also offer the labels
    // that the open problems using the model define in their data.
    ModelSpace::SetProblemLabelSource([&app](CModelDocImpl& model, int kind) {
        std::vector<std::string> names;
        if (kind < 0 || kind > 2) return names;
        for (CProblemDoc* problem : OpenProblems(app)) {
            const std::string& path = model.GetPathName();
            const bool uses = problem->IsOwnDocument(kSlotModel, &model) ||
                              (!path.empty() && problem->ReferencesFile(path.c_str(), kSlotModel));
            if (!uses) continue;
            for (int slot = 0; slot < 2; ++slot) {
                CDataDoc* data = problem->GetDataDoc(slot);
                const DataEditor::ItemList* list =
                    data != nullptr ? data->GetLabelList(kind) : nullptr;
                if (list == nullptr) continue;
                for (const DataEditor::Item& item : *list) names.push_back(item.name);
            }
        }
        return names;
    });
}

// ---------------------------------------------------------------------------
// Views: what the drawing and plot views ask of the main frame.

void WireViews() {
    ViewHooks& views = GetViewHooks();
    views.statusBar = []() -> CStatusBar* {
        CMainFrame* main = MainFrame();
        return main != nullptr ? static_cast<CStatusBar*>(&main->GetStatusBar()) : nullptr;
    };
    views.showContextBar = [](UINT id) {
        // A view that takes the focus during a client's request in the
        // user's program (a window the client asked for) leaves the bars to
        // the window the user works in.
        if (ClientOpensInUsersProgram()) return;
        CMainFrame::ShowContextBar(id);
    };
    views.enableArcAngleBox = [] {
        CMainFrame* main = MainFrame();
        CModelBar* bar = main != nullptr ? CModelBar::Of(main) : nullptr;
        if (bar != nullptr && bar->GetAngleBox().m_hWnd != nullptr)
            bar->GetAngleBox().EnableWindow(true);
    };
    views.showArcAngle = [](double degrees) {
        CMainFrame* main = MainFrame();
        if (CModelBar* bar = main != nullptr ? CModelBar::Of(main) : nullptr)
            bar->ShowViewAngle(degrees);
    };
    views.timeLayerBox = []() -> CComboBox* {
        CMainFrame* main = MainFrame();
        CShowBar* bar = main != nullptr ? CShowBar::Of(main) : nullptr;
        return bar != nullptr ? &bar->GetValueBox() : nullptr;
    };
    views.timeLayerShown = [](float time) {
        CMainFrame* main = MainFrame();
        if (CShowBar* bar = main != nullptr ? CShowBar::Of(main) : nullptr)
            bar->NoteShownValue(time);
    };
    views.isActiveChildMaximized = [] {
        CMainFrame* main = MainFrame();
        return main != nullptr && main->GetMDIClientObject().IsMaximizedFlag();
    };
    views.newPoint = [](double x, double y, IDispatch** out) -> HRESULT {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        Corvane::Point* point = nullptr;
        const HRESULT hr = Automation::NewPointObject(x, y, &point);
        if (SUCCEEDED(hr)) *out = point;
        return hr;
    };
}

// ---------------------------------------------------------------------------
// Label data: their windows and what the data documents ask of problems.

void WireData(CCalvoraApp& app, CMainFrame& frame) {
    for (int kind = 0; kind < 9; ++kind) {
        CDocTemplate* data = app.GetDataTemplate(kind);
        if (data == nullptr) continue;
        data->SetFrameFactory([&frame](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
            return CreateDataTreeWindow(doc, &frame);
        });
        // A data document opened out of sight (a problem's own) shows in no
        // window until it is asked for; while no user sees the program,
        // its window and tree are made only then (see MakePendingFrames).
        // Its tree, made later, is told then what it was told meanwhile (a
        // data document's updates carry a label name or nothing), so that
        // it opens as the tree told all along (the label last changed
        // selected, its branch open).
        data->SetFrameDeferral(
            [](const CDocument&, bool makeVisible) {
                return (!makeVisible && WindowsUnseen()) || ClientOpensInUsersProgram();
            },
            [](std::intptr_t hint, void* object) -> CDocTemplate::UpdateNote {
                const auto* text = static_cast<const char*>(object);
                std::string name =
                    text != nullptr ? std::string(text, strnlen(text, kLabelNameLimit)) : "";
                const bool named = text != nullptr;
                return [hint, name, named](CDocument& doc) {
                    std::string copy = name;
                    doc.UpdateAllViews(nullptr, hint, named ? copy.data() : nullptr);
                };
            });
    }
    // Resource texts, message boxes, the clipboard and frame visibility.
    InstallDataTreeServices();
    DataDocHooks& hooks = GetDataDocHooks();
    hooks.currentTime = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    // Unattended (an automation call), a missing data file is made without
    // asking.
    hooks.getSilentOpen = [] {
        return SilentOpenSwitch() || ProblemSpace::AppServices::Instance().IsUnattended();
    };
    hooks.setSilentOpen = [](bool on) { SilentOpenSwitch() = on; };
    hooks.currentProblem = []() -> CDocument* {
        CChildFrame* child = GetActiveChildFrame();
        CDocument* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
        return dynamic_cast<CProblemDoc*>(doc);
    };
    hooks.problemLinksPath = [](CDocument* doc, const std::string& path, int slot) {
        auto* problem = dynamic_cast<CProblemDoc*>(doc);
        return problem != nullptr && !path.empty() && problem->ReferencesFile(path.c_str(), slot);
    };
    hooks.collectProblemsUsingPath = [&app](const std::string& path, int slot) {
        std::vector<CDocument*> users;
        if (path.empty()) return users;
        for (CProblemDoc* problem : OpenProblems(app))
            if (problem->ReferencesFile(path.c_str(), slot)) users.push_back(problem);
        return users;
    };
    hooks.collectProblemsUsingDoc = [&app](CDataDoc& data, int slot) {
        std::vector<CDocument*> users;
        const std::string& path = data.GetPathName();
        for (CProblemDoc* problem : OpenProblems(app))
            if (problem->IsOwnDocument(slot, &data) ||
                (!path.empty() && problem->ReferencesFile(path.c_str(), slot)))
                users.push_back(problem);
        return users;
    };
    hooks.assignSummary = [](CDocument* doc, ProblemSummary& summary) {
        auto* problem = dynamic_cast<CProblemDoc*>(doc);
        if (problem == nullptr) return;
        summary.problemType = problem->m_nKind;
        summary.coordinateClass = problem->m_nClass;
        summary.precision = problem->m_nPrecision;
        summary.flags = problem->m_nFlags;
        summary.lengthUnit = problem->m_nLengthUnit;
        summary.frequency = problem->m_fFrequency;
        summary.transient = problem->IsTransient();
        summary.circuit = problem->HasCircuit();
    };
    // The label sheets of every kind (and runLabelSheet).
    InstallLabelSheets();

    // The tree shows as missing the labels the models of the problems using
    // the document need and no data document of theirs defines.
    GetDataTreeHooks().collectMissingNames = [&app](CDataDoc& doc, int kind) {
        std::vector<std::string> names;
        if (kind < 0 || kind > 2) return names;
        const std::string& path = doc.GetPathName();
        for (CProblemDoc* problem : OpenProblems(app)) {
            const bool uses =
                problem->GetDataDoc1() == &doc || problem->GetDataDoc2() == &doc ||
                (!path.empty() && (problem->ReferencesFile(path.c_str(), kSlotData1) ||
                                   problem->ReferencesFile(path.c_str(), kSlotData2)));
            if (!uses) continue;
            MemPool pool(17, MemPool::kDefaultChunkSize);
            problem->CollectLabelNames(pool, kind);
            MemPool::Iterator it;
            for (void* p = it.First(pool); p != nullptr; p = it.Next()) {
                const std::string name(static_cast<const char*>(p),
                                       strnlen(static_cast<const char*>(p), 17));
                bool defined = false;
                for (CDataDoc* data : {problem->GetDataDoc1(), problem->GetDataDoc2()})
                    defined =
                        defined || (data != nullptr && data->FindLabel(name, kind) != nullptr);
                if (!defined && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        }
        return names;
    };

    FormulaHooks& formula = GetFormulaHooks();
    formula.loadString = [](unsigned id) { return LoadResString(id); };
    formula.messageBox = [](const std::string& text, unsigned style) {
        return ShowMessageBox(text, style);
    };
    // The curve checks ask while a curve is accepted; unattended, a box
    // answers no (accept the curve as it is).
    GetCurveCheckHooks().askYesNo = AskCurveQuestion;
}

// ---------------------------------------------------------------------------
// Problems: their windows, commands, solves and results.

void WireProblems(CCalvoraApp& app, CMainFrame& frame) {
    // A problem shows as its tree in a docking frame at the left.
    if (CDocTemplate* problems = app.GetProblemTemplate())
        problems->SetFrameFactory([&frame](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
            CDockingWnd* dock = frame.GetLeftDockingWnd();
            if (dock == nullptr) return nullptr;
            // A tree that waited takes the attention (commands, menu,
            // focus) as it would have at the open, unless a window took it
            // since: then it is given back once the tree has had its first
            // update (see the wait hold below).
            if (auto waiting = WaitingProblemTrees().find(doc);
                waiting != WaitingProblemTrees().end()) {
                WaitingTree& tree = waiting->second;
                tree.made = true;
                tree.keepAttention = tree.attentionMoves != frame.GetAttentionMoves();
                tree.attention = frame.GetFrameActivationHwnd();
                tree.menu = GetMenu(frame.m_hWnd);
                tree.focus = FocusWindow();
                tree.keepFocus = tree.focus != nullptr && tree.focus != tree.focusAtOpen;
            }
            auto* docking = new CDockingFrame();
            if (!docking->LoadFrame(kIdrProblem, WS_VISIBLE, dock)) return nullptr;
            auto* problem = dynamic_cast<CProblemDoc*>(doc);
            if (problem == nullptr || CreateProblemTreeView(*docking, *problem) == nullptr) {
                docking->DestroyWindow();
                return nullptr;
            }
            dock->AddFrame(docking);
            return docking;
        });
    // While no user sees the program, a problem's tree is made only when
    // somebody needs it (a user taking over, the problem's window
    // activated). Its place in the left dock is held meanwhile, so that the
    // main window keeps the document area, and every window opened later
    // the size and place, that the tree's frame gives it. The tree is told
    // what it was told meanwhile (a problem's updates carry a label name
    // or nothing, the hint its kind) and the labels selected in it, so
    // that it opens as the tree told all along.
    if (CDocTemplate* problems = app.GetProblemTemplate()) {
        // The same for a problem a client opens in the user's program: no
        // second tree comes into the user's dock.
        problems->SetFrameDeferral(
            [](const CDocument&, bool) { return WindowsUnseen() || ClientOpensInUsersProgram(); },
            [](std::intptr_t hint, void* object) -> CDocTemplate::UpdateNote {
                const bool named = object != nullptr && hint >= 0 && hint <= 2;
                std::string name =
                    named ? std::string(static_cast<const char*>(object),
                                        strnlen(static_cast<const char*>(object), kLabelNameLimit))
                          : "";
                return [hint, name, named](CDocument& doc) {
                    std::string copy = name;
                    doc.UpdateAllViews(nullptr, hint, named ? copy.data() : nullptr);
                };
            });
        problems->SetFrameWaitHold([&frame](CDocument& doc) -> std::shared_ptr<void> {
            // A client's problem in the user's program holds nothing: the
            // user's document area, windows and attention stay as they are
            // (an empty dock would push the user's windows aside).
            if (!WindowsUnseen()) return nullptr;
            CDockingWnd* dock = frame.GetLeftDockingWnd();
            if (dock == nullptr) return nullptr;
            dock->HoldFramePlace();
            // The tree would have the attention now; no other frame keeps
            // it meanwhile.
            frame.SetActiveDockingFrame(nullptr);
            WaitingTree& tree = WaitingProblemTrees()[&doc];
            tree = WaitingTree{};
            tree.attentionMoves = frame.GetAttentionMoves();
            tree.focusAtOpen = FocusWindow();
            const HWND window = dock->m_hWnd;
            const CDocument* waiting = &doc;
            return std::shared_ptr<void>(dock, [&frame, window, waiting](void* held) {
                if (auto it = WaitingProblemTrees().find(waiting);
                    it != WaitingProblemTrees().end()) {
                    const WaitingTree tree = it->second;
                    WaitingProblemTrees().erase(it);
                    if (tree.made && tree.keepAttention) {
                        frame.SetFrameActivationHwnd(tree.attention);
                        if (GetMenu(frame.m_hWnd) != tree.menu) {
                            frame.MDISetMenu(tree.menu, nullptr);
                            DrawMenuBar(frame.m_hWnd);
                        }
                    }
                    if (tree.made && tree.keepFocus)
                        if (CWnd* back = CWnd::FromHandlePermanent(tree.focus)) back->SetFocus();
                }
                // The dock may have gone with the main window first.
                auto* kept = static_cast<CDockingWnd*>(held);
                if (dynamic_cast<CDockingWnd*>(CWnd::FromHandlePermanent(window)) == kept)
                    kept->ReleaseFramePlace();
            });
        });
    }
    // A picture of the main window shows the trees in its dock.
    SetUnseenPictureHook([&app] {
        for (CProblemDoc* problem : OpenProblems(app))
            if (CDocTemplate::HasPendingFrame(*problem)) CDocTemplate::MakePendingFrame(*problem);
    });

    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    services.newProblemSheet = RunNewProblemWizard;
    services.activateDocument = ActivateDocumentWindow;
    services.runCommand = [&app, &frame](CProblemDoc& problem, unsigned id) {
        // The refinement settings dialog that a solve may ask names this
        // problem.
        CommandedProblem() = &problem;
        struct Forget {
            ~Forget() { CommandedProblem() = nullptr; }
        } forget;
        switch (id) {
            case kCmdSolve:
                problem.SolveCommand();
                return;
            case kCmdSolveAdaptive:
                problem.SolveAdaptiveCommand();
                return;
            case kCmdAnalyzeResults:
                problem.AnalyzeResultsCommand();
                return;
            case kCmdBatchSolve:
                RunBatchSolve(app.GetProblemTemplate(), &frame);
                return;
            case kCmdSendMail:
                SendProblemByMail(problem, &frame);
                return;
            case kCmdProperties:
                ShowProblemProperties(problem, &frame);
                return;
            default:
                // Commands whose windows this build does not have yet.
                ShowMessageBox(LoadResString(kIdsAppCommandNotBuilt), MB_OK | MB_ICONINFORMATION);
                return;
        }
    };
    ProblemSpace::SetRefineSettingsDialog(ProblemSpace::MakeRefineSettingsDialog([] {
        CProblemDoc* problem = CommandedProblem();
        return problem != nullptr ? problem
                                  : ProblemSpace::AppServices::Instance().GetCurrentProblem();
    }));
    // The tree's label selection (selectLabelInViews) and the solve
    // driver's completion notice (postCommand).
    InstallProblemTreeServices();

    ProblemTreeHooks& tree = GetProblemTreeHooks();
    tree.openReferenced = [](CProblemDoc& problem, bool isLink, int slot) {
        if (CDocument* doc = problem.OpenReferencedDocument(isLink, slot))
            ActivateDocumentWindow(*doc);
    };
    tree.bringMainWindowToFront = [&frame] {
        // Showing a top-level window activates it.
        frame.ShowWindow(frame.IsIconic() ? SW_RESTORE : SW_SHOW);
    };

    GetProblemPropertiesHooks().sendResultsCommand = [](CDocument& results, unsigned command) {
        for (CView* view : results.GetViews())
            if (auto* window = dynamic_cast<CViewWindow*>(view); window && window->m_hWnd)
                window->SendMessage(WM_COMMAND, command, 0);
    };

    ProblemSpace::SolveDriverHooks& driver = ProblemSpace::GetSolveDriverHooks();
    // A solved problem's results open in a field window of their family.
    ShowSpace::InstallFieldWindowTemplate(&frame);
    ShowSpace::InstallTimeWindowTemplates(&frame);
    // Its contour's tables and XY plots open in windows of the same frame.
    ShowSpace::InstallResultWindowTemplates(&frame);
    // The circuit window of a result with a circuit.
    ShowSpace::InstallCircuitResultWindows(&frame);
    ShowSpaceEddy::InstallHarmonicCircuitResults();
    // The impedance wizard and the AC answers of the inductance wizard.
    ShowSpaceEddy::InstallHarmonicWizards();
    // The AC results' field window, and the AC family behind the contour
    // tables, plots and exports.
    ShowSpaceEddy::InstallFieldWindowTemplate(&frame);
    ShowSpaceEddy::RegisterAcResultFamily();
    // Stress results open in a field window of stress views.
    ShowSpaceStress::InstallStressFieldWindowTemplate(&frame);
    driver.hasResultsWindow = [](int family) {
        return family == ProblemSpace::kFamilyGeneral || family == ProblemSpace::kFamilyHarmonic ||
               family == ProblemSpace::kFamilyStress;
    };
    driver.openResults = [](CProblemDoc& problem, int family) -> CDocument* {
        if (family == ProblemSpace::kFamilyHarmonic) return ShowSpaceEddy::OpenFieldWindow(problem);
        if (family == ProblemSpace::kFamilyStress)
            return ShowSpaceStress::OpenStressResultWindow(problem);
        if (family != 0) {
            ShowMessageBoxId(ProblemSpace::kIdsResultsNotAvailable, MB_OK | MB_ICONINFORMATION);
            return nullptr;
        }
        // A client's results in the user's program open out of sight.
        return ShowSpace::OpenResultWindow(problem, !ClientOpensInUsersProgram());
    };
    driver.activateDocument = ActivateDocumentWindow;
    driver.closeResults = [](CDocument& doc) { doc.OnCloseDocument(); };
    driver.openModel = [](CProblemDoc& problem) {
        problem.OpenReferencedDocument(false, kSlotModel);
    };
    InstallSolveProgressWindows(&frame);
}

// ---------------------------------------------------------------------------
// Circuits: the problems that use them, and their windows.

// What the circuit documents ask of the program, with or without windows.
void WireCircuitDocuments(CCalvoraApp& app) {
    CircuitDocHooks& hooks = GetCircuitDocHooks();
    hooks.currentTime = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    hooks.isSilentOpen = [] { return SilentOpenSwitch(); };
    // A circuit opened, saved under a path or closed: the problems attached
    // to it let it go, then every open problem whose circuit is the path
    // takes it (its command handler and label observer).
    hooks.notifyProblemsOfCircuit = [&app](CCircuitDoc& doc, const std::string& path) {
        const std::vector<CProblemDoc*> problems = OpenProblems(app);
        for (CProblemDoc* problem : problems)
            if (problem->GetCircuitDocument() == &doc) problem->DetachCircuit();
        if (path.empty()) return;
        for (CProblemDoc* problem : problems)
            if (problem->HasCircuit() && problem->ReferencesFile(path.c_str(), kSlotCircuit))
                problem->AttachCircuit(&doc);
    };
    hooks.findOpenCircuit = [&app](const CCircuitDoc& doc,
                                   const std::string& path) -> CCircuitDoc* {
        CDocTemplate* circuits = app.GetCircuitTemplate();
        if (circuits == nullptr) return nullptr;
        for (CDocument* open : circuits->GetDocuments())
            if (open != &doc && SameDocumentPath(open->GetPathName(), path))
                return dynamic_cast<CCircuitDoc*>(open);
        return nullptr;
    };
    // A problem's circuit: in its window for the user, hidden for the solve
    // and the result windows.
    ProblemSpace::AppServices::Instance().openCircuitDocument =
        [&app](const std::string& path, bool visible) -> CCircuitDoc* {
        return OpenCircuitDocument(app.GetCircuitTemplate(), path, visible);
    };
}

void WireCircuitWindows(CCalvoraApp& app, CMainFrame& frame) {
    if (CDocTemplate* circuits = app.GetCircuitTemplate()) InstallCircuitWindows(*circuits, &frame);
}

// ---------------------------------------------------------------------------
// Add-ins: their commands in the frame's menus, prompts and command range,
// in the tree views' item menus, and the application object they are given.

// The view kind of the active window: 0 none, 1 the problem tree or a label
// view, 2 the model view, 4 the circuit editor, 3 any other.
int WiringAddinViewKind(CMainFrame& frame) {
    CFrameWindow* active = frame.GetActiveFrame();
    if (active == nullptr || active == &frame) return 0;
    CViewWindow* view = active->GetActiveViewWindow();
    if (dynamic_cast<CModelView*>(view) != nullptr) return 2;
    if (dynamic_cast<CProblemTreeView*>(view) != nullptr || dynamic_cast<CLabelView*>(view) != nullptr)
        return 1;
    if (dynamic_cast<CCircuitView*>(view) != nullptr) return 4;
    return 3;
}

constexpr UINT kAddinManagerCommand = 1115;

void WireAddins(CCalvoraApp& app, CMainFrame& frame) {
    CAddinManager& manager = ReloadAddinManager();
    manager.SetToolbar(CAddinManager::kStandardBar, &frame.GetToolBar());
    manager.SetToolbar(CAddinManager::kModelBar,
                       dynamic_cast<CToolBar*>(frame.FindContextBar(CMainFrame::kIdModelBar)));
    manager.SetToolbar(CAddinManager::kShowBar,
                       dynamic_cast<CToolBar*>(frame.FindContextBar(CMainFrame::kIdShowBar)));
    manager.SetToolbar(CAddinManager::kCircuitBar,
                       dynamic_cast<CToolBar*>(frame.FindContextBar(CMainFrame::kIdCircuitBar)));
    manager.MergeToolbarButtons();
    frame.RecalcLayout();
    AddinHost& host = GetAddinHost();
    host.application = []() -> IDispatch* {
        IDispatch* dispatch = nullptr;
        CoCalvoraApp::Instance().QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        return dispatch;
    };
    host.mainWindowEnabled = [&frame] { return frame.IsWindowEnabled(); };
    host.currentViewKind = [&frame] { return WiringAddinViewKind(frame); };
    frame.SetPromptHook([](UINT& id, std::string& text) { GetAddinManager().GetStatusPrompt(&id, &text); });
    frame.SetAppCommandHandler([&app, &frame](UINT id, int code, void* extra) {
        if (id == kAddinManagerCommand) {
            if (code == CN_UPDATE_COMMAND_UI) {
                if (extra != nullptr) static_cast<CCmdUI*>(extra)->Enable(true);
            } else if (code == CN_COMMAND) {
                RunAddinManagerDialog(GetAddinManager(), &frame);
                frame.RecalcLayout();
            }
            return true;
        }
        if (id < kFirstAddinCommand || id > kLastAddinCommand) return app.OnAppCommand(id, code, extra);
        CAddinManager& addins = GetAddinManager();
        if (code == CN_UPDATE_COMMAND_UI) {
            if (extra != nullptr)
                static_cast<CCmdUI*>(extra)->Enable(addins.CommandOfId(static_cast<int>(id)) != nullptr);
            return true;
        }
        if (code != CN_COMMAND) return false;
        return addins.ExecuteCommand(static_cast<int>(id), WiringAddinViewKind(frame));
    });
    TreeViewShell& trees = GetTreeViewShell();
    trees.addContextMenuCommands = [](CMenu* popup, const std::string& context) {
        GetAddinManager().AddContextMenuCommands(popup, context);
    };
    trees.executeAddinCommand = [](CTreeViewEx&, UINT id) {
        GetAddinManager().ExecuteCommand(static_cast<int>(id), 1);
    };
    AddinContextMenuHooks& views = GetAddinContextMenuHooks();
    views.addCommands = [](CMenu* popup, const std::string& context) {
        GetAddinManager().AddContextMenuCommands(popup, context);
    };
    views.execute = [](UINT id, int viewKind) {
        return GetAddinManager().ExecuteCommand(static_cast<int>(id), viewKind);
    };
    views.exists = [](UINT id) { return GetAddinManager().CommandOfId(static_cast<int>(id)) != nullptr; };
}

// ---------------------------------------------------------------------------
// The main frame's own hooks and the program's message boxes.

void WireFrame(CCalvoraApp& app, CMainFrame& frame) {
    InstallMessageBoxDialogs("Calvex");
    // A client's request (a document it opens, a window it activates)
    // never raises the user's window or takes the user's keyboard. Calls
    // are served on the windows' thread; a peer's call back into a call
    // this program made elsewhere is left alone.
    Remote::SetPeerCallObserver([](bool serving) {
        if (WinApp::IsGuiThread()) HoldActivation(serving);
    });
    frame.SetAppCommandHandler(
        [&app](UINT id, int code, void* extra) { return app.OnAppCommand(id, code, extra); });
    // A folder found that does not open as help counts as no help: the
    // help commands then say where help was looked for.
    const std::string helpFolder = UsableHelpFolder(CurrentProgramPath());
    // Error information of the object model names its page of the help.
    Automation::SetObjectModelHelpFile(
        helpFolder.empty() ? std::string() : helpFolder + "/" + Corvane::kObjectModelHelpFile);
    frame.SetHelpServices(helpFolder, GetDefaultExamplesFolder(), [&app](const std::string& path) {
        return app.OpenDocumentForUser(path) != nullptr;
    });
    // Files dropped on the main window open as File > Open opens them.
    frame.SetDropHandler([&app](const std::string& path) { app.OpenDocumentForUser(path); });
    // A program that only served clients was placed for them: the user's
    // next start keeps the user's own place and folder.
    frame.SetWritesSettingsHook([] { return !CoCalvoraApp::Instance().ServesClientsOnly(); });
    frame.SetCanCloseHook([&app] {
        CDocManager* documents = app.GetDocManager();
        return documents == nullptr || documents->SaveAllModified();
    });
    frame.SetMenuPopupHook([&app, &frame](CMenu& menu) {
        if (CRecentFileList* recent = app.GetRecentFileList()) {
            std::error_code ec;
            UpdateRecentFileMenu(menu, *recent, std::filesystem::current_path(ec).string());
        }
        GetAddinManager().OnInitMenuPopup(CMenu::FromHandle(GetMenu(frame.m_hWnd)), &menu, false);
    });
    WireAddins(app, frame);
}

}  // namespace

void WireProgram(CCalvoraApp& app, CMainFrame* frame) {
    WireCore();
    WireCircuitDocuments(app);
    if (frame == nullptr) return;
    WireDocuments(app, *frame);
    WireModels(app, *frame);
    WireViews();
    WireData(app, *frame);
    WireProblems(app, *frame);
    WireCircuitWindows(app, *frame);
    WireFrame(app, *frame);
}

void UnwireProgram() {
    if (CAddinManager* addins = FindAddinManager()) {
        addins->ReleaseAll();
        for (auto bar : {CAddinManager::kStandardBar, CAddinManager::kModelBar,
                         CAddinManager::kShowBar, CAddinManager::kCircuitBar})
            addins->SetToolbar(bar, nullptr);
    }
    GetAddinHost() = AddinHost{};
    GetTreeViewShell().addContextMenuCommands = {};
    GetTreeViewShell().executeAddinCommand = {};
    GetAddinContextMenuHooks() = AddinContextMenuHooks{};
    DocumentHooks() = DocumentFrameworkHooks{};
    GetFloatDocHooks() = FloatDocHooks{};
    ChildFramesHook() = nullptr;
    Automation::GetDocumentWindowHooks() = Automation::DocumentWindowHooks{};
    Automation::SetObjectModelHelpFile({});
    GetViewHooks() = ViewHooks{};
    GetDataTreeHooks() = DataTreeHooks{};
    GetProblemTreeHooks() = ProblemTreeHooks{};
    GetProblemPropertiesHooks() = ProblemPropertiesHooks{};
    GetCurveCheckHooks() = CurveCheckHooks{};
    ModelSpace::GetModelFileHooks() = ModelSpace::ModelFileHooks{};
    ModelSpace::GetDxfHooks() = ModelSpace::DxfHooks{};
    ModelSpace::SetProblemLabelSource({});
    ModelSpace::ModelHooks& model = ModelSpace::GetModelHooks();
    // The mesher's hooks are the core's and stay.
    ModelSpace::ModelHooks kept;
    kept.meshAreaFromBoundary = std::move(model.meshAreaFromBoundary);
    kept.smoothAreaMesh = std::move(model.smoothAreaMesh);
    kept.rebuildRefinedMeshes = std::move(model.rebuildRefinedMeshes);
    kept.countMeshNodes = std::move(model.countMeshNodes);
    model = std::move(kept);
    DataDocHooks& data = GetDataDocHooks();
    data = DataDocHooks{};
    GetFormulaHooks() = FormulaHooks{};
    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    services.runCommand = {};
    services.newProblemSheet = {};
    services.activateDocument = {};
    services.openCircuitDocument = {};
    services.selectLabelInViews = {};
    // The block check is the core's and stays.
    CircuitDocHooks& circuits = GetCircuitDocHooks();
    CircuitDocHooks keptCircuits;
    keptCircuits.checkBlockLabel = std::move(circuits.checkBlockLabel);
    circuits = std::move(keptCircuits);
    ProblemSpace::GetSolveDriverHooks() = ProblemSpace::SolveDriverHooks{};
    ProblemSpace::SetRefineSettingsDialog({});
    SolveDialog::SetObserverFactory({});
    WinApp::SetMessageFilter({});
    SetUnseenPictureHook({});
    Remote::SetPeerCallObserver({});
}
