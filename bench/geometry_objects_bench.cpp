// 10,000 edges drawn and meshed through the geometry objects in process, as
// a client's script does: a strip of 3,333 unit squares (3 n + 1 edges),
// every edge one Shapes.AddEdge, then one Shapes.BuildMesh. With deferred
// updates (what a long script asks for) and without them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "corvane/corvane.h"
#include "automation/document_objects.h"
#include "automation/geometry/edit_context.h"
#include "automation/value_objects.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "platform/com/com_ptr.h"

namespace {

using namespace Automation;

// Each square adds its bottom, top and left side; its right side is the next square's left one, so
// no shared side is drawn twice. With squares = 2 the loop draws 6 edges and the closing line
// makes 7; with 3333 it is 9999 + 1 = 10,000.
void DrawStrip(Corvane::Shapes* shapes, int squares) {
    auto point = [](double x, double y) {
        ComPtr<Corvane::Point> p;
        NewPointObject(x, y, p.Receive());
        return p;
    };
    auto edge = [&](double x0, double y0, double x1, double y1) {
        ComPtr<Corvane::ShapeRange> range;
        // The two point objects are temporaries that live until the end of this full expression,
        // so the raw pointers from Get() stay valid for the whole call.
        shapes->AddEdge(point(x0, y0).Get(), point(x1, y1).Get(), 0.0, range.Receive());
    };
    for (int i = 0; i < squares; ++i) {
        edge(i, 0, i + 1, 0);
        edge(i, 1, i + 1, 1);
        edge(i, 0, i, 1);
    }
    // The last square has no right neighbour to supply this side; without it that square would
    // stay open and not bound a region.
    edge(squares, 0, squares, 1);
}

void BM_TenThousandEdgesDrawnAndMeshed(benchmark::State& state) {
    InstallDocumentObjects();
    MeshSpace::InstallMesher();
    const bool defer = state.range(0) != 0;
    std::int64_t edges = 0, nodes = 0;
    // Overwritten in each iteration, so the counters show the last one; the cases registered below
    // run a single iteration.
    double drawSeconds = 0, meshSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<ModelSpace::CModelDocImpl>();
        // The unique_ptr owns the document, so automatic deletion is turned off and reset() below
        // is what destroys it.
        doc->m_bAutoDelete = false;
        doc->OnNewDocument();
        ComPtr<Corvane::IModel> model;
        GetDocumentObject(*doc, model.Receive());
        ComPtr<Corvane::Shapes> shapes;
        model->get_Shapes(shapes.Receive());
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        // Set after the clock starts, so the cost of the switch counts towards draw_s.
        model->put_DeferUpdates(defer ? VARIANT_TRUE : VARIANT_FALSE);
        DrawStrip(shapes.Get(), static_cast<int>(state.range(1)));
        const auto drawn = std::chrono::steady_clock::now();
        shapes->BuildMesh(VARIANT_FALSE, VARIANT_FALSE);
        // Deferral ends before the last clock reading, so any work this call triggers counts
        // towards mesh_s.
        model->put_DeferUpdates(VARIANT_FALSE);
        const auto meshed = std::chrono::steady_clock::now();
        drawSeconds = std::chrono::duration<double>(drawn - start).count();
        meshSeconds = std::chrono::duration<double>(meshed - drawn).count();

        state.PauseTiming();
        // The edge count is read back from the model instead of computed from the argument, so the
        // counter shows what the drawing really produced.
        ComPtr<Corvane::ShapeRange> all;
        shapes->get_Edges(all.Receive());
        std::int32_t count = 0;
        all->get_Count(&count);
        edges = count;
        nodes = doc->meshNodeCount;
        // The interface pointers are released while the document still exists; only then is it
        // closed and destroyed.
        shapes = nullptr;
        model = nullptr;
        doc->CloseWithoutDelete();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["mesh_nodes"] = static_cast<double>(nodes);
    state.counters["draw_s"] = drawSeconds;
    state.counters["mesh_s"] = meshSeconds;
}
// Arguments: deferred updates (1) or not (0), squares (3333: 10,000 edges).
BENCHMARK(BM_TenThousandEdgesDrawnAndMeshed)
    ->Args({1, 3333})
    ->Args({1, 1000})
    ->Args({0, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same strip drawn straight through the model's editing kernel, one
// recorded operation per edge in the automation context: the share of the
// objects themselves is the difference.
void BM_TenThousandEdgesThroughTheKernel(benchmark::State& state) {
    const int squares = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<ModelSpace::CModelDocImpl>();
        doc->m_bAutoDelete = false;
        doc->OnNewDocument();
        // The switch is reached through the class, not through this document, so it outlasts it
        // and has to be set back after the run.
        ModelSpace::CModelDocImpl::DeferredUpdateSwitch() = true;
        state.ResumeTiming();
        auto edge = [&](double x0, double y0, double x1, double y1) {
            // The coordinates are whole numbers up to 3333, which a float holds exactly, so edges
            // that share a corner get identical end points.
            FloatPoint a{static_cast<float>(x0), static_cast<float>(y0)};
            FloatPoint b{static_cast<float>(x1), static_cast<float>(y1)};
            doc->BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(),
                                AutomationEditContext());
            doc->AddEdge(a, b, 0.0, AutomationEditContext());
            doc->EndOperation();
        };
        for (int i = 0; i < squares; ++i) {
            edge(i, 0, i + 1, 0);
            edge(i, 1, i + 1, 1);
            edge(i, 0, i, 1);
        }
        edge(squares, 0, squares, 1);
        state.PauseTiming();
        ModelSpace::CModelDocImpl::DeferredUpdateSwitch() = false;
        doc->CloseWithoutDelete();
        doc.reset();
        state.ResumeTiming();
    }
}
// No mesh is built here and updates are deferred, so the time compares with draw_s of the deferred
// cases above at the same number of squares, not with their total time.
BENCHMARK(BM_TenThousandEdgesThroughTheKernel)
    ->Arg(3333)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
