// TGD serving TGD.SimpleInterface across processes against a real Calvex,
// driven by TGDCall and by late-bound calls: an optimisation of the
// parallel plate's permittivity, answered line by line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/crt_random.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/app/points_dlg.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/simple_interface.h"
#include "labeltool/app/step_dlg.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_program.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/call/tgd_call.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/problem_operations.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/remote/endpoint.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/proc_text.h"

std::string TgdTestRoot();

namespace {

constexpr double kTgdEps0 = 8.854187817e-12;
constexpr double kTgdGap = 0.01;
constexpr double kTgdVolts = 100.0;

int TgdRunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TgdReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process serving a class, from its endpoint entry ("<pid>.sock").
pid_t TgdServingProcess(const CLSID& clsid) {
    std::string target = Remote::EntryTarget(Remote::ClassEntryName(clsid));
    if (target.empty()) return 0;
    return static_cast<pid_t>(std::atol(target.c_str()));
}

class TgdServerEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(TgdRunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
        ASSERT_EQ(TgdRunProgram({CALVORA_TGD, "/Register"}), 0);
    }
    static void TearDownTestSuite() {
        if (pid_t tgd = TgdServingProcess(CLSID_TGDSimpleInterface); tgd > 0) {
            ::kill(tgd, SIGTERM);
            ::waitpid(tgd, nullptr, 0);
        }
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
    }

    // A copy of the parallel plate whose top-left vertex is labelled "P",
    // and an optimisation of its dielectric's permittivity (1 to 5) reading
    // |D| at P, saved as `name`.kva beside it.
    static std::string PrepareOptimisation(const std::string& name) {
        namespace fs = std::filesystem;
        const std::string problemPath = PreparePlate(name);
        const fs::path folder = fs::path(problemPath).parent_path();
        COPDoc doc;
        doc.m_bAutoDelete = false;
        EXPECT_TRUE(doc.OnNewDocument());
        doc.m_problems.clear();
        doc.m_strBaseProblem = problemPath;
        doc.m_strWorkingFolder = WorkingFolderFor(problemPath);
        doc.m_values = {FluxDensityAtP()};
        CLVariation variation;
        variation.m_nKind = 1;
        variation.m_nPropertyCode = 4;  // relative permittivity
        variation.m_dFrom = 1;
        variation.m_dMaxOrTo = 5;
        variation.m_labels = {Dielectric()};
        doc.m_variations = {variation};
        const std::string kva = (folder / (name + ".kva")).string();
        EXPECT_TRUE(doc.OnSaveDocument(kva));
        return kva;
    }

    static CLValDescr FluxDensityAtP() {
        CLValDescr value;
        value.m_bPointValue = true;
        value.m_nQuantityCode = 7;  // |D|
        value.m_label.m_nOwner = kOwnerDataLabel;
        value.m_label.m_strName = "P";
        value.m_label.m_nKind = kVertexLabel;
        value.m_strName = "D";
        return value;
    }

    static CLLabel Dielectric() {
        CLLabel dielectric;
        dielectric.m_nOwner = kOwnerDataLabel;
        dielectric.m_strName = "Dielectric";
        dielectric.m_nKind = kBlockLabel;
        return dielectric;
    }

    // A copy of the parallel plate whose top-left vertex is labelled "P".
    static std::string PreparePlate(const std::string& name) {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(TgdTestRoot()) / name;
        fs::create_directories(folder);
        for (const auto& entry :
             fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "parallel_plate")) {
            if (entry.path().extension() == ".res") continue;
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        const std::string problemPath = (folder / "parallel_plate.pbm").string();
        const CvObject app = GetCvApplication();
        const CvObject problem = OpenCvProblem(problemPath);
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        const CvObject corner = model.Object("Shapes").Object("Vertices").Object(
            "Nearest",
            {Variant(app.Object("PointXY", {Variant(0.0), Variant(kTgdGap)}).Get())});
        corner.Put("Label", Variant("P"));
        model.Call("Save");
        const CvObject data = problem.Object("DataDoc");
        data.Object("Labels", {Variant(std::int32_t{kVertexLabel})})
            .Object("Add")
            .Put("Name", Variant("P"));
        data.Call("Save");
        model.Call("Close", {Variant(false), Variant("")});
        problem.Call("Close", {Variant(false), Variant("")});
        return problemPath;
    }
};

// With no TGD running, TGDCall starts one; holding no optimisation it
// refuses the line, and having opened nothing for the user it ends after
// its last client. (Runs first: later tests leave a TGD serving.)
TEST_F(TgdServerEndToEnd, AStartedServerEndsAfterItsLastClient) {
    ASSERT_EQ(TgdServingProcess(CLSID_TGDSimpleInterface), 0);
    const std::string out = TgdTestRoot() + "/first.txt";
    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "1", ">" + out}), 1);
    EXPECT_EQ(TgdReadText(out).rfind("In current version of Tagdrift", 0), 0u) << TgdReadText(out);
    // The server was TGDCall's child: when it outlived TGDCall this process
    // (which reaps orphans) waits for its end here; when it ended first,
    // TGDCall reaped it and nothing is left to wait for.
    int status = -1;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended > 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        EXPECT_EQ(errno, ECHILD);
    }
    EXPECT_EQ(TgdServingProcess(CLSID_TGDSimpleInterface), 0);
}

// TGDCall opens the optimisation, solves a value line into a file it
// appends to, and refuses a line with the wrong count; the answer is the
// analytic flux density for the permittivity sent.
TEST_F(TgdServerEndToEnd, TgdCallDrivesAnOptimisationLineByLine) {
    const std::string kva = PrepareOptimisation("call");
    const std::string out = TgdTestRoot() + "/call/out.txt";
    const std::string err = TgdTestRoot() + "/call/err.txt";

    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "Open", kva, ">" + out}), 0);
    EXPECT_EQ(TgdReadText(out), "");

    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "2", ">>" + out}), 0);
    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "3", ">>" + out}), 0);
    std::string answers = TgdReadText(out);
    double first = 0, second = 0;
    ASSERT_EQ(std::sscanf(answers.c_str(), "%lf %lf", &first, &second), 2) << answers;
    EXPECT_NEAR(first, kTgdEps0 * 2 * kTgdVolts / kTgdGap, 0.01 * first);
    EXPECT_NEAR(second, kTgdEps0 * 3 * kTgdVolts / kTgdGap, 0.01 * second);

    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "1", "2", "}" + out}), 1);
    EXPECT_EQ(TgdReadText(out), "Wrong number of variations: 1 2 ");

    // Late-bound, as a script calls: the nominal run of the series and the
    // values of the last problem.
    ComPtr<IDispatch> object;
    std::string why;
    ASSERT_EQ(ComClient::CreateObject("TGD.SimpleInterface", object.Receive(), &why), S_OK) << why;
    auto empty = ComClient::LateCall(object.Get(), "Command", DISPATCH_METHOD, {Variant("   ")});
    ASSERT_TRUE(empty.Ok()) << empty.error;
    EXPECT_EQ(empty.value.vt, VT_BSTR);
    auto started = ComClient::LateCall(object.Get(), "StartCalc", DISPATCH_METHOD,
                                       {Variant(std::int32_t{0}), Variant(std::int32_t{1})});
    ASSERT_TRUE(started.Ok()) << started.error;
    auto set = ComClient::LateCall(object.Get(), "SetVariation", DISPATCH_METHOD,
                                   {Variant(std::int32_t{0}), Variant(4.0)});
    ASSERT_TRUE(set.Ok()) << set.error;
    auto solved = ComClient::LateCall(object.Get(), "Solve", DISPATCH_METHOD);
    ASSERT_TRUE(solved.Ok()) << solved.error;
    auto result = ComClient::LateCall(object.Get(), "GetResult", DISPATCH_METHOD,
                                      {Variant(std::int32_t{0})});
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_NEAR(result.value.dblVal, kTgdEps0 * 4 * kTgdVolts / kTgdGap,
                0.01 * result.value.dblVal);
    auto wrong = ComClient::LateCall(object.Get(), "SetVariation", DISPATCH_METHOD,
                                     {Variant(std::int32_t{1}), Variant(4.0)});
    EXPECT_NE(wrong.error.find("Wrong number of variations"), std::string::npos) << wrong.error;
}

