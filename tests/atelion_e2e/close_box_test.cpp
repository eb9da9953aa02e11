// The program Atelion itself on a real X server (Xvfb) under a window
// manager (openbox), its main window closed by the window manager as a
// user closes it (Alt+F4, which openbox answers with WM_DELETE_WINDOW):
// the close box ends the program as Exit does. Opening the shipped session
// coax_sweep.aks (an object registered as parallel) starts no point worker;
// Solve, clicked through the X server, starts them (allowed one processor,
// Atelion solves the points in its own process, through the object's
// Calvex: that Calvex is then the worker). Then:
// - without a session, or with a solved session saved by its Save button,
//   the close box ends the program at once;
// - with a solved session not saved, it asks the unsaved-session question:
//   Cancel keeps the program running with its window shown and its workers,
//   and the next close with No ends it.
// After the end the process list holds no Atelion, no point solver and no
// Calvex of this test's registry.
//
// The test starts Xvfb and openbox of its own and runs itself again on that
// display; it ends every program it started.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "study/atelion/catalogue.h"
#include "study/atelion/usable_processors.h"
#include "tests/temp_dir.h"
#include "tests/x_desktop.h"

// A namespace of its own: the test files of this folder share unity batches.
namespace atelion_close_box {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::EnvironmentWith;
using test_support::XTool;

bool WaitFor(const std::function<bool()>& done, int seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A running process as the process list shows it.
struct Listed {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string program;  // the file it runs
};

// The processes that run (not zombies) with `registryRoot` as their
// CALVORA_REGISTRY_ROOT: Atelion, its point solvers and every Calvex they
// reached, which all inherit it.
std::vector<Listed> ProcessesOfRegistry(const std::string& registryRoot) {
    std::vector<Listed> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        bool ours = false;
        while (std::getline(environ, variable, '\0'))
            ours = ours || variable == "CALVORA_REGISTRY_ROOT=" + registryRoot;
        if (!ours) continue;
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        Listed p;
        rest >> state >> p.parent;
        if (state == 'Z') continue;
        p.pid = static_cast<pid_t>(std::stoi(name));
        std::error_code unreadable;
        p.program = fs::read_symlink(entry.path() / "exe", unreadable).filename().string();
        found.push_back(p);
    }
    return found;
}

std::string Describe(const std::vector<Listed>& list) {
    std::string text;
    for (const Listed& p : list)
        text += "\n  " + std::to_string(p.pid) + " " + p.program + " (parent " +
                std::to_string(p.parent) + ")";
    return text;
}

// The processes below `root` in the list.
std::vector<Listed> Below(const std::vector<Listed>& list, pid_t root) {
    std::vector<Listed> out;
    std::vector<pid_t> parents = {root};
    for (bool more = true; more;) {
        more = false;
        for (const Listed& p : list) {
            bool known = false;
            for (const Listed& o : out) known = known || o.pid == p.pid;
            if (known) continue;
            for (const pid_t parent : parents)
                if (p.parent == parent) {
                    out.push_back(p);
                    parents.push_back(p.pid);
                    more = true;
                    break;
                }
        }
    }
    return out;
}

int CountProgram(const std::vector<Listed>& list, const std::string& program) {
    int n = 0;
    for (const Listed& p : list) n += p.program == program;
    return n;
}

// The visible top-level windows of process `pid`.
std::vector<std::string> WindowsOf(pid_t pid) {
    std::vector<std::string> ids;
    for (const unsigned long id : test_support::VisibleWindowsOf(pid, "."))
        ids.push_back(std::to_string(id));
    return ids;
}

// Empty for a window that has gone.
std::string Title(const std::string& window) {
    std::string title;
    if (XTool({"getwindowname", window}, &title) != 0) return {};
    return title;
}

// The shown window of the program, other than its main window, whose title
// names the program (its question boxes); empty when there is none.
std::string Question(pid_t pid, const std::string& main) {
    for (const std::string& w : WindowsOf(pid))
        if (w != main && Title(w).find("Atelion") != std::string::npos) return w;
    return {};
}

// A click at a point of the window given in twips of its client area, as a
// user clicks there.
void ClickAt(const std::string& window, int xTwips, int yTwips) {
    XTool({"mousemove", "--sync", "--window", window, std::to_string(xTwips / 15),
           std::to_string(yTwips / 15), "click", "1"});
}

// Keys typed into `window` as a user types them: the window is made the
// active one first, and the keys go through the X server's input (XTEST),
// which the window manager sees too.
void TypeInto(const std::string& window, const std::string& keys) {
    XTool({"windowactivate", "--sync", window});
    XTool({"key", "--clearmodifiers", keys});
}

// The window manager's close of `window` (openbox's Alt+F4).
void CloseBox(const std::string& window) { TypeInto(window, "alt+F4"); }

enum class Start { kNoSession, kSolvedAndSaved, kSolvedUnsaved };

struct Row {
    const char* name;
    Start start;
};

class AtelionCloseBox : public ::testing::TestWithParam<Row> {};

TEST_P(AtelionCloseBox, EndsTheProgramAndItsWorkersAsExitDoes) {
    if (!test_support::OnTheTestsDisplay())
        return test_support::RunOnOwnDisplay({"QT_QPA_PLATFORM=xcb"}, std::chrono::seconds(400));
    const Row& row = GetParam();
    const test_support::TempDir dir;
    const fs::path runtime = dir.Path() / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string registry = dir.File("registry");
    const std::vector<std::string> env =
        EnvironmentWith({"CALVORA_REGISTRY_ROOT=" + registry, "XDG_RUNTIME_DIR=" + runtime.string(),
                         "HOME=" + dir.Path().string(), "XDG_DATA_HOME=" + dir.File("data"),
                         "XDG_CONFIG_HOME=" + dir.File("config"),
                         "XDG_CACHE_HOME=" + dir.File("cache"), "TMPDIR=" + runtime.string(),
                         "CALVORA_MODULE_DIR=" + std::string(CALVORA_BUILT_MODULE_DIR),
                         "CALVORA_QPA=", "QT_QPA_PLATFORM=xcb", "LC_ALL=C"});
    // Programs whose parent ends come to this process: none is lost from
    // the list, and each is reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const auto run = [&](std::vector<std::string> argv) {
        const pid_t pid = test_support::StartProgram(argv, env, dir.File("tools.txt"));
        return test_support::WaitForProgram(pid, Clock::now() + std::chrono::seconds(60));
    };
    ASSERT_EQ(run({CALVORA_CALVEX, "/Regserver"}), 0);
    ASSERT_EQ(run({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE}), 0);
    ASSERT_EQ(run({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE}), 0);
    // The object Coax, registered as parallel in Atelion's catalogue: its
    // library and work folder beside it, its class registered.
    const std::string library = dir.File("objects/Coax.so");
    fs::create_directories(dir.Path() / "objects" / "Coax_Files");
    fs::copy_file(CALVORA_COAX_MODULE, library);
    for (const char* ext : {".pbm", ".des", ".mod"})
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                      dir.File(std::string("objects/Coax_Files/coaxial") + ext));
    ASSERT_EQ(run({CALVORA_REGSVR, "/s", library}), 0);
    // The shipped session without its results: Solve has the sweep to do.
    const std::string session = dir.File("coax_sweep.aks");
    {
        std::ifstream shipped(std::string(CALVORA_EXAMPLES_DIR) + "/atelion/coax_sweep.aks",
                              std::ios::binary);
        std::stringstream text;
        text << shipped.rdbuf();
        const std::string aks = text.str();
        const std::string values = "[RESULT VALUES]";
        const std::size_t at = aks.find(values);
        ASSERT_NE(at, std::string::npos);
        std::ofstream(session, std::ios::binary)
            << aks.substr(0, at + values.size()) << "\r\n\r\n[END]\r\n";
    }
    // The catalogue entry, as the registration dialog writes it with
    // "Parallel" marked.
    ::setenv("CALVORA_REGISTRY_ROOT", registry.c_str(), 1);
    Atelion::RegItem entry;
    entry.ExpObj = "Coax";
    entry.FName = library;
    entry.Parallel = true;
    ASSERT_TRUE(entry.Save());

    // Atelion may use the processors this process may (it inherits the
    // affinity and the group): with two or more it solves the points in
    // point workers, with one in its own process through the object's
    // Calvex, which is then what the close box must end besides it.
    const bool pointWorkers = Atelion::UsableProcessors() >= 2;
    const std::string worker = pointWorkers ? "Atelpoint" : "Calvex";

    std::vector<std::string> argv = {CALVORA_ATELION};
    if (row.start != Start::kNoSession) argv.push_back(session);
    test_support::ChildProcess atelion;
    ASSERT_TRUE(atelion.Start(argv, env, dir.File("atelion.txt")));
    const pid_t pid = atelion.Pid();
    std::string main;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& w : WindowsOf(pid))
                if (Title(w).find("Parametric Atelion") != std::string::npos) main = w;
            return !main.empty();
        },
        120))
        << "Atelion showed no window";
    if (row.start != Start::kNoSession) {
        ASSERT_TRUE(
            WaitFor([&] { return Title(main).find("coax_sweep.aks") != std::string::npos; }, 60))
            << "the session did not open: " << Title(main);
        // The session is open and shown: no point worker and no Calvex of
        // one runs before Solve.
        const std::vector<Listed> opened = Below(ProcessesOfRegistry(registry), pid);
        EXPECT_EQ(CountProgram(opened, "Atelpoint"), 0) << Describe(opened);
        EXPECT_EQ(CountProgram(opened, "Calvex"), 0) << Describe(opened);
        // Solve (the Result page is shown after the open), clicked.
        ClickAt(main, 120 + 600 + 847, 120 + 4800 + 187);
        ASSERT_TRUE(WaitFor(
            [&] { return CountProgram(Below(ProcessesOfRegistry(registry), pid), worker) > 0; },
            120))
            << "Solve started no " << worker;
        const std::vector<Listed> solving = Below(ProcessesOfRegistry(registry), pid);
        EXPECT_LE(CountProgram(solving, "Atelpoint"), 5) << "five points";
    }
    if (row.start == Start::kSolvedAndSaved) {
        // The sweep ends (a close while it runs is refused as Exit is, and
        // asks nothing): then the lower Save session button saves. The
        // question is the window titled as the program; the Save button is
        // enabled again only when the sweep has ended, so it is clicked only
        // once the question has come.
        std::string box;
        ASSERT_TRUE(WaitFor(
            [&] {
                CloseBox(main);
                box = Question(pid, main);
                return !box.empty();
            },
            300))
            << "the unsaved-session question never came";
        TypeInto(box, "Escape");
        ASSERT_TRUE(WaitFor([&] { return Question(pid, main).empty(); }, 30))
            << "Cancel did not take the question away";
        const fs::file_time_type opened = fs::last_write_time(session);
        ClickAt(main, 4680 + 847, 5880 + 187);
        // Over the file it was opened from: asked first, and Yes.
        ASSERT_TRUE(WaitFor(
            [&] {
                box = Question(pid, main);
                return !box.empty();
            },
            60))
            << "Save did not ask before writing over the file";
        EXPECT_TRUE(fs::last_write_time(session) == opened) << "written before the answer";
        TypeInto(box, "y");
        ASSERT_TRUE(WaitFor([&] { return fs::last_write_time(session) != opened; }, 60))
            << "Save did not write the session";
        ASSERT_TRUE(WaitFor([&] { return Question(pid, main).empty(); }, 30));
    }
    const std::vector<Listed> before = Below(ProcessesOfRegistry(registry), pid);
    if (row.start != Start::kNoSession)
        EXPECT_GT(CountProgram(before, worker), 0) << "the workers run on after the sweep";

    if (row.start == Start::kSolvedUnsaved) {
        // The close box asks; Cancel keeps the program, its window shown
        // and its workers. On a busy machine a window of the program may
        // come and go meanwhile: the question is the one titled as the
        // program.
        std::string box;
        ASSERT_TRUE(WaitFor(
            [&] {
                CloseBox(main);
                box = Question(pid, main);
                return !box.empty();
            },
            300))
            << "the unsaved-session question never came";
        TypeInto(box, "Escape");
        ASSERT_TRUE(WaitFor([&] { return WindowsOf(pid).size() == 1; }, 30))
            << "Cancel did not take the question away";
        EXPECT_TRUE(atelion.Running()) << "Cancel ended the program";
        EXPECT_EQ(WindowsOf(pid), std::vector<std::string>{main}) << "the window is shown";
        EXPECT_GT(CountProgram(Below(ProcessesOfRegistry(registry), pid), worker), 0);
        // Closed again: No ends it without saving.
        box.clear();
        ASSERT_TRUE(WaitFor(
            [&] {
                CloseBox(main);
                box = Question(pid, main);
                return !box.empty();
            },
            60));
        TypeInto(box, "n");
    } else {
        CloseBox(main);
    }
    EXPECT_EQ(atelion.Wait(Clock::now() + std::chrono::seconds(60)), 0)
        << "Atelion did not end after its close box";
    // Nothing of it runs on: no Atelion, no point solver, no Calvex of a
    // worker (one left without its client ends by itself).
    std::vector<Listed> left;
    EXPECT_TRUE(WaitFor(
        [&] {
            left = ProcessesOfRegistry(registry);
            return left.empty();
        },
        60))
        << "left running:" << Describe(left);
    for (const Listed& p : ProcessesOfRegistry(registry)) ::kill(p.pid, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AtelionCloseBox,
    ::testing::Values(Row{"no_session", Start::kNoSession},
                      Row{"solved_and_saved", Start::kSolvedAndSaved},
                      Row{"solved_unsaved_cancel_then_no", Start::kSolvedUnsaved}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace atelion_close_box
