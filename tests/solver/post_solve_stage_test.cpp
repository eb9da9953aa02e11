// The post-solve stage on real files: models drawn, labelled and meshed
// through the model document, data documents with their labels, and solver
// results files written by hand in the solver layout (the node order taken
// from the solver's own input reader). The final files are read back with
// the results-file reader and compared with closed forms.

#include "solver/post_solve_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "data/data_docs.h"
#include "data/label_body.h"
#include "data/label_kinds.h"
#include "data/labels_electro.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "mesh/mesh_driver.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "platform/temporary_file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"
#include "solver/install.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"
#include "tests/model/undo_fixtures.h"
#include "tests/solver/label_body_fixture.h"
#include "tests/temp_dir.h"

namespace {

using namespace undo_test;
using namespace SolverSpace;
using label_body_test::Body;
using label_body_test::Floats;

// Meshes the drawn and labelled model and saves it alone as "model.mod" in
// the builder's folder; the tests give the labels their data in their own
// data document.
std::string MeshAndSave(Examples::ProblemBuilder& m) {
    m.Mesh();
    return m.WriteModel("model");
}

bool Anywhere(Examples::Point) { return true; }

// One node of the solver layout: where it is and how many vectors the final
// record gives it.
struct LayoutNode {
    FloatPoint p;
    int vectors = 1;
};

// The node order of the solver layout, from the solver's own input reader;
// with `areaValues`, also per area record the values the layout gives its
// interior nodes (0 for an inactive area).
std::vector<LayoutNode> SolverLayout(const std::string& modelPath, int kind, CDataDoc* data,
                                     std::vector<int>* areaValues = nullptr) {
    SolverSetup setup;
    setup.kind = kind;
    setup.dataDocs[0] = data;
    setup.modelPath = modelPath;
    Solver s(setup);
    CFile file(modelPath, CFile::modeRead);
    s.ReadMesh(file);
    s.LoadLabelData();
    s.BindLabelData();
    BinaryReader in(file);
    const auto active = [](const SolverBlock* b) {
        return b != nullptr && (b->flags & BlockFlags::kActive);
    };
    const auto twoSided = [&](SolverEdge& e) {
        return active(e.tip[0].block) && active(e.tip[1].block) &&
               (e.edgeData != nullptr || e.tip[0].block->blockData != e.tip[1].block->blockData);
    };
    std::vector<LayoutNode> nodes;
    for (SolverVertex& v : s.vertices) {
        if (!(v.flags & VertexFlags::kActive)) continue;
        int twoSidedTips = 0;
        bool outside = false;
        SolverTip* t = v.firstTip;
        do {
            if (twoSided(*t->Edge())) ++twoSidedTips;
            if (!active(t->block)) outside = true;
            t = t->next;
        } while (t != v.firstTip);
        const int several = twoSidedTips + (outside ? 1 : 0);
        nodes.push_back({{v.x, v.y}, several > 1 ? several : 1});
    }
    for (SolverEdge& e : s.edges) {
        for (int i = 0; i < e.innerCount; ++i) {
            const float x = in.ReadF32(), y = in.ReadF32();
            if (e.flags & EdgeFlags::kActive) nodes.push_back({{x, y}, twoSided(e) ? 2 : 1});
        }
    }
    for (int b = 0; b < s.blockCount; ++b) {
        SolverBlock& block = s.Block(b);
        in.Skip(4u * block.meshEdgeCount);
        for (int j = 0; j < block.interiorCount; ++j) {
            const float x = in.ReadF32(), y = in.ReadF32();
            in.ReadI16();
            if (active(&block)) nodes.push_back({{x, y}, 1});
        }
        if (areaValues != nullptr) areaValues->push_back(active(&block) ? block.interiorCount : 0);
    }
    return nodes;
}

// Writes a solver-layout results file: per layer (time first when `times`
// is not empty) one f64 per node.
void WriteSolverResults(const std::string& path, const std::vector<LayoutNode>& nodes,
                        const std::vector<float>& times,
                        const std::function<double(FloatPoint, int)>& potential) {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    std::int32_t layers = 0;
    const std::size_t count = times.empty() ? 1 : times.size();
    for (std::size_t l = 0; l < count; ++l) {
        BeginResultsLayer(file, layers);
        BinaryWriter out(file);
        if (!times.empty()) out.WriteF32(times[l]);
        for (const LayoutNode& n : nodes) out.WriteF64(potential(n.p, static_cast<int>(l)));
    }
    FinishResultsFile(file, layers);
    file.Close();
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    CFile file(path, CFile::modeRead);
    std::vector<std::uint8_t> bytes(file.GetLength());
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
}

class PostSolveStageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = GetModelHooks();
        MeshSpace::InstallMesher();
        data = CreateDataDocument(0);
        problem.MakeScratch();
        problem.CDocument::SetPathName(dir.File("p.pbm"), false);
    }
    void TearDown() override {
        problem.m_pDataDoc[0] = problem.m_pDataDoc[1] = nullptr;
        GetModelHooks() = saved;
    }
    void Bind(int kind, const std::string& modelPath) {
        problem.m_nKind = kind;
        problem.m_szFile[kSlotModel].Assign(modelPath);
        problem.m_pDataDoc[0] = data.get();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

    test_support::TempDir dir;
    ModelHooks saved;
    std::unique_ptr<CDataDoc> data;
    CProblemDoc problem;
    SolveDialog dialog;
};

