// Calvex's main window hidden and shown again on a real X server (Xvfb with
// openbox): whichever way it comes back (a client's Visible, a restore
// after a minimise, the user's second start of Calvex) it lies where it lay,
// at its size, in its state, with the window manager's title bar and
// borders, its whole frame on the screen. A client that asks for a window
// of the whole screen's size gets one that fits the screen, frame and all.
//
// The test starts Xvfb and openbox of its own, runs itself again on that
// display, drives a Calvex started for it through the object model from
// this process and ends every program it started.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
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

namespace frame_shown_again {

using Clock = std::chrono::steady_clock;
using ComClient::LateCall;
using ComClient::LateCallResult;
using ComClient::LateGet;
using ComClient::LatePut;

// Window states as the object model numbers them.
constexpr std::int32_t kMinimised = 0;
constexpr std::int32_t kMaximised = 1;
constexpr std::int32_t kNormal = 2;

// Waits for `done`, looking again every 20 ms, until `seconds` pass.
bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ComPtr<IDispatch> ObjectOf(const LateCallResult& r) {
    if (!r.Ok() || r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr) return {};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

std::string Output(const std::vector<std::string>& argv) {
    std::string text;
    test_support::RunProgram(argv, &text);
    return text;
}

// The number after `label` in `text`; -1 when there is none.
long NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    std::istringstream in(text.substr(at + label.size()));
    long n = -1;
    in >> n;
    return n;
}

// What the user sees of the main window: its client area on the screen,
// the frame the window manager put round it and the state it says.
struct Look {
    long x = 0, y = 0, width = 0, height = 0;
    long frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    std::string state;
    bool operator==(const Look&) const = default;
};

std::string Describe(const Look& l) {
    std::ostringstream out;
    out << l.width << "x" << l.height << " at " << l.x << "," << l.y
        << ", frame (left, right, top, bottom) " << l.frameLeft << "," << l.frameRight << ","
        << l.frameTop << "," << l.frameBottom << ", state [" << l.state << "]";
    return out.str();
}

Look LookAt(unsigned long window) {
    const std::string id = std::to_string(window);
    const std::string info = Output({test_support::FindOnPath("xwininfo"), "-id", id});
    Look look;
    look.x = NumberAfter(info, "Absolute upper-left X:");
    look.y = NumberAfter(info, "Absolute upper-left Y:");
    look.width = NumberAfter(info, "Width:");
    look.height = NumberAfter(info, "Height:");
    const std::string extents =
        Output({test_support::FindOnPath("xprop"), "-id", id, "_NET_FRAME_EXTENTS"});
    std::istringstream in(extents.substr(extents.find('=') + 1));
    char comma = 0;
    in >> look.frameLeft >> comma >> look.frameRight >> comma >> look.frameTop >> comma >>
        look.frameBottom;
    const std::string state =
        Output({test_support::FindOnPath("xprop"), "-id", id, "_NET_WM_STATE"});
    look.state = state.find('=') == std::string::npos ? "" : state.substr(state.find('=') + 1);
    return look;
}

class FrameShownAgain : public ::testing::Test {
  protected:
    void TearDown() override {
        m_main.Reset();
        if (m_app) {
            LatePut(m_app.Get(), "UserControl", Variant(false));
            LateCall(m_app.Get(), "Quit", DISPATCH_METHOD);
        }
        m_app.Reset();
        ComClient::DisconnectAll();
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

    std::vector<unsigned long> Shown() {
        return test_support::VisibleWindowsOf(m_server, "Calvex");
    }

    // The main window's look once it is on the screen and the window
    // manager has done with it (the same at two looks in a row).
    Look SettledLook() {
        std::vector<unsigned long> shown;
        EXPECT_TRUE(WaitUntil([&] { return (shown = Shown()).size() == 1; }))
            << "the main window is not on the screen";
        if (shown.size() != 1) return {};
        Look last = LookAt(shown.front()), now;
        EXPECT_TRUE(WaitUntil([&] {
            now = LookAt(shown.front());
            const bool same = now == last && now.frameTop >= 0;
            last = now;
            return same;
        })) << "the window did not settle";
        return now;
    }

    void Hide() {
        EXPECT_TRUE(LatePut(m_main.Get(), "Visible", Variant(false)).Ok());
        EXPECT_TRUE(WaitUntil([&] { return Shown().empty(); })) << "the main window stays";
    }

    test_support::TempDir m_dir;
    std::optional<test_support::PrivateUserSession> m_session;
    ComPtr<IDispatch> m_app;
    ComPtr<IDispatch> m_main;
    pid_t m_server = -1;
};

TEST_F(FrameShownAgain, ComesBackWhereItWasDecoratedAndInItsState) {
    if (!test_support::OnTheTestsDisplay()) return test_support::RunOnOwnDisplay();
    for (const char* tool : {"xwininfo", "xprop"})
        ASSERT_FALSE(test_support::FindOnPath(tool).empty()) << tool << " (scripts/setup)";
    std::string screen;
    ASSERT_EQ(test_support::XTool({"getdisplaygeometry"}, &screen), 0);
    std::istringstream size(screen);
    long screenWidth = 0, screenHeight = 0;
    size >> screenWidth >> screenHeight;
    ASSERT_GT(screenWidth, 0);
    ASSERT_GT(screenHeight, 0);

    m_session.emplace(m_dir, std::string(CALVORA_FIXTURES_DIR) + "/../../help",
                      CALVORA_BUILT_MODULE_DIR);
    ASSERT_EQ(test_support::RunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
    std::string why;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &why), S_OK) << why;
    const LateCallResult pid = LateGet(m_app.Get(), "Reserved20");
    ASSERT_TRUE(pid.Ok() && pid.value.vt == VT_I4) << pid.error;
    m_server = pid.value.lVal;
    m_main = ObjectOf(LateGet(m_app.Get(), "MainWindow"));
    ASSERT_TRUE(m_main);
    ASSERT_TRUE(LatePut(m_main.Get(), "Visible", Variant(true)).Ok());

