// Whole-job benchmark: what a user runs, each step as a fresh process, at
// about 100k and 1M mesh nodes of the coaxial example.
//
// BM_JobPrepare: `calvora_job_prepare <folder> <nodes>` (job_prepare.cpp):
// start-up, drawing, meshing, saving the model, data and problem files, and
// exit. BM_JobSolve: `Calvex -SolveAndExit <folder>/coaxial.pbm`, the real
// program: start-up, open, solve, post-solve stage, results file, close and
// exit. Before each solve the results file is removed; the problem files of
// the size are those the last prepare run wrote (written by an untimed
// prepare first when missing), so they are in the page cache, as right after
// a user saved them.
//
// Each repetition (default 5; --benchmark_repetitions=N) starts the program
// once, through posix_spawn, and is timed by hand: `real_time` is the wall
// time from just before the start to just after the process is reaped (its
// start-up, loading and exit included). The other figures are the kernel's
// accounting of the finished process (wait4): `peak_MB` its peak resident
// memory (ru_maxrss), `cpu_s` its user plus system seconds, `faults` its
// minor page faults. The prepare runs also report the seconds of their steps
// as measured inside the process (`draw_s`, `mesh_s`, `save_s`). Every case
// reports min, median and max over its repetitions; a summary table of the
// medians and spreads is printed at the end, with the driver's own peak
// resident memory: the kernel counts that of a process that starts a
// program into the program's peak, so no peak can read below it.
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
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// The figures of one finished process.
struct ProcessRun {
    double wallSeconds = 0;  // start to reaped, steady clock
    double cpuSeconds = 0;   // user + system, from wait4
    double peakMB = 0;       // ru_maxrss
    double faults = 0;       // minor page faults
    bool ok = false;         // started and exited with status 0
    std::string out;         // its standard output
    std::string failure;     // why not ok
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
            m_path =
                (fs::temp_directory_path() / ("calvora_job_bench_" + std::to_string(::getpid())))
                    .string();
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

std::string CaseFolder(int64_t nodes) { return Folder().Path() + "/coax" + std::to_string(nodes); }
std::string ProblemPath(int64_t nodes) { return CaseFolder(nodes) + "/coaxial.pbm"; }
std::string ResultsPath(int64_t nodes) { return CaseFolder(nodes) + "/coaxial.res"; }
std::string LogPath(int64_t nodes) {
    return Folder().Path() + "/job" + std::to_string(nodes) + ".log";
}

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

// The mesh nodes of the problem files each size's last prepare run wrote.
std::map<int64_t, double>& PreparedNodes() {
    static std::map<int64_t, double> nodes;
    return nodes;
}

ProcessRun Prepare(int64_t nodes) {
    ProcessRun run =
        RunProcess({CALVORA_JOB_PREPARE, CaseFolder(nodes), std::to_string(nodes)}, LogPath(nodes));
    if (run.ok) PreparedNodes()[nodes] = Field(run.out, "nodes");
    return run;
}

// Every run of each case, for the summary table.
struct CaseRuns {
    std::vector<double> wall, peak;
    double nodes = 0;
};
std::map<std::string, CaseRuns>& Summary() {
    static std::map<std::string, CaseRuns> runs;
    return runs;
}
std::string CaseName(const char* step, int64_t nodes) {
    return std::string(step) + (nodes >= 1000000 ? " 1M" : " 100k");
}

void Report(benchmark::State& state, const ProcessRun& run, const std::string& name, double nodes) {
    state.SetIterationTime(run.wallSeconds);
    state.counters["peak_MB"] = run.peakMB;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["faults"] = run.faults;
    state.counters["nodes"] = nodes;
    CaseRuns& c = Summary()[name];
    c.wall.push_back(run.wallSeconds);
    c.peak.push_back(run.peakMB);
    c.nodes = nodes;
}

void BM_JobPrepare(benchmark::State& state) {
    const int64_t target = state.range(0);
    for (auto _ : state) {
        const ProcessRun run = Prepare(target);
        if (!run.ok) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        Report(state, run, CaseName("prepare", target), Field(run.out, "nodes"));
        state.counters["draw_s"] = Field(run.out, "draw_s");
        state.counters["mesh_s"] = Field(run.out, "mesh_s");
        state.counters["save_s"] = Field(run.out, "save_s");
    }
}

void BM_JobSolve(benchmark::State& state) {
    const int64_t target = state.range(0);
    if (!PreparedNodes().count(target) || !fs::exists(ProblemPath(target))) {
        const ProcessRun run = Prepare(target);
        if (!run.ok) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
    }
    const double nodes = PreparedNodes()[target];
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(ResultsPath(target), ec);
        const ProcessRun run =
            RunProcess({CALVORA_CALVEX, "-SolveAndExit", ProblemPath(target)}, LogPath(target));
        if (!run.ok) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        // A final results file holds a value and a field vector (three
        // 32-bit floats) per node after its header.
        const auto size = fs::file_size(ResultsPath(target), ec);
        if (ec || static_cast<double>(size) < 12.0 * nodes) {
            state.SkipWithError("the solve left no complete results file");
            return;
        }
        Report(state, run, CaseName("solve", target), nodes);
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

void Register(const char* name, void (*run)(benchmark::State&), int64_t nodes) {
    benchmark::RegisterBenchmark(name, run)
        ->Arg(nodes)
        ->ArgName("nodes")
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
    std::printf("%-12s %9s %5s  %-26s  %-26s\n", "process", "nodes", "runs",
                "wall s: median (min-max)", "peak MB: median (min-max)");
    char wall[64], peak[64];
    for (const char* size : {" 100k", " 1M"}) {
        double total = 0;
        bool any = false;
        for (const char* step : {"prepare", "solve"}) {
            const auto it = Summary().find(std::string(step) + size);
            if (it == Summary().end()) continue;
            const CaseRuns& c = it->second;
            std::snprintf(wall, sizeof wall, "%.3f (%.3f-%.3f)", Median(c.wall), Min(c.wall),
                          Max(c.wall));
            std::snprintf(peak, sizeof peak, "%.0f (%.0f-%.0f)", Median(c.peak), Min(c.peak),
                          Max(c.peak));
            std::printf("%-12s %9.0f %5zu  %-26s  %-26s\n", it->first.c_str(), c.nodes,
                        c.wall.size(), wall, peak);
            total += Median(c.wall);
            any = true;
        }
        if (any)
            std::printf("%-12s %9s %5s  %-26.3f\n", (std::string("job") + size).c_str(), "", "",
                        total);
    }
    std::printf("(job: the sum of the medians; peaks cannot read below the driver's own %.0f MB)\n",
                PeakResidentMB());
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

    for (const int64_t nodes : {100000, 1000000}) {
        Register("BM_JobPrepare", BM_JobPrepare, nodes);
        Register("BM_JobSolve", BM_JobSolve, nodes);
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
