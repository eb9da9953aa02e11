// Whole-job benchmark: what a user runs, each step as a fresh process, at
// about 100k and 1M mesh nodes of the coaxial example, and the AC slab
// (ac_slab) at about 1M.
//
// BM_JobPrepare: `calvora_job_prepare <folder> <nodes> <example>`
// (job_prepare.cpp): start-up, drawing, meshing, saving the model, data and
// problem files, and exit. BM_JobSolve: `Calvex -SolveAndExit
// <folder>/<example>.pbm`, the real program on one thread
// (CALVORA_THREADS=1): start-up, open, solve, post-solve stage, results
// file, close and exit. BM_JobThreads: in every repetition the same solve
// once on one thread and at once after it on kThreads threads, so that the
// two figures of one ratio share the machine's load. Before each solve the
// results file is removed; the problem files of the size are those the last
// prepare run wrote (written by an untimed prepare first when missing), so
// they are in the page cache, as right after a user saved them.
//
// Each repetition (default 5; --benchmark_repetitions=N) starts the program
// once, through posix_spawn, and is timed by hand: `real_time` is the wall
// time from just before the start to just after the process is reaped (its
// start-up, loading and exit included). The other figures are the kernel's
// accounting of the finished process (wait4): `peak_MB` its peak resident
// memory (ru_maxrss), `cpu_s` its user plus system seconds, `sys_share` its
// system seconds over them, `faults` its minor page faults. A solve also
// reports its stages' own wall times (`solver_s`, `post_s`), which the
// solver and the post-solve stage append to the file named by
// CALVORA_SOLVE_TIMES; BM_JobThreads reports them per thread count and
// their ratios (`solver_x`: the solver's one-thread time over its
// kThreads-thread time; `stages_x`: solver and post-solve stage together;
// `process_x`: the whole process). The prepare runs also report the seconds
// of their steps as measured inside the process (`draw_s`, `mesh_s`,
// `save_s`). Every case reports min, median and max over its repetitions;
// a summary table of the medians and spreads is printed at the end, with
// the load average before and after and the driver's own peak resident
// memory: the kernel counts that of a process that starts a program into
// the program's peak, so no peak can read below it.
//
// The programs inherit the driver's processor affinity: run it under
// `taskset -c <cpu>` to time all on one core. The problem files go to a
// temporary folder removed at exit; with CALVORA_BENCH_DIR set they are kept
// there. CALVORA_REGISTRY_ROOT, unless set, points into that folder, so the
// programs do not touch the user's settings.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

extern char** environ;

#ifndef CALVORA_JOB_PREPARE
#error "CALVORA_JOB_PREPARE names the calvora_job_prepare program"
#endif
#ifndef CALVORA_CALVEX
#error "CALVORA_CALVEX names the Calvex program"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRepetitions = 5;
// The thread count that BM_JobThreads compares with one thread.
constexpr int kThreads = 8;

// The figures of one finished process.
struct ProcessRun {
    double wallSeconds = 0;  // start to reaped, steady clock
    double cpuSeconds = 0;   // user + system, from wait4
    double systemSeconds = 0;
    double peakMB = 0;    // ru_maxrss
    double faults = 0;    // minor page faults
    bool ok = false;      // started and exited with status 0
    std::string out;      // its standard output
    std::string failure;  // why not ok
};

std::string Tail(const std::string& path, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() <= bytes ? all : all.substr(all.size() - bytes);
}

// Starts `args` (args[0] a path) with standard input from /dev/null,
// standard output read back through a pipe and standard error appended to
// `log`, and waits for it.
ProcessRun RunProcess(const std::vector<std::string>& args, const std::string& log) {
    ProcessRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.failure = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        run.failure = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();

    run.wallSeconds = std::chrono::duration<double>(end - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) +
                        1e-6 * static_cast<double>(usage.ru_stime.tv_usec);
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
    run.faults = static_cast<double>(usage.ru_minflt);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = true;
    } else {
        run.failure =
            args[0] + (WIFEXITED(status) ? " exited with " + std::to_string(WEXITSTATUS(status))
                                         : " ended by signal " + std::to_string(WTERMSIG(status)));
        run.failure += "; its errors: " + Tail(log, 2000);
    }
    return run;
}

