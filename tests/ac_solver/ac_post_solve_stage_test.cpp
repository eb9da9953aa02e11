// The post-solve stage of AC problems: the conductor block's length, the
// complex fit on real meshes (a linear complex potential comes back exact,
// real and imaginary gradient alike), the flux function of axisymmetric
// magnetic problems (divided by the radius, 0 and a finite field on the
// axis), the copied circuit and conductor blocks, which corrections each
// kind applies, the refusal of values that are not finite numbers and the
// failures that leave no results file.

#include "solver/ac/ac_post_solve_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_ac.h"
#include "examples/example_results.h"
#include "examples/problem_builder.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/stage_table.h"
#include "solver/ac/ac_install.h"
#include "solver/ac/ac_solver.h"
#include "tests/ac_solver/ac_test_support.h"
#include "tests/temp_dir.h"

namespace {

using Examples::AcConduction;
using Examples::AcMaterial;
using Examples::AcPrescribed;
using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using SolverSpaceEddy::ACPostSolveStage;
using SolverSpaceEddy::Complex;
using SolverSpaceEddy::ComplexField;
using SolverSpaceEddy::ConductorArea;
using SolverSpaceEddy::ConductorLabel;
using SolverSpaceEddy::WrittenNode;

using ac_test::kPi;

// ---------------------------------------------------------------------------
// The conductor block's length.

TEST(AcConductorBlock, CountsTheValuesTheSolverWrites) {
    // Labels: 0 a separate-conductor coil, 1 a total-current wire, 2 a
    // conducting plate, 3 air, 4 an edge label (no areas).
    const std::vector<ConductorLabel> labels = {
        {true, false, true, 0.0f},  {true, true, false, 5.8e7f}, {true, false, false, 1e6f},
        {true, false, false, 0.0f}, {false, false, false, 0.0f},
    };
    // The coil has three areas; the third refers to the first (a piece of
    // its mesh), so the coil has two conductors.
    const std::vector<ConductorArea> areas = {{0, -1}, {0, -1}, {0, 0},  {1, -1},
                                              {1, -1}, {2, -1}, {3, -1}, {-1, -1}};
    struct Row {
        const char* name;
        bool circuit;
        std::vector<ConductorLabel> labels;
        std::size_t expected;
    };
    const Row rows[] = {
        {"without a circuit: the coil's two conductors and the wire", false, labels, 3},
        {"with a circuit also the conducting plate", true, labels, 4},
        {"a separate-conductor label whose areas all refer to others",
         false,
         {{true, false, true, 0.0f}},
         0},
        {"no conductor at all", false, {{true, false, false, 0.0f}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<ConductorArea> used =
            row.labels.size() == 1 ? std::vector<ConductorArea>{{0, 3}, {0, 3}} : areas;
        EXPECT_EQ(SolverSpaceEddy::ConductorValueCount(row.labels, used, row.circuit),
                  row.expected);
    }
}

TEST(AcFluxFunction, IsDividedByTheRadiusAndVanishesOnTheAxis) {
    EXPECT_EQ(SolverSpaceEddy::PotentialFromFluxFunction(Complex(3.0, -1.5), 0.5f),
              Complex(6.0, -3.0));
    const Complex onAxis = SolverSpaceEddy::PotentialFromFluxFunction(Complex(1e-3, 2e-3), 0.0f);
    EXPECT_EQ(onAxis, Complex{});
}

TEST(AcComplexFit, SolvesEachPartAsItsOwnGradient) {
    // Six neighbours around (0.1, 0.2) of v = (2 - 3j) x + (1 + 4j) y: the
    // negative gradient is (-2, -1) real and (3, -4) imaginary; the
    // magnetic form turns each part into (-gy, gx).
    const FloatPoint node{0.1f, 0.2f};
    const auto v = [](FloatPoint p) {
        return Complex(2.0, -3.0) * static_cast<double>(p.x) +
               Complex(1.0, 4.0) * static_cast<double>(p.y);
    };
    SolverSpaceEddy::ComplexSums sums;
    for (int k = 0; k < 6; ++k) {
        const double a = k * kPi / 3 + 0.2;
        const FloatPoint p{node.x + static_cast<float>(0.01 * std::cos(a)),
                           node.y + static_cast<float>(0.013 * std::sin(a))};
        SolverSpaceEddy::AddComplexNeighbour(sums, node, v(node), p, v(p));
    }
    const ComplexField e = SolverSpaceEddy::SolveComplexGradient(sums, {}, node.y, v(node));
    EXPECT_NEAR(e.re.x, -2.0, 1e-4);
    EXPECT_NEAR(e.re.y, -1.0, 1e-4);
    EXPECT_NEAR(e.im.x, 3.0, 1e-4);
    EXPECT_NEAR(e.im.y, -4.0, 1e-4);
    const ComplexField b =
        SolverSpaceEddy::SolveComplexGradient(sums, {true, false}, node.y, v(node));
    EXPECT_NEAR(b.re.x, 1.0, 1e-4);
    EXPECT_NEAR(b.re.y, -2.0, 1e-4);
    EXPECT_NEAR(b.im.x, 4.0, 1e-4);
    EXPECT_NEAR(b.im.y, 3.0, 1e-4);
    // A node whose neighbours all lie on one line has no gradient: zero.
    SolverSpaceEddy::ComplexSums line;
    for (int k = 1; k <= 3; ++k) {
        const FloatPoint p{node.x + 0.01f * static_cast<float>(k), node.y};
        SolverSpaceEddy::AddComplexNeighbour(line, node, v(node), p, v(p));
    }
    const ComplexField zero = SolverSpaceEddy::SolveComplexGradient(line, {}, node.y, v(node));
    EXPECT_EQ(zero.re.x, 0.0);
    EXPECT_EQ(zero.im.y, 0.0);
}

// ---------------------------------------------------------------------------
// Real problems.

struct FinalNode {
    float x = 0, y = 0;
    bool vertex = false;
    Complex value;
    std::vector<ComplexField> fields;
};

struct FinalFile {
    std::vector<std::uint8_t> circuit;     // count and values as stored
    std::vector<std::uint8_t> conductors;  // as stored
    std::vector<FinalNode> nodes;
};

// Reads the final file in the layout the stage reports; the file must be
// exactly that long.
FinalFile ReadFinal(const std::string& path, const std::vector<WrittenNode>& layout, bool circuit,
                    std::size_t conductors) {
    FinalFile out;
    CFile file;
    EXPECT_TRUE(file.Open(path, CFile::modeRead));
    const ResultsHeader header = ReadResultsHeader(file);
    EXPECT_EQ(header.layerCount, 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.GetLength()) -
                                    ResultsFormat::kHeaderSize);
    EXPECT_EQ(file.Read(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
    std::size_t at = 0;
    const auto take = [&](std::size_t n) {
        EXPECT_LE(at + n, bytes.size());
        std::vector<std::uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return part;
    };
    const auto f32 = [&] {
        float f;
        const std::vector<std::uint8_t> b = take(4);
        std::memcpy(&f, b.data(), 4);
        return static_cast<double>(f);
    };
    if (circuit) {
        out.circuit = take(4);
        std::int32_t n;
        std::memcpy(&n, out.circuit.data(), 4);
        const std::vector<std::uint8_t> values = take(16 * static_cast<std::size_t>(n));
        out.circuit.insert(out.circuit.end(), values.begin(), values.end());
    }
    out.conductors = take(8 * conductors);
    for (const WrittenNode& w : layout) {
        FinalNode n;
        n.x = w.x;
        n.y = w.y;
        n.vertex = w.vertex;
        const double re = f32();
        n.value = Complex(re, f32());
        for (int k = 0; k < w.fields; ++k) {
            ComplexField f;
            f.re.x = f32();
            f.re.y = f32();
            f.im.x = f32();
            f.im.y = f32();
            n.fields.push_back(f);
        }
        out.nodes.push_back(n);
    }
    EXPECT_EQ(at, bytes.size());
    return out;
}

bool NumberedCopyLeft(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 8 && name.substr(4) == ".res") return true;
    }
    return false;
}

class AcPostSolve : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    // The solver alone, as the solve chain runs it.
    int Solve(CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = SolverSpaceEddy::SolveHarmonicProblem(problem, nullptr);
        problem.m_bSolving = false;
        return result;
    }
    // The stage on the solver's file, read back in its own layout.
    FinalFile Post(CProblemDoc& problem, bool corrections = true, bool circuit = false) {
        problem.m_bSolving = true;
        ACPostSolveStage stage(problem, nullptr, corrections);
        const int result = stage.Run();
        problem.m_bSolving = false;
        EXPECT_EQ(result, 0) << problem.m_SolveResult.GetText();
        if (result != 0) return {};
        return ReadFinal(ResultsPathOf(problem.GetPathName()).str(), stage.Layout(), circuit,
                         stage.ConductorValues());
    }
    // The stage twice on the same solver file: without and with corrections.
    std::pair<FinalFile, FinalFile> PostBothWays(CProblemDoc& problem) {
        const std::string results = ResultsPathOf(problem.GetPathName()).str();
        const std::string saved = results + ".solver";
        std::filesystem::copy_file(results, saved);
        FinalFile fitted = Post(problem, false);
        std::filesystem::rename(saved, results);
        FinalFile corrected = Post(problem, true);
        return {std::move(fitted), std::move(corrected)};
    }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

// A lossy dielectric (kind 8) with V = (a0 + ax x + ay y) at 30 degrees on
// its whole boundary: the solution is that linear phasor, so every node's
// fit gives the exact field, real part -(ax, ay) cos 30, imaginary part
// -(ax, ay) sin 30, at the vertices, the edges' nodes and the interior.
TEST_F(AcPostSolve, LinearComplexPotentialGivesItsExactField) {
    const float a0 = 2.0f, ax = 30.0f, ay = -20.0f, phase = 30.0f;
    ProblemBuilder b(m_dir.Path(), 8);
    b.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.06}, {0, 0.06}}).Spacing(0.008);
    b.BlockLabel({0.05, 0.03}, "Body");
    b.EdgeLabel("Rim", [](Point) { return true; });
    HEEdgeBody rim;
    rim.kind = HEEdgeBody::dirichlet;
    rim.dirichletValue.SetLinear(a0, ax, ay);
    rim.dirichletValue.Phase().SetValue(phase);
    b.Data(CDataDoc::kAreaList, "Body", AcConduction(4e-11f, 2e-3f));
    b.Data(CDataDoc::kEdgeList, "Rim", rim);
    b.Mesh();
    OpenedProblem problem(b.Write("linear"));
    problem->m_fFrequency = 1e5f;
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const FinalFile file = Post(*problem);
    ASSERT_GT(file.nodes.size(), 60u);
    const double c = std::cos(phase * kPi / 180), s = std::sin(phase * kPi / 180);
    int interior = 0;
    for (const FinalNode& n : file.nodes) {
        SCOPED_TRACE(std::to_string(n.x) + " " + std::to_string(n.y));
        const double v = a0 + ax * n.x + ay * n.y;
        EXPECT_NEAR(n.value.real(), v * c, 1e-5);
        EXPECT_NEAR(n.value.imag(), v * s, 1e-5);
        ASSERT_EQ(n.fields.size(), 1u);
        const ComplexField& f = n.fields[0];
        EXPECT_NEAR(f.re.x, -ax * c, 1e-3);
        EXPECT_NEAR(f.re.y, -ay * c, 1e-3);
        EXPECT_NEAR(f.im.x, -ax * s, 1e-3);
        EXPECT_NEAR(f.im.y, -ay * s, 1e-3);
        if (n.x > 0.001f && n.x < 0.099f && n.y > 0.001f && n.y < 0.059f) ++interior;
    }
    EXPECT_GT(interior, 20);
    EXPECT_FALSE(NumberedCopyLeft(m_dir.Path()));
    EXPECT_TRUE(m_boxes.empty());
}

