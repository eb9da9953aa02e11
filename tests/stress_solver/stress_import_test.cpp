// Linked stress problems end to end: a heat problem is solved, the stress
// problem's chain runs its import stage (temperature field to nodal loads),
// the stress solver and the post-solve stage, and the final results
// (displacement and strain per node) are compared with the closed forms of
// a uniformly heated steel plate: free expansion without stress, and the
// plate held at both ends. Import files that are damaged or of another
// size fail the solve with a message and leave no results behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_stress.h"
#include "examples/problem_builder.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"
#include "solver/import/import_stage.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "solver/stress/stress_solver.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;

constexpr double kE = 200e9;
constexpr double kNu = 0.3;
constexpr double kAlpha = 12e-6;
constexpr double kRise = 100.0;
// The heat problem's temperature and the stress label's reference: the
// rise is their difference, so a reference applied a second time as a
// temperature difference of its own would show.
constexpr float kHot = 120.0f;
constexpr float kReference = 20.0f;

// A path that reaches an open file through its descriptor, for a file that
// has no name of its own.
std::string DescriptorPath(const CFile& file) {
    return "/proc/self/fd/" + std::to_string(file.GetHandle());
}

StressAreaBody PlateSteel() {
    StressAreaBody body;
    body.elasticity = ElasticityData{static_cast<float>(kE),      static_cast<float>(kE),
                                     static_cast<float>(kE),      static_cast<float>(kNu),
                                     static_cast<float>(kNu),     static_cast<float>(kNu),
                                     static_cast<float>(kE / 2.6)};
    const auto alpha = static_cast<float>(kAlpha);
    body.thermalStrain.Expansion() = {alpha, alpha, alpha};
    body.thermalStrain.SubItem(0).SetValue(kReference);
    return body;
}

SAEdgeBody Held(bool x, bool y) {
    SAEdgeBody body;
    body.fixedX = x ? 1 : 0;
    body.fixedY = y ? 1 : 0;
    return body;
}

// The chain of every kind, the import stages included, for one test.
class StressImport : public ::testing::Test {
  protected:
    StressImport() : m_table(ProblemSpace::GetStageTable()) {
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        SolverSpace::InstallImportStages();
        SolverSpaceStress::InstallStressSolver();
    }

    // A plate [0, L] x [0, H] (plane: x, y; axisymmetric: x axial, y radial
    // from y0) as a stress problem with the edge supports given, and a heat
    // problem on the same model with every edge at kHot. Answers the stress
    // problem's path, its link set to the solved heat problem.
    std::string MakeLinkedPlate(const std::string& name, int coordinateClass, double y0,
                                const SAEdgeBody& left, const SAEdgeBody& right,
                                const SAEdgeBody& bottom) {
        const double L = 0.4, H = 0.2;
        ProblemBuilder stress(m_dir.Path().string(), 4, coordinateClass);
        stress.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(0.05);
        stress.BlockLabel({L / 2, y0 + H / 2}, "Plate");
        stress.EdgeLabel("Left", Examples::OnLineX(0))
            .EdgeLabel("Right", Examples::OnLineX(L))
            .EdgeLabel("Bottom", Examples::OnLineY(y0))
            .EdgeLabel("Top", Examples::OnLineY(y0 + H));
        stress.Data(CDataDoc::kAreaList, "Plate", PlateSteel());
        stress.Data(CDataDoc::kEdgeList, "Left", left);
        stress.Data(CDataDoc::kEdgeList, "Right", right);
        stress.Data(CDataDoc::kEdgeList, "Bottom", bottom);
        stress.Data(CDataDoc::kEdgeList, "Top", SAEdgeBody{});
        stress.Mesh();
        const std::string stressPath = stress.Write(name);
        const std::string modelPath = stress.File(name + ".mod");

        ProblemBuilder heat(m_dir.Path().string(), 2, coordinateClass);
        heat.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(0.05);
        heat.BlockLabel({L / 2, y0 + H / 2}, "Plate");
        heat.Data(CDataDoc::kAreaList, "Plate", Examples::Conductivity(50.0f));
        for (const char* edge : {"Left", "Right", "Bottom", "Top"})
            heat.Data(CDataDoc::kEdgeList, edge, Examples::PrescribedTemperature(kHot));
        heat.Mesh();
        const std::string heatPath = heat.Write(name + "_heat");
        {
            OpenedProblem p(heatPath);
            p->m_szFile[kSlotModel].Assign(modelPath);
            EXPECT_TRUE(p->OnSaveDocument(heatPath));
        }
        {
            OpenedProblem source(heatPath);
            EXPECT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
        }
        {
            OpenedProblem p(stressPath);
            ProblemLink& link = p->m_Links[0];
            link.m_nTag = kLinkTagTemperature;
            link.m_szFile.Assign(heatPath);
            link.m_nSourceKind = 2;
            link.m_fTime = -1.0f;
            p->m_nLinks = 1;
            EXPECT_TRUE(p->OnSaveDocument(stressPath));
        }
        return stressPath;
    }

