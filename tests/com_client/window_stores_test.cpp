// A client's Calvex shown on a real X server (Xvfb with openbox, 1600x1000)
// with hundreds of document windows of one model. Each self-drawn window
// draws into a picture of its whole size (some 5 MB for a maximised one),
// and only the windows on view may hold theirs: whichever way the program
// comes back on the screen (its main window hidden and shown, minimised and
// restored, maximised and restored; the windows all maximised one over
// another; the minimised windows restored and cascaded, where each lies
// under a later one of its very place and size; the program made the
// user's, hidden by a client and shown by the user's second start of
// Calvex), the process holds about what it held before and never held much
// more meanwhile, where every window taking its picture again took a
// gigabyte. The main window shows what it showed before, pixel for pixel:
// the windows on view are painted anew.
//
// The test starts Xvfb and openbox of its own, runs itself again on that
// display, reads the resident memory of the Calvex the client library
// started, and ends every program it started.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "tests/temp_dir.h"
#include "tests/user_session.h"
#include "tests/x_desktop.h"

namespace window_stores {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ComClient::LateCall;
using ComClient::LateCallResult;
using ComClient::LateGet;
using ComClient::LatePut;

// Windows of one model; the first is the one on view.
constexpr int kWindows = 200;
// What the process may hold beyond what it held with the windows open and
// all but the first minimised: the windows on view (a cascade shows a
// dozen of its windows) and what the toolkit keeps meanwhile. Every window
// holding its picture again is some 1,000 MB.
constexpr std::int64_t kBoundMb = 128;
// Window states as the object model numbers them.
constexpr std::int32_t kMinimised = 0;
constexpr std::int32_t kMaximised = 1;
constexpr std::int32_t kNormal = 2;

// Waits for `done`, looking again every 20 ms, until `seconds` pass.
bool WaitUntil(const std::function<bool()>& done, int seconds = 120) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ComPtr<IDispatch> ObjectOf(const LateCallResult& r) {
    EXPECT_TRUE(r.Ok()) << r.error;
    if (!r.Ok() || r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr) return {};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

void PutState(IDispatch* window, std::int32_t state) {
    const LateCallResult r = LatePut(window, "WindowState", Variant(state));
    EXPECT_TRUE(r.Ok()) << r.error;
}

void PutVisible(IDispatch* window, bool visible) {
    const LateCallResult r = LatePut(window, "Visible", Variant(visible));
    EXPECT_TRUE(r.Ok()) << r.error;
}

// The process's resident memory in MB: now (VmRSS), or the most it ever
// held (VmHWM); -1 when unread.
std::int64_t ResidentMb(pid_t pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) / 1024;
    return -1;
}

// From now on the process's most held (VmHWM) counts anew.
bool ForgetThePeak(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// What the X server shows of a window (xwd): the dump's pixels; empty when
// it cannot be read.
std::vector<unsigned char> Picture(unsigned long window, const test_support::TempDir& scratch) {
    const std::string file = scratch.File("window.xwd");
    if (test_support::RunProgram({test_support::FindOnPath("xwd"), "-id", std::to_string(window),
                                  "-silent", "-out", file}) != 0)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 100) return {};
    // The header (its size first, big-endian) and the colour map go: what
    // is left are the pixels.
    const std::size_t header = std::size_t{bytes[0]} << 24 | std::size_t{bytes[1]} << 16 |
                               std::size_t{bytes[2]} << 8 | std::size_t{bytes[3]};
    const std::size_t colours = std::size_t{bytes[76]} << 24 | std::size_t{bytes[77]} << 16 |
                                std::size_t{bytes[78]} << 8 | std::size_t{bytes[79]};
    const std::size_t start = header + colours * 12;
    if (start >= bytes.size()) return {};
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return bytes;
}

// How many bytes of two pictures differ (all of them when the sizes do).
std::size_t Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

class WindowStores : public ::testing::Test {
  protected:
    void TearDown() override {
        m_windows.clear();
        if (m_model)
            LateCall(m_model.Get(), "Close", DISPATCH_METHOD, {Variant(false), Variant("")});
        m_model.Reset();
        m_main.Reset();
        if (m_app) LateCall(m_app.Get(), "Quit", DISPATCH_METHOD);
        m_app.Reset();
        ComClient::DisconnectAll();
        // The server ends after its last client; it is this process's to
        // reap (the session makes this process the reaper).
        if (m_server > 0) {
            const bool ended = WaitUntil([&] {
                return ::waitpid(m_server, nullptr, WNOHANG) == m_server ||
                       ::kill(m_server, 0) != 0;
            });
            EXPECT_TRUE(ended) << "Calvex did not end after its client let go";
            if (!ended) {
                ::kill(m_server, SIGKILL);
                ::waitpid(m_server, nullptr, 0);
            }
        }
        m_session.reset();
    }

