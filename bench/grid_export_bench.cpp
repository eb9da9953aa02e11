// Grid export benchmark: the coaxial capacitor of the examples (a = 1 cm at
// 100 V, b = 2 cm at 0 V) solved at about 1M mesh nodes, its result opened,
// and the potential and field strength written on a grid of 1000 x 1000
// points over the result's extent (BM_GridExport/1000), as the grid export
// of a field window writes them: each point is located by walking from the
// triangle of the point before it. A grid of 100 x 100 on the same result
// (BM_GridExport/100) shows the cost per point when the points lie far
// apart. Building, solving and opening are not timed.
//
// Counters: the mesh nodes, the points written, the points the walk found
// and the points that needed the search over the blocks (the first of each
// row and those beside the annulus), and the largest error of the exported
// potential against V(r) = U ln(b/r) / ln(b/a) inside the annulus.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_process.h"
#include "bench/coax_size.h"
#include "data/label_kinds.h"
#include "examples/example_set.h"
#include "mesh/mesh_driver.h"
#include "platform/message_box.h"
#include "post/grid_export.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

namespace {

namespace fs = std::filesystem;

BenchProcess::BenchFolder& Folder() {
    static BenchProcess::BenchFolder folder("calvora_grid_export_bench_");
    return folder;
}

// The result of the coaxial problem at about `nodes` nodes: built, solved
// and opened on first use (a kept folder's solved problem is reused).
struct SolvedCoax {
    CProblemDoc* problem = nullptr;
    std::unique_ptr<ShowSpace::ShowDoc> doc;
    int nodes = 0;
    std::string error;
};

SolvedCoax& Coax(int nodes) {
    static SolvedCoax* solved = [nodes] {
        auto* s = new SolvedCoax;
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
        const Examples::Example* example = Examples::FindExample("coaxial");
        const std::string folder = Folder().Path() + "/coax" + std::to_string(nodes);
        fs::create_directories(folder);
        const bool built = fs::exists(example->ProblemPath(folder));
        if (!built) example->Build(folder, BenchCoax::SpacingFor(nodes));
        ProblemSpace::ScopedUnattended unattended(true);
        s->problem = OpenForBatch(example->ProblemPath(folder));
        if (s->problem == nullptr) {
            s->error = "the problem did not open";
            return s;
        }
        ProblemSpace::COneStepController controller;
        s->problem->SolveWithController(false, &controller);
        if (s->problem->m_SolveResult.Failed()) {
            s->error = "the solve failed: " + s->problem->m_SolveResult.GetText();
            return s;
        }
        s->doc = std::make_unique<ShowSpace::ShowDoc>();
        s->doc->m_bAutoDelete = false;
        if (!s->doc->OpenFor(*s->problem)) {
            s->error = "the result did not open: " + s->doc->LastOpenError();
            s->doc.reset();
            return s;
        }
        s->nodes = s->doc->m_nNodeCounter;
        return s;
    }();
    return *solved;
}

// The largest |V - V(r)| of the exported lines inside the annulus (away
// from its edges by a twentieth of its width).
double MaxPotentialError(const std::string& path, double unitsPerMetre) {
    using Examples::Setup::kCoaxA, Examples::Setup::kCoaxB, Examples::Setup::kCoaxU;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // counts
    std::getline(in, line);  // titles
    double worst = 0.0;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        double x = 0, y = 0, v = 0;
        if (!(cells >> x >> y >> v)) continue;
        const double r = std::hypot(x, y) / unitsPerMetre;
        if (r < kCoaxA * 1.05 || r > kCoaxB * 0.975) continue;
        worst = std::max(worst,
                         std::fabs(v - kCoaxU * std::log(kCoaxB / r) / std::log(kCoaxB / kCoaxA)));
    }
    return worst;
}

void BM_GridExport(benchmark::State& state) {
    SolvedCoax& coax = Coax(1000000);
    if (coax.doc == nullptr) {
        state.SkipWithError(coax.error.c_str());
        return;
    }
    ShowSpace::ShowDoc& doc = *coax.doc;
    const auto family = ShowSpace::MakeScalarFamily(doc);
    const int n = static_cast<int>(state.range(0));
    ShowSpace::GridExportSettings settings;
    settings.rect = doc.GetExtent();
    settings.x0 = settings.rect.x0;
    settings.y0 = settings.rect.y0;
    // n points a side: the extent in n - 1 steps (a little less, so that
    // float rounding keeps the last point).
    settings.dx = (settings.rect.x1 - settings.rect.x0) / (n - 1) * (1 - 1e-6);
    settings.dy = (settings.rect.y1 - settings.rect.y0) / (n - 1) * (1 - 1e-6);
    settings.mask = 0x3;  // V and |E|
    settings.path = Folder().Path() + "/grid" + std::to_string(n) + ".txt";
    ShowSpace::ExportOutcome outcome;
    for (auto _ : state) {
        outcome = ShowSpace::WriteGridExport(*family, settings);
        if (!outcome.ok) {
            state.SkipWithError(outcome.error.c_str());
            break;
        }
    }
    state.counters["nodes"] = coax.nodes;
    state.counters["points"] = static_cast<double>(outcome.points);
    state.counters["walked"] = static_cast<double>(outcome.walked);
    state.counters["searched"] = static_cast<double>(outcome.searched);
    state.counters["max_error_V"] = MaxPotentialError(settings.path, doc.GetUnitsPerMetre());
    state.counters["file_MB"] = static_cast<double>(fs::file_size(settings.path)) / 1e6;
}

BENCHMARK(BM_GridExport)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExport)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
