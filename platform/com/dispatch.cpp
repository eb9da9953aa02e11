/*
 * Turns late-bound calls into calls of a table's members and converts values in both directions.
 * DispatchTable::Invoke checks the call, finds the member by DISPID and kind, and hands its invoke
 * function a DispatchCall over the client's arguments. The getters read arguments by declared
 * position, Out and WriteOut serve [out] parameters, and the Return overloads store the result.
 * Ownership of a BSTR, interface, array or VARIANT moves with the value, which is either stored or
 * released. A member's own failure, exceptions included, reaches the client as DISP_E_EXCEPTION
 * with the details in EXCEPINFO.
 */
#include "platform/com/dispatch.h"

#include <cxxabi.h>

#include <exception>
#include <new>
#include <string>

#include "platform/com/com_error.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/exceptions.h"

namespace {

// Folds only A to Z; other characters must match exactly.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

bool SameName(const char* name, const OLECHAR* candidate) {
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (candidate[i] == 0) return false;
        // The step through unsigned char keeps a byte above 127 from being sign-extended into a
        // different 16-bit value.
        if (AsciiLower(static_cast<char16_t>(static_cast<unsigned char>(name[i]))) !=
            AsciiLower(candidate[i])) {
            return false;
        }
    }
    // The candidate must end here too, or "Item" would match "Items".
    return candidate[i] == 0;
}

// Records an exception escaping a member as the thread's error information
// and answers the code that stands for it.
HRESULT ResultOfException() {
    // Rethrows the exception being handled to sort it by type, so this may only be called from
    // inside a catch block.
    try {
        throw;
    } catch (const ComError& e) {
        return SetErrorDetails({GUID_NULL, {}, e.what(), {}, 0}, e.Error());
    } catch (const std::bad_alloc&) {
        // Recording details could itself allocate, so only the code is returned.
        return E_OUTOFMEMORY;
    } catch (const CMemoryException&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return SetErrorDetails({GUID_NULL, {}, e.what(), {}, 0}, E_FAIL);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // The thread is being ended (pthread_exit, or a language runtime
        // ending a thread of its own at exit): the unwind must go on.
        throw;
#endif
    } catch (...) {
        return E_FAIL;
    }
}

// Without recorded details only scode is set. The strings made here pass to the client, which
// frees them.
void FillExcepInfo(HRESULT hr, EXCEPINFO* info) {
    *info = EXCEPINFO{};
    info->scode = hr;
    ErrorDetails details;
    if (!TakeErrorDetails(&details)) return;
    if (!details.source.empty()) info->bstrSource = BstrFromUtf8(details.source);
    if (!details.description.empty()) info->bstrDescription = BstrFromUtf8(details.description);
    if (!details.helpFile.empty()) info->bstrHelpFile = BstrFromUtf8(details.helpFile);
    info->dwHelpContext = details.helpContext;
}

}  // namespace

HRESULT DispatchCall::Arg(unsigned int index, VARTYPE vt, Variant* out) const {
    if (index >= m_params.cArgs) return DISP_E_BADPARAMCOUNT;
    // rgvarg runs backwards: the first parameter is the last slot. A put's
    // value is the named argument in slot 0, which is where the formula puts
    // the last parameter as well.
    const unsigned int slot = Slot(index);
    // VariantCopyInd follows a by-reference argument and gives out a copy of its own, so a
    // conversion leaves the client's value as it was. With three arguments, index 0 reads slot 2.
    HRESULT hr = VariantCopyInd(out, &m_params.rgvarg[slot]);
    if (SUCCEEDED(hr) && vt != VT_VARIANT && out->vt != vt) hr = out->ChangeType(vt);
    if (FAILED(hr)) {
        // Overflow and lack of memory keep their codes; other failures become a type mismatch. The
        // position reported is the slot in rgvarg, not the declared index.
        if (hr != DISP_E_OVERFLOW && hr != E_OUTOFMEMORY) hr = DISP_E_TYPEMISMATCH;
        if (m_puArgErr != nullptr) *m_puArgErr = slot;
    }
    return hr;
}

// An argument counts as missing when it is left off the end or when it holds the
// DISP_E_PARAMNOTFOUND marker, directly or behind one VARIANT reference.
bool DispatchCall::Missing(unsigned int index) const noexcept {
    if (index >= m_params.cArgs) return true;
    const VARIANT& v = m_params.rgvarg[Slot(index)];
    const VARIANT* direct = &v;
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal != nullptr) direct = v.pvarVal;
    return direct->vt == VT_ERROR && direct->scode == DISP_E_PARAMNOTFOUND;
}

