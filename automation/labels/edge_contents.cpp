// The edge label contents of the kinds whose edge holds a prescribed value,
// a Neumann value, a floating conductor or a periodicity (electrostatics,
// magnetostatics, current flow; the AC kinds with a phase to each value).

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "automation/labels/label_values.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

// The body's edge kind as a condition code, and back (-1: none).
std::int32_t LabelEdgeConditionOf(int kind) {
    // A kind without a case here shows as no condition instead of failing, so Load needs no error
    // path. The harmonic contents send HEEdgeBody kinds through this same switch, so the constants
    // of both body types must agree.
    switch (kind) {
        case EdgeBody::dirichlet:
            return kLabelConditionDirichlet;
        case EdgeBody::neumann:
            return kLabelConditionNeumann;
        case EdgeBody::floating:
            return kLabelConditionFloating;
        case EdgeBody::evenPeriodic:
            return kLabelConditionEvenPeriodic;
        case EdgeBody::oddPeriodic:
            return kLabelConditionOddPeriodic;
        default:
            return kLabelConditionNone;
    }
}
// The way back is stricter: a condition without a case gives -1 and not EdgeBody::none. The
// readers turn that into an error, so an unknown condition is refused rather than stored as an
// edge without one.
int LabelEdgeKindOf(std::int32_t condition) {
    switch (condition) {
        case kLabelConditionNone:
            return EdgeBody::none;
        case kLabelConditionDirichlet:
            return EdgeBody::dirichlet;
        case kLabelConditionNeumann:
            return EdgeBody::neumann;
        case kLabelConditionFloating:
            return EdgeBody::floating;
        case kLabelConditionEvenPeriodic:
            return EdgeBody::evenPeriodic;
        case kLabelConditionOddPeriodic:
            return EdgeBody::oddPeriodic;
        default:
            return -1;
    }
}

// Where the values of an edge body are.
struct LabelEdgeTraits {
    using Body = EdgeBody;
    // LabelEdgeContentImpl reaches the values of a body only through these functions, which is
    // what lets one template serve two body layouts. They return references because Store writes
    // straight into the body.
    static DataItemLinearRW& Dirichlet(Body& b) { return b.potential; }
    static DataItemSingleRW<float>& Neumann(Body& b) { return b.neumannValue; }
    static void Clear(Body& b) {
        b.potential.SetValue(0.0f);
        b.neumannValue.SetValue(0.0f);
    }
};
// AC: a phasor each, amplitude and phase; Clear sets the prescribed item's
// own number only, so its amplitude and phase show again under condition 1.
struct LabelHarmonicEdgeTraits {
    using Body = HEEdgeBody;
    // The amplitude is a linear item like the potential above, so the linear function properties
    // work for the AC kinds too. The phases are plain single items and have no such form.
    static DataItemLinearRW& Dirichlet(Body& b) { return b.dirichletValue.Amplitude(); }
    static DataItemSingleRW<float>& Neumann(Body& b) { return b.neumannValue.SubItem(0); }
    static DataItemSingleRW<float>& DirichletPhase(Body& b) { return b.dirichletValue.Phase(); }
    static DataItemSingleRW<float>& NeumannPhase(Body& b) { return b.neumannValue.SubItem(1); }
    static void Clear(Body& b) {
        b.dirichletValue.SetValue(0.0f);
        b.neumannValue.SubItem(0).SetValue(0.0f);
        b.neumannValue.SubItem(1).SetValue(0.0f);
    }
};

