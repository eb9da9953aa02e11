// The edge label content of heat transfer: a temperature (number, formula
// or linear function) or, under the Neumann condition, any of heat flux,
// convection and radiation, each behind its own switch. A switch counts only
// while the condition is Neumann; the values behind a switch that is off are
// kept.

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "automation/labels/label_values.h"
#include "data/labels_heat.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

using HeatEdgeIface = Corvane::LabelEdgeHT;
const IID& HeatEdgeIid() { return HeatEdgeIface::kIid; }

// The radiation item carries this flag into its stored form.
constexpr std::uint16_t kHeatEdgeRadiationMark = 0x8000;

// Load uses this to turn the stored kind into the condition the object reports. A kind outside the
// five listed cases becomes the condition none, so such a record reads as an empty content instead
// of failing.
std::int32_t HeatEdgeConditionOf(int kind) {
    switch (kind) {
        case HTEdgeBody::temperatureKind:
            return kLabelConditionDirichlet;
        case HTEdgeBody::combined:
            return kLabelConditionNeumann;
        case HTEdgeBody::floating:
            return kLabelConditionFloating;
        case HTEdgeBody::evenPeriodic:
            return kLabelConditionEvenPeriodic;
        case HTEdgeBody::oddPeriodic:
            return kLabelConditionOddPeriodic;
        default:
            return kLabelConditionNone;
    }
}
// The way back, used by ReadHeatEdge on a condition that another object reported. The kind none is
// a valid result here, so an unknown code needs its own answer: -1, which the caller refuses.
int HeatEdgeKindOf(std::int32_t condition) {
    switch (condition) {
        case kLabelConditionNone:
            return HTEdgeBody::none;
        case kLabelConditionDirichlet:
            return HTEdgeBody::temperatureKind;
        case kLabelConditionNeumann:
            return HTEdgeBody::combined;
        case kLabelConditionFloating:
            return HTEdgeBody::floating;
        case kLabelConditionEvenPeriodic:
            return HTEdgeBody::evenPeriodic;
        case kLabelConditionOddPeriodic:
            return HTEdgeBody::oddPeriodic;
        default:
            return -1;
    }
}

// The number readers share this. On a failed conversion *out is left as it was, so callers set it
// to 0 beforehand. The pointer itself is not checked here.
HRESULT HeatEdgeNumber(const DataItemSingleRW<float>& item, double* out) {
    Variant value;
    if (const HRESULT hr = GetItemVariant(item, &value); FAILED(hr)) return hr;
    // A formula or a curve is no number: the output reads 0.
    *out = value.vt == VT_R8 ? value.dblVal : 0.0;
    return S_OK;
}

