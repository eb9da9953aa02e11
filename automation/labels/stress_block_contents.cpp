// The block label content of stress analysis: the seven elastic constants
// with their isotropic members, thermal expansion and temperature
// difference, body forces (numbers, formulas or linear functions) and the
// allowable stresses.

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "automation/labels/label_values.h"
#include "data/labels_stress.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

constexpr std::uint32_t kIdsYoungNegative = 30001;
constexpr std::uint32_t kIdsPoissonRange = 30002;
constexpr std::uint32_t kIdsShearGivesPoisson = 30003;
constexpr std::uint32_t kIdsShearNotPositive = 30004;
constexpr std::uint32_t kIdsAllowableNegative = 30005;

using StressIface = Corvane::LabelBlockSA;

// The interface whose IID goes with the errors of this block content, used by the member functions
// and by ReadStressBlock alike.
const IID& StressIid() { return StressIface::kIid; }

// The bound is the largest float to ten digits. A value inside it can be cast to float without
// overflow, which the body needs because it stores single precision; NaN and infinities fail the
// isfinite test first.
bool StressIsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= 3.402823466e38;
}
HRESULT StressFinite(double value) {
    return StressIsFloat(value) ? S_OK : ReportErrorId(StressIid(), kIdsNotFinite);
}
HRESULT StressGet(double* out, double value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// Works on one StressAreaBody: Load fills it from a stored record, the properties read and write
// it in place, and ReadStressBlock later collects the values again through the interface. Numbers
// cross as double and are stored as float. The numeric setters check a value before the first
// write, so a refused number leaves m_body as it was.
class CoLabelAreaSA : public DispatchImpl<CoLabelAreaSA, StressIface>,
                      public SupportErrorInfoImpl<StressIface, Corvane::LabelBlock> {
  public:
    // The three IUnknown methods stay pure here, so this class cannot be created directly. The
    // object that NewContentObject makes has to be of a derived type that supplies them and the
    // reference count.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<StressIface, Corvane::LabelBlock, ISupportErrorInfo>(this, iid);
    }

    // A null record is allowed and leaves the body at its defaults, which is how a new label
    // without stored data starts.
    void Load(const DataEditor::Item* record) {
        if (record != nullptr) m_body.Decode(*record);
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 3;
        return S_OK;
    }
    HRESULT get_ProblemType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 4;
        return S_OK;
    }
    HRESULT get_Anisotropic(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_body.elasticity.IsOrthotropic() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // One zero modulus is enough to make the block empty; ratios, shear, forces and limits do not
    // count. ReadStressBlock relies on this answer and reads no other property of an empty block,
    // so a block with forces but ex = 0 is encoded as a default body.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        const ElasticityData& e = m_body.elasticity;
        *value = (e.ex == 0 || e.ey == 0 || e.ez == 0) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Nonlinear(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Polar(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_body.frame != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Any non-zero value turns the flag on, and it is stored as 1 and not as the -1 of
    // VARIANT_TRUE.
    HRESULT put_Polar(VARIANT_BOOL value) override {
        m_body.frame = value != 0 ? 1 : 0;
        return S_OK;
    }
    // Resets the elastic constants alone. Polar, body forces, thermal data and allowable stresses
    // keep their values.
    HRESULT Clear() override {
        m_body.elasticity = ElasticityData{};
        return S_OK;
    }

    HRESULT get_YoungModulus(double* value) override {
        return StressGet(value, m_body.elasticity.ex);
    }
    // Makes the material isotropic: the three moduli become equal, the x ratio is copied to the
    // other two, and the shear modulus follows from G = E / (2 (1 + nu)). With nux = 0.25, putting
    // 200 gives g = 200 * 0.5 / 1.25 = 80. Zero is accepted, and then get_Empty reports the block
    // as empty.
    HRESULT put_YoungModulus(double value) override {
        if (const HRESULT hr = StressFinite(value); hr != S_OK) return hr;
        if (value < 0) return ReportErrorId(StressIid(), kIdsYoungNegative);
        ElasticityData& e = m_body.elasticity;
        e.ex = e.ey = e.ez = static_cast<float>(value);
        // The x ratio is the one kept. Different y and z ratios from an orthotropic material are
        // lost here, as get_PoissonRatio also reports x.
        e.nuy = e.nuz = e.nux;
        e.g = static_cast<float>(value * 0.5 / (static_cast<double>(e.nux) + 1.0));
        return S_OK;
    }
    HRESULT get_PoissonRatio(double* value) override {
        return StressGet(value, m_body.elasticity.nux);
    }
    // Accepts 0 <= nu < 0.5. The x modulus is kept and spread to y and z, and the shear modulus is
    // derived again so that the constants agree. With ex = 260, putting 0.3 gives g = 130 / 1.3 =
    // 100.
    HRESULT put_PoissonRatio(double value) override {
        if (const HRESULT hr = StressFinite(value); hr != S_OK) return hr;
        if (value < 0 || value >= 0.5) return ReportErrorId(StressIid(), kIdsPoissonRange);
        ElasticityData& e = m_body.elasticity;
        e.nux = e.nuy = e.nuz = static_cast<float>(value);
        e.ey = e.ez = e.ex;
        e.g = static_cast<float>(static_cast<double>(e.ex) * 0.5 / (value + 1.0));
        return S_OK;
    }
    HRESULT get_ShearModulus(double* value) override {
        return StressGet(value, m_body.elasticity.g);
    }
    // Keeps ex and derives the ratio from nu = E / (2 G) - 1, the inverse of what the other two
    // setters do. With ex = 200, putting 80 gives 100 / 80 - 1 = 0.25, while 110 gives a negative
    // ratio and 60 gives about 0.67, and both are refused. The accepted values therefore lie above
    // E / 3 and up to E / 2. With ex still 0 the ratio comes out as -1, so the modulus has to be
    // put first.
    HRESULT put_ShearModulus(double value) override {
        if (const HRESULT hr = StressFinite(value); hr != S_OK) return hr;
        if (value <= 0) return ReportErrorId(StressIid(), kIdsShearNotPositive);
        ElasticityData& e = m_body.elasticity;
        // In single precision, as the constants are stored: E = 2 G then
        // gives a ratio of exactly 0.
        const float nu = e.ex * 0.5f / static_cast<float>(value) - 1.0f;
        // Tested before the first write, so a shear modulus that does not fit the present ex
        // changes none of the seven constants.
        if (nu < 0 || nu >= 0.5) return ReportErrorId(StressIid(), kIdsShearGivesPoisson);
        e.g = static_cast<float>(value);
        e.ey = e.ez = e.ex;
        e.nux = e.nuy = e.nuz = nu;
        return S_OK;
    }
    // The Elast object is built from a local copy of the constants. A client that edits it changes
    // the block only by handing it back through put_Elasticity.
    HRESULT get_Elasticity(Corvane::Elast** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        const ElasticityData& e = m_body.elasticity;
        ElasticConstants constants;
        constants.young[0] = e.ex;
        constants.young[1] = e.ey;
        constants.young[2] = e.ez;
        constants.poisson[0] = e.nux;
        constants.poisson[1] = e.nuy;
        constants.poisson[2] = e.nuz;
        constants.shear = e.g;
        return Guarded(StressIid(), [&] { return CoElast::Create(constants, value); });
    }
    HRESULT put_Elasticity(Corvane::Elast* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(StressIid(), [&]() -> HRESULT {
            // Read into a local first: an Elast object that fails halfway, or holds a number that
            // is not finite, leaves the old constants whole.
            ElasticityData read;
            if (const HRESULT hr = ReadElasticity(value, read); hr != S_OK) return hr;
            m_body.elasticity = read;
            return S_OK;
        });
    }
    // Gives the x coefficient, which stands for the three only while they are equal.
    // put_ThermalExpansion sets them equal; after put_ThermalExpansion3D a client needs the vector
    // form.
    HRESULT get_ThermalExpansion(double* value) override {
        return StressGet(value, m_body.thermalStrain.Expansion()[0]);
    }
    HRESULT put_ThermalExpansion(double value) override {
        if (const HRESULT hr = StressFinite(value); hr != S_OK) return hr;
        m_body.thermalStrain.Expansion().fill(static_cast<float>(value));
        return S_OK;
    }
    HRESULT get_ThermalExpansion3D(Corvane::Vector3D** value) override {
        const auto& a = m_body.thermalStrain.Expansion();
        return Guarded(StressIid(), [&] { return CoVector3D::Create(a[0], a[1], a[2], value); });
    }
    HRESULT put_ThermalExpansion3D(Corvane::Vector3D* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(StressIid(), [&]() -> HRESULT {
            double v[3];
            if (const HRESULT hr = ReadVector3D(value, v); FAILED(hr)) return hr;
            // The three components are checked in a loop of their own before the next loop stores
            // them, so a bad z value cannot leave new x and y values behind.
            for (double c : v)
                if (const HRESULT hr = StressFinite(c); hr != S_OK) return hr;
            for (int i = 0; i < 3; ++i)
                m_body.thermalStrain.Expansion()[i] = static_cast<float>(v[i]);
            return S_OK;
        });
    }
    // The difference is held as an item and not as a plain number, so it is read by evaluating the
    // item with none of its four arguments given. The result is 0 if that evaluation fails.
    HRESULT get_TemperatureDifference(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return Guarded(StressIid(), [&]() -> HRESULT {
            *value =
                m_body.thermalStrain.SubItem(0).ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven);
            return S_OK;
        });
    }
    HRESULT put_TemperatureDifference(double value) override {
        if (const HRESULT hr = StressFinite(value); hr != S_OK) return hr;
        m_body.thermalStrain.SubItem(0).SetValue(static_cast<float>(value));
        return S_OK;
    }
    // BodyForceXFunction and BodyForceX are two views of the same item, bodyForce.SubItem(0), and
    // the Y pair shares SubItem(1). Putting one form replaces what the other had put.
    HRESULT get_BodyForceXFunction(Corvane::LinFunc** value) override { return LinearOf(0, value); }
    HRESULT put_BodyForceXFunction(Corvane::LinFunc* value) override { return SetLinear(0, value); }
    HRESULT get_BodyForceYFunction(Corvane::LinFunc** value) override { return LinearOf(1, value); }
    HRESULT put_BodyForceYFunction(Corvane::LinFunc* value) override { return SetLinear(1, value); }
    HRESULT get_BodyForceX(VARIANT* value) override {
        return Guarded(StressIid(),
                       [&] { return GetItemVariant(m_body.bodyForce.SubItem(0), value); });
    }
    HRESULT put_BodyForceX(VARIANT value) override {
        return Guarded(StressIid(), [&] {
            return PutItemChecked(m_body.bodyForce.SubItem(0), value, StressIid());
        });
    }
    HRESULT get_BodyForceY(VARIANT* value) override {
        return Guarded(StressIid(),
                       [&] { return GetItemVariant(m_body.bodyForce.SubItem(1), value); });
    }
    HRESULT put_BodyForceY(VARIANT value) override {
        return Guarded(StressIid(), [&] {
            return PutItemChecked(m_body.bodyForce.SubItem(1), value, StressIid());
        });
    }
    // The limits lie in one array of six: entries 0 to 2 are XX, YY and XY of kind 0, entries 3 to
    // 5 those of kind 1. Any kind other than 1 reads the first triple. ReadStressBlock uses the
    // same layout as 3 * kind + i.
    HRESULT get_AllowableStress(std::int32_t kind, Corvane::HMatrix** value) override {
        const auto& v = m_body.limits.value;
        const int at = kind == 1 ? 3 : 0;
        return Guarded(StressIid(),
                       [&] { return CoHMatrix::Create(v[at], v[at + 1], v[at + 2], value); });
    }
    // Kind 0 writes the first triple and kind 1 the second; any other kind passes both tests in
    // the storing loop and writes the same limits to both. The three numbers are read and checked
    // before the first is stored.
    HRESULT put_AllowableStress(std::int32_t kind, Corvane::HMatrix* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(StressIid(), [&]() -> HRESULT {
            double read[3];
            if (const HRESULT hr = value->get_XX(&read[0]); FAILED(hr)) return hr;
            if (const HRESULT hr = value->get_YY(&read[1]); FAILED(hr)) return hr;
            if (const HRESULT hr = value->get_XY(&read[2]); FAILED(hr)) return hr;
            for (double c : read) {
                if (const HRESULT hr = StressFinite(c); hr != S_OK) return hr;
                if (c < 0) return ReportErrorId(StressIid(), kIdsAllowableNegative);
            }
            auto& v = m_body.limits.value;
            for (int i = 0; i < 3; ++i) {
                if (kind != 1) v[i] = static_cast<float>(read[i]);
                if (kind != 0) v[3 + i] = static_cast<float>(read[i]);
            }
            return S_OK;
        });
    }

    // The seven constants of an Elast object, refusing numbers that are not
    // finite.
    static HRESULT ReadElasticity(Corvane::Elast* value, ElasticityData& out) {
        // Static and dependent on the interface alone, so that ReadStressBlock can use it on an
        // Elast object of any origin. Each constant is taken as given: nothing is derived from the
        // others, unlike in the isotropic setters.
        ComPtr<Corvane::Vector3D> moduli, ratios;
        if (const HRESULT hr = value->get_Young(moduli.Receive()); FAILED(hr)) return hr;
        if (const HRESULT hr = value->get_Poisson(ratios.Receive()); FAILED(hr)) return hr;
        double e[3], nu[3], g = 0;
        if (const HRESULT hr = ReadVector3D(moduli.Get(), e); FAILED(hr)) return hr;
        if (const HRESULT hr = ReadVector3D(ratios.Get(), nu); FAILED(hr)) return hr;
        if (const HRESULT hr = value->get_Shear(&g); FAILED(hr)) return hr;
        for (double c : {e[0], e[1], e[2], nu[0], nu[1], nu[2], g})
            if (const HRESULT hr = StressFinite(c); hr != S_OK) return hr;
        out.ex = static_cast<float>(e[0]);
        out.ey = static_cast<float>(e[1]);
        out.ez = static_cast<float>(e[2]);
        out.nux = static_cast<float>(nu[0]);
        out.nuy = static_cast<float>(nu[1]);
        out.nuz = static_cast<float>(nu[2]);
        out.g = static_cast<float>(g);
        return S_OK;
    }

  private:
    // Gives a new LinFunc made from copies of the constant and the two slopes, in the order c, a,
    // b that SetLinear also uses. Editing it does not touch the body force until it is put back.
    HRESULT LinearOf(int index, Corvane::LinFunc** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(StressIid(), [&]() -> HRESULT {
            float c = 0, a = 0, b = 0;
            m_body.bodyForce.SubItem(index).GetLinear(c, a, b);
            return CoLinFunc::Create(c, a, b, value);
        });
    }
    HRESULT SetLinear(int index, Corvane::LinFunc* value) {
        if (value == nullptr) return E_POINTER;
        return Guarded(StressIid(), [&]() -> HRESULT {
            double c = 0, a = 0, b = 0;
            if (const HRESULT hr = value->get_Constant(&c); FAILED(hr)) return hr;
            if (const HRESULT hr = value->get_SlopeX(&a); FAILED(hr)) return hr;
            if (const HRESULT hr = value->get_SlopeY(&b); FAILED(hr)) return hr;
            for (double v : {c, a, b})
                if (const HRESULT hr = StressFinite(v); hr != S_OK) return hr;
            m_body.bodyForce.SubItem(index).SetLinear(static_cast<float>(c), static_cast<float>(a),
                                                      static_cast<float>(b));
            return S_OK;
        });
    }

    // The whole state of the content; Decode fills it and the properties change it.
    StressAreaBody m_body;
};

}  // namespace