template <class T, class I, class Traits = LabelEdgeTraits>
class LabelEdgeContentImpl : public DispatchImpl<T, I>,
                             public SupportErrorInfoImpl<I, Corvane::LabelEdge> {
  public:
    // These three stay pure, so the classes derived below are abstract too. NewContentObject
    // therefore has to supply an object of a further derived class that implements them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // The cast to T is needed because the interface lookup must start from the concrete class and
    // not from this template base.
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<I, Corvane::LabelEdge, ISupportErrorInfo>(static_cast<T*>(this), iid);
    }
    using Body = typename Traits::Body;

    // MakeLabelEdge calls this before it hands the object out. Without a record the body keeps its
    // default state. This is the only place where m_body.kind is read: later changes go to
    // m_condition alone, so the kind in the body may lag behind.
    void Load(int problemKind, const DataEditor::Item* record) {
        m_problemKind = problemKind;
        if (record != nullptr) m_body.Decode(*record);
        m_condition = LabelEdgeConditionOf(m_body.kind);
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override { return Number(value, 2); }
    HRESULT get_ProblemType(std::int32_t* value) override { return Number(value, m_problemKind); }
    // Empty means that there is no condition, not that the value is zero: a prescribed value of 0
    // is not empty. ReadLabelEdge relies on this, since it skips the condition and the values of
    // an empty content.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_condition == kLabelConditionNone ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ConditionType(std::int32_t* value) override { return Number(value, m_condition); }
    // The problem kind survives a clear. With the condition gone, the number getters answer 0
    // whatever the items hold.
    HRESULT Clear() override {
        m_condition = kLabelConditionNone;
        Traits::Clear(m_body);
        return S_OK;
    }
    // Under another condition this answers 0 with S_OK, so a caller must look at the condition to
    // tell that from a prescribed 0.
    HRESULT get_DirichletValue(double* value) override {
        return NumberOf(value, kLabelConditionDirichlet, Traits::Dirichlet(m_body));
    }
    // The number takes the VARIANT route, so both setters share the checks and the change of
    // condition in Store.
    HRESULT put_DirichletValue(double value) override {
        return put_Dirichlet(NumberVariant(value));
    }
    HRESULT get_DirichletFunction(Corvane::LinFunc** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            // The zeros are the answer under any other condition: the caller then gets the
            // function that is 0 everywhere, not an error.
            float c = 0, a = 0, b = 0;
            if (m_condition == kLabelConditionDirichlet)
                Traits::Dirichlet(m_body).GetLinear(c, a, b);
            return SUCCEEDED(CoLinFunc::Create(c, a, b, value)) ? S_OK : S_FALSE;
        });
    }
    HRESULT put_DirichletFunction(Corvane::LinFunc* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            // The three coefficients are read and checked as doubles before anything is stored, so
            // a failing getter or a bad number leaves both the item and the condition as they
            // were.
            double c = 0, a = 0, b = 0;
            if (const HRESULT hr = value->get_Constant(&c); FAILED(hr)) return hr;
            if (const HRESULT hr = value->get_SlopeX(&a); FAILED(hr)) return hr;
            if (const HRESULT hr = value->get_SlopeY(&b); FAILED(hr)) return hr;
            // The limit is the largest float, cut to ten digits, and it keeps the casts below in
            // range. A slope of 1e39 is finite as a double but is refused here, as are NaN and
            // infinity.
            for (double v : {c, a, b})
                if (!std::isfinite(v) || std::fabs(v) > 3.402823466e38)
                    return ReportErrorId(IidOf<I>(), kIdsNotFinite);
            Traits::Dirichlet(m_body).SetLinear(static_cast<float>(c), static_cast<float>(a),
                                                static_cast<float>(b));
            // Set last, once the item holds the new function, in the same order as in Store.
            m_condition = kLabelConditionDirichlet;
            return S_OK;
        });
    }
    HRESULT get_NeumannValue(double* value) override {
        return NumberOf(value, kLabelConditionNeumann, Traits::Neumann(m_body));
    }
    HRESULT put_NeumannValue(double value) override { return put_Neumann(NumberVariant(value)); }
    HRESULT get_FloatingConductor(VARIANT_BOOL* value) override {
        return Is(value, kLabelConditionFloating);
    }
    // Floating and periodic edges carry no value, so for them the condition itself is the whole
    // setting.
    HRESULT put_FloatingConductor(VARIANT_BOOL value) override {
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
        return ValueOf(value, kLabelConditionDirichlet, Traits::Dirichlet(m_body));
    }
    // Storing a prescribed value also selects its condition. For example, a floating edge that is
    // given the value 5 stops floating and reports the Dirichlet condition.
    HRESULT put_Dirichlet(VARIANT value) override {
        return Store(value, kLabelConditionDirichlet, Traits::Dirichlet(m_body));
    }
    HRESULT get_Neumann(VARIANT* value) override {
        return ValueOf(value, kLabelConditionNeumann, Traits::Neumann(m_body));
    }
    HRESULT put_Neumann(VARIANT value) override {
        return Store(value, kLabelConditionNeumann, Traits::Neumann(m_body));
    }

  protected:
    static HRESULT Number(std::int32_t* value, std::int32_t number) {
        if (value == nullptr) return E_POINTER;
        *value = number;
        return S_OK;
    }
    HRESULT Is(VARIANT_BOOL* value, std::int32_t condition) const {
        if (value == nullptr) return E_POINTER;
        *value = m_condition == condition ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Conditions exclude each other because there is one m_condition. Switching one on replaces
    // whatever was current, but switching one off matters only if it is current: on an even
    // periodic edge, setting OddPeriodic to false changes nothing.
    HRESULT Switch(VARIANT_BOOL on, std::int32_t condition) {
        if (on == VARIANT_TRUE)
            m_condition = condition;
        else if (m_condition == condition)
            m_condition = kLabelConditionNone;
        return S_OK;
    }
    // The item is taken by its base type, which is enough for reading both linear and single
    // items.
    HRESULT ValueOf(VARIANT* value, std::int32_t condition,
                    const DataItemSingleRW<float>& item) const {
        if (value == nullptr) return E_POINTER;
        // The result is initialised before the condition is tested, so a caller asking for a value
        // of another condition gets an empty VARIANT with S_OK. VariantInit frees nothing, so the
        // caller must not pass a VARIANT that still owns something.
        VariantInit(value);
        if (m_condition != condition) return S_OK;
        return Guarded(IidOf<I>(), [&] { return GetItemVariant(item, value); });
    }
    // The same rule as ValueOf for callers that want a plain number: 0 is written first and stays
    // if the condition differs or the item cannot be read.
    HRESULT NumberOf(double* value, std::int32_t condition,
                     const DataItemSingleRW<float>& item) const {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        if (m_condition != condition) return S_OK;
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(item, &held); FAILED(hr)) return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
    // A template, so that PutItemChecked sees the real type of the item: a linear one for a
    // prescribed value, a single one for a Neumann value or a phase.
    template <class Item>
    HRESULT Store(const VARIANT& value, std::int32_t condition, Item& item) {
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            // Any result but S_OK ends here, S_FALSE included, and the condition changes only
            // after the item has accepted the value. A refused number thus leaves a periodic edge
            // periodic.
            if (const HRESULT hr = PutItemChecked(item, value, IidOf<I>()); hr != S_OK) return hr;
            m_condition = condition;
            return S_OK;
        });
    }

    int m_problemKind = 0;
    // The condition in force. It decides which item of the body the getters show.
    std::int32_t m_condition = kLabelConditionNone;
    // Holds the values of both conditions side by side, so writing a Neumann value does not
    // overwrite the prescribed one.
    Body m_body;
};

