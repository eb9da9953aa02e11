// The engine against a real Calvex started offscreen with a private
// registry and runtime folder: generated problems, steps, tolerance runs and
// the optimiser on the parallel plate, checked against the analytic field.

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crt_random.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/optimizer.h"
#include "labeltool/engine/problem_operations.h"
#include "labeltool/engine/label_property_access.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/property_trees.h"
#include "labeltool/engine/tree_sink.h"
#include "labeltool/engine/quantities.h"
#include "labeltool/engine/step_records.h"
#include "labeltool/engine/study_trials.h"
#include "labeltool/engine/tolerance_statistics.h"
#include "platform/com/client/activation.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

constexpr double kEps0 = 8.854187817e-12;
// The parallel plate example: gap 10 mm, 100 V, relative permittivity 2.
constexpr double kGap = 0.01;
constexpr double kVolts = 100.0;
constexpr double kRelative = 2.0;

// Records what the engine shows instead of showing it.
class EngineTestUi : public EngineUi {
  public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskOkCancel(const std::string& text) override {
        messages.push_back(text);
        return true;
    }
    std::vector<std::string> messages;
};

int RunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One private Calvex for the whole suite: registered in a private registry,
// started by the engine's first connection, ended with the suite.
class CalvexEngine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = new test_support::TempDir();
        ::setenv("CALVORA_REGISTRY_ROOT", s_dir->File("registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", s_dir->Path().string().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR, 1);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(RunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
    }
    static void TearDownTestSuite() {
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        m_previousUi = SetEngineUi(&m_ui);
        m_savedKind = g_nAnalysisKind;
    }
    void TearDown() override {
        // What the engine told the user explains a failure.
        if (HasFailure()) {
            for (const auto& message : m_ui.messages) std::fprintf(stderr, "engine: %s\n", message.c_str());
        }
        SetEngineUi(m_previousUi);
        g_nAnalysisKind = m_savedKind;
    }

    // A fresh copy of the parallel plate whose top-left corner vertex is
    // labelled "P" (a point to read the field at); returns the problem path.
    std::string PreparePlate(const std::string& name) {
        return PrepareExample(name, "parallel_plate", 0.0, kGap);
    }

    // A fresh copy of an example whose vertex nearest (x, y) carries the
    // vertex label "P" (with no condition).
    std::string PrepareExample(const std::string& name, const std::string& example, double x,
                               double y) {
        const std::filesystem::path folder = s_dir->Path() / name;
        std::filesystem::create_directories(folder);
        // The problem, model and data files; no results.
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(CALVORA_EXAMPLES_DIR) / example)) {
            if (entry.path().extension() == ".res") continue;
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
        }
        const std::string path = (folder / (example + ".pbm")).string();
        const CvObject app = GetCvApplication();
        const CvObject problem = OpenCvProblem(path);
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        const CvObject corner = model.Object("Shapes").Object("Vertices").Object(
            "Nearest", {Variant(app.Object("PointXY", {Variant(x), Variant(y)}).Get())});
        corner.Put("Label", Variant("P"));
        model.Call("Save");
        // The label exists in the data document, with no condition.
        const CvObject data = problem.Object("DataDoc");
        data.Object("Labels", {Variant(std::int32_t{kVertexLabel})}).Object("Add").Put("Name", Variant("P"));
        data.Call("Save");
        model.Call("Close", {Variant(false), Variant("")});
        problem.Call("Close", {Variant(false), Variant("")});
        return path;
    }

    // Gives the model edge nearest (x, y) of the problem at `path` the edge
    // label `name`, which the data document holds with no condition.
    void LabelNearestEdge(const std::string& path, double x, double y, const std::string& name) {
        const CvObject app = GetCvApplication();
        const CvObject problem = OpenCvProblem(path);
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        model.Object("Shapes").Object("Edges").Object(
            "Nearest", {Variant(app.Object("PointXY", {Variant(x), Variant(y)}).Get())})
            .Put("Label", Variant(name));
        model.Call("Save");
        const CvObject data = problem.Object("DataDoc");
        data.Object("Labels", {Variant(std::int32_t{kEdgeLabel})}).Object("Add").Put("Name", Variant(name));
        data.Call("Save");
        model.Call("Close", {Variant(false), Variant("")});
        problem.Call("Close", {Variant(false), Variant("")});
    }

    // A value of quantity `code` on the label `name` of kind `labelKind`
    // (or of the circuit device `name`), at time or phase `moment`.
    static CLValDescr ValueOn(int code, int labelKind, const std::string& name, double moment = 0,
                              int owner = kOwnerDataLabel) {
        CLValDescr value;
        value.m_nQuantityCode = code;
        value.m_label.m_nOwner = owner;
        value.m_label.m_strName = name;
        value.m_label.m_nKind = labelKind;
        value.m_dTimeOrPhase = moment;
        return value;
    }

    // Solves the problem at `path` and collects the values through the engine.
    std::vector<CLResult> SolveAndCollect(const std::string& path, const std::vector<CLValDescr>& values) {
        CLAnalysisData analysis;
        analysis.m_strBaseProblem = path;
        analysis.m_values = values;
        CLProblem problem(&analysis);
        EXPECT_TRUE(problem.Open(true, true));
        EXPECT_EQ(problem.Solve(nullptr, problem.GetTitle(1, true), 300), 0);
        EXPECT_TRUE(problem.CollectResults(values));
        std::vector<CLResult> results = problem.m_results;
        problem.Close();
        return results;
    }

    static CLValDescr FluxDensityAtP() {
        CLValDescr value;
        value.m_bPointValue = true;
        value.m_nQuantityCode = 7;  // |D|
        value.m_label.m_nOwner = kOwnerDataLabel;
        value.m_label.m_strName = "P";
        value.m_label.m_nKind = kVertexLabel;
        value.m_strName = "D";
        return value;
    }

    static CLLabel Dielectric() {
        CLLabel label;
        label.m_nOwner = kOwnerDataLabel;
        label.m_strName = "Dielectric";
        label.m_nKind = kBlockLabel;
        return label;
    }

    // Solves and collects the record, then adds it to the list.
    static void SolveInto(CLAnalysisData& analysis, CLProblem& record) {
        ASSERT_EQ(record.Solve(nullptr, record.GetTitle(1, true), 120), 0);
        ASSERT_TRUE(record.CollectResults(analysis.m_values));
        AddProblem(analysis, record);
    }

    EngineTestUi m_ui;
    static test_support::TempDir* s_dir;

  private:
    EngineUi* m_previousUi = nullptr;
    int m_savedKind = 0;
};

