// A parametric study of 16 points solved at 1, 2 and 4 points at once: the
// fixture Coax.so sweeps the coaxial capacitor's inner radius a = 2 ... 17
// mm (b = 20 mm) against real Calvex processes, in a private registry and
// runtime folder. At 1 the points are solved in this process one after the
// other against one Calvex; at 2 and 4 in worker slots (Atelpoint --slot),
// each with one Calvex for the points it runs, started with the session and
// ready before the timed sweep (at 1 the Calvex is started before it too,
// and rehearses a problem as a slot's Calvex does, see calvex_rehearsal.h).
// Counters: points, points per second, the speed-up over the 1-point run
// of the same process, the machine's one-minute load at the end of the
// sweep (the machine may be shared), the time to the first point appended
// (`first_ms`: it meets Calvex processes that have served no point yet)
// and the median time between later appended points (`gap_ms`). The CPU
// of the sweep, over every process it runs in (this one and those it
// started, read from the scheduler's thread counters before and after):
// `cpu_ms_per_point`, of it `calvex_cpu_ms_per_point` in the Calvex
// processes and `other_cpu_ms_per_point` in the rest (this process with
// the controller, the slots, the exploring object, the transport).
//
// BM_CoaxBareMeshSolve runs first: the same 16 problems, drawn as the
// fixture draws them in one Calvex started for this process, of which only
// Shapes.BuildMesh and SolveProblem are timed: the work a point cannot do
// without. The 1-at-once sweep then does the same bare work again in the
// Calvex that served it (`bare_ms_per_point`) and reports its time per
// point over that (`over_bare`), and over BM_CoaxBareMeshSolve's figure
// from the other Calvex (`over_bare_apart`); every sweep prints the
// capacitances it found, so that two builds, and the sweeps of one, can be
// compared number for number. CALVORA_BENCH_POINTS_ONLY=1 leaves out the
// bare work after the sweep, so that a profile of the run holds the points
// alone (`over_bare` is then not reported).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "study/ak/result_table.h"
#include "study/atelion/calvex_rehearsal.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"

extern char** environ;

namespace {

int AtelionBenchRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The CPU time (ns) each process of the tree rooted at this one has used,
// by process id, with the process's name: the sum of its threads' time on
// a processor as the scheduler counts it (threads that have ended are not
// in it; the transport's and the slots' threads live as long as their
// processes).
struct TreeProcessCpu {
    std::string name;
    double ns = 0;
};
std::map<pid_t, TreeProcessCpu> AtelionBenchTreeCpu() {
    namespace fs = std::filesystem;
    std::unordered_map<pid_t, pid_t> parentOf;
    std::unordered_map<pid_t, std::string> nameOf;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size())
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(entry));
        nameOf[pid] = line.substr(open + 1, close - open - 1);
        // After ") S ": the parent's id.
        parentOf[pid] = static_cast<pid_t>(std::strtol(line.c_str() + close + 4, nullptr, 10));
    }
    std::map<pid_t, TreeProcessCpu> tree;
    const pid_t self = ::getpid();
    for (const auto& [pid, parent] : parentOf) {
        pid_t up = pid;
        for (int depth = 0; depth < 64 && up > 1 && up != self; ++depth) {
            auto found = parentOf.find(up);
            up = found == parentOf.end() ? 0 : found->second;
        }
        if (up != self) continue;
        TreeProcessCpu cpu{nameOf[pid], 0};
        const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
        for (auto t = fs::directory_iterator(tasks, ec); !ec && t != fs::directory_iterator();
             t.increment(ec)) {
            std::ifstream schedstat(t->path() / "schedstat");
            double ns = 0;
            if (schedstat >> ns) cpu.ns += ns;
        }
        tree[pid] = cpu;
    }
    return tree;
}

// CPU ms of the tree between two readings: all of it, of the processes
// named `name`, and by name.
void AtelionBenchCpuBetween(const std::map<pid_t, TreeProcessCpu>& before,
                            const std::map<pid_t, TreeProcessCpu>& after, const char* name,
                            double* allMs, double* namedMs, std::map<std::string, double>* byName) {
    *allMs = *namedMs = 0;
    byName->clear();
    for (const auto& [pid, cpu] : after) {
        auto earlier = before.find(pid);
        const double ms = (cpu.ns - (earlier != before.end() && earlier->second.name == cpu.name
                                         ? earlier->second.ns
                                         : 0.0)) /
                          1e6;
        *allMs += ms;
        (*byName)[cpu.name] += ms;
        if (cpu.name == name) *namedMs += ms;
    }
}

