// The stress and AC instances of the refinement stage: their field measures
// against hand values, results files of their layouts written here from
// closed-form fields (uniform fields, Kirsch's plate with a hole) on real
// meshes, real AC solves (uniform fields, the skin effect in a copper slab
// refined by batch solves), and the failures, which leave the model as it
// was.

#include "problem/refinement_instances.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "model/model_doc.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/refinement_stage.h"
#include "problem/results_file.h"
#include "problem/solve_controllers.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "solver/ac/ac_install.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

using namespace ProblemSpace;

namespace {

using Examples::OnLineX;
using Examples::Point;
using Examples::ProblemBuilder;

using problem_test::FileBytes;
using problem_test::kEps0;
using problem_test::kMu0;
using problem_test::ModelSpacing;

// ---------------------------------------------------------------------------
// Pure rules

TEST(RefinementInstances, InstanceAndRecordWidthsOfTheKinds) {
    struct Row {
        const char* name;
        int kind;
        RefineInstance instance;
        std::size_t value, vector;
    } rows[] = {
        {"electrostatics", 0, RefineInstance::Scalar, 1, 2},
        {"transient magnetics", 7, RefineInstance::Scalar, 1, 2},
        {"stress: displacement, strain", 4, RefineInstance::Stress, 2, 3},
        {"AC magnetics: complex value and field", 6, RefineInstance::Harmonic, 2, 4},
        {"AC conduction", 8, RefineInstance::Harmonic, 2, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RefineInstanceOf(row.kind), row.instance);
        const RefineRecordWidths w = RecordWidthsOf(row.instance);
        EXPECT_EQ(w.value, row.value);
        EXPECT_EQ(w.vector, row.vector);
        EXPECT_LE(w.vector, kRefineMaxVector);
    }
}

TEST(RefinementInstances, StressMeasureIsTheLengthOfThePrincipalPair) {
    struct Row {
        const char* name;
        double xx, yy, xy;
        double expected;  // hypot of the principal values, worked by hand
    } rows[] = {
        {"uniaxial", 2, 0, 0, 2},
        // Principal values +1 and -1.
        {"pure shear", 0, 0, 1, std::sqrt(2.0)},
        {"equal biaxial", 3, 3, 0, std::sqrt(18.0)},
        // p = 1, r = hypot(2, 2): 1 + 2 sqrt 2 and 1 - 2 sqrt 2.
        {"general", 3, -1, 2, std::hypot(1 + 2 * std::sqrt(2.0), 1 - 2 * std::sqrt(2.0))},
        {"zero", 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(StressFieldMeasure(row.xx, row.yy, row.xy), row.expected, 1e-12);
    }
}

TEST(RefinementInstances, HarmonicMeasureAddsTheRealAndImaginaryEnergies) {
    struct Row {
        const char* name;
        double xr, yr, xi, yi, kx, ky;
        bool polar;
        double x, y;
        double expected;
    } rows[] = {
        {"real field only", 3, 4, 0, 0, 2, 2, false, 0, 0, std::sqrt(2.0 * 25)},
        {"imaginary field only", 0, 0, 3, 4, 2, 2, false, 0, 0, std::sqrt(2.0 * 25)},
        // 4 * 1 + 9 * 4.
        {"anisotropic, both parts", 1, 0, 0, 2, 4, 9, false, 0, 0, std::sqrt(40.0)},
        // At (0, 1) the radial direction is y: kx acts on the y parts, ky on
        // the x parts: 1 * 2^2 + 4 * 3^2.
        {"polar axes turn the tensor", 3, 0, 0, 2, 1, 4, true, 0, 1, std::sqrt(40.0)},
        {"polar, equal diagonal: no turn", 3, 0, 0, 2, 5, 5, true, 0, 1, std::sqrt(65.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(HarmonicFieldMeasure(row.xr, row.yr, row.xi, row.yi, row.kx, row.ky, row.polar,
                                         row.x, row.y),
                    row.expected, 1e-12);
    }
}

TEST(RefinementInstances, InstallFillsEveryRefinementSlot) {
    ScopedStageTable table{StageTable{}};
    for (const int kind : {0, 4, 6, 8}) {
        CProblemDoc problem;
        problem.m_bAutoDelete = false;
        problem.SetKind(kind);
        EXPECT_FALSE(RefinementAvailable(problem)) << kind;
    }
    InstallRefinementStages();
    for (const int kind : {0, 4, 6, 8}) {
        CProblemDoc problem;
        problem.m_bAutoDelete = false;
        problem.SetKind(kind);
        EXPECT_TRUE(RefinementAvailable(problem)) << kind;
    }
}

// ---------------------------------------------------------------------------
// Problems on disk

// A field given at every node: the value's floats, then the vector's.
using NodeField = std::function<std::vector<float>(Point)>;

// Writes the results file of a stress or AC problem as their post-solve
// stages lay it out: the solver's header (no layer counted), with
// `circuitElements` >= 0 the AC circuit block (the count, then per element
// the voltage and the current, each two floats), `conductors` conductor values (AC),
// then per node in results order the value and one vector per side or
// sector (Examples::SkeletonVectorCounts).
void WriteKeptHeaderResults(const std::string& resultsPath, const std::string& modelPath,
                            std::size_t valueWidth, int conductors, const NodeField& field,
                            std::int32_t circuitElements = -1) {
    const Examples::MeshNodes mesh = Examples::ReadMesh(modelPath);
    const std::vector<int> vectors = Examples::SkeletonVectorCounts(modelPath);
    CFile file(resultsPath, CFile::modeCreate | CFile::modeWrite);
    WriteResultsHeader(file, ResultsHeader{});
    if (circuitElements >= 0) {
        file.Write(&circuitElements, 4);
        for (std::int32_t e = 0; e < circuitElements; ++e) {
            const float element[4] = {1.5f, -0.5f, 0.25f, 2.0f};
            file.Write(element, sizeof element);
        }
    }
    for (int c = 0; c < conductors; ++c) {
        const float value[2] = {1.0f, 0.5f};
        file.Write(value, sizeof value);
    }
    for (std::size_t k = 0; k < mesh.points.size(); ++k) {
        const int count = k < vectors.size() ? vectors[k] : 1;
        if (count == 0) continue;
        const std::vector<float> values = field(mesh.points[k]);
        file.Write(values.data(), static_cast<unsigned>(4 * valueWidth));
        for (int v = 0; v < count; ++v)
            file.Write(values.data() + valueWidth,
                       static_cast<unsigned>(4 * (values.size() - valueWidth)));
    }
}

// The index of the model vertex at (x, y) in the model file.
std::size_t VertexIndex(const std::string& modelPath, double x, double y) {
    CFile file(modelPath, CFile::modeRead);
    ModelSpace::ModelTopology topology;
    topology.Read(file);
    for (std::size_t i = 0; i < topology.Vertices().size(); ++i) {
        const auto& v = topology.Vertices()[i];
        if (std::fabs(v.x - x) < 1e-7 && std::fabs(v.y - y) < 1e-7) return i;
    }
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    return 0;
}

// Which labels of the two-block rectangle get data.
struct Labels {
    bool area = true;
    bool edge = true;
    bool vertex = true;
};

class RefinementInstancesTest : public ::testing::Test {
  protected:
    RefinementInstancesTest() : m_table(GetStageTable()) {
        SolverSpaceEddy::InstallHarmonicSolver();
        InstallRefinementStages();
    }

    // The rectangle 0.1 x 0.05 in two blocks of different materials (x <
    // 0.05 and x > 0.05, so the middle edge is two-sided and its ends have
    // sectors), an edge label on x = 0 and a vertex label at (0.1, 0.05).
    // Stress: steel and brass, the edge held; AC magnetics: a copper
    // conductor of prescribed total current (one conductor value) beside a
    // conducting block without a source (a conductor value only in a
    // circuit), the edge at potential 0; AC conduction: two dielectrics.
    std::string TwoBlocks(const std::string& name, int kind, double spacing, Labels labels = {}) {
        ProblemBuilder b(dir.Path().string(), kind);
        b.Polygon({{0, 0}, {0.05, 0}, {0.1, 0}, {0.1, 0.05}, {0.05, 0.05}, {0, 0.05}});
        b.Edge({0.05, 0}, {0.05, 0.05});
        b.Spacing(spacing);
        b.BlockLabel({0.02, 0.02}, "Left").BlockLabel({0.08, 0.02}, "Right");
        b.EdgeLabel("Held", OnLineX(0)).VertexLabel({0.1, 0.05}, "Pin");
        if (labels.area) {
            if (kind == 4) {
                b.Data(CDataDoc::kAreaList, "Left", Examples::ElasticBlock(2.1e11f, 0.3f));
                b.Data(CDataDoc::kAreaList, "Right", Examples::ElasticBlock(1.0e11f, 0.34f));
            } else if (kind == 6) {
                b.Data(CDataDoc::kAreaList, "Left", Examples::AcMaterial(1.0f, 5.8e7f, 1.0f, true));
                b.Data(CDataDoc::kAreaList, "Right", Examples::AcMaterial(1.0f, 1.0e6f));
            } else {
                b.Data(CDataDoc::kAreaList, "Left",
                       Examples::AcConduction(static_cast<float>(4 * kEps0), 1e-3f));
                b.Data(CDataDoc::kAreaList, "Right",
                       Examples::AcConduction(static_cast<float>(2 * kEps0), 0.0f));
            }
        }
        if (labels.edge)
            b.Data(CDataDoc::kEdgeList, "Held",
                   kind == 4 ? Examples::SupportEdge(true, true) : Examples::AcPrescribed(0.0f));
        if (labels.vertex) b.Data(CDataDoc::kVertexList, "Pin", LabelBody{});
        b.Mesh();
        return b.Write(name);
    }

    static std::string ModelOf(const CProblemDoc& problem) {
        return problem.m_szFile[kSlotModel].str();
    }
    static std::string ResultsOf(const CProblemDoc& problem) {
        return ResultsPathOf(problem.GetPathName()).str();
    }

    // The batch solve of the program: solves out-of-date results once,
    // refines current results once and solves again.
    static void BatchSolve(CProblemDoc& problem) {
        const auto controller = MakeBatchController(problem);
        problem.SolveWithController(false, controller.get());
    }

    test_support::TempDir dir;
    ScopedStageTable m_table;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned style) {
        boxes.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::vector<std::string> boxes;
};

// Uniform fields written in each instance's layout: nothing to refine, and
// the mean field measure is the hand value of the one field, which holds
// only when every value and every vector of every side and sector was read
// at its own place.
TEST_F(RefinementInstancesTest, UniformFieldsLeaveTheModelUntouched) {
    // Strain (1e-3, -3e-4, 2e-4) of u = 1e-3 x + 2e-4 y, v = 2e-4 x - 3e-4 y.
    const NodeField stress = [](Point p) {
        return std::vector<float>{static_cast<float>(1e-3 * p.x + 2e-4 * p.y),
                                  static_cast<float>(2e-4 * p.x - 3e-4 * p.y), 1e-3f, -3e-4f,
                                  2e-4f};
    };
    // B = (0.3, -0.1) + j (0.05, 0.2) T; the potential's values do not
    // enter the measure.
    const NodeField harmonic = [](Point p) {
        return std::vector<float>{
            static_cast<float>(p.x), static_cast<float>(-p.y), 0.3f, -0.1f, 0.05f, 0.2f};
    };
    struct Row {
        const char* name;
        int kind;
        int conductors;
        std::int32_t circuitElements;  // -1: the problem has no circuit
        const NodeField* field;
        double mean;
    } rows[] = {
        {"stress", 4, 0, -1, &stress, std::sqrt(1e-6 + 9e-8 + 2 * 4e-8)},
        // Both blocks have the reluctivity 1 / mu0.
        {"AC magnetics with a conductor value", 6, 1, -1, &harmonic,
         std::sqrt((0.09 + 0.01 + 0.0025 + 0.04) / kMu0)},
        // In a circuit the conducting block without a source counts too.
        {"AC magnetics in a circuit of three elements", 6, 2, 3, &harmonic,
         std::sqrt((0.09 + 0.01 + 0.0025 + 0.04) / kMu0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Examples::OpenedProblem problem(
            TwoBlocks("uniform" + std::to_string(&row - rows), row.kind, 0.01));
        if (row.circuitElements >= 0) problem->m_szFile[kSlotCircuit].Assign("loop.kcr");
        WriteKeptHeaderResults(ResultsOf(*problem), ModelOf(*problem), 2, row.conductors,
                               *row.field, row.circuitElements);
        const std::string before = FileBytes(ModelOf(*problem));
        RefineStage stage(*problem, nullptr);
        EXPECT_EQ(stage.Run(), 0) << problem->m_SolveResult.GetText();
        EXPECT_FALSE(problem->m_SolveResult.Failed());
        EXPECT_NEAR(stage.LastMean(), row.mean, 1e-5 * row.mean);
        EXPECT_EQ(FileBytes(ModelOf(*problem)), before);
        EXPECT_TRUE(boxes.empty());
    }
}

// Real AC solves whose field is uniform: a block without conductivity
// between a face at potential 0 and a face at 1 (phase 30 degrees): the
// files of both AC kinds are read whole and nothing is refined.
TEST_F(RefinementInstancesTest, SolvedUniformAcFieldsNeedNoRefinement) {
    for (const int kind : {6, 8}) {
        SCOPED_TRACE(kind);
        ProblemBuilder b(dir.Path().string(), kind);
        b.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.05}, {0, 0.05}}).Spacing(0.01);
        b.BlockLabel({0.05, 0.02}, "Block");
        b.EdgeLabel("Low", OnLineX(0)).EdgeLabel("High", OnLineX(0.1));
        b.Data(CDataDoc::kAreaList, "Block",
               kind == 6 ? Examples::AcMaterial(2.0f, 0.0f)
                         : Examples::AcConduction(static_cast<float>(3 * kEps0), 0.0f));
        b.Data(CDataDoc::kEdgeList, "Low", Examples::AcPrescribed(0.0f));
        b.Data(CDataDoc::kEdgeList, "High", Examples::AcPrescribed(1.0f, 30.0f));
        b.Mesh();
        Examples::OpenedProblem problem(b.Write("solved" + std::to_string(kind)));
        ScopedUnattended quiet{true};
        BatchSolve(*problem);
        ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
        ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
        const std::string before = FileBytes(ModelOf(*problem));
        RefineStage stage(*problem, nullptr);
        EXPECT_EQ(stage.Run(), 0) << problem->m_SolveResult.GetText();
        // |grad A| = 1 / 0.1 (B = curl A for kind 6, E = -grad V for kind 8),
        // weighted by 1 / (2 mu0) or 3 eps0.
        const double k = kind == 6 ? 1 / (2 * kMu0) : 3 * kEps0;
        EXPECT_NEAR(stage.LastMean(), 10 * std::sqrt(k), 1e-3 * 10 * std::sqrt(k));
        EXPECT_EQ(FileBytes(ModelOf(*problem)), before);
    }
}

// A file the AC solver and its post-solve stage wrote with a conductor
// value (the copper's prescribed total current) behind the header: the
// stage counts the conductor block as they do and reads the whole layer.
TEST_F(RefinementInstancesTest, SolvedAcFileWithAConductorValueIsReadWhole) {
    Examples::OpenedProblem problem(TwoBlocks("conductor", 6, 0.01));
    ScopedUnattended quiet{true};
    BatchSolve(*problem);
    ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
    ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    RefineStage stage(*problem, nullptr);
    EXPECT_GE(stage.Run(), 0) << problem->m_SolveResult.GetText();
    EXPECT_FALSE(problem->m_SolveResult.Failed());
    EXPECT_GT(stage.LastMean(), 0.0);
}

// Kirsch's plate with a hole: the analytic displacement and strain of a
// plate under tension written in the stress layout on a coarse mesh. The
// hoop strain triples at the hole: the hole's vertices are refined, the far
// corner, where the field is smooth, is not; the model is re-meshed finer.
TEST_F(RefinementInstancesTest, StressConcentrationAtAHoleIsRefined) {
    const double a = Examples::Setup::kHoleA, w = Examples::Setup::kHoleW;
    ProblemBuilder b(dir.Path().string(), 4);
    b.Edge({a, 0}, {w, 0}).Edge({w, 0}, {w, w}).Edge({w, w}, {0, w}).Edge({0, w}, {0, a});
    b.Edge({a, 0}, {0, a}, Examples::kPi / 2);
    b.Spacing(w / 12).VertexSpacing({a, 0}, a / 3).VertexSpacing({0, a}, a / 3);
    b.BlockLabel({w / 2, w / 2}, "Steel");
    b.EdgeLabel("SymmetryX", OnLineX(0));
    b.Data(CDataDoc::kAreaList, "Steel",
           Examples::ElasticBlock(static_cast<float>(Examples::Setup::kSteelE),
                                  static_cast<float>(Examples::Setup::kSteelNu)));
    b.Data(CDataDoc::kEdgeList, "SymmetryX", Examples::SupportEdge(true, false));
    b.Mesh();
    Examples::OpenedProblem problem(b.Write("kirsch"));
    const std::string model = ModelOf(*problem);
    WriteKeptHeaderResults(ResultsOf(*problem), model, 2, 0, [](Point p) {
        const Examples::Vector2 u = Examples::Setup::HoleDisplacement(p);
        const Examples::Strain e = Examples::Setup::HoleStrain(p);
        return std::vector<float>{static_cast<float>(u.x), static_cast<float>(u.y),
                                  static_cast<float>(e.xx), static_cast<float>(e.yy),
                                  static_cast<float>(e.xy)};
    });
    std::int32_t nodesBefore = 0;
    problem->GetNodeCount(nodesBefore);
    const double holeBefore = ModelSpacing(model, 0, a);
    const double cornerBefore = ModelSpacing(model, w, w);
    const std::size_t hole = VertexIndex(model, 0, a);
    const std::size_t corner = VertexIndex(model, w, w);

    RefineStage stage(*problem, nullptr);
    ASSERT_EQ(stage.Run(), 1) << problem->m_SolveResult.GetText();
    // At the hole the strain changes by more than half its mean over a
    // segment: the spacing falls towards a sixth of the segment. At the far
    // corner it keeps about the segment's length.
    EXPECT_LT(stage.VertexSpacing(hole), holeBefore / 4);
    EXPECT_GE(stage.VertexSpacing(corner), 0.9 * cornerBefore);
    EXPECT_LT(ModelSpacing(model, 0, a), holeBefore / 4);
    EXPECT_GE(ModelSpacing(model, w, w), cornerBefore / std::sqrt(2.0));
    std::int32_t nodesAfter = 0;
    problem->GetNodeCount(nodesAfter);
    EXPECT_GT(nodesAfter, nodesBefore);
}

// The skin effect in a copper slab 2 d thick (d about 3.2 skin depths) with
// A = 1 on both faces: |B| grows like exp((|x| - d) / delta) towards the
// faces. Batch solves refine where the field changes, at the conducting
// surfaces, not in the middle; the refined problem solves again and still
// matches A = cosh(k x) / cosh(k d).
TEST_F(RefinementInstancesTest, SkinEffectSlabIsRefinedAtTheSurfaces) {
    const double d = 0.03, h = 0.01, spacing = 2.5e-3;
    ProblemBuilder b(dir.Path().string(), 6);
    b.Polygon({{-d, 0}, {0, 0}, {d, 0}, {d, h}, {0, h}, {-d, h}}).Spacing(spacing);
    b.BlockLabel({0.001, h / 2}, "Copper");
    b.EdgeLabel("Faces", OnLineX(-d)).EdgeLabel("Faces", OnLineX(d));
    b.Data(CDataDoc::kAreaList, "Copper",
           Examples::AcMaterial(1.0f, static_cast<float>(Examples::Setup::kCopperSigma)));
    b.Data(CDataDoc::kEdgeList, "Faces", Examples::AcPrescribed(1.0f));
    b.Mesh();
    Examples::OpenedProblem problem(b.Write("skin"));
    const std::string model = ModelOf(*problem);
    ScopedUnattended quiet{true};

    const std::complex<double> k = Examples::Setup::SkinWaveNumber();
    // The largest departure of the solved potential from the closed form.
    const auto maxError = [&] {
        const Examples::MeshNodes mesh = Examples::ReadMesh(model);
        const std::vector<int> vectors = Examples::SkeletonVectorCounts(model);
        CFile file(ResultsOf(*problem), CFile::modeRead);
        const Examples::ExampleResults results =
            Examples::ReadHarmonicLayer(file, ResultsOf(*problem), mesh, vectors, 0);
        double worst = 0;
        for (const Examples::NodeResult& n : results.nodes) {
            const std::complex<double> exact = std::cosh(k * n.x) / std::cosh(k * d);
            worst = std::max(worst, std::abs(std::complex<double>(n.value, n.valueIm) - exact));
        }
        return worst;
    };

    BatchSolve(*problem);  // out of date: solved, not refined
    ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
    ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    EXPECT_LT(maxError(), 0.01);
    std::int32_t nodes = 0;
    problem->GetNodeCount(nodes);

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        BatchSolve(*problem);  // current: refined once and solved again
        ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
        ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
        std::int32_t refined = 0;
        problem->GetNodeCount(refined);
        EXPECT_GT(refined, nodes);
        nodes = refined;
        EXPECT_LT(maxError(), 0.01);
    }
    // The surface corners are finer than the middle of the slab (whose
    // field, small as it is, changes too).
    const double middle = std::min(ModelSpacing(model, 0, 0), ModelSpacing(model, 0, h));
    for (const Point surface : {Point{d, 0}, Point{-d, 0}, Point{d, h}, Point{-d, h}}) {
        SCOPED_TRACE(std::to_string(surface.x) + ", " + std::to_string(surface.y));
        EXPECT_LT(ModelSpacing(model, surface.x, surface.y), middle / 1.5);
    }
}

// Every failure answers -1 with a text (shown once) and leaves the model
// file as it was.
TEST_F(RefinementInstancesTest, FailuresLeaveTheModelUnchanged) {
    enum class Damage { kNone, kShort, kOtherMesh };
    struct Row {
        const char* name;
        Labels labels;
        Damage damage;
        std::string expected;  // in the text
    } rows[] = {
        {"block label without data",
         {false, true, true},
         Damage::kNone,
         LoadResString(3011) + "Left"},
        {"edge label without data",
         {true, false, true},
         Damage::kNone,
         LoadResString(3012) + "Held"},
        {"vertex label without data",
         {true, true, false},
         Damage::kNone,
         LoadResString(3013) + "Pin"},
        {"results cut short", {}, Damage::kShort, ".res"},
        {"results of a finer mesh",
         {},
         Damage::kOtherMesh,
         LoadResString(kIdsRefineMismatch).substr(0, LoadResString(kIdsRefineMismatch).find('('))},
    };
    // A field that needs refinement, so that only the failure keeps the
    // model as it was.
    const NodeField stress = [](Point p) {
        const float s = static_cast<float>(std::exp(40 * p.x));
        return std::vector<float>{0, 0, 1e-6f * s, 0, 0};
    };
    const NodeField harmonic = [](Point p) {
        const float s = static_cast<float>(std::exp(40 * p.x));
        return std::vector<float>{0, 0, 0, s, 0, s};
    };
    int made = 0;
    for (const int kind : {4, 6, 8}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", kind " + std::to_string(kind));
            const std::string name = "fail" + std::to_string(made++);
            Examples::OpenedProblem problem(TwoBlocks(name, kind, 0.01, row.labels));
            const std::string model = ModelOf(*problem);
            const int conductors = kind == 6 ? 1 : 0;
            const NodeField& field = kind == 4 ? stress : harmonic;
            if (row.damage == Damage::kOtherMesh) {
                const std::string other = TwoBlocks(name + "fine", kind, 0.006);
                Examples::OpenedProblem fine(other);
                WriteKeptHeaderResults(ResultsOf(*problem), ModelOf(*fine), 2, conductors, field);
            } else {
                WriteKeptHeaderResults(ResultsOf(*problem), model, 2, conductors, field);
            }
            if (row.damage == Damage::kShort) {
                const std::string results = ResultsOf(*problem);
                std::filesystem::resize_file(results, std::filesystem::file_size(results) - 4);
            }
            const std::string before = FileBytes(model);
            boxes.clear();
            RefineStage stage(*problem, nullptr);
            EXPECT_EQ(stage.Run(), -1);
            EXPECT_TRUE(problem->m_SolveResult.Failed());
            EXPECT_NE(problem->m_SolveResult.GetText().find(row.expected), std::string::npos)
                << problem->m_SolveResult.GetText();
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_EQ(FileBytes(model), before);
        }
    }
    // The same problem with its own, whole results refines: the failures
    // above came from the damage alone.
    for (const int kind : {4, 6, 8}) {
        SCOPED_TRACE(kind);
        Examples::OpenedProblem problem(
            TwoBlocks("whole" + std::to_string(kind), kind, 0.01, Labels{}));
        WriteKeptHeaderResults(ResultsOf(*problem), ModelOf(*problem), 2, kind == 6 ? 1 : 0,
                               kind == 4 ? stress : harmonic);
        RefineStage stage(*problem, nullptr);
        EXPECT_EQ(stage.Run(), 1) << problem->m_SolveResult.GetText();
    }
}

