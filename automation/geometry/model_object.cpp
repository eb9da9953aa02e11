// The model object's own members (IModel 37-50): shapes, selection, grid,
// attributes, deferred updates, length unit, export and import.

#include <string>

#include "automation/automation_errors.h"
#include "automation/document_objects.h"
#include "automation/geometry/attribute_objects.h"
#include "automation/geometry/edit_context.h"
#include "automation/geometry/export_settings.h"
#include "automation/geometry/grid_object.h"
#include "automation/geometry/shape_range.h"
#include "model/model_doc.h"
#include "platform/com/bstr.h"

namespace Automation {

namespace {

constexpr std::uint32_t kIdsBadLengthUnit = 10008;

// A null BSTR and an empty one both give the empty group name.
std::u16string ModelGroupName(BSTR group) {
    return group != nullptr ? std::u16string(BstrView(group)) : std::u16string();
}

}  // namespace

// Null after the object's own Close, when no document is attached, and when the attached document
// is not a model, in which case the cast yields null. Members ask for it on every call and must
// test it before use.
ModelSpace::CModelDocImpl* CModelThunk::Model() const {
    if (IsDisconnected()) return nullptr;
    return dynamic_cast<ModelSpace::CModelDocImpl*>(GetAttachedDocument());
}

// The answer of a member once the object has no model: the disconnection
// error after the object's own Close, else S_FALSE.
#define CALVORA_MODEL_GONE()                                        \
    do {                                                            \
        if (IsDisconnected()) return Usable(Corvane::IModel::kIid); \
        return S_FALSE;                                             \
    } while (false)

HRESULT CModelThunk::get_Shapes(Corvane::Shapes** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    return Guarded(Corvane::IModel::kIid, [&]() -> HRESULT {
        // The collection is made on first use and kept, so later calls return the same object. The
        // temporary copy adds a reference and Detach hands it to the caller, while m_shapes keeps
        // its own.
        if (!m_shapes) m_shapes = ComPtr<Corvane::Shapes>(CoShapes::Make(doc).Get());
        *value = ComPtr<Corvane::Shapes>(m_shapes).Detach();
        return S_OK;
    });
}

HRESULT CModelThunk::get_Selection(Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    // Each call makes a new range; unlike Shapes, it is not kept.
    return CoShapeRange::New(doc, nullptr, MakeSelectedCondition(), value);
}

HRESULT CModelThunk::get_Grid(Corvane::Grid** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    // The Grid takes the model's unit as it is now; after put_LengthUnits a client needs a new
    // Grid to work in the new unit.
    if (const HRESULT hr = CoGrid::Create(*doc->GetLengthUnit(), value); FAILED(hr)) return hr;
    // Runs only once the Grid exists, so a failed creation leaves the shared grid alone. For a
    // model with a view, each get of Grid loads the shared record afresh: the origin returns to
    // (0, 0) and a view step of 0.021 becomes 0.02, replacing what was put through an earlier
    // Grid.
    CopyViewGridToAutomation(*doc);
    return S_OK;
}

HRESULT CModelThunk::get_Attribute(BSTR group, Corvane::Attribute** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    // The empty name is a group like any other: the sketch import records
    // itself there.
    if (doc->GetAttributes() == nullptr) return S_FALSE;
    return Guarded(Corvane::IModel::kIid, [&]() -> HRESULT {
        ModelSpace::CAttribute* attribute =
            doc->GetAttributes()->FindAttribute(ModelGroupName(group), doc->GetEntity());
        // The model itself has no value in this group; `*value` stays null.
        if (attribute == nullptr) return S_FALSE;
        return GetAttributeObject(attribute, value);
    });
}

HRESULT CModelThunk::put_Attribute(BSTR group, Corvane::Attribute* value) {
    // The model is asked for before `value` is looked at, so a closed object reports its
    // disconnection even when Nothing is put.
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    if (value == nullptr) return S_FALSE;
    return AssignEntityAttribute(*doc, ModelGroupName(group), doc->GetEntity(), value,
                                 Corvane::IModel::kIid);
}

HRESULT CModelThunk::get_Attributes(BSTR group, Corvane::Attributes** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    return Guarded(Corvane::IModel::kIid, [&]() -> HRESULT {
        // Unlike get_Attribute, which only looks a value up, this makes the group when the model
        // has none, so a plain read can add an empty group.
        return CoAttributes::Create(doc, ModelGroupName(group), value);
    });
}

// The switch is static and belongs to no single model, so this answers what was last put through
// any model object.
HRESULT CModelThunk::get_DeferUpdates(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = VARIANT_FALSE;
    if (Model() == nullptr) CALVORA_MODEL_GONE();
    *value = ModelSpace::CModelDocImpl::DeferredUpdateSwitch() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CModelThunk::put_DeferUpdates(VARIANT_BOOL value) {
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    // The order matters: IsUpdateDeferred is true only while the switch is on, so clearing the
    // switch first would skip the pending updates.
    return Guarded(Corvane::IModel::kIid, [&]() -> HRESULT {
        // Turning deferral off does the updates the open batch skipped.
        if (value == 0 && doc->IsUpdateDeferred()) doc->ApplyPendingUpdates(false);
        ModelSpace::CModelDocImpl::DeferredUpdateSwitch() = value != 0;
        return S_OK;
    });
}

// Does the pending updates without touching the deferral switch, so edits made afterwards are
// deferred again if it is on.
HRESULT CModelThunk::Refresh() {
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    return Guarded(Corvane::IModel::kIid, [&]() -> HRESULT {
        doc->ApplyPendingUpdates(false);
        return S_OK;
    });
}

HRESULT CModelThunk::get_LengthUnits(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    *value = *doc->GetLengthUnit();
    return S_OK;
}

HRESULT CModelThunk::put_LengthUnits(std::int32_t value) {
    // The range is tested before the model, so 8 fails with error 10008 even when the model has
    // gone.
    if (value < 0 || value > 7) return ReportErrorId(Corvane::IModel::kIid, kIdsBadLengthUnit);
    ModelSpace::CModelDocImpl* doc = Model();
    if (doc == nullptr) CALVORA_MODEL_GONE();
    // Putting the unit already in force does not reach the document.
    if (value != *doc->GetLengthUnit()) doc->SetLengthUnit(&value);
    return S_OK;
}

HRESULT CModelThunk::Export(Corvane::ExportSettings* settings) {
    ComPtr<Corvane::Shapes> shapes;
    // The test is for S_OK and not FAILED: with the model gone get_Shapes can answer S_FALSE, a
    // success code, and leave `shapes` null for the call below.
    if (const HRESULT hr = get_Shapes(shapes.Receive()); hr != S_OK) return hr;
    return shapes->Export(settings);
}

HRESULT CModelThunk::CreateExportSettings(Corvane::ExportSettings** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (Model() == nullptr) CALVORA_MODEL_GONE();
    // A failed creation is turned into S_FALSE with `*value` null, so a client has to check the
    // object and not just the success of the call.
    return SUCCEEDED(CoExportSettings::Create(value)) ? S_OK : S_FALSE;
}

HRESULT CModelThunk::ImportDXF(Corvane::ExportSettings* settings) {
    ComPtr<Corvane::Shapes> shapes;
    // As in Export, S_FALSE must stop here too, because `shapes` is then null.
    if (const HRESULT hr = get_Shapes(shapes.Receive()); hr != S_OK) return hr;
    return shapes->ImportDXF(settings);
}

#undef CALVORA_MODEL_GONE

}  // namespace Automation
