// A generated exploring object tried as a new user tries it: the coaxial
// example given as the basic model and data, one physical input "Relative
// permittivity" varied from 1 to 3 by 1, the catalogue's charge as the
// output. The wizard's generator writes the project; the user completes
// SetLabel (the Air block's permittivity) and BuildContour (a circle between
// the conductors) with a few lines, builds the project against the installed
// kit, registers it, and solves the sweep in the study program against an
// offscreen Calvex, first in the program's own process, then two points at
// once (the generated class registers itself as able to). The charge per
// metre is 2 pi eps0 eps_r U / ln(b / a) = 8.0261e-9 C/m times eps_r
// (U = 100 V, a = 10 mm, b = 20 mm).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/com/client/activation.h"
#include "platform/forms/form_controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"
#include "study/atelion/usable_processors.h"
#include "study/sondara/frame_sections.h"
#include "tests/sondara_sdk/sdk_test_support.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

int CoaxStudyRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The generator's questions and messages: a fresh folder asks nothing.
class CoaxStudyUi : public sondara::GeneratorUi {
  public:
    sondara::GeneratorAnswer Ask(const std::string& text) override {
        ADD_FAILURE() << "asked: " << text;
        return sondara::GeneratorAnswer::kCancel;
    }
    void ShowError(const std::string& text) override { errors += text + "\n"; }
    void ShowDone(const std::string& text) override { done = text; }
    void SetStage(const std::string&) override {}
    std::string errors;
    std::string done;
};