test_support::TempDir* CalvexEngine::s_dir = nullptr;

TEST_F(CalvexEngine, ConnectsAndTellsTheVersionAsNumbers) {
    ASSERT_TRUE(GetCvApplication());
    EXPECT_TRUE(CvVersionAtLeast(5, 1));
    EXPECT_TRUE(CvVersionAtLeast(5, 4));
    EXPECT_FALSE(CvVersionAtLeast(5, 10));
    EXPECT_FALSE(g_strCvVersion.empty());
}

// Records tree items as "indent text [data]" lines.
class CalvexOutlineTree : public TreeSink {
  public:
    Item InsertItem(Item parent, const std::string& text, int, std::int64_t data) override {
        const int depth = parent == kRoot ? 0 : m_depth[static_cast<std::size_t>(parent - 1)] + 1;
        m_depth.push_back(depth);
        lines.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + text + " [" +
                        std::to_string(data) + "]");
        return static_cast<Item>(m_depth.size());
    }
    Item GetRootItem(int) const override { return kRoot; }
    std::vector<std::string> lines;

  private:
    std::vector<int> m_depth;
};

TEST_F(CalvexEngine, PropertyTreesOfTheProblemsLabels) {
    const std::string path = PreparePlate("trees");
    const CvObject problem = OpenCvProblem(path);
    const CvObject data = problem.Object("DataDoc");
    CalvexOutlineTree block;
    FillLabelPropertiesFromLabel(
        block, data.Object("Labels", {Variant(std::int32_t{kBlockLabel})}).Object("Item", {Variant("Dielectric")}), 0);
    EXPECT_EQ(block.lines,
              (std::vector<std::string>{"Electric permititivity [4]", "  X [204]", "  Y [404]",
                                        "  X (Absolute) [604]", "  Y (Absolute) [804]",
                                        "Electric charge density [5]"}));
    CalvexOutlineTree edge;
    FillLabelPropertiesFromLabel(
        edge, data.Object("Labels", {Variant(std::int32_t{kEdgeLabel})}).Object("Item", {Variant("Plate")}), 0);
    EXPECT_EQ(edge.lines, (std::vector<std::string>{"Voltage [8]", "  Voltage [208]",
                                                    "  X Coefficient [408]", "  Y Coefficient [608]"}));
    CalvexOutlineTree own;
    FillPropertyTreeFromProblem(own, problem);
    EXPECT_EQ(own.lines, (std::vector<std::string>{"Z-Length [49]"}));
    problem.Call("Close", {Variant(false), Variant("")});
}

// Reads and writes one property through a bound access.
struct PropertyProbe {
    CLProblem& problem;
    double Read(const CLLabel& label, int code) {
        LabelPropertyAccess access;
        access.CopyProblem(problem);
        EXPECT_TRUE(access.Bind(label, code));
        return access.GetValue();
    }
    void Write(const CLLabel& label, int code, double value) {
        LabelPropertyAccess access;
        access.CopyProblem(problem);
        ASSERT_TRUE(access.Bind(label, code));
        ASSERT_TRUE(access.SetValue(value));
    }
};

TEST_F(CalvexEngine, PropertyValuesThroughTheLabels) {
    CLAnalysisData plate;
    plate.m_strBaseProblem = PreparePlate("properties");
    CLProblem problem(&plate);
    ASSERT_TRUE(problem.Open(false, true));
    PropertyProbe probe{problem};
    const CLLabel dielectric = Dielectric();
    // An isotropic block: writing one relative component sets both.
    EXPECT_NEAR(probe.Read(dielectric, 4), kRelative, 1e-6);
    probe.Write(dielectric, 4 + 200 * 2, 3.0);
    EXPECT_NEAR(probe.Read(dielectric, 4 + 200 * 1), 3.0, 1e-6);
    EXPECT_NEAR(probe.Read(dielectric, 4 + 200 * 2), 3.0, 1e-6);
    EXPECT_NEAR(probe.Read(dielectric, 4 + 200 * 3), 3.0 * kEps0, 1e-6 * kEps0);
    // Code 1205: the charge density (property 5), whatever the component.
    EXPECT_EQ(probe.Read(dielectric, 1205), 0);
    probe.Write(dielectric, 1205, 1e-6);
    EXPECT_NEAR(probe.Read(dielectric, 5), 1e-6, 1e-12);
    // The plate's voltage as a linear function 10 + 2x - y.
    const CLLabel plateEdge{kOwnerDataLabel, "Plate", kEdgeLabel};
    probe.Write(plateEdge, 8, 10);
    probe.Write(plateEdge, 8 + 200 * 2, 2);
    probe.Write(plateEdge, 8 + 200 * 3, -1);
    EXPECT_NEAR(probe.Read(plateEdge, 8 + 200 * 1), 10, 1e-6);
    EXPECT_NEAR(probe.Read(plateEdge, 8 + 200 * 2), 2, 1e-6);
    EXPECT_NEAR(probe.Read(plateEdge, 8 + 200 * 3), -1, 1e-6);
    // A label that does not exist is refused with its message.
    LabelPropertyAccess missing;
    missing.CopyProblem(problem);
    EXPECT_FALSE(missing.Bind(CLLabel{kOwnerDataLabel, "Nowhere", kBlockLabel}, 4));
    ASSERT_FALSE(m_ui.messages.empty());
    EXPECT_EQ(m_ui.messages.back(), "Cannot set property.\n\nUnknown label Nowhere");
    problem.Close();

    // A magnet's coercive force: 900000 A/m at pi/2.
    CLAnalysisData wire;
    wire.m_strBaseProblem = PrepareExample("coercive", "line_wire", 0.0, 0.0);
    CLProblem magnet(&wire);
    ASSERT_TRUE(magnet.Open(false, true));
    PropertyProbe magnetProbe{magnet};
    const CLLabel air{kOwnerDataLabel, "Air", kBlockLabel};
    magnetProbe.Write(air, 3 + 200 * 1, 900000);
    magnetProbe.Write(air, 3 + 200 * 2, 90);
    EXPECT_NEAR(magnetProbe.Read(air, 3), 900000, 1e-3);
    EXPECT_NEAR(magnetProbe.Read(air, 3 + 200 * 2), 90, 1e-4);
    magnet.Close();
}

