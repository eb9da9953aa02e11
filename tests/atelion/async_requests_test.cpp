// The asynchronous requests headless: an asynchronous exploring object
// driven by the controller through its window's timer ticks, with a shell
// script standing in for the runner (it records its arguments and ends;
// the test writes the report a runner writes) and a scripted main-program
// solve. Covers the request cycle per point, the failures that reach the
// user, Stop in each state and the busy question.

#include "study/atelion/async_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/forms/number_text.h"
#include "study/ak/ak_types.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/process.h"
#include "study/atelion/session_doc.h"
#include "study/atelion/study_controller.h"
#include "tests/atelion/atelion_test_support.h"

namespace {

using Atelion::Text;

std::string AsyncTestKey(pid_t pid) { return "Async\\I " + std::to_string(pid); }

// What the scripted main-program solve does.
struct SolveScript {
    int stagesLeft = 2;  // ticks of each solve that read a running stage
    bool current = true;
    std::string text = "Solving equations";
    std::string refusal;  // not empty: the problem is not open
    bool hidden = false, stopped = false;
    std::vector<std::string> names;
};

class ScriptedSolve : public Atelion::MainSolve {
  public:
    explicit ScriptedSolve(SolveScript& s) : m_s(s), m_left(s.stagesLeft) {}
    int Stage() override { return m_left-- > 0 && !m_s.stopped ? 4 : 0; }
    std::string StateText() override { return m_s.text; }
    bool ResultsCurrent() override { return m_s.current; }
    void SetWindowVisible(bool visible) override { m_s.hidden = !visible; }
    void Stop() override { m_s.stopped = true; }

  private:
    SolveScript& m_s;
    int m_left;
};

// Each point: mesh (by the runner, a model name with blanks), solve (in the
// main program), integrals of the ids at positions 1 and 2, then Done; its
// results are the integrals.
class AsyncObject : public atelion_test::FakeObject,
                    public Atelion::AsynchronousObject,
                    public std::enable_shared_from_this<AsyncObject> {
  public:
    using FakeObject::FakeObject;
    std::shared_ptr<Atelion::AsynchronousObject> Asynchronous() override {
        return shared_from_this();
    }
    void Solve(const AK::Parameters& prms) override {
        calls.push_back("Solve");
        if (const auto a = prms.Item(std::string("Inner radius"))) solvedAt.push_back(a->Value);
        if (asksNothing) return;
        messenger->BuildMeshAsync("  mesh  model");
    }
    void Meshed() override {
        calls.push_back("Meshed");
        messenger->SolveAsync();
    }
    void Solved() override {
        calls.push_back("Solved");
        // Position 0 holds no id.
        messenger->GetIntegralAsync({99, 5005, 7});
    }
    void Loaded() override { calls.push_back("Loaded"); }
    void Saved() override { calls.push_back("Saved"); }
    void Calculated(const std::vector<double>& values) override {
        calls.push_back("Calculated");
        integrals = values;
        messenger->SetDone();
    }
    void GetResult(const AK::Parameters&, AK::ResultPoint& pt) override {
        for (std::size_t i = 0; i < integrals.size() && i < 2; ++i)
            pt.SetValue(static_cast<int>(i) + 1, integrals[i]);
    }
    std::vector<std::string> calls;
    std::vector<double> integrals;
    std::vector<double> solvedAt;  // the inner radius of each Solve
    bool asksNothing = false;
};

class AsyncRequestsTest : public ::testing::Test {
  protected:
    AsyncRequestsTest()
        : controller(
              [this](const std::string&) -> std::shared_ptr<Atelion::ExploringObject> {
                  object = std::make_shared<AsyncObject>(registry.dir.Path().string());
                  return object;
              },
              atelion_test::CppIterators()) {
        // The runner: records its arguments, one run a line, and ends.
        runner = registry.dir.File("runner.sh");
        argsFile = registry.dir.File("runs.txt");
        std::ofstream(runner) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '"
                              << argsFile << "'\nprintf '\\n' >> '" << argsFile << "'\n";
        std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
        controller.SetWindow(&window);
        controller.SetRunner(runner);
        controller.SetMainSolve([this](const std::string& name,
                                       std::string* error) -> std::unique_ptr<Atelion::MainSolve> {
            solve.names.push_back(name);
            if (!solve.refusal.empty()) {
                *error = solve.refusal;
                return nullptr;
            }
            return std::make_unique<ScriptedSolve>(solve);
        });
        report = [](pid_t pid, int state) {
            const std::string key = AsyncTestKey(pid);
            Atelion::WriteRegValue(key, "", std::int32_t{0});
            if (state == 5) {
                Atelion::WriteRegValue(key, "i5005", std::string("d2.5"));
                Atelion::WriteRegValue(key, "i7", std::string("d0.125"));
            }
            Atelion::WriteRegValue(key, "Result", std::string("Ok"));
        };
    }
    // A session sweeping the inner radius 2, 10, 18.
    void Start() {
        controller.NewSession2("Coax");
        ASSERT_TRUE(controller.Doc().IsOpen());
        ASSERT_TRUE(controller.Async());
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 2;
        v->Max = 18;
        v->Step = 8;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        controller.Solve();
    }
    // The runner's and the main program's side, tick by tick, while the
    // timer runs: a runner that has started gets its report written (by
    // `report`) and ends before the tick that reads it.
    void Drive(int ticks = 200) {
        for (int i = 0; i < ticks && window.timerOn; ++i) {
            const pid_t pid = controller.Requests().RunnerPid();
            if (pid != 0 && reported.insert(pid).second) {
                if (report) report(pid, controller.Requests().State());
                Atelion::WaitProgram(pid, 0, nullptr);
            }
            if (onTick) onTick();
            controller.OnTimer();
            statuses.insert(window.status);
        }
    }

