// The study program end to end: a real Calvex in a private registry and
// runtime folder, the fixture Coax.so registered as an exploring object
// the way the Register button does it, and a sweep of the inner radius a =
// 4 ... 20 mm (b = 20 mm) solved point by point. The capacitances agree
// with 2 pi eps0 / ln(b / a) within 0.5 %; a = b, where no region is left
// between the conductors, is refused by Calvex and kept as a failed point;
// the saved session reads back with all five points and the mark.

#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_dialogs.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/calvex_rehearsal.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"
#include "study/atelion/usable_processors.h"
#include "tests/atelion/atelion_test_support.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

int CoaxRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty where this run may keep two processors busy (its affinity, as
// taskset sets it, and its group's quota), else why points at once cannot
// run here: with one processor the study starts no point solver and solves
// its points one by one in its own process, which the serial tests check.
std::string CoaxNoPointSolversWhy() {
    const int usable = Atelion::UsableProcessors();
    if (usable >= 2) return {};
    return "points at once need two processors; this run may use " + std::to_string(usable) +
           " (its affinity or its group's quota), so the study solves them one by one";
}

// A private registry and runtime folder with Calvex, the study library,
// the iterators and a copy of the fixture with its work folder.
class CoaxStudy : public ::testing::Test {
  protected:
    void SetUp() override {
        Set("CALVORA_REGISTRY_ROOT", dir.File("registry"));
        Set("XDG_RUNTIME_DIR", dir.Path().string());
        // The caller's home, data and help folders are never read or written:
        // registration writes desktop files, and help comes from this tree.
        Set("HOME", dir.Path().string());
        Set("XDG_DATA_HOME", dir.File("data"));
        Set("XDG_CONFIG_HOME", dir.File("config"));
        Set("CALVORA_HELP_DIR", std::string(CALVORA_FIXTURES_DIR) + "/../../help");
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(CoaxRun({CALVORA_CALVEX, "/Regserver"}), 0);
        ASSERT_EQ(CoaxRun({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE}), 0);
        ASSERT_EQ(CoaxRun({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE}), 0);
        namespace fs = std::filesystem;
        library = dir.File("Coax.so");
        fs::copy_file(CALVORA_COAX_MODULE, library);
        fs::create_directories(dir.File("Coax_Files"));
        for (const char* ext : {".pbm", ".des", ".mod"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                          dir.File(std::string("Coax_Files/coaxial") + ext));
    }
    void TearDown() override {
        ComClient::DisconnectAll();
        for (auto& [name, value] : saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = ::getenv(name.c_str());
        saved[name] = {old ? old : "", old != nullptr};
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A session of the registered fixture sweeping a from 4 to 20 by 4;
    // `beforeSweep` runs once the session is open.
    void SweepInnerRadius(Atelion::StudyController& controller,
                          const std::function<void()>& beforeSweep = nullptr) {
        controller.NewSession2("Coax");
        ASSERT_TRUE(controller.Doc().IsOpen());
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 4;
        v->Max = 20;
        v->Step = 4;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        if (beforeSweep) beforeSweep();
        controller.Solve();
    }

    test_support::TempDir dir;
    std::string library;
    std::map<std::string, std::pair<std::string, bool>> saved;
};

TEST_F(CoaxStudy, AnInnerRadiusSweepMatchesTheAnalyticCapacitance) {
    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    Atelion::Register objects;
    objects.LoadExpObjs();
    ASSERT_EQ(objects.Count(), 1);
    EXPECT_EQ(objects.Item(1L)->ExpObj, "Coax");
    EXPECT_EQ(objects.Item(1L)->FName, library);
    EXPECT_EQ(objects.Item(1L)->Author, "Norvelle test fixtures");

    SweepInnerRadius(controller);
    const auto& doc = controller.Doc();
    const auto& list = *doc.ResValues;
    ASSERT_EQ(list.AllCount(), 5);
    const double eps0 = 8.854187817e-12;
    for (long r = 1; r <= 4; ++r) {
        const auto pt = list.Item(r)->Item(1L);
        const double a = pt->Param(0);
        SCOPED_TRACE("a = " + std::to_string(a) + " mm");
        EXPECT_EQ(a, 4.0 * static_cast<double>(r));
        const double exact = 2 * M_PI * eps0 / std::log(20 / a) * 1e12;
        EXPECT_NEAR(pt->Value(1), exact, 0.005 * exact);
    }
    const auto last = list.Item(5L)->Item(1L);
    EXPECT_EQ(last->Param(0), 20);
    EXPECT_EQ(last->Value(1), AK::kNoValue);
    ASSERT_EQ(doc.PointErrors.count(5), 1u);
    // The object's error information reaches the program (one platform
    // library for the program and the modules it loads): the failure reads
    // as the object wrote it, not as its code.
    const std::string& failure = doc.PointErrors.at(5);
    EXPECT_EQ(failure.rfind("GetResult: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find("0x"), std::string::npos) << failure;
    // Calvex's own reason, carried through the object's call and its
    // error information.
    EXPECT_NE(failure.find("SolveProblem: No block of the model has material data"),
              std::string::npos)
        << failure;

    std::string err;
    const std::string path = dir.File("coax.aks");
    ASSERT_TRUE(controller.Doc().Save(path, err)) << err;
    Atelion::SessionDoc back;
    ASSERT_TRUE(back.Load(path, err)) << err;
    EXPECT_EQ(back.ResValues->AllCount(), 5);
    EXPECT_EQ(back.PointErrors, doc.PointErrors);
    EXPECT_DOUBLE_EQ(back.ResValues->Item(2L)->Item(1L)->Value(1),
                     list.Item(2L)->Item(1L)->Value(1));
}

// The /proc entries of this process's children that still run (zombies
// are reaped on the way).
// The running children of `parent` (this process when not given).
std::vector<pid_t> CoaxRunningChildren(pid_t parent = ::getpid()) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

// The processors a process may run on, as the system lists them ("2-3").
std::string CoaxProcessors(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = "Cpus_allowed_list:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) {
            const auto from = line.find_first_not_of(" \t", key.size());
            return from == std::string::npos ? std::string() : line.substr(from);
        }
    return {};
}

// The show/hide button's operation shows and hides the main program the
// exploring object drives, and what the object then says of it is what the
// main program's window is.
TEST_F(CoaxStudy, ShowingAndHidingTheMainProgramIsWhatTheObjectSays) {
    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    controller.NewSession2("Coax");
    ASSERT_NE(controller.ExpObj(), nullptr);
    EXPECT_FALSE(controller.ExpObj()->Visible()) << "nothing shown before anything was asked";
    // Show: the object's main program comes up (started for it now).
    controller.ToggleCV(true);
    EXPECT_TRUE(controller.ExpObj()->Visible());
    // That Calvex, the running one of this runtime folder.
    ComPtr<IDispatch> app;
    std::string error;
    ASSERT_TRUE(SUCCEEDED(ComClient::CreateObject("Calvora.Application", app.Receive(), &error)))
        << error;
    const auto shown = [&] {
        const auto main = ComClient::LateGet(app.Get(), "MainWindow");
        if (!main.Ok() || main.value.vt != VT_DISPATCH) return -1;
        const Variant visible = ComClient::LateGet(main.value.pdispVal, "Visible").value;
        return visible.vt == VT_BOOL ? (visible.boolVal != VARIANT_FALSE ? 1 : 0) : -1;
    };
    EXPECT_EQ(shown(), 1);
    for (const int expected : {0, 1, 0}) {
        SCOPED_TRACE(expected == 1 ? "shown" : "hidden");
        controller.ToggleCV(true);
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(controller.ExpObj()->Visible(), expected == 1);
    }
    app = nullptr;
    controller.Doc().Saved = true;
    EXPECT_TRUE(controller.ExitSession());
}

TEST_F(CoaxStudy, FourPointsAtOnceGiveTheSameValuesAndFailuresStayAlone) {
    if (const std::string why = CoaxNoPointSolversWhy(); !why.empty()) GTEST_SKIP() << why;
    Atelion::StudyController serial(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(serial.RegisterNew(library, CALVORA_REGSVR, false, true));
    serial.SetPointsAtOnce(1);
    SweepInnerRadius(serial);
    ASSERT_EQ(serial.Doc().ResValues->AllCount(), 5);
    // The Calvex of this process's own object runs on; the points' ones
    // must not outlive their session.
    const std::vector<pid_t> before = CoaxRunningChildren();
    const auto sorted = [](std::vector<pid_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    {
        Atelion::StudyController parallel(Atelion::ComObjectFactory(),
                                          Atelion::ComIteratorFactory());
        parallel.SetPointSolver(CALVORA_ATELPOINT);
        parallel.SetPointsAtOnce(4);
        SweepInnerRadius(parallel, [&] {
            // Opening the session started no point solver and no Calvex:
            // the sweep starts them when it needs them.
            EXPECT_TRUE(parallel.SlotProcesses().empty());
            EXPECT_EQ(sorted(CoaxRunningChildren()), sorted(before))
                << "a point solver or its Calvex runs before any Solve";
        });
        const auto& list = *parallel.Doc().ResValues;
        ASSERT_EQ(list.AllCount(), 5);
        for (long r = 1; r <= 5; ++r) {
            SCOPED_TRACE("point " + std::to_string(r));
            const auto pt = list.Item(r)->Item(1L);
            EXPECT_EQ(pt->Param(0), 4.0 * static_cast<double>(r));
            EXPECT_NEAR(pt->Value(1), serial.Doc().ResValues->Item(r)->Item(1L)->Value(1),
                        1e-9 * 250);
        }
        ASSERT_EQ(parallel.Doc().PointErrors.size(), 1u);
        EXPECT_EQ(parallel.Doc().PointErrors.count(5), 1u) << "a = b is refused";
        EXPECT_EQ(parallel.Doc().PointErrors[5], serial.Doc().PointErrors.at(5))
            << "the point solver hands the object's text on";
        // The slots serve the session's next sweep: those that solved run
        // on (three of four, or one of two where the tests may use only two
        // processors, as many as the study starts); the one whose point
        // failed ends on its own, and may or may not have ended by now.
        const std::size_t slots =
            static_cast<std::size_t>(std::min(4, Atelion::UsableProcessors()));
        ASSERT_GE(slots, 2u) << "points at once need two processors";
        std::vector<pid_t> known = before;
        for (const pid_t slot : parallel.SlotProcesses()) known.push_back(slot);
        known = sorted(known);
        const std::vector<pid_t> children = sorted(CoaxRunningChildren());
        EXPECT_TRUE(std::includes(known.begin(), known.end(), children.begin(), children.end()))
            << "every child is this process's own Calvex or a slot of the session";
        EXPECT_GE(children.size(), before.size() + slots - 1) << "the slots that solved run on";
        // Each slot's Calvex keeps to its slot's processors; with at least
        // as many processors as slots, no two slots hold the same ones.
        std::set<std::string> held;
        int calvexes = 0;
        for (const pid_t slot : parallel.SlotProcesses()) {
            const std::string own = CoaxProcessors(slot);
            for (const pid_t calvex : CoaxRunningChildren(slot)) {
                EXPECT_EQ(CoaxProcessors(calvex), own) << "the Calvex of slot " << slot;
                ++calvexes;
            }
            held.insert(own);
        }
        EXPECT_GE(calvexes, static_cast<int>(slots) - 1);
        cpu_set_t mine;
        CPU_ZERO(&mine);
        ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
        if (CPU_COUNT(&mine) >= 4) EXPECT_EQ(held.size(), parallel.SlotProcesses().size());
    }
    EXPECT_EQ(CoaxRunningChildren(), before)
        << "no point solver or Calvex of a point is left once the session has gone";

    // A point whose Calvex dies fails alone; so does a point whose point
    // solver is killed, with how it ended.
    Set("COAX_FIXTURE_KILL_CALVEX_AT", "12");
    Set("COAX_FIXTURE_KILL_SELF_AT", "8");
    {
        Atelion::StudyController parallel(Atelion::ComObjectFactory(),
                                          Atelion::ComIteratorFactory());
        parallel.SetPointSolver(CALVORA_ATELPOINT);
        parallel.SetPointsAtOnce(4);
        SweepInnerRadius(parallel);
        const auto& list = *parallel.Doc().ResValues;
        ASSERT_EQ(list.AllCount(), 5);
        for (long r : {2L, 3L}) EXPECT_EQ(list.Item(r)->Item(1L)->Value(1), AK::kNoValue);
        EXPECT_EQ(parallel.Doc().PointErrors.count(3), 1u);
        ASSERT_EQ(parallel.Doc().PointErrors.count(2), 1u);
        EXPECT_EQ(parallel.Doc().PointErrors.at(2),
                  "The point solver ended without a result (ended by signal 9).");
        for (long r : {1L, 4L})
            EXPECT_NEAR(list.Item(r)->Item(1L)->Value(1),
                        serial.Doc().ResValues->Item(r)->Item(1L)->Value(1), 1e-6);
    }
    ::unsetenv("COAX_FIXTURE_KILL_CALVEX_AT");
    ::unsetenv("COAX_FIXTURE_KILL_SELF_AT");
    EXPECT_EQ(CoaxRunningChildren(), before)
        << "the Calvex of the killed point solver is ended too";

    // Allowed two processors (as taskset -c 0,1 starts it: the affinity
    // the study's programs inherit), eight points at once run two point
    // solvers at most, and the points come out as before.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int p = 0, taken = 0; p < CPU_SETSIZE && taken < 2; ++p)
        if (CPU_ISSET(p, &mine)) {
            CPU_SET(p, &two);
            ++taken;
        }
    ASSERT_EQ(CPU_COUNT(&two), 2) << "this test needs two processors";
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    {
        Atelion::StudyController parallel(Atelion::ComObjectFactory(),
                                          Atelion::ComIteratorFactory());
        parallel.SetPointSolver(CALVORA_ATELPOINT);
        parallel.SetPointsAtOnce(8);
        std::size_t most = 0;
        parallel.onPointAppended = [&] { most = std::max(most, parallel.SlotProcesses().size()); };
        SweepInnerRadius(parallel);
        ::sched_setaffinity(0, sizeof mine, &mine);
        // Never more than two; on a busy machine the first may have solved
        // every point before the second is ready, so fewer is no fault.
        EXPECT_LE(most, 2u) << "point solvers running side by side";
        EXPECT_GE(most, 1u) << "the points were solved by point solvers";
        const auto& list = *parallel.Doc().ResValues;
        ASSERT_EQ(list.AllCount(), 5);
        for (long r = 1; r <= 4; ++r)
            EXPECT_NEAR(list.Item(r)->Item(1L)->Value(1),
                        serial.Doc().ResValues->Item(r)->Item(1L)->Value(1), 1e-6);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof mine, &mine), 0);
    EXPECT_EQ(CoaxRunningChildren(), before);
}

// A rehearsal drives a Calvex through the shipped coaxial example in a
// folder of its own and leaves nothing open and nothing behind; a folder
// that exists already is refused and left as it was. A slot rehearses
// before it says it is ready (its log tells a rehearsal that failed).
TEST_F(CoaxStudy, ARehearsalLeavesNoDocumentOpenAndNoFileBehind) {
    namespace fs = std::filesystem;
    ComPtr<IDispatch> app;
    std::string error;
    ASSERT_TRUE(SUCCEEDED(ComClient::CreateObject("Calvora.Application", app.Receive(), &error)))
        << error;
    const auto count = [&](const char* documents) {
        const auto collection = ComClient::LateGet(app.Get(), documents);
        if (!collection.Ok() || collection.value.vt != VT_DISPATCH) return -1L;
        Variant n = ComClient::LateGet(collection.value.pdispVal, "Count").value;
        return SUCCEEDED(VariantChangeType(&n, &n, 0, VT_I4)) ? static_cast<long>(n.lVal) : -1L;
    };
    struct Row {
        const char* name;
        bool folderExists;
        bool rehearsed;
    } rows[] = {
        {"a new folder", false, true},
        {"a folder that exists", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = dir.Path() / "rehearsal";
        if (row.folderExists) {
            fs::create_directory(folder);
            std::ofstream(folder / "keep.txt") << "kept";
        }
        std::string why;
        EXPECT_EQ(Atelion::RehearseCalvex(app.Get(), folder.string(), &why), row.rehearsed) << why;
        EXPECT_EQ(why.empty(), row.rehearsed) << why;
        EXPECT_EQ(count("Problems"), 0);
        EXPECT_EQ(count("Models"), 0);
        if (row.folderExists) {
            std::ifstream kept(folder / "keep.txt");
            std::string text;
            kept >> text;
            EXPECT_EQ(text, "kept");
            fs::remove_all(folder);
        } else {
            EXPECT_FALSE(fs::exists(folder)) << "the rehearsal's copy is removed";
        }
    }
    app = nullptr;

    // The slots' rehearsals: only where points at once run in slots.
    if (const std::string why = CoaxNoPointSolversWhy(); !why.empty()) GTEST_SKIP() << why;
    const test_support::TempDir temp;
    Set("TMPDIR", temp.Path().string());
    Atelion::StudyController parallel(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(parallel.RegisterNew(library, CALVORA_REGSVR, false, true));
    parallel.SetPointSolver(CALVORA_ATELPOINT);
    parallel.SetPointsAtOnce(2);
    parallel.NewSession2("Coax");
    ASSERT_EQ(parallel.StartSlotsForSweep(), 2);
    ASSERT_EQ(parallel.WaitForSlots(), 2);
    int slots = 0;
    for (const auto& e : fs::recursive_directory_iterator(temp.Path())) {
        if (e.path().filename() != "log.txt") continue;
        ++slots;
        std::ifstream log(e.path());
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_EQ(text.str().find("rehearsal"), std::string::npos) << text.str();
        EXPECT_FALSE(fs::exists(e.path().parent_path() / "rehearsal"));
        // The slot's Calvex (reached through the slot's runtime folder)
        // works out of sight: the study's Show CV stays true of it.
        const fs::path run = e.path().parent_path() / "run";
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        {
            ComPtr<IDispatch> worker;
            std::string why;
            EXPECT_TRUE(
                SUCCEEDED(ComClient::CreateObject("Calvora.Application", worker.Receive(), &why)))
                << why;
            const auto main = ComClient::LateGet(worker.Get(), "MainWindow");
            ASSERT_TRUE(main.Ok() && main.value.vt == VT_DISPATCH) << main.error;
            const Variant visible = ComClient::LateGet(main.value.pdispVal, "Visible").value;
            EXPECT_EQ(visible.vt, VT_BOOL);
            EXPECT_EQ(visible.boolVal, VARIANT_FALSE) << "a worker's Calvex came up";
        }
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    }
    EXPECT_EQ(slots, 2);
    parallel.Doc().Saved = true;
    EXPECT_TRUE(parallel.ExitSession());
}

TEST_F(CoaxStudy, StopKeepsTheAppendedPointsAndLeavesNoChild) {
    if (const std::string why = CoaxNoPointSolversWhy(); !why.empty()) GTEST_SKIP() << why;
    Atelion::StudyController parallel(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(parallel.RegisterNew(library, CALVORA_REGSVR, false, true));
    parallel.SetPointSolver(CALVORA_ATELPOINT);
    parallel.SetPointsAtOnce(2);
    parallel.onPointAppended = [&] { parallel.StopPressed(); };
    SweepInnerRadius(parallel);
    // However quickly the other points were solved, none is appended after
    // the Stop pressed at the first.
    EXPECT_EQ(parallel.Doc().ResValues->AllCount(), 1);
    EXPECT_FALSE(parallel.Solving());
    EXPECT_TRUE(CoaxRunningChildren().empty()) << "Stop ends every point solver and its Calvex";
    // Solve again goes on after the kept points.
    parallel.onPointAppended = nullptr;
    parallel.Solve();
    EXPECT_EQ(parallel.Doc().ResValues->AllCount(), 5);
}

// The capacitance per metre (pF/m) between conductors of radii a and b.
double CoaxCapacitance(double a, double b) {
    return 2 * M_PI * 8.854187817e-12 / std::log(b / a) * 1e12;
}

std::string CoaxReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string CoaxReplaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

void CoaxClick(CWnd& wnd) {
    CRect r;
    wnd.GetClientRect(&r);
    InputSim::Click(&wnd, r.CenterPoint());
    WinApp::PumpUntilIdle();
}

// The text of a column heading of the result table.
std::string CoaxHeading(Atelion::frmMain& form, int column) {
    char text[256] = {};
    LVCOLUMN info;
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = sizeof text;
    return form.lvResult.GetColumn(column, &info) ? std::string(text) : std::string("<none>");
}

void CoaxClickTab(Atelion::frmMain& form, int tab) {
    RECT r{};
    form.TabDlg.SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(tab),
                            reinterpret_cast<LPARAM>(&r));
    InputSim::Click(&form.TabDlg, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    WinApp::PumpUntilIdle();
}

// A saved session opens as it was saved, in a program just started: from
// the command line and through the Open dialog, of the Linear and of the
// Random iterator. Nothing is asked, the iteration-type box shows the
// session's type, the stored points stay through the page changes, and
// Solve goes on after them (a stored point's mark survives: it is not
// solved again; the new points match the analytic capacitance).
TEST_F(CoaxStudy, ASavedSessionOpensAsSavedAndSolvesOnAfterItsPoints) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    {
        Atelion::StudyController registering(Atelion::ComObjectFactory(),
                                             Atelion::ComIteratorFactory());
        ASSERT_TRUE(registering.RegisterNew(library, CALVORA_REGSVR, false));
    }
    const std::string shipped =
        CoaxReadAll(std::string(CALVORA_EXAMPLES_DIR) + "/atelion/coax_sweep.aks");
    ASSERT_FALSE(shipped.empty());
    const std::string values = shipped.substr(shipped.find("[RESULT VALUES]"));
    const std::string stored3 =
        "[RESULT VALUES]\r\n4 1.7E+308 11 1.1 Newline\r\n"
        "8 1.7E+308 60.7394407405718 6.07394407405718 Newline\r\n"
        "12 1.7E+308 108.951239334951 10.8951239334951 Newline\r\n\r\n[END]\r\n";
    const std::string cut = CoaxReplaced(shipped, values, stored3);
    std::string random = CoaxReplaced(shipped, "TYPE=Linear", "TYPE=Random");
    random = CoaxReplaced(random, "TO=20", "TO=16");
    random = CoaxReplaced(random, values,
                          "[ITERATOR DATA]\r\nRandom 4 16 3 Smooth 4 16 ;10;\r\n\r\n"
                          "[RESULT VALUES]\r\n4 1.7E+308 11 1.1 Newline\r\n\r\n[END]\r\n");
    std::ofstream(dir.File("shipped.aks"), std::ios::binary) << shipped;
    std::ofstream(dir.File("cut.aks"), std::ios::binary) << cut;
    std::ofstream(dir.File("random.aks"), std::ios::binary) << random;

    enum class Route { kCommandLine, kOpenDialog };
    struct Row {
        const char* name;
        std::string file;
        Route route;
        const char* type;
        int stored;
        std::vector<double> sweep;  // the inner radii after Solve; empty: no Solve
    } rows[] = {
        {"the shipped session from the command line",
         "shipped.aks",
         Route::kCommandLine,
         "Linear",
         5,
         {}},
        {"the shipped session through Open", "shipped.aks", Route::kOpenDialog, "Linear", 5, {}},
        {"three stored points from the command line",
         "cut.aks",
         Route::kCommandLine,
         "Linear",
         3,
         {4, 8, 12, 16, 20}},
        {"three stored points through Open",
         "cut.aks",
         Route::kOpenDialog,
         "Linear",
         3,
         {4, 8, 12, 16, 20}},
        {"a Random session from the command line",
         "random.aks",
         Route::kCommandLine,
         "Random",
         1,
         {4, 10, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A program just started: a controller and its main window.
        Atelion::StudyController controller(Atelion::ComObjectFactory(),
                                            Atelion::ComIteratorFactory());
        controller.SetPointsAtOnce(1);
        Atelion::frmMain form(controller);
        ASSERT_TRUE(form.Show());
        WinApp::PumpUntilIdle();
        const std::string path = dir.File(row.file);
        {
            atelion_test::ScriptedBoxes boxes;
            if (row.route == Route::kCommandLine) {
                controller.RunFile(path);
            } else {
                CoaxClickTab(form, 3);
                CoaxClick(form.btnOpen);
                Atelion::frmOpenSession* open = form.OpenSessionDialog();
                ASSERT_NE(open, nullptr);
                SetFileDialogPresenter([&](FileDialogRequest&) { return path; });
                CoaxClick(open->btnBrowse);
                SetFileDialogPresenter(nullptr);
            }
            WinApp::PumpUntilIdle();
            ASSERT_TRUE(controller.Doc().IsOpen());
            EXPECT_EQ(form.CurrentTab(), 2);
            // The columns and the frame name their units as the session
            // opens, before anything is solved.
            EXPECT_EQ(CoaxHeading(form, 0), "Inner radius [mm]");
            EXPECT_EQ(CoaxHeading(form, 1), "Capacitance [pF/m]");
            EXPECT_EQ(form.lblUnit1[0].Caption(), "mm");
            EXPECT_EQ(form.TypeText(0), row.type);
            EXPECT_EQ(controller.Doc().ResValues->AllCount(), row.stored);
            EXPECT_TRUE(controller.Doc().Saved) << "opening changes nothing";
            // Page changes apply the pages as the file left them.
            for (int tab : {1, 0, 1, 2}) CoaxClickTab(form, tab);
            EXPECT_EQ(form.TypeText(0), row.type);
            EXPECT_EQ(controller.Doc().ResValues->AllCount(), row.stored);
            EXPECT_EQ(boxes.shown, std::vector<std::string>{}) << "nothing is asked";
        }
        if (!row.sweep.empty()) {
            atelion_test::ScriptedBoxes boxes;
            CoaxClick(form.btnSolve);
            EXPECT_EQ(boxes.shown, std::vector<std::string>{});
            const auto& doc = controller.Doc();
            const auto& list = *doc.ResValues;
            ASSERT_EQ(list.AllCount(), static_cast<long>(row.sweep.size()));
            for (std::size_t k = 0; k < row.sweep.size(); ++k) {
                const auto pt = list.Item(static_cast<long>(k + 1))->Item(1L);
                const double a = row.sweep[k];
                SCOPED_TRACE("a = " + std::to_string(a) + " mm");
                EXPECT_DOUBLE_EQ(pt->Param(0), a);
                if (k == 0) {
                    EXPECT_EQ(pt->Value(1), 11) << "a stored point is not solved again";
                } else if (a < 20) {
                    EXPECT_NEAR(pt->Value(1), CoaxCapacitance(a, 20),
                                0.005 * CoaxCapacitance(a, 20));
                } else {
                    EXPECT_EQ(pt->Value(1), AK::kNoValue);
                    EXPECT_EQ(doc.PointErrors.count(static_cast<std::int32_t>(k + 1)), 1u);
                    // Every result column of the failed point says so.
                    EXPECT_EQ(form.lvResult.SubItem(static_cast<int>(k), 1), Atelion::Text(589));
                    EXPECT_EQ(form.lvResult.SubItem(static_cast<int>(k), 2), Atelion::Text(589));
                }
            }
        }
        controller.Doc().Saved = true;
        form.onQueryUnload = nullptr;
        form.Unload();
        WinApp::PumpUntilIdle();
    }
}

}  // namespace
