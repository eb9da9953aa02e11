// An asynchronous study beside the user's own Calvex, on a real X server
// (Xvfb) under a window manager (openbox). The user started Calvex as a
// user starts it, on a copy of the shipped coaxial problem; Atelion's main
// window then runs the shipped session coax_async_sweep.aks, whose object
// CoaxAsync opens its own copy of a problem also named "coaxial" in that
// same Calvex, with the runner Atelpump beside it. Every point solves (the
// capacitance per metre against 2 pi eps0 / ln(b / a)); the user's problem
// is left as it was (its files, byte for byte and by time, still the active
// document, not solved), the user's recent files name nothing of the
// study's, the user's window is neither activated nor raised over
// Atelion's (_NET_ACTIVE_WINDOW and _NET_CLIENT_LIST_STACKING, read from
// outside with xprop all through the study), and inside it the user's model
// window keeps its place, size and state (maximised, as the first document
// window opens) and stays the active document window. A second row makes the first
// point fail (the runner cannot be started): the point is kept as failed,
// its row says so and shows the reason when clicked, and the saved session
// holds it.
//
// The test starts Xvfb and openbox of its own, runs itself again on that
// display (the toolkit starts once per process, on one platform) and ends
// every program it started.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/forms/form_controls.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/win_app.h"
#include "platform/win/win_defs.h"
#include "platform/win/wnd.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"
#include "study/atelion/study_registry.h"
#include "tests/atelion_e2e/beside_user.h"
#include "tests/temp_dir.h"
#include "tests/user_session.h"
#include "tests/x_desktop.h"

// A namespace of its own: the test files of this folder share unity batches.
namespace study_beside_user {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace beside_user;
using test_support::VisibleWindowsOf;

// Programs, their environment and processes: tests/x_desktop.h.
using test_support::EnvironmentWith;
using test_support::FindOnPath;
using Child = test_support::ChildProcess;

// The window ids of an xprop answer ("... # 0x1a00003, 0x1c00007").
std::vector<unsigned long> WindowIds(const std::string& text) {
    std::vector<unsigned long> ids;
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) return ids;
    std::stringstream list(text.substr(hash + 1));
    std::string item;
    while (std::getline(list, item, ','))
        if (item.find("0x") != std::string::npos) ids.push_back(std::stoul(item, nullptr, 16));
    return ids;
}

// The desktop's view of the windows, as a pager reads it.
struct Desktop {
    unsigned long active = 0;
    std::vector<unsigned long> stacking;  // bottom to top
    // Whether `upper` stands above `lower` in the stacking order.
    bool Above(unsigned long upper, unsigned long lower) const {
        int u = -1, l = -1;
        for (std::size_t i = 0; i < stacking.size(); ++i) {
            if (stacking[i] == upper) u = static_cast<int>(i);
            if (stacking[i] == lower) l = static_cast<int>(i);
        }
        return u >= 0 && l >= 0 && u > l;
    }
};

Desktop ReadDesktop() {
    static const std::string xprop = FindOnPath("xprop");
    Desktop desktop;
    std::string text;
    if (test_support::RunProgram({xprop, "-root", "_NET_ACTIVE_WINDOW"}, &text) == 0) {
        const std::vector<unsigned long> ids = WindowIds(text);
        if (!ids.empty()) desktop.active = ids.front();
    }
    if (test_support::RunProgram({xprop, "-root", "_NET_CLIENT_LIST_STACKING"}, &text) == 0)
        desktop.stacking = WindowIds(text);
    return desktop;
}

// A file as it lies: its bytes and the time it was last written.
struct FileState {
    std::string bytes;
    fs::file_time_type written;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> FolderState(const fs::path& folder) {
    std::map<std::string, FileState> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = {bytes.str(), fs::last_write_time(entry.path())};
    }
    return files;
}

