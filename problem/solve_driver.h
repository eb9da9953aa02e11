#pragma once
// The road of a solve: the driver, the solver procedure and what starts them.
//
// `CProblemDoc::SolveWithController` checks a problem, saves the documents it
// depends on and lets a solve controller (problem/solve_controllers.h)
// decide how often to refine the mesh and solve; every solve runs
// `RunSolver`, either on a new worker thread or on the calling thread.
// `RunSolver` holds the problem's `m_Lock` for the whole solve, owns the
// solve's progress window (`SolveDialog`) and runs the chain of the
// problem's kind through the stage table (problem/stage_table.h):
//   kind 4 (stress):        [stress import when linked], stress solver,
//                           stress post-solve stage;
//   kinds 6, 8 (AC):        AC solver, AC post-solve stage;
//   kinds 0-3, 5, 7:        [scalar import when linked], nonlinear solver
//                           (nonlinear flag) or linear solver, post-solve
//                           stage.
// The first nonzero result ends the chain. A failed chain always leaves a
// failure with a text in the problem's `m_SolveResult` (a stage that failed
// without saying why, or was stopped, gets a text of its own here), so no
// caller, and no automation client in particular, ever takes a failed or
// stopped solve for a success.
//
// While a solve runs for automation or unattended (batch, command line),
// every message box on the solving thread takes its default answer instead
// of asking, and its text goes to the progress window's status text.
//
// Threads: the GUI thread runs the drivers (and serves automation); a worker
// thread per asynchronous solve runs `RunSolver`. A second solve of the same
// problem is refused by the `m_bSolving` test, not by the lock. Closing the
// problem clears `m_bSolving` and then waits on `m_Lock` until the worker
// has left it; after leaving the lock the worker no longer touches the
// problem. Every worker is registered with its problem and joined when the
// problem closes or goes, or at the program's exit (problem/solver_threads.h).
//
// The road of a solve. `ProblemSpace::SolveWithController` (checks, saving dependents, controller
// cycles, worker thread or calling thread), `RunSolver` (the solver procedure: `m_Lock` held for
// the whole solve, one `SolveDialog`, the chain of the kind; a failed or stopped chain always
// leaves a text in `m_SolveResult`), `RunResultStage`, `PostSolveNotice`, the automation solve
// `SolveProblem` (HRESULT and IProblem error information) and the problem's commands
// (`SolveCommand`, `SolveAdaptiveCommand`, `SolveAndClose`, `AnalyzeResultsCommand`,
// `RefineMeshAndRerun`). Quiet solves (automation, unattended) answer every message box of the
// solving thread with its default and put the text in the status. Interactive solves first save
// what the solve reads (`CProblemDoc::SaveForSolve`: model, circuit, data documents and the
// problem itself, through each document's own save, asking for a name where one is missing); a
// document left unsaved fails the solve with a message naming it and nothing is solved; the
// automation solve saves silently to the documents' own paths; unattended solves (batch, command
// line) leave the saving to their callers. `SolveDriverHooks` reach the views and the
// post-processors.

#include <cstdint>
#include <functional>
#include <memory>

#include "corvane/corvane.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "problem/solver_threads.h"

class CDocument;
class CProblemDoc;
class CView;
class SolveDialog;
struct IDispatch;