  public:
    std::vector<std::string> Runs() const {
        std::ifstream in(argsFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    atelion_test::StudyRegistry registry;
    atelion_test::FakeStudyWindow window;
    std::shared_ptr<AsyncObject> object;
    Atelion::StudyController controller;
    SolveScript solve;
    std::string runner, argsFile;
    std::function<void(pid_t, int)> report;
    std::function<void()> onTick;
    std::set<pid_t> reported;
    std::set<std::string> statuses;
};

TEST_F(AsyncRequestsTest, EachPointRunsItsRequestsAndCollectsTheIntegrals) {
    atelion_test::ScriptedBoxes boxes;
    Start();
    // Back in the window's loop at once, with the window live.
    EXPECT_TRUE(controller.Solving());
    EXPECT_TRUE(window.timerOn);
    EXPECT_EQ(window.solveCaption, Text(101));
    EXPECT_TRUE(window.lockedEnabled) << "an asynchronous object leaves the buttons enabled";
    EXPECT_EQ(controller.Requests().State(), 2);
    Drive();
    EXPECT_TRUE(boxes.shown.empty());
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 3);
    for (long r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        const auto pt = list.Item(r)->Item(1L);
        EXPECT_EQ(pt->Param(0), 2 + 8 * (r - 1));
        EXPECT_EQ(pt->Value(1), 2.5);
        EXPECT_EQ(pt->Value(2), 0.125);
    }
    EXPECT_EQ(object->calls, (std::vector<std::string>{"Solve", "Meshed", "Solved", "Calculated",
                                                       "Solve", "Meshed", "Solved", "Calculated",
                                                       "Solve", "Meshed", "Solved", "Calculated"}));
    // The runner got the command and the name as separate arguments (the
    // blanks of the name kept); an empty name is the object's Name; the id
    // at position 0 was not sent.
    const std::vector<std::string> runs = Runs();
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0], "[/BuildMesh][  mesh  model]");
    EXPECT_EQ(runs[1], "[/Integrals;5005;7][Coax]");
    EXPECT_EQ(solve.names, (std::vector<std::string>{"Coax", "Coax", "Coax"}));
    EXPECT_TRUE(solve.hidden) << "the main program's own solve window stays hidden";
    EXPECT_TRUE(statuses.count(Atelion::StudyController::SolvingText(2) + " - Solving equations"))
        << "the main program's progress in the status line";
    // Every run key was read and deleted.
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty());
    EXPECT_FALSE(controller.Solving());
    EXPECT_FALSE(window.timerOn);
    EXPECT_EQ(window.solveCaption, Text(126));
    EXPECT_EQ(window.status, Text(159));
}

