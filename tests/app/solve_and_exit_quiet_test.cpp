// The solve-and-exit start never asks anybody: whatever goes wrong, no
// message box reaches the presenter (a user's screen), every failure is on
// standard error and the exit status says it failed; the quiet state does
// not outlive the run.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/calvora_app.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/app_services.h"
#include "problem/stage_services.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/scoped_env.h"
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

// A run that solves well prints nothing. A run whose refinement cannot read
// its results (another program holds them) does not print that and then
// answer success: the run fails, saying why, once.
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
        const std::string printed = test_support::StandardErrorOf([&] {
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
            // Once: the run's own line says it, no box on the way again.
            const std::string all = err + printed;
            std::size_t said = 0;
            for (std::size_t at = all.find("sharing violation"); at != std::string::npos;
                 at = all.find("sharing violation", at + 1))
                ++said;
            EXPECT_EQ(said, 1u) << all;
        }
    }
}

// Whether the local user `who` may run the program file `path`: every
// folder on the way open to them, the file executable by them.
bool UserMayRun(const passwd& who, const char* path) {
    const uid_t uid = who.pw_uid;
    const gid_t gid = who.pw_gid;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(::access(path, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How StartCalvex runs the program besides its folder.
struct RunOptions {
    // The local user it runs as; null: the test's.
    const passwd* as = nullptr;
    // Whether XDG_RUNTIME_DIR names the folder; else it is not set, and
    // the temporary folder (TMPDIR) is the folder, so that what the program
    // makes there in its place goes with the test's folder.
    bool runtimeVariable = true;
};

// A real Calvex with `args` in a home, registry and runtime folder of
// `env` (its standard error and output go to `log`); answers the process.
pid_t StartCalvex(const std::vector<std::string>& args, const std::string& env,
                  const std::string& log, const RunOptions& options = {}) {
    const passwd* as = options.as;
    std::vector<std::string> words = {CALVORA_CALVEX};
    words.insert(words.end(), args.begin(), args.end());
    const auto ownVariable = [](const std::string& var) {
        for (const char* own :
             {"HOME=", "CALVORA_REGISTRY_ROOT=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
              "XDG_DATA_HOME=", "QT_QPA_PLATFORM=", "TMPDIR="})
            if (var.rfind(own, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> vars;
    for (char** v = environ; *v != nullptr; ++v)
        if (!ownVariable(*v)) vars.emplace_back(*v);
    vars.push_back("HOME=" + env);
    vars.push_back("CALVORA_REGISTRY_ROOT=" + env + "/registry");
    if (options.runtimeVariable) {
        vars.push_back("XDG_RUNTIME_DIR=" + env);
        if (const char* temporary = std::getenv("TMPDIR"); temporary != nullptr)
            vars.push_back(std::string("TMPDIR=") + temporary);
    } else {
        vars.push_back("TMPDIR=" + env);
    }
    vars.push_back("XDG_CONFIG_HOME=" + env + "/config");
    vars.push_back("XDG_DATA_HOME=" + env + "/data");
    vars.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    if (as != nullptr) {
        // Only calls that are safe between fork and exec in a process with
        // threads: everything they use is made above.
        const uid_t uid = as->pw_uid;
        const gid_t gid = as->pw_gid;
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a run says while it waits for another run of the user's that
// solves the same problem.
constexpr const char* kWaitsForOtherRun = "waiting for another run of yours that solves";

// `log` without the line that says the run waited for the user's other
// run of the problem.
std::string WithoutWaitingLine(const std::string& log) {
    std::istringstream lines(log);
    std::string kept, line;
    while (std::getline(lines, line))
        if (line.find(kWaitsForOtherRun) == std::string::npos) kept += line + "\n";
    return kept;
}

// Waits for the process to end and answers its exit code. Should it still
// run after `bound` (a run that waits for something that never comes), it
// is killed and -2 answered, so that the test fails instead of hanging.
int WaitExitWithin(pid_t pid, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0) return -1;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The coaxial example: air between radii a and b, U on the inner conductor.
constexpr double kCoaxialInner = 0.010, kCoaxialOuter = 0.020, kCoaxialVoltage = 100.0;

// The capacitance per metre of the coaxial example from its results: the
// charge on a circle of radius r between the conductors is
// 2 pi r eps0 |E(r)|, taken at every node of the ring 12-18 mm.
double CoaxialCapacitance(const std::string& folder) {
    const std::vector<Examples::NodeResult> nodes = Examples::ReadExampleResults(
        folder + "/coaxial.mod", folder + "/coaxial.res");
    double sum = 0;
    int count = 0;
    for (const Examples::NodeResult& node : nodes) {
        const double r = std::hypot(node.x, node.y);
        if (r < 0.012 || r > 0.018) continue;
        sum += 2 * M_PI * r * Examples::kEps0 * std::hypot(node.field.x, node.field.y) /
               kCoaxialVoltage;
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

// Two command lines solving the same problem at once, as two users or two
// scripts may start them: with current results each refines the mesh once
// and solves again. Neither may read the other's files halfway (results of
// one mesh with the model of another): both succeed, print nothing, and the
// results left are whole and right. The second run is started at different
// moments of the first's work, from at once to after its solve.
TEST(SolveAndExit, TwoRunsOfOneProblemAtOnceBothSucceedWithRightResults) {
    TempDir dir;
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    // The test's own folder (private, as a runtime folder must be) is the
    // runs' home, registry and runtime folder.
    const std::string env = dir.Path().string();
    const std::string base = dir.File("base");
    test_support::CopyExample(*coaxial, base);
    ASSERT_EQ(WaitExit(StartCalvex({"-SolveAndExit", base + "/coaxial.pbm"}, env,
                                   dir.File("base.log"))),
              kExitSolved)
        << ReadText(dir.File("base.log"));
    const double analytic = 2 * M_PI * Examples::kEps0 / std::log(kCoaxialOuter / kCoaxialInner);
    for (int pair = 0; pair < 24; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        const std::string folder = dir.File("pair" + std::to_string(pair));
        std::filesystem::create_directories(folder);
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des", "coaxial.res"})
            std::filesystem::copy_file(base + "/" + name, folder + "/" + name);
        const std::string problem = folder + "/coaxial.pbm";
        const pid_t first = StartCalvex({"-SolveAndExit", problem}, env, folder + "/first.log");
        // The second starts anywhere from at once to well into the first's
        // refinement and solve: each pair meets the first at another step.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (pair % 8)));
        const pid_t second = StartCalvex({"-SolveAndExit", problem}, env, folder + "/second.log");
        const int firstExit = WaitExit(first);
        const int secondExit = WaitExit(second);
        const std::string firstLog = ReadText(folder + "/first.log");
        const std::string secondLog = ReadText(folder + "/second.log");
        EXPECT_EQ(firstExit, kExitSolved) << firstLog;
        EXPECT_EQ(secondExit, kExitSolved) << secondLog;
        // A run that waited longer than a second for the other says so,
        // and nothing else.
        EXPECT_EQ(WithoutWaitingLine(firstLog), "");
        EXPECT_EQ(WithoutWaitingLine(secondLog), "");
        double capacitance = 0;
        EXPECT_NO_THROW(capacitance = CoaxialCapacitance(folder));
        EXPECT_NEAR(capacitance, analytic, 0.01 * analytic);
        // Nothing either run wrote on its way is left in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.rfind("coaxial.", 0) == 0 || name.ends_with(".log")) << name;
        }
        if (HasFailure()) break;
    }
}

// Another local user who may read the user's problem folder (0755, as a
// home usually is) takes a lock on the folder and keeps it: the user's
// solve of their own problem there neither waits for them nor says it
// waits. The other user holds on until the solve has ended, so a solve
// that waited for them would never end (the bound only keeps a broken build
// from hanging the tests).
TEST(SolveAndExit, AnotherUsersLockOnTheProblemFolderDoesNotHoldTheSolveUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two local users needs the super-user";
    passwd other{}, user{};
    std::string otherName, userName;
    for (auto [name, entry, kept] :
         {std::tuple{"fuzzer2", &other, &otherName}, std::tuple{"fuzzvictim", &user, &userName}}) {
        const passwd* found = ::getpwnam(name);
        if (found == nullptr)
            GTEST_SKIP() << "needs the local users fuzzer2 (the other user) and fuzzvictim (the "
                            "user): useradd -m fuzzer2; useradd -m fuzzvictim";
        *entry = *found;
        *kept = found->pw_name;
        entry->pw_name = kept->data();
    }
    if (!UserMayRun(user, CALVORA_CALVEX))
        GTEST_SKIP() << userName << " may not run " << CALVORA_CALVEX
                     << ": a folder on the way is closed to other users (a build under the "
                        "super-user's home); build the tests where every user may read";
    TempDir dir;
    std::filesystem::permissions(dir.Path(), static_cast<std::filesystem::perms>(0755),
                                 std::filesystem::perm_options::replace);
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = dir.File("problem");
    test_support::CopyExample(*coaxial, folder);
    std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0755),
                                 std::filesystem::perm_options::replace);
    const std::string env = dir.File("env");
    std::filesystem::create_directory(env);
    std::filesystem::permissions(env, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    for (const std::string& path : {folder, env}) {
        ASSERT_EQ(::chown(path.c_str(), user.pw_uid, user.pw_gid), 0);
        for (const auto& entry : std::filesystem::directory_iterator(path))
            ASSERT_EQ(::chown(entry.path().c_str(), user.pw_uid, user.pw_gid), 0);
    }

    // The other user's hold, in a child of theirs: taken, then kept until
    // the test closes its end of `stop`.
    int ready[2], stop[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        char said = 'x';
        const int fd = ::setgroups(1, &other.pw_gid) == 0 && ::setgid(other.pw_gid) == 0 &&
                               ::setuid(other.pw_uid) == 0
                           ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) said = 'h';
        (void)!::write(ready[1], &said, 1);
        char byte;
        while (::read(stop[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(said, 'h') << "the other user holds a lock on the user's problem folder";

    const std::string log = dir.File("solve.log");
    const pid_t run =
        StartCalvex({"-SolveAndExit", folder + "/coaxial.pbm"}, env, log, {.as = &user});
    const int code = run > 0 ? WaitExitWithin(run, std::chrono::seconds(300)) : -1;
    ::close(stop[1]);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_NE(code, -2) << "the solve waited for the other user's lock on the folder";
    EXPECT_EQ(code, kExitSolved) << ReadText(log);
    EXPECT_EQ(ReadText(log), "");
    const double analytic = 2 * M_PI * Examples::kEps0 / std::log(kCoaxialOuter / kCoaxialInner);
    double capacitance = 0;
    EXPECT_NO_THROW(capacitance = CoaxialCapacitance(folder));
    EXPECT_NEAR(capacitance, analytic, 0.01 * analytic);
}

// Two runs of the user's own take turns. While one holds the problem's
// turn (the test takes it as another run of the user's does), a run of the
// same problem waits, says in words what it waits for, and does nothing
// else; once the turn is given up it solves, and its results are right.
// The same whether XDG_RUNTIME_DIR names the user's private folder or is
// not set (the runs then agree on a private folder of the user's through
// their configuration).
TEST(SolveAndExit, ARunWaitingForTheUsersOtherRunSaysSoAndThenSolves) {
    struct Row {
        const char* name;
        bool runtimeVariable;
    };
    const Row rows[] = {
        {"XDG_RUNTIME_DIR names the user's private folder", true},
        {"no XDG_RUNTIME_DIR", false},
    };
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const double analytic = 2 * M_PI * Examples::kEps0 / std::log(kCoaxialOuter / kCoaxialInner);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // The test's own private folder is the runs' home, registry and
        // runtime (or temporary) folder, and the test's own while it holds
        // the turn.
        const std::string env = dir.Path().string();
        const std::string config = env + "/config";
        const test_support::ScopedEnv runtime("XDG_RUNTIME_DIR",
                                              row.runtimeVariable ? env.c_str() : nullptr);
        const test_support::ScopedEnv configuration("XDG_CONFIG_HOME", config.c_str());
        const test_support::ScopedEnv temporary(
            "TMPDIR", row.runtimeVariable ? std::getenv("TMPDIR") : env.c_str());
        const std::string folder = dir.File("problem");
        test_support::CopyExample(*coaxial, folder);
        const std::string problem = folder + "/coaxial.pbm";
        std::optional<ProblemSolveTurn> otherRun;
        otherRun.emplace(problem);
        ASSERT_TRUE(otherRun->Held()) << otherRun->WhyNoTurn();

        const std::string log = dir.File("solve.log");
        const pid_t run = StartCalvex({"-SolveAndExit", problem}, env, log,
                                      {.runtimeVariable = row.runtimeVariable});
        ASSERT_GT(run, 0);
        // The words, waited for however long the run takes to start.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        bool said = false, ended = false;
        while (!said && !ended && std::chrono::steady_clock::now() < end) {
            said = ReadText(log).find(kWaitsForOtherRun) != std::string::npos;
            ended = !said && ::waitpid(run, nullptr, WNOHANG) == run;
            if (!said && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(said) << ReadText(log);
        ASSERT_FALSE(ended) << "the run ended while the user's other run held the problem: "
                            << ReadText(log);
        EXPECT_EQ(::waitpid(run, nullptr, WNOHANG), 0) << "the run waits for its turn";
        EXPECT_FALSE(std::filesystem::exists(folder + "/coaxial.res"))
            << "the run solved while the user's other run held the problem";

        otherRun.reset();
        EXPECT_EQ(WaitExitWithin(run, std::chrono::seconds(300)), kExitSolved) << ReadText(log);
        EXPECT_NE(ReadText(log).find(problem + ": " + kWaitsForOtherRun), std::string::npos)
            << ReadText(log);
        EXPECT_EQ(WithoutWaitingLine(ReadText(log)), "");
        double capacitance = 0;
        EXPECT_NO_THROW(capacitance = CoaxialCapacitance(folder));
        EXPECT_NEAR(capacitance, analytic, 0.01 * analytic);
    }
}

// A user without a private folder for runs of theirs to take turns in
// (no XDG_RUNTIME_DIR, and a configuration folder others may write, where
// no note of such a folder can be trusted) is told that this run did not
// wait for the others, why, and the run solves. No place others could
// make or hold is taken instead.
TEST(SolveAndExit, ARunWithoutAPrivateFolderToTakeTurnsInSaysSoAndSolves) {
    TempDir dir;
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string env = dir.Path().string();
    const std::string shared = env + "/config/calvora";
    std::filesystem::create_directories(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all,
                                 std::filesystem::perm_options::replace);
    const std::string folder = dir.File("problem");
    test_support::CopyExample(*coaxial, folder);
    const std::string problem = folder + "/coaxial.pbm";
    const std::string log = dir.File("solve.log");
    const pid_t run = StartCalvex({"-SolveAndExit", problem}, env, log, {.runtimeVariable = false});
    ASSERT_GT(run, 0);
    EXPECT_EQ(WaitExitWithin(run, std::chrono::seconds(300)), kExitSolved) << ReadText(log);
    EXPECT_EQ(ReadText(log),
              "Calvex: " + problem +
                  ": solved without waiting for other runs of yours that solve it: " + shared +
                  " is open to other users\n");
    const double analytic = 2 * M_PI * Examples::kEps0 / std::log(kCoaxialOuter / kCoaxialInner);
    double capacitance = 0;
    EXPECT_NO_THROW(capacitance = CoaxialCapacitance(folder));
    EXPECT_NEAR(capacitance, analytic, 0.01 * analytic);
}

}  // namespace
