// The user's own Calvex, started as a user starts it on a real X server
// (Xvfb with openbox), on a copy of an example whose model holds an unsaved
// edit (a vertex added). Clients that reach it never end it nor lose the
// edit:
// - every shipped script of examples/scripts, run as a user runs it, and
//   TGDCall driving an optimisation, attach to it, work beside the user's
//   problem and leave the program running with its window, the user's
//   documents and the edit; only their own documents are closed; the
//   user's frame keeps its place and the user's model window its place
//   below the model bar, while they work and after;
// - a client's Quit is refused in words naming the unsaved document, and
//   the program goes on;
// - hidden by a tool, its window comes back with a second start of Calvex,
//   which then ends instead of opening a window of its own, and by itself
//   once the tool lets go.
//
// Each test starts Xvfb and openbox of its own, runs itself again on that
// display and ends every program it started.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "tests/temp_dir.h"
#include "tests/user_session.h"
#include "tests/x_desktop.h"

namespace users_calvex {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ComClient::LateCall;
using ComClient::LateCallResult;
using ComClient::LateGet;
using test_support::ChildProcess;
using test_support::EnvironmentWith;
using test_support::FindOnPath;
using test_support::VisibleWindowsOf;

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

std::string TextOf(const LateCallResult& r) {
    return r.Ok() && r.value.vt == VT_BSTR ? Utf8FromBstr(r.value.bstrVal) : std::string();
}

// -1 when the member does not answer a boolean.
int BoolOf(const LateCallResult& r) {
    if (!r.Ok() || r.value.vt != VT_BOOL) return -1;
    return r.value.boolVal != VARIANT_FALSE ? 1 : 0;
}

// What the user sees of the frame: the main window's place and size on the
// X server, and the screen place (left, top) of the user's model window's
// client area, below the menu, the tool bar and the model bar: it moves up
// when the model bar goes, aside when a pane comes.
struct FrameLook {
    std::string geometry;
    double left = -1, top = -1;
    bool operator==(const FrameLook&) const = default;
};

std::string Describe(const FrameLook& look) {
    return "main window " + look.geometry + "; model window at " + std::to_string(look.left) +
           ", " + std::to_string(look.top);
}

long CountOf(IDispatch* application, const std::string& collection) {
    const ComPtr<IDispatch> documents = ObjectOf(LateGet(application, collection));
    const LateCallResult count = documents ? LateGet(documents.Get(), "Count") : LateCallResult{};
    return count.Ok() && count.value.vt == VT_I4 ? count.value.lVal : -1;
}

class UsersCalvex : public ::testing::Test {
  protected:
    void TearDown() override {
        m_modelWindow.Reset();
        m_model.Reset();
        m_app.Reset();
        ComClient::DisconnectAll();
        m_calvex.End();
        m_session.reset();
    }

    // The user's Calvex on a copy of the line_wire example, with a vertex
    // added to its model and not saved; this process attached to it.
    void StartUsersCalvex() {
        m_session.emplace(m_dir, std::string(CALVORA_FIXTURES_DIR) + "/../../help",
                          CALVORA_BUILT_MODULE_DIR);
        ASSERT_EQ(test_support::RunProgram({CALVORA_CALVEX, "/Regserver"}), 0);

        const fs::path mine = m_dir.Path() / "mine";
        fs::create_directories(mine);
        for (const char* ext : {".pbm", ".mod", ".dms"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/line_wire/line_wire" + ext,
                          mine / (std::string("line_wire") + ext));
        m_problemPath = (mine / "line_wire.pbm").string();
        // On the display, as a user's start from the desktop.
        ASSERT_TRUE(m_calvex.Start({CALVORA_CALVEX, m_problemPath},
                                   EnvironmentWith({"CALVORA_QPA=", "QT_QPA_PLATFORM=xcb"}),
                                   m_dir.File("calvex.txt")));
        ASSERT_TRUE(WaitUntil([&] { return !VisibleWindowsOf(m_calvex.Pid(), "Calvex").empty(); }))
            << "the user's Calvex showed no window";
        std::string why;
        ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &why), S_OK)
            << why;
        ASSERT_EQ(ComClient::LastStartedServer(), 0) << "the user's Calvex answers";
        ComPtr<IDispatch> problem;
        ASSERT_TRUE(WaitUntil([&] {
            problem = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
            return problem && TextOf(LateGet(problem.Get(), "FullName")) == m_problemPath;
        })) << "the user's Calvex did not open the problem";
        ASSERT_TRUE(LateCall(problem.Get(), "LoadModel", DISPATCH_METHOD).Ok());
        m_model = ObjectOf(LateGet(problem.Get(), "Model"));
        ASSERT_TRUE(m_model);
        const ComPtr<IDispatch> shapes = ObjectOf(LateGet(m_model.Get(), "Shapes"));
        ASSERT_TRUE(shapes);
        const LateCallResult vertices =
            LateGet(ObjectOf(LateGet(shapes.Get(), "Vertices")).Get(), "Count");
        ASSERT_TRUE(vertices.Ok()) << vertices.error;
        m_vertices = vertices.value.lVal;
        ASSERT_TRUE(LateCall(shapes.Get(), "AddVertexXY", DISPATCH_METHOD,
                             {Variant(0.0123), Variant(0.0456)})
                        .Ok());
        ASSERT_EQ(BoolOf(LateGet(m_model.Get(), "Saved")), 0) << "the edit is unsaved";
        ASSERT_EQ(BoolOf(LateGet(m_app.Get(), "UserControl")), 1);
        m_problems = CountOf(m_app.Get(), "Problems");
        m_models = CountOf(m_app.Get(), "Models");
        ASSERT_EQ(m_problems, 1);
        ASSERT_EQ(m_models, 1);
    }