// Has three outcomes: S_OK with a converted value, S_FALSE for an absent argument that has a
// fallback, or a failure. The getters compare with S_OK because S_FALSE also passes SUCCEEDED. An
// absent argument returns before out is used, so callers that already know it is missing may pass
// null.
HRESULT DispatchCall::Scalar(unsigned int index, VARTYPE vt, Variant* out, bool hasFallback) const {
    if (Missing(index)) {
        if (!hasFallback) {
            // An argument left off the end has no slot to report; one marked as not found does.
            if (m_puArgErr != nullptr && index < m_params.cArgs) *m_puArgErr = Slot(index);
            return DISP_E_PARAMNOTOPTIONAL;
        }
        return S_FALSE;  // the caller takes its fallback
    }
    return Arg(index, vt, out);
}

// Makes two overloads. The first requires the argument and leaves *out alone on failure. The
// second writes the fallback for an absent argument and also when the conversion fails, though the
// failure is still returned.
#define CALVORA_SCALAR_GETTER(Name, Type, Vt, Field)                                 \
    HRESULT DispatchCall::Name(unsigned int index, Type* out) const {                \
        Variant v;                                                                   \
        const HRESULT hr = Scalar(index, Vt, &v, false);                             \
        if (hr == S_OK) *out = v.Field;                                              \
        return FAILED(hr) ? hr : S_OK;                                               \
    }                                                                                \
    HRESULT DispatchCall::Name(unsigned int index, Type* out, Type fallback) const { \
        Variant v;                                                                   \
        const HRESULT hr = Scalar(index, Vt, &v, true);                              \
        *out = hr == S_OK ? v.Field : fallback;                                      \
        return FAILED(hr) ? hr : S_OK;                                               \
    }

CALVORA_SCALAR_GETTER(GetLong, std::int32_t, VT_I4, lVal)
CALVORA_SCALAR_GETTER(GetShort, std::int16_t, VT_I2, iVal)
CALVORA_SCALAR_GETTER(GetDouble, double, VT_R8, dblVal)
CALVORA_SCALAR_GETTER(GetFloat, float, VT_R4, fltVal)
#undef CALVORA_SCALAR_GETTER

// A boolean keeps the number the client gave (1 is not -1: members that
// take only VARIANT_TRUE as true see the difference); a text converts as a
// boolean ("True").
HRESULT DispatchCall::GetBool(unsigned int index, VARIANT_BOOL* out) const {
    if (Missing(index)) return Scalar(index, VT_BOOL, nullptr, false);
    Variant v;
    if (SUCCEEDED(Arg(index, VT_I2, &v))) {
        *out = v.iVal;
        return S_OK;
    }
    // Reached only when the value does not convert to a 16-bit integer; the result is then what
    // the VT_BOOL conversion gives rather than the client's number.
    const HRESULT hr = Arg(index, VT_BOOL, &v);
    if (SUCCEEDED(hr)) *out = v.boolVal;
    return hr;
}

HRESULT DispatchCall::GetBool(unsigned int index, VARIANT_BOOL* out, VARIANT_BOOL fallback) const {
    if (Missing(index)) {
        *out = fallback;
        return S_OK;
    }
    return GetBool(index, out);
}

// An absent optional text becomes a null BSTR, which by COM convention means the empty string, so
// a member cannot tell the two apart.
HRESULT DispatchCall::GetBstr(unsigned int index, Variant* out, bool optional) const {
    if (Missing(index)) {
        if (!optional) return Scalar(index, VT_BSTR, out, false);
        out->Clear();
        out->vt = VT_BSTR;
        out->bstrVal = nullptr;
        return S_OK;
    }
    return Arg(index, VT_BSTR, out);
}

// An absent optional argument is handed on as the same marker that Missing looks for, so the
// member can still see that nothing was given.
HRESULT DispatchCall::GetVariant(unsigned int index, Variant* out, bool optional) const {
    if (Missing(index)) {
        if (!optional) return Scalar(index, VT_VARIANT, out, false);
        out->Clear();
        out->vt = VT_ERROR;
        out->scode = DISP_E_PARAMNOTFOUND;
        return S_OK;
    }
    return Arg(index, VT_VARIANT, out);
}

