/*
 * Carries out a client's calls on one vertex, edge or block of a model. Members that all three
 * kinds share run in ShapeMembers, a bundle of model, reference and interface id built anew for
 * the call, while members of one kind start from Current() or Ref(). Either way the test for an
 * unbound shape comes first, because the code behind it dereferences the model or the record.
 * Edits pass a list of one shape to the same Edit functions that ranges use, so both follow one
 * path. The New...Object functions create the objects, bind them and hand out one reference.
 */
#include "automation/geometry/shape_objects.h"

#include <string>

#include "automation/automation_errors.h"
#include "automation/geometry/attribute_objects.h"
#include "automation/geometry/edit_context.h"
#include "automation/geometry/grid_object.h"
#include "automation/geometry/shape_range.h"
#include "automation/value_objects.h"
#include "mesh/mesh_driver.h"
#include "model/attributes.h"
#include "model/selection.h"
#include "platform/com/bstr.h"

namespace Automation {

using ModelOnlySpace::maArea;
using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;

namespace {

// Clears an out value of an unbound shape and answers S_FALSE.
template <class R>
HRESULT UnboundShape(R* value) {
    if (value == nullptr) return E_POINTER;
    *value = R{};
    return S_FALSE;
}

// The holder owns the new object while it is bound, and QueryInterface adds the reference that
// leaves through *out. When the holder goes out of scope the client's reference remains, or, if
// QueryInterface failed, the object is destroyed. A null doc or record is no error here: Bind
// leaves the object unbound and the answer is still S_OK.
template <class C, class I, class Record>
HRESULT NewBoundShape(ModelSpace::CModelDocImpl* doc, Record* record, I** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<C>* object = nullptr;
    if (const HRESULT hr = ComObject<C>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<C> held(object);
    held->Bind(doc, record);
    return held->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out)) == S_OK ? S_OK : E_FAIL;
}

// By COM convention a null BSTR is an empty string, so a null group names the group with the empty
// name and is not refused.
std::u16string ShapeGroupName(BSTR group) {
    return group != nullptr ? std::u16string(BstrView(group)) : std::u16string();
}

}  // namespace

HRESULT NewVertexObject(ModelSpace::CModelDocImpl* doc, maNode* node, Corvane::Vertex** out) {
    return NewBoundShape<CoVertex>(doc, node, out);
}

HRESULT NewBlockObject(ModelSpace::CModelDocImpl* doc, maArea* area, Corvane::Block** out) {
    return NewBoundShape<CoBlock>(doc, area, out);
}

HRESULT NewShapeObject(ModelSpace::CModelDocImpl* doc, const ShapeRef& ref, Corvane::Shape** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A stale reference still yields an object of the right kind. Passing a null doc makes Bind
    // leave it unbound, so the answer is S_OK and the client learns of the loss when it calls a
    // member.
    const bool current = IsCurrent(ref);
    switch (ref.kind) {
        case kShapeVertex: {
            // The typed local is needed because QueryInterface writes through a void**. The
            // assignment to *out afterwards lets the language convert Vertex* to Shape*, which a
            // cast of `out` itself would skip. On failure the local is still null, and so is *out.
            Corvane::Vertex* vertex = nullptr;
            const HRESULT hr =
                NewBoundShape<CoVertex>(current ? doc : nullptr, ref.Node(), &vertex);
            *out = vertex;
            return hr;
        }
        case kShapeEdge: {
            Corvane::Edge* edge = nullptr;
            const HRESULT hr = NewBoundShape<CoEdge>(current ? doc : nullptr, ref.Edge(), &edge);
            *out = edge;
            return hr;
        }
        case kShapeBlock: {
            Corvane::Block* block = nullptr;
            const HRESULT hr = NewBoundShape<CoBlock>(current ? doc : nullptr, ref.Area(), &block);
            *out = block;
            return hr;
        }
        default:
            return E_FAIL;
    }
}

// ---------------------------------------------------------------------------
// ShapeMembers

HRESULT ShapeMembers::Application(Corvane::IApplication** value) const {
    if (!Bound()) return UnboundShape(value);
    return GetApplicationObject(value);
}

