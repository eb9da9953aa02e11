// Every shipped example solved through the object model, as a script does:
// Problems.Open of its problem (the linked ones after their sources), the
// refined one refined with RefineMesh and solved again, each with
// SolveProblem(False); the example checker then compares the results with
// the analytic answers.

#include <gtest/gtest.h>

#include <string>

#include "app/shell_registration.h"
#include "examples/example_set.h"
#include "tests/app/automation_program.h"

namespace {

using test_support::AutomationProgram;
using test_support::Get;

class AutomationSolves : public AutomationProgram {};

TEST_F(AutomationSolves, EveryShippedExampleSolvesToItsAnalyticAnswer) {
    for (const Examples::Example& e : Examples::AllExamples())
        test_support::CopyExample(e, files.File(e.name));
    for (const Examples::Example& e : Examples::AllExamples()) {
        for (const std::string& path : e.Problems(files.File(e.name))) {
            SCOPED_TRACE(path);
            ComPtr<IDispatch> problem = Open("Problems", path);
            ASSERT_TRUE(problem);
            // Listed again: its results are current, and it is refined
            // before it is solved again.
            if (Get(problem.Get(), "Solved").boolVal == VARIANT_TRUE)
                EXPECT_EQ(Get(problem.Get(), "RefineMesh").boolVal, VARIANT_TRUE);
            test_support::ScriptResult solved;
            test_support::Invoke(solved, problem.Get(), "SolveProblem", DISPATCH_METHOD,
                                 {Variant(false)});
            ASSERT_EQ(solved.hr, S_OK) << solved.Description();
            EXPECT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_TRUE);
        }
    }
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_EQ(RunProgram({CALVORA_CHECK_EXAMPLES, files.Path()}), 0);
}

}  // namespace
