// Gallery pages of the model editor's properties sheet, grid dialog and
// vertex dialog, on a small model in millimetres: a 20 x 10 mm rectangle
// cut into two labelled blocks, a half-circle arc beside it and a
// free-standing vertex with its own spacing. Each sheet is shown for one
// selection: one area (its page and the model page), several areas, one
// straight edge, one arc, several edges, one vertex and several vertices.

#include <functional>
#include <memory>
#include <string>

#include "gallery/gallery_pages.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/undo.h"
#include "model/views/copy_move_dialog.h"
#include "model/views/model_grid_dialog.h"
#include "model/views/model_nodes_dialog.h"
#include "model/views/model_props.h"

using namespace ModelSpace;
using namespace ModelOnlySpace;

namespace {

EditContext Context() {
    EditContext c;
    c.interactive = 1;
    c.grouping = 1;
    return c;
}

// The node gets an operation of its own, opened before it is added and closed after. Coordinates
// are in metres. Callers keep the returned pointer while more nodes and edges are added, so nodes
// must keep their address as the document grows.
maNode* Vertex(CModelDocImpl& doc, double x, double y) {
    doc.BeginOperation(std::make_unique<AddNodeOperation>(), Context());
    maNode* v = doc.FindOrAddNode(x, y, 1e-6, Context());
    doc.EndOperation();
    return v;
}

// The angle is the arc's opening in radians: 0.0 gives a straight edge and pi a half circle. Both
// nodes must already be in the document.
void Edge(CModelDocImpl& doc, maNode* a, maNode* b, double angle = 0.0) {
    doc.BeginOperation(std::make_unique<AddNodeOperation>(), Context());
    doc.InsertEdge(a, b, angle, 1e-6);
    doc.EndOperation();
}

// Returns the first top-level area with a contour whose Locate gives 2 for the point, or null when
// there is none. The callers pass the result straight on, so their points have to lie well inside
// a block: (0.005, 0.005) and (0.015, 0.005) are the block centres.
maArea* BlockAt(CModelDocImpl& doc, float x, float y) {
    for (maArea& a : doc.areas) {
        if (a.IsTopLevel() && a.contour != nullptr && a.Locate(FloatPoint{x, y}) == 2) return &a;
    }
    return nullptr;
}

// The ends may be given in either order. When two edges join the same nodes, the first in the list
// is returned; when none does, the result is null.
maEdge* EdgeBetween(CModelDocImpl& doc, const maNode* a, const maNode* b) {
    for (maEdge& e : doc.edges) {
        if ((e.Start() == a && e.End() == b) || (e.Start() == b && e.End() == a)) return &e;
    }
    return nullptr;
}

// The node pointers are borrowed from the document and valid only while it lives. The document
// sits on the heap, so returning or moving this struct leaves them valid.
struct GalleryModel {
    std::unique_ptr<CModelDocImpl> doc;
    // Counter-clockwise from the origin; 1 and 4 are the midpoints of the bottom and top sides.
    maNode* corners[6] = {};
    maNode* arcStart = nullptr;
    maNode* arcEnd = nullptr;
    maNode* lone = nullptr;
};

// Draws the vertices before the edges that join them, and sets the labels once the blocks are
// closed. Nothing is selected when it returns, so a caller can start its own selection.
GalleryModel MakeModel() {
    GalleryModel m;
    m.doc = std::make_unique<CModelDocImpl>();
    CModelDocImpl& doc = *m.doc;
    doc.OnNewDocument();
    doc.coordinates.lengthUnit = 1;  // millimetre
    const double points[6][2] = {{0, 0},       {0.01, 0},    {0.02, 0},
                                 {0.02, 0.01}, {0.01, 0.01}, {0, 0.01}};
    for (int i = 0; i < 6; ++i) m.corners[i] = Vertex(doc, points[i][0], points[i][1]);
    // The remainder closes the ring: for i = 5 the edge runs from corner 5 back to corner 0.
    for (int i = 0; i < 6; ++i) Edge(doc, m.corners[i], m.corners[(i + 1) % 6]);
    // Cuts the rectangle at x = 10 mm into two squares of 10 mm, which BlockAt must find below.
    Edge(doc, m.corners[1], m.corners[4]);
    m.arcStart = Vertex(doc, 0.03, 0);
    m.arcEnd = Vertex(doc, 0.03, 0.01);
    // The ends are 10 mm apart, so half a turn gives an arc of radius 5 mm.
    Edge(doc, m.arcStart, m.arcEnd, 3.141592653589793);
    m.lone = Vertex(doc, 0.045, 0.005);
    // SetAreaLabel takes no area and works on the selection, so the old selection is dropped
    // first; otherwise "Copper coil" would also land on the iron block.
    const auto label = [&](maArea* block, const char* name) {
        doc.ClearSelection(Context());
        doc.SetBlockSelected(block, true, Context());
        doc.BeginOperation(std::make_unique<SetPropertiesOperation>(), Context());
        doc.SetAreaLabel(name, Context());
        doc.EndOperation();
    };
    label(BlockAt(doc, 0.005f, 0.005f), "Iron core");
    label(BlockAt(doc, 0.015f, 0.005f), "Copper coil");
    doc.ClearSelection(Context());
    doc.SetVertexSelected(m.lone, true, Context());
    doc.BeginOperation(std::make_unique<SetPropertiesOperation>(), Context());
    doc.SetSelectionSpacing(0.5, Context());
    doc.SetNodeLabel("Ground", Context());
    doc.EndOperation();
    doc.ClearSelection(Context());
    return m;
}

// Shows the sheet for the selection that `select` makes; saves the first
// page as `name` and, when given, the model page as `globalName`.
void SaveSheet(const SaveWindowPicture& save, const std::string& name,
               const std::function<void(GalleryModel&)>& select,
               const std::string& globalName = {}) {
    // A new model for each sheet keeps one selection from adding to the next.
    GalleryModel m = MakeModel();
    select(m);
    ModelSelection::ForEachSelected(*m.doc, Context(), true);
    ModelStatistics statistics;
    m.doc->GetStatistics(&statistics, Context());
    CModelProps sheet(*m.doc, statistics, Context());
    if (sheet.Create()) {
        save(sheet, name);
        // The second picture is taken only if the page did change, so the first page is not saved
        // under the model page's name.
        if (!globalName.empty() && sheet.SetActivePage(sheet.GlobalPage())) save(sheet, globalName);
    }
    sheet.DestroyWindow();
    m.doc->ClearNodeMarks();
}

}  // namespace

