/*
 * Runs the solve driver with fake stages in place of the real import, solver, post-solve and
 * refinement code. A test installs a stage table whose entries record their call and then return a
 * result, block, throw or wait to be cancelled. It then starts a solve directly, as a command or
 * through automation, and checks which stages ran, what the problem's solve result says and what
 * the user or the client was told. Gates hold a worker thread at a known point while the test
 * looks at it. Since the fakes refer to locals of the test, a solve on a worker must have ended
 * before those locals go.
 */
#include "problem/solve_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/data_docs.h"
#include "data/label_body.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/view.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_controllers.h"
#include "problem/solve_dialog.h"
#include "problem/solving_state.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "tests/temp_dir.h"

using namespace ProblemSpace;

namespace {

using Slot = StageSlot;

// A gate that one thread opens and another waits for (no timing involved).
class Gate {
  public:
    // The flag is set under the mutex, so a waiter cannot test it, find it closed and then miss
    // the notification before going to sleep.
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Returns at once when the gate is already open, so it does not matter which thread arrives
    // first. The predicate also absorbs spurious wakeups. A gate never closes again, which is why
    // a test needs a separate one for each point it waits at.
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Records which entries ran, in order, from whichever thread.
class DriverRecorder {
  public:
    void Add(Slot slot) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(slot);
    }
    // Answers a copy taken under the lock, so a test can compare it while a worker may still be
    // adding calls.
    std::vector<Slot> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<Slot> m_calls;
};

// RecordingTable fills exactly these slots. A slot missing here would stay without an entry, and
// the driver treats a stage without an entry as not available.
constexpr Slot kAllSlots[] = {
    Slot::ScalarImport,      Slot::StressImport,   Slot::LinearSolver,    Slot::NonlinearSolver,
    Slot::StressSolver,      Slot::HarmonicSolver, Slot::ScalarPostSolve, Slot::StressPostSolve,
    Slot::HarmonicPostSolve, Slot::ScalarRefine,   Slot::StressRefine,    Slot::HarmonicRefine,
};

// A table whose every entry records its call and returns `results[slot]`
// (0 when not listed).
StageTable RecordingTable(DriverRecorder& recorder, std::map<Slot, int> results = {}) {
    StageTable table;
    for (Slot slot : kAllSlots) {
        const int result = results.count(slot) ? results[slot] : 0;
        // The entry keeps the slot and its result by value but the recorder by reference, so the
        // recorder must live as long as the installed table. A test that needs other behaviour
        // replaces single entries before installing the table.
        table[slot] = [&recorder, slot, result](CProblemDoc&, SolveDialog&) {
            recorder.Add(slot);
            return result;
        };
    }
    return table;
}

class FakeView : public CView {
  public:
    void OnUpdate(CView*, std::intptr_t, void*) override {}
};

// The getter hands out a string that the caller owns, so it is converted first and then freed.
std::string StatusTextOf(SolvingState& state) {
    BSTR text = nullptr;
    EXPECT_EQ(state.get_StatusText(&text), S_OK);
    std::string result = Utf8FromBstr(text);
    SysFreeString(text);
    return result;
}

class SolveDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        problem = std::make_unique<CProblemDoc>();
        problem->m_bAutoDelete = false;
        // No results file next to the problem: its status is -1 (out of
        // date), which every driver solves.
        problem->SetPathName(dir.File("problem.kpr"), false);
    }
    // The workers are waited for before the hooks are reset, because a solve that is still
    // finishing may call the postCommand hook, and the hook may refer to locals of the test.
    void TearDown() override {
        WaitForSolverThreads();
        GetSolveDriverHooks() = SolveDriverHooks{};
    }

    // Answers every box with its default and keeps the texts.
    std::vector<std::string> Boxes() {
        std::lock_guard<std::mutex> lock(boxMutex);
        return boxes;
    }

    test_support::TempDir dir;
    // A box can be asked for on a solver thread while the test reads the list, hence the lock on
    // both sides.
    std::mutex boxMutex;
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned style) {
        std::lock_guard<std::mutex> lock(boxMutex);
        boxes.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    // Declared last and so destroyed first: a solve that ends only with its problem can still
    // reach the presenter, the box list and the directory.
    std::unique_ptr<CProblemDoc> problem;
};

// ---- The chain of each kind ----

