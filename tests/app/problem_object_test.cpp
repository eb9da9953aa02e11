// The problem object as a client drives it: its settings (refused values
// leave the problem alone, puts round to the stored floats, the depth
// follows the length unit, the automatic time step), its files, its related
// documents, the members of a problem object without a document, and
// solving it waiting and polling.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com/type_info.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "tests/app/automation_program.h"

namespace {

using test_support::AutomationProgram;
using test_support::Get;
using test_support::MemberResult;
using test_support::Put;

// Drives a problem through its automation interface, as a script would, and compares the answers
// with the C++ document behind it. The fixture opens a fresh copy of an example for a test; Doc()
// leads from the automation object back to its CProblemDoc, so that a test can read fields such as
// m_tStamp directly. Refusals are compared as HRESULTs, which ErrorOf makes from a message number.
// The last test also controls the solver's thread, and must let it finish and put the observer
// factory back before its local variables go.
constexpr HRESULT ErrorOf(std::uint32_t id) { return CustomErrorResult(id); }

// Turns a value of whatever type into text, so that values of different members can be compared in
// one way; "?" stands for one that has no text form.
std::string TextOf(const VARIANT& value) {
    Variant text;
    return SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) ? Utf8FromBstr(text.bstrVal)
                                                                   : std::string("?");
}

class ProblemAutomation : public AutomationProgram {
  protected:
    void SetUp() override {
        // The base class must be set up first, since Open and CopyOf work with what it prepares.
        AutomationProgram::SetUp();
        problem = Open("Problems", CopyOf("parallel_plate"));
        ASSERT_TRUE(problem);
    }
    CProblemDoc* Doc() {
        // COM promises that asking one object for IUnknown always gives the same pointer, while
        // its other interface pointers may differ. Both sides are therefore reduced to IUnknown
        // before they are compared. Null means that no open problem document belongs to the
        // object.
        for (CDocument* doc : program.GetProblemTemplate()->GetDocuments())
            if (auto* p = dynamic_cast<CProblemDoc*>(doc);
                p != nullptr && ComPtr<IUnknown>(p->PeekAutomationObject()).As<IUnknown>().Get() ==
                                    Identity(problem.Get()))
                return p;
        return nullptr;
    }
    ComPtr<IDispatch> problem;
};

TEST_F(ProblemAutomation, RefusedSettingsLeaveTheProblemAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A row names a property, a value to put and the exact HRESULT expected.
    struct Row {
        const char* member;
        Variant value;
        HRESULT result;
    };
    // The first row spells out the code that the second gets from ErrorOf: 0x2718 is 10008. Values
    // that are not finite have their own error, 10046, apart from the range errors: a frequency of
    // -1 gives 4000, NaN gives 10046. A depth of 1e300 is finite as a double but exceeds the
    // largest float, about 3.4e38, so it counts with the infinities.
    const Row rows[] = {
        {"LengthUnits", Variant(std::int32_t{8}), static_cast<HRESULT>(0x80042718)},
        {"LengthUnits", Variant(std::int32_t{-1}), ErrorOf(10008)},
        {"ProblemType", Variant(std::int32_t{9}), ErrorOf(10002)},
        {"Class", Variant(std::int32_t{2}), ErrorOf(10003)},
        {"PlaneStrain", Variant(std::int32_t{-1}), ErrorOf(10009)},
        {"Coordinates", Variant(std::int32_t{2}), ErrorOf(10010)},
        {"Precision", Variant(std::int32_t{3}), ErrorOf(10031)},
        {"Frequency", Variant(-1.0), ErrorOf(4000)},
        {"Frequency", Variant(nan), ErrorOf(10046)},
        {"Frequency", Variant(inf), ErrorOf(10046)},
        {"Depth", Variant(0.0), ErrorOf(4017)},
        {"Depth", Variant(-2.0), ErrorOf(4017)},
        {"Depth", Variant(nan), ErrorOf(10046)},
        {"Depth", Variant(1e300), ErrorOf(10046)},
        {"TimeStep", Variant(-1.0), ErrorOf(1025)},
        {"TimeStep", Variant(nan), ErrorOf(10046)},
        {"EndTime", Variant(-0.5), ErrorOf(1025)},
        {"OutputStep", Variant(0.0), ErrorOf(1025)},
        {"OutputStart", Variant(-inf), ErrorOf(10046)},
    };
    CProblemDoc* doc = Doc();
    ASSERT_NE(doc, nullptr);
    // Taken once before the loop: no refused put may move the stamp, so it must be the same after
    // the last row as before the first.
    const std::int32_t stamp = doc->m_tStamp;
    for (const Row& row : rows) {
        // Several rows use the same property, so the trace adds the expected result to tell them
        // apart.
        SCOPED_TRACE(std::string(row.member) + " " + std::to_string(row.result));
        const Variant before = Get(problem.Get(), row.member);
        EXPECT_EQ(MemberResult(problem.Get(), row.member, DISPATCH_PROPERTYPUT, {row.value}),
                  row.result);
        Variant after = Get(problem.Get(), row.member);
        EXPECT_EQ(TextOf(before), TextOf(after)) << "unchanged";
        // A refused put must not mark the document as changed either, or closing it would ask to
        // save nothing.
        EXPECT_EQ(Get(problem.Get(), "Saved").boolVal, VARIANT_TRUE);
        EXPECT_EQ(doc->m_tStamp, stamp);
    }
    // The edges of the ranges are taken.
    EXPECT_EQ(Put(problem.Get(), "LengthUnits", Variant(std::int32_t{7})), S_OK);
    // 7 is the last unit taken, as 8 was refused above. In the same way zero is allowed for
    // OutputStart but not for OutputStep.
    EXPECT_EQ(Get(problem.Get(), "LengthUnits").lVal, 7);
    EXPECT_EQ(Put(problem.Get(), "Precision", Variant(std::int32_t{0})), S_OK);
    EXPECT_EQ(Put(problem.Get(), "OutputStart", Variant(0.0)), S_OK);
}

