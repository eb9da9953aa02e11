#pragma once
// The attribute model's link to its model document: the undoable operation
// of attribute changes and the host that answers the attribute model's
// questions about records from the document's pools.

#include <cstdint>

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
class DocumentAttributeHost final : public AttributeModelHost {
  public:
    explicit DocumentAttributeHost(CModelDocImpl& document) : doc(document) {}

    AttributableEntity* RecordEntityAt(std::int32_t kind, std::int32_t index) const override;
    std::int32_t RecordIndexOf(const AttributableEntity& entity) const override;
    bool IsRecordLive(const AttributableEntity& entity) const override;
    AttributableEntity& ModelEntity() override;
    void BeginOperation(int nameId) override;
    void EndOperation() override;
    void SaveGroupState(AttributeGroup& group) override;

  private:
    CModelDocImpl& doc;
};

}  // namespace ModelSpace