// Kind 6, axisymmetric, 0 Hz: a uniform axial field B0 holds the flux
// function r A = B0 r^2 / 2 (A = B0 r / 2). The stage fits A and writes r A
// back; on the axis A is 0 and the field the finite limit, so every node
// carries B = (B0, 0), the axis nodes included.
TEST_F(AcPostSolve, AxisymmetricFluxFunctionIsDividedByTheRadius) {
    const double b0 = 0.5, r2 = 0.01, length = 0.004;
    ProblemBuilder b(m_dir.Path(), 6, 1);
    b.Polygon({{0, 0}, {length, 0}, {length, r2}, {0, r2}}).Spacing(0.0005);
    b.BlockLabel({length / 2, r2 / 2}, "Body");
    b.EdgeLabel("Outer", Examples::OnLineY(r2))
        .EdgeLabel("Outer", Examples::OnLineX(0))
        .EdgeLabel("Outer", Examples::OnLineX(length));
    HEEdgeBody edge;
    edge.kind = HEEdgeBody::dirichlet;
    edge.dirichletValue.SetLinear(0.0f, 0.0f, static_cast<float>(b0));
    b.Data(CDataDoc::kAreaList, "Body", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Outer", edge);
    b.Mesh();
    OpenedProblem problem(b.Write("axial"));
    problem->m_fFrequency = 0.0f;
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const FinalFile file = Post(*problem);
    ASSERT_GT(file.nodes.size(), 100u);
    int onAxis = 0;
    for (const FinalNode& n : file.nodes) {
        SCOPED_TRACE(std::to_string(n.x) + " " + std::to_string(n.y));
        EXPECT_NEAR(n.value.real(), b0 * n.y * n.y / 2, 1e-5 * b0 * r2 * r2);
        EXPECT_NEAR(n.value.imag(), 0.0, 1e-9);
        if (n.y == 0.0f) {
            ++onAxis;
            EXPECT_EQ(n.value, Complex{});
        }
        for (const ComplexField& f : n.fields) {
            EXPECT_NEAR(f.re.x, b0, 2e-3 * b0);
            EXPECT_NEAR(f.re.y, 0.0, 2e-3 * b0);
            EXPECT_NEAR(f.im.x, 0.0, 1e-6);
        }
    }
    EXPECT_GE(onAxis, 8);
}

// The stage copies the circuit block, then the conductor values, before
// the nodes; what it does not recognise as that layout fails. The solver's
// file is written here as a solver with a circuit writes it: the wire of
// prescribed total current is one conductor, and with a circuit the
// conducting plate is a second.
TEST_F(AcPostSolve, CircuitAndConductorBlocksAreCopiedUnchanged) {
    ProblemBuilder b(m_dir.Path(), 6);
    b.Polygon({{0, 0}, {0.02, 0}, {0.02, 0.01}, {0, 0.01}})
        .Polygon({{0.02, 0}, {0.04, 0}, {0.04, 0.01}, {0.02, 0.01}})
        .Spacing(0.0025);
    b.BlockLabel({0.01, 0.005}, "Wire").BlockLabel({0.03, 0.005}, "Plate");
    b.Data(CDataDoc::kAreaList, "Wire", AcMaterial(1.0f, 5.8e7f, 10.0f, true));
    b.Data(CDataDoc::kAreaList, "Plate", AcMaterial(1.0f, 1e6f));
    b.Mesh();
    const std::string path = b.Write("blocks");
    OpenedProblem problem(path);
    problem->m_szFile[kSlotCircuit] = PathBuffer("blocks.kcr");
    ASSERT_TRUE(problem->HasCircuit());
    const std::size_t nodes = Examples::ReadMesh(problem->m_szFile[kSlotModel].str()).points.size();

    struct Row {
        const char* name;
        std::size_t conductorValues;  // written into the solver's file
        bool ok;
    };
    const Row rows[] = {{"the two conductor values", 2, true},
                        {"one conductor value too few", 1, false},
                        {"one too many", 3, false}};
    std::vector<std::uint8_t> circuit = {2, 0, 0, 0};
    for (int i = 0; i < 32; ++i) circuit.push_back(static_cast<std::uint8_t>(0xA0 + i));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> conductors;
        for (std::size_t i = 0; i < 8 * row.conductorValues; ++i)
            conductors.push_back(static_cast<std::uint8_t>(0x30 + i));
        {
            CFile out(ResultsPathOf(path).str(), CFile::modeCreate | CFile::modeWrite);
            WriteResultsHeader(out, ResultsHeader{12345, 0, 0});
            out.Write(circuit.data(), static_cast<unsigned>(circuit.size()));
            out.Write(conductors.data(), static_cast<unsigned>(conductors.size()));
            for (std::size_t k = 0; k < nodes; ++k) {
                const double value[2] = {1e-3 * static_cast<double>(k), -2e-3};
                out.Write(value, 16);
            }
        }
        problem->m_bSolving = true;
        auto stage = std::make_unique<ACPostSolveStage>(*problem, nullptr);
        const int result = stage->Run();
        problem->m_bSolving = false;
        if (!row.ok) {
            stage.reset();
            EXPECT_EQ(result, -1);
            EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
            EXPECT_FALSE(NumberedCopyLeft(m_dir.Path()));
            continue;
        }
        ASSERT_EQ(result, 0) << problem->m_SolveResult.GetText();
        EXPECT_EQ(stage->ConductorValues(), 2u);
        const FinalFile file =
            ReadFinal(ResultsPathOf(path).str(), stage->Layout(), true, stage->ConductorValues());
        EXPECT_EQ(file.circuit, circuit);
        EXPECT_EQ(file.conductors, conductors);
        ASSERT_EQ(file.nodes.size(), nodes);
    }
}