namespace {

// The environment of a TGDCall session of its own: the tests' registry and
// home, but a runtime folder of its own (so that its TGD starts its own
// Calvex instead of meeting the one this process holds), and how long TGD
// waits for the next client (CALVORA_TGD_IDLE_SECONDS).
std::vector<std::string> TgdSessionEnvironment(const std::string& runtime,
                                               const std::string& idleSeconds) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            entry.rfind("CALVORA_TGD_IDLE_SECONDS=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("CALVORA_TGD_IDLE_SECONDS=" + idleSeconds);
    return env;
}

pid_t TgdSessionSpawn(std::vector<std::string> words, std::vector<std::string> env) {
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// The process serving TGD.SimpleInterface in a runtime folder; 0 for none.
pid_t TgdSessionServer(const std::string& runtime) {
    const std::string entry =
        runtime + "/calvora/com/" + Remote::ClassEntryName(CLSID_TGDSimpleInterface);
    char target[256];
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    return static_cast<pid_t>(std::atol(target));
}

// The programs of a session still running (not ended, reaped or not),
// each by the name of its program file: every program the session started
// carries its runtime folder in its environment.
std::vector<std::string> TgdSessionPrograms(const std::string& runtime) {
    namespace fs = std::filesystem;
    const std::string mark = "XDG_RUNTIME_DIR=" + runtime;
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = test_support::ProcText(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        std::string environment = test_support::ProcText(entry.path() / "environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if (("\n" + environment).find("\n" + mark + "\n") == std::string::npos) continue;
        std::string program = fs::read_symlink(entry.path() / "exe", error).filename().string();
        found.push_back(program.empty() ? pid : program);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Waits until nothing of the session runs, reaping what was this process's
// (orphans come to it); a minute beyond TGD's wait bounds it. The programs
// still running at the end.
std::vector<std::string> TgdSessionWaitForItsEnd(const std::string& runtime, int idleSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(idleSeconds + 120);
    std::vector<std::string> left = TgdSessionPrograms(runtime);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        // No event tells of the end of a process that is not a child.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = TgdSessionPrograms(runtime);
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return left;
}

// Waits until something is made in `folder` (every entry made wakes the
// wait); false when the process `pid` ended first or nothing came for
// three minutes.
bool TgdSessionWaitForAnEntry(const std::string& folder, pid_t pid) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        if (watch >= 0) ::close(watch);
        return false;
    }
    bool made = false;
    for (int waited = 0; !made && waited < 180; ++waited) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            break;
        pollfd wake{watch, POLLIN, 0};
        made = ::poll(&wake, 1, 1000) == 1;
    }
    ::close(watch);
    return made;
}

}  // namespace

// A TGD started by TGDCall serves the script's following calls on the
// analysis opened, then ends by itself with the Calvex it started: after
// waiting for the next client as long as asked, when the last TGDCall let
// go or was killed in the middle of its line, or at once when asked to
// wait for nobody. Each session has a runtime folder of its own, so that
// what is counted at the end is exactly what its TGDCalls started.
TEST_F(TgdServerEndToEnd, ATgdCallSessionsTgdEndsWithItsCalvex) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        const char* idleSeconds;
        std::vector<std::string> lines;  // one TGDCall each, after Open
        bool killLast;                   // the last TGDCall is killed while its line is solved
        bool solves;                     // a Calvex was started
    } rows[] = {
        {"calls one after another share one TGD, which ends after the last",
         "10",
         {"2", "3"},
         false,
         true},
        {"a TGDCall killed while its line is solved lets go too", "10", {"2"}, true, true},
        {"asked to wait for nobody, TGD ends with each TGDCall", "0", {}, false, false},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "session" + std::to_string(++number);
        const std::string kva = PrepareOptimisation(name);
        std::string pattern = TgdTestRoot() + "/" + name + "_runtime_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const std::string runtime = pattern;
        const std::vector<std::string> env = TgdSessionEnvironment(runtime, row.idleSeconds);
        const std::string out = (fs::path(kva).parent_path() / "out.txt").string();
        const auto call = [&](std::vector<std::string> words) {
            words.insert(words.begin(), CALVORA_TGDCALL);
            words.push_back(">" + out);
            const pid_t pid = TgdSessionSpawn(words, env);
            int status = -1;
            EXPECT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << status << " " << TgdReadText(out);
            return TgdReadText(out);
        };

        EXPECT_EQ(call({"Open", kva}), "");
        const pid_t server = TgdSessionServer(runtime);
        if (std::string(row.idleSeconds) != "0") EXPECT_GT(server, 0);
        for (std::size_t i = 0; i < row.lines.size(); ++i) {
            const std::string& line = row.lines[i];
            SCOPED_TRACE(line);
            if (row.killLast && i + 1 == row.lines.size()) {
                // Killed once TGD makes the line's problem: the answer is
                // still to come then.
                const std::string working =
                    WorkingFolderFor((fs::path(kva).parent_path() / "parallel_plate.pbm").string());
                fs::create_directories(working);
                const pid_t pid = TgdSessionSpawn({CALVORA_TGDCALL, line, ">" + out}, env);
                EXPECT_TRUE(TgdSessionWaitForAnEntry(working, pid));
                ::kill(pid, SIGKILL);
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFSIGNALED(status)) << "TGDCall had answered before it was killed";
            } else {
                const std::string answer = call({line});
                double value = 0;
                ASSERT_EQ(std::sscanf(answer.c_str(), "%lf", &value), 1) << answer;
                EXPECT_NEAR(value, kTgdEps0 * std::stod(line) * kTgdVolts / kTgdGap, 0.01 * value);
            }
            EXPECT_EQ(TgdSessionServer(runtime), server) << "the same TGD serves the next call";
        }
        if (row.solves) {
            const std::vector<std::string> running = TgdSessionPrograms(runtime);
            EXPECT_EQ(std::count(running.begin(), running.end(), "Calvex"), 1);
        }
        EXPECT_EQ(TgdSessionWaitForItsEnd(runtime, std::atoi(row.idleSeconds)),
                  std::vector<std::string>{})
            << "TGD and the Calvex it started have ended";
        EXPECT_EQ(TgdSessionServer(runtime), 0);
    }
}

// A serial analysis is refused; no arguments print the usage.
TEST_F(TgdServerEndToEnd, SerialAnalysisIsRefusedAndUsageIsPrinted) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TgdTestRoot()) / "serial";
    fs::create_directories(folder);
    CSADoc serial;
    serial.m_bAutoDelete = false;
    ASSERT_TRUE(serial.OnNewDocument());
    const std::string tgd = (folder / "s.tgd").string();
    ASSERT_TRUE(serial.OnSaveDocument(tgd));
    const std::string out = (folder / "out.txt").string();
    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "Open", tgd, ">" + out}), 0);
    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, "1", ">" + out}), 1);
    EXPECT_EQ(TgdReadText(out).rfind("In current version of Tagdrift", 0), 0u) << TgdReadText(out);
    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL}), 0);
}

// A serial analysis of three steps that each raise the permittivity by 10 %:
// the flux density at P grows by 1.1, 1.21, 1.331; a second run without a
// change keeps the problems, and touching the model makes them outdated.
TEST_F(TgdServerEndToEnd, SerialAnalysisOfThreePermittivitySteps) {
    g_nAnalysisKind = kSerialAnalysis;
    CSADoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_problems.clear();
    doc.m_strBaseProblem = PreparePlate("serial_steps");
    doc.m_strWorkingFolder = WorkingFolderFor(doc.m_strBaseProblem);
    doc.m_values = {FluxDensityAtP()};
    CLAction action;
    action.m_nKind = 1;
    action.m_nPropertyCode = 4;
    action.m_nOperation = kIncreaseByPercent;
    action.m_dValue = 10;
    action.m_labels = {Dielectric()};
    action.UpdateText();
    CLStep step;
    step.m_nRepeat = 3;
    step.m_actions = {action};
    doc.m_steps = {step};
    ASSERT_TRUE(doc.GetResults());
    ASSERT_EQ(doc.m_problems.size(), 4u);
    const double base = doc.m_problems[0].GetValue(0);
    EXPECT_NEAR(base, kTgdEps0 * 2 * kTgdVolts / kTgdGap, 0.01 * base);
    const double ratios[] = {1.0, 1.1, 1.21, 1.331};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(doc.m_problems[static_cast<std::size_t>(i)].GetValue(0) / base, ratios[i],
                    1e-3);
    }
    EXPECT_FALSE(doc.ProblemsOutdated());
    EXPECT_EQ(doc.m_problems[3].GetShortId(), "1_3");

    namespace fs = std::filesystem;
    const std::string model = (fs::path(doc.m_strBaseProblem).parent_path() / "parallel_plate.mod").string();
    ASSERT_EQ(doc.m_strRecordedModel.empty(), false);
    fs::last_write_time(model, fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_TRUE(doc.ProblemsOutdated());
}

// A seeded tolerance simulation of four random runs: every run solved, the
// statistics of |D| formed from them, and the whole list read back from the
// saved file.
TEST_F(TgdServerEndToEnd, ToleranceSimulationFillsTheStatistics) {
    g_nAnalysisKind = kToleranceAnalysis;
    CTADoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_problems.clear();
    doc.m_strBaseProblem = PreparePlate("tolerance");
    doc.m_strWorkingFolder = WorkingFolderFor(doc.m_strBaseProblem);
    doc.m_values = {FluxDensityAtP()};
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_nPropertyCode = 4;
    variation.m_dMaxOrTo = 9;
    variation.m_bInPercent = true;
    variation.m_labels = {Dielectric()};
    variation.UpdateTexts();
    doc.m_variations = {variation};
    ProcessRandom().Seed(20261215);
    ASSERT_TRUE(doc.RunSimulation("4 runs"));
    ASSERT_EQ(doc.m_problems.size(), 5u);
    EXPECT_EQ(doc.m_nFailedRuns, 0);
    EXPECT_EQ(doc.FailedRunPercent(), 0);
    const CLValDescr& value = doc.m_values[0];
    EXPECT_EQ(value.m_nMissingResults, 0);
    EXPECT_NEAR(value.m_dNominal, kTgdEps0 * 2 * kTgdVolts / kTgdGap, 0.01 * value.m_dNominal);
    double low = 1e300, high = -1e300;
    for (std::size_t i = 1; i < 5; ++i) {
        low = std::min(low, doc.m_problems[i].GetValue(0));
        high = std::max(high, doc.m_problems[i].GetValue(0));
    }
    EXPECT_EQ(value.m_dMinimum, low);
    EXPECT_EQ(value.m_dMaximum, high);
    // The runs scatter around the nominal value (drawn permittivities).
    EXPECT_LT(low, value.m_dNominal);
    EXPECT_GT(high, value.m_dNominal);
    EXPECT_GT(value.m_dStandardDeviation, 0);

    const std::string kta = std::filesystem::path(doc.m_strBaseProblem).parent_path() / "t.kta";
    ASSERT_TRUE(doc.OnSaveDocument(kta));
    CTADoc again;
    again.m_bAutoDelete = false;
    ASSERT_TRUE(again.OnOpenDocument(kta));
    ASSERT_EQ(again.m_problems.size(), 5u);
    EXPECT_EQ(again.m_problems[4].m_results, doc.m_problems[4].m_results);
    EXPECT_EQ(again.m_nRuns, 4);
    EXPECT_EQ(again.m_values[0].m_dStandardDeviation, value.m_dStandardDeviation);
}

