/*
 * Routes label contents by list to the block, edge or vertex code, and decides whether a body put
 * back differs from the stored one. The problem kind is passed on as it came; only the interface
 * lookup folds the transient kinds here. Making and reading follow the same list numbers, so a new
 * list needs a case in both switches and a row in the interface table.
 */
#include "automation/labels/label_contents.h"

#include "automation/labels/content_kinds.h"
#include "data/label_kinds.h"

namespace Automation {

int DataProblemKindOf(int problemKind) {
    if (problemKind == 3) return 2;
    if (problemKind == 7) return 1;
    return problemKind;
}

const IID* ContentInterfaceOf(int problemKind, int list) {
    // Rows are lists and columns are data problem kinds. Columns 3 and 7 are null because
    // DataProblemKindOf never returns those numbers: problem kind 7 with list 1 is looked up in
    // column 1 and gives LabelEdgeMS.
    static const IID* const kInterfaces[3][9] = {
        {&Corvane::LabelBlockES::kIid, &Corvane::LabelBlockMS::kIid, &Corvane::LabelBlockHT::kIid,
         nullptr, &Corvane::LabelBlockSA::kIid, &Corvane::LabelBlockCF::kIid,
         &Corvane::LabelBlockHE::kIid, nullptr, &Corvane::LabelBlockEC::kIid},
        {&Corvane::LabelEdgeES::kIid, &Corvane::LabelEdgeMS::kIid, &Corvane::LabelEdgeHT::kIid,
         nullptr, &Corvane::LabelEdgeSA::kIid, &Corvane::LabelEdgeCF::kIid,
         &Corvane::LabelEdgeHE::kIid, nullptr, &Corvane::LabelEdgeEC::kIid},
        {&Corvane::LabelVertexES::kIid, &Corvane::LabelVertexMS::kIid,
         &Corvane::LabelVertexHT::kIid, nullptr, &Corvane::LabelVertexSA::kIid,
         &Corvane::LabelVertexCF::kIid, &Corvane::LabelVertexHE::kIid, nullptr,
         &Corvane::LabelVertexEC::kIid}};
    const int kind = DataProblemKindOf(problemKind);
    // Bounds are tested on the folded kind, the one that indexes the table.
    if (list < 0 || list > 2 || kind < 0 || kind > 8) return nullptr;
    return kInterfaces[list][kind];
}

HRESULT MakeLabelContent(int problemKind, int list, const DataEditor::Item* record,
                         const ProblemSummary& summary, IDispatch** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    switch (list) {
        case 0:
            return MakeBlockContent(problemKind, record, summary, out);
        case 1:
            return MakeEdgeContent(problemKind, record, summary, out);
        case 2:
            return MakeVertexContent(problemKind, record, summary, out);
        // An unknown list answers S_FALSE, which FAILED does not catch; *out is null by then.
        default:
            return S_FALSE;
    }
}

HRESULT ReadLabelContent(int problemKind, int list, IDispatch* content,
                         const ProblemSummary& summary, LabelBody* body) {
    if (body == nullptr) return E_POINTER;
    switch (list) {
        case 0:
            return ReadBlockContent(problemKind, content, summary, body);
        case 1:
            return ReadEdgeContent(problemKind, content, summary, body);
        case 2:
            return ReadVertexContent(problemKind, content, summary, body);
        default:
            return S_FALSE;
    }
}

bool SameLabelContent(int problemKind, int list, const LabelBody& a, const LabelBody& b) {
    // Equal bytes settle it before any decoding is tried.
    if (a == b) return true;
    // The records' own change tests leave some values out (the points of a
    // curve), so sameness is decided on bytes: the old body read and written
    // again in the current form gives exactly the new one.
    std::unique_ptr<LabelRecord> record = CreateLabelRecord(problemKind, list);
    if (!record) return false;
    try {
        // Only the old body is decoded and encoded again; the new one is compared as it is. If the
        // old one throws, the answer is that they differ.
        record->Decode(a, {});
        LabelBody again;
        record->EncodeBody(again);
        return again == b;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Automation
