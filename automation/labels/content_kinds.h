#pragma once
// The content families of the three label lists, behind the dispatcher of
// label_contents.h. Each Make function answers S_OK with a new content in
// *out (one reference), or S_FALSE and nothing for a problem kind without
// contents (a data document whose kind is not settled); each Read function
// reads a content object through the kind's interface into *body (S_OK),
// refuses an object without the interface with error 10060, and reports a
// refused value as its item's message.

#include "automation/automation_errors.h"
#include "automation/labels/label_contents.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace Automation {

// Condition codes of the vertex and edge contents.
inline constexpr std::int32_t kLabelConditionNone = 0;
inline constexpr std::int32_t kLabelConditionDirichlet = 1;
inline constexpr std::int32_t kLabelConditionNeumann = 2;
inline constexpr std::int32_t kLabelConditionFloating = 3;
inline constexpr std::int32_t kLabelConditionLoading = 4;
inline constexpr std::int32_t kLabelConditionEvenPeriodic = 8;
inline constexpr std::int32_t kLabelConditionOddPeriodic = 9;

HRESULT MakeVertexContent(int problemKind, const DataEditor::Item* record,
                          const ProblemSummary& summary, IDispatch** out);
HRESULT ReadVertexContent(int problemKind, IDispatch* content, const ProblemSummary& summary,
                          LabelBody* body);
HRESULT MakeEdgeContent(int problemKind, const DataEditor::Item* record,
                        const ProblemSummary& summary, IDispatch** out);
HRESULT ReadEdgeContent(int problemKind, IDispatch* content, const ProblemSummary& summary,
                        LabelBody* body);
HRESULT MakeBlockContent(int problemKind, const DataEditor::Item* record,
                         const ProblemSummary& summary, IDispatch** out);
HRESULT ReadBlockContent(int problemKind, IDispatch* content, const ProblemSummary& summary,
                         LabelBody* body);

// The stress block content (stress_block_contents.cpp).
HRESULT MakeStressBlock(const DataEditor::Item* record, IDispatch** out);
HRESULT ReadStressBlock(IDispatch* content, LabelBody* body);

// The heat-transfer edge content (heat_edge_contents.cpp).
HRESULT MakeHeatEdge(const DataEditor::Item* record, IDispatch** out);
HRESULT ReadHeatEdge(IDispatch* content, LabelBody* body);

// The magnetostatic block content (magnetic_block_contents.cpp).
HRESULT MakeMagneticBlock(const DataEditor::Item* record, IDispatch** out);
HRESULT ReadMagneticBlock(IDispatch* content, LabelBody* body);

// The stress vertex and edge contents (stress_point_contents.cpp); the edge
// takes the length unit of the label's problem from `summary`.
HRESULT MakeStressVertex(const DataEditor::Item* record, IDispatch** out);
HRESULT ReadStressVertex(IDispatch* content, LabelBody* body);
HRESULT MakeStressEdge(const DataEditor::Item* record, const ProblemSummary& summary,
                       IDispatch** out);
HRESULT ReadStressEdge(IDispatch* content, const ProblemSummary& summary, LabelBody* body);

// The heat-transfer block content (heat_block_contents.cpp).
HRESULT MakeHeatBlock(const DataEditor::Item* record, IDispatch** out);
HRESULT ReadHeatBlock(IDispatch* content, LabelBody* body);

// Queries `content` for interface I; error 10060 (reported for `reportAs`)
// when it offers none.
template <class I>
HRESULT ContentInterface(IDispatch* content, ComPtr<I>& out, const IID& reportAs) {
    if (content == nullptr ||
        FAILED(content->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out.Receive()))) ||
        !out)
        return ReportErrorId(reportAs, 10060);
    return S_OK;
}

// A new object of content class T, one reference in *out as IDispatch, and
// the object in *made.
template <class T>
HRESULT NewContentObject(ComPtr<T>& made) {
    ComObject<T>* object = nullptr;
    if (const HRESULT hr = ComObject<T>::CreateInstance(&object); FAILED(hr)) return hr;
    made = ComPtr<T>(object);
    return S_OK;
}

}  // namespace Automation