std::string CoaxStudyRead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces `from` (which must be there) by `to` in `text`.
void CoaxStudyEdit(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

class CoaxGeneratedStudy : public ::testing::Test {
  protected:
    void SetUp() override {
        Set("CALVORA_REGISTRY_ROOT", dir.File("registry"));
        Set("XDG_RUNTIME_DIR", dir.Path().string());
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        // This process and the build's programs read no system registry
        // layer; the kit's installed programs would read the one installed
        // into the prefix and leave out of this registry what it holds.
        Set("CALVORA_SYSTEM_REGISTRY", "");
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(CoaxStudyRun({CALVORA_CALVEX, "/Regserver"}), 0);
        int status = 0;
        const std::string output = sdk_test::SdkInstall(prefix, &status);
        ASSERT_EQ(status, 0) << output;
        regsvr = prefix + "/bin/calvora-regsvr";
        // The study library as the kit installs it: the generator looks for
        // its type library, the object's values are its classes.
        ASSERT_EQ(CoaxStudyRun({regsvr, "/s", prefix + "/lib/calvora/AK.so"}), 0);
        ASSERT_EQ(CoaxStudyRun({regsvr, "/s", CALVORA_RANDOM_MODULE}), 0);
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

    // Generates, completes, builds and registers the project; the library's
    // path. `modelCode`: the basic model becomes the statements of
    // BuildModel, read from the running Calvex; `asynchronous`: the object
    // also offers the asynchronous steps.
    std::string MakeObject(bool modelCode = false, int asynchronous = 0) {
        sondara::GeneratorRequest request;
        request.name = "CoaxEps";
        request.location = dir.File("projects");
        request.model = std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.mod";
        request.data = std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.des";
        sondara::WizardAnswers& a = request.answers;
        a.author = "A new user";
        a.problemType = 0;
        a.problemClass = 0;
        a.coordinates = 0;
        a.lengthUnits = 0;
        a.inputs = {{"Relative permittivity", "Physical", "Eps", "", "1", "3", "1"}};
        a.outputs = {{"Charge", "i5", 2, "Res.GetIntegral(cvKGrad_n_ds, Cnt).Abs()"}};
        a.modelCode = modelCode;
        a.asynchronous = asynchronous;
        CoaxStudyUi ui;
        sondara::ProjectLayout layout;
        EXPECT_TRUE(sondara::GenerateProject(request, ui, &layout)) << ui.errors;
        EXPECT_FALSE(ui.done.empty());
        const std::filesystem::path folder = layout.folder;

        // The user's few lines: the Air block's permittivity, and a circle
        // of radius 15 mm between the conductors.
        const std::filesystem::path module = folder / (layout.moduleBase + ".cpp");
        std::string text = CoaxStudyRead(module);
        CoaxStudyEdit(text, "// auto Lbs =", "auto Lbs =");
        CoaxStudyEdit(text, "// auto Lab =", "auto Lab =");
        CoaxStudyEdit(text, "// LabCnt = Lab.Content();", "LabCnt = Lab.Content();");
        CoaxStudyEdit(text, "// ... change LabCnt with Eps here ...",
                      "LabCnt.SetPermittivity(Eps);");
        CoaxStudyEdit(text, "// Lab.SetContent(LabCnt);", "Lab.SetContent(LabCnt);");
        CoaxStudyEdit(text,
                      "        Cnt.AddLineTo(CV.PointXY(0, 1), 0);\n"
                      "        Cnt.AddLineTo(CV.PointXY(2, 1), 180);\n"
                      "        Cnt.AddLineTo(CV.PointXY(0, 1), 180);\n",
                      "        Cnt.Delete(true);\n"
                      "        Cnt.AddLineTo(CV.PointXY(0.015, 0), 0);\n"
                      "        Cnt.AddLineTo(CV.PointXY(-0.015, 0), 180);\n"
                      "        Cnt.AddLineTo(CV.PointXY(0.015, 0), 180);\n");
        std::ofstream(module, std::ios::binary) << text;

        int status = 0;
        const std::string output = sdk_test::SdkBuild(folder.string(), prefix, "register", &status);
        EXPECT_EQ(status, 0) << output;
        return (folder / "CoaxEps.so").string();
    }

    // A session of the object sweeping the permittivity from 1 to 3 by 1.
    void Sweep(Atelion::StudyController& controller) {
        controller.NewSession2("CoaxEps");
        ASSERT_TRUE(controller.Doc().IsOpen());
        auto& doc = controller.Doc();
        const auto eps = doc.AllParams->Item(std::string("Relative permittivity"));
        ASSERT_TRUE(eps);
        eps->IsVariable = true;
        auto v = doc.InitVariable(*eps);
        v->Min = 1;
        v->Max = 3;
        v->Step = 1;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        controller.Solve();
    }

    void ExpectCharges(Atelion::StudyController& controller) {
        const auto& list = *controller.Doc().ResValues;
        ASSERT_EQ(list.AllCount(), 3);
        EXPECT_TRUE(controller.Doc().PointErrors.empty());
        for (long r = 1; r <= 3; ++r) {
            const auto pt = list.Item(r)->Item(1L);
            const double eps = pt->Param(0);
            SCOPED_TRACE("eps_r = " + std::to_string(eps));
            EXPECT_EQ(eps, static_cast<double>(r));
            const double exact = 8.0261e-9 * eps;
            EXPECT_NEAR(pt->Value(1), exact, 0.005 * exact);
        }
    }

    test_support::TempDir dir;
    const std::string prefix = dir.File("prefix");
    std::string regsvr;
    std::map<std::string, std::pair<std::string, bool>> saved;
};

TEST_F(CoaxGeneratedStudy, TheGeneratedObjectSolvesThePermittivitySweep) {
    const std::string library = MakeObject();
    ASSERT_TRUE(std::filesystem::exists(library));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(library).parent_path() /
                                        "CoaxEps_Files" / "CoaxEps_Basic.mod"));

    {
        // In the program's own process. The object holds its problem in
        // Calvex until the program lets go of it.
        Atelion::StudyController serial(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
        // Registered without the user's "Parallel" mark: the generated
        // class's registration gives it.
        ASSERT_TRUE(serial.RegisterNew(library, regsvr, false));
        Atelion::Register objects;
        objects.LoadExpObjs();
        ASSERT_EQ(objects.Count(), 1);
        EXPECT_EQ(objects.Item(1L)->ExpObj, "CoaxEps");
        EXPECT_EQ(objects.Item(1L)->Author, "A new user");
        EXPECT_TRUE(objects.Item(1L)->Parallel);
        serial.SetPointsAtOnce(1);
        Sweep(serial);
        ExpectCharges(serial);
    }

    // Two points at once, each in a point solver with a Calvex of its own.
    Atelion::StudyController parallel(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    parallel.SetPointSolver(CALVORA_ATELPOINT);
    parallel.SetPointsAtOnce(2);
    Sweep(parallel);
    ExpectCharges(parallel);
}

// The basic model written as the statements of BuildModel, read from the
// running Calvex while the project is generated: the object rebuilds the
// coaxial model at every point and solves the same sweep.
TEST_F(CoaxGeneratedStudy, TheModelWrittenAsCodeSolvesTheSameSweep) {
    const std::string library = MakeObject(true);
    ASSERT_TRUE(std::filesystem::exists(library));
    const std::string source =
        CoaxStudyRead(std::filesystem::path(library).parent_path() / "CoaxEps.cpp");
    EXPECT_NE(source.find("Shps.AddEdge("), std::string::npos);

    Atelion::StudyController serial(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(serial.RegisterNew(library, regsvr, false, true));
    serial.SetPointsAtOnce(1);
    Sweep(serial);
    ExpectCharges(serial);
}

// The asynchronous variant: Atelion drives its steps (load, mesh, save and
// solve through the runner beside the point solver, a Calvex that does not
// block), two points at once, each point process hosting its own copy.
TEST_F(CoaxGeneratedStudy, TheAsynchronousObjectSolvesTheSweepTwoPointsAtOnce) {
    // Points at once run in point solvers only where this run may keep two
    // processors busy (its affinity, as taskset sets it, and its group's
    // quota); with one, the asynchronous steps run in this process, driven
    // by the main window's timer (the test below).
    if (const int usable = Atelion::UsableProcessors(); usable < 2)
        GTEST_SKIP() << "two points at once need two processors; this run may use " << usable;
    const std::string library = MakeObject(false, 1);
    ASSERT_TRUE(std::filesystem::exists(library));
    {
        Atelion::StudyController registering(Atelion::ComObjectFactory(),
                                             Atelion::ComIteratorFactory());
        ASSERT_TRUE(registering.RegisterNew(library, regsvr, false));
    }
    Atelion::StudyController parallel(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    parallel.SetPointSolver(CALVORA_ATELPOINT);
    parallel.SetPointsAtOnce(2);
    Sweep(parallel);
    EXPECT_TRUE(parallel.Async()) << "the object offers the asynchronous steps";
    EXPECT_FALSE(parallel.Solving());
    ExpectCharges(parallel);
}

// The asynchronous variant in Atelion's own process: Solve on the main
// window starts the steps, the window's timer carries them on through the
// runner, and the window's loop runs until the study ends.
TEST_F(CoaxGeneratedStudy, TheAsynchronousObjectSolvesTheSweepFromTheMainWindow) {
    const std::string library = MakeObject(false, 1);
    ASSERT_TRUE(std::filesystem::exists(library));
    ASSERT_TRUE(WinApp::EnsureStarted());
    Atelion::StudyController controller(Atelion::ComObjectFactory(),
                                        Atelion::ComIteratorFactory());
    controller.SetRunner(CALVORA_ATELPUMP);
    ASSERT_TRUE(controller.RegisterNew(library, regsvr, false));
    Atelion::frmMain form(controller);
    ASSERT_TRUE(form.Show());
    WinApp::PumpUntilIdle();
    controller.NewSession2("CoaxEps");
    ASSERT_TRUE(controller.Doc().IsOpen());
    ASSERT_TRUE(controller.Async()) << "the object offers the asynchronous steps";
    auto& doc = controller.Doc();
    const auto eps = doc.AllParams->Item(std::string("Relative permittivity"));
    ASSERT_TRUE(eps);
    eps->IsVariable = true;
    auto v = doc.InitVariable(*eps);
    v->Min = 1;
    v->Max = 3;
    v->Step = 1;
    doc.SetVary(0, v);
    doc.VaryCount = 1;
    controller.Iterators().Init(&doc, nullptr);
    form.SelectTab(2);
    WinApp::PumpUntilIdle();

    CRect solve;
    form.btnSolve.GetClientRect(&solve);
    InputSim::Click(&form.btnSolve, solve.CenterPoint());
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(controller.Solving()) << "the points run while the window's loop goes on";
    // The loop ends once the study has; a watcher on the window's own loop
    // looks after every batch of events.
    int turns = 0;
    Forms::Timer watcher(form);
    watcher.SetInterval(40);
    watcher.onTimer = [&] {
        if (!controller.Solving() || ++turns > 6000) WinApp::Quit(0);
    };
    WinApp::Run();
    watcher.SetEnabled(false);
    ASSERT_LE(turns, 6000) << "the study did not end";
    ExpectCharges(controller);
    EXPECT_EQ(form.lvResult.Count(), 3);
    form.onQueryUnload = nullptr;
    form.Unload();
    WinApp::PumpUntilIdle();
}

}  // namespace