// The folder the jobs write to.
class JobFolder {
  public:
    JobFolder() {
        if (const char* keep = std::getenv("CALVORA_BENCH_DIR"); keep != nullptr && *keep) {
            m_path = fs::absolute(keep).string();
            m_keep = true;
        } else {
            m_path = BenchProcess::MakeTempFolder("calvora_job_bench_");
        }
        fs::create_directories(m_path + "/registry");
        ::setenv("CALVORA_REGISTRY_ROOT", (m_path + "/registry").c_str(), 0);
    }
    ~JobFolder() {
        std::error_code ec;
        if (!m_keep) fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    bool m_keep = false;
};

JobFolder& Folder() {
    static JobFolder folder;
    return folder;
}

// One case: an example at a size.
struct Case {
    const char* example;  // "coaxial" or "ac_slab"
    int64_t nodes;
};

std::string SizeName(int64_t nodes) { return nodes >= 1000000 ? "1M" : "100k"; }
std::string CaseKey(const Case& c) { return std::string(c.example) + " " + SizeName(c.nodes); }
std::string CaseFolder(const Case& c) {
    return Folder().Path() + "/" + c.example + std::to_string(c.nodes);
}
std::string ProblemPath(const Case& c) { return CaseFolder(c) + "/" + c.example + ".pbm"; }
std::string ResultsPath(const Case& c) { return CaseFolder(c) + "/" + c.example + ".res"; }
std::string LogPath(const Case& c) {
    return Folder().Path() + "/job_" + c.example + std::to_string(c.nodes) + ".log";
}
std::string TimesPath() { return Folder().Path() + "/stage_times.txt"; }

// One value of the prepare program's line ("nodes 1234 draw_s 0.01 ..."),
// or NaN.
double Field(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        double value = NAN;
        if (!(in >> value)) break;
        if (word == key) return value;
    }
    return NAN;
}

// The mesh nodes of the problem files each case's last prepare run wrote.
std::map<std::string, double>& PreparedNodes() {
    static std::map<std::string, double> nodes;
    return nodes;
}

ProcessRun Prepare(const Case& c) {
    ProcessRun run = RunProcess(
        {CALVORA_JOB_PREPARE, CaseFolder(c), std::to_string(c.nodes), c.example}, LogPath(c));
    if (run.ok) PreparedNodes()[CaseKey(c)] = Field(run.out, "nodes");
    return run;
}

// Every run of each summary row, for the summary table.
struct CaseRuns {
    std::vector<double> wall, peak;
    double nodes = 0;
};
std::map<std::string, CaseRuns>& Summary() {
    static std::map<std::string, CaseRuns> runs;
    return runs;
}
// Further figures of the summary: name -> every value.
std::map<std::string, std::vector<double>>& Figures() {
    static std::map<std::string, std::vector<double>> figures;
    return figures;
}

void Report(benchmark::State& state, const ProcessRun& run, const std::string& name, double nodes) {
    state.SetIterationTime(run.wallSeconds);
    state.counters["peak_MB"] = run.peakMB;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["sys_share"] = run.cpuSeconds > 0 ? run.systemSeconds / run.cpuSeconds : 0;
    state.counters["faults"] = run.faults;
    state.counters["nodes"] = nodes;
    CaseRuns& c = Summary()[name];
    c.wall.push_back(run.wallSeconds);
    c.peak.push_back(run.peakMB);
    c.nodes = nodes;
}

// Makes sure the case's problem files exist; false (with the state skipped)
// when they cannot be written.
bool EnsurePrepared(benchmark::State& state, const Case& c) {
    if (PreparedNodes().count(CaseKey(c)) && fs::exists(ProblemPath(c))) return true;
    const ProcessRun run = Prepare(c);
    if (!run.ok) state.SkipWithError(run.failure.c_str());
    return run.ok;
}