void SaveModelPropsPages(const SaveWindowPicture& save) {
    const EditContext c = Context();
    SaveSheet(
        save, "model-props-area",
        [&](GalleryModel& m) { m.doc->SetBlockSelected(BlockAt(*m.doc, 0.005f, 0.005f), true, c); },
        "model-props-global");
    SaveSheet(save, "model-props-areas", [&](GalleryModel& m) {
        m.doc->SetBlockSelected(BlockAt(*m.doc, 0.005f, 0.005f), true, c);
        m.doc->SetBlockSelected(BlockAt(*m.doc, 0.015f, 0.005f), true, c);
    });
    SaveSheet(save, "model-props-edge", [&](GalleryModel& m) {
        m.doc->SetEdgeSelected(EdgeBetween(*m.doc, m.corners[0], m.corners[1]), true, c);
    });
    SaveSheet(save, "model-props-arc", [&](GalleryModel& m) {
        m.doc->SetEdgeSelected(EdgeBetween(*m.doc, m.arcStart, m.arcEnd), true, c);
    });
    SaveSheet(save, "model-props-edges", [&](GalleryModel& m) {
        m.doc->SetEdgeSelected(EdgeBetween(*m.doc, m.corners[0], m.corners[1]), true, c);
        m.doc->SetEdgeSelected(EdgeBetween(*m.doc, m.corners[1], m.corners[4]), true, c);
    });
    SaveSheet(save, "model-props-vertex",
              [&](GalleryModel& m) { m.doc->SetVertexSelected(m.lone, true, c); });
    SaveSheet(save, "model-props-vertices", [&](GalleryModel& m) {
        m.doc->SetVertexSelected(m.lone, true, c);
        m.doc->SetVertexSelected(m.corners[2], true, c);
    });

    ModelSpace::ModelCoordinates millimetres;
    millimetres.lengthUnit = 1;
    CGridDialog grid(ViewGrid(0.001, 0.0, 0.0005, 0.0005), millimetres,
                     CGridDialog::kShowGrid | CGridDialog::kSnapToGrid);
    if (grid.Create(CGridDialog::kTemplateId)) save(grid, "model-grid-dialog");

    // The copy, move and rotate dialog: copies by translation, and a move
    // by rotation in polar coordinates.
    {
        ModelSpace::CopyMoveData::ResetRemembered();
        ModelSpace::CopyMoveData copy = ModelSpace::CopyMoveData::ForCopy(millimetres);
        copy.vector = FloatPoint{0.01f, 0.0f};
        copy.copies = 3;
        ModelSpace::CopyMoveData::CMDialog dialog(copy);
        if (dialog.Create(ModelSpace::CopyMoveData::CMDialog::kTemplateId))
            save(dialog, "copy-move-dialog");
    }
    {
        ModelSpace::ModelCoordinates polar = millimetres;
        polar.polar = true;
        ModelSpace::CopyMoveData move = ModelSpace::CopyMoveData::ForMove(polar);
        move.kind = ModelSpace::CopyMoveData::kRotate;
        move.angle = 45.0;
        ModelSpace::CopyMoveData::CMDialog dialog(move);
        if (dialog.Create(ModelSpace::CopyMoveData::CMDialog::kTemplateId))
            save(dialog, "copy-move-dialog-rotate");
    }
    grid.DestroyWindow();

    GalleryModel m = MakeModel();
    // In polar terms the corner at (10, 10) mm lies at radius 14.14 mm and 45 degrees.
    m.doc->coordinates.polar = true;
    NodesDialog nodes(*m.doc, Context());
    if (nodes.Create(NodesDialog::kTemplateId)) save(nodes, "model-nodes-dialog");
    nodes.DestroyWindow();
}