// A label whose areas are separate conductors in series has one conductor
// value per area that refers to no other area: the mesh of a block is kept
// in pieces that refer to the block's own record, so two blocks of such a
// label, whatever their pieces, give two values.
TEST_F(AcPostSolve, SeparateConductorsCountOncePerOuterArea) {
    ProblemBuilder b(m_dir.Path(), 6);
    b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.01}, {0, 0.01}})
        .Polygon({{0.02, 0}, {0.03, 0}, {0.03, 0.01}, {0.02, 0.01}})
        .Spacing(0.001);
    b.BlockLabel({0.005, 0.005}, "Coil").BlockLabel({0.025, 0.005}, "Coil");
    HEAreaBody coil;
    coil.reluctivityX = coil.reluctivityY = kAcInvMu0;
    coil.serial = 1;
    coil.source.Amplitude().SetValue(2.0f);
    b.Data(CDataDoc::kAreaList, "Coil", coil);
    b.Mesh();
    const std::string path = b.Write("coil");
    OpenedProblem problem(path);
    const std::string model = problem->m_szFile[kSlotModel].str();
    {
        // The label's areas: two that refer to no other, and pieces that do.
        CFile file(model, CFile::modeRead);
        ModelSpace::ModelTopology topology;
        topology.Read(file);
        int outer = 0, referring = 0;
        for (const auto& area : topology.Areas()) {
            if (area.label < 0) continue;
            ++(area.parent < 0 ? outer : referring);
        }
        ASSERT_EQ(outer, 2);
        ASSERT_GE(referring, 1);
    }
    const std::size_t nodes = Examples::ReadMesh(model).points.size();
    std::vector<std::uint8_t> conductors;
    for (int i = 0; i < 16; ++i) conductors.push_back(static_cast<std::uint8_t>(0x51 + i));
    {
        CFile out(ResultsPathOf(path).str(), CFile::modeCreate | CFile::modeWrite);
        WriteResultsHeader(out, ResultsHeader{12345, 0, 0});
        out.Write(conductors.data(), static_cast<unsigned>(conductors.size()));
        for (std::size_t k = 0; k < nodes; ++k) {
            const double value[2] = {1e-4 * static_cast<double>(k), 0.0};
            out.Write(value, 16);
        }
    }
    problem->m_bSolving = true;
    ACPostSolveStage stage(*problem, nullptr);
    ASSERT_EQ(stage.Run(), 0) << problem->m_SolveResult.GetText();
    problem->m_bSolving = false;
    EXPECT_EQ(stage.ConductorValues(), 2u);
    const FinalFile file =
        ReadFinal(ResultsPathOf(path).str(), stage.Layout(), false, stage.ConductorValues());
    EXPECT_EQ(file.conductors, conductors);
    EXPECT_EQ(file.nodes.size(), nodes);
}

