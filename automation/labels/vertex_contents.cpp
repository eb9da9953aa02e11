// The vertex label contents of the kinds whose vertex holds one prescribed
// value or one load (electrostatics, magnetostatics, current flow, heat
// transfer; the AC kinds with a phase to each): condition 1 the prescribed
// value, 4 the load.

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

// Where the values of a vertex body are: the single-valued body, and the
// AC body whose values are amplitude (sub-item 0) and phase (sub-item 1).
struct LabelNodeTraits {
    using Body = NodeBody;
    // The accessors return references into the body, so the shared template can both read and
    // store through them without knowing how a body is laid out.
    static DataItemSingleRW<float>& Dirichlet(Body& b) { return b.value; }
    static DataItemSingleRW<float>& Loading(Body& b) { return b.source; }
};
struct LabelHarmonicNodeTraits {
    using Body = HENodeBody;
    // Amplitude stands where the single-valued body has its only number, which lets
    // LabelNodeContentImpl serve the AC bodies unchanged; only the phases need extra members.
    static DataItemSingleRW<float>& Dirichlet(Body& b) { return b.dirichletValue.SubItem(0); }
    static DataItemSingleRW<float>& Loading(Body& b) { return b.loadingValue.SubItem(0); }
    static DataItemSingleRW<float>& DirichletPhase(Body& b) { return b.dirichletValue.SubItem(1); }
    static DataItemSingleRW<float>& LoadingPhase(Body& b) { return b.loadingValue.SubItem(1); }
};

template <class T, class I, class Traits = LabelNodeTraits>
class LabelNodeContentImpl : public DispatchImpl<T, I>,
                             public SupportErrorInfoImpl<I, Corvane::LabelVertex> {
  public:
    // The IUnknown methods reach this class through both bases. Declaring them pure here gives one
    // set to override and keeps the CoLabelNode classes abstract, so the object NewContentObject
    // makes has to be of a class derived from them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<I, Corvane::LabelVertex, ISupportErrorInfo>(static_cast<T*>(this),
                                                                          iid);
    }
    using Body = typename Traits::Body;

    // Meant for a fresh object, before its pointer is handed out. A null record leaves the default
    // body, and the condition is then taken from that body's kind.
    void Load(int problemKind, const DataEditor::Item* record) {
        m_problemKind = problemKind;
        if (record != nullptr) m_body.Decode(*record);
        // Turns the body's kind into the number clients see: dirichlet gives 1 and loading gives
        // 4. Any other kind counts as no condition, so get_Empty then answers true.
        m_condition = m_body.kind == Body::dirichlet ? kLabelConditionDirichlet
                      : m_body.kind == Body::loading ? kLabelConditionLoading
                                                     : kLabelConditionNone;
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 1;
        return S_OK;
    }
    HRESULT get_ProblemType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_problemKind;
        return S_OK;
    }
    // Emptiness depends on the condition and not on the numbers: after a successful
    // put_DirichletValue(0.0) the condition is 1 and the content is not empty.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        const bool empty =
            m_condition != kLabelConditionDirichlet && m_condition != kLabelConditionLoading;
        *value = empty ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ConditionType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_condition;
        return S_OK;
    }
    // Body and condition are reset together, so no old value can reappear when a later store
    // changes the condition. The problem kind stays, since the object still belongs to the same
    // sort of problem.
    HRESULT Clear() override {
        m_body = Body{};
        m_condition = kLabelConditionNone;
        return S_OK;
    }
    HRESULT get_DirichletValue(double* value) override {
        return NumberOf(value, kLabelConditionDirichlet, Traits::Dirichlet(m_body));
    }
    // Goes through the VARIANT setter, so numbers and variants pass the same check in Store.
    HRESULT put_DirichletValue(double value) override {
        return put_Dirichlet(NumberVariant(value));
    }
    HRESULT get_LoadingValue(double* value) override {
        return NumberOf(value, kLabelConditionLoading, Traits::Loading(m_body));
    }
    HRESULT put_LoadingValue(double value) override { return put_Loading(NumberVariant(value)); }
    HRESULT get_Dirichlet(VARIANT* value) override {
        return ValueOf(value, kLabelConditionDirichlet, Traits::Dirichlet(m_body));
    }
    HRESULT put_Dirichlet(VARIANT value) override {
        return Store(value, kLabelConditionDirichlet, Traits::Dirichlet(m_body));
    }
    HRESULT get_Loading(VARIANT* value) override {
        return ValueOf(value, kLabelConditionLoading, Traits::Loading(m_body));
    }
    HRESULT put_Loading(VARIANT value) override {
        return Store(value, kLabelConditionLoading, Traits::Loading(m_body));
    }

  protected:
    HRESULT ValueOf(VARIANT* value, std::int32_t condition,
                    const DataItemSingleRW<float>& item) const {
        if (value == nullptr) return E_POINTER;
        // Initialised before the condition is tested, so a value that is not in force comes back
        // as an empty VARIANT with S_OK and not as an error.
        VariantInit(value);
        if (m_condition != condition) return S_OK;
        return Guarded(IidOf<I>(), [&] { return GetItemVariant(item, value); });
    }
    // The numeric form of ValueOf. A value that is not in force reads as 0.0 with S_OK, the same
    // as a stored zero; a caller that must tell them apart has to ask get_ConditionType.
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
    // Writes one item and makes its condition current. The other condition's value stays in the
    // body, only hidden: with a prescribed value of 5, storing a load of 2 changes the condition
    // from 1 to 4 and get_DirichletValue then gives 0.0.
    HRESULT Store(const VARIANT& value, std::int32_t condition, DataItemSingleRW<float>& item) {
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            // Any result but S_OK, S_FALSE included, leaves before the condition changes, so a
            // refused value cannot switch the vertex to another condition.
            if (const HRESULT hr = PutItemChecked(item, value, IidOf<I>()); hr != S_OK) return hr;
            m_condition = condition;
            return S_OK;
        });
    }

    int m_problemKind = 0;
    // The authority on what is in force. Store changes this and not m_body.kind, so after Load the
    // body's own kind must not be relied on.
    std::int32_t m_condition = kLabelConditionNone;
    Body m_body;
};