// Reads the records of a final file: per node its value and its vectors.
struct FinalNode {
    float value;
    std::vector<FloatPoint> vectors;
};
std::vector<FinalNode> ReadLayer(BinaryReader& in, const std::vector<LayoutNode>& layout) {
    std::vector<FinalNode> out;
    for (const LayoutNode& n : layout) {
        FinalNode f;
        f.value = in.ReadF32();
        for (int v = 0; v < n.vectors; ++v) {
            const float x = in.ReadF32(), y = in.ReadF32();
            f.vectors.push_back({x, y});
        }
        out.push_back(f);
    }
    return out;
}

TEST_F(PostSolveStageTest, LinearPotentialGivesItsExactFieldAtEveryNode) {
    Examples::ProblemBuilder m(dir.Path(), 0);
    m.Polygon({{0, 0}, {1, 0}, {1.3, 0.9}, {0.2, 1.1}}).BlockLabel({0.5, 0.5}, "Air");
    m.EdgeLabel("Wall", Anywhere);
    const std::string model = MeshAndSave(m);
    const double a = 3.0, b = -2.0;
    const auto phi = [&](FloatPoint p, int) { return a * p.x + b * p.y + 1.0; };
    data->GetLabelList(0)->Add("Air", Body({Floats(0, {2.0f, 2.0f})}));
    // The prescribed potential of the boundary follows the field, so no
    // boundary correction applies.
    data->GetLabelList(1)->Add("Wall", Body({Floats(100, {1.0f, 3.0f, -2.0f})}));
    Bind(0, model);
    const std::vector<LayoutNode> layout = SolverLayout(model, 0, data.get());
    ASSERT_GT(layout.size(), 20u);
    WriteSolverResults(dir.File("p.res"), layout, {}, phi);
    const std::vector<std::uint8_t> solverFile = FileBytes(dir.File("p.res"));

    ASSERT_EQ(RunScalarPostSolveStage(problem, &dialog), 0) << problem.m_SolveResult.GetText();
    EXPECT_FALSE(Exists("0001.res"));
    const std::vector<std::uint8_t> final = FileBytes(dir.File("p.res"));
    // A single layer keeps the solver's header as it was.
    ASSERT_GE(final.size(), 44u);
    EXPECT_TRUE(std::equal(final.begin(), final.begin() + 44, solverFile.begin()));
    CFile file(dir.File("p.res"), CFile::modeRead);
    FinalResultsLayout head(file);
    EXPECT_EQ(head.GetLayerCount(), 1u);
    BinaryReader in(file);
    const std::vector<FinalNode> nodes = ReadLayer(in, layout);
    EXPECT_EQ(in.BytesRemaining(), 0u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(nodes[i].value, static_cast<float>(phi(layout[i].p, 0)));
        for (FloatPoint v : nodes[i].vectors) {
            EXPECT_NEAR(v.x, -a, 1e-4);
            EXPECT_NEAR(v.y, -b, 1e-4);
        }
    }
}

// A uniform flux density B0 along the axis of an axisymmetric magnetic
// problem: the solver's flux function r A = B0 r^2 / 2. Every node, those on
// the axis and on the edge of constant flux function included, gets (B0, 0):
// on the axis the radial part is zeroed and the axial part kept; the edge
// of constant flux function keeps the axial part its prescribed value
// carries; the unlabelled ends take no tangential field.
TEST_F(PostSolveStageTest, AxisymmetricUniformFluxDensityAtEveryNode) {
    Examples::ProblemBuilder m(dir.Path(), 1);
    m.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}).BlockLabel({1.0, 0.5}, "Core");
    m.EdgeLabel("Rim", Examples::OnLineY(1.0));
    const std::string model = MeshAndSave(m);
    const double b0 = 1.5;
    data = CreateDataDocument(1);
    data->GetLabelList(0)->Add("Core", Body({Floats(0, {1000.0f, 1000.0f})}));
    data->GetLabelList(1)->Add("Rim", Body({Floats(100, {float(b0 / 2), 0.0f, 0.0f})}));
    Bind(1, model);
    problem.m_nClass = 1;
    const std::vector<LayoutNode> layout = SolverLayout(model, 1, data.get());
    const auto flux = [&](FloatPoint p, int) { return b0 * p.y * p.y / 2.0; };
    WriteSolverResults(dir.File("p.res"), layout, {}, flux);
    ASSERT_EQ(RunScalarPostSolveStage(problem, &dialog), 0) << problem.m_SolveResult.GetText();
    CFile file(dir.File("p.res"), CFile::modeRead);
    FinalResultsLayout head(file);
    BinaryReader in(file);
    const std::vector<FinalNode> nodes = ReadLayer(in, layout);
    EXPECT_EQ(in.BytesRemaining(), 0u);
    int onAxis = 0, onRim = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const FloatPoint p = layout[i].p;
        SCOPED_TRACE("node " + std::to_string(i) + " at (" + std::to_string(p.x) + ", " +
                     std::to_string(p.y) + ")");
        if (p.y == 0.0f) ++onAxis;
        if (p.y == 1.0f) ++onRim;
        // The file holds the flux function r A, multiplied back.
        EXPECT_NEAR(nodes[i].value, flux(p, 0), 1e-6);
        for (FloatPoint v : nodes[i].vectors) {
            EXPECT_NEAR(v.x, b0, 1e-4 * b0);
            EXPECT_NEAR(v.y, 0.0, 1e-4 * b0);
        }
    }
    EXPECT_GT(onAxis, 4);
    EXPECT_GT(onRim, 4);
}