// A steps file of four lines: an empty line, Clear (the base problem solved
// again), one value (a problem added) and one number too many (refused).
TEST_F(TgdServerEndToEnd, StepsFileAnswersLineByLine) {
    const std::string kva = PrepareOptimisation("steps");
    const std::string steps = std::filesystem::path(kva).parent_path() / "steps.txt";
    std::ofstream(steps) << "\r\nClear\r\n2,5\r\n1 2\r\n";
    g_nAnalysisKind = kOptimization;
    COPDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(kva));
    doc.LoadStepsFile(steps);
    ASSERT_EQ(doc.m_problems.size(), 2u);
    EXPECT_NEAR(doc.m_problems[1].GetValue(0) / doc.m_problems[0].GetValue(0), 2.5 / 2, 1e-3);
    EXPECT_EQ(doc.m_strAnswer, "Wrong number of variations: 1 2");
    EXPECT_TRUE(doc.m_bLineRefused);
}

}  // namespace

// The same serial analysis from TGD's windows: the analysis opened from the
// command line, the Results page chosen by its tab, Get Results clicked; the
// progress window comes and goes, and the results list shows the base
// problem and the three steps with the charge ratios 1.1, 1.21, 1.331.
TEST_F(TgdServerEndToEnd, SerialAnalysisFromTheWindows) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    g_nAnalysisKind = kSerialAnalysis;
    std::string tgd;
    {
        CSADoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_problems.clear();
        doc.m_strBaseProblem = PreparePlate("serial_windows");
        doc.m_strWorkingFolder = WorkingFolderFor(doc.m_strBaseProblem);
        doc.AddBaseProblemRecord();
        doc.m_values = {FluxDensityAtP()};
        CLAction action;
        action.m_nKind = 1;
        action.m_nPropertyCode = 4;
        action.m_nOperation = kIncreaseByPercent;
        action.m_dValue = 10;
        action.m_labels = {Dielectric()};
        action.UpdateText();
        CLStep step;
        step.m_nRepeat = 3;
        step.m_actions = {action};
        doc.m_steps = {step};
        tgd = (std::filesystem::path(doc.m_strBaseProblem).parent_path() / "steps.tgd").string();
        ASSERT_TRUE(doc.OnSaveDocument(tgd));
    }
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter presenter([&messages](const std::string& text, unsigned style) {
        messages.push_back(text);
        return DefaultMessageBoxAnswer(style);
    });
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", tgd.c_str()};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    CTGDView* view = app.GetView();
    ASSERT_NE(view, nullptr);
    CWnd* tabs = view->GetForm().GetDlgItem(CTGDView::kIdPages);
    CRect tab;
    tabs->SendMessage(TCM_GETITEMRECT, CTGDView::kResultsPage, reinterpret_cast<LPARAM>(&tab));
    InputSim::Click(tabs, tab.CenterPoint());
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->GetPage(), CTGDView::kResultsPage);
    CWnd* run = view->GetForm().GetDlgItem(CTGDView::kIdRun);
    CRect button;
    run->GetClientRect(&button);
    InputSim::Click(run, button.CenterPoint());
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(CProgressWnd::Active(), nullptr);

    CTGDDoc& doc = *app.GetDocument();
    CListCtrl& results = view->GetResultsList();
    ASSERT_EQ(results.GetItemCount(), 4);
    ASSERT_EQ(doc.m_problems.size(), 4u);
    const double base = doc.m_problems[0].GetValue(0);
    const double ratios[] = {1.0, 1.1, 1.21, 1.331};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const CLProblem& problem = doc.m_problems[static_cast<std::size_t>(row)];
        EXPECT_EQ(results.GetItemText(row, 0), problem.GetShortId());
        EXPECT_EQ(results.GetItemText(row, 1), problem.GetValueText(0));
        EXPECT_NEAR(std::stod(results.GetItemText(row, 1)) / base, ratios[row], 2e-3);
    }
    // Fresh problems: no out-of-date notice.
    EXPECT_FALSE(view->IsControlVisible(CTGDView::kIdNotice));
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}

// ---------------------------------------------------------------------------
// The step dialog: steps inserted and edited through it, then run.

namespace {

HTREEITEM StepDlgTestFind(const CTreeCtrl& tree, HTREEITEM first,
                          const std::function<bool(HTREEITEM)>& match) {
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (match(item)) return item;
        if (HTREEITEM found = StepDlgTestFind(tree, tree.GetChildItem(item), match)) return found;
    }
    return nullptr;
}

HTREEITEM StepDlgTestFindText(const CTreeCtrl& tree, const std::string& text) {
    return StepDlgTestFind(tree, tree.GetRootItem(),
                           [&](HTREEITEM item) { return tree.GetItemText(item) == text; });
}

HTREEITEM StepDlgTestFindData(const CTreeCtrl& tree, std::uintptr_t data) {
    return StepDlgTestFind(tree, tree.GetRootItem(),
                           [&](HTREEITEM item) { return tree.GetItemData(item) == data; });
}

void StepDlgTestClickItem(CTreeCtrl& tree, HTREEITEM item, UINT modifiers = 0) {
    ASSERT_NE(item, nullptr);
    tree.EnsureVisible(item);
    CRect rect;
    ASSERT_TRUE(tree.GetItemRect(item, &rect, true));
    InputSim::Click(&tree, rect.CenterPoint(), false, modifiers);
    WinApp::PumpUntilIdle();
}

void StepDlgTestClickButton(CWnd* dialog, int id) {
    CWnd* button = dialog->GetDlgItem(id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsWindowVisible()) << id;
    CRect rect;
    button->GetClientRect(&rect);
    // Near the left edge: on a radio button's mark, inside a push button.
    InputSim::Click(button, CPoint(6, rect.Height() / 2));
    WinApp::PumpUntilIdle();
}

// Moves a drop-down list's choice with the keyboard until it is `index`.
void StepDlgTestChoose(CWnd* dialog, int id, int index) {
    auto* combo = dialog->GetDlgItem(id);
    ASSERT_NE(combo, nullptr);
    for (int guard = 0; guard < 5; ++guard) {
        const int now = static_cast<int>(combo->SendMessage(CB_GETCURSEL));
        if (now == index) return;
        InputSim::PressKey(combo, now < index ? VK_DOWN : VK_UP);
        WinApp::PumpUntilIdle();
    }
    FAIL() << "list " << id << " did not reach " << index;
}

CStepDlg* StepDlgTestRunning() {
    for (CWnd* wnd : WinApp::RunningModalWindows())
        if (auto* dialog = dynamic_cast<CStepDlg*>(wnd)) return dialog;
    return nullptr;
}

}  // namespace

