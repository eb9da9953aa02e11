// The damaged-file property over the shipped examples: every example's
// model, data and problem file, its circuit file when it has one (and, for
// a linked example, its source's files and the source's results the
// example imports) gets single bytes flipped and the file cut short, each
// file --flips and --cuts times, one damage at a time, and the example is
// solved by the real program (Calvex -SolveAndExit) and checked by the
// example checker. Each damaged solve must either fail (a non-zero exit) or
// give an answer the checker accepts, in a bounded time. A solve that exits
// 0 with an answer the checker refuses is a wrong answer, unless the damaged file is one the
// program itself could have written (read and written again it gives its
// own bytes): then the damage made another valid problem, which no reader
// can tell from the one meant, and it is counted apart.
//
//   calvora_damaged_files --calvex PATH --checker PATH --examples DIR
//       --work DIR [--flips 50] [--cuts 10] [--seconds 600] [--jobs 4]
//       [--seed 1] [example...]
//
// Damages are drawn from a generator seeded with --seed, so a run can be
// repeated; every wrong answer is listed with its file, offset and byte.
// The run stops starting new solves after --seconds; the solves run in a
// drawn order, so a run stopped early samples every file alike. Exit
// status: 0 when no damaged solve exited 0 with a wrong answer, 1 when one
// did, 2 for bad arguments or a set-up that failed.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "examples/example_set.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A damaged solve that has had this many seconds of its own is a hang (an
// example solves in a few seconds). Its own time is the wall time less what
// it spent waiting for a processor: the runner runs at low priority on a
// machine that others share, where a solve of four seconds can wait
// minutes for a processor without being any nearer to a hang. Time asleep
// (a solve blocked on a lock or a pipe) counts, so a solve that waits for
// ever is still ended.
constexpr int kSolveLimit = 120;
// However long it waited for a processor, a solve is ended after this many
// seconds of wall time.
constexpr int kWallLimit = 20 * kSolveLimit;

struct Options {
    std::string calvex;
    std::string checker;
    std::string examples;
    std::string work;
    int flips = 50;
    int cuts = 10;
    int seconds = 600;
    int jobs = 4;
    unsigned seed = 1;
    std::vector<std::string> names;
};

// One file an example's solve reads, with what kind of data file it is.
struct Target {
    std::string name;  // file name in the example's folder
    int dataKind = 0;  // the problem kind of a data file
    bool results = false;
};

// One damaged solve.
struct Case {
    const Examples::Example* example = nullptr;
    Target target;
    bool cut = false;
    std::size_t offset = 0;
    std::uint8_t mask = 0;
};

enum class Outcome { Refused, Correct, OtherProblem, Wrong, Hung, SetUpFailed };

struct Result {
    Case c;
    Outcome outcome = Outcome::SetUpFailed;
    std::string detail;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Tail(const std::string& path, std::size_t lines) {
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::string out;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        out += "    " + all[i] + "\n";
    return out;
}

// Nanoseconds that thread `task` of process `pid` has waited on a run
// queue (the second field of its schedstat), or -1 when it cannot be read
// (the thread is gone, or the kernel keeps no such count).
std::int64_t RunQueueWait(pid_t pid, const std::string& task) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + task + "/schedstat");
    long long running = 0;
    long long waiting = -1;
    if (!(in >> running >> waiting)) return -1;
    return waiting;
}

// What a child waited for a processor, as far as it can be told: the
// longest wait of any one of its threads (threads waiting at the same
// time are counted once, so this never exceeds the real wait). Threads that
// ended keep the wait last seen of them.
class ProcessorWait {
  public:
    explicit ProcessorWait(pid_t pid) : m_pid(pid) {}

    // Reads the threads' counts again; the longest wait in seconds.
    double Seconds() {
        std::error_code ec;
        const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
        for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string task = it->path().filename().string();
            const std::int64_t wait = RunQueueWait(m_pid, task);
            if (wait >= 0) m_waits[task] = wait;
        }
        std::int64_t longest = 0;
        for (const auto& [task, wait] : m_waits) longest = std::max(longest, wait);
        return static_cast<double>(longest) * 1e-9;
    }

  private:
    pid_t m_pid;
    std::map<std::string, std::int64_t> m_waits;
};

