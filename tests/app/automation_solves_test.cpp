// Every shipped example solved through the object model, as a script does:
// Problems.Open of its problem (the linked ones after their sources), the
// refined one refined with RefineMesh and solved again, each with
// SolveProblem(False); the example checker then compares the results with
// the analytic answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// The stamp of a model or results file: four bytes, little-endian, after
// the six of the signature and version.
std::int32_t StampOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[10] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    return static_cast<std::int32_t>(b[6] | b[7] << 8 | b[8] << 16 |
                                     static_cast<std::uint32_t>(b[9]) << 24);
}

void SetStamp(const std::string& path, std::int32_t stamp) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(6);
    const auto u = static_cast<std::uint32_t>(stamp);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF),
                       static_cast<char>(u >> 16 & 0xFF), static_cast<char>(u >> 24 & 0xFF)};
    io.write(b, 4);
}

// Results that another program made stale between the solve and the
// request to open them are refused by that request; current ones open.
TEST_F(AutomationSolves, AnalyzeResultsTakesTheFilesAsTheyAreAtTheRequest) {
    struct Row {
        const char* name;
        // What another program does to the files after the solve.
        void (*change)(const std::string& model, const std::string& results);
        bool opens;
    };
    const Row rows[] = {
        {"untouched", [](const std::string&, const std::string&) {}, true},
        {"model saved again, a newer stamp",
         [](const std::string& model, const std::string& results) {
             SetStamp(model, StampOf(results) + 100);
         },
         false},
        {"model saved again, the results' own stamp",
         [](const std::string& model, const std::string& results) {
             SetStamp(model, StampOf(results));
         },
         true},
        {"results removed",
         [](const std::string&, const std::string& results) { std::filesystem::remove(results); },
         false},
        {"results replaced by older ones",
         [](const std::string& model, const std::string& results) {
             SetStamp(results, StampOf(model) - 100);
         },
         false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = CopyOf("coaxial", "coaxial-" + std::to_string(n++));
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        ComPtr<IDispatch> problem = Open("Problems", path);
        ASSERT_TRUE(problem);
        test_support::ScriptResult solved;
        test_support::Invoke(solved, problem.Get(), "SolveProblem", DISPATCH_METHOD,
                             {Variant(false)});
        ASSERT_EQ(solved.hr, S_OK) << solved.Description();
        ASSERT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_TRUE);
        row.change((folder / "coaxial.mod").string(), (folder / "coaxial.res").string());
        test_support::ScriptResult analyzed;
        test_support::Invoke(analyzed, problem.Get(), "AnalyzeResults", DISPATCH_METHOD, {});
        EXPECT_EQ(analyzed.hr == S_OK, row.opens) << analyzed.Description();
        EXPECT_EQ(Get(problem.Get(), "Solved").boolVal == VARIANT_TRUE, row.opens);
        // Asked again with the results open: the files are read again.
        if (row.opens) {
            SetStamp((folder / "coaxial.mod").string(),
                     StampOf((folder / "coaxial.res").string()) + 100);
            test_support::Invoke(analyzed, problem.Get(), "AnalyzeResults", DISPATCH_METHOD, {});
            EXPECT_NE(analyzed.hr, S_OK);
        }
    }
    EXPECT_TRUE(asked.empty()) << asked.front();
}

}  // namespace