// These three differ only in their interface; body and behaviour come from the default traits.
class CoLabelEdgeES : public LabelEdgeContentImpl<CoLabelEdgeES, Corvane::LabelEdgeES> {};
class CoLabelEdgeMS : public LabelEdgeContentImpl<CoLabelEdgeMS, Corvane::LabelEdgeMS> {};
class CoLabelEdgeCF : public LabelEdgeContentImpl<CoLabelEdgeCF, Corvane::LabelEdgeCF> {};

// Adds the phases to the shared content, under the same rules as the amplitudes. The alias repeats
// the traits because the template parameter of the base is not visible here, and this-> is needed
// to find members of a dependent base.
template <class T, class I>
class LabelHarmonicEdgeContent : public LabelEdgeContentImpl<T, I, LabelHarmonicEdgeTraits> {
    using Traits = LabelHarmonicEdgeTraits;

  public:
    HRESULT get_DirichletPhaseValue(double* value) override {
        return this->NumberOf(value, kLabelConditionDirichlet,
                              Traits::DirichletPhase(this->m_body));
    }
    HRESULT put_DirichletPhaseValue(double value) override {
        return put_DirichletPhase(NumberVariant(value));
    }
    HRESULT get_NeumannPhaseValue(double* value) override {
        return this->NumberOf(value, kLabelConditionNeumann, Traits::NeumannPhase(this->m_body));
    }
    HRESULT put_NeumannPhaseValue(double value) override {
        return put_NeumannPhase(NumberVariant(value));
    }
    HRESULT get_DirichletPhase(VARIANT* value) override {
        return this->ValueOf(value, kLabelConditionDirichlet, Traits::DirichletPhase(this->m_body));
    }
    // A phase selects the condition just as an amplitude does, and the amplitude is whatever its
    // item still holds. After a prescribed value of 10 and then a Neumann value of 3, setting the
    // prescribed phase to 90 brings back the Dirichlet condition with amplitude 10.
    HRESULT put_DirichletPhase(VARIANT value) override {
        return this->Store(value, kLabelConditionDirichlet, Traits::DirichletPhase(this->m_body));
    }
    HRESULT get_NeumannPhase(VARIANT* value) override {
        return this->ValueOf(value, kLabelConditionNeumann, Traits::NeumannPhase(this->m_body));
    }
    HRESULT put_NeumannPhase(VARIANT value) override {
        return this->Store(value, kLabelConditionNeumann, Traits::NeumannPhase(this->m_body));
    }
};