// A heat transfer edge held as a condition plus a body. m_condition alone decides which part of
// m_body the getters show. A put stores its value first and changes the condition last, so a
// refused value leaves the condition as it was. The kind inside m_body is read once, in Load;
// after that only m_condition is kept up to date, and ReadHeatEdge derives the kind to store from
// it.
class CoLabelEdgeHT : public DispatchImpl<CoLabelEdgeHT, HeatEdgeIface>,
                      public SupportErrorInfoImpl<HeatEdgeIface, Corvane::LabelEdge> {
  public:
    // The three IUnknown methods stay pure, so this class cannot be instantiated itself: a derived
    // class has to supply the reference count.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<HeatEdgeIface, Corvane::LabelEdge, ISupportErrorInfo>(this, iid);
    }

    // With no record the body keeps its default state. The condition is taken from the body's kind
    // after decoding, so the order of the two lines matters: the other way round it would describe
    // the default body instead of the record.
    void Load(const DataEditor::Item* record) {
        if (record != nullptr) m_body.Decode(*record);
        m_condition = HeatEdgeConditionOf(m_body.kind);
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override { return Set(value, 2); }
    // 2 is also the data problem kind that DataProblemKindOf gives for transient heat transfer, so
    // a content made for problem kind 3 reports 2 as well.
    HRESULT get_ProblemType(std::int32_t* value) override { return Set(value, 2); }
    // Emptiness depends on the condition only, not on the values. ReadHeatEdge asks this first and
    // reads nothing more from an object that says it is empty.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_condition == kLabelConditionNone ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ConditionType(std::int32_t* value) override { return Set(value, m_condition); }
    // Setting the condition to none is what makes the content empty. The switch bits in
    // m_body.combination are not touched; they read as off because On also demands the Neumann
    // condition.
    HRESULT Clear() override {
        m_condition = kLabelConditionNone;
        m_body.temperature.SetValue(0.0f);
        m_body.heatFlux.SetValue(0.0f);
        return S_OK;
    }
    HRESULT get_DirichletValue(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        // Asking for a temperature under another condition is no error: the caller gets 0 with
        // S_OK and has to look at the condition type to tell this from a real 0.
        if (m_condition != kLabelConditionDirichlet) return S_OK;
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(m_body.temperature, &held); FAILED(hr)) return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
    // Wrapping the number in a variant sends it through the same item check and the same change of
    // condition as a put of a formula.
    HRESULT put_DirichletValue(double value) override {
        return put_Dirichlet(NumberVariant(value));
    }
    HRESULT get_DirichletFunction(Corvane::LinFunc** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // The coefficients stay 0 under any other condition, so the caller then receives the
        // function 0 + 0x + 0y and not a null pointer. If the object cannot be created the answer
        // is S_FALSE, with *value still null.
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            float c = 0, a = 0, b = 0;
            if (m_condition == kLabelConditionDirichlet) m_body.temperature.GetLinear(c, a, b);
            return SUCCEEDED(CoLinFunc::Create(c, a, b, value)) ? S_OK : S_FALSE;
        });
    }
    HRESULT put_DirichletFunction(Corvane::LinFunc* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            double c = 0, a = 0, b = 0;
            // The function may be a client's own object, so each coefficient is fetched through
            // the interface. Any failed read becomes E_FAIL, and nothing has been stored by then.
            if (FAILED(value->get_Constant(&c)) || FAILED(value->get_SlopeX(&a)) ||
                FAILED(value->get_SlopeY(&b)))
                return E_FAIL;
            // The item stores floats, so the limit is the largest finite float and not the range
            // of double. A slope of 1e39 is a finite double but is refused here, because
            // converting it to float would be out of range; -2.5 passes. All three are checked
            // before SetLinear, so one bad coefficient leaves the old temperature in place.
            for (double v : {c, a, b})
                if (!std::isfinite(v) || std::fabs(v) > 3.402823466e38)
                    return ReportErrorId(HeatEdgeIid(), kIdsNotFinite);
            m_body.temperature.SetLinear(static_cast<float>(c), static_cast<float>(a),
                                         static_cast<float>(b));
            m_condition = kLabelConditionDirichlet;
            return S_OK;
        });
    }
    HRESULT get_NeumannValue(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        // The flux counts only with its own switch on under the Neumann condition. An edge with
        // convection alone therefore reads 0 here.
        if (!On(HTEdgeBody::kHeatFlux)) return S_OK;
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(m_body.heatFlux, &held); FAILED(hr)) return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
    // Goes on to SetHeatFlux with the switch on, so putting 0 is not the same as switching off:
    // the flux becomes an active 0 and the condition becomes Neumann.
    HRESULT put_NeumannValue(double value) override { return put_Neumann(NumberVariant(value)); }
    HRESULT get_FloatingConductor(VARIANT_BOOL* value) override {
        return Is(value, kLabelConditionFloating);
    }
    HRESULT put_FloatingConductor(VARIANT_BOOL value) override {
        // This and the two periodic puts below share Switch, because they are conditions without a
        // value: switching one on replaces whatever condition was set before.
        return Switch(value, kLabelConditionFloating);
    }
    HRESULT get_EvenPeriodic(VARIANT_BOOL* value) override {
        return Is(value, kLabelConditionEvenPeriodic);
    }
    HRESULT put_EvenPeriodic(VARIANT_BOOL value) override {
        return Switch(value, kLabelConditionEvenPeriodic);
    }
    HRESULT get_OddPeriodic(VARIANT_BOOL* value) override {
        return Is(value, kLabelConditionOddPeriodic);
    }
    HRESULT put_OddPeriodic(VARIANT_BOOL value) override {
        return Switch(value, kLabelConditionOddPeriodic);
    }
    HRESULT get_Dirichlet(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        // VariantInit only marks the output as VT_EMPTY and releases nothing the caller left in
        // it. VT_EMPTY with S_OK is the answer when the condition is not Dirichlet.
        VariantInit(value);
        if (m_condition != kLabelConditionDirichlet) return S_OK;
        return Guarded(HeatEdgeIid(), [&] { return GetItemVariant(m_body.temperature, value); });
    }
    HRESULT put_Dirichlet(VARIANT value) override {
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            // The test is against S_OK and not FAILED, so a success code such as S_FALSE also ends
            // the put here, before the condition changes.
            if (const HRESULT hr = PutItemChecked(m_body.temperature, value, HeatEdgeIid());
                hr != S_OK)
                return hr;
            m_condition = kLabelConditionDirichlet;
            return S_OK;
        });
    }
    HRESULT get_Neumann(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        if (!On(HTEdgeBody::kHeatFlux)) return S_OK;
        return Guarded(HeatEdgeIid(), [&] { return GetItemVariant(m_body.heatFlux, value); });
    }
    HRESULT put_Neumann(VARIANT value) override { return SetHeatFlux(VARIANT_TRUE, value); }

    // The Values methods carry plain numbers: a formula held in the item reads as 0 although the
    // switch reads on. GetConvection hands out the item as a variant instead.
    HRESULT GetConvectionValues(double* coefficient, double* ambient, VARIANT_BOOL* on) override {
        return PairValues(m_body.convection, HTEdgeBody::kConvection, coefficient, ambient, on);
    }
    HRESULT SetConvectionValues(VARIANT_BOOL on, double coefficient, double ambient) override {
        // The numbers travel as variants, so both setters share the checks and the all-or-nothing
        // store in SetPair.
        return SetConvection(on, NumberVariant(coefficient), NumberVariant(ambient));
    }
    HRESULT GetRadiationValues(double* coefficient, double* ambient, VARIANT_BOOL* on) override {
        return PairValues(m_body.radiation, HTEdgeBody::kRadiation, coefficient, ambient, on);
    }
    HRESULT SetRadiationValues(VARIANT_BOOL on, double coefficient, double ambient) override {
        return SetRadiation(on, NumberVariant(coefficient), NumberVariant(ambient));
    }
    HRESULT GetHeatFluxValue(double* flux, VARIANT_BOOL* on) override {
        // Both pointers are required here, while GetHeatFlux below accepts null for either one.
        if (flux == nullptr || on == nullptr) return E_POINTER;
        *flux = 0;
        *on = On(HTEdgeBody::kHeatFlux) ? VARIANT_TRUE : VARIANT_FALSE;
        if (*on == VARIANT_FALSE) return S_OK;
        return Guarded(HeatEdgeIid(), [&] { return HeatEdgeNumber(m_body.heatFlux, flux); });
    }
    HRESULT SetHeatFluxValue(VARIANT_BOOL on, double flux) override {
        return SetHeatFlux(on, NumberVariant(flux));
    }
    HRESULT GetConvection(VARIANT* coefficient, VARIANT* ambient, VARIANT_BOOL* on) override {
        return PairVariants(m_body.convection, HTEdgeBody::kConvection, coefficient, ambient, on);
    }
    HRESULT SetConvection(VARIANT_BOOL on, VARIANT coefficient, VARIANT ambient) override {
        return SetPair(m_body.convection, HTEdgeBody::kConvection, on, coefficient, ambient);
    }
    HRESULT GetRadiation(VARIANT* coefficient, VARIANT* ambient, VARIANT_BOOL* on) override {
        return PairVariants(m_body.radiation, HTEdgeBody::kRadiation, coefficient, ambient, on);
    }
    HRESULT SetRadiation(VARIANT_BOOL on, VARIANT coefficient, VARIANT ambient) override {
        return SetPair(m_body.radiation, HTEdgeBody::kRadiation, on, coefficient, ambient);
    }
    HRESULT GetHeatFlux(VARIANT* flux, VARIANT_BOOL* on) override {
        const bool active = On(HTEdgeBody::kHeatFlux);
        // The switch is reported before the flux pointer is looked at, so a caller can pass a null
        // flux to ask for the state only.
        if (on != nullptr) *on = active ? VARIANT_TRUE : VARIANT_FALSE;
        if (flux == nullptr) return S_OK;
        VariantInit(flux);
        if (!active) return S_OK;
        return Guarded(HeatEdgeIid(), [&] { return GetItemVariant(m_body.heatFlux, flux); });
    }
    HRESULT SetHeatFlux(VARIANT_BOOL on, VARIANT flux) override {
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            // Switching off does not look at the flux argument. It clears this one bit and sets
            // the value to 0, but leaves the condition alone: if the flux was the only active
            // switch, the edge stays Neumann with no switch on and get_Empty still answers false.
            if (on == VARIANT_FALSE) {
                m_body.combination &= ~HTEdgeBody::kHeatFlux;
                m_body.heatFlux.SetValue(0.0f);
                return S_OK;
            }
            if (const HRESULT hr = PutItemChecked(m_body.heatFlux, flux, HeatEdgeIid()); hr != S_OK)
                return hr;
            // Reached only once the value is accepted, so a refused flux turns on neither the bit
            // nor the Neumann condition.
            SwitchOn(HTEdgeBody::kHeatFlux);
            return S_OK;
        });
    }

  private:
    static HRESULT Set(std::int32_t* out, std::int32_t value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    HRESULT Is(VARIANT_BOOL* value, std::int32_t condition) const {
        if (value == nullptr) return E_POINTER;
        *value = m_condition == condition ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Only VARIANT_TRUE, which is -1, switches on; every other value counts as off. Switching off
    // works only on the condition that is set: with even periodic active, putting false to
    // OddPeriodic changes nothing, while putting false to EvenPeriodic gives none.
    HRESULT Switch(VARIANT_BOOL on, std::int32_t condition) {
        if (on == VARIANT_TRUE)
            m_condition = condition;
        else if (m_condition == condition)
            m_condition = kLabelConditionNone;
        return S_OK;
    }
    // The single test of whether a switch counts. The bits outlive a change of condition: with the
    // flux on, a put of a temperature makes this false for the flux while its bit stays set, and
    // switching convection on later brings the flux back as well.
    bool On(int bit) const {
        return m_condition == kLabelConditionNeumann && (m_body.combination & bit) != 0;
    }
    // The other switches keep their state: they count again now.
    void SwitchOn(int bit) {
        m_body.combination |= bit;
        m_condition = kLabelConditionNeumann;
    }
    // Number form of a pair, for convection and radiation alike. Only the switch pointer is
    // required; a null coefficient or ambient is skipped.
    HRESULT PairValues(const DataEdgePairRW& pair, int bit, double* coefficient, double* ambient,
                       VARIANT_BOOL* on) const {
        if (on == nullptr) return E_POINTER;
        *on = On(bit) ? VARIANT_TRUE : VARIANT_FALSE;
        // The outputs are set to 0 before the switch is tested, so a pair that is off reads as 0
        // and 0, not as the values still held in the body.
        if (coefficient != nullptr) *coefficient = 0;
        if (ambient != nullptr) *ambient = 0;
        if (*on == VARIANT_FALSE) return S_OK;
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            if (coefficient != nullptr)
                if (const HRESULT hr = HeatEdgeNumber(pair.Coefficient(), coefficient); FAILED(hr))
                    return hr;
            if (ambient != nullptr)
                if (const HRESULT hr = HeatEdgeNumber(pair.Temperature(), ambient); FAILED(hr))
                    return hr;
            return S_OK;
        });
    }
    // Variant form of a pair. All three outputs are optional here, also the switch, so its state
    // is kept in a local and not read back through the pointer.
    HRESULT PairVariants(const DataEdgePairRW& pair, int bit, VARIANT* coefficient,
                         VARIANT* ambient, VARIANT_BOOL* on) const {
        const bool active = On(bit);
        if (on != nullptr) *on = active ? VARIANT_TRUE : VARIANT_FALSE;
        // Both outputs become VT_EMPTY before the early return, so the caller can clear them
        // whether the pair is on or off.
        if (coefficient != nullptr) VariantInit(coefficient);
        if (ambient != nullptr) VariantInit(ambient);
        if (!active) return S_OK;
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            if (coefficient != nullptr)
                if (const HRESULT hr = GetItemVariant(pair.Coefficient(), coefficient); FAILED(hr))
                    return hr;
            if (ambient != nullptr)
                if (const HRESULT hr = GetItemVariant(pair.Temperature(), ambient); FAILED(hr))
                    return hr;
            return S_OK;
        });
    }
    // Both values are checked before either is stored, so a refusal changes
    // nothing.
    HRESULT SetPair(DataEdgePairRW& pair, int bit, VARIANT_BOOL on, const VARIANT& coefficient,
                    const VARIANT& ambient) {
        // Shared by convection and radiation, which differ only in the pair and the bit passed in.
        // As with the flux, any value but VARIANT_FALSE counts as on, and switching off ignores
        // the two values, zeroes the pair and keeps the condition.
        return Guarded(HeatEdgeIid(), [&]() -> HRESULT {
            if (on == VARIANT_FALSE) {
                m_body.combination &= ~bit;
                pair.Coefficient().SetValue(0.0f);
                pair.Temperature().SetValue(0.0f);
                return S_OK;
            }
            // Working copies take the new values. Writing into the pair directly would leave a new
            // ambient temperature beside the old coefficient when the coefficient is refused.
            DataItemSingleRW<float> temperature(pair.Temperature());
            DataItemSingleRW<float> coefficientItem(pair.Coefficient());
            // The ambient temperature goes first, so when both values are bad its error is the one
            // reported.
            if (const HRESULT hr = PutItemVariant(temperature, ambient, HeatEdgeIid()); hr != S_OK)
                return hr;
            if (const HRESULT hr = PutItemVariant(coefficientItem, coefficient, HeatEdgeIid());
                hr != S_OK)
                return hr;
            pair.Temperature() = temperature;
            pair.Coefficient() = coefficientItem;
            SwitchOn(bit);
            return S_OK;
        });
    }

    // The condition code the interface reports. It is the current truth after Load; m_body.kind is
    // not updated with it.
    std::int32_t m_condition = kLabelConditionNone;
    // Holds the values and the switch bits, including those the present condition hides.
    HTEdgeBody m_body;
};