// Steps inserted through the dialog after step 0: its refusals leave the
// steps alone; "increase the permittivity by 10 %" repeated three times gives
// the charge ratios 1.1, 1.21, 1.331; editing the action brings the dialog
// back with its labels, property and value, and its OK marks the problems
// out of date.
TEST_F(TgdServerEndToEnd, StepsInsertedAndEditedThroughTheStepDialog) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    g_nAnalysisKind = kSerialAnalysis;
    std::string tgd;
    {
        CSADoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_problems.clear();
        doc.m_strBaseProblem = PreparePlate("serial_step_dialog");
        doc.m_strWorkingFolder = WorkingFolderFor(doc.m_strBaseProblem);
        doc.AddBaseProblemRecord();
        doc.m_values = {FluxDensityAtP()};
        doc.m_nStepType = 0;
        tgd = (std::filesystem::path(doc.m_strBaseProblem).parent_path() / "steps.tgd").string();
        ASSERT_TRUE(doc.OnSaveDocument(tgd));
    }
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter presenter([&messages](const std::string& text, unsigned style) {
        messages.push_back(text);
        return DefaultMessageBoxAnswer(style);
    });
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", tgd.c_str()};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    ASSERT_NE(view, nullptr);
    auto& doc = *view->GetSerialDocument();
    CWnd* tabs = view->GetForm().GetDlgItem(CTGDView::kIdPages);
    auto clickPage = [&](int page) {
        CRect tab;
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&tab));
        InputSim::Click(tabs, tab.CenterPoint());
        WinApp::PumpUntilIdle();
        ASSERT_EQ(view->GetPage(), page);
    };
    clickPage(CTGDView::kKindPage);
    CTreeCtrl& steps = view->GetStepsTree();
    StepDlgTestClickItem(steps, StepDlgTestFindData(steps, 0));

    struct Refusal {
        const char* name;
        int method;           // -1: a move
        int geometry;         // radio id of a move
        const char* numbers;  // x, y, angle or the value
        const char* message;
    };
    const Refusal refusals[] = {
        {"no displacement", -1, CStepDlg::kIdDisplacement, "0", "Sorry, either X or Y should be not zero."},
        {"rotation by 0", -1, CStepDlg::kIdRotation, "0", "Sorry, you cannot specify zero here."},
        {"scaling by 0", -1, CStepDlg::kIdScaling, "0", "Sorry, you cannot specify zero here."},
        {"no value", kIncreaseByPercent, 0, "", "Please specify the new value."},
        {"not a number", kSetTo, 0, "abc", "Property value should be a number."},
        {"increase by 0", kIncreaseBy, 0, "0", "Please specify non-zero value for increase."},
    };
    bool dialogSeen = false;
    WinApp::PostTask([&] {
        CStepDlg* dialog = StepDlgTestRunning();
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        EXPECT_EQ(dialog->GetWindowText(), "Insert Steps");
        EXPECT_EQ(dialog->GetDlgItemText(CStepDlg::kIdAddStep), "Insert &Step");
        CLabelTree& labels = dialog->GetLabelTree();
        // A move offers the three label groups and no problem item.
        EXPECT_EQ(labels.GetItemText(labels.GetRootItem()), "Block Labels");
        EXPECT_EQ(StepDlgTestFindText(labels, "General"), nullptr);
        EXPECT_NE(StepDlgTestFindText(labels, "P"), nullptr);
        // Nothing chosen yet.
        messages.clear();
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Please select one or several labels.");
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "Dielectric"));
        for (const Refusal& row : refusals) {
            SCOPED_TRACE(row.name);
            messages.clear();
            if (row.method < 0) {
                StepDlgTestChoose(dialog, CStepDlg::kIdStepType, 0);
                StepDlgTestClickButton(dialog, row.geometry);
                for (int id : {CStepDlg::kIdX, CStepDlg::kIdY, CStepDlg::kIdAngle})
                    dialog->SetDlgItemText(id, row.numbers);
                EXPECT_EQ(dialog->GetDlgItem(CStepDlg::kIdAngle)->IsWindowVisible(),
                          row.geometry != CStepDlg::kIdDisplacement);
            } else {
                StepDlgTestChoose(dialog, CStepDlg::kIdStepType, 1);
                StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "Dielectric"));
                CTreeCtrl& properties = dialog->GetPropertyTree();
                StepDlgTestClickItem(properties, StepDlgTestFindData(properties, 4));
                StepDlgTestChoose(dialog, CStepDlg::kIdMethod, row.method);
                dialog->SetDlgItemText(CStepDlg::kIdValue, row.numbers);
            }
            StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], row.message);
            EXPECT_TRUE(doc.m_steps.empty());
        }
        // A property step: the problem item and the defined labels; two labels
        // chosen ask for one.
        EXPECT_NE(StepDlgTestFindText(labels, "Problem Properties"), nullptr);
        CTreeCtrl& properties = dialog->GetPropertyTree();
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "P"), InputSim::kControl);
        EXPECT_EQ(labels.GetSelectedItems().size(), 2u);
        EXPECT_EQ(properties.GetItemText(properties.GetRootItem()), "Select one label, please.");
        messages.clear();
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Please select some property.");
        // Permittivity of the dielectric up by 10 %, three times.
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "Dielectric"));
        EXPECT_EQ(labels.GetSelectedItems().size(), 1u);
        StepDlgTestClickItem(properties, StepDlgTestFindData(properties, 4));
        StepDlgTestChoose(dialog, CStepDlg::kIdMethod, kIncreaseByPercent);
        EXPECT_EQ(dialog->GetDlgItemText(CStepDlg::kIdValueLabel), "P&ercents:");
        dialog->SetDlgItemText(CStepDlg::kIdValue, "10");
        // After step 0 there is no step to add to or to repeat yet.
        messages.clear();
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddSubstep);
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatLast);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "Sorry, you cannot add substep to Step 0.\n\nPlease select some step "
                               "first or create a new one.");
        EXPECT_EQ(messages[1], "Sorry, you cannot repeat step 0.\n\nPlease use Insert Step button.");
        EXPECT_TRUE(doc.m_steps.empty());
        messages.clear();
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatLast);
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatLast);
        EXPECT_TRUE(messages.empty()) << messages.front();
        StepDlgTestClickButton(dialog, IDCANCEL);
    });
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdButton2);
    ASSERT_TRUE(dialogSeen);
    ASSERT_EQ(doc.m_steps.size(), 1u);
    ASSERT_EQ(doc.m_steps[0].m_actions.size(), 1u);
    const CLAction& recorded = doc.m_steps[0].m_actions[0];
    EXPECT_EQ(recorded.m_nKind, 1);
    EXPECT_EQ(recorded.m_nPropertyCode, 4);
    EXPECT_EQ(recorded.m_nOperation, kIncreaseByPercent);
    EXPECT_EQ(recorded.m_dValue, 10);
    ASSERT_EQ(recorded.m_labels.size(), 1u);
    EXPECT_EQ(recorded.m_labels[0].m_strName, "Dielectric");
    EXPECT_EQ(recorded.m_labels[0].m_nKind, kBlockLabel);
    EXPECT_EQ(doc.m_steps[0].m_nRepeat, 3);
    EXPECT_EQ(doc.m_nStepType, 1);
    EXPECT_EQ(doc.m_nPropertyChangeMethod, kIncreaseByPercent);
    EXPECT_NE(StepDlgTestFindData(steps, 1001), nullptr);

    clickPage(CTGDView::kResultsPage);
    messages.clear();
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdRun);
    EXPECT_TRUE(messages.empty()) << messages.front();
    CListCtrl& results = view->GetResultsList();
    ASSERT_EQ(results.GetItemCount(), 4);
    const double base = doc.m_problems[0].GetValue(0);
    const double ratios[] = {1.0, 1.1, 1.21, 1.331};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(std::stod(results.GetItemText(row, 1)) / base, ratios[row], 2e-3);
    }
    EXPECT_FALSE(view->IsControlVisible(CTGDView::kIdNotice));

    // Editing the action. Times are kept in seconds: the run is made older so
    // that the edit's settings time is later.
    doc.m_tGenerated -= 2;
    clickPage(CTGDView::kKindPage);
    StepDlgTestClickItem(steps, StepDlgTestFindData(steps, 1001));
    dialogSeen = false;
    WinApp::PostTask([&] {
        CStepDlg* dialog = StepDlgTestRunning();
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        EXPECT_EQ(dialog->GetWindowText(), "Edit Step");
        for (int id : {CStepDlg::kIdAddStep, CStepDlg::kIdAddSubstep, CStepDlg::kIdRepeatWhilePossible})
            EXPECT_FALSE(dialog->GetDlgItem(id)->IsWindowVisible()) << id;
        EXPECT_EQ(dialog->GetDlgItemText(CStepDlg::kIdRepeatLast), "&OK");
        EXPECT_EQ(dialog->GetDlgItemText(IDCANCEL), "Cancel");
        CLabelTree& labels = dialog->GetLabelTree();
        const std::vector<HTREEITEM> chosen = labels.GetSelectedItems();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(labels.GetItemText(chosen[0]), "Dielectric");
        CTreeCtrl& properties = dialog->GetPropertyTree();
        ASSERT_NE(properties.GetSelectedItem(), nullptr);
        EXPECT_EQ(properties.GetItemData(properties.GetSelectedItem()), 4u);
        EXPECT_EQ(dialog->GetDlgItemText(CStepDlg::kIdValue), FormatNumber(10));
        dialog->SetDlgItemText(CStepDlg::kIdValue, "20");
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatLast);
    });
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdButton1);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(doc.m_steps[0].m_actions[0].m_dValue, 20);
    EXPECT_EQ(doc.m_steps[0].m_nRepeat, 3);
    clickPage(CTGDView::kResultsPage);
    EXPECT_TRUE(view->IsControlVisible(CTGDView::kIdNotice));
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}

namespace {

// The points dialog from a double click on a results cell that holds two
// values: both plate corners labelled "P" are listed with their
// coordinates and |D| there; before a solve the problem says so.
TEST_F(TgdServerEndToEnd, PointsDialogListsTheLabelsVertices) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    g_nAnalysisKind = kSerialAnalysis;
    const std::string problemPath = PreparePlate("points_dialog");
    {
        const CvObject app = GetCvApplication();
        const CvObject problem = OpenCvProblem(problemPath);
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        model.Object("Shapes")
            .Object("Vertices")
            .Object("Nearest", {Variant(app.Object("PointXY", {Variant(0.0), Variant(0.0)}).Get())})
            .Put("Label", Variant("P"));
        model.Call("Save");
        model.Call("Close", {Variant(false), Variant("")});
        problem.Call("Close", {Variant(false), Variant("")});
    }
    std::string tgd;
    {
        CSADoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_problems.clear();
        doc.m_strBaseProblem = problemPath;
        doc.m_strWorkingFolder = WorkingFolderFor(problemPath);
        doc.AddBaseProblemRecord();
        doc.m_values = {FluxDensityAtP()};
        // A maximum and a minimum, as a run over two points leaves them.
        doc.m_problems[0].m_results = {CLResult{0, 2.0e-7, 1.0e-7}};
        tgd = (std::filesystem::path(problemPath).parent_path() / "points.tgd").string();
        ASSERT_TRUE(doc.OnSaveDocument(tgd));
    }
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter presenter([&messages](const std::string& text, unsigned style) {
        messages.push_back(text);
        return DefaultMessageBoxAnswer(style);
    });
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", tgd.c_str()};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    CTGDView* view = app.GetView();
    ASSERT_NE(view, nullptr);
    view->SelectPage(CTGDView::kResultsPage);
    WinApp::PumpUntilIdle();
    CListCtrl& results = view->GetResultsList();
    ASSERT_EQ(results.GetItemCount(), 1);
    ASSERT_NE(results.GetItemText(0, 1).find('/'), std::string::npos);