// Which corrections each kind applies, seen by running the stage on one
// solver file with and without them: the nodes of the interface edges
// between two materials, the vertex in the middle of that straight
// interface (180 degrees) and the vertex splitting the straight boundary
// y = 0, whose natural condition (no flux through it) the correction
// enforces.
TEST_F(AcPostSolve, EachKindCorrectsWhereItShould) {
    struct Row {
        const char* name;
        int kind;
        float sigmaUpper;         // kind 8: the upper block's conductivity
        bool edgesCorrected;      // the interface edges' nodes change
        bool interfaceCorrected;  // the vertex inside the interface changes
    };
    const Row rows[] = {
        {"AC magnetics: vertices only", 6, 0.0f, false, true},
        {"AC conduction: edges and vertices", 8, 5e-3f, true, true},
        {"AC conduction beside a block that does not conduct", 8, 0.0f, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), row.kind);
        // Lower block 0 < y < 0.01 with its bottom edge split at x = 0.013,
        // upper block 0.01 < y < 0.02, the interface split at x = 0.017.
        b.Polygon({{0, 0}, {0.013, 0}, {0.03, 0}, {0.03, 0.01}, {0.017, 0.01}, {0, 0.01}})
            .Polygon({{0, 0.01}, {0.017, 0.01}, {0.03, 0.01}, {0.03, 0.02}, {0, 0.02}})
            .Spacing(0.002);
        b.BlockLabel({0.015, 0.005}, "Lower").BlockLabel({0.015, 0.015}, "Upper");
        // The live edge along the lower block only, so that the current
        // crosses the interface and the two sides' fits differ.
        b.EdgeLabel("Live", Examples::OnLine(0, 0, 0, 0.01))
            .EdgeLabel("Earth", Examples::OnLineX(0.03));
        if (row.kind == 6) {
            b.Data(CDataDoc::kAreaList, "Lower", AcMaterial(1.0f, 1e6f));
            b.Data(CDataDoc::kAreaList, "Upper", AcMaterial(100.0f, 0.0f));
        } else {
            b.Data(CDataDoc::kAreaList, "Lower", AcConduction(4e-11f, 1e-3f));
            b.Data(CDataDoc::kAreaList, "Upper", AcConduction(8e-11f, row.sigmaUpper));
        }
        b.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f, 20.0f));
        b.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
        b.Mesh();
        OpenedProblem problem(b.Write("two"));
        problem->m_fFrequency = 50.0f;
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        const auto [fitted, corrected] = PostBothWays(*problem);
        ASSERT_EQ(fitted.nodes.size(), corrected.nodes.size());
        ASSERT_GT(fitted.nodes.size(), 50u);
        bool edgesChanged = false, interfaceVertexChanged = false, boundaryVertexChanged = false;
        int interfaceNodes = 0, continuous = 0, vertices = 0;
        for (std::size_t i = 0; i < fitted.nodes.size(); ++i) {
            const FinalNode& a = fitted.nodes[i];
            const FinalNode& c = corrected.nodes[i];
            ASSERT_EQ(a.fields.size(), c.fields.size());
            const bool changed = std::memcmp(a.fields.data(), c.fields.data(),
                                             a.fields.size() * sizeof(ComplexField)) != 0;
            const bool inner = a.x > 0.0001f && a.x < 0.0299f;
            if (a.y == 0.01f && inner) {
                ASSERT_EQ(a.fields.size(), 2u);
                if (a.vertex) {
                    interfaceVertexChanged |= changed;
                    ++vertices;
                    continue;
                }
                ++interfaceNodes;
                edgesChanged |= changed;
                // Where the two sides' tangential fields agree within 5
                // percent, the correction makes them one.
                if (std::fabs(c.fields[0].re.x - c.fields[1].re.x) <=
                    1e-6 * std::fabs(c.fields[0].re.x))
                    ++continuous;
                continue;
            }
            if (a.vertex && a.x == 0.013f && a.y == 0.0f) {
                boundaryVertexChanged = changed;
                // The flux through the boundary is 0: for kind 8 the normal
                // current, for kind 6 the tangential flux density.
                if (row.kind == 8) {
                    EXPECT_EQ(c.fields[0].re.y, 0.0);
                    EXPECT_EQ(c.fields[0].im.y, 0.0);
                } else {
                    EXPECT_EQ(c.fields[0].re.x, 0.0);
                    EXPECT_EQ(c.fields[0].im.x, 0.0);
                }
                continue;
            }
            // Every node inside the blocks keeps its fit.
            if (a.y > 0.0001f && a.y < 0.0199f && inner) {
                EXPECT_FALSE(changed) << a.x << " " << a.y;
            }
        }
        EXPECT_GE(interfaceNodes, 10);
        EXPECT_GE(vertices, 1);
        EXPECT_EQ(edgesChanged, row.edgesCorrected);
        if (row.edgesCorrected) {
            EXPECT_GT(continuous, interfaceNodes / 2);
        }
        EXPECT_EQ(interfaceVertexChanged, row.interfaceCorrected);
        // The boundary vertex lies beside the conducting lower block only.
        EXPECT_TRUE(boundaryVertexChanged);
    }
}

