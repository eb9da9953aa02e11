// An asynchronous exploring object end to end: the fixture CoaxAsync.so
// carries out each point of a sweep of the inner radius a = 4 ... 16 mm (b
// = 20 mm) by requests (load, mesh and save through the real runner
// Atelpump, the solve in a real Calvex without blocking, the charge through
// Atelpump's integrals). In process the study runs from Atelion's main
// window, which stays live: a user's tab clicks between the timer's ticks
// are handled while the points run. With two points at once each point
// process hosts its own copy. The charges agree with 2 pi eps0 U / ln(b /
// a) within 0.5 % either way, also when a report left in the registry by
// another run makes every request ask whether to wait and the user goes
// ahead.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "platform/com/client/activation.h"
#include "platform/forms/form_controls.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"
#include "study/atelion/study_registry.h"
#include "study/atelion/usable_processors.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

int AsyncCoaxRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The charge per metre (nC/m) between conductors of radii a and b (mm) at
// 100 V.
double AsyncCoaxCharge(double a, double b) {
    return 2 * M_PI * 8.854187817e-12 * 100 / std::log(b / a) * 1e9;
}

class AsyncCoaxStudy : public ::testing::Test {
  protected:
    void SetUp() override {
        Set("CALVORA_REGISTRY_ROOT", dir.File("registry"));
        Set("XDG_RUNTIME_DIR", dir.Path().string());
        // The caller's home, data and help folders are never read or written:
        // registration writes desktop files, and help comes from this tree.
        Set("HOME", dir.Path().string());
        Set("XDG_DATA_HOME", dir.File("data"));
        Set("XDG_CONFIG_HOME", dir.File("config"));
        Set("CALVORA_HELP_DIR", std::string(CALVORA_FIXTURES_DIR) + "/../../help");
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(AsyncCoaxRun({CALVORA_CALVEX, "/Regserver"}), 0);
        ASSERT_EQ(AsyncCoaxRun({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE}), 0);
        ASSERT_EQ(AsyncCoaxRun({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE}), 0);
        namespace fs = std::filesystem;
        library = dir.File("CoaxAsync.so");
        fs::copy_file(CALVORA_COAX_ASYNC_MODULE, library);
        fs::create_directories(dir.File("CoaxAsync_Files"));
        for (const char* ext : {".pbm", ".des", ".mod"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                          dir.File(std::string("CoaxAsync_Files/coaxial") + ext));
    }
    void TearDown() override {
        ComClient::DisconnectAll();
        for (auto& [name, value] : saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = ::getenv(name.c_str());
        saved[name] = {old ? old : "", old != nullptr};
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A session of the registered fixture sweeping a from 4 to 16 by 4.
    void SessionOfFourPoints(Atelion::StudyController& controller) {
        controller.NewSession2("CoaxAsync");
        ASSERT_TRUE(controller.Doc().IsOpen());
        ASSERT_TRUE(controller.Async()) << "the fixture is asynchronous";
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 4;
        v->Max = 16;
        v->Step = 4;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
    }
    void ExpectTheAnalyticCharges(const Atelion::StudyController& controller) {
        const auto& doc = const_cast<Atelion::StudyController&>(controller).Doc();
        EXPECT_TRUE(doc.PointErrors.empty())
            << (doc.PointErrors.empty() ? "" : doc.PointErrors.begin()->second);
        const auto& list = *doc.ResValues;
        ASSERT_EQ(list.AllCount(), 4);
        for (long r = 1; r <= 4; ++r) {
            const auto pt = list.Item(r)->Item(1L);
            const double a = pt->Param(0);
            SCOPED_TRACE("a = " + std::to_string(a) + " mm");
            EXPECT_EQ(a, 4.0 * static_cast<double>(r));
            const double exact = AsyncCoaxCharge(a, 20);
            EXPECT_NEAR(pt->Value(2), exact, 0.005 * exact);
        }
    }

    test_support::TempDir dir;
    std::string library;
    std::map<std::string, std::pair<std::string, bool>> saved;
};

TEST_F(AsyncCoaxStudy, InProcessTheWindowStaysLiveWhileThePointsRun) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    controller.SetRunner(CALVORA_ATELPUMP);
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    Atelion::frmMain form(controller);
    ASSERT_TRUE(form.Show());
    WinApp::PumpUntilIdle();
    SessionOfFourPoints(controller);
    form.SelectTab(2);
    WinApp::PumpUntilIdle();

    CRect solve;
    form.btnSolve.GetClientRect(&solve);
    InputSim::Click(&form.btnSolve, solve.CenterPoint());
    WinApp::PumpUntilIdle();
    // The first point runs while the window's loop goes on.
    ASSERT_TRUE(controller.Solving());
    EXPECT_EQ(form.btnSolve.GetWindowText(), Atelion::Text(101));
    EXPECT_TRUE(form.Timer1.Enabled());
    EXPECT_TRUE(form.btnExit.IsWindowEnabled()) << "the window stays usable";

    // A user clicks through the tabs between the ticks; the Result page
    // holds while solving, so every click is handled by the window.
    int clicks = 0, clicksWhileSolving = 0, clicksDuringMainSolve = 0, tabLeft = 0;
    bool overTime = false;
    Forms::Timer user(form);
    user.SetInterval(40);
    user.onTimer = [&] {
        if (!controller.Solving() || ++clicks > 6000) {
            overTime = clicks > 6000;
            WinApp::Quit(0);
            return;
        }
        const int tab = clicks % 2 == 0 ? 0 : 3;
        RECT r{};
        form.TabDlg.SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(tab),
                                reinterpret_cast<LPARAM>(&r));
        InputSim::Click(&form.TabDlg, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        ++clicksWhileSolving;
        if (controller.Requests().State() == 1) ++clicksDuringMainSolve;
        if (form.CurrentTab() != 2) ++tabLeft;
    };
    WinApp::Run();
    user.SetEnabled(false);
    ASSERT_FALSE(overTime) << "the study did not end";

    EXPECT_GT(clicksWhileSolving, 4);
    EXPECT_GT(clicksDuringMainSolve, 0) << "clicks are handled while Calvex solves";
    EXPECT_EQ(tabLeft, 0) << "the Result page holds while solving";
    ExpectTheAnalyticCharges(controller);
    EXPECT_EQ(form.lvResult.Count(), 4);
    EXPECT_EQ(form.lblState.Caption(), Atelion::Text(159));
    EXPECT_FALSE(form.Timer1.Enabled());
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty()) << "every run key was read";
    form.onQueryUnload = nullptr;
    form.Unload();
    WinApp::PumpUntilIdle();
}

TEST_F(AsyncCoaxStudy, TwoPointProcessesHostTheirOwnCopies) {
    // Point processes run only where this run may keep two processors busy
    // (its affinity, as taskset sets it, and its group's quota); with one,
    // the asynchronous steps run in this process, driven by the main
    // window's timer (the test above).
    if (const int usable = Atelion::UsableProcessors(); usable < 2)
        GTEST_SKIP() << "two point processes need two processors; this run may use " << usable;
    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false, true));
    controller.SetPointSolver(CALVORA_ATELPOINT);
    controller.SetPointsAtOnce(2);
    SessionOfFourPoints(controller);
    controller.Solve();
    EXPECT_FALSE(controller.Solving());
    ExpectTheAnalyticCharges(controller);
    EXPECT_TRUE(Atelion::ListRegSubkeys("Async").empty()) << "every run key was read";
}

