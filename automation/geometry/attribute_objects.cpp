/*
 * Gives automation clients access to the attribute values of a model, singly and as named groups.
 * A collection holds the model and a group name and looks the group up again on each use, so calls
 * work on the values as they are at that moment. A value and its client object point at each
 * other: the object is made on first request, handed out again while it exists, and cut loose when
 * either side goes. Adding and removing through a collection run inside a model operation that is
 * closed on every exit.
 */
#include "automation/geometry/attribute_objects.h"

#include <vector>

#include "automation/automation_errors.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace Automation {

namespace {

// The undo texts of the collection's own operations.
constexpr int kAttributeAddedText = 32148;

// Opens an attribute operation of the model and closes it on every way out.
class AttributeEditScope {
  public:
    // Only the host is kept, not the group, so closing the operation touches neither the group nor
    // a value that was destroyed while the scope was open.
    AttributeEditScope(ModelSpace::AttributeGroup& group, int textId) : m_host(group.Host()) {
        m_host.BeginOperation(textId);
    }
    ~AttributeEditScope() { m_host.EndOperation(); }
    AttributeEditScope(const AttributeEditScope&) = delete;
    AttributeEditScope& operator=(const AttributeEditScope&) = delete;

  private:
    ModelSpace::AttributeModelHost& m_host;
};

}  // namespace

// ---------------------------------------------------------------------------
// CoAttribute

CoAttribute::~CoAttribute() {
    // A value whose object goes loses it; left without model objects it
    // goes too.
    if (ModelSpace::CAttribute* value = m_value) {
        // Cleared before the calls below, so that a Notify arriving during them fails its first
        // test and returns.
        m_value = nullptr;
        if (value->GetObserverList() == this) value->GetObserverList() = nullptr;
        value->SetValueObject(nullptr);
    }
}

// Ties the object to a value in both directions. Attaching the same value again does nothing, and
// null only drops the present tie.
void CoAttribute::Attach(ModelSpace::CAttribute* value) {
    if (value == m_value) return;
    if (m_value != nullptr && m_value->GetObserverList() == this)
        m_value->GetObserverList() = nullptr;
    m_value = value;
    if (value == nullptr) return;
    value->GetObserverList() = this;
    // The cast picks one fixed base pointer. CoAttributes::Remove compares against the same cast
    // to tell whether this object still stands for the value.
    value->SetValueObject(static_cast<Corvane::Attribute*>(this));
}

bool CoAttribute::IsAssigned(const ModelSpace::AttributableEntity* entity) const {
    if (m_value == nullptr || entity == nullptr) return false;
    const auto& users = m_value->Users();
    // The user set is keyed by non-const pointers. The cast serves the lookup alone and the entity
    // is not changed.
    return users.find(const_cast<ModelSpace::AttributableEntity*>(entity)) != users.end();
}

// Drops the tie from the value's side. Afterwards get_Value and put_Value answer S_FALSE, and the
// destructor no longer touches the value.
void CoAttribute::Notify(const ModelSpace::CAttribute* value) {
    if (value != m_value || m_value == nullptr) return;
    if (m_value->GetObserverList() == this) m_value->GetObserverList() = nullptr;
    m_value = nullptr;
}

HRESULT CoAttribute::get_Value(VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    if (m_value == nullptr) return S_FALSE;
    return Guarded(Corvane::Attribute::kIid, [&]() -> HRESULT {
        // VariantCopy clears its destination first, so an uninitialised VARIANT from the caller
        // must be made empty before it.
        VariantInit(value);
        return VariantCopy(value, &m_value->GetValue());
    });
}

HRESULT CoAttribute::put_Value(VARIANT value) {
    if (m_value == nullptr) return S_FALSE;
    return Guarded(Corvane::Attribute::kIid, [&]() -> HRESULT {
        m_value->SetValue(&value);
        return S_OK;
    });
}