// An object that does not offer iid gives a null *out with S_OK, the same answer as for no object
// at all.
HRESULT DispatchCall::GetObject(unsigned int index, bool optional, const IID& iid,
                                void** out) const {
    *out = nullptr;
    IUnknown* object = nullptr;
    if (const HRESULT hr = GetUnknown(index, optional, &object); FAILED(hr)) return hr;
    if (object != nullptr) {
        if (FAILED(object->QueryInterface(iid, out))) *out = nullptr;
        // Drops the reference from GetUnknown; a pointer in *out holds the one its own
        // QueryInterface added.
        object->Release();
    }
    return S_OK;
}

HRESULT DispatchCall::GetUnknown(unsigned int index, bool optional, IUnknown** out) const {
    *out = nullptr;
    if (Missing(index)) return optional ? S_OK : Scalar(index, VT_UNKNOWN, nullptr, false);
    Variant v;
    HRESULT hr = Arg(index, VT_VARIANT, &v);
    if (FAILED(hr)) return hr;
    // Empty and Null both mean "no object": *out stays null and the call succeeds, even for a
    // required argument.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return S_OK;
    if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) {
        if (m_puArgErr != nullptr) *m_puArgErr = Slot(index);
        return DISP_E_TYPEMISMATCH;
    }
    // The copy in v has its own reference, so the caller receives a separate one and must release
    // it.
    if (v.punkVal != nullptr) {
        *out = v.punkVal;
        (*out)->AddRef();
    }
    return S_OK;
}

// Checks only that the argument is an array; the member learns the element type from out->vt. An
// absent optional argument leaves out untouched.
HRESULT DispatchCall::GetArray(unsigned int index, VARTYPE, Variant* out, bool optional) const {
    if (Missing(index)) return optional ? S_OK : Scalar(index, VT_ARRAY, out, false);
    HRESULT hr = Arg(index, VT_VARIANT, out);
    if (FAILED(hr)) return hr;
    if ((out->vt & VT_ARRAY) == 0) {
        out->Clear();
        if (m_puArgErr != nullptr) *m_puArgErr = Slot(index);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Only settles where a value will go; WriteOut stores it later. The target must be a reference of
// exactly type vt, or a reference to a VARIANT, which takes any type. Nothing is converted, so
// VT_BYREF | VT_I2 given for a VT_I4 parameter is a type mismatch.
HRESULT DispatchCall::Out(unsigned int index, VARTYPE vt, bool optional, OutSlot* slot) const {
    *slot = OutSlot();
    if (Missing(index)) {
        if (!optional) return Scalar(index, vt, nullptr, false);
        return S_OK;
    }
    // Set before the by-value return below, so a wanted slot may still have no target.
    slot->m_bWanted = true;
    VARIANT& arg = m_params.rgvarg[Slot(index)];
    if ((arg.vt & VT_BYREF) == 0) return S_OK;  // by value: the value is dropped
    const VARTYPE target = arg.vt & ~VT_BYREF;
    if (target != vt && target != VT_VARIANT) {
        if (m_puArgErr != nullptr) *m_puArgErr = Slot(index);
        return DISP_E_TYPEMISMATCH;
    }
    if (arg.byref == nullptr) {
        if (m_puArgErr != nullptr) *m_puArgErr = Slot(index);
        return E_POINTER;
    }
    slot->m_pTarget = &arg;
    return S_OK;
}

// Takes over value whatever happens: its contents are moved to the target, copied if they are
// plain numbers, or freed. Afterwards the caller has nothing left to release.
void DispatchCall::WriteVariant(OutSlot& slot, VARIANT& value) const {
    VARIANT* target = slot.m_pTarget;
    if (target == nullptr) {
        VariantClear(&value);
        return;
    }
    if (target->vt == (VT_BYREF | VT_VARIANT)) {
        // The client's VARIANT may still hold a string or object, so that is released first. Value
        // is reset after the copy so that the contents have a single owner.
        VariantClear(target->pvarVal);
        *target->pvarVal = value;
        VariantInit(&value);
        return;
    }
    // A typed reference: the type matched when the slot was taken.
    switch (value.vt) {
        case VT_I4:
            *target->plVal = value.lVal;
            break;
        // Both types are 16 bits wide and share storage, so one write through piVal serves either.
        case VT_I2:
        case VT_BOOL:
            *target->piVal = value.iVal;
            break;
        case VT_R8:
            *target->pdblVal = value.dblVal;
            break;
        case VT_R4:
            *target->pfltVal = value.fltVal;
            break;
        case VT_BSTR:
            // The string being replaced is freed first. Resetting value then keeps the
            // VariantClear at the end from freeing the new string, and the object and array cases
            // work the same way.
            SysFreeString(*target->pbstrVal);
            *target->pbstrVal = value.bstrVal;
            VariantInit(&value);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (*target->ppunkVal != nullptr) (*target->ppunkVal)->Release();
            *target->ppunkVal = value.punkVal;
            VariantInit(&value);
            break;
        default:
            if ((value.vt & VT_ARRAY) != 0) {
                SafeArrayDestroy(*target->pparray);
                *target->pparray = value.parray;
                VariantInit(&value);
            }
            break;
    }
    // Finds nothing to free in contents moved above, which were reset; it releases a value that no
    // case took.
    VariantClear(&value);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, std::int32_t value) const {
    if (FAILED(hr)) return;
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    WriteVariant(slot, v);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, std::int16_t value) const {
    if (FAILED(hr)) return;
    VARIANT v;
    // A 16-bit [out] value is a VARIANT_BOOL in this model's interfaces.
    v.vt = VT_BOOL;
    // Any nonzero value goes out as VARIANT_TRUE, so 1 is written as -1.
    v.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    WriteVariant(slot, v);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, double value) const {
    if (FAILED(hr)) return;
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    WriteVariant(slot, v);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, float value) const {
    if (FAILED(hr)) return;
    VARIANT v;
    v.vt = VT_R4;
    v.fltVal = value;
    WriteVariant(slot, v);
}

// The string belongs to this function once passed in. When the member failed it is freed and the
// client's variable keeps its old contents. The interface and VARIANT overloads below follow the
// same rule.
void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, BSTR value) const {
    if (FAILED(hr)) {
        SysFreeString(value);
        return;
    }
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = value;
    WriteVariant(slot, v);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, IDispatch* value) const {
    if (FAILED(hr)) {
        if (value != nullptr) value->Release();
        return;
    }
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = value;
    WriteVariant(slot, v);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, IUnknown* value) const {
    if (FAILED(hr)) {
        if (value != nullptr) value->Release();
        return;
    }
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = value;
    WriteVariant(slot, v);
}

void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, VARIANT& value) const {
    if (FAILED(hr)) {
        VariantClear(&value);
        return;
    }
    WriteVariant(slot, value);
}

