// Model redraw benchmarks: a dense meshed model (a 4 x 4 grid of square
// blocks on the unit square, every vertex given the spacing for about 50k
// mesh nodes, so about 100k triangles, meshed by the mesh driver) drawn
// whole into the memory picture of a model view of about 1200 x 900 pixels,
// as its OnDraw does:
//   BM_RedrawMeshShown  fitted, the mesh drawn edge by edge;
//   BM_RedrawZoomedOut  zoomed out 40 times, each piece one dense-mesh fill;
//   BM_RedrawMeshHidden fitted, without the mesh layers (areas, edges and
//                       vertices only).
// Building the model is not timed. Counters: the mesh's triangles, the
// blocks, and the picture's size.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "model/views/model_drawing.h"
#include "model/views/model_view.h"
#include "platform/win/dc.h"
#include "platform/win/frame_window.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

using ModelOnlySpace::FlagMesh;
using ModelOnlySpace::FlagUserSpacing;
using ModelOnlySpace::maArea;
using ModelOnlySpace::maAreaCache;
using ModelOnlySpace::maNode;
using ModelSpace::CModelDocImpl;
using ModelSpace::EditContext;

constexpr int kGrid = 4;                 // blocks per side
constexpr double kTargetNodes = 50000;   // about two triangles a node
constexpr double kSquareDensity = 1.29;  // nodes per h^2 of area (mesh_bench.cpp)
constexpr double kPick = 1e-7;

EditContext AutomationContext() {
    EditContext c;
    c.interactive = 0;
    c.grouping = 1;
    return c;
}

template <class F>
void Edit(CModelDocImpl& doc, F edit) {
    doc.BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(), AutomationContext());
    edit();
    doc.SetModifiedFlag(true);
    doc.EndOperation();
}

// The grid of blocks, every vertex with the spacing h, meshed.
std::unique_ptr<CModelDocImpl> BuildModel() {
    auto doc = std::make_unique<CModelDocImpl>();
    doc->OnNewDocument();
    doc->m_bAutoDelete = false;
    Edit(*doc, [&] {
        maNode* v[kGrid + 1][kGrid + 1];
        for (int i = 0; i <= kGrid; ++i)
            for (int j = 0; j <= kGrid; ++j)
                v[i][j] =
                    doc->FindOrAddNode(static_cast<double>(i) / kGrid,
                                       static_cast<double>(j) / kGrid, kPick, AutomationContext());
        for (int i = 0; i <= kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) {
                doc->InsertEdge(v[i][j], v[i][j + 1], 0.0, kPick);
                doc->InsertEdge(v[j][i], v[j + 1][i], 0.0, kPick);
            }
        }
    });
    const double h = std::sqrt(kSquareDensity / kTargetNodes);
    Edit(*doc, [&] {
        for (maNode& n : doc->nodes) {
            n.SetSpacing(static_cast<float>(h));
            n.SetFlag(FlagUserSpacing, true);
        }
    });
    MeshSpace::InstallMesher();
    if (!MeshSpace::RunMeshCommand(*doc, MeshSpace::MeshCommandId::kBuildAll, AutomationContext()))
        return nullptr;
    return doc;
}

class BenchFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// One model in one view, made once for every benchmark of the process.
struct Scene {
    std::unique_ptr<CModelDocImpl> doc;
    BenchFrame frame;
    ModelSpace::CModelView* view = nullptr;  // the window deletes it
    int64_t triangles = 0;
    int64_t blocks = 0;

    bool Make() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!WinApp::EnsureStarted()) return false;
        doc = BuildModel();
        if (doc == nullptr) return false;
        for (maArea& a : doc->areas) {
            if (a.IsTopLevel() && a.ContourTip() != nullptr) ++blocks;
            if (!a.HasFlag(FlagMesh) || a.cache == nullptr) continue;
            const maAreaCache& m = *a.cache;
            triangles +=
                m.meshEdges.GetCount() - (m.boundaryNodes.GetCount() + m.meshNodes.GetCount()) + 1;
        }
        if (!frame.CreateEx(0, kCustomWindowClass, "Model", WS_POPUP, CRect(0, 0, 1200, 900),
                            nullptr, 0))
            return false;
        view = new ModelSpace::CModelView();
        if (!view->CreateView(&frame, doc.get())) return false;
        frame.SetActiveView(view);
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
        view->OnInitialUpdate();
        view->ZoomToModel();
        WinApp::PumpUntilIdle();
        return view->ClientWidth() > 0 && view->ClientHeight() > 0;
    }
};

Scene* GetScene() {
    static Scene* scene = [] {
        auto* s = new Scene;  // kept to the end of the process
        if (!s->Make()) {
            delete s;
            return static_cast<Scene*>(nullptr);
        }
        return s;
    }();
    return scene;
}

enum class Shot { MeshShown, ZoomedOut, MeshHidden };

void RunRedraw(benchmark::State& state, Shot shot) {
    Scene* scene = GetScene();
    if (scene == nullptr) {
        state.SkipWithError("the model could not be built or shown");
        return;
    }
    ModelSpace::CModelView& view = *scene->view;
    view.ZoomToModel();
    view.SetViewOption(ModelViewOption::kMesh, shot != Shot::MeshHidden);
    view.SetViewOption(ModelViewOption::kMeshBoundaries, shot != Shot::MeshHidden);
    if (shot == Shot::ZoomedOut) {
        const FloatRect e = scene->doc->GetExtentRect();
        const float w = e.x1 - e.x0, h = e.y1 - e.y0;
        view.SetWorldRect(FloatRect{e.x0 - 20 * w, e.y0 - 20 * h, e.x1 + 20 * w, e.y1 + 20 * h},
                          false);
    }
    CSurface surface(view.ClientWidth(), view.ClientHeight());
    for (auto _ : state) {
        CDC dc;
        dc.AttachSurface(&surface);
        view.PrepareDC(&dc);
        DrawModel(*scene->doc, view, dc, 0, nullptr);
        benchmark::DoNotOptimize(surface.GetPixel(0, 0));
    }
    state.counters["triangles"] = static_cast<double>(scene->triangles);
    state.counters["blocks"] = static_cast<double>(scene->blocks);
    state.counters["width"] = view.ClientWidth();
    state.counters["height"] = view.ClientHeight();
    view.ZoomToModel();
}

void BM_RedrawMeshShown(benchmark::State& state) { RunRedraw(state, Shot::MeshShown); }
void BM_RedrawZoomedOut(benchmark::State& state) { RunRedraw(state, Shot::ZoomedOut); }
void BM_RedrawMeshHidden(benchmark::State& state) { RunRedraw(state, Shot::MeshHidden); }

BENCHMARK(BM_RedrawMeshShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawZoomedOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawMeshHidden)->Unit(benchmark::kMillisecond);

}  // namespace