// Reads one switched pair of the source into the body's item.
HRESULT HeatEdgeReadPair(HeatEdgeIface* source, bool radiation, HTEdgeBody& body) {
    // The source is reached through its interface only, since it may be a client's own object and
    // not a CoLabelEdgeHT.
    Variant coefficient, ambient;
    VARIANT_BOOL on = VARIANT_FALSE;
    const HRESULT got = radiation ? source->GetRadiation(&coefficient, &ambient, &on)
                                  : source->GetConvection(&coefficient, &ambient, &on);
    if (FAILED(got)) return got;
    // Values that come with a switch that is off are dropped: the new body keeps its default pair
    // and a clear bit.
    if (on == VARIANT_FALSE) return S_OK;
    // The casts give both arms the same base type, so the conditional yields a reference into the
    // body and not a copy.
    DataEdgePairRW& pair = radiation ? static_cast<DataEdgePairRW&>(body.radiation)
                                     : static_cast<DataEdgePairRW&>(body.convection);
    // These puts go straight into the body without working copies. That is enough here, because on
    // a refusal ReadHeatEdge returns and discards the whole body.
    if (const HRESULT hr = PutItemVariant(pair.Coefficient(), coefficient, HeatEdgeIid());
        hr != S_OK)
        return hr;
    if (const HRESULT hr = PutItemVariant(pair.Temperature(), ambient, HeatEdgeIid()); hr != S_OK)
        return hr;
    body.combination |= radiation ? HTEdgeBody::kRadiation : HTEdgeBody::kConvection;
    if (radiation) body.radiation.SetFlags(kHeatEdgeRadiationMark, true);
    return S_OK;
}

}  // namespace

