#pragma once
// The automation face of a model's attribute groups: CoAttribute stands for
// one value of a group (ModelSpace::CAttribute) and reads and writes its
// VARIANT; CoAttributes lists, adds and removes the values of one group.
//
// One value has at most one Attribute object at a time, and everything that
// needs the object of a value asks the value for it (GetAttributeObject),
// so two requests for one value give the same object. A value lives while a
// model object is assigned to it or its object exists: the value holds one
// reference on its object per assigned model object; an object destroyed
// while it stands for a value tells the value, which goes when nothing is
// assigned to it. Once its value has gone (removed, undone, or its model
// closed) the object stands for nothing and its members answer S_FALSE.
//
// Members that take an Attribute object (Remove, IModel.Attribute and
// Shape.Attribute puts, ShapeRange.Attributed) check that it is one of this
// program's objects through IAttributeIdentity, an interface that no proxy
// of another process answers, and refuse any other object with
// E_INVALIDARG.
//
// An Attributes collection observes its model; once the model has gone its
// members answer S_FALSE (Count 0). Clear removes every value of the group
// in one undo step and then forgets the group: Count 0, Item fails with
// error 10001, Add, Remove and Clear answer S_FALSE.

#include <cstdint>
#include <string>

#include "corvane/corvane.h"
#include "base/observer.h"
#include "model/attributes.h"
#include "model/model_doc.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"

namespace Automation {

class CoAttribute;

// This program's own Attribute objects answer it; nothing else does.
struct IAttributeIdentity : IUnknown {
    static constexpr IID kIid{
        0x6a7c1d52, 0x93e4, 0x4b0f, {0x8c, 0x21, 0x5e, 0x0d, 0x7a, 0x44, 0x19, 0xb3}};
    virtual CoAttribute* AttributeObject() = 0;

  protected:
    ~IAttributeIdentity() = default;
};

class CoAttribute : public DispatchImpl<CoAttribute, Corvane::Attribute>,
                    public IAttributeIdentity,
                    public SupportErrorInfoImpl<Corvane::Attribute>,
                    public Observer<const ModelSpace::CAttribute*> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Attribute, IAttributeIdentity, ISupportErrorInfo>(this, iid);
    }
    CoAttribute* AttributeObject() override { return this; }

    ~CoAttribute() override;

    // Binds the object to `value`: the value's object becomes this one.
    void Attach(ModelSpace::CAttribute* value);
    // The value the object stands for, null when none.
    ModelSpace::CAttribute* GetAttribute() const { return m_value; }
    bool IsAssigned(const ModelSpace::AttributableEntity* entity) const;
    // The value's observer slot: the value goes.
    void Notify(const ModelSpace::CAttribute* value) override;

    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;

  private:
    ModelSpace::CAttribute* m_value = nullptr;
};

// The Attribute object of a value (its own one, else a new one bound to
// it), one reference in *out.
HRESULT GetAttributeObject(ModelSpace::CAttribute* value, Corvane::Attribute** out);
// This program's object behind `object`, or null for any other object.
CoAttribute* OwnAttributeObject(Corvane::Attribute* object);

class CoAttributes : public DispatchImpl<CoAttributes, Corvane::Attributes>,
                     public SupportErrorInfoImpl<Corvane::Attributes> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Attributes, ISupportErrorInfo>(this, iid);
    }

    // A new collection over the group `name` of `doc` (made empty when the
    // model has none), one reference in *out.
    static HRESULT Create(ModelSpace::CModelDocImpl* doc, std::u16string name,
                          Corvane::Attributes** out);
    // The group, made when missing; null once the model has gone or after
    // Clear.
    ModelSpace::AttributeGroup* Group() const;

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT Item(std::int32_t index, Corvane::Attribute** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT Add(Corvane::Attribute** value) override;
    HRESULT Remove(Corvane::Attribute* value) override;
    HRESULT Clear() override;

  private:
    ObservingPointer<ModelSpace::CModelDoc> m_model;
    std::u16string m_name;
    bool m_forgotten = false;
};

// Moves a model object (a shape's record or the model itself) into the
// value behind `value` in `doc`: out of its value in the group `group`,
// into the value, which keeps its own group. E_INVALIDARG for an object
// that is not this program's or a value of another model; S_FALSE when the
// object stands for no value.
HRESULT AssignEntityAttribute(ModelSpace::CModelDocImpl& doc, const std::u16string& group,
                              ModelSpace::AttributableEntity* entity, Corvane::Attribute* value,
                              const IID& iid);

// Removes a value (every model object taken out of it, then the value
// destroyed) inside the current operation.
void RemoveAttributeValue(ModelSpace::CAttribute* value);

}  // namespace Automation
