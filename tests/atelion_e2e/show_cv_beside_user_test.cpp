// Atelion's "Show CV" / "Hide CV" beside the user's own Calvex, on a real X
// server (Xvfb) under a window manager (openbox). The user started Calvex
// as a user starts it, on a copy of the coaxial problem, and added a vertex
// to its model without saving. Atelion's main window opens the shipped
// session coax_sweep.aks, whose object Coax works in that same Calvex: the
// button reads "Hide CV" from the start (Calvex is on the screen), a click
// on it (through the X server) says in a box that the study does not hide
// the user's program, and the user's window stays mapped, also after
// Atelion has ended; the program runs on with the edit.
//
// The test starts Xvfb and openbox of its own, runs itself again on that
// display (the toolkit starts once per process, on one platform) and ends
// every program it started.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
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
#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "platform/win/win_defs.h"
#include "platform/win/wnd.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"
#include "tests/atelion_e2e/beside_user.h"
#include "tests/temp_dir.h"
#include "tests/user_session.h"
#include "tests/x_desktop.h"

// A namespace of its own: the test files of this folder share unity batches.
namespace show_cv_beside_user {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::EnvironmentWith;
using test_support::FindOnPath;
using Child = test_support::ChildProcess;
using namespace beside_user;
using test_support::VisibleWindowsOf;

// -1 when the member does not answer a boolean.
int BoolOf(const ComClient::LateCallResult& r) {
    if (!r.Ok() || r.value.vt != VT_BOOL) return -1;
    return r.value.boolVal != VARIANT_FALSE ? 1 : 0;
}

class ShowCvBesideTheUsersCalvex : public ::testing::Test {
  protected:
    void TearDown() override { ComClient::DisconnectAll(); }
};

TEST_F(ShowCvBesideTheUsersCalvex, TheStudyNeitherHidesTheUsersCalvexNorLosesItsEdit) {
    if (!test_support::OnTheTestsDisplay())
        return test_support::RunOnOwnDisplay({"QT_QPA_PLATFORM=xcb"}, std::chrono::seconds(300));
    const test_support::TempDir dir;
    const test_support::PrivateUserSession userSession(
        dir, std::string(CALVORA_FIXTURES_DIR) + "/../../help", CALVORA_BUILT_MODULE_DIR);
    ASSERT_TRUE(RegisterStudyClasses());
    const std::string library = InstallStudyObject(dir, CALVORA_COAX_MODULE, "Coax");

    // The user's Calvex on a copy of the coaxial model, with a vertex added
    // and not saved.
    const fs::path mine = UsersCoaxialCopy(dir);
    const std::string users = (mine / "coaxial.pbm").string();
    Child calvex;
    ASSERT_TRUE(calvex.Start({CALVORA_CALVEX, users},
                             EnvironmentWith({"CALVORA_QPA=", "QT_QPA_PLATFORM=xcb"}),
                             dir.File("calvex.txt")));
    const auto usersWindowShown = [&] { return !VisibleWindowsOf(calvex.Pid(), "Calvex").empty(); };
    ASSERT_TRUE(PumpUntil(usersWindowShown, 60)) << "the user's Calvex showed no window";
    ComPtr<IDispatch> app;
    std::string why;
    ASSERT_TRUE(SUCCEEDED(ComClient::CreateObject("Calvora.Application", app.Receive(), &why)) &&
                app)
        << why;
    ASSERT_EQ(ComClient::LastStartedServer(), 0) << "the user's Calvex answers";
    ComPtr<IDispatch> problem;
    ASSERT_TRUE(PumpUntil(
        [&] {
            problem = ObjectOf(ComClient::LateGet(app.Get(), "ActiveProblem"));
            return problem != nullptr;
        },
        60));
    ASSERT_TRUE(ComClient::LateCall(problem.Get(), "LoadModel", DISPATCH_METHOD).Ok());
    ComPtr<IDispatch> model = ObjectOf(ComClient::LateGet(problem.Get(), "Model"));
    ASSERT_TRUE(model);
    const ComPtr<IDispatch> shapes = ObjectOf(ComClient::LateGet(model.Get(), "Shapes"));
    ASSERT_TRUE(shapes);
    ASSERT_TRUE(ComClient::LateCall(shapes.Get(), "AddVertexXY", DISPATCH_METHOD,
                                    {Variant(0.0312), Variant(0.0021)})
                    .Ok());
    ASSERT_EQ(BoolOf(ComClient::LateGet(model.Get(), "Saved")), 0);

    // Atelion's window on the shipped session.
    ASSERT_TRUE(WinApp::EnsureStarted());
    auto owned = std::make_unique<Atelion::StudyController>(Atelion::ComObjectFactory(),
                                                            Atelion::ComIteratorFactory());
    Atelion::StudyController& controller = *owned;
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    auto window = std::make_unique<Atelion::frmMain>(controller);
    Atelion::frmMain& form = *window;
    ASSERT_TRUE(form.Show());
    ASSERT_TRUE(
        PumpUntil([&] { return !VisibleWindowsOf(::getpid(), "Parametric Atelion").empty(); }));
    const std::string session = dir.File("coax_sweep.aks");
    fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/atelion/coax_sweep.aks", session);
    controller.OpenSession2(session);
    ASSERT_TRUE(controller.Doc().IsOpen());
    WinApp::PumpUntilIdle();
    // Calvex is on the screen, and the button says so.
    EXPECT_EQ(form.btnCalvora.GetWindowText(), Atelion::Text(116));

    // "Hide CV", clicked through the X server: refused in a box, the user's
    // window stays.
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    });
    CRect button;
    form.btnCalvora.GetWindowRect(&button);
    const std::string xdotool = FindOnPath("xdotool");
    ASSERT_EQ(test_support::RunProgram({xdotool, "mousemove", "--sync",
                                        std::to_string(button.CenterPoint().x),
                                        std::to_string(button.CenterPoint().y), "click", "1"}),
              0);
    EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); })) << "the click said nothing";
    if (!boxes.empty()) {
        EXPECT_EQ(boxes.front().rfind("Calvex is the user's own program", 0), 0u) << boxes.front();
    }
    EXPECT_TRUE(usersWindowShown()) << "the study hid the user's Calvex";
    EXPECT_EQ(form.btnCalvora.GetWindowText(), Atelion::Text(116)) << "Calvex is on the screen";

    // Atelion ends; the user's Calvex runs on, on the screen, with the edit.
    controller.Doc().Saved = true;
    EXPECT_TRUE(controller.ExitSession());
    WinApp::PumpUntilIdle();
    window.reset();
    owned.reset();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(calvex.Running());
    EXPECT_TRUE(usersWindowShown()) << "the user's Calvex is hidden after Atelion ended";
    const ComPtr<IDispatch> main = ObjectOf(ComClient::LateGet(app.Get(), "MainWindow"));
    EXPECT_EQ(main ? BoolOf(ComClient::LateGet(main.Get(), "Visible")) : -1, 1);
    EXPECT_EQ(BoolOf(ComClient::LateGet(model.Get(), "Saved")), 0) << "the edit is gone";
    model.Reset();
    problem.Reset();
    app.Reset();
    ComClient::DisconnectAll();
    calvex.End();
}

}  // namespace show_cv_beside_user