// A model document open beside the stage: one without changes that the
// file has left behind (refined behind its back, as by an earlier pass of a
// batch) gives way to the file, which the results belong to; one with
// changes of its own that disagree with the results stops the stage.
TEST_F(RefinementInstancesTest, AnOutOfDateOpenModelGivesWayToTheFile) {
    const NodeField field = [](Point p) {
        const float s = static_cast<float>(std::exp(40 * p.x));
        return std::vector<float>{0, 0, 1e-6f * s, 0, 0};
    };
    Examples::OpenedProblem problem(TwoBlocks("stale", 4, 0.01));
    const std::string model = ModelOf(*problem);
    ModelSpace::CModelDocImpl open;
    open.m_bAutoDelete = false;
    ASSERT_TRUE(open.OnOpenDocument(model));
    const std::int32_t openVertices = open.nodes.GetCount();

    // A first pass refines the file while the document is not the problem's.
    WriteKeptHeaderResults(ResultsOf(*problem), model, 2, 0, field);
    ASSERT_EQ(RefineStage(*problem, nullptr).Run(), 1) << problem->m_SolveResult.GetText();
    WriteKeptHeaderResults(ResultsOf(*problem), model, 2, 0, field);
    const std::string refined = FileBytes(model);

    problem->SetModelDocument(&open);
    {
        SCOPED_TRACE("document with changes of its own");
        open.SetModifiedFlag(true);
        boxes.clear();
        EXPECT_EQ(RefineStage(*problem, nullptr).Run(), -1);
        const std::string mismatch = LoadResString(kIdsRefineMismatch);
        EXPECT_EQ(problem->m_SolveResult.GetText().rfind(mismatch.substr(0, mismatch.find('(')), 0),
                  0u)
            << problem->m_SolveResult.GetText();
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(FileBytes(model), refined);
    }
    {
        SCOPED_TRACE("document without changes");
        open.SetModifiedFlag(false);
        problem->m_SolveResult.Clear();
        EXPECT_EQ(RefineStage(*problem, nullptr).Run(), 1) << problem->m_SolveResult.GetText();
        EXPECT_NE(FileBytes(model), refined);
        EXPECT_EQ(open.nodes.GetCount(), openVertices);
        EXPECT_FALSE(open.IsModified());
    }
    problem->SetModelDocument(nullptr);
}

}  // namespace