    struct Shown {
        std::string caption;
        std::vector<std::vector<std::string>> rows;
        bool opened = false;
    };
    auto doubleClickValue = [&]() {
        Shown shown;
        WinApp::PostTask([&shown] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                if (auto* dialog = dynamic_cast<CPointsDlg*>(wnd)) {
                    shown.opened = true;
                    shown.caption = dialog->GetDlgItem(CPointsDlg::kIdCaption)->GetWindowText();
                    CListCtrl& list = dialog->GetPointsList();
                    for (int i = 0; i < list.GetItemCount(); ++i)
                        shown.rows.push_back({list.GetItemText(i, 0), list.GetItemText(i, 1),
                                              list.GetItemText(i, 2)});
                    dialog->SendMessage(WM_COMMAND, IDCANCEL);
                }
            }
        });
        CRect row;
        results.GetItemRect(0, &row, LVIR_BOUNDS);
        InputSim::DoubleClick(&results, CPoint(results.GetColumnWidth(0) + 10, row.CenterPoint().y));
        WinApp::PumpUntilIdle();
        return shown;
    };

    // Not solved yet: the problem's results cannot be shown, which says so,
    // and no points are listed.
    Shown unsolved = doubleClickValue();
    EXPECT_FALSE(unsolved.opened);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Base problem is not solved.");
    messages.clear();

    {
        CLProblem base(app.GetDocument());
        ASSERT_EQ(base.Solve(nullptr, ""), 0);
        base.CloseFiles();
    }
    Shown solved = doubleClickValue();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(solved.caption, "&Points with label P in base problem:");
    ASSERT_EQ(solved.rows.size(), 2u);
    std::vector<std::string> ys;
    const double expected = kTgdEps0 * 2 * kTgdVolts / kTgdGap;
    for (const auto& row : solved.rows) {
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(row[0], "0.00");
        ys.push_back(row[1]);
        EXPECT_NEAR(std::stod(row[2]), expected, 0.01 * expected);
    }
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<std::string>{"0.00", "0.01"}));

    // A value at one point has no points to list: the problem's results
    // are shown, and nothing more.
    app.GetDocument()->m_problems[0].m_results[0].m_dSecond = kNoSecondValue;
    view->RebuildResultsTable();
    WinApp::PumpUntilIdle();
    Shown single = doubleClickValue();
    EXPECT_FALSE(single.opened);
    EXPECT_TRUE(messages.empty()) << messages.front();

    app.GetDocument()->SetModifiedFlag(false);
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}

}  // namespace

// ---------------------------------------------------------------------------
// Recording steps: the step dialog in record mode performs every accepted
// action at once on a new generated problem.

namespace {

// Scripted answers: Yes/No questions get `yesNo`, the closing question
// (save changes?) No, everything else its default; every text is kept.
struct RecordingTestAnswers {
    std::vector<std::string> messages;
    int yesNo = IDYES;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned style) {
        messages.push_back(text);
        if ((style & 0xF) == MB_YESNO) return yesNo;
        if ((style & 0xF) == MB_YESNOCANCEL) return IDNO;
        return DefaultMessageBoxAnswer(style);
    }};
};

// A serial analysis of the plate reading |D| at P, saved as steps.tgd in
// `folder`, with the step dialog's remembered step type.
std::string RecordingTestAnalysis(const std::string& problemPath, int stepType,
                                  const CLValDescr& value) {
    CSADoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_TRUE(doc.OnNewDocument());
    doc.m_problems.clear();
    doc.m_strBaseProblem = problemPath;
    doc.m_strWorkingFolder = WorkingFolderFor(problemPath);
    doc.AddBaseProblemRecord();
    doc.m_values = {value};
    doc.m_nStepType = stepType;
    doc.m_nPropertyChangeMethod = kIncreaseByPercent;
    const std::string tgd =
        (std::filesystem::path(problemPath).parent_path() / "steps.tgd").string();
    EXPECT_TRUE(doc.OnSaveDocument(tgd));
    return tgd;
}

void RecordingTestClickTab(CTGDView& view, int page) {
    CWnd* tabs = view.GetForm().GetDlgItem(CTGDView::kIdPages);
    CRect tab;
    tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&tab));
    InputSim::Click(tabs, tab.CenterPoint());
    WinApp::PumpUntilIdle();
}

bool RecordingTestEnabled(CWnd* dialog, int id) {
    return dialog->GetDlgItem(id)->IsWindowEnabled();
}

}  // namespace

// Three steps "increase the permittivity of the dielectric by 10 %" recorded
// through the dialog: each is performed at once, so the "Now" field follows
// the permittivity and the problem list holds the base problem and three
// generated problems; Get Results then only solves them and gives the charge
// ratios 1.1, 1.21, 1.331. Recording again over existing steps asks first:
// No keeps everything, Yes starts from the base problem alone.
// The base problem chosen on the Start page heads the steps tree at once,
// before any step is recorded after it.
TEST_F(TgdServerEndToEnd, TheChosenBaseProblemHeadsTheStepsTree) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const std::string problemPath = PreparePlate("serial_base_choice");
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TS"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    ASSERT_NE(view, nullptr);
    SetFileDialogPresenter([&](FileDialogRequest&) { return problemPath; });
    CWnd* button = view->GetForm().GetDlgItem(CTGDView::kIdBaseButton);
    ASSERT_NE(button, nullptr);
    CRect rect;
    button->GetClientRect(&rect);
    InputSim::Click(button, rect.CenterPoint());
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter({});
    CTreeCtrl& steps = view->GetStepsTree();
    ASSERT_NE(steps.GetRootItem(), nullptr);
    EXPECT_EQ(steps.GetItemText(steps.GetRootItem()), "Step 0 : base problem " + problemPath);
    EXPECT_EQ(steps.GetItemData(steps.GetRootItem()), 0u);
    view->GetSerialDocument()->SetModifiedFlag(false);
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        WinApp::Run();
    }
    app.ExitInstance();
}

