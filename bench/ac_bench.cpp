// AC solver benchmarks: the skin effect in a copper slab at 50 Hz (sigma =
// 5.8e7 S/m, delta = 1 / sqrt(pi f mu0 sigma) = 9.346 mm), the plate
// -d < x < d (d = 10 mm) of height 20 mm with A = 1 on both faces, at about
// 100k and 1M mesh nodes. A(x) = cosh(k x) / cosh(k d), k = (1 + j) / delta.
//
// BM_SkinSlabSolve: the AC solver's entry (SolveHarmonicProblem) on the
// problem opened from its files: reading, assembly, the elimination of the
// block interiors, the iteration on the skeleton, the results file. Opening
// and closing are not timed. Counters: nodes, the iterations of the
// skeleton solve, the largest nodal error |A - A(x)| of the solver's 64-bit
// values (the amplitude on the faces is 1), the peak resident memory during
// the solve (`VmHWM_MB`) and that peak less what the process held at its
// start (`solve_MB`).
//
// BM_SkinSlabOpenAndDraw: the AC results document opened on the solved
// slab (model, meshes, labels and the solution record) and its first field
// picture built (the colour map of the RMS flux density and the isolines
// of the potential, with the picture's default settings derived from every
// node) into a sink that only counts. Counters: nodes, the colour polygons
// and isoline pieces drawn, and the two steps' own times (`open_ms`,
// `draw_ms`).
//
// The problem files are built once per process in a temporary folder
// (removed at exit); with CALVORA_BENCH_DIR set they are kept there and
// reused by later runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "bench/bench_process.h"
#include "data/data_doc.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_controllers.h"
#include "problem/solve_dialog.h"
#include "solver/ac/ac_solver.h"

namespace {

namespace fs = std::filesystem;
using namespace Examples;
using BenchProcess::PeakResidentMB;
using BenchProcess::ResetPeakResident;
using BenchProcess::ResidentMB;
using Complex = std::complex<double>;

constexpr double kSigma = 5.8e7, kFrequency = 50.0, kHalfWidth = 0.01, kHeight = 0.02;

// Mesh nodes per h^2 of area that the mesher puts into the plate with
// vertex spacing h (measured at 10k-1M nodes).
constexpr double kDensity = 1.22;
constexpr double kArea = 2 * kHalfWidth * kHeight;

double SpacingFor(double nodes) { return std::sqrt(kArea * kDensity / nodes); }

Complex Exact(double x) {
    const double delta = 1.0 / std::sqrt(kPi * kFrequency * kMu0 * kSigma);
    const Complex k = Complex(1.0, 1.0) / delta;
    return std::cosh(k * x) / std::cosh(k * kHalfWidth);
}

BenchProcess::BenchFolder& Folder() {
    static BenchProcess::BenchFolder folder("calvora_ac_bench_");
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
        auto* a = new CCalvoraApp;
        a->InstallServices();
        return a;
    }();
    return *app;
}

struct BuiltProblem {
    std::string folder;
    std::string problemPath;
    std::string modelPath;
    int nodes = 0;
};

// The problem of about `target` nodes, built on first use (or found in a
// kept folder).
const BuiltProblem& Problem(int64_t target) {
    static std::map<int64_t, BuiltProblem> built;
    if (auto it = built.find(target); it != built.end()) return it->second;
    App();
    BuiltProblem p;
    p.folder = Folder().Path() + "/skin" + std::to_string(target);
    p.problemPath = p.folder + "/slab.pbm";
    p.modelPath = p.folder + "/slab.mod";
    if (fs::exists(p.problemPath) && fs::exists(p.modelPath)) {
        p.nodes = static_cast<int>(ReadMeshNodes(p.modelPath).size());
    } else {
        fs::create_directories(p.folder);
        ProblemBuilder b(p.folder, 6);
        const double d = kHalfWidth;
        b.Polygon({{-d, 0}, {d, 0}, {d, kHeight}, {-d, kHeight}});
        b.Spacing(SpacingFor(static_cast<double>(target)));
        b.BlockLabel({0, kHeight / 2}, "Slab");
        b.EdgeLabel("Faces", OnLineX(-d)).EdgeLabel("Faces", OnLineX(d));
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, static_cast<float>(kSigma)));
        b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
        p.nodes = b.Mesh();
        p.problemPath = b.Write("slab");
    }
    return built.emplace(target, p).first->second;
}

