// The user's own Calvex, started as a user starts it on a real X server
// (Xvfb with openbox), on a copy of an example whose model holds an unsaved
// edit (a vertex added). Clients that reach it never end it nor lose the
// edit:
// - every shipped script of examples/scripts, run as a user runs it,
//   attaches to it, works beside the user's problem and leaves the program
//   running with its window, the user's documents and the edit; only the
//   script's own documents are closed;
// - a client's Quit is refused in words naming the unsaved document, and
//   the program goes on;
// - hidden by a tool, its window comes back with a second start of Calvex,
//   which then ends instead of opening a window of its own, and by itself
//   once the tool lets go.
//
// Each test starts Xvfb and openbox of its own, runs itself again on that
// display and ends every program it started.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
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

long CountOf(IDispatch* application, const std::string& collection) {
    const ComPtr<IDispatch> documents = ObjectOf(LateGet(application, collection));
    const LateCallResult count = documents ? LateGet(documents.Get(), "Count") : LateCallResult{};
    return count.Ok() && count.value.vt == VT_I4 ? count.value.lVal : -1;
}

class UsersCalvex : public ::testing::Test {
  protected:
    void TearDown() override {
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
    const char* scripts[] = {"coaxial_capacitance", "coaxial_from_nothing", "result_windows",
                             "ac_slab_skin_effect"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // As a user runs it: the module on the path, no test switch.
        ChildProcess run;
        const std::string output = m_dir.File(std::string(script) + ".txt");
        ASSERT_TRUE(run.Start(
            {CALVORA_PYTHON, std::string(CALVORA_EXAMPLES_DIR) + "/scripts/" + script + ".py"},
            EnvironmentWith(
                {"PYTHONPATH=" CALVORA_PYTHON_PATH, "CALVORA_EXAMPLES=" CALVORA_EXAMPLES_DIR,
                 "CALVORA_CALVEX=" CALVORA_CALVEX, "CALVORA_TEST=", "QT_QPA_PLATFORM=xcb"}),
            output));
        const int status = run.Wait(Clock::now() + std::chrono::seconds(180));
        std::ifstream in(output);
        std::stringstream said;
        said << in.rdbuf();
        EXPECT_EQ(status, 0) << said.str();
        EXPECT_EQ(said.str().find("FAILED"), std::string::npos) << said.str();
        ExpectTheUsersWorkIsThere();
        if (!m_calvex.Running()) return;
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

// The user presses Escape in their own Calvex while a client's mesh build,
// asked for through the object model from another process, runs there: the
// build is the client's and runs to its end. The client gets a success and
// every block meshed; the user's documents and edit stay. The model's
// spacing is made fine enough that the build takes the time of many
// presses, and Escape goes through the X server into the user's window,
// which has the keyboard, again and again from before the call until it
// returns.
TEST_F(UsersCalvex, AnEscapeInTheUsersWindowLeavesAClientsBuildToItsEnd) {
    if (!test_support::OnTheTestsDisplay()) return test_support::RunOnOwnDisplay();
    StartUsersCalvex();
    if (HasFatalFailure()) return;
    const ComPtr<IDispatch> shapes = ObjectOf(LateGet(m_model.Get(), "Shapes"));
    ASSERT_TRUE(shapes);
    const ComPtr<IDispatch> extent = ObjectOf(LateGet(shapes.Get(), "Extent"));
    ASSERT_TRUE(extent);
    const auto side = [&](const char* low, const char* high) {
        const LateCallResult a = LateGet(extent.Get(), low);
        const LateCallResult b = LateGet(extent.Get(), high);
        return a.Ok() && b.Ok() && a.value.vt == VT_R8 && b.value.vt == VT_R8
                   ? b.value.dblVal - a.value.dblVal
                   : 0.0;
    };
    const double area = side("Left", "Right") * side("Bottom", "Top");
    ASSERT_GT(area, 0);
    // About 1.3 area / spacing^2 nodes were the blocks to fill the extent:
    // some 300,000; they fill part of it.
    const double spacing = std::sqrt(1.3 * area / 300'000);
    const ComPtr<IDispatch> vertices = ObjectOf(LateGet(shapes.Get(), "Vertices"));
    ASSERT_TRUE(vertices);
    const LateCallResult spaced = ComClient::LatePut(vertices.Get(), "Spacing", Variant(spacing));
    ASSERT_TRUE(spaced.Ok()) << spaced.error;

    // The user's window has the keyboard, as after a click on it.
    const std::vector<unsigned long> windows = VisibleWindowsOf(m_calvex.Pid(), "Calvex");
    ASSERT_FALSE(windows.empty());
    const std::string window = std::to_string(windows.front());
    ASSERT_EQ(test_support::XTool({"windowactivate", "--sync", window}), 0);
    ASSERT_TRUE(WaitUntil([&] {
        return test_support::FocusedTitle().find("Calvex") != std::string::npos;
    })) << "the user's window never had the keyboard: "
        << test_support::FocusedTitle();

    // The client's call, from a thread of its own; this thread is the user.
    std::atomic<bool> returned{false};
    LateCallResult built;
    std::thread client([&] {
        built =
            LateCall(shapes.Get(), "BuildMesh", DISPATCH_METHOD, {Variant(false), Variant(false)});
        returned = true;
    });
    int pressed = 0;
    while (!returned) {
        EXPECT_EQ(test_support::XTool({"key", "Escape"}), 0);
        ++pressed;
    }
    client.join();
    EXPECT_TRUE(built.Ok()) << "Escape in the user's window stopped the client's build: "
                            << built.error;
    EXPECT_GT(pressed, 1) << "the build ended before Escape was pressed";
    const LateCallResult meshed = LateGet(shapes.Get(), "Meshed");
    ASSERT_TRUE(meshed.Ok()) << meshed.error;
    EXPECT_EQ(meshed.value.lVal, 1) << "not every block is meshed (1: cvAllMeshed)";
    const ComPtr<IDispatch> problem = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
    ASSERT_TRUE(problem);
    const LateCallResult nodes = LateCall(problem.Get(), "NodeCount", DISPATCH_METHOD);
    ASSERT_TRUE(nodes.Ok()) << nodes.error;
    EXPECT_GT(nodes.value.lVal, 100'000) << "the mesh is the fine one asked for";
    ExpectTheUsersWorkIsThere();
}

}  // namespace users_calvex
