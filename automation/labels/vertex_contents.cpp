// The vertex label contents of the kinds whose vertex holds one prescribed
// value or one load (electrostatics, magnetostatics, current flow, heat
// transfer): condition 1 the prescribed value, 4 the load.

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "data/labels_electro.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

template <class T, class I>
class NodeContent : public DispatchImpl<T, I>,
                    public SupportErrorInfoImpl<I, Corvane::LabelVertex> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<I, Corvane::LabelVertex, ISupportErrorInfo>(static_cast<T*>(this),
                                                                          iid);
    }

    void Load(int problemKind, const DataEditor::Item* record) {
        m_problemKind = problemKind;
        if (record != nullptr) m_body.Decode(*record);
        m_condition = m_body.kind == NodeBody::dirichlet ? kConditionDirichlet
                      : m_body.kind == NodeBody::loading ? kConditionLoading
                                                         : kConditionNone;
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
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        const bool empty = m_condition != kConditionDirichlet && m_condition != kConditionLoading;
        *value = empty ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ConditionType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_condition;
        return S_OK;
    }
    HRESULT Clear() override {
        m_body.value.SetValue(0.0f);
        m_body.source.SetValue(0.0f);
        m_body.kind = NodeBody::none;
        m_condition = kConditionNone;
        return S_OK;
    }
    HRESULT get_DirichletValue(double* value) override {
        return NumberOf(value, kConditionDirichlet, m_body.value);
    }
    HRESULT put_DirichletValue(double value) override {
        return put_Dirichlet(NumberVariant(value));
    }
    HRESULT get_LoadingValue(double* value) override {
        return NumberOf(value, kConditionLoading, m_body.source);
    }
    HRESULT put_LoadingValue(double value) override { return put_Loading(NumberVariant(value)); }
    HRESULT get_Dirichlet(VARIANT* value) override {
        return ValueOf(value, kConditionDirichlet, m_body.value);
    }
    HRESULT put_Dirichlet(VARIANT value) override {
        return Store(value, kConditionDirichlet, m_body.value);
    }
    HRESULT get_Loading(VARIANT* value) override {
        return ValueOf(value, kConditionLoading, m_body.source);
    }
    HRESULT put_Loading(VARIANT value) override {
        return Store(value, kConditionLoading, m_body.source);
    }

  private:
    HRESULT ValueOf(VARIANT* value, std::int32_t condition,
                    const DataItemSingleRW<float>& item) const {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        if (m_condition != condition) return S_OK;
        return Guarded(IidOf<I>(), [&] { return GetItemVariant(item, value); });
    }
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
    HRESULT Store(const VARIANT& value, std::int32_t condition, DataItemSingleRW<float>& item) {
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            if (const HRESULT hr = PutItemChecked(item, value, IidOf<I>()); hr != S_OK) return hr;
            m_condition = condition;
            return S_OK;
        });
    }

    int m_problemKind = 0;
    std::int32_t m_condition = kConditionNone;
    NodeBody m_body;
};

class CoLabelNodeES : public NodeContent<CoLabelNodeES, Corvane::LabelVertexES> {};
class CoLabelNodeMS : public NodeContent<CoLabelNodeMS, Corvane::LabelVertexMS> {};
class CoLabelNodeCF : public NodeContent<CoLabelNodeCF, Corvane::LabelVertexCF> {};
class CoLabelNodeHT : public NodeContent<CoLabelNodeHT, Corvane::LabelVertexHT> {};

template <class T>
HRESULT MakeNode(int problemKind, const DataEditor::Item* record, IDispatch** out) {
    ComPtr<T> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(problemKind, record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelVertex*>(made.Detach()));
    return S_OK;
}

// The write-back of a single-valued vertex content read through I.
template <class I>
HRESULT ReadNode(IDispatch* content, LabelBody* out) {
    ComPtr<I> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    Corvane::LabelVertex* vertex = source.Get();
    NodeBody body;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (const HRESULT hr = vertex->get_Empty(&empty); FAILED(hr)) return hr;
    if (empty == VARIANT_FALSE) {
        std::int32_t condition = kConditionNone;
        if (const HRESULT hr = vertex->get_ConditionType(&condition); FAILED(hr)) return hr;
        Variant value;
        switch (condition) {
            case kConditionNone:
                break;
            case kConditionDirichlet:
                if (const HRESULT hr = vertex->get_Dirichlet(&value); FAILED(hr)) return hr;
                if (const HRESULT hr = PutItemVariant(body.value, value, IidOf<I>()); hr != S_OK)
                    return hr;
                body.kind = NodeBody::dirichlet;
                break;
            case kConditionLoading:
                if (const HRESULT hr = vertex->get_Loading(&value); FAILED(hr)) return hr;
                if (const HRESULT hr = PutItemVariant(body.source, value, IidOf<I>()); hr != S_OK)
                    return hr;
                body.kind = NodeBody::loading;
                break;
            default:
                return ReportErrorId(IidOf<I>(), kIdsForeignCondition);
        }
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace

HRESULT MakeVertexContent(int problemKind, const DataEditor::Item* record,
                          const ProblemSummary&, IDispatch** out) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return MakeNode<CoLabelNodeES>(0, record, out);
        case 1:
            return MakeNode<CoLabelNodeMS>(DataProblemKindOf(problemKind), record, out);
        case 2:
            return MakeNode<CoLabelNodeHT>(DataProblemKindOf(problemKind), record, out);
        case 5:
            return MakeNode<CoLabelNodeCF>(5, record, out);
        default:
            return ReportNotAvailable(Corvane::Label::kIid,
                                      "The vertex label contents of this problem kind");
    }
}

HRESULT ReadVertexContent(int problemKind, IDispatch* content, const ProblemSummary&,
                          LabelBody* body) {
    switch (DataProblemKindOf(problemKind)) {
        case 0:
            return ReadNode<Corvane::LabelVertexES>(content, body);
        case 1:
            return ReadNode<Corvane::LabelVertexMS>(content, body);
        case 2:
            return ReadNode<Corvane::LabelVertexHT>(content, body);
        case 5:
            return ReadNode<Corvane::LabelVertexCF>(content, body);
        default:
            return ReportNotAvailable(Corvane::Label::kIid,
                                      "The vertex label contents of this problem kind");
    }
}

}  // namespace Automation
