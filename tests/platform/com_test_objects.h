#pragma once
// Test doubles for the automation value tests: an object that counts its
// references and can answer a default value through IDispatch.

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace comtest {

// Lives on the stack; Release never deletes, so the test can read the count
// after the last release. `offersDispatch` decides whether QueryInterface
// answers IDispatch.
class CountedObject : public IDispatch {
  public:
    explicit CountedObject(bool offersDispatch = true) : m_offersDispatch(offersDispatch) {}

    long refs = 1;         // the reference the test holds
    Variant defaultValue;  // what DISPID_VALUE answers
    int invokeCalls = 0;

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
        } else if (riid == IID_IDispatch && m_offersDispatch) {
            *ppv = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++refs); }
    unsigned long Release() override { return static_cast<unsigned long>(--refs); }
    HRESULT GetTypeInfoCount(unsigned int* pctinfo) override {
        if (pctinfo != nullptr) *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, unsigned int, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO*, unsigned int*) override {
        ++invokeCalls;
        if (id != DISPID_VALUE || (flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr || params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (result == nullptr) return E_POINTER;
        return VariantCopy(result, &defaultValue);
    }

  private:
    bool m_offersDispatch;
};

}  // namespace comtest