TEST_F(PostSolveStageTest, LayersOfTransientAndSteadyFiles) {
    Examples::ProblemBuilder m(dir.Path(), 0);
    m.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).BlockLabel({0.5, 0.5}, "Wall");
    const std::string model = MeshAndSave(m);
    data = CreateDataDocument(3);
    data->GetLabelList(0)->Add("Wall", Body({Floats(0, {1.0f, 1.0f})}));
    // The solver stores a time with every layer exactly when the output
    // interval is set, whatever the computation step (0 and negative steps
    // are automatic); a steady kind stores one layer without a time.
    struct Row {
        const char* name;
        int kind;
        float outputInterval;
        float step;
        std::vector<float> times;
        std::uint32_t layers;
    } rows[] = {
        {"transient, three layers", 3, 0.5f, 0.5f, {0.0f, 0.5f, 1.0f}, 3},
        {"transient with automatic step", 3, 0.5f, -1.0f, {0.25f, 0.75f}, 2},
        {"transient with step 0 (automatic)", 3, 0.5f, 0.0f, {0.25f, 0.75f}, 2},
        {"steady: one layer", 2, 0.0f, 0.0f, {}, 1},
        // One stored layer is written like a steady file (no time list, record
        // size 0): the readers take a time list only from files of several.
        {"transient that stored one layer", 3, 0.5f, 0.5f, {0.0f}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bind(row.kind, model);
        problem.m_OutputTimes.m_fInterval = row.outputInterval;
        problem.m_StepTimes.m_fInterval = row.step;
        const std::vector<LayoutNode> layout = SolverLayout(model, 3, data.get());
        const auto phi = [](FloatPoint p, int layer) { return (layer + 1) * (p.x + 0.5 * p.y); };
        WriteSolverResults(dir.File("p.res"), layout, row.times, phi);
        ASSERT_EQ(RunScalarPostSolveStage(problem, &dialog), 0) << problem.m_SolveResult.GetText();
        CFile file(dir.File("p.res"), CFile::modeRead);
        FinalResultsLayout head(file);
        ASSERT_EQ(head.GetLayerCount(), row.layers);
        const std::uint64_t record = 12u * layout.size();  // value and one vector per node
        if (row.layers > 1) {
            EXPECT_EQ(head.GetHeader().recordSize, static_cast<std::int32_t>(record));
            EXPECT_EQ(head.GetTimes(), row.times);
        } else {
            EXPECT_EQ(head.GetHeader().recordSize, 0);
        }
        EXPECT_EQ(file.GetLength(),
                  44 + (row.layers > 1 ? 4 * row.layers : 0) + row.layers * record);
        const std::uint32_t last = row.layers - 1;
        head.SeekLayer(file, last);
        BinaryReader in(file);
        const std::vector<FinalNode> nodes = ReadLayer(in, layout);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_FLOAT_EQ(nodes[i].value,
                            static_cast<float>(phi(layout[i].p, static_cast<int>(last))));
        }
        file.Close();
        std::filesystem::remove(dir.File("p.res"));
    }
}

TEST_F(PostSolveStageTest, FailuresLeaveNoResultsFile) {
    Examples::ProblemBuilder m(dir.Path(), 0);
    m.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).BlockLabel({0.5, 0.5}, "Air");
    const std::string model = MeshAndSave(m);
    struct Row {
        const char* name;
        bool labelMissing;
        std::size_t cut;  // bytes cut off the solver file
        bool automation;
        bool stop;
    } rows[] = {
        {"truncated, interactive", false, 10, false, false},
        {"truncated, automation", false, 3, true, false},
        {"label missing, interactive", true, 0, false, false},
        {"label missing, automation", true, 0, true, false},
        {"stop confirmed", false, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        data = CreateDataDocument(0);
        if (!row.labelMissing) data->GetLabelList(0)->Add("Air", Body({Floats(0, {1.0f, 1.0f})}));
        CDataDoc* layoutData = data.get();
        std::unique_ptr<CDataDoc> full = CreateDataDocument(0);
        full->GetLabelList(0)->Add("Air", Body({Floats(0, {1.0f, 1.0f})}));
        if (row.labelMissing) layoutData = full.get();
        Bind(0, model);
        problem.m_SolveResult.Clear();
        problem.m_bAutomationSolve = row.automation;
        const std::vector<LayoutNode> layout = SolverLayout(model, 0, layoutData);
        WriteSolverResults(dir.File("p.res"), layout, {}, [](FloatPoint p, int) { return p.x; });
        if (row.cut > 0) {
            std::filesystem::resize_file(dir.File("p.res"),
                                         std::filesystem::file_size(dir.File("p.res")) - row.cut);
        }
        SolveDialog window;
        if (row.stop) window.OnCancel();
        std::vector<std::string> boxes;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            boxes.push_back(text);
            return kIdYes;
        });
        EXPECT_EQ(RunScalarPostSolveStage(problem, &window), -1);
        EXPECT_FALSE(Exists("p.res"));
        EXPECT_FALSE(Exists("0001.res"));
        // A stop fails without a message of the stage's own.
        EXPECT_EQ(problem.m_SolveResult.Failed(), !row.stop);
        std::string expected;
        if (row.cut > 0)
            expected = CFileException(CFileException::endOfFile, -1, dir.File("0001.res")).what();
        // The problem's data document has no file here: the text says so.
        if (row.labelMissing) expected = LoadResString(3011) + "Air. " + LoadResString(3133);
        EXPECT_EQ(problem.m_SolveResult.GetStoredText(), expected);
        if (row.stop) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], LoadResString(3052));
        } else if (row.automation) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(window.GetStatusText(), expected);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], expected);
        }
        problem.m_bAutomationSolve = false;
    }
}