// A manual Atelpump run leaves its report under "Async"; every request of
// the shipped session then asks whether to wait for it. Going ahead (No)
// starts each request with all it needs: the charges come back.
TEST_F(AsyncCoaxStudy, GoingAheadBesideALeftReportSolvesTheShippedSession) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    controller.SetRunner(CALVORA_ATELPUMP);
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    Atelion::frmMain form(controller);
    ASSERT_TRUE(form.Show());
    WinApp::PumpUntilIdle();
    const std::string session = dir.File("coax_async_sweep.aks");
    std::filesystem::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/atelion/coax_async_sweep.aks",
                               session);
    controller.OpenSession2(session);
    ASSERT_TRUE(controller.Doc().IsOpen());
    ASSERT_TRUE(controller.Async()) << "the fixture is asynchronous";

    const std::string deal = "Calculating integrals for 'coaxial' problem";
    ASSERT_TRUE(Atelion::WriteRegValue("Async\\I 999999", "Deal", deal));
    const std::string question = Atelion::Text(554) + deal + Atelion::Text(555);
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter boxes([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdNo;
    });

    form.SelectTab(2);
    WinApp::PumpUntilIdle();
    CRect solve;
    form.btnSolve.GetClientRect(&solve);
    InputSim::Click(&form.btnSolve, solve.CenterPoint());
    int ticks = 0;
    Forms::Timer watch(form);
    watch.SetInterval(40);
    watch.onTimer = [&] {
        if (!controller.Solving() || ++ticks > 6000) WinApp::Quit(0);
    };
    if (controller.Solving()) WinApp::Run();
    watch.SetEnabled(false);
    ASSERT_LE(ticks, 6000) << "the study did not end";

    ExpectTheAnalyticCharges(controller);
    // Load, mesh, save, solve and integrals for each of the four points.
    EXPECT_EQ(shown.size(), 20u);
    for (const std::string& text : shown) EXPECT_EQ(text, question);
    EXPECT_EQ(Atelion::ListRegSubkeys("Async"), std::vector<std::string>{"I 999999"})
        << "every run of this study was read; the other report is left alone";
}

}  // namespace
