// Stress solver benchmarks: Lame's thick cylinder of the examples (steel
// between r = a = 0.1 m and r = b = 0.2 m under p = 100 MPa inside, plane
// strain, the quarter ring with rollers on its straight sides) at about
// 10k, 100k and 1M mesh nodes.
//
// BM_CylinderSolve: the stress solver's entry (SolveStressProblem) on the
// problem opened from its files: reading the mesh and labels, assembly, the
// solve of the stiffness system (direct or iterative, as the solver chooses
// by size), the results file. Opening and closing are not timed. Counters:
// nodes, the blocks (meshed areas) and skeleton nodes of the mesh and the
// interior nodes of the largest block, `iterations` (conjugate-gradient
// steps; 0 for the direct solve), the largest nodal displacement error of
// the solver's 64-bit values against u_r(r) = C ((1 - 2 nu) r + b^2 / r)
// relative to u_r(a) (`max_rel_err`), the peak resident memory during the
// solve (`VmHWM_MB`, reset before it) and that peak less what the process
// held at its start (`solve_MB`).
//
// BM_CylinderMethod: StressSystem::Solve alone on the same input by the
// factorisation and by the iteration (the factorisation is not run at 1M:
// its fill and work grow too fast for the memory and time of a bench; the
// iteration at 1M runs once). Counters: the seconds of reading the input
// (untimed) and of the solve's phases (StressSystem::Phases).
//
// CALVORA_BENCH_THREADS=N limits the solver's threads to N (1: every loop
// on one thread), for figures with and without threads from one build;
// CALVORA_BENCH_PARALLEL_WORK=W sets the work from which loops use threads
// (SetParallelWork), for tuning it.
//
// BM_CylinderBatch100k: the whole batch solve of the 100k-node problem as
// `Calvex -SolveAndExit` runs it: open, solve, the post-solve stage, close.
//
// BM_CylinderOpenAndDraw: the solved problem's results opened in the stress
// results document (reading the model, meshes, labels and the solution,
// the value ranges) and its first picture built: the colour map of von
// Mises stress, the deformed edges and the undeformed and deformed grids
// with the default settings, into a sink that counts the pieces (what a
// window would paint, without the painting). Counters: nodes, the seconds
// of the open and of the picture, the pieces drawn.
//
// The problem files are built once per process in a temporary folder
// (removed at exit); with CALVORA_BENCH_DIR set they are kept there and
// reused by later runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "bench/bench_process.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "post/stress/stress_picture.h"
#include "post/stress/stress_results.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/stress/parallel_chunks.h"
#include "solver/stress/stress_input.h"
#include "solver/stress/stress_solver.h"
#include "solver/stress/stress_system.h"

