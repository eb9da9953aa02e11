#pragma once
// The two selections of a model and the work marks that operations on the
// selection put on records.
//
// Vertices, edges and areas carry two independent selection bits:
// FlagSelected (the editor views' selection, used by a context with an
// owner) and FlagShapeSelected (the automation selection, used by a context
// without). The document counts each selection per kind (selectedInView,
// selectedInShapes); only the selection setters of the document change
// them (model/model_doc.h).
//
// Operations that act on the selection (spacing, export, copy, move,
// delete, drag) first mark the records they concern. The passes below write
// the flag words directly and save nothing for undo: the marks are
// transient and the document's clear-marks operations remove them.
//
// Mark bits: FlagMark (0x0008), FlagMarkA (0x0040), FlagMarkB (0x0080); on
// areas also 0x0400 (a vertex of the block is marked) and 0x0800 (every
// vertex of the block is marked).

#include <cstdint>
#include <string>

#include "model/undo.h"

namespace ModelSpace {

class CModelDocImpl;
struct EditContext;

// Resource id of the name of the select-by-label operation.
constexpr int kSelectByLabelName = 32141;

// An undoable change of a selection. While it records, vertices, edges and
// areas are only noted by address (each change is a selection flip that
// undo and redo replay), so a selection change costs no record copies.
// When its recording ends the views are told (unless updates are deferred)
// and it stops being selection-only, so that later changes resumed into its
// entry are saved as copies.
class SelectOperation : public UndoableOperation {
  public:
    // `selectionFlag`: the bit the replayed flips toggle, the selection of
    // the context the operation runs in (FlagSelected for a view).
    explicit SelectOperation(int nameId = kSelectByLabelName, uint16_t selectionFlag = 0x0004)
        : nameId(nameId), flag(selectionFlag) {}

    bool IsSelectionOnly() const override { return selectionOnly; }
    std::string GetName() const override;
    void EndRecording(ModelState& entry) override;
    void ToggleArea(ModelOnlySpace::maArea* area) override;
    void ToggleEdge(ModelOnlySpace::maEdge* edge) override;
    void ToggleNode(ModelOnlySpace::maNode* node) override;

    uint16_t SelectionFlag() const { return flag; }

  private:
    int nameId;
    uint16_t flag;
    bool selectionOnly = true;
};

// Visitors that mark the vertices and edges of a context's selection.
namespace ModelSelection {

// Sets FlagMark to `value` on every vertex of the selection: the selected
// vertices (whatever their flags), both ends of the selected edges and, for
// every selected block, the vertices of the contours of its records and the
// vertices of its lone-vertex records; mesher vertices among the latter two
// are left alone.
void ForEachSelected(CModelDocImpl& doc, const EditContext& context, bool value);

// Sets FlagMark to `value` on every selected edge and on the contour edges
// of the records of every selected block, except, among the contour edges,
// mesher edges and edges that start at a mesher vertex.
void MarkSelectedEdges(CModelDocImpl& doc, const EditContext& context, bool value);

}  // namespace ModelSelection

// Marks the selection and everything that depends on it for copy, move,
// delete and drag. Afterwards:
// - a vertex has FlagMarkA when it belongs to the selection and FlagMarkB
//   when it moves with the selection as a whole;
// - an edge has FlagMarkA when it touches the selection and FlagMarkB when
//   it belongs to it wholly;
// - a block has FlagMarkA when a vertex around it belongs to the selection
//   and FlagMarkB when every vertex around it does or it is selected itself.
namespace SelectionMarks {

void Compute(CModelDocImpl& doc, const EditContext& context);

// The four passes, in the order Compute runs them.
void MarkSelectedVertices(CModelDocImpl& doc, const EditContext& context);
void MarkAreas(CModelDocImpl& doc, const EditContext& context);
void MarkEdges(CModelDocImpl& doc, const EditContext& context);
void MarkVertices(CModelDocImpl& doc, const EditContext& context);

}  // namespace SelectionMarks

}  // namespace ModelSpace