class CoLabelEdgeHE : public LabelHarmonicEdgeContent<CoLabelEdgeHE, Corvane::LabelEdgeHE> {};
class CoLabelEdgeEC : public LabelHarmonicEdgeContent<CoLabelEdgeEC, Corvane::LabelEdgeEC> {};

// On failure out is left untouched. On success Detach passes the reference to the caller, and the
// cast by way of LabelEdge fixes which base the IDispatch pointer is taken from.
template <class T>
HRESULT MakeLabelEdge(int problemKind, const DataEditor::Item* record, IDispatch** out) {
    ComPtr<T> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(problemKind, record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelEdge*>(made.Detach()));
    return S_OK;
}

// Builds a fresh body by asking the content through its interface and never touches the members of
// the class above, so the stored kind comes from the condition in force and not from the kind once
// loaded.
template <class I>
HRESULT ReadLabelEdge(IDispatch* content, LabelBody* out) {
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    Corvane::LabelEdge* edge = source.Get();
    EdgeBody body;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = edge->get_Empty(&empty); FAILED(hr)) return hr;
    // An empty content skips this block, and a default body is encoded for it.
    if (empty == VARIANT_FALSE) {
        std::int32_t condition = kLabelConditionNone;
        if (const HRESULT hr = edge->get_ConditionType(&condition); FAILED(hr)) return hr;
        const int kind = LabelEdgeKindOf(condition);
        // A condition that does not translate stops the read before any value is asked for.
        if (kind < 0) return ReportErrorId(IidOf<I>(), kIdsForeignCondition);
        Variant value;
        // Only the value of the current condition is copied. Floating and periodic edges match
        // neither branch and are stored with their kind alone.
        if (kind == EdgeBody::dirichlet) {
            if (const HRESULT hr = edge->get_Dirichlet(&value); FAILED(hr)) return hr;
            if (const HRESULT hr = PutItemVariant(body.potential, value, IidOf<I>()); hr != S_OK)
                return hr;
        } else if (kind == EdgeBody::neumann) {
            if (const HRESULT hr = edge->get_Neumann(&value); FAILED(hr)) return hr;
            if (const HRESULT hr = PutItemVariant(body.neumannValue, value, IidOf<I>()); hr != S_OK)
                return hr;
        }
        body.kind = kind;
    }
    LabelBody encoded;
    // The result is encoded aside and swapped in last, so an error on the way leaves the caller's
    // body unchanged.
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