// The stage times of one solve.
struct StageSeconds {
    double solver = NAN;
    double post = NAN;
};

// One solve of the case with `threads` threads: the process's figures and
// the stages' own times. A failure or an incomplete results file is in the
// run's `failure` with `ok` false.
ProcessRun Solve(const Case& c, int threads, StageSeconds& stages) {
    std::error_code ec;
    fs::remove(ResultsPath(c), ec);
    fs::remove(TimesPath(), ec);
    ::setenv("CALVORA_THREADS", std::to_string(threads).c_str(), 1);
    ::setenv("CALVORA_SOLVE_TIMES", TimesPath().c_str(), 1);
    ProcessRun run = RunProcess({CALVORA_CALVEX, "-SolveAndExit", ProblemPath(c)}, LogPath(c));
    ::unsetenv("CALVORA_THREADS");
    ::unsetenv("CALVORA_SOLVE_TIMES");
    if (!run.ok) return run;
    // A final results file holds at least a value and a field vector (three
    // 32-bit floats) per node after its header.
    const auto size = fs::file_size(ResultsPath(c), ec);
    if (ec || static_cast<double>(size) < 12.0 * PreparedNodes()[CaseKey(c)]) {
        run.ok = false;
        run.failure = "the solve left no complete results file";
        return run;
    }
    std::ifstream in(TimesPath());
    std::string stage;
    double seconds = 0;
    std::string rest;
    while (in >> stage >> seconds && std::getline(in, rest)) {
        if (stage == "solver") stages.solver = seconds;
        if (stage == "post") stages.post = seconds;
    }
    if (!std::isfinite(stages.solver) || !std::isfinite(stages.post)) {
        run.ok = false;
        run.failure = "the solve wrote no stage times";
    }
    return run;
}

const Case kCases[] = {{"coaxial", 100000}, {"coaxial", 1000000}, {"ac_slab", 1000000}};

void BM_JobPrepare(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    for (auto _ : state) {
        const ProcessRun run = Prepare(c);
        if (!run.ok) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        Report(state, run, "prepare " + CaseKey(c), Field(run.out, "nodes"));
        state.counters["draw_s"] = Field(run.out, "draw_s");
        state.counters["mesh_s"] = Field(run.out, "mesh_s");
        state.counters["save_s"] = Field(run.out, "save_s");
    }
}

void BM_JobSolve(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    if (!EnsurePrepared(state, c)) return;
    for (auto _ : state) {
        StageSeconds stages;
        const ProcessRun run = Solve(c, 1, stages);
        if (!run.ok) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        Report(state, run, "solve " + CaseKey(c), PreparedNodes()[CaseKey(c)]);
        state.counters["solver_s"] = stages.solver;
        state.counters["post_s"] = stages.post;
        Figures()["solve " + CaseKey(c) + " sys share"].push_back(
            run.cpuSeconds > 0 ? run.systemSeconds / run.cpuSeconds : 0);
    }
}

