#pragma once
// The attribute model's link to its model document: the undoable operation
// of attribute changes and the host that answers the attribute model's
// questions about records from the document's pools.

#include <cstdint>
#include <memory>

#include "model/attributes.h"
#include "model/undo.h"

namespace ModelSpace {

class CModelDocImpl;

// The undoable operation of an attribute change, named by its resource id
// (AttributeOperationId). It has no end-of-recording work: the changes are
// undone through the group copies that SaveAttributeGroupState keeps.
class AttributeOperation : public StandardOperation {
  public:
    explicit AttributeOperation(int nameId) : StandardOperation(nameId, EndOfRecording::None) {}
};

// AttributeModelHost over a model document. Records are named by running
// index in the vertex, edge and area pools; only records that the pools
// report when they move or go away can be named (vertices and edges that
// are not the mesher's, blocks), so an attribute never keeps a user whose
// removal it would not hear of. Operations open in the document's default
// edit context, as every attribute change does.
//
// A pool finds the chunk of a record or of a running index by walking its
// chunk list, so a lookup costs time in proportion to the pool's size. In a
// run of lookups (BeginRecordLookups) each pool's chunks are listed once,
// by address and by position, and every lookup of the run is a binary
// search; a pool whose chunk list changed during the run is listed again.
class DocumentAttributeHost final : public AttributeModelHost {
  public:
    explicit DocumentAttributeHost(CModelDocImpl& document);
    ~DocumentAttributeHost() override;

    AttributableEntity* RecordEntityAt(std::int32_t kind, std::int32_t index) const override;
    std::int32_t RecordIndexOf(const AttributableEntity& entity) const override;
    bool IsRecordLive(const AttributableEntity& entity) const override;
    AttributableEntity& ModelEntity() override;
    void BeginRecordLookups() override;
    void EndRecordLookups() override;
    void BeginOperation(int nameId) override;
    void EndOperation() override;
    void SaveGroupState(AttributeGroup& group) override;

  private:
    struct Tables;

    CModelDocImpl& doc;
    int lookupDepth = 0;
    // Attribute operations open now (they nest), and whether a group
    // changed inside them: an attribute is part of the model, so its change
    // marks the document modified when the outermost operation ends, as the
    // kernel marks an edit of a shape.
    int operationDepth = 0;
    bool changedInOperation = false;
    // The listings of the vertex, edge and area pools during a run.
    std::unique_ptr<Tables> tables;
};

}  // namespace ModelSpace
