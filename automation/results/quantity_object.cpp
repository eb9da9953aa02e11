/*
 * Wraps one computed result as a Quantity object and translates integral ids into catalogue codes.
 * A factory creates the object, fills it once through Set and hands out its interface; the values
 * do not change afterwards. The kind number decides which of the six slots matter, what get_Value
 * builds from them and which formula get_Abs applies, so a new kind needs a case in both.
 */
#include "automation/results/quantity_object.h"

#include <cmath>

#include "automation/results/result_values.h"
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
    void Set(std::int32_t kind, const double* values, int count, double phaseCos, double phaseSin) {
        m_kind = kind;
        // Stops at six, the size of m_v; slots that are not given keep their initial zeros.
        for (int i = 0; i < count && i < 6; ++i) m_v[i] = values[i];
        m_cos = phaseCos;
        m_sin = phaseSin;
    }

    HRESULT get_Kind(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_kind;
        return S_OK;
    }
    HRESULT get_Value(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        // Done before anything can fail, so each later S_FALSE leaves the client an empty variant
        // that can be cleared.
        VariantInit(value);
        if (m_kind == 1) {
            value->vt = VT_R8;
            value->dblVal = m_v[0];
            return S_OK;
        }
        IDispatch* made = nullptr;
        HRESULT hr = S_FALSE;
        switch (m_kind) {
            case 2: {
                Corvane::Point* point = nullptr;
                hr = NewPointObject(m_v[0], m_v[1], &point);
                made = point;
                break;
            }
            case 6: {
                Corvane::ComplexValue* z = nullptr;
                hr = NewComplexValueObject(m_v[0], m_v[1], m_cos, m_sin, &z);
                made = z;
                break;
            }
            case 7: {
                Corvane::ComplexVector* z = nullptr;
                hr = NewComplexVectorObject(m_v[0], m_v[1], m_v[2], m_v[3], m_cos, m_sin, &z);
                made = z;
                break;
            }
            case 8: {
                Corvane::OscillatedValue* o = nullptr;
                hr = NewOscillatedValueObject(m_v[0], m_v[1], m_v[2], &o);
                made = o;
                break;
            }
            case 9: {
                Corvane::OscillatedVector* o = nullptr;
                hr = NewOscillatedVectorObject(m_v[0], m_v[1], m_v[2], m_v[3], m_v[4], m_v[5], &o);
                made = o;
                break;
            }
            default:
                return S_FALSE;
        }
        // The cause of a failure is not passed on: the client gets S_FALSE and an empty value.
        if (FAILED(hr) || made == nullptr) return S_FALSE;
        value->vt = VT_DISPATCH;
        // The reference returned by the factory moves into the variant, so there is no AddRef
        // here.
        value->pdispVal = made;
        return S_OK;
    }
    HRESULT get_Abs(double* value) override {
        if (value == nullptr) return E_POINTER;
        switch (m_kind) {
            case 1:
                *value = m_v[0];
                break;
            case 2:
                *value = std::hypot(m_v[0], m_v[1]);
                break;
            // The factor is 1/sqrt(2), which turns a peak value into an RMS value: parts 3 and 4
            // have the modulus 5 and give about 3.54.
            case 6:
                *value = std::hypot(m_v[0], m_v[1]) * 0.7071067811865;
                break;
            // The same factor, taken inside the root over all four numbers: four values of 1 give
            // sqrt(4 / 2), about 1.41.
            case 7:
                *value = std::sqrt(
                    (m_v[0] * m_v[0] + m_v[1] * m_v[1] + m_v[2] * m_v[2] + m_v[3] * m_v[3]) / 2.0);
                break;
            case 8:
                *value = m_v[0] / 2.0;
                break;
            // Half the length of the first two values, so 3 and 4 give 2.5; the other four slots
            // play no part.
            case 9:
                *value = std::hypot(m_v[0], m_v[1]) / 2.0;
                break;
            default:
                *value = 0.0;
                break;
        }
        return S_OK;
    }

  private:
    std::int32_t m_kind = 0;
    double m_v[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double m_cos = 1.0;
    double m_sin = 0.0;
};

}  // namespace

// Reverses IntegralIdOfCode and also takes short ids below 5000. These are the codes themselves,
// except that 18-22 mean codes 22-26 in a stress problem, where 20 and 5202 both give 24. A short
// id is not checked for existence here, so the caller's lookup must cope with an unknown code. Ids
// in the gaps, such as 5050, give -1.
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

// For kinds that need no more than two numbers; the phase is set to angle zero, cosine 1 and sine
// 0.
HRESULT NewQuantityObject(std::int32_t kind, double x, double y, Corvane::Quantity** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoQuantity>* object = nullptr;
    if (const HRESULT hr = ComObject<CoQuantity>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoQuantity> held(object);
    const double values[2] = {x, y};
    held->Set(kind, values, 2, 1.0, 0.0);
    return held->QueryInterface(Corvane::Quantity::kIid, reinterpret_cast<void**>(out));
}

// The array must hold count values, of which the first six at most are copied, so the caller may
// drop it afterwards.
HRESULT NewQuantityObject(std::int32_t kind, const double* values, int count, double phaseCos,
                          double phaseSin, Corvane::Quantity** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoQuantity>* object = nullptr;
    if (const HRESULT hr = ComObject<CoQuantity>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoQuantity> held(object);
    held->Set(kind, values, count, phaseCos, phaseSin);
    return held->QueryInterface(Corvane::Quantity::kIid, reinterpret_cast<void**>(out));
}

}  // namespace Automation
