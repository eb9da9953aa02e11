/*
 * Keeps a table of label decoders by problem kind and label list, runs the shared label edit on
 * it, and picks the document class for a problem kind. An edit goes from a document's override to
 * EditLabelWithKindCodec, which finds the decoder, has the hook's sheet work on a copy and encodes
 * that copy into the record. The first registration or lookup with valid indexes fills the table.
 */
#include "data/data_docs.h"

#include <array>

#include "data/label_kinds.h"

namespace {

// Decoders by problem kind 0-8 and label list 0-2. GUI thread only.
std::array<std::array<LabelDecoder, CDataDoc::kEditableLists>, 9>& Decoders() {
    static std::array<std::array<LabelDecoder, CDataDoc::kEditableLists>, 9> table;
    return table;
}

// The label kinds of every problem register themselves on the first use of
// the table, so no start-up step can be forgotten. Later registrations (tests,
// plug-ins) replace them. The flag is set first: RegisterLabelKinds comes back
// through RegisterLabelDecoder.
void EnsureBuiltInDecoders() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterLabelKinds();
}

// Callers test this before indexing, since operator[] of std::array is not required to check
// bounds.
bool InTable(int problemKind, int listIndex) {
    return problemKind >= 0 && problemKind < 9 && listIndex >= 0 &&
           listIndex < CDataDoc::kEditableLists;
}

}  // namespace

void RegisterLabelDecoder(int problemKind, int listIndex, LabelDecoder decoder) {
    if (!InTable(problemKind, listIndex)) return;
    // The built-in decoders must go in first: otherwise the next lookup would register them over
    // this one.
    EnsureBuiltInDecoders();
    Decoders()[problemKind][listIndex] = std::move(decoder);
}

const LabelDecoder* FindLabelDecoder(int problemKind, int listIndex) {
    if (!InTable(problemKind, listIndex)) return nullptr;
    EnsureBuiltInDecoders();
    const LabelDecoder& decoder = Decoders()[problemKind][listIndex];
    // Points into the table itself, so a later registration for the same pair changes what the
    // caller holds.
    return decoder ? &decoder : nullptr;
}

bool EditLabelWithKindCodec(CDataDoc& doc, DataEditor::Item& record,
                            const ProblemSummary& summary) {
    const LabelDecoder* decoder = FindLabelDecoder(doc.GetProblemKind(), record.list);
    if (!decoder) return false;
    const std::unique_ptr<LabelProperties> decoded = (*decoder)(record);
    if (!decoded) return false;
    // The decoded original stays untouched as the baseline for Differs.
    const std::unique_ptr<LabelProperties> edited = decoded->Clone();
    const auto& run = GetDataDocHooks().runLabelSheet;
    // A missing hook counts as a cancel: nothing is encoded or marked modified.
    if (!run || !run(doc, record, *edited, summary)) return false;
    if (edited->Differs(*decoded)) {
        edited->Encode(record);
        doc.SetModifiedFlag();
    }
    // OK without a change also returns true.
    return true;
}

// All three overrides can share one body because record.list selects the decoder.
bool CDataDocKind::EditAreaLabel(DataEditor::Item& record, const ProblemSummary& summary) {
    return EditLabelWithKindCodec(*this, record, summary);
}

bool CDataDocKind::EditEdgeLabel(DataEditor::Item& record, const ProblemSummary& summary) {
    return EditLabelWithKindCodec(*this, record, summary);
}

bool CDataDocKind::EditNodeLabel(DataEditor::Item& record, const ProblemSummary& summary) {
    return EditLabelWithKindCodec(*this, record, summary);
}

std::unique_ptr<CDataDoc> CreateDataDocument(int problemKind, bool hidden) {
    switch (problemKind) {
        case 0:
            return std::make_unique<CDataDocES>(hidden);
        case 1:
        case 7:
            return std::make_unique<CDataDocMS>(hidden);
        // Kind 3 yields a document built with kind 2.
        case 2:
        case 3:
            return std::make_unique<CDataDocHT>(hidden);
        case 4:
            return std::make_unique<CDataDocSA>(hidden);
        case 5:
            return std::make_unique<CDataDocCF>(hidden);
        case 6:
            return std::make_unique<CDataDocHE>(hidden);
        case 8:
            return std::make_unique<CDataDocEC>(hidden);
        default:
            return nullptr;
    }
}