template <class I>
HRESULT ReadLabelHarmonicEdge(IDispatch* content, LabelBody* out) {
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    HEEdgeBody body;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&empty); FAILED(hr)) return hr;
    if (empty == VARIANT_FALSE) {
        std::int32_t condition = kLabelConditionNone;
        if (const HRESULT hr = source->get_ConditionType(&condition); FAILED(hr)) return hr;
        const int kind = LabelEdgeKindOf(condition);
        if (kind < 0) return ReportErrorId(IidOf<I>(), kIdsForeignCondition);
        Variant amplitude, phase;
        // The kind was made from EdgeBody constants and is compared here with those of HEEdgeBody,
        // so the two sets must keep equal numbers.
        if (kind == HEEdgeBody::dirichlet) {
            if (const HRESULT hr = source->get_Dirichlet(&amplitude); FAILED(hr)) return hr;
            if (const HRESULT hr = source->get_DirichletPhase(&phase); FAILED(hr)) return hr;
            // Amplitude and phase have both been fetched by now. Each is converted on its own, and
            // a refusal of either one ends the read.
            if (const HRESULT hr =
                    PutItemVariant(body.dirichletValue.Amplitude(), amplitude, IidOf<I>());
                hr != S_OK)
                return hr;
            if (const HRESULT hr = PutItemVariant(body.dirichletValue.Phase(), phase, IidOf<I>());
                hr != S_OK)
                return hr;
        } else if (kind == HEEdgeBody::neumann) {
            if (const HRESULT hr = source->get_Neumann(&amplitude); FAILED(hr)) return hr;
            if (const HRESULT hr = source->get_NeumannPhase(&phase); FAILED(hr)) return hr;
            if (const HRESULT hr =
                    PutItemVariant(body.neumannValue.SubItem(0), amplitude, IidOf<I>());
                hr != S_OK)
                return hr;
            if (const HRESULT hr = PutItemVariant(body.neumannValue.SubItem(1), phase, IidOf<I>());
                hr != S_OK)
                return hr;
        }
        body.kind = kind;
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace

// The summary matters to the stress content only.
HRESULT MakeEdgeContent(int problemKind, const DataEditor::Item* record,
                        const ProblemSummary& summary, IDispatch** out) {
    // The mapped kind, not the caller's number, picks the class and is what get_ProblemType later
    // reports.
    const int kind = DataProblemKindOf(problemKind);
    switch (kind) {
        case 0:
            return MakeLabelEdge<CoLabelEdgeES>(kind, record, out);
        case 1:
            return MakeLabelEdge<CoLabelEdgeMS>(kind, record, out);
        case 2:
            return MakeHeatEdge(record, out);
        case 4:
            return MakeStressEdge(record, summary, out);
        case 5:
            return MakeLabelEdge<CoLabelEdgeCF>(kind, record, out);
        case 6:
            return MakeLabelEdge<CoLabelEdgeHE>(kind, record, out);
        case 8:
            return MakeLabelEdge<CoLabelEdgeEC>(kind, record, out);
        default:
            // A data document without a settled kind has no contents.
            return S_FALSE;
    }
}

// The counterpart of MakeEdgeContent: the cases must stay in step, so that a content is read
// through the interface of the class made for that kind.
HRESULT ReadEdgeContent(int problemKind, IDispatch* content, const ProblemSummary& summary,
                        LabelBody* body) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return ReadLabelEdge<Corvane::LabelEdgeES>(content, body);
        case 1:
            return ReadLabelEdge<Corvane::LabelEdgeMS>(content, body);
        case 2:
            return ReadHeatEdge(content, body);
        case 4:
            return ReadStressEdge(content, summary, body);
        case 5:
            return ReadLabelEdge<Corvane::LabelEdgeCF>(content, body);
        case 6:
            // The two AC kinds share one reader and one body type and differ only in the interface
            // asked for.
            return ReadLabelHarmonicEdge<Corvane::LabelEdgeHE>(content, body);
        case 8:
            return ReadLabelHarmonicEdge<Corvane::LabelEdgeEC>(content, body);
        default:
            // Unlike the making side, which answers S_FALSE, reading a content for a kind without
            // a case is an error.
            return ReportErrorId(Corvane::Label::kIid, 10060);
    }
}

}  // namespace Automation
