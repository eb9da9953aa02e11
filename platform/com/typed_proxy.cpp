/*
 * Carries a typed member call over IDispatch::Invoke and brings the answers back as C++ values.
 * The In overloads and Out append arguments in parameter order, Invoke reverses them into the
 * dispatch layout and makes the call, and the Take overloads then convert the result or an [out]
 * value. Each Take is handed the HRESULT of Invoke and returns it unless its own conversion or
 * query fails. The process-wide factory pointer is kept here too, but the call code does not
 * consult it.
 */
#include "platform/com/typed_proxy.h"

#include <atomic>

namespace {

// Atomic, so one thread may read the pointer while another replaces it.
std::atomic<TypedProxyFactory> g_typedProxyFactory{nullptr};

VARIANT TypedProxyValue(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

}  // namespace

void SetTypedProxyFactory(TypedProxyFactory factory) { g_typedProxyFactory = factory; }
TypedProxyFactory GetTypedProxyFactory() { return g_typedProxyFactory; }

void TypedProxyCall::In(std::int32_t value) {
    VARIANT v = TypedProxyValue(VT_I4);
    v.lVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

void TypedProxyCall::In(std::int16_t value) {
    VARIANT v = TypedProxyValue(VT_I2);
    v.iVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

void TypedProxyCall::In(double value) {
    VARIANT v = TypedProxyValue(VT_R8);
    v.dblVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

void TypedProxyCall::In(float value) {
    VARIANT v = TypedProxyValue(VT_R4);
    v.fltVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

void TypedProxyCall::In(BSTR value) {
    VARIANT v = TypedProxyValue(VT_BSTR);
    v.bstrVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

// Has its own name because VARIANT_BOOL is a 16-bit integer, which overloading could not tell from
// the std::int16_t form.
void TypedProxyCall::InBool(VARIANT_BOOL value) {
    VARIANT v = TypedProxyValue(VT_BOOL);
    v.boolVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

void TypedProxyCall::In(const VARIANT& value) {
    m_args.push_back(value);
    m_outIndex.push_back(-1);
}

// Takes no reference: the caller's pointer must stay valid until Invoke returns.
void TypedProxyCall::In(IUnknown* value, VARTYPE vt) {
    VARIANT v = TypedProxyValue(vt);
    v.punkVal = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

void TypedProxyCall::In(SAFEARRAY* value, VARTYPE vt) {
    VARIANT v = TypedProxyValue(vt);
    v.parray = value;
    m_args.push_back(v);
    m_outIndex.push_back(-1);
}

// The empty placeholder keeps m_args and m_outIndex equally long; Invoke later replaces it with a
// reference.
void TypedProxyCall::Out() {
    m_args.push_back(TypedProxyValue(VT_EMPTY));
    m_outIndex.push_back(static_cast<int>(m_outs.size()));
    m_outs.emplace_back();
}

HRESULT TypedProxyCall::Invoke() {
    if (m_inner == nullptr) return E_POINTER;
    BStr name(m_name);
    LPOLESTR names[1] = {name.Get()};
    DISPID id = DISPID_UNKNOWN;
    // The lookup writes to a local id, so a failure of any kind leaves m_id as the constructor set
    // it.
    if (SUCCEEDED(m_inner->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) m_id = id;
    // rgvarg holds the last parameter first; [out] slots refer to storage
    // that no longer moves.
    std::vector<VARIANT> rgvarg(m_args.rbegin(), m_args.rend());
    // Parameter i sits at size - 1 - i after the reversal: with three arguments, an [out] at index
    // 2 lands in rgvarg[0].
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        const int out = m_outIndex[i];
        if (out < 0) continue;
        VARIANT& slot = rgvarg[m_args.size() - 1 - i];
        slot.vt = VT_BYREF | VT_VARIANT;
        slot.pvarVal = &m_outs[static_cast<std::size_t>(out)];
    }
    DISPID put = DISPID_PROPERTYPUT;
    // A put names its new value, the last parameter and therefore rgvarg[0], with
    // DISPID_PROPERTYPUT, and asks for no result.
    const bool isPut = (m_flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{rgvarg.data(), isPut ? &put : nullptr,
                      static_cast<unsigned int>(rgvarg.size()), isPut ? 1u : 0u};
    EXCEPINFO excep{};
    HRESULT hr = m_inner->Invoke(m_id, IID_NULL, LOCALE_USER_DEFAULT, m_flags, &params,
                                 isPut ? nullptr : &m_result, &excep, nullptr);
    // An early-bound caller gets the member's own code; its texts stay the
    // thread's error information.
    if (hr == DISP_E_EXCEPTION && excep.scode != 0) hr = excep.scode;
    // The strings belong to the caller of Invoke. They are null when the member filled none, which
    // SysFreeString accepts.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return hr;
}

// Slots count the Out calls from 0, not the parameters: for In, Out, In, Out they are 0 and 1. A
// slot must be below that count.
VARIANT& TypedProxyCall::Slot(int slot) {
    return slot < 0 ? static_cast<VARIANT&>(m_result)
                    : static_cast<VARIANT&>(m_outs[static_cast<std::size_t>(slot)]);
}

namespace {

// `vt` and `member` must name the same field, as VT_I4 and lVal do. *out is zeroed first, so a
// failed call or conversion leaves zero; a double 7.0 taken as VT_I4 gives 7.
template <class T>
HRESULT TypedProxyScalar(HRESULT hr, VARIANT& from, VARTYPE vt, T* out, T VARIANT::*member) {
    if (out == nullptr) return hr;
    *out = T{};
    if (FAILED(hr)) return hr;
    Variant converted;
    const HRESULT change = converted.ChangeType(vt, &from);
    if (FAILED(change)) return change;
    *out = converted.*member;
    return hr;
}

}  // namespace

HRESULT TypedProxyCall::Take(HRESULT hr, int slot, std::int32_t* out) {
    return TypedProxyScalar(hr, Slot(slot), VT_I4, out, &VARIANT::lVal);
}
HRESULT TypedProxyCall::Take(HRESULT hr, int slot, std::int16_t* out) {
    return TypedProxyScalar(hr, Slot(slot), VT_I2, out, &VARIANT::iVal);
}
HRESULT TypedProxyCall::Take(HRESULT hr, int slot, double* out) {
    return TypedProxyScalar(hr, Slot(slot), VT_R8, out, &VARIANT::dblVal);
}
HRESULT TypedProxyCall::Take(HRESULT hr, int slot, float* out) {
    return TypedProxyScalar(hr, Slot(slot), VT_R4, out, &VARIANT::fltVal);
}
HRESULT TypedProxyCall::TakeBool(HRESULT hr, int slot, VARIANT_BOOL* out) {
    return TypedProxyScalar(hr, Slot(slot), VT_BOOL, out, &VARIANT::boolVal);
}

HRESULT TypedProxyCall::Take(HRESULT hr, int slot, BSTR* out) {
    if (out == nullptr) return hr;
    *out = nullptr;
    if (FAILED(hr)) return hr;
    Variant converted;
    const HRESULT change = converted.ChangeType(VT_BSTR, &Slot(slot));
    if (FAILED(change)) return change;
    *out = converted.bstrVal;
    // The string now belongs to the caller, so `converted` must let go of it without freeing it.
    converted.bstrVal = nullptr;
    converted.vt = VT_EMPTY;
    return hr;
}

HRESULT TypedProxyCall::Take(HRESULT hr, int slot, VARIANT* out) {
    if (out == nullptr) return hr;
    if (FAILED(hr)) return hr;
    VariantClear(out);
    *out = Slot(slot);
    // Resets the slot without clearing it, since the caller now owns its contents; taking the same
    // slot again yields an empty value.
    VariantInit(&Slot(slot));
    return hr;
}

HRESULT TypedProxyCall::Take(HRESULT hr, int slot, SAFEARRAY** out) {
    if (out == nullptr) return hr;
    *out = nullptr;
    if (FAILED(hr)) return hr;
    VARIANT& from = Slot(slot);
    // A member that returned nothing gives a null array and still succeeds.
    if (from.vt == VT_EMPTY) return hr;
    if ((from.vt & VT_ARRAY) == 0) return DISP_E_TYPEMISMATCH;
    *out = from.parray;
    VariantInit(&from);
    return hr;
}

HRESULT TypedProxyCall::Take(HRESULT hr, int slot, const IID& iid, void** out) {
    if (out == nullptr) return hr;
    *out = nullptr;
    if (FAILED(hr)) return hr;
    VARIANT& from = Slot(slot);
    // Empty, null and a null object pointer all count as "no object": *out stays null and the
    // call's result stands.
    if (from.vt == VT_EMPTY || from.vt == VT_NULL) return hr;
    if ((from.vt != VT_DISPATCH && from.vt != VT_UNKNOWN)) return DISP_E_TYPEMISMATCH;
    if (from.punkVal == nullptr) return hr;
    // The query gives the caller its own reference while the slot keeps the original.
    const HRESULT query = from.punkVal->QueryInterface(iid, out);
    return FAILED(query) ? query : hr;
}