HRESULT ShapeMembers::Type(std::int32_t* value) const {
    if (!Bound()) return UnboundShape(value);
    *value = ref.kind;
    return S_OK;
}

HRESULT ShapeMembers::GetUserData(std::int32_t* value) const {
    if (!Bound()) return UnboundShape(value);
    *value = static_cast<std::int32_t>(ShapeUserData(ref));
    return S_OK;
}

HRESULT ShapeMembers::PutUserData(std::int32_t value) const {
    if (!Bound()) return S_FALSE;
    // The signed value of the interface is kept as the same 32 bits unsigned. A put of -1 is
    // stored as 0xFFFFFFFF, and GetUserData casts it back to -1, so flags in the top bit survive
    // the round trip.
    SetShapeUserData(ref, static_cast<std::uint32_t>(value));
    return S_OK;
}

HRESULT ShapeMembers::Select() const {
    if (!Bound()) return S_FALSE;
    // This toggles: a second Select on the same shape takes it out of the selection again.
    return Guarded(iid, [&]() -> HRESULT { return EditSelectToggle(*doc, ShapeList{ref}); });
}

HRESULT ShapeMembers::Delete() const {
    if (!Bound()) return S_FALSE;
    return Guarded(iid, [&]() -> HRESULT { return EditDelete(*doc, ShapeList{ref}); });
}

HRESULT ShapeMembers::Move(std::int32_t kind, Corvane::Point* point, double value,
                           Corvane::ShapeRange** result) const {
    if (!Bound()) return UnboundShape(result);
    return Guarded(iid, [&]() -> HRESULT {
        return EditMove(*doc, ShapeList{ref}, kind, point, value, iid, result);
    });
}

HRESULT ShapeMembers::Copy(std::int32_t kind, Corvane::Point* point, double value,
                           std::int32_t count, Corvane::ShapeRange** result) const {
    if (!Bound()) {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        // A bad kind or count is a client's mistake whatever the shape.
        if (kind != 0 && kind != 1 && kind != 3) return ReportErrorId(iid, kIdsBadCopyKind);
        return S_FALSE;
    }
    return Guarded(iid, [&]() -> HRESULT {
        return EditCopy(*doc, ShapeList{ref}, kind, point, value, count, iid, result);
    });
}

HRESULT ShapeMembers::GetSpacing(double* value) const {
    if (!Bound()) return UnboundShape(value);
    return Guarded(iid, [&]() -> HRESULT { return EditGetSpacing(*doc, ShapeList{ref}, value); });
}

HRESULT ShapeMembers::PutSpacing(double value) const {
    // The sign is tested before the binding, so a negative value is reported even for a shape
    // whose record is gone. NaN is not less than zero and passes this line, which is why the
    // finite check has to follow.
    if (value < 0.0) return ReportErrorId(iid, kIdsNegativeSpacing);
    if (const HRESULT hr = CheckFiniteArgument(value, iid, "spacing"); FAILED(hr)) return hr;
    if (!Bound()) return S_FALSE;
    return Guarded(iid, [&]() -> HRESULT { return EditSetSpacing(*doc, ShapeList{ref}, value); });
}