TEST_F(CalvexEngine, AFailedSolveThrowsWithTheMainProgramsText) {
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = PreparePlate("unsolvable");
    CLProblem problem(&analysis);
    ASSERT_TRUE(problem.Open(true, true));
    // The problem's edges keep their labels while the data document loses
    // them: the main program refuses to solve.
    const CvObject edges = problem.m_pProblem.Object("DataDoc").Object(
        "Labels", {Variant(std::int32_t{kEdgeLabel})});
    edges.Call("Remove", {Variant("Plate")});
    edges.Call("Remove", {Variant("Ground")});
    problem.m_pProblem.Object("DataDoc").Call("Save");
    try {
        problem.Solve(nullptr, "Base problem", 120);
        ADD_FAILURE() << "the solve did not fail";
    } catch (const CTGDException& error) {
        // Text 180, then the main program's own reason, which names the label.
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Some error occurs when calling Calvora from Tagdrift.\nCalvora "
                             "returns the following message:\n\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("Plate"), std::string::npos) << text;
    }
    problem.Close();
}

TEST_F(CalvexEngine, ThreeStepsOfTenPercentPermittivity) {
    g_nAnalysisKind = kSerialAnalysis;
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = PreparePlate("serial");
    analysis.m_strWorkingFolder = WorkingFolderFor(analysis.m_strBaseProblem);
    // A second value at a vertex label that marks no vertex.
    CLValDescr nowhere = FluxDensityAtP();
    nowhere.m_label.m_strName = "Nowhere";
    analysis.m_values = {FluxDensityAtP(), nowhere};

    CLProblem work(&analysis);
    ASSERT_TRUE(work.Open(true, true));
    SolveInto(analysis, work);
    EXPECT_EQ(analysis.m_problems[0].GetValue(1), kUnknownLabel);
    EXPECT_EQ(analysis.m_problems[0].GetValueText(1), "Unknown label");

    CLAction action;
    action.m_nKind = 1;
    action.m_nPropertyCode = 4;  // permittivity, both directions
    action.m_nOperation = kIncreaseByPercent;
    action.m_dValue = 10;
    action.m_labels = {Dielectric()};
    action.UpdateText();
    EXPECT_EQ(action.GetText(), "Increase Electric permititivity for Dielectric by 10%");
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(work.Create(false));
        EXPECT_EQ(std::filesystem::path(work.GetProblemPath()).filename(),
                  std::to_string(step) + ".pbm");
        ASSERT_TRUE(ApplyAction(action, work));
        ASSERT_TRUE(work.SaveFiles());
        SolveInto(analysis, work);
    }
    ASSERT_EQ(analysis.m_problems.size(), 4u);
    const double d0 = analysis.m_problems[0].GetValue(0);
    EXPECT_NEAR(d0, kEps0 * kRelative * kVolts / kGap, 1e-4 * d0);
    const double ratios[] = {1.1, 1.21, 1.331};
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        EXPECT_NEAR(analysis.m_problems[step].GetValue(0) / d0, ratios[step - 1], 1e-5);
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages.front();

    // Cleaning keeps the base problem's files and removes the generated ones.
    CLProblem closer(&analysis);
    closer.Open(false, true);
    closer.Close();
    const CvObject problems = GetCvApplication().Object("Problems");
    EXPECT_TRUE(CleanWorkingFolder(analysis.m_strWorkingFolder, "pbm", &problems));
    EXPECT_FALSE(std::filesystem::exists(analysis.m_strWorkingFolder + "/1.pbm"));
    EXPECT_TRUE(std::filesystem::exists(analysis.m_strBaseProblem));
}

// The draws of the tolerance runs, made again independently: one polar
// Gaussian per run, a third of it times the 9 % limit.
std::vector<double> ReferencePermittivityFactors(std::uint32_t seed, int runs) {
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    std::vector<double> factors;
    for (int i = 0; i < runs; ++i) {
        double u = 0, v = 0, s = 0;
        do {
            u = 2.0 * next() / 32767 - 1;
            v = 2.0 * next() / 32767 - 1;
            s = u * u + v * v;
        } while (s >= 1);
        factors.push_back(1 + 0.09 * (u * std::sqrt(-2 * std::log(s) / s)) / 3);
    }
    return factors;
}