// A null array writes nothing, so the client's variable stays as it was.
void DispatchCall::WriteOut(HRESULT hr, OutSlot& slot, SAFEARRAY* value) const {
    if (FAILED(hr) || value == nullptr) {
        SafeArrayDestroy(value);
        return;
    }
    // The element type is read from the array itself, and VT_VARIANT stands if it cannot be told.
    // An array of VT_R8 goes out as VT_ARRAY | VT_R8.
    VARTYPE vt = VT_VARIANT;
    SafeArrayGetVartype(value, &vt);
    VARIANT v;
    v.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    v.parray = value;
    WriteVariant(slot, v);
}

// The Return overloads pass hr through unchanged, so a member's success code such as S_FALSE
// survives. A result is stored only on success.
HRESULT DispatchCall::Return(HRESULT hr, std::int32_t value, VARIANT* result) const {
    if (SUCCEEDED(hr)) dispatch_detail::StoreResult(value, VT_I4, result);
    return hr;
}

HRESULT DispatchCall::Return(HRESULT hr, std::int16_t value, VARIANT* result) const {
    if (SUCCEEDED(hr)) dispatch_detail::StoreResult(value, VT_I2, result);
    return hr;
}

// Needs a name of its own because VARIANT_BOOL is itself a 16-bit integer: an overload of Return
// could not tell it from a VT_I2 result.
HRESULT DispatchCall::ReturnBool(HRESULT hr, VARIANT_BOOL value, VARIANT* result) const {
    if (SUCCEEDED(hr)) dispatch_detail::StoreResult(value, VT_BOOL, result);
    return hr;
}

