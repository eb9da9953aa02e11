// The user's own Calvex, started as a user starts it on a real X server
// (Xvfb with openbox), on a copy of an example whose model holds an unsaved
// edit (a vertex added). Clients that reach it never end it nor lose the
// edit:
// - every shipped script of examples/scripts and the Python snippet of
//   python/README.md, run as a user runs them, and TGDCall driving an
//   optimisation, attach to it, work beside the user's problem and leave
//   the program running with its window (its place, size and state, and so
//   the place the next start takes), the user's documents and the edit,
//   the scripts saying so in one line; only their own documents are
//   closed; the user's frame keeps its place and the user's model window
//   its place below the model bar, its size, its state (maximised as it
//   opened, restored, and maximised again by the user) and the
//   activation, while they work and after;
// - a client's Quit and MainWindow.Close are refused in words naming the
//   unsaved document, in a program the user started and in one the user
//   took over, whatever a client set UserControl to since; and the
//   program goes on;
// - an Escape the user presses in it leaves a client's mesh build to its
//   end;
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
#include <atomic>
#include <chrono>
#include <cmath>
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
// X server, the screen place (left, top) and size of the user's model
// window's client area, below the menu, the tool bar and the model bar (it
// moves up when the model bar goes, aside when a pane comes, and grows
// when the window is restored from maximised), its state (1 maximised, 2
// restored) and the caption of the active document window, the one the
// menu and the keyboard belong to.
struct FrameLook {
    std::string geometry;
    double left = -1, top = -1, width = -1, height = -1;
    long state = -1;
    std::string active;
    bool operator==(const FrameLook&) const = default;
};

std::string Describe(const FrameLook& look) {
    return "main window " + look.geometry + "; model window at " + std::to_string(look.left) +
           ", " + std::to_string(look.top) + ", " + std::to_string(look.width) + " x " +
           std::to_string(look.height) + ", state " + std::to_string(look.state) +
           "; active window \"" + look.active + "\"";
}

// The X geometry of a window ("Position: x,y (screen: n) Geometry: wxh"),
// as xdotool reports it, without the window's id.
std::string GeometryOf(unsigned long window) {
    std::string text;
    test_support::XTool({"getwindowgeometry", std::to_string(window)}, &text);
    const std::size_t at = text.find("Position:");
    return at == std::string::npos ? text : text.substr(at);
}

