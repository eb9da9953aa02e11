// Problems that name what a solve must not follow: a model or data name
// that is a FIFO or a device (refused in words, never waited on), and a
// results name that is a link to another file (replaced by the results,
// never written through), solved by the application's solve-and-exit
// start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/calvora_app.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "tests/app/calvex_runs.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::RunCalvex;
using test_support::TempDir;

const std::string kCoaxialExample = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

std::string ReadRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The coaxial example in `folder`; its problem then names `model` and
// `data` (empty: the example's own) as they are given.
fs::path PlaceCoaxial(const fs::path& folder, const std::string& model = {},
                      const std::string& data = {}) {
    fs::create_directories(folder);
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        fs::copy_file(kCoaxialExample + "/" + name, folder / name);
    const fs::path problemPath = folder / "coaxial.pbm";
    if (model.empty() && data.empty()) return problemPath;
    CProblemDoc problem;
    problem.MakeScratch();
    {
        CFile in(problemPath.string(), CFile::modeRead);
        problem.ReadProblemFile(in, problemPath.string());
    }
    if (!model.empty()) problem.m_szFile[kSlotModel].Assign(model);
    if (!data.empty()) problem.m_szFile[kSlotData1].Assign(data);
    CFile out(problemPath.string(), CFile::modeCreate | CFile::modeWrite);
    problem.WriteProblemFile(out, problemPath.string());
    out.Close();
    return problemPath;
}

// Runs Calvex's start over `args`. Should it still run after `deadline`,
// every FIFO in `fifos` is opened for writing and closed again, again and
// again until the run ends: a reader waiting on one then sees its end, so
// a run that waits on a FIFO fails the test instead of hanging it.
// Answers the exit code; `waited` tells whether that was needed.
int RunWithoutWaitingOnFifos(const std::vector<std::string>& args, std::string* err,
                             const std::vector<std::string>& fifos, bool* waited) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::atomic<bool> poked{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (changed.wait_for(hold, std::chrono::seconds(30), [&] { return done; })) return;
        while (!done) {
            for (const std::string& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    poked = true;
                    ::close(fd);
                }
            }
            changed.wait_for(hold, std::chrono::milliseconds(50), [&] { return done; });
        }
    });
    const int code = RunCalvex(args, err);
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    *waited = poked;
    return code;
}

TEST(HostileProblemFiles, WhatIsNotARegularFileIsRefusedInWordsAndNeverWaitedOn) {
    struct Row {
        const char* name;
        std::function<std::string(const fs::path& folder)> place;  // answers the named file
        bool model;                                                // else the data
        const char* kind;
        // The folder holds results of the problem that are current but for
        // the file named (the check of the results' state meets it first);
        // else results that cannot be read.
        bool currentResults = false;
        // The refusal's first words, before the file and what it is.
        const char* says = "";
    };
    const auto fifo = [](const char* name) {
        return [name](const fs::path& folder) {
            const fs::path path = folder / name;
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            return path.string();
        };
    };
    const Row rows[] = {
        {"the model a FIFO", fifo("fifo.mod"), true, "a named pipe (FIFO)"},
        {"the data a FIFO", fifo("fifo.des"), false, "a named pipe (FIFO)"},
        {"the model a link to a FIFO",
         [](const fs::path& folder) {
             EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
             fs::create_symlink(folder / "fifo", folder / "link.mod");
             return (folder / "link.mod").string();
         },
         true, "a named pipe (FIFO)"},
        {"the data a device", [](const fs::path&) { return std::string("/dev/zero"); }, false,
         "a character device"},
        {"the model a FIFO beside current results", fifo("fifo.mod"), true, "a named pipe (FIFO)",
         true, "The model file cannot be read: "},
        {"the data a FIFO beside current results", fifo("fifo.des"), false,
         "a named pipe (FIFO)", true, "A data file of the problem cannot be read: "},
        {"the model a folder beside current results",
         [](const fs::path& folder) {
             fs::create_directories(folder / "folder.mod");
             return (folder / "folder.mod").string();
         },
         true, "a folder", true, "The model file cannot be read: "},
    };
    // Results of the example, solved as it ships.
    TempDir solved;
    const fs::path solvedProblem = PlaceCoaxial(solved.Path() / "coaxial");
    ASSERT_EQ(RunCalvex({"-SolveAndExit", solvedProblem.string()}), kExitSolved);
    const std::string currentResults = ReadRaw(solved.Path() / "coaxial" / "coaxial.res");
    ASSERT_GT(currentResults.size(), 1000u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path folder = dir.Path() / "coaxial";
        fs::create_directories(folder);
        const std::string named = row.place(folder);
        const fs::path problem =
            PlaceCoaxial(folder, row.model ? named : std::string(), row.model ? std::string() : named);
        const std::string oldResults = row.currentResults ? currentResults : "old results";
        std::ofstream(folder / "coaxial.res", std::ios::binary) << oldResults;
        std::vector<std::string> fifos;
        for (const auto& entry : fs::directory_iterator(folder))
            if (fs::is_fifo(entry.status())) fifos.push_back(entry.path().string());

        std::string err;
        bool waited = false;
        int code = -1;
        const std::string printed = test_support::StandardErrorOf([&] {
            code =
                RunWithoutWaitingOnFifos({"-SolveAndExit", problem.string()}, &err, fifos, &waited);
        });
        EXPECT_EQ(code, kExitSolveFailed) << err;
        EXPECT_FALSE(waited) << "the solve waited on a FIFO";
        const std::string refusal =
            std::string(row.says) + named + " is " + row.kind + ", not a regular file";
        EXPECT_NE(err.find(refusal), std::string::npos) << err;
        // Said once, on the run's own line: nothing else the process
        // prints says it again.
        EXPECT_EQ(err.find(refusal), err.rfind(refusal)) << err;
        const std::string what = named + " is " + row.kind;
        EXPECT_EQ(printed.find(what), std::string::npos) << printed;
        EXPECT_EQ(ReadRaw(folder / "coaxial.res"), oldResults);
    }
}