// A value of the solver's file that is not a number ends the stage: no
// results file, no numbered copy, the failure recorded.
TEST_F(AcPostSolve, ValueThatIsNotANumberIsRefused) {
    ProblemBuilder b(m_dir.Path(), 8);
    b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.004}, {0, 0.004}}).Spacing(0.001);
    b.BlockLabel({0.005, 0.002}, "Body");
    b.EdgeLabel("Live", Examples::OnLineX(0)).EdgeLabel("Earth", Examples::OnLineX(0.01));
    b.Data(CDataDoc::kAreaList, "Body", AcConduction(1e-11f, 1e-3f));
    b.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
    b.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
    b.Mesh();
    const std::string path = b.Write("nan");
    OpenedProblem problem(path);
    struct Row {
        const char* name;
        double bad;
    };
    const Row rows[] = {{"not a number", NAN}, {"infinite", INFINITY}, {"beyond a float", 1e300}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        {
            // The imaginary part of the last node.
            CFile file(ResultsPathOf(path).str(), CFile::modeReadWrite);
            file.Seek(-8, CFile::end);
            file.Write(&row.bad, 8);
        }
        problem->m_bSolving = true;
        EXPECT_EQ(SolverSpaceEddy::RunACPostSolveStage(*problem, nullptr), -1);
        problem->m_bSolving = false;
        EXPECT_NE(problem->m_SolveResult.GetText().find("not a finite number"), std::string::npos)
            << problem->m_SolveResult.GetText();
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
        EXPECT_FALSE(NumberedCopyLeft(m_dir.Path()));
    }
}