TEST_F(TgdServerEndToEnd, StepsRecordedThroughTheStepDialog) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    g_nAnalysisKind = kSerialAnalysis;
    const std::string problemPath = PreparePlate("serial_recording");
    const std::string tgd = RecordingTestAnalysis(problemPath, 1, FluxDensityAtP());
    RecordingTestAnswers answers;
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", tgd.c_str()};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    ASSERT_NE(view, nullptr);
    CSADoc& doc = *view->GetSerialDocument();

    std::vector<double> now;
    bool dialogSeen = false;
    WinApp::PostTask([&] {
        CStepDlg* dialog = StepDlgTestRunning();
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        EXPECT_EQ(dialog->GetWindowText(), "Record Steps");
        EXPECT_EQ(dialog->GetDlgItemText(CStepDlg::kIdAddStep), "&Add Step");
        // Nothing recorded yet: nothing to add to or repeat.
        for (int id :
             {CStepDlg::kIdAddSubstep, CStepDlg::kIdRepeatLast, CStepDlg::kIdRepeatWhilePossible})
            EXPECT_FALSE(RecordingTestEnabled(dialog, id)) << id;
        EXPECT_TRUE(dialog->GetDlgItem(CStepDlg::kIdNow)->IsWindowVisible());
        CLabelTree& labels = dialog->GetLabelTree();
        CTreeCtrl& properties = dialog->GetPropertyTree();
        // Two labels have no one value: nothing to show, nothing to enter.
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "Dielectric"));
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "P"), InputSim::kControl);
        EXPECT_EQ(properties.GetItemText(properties.GetRootItem()), "Select one label, please.");
        EXPECT_EQ(dialog->GetDlgItemText(CStepDlg::kIdNow), "");
        EXPECT_FALSE(RecordingTestEnabled(dialog, CStepDlg::kIdValue));
        EXPECT_FALSE(RecordingTestEnabled(dialog, CStepDlg::kIdMethod));
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "Dielectric"));
        StepDlgTestClickItem(properties, StepDlgTestFindData(properties, 4));
        now.push_back(std::stod(dialog->GetDlgItemText(CStepDlg::kIdNow)));
        EXPECT_TRUE(RecordingTestEnabled(dialog, CStepDlg::kIdMethod));
        EXPECT_TRUE(RecordingTestEnabled(dialog, CStepDlg::kIdValue));
        StepDlgTestChoose(dialog, CStepDlg::kIdMethod, kIncreaseByPercent);
        dialog->SetDlgItemText(CStepDlg::kIdValue, "10");
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE(step);
            StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
            EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
            EXPECT_EQ(doc.m_steps.size(), static_cast<std::size_t>(step));
            EXPECT_EQ(doc.m_problems.size(), static_cast<std::size_t>(step + 1));
            now.push_back(std::stod(dialog->GetDlgItemText(CStepDlg::kIdNow)));
        }
        // A property step can be added to and repeated, not repeated while
        // possible.
        EXPECT_TRUE(RecordingTestEnabled(dialog, CStepDlg::kIdAddSubstep));
        EXPECT_TRUE(RecordingTestEnabled(dialog, CStepDlg::kIdRepeatLast));
        EXPECT_FALSE(RecordingTestEnabled(dialog, CStepDlg::kIdRepeatWhilePossible));
        StepDlgTestClickButton(dialog, IDCANCEL);
    });
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdKindButton);
    ASSERT_TRUE(dialogSeen);
    ASSERT_EQ(now.size(), 4u);
    const double ratios[] = {1.0, 1.1, 1.21, 1.331};
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(now[static_cast<std::size_t>(k)] / now[0], ratios[k], 1e-3);
    }
    EXPECT_EQ(view->GetPage(), CTGDView::kKindPage);
    ASSERT_EQ(doc.m_steps.size(), 3u);
    for (const CLStep& step : doc.m_steps) {
        SCOPED_TRACE(step.m_nStep);
        ASSERT_EQ(step.m_actions.size(), 1u);
        EXPECT_EQ(step.m_actions[0].m_nPropertyCode, 4);
        EXPECT_EQ(step.m_actions[0].m_nOperation, kIncreaseByPercent);
        EXPECT_EQ(step.m_actions[0].m_dValue, 10);
        EXPECT_EQ(step.m_nRepeat, 1);
    }
    CTreeCtrl& steps = view->GetStepsTree();
    for (std::uintptr_t data : {1000u, 1001u, 2000u, 2001u, 3000u, 3001u})
        EXPECT_NE(StepDlgTestFindData(steps, data), nullptr) << data;
    ASSERT_EQ(doc.m_problems.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const CLProblem& problem = doc.m_problems[static_cast<std::size_t>(k)];
        EXPECT_EQ(problem.GetShortId(), std::to_string(k));
        if (k > 0) EXPECT_TRUE(std::filesystem::exists(problem.GetProblemPath()));
    }
    EXPECT_EQ(view->GetResultsList().GetItemCount(), 4);

    // Recorded problems are current: the run solves them as they are, and
    // shows them on the Results page whichever page it was started from.
    RecordingTestClickTab(*view, CTGDView::kKindPage);
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdRun);
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    EXPECT_EQ(doc.m_nPage, CTGDView::kResultsPage);
    EXPECT_TRUE(view->IsControlVisible(CTGDView::kIdResults));
    CListCtrl& results = view->GetResultsList();
    ASSERT_EQ(results.GetItemCount(), 4);
    const double base = std::stod(results.GetItemText(0, 1));
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(std::stod(results.GetItemText(row, 1)) / base, ratios[row], 2e-3);
    }
    EXPECT_FALSE(view->IsControlVisible(CTGDView::kIdNotice));

    // A problem that no longer solves loses the results of the earlier run.
    {
        const std::string data = doc.m_problems[2].GetDataPath();
        const std::string kept = data + ".kept";
        std::filesystem::rename(data, kept);
        std::ofstream(data, std::ios::binary) << "not a data file";
        answers.messages.clear();
        StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdRun);
        std::filesystem::remove(data);
        std::filesystem::rename(kept, data);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].rfind("Some error occurs when calling Calvora", 0), 0u)
            << answers.messages[0];
        answers.messages.clear();
        EXPECT_TRUE(doc.m_problems[2].m_results.empty());
        EXPECT_EQ(results.GetItemText(2, 1), "");
        for (int row : {1, 3}) {
            SCOPED_TRACE(row);
            EXPECT_NEAR(std::stod(results.GetItemText(row, 1)) / base, ratios[row], 2e-3);
        }
    }

    // Recording again: No keeps the steps, the problems and their results.
    const std::vector<CLStep> before = doc.m_steps;
    RecordingTestClickTab(*view, CTGDView::kStartPage);
    answers.yesNo = IDNO;
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdKindButton);
    EXPECT_EQ(StepDlgTestRunning(), nullptr);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0],
              "Are you sure you want to drop all existing steps and to "
              "record a new sequence of steps?");
    EXPECT_EQ(doc.m_steps, before);
    ASSERT_EQ(doc.m_problems.size(), 4u);
    EXPECT_NEAR(doc.m_problems[3].GetValue(0) / base, 1.331, 2e-3);
    EXPECT_TRUE(std::filesystem::exists(doc.m_problems[3].GetProblemPath()));

    // Yes starts afresh: no steps, the base problem alone, no generated files.
    const std::string generated = doc.m_problems[3].GetProblemPath();
    answers.messages.clear();
    answers.yesNo = IDYES;
    dialogSeen = false;
    WinApp::PostTask([&] {
        CStepDlg* dialog = StepDlgTestRunning();
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        EXPECT_TRUE(doc.m_steps.empty());
        EXPECT_FALSE(RecordingTestEnabled(dialog, CStepDlg::kIdRepeatLast));
        StepDlgTestClickButton(dialog, IDCANCEL);
    });
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdKindButton);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(answers.messages.size(), 1u);
    EXPECT_TRUE(doc.m_steps.empty());
    ASSERT_EQ(doc.m_problems.size(), 1u);
    EXPECT_EQ(doc.m_problems[0].m_nStep, 0);
    EXPECT_FALSE(std::filesystem::exists(generated));
    EXPECT_EQ(StepDlgTestFindData(steps, 1000), nullptr);
    EXPECT_NE(StepDlgTestFindData(steps, 0), nullptr);
    EXPECT_EQ(view->GetResultsList().GetItemCount(), 1);

    doc.SetModifiedFlag(false);
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}

// Moves recorded on the plate's corner P: a scaling about P itself moves
// nothing and is refused with message 135, adding nothing; a step of two
// moves (the second added as a substep) is repeated while possible until
// Cancel in the progress window, or until the cap; a substep after a
// repetition is refused with message 169; and closing the program during a
// repetition cancels it, ends the dialog and closes the program.
TEST_F(TgdServerEndToEnd, RecordedMovesRepeatFailAndStop) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    g_nAnalysisKind = kSerialAnalysis;
    const std::string problemPath = PreparePlate("serial_recording_moves");
    const std::string tgd = RecordingTestAnalysis(problemPath, 0, FluxDensityAtP());
    RecordingTestAnswers answers;
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", tgd.c_str()};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    ASSERT_NE(view, nullptr);
    CSADoc& doc = *view->GetSerialDocument();

    bool dialogSeen = false;
    bool progressSeen = false;
    int watches = 0;
    std::function<void()> cancelAtThree = [&] {
        CProgressWnd* progress = CProgressWnd::Active();
        if (progress != nullptr) {
            progressSeen = true;
            EXPECT_EQ(progress->GetTitle(), "Repeating Step While Possible");
            EXPECT_FALSE(progress->GetDlgItem(CProgressWnd::kIdBar)->IsWindowVisible());
        }
        if (progress != nullptr && !doc.m_steps.empty() && doc.m_steps[0].m_nRepeat >= 3) {
            CWnd* cancel = progress->GetDlgItem(CProgressWnd::kIdCancel);
            CRect rect;
            cancel->GetClientRect(&rect);
            InputSim::Click(cancel, rect.CenterPoint());
        } else if (++watches < 50) {
            WinApp::PostTask(cancelAtThree);
        }
    };
    WinApp::PostTask([&] {
        CStepDlg* dialog = StepDlgTestRunning();
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        CLabelTree& labels = dialog->GetLabelTree();
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "P"));
        // P lies at (0, gap): scaling about it leaves it where it is.
        StepDlgTestClickButton(dialog, CStepDlg::kIdScaling);
        dialog->SetDlgItemText(CStepDlg::kIdX, "0");
        dialog->SetDlgItemText(CStepDlg::kIdY, FormatNumber(kTgdGap));
        dialog->SetDlgItemText(CStepDlg::kIdAngle, "2");
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
        ASSERT_FALSE(answers.messages.empty());
        EXPECT_EQ(answers.messages.back(), "Sorry, it was impossible to perform the step.");
        EXPECT_TRUE(doc.m_steps.empty());
        EXPECT_EQ(doc.m_problems.size(), 1u);
        EXPECT_FALSE(RecordingTestEnabled(dialog, CStepDlg::kIdRepeatLast));

        // A small move of P, then repeated while possible until Cancel.
        answers.messages.clear();
        StepDlgTestClickButton(dialog, CStepDlg::kIdDisplacement);
        dialog->SetDlgItemText(CStepDlg::kIdX, "-0.001");
        dialog->SetDlgItemText(CStepDlg::kIdY, "0");
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
        EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
        ASSERT_EQ(doc.m_steps.size(), 1u);
        EXPECT_TRUE(RecordingTestEnabled(dialog, CStepDlg::kIdRepeatWhilePossible));
        // A second action of the same step works on the step's problem.
        dialog->SetDlgItemText(CStepDlg::kIdX, "0");
        dialog->SetDlgItemText(CStepDlg::kIdY, "-0.001");
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddSubstep);
        EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
        ASSERT_EQ(doc.m_steps.size(), 1u);
        EXPECT_EQ(doc.m_steps[0].m_actions.size(), 2u);
        EXPECT_EQ(doc.m_problems.size(), 2u);
        EXPECT_NE(StepDlgTestFindData(view->GetStepsTree(), 1002), nullptr);
        WinApp::PostTask(cancelAtThree);
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatWhilePossible);
        EXPECT_TRUE(progressSeen);
        EXPECT_EQ(CProgressWnd::Active(), nullptr);
        const int repeated = doc.m_steps[0].m_nRepeat;
        EXPECT_EQ(repeated, 3);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0],
                  "Step 1 was repeated " + std::to_string(repeated) + " times.");
        EXPECT_TRUE(doc.m_steps[0].m_bRepeatWhilePossible);
        EXPECT_EQ(doc.m_problems.size(), static_cast<std::size_t>(1 + repeated));
        EXPECT_EQ(doc.m_problems.back().GetShortId(), "1_" + std::to_string(repeated));
        CTreeCtrl& steps = view->GetStepsTree();
        ASSERT_NE(StepDlgTestFindData(steps, 1000), nullptr);
        EXPECT_EQ(steps.GetItemText(StepDlgTestFindData(steps, 1000)),
                  "Step 1 : Repeat while possible");

        // No substep after a repetition.
        answers.messages.clear();
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddSubstep);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0],
                  "Sorry, after the step was repeated it is impossible to add a substep to "
                  "it.\n\nTo do it you can close Add Steps dialog and then press Insert Steps... "
                  "button.");
        EXPECT_EQ(doc.m_steps[0].m_actions.size(), 2u);

        // A step that never fails stops at the cap, with its own message.
        const int cap = CSADoc::kMaxRepetitionsWhilePossible;
        doc.m_steps[0].m_nRepeat = cap - 2;
        answers.messages.clear();
        std::size_t problems = doc.m_problems.size();
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatWhilePossible);
        EXPECT_EQ(doc.m_steps[0].m_nRepeat, cap);
        EXPECT_EQ(doc.m_problems.size(), problems + 2);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0],
                  "Step 1 was repeated 1000 times and stopped there: a step "
                  "is repeated at most 1000 times while possible.");

        // Closing the program while the step repeats.
        answers.messages.clear();
        problems = doc.m_problems.size();
        WinApp::PostTask([&app] { app.GetMainFrame()->SendMessage(WM_CLOSE); });
        StepDlgTestClickButton(dialog, CStepDlg::kIdRepeatWhilePossible);
        EXPECT_EQ(doc.m_problems.size(), problems);
    });
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdKindButton);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(StepDlgTestRunning(), nullptr);
    // Only the question whether to save the changes was asked.
    ASSERT_EQ(answers.messages.size(), 1u) << answers.messages.front();
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}