TEST_F(PostSolveStageTest, InterfaceCorrectionsOnTwoMaterials) {
    Examples::ProblemBuilder m(dir.Path(), 0);
    m.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    m.BlockLabel({0.5, 0.5}, "Left").BlockLabel({1.5, 0.5}, "Right");
    m.EdgeLabel("Ground", Examples::OnLineX(0.0)).EdgeLabel("Top", Examples::OnLineX(2.0));
    const std::string model = MeshAndSave(m);
    const float eps1 = 2.0f;
    struct Row {
        const char* name;
        float eps2;
        double mismatch;  // relative error of the normal flux on the right
        bool continuous;  // normal flux equal on both sides afterwards
        bool separate;    // a true interface: each side fitted on its own
    } rows[] = {
        {"2 percent apart: corrected", 4.0f, 0.02, true, true},
        {"20 percent apart: left as fitted", 4.0f, 0.20, false, true},
        {"materials within 0.001: one fit", 2.001f, 0.0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        data = CreateDataDocument(0);
        data->GetLabelList(0)->Add("Left", Body({Floats(0, {eps1, eps1})}));
        data->GetLabelList(0)->Add("Right", Body({Floats(0, {row.eps2, row.eps2})}));
        data->GetLabelList(1)->Add("Ground", Body({Floats(100, {0.0f, 0.0f, 0.0f})}));
        data->GetLabelList(1)->Add("Top", Body({Floats(100, {5.0f, 0.0f, 0.0f})}));
        Bind(0, model);
        // E = e1 on the left, e2 on the right, with eps1 e1 = eps2 e2 (1 + mismatch).
        const double e1 = 2.0;
        const double e2 = eps1 * e1 / row.eps2 * (1.0 + row.mismatch);
        const auto phi = [&](FloatPoint p, int) {
            return p.x <= 1.0f ? -e1 * p.x : -e1 - e2 * (p.x - 1.0);
        };
        const std::vector<LayoutNode> layout = SolverLayout(model, 0, data.get());
        WriteSolverResults(dir.File("p.res"), layout, {}, phi);
        ASSERT_EQ(RunScalarPostSolveStage(problem, &dialog), 0) << problem.m_SolveResult.GetText();
        CFile file(dir.File("p.res"), CFile::modeRead);
        FinalResultsLayout head(file);
        BinaryReader in(file);
        const std::vector<FinalNode> nodes = ReadLayer(in, layout);
        EXPECT_EQ(in.BytesRemaining(), 0u);
        int checked = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const FloatPoint p = layout[i].p;
            // Nodes inside the interface: two vectors each, one per side.
            if (p.x != 1.0f || p.y <= 0.0f || p.y >= 1.0f) continue;
            ASSERT_EQ(layout[i].vectors, 2);
            ++checked;
            const FloatPoint u = nodes[i].vectors[0];
            const FloatPoint w = nodes[i].vectors[1];
            EXPECT_NEAR(u.y, 0.0, 1e-4);
            EXPECT_NEAR(w.y, 0.0, 1e-4);
            if (!row.separate) {
                // One material: one fit across the edge, the same on both sides.
                EXPECT_EQ(u.x, w.x);
                continue;
            }
            // The smaller permittivity (left) carries the larger field.
            const double dLeft = eps1 * std::max(u.x, w.x);
            const double dRight = row.eps2 * std::min(u.x, w.x);
            if (row.continuous)
                EXPECT_NEAR(dRight, dLeft, 1e-4 * std::fabs(dLeft));
            else
                EXPECT_NEAR(dRight / dLeft, 1.0 + row.mismatch, 1e-3);
        }
        EXPECT_GT(checked, 0);
        file.Close();
        std::filesystem::remove(dir.File("p.res"));
    }
}

