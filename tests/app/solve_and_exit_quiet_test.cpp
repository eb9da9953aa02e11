// The solve-and-exit start never asks anybody: whatever goes wrong, no
// message box reaches the presenter (a user's screen), every failure is on
// standard error and the exit status says it failed; the quiet state does
// not outlive the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "examples/example_set.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/app_services.h"
#include "tests/app/calvex_runs.h"
#include "tests/temp_dir.h"

namespace {

using test_support::TempDir;

TEST(SolveAndExit, FailuresGoToStandardErrorAndNeverToAMessageBox) {
    TempDir dir;
    const Examples::Example* plate = Examples::FindExample("parallel_plate");
    const auto build = [&](const std::string& name) {
        const std::string folder = dir.File(name);
        std::filesystem::create_directories(folder);
        plate->Build(folder, 0.0025);
        return plate->ProblemPath(folder);
    };
    const std::string good = build("good");
    const std::string noModel = build("nomodel");
    std::filesystem::remove(dir.File("nomodel/parallel_plate.mod"));
    const std::string noData = build("nodata");
    std::filesystem::remove(plate->DataPath(dir.File("nodata")));
    const std::string garbage = dir.Make("garbage.pbm", "not a problem");
    // A data file that holds another problem's labels: the solve names the
    // file it read, in full, however the problem was named.
    const std::string noLabel = build("nolabel");
    const Examples::Example* coax = Examples::FindExample("coaxial");
    const std::string coaxFolder = dir.File("coax");
    std::filesystem::create_directories(coaxFolder);
    coax->Build(coaxFolder, 0.0025);
    std::filesystem::copy_file(coax->DataPath(coaxFolder), plate->DataPath(dir.File("nolabel")),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string noLabelData =
        std::filesystem::path(plate->DataPath(dir.File("nolabel"))).lexically_normal().string();
    const std::string noLabelFromHere = std::filesystem::relative(noLabel, dir.Path()).string();

    struct Row {
        const char* name;
        std::vector<std::string> files;
        int exitCode;
        std::vector<std::string> says;  // on standard error besides the first file
    };
    const std::string missing = "hold no data for the";
    const Row rows[] = {
        {"a good problem", {good}, kExitSolved, {}},
        {"missing file", {dir.File("missing.pbm")}, kExitSolveFailed, {}},
        {"unreadable problem file", {garbage}, kExitSolveFailed, {}},
        {"model file gone", {noModel}, kExitSolveFailed, {}},
        {"data file gone, then a good one", {noData, good}, kExitSolveFailed, {}},
        {"data file without the label", {noLabel}, kExitSolveFailed, {missing, noLabelData}},
        {"the same named from the current folder",
         {noLabelFromHere},
         kExitSolveFailed,
         {missing, noLabelData}},
    };
    // Relative names are taken from the test's folder while the rows run.
    struct InFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& folder) {
            std::filesystem::current_path(folder);
        }
        ~InFolder() { std::filesystem::current_path(before); }
    } const inFolder(dir.Path());
    int asked = 0;
    ScopedMessageBoxPresenter presenter([&](const std::string&, unsigned) {
        ++asked;
        return kIdCancel;
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<const char*> argv = {"Calvex", "-SolveAndExit"};
        for (const std::string& f : row.files) argv.push_back(f.c_str());
        std::ostringstream err, out;
        int code = -1;
        {
            CCalvoraApp app;
            app.SetErrorStream(err);
            app.SetOutputStream(out);
            code = app.Run(static_cast<int>(argv.size()), argv.data());
        }
        EXPECT_EQ(code, row.exitCode) << err.str();
        EXPECT_EQ(asked, 0);
        if (row.exitCode != kExitSolved) {
            EXPECT_NE(err.str().find(row.files.front()), std::string::npos) << err.str();
        }
        for (const std::string& text : row.says)
            EXPECT_NE(err.str().find(text), std::string::npos) << text << " in " << err.str();
        EXPECT_FALSE(IsMessageBoxQuiet());
        EXPECT_FALSE(ProblemSpace::AppServices::Instance().IsUnattended());
    }
}

// What the process writes to its standard error (descriptor 2) while
// `body` runs: the quiet message boxes write there, not to the program's
// error stream.
std::string StandardErrorOf(const std::function<void()>& body) {
    std::fflush(stderr);
    TempDir dir;
    const std::string path = dir.File("stderr.txt");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run that solves well prints nothing. A run whose refinement cannot read
// its results (another run of the same problem holds them) does not print
// that and then answer success: the run fails, saying why.
TEST(SolveAndExit, PrintsNothingButFailures) {
    TempDir dir;
    const Examples::Example* plate = Examples::FindExample("parallel_plate");
    ASSERT_NE(plate, nullptr);
    const std::string folder = dir.File("plate");
    test_support::CopyExample(*plate, folder);
    const std::string problem = plate->ProblemPath(folder);
    const std::string results = std::filesystem::path(problem).replace_extension(".res").string();
    struct Row {
        const char* name;
        bool resultsHeld;  // another reader holds the results, as a second run does
        int exitCode;
    };
    const Row rows[] = {
        {"first solve", false, kExitSolved},
        {"current results: refined and solved again", false, kExitSolved},
        {"current results another run holds", true, kExitSolveFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFile held;
        if (row.resultsHeld)
            ASSERT_TRUE(held.Open(results, CFile::modeRead | CFile::shareDenyWrite));
        std::string err;
        int code = -1;
        const std::string printed = StandardErrorOf([&] {
            code = test_support::RunCalvex({"-SolveAndExit", problem}, &err);
        });
        held.Abort();
        EXPECT_EQ(code, row.exitCode) << err << printed;
        if (row.exitCode == kExitSolved) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(printed, "") << "a run that succeeds prints nothing";
        } else {
            EXPECT_NE(err.find(problem), std::string::npos) << err;
            EXPECT_NE(err.find(results), std::string::npos) << err;
            EXPECT_NE(err.find("sharing violation"), std::string::npos) << err;
        }
    }
}

}  // namespace