// Points marked in the result table are solved again through the same
// requests and put back in place, their failure marks gone; the sweep's
// other points stay as they were.
TEST_F(AsyncRequestsTest, PointsAreSolvedAgainInPlace) {
    atelion_test::ScriptedBoxes boxes;
    Start();
    Drive();
    auto& doc = controller.Doc();
    const auto& list = *doc.ResValues;
    ASSERT_EQ(list.AllCount(), 3);
    for (long r : {1L, 3L}) {
        list.Item(r)->Item(1L)->SetValue(1, AK::kNoValue);
        doc.PointErrors[static_cast<std::int32_t>(r)] = "The mesh could not be built.";
    }
    object->calls.clear();
    object->solvedAt.clear();
    report = [](pid_t pid, int state) {
        const std::string key = AsyncTestKey(pid);
        Atelion::WriteRegValue(key, "", std::int32_t{0});
        if (state == 5) {
            Atelion::WriteRegValue(key, "i5005", std::string("d3.5"));
            Atelion::WriteRegValue(key, "i7", std::string("d0.25"));
        }
        Atelion::WriteRegValue(key, "Result", std::string("Ok"));
    };
    controller.SolveAgain({3, 1});
    EXPECT_TRUE(controller.Solving());
    EXPECT_TRUE(window.timerOn) << "the window stays live while the points are solved again";
    Drive();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(controller.Solving());
    EXPECT_EQ(object->solvedAt, (std::vector<double>{18, 2}));
    ASSERT_EQ(list.AllCount(), 3);
    for (long r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        const auto pt = list.Item(r)->Item(1L);
        EXPECT_EQ(pt->Param(0), 2 + 8 * (r - 1));
        EXPECT_EQ(pt->Value(1), r == 2 ? 2.5 : 3.5);
    }
    EXPECT_TRUE(doc.PointErrors.empty());
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty());

    // Stopped while a point is in hand: solving ends and a later sweep is
    // a sweep again, not the rest of the points.
    controller.SolveAgain({1, 2});
    controller.StopPressed();
    Drive();
    EXPECT_FALSE(controller.Solving());
    EXPECT_EQ(list.AllCount(), 3);
}