namespace ProblemSpace {

class CSolveController;
class IterativeSolving;

// ---- Resource strings of the solve road ----
inline constexpr unsigned kIdsSolveTitle = 3051;        // "%s" = problem title
inline constexpr unsigned kIdsAskStop = 3052;           // stop question (Yes/No)
inline constexpr unsigned kIdsAskSolveFirst = 4014;     // "%s" = status text (OK/Cancel)
inline constexpr unsigned kIdsAutoFileMissing = 10004;  // automation: a needed file is missing
inline constexpr unsigned kIdsAutoLinkInvalid = 10005;  // automation: a link is not valid
inline constexpr unsigned kIdsAutoSolving = 10006;      // automation: a solve runs already
inline constexpr unsigned kIdsRefineOperation = 32149;  // undo name of a refinement pass
// Texts of the solve road's own failures.
inline constexpr unsigned kIdsNotAvailable = 3950;  // "%s" = stage name
inline constexpr unsigned kIdsNameScalarImport = 3951;
inline constexpr unsigned kIdsNameStressImport = 3952;
inline constexpr unsigned kIdsNameLinearSolver = 3953;
inline constexpr unsigned kIdsNameNonlinearSolver = 3954;
inline constexpr unsigned kIdsNameStressSolver = 3955;
inline constexpr unsigned kIdsNameHarmonicSolver = 3956;
inline constexpr unsigned kIdsNameScalarPostSolve = 3957;
inline constexpr unsigned kIdsNameStressPostSolve = 3958;
inline constexpr unsigned kIdsNameHarmonicPostSolve = 3959;
inline constexpr unsigned kIdsNameScalarRefine = 3960;
inline constexpr unsigned kIdsNameStressRefine = 3961;
inline constexpr unsigned kIdsNameHarmonicRefine = 3962;
inline constexpr unsigned kIdsSolveStopped = 3963;
inline constexpr unsigned kIdsSolveFailed = 3964;
inline constexpr unsigned kIdsSolveClosed = 3965;
inline constexpr unsigned kIdsSaveDependentsFailed = 3966;
inline constexpr unsigned kIdsResultsNotAvailable = 3967;
inline constexpr unsigned kIdsUnknownKind = 3968;     // "%d" = kind
inline constexpr unsigned kIdsStageException = 3969;  // "%s" = what the stage threw
// Names for kIdsNotAvailable of what a problem uses that no solver can do yet.
inline constexpr unsigned kIdsNameRadiation = 3973;    // "%s" = edge label
inline constexpr unsigned kIdsNameExtraRecord = 3974;  // "%s" = area label
inline constexpr unsigned kIdsDataFileUnread = 3125;  // "%s" data file, "%s" why

// The automation interface IProblem, whose error information a failed
// automation solve fills.
inline constexpr IID IID_IProblem = Corvane::IProblem::kIid;

// ---- What the solve road asks of the windows and the post-processors ----
// Each hook may be empty; the comment says what happens then.
struct SolveDriverHooks {
    // Posts WM_COMMAND with `command` (and 0) to the window of `view`.
    // Empty: the completion notice is dropped.
    std::function<void(CView& view, unsigned command)> postCommand;
    // Opens the results of the problem in a new field window of its family
    // (0 general, 1 stress, 2 AC); the results document or null. Empty: a
    // message says the results viewer is not available.
    std::function<CDocument*(CProblemDoc& problem, int family)> openResults;
    // Whether openResults can show the results of `family` in a window.
    // Empty: it can whenever openResults is set.
    std::function<bool(int family)> hasResultsWindow;
    // Activates the frame of a document's first view. Empty: nothing.
    std::function<void(CDocument& doc)> activateDocument;
    // Closes a results document of the problem. Empty: the document is
    // closed through the framework (OnCloseDocument).
    std::function<void(CDocument& doc)> closeResults;
    // Opens the problem's model visibly so that it binds itself to the
    // problem (before refinement cycles). Empty: the referenced-document
    // opening of the problem is used.
    std::function<void(CProblemDoc& problem)> openModel;
};
SolveDriverHooks& GetSolveDriverHooks();

// Result families of the post-processors.
inline constexpr int kFamilyGeneral = 0;
inline constexpr int kFamilyStress = 1;
inline constexpr int kFamilyHarmonic = 2;
// The family of a problem kind: 4 stress, 6 and 8 AC, the others general.
int ResultFamily(std::int32_t kind);
// Whether the results of the problem's kind can be shown in a window of
// this build (SolveDriverHooks::hasResultsWindow, openResults): the solve
// question and the Analyze Results command are offered only then.
bool CanShowResults(const CProblemDoc& problem);

// ---- The road ----

// The solve driver (`CProblemDoc::SolveWithController` forwards here).
// `async` allows worker threads; `controller` may be null (then an adaptive
// refinement controller of the problem is made and owned for the call).
void SolveWithController(CProblemDoc& problem, bool async, IterativeSolving* controller);

// The solver procedure: the worker-thread entry, also called directly.
// Always returns 0; the outcome is in the problem's `m_SolveResult`.
int RunSolver(CProblemDoc& problem);

// The chain of the problem's kind with a progress window, without the
// locking and flag handling of RunSolver: 0 on success, else the failing
// step's result.
int RunSolveChain(CProblemDoc& problem, SolveDialog& dialog);

// The results-driven refinement stage of the problem's family: 1 mesh
// refined, 0 nothing refined, -1 failed (or an unknown kind).
int RunResultStage(CProblemDoc& problem);
// Whether this build has a refinement stage for the problem's kind.
bool RefinementAvailable(const CProblemDoc& problem);
// The controller of a batch solve (the batch dialog, the command line): the
// refining controller where this build can refine the problem's kind, else
// one that solves once, so that a batch never asks for a stage it lacks.
std::unique_ptr<CSolveController> MakeBatchController(CProblemDoc& problem);

// Posts the completion command 32710 to the problem's first view: nothing
// while `m_bNoSolveNotice` is set, or when `force` is false and no solve
// runs.
void PostSolveNotice(CProblemDoc& problem, bool force);

// The automation solve behind `IProblem::SolveProblem`. `state` (may be
// null) receives, for an asynchronous solve, the `SolvingState` interface
// of the new solving-state object (one reference for the caller), else
// null. S_OK when the solve succeeded or (asynchronous) was started; a
// failure is reported with IProblem's error information: 10004, 10005 or
// 10006 before a solve, the result's text (DISP_E_EXCEPTION) after a failed
// synchronous solve, and a failed save of the dependent documents.
HRESULT SolveProblem(CProblemDoc& problem, bool async, IDispatch** state);

// The Analyze Results command of a caller that has just found the results
// current (`CheckStatus` answered `ResultStatus::kCurrent` in the same
// request, and nothing has run since): opens them, or activates those
// already open, without reading the files' stamps a second time. A check
// made in an earlier request does not count: another program may have
// changed the files since.
void AnalyzeCurrentResults(CProblemDoc& problem);

}  // namespace ProblemSpace
