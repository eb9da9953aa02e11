/*
 * Exercises the automation object through which a client watches and stops a running solve. A
 * worker attaches a SolveDialog with SetDialog, reports into it, and detaches it with Finish
 * before the window is destroyed, while the client reads through SolvingState or IDispatch. The
 * answers depend on whether a window is attached, whether a stop is pending, and whether a solve
 * has finished. The last two tests run worker and client on separate threads to check the object's
 * lifetime and the hand-over of the window.
 */
#include "problem/solving_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com/variant.h"
#include "platform/resources.h"
#include "problem/solve_dialog.h"

namespace {

// No test expects these starting numbers, so a getter that leaves its output unwritten cannot pass
// by chance.
struct Snapshot {
    VARIANT_BOOL running = 7;
    HRESULT stageHr = E_FAIL;
    std::int32_t stage = -1;
    std::string statusText;
};

// The three calls are separate, so with a working thread behind them the fields may come from
// different moments. The result of get_Stage is handed back instead of asserted, because S_FALSE
// is a regular answer there.
Snapshot Poll(SolvingState& state) {
    Snapshot s;
    EXPECT_EQ(state.get_Running(&s.running), S_OK);
    s.stageHr = state.get_Stage(&s.stage);
    BStr text;
    EXPECT_EQ(state.get_StatusText(text.Receive()), S_OK);
    s.statusText = text.ToUtf8();
    return s;
}

ComPtr<SolvingState> ClientInterface(const ComPtr<CoSolvingState>& object) {
    return object.As<SolvingState>();
}

TEST(SolvingStateTest, BeforeTheWorkerAttachesItsWindowNothingRuns) {
    ComPtr<CoSolvingState> object = CoSolvingState::Create();
    ComPtr<SolvingState> state = ClientInterface(object);
    ASSERT_TRUE(state);

    const Snapshot s = Poll(*state);
    EXPECT_EQ(s.running, VARIANT_FALSE);
    EXPECT_EQ(s.stageHr, S_FALSE);
    // The stage is 9 before a solve has begun and 0 after one has finished, so a client can tell
    // the two idle states apart although both give S_FALSE.
    EXPECT_EQ(s.stage, 9);
    EXPECT_EQ(s.statusText, "");

    struct Row {
        const char* name;
        HRESULT (SolvingState::*getter)(std::int32_t*);
    };
    const Row rows[] = {
        {"Iteration", &SolvingState::get_Iteration},
        {"Pass", &SolvingState::get_Pass},
        {"Elapsed", &SolvingState::get_Elapsed},
        {"IterationTotal", &SolvingState::get_IterationTotal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 55 is a marker: reading 0 afterwards proves that the getter writes its output even when
        // it returns S_FALSE.
        std::int32_t value = 55;
        EXPECT_EQ(((*state).*row.getter)(&value), S_FALSE);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(((*state).*row.getter)(nullptr), E_POINTER);
    }
    VARIANT_BOOL visible = VARIANT_TRUE;
    EXPECT_EQ(state->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_FALSE);
    EXPECT_EQ(state->put_Visible(VARIANT_TRUE), S_OK);
    EXPECT_EQ(state->Stop(), S_FALSE);
    EXPECT_EQ(state->get_Running(nullptr), E_POINTER);
    EXPECT_EQ(state->get_Visible(nullptr), E_POINTER);
    EXPECT_EQ(state->get_Stage(nullptr), E_POINTER);
    EXPECT_EQ(state->get_StatusText(nullptr), E_POINTER);
}

TEST(SolvingStateTest, WhileRunningEveryValueComesFromTheWindow) {
    ComPtr<CoSolvingState> object = CoSolvingState::Create();
    ComPtr<SolvingState> state = ClientInterface(object);
    // The clock reads this variable by reference, so the test moves time by assigning to it. The
    // window starts at 0 and is read at 3500, which get_Elapsed gives as 3: thousands, with the
    // rest dropped, not rounded.
    std::uint32_t now = 0;
    SolveDialog dialog(
        "solve", [&now] { return now; }, /*visible=*/false);
    object->SetDialog(&dialog);
    dialog.ShowWindowLocked(true);
    dialog.SetStage(SolveDialog::kStageAssembly);
    dialog.SetPass(2);
    dialog.SetIteration(40);
    dialog.SetIterationTotal(120);
    now = 3500;
    dialog.SetStatusText("Assembling block %d", {4});

    const Snapshot s = Poll(*state);
    EXPECT_EQ(s.running, VARIANT_TRUE);
    EXPECT_EQ(s.stageHr, S_OK);
    EXPECT_EQ(s.stage, 3);
    EXPECT_EQ(s.statusText, "Assembling block 4");
    struct Row {
        const char* name;
        HRESULT (SolvingState::*getter)(std::int32_t*);
        std::int32_t expected;
    };
    const Row rows[] = {
        {"Iteration", &SolvingState::get_Iteration, 40},
        {"Pass", &SolvingState::get_Pass, 2},
        {"Elapsed", &SolvingState::get_Elapsed, 3},
        {"IterationTotal", &SolvingState::get_IterationTotal, 120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::int32_t value = -1;
        EXPECT_EQ(((*state).*row.getter)(&value), S_OK);
        EXPECT_EQ(value, row.expected);
    }

    // Hiding the window changes nothing of the solve.
    VARIANT_BOOL visible = VARIANT_FALSE;
    EXPECT_EQ(state->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_TRUE);
    EXPECT_EQ(state->put_Visible(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(state->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_FALSE);
    // Hiding must leave nothing behind that a cancel check would take for a stop.
    EXPECT_TRUE(dialog.NoPendingStop());
    EXPECT_FALSE(dialog.TakeStopRequest());
    EXPECT_EQ(Poll(*state).stage, 3);
    // Any non-zero value shows it.
    EXPECT_EQ(state->put_Visible(1), S_OK);
    EXPECT_TRUE(dialog.IsVisible());
    object->Finish();
}

TEST(SolvingStateTest, StopIsAcceptedOnceUntilACancelCheckTakesIt) {
    ComPtr<CoSolvingState> object = CoSolvingState::Create();
    ComPtr<SolvingState> state = ClientInterface(object);
    SolveDialog dialog("solve", [] { return 0u; });
    object->SetDialog(&dialog);
    dialog.SetStage(5);
    dialog.SetStatusText("Iterating");

    // The first call places the request; the second finds it still pending and returns S_FALSE, so
    // a client can tell whether its call had an effect.
    EXPECT_EQ(state->Stop(), S_OK);
    EXPECT_EQ(state->Stop(), S_FALSE);
    // While the request is pending the window's values are not offered.
    const Snapshot pending = Poll(*state);
    EXPECT_EQ(pending.running, VARIANT_TRUE);
    EXPECT_EQ(pending.stageHr, S_FALSE);
    EXPECT_EQ(pending.stage, 0);
    EXPECT_EQ(pending.statusText, "");
    // The window is in fact visible, as IsVisible below confirms. With a stop pending, get_Visible
    // still answers false, and put_Visible returns S_OK without changing the window.
    VARIANT_BOOL visible = VARIANT_TRUE;
    state->get_Visible(&visible);
    EXPECT_EQ(visible, VARIANT_FALSE);
    EXPECT_EQ(state->put_Visible(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(dialog.IsVisible());

    // The cancel check takes it; the sticky flag tells the solver it came
    // from automation.
    EXPECT_TRUE(dialog.TakeStopRequest());
    EXPECT_TRUE(dialog.IsStopRequested());
    // Taking the request ended the pending state, so the stage is offered again and the next Stop
    // is accepted, although the sticky flag was still set after the take.
    EXPECT_EQ(Poll(*state).stage, 5);
    EXPECT_EQ(state->Stop(), S_OK);
    object->Finish();
}

TEST(SolvingStateTest, AfterTheEndTheFinalTextIsKeptAndFailuresNeverLookLikeSuccess) {
    struct Row {
        const char* name;
        std::string text;
        bool withEnd;
        SolveEnd end;
        std::string expected;
    };
    const Row rows[] = {
        {"success without text", "", true, SolveEnd::Succeeded, ""},
        {"success, plain form", "", false, SolveEnd::Succeeded, ""},
        {"failure with its text", "Out of memory.", true, SolveEnd::Failed, "Out of memory."},
        {"failure without text", "", true, SolveEnd::Failed, LoadResString(3098)},
        {"stop without text", "", true, SolveEnd::Stopped, LoadResString(3099)},
        {"stop with a text", "Stopped by the user.", true, SolveEnd::Stopped,
         "Stopped by the user."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<CoSolvingState> object = CoSolvingState::Create();
        ComPtr<SolvingState> state = ClientInterface(object);
        {
            // The window is gone when this block ends, so the text polled afterwards can come only
            // from what the object kept itself.
            SolveDialog dialog("solve", [] { return 0u; });
            object->SetDialog(&dialog);
            dialog.SetStage(6);
            dialog.SetStatusText("Iteration 3");
            if (row.withEnd) {
                object->Finish(row.text, row.end);
                object->Finish(row.text, row.end);  // the solver procedure calls it twice
            } else {
                object->Finish(row.text);
            }
        }
        // The completion handler detaches again without a text.
        object->Finish();
        const Snapshot s = Poll(*state);
        EXPECT_EQ(s.running, VARIANT_FALSE);
        EXPECT_EQ(s.stageHr, S_FALSE);
        EXPECT_EQ(s.stage, 0);
        EXPECT_EQ(s.statusText, row.expected);
        EXPECT_FALSE(row.end != SolveEnd::Succeeded && row.withEnd && s.statusText.empty());
        EXPECT_EQ(state->Stop(), S_FALSE);
    }
    // The fallback rows take their expected text from the same lookups, so a missing string would
    // be empty on both sides and still compare equal.
    EXPECT_FALSE(LoadResString(3098).empty());
    EXPECT_FALSE(LoadResString(3099).empty());
}

TEST(SolvingStateTest, AutomationReachesTheMembersByNameAndDispid) {
    ComPtr<CoSolvingState> object = CoSolvingState::Create();
    ComPtr<IDispatch> dispatch = object.As<IDispatch>();
    ASSERT_TRUE(dispatch);
    struct Row {
        std::u16string name;
        DISPID id;
    };
    const Row rows[] = {
        // The member numbers of the type library (a property's put shares
        // its get's number).
        {u"Running", 1}, {u"Visible", 2},    {u"Iteration", 4},      {u"Pass", 5},  {u"Elapsed", 6},
        {u"stage", 7},   {u"StatusText", 8}, {u"IterationTotal", 9}, {u"STOP", 10},
    };
    for (const Row& row : rows) {
        // GetIDsOfNames takes pointers to writable characters, hence the copy. The spellings
        // "stage" and "STOP" show that the lookup ignores case.
        std::u16string name = row.name;
        SCOPED_TRACE(std::to_string(row.id));
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, row.id);
    }

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    // Invoke hands on the getter's S_FALSE and still fills the variant, here with the 9 of a solve
    // not yet begun.
    EXPECT_EQ(
        dispatch->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_FALSE);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 9);
    EXPECT_EQ(
        dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);

    SolveDialog dialog("solve", [] { return 0u; });
    object->SetDialog(&dialog);
    Variant hide(false);
    // Automation expects the new value of a property put as an argument named DISPID_PROPERTYPUT,
    // hence one argument and one named argument below.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{&hide, &putId, 1, 1};
    EXPECT_EQ(
        dispatch->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(dispatch->Invoke(10, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_TRUE(dialog.IsStopRequested());
    Variant text;
    // The request placed through member 10 has not been taken, so member 8 returns S_OK with an
    // empty string instead of this text.
    dialog.SetStatusText("ignored while the stop is pending");
    EXPECT_EQ(
        dispatch->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &text, nullptr, nullptr),
        S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(text.bstrVal), "");
    object->Finish();

    ComPtr<ISupportErrorInfo> support = object.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_SolvingState), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

// The client lets go of the object while the worker still reports into it:
// the worker's own reference keeps it alive until the worker is done.
TEST(SolvingStateTest, AClientReleasingMidSolveLeavesTheWorkerAValidObject) {
    // The lock count tells whether the object is alive: one above this starting value while
    // somebody holds it, back to the value once the last reference is gone.
    const long locksBefore = ComModuleLockCount();
    std::mutex mutex;
    std::condition_variable changed;
    bool attached = false;
    bool clientGone = false;

    ComPtr<CoSolvingState> problemRef = CoSolvingState::Create();
    ComPtr<SolvingState> client = ClientInterface(problemRef);
    // workerRef is a copy of the smart pointer, made before the thread starts, so the worker holds
    // its own reference. The two flags are shared, and from here on both threads touch them under
    // the mutex.
    std::thread worker([workerRef = problemRef, &mutex, &changed, &attached, &clientGone] {
        SolveDialog dialog("solve", [] { return 0u; });
        workerRef->SetDialog(&dialog);
        {
            std::lock_guard<std::mutex> lock(mutex);
            attached = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        // Waiting here makes sure that the report and Finish below run when workerRef is the last
        // reference.
        changed.wait(lock, [&] { return clientGone; });
        dialog.SetStatusText("still reporting");
        workerRef->Finish("", SolveEnd::Failed);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return attached; });
    }
    EXPECT_EQ(Poll(*client).running, VARIANT_TRUE);
    client = nullptr;                                  // the client releases its interface...
    problemRef = nullptr;                              // ...and the problem forgets the state
    EXPECT_EQ(ComModuleLockCount(), locksBefore + 1);  // the worker still holds it
    {
        std::lock_guard<std::mutex> lock(mutex);
        clientGone = true;
    }
    changed.notify_all();
    // The worker's reference goes with its closure at the end of the thread, so the count can be
    // relied on only after the join.
    worker.join();
    EXPECT_EQ(ComModuleLockCount(), locksBefore);
}

// Polling from the GUI thread while the worker attaches, reports into,
// detaches and destroys one window after another: every poll sees either a
// live window or none (run under the address sanitizer).
TEST(SolvingStateTest, PollingNeverReachesADestroyedWindow) {
    ComPtr<CoSolvingState> object = CoSolvingState::Create();
    ComPtr<SolvingState> state = ClientInterface(object);
    std::atomic<bool> done{false};
    std::thread worker([workerRef = object, &done] {
        for (int i = 0; i < 200; ++i) {
            auto dialog = std::make_unique<SolveDialog>("solve", [] { return 0u; });
            workerRef->SetDialog(dialog.get());
            dialog->SetStage(3 + i % 4);
            dialog->SetStatusText("round %d", {i});
            // Finish comes before the reset because SetDialog was given a plain pointer: the
            // object must have let go of the window before it is destroyed.
            workerRef->Finish("round done", SolveEnd::Succeeded);
            dialog.reset();
        }
        done = true;
    });
    int polls = 0;
    // The test for polls == 0 guarantees one poll even if the worker gets through its rounds
    // before this loop starts.
    while (!done || polls == 0) {
        const Snapshot s = Poll(*state);
        if (s.stageHr == S_OK) {
            // SetStage gives 3 to 6, but a poll may fall between SetDialog and SetStage, so stages
            // up to 9 are accepted.
            EXPECT_GE(s.stage, 3);
            EXPECT_LE(s.stage, 9);
        } else {
            EXPECT_TRUE(s.stage == 0 || s.stage == 9) << s.stage;  // finished or not yet started
        }
        state->put_Visible(polls % 2 ? VARIANT_TRUE : VARIANT_FALSE);
        ++polls;
    }
    worker.join();
    EXPECT_EQ(Poll(*state).statusText, "round done");
}

}  // namespace