// An installed example as the base problem, in a profile of its own: the
// example's folder can be neither written nor hold the working folder (a
// file holds its name, which stops the super-user too). Choosing it on the
// Start page says that TGD works on the user's copy under ~/Calvora/tgd,
// which the main program made with the files it names; a step recorded on
// it (the dielectric's permittivity set to 5) is generated beside the copy,
// and Get Results gives eps0 eps_r U / d for eps_r 2 and 5: 1.7708e-7 and
// 4.4271e-7 C/m^2. The example's folder is left as it was, and choosing
// the example again finds the same copy.
TEST_F(TgdServerEndToEnd, AnInstalledExampleIsWorkedOnInTheUsersCopy) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(WinApp::EnsureStarted());
    g_nAnalysisKind = kSerialAnalysis;
    const fs::path home = std::getenv("HOME");
    ASSERT_EQ(home, fs::path(TgdTestRoot()) / "home") << "a home of the tests' own";
    const fs::path installed = fs::path(TgdTestRoot()) / "installed" / "tgd";
    fs::create_directories(installed);
    for (const char* name : {"parallel_plate.pbm", "parallel_plate.mod", "parallel_plate.des"})
        fs::copy_file(fs::path(CALVORA_EXAMPLES_DIR) / "tgd" / name, installed / name);
    std::ofstream(installed / "parallel_plate_TGD_Files") << "not a folder";
    const auto listing = [&installed] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(installed))
            names.push_back(entry.path().filename().string() + " " +
                            std::to_string(fs::file_size(entry.path())));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    struct Writable {
        fs::path folder;
        ~Writable() { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add); }
    } writable{installed};
    const std::string example = (installed / "parallel_plate.pbm").string();
    const fs::path copy = home / "Calvora" / "tgd" / "parallel_plate.pbm";
    const std::string told = "Problem " + example +
                             " cannot be worked on where it lies.\n\nTagdrift works on your copy " +
                             copy.string() + "; the generated problems go beside it.";

    RecordingTestAnswers answers;
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TS"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    ASSERT_NE(view, nullptr);
    CSADoc& doc = *view->GetSerialDocument();
    const auto chooseBase = [&] {
        RecordingTestClickTab(*view, CTGDView::kStartPage);
        SetFileDialogPresenter([&](FileDialogRequest&) { return example; });
        StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdBaseButton);
        SetFileDialogPresenter({});
    };
    chooseBase();
    ASSERT_EQ(answers.messages, std::vector<std::string>{told});
    EXPECT_EQ(doc.m_strBaseProblem, copy.string());
    EXPECT_EQ(doc.m_strWorkingFolder, (copy.parent_path() / "parallel_plate_TGD_Files").string());
    EXPECT_EQ(view->GetForm().GetDlgItemText(CTGDView::kIdBaseField), copy.string());
    for (const char* name : {"parallel_plate.mod", "parallel_plate.des"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(copy.parent_path() / name));
    }
    doc.m_values = {FluxDensityAtP()};
    doc.UpdateView();
    WinApp::PumpUntilIdle();

    // One step recorded: the dielectric's permittivity, 2 now, set to 5.
    answers.messages.clear();
    bool dialogSeen = false;
    double now = 0;
    WinApp::PostTask([&] {
        CStepDlg* dialog = StepDlgTestRunning();
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        CLabelTree& labels = dialog->GetLabelTree();
        CTreeCtrl& properties = dialog->GetPropertyTree();
        StepDlgTestChoose(dialog, CStepDlg::kIdStepType, 1);  // a property step
        StepDlgTestClickItem(labels, StepDlgTestFindText(labels, "Dielectric"));
        StepDlgTestClickItem(properties, StepDlgTestFindData(properties, 4));
        now = std::stod(dialog->GetDlgItemText(CStepDlg::kIdNow));
        StepDlgTestChoose(dialog, CStepDlg::kIdMethod, kSetTo);
        dialog->SetDlgItemText(CStepDlg::kIdValue, "5");
        StepDlgTestClickButton(dialog, CStepDlg::kIdAddStep);
        EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
        EXPECT_EQ(doc.m_steps.size(), 1u);
        StepDlgTestClickButton(dialog, IDCANCEL);
    });
    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdKindButton);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(now, 2);
    ASSERT_EQ(doc.m_problems.size(), 2u);
    EXPECT_EQ(fs::path(doc.m_problems[1].GetProblemPath()).parent_path(),
              copy.parent_path() / "parallel_plate_TGD_Files");

    StepDlgTestClickButton(&view->GetForm(), CTGDView::kIdRun);
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    CListCtrl& results = view->GetResultsList();
    ASSERT_EQ(results.GetItemCount(), 2);
    const double expected[] = {1.7708e-7, 4.4271e-7};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const double eps = row == 0 ? 2 : 5;
        EXPECT_NEAR(kTgdEps0 * eps * kTgdVolts / kTgdGap, expected[row], 1e-11);
        EXPECT_NEAR(std::stod(results.GetItemText(row, 1)), expected[row], 1e-4 * expected[row]);
    }
    EXPECT_EQ(listing(), before) << "nothing is written where the example lies";

    // The same example again: the same copy, with what was done in it.
    answers.messages.clear();
    chooseBase();
    EXPECT_EQ(answers.messages, std::vector<std::string>{told});
    EXPECT_EQ(doc.m_strBaseProblem, copy.string());
    EXPECT_FALSE(fs::exists(home / "Calvora" / "tgd-2"));
    EXPECT_TRUE(fs::is_regular_file(copy.parent_path() / "parallel_plate.res"));

    doc.SetModifiedFlag(false);
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}

namespace {

// A copy of examples/tgd (the analysis plate_permittivity.kva naming its
// base problem ".\parallel_plate.pbm", and that problem's files) in a
// folder `name` that nobody may write, as the package installs it; the
// folder is made writable again at the end so that the tests' root can go.
// A file stands where the working folder would be made: tests run as root
// too, whom a folder's mode does not stop.
class ReadOnlyTgdExample {
  public:
    explicit ReadOnlyTgdExample(const std::string& name)
        : m_folder(std::filesystem::path(TgdTestRoot()) / "installed" / name) {
        namespace fs = std::filesystem;
        fs::create_directories(m_folder);
        for (const char* file : {"plate_permittivity.kva", "parallel_plate.pbm",
                                 "parallel_plate.mod", "parallel_plate.des"})
            fs::copy_file(fs::path(CALVORA_EXAMPLES_DIR) / "tgd" / file, m_folder / file);
        std::ofstream(m_folder / "parallel_plate_TGD_Files") << "not a folder";
        const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;
        for (const auto& entry : fs::directory_iterator(m_folder))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read |
                                              fs::perms::others_read);
        fs::permissions(m_folder, readAndEnter);
        m_before = Listing();
    }
    ~ReadOnlyTgdExample() {
        std::error_code ignored;
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }

