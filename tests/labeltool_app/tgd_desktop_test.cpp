// TGD started as a user starts it, on a real X server (Xvfb) under a window
// manager (openbox) and without one: its frame, title bar included, opens
// inside the screen, with no profile that places it. Where the frame stands
// is read from outside, as the desktop reports it: the window xdotool finds
// by TGD's title ("Calvora Tagdrift"), its place (xwininfo) and the decoration the window manager
// put around it (_NET_FRAME_EXTENTS, xprop). A window manager frames a
// window only after it appeared, so the test waits for the frame and then
// for TGD's window to stand inside the screen, with a generous deadline.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The program `name` as found on PATH, or empty.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// A process this test started, ended and reaped when it goes.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { End(); }

    // Starts `words` with `env` (its whole environment); standard output
    // and error go to `out` (appended). `keepFd` stays open in the child.
    bool Start(const std::vector<std::string>& words, const std::vector<std::string>& env,
               const std::string& out, int keepFd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The descriptor the server writes its display to (-displayfd).
        if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        std::vector<char*> argv, envp;
        std::vector<std::string> w = words, e = env;
        for (std::string& s : w) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : e) envp.push_back(s.data());
        envp.push_back(nullptr);
        const int failed =
            ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) m_pid = -1;
        return m_pid > 0;
    }
    // SIGTERM, then SIGKILL if it has not ended within 10 s; reaped.
    void End() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        for (int look = 0; look < 1000; ++look) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // False once it has ended (it is reaped then).
    bool Running() {
        if (m_pid <= 0) return false;
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
        m_pid = -1;
        return false;
    }

  private:
    pid_t m_pid = -1;
};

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
    const std::string xvfb = OnPath("Xvfb"), openbox = OnPath("openbox"),
                      xdotool = OnPath("xdotool"), xwininfo = OnPath("xwininfo"),
                      xprop = OnPath("xprop");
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

}  // namespace
