// The block label contents of the kinds whose material is a pair of numbers:
// electrostatics (permittivities and a charge density), current flow
// (resistivities) and AC current flow (permittivities and conductivities).
// Permittivities are stored absolute (F/m); a relative value is multiplied
// by the electric constant on the way in and divided on the way out.

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

// A relative permittivity of 2 is stored as twice this constant, about 1.7708e-11. The getter and
// the put must go on using the same constant, or a relative value would read back changed.
constexpr double kLabelBlockEpsilon0 = 8.85418781762039e-12;  // F/m

// Resource ids of refused material values.
constexpr std::uint32_t kIdsLabelPermittivityNegative = 30000;
constexpr std::uint32_t kIdsLabelResistivityNegative = 30008;
constexpr std::uint32_t kIdsLabelConductivityNegative = 30009;

// Tests a double before it is narrowed to float. NaN, infinities and magnitudes above the limit
// fail: 1e39 is finite as a double but has no finite float. A tiny value such as 1e-50 passes and
// becomes 0 when cast.
bool LabelBlockIsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= 3.402823466e38;
}

// The common members over a body with a frame and an x and y value, and the
// checked put of a float material value.
template <class T, class I, class Body>
class LabelBlockContentImpl : public DispatchImpl<T, I>,
                              public SupportErrorInfoImpl<I, Corvane::LabelBlock> {
  public:
    // These stay pure here, so this class and the T built on it are abstract. The object really
    // created is the ComObject<T> of NewContentObject, which has to supply them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // A block content answers to the interface of its kind, the common LabelBlock and
    // ISupportErrorInfo. The downcast holds because T derives from the instantiation made with T
    // itself.
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<I, Corvane::LabelBlock, ISupportErrorInfo>(static_cast<T*>(this),
                                                                         iid);
    }

    // MakeLabelBlock calls this before the object is handed out. With a null record the body keeps
    // its default state, so a label without stored data still gets a usable content.
    void Load(int problemKind, const DataEditor::Item* record) {
        m_problemKind = problemKind;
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
        *value = m_problemKind;
        return S_OK;
    }
    // Compares the stored floats exactly. Equal values put with the same unit flag pass through
    // the same scale and cast, so relative 2 for both X and Y gives identical floats and the
    // answer is false; setting X alone to 3 turns it true.
    HRESULT get_Anisotropic(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = T::X(m_body) != T::Y(m_body) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // X alone decides, whatever Y or a loading holds. The ReadLabelBlock functions below build on
    // this: a content that reports itself empty is stored as a default body and its other members
    // are not asked for.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = T::X(m_body) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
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
    // VARIANT_TRUE is -1, so the flag is reduced to 1 instead of being stored as it comes.
    HRESULT put_Polar(VARIANT_BOOL value) override {
        m_body.frame = value != 0 ? 1 : 0;
        return S_OK;
    }
    // Zeroing X is what makes get_Empty answer true. The frame and a kind's further members, such
    // as a loading, stay in this object, but they are not stored while X is 0 because an empty
    // content is read as a default body.
    HRESULT Clear() override {
        T::X(m_body) = 0;
        T::Y(m_body) = 0;
        return S_OK;
    }

  protected:
    static HRESULT Get(double* out, double value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // Stores value * scale as a float; below 0 fails with `negativeId`.
    static HRESULT Put(float& field, double value, double scale, std::uint32_t negativeId) {
        // The finiteness test comes first because NaN < 0 is false, so a NaN would get past the
        // sign test. A refusal returns before the assignment and the field keeps its old value.
        if (!std::isfinite(value)) return ReportErrorId(IidOf<I>(), kIdsNotFinite);
        if (value < 0) return ReportErrorId(IidOf<I>(), negativeId);
        const double stored = value * scale;
        // The range is checked on the scaled number, since that is what the float must hold. A
        // relative permittivity of 1e40 becomes about 8.85e28 and fits, while an absolute 1e40 is
        // refused.
        if (!LabelBlockIsFloat(stored)) return ReportErrorId(IidOf<I>(), kIdsNotFinite);
        field = static_cast<float>(stored);
        return S_OK;
    }
    // Undoes PermittivityScale. The division runs in double, but on a value already rounded to
    // float, so a relative 2.1 may come back slightly off after about seven digits.
    static double Permittivity(float stored, VARIANT_BOOL absolute) {
        return absolute != 0 ? stored : stored / kLabelBlockEpsilon0;
    }
    static double PermittivityScale(VARIANT_BOOL absolute) {
        return absolute != 0 ? 1.0 : kLabelBlockEpsilon0;
    }

    // Reported by get_ProblemType. MakeBlockContent passes the fixed number of its switch case, so
    // this is the mapped kind and not necessarily the number its caller gave.
    int m_problemKind = 0;
    // The decoded copy the members work on. Load only reads the record, so a put changes this
    // object alone; the values reach a label body when a ReadLabelBlock function reads the content
    // back through its interface.
    Body m_body;
};

// Electrostatics: the permittivities take the checked float path of the base, while the charge
// density is a data item and can therefore hold a formula as well as a number.
class CoLabelAreaES
    : public LabelBlockContentImpl<CoLabelAreaES, Corvane::LabelBlockES, ESAreaBody> {
  public:
    // The base reaches the material through X and Y: it reads them in get_Empty and
    // get_Anisotropic and writes 0 through the references in Clear. Choosing another pair here
    // would change what counts as empty.
    static float& X(ESAreaBody& b) { return b.permittivity1; }
    static float& Y(ESAreaBody& b) { return b.permittivity2; }

    HRESULT get_PermittivityX(VARIANT_BOOL absolute, double* value) override {
        return Get(value, Permittivity(m_body.permittivity1, absolute));
    }
    HRESULT put_PermittivityX(VARIANT_BOOL absolute, double value) override {
        return Put(m_body.permittivity1, value, PermittivityScale(absolute),
                   kIdsLabelPermittivityNegative);
    }
    HRESULT get_PermittivityY(VARIANT_BOOL absolute, double* value) override {
        return Get(value, Permittivity(m_body.permittivity2, absolute));
    }
    HRESULT put_PermittivityY(VARIANT_BOOL absolute, double value) override {
        return Put(m_body.permittivity2, value, PermittivityScale(absolute),
                   kIdsLabelPermittivityNegative);
    }
    // Gives one number even when the density is a formula: NumberOfVariant evaluates it at t = x =
    // y = 0, so x + 5 reads as 5. The result is set to 0 first, so a failed read still leaves a
    // defined value.
    HRESULT get_LoadingValue(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        return Guarded(Corvane::LabelBlockES::kIid, [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(m_body.chargeDensity, &held); FAILED(hr))
                return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
    // Takes the VARIANT route so that both puts meet the same checks. PutItemVariant tests
    // finiteness and float range but not sign, so it does not stop a negative density as Put stops
    // a negative permittivity.
    HRESULT put_LoadingValue(double value) override { return put_Loading(NumberVariant(value)); }
    HRESULT get_Loading(VARIANT* value) override {
        return Guarded(Corvane::LabelBlockES::kIid,
                       [&] { return GetItemVariant(m_body.chargeDensity, value); });
    }
    HRESULT put_Loading(VARIANT value) override {
        return Guarded(Corvane::LabelBlockES::kIid, [&] {
            return PutItemChecked(m_body.chargeDensity, value, Corvane::LabelBlockES::kIid);
        });
    }
};

// Current flow: resistivities are stored in the unit they are given in, hence the scale of 1.0 and
// no unit flag. There is no loading in this kind.
class CoLabelAreaCF
    : public LabelBlockContentImpl<CoLabelAreaCF, Corvane::LabelBlockCF, CFAreaBody> {
  public:
    static float& X(CFAreaBody& b) { return b.resistivityX; }
    static float& Y(CFAreaBody& b) { return b.resistivityY; }

    HRESULT get_ResistivityX(double* value) override { return Get(value, m_body.resistivityX); }
    HRESULT put_ResistivityX(double value) override {
        return Put(m_body.resistivityX, value, 1.0, kIdsLabelResistivityNegative);
    }
    HRESULT get_ResistivityY(double* value) override { return Get(value, m_body.resistivityY); }
    HRESULT put_ResistivityY(double value) override {
        return Put(m_body.resistivityY, value, 1.0, kIdsLabelResistivityNegative);
    }
};

// AC current flow: the permittivities are the pair behind X and Y, so get_Empty, get_Anisotropic
// and Clear work on them and leave the conductivities out of account.
class CoLabelAreaEC
    : public LabelBlockContentImpl<CoLabelAreaEC, Corvane::LabelBlockEC, ECAreaBody> {
  public:
    static float& X(ECAreaBody& b) { return b.permittivityX; }
    static float& Y(ECAreaBody& b) { return b.permittivityY; }

    HRESULT get_PermittivityX(VARIANT_BOOL absolute, double* value) override {
        return Get(value, Permittivity(m_body.permittivityX, absolute));
    }
    HRESULT put_PermittivityX(VARIANT_BOOL absolute, double value) override {
        return Put(m_body.permittivityX, value, PermittivityScale(absolute),
                   kIdsLabelPermittivityNegative);
    }
    HRESULT get_PermittivityY(VARIANT_BOOL absolute, double* value) override {
        return Get(value, Permittivity(m_body.permittivityY, absolute));
    }
    HRESULT put_PermittivityY(VARIANT_BOOL absolute, double value) override {
        return Put(m_body.permittivityY, value, PermittivityScale(absolute),
                   kIdsLabelPermittivityNegative);
    }
    HRESULT get_ConductivityX(double* value) override { return Get(value, m_body.conductivityX); }
    HRESULT put_ConductivityX(double value) override {
        return Put(m_body.conductivityX, value, 1.0, kIdsLabelConductivityNegative);
    }
    HRESULT get_ConductivityY(double* value) override { return Get(value, m_body.conductivityY); }
    HRESULT put_ConductivityY(double value) override {
        return Put(m_body.conductivityY, value, 1.0, kIdsLabelConductivityNegative);
    }
};

// AC magnetics: the body holds the absolute reluctivity 1/mu.
constexpr double kLabelBlockMu0 = 1.2566370614359173e-6;  // H/m
constexpr std::uint32_t kIdsLabelPermeabilityNegative = 30006;

// Zero reluctivity stands for no material and is answered as 0, which also avoids a division by
// zero. Otherwise the reciprocal is taken: a stored 397.887 gives 0.00251327 H/m, or 2000 as a
// relative value.
double LabelBlockPermeability(float reluctivity, VARIANT_BOOL absolute) {
    if (reluctivity == 0) return 0.0;
    const double mu = 1.0 / reluctivity;
    return absolute != 0 ? mu : mu / kLabelBlockMu0;
}
// The reluctivity of a permeability (0 for 0), checked as a put is.
HRESULT LabelBlockReluctivity(const IID& iid, double permeability, VARIANT_BOOL absolute,
                              float& out) {
    if (!std::isfinite(permeability)) return ReportErrorId(iid, kIdsNotFinite);
    if (permeability < 0) return ReportErrorId(iid, kIdsLabelPermeabilityNegative);
    const double mu = absolute != 0 ? permeability : permeability * kLabelBlockMu0;
    // Zero maps to zero, matching LabelBlockPermeability, so an empty material survives a read and
    // a write. A relative 1000 becomes 0.00125664 H/m and is stored as about 795.775.
    const double nu = mu == 0 ? 0.0 : 1.0 / mu;
    // A very small permeability has a reciprocal too large for a float: an absolute 1e-39 would
    // need 1e39 and is refused. As with the earlier refusals, the output is left untouched.
    if (!LabelBlockIsFloat(nu)) return ReportErrorId(iid, kIdsNotFinite);
    out = static_cast<float>(nu);
    return S_OK;
}

// AC magnetics: clients see permeabilities, the body keeps their reciprocals. The base can still
// test the stored pair, because a permeability of 0 is stored as 0 and equal permeabilities give
// equal reluctivities.
class CoLabelAreaHE
    : public LabelBlockContentImpl<CoLabelAreaHE, Corvane::LabelBlockHE, HEAreaBody> {
    using I = Corvane::LabelBlockHE;

  public:
    static float& X(HEAreaBody& b) { return b.reluctivityX; }
    static float& Y(HEAreaBody& b) { return b.reluctivityY; }

    HRESULT get_PermeabilityX(VARIANT_BOOL absolute, double* value) override {
        return Get(value, LabelBlockPermeability(m_body.reluctivityX, absolute));
    }
    // The field can be passed directly as the output, because LabelBlockReluctivity writes it only
    // after its checks have passed.
    HRESULT put_PermeabilityX(VARIANT_BOOL absolute, double value) override {
        return LabelBlockReluctivity(I::kIid, value, absolute, m_body.reluctivityX);
    }
    HRESULT get_PermeabilityY(VARIANT_BOOL absolute, double* value) override {
        return Get(value, LabelBlockPermeability(m_body.reluctivityY, absolute));
    }
    HRESULT put_PermeabilityY(VARIANT_BOOL absolute, double value) override {
        return LabelBlockReluctivity(I::kIid, value, absolute, m_body.reluctivityY);
    }
    HRESULT get_LoadingValue(double* value) override {
        return NumberOfItem(m_body.source.Amplitude(), value);
    }
    HRESULT put_LoadingValue(double value) override { return put_Loading(NumberVariant(value)); }
    HRESULT get_PhaseValue(double* value) override {
        return NumberOfItem(m_body.source.Phase(), value);
    }
    HRESULT put_PhaseValue(double value) override { return put_Phase(NumberVariant(value)); }
    HRESULT get_TotalCurrent(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_body.totalCurrent ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Reduced to 0 or 1 because VARIANT_TRUE arrives as -1; the serial flag below is treated the
    // same way.
    HRESULT put_TotalCurrent(VARIANT_BOOL value) override {
        m_body.totalCurrent = value != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT get_SerialConductors(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_body.serial ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_SerialConductors(VARIANT_BOOL value) override {
        m_body.serial = value != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT get_Conductivity(double* value) override { return Get(value, m_body.conductivity); }
    HRESULT put_Conductivity(double value) override {
        return Put(m_body.conductivity, value, 1.0, kIdsLabelConductivityNegative);
    }
    HRESULT get_Loading(VARIANT* value) override {
        return Guarded(I::kIid, [&] { return GetItemVariant(m_body.source.Amplitude(), value); });
    }
    // Amplitude and phase are separate items of one source. Each put copies, checks and replaces
    // its own item, so a refused amplitude leaves both the old amplitude and the phase in force.
    HRESULT put_Loading(VARIANT value) override {
        return Guarded(I::kIid,
                       [&] { return PutItemChecked(m_body.source.Amplitude(), value, I::kIid); });
    }
    HRESULT get_Phase(VARIANT* value) override {
        return Guarded(I::kIid, [&] { return GetItemVariant(m_body.source.Phase(), value); });
    }
    HRESULT put_Phase(VARIANT value) override {
        return Guarded(I::kIid,
                       [&] { return PutItemChecked(m_body.source.Phase(), value, I::kIid); });
    }

  private:
    // Shared by the amplitude and phase getters. The item is read as a VARIANT and then evaluated
    // at t = x = y = 0, so a formula yields its value there and a curve, which reads as VT_EMPTY,
    // yields 0.
    static HRESULT NumberOfItem(const DataItemSingleRW<float>& item, double* value) {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return Guarded(I::kIid, [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(item, &held); FAILED(hr)) return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
};

// The smart pointer owns the new object until Detach passes its reference to the caller. If
// creation fails, *out is not written.
template <class T>
HRESULT MakeLabelBlock(int problemKind, const DataEditor::Item* record, IDispatch** out) {
    ComPtr<T> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(problemKind, record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelBlock*>(made.Detach()));
    return S_OK;
}

// Reads a float member pair through a getter, refusing what the content's
// own put would refuse.
template <class I>
HRESULT LabelBlockReadFloat(HRESULT got, double value, float& field) {
    if (FAILED(got)) return got;
    if (!LabelBlockIsFloat(value)) return ReportErrorId(IidOf<I>(), kIdsNotFinite);
    field = static_cast<float>(value);
    return S_OK;
}

// Reduces the client's flag to the 0 or 1 the body's frame uses, the same rule as put_Polar.
template <class I>
HRESULT LabelBlockReadPolar(I* source, int& frame) {
    VARIANT_BOOL polar = VARIANT_FALSE;
    if (const HRESULT hr = source->get_Polar(&polar); FAILED(hr)) return hr;
    frame = polar != 0 ? 1 : 0;
    return S_OK;
}

// The flag starts as true, so a getter that fails without writing it sends the caller down the
// empty branch. Callers must test hr there, or a failed call would be taken for an empty content.
template <class I>
bool LabelBlockIsEmpty(I* source, HRESULT& hr) {
    VARIANT_BOOL empty = VARIANT_TRUE;
    hr = source->get_Empty(&empty);
    return empty != VARIANT_FALSE;
}

// Builds a fresh body from what the content reports through its interface, so an object of another
// class that offers the interface is read in the same way. An empty content gives a default body,
// and *out changes only when all steps have succeeded.
HRESULT ReadLabelBlockES(IDispatch* content, LabelBody* out) {
    using I = Corvane::LabelBlockES;
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    ESAreaBody body;
    HRESULT hr = S_OK;
    if (!LabelBlockIsEmpty(source.Get(), hr)) {
        // The absolute form is requested below because the body stores F/m; relative values would
        // need the constant again and add rounding.
        double v = 0;
        if (hr = LabelBlockReadFloat<I>(source->get_PermittivityX(VARIANT_TRUE, &v), v,
                                        body.permittivity1);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadFloat<I>(source->get_PermittivityY(VARIANT_TRUE, &v), v,
                                        body.permittivity2);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadPolar(source.Get(), body.frame); hr != S_OK) return hr;
        // The loading travels as a VARIANT so that a formula stays a formula. get_LoadingValue
        // would flatten it to its value at the origin and time 0.
        Variant loading;
        if (hr = source->get_Loading(&loading); FAILED(hr)) return hr;
        // No PutItemChecked is needed: the body is local, and a refused value abandons it as a
        // whole.
        if (hr = PutItemVariant(body.chargeDensity, loading, IidOf<I>()); hr != S_OK) return hr;
    } else if (FAILED(hr)) {
        // Reached when the emptiness query itself failed, as opposed to a content that is truly
        // empty, which goes on to be encoded.
        return hr;
    }
    // Encoding into a local and swapping it in last keeps the caller's previous label body intact
    // on the failure returns above.
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

// Follows the course of ReadLabelBlockES, but resistivities have no unit flag and there is no
// loading to carry over.
HRESULT ReadLabelBlockCF(IDispatch* content, LabelBody* out) {
    using I = Corvane::LabelBlockCF;
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    CFAreaBody body;
    HRESULT hr = S_OK;
    if (!LabelBlockIsEmpty(source.Get(), hr)) {
        double v = 0;
        if (hr = LabelBlockReadFloat<I>(source->get_ResistivityX(&v), v, body.resistivityX);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadFloat<I>(source->get_ResistivityY(&v), v, body.resistivityY);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadPolar(source.Get(), body.frame); hr != S_OK) return hr;
    } else if (FAILED(hr)) {
        return hr;
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

// Permittivities are asked for in absolute form and conductivities as they are. When X
// permittivity is 0 the content counts as empty, so its conductivities are not read and the
// default body is stored.
HRESULT ReadLabelBlockEC(IDispatch* content, LabelBody* out) {
    using I = Corvane::LabelBlockEC;
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    ECAreaBody body;
    HRESULT hr = S_OK;
    if (!LabelBlockIsEmpty(source.Get(), hr)) {
        double v = 0;
        if (hr = LabelBlockReadFloat<I>(source->get_PermittivityX(VARIANT_TRUE, &v), v,
                                        body.permittivityX);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadFloat<I>(source->get_PermittivityY(VARIANT_TRUE, &v), v,
                                        body.permittivityY);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadPolar(source.Get(), body.frame); hr != S_OK) return hr;
        if (hr = LabelBlockReadFloat<I>(source->get_ConductivityX(&v), v, body.conductivityX);
            hr != S_OK)
            return hr;
        if (hr = LabelBlockReadFloat<I>(source->get_ConductivityY(&v), v, body.conductivityY);
            hr != S_OK)
            return hr;
    } else if (FAILED(hr)) {
        return hr;
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

// Follows the same course as the other kinds, with the permeabilities turned back into the
// reluctivities the body stores.
HRESULT ReadLabelBlockHE(IDispatch* content, LabelBody* out) {
    using I = Corvane::LabelBlockHE;
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    HEAreaBody body;
    HRESULT hr = S_OK;
    if (!LabelBlockIsEmpty(source.Get(), hr)) {
        double mu = 0;
        if (hr = source->get_PermeabilityX(VARIANT_TRUE, &mu); FAILED(hr)) return hr;
        // Uses the conversion of the put, so the same values are refused here: a negative
        // permeability, or one whose reciprocal does not fit a float. The absolute form leaves
        // just the reciprocal to take.
        if (hr = LabelBlockReluctivity(I::kIid, mu, VARIANT_TRUE, body.reluctivityX); hr != S_OK)
            return hr;
        if (hr = source->get_PermeabilityY(VARIANT_TRUE, &mu); FAILED(hr)) return hr;
        if (hr = LabelBlockReluctivity(I::kIid, mu, VARIANT_TRUE, body.reluctivityY); hr != S_OK)
            return hr;
        // Both parts of the source are fetched as VARIANTs, so formulas in amplitude or phase are
        // kept and not evaluated.
        Variant loading, phase;
        if (hr = source->get_Loading(&loading); FAILED(hr)) return hr;
        if (hr = PutItemVariant(body.source.Amplitude(), loading, I::kIid); hr != S_OK) return hr;
        if (hr = source->get_Phase(&phase); FAILED(hr)) return hr;
        if (hr = PutItemVariant(body.source.Phase(), phase, I::kIid); hr != S_OK) return hr;
        if (hr = LabelBlockReadPolar(source.Get(), body.frame); hr != S_OK) return hr;
        VARIANT_BOOL on = VARIANT_FALSE;
        if (hr = source->get_TotalCurrent(&on); FAILED(hr)) return hr;
        body.totalCurrent = on != 0 ? 1 : 0;
        if (hr = source->get_SerialConductors(&on); FAILED(hr)) return hr;
        body.serial = on != 0 ? 1 : 0;
        double v = 0;
        if (hr = LabelBlockReadFloat<I>(source->get_Conductivity(&v), v, body.conductivity);
            hr != S_OK)
            return hr;
    } else if (FAILED(hr)) {
        return hr;
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace

// Picks the content class by the mapped problem kind. S_FALSE counts as success for SUCCEEDED
// although *out is not written, so callers have to compare with S_OK before using the pointer. The
// unused summary keeps the signature in line with the edge and vertex functions.
HRESULT MakeBlockContent(int problemKind, const DataEditor::Item* record, const ProblemSummary&,
                         IDispatch** out) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return MakeLabelBlock<CoLabelAreaES>(0, record, out);
        case 1:
            return MakeMagneticBlock(record, out);
        case 2:
            return MakeHeatBlock(record, out);
        case 4:
            return MakeStressBlock(record, out);
        case 5:
            return MakeLabelBlock<CoLabelAreaCF>(5, record, out);
        case 6:
            return MakeLabelBlock<CoLabelAreaHE>(6, record, out);
        case 8:
            return MakeLabelBlock<CoLabelAreaEC>(8, record, out);
        default:
            // A data document without a settled kind has no contents.
            return S_FALSE;
    }
}

// Must handle the same kinds as MakeBlockContent, each with the reader of the interface its maker
// offers; a new kind needs a case in both switches.
HRESULT ReadBlockContent(int problemKind, IDispatch* content, const ProblemSummary&,
                         LabelBody* body) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return ReadLabelBlockES(content, body);
        case 1:
            return ReadMagneticBlock(content, body);
        case 2:
            return ReadHeatBlock(content, body);
        case 4:
            return ReadStressBlock(content, body);
        case 5:
            return ReadLabelBlockCF(content, body);
        case 6:
            return ReadLabelBlockHE(content, body);
        case 8:
            return ReadLabelBlockEC(content, body);
        default:
            // Unlike making a content, storing one for an unsettled kind is an error: there is no
            // body layout to encode it into, and *body stays as it was.
            return ReportErrorId(Corvane::Label::kIid, 10060);
    }
}

}  // namespace Automation