    // The chain of the problem's kind, as the solver procedure runs it.
    static int SolveChain(CProblemDoc& problem) {
        SolveDialog dialog;
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = ProblemSpace::RunSolveChain(problem, dialog);
        problem.m_bSolving = false;
        return result;
    }

    // Numbered copies ("0001.res", ...) left in the folder.
    std::vector<std::string> NumberedFiles() const {
        std::vector<std::string> found;
        const std::regex numbered("[0-9]{4,}\\.res");
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, numbered)) found.push_back(name);
        }
        return found;
    }

    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    ProblemSpace::ScopedStageTable m_table;
    ProblemSpace::ScopedUnattended m_quiet{true};
};

// The final results of a model with one elastic block and no two-sided
// edges: per node the displacement and the strain (xx, yy, xy), with the
// node positions read independently from the model file.
struct Final {
    std::vector<Point> at;
    std::vector<std::array<double, 5>> values;  // u, v, exx, eyy, exy
};

float F32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t(b[at + i]) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Final ReadSolvedPlate(const std::string& problemPath, const std::string& modelPath) {
    Final out;
    {
        CFile model(modelPath, CFile::modeRead);
        ModelSpace::ModelTopology topology;
        topology.Read(model, modelPath);
        for (const auto& v : topology.Vertices()) out.at.push_back({v.x, v.y});
        std::uint8_t b[10];
        const auto f32 = [&b](std::size_t at) {
            return F32(std::vector<std::uint8_t>(b, b + 10), at);
        };
        for (const auto& e : topology.Edges()) {
            for (int k = 0; k < e.InnerCount(); ++k) {
                EXPECT_EQ(model.Read(b, 8), 8u);
                out.at.push_back({f32(0), f32(4)});
            }
        }
        for (const auto& a : topology.Areas()) {
            model.Seek(4 * std::int64_t{a.meshEdgeCount}, CFile::current);
            for (int j = 0; j < a.interiorCount; ++j) {
                EXPECT_EQ(model.Read(b, 10), 10u);
                out.at.push_back({f32(0), f32(4)});
            }
        }
    }
    const std::vector<std::uint8_t> file = Bytes(ResultsPathOf(problemPath).str());
    EXPECT_EQ(file.size(), ResultsFormat::kHeaderSize + 20 * out.at.size());
    if (file.size() != ResultsFormat::kHeaderSize + 20 * out.at.size()) return out;
    for (std::size_t i = 0; i < out.at.size(); ++i) {
        std::array<double, 5> v{};
        for (std::size_t k = 0; k < 5; ++k)
            v[k] = F32(file, ResultsFormat::kHeaderSize + 20 * i + 4 * k);
        out.values.push_back(v);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Heated plates against closed forms.

TEST_F(StressImport, HeatedPlateMatchesTheClosedForms) {
    const double free = kAlpha * kRise;
    struct Row {
        const char* name;
        int coordinateClass;
        double y0;
        bool heldRight;
        // Expected strains (the displacement is their linear field from the
        // held left edge and bottom).
        double exx, eyy;
        // Relative tolerance: the loads of a uniform rise are the element's
        // own consistent loads, so the linear field is reproduced up to the
        // floats of the import and results files.
        double tolerance;
    };
    const Row rows[] = {
        {"plane stress, free", 0, 0.0, false, free, free, 1e-6},
        {"plane stress, held at both ends", 0, 0.0, true, 0.0, (1 + kNu) * free, 1e-6},
        {"axisymmetric, free", 1, 0.5, false, free, free, 1e-6},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "plate" + std::to_string(index++);
        // Rigid-body holds: the left edge along x (and the right one when
        // held), the bottom edge along y in plane problems; an axisymmetric
        // body only needs its axial hold.
        const SAEdgeBody bottom = row.coordinateClass == 1 ? SAEdgeBody{} : Held(false, true);
        const std::string path =
            MakeLinkedPlate(name, row.coordinateClass, row.y0, Held(true, false),
                            row.heldRight ? Held(true, false) : SAEdgeBody{}, bottom);
        {
            OpenedProblem problem(path);
            ASSERT_EQ(SolveChain(*problem), 0) << problem->m_SolveResult.GetText();
        }
        const Final r = ReadSolvedPlate(path, m_dir.File(name + ".mod"));
        ASSERT_EQ(r.values.size(), r.at.size());
        ASSERT_GT(r.at.size(), 20u);
        const double scale = free;
        for (std::size_t i = 0; i < r.at.size(); ++i) {
            SCOPED_TRACE("node at (" + std::to_string(r.at[i].x) + ", " +
                         std::to_string(r.at[i].y) + ")");
            const auto& v = r.values[i];
            // The radial displacement of an axisymmetric body is alpha dT r
            // from the axis; a plane plate's is measured from its bottom.
            EXPECT_NEAR(v[0], row.exx * r.at[i].x, row.tolerance * scale * 0.4);
            EXPECT_NEAR(v[1], row.eyy * r.at[i].y, row.tolerance * scale * (row.y0 + 0.2));
            EXPECT_NEAR(v[2], row.exx, row.tolerance * scale);
            EXPECT_NEAR(v[3], row.eyy, row.tolerance * scale);
            EXPECT_NEAR(v[4], 0.0, row.tolerance * scale);
        }
        EXPECT_TRUE(NumberedFiles().empty());
    }
}

// ---------------------------------------------------------------------------
// Import files of another layout.

TEST_F(StressImport, DamagedImportFilesFailWithoutResults) {
    struct Case {
        const char* name;
        // Gets the import file the stage handed on (open, with no name).
        std::function<void(std::unique_ptr<CFile>&)> damage;
        std::string message;                             // a part of the recorded text
    };
    // Grows or shrinks the file by `by` bytes (never below `floor`).
    const auto resize = [](std::ptrdiff_t by, std::size_t floor = 0) {
        return [by, floor](std::unique_ptr<CFile>& handed) {
            const std::string path = DescriptorPath(*handed);
            std::vector<std::uint8_t> bytes = Bytes(path);
            const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(bytes.size()) + by;
            bytes.resize(
                std::max(floor, static_cast<std::size_t>(std::max<std::ptrdiff_t>(size, 0))));
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        };
    };
    const auto patch = [](std::size_t at, std::vector<std::uint8_t> with) {
        return [at, with](std::unique_ptr<CFile>& handed) {
            std::fstream f(DescriptorPath(*handed),
                           std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(at));
            f.write(reinterpret_cast<const char*>(with.data()),
                    static_cast<std::streamsize>(with.size()));
        };
    };
    const Case cases[] = {
        {"one node short", resize(-8), "bytes where the problem's"},
        {"one node more", resize(8), "bytes where the problem's"},
        {"shorter than its header", resize(-1000000, 20), "bytes where the problem's"},
        {"a layer in the header", patch(12, {1, 0}), "layers"},
        {"another signature", patch(0, {'X', 'Y'}), "is not a results file"},
        // A NaN as the first node's x load (f32 0x7FC00000).
        {"a load that is no number", patch(44, {0x00, 0x00, 0xC0, 0x7F}), "not a finite number"},
        {"no import file", [](std::unique_ptr<CFile>& handed) { handed.reset(); }, ".res"},
    };
    const std::string path =
        MakeLinkedPlate("damaged", 0, 0.0, Held(true, false), SAEdgeBody{}, Held(false, true));
    const std::string importPath = ResultsPathOf(path).str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The real import stage, then the damage before the solver reads
        // the file the stage handed on.
        ProblemSpace::InstallStage(
            ProblemSpace::StageSlot::StressImport, [&](CProblemDoc& problem, SolveDialog& dialog) {
                const int result = SolverSpace::RunStressImportStage(problem, &dialog);
                EXPECT_FALSE(std::filesystem::exists(importPath))
                    << "the import file is handed on under a name of its own";
                if (result == 0) c.damage(problem.m_pStagedResults);
                return result;
            });
        OpenedProblem problem(path);
        EXPECT_EQ(SolveChain(*problem), -1);
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        const std::string text = problem->m_SolveResult.GetText();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(importPath));
        EXPECT_TRUE(NumberedFiles().empty());
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos)
                << entry.path() << " was left behind";
    }
}