// Failures after the solver: a label gone when the stage runs (message 3011
// with its name), a solver file cut short, and a stop confirmed by the user
// (message 3052 asked, no message of the stage's own). None leaves a
// results file or a numbered copy.
TEST_F(AcPostSolve, FailuresLeaveNoFiles) {
    struct Row {
        const char* name;
        bool labelMissing;
        std::uintmax_t cut;  // bytes cut off the solver's file
        bool stop;
    };
    const Row rows[] = {{"label missing", true, 0, false},
                        {"solver file cut short", false, 12, false},
                        {"stop confirmed", false, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 6);
        b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.004}, {0, 0.004}}).Spacing(0.001);
        b.BlockLabel({0.005, 0.002}, "Copper");
        b.EdgeLabel("Faces", Examples::OnLineX(0)).EdgeLabel("Faces", Examples::OnLineX(0.01));
        b.Data(CDataDoc::kAreaList, "Copper", AcMaterial(1.0f, 5.8e7f));
        b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
        b.Mesh();
        const std::string path = b.Write("failing");
        const std::string results = ResultsPathOf(path).str();
        OpenedProblem problem(path);
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        if (row.labelMissing) {
            ASSERT_TRUE(problem->GetDataDoc1()->DeleteLabel("Copper", CDataDoc::kAreaList));
        }
        if (row.cut > 0)
            std::filesystem::resize_file(results, std::filesystem::file_size(results) - row.cut);
        SolveDialog window;
        if (row.stop) window.OnCancel();
        std::vector<std::string> boxes;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            boxes.push_back(text);
            return kIdYes;
        });
        problem->m_bSolving = true;
        problem->m_SolveResult.Clear();
        EXPECT_EQ(SolverSpaceEddy::RunACPostSolveStage(*problem, &window), -1);
        problem->m_bSolving = false;
        EXPECT_FALSE(std::filesystem::exists(results));
        EXPECT_FALSE(NumberedCopyLeft(dir.Path()));
        EXPECT_EQ(problem->m_SolveResult.Failed(), !row.stop);
        ASSERT_EQ(boxes.size(), 1u);
        if (row.labelMissing) {
            // The data file read, in full.
            const std::string text =
                LoadResString(3011) + "Copper. Data files read: " + dir.File("failing.dhe");
            EXPECT_EQ(problem->m_SolveResult.GetText(), text);
            EXPECT_EQ(boxes[0], text);
        }
        if (row.cut > 0) {
            EXPECT_NE(boxes[0].find("0001.res"), std::string::npos) << boxes[0];
        }
        if (row.stop) {
            EXPECT_EQ(boxes[0], LoadResString(3052));
        }
    }
}

