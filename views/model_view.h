#pragma once
// The model window's view: a drawing view (CFloatView) that shows one model
// document with its vertices, edges, arcs, areas and meshes, the user grid
// and the selection of the editor.
//
// DrawModel paints a model into a view's context: the areas (their meshes
// when the view shows them, the selected ones filled inverted), then the
// edges and the vertices, the selected ones last so they lie on top.
// Internal records the mesher keeps (cuts, split points) are drawn only as
// part of a meshed area or as the continuation of a visible edge.
//
// This view draws and zooms; editing by mouse and keyboard is not part of
// it yet.

#include <cstdint>

#include "views/float_view.h"
#include "views/view_grid.h"

namespace ModelSpace {
class CModelDocImpl;
class CModelView;
}  // namespace ModelSpace

// Display options of a model view (bits of GetViewOptions).
namespace ModelViewOption {
inline constexpr int kMesh = 1;            // the mesh edges
inline constexpr int kMeshBoundaries = 2;  // the boundaries of the meshed pieces
inline constexpr int kEdgeMeshNodes = 4;   // the mesh nodes along edges
inline constexpr int kSpacingCircles = 8;  // the spacing circles at vertices
inline constexpr int kInitial = kMesh | kMeshBoundaries | kSpacingCircles;
}  // namespace ModelViewOption

// Commands of the model view handled here.
namespace ModelViewCommand {
inline constexpr UINT kToggleMesh = 32831;  // 32831-32834 toggle options 1, 2, 4, 8
inline constexpr UINT kToggleSpacingCircles = 32834;
inline constexpr UINT kZoomToModel = 32837;
}  // namespace ModelViewCommand

// Update hints of the model drawing: 4 draws the piece boundaries of one
// meshed area (the object), 5 erases one area (the object); any other hint
// redraws everything.
namespace ModelDrawHint {
inline constexpr std::intptr_t kAreaBoundaries = 4;
inline constexpr std::intptr_t kEraseArea = 5;
}  // namespace ModelDrawHint

// Paints `doc` into `dc` (prepared with the view's mapping) for `view`,
// limited to the context's clip box.
void DrawModel(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
               std::intptr_t hint, void* object);

// Routes the model document's view updates (ModelHooks::updateViews and
// zoomToFit) to the views of the document. Called once at start-up.
void InstallModelViewHooks();

namespace ModelSpace {

class CModelView : public CFloatView {
  public:
    // Isotropic, fit margin 0.1, scroll bars, scroll margin 0.9.
    CModelView();
    ~CModelView() override;

    CModelDocImpl* GetModelDocument() const;

    // ---- View options ----
    int GetViewOptions() const { return m_options; }
    bool HasViewOption(int bit) const { return (m_options & bit) != 0; }
    // Showing the mesh also shows the piece boundaries; hiding the piece
    // boundaries also hides the mesh. Answers whether the options changed
    // (the caller repaints).
    bool SetViewOption(int bit, bool on);

    // ---- Grids and tolerance ----
    const ViewGrid& GetFineGrid() const { return m_fineGrid; }
    const ViewGrid& GetCoarseGrid() const { return m_coarseGrid; }
    const ViewGrid& GetUserGrid() const { return m_userGrid; }
    bool IsGridVisible() const { return m_gridVisible; }
    void SetGridVisible(bool visible) { m_gridVisible = visible; }
    // Pick tolerance in world units (two fine grid steps).
    double GetTolerance() const { return m_tolerance; }

    // ---- Extent and zoom ----
    // The model's extent, with spacing circles when the view shows them.
    FloatRect GetModelExtent() const;
    // The document's extent becomes the model's extent (without spacing
    // circles), then the view fits it.
    void ZoomToModel();

    // ---- Placement marker (the model frame hides it on resizing) ----
    void HidePlacementMarker() { m_markerShown = false; }
    bool IsPlacementMarkerShown() const { return m_markerShown; }
    void SetSkipMarker(bool skip) { m_skipMarker = skip; }
    bool GetSkipMarker() const { return m_skipMarker; }

    // ---- CFloatView ----
    UINT GetContextBarId() const override { return 59396; }
    bool IsPolar() const override;
    void SetWorldRect(const FloatRect& rect, bool invalidate) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

  private:
    void UpdateGrids(float oldScaleX);

    int m_options = 0;
    bool m_gridVisible = true;
    bool m_autoGridSteps = true;
    bool m_skipMarker = false;
    bool m_markerShown = false;
    double m_tolerance = 0.0;
    ViewGrid m_fineGrid{0.0, 0.0, 1.0, 1.0};
    ViewGrid m_userGrid{0.0, 0.0, 1.0, 1.0};
    ViewGrid m_coarseGrid{0.0, 0.0, 1.0, 1.0};
};

}  // namespace ModelSpace