// The user's recent files, as Calvex keeps them in its profile.
std::vector<std::string> RecentFiles() {
    Profile profile("Calvora", "Calvex");
    std::vector<std::string> files;
    for (int i = 1; i <= 16; ++i) {
        const std::string file =
            profile.GetProfileString("Recent File List", "File" + std::to_string(i));
        if (file.empty()) break;
        files.push_back(file);
    }
    return files;
}

std::string TextOf(const ComClient::LateCallResult& r) {
    return r.Ok() && r.value.vt == VT_BSTR ? Utf8FromBstr(r.value.bstrVal) : std::string();
}

// The capacitance per metre (pF/m) between conductors of radii a and b,
// in air.
double CoaxCapacitance(double a, double b) {
    return 2 * M_PI * 8.854187817e-12 / std::log(b / a) * 1e12;
}

struct Row {
    const char* name;
    bool runnerThere;  // false: the runner cannot be started, every point fails
    // The inner radius's range in mm (the session's own, 4 to 16, when 0):
    // a = b = 20 mm makes no geometry, and that point fails in the runner.
    double from = 0, to = 0;
    // The user opened the model alone (no problem, so no tree in the
    // dock); else the problem, then its model's window.
    bool modelAlone = false;
};

// What the user sees of Calvex's frame: the main window's place and size
// on the X server, the screen place and size of the user's model window
// (its client area's left, top, width and height), which lies below the
// menu, the tool bar and the model bar (it moves up when the model bar
// goes, aside when a pane comes, and changes its size when the window is
// restored from maximised), the model window's state (1 maximised, 2
// restored) and the caption of the active document window, whose menu the
// main window shows and which has the keyboard.
struct FrameLook {
    std::string geometry;
    std::vector<double> modelPlace;
    long state = -1;
    std::string active;
    bool operator==(const FrameLook&) const = default;
};

// The captions of the document windows of the user's Calvex, as a client
// lists them.
std::vector<std::string> WindowCaptions(IDispatch* app) {
    std::vector<std::string> captions;
    const ComPtr<IDispatch> windows = ObjectOf(ComClient::LateGet(app, "Windows"));
    if (!windows) return {"(no Windows collection)"};
    const ComClient::LateCallResult count = ComClient::LateGet(windows.Get(), "Count");
    const long n = count.Ok() && count.value.vt == VT_I4 ? count.value.lVal : -1;
    for (long i = 1; i <= n; ++i) {
        const ComPtr<IDispatch> window = ObjectOf(ComClient::LateCall(
            windows.Get(), "Item", DISPATCH_METHOD, {Variant(static_cast<std::int32_t>(i))}));
        captions.push_back(window ? TextOf(ComClient::LateGet(window.Get(), "Caption")) : "?");
    }
    return captions;
}

class StudyBesideTheUsersCalvex : public ::testing::TestWithParam<Row> {
  protected:
    // Runs this test again on a display of its own, with openbox.
    void RunOnOwnDisplay() {
        const std::string xvfb = FindOnPath("Xvfb"), openbox = FindOnPath("openbox"),
                          xdotool = FindOnPath("xdotool"), xprop = FindOnPath("xprop");
        ASSERT_TRUE(!xvfb.empty() && !openbox.empty() && !xdotool.empty() && !xprop.empty())
            << "not available on this machine: Xvfb, openbox, xdotool and xprop are needed "
               "(packages xvfb, openbox, xdotool, x11-utils; scripts/setup installs them)";
        test_support::RunOnOwnDisplay({"QT_QPA_PLATFORM=xcb"}, std::chrono::seconds(400));
    }

    void TearDown() override { ComClient::DisconnectAll(); }
};