// The circuit a problem names, a FIFO in the circuit file's place.
TEST(HostileProblemFiles, ACircuitThatIsAFifoIsRefusedInWords) {
    TempDir dir;
    const fs::path folder = dir.Path() / "coil_circuit";
    fs::create_directories(folder);
    const std::string example = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coil_circuit";
    for (const char* name : {"coil_circuit.pbm", "coil_circuit.mod", "coil_circuit.dms"})
        fs::copy_file(example + "/" + name, folder / name);
    const fs::path circuit = folder / "coil_circuit.kcr";
    ASSERT_EQ(::mkfifo(circuit.c_str(), 0600), 0);
    std::string err;
    bool waited = false;
    EXPECT_EQ(RunWithoutWaitingOnFifos({"-SolveAndExit", (folder / "coil_circuit.pbm").string()},
                                       &err, {circuit.string()}, &waited),
              kExitSolveFailed)
        << err;
    EXPECT_FALSE(waited) << "the solve waited on a FIFO";
    EXPECT_NE(err.find(circuit.string() + " is a named pipe (FIFO), not a regular file"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(folder / "coil_circuit.res"));
}

// Someone else's folder holds a problem whose results name is a link to a
// file of the user's: the solve puts its results in the link's place and
// leaves the user's file as it was, bytes and mode.
TEST(HostileProblemFiles, AResultsNameThatIsALinkIsReplacedNeverWrittenThrough) {
    TempDir dir;
    const fs::path victim = dir.Path() / "victim_file.txt";
    std::ofstream(victim) << "victim's own file\n";
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    const fs::path folder = dir.Path() / "theirs";
    const fs::path problem = PlaceCoaxial(folder);
    fs::create_symlink(victim, folder / "coaxial.res");

    std::string err;
    ASSERT_EQ(RunCalvex({"-SolveAndExit", problem.string()}, &err), kExitSolved) << err;
    EXPECT_EQ(ReadRaw(victim), "victim's own file\n");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::is_symlink(folder / "coaxial.res"));
    EXPECT_TRUE(fs::is_regular_file(folder / "coaxial.res"));
    EXPECT_GT(fs::file_size(folder / "coaxial.res"), 1000u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(folder / "coaxial.res").permissions() &
                                    fs::perms::all),
              0666u & ~static_cast<unsigned>(mask));
    // Nothing the solve wrote on its way is left in the folder.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "coaxial.pbm" || name == "coaxial.mod" || name == "coaxial.des" ||
                    name == "coaxial.res")
            << name;
    }
}

}  // namespace
