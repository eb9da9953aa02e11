#pragma once
// The model window's view: a drawing view (CFloatView) that shows one model
// document with its vertices, edges, arcs, areas and meshes, the user grid
// and the selection of the editor.
//
// Modes. In select mode a press on nothing draws a selection rectangle, a
// press on an object drags the selection (or selects it when the mouse does
// not move); in insert mode a drag draws an edge from vertex to vertex
// (new vertices where its ends fall) and a double click places a vertex.
// Zoom-band mode lies on top of either: a press draws a zoom rectangle;
// Escape or the zoom command again ends it. The keyboard drives the
// cursor along the grid (arrows, the keypad's 2 4 6 8 while Num Lock is
// off; Ctrl: one pixel); Enter places a vertex (insert) or selects and
// opens the properties (select); Shift starts a keyboard-driven edge or
// rectangle.
//
// Snapping. A point snaps to the current snapping grid (the user grid
// while snapping to it is on, else the fine grid of about one pixel); a
// vertex within one grid diagonal of the cursor that lies no farther than
// that grid point wins, and a grid point that falls on a vertex takes it.
//
// Grids. The fine, coarse and user grids follow the zoom; a zoom finer
// than single-precision coordinates resolve is refused.
//
// The view runs the editor's commands with their update rules (selection,
// mesh, copy and move, clipboard, grid, units, view options) and the
// context menus, and redraws only what an operation changed. The mouse and
// keyboard gestures are in model_view_input.cpp.
//
// Every change goes through the document inside one undoable operation
// (model/undo.h names them); no gesture leaves an operation open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/model_doc.h"
#include "model/views/model_drawing.h"
#include "views/float_view.h"
#include "views/view_grid.h"

namespace ModelOnlySpace {
struct maNode;
}

namespace ModelSpace {
class CModelDocImpl;
class CModelView;
}  // namespace ModelSpace

class ModelMarker;

// Display options of a model view (bits of GetViewOptions).
namespace ModelViewOption {
inline constexpr int kMesh = 1;            // the mesh edges
inline constexpr int kMeshBoundaries = 2;  // the boundaries of the meshed pieces
inline constexpr int kEdgeMeshNodes = 4;   // the mesh nodes along edges
inline constexpr int kSpacingCircles = 8;  // the spacing circles at vertices
inline constexpr int kInitial = kMesh | kMeshBoundaries | kSpacingCircles;
}  // namespace ModelViewOption

// Commands of the model view.
namespace ModelViewCommand {
inline constexpr UINT kToggleInsert = 32800;
inline constexpr UINT kSelectMode = 32801;
inline constexpr UINT kInsertMode = 32802;
inline constexpr UINT kCopyPicture = 32803;
inline constexpr UINT kSelectAll = 32805;
inline constexpr UINT kClearSelection = 32806;
inline constexpr UINT kMoveSelection = 32807;
inline constexpr UINT kNodesDialog = 32809;
inline constexpr UINT kCopySelection = 32810;
inline constexpr UINT kBuildMesh = 32811;  // 32811-32816 build, 32817-32820 remove
inline constexpr UINT kBuildMeshLast = 32816;
inline constexpr UINT kRemoveMesh = 32817;
inline constexpr UINT kRemoveMeshLast = 32820;
inline constexpr UINT kGridDialog = 32829;
inline constexpr UINT kToggleMesh = 32831;  // 32831-32834 toggle options 1, 2, 4, 8
inline constexpr UINT kToggleSpacingCircles = 32834;
inline constexpr UINT kZoomToModel = 32837;
inline constexpr UINT kSelectMode2 = 33001;
inline constexpr UINT kProperties = 33002;
inline constexpr UINT kExport = 30018;
inline constexpr UINT kImportDxf = 30019;
inline constexpr UINT kCartesian = 40001;
inline constexpr UINT kPolar = 40002;
inline constexpr UINT kUnitFirst = 40011;  // 40011-40018: the length units
inline constexpr UINT kUnitLast = 40018;
inline constexpr UINT kDelete = 57632;
inline constexpr UINT kCopy = 57634;
inline constexpr UINT kCut = 57635;
inline constexpr UINT kPaste = 57637;
inline constexpr UINT kDropKeepConnections = 32931;  // the drop menu's choices
inline constexpr UINT kDropMove = 32932;
inline constexpr UINT kDropCopy = 32933;
inline constexpr UINT kDropCancel = 32934;
}  // namespace ModelViewCommand