// The installed entries are the ones the solve chain calls for kinds 6 and
// 8: the solver, then the stage.
TEST_F(AcPostSolve, InstalledEntriesSolveAndPostProcess) {
    ProblemSpace::ScopedStageTable scoped{ProblemSpace::StageTable{}};
    EXPECT_FALSE(ProblemSpace::GetStage(ProblemSpace::StageSlot::HarmonicPostSolve));
    SolverSpaceEddy::InstallHarmonicSolver();
    const ProblemSpace::StageEntry solve =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::HarmonicSolver);
    const ProblemSpace::StageEntry post =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::HarmonicPostSolve);
    ASSERT_TRUE(solve);
    ASSERT_TRUE(post);
    ProblemBuilder b(m_dir.Path(), 8);
    b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.002}, {0, 0.002}}).Spacing(0.001);
    b.BlockLabel({0.005, 0.001}, "Body");
    b.EdgeLabel("Live", Examples::OnLineX(0)).EdgeLabel("Earth", Examples::OnLineX(0.01));
    b.Data(CDataDoc::kAreaList, "Body", AcConduction(1e-11f, 1e-3f));
    b.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
    b.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
    b.Mesh();
    const std::string path = b.Write("chain");
    OpenedProblem problem(path);
    SolveDialog dialog;
    problem->m_bSolving = true;
    EXPECT_EQ(solve(*problem, dialog), 0);
    EXPECT_EQ(post(*problem, dialog), 0) << problem->m_SolveResult.GetText();
    problem->m_bSolving = false;
    EXPECT_TRUE(std::filesystem::exists(ResultsPathOf(path).str()));
    EXPECT_FALSE(NumberedCopyLeft(m_dir.Path()));
}

}  // namespace
