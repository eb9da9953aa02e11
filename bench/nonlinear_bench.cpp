// Nonlinear solver benchmarks: a two-layer iron slab in plane magnetostatics
// (x from 0 to 1 m, y from 0 to 0.4 m; A = 0 on x = 0 and 1.5 Wb/m on
// x = 1; layer 1, x < 0.4, with H = a B + k B^3, a = 1 / (1000 mu0),
// k = 500; layer 2 a straight line of relative permeability 500) at about
// 10k, 100k and 1M mesh nodes, single thread. Run the 1M case on its own
// (--benchmark_filter=/1000000) for figures not mixed with the smaller
// cases' memory.
//
// BM_IronNonlinear: the nonlinear family's entry
// (SolverSpace::SolveNonlinearProblem) on the problem opened from its files.
// Counters: nodes, passes (the nonlinear passes of the solve), s_per_pass,
// pass_over_linear (the time of one pass over the time of the linear solve
// of the same mesh with the initial reluctivity of layer 1, measured once
// before the timed runs; the aim is at most 1.5) and max_error (the largest
// nodal error of the potential against the scalar root of
// nu1(B1) B1 = nu2 B2, B1 w1 + B2 w2 = dA, in Wb/m).
//
// BM_IronLinear: the linear family on that linear variant, for comparison.
//
// The problems are built once per process in a temporary folder (removed at
// exit).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "data/data_docs.h"
#include "data/labels_magnetic.h"
#include "examples/example_results.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"

namespace {

namespace fs = std::filesystem;
using Examples::Point;

constexpr double kMu0 = 1.2566370614359173e-6;
constexpr double kW1 = 0.4, kW2 = 0.6, kHeight = 0.4, kDA = 1.5;
// Mesh nodes per h^2 of area (as for the coaxial benchmark's meshes).
constexpr double kDensity = 1.22;

const float kA = static_cast<float>(1 / (1000 * kMu0));
const float kK = 500.0f;
const float kNu2 = static_cast<float>(1 / (500 * kMu0));

double H1(double b) { return kA * b + kK * b * b * b; }

// The potential of the slab: B1 from the flux balance by bisection.
double ExactPotential(double x) {
    static const double b1 = [] {
        double lo = 0, hi = kDA / kW1;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (mid * kW1 + H1(mid) / kNu2 * kW2 - kDA > 0 ? hi : lo) = mid;
        }
        return (lo + hi) / 2;
    }();
    const double b2 = H1(b1) / kNu2;
    return x <= kW1 ? b1 * x : b1 * kW1 + b2 * (x - kW1);
}

SplineMisc::splineNode Node(float x, float y, float b, float c, float d) {
    SplineMisc::splineNode n;
    n.x = x;
    n.y = y;
    n.b = b;
    n.c = c;
    n.d = d;
    return n;
}

// H(B) = a B + k B^3 as a curve (the second node continues the cubic).
LabelBody Iron(float a, float k) {
    MSAreaBody body;
    body.nonlinear = 1;
    const float x1 = 4.0f;
    body.curve.AppendNode(Node(0, 0, a, 0, k));
    body.curve.AppendNode(Node(x1, a * x1 + k * x1 * x1 * x1, a + 3 * k * x1 * x1, 3 * k * x1, k));
    LabelBody out;
    body.Encode(out);
    return out;
}

