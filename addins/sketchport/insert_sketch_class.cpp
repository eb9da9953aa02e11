/*
 * Answers late-bound calls by hand, without type information. A caller turns the method name into
 * a number through GetIDsOfNames and passes that number to Invoke, which checks the call, builds a
 * connector and a user interface for this one run and hands both to InsertSketch. The object keeps
 * no state between calls. CreateInsertSketch makes the object and lets QueryInterface decide
 * whether the wanted interface is there.
 */
#include "addins/sketchport/insert_sketch_class.h"

#include <strings.h>

#include "addins/sketchport/insert_sketch.h"
#include "addins/sketchport/sketch_dialog.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"

namespace Sketchport {

namespace {

constexpr DISPID kOnCommandId = 1;

class InsertSketchImpl : public IDispatch {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // Both interfaces answer the same pointer, since IDispatch is the object's one base.
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this)
                                                           : nullptr;
    }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR* names, unsigned int count, LCID,
                          DISPID* ids) override {
        if (names == nullptr || ids == nullptr) return E_POINTER;
        HRESULT hr = S_OK;
        for (unsigned int i = 0; i < count; ++i) {
            const std::string name = Utf8FromBstr(reinterpret_cast<BSTR>(names[i]));
            // Only the first name can be the method; the names after it would be its parameters,
            // which are not known here. The names "oncommand" and "app" give 1 and DISPID_UNKNOWN,
            // and the whole call then answers DISP_E_UNKNOWNNAME.
            ids[i] = i == 0 && strcasecmp(name.c_str(), "OnCommand") == 0 ? kOnCommandId
                                                                          : DISPID_UNKNOWN;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO*, unsigned int* argErr) override {
        if (member != kOnCommandId) return DISP_E_MEMBERNOTFOUND;
        // A bit test, so a caller that sets DISPATCH_METHOD together with DISPATCH_PROPERTYGET
        // still gets through.
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr || params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
        // Arguments arrive last first: the application is the last.
        const VARIANT& app = params->rgvarg[2];
        if (app.vt != VT_DISPATCH || app.pdispVal == nullptr) {
            // The index into rgvarg, not the position in the written call.
            if (argErr != nullptr) *argErr = 2;
            return DISP_E_TYPEMISMATCH;
        }
        DxfConnector connector;
        WindowSketchportUi ui;
        const HRESULT hr = InsertSketch(app.pdispVal, connector, ui);
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_I4;
            // The import's own outcome travels as the method's return value; Invoke itself answers
            // S_OK once the call was made, even when the import failed.
            result->lVal = hr;
        }
        return S_OK;
    }
};

}  // namespace

HRESULT CreateInsertSketch(const IID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    auto object = ComObject<InsertSketchImpl>::Create();
    return object->QueryInterface(iid, out);
}

}  // namespace Sketchport