namespace {

namespace fs = std::filesystem;
using namespace Examples;
using BenchProcess::PeakResidentMB;
using BenchProcess::ResetPeakResident;
using BenchProcess::ResidentMB;

// Mesh nodes per h^2 of area that the mesher puts into the quarter ring
// with vertex spacing h (measured at 10k-1M nodes).
constexpr double kDensity = 1.22;
constexpr double kArea =
    kPi / 4 * (Setup::kCylinderB * Setup::kCylinderB - Setup::kCylinderA * Setup::kCylinderA);

double SpacingFor(double nodes) { return std::sqrt(kArea * kDensity / nodes); }

BenchProcess::BenchFolder& Folder() {
    static BenchProcess::BenchFolder folder("calvora_stress_bench_");
    return folder;
}

// The application's services, installed once and never destroyed (their
// destructor would reach statics that may be gone at exit).
CCalvoraApp& App() {
    static CCalvoraApp* app = [] {
        const std::string registry = Folder().Path() + "/registry";
        fs::create_directories(registry);
        setenv("CALVORA_REGISTRY_ROOT", registry.c_str(), 0);
        SetMessageBoxQuiet(true);
        if (const char* threads = std::getenv("CALVORA_BENCH_THREADS"))
            SolverSpaceStress::SetSlotLimit(std::atoi(threads));
        if (const char* work = std::getenv("CALVORA_BENCH_PARALLEL_WORK"))
            SolverSpaceStress::SetParallelWork(std::atoll(work));
        auto* a = new CCalvoraApp;
        a->InstallServices();
        return a;
    }();
    return *app;
}

const Example& Cylinder() {
    const Example* e = FindExample("thick_cylinder");
    if (e == nullptr) throw std::runtime_error("no thick_cylinder example");
    return *e;
}

struct BuiltProblem {
    std::string folder;
    std::string problemPath;
    int nodes = 0;
};

// The problem of about `target` nodes, built on first use (or found in a
// kept folder).
const BuiltProblem& Problem(int64_t target) {
    static std::map<int64_t, BuiltProblem> built;
    if (auto it = built.find(target); it != built.end()) return it->second;
    App();
    const Example& e = Cylinder();
    BuiltProblem p;
    p.folder = Folder().Path() + "/cylinder" + std::to_string(target);
    if (fs::exists(e.ProblemPath(p.folder)) && fs::exists(e.ModelPath(p.folder)) &&
        fs::exists(e.DataPath(p.folder))) {
        p.problemPath = e.ProblemPath(p.folder);
        p.nodes = static_cast<int>(ReadMeshNodes(e.ModelPath(p.folder)).size());
    } else {
        fs::create_directories(p.folder);
        ProblemBuilder b(p.folder, e.kind, e.coordinateClass);
        e.draw(b);
        b.Spacing(SpacingFor(static_cast<double>(target)));
        p.nodes = b.Mesh();
        p.problemPath = b.Write(e.name);
    }
    return built.emplace(target, p).first->second;
}

// The largest |u - u_exact| over the solver's results file (header, then x
// and y displacement as two f64 per node in results order) relative to
// u_r(a); infinity for a NaN or a file of another length.
double SolverFileMaxError(const BuiltProblem& p) {
    const Example& e = Cylinder();
    const std::vector<Point> points = ReadMeshNodes(e.ModelPath(p.folder));
    CFile file(ResultsPathOf(p.problemPath).str(), CFile::modeRead);
    if (file.GetLength() != ResultsFormat::kHeaderSize + 16 * points.size()) return INFINITY;
    ReadResultsHeader(file);
    std::vector<double> values(2 * points.size());
    if (file.Read(values.data(), static_cast<unsigned>(8 * values.size())) != 8 * values.size())
        return INFINITY;
    double worst = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Vector2 exact = Setup::CylinderDisplacement(points[k]);
        const double err = std::hypot(values[2 * k] - exact.x, values[2 * k + 1] - exact.y);
        if (!(err <= worst)) worst = std::isnan(err) ? INFINITY : err;
    }
    return worst / Setup::CylinderRadial(Setup::kCylinderA);
}

void BM_CylinderSolve(benchmark::State& state) {
    ProblemSpace::ScopedUnattended unattended(true);
    const BuiltProblem& p = Problem(state.range(0));
    double peak = 0, growth = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(ResultsPathOf(p.problemPath).str());
        auto problem = std::make_unique<OpenedProblem>(p.problemPath);
        SolveDialog dialog({}, {}, false);
        ResetPeakResident();
        const double before = ResidentMB();
        (**problem).m_bSolving = true;
        (**problem).m_SolveResult.Clear();
        state.ResumeTiming();
        const int result = SolverSpaceStress::SolveStressProblem(**problem, &dialog);
        state.PauseTiming();
        (**problem).m_bSolving = false;
        peak = std::max(peak, PeakResidentMB());
        growth = std::max(growth, PeakResidentMB() - before);
        iterations = dialog.GetIteration();
        if (result != 0) {
            state.SkipWithError(
                ("the solve failed: " + (**problem).m_SolveResult.GetText()).c_str());
            break;
        }
        problem.reset();
        state.ResumeTiming();
    }
    const MeshNodes mesh = ReadMesh(Cylinder().ModelPath(p.folder));
    state.counters["nodes"] = p.nodes;
    state.counters["blocks"] = mesh.blocks;
    state.counters["skeleton"] = mesh.skeleton;
    state.counters["max_block"] = mesh.largestBlock;
    state.counters["iterations"] = iterations;
    state.counters["max_rel_err"] = SolverFileMaxError(p);
    state.counters["VmHWM_MB"] = peak;
    state.counters["solve_MB"] = growth;
}