// Builds the object, fills it from the record and gives its one reference to the caller. The
// output pointer must be valid: MakeLabelContent checks it and sets it to null before the call.
HRESULT MakeHeatEdge(const DataEditor::Item* record, IDispatch** out) {
    ComPtr<CoLabelEdgeHT> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelEdge*>(made.Detach()));
    return S_OK;
}

// Rebuilds a body from nothing but the interface. It starts from a default body and copies only
// what the reported condition makes active, so a temperature remembered under a Neumann condition,
// for example, does not reach the record.
HRESULT ReadHeatEdge(IDispatch* content, LabelBody* out) {
    ComPtr<HeatEdgeIface> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    HTEdgeBody body;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&empty); FAILED(hr)) return hr;
    // An empty content skips all further reads, and the default body is encoded as it stands.
    if (empty == VARIANT_FALSE) {
        std::int32_t condition = kLabelConditionNone;
        if (const HRESULT hr = source->get_ConditionType(&condition); FAILED(hr)) return hr;
        const int kind = HeatEdgeKindOf(condition);
        // Has to come before the kind is used, since -1 must not end up in the stored body.
        if (kind < 0) return ReportErrorId(HeatEdgeIid(), kIdsForeignCondition);
        // Only the temperature and combined kinds have values to fetch. For floating and the
        // periodic conditions the kind alone is the whole content.
        if (kind == HTEdgeBody::temperatureKind) {
            Variant value;
            if (const HRESULT hr = source->get_Dirichlet(&value); FAILED(hr)) return hr;
            if (const HRESULT hr = PutItemVariant(body.temperature, value, HeatEdgeIid());
                hr != S_OK)
                return hr;
        } else if (kind == HTEdgeBody::combined) {
            Variant flux;
            VARIANT_BOOL on = VARIANT_FALSE;
            if (const HRESULT hr = source->GetHeatFlux(&flux, &on); FAILED(hr)) return hr;
            if (on != VARIANT_FALSE) {
                if (const HRESULT hr = PutItemVariant(body.heatFlux, flux, HeatEdgeIid());
                    hr != S_OK)
                    return hr;
                body.combination |= HTEdgeBody::kHeatFlux;
            }
            // Convection and radiation each add their own bit to the combination, so the three
            // Neumann parts can be stored in any mixture, or none of them.
            if (const HRESULT hr = HeatEdgeReadPair(source.Get(), false, body); hr != S_OK)
                return hr;
            if (const HRESULT hr = HeatEdgeReadPair(source.Get(), true, body); hr != S_OK)
                return hr;
        }
        body.kind = kind;
    }
    // Encoding goes into a local body that is swapped in at the end, so every earlier return, and
    // an exception thrown by Encode, leaves *out unchanged.
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace Automation
