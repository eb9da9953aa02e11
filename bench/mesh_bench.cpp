// Meshing benchmarks: the advancing front and the smoothing of one piece, on
// a unit square and on the upper half of the annulus between radii 1 cm and
// 2 cm, at about 10k, 100k and 1M nodes, single thread.
//
// Counters: nodes and triangles of the mesh, triangles per second, the bytes
// of the mesh pools and of the front's search structures, and the process's
// peak resident memory (VmHWM) after the run.
//
// Whole-model benchmarks (BM_Driver*): a unit square and the coaxial annulus
// of radii 1 cm and 2 cm (two circles of two half-circle arcs each) drawn
// through the editing kernel, every vertex given a user spacing, and meshed
// by the build command through the mesh driver (spacings, bridging, cutting,
// front and smoothing of every piece, undo recording), at about 10k, 100k
// and 1M nodes. Drawing the model is not timed. Counters besides the above:
// the pieces the cutter made, and the mesh nodes on the contour edges and on
// the mesher's cut edges. VmHWM is the peak of the whole process (undo
// records of the build included), so run each case on its own
// (--benchmark_filter) for a figure of that case alone. `faults` counts the
// minor page faults of the timed builds per build: memory the build had to
// map afresh (on virtual machines each costs tens of microseconds), which a
// build repeated in memory it already holds should not need.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "mesh/advancing_front.h"
#include "mesh/mesh_driver.h"
#include "mesh/smoothing.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"

namespace {

using ModelOnlySpace::maAreaCache;
using ModelOnlySpace::miEdge;
using ModelOnlySpace::miNode;

constexpr double kPi = 3.14159265358979323846;

// The boundary spacing for about `nodes` nodes on `area`: one node per h^2
// (an equilateral mesh has 2/sqrt(3) per h^2; the front's meshes of large
// pieces coarsen a little towards the middle).
double SpacingFor(double area, double nodes) { return std::sqrt(area / nodes); }

void AppendLine(std::vector<FloatPoint>& ring, double x0, double y0, double x1, double y1,
                double h) {
    const int parts = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / h)));
    for (int k = 0; k < parts; ++k) {
        const double t = static_cast<double>(k) / parts;
        ring.push_back(FloatPoint{static_cast<float>(x0 + t * (x1 - x0)),
                                  static_cast<float>(y0 + t * (y1 - y0))});
    }
}

void AppendArc(std::vector<FloatPoint>& ring, double r, double a0, double a1, double h) {
    const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(a1 - a0) * r / h)));
    for (int k = 0; k < parts; ++k) {
        const double a = a0 + (a1 - a0) * k / parts;
        ring.push_back(
            FloatPoint{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
    }
}

std::vector<FloatPoint> UnitSquare(double nodes) {
    const double h = SpacingFor(1.0, nodes);
    std::vector<FloatPoint> ring;
    AppendLine(ring, 0, 0, 1, 0, h);
    AppendLine(ring, 1, 0, 1, 1, h);
    AppendLine(ring, 1, 1, 0, 1, h);
    AppendLine(ring, 0, 1, 0, 0, h);
    return ring;
}

// The upper half of the coaxial annulus of radii 1 cm and 2 cm (metres).
std::vector<FloatPoint> HalfAnnulus(double nodes) {
    const double r1 = 0.01, r2 = 0.02;
    const double h = SpacingFor(kPi * (r2 * r2 - r1 * r1) / 2.0, nodes);
    std::vector<FloatPoint> ring;
    AppendLine(ring, r1, 0.0, r2, 0.0, h);
    AppendArc(ring, r2, 0.0, kPi, h);
    AppendLine(ring, -r2, 0.0, -r1, 0.0, h);
    AppendArc(ring, r1, kPi, 0.0, h);
    return ring;
}

double PeakResidentMB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0.0;
    char line[256];
    double kb = 0.0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    }
    std::fclose(f);
    return kb / 1024.0;
}

