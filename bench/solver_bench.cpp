// Solver benchmarks: the coaxial capacitor of the examples (air between radii
// a = 1 cm at 100 V and b = 2 cm at 0 V, plane electrostatics) at about 10k,
// 100k and 1M mesh nodes, single thread.
//
// BM_CoaxMesh: the mesh of the labelled model alone (the mesher's build
// command), which is not part of a solve. Drawing, labelling and saving are
// not timed.
//
// BM_CoaxSolve: the linear solver's entry (SolverSpace::SolveLinearProblem)
// on the problem opened from its files: reading the mesh and label data,
// assembly, elimination of the block interiors, conjugate gradients on the
// skeleton, the results file. Opening and closing the problem are not timed.
// Counters: nodes, the blocks (meshed areas) and skeleton nodes of the
// mesh, the skeleton iterations, the page faults of the solve, the largest nodal error of the
// solver's 64-bit values against V(r) = U ln(b/r) / ln(b/a) (in volts),
// VmHWM_MB, the process's peak resident memory during the solve (the peak is
// reset before each solve, and the problem files are built before), and
// solve_MB, that peak less what the process held when the solve started.
//
// BM_CoaxPostSolve: the post-solve stage alone on the solver's file.
//
// BM_BatchSolve100k: the whole batch solve of the 100k-node problem from its
// files as `Calvex -SolveAndExit` does it: open without views, solve, the
// post-solve stage, close. Counters: the largest nodal error of the final
// results file (32-bit values) and the peak memory.
//
// The problem files of each size are built once per process in a temporary
// folder (removed at exit); with CALVORA_BENCH_DIR set they are kept in that
// folder and reused by later runs.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "app/calvora_app.h"
#include "bench/coax_size.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

namespace {

namespace fs = std::filesystem;
using namespace Examples;

using BenchCoax::SpacingFor;

// A field of /proc/self/status in MB ("VmHWM:" the peak resident size,
// "VmRSS:" the present one).
double StatusMB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0.0;
    char line[256];
    double kb = 0.0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, length) == 0) kb = std::atof(line + length);
    }
    std::fclose(f);
    return kb / 1024.0;
}

double PeakResidentMB() { return StatusMB("VmHWM:"); }
double ResidentMB() { return StatusMB("VmRSS:"); }

// Minor page faults of the process so far.
long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Gives freed heap back to the system and resets the peak resident size to
// the present one, so that the next VmHWM reading covers what follows only.
void ResetPeakResident() {
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The folder the problems are written to.
class BenchFolder {
  public:
    BenchFolder() {
        if (const char* keep = std::getenv("CALVORA_BENCH_DIR"); keep != nullptr && *keep) {
            m_path = keep;
            m_keep = true;
        } else {
            m_path = BenchProcess::MakeTempFolder("calvora_solver_bench_");
        }
        fs::create_directories(m_path);
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!m_keep) fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    bool m_keep = false;
};

BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

// The application's services (mesher, solvers, post-solve stage, label
// kinds, templates), installed once; answers the application object. The
// registry the program may write lives in the bench folder. The object is
// never destroyed: its destructor reaches the application services, which
// as a function-local static of their own may already be gone at exit.
CCalvoraApp& App() {
    static CCalvoraApp* app = [] {
        const std::string registry = Folder().Path() + "/registry";
        fs::create_directories(registry);
        setenv("CALVORA_REGISTRY_ROOT", registry.c_str(), 0);
        SetMessageBoxQuiet(true);
        auto* a = new CCalvoraApp;
        a->InstallServices();
        return a;
    }();
    return *app;
}

const Example& Coax() {
    const Example* e = FindExample("coaxial");
    if (e == nullptr) throw std::runtime_error("no coaxial example");
    return *e;
}

struct BuiltProblem {
    std::string folder;
    std::string problemPath;
    int nodes = 0;
    double meshSeconds = 0;
};

// Draws, labels, meshes and saves the coaxial problem with spacing h into
// `folder`; answers the mesh node count and the seconds of the mesh alone.
BuiltProblem BuildCoax(const std::string& folder, double h) {
    const Example& e = Coax();
    fs::create_directories(folder);
    ProblemBuilder b(folder, e.kind, e.coordinateClass);
    Setup::DrawCoax(b);
    b.Spacing(h);
    BuiltProblem out;
    const auto start = std::chrono::steady_clock::now();
    out.nodes = b.Mesh();
    out.meshSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.folder = folder;
    out.problemPath = b.Write(e.name);
    return out;
}

// The problem of about `target` nodes, built on first use (or found in a
// kept folder).
const BuiltProblem& Problem(int64_t target) {
    static std::map<int64_t, BuiltProblem> built;
    auto it = built.find(target);
    if (it != built.end()) return it->second;
    App();
    const std::string folder = Folder().Path() + "/coax" + std::to_string(target);
    const Example& e = Coax();
    BuiltProblem p;
    if (fs::exists(e.ProblemPath(folder)) && fs::exists(e.ModelPath(folder)) &&
        fs::exists(e.DataPath(folder))) {
        p.folder = folder;
        p.problemPath = e.ProblemPath(folder);
        p.nodes = static_cast<int>(ReadMeshNodes(e.ModelPath(folder)).size());
    } else {
        p = BuildCoax(folder, SpacingFor(static_cast<double>(target)));
    }
    return built.emplace(target, p).first->second;
}

// The largest |V - V(r)| over the values of a steady solver results file
// (header, then one f64 per node in the model's node order); infinity for a
// NaN or a file of another length.
double SolverFileMaxError(const BuiltProblem& p) {
    const Example& e = Coax();
    const std::vector<Point> points = ReadMeshNodes(e.ModelPath(p.folder));
    const std::string results = ResultsPathOf(p.problemPath).str();
    CFile file(results, CFile::modeRead);
    if (file.GetLength() != ResultsFormat::kHeaderSize + 8 * points.size()) return INFINITY;
    ReadResultsHeader(file);
    std::vector<double> values(points.size());
    if (file.Read(values.data(), static_cast<unsigned>(8 * values.size())) != 8 * values.size())
        return INFINITY;
    double worst = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double err = std::fabs(values[k] - e.value(points[k]));
        if (!(err <= worst)) worst = std::isnan(err) ? INFINITY : err;
    }
    return worst;
}