// A request that fails keeps its point as failed with the reason (in the
// session and in its file) and no completion follows for it; no box stops
// the sweep, which goes on with the next point. Every point of the sweep
// fails here the same way.
TEST_F(AsyncRequestsTest, AFailedRequestKeepsItsReasonAndTheSweepGoesOn) {
    struct Row {
        const char* name;
        std::function<void(AsyncRequestsTest&)> setup;
        std::string message;
        std::vector<std::string> calls;
    } rows[] = {
        {"the runner reports a failure",
         [](AsyncRequestsTest& t) {
             t.report = [](pid_t pid, int) {
                 Atelion::WriteRegValue(AsyncTestKey(pid), "", std::int32_t{-1});
                 Atelion::WriteRegValue(AsyncTestKey(pid), "Result",
                                        std::string("Error Build Mesh"));
             };
         },
         Text(556) + ": Error Build Mesh",
         {"Solve"}},
        {"the runner reports the main program's words",
         [](AsyncRequestsTest& t) {
             t.report = [](pid_t pid, int) {
                 Atelion::WriteRegValue(AsyncTestKey(pid), "", std::int32_t{-1});
                 Atelion::WriteRegValue(AsyncTestKey(pid), "Reason",
                                        std::string("Item: two documents are named \"m\""));
                 Atelion::WriteRegValue(AsyncTestKey(pid), "Result", std::string("No Such Model"));
             };
         },
         Text(556) + ": No Such Model (Item: two documents are named \"m\")",
         {"Solve"}},
        {"the runner ends without a report",
         [](AsyncRequestsTest& t) { t.report = nullptr; },
         Text(556) + ".",
         {"Solve"}},
        {"the runner cannot start",
         [](AsyncRequestsTest& t) { t.controller.SetRunner(t.registry.dir.File("none")); },
         Text(556) + ".",
         {"Solve"}},
        {"the solve ends without current results",
         [](AsyncRequestsTest& t) {
             t.solve.current = false;
             t.solve.text = "The mesh is empty.";
         },
         Text(591) + ": The mesh is empty.",
         {"Solve", "Meshed"}},
        {"the problem is not open",
         [](AsyncRequestsTest& t) { t.solve.refusal = "No problem 'Coax' is open in Calvora."; },
         Text(591) + ": No problem 'Coax' is open in Calvora.",
         {"Solve", "Meshed"}},
        {"an integral fails",
         [](AsyncRequestsTest& t) {
             const auto ok = t.report;
             t.report = [ok](pid_t pid, int state) {
                 if (state != 5) return ok(pid, state);
                 Atelion::WriteRegValue(AsyncTestKey(pid), "i5005", std::string("d2.5"));
                 Atelion::WriteRegValue(AsyncTestKey(pid), "Result",
                                        std::string("Error Calculating2Integral"));
             };
         },
         Text(559) + ": Error Calculating2Integral",
         {"Solve", "Meshed", "Solved"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        controller.Doc().Saved = true;
        solve = SolveScript{};
        const auto keep = report;
        row.setup(*this);
        atelion_test::ScriptedBoxes boxes;
        Start();
        Drive();
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        EXPECT_FALSE(controller.Solving());
        EXPECT_EQ(controller.Requests().State(), 0);
        EXPECT_FALSE(window.timerOn);
        EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty());
        // Each point is kept as failed with the reason, in the session and
        // in its file; the object was called for each as far as its
        // request, and never after it.
        auto& doc = controller.Doc();
        const long points = doc.ResValues->AllCount();
        ASSERT_EQ(points, 3) << "the sweep went on past the failed point";
        std::vector<std::string> calls;
        std::map<std::int32_t, std::string> errors;
        for (long r = 1; r <= points; ++r) {
            const auto pt = doc.ResValues->Item(r)->Item(1L);
            EXPECT_EQ(pt->Param(0), 2 + 8 * static_cast<double>(r - 1));
            EXPECT_EQ(pt->Value(1), AK::kNoValue);
            calls.insert(calls.end(), row.calls.begin(), row.calls.end());
            errors[static_cast<std::int32_t>(r)] = row.message;
        }
        EXPECT_EQ(object->calls, calls);
        EXPECT_EQ(doc.PointErrors, errors);
        std::string bytes, error;
        ASSERT_TRUE(doc.Write(bytes, error)) << error;
        Atelion::SessionDoc reread;
        ASSERT_TRUE(reread.Read(bytes, error)) << error;
        EXPECT_EQ(reread.PointErrors, doc.PointErrors);
        report = keep;
        controller.SetRunner(runner);
    }
}

TEST_F(AsyncRequestsTest, StopActsByTheRunningRequest) {
    {
        SCOPED_TRACE("during the mesh: Solve waits for the runner's end");
        atelion_test::ScriptedBoxes boxes;
        Start();
        ASSERT_EQ(controller.Requests().State(), 2);
        controller.StopPressed();
        EXPECT_EQ(controller.Requests().State(), -1);
        EXPECT_FALSE(window.solveEnabled);
        EXPECT_TRUE(controller.Solving());
        Drive();
        EXPECT_FALSE(controller.Solving());
        EXPECT_TRUE(window.solveEnabled);
        EXPECT_EQ(window.status, Text(159));
        EXPECT_EQ(object->calls, std::vector<std::string>{"Solve"}) << "Meshed is not called";
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty());
    }
    {
        SCOPED_TRACE("during the main program's solve: it stops at once");
        controller.Doc().Saved = true;
        solve.stagesLeft = 1000;
        onTick = [&] {
            if (controller.Requests().State() == 1) controller.StopPressed();
        };
        Start();
        Drive();
        onTick = nullptr;
        EXPECT_TRUE(solve.stopped);
        EXPECT_FALSE(controller.Solving());
        EXPECT_EQ(controller.Requests().State(), 0);
        EXPECT_EQ(object->calls, (std::vector<std::string>{"Solve", "Meshed"}));
    }
    {
        SCOPED_TRACE("with no request running: solving ends");
        controller.Doc().Saved = true;
        controller.NewSession2("Coax");
        object->asksNothing = true;
        controller.Iterators().Init(&controller.Doc(), nullptr);
        controller.Solve();
        ASSERT_TRUE(controller.Solving());
        EXPECT_FALSE(window.timerOn);
        controller.StopPressed();
        EXPECT_FALSE(controller.Solving());
        EXPECT_EQ(object->calls, std::vector<std::string>{"Solve"});
    }
    {
        SCOPED_TRACE("during the integrals: nothing happens");
        controller.Doc().Saved = true;
        solve = SolveScript{};
        bool stopped = false;
        onTick = [&] {
            if (controller.Requests().State() == 5 && !stopped) {
                stopped = true;
                controller.StopPressed();
                EXPECT_EQ(controller.Requests().State(), 5);
                EXPECT_TRUE(controller.Solving());
            }
        };
        Start();
        Drive();
        onTick = nullptr;
        EXPECT_TRUE(stopped);
        EXPECT_EQ(controller.Doc().ResValues->AllCount(), 3) << "the study went on";
    }
}