HRESULT DispatchCall::Return(HRESULT hr, double value, VARIANT* result) const {
    if (SUCCEEDED(hr)) dispatch_detail::StoreResult(value, VT_R8, result);
    return hr;
}

HRESULT DispatchCall::Return(HRESULT hr, float value, VARIANT* result) const {
    if (SUCCEEDED(hr)) dispatch_detail::StoreResult(value, VT_R4, result);
    return hr;
}

HRESULT DispatchCall::Return(HRESULT hr, BSTR value, VARIANT* result) const {
    if (FAILED(hr))
        SysFreeString(value);
    else
        dispatch_detail::StoreResult(value, VT_BSTR, result);
    return hr;
}

HRESULT DispatchCall::Return(HRESULT hr, IDispatch* value, VARIANT* result) const {
    if (FAILED(hr)) {
        if (value != nullptr) value->Release();
    } else {
        dispatch_detail::StoreResult(value, VT_DISPATCH, result);
    }
    return hr;
}

// StoreResult has no IUnknown overload, so the case of a client that wants no result is handled
// here by releasing the object.
HRESULT DispatchCall::Return(HRESULT hr, IUnknown* value, VARIANT* result) const {
    if (FAILED(hr) || result == nullptr) {
        if (value != nullptr) value->Release();
    } else {
        result->vt = VT_UNKNOWN;
        result->punkVal = value;
    }
    return hr;
}

HRESULT DispatchCall::Return(HRESULT hr, VARIANT& value, VARIANT* result) const {
    if (FAILED(hr))
        VariantClear(&value);
    else
        dispatch_detail::StoreResult(value, VT_VARIANT, result);
    return hr;
}

// Here vt is stored as given and must already include VT_ARRAY, unlike in WriteOut, which adds it.
// A null array leaves the result as Invoke initialised it.
HRESULT DispatchCall::ReturnArray(HRESULT hr, SAFEARRAY* value, VARTYPE vt, VARIANT* result) const {
    if (FAILED(hr) || result == nullptr || value == nullptr) {
        SafeArrayDestroy(value);
        return hr;
    }
    result->vt = vt;
    result->parray = value;
    return hr;
}

// The kind must match exactly, as the get and the put of one property are separate entries that
// share a DISPID.
const DispatchMember* DispatchTable::Find(DISPID id, std::uint16_t kind) const noexcept {
    for (const DispatchMember& member : m_members) {
        if (member.id == id && member.kind == kind) return &member;
    }
    return nullptr;
}