// These classes differ only in their interface, which is also the one whose IID goes with errors
// from getting and storing values.
class CoLabelNodeES : public LabelNodeContentImpl<CoLabelNodeES, Corvane::LabelVertexES> {};
class CoLabelNodeMS : public LabelNodeContentImpl<CoLabelNodeMS, Corvane::LabelVertexMS> {};
class CoLabelNodeCF : public LabelNodeContentImpl<CoLabelNodeCF, Corvane::LabelVertexCF> {};
class CoLabelNodeHT : public LabelNodeContentImpl<CoLabelNodeHT, Corvane::LabelVertexHT> {};

// The AC kinds: members 11-14 give and take the amplitudes, the phases
// follow (degrees).
template <class T, class I>
class LabelHarmonicNodeContent : public LabelNodeContentImpl<T, I, LabelHarmonicNodeTraits> {
    using Base = LabelNodeContentImpl<T, I, LabelHarmonicNodeTraits>;
    using Traits = LabelHarmonicNodeTraits;

  public:
    HRESULT get_DirichletPhaseValue(double* value) override {
        // The this-> is required: the base depends on the template parameters, so an unqualified
        // name would not be looked up in it.
        return this->NumberOf(value, kLabelConditionDirichlet,
                              Traits::DirichletPhase(this->m_body));
    }
    HRESULT put_DirichletPhaseValue(double value) override {
        return put_DirichletPhase(NumberVariant(value));
    }
    HRESULT get_LoadingPhaseValue(double* value) override {
        return this->NumberOf(value, kLabelConditionLoading, Traits::LoadingPhase(this->m_body));
    }
    HRESULT put_LoadingPhaseValue(double value) override {
        return put_LoadingPhase(NumberVariant(value));
    }
    HRESULT get_DirichletPhase(VARIANT* value) override {
        return this->ValueOf(value, kLabelConditionDirichlet, Traits::DirichletPhase(this->m_body));
    }
    // Storing a phase alone also makes its condition current, with whatever amplitude the body
    // holds. If the load is in force over a hidden amplitude of 5, storing a prescribed phase of
    // 30 brings back condition 1 with 5 at 30 degrees.
    HRESULT put_DirichletPhase(VARIANT value) override {
        return this->Store(value, kLabelConditionDirichlet, Traits::DirichletPhase(this->m_body));
    }
    HRESULT get_LoadingPhase(VARIANT* value) override {
        return this->ValueOf(value, kLabelConditionLoading, Traits::LoadingPhase(this->m_body));
    }
    HRESULT put_LoadingPhase(VARIANT value) override {
        return this->Store(value, kLabelConditionLoading, Traits::LoadingPhase(this->m_body));
    }
};

