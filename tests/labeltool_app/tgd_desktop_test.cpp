// TGD started as a user starts it, on a real X server (Xvfb) under a window
// manager (openbox) and without one: its frame, title bar included, opens
// inside the screen, with no profile that places it. Where the frame stands
// is read from outside, as the desktop reports it: the window xdotool finds
// by TGD's title ("Calvora Tagdrift"), its place (xwininfo) and the decoration the window manager
// put around it (_NET_FRAME_EXTENTS, xprop). A window manager frames a
// window only after it appeared, so the test waits for the frame and then
// for TGD's window to stand inside the screen, with a generous deadline.
//
// TGD beside the Calvex it starts, under openbox: through Get Results, Do
// Optimization and a start on an installed (read-only) analysis, TGD keeps
// the keyboard and stays above Calvex, Calvex opens beside it where the
// screen has room, and the message that TGD works on the user's copy of the
// base problem is shown in a box over TGD's window.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/engine/step_records.h"
#include "tests/temp_dir.h"
#include "tests/x_desktop.h"

namespace {

namespace fs = std::filesystem;

// Programs on PATH and the processes the test starts: tests/x_desktop.h.
using test_support::FindOnPath;
using Child = test_support::ChildProcess;

// What `words` prints (standard output), run to its end with `env`.
std::string Output(const std::vector<std::string>& words, const std::vector<std::string>& env,
                   const fs::path& scratch) {
    const fs::path out = scratch / "output.txt";
    std::error_code ec;
    fs::remove(out, ec);
    {
        Child child;
        std::vector<std::string> w = words;
        if (!child.Start(w, env, out.string())) return {};
        for (int look = 0; look < 3000 && child.Running(); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The integer after `label` in `text`, or none.
std::optional<long> NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

struct Frame {
    long left = 0, top = 0, right = 0, bottom = 0;  // the frame, decoration included
    long titleHeight = 0;                           // decoration above the client area
};

std::string Describe(const Frame& f) {
    return "frame " + std::to_string(f.left) + "," + std::to_string(f.top) + " - " +
           std::to_string(f.right) + "," + std::to_string(f.bottom) + ", decoration above " +
           std::to_string(f.titleHeight);
}

struct Row {
    const char* name;
    bool windowManager;
    int width, height;  // the screen
};

class TgdDesktopTest : public ::testing::TestWithParam<Row> {};

TEST_P(TgdDesktopTest, TheFrameOpensInsideTheScreen) {
    const Row& row = GetParam();
    const std::string xvfb = FindOnPath("Xvfb"), openbox = FindOnPath("openbox"),
                      xdotool = FindOnPath("xdotool"), xwininfo = FindOnPath("xwininfo"),
                      xprop = FindOnPath("xprop");
    ASSERT_TRUE(!xvfb.empty() && !openbox.empty() && !xdotool.empty() && !xwininfo.empty() &&
                !xprop.empty())
        << "not available on this machine: Xvfb, openbox, xdotool, xwininfo and xprop are "
           "needed (packages xvfb, openbox, xdotool, x11-utils; scripts/setup installs them)";

    const test_support::TempDir dir;
    const fs::path home = dir.Path() / "home", runtime = dir.Path() / "run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string log = (dir.Path() / "log.txt").string();

    // The server picks a free display and writes its number down the pipe.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::vector<std::string> bare = {"PATH=" + std::string(std::getenv("PATH")),
                                           "HOME=" + home.string(),
                                           "XDG_RUNTIME_DIR=" + runtime.string()};
    Child server;
    ASSERT_TRUE(server.Start({xvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                              std::to_string(row.width) + "x" + std::to_string(row.height) + "x24"},
                             bare, log, pipeFds[1]));
    ::close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    std::vector<std::string> env = bare;
    env.push_back("DISPLAY=:" + number);

    Child manager;
    if (row.windowManager) {
        ASSERT_TRUE(manager.Start({openbox}, env, log));
        // openbox has taken the screen once it names itself on the root.
        bool managing = false;
        for (int look = 0; look < 600 && !managing; ++look) {
            managing = Output({xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}, env, dir.Path())
                           .find("window id") != std::string::npos;
            if (!managing) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(managing) << "openbox did not start";
    }

    std::vector<std::string> tgdEnv = env;
    tgdEnv.push_back("CALVORA_REGISTRY_ROOT=" + (dir.Path() / "registry").string());
    tgdEnv.push_back("QT_QPA_PLATFORM=xcb");
    Child tgd;
    ASSERT_TRUE(tgd.Start({CALVORA_TGD, "/TS"}, tgdEnv, log));

    // TGD's main window, by its title.
    std::string window;
    for (int look = 0; look < 1200 && window.empty(); ++look) {
        std::stringstream found(
            Output({xdotool, "search", "--onlyvisible", "--name", "Tagdrift"}, env, dir.Path()));
        std::getline(found, window);
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window.empty()) << "TGD's window did not appear";

    // The frame as the desktop has it; under a window manager only once it
    // has framed the window. TGD may move its window once it knows the
    // frame: the place is read until it is inside or the deadline passes.
    Frame frame;
    bool inside = false;
    for (int look = 0; look < 600 && !inside; ++look) {
        const std::string place = Output({xwininfo, "-id", window}, env, dir.Path());
        const std::string extents =
            Output({xprop, "-id", window, "_NET_FRAME_EXTENTS"}, env, dir.Path());
        const auto x = NumberAfter(place, "Absolute upper-left X:");
        const auto y = NumberAfter(place, "Absolute upper-left Y:");
        const auto w = NumberAfter(place, "Width:");
        const auto h = NumberAfter(place, "Height:");
        long margins[4] = {0, 0, 0, 0};  // left, right, top, bottom
        const std::size_t equals = extents.find(" = ");
        const bool framed = equals != std::string::npos;
        if (framed)
            std::sscanf(extents.c_str() + equals + 3, "%ld, %ld, %ld, %ld", &margins[0],
                        &margins[1], &margins[2], &margins[3]);
        if (x && y && w && h && (framed || !row.windowManager)) {
            frame.left = *x - margins[0];
            frame.top = *y - margins[2];
            frame.right = *x + *w + margins[1];
            frame.bottom = *y + *h + margins[3];
            frame.titleHeight = margins[2];
            inside = frame.left >= 0 && frame.top >= 0 && frame.right <= row.width &&
                     frame.bottom <= row.height;
        }
        if (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(inside) << Describe(frame) << " on a screen of " << row.width << " x "
                        << row.height;
    if (row.windowManager) EXPECT_GT(frame.titleHeight, 0) << "openbox framed no title bar";
    tgd.End();
    manager.End();
    server.End();
}

INSTANTIATE_TEST_SUITE_P(UnderAWindowManagerAndWithout, TgdDesktopTest,
                         ::testing::Values(Row{"openbox_1600x1000", true, 1600, 1000},
                                           Row{"openbox_900x600", true, 900, 600},
                                           Row{"no_window_manager_1600x1000", false, 1600, 1000}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// TGD beside the Calvex it starts.

// An X server with openbox of the test's own, on a screen of width x height.
class Desktop {
  public:
    // When many servers start at once (tests side by side, other sessions
    // sharing the temporary folder and its display locks), openbox now and
    // then never comes up on the display its server named: that server is
    // ended and another started, a few times.
    Desktop(const fs::path& scratch, int width, int height) : m_scratch(scratch) {
        for (int attempt = 1; attempt <= 5; ++attempt) {
            if (!Start(scratch, width, height) || m_ready) break;
            m_manager.End();
            m_server.End();
        }
    }
    ~Desktop() {
        m_manager.End();
        m_server.End();
    }

    bool Ready() const { return m_ready; }
    const std::vector<std::string>& Env() const { return m_env; }
    const std::string& Log() const { return m_log; }

    // What xdotool (or another X tool) prints.
    std::string Tool(std::vector<std::string> words) const {
        words.insert(words.begin(), m_xdotool);
        return Output(words, m_env, m_scratch);
    }
    // The mapped windows whose title matches `pattern`, as xdotool lists them
    // (a window that goes while it looks makes it say so: not an id).
    std::vector<std::string> Windows(const std::string& pattern) const {
        std::vector<std::string> ids;
        std::stringstream found(Tool({"search", "--onlyvisible", "--name", pattern}));
        for (std::string id; std::getline(found, id);)
            if (IsId(id)) ids.push_back(id);
        return ids;
    }
    // The active window's id (decimal), or empty.
    std::string Active() const {
        std::stringstream found(Tool({"getactivewindow"}));
        for (std::string id; std::getline(found, id);)
            if (IsId(id)) return id;
        return {};
    }
    // Whose transient window `id` is (decimal), or empty.
    std::string TransientFor(const std::string& id) const {
        const std::string text = Output({m_xprop, "-id", id, "WM_TRANSIENT_FOR"}, m_env, m_scratch);
        const std::size_t hash = text.find("# ");
        if (hash == std::string::npos) return {};
        return std::to_string(std::strtol(text.c_str() + hash + 2, nullptr, 16));
    }
    // The frame of window `id`, decoration included.
    Frame FrameOf(const std::string& id) const {
        const std::string place = Output({m_xwininfo, "-id", id}, m_env, m_scratch);
        const std::string extents =
            Output({m_xprop, "-id", id, "_NET_FRAME_EXTENTS"}, m_env, m_scratch);
        long margins[4] = {0, 0, 0, 0};
        const std::size_t equals = extents.find(" = ");
        if (equals != std::string::npos)
            std::sscanf(extents.c_str() + equals + 3, "%ld, %ld, %ld, %ld", &margins[0],
                        &margins[1], &margins[2], &margins[3]);
        Frame f;
        const long x = NumberAfter(place, "Absolute upper-left X:").value_or(0);
        const long y = NumberAfter(place, "Absolute upper-left Y:").value_or(0);
        f.left = x - margins[0];
        f.top = y - margins[2];
        f.right = x + NumberAfter(place, "Width:").value_or(0) + margins[1];
        f.bottom = y + NumberAfter(place, "Height:").value_or(0) + margins[3];
        f.titleHeight = margins[2];
        return f;
    }
    // The managed windows from the bottom of the stack to its top (decimal).
    std::vector<std::string> Stacking() const {
        const std::string text =
            Output({m_xprop, "-root", "_NET_CLIENT_LIST_STACKING"}, m_env, m_scratch);
        std::vector<std::string> ids;
        const std::size_t hash = text.find("# ");
        if (hash == std::string::npos) return ids;
        std::stringstream list(text.substr(hash + 2));
        for (std::string word; std::getline(list, word, ',');)
            ids.push_back(std::to_string(std::strtol(word.c_str(), nullptr, 16)));
        return ids;
    }

  private:
    // False when there is nothing to try again: a program is missing.
    bool Start(const fs::path& scratch, int width, int height) {
        m_xdotool = FindOnPath("xdotool");
        m_xwininfo = FindOnPath("xwininfo");
        m_xprop = FindOnPath("xprop");
        const std::string xvfb = FindOnPath("Xvfb"), openbox = FindOnPath("openbox");
        if (xvfb.empty() || openbox.empty() || m_xdotool.empty() || m_xwininfo.empty() ||
            m_xprop.empty())
            return false;
        const fs::path home = scratch / "home", runtime = scratch / "run";
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        m_log = (scratch / "log.txt").string();
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        m_env = {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + home.string(),
                 "XDG_RUNTIME_DIR=" + runtime.string()};
        const bool started =
            m_server.Start({xvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                            std::to_string(width) + "x" + std::to_string(height) + "x24"},
                           m_env, m_log, pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (started && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (number.empty()) return true;
        m_env.push_back("DISPLAY=:" + number);
        if (!m_manager.Start({openbox}, m_env, m_log)) return true;
        // Looked for until openbox has ended (it could not open the display),
        // 600 times at most.
        for (int look = 0; look < 600 && m_manager.Running(); ++look) {
            if (Output({m_xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}, m_env, scratch)
                    .find("window id") != std::string::npos) {
                m_ready = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    static bool IsId(const std::string& word) {
        return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
    }

    fs::path m_scratch;
    std::string m_xdotool, m_xwininfo, m_xprop, m_log;
    std::vector<std::string> m_env;
    Child m_server, m_manager;
    bool m_ready = false;
};

bool Overlap(const Frame& a, const Frame& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The processes this one adopted (it reaps its orphaned descendants) that
// run `program`.
std::vector<pid_t> AdoptedRunning(const std::string& program) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        if (parent != ::getpid() || state == 'Z') continue;
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == fs::path(program))
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

enum class TgdRun { kGetResults, kDoOptimization, kReadOnlyStart };

struct BesideRow {
    const char* name;
    TgdRun run;
    int width, height;
    bool roomBeside;  // the screen holds both windows side by side
};

class TgdBesideCalvexTest : public ::testing::TestWithParam<BesideRow> {};

TEST_P(TgdBesideCalvexTest, TgdKeepsTheKeysAndCalvexStaysBesideIt) {
    const BesideRow& row = GetParam();
    // Calvex, started by TGD, is adopted here when TGD ends, and ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const test_support::TempDir dir;
    Desktop desktop(dir.Path(), row.width, row.height);
    ASSERT_TRUE(desktop.Ready())
        << "not available on this machine: Xvfb, openbox, xdotool, xwininfo and xprop are "
           "needed (packages xvfb, openbox, xdotool, x11-utils; scripts/setup installs them)";
    std::vector<std::string> env = desktop.Env();
    env.push_back("CALVORA_REGISTRY_ROOT=" + (dir.Path() / "registry").string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    const char* modules = std::getenv("CALVORA_MODULE_DIR");
    env.push_back("CALVORA_MODULE_DIR=" +
                  std::string(modules != nullptr ? modules : CALVORA_BUILT_MODULE_DIR));
    for (const char* program : {CALVORA_CALVEX, CALVORA_TGD}) {
        Child registering;
        ASSERT_TRUE(registering.Start(
            {program, std::string(program) == CALVORA_CALVEX ? "/Regserver" : "/Register"}, env,
            desktop.Log()));
        for (int look = 0; look < 3000 && registering.Running(); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The parallel plate labelled at P with its optimisation, beside a
    // serial analysis of one step (the dielectric's permittivity +10 %).
    const fs::path folder = dir.Path() / "plate";
    fs::create_directories(folder);
    for (const char* file : {"plate_permittivity.kva", "parallel_plate.pbm", "parallel_plate.mod",
                             "parallel_plate.des"})
        fs::copy_file(fs::path(CALVORA_EXAMPLES_DIR) / "tgd" / file, folder / file);
    std::string analysis = (folder / "plate_permittivity.kva").string();
    if (row.run == TgdRun::kGetResults) {
        COPDoc optimisation;
        optimisation.m_bAutoDelete = false;
        ASSERT_TRUE(optimisation.OnOpenDocument(analysis));
        ASSERT_FALSE(optimisation.m_variations.empty());
        CSADoc serial;
        serial.m_bAutoDelete = false;
        ASSERT_TRUE(serial.OnNewDocument());
        serial.m_problems.clear();
        serial.m_strBaseProblem = optimisation.m_strBaseProblem;
        serial.EnsureWorkingFolder();
        serial.AddBaseProblemRecord();
        serial.m_values = optimisation.m_values;
        CLAction action;
        action.m_nKind = 1;
        action.m_nPropertyCode = optimisation.m_variations[0].m_nPropertyCode;
        action.m_nOperation = kIncreaseByPercent;
        action.m_dValue = 10;
        action.m_labels = optimisation.m_variations[0].m_labels;
        action.UpdateText();
        CLStep step;
        step.m_nRepeat = 1;
        step.m_actions = {action};
        serial.m_steps = {step};
        analysis = (folder / "plate_step.tgd").string();
        ASSERT_TRUE(serial.OnSaveDocument(analysis));
    }
    if (row.run == TgdRun::kReadOnlyStart) {
        // As installed: nothing in the folder may be written, and its
        // working folder cannot be made there (a file holds the name; the
        // test may run as root, who writes anywhere).
        std::ofstream(folder / "parallel_plate_TGD_Files") << "not a folder";
        for (const auto& entry : fs::directory_iterator(folder))
            fs::permissions(entry.path(),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }

    // Polls `done` every 50 ms until it holds or about `seconds` pass.
    const auto waitFor = [](const std::function<bool()>& done, int seconds) {
        for (int look = 0; look < seconds * 20; ++look) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    };
    Child tgd;
    // However the test ends: TGD is ended at once (its analysis has changes
    // nobody is to be asked about); Calvex, whose client has gone, ends by
    // itself, or is ended.
    struct EndPrograms {
        Child& tgd;
        std::function<bool(const std::function<bool()>&, int)> waitFor;
        ~EndPrograms() {
            tgd.Kill();
            waitFor([] { return AdoptedRunning(CALVORA_CALVEX).empty(); }, 20);
            for (pid_t calvex : AdoptedRunning(CALVORA_CALVEX)) {
                ::kill(calvex, SIGKILL);
                ::waitpid(calvex, nullptr, 0);
            }
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        }
    } endPrograms{tgd, waitFor};
    ASSERT_TRUE(tgd.Start({CALVORA_TGD, analysis}, env, desktop.Log()));
    // TGD's main window: the first of its title that is nobody's transient.
    std::string main;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const std::string& id : desktop.Windows("Tagdrift"))
                if (desktop.TransientFor(id).empty()) main = id;
            return !main.empty();
        },
        60))
        << "TGD's window did not appear";
    std::vector<std::string> calvexes;
    const auto calvexShown = [&] {
        calvexes = desktop.Windows("^Calvex");
        return !calvexes.empty();
    };

    if (row.run == TgdRun::kReadOnlyStart) {
        // The message comes in a box over TGD's window, with Calvex beside.
        std::string box;
        ASSERT_TRUE(waitFor(
            [&] {
                for (const std::string& id : desktop.Windows("Tagdrift"))
                    if (desktop.TransientFor(id) == main) box = id;
                return !box.empty();
            },
            60))
            << "no box over TGD's window";
        ASSERT_TRUE(waitFor(calvexShown, 10)) << "Calvex was not shown";
        EXPECT_TRUE(waitFor([&] { return desktop.Active() == box; }, 10))
            << "the box has the keys, not " << desktop.Active();
        // Enter takes the message away; TGD has the keys again.
        desktop.Tool({"key", "--window", box, "Return"});
        EXPECT_TRUE(waitFor([&] { return desktop.Windows("Tagdrift").size() == 1; }, 10))
            << "Enter closed the box";
    } else {
        EXPECT_TRUE(waitFor([&] { return desktop.Active() == main; }, 20))
            << "TGD never had the keys";
        // The run's button by its mnemonic, as a user presses it.
        desktop.Tool(
            {"key", "--clearmodifiers", row.run == TgdRun::kGetResults ? "alt+r" : "alt+d"});
        // The run: Calvex is shown and solves the generated problems, whose
        // results come into the working folder, while TGD's progress window
        // is up (it may come and go between two looks: a run of the plate is
        // short); meanwhile TGD keeps the keys.
        const fs::path working = folder / "parallel_plate_TGD_Files";
        const auto solvedOne = [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(working, ec))
                if (entry.path().extension() == ".res") return true;
            return false;
        };
        const std::string progress =
            "^(Generating Problems|Solving All Problems|Generating and Solving Problems)$";
        // Seen active during the run: TGD's windows, or another's.
        std::vector<std::string> othersActive;
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string active = desktop.Active();
                if (!active.empty() && active != main && desktop.TransientFor(active) != main)
                    othersActive.push_back(active);
                return solvedOne() && desktop.Windows(progress).empty();
            },
            240))
            << "the run did not end";
        EXPECT_TRUE(othersActive.empty())
            << "another program's window took the keys during the run: "
            << ::testing::PrintToString(othersActive);
        // Calvex's frame may reach the window manager's list a little after
        // the run is seen to end on a busy machine.
        ASSERT_TRUE(waitFor(calvexShown, 20)) << "Calvex was not shown";
        EXPECT_TRUE(waitFor([&] { return desktop.Active() == main; }, 5))
            << "after the run the keys are with " << desktop.Active() << ", not TGD (" << main
            << ")";
    }
    // Calvex beside TGD (where the screen has room), and below it.
    const Frame tgdFrame = desktop.FrameOf(main);
    ASSERT_EQ(calvexes.size(), 1u) << [&] {
        std::string shown;
        for (const std::string& id : calvexes)
            shown += "\n" + id + " \"" + desktop.Tool({"getwindowname", id}) + "\" over " +
                     desktop.TransientFor(id);
        return shown;
    }();
    const Frame calvexFrame = desktop.FrameOf(calvexes.front());
    if (row.roomBeside)
        EXPECT_FALSE(Overlap(tgdFrame, calvexFrame))
            << "Calvex's " << Describe(calvexFrame) << " covers TGD's " << Describe(tgdFrame);
    const std::vector<std::string> stack = desktop.Stacking();
    const auto place = [&](const std::string& id) {
        return std::find(stack.begin(), stack.end(), id) - stack.begin();
    };
    EXPECT_GT(place(main), place(calvexes.front())) << "TGD stays above Calvex";
}

INSTANTIATE_TEST_SUITE_P(
    UnderOpenbox, TgdBesideCalvexTest,
    ::testing::Values(
        BesideRow{"get_results_1600x1000", TgdRun::kGetResults, 1600, 1000, true},
        BesideRow{"get_results_900x600", TgdRun::kGetResults, 900, 600, false},
        BesideRow{"do_optimization_1600x1000", TgdRun::kDoOptimization, 1600, 1000, true},
        BesideRow{"read_only_start_1600x1000", TgdRun::kReadOnlyStart, 1600, 1000, true},
        BesideRow{"read_only_start_900x600", TgdRun::kReadOnlyStart, 900, 600, false}),
    [](const ::testing::TestParamInfo<BesideRow>& info) { return std::string(info.param.name); });

}  // namespace