// The first name is the member's, matched without regard to ASCII case, and the first entry in the
// table wins.
HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* rgszNames, unsigned int cNames,
                                     DISPID* rgDispId) const {
    if (cNames == 0) return S_OK;
    if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    rgDispId[0] = DISPID_UNKNOWN;
    if (rgszNames[0] != nullptr) {
        for (const DispatchMember& member : m_members) {
            if (SameName(member.name, rgszNames[0])) {
                rgDispId[0] = member.id;
                break;
            }
        }
    }
    if (rgDispId[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // Further names would be parameter names, which the table does not resolve. Asking for them
    // fails the call even when the member was found, but rgDispId[0] still holds its id.
    for (unsigned int i = 1; i < cNames; ++i) {
        rgDispId[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchTable::Invoke(void* self, DISPID dispIdMember, const IID& riid,
                              std::uint16_t wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                              EXCEPINFO* pExcepInfo, unsigned int* puArgErr) const {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (pDispParams == nullptr) return E_INVALIDARG;
    const DISPPARAMS& params = *pDispParams;
    // Named arguments are counted within cArgs, so they can never outnumber it.
    if ((params.cArgs > 0 && params.rgvarg == nullptr) || params.cNamedArgs > params.cArgs ||
        (params.cNamedArgs > 0 && params.rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }

    const DispatchMember* member = nullptr;
    const bool put = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // Both put flags look for the same PROPERTYPUT entry, so a table has no separate entry for an
    // assignment by reference.
    if (put) {
        member = Find(dispIdMember, DISPATCH_PROPERTYPUT);
    } else {
        // When a client sets both the method and the get flag, a method entry wins over a property
        // get.
        if ((wFlags & DISPATCH_METHOD) != 0) member = Find(dispIdMember, DISPATCH_METHOD);
        if (member == nullptr && (wFlags & DISPATCH_PROPERTYGET) != 0) {
            member = Find(dispIdMember, DISPATCH_PROPERTYGET);
        }
        // A call of a property with arguments (Item(1), DataDocs(0)) as a
        // method, which C clients and some scripts make.
        if (member == nullptr && (wFlags & DISPATCH_METHOD) != 0)
            member = Find(dispIdMember, DISPATCH_PROPERTYGET);
    }
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;

    // A put must name exactly one argument, the new value, with DISPID_PROPERTYPUT. Other calls
    // may name none, since arguments are matched by position alone.
    if (put) {
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            return DISP_E_PARAMNOTFOUND;
        }
    } else if (params.cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    // For a put, cArgs includes the new value, so the entry's argCount has to include it too.
    if (params.cArgs < member->RequiredArgs() || params.cArgs > member->argCount)
        return DISP_E_BADPARAMCOUNT;

    // The result slot is written, never read: a caller's stale contents are
    // not released (the caller passes it empty).
    if (pVarResult != nullptr) VariantInit(pVarResult);
    DispatchCall call(params, puArgErr);
    HRESULT hr;
    try {
        hr = member->invoke(self, call, pVarResult);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        throw;  // a thread that is being ended, not a member's failure
#endif
    } catch (...) {
        // An exception counts as the member's own failure even if it was thrown before the call
        // was marked, so it is reported through EXCEPINFO below.
        call.MarkMemberCalled();
        hr = ResultOfException();
    }
    // A failure before the member was called, such as DISP_E_TYPEMISMATCH from a getter, returns
    // as it is, with puArgErr naming the slot. Only failures from the member itself become
    // DISP_E_EXCEPTION, with the real code in scode.
    if (SUCCEEDED(hr) || !call.MemberCalled()) return hr;
    // Frees whatever the member stored before it failed, so the client gets an empty result.
    if (pVarResult != nullptr) VariantClear(pVarResult);
    if (pExcepInfo != nullptr) FillExcepInfo(hr, pExcepInfo);
    return DISP_E_EXCEPTION;
}

namespace dispatch_detail {

void StoreResult(std::int32_t value, VARTYPE, VARIANT* result) {
    if (result == nullptr) return;
    result->vt = VT_I4;
    result->lVal = value;
}

// Both kinds arrive as 16-bit integers, so vt decides: a value of 1 is stored as -1 for VT_BOOL
// but stays 1 for VT_I2.
void StoreResult(std::int16_t value, VARTYPE vt, VARIANT* result) {
    if (result == nullptr) return;
    if (vt == VT_BOOL) {
        result->vt = VT_BOOL;
        result->boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        result->vt = VT_I2;
        result->iVal = value;
    }
}

void StoreResult(double value, VARTYPE, VARIANT* result) {
    if (result == nullptr) return;
    result->vt = VT_R8;
    result->dblVal = value;
}

void StoreResult(float value, VARTYPE, VARIANT* result) {
    if (result == nullptr) return;
    result->vt = VT_R4;
    result->fltVal = value;
}

// When the client wants no result, the string has no other owner and is freed; the interface and
// VARIANT overloads do likewise.
void StoreResult(BSTR value, VARTYPE, VARIANT* result) {
    if (result == nullptr) {
        SysFreeString(value);
        return;
    }
    result->vt = VT_BSTR;
    result->bstrVal = value;
}

void StoreResult(IDispatch* value, VARTYPE, VARIANT* result) {
    if (result == nullptr) {
        if (value != nullptr) value->Release();
        return;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = value;
}

// Overwrites *result without clearing it, which relies on Invoke having initialised it. Value is
// reset because its contents now belong to the result.
void StoreResult(VARIANT& value, VARTYPE, VARIANT* result) {
    if (result == nullptr) {
        VariantClear(&value);
        return;
    }
    *result = value;
    VariantInit(&value);
}

// Plain numbers own nothing; these overloads let the same call compile for every result type.
void DiscardResult(std::int32_t&) {}
void DiscardResult(std::int16_t&) {}
void DiscardResult(double&) {}
void DiscardResult(float&) {}

// Nulling the variable makes a second discard harmless.
void DiscardResult(BSTR& value) {
    SysFreeString(value);
    value = nullptr;
}

void DiscardResult(IDispatch*& value) {
    if (value != nullptr) value->Release();
    value = nullptr;
}

void DiscardResult(VARIANT& value) { VariantClear(&value); }

}  // namespace dispatch_detail