// Undo texts of the view's gestures.
namespace ModelUndoText {
inline constexpr int kSelect = 32141;
inline constexpr int kSelectAll = 32142;
inline constexpr int kClearSelection = 32147;
}  // namespace ModelUndoText

// The context menus of the model view (menu resource 171).
namespace ModelContextMenu {
inline constexpr UINT kResource = 171;
inline constexpr int kSelect = 0;
inline constexpr int kInsert = 1;
inline constexpr int kDrop = 2;
}  // namespace ModelContextMenu

// Routes the model document's view updates (ModelHooks::updateViews and
// zoomToFit) and its pick distance (viewPickDistance) to the views of the
// document. Called once at start-up.
void InstallModelViewHooks();

namespace ModelSpace {

// Where a point snapped to: the point, and the vertex it lies on (or null).
struct SnapResult {
    FloatPoint point;
    ModelOnlySpace::maNode* vertex = nullptr;
};

// What AddEdge inserts: between the vertices when given, else new or found
// vertices at the points; arc sweep in radians (0 straight).
struct EdgeRequest {
    ModelOnlySpace::maNode* startVertex = nullptr;
    ModelOnlySpace::maNode* endVertex = nullptr;
    FloatPoint start;
    FloatPoint end;
    double arcAngle = 0.0;
    double tolerance = 0.0;
};

// The drag and drop of a model view (model/views/model_drop_handler.h); the view
// owns it and forwards the window's drop-target calls and its drag starts.
class ModelDropHandlerBase {
  public:
    virtual ~ModelDropHandlerBase() = default;
    // A press on an object in select mode (key flags MK_*, the snapped
    // start point, the pressed client point): true when a drag took place.
    virtual bool StartDrag(int keyFlags, FloatPoint start, CPoint pressed) = 0;
};

class CModelView : public CFloatView {
  public:
    // Isotropic, fit margin 0.1, scroll bars, scroll margin 0.9.
    CModelView();
    ~CModelView() override;

    CModelDocImpl* GetModelDocument() const;

    // ---- Editing contexts ----
    // Interactive (failures in message boxes), owner this view, grid the
    // current snapping grid.
    EditContext GetEditContext() const;
    // The same, not interactive (cut and drop).
    EditContext GetQuietContext() const;

    // ---- Modes ----
    bool IsInsertMode() const { return m_insertMode; }
    bool IsZoomBandMode() const { return m_zoomBandMode; }
    // Commands 32800 (toggle insert), 32802 (insert), 32801 / 33001
    // (select) and 32835 (zoom band on or off; ending it restores the insert
    // mode of before).
    void SetMode(UINT id);

    // ---- View options ----
    int GetViewOptions() const { return m_options; }
    bool HasViewOption(int bit) const { return (m_options & bit) != 0; }
    // Showing the mesh also shows the piece boundaries; hiding the piece
    // boundaries also hides the mesh. Answers whether the options changed
    // (the caller repaints).
    bool SetViewOption(int bit, bool on);

