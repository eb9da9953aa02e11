#pragma once
// ShapeRef: one vertex, edge or block of a model as the geometry objects
// pass it around: the kind code (1 vertex, 2 edge, 3 block), the record
// and the record's entity id. A reference is used only within the call
// that made it (records move when pools are squeezed and when undo
// restores copies); what outlives a call keeps the kind and the id and
// finds the record again through the model's id table.

#include <cstdint>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"

namespace Automation {

inline constexpr std::int32_t kShapeVertex = 1;
inline constexpr std::int32_t kShapeEdge = 2;
inline constexpr std::int32_t kShapeBlock = 3;

struct ShapeRef {
    std::int32_t kind = 0;
    void* record = nullptr;  // null: an entry that stands for nothing
    std::int32_t id = 0;

    ModelOnlySpace::maNode* Node() const {
        return kind == kShapeVertex ? static_cast<ModelOnlySpace::maNode*>(record) : nullptr;
    }
    ModelOnlySpace::maEdge* Edge() const {
        return kind == kShapeEdge ? static_cast<ModelOnlySpace::maEdge*>(record) : nullptr;
    }
    ModelOnlySpace::maArea* Area() const {
        return kind == kShapeBlock ? static_cast<ModelOnlySpace::maArea*>(record) : nullptr;
    }
    bool operator==(const ShapeRef& other) const {
        return kind == other.kind && record == other.record;
    }
};
using ShapeList = std::vector<ShapeRef>;

ShapeRef RefOf(ModelOnlySpace::maNode* node);
ShapeRef RefOf(ModelOnlySpace::maEdge* edge);
ShapeRef RefOf(ModelOnlySpace::maArea* area);
// The reference of an object-list entry (kind codes of the model: 2
// vertex, 1 edge, 0 block).
ShapeRef RefOf(const ModelSpace::ObjectListEntry& entry);

// Whether a vertex, edge or block record is one a client may name: live,
// not the mesher's, and for a block a top-level record with a contour.
bool IsUserVertex(const ModelOnlySpace::maNode& node);
bool IsUserEdge(const ModelOnlySpace::maEdge& edge);
bool IsUserBlock(const ModelOnlySpace::maArea& area);
// The vertex at the start (tip 1) or end (tip 0) of the user's edge whose
// first piece is `edge`. Meshing splits an edge into pieces joined at the
// mesher's vertices, so the record's own end may be a mesher vertex; the
// walk crosses them to the user's vertex and changes nothing.
ModelOnlySpace::maNode* UserEdgeEnd(const ModelOnlySpace::maEdge& edge, int tip);
// Whether the reference still names what it was made for: the record is
// live and still carries the id.
bool IsCurrent(const ShapeRef& ref);
// The reference of the entity with that id in `doc`, or an empty one.
ShapeRef FindShapeById(ModelSpace::CModelDocImpl& doc, std::int32_t id);

// Every vertex, then every edge, then every block of the model that a
// client may name, each kind in storage order, as `kindMask` (bit 1
// vertices, bit 2 edges, bit 3 blocks) asks.
ShapeList CollectShapes(ModelSpace::CModelDocImpl& doc, int kindMask);

// Selection of one shape in a context: Select sets it, Toggle flips it.
void SelectShape(ModelSpace::CModelDocImpl& doc, const ShapeRef& ref,
                 const ModelSpace::EditContext& context);
void ToggleShape(ModelSpace::CModelDocImpl& doc, const ShapeRef& ref,
                 const ModelSpace::EditContext& context);
bool IsShapeSelected(const ShapeRef& ref, const ModelSpace::EditContext& context);
// Every shape of the list that is current selected in `context`.
void SelectShapes(ModelSpace::CModelDocImpl& doc, const ShapeList& list,
                  const ModelSpace::EditContext& context);

// The label name of the shape, null when it has none.
const char* ShapeLabelName(ModelSpace::CModelDocImpl& doc, const ShapeRef& ref);
// The label index of the shape, -1 when none.
std::int32_t ShapeLabelIndex(const ShapeRef& ref);
// The client's 32-bit value kept with a record (not saved, not undone).
std::uint32_t ShapeUserData(const ShapeRef& ref);
void SetShapeUserData(const ShapeRef& ref, std::uint32_t value);
// The entity of the record.
ModelSpace::AttributableEntity* ShapeEntity(const ShapeRef& ref);

}  // namespace Automation
