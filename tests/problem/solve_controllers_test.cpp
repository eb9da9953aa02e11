/*
 * Drives the refinement controllers by hand, with no solver and no mesh. A test writes a model
 * file that holds nothing but a header with a chosen node count, then asks the controller whether
 * another step follows. The fixture's problem carries the path of that file, which links the count
 * on disk to the controller. A controller is built, started with the results' status, given its
 * settings directly or through a settings dialog, and then stepped with Continue until it answers
 * false.
 */
#include "problem/solve_controllers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_file.h"
#include "platform/file.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"

using namespace ProblemSpace;

namespace {

// A problem whose model file holds a header with a node count that the test
// changes between the controller's steps.
class RefineControllerNext : public ::testing::Test {
  protected:
    // The problem is a member of the fixture, so it must not delete itself as a heap document
    // would. The model file is written here too, so a controller finds a readable count of 0 until
    // a test writes another.
    void SetUp() override {
        modelPath = dir.File("model.mod");
        problem.m_bAutoDelete = false;
        problem.SetPathName(dir.File("problem.kpr"), false);
        problem.SetFileName(kSlotModel, std::string_view(modelPath));
        WriteNodeCount(0);
    }
    void WriteNodeCount(int32_t count) {
        CFile file(modelPath, CFile::modeCreate | CFile::modeWrite);
        ModelSpace::ModelFileHeader header;
        header.meshNodeTotal = count;
        header.Write(file);
    }

    // Members are destroyed in reverse order, so the problem goes before the directory that holds
    // its files.
    test_support::TempDir dir;
    std::string modelPath;
    CProblemDoc problem;
};

// After step n, Continue answers false once n reaches the maximum, true while n is below the
// minimum, and in between true only while the model has fewer nodes than the limit. With minimum
// 3, maximum 5 and limit 400, step 3 goes on at 399 nodes and ends at 400, while 900 nodes at step
// 1 still go on. A limit of 0 or less can never exceed a node count, so such a row ends at its
// minimum.
TEST_F(RefineControllerNext, StepsFollowTheMinimumTheMaximumAndTheNodeLimit) {
    struct Row {
        const char* name;
        int status;  // the results' status at the start
        int minPasses, maxPasses;
        long nodeLimit;
        bool stop;                         // a stop before the first step
        std::vector<int32_t> nodesBefore;  // the model's nodes before each Next
        std::vector<bool> next;            // what each Next answers
    } rows[] = {
        {"defaults: one step", 0, 1, 1, 400, false, {100}, {false}},
        {"min 3, max 5, below the limit",
         0,
         3,
         5,
         400,
         false,
         {100, 100, 100, 100, 100},
         {true, true, true, true, false}},
        {"min 3, max 5, limit reached at step 3",
         0,
         3,
         5,
         400,
         false,
         {100, 200, 400},
         {true, true, false}},
        {"min 3, max 5, limit reached at step 4",
         0,
         3,
         5,
         400,
         false,
         {100, 200, 399, 400},
         {true, true, true, false}},
        {"min 3, max 5, limit passed early stays on to the minimum",
         0,
         3,
         5,
         400,
         false,
         {900, 900, 900},
         {true, true, false}},
        {"limit 0 stops after the minimum", 0, 2, 5, 0, false, {0, 0}, {true, false}},
        {"negative limit stops after the minimum", 0, 2, 5, -1, false, {0, 0}, {true, false}},
        {"results out of date: not enabled", -1, 3, 5, 400, false, {100}, {false}},
        {"stop requested", 0, 3, 5, 400, true, {100}, {false}},
    };
    ScopedUnattended unattended(true);  // the settings stand as set
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The count must be on disk before the controller is built, because the default limit is
        // checked right after construction: 4 * 100 = 400.
        WriteNodeCount(100);
        CRefineController c(problem, false);
        // The node limit defaults to four times the model's node count.
        EXPECT_EQ(c.GetSettings().targetNodes, 400);
        RefineSettingsDialog previous = SetRefineSettingsDialog({});
        c.Start(row.status);
        RefineSettings s = c.GetSettings();
        s.minPasses = row.minPasses;
        s.maxPasses = row.maxPasses;
        s.targetNodes = row.nodeLimit;
        c.SetSettings(s);
        if (row.stop) c.Stop();
        ASSERT_EQ(row.nodesBefore.size(), row.next.size());
        for (std::size_t i = 0; i < row.next.size(); ++i) {
            WriteNodeCount(row.nodesBefore[i]);
            // The last step is the one after which no step follows.
            const bool last = row.status != 0 || row.stop || row.maxPasses - c.GetPassCount() < 2;
            // With a maximum of 5, the counts 0 to 3 leave at least two passes and expect false;
            // count 4 leaves one and expects true. The node limit plays no part here: a row that
            // the limit ends at step 3 still expects false at that step.
            EXPECT_EQ(c.MaySolveAsync(), last) << "step " << i + 1;
            EXPECT_EQ(c.Continue(), row.next[i]) << "step " << i + 1;
            EXPECT_EQ(c.GetPassCount(), static_cast<int>(i) + 1);
        }
        SetRefineSettingsDialog(std::move(previous));
    }
}

TEST_F(RefineControllerNext, UnreadableModelCountsAsNoNodes) {
    // Without a readable model the node rule always allows a further step
    // below the maximum, and the default limit is 0.
    problem.SetFileName(kSlotModel, std::string_view(dir.File("missing.mod")));
    CRefineController c(problem, false);
    EXPECT_EQ(c.GetSettings().targetNodes, 0);
    c.Start(0);
    RefineSettings s = c.GetSettings();
    s.minPasses = 1;
    s.maxPasses = 3;
    s.targetNodes = 10;
    c.SetSettings(s);
    // The missing model counts as 0 nodes, below the limit of 10, so steps 1 and 2 go on and step
    // 3 ends at the maximum.
    EXPECT_TRUE(c.Continue());
    EXPECT_TRUE(c.Continue());
    EXPECT_FALSE(c.Continue());
}

TEST_F(RefineControllerNext, CancelDisablesRefinementAndTheSolve) {
    struct Row {
        const char* name;
        bool automatic;
        int status;
        bool hasResultsAfter;
    } rows[] = {
        {"refine, results current", false, 0, true},
        {"automatic, results out of date", true, -1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RefineSettingsDialog previous =
            SetRefineSettingsDialog([](RefineSettings&) { return false; });
        std::unique_ptr<CRefineController> c =
            row.automatic ? std::make_unique<CAutoRefineController>(problem, false)
                          : std::make_unique<CRefineController>(problem, false);
        c->Start(row.status);
        ASSERT_TRUE(c->WantsRefinement());
        // Until here the controller still wants to refine; Prepare brings the dialog's Cancel into
        // effect. Refinement and solve are then both off, so a driver following these answers has
        // nothing left to run.
        c->Prepare();
        EXPECT_FALSE(c->WantsRefinement());
        EXPECT_FALSE(c->WantsSolve());
        EXPECT_EQ(c->HasResults(), row.hasResultsAfter);
        EXPECT_FALSE(c->Continue());
        SetRefineSettingsDialog(std::move(previous));
    }
}

}  // namespace