// The results of an earlier solve lying under the problem's results name
// are never taken for loads: a solve whose import stage wrote nothing
// refuses them, and leaves them as they were.
TEST_F(StressImport, EarlierResultsAreNotReadAsImportFile) {
    const std::string path =
        MakeLinkedPlate("again", 0, 0.0, Held(true, false), SAEdgeBody{}, Held(false, true));
    {
        OpenedProblem problem(path);
        ASSERT_EQ(SolveChain(*problem), 0) << problem->m_SolveResult.GetText();
    }
    ASSERT_TRUE(std::filesystem::exists(ResultsPathOf(path).str()));
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::StressImport,
                               [](CProblemDoc&, SolveDialog&) { return 0; });
    const auto earlier = std::filesystem::file_size(ResultsPathOf(path).str());
    OpenedProblem problem(path);
    EXPECT_EQ(SolveChain(*problem), -1);
    const std::string text = problem->m_SolveResult.GetText();
    EXPECT_NE(text.find(ResultsPathOf(path).str() + ": file not found"), std::string::npos)
        << text;
    EXPECT_EQ(std::filesystem::file_size(ResultsPathOf(path).str()), earlier);
    EXPECT_TRUE(NumberedFiles().empty());
}

// A link the solver has no loads for (heat from a heat problem) is refused
// for what it is, before any file is touched: by the import stage in the
// solve chain, and by the solver itself when it is started alone.
TEST_F(StressImport, LinkOfAnotherTagIsRefusedForWhatItIs) {
    const std::string path =
        MakeLinkedPlate("tagged", 0, 0.0, Held(true, false), SAEdgeBody{}, Held(false, true));
    const std::string expected =
        "The link to tagged_heat.pbm cannot be used: a problem of the kind \"Heat transfer\" "
        "cannot pass this quantity to a problem of the kind \"Stress analysis\".";
    for (const bool chain : {true, false}) {
        SCOPED_TRACE(chain ? "solve chain" : "solver alone");
        OpenedProblem problem(path);
        problem->m_Links[0].m_nTag = kLinkTagHeat;
        int result;
        if (chain) {
            result = SolveChain(*problem);
        } else {
            problem->m_bSolving = true;
            result = SolverSpaceStress::SolveStressProblem(*problem, nullptr);
            problem->m_bSolving = false;
        }
        EXPECT_EQ(result, -1);
        const std::string text = problem->m_SolveResult.GetText();
        EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
        EXPECT_EQ(text.find("not available"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
    }
}

}  // namespace
