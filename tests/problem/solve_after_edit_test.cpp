// Solving after an edit that is not saved yet: the solve first saves the
// open model and then computes the edited model, a model that cannot be
// saved solves nothing, and the results of such a solve count as current.
// Unattended solves (the batch solve, the command line) leave the saving to
// their callers, which settle it with the user.
//
// The problem is a parallel-plate capacitor (plane electrostatics): ground
// on y = 0, the plate on y = d. Its model is open and edited without being
// saved: the plate edge moves from the label "Plate" (100 V) to the label
// "HighPlate" (300 V), so the potential of the edited model is
// V(y) = 300 y / d where the model on disk gives 100 y / d.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "examples/example_results.h"
#include "examples/problem_builder.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "platform/com/error_info.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_controllers.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

using namespace ProblemSpace;

namespace {

using Examples::OnLineY;
using Examples::ProblemBuilder;
using problem_test::kEps0;

constexpr double kWidth = 0.05;  // m
constexpr double kGap = 0.01;    // m
constexpr double kPlate = 100;   // V, the model on disk
constexpr double kHigh = 300;    // V, the edited model

// How a solve is started.
enum class Road { Command, Automation, Batch };

const char* RoadName(Road road) {
    switch (road) {
        case Road::Command:
            return "Solve command";
        case Road::Automation:
            return "automation";
        case Road::Batch:
            return "batch";
    }
    return "";
}

class SolveAfterEditTest : public ::testing::Test {
  protected:
    SolveAfterEditTest() : m_table(GetStageTable()) {
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
    }

    void TearDown() override {
        WaitForSolverThreads();
        GetSolveDriverHooks() = SolveDriverHooks{};
    }

    // Writes the capacitor's files into `folder` and answers the problem
    // file's path.
    static std::string WritePlate(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        ProblemBuilder b(folder.string(), 0);
        b.Polygon({{0, 0}, {kWidth, 0}, {kWidth, kGap}, {0, kGap}}).Spacing(0.0025);
        b.BlockLabel({kWidth / 2, kGap / 2}, "Air");
        b.EdgeLabel("Ground", OnLineY(0)).EdgeLabel("Plate", OnLineY(kGap));
        b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(2 * kEps0)));
        b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Plate", Examples::PrescribedEdge(kPlate));
        b.Data(CDataDoc::kEdgeList, "HighPlate", Examples::PrescribedEdge(kHigh));
        b.Mesh();
        return b.Write("plate");
    }

    // Opens the problem's model as the program does (a document of the
    // model's path, bound to the problem) and gives the plate edge the label
    // "HighPlate" as one undoable edit, without saving.
    static void OpenAndEditModel(CProblemDoc& problem, ModelSpace::CModelDocImpl& model) {
        const std::string path = problem.m_szFile[kSlotModel].str();
        model.m_bAutoDelete = false;
        ASSERT_TRUE(model.OnOpenDocument(path));
        model.CDocument::SetPathName(path, false);
        problem.AttachModel(&model);
        model.SetModifiedFlag(false);
        ModelSpace::EditContext context;
        context.interactive = 0;
        model.BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
        const auto label = static_cast<std::int16_t>(model.FindOrAddLabel("HighPlate"));
        int relabelled = 0;
        for (ModelOnlySpace::maEdge& e : model.edges) {
            const ModelOnlySpace::maNode* a = e.tips[0].node;
            const ModelOnlySpace::maNode* b = e.tips[1].node;
            if (a == nullptr || b == nullptr) continue;
            if (std::fabs(a->y - kGap) < 1e-9 && std::fabs(b->y - kGap) < 1e-9) {
                e.SetLabel(label);
                ++relabelled;
            }
        }
        model.UpdateLabelUse();
        model.SetModifiedFlag(true);
        model.EndOperation();
        ASSERT_GT(relabelled, 0);
        ASSERT_TRUE(model.IsModified());
    }

    // Solves the problem on one of the program's roads and waits for the end.
    static void Solve(CProblemDoc& problem, Road road) {
        switch (road) {
            case Road::Command:
                problem.SolveCommand();
                WaitForSolverThreads();
                return;
            case Road::Automation:
                SolveProblem(problem, false, nullptr);
                return;
            case Road::Batch: {
                ScopedUnattended quiet(true);
                const auto controller = MakeBatchController(problem);
                problem.SolveWithController(false, controller.get());
                return;
            }
        }
    }

    // The largest difference between the results file's potential and
    // U y / d, relative to U.
    static double WorstPotentialError(const CProblemDoc& problem, double u) {
        const std::string model = problem.m_szFile[kSlotModel].str();
        const std::string results = ResultsPathOf(problem.GetPathName()).str();
        double worst = 0;
        for (const Examples::NodeResult& n : Examples::ReadExampleResults(model, results))
            worst = std::max(worst, std::fabs(n.value - u * n.y / kGap) / u);
        return worst;
    }

    std::vector<std::string> Boxes() {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        return m_boxes;
    }

    test_support::TempDir m_dir;
    ScopedStageTable m_table;
    std::mutex m_boxMutex;
    std::vector<std::string> m_boxes;
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned style) {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        m_boxes.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
};