// The Python block of python/README.md, with the package's examples
// folder read as the checkout's.
std::string ReadmeSnippet() {
    std::ifstream in(std::string(CALVORA_EXAMPLES_DIR) + "/../python/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::string open = "```python\n";
    const std::size_t start = readme.find(open);
    if (start == std::string::npos) return {};
    const std::size_t end = readme.find("```", start + open.size());
    std::string snippet = readme.substr(start + open.size(), end - start - open.size());
    const std::string installed = "/usr/share/calvora/examples";
    for (std::size_t at; (at = snippet.find(installed)) != std::string::npos;)
        snippet.replace(at, installed.size(), CALVORA_EXAMPLES_DIR);
    return snippet;
}

// What a client is told when its Quit (`caller`) is refused in a program
// the user started or took over, with `unsaved` the user's documents.
std::string Refusal(const std::string& caller, bool takenOver, const std::string& unsaved) {
    return caller + " refused: this program is the user's (" +
           (takenOver ? "the user took it over" : "the user started it") +
           ") and unsaved changes of " + unsaved +
           " would be lost. Nothing was closed; the program goes on. The user saves or closes "
           "them; a client closes the documents it opened and leaves the program running.";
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

    // The test's private session, Calvex registered in it.
    void StartSession() {
        if (m_session) return;
        m_session.emplace(m_dir, std::string(CALVORA_FIXTURES_DIR) + "/../../help",
                          CALVORA_BUILT_MODULE_DIR);
        ASSERT_EQ(test_support::RunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
    }

    // A copy of the line_wire example in the folder `name`: its problem.
    std::string CopyOfTheUsersProblem(const std::string& name) {
        const fs::path mine = m_dir.Path() / name;
        fs::create_directories(mine);
        for (const char* ext : {".pbm", ".mod", ".dms"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/line_wire/line_wire" + ext,
                          mine / (std::string("line_wire") + ext));
        return (mine / "line_wire.pbm").string();
    }

    // The user's Calvex on a copy of the line_wire example, with a vertex
    // added to its model and not saved (`edit`); this process attached to
    // it.
    void StartUsersCalvex(bool edit = true, const std::string& folder = "mine") {
        StartSession();
        if (HasFatalFailure()) return;
        m_problemPath = CopyOfTheUsersProblem(folder);
        // On the display, as a user's start from the desktop.
        ASSERT_TRUE(m_calvex.Start({CALVORA_CALVEX, m_problemPath},
                                   EnvironmentWith({"CALVORA_QPA=", "QT_QPA_PLATFORM=xcb"}),
                                   m_dir.File("calvex.txt")));
        ASSERT_TRUE(WaitUntil([&] { return !VisibleWindowsOf(m_calvex.Pid(), "Calvex").empty(); }))
            << "the user's Calvex showed no window";
        std::string why;
        ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &why), S_OK)
            << why;
        ASSERT_FALSE(ComClient::ServerStartedHere(m_app.Get())) << "the user's Calvex answers";
        ComPtr<IDispatch> problem;
        ASSERT_TRUE(WaitUntil([&] {
            problem = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
            return problem && TextOf(LateGet(problem.Get(), "FullName")) == m_problemPath;
        })) << "the user's Calvex did not open the problem";
        ASSERT_EQ(BoolOf(LateGet(m_app.Get(), "UserControl")), 1);
        if (edit) EditTheUsersModel(problem.Get());
    }

    // A vertex added to the model of the user's problem, not saved.
    void EditTheUsersModel(IDispatch* problem) {
        ASSERT_TRUE(LateCall(problem, "LoadModel", DISPATCH_METHOD).Ok());
        m_model = ObjectOf(LateGet(problem, "Model"));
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
        ASSERT_EQ(m_usersFrame.active, "line_wire.mod") << "the user works in the model window";
    }

    // The user maximises the model window: a double click on its caption,
    // which lies just above its client area.
    void MaximizeUsersModelWindow() {
        const FrameLook before = LookAtFrame();
        const std::string x = std::to_string(static_cast<int>(before.left + before.width / 3));
        const std::string y = std::to_string(static_cast<int>(before.top) - 8);
        ASSERT_EQ(test_support::XTool({"mousemove", "--sync", x, y, "click", "--repeat", "2",
                                       "--delay", "80", "1"}),
                  0);
        ASSERT_TRUE(WaitUntil([&] { return LookAtFrame().state == 1; }))
            << "the model window was not maximised: " << Describe(LookAtFrame());
        ASSERT_EQ(LookAtFrame().active, "line_wire.mod");
    }

    FrameLook LookAtFrame() {
        FrameLook look;
        test_support::XTool({"getwindowgeometry", std::to_string(m_mainWindow)}, &look.geometry);
        const ComPtr<IDispatch> rect = ObjectOf(LateGet(m_modelWindow.Get(), "ClientRect"));
        double sides[4] = {-1, -1, -1, -1};
        const char* names[4] = {"Left", "Top", "Right", "Bottom"};
        for (int i = 0; i < 4 && rect; ++i) {
            const LateCallResult r = LateGet(rect.Get(), names[i]);
            if (r.Ok() && r.value.vt == VT_R8) sides[i] = r.value.dblVal;
        }
        look.left = sides[0];
        look.top = std::min(sides[1], sides[3]);
        look.width = sides[2] - sides[0];
        look.height = std::abs(sides[3] - sides[1]);
        const LateCallResult state = LateGet(m_modelWindow.Get(), "WindowState");
        look.state = state.Ok() && state.value.vt == VT_I4 ? state.value.lVal : -1;
        const ComPtr<IDispatch> active = ObjectOf(LateGet(m_app.Get(), "ActiveWindow"));
        look.active = active ? TextOf(LateGet(active.Get(), "Caption")) : "(none)";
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
    // The user's window as the user has it: its place and size on the X
    // server, and its state and size as the program knows them.
    const std::vector<unsigned long> windows = VisibleWindowsOf(m_calvex.Pid(), "Calvex");
    ASSERT_EQ(windows.size(), 1u);
    const std::string geometry = GeometryOf(windows[0]);
    ASSERT_NE(geometry.find("Geometry:"), std::string::npos) << geometry;
    const ComPtr<IDispatch> main = ObjectOf(LateGet(m_app.Get(), "MainWindow"));
    ASSERT_TRUE(main);
    const auto frame = [&] {
        std::string shown;
        for (const char* member : {"WindowState", "Left", "Top", "Width", "Height"}) {
            const LateCallResult value = LateGet(main.Get(), member);
            shown += std::string(member) + "=" +
                     (value.Ok() && value.value.vt == VT_I4 ? std::to_string(value.value.lVal)
                                                            : value.error) +
                     " ";
        }
        return shown;
    };
    const std::string state = frame();

    ASSERT_EQ(test_support::RunProgram({CALVORA_TGD, "/Register"}), 0);
    // The optimisation of the tgd example, in a folder of the user's.
    const fs::path tgd = m_dir.Path() / "tgd";
    fs::create_directories(tgd);
    for (const char* file : {"parallel_plate.pbm", "parallel_plate.mod", "parallel_plate.des",
                             "plate_permittivity.kva"})
        fs::copy_file(fs::path(CALVORA_EXAMPLES_DIR) / "tgd" / file, tgd / file);
    const std::string snippet = m_dir.File("readme_snippet.py");
    {
        std::ofstream out(snippet);
        out << ReadmeSnippet();
    }
    const std::string script = std::string(CALVORA_EXAMPLES_DIR) + "/scripts/";
    const std::string answers = ">" + (tgd / "answers.txt").string();
    const struct Client {
        const char* name;
        std::vector<std::vector<std::string> > runs;
        // A script says in one line that it worked beside the user's
        // Calvex and left it running.
        bool saysItWorkedBeside = true;
        // The user's model window is maximised (from this row on).
        bool maximized = false;
    } clients[] = {
        {"coaxial_capacitance", {{CALVORA_PYTHON, script + "coaxial_capacitance.py"}}},
        {"coaxial_from_nothing", {{CALVORA_PYTHON, script + "coaxial_from_nothing.py"}}},
        {"result_windows", {{CALVORA_PYTHON, script + "result_windows.py"}}},
        {"ac_slab_skin_effect", {{CALVORA_PYTHON, script + "ac_slab_skin_effect.py"}}},
        {"python/README.md's snippet", {{CALVORA_PYTHON, snippet}}},
        {"TGDCall: an optimisation opened, then eps_r = 2 solved",
         {{CALVORA_TGDCALL, "Open", (tgd / "plate_permittivity.kva").string()},
          {CALVORA_TGDCALL, "2", answers}},
         false},
        {"result_windows, the user's model window maximised",
         {{CALVORA_PYTHON, script + "result_windows.py"}},
         true,
         true},
        {"coaxial_capacitance, the user's model window maximised",
         {{CALVORA_PYTHON, script + "coaxial_capacitance.py"}},
         true,
         true},
    };
    for (const Client& client : clients) {
        SCOPED_TRACE(client.name);
        if (client.maximized && LookAtFrame().state != 1) MaximizeUsersModelWindow();
        if (HasFatalFailure()) return;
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
            if (client.saysItWorkedBeside)
                EXPECT_NE(said.str().find("Worked beside your Calvex and left it running"),
                          std::string::npos)
                    << said.str();
            if (const FrameLook now = LookAtFrame(); !(now == m_usersFrame))
                changes.push_back("after: " + Describe(now));
            EXPECT_TRUE(changes.empty())
                << changes.front() << " (was " << Describe(m_usersFrame) << ")";
        }
        ExpectTheUsersWorkIsThere();
        if (!m_calvex.Running()) return;
        EXPECT_EQ(GeometryOf(windows[0]), geometry) << "the user's window was moved or sized";
        EXPECT_EQ(frame(), state) << "the user's window was moved, sized or maximised";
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

    // A client's Quit and the main window's Close are refused while the
    // edit is unsaved, in words naming it.
    const std::string model = m_problemPath.substr(0, m_problemPath.size() - 4) + ".mod";
    struct Refused {
        const char* caller;
        IDispatch* object;
        const char* member;
        std::vector<Variant> args;
    };
    const Refused refusals[] = {
        {"Quit", m_app.Get(), "Quit", {}},
        {"MainWindow.Close", main.Get(), "Close", {Variant(false), Variant("")}},
    };
    for (const Refused& row : refusals) {
        SCOPED_TRACE(row.caller);
        const LateCallResult quit = LateCall(row.object, row.member, DISPATCH_METHOD, row.args);
        EXPECT_EQ(quit.hr, E_ACCESSDENIED) << quit.error;
        EXPECT_NE(quit.error.find(Refusal(row.caller, false, model)), std::string::npos)
            << quit.error;
        ExpectTheUsersWorkIsThere();
    }

    // The user saves and closes Calvex; the next start opens where the
    // user's window was.
    ASSERT_TRUE(LateCall(m_model.Get(), "Save", DISPATCH_METHOD).Ok());
    m_modelWindow.Reset();
    m_model.Reset();
    m_app.Reset();
    ComClient::DisconnectAll();
    ASSERT_EQ(test_support::XTool({"windowactivate", "--sync", std::to_string(windows[0]), "key",
                                   "--clearmodifiers", "alt+F4"}),
              0);
    // It ends; when it does not, the named windows on the screen and what
    // it said tell why.
    int status = -1;
    if (!WaitUntil([&] { return m_calvex.Ended(&status); }, 60)) {
        std::string tree, named;
        test_support::RunProgram({FindOnPath("xwininfo"), "-root", "-tree"}, &tree);
        std::istringstream lines(tree);
        for (std::string line; std::getline(lines, line);)
            if (line.find("(has no name)") == std::string::npos) named += line + "\n";
        m_calvex.End();
        std::ifstream in(m_dir.File("calvex.txt"));
        std::stringstream said;
        said << in.rdbuf();
        FAIL() << "the user's Calvex did not end on its close; the named windows:\n"
               << named << "it said:\n"
               << said.str();
    }
    ASSERT_EQ(status, 0) << "the user's Calvex ended in failure on its close";
    ChildProcess next;
    ASSERT_TRUE(next.Start({CALVORA_CALVEX},
                           EnvironmentWith({"CALVORA_QPA=", "QT_QPA_PLATFORM=xcb"}),
                           m_dir.File("next.txt")));
    // The start-up splash comes first, also titled as the program: the
    // main window is waited for among the windows shown.
    std::vector<std::string> places;
    EXPECT_TRUE(WaitUntil([&] {
        places.clear();
        for (unsigned long window : VisibleWindowsOf(next.Pid(), "Calvex"))
            places.push_back(GeometryOf(window));
        return std::find(places.begin(), places.end(), geometry) != places.end();
    })) << "the next start took another place or size: "
        << (places.empty() ? std::string("no window") : places.front());
    next.End();
#endif
}

// Whoever started it, a program a user has worked in keeps the user's
// unsaved work from every client: after the user started it, or took over
// one that was started for clients (File > Open in its window, or a second
// start with a file once a client gave the user control), a client's Quit
// and MainWindow.Close are refused in words, whatever a client set
// UserControl to since, and nothing is lost; a program only clients ever
// had ends. A script run beside the user's program that a client set
// UserControl False in leaves it running, with nothing unsaved in it too.
TEST_F(UsersCalvex, QuitKeepsTheWorkOfAProgramAUserWorkedIn) {
#if !defined(CALVORA_PYTHON)
    FAIL() << "the calvora Python module is not available in this build";
#else
    if (!test_support::OnTheTestsDisplay())
        return test_support::RunOnOwnDisplay({}, std::chrono::seconds(600));
    enum class Start { ByTheUser, ForClients };
    enum class Then {
        Nothing,
        UserOpensAProblem,                // File > Open in the window a client showed
        ClientGivesControlThenUserOpens,  // UserControl True, then the user's second start
        ClientSetsUserControlTrue,
    };
    struct Row {
        const char* name;
        Start start;
        Then then;
        bool clientClearsUserControl;
        bool edit;        // the user's model holds an unsaved edit
        bool refused;     // Quit is refused (else it ends the program)
        bool takenOver;   // the refusal says the user took it over
        bool runSnippet;  // python/README.md's snippet runs beside it
        // A client leaves a problem of its own open, changed and not saved.
        bool clientLeavesAProblem = false;
    };
    const Row rows[] = {
        {"started by the user", Start::ByTheUser, Then::Nothing, false, true, true, false, false},
        {"started by the user, a client left its changed problem open", Start::ByTheUser,
         Then::Nothing, false, true, true, false, false, true},
        {"started by the user, a client set UserControl True then False", Start::ByTheUser,
         Then::ClientSetsUserControlTrue, true, true, true, false, false},
        {"started for clients, the user opened a problem, a client cleared UserControl",
         Start::ForClients, Then::UserOpensAProblem, true, true, true, true, false},
        {"started for clients, a client gave the user control, the user opened a problem, the "
         "client cleared UserControl",
         Start::ForClients, Then::ClientGivesControlThenUserOpens, true, true, true, true, false},
        {"started by the user, nothing unsaved, a client cleared UserControl, a script ran",
         Start::ByTheUser, Then::ClientSetsUserControlTrue, true, false, false, false, true},
        {"started for clients and only theirs", Start::ForClients, Then::Nothing, false, false,
         false, false, false},
    };
    StartSession();
    if (HasFatalFailure()) return;
    const std::string snippet = m_dir.File("readme_snippet.py");
    {
        std::ofstream out(snippet);
        out << ReadmeSnippet();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = "row" + std::to_string(&row - rows);
        pid_t program = 0;
        if (row.start == Start::ByTheUser) {
            StartUsersCalvex(false, folder);
            if (HasFatalFailure()) return;
            program = m_calvex.Pid();
        } else {
            std::string why;
            ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &why), S_OK)
                << why;
            program = ComClient::LastStartedServer();
            ASSERT_TRUE(ComClient::ServerStartedHere(m_app.Get()))
                << "a Calvex was started for the client";
            ASSERT_EQ(BoolOf(LateGet(m_app.Get(), "UserControl")), 0);
            m_problemPath = CopyOfTheUsersProblem(folder);
        }
        const ComPtr<IDispatch> main = ObjectOf(LateGet(m_app.Get(), "MainWindow"));
        ASSERT_TRUE(main);
        const auto problemOpened = [&] {
            const ComPtr<IDispatch> problem = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
            return problem && TextOf(LateGet(problem.Get(), "FullName")) == m_problemPath;
        };
        switch (row.then) {
            case Then::Nothing:
                break;
            case Then::UserOpensAProblem: {
                // A client shows the program; the user opens a problem in it.
                ASSERT_TRUE(ComClient::LatePut(main.Get(), "Visible", Variant(true)).Ok());
                std::vector<unsigned long> shown;
                ASSERT_TRUE(WaitUntil([&] {
                    shown = VisibleWindowsOf(program, "Calvex");
                    return !shown.empty();
                })) << "the shown program showed no window";
                ASSERT_EQ(test_support::XTool({"windowactivate", "--sync", std::to_string(shown[0]),
                                               "key", "--clearmodifiers", "ctrl+o"}),
                          0);
                ASSERT_TRUE(WaitUntil([&] { return !VisibleWindowsOf(program, "Open").empty(); }))
                    << "File > Open showed no dialog";
                ASSERT_EQ(test_support::XTool({"type", "--delay", "20", m_problemPath}), 0);
                ASSERT_EQ(test_support::XTool({"key", "Return"}), 0);
                break;
            }
            case Then::ClientGivesControlThenUserOpens: {
                ASSERT_TRUE(ComClient::LatePut(m_app.Get(), "UserControl", Variant(true)).Ok());
                // The user starts Calvex with the problem, from the desktop:
                // the running program, now the user's, opens it.
                std::string said;
                EXPECT_EQ(test_support::RunProgram({CALVORA_CALVEX, m_problemPath}, &said), 0)
                    << said;
                break;
            }
            case Then::ClientSetsUserControlTrue:
                ASSERT_TRUE(ComClient::LatePut(m_app.Get(), "UserControl", Variant(true)).Ok());
                break;
        }
        if (row.start == Start::ForClients && row.then != Then::Nothing) {
            ASSERT_TRUE(WaitUntil(problemOpened)) << "the user's problem did not open";
            EXPECT_EQ(BoolOf(LateGet(m_app.Get(), "UserControl")), 1) << "taken over";
        }
        std::string unsaved;
        if (row.edit) {
            const ComPtr<IDispatch> problem = ObjectOf(LateGet(m_app.Get(), "ActiveProblem"));
            ASSERT_TRUE(problem);
            EditTheUsersModel(problem.Get());
            if (HasFatalFailure()) return;
            unsaved = m_problemPath.substr(0, m_problemPath.size() - 4) + ".mod";
        } else if (row.start == Start::ForClients) {
            // The clients' own problem, changed and not saved.
            const ComPtr<IDispatch> problems = ObjectOf(LateGet(m_app.Get(), "Problems"));
            const ComPtr<IDispatch> problem = ObjectOf(
                LateCall(problems.Get(), "Open", DISPATCH_METHOD, {Variant(m_problemPath)}));
            ASSERT_TRUE(problem);
            ASSERT_TRUE(
                ComClient::LatePut(problem.Get(), "Precision", Variant(std::int32_t{2})).Ok());
        }
        long problems = 1;
        if (row.clientLeavesAProblem) {
            const fs::path theirs = m_dir.Path() / folder / "client";
            fs::create_directories(theirs);
            for (const char* ext : {".pbm", ".mod", ".des"})
                fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                              theirs / (std::string("coaxial") + ext));
            const std::string path = (theirs / "coaxial.pbm").string();
            const ComPtr<IDispatch> documents = ObjectOf(LateGet(m_app.Get(), "Problems"));
            const ComPtr<IDispatch> problem =
                ObjectOf(LateCall(documents.Get(), "Open", DISPATCH_METHOD, {Variant(path)}));
            ASSERT_TRUE(problem);
            ASSERT_TRUE(
                ComClient::LatePut(problem.Get(), "Precision", Variant(std::int32_t{2})).Ok());
            unsaved += " and of documents a client program opened (" + path + ")";
            problems = 2;
        }
        if (row.clientClearsUserControl) {
            ASSERT_TRUE(ComClient::LatePut(m_app.Get(), "UserControl", Variant(false)).Ok());
            ASSERT_EQ(BoolOf(LateGet(m_app.Get(), "UserControl")), 0);
        }
        const auto running = [&] {
            return ::kill(program, 0) == 0 && LateGet(m_app.Get(), "Name").Ok();
        };
        if (row.runSnippet) {
            ChildProcess run;
            const std::string output = m_dir.File(folder + "-snippet.txt");
            ASSERT_TRUE(run.Start(
                {CALVORA_PYTHON, snippet},
                EnvironmentWith({"PYTHONPATH=" CALVORA_PYTHON_PATH, "QT_QPA_PLATFORM=xcb"}),
                output));
            const int status = run.Wait(Clock::now() + std::chrono::seconds(180));
            std::ifstream in(output);
            std::stringstream said;
            said << in.rdbuf();
            EXPECT_EQ(status, 0) << said.str();
            EXPECT_NE(said.str().find("Worked beside your Calvex and left it running"),
                      std::string::npos)
                << said.str();
            EXPECT_TRUE(running()) << "the script ended the user's Calvex";
            EXPECT_EQ(CountOf(m_app.Get(), "Problems"), 1) << "the script left its problem open";
        }

        if (row.refused) {
            struct Refused {
                const char* caller;
                IDispatch* object;
                const char* member;
                std::vector<Variant> args;
            };
            const Refused refusals[] = {
                {"Quit", m_app.Get(), "Quit", {}},
                {"MainWindow.Close", main.Get(), "Close", {Variant(false), Variant("")}},
            };
            for (const Refused& refusal : refusals) {
                SCOPED_TRACE(refusal.caller);
                const LateCallResult quit =
                    LateCall(refusal.object, refusal.member, DISPATCH_METHOD, refusal.args);
                EXPECT_EQ(quit.hr, E_ACCESSDENIED) << quit.error;
                EXPECT_NE(quit.error.find(Refusal(refusal.caller, row.takenOver, unsaved)),
                          std::string::npos)
                    << quit.error;
                ASSERT_TRUE(running()) << "the program ended";
                EXPECT_FALSE(VisibleWindowsOf(program, "Calvex").empty()) << "its window is gone";
                EXPECT_EQ(BoolOf(LateGet(m_model.Get(), "Saved")), 0) << "the edit was lost";
                EXPECT_EQ(CountOf(m_app.Get(), "Problems"), problems) << "a document was closed";
            }
        } else if (!row.runSnippet) {
            // The clients' program: what they changed is theirs to drop.
            const LateCallResult quit = LateCall(m_app.Get(), "Quit", DISPATCH_METHOD);
            EXPECT_TRUE(quit.Ok()) << quit.error;
            EXPECT_TRUE(WaitUntil([&] { return ::kill(program, 0) != 0; })) << "it did not end";
        }

        // The next row with a program of its own.
        m_model.Reset();
        m_app.Reset();
        ComClient::DisconnectAll();
        if (row.start == Start::ByTheUser) {
            m_calvex.End();
        } else if (::kill(program, 0) == 0) {
            ::kill(program, SIGKILL);
            EXPECT_TRUE(WaitUntil([&] { return ::kill(program, 0) != 0; }));
        }
    }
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