// The shipped examples solved by the linear solver and turned into final
// files by the stage: every node, the vertex nodes the mesher put on the
// edges with a prescribed potential and the corners included, gets its
// fitted field. Where the answer is linear (plate, slab, conductor) the fit
// is exact everywhere; where it is not, the nodes on the boundary carry the
// first-order error of a fit from one side only (at the shipped spacing at
// most 3.3 percent on the coaxial conductors, 3.8 percent on the edges of the
// slab of current), and never a zero vector.
bool At(double coordinate, double line) { return std::fabs(coordinate - line) < 1e-7; }

class PostSolveStageExamples : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("CALVORA_REGISTRY_ROOT", registry.Path().c_str(), 1);
        saved = GetModelHooks();
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
    }
    void TearDown() override { GetModelHooks() = saved; }

    test_support::TempDir dir;
    test_support::TempDir registry;
    ModelHooks saved;
};

TEST_F(PostSolveStageExamples, EveryNodeOfTheExamplesGetsItsField) {
    using Examples::Point;
    struct Row {
        const char* name;
        double fieldTolerance;  // at every node, relative to the example's field scale
        // The edges whose potential is prescribed (or, for the slab, given
        // by convection): vertex nodes there must be among the nodes checked.
        bool (*onFixedEdge)(Point p);
    };
    const Row rows[] = {
        {"parallel_plate", 1e-6,
         [](Point p) { return At(p.y, 0.0) || At(p.y, Examples::Setup::kPlateGap); }},
        {"heat_slab", 1e-6,
         [](Point p) { return At(p.x, 0.0) || At(p.x, Examples::Setup::kSlabL); }},
        {"conductor", 1e-6,
         [](Point p) { return At(p.x, 0.0) || At(p.x, Examples::Setup::kBarL); }},
        {"coaxial", 4e-2,
         [](Point p) {
             const double r = Examples::Radius(p);
             return std::fabs(r - Examples::Setup::kCoaxA) < 1e-6 ||
                    std::fabs(r - Examples::Setup::kCoaxB) < 1e-6;
         }},
        {"current_slab", 5e-2,
         [](Point p) { return At(p.y, 0.0) || At(p.y, Examples::Setup::kCurrentSlabH); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Examples::Example* example = Examples::FindExample(row.name);
        ASSERT_NE(example, nullptr);
        const std::string folder = dir.File(row.name);
        std::filesystem::create_directories(folder);
        example->Build(folder, example->spacing);
        {
            ProblemSpace::ScopedUnattended unattended(true);
            CProblemDoc* problem = OpenForBatch(example->ProblemPath(folder));
            ASSERT_NE(problem, nullptr);
            SolveDialog window;
            problem->m_bSolving = true;
            const int solved = SolveLinearProblem(*problem, &window);
            const int staged = solved == 0 ? RunScalarPostSolveStage(*problem, &window) : -1;
            problem->m_bSolving = false;
            const std::string text = problem->m_SolveResult.GetText();
            ProblemSpace::CloseDocumentIfNoViews(problem);
            ASSERT_EQ(solved, 0) << text;
            ASSERT_EQ(staged, 0) << text;
        }
        // The vertex nodes come first in the final file.
        std::int32_t vertexCount = 0;
        {
            CFile model(example->ModelPath(folder), CFile::modeRead);
            ModelSpace::ModelFileHeader header;
            header.Read(model);
            vertexCount = header.nodeCount;
        }
        const std::vector<Examples::NodeResult> nodes = Examples::ReadExampleResults(
            example->ModelPath(folder), folder + "/" + example->name + ".res");
        ASSERT_GT(vertexCount, 4);
        ASSERT_GT(nodes.size(), static_cast<std::size_t>(vertexCount));
        int fixedVertices = 0;
        int fixedInner = 0;
        double worst = -1.0;
        std::string worstNode;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Examples::NodeResult& n = nodes[i];
            const Point p{n.x, n.y};
            if (row.onFixedEdge(p))
                ++(static_cast<std::int32_t>(i) < vertexCount ? fixedVertices : fixedInner);
            const Examples::Vector2 f = example->field(p);
            const double error = std::hypot(n.field.x - f.x, n.field.y - f.y) / example->fieldScale;
            if (!(error <= worst)) {  // a NaN is the worst of all
                worst = std::isnan(error) ? INFINITY : error;
                worstNode = "node " + std::to_string(i) + " at (" + std::to_string(n.x) + ", " +
                            std::to_string(n.y) + "): (" + std::to_string(n.field.x) + ", " +
                            std::to_string(n.field.y) + ") for (" + std::to_string(f.x) + ", " +
                            std::to_string(f.y) + ")";
            }
        }
        EXPECT_LE(worst, row.fieldTolerance) << worstNode;
        // Vertex nodes lie inside the fixed edges, not only at the corners.
        EXPECT_GT(fixedVertices, 4);
        EXPECT_GT(fixedInner, 4);
    }
}

// Another run of the same problem (a refinement) saves the model while
// this one's solver has just finished: the new model is a whole file put in
// the old one's place. The post-solve stage of this chain still reads the
// model its solver read, never the new one, whose mesh the solver's values
// do not fit: the chain succeeds, and its results are those of the model
// it solved (their capacitance 2 pi eps0 / ln(b/a)).
TEST_F(PostSolveStageExamples, AModelSavedDuringTheChainIsNotReadByItsLaterStages) {
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = dir.File("solved");
    const std::string other = dir.File("refined");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(other);
    coaxial->Build(folder, coaxial->spacing);
    coaxial->Build(other, coaxial->spacing * 0.6);
    const std::string modelPath = coaxial->ModelPath(folder);
    std::filesystem::copy_file(modelPath, dir.File("as_solved.mod"));
    std::string refined;
    {
        std::ifstream in(coaxial->ModelPath(other), std::ios::binary);
        refined.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(std::filesystem::file_size(modelPath), refined.size());

    ProblemSpace::ScopedStageTable table(ProblemSpace::GetStageTable());
    InstallSolvers();
    InstallPostSolveStage();
    const ProblemSpace::StageEntry solver = ProblemSpace::GetStage(ProblemSpace::StageSlot::LinearSolver);
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::LinearSolver,
                               [&](CProblemDoc& problem, SolveDialog& window) {
                                   const int result = solver(problem, window);
                                   TemporaryFile::ReplaceContents(modelPath, refined);
                                   return result;
                               });
    std::string text;
    int result = -1;
    {
        ProblemSpace::ScopedUnattended unattended(true);
        CProblemDoc* problem = OpenForBatch(coaxial->ProblemPath(folder));
        ASSERT_NE(problem, nullptr);
        SolveDialog window;
        problem->m_bSolving = true;
        result = ProblemSpace::RunSolveChain(*problem, window);
        problem->m_bSolving = false;
        text = problem->m_SolveResult.GetText();
        ProblemSpace::CloseDocumentIfNoViews(problem);
    }
    ASSERT_EQ(result, 0) << text;
    std::vector<Examples::NodeResult> nodes;
    ASSERT_NO_THROW(nodes = Examples::ReadExampleResults(dir.File("as_solved.mod"),
                                                         folder + "/coaxial.res"));
    const double a = 0.010, b = 0.020, u = 100.0;
    double sum = 0;
    int count = 0;
    for (const Examples::NodeResult& node : nodes) {
        const double r = std::hypot(node.x, node.y);
        if (r < 0.012 || r > 0.018) continue;
        sum += 2 * M_PI * r * Examples::kEps0 * std::hypot(node.field.x, node.field.y) / u;
        ++count;
    }
    ASSERT_GT(count, 10);
    const double analytic = 2 * M_PI * Examples::kEps0 / std::log(b / a);
    EXPECT_NEAR(sum / count, analytic, 0.01 * analytic);
}

// A large stage reads its areas in batches and fits them on the threads; a
// small one goes area by area on the calling thread. Six squares of two
// materials (true interfaces between the columns, shared edges of one
// material between the rows, a prescribed edge) are run through the small
// stage and through the large one on one to eight threads, in batches of
// every size from one area to all: the final files must be the small
// stage's byte for byte, a transient file's later layers included, and a
// damaged or short input must fail with the small stage's error and leave
// no file behind. The small stage's fields are checked against closed forms
// by the tests above.
class LargePostSolveStage : public PostSolveStageTest {
  protected:
    void TearDown() override {
        SetSlotLimit(0);
        SetParallelUnknowns(-1);
        SetPostBatchNodes(0);
        PostSolveStageTest::TearDown();
    }

    // How a run is made: the small stage, or the large one on `threads`
    // threads in batches of `batchNodes` interior nodes (0: the default).
    struct Mode {
        const char* name;
        bool large;
        int threads;
        std::int64_t batchNodes;
    };
    static constexpr Mode kSmall{"small stage", false, 1, 0};

    // Runs the stage on a copy of `solverBytes` as the solver's file; the
    // final file's bytes from the end of the time stamp on (empty after a
    // failure) and the stored error text.
    struct Outcome {
        int result = 0;
        std::vector<std::uint8_t> bytes;
        std::string error;
        bool leftFiles = false;
    };
    Outcome Run(const Mode& mode, const std::vector<std::uint8_t>& solverBytes) {
        ScopedMessageBoxPresenter quiet([](const std::string&, unsigned) { return kIdOk; });
        SetSlotLimit(mode.threads);
        SetParallelUnknowns(mode.large ? 0 : -1);
        SetPostBatchNodes(mode.batchNodes);
        {
            CFile file(dir.File("p.res"), CFile::modeCreate | CFile::modeWrite);
            file.Write(solverBytes.data(), static_cast<unsigned>(solverBytes.size()));
            file.Close();
        }
        problem.m_SolveResult.Clear();
        Outcome out;
        out.result = RunScalarPostSolveStage(problem, &dialog);
        out.error = problem.m_SolveResult.GetStoredText();
        if (out.result == 0) {
            out.bytes = FileBytes(dir.File("p.res"));
            out.bytes.erase(out.bytes.begin(), out.bytes.begin() + 10);
            std::filesystem::remove(dir.File("p.res"));
        } else {
            out.leftFiles = Exists("p.res");
        }
        out.leftFiles = out.leftFiles || Exists("0001.res");
        return out;
    }
};

TEST_F(LargePostSolveStage, GivesTheSmallStagesFilesAndFailures) {
    Examples::ProblemBuilder m(dir.Path(), 0);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double x = col, y = row;
            m.Polygon({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}});
            m.BlockLabel({x + 0.5, y + 0.5}, col == 1 ? "Inner" : "Outer");
        }
    }
    m.EdgeLabel("Ground", Examples::OnLineX(0.0));
    const std::string model = MeshAndSave(m);
    std::vector<std::uint8_t> modelBytes = FileBytes(model);

    // Where each area's mesh records start in the model file.
    std::vector<std::uint64_t> meshAt;
    std::vector<bool> meshEdges;
    {
        CFile file(model, CFile::modeRead);
        ModelSpace::ModelTopology topology;
        topology.Read(file, model);
        std::uint64_t at = topology.MeshStart();
        for (const auto& edge : topology.Edges()) at += 8u * edge.InnerCount();
        for (const auto& area : topology.Areas()) {
            meshAt.push_back(at);
            meshEdges.push_back(area.meshEdgeCount > 0);
            at += 4u * area.meshEdgeCount + 10u * area.interiorCount;
        }
    }

    // The values of each area's interior nodes in the solver's file, and
    // the areas with mesh edges and such values.
    std::vector<int> interior;
    data = CreateDataDocument(0);
    data->GetLabelList(0)->Add("Outer", Body({Floats(0, {2.0f, 2.0f})}));
    data->GetLabelList(0)->Add("Inner", Body({Floats(0, {2.03f, 2.03f})}));
    data->GetLabelList(1)->Add("Ground", Body({Floats(100, {0.0f, 0.0f, 0.0f})}));
    const std::vector<LayoutNode> layout = SolverLayout(model, 0, data.get(), &interior);
    ASSERT_EQ(interior.size(), meshAt.size());
    std::vector<int> filled;
    for (std::size_t a = 0; a < interior.size(); ++a)
        if (interior[a] > 0 && meshEdges[a]) filled.push_back(static_cast<int>(a));
    const int areas = static_cast<int>(interior.size());
    ASSERT_GE(filled.size(), 6u);

    const Mode modes[] = {
        {"large, one thread", true, 1, 0},
        {"large, one thread, one area a batch", true, 1, 1},
        {"large, two threads, one area a batch", true, 2, 1},
        {"large, four threads, batches of some areas", true, 4, 3 * interior[filled[0]] + 1},
        {"large, eight threads, one batch", true, 8, 0},
    };

    struct Kind {
        const char* name;
        int kind;
        std::vector<float> times;  // the transient layers' times
    } kinds[] = {
        {"electrostatics", 0, {}},
        {"transient heat, three layers", 3, {0.0f, 0.5f, 1.0f}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        data = CreateDataDocument(k.kind);
        data->GetLabelList(0)->Add("Outer", Body({Floats(0, {2.0f, 2.0f})}));
        data->GetLabelList(0)->Add("Inner", Body({Floats(0, {2.03f, 2.03f})}));
        data->GetLabelList(1)->Add("Ground", Body({Floats(100, {0.0f, 0.0f, 0.0f})}));
        Bind(k.kind, model);
        problem.m_OutputTimes.m_fInterval = k.times.empty() ? 0.0f : 0.5f;
        problem.m_StepTimes.m_fInterval = k.times.empty() ? 0.0f : 0.5f;
        const std::vector<LayoutNode> kindLayout = SolverLayout(model, k.kind, data.get());
        const auto phi = [](FloatPoint p, int layer) {
            return (layer + 1) * (0.5 * p.x * p.x - 0.3 * p.x * p.y + 0.2 * p.y);
        };
        WriteSolverResults(dir.File("p.res"), kindLayout, k.times, phi);
        const std::vector<std::uint8_t> solverBytes = FileBytes(dir.File("p.res"));
        const Outcome small = Run(kSmall, solverBytes);
        ASSERT_EQ(small.result, 0) << small.error;
        ASSERT_GT(small.bytes.size(), 12 * kindLayout.size());
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            const Outcome large = Run(mode, solverBytes);
            ASSERT_EQ(large.result, 0) << large.error;
            EXPECT_TRUE(large.bytes == small.bytes);
        }
    }

    // Failures, electrostatics: a solver file cut short inside an area's
    // values or inside the edges' values, an area's mesh record naming no
    // tip, and both at once (the model's meshes are checked before any
    // value is read: the mesh's refusal wins wherever it lies).
    data = CreateDataDocument(0);
    data->GetLabelList(0)->Add("Outer", Body({Floats(0, {2.0f, 2.0f})}));
    data->GetLabelList(0)->Add("Inner", Body({Floats(0, {2.03f, 2.03f})}));
    data->GetLabelList(1)->Add("Ground", Body({Floats(100, {0.0f, 0.0f, 0.0f})}));
    Bind(0, model);
    problem.m_OutputTimes.m_fInterval = 0.0f;
    problem.m_StepTimes.m_fInterval = 0.0f;
    WriteSolverResults(dir.File("p.res"), layout, {},
                       [](FloatPoint p, int) { return p.x * p.x + p.y; });
    const std::vector<std::uint8_t> solverBytes = FileBytes(dir.File("p.res"));
    // Bytes from the end of the file to inside the values of the n-th
    // area with values (-1: the last).
    const auto intoArea = [&](int n) {
        const int a = n < 0 ? filled.back() : filled[static_cast<std::size_t>(n)];
        std::size_t cut = 4;
        for (int i = areas - 1; i > a; --i) cut += 8u * static_cast<std::size_t>(interior[i]);
        return cut;
    };
    const std::size_t allAreas = intoArea(0) - 4 + 8u * interior[filled[0]];
    struct Failure {
        const char* name;
        std::size_t cut;
        int damagedArea;  // the n-th area with values, -1 none
        bool archive;     // the mesh's refusal, else the short file
    } failures[] = {
        {"last area's values short", intoArea(-1), -1, false},
        {"second area's values short", intoArea(1), -1, false},
        {"edges' values short", allAreas + 20, -1, false},
        {"fourth area's mesh damaged", 0, 3, true},
        {"first area's mesh damaged", 0, 0, true},
        {"mesh damaged, its own values short", intoArea(3), 3, true},
        {"mesh damaged after short values", intoArea(2), 4, true},
        {"mesh damaged before short values", intoArea(4), 1, true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::vector<std::uint8_t> damagedModel = modelBytes;
        if (f.damagedArea >= 0) {
            // The first mesh edge's two ring links name tip 32767.
            const std::size_t at =
                meshAt[static_cast<std::size_t>(filled[static_cast<std::size_t>(f.damagedArea)])];
            for (std::size_t b = 0; b < 4; ++b) damagedModel[at + b] = (b % 2 == 0) ? 0xFF : 0x7F;
        }
        {
            CFile file(model, CFile::modeCreate | CFile::modeWrite);
            file.Write(damagedModel.data(), static_cast<unsigned>(damagedModel.size()));
            file.Close();
        }
        const std::vector<std::uint8_t> input(
            solverBytes.begin(), solverBytes.end() - static_cast<std::ptrdiff_t>(f.cut));
        const Outcome small = Run(kSmall, input);
        ASSERT_EQ(small.result, -1);
        EXPECT_FALSE(small.leftFiles);
        // The error names the file it met: the model for a damaged mesh,
        // the solver's file for a short one.
        EXPECT_NE(small.error.find(f.archive ? "model.mod" : "0001.res"), std::string::npos)
            << small.error;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            const Outcome large = Run(mode, input);
            EXPECT_EQ(large.result, -1);
            EXPECT_EQ(large.error, small.error);
            EXPECT_FALSE(large.leftFiles);
        }
    }
    CFile file(model, CFile::modeCreate | CFile::modeWrite);
    file.Write(modelBytes.data(), static_cast<unsigned>(modelBytes.size()));
    file.Close();
}

}  // namespace