// The private registry with everything registered, made once per run.
struct AtelionBenchSetup {
    std::filesystem::path folder;
    std::string library;
    AtelionBenchSetup() {
        namespace fs = std::filesystem;
        // Made new and private (mkdtemp): the folder holds the registry and
        // a library the benchmark loads, and lies in the shared temporary
        // folder.
        std::string pattern = (fs::temp_directory_path() / "atelion-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
        folder = pattern;
        ::setenv("CALVORA_REGISTRY_ROOT", (folder / "registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        // Registration also writes desktop and file-type entries under the
        // user's home: the benchmark's registration goes to its own folder.
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        AtelionBenchRun({CALVORA_CALVEX, "/Regserver"});
        AtelionBenchRun({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE});
        AtelionBenchRun({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE});
        library = (folder / "Coax.so").string();
        fs::copy_file(CALVORA_COAX_MODULE, library, fs::copy_options::overwrite_existing);
        fs::create_directories(folder / "Coax_Files");
        for (const char* ext : {".pbm", ".des", ".mod"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                          folder / "Coax_Files" / (std::string("coaxial") + ext),
                          fs::copy_options::overwrite_existing);
    }
    ~AtelionBenchSetup() {
        ComClient::DisconnectAll();
        // The Calvex this process started ends with its last client and
        // writes its profile into the private registry as it goes: the
        // folder is removed once every child has ended.
        while (::waitpid(-1, nullptr, 0) > 0) {
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

AtelionBenchSetup& AtelionBench() {
    static AtelionBenchSetup setup;
    return setup;
}

double g_onePointSeconds = 0;
// The results of the last sweep.
std::shared_ptr<AK::ResultList> g_lastDoc;
// Seconds of BuildMesh plus SolveProblem per point, from BM_CoaxBareMeshSolve.
double g_bareSecondsPerPoint = 0;

struct BareFailure {
    std::string text;
};

ComClient::LateCallResult BareCall(IDispatch* object, const std::string& member,
                                   std::vector<Variant> args = {}) {
    if (object == nullptr) throw BareFailure{member + ": no object"};
    ComClient::LateCallResult r = ComClient::LateGet(object, member, std::move(args));
    if (!r.Ok()) throw BareFailure{r.error};
    return r;
}

ComPtr<IDispatch> BareGet(IDispatch* object, const std::string& member,
                          std::vector<Variant> args = {}) {
    const ComClient::LateCallResult r = BareCall(object, member, std::move(args));
    if (r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr)
        throw BareFailure{member + ": no object"};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

void BarePut(IDispatch* object, const std::string& member, Variant value) {
    const ComClient::LateCallResult r = ComClient::LatePut(object, member, std::move(value));
    if (!r.Ok()) throw BareFailure{r.error};
}

// One point's problem drawn as the fixture draws it (inner radius a, outer
// b, metres), then meshed and solved; answers the seconds of the mesh and
// the solve calls alone, and adds the seconds of the whole sequence (from
// the files' copies to the closes) to `*sequence` when given.
double BareMeshSolve(IDispatch* app, const std::filesystem::path& run, double a, double b,
                     double* sequence = nullptr) {
    namespace fs = std::filesystem;
    const auto begun = std::chrono::steady_clock::now();
    fs::create_directories(run);
    std::error_code ec;
    // New files, as the fixture makes them (a file truncated and written
    // again is sent to the disk when it is closed).
    for (const char* ext : {".pbm", ".des", ".mod"}) {
        const fs::path copy = run / (std::string("coaxial") + ext);
        fs::remove(copy, ec);
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext, copy,
                      fs::copy_options::overwrite_existing);
    }
    fs::remove(run / "coaxial.res", ec);
    const auto problem = BareGet(BareGet(app, "Problems").Get(), "Open",
                                 {Variant((run / "coaxial.pbm").string().c_str())});
    BareCall(problem.Get(), "LoadModel");
    const auto model = BareGet(problem.Get(), "Model");
    const auto shapes = BareGet(model.Get(), "Shapes");
    BareCall(shapes.Get(), "Delete");
    const auto point = [&](double x, double y) {
        return BareGet(app, "PointXY", {Variant(x), Variant(y)});
    };
    for (double r : {b, a}) {
        BareCall(shapes.Get(), "AddEdge",
                 {Variant(point(r, 0).Get()), Variant(point(-r, 0).Get()), Variant(M_PI)});
        BareCall(shapes.Get(), "AddEdge",
                 {Variant(point(-r, 0).Get()), Variant(point(r, 0).Get()), Variant(M_PI)});
    }
    BarePut(BareGet(shapes.Get(), "Edges").Get(), "Label", Variant("Outer"));
    const auto inner =
        BareGet(shapes.Get(), "InCircle", {Variant(point(0, 0).Get()), Variant(a * 1.001)});
    BarePut(BareGet(inner.Get(), "Edges").Get(), "Label", Variant("Inner"));
    BarePut(BareGet(shapes.Get(), "Blocks").Get(), "Label", Variant("Air"));
    const auto innerBlocks = BareGet(inner.Get(), "Blocks");
    Variant count = BareCall(innerBlocks.Get(), "Count").value;
    if (FAILED(VariantChangeType(&count, &count, 0, VT_I4))) throw BareFailure{"Count"};
    if (count.lVal > 0) BarePut(innerBlocks.Get(), "Label", Variant(""));
    BarePut(BareGet(shapes.Get(), "Vertices").Get(), "Spacing", Variant(b / 25));
    BarePut(BareGet(inner.Get(), "Vertices").Get(), "Spacing", Variant(a / 25));
    const auto start = std::chrono::steady_clock::now();
    BareCall(shapes.Get(), "BuildMesh");
    const auto meshed = std::chrono::steady_clock::now();
    BareCall(model.Get(), "Save");
    const auto saved = std::chrono::steady_clock::now();
    BareCall(problem.Get(), "SolveProblem", {Variant(false)});
    const auto solved = std::chrono::steady_clock::now();
    for (IDispatch* d : {problem.Get(), model.Get()})
        ComClient::LateCall(d, "Close", DISPATCH_METHOD, {Variant(false), Variant("")});
    if (sequence != nullptr)
        *sequence += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return std::chrono::duration<double>((meshed - start) + (solved - saved)).count();
}

// The 16 problems of the sweep, each meshed and solved once in one Calvex:
// time is the sum of BuildMesh and SolveProblem over the points.
void BM_CoaxBareMeshSolve(benchmark::State& state) {
    AtelionBenchSetup& setup = AtelionBench();
    double seconds = 0;
    for (auto _ : state) {
        ComPtr<IDispatch> app;
        std::string error;
        if (FAILED(ComClient::CreateObject("Calvora.Application", app.Receive(), &error)) || !app) {
            state.SkipWithError(("Calvora.Application: " + error).c_str());
            return;
        }
        seconds = 0;
        try {
            for (int mm = 2; mm <= 17; ++mm)
                seconds += BareMeshSolve(app.Get(), setup.folder / "bare", mm / 1000.0, 0.020);
        } catch (const BareFailure& f) {
            state.SkipWithError(f.text.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        app = nullptr;
        ComClient::DisconnectAll();
    }
    g_bareSecondsPerPoint = seconds / 16;
    state.counters["ms_per_point"] = 1000 * g_bareSecondsPerPoint;
}
BENCHMARK(BM_CoaxBareMeshSolve)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CoaxSweep16(benchmark::State& state) {
    AtelionBenchSetup& setup = AtelionBench();
    const int atOnce = static_cast<int>(state.range(0));
    std::int32_t points = 0;
    double seconds = 0, firstMs = 0, gapMs = 0, cpuMs = 0, calvexCpuMs = 0, sameBareSeconds = 0,
           bareSequenceSeconds = 0;
    std::map<std::string, double> cpuByName;
    for (auto _ : state) {
        Atelion::StudyController controller(Atelion::ComObjectFactory(),
                                            Atelion::ComIteratorFactory());
        if (!controller.RegisterNew(setup.library, CALVORA_REGSVR, false, true)) {
            state.SkipWithError("Coax.so cannot be registered");
            return;
        }
        controller.SetPointSolver(CALVORA_ATELPOINT);
        controller.SetPointsAtOnce(atOnce);
        controller.NewSession2("Coax");
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 2;
        v->Max = 17;
        v->Step = 1;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        // The slots started with the session; the sweep begins once they
        // are ready, as it does for a user who opened the session earlier.
        // At 1 the object's Calvex is started before the sweep too (the
        // object attaches to it), so both sides start from running ones.
        ComPtr<IDispatch> warm;
        if (atOnce == 1 &&
            FAILED(ComClient::CreateObject("Calvora.Application", warm.Receive(), nullptr))) {
            state.SkipWithError("Calvex cannot be started");
            return;
        }
        // A slot's Calvex rehearses a problem before it says it is ready;
        // the Calvex at 1 at once rehearses the same, so that on both sides
        // the first point meets a Calvex that has solved once.
        std::string why;
        if (atOnce == 1 &&
            !Atelion::RehearseCalvex(warm.Get(), (setup.folder / "rehearsal").string(), &why)) {
            state.SkipWithError(("rehearsal: " + why).c_str());
            return;
        }
        if (atOnce > 1 &&
            (controller.StartSlotsForSweep() != atOnce || controller.WaitForSlots() != atOnce)) {
            state.SkipWithError("not every slot got ready");
            return;
        }
        // When each point was appended to the session (in plan order).
        std::vector<std::chrono::steady_clock::time_point> appended;
        controller.onPointAppended = [&] { appended.push_back(std::chrono::steady_clock::now()); };
        const auto cpuBefore = AtelionBenchTreeCpu();
        const auto start = std::chrono::steady_clock::now();
        controller.Solve();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        AtelionBenchCpuBetween(cpuBefore, AtelionBenchTreeCpu(), "Calvex", &cpuMs, &calvexCpuMs,
                               &cpuByName);
        state.SetIterationTime(seconds);
        points = doc.ResValues->AllCount();
        // The first point's time (it meets a Calvex that has served no
        // point yet) against the median gap between later appended points.
        if (!appended.empty()) {
            firstMs = 1000 * std::chrono::duration<double>(appended.front() - start).count();
            std::vector<double> gaps;
            for (std::size_t i = 1; i < appended.size(); ++i)
                gaps.push_back(
                    1000 * std::chrono::duration<double>(appended[i] - appended[i - 1]).count());
            std::sort(gaps.begin(), gaps.end());
            gapMs = gaps.empty() ? 0 : gaps[gaps.size() / 2];
        }
        g_lastDoc = doc.ResValues;
        if (points != 16 || !doc.PointErrors.empty())
            state.SkipWithError("not every point was solved");
        // The bare work again, in the Calvex that has just served the sweep:
        // two Calvex processes of one run can differ in speed by a tenth and
        // more (where their memory lies, which processor serves them), so the
        // point is set against the bare work of its own process. It runs
        // after the sweep, on a heap the sweep has grown and warmed, which
        // favours the bare figure, not the point.
        const char* pointsOnly = std::getenv("CALVORA_BENCH_POINTS_ONLY");
        if (atOnce == 1 && !(pointsOnly && std::string(pointsOnly) == "1")) {
            sameBareSeconds = bareSequenceSeconds = 0;
            try {
                for (int mm = 2; mm <= 17; ++mm)
                    sameBareSeconds += BareMeshSolve(warm.Get(), setup.folder / "bare-same",
                                                     mm / 1000.0, 0.020, &bareSequenceSeconds);
            } catch (const BareFailure& f) {
                state.SkipWithError(("bare work after the sweep: " + f.text).c_str());
                return;
            }
        }
        warm = nullptr;
        ComClient::DisconnectAll();
    }
    if (atOnce == 1) g_onePointSeconds = seconds;
    state.counters["points"] = points;
    state.counters["points_per_s"] = seconds > 0 ? points / seconds : 0;
    if (g_onePointSeconds > 0) state.counters["speedup"] = g_onePointSeconds / seconds;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
    if (points > 0) {
        state.counters["ms_per_point"] = 1000 * seconds / points;
        state.counters["cpu_ms_per_point"] = cpuMs / points;
        state.counters["calvex_cpu_ms_per_point"] = calvexCpuMs / points;
        state.counters["other_cpu_ms_per_point"] = (cpuMs - calvexCpuMs) / points;
    }
    state.counters["first_ms"] = firstMs;
    state.counters["gap_ms"] = gapMs;
    if (points > 0 && sameBareSeconds > 0) {
        state.counters["bare_ms_per_point"] = 1000 * sameBareSeconds / 16;
        // The bare problem's whole sequence (copies, open, load, drawing,
        // labels, mesh, save, solve, closes): what a point does beside its
        // results, its contour and its charge, and the study's own work.
        state.counters["bare_sequence_ms"] = 1000 * bareSequenceSeconds / 16;
        state.counters["over_bare"] = seconds / points / (sameBareSeconds / 16);
    }
    if (points > 0 && g_bareSecondsPerPoint > 0)
        state.counters["over_bare_apart"] = seconds / points / g_bareSecondsPerPoint;
    if (points > 0) {
        std::printf("CPU ms a point at %d at once, by process name:", atOnce);
        for (const auto& [name, ms] : cpuByName)
            if (ms / points >= 0.05) std::printf(" %s %.2f", name.c_str(), ms / points);
        std::printf("\n");
    }
    if (points > 0) {
        // The capacitances (pF/m) as found, and against 2 pi eps0 / ln(b/a).
        const auto& doc = g_lastDoc;
        std::printf("capacitances at %d at once (a mm, pF/m, relative to analytic):\n", atOnce);
        for (long row = 1; doc != nullptr && row <= doc->Count(); ++row) {
            const auto item = doc->Item(row);
            for (long k = 1; item != nullptr && k <= item->Count(); ++k) {
                const auto pt = item->Item(k);
                const double a = pt->Param(0), c = pt->Value(1);
                const double exact = 2 * M_PI * 8.8541878128e-12 / std::log(20.0 / a) * 1e12;
                std::printf("  %4.1f  %.17g  %+.3e\n", a, c, c / exact - 1);
            }
        }
    }
}
BENCHMARK(BM_CoaxSweep16)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