TEST_F(SolveAfterEditTest, TheSolveSavesTheEditedModelAndComputesIt) {
    struct Row {
        Road road;
        bool saves;  // an unattended solve leaves the saving to its caller
    };
    const Row rows[] = {{Road::Command, true}, {Road::Automation, true}, {Road::Batch, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(RoadName(row.road));
        const std::filesystem::path folder = m_dir.Path() / RoadName(row.road);
        Examples::OpenedProblem problem(WritePlate(folder));
        ModelSpace::CModelDocImpl model;
        OpenAndEditModel(*problem, model);
        std::string status;
        ASSERT_EQ(problem->CheckStatus(&status, true), ResultStatus::kOutOfDate);

        Solve(*problem, row.road);
        ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
        EXPECT_TRUE(Boxes().empty());
        if (!row.saves) {
            // The model on disk was solved, and the open edit still makes
            // those results out of date.
            EXPECT_TRUE(model.IsModified());
            EXPECT_LT(WorstPotentialError(*problem, kPlate), 1e-5);
            EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kOutOfDate);
        } else {
            // The edit is on disk (the solver reads the model file), and the
            // results are those of the edited model.
            EXPECT_FALSE(model.IsModified());
            EXPECT_LT(WorstPotentialError(*problem, kHigh), 1e-5);
            EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
        }
        problem->DetachModel();
    }
}

TEST_F(SolveAfterEditTest, AModelThatCannotBeSavedSolvesNothing) {
    for (Road road : {Road::Command, Road::Automation}) {
        SCOPED_TRACE(RoadName(road));
        {
            std::lock_guard<std::mutex> lock(m_boxMutex);
            m_boxes.clear();
        }
        // The model lives in a folder of its own, which goes away while the
        // model is open (a removed drive, a deleted folder): its save cannot
        // write anything.
        const std::filesystem::path files = m_dir.Path() / RoadName(road) / "files";
        Examples::OpenedProblem problem(WritePlate(files));
        problem->SetPathName((files.parent_path() / "plate.pbm").string(), false);
        ModelSpace::CModelDocImpl model;
        OpenAndEditModel(*problem, model);
        const std::string modelPath = model.GetPathName();
        std::filesystem::rename(files, files.parent_path() / "moved");
        std::vector<std::string> reported;
        auto savedReport = DocumentHooks().reportMessage;
        DocumentHooks().reportMessage = [&](unsigned id, const std::string&) {
            reported.push_back(std::to_string(id));
        };

        Solve(*problem, road);
        DocumentHooks().reportMessage = savedReport;
        // No solver ran: there are no results, and the edit is still only in
        // the open model.
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
        EXPECT_TRUE(model.IsModified());
        ASSERT_TRUE(problem->m_SolveResult.Failed());
        const std::string text = problem->m_SolveResult.GetText();
        EXPECT_NE(text.find(modelPath), std::string::npos) << text;
        EXPECT_NE(text.find(LoadResString(kIdsSaveDependentsFailed)), std::string::npos) << text;
        // The framework said why the save failed; the solve said that it did
        // not run, where someone can be told.
        EXPECT_EQ(reported, std::vector<std::string>{std::to_string(AFX_IDP_FAILED_TO_SAVE_DOC)});
        if (road == Road::Command)
            EXPECT_EQ(Boxes(), std::vector<std::string>{text});
        else
            EXPECT_TRUE(Boxes().empty());
        if (road == Road::Automation) {
            ErrorDetails details;
            ASSERT_TRUE(TakeErrorDetails(&details));
            EXPECT_EQ(details.description, text);
        }
        problem->DetachModel();
    }
}

TEST_F(SolveAfterEditTest, ResultsOfASolveAfterAnEditAreCurrent) {
    // Solved once, then edited: the results are out of date because of the
    // model. Opening them asks to solve first; that solve saves the edit,
    // and the results it makes open without a second question.
    Examples::OpenedProblem problem(WritePlate(m_dir.Path()));
    Solve(*problem, Road::Batch);
    ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    ModelSpace::CModelDocImpl model;
    OpenAndEditModel(*problem, model);
    std::string status;
    ASSERT_EQ(problem->CheckStatus(&status, true), ResultStatus::kOutOfDate);
    ASSERT_EQ(status, LoadResString(ResultStatus::kMsgModelNewer));

    int opened = 0;
    GetSolveDriverHooks().openResults = [&](CProblemDoc& p, int family) -> CDocument* {
        EXPECT_EQ(&p, &*problem);
        EXPECT_EQ(family, kFamilyGeneral);
        ++opened;
        return nullptr;
    };
    problem->AnalyzeResultsCommand();
    EXPECT_EQ(Boxes(), std::vector<std::string>{FormatResString(kIdsAskSolveFirst, {status})});
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(model.IsModified());
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    EXPECT_LT(WorstPotentialError(*problem, kHigh), 1e-5);

    // A second round: edit back, solve through the command; the results are
    // current at once, so the question after the solve opens them.
    {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        m_boxes.clear();
    }
    ASSERT_TRUE(model.Undo());
    ASSERT_TRUE(model.IsModified());
    Solve(*problem, Road::Command);
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
    EXPECT_LT(WorstPotentialError(*problem, kPlate), 1e-5);
    EXPECT_TRUE(Boxes().empty());
    problem->DetachModel();
}

}  // namespace