    // The user opens the model's window too, from the file manager (a
    // second start hands the file to the running program), and works in it.
    void OpenUsersModelWindow() {
        const std::string model = (m_dir.Path() / "mine" / "line_wire.mod").string();
        ChildProcess second;
        ASSERT_TRUE(second.Start({CALVORA_CALVEX, model},
                                 EnvironmentWith({"CALVORA_QPA=", "QT_QPA_PLATFORM=xcb"}),
                                 m_dir.File("second.txt")));
        ASSERT_EQ(second.Wait(Clock::now() + std::chrono::seconds(60)), 0);
        ASSERT_TRUE(WaitUntil([&] {
            const ComPtr<IDispatch> windows = ObjectOf(LateGet(m_app.Get(), "Windows"));
            const LateCallResult count =
                windows ? LateGet(windows.Get(), "Count") : LateCallResult{};
            for (long i = 1; count.Ok() && count.value.vt == VT_I4 && i <= count.value.lVal; ++i) {
                ComPtr<IDispatch> window =
                    ObjectOf(LateCall(windows.Get(), "Item", DISPATCH_METHOD,
                                      {Variant(static_cast<std::int32_t>(i))}));
                if (window && TextOf(LateGet(window.Get(), "Caption")) == "line_wire.mod")
                    m_modelWindow = window;
            }
            return static_cast<bool>(m_modelWindow);
        })) << "the user's model window did not open";
        const std::vector<unsigned long> windows = VisibleWindowsOf(m_calvex.Pid(), "Calvex");
        ASSERT_FALSE(windows.empty());
        m_mainWindow = windows.front();
        m_usersFrame = LookAtFrame();
        ASSERT_GE(m_usersFrame.left, 0) << "the model window's place cannot be read";
    }

    FrameLook LookAtFrame() {
        FrameLook look;
        test_support::XTool({"getwindowgeometry", std::to_string(m_mainWindow)}, &look.geometry);
        const ComPtr<IDispatch> rect = ObjectOf(LateGet(m_modelWindow.Get(), "ClientRect"));
        double sides[3] = {-1, -1, -1};
        const char* names[3] = {"Left", "Top", "Bottom"};
        for (int i = 0; i < 3 && rect; ++i) {
            const LateCallResult r = LateGet(rect.Get(), names[i]);
            if (r.Ok() && r.value.vt == VT_R8) sides[i] = r.value.dblVal;
        }
        look.left = sides[0];
        look.top = std::min(sides[1], sides[2]);
        return look;
    }

    // The user's program runs on with its window, its documents and the
    // unsaved edit.
    void ExpectTheUsersWorkIsThere() {
        EXPECT_TRUE(m_calvex.Running()) << "the user's Calvex ended";
        if (!m_calvex.Running()) return;
        EXPECT_FALSE(VisibleWindowsOf(m_calvex.Pid(), "Calvex").empty()) << "its window is gone";
        EXPECT_EQ(BoolOf(LateGet(m_model.Get(), "Saved")), 0) << "the edit was saved or lost";
        const ComPtr<IDispatch> shapes = ObjectOf(LateGet(m_model.Get(), "Shapes"));
        const ComPtr<IDispatch> vertices =
            shapes ? ObjectOf(LateGet(shapes.Get(), "Vertices")) : nullptr;
        const LateCallResult count = vertices ? LateGet(vertices.Get(), "Count") : LateCallResult{};
        EXPECT_TRUE(count.Ok() && count.value.lVal == m_vertices + 1)
            << "the added vertex is gone: " << count.error;
        EXPECT_EQ(CountOf(m_app.Get(), "Problems"), m_problems) << "documents left or lost";
        EXPECT_EQ(CountOf(m_app.Get(), "Models"), m_models) << "documents left or lost";
        const ComPtr<IDispatch> active = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
        EXPECT_EQ(active ? TextOf(LateGet(active.Get(), "FullName")) : "", m_problemPath);
    }

