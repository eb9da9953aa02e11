// Results open benchmark: the coaxial capacitor of the examples at the sizes
// of a parametric study's points (3k-12k nodes) and at 100k nodes, solved
// once untimed, then its results opened as a study point opens them.
//
// BM_ResultsOpen: the document's open alone (the model's geometry, the
// labels, the blocks' meshes and the last layer read).
// BM_ResultsFirstRanges: the first read of the document's ranges after a
// fresh open, as the field window's default picture reads them: the
// recovery of the field's derivatives and the ranges of every quantity
// (the open itself untimed).
//
// BM_ResultsFirstCharge: the charge along a circle between the conductors
// (two half arcs at the geometric mean of the radii, as a study point draws
// it) on freshly opened results, after the caches were filled with other
// memory (the field window and the requests between a point's open and its
// integral do that): the contour walk's first touch of the blocks near the
// circle (the open and the caches' filling untimed). Counter: the charge in
// nC/m against 2 pi eps0 U / ln(b/a), 8.03.
//
// Counters: the mesh nodes, and the document's range of the potential
// (code 0) against the example's 0 and 100 V, so that a run that reads the
// wrong layer or skips nodes shows.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/math_constants.h"
#include "bench/bench_process.h"
#include "bench/coax_size.h"
#include "data/label_kinds.h"
#include "examples/example_set.h"
#include "mesh/mesh_driver.h"
#include "platform/message_box.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

namespace {

namespace fs = std::filesystem;

BenchProcess::BenchFolder& Folder() {
    static BenchProcess::BenchFolder folder("calvora_results_open_bench_");
    return folder;
}

struct SolvedCoax {
    CProblemDoc* problem = nullptr;
    std::string error;
};

// The coaxial problem at about `nodes` nodes, built and solved on first use
// (a kept folder's solved problem is reused).
SolvedCoax& Coax(int nodes) {
    static std::map<int, SolvedCoax> solved;
    const auto found = solved.find(nodes);
    if (found != solved.end()) return found->second;
    SolvedCoax& s = solved[nodes];
    static const bool installed = [] {
        const std::string registry = Folder().Path() + "/registry";
        fs::create_directories(registry);
        setenv("CALVORA_REGISTRY_ROOT", registry.c_str(), 0);
        SetMessageBoxQuiet(true);
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        ShowSpace::InstallDerivativeSteps();
        ShowSpace::InstallRangeSteps();
        return true;
    }();
    (void)installed;
    const Examples::Example* example = Examples::FindExample("coaxial");
    const std::string folder = Folder().Path() + "/coax" + std::to_string(nodes);
    fs::create_directories(folder);
    if (!fs::exists(example->ProblemPath(folder)))
        example->Build(folder, BenchCoax::SpacingFor(nodes));
    ProblemSpace::ScopedUnattended unattended(true);
    s.problem = OpenForBatch(example->ProblemPath(folder));
    if (s.problem == nullptr) {
        s.error = "the problem did not open";
        return s;
    }
    ProblemSpace::COneStepController controller;
    s.problem->SolveWithController(false, &controller);
    if (s.problem->m_SolveResult.Failed())
        s.error = "the solve failed: " + s.problem->m_SolveResult.GetText();
    return s;
}

std::unique_ptr<ShowSpace::ShowDoc> NewDocument() {
    auto doc = std::make_unique<ShowSpace::ShowDoc>();
    doc->m_bAutoDelete = false;
    return doc;
}

// Opens the document for `coax`; false (and the run skipped with the
// reason) when the problem did not solve or its results did not open.
bool OpenOrSkip(benchmark::State& state, const SolvedCoax& coax, ShowSpace::ShowDoc& doc) {
    if (!coax.error.empty()) {
        state.SkipWithError(coax.error.c_str());
        return false;
    }
    if (!doc.OpenFor(*coax.problem)) {
        state.SkipWithError(("the result did not open: " + doc.LastOpenError()).c_str());
        return false;
    }
    return true;
}

void Report(benchmark::State& state, const ShowSpace::ShowDoc& doc) {
    state.counters["nodes"] = doc.m_nNodeCounter;
    state.counters["U_min"] = doc.RangeMinimum()[0];
    state.counters["U_max"] = doc.RangeMaximum()[0];
}

void BM_ResultsOpen(benchmark::State& state) {
    const SolvedCoax& coax = Coax(static_cast<int>(state.range(0)));
    auto doc = NewDocument();
    for (auto _ : state) {
        if (!OpenOrSkip(state, coax, *doc)) return;
    }
    Report(state, *doc);
}

void BM_ResultsFirstRanges(benchmark::State& state) {
    const SolvedCoax& coax = Coax(static_cast<int>(state.range(0)));
    auto doc = NewDocument();
    for (auto _ : state) {
        state.PauseTiming();
        if (!OpenOrSkip(state, coax, *doc)) return;
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->RangeMinimum());
    }
    Report(state, *doc);
}

// The two steps of the first range read on their own, repeated on one open
// document: the derivative recovery, and the ranges of every quantity.
void BM_ResultsDerivatives(benchmark::State& state) {
    auto doc = NewDocument();
    if (!OpenOrSkip(state, Coax(static_cast<int>(state.range(0))), *doc)) return;
    for (auto _ : state) ShowSpace::RecoverLayerDerivatives(*doc);
    Report(state, *doc);
}

void BM_ResultsRanges(benchmark::State& state) {
    auto doc = NewDocument();
    if (!OpenOrSkip(state, Coax(static_cast<int>(state.range(0))), *doc)) return;
    doc->EnsureDerivatives();
    for (auto _ : state) ShowSpace::RecomputeRanges(*doc);
    Report(state, *doc);
}

void BM_ResultsFirstCharge(benchmark::State& state) {
    const SolvedCoax& coax = Coax(static_cast<int>(state.range(0)));
    auto doc = NewDocument();
    // Larger than the last-level cache: touching it leaves none of the
    // document's lines there.
    std::vector<unsigned char> other(std::size_t{64} << 20, 1);
    double charge = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!OpenOrSkip(state, coax, *doc)) return;
        const float r = static_cast<float>(
            std::sqrt(Examples::Setup::kCoaxA * Examples::Setup::kCoaxB) * doc->GetUnitsPerMetre());
        ShowSpace::CContour circle(doc.get());
        ShowSpace::CBranch* branch = circle.AddBranch();
        branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
        branch->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
        circle.Recompute();
        for (std::size_t i = 0; i < other.size(); i += 64) other[i] += 1;
        benchmark::DoNotOptimize(other.data());
        state.ResumeTiming();
        ShowSpace::IntegralResult result;
        const ShowSpace::IntegrationOutcome outcome =
            ShowSpace::IntegrateAlongContour(*doc, 5, circle, result);
        if (!outcome.Ok()) {
            state.SkipWithError(("the integral failed: " + outcome.message).c_str());
            return;
        }
        charge = result[0];
    }
    Report(state, *doc);
    state.counters["charge_nC"] = std::fabs(charge) * 1e9;
}

}  // namespace

BENCHMARK(BM_ResultsFirstCharge)
    ->Arg(3000)
    ->Arg(12000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultsDerivatives)->Arg(12000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultsRanges)->Arg(12000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultsOpen)->Arg(3000)->Arg(12000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultsFirstRanges)->Arg(3000)->Arg(12000)->Arg(100000)->Unit(benchmark::kMicrosecond);