// How a run ended.
struct RunEnd {
    int status = -1;     // the exit status; -1 when ended by the runner or not started
    double wall = 0;     // seconds from start to end
    double waited = 0;   // of them, seconds spent waiting for a processor
    bool ended = false;  // ended by the runner
};

// Runs a program with its output in `log`; ends it once it has had `limit`
// seconds of its own (wall time less its wait for a processor) or `wall`
// seconds of wall time.
RunEnd Run(const std::vector<std::string>& args, const std::string& log, const std::string& folder,
           int limit, int wall) {
    RunEnd end;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return end;
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::setenv("CALVORA_REGISTRY_ROOT", (folder + "/registry").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProcessorWait wait(pid);
    const auto seconds = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (int poll = 0;; ++poll) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            end.wall = seconds();
            end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return end;
        }
        end.wall = seconds();
        // The wait is read only when the wall time could be over the limit,
        // and every second after: the threads' counts cost a few files.
        if (end.wall > limit && (poll % 50 == 0 || end.wall > wall)) {
            end.waited = std::max(end.waited, wait.Seconds());
            if (end.wall - end.waited > limit || end.wall > wall) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                end.ended = true;
                return end;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Whole seconds, for the report.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", seconds);
    return text;
}

// The files of an example the runner damages: its model, data and problem
// file, its source's problem and data file, and the source's results.
std::vector<Target> TargetsOf(const Examples::Example& e) {
    std::vector<Target> targets = {
        {std::string(e.name) + ".mod", 0, false},
        {std::string(e.name) + Examples::DataExtension(e.kind), e.kind, false},
        {std::string(e.name) + ".pbm", 0, false}};
    // The circuit file of an example with a circuit.
    if (e.HasCircuit()) targets.push_back({std::string(e.name) + ".kcr", 0, false});
    if (e.source) {
        const std::string source = e.source->name;
        targets.push_back({source + ".pbm", 0, false});
        targets.push_back(
            {source + Examples::DataExtension(e.source->kind), e.source->kind, false});
        targets.push_back({source + ".res", 0, true});
    }
    return targets;
}

class Runner {
  public:
    explicit Runner(Options options) : o(std::move(options)) {}

    int Main() {
        std::vector<const Examples::Example*> examples;
        for (const Examples::Example& e : Examples::AllExamples()) {
            if (!o.names.empty() &&
                std::find(o.names.begin(), o.names.end(), e.name) == o.names.end())
                continue;
            examples.push_back(&e);
        }
        fs::create_directories(o.work);
        // A solved copy of each example: the files to damage, and for a
        // linked example its source's results.
        std::mt19937 random(o.seed);
        std::vector<Case> cases;
        int files = 0;
        for (const Examples::Example* e : examples) {
            if (!Prepare(*e)) return 2;
            for (const Target& target : TargetsOf(*e)) {
                const std::size_t size = ReadAll(Base(*e) + "/" + target.name).size();
                if (size == 0) continue;
                ++files;
                for (int i = 0; i < o.flips + o.cuts; ++i) {
                    Case c;
                    c.example = e;
                    c.target = target;
                    c.cut = i >= o.flips;
                    c.offset = random() % size;
                    c.mask = static_cast<std::uint8_t>(1 + random() % 255);
                    cases.push_back(c);
                }
            }
        }
        // In a drawn order, so that a run stopped by --seconds has sampled
        // every example and file alike.
        std::shuffle(cases.begin(), cases.end(), random);
        const auto deadline = Clock::now() + std::chrono::seconds(o.seconds);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (int j = 0; j < o.jobs; ++j) {
            workers.emplace_back([&, j] {
                for (;;) {
                    const std::size_t k = next++;
                    if (k >= cases.size() || Clock::now() > deadline) return;
                    Result r = Solve(cases[k], j);
                    std::lock_guard<std::mutex> guard(lock);
                    results.push_back(std::move(r));
                }
            });
        }
        for (std::thread& t : workers) t.join();
        return Report(examples, cases.size(), files);
    }

  private:
    std::string Base(const Examples::Example& e) const { return o.work + "/base/" + e.name; }

    // Copies the example without results; a linked example's source is
    // solved once, so that its results can be damaged on their own.
    bool Prepare(const Examples::Example& e) {
        const std::string base = Base(e);
        fs::remove_all(base);
        fs::create_directories(base);
        for (const auto& entry : fs::directory_iterator(o.examples + "/" + e.name)) {
            if (entry.path().extension() == ".res") continue;
            fs::copy_file(entry.path(), base + "/" + entry.path().filename().string());
        }
        if (!e.source) return true;
        const int code = Run({o.calvex, "-SolveAndExit", e.SourceProblemPath(base)},
                             base + "/source.log", base, 600, 20 * 600)
                             .status;
        if (code != 0) {
            std::fprintf(stderr, "%s: its source does not solve:\n%s", e.name,
                         Tail(base + "/source.log", 10).c_str());
            return false;
        }
        return true;
    }

    Result Solve(const Case& c, int job) {
        Result r;
        r.c = c;
        const Examples::Example& e = *c.example;
        const std::string folder = o.work + "/job" + std::to_string(job) + "/" + e.name;
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(Base(e))) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".log") continue;
            // The source's results stay only when they are what is damaged.
            if (entry.path().extension() == ".res" && !c.target.results) continue;
            fs::copy_file(entry.path(), folder + "/" + name);
        }
        const std::string path = folder + "/" + c.target.name;
        std::vector<std::uint8_t> bytes = ReadAll(path);
        if (c.cut) {
            bytes.resize(c.offset);
        } else {
            bytes[c.offset] ^= c.mask;
        }
        fuzz::WriteFile(path, bytes);
        std::vector<std::string> args = {o.calvex, "-SolveAndExit"};
        for (const std::string& p : e.Problems(folder)) {
            // With the source's results damaged, only the example solves.
            if (c.target.results && p == e.SourceProblemPath(folder)) continue;
            args.push_back(p);
        }
        const RunEnd run = Run(args, folder + "/solve.log", folder, kSolveLimit, kWallLimit);
        const int solved = run.status;
        if (run.ended || solved < 0) {
            r.outcome = Outcome::Hung;
            r.detail = (run.ended ? "    ended by the runner after " + Seconds(run.wall) +
                                        " s, of which it waited " + Seconds(run.waited) +
                                        " s for a processor\n"
                                  : std::string("    ended by a signal (or did not start)\n")) +
                       Tail(folder + "/solve.log", 4);
            return r;
        }
        if (run.waited > 0) ++slowedByOthers;
        if (solved != 0) {
            r.outcome = Outcome::Refused;
            r.detail = Tail(folder + "/solve.log", 3);
            return r;
        }
        const int checked = Run({o.checker, folder + "/..", e.name}, folder + "/check.log", folder,
                                kSolveLimit, kWallLimit)
                                .status;
        if (checked == 0) {
            r.outcome = Outcome::Correct;
            return r;
        }
        r.detail =
            Tail(folder + "/check.log", 8) + "  the solve said:\n" + Tail(folder + "/solve.log", 4);
        r.outcome = !c.target.results && fuzz::IsAnotherValidFile(
                                             path, bytes, ReadAll(Base(e) + "/" + c.target.name),
                                             c.target.dataKind)
                        ? Outcome::OtherProblem
                        : Outcome::Wrong;
        return r;
    }

    int Report(const std::vector<const Examples::Example*>& examples, std::size_t planned,
               int files) {
        std::map<std::string, std::map<Outcome, int>> counts;
        int wrong = 0;
        for (const Result& r : results) {
            ++counts[r.c.example->name][r.outcome];
            if (r.outcome == Outcome::Wrong || r.outcome == Outcome::Hung) ++wrong;
        }
        std::printf("damaged-file solves: %zu of %zu run over %d files, %d flips and %d cuts "
                    "each (seed %u)\n",
                    results.size(), planned, files, o.flips, o.cuts, o.seed);
        std::printf("%-18s %7s %7s %7s %7s %7s\n", "example", "refused", "correct", "other",
                    "WRONG", "HUNG");
        std::map<Outcome, int> total;
        for (const Examples::Example* e : examples) {
            auto& c = counts[e->name];
            std::printf("%-18s %7d %7d %7d %7d %7d\n", e->name, c[Outcome::Refused],
                        c[Outcome::Correct], c[Outcome::OtherProblem], c[Outcome::Wrong],
                        c[Outcome::Hung]);
            for (const auto& [outcome, n] : c) total[outcome] += n;
        }
        std::printf("%-18s %7d %7d %7d %7d %7d\n", "all", total[Outcome::Refused],
                    total[Outcome::Correct], total[Outcome::OtherProblem], total[Outcome::Wrong],
                    total[Outcome::Hung]);
        const auto describe = [](const Case& c) {
            char text[160];
            if (c.cut) {
                std::snprintf(text, sizeof text, "%s/%s cut to %zu bytes", c.example->name,
                              c.target.name.c_str(), c.offset);
            } else {
                std::snprintf(text, sizeof text, "%s/%s byte %zu xor 0x%02x", c.example->name,
                              c.target.name.c_str(), c.offset, c.mask);
            }
            return std::string(text);
        };
        for (Outcome shown : {Outcome::Wrong, Outcome::Hung, Outcome::OtherProblem}) {
            for (const Result& r : results) {
                if (r.outcome != shown) continue;
                const char* what = shown == Outcome::Wrong  ? "WRONG ANSWER:"
                                   : shown == Outcome::Hung ? "HUNG:"
                                                            : "other problem:";
                std::printf("\n%s %s\n%s", what, describe(r.c).c_str(), r.detail.c_str());
            }
        }
        if (slowedByOthers > 0)
            std::printf(
                "\n%d solves ran past %d s of wall time while waiting for a processor "
                "(not hangs: their own time stayed below it)\n",
                slowedByOthers.load(), kSolveLimit);
        std::printf("\n%d wrong answers with exit 0 or hangs\n", wrong);
        return wrong == 0 ? 0 : 1;
    }

    Options o;
    std::mutex lock;
    std::vector<Result> results;
    // Solves that ran past the limit in wall time but not in their own time
    // (they waited for a processor): finished, and judged as any other.
    std::atomic<int> slowedByOthers{0};
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const auto number = [&](int* out) {
            const char* v = value();
            if (v == nullptr) return false;
            *out = std::atoi(v);
            return *out >= 0;
        };
        if (arg == "--calvex") {
            const char* v = value();
            if (v == nullptr) return false;
            o->calvex = v;
        } else if (arg == "--checker") {
            const char* v = value();
            if (v == nullptr) return false;
            o->checker = v;
        } else if (arg == "--examples") {
            const char* v = value();
            if (v == nullptr) return false;
            o->examples = v;
        } else if (arg == "--work") {
            const char* v = value();
            if (v == nullptr) return false;
            o->work = v;
        } else if (arg == "--flips") {
            if (!number(&o->flips)) return false;
        } else if (arg == "--cuts") {
            if (!number(&o->cuts)) return false;
        } else if (arg == "--seconds") {
            if (!number(&o->seconds)) return false;
        } else if (arg == "--jobs") {
            if (!number(&o->jobs) || o->jobs == 0) return false;
        } else if (arg == "--seed") {
            int seed = 0;
            if (!number(&seed)) return false;
            o->seed = static_cast<unsigned>(seed);
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            if (Examples::FindExample(arg) == nullptr) return false;
            o->names.push_back(arg);
        }
    }
    return !o->calvex.empty() && !o->checker.empty() && !o->examples.empty() && !o->work.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: %s --calvex PATH --checker PATH --examples DIR --work DIR "
                     "[--flips N] [--cuts N] [--seconds N] [--jobs N] [--seed N] [example...]\n",
                     argv[0]);
        return 2;
    }
    fuzz::InstallServices();
    options.work = fs::absolute(options.work).string();
    return Runner(std::move(options)).Main();
}