    // ---- Grids, snapping and tolerance ----
    const ViewGrid& GetFineGrid() const { return m_fineGrid; }
    const ViewGrid& GetCoarseGrid() const { return m_coarseGrid; }
    const ViewGrid& GetUserGrid() const { return m_userGrid; }
    // The user grid while snapping to it, else the fine grid.
    const ViewGrid& GetSnappingGrid() const { return m_snapToUserGrid ? m_userGrid : m_fineGrid; }
    bool IsSnappingToUserGrid() const { return m_snapToUserGrid; }
    bool IsGridVisible() const { return m_gridVisible; }
    bool HasAutomaticGridSteps() const { return m_autoGridSteps; }
    void SetGridVisible(bool visible) { m_gridVisible = visible; }
    // The grid dialog's settings: the user grid (metres), shown, snapped to
    // (when also shown), automatic steps. Repaints when what shows changed.
    void SetUserGrid(const ViewGrid& grid, bool visible, bool snap, bool automaticSteps);
    // Pick tolerance in world units (two fine grid steps).
    double GetTolerance() const { return m_tolerance; }
    // The point snapped to `grid` (the current snapping grid when null),
    // or to a vertex near it.
    SnapResult SnapToGridOrNode(float x, float y, const ViewGrid* grid = nullptr) const;
    FloatPoint SnapPoint(FloatPoint world) const override;

    // ---- Gestures (each one undoable operation, or none) ----
    // A click: the object at the point (a vertex within twice the
    // tolerance, an edge within it, the area holding the point) replaces
    // the selection, or is toggled in it. A right click on an object keeps
    // the selection for the context menu.
    void SelectAtPoint(bool rightButton, bool toggle, FloatPoint point);
    // One kind only, the first that the rectangle holds an unselected
    // object of: vertices, else whole areas, else whole edges. Without
    // `add` the selection is replaced.
    void SelectInRect(bool add, const FloatRect& rect);
    void AddEdge(const EdgeRequest& request);
    // Double click in insert mode: a new vertex (left unselected), or the
    // vertex the point snapped to selected alone.
    void PlaceNode(CPoint devicePoint);
    // Enter in insert mode: the new or found vertex selected alone.
    void PlaceNodeAtCursor(const SnapResult& at);
    // The rubber-band gestures (key flags MK_*; device points).
    void TrackZoomBand(int keyFlags, CPoint point);
    void TrackInsertEdge(int keyFlags, CPoint point, const ViewGrid* grid = nullptr);
    void TrackKeyboardEdge(const SnapResult& start);
    CPoint TrackSelectBand(int keyFlags, CPoint point, const ViewGrid* grid = nullptr);
    void ClickSelect(int keyFlags, CPoint point);
    // The next cursor position for a movement key (logical units, y up).
    CPoint StepCursor(UINT key, int x, int y, bool ctrl) const;

    // ---- Commands ----
    // The mesh commands' resolution of 32811: 32816 with a selected area,
    // else 32813 when some area has no label, else 32812.
    UINT ResolveBuildMeshCommand() const;
    // Runs the context sub-menu at a client point; with `wantResult` the
    // chosen command is answered (0: none) instead of sent.
    UINT TrackContextMenu(int subMenu, CPoint point, bool wantResult);
    // The bounding rectangle of what the selection marks (metres).
    FloatRect GetSelectionExtent() const;

    // ---- Extent and zoom ----
    // The model's extent, with spacing circles when the view shows them;
    // cached until the document's extent counter moves.
    FloatRect GetModelExtent() const;
    // The document's extent becomes the model's extent (without spacing
    // circles), then the view fits it.
    void ZoomToModel();
    // Length units 40011-40018: the document's unit changes; an extent that
    // changes with it is refitted.
    void ChangeLengthUnit(int32_t unit);

    // ---- Markers ----
    // The diamond showing where the next vertex goes: insert mode, the
    // active model view, the pointer over the view. Leaving the view (to
    // another window or a menu) or losing the focus hides it; the next move
    // over the view shows it again.
    ModelMarker& GetPlacementMarker() { return *m_marker; }
    void HidePlacementMarker();
    bool IsPlacementMarkerShown() const;
    void SetSkipMarker(bool skip) { m_skipMarker = skip; }
    bool GetSkipMarker() const { return m_skipMarker; }
    // Closes a document operation left open and hides the marker before a
    // command; RestoreMarker shows it again after.
    void PrepareCommand();
    void RestoreMarker();