class Folder {
  public:
    Folder() {
        m_path = BenchProcess::MakeTempFolder("calvora_nonlinear_bench_");
        fs::create_directories(m_path + "/registry");
        setenv("CALVORA_REGISTRY_ROOT", (m_path + "/registry").c_str(), 0);
        SetMessageBoxQuiet(true);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

struct Built {
    std::string problemPath;
    int nodes = 0;
};

// The slab of about `target` nodes, nonlinear or with the linear variant's
// materials, built on first use.
const Built& Problem(int64_t target, bool nonlinear) {
    static std::map<std::pair<int64_t, bool>, Built> built;
    const auto key = std::make_pair(target, nonlinear);
    if (auto it = built.find(key); it != built.end()) return it->second;
    const std::string folder =
        TheFolder().Path() + "/" + (nonlinear ? "iron" : "linear") + std::to_string(target);
    fs::create_directories(folder);
    const double h = std::sqrt((kW1 + kW2) * kHeight * kDensity / static_cast<double>(target));
    Examples::ProblemBuilder b(folder, 1);
    b.Polygon({{0, 0}, {kW1, 0}, {kW1, kHeight}, {0, kHeight}});
    b.Polygon({{kW1, 0}, {kW1 + kW2, 0}, {kW1 + kW2, kHeight}, {kW1, kHeight}});
    b.Spacing(h);
    b.BlockLabel({kW1 / 2, kHeight / 2}, "Iron");
    b.BlockLabel({kW1 + kW2 / 2, kHeight / 2}, "Yoke");
    b.EdgeLabel("Left", Examples::OnLineX(0));
    b.EdgeLabel("Right", Examples::OnLineX(kW1 + kW2));
    if (nonlinear) {
        b.Data(CDataDoc::kAreaList, "Iron", Iron(kA, kK));
        b.Data(CDataDoc::kAreaList, "Yoke", Iron(kNu2, 0.0f));
    } else {
        b.Data(CDataDoc::kAreaList, "Iron", Examples::Permeability(1000));
        b.Data(CDataDoc::kAreaList, "Yoke", Examples::Permeability(500));
    }
    b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
    b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(static_cast<float>(kDA)));
    Built out;
    out.nodes = b.Mesh();
    out.problemPath = b.Write("slab");
    return built.emplace(key, out).first->second;
}

int Solve(CProblemDoc& problem, SolveDialog* dialog, bool nonlinear) {
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = nonlinear ? SolverSpace::SolveNonlinearProblem(problem, dialog)
                                 : SolverSpace::SolveLinearProblem(problem, dialog);
    problem.m_bSolving = false;
    return result;
}

// The largest nodal error of a steady results file (the model's node
// order, one f64 per node); infinity for a file of another length.
double MaxError(const Built& p) {
    const std::string model = fs::path(p.problemPath).replace_extension(".mod").string();
    const std::vector<Point> points = Examples::ReadMeshNodes(model);
    CFile file(ResultsPathOf(p.problemPath).str(), CFile::modeRead);
    if (file.GetLength() != ResultsFormat::kHeaderSize + 8 * points.size()) return INFINITY;
    ReadResultsHeader(file);
    std::vector<double> values(points.size());
    if (file.Read(values.data(), static_cast<unsigned>(8 * values.size())) != 8 * values.size())
        return INFINITY;
    double worst = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double err = std::fabs(values[k] - ExactPotential(points[k].x));
        if (!(err <= worst)) worst = std::isnan(err) ? INFINITY : err;
    }
    return worst;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_IronNonlinear(benchmark::State& state) {
    const Built& p = Problem(state.range(0), true);
    // One linear solve of the same mesh, untimed by the framework.
    double linearSeconds = 0;
    {
        const Built& linear = Problem(state.range(0), false);
        Examples::OpenedProblem problem(linear.problemPath);
        const auto start = std::chrono::steady_clock::now();
        if (Solve(*problem, nullptr, false) != 0) {
            state.SkipWithError(problem->m_SolveResult.GetText().c_str());
            return;
        }
        linearSeconds = Seconds(start);
    }
    Examples::OpenedProblem problem(p.problemPath);
    int passes = 0;
    double seconds = 0;
    for (auto _ : state) {
        SolveDialog dialog({}, {}, false);
        const auto start = std::chrono::steady_clock::now();
        if (Solve(*problem, &dialog, true) != 0) {
            state.SkipWithError(problem->m_SolveResult.GetText().c_str());
            return;
        }
        seconds = Seconds(start);
        passes = dialog.GetPass();
    }
    state.counters["nodes"] = p.nodes;
    state.counters["passes"] = passes;
    state.counters["s_per_pass"] = seconds / passes;
    state.counters["pass_over_linear"] = seconds / passes / linearSeconds;
    state.counters["max_error"] = MaxError(p);
}
BENCHMARK(BM_IronNonlinear)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_IronLinear(benchmark::State& state) {
    const Built& p = Problem(state.range(0), false);
    Examples::OpenedProblem problem(p.problemPath);
    for (auto _ : state) {
        if (Solve(*problem, nullptr, false) != 0) {
            state.SkipWithError(problem->m_SolveResult.GetText().c_str());
            return;
        }
    }
    state.counters["nodes"] = p.nodes;
}
BENCHMARK(BM_IronLinear)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