TEST_F(CalvexEngine, ToleranceRunsScatterAsTheDrawnPermittivity) {
    g_nAnalysisKind = kToleranceAnalysis;
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = PreparePlate("tolerance");
    analysis.m_strWorkingFolder = WorkingFolderFor(analysis.m_strBaseProblem);
    analysis.m_values = {FluxDensityAtP()};
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_nPropertyCode = 4;
    variation.m_dMaxOrTo = 9;
    variation.m_bInPercent = true;
    variation.m_labels = {Dielectric()};
    variation.UpdateTexts();
    analysis.m_variations = {variation};

    CLProblem nominal(&analysis);
    ASSERT_EQ(nominal.PrepareNominalRun(analysis.m_variations), CLProblem::Generated::made);
    SolveInto(analysis, nominal);
    const std::uint32_t seed = 20261215;
    CrtRandom random(seed);
    const int runs = 20;
    CLProblem work(&analysis);
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        work.m_nStep = run - 1;
        ASSERT_EQ(work.GenerateRandomRun(analysis.m_variations, random),
                  CLProblem::Generated::made);
        SolveInto(analysis, work);
        work.Close();
    }
    std::vector<double> values;
    for (const auto& problem : analysis.m_problems) values.push_back(problem.GetValue(0));
    CLValDescr& value = analysis.m_values[0];
    value.ResetStatistics();
    ComputeValueStatistics(value, values);

    const std::vector<double> factors = ReferencePermittivityFactors(seed, runs);
    double mean = 0;
    for (double f : factors) mean += f;
    mean /= runs;
    double squares = 0;
    for (double f : factors) squares += (f - mean) * (f - mean);
    const double sdFactors = std::sqrt(squares / (runs - 1));
    EXPECT_EQ(value.m_nMissingResults, 0);
    EXPECT_NEAR(value.m_dStandardDeviation / value.m_dNominal, sdFactors, 1e-6);
    for (int run = 1; run <= runs; ++run) {
        EXPECT_NEAR(values[run] / values[0], factors[run - 1], 1e-6);
    }
}

// One session, one base problem: a serial analysis whose problem and data
// window stay open, then tolerance simulations, one of them after the field
// window of a run was shown. The generated problems of each simulation are
// written over the files of the earlier ones, which the main program still
// holds open; every run must be computed from its own new files, D = eps0
// eps_r f U / d with the drawn factor f, never from the data the main
// program kept in memory (which gave eps_r 5 f and more at every
// simulation).
TEST_F(CalvexEngine, ToleranceRunsAfterASerialAnalysisAndAFieldWindowUseTheirOwnFiles) {
    const std::string base = PreparePlate("session");
    const std::uint32_t seed = 4711;
    const int runs = 2;
    const std::vector<double> factors = ReferencePermittivityFactors(seed, runs);
    const double d0 = kEps0 * kRelative * kVolts / kGap;

    // The serial analysis: one step of +150 % permittivity (eps_r 5), so
    // that a run computed from the step's data is far off. Its problem 1,
    // the last, stays open in the main program, as the analysis leaves it
    // for the user to look at.
    {
        g_nAnalysisKind = kSerialAnalysis;
        CLAnalysisData serial;
        serial.m_strBaseProblem = base;
        serial.m_strWorkingFolder = WorkingFolderFor(base);
        serial.m_values = {FluxDensityAtP()};
        CLProblem work(&serial);
        ASSERT_TRUE(work.Open(true, true));
        SolveInto(serial, work);
        CLAction action;
        action.m_nKind = 1;
        action.m_nPropertyCode = 4;
        action.m_nOperation = kIncreaseByPercent;
        action.m_dValue = 150;
        action.m_labels = {Dielectric()};
        action.UpdateText();
        ASSERT_TRUE(work.Create(false));
        ASSERT_TRUE(ApplyAction(action, work));
        ASSERT_TRUE(work.SaveFiles());
        SolveInto(serial, work);
        ASSERT_NEAR(serial.m_problems[1].GetValue(0), 2.5 * d0, 1e-4 * d0);
        // The user looks at the step's data in its window.
        work.m_pProblem.Object("DataDoc").Call("Activate");
    }

    g_nAnalysisKind = kToleranceAnalysis;
    CLAnalysisData tolerance;
    tolerance.m_strBaseProblem = base;
    tolerance.m_strWorkingFolder = WorkingFolderFor(base);
    tolerance.m_values = {FluxDensityAtP()};
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_nPropertyCode = 4;
    variation.m_dMaxOrTo = 9;
    variation.m_bInPercent = true;
    variation.m_labels = {Dielectric()};
    variation.UpdateTexts();
    tolerance.m_variations = {variation};
    // One simulation: the nominal run and `runs` drawn runs, as the
    // tolerance document makes them.
    const auto simulate = [&](const char* when) {
        SCOPED_TRACE(when);
        tolerance.m_problems.clear();
        CLProblem nominal(&tolerance);
        ASSERT_EQ(nominal.PrepareNominalRun(tolerance.m_variations), CLProblem::Generated::made);
        SolveInto(tolerance, nominal);
        CrtRandom random(seed);
        CLProblem work(&tolerance);
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(run);
            work.m_nStep = run - 1;
            ASSERT_EQ(work.GenerateRandomRun(tolerance.m_variations, random),
                      CLProblem::Generated::made);
            SolveInto(tolerance, work);
            work.Close();
        }
        ASSERT_EQ(tolerance.m_problems.size(), static_cast<std::size_t>(runs + 1));
        EXPECT_NEAR(tolerance.m_problems[0].GetValue(0), d0, 1e-4 * d0);
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(run);
            const double expected = d0 * factors[run - 1];
            EXPECT_NEAR(tolerance.m_problems[run].GetValue(0), expected, 1e-4 * expected);
        }
    };
    simulate("after the serial analysis");
    // The field window of run 1, left open as the user leaves it.
    CLProblem shown = tolerance.m_problems[1];
    ASSERT_TRUE(shown.ShowResults(kNoTime));
    simulate("after the field window of run 1");
    simulate("once more");
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages.front();
}