    const auto state = [&](std::int32_t s) {
        EXPECT_TRUE(LatePut(m_main.Get(), "WindowState", Variant(s)).Ok()) << s;
    };
    // A client lays the window out: its size first, then its place.
    const auto place = [&](std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
        return [=, this] {
            state(kNormal);
            for (const auto& [member, value] :
                 {std::pair<const char*, std::int32_t>{"Width", width},
                  {"Height", height},
                  {"Left", left},
                  {"Top", top}})
                EXPECT_TRUE(LatePut(m_main.Get(), member, Variant(value)).Ok()) << member;
        };
    };
    const auto some = place(100, 80, static_cast<std::int32_t>(screenWidth * 5 / 8),
                            static_cast<std::int32_t>(screenHeight * 3 / 5));
    const auto wholeScreen = place(0, 0, static_cast<std::int32_t>(screenWidth),
                                   static_cast<std::int32_t>(screenHeight));
    const auto maximised = [&] {
        some();
        state(kMaximised);
    };
    const auto clientShows = [&] {
        Hide();
        EXPECT_TRUE(LatePut(m_main.Get(), "Visible", Variant(true)).Ok());
    };
    const auto minimisedAndRestored = [&] {
        state(kMinimised);
        EXPECT_TRUE(WaitUntil([&] { return Shown().empty(); })) << "the minimised window stays";
        state(kNormal);
    };
    const auto secondStart = [&] {
        Hide();
        std::string said;
        EXPECT_EQ(test_support::RunProgram({CALVORA_CALVEX}, &said), 0) << said;
    };
    const auto usersProgram = [&](const std::function<void()>& layout) {
        return [&, layout] {
            EXPECT_TRUE(LatePut(m_app.Get(), "UserControl", Variant(true)).Ok());
            layout();
        };
    };

    struct Row {
        const char* name;
        std::function<void()> arrange;  // the window as the row finds it
        std::function<void()> path;     // the way it is shown again
    };
    const Row rows[] = {
        {"a client's, normal: Visible False then True", some, clientShows},
        {"a client's, of the screen's size: Visible False then True", wholeScreen, clientShows},
        {"a client's, maximised: Visible False then True", maximised, clientShows},
        {"a client's, normal: minimised and restored", some, minimisedAndRestored},
        {"a client's, of the screen's size: minimised and restored", wholeScreen,
         minimisedAndRestored},
        // From here on the program is the user's.
        {"the user's, normal: Visible False then True", usersProgram(some), clientShows},
        {"the user's, of the screen's size: Visible False then True", usersProgram(wholeScreen),
         clientShows},
        {"the user's, normal: hidden, shown by a second start", usersProgram(some), secondStart},
        {"the user's, of the screen's size: hidden, shown by a second start",
         usersProgram(wholeScreen), secondStart},
        {"the user's, maximised: hidden, shown by a second start", usersProgram(maximised),
         secondStart},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        const Look before = SettledLook();
        row.path();
        Look after = SettledLook();
        // The window manager may take a moment to put it back.
        WaitUntil([&] { return (after = SettledLook()) == before; }, 20);
        EXPECT_EQ(Describe(after), Describe(before));
        for (const Look* look : {&before, static_cast<const Look*>(&after)}) {
            // Decorated: a title bar above the window, the whole frame on
            // the screen.
            EXPECT_GT(look->frameTop, 0) << Describe(*look);
            EXPECT_GE(look->x - look->frameLeft, 0) << Describe(*look);
            EXPECT_GE(look->y - look->frameTop, 0) << Describe(*look);
            EXPECT_LE(look->x + look->width + look->frameRight, screenWidth) << Describe(*look);
            EXPECT_LE(look->y + look->height + look->frameBottom, screenHeight) << Describe(*look);
        }
        if (const char* pictures = std::getenv("CALVORA_WM_PICTURES"))
            test_support::RunProgram({test_support::FindOnPath("xwd"), "-root", "-silent", "-out",
                                      std::string(pictures) + "/" + row.name + ".xwd"});
    }
}

}  // namespace frame_shown_again