TEST_P(StudyBesideTheUsersCalvex, TheStudyLeavesTheUsersProblemAndWindowAlone) {
    if (!test_support::OnTheTestsDisplay()) return RunOnOwnDisplay();
    const Row& row = GetParam();
    const test_support::TempDir dir;
    const test_support::PrivateUserSession userSession(
        dir, std::string(CALVORA_FIXTURES_DIR) + "/../../help", CALVORA_BUILT_MODULE_DIR);
    ASSERT_TRUE(RegisterStudyClasses());
    const std::string library = InstallStudyObject(dir, CALVORA_COAX_ASYNC_MODULE, "CoaxAsync");

    // The user's own copy of the example, open in Calvex started as a user
    // starts it.
    const fs::path mine = UsersCoaxialCopy(dir);
    const std::string users = (mine / "coaxial.pbm").string();
    const std::string usersModel = (mine / "coaxial.mod").string();
    Child calvex;
    // On the display, whatever platform an earlier test of this program
    // chose.
    std::vector<std::string> calvexEnv = EnvironmentWith({"CALVORA_QPA=", "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(calvex.Start({CALVORA_CALVEX, row.modelAlone ? usersModel : users}, calvexEnv,
                             dir.File("calvex.txt")));
    // Once its window is there, the program serves clients: the study's
    // requests reach this Calvex, as this test's do.
    std::vector<unsigned long> calvexWindows;
    ASSERT_TRUE(PumpUntil(
        [&] { return !(calvexWindows = VisibleWindowsOf(calvex.Pid(), "Calvex")).empty(); }, 60))
        << "the user's Calvex showed no window";
    ComPtr<IDispatch> app;
    std::string why;
    ASSERT_TRUE(SUCCEEDED(ComClient::CreateObject("Calvora.Application", app.Receive(), &why)) &&
                app)
        << why;
    ASSERT_EQ(ComClient::LastStartedServer(), 0) << "the user's Calvex answers";
    const std::string usersActive = row.modelAlone ? std::string() : users;
    if (!row.modelAlone) {
        std::string activeName;
        ASSERT_TRUE(PumpUntil(
            [&] {
                const auto problem = ObjectOf(ComClient::LateGet(app.Get(), "ActiveProblem"));
                activeName = problem ? TextOf(ComClient::LateGet(problem.Get(), "FullName")) : "";
                return activeName == users;
            },
            60))
            << "the user's Calvex did not open the problem: " << activeName;
        // The user opens the problem's model too, from the file manager (a
        // second start hands the file to the running program).
        Child second;
        ASSERT_TRUE(second.Start({CALVORA_CALVEX, usersModel}, calvexEnv, dir.File("second.txt")));
        EXPECT_EQ(second.Wait(Clock::now() + std::chrono::seconds(60)), 0);
    }
    // The user's model window, where the user works.
    ComPtr<IDispatch> usersModelWindow;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const ComPtr<IDispatch> windows = ObjectOf(ComClient::LateGet(app.Get(), "Windows"));
            const ComClient::LateCallResult count =
                windows ? ComClient::LateGet(windows.Get(), "Count") : ComClient::LateCallResult{};
            for (long i = 1; count.Ok() && count.value.vt == VT_I4 && i <= count.value.lVal; ++i) {
                ComPtr<IDispatch> window =
                    ObjectOf(ComClient::LateCall(windows.Get(), "Item", DISPATCH_METHOD,
                                                 {Variant(static_cast<std::int32_t>(i))}));
                if (window && TextOf(ComClient::LateGet(window.Get(), "Caption")) == "coaxial.mod")
                    usersModelWindow = window;
            }
            return static_cast<bool>(usersModelWindow);
        },
        60))
        << "the user's model window did not open";
    const std::map<std::string, FileState> usersFiles = FolderState(mine);
    const std::vector<std::string> usersRecent = RecentFiles();
    ASSERT_FALSE(usersRecent.empty()) << "the user's start lists the user's files";
    EXPECT_EQ(usersRecent.front(), usersModel);
    auto usersProblem = ObjectOf(ComClient::LateGet(app.Get(), "ActiveProblem"));
    ASSERT_EQ(static_cast<bool>(usersProblem), !row.modelAlone);
    const auto solved = [&] {
        if (!usersProblem) return false;
        const ComClient::LateCallResult r = ComClient::LateGet(usersProblem.Get(), "Solved");
        return r.Ok() && r.value.vt == VT_BOOL && r.value.boolVal != VARIANT_FALSE;
    };
    ASSERT_FALSE(solved()) << "the user's copy starts without results";

    // Atelion's window on the shipped session, made the active window as a
    // user makes it.
    ASSERT_TRUE(WinApp::EnsureStarted());
    auto owned = std::make_unique<Atelion::StudyController>(Atelion::ComObjectFactory(),
                                                            Atelion::ComIteratorFactory());
    Atelion::StudyController& controller = *owned;
    controller.SetRunner(row.runnerThere ? CALVORA_ATELPUMP : dir.File("objects/no-runner"));
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    auto window = std::make_unique<Atelion::frmMain>(controller);
    Atelion::frmMain& form = *window;
    ASSERT_TRUE(form.Show());
    std::vector<unsigned long> atelionWindows;
    ASSERT_TRUE(PumpUntil([&] {
        return !(atelionWindows = VisibleWindowsOf(::getpid(), "Parametric Atelion")).empty();
    }));
    const unsigned long atelion = atelionWindows.front();
    const std::string xdotool = FindOnPath("xdotool");
    ASSERT_EQ(
        test_support::RunProgram({xdotool, "windowactivate", "--sync", std::to_string(atelion)}),
        0);
    ASSERT_TRUE(PumpUntil([&] { return ReadDesktop().active == atelion; }))
        << "Atelion's window never became the active one";
    const std::string session = dir.File("coax_async_sweep.aks");
    {
        std::ifstream shipped(std::string(CALVORA_EXAMPLES_DIR) + "/atelion/coax_async_sweep.aks",
                              std::ios::binary);
        std::stringstream text;
        text << shipped.rdbuf();
        std::string aks = text.str();
        if (row.from > 0) {
            // The user's range, typed into From and To and saved.
            for (const auto& [key, value] : {std::pair{std::string("FROM="), row.from},
                                             std::pair{std::string("TO="), row.to}}) {
                const std::size_t at = aks.find("\n" + key);
                ASSERT_NE(at, std::string::npos) << key;
                const std::size_t end = aks.find_first_of("\r\n", at + 1);
                aks.replace(at + 1, end - at - 1, key + std::to_string(static_cast<int>(value)));
            }
        }
        std::ofstream(session, std::ios::binary) << aks;
    }
    controller.OpenSession2(session);
    ASSERT_TRUE(controller.Doc().IsOpen());
    ASSERT_TRUE(controller.Async());
    form.SelectTab(2);
    WinApp::PumpUntilIdle();

    // The user's document windows, as the user had them; read again all
    // through the study.
    const std::vector<std::string> usersWindows = WindowCaptions(app.Get());
    std::vector<std::vector<std::string>> otherWindowsSeen;
    // The user's frame as the user sees it: read again all through the
    // study and after Atelion's end.
    const auto lookAtFrame = [&] {
        FrameLook look;
        test_support::XTool({"getwindowgeometry", std::to_string(calvexWindows.front())},
                            &look.geometry);
        const ComPtr<IDispatch> rect =
            ObjectOf(ComClient::LateGet(usersModelWindow.Get(), "ClientRect"));
        std::vector<double> sides;
        for (const char* side : {"Left", "Top", "Right", "Bottom"}) {
            const ComClient::LateCallResult r =
                rect ? ComClient::LateGet(rect.Get(), side) : ComClient::LateCallResult{};
            sides.push_back(r.Ok() && r.value.vt == VT_R8 ? r.value.dblVal : -1);
        }
        look.modelPlace = {sides[0], std::min(sides[1], sides[3]), sides[2] - sides[0],
                           std::abs(sides[3] - sides[1])};
        const ComClient::LateCallResult state =
            ComClient::LateGet(usersModelWindow.Get(), "WindowState");
        look.state = state.Ok() && state.value.vt == VT_I4 ? state.value.lVal : -1;
        const ComPtr<IDispatch> active = ObjectOf(ComClient::LateGet(app.Get(), "ActiveWindow"));
        look.active = active ? TextOf(ComClient::LateGet(active.Get(), "Caption")) : "(none)";
        return look;
    };
    FrameLook usersFrame = lookAtFrame();
    ASSERT_EQ(usersFrame.modelPlace.size(), 4u);
    ASSERT_GE(usersFrame.modelPlace[0], 0) << "the model window's place cannot be read";
    // The first document window opens maximised.
    EXPECT_EQ(usersFrame.state, 1) << "the model window's state";
    EXPECT_EQ(usersFrame.active, "coaxial.mod") << "the user works in the model window";
    if (const char* pictures = std::getenv("CALVORA_WM_PICTURES"); pictures && *pictures)
        test_support::RunProgram({FindOnPath("xwd"), "-root", "-silent", "-out",
                                  std::string(pictures) + "/" + row.name + "-before.xwd"});
    std::vector<std::string> frameChanges;
    const auto noteFrame = [&](const char* when) {
        const FrameLook now = lookAtFrame();
        if (now == usersFrame) return;
        std::ostringstream change;
        change << when << ": "
               << (now.geometry == usersFrame.geometry ? "" : "the main window moved; ")
               << "the model window at";
        for (const double side : now.modelPlace) change << " " << side;
        change << ", state " << now.state << ", active window \"" << now.active << "\" (was";
        for (const double side : usersFrame.modelPlace) change << " " << side;
        change << ", state " << usersFrame.state << ", active window \"" << usersFrame.active
               << "\"); the main window " << now.geometry;
        frameChanges.push_back(change.str());
        // With CALVORA_WM_PICTURES set, the screen at the first change.
        if (const char* pictures = std::getenv("CALVORA_WM_PICTURES");
            frameChanges.size() == 1 && pictures && *pictures)
            test_support::RunProgram({FindOnPath("xwd"), "-root", "-silent", "-out",
                                      std::string(pictures) + "/" + row.name + "-changed.xwd"});
    };

    // Solve, clicked through the X server; the desktop is read all through
    // the study.
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    });
    CRect solve;
    form.btnSolve.GetWindowRect(&solve);
    ASSERT_EQ(test_support::RunProgram({xdotool, "mousemove", "--sync",
                                        std::to_string(solve.CenterPoint().x),
                                        std::to_string(solve.CenterPoint().y), "click", "1"}),
              0);
    ASSERT_TRUE(PumpUntil([&] { return controller.Solving() || !boxes.empty(); }))
        << "the click on Solve started nothing";
    std::set<unsigned long> activeSeen;
    int looks = 0, calvexAbove = 0;
    bool overTime = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(300);
    Forms::Timer watch(form);
    watch.SetInterval(50);
    watch.onTimer = [&] {
        const Desktop now = ReadDesktop();
        ++looks;
        activeSeen.insert(now.active);
        for (const unsigned long w : calvexWindows)
            if (now.Above(w, atelion)) ++calvexAbove;
        if (std::vector<std::string> windows = WindowCaptions(app.Get()); windows != usersWindows)
            otherWindowsSeen.push_back(std::move(windows));
        noteFrame("during the study");
        overTime = Clock::now() > deadline;
        if (!controller.Solving() || overTime) WinApp::Quit(0);
    };
    if (controller.Solving()) WinApp::Run();
    watch.SetEnabled(false);
    ASSERT_FALSE(overTime) << "the study did not end";

    // The user's window was never activated nor raised over Atelion's.
    const Desktop after = ReadDesktop();
    activeSeen.insert(after.active);
    // A look between two windows' turns may find none active (a busy
    // machine shows it): that is no window of the user's activated.
    activeSeen.erase(0);
    EXPECT_EQ(activeSeen, std::set<unsigned long>{atelion})
        << "the user's Calvex window is " << calvexWindows.front();
    EXPECT_EQ(calvexAbove, 0) << "in " << looks << " looks";
    for (const unsigned long w : calvexWindows) EXPECT_TRUE(after.Above(atelion, w));

    // Nothing of the study's showed in the user's Calvex: no document
    // window (a model's) came or went there, at any look.
    const auto joined = [](const std::vector<std::string>& captions) {
        std::string text;
        for (const std::string& c : captions) text += " [" + c + "]";
        return text;
    };
    EXPECT_TRUE(otherWindowsSeen.empty())
        << "the user's windows:" << joined(usersWindows) << "; once:"
        << (otherWindowsSeen.empty() ? std::string() : joined(otherWindowsSeen.front()));
    // No box stopped the sweep: a failed point keeps its reason and the
    // sweep goes on with the next one.
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    auto& doc = controller.Doc();
    const auto& list = *doc.ResValues;
    const double from = row.from > 0 ? row.from : 4, to = row.from > 0 ? row.to : 16;
    ASSERT_EQ(list.AllCount(), static_cast<long>((to - from) / 4) + 1) << "every point was tried";
    std::int32_t firstFailed = 0;
    for (long r = 1; r <= list.AllCount(); ++r) {
        const auto pt = list.Item(r)->Item(1L);
        const double a = pt->Param(0);
        SCOPED_TRACE("a = " + std::to_string(a) + " mm");
        EXPECT_EQ(a, from + 4.0 * static_cast<double>(r - 1));
        const auto error = doc.PointErrors.find(static_cast<std::int32_t>(r));
        if (!row.runnerThere || a == 20) {
            // No runner: each request fails; a = b: no geometry to mesh.
            ASSERT_NE(error, doc.PointErrors.end()) << "the point did not fail";
            EXPECT_FALSE(error->second.empty());
            if (!row.runnerThere) EXPECT_EQ(error->second, Atelion::Text(557) + ".");
            if (firstFailed == 0) firstFailed = static_cast<std::int32_t>(r);
        } else if (a < 20) {
            EXPECT_EQ(error, doc.PointErrors.end()) << error->second;
            const double exact = CoaxCapacitance(a, 20);
            EXPECT_NEAR(pt->Value(1), exact, 0.005 * exact);
        }
        // a > b: the conductors change places; it is only tried.
    }
    if (firstFailed != 0) {
        // A click on the failed row shows its reason inside the window.
        const std::string reason = doc.PointErrors.at(firstFailed);
        ASSERT_EQ(form.lvResult.Count(), list.AllCount());
        EXPECT_EQ(form.lvResult.SubItem(firstFailed - 1, 1), Atelion::Text(589));
        CRect rowRect;
        form.lvResult.GetItemRect(firstFailed - 1, &rowRect, LVIR_BOUNDS);
        form.lvResult.ClientToScreen(&rowRect);
        ASSERT_EQ(test_support::RunProgram({xdotool, "mousemove", "--sync",
                                            std::to_string(rowRect.CenterPoint().x),
                                            std::to_string(rowRect.CenterPoint().y), "click", "1"}),
                  0);
        EXPECT_TRUE(PumpUntil([&] { return form.lblState.Caption() == reason; }))
            << "the status line reads " << form.lblState.Caption();
        // With CALVORA_WM_PICTURES set, the screen as it shows now, for a
        // developer to look at (X window dump, <row>.xwd).
        if (const char* pictures = std::getenv("CALVORA_WM_PICTURES"); pictures && *pictures) {
            WinApp::PumpUntilIdle();
            test_support::RunProgram({FindOnPath("xwd"), "-root", "-silent", "-out",
                                      std::string(pictures) + "/" + row.name + ".xwd"});
        }
        CRect label, client;
        form.lblState.GetWindowRect(&label);
        form.GetClientRect(&client);
        form.ClientToScreen(&client);
        EXPECT_TRUE(form.lblState.IsWindowVisible());
        EXPECT_GE(label.top, client.top);
        EXPECT_LE(label.bottom, client.bottom) << "the status line lies below the window's area";
        EXPECT_LE(label.right, client.right);
        controller.SaveSession();
        std::ifstream in(session);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("[POINT ERRORS]"), std::string::npos) << text.str();
        EXPECT_NE(text.str().find(std::to_string(firstFailed) + "=" + reason), std::string::npos)
            << text.str();
    }
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty()) << "every run key was read";
    EXPECT_EQ(ComClient::LastStartedServer(), 0) << "the user's Calvex served the study";

    // The user's problem is as the user left it.
    EXPECT_TRUE(FolderState(mine) == usersFiles) << "the user's files were written";
    EXPECT_EQ(RecentFiles(), usersRecent);
    const auto activeProblem = [&] {
        const auto active = ObjectOf(ComClient::LateGet(app.Get(), "ActiveProblem"));
        return active ? TextOf(ComClient::LateGet(active.Get(), "FullName")) : std::string();
    };
    // A solved point's documents are closed with it.
    if (doc.PointErrors.empty()) EXPECT_EQ(activeProblem(), usersActive);
    // The user's frame kept its place, its bars and the model window's
    // place at every look.
    noteFrame("after the study");
    EXPECT_TRUE(frameChanges.empty()) << frameChanges.front();
    EXPECT_FALSE(solved()) << "the study solved the user's problem";

    // The user turns to Calvex (as a pager or the task bar asks, again
    // until it answers): it takes the activation as ever once the study's
    // calls are over.
    EXPECT_TRUE(PumpUntil([&] {
        test_support::RunProgram(
            {xdotool, "windowactivate", std::to_string(calvexWindows.front())});
        return ReadDesktop().active == calvexWindows.front();
    })) << "the user's Calvex can no longer be activated";

    // Atelion ends: the object lets go of the documents it opened (a
    // failed point leaves its documents open until then).
    // The user is back at work in the model window: the frame as it is
    // now, the model bar shown for the model view, is the user's.
    usersFrame = lookAtFrame();
    form.onQueryUnload = nullptr;
    form.Unload();
    WinApp::PumpUntilIdle();
    window.reset();
    owned.reset();
    const auto problems = ObjectOf(ComClient::LateGet(app.Get(), "Problems"));
    ASSERT_TRUE(problems);
    const long usersProblems = row.modelAlone ? 0 : 1;
    EXPECT_TRUE(PumpUntil([&] {
        noteFrame("as Atelion ends");
        return ComClient::LateGet(problems.Get(), "Count").value.lVal == usersProblems;
    })) << "the study's documents were not closed";
    // Its documents' windows, and a task they leave, have gone once the
    // program answers again.
    EXPECT_EQ(TextOf(ComClient::LateGet(usersModelWindow.Get(), "Caption")), "coaxial.mod");
    noteFrame("after Atelion's end");
    if (const char* pictures = std::getenv("CALVORA_WM_PICTURES"); pictures && *pictures)
        test_support::RunProgram({FindOnPath("xwd"), "-root", "-silent", "-out",
                                  std::string(pictures) + "/" + row.name + "-after.xwd"});
    EXPECT_TRUE(frameChanges.empty()) << frameChanges.front();
    EXPECT_EQ(RecentFiles(), usersRecent);
    EXPECT_EQ(activeProblem(), usersActive);
    EXPECT_TRUE(FolderState(mine) == usersFiles) << "the user's files were written";
    usersProblem.Reset();
    usersModelWindow.Reset();
    app.Reset();
    ComClient::DisconnectAll();
    calvex.End();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StudyBesideTheUsersCalvex,
    ::testing::Values(Row{"every_point_solves", true}, Row{"no_runner_every_point_fails", false},
                      Row{"a_point_without_geometry", true, 16, 24},
                      Row{"a_point_without_geometry_beside_the_model_alone", true, 16, 24, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace study_beside_user