TEST_F(CalvexEngine, ScalingTheInnerConductorMovesItsVertexAndField) {
    // The coaxial example: conductors of radii 10 and 20 mm at 100 V and 0 V.
    constexpr double a = 0.01, b = 0.02, u = 100.0, factor = 1.2;
    g_nAnalysisKind = kSerialAnalysis;
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = PrepareExample("coaxial", "coaxial", a, 0.0);
    analysis.m_strWorkingFolder = WorkingFolderFor(analysis.m_strBaseProblem);
    CLValDescr x = FluxDensityAtP();
    x.m_nQuantityCode = 1;  // the x coordinate of the point
    CLValDescr strength = FluxDensityAtP();
    strength.m_nQuantityCode = 6;  // |E|
    CLValDescr charge;
    charge.m_nQuantityCode = MakeIntegralCode(0x9, 0, 5, 0);  // the charge on the edges
    charge.m_label.m_strName = "Inner";
    charge.m_label.m_nKind = kEdgeLabel;
    analysis.m_values = {x, strength, charge};

    CLProblem work(&analysis);
    ASSERT_TRUE(work.Open(true, true));
    SolveInto(analysis, work);
    CLAction scale;
    scale.m_nGeometricOperation = kScale;
    scale.m_dAngleOrFactor = factor;
    scale.m_labels = {CLLabel{kOwnerDataLabel, "Inner", kEdgeLabel}};
    scale.UpdateText();
    EXPECT_EQ(scale.GetText(), "Scale Inner with factor 1.20 and center 0.00, 0.00");
    ASSERT_TRUE(work.Create(false));
    ASSERT_TRUE(ApplyAction(scale, work));
    ASSERT_TRUE(work.SaveFiles());
    // The generated problem has a model of its own; the base model is untouched.
    EXPECT_TRUE(std::filesystem::exists(analysis.m_strWorkingFolder + "/1.mod"));
    SolveInto(analysis, work);

    const CLProblem& base = analysis.m_problems[0];
    const CLProblem& scaled = analysis.m_problems[1];
    EXPECT_NEAR(base.GetValue(0), a, 1e-9);
    EXPECT_NEAR(scaled.GetValue(0), factor * a, 1e-9);
    auto field = [&](double r) { return u / (r * std::log(b / r)); };
    EXPECT_NEAR(base.GetValue(1), field(a), 0.03 * field(a));
    EXPECT_NEAR(scaled.GetValue(1), field(factor * a), 0.03 * field(factor * a));
    // The charge on the inner conductor's labelled edges: 2 pi eps0 U / ln(b / r).
    auto chargeOf = [&](double r) { return 2.0 * M_PI * 8.854187817e-12 * u / std::log(b / r); };
    EXPECT_NEAR(base.GetValue(2), chargeOf(a), 0.01 * chargeOf(a));
    EXPECT_NEAR(scaled.GetValue(2), chargeOf(factor * a), 0.01 * chargeOf(factor * a));
}

TEST_F(CalvexEngine, LineSearchFindsThePermittivityOfATargetFluxDensity) {
    g_nAnalysisKind = kOptimization;
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = PreparePlate("optimisation");
    analysis.m_strWorkingFolder = WorkingFolderFor(analysis.m_strBaseProblem);
    CLValDescr goal = FluxDensityAtP();
    goal.m_nGoalType = kCloseTo;
    // D = eps0 eps_r U / d: the target asks for eps_r = 3.
    const double target = kEps0 * 3 * kVolts / kGap;
    goal.m_dGoalTarget = target;
    analysis.m_values = {goal};
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_nPropertyCode = 4;  // relative permittivity, set directly
    variation.m_dFrom = 1;
    variation.m_dMaxOrTo = 5;
    variation.m_labels = {Dielectric()};
    analysis.m_variations = {variation};

    StudyTrials trials(analysis, FindGoalValue(analysis.m_values), nullptr, 120);
    CrtRandom random(1);
    OptimizationContext context{&trials, &analysis.m_values[0], &random, 40};
    // The objective is 0.01 + (D - target)^2 with D near 2.7e-7 C/m^2: a
    // double tells objectives apart only while |D - target| exceeds about
    // 1e-9 (0.4 % of D), which bounds how closely any search can end.
    ASSERT_TRUE(RunOptimizer(context));
    ASSERT_GE(analysis.m_problems.size(), 3u);
    EXPECT_LT(analysis.m_problems.size(), 41u);
    double bestPermittivity = 0;
    double bestDistance = 1e300;
    for (const auto& problem : analysis.m_problems) {
        if (problem.m_changes.empty()) continue;
        const double distance = std::fabs(problem.GetValue(0) - target);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestPermittivity = problem.m_changes[0].m_dPropertyValue;
        }
    }
    EXPECT_NEAR(bestPermittivity, 3.0, 0.02);
    EXPECT_NEAR(context.bestValue, target, 0.006 * target);
}