    test_support::TempDir m_dir;
    ChildProcess m_calvex;
    ComPtr<IDispatch> m_app;
    ComPtr<IDispatch> m_model;
    ComPtr<IDispatch> m_modelWindow;
    unsigned long m_mainWindow = 0;
    FrameLook m_usersFrame;
    std::string m_problemPath;
    long m_vertices = 0;
    long m_problems = 0;
    long m_models = 0;
    std::optional<test_support::PrivateUserSession> m_session;
};

TEST_F(UsersCalvex, ShippedScriptsLeaveTheUsersCalvexAndItsUnsavedEditAlone) {
#if !defined(CALVORA_PYTHON)
    FAIL() << "the calvora Python module is not available in this build";
#else
    if (!test_support::OnTheTestsDisplay())
        return test_support::RunOnOwnDisplay({}, std::chrono::seconds(900));
    StartUsersCalvex();
    if (HasFatalFailure()) return;
    OpenUsersModelWindow();
    if (HasFatalFailure()) return;
    ASSERT_EQ(test_support::RunProgram({CALVORA_TGD, "/Register"}), 0);
    // The optimisation of the tgd example, in a folder of the user's.
    const fs::path tgd = m_dir.Path() / "tgd";
    fs::create_directories(tgd);
    for (const char* file : {"parallel_plate.pbm", "parallel_plate.mod", "parallel_plate.des",
                             "plate_permittivity.kva"})
        fs::copy_file(fs::path(CALVORA_EXAMPLES_DIR) / "tgd" / file, tgd / file);
    const std::string script = std::string(CALVORA_EXAMPLES_DIR) + "/scripts/";
    const std::string answers = ">" + (tgd / "answers.txt").string();
    const struct Client {
        const char* name;
        std::vector<std::vector<std::string> > runs;
        // It sizes the main window itself (MainWindow.Width and Height):
        // the frame is the user's again from its end on.
        bool placesTheMainWindow = false;
    } clients[] = {
        {"coaxial_capacitance", {{CALVORA_PYTHON, script + "coaxial_capacitance.py"}}},
        {"coaxial_from_nothing", {{CALVORA_PYTHON, script + "coaxial_from_nothing.py"}}},
        {"result_windows", {{CALVORA_PYTHON, script + "result_windows.py"}}, true},
        {"ac_slab_skin_effect", {{CALVORA_PYTHON, script + "ac_slab_skin_effect.py"}}},
        {"TGDCall: an optimisation opened, then eps_r = 2 solved",
         {{CALVORA_TGDCALL, "Open", (tgd / "plate_permittivity.kva").string()},
          {CALVORA_TGDCALL, "2", answers}}},
    };
    for (const Client& client : clients) {
        SCOPED_TRACE(client.name);
        m_usersFrame = LookAtFrame();
        for (const std::vector<std::string>& argv : client.runs) {
            // As a user runs it: the module on the path, no test switch.
            ChildProcess run;
            const std::string output = m_dir.File("client.txt");
            ASSERT_TRUE(run.Start(
                argv,
                EnvironmentWith(
                    {"PYTHONPATH=" CALVORA_PYTHON_PATH, "CALVORA_EXAMPLES=" CALVORA_EXAMPLES_DIR,
                     "CALVORA_CALVEX=" CALVORA_CALVEX, "CALVORA_TEST=", "QT_QPA_PLATFORM=xcb"}),
                output));
            // The user's frame, looked at all through the run.
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(180);
            int status = -1;
            std::vector<std::string> changes;
            while (!run.Ended(&status)) {
                if (Clock::now() > deadline) {
                    run.End();
                    break;
                }
                if (const FrameLook now = LookAtFrame(); !(now == m_usersFrame))
                    changes.push_back(Describe(now));
            }
            std::ifstream in(output);
            std::stringstream said;
            said << in.rdbuf();
            EXPECT_EQ(status, 0) << said.str();
            EXPECT_EQ(said.str().find("FAILED"), std::string::npos) << said.str();
            if (const FrameLook now = LookAtFrame(); !(now == m_usersFrame))
                changes.push_back("after: " + Describe(now));
            if (!client.placesTheMainWindow)
                EXPECT_TRUE(changes.empty())
                    << changes.front() << " (was " << Describe(m_usersFrame) << ")";
        }
        ExpectTheUsersWorkIsThere();
        if (!m_calvex.Running()) return;
    }
    // |D| = eps0 eps_r U / d at eps_r = 2 (U = 100 V, d = 10 mm).
    {
        std::ifstream in(tgd / "answers.txt");
        double d = 0;
        ASSERT_TRUE(in >> d) << "TGDCall answered nothing";
        EXPECT_NEAR(d, 8.854187817e-12 * 2 * 100 / 0.01, 0.01 * d);
    }
    // A client's Open keeps TGD running, as a window shown to the user
    // would: it is ended through its class entry ("<pid>.sock").
    {
        std::error_code error;
        const fs::path entry =
            fs::read_symlink(fs::path(std::getenv("XDG_RUNTIME_DIR")) / "calvora" / "com" /
                                 "class-{9DE19F70-03FD-4615-97A0-A40E7273BC96}",
                             error);
        const pid_t tgdPid = error ? 0 : static_cast<pid_t>(std::atol(entry.string().c_str()));
        EXPECT_GT(tgdPid, 0) << "TGD serves no class entry";
        if (tgdPid > 0) {
            ::kill(tgdPid, SIGTERM);
            test_support::WaitForProgram(tgdPid, Clock::now() + std::chrono::seconds(20));
        }
    }

    // A client's Quit is refused while the edit is unsaved, in words.
    const LateCallResult quit = LateCall(m_app.Get(), "Quit", DISPATCH_METHOD);
    EXPECT_EQ(quit.hr, E_ACCESSDENIED) << quit.error;
    EXPECT_NE(quit.error.find("unsaved changes"), std::string::npos) << quit.error;
    EXPECT_NE(quit.error.find("Nothing was closed"), std::string::npos) << quit.error;
    ExpectTheUsersWorkIsThere();
#endif
}

