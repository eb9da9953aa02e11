// An in-process server for the activation tests: a shared library whose
// DllGetClassObject makes the class object of one class, whose objects
// answer "Where" with the process they run in.

#include <unistd.h>

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

namespace {

// A client passes this class id to DllGetClassObject, gets a class factory, and has its
// CreateInstance build the object. That object is late bound: GetIDsOfNames turns the member name
// into an id, which Invoke then answers. Nothing is shared between objects.
constexpr CLSID kInprocTestClass{0x7E570002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

class InprocTestObjectImpl : public IDispatch {
  public:
    // The three IUnknown methods stay pure here, so the class can only be instantiated through
    // ComObject, which supplies them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        // The cast fixes which base pointer goes into the void*, as the receiver will use it as an
        // IDispatch.
        return iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this)
                                                           : nullptr;
    }
    HRESULT GetTypeInfoCount(unsigned int* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR* names, unsigned int count, LCID,
                          DISPID* ids) override {
        // A request that also names arguments has a count above 1 and fails whole; the comparison
        // is case-sensitive.
        if (count != 1 || Utf8FromBstr(names[0]) != "Where") return DISP_E_UNKNOWNNAME;
        // This id must match the one Invoke tests.
        ids[0] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT* result,
                   EXCEPINFO*, unsigned int*) override {
        // The call flags are ignored, so a method call and a property read both work.
        if (id != 1 || result == nullptr) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = static_cast<std::int32_t>(getpid());
        return S_OK;
    }
};

class InprocTestFactoryImpl : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this)
                                                               : nullptr;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The out pointer is cleared first, so a refused aggregation leaves null behind.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return ComObject<InprocTestObjectImpl>::Create()->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(bool) override { return S_OK; }
};

}  // namespace

// C linkage and default visibility keep the plain name exported for lookup by dlsym.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid,
                                                                            const IID& iid,
                                                                            void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (clsid != kInprocTestClass) return CLASS_E_CLASSNOTAVAILABLE;
    return ComObject<InprocTestFactoryImpl>::Create()->QueryInterface(iid, out);
}