// The AC slab (copper between x = -d and d, A = 1 on both faces, 50 Hz):
// A(x) = cosh(k x) / cosh(k d), k = (1 + j) / delta, read as complex,
// RMS, peak and momentary values along its bottom edge and at a corner,
// and its eddy current as a complex integral.
TEST_F(CalvexEngine, AcSlabSkinEffectThroughTheQuantities) {
    constexpr double d = 0.01, h = 0.02, f = 50, sigma = 5.8e7, mu0 = 4e-7 * M_PI;
    const double delta = 1 / std::sqrt(M_PI * f * mu0 * sigma);
    const std::complex<double> k(1 / delta, 1 / delta);
    const std::complex<double> centre = 1.0 / std::cosh(k * d);
    const double faceB = std::abs(k * std::tanh(k * d));
    const double omega = 2 * M_PI * f;
    // The eddy current through the section per metre: -j omega sigma times
    // the integral of A, h 2 tanh(k d) / k.
    const double eddy = omega * sigma * h * std::abs(2.0 * std::tanh(k * d) / k);

    const std::string path = PrepareExample("acslab", "ac_slab", d, 0.0);
    LabelNearestEdge(path, 0.0, 0.0, "Bottom");
    const std::vector<CLValDescr> values = {
        ValueOn(3020, kEdgeLabel, "Bottom"),            // Im of the complex potential
        ValueOn(20, kEdgeLabel, "Bottom"),              // its modulus
        ValueOn(39, kEdgeLabel, "Bottom", 90),          // momentary potential at 90 degrees
        ValueOn(39, kEdgeLabel, "Bottom", 0),           // and at 0
        ValueOn(27, kVertexLabel, "P"),                 // RMS potential at the corner
        ValueOn(34, kVertexLabel, "P"),                 // peak flux density there
        ValueOn(MakeIntegralCode(0x212, 0, 20, 6), kBlockLabel, "Copper"),  // |eddy current|
        ValueOn(MakeIntegralCode(0x212, 2, 20, 6), kBlockLabel, "Copper"),  // its real part
        // A complex current asked for as a complex vector: the value kinds differ.
        ValueOn(MakeIntegralCode(0x216, 0, 20, 6), kBlockLabel, "Copper"),
    };
    const std::vector<CLResult> r = SolveAndCollect(path, values);
    ASSERT_EQ(r.size(), values.size());
    EXPECT_NEAR(r[0].m_dSecond, centre.imag(), 2e-3);
    EXPECT_NEAR(r[0].m_dValue, 0, 1e-3);
    EXPECT_NEAR(r[1].m_dValue, 1, 1e-3);
    EXPECT_NEAR(r[1].m_dSecond, std::abs(centre), 2e-3);
    EXPECT_NEAR(r[2].m_dSecond, centre.imag(), 2e-3);
    EXPECT_NEAR(r[3].m_dSecond, centre.real(), 2e-3);
    EXPECT_NEAR(r[3].m_dValue, 1, 1e-3);
    EXPECT_NEAR(r[4].m_dValue, 1 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(r[5].m_dValue, faceB, 0.03 * faceB);
    EXPECT_NEAR(r[6].m_dValue, eddy, 0.01 * eddy);
    EXPECT_EQ(r[6].m_dSecond, kNoSecondValue);
    EXPECT_LT(std::fabs(r[7].m_dValue), r[6].m_dValue);
    EXPECT_EQ(r[8].m_dValue, kCannotCalculate);

    // The points dialog's reading inside the slab, on its centre plane.
    CLAnalysisData reopened;
    reopened.m_strBaseProblem = path;
    CLProblem solved(&reopened);
    ASSERT_TRUE(solved.Open(false, true));
    solved.m_pProblem.Call("AnalyzeResults");
    const CvObject result = solved.m_pProblem.Object("Result");
    g_nQuantityProblemType = 6;
    double v = 0;
    ASSERT_TRUE(EvaluateQuantityAtPoint(2020, result, 0, h / 2, 0, v));
    EXPECT_NEAR(v, centre.real(), 1e-3);
    ASSERT_TRUE(EvaluateQuantityAtPoint(3020, result, 0, h / 2, 0, v));
    EXPECT_NEAR(v, centre.imag(), 1e-3);
    ASSERT_TRUE(EvaluateQuantityAtPoint(1020, result, 0, h / 2, 0, v));
    EXPECT_NEAR(v, std::arg(centre) * 180 / M_PI, 0.1);
    ASSERT_TRUE(EvaluateQuantityAtPoint(39, result, 0, h / 2, 45, v));
    EXPECT_NEAR(v, (centre.real() + centre.imag()) / std::sqrt(2.0), 1e-3);
    // The flux density vanishes on the centre plane and is |B(d/2)| halfway.
    ASSERT_TRUE(EvaluateQuantityAtPoint(34, result, d / 2, h / 2, 0, v));
    const double halfB = std::abs(k * std::sinh(k * (d / 2)) / std::cosh(k * d));
    EXPECT_NEAR(v, halfB, 0.01 * halfB);
    EXPECT_FALSE(EvaluateQuantityAtPoint(MakeIntegralCode(0x212, 0, 20, 6), result, 0, 0, 0, v));
    solved.Close();
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages.front();
}

// The coil in its circuit (transient magnetics): at 200 us the eddy
// currents are gone and I = V / (R + Lz / (sigma S)) = 10000 A.
TEST_F(CalvexEngine, CoilCircuitCurrentsThroughTheQuantities) {
    constexpr double t = 200e-6, current = 10000, resistance = 0.005, density = 5e5;
    const std::string path = PrepareExample("coil", "coil_circuit", 0.1, 0.0);
    const std::vector<CLValDescr> values = {
        ValueOn(65, 0, "R1", t, kOwnerCircuitElement),
        ValueOn(66, 0, "R1", t, kOwnerCircuitElement),
        ValueOn(67, 0, "R1", t, kOwnerCircuitElement),
        ValueOn(65, 0, "V1", t, kOwnerCircuitElement),
        ValueOn(65, 0, "Nowhere", t, kOwnerCircuitElement),
        ValueOn(43, kVertexLabel, "P", t),  // the total current density at a corner
        ValueOn(45, kVertexLabel, "P", t),  // the conductivity there
    };
    const std::vector<CLResult> r = SolveAndCollect(path, values);
    ASSERT_EQ(r.size(), values.size());
    EXPECT_NEAR(r[0].m_dValue, current, 1e-3 * current);
    EXPECT_EQ(r[0].m_dSecond, kNoSecondValue);
    EXPECT_NEAR(r[1].m_dValue, current * resistance, 1e-3 * current * resistance);
    EXPECT_NEAR(r[2].m_dValue, resistance, 1e-6 * resistance);
    EXPECT_NEAR(r[3].m_dValue, current, 1e-3 * current);
    // No device of that name: the record keeps "no result".
    EXPECT_EQ(r[4].m_dValue, kNoValue);
    EXPECT_NEAR(std::fabs(r[5].m_dValue), density, 0.01 * density);
    EXPECT_NEAR(r[6].m_dValue, 1e4, 1e-3);
}

// The round wire in its AC circuit: I = E / (R + Lz Z') = 813.96 - 68.59j A.
TEST_F(CalvexEngine, WireCircuitPhasorsThroughTheQuantities) {
    const std::complex<double> current(813.96, -68.59);
    const std::string path = PrepareExample("wirecircuit", "wire_circuit", 0.0, 0.0);
    auto device = [&](int code, const char* name, double phase = 0) {
        return ValueOn(code, 0, name, phase, kOwnerCircuitElement);
    };
    const std::vector<CLValDescr> values = {
        device(2062, "R1"),      device(3062, "R1"),      device(62, "R1"),
        device(1062, "R1", 90),  device(1064, "R1"),      device(2064, "R1"),
        device(3064, "R1"),      device(64, "R1"),        device(5062, "R1"),
    };
    const std::vector<CLResult> r = SolveAndCollect(path, values);
    ASSERT_EQ(r.size(), values.size());
    EXPECT_NEAR(r[0].m_dValue, current.real(), 0.003 * current.real());
    EXPECT_NEAR(r[1].m_dValue, current.imag(), 0.02 * std::fabs(current.imag()));
    EXPECT_NEAR(r[2].m_dValue, std::abs(current) / std::sqrt(2.0), 0.003 * std::abs(current));
    // The momentary value at 90 degrees is the imaginary part.
    EXPECT_NEAR(r[3].m_dValue, r[1].m_dValue, 1e-9 * std::abs(current));
    // The resistor's impedance: 1 mohm, real.
    EXPECT_NEAR(r[4].m_dValue, 1e-3, 1e-9);
    EXPECT_NEAR(r[5].m_dValue, 0, 1e-9);
    EXPECT_NEAR(r[6].m_dValue, 0, 1e-6);
    EXPECT_NEAR(r[7].m_dValue, 1e-3, 1e-9);
    EXPECT_NEAR(r[8].m_dValue, std::arg(current) * 180 / M_PI, 0.2);
}

// Lame's thick cylinder under 100 MPa: the bore's displacement and hoop
// stress, the out-of-plane strain of plane strain, and the force across the
// section y = 0, which holds the quarter's pressure load p a along y (the
// integral runs over interior stresses; the stresses on the bore itself are
// fitted from one side and read several percent low).
TEST_F(CalvexEngine, ThickCylinderThroughTheStressQuantities) {
    constexpr double a = 0.1, b = 0.2, p = 100e6, e = 200e9, nu = 0.3;
    const double c = (1 + nu) * p * a * a / (e * (b * b - a * a));
    const double ua = c * ((1 - 2 * nu) * a + b * b / a);
    const double hoop = p * (b * b + a * a) / (b * b - a * a);
    const std::string path = PrepareExample("cylinder", "thick_cylinder", a, 0.0);
    const std::vector<CLValDescr> values = {
        ValueOn(11, kVertexLabel, "P"),     ValueOn(2011, kVertexLabel, "P"),
        ValueOn(2012, kVertexLabel, "P"),   ValueOn(4012, kVertexLabel, "P"),
        ValueOn(6013, kVertexLabel, "P"),   ValueOn(12, kVertexLabel, "P"),
        ValueOn(15, kVertexLabel, "P"),
        ValueOn(MakeIntegralCode(0xd, 0, 18, 4), kEdgeLabel, "SymmetryY"),
        ValueOn(MakeIntegralCode(0xd, 1, 18, 4), kEdgeLabel, "SymmetryY"),
    };
    const std::vector<CLResult> r = SolveAndCollect(path, values);
    ASSERT_EQ(r.size(), values.size());
    EXPECT_NEAR(r[0].m_dValue, ua, 0.005 * ua);
    EXPECT_NEAR(r[1].m_dValue, 0, 1e-3 * ua);
    EXPECT_NEAR(r[2].m_dValue, hoop, 0.03 * hoop);
    // The first principal stress at the bore is the hoop stress.
    EXPECT_NEAR(r[3].m_dValue, r[2].m_dValue, 1e-3 * hoop);
    EXPECT_NEAR(r[4].m_dValue, 0, 1e-9);
    // The stress tensor's heading has no value of its own.
    EXPECT_EQ(r[5].m_dValue, kNoValue);
    // Von Mises of (sigma_r, sigma_t, nu (sigma_r + sigma_t)) at the bore.
    const double sz = nu * (hoop - p);
    const double vonMises = std::sqrt(((-p - hoop) * (-p - hoop) + (hoop - sz) * (hoop - sz) +
                                       (sz + p) * (sz + p)) / 2);
    EXPECT_NEAR(r[6].m_dValue, vonMises, 0.05 * vonMises);
    EXPECT_NEAR(r[7].m_dValue, p * a, 0.02 * p * a);
    // Along y, one way or the other.
    EXPECT_NEAR(std::fabs(r[8].m_dValue), 90, 1.0);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages.front();
}

// The property classes beyond the static kinds, on the shipped examples:
// each write is read back through a new binding, so the value went through
// the label's content and the data document.
TEST_F(CalvexEngine, PropertyValuesOfHeatAcStressAndCircuitLabels) {
    struct ProblemScope {
        CLAnalysisData analysis;
        CLProblem problem{&analysis};
        explicit ProblemScope(const std::string& path) {
            analysis.m_strBaseProblem = path;
            EXPECT_TRUE(problem.Open(false, true));
        }
        ~ProblemScope() { problem.Close(); }
    };
    {
        // Heat: the slab's conductivity 50 and the cooled edge's convection
        // 500 W/(m^2 K) to 20 degrees.
        ProblemScope heat(PrepareExample("heatprops", "heat_slab", 0.0, 0.0));
        PropertyProbe probe{heat.problem};
        const CLLabel steel{kOwnerDataLabel, "Steel", kBlockLabel};
        const CLLabel cooled{kOwnerDataLabel, "Cooled", kEdgeLabel};
        EXPECT_NEAR(probe.Read(steel, 6 + 200 * 1), 50, 1e-4);
        probe.Write(steel, 6 + 200 * 2, 60);  // isotropic: both directions
        EXPECT_NEAR(probe.Read(steel, 6 + 200 * 1), 60, 1e-4);
        EXPECT_NEAR(probe.Read(steel, 7), 0, 1e-9);
        EXPECT_NEAR(probe.Read(cooled, 12 + 200 * 1), 500, 1e-3);
        EXPECT_NEAR(probe.Read(cooled, 12 + 200 * 2), 20, 1e-4);
        probe.Write(cooled, 12 + 200 * 2, 25);
        EXPECT_NEAR(probe.Read(cooled, 12 + 200 * 2), 25, 1e-4);
        EXPECT_NEAR(probe.Read(cooled, 12), 500, 1e-3);
        // The tree of the cooled edge offers its convection.
        CalvexOutlineTree tree;
        FillLabelPropertiesFromLabel(tree,
                                     heat.problem.m_pProblem.Object("DataDoc")
                                         .Object("Labels", {Variant(std::int32_t{kEdgeLabel})})
                                         .Object("Item", {Variant("Cooled")}),
                                     2);
        ASSERT_FALSE(tree.lines.empty());
        EXPECT_NE(std::find(tree.lines.begin(), tree.lines.end(), "Convection [12]"), tree.lines.end());
        EXPECT_EQ(std::find(tree.lines.begin(), tree.lines.end(), "Radiation [13]"), tree.lines.end());
    }
    {
        // AC magnetics: the copper's conductivity, the faces' potential 1
        // at phase 0 and the problem's 50 Hz.
        ProblemScope ac(PrepareExample("acprops", "ac_slab", 0.0, 0.0));
        PropertyProbe probe{ac.problem};
        const CLLabel copper{kOwnerDataLabel, "Copper", kBlockLabel};
        const CLLabel faces{kOwnerDataLabel, "Faces", kEdgeLabel};
        const CLLabel problem{kOwnerProblem, "", 0};
        EXPECT_NEAR(probe.Read(copper, 21), 5.8e7, 1);
        EXPECT_NEAR(probe.Read(copper, 20 + 200 * 1), 1, 1e-6);
        EXPECT_NEAR(probe.Read(faces, 18), 1, 1e-6);
        EXPECT_NEAR(probe.Read(faces, 18 + 200 * 4), 0, 1e-9);
        probe.Write(faces, 18 + 200 * 4, 30);
        probe.Write(faces, 18 + 200 * 2, 5);
        EXPECT_NEAR(probe.Read(faces, 18 + 200 * 4), 30, 1e-5);
        EXPECT_NEAR(probe.Read(faces, 18 + 200 * 2), 5, 1e-6);
        EXPECT_NEAR(probe.Read(faces, 18), 1, 1e-6);
        EXPECT_NEAR(probe.Read(problem, 48), 50, 1e-4);
        probe.Write(problem, 48, 60);
        EXPECT_NEAR(probe.Read(problem, 48), 60, 1e-4);
    }
    {
        // Stress: the steel's E = 200 GPa and nu = 0.3, the bore's pressure.
        ProblemScope stress(PrepareExample("stressprops", "thick_cylinder", 0.1, 0.0));
        PropertyProbe probe{stress.problem};
        const CLLabel steel{kOwnerDataLabel, "Steel", kBlockLabel};
        const CLLabel bore{kOwnerDataLabel, "Bore", kEdgeLabel};
        // The main program keeps label values in single precision.
        EXPECT_NEAR(probe.Read(steel, 32), 200e9, 1e-6 * 200e9);
        EXPECT_NEAR(probe.Read(steel, 33), 0.3, 1e-6);
        probe.Write(steel, 32, 210e9);
        EXPECT_NEAR(probe.Read(steel, 32), 210e9, 1e-6 * 210e9);
        probe.Write(steel, 39 + 200 * 1, 250e6);
        EXPECT_NEAR(probe.Read(steel, 39 + 200 * 1), 250e6, 1);
        EXPECT_NEAR(probe.Read(steel, 40 + 200 * 1), 0, 1);  // compression is another tensor
        // A temperature difference is kept with a thermal expansion only.
        probe.Write(steel, 35, 1.2e-5);
        probe.Write(steel, 36, 40);
        EXPECT_NEAR(probe.Read(steel, 35), 1.2e-5, 1e-11);
        EXPECT_NEAR(probe.Read(steel, 36), 40, 1e-5);
        EXPECT_NEAR(std::fabs(probe.Read(bore, 30)), 100e6, 1);
        // A slope the single-precision sum with 1e8 keeps (its steps are 8).
        probe.Write(bore, 30 + 200 * 2, 2e6);
        EXPECT_NEAR(probe.Read(bore, 30 + 200 * 2), 2e6, 16);
        EXPECT_NEAR(std::fabs(probe.Read(bore, 30)), 100e6, 1);
    }
    {
        // A B-H curve and a field source given by a formula read as markers.
        ProblemScope iron(PrepareExample("ironprops", "iron_slab", 0.0, 0.0));
        PropertyProbe probe{iron.problem};
        const CLLabel block{kOwnerDataLabel, "Iron", kBlockLabel};
        EXPECT_EQ(probe.Read(block, 1 + 200 * 2), kNonlinearValue);
        EXPECT_NEAR(probe.Read(block, 2), 6e4, 1e-2);
        const CvObject label = iron.problem.m_pProblem.Object("DataDoc")
                                   .Object("Labels", {Variant(std::int32_t{kBlockLabel})})
                                   .Object("Item", {Variant("Iron")});
        const CvObject content = label.Object("Content");
        content.Put("Loading", Variant("60000*(1+x)"));
        label.Put("Content", Variant(content.Get()));
        EXPECT_EQ(probe.Read(block, 2), kFormulaValue);
    }
    {
        // The AC circuit: the source's 1 V at phase 0 and the resistor's 1 mohm.
        ProblemScope circuit(PrepareExample("circuitprops", "wire_circuit", 0.0, 0.0));
        PropertyProbe probe{circuit.problem};
        const CLLabel source{kOwnerCircuitElement, "E1", 0};
        const CLLabel resistor{kOwnerCircuitElement, "R1", 0};
        EXPECT_NEAR(probe.Read(source, 53), 1, 1e-9);
        EXPECT_NEAR(probe.Read(source, 55), 0, 1e-9);
        probe.Write(source, 55, 30);
        EXPECT_NEAR(probe.Read(source, 55), 30, 1e-9);
        EXPECT_NEAR(probe.Read(resistor, 50), 1e-3, 1e-12);
        probe.Write(resistor, 50, 2e-3);
        EXPECT_NEAR(probe.Read(resistor, 50), 2e-3, 1e-12);
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages.front();
}

}  // namespace