HRESULT ShapeMembers::GetLabel(BSTR* value) const {
    if (!Bound()) return UnboundShape(value);
    // A shape without a label gives an empty string and not a null BSTR. That keeps null free to
    // mean one thing below, a failed allocation.
    const char* name = ShapeLabelName(*doc, ref);
    *value = BstrFromUtf8(name != nullptr ? name : "");
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ShapeMembers::PutLabel(BSTR value) const {
    // A null BSTR changes nothing here, unlike a null group name, which ShapeGroupName reads as
    // the empty name.
    if (!Bound() || value == nullptr) return S_FALSE;
    return Guarded(
        iid, [&]() -> HRESULT { return EditSetLabel(*doc, ShapeList{ref}, Utf8FromBstr(value)); });
}

HRESULT ShapeMembers::Model(Corvane::IModel** value) const {
    if (!Bound()) return UnboundShape(value);
    return ModelObjectOf(doc, value);
}

HRESULT ShapeMembers::GetAttribute(BSTR group, Corvane::Attribute** value) const {
    if (!Bound()) return UnboundShape(value);
    *value = nullptr;
    return Guarded(iid, [&]() -> HRESULT {
        ModelSpace::AttributableModel* attributes = doc->GetAttributes();
        if (attributes == nullptr) return S_FALSE;
        ModelSpace::CAttribute* attribute =
            attributes->FindAttribute(ShapeGroupName(group), ShapeEntity(ref));
        // Finding no value in the group is an ordinary answer, so it gives S_FALSE with a null
        // result and no error information.
        if (attribute == nullptr) return S_FALSE;
        return GetAttributeObject(attribute, value);
    });
}

// Moves an entity into a value: out of its value in the named group, into
// the value (which keeps its own group).
HRESULT AssignEntityAttribute(ModelSpace::CModelDocImpl& doc, const std::u16string& group,
                              ModelSpace::AttributableEntity* entity, Corvane::Attribute* value,
                              const IID& iid) {
    CoAttribute* own = OwnAttributeObject(value);
    if (own == nullptr)
        return ReportError(iid, E_INVALIDARG, "The value is not an attribute of this program.");
    ModelSpace::CAttribute* attribute = own->GetAttribute();
    if (attribute == nullptr) return S_FALSE;
    ModelSpace::AttributableModel* attributes = doc.GetAttributes();
    if (attributes == nullptr || entity == nullptr) return S_FALSE;
    // Attribute and entity must belong to the same model. The pointers of the attribute stores are
    // compared, since a group of the same name may exist in another model.
    if (attribute->GetGroup()->GetModel() != attributes)
        return ReportError(iid, E_INVALIDARG, "The value belongs to another model.");
    return Guarded(iid, [&]() -> HRESULT {
        const std::u16string& valueGroup = attribute->GetGroup()->GetName();
        // The entity leaves the named group only when the value lives in another one. With group
        // "A" and a value of group "B", it loses its value in "A" and then gets this one in "B".
        // With "B" given for both, the first step is skipped and the assignment alone does the
        // work.
        if (valueGroup != group) attributes->SetAttribute(group, entity, nullptr);
        attributes->SetAttribute(valueGroup, entity, attribute);
        return S_OK;
    });
}

HRESULT ShapeMembers::PutAttribute(BSTR group, Corvane::Attribute* value) const {
    // The empty name is a group like any other: the sketch import tags its
    // shapes there.
    if (!Bound() || value == nullptr) return S_FALSE;
    return AssignEntityAttribute(*doc, ShapeGroupName(group), ShapeEntity(ref), value, iid);
}

HRESULT ShapeMembers::Id(std::int32_t* value) const {
    if (!Bound()) return UnboundShape(value);
    *value = ref.id;
    return S_OK;
}

HRESULT ShapeMembers::Extent(Corvane::Rectangle** value) const {
    if (!Bound()) return UnboundShape(value);
    return Guarded(iid, [&]() -> HRESULT { return EditExtent(*doc, ShapeList{ref}, value); });
}

// ---------------------------------------------------------------------------
// Vertex

HRESULT CoVertex::get_Point(Corvane::Point** value) {
    maNode* node = Current();
    if (node == nullptr) return UnboundShape(value);
    const FloatPoint p = Doc()->NodeToDisplay(node);
    // The Point is made from the numbers read now, so it does not follow the vertex when that is
    // moved later.
    return NewPointObject(p.x, p.y, value);
}

HRESULT CoVertex::get_Edges(Corvane::ShapeRange** value) {
    maNode* node = Current();
    if (node == nullptr) return UnboundShape(value);
    // The condition keeps the id and not the node pointer. The range looks the vertex up again
    // whenever it is evaluated, so it shows edges added later and becomes empty once the vertex is
    // gone.
    return CoShapeRange::New(Doc(), nullptr, MakeEdgesCondition(node->entity.id), value);
}

HRESULT CoVertex::get_Isolated(VARIANT_BOOL* value) {
    maNode* node = Current();
    if (node == nullptr) return UnboundShape(value);
    *value = node->HasFlag(ModelOnlySpace::FlagIsolated) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Edge

HRESULT CoEdge::get_StartVertex(Corvane::Vertex** value) {
    maEdge* edge = Current();
    if (edge == nullptr) return UnboundShape(value);
    // End 1 is the start and end 0 is the end. UserEdgeEnd is asked instead of the record's own
    // node because on a meshed model the record may be one piece of a longer chain.
    return NewVertexObject(Doc(), UserEdgeEnd(*edge, 1), value);
}

HRESULT CoEdge::get_EndVertex(Corvane::Vertex** value) {
    maEdge* edge = Current();
    if (edge == nullptr) return UnboundShape(value);
    return NewVertexObject(Doc(), UserEdgeEnd(*edge, 0), value);
}

HRESULT CoEdge::get_Center(Corvane::Point** value) {
    maEdge* edge = Current();
    if (edge == nullptr) return UnboundShape(value);
    // A straight edge has no centre: its midpoint stands in, the point a
    // client drawing it again would not use anyway.
    if (!edge->IsArc()) {
        const FloatPoint a = Doc()->NodeToDisplay(UserEdgeEnd(*edge, 1));
        const FloatPoint b = Doc()->NodeToDisplay(UserEdgeEnd(*edge, 0));
        // For ends (0, 0) and (4, 2) this gives (2, 1). Dividing by 2.0 makes the division run in
        // double.
        return NewPointObject((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, value);
    }
    const FloatPoint c = Doc()->EdgeCentreToDisplay(edge);
    return NewPointObject(c.x, c.y, value);
}

HRESULT CoEdge::get_Radius(double* value) {
    maEdge* edge = Current();
    if (edge == nullptr) return UnboundShape(value);
    *value = edge->IsArc() ? Doc()->EdgeRadiusToDisplay(edge) : 0.0;
    return S_OK;
}

// Tip 0 is the left side and tip 1 the right. An edge with no area on that side still answers S_OK
// and hands out a Block that is unbound, while an unbound edge answers S_FALSE with a null
// pointer. Clients can tell the two cases apart by that.
HRESULT CoEdge::Side(int tip, Corvane::Block** value) {
    maEdge* edge = Current();
    if (edge == nullptr) return UnboundShape(value);
    maArea* area = edge->tips[tip].area;
    return NewBlockObject(area != nullptr ? Doc() : nullptr, area, value);
}

HRESULT CoEdge::get_Left(Corvane::Block** value) { return Side(0, value); }
HRESULT CoEdge::get_Right(Corvane::Block** value) { return Side(1, value); }

// ---------------------------------------------------------------------------
// Block

HRESULT CoBlock::Boundary(std::int32_t kind, Corvane::ShapeRange** value) {
    maArea* area = Current();
    if (area == nullptr) return UnboundShape(value);
    // The id is taken from the owner of the area, since an area record can be a part of the block
    // the client means. As in CoVertex::get_Edges, the range finds the block again by id at each
    // evaluation.
    return CoShapeRange::New(Doc(), nullptr, MakeBoundaryCondition(kind, area->Owner()->entity.id),
                             value);
}

HRESULT CoBlock::BuildMesh() {
    // The reference is read once and captured by value, so the test and the command work on the
    // same record.
    const ShapeRef ref = Ref();
    if (ref.record == nullptr) return S_FALSE;
    return Guarded(Corvane::Block::kIid, [&]() -> HRESULT {
        return EditMeshCommand(*Doc(), ShapeList{ref}, MeshSpace::MeshCommandId::kRebuildSelected,
                               Corvane::Block::kIid);
    });
}

HRESULT CoBlock::RemoveMesh() {
    const ShapeRef ref = Ref();
    if (ref.record == nullptr) return E_FAIL;
    return Guarded(Corvane::Block::kIid,
                   [&]() -> HRESULT { return EditRemoveMeshes(*Doc(), ShapeList{ref}); });
}

}  // namespace Automation
