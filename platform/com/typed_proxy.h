#pragma once
// Early-bound faces of late-bound objects: a typed interface whose every
// member is a call through another object's IDispatch.
//
// An object of another process arrives as a generic IDispatch proxy; code
// that asks it for a typed interface of the object model (a member taking
// a `Point*` queries its argument for the Point interface) gets a typed
// proxy generated from the model's description (corvane/generate.py),
// whose members call the generic proxy by DISPID. The typed proxy answers
// its own interface and passes every other request, IUnknown included, to
// the object behind it, so identities compare equal.
//
// TypedProxyCall is the one call every generated member makes: arguments
// in parameter order, [out] slots, then Invoke, then the result and the
// [out] values converted to the member's C++ types.

#include <cstdint>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// Makes the typed proxy of interface `iid` over `inner` (a reference in
// *out), or E_NOINTERFACE when the model has no such interface.
using TypedProxyFactory = HRESULT (*)(IDispatch* inner, const IID& iid, void** out);
// The factory the process's proxies use (null: none; proxies then answer
// only IUnknown and IDispatch).
void SetTypedProxyFactory(TypedProxyFactory factory);
TypedProxyFactory GetTypedProxyFactory();

class TypedProxyCall {
  public:
    // The member is found by `name` (an object written in a script numbers
    // its members its own way); the model's `id` serves when the name is
    // not known.
    TypedProxyCall(IDispatch* inner, DISPID id, std::uint16_t flags, const char* name) noexcept
        : m_inner(inner), m_id(id), m_flags(flags), m_name(name) {}

    // Arguments in parameter order; the values are not owned (they live
    // for the call in the caller's frame).
    void In(std::int32_t value);
    void In(std::int16_t value);
    void In(double value);
    void In(float value);
    void In(BSTR value);
    void InBool(VARIANT_BOOL value);
    void In(const VARIANT& value);
    void In(IUnknown* value, VARTYPE vt);
    void In(SAFEARRAY* value, VARTYPE vt);
    // Reserves the slot of an [out] parameter (a reference to a VARIANT).
    void Out();

    // Calls the member; the caller's arguments are untouched.
    HRESULT Invoke();

    // The result or [out] value `slot` (-1: the result) into the member's
    // type; a failed call writes zero values. Answers the call's result
    // (or DISP_E_TYPEMISMATCH when the value does not convert).
    HRESULT Take(HRESULT hr, int slot, std::int32_t* out);
    HRESULT Take(HRESULT hr, int slot, std::int16_t* out);
    HRESULT Take(HRESULT hr, int slot, double* out);
    HRESULT Take(HRESULT hr, int slot, float* out);
    HRESULT Take(HRESULT hr, int slot, BSTR* out);
    HRESULT TakeBool(HRESULT hr, int slot, VARIANT_BOOL* out);
    HRESULT Take(HRESULT hr, int slot, VARIANT* out);
    HRESULT Take(HRESULT hr, int slot, SAFEARRAY** out);
    // An object queried for `iid`.
    HRESULT Take(HRESULT hr, int slot, const IID& iid, void** out);

  private:
    VARIANT& Slot(int slot);

    IDispatch* m_inner;
    DISPID m_id;
    std::uint16_t m_flags;
    const char* m_name;
    std::vector<VARIANT> m_args;  // parameter order; [out] slots refer into m_outs
    std::vector<int> m_outIndex;  // per argument: its [out] storage, or -1
    std::vector<Variant> m_outs;
    Variant m_result;
};