// Writes *out only on success. Detach passes the object's reference to the caller, who has to
// release it.
HRESULT MakeStressBlock(const DataEditor::Item* record, IDispatch** out) {
    ComPtr<CoLabelAreaSA> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelBlock*>(made.Detach()));
    return S_OK;
}

// Reads the content through its interface and not through m_body, so any object that offers
// StressIface can be stored. For that reason numbers are checked again here. *out is touched only
// by the final swap, so an error on the way leaves the caller's body unchanged.
HRESULT ReadStressBlock(IDispatch* content, LabelBody* out) {
    ComPtr<StressIface> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    StressAreaBody body;
    // Starts as true, so the properties are read only when the content itself says that it is not
    // empty.
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&empty); FAILED(hr)) return hr;
    if (empty == VARIANT_FALSE) {
        VARIANT_BOOL polar = VARIANT_FALSE;
        if (const HRESULT hr = source->get_Polar(&polar); FAILED(hr)) return hr;
        body.frame = polar != 0 ? 1 : 0;
        ComPtr<Corvane::Elast> elast;
        if (const HRESULT hr = source->get_Elasticity(elast.Receive()); FAILED(hr)) return hr;
        if (!elast) return E_FAIL;
        if (const HRESULT hr = CoLabelAreaSA::ReadElasticity(elast.Get(), body.elasticity);
            hr != S_OK)
            return hr;
        for (int i = 0; i < 2; ++i) {
            // Declared inside the loop so that the y force starts from a fresh VARIANT and not
            // from the one that held x.
            Variant force;
            const HRESULT got =
                i == 0 ? source->get_BodyForceX(&force) : source->get_BodyForceY(&force);
            if (FAILED(got)) return got;
            if (const HRESULT hr = PutItemVariant(body.bodyForce.SubItem(i), force, StressIid());
                hr != S_OK)
                return hr;
        }
        ComPtr<Corvane::Vector3D> expansion;
        if (const HRESULT hr = source->get_ThermalExpansion3D(expansion.Receive()); FAILED(hr))
            return hr;
        double alpha[3];
        if (const HRESULT hr = ReadVector3D(expansion.Get(), alpha); FAILED(hr)) return hr;
        for (int i = 0; i < 3; ++i) {
            if (const HRESULT hr = StressFinite(alpha[i]); hr != S_OK) return hr;
            body.thermalStrain.Expansion()[i] = static_cast<float>(alpha[i]);
        }
        double difference = 0;
        if (const HRESULT hr = source->get_TemperatureDifference(&difference); FAILED(hr))
            return hr;
        if (const HRESULT hr = StressFinite(difference); hr != S_OK) return hr;
        body.thermalStrain.SubItem(0).SetValue(static_cast<float>(difference));
        for (int kind = 0; kind < 2; ++kind) {
            ComPtr<Corvane::HMatrix> limit;
            if (const HRESULT hr = source->get_AllowableStress(kind, limit.Receive()); FAILED(hr))
                return hr;
            if (!limit) return E_FAIL;
            double v[3];
            if (FAILED(limit->get_XX(&v[0])) || FAILED(limit->get_YY(&v[1])) ||
                FAILED(limit->get_XY(&v[2])))
                return E_FAIL;
            for (int i = 0; i < 3; ++i) {
                if (const HRESULT hr = StressFinite(v[i]); hr != S_OK) return hr;
                // Kind 1, XY goes to 3 * 1 + 2 = 5, the entry that get_AllowableStress reads as
                // v[at + 2].
                body.limits.value[3 * kind + i] = static_cast<float>(v[i]);
            }
        }
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace Automation
