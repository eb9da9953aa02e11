// A stress problem refined by batch solves through the stress solver: an
// L-shaped plate pulled at the end of one arm ends finer at its re-entrant
// corner, where the strain concentrates, than at a corner where the field
// is smooth, and the refined problem still solves: far from the corner the
// arm carries the uniform tension of its load.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "examples/example_results.h"
#include "examples/problem_builder.h"
#include "model/model_doc.h"
#include "platform/file.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/refinement_stage.h"
#include "problem/results_file.h"
#include "problem/solve_controllers.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "solver/stress/stress_solver.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

using namespace ProblemSpace;

namespace {

using Examples::OnLineY;
using Examples::Point;
using Examples::ProblemBuilder;
using problem_test::ModelSpacing;

TEST(RefinementStressBatch, LShapedPlateIsRefinedAtItsReentrantCorner) {
    test_support::TempDir dir;
    ScopedStageTable table(GetStageTable());
    SolverSpaceStress::InstallStressSolver();
    InstallRefinementStages();
    ScopedUnattended quiet{true};

    // Steel, the foot held at y = 0, the upper arm's end pulled along y.
    const double E = 200e9, nu = 0.3, T = 10e6;
    ProblemBuilder b(dir.Path().string(), 4);
    b.Polygon({{0, 0}, {0.2, 0}, {0.2, 0.1}, {0.1, 0.1}, {0.1, 0.2}, {0, 0.2}}).Spacing(0.01);
    b.BlockLabel({0.05, 0.05}, "Steel");
    b.EdgeLabel("Held", OnLineY(0)).EdgeLabel("Pulled", OnLineY(0.2));
    b.Data(CDataDoc::kAreaList, "Steel",
           Examples::ElasticBlock(static_cast<float>(E), static_cast<float>(nu)));
    b.Data(CDataDoc::kEdgeList, "Held", Examples::SupportEdge(true, true));
    b.Data(CDataDoc::kEdgeList, "Pulled", Examples::TractionEdge(0.0f, static_cast<float>(T)));
    b.Mesh();
    Examples::OpenedProblem problem(b.Write("lplate"));
    const std::string model = problem->m_szFile[kSlotModel].str();
    const std::string results = ResultsPathOf(problem->GetPathName()).str();

    // The strain of the upper arm near its loaded end: eyy = T / E,
    // exx = -nu T / E (plane stress).
    const auto armStrainError = [&] {
        const Examples::MeshNodes mesh = Examples::ReadMesh(model);
        const std::vector<int> vectors = Examples::SkeletonVectorCounts(model);
        CFile file(results, CFile::modeRead);
        const Examples::ExampleResults r = Examples::ReadStressLayer(file, results, mesh, vectors);
        double worst = 0;
        int compared = 0;
        for (const Examples::NodeResult& n : r.nodes) {
            if (n.y < 0.16 || n.y > 0.19 || n.x < 0.02 || n.x > 0.08) continue;
            worst = std::max({worst, std::fabs(n.strain.yy - T / E) / (T / E),
                              std::fabs(n.strain.xx + nu * T / E) / (T / E)});
            ++compared;
        }
        EXPECT_GT(compared, 3);
        return worst;
    };

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("batch " + std::to_string(pass));
        std::int32_t before = 0;
        problem->GetNodeCount(before);
        // The first solves, each later one refines once and solves again.
        const auto controller = MakeBatchController(*problem);
        problem->SolveWithController(false, controller.get());
        ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
        ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
        std::int32_t after = 0;
        problem->GetNodeCount(after);
        if (pass > 0) {
            EXPECT_GT(after, before);
        }
        EXPECT_LT(armStrainError(), 0.02);
    }
    // The re-entrant corner against the loaded end's free corner.
    EXPECT_LT(ModelSpacing(model, 0.1, 0.1), ModelSpacing(model, 0, 0.2) / 10);
}

}  // namespace