TEST_F(ProblemAutomation, PutsCompareWithTheStoredFloatAndStampWhatChangesResults) {
    CProblemDoc* doc = Doc();
    ASSERT_NE(doc, nullptr);
    struct Row {
        const char* member;
        Variant value;
        bool stamps;
    };
    // The values must differ from those in the example file, or the first put would change
    // nothing. LengthUnits and Coordinates alter the document without moving the stamp; the other
    // rows do both.
    const Row rows[] = {
        {"Frequency", Variant(0.1), true},
        {"Depth", Variant(0.3), true},
        {"Precision", Variant(std::int32_t{2}), true},
        {"Class", Variant(std::int32_t{1}), true},
        {"LengthUnits", Variant(std::int32_t{1}), false},
        {"Coordinates", Variant(std::int32_t{1}), false},
        {"AutoTimeStep", Variant(true), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        // 0.1 has no exact float: stored and widened again it is about 0.1000000015. Comparing the
        // incoming double with that would report a change on the second put as well, so the value
        // has to be rounded to float before the comparison.
        for (int time = 0; time < 2; ++time) {
            // Saved and the stamp are reset before either put, so that what is read afterwards
            // comes from this put alone.
            ASSERT_EQ(Put(problem.Get(), "Saved", Variant(true)), S_OK);
            doc->m_tStamp = 0;
            ASSERT_EQ(Put(problem.Get(), row.member, row.value), S_OK);
            // The first put changes the problem; the same value again does not.
            const bool changes = time == 0;
            EXPECT_EQ(Get(problem.Get(), "Saved").boolVal, changes ? VARIANT_FALSE : VARIANT_TRUE);
            // For Depth the first pass expects a stamp and the second none; for LengthUnits
            // neither pass does, although the first still clears Saved.
            EXPECT_EQ(doc->m_tStamp != 0, changes && row.stamps);
        }
    }
    EXPECT_FLOAT_EQ(doc->m_fFrequency, 0.1f);
}

TEST_F(ProblemAutomation, DepthInTheLengthUnitAndTheAutomaticTimeStep) {
    // The stored depth stays the same when the unit changes; only the number read is converted.
    // One metre reads as 1000 in millimetres, and 250 put in millimetres reads as 0.25 back in
    // metres.
    EXPECT_EQ(Get(problem.Get(), "Depth").dblVal, 1.0);
    ASSERT_EQ(Put(problem.Get(), "LengthUnits", Variant(std::int32_t{1})), S_OK);
    EXPECT_DOUBLE_EQ(Get(problem.Get(), "Depth").dblVal, 1000.0);
    ASSERT_EQ(Put(problem.Get(), "Depth", Variant(250.0)), S_OK);
    ASSERT_EQ(Put(problem.Get(), "LengthUnits", Variant(std::int32_t{0})), S_OK);
    // The depth has been through a float, so it is compared in float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(Get(problem.Get(), "Depth").dblVal), 0.25f);
    // 0.25 / 1609 is about 0.000155. The comparison is tight enough to tell 1609 metres from the
    // international mile of 1609.344.
    ASSERT_EQ(Put(problem.Get(), "LengthUnits", Variant(std::int32_t{6})), S_OK);
    EXPECT_FLOAT_EQ(static_cast<float>(Get(problem.Get(), "Depth").dblVal), 0.25f / 1609.0f)
        << "the program's mile";

    ASSERT_EQ(Put(problem.Get(), "AutoTimeStep", Variant(true)), S_OK);
    // While the step is automatic, -1 is read for both steps. It is a marker for reading; a put of
    // -1 to TimeStep is refused, as the table of refused settings shows.
    EXPECT_EQ(Get(problem.Get(), "TimeStep").dblVal, -1.0);
    EXPECT_EQ(Get(problem.Get(), "OutputStep").dblVal, -1.0);
    EXPECT_EQ(Get(problem.Get(), "AutoTimeStep").boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(problem.Get(), "TimeStepping").boolVal, VARIANT_FALSE) << "not transient";
    ASSERT_EQ(Put(problem.Get(), "AutoTimeStep", Variant(false)), S_OK);
    // Switching the automatic step off leaves both steps at zero.
    EXPECT_EQ(Get(problem.Get(), "TimeStep").dblVal, 0.0);
    EXPECT_EQ(Get(problem.Get(), "OutputStep").dblVal, 0.0);
    // End time goes to both time records.
    ASSERT_EQ(Put(problem.Get(), "EndTime", Variant(2.5)), S_OK);
    EXPECT_FLOAT_EQ(Doc()->m_OutputTimes.m_fEnd, 2.5f);
}

TEST_F(ProblemAutomation, FilesAndRelatedDocuments) {
    const std::string folder = files.File("parallel_plate");
    struct Row {
        const char* name;
        std::int32_t kind;
        std::string file;  // what the get reads
        HRESULT put;       // a put of that kind
    };
    // The kinds run from 0 to 3. A kind outside them, or one this problem has no use for, is no
    // error: the get gives an empty string and the put S_FALSE.
    const Row rows[] = {
        {"the model", 0, folder + "/parallel_plate.mod", S_OK},
        {"the data", 1, folder + "/parallel_plate.des", S_OK},
        {"the circuit of an electrostatic problem", 3, "", S_FALSE},
        {"a negative kind", -1, "", S_FALSE},
        {"past the last kind", 4, "", S_FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utf8FromBstr(Get(problem.Get(), "ReferencedFile", {Variant(row.kind)}).bstrVal),
                  row.file);
        // The first two rows put back the path just read, so the problem keeps its files for the
        // checks below. The refused kinds get "x", so that the refusal is not due to an empty
        // name.
        EXPECT_EQ(MemberResult(problem.Get(), "ReferencedFile", DISPATCH_PROPERTYPUT,
                               {Variant(row.kind), Variant(row.file.empty() ? "x" : row.file)}),
                  row.put);
    }

    // The data document is open with the problem; the model after LoadModel.
    ComPtr<IDispatch> data = Object(problem.Get(), "DataDoc");
    EXPECT_EQ(Get(data.Get(), "Type").lVal, 2);
    // Model is read only after this call, since opening the problem does not load its model.
    EXPECT_EQ(test_support::Call(problem.Get(), "LoadModel"), S_OK);
    ComPtr<IDispatch> model = Object(problem.Get(), "Model");
    EXPECT_EQ(Get(model.Get(), "Type").lVal, 1);
    // Compares object identity, not content: the problem must hand out the same model object that
    // the program's Models collection lists. The collection counts from 1.
    EXPECT_EQ(
        Identity(model.Get()),
        Identity(Object(Object(App(), "Models").Get(), "Item", {Variant(std::int32_t{1})}).Get()));
    EXPECT_GT(Get(problem.Get(), "NodeCount").lVal, 1000);
    test_support::ScriptResult none;
    test_support::Invoke(none, problem.Get(), "Circuit", DISPATCH_PROPERTYGET);
    // S_FALSE counts as success in COM, so a test with SUCCEEDED would not tell it from S_OK; the
    // code is compared exactly.
    EXPECT_EQ(none.hr, S_FALSE);
    test_support::Invoke(none, problem.Get(), "LibraryDoc", DISPATCH_PROPERTYGET);
    EXPECT_EQ(none.hr, S_FALSE);
    EXPECT_EQ(
        MemberResult(problem.Get(), "Labels", DISPATCH_PROPERTYGET, {Variant(std::int32_t{0})}),
        ErrorOf(10012));
    EXPECT_EQ(
        MemberResult(problem.Get(), "Labels", DISPATCH_PROPERTYGET, {Variant(std::int32_t{4})}),
        ErrorOf(10012));
    // Not solved yet: no results to open, no mesh to refine.
    EXPECT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_FALSE);
    EXPECT_EQ(Get(problem.Get(), "CanSolve").boolVal, VARIANT_TRUE);
    // The two methods need results and fail with an error without them, while reading Result
    // merely answers S_FALSE.
    EXPECT_EQ(MemberResult(problem.Get(), "AnalyzeResults", DISPATCH_METHOD), ErrorOf(10011));
    EXPECT_EQ(MemberResult(problem.Get(), "RefineMesh", DISPATCH_METHOD), ErrorOf(10011));
    test_support::Invoke(none, problem.Get(), "Result", DISPATCH_PROPERTYGET);
    EXPECT_EQ(none.hr, S_FALSE);
}

