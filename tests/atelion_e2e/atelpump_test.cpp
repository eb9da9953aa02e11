// The asynchronous runner Atelpump: its command-line rule, and a table of
// command lines run as a real process against an offscreen Calvex, each
// checked by the report it leaves in the registry.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "study/pump/async_runner.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

TEST(AtelpumpCommandLine, TheNameIsTheRestAfterTheCommandsSeparator) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool ok;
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
        ASSERT_EQ(Atelpump::SplitCommandLine(std::string_view(line).substr(1), command, name),
                  row.ok);
        if (!row.ok) continue;
        EXPECT_EQ(command, row.command);
        EXPECT_EQ(name, row.problem);
    }
    EXPECT_EQ(Atelpump::ReportKey(1234), "Async\\I 1234");
}

struct PumpReport {
    std::optional<std::uint32_t> code;
    std::map<std::string, std::string> texts;
    bool hasDeal() const { return texts.count("Deal") > 0; }
};

class AtelpumpRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        Set("CALVORA_REGISTRY_ROOT", dir.File("registry"));
        Set("XDG_RUNTIME_DIR", dir.Path().string());
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(Run({CALVORA_CALVEX, "/Regserver"}, nullptr), 0);
    }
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
    void Set(const std::string& name, const std::string& value) {
        const char* old = ::getenv(name.c_str());
        saved[name] = {old ? old : "", old != nullptr};
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    int Run(std::vector<std::string> words, pid_t* started) {
        std::vector<char*> argv;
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
        EXPECT_EQ(Run(args, &pid), 0);
        PumpReport report;
        const RegistryKey key =
            RegistryKey::Open(RegistryHive::LocalMachine,
                              "SOFTWARE\\Norvelle\\CVAtelion\\" + Atelpump::ReportKey(pid));
        if (!key) return report;
        report.code = key.GetDword("");
        for (const std::string& name : {"Deal", "Result", "i5005", "i5006", "ix"})
            if (auto text = key.GetString(name)) report.texts[name] = *text;
        return report;
    }

    test_support::TempDir dir;
    ComPtr<IDispatch> app;
    std::map<std::string, std::pair<std::string, bool>> saved;
};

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

}  // namespace