class CoLabelNodeHE : public LabelHarmonicNodeContent<CoLabelNodeHE, Corvane::LabelVertexHE> {};
class CoLabelNodeEC : public LabelHarmonicNodeContent<CoLabelNodeEC, Corvane::LabelVertexEC> {};

template <class T>
HRESULT MakeLabelNode(int problemKind, const DataEditor::Item* record, IDispatch** out) {
    // Holds the new object until Detach passes its reference to the caller through out; on failure
    // out is not written.
    ComPtr<T> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(problemKind, record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelVertex*>(made.Detach()));
    return S_OK;
}

// The write-back of a single-valued vertex content read through I.
template <class I>
HRESULT ReadLabelNode(IDispatch* content, LabelBody* out) {
    // Works only through the interface, so the content need not be an object made by
    // MakeLabelNode, and its answers are checked here.
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    Corvane::LabelVertex* vertex = source.Get();
    // Starts from a default body, so an empty content is written back as an encoded body without a
    // condition and does not leave the old record standing.
    NodeBody body;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = vertex->get_Empty(&empty); FAILED(hr)) return hr;
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE: any nonzero answer counts as
    // empty.
    if (empty == VARIANT_FALSE) {
        std::int32_t condition = kLabelConditionNone;
        if (const HRESULT hr = vertex->get_ConditionType(&condition); FAILED(hr)) return hr;
        Variant value;
        // Only the value in force is fetched. With condition 4, get_Loading fills body.source and
        // the kind becomes loading, while body.value keeps its default.
        switch (condition) {
            case kLabelConditionNone:
                break;
            case kLabelConditionDirichlet:
                if (const HRESULT hr = vertex->get_Dirichlet(&value); FAILED(hr)) return hr;
                if (const HRESULT hr = PutItemVariant(body.value, value, IidOf<I>()); hr != S_OK)
                    return hr;
                body.kind = NodeBody::dirichlet;
                break;
            case kLabelConditionLoading:
                if (const HRESULT hr = vertex->get_Loading(&value); FAILED(hr)) return hr;
                if (const HRESULT hr = PutItemVariant(body.source, value, IidOf<I>()); hr != S_OK)
                    return hr;
                body.kind = NodeBody::loading;
                break;
            // A condition other than none, 1 or 4 cannot be expressed in this body, so it ends the
            // write-back with an error.
            default:
                return ReportErrorId(IidOf<I>(), kIdsForeignCondition);
        }
    }
    // Encoded into a local first and swapped in last, so the caller's body keeps its old contents
    // on every error return above.
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