// Every member of IProblem's own (37-85) on a problem object that no
// document stands behind answers error 10032.
TEST_F(ProblemAutomation, AProblemObjectWithoutADocumentAnswers10032) {
    // Creating the class directly gives a problem object that was not opened from a file, unlike
    // the fixture's own.
    void* raw = nullptr;
    ASSERT_EQ(
        CoCreateInstance(Corvane::CLSID_Problem, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &raw),
        S_OK);
    ComPtr<IDispatch> detached = ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(raw));
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(detached->GetTypeInfo(0, LCID_ENGLISH_US, info.Receive()), S_OK);
    int checked = 0;
    // GetFuncDesc counts from 0, so 36 to 84 are members 37 to 85. The trace adds 1 to print the
    // member's number.
    for (unsigned i = 36; i < 85; ++i) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
        std::vector<VARIANT> args;
        for (int p = 0; p < desc->cParams; ++p) {
            // The parameter marked as return value comes back through Invoke's result and must not
            // be counted among the arguments.
            if ((desc->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0)
                continue;
            VARIANT v;
            VariantInit(&v);
            // The same integer serves for all parameters, whatever type they declare: the missing
            // document must be reported in any case.
            v.vt = VT_I4;
            v.lVal = 1;
            args.push_back(v);
        }
        // DISPPARAMS holds the arguments last to first. After the reversal the new value of a
        // property put is at index 0, where its named argument is expected.
        std::reverse(args.begin(), args.end());
        DISPID put = DISPID_PROPERTYPUT;
        const bool isPut = desc->invkind == INVOKE_PROPERTYPUT;
        // A property put must name its value with DISPID_PROPERTYPUT; methods and gets pass no
        // named arguments.
        DISPPARAMS params{args.empty() ? nullptr : args.data(), isPut ? &put : nullptr,
                          static_cast<unsigned>(args.size()), isPut ? 1u : 0u};
        Variant result;
        EXCEPINFO excep{};
        const HRESULT hr = detached->Invoke(desc->memid, IID_NULL, LCID_ENGLISH_US,
                                            static_cast<std::uint16_t>(desc->invkind), &params,
                                            &result, &excep, nullptr);
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << i + 1;
        // DISP_E_EXCEPTION only says that the details are in EXCEPINFO. The number is in scode:
        // 0x2730 is 10032.
        EXPECT_EQ(excep.scode, static_cast<HRESULT>(0x80042730)) << i + 1;
        // The caller owns the strings in EXCEPINFO; SysFreeString accepts null for those not
        // filled in. The function description goes back to the type info that gave it.
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        info->ReleaseFuncDesc(desc);
        ++checked;
    }
    EXPECT_EQ(checked, 49);
}

