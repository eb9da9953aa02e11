// The asynchronous runner Atelpump: its command-line rule, and a table of
// command lines run as a real process against an offscreen Calvex, each
// checked by the report it leaves in the registry.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "study/pump/async_runner.h"
#include "tests/temp_dir.h"

// One test feeds argument lists straight to the runner's joining and splitting functions. The rest
// use a fixture that points the environment at a temporary folder and registers Calvex there, so
// the spawned runner and the objects the test creates itself share one registry root. Pump runs
// the runner to its end, then reads the key named by its process id into a PumpReport. In the long
// test, runner and test work on the same open problem in turn: the test draws shapes and contour
// by late-bound calls, the runner loads, meshes, saves, solves and integrates, and each step
// builds on the one before.
extern char** environ;

namespace {

TEST(AtelpumpCommandLine, TheNameIsTheRestAfterTheCommandsSeparator) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        // Expected halves of the line; they are compared only when ok is true.
        std::string command, problem;
    } rows[] = {
        {"command alone", {"/BuildMesh"}, false, "", ""},
        {"one-letter name", {"/Solve", "a"}, true, "Solve", "a"},
        {"empty name", {"/Solve", ""}, true, "Solve", ""},
        {"blanks kept", {"/BuildMesh", "  two  words"}, true, "BuildMesh", "  two  words"},
        {"a tab becomes a blank", {"/SaveModel\tm\tx"}, true, "SaveModel", "m x"},
        {"integral ids in the command",
         {"/Integrals;1;2", "cylinder"},
         true,
         "Integrals;1;2",
         "cylinder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string line = Atelpump::JoinArguments(row.args);
        std::string command, name;
        // The leading slash is cut off first, so "/Solve a" is split as "Solve a". An empty name
        // still passes because the separator is there; "/BuildMesh" alone has none and is refused.
        ASSERT_EQ(Atelpump::SplitCommandLine(std::string_view(line).substr(1), command, name),
                  row.ok);
        if (!row.ok) continue;
        EXPECT_EQ(command, row.command);
        EXPECT_EQ(name, row.problem);
    }
    EXPECT_EQ(Atelpump::ReportKey(1234), "Async\\I 1234");
}

// What one run left in the registry. An unset code means that no key or no code was found, and
// texts holds only the values that exist, so a missing text differs from an empty one.
struct PumpReport {
    std::optional<std::uint32_t> code;
    std::map<std::string, std::string> texts;
    // A run refused for its arguments leaves no "Deal"; one that fails later, as with "No Such
    // Problem", has already written it.
    bool hasDeal() const { return texts.count("Deal") > 0; }
};

class AtelpumpRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        Set("CALVORA_REGISTRY_ROOT", dir.File("registry"));
        Set("XDG_RUNTIME_DIR", dir.Path().string());
        // The caller's home, data and help folders are never read or written:
        // registration writes desktop files, and help comes from this tree.
        Set("HOME", dir.Path().string());
        Set("XDG_DATA_HOME", dir.File("data"));
        Set("XDG_CONFIG_HOME", dir.File("config"));
        Set("CALVORA_HELP_DIR", std::string(CALVORA_FIXTURES_DIR) + "/../../help");
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Comes after the Set calls because the child receives the environment as it stands at the
        // spawn. A failure here keeps the test body from running, but TearDown still restores the
        // variables.
        ASSERT_EQ(Run({CALVORA_CALVEX, "/Regserver"}, nullptr), 0);
    }
    // Quit needs the pointer, so it goes out before Reset, and the variables are put back only
    // after the COM connections are dropped. In a test that created no application, app is null
    // and Quit is skipped.
    void TearDown() override {
        if (app) ComClient::LateCall(app.Get(), "Quit", DISPATCH_METHOD);
        app.Reset();
        ComClient::DisconnectAll();
        for (auto& [name, value] : saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Call it once per name: a second call would save the test's own value as the one to restore.
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    void Set(const std::string& name, const std::string& value) {
        const char* old = ::getenv(name.c_str());
        saved[name] = {old ? old : "", old != nullptr};
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Runs a program to its end and returns its exit status, or -1 when it could not be started or
    // was ended by a signal. The first word must be a path, since posix_spawn does not search
    // PATH.
    int Run(std::vector<std::string> words, pid_t* started) {
        std::vector<char*> argv;
        // Taken by reference: argv points into the strings of words, which must stay unchanged
        // until the spawn.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        if (started) *started = pid;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    PumpReport Pump(std::vector<std::string> args) {
        args.insert(args.begin(), CALVORA_ATELPUMP);
        pid_t pid = 0;
        // The runner exits with 0 even when its task fails; success or failure shows only in the
        // report.
        EXPECT_EQ(Run(args, &pid), 0);
        PumpReport report;
        // Read after the process has ended, so the report is complete. Process 1234 leaves its
        // report under "Async\I 1234".
        const RegistryKey key =
            RegistryKey::Open(RegistryHive::LocalMachine,
                              "SOFTWARE\\Norvelle\\CVAtelion\\" + Atelpump::ReportKey(pid));
        if (!key) return report;
        report.code = key.GetDword("");
        // Only these names are copied, so a test that checks another value must add it here. An
        // integral is stored under "i" and its id: /Integrals;5005 gives i5005.
        for (const std::string& name : {"Deal", "Result", "Reason", "i5005", "i5006", "ix"})
            if (auto text = key.GetString(name)) report.texts[name] = *text;
        return report;
    }

    test_support::TempDir dir;
    // Kept in the fixture so that TearDown can quit the application even when an ASSERT leaves the
    // test early.
    ComPtr<IDispatch> app;
    // The old value of each variable, and whether it was set at all: one that was unset is removed
    // again, not left empty.
    std::map<std::string, std::pair<std::string, bool>> saved;
};

// The limit counts the whole joined line: "/Solve " with an empty name has 7 characters and is
// refused, although the splitting function accepts it, while "/Solve a" has 8 and gets as far as
// looking for the problem. "/Mesh m1" also has 8 but fails on its command.
TEST_F(AtelpumpRuns, ReportsByCommandLine) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::uint32_t code;
        std::string deal;  // empty: no "Deal"
        std::string result;
    } rows[] = {
        {"the command alone", {"/BuildMesh"}, 0xFFFFFFFFu, "", "Invalid Arguments"},
        {"seven characters", {"/Solve", ""}, 0xFFFFFFFFu, "", "Invalid Arguments"},
        {"eight characters are accepted",
         {"/Solve", "a"},
         0xFFFFFFFFu,
         "Solving 'a' problem",
         "No Such Problem"},
        {"an unknown command with a name", {"/Mesh", "m1"}, 0xFFFFFFFFu, "", "Invalid Arguments"},
        {"a missing model, blanks of the name kept",
         {"/BuildMesh", "  two  words"},
         0xFFFFFFFFu,
         "Building mesh for '  two  words' model",
         "No Such Model"},
        {"saving a missing model",
         {"/SaveModel", "nomodel"},
         0xFFFFFFFFu,
         "Saving 'nomodel' model",
         "No Such Model"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PumpReport r = Pump(row.args);
        ASSERT_TRUE(r.code.has_value());
        EXPECT_EQ(*r.code, row.code);
        EXPECT_EQ(r.hasDeal(), !row.deal.empty());
        if (!row.deal.empty()) EXPECT_EQ(r.texts.at("Deal"), row.deal);
        EXPECT_EQ(r.texts.count("Result") ? r.texts.at("Result") : "", row.result);
    }
}

// Gives a null pointer when the call fails or yields no object. Only a failed call is reported
// here, so callers assert the pointer where later steps depend on it.
ComPtr<IDispatch> PumpGet(IDispatch* object, const std::string& member,
                          std::vector<Variant> args = {}) {
    const ComClient::LateCallResult r = ComClient::LateGet(object, member, std::move(args));
    EXPECT_TRUE(r.Ok()) << r.error;
    if (!r.Ok() || r.value.vt != VT_DISPATCH || !r.value.pdispVal) return {};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

void PumpDo(IDispatch* object, const std::string& member, std::vector<Variant> args = {}) {
    const ComClient::LateCallResult r =
        ComClient::LateCall(object, member, DISPATCH_METHOD, std::move(args));
    EXPECT_TRUE(r.Ok()) << r.error;
}

// The coaxial example redrawn with conductors of 4 and 20 mm; the runner
// loads, meshes, saves and solves it, and integrates the charge over a
// circle between the conductors: q = 2 pi eps0 U / ln(b / a).
TEST_F(AtelpumpRuns, LoadMeshSaveSolveAndIntegrateAnOpenProblem) {
    namespace fs = std::filesystem;
    // Works on a copy, because the steps below change and save the model.
    fs::create_directories(dir.File("run"));
    for (const char* ext : {".pbm", ".des", ".mod"})
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                      dir.File(std::string("run/coaxial") + ext));
    std::string error;
    ASSERT_TRUE(SUCCEEDED(ComClient::CreateObject("Calvora.Application", app.Receive(), &error)))
        << error;
    const auto problem = PumpGet(PumpGet(app.Get(), "Problems").Get(), "Open",
                                 {Variant(dir.File("run/coaxial.pbm"))});
    ASSERT_TRUE(problem);

    PumpReport r = Pump({"/LoadModel", "coaxial"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.texts["Deal"], "Loading model for 'coaxial' problem");
    EXPECT_EQ(r.texts["Result"], "Ok");

    // Radii in metres, a of the inner conductor and b of the outer.
    const double a = 0.004, b = 0.02;
    const auto model = PumpGet(problem.Get(), "Model");
    ASSERT_TRUE(model);
    const auto shapes = PumpGet(model.Get(), "Shapes");
    PumpDo(shapes.Get(), "Delete");
    const auto point = [&](double x, double y) {
        return PumpGet(app.Get(), "PointXY", {Variant(x), Variant(y)});
    };
    // Each circle is two half arcs, since one edge cannot start and end at the same point and
    // still fix a circle. The angle here is in radians.
    for (double rr : {b, a}) {
        PumpDo(shapes.Get(), "AddEdge",
               {Variant(point(rr, 0).Get()), Variant(point(-rr, 0).Get()), Variant(M_PI)});
        PumpDo(shapes.Get(), "AddEdge",
               {Variant(point(-rr, 0).Get()), Variant(point(rr, 0).Get()), Variant(M_PI)});
    }
    // The order matters: everything is labelled "Outer" first, then the inner circle's edges are
    // relabelled. Blocks and spacings below follow the same pattern, general value first.
    ComClient::LatePut(PumpGet(shapes.Get(), "Edges").Get(), "Label", Variant("Outer"));
    // The radius is 0.004004, slightly over a, so that rounding does not leave out the edges lying
    // on the inner circle; the outer one at 0.02 stays well outside.
    const auto inner =
        PumpGet(shapes.Get(), "InCircle", {Variant(point(0, 0).Get()), Variant(a * 1.001)});
    ComClient::LatePut(PumpGet(inner.Get(), "Edges").Get(), "Label", Variant("Inner"));
    ComClient::LatePut(PumpGet(shapes.Get(), "Blocks").Get(), "Label", Variant("Air"));
    const auto innerBlocks = PumpGet(inner.Get(), "Blocks");
    ComClient::LatePut(innerBlocks.Get(), "Label", Variant(""));
    ComClient::LatePut(PumpGet(shapes.Get(), "Vertices").Get(), "Spacing", Variant(b / 25));
    ComClient::LatePut(PumpGet(inner.Get(), "Vertices").Get(), "Spacing", Variant(a / 25));

    struct Step {
        const char* command;
        std::string deal;
    } steps[] = {
        {"/BuildMesh", "Building mesh for 'coaxial' model"},
        {"/SaveModel", "Saving 'coaxial' model"},
        {"/Solve", "Solving 'coaxial' problem"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        // Each step is a new process, so what one leaves for the next is held by the open Calvex
        // or its files, not by the runner.
        r = Pump({step.command, "coaxial"});
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.texts["Deal"], step.deal);
        EXPECT_EQ(r.texts["Result"], "Ok");
    }

    PumpDo(problem.Get(), "AnalyzeResults");
    const auto result = PumpGet(problem.Get(), "Result");
    ASSERT_TRUE(result);
    const auto window = PumpGet(result.Get(), "GetFieldWindow", {Variant(std::int32_t{1})});
    ASSERT_TRUE(window);
    const auto contour = PumpGet(window.Get(), "Contour");
    PumpDo(contour.Get(), "Delete", {Variant(true)});
    // The geometric mean, about 8.94 mm, lies between the conductors. By Gauss's law the charge is
    // the same for any circle there.
    const double rc = std::sqrt(a * b);
    // Sets the starting point; two half turns then close the circle. Angles here are in degrees,
    // unlike those of AddEdge.
    PumpDo(contour.Get(), "AddLineTo", {Variant(point(rc, 0).Get()), Variant(0.0)});
    PumpDo(contour.Get(), "AddLineTo", {Variant(point(-rc, 0).Get()), Variant(180.0)});
    PumpDo(contour.Get(), "AddLineTo", {Variant(point(rc, 0).Get()), Variant(180.0)});

    r = Pump({"/Integrals;5005", "coaxial"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.texts["Deal"], "Calculating integrals for 'coaxial' problem");
    EXPECT_EQ(r.texts["Result"], "Ok");
    // The text is a "d" followed by the number; asserted first because stod throws on text without
    // one.
    ASSERT_EQ(r.texts["i5005"].substr(0, 1), "d");
    const double q = std::stod(r.texts["i5005"].substr(1));
    // With 100 V and ln 5 = 1.609 this is about 3.457e-9 C per metre of length; the tolerance is
    // half a percent of it.
    const double exact = 2 * M_PI * 8.854187817e-12 * 100 / std::log(b / a);
    EXPECT_NEAR(q, exact, 0.005 * exact);

    // A bad second id: the first value stays, the failure names position 2.
    r = Pump({"/Integrals;5005;x", "coaxial"});
    EXPECT_EQ(r.code, 0xFFFFFFFFu);
    EXPECT_EQ(r.texts["Result"], "Error Calculating2Integral");
    EXPECT_EQ(r.texts["i5005"].substr(0, 1), "d");

    // A second problem named coaxial, from another folder: the name is
    // refused with the main program's words naming both files, and the
    // path of a file names the one meant.
    fs::create_directories(dir.File("other"));
    for (const char* ext : {".pbm", ".des", ".mod"})
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                      dir.File(std::string("other/coaxial") + ext));
    const auto other = PumpGet(PumpGet(app.Get(), "Problems").Get(), "Open",
                               {Variant(dir.File("other/coaxial.pbm"))});
    ASSERT_TRUE(other);
    r = Pump({"/LoadModel", "coaxial"});
    EXPECT_EQ(r.code, 0xFFFFFFFFu);
    EXPECT_EQ(r.texts["Result"], "No Such Problem");
    for (const std::string& said :
         {std::string("\"coaxial\""), dir.File("run/coaxial.pbm"), dir.File("other/coaxial.pbm")})
        EXPECT_NE(r.texts["Reason"].find(said), std::string::npos) << r.texts["Reason"];
    r = Pump({"/LoadModel", dir.File("other/coaxial.pbm")});
    EXPECT_EQ(r.texts["Result"], "Ok") << r.texts["Reason"];
    const auto otherModel = PumpGet(other.Get(), "Model");
    EXPECT_TRUE(otherModel) << "the model of the problem named by its path was loaded";
    // Looking up texts["Reason"] would insert an entry, but the message above is evaluated only on
    // failure, so the count still shows what the runner wrote.
    EXPECT_EQ(r.texts.count("Reason"), 0u);

    // Only otherModel can be null here, as its check does not stop the test.
    for (IDispatch* document :
         {result.Get(), problem.Get(), model.Get(), other.Get(), otherModel.Get()})
        if (document != nullptr)
            ComClient::LateCall(document, "Close", DISPATCH_METHOD, {Variant(false), Variant("")});
}

}  // namespace