    // Waits until the X server shows the program's main window and the
    // window stays as it is from one look to the next (the program has
    // painted what it shows); that picture of the window (where it lies on
    // the screen aside).
    std::vector<unsigned char> SettledPicture() {
        std::vector<unsigned long> shown;
        EXPECT_TRUE(WaitUntil([&] {
            shown = test_support::VisibleWindowsOf(m_server, "Calvex");
            return shown.size() == 1;
        })) << "the main window is not on the screen";
        if (shown.size() != 1) return {};
        std::vector<unsigned char> last = Picture(shown.front(), m_dir), now;
        EXPECT_TRUE(WaitUntil([&] {
            now = Picture(shown.front(), m_dir);
            const bool same = !now.empty() && now == last;
            last = now;
            return same;
        })) << "the window did not settle";
        return now;
    }

    test_support::TempDir m_dir;
    std::optional<test_support::PrivateUserSession> m_session;
    ComPtr<IDispatch> m_app;
    ComPtr<IDispatch> m_main;
    ComPtr<IDispatch> m_model;
    std::vector<ComPtr<IDispatch>> m_windows;
    pid_t m_server = -1;
};

TEST_F(WindowStores, OnlyTheWindowsOnViewHoldTheirPicturesWhicheverWayTheProgramShowsAgain) {
    if (!test_support::OnTheTestsDisplay())
        return test_support::RunOnOwnDisplay({}, std::chrono::seconds(900));
    ASSERT_FALSE(test_support::FindOnPath("xwd").empty()) << "xwd (scripts/setup installs it)";
    m_session.emplace(m_dir, std::string(CALVORA_FIXTURES_DIR) + "/../../help",
                      CALVORA_BUILT_MODULE_DIR);
    ASSERT_EQ(test_support::RunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
    const fs::path folder = m_dir.Path() / "model";
    fs::create_directories(folder);
    for (const char* ext : {".pbm", ".mod"})
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/parallel_plate/parallel_plate" + ext,
                      folder / (std::string("parallel_plate") + ext));

    std::string why;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &why), S_OK) << why;
    const LateCallResult pid = LateGet(m_app.Get(), "Reserved20");
    ASSERT_TRUE(pid.Ok() && pid.value.vt == VT_I4) << pid.error;
    m_server = pid.value.lVal;
    m_main = ObjectOf(LateGet(m_app.Get(), "MainWindow"));
    ASSERT_TRUE(m_main);
    PutVisible(m_main.Get(), true);
    // The main window filling the screen as a user lays it out (the window
    // manager keeps its frame on the screen).
    const auto place = [&] {
        PutState(m_main.Get(), kNormal);
        for (const auto& [member, value] : {std::pair<const char*, std::int32_t>{"Left", 0},
                                            {"Top", 0},
                                            {"Width", 1600},
                                            {"Height", 1000}})
            EXPECT_TRUE(LatePut(m_main.Get(), member, Variant(value)).Ok()) << member;
    };
    place();
    const ComPtr<IDispatch> models = ObjectOf(LateGet(m_app.Get(), "Models"));
    ASSERT_TRUE(models);
    m_model = ObjectOf(LateCall(models.Get(), "Open", DISPATCH_METHOD,
                                {Variant((folder / "parallel_plate.mod").string())}));
    ASSERT_TRUE(m_model);
    // A client's windows, each maximised over the ones before (a store of
    // the whole client's size each).
    for (int i = 0; i < kWindows; ++i) {
        m_windows.push_back(ObjectOf(LateCall(m_model.Get(), "NewWindow", DISPATCH_METHOD)));
        ASSERT_TRUE(m_windows.back());
        PutState(m_windows.back().Get(), kMaximised);
    }
    IDispatch* first = m_windows.front().Get();
    const auto allButTheFirstMinimised = [&] {
        for (std::size_t i = 1; i < m_windows.size(); ++i) PutState(m_windows[i].Get(), kMinimised);
        PutState(first, kMaximised);
    };
    const auto allMaximised = [&] {
        for (const ComPtr<IDispatch>& w : m_windows) PutState(w.Get(), kMaximised);
        PutState(first, kMaximised);
    };
    const auto hiddenAndShown = [&] {
        PutVisible(m_main.Get(), false);
        EXPECT_TRUE(WaitUntil([&] {
            return test_support::VisibleWindowsOf(m_server, "Calvex").empty();
        })) << "the main window stays on the screen";
        PutVisible(m_main.Get(), true);
    };
    const ComPtr<IDispatch> windows = ObjectOf(LateGet(m_app.Get(), "Windows"));
    ASSERT_TRUE(windows);
    const auto cascade = [&] {
        EXPECT_TRUE(
            LateCall(windows.Get(), "Arrange", DISPATCH_METHOD, {Variant(std::int32_t{0})}).Ok());
    };

    allButTheFirstMinimised();
    SettledPicture();
    const std::int64_t start = ResidentMb(m_server);
    ASSERT_GT(start, 0);

    struct Row {
        const char* name;
        std::function<void()> arrange;  // the windows as the row finds them
        std::function<void()> path;     // the way the program shows again
    };
    const Row rows[] = {
        {"main window hidden and shown", allButTheFirstMinimised, hiddenAndShown},
        {"main window minimised and restored", allButTheFirstMinimised,
         [&] {
             PutState(m_main.Get(), kMinimised);
             EXPECT_TRUE(WaitUntil([&] {
                 return test_support::VisibleWindowsOf(m_server, "Calvex").empty();
             })) << "the minimised main window stays on the screen";
             PutState(m_main.Get(), kNormal);
         }},
        {"main window maximised and restored", allButTheFirstMinimised,
         [&] {
             PutState(m_main.Get(), kMaximised);
             PutState(m_main.Get(), kNormal);
         }},
        {"all maximised one over another, hidden and shown", allMaximised, hiddenAndShown},
        {"minimised windows restored, cascaded, cascaded again, hidden and shown",
         [&] {
             allButTheFirstMinimised();
             for (const ComPtr<IDispatch>& w : m_windows) PutState(w.Get(), kNormal);
             cascade();
             // Shown again once already: a client's program shown again
             // takes no keyboard, which the active window's caption shows,
             // so both pictures are taken of a program shown again.
             hiddenAndShown();
         },
         [&] {
             cascade();
             hiddenAndShown();
         }},
        // Last: the program is the user's from here on.
        {"the user's program hidden by a client and shown by a second start",
         [&] {
             allButTheFirstMinimised();
             EXPECT_TRUE(LatePut(m_app.Get(), "UserControl", Variant(true)).Ok());
         },
         [&] {
             PutVisible(m_main.Get(), false);
             EXPECT_TRUE(WaitUntil([&] {
                 return test_support::VisibleWindowsOf(m_server, "Calvex").empty();
             })) << "the main window stays on the screen";
             std::string said;
             EXPECT_EQ(test_support::RunProgram({CALVORA_CALVEX}, &said), 0) << said;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row's most held is its own.
        EXPECT_TRUE(ForgetThePeak(m_server));
        row.arrange();
        place();
        const std::vector<unsigned char> before = SettledPicture();
        const std::int64_t arranged = ResidentMb(m_server);
        row.path();
        SettledPicture();
        const std::int64_t shown = ResidentMb(m_server);
        // The most it held at any time in the row: stores taken all at once
        // and given back soon after count too.
        const std::int64_t peak = ResidentMb(m_server, "VmHWM");
        // Where the program came back may differ (a client's program shows
        // beside the client): laid out as before, it shows what it showed.
        place();
        const std::vector<unsigned char> after = SettledPicture();
        EXPECT_LT(arranged - start, kBoundMb)
            << arranged << " MB arranged, " << start << " MB with the first window on view";
        EXPECT_LT(shown - start, kBoundMb)
            << shown << " MB shown again, " << start << " MB with the first window on view";
        EXPECT_LT(peak - start, kBoundMb)
            << "at most " << peak << " MB, " << start << " MB with the first window on view";
        EXPECT_EQ(Differing(before, after), 0u) << "the main window shows otherwise";
        if (const char* pictures = std::getenv("CALVORA_WM_PICTURES"))
            test_support::RunProgram({test_support::FindOnPath("xwd"), "-root", "-silent", "-out",
                                      std::string(pictures) + "/" + row.name + ".xwd"});
    }
}

}  // namespace window_stores
