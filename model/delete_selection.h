#pragma once
// Deleting the selection of a model (CModelDocImpl::DeleteSelection,
// DeleteVertex, DeleteIsolatedNode, declared in model/model_doc.h) and the
// removal of the source objects after a move by drag and drop.
//
// What goes with a deletion: every edge that ends at a deleted vertex, every
// end vertex of a deleted edge left without edges that has neither a label
// nor a user spacing, the meshes of the blocks touched, and, for a selected
// block, its contour edges and the isolated vertices inside it (they carry
// the marks of a wholly selected object). A selected vertex that joins
// exactly two compatible edges is dissolved instead: the two edges become
// one. Label records are never deleted.
//
// The marks: FlagMarkA | FlagMarkB on an edge or vertex means "deleted";
// FlagMarkB alone on a vertex means "dissolved".

#include <cstdint>
#include <string>

#include "model/model_doc.h"
#include "model/undo.h"

namespace ModelSpace {

// Names of the deletion operation: blocks, vertices or edges selected.
namespace DeleteTextId {
constexpr int kDeleteBlocks = 32134;
constexpr int kDeleteVertices = 32135;
constexpr int kDeleteEdges = 32136;
// The question asked before edges that were not selected go too.
constexpr int kConfirmDependants = 103;
}  // namespace DeleteTextId

// The undoable operation of one deletion; the pending updates (label use,
// spacing, views) run when its recording ends.
class DeleteSelectionOperation : public StandardOperation {
  public:
    explicit DeleteSelectionOperation(int nameId)
        : StandardOperation(nameId, EndOfRecording::ApplyUpdates) {}
    // The resource text of the name, or the built-in English one.
    std::string GetName() const override;
};

// Thrown by ModelDragMarks::ConfirmDependants when the user declines; the
// deletion catches it and stops before anything changed.
struct DeletionDeclined {};

// The context of one deletion, filled by the caller.
class ModelDragMarks {
  public:
    // A pair of 16-bit masks: bits that must all be set, bits that must all
    // be clear.
    struct MaskPair {
        uint16_t set = 0;
        uint16_t clear = 0;
        bool Matches(uint16_t flags) const { return (flags & set) == set && (flags & clear) == 0; }
    };

    ModelDragMarks(CModelDocImpl& doc, const EditContext& context);

    double tolerance;  // the document's ε
    CModelDocImpl* document;
    EditContext context;
    MaskPair deletedEdge;  // FlagMarkA | FlagMarkB set
    MaskPair dissolve;     // FlagMarkB set, FlagMarkA clear
    uint16_t markB;        // FlagMarkB
    uint16_t markA;        // FlagMarkA

    // After objects were moved away by drag and drop (inside the caller's
    // operation): removes the edges carried away (FlagMarkB), the meshes
    // around their vertices, the isolated vertices left behind with
    // FlagMarkA, and dissolves the selected vertices that can be.
    void Apply();
    // Removes, until none is left, the edges that touch moved objects
    // (FlagMarkA without FlagMarkB) with their marked ends.
    void RemoveDependants();

    // Whether v can be dissolved: isolated, or joining exactly two edges
    // (not deleted, not mesher edges) of equal label and radius (within t)
    // that lead to different vertices, arcs continuing each other, whose
    // merged edge turns less than 1.9π and carries v within t.
    bool CanDissolve(ModelOnlySpace::maNode* v, double t) const;
    // Merges the two edges at v into the first one (its sweep the sum of
    // both), deletes the second edge and v.
    void DissolveVertex(ModelOnlySpace::maNode* v);
    // Removes the edge (its whole user edge) and each of its user-level end
    // vertices left isolated without label or user spacing.
    void DeleteEdgeAndEnds(ModelOnlySpace::maEdge* e);
    // The same, deleting an isolated end when it has FlagMarkA and is no
    // mesher vertex.
    void DeleteEdgeAndMarkedEnds(ModelOnlySpace::maEdge* e);
    // Whether a user-level end vertex of e carries both marks.
    bool TouchesDeleted(const ModelOnlySpace::maEdge& e) const;
    // Interactive contexts only: shows what will go as the selection (edges
    // with all bits of `edgeMask`, isolated vertices with `vertexMask`, and
    // the vertices without label and user spacing that would be left
    // alone), asks message 103 (Yes, No), then gives the selection back.
    // Throws DeletionDeclined unless the answer was Yes.
    void ConfirmDependants(uint16_t vertexMask, uint16_t edgeMask);
};

}  // namespace ModelSpace