// The write-back of an AC vertex content read through I: amplitude and
// phase of the value of its condition.
template <class I>
HRESULT ReadLabelHarmonicNode(IDispatch* content, LabelBody* out) {
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    HENodeBody body;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&empty); FAILED(hr)) return hr;
    if (empty == VARIANT_FALSE) {
        std::int32_t condition = kLabelConditionNone;
        if (const HRESULT hr = source->get_ConditionType(&condition); FAILED(hr)) return hr;
        Variant amplitude, phase;
        // Stays null when there is no condition, which skips the storing step below; otherwise it
        // picks the amplitude and phase pair, so both conditions share that step.
        DataItemMultiRW<2>* target = nullptr;
        switch (condition) {
            case kLabelConditionNone:
                break;
            case kLabelConditionDirichlet:
                if (const HRESULT hr = source->get_Dirichlet(&amplitude); FAILED(hr)) return hr;
                if (const HRESULT hr = source->get_DirichletPhase(&phase); FAILED(hr)) return hr;
                target = &body.dirichletValue;
                body.kind = HENodeBody::dirichlet;
                break;
            case kLabelConditionLoading:
                if (const HRESULT hr = source->get_Loading(&amplitude); FAILED(hr)) return hr;
                if (const HRESULT hr = source->get_LoadingPhase(&phase); FAILED(hr)) return hr;
                target = &body.loadingValue;
                body.kind = HENodeBody::loading;
                break;
            default:
                return ReportErrorId(IidOf<I>(), kIdsForeignCondition);
        }
        if (target != nullptr) {
            // Amplitude and phase go into the same sub-items that LabelHarmonicNodeTraits reads.
            // If the phase is refused after the amplitude was stored, only the local body is half
            // filled.
            if (const HRESULT hr = PutItemVariant(target->SubItem(0), amplitude, IidOf<I>());
                hr != S_OK)
                return hr;
            if (const HRESULT hr = PutItemVariant(target->SubItem(1), phase, IidOf<I>());
                hr != S_OK)
                return hr;
        }
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace

// Makes the content object for a vertex record. Callers must compare with S_OK: a kind without
// contents gives S_FALSE, which passes SUCCEEDED although out was not written.
HRESULT MakeVertexContent(int problemKind, const DataEditor::Item* record, const ProblemSummary&,
                          IDispatch** out) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return MakeLabelNode<CoLabelNodeES>(0, record, out);
        case 1:
            // The mapped kind is handed on, not the raw argument, so get_ProblemType answers 1
            // here whatever number was mapped to it.
            return MakeLabelNode<CoLabelNodeMS>(DataProblemKindOf(problemKind), record, out);
        case 2:
            return MakeLabelNode<CoLabelNodeHT>(DataProblemKindOf(problemKind), record, out);
        // Kind 4 has a vertex content of its own and does not use the value-or-load template.
        case 4:
            return MakeStressVertex(record, out);
        case 5:
            return MakeLabelNode<CoLabelNodeCF>(5, record, out);
        case 6:
            return MakeLabelNode<CoLabelNodeHE>(6, record, out);
        case 8:
            return MakeLabelNode<CoLabelNodeEC>(8, record, out);
        default:
            // A data document without a settled kind has no contents.
            return S_FALSE;
    }
}

// The reverse of MakeVertexContent. The cases of both switches must stay paired, since each kind
// has to be read through the interface its content was made with.
HRESULT ReadVertexContent(int problemKind, IDispatch* content, const ProblemSummary&,
                          LabelBody* body) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return ReadLabelNode<Corvane::LabelVertexES>(content, body);
        case 1:
            return ReadLabelNode<Corvane::LabelVertexMS>(content, body);
        case 2:
            return ReadLabelNode<Corvane::LabelVertexHT>(content, body);
        case 4:
            return ReadStressVertex(content, body);
        case 5:
            return ReadLabelNode<Corvane::LabelVertexCF>(content, body);
        case 6:
            return ReadLabelHarmonicNode<Corvane::LabelVertexHE>(content, body);
        case 8:
            return ReadLabelHarmonicNode<Corvane::LabelVertexEC>(content, body);
        // Unlike making a content, where an unsettled kind is a quiet S_FALSE, writing one back
        // for such a kind is reported as an error and body is left alone.
        default:
            return ReportErrorId(Corvane::Label::kIid, 10060);
    }
}

}  // namespace Automation