namespace {

// A memory file that records the size of each write it is given.
class WriteSizes : public CMemFile {
  public:
    void Write(const void* buffer, unsigned count) override {
        sizes.push_back(count);
        CMemFile::Write(buffer, count);
    }
    std::vector<unsigned> sizes;
};

TEST(StageWriterTest, BytesAndPositionsAcrossTheBuffersEdge) {
    // The writer's buffer holds 64 KiB. Each row writes its pieces in turn;
    // the file must hold their bytes in order, the position must count
    // every byte written so far, and nothing but a whole buffer or a piece
    // larger than it may reach the file before the flush.
    constexpr std::size_t kBuffer = 1 << 16;
    struct Row {
        const char* name;
        std::vector<std::size_t> pieces;
    };
    const Row rows[] = {
        {"floats up to the edge and one more", {}},
        {"one byte short, then two", {kBuffer - 1, 2}},
        {"exactly the buffer, then one", {kBuffer, 1}},
        {"one more than the buffer", {kBuffer + 1}},
        {"small, then three buffers at once", {3, 3 * kBuffer + 5, 7}},
        {"nothing", {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteSizes file;
        SolverSpace::StageWriter writer;
        writer.Attach(&file);
        std::vector<std::uint8_t> expected;
        uint32_t counter = 0;
        if (row.pieces.empty()) {
            // 16385 floats: the last one goes into a fresh buffer.
            for (std::size_t i = 0; i < kBuffer / 4 + 1; ++i) {
                const float value = static_cast<float>(i) * 0.5f;
                writer.WriteF32(value);
                std::uint32_t bits;
                std::memcpy(&bits, &value, 4);
                for (int k = 0; k < 4; ++k) expected.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
                ASSERT_EQ(writer.Position(), expected.size());
            }
        }
        for (const std::size_t n : row.pieces) {
            std::vector<std::uint8_t> piece(n);
            for (std::uint8_t& b : piece) b = static_cast<std::uint8_t>(counter++ * 131u >> 3);
            writer.Write(piece.data(), piece.size());
            expected.insert(expected.end(), piece.begin(), piece.end());
            EXPECT_EQ(writer.Position(), expected.size());
        }
        for (const unsigned size : file.sizes) EXPECT_GE(size, kBuffer);
        writer.Flush();
        EXPECT_EQ(writer.Position(), expected.size());
        ASSERT_EQ(file.GetLength(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.GetData()));
    }
}

}  // namespace
