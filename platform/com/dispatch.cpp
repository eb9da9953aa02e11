#include "platform/com/dispatch.h"

#include <exception>
#include <new>
#include <string>

#include "platform/com/com_error.h"
#include "platform/com/error_info.h"
#include "platform/exceptions.h"

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

bool SameName(const char* name, const OLECHAR* candidate) {
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (candidate[i] == 0) return false;
        if (AsciiLower(static_cast<char16_t>(static_cast<unsigned char>(name[i]))) !=
            AsciiLower(candidate[i])) {
            return false;
        }
    }
    return candidate[i] == 0;
}

// Records an exception escaping a member as the thread's error information
// and answers the code that stands for it.
HRESULT ResultOfException() {
    try {
        throw;
    } catch (const ComError& e) {
        return SetErrorDetails({GUID_NULL, {}, e.what(), {}, 0}, e.Error());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const CMemoryException&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return SetErrorDetails({GUID_NULL, {}, e.what(), {}, 0}, E_FAIL);
    } catch (...) {
        return E_FAIL;
    }
}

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
    const unsigned int slot = m_params.cArgs - 1 - index;
    HRESULT hr = VariantCopyInd(out, &m_params.rgvarg[slot]);
    if (SUCCEEDED(hr) && vt != VT_VARIANT && out->vt != vt) hr = out->ChangeType(vt);
    if (FAILED(hr)) {
        if (hr != DISP_E_OVERFLOW && hr != E_OUTOFMEMORY) hr = DISP_E_TYPEMISMATCH;
        if (m_puArgErr != nullptr) *m_puArgErr = slot;
    }
    return hr;
}

const DispatchMember* DispatchTable::Find(DISPID id, std::uint16_t kind) const noexcept {
    for (const DispatchMember& member : m_members) {
        if (member.id == id && member.kind == kind) return &member;
    }
    return nullptr;
}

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
    if ((params.cArgs > 0 && params.rgvarg == nullptr) || params.cNamedArgs > params.cArgs ||
        (params.cNamedArgs > 0 && params.rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }

    const DispatchMember* member = nullptr;
    const bool put = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put) {
        member = Find(dispIdMember, DISPATCH_PROPERTYPUT);
    } else {
        if ((wFlags & DISPATCH_METHOD) != 0) member = Find(dispIdMember, DISPATCH_METHOD);
        if (member == nullptr && (wFlags & DISPATCH_PROPERTYGET) != 0) {
            member = Find(dispIdMember, DISPATCH_PROPERTYGET);
        }
    }
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;

    if (put) {
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            return DISP_E_PARAMNOTFOUND;
        }
    } else if (params.cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (params.cArgs != member->argCount) return DISP_E_BADPARAMCOUNT;

    // The result slot is written, never read: a caller's stale contents are
    // not released (the caller passes it empty).
    if (pVarResult != nullptr) VariantInit(pVarResult);
    DispatchCall call(params, puArgErr);
    HRESULT hr;
    try {
        hr = member->invoke(self, call, pVarResult);
    } catch (...) {
        call.MarkMemberCalled();
        hr = ResultOfException();
    }
    if (SUCCEEDED(hr) || !call.MemberCalled()) return hr;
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

void StoreResult(VARIANT& value, VARTYPE, VARIANT* result) {
    if (result == nullptr) {
        VariantClear(&value);
        return;
    }
    *result = value;
    VariantInit(&value);
}

void DiscardResult(std::int32_t&) {}
void DiscardResult(std::int16_t&) {}
void DiscardResult(double&) {}
void DiscardResult(float&) {}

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