// Returns the value's one client object as a new reference in *out. S_FALSE with null means there
// was no value; a refused interface gives E_FAIL.
HRESULT GetAttributeObject(ModelSpace::CAttribute* value, Corvane::Attribute** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (value == nullptr) return S_FALSE;
    if (IUnknown* object = value->GetValueObject()) {
        return SUCCEEDED(
                   object->QueryInterface(Corvane::Attribute::kIid, reinterpret_cast<void**>(out)))
                   ? S_OK
                   : E_FAIL;
    }
    ComObject<CoAttribute>* object = nullptr;
    if (const HRESULT hr = ComObject<CoAttribute>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoAttribute> held(object);
    // Attaching registers the object with the value, so the next request takes the branch above.
    // If the query below fails, releasing the held reference ends the object and its destructor
    // undoes the registration.
    held->Attach(value);
    if (FAILED(held->QueryInterface(Corvane::Attribute::kIid, reinterpret_cast<void**>(out))))
        return E_FAIL;
    return S_OK;
}

// Tells this program's own attribute objects from foreign implementations by asking for an
// interface of its own. Null means foreign or null input.
CoAttribute* OwnAttributeObject(Corvane::Attribute* object) {
    if (object == nullptr) return nullptr;
    IAttributeIdentity* identity = nullptr;
    if (FAILED(object->QueryInterface(IAttributeIdentity::kIid,
                                      reinterpret_cast<void**>(&identity))) ||
        identity == nullptr)
        return nullptr;
    CoAttribute* own = identity->AttributeObject();
    // The result carries no reference of its own: it stays valid only as long as the caller holds
    // the object passed in.
    identity->Release();
    return own;
}

void RemoveAttributeValue(ModelSpace::CAttribute* value) {
    // The object (when there is one) is held across the removal: releasing
    // the users' references must not end it, and with it the value, midway.
    ComPtr<IUnknown> held(value->GetValueObject());
    value->ClearUsers();
    // With an object present, taking it away from a value that has no users left is what ends the
    // value. Without one, the group has to destroy it directly.
    if (value->GetValueObject() != nullptr) {
        value->SetValueObject(nullptr);
    } else {
        value->GetGroup()->DestroyAttribute(value);
    }
}

// ---------------------------------------------------------------------------
// The enumerator of an Attributes collection: walks the group's values as
// they are at each step.

class CoAttributesEnum : public IEnumVARIANT {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IEnumVARIANT>(this, iid); }

    // Keeps the collection alive for as long as the enumerator exists.
    ComPtr<CoAttributes> collection;
    // Zero-based index of the next value to hand out, applied to the list as read at that step.
    std::size_t position = 0;

    ModelSpace::CAttribute* ValueAt(std::size_t at) const {
        ModelSpace::AttributeGroup* group = collection->Group();
        if (group == nullptr) return nullptr;
        const std::vector<ModelSpace::CAttribute*> values = group->Attributes();
        return at < values.size() ? values[at] : nullptr;
    }

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* fetched) override {
        if (rgVar == nullptr) return E_POINTER;
        if (fetched != nullptr) *fetched = 0;
        // Slots that stay unfilled are left empty, so the caller can clear the whole array
        // whatever the result.
        for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
        return Guarded(IID_IEnumVARIANT, [&]() -> HRESULT {
            std::uint32_t filled = 0;
            while (filled < celt) {
                ModelSpace::CAttribute* value = ValueAt(position);
                if (value == nullptr) break;
                // Moved on before the object is requested, so a value that yields no object is
                // passed over instead of being tried forever.
                ++position;
                Corvane::Attribute* object = nullptr;
                if (GetAttributeObject(value, &object) != S_OK) continue;
                rgVar[filled].vt = VT_DISPATCH;
                // The reference from GetAttributeObject passes to the array; the caller releases
                // it by clearing the VARIANT.
                rgVar[filled].pdispVal = object;
                ++filled;
            }
            if (fetched != nullptr) *fetched = filled;
            // With three values and position 2, a request for two fills one slot, leaves position
            // at 3 and answers S_FALSE.
            return filled < celt ? S_FALSE : S_OK;
        });
    }
    HRESULT Skip(std::uint32_t celt) override {
        for (std::uint32_t i = 0; i < celt; ++i) {
            // Stops at the end without going past it: with three values and position 1, Skip(5)
            // leaves position at 3 and answers S_FALSE.
            if (ValueAt(position) == nullptr) return S_FALSE;
            ++position;
        }
        return S_OK;
    }
    HRESULT Reset() override {
        position = 0;
        return S_OK;
    }
    // A second enumerator over the same collection at the same position;
    // each walks on by itself from there.
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        ComObject<CoAttributesEnum>* object = nullptr;
        if (const HRESULT hr = ComObject<CoAttributesEnum>::CreateInstance(&object); FAILED(hr))
            return hr;
        ComPtr<CoAttributesEnum> held(object);
        held->collection = collection;
        held->position = position;
        return held->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
    }
};

// ---------------------------------------------------------------------------
// CoAttributes