void BM_JobThreads(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    if (!EnsurePrepared(state, c)) return;
    const std::string key = CaseKey(c);
    for (auto _ : state) {
        StageSeconds one, many;
        const ProcessRun alone = Solve(c, 1, one);
        const ProcessRun threaded = alone.ok ? Solve(c, kThreads, many) : alone;
        if (!alone.ok || !threaded.ok) {
            state.SkipWithError((alone.ok ? threaded : alone).failure.c_str());
            return;
        }
        Report(state, threaded, "threads " + key, PreparedNodes()[key]);
        const double solverX = one.solver / many.solver;
        const double stagesX = (one.solver + one.post) / (many.solver + many.post);
        const double processX = alone.wallSeconds / threaded.wallSeconds;
        state.counters["solver_s_1"] = one.solver;
        state.counters["solver_s_n"] = many.solver;
        state.counters["post_s_1"] = one.post;
        state.counters["post_s_n"] = many.post;
        state.counters["solver_x"] = solverX;
        state.counters["stages_x"] = stagesX;
        state.counters["process_x"] = processX;
        state.counters["sys_share_1"] =
            alone.cpuSeconds > 0 ? alone.systemSeconds / alone.cpuSeconds : 0;
        Figures()[key + " solver s, 1 thread"].push_back(one.solver);
        Figures()[key + " solver s, " + std::to_string(kThreads) + " threads"].push_back(
            many.solver);
        Figures()[key + " post s, 1 thread"].push_back(one.post);
        Figures()[key + " post s, " + std::to_string(kThreads) + " threads"].push_back(many.post);
        Figures()[key + " solver x"].push_back(solverX);
        Figures()[key + " solver+post x"].push_back(stagesX);
        Figures()[key + " process x"].push_back(processX);
    }
}

double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Register(const char* name, void (*run)(benchmark::State&), int64_t caseIndex) {
    benchmark::RegisterBenchmark((std::string(name) + "/" + CaseKey(kCases[caseIndex])).c_str(),
                                 run)
        ->Arg(caseIndex)
        ->ArgName("case")
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max);
}

double PeakResidentMB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

std::string AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return "?";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (!list.empty()) list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

void PrintSummary(const std::string& loadBefore) {
    if (Summary().empty()) return;
    std::printf("\nWhole job, fresh processes, on cpus %s (load average %s before, %s after)\n",
                AllowedCpus().c_str(), loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-22s %9s %5s  %-26s  %-26s\n", "process", "nodes", "runs",
                "wall s: median (min-max)", "peak MB: median (min-max)");
    char wall[64], peak[64];
    for (const auto& [name, c] : Summary()) {
        std::snprintf(wall, sizeof wall, "%.3f (%.3f-%.3f)", Median(c.wall), Min(c.wall),
                      Max(c.wall));
        std::snprintf(peak, sizeof peak, "%.0f (%.0f-%.0f)", Median(c.peak), Min(c.peak),
                      Max(c.peak));
        std::printf("%-22s %9.0f %5zu  %-26s  %-26s\n", name.c_str(), c.nodes, c.wall.size(), wall,
                    peak);
    }
    for (const Case& c : kCases) {
        const auto prepare = Summary().find("prepare " + CaseKey(c));
        const auto solve = Summary().find("solve " + CaseKey(c));
        if (prepare == Summary().end() || solve == Summary().end()) continue;
        std::printf("%-22s %9s %5s  %-26.3f\n", ("job " + CaseKey(c)).c_str(), "", "",
                    Median(prepare->second.wall) + Median(solve->second.wall));
    }
    std::printf(
        "(job: prepare + solve on one thread, the sum of the medians; peaks cannot read "
        "below the driver's own %.0f MB)\n",
        PeakResidentMB());
    if (!Figures().empty()) std::printf("\n%-40s %5s  %s\n", "figure", "runs", "median (min-max)");
    for (const auto& [name, values] : Figures()) {
        std::printf("%-40s %5zu  %.3f (%.3f-%.3f)\n", name.c_str(), values.size(), Median(values),
                    Min(values), Max(values));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Five starts of each program unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions);
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
        })) {
        args.insert(args.begin() + 1, repetitions.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    for (int64_t c = 0; c < static_cast<int64_t>(std::size(kCases)); ++c) {
        Register("BM_JobPrepare", BM_JobPrepare, c);
        Register("BM_JobSolve", BM_JobSolve, c);
        if (kCases[c].nodes >= 1000000) Register("BM_JobThreads", BM_JobThreads, c);
    }
    const std::string loadBefore = LoadAverage();
    benchmark::AddCustomContext("cpus_allowed", AllowedCpus());
    benchmark::AddCustomContext("load_average", loadBefore);
    Folder();
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary(loadBefore);
    benchmark::Shutdown();
    return 0;
}
