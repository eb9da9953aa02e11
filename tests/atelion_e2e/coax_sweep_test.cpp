// The study program end to end: a real Calvex in a private registry and
// runtime folder, the fixture Coax.so registered as an exploring object
// the way the Register button does it, and a sweep of the inner radius a =
// 4 ... 20 mm (b = 20 mm) solved point by point. The capacitances agree
// with 2 pi eps0 / ln(b / a) within 0.5 %; a = b, where no region is left
// between the conductors, is refused by Calvex and kept as a failed point;
// the saved session reads back with all five points and the mark.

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
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

int CoaxRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private registry and runtime folder with Calvex, the study library,
// the iterators and a copy of the fixture with its work folder.
class CoaxStudy : public ::testing::Test {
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
        ASSERT_EQ(CoaxRun({CALVORA_CALVEX, "/Regserver"}), 0);
        ASSERT_EQ(CoaxRun({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE}), 0);
        ASSERT_EQ(CoaxRun({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE}), 0);
        namespace fs = std::filesystem;
        library = dir.File("Coax.so");
        fs::copy_file(CALVORA_COAX_MODULE, library);
        fs::create_directories(dir.File("Coax_Files"));
        for (const char* ext : {".pbm", ".des", ".mod"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                          dir.File(std::string("Coax_Files/coaxial") + ext));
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
    // A session of the registered fixture sweeping a from 4 to 20 by 4.
    void SweepInnerRadius(Atelion::StudyController& controller) {
        controller.NewSession2("Coax");
        ASSERT_TRUE(controller.Doc().IsOpen());
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 4;
        v->Max = 20;
        v->Step = 4;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        controller.Solve();
    }

    test_support::TempDir dir;
    std::string library;
    std::map<std::string, std::pair<std::string, bool>> saved;
};

TEST_F(CoaxStudy, AnInnerRadiusSweepMatchesTheAnalyticCapacitance) {
    Atelion::StudyController controller(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(controller.RegisterNew(library, CALVORA_REGSVR, false));
    Atelion::Register objects;
    objects.LoadExpObjs();
    ASSERT_EQ(objects.Count(), 1);
    EXPECT_EQ(objects.Item(1L)->ExpObj, "Coax");
    EXPECT_EQ(objects.Item(1L)->FName, library);
    EXPECT_EQ(objects.Item(1L)->Author, "Norvelle test fixtures");

    SweepInnerRadius(controller);
    const auto& doc = controller.Doc();
    const auto& list = *doc.ResValues;
    ASSERT_EQ(list.AllCount(), 5);
    const double eps0 = 8.854187817e-12;
    for (long r = 1; r <= 4; ++r) {
        const auto pt = list.Item(r)->Item(1L);
        const double a = pt->Param(0);
        SCOPED_TRACE("a = " + std::to_string(a) + " mm");
        EXPECT_EQ(a, 4.0 * static_cast<double>(r));
        const double exact = 2 * M_PI * eps0 / std::log(20 / a) * 1e12;
        EXPECT_NEAR(pt->Value(1), exact, 0.005 * exact);
    }
    const auto last = list.Item(5L)->Item(1L);
    EXPECT_EQ(last->Param(0), 20);
    EXPECT_EQ(last->Value(1), AK::kNoValue);
    ASSERT_EQ(doc.PointErrors.count(5), 1u);
    // The object's error information reaches the program (one platform
    // library for the program and the modules it loads): the failure reads
    // as the object wrote it, not as its code.
    const std::string& failure = doc.PointErrors.at(5);
    EXPECT_EQ(failure.rfind("GetResult: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find("0x"), std::string::npos) << failure;
    // Calvex's own reason, carried through the object's call and its
    // error information.
    EXPECT_NE(failure.find("SolveProblem: No block of the model has material data"),
              std::string::npos)
        << failure;

    std::string err;
    const std::string path = dir.File("coax.aks");
    ASSERT_TRUE(controller.Doc().Save(path, err)) << err;
    Atelion::SessionDoc back;
    ASSERT_TRUE(back.Load(path, err)) << err;
    EXPECT_EQ(back.ResValues->AllCount(), 5);
    EXPECT_EQ(back.PointErrors, doc.PointErrors);
    EXPECT_DOUBLE_EQ(back.ResValues->Item(2L)->Item(1L)->Value(1),
                     list.Item(2L)->Item(1L)->Value(1));
}

// The /proc entries of this process's children that still run (zombies
// are reaped on the way).
std::vector<pid_t> CoaxRunningChildren() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state != 'Z') out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

TEST_F(CoaxStudy, FourPointsAtOnceGiveTheSameValuesAndFailuresStayAlone) {
    Atelion::StudyController serial(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(serial.RegisterNew(library, CALVORA_REGSVR, false, true));
    serial.SetPointsAtOnce(1);
    SweepInnerRadius(serial);
    ASSERT_EQ(serial.Doc().ResValues->AllCount(), 5);
    // The Calvex of this process's own object runs on; the points' ones
    // must not.
    const std::vector<pid_t> before = CoaxRunningChildren();

    Atelion::StudyController parallel(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    parallel.SetPointSolver(CALVORA_ATELPOINT);
    parallel.SetPointsAtOnce(4);
    SweepInnerRadius(parallel);
    const auto& list = *parallel.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 5);
    for (long r = 1; r <= 5; ++r) {
        SCOPED_TRACE("point " + std::to_string(r));
        const auto pt = list.Item(r)->Item(1L);
        EXPECT_EQ(pt->Param(0), 4.0 * static_cast<double>(r));
        EXPECT_NEAR(pt->Value(1), serial.Doc().ResValues->Item(r)->Item(1L)->Value(1), 1e-9 * 250);
    }
    ASSERT_EQ(parallel.Doc().PointErrors.size(), 1u);
    EXPECT_EQ(parallel.Doc().PointErrors.count(5), 1u) << "a = b is refused";
    EXPECT_EQ(parallel.Doc().PointErrors[5], serial.Doc().PointErrors.at(5))
        << "the point solver hands the object's text on";
    EXPECT_EQ(CoaxRunningChildren(), before) << "no point solver or Calvex of a point is left";

    // A point whose Calvex dies fails alone.
    Set("COAX_FIXTURE_KILL_CALVEX_AT", "12");
    parallel.Doc().ResValues->Clear();
    parallel.Doc().PointErrors.clear();
    parallel.Iterators().Init(&parallel.Doc(), nullptr);
    parallel.Solve();
    ::unsetenv("COAX_FIXTURE_KILL_CALVEX_AT");
    ASSERT_EQ(list.AllCount(), 5);
    EXPECT_EQ(list.Item(3L)->Item(1L)->Value(1), AK::kNoValue);
    EXPECT_EQ(parallel.Doc().PointErrors.count(3), 1u);
    for (long r : {1L, 2L, 4L})
        EXPECT_NEAR(list.Item(r)->Item(1L)->Value(1),
                    serial.Doc().ResValues->Item(r)->Item(1L)->Value(1), 1e-6);
    EXPECT_EQ(CoaxRunningChildren(), before);
}

TEST_F(CoaxStudy, StopKeepsTheAppendedPointsAndLeavesNoChild) {
    Atelion::StudyController parallel(Atelion::ComObjectFactory(), Atelion::ComIteratorFactory());
    ASSERT_TRUE(parallel.RegisterNew(library, CALVORA_REGSVR, false, true));
    parallel.SetPointSolver(CALVORA_ATELPOINT);
    parallel.SetPointsAtOnce(2);
    parallel.onPointAppended = [&] { parallel.StopPressed(); };
    SweepInnerRadius(parallel);
    const std::int32_t kept = parallel.Doc().ResValues->AllCount();
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, 5);
    EXPECT_FALSE(parallel.Solving());
    EXPECT_TRUE(CoaxRunningChildren().empty()) << "Stop ends every point solver and its Calvex";
    // Solve again goes on after the kept points.
    parallel.onPointAppended = nullptr;
    parallel.Solve();
    EXPECT_EQ(parallel.Doc().ResValues->AllCount(), 5);
}

}  // namespace