HRESULT CoAttributes::Create(ModelSpace::CModelDocImpl* doc, std::u16string name,
                             Corvane::Attributes** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoAttributes>* object = nullptr;
    if (const HRESULT hr = ComObject<CoAttributes>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoAttributes> held(object);
    held->m_model = doc;
    held->m_name = std::move(name);
    if (doc != nullptr && doc->GetAttributes() != nullptr)
        doc->GetAttributes()->GetGroup(held->m_name);
    return held->QueryInterface(Corvane::Attributes::kIid, reinterpret_cast<void**>(out));
}

// Null without a model, without attributes on the model, or once Clear has run on this collection.
// Callers test for it before each use.
ModelSpace::AttributeGroup* CoAttributes::Group() const {
    if (m_forgotten || !m_model) return nullptr;
    auto* doc = static_cast<ModelSpace::CModelDocImpl*>(m_model.Get());
    ModelSpace::AttributableModel* attributes = doc->GetAttributes();
    return attributes != nullptr ? &attributes->GetGroup(m_name) : nullptr;
}

HRESULT CoAttributes::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    ComObject<CoAttributesEnum>* object = nullptr;
    if (const HRESULT hr = ComObject<CoAttributesEnum>::CreateInstance(&object); FAILED(hr))
        return hr;
    ComPtr<CoAttributesEnum> held(object);
    held->collection = ComPtr<CoAttributes>(this);
    return held->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(value));
}

HRESULT CoAttributes::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    ModelSpace::AttributeGroup* group = Group();
    // A collection emptied by Clear still has its model and counts 0 with S_OK; one without a
    // model answers S_FALSE.
    if (group == nullptr) return m_model ? S_OK : S_FALSE;
    *value = group->AttributeCount();
    return S_OK;
}

HRESULT CoAttributes::Item(std::int32_t index, Corvane::Attribute** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (!m_model) return S_FALSE;
    return Guarded(Corvane::Attributes::kIid, [&]() -> HRESULT {
        ModelSpace::AttributeGroup* group = Group();
        const std::vector<ModelSpace::CAttribute*> values =
            group != nullptr ? group->Attributes() : std::vector<ModelSpace::CAttribute*>{};
        // Indexes run from 1: with three values, 3 reads values[2], while 0 and 4 fail. Testing
        // for less than 1 first keeps a negative index from turning into a huge unsigned number.
        // After Clear the list is empty, so any index fails here.
        if (index < 1 || static_cast<std::size_t>(index) > values.size())
            return ReportErrorId(Corvane::Attributes::kIid, kIdsIndexOutOfRange);
        return GetAttributeObject(values[static_cast<std::size_t>(index) - 1], value);
    });
}

HRESULT CoAttributes::Add(Corvane::Attribute** value) {
    if (value == nullptr) return E_POINTER;
    ModelSpace::AttributeGroup* group = Group();
    if (group == nullptr) return S_FALSE;
    *value = nullptr;
    return Guarded(Corvane::Attributes::kIid, [&]() -> HRESULT {
        // Opened inside the guarded body, so the operation also ends when NewAttribute throws, and
        // ends only after the client object has been made.
        AttributeEditScope scope(*group, kAttributeAddedText);
        return GetAttributeObject(group->NewAttribute(), value);
    });
}

HRESULT CoAttributes::Remove(Corvane::Attribute* value) {
    if (value == nullptr) return E_POINTER;
    ModelSpace::AttributeGroup* group = Group();
    if (group == nullptr) return S_FALSE;
    CoAttribute* own = OwnAttributeObject(value);
    if (own == nullptr)
        return ReportError(Corvane::Attributes::kIid, E_INVALIDARG,
                           "The value is not an attribute of this program.");
    ModelSpace::CAttribute* attribute = own->GetAttribute();
    // An object that has lost its value, or is no longer the one its value names, has nothing to
    // remove.
    if (attribute == nullptr ||
        attribute->GetValueObject() != static_cast<Corvane::Attribute*>(own))
        return S_FALSE;
    return Guarded(Corvane::Attributes::kIid, [&]() -> HRESULT {
        // The value leaves its own group, whatever collection was asked.
        AttributeEditScope scope(*attribute->GetGroup(),
                                 ModelSpace::AttributeOperationId::kRemoveAttribute);
        RemoveAttributeValue(attribute);
        return S_OK;
    });
}

HRESULT CoAttributes::Clear() {
    ModelSpace::AttributeGroup* group = Group();
    if (group == nullptr) return S_FALSE;
    const HRESULT hr = Guarded(Corvane::Attributes::kIid, [&]() -> HRESULT {
        // An empty group returns before the scope opens, so no operation is started for nothing.
        if (group->AttributeCount() == 0) return S_OK;
        AttributeEditScope scope(*group, ModelSpace::AttributeOperationId::kRemoveGroupAttributes);
        // One value at a time: removing one may end others' objects, never
        // other values, but the list is read afresh each time all the same.
        while (group->AttributeCount() > 0) {
            const std::vector<ModelSpace::CAttribute*> values = group->Attributes();
            RemoveAttributeValue(values.front());
        }
        return S_OK;
    });
    // Set even when the removal failed. From here Group() answers null for this collection, so
    // Add, Remove and a second Clear answer S_FALSE; a new collection of the same name is not
    // affected.
    m_forgotten = true;
    return hr;
}

}  // namespace Automation