// The system's solve alone by each method on the same input (read
// untimed): range(1) 0 the factorisation, 1 the iteration. Counters: the
// largest displacement error relative to u_r(a) and the iterations.
void BM_CylinderMethod(benchmark::State& state) {
    ProblemSpace::ScopedUnattended unattended(true);
    const BuiltProblem& p = Problem(state.range(0));
    const auto method = state.range(1) == 0 ? SolverSpaceStress::StressSystem::Method::kDirect
                                            : SolverSpaceStress::StressSystem::Method::kIterative;
    double worst = 0, read = 0;
    int iterations = 0;
    SolverSpaceStress::StressSystem::PhaseSeconds phases;
    for (auto _ : state) {
        state.PauseTiming();
        OpenedProblem problem(p.problemPath);
        const SolverSpaceStress::StressSetup setup =
            SolverSpaceStress::StressSetup::FromProblem(*problem);
        CFile model(Cylinder().ModelPath(p.folder), CFile::modeRead);
        const auto readStart = std::chrono::steady_clock::now();
        SolverSpaceStress::StressInput input = SolverSpaceStress::ReadStressInput(model, setup, {});
        read = std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
        input.system->SetMethod(method);
        state.ResumeTiming();
        input.system->Solve(SolverSpaceStress::StressTolerance(setup.precision));
        state.PauseTiming();
        const SolverSpaceStress::StressSystem& s = *input.system;
        iterations = s.Iterations();
        phases = s.Phases();
        worst = 0;
        for (int32_t k = 0; k < s.NodeCount(); ++k) {
            const Vector2 exact = Setup::CylinderDisplacement({s.X(k), s.Y(k)});
            worst = std::max(worst, std::hypot(s.U(k) - exact.x, s.V(k) - exact.y));
        }
        state.ResumeTiming();
    }
    state.counters["nodes"] = p.nodes;
    state.counters["iterations"] = iterations;
    state.counters["max_rel_err"] = worst / Setup::CylinderRadial(Setup::kCylinderA);
    // Seconds of the phases of the last run (reading untimed by the case).
    state.counters["read_s"] = read;
    state.counters["graph_s"] = phases.graph;
    state.counters["stiffness_s"] = phases.stiffness;
    state.counters["free_s"] = phases.freeMatrix;
    state.counters["setup_s"] = phases.setup;
    state.counters["solve_s"] = phases.solve;
}

void BM_CylinderBatch100k(benchmark::State& state) {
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
    state.counters["VmHWM_MB"] = peak;
}

// Counts what a picture hands over.
class CountingStressSink : public ShowSpaceStress::StressPictureSink {
  public:
    void FillBlock(const ShowSpace::PostBlock&, int, const std::vector<FloatPoint>&) override {
        ++pieces;
    }
    void FillLevelPolygon(const ShowSpace::LevelPolygon&) override { ++pieces; }
    void MeshLine(FloatPoint, FloatPoint) override { ++pieces; }
    void Arrow(FloatPoint, FloatPoint) override { ++pieces; }
    void ModelEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>&) override {
        ++pieces;
    }
    void DeformedEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>&) override {
        ++pieces;
    }
    void GridLine(FloatPoint, FloatPoint, bool) override { ++pieces; }
    void PrincipalArm(FloatPoint, FloatPoint, bool) override { ++pieces; }
    std::int64_t pieces = 0;
};

void BM_CylinderOpenAndDraw(benchmark::State& state) {
    const BuiltProblem& p = Problem(state.range(0));
    CCalvoraApp& app = App();
    std::ostringstream err;
    app.SetErrorStream(err);
    ProblemSpace::ScopedUnattended unattended(true);
    if (app.SolveListedProblems({p.problemPath}) != 0) {
        state.SkipWithError(("the solve failed: " + err.str()).c_str());
        return;
    }
    double openSeconds = 0, drawSeconds = 0;
    std::int64_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CProblemDoc* problem = OpenForBatch(p.problemPath);
        if (problem == nullptr) {
            state.SkipWithError("the problem did not open");
            break;
        }
        auto doc = std::make_unique<ShowSpaceStress::ShowDoc>();
        doc->m_bAutoDelete = false;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool opened = doc->OpenFor(*problem);
        const auto drawn = std::chrono::steady_clock::now();
        CountingStressSink sink;
        if (opened) {
            ShowSpaceStress::StressPictureRequest request;
            request.settings = ShowSpaceStress::GlobalStressDefaults(
                *doc, ShowSpaceStress::StressPictureSettings{}, doc->GetExtent());
            ShowSpaceStress::BuildStressPicture(*doc, request, sink);
        }
        const auto end = std::chrono::steady_clock::now();
        state.PauseTiming();
        openSeconds = std::chrono::duration<double>(drawn - start).count();
        drawSeconds = std::chrono::duration<double>(end - drawn).count();
        pieces = sink.pieces;
        const std::string error = doc->LastOpenError();
        doc.reset();
        CloseDocumentIfNoViews(problem);
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError(("the results did not open: " + error).c_str());
            break;
        }
    }
    state.counters["nodes"] = p.nodes;
    state.counters["open_s"] = openSeconds;
    state.counters["picture_s"] = drawSeconds;
    state.counters["pieces"] = static_cast<double>(pieces);
}

BENCHMARK(BM_CylinderSolve)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderSolve)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderMethod)
    ->ArgNames({"nodes", "iterative"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderMethod)
    ->ArgNames({"nodes", "iterative"})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderBatch100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderOpenAndDraw)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderOpenAndDraw)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