    std::string Analysis() const { return (m_folder / "plate_permittivity.kva").string(); }
    std::string Problem() const { return (m_folder / "parallel_plate.pbm").string(); }
    // Where the user's copy of the problem goes: ~/Calvora/<name>.
    std::filesystem::path Copy() const {
        return std::filesystem::path(std::getenv("HOME")) / "Calvora" / m_folder.filename() /
               "parallel_plate.pbm";
    }
    // What TGD tells of the copy it works on.
    std::string Told() const {
        return "Problem " + Problem() +
               " cannot be worked on where it lies.\n\nTagdrift works on your copy " +
               Copy().string() + "; the generated problems go beside it.";
    }
    // Each file's name, size and time of change, as it was made.
    bool Unchanged() const { return Listing() == m_before; }

  private:
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string() + " " +
                            (entry.is_regular_file() ? std::to_string(entry.file_size())
                                                     : std::string("(not a file)")) +
                            " " +
                            std::to_string(entry.last_write_time().time_since_epoch().count()));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path m_folder;
    std::vector<std::string> m_before;
};

// |D| at P for the permittivities the tests send: eps0 eps_r U / d with
// the example's U = 100 V and d = 0.01 m.
struct ShippedTrial {
    const char* line;
    double expected;
};
constexpr ShippedTrial kShippedTrials[] = {{"2", 1.7708e-7}, {"3", 2.6563e-7}};

// TGDCall's answer to one line.
std::string TgdRootAnswer(const std::string& line) {
    const std::string out = TgdTestRoot() + "/answer.txt";
    EXPECT_EQ(TgdRunProgram({CALVORA_TGDCALL, line, ">" + out}), 0) << line;
    return TgdReadText(out);
}

}  // namespace

// TGDCall opens the installed analysis where it lies: TGD answers that it
// works on the user's copy of the base problem (no box waits for anyone),
// the values are solved beside that copy, and the installed folder is left
// as it was.
TEST_F(TgdServerEndToEnd, AnInstalledAnalysisIsRunByTgdCallOnTheUsersCopy) {
    namespace fs = std::filesystem;
    ReadOnlyTgdExample example("plate_call");
    const std::string out = TgdTestRoot() + "/plate_call_open.txt";
    ASSERT_EQ(TgdRunProgram({CALVORA_TGDCALL, "Open", example.Analysis(), ">" + out}), 0);
    EXPECT_EQ(TgdReadText(out), example.Told());

    for (const ShippedTrial& trial : kShippedTrials) {
        SCOPED_TRACE(trial.line);
        const double eps = std::stod(trial.line);
        EXPECT_NEAR(kTgdEps0 * eps * kTgdVolts / kTgdGap, trial.expected, 1e-11);
        const std::string answer = TgdRootAnswer(trial.line);
        double value = 0;
        ASSERT_EQ(std::sscanf(answer.c_str(), "%lf", &value), 1) << answer;
        EXPECT_NEAR(value, trial.expected, 1e-4 * trial.expected);
    }
    EXPECT_TRUE(example.Unchanged()) << "nothing is written where the analysis lies";
    const fs::path working = example.Copy().parent_path() / "parallel_plate_TGD_Files";
    EXPECT_TRUE(fs::is_directory(working));
    EXPECT_FALSE(fs::is_empty(working));
    EXPECT_TRUE(fs::is_regular_file(example.Copy()));
}

// What TGDCall --help prints (and so its manual page, made from it) says
// that Open may answer with the message of a base problem worked on in the
// user's copy, in the words TGD answers with; the usage without words
// stays as it was.
TEST(TgdCallHelp, SaysThatOpenMayAnswerWithTheCopyMessage) {
    const std::string out = TgdTestRoot() + "/tgdcall_help.txt";
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = CALVORA_TGDCALL, help = "--help";
    char* argv[] = {program.data(), help.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Compared word by word: the help breaks its lines where the message
    // has none, and the message has an empty line the help does not.
    const auto words = [](const std::string& text) {
        std::string joined;
        std::istringstream in(text);
        for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + word;
        return joined;
    };
    const std::string printed = TgdReadText(out);
    EXPECT_EQ(printed.rfind(kTgdCallUsage, 0), 0u) << printed;
    const std::string message =
        words(FormatText(TgdAppString(kTgdIdsBaseProblemCopy), "<problem>", "<copy>"));
    EXPECT_NE(
        words(printed).find("Open answers with the message that says so: \"" + message + "\""),
        std::string::npos)
        << printed;
}

// What TGD --help and TGDCall --help print (and so their manual pages) say
// how a session ends, with the wait TGD keeps and how to change it.
TEST(TgdSessionHelp, BothProgramsSayHowASessionEnds) {
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> says;
    } rows[] = {
        {"TGD",
         CALVORA_TGD,
         {"ends when its last client lets go",
          "it first waits " + std::to_string(kTgdDefaultIdleSeconds) +
              " seconds for the next client",
          "CALVORA_TGD_IDLE_SECONDS=N", "With it ends the Calvex it started.",
          "ends only when its main window is closed"}},
        {"TGDCall",
         CALVORA_TGDCALL,
         {"It ends by itself " + std::to_string(kTgdDefaultIdleSeconds) +
              " seconds after the last TGDCall",
          "(at once when no analysis was opened)", "the Calvex it started ends with it",
          "CALVORA_TGD_IDLE_SECONDS=N", "ends only when the user closes it"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = TgdTestRoot() + "/help_" + row.name + ".txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::string program = row.program, help = "--help";
        char* argv[] = {program.data(), help.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // Word by word: the help breaks its lines anywhere.
        std::string joined;
        std::istringstream in(TgdReadText(out));
        for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + word;
        for (const std::string& words : row.says)
            EXPECT_NE(joined.find(words), std::string::npos) << words << "\n" << joined;
    }
}

// The installed analysis opened in TGD's window: the user is told of the
// copy, the base problem shown is the copy, a value is solved beside it,
// and Save, which cannot write the installed file, asks where, proposing
// the analysis's name beside the copy; saved there, it names the copy
// relatively and opens again without a copy of the copy.
TEST_F(TgdServerEndToEnd, AnInstalledAnalysisOpensInTheWindowOnTheUsersCopy) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(WinApp::EnsureStarted());
    ReadOnlyTgdExample example("plate_window");
    const fs::path copyFolder = example.Copy().parent_path();

    RecordingTestAnswers answers;
    CTGDCommandLineInfo info;
    const std::string analysis = example.Analysis();
    const char* args[] = {"TGD", analysis.c_str()};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    auto* doc = dynamic_cast<COPDoc*>(app.GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(answers.messages, std::vector<std::string>{example.Told()});
    EXPECT_EQ(doc->m_strBaseProblem, example.Copy().string());
    EXPECT_EQ(doc->m_strWorkingFolder, (copyFolder / "parallel_plate_TGD_Files").string());
    ASSERT_NE(app.GetView(), nullptr);
    EXPECT_EQ(app.GetView()->GetForm().GetDlgItemText(CTGDView::kIdBaseField),
              example.Copy().string());
    EXPECT_FALSE(doc->IsModified()) << "opening again comes to the same copy";

    answers.messages.clear();
    const ShippedTrial& trial = kShippedTrials[1];
    EXPECT_TRUE(doc->InterpretLine(trial.line));
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    double value = 0;
    ASSERT_EQ(std::sscanf(doc->m_strAnswer.c_str(), "%lf", &value), 1) << doc->m_strAnswer;
    EXPECT_NEAR(value, trial.expected, 1e-4 * trial.expected);
    ASSERT_FALSE(doc->m_problems.empty());
    EXPECT_EQ(fs::path(doc->m_problems.back().GetProblemPath()).parent_path(),
              copyFolder / "parallel_plate_TGD_Files");

    // Save: the installed file is not written; the user is asked where.
    std::vector<std::string> proposed;
    std::string chosen;
    SetFileDialogPresenter([&](FileDialogRequest& request) {
        proposed.push_back(request.fileName);
        return chosen;
    });
    app.GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_SAVE);  // cancelled
    chosen = (copyFolder / "plate_permittivity.kva").string();
    app.GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    SetFileDialogPresenter({});
    EXPECT_EQ(proposed, std::vector<std::string>(2, chosen));
    EXPECT_EQ(doc->GetPathName(), chosen);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(example.Unchanged()) << "nothing is written where the analysis lies";

    COPDoc saved;
    saved.m_bAutoDelete = false;
    answers.messages.clear();
    ASSERT_TRUE(saved.OnOpenDocument(chosen));
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    EXPECT_EQ(saved.m_strBaseProblem, example.Copy().string());
    EXPECT_EQ(saved.m_strWorkingCopyNotice, "");
    EXPECT_EQ(saved.m_strWorkingFolder, (copyFolder / "parallel_plate_TGD_Files").string());
    EXPECT_FALSE(fs::exists(copyFolder.string() + "-2"));

    doc->SetModifiedFlag(false);
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    app.ExitInstance();
}