// The largest |A - A(x)| over the solver's results file, whose last 16
// bytes per node hold the real and imaginary parts (f64) in results order
// after the header and the conductor block; infinity for a NaN or a file too
// short.
double SolverFileMaxError(const BuiltProblem& p) {
    const std::vector<Point> points = ReadMeshNodes(p.modelPath);
    CFile file(ResultsPathOf(p.problemPath).str(), CFile::modeRead);
    const std::uint64_t values = 16 * points.size();
    if (file.GetLength() < ResultsFormat::kHeaderSize + values) return INFINITY;
    file.Seek(static_cast<std::int64_t>(file.GetLength() - values), CFile::begin);
    std::vector<double> v(2 * points.size());
    if (file.Read(v.data(), static_cast<unsigned>(values)) != values) return INFINITY;
    double worst = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double err = std::abs(Complex(v[2 * k], v[2 * k + 1]) - Exact(points[k].x));
        if (!(err <= worst)) worst = std::isnan(err) ? INFINITY : err;
    }
    return worst;
}

void BM_SkinSlabSolve(benchmark::State& state) {
    ProblemSpace::ScopedUnattended unattended(true);
    const BuiltProblem& p = Problem(state.range(0));
    double peak = 0, growth = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(ResultsPathOf(p.problemPath).str());
        auto problem = std::make_unique<OpenedProblem>(p.problemPath);
        (**problem).m_fFrequency = static_cast<float>(kFrequency);
        SolveDialog dialog({}, {}, false);
        ResetPeakResident();
        const double before = ResidentMB();
        (**problem).m_bSolving = true;
        (**problem).m_SolveResult.Clear();
        state.ResumeTiming();
        const int result = SolverSpaceEddy::SolveHarmonicProblem(**problem, &dialog);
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
    state.counters["nodes"] = p.nodes;
    state.counters["iterations"] = iterations;
    state.counters["max_err"] = SolverFileMaxError(p);
    state.counters["VmHWM_MB"] = peak;
    state.counters["solve_MB"] = growth;
}

// Counts what a picture hands over.
class CountingPictureSink : public ShowSpace::FieldPictureSink {
  public:
    void FillBlock(const ShowSpace::PostBlock&, int, const std::vector<FloatPoint>&) override {
        ++blocks;
    }
    void FillLevelPolygon(const ShowSpace::LevelPolygon&) override { ++polygons; }
    void MeshLine(FloatPoint, FloatPoint) override { ++lines; }
    void Isoline(const ShowSpace::IsolineSegment&) override { ++isolines; }
    void Arrow(FloatPoint, FloatPoint) override { ++arrows; }
    void ModelEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>&) override { ++edges; }
    long blocks = 0, polygons = 0, lines = 0, isolines = 0, arrows = 0, edges = 0;
};

void BM_SkinSlabOpenAndDraw(benchmark::State& state) {
    ProblemSpace::ScopedUnattended unattended(true);
    const BuiltProblem& p = Problem(state.range(0));
    auto problem = std::make_unique<OpenedProblem>(p.problemPath);
    (**problem).m_fFrequency = static_cast<float>(kFrequency);
    {
        // The whole solve road (the post-solve stage writes the results
        // file the post-processor reads), once.
        fs::remove(ResultsPathOf(p.problemPath).str());
        ProblemSpace::COneStepController controller;
        (**problem).SolveWithController(false, &controller);
        if ((**problem).m_SolveResult.Failed()) {
            state.SkipWithError(
                ("the solve failed: " + (**problem).m_SolveResult.GetText()).c_str());
            return;
        }
    }
    double openMs = 0, drawMs = 0;
    CountingPictureSink last;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        auto doc = std::make_unique<ShowSpaceEddy::ShowDoc>();
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(**problem)) {
            state.SkipWithError(("the results did not open: " + doc->LastOpenError()).c_str());
            break;
        }
        const auto t1 = Clock::now();
        ShowSpaceEddy::AcPictureRequest request;
        request.layers = ShowSpaceEddy::kAcLayerColourMap | ShowSpaceEddy::kAcLayerIsolines;
        request.colourCode = ShowSpaceEddy::MakeLocalValueCode(2, 1, 6);
        request.settings = ShowSpaceEddy::DefaultAcPictureSettings(*doc, {});
        CountingPictureSink sink;
        ShowSpaceEddy::BuildAcFieldPicture(*doc, request, sink);
        const auto t2 = Clock::now();
        openMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        drawMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
        last = sink;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = p.nodes;
    state.counters["polygons"] = static_cast<double>(last.polygons);
    state.counters["isolines"] = static_cast<double>(last.isolines);
    state.counters["open_ms"] = openMs;
    state.counters["draw_ms"] = drawMs;
}

BENCHMARK(BM_SkinSlabSolve)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinSlabSolve)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinSlabOpenAndDraw)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinSlabOpenAndDraw)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
