#include "problem/solve_driver.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "model/model_doc.h"
#include "model/model_pools.h"
#include "model/sealed_topology.h"
#include "model/undo.h"
#include "platform/com/error_info.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/view.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/problem_internal.h"
#include "problem/solve_controllers.h"
#include "problem/solve_dialog.h"
#include "problem/solving_state.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"

namespace ProblemSpace {
namespace {

// ---- The undo step of a refinement ----

// Recorded on the model before the refinement cycles, so that everything the
// refinement changes is undone as one step.
class RefineMeshOperation : public ModelSpace::UndoableOperation {
  public:
    RefineMeshOperation() : UndoableOperation(false) {}
    std::string GetName() const override { return LoadResString(kIdsRefineOperation); }
};

// ---- Failure records ----

bool IsQuietSolve(const CProblemDoc& problem) {
    return problem.m_bAutomationSolve.load() || AppServices::Instance().IsUnattended();
}

// Records a failure text of the solve road itself and, unless the solve is
// quiet, shows it (the stages do the same with their own failures). A quiet
// solve's caller reports the recorded text itself: a box would print it a
// second time.
void ReportFailure(CProblemDoc& problem, const std::string& text) {
    problem.m_SolveResult.SetErrorText(text);
    if (!IsQuietSolve(problem)) ShowMessageBox(text, MB_OK | MB_ICONSTOP);
}

// Runs one entry of the stage table. An entry that is not installed, and an
// exception that escapes an entry (which would otherwise end the program on
// a worker thread), fail the step with a recorded text. `failure` is the
// result of such a failure (nonzero for the solve chain, -1 for the
// refinement stages).
int RunStage(StageSlot slot, CProblemDoc& problem, SolveDialog& dialog) {
    StageEntry entry = GetStage(slot);
    if (!entry) {
        ReportFailure(problem,
                      FormatResString(kIdsNotAvailable, {LoadResString(StageNameId(slot))}));
        return -1;
    }
    try {
        return entry(problem, dialog);
    } catch (const std::exception& e) {
        ReportFailure(problem, FormatResString(kIdsStageException, {e.what()}));
    } catch (...) {
        ReportFailure(problem,
                      FormatResString(kIdsStageException, {LoadResString(StageNameId(slot))}));
    }
    return -1;
}

// A failed chain must leave a failure with a text, so that neither the
// solving state nor an automation caller can take it for a success: a stage
// that was stopped (its cancel check throws a null text and records no
// message) or that failed without recording anything gets a text here.
void EnsureFailureRecorded(CProblemDoc& problem, const SolveDialog& dialog) {
    SolveResult& result = problem.m_SolveResult;
    if (result.Failed() && !result.GetText().empty()) return;
    unsigned id = kIdsSolveFailed;
    if (!problem.m_bSolving.load())
        id = kIdsSolveClosed;
    else if (dialog.IsStopRequested())
        id = kIdsSolveStopped;
    result.SetErrorId(id);
    if (result.GetText().empty()) result.SetErrorText(LoadResString(id));
}

// Detaches the progress window from a solving state and hands it the final
// text of the solve and how it ended.
void FinishState(CoSolvingState* state, const CProblemDoc& problem, SolveEnd end) {
    if (state != nullptr) state->Finish(problem.m_SolveResult.GetText(), end);
}

void CloseResultDocument(CProblemDoc& problem) {
    CDocument* doc = problem.m_pResultDoc;
    if (doc == nullptr) return;
    problem.m_pResultDoc = nullptr;
    if (auto& close = GetSolveDriverHooks().closeResults)
        close(*doc);
    else
        doc->OnCloseDocument();
}

// Saves what the solve reads from disk (CProblemDoc::SaveForSolve;
// `interactive` also asks for missing names). When something is left unsaved
// nothing may be solved: the failure, naming the document, is recorded in the
// problem's solve result (the older results may still look current, and no
// caller may take this for a success) and, when interactive, shown.
bool SaveBeforeSolve(CProblemDoc& problem, bool interactive) {
    std::string unsaved;
    if (problem.SaveForSolve(interactive, &unsaved)) return true;
    const std::string text = FormatResString(kMsgSaveDependentFailed, {unsaved}) + "\n" +
                             LoadResString(kIdsSaveDependentsFailed);
    problem.m_SolveResult.Clear();
    problem.m_SolveResult.SetErrorId(kIdsSaveDependentsFailed);
    problem.m_SolveResult.SetErrorText(text);
    if (interactive) ShowMessageBox(text, MB_OK | MB_ICONSTOP);
    return false;
}

// The solver procedure. `onLocked` (may be empty) is called once the
// problem's lock is held and the solving flag set, so that a caller starting
// a worker can wait until the solve has really begun.
void RunSolverLocked(CProblemDoc& problem, const std::function<void()>& onLocked) {
    std::unique_lock<std::recursive_mutex> lock(problem.m_Lock);
    problem.m_bSolving = true;
    const bool unattended = AppServices::Instance().IsUnattended();
    if (onLocked) onLocked();

    SolveDialog dialog(FormatResString(kIdsSolveTitle, {problem.GetTitle()}));
    CoSolvingState* state = problem.m_pSolvingState.load();
    if (state != nullptr) {
        state->SetDialog(&dialog);
        dialog.ShowWindowLocked(true);
    }
    if (unattended) problem.m_bNoSolveNotice = true;

    int result = 0;
    SolveEnd end = SolveEnd::Succeeded;
    {
        // A quiet solve never waits for an answer: its boxes take their
        // default answer and their texts go to the status text.
        std::optional<ScopedThreadUnattended> quiet;
        if (unattended || problem.m_bAutomationSolve.load())
            quiet.emplace(
                [&dialog](const std::string& text) { dialog.SetStatusText("%s", {text}); });
        result = RunSolveChain(problem, dialog);
        if (result != 0) {
            end = dialog.IsStopRequested() || !problem.m_bSolving.load() ? SolveEnd::Stopped
                                                                         : SolveEnd::Failed;
            EnsureFailureRecorded(problem, dialog);
        }
    }

    if (result == 0) {
        FinishState(state, problem, end);
        if (!unattended && !problem.m_bNoSolveNotice.load() && problem.m_bSolving.load())
            PostSolveNotice(problem, false);
    }
    problem.m_bSolving = false;
    problem.m_bAutomationSolve = false;
    FinishState(state, problem, end);
    // The problem holds no reference of its own to the state: once the
    // solve has ended it forgets the object, which may go away with its last
    // client.
    if (state != nullptr) problem.m_pSolvingState.compare_exchange_strong(state, nullptr);
    lock.unlock();
    // The window goes with this frame, after the lock: from here on the
    // problem may already be closing.
}

// Starts RunSolver on a new solver thread and returns once the worker holds
// the problem's lock, so that a second solve or a close that follows at once
// finds the solve running. `state` (may be null) is a reference that the
// worker releases when it is done.
void StartSolve(CProblemDoc& problem, ComPtr<CoSolvingState> state) {
    StartSolverThread(
        problem, [&problem, state = std::move(state)](const std::function<void()>& begun) mutable {
            RunSolverLocked(problem, begun);
            state = nullptr;
        });
}

void SolveSynchronously(CProblemDoc& problem) {
    const bool saved = problem.m_bNoSolveNotice.load();
    problem.m_bNoSolveNotice = true;
    RunSolver(problem);
    problem.m_bNoSolveNotice = saved;
}

// Sets the thread's error information for IProblem and returns `hr`.
HRESULT ReportProblemError(const std::string& description, HRESULT hr) {
    ErrorDetails details;
    details.guid = IID_IProblem;
    details.source = "Calvora.Application";
    details.description = description.empty() ? std::string("Unknown Error") : description;
    return SetErrorDetails(details, hr);
}

HRESULT ReportAutomationError(unsigned id) {
    return ReportProblemError(LoadResString(id), CustomErrorResult(id));
}

// `checked`, when given, is the status a check of the caller's own request
// found just before (nothing run in between), taken instead of reading the
// files' stamps again.
void AnalyzeResults(CProblemDoc& problem, bool mayResolve, const int* checked = nullptr) {
    SolveDriverHooks& hooks = GetSolveDriverHooks();
    if (CDocument* doc = problem.m_pResultDoc) {
        if (hooks.activateDocument)
            hooks.activateDocument(*doc);
        else if (auto* floatDoc = dynamic_cast<CFloatDoc*>(doc))
            floatDoc->ActivateFirstView();
        return;
    }
    std::string text;
    const int status = checked != nullptr ? *checked : problem.CheckStatus(&text, true);
    switch (status) {
        case 0:
            if (hooks.openResults)
                problem.m_pResultDoc = hooks.openResults(problem, ResultFamily(problem.m_nKind));
            else
                ShowMessageBoxId(kIdsResultsNotAvailable, MB_OK | MB_ICONINFORMATION);
            break;
        case -2:
        case -3:
            ShowMessageBox(text, MB_OK);
            break;
        case -1: {
            if (!mayResolve) {
                // The solve just made did not bring the results up to date.
                ShowMessageBox(text, MB_OK);
                break;
            }
            if (ShowMessageBox(FormatResString(kIdsAskSolveFirst, {text}),
                               MB_OKCANCEL | MB_ICONQUESTION) != kIdOk)
                break;
            const bool saved = problem.m_bNoSolveNotice.load();
            problem.m_pSolvingState = nullptr;
            problem.m_bNoSolveNotice = true;
            COneStepController controller;
            SolveWithController(problem, false, &controller);
            // A failed solve was reported by its stage; asking again would
            // only repeat the question (and loop forever unattended).
            if (!problem.m_SolveResult.Failed()) AnalyzeResults(problem, false);
            problem.m_bNoSolveNotice = saved;
            break;
        }
        default:
            break;
    }
}

}  // namespace

SolveDriverHooks& GetSolveDriverHooks() {
    static SolveDriverHooks hooks;
    return hooks;
}

int ResultFamily(std::int32_t kind) {
    if (kind == 4) return kFamilyStress;
    if (kind == 6 || kind == 8) return kFamilyHarmonic;
    return kFamilyGeneral;
}

bool CanShowResults(const CProblemDoc& problem) {
    const SolveDriverHooks& hooks = GetSolveDriverHooks();
    if (!hooks.openResults) return false;
    return !hooks.hasResultsWindow || hooks.hasResultsWindow(ResultFamily(problem.m_nKind));
}

// ---- The chain ----

// False, with the failure reported, when a stage of the chain is not
// installed: the chain then does no work at all (a solver whose results no
// stage after it could finish would leave a results file in its own layout
// where the final one is expected).
bool ChainAvailable(CProblemDoc& problem, std::initializer_list<StageSlot> slots) {
    for (StageSlot slot : slots) {
        if (GetStage(slot)) continue;
        ReportFailure(problem,
                      FormatResString(kIdsNotAvailable, {LoadResString(StageNameId(slot))}));
        return false;
    }
    return true;
}

// False, with the failure reported, when a data file the problem names gave
// it no data document (a missing, empty or damaged file): the solve would
// otherwise fail on the first label it misses, or solve without the labels
// the file holds, and never say why.
bool DataDocumentsRead(CProblemDoc& problem) {
    for (int index = 0; index < 2; ++index) {
        const PathBuffer& name = problem.m_szFile[kSlotData1 + index];
        if (name.empty() || problem.GetDataDoc(index) != nullptr) continue;
        const std::string path = problem.FullFilePath(kSlotData1 + index);
        const std::string why = DataDocumentFailure(path, problem.m_nKind);
        if (why.empty()) continue;
        ReportFailure(problem, FormatResString(kIdsDataFileUnread, {path, why}));
        return false;
    }
    return true;
}

// Keeps the solver's checked topology for the results document when the
// model file still holds the bytes the solver checked (see
// CProblemDoc::m_pCheckedModel); nothing is kept otherwise.
namespace {
void SealCheckedModel(CProblemDoc& problem,
                      std::shared_ptr<const ModelSpace::ModelTopology> topology) {
    if (topology == nullptr) return;
    CFile file;
    if (!file.Open(problem.FullFilePath(kSlotModel), CFile::modeRead)) return;
    problem.m_pCheckedModel = ModelSpace::SealedTopology::Seal(std::move(topology), file);
}
}  // namespace

int RunSolveChain(CProblemDoc& problem, SolveDialog& dialog) {
    problem.m_pCheckedModel.reset();
    if (!DataDocumentsRead(problem)) return -1;
    // The topology the solver hands to the post-solve stage lives for this
    // chain only.
    problem.m_pSolveTopology.reset();
    struct DropTopology {
        CProblemDoc& problem;
        ~DropTopology() { problem.m_pSolveTopology.reset(); }
    } dropTopology{problem};
    // The stages hand their files on; the results file is replaced only by
    // the post-solve stage's output, once it is complete.
    ScopedResultsStaging staging(problem);
    auto run = [&](StageSlot slot) { return RunStage(slot, problem, dialog); };
    const bool linked = problem.m_nLinks != 0;
    int result = 0;
    switch (problem.m_nKind) {
        case 4:
            if (!ChainAvailable(problem, {StageSlot::StressSolver, StageSlot::StressPostSolve}))
                return -1;
            if (linked && (result = run(StageSlot::StressImport)) != 0) return result;
            if ((result = run(StageSlot::StressSolver)) != 0) return result;
            return run(StageSlot::StressPostSolve);
        case 6:
        case 8:
            if (!ChainAvailable(problem, {StageSlot::HarmonicSolver, StageSlot::HarmonicPostSolve}))
                return -1;
            if ((result = run(StageSlot::HarmonicSolver)) != 0) return result;
            return run(StageSlot::HarmonicPostSolve);
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 7:
            if (!ChainAvailable(problem, {StageSlot::ScalarPostSolve})) return -1;
            if (linked && (result = run(StageSlot::ScalarImport)) != 0) return result;
            result = run((problem.m_nFlags & kProblemNonlinear) != 0 ? StageSlot::NonlinearSolver
                                                                     : StageSlot::LinearSolver);
            if (result != 0) return result;
            {
                // The post-solve stage takes the solver's topology; a copy
                // is sealed for the results document once the stage is done.
                std::shared_ptr<const ModelSpace::ModelTopology> checked = problem.m_pSolveTopology;
                result = run(StageSlot::ScalarPostSolve);
                if (result == 0) SealCheckedModel(problem, std::move(checked));
                return result;
            }
        default:
            ReportFailure(problem, FormatResString(kIdsUnknownKind, {problem.m_nKind}));
            return -1;
    }
}

int RunSolver(CProblemDoc& problem) {
    RunSolverLocked(problem, {});
    return 0;
}

namespace {

// The refinement stage slot of a problem kind.
std::optional<StageSlot> RefineSlotOf(int kind) {
    switch (kind) {
        case 4:
            return StageSlot::StressRefine;
        case 6:
        case 8:
            return StageSlot::HarmonicRefine;
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 7:
            return StageSlot::ScalarRefine;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool RefinementAvailable(const CProblemDoc& problem) {
    const std::optional<StageSlot> slot = RefineSlotOf(problem.m_nKind);
    return slot && static_cast<bool>(GetStage(*slot));
}

std::unique_ptr<CSolveController> MakeBatchController(CProblemDoc& problem) {
    if (RefinementAvailable(problem)) return std::make_unique<CRefineController>(problem, false);
    return std::make_unique<COneStepController>();
}

int RunResultStage(CProblemDoc& problem) {
    problem.m_bSolving = true;
    const std::optional<StageSlot> slot = RefineSlotOf(problem.m_nKind);
    int result = -1;
    {
        SolveDialog dialog(FormatResString(kIdsSolveTitle, {problem.GetTitle()}));
        CoSolvingState* state = problem.m_pSolvingState.load();
        if (state != nullptr) {
            state->SetDialog(&dialog);
            dialog.ShowWindowLocked(true);
        }
        if (slot) {
            std::optional<ScopedThreadUnattended> quiet;
            if (IsQuietSolve(problem))
                quiet.emplace(
                    [&dialog](const std::string& text) { dialog.SetStatusText("%s", {text}); });
            result = RunStage(*slot, problem, dialog);
        }
        // The window dies with this block: the state must not keep it.
        if (state != nullptr) state->Finish({});
    }
    problem.m_bSolving = false;
    problem.m_bAutomationSolve = false;
    return result;
}

void PostSolveNotice(CProblemDoc& problem, bool force) {
    if (problem.m_bNoSolveNotice.load()) return;
    if (!force && !problem.m_bSolving.load()) return;
    CView* view = problem.GetFirstView();
    if (view == nullptr) return;
    if (auto& post = GetSolveDriverHooks().postCommand) post(*view, kCmdSolveFinished);
}

// ---- The driver ----

void SolveWithController(CProblemDoc& problem, bool async, IterativeSolving* controller) {
    if (problem.m_bSolving.load()) return;
    problem.m_SolveResult.Clear();
    std::string text;
    int status = problem.CheckStatus(&text, true);
    if (status == -2 || status == -3) {
        // A quiet solve's caller reports the recorded text.
        if (!IsQuietSolve(problem)) ShowMessageBox(text, MB_OK);
        problem.m_SolveResult.SetErrorText(text);
        return;
    }
    problem.CheckConsistency();
    // Unattended solves (the batch solve, the command line) come from callers
    // that settle the saving with their user themselves: the batch asks one
    // question for all its problems and may be told to solve from the files
    // as they are; the command line opens the files afresh.
    if (!AppServices::Instance().IsUnattended()) {
        if (!SaveBeforeSolve(problem, true)) return;
        // The check above counted the open documents' unsaved changes; the
        // solve reads what is on disk now, and the controller decides from
        // that (a status that kept counting saved changes would demand
        // another solve after every solve).
        status = problem.CheckStatus(&text, true);
        if (status == -2 || status == -3) {
            ShowMessageBox(text, MB_OK);
            problem.m_SolveResult.SetErrorText(text);
            return;
        }
    }
    ModelSpace::AreaCacheStore::ReleaseSpare();
    CloseResultDocument(problem);

    std::unique_ptr<IterativeSolving> owned;
    if (controller == nullptr) {
        owned = std::make_unique<CRefineController>(problem, false);
        controller = owned.get();
    }
    bool threadStarted = false;
    bool solved = false;

    controller->Start(status);
    if (controller->WantsRefinement()) controller->Prepare();
    if (!controller->HasResults()) {
        SolveSynchronously(problem);
        solved = true;
        controller->SetStatus(problem.CheckStatus(nullptr, true));
    }
    if (controller->WantsRefinement()) {
        if (problem.GetModelDocument() == nullptr) {
            if (auto& open = GetSolveDriverHooks().openModel)
                open(problem);
            else
                problem.OpenReferencedDocument(false, kSlotModel);
        }
        if (ModelSpace::CModelDoc* model = problem.GetModelDocument()) {
            model->BeginOperation(std::make_unique<RefineMeshOperation>(), model->GetEditContext());
            model->EndOperation();
        }
    }
    problem.m_strRefinementFailure.clear();
    do {
        if (controller->WantsRefinement()) {
            if (RunResultStage(problem) == 0)
                controller->RefinementDone();
            else if (problem.m_SolveResult.Failed())
                problem.m_strRefinementFailure = problem.m_SolveResult.GetText();
        }
        if (controller->WantsSolve()) {
            // A refinement failure was reported on its own; the solve that
            // follows starts with a clean record.
            problem.m_SolveResult.Clear();
            if (controller->MaySolveAsync() && async) {
                StartSolve(problem, nullptr);
                threadStarted = true;
            } else {
                SolveSynchronously(problem);
            }
            solved = true;
        }
    } while (controller->Continue());

    if (!threadStarted && !problem.m_bNoSolveNotice.load() && solved)
        PostSolveNotice(problem, true);
}

HRESULT SolveProblem(CProblemDoc& problem, bool async, IDispatch** state) {
    ScopedUnattended unattended(true);
    std::string text;
    int status = problem.CheckStatus(&text, true);
    if (status == -2) return ReportAutomationError(kIdsAutoFileMissing);
    if (status == -3) return ReportAutomationError(kIdsAutoLinkInvalid);
    if (problem.m_bSolving.load()) return ReportAutomationError(kIdsAutoSolving);
    problem.m_pSolvingState = nullptr;
    problem.CheckConsistency();
    if (state != nullptr) *state = nullptr;
    if (!SaveBeforeSolve(problem, false)) {
        // Nothing is solved; the caller must not take the old results for
        // the outcome of this call.
        return ReportProblemError(problem.m_SolveResult.GetText(), DISP_E_EXCEPTION);
    }
    // What was saved may have changed what the check finds on disk.
    status = problem.CheckStatus(&text, true);
    if (status == -2) return ReportAutomationError(kIdsAutoFileMissing);
    if (status == -3) return ReportAutomationError(kIdsAutoLinkInvalid);
    ModelSpace::AreaCacheStore::ReleaseSpare();
    CloseResultDocument(problem);
    problem.m_SolveResult.Clear();
    problem.m_bNoSolveNotice = true;

    if (async) {
        ComPtr<CoSolvingState> solvingState = CoSolvingState::Create();
        if (!solvingState) return E_OUTOFMEMORY;
        solvingState->MarkPending();
        problem.m_pSolvingState = solvingState.Get();
        problem.m_bAutomationSolve = true;
        if (state != nullptr) {
            void* raw = nullptr;
            if (SUCCEEDED(solvingState->QueryInterface(IID_SolvingState, &raw)))
                *state = static_cast<SolvingState*>(raw);
        }
        StartSolve(problem, std::move(solvingState));
        return S_OK;
    }
    problem.m_bAutomationSolve = true;
    RunSolver(problem);
    if (!problem.m_SolveResult.Failed()) return S_OK;
    return ReportProblemError(problem.m_SolveResult.GetTextPreferId(), DISP_E_EXCEPTION);
}

}  // namespace ProblemSpace

// ---- The problem's members on the solve road ----

void CProblemDoc::SolveWithController(bool async, ProblemSpace::CSolveController* controller) {
    ProblemSpace::SolveWithController(*this, async, controller);
}

void CProblemDoc::SolveCommand() {
    m_pSolvingState = nullptr;
    m_bNoSolveNotice = false;
    ProblemSpace::CNoRefineController controller;
    ProblemSpace::SolveWithController(*this, true, &controller);
}

void CProblemDoc::SolveAdaptiveCommand() {
    m_pSolvingState = nullptr;
    m_bNoSolveNotice = false;
    ProblemSpace::CAutoRefineController controller(*this, false);
    ProblemSpace::SolveWithController(*this, true, &controller);
}

void CProblemDoc::SolveAndClose() {
    ProblemSpace::AppServices& app = ProblemSpace::AppServices::Instance();
    app.SetLoadingDocument(this);
    m_pSolvingState = nullptr;
    ProblemSpace::SolveWithController(*this, false, nullptr);
    // The close may delete this problem: nothing of it is used afterwards.
    ProblemSpace::CloseDocumentIfNoViews(this);
    app.SetLoadingDocument(nullptr);
}

void CProblemDoc::AnalyzeResultsCommand() { ProblemSpace::AnalyzeResults(*this, true); }

namespace ProblemSpace {

void AnalyzeCurrentResults(CProblemDoc& problem) {
    const int current = ResultStatus::kCurrent;
    AnalyzeResults(problem, false, &current);
}

}  // namespace ProblemSpace

bool CProblemDoc::RefineMeshAndRerun() {
    if (ModelSpace::CModelDoc* model = GetModelDocument()) {
        model->BeginOperation(std::make_unique<ProblemSpace::RefineMeshOperation>(),
                              ModelSpace::EditContext{});
        model->EndOperation();
    }
    return ProblemSpace::RunResultStage(*this) != 0;
}