TEST_F(AsyncRequestsTest, TheBusyQuestionWaitsStartsOrDrops) {
    const std::string other = "Async\\I 999999";
    const std::string question = Text(554) + "Solving 'other' problem" + Text(555);
    const auto otherRuns = [&] {
        Atelion::WriteRegValue(other, "Deal", std::string("Solving 'other' problem"));
    };
    {
        SCOPED_TRACE("Yes waits until the other run's key is gone");
        otherRuns();
        atelion_test::ScriptedBoxes boxes({kIdYes});
        Start();
        EXPECT_EQ(boxes.shown, std::vector<std::string>{question});
        EXPECT_EQ(controller.Requests().State(), ~2);
        EXPECT_TRUE(window.timerOn);
        controller.OnTimer();
        controller.OnTimer();
        EXPECT_EQ(controller.Requests().State(), ~2);
        EXPECT_TRUE(Runs().empty());
        Atelion::DeleteRegTree(other);
        controller.OnTimer();
        EXPECT_EQ(controller.Requests().State(), 2);
        Drive();
        EXPECT_EQ(controller.Doc().ResValues->AllCount(), 3);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    {
        SCOPED_TRACE("No starts at once beside the other run");
        controller.Doc().Saved = true;
        otherRuns();
        atelion_test::ScriptedBoxes boxes({kIdNo});
        Start();
        EXPECT_EQ(controller.Requests().State(), 2);
        EXPECT_NE(controller.Requests().RunnerPid(), 0);
        controller.StopPressed();
        Drive();
        Atelion::DeleteRegTree(other);
    }
    {
        SCOPED_TRACE("Cancel drops the request and ends solving");
        controller.Doc().Saved = true;
        otherRuns();
        atelion_test::ScriptedBoxes boxes({kIdCancel});
        const std::size_t runsBefore = Runs().size();
        Start();
        EXPECT_FALSE(controller.Solving());
        EXPECT_EQ(controller.Requests().State(), 0);
        EXPECT_EQ(Runs().size(), runsBefore);
    }
    {
        SCOPED_TRACE("Stop while postponed ends solving");
        controller.Doc().Saved = true;
        atelion_test::ScriptedBoxes boxes({kIdYes});
        Start();
        EXPECT_EQ(controller.Requests().State(), ~2);
        controller.StopPressed();
        EXPECT_FALSE(controller.Solving());
        EXPECT_EQ(controller.Requests().State(), 0);
        EXPECT_FALSE(window.timerOn);
        Atelion::DeleteRegTree(other);
    }
}

TEST(AsyncRequestTexts, ListsArgumentsAndIntegralValues) {
    atelion_test::StudyRegistry registry;
    using Atelion::AsyncRequests;
    EXPECT_EQ(AsyncRequests::IntegralList({12}), "") << "position 0 is not sent";
    EXPECT_EQ(AsyncRequests::IntegralList({0, 12, 14}), ";12;14");
    struct Row {
        int code;
        std::vector<std::string> args;
    } rows[] = {
        {2, {"/BuildMesh", " a  b"}},
        {3, {"/LoadModel", " a  b"}},
        {4, {"/SaveModel", " a  b"}},
        {5, {"/Integrals;12;14", " a  b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(AsyncRequests::RunnerArguments(row.code, ";12;14", " a  b"), row.args);
    }
    // Values the runner wrote in the invariant form; one missing, one that
    // is no number and one too short read as the no-value mark.
    const std::string key = "Async\\I 4242";
    Atelion::WriteRegValue(key, "i12", std::string("d1.5e-3"));
    Atelion::WriteRegValue(key, "i15", std::string("d1,5"));
    Atelion::WriteRegValue(key, "i16", std::string("d"));
    EXPECT_EQ(AsyncRequests::ReadIntegrals(4242, ";12;14;15;16"),
              (std::vector<double>{0.0015, AK::kNoValue, AK::kNoValue, AK::kNoValue}));

    // Reports left by earlier runs go at start, unless another instance
    // of the program may still read them.
    Atelion::StudyController::ClearStaleRunReports(true);
    EXPECT_EQ(Atelion::ListRegSubkeys("Async"), std::vector<std::string>{"I 4242"});
    Atelion::StudyController::ClearStaleRunReports(false);
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty());
}

TEST(AsyncRequestRunners, ARunnerNobodyWillReadIsEndedWithItsKey) {
    atelion_test::StudyRegistry registry;
    // A runner that waits for ever (on a pipe nobody opens for writing).
    const std::string fifo = registry.dir.File("never");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string runner = registry.dir.File("waiting.sh");
    std::ofstream(runner) << "#!/bin/sh\nread line < '" << fifo << "'\n";
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
    pid_t pid = 0;
    {
        Atelion::AsyncRequests requests({}, nullptr);
        requests.SetRunner(runner);
        requests.StartRunner("model", 2, "");
        pid = requests.RunnerPid();
        ASSERT_NE(pid, 0);
        EXPECT_EQ(Atelion::GetExitCode(pid), Atelion::kStillActive);
        // What the runner writes at its start.
        Atelion::WriteRegValue(AsyncTestKey(pid), "Deal", std::string("Building mesh"));
    }
    EXPECT_NE(Atelion::GetExitCode(pid), Atelion::kStillActive);
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty());
}

}  // namespace
