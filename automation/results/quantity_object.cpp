#include "automation/results/quantity_object.h"

#include <cmath>

#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

class CoQuantity : public DispatchImpl<CoQuantity, Corvane::Quantity>,
                   public SupportErrorInfoImpl<Corvane::Quantity> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Quantity, ISupportErrorInfo>(this, iid);
    }
    void Set(std::int32_t kind, double x, double y) {
        m_kind = kind;
        m_x = x;
        m_y = y;
    }

    HRESULT get_Kind(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_kind;
        return S_OK;
    }
    HRESULT get_Value(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        if (m_kind == 1) {
            value->vt = VT_R8;
            value->dblVal = m_x;
            return S_OK;
        }
        if (m_kind == 2) {
            Corvane::Point* point = nullptr;
            if (FAILED(NewPointObject(m_x, m_y, &point))) return S_FALSE;
            value->vt = VT_DISPATCH;
            value->pdispVal = point;
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT get_Abs(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_kind == 1 ? m_x : (m_kind == 2 ? std::hypot(m_x, m_y) : 0.0);
        return S_OK;
    }

  private:
    std::int32_t m_kind = 0;
    double m_x = 0.0;
    double m_y = 0.0;
};

}  // namespace

int IntegralCodeOfId(int problemKind, std::int32_t id) {
    const bool stress = problemKind == 4;
    const bool ac = problemKind == 6 || problemKind == 8;
    if (id < 0) return -1;
    if (id < 5000) return stress && id >= 18 && id <= 22 ? id + 4 : id;
    if (id <= 5021) return id - 5000;
    if (id >= 5500 && id <= 5503) return id - 5400;
    if (ac && id >= 5100 && id <= 5108) return id - 5100 + 22;
    if (stress && id >= 5200 && id <= 5204) return id - 5200 + 22;
    return -1;
}

HRESULT NewQuantityObject(std::int32_t kind, double x, double y, Corvane::Quantity** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoQuantity>* object = nullptr;
    if (const HRESULT hr = ComObject<CoQuantity>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoQuantity> held(object);
    held->Set(kind, x, y);
    return held->QueryInterface(Corvane::Quantity::kIid, reinterpret_cast<void**>(out));
}

}  // namespace Automation