TEST_F(ProblemAutomation, SolvingWaitingAndPolling) {
    // One instance serves the whole process, so the unattended flag set here is the one that
    // SolveProblem sees.
    auto& services = ProblemSpace::AppServices::Instance();
    // A problem whose model file went after its solve is refused, and the
    // unattended flag is as it was before the call whatever it was.
    ComPtr<IDispatch> broken = Open("Problems", CopyOf("coaxial"));
    // The solve must succeed while the model file is still there, so that the refusal below is due
    // to the missing file alone.
    ASSERT_EQ(test_support::Call(broken.Get(), "SolveProblem", {Variant(false)}), S_OK);
    std::filesystem::remove(files.File("coaxial/coaxial.mod"));
    EXPECT_EQ(Get(broken.Get(), "CanSolve").boolVal, VARIANT_FALSE);
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended);
        services.SetUnattended(unattended);
        EXPECT_EQ(MemberResult(broken.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(false)}),
                  ErrorOf(10004));
        EXPECT_EQ(services.IsUnattended(), unattended);
    }
    // The loop ends with the flag set to true, and the checks further down expect false.
    services.SetUnattended(false);

    // Waiting: the call returns when the solve has ended.
    ASSERT_EQ(test_support::Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);
    EXPECT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_TRUE);
    EXPECT_TRUE(std::filesystem::exists(files.File("parallel_plate/parallel_plate.res")));
    EXPECT_FALSE(services.IsUnattended());
    // A model edited and not saved makes the results out of date; the
    // problem can be solved.
    ASSERT_EQ(test_support::Call(problem.Get(), "LoadModel"), S_OK);
    // Marks the loaded model as changed without editing it, which is enough to make the results
    // count as out of date.
    ASSERT_EQ(Put(Object(problem.Get(), "Model").Get(), "Saved", Variant(false)), S_OK);
    EXPECT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_FALSE);
    EXPECT_EQ(Get(problem.Get(), "CanSolve").boolVal, VARIANT_TRUE);

    // Polling: the worker is held as its progress window is made, so that
    // the calls below meet the solve while it runs.
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    // Setting a factory returns the one before it, so an empty one is put in briefly to get hold
    // of the program's own. The wrapper below keeps a copy of it.
    SolveDialog::ObserverFactory shows = SolveDialog::SetObserverFactory({});
    // The wrapper refers to lock, released and go, which are locals of this test, and runs on the
    // solver's thread; that thread must have ended before they go.
    SolveDialog::SetObserverFactory([&, shows](SolveDialog& dialog) {
        std::unique_lock<std::mutex> hold(lock);
        // The condition covers a wakeup without a notification, and also the case that go is set
        // before the worker gets here.
        released.wait(hold, [&] { return go; });
        return shows ? shows(dialog) : nullptr;
    });
    test_support::ScriptResult started;
    test_support::Invoke(started, problem.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(true)});
    ASSERT_EQ(started.hr, S_OK);
    ASSERT_EQ(started.value.vt, VT_DISPATCH);
    // Asked to poll, SolveProblem returns at once with an object that reports on the running
    // solve. The worker is still held, so Running is true here whatever the speed of the machine.
    ComPtr<IDispatch> state(started.value.pdispVal);
    EXPECT_EQ(Get(state.Get(), "Running").boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(problem.Get(), "Solving").boolVal, VARIANT_TRUE);
    // While it runs: a second solve, a new kind and a new file are refused.
    EXPECT_EQ(MemberResult(problem.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(true)}),
              ErrorOf(10006));
    EXPECT_EQ(MemberResult(problem.Get(), "ProblemType", DISPATCH_PROPERTYPUT,
                           {Variant(std::int32_t{5})}),
              ErrorOf(10047));
    EXPECT_EQ(MemberResult(problem.Get(), "ReferencedFile", DISPATCH_PROPERTYPUT,
                           {Variant(std::int32_t{1}), Variant("other.des")}),
              ErrorOf(10047));
    // The refused put of kind 5 must leave the problem at its old kind, 0.
    EXPECT_EQ(Get(problem.Get(), "ProblemType").lVal, 0);
    EXPECT_FALSE(services.IsUnattended());
    {
        // Setting go under the mutex ensures that the worker cannot miss it between testing the
        // condition and going to sleep. The block ends before the notification, so the woken
        // thread can take the mutex at once.
        std::lock_guard<std::mutex> hold(lock);
        go = true;
    }
    released.notify_all();
    // The client polls until the solve has ended.
    int polls = 0;
    while (Get(state.Get(), "Running").boolVal == VARIANT_TRUE) {
        // This thread must go on handling its messages while it waits, or work passed to it could
        // not be done.
        WinApp::PumpUntilIdle();
        std::this_thread::yield();
        ++polls;
    }
    // The order matters: the threads end first, then the old factory returns, so that no worker
    // can still be in the wrapper and no later solve can reach it.
    ProblemSpace::WaitForSolverThreads();
    SolveDialog::SetObserverFactory(shows);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(Get(problem.Get(), "Solving").boolVal, VARIANT_FALSE);
    EXPECT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_TRUE);
    // A solve that succeeded leaves no status text, and the check after this one makes sure that
    // nothing was asked on the way.
    EXPECT_EQ(Utf8FromBstr(Get(state.Get(), "StatusText").bstrVal), "");
    EXPECT_TRUE(asked.empty()) << asked.front();
}

}  // namespace
