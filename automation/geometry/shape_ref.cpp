/*
 * Names vertices, edges and blocks of a model by ShapeRef (kind, record pointer and entity id) and
 * reads or changes the model through such refs. Refs are built by RefOf from a record at hand, or
 * by FindShapeById and CollectShapes, which admit just the records that pass the IsUser tests.
 * Functions that act on a ref ask IsCurrent first, so a ref that has outlived its shape does
 * nothing or yields null, 0, -1 or false. For blocks, selection and labels go through the area's
 * Owner(), while user data and the entity come from the very record the ref names.
 */
#include "automation/geometry/shape_ref.h"

#include <cstddef>

#include "model/attributes.h"

namespace Automation {

using ModelOnlySpace::maArea;
using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;
using ModelOnlySpace::maTip;

// A null record still gives its kind, with id 0; IsCurrent then rejects the ref because the record
// is null.
ShapeRef RefOf(maNode* node) {
    return ShapeRef{kShapeVertex, node, node != nullptr ? node->entity.id : 0};
}
ShapeRef RefOf(maEdge* edge) {
    return ShapeRef{kShapeEdge, edge, edge != nullptr ? edge->entity.id : 0};
}
ShapeRef RefOf(maArea* area) {
    return ShapeRef{kShapeBlock, area, area != nullptr ? area->entity.id : 0};
}

// The entry's kind decides which type its object pointer is cast to, so the two must agree. An
// unlisted kind gives a default ref.
ShapeRef RefOf(const ModelSpace::ObjectListEntry& entry) {
    switch (entry.kind) {
        case ModelSpace::kObjectVertex:
            return RefOf(static_cast<maNode*>(entry.object));
        case ModelSpace::kObjectEdge:
            return RefOf(static_cast<maEdge*>(entry.object));
        case ModelSpace::kObjectBlock:
            return RefOf(static_cast<maArea*>(entry.object));
        default:
            return ShapeRef{};
    }
}

bool IsUserVertex(const maNode& node) {
    return node.IsLive() && !node.HasFlag(ModelOnlySpace::FlagMesh);
}

// An edge counts by its start: if nodes m1 and m2 of the mesh divide A-B, the piece A-m1 passes,
// while m1-m2 and m2-B fail because they start at a mesh node. The end may be a mesh node;
// UserEdgeEnd finds the vertex beyond it.
bool IsUserEdge(const maEdge& edge) {
    return edge.IsLive() && !edge.HasFlag(ModelOnlySpace::FlagMesh) && edge.Start() != nullptr &&
           edge.End() != nullptr && !edge.Start()->HasFlag(ModelOnlySpace::FlagMesh);
}

bool IsUserBlock(const maArea& area) {
    return area.IsLive() && area.IsTopLevel() && area.contour != nullptr;
}

// Tip 0 means the start and any other value the end. The chain is walked just when the tip's own
// node belongs to the mesh; a null node is returned as it is.
maNode* UserEdgeEnd(const maEdge& edge, int tip) {
    const maTip& own = edge.tips[tip == 0 ? 0 : 1];
    if (own.node == nullptr || !own.node->HasFlag(ModelOnlySpace::FlagMesh)) return own.node;
    // A scratch record does the walk: FollowChain adds the pieces' counts to
    // its own record only, and reads the chain.
    maEdge walker;
    return walker.FollowChain(const_cast<maTip*>(&own))->node;
}

// The id comparison catches a record that now holds another shape: a ref with id 7 fails once its
// record carries id 12. The record is read before the ids are compared, so its storage must still
// exist even if the shape is gone.
bool IsCurrent(const ShapeRef& ref) {
    if (ref.record == nullptr) return false;
    switch (ref.kind) {
        case kShapeVertex:
            return IsUserVertex(*ref.Node()) && ref.Node()->entity.id == ref.id;
        case kShapeEdge:
            return IsUserEdge(*ref.Edge()) && ref.Edge()->entity.id == ref.id;
        case kShapeBlock:
            // An edge's side may name an inner record: live is enough.
            return ref.Area()->IsLive() && ref.Area()->entity.id == ref.id;
        default:
            return false;
    }
}

namespace {

// Steps back from the embedded entity to the record around it: with the member at offset 16, the
// record begins 16 bytes lower. The entity must really be the `entity` member of a Record, so
// callers check its kind first.
template <class Record>
Record* ShapeRecordOf(ModelSpace::AttributableEntity* entity) {
    auto* bytes = reinterpret_cast<std::byte*>(entity) - offsetof(Record, entity);
    return reinterpret_cast<Record*>(bytes);
}

}  // namespace

ShapeRef FindShapeById(ModelSpace::CModelDocImpl& doc, std::int32_t id) {
    if (id <= 0) return ShapeRef{};
    ModelSpace::AttributableEntity* entity = doc.FindEntity(id);
    if (entity == nullptr || entity->id != id) return ShapeRef{};
    ShapeRef ref;
    switch (entity->kind) {
        case ModelSpace::kEntityNode:
            ref = RefOf(ShapeRecordOf<maNode>(entity));
            return IsUserVertex(*ref.Node()) ? ref : ShapeRef{};
        case ModelSpace::kEntityEdge:
            ref = RefOf(ShapeRecordOf<maEdge>(entity));
            return IsUserEdge(*ref.Edge()) ? ref : ShapeRef{};
        case ModelSpace::kEntityArea:
            ref = RefOf(ShapeRecordOf<maArea>(entity));
            // Stricter than IsCurrent: an area that is not top level is refused here, though a ref
            // to it made elsewhere can be current.
            return IsUserBlock(*ref.Area()) ? ref : ShapeRef{};
        default:
            return ShapeRef{};
    }
}

// Bit numbers in the mask are the kind values. The order of the three passes fixes the order of
// the list, whatever the mask, and the refs point into the model's own containers.
ShapeList CollectShapes(ModelSpace::CModelDocImpl& doc, int kindMask) {
    ShapeList list;
    if (kindMask & (1 << kShapeVertex)) {
        for (maNode& v : doc.nodes) {
            if (IsUserVertex(v)) list.push_back(RefOf(&v));
        }
    }
    if (kindMask & (1 << kShapeEdge)) {
        for (maEdge& e : doc.edges) {
            if (IsUserEdge(e)) list.push_back(RefOf(&e));
        }
    }
    if (kindMask & (1 << kShapeBlock)) {
        for (maArea& a : doc.areas) {
            if (IsUserBlock(a)) list.push_back(RefOf(&a));
        }
    }
    return list;
}

void SelectShape(ModelSpace::CModelDocImpl& doc, const ShapeRef& ref,
                 const ModelSpace::EditContext& context) {
    if (!IsCurrent(ref)) return;
    switch (ref.kind) {
        case kShapeVertex:
            doc.SetVertexSelected(ref.Node(), true, context);
            break;
        case kShapeEdge:
            doc.SetEdgeSelected(ref.Edge(), true, context);
            break;
        case kShapeBlock:
            doc.SetBlockSelected(ref.Area()->Owner(), true, context);
            break;
        default:
            break;
    }
}

// Unlike SelectShape, this depends on how often it is called: a shape listed twice is toggled
// twice.
void ToggleShape(ModelSpace::CModelDocImpl& doc, const ShapeRef& ref,
                 const ModelSpace::EditContext& context) {
    if (!IsCurrent(ref)) return;
    switch (ref.kind) {
        case kShapeVertex:
            doc.ToggleVertex(ref.Node(), context);
            break;
        case kShapeEdge:
            doc.ToggleEdge(ref.Edge(), context);
            break;
        case kShapeBlock:
            doc.ToggleBlock(ref.Area()->Owner(), context);
            break;
        default:
            break;
    }
}

bool IsShapeSelected(const ShapeRef& ref, const ModelSpace::EditContext& context) {
    if (!IsCurrent(ref)) return false;
    // The context picks the flag, so a shape can be selected in one context and not in another.
    const std::uint16_t flag = ModelSpace::CModelDocImpl::SelectionFlag(context);
    switch (ref.kind) {
        case kShapeVertex:
            return ref.Node()->HasFlag(flag);
        case kShapeEdge:
            return ref.Edge()->HasFlag(flag);
        case kShapeBlock:
            return ref.Area()->Owner()->HasFlag(flag);
        default:
            return false;
    }
}

// Clears nothing itself; a caller wanting just these shapes selected must empty the selection
// first.
void SelectShapes(ModelSpace::CModelDocImpl& doc, const ShapeList& list,
                  const ModelSpace::EditContext& context) {
    for (const ShapeRef& ref : list) SelectShape(doc, ref, context);
}

const char* ShapeLabelName(ModelSpace::CModelDocImpl& doc, const ShapeRef& ref) {
    if (!IsCurrent(ref)) return nullptr;
    switch (ref.kind) {
        case kShapeVertex:
            return doc.NodeLabelName(ref.Node());
        case kShapeEdge:
            return doc.EdgeLabelName(ref.Edge());
        case kShapeBlock:
            return doc.AreaLabelName(ref.Area()->Owner());
        default:
            return nullptr;
    }
}

std::int32_t ShapeLabelIndex(const ShapeRef& ref) {
    if (!IsCurrent(ref)) return -1;
    switch (ref.kind) {
        case kShapeVertex:
            return ref.Node()->label;
        case kShapeEdge:
            return ref.Edge()->label;
        case kShapeBlock:
            return ref.Area()->Owner()->label;
        default:
            return -1;
    }
}

// A result of 0 may be a stored 0 or a ref that is no longer current.
std::uint32_t ShapeUserData(const ShapeRef& ref) {
    if (!IsCurrent(ref)) return 0;
    switch (ref.kind) {
        case kShapeVertex:
            return ref.Node()->spare2;
        case kShapeEdge:
            return ref.Edge()->spare2;
        case kShapeBlock:
            // Read from the ref's own record, not its Owner(); SetShapeUserData must write to the
            // same place or values would not read back.
            return ref.Area()->spare2;
        default:
            return 0;
    }
}

void SetShapeUserData(const ShapeRef& ref, std::uint32_t value) {
    if (!IsCurrent(ref)) return;
    switch (ref.kind) {
        case kShapeVertex:
            ref.Node()->spare2 = value;
            break;
        case kShapeEdge:
            ref.Edge()->spare2 = value;
            break;
        case kShapeBlock:
            ref.Area()->spare2 = value;
            break;
        default:
            break;
    }
}

// The pointer leads into the shape's record and is not owned by the caller.
ModelSpace::AttributableEntity* ShapeEntity(const ShapeRef& ref) {
    if (!IsCurrent(ref)) return nullptr;
    switch (ref.kind) {
        case kShapeVertex:
            return &ref.Node()->entity;
        case kShapeEdge:
            return &ref.Edge()->entity;
        case kShapeBlock:
            return &ref.Area()->entity;
        default:
            return nullptr;
    }
}

}  // namespace Automation