double PoolBytes(const MemPool& pool) {
    if (pool.ElementsPerChunk() == 0) return 0.0;
    const double chunks = std::ceil(static_cast<double>(pool.GetCount()) / pool.ElementsPerChunk());
    return chunks * (pool.ChunkSize() + MemPool::kChunkHeaderBytes - MemPool::kLogicalChunkHeader);
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double MeshBytes(const maAreaCache& mesh) {
    return PoolBytes(mesh.boundaryNodes) + PoolBytes(mesh.meshNodes) + PoolBytes(mesh.meshEdges);
}

enum class Stage { Front, FrontAndSmoothing, Smoothing };

void RunMesh(benchmark::State& state, std::vector<FloatPoint> (*shape)(double), Stage stage) {
    const std::vector<FloatPoint> ring = shape(static_cast<double>(state.range(0)));
    int64_t nodes = 0, triangles = 0, sweeps = 0;
    double bytes = 0.0, indexBytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = std::make_unique<maAreaCache>();
        MeshSpace::AreaMesh::AppendBoundaryPoints(*mesh, ring);
        if (stage != Stage::Smoothing) state.ResumeTiming();
        const int32_t result = MeshSpace::AreaMesh::MeshBoundaryRing(*mesh, 0);
        if (stage == Stage::Smoothing) state.ResumeTiming();
        if (result < 0) {
            state.SkipWithError("the front failed");
            break;
        }
        if (stage != Stage::Front) sweeps = MeshSpace::SmoothMesh(*mesh).sweeps;
        state.PauseTiming();
        nodes = mesh->boundaryNodes.GetCount() + mesh->meshNodes.GetCount();
        // A triangulated disc: F = E - V + 1.
        triangles = mesh->meshEdges.GetCount() - nodes + 1;
        bytes = MeshBytes(*mesh);
        indexBytes = static_cast<double>(MeshSpace::LastFrontStatistics().indexBytes);
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(triangles),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    state.counters["mesh_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["index_MB"] = indexBytes / (1024.0 * 1024.0);
    state.counters["VmHWM_MB"] = PeakResidentMB();
    if (stage != Stage::Front) state.counters["sweeps"] = static_cast<double>(sweeps);
}

void BM_FrontSquare(benchmark::State& state) { RunMesh(state, UnitSquare, Stage::Front); }
void BM_FrontHalfAnnulus(benchmark::State& state) { RunMesh(state, HalfAnnulus, Stage::Front); }
void BM_SmoothSquare(benchmark::State& state) { RunMesh(state, UnitSquare, Stage::Smoothing); }
void BM_SmoothHalfAnnulus(benchmark::State& state) {
    RunMesh(state, HalfAnnulus, Stage::Smoothing);
}
void BM_MeshSquare(benchmark::State& state) {
    RunMesh(state, UnitSquare, Stage::FrontAndSmoothing);
}
void BM_MeshHalfAnnulus(benchmark::State& state) {
    RunMesh(state, HalfAnnulus, Stage::FrontAndSmoothing);
}

#define CALVORA_MESH_SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_FrontSquare)->CALVORA_MESH_SIZES;
BENCHMARK(BM_FrontHalfAnnulus)->CALVORA_MESH_SIZES;
BENCHMARK(BM_SmoothSquare)->CALVORA_MESH_SIZES;
BENCHMARK(BM_SmoothHalfAnnulus)->CALVORA_MESH_SIZES;
BENCHMARK(BM_MeshSquare)->CALVORA_MESH_SIZES;
BENCHMARK(BM_MeshHalfAnnulus)->CALVORA_MESH_SIZES;

// ---------------------------------------------------------------------------
// Whole models through the mesh driver

using ModelOnlySpace::FlagMesh;
using ModelOnlySpace::FlagUserSpacing;
using ModelOnlySpace::maArea;
using ModelOnlySpace::maNode;
using ModelSpace::CModelDocImpl;
using ModelSpace::EditContext;

// Vertices closer than this are one vertex when drawing (metres).
constexpr double kDrawPick = 1e-7;

EditContext AutomationContext() {
    EditContext c;
    c.interactive = 0;
    c.grouping = 1;
    return c;
}

std::unique_ptr<CModelDocImpl> NewDocument() {
    auto doc = std::make_unique<CModelDocImpl>();
    doc->OnNewDocument();
    return doc;
}

template <class F>
void Draw(CModelDocImpl& doc, F edit) {
    doc.BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(), AutomationContext());
    edit();
    doc.SetModifiedFlag(true);
    doc.EndOperation();
}

void DrawSquareModel(CModelDocImpl& doc) {
    Draw(doc, [&] {
        const double pts[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        maNode* v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = doc.FindOrAddNode(pts[k][0], pts[k][1], kDrawPick, AutomationContext());
        }
        for (int k = 0; k < 4; ++k) doc.InsertEdge(v[k], v[(k + 1) % 4], 0.0, kDrawPick);
    });
}

void DrawAnnulusModel(CModelDocImpl& doc) {
    for (const double r : {0.02, 0.01}) {
        Draw(doc, [&] {
            maNode* a = doc.FindOrAddNode(r, 0.0, kDrawPick, AutomationContext());
            maNode* b = doc.FindOrAddNode(-r, 0.0, kDrawPick, AutomationContext());
            doc.InsertEdge(a, b, kPi, kDrawPick);
            doc.InsertEdge(b, a, kPi, kDrawPick);
        });
    }
}

// Every vertex of the model gets the user spacing h.
void SetAllSpacings(CModelDocImpl& doc, double h) {
    Draw(doc, [&] {
        for (maNode& v : doc.nodes) {
            v.SetSpacing(static_cast<float>(h));
            v.SetFlag(FlagUserSpacing, true);
        }
    });
}

struct DriverShape {
    void (*draw)(CModelDocImpl& doc);
    double area;  // square metres
    // Nodes per h^2 of area that the driver's meshes hold with vertex
    // spacing h (measured at 10k-1M nodes, within about 10%). Above the
    // 2/sqrt(3) of an equilateral mesh: the contour edges get nodes about
    // 1.4 h apart, and the cut pieces' meshes are denser than that, more so
    // between the annulus's arcs.
    double density;
};

constexpr double kAnnulusArea = kPi * (0.02 * 0.02 - 0.01 * 0.01);
const DriverShape kDriverSquare{DrawSquareModel, 1.0, 1.29};
const DriverShape kDriverAnnulus{DrawAnnulusModel, kAnnulusArea, 1.60};

// The vertex spacing that gives about `nodes` nodes.
double DriverSpacingFor(const DriverShape& shape, double nodes) {
    return std::sqrt(shape.area * shape.density / nodes);
}

void RunDriver(benchmark::State& state, const DriverShape& shape) {
    MeshSpace::InstallMesher();
    const double h = DriverSpacingFor(shape, static_cast<double>(state.range(0)));
    int64_t nodes = 0, triangles = 0, pieces = 0, contourNodes = 0, cutNodes = 0;
    int64_t faults = 0;
    // The largest sizes run once per process, while the smaller ones repeat
    // many times in memory they already hold. One untimed build first maps
    // the memory a build needs, so that every size is timed alike and the
    // growth measured is the mesher's, not the cost of the system handing a
    // fresh process its pages (high on virtual machines).
    if (state.range(0) >= 500000) {
        auto doc = NewDocument();
        shape.draw(*doc);
        SetAllSpacings(*doc, h);
        MeshSpace::RunMeshCommand(*doc, MeshSpace::MeshCommandId::kBuildAll, AutomationContext());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = NewDocument();
        shape.draw(*doc);
        SetAllSpacings(*doc, h);
        const long faultsBefore = MinorFaults();
        state.ResumeTiming();
        const bool built = MeshSpace::RunMeshCommand(*doc, MeshSpace::MeshCommandId::kBuildAll,
                                                     AutomationContext());
        state.PauseTiming();
        faults += MinorFaults() - faultsBefore;
        if (!built) {
            state.SkipWithError("the build failed");
            break;
        }
        nodes = doc->meshNodeCount;
        triangles = 0;
        pieces = 0;
        for (maArea& a : doc->areas) {
            if (!a.HasFlag(FlagMesh) || a.cache == nullptr) continue;
            const maAreaCache& m = *a.cache;
            // Every piece is a triangulated disc: F = E - V + 1.
            triangles +=
                m.meshEdges.GetCount() - (m.boundaryNodes.GetCount() + m.meshNodes.GetCount()) + 1;
            ++pieces;
        }
        contourNodes = 0;
        cutNodes = 0;
        for (ModelOnlySpace::maEdge& e : doc->edges) {
            (e.HasFlag(FlagMesh) ? cutNodes : contourNodes) +=
                static_cast<int64_t>(e.meshNodes.size());
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["contour_nodes"] = static_cast<double>(contourNodes);
    state.counters["cut_nodes"] = static_cast<double>(cutNodes);
    state.counters["tri_per_s"] = benchmark::Counter(static_cast<double>(triangles),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    state.counters["VmHWM_MB"] = PeakResidentMB();
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// Freed memory stays with the process (and large blocks come from the heap,
// not fresh mappings), so the warm-up above is not undone by the allocator
// giving its pages back between runs.
const bool kKeepFreedMemory = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest value allowed
    return true;
}();

void BM_DriverSquare(benchmark::State& state) { RunDriver(state, kDriverSquare); }
void BM_DriverAnnulus(benchmark::State& state) { RunDriver(state, kDriverAnnulus); }

BENCHMARK(BM_DriverSquare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverSquare)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverAnnulus)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverAnnulus)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