// A tool hides the user's main window (as Atelion's Hide CV once did):
// a second start of Calvex by the user brings it back and ends; hidden
// again, it comes back by itself once the tool lets go (a tool that ended
// or died), and the program is still the one clients reach.
TEST_F(UsersCalvex, AWindowAToolHidComesBack) {
    if (!test_support::OnTheTestsDisplay()) return test_support::RunOnOwnDisplay();
    StartUsersCalvex();
    if (HasFatalFailure()) return;
    const auto shown = [&] { return !VisibleWindowsOf(m_calvex.Pid(), "Calvex").empty(); };
    ComPtr<IDispatch> main = ObjectOf(LateGet(m_app.Get(), "MainWindow"));
    ASSERT_TRUE(main);
    ASSERT_TRUE(ComClient::LatePut(main.Get(), "Visible", Variant(false)).Ok());
    ASSERT_TRUE(WaitUntil([&] { return !shown(); })) << "the window stayed";
    EXPECT_EQ(BoolOf(LateGet(main.Get(), "Visible")), 0);

    // The user starts Calvex again, from the desktop: that start ends and
    // the running program's window is back.
    std::string said;
    EXPECT_EQ(test_support::RunProgram({CALVORA_CALVEX}, &said), 0) << said;
    EXPECT_TRUE(WaitUntil(shown)) << "the user's window stayed hidden";
    EXPECT_EQ(BoolOf(LateGet(main.Get(), "Visible")), 1);
    ExpectTheUsersWorkIsThere();

    // Hidden again; the tool lets go of everything it held.
    ASSERT_TRUE(ComClient::LatePut(main.Get(), "Visible", Variant(false)).Ok());
    ASSERT_TRUE(WaitUntil([&] { return !shown(); })) << "the window stayed";
    main.Reset();
    m_model.Reset();
    m_app.Reset();
    ComClient::DisconnectAll();
    EXPECT_TRUE(WaitUntil(shown)) << "the window a tool hid stayed hidden after it let go";

    // Still the program clients reach: none is started.
    std::string why;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &why), S_OK) << why;
    EXPECT_EQ(ComClient::LastStartedServer(), 0);
    const LateCallResult pid = LateGet(m_app.Get(), "Reserved20");
    EXPECT_TRUE(pid.Ok() && pid.value.lVal == m_calvex.Pid()) << pid.error;
    const ComPtr<IDispatch> problem = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
    ASSERT_TRUE(problem);
    m_model = ObjectOf(LateGet(problem.Get(), "Model"));
    ASSERT_TRUE(m_model);
    ExpectTheUsersWorkIsThere();
}

}  // namespace users_calvex