TEST_F(SolveDriverTest, ChainRunsTheStagesOfTheKindInOrder) {
    struct Row {
        const char* name;
        int kind;
        int links;
        bool nonlinear;
        std::vector<Slot> expected;
    };
    // For the scalar kinds the nonlinear flag picks the solver, and a link puts an import in
    // front. Kind 7 with two links and the flag set thus runs ScalarImport once, then
    // NonlinearSolver, then ScalarPostSolve. The harmonic kinds ignore both: kind 6 with a link
    // runs no import, and kind 8 with the flag set still runs HarmonicSolver.
    const Row rows[] = {
        {"electrostatic", 0, 0, false, {Slot::LinearSolver, Slot::ScalarPostSolve}},
        {"magnetostatic nonlinear", 1, 0, true, {Slot::NonlinearSolver, Slot::ScalarPostSolve}},
        {"transient heat linked",
         3,
         1,
         false,
         {Slot::ScalarImport, Slot::LinearSolver, Slot::ScalarPostSolve}},
        {"current flow", 5, 0, false, {Slot::LinearSolver, Slot::ScalarPostSolve}},
        {"transient magnetic linked nonlinear",
         7,
         2,
         true,
         {Slot::ScalarImport, Slot::NonlinearSolver, Slot::ScalarPostSolve}},
        {"stress", 4, 0, false, {Slot::StressSolver, Slot::StressPostSolve}},
        {"stress linked",
         4,
         1,
         false,
         {Slot::StressImport, Slot::StressSolver, Slot::StressPostSolve}},
        {"AC magnetic linked runs no import",
         6,
         1,
         false,
         {Slot::HarmonicSolver, Slot::HarmonicPostSolve}},
        {"AC current flow", 8, 0, true, {Slot::HarmonicSolver, Slot::HarmonicPostSolve}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DriverRecorder recorder;
        ScopedStageTable table(RecordingTable(recorder));
        problem->m_nKind = row.kind;
        problem->m_nLinks = row.links;
        problem->m_nFlags = row.nonlinear ? kProblemNonlinear : 0;
        // The rows share one problem, so an earlier outcome must not carry over into the checks
        // below.
        problem->m_SolveResult.Clear();
        // RunSolver works through the chain on the calling thread, so the calls and the cleared
        // solving flag can be checked as soon as it returns.
        EXPECT_EQ(RunSolver(*problem), 0);
        EXPECT_EQ(recorder.Calls(), row.expected);
        EXPECT_FALSE(problem->m_SolveResult.Failed());
        EXPECT_FALSE(problem->m_bSolving.load());
    }
}

// A stage fails by returning nonzero, and no later stage runs after it. A text the stage recorded
// is kept as it is; a stage that failed without one gets the general failure text, so a failed
// solve does not end without a message.
TEST_F(SolveDriverTest, FirstFailureEndsTheChainAndLeavesAText) {
    struct Row {
        const char* name;
        Slot failing;
        const char* recordedText;  // what the failing stage records (null: nothing)
        std::vector<Slot> expected;
        std::string expectedText;
    };
    const Row rows[] = {
        {"import fails with a text",
         Slot::ScalarImport,
         "no source results",
         {Slot::ScalarImport},
         "no source results"},
        {"solver fails silently",
         Slot::LinearSolver,
         nullptr,
         {Slot::ScalarImport, Slot::LinearSolver},
         LoadResString(kIdsSolveFailed)},
        {"post-solve fails",
         Slot::ScalarPostSolve,
         "cannot write",
         {Slot::ScalarImport, Slot::LinearSolver, Slot::ScalarPostSolve},
         "cannot write"},
    };
    // With an empty resource string, the row for the silent failure would expect an empty text and
    // could pass with no message at all.
    ASSERT_FALSE(LoadResString(kIdsSolveFailed).empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DriverRecorder recorder;
        StageTable fakes = RecordingTable(recorder);
        fakes[row.failing] = [&recorder, &row](CProblemDoc& p, SolveDialog&) {
            recorder.Add(row.failing);
            if (row.recordedText) p.m_SolveResult.SetErrorText(row.recordedText);
            return 1;
        };
        ScopedStageTable table(std::move(fakes));
        problem->m_nKind = 2;
        problem->m_nLinks = 1;
        problem->m_SolveResult.Clear();
        RunSolver(*problem);
        EXPECT_EQ(recorder.Calls(), row.expected);
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        EXPECT_EQ(problem->m_SolveResult.GetText(), row.expectedText);
    }
}

TEST_F(SolveDriverTest, MissingEntryFailsWithNotAvailableText) {
    DriverRecorder recorder;
    StageTable fakes = RecordingTable(recorder);
    // A null entry stands for a stage that is not installed.
    fakes[Slot::StressSolver] = nullptr;
    ScopedStageTable table(std::move(fakes));
    problem->m_nKind = 4;
    RunSolver(*problem);
    EXPECT_TRUE(recorder.Calls().empty());
    const std::string expected =
        FormatResString(kIdsNotAvailable, {LoadResString(kIdsNameStressSolver)});
    // Checks that both resource strings really resolve. Two failed lookups would otherwise compare
    // equal below and prove nothing.
    EXPECT_NE(expected.find("stress solver"), std::string::npos);
    EXPECT_EQ(problem->m_SolveResult.GetText(), expected);
    // An interactive solve shows the message as a stage would.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], expected);
}

TEST_F(SolveDriverTest, AMissingLaterStageRunsNoStageAtAll) {
    // A solver whose results no stage after it could finish would leave a
    // results file in its own layout where the final one is expected.
    struct Row {
        int kind;
        Slot missing;
        unsigned name;
    } rows[] = {
        {6, Slot::HarmonicPostSolve, StageNameId(Slot::HarmonicPostSolve)},
        {4, Slot::StressPostSolve, StageNameId(Slot::StressPostSolve)},
        {0, Slot::ScalarPostSolve, StageNameId(Slot::ScalarPostSolve)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        DriverRecorder recorder;
        StageTable fakes = RecordingTable(recorder);
        fakes[row.missing] = nullptr;
        ScopedStageTable table(std::move(fakes));
        problem->m_nKind = row.kind;
        RunSolver(*problem);
        // The solver of the kind is installed and would have recorded its call. An empty list
        // therefore means that the whole chain was looked up before its first stage ran.
        EXPECT_TRUE(recorder.Calls().empty());
        // The result is not cleared between the rows, so the text of this solve must replace the
        // one the previous row left.
        EXPECT_EQ(problem->m_SolveResult.GetText(),
                  FormatResString(kIdsNotAvailable, {LoadResString(row.name)}));
    }
}

TEST_F(SolveDriverTest, EscapingExceptionAndUnknownKindFailTheSolve) {
    DriverRecorder recorder;
    StageTable fakes = RecordingTable(recorder);
    fakes[Slot::LinearSolver] = [](CProblemDoc&, SolveDialog&) -> int {
        // The driver catches the exception and puts its what() text into the message. The
        // post-solve stage would have recorded its call, so the empty list below shows that the
        // exception ended the chain as a nonzero result does.
        throw std::runtime_error("bad pool");
    };
    ScopedStageTable table(std::move(fakes));
    RunSolver(*problem);
    EXPECT_EQ(problem->m_SolveResult.GetText(), FormatResString(kIdsStageException, {"bad pool"}));
    EXPECT_TRUE(recorder.Calls().empty());

    problem->m_SolveResult.Clear();
    // A kind outside the known ones has no chain to run: the solve fails with a text naming the
    // number, and RunResultStage answers -1.
    problem->m_nKind = 9;
    RunSolver(*problem);
    EXPECT_EQ(problem->m_SolveResult.GetText(), FormatResString(kIdsUnknownKind, {9}));
    EXPECT_EQ(RunResultStage(*problem), -1);
}

// ---- The automation solve ----

TEST_F(SolveDriverTest, SynchronousAutomationSolveReportsFailureAndSuccess) {
    struct Row {
        const char* name;
        int solverResult;
        const char* text;
        HRESULT expected;
    };
    const Row rows[] = {
        {"failed with a text", 1, "matrix is singular", DISP_E_EXCEPTION},
        {"failed silently", 1, nullptr, DISP_E_EXCEPTION},
        {"succeeded after a failure", 0, nullptr, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DriverRecorder recorder;
        StageTable fakes = RecordingTable(recorder);
        fakes[Slot::LinearSolver] = [&row](CProblemDoc& p, SolveDialog&) {
            if (row.text) p.m_SolveResult.SetErrorText(row.text);
            return row.solverResult;
        };
        ScopedStageTable table(std::move(fakes));
        // Any nonnull value serves, since it is only compared and never followed. A synchronous
        // solve has no running state to hand out.
        IDispatch* state = reinterpret_cast<IDispatch*>(this);  // must be cleared
        const HRESULT hr = SolveProblem(*problem, false, &state);
        EXPECT_EQ(hr, row.expected);
        EXPECT_EQ(state, nullptr);
        // Both flags belong to the running solve and must be down again after failure and success
        // alike; otherwise later message boxes would go unasked.
        EXPECT_FALSE(problem->m_bAutomationSolve.load());
        EXPECT_FALSE(AppServices::Instance().IsUnattended());
        ErrorDetails details;
        // Taking the details also removes them, so the success row would notice an error set by
        // its own call rather than one left by the rows before.
        const bool hasError = TakeErrorDetails(&details);
        EXPECT_EQ(hasError, FAILED(hr));
        if (FAILED(hr)) {
            EXPECT_EQ(details.guid, IID_IProblem);
            EXPECT_EQ(details.description,
                      row.text ? std::string(row.text) : LoadResString(kIdsSolveFailed));
        } else {
            // The row before left a failed result, and the test does not clear it. The new solve
            // has to, or a success would still read as a failure.
            EXPECT_FALSE(problem->m_SolveResult.Failed());
        }
        // Automation never asks: no box reached the presenter.
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(SolveDriverTest, QuietSolveTakesDefaultAnswersAndRecordsTheText) {
    Gate reported, proceed;
    int answer = 0;
    StageTable fakes;
    DriverRecorder recorder;
    fakes = RecordingTable(recorder);
    fakes[Slot::LinearSolver] = [&](CProblemDoc&, SolveDialog& dialog) {
        dialog.SetStage(SolveDialog::kStageIterating);
        // The stage runs on a quiet thread: the box answers with its default button, OK, without
        // reaching the presenter, and its text becomes the status text a client can read.
        answer = ShowMessageBox("Material curve of label Iron is not monotonic.", MB_OKCANCEL);
        // Opening the gate after writing `answer` lets the test read it without a race. The stage
        // then waits at the second gate, so that Running, Stage and the status text are read while
        // the solve is certainly under way.
        reported.Open();
        proceed.Wait();
        return 0;
    };
    ScopedStageTable table(std::move(fakes));
    IDispatch* raw = nullptr;
    ASSERT_EQ(SolveProblem(*problem, true, &raw), S_OK);
    ASSERT_NE(raw, nullptr);
    // The client's own reference keeps the state usable after the solve has ended, which the
    // second half of the test depends on.
    ComPtr<SolvingState> state = ComPtr<IDispatch>::Adopt(raw).As<SolvingState>();
    ASSERT_TRUE(state);
    reported.Wait();
    EXPECT_EQ(answer, kIdOk);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StatusTextOf(*state), "Material curve of label Iron is not monotonic.");
    VARIANT_BOOL running = VARIANT_FALSE;
    EXPECT_EQ(state->get_Running(&running), S_OK);
    EXPECT_EQ(running, VARIANT_TRUE);
    std::int32_t stage = 0;
    EXPECT_EQ(state->get_Stage(&stage), S_OK);
    EXPECT_EQ(stage, SolveDialog::kStageIterating);
    proceed.Open();
    WaitForSolverThreads();

    EXPECT_EQ(state->get_Running(&running), S_OK);
    EXPECT_EQ(running, VARIANT_FALSE);
    // With no solve running there is no stage: the getter answers S_FALSE and overwrites the old
    // value with 0, and the status text is empty after a success.
    EXPECT_EQ(state->get_Stage(&stage), S_FALSE);
    EXPECT_EQ(stage, 0);
    EXPECT_EQ(StatusTextOf(*state), "");
    EXPECT_FALSE(problem->m_SolveResult.Failed());
    // The problem forgets the state once the solve has ended; the client's
    // reference keeps it alive.
    EXPECT_EQ(problem->m_pSolvingState.load(), nullptr);
    EXPECT_FALSE(problem->m_bSolving.load());
}

TEST_F(SolveDriverTest, SecondSolveWhileSolvingIsRefused) {
    Gate entered, release;
    DriverRecorder recorder;
    StageTable fakes = RecordingTable(recorder);
    fakes[Slot::LinearSolver] = [&](CProblemDoc&, SolveDialog&) {
        recorder.Add(Slot::LinearSolver);
        entered.Open();
        release.Wait();
        return 0;
    };
    ScopedStageTable table(std::move(fakes));
    ASSERT_EQ(SolveProblem(*problem, true, nullptr), S_OK);
    // From here on the first solve is inside its stage and cannot finish, so the attempts below
    // are certain to meet a running solve.
    entered.Wait();

    // Automation: error 10006 with its text.
    EXPECT_EQ(SolveProblem(*problem, true, nullptr), CustomErrorResult(kIdsAutoSolving));
    ErrorDetails details;
    ASSERT_TRUE(TakeErrorDetails(&details));
    EXPECT_EQ(details.description, LoadResString(kIdsAutoSolving));
    EXPECT_EQ(details.guid, IID_IProblem);
    // The commands: nothing at all.
    problem->SolveCommand();
    problem->SolveAdaptiveCommand();
    EXPECT_FALSE(problem->m_SolveResult.Failed());

    release.Open();
    WaitForSolverThreads();
    // One solver call and one post-solve call: the refused attempts were not queued to run
    // afterwards either.
    EXPECT_EQ(recorder.Calls(), (std::vector<Slot>{Slot::LinearSolver, Slot::ScalarPostSolve}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SolveDriverTest, StopRequestAbortsTheRunningStage) {
    Gate entered;
    bool aborted = false;
    DriverRecorder recorder;
    StageTable fakes = RecordingTable(recorder);
    // The import stands in for a long stage that polls for cancellation. The loop has no other way
    // out, so the stage ends only because CheckCancel throws. The exception is null, meaning that
    // it carries no text, and the stage returns its failure without recording one.
    fakes[Slot::ScalarImport] = [&](CProblemDoc& p, SolveDialog& dialog) {
        dialog.SetStage(SolveDialog::kStageImport);
        entered.Open();
        Stage stage(p, &dialog);
        try {
            for (;;) {
                stage.CheckCancel();
                std::this_thread::yield();
            }
        } catch (const StageTextException& e) {
            aborted = e.IsNull();
        }
        return 1;
    };
    ScopedStageTable table(std::move(fakes));
    // The link puts the import into the chain, ahead of the solver.
    problem->m_nLinks = 1;
    IDispatch* raw = nullptr;
    ASSERT_EQ(SolveProblem(*problem, true, &raw), S_OK);
    ComPtr<SolvingState> state = ComPtr<IDispatch>::Adopt(raw).As<SolvingState>();
    ASSERT_TRUE(state);
    // Stopping is requested only once the stage is running, so it is the stage's own check that
    // must notice it.
    entered.Wait();
    EXPECT_EQ(state->Stop(), S_OK);
    WaitForSolverThreads();

    EXPECT_TRUE(aborted);
    EXPECT_TRUE(recorder.Calls().empty());  // nothing after the import ran
    const std::string stopped = LoadResString(kIdsSolveStopped);
    EXPECT_FALSE(stopped.empty());
    // The stage recorded nothing, so this text comes from the driver, which tells a stop from an
    // ordinary failure. The state keeps it after the end, whereas a successful solve leaves an
    // empty status text.
    EXPECT_EQ(problem->m_SolveResult.GetText(), stopped);
    EXPECT_EQ(StatusTextOf(*state), stopped);
    VARIANT_BOOL running = VARIANT_TRUE;
    EXPECT_EQ(state->get_Running(&running), S_OK);
    EXPECT_EQ(running, VARIANT_FALSE);
    EXPECT_TRUE(Boxes().empty());
}

// ---- Closing during a solve ----

TEST_F(SolveDriverTest, ClosingDuringSolveWaitsForTheWorker) {
    Gate entered;
    std::atomic<bool> stageLeft{false};
    DriverRecorder recorder;
    StageTable fakes = RecordingTable(recorder);
    fakes[Slot::LinearSolver] = [&](CProblemDoc& p, SolveDialog&) {
        entered.Open();
        // A solver's cancel check: it aborts at once when the problem is
        // closing (the solving flag cleared).
        while (p.m_bSolving.load()) std::this_thread::yield();
        stageLeft = true;
        return 1;
    };
    ScopedStageTable table(std::move(fakes));
    std::vector<unsigned> posts;
    // Records the commands posted to a view. The problem gets a view so that a completion notice
    // would have somewhere to go.
    GetSolveDriverHooks().postCommand = [&](CView&, unsigned id) { posts.push_back(id); };
    FakeView view;
    problem->AddView(&view);

    problem->SolveCommand();
    entered.Wait();
    EXPECT_TRUE(problem->IsModified());  // a running solve counts as a change
    {
        // Agrees to the question whether to stop the solve and answers No to anything else, such
        // as a question about saving.
        ScopedMessageBoxPresenter answers([](const std::string& text, unsigned) {
            return text == LoadResString(Stage::kMsgStopQuestion) ? kIdYes : kIdNo;
        });
        EXPECT_TRUE(problem->SaveModified());
    }
    // SaveModified returned only after the worker had left the problem's
    // lock: the stage has ended and its outcome is recorded.
    EXPECT_TRUE(stageLeft.load());
    // The lock can be taken from this thread, so the worker no longer holds it. It is given back
    // at once, since later code needs it too.
    EXPECT_TRUE(problem->m_Lock.try_lock());
    problem->m_Lock.unlock();
    // The stage failed without a text while the problem was closing, so the result names the
    // closing rather than the general failure.
    EXPECT_EQ(problem->m_SolveResult.GetText(), LoadResString(kIdsSolveClosed));
    WaitForSolverThreads();
    // A problem that is going away must not be sent the completion command, and its view may go
    // with it.
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(recorder.Calls().empty());
    // The view is a local, so it has to leave the problem's list before it is destroyed; the
    // problem lives on until the fixture goes.
    problem->RemoveView(&view);
}

// ---- The completion notice ----

TEST_F(SolveDriverTest, CompletionNoticeFollowsTheDriver) {
    struct Row {
        const char* name;
        bool async;
        bool fail;
        bool noNotice;
        std::size_t expectedPosts;
    };
    // On a worker, only a successful solve posts the completion command. On the calling thread it
    // is posted whatever the outcome, unless m_bNoSolveNotice is set. A failed linear solver thus
    // gives no post with `async` true and one post with `async` false.
    const Row rows[] = {
        {"worker, success", true, false, false, 1},
        {"worker, failure", true, true, false, 0},
        {"calling thread, success", false, false, false, 1},
        {"calling thread, failure", false, true, false, 1},
        {"calling thread, notice suppressed", false, false, true, 0},
    };
    FakeView view;
    problem->AddView(&view);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DriverRecorder recorder;
        ScopedStageTable table(RecordingTable(recorder, {{Slot::LinearSolver, row.fail ? 1 : 0}}));
        std::vector<unsigned> posts;
        GetSolveDriverHooks().postCommand = [&](CView& target, unsigned id) {
            EXPECT_EQ(&target, &view);
            posts.push_back(id);
        };
        problem->m_bNoSolveNotice = row.noNotice;
        COneStepController controller;
        SolveWithController(*problem, row.async, &controller);
        WaitForSolverThreads();
        EXPECT_EQ(posts.size(), row.expectedPosts);
        for (unsigned id : posts) EXPECT_EQ(id, kCmdSolveFinished);
        EXPECT_EQ(problem->m_SolveResult.Failed(), row.fail);
        // The solve reads the flag but leaves it as the caller set it.
        EXPECT_EQ(problem->m_bNoSolveNotice.load(), row.noNotice);
    }
    problem->RemoveView(&view);
}

// ---- Refusals before a solve and opening the results ----

TEST_F(SolveDriverTest, MissingModelRefusesTheSolve) {
    // Current results but no model file: status -2.
    std::string bytes = std::string(ResultsFormat::kSignature) + ResultsFormat::kVersion;
    ResultsHeader header;
    // Dating the results 10 after the problem's own time stamp keeps them from counting as out of
    // date, which would give -1 and lead to a solve. Signature, version and header are enough for
    // the status check; no results data follow.
    header.creationTime = problem->m_tStamp + 10;
    for (std::uint8_t b : EncodeResultsHeaderBlock(header)) bytes.push_back(static_cast<char>(b));
    dir.Make("problem.res", bytes);
    std::string statusText;
    ASSERT_EQ(problem->CheckStatus(&statusText, true), -2);
    ASSERT_FALSE(statusText.empty());

    DriverRecorder recorder;
    ScopedStageTable table(RecordingTable(recorder));
    problem->SolveCommand();
    ASSERT_EQ(Boxes().size(), 1u);  // the interactive driver shows the status
    EXPECT_EQ(Boxes()[0], statusText);

    // The same refusal reaches a client as an error code with its own text instead of a box.
    EXPECT_EQ(SolveProblem(*problem, false, nullptr), CustomErrorResult(kIdsAutoFileMissing));
    ErrorDetails details;
    ASSERT_TRUE(TakeErrorDetails(&details));
    EXPECT_EQ(details.description, LoadResString(kIdsAutoFileMissing));
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(Boxes().size(), 1u);  // automation asked nothing
}

TEST_F(SolveDriverTest, AnalyzeOutOfDateResultsSolvesOnceAndDoesNotAskAgain) {
    struct Row {
        const char* name;
        int solverResult;
        std::size_t expectedCalls;
    };
    // The fakes write no results file, so the results stay out of date
    // after the solve: the second look shows the status instead of asking
    // again (an unattended OK would otherwise solve forever).
    const Row rows[] = {
        {"solve succeeds", 0, 2},
        {"solve fails", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard<std::mutex> lock(boxMutex);
            boxes.clear();
        }
        DriverRecorder recorder;
        ScopedStageTable table(RecordingTable(recorder, {{Slot::LinearSolver, row.solverResult}}));
        std::string statusText;
        ASSERT_EQ(problem->CheckStatus(&statusText, true), -1);
        // The presenter gives the question its default answer, which starts the solve. A success
        // runs the solver and the post-solve stage, two calls; a failing solver ends the chain
        // after one.
        problem->AnalyzeResultsCommand();
        EXPECT_EQ(recorder.Calls().size(), row.expectedCalls);
        const std::vector<std::string> shown = Boxes();
        const std::string question = FormatResString(kIdsAskSolveFirst, {statusText});
        EXPECT_EQ(std::count(shown.begin(), shown.end(), question), 1);
        // After a successful solve the status is looked at again and shown as a plain message.
        // After a failed one the command ends without that second look.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), statusText),
                  row.solverResult == 0 ? 1 : 0);
        EXPECT_EQ(problem->m_pResultDoc, nullptr);
        EXPECT_FALSE(problem->m_bNoSolveNotice.load());
    }
}

// ---- Controllers ----

TEST_F(SolveDriverTest, OneSolveControllersAnswerOneCycle) {
    CNoRefineController noRefine;
    COneStepController oneStep;
    // The casts give both pointers one type, which the braced list needs in order to be deduced.
    for (IterativeSolving* c :
         {static_cast<IterativeSolving*>(&noRefine), static_cast<IterativeSolving*>(&oneStep)}) {
        c->Start(0);
        EXPECT_FALSE(c->WantsRefinement());
        EXPECT_TRUE(c->WantsSolve());
        EXPECT_TRUE(c->MaySolveAsync());
        EXPECT_TRUE(c->HasResults());
        // One cycle is all these controllers have: the first Continue already ends the loop.
        EXPECT_FALSE(c->Continue());
    }
}

TEST_F(SolveDriverTest, RefineControllersFollowStatusAndSettings) {
    struct Row {
        const char* name;
        bool autoRefine;
        int status;
        bool dialogAnswer;  // OK or Cancel in the settings dialog
        bool wantsRefinement;
        bool wantsSolve;
        bool hasResults;
    };
    // Status 0 means current results and -1 results out of date. The plain controller refines only
    // current results; with older ones it asks nothing and just solves once. The automatic one
    // refines either way, but reports no results at -1, which makes the driver solve before it
    // refines. Cancel turns off both refinement and solve and reports results as present, so that
    // this first solve does not run either.
    const Row rows[] = {
        {"refine, results current, OK", false, 0, true, true, true, true},
        {"refine, results current, Cancel", false, 0, false, false, false, true},
        {"refine, results out of date", false, -1, true, false, true, true},
        {"auto, out of date, OK", true, -1, true, true, true, false},
        {"auto, out of date, Cancel", true, -1, false, false, false, true},
        {"auto, results current", true, 0, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int asked = 0;
        RefineSettingsDialog previous =
            SetRefineSettingsDialog([&](RefineSettings&) { return ++asked, row.dialogAnswer; });
        std::unique_ptr<CRefineController> c =
            row.autoRefine ? std::make_unique<CAutoRefineController>(*problem, false)
                           : std::make_unique<CRefineController>(*problem, false);
        c->Start(row.status);
        if (c->WantsRefinement()) c->Prepare();
        // The condition groups as (status is 0 or automatic) ? 1 : 0, so the one row that expects
        // no question is the plain controller with results out of date.
        EXPECT_EQ(asked, row.status == 0 || row.autoRefine ? 1 : 0);
        EXPECT_EQ(c->WantsRefinement(), row.wantsRefinement);
        EXPECT_EQ(c->WantsSolve(), row.wantsSolve);
        EXPECT_EQ(c->HasResults(), row.hasResults);
        SetRefineSettingsDialog(std::move(previous));
    }
}

TEST_F(SolveDriverTest, RefineControllerCountsPasses) {
    // Minimum 3 passes; the model has no nodes, so the target never keeps
    // refinement going past the minimum.
    RefineSettingsDialog previous = SetRefineSettingsDialog([](RefineSettings& s) {
        s.minPasses = 3;
        s.maxPasses = 5;
        return true;
    });
    CRefineController c(*problem, false);
    c.Start(0);
    c.Prepare();
    // No pass is counted yet and five are allowed, so more cycles may follow this one and the
    // solve has to stay on the calling thread.
    EXPECT_FALSE(c.MaySolveAsync());  // refining with passes left
    EXPECT_TRUE(c.Continue());        // pass 1 of at least 3
    EXPECT_TRUE(c.Continue());        // pass 2
    EXPECT_FALSE(c.Continue());       // pass 3: minimum reached, no node target
    EXPECT_EQ(c.GetPassCount(), 3);

    CRefineController stopped(*problem, false);
    stopped.Start(0);
    stopped.Prepare();
    // RefinementDone reports that refining is over. It outweighs the minimum of 3: the coming
    // solve is the last, so it may run on a worker, and Continue answers false after the first
    // pass.
    stopped.RefinementDone();
    EXPECT_TRUE(stopped.MaySolveAsync());
    EXPECT_FALSE(stopped.Continue());
    SetRefineSettingsDialog(std::move(previous));
}

TEST_F(SolveDriverTest, AdaptiveSolveSolvesFirstThenRefinesThroughTheTable) {
    struct Row {
        const char* name;
        bool refineInstalled;
        std::vector<Slot> expected;
    };
    const Row rows[] = {
        // Results out of date: one solve first; the refinement refines
        // nothing, which ends the cycles after their solve.
        {"refinement stage installed",
         true,
         {Slot::LinearSolver, Slot::ScalarPostSolve, Slot::ScalarRefine, Slot::LinearSolver,
          Slot::ScalarPostSolve}},
        // No refinement stage: its failure is reported, the solve runs.
        {"refinement stage missing",
         false,
         {Slot::LinearSolver, Slot::ScalarPostSolve, Slot::LinearSolver, Slot::ScalarPostSolve}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DriverRecorder recorder;
        StageTable fakes = RecordingTable(recorder);
        // Only the refinement entry goes; the solver and post-solve stages of the kind stay
        // installed.
        if (!row.refineInstalled) fakes[Slot::ScalarRefine] = nullptr;
        ScopedStageTable table(std::move(fakes));
        {
            std::lock_guard<std::mutex> lock(boxMutex);
            boxes.clear();
        }
        CAutoRefineController controller(*problem, false);
        // With no current results, the controller has the driver run a full solve first, then
        // refine and solve again: solver, post-solve, refine, solver, post-solve. Without a
        // refinement stage the middle call is missing but the second solve still follows.
        SolveWithController(*problem, false, &controller);
        EXPECT_EQ(recorder.Calls(), row.expected);
        EXPECT_FALSE(problem->m_SolveResult.Failed());
        const std::string missing =
            FormatResString(kIdsNotAvailable, {LoadResString(kIdsNameScalarRefine)});
        const std::vector<std::string> shown = Boxes();
        // The missing stage is reported in exactly one box, and the solve result above still
        // counts as a success.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), missing), row.refineInstalled ? 0 : 1);
    }
}

// ---- Saving before a solve ----

// A data file of kind 0 holding one area label, in `folder` (made when
// missing).
std::string MakeDataFile(const std::filesystem::path& folder, const std::string& label) {
    std::filesystem::create_directories(folder);
    std::unique_ptr<CDataDoc> doc = CreateDataDocument(0, true);
    // A material of two principal values 2 (item 1, the polar frame).
    LabelBody body;
    const float values[2] = {2.0f, 2.0f};
    AppendItem(body, values, sizeof values, 0x0001);
    doc->GetLabelList(CDataDoc::kAreaList)->Add(label, body);
    const std::string path = (folder / "plate.des").string();
    EXPECT_TRUE(doc->OnSaveDocument(path));
    return path;
}

// Whether the data file holds an area label of that name.
bool DataFileHasLabel(const std::string& path, const std::string& label) {
    // Reads the file through a document of its own, so the answer tells what is on disk and not
    // what an open document holds. A file that cannot be opened answers false as well.
    std::unique_ptr<CDataDoc> doc = CreateDataDocument(0, true);
    return doc->OnOpenDocument(path) && doc->FindLabel(label, CDataDoc::kAreaList) != nullptr;
}

TEST_F(SolveDriverTest, TheSolveSavesWhatItReadsOrSolvesNothing) {
    struct Row {
        const char* name;
        bool automation;        // the automation solve instead of the command
        bool untitled;          // the problem was never saved
        const char* givenName;  // the user's answer when asked for a name ("" cancels)
        bool dataFolderGone;    // the data document's folder no longer exists
        bool solved;
        int nameQuestions;
    };
    // A solve saves the changed documents first and starts only when that worked. An untitled
    // problem needs a name: the command asks for one, and an empty answer cancels; automation does
    // not ask and fails instead, even in the row where a name would be given. A data document
    // whose folder is gone cannot be written, which prevents the solve on either road.
    const Row rows[] = {
        {"changes saved in place", false, false, "", false, true, 0},
        {"automation saves in place too", true, false, "", false, true, 0},
        {"untitled problem named by the user", false, true, "named.kpr", false, true, 1},
        {"naming cancelled", false, true, "", false, false, 1},
        {"automation never asks for a name", true, true, "named.kpr", false, false, 0},
        {"data document cannot be written", false, false, "", true, false, 0},
        {"automation, data document cannot be written", true, false, "", true, false, 0},
    };
    const std::string failedText = LoadResString(kIdsSaveDependentsFailed);
    ASSERT_FALSE(failedText.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard<std::mutex> lock(boxMutex);
            boxes.clear();
        }
        // The rows use the same file names, so folder and problem files are made afresh. A file
        // left by an earlier row could otherwise pass for one saved by this solve.
        const std::filesystem::path folder = dir.Path() / "data";
        std::filesystem::remove_all(folder);
        const std::string dataPath = MakeDataFile(folder, "Glass");
        const std::string problemPath = dir.File("edited.kpr");
        std::filesystem::remove(problemPath);
        if (*row.givenName != '\0') std::filesystem::remove(dir.File(row.givenName));

        CProblemDoc edited;
        edited.m_bAutoDelete = false;
        if (row.untitled)
            edited.SetTitle("Problem1");
        else
            edited.SetPathName(problemPath, false);
        edited.SetFileName(kSlotData1, dataPath);
        edited.BindDataDocument(kSlotData1, false);
        CDataDoc* data = edited.GetDataDoc1();
        ASSERT_NE(data, nullptr);
        // "Mica" exists only in the open document, while the file on disk holds "Glass". Finding
        // it in the file later proves that the data document was saved.
        data->GetLabelList(CDataDoc::kAreaList)->Add("Mica", LabelBody());
        data->SetModifiedFlag(true);
        // Serves as a mark: the value 2 is looked for when the problem file is read back.
        edited.m_nPrecision = 2;
        edited.SetModifiedFlag(true);
        // The folder goes only after the data document has been bound and changed, so the document
        // is open and modified but has nowhere to be written.
        if (row.dataFolderGone) std::filesystem::remove_all(folder);

        int nameQuestions = 0;
        auto savedAsk = DocumentHooks().askSavePath;
        DocumentHooks().askSavePath = [&](const CDocument&) {
            ++nameQuestions;
            return std::string(row.givenName).empty() ? std::string() : dir.File(row.givenName);
        };
        auto savedReport = DocumentHooks().reportMessage;
        // Swallows the framework's own report of a failed save, so the boxes counted below come
        // from the solve alone.
        DocumentHooks().reportMessage = [](unsigned, const std::string&) {};
        DriverRecorder recorder;
        ScopedStageTable table(RecordingTable(recorder));
        HRESULT hr = S_OK;
        if (row.automation) {
            hr = SolveProblem(edited, false, nullptr);
        } else {
            edited.SolveCommand();
            WaitForSolverThreads();
        }
        // The hooks are shared by all documents and refer to locals of this row, so they are put
        // back before the checks and before the row ends.
        DocumentHooks().askSavePath = savedAsk;
        DocumentHooks().reportMessage = savedReport;

        EXPECT_EQ(nameQuestions, row.nameQuestions);
        EXPECT_EQ(!recorder.Calls().empty(), row.solved);
        EXPECT_EQ(edited.m_SolveResult.Failed(), !row.solved);
        if (row.solved) {
            // Both documents are on disk as edited and no longer modified.
            EXPECT_FALSE(edited.IsModified());
            EXPECT_FALSE(data->IsModified());
            EXPECT_TRUE(DataFileHasLabel(dataPath, "Mica"));
            const std::string saved = row.untitled ? dir.File(row.givenName) : problemPath;
            EXPECT_TRUE(SameDocumentPath(edited.GetPathName(), saved));
            CProblemDoc reread;
            reread.MakeScratch();
            CFile file(saved, CFile::modeRead);
            reread.ReadProblemFile(file, saved);
            EXPECT_EQ(reread.m_nPrecision, 2);
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(hr, S_OK);
            continue;
        }
        // Nothing solved, and the result says which document and that
        // nothing was solved; the documents keep their changes.
        const std::string unsaved = row.dataFolderGone ? dataPath : std::string("Problem1");
        const std::string text = edited.m_SolveResult.GetText();
        EXPECT_NE(text.find(unsaved), std::string::npos) << text;
        EXPECT_NE(text.find(failedText), std::string::npos) << text;
        // Every document was tried: only the one that failed keeps its flag.
        EXPECT_EQ(data->IsModified(), row.dataFolderGone);
        EXPECT_EQ(edited.IsModified(), row.untitled);
        if (row.automation) {
            EXPECT_EQ(hr, DISP_E_EXCEPTION);
            ErrorDetails details;
            ASSERT_TRUE(TakeErrorDetails(&details));
            EXPECT_EQ(details.description, text);
            EXPECT_TRUE(Boxes().empty());
        } else {
            EXPECT_EQ(Boxes(), std::vector<std::string>{text});
        }
    }
}

// ---- Solver threads and their problems ----

TEST_F(SolveDriverTest, NoSolverThreadOutlivesItsProblem) {
    struct Row {
        const char* name;
        bool running;  // the solve still runs when the problem goes
        bool close;    // closed through the framework rather than destroyed
    };
    // A solver thread may have finished its work or still be inside a stage when its problem goes,
    // and the problem may be closed first or destroyed directly. In all four cases the thread must
    // be joined by the time the problem is gone.
    const Row rows[] = {
        {"finished, then destroyed", false, false},
        {"finished, then closed", false, true},
        {"running, then destroyed", true, false},
        {"running, then closed", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Gate entered;
        std::atomic<bool> stopped{false};
        DriverRecorder recorder;
        StageTable fakes = RecordingTable(recorder);
        fakes[Slot::LinearSolver] = [&](CProblemDoc& p, SolveDialog&) {
            entered.Open();
            if (!row.running) return 0;
            // A solver's cancel check: it aborts once the problem is going.
            while (p.m_bSolving.load()) std::this_thread::yield();
            stopped = true;
            return 1;
        };
        ScopedStageTable table(std::move(fakes));
        auto doomed = std::make_unique<CProblemDoc>();
        doomed->m_bAutoDelete = false;
        doomed->SetPathName(dir.File("doomed.kpr"), false);
        doomed->SolveCommand();
        // Makes sure the stage has been entered; otherwise the problem could go before the worker
        // got that far, and the rows would not test what their names say.
        entered.Wait();
        if (!row.running)
            while (doomed->m_bSolving.load()) std::this_thread::yield();
        // A thread that has finished still counts until it is joined, so one is expected in the
        // finished rows too.
        EXPECT_EQ(CountSolverThreads(doomed.get()), 1u);
        if (row.close) {
            // With automatic deletion off, closing leaves the object alive, so its flag can be
            // checked here and the object destroyed below.
            doomed->OnCloseDocument();
            EXPECT_EQ(CountSolverThreads(), 0u);
            EXPECT_FALSE(doomed->m_bSolving.load());
        }
        doomed.reset();
        // Joined, not merely finished: nothing is left for anyone to join.
        EXPECT_EQ(CountSolverThreads(), 0u);
        // In the running rows the stage must have left through its cancel check before the join.
        // In the finished rows it never entered that loop.
        EXPECT_EQ(stopped.load(), row.running);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SolveDriverTest, StopAndJoinEndsEveryRunningSolve) {
    Gate firstEntered, secondEntered;
    StageTable fakes;
    DriverRecorder recorder;
    fakes = RecordingTable(recorder);
    // Both problems run the same table entry, so the problem passed in decides which gate is
    // opened.
    fakes[Slot::LinearSolver] = [&](CProblemDoc& p, SolveDialog&) {
        (&p == problem.get() ? firstEntered : secondEntered).Open();
        while (p.m_bSolving.load()) std::this_thread::yield();
        return 1;
    };
    ScopedStageTable table(std::move(fakes));
    CProblemDoc other;
    other.m_bAutoDelete = false;
    other.SetPathName(dir.File("other.kpr"), false);
    problem->SolveCommand();
    ASSERT_EQ(SolveProblem(other, true, nullptr), S_OK);
    firstEntered.Wait();
    secondEntered.Wait();
    EXPECT_EQ(CountSolverThreads(), 2u);

    // Clears the solving flag of both problems, which ends the loops in their stages, and returns
    // once the threads are joined. One solve was started by the command and one by automation;
    // both are stopped the same way.
    StopAndJoinSolverThreads();
    EXPECT_EQ(CountSolverThreads(), 0u);
    for (CProblemDoc* p : {problem.get(), &other}) {
        EXPECT_FALSE(p->m_bSolving.load());
        EXPECT_EQ(p->m_SolveResult.GetText(), LoadResString(kIdsSolveClosed));
    }
    EXPECT_TRUE(recorder.Calls().empty());  // no stage after the stopped solver
}

// The body of a child process: starts a solve and leaves the program with it
// (finished but not joined, or still running).
[[noreturn]] void ExitWithASolveStarted(bool running) {
    // Reachable to the end: the exit's join runs while the problem lives.
    static CProblemDoc* const problem = new CProblemDoc;
    StageTable fakes;
    fakes[Slot::LinearSolver] = [running](CProblemDoc& p, SolveDialog&) {
        while (running && p.m_bSolving.load()) std::this_thread::yield();
        return 0;
    };
    // These two entries are the whole chain of a plain linear problem, so the other slots can stay
    // empty.
    fakes[Slot::ScalarPostSolve] = [](CProblemDoc&, SolveDialog&) { return 0; };
    // Installed for good rather than for a scope, because std::exit does not destroy the locals of
    // this function.
    InstallStageTable(std::move(fakes));
    // Leaves at once, without exit handlers, with a code that the parent cannot take for the
    // expected 0.
    if (SolveProblem(*problem, true, nullptr) != S_OK) std::_Exit(2);
    while (!running && problem->m_bSolving.load()) std::this_thread::yield();
    // Unlike _Exit, this runs the exit handlers and the destructors of static objects, and the
    // join of the solver threads depends on that.
    std::exit(0);
}

TEST(SolverThreadsAtExit, ExitingAfterASolveEndsNormally) {
    // This style starts the test program anew for the child instead of only forking, so the child
    // does not inherit the state of threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A solver thread left joinable at the end aborts the program instead.
    EXPECT_EXIT(ExitWithASolveStarted(false), ::testing::ExitedWithCode(0), "");
    // The stage loops until the solving flag is cleared, so the exit has to stop the solve as well
    // as join it; otherwise the child would never end.
    EXPECT_EXIT(ExitWithASolveStarted(true), ::testing::ExitedWithCode(0), "");
}

// ---- Quiet threads ----

TEST(SolveDriverQuietThread, OnlyTheScopedThreadSkipsThePresenter) {
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        asked.push_back(text);
        return kIdNo;
    });
    std::vector<std::string> recorded;
    {
        ScopedThreadUnattended quiet([&](const std::string& text) { recorded.push_back(text); });
        // The default button of this box is Yes while the presenter would answer No, so the answer
        // itself shows that the presenter was skipped. The text goes to the recording function
        // instead.
        EXPECT_EQ(ShowMessageBox("question", MB_YESNO | MB_DEFBUTTON1), kIdYes);
        int otherAnswer = 0;
        // Quietness belongs to the thread that opened the scope. A thread started inside it still
        // asks the presenter, which answers No.
        std::thread other([&] { otherAnswer = ShowMessageBox("from another thread", MB_YESNO); });
        other.join();
        EXPECT_EQ(otherAnswer, kIdNo);
    }
    // Outside the scope the same thread asks the presenter again; the default would have been OK.
    EXPECT_EQ(ShowMessageBox("afterwards", MB_OKCANCEL), kIdNo);
    EXPECT_EQ(recorded, std::vector<std::string>{"question"});
    EXPECT_EQ(asked, (std::vector<std::string>{"from another thread", "afterwards"}));
}

}  // namespace