// The largest |V - V(r)| over a final results file (header, then a value
// and a field vector as three f32 per node).
double FinalFileMaxError(const BuiltProblem& p) {
    const Example& e = Coax();
    const std::vector<Point> points = ReadMeshNodes(e.ModelPath(p.folder));
    const std::string results = ResultsPathOf(p.problemPath).str();
    CFile file(results, CFile::modeRead);
    if (file.GetLength() != ResultsFormat::kHeaderSize + 12 * points.size()) return INFINITY;
    ReadResultsHeader(file);
    std::vector<float> records(3 * points.size());
    if (file.Read(records.data(), static_cast<unsigned>(4 * records.size())) != 4 * records.size())
        return INFINITY;
    double worst = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double err = std::fabs(records[3 * k] - e.value(points[k]));
        if (!(err <= worst)) worst = std::isnan(err) ? INFINITY : err;
    }
    return worst;
}

int SolveOnce(CProblemDoc& problem, SolveDialog* dialog) {
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = SolverSpace::SolveLinearProblem(problem, dialog);
    problem.m_bSolving = false;
    return result;
}

void BM_CoaxMesh(benchmark::State& state) {
    App();
    const double h = SpacingFor(static_cast<double>(state.range(0)));
    int nodes = 0;
    for (auto _ : state) {
        const BuiltProblem p = BuildCoax(Folder().Path() + "/mesh_probe", h);
        state.SetIterationTime(p.meshSeconds);
        nodes = p.nodes;
    }
    state.counters["nodes"] = nodes;
    state.counters["VmHWM_MB"] = PeakResidentMB();
}

void BM_CoaxSolve(benchmark::State& state) {
    ProblemSpace::ScopedUnattended unattended(true);
    const BuiltProblem& p = Problem(state.range(0));
    double peak = 0;
    double growth = 0;
    int iterations = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(ResultsPathOf(p.problemPath).str());
        auto problem = std::make_unique<OpenedProblem>(p.problemPath);
        SolveDialog dialog({}, {}, false);
        ResetPeakResident();
        const double residentBefore = ResidentMB();
        const long faultsBefore = PageFaults();
        state.ResumeTiming();
        const int result = SolveOnce(**problem, &dialog);
        state.PauseTiming();
        faults = PageFaults() - faultsBefore;
        peak = std::max(peak, PeakResidentMB());
        growth = std::max(growth, PeakResidentMB() - residentBefore);
        iterations = dialog.GetIteration();
        if (result != 0) {
            state.SkipWithError(
                ("the solve failed: " + (**problem).m_SolveResult.GetText()).c_str());
            break;
        }
        problem.reset();
        state.ResumeTiming();
    }
    const MeshNodes mesh = ReadMesh(Coax().ModelPath(p.folder));
    state.counters["nodes"] = p.nodes;
    state.counters["blocks"] = mesh.blocks;
    state.counters["skeleton"] = mesh.skeleton;
    state.counters["max_block"] = mesh.largestBlock;
    state.counters["max_boundary"] = mesh.largestBoundary;
    state.counters["cg_iterations"] = iterations;
    state.counters["page_faults"] = static_cast<double>(faults);
    state.counters["max_err_V"] = SolverFileMaxError(p);
    state.counters["VmHWM_MB"] = peak;
    state.counters["solve_MB"] = growth;
}

void BM_CoaxPostSolve(benchmark::State& state) {
    ProblemSpace::ScopedUnattended unattended(true);
    const BuiltProblem& p = Problem(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(ResultsPathOf(p.problemPath).str());
        auto problem = std::make_unique<OpenedProblem>(p.problemPath);
        if (SolveOnce(**problem, nullptr) != 0) {
            state.SkipWithError("the solve failed");
            break;
        }
        SolveDialog dialog({}, {}, false);
        state.ResumeTiming();
        const int result = SolverSpace::RunScalarPostSolveStage(**problem, &dialog);
        state.PauseTiming();
        if (result != 0) {
            state.SkipWithError("the post-solve stage failed");
            break;
        }
        problem.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = p.nodes;
    state.counters["max_err_V"] = FinalFileMaxError(p);
}

void BM_BatchSolve100k(benchmark::State& state) {
    const BuiltProblem& p = Problem(100000);
    CCalvoraApp& app = App();
    std::ostringstream err;
    app.SetErrorStream(err);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(ResultsPathOf(p.problemPath).str());
        ResetPeakResident();
        state.ResumeTiming();
        const int failures = app.SolveListedProblems({p.problemPath});
        state.PauseTiming();
        peak = std::max(peak, PeakResidentMB());
        state.ResumeTiming();
        if (failures != 0) {
            state.SkipWithError(("the batch failed: " + err.str()).c_str());
            break;
        }
    }
    state.counters["nodes"] = p.nodes;
    state.counters["max_err_V"] = FinalFileMaxError(p);
    state.counters["VmHWM_MB"] = peak;
}

BENCHMARK(BM_CoaxMesh)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoaxMesh)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoaxSolve)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoaxSolve)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoaxPostSolve)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoaxPostSolve)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSolve100k)->Unit(benchmark::kMillisecond);

}  // namespace