    // ---- Drag and drop, clipboard ----
    void SetDropHandler(std::unique_ptr<ModelDropHandlerBase> handler);
    ModelDropHandlerBase* GetDropHandler() const { return m_dropHandler.get(); }
    // Copy (57634; with nothing selected, 32803: the picture only), cut and
    // paste of the model format.
    void CopyToClipboard();
    void Cut();
    void Paste();

    // ---- Panes ----
    // Whether this view is the active view of the active document window.
    bool IsActiveModelView() const;

    // ---- CFloatView ----
    UINT GetContextBarId() const override { return 59396; }
    bool IsPolar() const override;
    double GetArcAngle() const override;
    void SetWorldRect(const FloatRect& rect, bool invalidate) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void BeginMetafileExport(CDC* dc, int width, int height) override;
    void BeginBitmapExport(CDC* dc, int width, int height) override;

    // The arc angle of new edges in degrees, the view's own: each model
    // window draws with the angle it shows. The model bar's box
    // (ViewHooks::showArcAngle) shows the angle of the view with the focus
    // and sets that of the active model view; a value that is not finite is
    // taken as 0 (straight edges).
    void SetArcAngleDegrees(double degrees);
    double GetArcAngleDegrees() const { return m_arcAngleDegrees; }

    // The zoom-band cursor resource.
    static constexpr int kZoomCursor = 1075;

  private:
    void UpdateGrids(float oldScaleX);
    void HideMarkerWhenMouseAway();
    bool IsCursorOverClient() const;
    void RunCopyMove(bool copy);
    bool RunDialogCommand(UINT id);
    CPoint WorldToClient(FloatPoint world) const;
    void ReportEditFailure(const std::string& text);
    FloatPoint ClientToWorldPoint(CPoint client) const;
    void UpdateCursor();
    void UpdateCoordinateFormat();
    void OnLeftPress(int flags, CPoint point);
    void OnRightPress(int flags, CPoint point);
    void OnLeftDoubleClick(int flags, CPoint point);
    void OnPointerMove(int flags, CPoint point);
    bool OnEditKey(UINT key);
    void ScrollToPoint(CPoint from, CPoint to);
    void OpenProperties();
    void RunMeshCommand(UINT id);
    bool UpdateCommand(UINT id, CCmdUI* ui);
    bool RunCommand(UINT id);
    bool AnythingSelected() const;
    void ShowBandCoordinates(CDC* dc, const RECT& rect);
    void OnGridDialog();
    friend class ModelRubberBand;
    friend class ModelInsertRubberBand;

    int m_options = 0;
    double m_arcAngleDegrees = 0.0;
    bool m_zoomBandMode = false;
    bool m_insertMode = false;
    bool m_savedInsertMode = false;
    bool m_gridVisible = true;
    bool m_snapToUserGrid = false;
    bool m_autoGridSteps = true;
    bool m_skipMarker = false;
    // The pointer left the view (WM_MOUSELEAVE) and has not moved over it
    // since: the marker stays hidden and the keys do not drive it.
    bool m_pointerAway = false;
    double m_tolerance = 0.0;
    std::intptr_t m_redrawHint = 0;
    void* m_redrawObject = nullptr;
    ViewGrid m_fineGrid{0.0, 0.0, 1.0, 1.0};
    ViewGrid m_userGrid{0.0, 0.0, 1.0, 1.0};
    ViewGrid m_coarseGrid{0.0, 0.0, 1.0, 1.0};
    std::unique_ptr<ModelMarker> m_marker;
    std::unique_ptr<ModelDropHandlerBase> m_dropHandler;
};

// The active view of the main window's active frame when it is a model
// view, else null.
CModelView* GetActiveModelView();

}  // namespace ModelSpace
